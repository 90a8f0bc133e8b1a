#include <memory>

#include <pybind11/pybind11.h>

#include "odometry/BridgeOdometry.hpp"
#include "odometry_bindings.hpp"
#include "python_overrides.hpp"

namespace py = pybind11;

namespace libkelm::odometry::bindings {

void bind_bridge_odometry(py::module_& m) {
    // The operations are IOdometry's, reached through the virtual slots, so that a Python subclass's
    // overrides are what the motions call.
    CheckedClass<BridgeOdometry, PythonOverrides<BridgeOdometry>, IOdometry, std::shared_ptr<BridgeOdometry>>(
        m, "BridgeOdometry",
        "Odometry of the coprocessor, read through hal's odometry bridge (in this build: the simulated "
        "robot's pose relative to the mock platform's odometry origin, zeros without a simulator). "
        "Each update() reads one snapshot, the constructor the first; set_pose() moves the reported "
        "frame without touching the origin; get_velocity() derives vx, vy from the last two snapshots "
        "and takes wz from the yaw rate.")
        .def(py::init<>());
}

}  // namespace libkelm::odometry::bindings
