#include <pybind11/pybind11.h>

#include "libkelm-kinematics/kinematics_bindings.hpp"

namespace py = pybind11;

// The drivetrain contract hands out motors, whose Python class module hal registers.
PYBIND11_MODULE(kinematics, m) {
    m.doc() = "Python bindings for libkelm-kinematics";
    py::module_::import("corvane.hal");

    libkelm::kinematics::bindings::bind_ikinematics(m);
}
