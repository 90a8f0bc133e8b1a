#pragma once

namespace libkelm::motion {

/// One-dimensional trapezoidal velocity profile: a setpoint that moves towards a goal under limits on
/// speed, acceleration and a separate deceleration. Each motion owns one, over the distance, angle or
/// path length it covers, with positions measured from the start of the motion.
///
/// The whole trapezoid is recomputed from the current setpoint on every step, so the setpoint, not
/// the measurement, carries the progress: the profile runs on at its own pace when the robot lags.
class TrapezoidalProfile {
public:
    struct Constraints {
        /// Cruise speed, > 0 and finite.
        double max_velocity = 0.0;
        /// > 0 and finite.
        double max_acceleration = 0.0;
        /// Braking limit; 0 (or NaN) means that max_acceleration brakes too. Finite and >= 0.
        double max_deceleration = 0.0;
    };

    struct State {
        double position = 0.0;
        double velocity = 0.0;
    };

    explicit TrapezoidalProfile(const Constraints& constraints);

    /// Begins a new run from `setpoint` towards `goal`.
    void reset(const State& setpoint, const State& goal);

    /// Replaces the setpoint by the state that the profile from it to the goal reaches after `dt`
    /// seconds. Throws std::invalid_argument for unusable constraints, before any state changes.
    void advance(double dt);

    const Constraints& constraints() const { return constraints_; }
    const State& setpoint() const { return setpoint_; }
    const State& goal() const { return goal_; }

private:
    void validateConstraints() const;

    Constraints constraints_;
    State setpoint_;
    State goal_;
};

}  // namespace libkelm::motion
