#include "libkelm-map/PtmapControlCharacters.hpp"

#include <algorithm>
#include <cstdio>

#include "libkelm-map/PtmapFault.hpp"

namespace libkelm::map::detail {

namespace {

// JSON allows none of them, YAML none in a document, and yaml-cpp reads some as its own markers: a
// U+0004 at a line's start as the end of the input, a NUL as a backslash. In UTF-8 each such byte is
// that character and nothing else.
bool isRefusedControlCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
}

std::string codePointName(char c) {
    char name[8];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace

void checkControlCharacters(std::string_view text) {
    const auto found = std::find_if(text.begin(), text.end(), isRefusedControlCharacter);
    if (found != text.end()) {
        throw parseErrorAt("control character " + codePointName(*found),
                           markAt(text, static_cast<std::size_t>(found - text.begin())));
    }
}

}  // namespace libkelm::map::detail
