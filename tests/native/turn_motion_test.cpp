/*
 * Drives TurnMotion through a shared fixture whose fake odometry records its calls and reports
 * placed headings, and whose fake kinematics records each velocity command and hard stop. The turn
 * reads the heading at start and after each odometry update, sums the heading changes wrapped into
 * [−π, π), and commands a pure rotation built from a trapezoidal profile, controller gains, a
 * static-friction term and a scaled angular limit. hasReachedAngle follows the summed turn. The
 * motion finishes once a filtered rate has also settled, then hard-stops unless that is
 * suppressed. Further cases cover warm restarts, ignored invalid steps and refused configurations.
 */
#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_names.hpp"
#include "libkelm-motion/src/turn_motion.hpp"
#include "motion_test_support.hpp"

using libkelm::motion::TurnConfig;
using libkelm::motion::TurnMotion;
using libkelm::motion::UnifiedMotionPidConfig;
using motion_test::invalidArgumentOf;
using motion_test::MotionFixture;
using motion_test::MotionRig;

namespace {

// At this step a heading change of 1 rad is a raw rate of 10 rad/s, of which the filter keeps 0.3.
constexpr double kDt = 0.1;
constexpr double kPi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// kS defaults to 0, so only the static-friction cases see it; every other field keeps its
// TurnConfig default.
TurnConfig turnBy(double angle, double kS = 0.0) {
    TurnConfig config;
    config.target_angle_rad = angle;
    config.kS = kS;
    return config;
}

class TurnMotionTest : public MotionFixture<TurnMotion, TurnConfig> {
protected:
    double lastWz() const { return rig.kinematics->commands.back().wz; }
};

}  // namespace

TEST_F(TurnMotionTest, ReadsTheHeadingAtStartAndAfterEachOdometryUpdate) {
    TurnMotion motion = makeMotion(turnBy(1.0));
    motion.update(kDt);
    motion.update(kDt);
    EXPECT_EQ(rig.odometry.calls,
              (std::vector<std::string>{"getHeading", "update", "getHeading", "update", "getHeading"}));
    // Setpoint (0.005, 0.1) of the profile with 1 rad/s and 1 rad/s²: 0.1 + kp 2 × 0.005.
    EXPECT_DOUBLE_EQ(rig.kinematics->commands.front().wz, 0.11);
    EXPECT_EQ(rig.kinematics->commands.front().vx, 0.0);
    EXPECT_EQ(rig.kinematics->commands.front().vy, 0.0);
}

struct WrapCase {
    const char* name;
    std::vector<double> headings;  // the first at start, then one per update
    double turned;

    friend void PrintTo(const WrapCase& c, std::ostream* out) { *out << c.name; }
};

class TurnMotionWrap : public TurnMotionTest, public testing::WithParamInterface<WrapCase> {};

// The turned angle is judged through hasReachedAngle: reached for a target equal to it, not for its
// mirror image.
TEST_P(TurnMotionWrap, SumsHeadingChangesWrappedIntoMinusPiToPi) {
    // Each sign gets a fresh rig and a directly built motion, so start reads the first placed
    // heading and nothing carries over from the other target.
    const WrapCase& c = GetParam();
    for (double target : {c.turned, -c.turned}) {
        MotionRig fresh;
        TurnMotion motion(fresh.context(), turnBy(target));
        fresh.odometry.place(0.0, 0.0, c.headings.front());
        motion.start();
        for (std::size_t i = 1; i < c.headings.size(); ++i) {
            fresh.odometry.place(0.0, 0.0, c.headings[i]);
            motion.update(kDt);
        }
        EXPECT_EQ(motion.hasReachedAngle(), target == c.turned) << "target " << target;
    }
}

// Across +π, 3 to −3 is −6, which wraps to 2π − 6 ≈ 0.283. In the revolution, the step from 3 to 4
// − 2π wraps back to 1, giving six steps of 1, and 6 − 2π to 0 adds 2π − 6, for 2π in all. A
// change of +π maps to −π.
INSTANTIATE_TEST_SUITE_P(
    Table, TurnMotionWrap,
    testing::Values(WrapCase{"across +pi", {3.0, -3.0}, 2.0 * kPi - 6.0},
                    WrapCase{"across -pi", {-3.0, 3.0}, 6.0 - 2.0 * kPi},
                    WrapCase{"full revolution of wrapped headings",
                             {0.0, 1.0, 2.0, 3.0, 4.0 - 2.0 * kPi, 5.0 - 2.0 * kPi, 6.0 - 2.0 * kPi, 0.0},
                             2.0 * kPi},
                    WrapCase{"a change of exactly +pi counts as -pi", {0.0, kPi}, -kPi},
                    WrapCase{"a change of exactly -pi stays -pi", {0.0, -kPi}, -kPi}));

// The heading is placed on the target before the first update, so the angle is reached at once and
// only the filtered rate delays completion.
TEST_F(TurnMotionTest, CompletesOnceTheFilteredRateHasSettledInsideTheTolerance) {
    TurnMotion motion = makeMotion(turnBy(0.5));
    EXPECT_FALSE(motion.hasReachedAngle());
    motion.start();
    rig.odometry.place(0.0, 0.0, 0.5);
    motion.update(kDt);  // rate 0.3 × 0.5 / 0.1 = 1.5 rad/s
    EXPECT_TRUE(motion.hasReachedAngle());
    // The rate decays by 0.7 a cycle: 1.5 × 0.7^9 ≈ 0.060, 1.5 × 0.7^10 ≈ 0.042 < 0.05.
    for (int cycle = 2; cycle <= 10; ++cycle) {
        motion.update(kDt);
        ASSERT_FALSE(motion.isFinished()) << cycle;
    }
    motion.update(kDt);
    EXPECT_TRUE(motion.isFinished());
    // Completion sends one hard stop and a final zero command, and hasReachedAngle stays true.
    EXPECT_EQ(rig.kinematics->hardStops, 1);
    EXPECT_EQ(lastWz(), 0.0);
    EXPECT_TRUE(motion.hasReachedAngle());
}

// A zero target finishes on the first update; with the hard stop suppressed, the zero command is
// the only one sent.
TEST_F(TurnMotionTest, SuppressedHardStopStillCommandsZero) {
    TurnMotion motion = makeMotion(turnBy(0.0));
    motion.setSuppressHardStopOnComplete(true);
    motion.update(kDt);
    EXPECT_TRUE(motion.isFinished());
    EXPECT_EQ(rig.kinematics->hardStops, 0);
    ASSERT_EQ(rig.kinematics->commands.size(), 1u);
    EXPECT_EQ(lastWz(), 0.0);
}

struct StaticFrictionCase {
    double kS;
    double tolerance;
    double error;
    double term;

    friend void PrintTo(const StaticFrictionCase& c, std::ostream* out) {
        *out << "kS=" << c.kS << " tolerance=" << c.tolerance << " error=" << c.error;
    }
};

class TurnMotionStaticFriction : public TurnMotionTest, public testing::WithParamInterface<StaticFrictionCase> {};

// With the angle controller and the feed-forward silenced, wz is the kS term alone. A warm start with a
// fast rate keeps the motion from completing inside the tolerance.
TEST_P(TurnMotionStaticFriction, AddsKsScaledByTheErrorOverTheTolerance) {
    // The expected term is kS · min(|error| / tolerance, 1) with the sign of the error: 0.2 ·
    // 0.0175 / 0.035 = 0.1 inside the band and the full 0.2 beyond it. A negative kS gives 0. With
    // a zero tolerance, any non-zero error gets the full kS and no error gets 0.
    const StaticFrictionCase& c = GetParam();
    rig.tuning.heading.kp = 0.0;
    rig.tuning.heading.kd = 0.0;
    rig.tuning.velocity_ff = 0.0;
    rig.tuning.angle_tolerance_rad = c.tolerance;
    TurnMotion motion = makeMotion(turnBy(c.error, c.kS));
    // Offset 0 and initial rate 1: with the heading unchanged, the filtered rate is 0.7 after this
    // update, far above the 0.05 settling level.
    motion.startWarm(0.0, 1.0);
    motion.update(kDt);
    ASSERT_FALSE(motion.isFinished());
    EXPECT_DOUBLE_EQ(lastWz(), c.term);
}

INSTANTIATE_TEST_SUITE_P(Table, TurnMotionStaticFriction,
                         testing::Values(StaticFrictionCase{0.2, 0.035, 0.0175, 0.1},
                                         StaticFrictionCase{0.2, 0.035, 0.5, 0.2},
                                         StaticFrictionCase{0.2, 0.035, -0.5, -0.2},
                                         StaticFrictionCase{-0.2, 0.035, 0.5, 0.0},
                                         StaticFrictionCase{0.2, 0.0, 0.5, 0.2},
                                         StaticFrictionCase{0.2, 0.0, -0.01, -0.2},
                                         StaticFrictionCase{0.2, 0.0, 0.0, 0.0},
                                         StaticFrictionCase{5.0, 0.035, 0.5, 1.0}));  // clamped to 1 rad/s

struct SpeedScaleCase {
    double speedScale;
    double maxWz;
};

class TurnMotionSpeedScale : public TurnMotionTest, public testing::WithParamInterface<SpeedScaleCase> {};

// A huge gain drives wz into the clamp of the scaled angular limit (1 rad/s).
TEST_P(TurnMotionSpeedScale, ScalesTheAngularLimitClampedToOnePercentToOne) {
    // The limit is 1 rad/s times speed_scale clamped to [0.01, 1]: 0 and −∞ give 0.01, 3 and +∞
    // give 1, so an infinite scale is clamped rather than refused.
    rig.tuning.heading.kp = 500.0;
    TurnConfig config = turnBy(1.0);
    config.speed_scale = GetParam().speedScale;
    TurnMotion motion = makeMotion(config);
    motion.update(kDt);
    EXPECT_DOUBLE_EQ(lastWz(), GetParam().maxWz);
}

INSTANTIATE_TEST_SUITE_P(Table, TurnMotionSpeedScale,
                         testing::Values(SpeedScaleCase{0.5, 0.5}, SpeedScaleCase{0.0, 0.01},
                                         SpeedScaleCase{3.0, 1.0}, SpeedScaleCase{INFINITY, 1.0},
                                         SpeedScaleCase{-INFINITY, 0.01}),
                         [](const auto& info) { return "SpeedScale" + case_names::number(info.param.speedScale); });

// This is the first step of the positive 1 rad turn, 0.1 + 2 × 0.005, with its sign flipped.
TEST_F(TurnMotionTest, NegativeTargetMirrorsTheProfile) {
    TurnMotion motion = makeMotion(turnBy(-1.0));
    motion.update(kDt);
    EXPECT_DOUBLE_EQ(lastWz(), -0.11);
}

TEST_F(TurnMotionTest, WarmStartReopensAFinishedTurnFromTheCurrentHeadingWithTheGivenRate) {
    TurnMotion motion = makeMotion(turnBy(1.0));
    motion.start();
    rig.odometry.place(0.0, 0.0, 1.0);
    for (int cycle = 0; cycle < 100 && !motion.isFinished(); ++cycle) {
        motion.update(kDt);
    }
    ASSERT_TRUE(motion.isFinished());
    const std::size_t commands = rig.kinematics->commands.size();
    // A refused warm start throws before touching any state, so the finished turn stays finished
    // and sends no command.
    EXPECT_EQ(invalidArgumentOf([&] { motion.startWarm(0.0, kNaN); }),
              "TurnMotion: initial_angular_velocity must be finite");
    EXPECT_TRUE(motion.isFinished()) << "a refused warm start changes nothing";

    rig.odometry.place(0.0, 0.0, 2.0);
    // The turned angle restarts from the heading read here, 2, and the filter is seeded with 0.5,
    // so the earlier completion no longer counts.
    motion.startWarm(7.0, 0.5);  // the offset is not used
    EXPECT_FALSE(motion.isFinished());
    EXPECT_EQ(motion.getFilteredVelocity(), 0.5);
    EXPECT_FALSE(motion.hasReachedAngle());
    rig.odometry.place(0.0, 0.0, 3.0);
    EXPECT_FALSE(motion.hasReachedAngle()) << "the turned angle moves only in update";
    motion.update(kDt);
    EXPECT_TRUE(motion.hasReachedAngle()) << "1 rad turned since the warm start";
    // 0.3 × 1 rad / 0.1 s + 0.7 × 0.5 = 3.35.
    EXPECT_DOUBLE_EQ(motion.getFilteredVelocity(), 0.3 * 1.0 / kDt + 0.7 * 0.5);
    EXPECT_EQ(rig.kinematics->commands.size(), commands + 1);
}

TEST_F(TurnMotionTest, InvalidStepsAreIgnoredSilentlyWithoutTouchingTheOdometry) {
    TurnMotion motion = makeMotion(turnBy(1.0));
    testing::internal::CaptureStderr();
    motion.update(0.0);
    motion.update(-0.1);
    motion.update(kNaN);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(rig.odometry.calls, std::vector<std::string>{"getHeading"});  // the start only
    EXPECT_TRUE(rig.kinematics->commands.empty());
}

TEST_F(TurnMotionTest, UnusableLimitsRaiseUnlessTheTurnIsAlreadyComplete) {
    // A default UnifiedMotionPidConfig leaves max_velocity not positive, so each update that needs
    // a profile step rethrows the profile's message and sends no command.
    rig.tuning = UnifiedMotionPidConfig{};
    TurnMotion moving = makeMotion(turnBy(1.0));
    for (int cycle = 0; cycle < 2; ++cycle) {
        EXPECT_EQ(invalidArgumentOf([&] { moving.update(kDt); }), "TrapezoidalProfile: max_velocity must be positive");
    }
    EXPECT_TRUE(rig.kinematics->commands.empty());

    // A zero target completes without the profile throwing, even with the same unusable limits.
    TurnMotion done = makeMotion(turnBy(0.0));
    done.update(kDt);
    EXPECT_TRUE(done.isFinished());
}

struct BadConfigCase {
    TurnConfig config;
    const char* message;

    friend void PrintTo(const BadConfigCase& c, std::ostream* out) { *out << c.message; }
};

class TurnMotionBadConfig : public TurnMotionTest, public testing::WithParamInterface<BadConfigCase> {};

// Every update retries the start and is refused again, startWarm is refused too, and no heading is
// read and no command sent.
TEST_P(TurnMotionBadConfig, IsRefusedAtEveryStartBeforeAnythingIsRead) {
    TurnMotion motion = makeMotion(GetParam().config);
    EXPECT_EQ(invalidArgumentOf([&] { motion.update(kDt); }), GetParam().message);
    EXPECT_EQ(invalidArgumentOf([&] { motion.update(kDt); }), GetParam().message);
    EXPECT_THROW(motion.startWarm(0.0, 0.0), std::invalid_argument);
    EXPECT_FALSE(motion.hasReachedAngle()) << "still not started";
    EXPECT_TRUE(rig.odometry.calls.empty());
    EXPECT_TRUE(rig.kinematics->commands.empty());
}

INSTANTIATE_TEST_SUITE_P(
    NaNAndInfinity, TurnMotionBadConfig,
    testing::Values(BadConfigCase{{kNaN, 1.0, 0.0}, "TurnMotion: target_angle_rad must be finite"},
                    BadConfigCase{{INFINITY, 1.0, 0.0}, "TurnMotion: target_angle_rad must be finite"},
                    BadConfigCase{{1.0, 1.0, INFINITY}, "TurnMotion: kS must be finite"}));
