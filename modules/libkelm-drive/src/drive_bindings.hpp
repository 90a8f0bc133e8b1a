#pragma once

// Registration functions of module corvane.drive, one per class or class group. The module entry
// (drive_module.cpp) calls them in its fixed order.

#include <pybind11/pybind11.h>

#include "libkelm-bindings/checked_class.hpp"
#include "libkelm-kinematics/kinematics_bindings.hpp"

namespace libkelm::drive::bindings {

using libkelm::bindings::CheckedClass;

void bind_velocity_controller(pybind11::module_& m);
void bind_motor_adapter(pybind11::module_& m);
/// AxisVelocityControlConfig, then ChassisVelocityControlConfig.
void bind_velocity_control_configs(pybind11::module_& m);
void bind_drive(pybind11::module_& m);

}  // namespace libkelm::drive::bindings
