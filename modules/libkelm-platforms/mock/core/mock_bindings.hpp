#pragma once

#include <pybind11/pybind11.h>

namespace platform::mock::core::bindings {

/// Creates the submodule `mock` of `sim` with the functions that drive the process-wide platform.
void bindMock(pybind11::module_& sim);

}  // namespace platform::mock::core::bindings
