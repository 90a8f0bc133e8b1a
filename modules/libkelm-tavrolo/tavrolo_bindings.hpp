#pragma once

// Registration function of module corvane.tavrolo.

#include <pybind11/pybind11.h>

namespace libkelm::kinematics::differential::bindings {

void bind_differential_kinematics(pybind11::module_& m);

}  // namespace libkelm::kinematics::differential::bindings
