/*
 * Registers the motor contract IMotor and the concrete Motor with Python. Both classes get the
 * same members from defineMotorMembers, which binds every member to IMotor's operations and
 * differs only in the docstrings passed in. Motor adds a constructor with defaults and static
 * operations that act on all motors at once.
 */
#include <pybind11/pybind11.h>

#include "foundation/types.hpp"
#include "libkelm-hal/src/Motor.hpp"
#include "libkelm-hal/src/hal_bindings.hpp"

namespace py = pybind11;

namespace libkelm::hal::bindings {

namespace {

using foundation::MotorCalibration;
using motor::IMotor;
using motor::Motor;

// The two classes document different members; a null entry leaves only the generated signature.
struct MotorDocstrings {
    const char* setVelocity;
    const char* moveToPosition;
    const char* moveRelative;
    const char* getBemf;
    const char* isDone;
    const char* setCalibration;
};

// These two docstrings are shared by both classes, unlike the per-class entries in
// MotorDocstrings.
constexpr const char* kOffDoc = "Disable motor completely (no power, no brake — free-spinning)";
constexpr const char* kResetPositionCounterDoc = "Reset the position counter to zero";

// IMotor documents the five velocity and position operations and leaves set_calibration
// undocumented.
constexpr MotorDocstrings kIMotorDocs{
    "Set velocity target in BEMF units - firmware handles PID",
    "Move to absolute position at given velocity",
    "Move relative position at given velocity",
    "Read current BEMF velocity value from firmware",
    "Check if position move is complete",
    nullptr,
};

// Motor documents set_calibration only; its other members show just their signatures.
constexpr MotorDocstrings kMotorDocs{
    nullptr, nullptr, nullptr, nullptr, nullptr, "Update motor calibration (including ticks_to_rad)",
};

// Every member is bound to the virtual operation, so a motor made by another module runs that
// module's driver code.
template <class Class>
void defineMotorMembers(Class& cls, const MotorDocstrings& docs) {
    // Defined again on Motor, these members shadow the ones inherited from IMotor through Python's
    // attribute lookup, so Motor's docstrings are what help() shows for it.
    cls.def("set_speed", &IMotor::setSpeed, py::arg("percent"))
        .def("set_velocity", &IMotor::setVelocity, py::arg("velocity"), docs.setVelocity)
        .def("move_to_position", &IMotor::moveToPosition, py::arg("velocity"), py::arg("goal_position"),
             docs.moveToPosition)
        .def("move_relative", &IMotor::moveRelative, py::arg("velocity"), py::arg("delta_position"),
             docs.moveRelative)
        .def("get_position", &IMotor::getPosition)
        .def("get_bemf", &IMotor::getBemf, docs.getBemf)
        .def("is_done", &IMotor::isDone, docs.isDone)
        .def("brake", &IMotor::brake)
        .def("off", &IMotor::off, kOffDoc)
        .def("reset_position_counter", &IMotor::resetPositionCounter, kResetPositionCounterDoc)
        .def_property_readonly("port", &IMotor::getPort)
        .def_property_readonly("inverted", &IMotor::isInverted)
        // A copy: changing it changes the motor only through set_calibration.
        .def("get_calibration",
             [](const typename Class::type& motor) -> MotorCalibration { return motor.getCalibration(); })
        .def("set_calibration", &IMotor::setCalibration, py::arg("calibration"), docs.setCalibration);
}

}  // namespace

void bind_motor(py::module_& m) {
    // IMotor must be registered before Motor, because Motor names it as its Python base, and
    // pybind11 refuses a base type it does not yet know.
    CheckedClass<IMotor> imotor(m, "IMotor");
    defineMotorMembers(imotor, kIMotorDocs);

    CheckedClass<Motor, IMotor> motor(m, "Motor");
    // The default calibration is converted to a Python object once, at registration, which needs
    // MotorCalibration's Python class to exist already.
    motor.def(py::init<int, bool, const MotorCalibration&>(), py::arg("port"), py::arg("inverted") = false,
              py::arg("calibration") = MotorCalibration());
    defineMotorMembers(motor, kMotorDocs);
    // Static, so they are called on the class and act without any Motor object.
    motor.def_static("disable_all", &Motor::disableAll)
        .def_static("enable_all", &Motor::enableAll)
        // The mock platform has no hardware watchdog to keep alive.
        .def_static("send_heartbeat", [] {}, "Send a heartbeat to vambrel to keep the hardware watchdog alive.");
}

}  // namespace libkelm::hal::bindings
