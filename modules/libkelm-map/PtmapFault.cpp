/*
 * Builds the errors a map file's faults raise, each with one prefix and, when a mark is given, a
 * line and column counted from 1; markAt turns a byte offset into a mark counted from 0, as
 * yaml-cpp counts.
 */
#include "libkelm-map/PtmapFault.hpp"

#include <algorithm>

namespace libkelm::map::detail {

namespace {

constexpr const char* kParseErrorPrefix = "ptmap parse error: ";

// yaml-cpp counts lines and columns from 0; its own messages, like editors, from 1.
std::string lineAndColumn(const YAML::Mark& mark) {
    return "line " + std::to_string(mark.line + 1) + ", column " + std::to_string(mark.column + 1);
}

}  // namespace

PtmapParseError parseError(const std::string& what) {
    return PtmapParseError(kParseErrorPrefix + what);
}

PtmapParseError parseErrorAt(const std::string& what, const YAML::Mark& mark) {
    return parseError(what + " at " + lineAndColumn(mark));
}

YAML::Mark markAt(std::string_view text, std::size_t offset) {
    const std::string_view before = text.substr(0, offset);
    const std::size_t lineEnd = before.rfind('\n');
    const std::size_t lineBegins = lineEnd == std::string_view::npos ? 0 : lineEnd + 1;
    YAML::Mark mark;
    mark.pos = static_cast<int>(offset);
    mark.line = static_cast<int>(std::count(before.begin(), before.end(), '\n'));
    mark.column = static_cast<int>(offset - lineBegins);
    return mark;
}

}  // namespace libkelm::map::detail
