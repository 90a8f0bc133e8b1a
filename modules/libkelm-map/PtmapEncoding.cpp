#include "libkelm-map/PtmapEncoding.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

#include "libkelm-map/PtmapFault.hpp"
#include "libkelm-map/PtmapSurrogates.hpp"
#include "libkelm-map/PtmapText.hpp"

namespace libkelm::map::detail {

namespace {

using namespace std::string_view_literals;

struct WideEncoding {
    const char* name;
    std::size_t unitSize;  // bytes of a code unit
    bool isBigEndian;
};

constexpr WideEncoding kUtf16Le{"UTF-16LE", 2, false};
constexpr WideEncoding kUtf16Be{"UTF-16BE", 2, true};
constexpr WideEncoding kUtf32Le{"UTF-32LE", 4, false};
constexpr WideEncoding kUtf32Be{"UTF-32BE", 4, true};

constexpr char kAnyByte = '?';

// How a file in each encoding but UTF-8 begins: with its byte order mark, or with an ASCII character,
// whose code unit holds NUL bytes where `kAnyByte` does not stand. The order is YAML's, which yaml-cpp
// follows: a UTF-32 form before the UTF-16 form whose beginnings begin its own.
struct Signature {
    std::string_view bytes;
    bool isByteOrderMark;
    WideEncoding encoding;
};

constexpr Signature kSignatures[] = {
        {"\x00\x00\xFE\xFF"sv, true, kUtf32Be}, {"\x00\x00\x00?"sv, false, kUtf32Be},
        {"\xFF\xFE\x00\x00"sv, true, kUtf32Le}, {"?\x00\x00\x00"sv, false, kUtf32Le},
        {"\xFE\xFF"sv, true, kUtf16Be},         {"\x00?"sv, false, kUtf16Be},
        {"\xFF\xFE"sv, true, kUtf16Le},         {"?\x00"sv, false, kUtf16Le},
};

bool beginsWith(std::string_view bytes, const Signature& signature) {
    if (bytes.size() < signature.bytes.size()) {
        return false;
    }
    for (std::size_t i = 0; i < signature.bytes.size(); ++i) {
        if (signature.bytes[i] != kAnyByte && signature.bytes[i] != bytes[i]) {
            return false;
        }
    }
    return true;
}

char32_t codeUnitAt(std::string_view bytes, std::size_t at, const WideEncoding& encoding) {
    char32_t unit = 0;
    for (std::size_t k = 0; k < encoding.unitSize; ++k) {
        const std::size_t significance = encoding.isBigEndian ? k : encoding.unitSize - 1 - k;
        unit = (unit << 8) | static_cast<unsigned char>(bytes[at + significance]);
    }
    return unit;
}

struct CodePoint {
    char32_t value;
    std::size_t size;  // bytes it takes in the file
};

// The code point whose first code unit is at `at`; none when no whole code unit is left there, or
// when the units there make no code point.
std::optional<CodePoint> codePointAt(std::string_view bytes, std::size_t at, const WideEncoding& encoding) {
    const std::size_t unitSize = encoding.unitSize;
    if (bytes.size() - at < unitSize) {
        return std::nullopt;
    }
    const char32_t unit = codeUnitAt(bytes, at, encoding);
    if (isLowSurrogate(unit) || unit > 0x10FFFF) {
        return std::nullopt;
    }
    if (!isHighSurrogate(unit)) {
        return CodePoint{unit, unitSize};
    }
    // A surrogate pair is UTF-16's way to a code point above U+FFFF; UTF-32 holds those whole.
    if (unitSize != 2 || bytes.size() - at < 2 * unitSize) {
        return std::nullopt;
    }
    const char32_t low = codeUnitAt(bytes, at + unitSize, encoding);
    if (!isLowSurrogate(low)) {
        return std::nullopt;
    }
    return CodePoint{codePointOfSurrogates(unit, low), 2 * unitSize};
}

void appendUtf8(std::string& text, char32_t codePoint) {
    const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
    if (codePoint < 0x80) {
        text += byte(codePoint);
    } else if (codePoint < 0x800) {
        text += byte(0xC0 | (codePoint >> 6));
        text += byte(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        text += byte(0xE0 | (codePoint >> 12));
        text += byte(0x80 | ((codePoint >> 6) & 0x3F));
        text += byte(0x80 | (codePoint & 0x3F));
    } else {
        text += byte(0xF0 | (codePoint >> 18));
        text += byte(0x80 | ((codePoint >> 12) & 0x3F));
        text += byte(0x80 | ((codePoint >> 6) & 0x3F));
        text += byte(0x80 | (codePoint & 0x3F));
    }
}

// yaml-cpp tells the encoding of what it reads again. After a UTF-8 byte order mark it reads UTF-8
// whatever follows, as it would read the same text given in UTF-8 with its mark, and skips the mark
// uncounted.
std::string decoded(std::string_view bytes, std::size_t textBegins, const WideEncoding& encoding) {
    std::string text(kUtf8ByteOrderMark);
    text.reserve(text.size() + bytes.size());
    for (std::size_t at = textBegins; at < bytes.size();) {
        const std::optional<CodePoint> codePoint = codePointAt(bytes, at, encoding);
        if (!codePoint) {
            throw parseError("invalid " + std::string(encoding.name) + " text at byte " + std::to_string(at));
        }
        appendUtf8(text, codePoint->value);
        at += codePoint->size;
    }
    return text;
}

}  // namespace

std::string utf8TextOf(const std::string& fileBytes) {
    for (const Signature& signature : kSignatures) {
        if (beginsWith(fileBytes, signature)) {
            const std::size_t textBegins = signature.isByteOrderMark ? signature.bytes.size() : 0;
            return decoded(fileBytes, textBegins, signature.encoding);
        }
    }
    return fileBytes;
}

}  // namespace libkelm::map::detail
