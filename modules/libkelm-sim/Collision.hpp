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
struct CollisionInfo {
    MapSegment wall{};  ///< the wall that was hit (a copy)
    Vec2 normal{};      ///< unit normal of the wall line, pointing from the line toward the body centre
    Vec2 tangent{};     ///< unit direction of the wall from its start to its end point
    float depth = 0.0f; ///< how far the body reaches through the wall line, cm
    bool hit = false;
};

/// The collision walls of a map: every wall of width below 0.01 (or not a positive number) as one
/// thin edge, every wider wall as the four edges of its rectangle, then the four table boundary
/// edges when the table has a positive size. Lines never become walls.
std::vector<MapSegment> buildCollisionWalls(const WorldMap& map);
/// The same walls, written into `walls` (its storage is reused).
void buildCollisionWalls(const WorldMap& map, std::vector<MapSegment>& walls);

/// The deepest wall that the body at `pose` overlaps while moving along `displacement` (walls the
/// body moves away from or along are left out unless the displacement is zero); ties keep the
/// earlier wall.
CollisionInfo findCollision(const Pose2D& pose, const Vec2& displacement, const RobotConfig& robot,
                            const std::vector<MapSegment>& walls);

/// The pose moved along the normal of `info` until the body no longer reaches through the wall's
/// (infinite) line; the heading stays.
Pose2D resolveAgainstWall(const Pose2D& pose, const CollisionInfo& info, const RobotConfig& robot);

/// The poses of a move from `start` to `target` in sub-steps of at most 1 cm and 5 degrees, in which
/// walls push the body out and turn the move into a slide along them, or block it. A move cut by
/// the kMaxSubSteps limit writes one line to standard error.
std::vector<Pose2D> simulateSegment(const Pose2D& start, const Pose2D& target, const RobotConfig& robot,
                                    const std::vector<MapSegment>& walls);
/// The last pose that simulateSegment would return (empty when it returns none), without
/// collecting the others.
std::optional<Pose2D> simulateSegmentFinalPose(const Pose2D& start, const Pose2D& target,
                                               const RobotConfig& robot, const std::vector<MapSegment>& walls);

/// Whether the body at `pose` overlaps any wall.
bool checkRobotCollision(const Pose2D& pose, const RobotConfig& robot, const std::vector<MapSegment>& walls);

/// Distance from (x, y) along the ray at `angle` to the nearest wall, at most `maxRangeCm`. Walls
/// parallel to the ray are never hit; a ray through a wall's end point hits it.
float raycastDistanceCm(float x, float y, float angle, float maxRangeCm, const std::vector<MapSegment>& walls);

}  // namespace libkelm::sim::collision
