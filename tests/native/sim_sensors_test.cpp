// Line and distance sensors of the simulator: where they sit on the table, what they read, and how
// they are attached, replaced and detached.

#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "case_names.hpp"
#include "libkelm-map/WorldMap.hpp"
#include "libkelm-sim/SimWorld.hpp"

namespace {

using libkelm::map::MapSegment;
using libkelm::map::SegmentKind;
using libkelm::map::WorldMap;
using libkelm::sim::Pose2D;
using libkelm::sim::RobotConfig;
using libkelm::sim::SensorMount;
using libkelm::sim::SimMotorMap;
using libkelm::sim::SimWorld;
using libkelm::sim::Vec2;

// The float nearest pi/2.
constexpr float kHalfPi = 1.5707964f;

// Only the two offsets are set; the other mount fields keep their defaults.
SensorMount mountAt(float forward, float strafe) {
    SensorMount mount;
    mount.forward_cm = forward;
    mount.strafe_cm = strafe;
    return mount;
}

WorldMap mapWith(MapSegment segment) {
    WorldMap map;
    map.segments = {segment};
    return map;
}

// ---- Position on the table ----

struct PositionCase {
    const char* name;
    float rotationCentreForward, rotationCentreStrafe;
    Pose2D pose;
    float forward, strafe;
    Vec2 expected;
};

class SensorPosition : public ::testing::TestWithParam<PositionCase> {};

TEST_P(SensorPosition, FollowsThePoseAndTheRotationCentre) {
    const PositionCase c = GetParam();
    SimWorld sim;
    RobotConfig robot;
    robot.rotation_center_forward_cm = c.rotationCentreForward;
    robot.rotation_center_strafe_cm = c.rotationCentreStrafe;
    sim.configure(robot, SimMotorMap{});
    sim.setPose(c.pose);
    // The sensor is placed from the pose by its forward and strafe offsets, less the rotation
    // centre's offsets. For example, with the centre 4 cm ahead, a sensor 5 cm ahead of a pose at
    // x 10 lands at x 11. Facing +y turns the offsets with the pose, so a strafe of 2 to the left
    // ends at x 8.
    const Vec2 at = sim.sensorWorldPosition(mountAt(c.forward, c.strafe));
    EXPECT_NEAR(at.x, c.expected.x, 1e-5f) << c.name;
    EXPECT_NEAR(at.y, c.expected.y, 1e-5f) << c.name;
}

// The collision body adds the rotation centre's strafe offset while the sensors subtract it: with
// an offset of 3 the sensor at strafe 0 sits 3 cm to the right of the pose, the body 3 cm to its left.
INSTANTIATE_TEST_SUITE_P(
    Mounts, SensorPosition,
    ::testing::Values(PositionCase{"ahead", 0, 0, {10, 20, 0}, 5, 0, {15, 20}},
                      PositionCase{"ahead, facing +y", 0, 0, {10, 20, kHalfPi}, 5, 0, {10, 25}},
                      PositionCase{"ahead and left", 0, 0, {10, 20, 0}, 5, 2, {15, 22}},
                      PositionCase{"left, facing +y", 0, 0, {10, 20, kHalfPi}, 0, 2, {8, 20}},
                      PositionCase{"rotation centre ahead", 4, 0, {10, 20, 0}, 5, 0, {11, 20}},
                      PositionCase{"rotation centre to the left", 0, 3, {10, 20, 0}, 0, 0, {10, 17}}),
    case_names::ByName{});

// ---- Line sensors ----

struct LineCase {
    float lineWidth;
    float offset;  // distance of the sensor from the line's centre line
    std::uint16_t expected;
};

class LineSensor : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineSensor, ReadsZeroOnABlackLineAndFullScaleElsewhere) {
    const LineCase c = GetParam();
    SimWorld sim;
    // A line along y = 10 from x 0 to 100. The pose 45 cm along it and the sensor 5 cm ahead put
    // the reading point at x 50, offset across the line.
    sim.setMap(mapWith(MapSegment{SegmentKind::Line, 0, 10, 100, 10, c.lineWidth}));
    sim.setPose(Pose2D{45, 10.0f + c.offset, 0});
    sim.attachLineSensor(1, 5.0f, 0.0f, "left");
    // The two queries must agree, and black means a reading of exactly 0.
    EXPECT_EQ(sim.readAnalog(1), c.expected);
    EXPECT_EQ(sim.isSensorOnBlackLine(mountAt(5, 0)), c.expected == 0);
}

// A width-2 line reads black out to 1.0 cm from its centre and white from 1.01 cm. A width-1 line
// still reads black at 0.75 cm and white at 0.76 cm.
INSTANTIATE_TEST_SUITE_P(Thresholds, LineSensor,
                         ::testing::Values(LineCase{2.0f, 0.0f, 0}, LineCase{2.0f, 1.0f, 0}, LineCase{2.0f, 1.01f, 1023},
                                           LineCase{1.0f, 0.75f, 0}, LineCase{1.0f, 0.76f, 1023},
                                           LineCase{1.0f, 30.0f, 1023}),
                         [](const auto& info) {
                             return "LineWidth" + case_names::number(info.param.lineWidth) + "_Offset" +
                                    case_names::number(info.param.offset);
                         });

TEST(LineSensor, WallsAreNotLines) {
    SimWorld sim;
    // A 4 cm thick wall directly under the sensor still reads full scale, 1023.
    sim.setMap(mapWith(MapSegment{SegmentKind::Wall, 0, 0, 100, 0, 4.0f}));
    sim.setPose(Pose2D{45, 0, 0});
    sim.attachLineSensor(0, 5.0f, 0.0f, "");
    EXPECT_EQ(sim.readAnalog(0), 1023);
}

// ---- Distance sensors ----

struct DistanceCase {
    float wallAt;  // cm ahead of the sensor; NaN: no wall
    float range;
    std::uint16_t expected;
};

class DistanceSensor : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(DistanceSensor, FollowsTheResponseCurve) {
    const DistanceCase c = GetParam();
    SimWorld sim;
    // A zero-thickness wall crosses the beam at x = wallAt from y -50 to 50; NaN leaves the map
    // empty.
    if (!std::isnan(c.wallAt)) sim.setMap(mapWith(MapSegment{SegmentKind::Wall, c.wallAt, -50, c.wallAt, 50, 0.0f}));
    // The sensor sits at the pose with no mount offsets or angle, so the beam runs along the pose
    // heading toward the wall.
    sim.attachDistanceSensor(2, 0.0f, 0.0f, 0.0f, c.range, "front");
    EXPECT_EQ(sim.readAnalog(2), c.expected) << "wall at " << c.wallAt << " cm, range " << c.range;
}

constexpr float kNoWall = std::numeric_limits<float>::quiet_NaN();

// Readings rise from 0 at contact to 727 by 3 cm, hold at 727 to 10 cm, then fall to 199 just
// short of 45 cm. From 45 cm up to the range they hold at 188, and no wall within range reads 275.
// With range 30, a wall at 29.9 still follows the curve and reads 280.
INSTANTIATE_TEST_SUITE_P(
    Curve, DistanceSensor,
    ::testing::Values(DistanceCase{0, 100, 0}, DistanceCase{1, 100, 242}, DistanceCase{2, 100, 485},
                      DistanceCase{3, 100, 727}, DistanceCase{5, 100, 727}, DistanceCase{10, 100, 727},
                      DistanceCase{11, 100, 610}, DistanceCase{15, 100, 519}, DistanceCase{20, 100, 421},
                      DistanceCase{25, 100, 341}, DistanceCase{30, 100, 279}, DistanceCase{40, 100, 208},
                      DistanceCase{44.99f, 100, 199}, DistanceCase{45, 100, 188}, DistanceCase{99.9f, 100, 188},
                      DistanceCase{kNoWall, 100, 275}, DistanceCase{150, 100, 275}, DistanceCase{29.9f, 30, 280},
                      DistanceCase{kNoWall, 30, 275}),
    [](const auto& info) {
        const DistanceCase& c = info.param;
        return (std::isnan(c.wallAt) ? "NoWall" : "WallAt" + case_names::number(c.wallAt)) + "_Range" +
               case_names::number(c.range);
    });

// A range that is not a number leaves the distance undefined; it reads 0 instead of converting NaN
// to an integer.
TEST(DistanceSensor, NaNRangeReadsZero) {
    SimWorld sim;
    sim.attachDistanceSensor(2, 0.0f, 0.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(), "");
    EXPECT_EQ(sim.readAnalog(2), 0);
}

TEST(DistanceSensor, MountAngleTurnsTheBeamLeftOfTheHeading) {
    SimWorld sim;
    // The wall runs parallel to the forward beam, so only a turned beam can meet it.
    sim.setMap(mapWith(MapSegment{SegmentKind::Wall, -50, 20, 50, 20, 0.0f}));  // 20 cm to the left
    sim.attachDistanceSensor(2, 0.0f, 0.0f, 0.0f, 100.0f, "front");
    sim.attachDistanceSensor(3, 0.0f, 0.0f, kHalfPi, 100.0f, "left");
    // The forward sensor finds nothing in range and reads 275. The sensor turned a quarter turn
    // left meets the wall at 20 cm and reads 421, as a wall 20 cm ahead would.
    EXPECT_EQ(sim.readAnalog(2), 275);
    EXPECT_EQ(sim.readAnalog(3), 421);
}

TEST(DistanceSensor, SeesTheTableBoundaryAndWallThicknessButNotLines) {
    SimWorld sim;
    WorldMap map;
    map.widthCm = 200;
    map.heightCm = 100;
    map.segments = {MapSegment{SegmentKind::Line, 30, 0, 30, 100, 2.0f}};
    sim.setMap(map);
    sim.setPose(Pose2D{180, 50, 0});
    sim.attachDistanceSensor(0, 0.0f, 0.0f, 0.0f, 100.0f, "");
    EXPECT_EQ(sim.readAnalog(0), 421);  // the boundary at x = 200
    sim.setPose(Pose2D{10, 50, 0});
    EXPECT_EQ(sim.readAnalog(0), 275);  // the line at x = 30 is no obstacle, the boundary out of range
    map.segments.push_back(MapSegment{SegmentKind::Wall, 32, 0, 32, 100, 4.0f});  // faces at 30 and 34
    sim.setMap(map);
    // The thick wall's near face at x 30 is 20 cm from x 10, so the reading matches a wall 20 cm
    // ahead.
    EXPECT_EQ(sim.readAnalog(0), 421);
}

// ---- Attaching ----

TEST(SensorAttachment, OnePortHoldsOneSensorUntilDetached) {
    SimWorld sim;
    // readAnalog returns an empty optional for a port with no sensor.
    EXPECT_EQ(sim.readAnalog(0), std::nullopt);
    sim.detachSensor(0);  // nothing there: nothing happens
    sim.setMap(mapWith(MapSegment{SegmentKind::Line, 0, 0, 100, 0, 2.0f}));
    sim.attachLineSensor(0, 0.0f, 0.0f, "line");
    // A line under a sensor at the origin reads 0.
    EXPECT_EQ(sim.readAnalog(0), 0);
    sim.attachDistanceSensor(0, 0.0f, 0.0f, 0.0f, 100.0f, "distance");  // replaces the line sensor
    // The distance sensor ignores the line and finds nothing in range, so it reads 275.
    EXPECT_EQ(sim.readAnalog(0), 275);
    // Port numbers are not limited to the low range; port 200 takes a line sensor at the same spot
    // and reads black.
    sim.attachLineSensor(200, 0.0f, 0.0f, "any port");
    EXPECT_EQ(sim.readAnalog(200), 0);
    sim.detachSensor(0);
    EXPECT_EQ(sim.readAnalog(0), std::nullopt);
    // Detaching port 0 leaves port 200's sensor in place.
    EXPECT_EQ(sim.readAnalog(200), 0);
}

TEST(SensorAttachment, SensorsDoNotChangeTheMotion) {
    // Each run builds a fresh world; the runs differ only in whether sensors are attached and read
    // between ticks.
    auto drive = [](bool withSensors) {
        SimWorld sim;
        sim.setMap(mapWith(MapSegment{SegmentKind::Wall, 30, -50, 30, 50, 0.0f}));
        if (withSensors) {
            sim.attachLineSensor(0, 5.0f, 1.0f, "a");
            sim.attachDistanceSensor(1, 9.0f, 0.0f, 0.0f, 100.0f, "b");
        }
        // Fixed commands on ports 0 and 1 over one hundred ticks of 0.02 s.
        sim.setMotorCommand(0, 80);
        sim.setMotorCommand(1, 60);
        for (int i = 0; i < 100; ++i) {
            sim.tick(0.02f);
            if (withSensors) {
                (void)sim.readAnalog(0);
                (void)sim.readAnalog(1);
            }
        }
        return sim.pose();
    };
    const Pose2D plain = drive(false);
    const Pose2D sensed = drive(true);
    // EXPECT_EQ on floats is exact, so reading sensors must leave the motion bit for bit the same.
    EXPECT_EQ(plain.x, sensed.x);
    EXPECT_EQ(plain.y, sensed.y);
    EXPECT_EQ(plain.theta, sensed.theta);
}

}  // namespace
