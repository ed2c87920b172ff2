// What the compare command's tests share: a small JSON reader, codecs made for the tests, the
// options and the program run, and rows as the writers take them.
#pragma once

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
namespace comparetest {


// ---------------------------------------------------------------- a small JSON reader

// Just enough JSON to check what the json format prints: it rejects anything malformed.
struct Json {
    // Numbers are held as double, so whole numbers are exact only up to 2^53. Objects are sorted
    // maps, so the order in which keys were printed can't be checked from here.
    std::variant<std::nullptr_t, bool, double, std::string, std::vector<Json>, std::map<std::string, Json>> value;
};

// A recursive descent reader: Read takes one value and calls itself for the members of objects and
// lists, while all methods move the same cursor, at_, forward through text_. Errors are thrown as
// exceptions. The cursor is never set back, so one reader serves for one document.
class JsonReader {
public:
    explicit JsonReader(std::string text) : text_(std::move(text)) {}

    // Blanks may follow the value, but anything else is refused, so two values printed one after
    // the other don't pass as one document.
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
    // Skips blanks and leaves the cursor on the character returned; the caller must step over it.
    char Peek() {
        Blanks();
        if (at_ >= text_.size()) throw std::runtime_error("unexpected end");
        return text_[at_];
    }
    // Doesn't look past the word: for "truex" it takes "true", and the x is then refused by
    // whoever expects a comma, a bracket or the end.
    void Expect(std::string_view word) {
        if (text_.compare(at_, word.size(), word) != 0) throw std::runtime_error("expected " + std::string(word));
        at_ += word.size();
    }
    Json Read() {
        const char c = Peek();
        if (c == '{') {
            ++at_;
            std::map<std::string, Json> object;
            // The empty object is settled before the loop, so that inside it a key is required
            // after every comma: {"a":1,} throws "key expected".
            if (Peek() == '}') return ++at_, Json{object};
            while (true) {
                if (Peek() != '"') throw std::runtime_error("key expected");
                std::string key = String();
                if (Peek() != ':') throw std::runtime_error("colon expected");
                ++at_;
                // emplace leaves an existing entry alone and reports false, which is how a key
                // printed twice is noticed rather than silently overwritten.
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
            // As with objects, only an empty list may close here. In [1,] the bracket after the
            // comma goes to Read, falls through to the number branch and makes stod throw on an
            // empty text.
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
        // stod stops at the first character that doesn't fit and still succeeds, so the length
        // used is compared with the whole span: "1-2" is gathered as three characters, but only
        // one is used.
        std::size_t used = 0;
        const double number = std::stod(text_.substr(start, at_ - start), &used);
        if (used != at_ - start) throw std::runtime_error("bad number");
        return Json{number};
    }
    // The cursor must be on the opening quote, which is skipped unchecked; on return it is just
    // past the closing one.
    std::string String() {
        ++at_;
        std::string out;
        while (true) {
            if (at_ >= text_.size()) throw std::runtime_error("unterminated string");
            // Unsigned, because with a signed char the bytes of UTF-8 text would be negative and
            // fall under the control character test below.
            const auto c = static_cast<unsigned char>(text_[at_++]);
            if (c == '"') return out;
            if (c < 0x20) throw std::runtime_error("raw control character in string");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            // at() rather than [], so that a text ending in a backslash throws.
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
    // Only 'r' and 'l' change the behaviour; any other kind is a plain copy.
    explicit FakeCodec(char kind) : kind_(kind) {}
    std::size_t CompressBound(std::size_t n) const override { return n; }
    std::size_t Compress(const std::uint8_t* s, std::size_t n, std::uint8_t* d, std::size_t) override {
        if (kind_ == 'r') throw bb::Error("The Refusing codec is not built yet");
        // An empty block may come with a null pointer, which memcpy doesn't allow even for a size
        // of 0.
        if (n > 0) std::memcpy(d, s, n);
        return n;
    }
    std::size_t Decompress(const std::uint8_t* b, std::size_t length, std::uint8_t* d, std::size_t) override {
        if (length > 0) std::memcpy(d, b, length);
        // One bit flipped and the length kept, so only comparing the contents reveals it: a last
        // byte 0x41 comes back as 0x40. An empty block has no byte to change and comes back right.
        if (kind_ == 'l' && length > 0) d[length - 1] ^= 0x01;
        return length;
    }

private:
    char kind_;
};

inline std::string NoVersion() { return "1.0"; }
// The kind is a template argument so that each codec gets a plain function of its own, with
// nothing captured, to name in the catalogue below. The int is ignored.
template <char kKind>
inline std::unique_ptr<bb::BlockCodec> MakeFake(int) {
    return std::make_unique<FakeCodec>(kKind);
}

inline const bb::CatalogueCodec kTestCatalogue[] = {
    {"Good", "test", NoVersion, true, 1, 9, 5, "", 1u << 30, MakeFake<'g'>},
    {"Liar", "test", NoVersion, false, 0, 0, 0, "", 1u << 30, MakeFake<'l'>},
    {"Refusing", "test", NoVersion, false, 0, 0, 0, "", 1u << 30, MakeFake<'r'>},
    {"Counted", "test", NoVersion, false, 0, 0, 0, "", 1u << 30, MakeFake<'c'>},
};

// As quick as a run can be: no least time, and no rounds added for a precision.
inline bb::CompareOptions Options(std::vector<std::string> args) {
    // Put in front, so the test's own arguments follow these in the order given.
    args.insert(args.begin(), {"--time", "0", "--precision", "0%"});
    return bb::ParseCompareArgs(args, kTestCatalogue);
}

// ---------------------------------------------------------------- running the program

using Result = bbtest::CommandResult;
using bbtest::ShellQuote;

inline Result Cli(const std::string& args) { return bbtest::RunCommand(std::string(BLOCKBENCH_CLI) + " compare " + args); }

// A final newline adds no empty line, so "a\nb\n" gives two lines; empty lines in between are
// kept. Tests count lines on this basis.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// ---------------------------------------------------------------- options

// Whether a row's line shows a change against the baseline: a percent or "no difference", outside
// the hover texts of a page (which give every speed's interval in percent).
inline bool ShowsChange(std::string line) {
    // The 8 is the length of the text searched for, so the second find starts inside the value and
    // meets its closing quote. Without a closing quote, npos + 1 wraps to 0 and the count becomes
    // huge, which erases the rest of the line; the loop therefore ends either way.
    for (std::size_t at; (at = line.find(" title=\"")) != std::string::npos;)
        line.erase(at, line.find('"', at + 8) + 1 - at);
    return line.find('%') != std::string::npos || line.find("no difference") != std::string::npos;
}

inline std::vector<std::string> Labels(const bb::CompareOptions& o) {
    std::vector<std::string> labels;
    for (const auto& c : o.codecs) labels.push_back(c.label);
    return labels;
}

// ---------------------------------------------------------------- formats

inline bb::CompareRow MadeRow(std::string file, std::string codec, std::int64_t source, std::optional<std::int64_t> compressed,
                       std::optional<double> ratio, std::optional<double> c, std::optional<double> d, bool verified,
                       bool failed) {
    // Fields not set here, such as the timings and the round group, keep their defaults; a test
    // that needs them fills them in afterwards.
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

// An ordinary row, one whose name holds characters that the formats must escape plus a byte that
// is never valid UTF-8, and a failed row without figures. The first and last share a file, with
// another between them.
inline std::vector<bb::CompareRow> SampleRows() {
    return {MadeRow("data.json", "LZ4", 1000, 352, 0.352, 512.5, 2048.25, true, false),
            MadeRow("we\"ird\\,na|me\n\x01\xff.bin", "Liar", 10, 10, 1.0, 1.0, 2.0, false, false),
            MadeRow("data.json", "Snappy", 1000, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, true)};
}

inline std::string Format(bb::CompareFormat format) {
    std::ostringstream out;
    bb::WriteCompareRows(SampleRows(), format, out);
    return out.str();
}

// n rounds' seconds from first up by a tenth of first each: 1.0, 1.1, ... ms for 0.001; each as
// the JSON writes it (six significant digits), so that it reads back as it was.
inline std::vector<double> Rounds(double first, int n) {
    std::vector<double> list;
    char text[32];
    for (int i = 0; i < n; ++i) {
        // first is a double, so the division by 10 isn't a whole-number one. Eight rounds from
        // 0.001 run from 1.0 to 1.7 ms with a median of 1.35 ms, which for 1000000 bytes is the
        // 740.74 MB/s the tests expect.
        std::snprintf(text, sizeof text, "%.6g", first * (10 + i) / 10);
        list.push_back(std::stod(text));
    }
    return list;
}

// A line's cells: between the bars in Markdown, between runs of two or more blanks in the table.
inline std::vector<std::string> Cells(const std::string& line, bool markdown) {
    std::vector<std::string> list;
    const std::string gap = markdown ? " | " : "  ";
    for (std::size_t from = 0; from <= line.size();) {
        std::size_t to = line.find(gap, from);
        if (to == std::string::npos) to = line.size();
        // Splitting "| a | b |" at " | " leaves "| a" and "b |", hence the trimming of bars as
        // well as blanks.
        std::string cell = line.substr(from, to - from);
        while (!cell.empty() && (cell.front() == ' ' || cell.front() == '|')) cell.erase(0, 1);
        while (!cell.empty() && (cell.back() == ' ' || cell.back() == '|')) cell.pop_back();
        // Wide gaps in the table leave empty pieces, dropped here. A cell that is really empty
        // goes too and moves the later ones left, so compare the sizes of heading and row before
        // looking up cells by position.
        if (!cell.empty()) list.push_back(cell);
        from = to + gap.size();
    }
    return list;
}

// The row's cell under the nth column of that heading.
inline std::string CellOf(const std::vector<std::string>& heading, const std::vector<std::string>& row,
                          const std::string& name, int nth = 0) {
    // Counts only the headings of that name, from 0: where compression and decompression share a
    // heading, nth 1 is the second of them.
    int seen = 0;
    for (std::size_t i = 0; i < heading.size() && i < row.size(); ++i)
        if (heading[i] == name && seen++ == nth) return row[i];
    // Returned rather than thrown, so that a failed comparison shows which column was missing.
    return "(no column " + name + ")";
}

// The reference points into doc, so doc must outlive it; don't pass a temporary and keep the
// result. A document of another shape throws, from get or at.
inline const std::vector<Json>& RowsOf(const Json& doc) {
    return std::get<std::vector<Json>>(std::get<std::map<std::string, Json>>(doc.value).at("rows").value);
}

}  // namespace comparetest
