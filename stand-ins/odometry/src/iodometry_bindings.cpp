/*
 * Registers IOdometry with PythonOverrides as its native side, so that a Python subclass's methods
 * answer native calls made through the interface. Each bound method calls the virtual operation:
 * for a Python subclass it reaches that subclass's override. A method that is not overridden
 * raises RuntimeError, because the interface has no implementation of its own.
 */
#include <memory>

#include <pybind11/pybind11.h>

#include "odometry/IOdometry.hpp"
#include "odometry_bindings.hpp"
#include "python_overrides.hpp"

namespace py = pybind11;

namespace libkelm::odometry::bindings {

// IOdometry is abstract, so py::init<>() builds the PythonOverrides object; that is what makes the
// class subclassable from Python.
void bind_iodometry(py::module_& m) {
    // Shared ownership, so that a motion can hold the program's source.
    CheckedClass<IOdometry, PythonOverrides<IOdometry>, std::shared_ptr<IOdometry>>(
        m, "IOdometry",
        "Pose and heading source of the motions: positions in metres, headings in radians, in one "
        "fixed frame (heading 0 along +x, positive towards +y). Subclass it and override every "
        "method to feed the motions from Python.")
        .def(py::init<>())
        .def("update", &IOdometry::update, py::arg("dt"),
             "Refresh the estimate for a control cycle of dt seconds; the motions call it first in "
             "every cycle.")
        .def("get_pose", &IOdometry::getPose, "Current pose: x and y in metres (z unused), heading in radians.")
        .def("set_pose", &IOdometry::setPose, py::arg("pose"), "Make the given pose the current estimate.")
        .def("get_heading", &IOdometry::getHeading, "Current heading in radians.")
        .def("get_velocity", &IOdometry::getVelocity,
             "Chassis velocity in the robot frame (vx, vy in m/s, wz in rad/s), as far as the source "
             "knows it.")
        .def("get_yaw", &IOdometry::getYaw, "Current heading in radians, in the frame of get_pose.");
}

}  // namespace libkelm::odometry::bindings
