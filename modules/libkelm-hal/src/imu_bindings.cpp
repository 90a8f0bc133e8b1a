/*
 * Registers the IMU class with Python and turns its fill-a-buffer reads into tuples: each reading
 * goes into a zeroed local array that is then copied into an (x, y, z) tuple, so Python never
 * handles raw pointers. Scalar reads, the turn-rate axis mode, the velocity reset and calibration
 * are bound straight to the IMU members.
 */
#include <array>
#include <memory>
#include <tuple>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "libkelm-hal/src/IMU.hpp"
#include "libkelm-hal/src/hal_bindings.hpp"

namespace py = pybind11;

namespace libkelm::hal::bindings {

namespace {

using imu::IMU;
using Triple = std::tuple<float, float, float>;

// Keeps the order in which the filler wrote the values, so index 0 becomes x, 1 becomes y and 2
// becomes z.
Triple toTriple(const std::array<float, 3>& values) {
    return {values[0], values[1], values[2]};
}

// Calls one of the operations that fill three floats, with a zero-filled array of its own.
template <void (IMU::*fill)(float*)>
Triple readTriple(IMU& imu) {
    std::array<float, 3> values{};
    (imu.*fill)(values.data());
    return toTriple(values);
}

// A single read call fills all three arrays, and Python receives them nested as ((ax, ay, az),
// (gx, gy, gz), (mx, my, mz)).
std::tuple<Triple, Triple, Triple> readAll(IMU& imu) {
    std::array<float, 3> accel{};
    std::array<float, 3> gyro{};
    std::array<float, 3> mag{};
    imu.read(accel.data(), gyro.data(), mag.data());
    return {toTriple(accel), toTriple(gyro), toTriple(mag)};
}

}  // namespace

// readTriple is instantiated once per member pointer, so each bound reading is a separate function
// with its operation fixed at compile time.
void bind_imu(py::module_& m) {
    // Shared ownership, so that a drive can hold the same IMU as the program.
    CheckedClass<IMU, std::shared_ptr<IMU>>(m, "IMU")
        .def(py::init<>(), "Create an IMU instance")
        .def("read", &readAll, "Read acceleration, gyroscope, and magnetometer data")
        .def("get_angular_velocity", &readTriple<&IMU::getAngularVelocity>,
             "Get angular velocity (gyroscope) as (x, y, z) in rad/s")
        .def("get_yaw_rate", &IMU::getYawRate,
             "Get angular rate along the configured turn axis in rad/s (default mode: world_z)")
        .def("set_yaw_rate_axis_mode", &IMU::setYawRateAxisMode, py::arg("mode"),
             "Set turn-rate axis mode used by get_yaw_rate(): 'world_z' (default), 'body_x', 'body_y', or "
             "'body_z'")
        .def("get_yaw_rate_axis_mode", &IMU::getYawRateAxisModeName, "Get current turn-rate axis mode string")
        .def("get_linear_acceleration", &readTriple<&IMU::getLinearAcceleration>,
             "Get gravity-compensated linear acceleration as (x, y, z) in m/s²")
        .def("get_integrated_velocity", &readTriple<&IMU::getIntegratedVelocity>,
             "Get firmware-integrated velocity as (x, y, z) in m/s")
        .def("reset_integrated_velocity", &IMU::resetIntegratedVelocity,
             "Reset the firmware-integrated velocity accumulator")
        .def("calibrate", &IMU::calibrate, "Calibrate the IMU sensor")
        .def("get_heading", &IMU::getHeading, "Get firmware-computed heading in radians");
}

}  // namespace libkelm::hal::bindings
