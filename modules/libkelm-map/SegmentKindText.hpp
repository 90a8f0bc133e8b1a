#pragma once

#include <string>

#include "libkelm-map/WorldMap.hpp"

namespace libkelm::map::detail {

/// "line" -> Line, "wall" -> Wall (exact case); anything else throws PtmapParseError.
/// Shared by the map file reader and loadFromDict so both refuse the same kinds alike.
SegmentKind segmentKindFromText(const std::string& kind);

}  // namespace libkelm::map::detail
