// The IMU driver of the mock platform: every value is the platform's static reading plus noise,
// except gyro z, which follows an attached simulator.

#include <stdexcept>

#include "foundation/logging.hpp"
#include "libkelm-hal/src/IMU.hpp"
#include "libkelm-platforms/mock/core/MockPlatform.hpp"

namespace libkelm::hal::imu {

namespace {

using platform::mock::core::MockPlatform;

// Throws rather than writing through a null pointer; the message names the calling method.
void requireOutput(const float* out, const char* message) {
    if (out == nullptr) {
        throw std::runtime_error(message);
    }
}

// Writes exactly three floats; callers must pass room for them.
void fillZero(float* out) {
    out[0] = 0.0f;
    out[1] = 0.0f;
    out[2] = 0.0f;
}

}  // namespace

IMU::IMU() {
    // The destructor clears the flag, so destroying any instance lets the next construction call
    // init again; init's result, always true, is ignored.
    if (!imuInstanceCreated) {
        imuInstanceCreated = true;
        MockPlatform::instance().init();
    } else {
        KELM_LOG(logging::Level::warn, "IMU is already initialized!");
    }
}

IMU::~IMU() {
    imuInstanceCreated = false;
}

void IMU::read(float* accel, float* gyro, float* mag) {
    // All three pointers are checked before any write, so a failure leaves every output untouched.
    if (accel == nullptr || gyro == nullptr || mag == nullptr) {
        throw std::runtime_error("IMU read failed! One or more output pointers are null.");
    }
    const MockPlatform& platform = MockPlatform::instance();
    accel[0] = platform.getAccelX();
    accel[1] = platform.getAccelY();
    accel[2] = platform.getAccelZ();
    gyro[0] = platform.getGyroX();
    gyro[1] = platform.getGyroY();
    // May advance an attached simulator by one auto-tick step before reading.
    gyro[2] = platform.getGyroZ();
    mag[0] = platform.getMagX();
    mag[1] = platform.getMagY();
    mag[2] = platform.getMagZ();
}

void IMU::calibrate() {
    KELM_LOG(logging::Level::info, "[IMU Mock] Calibration complete (simulated).");
}

float IMU::getHeading() {
    // Not derived from the magnetometer or simulator; always 0.
    return 0.0f;
}

void IMU::getAngularVelocity(float* out) {
    requireOutput(out, "IMU getAngularVelocity failed! Output pointer is null.");
    const MockPlatform& platform = MockPlatform::instance();
    out[0] = platform.getGyroX();
    out[1] = platform.getGyroY();
    out[2] = platform.getGyroZ();
}

void IMU::getLinearAcceleration(float* out) {
    requireOutput(out, "IMU getLinearAcceleration failed! Output pointer is null.");
    fillZero(out);
}

void IMU::getIntegratedVelocity(float* out) {
    requireOutput(out, "IMU getIntegratedVelocity failed! Output pointer is null.");
    fillZero(out);
}

void IMU::resetIntegratedVelocity() {}

// The timeout argument is ignored; the mock is ready at once.
bool IMU::waitForReady(int) {
    return true;
}

}  // namespace libkelm::hal::imu
