/*
 * Registers AxisConstraints and UnifiedMotionPidConfig with Python. Both are built from keyword
 * arguments whose names match their fields. The tuning class takes its keyword defaults from a
 * default-constructed C++ instance, so an omitted argument keeps the C++ default. bind_tuning
 * registers the axis type first because the tuning defaults include three AxisConstraints values
 * that must be convertible when that constructor is defined.
 */
#include <cstdint>

#include "libkelm-motion/src/motion_bindings.hpp"
#include "libkelm-motion/src/motion_tuning.hpp"

namespace py = pybind11;

namespace libkelm::motion::bindings {

namespace {

using foundation::PidConfig;

// Two constructors: the empty one keeps the C++ member defaults, while the keyword one turns every
// omitted argument into 0.0.
void bindAxisConstraints(py::module_& m) {
    CheckedClass<AxisConstraints>(m, "AxisConstraints")
        .def(py::init<>())
        .def(py::init([](double maxVelocity, double acceleration, double deceleration) {
                 // Braced initialization assigns by the declaration order of AxisConstraints, not
                 // by name, so these three must follow the struct's field order.
                 return AxisConstraints{maxVelocity, acceleration, deceleration};
             }),
             py::arg("max_velocity") = 0.0, py::arg("acceleration") = 0.0, py::arg("deceleration") = 0.0)
        .def_readwrite("max_velocity", &AxisConstraints::max_velocity)
        .def_readwrite("acceleration", &AxisConstraints::acceleration)
        .def_readwrite("deceleration", &AxisConstraints::deceleration);
}

// Takes every field in one call so that py::init can attach a named keyword, with its own default,
// to each.
UnifiedMotionPidConfig makeTuning(const PidConfig& distance, const PidConfig& heading, double velocityFf,
                                  double saturationDeratingFactor, double saturationMinScale,
                                  double saturationRecoveryRate, double headingSaturationDeratingFactor,
                                  double headingMinScale, double headingRecoveryRate, std::int32_t saturationHoldCycles,
                                  double saturationRecoveryThreshold, double distanceToleranceM,
                                  double angleToleranceRad, double headingSaturationErrorRad,
                                  double headingRecoveryErrorRad, const AxisConstraints& linear,
                                  const AxisConstraints& lateral, const AxisConstraints& angular) {
    // Positional aggregate initialization again: the order of this list must match the field order
    // of UnifiedMotionPidConfig, and with so many adjacent doubles a mismatch still compiles and
    // fills the wrong members.
    return UnifiedMotionPidConfig{distance,
                                  heading,
                                  velocityFf,
                                  saturationDeratingFactor,
                                  saturationMinScale,
                                  saturationRecoveryRate,
                                  headingSaturationDeratingFactor,
                                  headingMinScale,
                                  headingRecoveryRate,
                                  saturationHoldCycles,
                                  saturationRecoveryThreshold,
                                  distanceToleranceM,
                                  angleToleranceRad,
                                  headingSaturationErrorRad,
                                  headingRecoveryErrorRad,
                                  linear,
                                  lateral,
                                  angular};
}

// The PidConfig defaults are Python objects of module foundation, made here while the module loads:
// without foundation loaded first, the import fails.
void bindUnifiedMotionPidConfig(py::module_& m) {
    using T = UnifiedMotionPidConfig;
    // Built once when bind_tuning runs; py::arg converts each default to a Python object right
    // away, and each call without that keyword converts it back.
    const T defaults;
    // Each keyword matches the attribute of the same name below, so a configuration can be rebuilt
    // by passing its attributes back as keywords.
    CheckedClass<T>(m, "UnifiedMotionPidConfig")
        .def(py::init(&makeTuning), py::arg("distance") = defaults.distance, py::arg("heading") = defaults.heading,
             py::arg("velocity_ff") = defaults.velocity_ff,
             py::arg("saturation_derating_factor") = defaults.saturation_derating_factor,
             py::arg("saturation_min_scale") = defaults.saturation_min_scale,
             py::arg("saturation_recovery_rate") = defaults.saturation_recovery_rate,
             py::arg("heading_saturation_derating_factor") = defaults.heading_saturation_derating_factor,
             py::arg("heading_min_scale") = defaults.heading_min_scale,
             py::arg("heading_recovery_rate") = defaults.heading_recovery_rate,
             py::arg("saturation_hold_cycles") = defaults.saturation_hold_cycles,
             py::arg("saturation_recovery_threshold") = defaults.saturation_recovery_threshold,
             py::arg("distance_tolerance_m") = defaults.distance_tolerance_m,
             py::arg("angle_tolerance_rad") = defaults.angle_tolerance_rad,
             py::arg("heading_saturation_error_rad") = defaults.heading_saturation_error_rad,
             py::arg("heading_recovery_error_rad") = defaults.heading_recovery_error_rad,
             py::arg("linear") = defaults.linear, py::arg("lateral") = defaults.lateral,
             py::arg("angular") = defaults.angular)
        // Structure-valued attributes read as views into this object, which they keep alive.
        .def_readwrite("distance", &T::distance)
        .def_readwrite("heading", &T::heading)
        .def_readwrite("velocity_ff", &T::velocity_ff)
        .def_readwrite("saturation_derating_factor", &T::saturation_derating_factor)
        .def_readwrite("saturation_min_scale", &T::saturation_min_scale)
        .def_readwrite("saturation_recovery_rate", &T::saturation_recovery_rate)
        .def_readwrite("heading_saturation_derating_factor", &T::heading_saturation_derating_factor)
        .def_readwrite("heading_min_scale", &T::heading_min_scale)
        .def_readwrite("heading_recovery_rate", &T::heading_recovery_rate)
        .def_readwrite("saturation_hold_cycles", &T::saturation_hold_cycles)
        .def_readwrite("saturation_recovery_threshold", &T::saturation_recovery_threshold)
        .def_readwrite("distance_tolerance_m", &T::distance_tolerance_m)
        .def_readwrite("angle_tolerance_rad", &T::angle_tolerance_rad)
        .def_readwrite("heading_saturation_error_rad", &T::heading_saturation_error_rad)
        .def_readwrite("heading_recovery_error_rad", &T::heading_recovery_error_rad)
        .def_readwrite("linear", &T::linear)
        .def_readwrite("lateral", &T::lateral)
        .def_readwrite("angular", &T::angular);
}

}  // namespace

// The linear, lateral and angular defaults of UnifiedMotionPidConfig are cast to Python objects
// while its constructor is defined, which needs AxisConstraints registered already; swapping these
// two calls makes the import fail.
void bind_tuning(py::module_& m) {
    bindAxisConstraints(m);
    bindUnifiedMotionPidConfig(m);
}

}  // namespace libkelm::motion::bindings
