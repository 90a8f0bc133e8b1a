/*
 * Fakes for the drivetrain tests. FakeMotor stores each percent and velocity it is given, counts
 * brakes and const reads of position and port, and returns a settable position, port, inversion
 * and calibration. FakeImu serves one settable rate for every gyro read. LogCapture resets logging
 * filters around each test and captures standard error from an action.
 */
#pragma once

// Recording stand-ins for the motor and IMU contracts: they accept any calibration and port, and
// remember every command, so the drivetrain's arithmetic can be checked exactly.

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/logging.hpp"
#include "foundation/types.hpp"
#include "libkelm-hal/src/IIMU.hpp"
#include "libkelm-hal/src/IMotor.hpp"

namespace drivetrain_fakes {

class FakeMotor : public libkelm::hal::motor::IMotor {
public:
    explicit FakeMotor(int port = 0, bool inverted = false) : port(port), inverted(inverted) {}

    void setSpeed(int percent) override { speeds.push_back(percent); }
    void setVelocity(int velocity) override { velocities.push_back(velocity); }
    void moveToPosition(int, int) override {}
    void moveRelative(int, int) override {}
    // The counter is mutable because the interface reads are const; it lets tests prove that a
    // path reads no encoder.
    int getPosition() const override {
        ++positionReads;
        return position;
    }
    int getBemf() const override { return 0; }
    bool isDone() const override { return true; }
    void brake() override { ++brakes; }
    void off() override {}
    // Resetting only zeroes the position; the read counters keep counting.
    void resetPositionCounter() override { position = 0; }
    const libkelm::foundation::MotorCalibration& getCalibration() const override { return calibration; }
    void setCalibration(const libkelm::foundation::MotorCalibration& c) override { calibration = c; }
    int getPort() const override {
        ++portReads;
        return port;
    }
    bool isInverted() const override { return inverted; }

    int port;
    bool inverted;
    int position = 0;
    mutable int positionReads = 0;
    mutable int portReads = 0;
    int brakes = 0;
    std::vector<int> speeds;
    std::vector<int> velocities;
    libkelm::foundation::MotorCalibration calibration;
};

/// Reports a fixed angular velocity and counts its reads.
class FakeImu : public libkelm::hal::imu::IIMU {
public:
    // Fills the gyro triple from the same rate, but unlike getAngularVelocity it does not count a
    // read.
    void read(float*, float* gyro, float*) override { std::copy(rate.begin(), rate.end(), gyro); }
    void calibrate() override {}
    float getHeading() override { return 0.0f; }
    void getAngularVelocity(float* out) override {
        ++rateReads;
        std::copy(rate.begin(), rate.end(), out);
    }
    void getLinearAcceleration(float*) override {}
    void getIntegratedVelocity(float*) override {}
    void resetIntegratedVelocity() override {}
    bool waitForReady(int) override { return true; }

    std::array<float, 3> rate{};
    int rateReads = 0;
};

/// Captures what the logger writes to standard error, at the default thresholds.
class LogCapture : public testing::Test {
protected:
    // Clears thresholds left by earlier tests, such as set_file_level, before initializing the
    // logger.
    void SetUp() override {
        logging::clear_filters();
        logging::init();
    }
    void TearDown() override { logging::clear_filters(); }

    template <class Action>
    static std::string stderrOf(Action&& action) {
        testing::internal::CaptureStderr();
        action();
        return testing::internal::GetCapturedStderr();
    }
};

}  // namespace drivetrain_fakes
