#pragma once

#include "foundation/pid_controller.hpp"
#include "libkelm-motion/src/heading_change.hpp"
#include "libkelm-motion/src/motion.hpp"
#include "libkelm-motion/src/trapezoidal_profile.hpp"

namespace libkelm::motion {

struct TurnConfig {
    /// Angle to turn, radians, relative to the start heading; positive turns towards increasing heading.
    double target_angle_rad = 0.0;
    /// Fraction of the angular speed limit, clamped to [0.01, 1] at construction.
    double speed_scale = 1.0;
    /// Magnitude of a term towards the target, rad/s, fading linearly to zero inside the angle
    /// tolerance; used only when greater than 0.
    double kS = 0.0;
};

/// Turns in place by an angle relative to the start heading, also beyond half a turn and over several
/// turns: the heading changes reported by the odometry source are wrapped per cycle and summed. It
/// commands only wz, records no telemetry and does not derate.
class TurnMotion : public Motion {
public:
    TurnMotion(const MotionContext& context, const TurnConfig& config);

    /// Throws std::invalid_argument, before anything changes, when target_angle_rad or kS is not finite
    /// (speed_scale needs no check: the clamp bounds an infinite one, and the profile refuses NaN).
    void start() override;
    void update(double dt) override;
    bool isFinished() const override;

    /// Starts again from the current heading, also a running or finished motion, with the filtered
    /// rate and the setpoint velocity at `initialVelocity` (rad/s), without resetting the drive's
    /// velocity controllers. `headingOffset` is accepted and not used: the turn always covers
    /// target_angle_rad from the heading at the warm start.
    /// Throws like start(), and also for an initial velocity that is not finite.
    void startWarm(double headingOffset, double initialVelocity);
    /// Within the angle tolerance of the target, without reading the odometry and ignoring the rate.
    bool hasReachedAngle() const;
    void setSuppressHardStopOnComplete(bool suppress);
    /// Filtered angular velocity, rad/s.
    double getFilteredVelocity() const;

private:
    void validateConfig() const;
    /// Checks the configuration and reads the heading before anything changes, so a refused
    /// configuration or reading, or a source that throws, leaves the motion as it was; then starts the
    /// turn.
    void begin(double initialVelocity);
    /// The kS term for the remaining error: kS × error / tolerance, limited to ±kS.
    double staticFrictionTerm(double error) const;

    TurnConfig config;
    double maxAngularVelocity;
    foundation::PidController angleController;
    double velocityFeedForward;
    TrapezoidalProfile profile;
    /// Heading changes wrapped into [-π, π) by the floating remainder.
    HeadingChange turnedAngle;
    bool suppressHardStopOnComplete = false;
};

}  // namespace libkelm::motion
