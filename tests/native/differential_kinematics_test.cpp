/*
 * Checks DifferentialKinematics on two recording motors: the left on port 0, and the right on port
 * 1, inverted. applyCommand turns (vx, wz) into wheel rad/s, desaturates against an optional limit
 * and commands each wheel's velocity, while estimateState rebuilds the chassis velocity from
 * filtered encoder deltas. applyPowerCommand instead sets open-loop percentages without touching
 * encoder tracking. Further tests pin the constructor's check order, the contract queries, and the
 * odometry config laid out by motor port.
 */
#include "libkelm-tavrolo/DifferentialKinematics.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "drivetrain_fakes.hpp"

namespace {

using drivetrain_fakes::FakeMotor;
using libkelm::foundation::ChassisVelocity;
using libkelm::kinematics::StmOdometryConfig;
using libkelm::kinematics::differential::DifferentialKinematics;

// With these values a command (0.5, 0, 1) gives (0.5 ∓ 1 × 0.1) / 0.05: 8 rad/s on the left wheel
// and 12 on the right.
constexpr double kWheelbase = 0.2;
constexpr double kRadius = 0.05;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class Differential : public testing::Test {
protected:
    FakeMotor left{0};
    // Inverted, so the model must handle a reversed wheel.
    FakeMotor right{1, true};
    DifferentialKinematics model{&left, &right, kWheelbase, kRadius};
};

TEST_F(Differential, InverseKinematicsTurnsLeftWithPositiveWzAndIgnoresVy) {
    auto commands = model.applyCommand({0.5, 0.0, 1.0}, 0.01);
    EXPECT_DOUBLE_EQ(commands.wheelVelocities.at(0), 8.0);
    EXPECT_DOUBLE_EQ(commands.wheelVelocities.at(1), 12.0);
    EXPECT_FALSE(commands.saturated);

    commands = model.applyCommand({0.0, 0.7, 0.0}, 0.01);
    // vy is dropped, because a differential chassis cannot move sideways.
    EXPECT_EQ(commands.wheelVelocities, (std::vector<double>{0.0, 0.0}));
    // Each wheel was commanded through its adapter (default calibration: 8 rad/s is 9 ticks per 5 ms).
    EXPECT_EQ(left.velocities, (std::vector<int>{9, 0}));
    // 12 rad/s becomes 14 ticks under the same default calibration, rounded independently of the
    // left wheel's 9.
    EXPECT_EQ(right.velocities, (std::vector<int>{14, 0}));
}

// A wheel-speed limit, the wheel speeds expected for (0.5, 0, 1), and whether saturation is
// reported.
struct DesaturationCase {
    double maxWheelSpeed;
    double left;
    double right;
    bool saturated;
};

void PrintTo(const DesaturationCase& c, std::ostream* out) {
    *out << "limit " << c.maxWheelSpeed;
}

class Desaturation : public Differential, public testing::WithParamInterface<DesaturationCase> {};

TEST_P(Desaturation, ScalesBothWheelsSoThatTheFasterRunsAtTheLimit) {
    model.setMaxWheelSpeed(GetParam().maxWheelSpeed);
    // The limit is stored as given, even when zero or negative.
    EXPECT_EQ(model.getMaxWheelSpeed(), GetParam().maxWheelSpeed);
    const auto commands = model.applyCommand({0.5, 0.0, 1.0}, 0.01);
    EXPECT_NEAR(commands.wheelVelocities.at(0), GetParam().left, 1e-12);
    EXPECT_NEAR(commands.wheelVelocities.at(1), GetParam().right, 1e-12);
    // At limit 10 the faster wheel's 12 becomes 10 and the left scales by the same 10/12 to 6.67.
    // A limit equal to the faster wheel, zero or negative changes nothing.
    EXPECT_EQ(commands.saturated, GetParam().saturated);
}

INSTANTIATE_TEST_SUITE_P(Limits, Desaturation,
                         testing::Values(DesaturationCase{10.0, 8.0 * 10.0 / 12.0, 10.0, true},
                                         DesaturationCase{12.0, 8.0, 12.0, false},
                                         DesaturationCase{0.0, 8.0, 12.0, false},
                                         DesaturationCase{-5.0, 8.0, 12.0, false}));

TEST_F(Differential, ForwardEstimateComesFromTheFilteredWheelVelocities) {
    // An alpha of 1 lets each filter output the newest sample unsmoothed, so the estimate equals
    // the raw tick rate.
    left.calibration.vel_lpf_alpha = 1.0;
    right.calibration.vel_lpf_alpha = 1.0;
    // The first step only records the encoder positions as baselines.
    model.applyCommand({}, 0.1);  // baselines
    // 8 and 12 rad/s over 0.1 s.
    left.position = static_cast<int>(0.8 / left.calibration.ticks_to_rad + 0.5);
    // Rounded tick counts for 0.8 and 1.2 rad, so the expected values are recomputed from the
    // ticks below and exact equality holds.
    right.position = static_cast<int>(1.2 / right.calibration.ticks_to_rad + 0.5);
    model.applyCommand({}, 0.1);
    const double vl = left.position * left.calibration.ticks_to_rad / 0.1;
    const double vr = right.position * right.calibration.ticks_to_rad / 0.1;
    const ChassisVelocity estimate = model.estimateState();
    // (8 + 12) × 0.05 / 2 = 0.5 m/s and (12 − 8) × 0.05 / 0.2 = 1 rad/s, off only by the tick
    // rounding.
    EXPECT_DOUBLE_EQ(estimate.vx, (vl + vr) * kRadius * 0.5);
    EXPECT_EQ(estimate.vy, 0.0);
    EXPECT_DOUBLE_EQ(estimate.wz, (vr - vl) * kRadius / kWheelbase);
    EXPECT_NEAR(estimate.vx, 0.5, 1e-3);
    EXPECT_NEAR(estimate.wz, 1.0, 1e-2);

    model.resetEncoders();
    // Resetting the encoders discards the filtered velocities along with the positions.
    EXPECT_EQ(model.estimateState().vx, 0.0);
}

// Direction, requested percent power, and the speeds expected on each motor.
struct PowerCase {
    ChassisVelocity direction;
    int power;
    std::vector<int> left;
    std::vector<int> right;
};

void PrintTo(const ChassisVelocity& v, std::ostream* out) {
    *out << "(" << v.vx << ", " << v.vy << ", " << v.wz << ")";
}

void PrintTo(const PowerCase& c, std::ostream* out) {
    PrintTo(c.direction, out);
    *out << " at " << c.power;
}

class PowerCommand : public Differential, public testing::WithParamInterface<PowerCase> {};

TEST_P(PowerCommand, GivesTheFasterWheelThePowerAndTheOtherItsShare) {
    // Wheel speeds for the direction set the ratio. The faster wheel gets the power and the other
    // its share, rounded.
    model.applyPowerCommand(GetParam().direction, GetParam().power);
    EXPECT_EQ(left.speeds, GetParam().left);
    EXPECT_EQ(right.speeds, GetParam().right);
    EXPECT_TRUE(left.velocities.empty());
    // Power commands use setSpeed only: no velocity command and no encoder read.
    EXPECT_EQ(left.positionReads + right.positionReads, 0);  // encoder tracking untouched
}

// (1, 0, 1) gives wheel speeds 0.9:1.1, so 50 × 0.9/1.1 = 40.9 → 41. With vx −1 the left wheel is
// faster, giving −100 and −81.8 → −82. A zero or purely lateral direction commands nothing.
INSTANTIATE_TEST_SUITE_P(Table, PowerCommand,
                         testing::Values(PowerCase{{1.0, 0.0, 0.0}, 50, {50}, {50}},
                                         PowerCase{{0.0, 0.0, 1.0}, 60, {-60}, {60}},
                                         PowerCase{{1.0, 0.0, 1.0}, 50, {41}, {50}},
                                         PowerCase{{-1.0, 0.0, 1.0}, 100, {-100}, {-82}},
                                         PowerCase{{1.0, 0.0, 0.0}, -100, {-100}, {-100}},
                                         PowerCase{{0.0, 0.0, 0.0}, 50, {}, {}},
                                         PowerCase{{0.0, 3.0, 0.0}, 50, {}, {}}));

// A direction or power that must be refused.
struct RejectedPowerCase {
    ChassisVelocity direction;
    int power;
};

void PrintTo(const RejectedPowerCase& c, std::ostream* out) {
    PrintTo(c.direction, out);
    *out << " at " << c.power;
}

class RejectedPower : public Differential, public testing::WithParamInterface<RejectedPowerCase> {};

// Everything is checked before the first wheel is set, so no motor gets half a command.
TEST_P(RejectedPower, ThrowsTheMotorRangeErrorBeforeCommandingEitherWheel) {
    try {
        model.applyPowerCommand(GetParam().direction, GetParam().power);
        FAIL() << "no error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "speed -100 - 100");
    }
    EXPECT_TRUE(left.speeds.empty());
    EXPECT_TRUE(right.speeds.empty());
}

// The right wheel is the faster one in the first case: the left one must not have moved.
INSTANTIATE_TEST_SUITE_P(Table, RejectedPower,
                         testing::Values(RejectedPowerCase{{1.0, 0.0, 1.0}, 101},
                                         RejectedPowerCase{{1.0, 0.0, -1.0}, -101},
                                         RejectedPowerCase{{kNaN, 0.0, 0.0}, 50},
                                         RejectedPowerCase{{1.0, 0.0, kNaN}, 50},
                                         RejectedPowerCase{{kInf, 0.0, 0.0}, 50},
                                         RejectedPowerCase{{1.0, 0.0, -kInf}, 50},
                                         RejectedPowerCase{{1.0, 0.0, 0.0}, std::numeric_limits<int>::max()}));

// The checks run left, right, wheelbase, radius. The third case is wrong in both wheelbase and
// radius and reports only the wheelbase.
TEST(DifferentialConstruction, ChecksInOrderAfterBuildingBothAdapters) {
    FakeMotor motor;
    struct Case {
        FakeMotor* left;
        FakeMotor* right;
        double wheelbase;
        double radius;
        const char* message;
    };
    const Case cases[] = {
        {nullptr, nullptr, 0.0, 0.0, "left_motor cannot be null"},
        {&motor, nullptr, 0.0, 0.0, "right_motor cannot be null"},
        {&motor, &motor, 0.0, -1.0, "wheelbase must be positive"},
        {&motor, &motor, 0.2, 0.0, "wheelRadius must be positive"},
    };
    for (const Case& c : cases) {
        try {
            DifferentialKinematics model(c.left, c.right, c.wheelbase, c.radius);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // A NaN geometry compares neither <= 0 nor > 0 and is accepted.
    EXPECT_NO_THROW(DifferentialKinematics(&motor, &motor, kNaN, kNaN));
}

TEST(DifferentialConstruction, NaNWheelbaseCommandsStoppedWheels) {
    FakeMotor left(0);
    FakeMotor right(1);
    // A NaN wheelbase passes construction; here it is shown to end in zero commands on both
    // wheels.
    DifferentialKinematics model(&left, &right, kNaN, kRadius);
    model.applyCommand({0.5, 0.0, 1.0}, 0.01);
    EXPECT_EQ(left.velocities, std::vector<int>{0});
    EXPECT_EQ(right.velocities, std::vector<int>{0});
}

// The motors come back left then right. hardStop brakes each wheel once.
TEST_F(Differential, ContractQueriesAndBrakeOrder) {
    EXPECT_EQ(model.wheelCount(), 2u);
    EXPECT_FALSE(model.supportsLateralMotion());
    EXPECT_EQ(model.getWheelRadius(), kRadius);
    const auto motors = model.getMotors();
    ASSERT_EQ(motors.size(), 2u);
    EXPECT_EQ(motors[0], &left);
    EXPECT_EQ(motors[1], &right);
    model.hardStop();
    EXPECT_EQ(left.brakes, 1);
    EXPECT_EQ(right.brakes, 1);
}

TEST_F(Differential, StmOdometryConfigFillsThePortsOfItsMotors) {
    // The tick-to-radian factor of the default calibration, used to build the expected rows.
    const double t = left.calibration.ticks_to_rad;
    const StmOdometryConfig config = model.getStmOdometryConfig();
    using Row4 = std::array<float, 4>;
    using Row3 = std::array<float, 3>;
    // Rows are chassis axes and columns are motor ports (left 0, right 1): vx takes r/2 = 0.025
    // from each wheel, vy nothing, wz ∓r/wb = ∓0.25.
    EXPECT_EQ(config.wheelToChassis[0], (Row4{0.025f, 0.025f, 0.0f, 0.0f}));
    EXPECT_EQ(config.wheelToChassis[1], (Row4{}));
    EXPECT_EQ(config.wheelToChassis[2], (Row4{-0.25f, 0.25f, 0.0f, 0.0f}));
    // The inverted right wheel gets a negated factor.
    EXPECT_EQ(config.ticksToRad, (Row4{static_cast<float>(t), static_cast<float>(-t), 0.0f, 0.0f}));
    // Rows are ports: 1/r = 20 per m/s of vx, and ∓(wb/2)/r = ∓2 per rad/s of wz. Ports 2 and 3
    // stay zero.
    EXPECT_EQ(config.chassisToWheel[0], (Row3{20.0f, 0.0f, -2.0f}));
    EXPECT_EQ(config.chassisToWheel[1], (Row3{20.0f, 0.0f, 2.0f}));
    EXPECT_EQ(config.chassisToWheel[2], (Row3{}));
    EXPECT_EQ(config.chassisToWheel[3], (Row3{}));
    // Each port is read once per config.
    EXPECT_EQ(left.portReads, 1);
    EXPECT_EQ(right.portReads, 1);
}

TEST(DifferentialOdometry, TwoMotorsOnOnePortLeaveTheRightWheelsValues) {
    FakeMotor left(2);
    FakeMotor right(2);
    DifferentialKinematics model(&left, &right, kWheelbase, kRadius);
    // Both wheels land in column 2. The right wheel is written second, so its +0.25 is what
    // remains.
    EXPECT_EQ(model.getStmOdometryConfig().wheelToChassis[2][2], 0.25f);
}

TEST(DifferentialOdometry, MotorReportingAPortBeyondTheArraysIsRefused) {
    FakeMotor left(0);
    FakeMotor right(4);
    // Port 4 is past the four columns of the arrays.
    DifferentialKinematics model(&left, &right, kWheelbase, kRadius);
    try {
        model.getStmOdometryConfig();
        FAIL() << "no error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Port number out of range");
    }
}

}  // namespace
