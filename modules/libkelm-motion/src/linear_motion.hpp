#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/pid_controller.hpp"
#include "libkelm-motion/src/motion.hpp"
#include "libkelm-motion/src/saturation_derating.hpp"
#include "libkelm-motion/src/start_frame.hpp"
#include "libkelm-motion/src/trapezoidal_profile.hpp"

namespace libkelm::motion {

/// Axis of the start frame that a linear motion moves along.
enum class LinearAxis : int { Forward = 0, Lateral = 1 };

struct LinearMotionConfig {
    LinearAxis axis = LinearAxis::Forward;
    /// Signed distance in metres; negative moves backwards or to the right.
    double distance_m = 0.0;
    /// Fraction of the axis speed limit, clamped to [0.01, 1] at construction.
    double speed_scale = 1.0;
    /// Heading to hold, radians, in the odometry frame (not relative to the start).
    double target_heading_rad = 0.0;
};

/// One record per active cycle that commanded the drive.
struct LinearMotionTelemetry {
    double time_s = 0.0;
    double dt = 0.0;
    double target_m = 0.0;
    double position_m = 0.0;
    double predicted_m = 0.0;
    double cross_track_m = 0.0;
    double distance_error_m = 0.0;
    double actual_error_m = 0.0;
    double yaw_error_rad = 0.0;
    double filtered_velocity_mps = 0.0;
    double cmd_vx_mps = 0.0;
    double cmd_vy_mps = 0.0;
    double cmd_wz_radps = 0.0;
    /// Feed-forward plus distance controller output, before clamping and scaling.
    double pid_primary_raw = 0.0;
    double pid_cross_raw = 0.0;
    /// Heading controller output, or the override value, before the heading scale.
    double pid_heading_raw = 0.0;
    double setpoint_position_m = 0.0;
    double setpoint_velocity_mps = 0.0;
    double heading_rad = 0.0;
    double speed_scale = 0.0;
    double heading_scale = 0.0;
    bool saturated = false;
};

/// Drives a distance in a straight line along the forward or lateral axis of the start frame while
/// holding a heading. It does not ask the drivetrain whether it can strafe: a lateral motion commands vy.
class LinearMotion : public Motion {
public:
    LinearMotion(const MotionContext& context, const LinearMotionConfig& config);

    /// Throws std::invalid_argument for a distance or target heading that is not finite, before anything
    /// changes. (An infinite speed_scale is clamped like any other; a NaN one leaves a NaN speed limit,
    /// which the profile refuses.)
    void start() override;
    void update(double dt) override;
    bool isFinished() const override;

    /// Starts again from the current state, also a running or finished motion, with the filtered
    /// velocity and the setpoint velocity at `initialVelocity`, without resetting the drive's velocity
    /// controllers. `positionOffset` is accepted and not used. Refuses the configuration as start() does,
    /// and an initial velocity that is not finite.
    void startWarm(double positionOffset, double initialVelocity);
    /// Within the distance tolerance, from a fresh pose (no odometry update), ignoring velocity.
    bool hasReachedDistance() const;
    void setSuppressHardStopOnComplete(bool suppress);
    /// Filtered velocity along the motion's axis, m/s.
    double getFilteredVelocity() const;
    /// Replaces the heading controller's output by `omega` (rad/s, unscaled) until cleared. Throws
    /// std::invalid_argument for an omega that is not finite; the previous override stays.
    void setOmegaOverride(double omega);
    void clearOmegaOverride();
    /// The records of the current run, oldest first; at most 3000.
    const std::vector<LinearMotionTelemetry>& getTelemetry() const;

    /// Stores x, y and heading of the odometry pose as the start frame.
    void captureInitialPose();
    /// Displacement since the start in the start frame: (forward, lateral), metres.
    std::pair<double, double> projectBodyFrame() const;

private:
    struct Measurement {
        double position;
        double crossTrack;
        double heading;
        double headingError;
    };

    void validateConfig() const;
    void restart(double initialVelocity);
    Measurement measure() const;
    double positionAlongAxis(const std::pair<double, double>& forwardLateral) const;
    void runActiveCycle(double dt, const Measurement& measured);
    double headingOutput(double headingError, double dt);
    foundation::ChassisVelocity chassisCommand(double pathVelocity, double wz) const;
    void record(const LinearMotionTelemetry& entry);

    LinearMotionConfig config;
    double maxVelocity;
    std::unique_ptr<foundation::PidController> headingController;
    foundation::PidController distanceController;
    double velocityFeedForward;
    TrapezoidalProfile profile;
    StartFrame startFrame;
    double positionOffset = 0.0;
    SaturationDerating derating;
    double lastPosition = 0.0;
    double filteredVelocity = 0.0;
    std::optional<double> omegaOverride;
    double elapsedTime = 0.0;
    bool suppressHardStopOnComplete = false;
    std::vector<LinearMotionTelemetry> telemetry;
};

}  // namespace libkelm::motion
