/*
 * Runs an arc as a Motion that is steered by heading. Construction derives turn-rate limits from
 * the tuning and the radius. begin resets the heading tracker, the angle controller and a
 * trapezoidal profile that runs from 0 to the arc angle. Each update advances the profile, adds
 * the feed-forward of its velocity to the controller's correction, clamps the result and turns it
 * into a chassis command whose speed is |ω| times the radius. Completion is judged on the summed
 * heading change, and each cycle that commands the drive appends one telemetry record.
 */
#include "libkelm-motion/src/arc_motion.hpp"

#include <algorithm>
#include <cmath>

#include "libkelm-drive/src/Drive.hpp"
#include "libkelm-motion/src/config_checks.hpp"

namespace libkelm::motion {

namespace {

// Radii up to this turn in place under the angular limits alone.
constexpr double kMinimumRadius = 1e-6;

// The turn-rate limits of an arc: the linear limits divided by the radius where they are tighter
// than the angular ones. The speed scale is applied to the turn rate only.
TrapezoidalProfile::Constraints arcLimits(const UnifiedMotionPidConfig& tuning, const ArcMotionConfig& config) {
    const AxisConstraints& angular = tuning.angular;
    const double r = config.radius_m;
    TrapezoidalProfile::Constraints limits{angular.max_velocity, angular.acceleration, angular.deceleration};
    // Example: radius 0.5 m, linear limit 1 m/s and angular limit 3 rad/s give min(2, 3) = 2
    // rad/s. A negative radius also fails this test, so it turns under the angular limits alone.
    if (r > kMinimumRadius) {
        const AxisConstraints& linear = tuning.linear;
        limits.max_velocity = std::min(linear.max_velocity / r, angular.max_velocity);
        limits.max_acceleration = std::min(linear.acceleration / r, angular.acceleration);
        limits.max_deceleration = std::min(linear.deceleration / r, angular.deceleration);
    }
    // Only the top speed is scaled: with scale 0.5 the 2 rad/s above becomes 1 rad/s, and the
    // accelerations stay as they are.
    limits.max_velocity *= clampSpeedScale(config.speed_scale);
    return limits;
}

}  // namespace

// maxAngularVelocity is read back from the profile, so the clamp in update uses the same scaled
// limit the profile plans with.
ArcMotion::ArcMotion(const MotionContext& context, const ArcMotionConfig& config)
    : Motion(context, "ArcMotion"),
      config(config),
      profile(arcLimits(*context.pid_config, config)),
      maxAngularVelocity(profile.constraints().max_velocity),
      velocityFeedForward(context.pid_config->velocity_ff),
      angleController(context.pid_config->heading),
      headingChange(&wrapAngle) {}

void ArcMotion::validateConfig() const {
    requireFinite(config.radius_m, "ArcMotion: radius_m must be finite");
    requireFinite(config.arc_angle_rad, "ArcMotion: arc_angle_rad must be finite");
}

void ArcMotion::start() {
    // A second start on a running or finished motion does nothing; startWarm has no such guard.
    if (started) {
        return;
    }
    begin(0.0);
    // The reset comes after begin, so a configuration or heading that begin refuses leaves the
    // drive's controllers as they were.
    drive().resetVelocityControllers();
}

void ArcMotion::startWarm(double /*headingOffset*/, double initialVelocity) {
    begin(initialVelocity);
}

void ArcMotion::begin(double initialVelocity) {
    validateConfig();
    requireFinite(initialVelocity, "ArcMotion: initial_angular_velocity must be finite");
    const double heading = readYaw();
    started = true;
    finished = false;
    headingChange.restart(heading, initialVelocity);
    elapsedTime = 0.0;
    telemetry.clear();
    angleController.reset();
    // The profile runs relative to the start heading: from angle 0 at the initial velocity to the
    // arc angle at rest.
    profile.reset({0.0, initialVelocity}, {config.arc_angle_rad, 0.0});
}

void ArcMotion::update(double dt) {
    if (!enterCycle(dt, nullptr)) {
        return;
    }
    elapsedTime += dt;
    odometry().update(dt);
    headingChange.step(readYaw(), dt);

    // Completion is measured against the final arc angle, while the controller below follows the
    // moving setpoint.
    const double error = config.arc_angle_rad - headingChange.total();
    if (isSettled(error, tuning().angle_tolerance_rad, headingChange.filteredVelocity(), kSettledAngularRate)) {
        // A settled cycle stops the motion and commands standstill without appending a telemetry
        // record.
        complete(!suppressHardStopOnComplete);
        commandStandstill(dt);
        return;
    }

    profile.advance(dt);
    const TrapezoidalProfile::State& setpoint = profile.setpoint();
    const double raw =
        velocityFeedForward * setpoint.velocity + angleController.update(setpoint.position - headingChange.total(), dt);
    // Example: with a 1 rad/s limit, a raw 1.4 is sent as 1.0, while pid_raw keeps the unclamped
    // value.
    const double omega = std::clamp(raw, -maxAngularVelocity, maxAngularVelocity);
    const foundation::ChassisVelocity command = chassisCommand(omega);
    drive().setVelocity(command);
    const bool saturated = drive().update(dt).saturated;

    telemetry.push_back({
        .time_s = elapsedTime,
        .dt = dt,
        .target_angle_rad = config.arc_angle_rad,
        .heading_rad = headingChange.total(),
        .heading_error_rad = error,
        .arc_position_m = std::abs(headingChange.total()) * config.radius_m,
        .arc_target_m = std::abs(config.arc_angle_rad) * config.radius_m,
        .filtered_velocity_radps = headingChange.filteredVelocity(),
        .cmd_vx_mps = command.vx,
        .cmd_vy_mps = command.vy,
        .cmd_wz_radps = command.wz,
        .pid_raw = raw,
        .setpoint_position_rad = setpoint.position,
        .setpoint_velocity_radps = setpoint.velocity,
        .saturated = saturated,
    });
}

// The turn direction comes from ω; a forward arc keeps vx >= 0 for a positive radius, and a lateral
// arc takes the side from the sign of the arc angle, not from ω.
foundation::ChassisVelocity ArcMotion::chassisCommand(double omega) const {
    // Example: radius 0.5 and ω = -2 give speed 1, so a forward arc commands vx 1 and wz -2. A
    // negative radius makes the speed negative and drives backwards or to the other side.
    const double speed = std::abs(omega) * config.radius_m;
    if (config.lateral) {
        return {0.0, config.arc_angle_rad >= 0.0 ? speed : -speed, omega};
    }
    return {speed, 0.0, omega};
}

bool ArcMotion::isFinished() const {
    return finished;
}

bool ArcMotion::hasReachedAngle() const {
    if (finished) {
        return true;
    }
    if (!started) {
        return false;
    }
    // Being const, this reads the total at a fresh yaw without advancing the tracker or the
    // odometry.
    return std::abs(config.arc_angle_rad - headingChange.totalAt(readYaw())) <= tuning().angle_tolerance_rad;
}

void ArcMotion::setSuppressHardStopOnComplete(bool suppress) {
    suppressHardStopOnComplete = suppress;
}

double ArcMotion::getFilteredVelocity() const {
    return headingChange.filteredVelocity();
}

const std::vector<ArcMotionTelemetry>& ArcMotion::getTelemetry() const {
    return telemetry;
}

}  // namespace libkelm::motion
