/*
 * Servo keeps the last commanded position in the object and forwards every command through send,
 * which converts the position and passes it to the mock platform singleton with the port and a
 * mode. The constructor checks the port range, claims the port in the class-wide registry and then
 * initialises the platform; the destructor only releases the claim. The static fullyDisableAll
 * reaches the platform directly, without any Servo object.
 */
#include "libkelm-hal/src/Servo.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include "foundation/logging.hpp"
#include "libkelm-platforms/mock/core/MockPlatform.hpp"

namespace libkelm::hal::servo {

using ::platform::mock::core::MockPlatform;
using ::platform::mock::core::ServoMode;

namespace {

/// The platform's unsigned 16-bit form of a position: truncated toward zero, clamped to the type's
/// range, and 0 for NaN, so that no position can reach an undefined float-to-integer conversion.
std::uint16_t toPlatformPosition(float position) {
    constexpr float highest = std::numeric_limits<std::uint16_t>::max();
    // NaN needs its own test: every comparison with NaN is false, so it would pass both range
    // tests and reach the cast.
    if (std::isnan(position) || position <= 0.0f) {
        return 0;
    }
    if (position >= highest) {
        return std::numeric_limits<std::uint16_t>::max();
    }
    // Only values strictly between 0 and 65535 get here; for example 12.9 becomes 12 and 65534.7
    // becomes 65534.
    return static_cast<std::uint16_t>(position);
}

void send(int port, ServoMode mode, float position) {
    // The narrowing cast keeps the value, because the ports that reach send are 0..3: checked in
    // the constructor or counted by fullyDisableAll.
    MockPlatform::instance().setServo(static_cast<std::uint8_t>(port), mode, toPlatformPosition(position));
}

}  // namespace

Servo::Servo(int port) : port(port) {
    detail::requirePortInRange(port, kHighestPort);
    registerServoPort(port);
    MockPlatform::instance().init();
}

Servo::~Servo() {
    unregisterServoPort(port);
}

void Servo::setPosition(float newPosition) {
    position = newPosition;
    send(port, ServoMode::Enabled, position);
}

float Servo::getPosition() const {
    return position;
}

void Servo::enable() const {
    send(port, ServoMode::Enabled, position);
}

void Servo::disable() const {
    send(port, ServoMode::Disabled, position);
}

void Servo::setSmoothPosition(float target, float /*speed*/, int /*easing*/) {
    setPosition(target);
}

void Servo::fullyDisableAll() {
    // Inclusive bound, so four ports, 0 through 3, each get one command.
    for (unsigned servoPort = 0; servoPort <= kHighestPort; ++servoPort) {
        send(static_cast<int>(servoPort), ServoMode::FullyDisabled, 0.0f);
    }
}

void Servo::registerServoPort(int port) {
    // A duplicate claim does not stop construction, so two objects can then command the same port.
    if (!detail::claimPort(registry_, port)) {
        KELM_LOG(logging::Level::warn, "Servo port {} is already in use!", port);
    }
}

void Servo::unregisterServoPort(int port) {
    detail::releasePort(registry_, port);
}

}  // namespace libkelm::hal::servo
