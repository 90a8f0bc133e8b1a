#pragma once

#include "libkelm-hal/src/Analog.hpp"

namespace libkelm::sensors::et {

/// The ET sensor: an analog sensor whose raw reading is its port's analog value, unscaled. It shares
/// the analog port registry and the mock platform with every other analog sensor of the process.
class ETSensor : public hal::analog::AnalogSensor {
public:
    /// Throws std::out_of_range "Port number out of range" for a port outside 0..5, before anything
    /// is claimed.
    explicit ETSensor(int port);

    /// The port's analog value, as `read()` gives it.
    int raw() const;
};

}  // namespace libkelm::sensors::et
