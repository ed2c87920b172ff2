/*
 * Tests the compare command at two levels: in process, by calling its option parser, measuring
 * run, row writers, chart and baseline reader directly, and from outside, by running the built
 * program and looking at its exit status and both output streams. JSON output is checked with a
 * small reader of the tests' own, so a mistake in the program's reader cannot hide one in its
 * writer. Fake codecs that copy, corrupt or throw make failures repeatable, and hand-made rows
 * with fixed figures give the writers and the chart predictable text. Tests that touch the disk
 * work in temporary folders.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <variant>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/compare_command.h"
#include "core/heap.h"
#include "support/test_support.h"
#include "support/unprivileged.h"

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- a small JSON reader

// Just enough JSON to check what the json format prints: it rejects anything malformed.
struct Json {
    // The alternative held is the value's JSON type, so std::get on the wrong one throws and fails
    // the test instead of converting quietly. Numbers are held as double, which is exact for whole
    // numbers up to 2^53.
    std::variant<std::nullptr_t, bool, double, std::string, std::vector<Json>, std::map<std::string, Json>> value;
};

// A recursive-descent reader over one text. at_ is the only state: each step leaves it just behind
// what it consumed, and nothing moves it back, so an instance reads one document. Errors are
// exceptions, which gtest reports as a failure of the running test.
class JsonReader {
public:
    explicit JsonReader(std::string text) : text_(std::move(text)) {}

    // A value followed by anything but blanks is an error, so two documents written one after the
    // other, or stray output behind the JSON, do not pass.
    Json ReadDocument() {
        Json v = Read();
        Blanks();
        if (at_ != text_.size()) throw std::runtime_error("text after the value");
        return v;
    }

private:
    // Only the four characters that JSON counts as white space; isspace would also let through a
    // vertical tab or a form feed.
    void Blanks() {
        while (at_ < text_.size() && std::string_view(" \t\r\n").find(text_[at_]) != std::string_view::npos) ++at_;
    }
    // Returns the next character that is no blank without consuming it. at_ then stands exactly on
    // that character, which is why callers can step over it with a plain ++at_. Running out of
    // text throws, so callers need no check for the end.
    char Peek() {
        Blanks();
        if (at_ >= text_.size()) throw std::runtime_error("unexpected end");
        return text_[at_];
    }
    // compare() clips to the text that is left, so a cut-off "tru" is unequal to "true" and throws
    // rather than reading past the end. What follows the word is left to the caller, which wants a
    // comma, a closing bracket or the end there.
    void Expect(std::string_view word) {
        if (text_.compare(at_, word.size(), word) != 0) throw std::runtime_error("expected " + std::string(word));
        at_ += word.size();
    }
    // Picks the kind of value from its first character and recurses for the members of objects and
    // lists. On return at_ is just behind the value, possibly in front of blanks.
    Json Read() {
        const char c = Peek();
        if (c == '{') {
            ++at_;
            std::map<std::string, Json> object;
            // An empty object is recognised only here, straight after the opening brace. In
            // {"a":1,} the brace after the comma meets the check for a key inside the loop and is
            // refused.
            if (Peek() == '}') return ++at_, Json{object};
            while (true) {
                if (Peek() != '"') throw std::runtime_error("key expected");
                std::string key = String();
                if (Peek() != ':') throw std::runtime_error("colon expected");
                ++at_;
                // The value is read before emplace runs, and key is passed as an lvalue, so it is
                // still intact for the message. A repeated key would otherwise be dropped without
                // a sign, as emplace keeps the first entry.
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
            // As with objects, only a bracket right after the opening one makes an empty list. In
            // [1,] the call to Read meets the bracket as a value, finds no digits, and std::stod
            // throws.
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
        // Whatever starts no other kind of value is tried as a number. The characters are gathered
        // loosely first and judged by std::stod, which throws when there is no number at all, for
        // instance for a bare word such as nan.
        const std::size_t start = at_;
        if (text_[at_] == '-') ++at_;
        while (at_ < text_.size() && std::string_view("0123456789.eE+-").find(text_[at_]) != std::string_view::npos)
            ++at_;
        std::size_t used = 0;
        const double number = std::stod(text_.substr(start, at_ - start), &used);
        // std::stod stops at the first character it cannot use: for "1.2.3" it takes 3 of the 5
        // characters gathered, and the difference gives the malformed number away.
        if (used != at_ - start) throw std::runtime_error("bad number");
        return Json{number};
    }
    // Expects at_ on the opening quote, which both callers have seen through Peek, and leaves it
    // behind the closing one. Blanks are not skipped inside, as they belong to the string.
    std::string String() {
        ++at_;
        std::string out;
        while (true) {
            if (at_ >= text_.size()) throw std::runtime_error("unterminated string");
            // The cast matters for the control character check below: where char is signed, bytes
            // of UTF-8 text from 0x80 up would be negative, and so less than 0x20.
            const auto c = static_cast<unsigned char>(text_[at_++]);
            if (c == '"') return out;
            if (c < 0x20) throw std::runtime_error("raw control character in string");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            // at() throws std::out_of_range when the text ends right behind a backslash, where
            // operator[] would hand back a terminating NUL or worse.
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
    // The kind decides the behaviour: 'l' damages what it restores, 'r' throws when compressing,
    // and any other letter copies faithfully both ways.
    explicit FakeCodec(char kind) : kind_(kind) {}
    // Copying never grows the data, so the bound is the input's own length, and the ratio of such
    // a codec is 1.0000 in the rows the tests look for.
    std::size_t CompressBound(std::size_t n) const override { return n; }
    std::size_t Compress(const std::uint8_t* s, std::size_t n, std::uint8_t* d, std::size_t) override {
        // The measuring test looks for this sentence on the error stream, so the two texts have to
        // change together.
        if (kind_ == 'r') throw bb::Error("The Refusing codec is not built yet");
        // An empty input may come with a null pointer, and memcpy on null is undefined even for a
        // length of zero.
        if (n > 0) std::memcpy(d, s, n);
        return n;
    }
    std::size_t Decompress(const std::uint8_t* b, std::size_t length, std::uint8_t* d, std::size_t) override {
        if (length > 0) std::memcpy(d, b, length);
        // Flipping a bit changes the byte whatever it held, so the damage is certain for any data.
        // Hitting the last byte makes a comparison that stops early miss it; for 300 bytes the
        // first difference is at 299.
        if (kind_ == 'l' && length > 0) d[length - 1] ^= 0x01;
        return length;
    }

private:
    char kind_;
};

// The catalogue rows hold a function for the version, not a string, so the fake codecs need one to
// point at.
std::string NoVersion() { return "1.0"; }
template <char kKind>
std::unique_ptr<bb::BlockCodec> MakeFake(int) {
    // With the kind as a template argument, each kind gets a plain function of its own that fits
    // the table's entry, with no captured state. The level parameter is unnamed because copying
    // has no levels.
    return std::make_unique<FakeCodec>(kKind);
}

// Good is the one entry that takes levels, so a plain "good" turns into "Good:5" while the others
// keep their bare name. The entries' order is the order in which "all" lists them.
const bb::CatalogueCodec kTestCatalogue[] = {
    {"Good", "test", NoVersion, true, 1, 9, 5, "", 1u << 30, MakeFake<'g'>},
    {"Liar", "test", NoVersion, false, 0, 0, 0, "", 1u << 30, MakeFake<'l'>},
    {"Refusing", "test", NoVersion, false, 0, 0, 0, "", 1u << 30, MakeFake<'r'>},
    {"Counted", "test", NoVersion, false, 0, 0, 0, "", 1u << 30, MakeFake<'c'>},
};

// Asks for no minimum time, which keeps the measuring tests quick: with the default of one loop a
// single pass is enough. The words go in front so that file names given by the test stay at the
// end. The vector is taken by value because it is changed here.
bb::CompareOptions Options(std::vector<std::string> args) {
    args.insert(args.begin(), {"--time", "0"});
    return bb::ParseCompareArgs(args, kTestCatalogue);
}

// ---------------------------------------------------------------- running the program

using Result = bbtest::CommandResult;
using bbtest::ShellQuote;

// args becomes part of a command line as it stands, so several words can be given at once, but a
// path has to go through ShellQuote first.
Result Cli(const std::string& args) { return bbtest::RunCommand(std::string(BLOCKBENCH_CLI) + " compare " + args); }

// A line end at the very end of the text adds no empty line, so the size is the number of lines
// printed. A quoted line end inside a CSV field does split here.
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
    // This has to be an ASSERT: the loop and the checks below index the list, and would read past
    // its end if it were shorter. Seven is the six window codecs and memcpy.
    ASSERT_EQ(o.codecs.size(), 7u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(o.codecs[i].label, bb::WindowCodecs()[i]->window->label);
        // Compares addresses, not contents: ContainerRow must point at the catalogue's own row, so
        // an equal copy of it would fail.
        EXPECT_EQ(bb::ContainerRow(o.codecs[i]), &*bb::WindowCodecs()[i]->window);  // the container is checked too
    }
    EXPECT_EQ(o.codecs[5].level, 1);  // ZLib's row deflates at level 1
    EXPECT_EQ(o.codecs[6].label, "memcpy");
    EXPECT_EQ(o.minSeconds, 1.0);
    EXPECT_EQ(o.minLoops, 1);
    EXPECT_EQ(o.format, bb::CompareFormat::Table);
    EXPECT_TRUE(o.chartPath.empty());
    // Zero stands for no splitting, the whole file as one block; a size of 0 given by the user is
    // refused, as the usage errors below show.
    EXPECT_EQ(o.blockSizes, std::vector<std::int64_t>{0});
    EXPECT_EQ(o.threads, 1u);
    EXPECT_EQ(o.files, std::vector<std::string>{"a.json"});
}

TEST(CompareOptions, ValuesInBothSpellingsAndCodecsInTheGivenOrder) {
    const bb::CompareOptions o = bb::ParseCompareArgs(
        {"--codecs", "zlib, MEMCPY,lz4,zlib", "--time=0.25", "--loops", "7", "--format=CSV", "--chart", "c.SVG",
         "--block", "4K,64k,1M,4K", "--threads=2", "--sort", "ratio", "x", "--", "-dash"},
        bb::Catalogue());
    // Names match whatever their case and come out in the catalogue's spelling. The blank after
    // the comma is dropped, and the second zlib adds no second row: the first mention sets the
    // position.
    EXPECT_EQ(Labels(o), (std::vector<std::string>{"ZLib", "memcpy", "LZ4"}));
    EXPECT_EQ(o.minSeconds, 0.25);
    EXPECT_EQ(o.minLoops, 7);
    EXPECT_EQ(o.format, bb::CompareFormat::Csv);
    EXPECT_EQ(o.chartPath, "c.SVG");
    // The suffixes count in powers of 1024 in either case: 4K is 4 * 1024 = 4096 and 64k is 65536.
    // The repeated 4K is taken once.
    EXPECT_EQ(o.blockSizes, (std::vector<std::int64_t>{4096, 65536, 1 << 20}));
    EXPECT_EQ(o.threads, 2u);
    EXPECT_EQ(o.sort, bb::SortKey::Ratio);
    // After "--" a word beginning with a dash is a file name, no longer an option.
    EXPECT_EQ(o.files, (std::vector<std::string>{"x", "-dash"}));
}

TEST(CompareOptions, LevelsAsListsAndSeveralWords) {
    const bb::CompareOptions o =
        bb::ParseCompareArgs({"--codecs", "good:1,3,9", "liar", "good:3,counted", "file", "good"}, kTestCatalogue);
    // The words after --codecs go on extending its list as long as they name codecs. A level list
    // such as good:1,3,9 spreads into one entry per level, and the second good:3 is dropped as a
    // repeat.
    EXPECT_EQ(Labels(o), (std::vector<std::string>{"Good:1", "Good:3", "Good:9", "Liar", "Counted"}));
    EXPECT_EQ(o.codecs[2].level, 9);
    // "file" names no codec and so ends the list; from there on even "good" is a file, although it
    // would have been a codec one word earlier.
    EXPECT_EQ(o.files, (std::vector<std::string>{"file", "good"}));
    const bb::CompareOptions all = bb::ParseCompareArgs({"--codecs", "all", "f"}, kTestCatalogue);
    // "all" takes each codec at its default level, Good at 5, and puts memcpy behind the
    // catalogue's entries.
    EXPECT_EQ(Labels(all), (std::vector<std::string>{"Good:5", "Liar", "Refusing", "Counted", "memcpy"}));
}

// Each codec runs once per filter, its filtered rows beside it; "none" is the codec alone, and a
// filtered window row verifies no container (the container holds unfiltered bytes).
TEST(CompareOptions, FiltersMakeARowPerCodecAndFilter) {
    const bb::CompareOptions o = bb::ParseCompareArgs(
        {"--codecs", "lz4,zstd:1", "--filter", "none,shuffle:4", "Delta:2", "delta:2", "f"}, bb::Catalogue());
    // The codec is the outer loop and the filter the inner one, so a codec's filtered rows
    // directly follow its plain row. "Delta:2" and "delta:2" are one filter, and like codecs,
    // filters may run on over several words: 2 codecs by 3 filters make 6 rows.
    EXPECT_EQ(Labels(o), (std::vector<std::string>{"LZ4", "LZ4 +shuffle:4", "LZ4 +delta:2", "zstd:1",
                                                   "zstd:1 +shuffle:4", "zstd:1 +delta:2"}));
    EXPECT_NE(bb::ContainerRow(o.codecs[0]), nullptr);
    EXPECT_EQ(bb::ContainerRow(o.codecs[1]), nullptr);
    EXPECT_EQ(o.codecs[1].filter, (bb::filters::Filter{bb::filters::Kind::Shuffle, 4}));
    EXPECT_EQ(o.files, std::vector<std::string>{"f"});
    // Blosc's shuffled settings are named, not listed.
    const bb::CompareOptions blosc = bb::ParseCompareArgs({"--codecs", "BLOSC-LZ4-BITSHUFFLE2:3", "f"}, bb::Catalogue());
    EXPECT_EQ(Labels(blosc), std::vector<std::string>{"blosc-lz4-bitshuffle2:3"});
    // The table of usage errors checks only the exception's type; here the sentence the user reads
    // is pinned, including the allowed range and the value given.
    try {
        bb::ParseCompareArgs({"--filter", "shuffle:0", "f"}, bb::Catalogue());
        ADD_FAILURE() << "shuffle:0 accepted";
    } catch (const bb::UsageError& e) {
        EXPECT_STREQ(e.what(), "--filter: the element size of shuffle must be 1 to 16 bytes, not 0");
    }
}

TEST(CompareOptions, UsageErrors) {
    // Each entry breaks one rule where it can, with a file name present so that a missing file is
    // not the reason. Some need care: nan compares false with everything and slips through a plain
    // range check, 1s is a number with text behind it, and 1099511627776G is 2^40 * 2^30 = 2^70,
    // which wraps to 0 in 64 bits if multiplied before it is checked.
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
        {"--filter", "shuffle:0", "f"},
        {"--filter", "delta:17", "f"},
        {"--filter", "rle:2", "f"},
        {"--filter", "shuffle", "f"},
        {"--filter", "none,", "f"},
        {"--codecs", "blosc-lz4-shuffle3", "f"},
    };
    for (const auto& args : cases) {
        // The words are joined for the failure message, as the loop would otherwise not tell which
        // of the entries was accepted.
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
    // The two faulty codecs come before the good one, so the good row at the end proves that
    // neither a wrong restore nor an exception ends the run.
    const int status =
        bb::RunCompare(Options({"--codecs", "liar,refusing,good", "--format", "csv", dir / "a.bin"}), out, err);
    EXPECT_EQ(status, 1);
    const auto lines = Lines(out.str());
    // A heading and three rows. With a single file there is no "all files" row to count.
    ASSERT_EQ(lines.size(), 4u) << out.str();
    // A codec that restores wrongly keeps its size and ratio; what marks the row is the verified
    // column, checked next.
    EXPECT_NE(lines[1].find(",Liar,300,300,1.0000,"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(",false,"), std::string::npos) << lines[1];
    // The four empty fields are compressed size, ratio and the two speeds: nothing is known once
    // compressing has thrown, and an empty field cannot be mistaken for a measured zero.
    EXPECT_NE(lines[2].find(",Refusing,300,,,,,false,"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find(",Good:5,300,300,1.0000,"), std::string::npos) << lines[3];
    // In column order: verified, level 5, block size 0 for the whole file, 1 thread, and not the
    // sum over all files.
    EXPECT_NE(lines[3].find(",true,5,0,1,false,"), std::string::npos) << lines[3];
    EXPECT_NE(err.str().find("Liar: restored bytes differ from the source (first difference at byte 299)"),
              std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find("Refusing compress failed: The Refusing codec is not built yet"), std::string::npos)
        << err.str();

    // A second error stream, since err already holds the failures from the first run. out is
    // reused because its text is not looked at again. Only the word "failed" is ruled out, so an
    // unrelated warning does not break the test.
    std::ostringstream quiet;
    EXPECT_EQ(bb::RunCompare(Options({"--codecs", "good,memcpy", dir / "a.bin"}), out, quiet), 0);
    EXPECT_EQ(quiet.str().find("failed"), std::string::npos) << quiet.str();
}

// A numeric series through real codecs behind each filter, in blocks whose length is no multiple of
// the element (a tail shorter than it in every block) and on two threads: every row verifies, and
// delta makes the series smaller than the codec alone.
TEST(CompareMeasure, FilteredRowsRoundTripPerBlock) {
    bbtest::TempDir dir;
    bbtest::Bytes series;
    std::uint32_t value = 1000000;
    // 60001 / 4 gives 15000 elements in integer division, that is 60000 bytes, and the single byte
    // added after the loop brings the file to 60001.
    const bbtest::Bytes noise = bbtest::RandomBytes(60001, 5);
    for (std::size_t i = 0; i < noise.size() / 4; ++i) {
        // The series climbs by 0 to 7 per element, so neighbours are nearly equal as 32-bit
        // numbers while their low bytes look irregular. That is the case in which taking
        // differences pays off.
        value += noise[i] % 8;
        // The bytes are written low end first by shifting, so the file is the same whatever the
        // byte order of the machine.
        for (int k = 0; k < 4; ++k) series.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
    }
    series.push_back(0x42);
    bbtest::WriteFile(dir / "series.bin", series);
    std::ostringstream out, err;
    // Blocks of 10001 bytes leave 1 byte over after 2500 elements of 4, and 2 bytes over after
    // 3333 elements of 3. The file makes five such blocks and a last one of 9996 bytes, enough
    // work for both threads.
    const int status = bb::RunCompare(
        bb::ParseCompareArgs({"--time", "0", "--codecs", "lz4,zstd:1,isal:1,blosc-lz4:5", "--filter",
                              "none,shuffle:4,bitshuffle:4,delta:4,delta:3", "--block", "10001", "--threads", "2",
                              "--format", "csv", dir / "series.bin"},
                             bb::Catalogue()),
        out, err);
    EXPECT_EQ(status, 0) << err.str();
    const auto lines = Lines(out.str());
    // The heading, then four codecs with five filter settings each, "none" among them: 21 lines.
    ASSERT_EQ(lines.size(), 1u + 4 * 5) << out.str();
    std::map<std::string, std::int64_t> sizes;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_NE(lines[i].find(",true,"), std::string::npos) << lines[i];
        // file,codec,source,compressed,...
        std::istringstream fields(lines[i]);
        // A plain split at commas will do here because neither the file's path nor these labels
        // are expected to hold a comma or a quote; only the first four columns are needed.
        std::string file, codec, source, compressed;
        std::getline(fields, file, ',');
        std::getline(fields, codec, ',');
        std::getline(fields, source, ',');
        std::getline(fields, compressed, ',');
        sizes[codec] = std::stoll(compressed);
    }
    for (const char* codec : {"LZ4", "zstd:1", "isal:1", "blosc-lz4:5"}) {
        SCOPED_TRACE(codec);
        // Both labels must be known to exist before the comparison: operator[] on the map would
        // create a missing one with size 0, and the failure would then speak of sizes instead of a
        // missing row.
        ASSERT_TRUE(sizes.count(codec) && sizes.count(std::string(codec) + " +delta:4"));
        EXPECT_LT(sizes[std::string(codec) + " +delta:4"], sizes[codec]);
    }
}

// ---------------------------------------------------------------- formats

bb::CompareRow MadeRow(std::string file, std::string codec, std::int64_t source, std::optional<std::int64_t> compressed,
                       std::optional<double> ratio, std::optional<double> c, std::optional<double> d, bool verified,
                       bool failed) {
    // Fields not set here keep their defaults, and the expected texts below count on them: no
    // level, block size 0, one thread, not an "all files" row, and no timings, so that the spread
    // columns show a dash.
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

// Three cases for the writers: a sound row, an unverified one whose file name holds what each
// format has to escape (quote, backslash, comma, bar, line end, control byte, a byte that is not
// UTF-8), and a failed one without figures. Changing a row here changes the expected text of
// several tests.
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

// The result points into doc, which must outlive it. Keep the parsed document in a variable, or
// use the result within the same expression. A document without "rows", or with another type
// there, throws.
const std::vector<Json>& RowsOf(const Json& doc) {
    return std::get<std::vector<Json>>(std::get<std::map<std::string, Json>>(doc.value).at("rows").value);
}

TEST(CompareFormats, JsonParsesWithTheKeysAndValues) {
    const Json doc = JsonReader(Format(bb::CompareFormat::Json)).ReadDocument();
    const auto& list = RowsOf(doc);
    ASSERT_EQ(list.size(), 3u);
    // The keys have to be present in all three rows, the failed one included: a missing figure is
    // written as null and not left out, so that a consumer can rely on the same shape throughout.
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
    // Exact comparison is fine for this figure: the printed decimal and the literal here are read
    // to the same nearest double.
    EXPECT_EQ(std::get<double>(first.at("ratio").value), 0.352);
    EXPECT_EQ(std::get<double>(first.at("decompress_mbps").value), 2048.25);
    EXPECT_EQ(std::get<bool>(first.at("verified").value), true);
    const auto& odd = std::get<std::map<std::string, Json>>(list[1].value);
    // The control byte survives the round trip, as JSON can escape it. The byte 0xFF cannot stand
    // in UTF-8 text, so it comes back as the three bytes of U+FFFD.
    EXPECT_EQ(std::get<std::string>(odd.at("file").value), "we\"ird\\,na|me\n\x01\xEF\xBF\xBD.bin");
    const auto& failed = std::get<std::map<std::string, Json>>(list[2].value);
    EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(failed.at("compress_mbps").value));
    EXPECT_EQ(std::get<bool>(failed.at("verified").value), false);

    // No rows must still give a complete document with an empty list, not empty output.
    std::ostringstream none;
    bb::WriteCompareRows({}, bb::CompareFormat::Json, none);
    EXPECT_TRUE(RowsOf(JsonReader(none.str()).ReadDocument()).empty());
}

TEST(CompareFormats, JsonEscape) {
    // Valid UTF-8 passes unchanged, and invalid bytes are replaced one for one: the overlong pair
    // gives two U+FFFD and the three-byte surrogate gives three. The entry with NUL needs its
    // length spelled out, because a string built from a literal alone would end at the first NUL.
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
    // After "true" comes the empty level, then block size 0, one thread and false for "all files".
    // Ratios carry four decimals and speeds two.
    EXPECT_TRUE(csv[1].starts_with("data.json,LZ4,1000,352,0.3520,512.50,2048.25,true,,0,1,false,512.50,")) << csv[1];
    // A quote inside a quoted field is doubled, while the backslash stands for itself, as CSV has
    // no backslash escapes.
    EXPECT_TRUE(csv[2].starts_with("\"we\"\"ird\\,na|me")) << csv[2];
    // The rest of the quoted name, with the bytes 0x01 and 0xFF as they are: unlike JSON, CSV
    // passes the file name through unchanged.
    EXPECT_TRUE(csv[3].starts_with("\x01\xff.bin\",Liar,10,10,1.0000,1.00,2.00,false,")) << csv[3];
    EXPECT_TRUE(csv[4].starts_with("data.json,Snappy,1000,,,,,false,")) << csv[4];
    // Counting commas gives the number of fields only where no field holds a quoted comma, so just
    // the heading and the two plain rows are compared. The failed row must have as many as the
    // others, with its empty fields kept.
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
    // The blank in the expected text shows that the cell ends there, so a longer name starting
    // with the same letters would not pass.
    EXPECT_EQ(table[2].substr(codecColumn, 4), "LZ4 ");
    EXPECT_EQ(table[4].substr(codecColumn, 7), "Snappy ");
    // In the table the line end and the control byte are spelled out as \x0A and \x01. Printed
    // raw, the line end would break the row in two and upset the five lines counted above.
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
        // Counts the bars that separate cells and passes over those behind a backslash. The odd
        // file name holds a bar, so its row comes to 11, the edges of ten columns, only if that
        // bar is escaped.
        for (std::size_t i = 0; i < line.size(); ++i) bars += line[i] == '|' && (i == 0 || line[i - 1] != '\\');
        EXPECT_EQ(bars, 11u) << line;
    }
    // The dash behind each speed is its spread: these rows carry speeds but no timings to take a
    // spread from.
    EXPECT_EQ(md[2], "| data.json | LZ4 | 1000 | 352 | 0.3520 | 512.50 | - | 2048.25 | - | yes |");
}

// Each figure shows how many iterations it stands on; one iteration has no spread, and says so
// instead of showing a spread of 0.0.
TEST(CompareFormats, TableAndMarkdownShowTheIterationsAndMarkASingleSample) {
    std::vector<bb::CompareRow> rows = SampleRows();
    rows.resize(1);
    // One timing of a single iteration and one of 40. In the second, 0.001 and 0.0012 lie 0.0001
    // to either side of 0.0011, and 0.0001 / 0.0011 is the 9.1 percent expected below.
    bb::Timing once{0.002, 0.002, 0.002, 0.002, 0.002, 1};
    bb::Timing many{0.001, 0.0011, 0.001, 0.0012, 0.0011, 40};
    rows[0].compress = once;
    rows[0].decompress = many;
    for (const auto format : {bb::CompareFormat::Table, bb::CompareFormat::Markdown}) {
        std::ostringstream out;
        bb::WriteCompareRows(rows, format, out);
        const auto lines = Lines(out.str());
        ASSERT_GE(lines.size(), 3u);
        // Cells: between the bars in Markdown, between runs of two or more blanks in the table.
        const auto cells = [&](const std::string& line) {
            // Splits a printed line into cells for both formats, so the checks below can ask for a
            // column by its heading. A single blank does not split a table line, which keeps a
            // heading such as "n c/d" whole.
            std::vector<std::string> list;
            const std::string gap = format == bb::CompareFormat::Markdown ? " | " : "  ";
            // When no further gap is found, to is the line's length and from moves beyond it,
            // which ends the loop.
            for (std::size_t from = 0; from <= line.size();) {
                std::size_t to = line.find(gap, from);
                if (to == std::string::npos) to = line.size();
                std::string cell = line.substr(from, to - from);
                while (!cell.empty() && (cell.front() == ' ' || cell.front() == '|')) cell.erase(0, 1);
                while (!cell.empty() && (cell.back() == ' ' || cell.back() == '|')) cell.pop_back();
                // A run of more than two blanks leaves empty pieces, which are dropped. This only
                // works because the writers put something into each cell, such as a dash; a truly
                // empty cell would shift the row against its heading, and the size check below
                // would report it.
                if (!cell.empty()) list.push_back(cell);
                from = to + gap.size();
            }
            return list;
        };
        const auto heading = cells(lines[0]), row = cells(lines[2]);
        ASSERT_EQ(heading.size(), row.size()) << out.str();
        // Finds a cell by its column's heading. The spread column occurs twice under one name, so
        // nth picks between them: 0 for compress, 1 for decompress. seen grows only on a match,
        // because && stops before it otherwise.
        const auto at = [&](const std::string& name, int nth) {
            int seen = 0;
            for (std::size_t i = 0; i < heading.size(); ++i)
                if (heading[i] == name && seen++ == nth) return row[i];
            return "(no column " + name + ")";
        };
        // The bytes C2 B1 are the plus-minus sign in UTF-8.
        EXPECT_EQ(at("\xC2\xB1%", 0), "n=1") << out.str();
        EXPECT_EQ(at("\xC2\xB1%", 1), "9.1") << out.str();
        EXPECT_EQ(at("n c/d", 0), "1/40") << out.str();
    }
}

TEST(CompareChart, StandaloneSvgWithEscapedNamesAndTwoMarkersPerCodec) {
    const std::string svg = bb::CompareChartSvg(SampleRows());
    EXPECT_TRUE(
        svg.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\""));
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
    // Both the control byte and the invalid byte become U+FFFD. For 0x01 there is no other way:
    // XML 1.0 cannot carry it, not even as a character reference.
    EXPECT_NE(svg.find("we&quot;ird\\,na|me\n\xEF\xBF\xBD\xEF\xBF\xBD.bin"), std::string::npos);
    EXPECT_EQ(svg.find('\x01'), std::string::npos);
    // Two points with figures, plus the legend's two sample markers per panel (two panels): a
    // compress and a decompress mark each.
    std::size_t compress = 0, decompress = 0;
    // Step through the titles; ++at moves off the match, as the next search would otherwise find
    // the same one for ever.
    for (std::size_t at = 0; (at = svg.find("<title>", at)) != std::string::npos; ++at) {
        // 7 is the length of "<title>", taken off both the start and the count, which leaves the
        // text between the tags.
        const std::string tip = svg.substr(at + 7, svg.find("</title>", at) - at - 7);
        // "decompress" contains "compress", so a plain search would count decompress marks twice.
        // The legend's titles are compared whole and the points' titles by the comma and blank in
        // front of the word.
        if (tip == "compress" || tip.find(", compress ") != std::string::npos) ++compress;
        if (tip == "decompress" || tip.find(", decompress ") != std::string::npos) ++decompress;
    }
    // Of the three sample rows the failed one has no figures and gets no mark, which leaves two
    // points and the legend's two.
    EXPECT_EQ(compress, 2u + 2u);
    EXPECT_EQ(decompress, 2u + 2u);
}

// The baseline's marks lie whole inside the plot's frame, however fast memcpy ran.
TEST(CompareChart, BaselineMarksStayInsideThePlot) {
    std::vector<bb::CompareRow> rows = SampleRows();
    // Both speeds lie just under 100000, far above the other rows, so the baseline is at the
    // extreme of the speed range.
    rows.push_back(MadeRow("data.json", "memcpy", 1000, 1000, 1.0, 99000.0, 99900.0, true, false));
    const std::string svg = bb::CompareChartSvg(rows);
    // std::stod stops at the first character that belongs to no number, here the closing quote of
    // the attribute, so a position is all it needs.
    const auto number = [&](std::size_t at) { return std::stod(svg.substr(at)); };
    // The frame is recognised by its left edge at x = 78. The searched text ends in the opening
    // quote of y, so its length leads straight to the number. Changing the chart's left margin
    // means changing this, and the 78 in the axis test.
    const std::size_t frame = svg.find("<rect x=\"78.0\" y=\"");
    ASSERT_NE(frame, std::string::npos);
    const double top = number(frame + std::strlen("<rect x=\"78.0\" y=\""));
    // memcpy has no filter: its marks are discs, filled for compress, hollow for decompress.
    for (const char* tip : {"<title>memcpy, compress", "<title>memcpy, decompress"}) {
        const std::size_t mark = svg.find(tip);
        ASSERT_NE(mark, std::string::npos) << tip;
        // The title follows the attributes of the mark it describes, so searching backwards from
        // it finds that mark's own cy.
        const std::size_t cy = svg.rfind("cy=\"", mark);
        // In SVG y grows downwards, so lying below the top edge means a larger number. 4 is the
        // length of cy=" in front of the figure.
        EXPECT_GT(number(cy + 4) - 5 - 1, top + 2) << tip;  // the disc's radius, its stroke, a gap
    }
}

// The chart's texts with their anchor and place: what a reader of the picture sees.
struct SvgText {
    // Empty when the element has no text-anchor attribute; the labels of the chart's points are
    // told from the axis labels by this.
    std::string anchor;
    double x, y;
    std::string text;
};
// Finds the text elements by searching the string, not by parsing XML: enough for the chart's own
// flat output. The texts come in document order and stay escaped.
std::vector<SvgText> SvgTexts(const std::string& svg) {
    std::vector<SvgText> texts;
    const auto attribute = [](const std::string& tag, const std::string& name) {
        // The blank in front keeps a short name such as x from matching the end of a longer
        // attribute name.
        const std::size_t at = tag.find(" " + name + "=\"");
        if (at == std::string::npos) return std::string();
        // Skips the blank, the name, the equals sign and the opening quote: for x that is 1 + 3 =
        // 4 characters.
        const std::size_t from = at + name.size() + 3;
        return tag.substr(from, tag.find('"', from) - from);
    };
    for (std::size_t at = 0; (at = svg.find("<text ", at)) != std::string::npos;) {
        const std::size_t close = svg.find('>', at);
        const std::string tag = svg.substr(at, close - at);
        const std::size_t end = svg.find("</text>", close);
        const std::string x = attribute(tag, "x"), y = attribute(tag, "y");
        texts.push_back({attribute(tag, "text-anchor"), x.empty() ? 0 : std::stod(x), y.empty() ? 0 : std::stod(y),
                         svg.substr(close + 1, end - close - 1)});
        // Goes on behind this element. If its closing tag were missing, end would be npos and the
        // next search would find nothing, so the loop still ends.
        at = end;
    }
    return texts;
}

// "1", "10", "1k", "2k", "100M", "0.1": an axis label as a number.
double SpeedLabel(const std::string& text) {
    std::size_t used = 0;
    double v = std::stod(text, &used);
    // What std::stod did not use is the unit: for "2k" it used 1 character, "k" is left, and the
    // result is 2000.
    const std::string unit = text.substr(used);
    if (unit == "k") v *= 1e3;
    else if (unit == "M") v *= 1e6;
    else if (!unit.empty()) ADD_FAILURE() << "not a speed label: " << text;
    return v;
}

// A step of 1, 2, 2.5 or 5 times a power of ten.
bool RoundStep(double step) {
    // The tiny addition guards exact powers of ten, whose logarithm may come out a hair below the
    // whole number and would be floored one decade too low. For 0.025 the power is 0.01 and m is
    // 2.5.
    const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    const double m = step / power;
    // Compared with a tolerance, since steps are differences of decimal labels and carry rounding
    // errors. A step of zero makes m NaN, and each comparison is then false, so it counts as not
    // round.
    return std::fabs(m - 1) < 1e-6 || std::fabs(m - 2) < 1e-6 || std::fabs(m - 2.5) < 1e-6 || std::fabs(m - 5) < 1e-6;
}

// The ratio axis steps by round values from below the best ratio up past the worst; the speed axis carries at least
// two labels, every one a round value (a decade, or 2x and 5x within a short span), in order.
TEST(CompareChart, AxesCarryRoundTicks) {
    // The cases cover the hard ends of an axis: ratios close to 1 on both sides and very small
    // ones, speeds over several decades, within less than one, and a single speed with no span at
    // all.
    const struct {
        double worstRatio;
        double slow, fast;  // MB/s
    } cases[] = {{0.1379, 3.3, 13754}, {0.999, 500, 900}, {1.0004, 1000, 1000}, {0.0123, 0.5, 2},
                 {0.31, 95, 105},      {0.5, 1, 10},     {0.07, 20, 48000},    {0.23, 12, 31}};
    for (const auto& c : cases) {
        // Row A has half the worst ratio and holds the slow speed, row B has the worst ratio, so
        // the data run from worstRatio / 2 to worstRatio and from slow to fast.
        std::vector<bb::CompareRow> rows{MadeRow("f", "A", 1000, 10, c.worstRatio / 2, c.slow, c.fast, true, false),
                                         MadeRow("f", "B", 1000, 10, c.worstRatio, c.fast, c.fast, true, false)};
        const auto texts = SvgTexts(bb::CompareChartSvg(rows));
        std::vector<double> ratios, speeds;
        for (const SvgText& t : texts) {
            // Right-aligned labels left of the frame's edge at 78 are ratio ticks. Centred texts
            // made only of digits, a dot, k and M are speed ticks; the character test keeps out
            // centred words.
            if (t.anchor == "end" && t.x < 78) ratios.push_back(std::stod(t.text));
            if (t.anchor == "middle" && t.text.find_first_not_of("0123456789.kM") == std::string::npos)
                speeds.push_back(SpeedLabel(t.text));
        }
        // Three ticks are the least with which an even step can be checked, and ratios[1] is read
        // right below, so the test has to stop here if they are missing.
        ASSERT_GE(ratios.size(), 3u) << c.worstRatio;
        const double step = ratios[1] - ratios[0];
        EXPECT_GE(ratios[0], 0);
        EXPECT_LE(ratios[0], c.worstRatio / 2);
        EXPECT_TRUE(RoundStep(step)) << c.worstRatio << ": step " << step;
        for (std::size_t i = 1; i < ratios.size(); ++i)
            EXPECT_NEAR(ratios[i] - ratios[i - 1], step, 1e-9) << c.worstRatio << ": tick " << ratios[i];
        EXPECT_GE(ratios.back(), c.worstRatio);
        // An upper limit as well, since a very fine step would pass the other checks while
        // crowding the axis.
        EXPECT_LE(ratios.size(), 12u);

        ASSERT_GE(speeds.size(), 2u) << c.slow << ".." << c.fast;
        for (std::size_t i = 0; i < speeds.size(); ++i) {
            // The test for steps serves for the labels themselves too: 200 and 5000 are round in
            // the same sense, 300 is not.
            EXPECT_TRUE(RoundStep(speeds[i])) << speeds[i];
            if (i > 0) {
                EXPECT_GT(speeds[i], speeds[i - 1]);
            }
        }
        EXPECT_LE(speeds.front(), c.slow);
        EXPECT_GE(speeds.back(), c.fast);
    }
}

// Where a codec has several levels in the chart, each of its points is labelled with its level.
TEST(CompareChart, EveryLevelOfAFamilyIsLabelled) {
    std::vector<bb::CompareRow> rows;
    for (const int level : {1, 3, 9, 19}) {
        // Higher levels get a smaller ratio and a lower speed, as a real codec would: level 1 is
        // at 0.29 and 900 MB/s, level 9 at 0.21 and 100 MB/s. The points thus lie apart along a
        // curve.
        rows.push_back(MadeRow("f", "zstd:" + std::to_string(level), 1000, 100, 0.3 - level / 100.0,
                               900.0 / level, 3000, true, false));
        // The level has to be set beside the label, as MadeRow leaves it empty.
        rows.back().level = level;
    }
    rows.push_back(MadeRow("f", "SynLZ", 1000, 140, 0.14, 1400, 3000, true, false));
    rows.push_back(MadeRow("f", "zlib:6", 1000, 100, 0.1, 100, 700, true, false));
    rows.back().level = 6;
    // Labels of points carry no text-anchor, unlike the axis labels. SynLZ has no level and zlib
    // only one here, and both must still be named in full.
    std::vector<std::string> labels;
    for (const SvgText& t : SvgTexts(bb::CompareChartSvg(rows)))
        if (t.anchor.empty()) labels.push_back(t.text);
    for (const char* label : {"zstd:1", "zstd:3", "zstd:9", "zstd:19", "SynLZ", "zlib:6"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label;
}

// A codec behind a filter is a curve of its own, not further points on the codec's curve.
TEST(CompareChart, FilteredLevelsMakeTheirOwnCurve) {
    std::vector<bb::CompareRow> rows;
    // The filter is part of the codec's label, while the level is kept in its own field: four
    // rows, two families, two levels each.
    for (const char* filter : {"", " +delta:2"}) {
        for (const int level : {1, 3}) {
            rows.push_back(MadeRow("f", "zstd:" + std::to_string(level) + filter, 1000, 100, 0.3 - level / 100.0,
                                   900.0 / level, 3000, true, false));
            rows.back().level = level;
        }
    }
    const std::string svg = bb::CompareChartSvg(rows);
    std::size_t curves = 0;
    for (std::size_t at = svg.find("<polyline"); at != std::string::npos; at = svg.find("<polyline", at + 1)) {
        const std::string line = svg.substr(at, svg.find('>', at) - at);
        // The stroke width singles out the curves through a codec's levels from any other polyline
        // in the picture. It has to follow the chart's drawing if that changes.
        if (line.find("stroke-width=\"1.2\"") != std::string::npos) ++curves;
    }
    EXPECT_EQ(curves, 2u) << svg;
}

// ---------------------------------------------------------------- the command

TEST(CompareCommand, UsageErrorsExitTwo) {
    // The empty string stands for a call without any file.
    for (const char* args : {"", "--nope f", "--codecs lz5 f", "--time x f", "--loops -3 f", "--format yaml f"}) {
        const Result r = Cli(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find("Usage:"), std::string::npos) << args;
        // Nothing may reach the standard output on a usage error, or a redirected result file
        // would hold the usage text.
        EXPECT_EQ(r.out, "") << args;
    }
}

TEST(CompareCommand, UnreadableFileExitsOneAndTheOthersAreStillReported) {
    bbtest::TempDir dir;
    // The chart goes to a second folder, so that the count at the end sees only what the run left
    // beside the sources.
    bbtest::TempDir elsewhere;
    bbtest::WriteFile(dir / "one.json", std::string("{\"a\": 1}"));
    bbtest::WriteFile(dir / "two.json", std::string("[1, 2, 3]"));
    const std::string chart = elsewhere / "chart.svg";
    // The missing file stands between the two good ones, so the second good row shows that the run
    // went on after the failure.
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
    // The second row belongs to two.json: the file that could not be opened leaves no row behind,
    // only its message and the exit status.
    EXPECT_EQ(fileOf(1), dir / "two.json");
    EXPECT_EQ(fileOf(2), "all files");
    const auto& top = std::get<std::map<std::string, Json>>(doc.value);
    EXPECT_EQ(top.count("machine"), 1u);
    EXPECT_TRUE(fs::exists(chart));
    // Nothing is written beside the sources.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
    // Still the two files written above; neither an output nor an empty missing.json has appeared.
    EXPECT_EQ(entries, 2u);
}

// An earlier run's JSON as the baseline: every row gets its change; Markdown says what it ran on;
// --sort orders by ratio.
// Threads beyond the blocks are said on the error stream; the figures still come.
TEST(CompareCommand, ThreadsWithoutBlocksToRunAreTold) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "five", std::string("12345"));
    const std::string file = ShellQuote(dir / "five");
    // Without --block the five bytes are one block, so three of the four threads would have
    // nothing to do. That earns a note but is no error.
    const Result one = Cli("--time 0 --threads 4 --codecs memcpy " + file);
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_NE(one.err.find("five: one block runs on one thread; give --block SIZE to use 4 threads"), std::string::npos)
        << one.err;
    // Five bytes in blocks of 2 make 2 + 2 + 1, three blocks, so one of the four threads stays
    // idle.
    const Result some = Cli("--time 0 --threads 4 --block 2 --codecs memcpy " + file);
    EXPECT_NE(some.err.find("five: 3 blocks keep 3 of 4 threads busy"), std::string::npos) << some.err;
    // Five blocks of one byte are enough for four threads, and the note must be gone.
    const Result enough = Cli("--time 0 --threads 4 --block 1 --codecs memcpy " + file);
    EXPECT_EQ(enough.err.find("thread"), std::string::npos) << enough.err;
}

TEST(CompareCommand, BaselineSortAndWhatWasMeasured) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "s.json", bbtest::SampleJson());
    const std::string codecs = "--time 0 --codecs memcpy,SynLZ " + ShellQuote(dir / "s.json");
    // The baseline is made by a real run, so the test also covers that the program reads back what
    // it writes.
    const Result old = Cli("--format json " + codecs);
    ASSERT_EQ(old.status, 0) << old.err;
    bbtest::WriteFile(dir / "old.json", old.out);
    // One row per codec; a run over a single file adds no "all files" row.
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

    // The sample is JSON, but not a saved run. That is a failure of the run with status 1, not a
    // usage error with status 2, as the command line itself was in order.
    const Result bad = Cli("--baseline " + ShellQuote(dir / "s.json") + " " + codecs);
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find(dir / "s.json" + ": not a compare JSON file"), std::string::npos) << bad.err;
}

// A baseline whose file had another size measured another file: its rows are not compared (no
// +3822% from the sizes' ratio), and the row says so in every text format; the rows of a file of
// the same size still are.
TEST(CompareCommand, BaselineOfAnotherSizeIsNotComparedAndTheRowSaysSo) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "grows", std::string(1000, 'a'));
    bbtest::WriteFile(dir / "stays", std::string(1000, 'b'));
    const std::string files = ShellQuote(dir / "grows") + " " + ShellQuote(dir / "stays");
    const Result old = Cli("--time 0 --codecs memcpy,LZ4 --format json " + files);
    ASSERT_EQ(old.status, 0) << old.err;
    bbtest::WriteFile(dir / "old.json", old.out);
    // Only after the baseline was saved does one file grow, from 1000 to 40000 bytes, while the
    // other keeps its size. The runs below therefore meet both cases at once.
    bbtest::WriteFile(dir / "grows", std::string(40000, 'a'));
    for (const char* format : {"table", "markdown", "html"}) {
        const Result now = Cli("--time 0 --codecs memcpy,LZ4 --format " + std::string(format) + " --baseline " +
                               ShellQuote(dir / "old.json") + " " + files);
        ASSERT_EQ(now.status, 0) << now.err;
        std::size_t grown = 0, compared = 0;
        for (const std::string& line : Lines(now.out)) {
            if (std::string(format) == "html" && !line.starts_with("<tr>")) continue;  // the chart names rows too
            // Only the LZ4 rows of the two files are looked at; those of memcpy and of all files
            // together are passed over.
            if (line.find("grows") != std::string::npos && line.find("LZ4") != std::string::npos) {
                ++grown;
                EXPECT_NE(line.find("not compared: 1000 bytes before"), std::string::npos) << format << ": " << line;
                EXPECT_EQ(line.find('%'), std::string::npos) << format << ": " << line;
            }
            if (line.find("stays") != std::string::npos && line.find("LZ4") != std::string::npos) {
                ++compared;
                EXPECT_NE(line.find('%'), std::string::npos) << format << ": " << line;
            }
        }
        // Without these counts the checks inside the loop would pass unnoticed if no line matched,
        // for example after a change to the layout.
        EXPECT_EQ(grown, 1u) << format << ": " << now.out;
        EXPECT_EQ(compared, 1u) << format << ": " << now.out;
    }
}

// A folder stands for the regular files inside it, walked as the workbench walks it: each folder's
// files by name, then its subfolders; links and special files are passed over with a note.
TEST(CompareCommand, FoldersAreWalkedSortedWithoutFollowingLinks) {
    bbtest::TempDir dir;
    const std::string top = dir / "in";
    fs::create_directories(top + "/sub/deeper");
    fs::create_directories(top + "/a-folder");
    for (const char* name : {"b.txt", "a.txt", "sub/deeper/d.txt", "sub/c.txt", "a-folder/z.txt", ".hidden"})
        bbtest::WriteFile(top + "/" + name, std::string("{\"x\": 1}"));
    // The link's target lies in the same folder, so following it would measure a.txt twice.
    fs::create_symlink(top + "/a.txt", top + "/link-to-file");
    // A link back to the top: a walk that followed it would go round and round.
    fs::create_directory_symlink(top, top + "/sub/loop");
    // Opening a pipe for reading waits until someone writes to it, so a walk that did not sort it
    // out beforehand would hang.
    ASSERT_EQ(mkfifo((top + "/pipe").c_str(), 0600), 0);
    const std::string other = dir / "other.json";
    bbtest::WriteFile(other, std::string("[1]"));

    const Result r = Cli("--time 0 --codecs memcpy --format csv " + ShellQuote(top) + " " + ShellQuote(other));
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> files;
    // The path is the text before the first comma; the heading line is dropped.
    for (const std::string& line : Lines(r.out))
        if (!line.starts_with("file,")) files.push_back(line.substr(0, line.find(',')));
    // The names are chosen to tell the rule from plain sorting: "a-folder" sorts before "a.txt",
    // yet its file comes after all files of the top folder. Hidden files are included, and the
    // file given separately follows the whole folder.
    const std::vector<std::string> expected{top + "/.hidden",   top + "/a.txt",         top + "/b.txt",
                                            top + "/a-folder/z.txt", top + "/sub/c.txt", top + "/sub/deeper/d.txt",
                                            other,              "all files"};
    EXPECT_EQ(files, expected) << r.out;
    EXPECT_NE(r.err.find("skipped: link not followed: " + top + "/link-to-file\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("skipped: link not followed: " + top + "/sub/loop\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("skipped: not a regular file: " + top + "/pipe\n"), std::string::npos) << r.err;

    // A folder with nothing to measure says so.
    fs::create_directory(dir / "empty");
    const Result none = Cli("--time 0 --codecs memcpy " + ShellQuote(dir / "empty") + " " + ShellQuote(other));
    // An empty folder is only noted, not counted as a failure, since the other argument could be
    // measured.
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_NE(none.err.find("skipped: no regular files in folder: " + (dir / "empty")), std::string::npos) << none.err;
}

// A folder that cannot be listed fails the run, though every file found was measured: the
// measurement's own flag once overwrote what the walk had found.
TEST(CompareCommand, UnreadableFolderMakesTheExitStatusOne) {
    if (bbtest::RanAsUnprivilegedUser({BLOCKBENCH_CLI})) return;  // root reads every folder
    bbtest::TempDir dir;
    const fs::path in = dir.path() / "in";
    fs::create_directories(in / "locked");
    bbtest::WriteFile(in / "a", "some bytes");
    fs::permissions(in / "locked", fs::perms::none);
    const Result r = bbtest::RunCommand(ShellQuote(bbtest::ReachablePath(BLOCKBENCH_CLI)) +
                                        " compare --time 0 --codecs memcpy " + ShellQuote(in));
    // Given back before the checks, so that the temporary folder can be removed whatever their
    // outcome.
    fs::permissions(in / "locked", fs::perms::owner_all);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("cannot read folder: "), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("memcpy"), std::string::npos) << r.out;
}

// ---------------------------------------------------------------- the baseline reader

// One row as the JSON writer prints it, with one field's value replaced when field is given.
std::string BaselineRow(const std::string& field = "", const std::string& value = "") {
    // The figures agree with each other, as the reader checks them: 352 / 1000 is 0.3520, and 1000
    // bytes in 0.000001951 s are 512.558 MB/s, which 512.50 matches within the rounding of the
    // seconds. Changing one value alone makes the row invalid.
    std::vector<std::pair<std::string, std::string>> fields{
        {"file", "\"a.json\""}, {"codec", "\"LZ4\""}, {"level", "null"}, {"block_size", "0"}, {"threads", "1"},
        {"all_files", "false"}, {"source_bytes", "1000"}, {"compressed_bytes", "352"}, {"ratio", "0.3520"},
        {"compress_mbps", "512.50"}, {"decompress_mbps", "null"}, {"verified", "true"},
        {"pareto_compress", "false"}, {"pareto_decompress", "true"},
        {"compress", "{\"fastest_mbps\": 512.50, \"fastest_seconds\": 0.000001951, \"median_seconds\": 0.000002, "
                     "\"p10_seconds\": 0.0000019, \"p90_seconds\": 0.0000021, \"cpu_seconds\": 0.000002, "
                     "\"iterations\": 5, \"heap_bytes\": null}"},
        {"decompress", "null"}};
    std::string text = "{";
    for (const auto& [name, text_value] : fields) {
        // A marker understood only here: it leaves the whole field out instead of writing a value.
        if (name == field && value == "<absent>") continue;
        // Text longer than the opening brace means that a field has been written, so a comma is
        // due. The value goes in raw, so strings need their own quotes, and text that is no JSON
        // can be put in on purpose.
        text += (text.size() > 1 ? ", \"" : "\"") + name + "\": " + (name == field ? value : text_value);
    }
    return text + "}";
}
// rows is inserted unchanged, so callers can join several rows with commas or pass something that
// is no row at all.
std::string BaselineDoc(const std::string& rows) { return "{\"machine\": {\"cores\": 2}, \"rows\": [" + rows + "]}"; }

TEST(CompareBaseline, ReadsTheWritersRowsAndRefusesWhatItDidNotWrite) {
    // The second row differs in its threads because two rows for the same file, codec, block size
    // and threads are refused.
    const auto rows = bb::ReadCompareJson(BaselineDoc(BaselineRow() + ", " + BaselineRow("threads", "4")), "OLD.json");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].codec, "LZ4");
    EXPECT_EQ(rows[1].threads, 4u);
    ASSERT_TRUE(rows[0].compress.has_value());
    EXPECT_EQ(rows[0].compress->iterations, 5);
    EXPECT_FALSE(rows[0].decompress.has_value());

    // The second row carries the fault, so the message names row 2 and the field.
    const struct {
        const char* field;
        const char* value;
        // Compared as the beginning of the real message, so an entry that ends in "but" leaves the
        // computed figure after it open.
        const char* message;
    } cases[] = {
        {"compress_mbps", "\"fast\"", "OLD.json: row 2: \"compress_mbps\" is not a number"},
        {"compress_mbps", "inf", "OLD.json: row 2: \"compress_mbps\" is not a number"},
        {"ratio", "NaN", "OLD.json: row 2: \"ratio\" is not a number"},
        {"ratio", "1e999", "OLD.json: row 2: \"ratio\" is not a number"},
        {"source_bytes", "0x10", "OLD.json: row 2: \"source_bytes\" is not a number"},
        {"source_bytes", "+5", "OLD.json: row 2: \"source_bytes\" is not a number"},
        {"source_bytes", "1.5", "OLD.json: row 2: \"source_bytes\" is not a whole number"},
        {"block_size", "1e300", "OLD.json: row 2: \"block_size\" is not a whole number"},
        {"threads", "-2", "OLD.json: row 2: \"threads\" is not a whole number"},
        {"file", "3", "OLD.json: row 2: \"file\" is not a string"},
        {"verified", "1", "OLD.json: row 2: \"verified\" is not true or false"},
        {"compress", "[]", "OLD.json: row 2: \"compress\" is not an object"},
        {"compress", "{\"fastest_seconds\": 1, \"median_seconds\": 1, \"p10_seconds\": 1, \"p90_seconds\": 1, "
                     "\"cpu_seconds\": 1, \"iterations\": 2.5}",
         "OLD.json: row 2: \"compress\": \"iterations\" is not a whole number"},
        {"compress", "{\"fastest_seconds\": -1}", "OLD.json: row 2: \"compress\": \"fastest_seconds\" is not a time"},
        {"compress", "{}", "OLD.json: row 2: \"compress\": \"fastest_seconds\" is missing"},
        {"codec", "<absent>", "OLD.json: row 2: \"codec\" is missing"},
        // A figure is what the bytes and seconds give, within the rounding it was written with.
        {"compress_mbps", "1e308",
         "OLD.json: row 2: \"compress_mbps\" is 1e308, but \"source_bytes\" over \"compress\": \"fastest_seconds\" "
         "gives 512.558"},
        {"compress_mbps", "513.00", "OLD.json: row 2: \"compress_mbps\" is 513.00, but"},
        {"compress_mbps", "-512.50", "OLD.json: row 2: \"compress_mbps\" is not a speed (it is negative)"},
        {"ratio", "12345.5", "OLD.json: row 2: \"ratio\" is 12345.5, but \"compressed_bytes\" over \"source_bytes\" gives 0.352"},
        {"ratio", "0.3521", "OLD.json: row 2: \"ratio\" is 0.3521, but"},
        {"compressed_bytes", "null", "OLD.json: row 2: \"ratio\" is 0.3520, but there are no \"compressed_bytes\""},
        {"decompress_mbps", "2048.25", "OLD.json: row 2: \"decompress_mbps\" is 2048.25, but \"decompress\" has no time"},
        {"compress", "{\"fastest_seconds\": 0.000001951, \"median_seconds\": 0.000002, \"p10_seconds\": 0.0000019, "
                     "\"p90_seconds\": 0.0000021, \"cpu_seconds\": 0.000002, \"iterations\": 5, \"median_mbps\": 1e308}",
         "OLD.json: row 2: \"compress\": \"median_mbps\" is 1e308, but \"source_bytes\" over \"compress\": "
         "\"median_seconds\" gives 500"},
        {"compress", "{\"fastest_seconds\": 0.000001951, \"median_seconds\": 0.000002, \"p10_seconds\": 0.0000019, "
                     "\"p90_seconds\": 0.0000021, \"cpu_seconds\": 0.000002, \"iterations\": 5, \"p10_mbps\": 526.32}",
         "OLD.json: row 2: \"compress\": \"p10_mbps\" is 526.32, but \"source_bytes\" over \"compress\": "
         "\"p90_seconds\" gives 476.19"},
        // Another row of the same key: which of them an earlier run's row matches is unsound.
        {"verified", "false", "OLD.json: rows 1 and 2 both measure a.json with LZ4 at the same block size and threads"},
    };
    for (const auto& c : cases) {
        // The first row is sound. The second has the same file, codec, block size and threads, yet
        // its own fault is what most entries expect to be named, so the fields are checked before
        // the keys. Only a replacement that leaves the row valid in itself, as with verified,
        // reaches the complaint about two equal rows.
        const std::string text = BaselineDoc(BaselineRow() + ", " + BaselineRow(c.field, c.value));
        try {
            bb::ReadCompareJson(text, "OLD.json");
            ADD_FAILURE() << "accepted " << c.field << ": " << c.value;
        } catch (const bb::Error& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(c.message)) << e.what();
        }
    }
    // Not JSON, not ours, nested past any run's depth, or rows that are no rows.
    for (const std::string& text : std::vector<std::string>{
             "[1, 2", std::string(100000, '['), std::string("{\"rows\": 3}"), std::string("{\"x\": 1}"),
          "{\"x\": " + std::string(100, '[') + std::string(100, ']') + ", \"rows\": []}",
          BaselineDoc("{}"), BaselineDoc("1"), BaselineDoc(BaselineRow()) + "x",
          "{\"rows\": [], \"rows\": []}", "{\"rows\": [], \"n\": 0x1F}", "{\"rows\": [], \"s\": \"\\q\"}"})
        EXPECT_THROW(bb::ReadCompareJson(text, "OLD.json"), bb::Error) << text.substr(0, 40);
}

// A row's ratio and speeds are what its bytes and seconds give, however they were rounded when
// written; what compare writes reads back with its seconds as they were measured.
TEST(CompareBaseline, FiguresAreTheBytesOverTheSecondsAndSurviveTheRoundTrip) {
    const auto rows = bb::ReadCompareJson(BaselineDoc(BaselineRow()), "OLD.json");
    ASSERT_EQ(rows.size(), 1u);
    // The written 512.50 is dropped in favour of the speed computed from bytes and seconds, about
    // 512.558, so rounding in the file does not enter later comparisons.
    EXPECT_DOUBLE_EQ(*rows[0].compressMBps, 1000 / 0.000001951 / 1e6);
    EXPECT_DOUBLE_EQ(*rows[0].ratio, 0.352);
    EXPECT_FALSE(rows[0].decompressMBps.has_value());

    bb::CompareRow row;
    row.file = "f";
    row.codec = "c";
    // Sizes and times that do not come out even in decimal, so a writer that printed too few
    // digits would show up after reading back.
    row.sourceBytes = 123457;
    row.compressedBytes = 45679;
    row.ratio = 45679.0 / 123457;
    const bb::Timing t{1.0 / 3e5, 1.1 / 3e5, 1.05 / 3e5, 1.2 / 3e5, 1.1 / 3e5, 7};
    row.compress = row.decompress = t;
    // Worked out the way the reader does it, as a row whose speed does not follow from its bytes
    // and fastest time is refused.
    row.compressMBps = row.decompressMBps = 123457 / t.fastest / 1e6;
    std::ostringstream json;
    bb::WriteCompareRows({row}, bb::CompareFormat::Json, json);
    const auto back = bb::ReadCompareJson(json.str(), "written");
    ASSERT_EQ(back.size(), 1u);
    // The quotient is compared with 1, which makes the tolerance relative: the times are a few
    // microseconds, and an absolute limit of 1e-11 s would mean only about six digits.
    for (const auto& [now, was] : {std::pair(back[0].compress->fastest, t.fastest), {back[0].compress->p90, t.p90},
                                   {back[0].decompress->cpuMedian, t.cpuMedian}})
        EXPECT_NEAR(now / was, 1, 1e-11) << json.str();
    EXPECT_NEAR(*back[0].compressMBps / *row.compressMBps, 1, 1e-11);
}

// A hostile file of the largest kinds the reader once built a heavy tree for: its memory stays a
// small multiple of the text, whatever the text holds.
TEST(CompareBaseline, MemoryStaysASmallMultipleOfTheText) {
    if (!bb::HeapCounted()) GTEST_SKIP() << "the heap is not counted in this build (sanitizer)";
    // Two texts of valid rows, which the reader has to keep; the texts built after them fill parts
    // of the document that yield no row at all.
    std::string manyRows, leanRows;
    // Each row of its own file: a run with two rows of one key is refused.
    for (int i = 0; i < 20000; ++i) manyRows += (i ? "," : "") + BaselineRow("file", "\"" + std::to_string(i) + "\"");
    // The least a row can be: its seven fields, nothing else.
    for (int i = 0; i < 100000; ++i)
        leanRows += std::string(i ? "," : "") + "{\"file\":\"" + std::to_string(i) +
                    "\",\"codec\":\"\",\"block_size\":0,\"threads\":1,\"source_bytes\":0,"
                    "\"compress\":null,\"decompress\":null}";
    std::string objects, zeros, deep;
    for (int i = 0; i < 1000000; ++i) objects += i ? ",{}" : "{}";
    // Two bytes of text per value. The limit of five times the text leaves about 10 bytes for
    // each, too little for a tree that keeps even a type and a pointer per value.
    for (int i = 0; i < 1000000; ++i) zeros += i ? ",0" : "0";
    // Seven levels of nesting in each element, a hundred thousand times over: many short-lived
    // containers, though none is deep.
    for (int i = 0; i < 100000; ++i) deep += i ? ",[[[[{\"a\":[[1]]}]]]]" : "[[[[{\"a\":[[1]]}]]]]";
    const std::string texts[] = {
        BaselineDoc(manyRows),
        BaselineDoc(leanRows),
        "{\"machine\": {\"extra\": [" + objects + "]}, \"rows\": []}",
        "{\"libraries\": {}, \"extra\": [" + zeros + "], \"rows\": []}",
        "{\"rows\": [], \"more\": [" + deep + "]}",
        BaselineDoc(BaselineRow("file", "\"" + std::string(4 << 20, 'x') + "\"")),
    };
    for (const std::string& text : texts) {
        // Starts a new peak and gives the level to subtract, so the texts already built are not
        // counted. It has to come right before the call being measured.
        const std::int64_t before = bb::MarkHeapPeak();
        const auto rows = bb::ReadCompareJson(text, "OLD.json");
        const std::int64_t taken = bb::HeapPeak() - before;
        // Five times: while the parser reads one long string it holds both its raw text and its
        // value, each growing by doubling.
        EXPECT_LT(taken, 5 * static_cast<std::int64_t>(text.size()) + (64 << 10))
            << text.size() << " bytes of text, " << rows.size() << " rows";
    }
}

// The file is refused by its size before it is read, naming the file, its size and the cap.
TEST(CompareBaseline, FileLargerThanTheCapIsRefusedWithItsSize) {
    bbtest::TempDir dir;
    const std::string path = dir / "OLD.json";
    {
        // The inner block closes the stream before the file is resized, so no buffered text is
        // written later.
        std::ofstream out(path);
        out << "{\"rows\": []}";
    }
    // 100 * 2^20 is the 104857600 bytes that the message must name.
    fs::resize_file(path, std::uintmax_t{100} << 20);  // sparse: nothing is written
    try {
        bb::ReadCompareJsonFile(path);
        ADD_FAILURE() << "a 100 MiB baseline was read";
    } catch (const bb::Error& e) {
        EXPECT_EQ(std::string(e.what()), path + ": 104857600 bytes (100.0 MiB) is larger than a baseline may be "
                                                "(64.0 MiB); a compare JSON file takes about 1 KB a row");
    }
    // A device is no saved run: refused before a byte of it is read.
    if (!fs::exists("/dev/zero")) return;
    try {
        // This device delivers bytes without end and has no meaningful size, so the check of the
        // size alone would not stop it.
        bb::ReadCompareJsonFile("/dev/zero");
        ADD_FAILURE() << "/dev/zero was read as a baseline";
    } catch (const bb::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"/dev/zero\". Not a regular file: it is a character device");
    }
    // Cut back to the 12 characters written at first, the same file is read: it was its size that
    // was refused, not its content.
    fs::resize_file(path, 12);
    EXPECT_EQ(bb::ReadCompareJsonFile(path).size(), 0u);
}

}  // namespace
