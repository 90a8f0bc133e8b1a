#pragma once

#include <memory>
#include <vector>

#include <Eigen/Core>

#include "foundation/pid_controller.hpp"
#include "libkelm-motion/src/linear_motion.hpp"
#include "libkelm-motion/src/motion.hpp"
#include "libkelm-motion/src/saturation_derating.hpp"
#include "libkelm-motion/src/start_frame.hpp"
#include "libkelm-motion/src/trapezoidal_profile.hpp"

namespace libkelm::motion {

struct DiagonalMotionConfig {
    /// Direction of travel in the start frame, radians from the forward axis towards the left.
    double angle_rad = 0.0;
    /// Signed distance in metres along that direction.
    double distance_m = 0.0;
    /// Fraction of the forward axis speed limit, clamped to [0.01, 1] at construction.
    double speed_scale = 1.0;
    /// Heading to hold, radians, in the odometry frame.
    double target_heading_rad = 0.0;
};

/// The linear motion's record, the axis being the direction of travel: position_m is the progress
/// along it, cross_track_m the displacement perpendicular to it (positive to its left), heading_rad
/// the heading from IOdometry::getYaw.
struct DiagonalMotionTelemetry : LinearMotionTelemetry {};

/// Drives a distance in a straight line in any direction of the start frame while holding a heading.
/// Every direction but straight ahead or back needs a drivetrain that moves sideways; the motion does
/// not check that. The speed limits always come from the tuning's `linear` axis. The measurement is
/// taken in the start frame while vx and vy are body-frame commands: both agree while the robot holds
/// its start heading.
class DiagonalMotion : public Motion {
public:
    DiagonalMotion(const MotionContext& context, const DiagonalMotionConfig& config);

    /// Throws std::invalid_argument when angle_rad, distance_m or target_heading_rad is not finite
    /// (speed_scale needs no check: the clamp bounds an infinite one, and the profile refuses NaN).
    void start() override;
    void update(double dt) override;
    bool isFinished() const override;

    /// The records of the current run, oldest first, without a limit.
    const std::vector<DiagonalMotionTelemetry>& getTelemetry() const;

private:
    void validateConfig() const;

    DiagonalMotionConfig config;
    double maxVelocity;
    std::unique_ptr<foundation::PidController> headingController;
    foundation::PidController distanceController;
    double velocityFeedForward;
    TrapezoidalProfile profile;
    /// Unit vector of the direction of travel in the start frame.
    Eigen::Vector2d direction;
    StartFrame startFrame;
    SaturationDerating derating;
    double lastPosition = 0.0;
    double filteredVelocity = 0.0;
    double elapsedTime = 0.0;
    std::vector<DiagonalMotionTelemetry> telemetry;
};

}  // namespace libkelm::motion
