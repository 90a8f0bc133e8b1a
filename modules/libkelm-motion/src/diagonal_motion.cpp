/*
 * Drives a straight line in a configured direction of the start frame while holding a heading.
 * start() captures the start frame and sets the profile from rest at 0 to rest at distance_m. Each
 * update() projects the pose onto the travel direction and then does one of two things: it
 * completes when settled, or it splits one profiled velocity into vx and vy, adds a heading
 * correction and appends a record. The drive's saturation and the heading error feed the derating
 * after each command, so its scales take effect one cycle later.
 */
#include "libkelm-motion/src/diagonal_motion.hpp"

#include <cmath>

#include "foundation/logging.hpp"
#include "libkelm-drive/src/Drive.hpp"
#include "libkelm-motion/src/config_checks.hpp"

namespace libkelm::motion {

namespace {

// Handed to enterCycle as the warning to log when it refuses a step.
void warnInvalidStep(double dt) {
    KELM_LOG(logging::Level::warn, "DiagonalMotion::update called with invalid dt={:.6f}s (must be > 0)", dt);
}

}  // namespace

// The cruise limit is the clamped speed_scale times the linear axis limit. The direction is built
// from the angle here, before start() checks the angle; for example, angle_rad = π/2 gives (0, 1),
// so all travel is commanded as vy.
DiagonalMotion::DiagonalMotion(const MotionContext& context, const DiagonalMotionConfig& config)
    : Motion(context, "DiagonalMotion"),
      config(config),
      maxVelocity(clampSpeedScale(config.speed_scale) * context.pid_config->linear.max_velocity),
      headingController(createPidController(*context.pid_config, PidType::Heading)),
      distanceController(context.pid_config->distance),
      velocityFeedForward(context.pid_config->velocity_ff),
      profile({maxVelocity, context.pid_config->linear.acceleration, context.pid_config->linear.deceleration}),
      direction(std::cos(config.angle_rad), std::sin(config.angle_rad)) {}

void DiagonalMotion::validateConfig() const {
    requireFinite(config.angle_rad, "DiagonalMotion: angle_rad must be finite");
    requireFinite(config.distance_m, "DiagonalMotion: distance_m must be finite");
    requireFinite(config.target_heading_rad, "DiagonalMotion: target_heading_rad must be finite");
}

// Runs once per object. The configuration is checked and the pose read before anything changes, so a
// refused configuration or reading, or a source that throws, leaves the motion as it was; the
// controllers, filter, scales and telemetry are still as constructed.
void DiagonalMotion::start() {
    // Only the first call acts: unlike LinearMotion, there is no warm restart, and elapsed time
    // and telemetry are never cleared.
    if (started) {
        return;
    }
    validateConfig();
    const foundation::Pose pose = readPose();
    startFrame = StartFrame(pose.position.x(), pose.position.y(), pose.heading);
    started = true;
    // The drive's controllers are reset only after the new state is committed, so a refused start
    // leaves the drive untouched too.
    drive().resetVelocityControllers();
    profile.reset({0.0, 0.0}, {config.distance_m, 0.0});
}

void DiagonalMotion::update(double dt) {
    if (!enterCycle(dt, &warnInvalidStep)) {
        return;
    }
    elapsedTime += dt;
    odometry().update(dt);
    // The displacement from the start pose is expressed in the start frame, the same frame the
    // direction vector lives in.
    const Eigen::Vector2d displacement = startFrame.project(readPose());
    const double heading = readYaw();
    const double headingError = wrapAngle(config.target_heading_rad - heading);
    const double c = direction.x();
    const double s = direction.y();
    // Progress is the dot product with the direction, and cross-track is the 2-D cross product,
    // positive to the left. With angle 0 (c = 1, s = 0), position is the forward x and crossTrack
    // the lateral y.
    const double position = c * displacement.x() + s * displacement.y();
    const double crossTrack = c * displacement.y() - s * displacement.x();
    // The rate comes from this cycle's change in progress, so lastPosition must be updated right
    // after.
    filteredVelocity = filterRate(filteredVelocity, position - lastPosition, dt);
    lastPosition = position;

    const double distanceError = config.distance_m - position;
    // A settled cycle completes with a hard stop, commands standstill and writes no record.
    if (isSettled(distanceError, tuning().distance_tolerance_m, filteredVelocity, kSettledLinearRate)) {
        complete(true);
        commandStandstill(dt);
        return;
    }

    const double headingOutput = headingController->update(headingError, dt);
    profile.advance(dt);
    const TrapezoidalProfile::State& setpoint = profile.setpoint();
    // The distance controller acts on the gap between the profile's setpoint and the measured
    // progress, not on the remaining distance to the target.
    const double primaryRaw =
        velocityFeedForward * setpoint.velocity + distanceController.update(setpoint.position - position, dt);
    const double speedScale = derating.speedScale();
    const double headingScale = derating.headingScale();
    // One limited speed along the path is split by the direction into vx and vy, which are
    // body-frame commands.
    const double v = limitPathVelocity(primaryRaw, maxVelocity, speedScale);
    const foundation::ChassisVelocity command{v * c, v * s, headingOutput * headingScale};
    drive().setVelocity(command);
    const bool saturated = drive().update(dt).saturated;

    // This vector has no size limit. actual_error_m repeats distance_error_m, and pid_cross_raw is
    // 0 because no cross-track controller runs.
    telemetry.push_back({{
        .time_s = elapsedTime,
        .dt = dt,
        .target_m = config.distance_m,
        .position_m = position,
        .predicted_m = setpoint.position,
        .cross_track_m = crossTrack,
        .distance_error_m = distanceError,
        .actual_error_m = distanceError,
        .yaw_error_rad = headingError,
        .filtered_velocity_mps = filteredVelocity,
        .cmd_vx_mps = command.vx,
        .cmd_vy_mps = command.vy,
        .cmd_wz_radps = command.wz,
        .pid_primary_raw = primaryRaw,
        .pid_cross_raw = 0.0,
        .pid_heading_raw = headingOutput,
        .setpoint_position_m = setpoint.position,
        .setpoint_velocity_mps = setpoint.velocity,
        .heading_rad = heading,
        .speed_scale = speedScale,
        .heading_scale = headingScale,
        .saturated = saturated,
    }});
    // Runs after the record is written, so the scales recorded are the ones this cycle used.
    derating.apply(tuning(), saturated, std::abs(headingError));
}

bool DiagonalMotion::isFinished() const {
    return finished;
}

const std::vector<DiagonalMotionTelemetry>& DiagonalMotion::getTelemetry() const {
    return telemetry;
}

}  // namespace libkelm::motion
