/*
 * DigitalSensor checks its port, claims it in the digital registry and initializes the platform;
 * reads go to the platform, and destruction releases the claim.
 */
#include "libkelm-hal/src/Digital.hpp"

#include <cstdint>

#include "foundation/logging.hpp"
#include "libkelm-platforms/mock/core/MockPlatform.hpp"

namespace libkelm::hal::digital {

using platform::mock::core::MockPlatform;

DigitalSensor::DigitalSensor(int port) : port(port) {
    detail::requirePortInRange(port, kHighestPort);
    // An already-claimed port only logs a warning; construction still succeeds.
    registerDigitalPort(port);
    MockPlatform::instance().init();
}

DigitalSensor::~DigitalSensor() {
    unregisterDigitalPort(port);
}

bool DigitalSensor::read() const {
    // The port was range-checked to 0..15 at construction, so the narrowing cast keeps its value.
    return MockPlatform::instance().getDigital(static_cast<std::uint8_t>(port));
}

void DigitalSensor::registerDigitalPort(int port) {
    if (!detail::claimPort(registry_, port)) {
        KELM_LOG(logging::Level::warn, "Digital port {} is already in use!", port);
    }
}

void DigitalSensor::unregisterDigitalPort(int port) {
    detail::releasePort(registry_, port);
}

}  // namespace libkelm::hal::digital
