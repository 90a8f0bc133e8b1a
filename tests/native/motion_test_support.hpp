#pragma once

// A motion rig without hardware: the real Drive over a kinematics model that records what it is told,
// an IMU that reads zeros and an odometry source whose pose the test sets. With the drive's default
// (unit feedforward) tuning, every chassis command the model receives is exactly the motion's target.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/logging.hpp"
#include "foundation/types.hpp"
#include "libkelm-drive/src/Drive.hpp"
#include "libkelm-hal/src/IIMU.hpp"
#include "libkelm-kinematics/IKinematics.hpp"
#include "libkelm-motion/src/motion.hpp"
#include "odometry/IOdometry.hpp"

namespace motion_test {

using libkelm::foundation::ChassisVelocity;
using libkelm::foundation::Pose;

class RecordingKinematics : public libkelm::kinematics::IKinematics {
public:
    std::size_t wheelCount() const override { return 2; }
    libkelm::kinematics::MotorCommands applyCommand(const ChassisVelocity& cmd, double dt) override {
        commands.push_back(cmd);
        steps.push_back(dt);
        return {{cmd.vx - cmd.wz, cmd.vx + cmd.wz}, saturated};
    }
    ChassisVelocity estimateState() const override { return {}; }
    void hardStop() override { ++hardStops; }
    bool supportsLateralMotion() const override { return false; }
    void resetEncoders() override {}
    double getWheelRadius() const override { return 0.03; }
    std::vector<libkelm::hal::motor::IMotor*> getMotors() override { return {}; }
    libkelm::kinematics::StmOdometryConfig getStmOdometryConfig() override { return {}; }
    void applyPowerCommand(const ChassisVelocity&, int) override {}

    /// Reported by every command from now on.
    bool saturated = false;
    std::vector<ChassisVelocity> commands;
    std::vector<double> steps;
    int hardStops = 0;
};

class StillImu : public libkelm::hal::imu::IIMU {
public:
    void read(float* accel, float* gyro, float* mag) override {
        zero(accel);
        zero(gyro);
        zero(mag);
    }
    void calibrate() override {}
    float getHeading() override { return 0.0f; }
    void getLinearAcceleration(float* out) override { zero(out); }
    void getIntegratedVelocity(float* out) override { zero(out); }
    void resetIntegratedVelocity() override {}
    bool waitForReady(int) override { return true; }

private:
    static void zero(float* out) { out[0] = out[1] = out[2] = 0.0f; }
};

/// Reports the pose that the test placed; logs every call by name; throws on request.
class ScriptedOdometry : public libkelm::odometry::IOdometry {
public:
    void place(double x, double y, double heading) {
        pose.position = {static_cast<float>(x), static_cast<float>(y), 0.0f};
        pose.heading = static_cast<float>(heading);
        this->heading = heading;
    }

    void update(double dt) override {
        note("update");
        steps.push_back(dt);
    }
    Pose getPose() override {
        note("getPose");
        return pose;
    }
    void setPose(const Pose& p) override { pose = p; }
    double getHeading() override {
        note("getHeading");
        return heading;
    }
    ChassisVelocity getVelocity() override { return {}; }
    double getYaw() override {
        note("getYaw");
        return heading;
    }

    Pose pose;
    double heading = 0.0;
    /// The call that throws std::runtime_error "odometry lost" until cleared, or empty.
    std::string failingCall;
    std::vector<std::string> calls;
    std::vector<double> steps;

private:
    void note(const std::string& call) {
        calls.push_back(call);
        if (call == failingCall) {
            throw std::runtime_error("odometry lost");
        }
    }
};

/// The message of the std::invalid_argument that `step` throws, or "no error".
template <class Step>
std::string invalidArgumentOf(Step&& step) {
    try {
        step();
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "no error";
}

/// Usable forward, lateral and angular limits: 1 m/s (rad/s) and 1 m/s² (rad/s²).
inline libkelm::motion::UnifiedMotionPidConfig usableTuning() {
    libkelm::motion::UnifiedMotionPidConfig tuning;
    tuning.linear = {1.0, 1.0, 0.0};
    tuning.lateral = {1.0, 1.0, 0.0};
    tuning.angular = {1.0, 1.0, 0.0};
    return tuning;
}

struct MotionRig {
    MotionRig()
        : kinematics(new RecordingKinematics),
          drive(std::unique_ptr<libkelm::kinematics::IKinematics>(kinematics), {}, imu) {}

    libkelm::motion::MotionContext context() { return {&drive, &odometry, &tuning}; }

    StillImu imu;
    RecordingKinematics* kinematics;  // owned by the drive
    libkelm::drive::Drive drive;
    ScriptedOdometry odometry;
    libkelm::motion::UnifiedMotionPidConfig tuning = usableTuning();
};

// One fixture per motion class: a rig, motions built on it, and the last chassis command the model got.
// Each test starts with no log filters, so a warning test sees its line.
template <class MotionType, class Config>
class MotionFixture : public testing::Test {
protected:
    void SetUp() override {
        logging::clear_filters();
        logging::init();
    }

    MotionType makeMotion(const Config& config) { return MotionType(rig.context(), config); }
    const ChassisVelocity& lastCommand() const { return rig.kinematics->commands.back(); }

    MotionRig rig;
};

}  // namespace motion_test
