// Reads a map file's text as yaml-cpp's scanner does, far enough to say where its quoted texts lie and
// where its first document ends. yaml-cpp itself cannot be asked: it turns a quoted text's escapes into
// characters, and looks one token past the document, while it scans, so a fault there (a quoted text
// left open, an escape it refuses) ends the parse before it tells what it has read.
//
// A quote begins a quoted text only where yaml-cpp begins a token; inside a plain text, a comment or a
// block text it is a character. Where a plain or block text ends depends on the indentation of the block
// collections around it, and where the document ends on whether the node at its top was a key, so the
// scanner keeps yaml-cpp's indentation stack and its pending implicit keys: the state that decides these,
// and nothing more. yaml-cpp 0.7's rules, each noted where it is kept.

#include "libkelm-map/PtmapLayout.hpp"

#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

namespace libkelm::map::detail {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// yaml-cpp takes a CR for a line break as well as an LF; only an LF starts a new line in its positions.
bool isBreak(char c) {
    return c == '\n' || c == '\r';
}

bool isBlankOrBreak(char c) {
    return isBlank(c) || isBreak(c);
}

bool isOneOf(char c, const char* set) {
    return c != '\0' && std::strchr(set, c) != nullptr;
}

// An implicit key may span at most this many bytes, from its start to its colon, on one line.
constexpr std::size_t kLongestImplicitKey = 1024;

enum class Collection { None, Sequence, Mapping };
enum class IndentStatus { Valid, Pending, Invalid };

struct Indent {
    int column;
    Collection collection;
    IndentStatus status;
    bool onStack;
};

// A node that may turn out to be an implicit key, once a colon follows it on its line.
struct PendingKey {
    std::size_t begins;
    std::size_t line;
    int flowLevel;
    std::size_t indent;  // into the pool of indents; kNowhere when it opened no block mapping
};

class LayoutScanner {
public:
    explicit LayoutScanner(std::string_view text) : text_(text) {
        indents_.push_back(Indent{-1, Collection::None, IndentStatus::Valid, true});
        stack_.push_back(0);
    }

    DocumentLayout scan() {
        while (!layout_.endsInsideQuotedText()) {
            skipToNextToken();
            popIndentsToHere();
            if (at_ == text_.size() || !scanToken()) {
                break;
            }
        }
        return std::move(layout_);
    }

private:
    // --- reading the text -------------------------------------------------------------------------

    char charAt(std::size_t at) const { return at < text_.size() ? text_[at] : '\0'; }
    char peek(std::size_t ahead = 0) const { return charAt(at_ + ahead); }
    bool endsAt(std::size_t at) const { return at >= text_.size(); }
    bool isBlankOrBreakOrEnd(std::size_t at) const { return endsAt(at) || isBlankOrBreak(charAt(at)); }
    int column() const { return static_cast<int>(at_ - lineBegins_); }

    void moveTo(std::size_t at) {
        for (; at_ < at; ++at_) {
            if (text_[at_] == '\n') {
                ++line_;
                lineBegins_ = at_ + 1;
            }
        }
    }
    void advance(std::size_t count = 1) { moveTo(at_ + count); }

    bool documentMarkerAt(std::size_t at, const char* marker) const {
        return static_cast<int>(at - lineBegins_) == 0 && text_.compare(at, 3, marker) == 0 &&
               isBlankOrBreakOrEnd(at + 3);
    }
    bool documentIndicatorAt(std::size_t at) const {
        return documentMarkerAt(at, "---") || documentMarkerAt(at, "...");
    }

    // Blanks, comments and line breaks between tokens; a comment may begin right after a token.
    void skipToNextToken() {
        for (;;) {
            while (!endsAt(at_) && isBlank(peek())) {
                if (inBlockContext() && peek() == '\t') {
                    keyAllowed_ = false;
                }
                advance();
            }
            if (peek() == '#') {
                while (!endsAt(at_) && !isBreak(peek())) {
                    advance();
                }
            }
            if (endsAt(at_) || !isBreak(peek())) {
                return;
            }
            advance();
            invalidatePendingKey();
            if (inBlockContext()) {
                keyAllowed_ = true;
            }
        }
    }

    // --- tokens -------------------------------------------------------------------------------------

    // Scans the token at the scanner's place; false when the document has ended before it.
    bool scanToken() {
        if (column() == 0 && peek() == '%') {
            return directive();
        }
        if (documentMarkerAt(at_, "---")) {
            return documentStart();
        }
        if (documentMarkerAt(at_, "...")) {
            documentEnd();
            return true;
        }
        if (flowLevel_ == 0 && (documentEnded_ || (topNodeDone_ && validIndents_ == 0 && !keyEndsHere()))) {
            layout_.extraTextBegins = at_;
            return false;
        }
        documentBegun_ = true;
        contentToken();
        return true;
    }

    // A directive or a "---" outside a flow collection, once the document has begun, begins the next one.
    bool beginsAfterTheDocument() {
        if (documentBegun_ && flowLevel_ == 0) {
            layout_.extraTextBegins = at_;
            return true;
        }
        return false;
    }

    bool directive() {
        if (beginsAfterTheDocument()) {
            return false;
        }
        dropAllIndentsAndKeys();
        while (!endsAt(at_) && !isBreak(peek())) {
            advance();
        }
        return true;
    }

    bool documentStart() {
        if (beginsAfterTheDocument()) {
            return false;
        }
        documentBegun_ = true;
        dropAllIndentsAndKeys();
        advance(3);
        return true;
    }

    void documentEnd() {
        if (flowLevel_ == 0) {
            documentBegun_ = true;
            documentEnded_ = true;
        }
        dropAllIndentsAndKeys();
        advance(3);
    }

    void contentToken() {
        const char c = peek();
        if (c == '[' || c == '{') {
            return flowStart();
        }
        if (c == ']' || c == '}') {
            return flowEnd();
        }
        if (c == ',') {
            return flowEntry();
        }
        if (c == '-' && isBlankOrBreakOrEnd(at_ + 1)) {
            return blockEntry();
        }
        if (c == '?' && !endsAt(at_ + 1) && isBlankOrBreak(peek(1))) {
            return explicitKey();
        }
        if (valueIndicatorHere()) {
            return value();
        }
        if (c == '*' || c == '&') {
            return anchorOrAlias();
        }
        if (c == '!') {
            return tag();
        }
        if (inBlockContext() && (c == '|' || c == '>')) {
            return blockText();
        }
        if (c == '\'' || c == '"') {
            return quotedText();
        }
        if (plainTextBeginsHere()) {
            return plainText();
        }
        advance();  // a character no token begins with: yaml-cpp refuses it
    }

    // A colon after a pending key on its line makes the node before it a key, and the top node a mapping.
    // Where no key may begin, yaml-cpp refuses the colon inside the document.
    bool keyEndsHere() const {
        const bool afterPendingKey =
                !pendingKeys_.empty() && pendingKeys_.back().flowLevel == 0 && pendingKeys_.back().line == line_;
        return valueIndicatorHere() && (afterPendingKey || !keyAllowed_);
    }

    bool valueIndicatorHere() const {
        if (peek() != ':') {
            return false;
        }
        if (inBlockContext()) {
            return isBlankOrBreakOrEnd(at_ + 1);
        }
        return canBeJsonFlow_ || (!endsAt(at_ + 1) && (isBlankOrBreak(peek(1)) || isOneOf(peek(1), ",]}")));
    }

    bool plainTextBeginsHere() const {
        const char c = peek();
        if (isBlankOrBreak(c)) {
            return false;
        }
        if (inBlockContext()) {
            return !isOneOf(c, ",[]{}#&*!|>'\"%@`") && !(isOneOf(c, "-?:") && isBlankOrBreakOrEnd(at_ + 1));
        }
        return !isOneOf(c, "?,[]{}#&*!|>'\"%@`") &&
               !(isOneOf(c, "-:") && (endsAt(at_ + 1) || isBlank(peek(1))));
    }

    void flowStart() {
        insertPendingKey();
        keyAllowed_ = true;
        canBeJsonFlow_ = false;
        ++flowLevel_;
        advance();
    }

    void flowEnd() {
        if (flowLevel_ > 0) {
            dropPendingKeyOfThisLevel();
            --flowLevel_;
        }
        keyAllowed_ = false;
        canBeJsonFlow_ = true;
        advance();
        nodeDone();
    }

    void flowEntry() {
        if (flowLevel_ > 0) {
            dropPendingKeyOfThisLevel();
        }
        keyAllowed_ = true;
        canBeJsonFlow_ = false;
        advance();
    }

    void blockEntry() {
        if (inBlockContext()) {
            pushIndent(column(), Collection::Sequence);
        }
        keyAllowed_ = true;
        canBeJsonFlow_ = false;
        advance();
    }

    void explicitKey() {
        if (inBlockContext()) {
            pushIndent(column(), Collection::Mapping);
        }
        keyAllowed_ = inBlockContext();
        advance();
    }

    void value() {
        const bool isImplicitKey = verifyPendingKey();
        canBeJsonFlow_ = false;
        if (isImplicitKey) {
            keyAllowed_ = false;
        } else {
            if (inBlockContext()) {
                pushIndent(column(), Collection::Mapping);
            }
            keyAllowed_ = inBlockContext();
        }
        advance();
    }

    void anchorOrAlias() {
        const bool isAlias = peek() == '*';
        insertPendingKey();
        keyAllowed_ = false;
        canBeJsonFlow_ = false;
        advance();
        while (!endsAt(at_) && !isBlankOrBreak(peek()) && !isOneOf(peek(), "[]{},")) {
            advance();
        }
        if (isAlias) {
            nodeDone();
        }
    }

    void tag() {
        insertPendingKey();
        keyAllowed_ = false;
        canBeJsonFlow_ = false;
        advance();
        if (peek() == '<') {
            while (!endsAt(at_) && peek() != '>' && !isBreak(peek())) {
                advance();
            }
            if (peek() == '>') {
                advance();
            }
            return;
        }
        while (!endsAt(at_) && (std::isalnum(static_cast<unsigned char>(peek())) != 0 ||
                                isOneOf(peek(), "-#;/?:@&=+$_.~*'()!%"))) {
            advance();
        }
    }

    void quotedText() {
        insertPendingKey();
        QuotedText quoted{at_, kNowhere, peek() == '"'};
        advance();
        const std::size_t closingQuote = quoted.isDoubleQuoted ? doubleQuotedTextEnd() : singleQuotedTextEnd();
        moveTo(closingQuote);
        if (!endsAt(at_)) {
            advance();
            quoted.ends = at_;
        }
        layout_.quotedTexts.push_back(quoted);
        keyAllowed_ = false;
        canBeJsonFlow_ = true;
        nodeDone();
    }

    // Where the double-quoted text whose content begins at the scanner's place ends: at its closing quote,
    // or at the end of the text. A backslash escapes the character after it, a line break included.
    std::size_t doubleQuotedTextEnd() const {
        for (std::size_t at = at_; !endsAt(at); ++at) {
            if (text_[at] == '"') {
                return at;
            }
            if (text_[at] == '\\' && !endsAt(at + 1)) {
                ++at;
            }
        }
        return text_.size();
    }

    // The same for a single-quoted text, in which two quotes stand for one.
    std::size_t singleQuotedTextEnd() const {
        for (std::size_t at = at_; !endsAt(at); ++at) {
            if (text_[at] != '\'') {
                continue;
            }
            if (charAt(at + 1) != '\'') {
                return at;
            }
            ++at;
        }
        return text_.size();
    }

    // yaml-cpp reads a plain text on over line breaks while the next line is indented deeper than the
    // block collection around it (any line, in a flow collection), and ends it at ": ", " #", a document
    // marker and, in a flow collection, at a flow indicator.
    void plainText() {
        const int indent = inBlockContext() ? topIndent().column + 1 : 0;
        insertPendingKey();
        bool endedByIndentation = false;
        while (!endsAt(at_)) {
            while (!plainTextEndsHere() && !endsAt(at_) && !isBreak(peek()) &&
                   !(column() == 0 && documentIndicatorAt(at_))) {
                advance();
            }
            if (endsAt(at_) || (column() == 0 && documentIndicatorAt(at_)) || plainTextEndsHere()) {
                break;
            }
            advance();  // the line break
            while (peek() == ' ' && column() < indent && !plainTextEndsHere()) {
                advance();
            }
            while (!endsAt(at_) && isBlank(peek()) && !plainTextEndsHere()) {
                advance();
            }
            if (!endsAt(at_) && !isBreak(peek()) && column() < indent) {
                endedByIndentation = true;
                break;
            }
        }
        keyAllowed_ = endedByIndentation;
        canBeJsonFlow_ = false;
        nodeDone();
    }

    bool plainTextEndsHere() const {
        if ((isBlankOrBreak(peek()) && peek(1) == '#') ||
            (peek() == ':' && (isBlankOrBreakOrEnd(at_ + 1) || (!inBlockContext() && isOneOf(peek(1), ",]}"))))) {
            return true;
        }
        return !inBlockContext() && isOneOf(peek(), ",?[]{}");
    }

    // A block text's content is the lines after its header indented at least as deep as its first line
    // (or as its indentation indicator says), and the blank lines among them.
    void blockText() {
        dropPendingKeyForBlockText();
        advance();
        int indent = 1;
        bool detectIndent = true;
        while (!endsAt(at_) && (isOneOf(peek(), "+-") || std::isdigit(static_cast<unsigned char>(peek())) != 0)) {
            if (std::isdigit(static_cast<unsigned char>(peek())) != 0 && peek() != '0') {
                indent = peek() - '0';
                detectIndent = false;
            }
            advance();
        }
        while (!endsAt(at_) && !isBreak(peek())) {  // blanks and a comment; anything else yaml-cpp refuses
            advance();
        }
        if (topIndent().column >= 0) {
            indent += topIndent().column;
        }
        skipBlockTextContent(indent, detectIndent);
        keyAllowed_ = true;
        canBeJsonFlow_ = false;
        nodeDone();
    }

    void skipBlockTextContent(int indent, bool detectIndent) {
        bool foundNonEmptyLine = false;
        while (!endsAt(at_)) {
            while (!endsAt(at_) && !isBreak(peek())) {
                foundNonEmptyLine = true;
                advance();
            }
            if (endsAt(at_)) {
                return;
            }
            advance();  // the line break
            while (peek() == ' ' && (column() < indent || (detectIndent && !foundNonEmptyLine))) {
                advance();
            }
            if (detectIndent && !foundNonEmptyLine && column() > indent) {
                indent = column();
            }
            if (!endsAt(at_) && !isBreak(peek()) && column() < indent) {
                return;
            }
        }
    }

    // --- block collections, implicit keys and the document's top node ---------------------------------

    bool inBlockContext() const { return flowLevel_ == 0; }
    const Indent& topIndent() const { return indents_[stack_.back()]; }

    std::size_t pushIndent(int column, Collection collection) {
        const Indent& top = topIndent();
        if (column < top.column ||
            (column == top.column && !(collection == Collection::Sequence && top.collection == Collection::Mapping))) {
            return kNowhere;
        }
        indents_.push_back(Indent{column, collection, IndentStatus::Valid, true});
        stack_.push_back(indents_.size() - 1);
        ++validIndents_;
        return indents_.size() - 1;
    }

    void setStatus(std::size_t indent, IndentStatus status) {
        Indent& marker = indents_[indent];
        if (marker.onStack) {
            validIndents_ += (status == IndentStatus::Valid) - (marker.status == IndentStatus::Valid);
        }
        marker.status = status;
    }

    // A block collection ends at a token less indented than itself (a sequence also at one as indented
    // that is not its next entry). When the last one ends, so has the document's top node.
    void popIndentsToHere() {
        if (!inBlockContext()) {
            return;
        }
        const bool blockEntryHere = peek() == '-' && isBlankOrBreakOrEnd(at_ + 1);
        while (stack_.size() > 1) {
            const Indent& top = topIndent();
            if (top.column < column() ||
                (top.column == column() && !(top.collection == Collection::Sequence && !blockEntryHere))) {
                break;
            }
            popIndent();
        }
        while (stack_.size() > 1 && topIndent().status == IndentStatus::Invalid) {
            popIndent();
        }
    }

    void popIndent() {
        Indent& top = indents_[stack_.back()];
        stack_.pop_back();
        top.onStack = false;
        if (top.status != IndentStatus::Valid) {
            invalidatePendingKey();
            return;
        }
        if (--validIndents_ == 0) {
            topNodeDone_ = true;
        }
    }

    // Document markers and directives end every block collection and every pending key.
    void dropAllIndentsAndKeys() {
        if (inBlockContext()) {
            while (stack_.size() > 1) {
                Indent& top = indents_[stack_.back()];
                validIndents_ -= top.status == IndentStatus::Valid;
                top.onStack = false;
                stack_.pop_back();
            }
        }
        for (const PendingKey& key : pendingKeys_) {
            if (key.flowLevel == 0 && key.indent != kNowhere) {
                setStatus(key.indent, IndentStatus::Invalid);
            }
        }
        pendingKeys_.clear();
        keyAllowed_ = false;
        canBeJsonFlow_ = false;
    }

    // A node that begins where a key may begin is a pending key; in block context it opens a block mapping
    // at its column, pending too.
    void insertPendingKey() {
        if (!keyAllowed_ || (!pendingKeys_.empty() && pendingKeys_.back().flowLevel == flowLevel_)) {
            return;
        }
        PendingKey key{at_, line_, flowLevel_, kNowhere};
        if (inBlockContext()) {
            key.indent = pushIndent(column(), Collection::Mapping);
            if (key.indent != kNowhere) {
                setStatus(key.indent, IndentStatus::Pending);
            }
        }
        pendingKeys_.push_back(key);
    }

    void invalidatePendingKey() {
        if (pendingKeys_.empty() || pendingKeys_.back().flowLevel != flowLevel_) {
            return;
        }
        if (pendingKeys_.back().indent != kNowhere) {
            setStatus(pendingKeys_.back().indent, IndentStatus::Invalid);
        }
        pendingKeys_.pop_back();
    }

    // At a colon: whether the pending key of this level is a key, on its line and not too long.
    bool verifyPendingKey() {
        if (pendingKeys_.empty() || pendingKeys_.back().flowLevel != flowLevel_) {
            return false;
        }
        const PendingKey key = pendingKeys_.back();
        pendingKeys_.pop_back();
        const bool isKey = key.line == line_ && at_ - key.begins <= kLongestImplicitKey;
        if (key.indent != kNowhere) {
            setStatus(key.indent, isKey ? IndentStatus::Valid : IndentStatus::Invalid);
        }
        return isKey;
    }

    // A flow collection's entries end at its commas and its end, each a key or not.
    void dropPendingKeyOfThisLevel() {
        if (!pendingKeys_.empty() && pendingKeys_.back().flowLevel == flowLevel_) {
            pendingKeys_.pop_back();
        }
    }

    // A block text after a tag or an anchor on the same line: what was pending is its property.
    void dropPendingKeyForBlockText() {
        if (pendingKeys_.empty() || pendingKeys_.back().flowLevel != 0) {
            return;
        }
        const std::size_t indent = pendingKeys_.back().indent;
        if (indent != kNowhere && stack_.back() == indent) {
            stack_.pop_back();
            indents_[indent].onStack = false;
            pendingKeys_.pop_back();
        } else {
            invalidatePendingKey();
        }
    }

    // A node outside every block collection is the document's top node, unless a colon makes it a key.
    void nodeDone() {
        if (flowLevel_ == 0 && validIndents_ == 0) {
            topNodeDone_ = true;
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t line_ = 0;
    std::size_t lineBegins_ = 0;

    int flowLevel_ = 0;
    bool keyAllowed_ = true;
    bool canBeJsonFlow_ = false;
    std::vector<Indent> indents_;
    std::vector<std::size_t> stack_;
    int validIndents_ = 0;  // on the stack, not counting the one below every collection
    std::vector<PendingKey> pendingKeys_;

    bool documentBegun_ = false;
    bool documentEnded_ = false;
    bool topNodeDone_ = false;
    DocumentLayout layout_;
};

}  // namespace

DocumentLayout layoutOf(std::string_view text) {
    return LayoutScanner(text).scan();
}

}  // namespace libkelm::map::detail
