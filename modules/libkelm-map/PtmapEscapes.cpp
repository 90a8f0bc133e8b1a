#include "libkelm-map/PtmapEscapes.hpp"

#include <algorithm>
#include <iterator>
#include <optional>

#include "libkelm-map/PtmapSurrogates.hpp"

namespace libkelm::map::detail {

namespace {

constexpr std::size_t kShortUnicodeDigits = 4;  // \uHHHH
constexpr std::size_t kPairLength = 2 * (2 + kShortUnicodeDigits);
constexpr std::size_t kPairShortenedBy = kPairLength - (2 + 8);  // to \UHHHHHHHH

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char32_t hexValue(std::string_view digits) {
    char32_t value = 0;
    for (const char c : digits) {
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = (value << 4) | static_cast<char32_t>(digit);
    }
    return value;
}

// The number of hex digits an escape takes after its letter; 0 for an escape of one character.
std::size_t hexDigitsOf(char letter) {
    switch (letter) {
        case 'x':
            return 2;
        case 'u':
            return kShortUnicodeDigits;
        case 'U':
            return 8;
        default:
            return 0;
    }
}

// An escape read at a backslash: its length as written, and the code point of a \u or \U escape.
struct Escape {
    std::size_t length;
    std::optional<char32_t> codePoint;
    bool isCutOff;  // the text ends before the escape does
};

Escape escapeAt(std::string_view text, std::size_t backslash) {
    if (backslash + 1 == text.size()) {
        return Escape{1, std::nullopt, true};
    }
    const char letter = text[backslash + 1];
    const std::size_t digits = hexDigitsOf(letter);
    const std::size_t firstDigit = backslash + 2;
    std::size_t read = 0;
    while (read < digits && firstDigit + read < text.size() && isHexDigit(text[firstDigit + read])) {
        ++read;
    }
    if (read < digits) {
        // Without all its digits the escape is yaml-cpp's to refuse, unless the text ends first.
        return Escape{2 + read, std::nullopt, firstDigit + read == text.size()};
    }
    const bool isUnicode = letter == 'u' || letter == 'U';
    return Escape{2 + digits, isUnicode ? std::optional(hexValue(text.substr(firstDigit, digits))) : std::nullopt,
                  false};
}

bool isShortEscapeAt(std::string_view text, std::size_t at) {
    return text.compare(at, 2, "\\u") == 0;
}

class EscapeReader {
public:
    explicit EscapeReader(std::string_view text) : text_(text) {}

    // Reads the escapes of the double-quoted text whose content runs over [begins, ends); false once a
    // lone half or a cut escape ends the reading.
    bool read(std::size_t begins, std::size_t ends) {
        contentEnds_ = ends;
        for (std::size_t at = begins; at < ends; ++at) {
            if (text_[at] != '\\') {
                continue;
            }
            const std::optional<std::size_t> next = escapeEnds(at);
            if (!next) {
                return false;
            }
            at = *next - 1;
        }
        return true;
    }

    EscapeFindings findings() && { return std::move(findings_); }

private:
    // Where reading goes on after the escape at `backslash`; nothing when it ends the reading.
    std::optional<std::size_t> escapeEnds(std::size_t backslash) {
        const Escape escape = escapeAt(text_, backslash);
        if (escape.isCutOff) {
            findings_.cutEscape = backslash;
            return std::nullopt;
        }
        if (!escape.codePoint || !(isHighSurrogate(*escape.codePoint) || isLowSurrogate(*escape.codePoint))) {
            return backslash + escape.length;
        }
        const bool isShort = text_[backslash + 1] == 'u';
        if (isShort && isHighSurrogate(*escape.codePoint)) {
            return afterHighHalf(backslash, backslash + escape.length);
        }
        return loneHalf(backslash, escape.length);
    }

    // A high half needs the escape of a low half right after it; the text's end may cut that off.
    std::optional<std::size_t> afterHighHalf(std::size_t backslash, std::size_t next) {
        const bool escapeFollows = next < text_.size() && text_[next] == '\\';
        const Escape second = escapeFollows ? escapeAt(text_, next) : Escape{0, std::nullopt, next == text_.size()};
        if (second.isCutOff && (next + 1 >= text_.size() || isShortEscapeAt(text_, next))) {
            findings_.cutEscape = backslash;
            return std::nullopt;
        }
        if (isShortEscapeAt(text_, next) && second.codePoint && isLowSurrogate(*second.codePoint)) {
            findings_.pairs.push_back(EscapedPair{backslash, closesOnLineOf(backslash)});
            return next + second.length;
        }
        return loneHalf(backslash, next - backslash);
    }

    // Past the closing quote of the text being read, when it stands on the line of `at`.
    std::size_t closesOnLineOf(std::size_t at) {
        if (nextLineBreak_ < at) {
            nextLineBreak_ = std::min(text_.find_first_of("\r\n", at), text_.size());
        }
        return contentEnds_ < std::min(nextLineBreak_, text_.size()) ? contentEnds_ + 1 : kNowhere;
    }

    std::optional<std::size_t> loneHalf(std::size_t backslash, std::size_t length) {
        findings_.loneHalf = backslash;
        findings_.loneHalfAsWritten = std::string(text_.substr(backslash, length));
        return std::nullopt;
    }

    std::string_view text_;
    std::size_t contentEnds_ = 0;
    std::size_t nextLineBreak_ = 0;
    EscapeFindings findings_;
};

}  // namespace

EscapeFindings escapesOf(std::string_view text, const std::vector<QuotedText>& quotedTexts) {
    EscapeReader reader(text);
    for (const QuotedText& quoted : quotedTexts) {
        if (!quoted.isDoubleQuoted) {
            continue;
        }
        const std::size_t contentEnds = quoted.isOpen() ? text.size() : std::min(quoted.ends - 1, text.size());
        if (!reader.read(quoted.begins + 1, contentEnds)) {
            break;
        }
    }
    return std::move(reader).findings();
}

PairsRewritten::PairsRewritten(std::string_view text, const std::vector<EscapedPair>& pairs) {
    text_.reserve(text.size());
    // Blanks wait until the text has been copied up to where they go.
    std::vector<std::size_t> pads;
    std::size_t nextPad = 0;
    std::size_t copied = 0;
    int line = 0;
    const auto copyUpTo = [&](std::size_t at) {
        line += static_cast<int>(std::count(text.begin() + copied, text.begin() + at, '\n'));
        text_.append(text.substr(copied, at - copied));
        copied = at;
    };
    const auto padUpTo = [&](std::size_t at) {
        for (; nextPad < pads.size() && pads[nextPad] <= at; ++nextPad) {
            copyUpTo(pads[nextPad]);
            padAfter(line);
        }
    };
    for (const EscapedPair& pair : pairs) {
        padUpTo(pair.at);
        copyUpTo(pair.at);
        replacePair(text.substr(pair.at, kPairLength), line);
        copied += kPairLength;
        if (pair.closesLineAfter != kNowhere) {
            pads.push_back(pair.closesLineAfter);
        }
    }
    padUpTo(text.size());
    copyUpTo(text.size());
}

void PairsRewritten::replacePair(std::string_view pair, int line) {
    const char32_t high = hexValue(pair.substr(2, kShortUnicodeDigits));
    const char32_t low = hexValue(pair.substr(8, kShortUnicodeDigits));
    const char32_t codePoint = codePointOfSurrogates(high, low);
    static constexpr char kHex[] = "0123456789ABCDEF";
    text_ += "\\U";
    for (int shift = 28; shift >= 0; shift -= 4) {
        text_ += kHex[(codePoint >> shift) & 0xF];
    }
    const int shift = edits_.empty() ? 0 : edits_.back().shift;
    edits_.push_back(Edit{text_.size(), line, shift + static_cast<int>(kPairShortenedBy)});
}

void PairsRewritten::padAfter(int line) {
    text_.append(kPairShortenedBy, ' ');
    edits_.push_back(Edit{text_.size(), line, edits_.back().shift - static_cast<int>(kPairShortenedBy)});
}

YAML::Mark PairsRewritten::asWritten(const YAML::Mark& mark) const {
    const auto before = std::upper_bound(edits_.begin(), edits_.end(), mark.pos,
                                         [](int pos, const Edit& edit) { return pos < static_cast<int>(edit.endsAt); });
    if (mark.is_null() || before == edits_.begin()) {
        return mark;
    }
    const auto lastOnAnEarlierLine = std::find_if(std::make_reverse_iterator(before), edits_.rend(),
                                                  [&mark](const Edit& edit) { return edit.line != mark.line; });
    const int shiftOfEarlierLines = lastOnAnEarlierLine == edits_.rend() ? 0 : lastOnAnEarlierLine->shift;
    YAML::Mark written = mark;
    written.pos += std::prev(before)->shift;
    written.column += std::prev(before)->shift - shiftOfEarlierLines;
    return written;
}

}  // namespace libkelm::map::detail
