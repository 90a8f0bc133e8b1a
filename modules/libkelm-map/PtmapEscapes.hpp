#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <yaml-cpp/mark.h>

#include "libkelm-map/PtmapLayout.hpp"

namespace libkelm::map::detail {

/// What the `\u` and `\U` escapes of a document's double-quoted texts hold that yaml-cpp cannot read: a
/// character above U+FFFF written as a pair of UTF-16 halves (as JSON writers do), the escape of a half
/// that is no pair's, and an escape that the end of the text cuts off.
struct EscapedPair {
    std::size_t at;                // its first backslash
    std::size_t closesLineAfter;  // past the closing quote of its text when that stands on its line; else kNowhere
};

struct EscapeFindings {
    std::vector<EscapedPair> pairs;          // in order
    std::size_t loneHalf = kNowhere;         // the backslash of the first escaped half that is no pair's
    std::string loneHalfAsWritten;           // that escape, as the file writes it
    std::size_t cutEscape = kNowhere;        // the backslash of an escape the text's end cuts off
};

/// The findings in the double-quoted texts among `quotedTexts` (a layout of `text`). Only the last one may
/// be open; it runs to the end of `text`, and an escape cut off there, or the first half of a pair whose
/// second half is cut off, is `cutEscape`. Reading stops at the first lone half.
EscapeFindings escapesOf(std::string_view text, const std::vector<QuotedText>& quotedTexts);

/// A text with each pair of escaped halves written as the one `\U` escape of its character, two bytes
/// shorter, and the way back to positions in the text as written. Where the quoted text closes on the
/// pair's line, two blanks after its closing quote make up for that, so what follows on the line stands
/// where it is written, and an implicit key spans as many bytes as written, as yaml-cpp limits it.
class PairsRewritten {
public:
    PairsRewritten(std::string_view text, const std::vector<EscapedPair>& pairs);

    const std::string& text() const { return text_; }

    /// Where a position yaml-cpp gives in the rewritten text stands in the text as written.
    YAML::Mark asWritten(const YAML::Mark& mark) const;

private:
    struct Edit {
        std::size_t endsAt;  // in the rewritten text
        int line;
        int shift;  // from the rewritten text to the text as written, after this edit and those before it
    };
    void replacePair(std::string_view pair, int line);
    void padAfter(int line);

    std::string text_;
    std::vector<Edit> edits_;
};

}  // namespace libkelm::map::detail
