#include <pybind11/pybind11.h>

#include "libkelm-platforms/mock/core/mock_bindings.hpp"
#include "libkelm-sim/sim_bindings.hpp"

namespace py = pybind11;

namespace {

/// The map classes belong to corvane.map; `sim` offers the very same class objects under its own name.
void reexportMapClasses(py::module_& sim) {
    const py::module_ map = py::module_::import("corvane.map");
    for (const char* name : {"WorldMap", "MapSegment", "PtmapParseError"}) sim.attr(name) = map.attr(name);
}

}  // namespace

PYBIND11_MODULE(sim, m) {
    m.doc() =
        "libkelm simulation bindings — pure 2D kinematic sim with walls, line sensors, and distance "
        "sensors. See scenes/README.md for the map file format.";
    libkelm::sim::bindings::bindSimTypes(m);
    reexportMapClasses(m);
    libkelm::sim::bindings::bindSimWorld(m);
    platform::mock::core::bindings::bindMock(m);
}
