#include "libkelm-map/PtmapText.hpp"

#include <cstddef>
#include <utility>

namespace libkelm::map::detail {

namespace {

constexpr const char* kLineEnds = "\r\n";

bool isLoneCr(std::string_view text, std::size_t at) {
    return text[at] == '\r' && (at + 1 == text.size() || text[at + 1] != '\n');
}

// Where the line holding `offset` ends (its CR, LF or CR LF), or the end of the text.
std::size_t lineEndAfter(std::string_view text, std::size_t offset) {
    const std::size_t end = text.find_first_of(kLineEnds, offset);
    return end == std::string_view::npos ? text.size() : end;
}

// Where text begins at `offset` or after it, past blanks, line ends and comments; `text.size()` when
// only those follow. A comment runs from a '#' to the end of its line; `offset` is expected where a
// '#' begins one (at a line start, or after a blank or a line end).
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

// Where the blank and comment lines at the end of `text` begin: at the line end of its last line of
// text, at 0 when it has none.
std::size_t blankEndingBegins(std::string_view text) {
    std::size_t begins = 0;
    for (std::size_t at = textBeginsAt(text, 0); at < text.size(); at = textBeginsAt(text, begins)) {
        begins = lineEndAfter(text, at);
    }
    return begins;
}

// yaml-cpp counts only an LF as a line end, so a lone CR would be text to it: a character of a key or
// of a comment, which hides what follows it on the line, the start of a further document after a
// JSON object, a syntax error. In YAML it is a line break, in JSON blank space; an LF is both, and
// inside a quoted text it folds into a space as a line break does. In UTF-8 a byte 0x0D is a CR and
// nothing else.
std::string withLoneCrsAsLineFeeds(std::string text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (isLoneCr(text, at)) {
            text[at] = '\n';
        }
    }
    return text;
}

// yaml-cpp takes the tabs at the start of a line that follows a plain scalar in block style for
// indentation, which it refuses. After the document they are blank space; inside it they stay, and so
// does what yaml-cpp says about them.
std::string withBlankEndingTabsAsSpaces(std::string text) {
    for (std::size_t at = blankEndingBegins(text); at < text.size(); ++at) {
        if (text[at] == '\t') {
            text[at] = ' ';
        }
    }
    return text;
}

}  // namespace

std::string_view withoutByteOrderMark(std::string_view text) {
    if (text.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) {
        text.remove_prefix(kUtf8ByteOrderMark.size());
    }
    return text;
}

std::string withLinesForYamlCpp(std::string text) {
    return withBlankEndingTabsAsSpaces(withLoneCrsAsLineFeeds(std::move(text)));
}

}  // namespace libkelm::map::detail
