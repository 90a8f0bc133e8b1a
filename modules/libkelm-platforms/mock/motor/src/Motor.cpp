// The motor driver of the mock platform: every command and reading goes to the process-wide
// MockPlatform, which stores it and passes it on to an attached simulator.

#include "libkelm-hal/src/Motor.hpp"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "foundation/logging.hpp"
#include "libkelm-hal/src/MotorSignals.hpp"
#include "libkelm-platforms/mock/core/MockPlatform.hpp"

namespace libkelm::hal::motor {

namespace {

using platform::mock::core::MockPlatform;
using platform::mock::core::MotorDir;

// The platform takes a speed command as |percent| x 4.
constexpr std::uint32_t kDutyPerPercent = 4;

void validateCalibration(const foundation::MotorCalibration& calibration) {
    // Written so that NaN fails both tests.
    if (!(calibration.ticks_to_rad > 0.0)) {
        throw std::invalid_argument("MotorCalibration: ticks_to_rad must be > 0");
    }
    if (!(calibration.vel_lpf_alpha >= 0.0 && calibration.vel_lpf_alpha <= 1.0)) {
        throw std::invalid_argument("MotorCalibration: vel_lpf_alpha must be in [0, 1]");
    }
}

MotorDir speedDirection(int percent, bool inverted) {
    if (percent == 0) {
        return MotorDir::Off;
    }
    return (percent > 0) != inverted ? MotorDir::Forward : MotorDir::Reverse;
}

std::uint8_t slot(int port) {
    return static_cast<std::uint8_t>(port);
}

void stopSlot(int port) {
    MockPlatform::instance().setMotor(slot(port), MotorDir::Off, 0);
}

void stopEverySlot() {
    for (int port = 0; port <= static_cast<int>(Motor::kHighestPort); ++port) {
        stopSlot(port);
    }
}

}  // namespace

Motor::Motor(int port, bool inverted, const foundation::MotorCalibration& calibration)
    : port_(port), inverted_(inverted), calibration_(calibration) {
    validateCalibration(calibration_);
    detail::requirePortInRange(port_, kHighestPort);
    registerMotorPort(port_);
    MockPlatform::instance().init();
    KELM_LOG(logging::Level::info, "Mock Motor ctor port={} inverted={}", port_, inverted_);
}

void Motor::setSpeed(int percent) {
    if (percent < -kMaxSpeedPercent || percent > kMaxSpeedPercent) {
        throw std::out_of_range(kSpeedRangeError);
    }
    const auto duty = static_cast<std::uint32_t>(std::abs(percent)) * kDutyPerPercent;
    MockPlatform::instance().setMotor(slot(port_), speedDirection(percent, inverted_), duty);
}

void Motor::setVelocity(int velocity) {
    MockPlatform::instance().setMotorVelocity(slot(port_), velocityCommand(velocity, inverted_));
}

// Position moves run in the coprocessor firmware, which the mock platform does not emulate.
void Motor::moveToPosition(int, int) {}

void Motor::moveRelative(int, int) {}

void Motor::resetPositionCounter() {}

bool Motor::isDone() const {
    return true;
}

int Motor::getPosition() const {
    return MockPlatform::instance().getMotorPosition(slot(port_));
}

int Motor::getBemf() const {
    return truncateBemf(MockPlatform::instance().getBemf(slot(port_)));
}

void Motor::brake() {
    stopSlot(port_);
    KELM_LOG(logging::Level::info, "Mock Motor port={} brake", port_);
}

// On the mock platform braking and free-spinning reach the slot alike; only the log line differs.
void Motor::off() {
    stopSlot(port_);
    KELM_LOG(logging::Level::info, "Mock Motor port={} off", port_);
}

const foundation::MotorCalibration& Motor::getCalibration() const {
    return calibration_;
}

void Motor::setCalibration(const foundation::MotorCalibration& calibration) {
    validateCalibration(calibration);
    calibration_ = calibration;
    KELM_LOG(logging::Level::info, "Mock Motor port={} setCalibration ticks_to_rad={}", port_,
             calibration_.ticks_to_rad);
}

void Motor::disableAll() {
    stopEverySlot();
    KELM_LOG(logging::Level::info, "Mock Motor disableAll executed");
}

void Motor::holdAllStopped() {
    MockPlatform::instance().latchMotorCommands();
    stopEverySlot();
}

void Motor::enableAll() {
    KELM_LOG(logging::Level::info, "Mock Motor enableAll executed (no-op on mock)");
}

}  // namespace libkelm::hal::motor
