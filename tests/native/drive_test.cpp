/*
 * Checks Drive, which sits between a velocity target and a kinematics model. On each update it
 * runs one controller per axis (feedforward plus PID on the error) and passes the result to the
 * model, returning the model's MotorCommands. vx and vy close on the model's estimate and wz on
 * the IMU yaw rate read during the update. FakeKinematics records every command and period, and
 * Rig builds a Drive that owns one, keeping a raw pointer for inspection. The tests pin the
 * default pass-through, the control law, soft and hard stops, reconfiguration, non-finite steps,
 * forwarding, and ownership of the model.
 */
#include "libkelm-drive/src/Drive.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "drivetrain_fakes.hpp"

namespace {

using drivetrain_fakes::FakeImu;
using libkelm::drive::ChassisVelocityControlConfig;
using libkelm::drive::Drive;
using libkelm::foundation::ChassisVelocity;
using libkelm::kinematics::IKinematics;
using libkelm::kinematics::MotorCommands;
using libkelm::kinematics::StmOdometryConfig;

/// Records the chassis commands it receives and reports a settable estimate; counts its own
/// destruction.
class FakeKinematics : public IKinematics {
public:
    // The optional counter lets a test see whether and how often the model was deleted.
    explicit FakeKinematics(int* destroyed = nullptr) : destroyed(destroyed) {}
    ~FakeKinematics() override {
        if (destroyed != nullptr) {
            ++*destroyed;
        }
    }

    // Three wheels, so forwarding is told apart from any real two-wheel model.
    std::size_t wheelCount() const override { return 3; }
    // Echoes vx and wz as wheel velocities with the settable flag, so Drive's return value can be
    // traced to the model.
    MotorCommands applyCommand(const ChassisVelocity& cmd, double dt) override {
        commands.push_back(cmd);
        periods.push_back(dt);
        return {{cmd.vx, cmd.wz}, saturate};
    }
    ChassisVelocity estimateState() const override {
        // Counted so a test can see how often the model was asked for its estimate.
        ++estimates;
        return estimate;
    }
    void hardStop() override { ++hardStops; }
    bool supportsLateralMotion() const override { return true; }
    void resetEncoders() override {}
    double getWheelRadius() const override { return 0.042; }
    std::vector<libkelm::hal::motor::IMotor*> getMotors() override { return {}; }
    StmOdometryConfig getStmOdometryConfig() override { return {}; }
    void applyPowerCommand(const ChassisVelocity& direction, int powerPercent) override {
        powerDirections.push_back(direction);
        powers.push_back(powerPercent);
    }

    // Not owned. May be null, in which case destruction is not counted.
    int* destroyed;
    ChassisVelocity estimate{};
    bool saturate = false;
    mutable int estimates = 0;
    int hardStops = 0;
    std::vector<ChassisVelocity> commands;
    std::vector<double> periods;
    std::vector<ChassisVelocity> powerDirections;
    std::vector<int> powers;
};

void expectVelocity(const ChassisVelocity& v, double vx, double vy, double wz) {
    EXPECT_DOUBLE_EQ(v.vx, vx);
    EXPECT_DOUBLE_EQ(v.vy, vy);
    EXPECT_DOUBLE_EQ(v.wz, wz);
}

// A proportional loop on every axis, so the measurement shows in the command.
ChassisVelocityControlConfig proportional(double kp) {
    ChassisVelocityControlConfig config;
    for (auto* axis : {&config.vx, &config.vy, &config.wz}) {
        axis->pid.kp = kp;
    }
    return config;
}

/// A drive that owns a recording model, on a fake IMU.
struct Rig {
    // Members are built in declaration order, so imu and destroyed exist before drive. newModel()
    // runs inside drive's initializer and fills model.
    explicit Rig(const ChassisVelocityControlConfig& config = {}) : drive(newModel(), config, imu) {}

    int destroyed = 0;
    FakeImu imu;
    FakeKinematics* model = nullptr;
    // Declared last so that it is constructed after the members it uses.
    Drive drive;

private:
    // Hands ownership to the Drive while keeping a raw pointer for the test.
    std::unique_ptr<FakeKinematics> newModel() {
        auto owned = std::make_unique<FakeKinematics>(&destroyed);
        model = owned.get();
        return owned;
    }
};

// vx integrates its error with ki 10 and nothing else acts: the integral shows in the command.
ChassisVelocityControlConfig integratingVx() {
    ChassisVelocityControlConfig config;
    // Gains in kp, ki, kd order: only the integral term acts.
    config.vx.pid = {0.0, 10.0, 0.0};
    return config;
}

TEST(DriveConfig, DefaultAxisIsAUnitFeedforward) {
    const ChassisVelocityControlConfig config;
    // With no PID and kV 1, each axis outputs its target unchanged.
    for (const auto* axis : {&config.vx, &config.vy, &config.wz}) {
        EXPECT_EQ(axis->pid.kp, 0.0);
        EXPECT_EQ(axis->pid.ki, 0.0);
        EXPECT_EQ(axis->pid.kd, 0.0);
        EXPECT_EQ(axis->ff.kS, 0.0);
        EXPECT_EQ(axis->ff.kV, 1.0);
        EXPECT_EQ(axis->ff.kA, 0.0);
    }
}

TEST(DriveLoop, DefaultConfigurationPassesTheTargetThroughWhateverTheEstimate) {
    Rig rig;
    // Estimate, yaw rate and saturation are all set, to show that none of them changes a default
    // command.
    rig.model->estimate = {0.3, 0.1, 0.0};
    rig.imu.rate = {0.0, 0.0, 0.7f};
    rig.model->saturate = true;
    rig.drive.setVelocity({0.5, 0.0, 0.0});
    const MotorCommands commands = rig.drive.update(0.01);
    ASSERT_EQ(rig.model->commands.size(), 1u);
    expectVelocity(rig.model->commands[0], 0.5, 0.0, 0.0);
    EXPECT_EQ(rig.model->periods[0], 0.01);
    EXPECT_TRUE(commands.saturated);
    // The model's result is returned unchanged.
    EXPECT_EQ(commands.wheelVelocities, (std::vector<double>{0.5, 0.0}));
}

TEST(DriveLoop, VxAndVyCloseOnTheEstimateAndWzOnTheImuRate) {
    Rig rig(proportional(2.0));
    rig.model->estimate = {0.3, -0.1, 5.0};  // the wheel-based wz is not used
    rig.imu.rate = {9.0f, 9.0f, 0.25f};
    rig.drive.setVelocity({0.5, 0.2, 1.0});
    rig.drive.update(0.01);
    // kV 1 × target + kp 2 × (target − measured).
    expectVelocity(rig.model->commands.at(0), 0.5 + 2 * 0.2, 0.2 + 2 * 0.3, 1.0 + 2 * 0.75);

    rig.imu.setYawRateAxisMode("-body_x");
    rig.drive.update(0.01);
    // The "-body_x" mode takes the negated x rate, −9, so the error is 10 and wz = 1 + 20 = 21.
    EXPECT_DOUBLE_EQ(rig.model->commands.at(1).wz, 1.0 + 2 * (1.0 + 9.0));
}

TEST(DriveLoop, NeverClampsTheControllers) {
    Rig rig(proportional(1000.0));
    rig.drive.setVelocity({1e6, 0.0, 0.0});
    rig.drive.update(0.01);
    // Gain 1000 on an error of 1e6 reaches the model uncapped.
    EXPECT_DOUBLE_EQ(rig.model->commands.at(0).vx, 1e6 + 1000.0 * 1e6);
}

TEST(DriveLoop, EstimateStateUsesTheYawRateOfTheLastUpdateWithoutReadingTheImu) {
    Rig rig;
    rig.model->estimate = {0.3, 0.1, 5.0};
    rig.imu.rate = {0.0, 0.0, 0.5f};
    // Before any update there is no measured yaw rate, so wz is 0 and the model's own wz is not
    // used.
    expectVelocity(rig.drive.estimateState(), 0.3, 0.1, 0.0);
    EXPECT_EQ(rig.imu.rateReads, 0);
    rig.drive.update(0.01);
    rig.imu.rate = {0.0, 0.0, 2.0f};
    rig.model->estimate = {0.4, 0.2, 5.0};
    // The yaw rate is the 0.5 read during the update, not the 2.0 set afterwards; estimateState
    // does not read the IMU.
    expectVelocity(rig.drive.estimateState(), 0.4, 0.2, 0.5);
    EXPECT_EQ(rig.imu.rateReads, 1);
}

TEST(DriveStops, SoftStopKeepsTheControllersStateAndHardStopClearsItAndBrakes) {
    Rig rig(integratingVx());
    rig.drive.setVelocity({1.0, 0.0, 0.0});
    rig.drive.update(0.1);  // integral 0.1
    rig.drive.softStop();
    // The error is 0 this step, so the integral stays at 1 × 0.1 and the output is ki 10 × 0.1.
    rig.drive.update(0.1);  // target 0: only the integral term, 10 × 0.1
    EXPECT_DOUBLE_EQ(rig.model->commands.at(1).vx, 1.0);
    EXPECT_EQ(rig.model->hardStops, 0);

    rig.drive.hardStop();
    // hardStop brakes the model, and the zero command after it shows the integral was cleared.
    EXPECT_EQ(rig.model->hardStops, 1);
    rig.drive.update(0.1);
    expectVelocity(rig.model->commands.at(2), 0.0, 0.0, 0.0);
}

TEST(DriveConfig, SettingAConfigurationRebuildsTheControllersInZeroState) {
    Rig rig(integratingVx());
    rig.drive.setVelocity({1.0, 0.0, 0.0});
    rig.drive.update(0.1);
    // Even the same tuning replaces the controllers, discarding the 0.1 integral.
    rig.drive.setVelocityControlConfig(integratingVx());  // the same tuning
    rig.drive.setVelocity({});
    rig.drive.update(0.1);
    expectVelocity(rig.model->commands.at(1), 0.0, 0.0, 0.0);
    EXPECT_EQ(rig.drive.getVelocityControlConfig().vx.pid.ki, 10.0);
}

TEST(DriveLoop, NonFiniteTimeStepsStillCommandAndLeaveNoNaNBehind) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    Rig rig(integratingVx());
    rig.drive.setVelocity({0.5, 0.0, 0.0});
    // A NaN measurement at every odd step; an error of 0 over an infinite step is NaN as well.
    for (const auto& [vx, dt] : {std::pair{kNaN, 0.0}, {kNaN, -1.0}, {kNaN, kNaN}, {kNaN, kInf}, {0.5, kInf}}) {
        rig.model->estimate.vx = vx;
        rig.drive.update(dt);
    }
    rig.model->estimate.vx = 0.0;
    rig.drive.update(0.0);  // integrates nothing: the command shows the integral so far
    ASSERT_EQ(rig.model->commands.size(), 6u);
    // kV × 0.5 with nothing added: none of the earlier steps left anything in the integral. Each
    // of the six updates still reached the model.
    expectVelocity(rig.model->commands.back(), 0.5, 0.0, 0.0);
}

TEST(DriveLoop, ForwardsQueriesAndPowerCommandsToTheModel) {
    Rig rig;
    EXPECT_EQ(rig.drive.wheelCount(), 3u);
    EXPECT_EQ(rig.drive.getWheelRadius(), 0.042);
    EXPECT_TRUE(rig.drive.kinematics().supportsLateralMotion());
    rig.drive.setVelocity({1.0, 0.0, 0.0});
    // Power commands bypass the velocity loop, so the pending target is never sent.
    rig.drive.applyPowerCommand({0.0, 0.0, 1.0}, 40);
    ASSERT_EQ(rig.model->powers, std::vector<int>{40});
    expectVelocity(rig.model->powerDirections[0], 0.0, 0.0, 1.0);
    EXPECT_TRUE(rig.model->commands.empty());
}

TEST(DriveOwnership, NativeDriveDestroysItsModelOnceAndABorrowingOneNever) {
    int destroyed = 0;
    {
        Rig rig;
        // Aimed at the outer counter so the count survives the Rig.
        rig.model->destroyed = &destroyed;
    }
    EXPECT_EQ(destroyed, 1);

    FakeImu imu;

    FakeKinematics borrowed(&destroyed);
    {
        // The borrowing factory leaves the model's lifetime to the caller.
        auto drive = Drive::withBorrowedModel(&borrowed, {}, imu);
        drive->update(0.01);
    }
    // Still 1: ending the borrowing drive did not delete its model.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(borrowed.commands.size(), 1u);
}

TEST(DriveOwnership, NullModelIsRefusedWithItsMessage) {
    FakeImu imu;
    // Both the owning constructor and the borrowing factory refuse null, with one message.
    for (bool borrowing : {false, true}) {
        try {
            if (borrowing) {
                Drive::withBorrowedModel(nullptr, {}, imu);
            } else {
                Drive(nullptr, {}, imu);
            }
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Kinematics pointer cannot be null");
        }
    }
}

}  // namespace
