// The map file reader: WorldMap::parsePtmap and WorldMap::loadPtmap.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include <yaml-cpp/yaml.h>

#include "libkelm-map/PtmapDocumentShape.hpp"
#include "libkelm-map/PtmapEncoding.hpp"
#include "libkelm-map/PtmapKeys.hpp"
#include "libkelm-map/PtmapText.hpp"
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

// yaml-cpp quotes the one byte after a backslash that begins no escape it knows, so a message about
// "\Ü" would end in half a character. The rest of it follows the error's mark in what yaml-cpp read.
// When the bytes there do not continue the character (a text that is not UTF-8, such as Latin-1), the
// message is left as it is.
std::string libraryMessage(const YAML::ParserException& e, std::string_view text) {
    std::string message = e.what();
    const std::string_view cut = cutCharacterAtTheEnd(message);
    if (cut.empty() || e.mark.pos < 0) {
        return message;
    }
    message += restOfCharacter(cut, detail::withoutByteOrderMark(text), static_cast<std::size_t>(e.mark.pos));
    return message;
}

// Only syntax errors are wrapped; yaml-cpp's depth guard (DeepRecursion) is one of them, so
// deeply nested documents are refused here before they reach the checks below.
YAML::Node parseDocument(const std::string& fileBytes) {
    const std::string text = detail::withLinesForYamlCpp(detail::utf8TextOf(fileBytes));
    try {
        YAML::Node root = YAML::Load(text);
        detail::checkDocumentShape(text);
        return root;
    } catch (const YAML::ParserException& e) {
        throw detail::parseError(libraryMessage(e, text));
    }
}

// A null format reads as the text "null" and so fails like any other wrong text; an array or
// object fails in yaml-cpp's conversion, whose error is left to reach the caller.
void checkFormat(const YAML::Node& root) {
    const YAML::Node format = root[kFormatKey];
    if (!format || format.as<std::string>() != kFormatIdentifier) {
        throw PtmapParseError("ptmap format must be 'plaitwork-table-map'");
    }
}

void checkVersion(const YAML::Node& root) {
    const YAML::Node version = root[kVersionKey];
    if (!version || version.as<int>() != kFormatVersion) {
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
MapSegment readSegment(const YAML::Node& element, float heightCm) {
    if (!element.IsMap()) {
        throw PtmapParseError("ptmap.lines entry must be an object");
    }
    const SegmentKind kind = detail::segmentKindFromText(element[kKindKey].as<std::string>());
    const float startY = element[kStartYKey].as<float>();
    const float endY = element[kEndYKey].as<float>();
    const float startX = element[kStartXKey].as<float>();
    const float endX = element[kEndXKey].as<float>();
    const float widthCm = element[kWidthKey].as<float>();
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
    widthCm = table[kWidthKey].as<float>();
    heightCm = table[kHeightKey].as<float>();

    const YAML::Node lines = root[kLinesKey];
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
    parsePtmap(readWholeFile(file, path));
}

}  // namespace libkelm::map
