#pragma once

#include <string>
#include <string_view>

namespace libkelm::map::detail {

/// Tells yaml-cpp that a text is UTF-8, whatever its first characters; it skips the mark uncounted.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

/// What separates text in a map file without being any: blanks (space, tab) and line ends (LF, CR).
inline constexpr const char* kBlanksAndLineEnds = " \t\r\n";

/// What yaml-cpp reads of a UTF-8 text: all of it but a byte order mark, which it skips uncounted.
std::string_view withoutByteOrderMark(std::string_view text);

/// `text`, in UTF-8, written so that yaml-cpp reads its lines as YAML has them: a CR that no LF follows
/// ends a line, as an LF and a CR LF do, and the blank and comment lines after the last line of text
/// are blank, tabs and all.
std::string withLinesForYamlCpp(std::string text);

}  // namespace libkelm::map::detail
