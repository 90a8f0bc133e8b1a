/*
 * Registers DifferentialKinematics in corvane.tavrolo as a subclass of IKinematics, held by
 * shared_ptr. The Python constructor takes hal Motor objects and ties their lifetime to the model,
 * so the non-owning native pointers stay valid. apply_command goes through a shared helper instead
 * of the member, and apply_power_command and the motors property reuse shared docstrings.
 */
#include <memory>

#include <pybind11/stl.h>

#include "libkelm-hal/src/Motor.hpp"
#include "libkelm-kinematics/kinematics_bindings.hpp"
#include "libkelm-tavrolo/DifferentialKinematics.hpp"
#include "libkelm-tavrolo/tavrolo_bindings.hpp"

namespace py = pybind11;

namespace libkelm::kinematics::differential::bindings {

// IKinematics and Motor must already be registered when this runs. The tavrolo module imports
// corvane.kinematics and corvane.hal before calling it.
void bind_differential_kinematics(py::module_& m) {
    using hal::motor::Motor;
    using kinematics::bindings::applyCommandForPython;
    using kinematics::bindings::kApplyPowerCommandDoc;
    using kinematics::bindings::kMotorsDoc;
    // Shared ownership like its base: the binding layer needs one holder kind along a class hierarchy.
    CheckedClass<DifferentialKinematics, IKinematics, std::shared_ptr<DifferentialKinematics>>(
        m, "DifferentialKinematics")
        // None passes a null motor to the native checks; the motors given are kept alive for the
        // model's lifetime.
        .def(py::init([](Motor* left, Motor* right, double wheelbase, double wheelRadius) {
                 // Each Motor pointer converts to the IMotor pointer the constructor expects. In
                 // keep_alive, index 1 is the new model and indices 2 and 3 are the left and right
                 // motors.
                 return std::make_shared<DifferentialKinematics>(left, right, wheelbase, wheelRadius);
             }),
             py::arg("left_motor"), py::arg("right_motor"), py::arg("wheelbase"), py::arg("wheel_radius"),
             py::keep_alive<1, 2>(), py::keep_alive<1, 3>())
        .def("wheel_count", &DifferentialKinematics::wheelCount)
        .def("apply_command", &applyCommandForPython, py::arg("cmd"), py::arg("dt"))
        .def("estimate_state", &DifferentialKinematics::estimateState)
        .def("hard_stop", &DifferentialKinematics::hardStop)
        .def("reset_encoders", &DifferentialKinematics::resetEncoders,
             "Reset encoder tracking to prevent stale deltas after odometry reset")
        .def("supports_lateral_motion", &DifferentialKinematics::supportsLateralMotion,
             "Returns False since differential drives cannot strafe")
        .def("get_wheel_radius", &DifferentialKinematics::getWheelRadius,
             "Get the wheel radius in meters")
        .def("apply_power_command", &DifferentialKinematics::applyPowerCommand, py::arg("direction"),
             py::arg("power_percent"), kApplyPowerCommandDoc)
        .def("set_max_wheel_speed", &DifferentialKinematics::setMaxWheelSpeed, py::arg("max_wheel_speed"),
             "Set max wheel speed (rad/s) for desaturation. 0 = disabled.")
        .def("get_max_wheel_speed", &DifferentialKinematics::getMaxWheelSpeed,
             "Get the max wheel speed (rad/s) for desaturation. 0 = disabled.")
        .def_property_readonly("motors", &DifferentialKinematics::getMotors, kMotorsDoc);
}

}  // namespace libkelm::kinematics::differential::bindings
