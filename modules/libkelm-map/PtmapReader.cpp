// The map file reader: WorldMap::parsePtmap and WorldMap::loadPtmap.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <yaml-cpp/yaml.h>

#include "libkelm-map/PtmapDocument.hpp"
#include "libkelm-map/PtmapKeys.hpp"
#include "libkelm-map/SegmentKindText.hpp"
#include "libkelm-map/WorldMap.hpp"

namespace libkelm::map {

namespace {

using detail::kEndXKey;
using detail::kEndYKey;
using detail::kFormatKey;
using detail::kHeightKey;
using detail::kKindKey;
using detail::kLinesKey;
using detail::kStartXKey;
using detail::kStartYKey;
using detail::kTableKey;
using detail::kVersionKey;
using detail::kWidthKey;

constexpr const char* kFormatIdentifier = "plaitwork-table-map";
constexpr int kFormatVersion = 1;

// yaml-cpp's conversion errors say where the node stands in the text it read; the reader gives that
// position in the text as written.
template <class T>
T valueOf(const YAML::Node& node, const detail::PairsRewritten& text) {
    try {
        return node.as<T>();
    } catch (const YAML::BadConversion& e) {
        throw YAML::TypedBadConversion<T>(text.asWritten(e.mark));
    }
}

// A null format reads as the text "null" and so fails like any other wrong text; an array or
// object fails in yaml-cpp's conversion, whose error is left to reach the caller.
void checkFormat(const YAML::Node& root, const detail::PairsRewritten& text) {
    const YAML::Node format = root[kFormatKey];
    if (!format || valueOf<std::string>(format, text) != kFormatIdentifier) {
        throw PtmapParseError("ptmap format must be 'plaitwork-table-map'");
    }
}

void checkVersion(const YAML::Node& root, const detail::PairsRewritten& text) {
    const YAML::Node version = root[kVersionKey];
    if (!version || valueOf<int>(version, text) != kFormatVersion) {
        throw PtmapParseError("ptmap version must be 1");
    }
}

YAML::Node requireTable(const YAML::Node& root) {
    const YAML::Node table = root[kTableKey];
    if (!table || !table.IsMap()) {
        throw PtmapParseError("ptmap.table missing");
    }
    return table;
}

// Coordinates are read in the order startY, endY, startX, endX, widthCm, so a document missing
// several of them is reported by the first of that order.
MapSegment readSegment(const YAML::Node& element, float heightCm, const detail::PairsRewritten& text) {
    if (!element.IsMap()) {
        throw PtmapParseError("ptmap.lines entry must be an object");
    }
    const SegmentKind kind = detail::segmentKindFromText(valueOf<std::string>(element[kKindKey], text));
    const float startY = valueOf<float>(element[kStartYKey], text);
    const float endY = valueOf<float>(element[kEndYKey], text);
    const float startX = valueOf<float>(element[kStartXKey], text);
    const float endX = valueOf<float>(element[kEndXKey], text);
    const float widthCm = valueOf<float>(element[kWidthKey], text);
    return MapSegment{kind, startX, heightCm - startY, endX, heightCm - endY, widthCm};
}

// libstdc++ reports a failed read (an I/O error after the file opened) by throwing from the stream
// buffer, with the system's error code.
std::string readWholeFile(std::ifstream& file, const std::filesystem::path& path) {
    try {
        return std::string{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    } catch (const std::ios_base::failure& e) {
        throw PtmapParseError("cannot read ptmap file: " + path.native() + ": " + e.code().message());
    }
}

}  // namespace

void WorldMap::parsePtmap(const std::string& text) {
    // All nodes are read through const references: yaml-cpp's non-const lookup would insert
    // missing keys into the document.
    const detail::LoadedDocument document = detail::loadDocument(text);
    const YAML::Node& root = document.root;
    if (!root.IsMap()) {
        throw PtmapParseError("ptmap root must be an object");
    }
    checkFormat(root, document.text);
    checkVersion(root, document.text);
    const YAML::Node table = requireTable(root);

    // From here on the map changes; a later failure leaves what was read so far.
    segments.clear();
    widthCm = 0.0f;
    heightCm = 0.0f;
    widthCm = valueOf<float>(table[kWidthKey], document.text);
    heightCm = valueOf<float>(table[kHeightKey], document.text);

    const YAML::Node lines = root[kLinesKey];
    if (!lines) {
        return;
    }
    if (!lines.IsSequence()) {
        throw PtmapParseError("ptmap.lines must be an array");
    }
    for (const YAML::Node& element : lines) {
        segments.push_back(readSegment(element, heightCm, document.text));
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
    parsePtmap(readWholeFile(file, path));
}

}  // namespace libkelm::map
