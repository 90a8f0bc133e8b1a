// libFuzzer target for the map file reader: any text must end in a map or in one of the reader's
// own errors or yaml-cpp's, never in a crash, a hang or an unknown exception.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <yaml-cpp/yaml.h>

#include "libkelm-map/WorldMap.hpp"

namespace {

using libkelm::map::PtmapParseError;
using libkelm::map::SegmentKind;
using libkelm::map::WorldMap;

constexpr std::string_view kSyntaxPrefix = "ptmap parse error: ";
constexpr std::string_view kOwnMessages[] = {
    "ptmap root must be an object",
    "ptmap format must be 'plaitwork-table-map'",
    "ptmap version must be 1",
    "ptmap.table missing",
    "ptmap.lines must be an array",
    "ptmap.lines entry must be an object",
    "ptmap.lines.kind must be 'line' or 'wall'",
};

bool isKnownMessage(std::string_view message) {
    if (message.substr(0, kSyntaxPrefix.size()) == kSyntaxPrefix) {
        return true;
    }
    for (std::string_view known : kOwnMessages) {
        if (message == known) {
            return true;
        }
    }
    return false;
}

// The length of the UTF-8 sequence that `lead` begins; 0 when it begins none.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    return lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text) {
    constexpr char32_t kSmallestOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = sequenceLength(lead);
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        char32_t codePoint = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (codePoint < kSmallestOfLength[length] || (codePoint >= 0xD800 && codePoint <= 0xDFFF) ||
            codePoint > 0x10FFFF) {
            return false;
        }
        i += length;
    }
    return true;
}

// Valid UTF-8 without a NUL byte is read as UTF-8 (a NUL would make it UTF-16 or UTF-32), and must give
// messages that are valid UTF-8: no character quoted in half.
bool mustGiveUtf8Messages(std::string_view text) {
    return text.find('\0') == std::string_view::npos && isValidUtf8(text);
}

// Each point query walks every segment, so probing at a few segments keeps the check linear.
constexpr std::size_t kProbedSegments = 16;

// A map that was read must answer every query; this walks the geometry code over fuzzed values.
void queryEverything(const WorldMap& map) {
    for (std::size_t i = 0; i < map.segments.size(); ++i) {
        const auto& segment = map.segments[i];
        if (segment.kind != SegmentKind::Line && segment.kind != SegmentKind::Wall) {
            std::abort();
        }
        if (i < kProbedSegments) {
            (void)map.isOnLine(segment.startX, segment.startY);
            (void)map.isOnWall(segment.endX, segment.endY);
        }
    }
    (void)map.walls();
    (void)map.distanceToNearestLine(0.5f * map.widthCm, 0.5f * map.heightCm);
    (void)map.distanceToNearestWall(0.5f * map.widthCm, 0.5f * map.heightCm);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    WorldMap map;
    try {
        map.parsePtmap(text);
    } catch (const PtmapParseError& e) {
        if (!isKnownMessage(e.what()) || (mustGiveUtf8Messages(text) && !isValidUtf8(e.what()))) {
            std::abort();
        }
    } catch (const YAML::Exception&) {
        // yaml-cpp's own missing-key and conversion errors are part of the contract.
    }
    queryEverything(map);
    return 0;
}
