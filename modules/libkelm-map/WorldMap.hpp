#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "libkelm-map/PtmapParseError.hpp"

namespace libkelm::map {

/// What a segment on the table is.
enum class SegmentKind : std::uint8_t {
    Line = 0,  ///< a black line painted on the table
    Wall = 1,  ///< an obstacle standing on the table
};

/// A straight line or wall in map-frame centimetres.
struct MapSegment {
    SegmentKind kind = SegmentKind::Line;
    float startX = 0.0f;
    float startY = 0.0f;
    float endX = 0.0f;
    float endY = 0.0f;
    float widthCm = 0.0f;  ///< full width of the painted line or the wall
};

/// Where a sensor sits relative to a robot pose.
struct SensorOffset {
    float forward_cm = 0.0f;  ///< along the robot's heading
    float strafe_cm = 0.0f;   ///< across it; towards +y when the heading is 0
};

/// The table: a widthCm x heightCm rectangle with corners (0, 0) and (widthCm, heightCm),
/// carrying black lines and walls. All positions are map-frame centimetres, all
/// arithmetic single precision. The table boundary is never stored; it is derived
/// from the size whenever both dimensions are positive.
class WorldMap {
public:
    /// One segment as it is written in a map file (y in the file's frame, before the flip).
    struct PtmapDictEntry {
        std::string kind;  ///< "line" or "wall", exactly
        float startX = 0.0f;
        float startY = 0.0f;
        float endX = 0.0f;
        float endY = 0.0f;
        float widthCm = 0.0f;
    };

    float widthCm = 0.0f;
    float heightCm = 0.0f;
    std::vector<MapSegment> segments;  ///< lines and walls in file order

    /// Copies of the stored lines, in stored order.
    std::vector<MapSegment> lines() const;
    /// Copies of the stored walls, in stored order, then the table boundary edges.
    std::vector<MapSegment> walls() const;

    /// The four table boundary edges ((0,0)->(w,0), (w,0)->(w,h), (w,h)->(0,h), (0,h)->(0,0)),
    /// walls of width 0; empty unless both widthCm and heightCm are positive.
    std::vector<MapSegment> tableBoundaryEdges() const;

    /// Whether (x, y) is within max(half width, 0.75 cm) of some black line's centre line.
    bool isOnLine(float x, float y) const;
    /// The same answer as isOnLine.
    bool isOnBlackLine(float x, float y) const;
    /// Whether (x, y) is within max(half width, 0.5 cm) of some wall, or within 0.5 cm of
    /// the table boundary.
    bool isOnWall(float x, float y) const;
    /// Smallest distance to a black line's centre line; +infinity when there is none.
    float distanceToNearestLine(float x, float y) const;
    /// Smallest distance to a wall's or boundary edge's centre line; +infinity when there is none.
    float distanceToNearestWall(float x, float y) const;

    /// Map position (x, y) of a sensor mounted at `offset` on a robot at pose (x, y, theta).
    std::pair<float, float> sensorFieldPosition(float x, float y, float theta,
                                                const SensorOffset& offset) const;
    bool sensorIsOnLine(float x, float y, float theta, const SensorOffset& offset) const;
    bool sensorIsOnWall(float x, float y, float theta, const SensorOffset& offset) const;

    /// Replaces the content with the given size and entries (file-frame y, flipped here).
    /// Throws PtmapParseError on an entry whose kind is neither "line" nor "wall"; the map
    /// then keeps the new size and the entries before the offending one.
    void loadFromDict(float widthCm, float heightCm, const std::vector<PtmapDictEntry>& entries);

    /// Fills the map from map file text. Throws PtmapParseError for format violations and
    /// lets yaml-cpp's own exceptions (missing keys, bad conversions) through. Failures
    /// before the table size is read leave the map untouched; later ones leave it partly filled.
    void parsePtmap(const std::string& text);
    /// Reads the whole file and parses it; PtmapParseError when it cannot be opened or read.
    void loadPtmap(const std::filesystem::path& path);
};

}  // namespace libkelm::map
