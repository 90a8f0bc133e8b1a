#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace libkelm::map::detail {

/// A place in a text: line and column, both counted from 0, the column in bytes.
struct TextPlace {
    std::size_t line = 0;
    std::size_t column = 0;

    bool operator==(const TextPlace&) const = default;
};

/// What yaml-cpp reads of a UTF-8 text: all of it but a byte order mark, which it skips uncounted.
std::string_view withoutByteOrderMark(std::string_view text);

/// Where text begins at `offset` or after it, past blanks, line ends and comments; `text.size()` when
/// only those follow. A comment runs from a '#' to the end of its line; `offset` is expected where a
/// '#' begins one (at a line start, or after a blank or a line end).
std::size_t textBeginsAt(std::string_view text, std::size_t offset);

/// The place of the byte at `offset`. A line ends at an LF, at a CR LF and, when `loneCrEndsALine`,
/// at a CR that no LF follows.
TextPlace placeOf(std::string_view text, std::size_t offset, bool loneCrEndsALine);

/// `text` with the blank and comment lines after its last line of text written so that yaml-cpp reads
/// them as such: their tabs become spaces, and a CR that ends a line without an LF becomes an LF.
std::string withBlankEndingForYamlCpp(std::string text);

}  // namespace libkelm::map::detail
