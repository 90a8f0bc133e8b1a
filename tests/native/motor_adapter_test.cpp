/*
 * Tests MotorAdapter against a FakeMotor. Commands turn rad/s into rounded integers clamped to the
 * int32 range, using the motor's calibration read afresh on every call. The encoder velocity is a
 * low-pass filtered tick delta whose first reading only sets a baseline, and an implausible jump
 * resets that baseline with a warning. A null motor turns every call into a no-op, and the log
 * tests read the warnings from stderr through LogCapture.
 */
#include "libkelm-drive/src/MotorAdapter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "drivetrain_fakes.hpp"

namespace {

using drivetrain_fakes::FakeMotor;
using libkelm::drive::MotorAdapter;

// Expected clamp values for infinite or out-of-range wheel speeds; NaN maps to 0 instead.
constexpr int kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr int kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Tag that prefixes each adapter warning, matched verbatim in the AdapterLog tests.
const std::string kKey = "[modules/libkelm-drive/src/motor_adapter]";

// With this calibration one rad/s is one encoder tick per 5 ms, so commands equal the wheel speed.
constexpr double kOneRadPerSecondPerTick = 1.0 / 200.0;

// One wheel speed and the integer command expected under kOneRadPerSecondPerTick, where ticks and
// rad/s coincide.
struct CommandCase {
    double w_ref;
    int command;
};

// Lets gtest print a failing case as its speed and command rather than raw bytes.
void PrintTo(const CommandCase& c, std::ostream* out) {
    *out << c.w_ref << " rad/s -> " << c.command;
}

class AdapterCommand : public testing::TestWithParam<CommandCase> {};

// Cases: 2.5 gives 3 and -0.5 gives -1, so halves round away from zero, while 0.49 gives 0; 3e9
// exceeds int32 and clamps to the maximum, as infinity does; NaN gives 0.
TEST_P(AdapterCommand, RoundsHalfAwayFromZeroAndSaturatesToInt32) {
    FakeMotor motor;
    motor.calibration.ticks_to_rad = kOneRadPerSecondPerTick;
    MotorAdapter adapter(&motor);
    adapter.setVelocity(GetParam().w_ref, 0.01);
    EXPECT_EQ(motor.velocities, std::vector<int>{GetParam().command});
}

INSTANTIATE_TEST_SUITE_P(Commands, AdapterCommand,
                         testing::Values(CommandCase{2.5, 3}, CommandCase{-2.5, -3}, CommandCase{0.49, 0},
                                         CommandCase{-0.5, -1}, CommandCase{kInf, kInt32Max},
                                         CommandCase{-kInf, kInt32Min}, CommandCase{3e9, kInt32Max},
                                         CommandCase{-3e9, kInt32Min}, CommandCase{kNaN, 0}));

// The expected 11 follows from FakeMotor's default ticks_to_rad; the negative speed gives exactly
// its mirror, -11.
TEST(MotorAdapter, DefaultCalibrationCommandsTicksPer5Ms) {
    FakeMotor motor;
    MotorAdapter adapter(&motor);
    adapter.setVelocity(10.0, 0.01);
    adapter.setVelocity(-10.0, 0.01);
    EXPECT_EQ(motor.velocities, (std::vector<int>{11, -11}));
}

// Doubling ticks_to_rad roughly halves the command, 11 to 6 after rounding; a zero or NaN
// calibration yields 0 rather than a division by zero.
TEST(MotorAdapter, ReadsTheCalibrationAfreshOnEveryCommand) {
    FakeMotor motor;
    MotorAdapter adapter(&motor);
    adapter.setVelocity(10.0, 0.0);
    motor.calibration.ticks_to_rad *= 2.0;
    adapter.setVelocity(10.0, 0.0);
    motor.calibration.ticks_to_rad = 0.0;
    adapter.setVelocity(10.0, 0.0);
    motor.calibration.ticks_to_rad = kNaN;
    adapter.setVelocity(10.0, 0.0);
    EXPECT_EQ(motor.velocities, (std::vector<int>{11, 6, 0, 0}));
}

// The first setVelocity still sends a command, but its encoder read only records position 1000 as
// the baseline, so the estimate stays 0 until the second call measures the 10-tick move.
TEST(MotorAdapter, FirstUpdateOnlyTakesTheBaselineAndTheSecondMeasures) {
    FakeMotor motor;
    motor.position = 1000;
    MotorAdapter adapter(&motor);
    adapter.setVelocity(5.0, 0.01);
    EXPECT_EQ(motor.velocities.size(), 1u);
    EXPECT_EQ(adapter.getVelocity(), 0.0);
    motor.position = 1010;
    adapter.setVelocity(5.0, 0.01);
    // 10 ticks in 10 ms, half weight: 0.5 × 10 × (2π/1440) / 0.01.
    EXPECT_DOUBLE_EQ(adapter.getVelocity(), 0.5 * 10 * motor.calibration.ticks_to_rad / 0.01);
}

// Each step moves the estimate by alpha times the gap to the raw velocity; with the default weight
// of one half, three equal deltas give 0.5, 0.75 and 0.875 of raw.
TEST(MotorAdapter, FilterWeightsFollowTheCalibrationClampedToZeroToOne) {
    FakeMotor motor;
    MotorAdapter adapter(&motor);
    adapter.updateEncoderVelocity(0.1);
    const double raw = 10 * motor.calibration.ticks_to_rad / 0.1;
    std::vector<double> seen;
    for (int i = 0; i < 3; ++i) {
        motor.position += 10;
        adapter.updateEncoderVelocity(0.1);
        seen.push_back(adapter.getVelocity() / raw);
    }
    EXPECT_DOUBLE_EQ(seen[0], 0.5);
    EXPECT_DOUBLE_EQ(seen[1], 0.75);
    EXPECT_DOUBLE_EQ(seen[2], 0.875);

    motor.calibration.vel_lpf_alpha = -1.0;  // below 0: unchanged
    motor.position += 10;
    adapter.updateEncoderVelocity(0.1);
    EXPECT_DOUBLE_EQ(adapter.getVelocity() / raw, 0.875);
    motor.calibration.vel_lpf_alpha = kNaN;  // like 0
    motor.position += 10;
    adapter.updateEncoderVelocity(0.1);
    EXPECT_DOUBLE_EQ(adapter.getVelocity() / raw, 0.875);
    // Clamped to 1, the estimate jumps straight to the raw velocity of a 20-tick delta, twice the
    // 10-tick raw.
    motor.calibration.vel_lpf_alpha = 3.0;  // above 1: the raw velocity
    motor.position += 20;
    adapter.updateEncoderVelocity(0.1);
    EXPECT_DOUBLE_EQ(adapter.getVelocity() / raw, 2.0);
}

// A time step that is zero, negative or NaN still commands the motor but never reads its position,
// so positionReads stays 0.
TEST(MotorAdapter, NonPositiveOrNaNTimeStepCommandsButReadsNoEncoder) {
    FakeMotor motor;
    MotorAdapter adapter(&motor);
    for (double dt : {0.0, -0.01, kNaN}) {
        adapter.setVelocity(10.0, dt);
    }
    EXPECT_EQ(motor.velocities.size(), 3u);
    EXPECT_EQ(motor.positionReads, 0);
    adapter.updateEncoderVelocity(0.01);  // the first real update: baseline only
    motor.position = 5;
    // The position moved to 5 but the zero step measures nothing; the next positive step picks up
    // the move.
    adapter.updateEncoderVelocity(0.0);
    EXPECT_EQ(adapter.getVelocity(), 0.0);
    adapter.updateEncoderVelocity(0.01);
    EXPECT_GT(adapter.getVelocity(), 0.0);
}

// A denormal step would blow the raw velocity up to infinity, so the estimate is kept unchanged
// instead.
TEST(MotorAdapter, VanishingTimeStepLeavesTheEstimateFinite) {
    FakeMotor motor;
    MotorAdapter adapter(&motor);
    adapter.updateEncoderVelocity(0.01);
    motor.position = 10;
    adapter.updateEncoderVelocity(0.01);
    const double before = adapter.getVelocity();
    motor.position = 20;
    adapter.updateEncoderVelocity(std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(adapter.getVelocity(), before);
    motor.position = 30;  // the baseline moved on: 10 ticks again
    adapter.updateEncoderVelocity(0.01);
    // Second filtered sample of 10 ticks: 0.5 of raw from before plus half the remaining gap gives
    // 0.75.
    EXPECT_DOUBLE_EQ(adapter.getVelocity(), 0.75 * 10 * motor.calibration.ticks_to_rad / 0.01);
}

// After a reset the next reading only re-baselines, so the jump from 10 to 5000 never shows as
// velocity.
TEST(MotorAdapter, ResetEncoderTrackingZeroesAtOnceAndTakesANewBaseline) {
    FakeMotor motor;
    MotorAdapter adapter(&motor);
    adapter.updateEncoderVelocity(0.01);
    motor.position = 10;
    adapter.updateEncoderVelocity(0.01);
    ASSERT_NE(adapter.getVelocity(), 0.0);
    adapter.resetEncoderTracking();
    EXPECT_EQ(adapter.getVelocity(), 0.0);
    motor.position = 5000;
    adapter.updateEncoderVelocity(0.01);
    EXPECT_EQ(adapter.getVelocity(), 0.0);
    motor.position = 5010;
    adapter.updateEncoderVelocity(0.01);
    EXPECT_NE(adapter.getVelocity(), 0.0);
}

class AdapterLog : public drivetrain_fakes::LogCapture {};

// With the default calibration a delta of 7200 ticks passes silently, but -7201 logs a warning,
// zeroes the estimate and makes 99 the new baseline.
TEST_F(AdapterLog, JumpOf7200TicksIsAcceptedAnd7201RejectedWithAWarning) {
    FakeMotor motor(3);
    MotorAdapter adapter(&motor);
    motor.position = 100;
    adapter.updateEncoderVelocity(0.01);
    motor.position = 7300;
    EXPECT_EQ(stderrOf([&] { adapter.updateEncoderVelocity(0.01); }), "");
    EXPECT_GT(adapter.getVelocity(), 0.0);

    motor.position = 7300 - 7201;
    const std::string log = stderrOf([&] { adapter.updateEncoderVelocity(0.01); });
    EXPECT_NE(log.find("[warning] " + kKey +
                       " MotorAdapter::updateEncoderVelocity port=3 detected implausible delta -7201 ticks "
                       "(prev=7300, cur=99) \u2013 reinitializing baseline\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(adapter.getVelocity(), 0.0);
    motor.position = 109;  // measured from the new baseline, 99
    adapter.updateEncoderVelocity(0.01);
    // Half weight again because the rejected jump restarted the filter from zero.
    EXPECT_DOUBLE_EQ(adapter.getVelocity(), 0.5 * 10 * motor.calibration.ticks_to_rad / 0.01);
}

// A calibration that is not positive falls back to a fixed limit: the 500000-tick delta passes,
// while the 500001 delta from 500000 to 1000001 warns.
TEST_F(AdapterLog, WithoutAPositiveCalibrationTheJumpLimitIs500000Ticks) {
    FakeMotor motor;
    motor.calibration.ticks_to_rad = 0.0;
    MotorAdapter adapter(&motor);
    adapter.updateEncoderVelocity(0.01);
    motor.position = 500000;
    EXPECT_EQ(stderrOf([&] { adapter.updateEncoderVelocity(0.01); }), "");
    motor.position = 1000001;
    EXPECT_NE(stderrOf([&] { adapter.updateEncoderVelocity(0.01); }).find("implausible delta 500001 ticks"),
              std::string::npos);
}

// The jump from int minimum to int maximum, about 2^32 ticks, must pass without a warning and give
// a positive velocity, so the delta is formed without int overflow.
TEST_F(AdapterLog, TinyCalibrationAcceptsAnyJumpInsteadOfOverflowingTheLimit) {
    FakeMotor motor;
    motor.calibration.ticks_to_rad = 1e-300;  // ten π radians are far beyond any 64-bit tick count
    MotorAdapter adapter(&motor);
    motor.position = std::numeric_limits<int>::min();
    adapter.updateEncoderVelocity(0.01);
    motor.position = std::numeric_limits<int>::max();
    EXPECT_EQ(stderrOf([&] { adapter.updateEncoderVelocity(0.01); }), "");
    EXPECT_GT(adapter.getVelocity(), 0.0);
}

// A null motor warns once, at construction; later calls log nothing and clear the saturation flag.
TEST_F(AdapterLog, NullMotorWarnsOnceAndMakesEveryOperationANoOp) {
    const std::string log = stderrOf([&] {
        MotorAdapter adapter(nullptr);
        bool saturated = true;
        adapter.setVelocity(5.0, 0.01, &saturated);
        EXPECT_FALSE(saturated);
        adapter.updateEncoderVelocity(0.01);
        adapter.brake();
        EXPECT_EQ(adapter.getVelocity(), 0.0);
        EXPECT_EQ(adapter.motor(), nullptr);
    });
    const std::string warning = "[warning] " + kKey + " MotorAdapter constructed with null motor pointer\n";
    EXPECT_NE(log.find(warning), std::string::npos) << log;
    // The first and last "[warning]" coincide only if exactly one warning was logged.
    EXPECT_EQ(log.find("[warning]"), log.rfind("[warning]")) << log;
}

// The saturation flag is cleared even for a 1e12 rad/s command, and brake reaches the motor
// exactly once.
TEST(MotorAdapter, NeverReportsSaturationAndBrakesItsMotor) {
    FakeMotor motor;
    MotorAdapter adapter(&motor);
    bool saturated = true;
    adapter.setVelocity(1e12, 0.01, &saturated);
    EXPECT_FALSE(saturated);
    adapter.brake();
    EXPECT_EQ(motor.brakes, 1);
}

}  // namespace
