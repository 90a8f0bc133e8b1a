/*
 * Turns the robot in place by a relative angle. The constructor takes the speed limit,
 * acceleration, gains and feedforward from the shared tuning. start and startWarm both go through
 * begin, which restarts the summed heading change and the profile from 0 towards target_angle_rad.
 * Each accepted update steps the odometry and adds the wrapped heading change. It then either
 * completes once error and rate are settled, or commands wz as profile feedforward plus a PID on
 * the profile's position gap and an optional kS term, clamped to the speed limit.
 */
#include "libkelm-motion/src/turn_motion.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "libkelm-drive/src/Drive.hpp"
#include "libkelm-motion/src/config_checks.hpp"

namespace libkelm::motion {

namespace {

constexpr double kPi = std::numbers::pi;

// A heading change wrapped into [-π, π) by the floating remainder: exactly +π counts as -π.
double wrapHeadingChange(double delta) {
    // Example: a change of π gives fmod(2π, 2π) = 0 and so -π; a change of -3π/2 gives r = -π/2,
    // lifted to 3π/2, and so π/2.
    double r = std::fmod(delta + kPi, 2.0 * kPi);
    if (r < 0.0) {
        r += 2.0 * kPi;
    }
    return r - kPi;
}

double signOf(double x) {
    // Returns -1, 0 or 1, and 0 also for NaN, as both comparisons are then false.
    return static_cast<double>((x > 0.0) - (x < 0.0));
}

}  // namespace

// profile is built from maxAngularVelocity, which relies on the header declaring
// maxAngularVelocity before profile, since members initialise in declaration order.
TurnMotion::TurnMotion(const MotionContext& context, const TurnConfig& config)
    : Motion(context, "TurnMotion"),
      config(config),
      maxAngularVelocity(clampSpeedScale(config.speed_scale) * context.pid_config->angular.max_velocity),
      angleController(context.pid_config->heading),
      velocityFeedForward(context.pid_config->velocity_ff),
      profile({maxAngularVelocity, context.pid_config->angular.acceleration,
               context.pid_config->angular.deceleration}),
      turnedAngle(&wrapHeadingChange) {}

void TurnMotion::validateConfig() const {
    requireFinite(config.target_angle_rad, "TurnMotion: target_angle_rad must be finite");
    requireFinite(config.kS, "TurnMotion: kS must be finite");
}

void TurnMotion::start() {
    if (started) {
        return;
    }
    begin(0.0);
    // Only a cold start resets the drive's velocity controllers; startWarm leaves them running.
    drive().resetVelocityControllers();
}

void TurnMotion::startWarm(double /*headingOffset*/, double initialVelocity) {
    begin(initialVelocity);
}

void TurnMotion::begin(double initialVelocity) {
    validateConfig();
    requireFinite(initialVelocity, "TurnMotion: initial_angular_velocity must be finite");
    const double heading = readHeading();
    started = true;
    finished = false;
    turnedAngle.restart(heading, initialVelocity);
    angleController.reset();
    profile.reset({0.0, initialVelocity}, {config.target_angle_rad, 0.0});
}

void TurnMotion::update(double dt) {
    if (!enterCycle(dt, nullptr)) {
        return;
    }
    odometry().update(dt);
    turnedAngle.step(readHeading(), dt);

    const double error = config.target_angle_rad - turnedAngle.total();
    if (isSettled(error, tuning().angle_tolerance_rad, turnedAngle.filteredVelocity(), kSettledAngularRate)) {
        complete(!suppressHardStopOnComplete);
        commandStandstill(dt);
        return;
    }

    // The PID acts on the gap to the profile setpoint, while error and the kS term use the gap to
    // the final target.
    profile.advance(dt);
    const TrapezoidalProfile::State& setpoint = profile.setpoint();
    double output =
        velocityFeedForward * setpoint.velocity + angleController.update(setpoint.position - turnedAngle.total(), dt);
    if (config.kS > 0.0) {
        output += staticFrictionTerm(error);
    }
    drive().setVelocity({0.0, 0.0, std::clamp(output, -maxAngularVelocity, maxAngularVelocity)});
    drive().update(dt);
}

// A zero tolerance has no band to fade in: the full term then pushes with the sign of the error.
double TurnMotion::staticFrictionTerm(double error) const {
    const double tolerance = tuning().angle_tolerance_rad;
    // Example: tolerance 0.02, error 0.01 and kS 0.5 give ratio 0.5 and a term of 0.25; error 0.05
    // gives ratio 2.5, limited to the full 0.5.
    const double ratio = tolerance == 0.0 ? signOf(error) : error / tolerance;
    if (ratio < -1.0) {
        return -config.kS;
    }
    if (ratio <= 1.0) {
        return config.kS * ratio;
    }
    return config.kS;
}

bool TurnMotion::isFinished() const {
    return finished;
}

bool TurnMotion::hasReachedAngle() const {
    if (finished) {
        return true;
    }
    if (!started) {
        return false;
    }
    return tuning().angle_tolerance_rad >= std::abs(config.target_angle_rad - turnedAngle.total());
}

void TurnMotion::setSuppressHardStopOnComplete(bool suppress) {
    suppressHardStopOnComplete = suppress;
}

double TurnMotion::getFilteredVelocity() const {
    return turnedAngle.filteredVelocity();
}

}  // namespace libkelm::motion
