#pragma once

#include <stdexcept>
#include <string>

namespace libkelm::map {

/// Raised when a map file (or map data given in memory) breaks the map format.
/// The message is the whole payload; the class adds no data.
class PtmapParseError : public std::runtime_error {
public:
    explicit PtmapParseError(const std::string& message);
    ~PtmapParseError() override;  // out of line: one vtable and typeinfo in kelm_core
};

}  // namespace libkelm::map
