/*
 * AnalogSensor checks its port, claims it in the analog registry and initializes the platform;
 * reads go to the platform, and destruction releases the claim.
 */
#include "libkelm-hal/src/Analog.hpp"

#include <cstdint>

#include "foundation/logging.hpp"
#include "libkelm-platforms/mock/core/MockPlatform.hpp"

namespace libkelm::hal::analog {

using platform::mock::core::MockPlatform;

AnalogSensor::AnalogSensor(int port) : port(port) {
    detail::requirePortInRange(port, kHighestPort);
    // An already-claimed port only logs a warning; construction still succeeds.
    registerAnalogPort(port);
    MockPlatform::instance().init();
}

AnalogSensor::~AnalogSensor() {
    unregisterAnalogPort(port);
}

int AnalogSensor::read() const {
    // The port was range-checked to 0..5 at construction, so the narrowing cast keeps its value.
    return MockPlatform::instance().getAnalog(static_cast<std::uint8_t>(port));
}

void AnalogSensor::registerAnalogPort(int port) {
    if (!detail::claimPort(registry_, port)) {
        KELM_LOG(logging::Level::warn, "Analog port {} is already in use!", port);
    }
}

void AnalogSensor::unregisterAnalogPort(int port) {
    detail::releasePort(registry_, port);
}

}  // namespace libkelm::hal::analog
