/*
 * Exercises ArcMotion through MotionFixture, whose rig logs each odometry call and each kinematics
 * command and hard stop, and whose tuning holds the axis limits and heading gains. An update on an
 * unstarted motion starts it by reading the yaw, and each cycle then updates odometry and reads
 * the yaw again. The commanded turn rate is bounded by the tighter of the linear limits over the
 * radius and the angular limits. Table tests cover limits, command signs, long turns and refused
 * configurations; single tests cover completion, warm start, telemetry and ignored steps.
 */
#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libkelm-motion/src/arc_motion.hpp"
#include "motion_test_support.hpp"

using libkelm::motion::ArcMotion;
using libkelm::motion::ArcMotionConfig;
using libkelm::motion::AxisConstraints;
using libkelm::motion::UnifiedMotionPidConfig;
using motion_test::invalidArgumentOf;
using motion_test::MotionFixture;
using motion_test::MotionRig;

namespace {

// Every update uses this 0.1 s step, so a setpoint velocity after one cycle is the acceleration
// limit times 0.1.
constexpr double kDt = 0.1;
constexpr double kPi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Sets only radius, angle and lateral; every other field keeps the default of ArcMotionConfig.
ArcMotionConfig arc(double radius, double angle, bool lateral = false) {
    ArcMotionConfig config;
    config.radius_m = radius;
    config.arc_angle_rad = angle;
    config.lateral = lateral;
    return config;
}

using ArcMotionTest = MotionFixture<ArcMotion, ArcMotionConfig>;

}  // namespace

TEST_F(ArcMotionTest, ReadsTheYawAtStartAndAfterEachOdometryUpdate) {
    ArcMotion motion = makeMotion(arc(0.5, 1.0));
    motion.update(kDt);
    motion.update(kDt);
    // Two updates give five calls: one yaw read at the start, then an odometry update followed by
    // a yaw read for each cycle.
    EXPECT_EQ(rig.odometry.calls, (std::vector<std::string>{"getYaw", "update", "getYaw", "update", "getYaw"}));
}

// Expected first-cycle outputs for one radius, speed scale and pair of axis limits; in the
// expected numbers the first value of each AxisConstraints acts as the velocity limit and the
// second as the acceleration limit.
struct LimitCase {
    double radius;
    double speedScale;
    AxisConstraints linear;
    AxisConstraints angular;
    double maxTurnRate;
    double firstSetpointVelocity;

    friend void PrintTo(const LimitCase& c, std::ostream* out) {
        *out << "r=" << c.radius << " scale=" << c.speedScale;
    }
};

class ArcMotionLimits : public ArcMotionTest, public testing::WithParamInterface<LimitCase> {};

// A huge gain drives the turn rate into its clamp; the first setpoint velocity is acceleration × dt
// unless the (scaled) turn-rate limit is lower.
TEST_P(ArcMotionLimits, TurnRateLimitsComeFromTheTighterOfLinearOverRadiusAndAngular) {
    const LimitCase& c = GetParam();
    rig.tuning.linear = c.linear;
    rig.tuning.angular = c.angular;
    // A proportional heading gain of 500 saturates the turn-rate command on the first cycle, so
    // cmd_wz equals the limit itself.
    rig.tuning.heading.kp = 500.0;
    ArcMotionConfig config = arc(c.radius, 1.0);
    config.speed_scale = c.speedScale;
    ArcMotion motion = makeMotion(config);
    motion.update(kDt);

    const auto& record = motion.getTelemetry().front();
    EXPECT_DOUBLE_EQ(record.cmd_wz_radps, c.maxTurnRate);
    EXPECT_DOUBLE_EQ(record.setpoint_velocity_radps, c.firstSetpointVelocity);
    // Forward speed is the turn rate times the radius, so 0.8 rad/s at 0.5 m gives 0.4 m/s in the
    // first case.
    EXPECT_DOUBLE_EQ(record.cmd_vx_mps, c.maxTurnRate * c.radius);
}

// First case: 0.4 m/s over 0.5 m is 0.8 rad/s, below the angular 1.0, and 0.2 m/s² over 0.5 m is
// 0.4 rad/s², so one step reaches 0.04. Scale 0.5 halves the rate limit but not the acceleration,
// scale 3 does not lift it above 0.8, and scale 0 gives 0.008 rather than zero. In the third case
// the angular 0.5 rad/s² is tighter than 2.0 over 0.5. Radii 0 and 1e-6 use the angular limits
// alone.
INSTANTIATE_TEST_SUITE_P(
    Table, ArcMotionLimits,
    testing::Values(LimitCase{0.5, 1.0, {0.4, 0.2, 0.0}, {1.0, 2.0, 0.0}, 0.8, 0.04},
                    LimitCase{0.5, 0.5, {0.4, 0.2, 0.0}, {1.0, 2.0, 0.0}, 0.4, 0.04},
                    LimitCase{0.5, 1.0, {4.0, 2.0, 0.0}, {1.0, 0.5, 0.0}, 1.0, 0.05},
                    LimitCase{0.0, 1.0, {0.4, 0.2, 0.0}, {1.0, 2.0, 0.0}, 1.0, 0.2},
                    LimitCase{1e-6, 1.0, {0.0, 0.0, 0.0}, {1.0, 2.0, 0.0}, 1.0, 0.2},
                    LimitCase{0.5, 0.0, {0.4, 0.2, 0.0}, {1.0, 2.0, 0.0}, 0.008, 0.008},
                    LimitCase{0.5, 3.0, {0.4, 0.2, 0.0}, {1.0, 2.0, 0.0}, 0.8, 0.04}));

// Expected sign of each command axis; the heading is placed at angle plus overshoot after start,
// so an overshoot of minus the angle means nothing turned yet.
struct SignCase {
    double radius;
    double angle;
    bool lateral;
    double startHeadingOvershoot;  // heading already turned past the target at the first cycle
    int vxSign;
    int vySign;
    int wzSign;

    friend void PrintTo(const SignCase& c, std::ostream* out) {
        *out << "r=" << c.radius << " angle=" << c.angle << (c.lateral ? " lateral" : " forward")
             << " overshoot=" << c.startHeadingOvershoot;
    }
};

class ArcMotionSigns : public ArcMotionTest, public testing::WithParamInterface<SignCase> {};

int signOf(double x) {
    // Gives -1, 0 or 1, so an exactly zero component is told apart and the unused axis is checked
    // to stay at zero.
    return (x > 0.0) - (x < 0.0);
}

TEST_P(ArcMotionSigns, SpeedIsTheTurnRateTimesTheRadiusOnTheSideOfTheArc) {
    const SignCase& c = GetParam();
    ArcMotion motion = makeMotion(arc(c.radius, c.angle, c.lateral));
    motion.start();
    // Start has already read the yaw, so the first update measures the turn from that reading to
    // this placed heading.
    rig.odometry.place(0.0, 0.0, c.angle + c.startHeadingOvershoot);
    motion.update(kDt);
    const auto& command = lastCommand();
    EXPECT_EQ(signOf(command.vx), c.vxSign);
    EXPECT_EQ(signOf(command.vy), c.vySign);
    EXPECT_EQ(signOf(command.wz), c.wzSign);
    EXPECT_DOUBLE_EQ(std::hypot(command.vx, command.vy), std::abs(command.wz * c.radius));
}

// The rows show wz reversing once the heading passes the target, while vx keeps the sign of the
// radius and, in lateral mode, vy keeps the sign of the arc angle.
INSTANTIATE_TEST_SUITE_P(Table, ArcMotionSigns,
                         testing::Values(SignCase{0.3, kPi / 2, false, -kPi / 2, 1, 0, 1},
                                         SignCase{0.3, -kPi / 2, false, kPi / 2, 1, 0, -1},
                                         SignCase{0.3, kPi / 2, false, 0.3, 1, 0, -1},
                                         SignCase{0.3, kPi / 2, true, -kPi / 2, 0, 1, 1},
                                         SignCase{0.3, -kPi / 2, true, kPi / 2, 0, -1, -1},
                                         SignCase{0.3, kPi / 2, true, 0.3, 0, 1, -1},
                                         SignCase{-0.3, kPi / 2, false, -kPi / 2, -1, 0, 1}));

// The heading change is the sum of the wrapped per-cycle changes, so half turns and more complete.
class ArcMotionBeyondHalfATurn : public ArcMotionTest, public testing::WithParamInterface<double> {};

TEST_P(ArcMotionBeyondHalfATurn, Completes) {
    const double angle = GetParam();
    ArcMotion motion = makeMotion(arc(0.3, angle));
    motion.start();
    const int steps = 10;
    for (int i = 1; i <= steps; ++i) {
        // Each step turns angle/10, under π for every listed angle, while the placed yaw is
        // wrapped into [-π, π], so only a sum of wrapped per-cycle changes recovers the full turn.
        rig.odometry.place(0.0, 0.0, std::remainder(angle * i / steps, 2.0 * kPi));
        motion.update(kDt);
    }
    // Extra cycles without heading change let the motion finish; the bound of 50 makes a motion
    // that never finishes fail rather than loop.
    for (int cycle = 0; cycle < 50 && !motion.isFinished(); ++cycle) {
        motion.update(kDt);
    }
    EXPECT_TRUE(motion.isFinished());
    EXPECT_NEAR(motion.getTelemetry().back().heading_rad, angle, 1e-9);
    // The arc position is the magnitude of the turned angle times the 0.3 m radius, for example
    // 1.5 m for the 5.0 rad case.
    EXPECT_NEAR(motion.getTelemetry().back().arc_position_m, std::abs(angle) * 0.3, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Angles, ArcMotionBeyondHalfATurn, testing::Values(kPi, 1.5 * kPi, -1.5 * kPi, 2.0 * kPi, 5.0));

TEST_F(ArcMotionTest, HasReachedAngleReadsTheYawAfreshAndIgnoresTheRate) {
    ArcMotion motion = makeMotion(arc(0.3, 1.5 * kPi));
    EXPECT_FALSE(motion.hasReachedAngle());
    motion.start();
    // After one update at π − 0.1, the wrapped change to −π/2 is π/2 + 0.1, for 1.5π in total.
    rig.odometry.place(0.0, 0.0, kPi - 0.1);
    motion.update(kDt);
    rig.odometry.place(0.0, 0.0, -kPi / 2);  // 1.5 π turned, read without an odometry update
    rig.odometry.calls.clear();
    EXPECT_TRUE(motion.hasReachedAngle());
    EXPECT_EQ(rig.odometry.calls, std::vector<std::string>{"getYaw"});
    // A true hasReachedAngle does not by itself make isFinished true.
    EXPECT_FALSE(motion.isFinished());
}

TEST_F(ArcMotionTest, CompletionHardStopsUnlessSuppressedAndWritesNoRecord) {
    for (bool suppress : {false, true}) {
        MotionRig fresh;
        // A zero arc angle is reached on the first update; a fresh rig on each pass keeps the
        // hard-stop and command counts apart.
        ArcMotion motion(fresh.context(), arc(0.3, 0.0));
        motion.setSuppressHardStopOnComplete(suppress);
        motion.update(kDt);
        EXPECT_TRUE(motion.isFinished());
        EXPECT_TRUE(motion.hasReachedAngle());
        EXPECT_EQ(fresh.kinematics->hardStops, suppress ? 0 : 1);
        // Completion still sends exactly one command, with zero turn rate, whether or not the hard
        // stop is suppressed.
        ASSERT_EQ(fresh.kinematics->commands.size(), 1u);
        EXPECT_EQ(fresh.kinematics->commands.back().wz, 0.0);
        EXPECT_TRUE(motion.getTelemetry().empty());
    }
}

TEST_F(ArcMotionTest, WarmStartSeedsRateAndSetpointVelocityAndEmptiesTheTelemetry) {
    ArcMotion motion = makeMotion(arc(0.3, 1.0));
    motion.update(kDt);
    // The infinite initial rate is refused before any state changes, as the next check confirms.
    EXPECT_EQ(invalidArgumentOf([&] { motion.startWarm(0.0, INFINITY); }),
              "ArcMotion: initial_angular_velocity must be finite");
    EXPECT_EQ(motion.getTelemetry().size(), 1u) << "a refused warm start changes nothing";
    motion.startWarm(3.0, 0.5);  // the offset is not used
    EXPECT_EQ(motion.getFilteredVelocity(), 0.5);
    EXPECT_TRUE(motion.getTelemetry().empty());
    motion.update(kDt);
    const auto& record = motion.getTelemetry().front();
    EXPECT_DOUBLE_EQ(record.filtered_velocity_radps, 0.35);
    EXPECT_DOUBLE_EQ(record.setpoint_velocity_radps, 0.6);  // from 0.5 at 1 rad/s²
    // Telemetry time restarts at the warm start, so the first record is one step in.
    EXPECT_DOUBLE_EQ(record.time_s, kDt);
}

TEST_F(ArcMotionTest, TelemetryKeepsEveryRecord) {
    ArcMotion motion = makeMotion(arc(0.3, 1.0));
    // 3100 cycles check that no record is dropped and the first record is still the first cycle's.
    for (int cycle = 0; cycle < 3100; ++cycle) {
        motion.update(kDt);
    }
    ASSERT_EQ(motion.getTelemetry().size(), 3100u);
    EXPECT_DOUBLE_EQ(motion.getTelemetry().front().time_s, kDt);
}

TEST_F(ArcMotionTest, InvalidStepsAreIgnoredSilentlyWithoutTouchingTheOdometry) {
    ArcMotion motion = makeMotion(arc(0.3, 1.0));
    testing::internal::CaptureStderr();
    motion.update(0.0);
    motion.update(-0.1);
    motion.update(kNaN);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Only the starting yaw read is logged: none of the three steps updates odometry or sends a
    // command.
    EXPECT_EQ(rig.odometry.calls, std::vector<std::string>{"getYaw"});
    EXPECT_TRUE(rig.kinematics->commands.empty());
}

TEST_F(ArcMotionTest, UnusableLinearLimitsRaiseForARealRadius) {
    rig.tuning.linear = {};
    // With zeroed linear limits a zero radius still runs, but a real radius builds a
    // TrapezoidalProfile from them, which throws on the first update before any record is written.
    ArcMotion inPlace = makeMotion(arc(0.0, 1.0));
    EXPECT_NO_THROW(inPlace.update(kDt));
    ArcMotion curved = makeMotion(arc(0.3, 1.0));
    EXPECT_EQ(invalidArgumentOf([&] { curved.update(kDt); }), "TrapezoidalProfile: max_velocity must be positive");
    EXPECT_TRUE(curved.getTelemetry().empty());
}

struct BadConfigCase {
    ArcMotionConfig config;
    const char* message;

    friend void PrintTo(const BadConfigCase& c, std::ostream* out) { *out << c.message; }
};

class ArcMotionBadConfig : public ArcMotionTest, public testing::WithParamInterface<BadConfigCase> {};

TEST_P(ArcMotionBadConfig, IsRefusedAtEveryStartBeforeAnythingIsRead) {
    ArcMotion motion = makeMotion(GetParam().config);
    EXPECT_EQ(invalidArgumentOf([&] { motion.update(kDt); }), GetParam().message);
    // The same message again shows that a refused start leaves the motion unstarted, so each
    // update retries and is refused.
    EXPECT_EQ(invalidArgumentOf([&] { motion.update(kDt); }), GetParam().message);
    EXPECT_THROW(motion.startWarm(0.0, 0.0), std::invalid_argument);
    EXPECT_FALSE(motion.hasReachedAngle());
    EXPECT_TRUE(rig.odometry.calls.empty());
    EXPECT_TRUE(rig.kinematics->commands.empty());
}

// Each config lists radius, arc angle, a third field at 1.0, then lateral.
INSTANTIATE_TEST_SUITE_P(
    NaNAndInfinity, ArcMotionBadConfig,
    testing::Values(BadConfigCase{{kNaN, 1.0, 1.0, false}, "ArcMotion: radius_m must be finite"},
                    BadConfigCase{{-INFINITY, 1.0, 1.0, false}, "ArcMotion: radius_m must be finite"},
                    BadConfigCase{{0.3, kNaN, 1.0, false}, "ArcMotion: arc_angle_rad must be finite"},
                    BadConfigCase{{0.3, INFINITY, 1.0, true}, "ArcMotion: arc_angle_rad must be finite"}));
