/*
 * Answers geometric queries about the table map: which stored lines and walls, plus four boundary
 * edges derived from a positive size, lie near a point, and how far away the nearest of each kind
 * is. Each point query measures the point against the segment list with distanceToSegment and
 * compares the result with a tolerance for that kind. The sensor queries first move a robot pose
 * to the sensor's map position. loadFromDict replaces the contents and flips each y against the
 * new height.
 */
#include "libkelm-map/WorldMap.hpp"

#include <array>
#include <cmath>
#include <limits>

#include "libkelm-map/SegmentKindText.hpp"

namespace libkelm::map {

namespace {

// A line or wall narrower than twice its minimum still matches up to that minimum. For example, a
// 1 cm line matches up to 0.75 cm from its centre line, not 0.5 cm. Boundary edges have width 0
// and use their own fixed tolerance.
constexpr float kMinLineToleranceCm = 0.75f;
constexpr float kMinWallToleranceCm = 0.5f;
constexpr float kBoundaryToleranceCm = 0.5f;
// The nearest-distance queries return this when nothing of that kind exists.
constexpr float kNoDistance = std::numeric_limits<float>::infinity();

// Distance from P to the segment A-B. Coincident end points measure to that point without
// dividing by zero; a NaN projection falls through to the interior branch on purpose.
float distanceToSegment(float px, float py, const MapSegment& s) {
    const float dx = s.endX - s.startX;
    const float dy = s.endY - s.startY;
    // t is the dot product of A->P with A->B. At or below zero the foot of the perpendicular lies
    // before A, and at or above the squared length it lies past B. Example: A=(0,0), B=(10,0),
    // P=(4,3) give t=40 and lengthSquared=100, so ratio 0.4, Q=(4,0) and distance 3.
    const float t = dx * (px - s.startX) + dy * (py - s.startY);
    if (t <= 0.0f) {
        return std::hypotf(px - s.startX, py - s.startY);
    }
    const float lengthSquared = dx * dx + dy * dy;
    if (t >= lengthSquared) {
        return std::hypotf(px - s.endX, py - s.endY);
    }
    const float ratio = t / lengthSquared;
    const float qx = s.startX + dx * ratio;
    const float qy = s.startY + dy * ratio;
    return std::hypotf(px - qx, py - qy);
}

// std::fmax, not std::max: a NaN width must fall back to the minimum tolerance.
float halfWidthAtLeast(const MapSegment& s, float minimum) {
    return std::fmax(0.5f * s.widthCm, minimum);
}

// A size that is not a number counts as not positive.
bool hasBoundary(const WorldMap& map) {
    return map.widthCm > 0.0f && map.heightCm > 0.0f;
}

MapSegment boundaryEdge(float x0, float y0, float x1, float y1) {
    return MapSegment{SegmentKind::Wall, x0, y0, x1, y1, 0.0f};
}

// Kept off the heap so the point queries never allocate.
std::array<MapSegment, 4> boundaryEdgesOf(float w, float h) {
    return {boundaryEdge(0.0f, 0.0f, w, 0.0f), boundaryEdge(w, 0.0f, w, h),
            boundaryEdge(w, h, 0.0f, h), boundaryEdge(0.0f, h, 0.0f, 0.0f)};
}

std::vector<MapSegment> segmentsOfKind(const std::vector<MapSegment>& segments, SegmentKind kind) {
    std::vector<MapSegment> result;
    for (const MapSegment& s : segments) {
        if (s.kind == kind) {
            result.push_back(s);
        }
    }
    return result;
}

// A NaN distance never becomes the minimum.
void keepNearer(float& nearest, float candidate) {
    if (candidate < nearest) {
        nearest = candidate;
    }
}

}  // namespace

namespace detail {

SegmentKind segmentKindFromText(const std::string& kind) {
    if (kind == "line") {
        return SegmentKind::Line;
    }
    if (kind == "wall") {
        return SegmentKind::Wall;
    }
    throw PtmapParseError("ptmap.lines.kind must be 'line' or 'wall'");
}

}  // namespace detail

std::vector<MapSegment> WorldMap::lines() const {
    return segmentsOfKind(segments, SegmentKind::Line);
}

std::vector<MapSegment> WorldMap::walls() const {
    // Boundary edges follow the stored walls, so the stored walls come first in the result.
    std::vector<MapSegment> result = segmentsOfKind(segments, SegmentKind::Wall);
    for (const MapSegment& edge : tableBoundaryEdges()) {
        result.push_back(edge);
    }
    return result;
}

std::vector<MapSegment> WorldMap::tableBoundaryEdges() const {
    if (!hasBoundary(*this)) {
        return {};
    }
    const std::array<MapSegment, 4> edges = boundaryEdgesOf(widthCm, heightCm);
    return {edges.begin(), edges.end()};
}

bool WorldMap::isOnLine(float x, float y) const {
    for (const MapSegment& s : segments) {
        if (s.kind == SegmentKind::Line &&
            halfWidthAtLeast(s, kMinLineToleranceCm) >= distanceToSegment(x, y, s)) {
            return true;
        }
    }
    return false;
}

bool WorldMap::isOnBlackLine(float x, float y) const {
    return isOnLine(x, y);
}

bool WorldMap::isOnWall(float x, float y) const {
    for (const MapSegment& s : segments) {
        if (s.kind == SegmentKind::Wall &&
            halfWidthAtLeast(s, kMinWallToleranceCm) >= distanceToSegment(x, y, s)) {
            return true;
        }
    }
    // Stored walls are tried first; the boundary is checked only when both table sides are
    // positive.
    if (!hasBoundary(*this)) {
        return false;
    }
    for (const MapSegment& edge : boundaryEdgesOf(widthCm, heightCm)) {
        if (kBoundaryToleranceCm >= distanceToSegment(x, y, edge)) {
            return true;
        }
    }
    return false;
}

float WorldMap::distanceToNearestLine(float x, float y) const {
    float nearest = kNoDistance;
    for (const MapSegment& s : segments) {
        if (s.kind == SegmentKind::Line) {
            keepNearer(nearest, distanceToSegment(x, y, s));
        }
    }
    return nearest;
}

float WorldMap::distanceToNearestWall(float x, float y) const {
    float nearest = kNoDistance;
    for (const MapSegment& s : segments) {
        if (s.kind == SegmentKind::Wall) {
            keepNearer(nearest, distanceToSegment(x, y, s));
        }
    }
    // Without a positive size, a map with no stored walls keeps the infinite result.
    if (hasBoundary(*this)) {
        for (const MapSegment& edge : boundaryEdgesOf(widthCm, heightCm)) {
            keepNearer(nearest, distanceToSegment(x, y, edge));
        }
    }
    return nearest;
}

std::pair<float, float> WorldMap::sensorFieldPosition(float x, float y, float theta,
                                                      const SensorOffset& offset) const {
    float s = 0.0f;
    float c = 0.0f;
    ::sincosf(theta, &s, &c);
    // The offset is rotated by theta and added to the pose: forward runs along (cos, sin) and
    // strafe along (-sin, cos). Example: theta = pi/2, forward 10, strafe 2 give (x - 2, y + 10).
    const float fieldX = (c * offset.forward_cm + x) - s * offset.strafe_cm;
    const float fieldY = (s * offset.forward_cm + y) + c * offset.strafe_cm;
    return {fieldX, fieldY};
}

bool WorldMap::sensorIsOnLine(float x, float y, float theta, const SensorOffset& offset) const {
    const auto [fieldX, fieldY] = sensorFieldPosition(x, y, theta, offset);
    return isOnLine(fieldX, fieldY);
}

bool WorldMap::sensorIsOnWall(float x, float y, float theta, const SensorOffset& offset) const {
    const auto [fieldX, fieldY] = sensorFieldPosition(x, y, theta, offset);
    return isOnWall(fieldX, fieldY);
}

void WorldMap::loadFromDict(float newWidthCm, float newHeightCm,
                            const std::vector<PtmapDictEntry>& entries) {
    // The size is assigned first because the flip below reads the new heightCm: with height 50, a
    // file y of 10 becomes 40.
    widthCm = newWidthCm;
    heightCm = newHeightCm;
    segments.clear();
    for (const PtmapDictEntry& e : entries) {
        const SegmentKind kind = detail::segmentKindFromText(e.kind);
        segments.push_back(
            MapSegment{kind, e.startX, heightCm - e.startY, e.endX, heightCm - e.endY, e.widthCm});
    }
}

}  // namespace libkelm::map
