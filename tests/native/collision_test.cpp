// Collision of the robot body against walls: wall building, overlap search, push-out, the
// sub-stepped move with its slide and block rules and iteration limit, and ray casting.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libkelm-map/WorldMap.hpp"
#include "libkelm-sim/Collision.hpp"

namespace {

using libkelm::map::MapSegment;
using libkelm::map::SegmentKind;
using libkelm::map::WorldMap;
using libkelm::sim::Pose2D;
using libkelm::sim::RobotConfig;
using libkelm::sim::Vec2;
using namespace libkelm::sim::collision;

MapSegment wall(float x0, float y0, float x1, float y1, float width = 0.0f) {
    return MapSegment{SegmentKind::Wall, x0, y0, x1, y1, width};
}

MapSegment line(float x0, float y0, float x1, float y1) { return MapSegment{SegmentKind::Line, x0, y0, x1, y1, 2.0f}; }

void expectSegment(const MapSegment& actual, const MapSegment& expected) {
    EXPECT_EQ(actual.kind, expected.kind);
    EXPECT_FLOAT_EQ(actual.startX, expected.startX);
    EXPECT_FLOAT_EQ(actual.startY, expected.startY);
    EXPECT_FLOAT_EQ(actual.endX, expected.endX);
    EXPECT_FLOAT_EQ(actual.endY, expected.endY);
    EXPECT_EQ(actual.widthCm, expected.widthCm);
}

void expectSegments(const std::vector<MapSegment>& actual, const std::vector<MapSegment>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE("edge " + std::to_string(i));
        expectSegment(actual[i], expected[i]);
    }
}

// ---- Building the collision walls ----

TEST(BuildCollisionWalls, MapWithoutWallsOrSizeHasNone) {
    WorldMap map;
    map.segments = {line(0, 0, 10, 0)};
    EXPECT_TRUE(buildCollisionWalls(map).empty());
}

TEST(BuildCollisionWalls, NarrowWallsStaySingleThinEdges) {
    for (const float width : {0.0f, 0.005f, -1.0f, NAN}) {
        SCOPED_TRACE(width);
        WorldMap map;
        map.segments = {wall(1, 2, 3, 4, width)};
        expectSegments(buildCollisionWalls(map), {wall(1, 2, 3, 4)});
    }
}

TEST(BuildCollisionWalls, WideWallBecomesItsRectangleThenTheTableBoundary) {
    WorldMap map;
    map.widthCm = 100;
    map.heightCm = 50;
    map.segments = {line(0, 30, 100, 30), wall(0, 10, 10, 10, 2.0f)};
    expectSegments(buildCollisionWalls(map), {
                                                 wall(0, 11, 10, 11),
                                                 wall(10, 11, 10, 9),
                                                 wall(10, 9, 0, 9),
                                                 wall(0, 9, 0, 11),
                                                 wall(0, 0, 100, 0),
                                                 wall(100, 0, 100, 50),
                                                 wall(100, 50, 0, 50),
                                                 wall(0, 50, 0, 0),
                                             });
}

TEST(BuildCollisionWalls, WideWallOfNoLengthStaysOneThinEdge) {
    WorldMap map;
    map.segments = {wall(5, 5, 5, 5, 3.0f)};
    expectSegments(buildCollisionWalls(map), {wall(5, 5, 5, 5)});
}

TEST(BuildCollisionWalls, IntoReusedStorageGivesTheSameWalls) {
    WorldMap map;
    map.widthCm = 100;
    map.heightCm = 50;
    map.segments = {wall(20, 10, 40, 30, 4.0f)};
    std::vector<MapSegment> reused = {wall(9, 9, 9, 9), wall(8, 8, 8, 8)};
    buildCollisionWalls(map, reused);
    expectSegments(reused, buildCollisionWalls(map));
}

// ---- Overlap, push-out ----

// An 18 x 18 robot at heading 0 whose centre is `gap` cm left of a wall line at x = 50.
struct ContactCase {
    float gap;
    bool collides;
    float resolvedX;
};

class ContactWithWall : public ::testing::TestWithParam<ContactCase> {};

TEST_P(ContactWithWall, OverlapsOnlyWhenCloserThanHalfTheBodyAndIsPushedBackToTouching) {
    const ContactCase c = GetParam();
    const RobotConfig robot;
    const std::vector<MapSegment> walls = {wall(50, -20, 50, 20)};
    const Pose2D pose{50.0f - c.gap, 0.0f, 0.0f};

    EXPECT_EQ(checkRobotCollision(pose, robot, walls), c.collides);
    const CollisionInfo info = findCollision(pose, Vec2{1.0f, 0.0f}, robot, walls);
    ASSERT_EQ(info.hit, c.collides);
    if (!c.collides) return;
    EXPECT_FLOAT_EQ(info.depth, 9.0f - c.gap);
    EXPECT_EQ(info.normal.x, -1.0f);
    EXPECT_EQ(info.normal.y, 0.0f);
    EXPECT_EQ(info.tangent.x, 0.0f);
    EXPECT_EQ(info.tangent.y, 1.0f);
    const Pose2D resolved = resolveAgainstWall(pose, info, robot);
    EXPECT_EQ(resolved.x, c.resolvedX);
    EXPECT_EQ(resolved.y, 0.0f);
    EXPECT_EQ(resolved.theta, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Gaps, ContactWithWall,
                         ::testing::Values(ContactCase{9.5f, false, 0}, ContactCase{9.0f, false, 0},
                                           ContactCase{8.5f, true, 41.0f}, ContactCase{2.0f, true, 41.0f}),
                         [](const auto& info) {
                             return "Gap" + std::to_string(std::lround(info.param.gap * 10)) + "mm";
                         });

TEST(FindCollision, IgnoresWallsTheBodyMovesAwayFromOrAlongUnlessItStandsStill) {
    const RobotConfig robot;
    const std::vector<MapSegment> walls = {wall(50, -20, 50, 20)};
    const Pose2D pose{42.0f, 0.0f, 0.0f};
    EXPECT_FALSE(findCollision(pose, Vec2{-1.0f, 0.0f}, robot, walls).hit);
    EXPECT_FALSE(findCollision(pose, Vec2{0.0f, 1.0f}, robot, walls).hit);
    EXPECT_TRUE(findCollision(pose, Vec2{0.0f, 0.0f}, robot, walls).hit);
}

TEST(FindCollision, TakesTheDeepestWallAndKeepsTheEarlierOnATie) {
    const RobotConfig robot;
    const Pose2D pose{0.0f, 0.0f, 0.0f};
    const Vec2 still{};
    const std::vector<MapSegment> nearerSecond = {wall(8, -20, 8, 20), wall(7, -20, 7, 20)};
    EXPECT_EQ(findCollision(pose, still, robot, nearerSecond).wall.startX, 7.0f);
    const std::vector<MapSegment> tie = {wall(8, -20, 8, 20), wall(-8, -20, -8, 20)};
    EXPECT_EQ(findCollision(pose, still, robot, tie).wall.startX, 8.0f);
}

TEST(FindCollision, DegenerateWallsNeverCollide) {
    const RobotConfig robot;
    EXPECT_FALSE(findCollision(Pose2D{}, Vec2{}, robot, {wall(1, 1, 1, 1)}).hit);
    EXPECT_FALSE(checkRobotCollision(Pose2D{}, robot, {wall(1, 1, 1, 1)}));
}

// Turned 45 degrees, the body's outline stays clear of a wall that its bounding box in the wall's
// frame reaches into: the body's own axes separate them.
TEST(FindCollision, TurnedBodyIsSeparatedByItsOwnAxes) {
    const RobotConfig robot;
    const std::vector<MapSegment> walls = {wall(-20, 12, 20, 12)};
    const Pose2D turned{0.0f, 0.0f, 0.7853982f};  // corner 12.73 cm up, but the corner is at x = 0
    EXPECT_TRUE(checkRobotCollision(turned, robot, walls));
    const std::vector<MapSegment> beside = {wall(6, 12, 20, 12)};  // the same line, starting right of the corner
    EXPECT_FALSE(checkRobotCollision(turned, robot, beside));
    EXPECT_FALSE(findCollision(turned, Vec2{0.0f, 1.0f}, robot, beside).hit);
}

// A thin wall lying along the robot's path: its end meets the body's front face, and the push is
// back along the body's forward axis to the wall's end point, with the body's left axis to slide on.
TEST(FindCollision, WallEndAheadPushesBackAlongTheBodyToTheEndPoint) {
    const RobotConfig robot;
    const std::vector<MapSegment> walls = {wall(100, 50, 160, 50)};
    const Pose2D pose{91.5f, 50.0f, 0.0f};
    const CollisionInfo info = findCollision(pose, Vec2{1.0f, 0.0f}, robot, walls);
    ASSERT_TRUE(info.hit);
    EXPECT_TRUE(info.alongBody);
    EXPECT_FLOAT_EQ(info.depth, 0.5f);
    EXPECT_FLOAT_EQ(info.normal.x, -1.0f);
    EXPECT_FLOAT_EQ(std::fabs(info.tangent.y), 1.0f);
    const Pose2D resolved = resolveAgainstWall(pose, info, robot);
    EXPECT_FLOAT_EQ(resolved.x, 91.0f);
    EXPECT_EQ(resolved.y, 50.0f);
    // Moving along the wall's line away from its end is leaving it, not hitting it.
    EXPECT_FALSE(findCollision(pose, Vec2{-1.0f, 0.0f}, robot, walls).hit);
}

// Along the wall's face the push is across the wall line, exactly as for a wall without ends in
// reach, even with the wall's end near the body's side.
TEST(FindCollision, FaceHitNearTheWallsEndStillPushesAcrossTheLine) {
    const RobotConfig robot;
    const std::vector<MapSegment> walls = {wall(50, 5, 50, 40)};  // ends 4 cm above the body's lower side
    const CollisionInfo info = findCollision(Pose2D{41.5f, 0.0f, 0.0f}, Vec2{1.0f, 0.0f}, robot, walls);
    ASSERT_TRUE(info.hit);
    EXPECT_FALSE(info.alongBody);
    EXPECT_FLOAT_EQ(info.depth, 0.5f);
    EXPECT_EQ(info.normal.x, -1.0f);
    EXPECT_EQ(info.tangent.y, 1.0f);
}

// A wall across the robot's path whose lower end just touches the body's left side: touching is no
// overlap for a moving body. The moving search reports the push along the body's side, which is
// nothing, so the body grazes past the end; a body standing still is pushed across the wall line.
TEST(FindCollision, WallEndThatOnlyTouchesTheSideLetsAMovingBodyGraze) {
    const RobotConfig robot;
    const std::vector<MapSegment> walls = {wall(50, 9, 50, 30)};
    const Pose2D pose{41.5f, 0.0f, 0.0f};
    EXPECT_TRUE(checkRobotCollision(pose, robot, walls));
    const CollisionInfo moving = findCollision(pose, Vec2{1.0f, 0.0f}, robot, walls);
    ASSERT_TRUE(moving.hit);
    EXPECT_TRUE(moving.alongBody);
    EXPECT_EQ(moving.depth, 0.0f);
    EXPECT_EQ(moving.normal.x, 0.0f);
    EXPECT_EQ(moving.normal.y, -1.0f);
    EXPECT_EQ(moving.tangent.x, 1.0f);
    EXPECT_EQ(moving.tangent.y, 0.0f);
    const CollisionInfo still = findCollision(pose, Vec2{}, robot, walls);
    ASSERT_TRUE(still.hit);
    EXPECT_FALSE(still.alongBody);
    EXPECT_FLOAT_EQ(still.depth, 0.5f);
    EXPECT_EQ(still.normal.x, -1.0f);

    const std::vector<Pose2D> poses = simulateSegment(Pose2D{30, 0, 0}, Pose2D{70, 0, 0}, robot, walls);
    ASSERT_FALSE(poses.empty());
    EXPECT_FLOAT_EQ(poses.back().x, 70.0f);
    EXPECT_EQ(poses.back().y, 0.0f);
    EXPECT_EQ(poses.back().theta, 0.0f);
}

TEST(FindCollision, BodyCentreSubtractsTheForwardOffsetAndAddsTheStrafeOffset) {
    const std::vector<MapSegment> wallAhead = {wall(12, -20, 12, 20)};
    const std::vector<MapSegment> wallLeft = {wall(-20, 12, 20, 12)};
    const RobotConfig centred;
    RobotConfig offset;
    offset.rotation_center_forward_cm = 5.0f;  // body centre 5 cm behind the pose
    offset.rotation_center_strafe_cm = 5.0f;   // body centre 5 cm to the left of the pose
    EXPECT_TRUE(checkRobotCollision(Pose2D{7, 0, 0}, centred, wallAhead));
    EXPECT_FALSE(checkRobotCollision(Pose2D{7, 0, 0}, offset, wallAhead));
    EXPECT_FALSE(checkRobotCollision(Pose2D{0, 0, 0}, centred, wallLeft));
    EXPECT_TRUE(checkRobotCollision(Pose2D{0, 0, 0}, offset, wallLeft));
}

// ---- The sub-stepped move ----

TEST(SimulateSegment, FreeMoveIsCutIntoStepsOfOneCentimetre) {
    const std::vector<Pose2D> poses = simulateSegment(Pose2D{}, Pose2D{2.5f, 0.0f, 0.0f}, RobotConfig{}, {});
    ASSERT_EQ(poses.size(), 3u);
    EXPECT_FLOAT_EQ(poses[0].x, 1.0f);
    EXPECT_FLOAT_EQ(poses[1].x, 2.0f);
    EXPECT_FLOAT_EQ(poses[2].x, 2.5f);
}

TEST(SimulateSegment, PureRotationIsCutIntoStepsOfFiveDegrees) {
    const std::vector<MapSegment> farAway = {wall(100, -20, 100, 20)};
    const std::vector<Pose2D> poses = simulateSegment(Pose2D{}, Pose2D{0.0f, 0.0f, 0.2f}, RobotConfig{}, farAway);
    ASSERT_EQ(poses.size(), 3u);
    EXPECT_FLOAT_EQ(poses[0].theta, 0.08726647f);
    EXPECT_FLOAT_EQ(poses[1].theta, 0.17453294f);
    EXPECT_FLOAT_EQ(poses[2].theta, 0.2f);
    for (const Pose2D& p : poses) EXPECT_EQ(p.x, 0.0f);
}

TEST(SimulateSegment, TurnInPlaceOverlappingAWallIsPushedOutAndTurnsOn) {
    const std::vector<MapSegment> walls = {wall(5, -20, 5, 20)};  // 4 cm inside the body's front
    const std::vector<Pose2D> poses = simulateSegment(Pose2D{}, Pose2D{0.0f, 0.0f, 0.2f}, RobotConfig{}, walls);
    ASSERT_EQ(poses.size(), 3u);
    EXPECT_FLOAT_EQ(poses.back().theta, 0.2f);
    for (const Pose2D& p : poses) {
        EXPECT_LT(p.x, -3.9f);
        EXPECT_EQ(p.y, 0.0f);
        EXPECT_FALSE(checkRobotCollision(Pose2D{p.x - 1e-3f, p.y, p.theta}, RobotConfig{}, walls));
    }
}

// The rotation centre 6 cm ahead of the body centre: turning on the spot swings the body centre
// across a wall line close in front. The wall pushes the body back to the side it came from.
TEST(SimulateSegment, TurnThatSwingsTheBodyCentreAcrossAWallIsPushedBackToItsOwnSide) {
    RobotConfig robot;
    robot.rotation_center_forward_cm = 6.0f;
    const std::vector<MapSegment> walls = {wall(150, -50, 150, 50)};
    Pose2D pose{146.5f, 0.0f, 0.0f};  // the front 0.5 cm short of the wall
    for (int tick = 0; tick < 36; ++tick) {
        const std::vector<Pose2D> poses =
            simulateSegment(pose, Pose2D{pose.x, pose.y, pose.theta + 0.0872f}, robot, walls);
        ASSERT_FALSE(poses.empty());
        pose = poses.back();
        const float bodyCentreX = pose.x - 6.0f * std::cos(pose.theta);
        ASSERT_LT(bodyCentreX, 150.0f) << "tick " << tick;
        ASSERT_FALSE(checkRobotCollision(Pose2D{pose.x - 1e-3f, pose.y, pose.theta}, robot, walls)) << "tick " << tick;
    }
    EXPECT_NEAR(std::cos(pose.theta), -1.0f, 0.05f);
}

TEST(SimulateSegment, RotationTakesTheShortWayRound) {
    const std::vector<Pose2D> poses = simulateSegment(Pose2D{0, 0, 3.0f}, Pose2D{0, 0, -3.0f}, RobotConfig{}, {});
    ASSERT_FALSE(poses.empty());
    EXPECT_NEAR(poses.back().theta, -3.0f, 1e-6f);
    EXPECT_EQ(poses.size(), 4u);  // 0.283 rad in steps of 5 degrees
}

TEST(SimulateSegment, MoveToTheStartReturnsNothing) {
    const Pose2D start{3.0f, 4.0f, 0.5f};
    EXPECT_TRUE(simulateSegment(start, start, RobotConfig{}, {wall(50, -20, 50, 20)}).empty());
    EXPECT_FALSE(simulateSegmentFinalPose(start, start, RobotConfig{}, {}).has_value());
}

TEST(SimulateSegment, HeadOnHitStopsTouchingTheWallWithTheHeadingKept) {
    const std::vector<MapSegment> walls = {wall(50, -20, 50, 20)};
    const std::vector<Pose2D> poses = simulateSegment(Pose2D{0, 0, 0}, Pose2D{80, 0, 0}, RobotConfig{}, walls);
    ASSERT_FALSE(poses.empty());
    EXPECT_FLOAT_EQ(poses.back().x, 41.0f);
    EXPECT_EQ(poses.back().y, 0.0f);
    EXPECT_EQ(poses.back().theta, 0.0f);
    EXPECT_FALSE(checkRobotCollision(poses.back(), RobotConfig{}, walls));
}

TEST(SimulateSegment, BlockedAtTheStartReturnsNothing) {
    const std::vector<MapSegment> walls = {wall(50, -20, 50, 20)};
    EXPECT_TRUE(simulateSegment(Pose2D{41, 0, 0}, Pose2D{45, 0, 0}, RobotConfig{}, walls).empty());
}

// Float rounding of the target leaves a tangential remainder of a few ulps of the coordinates
// (about 7.6e-6 cm here); a head-on hit must still block, not slide with the heading snapped to pi.
TEST(SimulateSegment, HeadOnHitAtANonAxisHeadingKeepsTheHeading) {
    const float heading = 1.5707964f;
    const float forward = 90.0f;
    const Pose2D start{50.0f, 10.0f, heading};
    const Pose2D target{forward * std::cos(heading) + start.x, forward * std::sin(heading) + start.y, heading};
    const std::vector<MapSegment> walls = {wall(0, 60, 100, 60)};
    const std::vector<Pose2D> poses = simulateSegment(start, target, RobotConfig{}, walls);
    ASSERT_FALSE(poses.empty());
    EXPECT_EQ(poses.back().theta, heading);
    EXPECT_NEAR(poses.back().y, 51.0f, 1e-4f);
    EXPECT_NEAR(poses.back().x, 50.0f, 1e-4f);
}

TEST(SimulateSegment, AngledHitSnapsTheHeadingToTheWallAndSlidesByTheTangentialRemainder) {
    const std::vector<MapSegment> walls = {wall(10, -30, 50, 10)};  // 45 degrees
    const Pose2D target{30, 0, 0};
    const std::vector<Pose2D> poses = simulateSegment(Pose2D{0, 0, 0}, target, RobotConfig{}, walls);
    const float wallHeading = std::atan2(1.0f, 1.0f);
    std::size_t snap = 0;
    while (snap < poses.size() && poses[snap].theta == 0.0f) ++snap;
    ASSERT_LT(snap, poses.size());
    const Pose2D& pushed = poses[snap];
    EXPECT_LT(pushed.x, target.x);
    const float slide = ((target.x - pushed.x) + (target.y - pushed.y)) * std::sqrt(0.5f);
    EXPECT_GT(slide, 1.0f);
    for (std::size_t i = snap; i < poses.size(); ++i) {
        EXPECT_EQ(poses[i].theta, wallHeading);
        EXPECT_NEAR(poses[i].x - pushed.x, poses[i].y - pushed.y, 1e-4f) << "pose " << i << " left the slide line";
    }
    EXPECT_NEAR(std::hypot(poses.back().x - pushed.x, poses.back().y - pushed.y), slide, 1e-4f);
    EXPECT_FALSE(checkRobotCollision(poses.back(), RobotConfig{}, walls));
}

// A tick with a little turn in it, as a drive's heading loop gives, still slides along the wall
// it drives into: only an overlap that the turn itself makes is merely pushed out.
TEST(SimulateSegment, AngledHitOfATurningMoveStillSnapsAndSlides) {
    const std::vector<MapSegment> walls = {wall(10, -30, 50, 10)};  // 45 degrees
    const Pose2D start{22.4f, 0, 0};  // the front right corner 0.3 cm from the wall
    const std::vector<Pose2D> poses = simulateSegment(start, Pose2D{23.65f, 0, 0.01f}, RobotConfig{}, walls);
    ASSERT_FALSE(poses.empty());
    EXPECT_EQ(poses.back().theta, std::atan2(1.0f, 1.0f));
    EXPECT_GT(poses.back().x - start.x, 0.0f);
    EXPECT_FALSE(checkRobotCollision(poses.back(), RobotConfig{}, walls));
}

// The rotation centre 7.8 cm ahead of and 2.8 cm right of the body centre, the body in the table's
// lower left corner: backing into the lower edge slides the robot along it, and snapping the heading
// to the edge's direction would swing the body out through the left edge. The slide keeps the heading.
TEST(SimulateSegment, SlideKeepsTheHeadingWhereTurningWouldSwingTheBodyThroughAWall) {
    RobotConfig robot;
    robot.rotation_center_forward_cm = 7.8f;
    robot.rotation_center_strafe_cm = -2.8f;
    WorldMap map;
    map.widthCm = 240;
    map.heightCm = 160;
    const std::vector<MapSegment> walls = buildCollisionWalls(map);
    const float up = 1.5707964f;
    const Pose2D start{6.2f, 16.8f, up};  // body centre at (9, 9)
    const std::vector<Pose2D> poses = simulateSegment(start, Pose2D{7.0f, 14.9f, up}, robot, walls);
    ASSERT_FALSE(poses.empty());
    const Pose2D& end = poses.back();
    EXPECT_EQ(end.theta, up);
    EXPECT_GT(end.x, start.x);
    EXPECT_FALSE(checkRobotCollision(Pose2D{end.x, end.y + 1e-3f, end.theta}, robot, walls));
}

// The robot backs along a thick wall with its side on the face; the sub-step that passes the wall's
// end ends a few 1e-4 cm past the line of the wall's end edge, whose corner then lies on the body's
// side. That touch must not stop the move.
TEST(SimulateSegment, SideOnAWallFacePassesItsEndThoughASubStepEndsJustPastTheEndEdge) {
    WorldMap map;
    map.segments = {wall(219.471359f, 23.8883114f, 139.926346f, 97.6623306f, 6.56779242f)};
    const std::vector<MapSegment> walls = buildCollisionWalls(map);
    const Pose2D start{220.492783f, 39.6947289f, 2.39381719f};
    const Pose2D target{222.085266f, 38.2171402f, start.theta};
    ASSERT_FALSE(checkRobotCollision(start, RobotConfig{}, walls));
    const std::vector<Pose2D> poses = simulateSegment(start, target, RobotConfig{}, walls);
    ASSERT_FALSE(poses.empty());
    EXPECT_NEAR(poses.back().x, target.x, 1e-3f);
    EXPECT_NEAR(poses.back().y, target.y, 1e-3f);
    EXPECT_EQ(poses.back().theta, start.theta);
}

struct LimitCase {
    float distance;
    float endX;
    const char* stderrText;
};

constexpr const char* kLimitAt3999_5 =
    "[corvane-sim] simulateSegment: hit iteration limit (4000); physics truncated at (3999.5, 0.0)\n";
constexpr const char* kLimitAt4000 =
    "[corvane-sim] simulateSegment: hit iteration limit (4000); physics truncated at (4000.0, 0.0)\n";

class IterationLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(IterationLimit, CutsTheMoveAtTheFourThousandthSubStepAndSaysSoOnce) {
    const LimitCase c = GetParam();
    const std::vector<MapSegment> farAway = {wall(-100, -10, -100, 10)};
    ::testing::internal::CaptureStderr();
    const std::vector<Pose2D> poses = simulateSegment(Pose2D{}, Pose2D{c.distance, 0, 0}, RobotConfig{}, farAway);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(poses.empty());
    EXPECT_EQ(poses.back().x, c.endX);
    EXPECT_EQ(err, c.stderrText);
}

INSTANTIATE_TEST_SUITE_P(Distances, IterationLimit,
                         ::testing::Values(LimitCase{3999.0f, 3999.0f, ""}, LimitCase{3999.5f, 3999.5f, kLimitAt3999_5},
                                           LimitCase{4000.0f, 4000.0f, kLimitAt4000}, LimitCase{5000.0f, 4000.0f, kLimitAt4000}),
                         [](const auto& info) {
                             return "Move" + std::to_string(std::lround(info.param.distance * 10)) + "mm";
                         });

TEST(SimulateSegment, MoveBlockedWithinTheLimitWritesNothing) {
    const std::vector<MapSegment> walls = {wall(3990, -20, 3990, 20)};
    ::testing::internal::CaptureStderr();
    const std::vector<Pose2D> poses = simulateSegment(Pose2D{}, Pose2D{5000, 0, 0}, RobotConfig{}, walls);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(poses.empty());
    EXPECT_FLOAT_EQ(poses.back().x, 3981.0f);
}

TEST(SimulateSegment, FinalPoseIsTheLastPoseOfTheFullList) {
    const std::vector<MapSegment> walls = {wall(20, -30, 60, 10), wall(0, 25, 80, 25)};
    const Pose2D start{0, 0, 0.3f};
    for (const Pose2D& target : {Pose2D{30, 0, 0}, Pose2D{10, 40, -2.5f}, Pose2D{-5, 3, 1.0f}}) {
        const std::vector<Pose2D> poses = simulateSegment(start, target, RobotConfig{}, walls);
        const std::optional<Pose2D> last = simulateSegmentFinalPose(start, target, RobotConfig{}, walls);
        ASSERT_EQ(last.has_value(), !poses.empty());
        EXPECT_EQ(last->x, poses.back().x);
        EXPECT_EQ(last->y, poses.back().y);
        EXPECT_EQ(last->theta, poses.back().theta);
    }
}

TEST(SimulateSegment, HugeStartHeadingStillEnds) {
    const std::vector<Pose2D> poses = simulateSegment(Pose2D{0, 0, 1e9f}, Pose2D{1, 0, 0}, RobotConfig{}, {});
    ASSERT_FALSE(poses.empty());
    EXPECT_LE(std::fabs(poses.back().theta), 3.1415927f);
}

// ---- Rays ----

struct RayCase {
    const char* name;
    float x, y, angle, maxRange;
    MapSegment wall;
    float expected;
};

class Raycast : public ::testing::TestWithParam<RayCase> {};

TEST_P(Raycast, MeasuresToTheNearestWallWithinRange) {
    const RayCase c = GetParam();
    EXPECT_FLOAT_EQ(raycastDistanceCm(c.x, c.y, c.angle, c.maxRange, {c.wall}), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Walls, Raycast,
    ::testing::Values(RayCase{"straight ahead", 0, 0, 0, 100, wall(50, -10, 50, 10), 50},
                      RayCase{"beyond range", 0, 0, 0, 40, wall(50, -10, 50, 10), 40},
                      RayCase{"collinear", 0, 0, 0, 100, wall(50, 0, 60, 0), 100},
                      RayCase{"through the end point", 0, 0, 0, 100, wall(50, 0, 50, 10), 50},
                      RayCase{"past the end point", 0, 0, 0, 100, wall(50, 0.01f, 50, 10), 100},
                      RayCase{"behind the ray", 0, 0, 0, 100, wall(-50, -10, -50, 10), 100},
                      RayCase{"starting on the wall", 50, 0, 0, 100, wall(50, -10, 50, 10), 0},
                      RayCase{"degenerate", 0, 0, 0, 100, wall(50, 0, 50, 0), 100},
                      RayCase{"upwards", 0, 0, 1.5707964f, 100, wall(-10, 30, 10, 30), 30}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name) c = c == ' ' ? '_' : c;
        return name;
    });

TEST(Raycast, NearestOfSeveralWallsWins) {
    const std::vector<MapSegment> walls = {wall(70, -10, 70, 10), wall(30, -10, 30, 10), wall(50, -10, 50, 10)};
    EXPECT_FLOAT_EQ(raycastDistanceCm(0, 0, 0, 100, walls), 30.0f);
}

}  // namespace
