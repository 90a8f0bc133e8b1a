#pragma once

#include <array>

namespace libkelm::map::detail {

// The keys of a map file that the reader reads, each in the mapping it is read from. Any other key
// is ignored, at every level.
inline constexpr const char* kFormatKey = "format";
inline constexpr const char* kVersionKey = "version";
inline constexpr const char* kTableKey = "table";
inline constexpr const char* kLinesKey = "lines";
inline constexpr const char* kWidthKey = "widthCm";  // of the table and of a segment
inline constexpr const char* kHeightKey = "heightCm";
inline constexpr const char* kKindKey = "kind";
inline constexpr const char* kStartXKey = "startX";
inline constexpr const char* kStartYKey = "startY";
inline constexpr const char* kEndXKey = "endX";
inline constexpr const char* kEndYKey = "endY";

inline constexpr std::array kRootKeys{kFormatKey, kVersionKey, kTableKey, kLinesKey};
inline constexpr std::array kTableKeys{kWidthKey, kHeightKey};
inline constexpr std::array kSegmentKeys{kKindKey, kStartXKey, kStartYKey, kEndXKey, kEndYKey, kWidthKey};

}  // namespace libkelm::map::detail
