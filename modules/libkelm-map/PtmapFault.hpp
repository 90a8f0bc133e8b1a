#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <yaml-cpp/mark.h>

#include "libkelm-map/PtmapParseError.hpp"

namespace libkelm::map::detail {

/// The error for a fault in the text of a map file: "ptmap parse error: " followed by `what`.
PtmapParseError parseError(const std::string& what);

/// The same for a fault at `mark`: `what` followed by " at line <n>, column <m>".
PtmapParseError parseErrorAt(const std::string& what, const YAML::Mark& mark);

/// Where `offset` stands in `text` (UTF-8 without a byte order mark, lines ended by LF or CR LF), counted
/// as yaml-cpp counts: from 0, the column in bytes.
YAML::Mark markAt(std::string_view text, std::size_t offset);

}  // namespace libkelm::map::detail
