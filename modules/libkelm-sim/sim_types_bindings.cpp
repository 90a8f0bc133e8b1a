/*
 * Registers the simulator's value types with a Python module. bindSimTypes calls one binder per
 * type in a fixed order. Most fields are bound read-write, so a Python assignment changes the
 * native object in place. The two sensor-mount lists of RobotConfig are the exception: they are
 * copied out on each read and replaced whole on assignment. Pose2D also gets a text form with six
 * decimals per field and a theta_deg view derived from theta.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "libkelm-sim/SimTypes.hpp"
#include "libkelm-sim/sim_bindings.hpp"

namespace py = pybind11;

namespace libkelm::sim::bindings {

namespace {

// The three floats are widened to double for the variadic call, and the buffer is copied into a
// std::string up to its terminator. Example: Pose2D{1.5, -2, 0.25} gives "Pose2D(x=1.500000,
// y=-2.000000, theta=0.250000)".
std::string poseText(const Pose2D& pose) {
    // "%f" of a float as large as 3.4e38 needs 46 characters; three of them fit easily.
    char text[200];
    std::snprintf(text, sizeof text, "Pose2D(x=%f, y=%f, theta=%f)", static_cast<double>(pose.x),
                  static_cast<double>(pose.y), static_cast<double>(pose.theta));
    return text;
}

// There are three ways to build a Pose2D from Python: the default constructor, x and y with theta
// defaulting to 0, or from_degrees. For example, Pose2D(10, 20) has theta 0. The theta_deg
// property is read-only and is recomputed from theta on each access.
void bindPose2D(py::module_& m) {
    CheckedClass<Pose2D>(m, "Pose2D")
        .def(py::init<>())
        .def(py::init([](float x, float y, float theta) { return Pose2D{x, y, theta}; }), py::arg("x"),
             py::arg("y"), py::arg("theta") = 0.0f,
             "Construct a pose. x,y in centimeters, theta in radians.")
        .def_static("from_degrees", &Pose2D::fromDegrees, py::arg("x"), py::arg("y"),
                    py::arg("theta_deg"), "Convenience constructor taking theta in degrees.")
        .def_readwrite("x", &Pose2D::x)
        .def_readwrite("y", &Pose2D::y)
        .def_readwrite("theta", &Pose2D::theta)
        .def_property_readonly("theta_deg", &Pose2D::thetaDeg)
        .def("__repr__", &poseText);
}

// Vec2 has no __repr__ of its own, so Python prints its default object text.
void bindVec2(py::module_& m) {
    CheckedClass<Vec2>(m, "Vec2")
        .def(py::init<>())
        .def(py::init([](float x, float y) { return Vec2{x, y}; }), py::arg("x"), py::arg("y"))
        .def_readwrite("x", &Vec2::x)
        .def_readwrite("y", &Vec2::y);
}

// SensorMount has only a default constructor, so Python code sets each field after construction.
void bindSensorMount(py::module_& m) {
    CheckedClass<SensorMount>(m, "SensorMount")
        .def(py::init<>())
        .def_readwrite("name", &SensorMount::name)
        .def_readwrite("forward_cm", &SensorMount::forward_cm)
        .def_readwrite("strafe_cm", &SensorMount::strafe_cm)
        .def_readwrite("analog_port", &SensorMount::analog_port)
        .def_readwrite("clearance_cm", &SensorMount::clearance_cm);
}

/// A list field read as a new Python list of copies and replaced whole, with copies, on assignment.
template <std::vector<SensorMount> RobotConfig::*Field>
void defMountList(CheckedClass<RobotConfig>& cls, const char* name) {
    // The getter returns the vector by value, so Python receives a fresh list. For example,
    // config.line_sensors.append(m) changes only that temporary list and leaves config untouched.
    // Python code must assign a whole list instead, and the setter moves the converted copy into
    // the field.
    cls.def_property(
        name, [](const RobotConfig& config) { return config.*Field; },
        [](RobotConfig& config, std::vector<SensorMount> mounts) { config.*Field = std::move(mounts); });
}

void bindRobotConfig(py::module_& m) {
    // The class object is kept in a variable because defMountList needs it after the def chain
    // ends.
    CheckedClass<RobotConfig> cls(m, "RobotConfig");
    cls.def(py::init<>())
        .def_readwrite("width_cm", &RobotConfig::width_cm)
        .def_readwrite("length_cm", &RobotConfig::length_cm)
        .def_readwrite("rotation_center_forward_cm", &RobotConfig::rotation_center_forward_cm)
        .def_readwrite("rotation_center_strafe_cm", &RobotConfig::rotation_center_strafe_cm)
        .def_readwrite("drive_type", &RobotConfig::drive_type)
        .def_readwrite("wheel_radius_m", &RobotConfig::wheel_radius_m)
        .def_readwrite("track_width_m", &RobotConfig::track_width_m)
        .def_readwrite("wheelbase_m", &RobotConfig::wheelbase_m);
    // Both lists go through the same template, so they share the copy-in and copy-out behaviour.
    defMountList<&RobotConfig::line_sensors>(cls, "line_sensors");
    defMountList<&RobotConfig::distance_sensors>(cls, "distance_sensors");
}

// Exposes the two drivetrain kinds as enum members with the same names.
void bindDrivetrainKind(py::module_& m) {
    CheckedEnum<DrivetrainKind>(m, "DrivetrainKind")
        .value("DIFFERENTIAL", DrivetrainKind::DIFFERENTIAL)
        .value("MECANUM", DrivetrainKind::MECANUM);
}

// velocity_units_per_second stays native: every map made in Python carries the default.
void bindSimMotorMap(py::module_& m) {
    // Differential ports (left and right) and four-wheel ports (fl, fr, bl, br) sit side by side
    // on one object. Each port and inversion flag can be set independently.
    CheckedClass<SimMotorMap>(m, "SimMotorMap")
        .def(py::init<>())
        .def_readwrite("kind", &SimMotorMap::kind)
        .def_readwrite("left_port", &SimMotorMap::left_port)
        .def_readwrite("right_port", &SimMotorMap::right_port)
        .def_readwrite("left_inverted", &SimMotorMap::left_inverted)
        .def_readwrite("right_inverted", &SimMotorMap::right_inverted)
        .def_readwrite("fl_port", &SimMotorMap::fl_port)
        .def_readwrite("fr_port", &SimMotorMap::fr_port)
        .def_readwrite("bl_port", &SimMotorMap::bl_port)
        .def_readwrite("br_port", &SimMotorMap::br_port)
        .def_readwrite("fl_inverted", &SimMotorMap::fl_inverted)
        .def_readwrite("fr_inverted", &SimMotorMap::fr_inverted)
        .def_readwrite("bl_inverted", &SimMotorMap::bl_inverted)
        .def_readwrite("br_inverted", &SimMotorMap::br_inverted)
        .def_readwrite("max_wheel_velocity_rad_s", &SimMotorMap::max_wheel_velocity_rad_s)
        .def_readwrite("motor_time_constant_sec", &SimMotorMap::motor_time_constant_sec)
        .def_readwrite("ticks_to_rad", &SimMotorMap::ticks_to_rad)
        .def_readwrite("viscous_drag_coeff", &SimMotorMap::viscous_drag_coeff)
        .def_readwrite("coulomb_friction_rad_s2", &SimMotorMap::coulomb_friction_rad_s2)
        .def_readwrite("bemf_noise_stddev", &SimMotorMap::bemf_noise_stddev);
}

}  // namespace

// In the sim module this runs before the map re-export and before bindSimWorld, so the value types
// that SimWorld's methods take and return are already registered by then.
void bindSimTypes(py::module_& module) {
    bindPose2D(module);
    bindVec2(module);
    bindSensorMount(module);
    bindRobotConfig(module);
    bindDrivetrainKind(module);
    bindSimMotorMap(module);
}

}  // namespace libkelm::sim::bindings
