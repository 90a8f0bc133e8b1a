/*
 * Exposes TurnConfig and TurnMotion to Python, with the configuration fields read and written
 * directly and the motion held by shared_ptr under Motion.
 */
#include "libkelm-motion/src/motion_bindings.hpp"
#include "libkelm-motion/src/turn_motion.hpp"

namespace py = pybind11;

namespace libkelm::motion::bindings {

void bind_turn_motion(py::module_& m) {
    CheckedClass<TurnConfig>(m, "TurnConfig")
        .def(py::init<>())
        .def_readwrite("target_angle_rad", &TurnConfig::target_angle_rad)
        .def_readwrite("speed_scale", &TurnConfig::speed_scale)
        .def_readwrite("kS", &TurnConfig::kS);

    CheckedClass<TurnMotion, Motion, std::shared_ptr<TurnMotion>> motion(m, "TurnMotion");
    defMotionConstructor<TurnMotion, TurnConfig>(motion);
    // heading_offset_rad must be passed but startWarm ignores it, so the turn still covers
    // target_angle_rad from the current heading; set_suppress_hard_stop is read only when an
    // update completes the turn.
    motion.def("start", &TurnMotion::start)
        .def("start_warm", &TurnMotion::startWarm, py::arg("heading_offset_rad"), py::arg("initial_angular_velocity"),
             "Begin turn from current state without resetting odometry.")
        .def("update", &TurnMotion::update, py::arg("dt"))
        .def("is_finished", &TurnMotion::isFinished)
        .def("has_reached_angle", &TurnMotion::hasReachedAngle,
             "Check if target angle is reached (ignores velocity settling).")
        .def("set_suppress_hard_stop", &TurnMotion::setSuppressHardStopOnComplete, py::arg("suppress"),
             "When true, complete() will not call hardStop().")
        .def("get_filtered_velocity", &TurnMotion::getFilteredVelocity, "Current filtered angular velocity (rad/s).");
}

}  // namespace libkelm::motion::bindings
