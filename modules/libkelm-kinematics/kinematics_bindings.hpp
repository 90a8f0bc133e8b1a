#pragma once

// Registration function of module corvane.kinematics, and what the Python faces of every drivetrain
// class share.

#include <utility>
#include <vector>

#include <pybind11/pybind11.h>

#include "foundation/types.hpp"
#include "libkelm-bindings/checked_class.hpp"
#include "libkelm-kinematics/IKinematics.hpp"

namespace libkelm::kinematics::bindings {

using libkelm::bindings::CheckedClass;

void bind_ikinematics(pybind11::module_& m);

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
