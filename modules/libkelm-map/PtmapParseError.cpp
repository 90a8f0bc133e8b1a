/*
 * Defines the map format's parse error, a runtime error whose message is its only data.
 */
#include "libkelm-map/PtmapParseError.hpp"

namespace libkelm::map {

PtmapParseError::PtmapParseError(const std::string& message) : std::runtime_error(message) {}

PtmapParseError::~PtmapParseError() = default;

}  // namespace libkelm::map
