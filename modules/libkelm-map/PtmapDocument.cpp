#include "libkelm-map/PtmapDocument.hpp"

#include <algorithm>
#include <string_view>

#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/node/parse.h>

#include "libkelm-map/PtmapControlCharacters.hpp"
#include "libkelm-map/PtmapDocumentShape.hpp"
#include "libkelm-map/PtmapEncoding.hpp"
#include "libkelm-map/PtmapFault.hpp"
#include "libkelm-map/PtmapLayout.hpp"
#include "libkelm-map/PtmapText.hpp"

namespace libkelm::map::detail {

namespace {

bool isUtf8Continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the UTF-8 character that `lead` begins; 0 when it begins none.
std::size_t utf8Length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// The bytes of a UTF-8 character cut off at the end of `text`; empty when none is.
std::string_view cutCharacterAtTheEnd(std::string_view text) {
    const std::size_t longestCut = std::min<std::size_t>(3, text.size());
    for (std::size_t cut = 1; cut <= longestCut; ++cut) {
        const std::string_view tail = text.substr(text.size() - cut);
        if (!isUtf8Continuation(static_cast<unsigned char>(tail.front()))) {
            return utf8Length(static_cast<unsigned char>(tail.front())) > cut ? tail : std::string_view();
        }
    }
    return {};
}

// The bytes that complete the character `cut` when they follow it in `text` at `at`; else empty.
std::string_view restOfCharacter(std::string_view cut, std::string_view text, std::size_t at) {
    if (at < cut.size() || at > text.size() || text.substr(at - cut.size(), cut.size()) != cut) {
        return {};
    }
    const std::size_t missing = utf8Length(static_cast<unsigned char>(cut.front())) - cut.size();
    const std::string_view rest = text.substr(at, missing);
    const bool continues = rest.size() == missing && std::all_of(rest.begin(), rest.end(), [](char c) {
                               return isUtf8Continuation(static_cast<unsigned char>(c));
                           });
    return continues ? rest : std::string_view();
}

// yaml-cpp's message, in its own words, at the position in the text as written. yaml-cpp quotes the one
// byte after a backslash that begins no escape it knows, so a message about "\Ü" would end in half a
// character. The rest of it follows the error's mark in what yaml-cpp read. When the bytes there do not
// continue the character (a text that is not UTF-8, such as Latin-1), the message is left as it is.
std::string libraryMessage(const YAML::ParserException& e, const PairsRewritten& text) {
    std::string message = YAML::ParserException(text.asWritten(e.mark), e.msg).what();
    const std::string_view cut = cutCharacterAtTheEnd(message);
    if (cut.empty() || e.mark.pos < 0) {
        return message;
    }
    message += restOfCharacter(cut, text.text(), static_cast<std::size_t>(e.mark.pos));
    return message;
}

// The text of the first document: up to the text after it, if any. A document that ends inside a quoted
// text is read as it would be without the line ends and blanks after its last character, which yaml-cpp
// would otherwise take as the end of a line inside that text and read as whole.
std::string_view documentText(std::string_view text, const DocumentLayout& layout) {
    if (layout.extraTextBegins != kNowhere) {
        return text.substr(0, layout.extraTextBegins);
    }
    if (layout.endsInsideQuotedText()) {
        return text.substr(0, text.find_last_not_of(kBlanksAndLineEnds) + 1);
    }
    return text;
}

// yaml-cpp reads a quote at the very end of its text as an empty quoted text, closed: the text left open
// needs a character for yaml-cpp to find the end inside it.
bool endsRightAfterOpeningQuote(std::string_view text, const DocumentLayout& layout) {
    return layout.endsInsideQuotedText() && text.size() == layout.quotedTexts.back().begins + 1;
}

// What the reader says about a syntax error of yaml-cpp in the document, or a fault it found itself
// before that error.
struct SyntaxFaults {
    std::string_view text;  // the document's text
    const DocumentLayout& layout;
    const EscapeFindings& escapes;
    const PairsRewritten& read;  // what yaml-cpp read

    PtmapParseError of(const YAML::ParserException& e) const {
        // yaml-cpp refuses a lone half too, once it has read it: unless it stops before, the half is the fault.
        const YAML::Mark written = read.asWritten(e.mark);
        const bool stoppedBeforeLoneHalf =
                !e.mark.is_null() && static_cast<std::size_t>(written.pos) < escapes.loneHalf;
        if (escapes.loneHalf != kNowhere && !stoppedBeforeLoneHalf) {
            return parseErrorAt("invalid surrogate escape " + escapes.loneHalfAsWritten,
                                markAt(text, escapes.loneHalf));
        }
        // An escape cut off at the end was left out of what yaml-cpp read; the text ends where it began.
        if (e.msg == YAML::ErrorMsg::EOF_IN_SCALAR && layout.endsInsideQuotedText()) {
            return parseError(YAML::ParserException(markAt(text, text.size()), e.msg).what());
        }
        return parseError(libraryMessage(e, read));
    }
};

}  // namespace

// Only syntax errors are wrapped; yaml-cpp's depth guard (DeepRecursion) is one of them, so deeply nested
// documents are refused here before they reach the reader's checks.
LoadedDocument loadDocument(const std::string& fileBytes) {
    const std::string decoded = withLinesForYamlCpp(utf8TextOf(fileBytes));
    const std::string_view text = withoutByteOrderMark(decoded);
    checkControlCharacters(text);
    const DocumentLayout layout = layoutOf(text);
    const std::string_view document = documentText(text, layout);
    const EscapeFindings escapes = escapesOf(document, layout.quotedTexts);
    const std::string_view readable = document.substr(0, escapes.cutEscape);
    PairsRewritten read(readable, escapes.pairs);
    // After a UTF-8 byte order mark yaml-cpp reads UTF-8 whatever follows, and skips the mark uncounted.
    const std::string yamlText =
            std::string(kUtf8ByteOrderMark) + read.text() + (endsRightAfterOpeningQuote(readable, layout) ? " " : "");
    try {
        YAML::Node root = YAML::Load(yamlText);
        checkDocumentShape(yamlText, read);
        if (layout.extraTextBegins != kNowhere) {
            throw parseErrorAt("extra text after the document begins", markAt(text, layout.extraTextBegins));
        }
        return LoadedDocument{root, std::move(read)};
    } catch (const YAML::ParserException& e) {
        throw SyntaxFaults{document, layout, escapes, read}.of(e);
    }
}

}  // namespace libkelm::map::detail
