// The map file reader: WorldMap::parsePtmap and WorldMap::loadPtmap.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include "libkelm-map/SegmentKindText.hpp"
#include "libkelm-map/WorldMap.hpp"

namespace libkelm::map {

namespace {

constexpr const char* kFormatIdentifier = "plaitwork-table-map";
constexpr int kFormatVersion = 1;

constexpr const char* kParseErrorPrefix = "ptmap parse error: ";

// Follows the documents of a text without keeping their content, and refuses a second document the
// moment it begins: parsing it would only report its own faults, not that it should not be there.
class SecondDocumentRefusal final : public YAML::EventHandler {
public:
    void OnDocumentStart(const YAML::Mark& mark) override {
        if (documentSeen_) {
            // yaml-cpp counts lines and columns from 0; its own messages, like editors, from 1.
            throw PtmapParseError(std::string(kParseErrorPrefix) + "extra text after the document begins at line " +
                                  std::to_string(mark.line + 1) + ", column " + std::to_string(mark.column + 1));
        }
        documentSeen_ = true;
    }
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
    void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
    void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t, const std::string&) override {}
    void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {}
    void OnSequenceEnd() override {}
    void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {}
    void OnMapEnd() override {}

private:
    bool documentSeen_ = false;
};

// yaml-cpp's Load reads the first document and drops whatever follows it unread, so a closing brace
// put too early would cut a map file short without a word. After the first document, whitespace,
// comments and the end marker "..." leave the parser nothing to read. Anything else yaml-cpp takes as
// the start of a further document (the next object, a word, a stray comma, a "---" line), except
// directives with no document after them, which it reads and drops. Only one more document is asked
// for: after a stray comma, yaml-cpp hands out the same empty document again and again.
void refuseTextAfterTheDocument(const std::string& text) {
    std::istringstream stream(text);
    YAML::Parser parser(stream);
    SecondDocumentRefusal refusal;
    parser.HandleNextDocument(refusal);
    if (!parser) {
        return;
    }
    // Throws where a second document begins; returns only when directives alone were left.
    parser.HandleNextDocument(refusal);
    throw PtmapParseError(std::string(kParseErrorPrefix) + "extra text after the document: a directive");
}

// Only syntax errors are wrapped; yaml-cpp's depth guard (DeepRecursion) is one of them, so
// deeply nested documents are refused here before they reach the checks below.
YAML::Node parseDocument(const std::string& text) {
    try {
        YAML::Node root = YAML::Load(text);
        refuseTextAfterTheDocument(text);
        return root;
    } catch (const YAML::ParserException& e) {
        throw PtmapParseError(kParseErrorPrefix + std::string(e.what()));
    }
}

// A null format reads as the text "null" and so fails like any other wrong text; an array or
// object fails in yaml-cpp's conversion, whose error is left to reach the caller.
void checkFormat(const YAML::Node& root) {
    const YAML::Node format = root["format"];
    if (!format || format.as<std::string>() != kFormatIdentifier) {
        throw PtmapParseError("ptmap format must be 'plaitwork-table-map'");
    }
}

void checkVersion(const YAML::Node& root) {
    const YAML::Node version = root["version"];
    if (!version || version.as<int>() != kFormatVersion) {
        throw PtmapParseError("ptmap version must be 1");
    }
}

YAML::Node requireTable(const YAML::Node& root) {
    const YAML::Node table = root["table"];
    if (!table || !table.IsMap()) {
        throw PtmapParseError("ptmap.table missing");
    }
    return table;
}

// Coordinates are read in the order startY, endY, startX, endX, widthCm, so a document missing
// several of them is reported by the first of that order.
MapSegment readSegment(const YAML::Node& element, float heightCm) {
    if (!element.IsMap()) {
        throw PtmapParseError("ptmap.lines entry must be an object");
    }
    const SegmentKind kind = detail::segmentKindFromText(element["kind"].as<std::string>());
    const float startY = element["startY"].as<float>();
    const float endY = element["endY"].as<float>();
    const float startX = element["startX"].as<float>();
    const float endX = element["endX"].as<float>();
    const float widthCm = element["widthCm"].as<float>();
    return MapSegment{kind, startX, heightCm - startY, endX, heightCm - endY, widthCm};
}

}  // namespace

void WorldMap::parsePtmap(const std::string& text) {
    // All nodes are read through const references: yaml-cpp's non-const lookup would insert
    // missing keys into the document.
    const YAML::Node root = parseDocument(text);
    if (!root.IsMap()) {
        throw PtmapParseError("ptmap root must be an object");
    }
    checkFormat(root);
    checkVersion(root);
    const YAML::Node table = requireTable(root);

    // From here on the map changes; a later failure leaves what was read so far.
    segments.clear();
    widthCm = 0.0f;
    heightCm = 0.0f;
    widthCm = table["widthCm"].as<float>();
    heightCm = table["heightCm"].as<float>();

    const YAML::Node lines = root["lines"];
    if (!lines) {
        return;
    }
    if (!lines.IsSequence()) {
        throw PtmapParseError("ptmap.lines must be an array");
    }
    for (const YAML::Node& element : lines) {
        segments.push_back(readSegment(element, heightCm));
    }
}

void WorldMap::loadPtmap(const std::filesystem::path& path) {
    const auto cannotOpen = [&path] { return PtmapParseError("cannot open ptmap file: " + path.native()); };
    // Checked before opening: opening a FIFO blocks until a writer appears, and a directory or a
    // device would otherwise be read as text (without bound, for a device).
    std::error_code statusError;
    if (!std::filesystem::is_regular_file(path, statusError)) {
        throw cannotOpen();
    }
    std::ifstream file(path);
    if (!file) {
        throw cannotOpen();
    }
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    parsePtmap(text);
}

}  // namespace libkelm::map
