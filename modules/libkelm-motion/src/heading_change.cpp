/*
 * Accumulates per-cycle heading changes and filters their rate. Call restart before the first
 * step; otherwise the first change is measured from heading 0.
 */
#include "libkelm-motion/src/heading_change.hpp"

#include "libkelm-motion/src/motion.hpp"

namespace libkelm::motion {

void HeadingChange::restart(double heading, double initialRate) {
    lastHeading_ = heading;
    total_ = 0.0;
    filteredVelocity_ = initialRate;
}

void HeadingChange::step(double heading, double dt) {
    // The wrap makes a crossing of ±π count as a small step, not as nearly a full turn.
    const double delta = wrap_(heading - lastHeading_);
    total_ += delta;
    lastHeading_ = heading;
    filteredVelocity_ = filterRate(filteredVelocity_, delta, dt);
}

}  // namespace libkelm::motion
