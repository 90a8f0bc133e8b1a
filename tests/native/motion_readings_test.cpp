// Every motion refuses a reading of its odometry source that is not finite, in a cycle and at start,
// and the refused update leaves the motion as if it had not been called: afterwards it commands
// exactly what a twin that never saw the reading commands.

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/logging.hpp"
#include "libkelm-motion/src/arc_motion.hpp"
#include "libkelm-motion/src/diagonal_motion.hpp"
#include "libkelm-motion/src/linear_motion.hpp"
#include "libkelm-motion/src/spline_motion.hpp"
#include "libkelm-motion/src/turn_motion.hpp"
#include "motion_test_support.hpp"

using libkelm::motion::Motion;
using libkelm::motion::MotionContext;
using motion_test::ChassisVelocity;
using motion_test::invalidArgumentOf;
using motion_test::MotionRig;
using motion_test::ScriptedOdometry;

namespace {

constexpr double kDt = 0.1;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The update that meets the bad reading: the first (the motion starts in it) or one of a running motion.
constexpr int kAtStart = 0;
constexpr int kRunning = 5;
constexpr int kCycles = 12;

using MotionFactory = std::function<std::unique_ptr<Motion>(const MotionContext&)>;

template <class MotionType, class Config>
MotionFactory factory(Config config) {
    return [config](const MotionContext& context) { return std::make_unique<MotionType>(context, config); };
}

MotionFactory linear() {
    libkelm::motion::LinearMotionConfig config;
    config.distance_m = 1.0;
    return factory<libkelm::motion::LinearMotion>(config);
}

MotionFactory diagonal() {
    libkelm::motion::DiagonalMotionConfig config;
    config.angle_rad = 0.2;
    config.distance_m = 1.0;
    return factory<libkelm::motion::DiagonalMotion>(config);
}

MotionFactory turn() {
    libkelm::motion::TurnConfig config;
    config.target_angle_rad = 1.0;
    return factory<libkelm::motion::TurnMotion>(config);
}

MotionFactory arc() {
    libkelm::motion::ArcMotionConfig config;
    config.radius_m = 0.3;
    config.arc_angle_rad = 1.0;
    return factory<libkelm::motion::ArcMotion>(config);
}

MotionFactory spline() {
    libkelm::motion::SplineMotionConfig config;
    config.waypoints_m = {{1.0, 0.25}};
    return factory<libkelm::motion::SplineMotion>(config);
}

// The scripted source reports one heading through both getHeading and getYaw.
void spoilPoseX(ScriptedOdometry& source, double value) { source.pose.position.x() = static_cast<float>(value); }
void spoilPoseY(ScriptedOdometry& source, double value) { source.pose.position.y() = static_cast<float>(value); }
void spoilPoseHeading(ScriptedOdometry& source, double value) { source.pose.heading = static_cast<float>(value); }
void spoilHeading(ScriptedOdometry& source, double value) { source.heading = value; }

struct ReadingCase {
    MotionFactory make;
    void (*spoil)(ScriptedOdometry&, double);
    double value;
    int update;
    std::string message;

    friend void PrintTo(const ReadingCase& c, std::ostream* out) {
        *out << c.message << " (" << c.value << ") at update " << c.update;
    }
};

// Every update sees the robot a little further along and turned a little more.
void placeForUpdate(ScriptedOdometry& source, int update) {
    source.place(0.004 * update, 0.001 * update, 0.01 * update);
}

class RefusedReading : public testing::TestWithParam<ReadingCase> {
protected:
    void SetUp() override {
        logging::clear_filters();
        logging::init();
    }
};

TEST_P(RefusedReading, RaisesAndLeavesTheMotionAsIfTheUpdateHadNotBeenMade) {
    const ReadingCase& c = GetParam();
    MotionRig spoiled;
    MotionRig clean;
    const std::unique_ptr<Motion> motion = c.make(spoiled.context());
    const std::unique_ptr<Motion> twin = c.make(clean.context());

    for (int update = 0; update < kCycles; ++update) {
        placeForUpdate(spoiled.odometry, update);
        if (update == c.update) {
            c.spoil(spoiled.odometry, c.value);
            EXPECT_EQ(invalidArgumentOf([&] { motion->update(kDt); }), c.message);
            continue;
        }
        motion->update(kDt);
        placeForUpdate(clean.odometry, update);
        twin->update(kDt);
    }

    const std::vector<ChassisVelocity>& commands = spoiled.kinematics->commands;
    const std::vector<ChassisVelocity>& expected = clean.kinematics->commands;
    ASSERT_EQ(commands.size(), static_cast<std::size_t>(kCycles - 1));
    ASSERT_EQ(commands.size(), expected.size());
    for (std::size_t i = 0; i < commands.size(); ++i) {
        EXPECT_EQ(commands[i].vx, expected[i].vx) << i;
        EXPECT_EQ(commands[i].vy, expected[i].vy) << i;
        EXPECT_EQ(commands[i].wz, expected[i].wz) << i;
    }
    EXPECT_FALSE(motion->isFinished());
}

INSTANTIATE_TEST_SUITE_P(
    InACycle, RefusedReading,
    testing::Values(
        ReadingCase{linear(), spoilPoseX, kNaN, kRunning, "LinearMotion: odometry pose is not finite"},
        ReadingCase{linear(), spoilPoseY, kInf, kRunning, "LinearMotion: odometry pose is not finite"},
        ReadingCase{linear(), spoilPoseHeading, kNaN, kRunning, "LinearMotion: odometry pose is not finite"},
        ReadingCase{linear(), spoilHeading, -kInf, kRunning, "LinearMotion: odometry heading is not finite"},
        ReadingCase{diagonal(), spoilPoseY, kNaN, kRunning, "DiagonalMotion: odometry pose is not finite"},
        ReadingCase{diagonal(), spoilHeading, kInf, kRunning, "DiagonalMotion: odometry yaw is not finite"},
        ReadingCase{turn(), spoilHeading, kNaN, kRunning, "TurnMotion: odometry heading is not finite"},
        ReadingCase{arc(), spoilHeading, kNaN, kRunning, "ArcMotion: odometry yaw is not finite"},
        ReadingCase{spline(), spoilPoseX, -kInf, kRunning, "SplineMotion: odometry pose is not finite"},
        ReadingCase{spline(), spoilHeading, kNaN, kRunning, "SplineMotion: odometry heading is not finite"}));

// The update that would start the motion refuses the reading before the motion counts as started, so
// the next update starts it from its own readings.
INSTANTIATE_TEST_SUITE_P(
    AtStart, RefusedReading,
    testing::Values(
        ReadingCase{linear(), spoilPoseHeading, kInf, kAtStart, "LinearMotion: odometry pose is not finite"},
        ReadingCase{diagonal(), spoilPoseX, kNaN, kAtStart, "DiagonalMotion: odometry pose is not finite"},
        ReadingCase{turn(), spoilHeading, kInf, kAtStart, "TurnMotion: odometry heading is not finite"},
        ReadingCase{arc(), spoilHeading, -kInf, kAtStart, "ArcMotion: odometry yaw is not finite"},
        ReadingCase{spline(), spoilPoseY, kNaN, kAtStart, "SplineMotion: odometry pose is not finite"},
        ReadingCase{spline(), spoilHeading, kInf, kAtStart, "SplineMotion: odometry yaw is not finite"}));

// The motions read x, y and the heading of a pose, never z.
TEST(PoseReading, IgnoresZ) {
    MotionRig rig;
    const std::unique_ptr<Motion> motion = linear()(rig.context());
    rig.odometry.pose.position.z() = static_cast<float>(kNaN);
    motion->update(kDt);
    ASSERT_EQ(rig.kinematics->commands.size(), 1u);
    EXPECT_TRUE(std::isfinite(rig.kinematics->commands.back().vx));
}

}  // namespace
