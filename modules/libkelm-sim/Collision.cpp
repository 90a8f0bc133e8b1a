#include "libkelm-sim/Collision.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace libkelm::sim::collision {

using libkelm::map::SegmentKind;

namespace {

// Walls narrower than this stay single edges.
constexpr float kMinThickWallCm = 0.01f;
// Lengths, moves, rotations and overlaps below this are treated as zero.
constexpr float kEpsilon = 1e-6f;
constexpr float kMaxSubStepCm = 1.0f;
constexpr float kMaxSubStepRad = 0.08726647f;  // 5 degrees
// A head-on push leaves a tangential remainder made only of rounding: a few units in the last place
// of the positions involved and of the remaining move. Remainders within this many float epsilons
// of those magnitudes are a head-on hit, not a slide.
constexpr float kHeadOnRoundingScale = 8.0f * FLT_EPSILON;

float dot(const Vec2& a, const Vec2& b) { return a.x * b.x + a.y * b.y; }

/// The robot body at a pose: a rectangle around its centre with forward axis f and left axis l.
struct Body {
    Vec2 centre;
    Vec2 forward;
    Vec2 left;
    float halfLength;
    float halfWidth;
};

// The rotation centre's forward offset is subtracted and its strafe offset added (the sensors
// subtract both; the two are kept as they are).
Body bodyAt(const Pose2D& pose, const RobotConfig& robot) {
    float s = 0.0f;
    float c = 0.0f;
    ::sincosf(pose.theta, &s, &c);
    const float rcForward = robot.rotation_center_forward_cm;
    const float rcStrafe = robot.rotation_center_strafe_cm;
    Body body;
    body.centre.x = (c * -rcForward + pose.x) - rcStrafe * s;
    body.centre.y = (-rcForward * s + pose.y) + rcStrafe * c;
    body.forward = {c, s};
    body.left = {-s, c};
    body.halfLength = 0.5f * robot.length_cm;
    body.halfWidth = 0.5f * robot.width_cm;
    return body;
}

/// How the body lies against one wall line: the wall's unit direction, the signed distance of the
/// body centre from the line and the body's half extent across it.
struct WallContact {
    Vec2 along;
    float centreOffset;
    float halfExtentAcross;
};

/// Whether the body overlaps the wall segment both along the wall (touching counts) and across it
/// (strictly, by more than kEpsilon). Degenerate walls never overlap.
bool overlaps(const Body& body, const MapSegment& wall, WallContact& contact) {
    const Vec2 e{wall.endX - wall.startX, wall.endY - wall.startY};
    const float length = std::sqrt(dot(e, e));
    if (length <= kEpsilon) return false;
    const float inverseLength = 1.0f / length;
    const Vec2 u{e.x * inverseLength, e.y * inverseLength};
    const Vec2 d{body.centre.x - wall.startX, body.centre.y - wall.startY};
    const float uLeft = std::fabs(dot(u, body.left));
    const float uForward = std::fabs(dot(u, body.forward));
    const float q = dot(u, d);
    const float halfExtentAlong = uLeft * body.halfWidth + uForward * body.halfLength;
    if (q + halfExtentAlong < 0.0f || q - halfExtentAlong > length) return false;
    const float dn = u.x * d.y - u.y * d.x;
    const float halfExtentAcross = uLeft * body.halfLength + uForward * body.halfWidth;
    if (!(halfExtentAcross - kEpsilon > std::fabs(dn))) return false;
    contact = {u, dn, halfExtentAcross};
    return true;
}

MapSegment thinWall(const MapSegment& wall) {
    MapSegment edge = wall;
    edge.kind = SegmentKind::Wall;
    edge.widthCm = 0.0f;
    return edge;
}

MapSegment edge(float x0, float y0, float x1, float y1) { return MapSegment{SegmentKind::Wall, x0, y0, x1, y1, 0.0f}; }

void appendWallEdges(const MapSegment& wall, std::vector<MapSegment>& walls) {
    const float width = wall.widthCm;
    if (!(width > 0.0f) || width < kMinThickWallCm) {
        walls.push_back(thinWall(wall));
        return;
    }
    const float dx = wall.endX - wall.startX;
    const float dy = wall.endY - wall.startY;
    const float length = std::hypot(dx, dy);
    if (length <= kEpsilon) {
        walls.push_back(thinWall(wall));
        return;
    }
    const float halfWidth = 0.5f * width;
    const float ox = -dy / length * halfWidth;
    const float oy = dx / length * halfWidth;
    const float ax = wall.startX, ay = wall.startY, bx = wall.endX, by = wall.endY;
    walls.push_back(edge(ax + ox, ay + oy, bx + ox, by + oy));
    walls.push_back(edge(bx + ox, by + oy, bx - ox, by - oy));
    walls.push_back(edge(bx - ox, by - oy, ax - ox, ay - oy));
    walls.push_back(edge(ax - ox, ay - oy, ax + ox, ay + oy));
}

/// Largest tangential remainder that still counts as a head-on hit at the body position `at`. The
/// remaining move alone is no measure: it is tiny when the body stopped just short of the wall in
/// the previous tick, while the rounding it carries is set by the size of the coordinates.
float headOnTolerance(const Pose2D& at, const Vec2& remaining) {
    const float scale = std::hypot(remaining.x, remaining.y) + std::fabs(at.x) + std::fabs(at.y);
    return std::max(kEpsilon, kHeadOnRoundingScale * scale);
}

void reportIterationLimit(const Pose2D& at) {
    std::fprintf(stderr, "[corvane-sim] simulateSegment: hit iteration limit (%d); physics truncated at (%.1f, %.1f)\n",
                 kMaxSubSteps, static_cast<double>(at.x), static_cast<double>(at.y));
}

/// The sub-stepped move of simulateSegment; every resulting pose is handed to `append` in order.
template <class Append>
void stepSegment(const Pose2D& start, const Pose2D& target, const RobotConfig& robot,
                 const std::vector<MapSegment>& walls, Append&& append) {
    Pose2D current = start;
    Vec2 remaining{target.x - start.x, target.y - start.y};
    float rotation = wrapAngle(target.theta - start.theta);
    for (int iteration = 1;; ++iteration) {
        const float distance = std::hypot(remaining.x, remaining.y);
        if (distance <= kEpsilon && std::fabs(rotation) <= kEpsilon) return;

        const float stepLength = distance > kEpsilon ? std::min(distance, kMaxSubStepCm) : 0.0f;
        const float rotationStep = std::fabs(rotation) > kEpsilon
                                       ? (rotation > 0.0f ? 1.0f : -1.0f) * std::min(std::fabs(rotation), kMaxSubStepRad)
                                       : 0.0f;
        Vec2 direction{};
        if (distance > kEpsilon) {
            const float inverseDistance = 1.0f / distance;
            direction = {remaining.x * inverseDistance, remaining.y * inverseDistance};
        }
        const Vec2 step{stepLength * direction.x, stepLength * direction.y};
        const Pose2D candidate{current.x + step.x, current.y + step.y, wrapAngle(current.theta + rotationStep)};

        // Pure rotations never meet the wall test.
        const CollisionInfo info = stepLength > kEpsilon ? findCollision(candidate, step, robot, walls) : CollisionInfo{};
        if (info.hit) {
            const Pose2D pushed = resolveAgainstWall(candidate, info, robot);
            const bool moved = std::fabs(pushed.x - current.x) > kEpsilon || std::fabs(pushed.y - current.y) > kEpsilon;
            const Vec2 owed{remaining.x - (pushed.x - current.x), remaining.y - (pushed.y - current.y)};
            Vec2 tangent = info.tangent;
            float along = dot(owed, tangent);
            if (along < 0.0f) {
                tangent = {-tangent.x, -tangent.y};
                along = -along;
            }
            if (along <= headOnTolerance(pushed, owed)) {  // blocked
                if (std::fabs(wrapAngle(pushed.theta - current.theta)) > kEpsilon || moved) append(pushed);
                return;
            }
            // Sliding: the heading follows the wall and the rest of this move's rotation is dropped.
            const float heading = std::atan2(tangent.y, tangent.x);
            const Pose2D slid{pushed.x, pushed.y, heading};
            if (std::fabs(wrapAngle(heading - current.theta)) > kEpsilon || moved) append(slid);
            current = slid;
            remaining = {along * tangent.x, along * tangent.y};
            rotation = 0.0f;
        } else {
            current = candidate;
            remaining = {remaining.x - step.x, remaining.y - step.y};
            rotation = wrapAngle(rotation - rotationStep);
            append(current);
        }

        if (iteration == kMaxSubSteps) {
            reportIterationLimit(current);
            return;
        }
    }
}

}  // namespace

std::vector<MapSegment> buildCollisionWalls(const WorldMap& map) {
    std::vector<MapSegment> walls;
    buildCollisionWalls(map, walls);
    return walls;
}

void buildCollisionWalls(const WorldMap& map, std::vector<MapSegment>& walls) {
    walls.clear();
    for (const MapSegment& segment : map.segments) {
        if (segment.kind != SegmentKind::Line) appendWallEdges(segment, walls);
    }
    for (const MapSegment& boundary : map.tableBoundaryEdges()) walls.push_back(boundary);
}

CollisionInfo findCollision(const Pose2D& pose, const Vec2& displacement, const RobotConfig& robot,
                            const std::vector<MapSegment>& walls) {
    const Body body = bodyAt(pose, robot);
    const bool moving = std::hypot(displacement.x, displacement.y) > kEpsilon;
    CollisionInfo deepest;
    for (const MapSegment& wall : walls) {
        WallContact contact;
        if (!overlaps(body, wall, contact)) continue;
        const Vec2& u = contact.along;
        const Vec2 normal = contact.centreOffset >= 0.0f ? Vec2{-u.y, u.x} : Vec2{u.y, -u.x};
        const float depth = contact.halfExtentAcross - std::fabs(contact.centreOffset);
        // A body moving away from the wall, or along it, is not hitting it.
        if (moving && dot(displacement, normal) >= -kEpsilon) continue;
        if (!deepest.hit || depth > deepest.depth) deepest = CollisionInfo{wall, normal, u, depth, true};
    }
    return deepest;
}

Pose2D resolveAgainstWall(const Pose2D& pose, const CollisionInfo& info, const RobotConfig& robot) {
    const Body body = bodyAt(pose, robot);
    const Vec2& n = info.normal;
    const Vec2 fromWall{body.centre.x - info.wall.startX, body.centre.y - info.wall.startY};
    const float halfExtent = std::fabs(dot(n, body.left)) * body.halfWidth + std::fabs(dot(n, body.forward)) * body.halfLength;
    const float gap = dot(fromWall, n) - halfExtent;
    if (gap >= 0.0f) return pose;
    return Pose2D{pose.x - gap * n.x, pose.y - gap * n.y, pose.theta};
}

std::vector<Pose2D> simulateSegment(const Pose2D& start, const Pose2D& target, const RobotConfig& robot,
                                    const std::vector<MapSegment>& walls) {
    std::vector<Pose2D> poses;
    stepSegment(start, target, robot, walls, [&poses](const Pose2D& pose) { poses.push_back(pose); });
    return poses;
}

std::optional<Pose2D> simulateSegmentFinalPose(const Pose2D& start, const Pose2D& target,
                                               const RobotConfig& robot, const std::vector<MapSegment>& walls) {
    std::optional<Pose2D> last;
    stepSegment(start, target, robot, walls, [&last](const Pose2D& pose) { last = pose; });
    return last;
}

bool checkRobotCollision(const Pose2D& pose, const RobotConfig& robot, const std::vector<MapSegment>& walls) {
    const Body body = bodyAt(pose, robot);
    WallContact contact;
    return std::any_of(walls.begin(), walls.end(),
                       [&](const MapSegment& wall) { return overlaps(body, wall, contact); });
}

float raycastDistanceCm(float x, float y, float angle, float maxRangeCm, const std::vector<MapSegment>& walls) {
    float s = 0.0f;
    float c = 0.0f;
    ::sincosf(angle, &s, &c);
    float best = maxRangeCm;
    for (const MapSegment& wall : walls) {
        const float ex = wall.endX - wall.startX;
        const float ey = wall.endY - wall.startY;
        const float denom = c * ey - s * ex;
        if (std::fabs(denom) < kEpsilon) continue;  // parallel to the ray, collinear included
        const float wx = wall.startX - x;
        const float wy = wall.startY - y;
        const float t = (ey * wx - ex * wy) / denom;  // distance along the ray
        const float u = (wx * s - wy * c) / denom;    // position along the wall, 0 at its start, 1 at its end
        if (t >= 0.0f && t <= best && u >= 0.0f && u <= 1.0f) best = t;
    }
    return best;
}

}  // namespace libkelm::sim::collision
