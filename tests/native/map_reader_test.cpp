/*
 * Tests how WorldMap reads map files: parsePtmap takes JSON or YAML text, loadPtmap takes a path.
 * Most tests start from sentinelMap's values (7 by 9, one wall), parse a text, and then check
 * either the fields that were read or the exact PtmapParseError message, plus whether the map kept
 * its sentinel values. Texts are built from fixed headers by withTable, withLines, the YAML head
 * constants and the jsonWithPairsAdded and yamlWithPairsAdded builders. positionIn computes
 * expected "line L, column C" positions, and codeUnitBytes builds UTF-16 and UTF-32 files.
 * Parameterized suites hold the cases as tables, each named by its own `name` field.
 */
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <system_error>
#include <tuple>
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

// The wall runs from y 0 to 30 in the file but is expected at 100 and 70: each y is read back as
// heightCm minus the file's y, and the table is 100 high. The first line's y 50 maps to 100 - 50 =
// 50, so it looks unchanged.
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
    // `rest` is placed inside the root object, before its closing brace, so it must begin with a
    // comma when it is not empty.
    return R"({"format": "plaitwork-table-map", "version": 1, "table": )" + table + rest + "}";
}

std::string withLines(const std::string& lines) {
    // The table here is always 200 by 100, so a failure while reading the lines leaves exactly
    // that size and no segments (see mapUntouched).
    return withTable(R"({"widthCm": 200, "heightCm": 100})", R"(, "lines": )" + lines);
}

void expectExampleMap(const WorldMap& map) {
    // Expects the values of kExample, with both y values of the wall flipped against the height of
    // 100.
    EXPECT_EQ(map.widthCm, 200.0f);
    EXPECT_EQ(map.heightCm, 100.0f);
    ASSERT_EQ(map.segments.size(), 2u);
    expectSegment(map.segments[0], SegmentKind::Line, 10.0f, 50.0f, 190.0f, 50.0f, 2.0f);
    expectSegment(map.segments[1], SegmentKind::Wall, 100.0f, 100.0f, 100.0f, 70.0f, 3.0f);
}

WorldMap sentinelMap() {
    // Values that no test document gives. A width still at 7 and a single segment show that a
    // refused parse changed nothing.
    WorldMap map;
    map.widthCm = 7.0f;
    map.heightCm = 9.0f;
    map.segments = {MapSegment{SegmentKind::Wall, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f}};
    return map;
}

// The message of the PtmapParseError that parsing `text` into `map` raises, or "accepted".
std::string parseErrorOf(WorldMap& map, const std::string& text) {
    // Only PtmapParseError is caught here. Errors yaml-cpp raises itself, such as
    // YAML::InvalidNode, pass through to the test.
    try {
        map.parsePtmap(text);
    } catch (const PtmapParseError& e) {
        return e.what();
    }
    return "accepted";
}

// A file in the temp directory that holds `text` for as long as the object lives. The process id
// and a counter make each name distinct within one run and between processes running at the same
// time.
class TempFile {
public:
    explicit TempFile(const std::string& text)
        : path_(std::filesystem::temp_directory_path() /
                ("map_reader_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++) +
                 ".json")) {
        // The stream is a temporary, so it is closed and flushed at the end of this statement,
        // before any test reads the file.
        std::ofstream(path_) << text;
    }
    ~TempFile() { std::filesystem::remove(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    // Shared by all TempFile objects, so that two files in the same process never get the same
    // name.
    static inline int counter_ = 0;
    std::filesystem::path path_;
};

// A path that loadPtmap cannot read as a map file is refused with `message` and changes nothing.
void expectRefusedUnchanged(const std::filesystem::path& path, const std::string& message) {
    // The map starts from the sentinel values so that a partial write would show up in the checks
    // below.
    WorldMap map = sentinelMap();
    try {
        map.loadPtmap(path);
        // FAIL() returns from this function at once, so an accepted path skips the checks after
        // the try block.
        FAIL() << path << " accepted";
    } catch (const PtmapParseError& e) {
        EXPECT_EQ(e.what(), message);
    }
    EXPECT_EQ(map.widthCm, 7.0f);
    EXPECT_EQ(map.segments.size(), 1u);
}

}  // namespace

TEST(PtmapReader, ReadsTheExampleAsJsonAndAsYaml) {
    // Both texts must overwrite every sentinel field, including replacing the sentinel wall with
    // the two segments.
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
    // Numbers given as quoted strings are converted ("200.5" becomes 200.5). Keys the reader does
    // not use (extra, colour, note) are ignored at every level, even when their values are arrays
    // or objects.
    map.parsePtmap(R"({"format": "plaitwork-table-map", "version": "1", "extra": [1, 2],
        "table": {"widthCm": "200.5", "heightCm": 100, "colour": "green"},
        "lines": [{"kind": "line", "startX": "1", "startY": "2", "endX": 3, "endY": 4,
                   "widthCm": "0.5", "note": {"a": 1}}]})");
    EXPECT_EQ(map.widthCm, 200.5f);
    ASSERT_EQ(map.segments.size(), 1u);
    // startY "2" and endY 4 become 98 and 96 against the height of 100.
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
    // When false, the test expects the table size of withLines (200 by 100) to have been read and
    // the segments to have been cleared.
    bool mapUntouched;  // failures before the table size is read change nothing
};

class PtmapOwnErrors : public ::testing::TestWithParam<OwnErrorCase> {};

TEST_P(PtmapOwnErrors, ThrowsItsExactMessage) {
    const OwnErrorCase& c = GetParam();
    WorldMap map = sentinelMap();
    // A message that differs only in wording still fails here, because the full string is
    // compared.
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

// The reader's own messages, compared in full. Changing the wording in the reader means changing
// these strings too.
const std::string kRoot = "ptmap root must be an object";
const std::string kFormat = "ptmap format must be 'plaitwork-table-map'";
const std::string kVersion = "ptmap version must be 1";
const std::string kTable = "ptmap.table missing";
const std::string kLines = "ptmap.lines must be an array";
const std::string kEntry = "ptmap.lines entry must be an object";
const std::string kKind = "ptmap.lines.kind must be 'line' or 'wall'";

// The cases also pin down the order of the checks: format_missing shows format is checked before
// version, version_missing shows version before table, and every case before lines_object leaves
// the map unchanged. An empty or blank text counts as a root that is not an object. format_case
// shows the format string is compared with case.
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

// gtest builds each test name from the case's `name`, so names must be unique and contain only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PtmapOwnErrors, ::testing::ValuesIn(kOwnErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PtmapReader, SyntaxErrorsAreWrappedWithTheLibraryMessage) {
    // Unclosed brackets, a trailing comma and a nested plain mapping are all rejected by
    // yaml-cpp's parser. The reader must wrap those errors rather than let them escape.
    for (const std::string text : {"{", R"({"format": "plaitwork-table-map",)", "[1, 2", "a: b: c"}) {
        WorldMap map = sentinelMap();
        try {
            map.parsePtmap(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const PtmapParseError& e) {
            const std::string message = e.what();
            // rfind(prefix, 0) == 0 is a starts-with test. The next check requires library text
            // after the prefix.
            EXPECT_EQ(message.rfind("ptmap parse error: ", 0), 0u) << message;
            EXPECT_GT(message.size(), std::string("ptmap parse error: ").size());
        }
        // A syntax error comes before any field is written, so the sentinel width must remain.
        EXPECT_EQ(map.widthCm, 7.0f) << "a syntax error changes nothing";
    }
}

// yaml-cpp's message for a backslash that begins no escape quotes the byte after it; a multi-byte
// UTF-8 character there is quoted whole. Bytes that do not make a UTF-8 character stay as they are.
struct QuotedCharacterCase {
    const char* name;
    std::string text;
    // For example "Ü" for the two_bytes case: the message must end with ": Ü".
    std::string quoted;  // what the message ends with, after ": "
};

class PtmapQuotedCharacter : public ::testing::TestWithParam<QuotedCharacterCase> {};

TEST_P(PtmapQuotedCharacter, IsQuotedWholeAfterTheLibraryMessage) {
    const QuotedCharacterCase& c = GetParam();
    WorldMap map = sentinelMap();
    const std::string message = parseErrorOf(map, c.text);
    EXPECT_EQ(message.rfind("ptmap parse error: ", 0), 0u) << message;
    const std::string ending = ": " + c.quoted;
    // min() keeps substr in range when the message is shorter than the expected ending. The
    // comparison then fails instead of throwing std::out_of_range.
    EXPECT_EQ(message.substr(message.size() - std::min(message.size(), ending.size())), ending);
    EXPECT_EQ(map.widthCm, 7.0f);
}

// Each text has a backslash before a character that starts no escape inside a double-quoted
// string. The byte-order-mark case shows that a leading mark does not disturb the quoting. The
// last three cases give bytes that form no complete UTF-8 character; only the first of them is
// quoted.
INSTANTIATE_TEST_SUITE_P(
        Cases, PtmapQuotedCharacter,
        ::testing::Values(QuotedCharacterCase{"two_bytes", R"({"note": "C:\Ürsula"})", "Ü"},
                          QuotedCharacterCase{"three_bytes", R"({"note": "C:\€"})", "€"},
                          QuotedCharacterCase{"four_bytes", R"({"note": "C:\𝄞"})", "𝄞"},
                          QuotedCharacterCase{"after_a_byte_order_mark", "\xEF\xBB\xBF" R"({"note": "C:\Ü"})", "Ü"},
                          QuotedCharacterCase{"latin1_byte", "{\"note\": \"C:\\\xDCrsula\"}", "\xDC"},
                          QuotedCharacterCase{"lead_byte_without_continuation", "{\"note\": \"C:\\\xC3\xC3\"}", "\xC3"},
                          QuotedCharacterCase{"text_ends_inside_the_character", "{\"note\": \"C:\\\xC3", "\xC3"}),
        [](const auto& info) { return std::string(info.param.name); });

// A map file is one document. yaml-cpp takes what follows the first one as further documents, which
// the reader refuses, saying where they begin; whitespace, comments and the end marker "..." are no text.
const std::string kTableOnly =
        R"({"format": "plaitwork-table-map", "version": 1, "table": {"widthCm": 200, "heightCm": 100}})";
// A root pair without braces. Appended after the closed kTableOnly object, it is text after the
// document rather than part of the map.
const std::string kLinesOnly =
        R"("lines": [{"kind": "wall", "startX": 1, "startY": 2, "endX": 3, "endY": 4, "widthCm": 1}])";

// A fault in the text, refused with where it begins before the map changes.
struct PlacedFaultCase {
    const char* name;
    std::string text;
    std::string position;  // where the fault begins, as the message gives it
};

void expectRefusedAtItsPosition(const PlacedFaultCase& c, const std::string& fault) {
    WorldMap map = sentinelMap();
    // The expected message has the form "ptmap parse error: <what> at line L, column C", with both
    // counted from 1.
    EXPECT_EQ(parseErrorOf(map, c.text), "ptmap parse error: " + fault + " at " + c.position);
    EXPECT_EQ(map.widthCm, 7.0f);
    EXPECT_EQ(map.segments.size(), 1u);
}

class PtmapTextAfterTheDocument : public ::testing::TestWithParam<PlacedFaultCase> {};

TEST_P(PtmapTextAfterTheDocument, IsRefusedWithWhereItBeginsAndChangesNothing) {
    expectRefusedAtItsPosition(GetParam(), "extra text after the document begins");
}

INSTANTIATE_TEST_SUITE_P(
        Cases, PtmapTextAfterTheDocument,
        ::testing::Values(
                // The closing brace of the root moved up to the end of the table's line.
                PlacedFaultCase{"brace_before_lines", kTableOnly + "\n  " + kLinesOnly + "\n", "line 2, column 3"},
                PlacedFaultCase{"brace_before_comma", kTableOnly + ",\n  " + kLinesOnly + "\n", "line 1, column 92"},
                PlacedFaultCase{"two_objects", kTableOnly + "\n" + kTableOnly + "\n", "line 2, column 1"},
                PlacedFaultCase{"two_objects_on_one_line", kTableOnly + kTableOnly, "line 1, column 92"},
                PlacedFaultCase{"words", kTableOnly + " and so on\n", "line 1, column 93"},
                PlacedFaultCase{"unfinished_second_object", kTableOnly + "\n\n{\"lines\": [\n", "line 3, column 1"},
                PlacedFaultCase{"yaml_documents", kExampleAsYaml + "---\n" + kExampleAsYaml, "line 19, column 1"},
                PlacedFaultCase{"document_marker", kTableOnly + "\n---\n", "line 2, column 1"},
                PlacedFaultCase{"words_after_end_marker", kExampleAsYaml + "...\nwords\n", "line 20, column 1"},
                // A lone CR ends a line, and the text begins past blank lines and comments.
                PlacedFaultCase{"words_after_lone_crs", kTableOnly + "\r\rwords\n", "line 3, column 1"},
                PlacedFaultCase{"words_after_a_comment_between_lone_crs", kTableOnly + "\r# note\rand so on",
                                "line 3, column 1"},
                PlacedFaultCase{"marker_after_mixed_line_ends", kTableOnly + "\r\n\r# note\r\n\r\r---\n",
                                "line 6, column 1"},
                PlacedFaultCase{"words_after_blank_lines_with_tabs", kTableOnly + "\t\r \r# c\r\n  words",
                                "line 4, column 3"}),
        [](const auto& info) { return std::string(info.param.name); });

// A directive belongs before a document; after one it is text after the document, refused at its '%'
// whatever follows it.
TEST(PtmapReader, DirectiveAfterTheDocumentIsRefusedWhereItBegins) {
    // A block-style header with a complete table, so the document may end right after it.
    const std::string blockMap = "format: plaitwork-table-map\nversion: 1\ntable: {widthCm: 200, heightCm: 100}\n";
    for (const auto& [text, where] : std::vector<std::pair<std::string, std::string>>{
                 {kTableOnly + "\n%YAML 1.2\n", "line 2, column 1"},
                 {kTableOnly + "\n%YAML 1.2\n---\n", "line 2, column 1"},
                 {blockMap + "%YAML 1.2\n", "line 4, column 1"},
                 {blockMap + "...\n%YAML 1.2\n", "line 5, column 1"},
                 {blockMap + "...\n# c\n%TAG ! tag:x,2000:\n--- {}\n", "line 6, column 1"}}) {
        WorldMap map = sentinelMap();
        EXPECT_EQ(parseErrorOf(map, text), "ptmap parse error: extra text after the document begins at " + where)
                << text;
        EXPECT_EQ(map.widthCm, 7.0f);
    }
}

TEST(PtmapReader, WhitespaceCommentsAndEndMarkerAfterTheDocumentStillLoad) {
    for (const std::string& text :
         {kExample + "\n", kExample + "\n\n\n", kExample + "\r\n\r\n", kExample + " \t\n  \n",
          kExample + "  # the end\n# really\n", kExample + "\n...\n# after the end marker\n",
          "---\n" + kExampleAsYaml + "...\n",
          // Lone CRs: alone, in line ends converted twice (CR CR LF), after an LF, in a mixture.
          kExample + "\r", kExample + "\r\r\n", kExample + "\n\r", kExample + " \r\t\n\r \n\r\r",
          kExampleAsYaml + "\r\r\n\r"}) {
        WorldMap map;
        map.parsePtmap(text);
        expectExampleMap(map);
    }
}

// "line L, column C" of the byte at `offset` of `text`, counted from 1.
std::string positionIn(const std::string& text, std::size_t offset) {
    const std::string before = text.substr(0, offset);
    const std::size_t lineStart = before.rfind('\n') + 1;  // npos + 1 is 0: the first line
    return "line " + std::to_string(std::count(before.begin(), before.end(), '\n') + 1) + ", column " +
           std::to_string(offset - lineStart + 1);
}

// YAML headers with a complete table, so that a document may end right after them.
const std::string kYamlFormatLine = "format: plaitwork-table-map\n";
const std::string kYamlHead = kYamlFormatLine + "version: 1\ntable: {widthCm: 200, heightCm: 100}\n";
// The same lines with a line between the first and the others.
std::string yamlHeadWithLine(const std::string& line) {
    return kYamlFormatLine + line + kYamlHead.substr(kYamlFormatLine.size());
}
const std::string kYamlTableBlock =
        "format: plaitwork-table-map\nversion: 1\ntable:\n  widthCm: 200\n  heightCm: 100\n";

// In block style, a word (or a quoted text, or a flow collection) where a key and its colon belong is
// no key with a null value but a fault: a stray word, or a file cut off inside its last key.
class PtmapKeyWithoutItsColon : public ::testing::TestWithParam<PlacedFaultCase> {};

TEST_P(PtmapKeyWithoutItsColon, IsRefusedWhereTheKeyBeginsAndChangesNothing) {
    // The expected message names the key's first byte, which includes an anchor or tag written
    // before it.
    expectRefusedAtItsPosition(GetParam(), "a key without its colon");
}

INSTANTIATE_TEST_SUITE_P(
        Cases, PtmapKeyWithoutItsColon,
        ::testing::Values(
                PlacedFaultCase{"words_after_the_last_key", kExampleAsYaml + "foo bar baz\n", "line 19, column 1"},
                PlacedFaultCase{"quoted_last_line", kYamlHead + "\"quoted\"", "line 4, column 1"},
                PlacedFaultCase{"flow_sequence_last_line", kYamlHead + "[1, 2]", "line 4, column 1"},
                PlacedFaultCase{"flow_mapping_last_line", kYamlHead + "{a: 1}", "line 4, column 1"},
                PlacedFaultCase{"cut_inside_the_last_key", kYamlHead + "lin", "line 4, column 1"},
                PlacedFaultCase{"cut_at_the_end_of_the_table_block", kYamlTableBlock + "  lin", "line 6, column 3"},
                PlacedFaultCase{"cut_inside_a_segment", kExampleAsYaml + "    wid", "line 19, column 5"},
                PlacedFaultCase{"word_over_two_lines", kYamlHead + "foo\n  bar\n", "line 4, column 1"},
                PlacedFaultCase{"anchored_word", kYamlHead + "&k lin", "line 4, column 1"},
                PlacedFaultCase{"tagged_word", kYamlHead + "!!str lin\n", "line 4, column 1"},
                PlacedFaultCase{"alias", "note: &k lin\n" + kYamlHead + "*k", "line 5, column 1"},
                PlacedFaultCase{"after_lone_crs", kYamlHead + "\r\rlin", "line 6, column 1"},
                PlacedFaultCase{"before_blank_lines", kYamlHead + "lin\r\t\n \r\n", "line 4, column 1"},
                PlacedFaultCase{"before_a_comment_ending_the_file", kYamlHead + "lin\t# note", "line 4, column 1"},
                PlacedFaultCase{"quoted_before_blanks_and_a_comment", kYamlHead + "\"quoted\"\t # note",
                                "line 4, column 1"},
                PlacedFaultCase{"crlf_line_ends",
                                "format: plaitwork-table-map\r\nversion: 1\r\ntable: {widthCm: 200, heightCm: 100}\r\n"
                                "lin\r\n",
                                "line 4, column 1"}),
        [](const auto& info) { return std::string(info.param.name); });

// The other keys without their colon: yaml-cpp refuses these itself, or reads a node on the first line
// as the whole document. Either way the map stays as it was.
struct WholeMessageCase {
    const char* name;
    std::string text;
    std::string message;
};

class PtmapKeyWithoutItsColonRefusedOtherwise : public ::testing::TestWithParam<WholeMessageCase> {};

TEST_P(PtmapKeyWithoutItsColonRefusedOtherwise, GetsItsMessageAndChangesNothing) {
    const WholeMessageCase& c = GetParam();
    WorldMap map = sentinelMap();
    // The expected message is compared in full, including yaml-cpp's part of it.
    EXPECT_EQ(parseErrorOf(map, c.text), c.message);
    EXPECT_EQ(map.widthCm, 7.0f);
    EXPECT_EQ(map.segments.size(), 1u);
}

// One six-line segment in block style, indented as an item of "lines:".
const std::string kYamlSegmentItem =
        "  - kind: wall\n    startX: 10\n    startY: 50\n    endX: 190\n    endY: 50\n    widthCm: 2\n";
const std::string kYamlSegmentBlock = "lines:\n" + kYamlSegmentItem;
const std::string kIllegalMapValue = "illegal map value";
const std::string kEndOfMapNotFound = "end of map not found";

std::string libraryError(const std::string& position, const std::string& what) {
    // yaml-cpp writes its errors as "yaml-cpp: error at line L, column C: <message>", and the
    // reader puts its own prefix in front.
    return "ptmap parse error: yaml-cpp: error at " + position + ": " + what;
}

INSTANTIATE_TEST_SUITE_P(
        Cases, PtmapKeyWithoutItsColonRefusedOtherwise,
        ::testing::Values(
                // A word with more keys after it: at the colon of the next key.
                WholeMessageCase{"word_before_more_keys", yamlHeadWithLine("lin\n"),
                                 libraryError("line 3, column 8", kIllegalMapValue)},
                WholeMessageCase{"word_on_the_first_line", "lin\n" + kYamlHead,
                                 libraryError("line 2, column 7", kIllegalMapValue)},
                WholeMessageCase{"word_before_a_blank_line_and_more_keys",
                                 yamlHeadWithLine("lin\n\n"),
                                 libraryError("line 4, column 8", kIllegalMapValue)},
                WholeMessageCase{"word_ending_the_table_block", kYamlTableBlock + "  lin\nlines: []\n",
                                 libraryError("line 7, column 6", kIllegalMapValue)},
                WholeMessageCase{"word_ending_a_segment_before_the_next",
                                 kYamlTableBlock + kYamlSegmentBlock + "    lin\n" + kYamlSegmentItem,
                                 libraryError("line 14, column 9", kIllegalMapValue)},
                // A word with a comment and a line end after it, in either order: at the word.
                WholeMessageCase{"word_before_a_comment_line", kYamlHead + "lin\n# note\n",
                                 libraryError("line 4, column 1", kEndOfMapNotFound)},
                WholeMessageCase{"word_before_a_comment_on_its_line", kYamlHead + "lin  # note\n",
                                 libraryError("line 4, column 1", kEndOfMapNotFound)},
                WholeMessageCase{"word_and_comment_before_more_keys",
                                 yamlHeadWithLine("lin # note\n"),
                                 libraryError("line 2, column 1", kEndOfMapNotFound)},
                // A quoted text or a flow collection with a line end after it: at the node.
                WholeMessageCase{"quoted_before_more_keys", yamlHeadWithLine("\"quoted\"\n"),
                                 libraryError("line 2, column 1", kEndOfMapNotFound)},
                WholeMessageCase{"quoted_last_line_with_its_line_end", kYamlHead + "'quoted'\n",
                                 libraryError("line 4, column 1", kEndOfMapNotFound)},
                WholeMessageCase{"flow_sequence_last_line_with_a_lone_cr", kYamlHead + "[1, 2]\r",
                                 libraryError("line 4, column 1", kEndOfMapNotFound)},
                WholeMessageCase{"flow_mapping_in_the_table_block",
                                 "format: plaitwork-table-map\nversion: 1\ntable:\n  widthCm: 200\n"
                                 "  {a: 1}\n  heightCm: 100\n",
                                 libraryError("line 5, column 3", kEndOfMapNotFound)},
                WholeMessageCase{"flow_mapping_ending_a_segment", kYamlTableBlock + kYamlSegmentBlock + "    {a: 1}\n",
                                 libraryError("line 13, column 5", kEndOfMapNotFound)},
                // On the first line, a quoted text or a flow collection is the whole document.
                WholeMessageCase{"quoted_on_the_first_line", "\"quoted\"\n" + kYamlHead,
                                 "ptmap parse error: extra text after the document begins at line 2, column 1"},
                WholeMessageCase{"flow_sequence_on_the_first_line", "[1, 2]\n\n" + kYamlHead,
                                 "ptmap parse error: extra text after the document begins at line 3, column 1"}),
        [](const auto& info) { return std::string(info.param.name); });

// A blank ending: blank lines and comment lines after the document, with spaces, tabs and line ends
// of every kind. It loads after JSON and YAML in flow and block style alike, and changes nothing.
struct NamedText {
    const char* name;
    std::string text;
};

// The documents end in different nestings: a JSON object, a flow table, a block table, root keys
// after a block table, and a nested segment mapping. This shows the ending is accepted wherever
// the last line closes.
const std::vector<NamedText> kDocumentsBeforeAnEnding = {
        {"json", kTableOnly},
        {"flow_table", kYamlHead},
        {"block_table_last", kYamlTableBlock},
        {"block_table_first", "table:\n  widthCm: 200\n  heightCm: 100\nformat: plaitwork-table-map\nversion: 1\n"},
        {"block_segments_last", kYamlTableBlock + kYamlSegmentBlock}};

// Several endings have no final line end, or use lone CRs and CR CR LF, so blank-line detection is
// tested with every kind of line end.
const std::vector<NamedText> kBlankEndings = {
        {"tab_line", "\t\n"},
        {"tab", "\t"},
        {"lone_cr_then_tab", "\r\t"},
        {"tab_between_line_ends", "\n\t\n"},
        {"lone_cr_then_comment", "\r# the end\n"},
        {"comment_between_cr_cr_lf", "\r\r\n# drawn by hand\r\r\n"},
        {"blanks_then_crlf", " \t\r\n"},
        {"comment_then_tab", "# c\n\t"},
        {"mixture", "\n\n\t \r\n# one\n# two\r\n\t\n"}};

class PtmapBlankEnding : public ::testing::TestWithParam<std::tuple<NamedText, NamedText>> {};

TEST_P(PtmapBlankEnding, LoadsTheMapAsWithoutIt) {
    // The test pairs every document with every ending, giving 5 × 9 = 45 cases.
    const auto& [document, ending] = GetParam();
    WorldMap expected;
    // Parsing the document alone gives the expected height and segments. The width is checked as
    // 200 directly, since every document's table is 200 wide.
    expected.parsePtmap(document.text);
    WorldMap map = sentinelMap();
    map.parsePtmap(document.text + ending.text);
    EXPECT_EQ(map.widthCm, 200.0f);
    EXPECT_EQ(map.heightCm, expected.heightCm);
    ASSERT_EQ(map.segments.size(), expected.segments.size());
    for (std::size_t i = 0; i < map.segments.size(); ++i) {
        const MapSegment& s = expected.segments[i];
        expectSegment(map.segments[i], s.kind, s.startX, s.startY, s.endX, s.endY, s.widthCm);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PtmapBlankEnding,
                         ::testing::Combine(::testing::ValuesIn(kDocumentsBeforeAnEnding),
                                            ::testing::ValuesIn(kBlankEndings)),
                         [](const auto& info) {
                             // The test name joins both names, for example "json_tab_line".
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// A lone CR in a quoted text is a line break there, as YAML has it: positions after it are on the
// next line, and after a backslash it is an escaped line break, which joins the lines.
TEST(PtmapReader, PositionsCountALoneCrInATextAsALineEnd) {
    WorldMap map;
    EXPECT_EQ(parseErrorOf(map, "{\"note\": \"drawn\rby hand\", \"version\": 1, \"version\": 1}"),
              "ptmap parse error: duplicate key \"version\" at line 2, column 25");
}

TEST(PtmapReader, ALoneCrAfterABackslashInAQuotedTextJoinsItsLines) {
    for (const char* lineEnd : {"\n", "\r\n", "\r"}) {
        WorldMap map;
        // The raw string ends with a backslash, so each line end follows it. The escaped line
        // break joins "wa" and "ll" into "wall", which must then read as SegmentKind::Wall.
        map.parsePtmap(withLines(std::string(R"([{"kind": "wa\)") + lineEnd +
                                 R"(ll", "startX": 1, "startY": 2, "endX": 3, "endY": 4, "widthCm": 1}])"));
        ASSERT_EQ(map.segments.size(), 1u);
        EXPECT_EQ(map.segments[0].kind, SegmentKind::Wall);
    }
}

// The bytes of `codeUnits` in UTF-16 (`unitSize` 2) or UTF-32 (4), in the byte order given. Any value is
// written, so that a file can hold what no encoder would write.
std::string codeUnitBytes(std::initializer_list<char32_t> codeUnits, std::size_t unitSize, bool bigEndian) {
    std::string bytes;
    for (const char32_t unit : codeUnits) {
        for (std::size_t k = 0; k < unitSize; ++k) {
            // In big-endian order k = 0 takes the highest byte. For unitSize 2, 0xFEFF gives FE FF
            // in big-endian and FF FE in little-endian.
            const std::size_t shift = 8 * (bigEndian ? unitSize - 1 - k : k);
            // Only the low unitSize bytes of each value are written.
            bytes += static_cast<char>((unit >> shift) & 0xFF);
        }
    }
    return bytes;
}

// The byte order mark, written as the first code unit when a case wants the file to begin with
// one.
constexpr char32_t kMark = 0xFEFF;
constexpr bool kBigEndian = true;
constexpr bool kLittleEndian = false;

// A file in UTF-16 or UTF-32 that breaks its encoding is refused at the first code unit that does, its
// offset counted from 0 in the file, the byte order mark included, before the map changes.
class PtmapMalformedWideText : public ::testing::TestWithParam<WholeMessageCase> {};

TEST_P(PtmapMalformedWideText, IsRefusedAtItsByteAndChangesNothing) {
    const WholeMessageCase& c = GetParam();
    WorldMap map = sentinelMap();
    // c.message holds only the part after the prefix; here the byte offset counts from 0, not line
    // and column.
    EXPECT_EQ(parseErrorOf(map, c.text), "ptmap parse error: " + c.message);
    EXPECT_EQ(map.widthCm, 7.0f);
    EXPECT_EQ(map.segments.size(), 1u);
}

// Offsets follow from the unit sizes. In utf16le_odd_byte_at_the_end, the mark and two braces fill
// bytes 0 to 5, so the lone "\n" is at byte 6. In utf16le_two_high_surrogates, the first high
// surrogate at byte 2 is followed by another high surrogate, so it is refused there and not at
// byte 4. In utf32be_surrogate_pair, surrogates are no characters in UTF-32, so the first one is
// refused at byte 8.
INSTANTIATE_TEST_SUITE_P(
        Cases, PtmapMalformedWideText,
        ::testing::Values(
                WholeMessageCase{"utf16le_odd_byte_at_the_end",
                                 codeUnitBytes({kMark, '{', '}'}, 2, kLittleEndian) + "\n",
                                 "invalid UTF-16LE text at byte 6"},
                WholeMessageCase{"utf16le_three_bytes", std::string("a\0\0", 3), "invalid UTF-16LE text at byte 2"},
                WholeMessageCase{"utf16be_lone_low_surrogate", codeUnitBytes({'{', 0xDC00, '}'}, 2, kBigEndian),
                                 "invalid UTF-16BE text at byte 2"},
                WholeMessageCase{"utf16le_high_surrogate_before_a_character",
                                 codeUnitBytes({kMark, '{', 0xD83D, '}'}, 2, kLittleEndian),
                                 "invalid UTF-16LE text at byte 4"},
                WholeMessageCase{"utf16le_two_high_surrogates",
                                 codeUnitBytes({'{', 0xD83D, 0xD83D, 0xDE00, '}'}, 2, kLittleEndian),
                                 "invalid UTF-16LE text at byte 2"},
                WholeMessageCase{"utf16be_high_surrogate_at_the_end",
                                 codeUnitBytes({'{', '}', 0xD800}, 2, kBigEndian), "invalid UTF-16BE text at byte 4"},
                WholeMessageCase{"utf16be_surrogate_pair_cut_at_the_end",
                                 codeUnitBytes({kMark, '{', 0xD800}, 2, kBigEndian) + '\xDC',
                                 "invalid UTF-16BE text at byte 4"},
                WholeMessageCase{"utf32le_above_u10ffff", codeUnitBytes({'{', 0x110000, '}'}, 4, kLittleEndian),
                                 "invalid UTF-32LE text at byte 4"},
                WholeMessageCase{"utf32be_surrogate_pair",
                                 codeUnitBytes({kMark, '{', 0xD83D, 0xDE00, '}'}, 4, kBigEndian),
                                 "invalid UTF-32BE text at byte 8"},
                WholeMessageCase{"utf32be_lone_low_surrogate", codeUnitBytes({'{', 0xDC00, '}'}, 4, kBigEndian),
                                 "invalid UTF-32BE text at byte 4"},
                WholeMessageCase{"utf32le_bytes_left_at_the_end",
                                 codeUnitBytes({kMark, '{', '}'}, 4, kLittleEndian) + "\n\0\0",
                                 "invalid UTF-32LE text at byte 12"},
                WholeMessageCase{"utf32be_bytes_left_at_the_end", codeUnitBytes({'{', '}'}, 4, kBigEndian) + "\n",
                                 "invalid UTF-32BE text at byte 8"}),
        [](const auto& info) { return std::string(info.param.name); });

// A byte 0x0D that is part of a character in UTF-16 or UTF-32 is no CR (č, U+010D, is 0D 01 in UTF-16LE),
// and a character above U+FFFF is read whole from its surrogate pair. A column counts the bytes of the
// text in UTF-8: two for č, four for U+1F600.
TEST(PtmapReader, ReadsUtf16AndUtf32AsTheirTextInUtf8) {
    // In UTF-8, č takes 2 bytes, U+0D01 takes 3 and U+1F600 takes 4. So the quoted text fills
    // columns 11 to 19, and the second "version" key begins at column 37 in all four encodings.
    const std::u32string text = U"{\"note\": \"\u010D\u0D01\U0001F600\", \"version\": 1, \"version\": 1}";
    for (const std::size_t unitSize : {2, 4}) {
        for (const bool bigEndian : {kBigEndian, kLittleEndian}) {
            std::string bytes;
            for (const char32_t c : text) {
                // Only UTF-16 needs surrogate pairs. UTF-32 writes each code point as one unit.
                const bool isPair = unitSize == 2 && c > 0xFFFF;
                // For U+1F600, c - 0x10000 is 0xF600. Shifting that right by 10 gives 0x3D, so the
                // high unit is 0xD83D. Its low 10 bits are 0x200, so the low unit is 0xDE00.
                bytes += isPair ? codeUnitBytes({0xD800 + ((c - 0x10000) >> 10), 0xDC00 + ((c - 0x10000) & 0x3FF)},
                                                unitSize, bigEndian)
                                : codeUnitBytes({c}, unitSize, bigEndian);
            }
            WorldMap map;
            // Texts are built without a byte order mark, so the reader must tell the encoding from
            // the bytes alone.
            EXPECT_EQ(parseErrorOf(map, bytes), "ptmap parse error: duplicate key \"version\" at line 1, column 37")
                    << unitSize << (bigEndian ? " BE" : " LE");
        }
    }
}

TEST(PtmapReader, KeysWithTheirColonAndFlowStyleKeysWithoutOneAreIgnored) {
    for (const std::string& text :
         {kYamlHead + "lin:", kYamlHead + "lin:\n", kYamlHead + "lin: 5\n", kYamlHead + "lin:   # no value\n",
          kYamlHead + "\"lin\" :\n", kYamlHead + "? lin\n",
          kYamlTableBlock + "  lin:",
          std::string("format: plaitwork-table-map\nversion: 1\ntable: {widthCm: 200, heightCm: 100, lin}\n"),
          std::string(R"({"format": "plaitwork-table-map", "version": 1, "lin", )"
                      R"("table": {"widthCm": 200, "heightCm": 100}})")}) {
        WorldMap map = sentinelMap();
        map.parsePtmap(text);
        EXPECT_EQ(map.widthCm, 200.0f) << text;
        EXPECT_TRUE(map.segments.empty()) << text;
    }
}

// The mappings whose keys the reader reads.
enum class Mapping { Root, Table, Segment };

using Pairs = std::vector<std::string>;

// A map file with a table and one segment, with `added` written as the last pairs of `mapping`, as one
// line of JSON.
std::string jsonWithPairsAdded(Mapping mapping, const Pairs& added) {
    // Only the mapping chosen by `mapping` receives the pairs; the others get an empty string.
    // Each pair is preceded by ", " because it follows the mapping's existing last pair.
    const auto in = [&](Mapping m) {
        std::string text;
        for (const std::string& pair : added) {
            text += m == mapping ? ", " + pair : "";
        }
        return text;
    };
    return R"({"format": "plaitwork-table-map", "version": 1, "table": {"widthCm": 200, "heightCm": 100)" +
           in(Mapping::Table) +
           R"(}, "lines": [{"kind": "line", "startX": 10, "startY": 50, "endX": 190, "endY": 50, "widthCm": 2)" +
           in(Mapping::Segment) + "}]" + in(Mapping::Root) + "}";
}

// The same in YAML block style, each added pair on a line of its own.
std::string yamlWithPairsAdded(Mapping mapping, const Pairs& added) {
    // Table pairs are indented by 2 and segment pairs by 4, so they continue their block mappings.
    // Root pairs have no indent and come after the lines block.
    const auto in = [&](Mapping m, const std::string& indent) {
        std::string text;
        for (const std::string& pair : added) {
            text += m == mapping ? indent + pair + "\n" : "";
        }
        return text;
    };
    return kYamlTableBlock + in(Mapping::Table, "  ") +
           "lines:\n  - kind: line\n    startX: 10\n    startY: 50\n    endX: 190\n    endY: 50\n    widthCm: 2\n" +
           in(Mapping::Segment, "    ") + in(Mapping::Root, "");
}

void expectTheOneSegmentMap(const WorldMap& map) {
    // Expects the map that both builders write when no pairs are added.
    EXPECT_EQ(map.widthCm, 200.0f);
    EXPECT_EQ(map.heightCm, 100.0f);
    ASSERT_EQ(map.segments.size(), 1u);
    expectSegment(map.segments[0], SegmentKind::Line, 10.0f, 50.0f, 190.0f, 50.0f, 2.0f);
}

struct DuplicateKeyCase {
    const char* name;
    Mapping mapping;
    std::string key;
    std::string value;  // of the right type, written alike in JSON and YAML
};

class PtmapDuplicateKeys : public ::testing::TestWithParam<DuplicateKeyCase> {};

// yaml-cpp would keep the first value and drop the second without a word.
TEST_P(PtmapDuplicateKeys, AreRefusedAtTheSecondOccurrenceInJsonAndYamlAlike) {
    const DuplicateKeyCase& c = GetParam();
    // The JSON key is quoted and the YAML key is plain. The value is written the same way in both.
    const std::string jsonPair = "\"" + c.key + "\": " + c.value;
    const std::string yamlPair = c.key + ": " + c.value;
    for (const auto& [text, pair] : {std::pair{jsonWithPairsAdded(c.mapping, {jsonPair}), jsonPair},
                                     std::pair{yamlWithPairsAdded(c.mapping, {yamlPair}), yamlPair}}) {
        WorldMap map = sentinelMap();
        EXPECT_EQ(parseErrorOf(map, text),
                  "ptmap parse error: duplicate key \"" + c.key + "\" at " + positionIn(text, text.rfind(pair)))
                << text;
        // Even a duplicate inside a segment leaves the sentinel width, so duplicates are found
        // before the map changes.
        EXPECT_EQ(map.widthCm, 7.0f);
        EXPECT_EQ(map.segments.size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
        Cases, PtmapDuplicateKeys,
        ::testing::Values(DuplicateKeyCase{"root_format", Mapping::Root, "format", R"("plaitwork-table-map")"},
                          DuplicateKeyCase{"root_version", Mapping::Root, "version", "1"},
                          DuplicateKeyCase{"root_table", Mapping::Root, "table", R"({"widthCm": 7, "heightCm": 7})"},
                          DuplicateKeyCase{"root_lines", Mapping::Root, "lines", "[]"},
                          DuplicateKeyCase{"table_widthCm", Mapping::Table, "widthCm", "7"},
                          DuplicateKeyCase{"table_heightCm", Mapping::Table, "heightCm", "7"},
                          DuplicateKeyCase{"segment_kind", Mapping::Segment, "kind", R"("wall")"},
                          DuplicateKeyCase{"segment_startX", Mapping::Segment, "startX", "7"},
                          DuplicateKeyCase{"segment_startY", Mapping::Segment, "startY", "7"},
                          DuplicateKeyCase{"segment_endX", Mapping::Segment, "endX", "7"},
                          DuplicateKeyCase{"segment_endY", Mapping::Segment, "endY", "7"},
                          DuplicateKeyCase{"segment_widthCm", Mapping::Segment, "widthCm", "7"}),
        [](const auto& info) { return std::string(info.param.name); });

TEST(PtmapReader, OneKeyWrittenTwoWaysIsStillGivenTwice) {
    const std::string escaped = jsonWithPairsAdded(Mapping::Root, {R"("\u006cines": [])"});
    const std::string aliased = "note: &k lines\n" + yamlWithPairsAdded(Mapping::Root, {"*k : []"});
    for (const std::string& text : {escaped, aliased}) {
        WorldMap map;
        EXPECT_EQ(parseErrorOf(map, text).rfind("ptmap parse error: duplicate key \"lines\" at ", 0), 0u) << text;
    }
}

// A key is ignored, however often it is given, in a mapping where the reader does not read it.
TEST(PtmapReader, RepeatedKeysThatAreNotReadThereStillLoad) {
    // Keys read in one mapping but given in another: widthCm at the root, kind in the table,
    // heightCm and lines in a segment. These are not read there, so repeating them must not count
    // as duplicates.
    const std::vector<std::pair<Mapping, std::string>> repeated = {
            {Mapping::Root, "note"},     {Mapping::Root, "widthCm"}, {Mapping::Table, "note"},
            {Mapping::Table, "kind"},    {Mapping::Segment, "note"}, {Mapping::Segment, "heightCm"},
            {Mapping::Segment, "lines"}};
    for (const auto& [mapping, key] : repeated) {
        const Pairs twice = {key + ": 1", key + ": 2"};
        const Pairs twiceQuoted = {"\"" + key + "\": 1", "\"" + key + "\": 2"};
        for (const std::string& text : {jsonWithPairsAdded(mapping, twiceQuoted), yamlWithPairsAdded(mapping, twice)}) {
            WorldMap map;
            map.parsePtmap(text);
            expectTheOneSegmentMap(map);
        }
    }
    WorldMap map;
    // Repeated keys that the reader does read elsewhere, inside the value of an ignored key, must
    // also be accepted.
    map.parsePtmap(
            jsonWithPairsAdded(Mapping::Root, {R"("note": {"format": 1, "format": 2, "lines": 3, "lines": 4})"}));
    expectTheOneSegmentMap(map);
}

TEST(PtmapReader, DeepNestingIsRefusedByTheDepthGuard) {
    for (const char* open : {"[", "{\"a\": "}) {
        std::string text;
        // 100000 openers and no closers. The text is cut off, so only the common prefix of the
        // message is checked.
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
    // The InvalidNode message must name the key that is missing, given in `mentioned`.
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
        // A library error must reach the caller as yaml-cpp's own exception type. Any other
        // exception type escapes this test and fails it.
        FAIL() << "wrapped as PtmapParseError: " << e.what();
    } catch (const YAML::InvalidNode& e) {
        EXPECT_TRUE(c.invalidNode) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.mentioned), std::string::npos) << e.what();
    } catch (const YAML::BadConversion& e) {
        EXPECT_FALSE(c.invalidNode) << e.what();
    }
}

// The missing-key cases also pin the order in which segment keys are read. With only kind given,
// startY is reported first. With startY, endX and widthCm given, endY is reported before startX. A
// version of "1.0" fails conversion to an integer, unlike "1" in
// AcceptsQuotedNumbersAndIgnoresUnknownKeys.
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
    // The third kind, "hole", fails the kind check only after the first two segments have been
    // added.
    EXPECT_THROW(map.parsePtmap(withLines(R"([
        {"kind": "line", "startX": 0, "startY": 10, "endX": 5, "endY": 10, "widthCm": 1},
        {"kind": "wall", "startX": 1, "startY": 20, "endX": 6, "endY": 20, "widthCm": 2},
        {"kind": "hole", "startX": 2, "startY": 30, "endX": 7, "endY": 30, "widthCm": 3}])")),
                 PtmapParseError);
    EXPECT_EQ(map.widthCm, 200.0f);
    EXPECT_EQ(map.heightCm, 100.0f);
    ASSERT_EQ(map.segments.size(), 2u);
    // startY 10 against the height of 100 becomes 90, and 20 becomes 80 in the next segment.
    expectSegment(map.segments[0], SegmentKind::Line, 0.0f, 90.0f, 5.0f, 90.0f, 1.0f);
    expectSegment(map.segments[1], SegmentKind::Wall, 1.0f, 80.0f, 6.0f, 80.0f, 2.0f);
}

// Reading the size is the first change to the map: its segments are gone, and each size that was read
// is kept, 0 for one that was not.
struct TableSizeFailureCase {
    const char* name;
    std::string table;
    float widthCm;
    float heightCm;
};

class PtmapTableSizeFailure : public ::testing::TestWithParam<TableSizeFailureCase> {};

TEST_P(PtmapTableSizeFailure, EmptiesTheSegmentsAndKeepsTheSizeReadSoFar) {
    const TableSizeFailureCase& c = GetParam();
    WorldMap map = sentinelMap();
    // Every case fails inside yaml-cpp, so only YAML::Exception is expected here. None of these is
    // a PtmapParseError.
    EXPECT_THROW(map.parsePtmap(withTable(c.table, R"(, "lines": [])")), YAML::Exception);
    EXPECT_EQ(map.widthCm, c.widthCm);
    EXPECT_EQ(map.heightCm, c.heightCm);
    EXPECT_TRUE(map.segments.empty());
}

INSTANTIATE_TEST_SUITE_P(
        Cases, PtmapTableSizeFailure,
        ::testing::Values(TableSizeFailureCase{"width_missing", R"({"heightCm": 100})", 0.0f, 0.0f},
                          TableSizeFailureCase{"width_text", R"({"widthCm": "wide", "heightCm": 100})", 0.0f, 0.0f},
                          TableSizeFailureCase{"height_missing", R"({"widthCm": 200})", 200.0f, 0.0f},
                          TableSizeFailureCase{"height_null", R"({"widthCm": 200, "heightCm": null})", 200.0f, 0.0f}),
        [](const auto& info) { return std::string(info.param.name); });

TEST(PtmapReader, UnopenableFileNamesThePathAndChangesNothing) {
    // The directory does not exist under the temp directory, so opening fails. The message ends
    // with the path exactly as given.
    const auto path = std::filesystem::temp_directory_path() / "no_such_dir_for_map_reader" / "table.json";
    expectRefusedUnchanged(path, "cannot open ptmap file: " + path.native());
}

TEST(PtmapReader, DirectoryIsRefusedLikeAnUnopenableFile) {
    // The temp directory exists but is not a file, so it must give the same message as a path that
    // cannot be opened.
    const auto path = std::filesystem::temp_directory_path();
    expectRefusedUnchanged(path, "cannot open ptmap file: " + path.native());
}

// A process's own memory opens as a regular file, but reading it at offset 0 fails.
TEST(PtmapReader, ReadErrorNamesThePathAndTheReasonAndChangesNothing) {
    // This path exists only on Linux. The expected reason is the standard text for EIO, taken from
    // std::generic_category.
    expectRefusedUnchanged("/proc/self/mem",
                           "cannot read ptmap file: /proc/self/mem: " + std::generic_category().message(EIO));
}
