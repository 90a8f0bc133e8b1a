#pragma once

// Registration functions of module corvane.motion, one per class group, which the module entry
// (motion_module.cpp) calls in its fixed order, and the pieces that every motion's bindings share.

#include <memory>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "libkelm-bindings/checked_class.hpp"
#include "libkelm-drive/src/Drive.hpp"
#include "libkelm-motion/src/motion.hpp"
#include "odometry/IOdometry.hpp"

namespace libkelm::motion::bindings {

using libkelm::bindings::CheckedClass;
using libkelm::bindings::CheckedEnum;

/// AxisConstraints and UnifiedMotionPidConfig (tuning_bindings.cpp), then the base class Motion.
void bind_motion_framework(pybind11::module_& m);
void bind_tuning(pybind11::module_& m);
/// LinearAxis, LinearMotionConfig, LinearMotionTelemetry, LinearMotion.
void bind_linear_motion(pybind11::module_& m);
/// DiagonalMotionConfig, DiagonalMotionTelemetry, DiagonalMotion.
void bind_diagonal_motion(pybind11::module_& m);
/// TurnConfig, TurnMotion.
void bind_turn_motion(pybind11::module_& m);
/// ArcMotionConfig, ArcMotionTelemetry, ArcMotion.
void bind_arc_motion(pybind11::module_& m);
/// SplineMotionConfig, SplineMotionTelemetry, SplineMotion.
void bind_spline_motion(pybind11::module_& m);

/// The constructor of every motion class: (drive, odometry, pid_config, config). None for any of them
/// is a TypeError; the motion keeps drive, odometry and pid_config alive; config is copied.
template <class MotionT, class ConfigT, class... ClassOptions>
void defMotionConstructor(CheckedClass<MotionT, ClassOptions...>& cls) {
    namespace py = pybind11;
    cls.def(py::init([](drive::Drive& drive, odometry::IOdometry& odometry, const UnifiedMotionPidConfig& pidConfig,
                        const ConfigT& config) {
                return std::make_shared<MotionT>(MotionContext{&drive, &odometry, &pidConfig}, config);
            }),
            py::arg("drive").none(false), py::arg("odometry").none(false), py::arg("pid_config").none(false),
            py::arg("config").none(false), py::keep_alive<1, 2>(), py::keep_alive<1, 3>(), py::keep_alive<1, 4>());
}

/// The 22 read-only fields of the telemetry of a motion along a straight path (linear, diagonal).
template <class Record, class... ClassOptions>
void defStraightPathTelemetryFields(CheckedClass<Record, ClassOptions...>& cls) {
    cls.def_readonly("time_s", &Record::time_s)
        .def_readonly("dt", &Record::dt)
        .def_readonly("target_m", &Record::target_m)
        .def_readonly("position_m", &Record::position_m)
        .def_readonly("predicted_m", &Record::predicted_m)
        .def_readonly("cross_track_m", &Record::cross_track_m)
        .def_readonly("distance_error_m", &Record::distance_error_m)
        .def_readonly("actual_error_m", &Record::actual_error_m)
        .def_readonly("yaw_error_rad", &Record::yaw_error_rad)
        .def_readonly("filtered_velocity_mps", &Record::filtered_velocity_mps)
        .def_readonly("cmd_vx_mps", &Record::cmd_vx_mps)
        .def_readonly("cmd_vy_mps", &Record::cmd_vy_mps)
        .def_readonly("cmd_wz_radps", &Record::cmd_wz_radps)
        .def_readonly("pid_primary_raw", &Record::pid_primary_raw)
        .def_readonly("pid_cross_raw", &Record::pid_cross_raw)
        .def_readonly("pid_heading_raw", &Record::pid_heading_raw)
        .def_readonly("setpoint_position_m", &Record::setpoint_position_m)
        .def_readonly("setpoint_velocity_mps", &Record::setpoint_velocity_mps)
        .def_readonly("heading_rad", &Record::heading_rad)
        .def_readonly("speed_scale", &Record::speed_scale)
        .def_readonly("heading_scale", &Record::heading_scale)
        .def_readonly("saturated", &Record::saturated);
}

}  // namespace libkelm::motion::bindings
