/*
 * Checks LinearMotion through the shared motion fixture, driving a fake odometry source and fake
 * kinematics with update steps and inspecting odometry calls, commands and telemetry. The first
 * update starts the motion from the current pose. Every later cycle advances the odometry, reads
 * pose and heading, profiles a setpoint along the chosen axis, then commands a clamped, derated
 * speed plus a heading correction or an override. The cases also cover completion and what follows
 * it, live versus copied tuning, telemetry trimming, warm restarts, settling, and refusal of
 * invalid steps, unusable limits and non-finite inputs.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/logging.hpp"
#include "libkelm-motion/src/linear_motion.hpp"
#include "motion_test_support.hpp"

using libkelm::motion::LinearAxis;
using libkelm::motion::LinearMotion;
using libkelm::motion::LinearMotionConfig;
using libkelm::motion::PidType;
using libkelm::motion::UnifiedMotionPidConfig;
using motion_test::invalidArgumentOf;
using motion_test::MotionFixture;

namespace {

constexpr double kDt = 0.1;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Float positions of the odometry source, widened: good to about 1e-7 m.
constexpr double kFloatTolerance = 1e-6;

// Sets only the distance; axis, target heading and speed scale keep their defaults.
LinearMotionConfig forward(double distance) {
    LinearMotionConfig config;
    config.distance_m = distance;
    return config;
}

using LinearMotionTest = MotionFixture<LinearMotion, LinearMotionConfig>;

// A distance controller so strong that every command hits the speed limit.
void saturateTheDistanceController(UnifiedMotionPidConfig& tuning) {
    // Any error beyond a few millimetres then asks for more than the 1 m/s limit.
    tuning.distance.kp = 500.0;
}

}  // namespace

TEST(MotionFramework, PidTypeSelectsTheGainSetAndAnyOtherValueMeansDistance) {
    UnifiedMotionPidConfig tuning;
    tuning.distance.kp = 7.0;
    tuning.heading.kp = 3.0;
    // The first step of a fresh controller has no derivative: the output is kp × error.
    EXPECT_EQ(createPidController(tuning, PidType::Distance)->update(1.0, kDt), 7.0);
    EXPECT_EQ(createPidController(tuning, PidType::Heading)->update(1.0, kDt), 3.0);
    // An unknown enum value falls back to the distance gains, giving 7.
    EXPECT_EQ(createPidController(tuning, static_cast<PidType>(5))->update(1.0, kDt), 7.0);
}

TEST_F(LinearMotionTest, FirstUpdateStartsAndThenRunsAFullCycle) {
    LinearMotion motion = makeMotion(forward(1.0));
    motion.update(kDt);

    // The start reads the pose once, then the cycle advances the odometry and reads pose and
    // heading.
    EXPECT_EQ(rig.odometry.calls, (std::vector<std::string>{"getPose", "update", "getPose", "getHeading"}));
    // The odometry is stepped with the same dt as the motion.
    EXPECT_EQ(rig.odometry.steps, std::vector<double>{kDt});
    // Setpoint (0.005, 0.1); command = 1.0 × 0.1 + kp 2 × 0.005.
    ASSERT_EQ(rig.kinematics->commands.size(), 1u);
    EXPECT_DOUBLE_EQ(lastCommand().vx, 0.11);
    EXPECT_EQ(lastCommand().vy, 0.0);
    EXPECT_EQ(lastCommand().wz, 0.0);
    ASSERT_EQ(motion.getTelemetry().size(), 1u);
    const auto& record = motion.getTelemetry().front();
    EXPECT_DOUBLE_EQ(record.time_s, kDt);
    EXPECT_DOUBLE_EQ(record.setpoint_position_m, 0.005);
    EXPECT_DOUBLE_EQ(record.predicted_m, 0.005);
    EXPECT_DOUBLE_EQ(record.setpoint_velocity_mps, 0.1);
    EXPECT_DOUBLE_EQ(record.pid_primary_raw, 0.11);
    // Nothing has moved, so the whole 1 m remains.
    EXPECT_EQ(record.distance_error_m, 1.0);
    EXPECT_EQ(record.actual_error_m, 1.0);
    EXPECT_EQ(record.target_m, 1.0);
    EXPECT_EQ(record.speed_scale, 1.0);
    EXPECT_FALSE(record.saturated);
    EXPECT_FALSE(motion.isFinished());
}

TEST_F(LinearMotionTest, EachCycleUpdatesTheOdometryBeforeReadingPoseAndHeading) {
    LinearMotion motion = makeMotion(forward(1.0));
    motion.start();
    // Clearing after start() leaves only the calls made by the cycles.
    rig.odometry.calls.clear();
    motion.update(kDt);
    motion.update(kDt);
    EXPECT_EQ(rig.odometry.calls, (std::vector<std::string>{"update", "getPose", "getHeading", "update", "getPose",
                                                            "getHeading"}));
}

// An invalid step and the warning it must produce.
struct InvalidStepCase {
    double dt;
    std::string warning;

    friend void PrintTo(const InvalidStepCase& c, std::ostream* out) { *out << "dt=" << c.dt; }
};

class LinearMotionInvalidStep : public LinearMotionTest, public testing::WithParamInterface<InvalidStepCase> {};

TEST_P(LinearMotionInvalidStep, OnlyStartsAndWarnsWithoutTouchingOdometryOrDrive) {
    const double dt = GetParam().dt;
    LinearMotion motion = makeMotion(forward(1.0));

    testing::internal::CaptureStderr();
    motion.update(dt);
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_NE(log.find(GetParam().warning), std::string::npos) << log;
    // Even an invalid step starts the motion, but nothing more is done.
    EXPECT_EQ(rig.odometry.calls, std::vector<std::string>{"getPose"});  // the start, nothing more
    EXPECT_TRUE(rig.kinematics->commands.empty());
    EXPECT_TRUE(motion.getTelemetry().empty());

    motion.update(kDt);
    // An invalid step after starting does not step the odometry, command, record or add time
    // either.
    motion.update(dt);
    EXPECT_EQ(rig.odometry.steps, std::vector<double>{kDt});
    EXPECT_EQ(rig.kinematics->commands.size(), 1u);
    ASSERT_EQ(motion.getTelemetry().size(), 1u);
    EXPECT_DOUBLE_EQ(motion.getTelemetry().back().time_s, kDt);
}

// Zero, negative and NaN steps; the warning prints dt with six decimals, or "nan", followed by
// "s".
INSTANTIATE_TEST_SUITE_P(
    ZeroNegativeNaN, LinearMotionInvalidStep,
    testing::Values(InvalidStepCase{0.0, "LinearMotion::update called with invalid dt=0.000000s (must be > 0)"},
                    InvalidStepCase{-0.1, "LinearMotion::update called with invalid dt=-0.100000s (must be > 0)"},
                    InvalidStepCase{kNaN, "LinearMotion::update called with invalid dt=nans (must be > 0)"}));

TEST_F(LinearMotionTest, WarningsAreFilteredByTheLinearMotionSourcePath) {
    // The threshold is keyed by the source path, so it silences only this motion's warnings.
    logging::set_file_level("linear_motion", logging::Level::error);
    LinearMotion motion = makeMotion(forward(1.0));
    testing::internal::CaptureStderr();
    motion.update(0.0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(LinearMotionTest, CompletesOnTheFirstUpdateAtTheTargetEvenWithZeroLimits) {
    // Zeroed tuning leaves no usable limit, yet completion is tested first.
    rig.tuning = UnifiedMotionPidConfig{};
    LinearMotion motion = makeMotion(forward(0.0));
    motion.update(kDt);

    EXPECT_TRUE(motion.isFinished());
    EXPECT_EQ(rig.kinematics->hardStops, 1);
    // The completing cycle commands zero before the hard stop and writes no record.
    ASSERT_EQ(rig.kinematics->commands.size(), 1u);  // the zero command of the completing cycle
    EXPECT_EQ(lastCommand().vx, 0.0);
    EXPECT_TRUE(motion.getTelemetry().empty());
}

TEST_F(LinearMotionTest, FinishedMotionKeepsCommandingZeroAndStepsTheDriveOnlyForPositiveSteps) {
    LinearMotion motion = makeMotion(forward(0.0));
    motion.update(kDt);
    rig.odometry.calls.clear();

    // Once finished, each positive step still commands zero and steps the drive with its dt.
    motion.update(kDt);
    EXPECT_EQ(rig.kinematics->commands.size(), 2u);
    EXPECT_EQ(rig.kinematics->steps.back(), kDt);
    motion.update(0.0);
    motion.update(kNaN);
    // Zero and NaN steps do nothing after completion.
    EXPECT_EQ(rig.kinematics->commands.size(), 2u);
    // Starting a finished motion neither reopens it, reads the pose nor brakes again.
    motion.start();
    EXPECT_TRUE(motion.isFinished());
    EXPECT_TRUE(rig.odometry.calls.empty());
    EXPECT_EQ(rig.kinematics->hardStops, 1);
}

TEST_F(LinearMotionTest, SuppressedHardStopStillCommandsZero) {
    LinearMotion motion = makeMotion(forward(0.0));
    // Only the hard stop is skipped; the zero command is still sent.
    motion.setSuppressHardStopOnComplete(true);
    motion.update(kDt);
    EXPECT_TRUE(motion.isFinished());
    EXPECT_EQ(rig.kinematics->hardStops, 0);
    ASSERT_EQ(rig.kinematics->commands.size(), 1u);
    EXPECT_EQ(lastCommand().vx, 0.0);
}

TEST_F(LinearMotionTest, UnusableLimitsRaiseInEveryActiveCycleWithoutCommanding) {
    rig.tuning = UnifiedMotionPidConfig{};
    LinearMotion motion = makeMotion(forward(1.0));
    for (int cycle = 0; cycle < 2; ++cycle) {
        // The profile rejects the zero speed limit after the odometry step of each cycle, and the
        // error does not end the motion.
        EXPECT_EQ(invalidArgumentOf([&] { motion.update(kDt); }), "TrapezoidalProfile: max_velocity must be positive");
    }
    EXPECT_TRUE(rig.kinematics->commands.empty());
    EXPECT_TRUE(motion.getTelemetry().empty());
    EXPECT_FALSE(motion.isFinished());
    EXPECT_EQ(rig.odometry.steps.size(), 2u);
}

TEST_F(LinearMotionTest, CommandIsClampedToTheSpeedLimitThenScaledByTheDerating) {
    saturateTheDistanceController(rig.tuning);
    rig.kinematics->saturated = true;
    // A heading of 0.05 against target 0 is the heading error that allows derating on saturated
    // cycles.
    rig.odometry.place(0.0, 0.0, 0.05);  // heading error 0.05 rad: every cycle derates
    LinearMotion motion = makeMotion(forward(1.0));
    for (int cycle = 0; cycle < 20; ++cycle) {
        motion.update(kDt);
    }
    double expectedSpeedScale = 1.0;
    for (const auto& record : motion.getTelemetry()) {
        EXPECT_NEAR(record.speed_scale, expectedSpeedScale, 1e-12);
        EXPECT_GT(record.pid_primary_raw, 1.0);
        EXPECT_DOUBLE_EQ(record.cmd_vx_mps, record.speed_scale);  // clamped to 1 m/s, then scaled
        EXPECT_DOUBLE_EQ(record.cmd_wz_radps, record.pid_heading_raw * record.heading_scale);
        EXPECT_TRUE(record.saturated);
        // The next scale is 0.9 × this one with a floor of 0.2: 1, 0.9, 0.81, and 0.9^16 ≈ 0.185
        // is lifted to 0.2 on the seventeenth record.
        expectedSpeedScale = std::max(expectedSpeedScale * 0.9, 0.2);
    }
    // Once the speed scale is at its floor, derating moves to the heading scale.
    EXPECT_LT(motion.getTelemetry().back().heading_scale, 1.0);  // the speed scale reached its minimum
}

TEST_F(LinearMotionTest, DeratingSettingsAndToleranceAreReadLiveWhileGainsAreCopied) {
    rig.kinematics->saturated = true;
    rig.odometry.place(0.0, 0.0, 0.05);
    LinearMotion motion = makeMotion(forward(1.0));
    // The motion already holds a copy of the gains, so the command stays at kp 2's 0.11.
    rig.tuning.distance.kp = 100.0;  // too late for this motion
    motion.update(kDt);
    EXPECT_DOUBLE_EQ(lastCommand().vx, 0.11);

    // The factor set here first shows in the third record: 0.9 × 0.5 = 0.45. The second still
    // carries the 0.9 derived with the old factor.
    rig.tuning.saturation_derating_factor = 0.5;
    motion.update(kDt);
    motion.update(kDt);
    EXPECT_DOUBLE_EQ(motion.getTelemetry()[1].speed_scale, 0.9);
    EXPECT_DOUBLE_EQ(motion.getTelemetry()[2].speed_scale, 0.45);

    // The tolerance is also read live: the pose 1 m short is inside 2 m, and the robot is still,
    // so the motion finishes.
    rig.tuning.distance_tolerance_m = 2.0;
    rig.odometry.place(0.0, 0.0, 0.0);
    motion.update(kDt);
    EXPECT_TRUE(motion.isFinished());
}

TEST_F(LinearMotionTest, OmegaOverrideReachesWzUnscaledAndPersistsAcrossRestarts) {
    // A minimum scale of 1 leaves the speed scale nothing to give, so derating falls on the
    // heading scale.
    rig.tuning.saturation_min_scale = 1.0;  // the heading scale derates from the first saturated cycle
    rig.kinematics->saturated = true;
    rig.odometry.place(0.0, 0.0, 0.05);
    LinearMotion motion = makeMotion(forward(1.0));
    motion.setOmegaOverride(0.7);
    motion.update(kDt);
    motion.update(kDt);
    const auto& record = motion.getTelemetry().back();
    EXPECT_DOUBLE_EQ(record.heading_scale, 0.85);
    // The override reaches wz without the 0.85 heading scale and is also what telemetry shows as
    // the heading output.
    EXPECT_EQ(record.cmd_wz_radps, 0.7);
    EXPECT_EQ(record.pid_heading_raw, 0.7);

    // The override is not cleared by a warm restart.
    motion.startWarm(0.0, 0.0);
    motion.update(kDt);
    EXPECT_EQ(lastCommand().wz, 0.7);
}

TEST_F(LinearMotionTest, HeadingControllerDoesNotAdvanceWhileOverridden) {
    LinearMotion motion = makeMotion(forward(1.0));
    motion.setOmegaOverride(0.3);
    rig.odometry.place(0.0, 0.0, 0.1);
    motion.update(kDt);
    rig.odometry.place(0.0, 0.0, 0.2);
    motion.update(kDt);
    motion.clearOmegaOverride();
    rig.odometry.place(0.0, 0.0, 0.4);
    motion.update(kDt);
    // A controller stepped for the first time has no derivative: kp 2 × error −0.4.
    EXPECT_NEAR(motion.getTelemetry().back().pid_heading_raw, 2.0 * -0.4, 1e-6);
}

TEST_F(LinearMotionTest, TelemetryIsCutToTheNewest1500RecordsAt3000) {
    // 100 m is not reached within 3000 cycles of 0.01 s.
    LinearMotion motion = makeMotion(forward(100.0));
    for (int cycle = 0; cycle < 3000; ++cycle) {
        motion.update(0.01);
    }
    EXPECT_EQ(motion.getTelemetry().size(), 3000u);
    // The 3001st record trims the log to the newest 1500 and appends itself, leaving 1501 in time
    // order.
    motion.update(0.01);
    const auto& telemetry = motion.getTelemetry();
    ASSERT_EQ(telemetry.size(), 1501u);
    EXPECT_NEAR(telemetry.front().time_s, 15.01, 1e-9);  // written 1500 cycles before the newest
    EXPECT_NEAR(telemetry.back().time_s, 30.01, 1e-9);
    EXPECT_TRUE(std::is_sorted(telemetry.begin(), telemetry.end(),
                               [](const auto& a, const auto& b) { return a.time_s < b.time_s; }));
}

TEST_F(LinearMotionTest, WarmStartRestartsFromTheCurrentPoseWithTheInitialVelocity) {
    LinearMotion motion = makeMotion(forward(1.0));
    motion.update(kDt);
    rig.odometry.place(0.5, 0.0, 0.0);
    // The second argument is the initial velocity; the warm start also drops the old telemetry and
    // resets the time.
    motion.startWarm(0.25, 0.3);

    EXPECT_EQ(motion.getFilteredVelocity(), 0.3);
    EXPECT_TRUE(motion.getTelemetry().empty());
    motion.update(kDt);
    const auto& record = motion.getTelemetry().front();
    EXPECT_DOUBLE_EQ(record.time_s, kDt);
    EXPECT_NEAR(record.position_m, 0.0, kFloatTolerance);  // the start frame was captured afresh
    // From setpoint (0, 0.3): still accelerating after 0.1 s.
    EXPECT_DOUBLE_EQ(record.setpoint_velocity_mps, 0.4);
    EXPECT_DOUBLE_EQ(record.setpoint_position_m, 0.035);
}

TEST_F(LinearMotionTest, WarmStartReopensAFinishedMotion) {
    LinearMotion motion = makeMotion(forward(0.0));
    motion.update(kDt);
    ASSERT_TRUE(motion.isFinished());
    // A warm start clears the finished state and seeds the velocity filter.
    motion.startWarm(0.0, 0.3);
    EXPECT_FALSE(motion.isFinished());
    EXPECT_EQ(motion.getFilteredVelocity(), 0.3);
}

TEST_F(LinearMotionTest, LateralMotionCommandsVyWithTheLateralLimitsAndForwardCrossTrack) {
    saturateTheDistanceController(rig.tuning);
    // The first lateral limit, 0.5, caps vy, as the command below shows.
    rig.tuning.lateral = {0.5, 1.0, 0.0};
    LinearMotionConfig config = forward(1.0);
    config.axis = LinearAxis::Lateral;
    LinearMotion motion = makeMotion(config);
    motion.start();
    rig.odometry.place(0.2, 0.0, 0.0);
    motion.update(kDt);

    EXPECT_EQ(lastCommand().vx, 0.0);
    EXPECT_EQ(lastCommand().vy, 0.5);
    const auto& record = motion.getTelemetry().back();
    // On the lateral axis, movement along the start heading is measured as cross-track, and the
    // progress stays 0.
    EXPECT_NEAR(record.cross_track_m, 0.2, kFloatTolerance);
    EXPECT_EQ(record.position_m, 0.0);
}

TEST_F(LinearMotionTest, MeasuresInTheFrameOfTheStartPose) {
    rig.odometry.place(1.0, 2.0, std::numbers::pi / 2.0);
    LinearMotion motion = makeMotion(forward(1.0));
    motion.start();
    // Facing +y, the move is 0.3 along the heading, and −0.1 in x is to the robot's left.
    rig.odometry.place(0.9, 2.3, std::numbers::pi / 2.0);  // 0.3 ahead, 0.1 to the left
    motion.update(kDt);
    const auto& record = motion.getTelemetry().back();
    EXPECT_NEAR(record.position_m, 0.3, kFloatTolerance);
    EXPECT_NEAR(record.cross_track_m, 0.1, kFloatTolerance);
    EXPECT_NEAR(record.heading_rad, std::numbers::pi / 2.0, kFloatTolerance);
    // Target heading 0 minus the measured pi/2.
    EXPECT_NEAR(record.yaw_error_rad, -std::numbers::pi / 2.0, kFloatTolerance);
}

TEST_F(LinearMotionTest, NegativeDistanceRunsTheProfileBackwards) {
    LinearMotion motion = makeMotion(forward(-0.4));
    motion.update(kDt);
    EXPECT_DOUBLE_EQ(lastCommand().vx, -0.11);
    // The setpoint and the command keep first-cycle sizes with the sign of the distance.
    EXPECT_DOUBLE_EQ(motion.getTelemetry().back().setpoint_position_m, -0.005);
}

struct SpeedScaleCase {
    double speedScale;
    double command;

    friend void PrintTo(const SpeedScaleCase& c, std::ostream* out) { *out << "speed_scale=" << c.speedScale; }
};

class LinearMotionSpeedScale : public LinearMotionTest, public testing::WithParamInterface<SpeedScaleCase> {};

// speed_scale is clamped to [0.01, 1] and scales the 1 m/s limit, which the saturated controller
// hits. −inf gives 0.01 and +inf gives 1.
TEST_P(LinearMotionSpeedScale, SpeedScaleIsClampedToOnePercentAndFull) {
    saturateTheDistanceController(rig.tuning);
    LinearMotionConfig config = forward(1.0);
    config.speed_scale = GetParam().speedScale;
    LinearMotion motion = makeMotion(config);
    motion.update(kDt);
    EXPECT_DOUBLE_EQ(lastCommand().vx, GetParam().command);
}

INSTANTIATE_TEST_SUITE_P(Table, LinearMotionSpeedScale,
                         testing::Values(SpeedScaleCase{0.0, 0.01}, SpeedScaleCase{-2.0, 0.01},
                                         SpeedScaleCase{0.5, 0.5}, SpeedScaleCase{3.0, 1.0},
                                         SpeedScaleCase{kInf, 1.0}, SpeedScaleCase{-kInf, 0.01}));

// A NaN speed scale leaves a NaN speed limit: the profile refuses it, after the completion test.
TEST_F(LinearMotionTest, NaNSpeedScaleFailsAtTheProfileStep) {
    LinearMotionConfig config = forward(1.0);
    config.speed_scale = kNaN;
    LinearMotion motion = makeMotion(config);
    // The failure comes after one odometry step, once completion has been ruled out.
    EXPECT_EQ(invalidArgumentOf([&] { motion.update(kDt); }), "TrapezoidalProfile: max_velocity must be positive");
    EXPECT_EQ(rig.odometry.steps, std::vector<double>{kDt});

    config.distance_m = 0.0;
    LinearMotion atTheTarget = makeMotion(config);
    // Zero distance completes before the NaN limit is ever used.
    atTheTarget.update(kDt);
    EXPECT_TRUE(atTheTarget.isFinished());
}

TEST_F(LinearMotionTest, HasReachedDistanceIgnoresVelocityAndDoesNotUpdateOdometry) {
    LinearMotion motion = makeMotion(forward(1.0));
    // Not started, so there is no start frame to measure from.
    EXPECT_FALSE(motion.hasReachedDistance());
    motion.update(kDt);
    rig.odometry.place(0.995, 0.0, 0.0);
    motion.update(kDt);  // arrives fast: not settled
    rig.odometry.calls.clear();
    // Only position is checked, with a single pose read and no odometry step.
    EXPECT_TRUE(motion.hasReachedDistance());
    EXPECT_FALSE(motion.isFinished());
    EXPECT_EQ(rig.odometry.calls, std::vector<std::string>{"getPose"});
    rig.odometry.place(0.9, 0.0, 0.0);
    // 0.1 m short is outside the tolerance.
    EXPECT_FALSE(motion.hasReachedDistance());
}

TEST_F(LinearMotionTest, SettlesOnlyOnceTheFilteredVelocityDropsBelowTheLimit) {
    LinearMotion motion = makeMotion(forward(1.0));
    // Starting first captures the origin, so the full 1 m jump lands in the first cycle's
    // velocity.
    motion.start();
    rig.odometry.place(1.0, 0.0, 0.0);
    int cycles = 0;
    while (!motion.isFinished() && cycles < 100) {
        motion.update(kDt);
        ++cycles;
    }
    // 0.3 × 1.0 / 0.1 = 3 m/s after the jump, then × 0.7 per still cycle: below 0.02 on cycle 16.
    EXPECT_EQ(cycles, 16);
}

TEST_F(LinearMotionTest, OdometryFailureReachesTheCallerAndLeavesTheMotionUsable) {
    LinearMotion motion = makeMotion(forward(1.0));
    rig.odometry.failingCall = "getPose";
    // A failing pose read while starting propagates as is.
    EXPECT_THROW(motion.update(kDt), std::runtime_error);  // while starting
    rig.odometry.failingCall = "getHeading";
    EXPECT_THROW(motion.update(kDt), std::runtime_error);  // in the active cycle
    EXPECT_TRUE(rig.kinematics->commands.empty());

    rig.odometry.failingCall.clear();
    motion.update(kDt);
    ASSERT_EQ(motion.getTelemetry().size(), 1u);
    EXPECT_DOUBLE_EQ(motion.getTelemetry().back().time_s, 2 * kDt);  // the failed cycle's time counts
    // Same as a fresh first cycle, so the failed cycle did not advance the profile.
    EXPECT_DOUBLE_EQ(lastCommand().vx, 0.11);
}

// A config with one bad field and the message it must raise.
struct NonFiniteCase {
    LinearMotionConfig config;
    std::string message;

    friend void PrintTo(const NonFiniteCase& c, std::ostream* out) { *out << c.message; }
};

// Changes a single double field of an otherwise valid config through a pointer to member.
LinearMotionConfig withField(double LinearMotionConfig::*field, double value) {
    LinearMotionConfig config = forward(1.0);
    config.*field = value;
    return config;
}

class LinearMotionNonFiniteConfig : public LinearMotionTest, public testing::WithParamInterface<NonFiniteCase> {};

TEST_P(LinearMotionNonFiniteConfig, IsRefusedWhenStartingBeforeAnythingChanges) {
    LinearMotion motion = makeMotion(GetParam().config);
    EXPECT_EQ(invalidArgumentOf([&] { motion.update(kDt); }), GetParam().message);
    // A warm start validates the config just as update does.
    EXPECT_EQ(invalidArgumentOf([&] { motion.startWarm(0.0, 0.0); }), GetParam().message);
    EXPECT_TRUE(rig.odometry.calls.empty());
    EXPECT_TRUE(rig.kinematics->commands.empty());
    // Neither refusal started the motion.
    EXPECT_FALSE(motion.hasReachedDistance());  // still not started
}

INSTANTIATE_TEST_SUITE_P(
    Table, LinearMotionNonFiniteConfig,
    testing::Values(
        NonFiniteCase{withField(&LinearMotionConfig::distance_m, kNaN), "LinearMotion: distance_m must be finite"},
        NonFiniteCase{withField(&LinearMotionConfig::distance_m, -kInf), "LinearMotion: distance_m must be finite"},
        NonFiniteCase{withField(&LinearMotionConfig::target_heading_rad, kNaN),
                      "LinearMotion: target_heading_rad must be finite"},
        NonFiniteCase{withField(&LinearMotionConfig::target_heading_rad, kInf),
                      "LinearMotion: target_heading_rad must be finite"}));

TEST_F(LinearMotionTest, NonFiniteOmegaOverrideOrWarmStartVelocityIsRefused) {
    LinearMotion motion = makeMotion(forward(1.0));
    motion.setOmegaOverride(0.5);
    // A refused override leaves the previous 0.5 in force.
    EXPECT_EQ(invalidArgumentOf([&] { motion.setOmegaOverride(kNaN); }), "LinearMotion: omega must be finite");
    motion.update(kDt);
    EXPECT_EQ(lastCommand().wz, 0.5);

    EXPECT_EQ(invalidArgumentOf([&] { motion.startWarm(0.0, kInf); }),
              "LinearMotion: initial_velocity_mps must be finite");
    // A refused warm start keeps the telemetry and the run it belongs to.
    ASSERT_EQ(motion.getTelemetry().size(), 1u);  // the run goes on unchanged
    motion.update(kDt);
    EXPECT_EQ(motion.getTelemetry().size(), 2u);
}
