#pragma once

// Registration functions of module corvane.hal, one per class or class group. The module entry
// (hal_module.cpp) calls them in its fixed order.

#include <pybind11/pybind11.h>

#include "libkelm-bindings/checked_class.hpp"

namespace libkelm::hal::bindings {

using libkelm::bindings::CheckedClass;
using libkelm::bindings::CheckedEnum;

void bind_imu(pybind11::module_& m);
void bind_analog_sensor(pybind11::module_& m);
void bind_digital_sensor(pybind11::module_& m);
/// IMotor, then Motor with base IMotor.
void bind_motor(pybind11::module_& m);
void bind_servo(pybind11::module_& m);
/// IOdometryBridge, then OdometryBridge with base IOdometryBridge.
void bind_odometry_bridge(pybind11::module_& m);
/// The submodule `platform` with its classes, exception and functions.
void bind_platform(pybind11::module_& m);

}  // namespace libkelm::hal::bindings
