/*
 * Registers the linear motion's axis enum, its config, its telemetry record and the motion itself
 * with the Python module. The config is built empty, and its four fields are then set from Python.
 * The motion is built through the shared four-argument constructor and stepped through start or
 * start_warm, then update(dt), until is_finished. get_telemetry hands Python a snapshot of the
 * records gathered so far.
 */
#include "libkelm-motion/src/linear_motion.hpp"
#include "libkelm-motion/src/motion_bindings.hpp"

namespace py = pybind11;

namespace libkelm::motion::bindings {

void bind_linear_motion(py::module_& m) {
    CheckedEnum<LinearAxis>(m, "LinearAxis").value("Forward", LinearAxis::Forward).value("Lateral", LinearAxis::Lateral);

    CheckedClass<LinearMotionConfig>(m, "LinearMotionConfig")
        .def(py::init<>())
        .def_readwrite("axis", &LinearMotionConfig::axis)
        .def_readwrite("distance_m", &LinearMotionConfig::distance_m)
        .def_readwrite("speed_scale", &LinearMotionConfig::speed_scale)
        .def_readwrite("target_heading_rad", &LinearMotionConfig::target_heading_rad);

    CheckedClass<LinearMotionTelemetry> telemetry(m, "LinearMotionTelemetry");
    // Shared with the diagonal motion's record, so LinearMotionTelemetry must carry every one of
    // those 22 members under the same names.
    defStraightPathTelemetryFields(telemetry);

    // Motion as the base lets Python code step it like any motion; the shared_ptr holder matches
    // the make_shared inside defMotionConstructor.
    CheckedClass<LinearMotion, Motion, std::shared_ptr<LinearMotion>> motion(m, "LinearMotion");
    defMotionConstructor<LinearMotion, LinearMotionConfig>(motion);
    // The get_telemetry lambda builds a new vector from the returned records, so the Python list
    // does not change as later updates append records.
    motion.def("start", &LinearMotion::start)
        .def("start_warm", &LinearMotion::startWarm, py::arg("position_offset_m"), py::arg("initial_velocity_mps"),
             "Begin motion from current state without resetting odometry.")
        .def("update", &LinearMotion::update, py::arg("dt"))
        .def("is_finished", &LinearMotion::isFinished)
        .def("has_reached_distance", &LinearMotion::hasReachedDistance,
             "Check if target distance is reached (ignores velocity settling).")
        .def("set_suppress_hard_stop", &LinearMotion::setSuppressHardStopOnComplete, py::arg("suppress"),
             "When true, complete() will not call hardStop().")
        .def("get_filtered_velocity", &LinearMotion::getFilteredVelocity,
             "Current filtered velocity along the primary axis (m/s).")
        .def("set_omega_override", &LinearMotion::setOmegaOverride, py::arg("omega"),
             "Override heading PID with external omega. Set each cycle before update().")
        .def("clear_omega_override", &LinearMotion::clearOmegaOverride, "Restore internal heading PID control.")
        .def("get_telemetry", [](const LinearMotion& self) { return std::vector(self.getTelemetry()); });
}

}  // namespace libkelm::motion::bindings
