#pragma once

#include <vector>

#include "foundation/pid_controller.hpp"
#include "libkelm-motion/src/heading_change.hpp"
#include "libkelm-motion/src/motion.hpp"
#include "libkelm-motion/src/trapezoidal_profile.hpp"

namespace libkelm::motion {

struct ArcMotionConfig {
    /// Arc radius in metres; a negative radius travels backwards (or to the other side) while turning.
    double radius_m = 0.0;
    /// Signed heading change to perform, radians; any angle, also beyond half a turn.
    double arc_angle_rad = 0.0;
    /// Fraction of the maximum turn rate, clamped to [0.01, 1] at construction.
    double speed_scale = 1.0;
    /// Drive the arc sideways (vy) instead of forward (vx).
    bool lateral = false;
};

/// One record per active cycle that commanded the drive.
struct ArcMotionTelemetry {
    double time_s = 0.0;
    double dt = 0.0;
    double target_angle_rad = 0.0;
    /// Heading change since the start: the sum of the wrapped per-cycle changes.
    double heading_rad = 0.0;
    double heading_error_rad = 0.0;
    double arc_position_m = 0.0;
    double arc_target_m = 0.0;
    double filtered_velocity_radps = 0.0;
    double cmd_vx_mps = 0.0;
    double cmd_vy_mps = 0.0;
    /// The clamped turn rate.
    double cmd_wz_radps = 0.0;
    /// Feed-forward plus angle controller output, before the clamp.
    double pid_raw = 0.0;
    double setpoint_position_rad = 0.0;
    double setpoint_velocity_radps = 0.0;
    bool saturated = false;
};

/// Drives along a circular arc until the heading has changed by the arc angle. A profile runs in angle
/// space from 0 to the arc angle, the angle controller (heading gains) follows it, and the turn rate ω
/// sets the speed |ω| × radius, forward or, for a lateral arc, sideways with the sign of the arc angle.
/// Every heading comes from IOdometry::getYaw. No derating, no log messages.
class ArcMotion : public Motion {
public:
    ArcMotion(const MotionContext& context, const ArcMotionConfig& config);

    /// Throws std::invalid_argument, before anything changes, when radius_m or arc_angle_rad is not
    /// finite (speed_scale needs no check: the clamp bounds an infinite one, and the profile refuses NaN).
    void start() override;
    void update(double dt) override;
    bool isFinished() const override;

    /// Starts again from the current heading, also a running or finished motion, with the filtered
    /// turn rate and the setpoint velocity at `initialVelocity`, without resetting the drive's velocity
    /// controllers. `headingOffset` is accepted and not used: the arc always covers arc_angle_rad
    /// from the heading at the warm start.
    /// Throws like start(), and also for an initial velocity that is not finite.
    void startWarm(double headingOffset, double initialVelocity);
    /// Whether the heading change, with the heading read afresh (no odometry update), is within the
    /// angle tolerance of the arc angle; ignores the turn rate.
    bool hasReachedAngle() const;
    void setSuppressHardStopOnComplete(bool suppress);
    /// Filtered turn rate, rad/s.
    double getFilteredVelocity() const;
    /// The records of the current run, oldest first, without a limit.
    const std::vector<ArcMotionTelemetry>& getTelemetry() const;

private:
    void validateConfig() const;
    /// Checks the configuration and reads the heading before anything changes, so a refused
    /// configuration or reading, or a source that throws, leaves the motion as it was; then starts the arc.
    void begin(double initialVelocity);
    foundation::ChassisVelocity chassisCommand(double omega) const;

    ArcMotionConfig config;
    TrapezoidalProfile profile;
    double maxAngularVelocity;
    double velocityFeedForward;
    foundation::PidController angleController;
    bool suppressHardStopOnComplete = false;
    /// Heading changes wrapped by the IEEE remainder; summed, so that arcs beyond ±π complete too.
    HeadingChange headingChange;
    double elapsedTime = 0.0;
    std::vector<ArcMotionTelemetry> telemetry;
};

}  // namespace libkelm::motion
