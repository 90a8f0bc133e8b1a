#pragma once

// Registration function of module corvane.tavrolo.

#include <pybind11/pybind11.h>

#include "libkelm-bindings/checked_class.hpp"

namespace libkelm::kinematics::differential::bindings {

using libkelm::bindings::CheckedClass;

void bind_differential_kinematics(pybind11::module_& m);

}  // namespace libkelm::kinematics::differential::bindings
