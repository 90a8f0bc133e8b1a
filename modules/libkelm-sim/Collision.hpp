#pragma once

// Collision of the robot body against walls and rays against walls. Walls are segments of kind Wall
// and width 0: edges without thickness. All coordinates are map-frame centimetres, all arithmetic
// single precision. The functions hold no state.

#include <optional>
#include <vector>

#include "libkelm-map/WorldMap.hpp"
#include "libkelm-sim/SimTypes.hpp"

namespace libkelm::sim::collision {

using libkelm::map::MapSegment;
using libkelm::map::WorldMap;

/// A move is cut after this many sub-steps (1 cm or 5 degrees each).
inline constexpr int kMaxSubSteps = 4000;

/// The result of a collision search; when `hit` is false every other field is zero.
///
/// Mostly the body is pushed out across the wall line: `normal` is then the wall's unit normal,
/// pointing to the side the body came from (the side of the body centre unless a turn swung the
/// centre across the line), `tangent` the wall's unit direction from its start to its end point and
/// `depth` how far the body reaches through the wall line. Near a wall's end the shorter way out can
/// be along one of the body's own axes (`alongBody`): `normal` is then that axis, pointing away from
/// the wall, `tangent` the body's other axis, and `depth` how far the body reaches past the wall's
/// nearer end point.
struct CollisionInfo {
    MapSegment wall{};  ///< the wall that was hit (a copy)
    Vec2 normal{};      ///< unit direction in which the body is pushed out
    Vec2 tangent{};     ///< unit direction along which a move still owed may slide
    float depth = 0.0f; ///< how far the body must move along `normal` to clear the wall, cm
    bool hit = false;
    bool alongBody = false;  ///< pushed along a body axis, not across the wall line
};

/// The collision walls of a map: every wall of width below 0.01 (or not a positive number) as one
/// thin edge, every wider wall as the four edges of its rectangle, then the four table boundary
/// edges when the table has a positive size. Lines never become walls.
std::vector<MapSegment> buildCollisionWalls(const WorldMap& map);
/// The same walls, written into `walls` (its storage is reused).
void buildCollisionWalls(const WorldMap& map, std::vector<MapSegment>& walls);

/// The deepest wall that the body at `pose` overlaps after moving along `displacement` from
/// `pose` less `displacement` (same heading). Each wall's push prefers the sides that the move
/// crossed, else the smallest; walls that the chosen push would move the body along or back the way
/// it goes are left out unless the displacement is zero. A wall end that only touches the side of a
/// moving body is no overlap: it is left out, or, once the body crossed the wall's line, reported as
/// a push of depth 0 along the body's side. Ties keep the earlier wall.
CollisionInfo findCollision(const Pose2D& pose, const Vec2& displacement, const RobotConfig& robot,
                            const std::vector<MapSegment>& walls);

/// The pose moved along the normal of `info` until the body no longer reaches through the wall's
/// (infinite) line, or, for a push along a body axis, past the wall's nearer end point; the heading
/// stays.
Pose2D resolveAgainstWall(const Pose2D& pose, const CollisionInfo& info, const RobotConfig& robot);

/// The poses of a move from `start` to `target` in sub-steps of at most 1 cm and 5 degrees, in which
/// walls push the body out and turn the move into a slide along them, or block it. A slide along a
/// wall's line turns the robot on the spot to the wall's direction nearer its heading (never by more
/// than a right angle), unless the robot is already square to the wall or that turn would swing the
/// body deeper into a wall. A wall that a turn swings the body into only pushes it out, never blocks
/// or slides it. After each sub-step the body is pushed out of every wall it ran into. What cannot
/// be settled so, within 1e-3 cm, falls back in turn: a sub-step that turns and moves is taken
/// without its turn (the rest of the move's rotation is dropped), a slide keeps the heading, then the
/// body stops against the wall; a sub-step that none of these settles is not taken and ends the
/// move. A move cut by the kMaxSubSteps limit writes one line to standard error.
std::vector<Pose2D> simulateSegment(const Pose2D& start, const Pose2D& target, const RobotConfig& robot,
                                    const std::vector<MapSegment>& walls);
/// The last pose that simulateSegment would return (empty when it returns none), without
/// collecting the others.
std::optional<Pose2D> simulateSegmentFinalPose(const Pose2D& start, const Pose2D& target,
                                               const RobotConfig& robot, const std::vector<MapSegment>& walls);

/// Whether the body at `pose` overlaps any wall: no axis of the wall's or the body's separates them.
bool checkRobotCollision(const Pose2D& pose, const RobotConfig& robot, const std::vector<MapSegment>& walls);

/// Distance from (x, y) along the ray at `angle` to the nearest wall, at most `maxRangeCm`. Walls
/// parallel to the ray are never hit; a ray through a wall's end point hits it.
float raycastDistanceCm(float x, float y, float angle, float maxRangeCm, const std::vector<MapSegment>& walls);

}  // namespace libkelm::sim::collision
