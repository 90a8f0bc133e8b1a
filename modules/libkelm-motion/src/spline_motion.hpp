#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <Eigen/Core>

#include "foundation/pid_controller.hpp"
#include "libkelm-motion/src/catmull_rom_spline.hpp"
#include "libkelm-motion/src/motion.hpp"
#include "libkelm-motion/src/saturation_derating.hpp"
#include "libkelm-motion/src/start_frame.hpp"
#include "libkelm-motion/src/trapezoidal_profile.hpp"

namespace libkelm::motion {

struct SplineMotionConfig {
    /// Waypoints in metres, x forward and y to the left in the robot frame at the start, in driving order.
    std::vector<Eigen::Vector2d> waypoints_m;
    /// Heading at each waypoint, radians, relative to the heading at the start; empty, or one per waypoint.
    std::vector<double> headings_rad;
    /// Fraction of the linear maximum velocity, clamped to [0.01, 1] at construction.
    double speed_scale = 1.0;
    /// Heading at the end of the path, relative to the heading at the start; used only when
    /// headings_rad is empty.
    std::optional<double> final_heading_rad;
};

/// One record per active cycle that commanded the drive.
struct SplineMotionTelemetry {
    double time_s = 0.0;
    double dt = 0.0;
    /// Measured arc length.
    double arc_length_m = 0.0;
    /// Total length of the path.
    double arc_target_m = 0.0;
    /// Signed distance from the path at the measured arc length, positive to the left of it.
    double cross_track_m = 0.0;
    double heading_rad = 0.0;
    /// Absolute target heading (start heading added).
    double target_heading_rad = 0.0;
    double heading_error_rad = 0.0;
    double filtered_velocity_mps = 0.0;
    double cmd_vx_mps = 0.0;
    double cmd_vy_mps = 0.0;
    double cmd_wz_radps = 0.0;
    double setpoint_position_m = 0.0;
    double setpoint_velocity_mps = 0.0;
    bool saturated = false;
    /// |cross_track_m| was above the warning threshold in this cycle.
    bool crossTrackExceeded = false;
};

/// Follows a centripetal Catmull-Rom path from the start position through waypoints given in the start
/// frame. Every cycle it finds the robot's arc length on the path, steps a profile over the path's
/// length, corrects the along-path speed with the distance controller, points the velocity command
/// along the path's tangent at the setpoint, holds a target heading (a schedule at the waypoints, a
/// final heading, or the path's own direction), derates on saturation, warns once per run when the
/// robot strays from the path, and records telemetry. Runs once: a new run needs a new motion.
class SplineMotion : public Motion {
public:
    SplineMotion(const MotionContext& context, const SplineMotionConfig& config);

    /// Builds the path and the heading schedule from the current pose. Throws std::invalid_argument
    /// before anything changes when the configuration cannot make a path: no waypoint ("CatmullRomSpline
    /// requires at least 2 waypoints"), a waypoint or heading that is not finite, waypoints too far
    /// apart for a path of finite length, or a heading count other than the waypoint count. The motion
    /// then stays unstarted, so every later start or update throws again.
    void start() override;
    void update(double dt) override;
    bool isFinished() const override;

    /// Target heading at arc length s, relative to the start heading: from the schedule when there is
    /// one, else the direction of the path (0 before the path is built).
    double targetHeadingAt(double s) const;
    /// The records of the current run, oldest first, without a limit.
    const std::vector<SplineMotionTelemetry>& getTelemetry() const;

private:
    struct Measurement {
        Eigen::Vector2d position;
        double heading;
    };

    void validateConfig() const;
    std::unique_ptr<CatmullRomSpline> buildPath() const;
    void buildHeadingSchedule();
    Measurement measure() const;
    double measuredArcLength(const Eigen::Vector2d& position, double dt) const;
    /// Counts the cycles with the profile at the end of the path; true on the one that completes.
    bool profileHasEnded(const TrapezoidalProfile::State& setpoint);
    double scheduledHeadingAt(double s) const;
    static double headingOf(const Eigen::Vector2d& unitTangent);
    /// Unit tangent of the path at arc length s; (1, 0) where the tangent vanishes.
    Eigen::Vector2d unitTangentAt(double s) const;
    double crossTrackAt(double s, const Eigen::Vector2d& position) const;
    void warnCrossTrackOnce(double crossTrack, double s);

    SplineMotionConfig config;
    std::unique_ptr<CatmullRomSpline> spline;
    double maxVelocity;
    double velocityFeedForward;
    TrapezoidalProfile profile;
    foundation::PidController distanceController;
    std::unique_ptr<foundation::PidController> headingController;
    /// Position from IOdometry::getPose, heading from IOdometry::getYaw.
    StartFrame startFrame;
    std::vector<double> keyframeArcLengths;
    std::vector<double> keyframeHeadings;
    bool hasHeadingSchedule = false;
    /// Measured arc length of the last cycle: the next search's hint and the rate filter's previous value.
    double arcLength = 0.0;
    double filteredVelocity = 0.0;
    int endCycles = 0;
    SaturationDerating derating;
    bool crossTrackWarned = false;
    double elapsedTime = 0.0;
    std::vector<SplineMotionTelemetry> telemetry;
};

}  // namespace libkelm::motion
