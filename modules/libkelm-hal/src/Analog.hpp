#pragma once

#include "libkelm-hal/src/PortRegistry.hpp"

namespace libkelm::hal::analog {

/// A reader of one analog port (0..5, values 0..1023). Polymorphic so that particular analog
/// sensors derive from it; it holds its port in the analog port registry for its whole life.
class AnalogSensor {
public:
    static constexpr unsigned kHighestPort = 5;

    /// Throws std::out_of_range "Port number out of range" for a port outside 0..5, before
    /// anything is claimed.
    explicit AnalogSensor(int port);
    /// Releases the port.
    virtual ~AnalogSensor();
    AnalogSensor(const AnalogSensor&) = delete;
    AnalogSensor& operator=(const AnalogSensor&) = delete;

    /// The port's analog value. Reading may advance an attached simulator (auto-tick).
    virtual int read() const;

    static void registerAnalogPort(int port);
    static void unregisterAnalogPort(int port);

    static inline detail::PortRegistry registry_;

    const int port;
};

}  // namespace libkelm::hal::analog
