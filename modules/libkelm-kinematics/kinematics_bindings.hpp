#pragma once

// Registration function of module corvane.kinematics, and what the Python faces of every drivetrain
// class share.

#include <utility>
#include <vector>

#include <pybind11/pybind11.h>

#include "foundation/types.hpp"
#include "libkelm-kinematics/IKinematics.hpp"

namespace libkelm::kinematics::bindings {

void bind_ikinematics(pybind11::module_& m);

/// A member function as a callable that takes its object by reference. The binding layer hands a
/// member function pointer its object as a pointer, and a method without named arguments lets None
/// through as that pointer: `Class.method(None)` would call through null. A reference refuses None
/// with TypeError instead.
template <class Class, class Result, class... Args>
auto selfByReference(Result (Class::*method)(Args...)) {
    return [method](Class& self, Args... args) -> Result { return (self.*method)(std::forward<Args>(args)...); };
}

template <class Class, class Result, class... Args>
auto selfByReference(Result (Class::*method)(Args...) const) {
    return [method](const Class& self, Args... args) -> Result {
        return (self.*method)(std::forward<Args>(args)...);
    };
}

/// Python form of a chassis command's result: (wheel velocities, saturated). It is made of plain
/// values, so no conversion can fail once the wheels have been commanded.
using PythonMotorCommands = std::pair<std::vector<double>, bool>;

inline PythonMotorCommands applyCommandForPython(IKinematics& kinematics, const foundation::ChassisVelocity& cmd,
                                                 double dt) {
    MotorCommands commands = kinematics.applyCommand(cmd, dt);
    return {std::move(commands.wheelVelocities), commands.saturated};
}

inline constexpr const char* kApplyPowerCommandDoc =
    "Command motors at raw open-loop power using kinematics for direction";
inline constexpr const char* kMotorsDoc = "List of motors managed by this kinematics model";

}  // namespace libkelm::kinematics::bindings
