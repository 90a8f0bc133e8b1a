#pragma once

#include <vector>

#include "libkelm-sim/Collision.hpp"

namespace libkelm::sim::collision {

/// The collision walls of one map, built once per change of the map. The map is compared with the
/// copy the walls were built from on every request (no allocation), so a change made through any
/// path, also through a reference to the map, is picked up; rebuilding reuses the storage.
class CollisionWallCache {
public:
    /// The walls of `map`, identical to buildCollisionWalls(map).
    const std::vector<MapSegment>& wallsFor(const WorldMap& map);

private:
    bool builtFrom(const WorldMap& map) const;

    bool built_ = false;
    WorldMap source_;
    std::vector<MapSegment> walls_;
};

}  // namespace libkelm::sim::collision
