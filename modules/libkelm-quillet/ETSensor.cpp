/*
 * Implements ETSensor by delegating port setup and reading entirely to AnalogSensor.
 */
#include "libkelm-quillet/ETSensor.hpp"

namespace libkelm::sensors::et {

ETSensor::ETSensor(int port) : AnalogSensor(port) {}

int ETSensor::raw() const {
    return read();
}

}  // namespace libkelm::sensors::et
