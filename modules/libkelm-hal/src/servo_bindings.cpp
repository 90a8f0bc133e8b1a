/*
 * Registers Servo with Python; port is read-only, matching its const member, and
 * set_smooth_position gets an easing default on the Python side.
 */
#include <pybind11/pybind11.h>

#include "libkelm-hal/src/Servo.hpp"
#include "libkelm-hal/src/hal_bindings.hpp"

namespace py = pybind11;

namespace libkelm::hal::bindings {

void bind_servo(py::module_& m) {
    using servo::Servo;
    // easing defaults to 3 in Python, and the value reaches setSmoothPosition, which currently
    // ignores it along with the speed.
    CheckedClass<Servo>(m, "Servo")
        .def(py::init<int>(), py::arg("port"))
        .def("set_position", &Servo::setPosition, py::arg("position"))
        .def("get_position", &Servo::getPosition)
        .def("enable", &Servo::enable)
        .def("disable", &Servo::disable)
        .def_readonly("port", &Servo::port)
        .def_static("fully_disable_all", &Servo::fullyDisableAll)
        .def("set_smooth_position", &Servo::setSmoothPosition, py::arg("target_deg"),
             py::arg("speed_deg_per_sec"), py::arg("easing") = 3);
}

}  // namespace libkelm::hal::bindings
