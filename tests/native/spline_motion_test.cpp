/*
 * Exercises SplineMotion through MotionFixture, whose rig provides odometry that records its calls
 * and can be placed, and kinematics that records commands and hard stops and can report
 * saturation. Each test builds a config with through(), drives the motion with update (after
 * start, or not), and checks what was read, commanded and recorded in telemetry. The cases cover
 * refusing a bad config before anything is read, the heading schedule and path-direction
 * following, completion and arrival, arc-length fallback, speed derating, and the once-per-run
 * cross-track warning.
 */
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/logging.hpp"
#include "libkelm-motion/src/spline_motion.hpp"
#include "motion_test_support.hpp"

using Eigen::Vector2d;
using libkelm::motion::SplineMotion;
using libkelm::motion::SplineMotionConfig;
using motion_test::invalidArgumentOf;
using motion_test::MotionFixture;
using motion_test::MotionRig;

namespace {

// Control period in seconds used by most tests.
constexpr double kDt = 0.1;
constexpr double kPi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// With no headings and no final heading, the heading follows the path direction.
SplineMotionConfig through(std::vector<Vector2d> waypoints, std::vector<double> headings = {},
                           std::optional<double> finalHeading = std::nullopt) {
    SplineMotionConfig config;
    config.waypoints_m = std::move(waypoints);
    config.headings_rad = std::move(headings);
    config.final_heading_rad = finalHeading;
    return config;
}

using SplineMotionTest = MotionFixture<SplineMotion, SplineMotionConfig>;

// Runs one update and returns the refusal message that invalidArgumentOf reports for it.
std::string errorOf(SplineMotion& motion) {
    return invalidArgumentOf([&] { motion.update(kDt); });
}

}  // namespace

TEST_F(SplineMotionTest, ReadsPoseAndYawAtStartThenPoseAndHeadingAfterEachOdometryUpdate) {
    // A single waypoint is accepted: the empty list fails the two-waypoint check, which shows the
    // start pose joins the path.
    SplineMotion motion = makeMotion(through({{1.0, 0.0}}));
    motion.update(kDt);
    EXPECT_EQ(rig.odometry.calls,
              (std::vector<std::string>{"getPose", "getYaw", "update", "getPose", "getHeading"}));
    EXPECT_DOUBLE_EQ(lastCommand().vx, 0.11);  // setpoint (0.005, 0.1): 0.1 + kp 2 × 0.005
    EXPECT_EQ(lastCommand().vy, 0.0);
}

struct BadConfigCase {
    SplineMotionConfig config;
    const char* message;

    // Prints the expected message, so a failing case names itself.
    friend void PrintTo(const BadConfigCase& c, std::ostream* out) { *out << c.message; }
};

class SplineMotionBadConfig : public SplineMotionTest, public testing::WithParamInterface<BadConfigCase> {};

// Nothing is read or built: the motion stays unstarted, and every later update refuses it again.
TEST_P(SplineMotionBadConfig, IsRefusedAtEveryStartBeforeAnythingIsRead) {
    SplineMotion motion = makeMotion(GetParam().config);
    EXPECT_EQ(errorOf(motion), GetParam().message);
    EXPECT_EQ(errorOf(motion), GetParam().message);
    EXPECT_THROW(motion.start(), std::invalid_argument);
    EXPECT_FALSE(motion.isFinished());
    EXPECT_TRUE(rig.odometry.calls.empty());
    EXPECT_TRUE(rig.kinematics->commands.empty());
}

// Headings are counted against the configured waypoints without the start pose, so one waypoint
// wants one heading. A lone waypoint at 1e200 m is finite, yet its distance gives no finite path
// length.
INSTANTIATE_TEST_SUITE_P(
    Table, SplineMotionBadConfig,
    testing::Values(
        BadConfigCase{through({}), "CatmullRomSpline requires at least 2 waypoints"},
        BadConfigCase{through({{1.0, 0.0}, {2.0, 1.0}}, {0.5}),
                      "SplineMotion: headings_rad must hold one heading per waypoint: 1 given for 2 waypoints"},
        BadConfigCase{through({{1.0, 0.0}}, {0.5, 1.0}),
                      "SplineMotion: headings_rad must hold one heading per waypoint: 2 given for 1 waypoints"},
        BadConfigCase{through({}, {0.5}),
                      "SplineMotion: headings_rad must hold one heading per waypoint: 1 given for 0 waypoints"},
        BadConfigCase{through({{1.0, 0.0}, {kNaN, 1.0}}), "SplineMotion: waypoints_m must be finite"},
        BadConfigCase{through({{1.0, INFINITY}}), "SplineMotion: waypoints_m must be finite"},
        BadConfigCase{through({{1e200, 0.0}}),
                      "SplineMotion: waypoints_m are too far apart for a path of finite length"},
        BadConfigCase{through({{1.0, 0.0}}, {kNaN}), "SplineMotion: headings_rad must be finite"},
        BadConfigCase{through({{1.0, 0.0}}, {}, INFINITY), "SplineMotion: final_heading_rad must be finite"}));

struct ScheduleCase {
    const char* name;
    std::vector<double> headings;
    std::optional<double> finalHeading;
    // Target headings relative to the start at these arc lengths of the straight 2 m path.
    std::vector<std::pair<double, double>> expected;

    friend void PrintTo(const ScheduleCase& c, std::ostream* out) { *out << c.name; }
};

class SplineMotionSchedule : public SplineMotionTest, public testing::WithParamInterface<ScheduleCase> {};

// The waypoints lie 1 m apart on a straight line, so the keyframes sit at arc lengths 0, 1 and 2.
TEST_P(SplineMotionSchedule, InterpolatesTheShortWayBetweenKeyframes) {
    const ScheduleCase& c = GetParam();
    rig.odometry.place(0.5, -0.5, 1.0);  // the schedule is relative to the start heading
    SplineMotion motion = makeMotion(through({{1.0, 0.0}, {2.0, 0.0}}, c.headings, c.finalHeading));
    motion.start();
    for (const auto& [s, heading] : c.expected) {
        EXPECT_NEAR(motion.targetHeadingAt(s), heading, 1e-9) << "s=" << s;
    }
}

// Worked: headings {3, -3} put keyframes 0, 3 and -3 at s = 0, 1 and 2, so s = 0.5 gives 1.5. From
// 3 to -3 the short way is +0.283 through π, so s = 1.5 gives 3 + 0.1416 = π. Outside [0, 2] the
// target clamps to 0 or -3. A final heading of 3.5 goes the short way, 3.5 - 2π ≈ -2.78, reaching
// half of it at s = 1. Given headings override the final heading.
INSTANTIATE_TEST_SUITE_P(
    Table, SplineMotionSchedule,
    testing::Values(ScheduleCase{"a heading per waypoint",
                                 {3.0, -3.0},
                                 std::nullopt,
                                 {{-1.0, 0.0}, {0.5, 1.5}, {1.0, 3.0}, {1.5, kPi}, {2.0, -3.0}, {5.0, -3.0}}},
                    ScheduleCase{"final heading only",
                                 {},
                                 -2.0,
                                 {{0.0, 0.0}, {0.5, -0.5}, {1.0, -1.0}, {2.0, -2.0}, {3.0, -2.0}}},
                    ScheduleCase{"final heading the short way", {}, 3.5, {{1.0, (3.5 - 2.0 * kPi) / 2.0}}},
                    ScheduleCase{"headings win over the final heading",
                                 {0.2, 0.4},
                                 3.0,
                                 {{0.5, 0.1}, {1.5, 0.3}, {2.0, 0.4}}}));

// The path heading is measured like the waypoints, from +x towards +y: a path to the left of the
// robot has a positive heading, and the robot is sent and turned to the left.
TEST_F(SplineMotionTest, FollowsThePathDirectionWithoutASchedule) {
    SplineMotion motion = makeMotion(through({{1.0, 1.0}}));
    motion.update(kDt);
    // The waypoint (1, 1) gives a path heading of π/4, so the sideways command equals the forward
    // one.
    EXPECT_NEAR(motion.targetHeadingAt(0.5), kPi / 4, 1e-9);
    EXPECT_NEAR(lastCommand().vx, lastCommand().vy, 1e-12);
    EXPECT_GT(lastCommand().vy, 0.0);
    EXPECT_GT(lastCommand().wz, 0.0);

    MotionRig right;
    // A separate rig, so the mirrored motion starts at the origin with its own records.
    SplineMotion mirrored(right.context(), through({{0.5, -0.1}, {1.0, -0.5}}));
    mirrored.update(kDt);
    EXPECT_LT(mirrored.targetHeadingAt(1.0), 0.0);
    EXPECT_LT(right.kinematics->commands.back().vy, 0.0);
    EXPECT_LT(right.kinematics->commands.back().wz, 0.0);
}

// Before the path exists, and where its tangent vanishes, the path heading is straight ahead.
TEST_F(SplineMotionTest, PathHeadingIsZeroWithoutAPathOrADirection) {
    SplineMotion motion = makeMotion(through({{0.0, 0.0}}));
    // Before start there is no path. After start, the path from the origin to (0, 0) has no
    // tangent; the heading must be +0.0, not -0.0.
    EXPECT_EQ(motion.targetHeadingAt(0.0), 0.0);
    motion.start();
    const double heading = motion.targetHeadingAt(0.0);
    EXPECT_EQ(heading, 0.0);
    EXPECT_FALSE(std::signbit(heading));
}

TEST_F(SplineMotionTest, TravelDirectionIsTakenRelativeToTheMeasuredHeading) {
    rig.odometry.place(0.0, 0.0, 0.5);
    SplineMotion motion = makeMotion(through({{1.0, 0.0}}));
    motion.start();
    rig.odometry.place(0.0, 0.0, 0.5 + kPi / 2);  // turned left by a quarter: the path now lies to the right
    motion.update(kDt);
    EXPECT_NEAR(lastCommand().vx, 0.0, 1e-7);
    // The whole 0.11 speed goes into -y.
    EXPECT_NEAR(lastCommand().vy, -0.11, 1e-7);
}

TEST_F(SplineMotionTest, CompletesOnTheThirtiethCycleWithTheProfileAtTheEndWhileTheRobotLags) {
    SplineMotion motion = makeMotion(through({{1.0, 0.0}}));  // the robot never moves
    int cycles = 0;
    while (!motion.isFinished() && cycles < 200) {
        motion.update(kDt);
        ++cycles;
    }
    ASSERT_TRUE(motion.isFinished());
    EXPECT_EQ(rig.kinematics->hardStops, 1);
    const auto& records = motion.getTelemetry();
    // The cycle that completes adds no record.
    ASSERT_EQ(records.size(), static_cast<std::size_t>(cycles - 1)) << "no record for the completing cycle";
    std::size_t atEnd = 0;
    for (const auto& record : records) {
        const bool ended = record.setpoint_position_m >= 1.0 - 0.01 && std::abs(record.setpoint_velocity_mps) < 0.01;
        // Once a record is at the end of the profile, every later record must be too.
        EXPECT_EQ(ended, atEnd > 0 || ended) << "the end cycles come in one run";
        atEnd += ended;
        // The robot never moves, so the measured arc length stays 0.
        EXPECT_EQ(record.arc_length_m, 0.0);
    }
    EXPECT_EQ(atEnd, 29u);
}

TEST_F(SplineMotionTest, ArrivalInsideTheToleranceCompletesButUnusableLimitsRaiseFirst) {
    // A 5 mm target is inside the tolerance: the motion finishes on the first update with one hard
    // stop and no telemetry.
    SplineMotion arrived = makeMotion(through({{0.005, 0.0}}));
    arrived.update(kDt);
    EXPECT_TRUE(arrived.isFinished());
    EXPECT_EQ(rig.kinematics->hardStops, 1);
    EXPECT_TRUE(arrived.getTelemetry().empty());

    // With the tuning cleared, the profile limits are unusable. That check comes before the
    // arrival check, so the same 5 mm target now throws and the motion stays unfinished.
    rig.tuning = {};
    SplineMotion unusable = makeMotion(through({{0.005, 0.0}}));
    EXPECT_EQ(errorOf(unusable), "TrapezoidalProfile: max_velocity must be positive");
    EXPECT_FALSE(unusable.isFinished());
}

TEST_F(SplineMotionTest, MeasuredArcLengthFallsBackByAtMostTwiceTheSpeedLimitPerCycle) {
    SplineMotion motion = makeMotion(through({{2.0, 0.0}}));
    motion.start();
    for (double x : {0.3, 0.6, 0.9, 1.2}) {
        rig.odometry.place(x, 0.0, 0.0);
        motion.update(kDt);
    }
    // The measured arc length follows the odometry up to 1.2 m.
    ASSERT_NEAR(motion.getTelemetry().back().arc_length_m, 1.2, 1e-3);
    rig.odometry.place(0.0, 0.0, 0.0);  // pushed back to the start
    for (int cycle = 0; cycle < 3; ++cycle) {
        motion.update(kDt);
    }
    const auto& records = motion.getTelemetry();
    for (std::size_t i = records.size() - 3; i < records.size(); ++i) {
        // Each cycle the arc length drops by exactly 2 × 1.0 m/s × 0.1 s = 0.2 m, rather than
        // jumping back to 0.
        EXPECT_NEAR(records[i - 1].arc_length_m - records[i].arc_length_m, 2.0 * 1.0 * kDt, 1e-12) << i;
    }
}

TEST_F(SplineMotionTest, DeratesTheSpeedWhileSaturatedWithAHeadingError) {
    MotionRig saturatedRig;
    saturatedRig.kinematics->saturated = true;
    std::vector<double> speeds[2];
    MotionRig* rigs[2] = {&rig, &saturatedRig};
    for (int run = 0; run < 2; ++run) {
        // The same motion runs once on a normal rig and once on a saturated one, so the speeds can
        // be compared cycle by cycle.
        SplineMotion motion(rigs[run]->context(), through({{2.0, 0.0}}));
        motion.start();
        rigs[run]->odometry.place(0.0, 0.0, -0.02);  // 0.02 rad off the path heading
        for (int cycle = 0; cycle < 4; ++cycle) {
            motion.update(kDt);
            const auto& command = rigs[run]->kinematics->commands.back();
            speeds[run].push_back(std::hypot(command.vx, command.vy));
        }
    }
    // While saturated with a heading error, the speed is scaled by 0.9 per cycle, compounding from
    // the first: 1, 0.9, 0.81, 0.729.
    const std::vector<double> scales{1.0, 0.9, 0.81, 0.729};
    for (std::size_t i = 0; i < scales.size(); ++i) {
        EXPECT_NEAR(speeds[1][i], speeds[0][i] * scales[i], 1e-12) << i;
    }
}

TEST_F(SplineMotionTest, TelemetryKeepsEveryRecord) {
    SplineMotion motion = makeMotion(through({{10.0, 0.0}}));
    for (int cycle = 0; cycle < 3100; ++cycle) {
        motion.update(0.001);
    }
    ASSERT_EQ(motion.getTelemetry().size(), 3100u);
    // The first record is stamped with the time after the first 1 ms step, and the arc target is
    // the same in the first and last record.
    EXPECT_DOUBLE_EQ(motion.getTelemetry().front().time_s, 0.001);
    EXPECT_EQ(motion.getTelemetry().front().arc_target_m, motion.getTelemetry().back().arc_target_m);
}

TEST_F(SplineMotionTest, InvalidStepRightAfterConstructionBuildsThePathAndOnlyWarns) {
    SplineMotion motion = makeMotion(through({{2.0, 0.0}}));
    testing::internal::CaptureStderr();
    // A zero dt only warns: the start reads happen and the path is built, but there is no odometry
    // update and no command.
    motion.update(0.0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[modules/libkelm-motion/src/spline_motion] SplineMotion::update called with invalid "
                       "dt=0.000000s"),
              std::string::npos)
        << log;
    EXPECT_EQ(rig.odometry.calls, (std::vector<std::string>{"getPose", "getYaw"}));
    EXPECT_TRUE(rig.kinematics->commands.empty());
    EXPECT_NEAR(motion.targetHeadingAt(1.0), 0.0, 1e-12);
}

TEST_F(SplineMotionTest, CrossTrackWarningComesOncePerRunEvenWhileFiltered) {
    SplineMotion motion = makeMotion(through({{2.0, 0.0}}));
    motion.start();
    rig.odometry.place(0.0, 0.3, 0.0);  // 0.3 m left of the path's start

    // The warning is filtered out on the first update. The second update, after the filter is
    // cleared, stays silent because this run has already spent its warning, yet the telemetry
    // still flags the excess.
    logging::set_file_level("spline_motion", logging::Level::error);
    testing::internal::CaptureStderr();
    motion.update(kDt);
    logging::clear_file_level("spline_motion");
    motion.update(kDt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(motion.getTelemetry().size(), 2u);
    EXPECT_NEAR(motion.getTelemetry().front().cross_track_m, 0.3, 1e-6);
    EXPECT_TRUE(motion.getTelemetry().back().crossTrackExceeded);

    MotionRig unfiltered;
    SplineMotion other(unfiltered.context(), through({{2.0, 0.0}}));
    other.start();
    unfiltered.odometry.place(0.0, 0.3, 0.0);
    testing::internal::CaptureStderr();
    // A fresh run without the filter updates five times with the same 0.3 m offset.
    for (int cycle = 0; cycle < 5; ++cycle) {
        other.update(kDt);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string warning = "SplineMotion: cross-track error 0.300 m exceeds threshold at s=0.000/2.000 m";
    const std::size_t first = log.find(warning);
    EXPECT_NE(first, std::string::npos) << log;
    // No second cross-track line follows the first warning.
    EXPECT_EQ(log.find("cross-track", first + warning.size()), std::string::npos) << log;
}
