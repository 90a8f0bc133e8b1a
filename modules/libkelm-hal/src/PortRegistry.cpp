/*
 * Implements claim, release and the range check on a PortRegistry; claim and release each hold the
 * registry's mutex.
 */
#include "libkelm-hal/src/PortRegistry.hpp"

#include <stdexcept>

namespace libkelm::hal::detail {

bool claimPort(PortRegistry& registry, int port) {
    const std::lock_guard lock(registry.mutex);
    return registry.ports.insert(port).second;
}

void releasePort(PortRegistry& registry, int port) {
    const std::lock_guard lock(registry.mutex);
    registry.ports.erase(port);
}

void requirePortInRange(int port, unsigned highestPort) {
    // A negative port such as -1 converts to a huge unsigned value and fails here.
    if (static_cast<unsigned>(port) > highestPort) {
        throw std::out_of_range("Port number out of range");
    }
}

}  // namespace libkelm::hal::detail
