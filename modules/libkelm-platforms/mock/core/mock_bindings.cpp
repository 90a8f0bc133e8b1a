/*
 * Exposes the process-wide mock platform to Python as a `mock` submodule of plain functions, each
 * reaching the platform through `instance()`. The wrappers convert conventions on the way: signed
 * percent to direction and duty, centimetres to metres for odometry, and an absent start pose to
 * the origin. Sensors go to the simulator attached at the time of the call, so they must be
 * attached after `configure`; a later `configure` builds a fresh simulator without them.
 */
#include "libkelm-platforms/mock/core/mock_bindings.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include <pybind11/stl.h>

#include "libkelm-bindings/checked_class.hpp"
#include "libkelm-map/WorldMap.hpp"
#include "libkelm-platforms/mock/core/MockPlatform.hpp"
#include "libkelm-sim/SimWorld.hpp"

namespace py = pybind11;

namespace platform::mock::core::bindings {

namespace {

using libkelm::map::WorldMap;
using libkelm::sim::Pose2D;
using libkelm::sim::RobotConfig;
using libkelm::sim::SimMotorMap;
using libkelm::sim::SimWorld;

// The simulator clamps a percent to this range anyway; clamping first keeps the duty (percent x 4)
// from wrapping in 32 bits, where a huge forward command would stop or reverse the wheel.
constexpr int kMaxPercent = 100;
// 100 percent maps to duty 400, the full duty of the platform's motor model.
constexpr std::uint32_t kDutyPerPercent = 4;
constexpr float kMetresPerCentimetre = 0.01f;

MockPlatform& platform() { return MockPlatform::instance(); }

// The const map binds to configureSim's by-value parameter, so the caller's map is copied, not
// moved.
void configure(const RobotConfig& robot, const SimMotorMap& motors, const WorldMap& map,
               const std::optional<Pose2D>& startPose) {
    // Without a start pose the robot stands where a fresh simulator puts it: at the origin.
    platform().configureSim(robot, motors, map, startPose.value_or(Pose2D{}));
}

void setMotorCommand(std::uint8_t port, int signedPercent) {
    const int percent = std::clamp(signedPercent, -kMaxPercent, kMaxPercent);
    const MotorDir dir = percent > 0 ? MotorDir::Forward : percent < 0 ? MotorDir::Reverse : MotorDir::Off;
    // Example: 150 clamps to 100, Forward, duty 400; -37 gives Reverse, duty 148; 0 gives Off with
    // duty 0, a stop that passes the latch.
    platform().setMotor(port, dir, static_cast<std::uint32_t>(std::abs(percent)) * kDutyPerPercent);
}

std::tuple<float, float, float, float> readOdometry() {
    MockPlatform& mock = platform();
    // Advancing first lets pose and yaw rate reflect elapsed time; each of the three calls takes
    // the sim lock on its own.
    mock.autoTickIfEnabled();
    const Pose2D relative = mock.simRelativePose();
    const float yawRate = mock.simYawRate();
    // Only x and y are scaled; heading stays in radians. Without a simulator the tuple is (0, 0,
    // 0, 0).
    return std::make_tuple(relative.x * kMetresPerCentimetre, relative.y * kMetresPerCentimetre,
                           relative.theta, yawRate);
}

// Without an attached simulator the call does nothing and reports nothing.
void attachLineSensor(std::uint8_t port, float forwardCm, float strafeCm, const std::string& name) {
    if (SimWorld* world = platform().sim()) world->attachLineSensor(port, forwardCm, strafeCm, name);
}

void attachDistanceSensor(std::uint8_t port, float forwardCm, float strafeCm, float mountAngleRad,
                          float maxRangeCm, const std::string& name) {
    if (SimWorld* world = platform().sim()) {
        world->attachDistanceSensor(port, forwardCm, strafeCm, mountAngleRad, maxRangeCm, name);
    }
}

}  // namespace

// Argument names and defaults here form the Python signature; omitted arguments take mount angle
// 0, range 100 cm and an empty name.
void bindMock(py::module_& sim) {
    libkelm::bindings::CheckedModule mock(sim.def_submodule(
        "mock",
        "Helpers for driving the process-wide MockPlatform singleton. Only present when the library "
        "is built with DRIVER_BUNDLE=mock."));

    mock.def("configure", &configure, py::arg("robot"), py::arg("motors"), py::arg("map"),
             py::arg("start_pose") = py::none(),
             "Attach a fresh SimWorld to the MockPlatform singleton with the given config and scene. "
             "After this, HAL Motor::setSpeed writes drive the sim and OdometryBridge::readOdometry "
             "reports its pose.");
    mock.def(
        "detach", [] { platform().detachSim(); },
        "Detach the sim from MockPlatform. OdometryBridge goes back to reporting zero.");
    mock.def("has_sim", [] { return platform().hasSim(); });
    mock.def("pose", [] { return platform().simPose(); });
    mock.def("yaw_rate", [] { return platform().simYawRate(); });
    mock.def(
        "tick", [](float dt) { platform().tickSim(dt); }, py::arg("dt_seconds"),
        "Manually advance the sim by dt seconds. Use this from pytest for fully deterministic runs.");
    mock.def(
        "enable_auto_tick", [](bool enabled) { platform().setAutoTickEnabled(enabled); },
        py::arg("enabled"),
        "When enabled, every call into the mock HAL that reads sim state (getAnalog, readOdometry, "
        "gyroZ) first advances the sim by the wall-clock delta since the last tick.");
    mock.def(
        "set_auto_tick_max_step", [](float maxStep) { platform().setAutoTickMaxStep(maxStep); },
        py::arg("max_dt_seconds"), "Cap on how far a single auto-tick advances the sim (default 50 ms).");
    mock.def("attach_line_sensor", &attachLineSensor, py::arg("analog_port"), py::arg("forward_cm"),
             py::arg("strafe_cm"), py::arg("name") = std::string());
    mock.def("attach_distance_sensor", &attachDistanceSensor, py::arg("analog_port"),
             py::arg("forward_cm"), py::arg("strafe_cm"), py::arg("mount_angle_rad") = 0.0f,
             py::arg("max_range_cm") = 100.0f, py::arg("name") = std::string());
    mock.def("set_motor_command", &setMotorCommand, py::arg("port"), py::arg("signed_percent"),
             "Write a motor command through the MockPlatform HAL path — the same one the real "
             "Motor::setSpeed uses. This drives the attached SimWorld.");
    mock.def("read_odometry", &readOdometry,
             "Return the current odometry snapshot as (x_m, y_m, heading_rad, yaw_rate_rad_s), "
             "relative to the last reset / configure. Auto-ticks if enabled.");
    mock.def(
        "reset_origin", [] { platform().resetSimOrigin(); },
        "Capture the current ground-truth pose as the new odometry origin. After this, "
        "read_odometry() reports motion relative to the captured pose. Mirrors STM32 coprocessor "
        "reset behavior.");
    // Ports above 5 read 0 from the platform rather than raising.
    mock.def(
        "read_analog", [](std::uint8_t port) { return platform().getAnalog(port); }, py::arg("port"),
        "Read an analog value through the mock HAL path. Auto-ticks if enabled and returns the sim "
        "sensor value when one is bound to `port`, otherwise the stock static analog value.");
}

}  // namespace platform::mock::core::bindings
