#include "libkelm-map/PtmapText.hpp"

namespace libkelm::map::detail {

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr const char* kBlanksAndLineEnds = " \t\r\n";
constexpr const char* kLineEnds = "\r\n";

bool isLoneCr(std::string_view text, std::size_t at) {
    return text[at] == '\r' && (at + 1 == text.size() || text[at + 1] != '\n');
}

// Where the line holding `offset` ends (its CR, LF or CR LF), or the end of the text.
std::size_t lineEndAfter(std::string_view text, std::size_t offset) {
    const std::size_t end = text.find_first_of(kLineEnds, offset);
    return end == std::string_view::npos ? text.size() : end;
}

// Where the blank and comment lines at the end of `text` begin: at the line end of its last line of
// text, at 0 when it has none.
std::size_t blankEndingBegins(std::string_view text) {
    std::size_t begins = 0;
    for (std::size_t at = textBeginsAt(text, 0); at < text.size(); at = textBeginsAt(text, begins)) {
        begins = lineEndAfter(text, at);
    }
    return begins;
}

}  // namespace

std::string_view withoutByteOrderMark(std::string_view text) {
    if (text.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) {
        text.remove_prefix(kUtf8ByteOrderMark.size());
    }
    return text;
}

std::size_t textBeginsAt(std::string_view text, std::size_t offset) {
    for (std::size_t at = offset;; at = lineEndAfter(text, at)) {
        at = text.find_first_not_of(kBlanksAndLineEnds, at);
        if (at == std::string_view::npos) {
            return text.size();
        }
        if (text[at] != '#') {
            return at;
        }
    }
}

TextPlace placeOf(std::string_view text, std::size_t offset, bool loneCrEndsALine) {
    TextPlace place;
    for (std::size_t at = 0; at < offset; ++at) {
        if (text[at] == '\n' || (loneCrEndsALine && isLoneCr(text, at))) {
            ++place.line;
            place.column = 0;
        } else {
            ++place.column;
        }
    }
    return place;
}

// yaml-cpp counts only an LF as a line end, so a lone CR is text to it: after a JSON object the start
// of a further document, in a YAML block mapping a key or a syntax error. And it takes the tabs at the
// start of a line that follows a plain scalar in block style for indentation, which it refuses. The
// text before the blank ending, and so whatever yaml-cpp says about it, stays as it was.
std::string withBlankEndingForYamlCpp(std::string text) {
    for (std::size_t at = blankEndingBegins(text); at < text.size(); ++at) {
        if (text[at] == '\t') {
            text[at] = ' ';
        } else if (isLoneCr(text, at)) {
            text[at] = '\n';
        }
    }
    return text;
}

}  // namespace libkelm::map::detail
