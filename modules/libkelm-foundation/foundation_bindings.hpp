#pragma once

#include <pybind11/pybind11.h>

#include "libkelm-bindings/checked_class.hpp"

// Registration functions of module `foundation`, called by its entry point in a fixed order.
namespace libkelm::foundation::bindings {

using libkelm::bindings::CheckedClass;
using libkelm::bindings::CheckedEnum;
using libkelm::bindings::CheckedModule;

void bindPidConfig(pybind11::module_& m);
void bindPidController(pybind11::module_& m);
void bindLogging(pybind11::module_& m);
void bindPidGains(pybind11::module_& m);
void bindFeedforward(pybind11::module_& m);
void bindMotorCalibration(pybind11::module_& m);
void bindFeedforwardController(pybind11::module_& m);
void bindChassisVelocity(pybind11::module_& m);
void bindPose(pybind11::module_& m);

}  // namespace libkelm::foundation::bindings
