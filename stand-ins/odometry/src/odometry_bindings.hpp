#pragma once

#include <pybind11/pybind11.h>

#include "libkelm-bindings/checked_class.hpp"

// Registration functions of module corvane.odometry, called by its entry point in this order.
namespace libkelm::odometry::bindings {

using libkelm::bindings::CheckedClass;

/// IOdometry, subclassable from Python.
void bind_iodometry(pybind11::module_& m);
/// BridgeOdometry with base IOdometry.
void bind_bridge_odometry(pybind11::module_& m);

}  // namespace libkelm::odometry::bindings
