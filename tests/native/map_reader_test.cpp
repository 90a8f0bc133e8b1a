#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include "libkelm-map/WorldMap.hpp"
#include "map_test_support.hpp"

using libkelm::map::MapSegment;
using libkelm::map::PtmapParseError;
using libkelm::map::SegmentKind;
using libkelm::map::WorldMap;

namespace {

using map_test_support::expectSegment;

const std::string kExample = R"({"format": "plaitwork-table-map", "version": 1,
  "table": {"widthCm": 200, "heightCm": 100},
  "lines": [{"kind": "line", "startX": 10, "startY": 50, "endX": 190, "endY": 50, "widthCm": 2},
            {"kind": "wall", "startX": 100, "startY": 0, "endX": 100, "endY": 30, "widthCm": 3}]})";

const std::string kExampleAsYaml = R"(format: plaitwork-table-map
version: 1
table:
  widthCm: 200
  heightCm: 100
lines:
  - kind: line
    startX: 10
    startY: 50
    endX: 190
    endY: 50
    widthCm: 2
  - kind: wall
    startX: 100
    startY: 0
    endX: 100
    endY: 30
    widthCm: 3
)";

// A header that passes every check up to the table, for documents that fail later.
std::string withTable(const std::string& table, const std::string& rest = "") {
    return R"({"format": "plaitwork-table-map", "version": 1, "table": )" + table + rest + "}";
}

std::string withLines(const std::string& lines) {
    return withTable(R"({"widthCm": 200, "heightCm": 100})", R"(, "lines": )" + lines);
}

void expectExampleMap(const WorldMap& map) {
    EXPECT_EQ(map.widthCm, 200.0f);
    EXPECT_EQ(map.heightCm, 100.0f);
    ASSERT_EQ(map.segments.size(), 2u);
    expectSegment(map.segments[0], SegmentKind::Line, 10.0f, 50.0f, 190.0f, 50.0f, 2.0f);
    expectSegment(map.segments[1], SegmentKind::Wall, 100.0f, 100.0f, 100.0f, 70.0f, 3.0f);
}

WorldMap sentinelMap() {
    WorldMap map;
    map.widthCm = 7.0f;
    map.heightCm = 9.0f;
    map.segments = {MapSegment{SegmentKind::Wall, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f}};
    return map;
}

// The message of the PtmapParseError that parsing `text` into `map` raises, or "accepted".
std::string parseErrorOf(WorldMap& map, const std::string& text) {
    try {
        map.parsePtmap(text);
    } catch (const PtmapParseError& e) {
        return e.what();
    }
    return "accepted";
}

class TempFile {
public:
    explicit TempFile(const std::string& text)
        : path_(std::filesystem::temp_directory_path() /
                ("map_reader_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++) +
                 ".json")) {
        std::ofstream(path_) << text;
    }
    ~TempFile() { std::filesystem::remove(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    static inline int counter_ = 0;
    std::filesystem::path path_;
};

// A path that loadPtmap cannot read as a map file is refused with its name and changes nothing.
void expectRefusedUnchanged(const std::filesystem::path& path) {
    WorldMap map = sentinelMap();
    try {
        map.loadPtmap(path);
        FAIL() << path << " accepted";
    } catch (const PtmapParseError& e) {
        EXPECT_EQ(e.what(), "cannot open ptmap file: " + path.native());
    }
    EXPECT_EQ(map.widthCm, 7.0f);
    EXPECT_EQ(map.segments.size(), 1u);
}

}  // namespace

TEST(PtmapReader, ReadsTheExampleAsJsonAndAsYaml) {
    for (const std::string& text : {kExample, kExampleAsYaml}) {
        WorldMap map = sentinelMap();
        map.parsePtmap(text);
        expectExampleMap(map);
    }
}

TEST(PtmapReader, LoadsTheExampleFromAFile) {
    const TempFile file(kExample);
    WorldMap map;
    map.loadPtmap(file.path());
    expectExampleMap(map);
}

TEST(PtmapReader, AcceptsQuotedNumbersAndIgnoresUnknownKeys) {
    WorldMap map;
    map.parsePtmap(R"({"format": "plaitwork-table-map", "version": "1", "extra": [1, 2],
        "table": {"widthCm": "200.5", "heightCm": 100, "colour": "green"},
        "lines": [{"kind": "line", "startX": "1", "startY": "2", "endX": 3, "endY": 4,
                   "widthCm": "0.5", "note": {"a": 1}}]})");
    EXPECT_EQ(map.widthCm, 200.5f);
    ASSERT_EQ(map.segments.size(), 1u);
    expectSegment(map.segments[0], SegmentKind::Line, 1.0f, 98.0f, 3.0f, 96.0f, 0.5f);
}

TEST(PtmapReader, MissingOrEmptyLinesGiveATableWithoutSegments) {
    for (const std::string& text :
         {withTable(R"({"widthCm": 50, "heightCm": 40})"), withLines("[]")}) {
        WorldMap map = sentinelMap();
        map.parsePtmap(text);
        EXPECT_TRUE(map.segments.empty()) << text;
        EXPECT_GT(map.widthCm, 0.0f);
    }
}

// Documents refused with one of the reader's own messages.
struct OwnErrorCase {
    const char* name;
    std::string text;
    std::string message;
    bool mapUntouched;  // failures before the table size is read change nothing
};

class PtmapOwnErrors : public ::testing::TestWithParam<OwnErrorCase> {};

TEST_P(PtmapOwnErrors, ThrowsItsExactMessage) {
    const OwnErrorCase& c = GetParam();
    WorldMap map = sentinelMap();
    EXPECT_EQ(parseErrorOf(map, c.text), c.message);
    if (c.mapUntouched) {
        EXPECT_EQ(map.widthCm, 7.0f);
        EXPECT_EQ(map.segments.size(), 1u);
    } else {
        EXPECT_EQ(map.widthCm, 200.0f);
        EXPECT_EQ(map.heightCm, 100.0f);
        EXPECT_TRUE(map.segments.empty());
    }
}

const std::string kRoot = "ptmap root must be an object";
const std::string kFormat = "ptmap format must be 'plaitwork-table-map'";
const std::string kVersion = "ptmap version must be 1";
const std::string kTable = "ptmap.table missing";
const std::string kLines = "ptmap.lines must be an array";
const std::string kEntry = "ptmap.lines entry must be an object";
const std::string kKind = "ptmap.lines.kind must be 'line' or 'wall'";

const std::vector<OwnErrorCase> kOwnErrorCases = {
        OwnErrorCase{"empty", "", kRoot, true},
        OwnErrorCase{"whitespace", "  \n", kRoot, true},
        OwnErrorCase{"array", "[]", kRoot, true},
        OwnErrorCase{"scalar", "42", kRoot, true},
        OwnErrorCase{"format_missing", R"({"version": 1, "table": {}})", kFormat, true},
        OwnErrorCase{"format_null", R"({"format": null, "version": 1})", kFormat, true},
        OwnErrorCase{"format_case", R"({"format": "Plaitwork-Table-Map", "version": 1})", kFormat, true},
        OwnErrorCase{"format_number", R"({"format": 1, "version": 1})", kFormat, true},
        OwnErrorCase{"version_missing", R"({"format": "plaitwork-table-map"})", kVersion, true},
        OwnErrorCase{"version_2", R"({"format": "plaitwork-table-map", "version": 2})", kVersion, true},
        OwnErrorCase{"table_missing", R"({"format": "plaitwork-table-map", "version": 1})", kTable, true},
        OwnErrorCase{"table_null", withTable("null"), kTable, true},
        OwnErrorCase{"table_array", withTable("[200, 100]"), kTable, true},
        OwnErrorCase{"lines_object", withLines("{}"), kLines, false},
        OwnErrorCase{"lines_null", withLines("null"), kLines, false},
        OwnErrorCase{"lines_string", withLines(R"("none")"), kLines, false},
        OwnErrorCase{"entry_array", withLines("[[1, 2]]"), kEntry, false},
        OwnErrorCase{"entry_null", withLines("[null]"), kEntry, false},
        OwnErrorCase{"kind_capital", withLines(R"([{"kind": "Wall"}])"), kKind, false},
        OwnErrorCase{"kind_null", withLines(R"([{"kind": null}])"), kKind, false},
        OwnErrorCase{"kind_number", withLines(R"([{"kind": 1}])"), kKind, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, PtmapOwnErrors, ::testing::ValuesIn(kOwnErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PtmapReader, SyntaxErrorsAreWrappedWithTheLibraryMessage) {
    for (const std::string text : {"{", R"({"format": "plaitwork-table-map",)", "[1, 2", "a: b: c"}) {
        WorldMap map = sentinelMap();
        try {
            map.parsePtmap(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const PtmapParseError& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.rfind("ptmap parse error: ", 0), 0u) << message;
            EXPECT_GT(message.size(), std::string("ptmap parse error: ").size());
        }
        EXPECT_EQ(map.widthCm, 7.0f) << "a syntax error changes nothing";
    }
}

// A map file is one document. yaml-cpp takes what follows the first one as further documents, which
// the reader refuses, saying where they begin; whitespace, comments and the end marker "..." are no text.
const std::string kTableOnly =
        R"({"format": "plaitwork-table-map", "version": 1, "table": {"widthCm": 200, "heightCm": 100}})";
const std::string kLinesOnly =
        R"("lines": [{"kind": "wall", "startX": 1, "startY": 2, "endX": 3, "endY": 4, "widthCm": 1}])";

struct TextAfterCase {
    const char* name;
    std::string text;
    std::string position;  // where the extra text begins, as the message gives it
};

class PtmapTextAfterTheDocument : public ::testing::TestWithParam<TextAfterCase> {};

TEST_P(PtmapTextAfterTheDocument, IsRefusedWithWhereItBeginsAndChangesNothing) {
    const TextAfterCase& c = GetParam();
    WorldMap map = sentinelMap();
    EXPECT_EQ(parseErrorOf(map, c.text), "ptmap parse error: extra text after the document begins at " + c.position);
    EXPECT_EQ(map.widthCm, 7.0f);
    EXPECT_EQ(map.segments.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
        Cases, PtmapTextAfterTheDocument,
        ::testing::Values(
                // The closing brace of the root moved up to the end of the table's line.
                TextAfterCase{"brace_before_lines", kTableOnly + "\n  " + kLinesOnly + "\n", "line 2, column 3"},
                TextAfterCase{"brace_before_comma", kTableOnly + ",\n  " + kLinesOnly + "\n", "line 1, column 92"},
                TextAfterCase{"two_objects", kTableOnly + "\n" + kTableOnly + "\n", "line 2, column 1"},
                TextAfterCase{"two_objects_on_one_line", kTableOnly + kTableOnly, "line 1, column 92"},
                TextAfterCase{"words", kTableOnly + " and so on\n", "line 1, column 93"},
                TextAfterCase{"unfinished_second_object", kTableOnly + "\n\n{\"lines\": [\n", "line 3, column 1"},
                TextAfterCase{"yaml_documents", kExampleAsYaml + "---\n" + kExampleAsYaml, "line 19, column 1"},
                TextAfterCase{"document_marker", kTableOnly + "\n---\n", "line 2, column 1"},
                TextAfterCase{"words_after_end_marker", kExampleAsYaml + "...\nwords\n", "line 20, column 1"}),
        [](const auto& info) { return std::string(info.param.name); });

TEST(PtmapReader, DirectiveAfterTheDocumentIsRefused) {
    WorldMap map = sentinelMap();
    EXPECT_EQ(parseErrorOf(map, kTableOnly + "\n%YAML 1.2\n"),
              "ptmap parse error: extra text after the document: a directive");
    EXPECT_EQ(map.widthCm, 7.0f);
}

TEST(PtmapReader, WhitespaceCommentsAndEndMarkerAfterTheDocumentStillLoad) {
    for (const std::string& text :
         {kExample + "\n", kExample + "\n\n\n", kExample + "\r\n\r\n", kExample + " \t\n  \n",
          kExample + "  # the end\n# really\n", kExample + "\n...\n# after the end marker\n",
          "---\n" + kExampleAsYaml + "...\n"}) {
        WorldMap map;
        map.parsePtmap(text);
        expectExampleMap(map);
    }
}

TEST(PtmapReader, DeepNestingIsRefusedByTheDepthGuard) {
    for (const char* open : {"[", "{\"a\": "}) {
        std::string text;
        for (int i = 0; i < 100000; ++i) {
            text += open;
        }
        WorldMap map;
        try {
            map.parsePtmap(text);
            ADD_FAILURE() << "deep document accepted";
        } catch (const PtmapParseError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("ptmap parse error: ", 0), 0u) << e.what();
        }
    }
}

// Documents whose fault yaml-cpp itself reports; the reader must not disguise these.
struct LibraryErrorCase {
    const char* name;
    std::string text;
    bool invalidNode;       // missing key (InvalidNode) rather than a failed conversion
    std::string mentioned;  // text the library's message must carry
};

class PtmapLibraryErrors : public ::testing::TestWithParam<LibraryErrorCase> {};

TEST_P(PtmapLibraryErrors, PassesTheLibraryErrorThrough) {
    const LibraryErrorCase& c = GetParam();
    WorldMap map;
    try {
        map.parsePtmap(c.text);
        FAIL() << "accepted: " << c.text;
    } catch (const PtmapParseError& e) {
        FAIL() << "wrapped as PtmapParseError: " << e.what();
    } catch (const YAML::InvalidNode& e) {
        EXPECT_TRUE(c.invalidNode) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.mentioned), std::string::npos) << e.what();
    } catch (const YAML::BadConversion& e) {
        EXPECT_FALSE(c.invalidNode) << e.what();
    }
}

const std::vector<LibraryErrorCase> kLibraryErrorCases = {
        LibraryErrorCase{"format_array", R"({"format": ["plaitwork-table-map"], "version": 1})", false, ""},
        LibraryErrorCase{"format_object", R"({"format": {"a": 1}, "version": 1})", false, ""},
        LibraryErrorCase{"version_null", R"({"format": "plaitwork-table-map", "version": null})", false, ""},
        LibraryErrorCase{"version_fraction", R"({"format": "plaitwork-table-map", "version": 1.5})", false, ""},
        LibraryErrorCase{"version_text_float", R"({"format": "plaitwork-table-map", "version": "1.0"})", false, ""},
        LibraryErrorCase{"version_array", R"({"format": "plaitwork-table-map", "version": [1]})", false, ""},
        LibraryErrorCase{"width_missing", withTable(R"({"heightCm": 100})"), true, "widthCm"},
        LibraryErrorCase{"height_missing", withTable(R"({"widthCm": 100})"), true, "heightCm"},
        LibraryErrorCase{"width_null", withTable(R"({"widthCm": null, "heightCm": 100})"), false, ""},
        LibraryErrorCase{"width_text", withTable(R"({"widthCm": "wide", "heightCm": 100})"), false, ""},
        LibraryErrorCase{"height_array", withTable(R"({"widthCm": 1, "heightCm": [100]})"), false, ""},
        LibraryErrorCase{"kind_missing", withLines(R"([{"startX": 1}])"), true, "kind"},
        LibraryErrorCase{"kind_array", withLines(R"([{"kind": ["line"]}])"), false, ""},
        LibraryErrorCase{"start_y_first", withLines(R"([{"kind": "line"}])"), true, "startY"},
        LibraryErrorCase{"end_y_before_start_x",
                         withLines(R"([{"kind": "line", "startY": 1, "endX": 3, "widthCm": 1}])"), true,
                         "endY"},
        LibraryErrorCase{"width_last",
                         withLines(R"([{"kind": "wall", "startX": 0, "startY": 1, "endX": 3, "endY": 1}])"),
                         true, "widthCm"},
        LibraryErrorCase{"coordinate_text",
                         withLines(R"([{"kind": "wall", "startX": "x", "startY": 1, "endX": 3, "endY": 1, "widthCm": 1}])"),
                         false, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, PtmapLibraryErrors, ::testing::ValuesIn(kLibraryErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PtmapReader, LateFailureKeepsSizeAndEarlierSegments) {
    WorldMap map = sentinelMap();
    EXPECT_THROW(map.parsePtmap(withLines(R"([
        {"kind": "line", "startX": 0, "startY": 10, "endX": 5, "endY": 10, "widthCm": 1},
        {"kind": "wall", "startX": 1, "startY": 20, "endX": 6, "endY": 20, "widthCm": 2},
        {"kind": "hole", "startX": 2, "startY": 30, "endX": 7, "endY": 30, "widthCm": 3}])")),
                 PtmapParseError);
    EXPECT_EQ(map.widthCm, 200.0f);
    EXPECT_EQ(map.heightCm, 100.0f);
    ASSERT_EQ(map.segments.size(), 2u);
    expectSegment(map.segments[0], SegmentKind::Line, 0.0f, 90.0f, 5.0f, 90.0f, 1.0f);
    expectSegment(map.segments[1], SegmentKind::Wall, 1.0f, 80.0f, 6.0f, 80.0f, 2.0f);
}

TEST(PtmapReader, MissingHeightLeavesTheWidthReadSoFar) {
    WorldMap map = sentinelMap();
    EXPECT_THROW(map.parsePtmap(withTable(R"({"widthCm": 30})")), YAML::InvalidNode);
    EXPECT_EQ(map.widthCm, 30.0f);
    EXPECT_EQ(map.heightCm, 0.0f);
    EXPECT_TRUE(map.segments.empty());
}

TEST(PtmapReader, UnopenableFileNamesThePathAndChangesNothing) {
    expectRefusedUnchanged(std::filesystem::temp_directory_path() / "no_such_dir_for_map_reader" / "table.json");
}

TEST(PtmapReader, DirectoryIsRefusedLikeAnUnopenableFile) {
    expectRefusedUnchanged(std::filesystem::temp_directory_path());
}
