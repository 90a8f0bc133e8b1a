#include "libkelm-drive/src/drive_bindings.hpp"

#include <pybind11/stl.h>

#include "foundation/types.hpp"
#include "libkelm-drive/src/Drive.hpp"
#include "libkelm-hal/src/IMU.hpp"
#include "libkelm-kinematics/IKinematics.hpp"

namespace py = pybind11;

namespace libkelm::drive::bindings {

void bind_velocity_control_configs(py::module_& m) {
    using foundation::Feedforward;
    using foundation::PidGains;
    // def_readwrite reads a member as a view of the record that keeps the record alive, and assigns
    // by copying the value in.
    CheckedClass<AxisVelocityControlConfig>(m, "AxisVelocityControlConfig")
        .def(py::init<>())
        .def(py::init([](const PidGains& pid, const Feedforward& ff) { return AxisVelocityControlConfig{pid, ff}; }),
             py::arg("pid"), py::arg("ff"))
        .def_readwrite("pid", &AxisVelocityControlConfig::pid)
        .def_readwrite("ff", &AxisVelocityControlConfig::ff);

    CheckedClass<ChassisVelocityControlConfig>(m, "ChassisVelocityControlConfig")
        .def(py::init<>())
        .def_readwrite("vx", &ChassisVelocityControlConfig::vx)
        .def_readwrite("vy", &ChassisVelocityControlConfig::vy)
        .def_readwrite("wz", &ChassisVelocityControlConfig::wz);
}

void bind_drive(py::module_& m) {
    using foundation::ChassisVelocity;
    using hal::imu::IMU;
    using kinematics::IKinematics;
    CheckedClass<Drive>(m, "Drive")
        // The model stays owned by its Python object, which the drive keeps alive, so it is destroyed
        // once, by that owner, after the drive. None reaches the native null check.
        .def(py::init([](IKinematics* kinematics, const ChassisVelocityControlConfig& config, IMU& imu) {
                 return Drive::withBorrowedModel(kinematics, config, imu);
             }),
             py::arg("kinematics"), py::arg("vel_config"), py::arg("imu"), py::keep_alive<1, 2>(),
             py::keep_alive<1, 4>())
        .def("set_velocity", &Drive::setVelocity, py::arg("v_body"))
        .def(
            "update", [](Drive& drive, double dt) { drive.update(dt); }, py::arg("dt"))
        .def("estimate_state", &Drive::estimateState)
        .def("wheel_count", &Drive::wheelCount)
        .def("soft_stop", &Drive::softStop)
        .def("hard_stop", &Drive::hardStop)
        .def("set_velocity_control_config", &Drive::setVelocityControlConfig, py::arg("config"))
        .def(
            "get_velocity_control_config",
            [](const Drive& drive) -> ChassisVelocityControlConfig { return drive.getVelocityControlConfig(); },
            "Get the current velocity control config (copy)")
        .def("reset_velocity_controllers", &Drive::resetVelocityControllers)
        .def("get_wheel_radius", &Drive::getWheelRadius,
             "Get the wheel radius from kinematics in meters")
        .def("apply_power_command", &Drive::applyPowerCommand, py::arg("direction"), py::arg("power_percent"),
             kinematics::bindings::kApplyPowerCommandDoc)
        .def(
            "supports_lateral_motion", [](const Drive& drive) { return drive.kinematics().supportsLateralMotion(); },
            "Query whether the drivetrain can strafe sideways (delegates to kinematics)")
        // The motors' existing Python objects; the list owns nothing.
        .def(
            "get_motors", [](Drive& drive) { return drive.kinematics().getMotors(); },
            py::return_value_policy::reference_internal, "Get all drive motors managed by the kinematics");
}

}  // namespace libkelm::drive::bindings
