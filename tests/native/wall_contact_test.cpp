// The simulated robot against walls over whole runs of ticks, held against geometry computed here
// independently, in double precision, from the body's corners: the robot is stopped only where its
// body touches a wall, and no tick ends with the body inside one.

#include <algorithm>
#include <array>
#include <cmath>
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
double clearanceCm(const Pose2D& pose, const RobotConfig& robot, const WorldMap& map) {
    const std::array<Point, 4> corners = bodyCorners(pose, robot);
    const auto pointToSegment = [](const Point& p, const Point& a, const Point& b) {
        const Point ab{b.x - a.x, b.y - a.y};
        const double t = std::clamp(dot({p.x - a.x, p.y - a.y}, ab) / std::max(dot(ab, ab), 1e-300), 0.0, 1.0);
        return std::hypot(p.x - (a.x + t * ab.x), p.y - (a.y + t * ab.y));
    };
    double nearest = 1e300;
    for (const MapSegment& edge : buildCollisionWalls(map)) {
        if (overlapCm(pose, robot, edge) > 0.0) return 0.0;
        const Point a{edge.startX, edge.startY};
        const Point b{edge.endX, edge.endY};
        for (std::size_t i = 0; i < 4; ++i) {
            const Point& p = corners[i];
            const Point& q = corners[(i + 1) % 4];
            nearest = std::min({nearest, pointToSegment(p, a, b), pointToSegment(q, a, b), pointToSegment(a, p, q),
                                pointToSegment(b, p, q)});
        }
    }
    return nearest;
}

SimWorld robotOn(const WorldMap& map, const Pose2D& pose, const RobotConfig& robot = RobotConfig{}) {
    SimWorld sim;
    sim.configure(robot, SimMotorMap{});
    sim.setMap(map);
    sim.setPose(pose);
    return sim;
}

// Runs `ticks` ticks of `dt` with the given wheel commands and returns the deepest overlap that any
// tick ended with.
double drive(SimWorld& sim, const RobotConfig& robot, const WorldMap& map, int left, int right, int ticks, float dt) {
    sim.setMotorCommand(0, left);
    sim.setMotorCommand(1, right);
    double deepest = 0.0;
    for (int i = 0; i < ticks; ++i) {
        sim.tick(dt);
        deepest = std::max(deepest, deepestOverlapCm(sim.pose(), robot, map));
    }
    return deepest;
}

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

TEST(WallContact, ThinWallEndAheadStopsTheFrontAtIt) {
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

Pose2D freeStart(std::mt19937& random, const RobotConfig& robot, const WorldMap& map) {
    std::uniform_real_distribution<float> x(20.0f, kTableWidthCm - 20.0f), y(20.0f, kTableHeightCm - 20.0f),
        theta(-3.1f, 3.1f);
    for (;;) {
        const Pose2D pose{x(random), y(random), theta(random)};
        if (clearanceCm(pose, robot, map) > 0.5) return pose;
    }
}

WorldMap randomTable(std::mt19937& random) {
    std::uniform_int_distribution<int> count(1, 6);
    std::uniform_real_distribution<float> x(0.0f, kTableWidthCm), y(0.0f, kTableHeightCm), width(0.0f, 4.0f);
    std::vector<MapSegment> walls;
    for (int n = count(random); n > 0; --n) {
        const float w = std::uniform_int_distribution<int>(0, 2)(random) == 0 ? 0.0f : width(random);
        walls.push_back(wall(x(random), y(random), x(random), y(random), w));
    }
    return table(walls);
}

TEST(WallContact, NoTickOnRandomTablesEndsInsideAWall) {
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> percent(-100, 100);
    std::uniform_real_distribution<float> tick(0.01f, 0.05f);
    for (const float rotationCentre : {0.0f, 6.0f, -4.0f}) {
        for (int table = 0; table < 150; ++table) {
            RobotConfig robot;
            robot.rotation_center_forward_cm = rotationCentre;
            const WorldMap map = randomTable(random);
            SimWorld sim = robotOn(map, freeStart(random, robot, map), robot);
            const float dt = tick(random);
            for (int i = 0; i < 300; ++i) {
                if (i % 40 == 0) {
                    sim.setMotorCommand(0, percent(random));
                    sim.setMotorCommand(1, percent(random));
                }
                sim.tick(dt);
                const double overlap = deepestOverlapCm(sim.pose(), robot, map);
                ASSERT_LE(overlap, kMaxOverlapCm) << "rotation centre " << rotationCentre << ", table " << table
                                                  << ", tick " << i << " of " << dt << " s";
            }
        }
    }
}

}  // namespace
