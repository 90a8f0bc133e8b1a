#pragma once

#include "libkelm-hal/src/PortRegistry.hpp"

namespace libkelm::hal::digital {

/// A reader of one digital port (0..15). It holds its port in the digital port registry for its
/// whole life.
class DigitalSensor {
public:
    static constexpr unsigned kHighestPort = 15;

    /// Throws std::out_of_range "Port number out of range" for a port outside 0..15, before
    /// anything is claimed.
    explicit DigitalSensor(int port);
    /// Releases the port.
    ~DigitalSensor();
    DigitalSensor(const DigitalSensor&) = delete;
    DigitalSensor& operator=(const DigitalSensor&) = delete;

    /// The port's level. Never advances an attached simulator.
    bool read() const;

    static void registerDigitalPort(int port);
    static void unregisterDigitalPort(int port);

    static inline detail::PortRegistry registry_;

    const int port;
};

}  // namespace libkelm::hal::digital
