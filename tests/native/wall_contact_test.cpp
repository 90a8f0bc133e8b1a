// The simulated robot against walls over whole runs of ticks, held against geometry computed here
// independently, in double precision, from the body's corners: the robot is stopped only where its
// body touches a wall, no tick ends with the body inside one or carries it through one, and a wall
// turns the robot by at most a right angle.

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libkelm-map/WorldMap.hpp"
#include "libkelm-sim/Collision.hpp"
#include "libkelm-sim/SimWorld.hpp"

namespace {

using libkelm::map::MapSegment;
using libkelm::map::SegmentKind;
using libkelm::map::WorldMap;
using libkelm::sim::Pose2D;
using libkelm::sim::RobotConfig;
using libkelm::sim::SimMotorMap;
using libkelm::sim::SimWorld;
using libkelm::sim::collision::buildCollisionWalls;

constexpr double kPi = 3.14159265358979323846;
// What a tick may leave of the body inside a wall.
constexpr double kMaxOverlapCm = 1e-3;
constexpr float kTableWidthCm = 240.0f;
constexpr float kTableHeightCm = 160.0f;

MapSegment wall(float x0, float y0, float x1, float y1, float width = 0.0f) {
    return MapSegment{SegmentKind::Wall, x0, y0, x1, y1, width};
}

WorldMap table(std::vector<MapSegment> walls) {
    WorldMap map;
    map.widthCm = kTableWidthCm;
    map.heightCm = kTableHeightCm;
    map.segments = std::move(walls);
    return map;
}

struct Point {
    double x, y;
};

double dot(const Point& a, const Point& b) { return a.x * b.x + a.y * b.y; }

// The body's corners: a rectangle length_cm along the heading and width_cm across it, centred
// rotation_center_forward_cm behind and rotation_center_strafe_cm left of the pose.
std::array<Point, 4> bodyCorners(const Pose2D& pose, const RobotConfig& robot) {
    const Point f{std::cos(static_cast<double>(pose.theta)), std::sin(static_cast<double>(pose.theta))};
    const Point l{-f.y, f.x};
    const double back = robot.rotation_center_forward_cm;
    const double side = robot.rotation_center_strafe_cm;
    const Point c{pose.x - back * f.x + side * l.x, pose.y - back * f.y + side * l.y};
    const double hl = 0.5 * robot.length_cm;
    const double hw = 0.5 * robot.width_cm;
    std::array<Point, 4> corners{};
    const std::array<std::array<double, 2>, 4> signs{{{1, 1}, {1, -1}, {-1, -1}, {-1, 1}}};
    for (std::size_t i = 0; i < 4; ++i) {
        corners[i] = {c.x + signs[i][0] * hl * f.x + signs[i][1] * hw * l.x,
                      c.y + signs[i][0] * hl * f.y + signs[i][1] * hw * l.y};
    }
    return corners;
}

// How far the body reaches into a wall edge: the shortest translation that separates the two
// (the smallest overlap of their shadows on the body's and the edge's axes), 0 when apart or touching.
double overlapCm(const Pose2D& pose, const RobotConfig& robot, const MapSegment& edge) {
    const std::array<Point, 4> corners = bodyCorners(pose, robot);
    const Point a{edge.startX, edge.startY};
    const Point b{edge.endX, edge.endY};
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    if (length <= 1e-9) return 0.0;
    const Point u{(b.x - a.x) / length, (b.y - a.y) / length};
    const Point f{corners[0].x - corners[3].x, corners[0].y - corners[3].y};
    const double fl = std::hypot(f.x, f.y);
    const Point l{corners[0].x - corners[1].x, corners[0].y - corners[1].y};
    const double ll = std::hypot(l.x, l.y);
    double depth = 1e300;
    for (const Point& axis : {u, Point{-u.y, u.x}, Point{f.x / fl, f.y / fl}, Point{l.x / ll, l.y / ll}}) {
        double low = 1e300, high = -1e300;
        for (const Point& p : corners) {
            low = std::min(low, dot(axis, p));
            high = std::max(high, dot(axis, p));
        }
        const double wallLow = std::min(dot(axis, a), dot(axis, b));
        const double wallHigh = std::max(dot(axis, a), dot(axis, b));
        depth = std::min({depth, high - wallLow, wallHigh - low});
        if (depth <= 0.0) return 0.0;
    }
    return depth;
}

double deepestOverlapCm(const Pose2D& pose, const RobotConfig& robot, const WorldMap& map) {
    double deepest = 0.0;
    for (const MapSegment& edge : buildCollisionWalls(map)) deepest = std::max(deepest, overlapCm(pose, robot, edge));
    return deepest;
}

// Smallest distance between the body's outline and any wall edge (0 when they touch or overlap).
double clearanceToEdgeCm(const Pose2D& pose, const RobotConfig& robot, const MapSegment& edge) {
    if (overlapCm(pose, robot, edge) > 0.0) return 0.0;
    const std::array<Point, 4> corners = bodyCorners(pose, robot);
    const auto pointToSegment = [](const Point& p, const Point& a, const Point& b) {
        const Point ab{b.x - a.x, b.y - a.y};
        const double t = std::clamp(dot({p.x - a.x, p.y - a.y}, ab) / std::max(dot(ab, ab), 1e-300), 0.0, 1.0);
        return std::hypot(p.x - (a.x + t * ab.x), p.y - (a.y + t * ab.y));
    };
    const Point a{edge.startX, edge.startY};
    const Point b{edge.endX, edge.endY};
    double nearest = 1e300;
    for (std::size_t i = 0; i < 4; ++i) {
        const Point& p = corners[i];
        const Point& q = corners[(i + 1) % 4];
        nearest = std::min({nearest, pointToSegment(p, a, b), pointToSegment(q, a, b), pointToSegment(a, p, q),
                            pointToSegment(b, p, q)});
    }
    return nearest;
}

double clearanceCm(const Pose2D& pose, const RobotConfig& robot, const WorldMap& map) {
    double nearest = 1e300;
    for (const MapSegment& edge : buildCollisionWalls(map)) {
        nearest = std::min(nearest, clearanceToEdgeCm(pose, robot, edge));
        if (nearest == 0.0) break;
    }
    return nearest;
}

SimWorld robotOn(const WorldMap& map, const Pose2D& pose, const RobotConfig& robot = RobotConfig{},
                 const SimMotorMap& motors = SimMotorMap{}) {
    SimWorld sim;
    sim.configure(robot, motors);
    sim.setMap(map);
    sim.setPose(pose);
    return sim;
}

// Runs `ticks` ticks of `dt` and returns the deepest overlap that any tick ended with.
double runTicks(SimWorld& sim, const RobotConfig& robot, const WorldMap& map, int ticks, float dt) {
    double deepest = 0.0;
    for (int i = 0; i < ticks; ++i) {
        sim.tick(dt);
        deepest = std::max(deepest, deepestOverlapCm(sim.pose(), robot, map));
    }
    return deepest;
}

// Runs `ticks` ticks of `dt` with the given commands on the left and right wheels (ports 0 and 1)
// and returns the deepest overlap that any tick ended with.
double drive(SimWorld& sim, const RobotConfig& robot, const WorldMap& map, int left, int right, int ticks, float dt) {
    sim.setMotorCommand(0, left);
    sim.setMotorCommand(1, right);
    return runTicks(sim, robot, map, ticks, dt);
}

// Commands on motor ports 0 to 3: a mecanum robot's four wheels, or a differential robot's two and
// two unused ports.
using Wheels = std::array<int, 4>;

void setWheels(SimWorld& sim, const Wheels& wheels) {
    for (std::size_t port = 0; port < wheels.size(); ++port) {
        sim.setMotorCommand(static_cast<std::uint8_t>(port), wheels[port]);
    }
}

SimMotorMap drivetrain(libkelm::sim::DrivetrainKind kind) {
    SimMotorMap motors;
    motors.kind = kind;
    return motors;
}

const SimMotorMap kMecanum = drivetrain(libkelm::sim::DrivetrainKind::MECANUM);
const SimMotorMap kDifferential = drivetrain(libkelm::sim::DrivetrainKind::DIFFERENTIAL);
constexpr Wheels kAllAt60{60, 60, 60, 60};
constexpr Wheels kAllAtMinus60{-60, -60, -60, -60};
constexpr Wheels kStrafeLeftAt60{60, -60, -60, 60};
constexpr Wheels kStrafeRightAt60{-60, 60, 60, -60};

float radians(float degrees) { return degrees * static_cast<float>(kPi) / 180.0f; }

// ---- No contact where the body does not touch ----

TEST(WallContact, TurnedBodyPassesAWallItsOutlineNeverReaches) {
    const WorldMap walled = table({wall(90, 80, 150, 80, 4.0f)});
    const Pose2D start{80, 95, radians(-135.0f)};
    SimWorld free = robotOn(table({}), start);
    SimWorld sim = robotOn(walled, start);
    drive(free, RobotConfig{}, table({}), 20, 20, 30, 0.01f);
    drive(sim, RobotConfig{}, walled, 20, 20, 30, 0.01f);
    EXPECT_GT(clearanceCm(sim.pose(), RobotConfig{}, walled), 5.0);
    EXPECT_EQ(sim.pose().x, free.pose().x);
    EXPECT_EQ(sim.pose().y, free.pose().y);
    EXPECT_EQ(sim.pose().theta, free.pose().theta);
}

// ---- No way through ----

// A thin wall lying along the robot's path stops the body with its front at the wall's end, x = 100,
// heading and y unchanged.
TEST(WallContact, WallEndInTheWayStopsTheFrontAtIt) {
    const WorldMap map = table({wall(100, 50, 160, 50)});
    SimWorld sim = robotOn(map, Pose2D{70, 50, 0});
    EXPECT_LE(drive(sim, RobotConfig{}, map, 50, 50, 200, 0.01f), kMaxOverlapCm);
    EXPECT_NEAR(sim.pose().x, 91.0f, 1e-3f);
    EXPECT_EQ(sim.pose().y, 50.0f);
    EXPECT_EQ(sim.pose().theta, 0.0f);
}

TEST(WallContact, WallEndCapMeetsNoSidewaysJumpAndNoWayIntoTheWallBeside) {
    const WorldMap map = table({wall(100, 50, 160, 50, 4.0f), wall(40, 64, 200, 64, 2.0f)});
    SimWorld sim = robotOn(map, Pose2D{60, 53.5f, -0.02f});
    sim.setMotorCommand(0, 100);
    sim.setMotorCommand(1, 100);
    for (int i = 0; i < 60; ++i) {
        const Pose2D before = sim.pose();
        sim.tick(0.05f);
        const Pose2D after = sim.pose();
        SCOPED_TRACE("tick " + std::to_string(i));
        ASSERT_LE(deepestOverlapCm(after, RobotConfig{}, map), kMaxOverlapCm);
        // Sideways: across the heading the tick started with.
        const double across = -std::sin(before.theta) * (after.x - before.x) + std::cos(before.theta) * (after.y - before.y);
        ASSERT_LT(std::fabs(across), 1.0);
    }
    // The robot stays in the gap between the two walls, in front of the end cap.
    EXPECT_LT(sim.pose().x, 100.0f);
}

class TurningAwayFromAWall : public ::testing::TestWithParam<float> {};

// The rotation centre 6 cm ahead of the body centre swings the body's front corners through the
// wall while turning on the spot; the wall pushes the body back instead.
TEST_P(TurningAwayFromAWall, TurnInPlaceNeverSwingsTheBodyThroughIt) {
    const float width = GetParam();
    const float face = 150.0f - 0.5f * width;
    const WorldMap map = table({wall(150, 10, 150, 150, width)});
    RobotConfig robot;
    robot.rotation_center_forward_cm = 6.0f;
    SimWorld sim = robotOn(map, Pose2D{face - 0.5f - 3.0f, 80, 0}, robot);
    double deepest = 0.0;
    sim.setMotorCommand(0, -40);
    sim.setMotorCommand(1, 40);
    for (int i = 0; i < 2000 && std::cos(sim.pose().theta) > -0.999f; ++i) {
        sim.tick(0.01f);
        deepest = std::max(deepest, deepestOverlapCm(sim.pose(), robot, map));
    }
    ASSERT_LT(std::cos(sim.pose().theta), -0.99f) << "the turn did not go on";
    deepest = std::max(deepest, drive(sim, robot, map, 50, 50, 100, 0.01f));
    EXPECT_LE(deepest, kMaxOverlapCm);
    for (const Point& corner : bodyCorners(sim.pose(), robot)) EXPECT_LT(corner.x, face + kMaxOverlapCm);
    EXPECT_LT(sim.pose().x, face - 30.0f);  // it drove on, away from the wall
}

INSTANTIATE_TEST_SUITE_P(WallWidths, TurningAwayFromAWall, ::testing::Values(0.0f, 4.0f));

struct CornerCase {
    const char* name;
    float openingDeg;  // angle between the two walls
};

void PrintTo(const CornerCase& c, std::ostream* out) { *out << c.name; }

class DrivenIntoACorner : public ::testing::TestWithParam<CornerCase> {};

// Two thin walls meet at (150, 80) and open towards -x, symmetric about the robot's path or turned
// against it; the robot drives into the corner at full power.
TEST_P(DrivenIntoACorner, EndsWithNoPartOfTheBodyBeyondEitherWall) {
    const CornerCase c = GetParam();
    for (const float turn : {0.0f, 10.0f, -25.0f}) {
        SCOPED_TRACE("corner turned by " + std::to_string(turn) + " degrees");
        const float half = radians(0.5f * c.openingDeg);
        const float axis = radians(180.0f + turn);
        const float apexX = 150.0f, apexY = 80.0f, reach = 60.0f;
        const WorldMap map = table({
            wall(apexX, apexY, apexX + reach * std::cos(axis + half), apexY + reach * std::sin(axis + half)),
            wall(apexX, apexY, apexX + reach * std::cos(axis - half), apexY + reach * std::sin(axis - half)),
        });
        SimWorld sim = robotOn(map, Pose2D{60, 80, 0});
        for (const float dt : {0.01f, 0.05f}) {
            SCOPED_TRACE("ticks of " + std::to_string(dt) + " s");
            EXPECT_LE(drive(sim, RobotConfig{}, map, 100, 100, static_cast<int>(4.0f / dt), dt), kMaxOverlapCm);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Openings, DrivenIntoACorner,
                         ::testing::Values(CornerCase{"NarrowV", 30.0f}, CornerCase{"RightAngle", 90.0f},
                                           CornerCase{"Wide", 140.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Backing, strafing and sliding along a wall ----

// A long thin wall across the table at y = 100; the robot starts 20 cm below it.
WorldMap wallAcrossTheTable() { return table({wall(20, 100, 220, 100)}); }

double turnedDeg(const Pose2D& from, const Pose2D& to) {
    return std::fabs(std::remainder(static_cast<double>(to.theta) - from.theta, 2.0 * kPi)) * 180.0 / kPi;
}

struct BackingCase {
    const char* name;
    float headingDeg;
    double mostTurnDeg;  // the turn to parallel with the wall, facing away from the slide
};

void PrintTo(const BackingCase& c, std::ostream* out) { *out << c.name; }

class BackedIntoAWall : public ::testing::TestWithParam<BackingCase> {};

// Backing into the wall at an angle, the robot slides along it the way it backs, turned at most
// to parallel with the wall, and keeps backing along it.
TEST_P(BackedIntoAWall, TurnsAtMostToParallelAndBacksOnAlongTheWall) {
    const BackingCase c = GetParam();
    const WorldMap map = wallAcrossTheTable();
    const Pose2D start{120, 80, radians(c.headingDeg)};
    SimWorld sim = robotOn(map, start);
    EXPECT_LE(drive(sim, RobotConfig{}, map, -60, -60, 6, 0.05f), kMaxOverlapCm);
    const float xAfterSix = sim.pose().x;
    EXPECT_LE(drive(sim, RobotConfig{}, map, -60, -60, 10, 0.05f), kMaxOverlapCm);
    EXPECT_LE(turnedDeg(start, sim.pose()), c.mostTurnDeg + 1e-3);
    EXPECT_NEAR(std::fabs(sim.pose().theta), kPi, 1e-5) << "the robot faces away from the way it slides";
    EXPECT_GT(sim.pose().x - xAfterSix, 10.0f);
}

INSTANTIATE_TEST_SUITE_P(Headings, BackedIntoAWall,
                         ::testing::Values(BackingCase{"Minus95", -95.0f, 85.0}, BackingCase{"Minus135", -135.0f, 45.0},
                                           BackingCase{"Minus160", -160.0f, 20.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A mecanum robot strafing left into the wall at +-10 degrees squares up on it and stays there.
TEST(WallContact, StrafedIntoAWallTurnsAtMostToParallelAndStaysAtIt) {
    const WorldMap map = wallAcrossTheTable();
    for (const float headingDeg : {10.0f, -10.0f}) {
        SCOPED_TRACE(headingDeg);
        const Pose2D start{120, 80, radians(headingDeg)};
        SimWorld sim = robotOn(map, start, RobotConfig{}, kMecanum);
        setWheels(sim, kStrafeLeftAt60);
        for (int i = 0; i < 40; ++i) {
            sim.tick(0.05f);
            SCOPED_TRACE("tick " + std::to_string(i));
            ASSERT_LE(turnedDeg(start, sim.pose()), 10.0 + 1e-3);
            ASSERT_LE(deepestOverlapCm(sim.pose(), RobotConfig{}, map), kMaxOverlapCm);
            if (i >= 10) {
                ASSERT_GT(sim.pose().y, 88.0f);
            }
        }
    }
}

struct ForwardCase {
    const char* name;
    float headingDeg;
    float slideHeadingDeg;
};

void PrintTo(const ForwardCase& c, std::ostream* out) { *out << c.name; }

class DrivenForwardIntoAWall : public ::testing::TestWithParam<ForwardCase> {};

TEST_P(DrivenForwardIntoAWall, SnapsToTheDirectionOfTheSlide) {
    const ForwardCase c = GetParam();
    const WorldMap map = wallAcrossTheTable();
    SimWorld sim = robotOn(map, Pose2D{120, 80, radians(c.headingDeg)});
    EXPECT_LE(drive(sim, RobotConfig{}, map, 60, 60, 16, 0.05f), kMaxOverlapCm);
    EXPECT_NEAR(turnedDeg(Pose2D{0, 0, radians(c.slideHeadingDeg)}, sim.pose()), 0.0, 1e-3);
    const float slid = sim.pose().x - 120.0f;
    EXPECT_GT(c.slideHeadingDeg == 0.0f ? slid : -slid, 10.0f);
}

INSTANTIATE_TEST_SUITE_P(Headings, DrivenForwardIntoAWall,
                         ::testing::Values(ForwardCase{"At45", 45.0f, 0.0f}, ForwardCase{"At85", 85.0f, 0.0f},
                                           ForwardCase{"At95", 95.0f, 180.0f}, ForwardCase{"At135", 135.0f, 180.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CorridorCase {
    const char* name;
    float lowerWallY;
    float startY;
    int left, right;
};

void PrintTo(const CorridorCase& c, std::ostream* out) { *out << c.name; }

class DrivenAlongACorridor : public ::testing::TestWithParam<CorridorCase> {};

// Between two walls that leave no room to turn, the wheels' small difference cannot turn the
// robot; it still drives along the corridor.
TEST_P(DrivenAlongACorridor, TravelsWhereItFitsThoughItCannotTurn) {
    const CorridorCase c = GetParam();
    const WorldMap map = table({wall(20, 100, 220, 100), wall(20, c.lowerWallY, 220, c.lowerWallY)});
    SimWorld sim = robotOn(map, Pose2D{60, c.startY, 0});
    EXPECT_LE(drive(sim, RobotConfig{}, map, c.left, c.right, 200, 0.01f), kMaxOverlapCm);
    EXPECT_GT(sim.pose().x - 60.0f, 40.0f);
}

INSTANTIATE_TEST_SUITE_P(Widths, DrivenAlongACorridor,
                         ::testing::Values(CorridorCase{"ExactlyTheBodysWidth", 82.0f, 91.0f, 50, 51},
                                           CorridorCase{"TwoCentimetresWider", 80.0f, 90.0f, 50, 60}),
                         [](const auto& info) { return std::string(info.param.name); });

// The rotation centre 7.5 cm ahead of and 4 cm right of the body centre: turning on the spot
// presses the body against a thin wall on its left, then backing off the table's lower edge
// slides it along that edge. Snapping to a new heading must not swing the body across the wall.
TEST(WallContact, SlideNeverSwingsTheBodyAcrossAWall) {
    RobotConfig robot;
    robot.rotation_center_forward_cm = 7.535f;
    robot.rotation_center_strafe_cm = 3.968f;
    const WorldMap map = table({wall(18, 16.868f, 18, 50.653f)});
    SimWorld sim = robotOn(map, Pose2D{23.4301f, 20.8897f, radians(139.047f)}, robot);
    const auto bodyCentreX = [&] {
        const Pose2D p = sim.pose();
        return p.x - robot.rotation_center_forward_cm * std::cos(p.theta) - robot.rotation_center_strafe_cm * std::sin(p.theta);
    };
    EXPECT_LE(drive(sim, robot, map, 74, -74, 8, 0.054f), kMaxOverlapCm);
    ASSERT_GT(bodyCentreX(), 18.0f);
    EXPECT_LE(drive(sim, robot, map, -75, -75, 1, 0.054f), kMaxOverlapCm);
    EXPECT_GT(bodyCentreX(), 18.0f);
}

// ---- Flush against a wall ----

struct FlushCase {
    const char* name;
    std::vector<MapSegment> walls;
    SimMotorMap motors;
    Pose2D start;
    int squareUpTicks;  // of 50 ms, strafing left into the wall; 0 where the robot starts flush
    Wheels wheels;
    int ticks;
    float dt;
    Pose2D end;
};

void PrintTo(const FlushCase& c, std::ostream* out) { *out << c.name; }

class FlushAgainstAWall : public ::testing::TestWithParam<FlushCase> {};

// Where the robot lies flush against a wall, nothing is in its way along the wall: it drives past
// the wall's end and over the joint of two walls laid end to end exactly as on an empty table,
// without turning.
TEST_P(FlushAgainstAWall, DrivesPastItsEndAsIfNothingWereThere) {
    const FlushCase c = GetParam();
    const WorldMap map = table(c.walls);
    SimWorld sim = robotOn(map, c.start, RobotConfig{}, c.motors);
    setWheels(sim, kStrafeLeftAt60);
    EXPECT_LE(runTicks(sim, RobotConfig{}, map, c.squareUpTicks, 0.05f), kMaxOverlapCm);
    const Pose2D flush = sim.pose();
    ASSERT_EQ(flush.theta, c.start.theta) << "squaring up on the wall turned the robot";

    SimWorld free = robotOn(table({}), flush, RobotConfig{}, c.motors);
    setWheels(free, c.wheels);
    runTicks(free, RobotConfig{}, table({}), c.ticks, c.dt);
    setWheels(sim, c.wheels);
    EXPECT_LE(runTicks(sim, RobotConfig{}, map, c.ticks, c.dt), kMaxOverlapCm);

    EXPECT_NEAR(sim.pose().x, c.end.x, 0.01f);
    EXPECT_NEAR(sim.pose().y, c.end.y, 0.01f);
    EXPECT_EQ(sim.pose().theta, c.end.theta);
    EXPECT_NEAR(sim.pose().x, free.pose().x, 1e-3f);
    EXPECT_NEAR(sim.pose().y, free.pose().y, 1e-3f);
}

const float kUp = radians(90.0f);

INSTANTIATE_TEST_SUITE_P(
    Walls, FlushAgainstAWall,
    ::testing::Values(
        FlushCase{"SquaredUpDrivesPastTheEnd", {wall(20, 101, 170, 101, 2)}, kMecanum, Pose2D{100, 80, 0}, 20,
                  kAllAt60, 60, 0.05f, Pose2D{231, 91, 0}},
        FlushCase{"SquaredUpBacksPastTheStart", {wall(20, 101, 170, 101, 2)}, kMecanum, Pose2D{100, 80, 0}, 20,
                  kAllAtMinus60, 60, 0.05f, Pose2D{9, 91, 0}},
        FlushCase{"SquaredUpDrivesOverAJoint", {wall(20, 101, 100, 101, 2), wall(100, 101, 200, 101, 2)}, kMecanum,
                  Pose2D{50, 80, 0}, 20, kAllAt60, 60, 0.05f, Pose2D{207.84f, 91, 0}},
        FlushCase{"CorridorOfItsWidthForwards", {wall(20, 61, 170, 61, 2), wall(20, 41, 170, 41, 2)}, kDifferential,
                  Pose2D{100, 51, 0}, 0, kAllAt60, 300, 0.01f, Pose2D{231, 51, 0}},
        FlushCase{"CorridorOfItsWidthBackwards", {wall(20, 61, 170, 61, 2), wall(20, 41, 170, 41, 2)}, kDifferential,
                  Pose2D{100, 51, 0}, 0, kAllAtMinus60, 300, 0.01f, Pose2D{9, 51, 0}},
        FlushCase{"PlacedAgainstIt", {wall(101, 20, 101, 120, 2)}, kDifferential, Pose2D{91, 60, kUp}, 0, kAllAt60, 150,
                  0.02f, Pose2D{91, 151, kUp}},
        FlushCase{"ThinWallEndTouchingTheSide", {wall(100, 60, 100, 80)}, kDifferential, Pose2D{80, 51, 0}, 0,
                  Wheels{100, 100, 0, 0}, 1, 1.0f, Pose2D{170, 51, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// A mecanum robot that drove its front onto a wall and then strafes along it slides along the wall
// front-on, its heading unchanged, though the wheels still carry it into the wall at first.
TEST(WallContact, RobotSquareToAWallSlidesAlongItWithoutTurning) {
    const WorldMap map = table({wall(20, 101, 170, 101, 2)});
    SimWorld sim = robotOn(map, Pose2D{100, 80, kUp}, RobotConfig{}, kMecanum);
    setWheels(sim, kAllAt60);
    EXPECT_LE(runTicks(sim, RobotConfig{}, map, 20, 0.05f), kMaxOverlapCm);
    ASSERT_NEAR(sim.pose().y, 91.0f, 1e-3f);
    setWheels(sim, kStrafeRightAt60);
    for (int i = 0; i < 60; ++i) {
        sim.tick(0.05f);
        SCOPED_TRACE("tick " + std::to_string(i));
        ASSERT_EQ(sim.pose().theta, kUp);
        ASSERT_NEAR(sim.pose().y, 91.0f, 1e-3f);
        ASSERT_LE(deepestOverlapCm(sim.pose(), RobotConfig{}, map), kMaxOverlapCm);
    }
    EXPECT_NEAR(sim.pose().x, 231.0f, 1e-3f);
}

struct AngledArrivalCase {
    const char* name;
    MapSegment wall;
    SimMotorMap motors;
    Wheels wheels;
    Pose2D start;
    int ticks;
    float dt;
    Pose2D end;
};

void PrintTo(const AngledArrivalCase& c, std::ostream* out) { *out << c.name; }

class ArrivingAtAnAngle : public ::testing::TestWithParam<AngledArrivalCase> {};

// A robot not square to the wall it meets still turns to the wall's direction nearer its heading:
// an arc slides on along the wall, a nearly straight drive too, a strafe squares up side-on.
TEST_P(ArrivingAtAnAngle, TurnsToTheWallsDirection) {
    const AngledArrivalCase c = GetParam();
    const WorldMap map = table({c.wall});
    SimWorld sim = robotOn(map, c.start, RobotConfig{}, c.motors);
    setWheels(sim, c.wheels);
    EXPECT_LE(runTicks(sim, RobotConfig{}, map, c.ticks, c.dt), kMaxOverlapCm);
    EXPECT_NEAR(sim.pose().x, c.end.x, 0.05f);
    EXPECT_NEAR(sim.pose().y, c.end.y, 0.05f);
    EXPECT_NEAR(sim.pose().theta, c.end.theta, radians(0.05f));
}

INSTANTIATE_TEST_SUITE_P(
    Slides, ArrivingAtAnAngle,
    ::testing::Values(
        AngledArrivalCase{"GentleArc", wall(20, 101, 220, 101, 2), kDifferential, Wheels{60, 61, 0, 0},
                          Pose2D{120, 70, radians(60.0f)}, 20, 0.1f, Pose2D{213.39f, 90.28f, radians(0.34f)}},
        AngledArrivalCase{"NearlyStraight", wall(20, 100, 220, 100), kMecanum, Wheels{60, 60, 60, 61},
                          Pose2D{120, 75, radians(60.0f)}, 30, 0.05f, Pose2D{188.26f, 88.44f, radians(0.94f)}},
        AngledArrivalCase{"StrafingLeft", wall(20, 100, 220, 100), kMecanum, kStrafeLeftAt60,
                          Pose2D{120, 80, radians(60.0f)}, 40, 0.05f, Pose2D{104.83f, 91.0f, 0.0f}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- What stays ----

TEST(WallContact, BodyDrivenIntoAWallFaceStopsTouchingIt) {
    for (const float heading : {0.0f, 0.4f, -0.8f}) {
        SCOPED_TRACE(heading);
        const WorldMap map = table({wall(150, 10, 150, 150)});
        SimWorld sim = robotOn(map, Pose2D{110, 80, heading});
        EXPECT_LE(drive(sim, RobotConfig{}, map, 60, 60, 300, 0.01f), kMaxOverlapCm);
        EXPECT_LT(clearanceCm(sim.pose(), RobotConfig{}, map), 1e-3);
    }
}

TEST(WallContact, BodyStartingInsideAWallLeavesItFreely) {
    const WorldMap map = table({wall(100, 10, 100, 150, 2.0f)});
    const Pose2D start{95, 80, kPi};  // the front 5 cm inside, facing away from the wall
    SimWorld sim = robotOn(map, start);
    drive(sim, RobotConfig{}, map, 50, 50, 100, 0.01f);
    EXPECT_LT(sim.pose().x, 80.0f);
    EXPECT_NEAR(sim.pose().y, 80.0f, 1e-3f);
    EXPECT_EQ(deepestOverlapCm(sim.pose(), RobotConfig{}, map), 0.0);
}

// ---- The property over random tables ----

// Tables of 1 to 8 walls, thin or up to 6 cm thick, alone or as the shapes that tables are built
// of; robots with their rotation centre off the body centre ahead, behind and to either side,
// differential or mecanum, driven by held commands (straight reversing and pure strafing among
// them) in ticks of 5 to 100 ms.
class RandomTables {
public:
    explicit RandomTables(std::uint32_t seed) : random(seed) {}

    WorldMap table() {
        std::vector<MapSegment> walls;
        const int count = std::uniform_int_distribution<int>(1, 8)(random);
        while (static_cast<int>(walls.size()) < count) addShape(walls);
        return ::table(walls);
    }

    RobotConfig robot() {
        RobotConfig robot;
        robot.rotation_center_forward_cm = uniform(-6.0f, 8.0f);
        robot.rotation_center_strafe_cm = uniform(-4.0f, 4.0f);
        return robot;
    }

    SimMotorMap drivetrain() {
        SimMotorMap motors;
        if (chance(0.5f)) motors.kind = libkelm::sim::DrivetrainKind::MECANUM;
        return motors;
    }

    // A pose whose body stands clear of every wall, or none when the table leaves no room.
    std::optional<Pose2D> freeStart(const RobotConfig& robot, const WorldMap& map) {
        for (int attempt = 0; attempt < 200; ++attempt) {
            const Pose2D pose{uniform(20.0f, kTableWidthCm - 20.0f), uniform(20.0f, kTableHeightCm - 20.0f),
                              uniform(-3.1f, 3.1f)};
            if (clearanceCm(pose, robot, map) > 0.5) return pose;
        }
        return std::nullopt;
    }

    float tick() { return uniform(0.005f, 0.1f); }
    int percent() { return std::uniform_int_distribution<int>(-100, 100)(random); }
    int power() { return std::uniform_int_distribution<int>(20, 100)(random); }
    int choice(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); }
    bool chance(float p) { return std::uniform_real_distribution<float>(0.0f, 1.0f)(random) < p; }

private:
    std::mt19937 random;

    float uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); }
    float width() { return chance(0.4f) ? 0.0f : uniform(0.0f, 6.0f); }
    float angle() { return uniform(-static_cast<float>(kPi), static_cast<float>(kPi)); }
    Point point() { return {uniform(0.0f, kTableWidthCm), uniform(0.0f, kTableHeightCm)}; }

    static MapSegment from(const Point& a, double heading, double length, float width) {
        return wall(static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.x + length * std::cos(heading)),
                    static_cast<float>(a.y + length * std::sin(heading)), width);
    }

    void addShape(std::vector<MapSegment>& walls) {
        const Point at = point();
        const double heading = angle();
        switch (choice(7)) {
            case 0: {  // a wall anywhere
                const Point end = point();
                walls.push_back(wall(static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(end.x),
                                     static_cast<float>(end.y), width()));
                break;
            }
            case 1: {  // a corridor 18 to 26 cm wide between two thin walls
                const double gap = uniform(18.0f, 26.0f);
                const Point other{at.x - gap * std::sin(heading), at.y + gap * std::cos(heading)};
                const double length = uniform(60.0f, 160.0f);
                walls.push_back(from(at, heading, length, 0.0f));
                walls.push_back(from(other, heading, length, 0.0f));
                break;
            }
            case 2: {  // a V corner
                const double half = 0.5 * uniform(0.35f, 2.8f);
                walls.push_back(from(at, heading + half, uniform(30.0f, 80.0f), width()));
                walls.push_back(from(at, heading - half, uniform(30.0f, 80.0f), width()));
                break;
            }
            case 3: {  // a T junction: a wall from the middle of another, across it
                const double length = uniform(40.0f, 120.0f);
                walls.push_back(from(at, heading, length, width()));
                const Point middle{at.x + 0.5 * length * std::cos(heading), at.y + 0.5 * length * std::sin(heading)};
                walls.push_back(from(middle, heading + 0.5 * kPi, uniform(20.0f, 60.0f), width()));
                break;
            }
            case 4: {  // two walls crossing
                const double length = uniform(40.0f, 120.0f);
                const double across = heading + uniform(0.3f, 2.8f);
                walls.push_back(from(Point{at.x - 0.5 * length * std::cos(heading), at.y - 0.5 * length * std::sin(heading)},
                                     heading, length, width()));
                walls.push_back(from(Point{at.x - 0.5 * length * std::cos(across), at.y - 0.5 * length * std::sin(across)},
                                     across, length, width()));
                break;
            }
            case 5: {  // a box
                const double w = uniform(30.0f, 80.0f), h = uniform(30.0f, 80.0f);
                const float thickness = width();
                const Point b{at.x + w * std::cos(heading), at.y + w * std::sin(heading)};
                const Point d{at.x - h * std::sin(heading), at.y + h * std::cos(heading)};
                const Point c{b.x + d.x - at.x, b.y + d.y - at.y};
                for (const auto& [p, q] : {std::pair{at, b}, std::pair{b, c}, std::pair{c, d}, std::pair{d, at}}) {
                    walls.push_back(wall(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(q.x),
                                         static_cast<float>(q.y), thickness));
                }
                break;
            }
            default: {  // a wall along a table edge, up to 26 cm from it
                const float offset = uniform(0.0f, 26.0f);
                const float x0 = uniform(0.0f, 0.5f * kTableWidthCm), x1 = uniform(0.5f * kTableWidthCm, kTableWidthCm);
                const float y0 = uniform(0.0f, 0.5f * kTableHeightCm), y1 = uniform(0.5f * kTableHeightCm, kTableHeightCm);
                switch (choice(4)) {
                    case 0: walls.push_back(wall(x0, offset, x1, offset, width())); break;
                    case 1: walls.push_back(wall(x0, kTableHeightCm - offset, x1, kTableHeightCm - offset, width())); break;
                    case 2: walls.push_back(wall(offset, y0, offset, y1, width())); break;
                    default: walls.push_back(wall(kTableWidthCm - offset, y0, kTableWidthCm - offset, y1, width())); break;
                }
                break;
            }
        }
    }
};

Point bodyCentre(const Pose2D& pose, const RobotConfig& robot) {
    const std::array<Point, 4> corners = bodyCorners(pose, robot);
    return {0.5 * (corners[0].x + corners[2].x), 0.5 * (corners[0].y + corners[2].y)};
}

double cross(const Point& o, const Point& a, const Point& b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Whether the straight path from p to q passes through the edge a -> b from one side to the other.
bool crosses(const Point& p, const Point& q, const Point& a, const Point& b) {
    return cross(p, q, a) * cross(p, q, b) < 0.0 && cross(a, b, p) * cross(a, b, q) < 0.0;
}

bool bodyCentrePassesThroughAWall(const Pose2D& before, const Pose2D& after, const RobotConfig& robot,
                                  const std::vector<MapSegment>& edges) {
    const Point p = bodyCentre(before, robot);
    const Point q = bodyCentre(after, robot);
    return std::any_of(edges.begin(), edges.end(), [&](const MapSegment& e) {
        return crosses(p, q, Point{e.startX, e.startY}, Point{e.endX, e.endY});
    });
}

// How many wall edges lie within `reach` of the body's outline.
long edgesWithin(double reach, const Pose2D& pose, const RobotConfig& robot, const std::vector<MapSegment>& edges) {
    return std::count_if(edges.begin(), edges.end(),
                         [&](const MapSegment& e) { return clearanceToEdgeCm(pose, robot, e) < reach; });
}

enum class Command { AnyDifferential, AnyMecanum, StraightReverse, Strafe };

// Sets the wheels for an episode of `command`.
void command(SimWorld& sim, const SimMotorMap& motors, Command command, RandomTables& random) {
    const bool mecanum = motors.kind == libkelm::sim::DrivetrainKind::MECANUM;
    std::array<int, 4> wheels{};
    switch (command) {
        case Command::AnyDifferential:
        case Command::AnyMecanum:
            for (int& w : wheels) w = random.percent();
            break;
        case Command::StraightReverse:
            wheels.fill(-random.power());
            break;
        case Command::Strafe: {
            const int p = random.chance(0.5f) ? random.power() : -random.power();
            wheels = {p, -p, -p, p};
            break;
        }
    }
    for (std::size_t port = 0; port < (mecanum ? 4u : 2u); ++port) {
        sim.setMotorCommand(static_cast<std::uint8_t>(port), wheels[port]);
    }
}

struct PropertyCounts {
    int tables = 0;
    long ticks = 0;
    long insideAWall = 0;
    long throughAWall = 0;
    long reverseTurnsOverARightAngle = 0;  // by more than 100 degrees in a tick, one wall within reach
    std::string firstFault;

    void fault(long& counter, const std::string& what, int table, int tick) {
        if (firstFault.empty()) firstFault = what + " on table " + std::to_string(table) + ", tick " + std::to_string(tick);
        ++counter;
    }
};

std::ostream& operator<<(std::ostream& out, const PropertyCounts& c) {
    return out << c.tables << " tables, " << c.ticks << " ticks: " << c.insideAWall << " inside a wall, " << c.throughAWall
               << " through a wall, " << c.reverseTurnsOverARightAngle << " reversing turns over 100 degrees; first: "
               << c.firstFault;
}

TEST(WallContact, NoTickOnRandomTablesEndsInsideAWallPassesThroughOneOrFlipsAReversingRobot) {
    RandomTables random(20261215);
    PropertyCounts counts;
    constexpr int kTables = 4100;
    constexpr int kTicksPerTable = 200;
    constexpr int kTicksPerEpisode = 40;
    const double kMaxTurnOfAReverseRad = 100.0 * kPi / 180.0;
    while (counts.tables < kTables) {
        const WorldMap map = random.table();
        const RobotConfig robot = random.robot();
        const std::optional<Pose2D> start = random.freeStart(robot, map);
        if (!start) continue;
        const int table = counts.tables++;
        const SimMotorMap motors = random.drivetrain();
        const bool mecanum = motors.kind == libkelm::sim::DrivetrainKind::MECANUM;
        SimWorld sim;
        sim.configure(robot, motors);
        sim.setMap(map);
        sim.setPose(*start);
        const std::vector<MapSegment> edges = buildCollisionWalls(map);
        const float dt = random.tick();
        // The farthest a tick can carry the body: full wheel speed for the whole tick, plus 1 cm.
        const double reach = motors.max_wheel_velocity_rad_s * robot.wheel_radius_m * 100.0 * dt * 2.0 + 1.0;
        Command episode = Command::AnyDifferential;
        for (int i = 0; i < kTicksPerTable; ++i, ++counts.ticks) {
            if (i % kTicksPerEpisode == 0) {
                const std::array<Command, 3> kinds = mecanum
                    ? std::array<Command, 3>{Command::AnyMecanum, Command::StraightReverse, Command::Strafe}
                    : std::array<Command, 3>{Command::AnyDifferential, Command::StraightReverse, Command::StraightReverse};
                episode = kinds[static_cast<std::size_t>(random.choice(3))];
                command(sim, motors, episode, random);
            }
            const Pose2D before = sim.pose();
            sim.tick(dt);
            const Pose2D after = sim.pose();
            if (deepestOverlapCm(after, robot, map) > kMaxOverlapCm) counts.fault(counts.insideAWall, "inside", table, i);
            if (bodyCentrePassesThroughAWall(before, after, robot, edges)) counts.fault(counts.throughAWall, "through", table, i);
            const double turn = std::fabs(std::remainder(static_cast<double>(after.theta) - before.theta, 2.0 * kPi));
            if (episode == Command::StraightReverse && turn > kMaxTurnOfAReverseRad && edgesWithin(reach, before, robot, edges) == 1) {
                counts.fault(counts.reverseTurnsOverARightAngle, "reversing turn", table, i);
            }
        }
    }
    SCOPED_TRACE(::testing::Message() << counts);
    EXPECT_EQ(counts.insideAWall, 0);
    EXPECT_EQ(counts.throughAWall, 0);
    EXPECT_EQ(counts.reverseTurnsOverARightAngle, 0);
    std::cout << "[ property  ] " << counts << "\n";
}

// ---- Properties of a robot squared against a wall ----

// Random walls through the middle of the table, (120, 80), and the robot placed against them.
class WallsThroughTheMiddle {
public:
    explicit WallsThroughTheMiddle(std::uint32_t seed) : random(seed) {}

    // Along the table's axes, reversed, or any way.
    float direction() {
        switch (std::uniform_int_distribution<int>(0, 3)(random)) {
            case 0: return 0.0f;
            case 1: return radians(90.0f);
            case 2: return radians(180.0f);
            default: return uniform(-static_cast<float>(kPi), static_cast<float>(kPi));
        }
    }
    float oneOf(std::initializer_list<float> values) {
        const auto index = std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(random);
        return *(values.begin() + index);
    }
    float uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); }
    bool chance() { return std::uniform_int_distribution<int>(0, 1)(random) == 1; }

private:
    std::mt19937 random;
};

constexpr Point kMiddle{120.0, 80.0};

// The point `along` the direction `d` and `across` to its left of the table's middle.
Point fromTheMiddle(const Point& d, double along, double across) {
    return {kMiddle.x + along * d.x - across * d.y, kMiddle.y + along * d.y + across * d.x};
}

MapSegment wallBetween(const Point& a, const Point& b, float width) {
    return wall(static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x), static_cast<float>(b.y), width);
}

// Half the side of the default robot's square body.
const double kHalfBodyCm = 0.5 * RobotConfig{}.width_cm;

// The half extent across its heading of the default robot's square body turned by `off` from it.
double halfExtentTurned(double off) { return kHalfBodyCm * (std::fabs(std::cos(off)) + std::fabs(std::sin(off))); }

int ticksFor(float seconds, float dt) { return static_cast<int>(std::lround(seconds / dt)); }

// A mecanum robot beside a wall 80 cm long, one segment or two joined near the middle, strafes
// left into it for 1 s, squares up and drives forward along it for 3 s: it passes the wall's end
// by at least 10 cm, never stopping at the end or a joint.
TEST(WallContact, RobotSquaredUpOnAWallDrivesPastItsEnd) {
    WallsThroughTheMiddle random(7130);
    constexpr int kRuns = 2000;
    int stoppedShort = 0;
    int insideAWall = 0;
    std::string firstFault;
    for (int run = 0; run < kRuns; ++run) {
        const float phi = random.direction();
        const Point d{std::cos(static_cast<double>(phi)), std::sin(static_cast<double>(phi))};
        const float width = random.chance() ? random.oneOf({0.5f, 1.0f, 2.0f, 4.0f, 10.0f}) : random.uniform(0.01f, 10.0f);
        const float off = random.chance() ? random.uniform(-radians(10.0f), radians(10.0f)) : 0.0f;
        const double wallLine = halfExtentTurned(off) + random.uniform(0.5f, 4.0f) + 0.5 * width;
        std::vector<MapSegment> walls;
        const Point start = fromTheMiddle(d, -40.0, wallLine);
        const Point end = fromTheMiddle(d, 40.0, wallLine);
        if (random.chance()) {
            walls.push_back(wallBetween(start, end, width));
        } else {
            const Point joint = fromTheMiddle(d, random.uniform(-15.0f, 15.0f), wallLine);
            walls.push_back(wallBetween(start, joint, width));
            walls.push_back(wallBetween(joint, end, width));
        }
        const WorldMap map = table(walls);
        const Point at = fromTheMiddle(d, -28.0, 0.0);
        SimWorld sim = robotOn(map, Pose2D{static_cast<float>(at.x), static_cast<float>(at.y), phi + off}, RobotConfig{},
                               kMecanum);
        const float dt = random.uniform(0.005f, 0.1f);
        setWheels(sim, kStrafeLeftAt60);
        double deepest = runTicks(sim, RobotConfig{}, map, ticksFor(1.0f, dt), dt);
        setWheels(sim, kAllAt60);
        deepest = std::max(deepest, runTicks(sim, RobotConfig{}, map, ticksFor(3.0f, dt), dt));
        const double along = (sim.pose().x - kMiddle.x) * d.x + (sim.pose().y - kMiddle.y) * d.y;
        const std::string where = "run " + std::to_string(run) + " ends " + std::to_string(along) + " cm along";
        if (along < 50.0) {
            ++stoppedShort;
            if (firstFault.empty()) firstFault = where;
        }
        if (deepest > kMaxOverlapCm) {
            ++insideAWall;
            if (firstFault.empty()) firstFault = where + ", inside a wall";
        }
    }
    std::cout << "[ property  ] " << kRuns << " square-ups: " << stoppedShort << " stopped short, " << insideAWall
              << " inside a wall\n";
    EXPECT_EQ(stoppedShort, 0) << firstFault;
    EXPECT_EQ(insideAWall, 0) << firstFault;
}

// A mecanum robot facing a long wall squarely drives its front onto it, then strafes right along it
// or rides it (forward and right at once): it keeps its heading.
TEST(WallContact, RobotWithItsFrontOnAWallMovesAlongItWithoutTurning) {
    WallsThroughTheMiddle random(15122026);
    constexpr int kRuns = 600;
    constexpr Wheels kStrafeRightAt50{-50, 50, 50, -50};
    constexpr Wheels kRide{-20, 80, 80, -20};
    int turned = 0;
    int insideAWall = 0;
    std::string firstFault;
    for (int run = 0; run < kRuns; ++run) {
        const float phi = random.oneOf({0.0f, radians(90.0f), random.uniform(-static_cast<float>(kPi), static_cast<float>(kPi))});
        const Point d{std::cos(static_cast<double>(phi)), std::sin(static_cast<double>(phi))};
        const float width = random.oneOf({0.0f, 2.0f, 4.0f});
        const double side = random.chance() ? 1.0 : -1.0;  // the robot on the wall's left or right
        const WorldMap map = table({wallBetween(fromTheMiddle(d, -150.0, 0.0), fromTheMiddle(d, 150.0, 0.0), width)});
        const Point at = fromTheMiddle(d, 0.0, side * (0.5 * width + 3.0 + kHalfBodyCm));
        const float heading = phi - static_cast<float>(side) * radians(90.0f);  // facing the wall
        const Pose2D start{static_cast<float>(at.x), static_cast<float>(at.y), heading};
        SimWorld sim = robotOn(map, start, RobotConfig{}, kMecanum);
        const float dt = random.chance() ? random.oneOf({0.01f, 0.02f, 0.05f}) : random.uniform(0.005f, 0.1f);
        setWheels(sim, Wheels{50, 50, 50, 50});
        double deepest = runTicks(sim, RobotConfig{}, map, ticksFor(0.8f, dt), dt);
        setWheels(sim, random.chance() ? kStrafeRightAt50 : kRide);
        double mostTurnDeg = turnedDeg(start, sim.pose());
        for (int i = 0; i < ticksFor(1.5f, dt); ++i) {
            sim.tick(dt);
            mostTurnDeg = std::max(mostTurnDeg, turnedDeg(start, sim.pose()));
            deepest = std::max(deepest, deepestOverlapCm(sim.pose(), RobotConfig{}, map));
        }
        const std::string where = "run " + std::to_string(run) + " turned " + std::to_string(mostTurnDeg) + " degrees";
        if (mostTurnDeg > 1.0) {
            ++turned;
            if (firstFault.empty()) firstFault = where;
        }
        if (deepest > kMaxOverlapCm) {
            ++insideAWall;
            if (firstFault.empty()) firstFault = where + ", inside a wall";
        }
    }
    std::cout << "[ property  ] " << kRuns << " wall rides: " << turned << " turned by more than 1 degree, "
              << insideAWall << " inside a wall\n";
    EXPECT_EQ(turned, 0) << firstFault;
    EXPECT_EQ(insideAWall, 0) << firstFault;
}

}  // namespace
