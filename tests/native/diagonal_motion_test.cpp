/*
 * Checks DiagonalMotion through the shared motion fixture, whose rig holds a fake odometry source,
 * fake kinematics and live tuning. Each test builds a motion from a towards() config, steps it
 * with update(kDt), then reads the recorded odometry calls, the kinematics commands and the
 * telemetry records. The first update starts the motion by capturing the start pose, and later
 * updates run full cycles. The cases cover how one profiled speed is split between vx and vy by
 * the direction angle, progress and cross-track in the start frame, heading hold, derating while
 * saturated, unbounded telemetry, completion, warnings for invalid steps, and refusal of
 * non-finite configs.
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
#include "libkelm-motion/src/diagonal_motion.hpp"
#include "motion_test_support.hpp"

using libkelm::motion::DiagonalMotion;
using libkelm::motion::DiagonalMotionConfig;
using motion_test::invalidArgumentOf;
using motion_test::MotionFixture;

namespace {

// Control step in seconds passed to every valid update.
constexpr double kDt = 0.1;
constexpr double kPi = std::numbers::pi;
// Used both as an invalid step and as a non-finite config field.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Float positions and headings of the odometry source, widened.
constexpr double kFloatTolerance = 1e-6;
// The first command of a run from rest: setpoint (0.005, 0.1) at 1 m/s and 1 m/s², 0.1 + kp 2 × 0.005.
constexpr double kFirstSpeed = 0.11;

// Sets only direction, distance and target heading. Every other field keeps its default, so the
// tuning comes from the rig alone.
DiagonalMotionConfig towards(double angle, double distance, double targetHeading = 0.0) {
    DiagonalMotionConfig config;
    config.angle_rad = angle;
    config.distance_m = distance;
    config.target_heading_rad = targetHeading;
    return config;
}

using DiagonalMotionTest = MotionFixture<DiagonalMotion, DiagonalMotionConfig>;

}  // namespace

// Start reads the pose once. Each cycle then advances the odometry before reading pose and yaw, so
// the cycle measures the newest estimate.
TEST_F(DiagonalMotionTest, ReadsThePoseAtStartAndPoseThenYawAfterEachOdometryUpdate) {
    DiagonalMotion motion = makeMotion(towards(0.5, 1.0));
    motion.update(kDt);
    EXPECT_EQ(rig.odometry.calls, (std::vector<std::string>{"getPose", "update", "getPose", "getYaw"}));
}

// Direction angle and signed distance, with the vx and vy expected on the first command.
struct SplitCase {
    double angle;
    double distance;
    double vx;
    double vy;

    // Labels a case in test output by its inputs only.
    friend void PrintTo(const SplitCase& c, std::ostream* out) {
        *out << "angle=" << c.angle << " distance=" << c.distance;
    }
};

class DiagonalMotionSplit : public DiagonalMotionTest, public testing::WithParamInterface<SplitCase> {};

// The lateral limits are unusable: every direction runs on the forward axis' limits.
TEST_P(DiagonalMotionSplit, SplitsTheSpeedByTheDirection) {
    // Emptying the lateral limits shows that the split does not switch limits by direction.
    const SplitCase& c = GetParam();
    rig.tuning.lateral = {};
    DiagonalMotion motion = makeMotion(towards(c.angle, c.distance));
    motion.update(kDt);
    // A tolerance is needed because cos(pi/2) is about 6e-17, not 0, so the pi/2 case gives vx
    // near 7e-18.
    EXPECT_NEAR(lastCommand().vx, c.vx, 1e-15);
    EXPECT_NEAR(lastCommand().vy, c.vy, 1e-15);
    EXPECT_EQ(lastCommand().wz, 0.0);
    // The primary controller output has the sign of the distance and the full first-cycle size
    // whatever the angle. The angle only decides how that speed is shared between the axes.
    EXPECT_DOUBLE_EQ(motion.getTelemetry().front().pid_primary_raw, std::copysign(kFirstSpeed, c.distance));
}

// The four axis directions, one diagonal split by cos and sin (0.11 × 0.7071 on each axis), and
// two negative distances that reverse the command along the same direction.
INSTANTIATE_TEST_SUITE_P(
    Table, DiagonalMotionSplit,
    testing::Values(SplitCase{0.0, 1.0, kFirstSpeed, 0.0}, SplitCase{kPi / 2, 1.0, 0.0, kFirstSpeed},
                    SplitCase{kPi, 1.0, -kFirstSpeed, 0.0}, SplitCase{-kPi / 2, 1.0, 0.0, -kFirstSpeed},
                    SplitCase{kPi / 4, 1.0, kFirstSpeed * std::cos(kPi / 4), kFirstSpeed * std::sin(kPi / 4)},
                    SplitCase{0.0, -1.0, -kFirstSpeed, 0.0}, SplitCase{kPi / 2, -1.0, 0.0, -kFirstSpeed}));

// Direction angle, with the progress and cross-track expected after a 0.3 m move along the start
// heading.
struct FrameCase {
    double angle;
    double position;
    double crossTrack;

    friend void PrintTo(const FrameCase& c, std::ostream* out) { *out << "angle=" << c.angle; }
};

class DiagonalMotionFrame : public DiagonalMotionTest, public testing::WithParamInterface<FrameCase> {};

// The robot starts at (1, 2) facing +y and moves 0.3 m straight ahead of its start heading.
TEST_P(DiagonalMotionFrame, MeasuresProgressAndCrossTrackAlongTheDirectionOfTheStartFrame) {
    const FrameCase& c = GetParam();
    // The target heading equals the pose heading, so no yaw error disturbs the measurement.
    DiagonalMotion motion = makeMotion(towards(c.angle, 1.0, kPi / 2));
    // Placed before start() so that the start frame is captured at (1, 2) facing +y.
    rig.odometry.place(1.0, 2.0, kPi / 2);
    motion.start();
    rig.odometry.place(1.0, 2.3, kPi / 2);
    motion.update(kDt);
    const auto& record = motion.getTelemetry().front();
    // The angle is measured from the start heading. At pi/2 the direction points left, so the move
    // straight ahead is 0.3 to its right (cross-track −0.3). At pi/4 both terms are 0.3 × 0.7071.
    EXPECT_NEAR(record.position_m, c.position, kFloatTolerance);
    EXPECT_NEAR(record.cross_track_m, c.crossTrack, kFloatTolerance);
    // Heading is reported in the odometry frame, not relative to the direction.
    EXPECT_NEAR(record.heading_rad, kPi / 2, kFloatTolerance);
}

INSTANTIATE_TEST_SUITE_P(Table, DiagonalMotionFrame,
                         testing::Values(FrameCase{0.0, 0.3, 0.0}, FrameCase{kPi / 2, 0.0, -0.3},
                                         FrameCase{-kPi / 2, 0.0, 0.3}, FrameCase{kPi, -0.3, 0.0},
                                         FrameCase{kPi / 4, 0.3 / std::sqrt(2.0), -0.3 / std::sqrt(2.0)}));

TEST_F(DiagonalMotionTest, HoldsTheTargetHeadingWithTheHeadingGains) {
    // The pose heading defaults to zero, so the yaw error is the whole 0.5 rad target.
    DiagonalMotion motion = makeMotion(towards(0.0, 1.0, 0.5));
    motion.update(kDt);
    EXPECT_DOUBLE_EQ(lastCommand().wz, 1.0);  // kp 2 × 0.5, no derivative on the first step
    EXPECT_DOUBLE_EQ(motion.getTelemetry().front().yaw_error_rad, 0.5);
    EXPECT_DOUBLE_EQ(motion.getTelemetry().front().pid_heading_raw, 1.0);
}

TEST_F(DiagonalMotionTest, DeratesTheSpeedWhileSaturatedWithAHeadingError) {
    // A saturated drive plus a 0.02 rad heading error makes every cycle derate.
    rig.kinematics->saturated = true;
    DiagonalMotion motion = makeMotion(towards(kPi / 2, 1.0, 0.02));
    for (int cycle = 0; cycle < 4; ++cycle) {
        motion.update(kDt);
    }
    const auto& records = motion.getTelemetry();
    // Starts at 1 and is multiplied by 0.9 after each saturated cycle: 1, 0.9, 0.81, 0.729.
    const std::vector<double> expected{1.0, 0.9, 0.81, 0.729};
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_NEAR(records[i].speed_scale, expected[i], 1e-12) << i;
        EXPECT_EQ(records[i].heading_scale, 1.0);
        EXPECT_TRUE(records[i].saturated);
        // At pi/2 the whole speed goes to vy. It is clamped to the 1 m/s limit before the scale is
        // applied.
        EXPECT_NEAR(records[i].cmd_vy_mps, std::clamp(records[i].pid_primary_raw, -1.0, 1.0) * expected[i], 1e-12);
    }
}

TEST_F(DiagonalMotionTest, TelemetryKeepsEveryRecord) {
    // 1000 m is far enough that the motion is still running after 3100 cycles of 0.1 s.
    DiagonalMotion motion = makeMotion(towards(0.3, 1000.0));
    for (int cycle = 0; cycle < 3100; ++cycle) {
        motion.update(kDt);
    }
    // 3100 records kept. None was dropped, because the first record still carries the first
    // cycle's time.
    ASSERT_EQ(motion.getTelemetry().size(), 3100u);
    EXPECT_DOUBLE_EQ(motion.getTelemetry().front().time_s, kDt);
}

TEST_F(DiagonalMotionTest, CompletionAlwaysHardStops) {
    // A zero distance completes on the first update, before any record is written.
    DiagonalMotion motion = makeMotion(towards(1.0, 0.0));
    motion.update(kDt);
    EXPECT_TRUE(motion.isFinished());
    EXPECT_EQ(rig.kinematics->hardStops, 1);
    EXPECT_TRUE(motion.getTelemetry().empty());
}

TEST_F(DiagonalMotionTest, InvalidStepsWarnUnderTheDiagonalMotionKeyWithoutTouchingTheOdometry) {
    DiagonalMotion motion = makeMotion(towards(0.3, 1.0));
    testing::internal::CaptureStderr();
    motion.update(0.0);
    motion.update(kNaN);
    const std::string log = testing::internal::GetCapturedStderr();
    // The warning carries the source path as its logger key, and prints dt with six decimals
    // followed by "s".
    EXPECT_NE(log.find("[modules/libkelm-motion/src/diagonal_motion] DiagonalMotion::update called with invalid "
                       "dt=0.000000s (must be > 0)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("DiagonalMotion::update called with invalid dt=nans (must be > 0)"), std::string::npos) << log;
    // Only the start's pose read happened: invalid steps neither advance nor read the odometry.
    EXPECT_EQ(rig.odometry.calls, std::vector<std::string>{"getPose"});
    EXPECT_TRUE(rig.kinematics->commands.empty());

    // Raising this source's threshold to error silences the next warning.
    logging::set_file_level("diagonal_motion", logging::Level::error);
    testing::internal::CaptureStderr();
    motion.update(-1.0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(DiagonalMotionTest, UnusableLimitsRaiseUnlessAlreadyAtTheTarget) {
    // Empty tuning leaves no usable speed or acceleration limit.
    rig.tuning = {};
    DiagonalMotion moving = makeMotion(towards(0.3, 1.0));
    // The limits are refused before anything is commanded.
    EXPECT_THROW(moving.update(kDt), std::invalid_argument);
    EXPECT_TRUE(rig.kinematics->commands.empty());
    DiagonalMotion done = makeMotion(towards(0.3, 0.0));
    // At the target, completion is decided before the limits are needed, so no error is raised.
    done.update(kDt);
    EXPECT_TRUE(done.isFinished());
}

// A complete config, given positionally, and the exact message it must raise.
struct BadConfigCase {
    DiagonalMotionConfig config;
    const char* message;

    friend void PrintTo(const BadConfigCase& c, std::ostream* out) { *out << c.message; }
};

class DiagonalMotionBadConfig : public DiagonalMotionTest, public testing::WithParamInterface<BadConfigCase> {};

TEST_P(DiagonalMotionBadConfig, IsRefusedAtEveryStartBeforeAnythingIsRead) {
    DiagonalMotion motion = makeMotion(GetParam().config);
    // A refused start leaves the motion unstarted, so the second update validates again and raises
    // the same message.
    EXPECT_EQ(invalidArgumentOf([&] { motion.update(kDt); }), GetParam().message);
    EXPECT_EQ(invalidArgumentOf([&] { motion.update(kDt); }), GetParam().message);
    // Validation precedes the start's pose read.
    EXPECT_TRUE(rig.odometry.calls.empty());
    EXPECT_TRUE(rig.kinematics->commands.empty());
}

// One non-finite field per case (NaN angle, infinite distance, NaN target heading); each message
// names its field.
INSTANTIATE_TEST_SUITE_P(
    NaNAndInfinity, DiagonalMotionBadConfig,
    testing::Values(BadConfigCase{{kNaN, 1.0, 1.0, 0.0}, "DiagonalMotion: angle_rad must be finite"},
                    BadConfigCase{{0.3, INFINITY, 1.0, 0.0}, "DiagonalMotion: distance_m must be finite"},
                    BadConfigCase{{0.3, 1.0, 1.0, kNaN}, "DiagonalMotion: target_heading_rad must be finite"}));
