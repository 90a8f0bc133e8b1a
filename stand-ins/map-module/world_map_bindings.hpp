#pragma once

#include <pybind11/pybind11.h>

#include "libkelm-bindings/checked_class.hpp"

namespace corvane::map_module {

using libkelm::bindings::CheckedClass;
using libkelm::bindings::CheckedEnum;
using libkelm::bindings::CheckedModule;

// Registration functions, called by the module entry point in this order.
void bind_segment_kind(pybind11::module_& m);
void bind_map_segment(pybind11::module_& m);
void bind_ptmap_parse_error(pybind11::module_& m);
void bind_world_map(pybind11::module_& m);
void bind_load_ptmap(pybind11::module_& m);

}  // namespace corvane::map_module
