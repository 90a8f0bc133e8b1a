#pragma once

namespace libkelm::map::detail {

// UTF-16 writes a code point above U+FFFF as two halves, a high one and then a low one. They meet the
// reader twice: as code units of a UTF-16 file, and as the \u escapes of a double-quoted text.

inline bool isHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

inline bool isLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

/// The code point of a high and a low half, in that order.
inline char32_t codePointOfSurrogates(char32_t high, char32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

}  // namespace libkelm::map::detail
