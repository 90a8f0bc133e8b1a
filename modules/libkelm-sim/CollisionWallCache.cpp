/*
 * Keeps the collision walls of the last map seen and rebuilds them only when the map's size or
 * segments differ bit for bit from a private copy. wallsFor asks builtFrom first; on a difference
 * it copies size and segments, then rebuilds the walls into the same vector.
 */
#include "libkelm-sim/CollisionWallCache.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace libkelm::sim::collision {

namespace {

// Bit patterns, not values: a NaN equals itself, so a map holding one is not rebuilt on every tick.
bool sameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Only kind, both end points and width are compared, so these are the only segment fields whose
// change causes a rebuild.
bool sameSegment(const MapSegment& a, const MapSegment& b) {
    return a.kind == b.kind && sameBits(a.startX, b.startX) && sameBits(a.startY, b.startY) &&
           sameBits(a.endX, b.endX) && sameBits(a.endY, b.endY) && sameBits(a.widthCm, b.widthCm);
}

}  // namespace

const std::vector<MapSegment>& CollisionWallCache::wallsFor(const WorldMap& map) {
    if (!builtFrom(map)) {
        source_.widthCm = map.widthCm;
        source_.heightCm = map.heightCm;
        source_.segments = map.segments;
        // Built from the copy, not from `map`, so the walls match exactly what the next comparison
        // checks against.
        buildCollisionWalls(source_, walls_);
        built_ = true;
    }
    return walls_;
}

// The four-iterator std::equal also returns false when the segment counts differ, so adding or
// removing a segment rebuilds.
bool CollisionWallCache::builtFrom(const WorldMap& map) const {
    return built_ && sameBits(map.widthCm, source_.widthCm) && sameBits(map.heightCm, source_.heightCm) &&
           std::equal(map.segments.begin(), map.segments.end(), source_.segments.begin(), source_.segments.end(),
                      sameSegment);
}

}  // namespace libkelm::sim::collision
