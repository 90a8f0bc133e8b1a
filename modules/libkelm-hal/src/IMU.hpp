#pragma once

#include "libkelm-hal/src/IIMU.hpp"

namespace libkelm::hal::imu {

/// The IMU driver behind IIMU. Each reading carries the platform's noise; reading gyro z may
/// advance an attached simulator (auto-tick), so read, getAngularVelocity and getYawRate may move
/// the simulated robot. Reads belong on one thread.
class IMU : public IIMU {
public:
    /// The first IMU initialises the platform; a further one while one exists logs a warning and
    /// works on the same platform.
    IMU();
    /// Clears the instance flag, whichever IMU goes.
    ~IMU() override;

    /// Throws std::runtime_error if any pointer is null, before reading anything.
    void read(float* accel, float* gyro, float* mag) override;
    void calibrate() override;
    float getHeading() override;
    /// Reads the gyroscope directly; throws std::runtime_error for a null pointer.
    void getAngularVelocity(float* out) override;
    void getLinearAcceleration(float* out) override;
    void getIntegratedVelocity(float* out) override;
    void resetIntegratedVelocity() override;
    bool waitForReady(int timeout) override;

    static inline bool imuInstanceCreated = false;
};

}  // namespace libkelm::hal::imu
