// The reader's own reading of a map file's layout against yaml-cpp's: over many texts made of the pieces
// where the two could part (quotes inside plain texts, comments and block texts, keys in quotes, flow
// collections over several lines, document markers, directives), every text that yaml-cpp reads whole
// must have its quoted texts where yaml-cpp begins them, and its first document end where yaml-cpp
// begins a second one.

#include <cstddef>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include "libkelm-map/PtmapLayout.hpp"

namespace {

using libkelm::map::detail::DocumentLayout;
using libkelm::map::detail::kNowhere;
using libkelm::map::detail::layoutOf;

// What yaml-cpp's events say: where its first document's quoted texts begin, and where a second document
// begins.
class YamlCppLayout final : public YAML::EventHandler {
public:
    explicit YamlCppLayout(std::string_view text) : text_(text) {}

    std::set<std::size_t> quotedTexts;
    std::size_t secondDocumentBegins = kNowhere;

    void OnDocumentStart(const YAML::Mark& mark) override {
        if (++documents_ == 2) {
            secondDocumentBegins = static_cast<std::size_t>(mark.pos);
        }
    }
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
    void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
    // A node's mark is that of its first property (anchor or tag), if it has one.
    void OnScalar(const YAML::Mark& mark, const std::string&, YAML::anchor_t, const std::string&) override {
        std::size_t at = static_cast<std::size_t>(mark.pos);
        while (at < text_.size() && (text_[at] == '&' || text_[at] == '!')) {
            at = text_.find_first_not_of(' ', text_.find(' ', at));
        }
        if (documents_ == 1 && at < text_.size() && (text_[at] == '"' || text_[at] == '\'')) {
            quotedTexts.insert(at);
        }
    }
    void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {}
    void OnSequenceEnd() override {}
    void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {}
    void OnMapEnd() override {}

private:
    std::string_view text_;
    int documents_ = 0;
};

const std::vector<std::string> kKeys = {"a", "\"k\"", "'k'", "\"k\\\"q\"", "'it''s'", "b c", "\"x\":1 #"};
const std::vector<std::string> kValues = {
        "don't", "a\"b", "x # \"c", "plain", "\"v\"", "'v'", "\"a\\\"b\"", "'a''b'", "\"multi\n  line\"",
        "'multi\n line'", "{a: \"b\", 'c': d}", "[\"x\", 'y', z]", "{\"a\":\"b\"}", "|\n  \"x\n  'y\n",
        "> # 'c\n   text \"q\n\n   'more\n", "", "&an \"x\"", "*an", "!t 'x'", "it's\n  \"cont", "a\n\"b",
        "[a\n\"b\"]", "'x' # \"c", "\"\\\\\"", "|2\n   'a\n  \"b\n", "\"a\n---\"", "x: \"y\"",
        "[\n\"a\",\n'b'\n]", "{\"a\"\n: 1}", "\"a\"#c", "- \"n\"", "\n  - 'x'\n  - y\"", "\n- \"a\"\n- b'",
        "{a: [\"b\", {c: 'd'}]}", "x\t\"y", "\"a\" \t# q'", "plain\n   \"more\n  # 'c", "? \"k\"\n  : v",
        "'a'\r\n", "it's:\n    \"deep\"", "[a, b\n  \"c\"]", "\"x\\\n  y\""};
const std::vector<std::string> kOtherLines = {
        "---\n", "...\n", "%YAML 1.2\n", "# \"c\n", "\n", "{}\n", "\"q\"\n", "foo\n", "- \"a\"\n",
        "  \"b\": 1\n", "'o\n", "[1, \"x\"]\n", "? \"k\"\n: 1\n", "...\n\"z\"\n"};

std::string randomText(std::mt19937& random) {
    const auto pick = [&random](const std::vector<std::string>& pieces) {
        return pieces[random() % pieces.size()];
    };
    std::string text;
    for (int line = 0, lines = 1 + static_cast<int>(random() % 6); line < lines; ++line) {
        switch (random() % 10) {
            case 0: case 1: case 2: case 3: case 4:
                text += std::string(2 * (random() % 3), ' ') + pick(kKeys) + ": " + pick(kValues) + "\n";
                break;
            case 5: case 6:
                text += std::string(2 * (random() % 2), ' ') + "- " + pick(kValues) + "\n";
                break;
            case 7: case 8:
                text += pick(kOtherLines);
                break;
            default:
                text += pick(kValues) + "\n";
        }
    }
    if (random() % 3 == 0) {
        text.pop_back();
    }
    return text;
}

// Whether yaml-cpp reads the text whole (its first three documents at most); fills `layout` if so.
bool yamlCppReads(const std::string& text, YamlCppLayout& layout) {
    try {
        std::istringstream stream(text);
        YAML::Parser parser(stream);
        for (int documents = 0; documents < 3 && parser.HandleNextDocument(layout); ++documents) {
        }
        return true;
    } catch (const YAML::Exception&) {
        return false;
    }
}

constexpr int kTexts = 20000;

TEST(PtmapLayout, FindsQuotedTextsAndTheDocumentsEndWhereYamlCppDoes) {
    std::mt19937 random(2612);
    int compared = 0;
    for (int i = 0; i < kTexts; ++i) {
        const std::string text = randomText(random);
        YamlCppLayout expected(text);
        if (!yamlCppReads(text, expected)) {
            continue;
        }
        ++compared;
        const DocumentLayout layout = layoutOf(text);
        std::set<std::size_t> quoted;
        for (const auto& q : layout.quotedTexts) {
            quoted.insert(q.begins);
        }
        ASSERT_EQ(quoted, expected.quotedTexts) << text;
        // A directive after the document is text after it; yaml-cpp reads it as part of the next one.
        const std::size_t extra = layout.extraTextBegins;
        if (extra == kNowhere || text[extra] != '%') {
            ASSERT_EQ(extra, expected.secondDocumentBegins) << text;
        } else {
            ASSERT_LT(extra, expected.secondDocumentBegins) << text;
        }
    }
    EXPECT_GT(compared, kTexts / 3);  // the pieces make mostly readable texts
}

// A quoted text left open runs to the end of the text, after any quotes that do not end it.
TEST(PtmapLayout, AQuotedTextLeftOpenRunsToTheEnd) {
    for (const auto& [text, begins] : std::vector<std::pair<std::string, std::size_t>>{
                 {"note: \"abc\n", 6}, {"note: 'it''s\n", 6}, {"note: \"a\\\"b\n", 6}, {"{\"lin", 1},
                 {"a: don't\nb: \"x\n", 12}, {"# \"\nb: '\n", 7}, {"a: |\n  \"\nb: \"x\n", 12}}) {
        const DocumentLayout layout = layoutOf(text);
        ASSERT_TRUE(layout.endsInsideQuotedText()) << text;
        EXPECT_EQ(layout.quotedTexts.back().begins, begins) << text;
    }
}

}  // namespace
