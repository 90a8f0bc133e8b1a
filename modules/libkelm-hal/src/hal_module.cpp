#include <pybind11/pybind11.h>

#include "libkelm-hal/src/hal_bindings.hpp"

namespace py = pybind11;

PYBIND11_MODULE(hal, m) {
    using namespace libkelm::hal::bindings;

    m.doc() = "Python bindings for libkelm-hal";
    // Registers the foundation value types; Motor's default calibration is built from one below.
    py::module_::import("corvane.foundation");

    bind_imu(m);
    bind_analog_sensor(m);
    bind_digital_sensor(m);
    bind_motor(m);
    bind_servo(m);
    bind_odometry_bridge(m);
    bind_platform(m);
}
