#pragma once

// Registration functions of module corvane.quillet, called by its module entry.

#include <pybind11/pybind11.h>

#include "libkelm-bindings/checked_class.hpp"

namespace libkelm::sensors::et::bindings {

using libkelm::bindings::CheckedClass;

/// ETSensor with base AnalogSensor, which module hal must have registered already.
void bind_et_sensor(pybind11::module_& m);

}  // namespace libkelm::sensors::et::bindings
