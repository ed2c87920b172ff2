// Reading back compare's own JSON, for --baseline and for report. The text is read in one pass that
// keeps only the fields of the rows and of the machine; everything else is checked and passed over,
// so the memory taken grows with the rows the file really holds, never with how its values nest or
// repeat.
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/error.h"
#include "core/files.h"
#include "report/formats.h"
#include "report/text.h"

namespace bb {
namespace {

class Reader {
public:
    Reader(std::string_view text, std::string_view name) : text_(text), name_(Printable(name)) {}

    // The rows of the document, into rows when keep is set, and its machine section into machine
    // when there is one; returns how many rows there are.
    std::size_t Document(bool keep, std::vector<CompareRow>& rows, MachineInfo* machine = nullptr,
                         bool* sawMachine = nullptr) {
        std::size_t count = 0;
        bool sawRows = false;
        bool sawLibraries = false;
        if (Peek() != '{') Syntax("an object expected");
        Members([&](const std::string& key) {
            if (machine != nullptr && key == "machine") {
                if (*sawMachine) Syntax("\"machine\" given twice");
                *sawMachine = true;
                return Machine(*machine);
            }
            if (machine != nullptr && key == "libraries") {
                if (sawLibraries) Syntax("\"libraries\" given twice");
                sawLibraries = true;
                return Libraries(*machine);
            }
            if (key != "rows") return Skip(1);
            if (sawRows) Syntax("\"rows\" given twice");
            sawRows = true;
            Expect('[');
            if (Take(']')) return;
            do {
                CompareRow row = Row(++count);
                if (keep) rows.push_back(std::move(row));
            } while (Take(','));
            Expect(']');
        });
        Blank();
        if (at_ != text_.size()) Syntax("text after the document");
        if (!sawRows) throw Error(name_ + ": not a compare JSON file: it has no \"rows\"");
        return count;
    }

private:
    // Where the field of a row is named: "row 3: \"threads\"", or "row 3: \"compress\": \"iterations\"";
    // row 0 is the machine section: "\"machine\": \"cores\"".
    struct Where {
        std::size_t row;
        const char* phase;  // nullptr outside a phase
        const std::string& key;
    };

    [[noreturn]] void Syntax(const std::string& what) const {
        throw Error(name_ + ": not a compare JSON file: " + what + " at byte " + std::to_string(at_));
    }
    [[noreturn]] void Field(const Where& where, const std::string& what) const {
        std::string place = name_ + ": " + (where.row == 0 ? std::string() : "row " + std::to_string(where.row) + ": ");
        if (where.phase != nullptr) place += "\"" + std::string(where.phase) + "\": ";
        throw Error(place + "\"" + Printable(where.key) + "\" " + what);
    }

    void Blank() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    char Peek() {
        Blank();
        return at_ < text_.size() ? text_[at_] : '\0';
    }
    bool Take(char c) {
        if (Peek() != c) return false;
        ++at_;
        return true;
    }
    void Expect(char c) {
        if (!Take(c)) Syntax(std::string("'") + c + "' expected");
    }
    bool Word(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    // An object's members, each key handed to member, which consumes the value.
    template <class Member>
    void Members(Member&& member) {
        Expect('{');
        if (Take('}')) return;
        do {
            if (Peek() != '"') Syntax("a name in quotes expected");
            const std::string key = String();
            Expect(':');
            member(key);
        } while (Take(','));
        Expect('}');
    }

    // A string's text. Escapes are kept as far as names need them; \u comes back as '?'.
    std::string String() {
        std::string out;
        ++at_;  // the opening quote
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return out;
            if (static_cast<unsigned char>(c) < 0x20) Syntax("a control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) break;
            switch (const char e = text_[at_++]) {
                case '"':
                case '\\':
                case '/': out += e; break;
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'u':
                    for (int k = 0; k < 4; ++k, ++at_)
                        if (at_ >= text_.size() || !std::isxdigit(static_cast<unsigned char>(text_[at_])))
                            Syntax("four hexadecimal digits expected after \\u");
                    out += '?';
                    break;
                default: Syntax("an unknown escape in a string");
            }
        }
        Syntax("a string not closed");
    }

    // A number as JSON writes it (no sign but '-', no hexadecimal, no inf or nan), finite, and
    // ending where a value ends; nothing is taken otherwise.
    std::optional<double> Number() {
        const std::size_t start = at_;
        std::size_t i = at_;
        const auto digits = [&] {
            const std::size_t from = i;
            while (i < text_.size() && text_[i] >= '0' && text_[i] <= '9') ++i;
            return i > from;
        };
        if (i < text_.size() && text_[i] == '-') ++i;
        if (i < text_.size() && text_[i] == '0') ++i;
        else if (!digits()) return std::nullopt;
        if (i < text_.size() && text_[i] == '.' && (++i, !digits())) return std::nullopt;
        if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
            ++i;
            if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
            if (!digits()) return std::nullopt;
        }
        if (i < text_.size() && std::strchr(" \t\r\n,}]", text_[i]) == nullptr) return std::nullopt;
        double value = 0;
        const auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + i, value);
        if (ec != std::errc() || end != text_.data() + i || !std::isfinite(value)) return std::nullopt;
        at_ = i;
        return value;
    }

    // Any value, checked and passed over; nesting is limited so that a forged file cannot run the
    // reader out of stack (our own files nest three deep).
    void Skip(int depth) {
        if (depth > kMaxDepth) Syntax("nesting deeper than " + std::to_string(kMaxDepth));
        const char c = Peek();
        if (c == '{') return Members([&](const std::string&) { Skip(depth + 1); });
        if (c == '[') {
            ++at_;
            if (Take(']')) return;
            do Skip(depth + 1);
            while (Take(','));
            return Expect(']');
        }
        if (c == '"') {
            String();
            return;
        }
        if (Word("true") || Word("false") || Word("null")) return;
        if (!Number()) Syntax("a value expected");
    }

    // Typed fields of a row: the wrong kind of value is refused, naming the field.
    bool Null() {
        Blank();
        return Word("null");
    }
    std::string Text(const Where& where) {
        if (Peek() != '"') Field(where, "is not a string");
        return String();
    }
    bool Flag(const Where& where) {
        Blank();
        if (Word("true")) return true;
        if (Word("false")) return false;
        Field(where, "is not true or false");
    }
    double Real(const Where& where) {
        Blank();
        const auto v = Number();
        if (!v) Field(where, "is not a number");
        return *v;
    }
    std::optional<double> RealOrNull(const Where& where) {
        if (Null()) return std::nullopt;
        return Real(where);
    }
    double Seconds(const Where& where) {
        const double v = Real(where);
        if (v < 0) Field(where, "is not a time (it is negative)");
        return v;
    }
    // A count: a whole number that fits (converting any other double to an integer is undefined).
    template <class Integer>
    Integer Count(const Where& where, bool negativeAllowed = false) {
        const double v = Real(where);
        const double low = negativeAllowed ? static_cast<double>(std::numeric_limits<Integer>::min()) : 0.0;
        if (!(v >= low && v < static_cast<double>(std::numeric_limits<Integer>::max()) + 1.0 && v == std::floor(v)))
            Field(where, "is not a whole number from " + std::to_string(static_cast<long long>(low)) + " to " +
                             std::to_string(static_cast<unsigned long long>(std::numeric_limits<Integer>::max())));
        return static_cast<Integer>(v);
    }

    void Machine(MachineInfo& m) {
        if (Peek() != '{') Syntax("\"machine\" is not an object");
        Members([&](const std::string& key) {
            const Where where{0, "machine", key};
            if (key == "cpu") m.cpu = Text(where);
            else if (key == "governor") m.governor = Text(where);
            else if (key == "kernel") m.kernel = Text(where);
            else if (key == "compiler") m.compiler = Text(where);
            else if (key == "label") m.label = Text(where);
            else if (key == "cores") m.cores = Count<unsigned>(where);
            else if (key == "load_average") m.loadAverage = Real(where);
            else if (key == "clock_ns") m.clockNs = RealOrNull(where);
            else if (key == "handoff_ns") m.handoffNs = RealOrNull(where);
            else Skip(3);
        });
    }
    void Libraries(MachineInfo& m) {
        if (Peek() != '{') Syntax("\"libraries\" is not an object");
        Members([&](const std::string& key) { m.libraries.emplace_back(key, Text({0, "libraries", key})); });
    }

    std::optional<Timing> Phase(std::size_t row, const char* phase) {
        if (Null()) return std::nullopt;
        if (Peek() != '{') Field({row, nullptr, std::string(phase)}, "is not an object");
        Timing t;
        unsigned seen = 0;
        Members([&](const std::string& key) {
            const Where where{row, phase, key};
            if (key == "fastest_seconds") t.fastest = Seconds(where), seen |= 1;
            else if (key == "median_seconds") t.median = Seconds(where), seen |= 2;
            else if (key == "p10_seconds") t.p10 = Seconds(where), seen |= 4;
            else if (key == "p90_seconds") t.p90 = Seconds(where), seen |= 8;
            else if (key == "cpu_seconds") t.cpuMedian = Seconds(where), seen |= 16;
            else if (key == "iterations") t.iterations = Count<std::int64_t>(where), seen |= 32;
            else if (key.ends_with("_mbps") || key == "change_pct") RealOrNull(where);
            else if (key == "heap_bytes") {
                if (!Null()) Count<std::int64_t>(where);
            }
            else if (key == "change_noise") Flag(where);
            else Skip(3);
        });
        static constexpr const char* kNeeded[] = {"fastest_seconds", "median_seconds", "p10_seconds",
                                                  "p90_seconds",     "cpu_seconds",    "iterations"};
        for (unsigned k = 0; k < 6; ++k)
            if ((seen & (1u << k)) == 0) Field({row, phase, std::string(kNeeded[k])}, "is missing");
        return t;
    }

    CompareRow Row(std::size_t index) {
        if (Peek() != '{') throw Error(name_ + ": row " + std::to_string(index) + " is not an object");
        CompareRow row;
        unsigned seen = 0;
        Members([&](const std::string& key) {
            const Where where{index, nullptr, key};
            if (key == "file") row.file = Text(where), seen |= 1;
            else if (key == "codec") row.codec = Text(where), seen |= 2;
            else if (key == "block_size") row.blockSize = Count<std::int32_t>(where), seen |= 4;
            else if (key == "threads") row.threads = Count<std::uint16_t>(where), seen |= 8;
            else if (key == "source_bytes") row.sourceBytes = Count<std::int64_t>(where), seen |= 16;
            else if (key == "compress") row.compress = Phase(index, "compress"), seen |= 32;
            else if (key == "decompress") row.decompress = Phase(index, "decompress"), seen |= 64;
            else if (key == "level") {
                if (Null()) row.level.reset();
                else row.level = Count<std::int32_t>(where, true);
            } else if (key == "compressed_bytes") {
                if (Null()) row.compressedBytes.reset();
                else row.compressedBytes = Count<std::int64_t>(where);
            } else if (key == "ratio") row.ratio = RealOrNull(where);
            else if (key == "compress_mbps") row.compressMBps = RealOrNull(where);
            else if (key == "decompress_mbps") row.decompressMBps = RealOrNull(where);
            else if (key == "all_files") row.allFiles = Flag(where);
            else if (key == "verified") row.verified = Flag(where);
            else if (key == "pareto_compress") row.paretoCompress = Flag(where);
            else if (key == "pareto_decompress") row.paretoDecompress = Flag(where);
            else if (key.starts_with("pareto_")) Flag(where);
            else if (key == "records") row.records = Count<std::int64_t>(where);
            else if (key == "dict_bytes") row.dictBytes = Count<std::int64_t>(where);
            else Skip(2);
        });
        static constexpr const char* kNeeded[] = {"file",         "codec",    "block_size", "threads",
                                                  "source_bytes", "compress", "decompress"};
        for (unsigned k = 0; k < 7; ++k)
            if ((seen & (1u << k)) == 0) Field({index, nullptr, std::string(kNeeded[k])}, "is missing");
        return row;
    }

    static constexpr int kMaxDepth = 64;
    std::string_view text_;
    std::string name_;
    std::size_t at_ = 0;
};

std::string MiB(std::int64_t bytes) { return Fixed(static_cast<double>(bytes) / (1 << 20), 1) + " MiB"; }

// Closes the descriptor it holds.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::vector<CompareRow> ReadCompareJson(std::string_view text, std::string_view name) {
    // Counted first, so that the list is allocated once at its size: growing it would hold the
    // old and the new array together, three times the rows at the peak.
    std::vector<CompareRow> rows;
    rows.reserve(Reader(text, name).Document(false, rows));
    Reader(text, name).Document(true, rows);
    return rows;
}

CompareRun ReadCompareRun(std::string_view text, std::string_view name) {
    CompareRun run;
    run.name = std::string(name);
    run.rows.reserve(Reader(text, name).Document(false, run.rows));
    Reader(text, name).Document(true, run.rows, &run.machine, &run.hasMachine);
    return run;
}

namespace {

std::string ReadBoundedFile(const std::string& path) {
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) ThrowFileError("Cannot open file", path, errno);
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) ThrowFileError("Cannot open file", path, errno);
    if (S_ISDIR(st.st_mode)) ThrowFileError("Cannot open file", path, EISDIR);
    const auto tooLarge = [&](std::int64_t size, bool atLeast) {
        throw Error(Printable(path) + ": " + (atLeast ? "more than " : "") + std::to_string(size) + " bytes (" +
                    MiB(size) + ") is larger than a baseline may be (" + MiB(kMaxBaselineBytes) +
                    "); a compare JSON file takes about 1 KB a row");
    };
    if (S_ISREG(st.st_mode) && st.st_size > kMaxBaselineBytes) tooLarge(st.st_size, false);
    // Read to the end, not to the size the file had: a pipe has none, and a file may grow.
    std::string text;
    char buffer[1 << 16];
    while (true) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ThrowFileError("Cannot read file", path, errno);
        if (n == 0) break;
        if (static_cast<std::int64_t>(text.size()) + n > kMaxBaselineBytes) tooLarge(kMaxBaselineBytes, true);
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace

std::vector<CompareRow> ReadCompareJsonFile(const std::string& path) {
    return ReadCompareJson(ReadBoundedFile(path), path);
}

CompareRun ReadCompareRunFile(const std::string& path) { return ReadCompareRun(ReadBoundedFile(path), path); }

}  // namespace bb
