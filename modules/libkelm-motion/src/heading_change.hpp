#pragma once

namespace libkelm::motion {

/// The heading change of a turn since its start: the sum of the per-cycle heading changes, each wrapped
/// by the motion's own rule, so that turns of half a revolution and more are followed (provided the
/// heading changes by less than π between two cycles); with the filtered turn rate.
class HeadingChange {
public:
    /// Brings one cycle's heading difference into a range of one turn.
    using Wrap = double (*)(double difference);

    explicit HeadingChange(Wrap wrap) : wrap_(wrap) {}

    /// Starts from `heading` with no change yet and the filtered rate at `initialRate`.
    void restart(double heading, double initialRate);
    /// Adds the wrapped change from the previous heading to `heading` and filters the rate over dt.
    void step(double heading, double dt);

    double total() const { return total_; }
    /// The total were the heading `heading` now, without recording it.
    double totalAt(double heading) const { return total_ + wrap_(heading - lastHeading_); }
    /// Filtered turn rate, rad/s.
    double filteredVelocity() const { return filteredVelocity_; }

private:
    Wrap wrap_;
    double lastHeading_ = 0.0;
    double total_ = 0.0;
    double filteredVelocity_ = 0.0;
};

}  // namespace libkelm::motion
