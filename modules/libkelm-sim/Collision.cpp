#include "libkelm-sim/Collision.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <optional>

namespace libkelm::sim::collision {

using libkelm::map::SegmentKind;

namespace {

// Walls narrower than this stay single edges.
constexpr float kMinThickWallCm = 0.01f;
// Lengths, moves, rotations and overlaps below this are treated as zero.
constexpr float kEpsilon = 1e-6f;
constexpr float kMaxSubStepCm = 1.0f;
constexpr float kMaxSubStepRad = 0.08726647f;  // 5 degrees
constexpr float kRightAngleRad = 0.5f * kPi;
// A robot within this of square to a wall keeps its heading when it slides along it: the snaps and
// push-outs before leave its heading a few float roundings off the wall's direction.
constexpr float kSquareToleranceRad = 1e-4f;
// A head-on push leaves a tangential remainder made only of rounding: a few units in the last place
// of the positions involved and of the remaining move. Remainders within this many float epsilons
// of those magnitudes are a head-on hit, not a slide. The same scale tells a touch from an overlap
// and a tie between two pushes from a real difference.
constexpr float kHeadOnRoundingScale = 8.0f * FLT_EPSILON;
// A sub-step may leave the body this far inside a wall it ran into, and no further: half of the
// 1e-3 cm that the simulator promises, so that the rounding of float positions never takes it past.
constexpr float kMaxOverlapLeftCm = 5e-4f;
// Pushing the body out of one wall can push it into another: in a corner, the walls it ran into
// are pushed out of again up to this many times.
constexpr int kSettlePasses = 4;

float dot(const Vec2& a, const Vec2& b) { return a.x * b.x + a.y * b.y; }
Vec2 operator-(const Vec2& v) { return {-v.x, -v.y}; }
Vec2 operator-(const Vec2& a, const Vec2& b) { return {a.x - b.x, a.y - b.y}; }

/// The robot body at a pose: a rectangle around its centre with forward axis f and left axis l.
struct Body {
    Vec2 centre;
    Vec2 forward;
    Vec2 left;
    float halfLength;
    float halfWidth;

    /// Half the length of the body's shadow on a unit axis.
    float halfExtentOn(const Vec2& axis) const {
        return std::fabs(dot(axis, left)) * halfWidth + std::fabs(dot(axis, forward)) * halfLength;
    }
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

Vec2 endPoint(const MapSegment& wall) { return {wall.endX, wall.endY}; }
Vec2 startPoint(const MapSegment& wall) { return {wall.startX, wall.startY}; }
Vec2 between(const Vec2& from, const Vec2& to) { return to - from; }

/// How far the body must move along the unit `direction` to clear the wall segment on that side:
/// positive while their shadows on `direction` overlap, zero when they touch, negative when the body
/// already stands clear on that side.
float pushDepth(const Body& body, const MapSegment& wall, const Vec2& direction) {
    const float startReach = dot(direction, between(body.centre, startPoint(wall)));
    const float endReach = dot(direction, between(body.centre, endPoint(wall)));
    return std::max(startReach, endReach) + body.halfExtentOn(direction);
}

/// How the body lies against one wall: the wall's unit direction and length, where the body centre
/// lies along the wall and the body's half extent along it, the signed distance of the body centre
/// from the wall line and the body's half extent across it, and the segment's shadow on the body's
/// two axes, from the body centre.
struct WallContact {
    Vec2 along;
    float length;
    float centreAlong;
    float halfExtentAlong;
    float centreOffset;
    float halfExtentAcross;
    float forwardLow, forwardHigh;
    float leftLow, leftHigh;
};

/// Whether the wall's own axes leave the body and the wall segment overlapping: along the wall
/// touching counts, across the wall line the body must reach through it by more than kEpsilon.
/// Degenerate walls never overlap. These two tests rule out almost every wall of a table, so they
/// come first and cheap.
[[gnu::always_inline]] inline bool overlapsOnWallAxes(const Body& body, const MapSegment& wall, WallContact& contact) {
    const Vec2 e = between(startPoint(wall), endPoint(wall));
    const float length = std::sqrt(dot(e, e));
    if (length <= kEpsilon) return false;
    const float inverseLength = 1.0f / length;
    const Vec2 u{e.x * inverseLength, e.y * inverseLength};
    const Vec2 d = between(startPoint(wall), body.centre);
    const float uLeft = std::fabs(dot(u, body.left));
    const float uForward = std::fabs(dot(u, body.forward));
    const float q = dot(u, d);
    const float halfExtentAlong = uLeft * body.halfWidth + uForward * body.halfLength;
    if (q + halfExtentAlong < 0.0f || q - halfExtentAlong > length) return false;
    const float dn = u.x * d.y - u.y * d.x;
    const float halfExtentAcross = uLeft * body.halfLength + uForward * body.halfWidth;
    if (!(halfExtentAcross - kEpsilon > std::fabs(dn))) return false;
    contact.along = u;
    contact.length = length;
    contact.centreAlong = q;
    contact.halfExtentAlong = halfExtentAlong;
    contact.centreOffset = dn;
    contact.halfExtentAcross = halfExtentAcross;
    return true;
}

/// Whether the body's own axes (forward, left) leave it overlapping the wall segment; touching
/// counts.
bool overlapsOnBodyAxes(const Body& body, const MapSegment& wall, WallContact& contact) {
    const Vec2 toStart = between(body.centre, startPoint(wall));
    const Vec2 toEnd = between(body.centre, endPoint(wall));
    const float forwardStart = dot(body.forward, toStart);
    const float forwardEnd = dot(body.forward, toEnd);
    const float leftStart = dot(body.left, toStart);
    const float leftEnd = dot(body.left, toEnd);
    contact.forwardLow = std::min(forwardStart, forwardEnd);
    contact.forwardHigh = std::max(forwardStart, forwardEnd);
    contact.leftLow = std::min(leftStart, leftEnd);
    contact.leftHigh = std::max(leftStart, leftEnd);
    return contact.forwardLow <= body.halfLength && contact.forwardHigh >= -body.halfLength &&
           contact.leftLow <= body.halfWidth && contact.leftHigh >= -body.halfWidth;
}

/// Whether the body and the wall segment overlap: no axis of the wall's (its direction, its normal)
/// or of the body's (forward, left) separates them.
[[gnu::always_inline]] inline bool overlaps(const Body& body, const MapSegment& wall, WallContact& contact) {
    return overlapsOnWallAxes(body, wall, contact) && overlapsOnBodyAxes(body, wall, contact);
}

/// One way out of a wall: the body moves `depth` along the unit `direction`, across the wall line
/// or along one of its own axes; a move still owed after the push may then go on along `slideAxis`.
struct Push {
    Vec2 direction;
    float depth;
    bool alongBody;
    Vec2 slideAxis;
};

/// The six pushes out of a wall: across the wall line to the side of the body centre and to the
/// other side, then back and forth along the body's forward and left axes.
std::array<Push, 6> pushesOutOf(const Body& body, const WallContact& contact) {
    const Vec2& u = contact.along;
    const float dn = contact.centreOffset;
    const Vec2 normal = dn >= 0.0f ? Vec2{-u.y, u.x} : Vec2{u.y, -u.x};
    const float across = contact.halfExtentAcross;
    return {{
        {normal, across - std::fabs(dn), false, u},
        {-normal, across + std::fabs(dn), false, u},
        {-body.forward, body.halfLength - contact.forwardLow, true, body.left},
        {body.forward, contact.forwardHigh + body.halfLength, true, body.left},
        {-body.left, body.halfWidth - contact.leftLow, true, body.forward},
        {body.left, contact.leftHigh + body.halfWidth, true, body.forward},
    }};
}

/// How deep the body reaches into the wall: its shortest way out, also past either end of the wall.
float overlapDepth(const Body& body, const WallContact& contact) {
    float depth = std::min(contact.centreAlong + contact.halfExtentAlong,
                           contact.length - (contact.centreAlong - contact.halfExtentAlong));
    for (const Push& push : pushesOutOf(body, contact)) depth = std::min(depth, push.depth);
    return depth;
}

/// Rounding tolerance at a body position: a few units in the last place of its coordinates.
float roundingTolerance(const Vec2& at) {
    return std::max(kEpsilon, kHeadOnRoundingScale * (std::fabs(at.x) + std::fabs(at.y)));
}

/// Where a sub-step begins and how it moves: the pushes out of a wall prefer the sides the body
/// came from.
struct SubStep {
    const Body& from;
    Vec2 step;
    bool turning;
};

/// Whether a translating step moves the body away from the wall that `push` would push it out of,
/// or along it. A push of nothing, a body that only touches the wall's end, still counts as a
/// contact when the body moves across it: it then grazes the wall's end.
bool isLeaving(const Vec2& step, const Push& push, float tolerance) {
    const float away = dot(step, push.direction);
    return push.depth <= tolerance ? away > kEpsilon : away >= -kEpsilon;
}

/// Whether a push along a body axis this deep only means the wall touches the body's side. Settling
/// may leave the body slightly inside a wall it slides along, so a wall end lying on the body's side
/// may reach in as far.
bool isATouch(float depth, float tolerance) { return depth <= std::max(tolerance, kMaxOverlapLeftCm); }

/// The push that takes the body out of `wall`, or none when the wall does not stop this sub-step.
/// A push the body crossed in this sub-step (it stood clear of the wall on that side before) comes
/// first; among those, or among all when none was crossed, the smallest push wins, and a tie within
/// rounding goes to the wall's normal. A body axis that only touches the wall is no overlap for a
/// moving body: before the body crossed the wall line it just grazes the wall's end; after, that
/// push of nothing wins outright, so the body goes on along its side past a wall end lying flush
/// on it. A body standing still is never pushed by a mere touch, but another way. A translating
/// sub-step leaves alone a wall that the chosen push would move it along or back the way it goes:
/// it is leaving that wall, not hitting it.
std::optional<Push> choosePush(const Body& body, const MapSegment& wall, const WallContact& contact,
                               const SubStep& subStep) {
    const std::array<Push, 6> pushes = pushesOutOf(body, contact);
    const float tolerance = roundingTolerance(body.centre);
    std::array<bool, 6> crossed{};
    for (std::size_t i = 0; i < pushes.size(); ++i) {
        crossed[i] = pushDepth(subStep.from, wall, pushes[i].direction) <= tolerance;
    }
    const bool crossedTheLine = crossed[0] || crossed[1];
    const bool translating = !subStep.turning && std::hypot(subStep.step.x, subStep.step.y) > kEpsilon;
    const bool moving = translating || subStep.turning;
    std::array<bool, 6> onlyTouches{};
    std::array<bool, 6> eligible{};
    bool anyCrossed = false;
    for (std::size_t i = 0; i < pushes.size(); ++i) {
        onlyTouches[i] = pushes[i].alongBody && isATouch(pushes[i].depth, tolerance);
        if (onlyTouches[i] && !crossedTheLine && moving) return std::nullopt;
        eligible[i] = !onlyTouches[i] || moving;
        anyCrossed = anyCrossed || (eligible[i] && crossed[i]);
    }
    const Push* best = nullptr;
    for (std::size_t i = 0; i < pushes.size(); ++i) {
        if (!eligible[i] || (anyCrossed && !crossed[i])) continue;
        const Push& push = pushes[i];
        const bool favourTheNormal = best != nullptr && !best->alongBody && push.alongBody && !onlyTouches[i];
        const float margin = favourTheNormal ? tolerance : 0.0f;
        if (best == nullptr || push.depth < best->depth - margin) best = &push;
    }
    if (translating && isLeaving(subStep.step, *best, tolerance)) return std::nullopt;
    return *best;
}

CollisionInfo collisionWith(const MapSegment& wall, const Push& push) {
    return CollisionInfo{wall, push.direction, push.slideAxis, push.depth, true, push.alongBody};
}

/// The deepest push out of the walls that stop the body in this sub-step; ties keep the earlier
/// wall. `overlapsAny` tells whether the body overlaps any wall at all, stopped by it or not.
CollisionInfo deepestCollision(const Body& body, const SubStep& subStep, const std::vector<MapSegment>& walls,
                               bool& overlapsAny) {
    CollisionInfo deepest;
    overlapsAny = false;
    for (const MapSegment& wall : walls) {
        WallContact contact;
        if (!overlaps(body, wall, contact)) continue;
        overlapsAny = true;
        const std::optional<Push> push = choosePush(body, wall, contact, subStep);
        if (push && (!deepest.hit || push->depth > deepest.depth)) deepest = collisionWith(wall, *push);
    }
    return deepest;
}

/// How deep the body reaches into a wall, 0 when it is clear of it or only touches it.
float overlapDepthOf(const Body& body, const MapSegment& wall) {
    WallContact contact;
    return overlaps(body, wall, contact) ? std::max(0.0f, overlapDepth(body, contact)) : 0.0f;
}

/// Pushes the body at `pose` out of the walls it ran into since the sub-step began (`from`),
/// deepest first, in up to kSettlePasses passes. A wall counts when the body reaches deeper into it
/// than at the start, beyond rounding, or deeper than at the start and by more than
/// kMaxOverlapLeftCm. False when the body is left deeper than that in a wall it ran into.
bool settle(Pose2D& pose, const Body& from, const RobotConfig& robot, const std::vector<MapSegment>& walls) {
    // Like a turn, settling counts every wall it reaches into, whichever way the body moved.
    const SubStep settling{from, Vec2{}, true};
    for (int pass = 0;; ++pass) {
        const Body body = bodyAt(pose, robot);
        const float tolerance = roundingTolerance(body.centre);
        CollisionInfo deepest;
        bool leftTooDeep = false;
        for (const MapSegment& wall : walls) {
            WallContact contact;
            if (!overlaps(body, wall, contact)) continue;
            const float depth = overlapDepth(body, contact);
            const float depthBefore = overlapDepthOf(from, wall);
            const bool ranInto = depth > depthBefore + tolerance || (depth > depthBefore && depth > kMaxOverlapLeftCm);
            if (!ranInto) continue;
            leftTooDeep = leftTooDeep || depth > std::max(depthBefore, kMaxOverlapLeftCm);
            const std::optional<Push> push = choosePush(body, wall, contact, settling);
            if (push && (!deepest.hit || push->depth > deepest.depth)) deepest = collisionWith(wall, *push);
        }
        if (!deepest.hit) return true;
        if (pass == kSettlePasses) return !leftTooDeep;
        pose = resolveAgainstWall(pose, deepest, robot);
    }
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

bool headingChanged(float from, float to) { return std::fabs(wrapAngle(to - from)) > kEpsilon; }

/// Whether a body at `heading` has one of its four sides along a line in `direction`, within
/// rounding.
bool isSquareTo(float direction, float heading) {
    const float offRightAngle = std::remainder(heading - direction, kRightAngleRad);
    return std::fabs(offRightAngle) <= kSquareToleranceRad;
}

/// The heading of a slide along a wall's line: of the wall's two directions, the one nearer the
/// heading the sub-step began with, so that a slide never turns the robot by more than a right
/// angle and a robot backing into a wall is not turned round; at exactly a right angle, the
/// direction of the slide. A robot already square to the wall (one of its sides along the wall's
/// line) keeps its heading: a robot facing the wall slides along it front-on.
float slideHeading(const Vec2& slideAxis, float headingBefore) {
    const float along = std::atan2(slideAxis.y, slideAxis.x);
    if (isSquareTo(along, headingBefore)) return headingBefore;
    const float against = std::atan2(-slideAxis.y, -slideAxis.x);
    return std::fabs(wrapAngle(against - headingBefore)) < std::fabs(wrapAngle(along - headingBefore)) ? against
                                                                                                        : along;
}

/// Whether turning the body in place to `heading` at `pose` would take it deeper into any wall
/// than it reaches at `pose`: with the rotation centre away from the body centre, the turn swings
/// the body, and it may swing it through a wall.
bool turnReachesDeeper(const Pose2D& pose, float heading, const RobotConfig& robot,
                       const std::vector<MapSegment>& walls) {
    const Body unturned = bodyAt(pose, robot);
    const Body turned = bodyAt(Pose2D{pose.x, pose.y, heading}, robot);
    const float tolerance = roundingTolerance(turned.centre);
    return std::any_of(walls.begin(), walls.end(), [&](const MapSegment& wall) {
        return overlapDepthOf(turned, wall) > overlapDepthOf(unturned, wall) + tolerance;
    });
}

/// Where one sub-step leaves the body, what is still owed of the move afterwards, and whether the
/// move ends there.
struct SubStepResult {
    Pose2D next;
    Vec2 remaining;
    float rotation;
    bool alwaysRecorded;  ///< free and turning sub-steps are recorded even when they change nothing
    bool ends;
};

/// One sub-step of a move, from `current` by `step` and `rotationStep`, with `remaining` and
/// `rotation` owed before it; none when the body cannot be settled clear of the walls it ran into.
/// `withFallbacks` lets a hit that cannot be settled fall back to a slide at the old heading, then
/// to a stop against the wall.
class SubStepper {
public:
    SubStepper(const RobotConfig& robot, const std::vector<MapSegment>& walls) : robot(robot), walls(walls) {}

    // Inlined, and the hit kept out of line, so that the free sub-step, by far the most common, costs
    // no more than a plain loop body.
    [[gnu::always_inline]] std::optional<SubStepResult> take(const Pose2D& current, const Vec2& remaining,
                                                             float rotation, const Vec2& step, float rotationStep,
                                                             bool withFallbacks) const {
        const Pose2D candidate{current.x + step.x, current.y + step.y, wrapAngle(current.theta + rotationStep)};
        const Body from = bodyAt(current, robot);
        const bool turning = rotationStep != 0.0f;
        bool overlapsAny = false;
        const CollisionInfo info =
            deepestCollision(bodyAt(candidate, robot), SubStep{from, step, turning}, walls, overlapsAny);
        // A turning sub-step meets walls that its turn swung the body into as well as walls it moves
        // into; only the second kind blocks the move or turns it into a slide.
        const bool movedInto = info.hit && (!turning || dot(step, info.normal) < -kEpsilon);
        if (movedInto) return hit(current, candidate, info, remaining, from, turning, withFallbacks);
        // Free, or only pushed out of what the turn swung the body into: a turn is never blocked.
        SubStepResult result{info.hit ? resolveAgainstWall(candidate, info, robot) : candidate,
                             remaining - step, wrapAngle(rotation - rotationStep), true, false};
        if ((info.hit || overlapsAny) && !settle(result.next, from, robot, walls)) return std::nullopt;
        return result;
    }

private:
    const RobotConfig& robot;
    const std::vector<MapSegment>& walls;

    /// A sub-step that moved the body into a wall: pushed back out, then blocked, or sliding on along
    /// the wall with the rest of the move's rotation dropped.
    [[gnu::noinline]] std::optional<SubStepResult> hit(const Pose2D& current, const Pose2D& candidate,
                                                       const CollisionInfo& info, const Vec2& remaining,
                                                       const Body& from, bool turning, bool withFallbacks) const {
        const Pose2D pushed = resolveAgainstWall(candidate, info, robot);
        const Vec2 owed = remaining - Vec2{pushed.x - current.x, pushed.y - current.y};
        Vec2 slideAxis = info.tangent;
        float along = dot(owed, slideAxis);
        if (along < 0.0f) {
            slideAxis = -slideAxis;
            along = -along;
        }
        const SubStepResult blocked{pushed, Vec2{}, 0.0f, turning, true};
        if (along <= headOnTolerance(pushed, owed)) return settled(blocked, from);

        const Vec2 slide{along * slideAxis.x, along * slideAxis.y};
        // Along a wall's line the heading follows the wall, unless that turn would swing the body
        // deeper into a wall; along a body axis it stays.
        if (!info.alongBody) {
            const float heading = slideHeading(slideAxis, current.theta);
            if (!turnReachesDeeper(pushed, heading, robot, walls)) {
                const SubStepResult snapped{Pose2D{pushed.x, pushed.y, heading}, slide, 0.0f, turning, false};
                if (const std::optional<SubStepResult> result = settled(snapped, from); result || !withFallbacks) {
                    return result;
                }
            }
        }
        const SubStepResult atOldHeading{pushed, slide, 0.0f, turning, false};
        if (const std::optional<SubStepResult> result = settled(atOldHeading, from); result || !withFallbacks) {
            return result;
        }
        return settled(blocked, from);
    }

    std::optional<SubStepResult> settled(SubStepResult result, const Body& from) const {
        if (!settle(result.next, from, robot, walls)) return std::nullopt;
        return result;
    }
};

/// The sub-stepped move of simulateSegment; every resulting pose is handed to `append` in order.
template <class Append>
void stepSegment(const Pose2D& start, const Pose2D& target, const RobotConfig& robot,
                 const std::vector<MapSegment>& walls, Append&& append) {
    const SubStepper stepper(robot, walls);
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

        // A sub-step that turns and moves but finds no room for its turn between the walls is taken
        // again without it, and the rest of the move's rotation is dropped, as a slide drops it.
        const bool turnsAndMoves = rotationStep != 0.0f && stepLength > 0.0f;
        std::optional<SubStepResult> result =
            stepper.take(current, remaining, rotation, step, rotationStep, !turnsAndMoves);
        if (!result && turnsAndMoves) result = stepper.take(current, remaining, 0.0f, step, 0.0f, true);
        if (!result) return;  // the sub-step is not taken

        const Pose2D& next = result->next;
        const bool movedOrTurned = std::fabs(next.x - current.x) > kEpsilon ||
                                   std::fabs(next.y - current.y) > kEpsilon || headingChanged(current.theta, next.theta);
        if (result->alwaysRecorded || movedOrTurned) append(next);
        if (result->ends) return;
        current = next;
        remaining = result->remaining;
        rotation = result->rotation;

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
    const Body from = bodyAt(Pose2D{pose.x - displacement.x, pose.y - displacement.y, pose.theta}, robot);
    bool overlapsAny = false;
    return deepestCollision(bodyAt(pose, robot), SubStep{from, displacement, false}, walls, overlapsAny);
}

Pose2D resolveAgainstWall(const Pose2D& pose, const CollisionInfo& info, const RobotConfig& robot) {
    const Body body = bodyAt(pose, robot);
    const Vec2& n = info.normal;
    // Across the wall line both end points lie equally far; along a body axis the nearer one counts.
    float reach = dot(between(startPoint(info.wall), body.centre), n);
    if (info.alongBody) reach = std::min(reach, dot(between(endPoint(info.wall), body.centre), n));
    const float gap = reach - body.halfExtentOn(n);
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
