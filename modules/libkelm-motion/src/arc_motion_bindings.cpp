/*
 * Exposes the arc motion to Python through pybind11. The configuration is a default-constructible
 * object with writable fields, and each telemetry record is an object with read-only fields.
 * ArcMotion is bound as a Motion subclass held by std::shared_ptr, with its control methods under
 * snake_case names.
 */
#include "libkelm-motion/src/arc_motion.hpp"
#include "libkelm-motion/src/motion_bindings.hpp"

namespace py = pybind11;

namespace libkelm::motion::bindings {

void bind_arc_motion(py::module_& m) {
    CheckedClass<ArcMotionConfig>(m, "ArcMotionConfig")
        .def(py::init<>())
        .def_readwrite("radius_m", &ArcMotionConfig::radius_m)
        .def_readwrite("arc_angle_rad", &ArcMotionConfig::arc_angle_rad)
        .def_readwrite("speed_scale", &ArcMotionConfig::speed_scale)
        .def_readwrite("lateral", &ArcMotionConfig::lateral);

    using Record = ArcMotionTelemetry;
    // Records are read-only on the Python side; only the motion's update fills them.
    CheckedClass<Record>(m, "ArcMotionTelemetry")
        .def_readonly("time_s", &Record::time_s)
        .def_readonly("dt", &Record::dt)
        .def_readonly("target_angle_rad", &Record::target_angle_rad)
        .def_readonly("heading_rad", &Record::heading_rad)
        .def_readonly("heading_error_rad", &Record::heading_error_rad)
        .def_readonly("arc_position_m", &Record::arc_position_m)
        .def_readonly("arc_target_m", &Record::arc_target_m)
        .def_readonly("filtered_velocity_radps", &Record::filtered_velocity_radps)
        .def_readonly("cmd_vx_mps", &Record::cmd_vx_mps)
        .def_readonly("cmd_vy_mps", &Record::cmd_vy_mps)
        .def_readonly("cmd_wz_radps", &Record::cmd_wz_radps)
        .def_readonly("pid_raw", &Record::pid_raw)
        .def_readonly("setpoint_position_rad", &Record::setpoint_position_rad)
        .def_readonly("setpoint_velocity_radps", &Record::setpoint_velocity_radps)
        .def_readonly("saturated", &Record::saturated);

    // Motion is named as the base, so Python sees ArcMotion as a subclass of the bound Motion.
    CheckedClass<ArcMotion, Motion, std::shared_ptr<ArcMotion>> motion(m, "ArcMotion");
    defMotionConstructor<ArcMotion, ArcMotionConfig>(motion);
    // start_warm takes heading_offset_rad, but the C++ method ignores it: the arc always covers
    // arc_angle_rad from the heading at the call. get_telemetry copies the record vector before
    // returning it, so a later update does not change what Python already holds.
    motion.def("start", &ArcMotion::start)
        .def("start_warm", &ArcMotion::startWarm, py::arg("heading_offset_rad"), py::arg("initial_angular_velocity"),
             "Begin arc from current state without resetting odometry.")
        .def("update", &ArcMotion::update, py::arg("dt"))
        .def("is_finished", &ArcMotion::isFinished)
        .def("has_reached_angle", &ArcMotion::hasReachedAngle,
             "Check if target arc angle is reached (ignores velocity settling).")
        .def("set_suppress_hard_stop", &ArcMotion::setSuppressHardStopOnComplete, py::arg("suppress"),
             "When true, complete() will not call hardStop().")
        .def("get_filtered_velocity", &ArcMotion::getFilteredVelocity, "Current filtered angular velocity (rad/s).")
        .def("get_telemetry", [](const ArcMotion& self) { return std::vector(self.getTelemetry()); });
}

}  // namespace libkelm::motion::bindings
