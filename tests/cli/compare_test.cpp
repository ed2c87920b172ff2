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
#include <unistd.h>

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

// ---------------------------------------------------------------- test-only codecs

// Copies, or (liar) restores with the last byte changed, or (refusing) throws.
class FakeCodec final : public bb::BlockCodec {
public:
    explicit FakeCodec(char kind) : kind_(kind) {}
    std::size_t CompressBound(std::size_t n) const override { return n; }
    std::size_t Compress(const std::uint8_t* s, std::size_t n, std::uint8_t* d, std::size_t) override {
        if (kind_ == 'r') throw bb::Error("The Refusing codec is not built yet");
        if (n > 0) std::memcpy(d, s, n);
        return n;
    }
    std::size_t Decompress(const std::uint8_t* b, std::size_t length, std::uint8_t* d, std::size_t) override {
        if (length > 0) std::memcpy(d, b, length);
        if (kind_ == 'l' && length > 0) d[length - 1] ^= 0x01;
        return length;
    }

private:
    char kind_;
};

std::string NoVersion() { return "1.0"; }
template <char kKind>
std::unique_ptr<bb::BlockCodec> MakeFake(int) {
    return std::make_unique<FakeCodec>(kKind);
}

const bb::CatalogueCodec kTestCatalogue[] = {
    {"Good", "test", NoVersion, true, 1, 9, 5, "", 1u << 30, MakeFake<'g'>},
    {"Liar", "test", NoVersion, false, 0, 0, 0, "", 1u << 30, MakeFake<'l'>},
    {"Refusing", "test", NoVersion, false, 0, 0, 0, "", 1u << 30, MakeFake<'r'>},
    {"Counted", "test", NoVersion, false, 0, 0, 0, "", 1u << 30, MakeFake<'c'>},
};

bb::CompareOptions Options(std::vector<std::string> args) {
    args.insert(args.begin(), {"--time", "0"});
    return bb::ParseCompareArgs(args, kTestCatalogue);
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

std::vector<std::string> Labels(const bb::CompareOptions& o) {
    std::vector<std::string> labels;
    for (const auto& c : o.codecs) labels.push_back(c.label);
    return labels;
}

TEST(CompareOptions, DefaultsTakeEveryRowThenMemcpy) {
    const bb::CompareOptions o = bb::ParseCompareArgs({"a.json"}, bb::Catalogue());
    ASSERT_EQ(o.codecs.size(), 7u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(o.codecs[i].label, bb::CodecTable()[i].label);
        EXPECT_EQ(o.codecs[i].row, &bb::CodecTable()[i]);  // the row's container is checked too
    }
    EXPECT_EQ(o.codecs[5].level, 1);  // ZLib's row deflates at level 1
    EXPECT_EQ(o.codecs[6].label, "memcpy");
    EXPECT_EQ(o.minSeconds, 1.0);
    EXPECT_EQ(o.minLoops, 1);
    EXPECT_EQ(o.format, bb::CompareFormat::Table);
    EXPECT_TRUE(o.chartPath.empty());
    EXPECT_EQ(o.blockSizes, std::vector<std::int64_t>{0});
    EXPECT_EQ(o.threads, 1u);
    EXPECT_EQ(o.files, std::vector<std::string>{"a.json"});
}

TEST(CompareOptions, ValuesInBothSpellingsAndCodecsInTheGivenOrder) {
    const bb::CompareOptions o = bb::ParseCompareArgs(
        {"--codecs", "zlib, MEMCPY,lz4,zlib", "--time=0.25", "--loops", "7", "--format=CSV", "--chart", "c.SVG",
         "--block", "4K,64k,1M,4K", "--threads=2", "--sort", "ratio", "x", "--", "-dash"},
        bb::Catalogue());
    EXPECT_EQ(Labels(o), (std::vector<std::string>{"ZLib", "memcpy", "LZ4"}));
    EXPECT_EQ(o.minSeconds, 0.25);
    EXPECT_EQ(o.minLoops, 7);
    EXPECT_EQ(o.format, bb::CompareFormat::Csv);
    EXPECT_EQ(o.chartPath, "c.SVG");
    EXPECT_EQ(o.blockSizes, (std::vector<std::int64_t>{4096, 65536, 1 << 20}));
    EXPECT_EQ(o.threads, 2u);
    EXPECT_EQ(o.sort, bb::SortKey::Ratio);
    EXPECT_EQ(o.files, (std::vector<std::string>{"x", "-dash"}));
}

TEST(CompareOptions, LevelsAsListsAndSeveralWords) {
    const bb::CompareOptions o =
        bb::ParseCompareArgs({"--codecs", "good:1,3,9", "liar", "good:3,counted", "file", "good"}, kTestCatalogue);
    EXPECT_EQ(Labels(o), (std::vector<std::string>{"Good:1", "Good:3", "Good:9", "Liar", "Counted"}));
    EXPECT_EQ(o.codecs[2].level, 9);
    EXPECT_EQ(o.files, (std::vector<std::string>{"file", "good"}));
    const bb::CompareOptions all = bb::ParseCompareArgs({"--codecs", "all", "f"}, kTestCatalogue);
    EXPECT_EQ(Labels(all), (std::vector<std::string>{"Good:5", "Liar", "Refusing", "Counted", "memcpy"}));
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
        {"--codecs", "zstd:99", "f"},
        {"--codecs", "zstd:x", "f"},
        {"--codecs", "SynLZ:1", "f"},
        {"--time", "-1", "f"},
        {"--time", "1s", "f"},
        {"--time", "nan", "f"},
        {"--time", "inf", "f"},
        {"--loops", "0", "f"},
        {"--loops", "2.5", "f"},
        {"--loops", "99999999999999999999", "f"},
        {"--format", "xml", "f"},
        {"--chart=", "f"},
        {"--chart", "notsvg.png", "f"},
        {"--block", "0", "f"},
        {"--block", "2G", "f"},
        {"--block", "4K,", "f"},
        {"--block", "4X", "f"},
        {"--block", "1099511627776G", "f"},
        {"--threads", "0", "f"},
        {"--threads", "100000", "f"},
        {"--sort", "size", "f"},
        {"--pin", "-1", "f"},
        {"--pin", "100000", "f"},
        {"--chart", "svg", "f"},
        {"f", "--loops"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args) shown += a + ' ';
        EXPECT_THROW(bb::ParseCompareArgs(args, bb::Catalogue()), bb::UsageError) << shown;
    }
    try {
        bb::ParseCompareArgs({"--codecs", "zstdd", "f"}, bb::Catalogue());
    } catch (const bb::UsageError& e) {
        EXPECT_NE(std::string(e.what()).find("zstd"), std::string::npos) << "lists what exists: " << e.what();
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
    EXPECT_NE(lines[1].find(",false,"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(",Refusing,300,,,,,false,"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find(",Good:5,300,300,1.0000,"), std::string::npos) << lines[3];
    EXPECT_NE(lines[3].find(",true,5,0,1,false,"), std::string::npos) << lines[3];
    EXPECT_NE(err.str().find("Liar: restored bytes differ from the source (first difference at byte 299)"),
              std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find("Refusing compress failed: The Refusing codec is not built yet"), std::string::npos)
        << err.str();

    std::ostringstream quiet;
    EXPECT_EQ(bb::RunCompare(Options({"--codecs", "good,memcpy", dir / "a.bin"}), out, quiet), 0);
    EXPECT_EQ(quiet.str().find("failed"), std::string::npos) << quiet.str();
}

// ---------------------------------------------------------------- formats

bb::CompareRow MadeRow(std::string file, std::string codec, std::int64_t source, std::optional<std::int64_t> compressed,
                       std::optional<double> ratio, std::optional<double> c, std::optional<double> d, bool verified,
                       bool failed) {
    bb::CompareRow row;
    row.file = std::move(file);
    row.codec = std::move(codec);
    row.sourceBytes = source;
    row.compressedBytes = compressed;
    row.ratio = ratio;
    row.compressMBps = c;
    row.decompressMBps = d;
    row.verified = verified;
    row.failed = failed;
    return row;
}

std::vector<bb::CompareRow> SampleRows() {
    return {MadeRow("data.json", "LZ4", 1000, 352, 0.352, 512.5, 2048.25, true, false),
            MadeRow("we\"ird\\,na|me\n\x01\xff.bin", "Liar", 10, 10, 1.0, 1.0, 2.0, false, false),
            MadeRow("data.json", "Snappy", 1000, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, true)};
}

std::string Format(bb::CompareFormat format) {
    std::ostringstream out;
    bb::WriteCompareRows(SampleRows(), format, out);
    return out.str();
}

const std::vector<Json>& RowsOf(const Json& doc) {
    return std::get<std::vector<Json>>(std::get<std::map<std::string, Json>>(doc.value).at("rows").value);
}

TEST(CompareFormats, JsonParsesWithTheKeysAndValues) {
    const Json doc = JsonReader(Format(bb::CompareFormat::Json)).ReadDocument();
    const auto& list = RowsOf(doc);
    ASSERT_EQ(list.size(), 3u);
    const char* keys[] = {"file",
                          "codec",
                          "source_bytes",
                          "compressed_bytes",
                          "ratio",
                          "compress_mbps",
                          "decompress_mbps",
                          "verified",
                          "level",
                          "block_size",
                          "threads",
                          "all_files",
                          "pareto_compress",
                          "pareto_decompress",
                          "compress",
                          "decompress"};
    for (const Json& item : list) {
        const auto& object = std::get<std::map<std::string, Json>>(item.value);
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
    EXPECT_TRUE(RowsOf(JsonReader(none.str()).ReadDocument()).empty());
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
    const auto csv = Lines(Format(bb::CompareFormat::Csv));
    ASSERT_EQ(csv.size(), 5u);  // the odd name's line end is quoted, so it spans two lines
    EXPECT_TRUE(
        csv[0].starts_with("file,codec,source_bytes,compressed_bytes,ratio,compress_mbps,decompress_mbps,"
                           "verified,level,block_size,threads,all_files,compress_fastest_mbps,"))
        << csv[0];
    EXPECT_TRUE(csv[1].starts_with("data.json,LZ4,1000,352,0.3520,512.50,2048.25,true,,0,1,false,512.50,")) << csv[1];
    EXPECT_TRUE(csv[2].starts_with("\"we\"\"ird\\,na|me")) << csv[2];
    EXPECT_TRUE(csv[3].starts_with("\x01\xff.bin\",Liar,10,10,1.0000,1.00,2.00,false,")) << csv[3];
    EXPECT_TRUE(csv[4].starts_with("data.json,Snappy,1000,,,,,false,")) << csv[4];
    const auto fields = [](const std::string& line) { return std::count(line.begin(), line.end(), ',') + 1; };
    EXPECT_EQ(fields(csv[0]), fields(csv[1]));
    EXPECT_EQ(fields(csv[0]), fields(csv[4]));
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
    EXPECT_EQ(md[1], "| --- | --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | --- |");
    for (const std::string& line : md) {
        std::size_t bars = 0;
        for (std::size_t i = 0; i < line.size(); ++i) bars += line[i] == '|' && (i == 0 || line[i - 1] != '\\');
        EXPECT_EQ(bars, 11u) << line;
    }
    EXPECT_EQ(md[2], "| data.json | LZ4 | 1000 | 352 | 0.3520 | 512.50 | - | 2048.25 | - | yes |");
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
    rows.push_back(MadeRow("data.json", "memcpy", 1000, 1000, 1.0, 99000.0, 99900.0, true, false));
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
    // Beside the failure only a warning about a busy machine may stand.
    for (const std::string& line : Lines(r.err)) {
        if (!line.starts_with("warning: ")) {
            EXPECT_EQ(line, "Cannot open file \"" + (dir / "missing.json") + "\". No such file or directory.");
        }
    }
    EXPECT_NE(r.err.find("Cannot open file"), std::string::npos);
    const Json doc = JsonReader(r.out).ReadDocument();
    const auto& list = RowsOf(doc);
    ASSERT_EQ(list.size(), 3u) << r.out;  // two files and their "all files" row
    const auto fileOf = [&](std::size_t i) {
        return std::get<std::string>(std::get<std::map<std::string, Json>>(list[i].value).at("file").value);
    };
    EXPECT_EQ(fileOf(1), dir / "two.json");
    EXPECT_EQ(fileOf(2), "all files");
    const auto& top = std::get<std::map<std::string, Json>>(doc.value);
    EXPECT_EQ(top.count("machine"), 1u);
    EXPECT_TRUE(fs::exists(chart));
    // Nothing is written beside the sources.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 2u);
}

// An earlier run's JSON as the baseline: every row gets its change; Markdown says what it ran on;
// --sort orders by ratio.
// Threads beyond the blocks are said on the error stream; the figures still come.
TEST(CompareCommand, ThreadsWithoutBlocksToRunAreTold) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "five", std::string("12345"));
    const std::string file = ShellQuote(dir / "five");
    const Result one = Cli("--time 0 --threads 4 --codecs memcpy " + file);
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_NE(one.err.find("five: one block runs on one thread; give --block SIZE to use 4 threads"), std::string::npos)
        << one.err;
    const Result some = Cli("--time 0 --threads 4 --block 2 --codecs memcpy " + file);
    EXPECT_NE(some.err.find("five: 3 blocks keep 3 of 4 threads busy"), std::string::npos) << some.err;
    const Result enough = Cli("--time 0 --threads 4 --block 1 --codecs memcpy " + file);
    EXPECT_EQ(enough.err.find("thread"), std::string::npos) << enough.err;
}

TEST(CompareCommand, BaselineSortAndWhatWasMeasured) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "s.json", bbtest::SampleJson());
    const std::string codecs = "--time 0 --codecs memcpy,SynLZ " + ShellQuote(dir / "s.json");
    const Result old = Cli("--format json " + codecs);
    ASSERT_EQ(old.status, 0) << old.err;
    bbtest::WriteFile(dir / "old.json", old.out);
    EXPECT_EQ(bb::ReadCompareJson(old.out).size(), 2u);

    const Result now = Cli("--sort ratio --baseline " + ShellQuote(dir / "old.json") + " " + codecs);
    ASSERT_EQ(now.status, 0) << now.err;
    const auto lines = Lines(now.out);
    ASSERT_EQ(lines.size(), 4u) << now.out;
    EXPECT_NE(lines[0].find("change"), std::string::npos) << lines[0];
    EXPECT_NE(lines[2].find("SynLZ"), std::string::npos) << "smallest ratio first: " << now.out;
    for (std::size_t i = 2; i < 4; ++i) EXPECT_NE(lines[i].find('%'), std::string::npos) << lines[i];

    const Result md = Cli("--format markdown " + codecs);
    EXPECT_TRUE(md.out.starts_with("Measured on ")) << md.out;
    EXPECT_NE(md.out.find("Libraries: SynLZ "), std::string::npos) << md.out;
    // The timing's own cost, so that a reader sees the floor under the figures.
    EXPECT_NE(md.out.find("Timing floor: a clock reading "), std::string::npos) << md.out;
    EXPECT_NE(old.out.find("\"clock_ns\": "), std::string::npos) << old.out;
    EXPECT_NE(old.out.find("\"handoff_ns\": "), std::string::npos) << old.out;

    // Not our JSON, not JSON at all, or nested past any run's depth: refused with a message.
    for (const std::string& text : {std::string("[1, 2"), std::string(100000, '['), std::string("{\"rows\": 3}")})
        EXPECT_THROW(bb::ReadCompareJson(text), bb::Error) << text.substr(0, 20);
    const Result bad = Cli("--baseline " + ShellQuote(dir / "s.json") + " " + codecs);
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("Not a compare JSON file"), std::string::npos) << bad.err;
}

}  // namespace
