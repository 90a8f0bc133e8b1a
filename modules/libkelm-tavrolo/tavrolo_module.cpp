#include <pybind11/pybind11.h>

#include "libkelm-tavrolo/tavrolo_bindings.hpp"

namespace py = pybind11;

// DifferentialKinematics derives from IKinematics, which module kinematics registers; its motors are
// hal's. Loading the module's library has already started its own motor fail-safe.
PYBIND11_MODULE(tavrolo, m) {
    m.doc() = "Python bindings for libkelm-tavrolo";
    py::module_::import("corvane.kinematics");
    py::module_::import("corvane.hal");

    libkelm::kinematics::differential::bindings::bind_differential_kinematics(m);
}
