#include "libkelm-drive/src/MotorAdapter.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "foundation/logging.hpp"

namespace libkelm::drive {

namespace {

// The motor takes its velocity target in encoder ticks per 5 ms.
constexpr double kVelocityCommandsPerSecond = 200.0;
// An encoder step beyond ten π radians (five wheel revolutions) within one update is taken for a
// counter reset elsewhere, not for motion.
constexpr double kPlausibleTurnRad = 10.0 * std::numbers::pi;
constexpr std::int64_t kPlausibleTicksWithoutCalibration = 500000;

// w_ref / (200 t) rounded half away from zero, saturated to the int32 range; NaN gives 0. lround of
// a value outside the integer range, NaN or an infinity would be undefined.
std::int32_t velocityCommand(double w_ref, double ticksToRad) {
    if (!(ticksToRad > 0.0)) {
        return 0;
    }
    const double ticks = w_ref / (kVelocityCommandsPerSecond * ticksToRad);
    if (std::isnan(ticks)) {
        return 0;
    }
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    if (ticks <= lowest) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (ticks >= highest) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(std::lround(ticks));
}

// The tick count of ten π radians, truncated toward zero; saturated for a vanishing calibration.
std::int64_t plausibleDeltaLimit(double ticksToRad) {
    if (!(ticksToRad > 0.0)) {
        return kPlausibleTicksWithoutCalibration;
    }
    const double ticks = kPlausibleTurnRad / ticksToRad;
    constexpr double highest = static_cast<double>(std::numeric_limits<std::int64_t>::max());
    return ticks >= highest ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(ticks);
}

// The calibration's filter factor clamped to 0..1; NaN acts as 0 and leaves the estimate unchanged.
double filterFactor(double alpha) {
    if (alpha > 1.0) {
        return 1.0;
    }
    return alpha >= 0.0 ? alpha : 0.0;
}

}  // namespace

MotorAdapter::MotorAdapter(hal::motor::IMotor* motor) : motorPtr(motor) {
    if (motorPtr == nullptr) {
        KELM_LOG(logging::Level::warn, "MotorAdapter constructed with null motor pointer");
    }
}

void MotorAdapter::setVelocity(double w_ref, double dt, bool* saturated) {
    if (saturated != nullptr) {
        *saturated = false;
    }
    if (motorPtr == nullptr) {
        return;
    }
    motorPtr->setVelocity(velocityCommand(w_ref, motorPtr->getCalibration().ticks_to_rad));
    updateEncoderVelocity(dt);
}

void MotorAdapter::updateEncoderVelocity(double dt) {
    if (motorPtr == nullptr || !(dt > 0.0)) {
        return;
    }
    const std::int64_t current = motorPtr->getPosition();
    if (!hasBaseline) {
        baselineTicks = current;
        hasBaseline = true;
        return;
    }
    const std::int64_t delta = current - baselineTicks;
    const foundation::MotorCalibration& calibration = motorPtr->getCalibration();
    if (std::llabs(delta) > plausibleDeltaLimit(calibration.ticks_to_rad)) {
        KELM_LOG(logging::Level::warn,
                 "MotorAdapter::updateEncoderVelocity port={} detected implausible delta {} ticks (prev={}, "
                 "cur={}) \u2013 reinitializing baseline",
                 motorPtr->getPort(), delta, baselineTicks, current);
        baselineTicks = current;
        filteredVelocity = 0.0;
        return;
    }
    baselineTicks = current;
    const double raw = (static_cast<double>(delta) * calibration.ticks_to_rad) / dt;
    // A vanishing dt makes the sample infinite; it would stay in the filter forever.
    if (!std::isfinite(raw)) {
        return;
    }
    const double a = filterFactor(calibration.vel_lpf_alpha);
    filteredVelocity = (1.0 - a) * filteredVelocity + a * raw;
}

void MotorAdapter::brake() {
    if (motorPtr != nullptr) {
        motorPtr->brake();
    }
}

void MotorAdapter::resetEncoderTracking() {
    hasBaseline = false;
    filteredVelocity = 0.0;
}

}  // namespace libkelm::drive
