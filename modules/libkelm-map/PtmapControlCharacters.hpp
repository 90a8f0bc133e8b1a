#pragma once

#include <string_view>

namespace libkelm::map::detail {

/// Refuses a text (UTF-8 without a byte order mark) that holds a C0 control character other than tab,
/// LF and CR anywhere, with a parse error naming the first one and where it stands.
void checkControlCharacters(std::string_view text);

}  // namespace libkelm::map::detail
