/*
 * Tests WorldMap geometry queries over stored line and wall segments plus the boundary walls
 * derived from the table size. isOnLine and isOnWall compare the distance to the segments of that
 * kind with an inclusive tolerance. The distanceToNearest queries return the plain distance to the
 * segment and ignore width, or infinity when there is nothing to measure. Boundary walls come
 * after the stored walls and are never stored in segments; a zero, negative or NaN size yields
 * none. The sensor queries first move the robot pose by a SensorOffset into field coordinates.
 * loadFromDict replaces the size and segments, flipping y by the new height.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "case_names.hpp"
#include "libkelm-map/WorldMap.hpp"
#include "map_test_support.hpp"

using libkelm::map::MapSegment;
using libkelm::map::PtmapParseError;
using libkelm::map::SegmentKind;
using libkelm::map::SensorOffset;
using libkelm::map::WorldMap;

namespace {

using map_test_support::expectSegment;

// kInf is the distance expected when no segment of the kind exists; kNaN probes widths, sizes and
// coordinates.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

MapSegment line(float x0, float y0, float x1, float y1, float width) {
    return {SegmentKind::Line, x0, y0, x1, y1, width};
}

MapSegment wall(float x0, float y0, float x1, float y1, float width) {
    return {SegmentKind::Wall, x0, y0, x1, y1, width};
}

// Callers pass size 0 when they want no boundary walls, so only the given segments take part.
WorldMap mapOf(float width, float height, std::vector<MapSegment> segments) {
    WorldMap map;
    map.widthCm = width;
    map.heightCm = height;
    map.segments = std::move(segments);
    return map;
}

}  // namespace

// Zero size means no boundary, so every query finds nothing and both distances are infinite.
TEST(WorldMapDefaults, EmptyMapAnswersNothing) {
    const WorldMap map;
    EXPECT_EQ(map.widthCm, 0.0f);
    EXPECT_EQ(map.heightCm, 0.0f);
    EXPECT_TRUE(map.segments.empty());
    EXPECT_TRUE(map.walls().empty());
    EXPECT_FALSE(map.isOnLine(0.0f, 0.0f));
    EXPECT_FALSE(map.isOnWall(0.0f, 0.0f));
    EXPECT_EQ(map.distanceToNearestLine(1.0f, 2.0f), kInf);
    EXPECT_EQ(map.distanceToNearestWall(1.0f, 2.0f), kInf);
}

// Tolerance is max(half width, 0.75) for lines and max(half width, 0.5) for walls, inclusive.
struct ToleranceCase {
    SegmentKind kind;
    float width;
    float y;  // the segment runs along y = 10 from x = 0 to 100; the probe is at x = 50
    bool expected;
};

class SegmentTolerance : public ::testing::TestWithParam<ToleranceCase> {};

// Each case must hit only its own kind. isOnBlackLine must always agree with isOnLine.
TEST_P(SegmentTolerance, InclusiveAtTheTolerance) {
    const ToleranceCase c = GetParam();
    // Size 0 keeps boundary walls from interfering.
    const WorldMap map = mapOf(0.0f, 0.0f, {{c.kind, 0.0f, 10.0f, 100.0f, 10.0f, c.width}});
    const bool onLine = map.isOnLine(50.0f, c.y);
    const bool onWall = map.isOnWall(50.0f, c.y);
    if (c.kind == SegmentKind::Line) {
        EXPECT_EQ(onLine, c.expected);
        EXPECT_FALSE(onWall) << "a line is never a wall";
    } else {
        EXPECT_EQ(onWall, c.expected);
        EXPECT_FALSE(onLine) << "a wall is never a line";
    }
    EXPECT_EQ(map.isOnBlackLine(50.0f, c.y), onLine);
}

// Worked examples: a line of width 1 has half width 0.5, below 0.75, so the tolerance is 0.75 and
// y 10.75 hits while 10.76 misses. Width 4 gives a tolerance of 2, so y 12.0 hits. A NaN width
// falls back to the minimum. A wall of width 3 gives 1.5, so y 11.5 hits.
INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentTolerance,
    ::testing::Values(ToleranceCase{SegmentKind::Line, 1.0f, 10.75f, true},
                      ToleranceCase{SegmentKind::Line, 1.0f, 10.76f, false},
                      ToleranceCase{SegmentKind::Line, 4.0f, 12.0f, true},
                      ToleranceCase{SegmentKind::Line, 4.0f, 12.01f, false},
                      ToleranceCase{SegmentKind::Line, kNaN, 10.75f, true},
                      ToleranceCase{SegmentKind::Line, kNaN, 10.76f, false},
                      ToleranceCase{SegmentKind::Wall, 0.0f, 10.5f, true},
                      ToleranceCase{SegmentKind::Wall, 0.0f, 10.51f, false},
                      ToleranceCase{SegmentKind::Wall, 3.0f, 11.5f, true},
                      ToleranceCase{SegmentKind::Wall, 3.0f, 11.51f, false},
                      ToleranceCase{SegmentKind::Wall, kNaN, 10.5f, true},
                      ToleranceCase{SegmentKind::Wall, kNaN, 10.51f, false}),
    [](const auto& info) {
        const ToleranceCase& c = info.param;
        // Names combine kind, width and probe y, so each case gets a distinct name.
        return (c.kind == SegmentKind::Line ? "LineWidth" : "WallWidth") + case_names::number(c.width) + "_ProbeY" +
               case_names::number(c.y);
    });

// The four edges chain around the rectangle with width 0, each ending where the next starts, so
// the wall tolerance is 0.5. Thus y 0.4 and x 199.5 hit, y 0.51 misses, and (50,30) is 30 from the
// bottom edge.
TEST(WorldMapBoundary, SizedTableHasFourBoundaryWallsInOrder) {
    const WorldMap map = mapOf(200.0f, 100.0f, {});
    const std::vector<MapSegment> walls = map.walls();
    ASSERT_EQ(walls.size(), 4u);
    expectSegment(walls[0], SegmentKind::Wall, 0.0f, 0.0f, 200.0f, 0.0f, 0.0f);
    expectSegment(walls[1], SegmentKind::Wall, 200.0f, 0.0f, 200.0f, 100.0f, 0.0f);
    expectSegment(walls[2], SegmentKind::Wall, 200.0f, 100.0f, 0.0f, 100.0f, 0.0f);
    expectSegment(walls[3], SegmentKind::Wall, 0.0f, 100.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(map.lines().empty());
    EXPECT_TRUE(map.isOnWall(100.0f, 0.4f));
    EXPECT_TRUE(map.isOnWall(199.5f, 50.0f));
    EXPECT_FALSE(map.isOnWall(100.0f, 0.51f));
    EXPECT_EQ(map.distanceToNearestWall(50.0f, 30.0f), 30.0f);
    EXPECT_EQ(map.distanceToNearestLine(50.0f, 30.0f), kInf);
    EXPECT_TRUE(map.segments.empty()) << "the boundary is derived, never stored";
}

// walls() lists stored walls first and then the boundary, starting with the bottom edge. lines()
// keeps only line segments.
TEST(WorldMapBoundary, StoredWallsComeBeforeTheBoundary) {
    const WorldMap map = mapOf(100.0f, 50.0f, {line(1, 1, 2, 2, 1), wall(10, 10, 20, 10, 2)});
    const std::vector<MapSegment> walls = map.walls();
    ASSERT_EQ(walls.size(), 5u);
    expectSegment(walls[0], SegmentKind::Wall, 10.0f, 10.0f, 20.0f, 10.0f, 2.0f);
    expectSegment(walls[1], SegmentKind::Wall, 0.0f, 0.0f, 100.0f, 0.0f, 0.0f);
    ASSERT_EQ(map.lines().size(), 1u);
    expectSegment(map.lines()[0], SegmentKind::Line, 1.0f, 1.0f, 2.0f, 2.0f, 1.0f);
}

class NoBoundary : public ::testing::TestWithParam<std::pair<float, float>> {};

// (50,0) would lie on a bottom boundary if there were one. The stored wall along y=10 is 3 away
// from (15,13).
TEST_P(NoBoundary, UnsizedTableHasOnlyStoredWalls) {
    const auto [width, height] = GetParam();
    const WorldMap map = mapOf(width, height, {wall(10, 10, 20, 10, 0)});
    ASSERT_EQ(map.walls().size(), 1u);
    EXPECT_TRUE(map.tableBoundaryEdges().empty());
    EXPECT_FALSE(map.isOnWall(50.0f, 0.0f));
    EXPECT_EQ(map.distanceToNearestWall(15.0f, 13.0f), 3.0f);
}

INSTANTIATE_TEST_SUITE_P(Sizes, NoBoundary,
                         ::testing::Values(std::pair{0.0f, 100.0f}, std::pair{200.0f, 0.0f},
                                           std::pair{-200.0f, 100.0f}, std::pair{kNaN, 100.0f},
                                           std::pair{200.0f, kNaN}));

// The projection is clamped to the end points: (13,4) is measured to (10,0), giving 5. (-3,-4) is
// measured to (0,0), also 5. (11,0) is 1 past the end, beyond the 0.75 tolerance.
TEST(WorldMapDistance, MeasuresToTheSegmentNotTheInfiniteLine) {
    const WorldMap map = mapOf(0.0f, 0.0f, {line(0, 0, 10, 0, 1)});
    EXPECT_EQ(map.distanceToNearestLine(5.0f, 3.0f), 3.0f);
    EXPECT_EQ(map.distanceToNearestLine(13.0f, 4.0f), 5.0f) << "beyond the end point";
    EXPECT_EQ(map.distanceToNearestLine(-3.0f, -4.0f), 5.0f) << "before the start point";
    EXPECT_FALSE(map.isOnLine(11.0f, 0.0f));
}

// A zero-length wall acts as a point: (7,8) is 5 from (4,4), and (4,4.5) is within 0.5.
TEST(WorldMapDistance, DegenerateSegmentMeasuresToItsPoint) {
    const WorldMap map = mapOf(0.0f, 0.0f, {wall(4, 4, 4, 4, 0)});
    EXPECT_EQ(map.distanceToNearestWall(7.0f, 8.0f), 5.0f);
    EXPECT_TRUE(map.isOnWall(4.0f, 4.5f));
}

// The NaN segment is skipped rather than making the result NaN. The nearest line is y=12, 2 away
// from (5,10). The wall at y=5 is 5 away, although its width 9 would widen its on-wall tolerance.
TEST(WorldMapDistance, KeepsTheNearestAndSkipsNaN) {
    const WorldMap map = mapOf(0.0f, 0.0f,
                               {line(kNaN, 0, 10, 0, 1), line(0, 20, 10, 20, 1), line(0, 12, 10, 12, 1),
                                wall(0, 5, 10, 5, 9)});
    EXPECT_EQ(map.distanceToNearestLine(5.0f, 10.0f), 2.0f);
    EXPECT_EQ(map.distanceToNearestWall(5.0f, 10.0f), 5.0f) << "width plays no part in distance";
    EXPECT_FALSE(map.isOnLine(5.0f, 0.0f)) << "a NaN segment never matches";
}

// At heading 0, forward runs along +x and strafe along +y, giving (15,22) on the line. At heading
// π/2, forward is +y and strafe is −x, giving (8,25), off the line.
TEST(WorldMapSensor, FieldPositionAppliesForwardAndStrafe) {
    const WorldMap map = mapOf(0.0f, 0.0f, {line(0, 22, 100, 22, 1)});
    const SensorOffset offset{5.0f, 2.0f};
    const auto [x0, y0] = map.sensorFieldPosition(10.0f, 20.0f, 0.0f, offset);
    EXPECT_EQ(x0, 15.0f);
    EXPECT_EQ(y0, 22.0f);
    const auto [x1, y1] = map.sensorFieldPosition(10.0f, 20.0f, 1.5707964f, offset);
    EXPECT_NEAR(x1, 8.0f, 1e-5f);
    EXPECT_NEAR(y1, 25.0f, 1e-5f);
    EXPECT_TRUE(map.sensorIsOnLine(10.0f, 20.0f, 0.0f, offset));
    EXPECT_FALSE(map.sensorIsOnLine(10.0f, 20.0f, 1.5707964f, offset));
    EXPECT_FALSE(map.sensorIsOnWall(10.0f, 20.0f, 0.0f, offset));
}

TEST(WorldMapSensor, FieldPositionOnWall) {
    const WorldMap map = mapOf(0.0f, 0.0f, {wall(0, 25, 20, 25, 0)});
    // At heading π/2 the sensor sits at (8,25), exactly on the wall along y=25.
    EXPECT_TRUE(map.sensorIsOnWall(10.0f, 20.0f, 1.5707964f, SensorOffset{5.0f, 2.0f}));
}

// Earlier segments are replaced and each y becomes height − y: 0 becomes 100, 30 becomes 70, and
// 50 stays 50.
TEST(WorldMapLoadFromDict, FlipsYWithTheNewHeight) {
    WorldMap map = mapOf(10.0f, 10.0f, {line(1, 1, 2, 2, 1)});
    map.loadFromDict(200.0f, 100.0f,
                     {{"wall", 0.0f, 0.0f, 200.0f, 0.0f, 2.0f}, {"line", 10.0f, 50.0f, 190.0f, 30.0f, 1.5f}});
    EXPECT_EQ(map.widthCm, 200.0f);
    EXPECT_EQ(map.heightCm, 100.0f);
    ASSERT_EQ(map.segments.size(), 2u);
    expectSegment(map.segments[0], SegmentKind::Wall, 0.0f, 100.0f, 200.0f, 100.0f, 2.0f);
    expectSegment(map.segments[1], SegmentKind::Line, 10.0f, 50.0f, 190.0f, 70.0f, 1.5f);
}

// Kind must be exactly "line" or "wall", and case matters. On a bad kind the new size is already
// set and entries before it are kept (flipped, so y 0 becomes 100). Later entries and all earlier
// segments are gone.
TEST(WorldMapLoadFromDict, BadKindKeepsSizeAndEarlierEntries) {
    for (const char* badKind : {"Line", "", "WALL", "walls"}) {
        WorldMap map = mapOf(10.0f, 10.0f, {line(1, 1, 2, 2, 1), line(3, 3, 4, 4, 1)});
        try {
            map.loadFromDict(200.0f, 100.0f,
                             {{"line", 0.0f, 0.0f, 1.0f, 0.0f, 1.0f},
                              {badKind, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f},
                              {"wall", 0.0f, 0.0f, 1.0f, 0.0f, 1.0f}});
            ADD_FAILURE() << "kind '" << badKind << "' was accepted";
        } catch (const PtmapParseError& e) {
            EXPECT_STREQ(e.what(), "ptmap.lines.kind must be 'line' or 'wall'");
        }
        EXPECT_EQ(map.widthCm, 200.0f);
        EXPECT_EQ(map.heightCm, 100.0f);
        ASSERT_EQ(map.segments.size(), 1u) << badKind;
        expectSegment(map.segments[0], SegmentKind::Line, 0.0f, 100.0f, 1.0f, 100.0f, 1.0f);
    }
}
