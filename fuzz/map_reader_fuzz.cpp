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
        if (!isKnownMessage(e.what())) {
            std::abort();
        }
    } catch (const YAML::Exception&) {
        // yaml-cpp's own missing-key and conversion errors are part of the contract.
    }
    queryEverything(map);
    return 0;
}
