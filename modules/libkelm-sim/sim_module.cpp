#include <array>
#include <cstddef>

#include <pybind11/pybind11.h>

#include "libkelm-platforms/mock/core/mock_bindings.hpp"
#include "libkelm-sim/sim_bindings.hpp"

namespace py = pybind11;

namespace {

constexpr std::array<const char*, 3> kMapClassNames{"WorldMap", "MapSegment", "PtmapParseError"};
using MapClasses = std::array<py::object, kMapClassNames.size()>;

/// The map classes of corvane.map, taken before anything is registered: when that module cannot be
/// imported or lacks one of them, the import fails leaving nothing behind and can be retried.
MapClasses importMapClasses() {
    const py::module_ map = py::module_::import("corvane.map");
    MapClasses classes;
    for (std::size_t i = 0; i < kMapClassNames.size(); ++i) {
        classes[i] = map.attr(kMapClassNames[i]);
    }
    return classes;
}

/// `sim` offers the very same class objects as corvane.map under its own name.
void reexportMapClasses(py::module_& sim, const MapClasses& classes) {
    for (std::size_t i = 0; i < kMapClassNames.size(); ++i) {
        sim.attr(kMapClassNames[i]) = classes[i];
    }
}

}  // namespace

PYBIND11_MODULE(sim, m) {
    const auto mapClasses = importMapClasses();
    m.doc() =
        "libkelm simulation bindings — pure 2D kinematic sim with walls, line sensors, and distance "
        "sensors. See scenes/README.md for the map file format.";
    libkelm::sim::bindings::bindSimTypes(m);
    reexportMapClasses(m, mapClasses);
    libkelm::sim::bindings::bindSimWorld(m);
    platform::mock::core::bindings::bindMock(m);
}
