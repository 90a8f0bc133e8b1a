// Checks of a map file's document that its loaded node tree cannot make: they follow yaml-cpp's parse
// events, which still say where each node begins and whether the text ends after the first document.

#include "libkelm-map/PtmapDocumentShape.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include "libkelm-map/PtmapFault.hpp"
#include "libkelm-map/PtmapKeys.hpp"

namespace libkelm::map::detail {

namespace {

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

// Where the reader reads a node's keys, or its elements' keys, an alias of a collection stands for what
// its anchor holds.
bool isReadThrough(Role role) {
    return role == Role::Table || role == Role::Lines || role == Role::Segment;
}

// A parse event, kept so that an alias can be read as the events of its anchored node.
struct Event {
    enum class Kind { Null, Alias, Scalar, SequenceStart, MappingStart, CollectionEnd };
    Kind kind;
    YAML::Mark mark;
    YAML::anchor_t anchor = YAML::NullAnchor;
    std::string value;  // a scalar's text
    bool isBlockMapping = false;
};

// The events of an anchored collection, from its start to its end.
struct EventRange {
    std::size_t first;
    std::size_t end = 0;  // past its last event; 0 while the collection is open
};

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
    explicit DocumentShapeCheck(const PairsRewritten& text) : text_(text) {}

    void OnDocumentStart(const YAML::Mark& mark) override {
        if (documentSeen_) {
            throw parseErrorAt("extra text after the document begins", text_.asWritten(mark));
        }
        documentSeen_ = true;
    }
    void OnDocumentEnd() override {}

    void OnNull(const YAML::Mark& mark, YAML::anchor_t) override { take(Event{Event::Kind::Null, mark}); }
    void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        take(Event{Event::Kind::Alias, mark, anchor});
    }
    void OnScalar(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  const std::string& value) override {
        if (anchor != YAML::NullAnchor) {
            anchoredScalars_[anchor] = value;
        }
        take(Event{Event::Kind::Scalar, mark, anchor, value});
    }

    void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value) override {
        collectionStarts(Event{Event::Kind::SequenceStart, mark, anchor});
    }
    void OnSequenceEnd() override { collectionEnds(); }

    void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value style) override {
        collectionStarts(Event{Event::Kind::MappingStart, mark, anchor, {}, style == YAML::EmitterStyle::Block});
    }
    void OnMapEnd() override { collectionEnds(); }

private:
    void take(Event event) {
        events_.push_back(std::move(event));
        handle(events_.back());
    }

    void collectionStarts(Event event) {
        if (event.anchor != YAML::NullAnchor) {
            anchoredCollections_[event.anchor] = EventRange{events_.size()};
        }
        openAnchors_.push_back(event.anchor);
        take(std::move(event));
    }

    void collectionEnds() {
        take(Event{Event::Kind::CollectionEnd});
        if (openAnchors_.back() != YAML::NullAnchor) {
            anchoredCollections_[openAnchors_.back()].end = events_.size();
        }
        openAnchors_.pop_back();
    }

    void handle(const Event& event) {
        switch (event.kind) {
            case Event::Kind::Null:
                nodeBegins(event.mark, nullptr, true);
                return nodeEnds();
            case Event::Kind::Alias:
                return alias(event);
            case Event::Kind::Scalar:
                nodeBegins(event.mark, &event.value, false);
                return nodeEnds();
            case Event::Kind::SequenceStart:
            case Event::Kind::MappingStart:
                return openCollection(event);
            case Event::Kind::CollectionEnd:
                open_.pop_back();
                return nodeEnds();
        }
    }

    void openCollection(const Event& event) {
        OpenCollection collection;
        collection.isMapping = event.kind == Event::Kind::MappingStart;
        collection.isBlockMapping = event.isBlockMapping;
        collection.role = nodeBegins(event.mark, nullptr, false);
        open_.push_back(std::move(collection));
    }

    // Where the reader reads keys, an alias of a collection is read as that collection, written where
    // its anchor is: so a key it repeats is reported there. An alias of a collection not yet complete
    // (one inside itself) stays an alias, and so does one read before in the same role.
    void alias(const Event& event) {
        const Role role = roleOfNextNode();
        const auto anchored = anchoredCollections_.find(event.anchor);
        if (isReadThrough(role) && anchored != anchoredCollections_.end() && anchored->second.end != 0 &&
            readThrough_.insert({event.anchor, role}).second) {
            for (std::size_t i = anchored->second.first; i < anchored->second.end; ++i) {
                handle(events_[i]);
            }
            return;
        }
        // An alias of a scalar names a key as the scalar itself would.
        const auto scalar = anchoredScalars_.find(event.anchor);
        nodeBegins(event.mark, scalar == anchoredScalars_.end() ? nullptr : &scalar->second, false);
        nodeEnds();
    }

    Role roleOfNextNode() const {
        if (open_.empty()) {
            return Role::Root;
        }
        const OpenCollection& parent = open_.back();
        if (!parent.isMapping) {
            return roleOfElement(parent.role);
        }
        return parent.nextIsKey ? Role::Ignored : roleOfValue(parent.role, parent.key);
    }

    // Checks the node that begins at `mark` where it stands; returns its role, which matters only
    // when it is a mapping or sequence. `scalar` is its text, if it has one.
    Role nodeBegins(const YAML::Mark& mark, const std::string* scalar, bool isNull) {
        const Role role = roleOfNextNode();
        if (open_.empty() || !open_.back().isMapping) {
            return role;
        }
        OpenCollection& parent = open_.back();
        if (parent.nextIsKey) {
            keyBegins(parent, mark, scalar);
            return role;
        }
        // yaml-cpp gives a key that no colon follows a null value marked where the key begins; after
        // a colon, a missing value is marked at what follows the colon. In flow style a key may stand
        // alone, in block style it is a word that lost its colon, or a file cut off inside a key.
        if (isNull && parent.isBlockMapping && mark.pos == parent.keyMark.pos) {
            throw parseErrorAt("a key without its colon", text_.asWritten(parent.keyMark));
        }
        return role;
    }

    // The node tree keeps every pair of a mapping, but a lookup finds only the first, so a repeated
    // key that the reader reads would lose its later value without a word.
    void keyBegins(OpenCollection& mapping, const YAML::Mark& mark, const std::string* scalar) const {
        mapping.keyMark = mark;
        mapping.key = scalar != nullptr ? *scalar : std::string();
        if (isKeyReadIn(mapping.role, mapping.key) && !mapping.keysRead.insert(mapping.key).second) {
            throw parseErrorAt("duplicate key \"" + mapping.key + "\"", text_.asWritten(mark));
        }
    }

    void nodeEnds() {
        if (!open_.empty() && open_.back().isMapping) {
            open_.back().nextIsKey = !open_.back().nextIsKey;
        }
    }

    const PairsRewritten& text_;
    bool documentSeen_ = false;
    std::vector<OpenCollection> open_;
    std::vector<Event> events_;
    std::vector<YAML::anchor_t> openAnchors_;
    std::map<YAML::anchor_t, EventRange> anchoredCollections_;
    std::set<std::pair<YAML::anchor_t, Role>> readThrough_;
    std::map<YAML::anchor_t, std::string> anchoredScalars_;
};

}  // namespace

// yaml-cpp's Load reads the first document and drops whatever follows it unread. The reader hands it
// the text up to where its own reading of the layout found text after the document, and refuses that
// text itself; a second document that yaml-cpp still finds is refused where it begins. Only one more
// document is asked for: after a stray comma, yaml-cpp hands out the same empty document again and again.
void checkDocumentShape(const std::string& yamlText, const PairsRewritten& text) {
    std::istringstream stream(yamlText);
    YAML::Parser parser(stream);
    DocumentShapeCheck check(text);
    parser.HandleNextDocument(check);
    if (parser) {
        parser.HandleNextDocument(check);
    }
}

}  // namespace libkelm::map::detail
