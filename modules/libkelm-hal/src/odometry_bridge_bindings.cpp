#include <memory>

#include <pybind11/pybind11.h>

#include "libkelm-hal/src/OdometryBridge.hpp"
#include "libkelm-hal/src/hal_bindings.hpp"

namespace py = pybind11;

namespace libkelm::hal::bindings {

void bind_odometry_bridge(py::module_& m) {
    using odometry_bridge::IOdometryBridge;
    using odometry_bridge::OdometryBridge;
    // Python programs can hold a bridge but reach none of its operations; they read the same
    // simulated odometry through corvane.sim.mock.
    CheckedClass<IOdometryBridge, std::shared_ptr<IOdometryBridge>>(m, "IOdometryBridge");
    CheckedClass<OdometryBridge, IOdometryBridge, std::shared_ptr<OdometryBridge>>(
        m, "OdometryBridge", "Platform-provided odometry bridge for coprocessor communication.")
        .def(py::init<>());
}

}  // namespace libkelm::hal::bindings
