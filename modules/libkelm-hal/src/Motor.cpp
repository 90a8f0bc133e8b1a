/*
 * Holds the platform-independent part of Motor: braking and releasing the port on destruction, the
 * getters, and the registry calls.
 */
#include "libkelm-hal/src/Motor.hpp"

#include "foundation/logging.hpp"

namespace libkelm::hal::motor {

IMotor::~IMotor() = default;

Motor::~Motor() {
    Motor::brake();
    unregisterMotorPort(port_);
}

int Motor::getPort() const {
    return port_;
}

bool Motor::isInverted() const {
    return inverted_;
}

void Motor::registerMotorPort(int port) {
    // A duplicate claim only warns, so a second Motor on a used port is still built.
    if (!detail::claimPort(registry_, port)) {
        KELM_LOG(logging::Level::warn, "Motor port {} is already in use!", port);
    }
}

void Motor::unregisterMotorPort(int port) {
    detail::releasePort(registry_, port);
}

}  // namespace libkelm::hal::motor
