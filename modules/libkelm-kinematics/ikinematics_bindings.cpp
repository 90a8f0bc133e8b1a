#include <memory>

#include <pybind11/stl.h>

#include "libkelm-kinematics/kinematics_bindings.hpp"

namespace py = pybind11;

namespace libkelm::kinematics::bindings {

void bind_ikinematics(py::module_& m) {
    // No constructor: objects of this class come from the drivetrain classes of other modules, which
    // use the same holder kind. Every member dispatches virtually to the drivetrain's own code.
    CheckedClass<IKinematics, std::shared_ptr<IKinematics>>(m, "IKinematics")
        .def("wheel_count", &IKinematics::wheelCount)
        .def("apply_command", &applyCommandForPython, py::arg("cmd"), py::arg("dt"))
        .def("estimate_state", &IKinematics::estimateState)
        .def("hard_stop", &IKinematics::hardStop)
        .def("apply_power_command", &IKinematics::applyPowerCommand, py::arg("direction"), py::arg("power_percent"),
             kApplyPowerCommandDoc)
        .def("supports_lateral_motion", &IKinematics::supportsLateralMotion,
             "Query whether the drivetrain can strafe sideways (vy motion)")
        // A property reads by reference_internal: the motors' existing Python objects, and one that had
        // to be made for the list keeps the model alive.
        .def_property_readonly("motors", &IKinematics::getMotors, kMotorsDoc);
}

}  // namespace libkelm::kinematics::bindings
