// Checks of a map file's document that its loaded node tree cannot make: they follow yaml-cpp's parse
// events, which still say where each node begins and whether the text ends after the first document.

#include "libkelm-map/PtmapDocumentShape.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include "libkelm-map/PtmapKeys.hpp"

namespace libkelm::map::detail {

namespace {

constexpr const char* kParseErrorPrefix = "ptmap parse error: ";

// yaml-cpp counts lines and columns from 0; its own messages, like editors, from 1.
std::string lineAndColumn(const YAML::Mark& mark) {
    return "line " + std::to_string(mark.line + 1) + ", column " + std::to_string(mark.column + 1);
}

// What a mapping or sequence is to the reader: one whose keys it reads, the sequence of segments, or
// something it ignores.
enum class Role { Ignored, Root, Table, Lines, Segment };

template <class Keys>
bool isAmong(const Keys& keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool isKeyReadIn(Role mapping, const std::string& key) {
    switch (mapping) {
        case Role::Root:
            return isAmong(kRootKeys, key);
        case Role::Table:
            return isAmong(kTableKeys, key);
        case Role::Segment:
            return isAmong(kSegmentKeys, key);
        default:
            return false;
    }
}

Role roleOfValue(Role mapping, const std::string& key) {
    if (mapping == Role::Root && key == kTableKey) {
        return Role::Table;
    }
    if (mapping == Role::Root && key == kLinesKey) {
        return Role::Lines;
    }
    return Role::Ignored;
}

Role roleOfElement(Role sequence) {
    return sequence == Role::Lines ? Role::Segment : Role::Ignored;
}

// A mapping or sequence whose end has not come yet.
struct OpenCollection {
    bool isMapping = false;
    bool isBlockMapping = false;
    Role role = Role::Ignored;
    // Mappings only: keys and values alternate, so the next node is a key or the current key's value.
    bool nextIsKey = true;
    YAML::Mark keyMark;
    std::string key;                 // empty unless the current key is a scalar
    std::set<std::string> keysRead;  // the keys met so far that the reader reads
};

// Follows the events of the first document, and refuses a second document the moment it begins:
// parsing it would only report its own faults, not that it should not be there.
class DocumentShapeCheck final : public YAML::EventHandler {
public:
    void OnDocumentStart(const YAML::Mark& mark) override {
        if (documentSeen_) {
            throw parseError("extra text after the document begins at " + lineAndColumn(mark));
        }
        documentSeen_ = true;
    }
    void OnDocumentEnd() override {}

    void OnNull(const YAML::Mark& mark, YAML::anchor_t) override {
        nodeBegins(mark, nullptr, true);
        nodeEnds();
    }
    // An alias of a scalar names a key as the scalar itself would.
    void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        const auto scalar = anchoredScalars_.find(anchor);
        nodeBegins(mark, scalar == anchoredScalars_.end() ? nullptr : &scalar->second, false);
        nodeEnds();
    }
    void OnScalar(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  const std::string& value) override {
        if (anchor != YAML::NullAnchor) {
            anchoredScalars_[anchor] = value;
        }
        nodeBegins(mark, &value, false);
        nodeEnds();
    }

    void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                         YAML::EmitterStyle::value) override {
        OpenCollection sequence;
        sequence.role = nodeBegins(mark, nullptr, false);
        open_.push_back(std::move(sequence));
    }
    void OnSequenceEnd() override { collectionEnds(); }

    void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                    YAML::EmitterStyle::value style) override {
        OpenCollection mapping;
        mapping.isMapping = true;
        mapping.isBlockMapping = style == YAML::EmitterStyle::Block;
        mapping.role = nodeBegins(mark, nullptr, false);
        open_.push_back(std::move(mapping));
    }
    void OnMapEnd() override { collectionEnds(); }

private:
    // Checks the node that begins at `mark` where it stands; returns its role, which matters only
    // when it is a mapping or sequence. `scalar` is its text, if it has one.
    Role nodeBegins(const YAML::Mark& mark, const std::string* scalar, bool isNull) {
        if (open_.empty()) {
            return Role::Root;
        }
        OpenCollection& parent = open_.back();
        if (!parent.isMapping) {
            return roleOfElement(parent.role);
        }
        if (parent.nextIsKey) {
            keyBegins(parent, mark, scalar);
            return Role::Ignored;
        }
        // yaml-cpp gives a key that no colon follows a null value marked where the key begins; after
        // a colon, a missing value is marked at what follows the colon. In flow style a key may stand
        // alone, in block style it is a word that lost its colon, or a file cut off inside a key.
        if (isNull && parent.isBlockMapping && mark.pos == parent.keyMark.pos) {
            throw parseError("a key without its colon at " + lineAndColumn(parent.keyMark));
        }
        return roleOfValue(parent.role, parent.key);
    }

    // The node tree keeps every pair of a mapping, but a lookup finds only the first, so a repeated
    // key that the reader reads would lose its later value without a word.
    static void keyBegins(OpenCollection& mapping, const YAML::Mark& mark, const std::string* scalar) {
        mapping.keyMark = mark;
        mapping.key = scalar != nullptr ? *scalar : std::string();
        if (isKeyReadIn(mapping.role, mapping.key) && !mapping.keysRead.insert(mapping.key).second) {
            throw parseError("duplicate key \"" + mapping.key + "\" at " + lineAndColumn(mark));
        }
    }

    void nodeEnds() {
        if (!open_.empty() && open_.back().isMapping) {
            open_.back().nextIsKey = !open_.back().nextIsKey;
        }
    }

    void collectionEnds() {
        open_.pop_back();
        nodeEnds();
    }

    bool documentSeen_ = false;
    std::vector<OpenCollection> open_;
    std::map<YAML::anchor_t, std::string> anchoredScalars_;
};

}  // namespace

PtmapParseError parseError(const std::string& what) {
    return PtmapParseError(kParseErrorPrefix + what);
}

// yaml-cpp's Load reads the first document and drops whatever follows it unread, so a closing brace
// put too early would cut a map file short without a word. After the first document, whitespace,
// comments and the end marker "..." leave the parser nothing to read. Anything else yaml-cpp takes as
// the start of a further document (the next object, a word, a stray comma, a "---" line), except
// directives with no document after them, which it reads and drops. Only one more document is asked
// for: after a stray comma, yaml-cpp hands out the same empty document again and again.
void checkDocumentShape(const std::string& text) {
    std::istringstream stream(text);
    YAML::Parser parser(stream);
    DocumentShapeCheck check;
    parser.HandleNextDocument(check);
    if (!parser) {
        return;
    }
    // Throws where a second document begins; returns only when directives alone were left.
    parser.HandleNextDocument(check);
    throw parseError("extra text after the document: a directive");
}

}  // namespace libkelm::map::detail
