#pragma once

#include <string>

namespace libkelm::map::detail {

/// The text of a map file in UTF-8. A file in UTF-16 or UTF-32 (either byte order) is told by its byte
/// order mark or else, as YAML tells it, by the NUL bytes of an ASCII first character; it comes back
/// decoded, after a UTF-8 byte order mark. Any other file is taken for UTF-8 and comes back as it is.
/// A UTF-16 or UTF-32 file that does not decode (a lone surrogate, a code point above U+10FFFF, bytes
/// left over at the end) is refused with a parse error that names the encoding and the offset of the
/// first faulty code unit in the file, counted from 0.
std::string utf8TextOf(const std::string& fileBytes);

}  // namespace libkelm::map::detail
