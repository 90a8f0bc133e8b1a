#pragma once

#include <pybind11/pybind11.h>

#include "libkelm-bindings/checked_class.hpp"

namespace libkelm::sim::bindings {

using libkelm::bindings::CheckedClass;
using libkelm::bindings::CheckedEnum;

/// `Pose2D`, `Vec2`, `SensorMount`, `RobotConfig`, `DrivetrainKind`, `SimMotorMap`, in this order.
void bindSimTypes(pybind11::module_& module);
/// The standalone simulator class `SimWorld`.
void bindSimWorld(pybind11::module_& module);

}  // namespace libkelm::sim::bindings
