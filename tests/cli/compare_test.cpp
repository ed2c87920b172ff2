#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <variant>
#include <vector>
#include <sys/wait.h>

#include "cli/compare_command.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- a small JSON reader

// Just enough JSON to check what the json format prints: it rejects anything malformed.
struct Json {
    std::variant<std::nullptr_t, bool, double, std::string, std::vector<Json>, std::map<std::string, Json>> value;
};

class JsonReader {
public:
    explicit JsonReader(std::string text) : text_(std::move(text)) {}

    Json ReadDocument() {
        Json v = Read();
        Blanks();
        if (at_ != text_.size()) throw std::runtime_error("text after the value");
        return v;
    }

private:
    void Blanks() {
        while (at_ < text_.size() && std::string_view(" \t\r\n").find(text_[at_]) != std::string_view::npos) ++at_;
    }
    char Peek() {
        Blanks();
        if (at_ >= text_.size()) throw std::runtime_error("unexpected end");
        return text_[at_];
    }
    void Expect(std::string_view word) {
        if (text_.compare(at_, word.size(), word) != 0) throw std::runtime_error("expected " + std::string(word));
        at_ += word.size();
    }
    Json Read() {
        const char c = Peek();
        if (c == '{') {
            ++at_;
            std::map<std::string, Json> object;
            if (Peek() == '}') return ++at_, Json{object};
            while (true) {
                if (Peek() != '"') throw std::runtime_error("key expected");
                std::string key = String();
                if (Peek() != ':') throw std::runtime_error("colon expected");
                ++at_;
                if (!object.emplace(key, Read()).second) throw std::runtime_error("duplicate key " + key);
                const char next = Peek();
                ++at_;
                if (next == '}') return Json{object};
                if (next != ',') throw std::runtime_error("comma expected in object");
            }
        }
        if (c == '[') {
            ++at_;
            std::vector<Json> list;
            if (Peek() == ']') return ++at_, Json{list};
            while (true) {
                list.push_back(Read());
                const char next = Peek();
                ++at_;
                if (next == ']') return Json{list};
                if (next != ',') throw std::runtime_error("comma expected in list");
            }
        }
        if (c == '"') return Json{String()};
        if (c == 't') return Expect("true"), Json{true};
        if (c == 'f') return Expect("false"), Json{false};
        if (c == 'n') return Expect("null"), Json{nullptr};
        const std::size_t start = at_;
        if (text_[at_] == '-') ++at_;
        while (at_ < text_.size() && std::string_view("0123456789.eE+-").find(text_[at_]) != std::string_view::npos)
            ++at_;
        std::size_t used = 0;
        const double number = std::stod(text_.substr(start, at_ - start), &used);
        if (used != at_ - start) throw std::runtime_error("bad number");
        return Json{number};
    }
    std::string String() {
        ++at_;
        std::string out;
        while (true) {
            if (at_ >= text_.size()) throw std::runtime_error("unterminated string");
            const auto c = static_cast<unsigned char>(text_[at_++]);
            if (c == '"') return out;
            if (c < 0x20) throw std::runtime_error("raw control character in string");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            const char e = text_.at(at_++);
            switch (e) {
                case '"':
                case '\\':
                case '/': out += e; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    const unsigned cp = std::stoul(text_.substr(at_, 4), nullptr, 16);
                    at_ += 4;
                    // Enough for the escapes under test: ASCII controls and U+FFFD.
                    if (cp < 0x80) out += static_cast<char>(cp);
                    else out += "\xEF\xBF\xBD";
                    break;
                }
                default: throw std::runtime_error("bad escape");
            }
        }
    }

    std::string text_;
    std::size_t at_ = 0;
};

// ---------------------------------------------------------------- test-only rows

void Copy(bb::MemoryStream& source, bb::MemoryStream& destination) {
    destination.SetSize(source.Size());
    if (source.Size() > 0) std::memcpy(destination.Memory(), source.Memory(), static_cast<std::size_t>(source.Size()));
}

// Restores the source with its last byte changed.
void CopyWrongly(bb::MemoryStream& source, bb::MemoryStream& destination) {
    Copy(source, destination);
    if (destination.Size() > 0) destination.Memory()[destination.Size() - 1] ^= 0x01;
}

void Refuse(bb::MemoryStream&, bb::MemoryStream&) { throw bb::Error("The Refusing codec is not built yet"); }

int compressCalls = 0, decompressCalls = 0;
void CountedCopy(bb::MemoryStream& s, bb::MemoryStream& d) { ++compressCalls, Copy(s, d); }
void CountedRestore(bb::MemoryStream& s, bb::MemoryStream& d) { ++decompressCalls, Copy(s, d); }

// One scratch per file and codec, shared by both steps: compress adds a byte per call,
// decompress insists on finding exactly three.
void MarkScratch(bb::MemoryStream& s, bb::MemoryStream& d, bb::RunScratch& scratch) {
    scratch.bytes.push_back(1);
    Copy(s, d);
}
void CheckScratch(bb::MemoryStream& s, bb::MemoryStream& d, bb::RunScratch& scratch) {
    if (scratch.bytes.size() != 3) throw bb::Error("scratch holds " + std::to_string(scratch.bytes.size()));
    Copy(s, d);
}

const bb::CodecEntry kTestRows[] = {
    {"Good", ".good", Copy, Copy, nullptr, nullptr, false},
    {"Liar", ".liar", Copy, CopyWrongly, nullptr, nullptr, false},
    {"Refusing", ".no", Refuse, Refuse, nullptr, nullptr, false},
    {"Counted", ".cnt", CountedCopy, CountedRestore, nullptr, nullptr, false},
    {"Scratchy", ".scr", nullptr, nullptr, MarkScratch, CheckScratch, true},
};

bb::CompareOptions Options(std::vector<std::string> args) {
    args.insert(args.begin(), {"--time", "0"});
    return bb::ParseCompareArgs(args, kTestRows);
}

// ---------------------------------------------------------------- running the program

using Result = bbtest::CommandResult;
using bbtest::ShellQuote;

Result Cli(const std::string& args) { return bbtest::RunCommand(std::string(BLOCKBENCH_CLI) + " compare " + args); }

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// ---------------------------------------------------------------- options

TEST(CompareOptions, DefaultsTakeEveryRowThenMemcpy) {
    const bb::CompareOptions o = bb::ParseCompareArgs({"a.json"}, bb::CodecTable());
    ASSERT_EQ(o.codecs.size(), 7u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(o.codecs[i].label, bb::CodecTable()[i].label);
    EXPECT_EQ(o.codecs[6].label, "memcpy");
    EXPECT_EQ(o.minSeconds, 1.0);
    EXPECT_EQ(o.minLoops, 1);
    EXPECT_EQ(o.format, bb::CompareFormat::Table);
    EXPECT_TRUE(o.chartPath.empty());
    EXPECT_EQ(o.files, std::vector<std::string>{"a.json"});
}

TEST(CompareOptions, ValuesInBothSpellingsAndCodecsInTheGivenOrder) {
    const bb::CompareOptions o = bb::ParseCompareArgs({"--codecs", "zlib, MEMCPY,lz4,zlib", "--time=0.25", "--loops",
                                                       "7", "--format=CSV", "--chart", "c.SVG", "x", "--", "-dash"},
                                                      bb::CodecTable());
    ASSERT_EQ(o.codecs.size(), 3u);
    EXPECT_EQ(o.codecs[0].label, "ZLib");
    EXPECT_EQ(o.codecs[1].label, "memcpy");
    EXPECT_EQ(o.codecs[2].label, "LZ4");
    EXPECT_EQ(o.minSeconds, 0.25);
    EXPECT_EQ(o.minLoops, 7);
    EXPECT_EQ(o.format, bb::CompareFormat::Csv);
    EXPECT_EQ(o.chartPath, "c.SVG");
    EXPECT_EQ(o.files, (std::vector<std::string>{"x", "-dash"}));
}

TEST(CompareOptions, UsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--time", "0"},
        {"--bogus", "f"},
        {"-x", "f"},
        {"--codecs", "lz5", "f"},
        {"--codecs", "lz4,,zlib", "f"},
        {"--codecs="},
        {"--time", "-1", "f"},
        {"--time", "1s", "f"},
        {"--time", "nan", "f"},
        {"--time", "inf", "f"},
        {"--loops", "0", "f"},
        {"--loops", "2.5", "f"},
        {"--loops", "99999999999999999999", "f"},
        {"--format", "xml", "f"},
        {"--chart=", "f"},
        {"--chart", "c.png", "f"},
        {"--chart", "svg", "f"},
        {"f", "--loops"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args) shown += a + ' ';
        EXPECT_THROW(bb::ParseCompareArgs(args, bb::CodecTable()), bb::UsageError) << shown;
    }
}

// ---------------------------------------------------------------- measuring

TEST(CompareMeasure, WrongRestoreAndFailingStepAreCaughtAndTheRestStillRun) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "a.bin", bbtest::RandomBytes(300, 1));
    std::ostringstream out, err;
    const int status =
        bb::RunCompare(Options({"--codecs", "liar,refusing,good", "--format", "csv", dir / "a.bin"}), out, err);
    EXPECT_EQ(status, 1);
    const auto lines = Lines(out.str());
    ASSERT_EQ(lines.size(), 4u) << out.str();
    EXPECT_NE(lines[1].find(",Liar,300,300,1.0000,"), std::string::npos) << lines[1];
    EXPECT_TRUE(lines[1].ends_with(",false")) << lines[1];
    EXPECT_TRUE(lines[2].ends_with(",Refusing,300,,,,,false")) << lines[2];
    EXPECT_TRUE(lines[3].ends_with(",true"));
    EXPECT_NE(err.str().find("Liar: restored bytes differ from the source (first difference at byte 299)"),
              std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find("Refusing compress failed: The Refusing codec is not built yet"), std::string::npos)
        << err.str();

    std::ostringstream quiet;
    EXPECT_EQ(bb::RunCompare(Options({"--codecs", "good,memcpy", dir / "a.bin"}), out, quiet), 0);
    EXPECT_EQ(quiet.str(), "");
}

TEST(CompareMeasure, StepsRunAtLeastLoopsTimesAndScratchIsPerFileAndCodec) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "a", std::string("abc"));
    bbtest::WriteFile(dir / "b", std::string("defg"));
    compressCalls = decompressCalls = 0;
    std::ostringstream err;
    bool ok = false;
    const auto rows =
        bb::MeasureCompare(Options({"--loops", "3", "--codecs", "counted,scratchy", dir / "a", dir / "b"}), err, ok);
    EXPECT_TRUE(ok) << err.str();
    EXPECT_EQ(compressCalls, 6);
    EXPECT_EQ(decompressCalls, 6);
    ASSERT_EQ(rows.size(), 4u);
    for (const auto& row : rows) EXPECT_TRUE(row.verified) << row.file << ' ' << row.codec;
}

TEST(CompareMeasure, EmptyFileHasNoRatio) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "empty", std::string());
    std::ostringstream err;
    bool ok = false;
    const auto rows = bb::MeasureCompare(Options({"--codecs", "memcpy", dir / "empty"}), err, ok);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(rows[0].verified);
    EXPECT_EQ(rows[0].compressedBytes, 0);
    EXPECT_FALSE(rows[0].ratio.has_value());
}

// ---------------------------------------------------------------- formats

std::vector<bb::CompareRow> SampleRows() {
    bb::CompareRow plain{"data.json", "LZ4", 1000, 352, 0.352, 512.5, 2048.25, true, false};
    bb::CompareRow odd{"we\"ird\\,na|me\n\x01\xff.bin", "Liar", 10, 10, 1.0, 1.0, 2.0, false, false};
    bb::CompareRow failed{"data.json",  "Snappy",     1000,  std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt, false, true};
    return {plain, odd, failed};
}

std::string Format(bb::CompareFormat format) {
    std::ostringstream out;
    bb::WriteCompareRows(SampleRows(), format, out);
    return out.str();
}

TEST(CompareFormats, JsonParsesWithTheKeysAndValues) {
    const Json doc = JsonReader(Format(bb::CompareFormat::Json)).ReadDocument();
    const auto& list = std::get<std::vector<Json>>(doc.value);
    ASSERT_EQ(list.size(), 3u);
    const char* keys[] = {"file",  "codec",         "source_bytes",    "compressed_bytes",
                          "ratio", "compress_mbps", "decompress_mbps", "verified"};
    for (const Json& item : list) {
        const auto& object = std::get<std::map<std::string, Json>>(item.value);
        EXPECT_EQ(object.size(), 8u);
        for (const char* key : keys) EXPECT_TRUE(object.count(key)) << key;
    }
    const auto& first = std::get<std::map<std::string, Json>>(list[0].value);
    EXPECT_EQ(std::get<std::string>(first.at("codec").value), "LZ4");
    EXPECT_EQ(std::get<double>(first.at("source_bytes").value), 1000);
    EXPECT_EQ(std::get<double>(first.at("compressed_bytes").value), 352);
    EXPECT_EQ(std::get<double>(first.at("ratio").value), 0.352);
    EXPECT_EQ(std::get<double>(first.at("decompress_mbps").value), 2048.25);
    EXPECT_EQ(std::get<bool>(first.at("verified").value), true);
    const auto& odd = std::get<std::map<std::string, Json>>(list[1].value);
    EXPECT_EQ(std::get<std::string>(odd.at("file").value), "we\"ird\\,na|me\n\x01\xEF\xBF\xBD.bin");
    const auto& failed = std::get<std::map<std::string, Json>>(list[2].value);
    EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(failed.at("compress_mbps").value));
    EXPECT_EQ(std::get<bool>(failed.at("verified").value), false);

    std::ostringstream none;
    bb::WriteCompareRows({}, bb::CompareFormat::Json, none);
    EXPECT_TRUE(std::get<std::vector<Json>>(JsonReader(none.str()).ReadDocument().value).empty());
}

TEST(CompareFormats, JsonEscape) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain.txt", "plain.txt"},
        {"a\"b\\c", "a\\\"b\\\\c"},
        {"\n\t\r\b\f", "\\n\\t\\r\\b\\f"},
        {std::string("\x00\x1f", 2), "\\u0000\\u001F"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"\xFF", "\xEF\xBF\xBD"},
        {"\xC3", "\xEF\xBF\xBD"},                                  // cut short
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
    };
    for (const auto& [in, expected] : cases) EXPECT_EQ(bb::JsonEscape(in), expected) << in;
}

TEST(CompareFormats, CsvHasAHeaderAndOneQuotedLinePerRow) {
    const std::string csv = Format(bb::CompareFormat::Csv);
    EXPECT_EQ(csv,
              "file,codec,source_bytes,compressed_bytes,ratio,compress_mbps,decompress_mbps,verified\n"
              "data.json,LZ4,1000,352,0.3520,512.50,2048.25,true\n"
              "\"we\"\"ird\\,na|me\n\x01\xff.bin\",Liar,10,10,1.0000,1.00,2.00,false\n"
              "data.json,Snappy,1000,,,,,false\n");
}

TEST(CompareFormats, TableAndMarkdownHaveOneLinePerRow) {
    const auto table = Lines(Format(bb::CompareFormat::Table));
    ASSERT_EQ(table.size(), 5u);  // heading, rule, three rows
    EXPECT_TRUE(table[0].starts_with("file"));
    EXPECT_EQ(table[1].find_first_not_of('-'), std::string::npos);
    // Columns line up: every row's codec starts where the heading's does.
    const std::size_t codecColumn = table[0].find("codec");
    EXPECT_EQ(table[2].substr(codecColumn, 4), "LZ4 ");
    EXPECT_EQ(table[4].substr(codecColumn, 7), "Snappy ");
    EXPECT_NE(table[3].find("we\"ird\\,na|me\\x0A\\x01"), std::string::npos) << table[3];
    EXPECT_TRUE(table[2].ends_with("yes"));
    EXPECT_TRUE(table[3].ends_with("NO"));
    EXPECT_TRUE(table[4].ends_with("failed"));
    EXPECT_NE(table[4].find(" - "), std::string::npos);

    const auto md = Lines(Format(bb::CompareFormat::Markdown));
    ASSERT_EQ(md.size(), 5u);  // heading, alignment, three rows
    EXPECT_EQ(md[1], "| --- | --- | ---: | ---: | ---: | ---: | ---: | --- |");
    for (const std::string& line : md) {
        std::size_t bars = 0;
        for (std::size_t i = 0; i < line.size(); ++i) bars += line[i] == '|' && (i == 0 || line[i - 1] != '\\');
        EXPECT_EQ(bars, 9u) << line;
    }
    EXPECT_EQ(md[2], "| data.json | LZ4 | 1000 | 352 | 0.3520 | 512.50 | 2048.25 | yes |");
}

TEST(CompareChart, StandaloneSvgWithEscapedNamesAndTwoMarkersPerCodec) {
    const std::string svg = bb::CompareChartSvg(SampleRows());
    EXPECT_TRUE(
        svg.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\""));
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
    EXPECT_NE(svg.find("we&quot;ird\\,na|me\n\xEF\xBF\xBD\xEF\xBF\xBD.bin"), std::string::npos);
    EXPECT_EQ(svg.find('\x01'), std::string::npos);
    // Two points with figures, plus the legend's two sample markers per panel (two panels).
    std::size_t circles = 0, triangles = 0;
    for (std::size_t at = 0; (at = svg.find("<circle", at)) != std::string::npos; ++at) ++circles;
    for (std::size_t at = 0; (at = svg.find("<path", at)) != std::string::npos; ++at) ++triangles;
    EXPECT_EQ(circles, 2u + 2u);
    EXPECT_EQ(triangles, 2u + 2u);
}

// The baseline's marks lie whole inside the plot's frame, however fast memcpy ran.
TEST(CompareChart, BaselineMarksStayInsideThePlot) {
    std::vector<bb::CompareRow> rows = SampleRows();
    rows.push_back({"data.json", "memcpy", 1000, 1000, 1.0, 99000.0, 99900.0, true, false});
    const std::string svg = bb::CompareChartSvg(rows);
    const auto number = [&](std::size_t at) { return std::stod(svg.substr(at)); };
    const std::size_t frame = svg.find("<rect x=\"78.0\" y=\"");
    ASSERT_NE(frame, std::string::npos);
    const double top = number(frame + std::strlen("<rect x=\"78.0\" y=\""));
    const std::size_t circle = svg.find("<title>memcpy, compress");
    const std::size_t cy = svg.rfind("cy=\"", circle);
    ASSERT_NE(circle, std::string::npos);
    EXPECT_GT(number(cy + 4) - 5, top + 2);  // the disc's radius, a gap
    const std::size_t triangle = svg.rfind("<path d=\"M", svg.find("<title>memcpy, decompress"));
    const std::size_t apex = svg.find(' ', triangle + 10);
    EXPECT_GT(number(apex + 1) - 2.1, top + 2);  // the stroke's mitred tip, a gap
}

// ---------------------------------------------------------------- the command

TEST(CompareCommand, UsageErrorsExitTwo) {
    for (const char* args : {"", "--nope f", "--codecs lz5 f", "--time x f", "--loops -3 f", "--format yaml f"}) {
        const Result r = Cli(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find("Usage:"), std::string::npos) << args;
        EXPECT_EQ(r.out, "") << args;
    }
}

TEST(CompareCommand, UnreadableFileExitsOneAndTheOthersAreStillReported) {
    bbtest::TempDir dir;
    bbtest::TempDir elsewhere;
    bbtest::WriteFile(dir / "one.json", std::string("{\"a\": 1}"));
    bbtest::WriteFile(dir / "two.json", std::string("[1, 2, 3]"));
    const std::string chart = elsewhere / "chart.svg";
    const Result r =
        Cli("--time 0 --codecs memcpy --format json --chart " + ShellQuote(chart) + " " + ShellQuote(dir / "one.json") +
            " " + ShellQuote(dir / "missing.json") + " " + ShellQuote(dir / "two.json"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Cannot open file \"" + (dir / "missing.json") + "\". No such file or directory.\n");
    const Json doc = JsonReader(r.out).ReadDocument();
    const auto& list = std::get<std::vector<Json>>(doc.value);
    ASSERT_EQ(list.size(), 2u) << r.out;
    EXPECT_EQ(std::get<std::string>(std::get<std::map<std::string, Json>>(list[1].value).at("file").value),
              dir / "two.json");
    EXPECT_TRUE(fs::exists(chart));
    // Nothing is written beside the sources.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 2u);
}

}  // namespace
