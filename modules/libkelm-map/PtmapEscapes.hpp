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
struct EscapeFindings {
    std::vector<std::size_t> pairs;          // where each pair's first backslash stands, in order
    std::size_t loneHalf = kNowhere;         // the backslash of the first escaped half that is no pair's
    std::string loneHalfAsWritten;           // that escape, as the file writes it
    std::size_t cutEscape = kNowhere;        // the backslash of an escape the text's end cuts off
};

/// The findings in the double-quoted texts among `quotedTexts` (a layout of `text`). Only the last one may
/// be open; it runs to the end of `text`, and an escape cut off there, or the first half of a pair whose
/// second half is cut off, is `cutEscape`. Reading stops at the first lone half.
EscapeFindings escapesOf(std::string_view text, const std::vector<QuotedText>& quotedTexts);

/// A text with each pair of escaped halves written as the one `\U` escape of its character, which is two
/// bytes shorter, and the way back to positions in the text as written.
class PairsRewritten {
public:
    PairsRewritten(std::string_view text, const std::vector<std::size_t>& pairs);

    const std::string& text() const { return text_; }

    /// Where a position in the rewritten text stands in the text as written: on the same line, each
    /// rewritten pair before it on that line two columns further on.
    YAML::Mark asWritten(const YAML::Mark& mark) const;

private:
    struct Shortened {
        std::size_t endsAt;  // in the rewritten text
        int line;
    };
    std::string text_;
    std::vector<Shortened> shortened_;
};

}  // namespace libkelm::map::detail
