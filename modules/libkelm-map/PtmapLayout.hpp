#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace libkelm::map::detail {

inline constexpr std::size_t kNowhere = std::string_view::npos;

/// A quoted text of a map file's document as the YAML parser reads it: from its opening quote to past its
/// closing one, or to the end of the text when it is left open.
struct QuotedText {
    std::size_t begins = 0;
    std::size_t ends = kNowhere;  // kNowhere while open
    bool isDoubleQuoted = false;

    bool isOpen() const { return ends == kNowhere; }
};

/// Where a map file's text holds what: its first document's quoted texts, in order, and where text after
/// that document begins.
struct DocumentLayout {
    std::vector<QuotedText> quotedTexts;
    std::size_t extraTextBegins = kNowhere;

    bool endsInsideQuotedText() const { return !quotedTexts.empty() && quotedTexts.back().isOpen(); }
};

/// The layout of `text` (UTF-8 without a byte order mark, lines ended by LF or CR LF), found the way
/// yaml-cpp's scanner reads it: where it takes a quote for the start of a quoted text (not inside a plain
/// text, a comment or a block text), and where its first document ends. It reads no further than the
/// first character of the text after that document. Faults that yaml-cpp refuses are read past as well
/// as can be; yaml-cpp reports them itself.
DocumentLayout layoutOf(std::string_view text);

}  // namespace libkelm::map::detail
