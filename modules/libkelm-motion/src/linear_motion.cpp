/*
 * Drives a straight line along the forward or lateral axis of the start frame while holding a
 * heading. start() or startWarm() capture the start frame and reset the run through restart().
 * Each update() then advances the odometry, measures and runs one active cycle. That cycle either
 * completes when settled or commands a profiled velocity along the chosen axis plus a heading
 * correction, then records telemetry and updates the derating. All odometry reads happen in
 * measure(), before any controller or filter changes. A fixed turn rate can replace the heading
 * controller's output, and completion can skip the hard stop.
 */
#include "libkelm-motion/src/linear_motion.hpp"

#include <cmath>
#include <cstddef>

#include "foundation/logging.hpp"
#include "libkelm-drive/src/Drive.hpp"
#include "libkelm-motion/src/config_checks.hpp"

namespace libkelm::motion {

namespace {

// At this many records the telemetry is cut to the newest kTelemetryKept before the next append, so a
// run of any length keeps bounded memory and pays one block move every kTelemetryKept cycles.
constexpr std::size_t kTelemetryLimit = 3000;
constexpr std::size_t kTelemetryKept = 1500;

// Handed to enterCycle as the warning to log when it refuses a step.
void warnInvalidStep(double dt) {
    KELM_LOG(logging::Level::warn, "LinearMotion::update called with invalid dt={:.6f}s (must be > 0)", dt);
}

// Forward motions use the linear axis limits, and lateral motions use the lateral ones.
const AxisConstraints& axisLimits(const UnifiedMotionPidConfig& tuning, LinearAxis axis) {
    return axis == LinearAxis::Lateral ? tuning.lateral : tuning.linear;
}

}  // namespace

// For example, speed_scale 0.5 with a lateral max_velocity of 1.2 gives a 0.6 cruise limit for a
// lateral motion.
LinearMotion::LinearMotion(const MotionContext& context, const LinearMotionConfig& config)
    : Motion(context, "LinearMotion"),
      config(config),
      maxVelocity(clampSpeedScale(config.speed_scale) * axisLimits(*context.pid_config, config.axis).max_velocity),
      headingController(createPidController(*context.pid_config, PidType::Heading)),
      distanceController(context.pid_config->distance),
      velocityFeedForward(context.pid_config->velocity_ff),
      profile({maxVelocity, axisLimits(*context.pid_config, config.axis).acceleration,
               axisLimits(*context.pid_config, config.axis).deceleration}) {}

void LinearMotion::validateConfig() const {
    requireFinite(config.distance_m, "LinearMotion: distance_m must be finite");
    requireFinite(config.target_heading_rad, "LinearMotion: target_heading_rad must be finite");
}

// The configuration is checked and the pose captured before anything changes, so a refused
// configuration or reading, or a source that throws, leaves the motion as it was.
void LinearMotion::start() {
    // started stays true after the motion finishes, so calling start() again does nothing;
    // startWarm() is the only way to run again.
    if (started) {
        return;
    }
    validateConfig();
    captureInitialPose();
    started = true;
    finished = false;
    // Only a cold start resets the drive's velocity controllers; startWarm() keeps them as they
    // are.
    drive().resetVelocityControllers();
    restart(0.0);
}

// This call does not check started. It checks the configuration and the initial velocity before
// the pose is read, so a refusal leaves everything unchanged.
void LinearMotion::startWarm(double /*positionOffset*/, double initialVelocity) {
    validateConfig();
    requireFinite(initialVelocity, "LinearMotion: initial_velocity_mps must be finite");
    captureInitialPose();
    started = true;
    finished = false;
    restart(initialVelocity);
}

// Clears all per-run state. The profile starts at position 0 with the given velocity; for example,
// 0.4 m/s continues an incoming motion instead of ramping up from rest.
void LinearMotion::restart(double initialVelocity) {
    positionOffset = 0.0;
    derating.reset();
    elapsedTime = 0.0;
    lastPosition = 0.0;
    filteredVelocity = initialVelocity;
    telemetry.clear();
    headingController->reset();
    distanceController.reset();
    profile.reset({0.0, initialVelocity}, {config.distance_m, 0.0});
}

void LinearMotion::update(double dt) {
    if (!enterCycle(dt, &warnInvalidStep)) {
        return;
    }
    elapsedTime += dt;
    odometry().update(dt);
    // The measurement is taken in full before runActiveCycle changes any state.
    runActiveCycle(dt, measure());
}

bool LinearMotion::isFinished() const {
    return finished;
}

// Every read of the odometry source comes before the motion's controllers and filters change, so an
// exception from the source or a refused reading leaves them as they were; only the cycle's time has
// been counted.
LinearMotion::Measurement LinearMotion::measure() const {
    const std::pair<double, double> forwardLateral = projectBodyFrame();
    const double heading = readHeading();
    const bool lateral = config.axis == LinearAxis::Lateral;
    // Cross-track is the other axis: the lateral displacement for a forward motion, and the
    // forward displacement for a lateral one.
    return {
        .position = positionAlongAxis(forwardLateral) - positionOffset,
        .crossTrack = lateral ? forwardLateral.first : forwardLateral.second,
        .heading = heading,
        .headingError = wrapAngle(config.target_heading_rad - heading),
    };
}

double LinearMotion::positionAlongAxis(const std::pair<double, double>& forwardLateral) const {
    return config.axis == LinearAxis::Lateral ? forwardLateral.second : forwardLateral.first;
}

void LinearMotion::runActiveCycle(double dt, const Measurement& measured) {
    // The rate comes from this cycle's change in position, so lastPosition must be updated right
    // after.
    filteredVelocity = filterRate(filteredVelocity, measured.position - lastPosition, dt);
    lastPosition = measured.position;

    const double distanceError = config.distance_m - measured.position;
    if (isSettled(distanceError, tuning().distance_tolerance_m, filteredVelocity, kSettledLinearRate)) {
        // A settled cycle completes with a hard stop unless suppression is set, commands
        // standstill and writes no record.
        complete(!suppressHardStopOnComplete);
        commandStandstill(dt);
        return;
    }

    const double heading = headingOutput(measured.headingError, dt);
    profile.advance(dt);
    const TrapezoidalProfile::State& setpoint = profile.setpoint();
    const double primaryRaw =
        velocityFeedForward * setpoint.velocity + distanceController.update(setpoint.position - measured.position, dt);
    const double speedScale = derating.speedScale();
    const double headingScale = derating.headingScale();
    // An override is sent unscaled, while the controller's output is reduced by the derating's
    // heading scale.
    const double wz = omegaOverride ? heading : heading * headingScale;
    // The limited speed goes into vy for a lateral motion and into vx otherwise.
    const foundation::ChassisVelocity command = chassisCommand(limitPathVelocity(primaryRaw, maxVelocity, speedScale), wz);

    drive().setVelocity(command);
    const bool saturated = drive().update(dt).saturated;

    record({
        .time_s = elapsedTime,
        .dt = dt,
        .target_m = config.distance_m,
        .position_m = measured.position,
        .predicted_m = setpoint.position,
        .cross_track_m = measured.crossTrack,
        .distance_error_m = distanceError,
        .actual_error_m = distanceError,
        .yaw_error_rad = measured.headingError,
        .filtered_velocity_mps = filteredVelocity,
        .cmd_vx_mps = command.vx,
        .cmd_vy_mps = command.vy,
        .cmd_wz_radps = command.wz,
        .pid_primary_raw = primaryRaw,
        .pid_cross_raw = 0.0,
        .pid_heading_raw = heading,
        .setpoint_position_m = setpoint.position,
        .setpoint_velocity_mps = setpoint.velocity,
        .heading_rad = measured.heading,
        .speed_scale = speedScale,
        .heading_scale = headingScale,
        .saturated = saturated,
    });
    // Runs after the record is written, so the scales recorded are the ones this cycle used.
    derating.apply(tuning(), saturated, std::abs(measured.headingError));
}

// While an override is set the heading controller is not stepped.
double LinearMotion::headingOutput(double headingError, double dt) {
    return omegaOverride ? *omegaOverride : headingController->update(headingError, dt);
}

foundation::ChassisVelocity LinearMotion::chassisCommand(double pathVelocity, double wz) const {
    if (config.axis == LinearAxis::Lateral) {
        return {0.0, pathVelocity, wz};
    }
    return {pathVelocity, 0.0, wz};
}

void LinearMotion::record(const LinearMotionTelemetry& entry) {
    if (telemetry.size() >= kTelemetryLimit) {
        // At 3000 records the oldest 1500 are erased, leaving 1500 before the push makes 1501. The
        // vector therefore never exceeds 3000.
        telemetry.erase(telemetry.begin(), telemetry.end() - kTelemetryKept);
    }
    telemetry.push_back(entry);
}

bool LinearMotion::hasReachedDistance() const {
    // A finished motion reports true without reading the pose.
    if (finished) {
        return true;
    }
    // Before any start the start frame has not been captured, so this reports false.
    if (!started) {
        return false;
    }
    const double position = positionAlongAxis(projectBodyFrame()) - positionOffset;
    // The check includes the tolerance bound itself and ignores the velocity.
    return tuning().distance_tolerance_m >= std::abs(config.distance_m - position);
}

void LinearMotion::setSuppressHardStopOnComplete(bool suppress) {
    suppressHardStopOnComplete = suppress;
}

double LinearMotion::getFilteredVelocity() const {
    return filteredVelocity;
}

void LinearMotion::setOmegaOverride(double omega) {
    // The check comes before the assignment, so a refused omega leaves the previous override in
    // place.
    requireFinite(omega, "LinearMotion: omega must be finite");
    omegaOverride = omega;
}

void LinearMotion::clearOmegaOverride() {
    omegaOverride.reset();
}

const std::vector<LinearMotionTelemetry>& LinearMotion::getTelemetry() const {
    return telemetry;
}

void LinearMotion::captureInitialPose() {
    // One pose read supplies the position and heading together, so the frame is consistent.
    const foundation::Pose pose = readPose();
    startFrame = StartFrame(pose.position.x(), pose.position.y(), pose.heading);
}

std::pair<double, double> LinearMotion::projectBodyFrame() const {
    const Eigen::Vector2d forwardLateral = startFrame.project(readPose());
    return {forwardLateral.x(), forwardLateral.y()};
}

}  // namespace libkelm::motion
