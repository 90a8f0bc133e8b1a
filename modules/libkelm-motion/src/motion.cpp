/*
 * Implements the shared life cycle of every motion and the small numeric rules of its active
 * cycle. Each odometry reading passes a finiteness check that throws std::invalid_argument
 * starting with the motion's name. enterCycle gates every update: it starts the motion on the
 * first call, holds a finished motion at standstill, and turns away a bad dt before the caller
 * touches odometry. complete marks the end and optionally hard-stops the drive. The free helpers
 * filter rates, test settling, clamp the speed scale, wrap angles and limit path velocity.
 */
#include "libkelm-motion/src/motion.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include <fmt/format.h>

#include "libkelm-drive/src/Drive.hpp"

namespace libkelm::motion {

namespace {

constexpr double kMinimumSpeedScale = 0.01;
constexpr double kMaximumSpeedScale = 1.0;
constexpr double kNewRateWeight = 0.3;
constexpr double kPreviousRateWeight = 0.7;

}  // namespace

std::unique_ptr<foundation::PidController> createPidController(const UnifiedMotionPidConfig& config, PidType type) {
    return std::make_unique<foundation::PidController>(type == PidType::Heading ? config.heading : config.distance);
}

Motion::Motion(const MotionContext& context, const char* name) : context(context), motionName(name) {}

foundation::Pose Motion::readPose() const {
    const foundation::Pose pose = odometry().getPose();
    requireFiniteReading(pose.position.head<2>().allFinite() && std::isfinite(pose.heading), "pose");
    return pose;
}

double Motion::readHeading() const {
    const double heading = odometry().getHeading();
    requireFiniteReading(std::isfinite(heading), "heading");
    return heading;
}

double Motion::readYaw() const {
    const double yaw = odometry().getYaw();
    requireFiniteReading(std::isfinite(yaw), "yaw");
    return yaw;
}

void Motion::requireFiniteReading(bool finite, const char* reading) const {
    if (!finite) {
        throw std::invalid_argument(fmt::format("{}: odometry {} is not finite", motionName, reading));
    }
}

bool Motion::enterCycle(double dt, InvalidStepWarning warnInvalidStep) {
    if (!started) {
        start();
    }
    // Checked before dt, so a finished motion given dt ≤ 0 still commands zero velocity but does
    // not step the drive.
    if (finished) {
        commandStandstill(dt);
        return false;
    }
    // Written as a negation so that NaN, for which every comparison is false, is refused along
    // with zero and negative steps.
    if (!(dt > 0.0)) {
        if (warnInvalidStep != nullptr) {
            warnInvalidStep(dt);
        }
        return false;
    }
    return true;
}

void Motion::complete(bool hardStop) {
    finished = true;
    if (hardStop) {
        drive().hardStop();
    }
}

void Motion::commandStandstill(double dt) {
    drive().setVelocity({});
    // The zero command is set even for a bad dt; only the drive's own step needs a positive time.
    if (dt > 0.0) {
        drive().update(dt);
    }
}

double filterRate(double previous, double change, double dt) {
    return kNewRateWeight * change / dt + kPreviousRateWeight * previous;
}

bool isSettled(double error, double tolerance, double rate, double settledRate) {
    return tolerance >= std::abs(error) && std::abs(rate) < settledRate;
}

// Examples: 0.005 becomes 0.01, 0.4 stays 0.4, and 1.5 becomes 1.0.
double clampSpeedScale(double speedScale) {
    return speedScale < kMinimumSpeedScale ? kMinimumSpeedScale : std::min(speedScale, kMaximumSpeedScale);
}

// std::remainder rounds the quotient to the nearest integer, so 3π/2 maps to −π/2, and 0.5 rad
// stays 0.5 rad.
double wrapAngle(double angle) {
    return std::remainder(angle, 2.0 * std::numbers::pi);
}

// Clamped before scaling, so with raw 3, maxVelocity 1 and scale 0.5 the command is 0.5, never
// above maxVelocity × speedScale.
double limitPathVelocity(double raw, double maxVelocity, double speedScale) {
    return std::clamp(raw, -maxVelocity, maxVelocity) * speedScale;
}

}  // namespace libkelm::motion
