#include "bench/compare.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <ostream>
#include <string_view>

namespace bb {
namespace {

// ---------------------------------------------------------------- the baseline row

void CopyStream(MemoryStream& source, MemoryStream& destination) {
    destination.SetSize(source.Size());
    if (source.Size() > 0) std::memcpy(destination.Memory(), source.Memory(), static_cast<std::size_t>(source.Size()));
}

constexpr CodecEntry kMemcpyRow{"memcpy", "", CopyStream, CopyStream, nullptr, nullptr, false};

// ---------------------------------------------------------------- text helpers

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

std::string Fixed(double value, int decimals) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return std::string(buffer, n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1) : 0);
}

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at text[i] and advances i past it. A byte that does not start a
// well-formed sequence (overlong, surrogate, beyond U+10FFFF, cut short) is consumed alone and
// comes back as U+FFFD.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t length;
    char32_t cp;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    if (text.size() - i < length) {
        ++i;
        return kReplacement;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += length;
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A file name fit for a terminal line: control characters shown as \xHH.
std::string Printable(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", u);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out;
}

// Columns count characters, not bytes, so that UTF-8 names line up.
std::size_t DisplayWidth(std::string_view text) {
    std::size_t width = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
    return width;
}

std::string MarkdownCell(std::string_view text) {
    std::string out;
    for (const char c : Printable(text)) {
        if (std::strchr("\\`*_[]<>|~", c) != nullptr && c != '\0') out += '\\';
        out += c;
    }
    return out;
}

std::string CsvField(std::string_view text) {
    const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return std::string(text);
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string XmlEscape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = NextCodePoint(text, i);
        switch (cp) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default:
                // XML 1.0 admits no control characters but tab and the line ends.
                AppendUtf8(out, (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') ? kReplacement : cp);
        }
    }
    return out;
}

// ---------------------------------------------------------------- measuring

// Runs step until it has run minLoops times and minSeconds have passed; returns the fastest
// single run in seconds. A run too quick for the clock counts as one nanosecond.
template <class Step>
double FastestSeconds(Step&& step, const CompareOptions& options) {
    using Clock = std::chrono::steady_clock;
    const std::chrono::duration<double> budget(options.minSeconds);
    const Clock::time_point start = Clock::now();
    Clock::duration best = Clock::duration::max();
    for (std::int64_t done = 1;; ++done) {
        const Clock::time_point t0 = Clock::now();
        step();
        const Clock::time_point t1 = Clock::now();
        best = std::min(best, t1 - t0);
        if (done >= options.minLoops && t1 - start >= budget) break;
    }
    best = std::max<Clock::duration>(best, std::chrono::nanoseconds(1));
    return std::chrono::duration<double>(best).count();
}

double MegabytesPerSecond(std::int64_t bytes, double seconds) { return static_cast<double>(bytes) / seconds / 1e6; }

// "(size 10, restored 9)" or "(first difference at byte 3)"; empty when the bytes agree.
std::string Mismatch(const MemoryStream& source, const MemoryStream& restored) {
    if (restored.Size() != source.Size())
        return "(size " + std::to_string(source.Size()) + ", restored " + std::to_string(restored.Size()) + ")";
    const auto n = static_cast<std::size_t>(source.Size());
    if (n == 0 || std::memcmp(source.Memory(), restored.Memory(), n) == 0) return {};
    const auto at = std::mismatch(source.Memory(), source.Memory() + n, restored.Memory()).first - source.Memory();
    return "(first difference at byte " + std::to_string(at) + ")";
}

class Progress {
public:
    Progress(std::ostream& err, bool enabled, std::size_t total) : err_(err), enabled_(enabled), total_(total) {}
    ~Progress() { Clear(); }
    void Show(std::size_t index, const std::string& file, std::string_view codec, std::string_view phase) {
        if (!enabled_) return;
        err_ << "\r\x1b[K[" << index << '/' << total_ << "] " << Printable(file) << ": " << codec << ' ' << phase
             << std::flush;
        shown_ = true;
    }
    // Before a message, so that it starts on a clean line.
    void Clear() {
        if (shown_) err_ << "\r\x1b[K" << std::flush;
        shown_ = false;
    }

private:
    std::ostream& err_;
    bool enabled_;
    std::size_t total_;
    bool shown_ = false;
};

// ---------------------------------------------------------------- the text formats

struct Cells {
    std::string file, codec, source, compressed, ratio, compress, decompress, verified;
};

Cells TextCells(const CompareRow& row, std::string_view missing) {
    const auto opt = [&](const std::optional<double>& v, int decimals) {
        return v ? Fixed(*v, decimals) : std::string(missing);
    };
    return {row.file,
            row.codec,
            std::to_string(row.sourceBytes),
            row.compressedBytes ? std::to_string(*row.compressedBytes) : std::string(missing),
            opt(row.ratio, 4),
            opt(row.compressMBps, 2),
            opt(row.decompressMBps, 2),
            row.failed ? "failed" : row.verified ? "yes" : "NO"};
}

const Cells kHeadings{"file", "codec", "source", "compressed", "ratio", "compress MB/s", "decompress MB/s", "verified"};
constexpr bool kRightAligned[8] = {false, false, true, true, true, true, true, false};

std::array<std::string, 8> AsArray(Cells c) {
    return {std::move(c.file),  std::move(c.codec),    std::move(c.source),     std::move(c.compressed),
            std::move(c.ratio), std::move(c.compress), std::move(c.decompress), std::move(c.verified)};
}

void WriteTable(const std::vector<CompareRow>& rows, std::ostream& out) {
    std::vector<std::array<std::string, 8>> lines{AsArray(kHeadings)};
    for (const CompareRow& row : rows) {
        Cells cells = TextCells(row, "-");
        cells.file = Printable(cells.file);
        lines.push_back(AsArray(std::move(cells)));
    }
    std::array<std::size_t, 8> width{};
    for (const auto& line : lines)
        for (std::size_t c = 0; c < 8; ++c) width[c] = std::max(width[c], DisplayWidth(line[c]));
    for (std::size_t l = 0; l < lines.size(); ++l) {
        std::string text;
        for (std::size_t c = 0; c < 8; ++c) {
            const std::string pad(width[c] - DisplayWidth(lines[l][c]), ' ');
            if (c > 0) text += "  ";
            text += kRightAligned[c] ? pad + lines[l][c] : lines[l][c] + (c + 1 < 8 ? pad : std::string());
        }
        out << text << '\n';
        if (l == 0) {
            std::size_t total = 2 * 7;
            for (const std::size_t w : width) total += w;
            out << std::string(total, '-') << '\n';
        }
    }
}

void WriteMarkdown(const std::vector<CompareRow>& rows, std::ostream& out) {
    const auto line = [&](const std::array<std::string, 8>& cells) {
        out << '|';
        for (const std::string& cell : cells) out << ' ' << cell << " |";
        out << '\n';
    };
    line(AsArray(kHeadings));
    out << '|';
    for (const bool right : kRightAligned) out << (right ? " ---: |" : " --- |");
    out << '\n';
    for (const CompareRow& row : rows) {
        Cells cells = TextCells(row, "-");
        cells.file = MarkdownCell(cells.file);
        cells.codec = MarkdownCell(cells.codec);
        line(AsArray(std::move(cells)));
    }
}

void WriteCsv(const std::vector<CompareRow>& rows, std::ostream& out) {
    out << "file,codec,source_bytes,compressed_bytes,ratio,compress_mbps,decompress_mbps,verified\n";
    for (const CompareRow& row : rows) {
        Cells cells = TextCells(row, "");
        cells.verified = row.verified ? "true" : "false";
        out << CsvField(cells.file) << ',' << CsvField(cells.codec) << ',' << cells.source << ',' << cells.compressed
            << ',' << cells.ratio << ',' << cells.compress << ',' << cells.decompress << ',' << cells.verified << '\n';
    }
}

void WriteJson(const std::vector<CompareRow>& rows, std::ostream& out) {
    const auto number = [](const std::optional<double>& v, int decimals) {
        return v ? Fixed(*v, decimals) : std::string("null");
    };
    out << '[';
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CompareRow& row = rows[i];
        out << (i == 0 ? "\n  " : ",\n  ") << "{\"file\": \"" << JsonEscape(row.file) << "\", \"codec\": \""
            << JsonEscape(row.codec) << "\", \"source_bytes\": " << row.sourceBytes << ", \"compressed_bytes\": "
            << (row.compressedBytes ? std::to_string(*row.compressedBytes) : "null")
            << ", \"ratio\": " << number(row.ratio, 4) << ", \"compress_mbps\": " << number(row.compressMBps, 2)
            << ", \"decompress_mbps\": " << number(row.decompressMBps, 2)
            << ", \"verified\": " << (row.verified ? "true" : "false") << '}';
    }
    out << (rows.empty() ? "]\n" : "\n]\n");
}

// ---------------------------------------------------------------- the chart

constexpr const char* kPalette[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
                                    "#8c564b", "#e377c2", "#17becf", "#7f7f7f", "#bcbd22"};

constexpr double kWidth = 960, kPanelHeight = 440;
constexpr double kLeft = 78, kRight = 190, kTop = 58, kBottom = 62;
constexpr double kPlotWidth = kWidth - kLeft - kRight, kPlotHeight = kPanelHeight - kTop - kBottom;

std::string SpeedTick(int exponent) {
    static constexpr const char* kNames[] = {"1", "10", "100", "1k", "10k", "100k", "1M", "10M", "100M"};
    if (exponent >= 0 && exponent < 9) return kNames[exponent];
    if (exponent < 0 && exponent >= -4) return Fixed(std::pow(10.0, exponent), -exponent);
    return "1e" + std::to_string(exponent);
}

// A step of 1, 2, 2.5 or 5 times a power of ten that cuts [0, top] into about five parts.
double RatioStep(double top) {
    const double rough = top / 5;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double m : {1.0, 2.0, 2.5, 5.0})
        if (m * power >= rough) return m * power;
    return 10 * power;
}

struct Box {
    double x0, y0, x1, y1;
    bool Overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

class Svg {
public:
    std::string text;
    Svg& operator<<(std::string_view s) {
        text += s;
        return *this;
    }
    Svg& operator<<(const char* s) { return *this << std::string_view(s); }
    Svg& operator<<(const std::string& s) { return *this << std::string_view(s); }
    Svg& operator<<(char c) {
        text += c;
        return *this;
    }
    // Coordinates: one decimal is finer than any screen.
    Svg& operator<<(double v) {
        text += Fixed(v, 1);
        return *this;
    }
    template <class T>
    Svg& operator<<(T) = delete;
};

void Marker(Svg& svg, bool decompress, double x, double y, const char* color, const std::string& tip) {
    if (decompress) {
        svg << "<path d=\"M" << x << ' ' << y - 6 << " L" << x + 5.5 << ' ' << y + 4 << " L" << x - 5.5 << ' ' << y + 4
            << " Z\" fill=\"white\" stroke=\"" << color << "\" stroke-width=\"2\">";
    } else {
        svg << "<circle cx=\"" << x << "\" cy=\"" << y << "\" r=\"5\" fill=\"" << color << "\">";
    }
    svg << "<title>" << XmlEscape(tip) << "</title>" << (decompress ? "</path>\n" : "</circle>\n");
}

}  // namespace

// ---------------------------------------------------------------- public

const CodecEntry& MemcpyCodec() { return kMemcpyRow; }

std::string JsonEscape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = NextCodePoint(text, i);
        switch (cp) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (cp < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(cp));
                    out += buffer;
                } else {
                    AppendUtf8(out, cp);
                }
        }
    }
    return out;
}

CompareOptions ParseCompareArgs(const std::vector<std::string>& args, std::span<const CodecEntry> table) {
    CompareOptions options;
    bool codecsGiven = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            options.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        if (name != "--codecs" && name != "--time" && name != "--loops" && name != "--format" && name != "--chart")
            throw UsageError("unknown option: " + arg);
        std::string value;
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else {
            if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
            value = args[++i];
        }

        if (name == "--codecs") {
            codecsGiven = true;
            options.codecs.clear();
            std::string_view rest = value;
            while (true) {
                const std::size_t comma = rest.find(',');
                const std::string_view label = Trim(rest.substr(0, comma));
                if (label.empty()) throw UsageError("empty codec name in --codecs " + value);
                const CodecEntry* row = EqualsIgnoreCase(label, kMemcpyRow.label) ? &kMemcpyRow : nullptr;
                for (const CodecEntry& candidate : table)
                    if (row == nullptr && EqualsIgnoreCase(label, candidate.label)) row = &candidate;
                if (row == nullptr) throw UsageError("unknown codec: " + std::string(label));
                const bool seen = std::any_of(options.codecs.begin(), options.codecs.end(),
                                              [&](const CodecEntry& c) { return c.label == row->label; });
                if (!seen) options.codecs.push_back(*row);
                if (comma == std::string_view::npos) break;
                rest.remove_prefix(comma + 1);
            }
        } else if (name == "--time") {
            double seconds = 0;
            const char* end = value.data() + value.size();
            const auto [ptr, ec] = std::from_chars(value.data(), end, seconds);
            if (value.empty() || ec != std::errc() || ptr != end || !std::isfinite(seconds) || seconds < 0)
                throw UsageError("--time takes a number of seconds, 0 or more: " + value);
            options.minSeconds = seconds;
        } else if (name == "--loops") {
            std::int64_t loops = 0;
            const char* end = value.data() + value.size();
            const auto [ptr, ec] = std::from_chars(value.data(), end, loops);
            if (value.empty() || ec != std::errc() || ptr != end || loops < 1)
                throw UsageError("--loops takes a whole number, 1 or more: " + value);
            options.minLoops = loops;
        } else if (name == "--format") {
            if (EqualsIgnoreCase(value, "table")) options.format = CompareFormat::Table;
            else if (EqualsIgnoreCase(value, "markdown")) options.format = CompareFormat::Markdown;
            else if (EqualsIgnoreCase(value, "csv")) options.format = CompareFormat::Csv;
            else if (EqualsIgnoreCase(value, "json")) options.format = CompareFormat::Json;
            else throw UsageError("--format takes table, markdown, csv or json: " + value);
        } else {
            if (value.empty()) throw UsageError("--chart needs a file name");
            options.chartPath = value;
        }
    }
    if (!codecsGiven) {
        options.codecs.assign(table.begin(), table.end());
        options.codecs.push_back(kMemcpyRow);
    }
    if (options.files.empty()) throw UsageError("compare needs at least one file");
    return options;
}

std::vector<CompareRow> MeasureCompare(const CompareOptions& options, std::ostream& err, bool& allOk) {
    allOk = true;
    std::vector<CompareRow> rows;
    Progress progress(err, options.progress, options.files.size() * options.codecs.size());
    std::size_t index = 0;
    for (const std::string& file : options.files) {
        MemoryStream source;
        try {
            source.LoadFromFile(file);
        } catch (const std::exception& e) {
            progress.Clear();
            err << ErrorBoxText(e.what()) << '\n';
            allOk = false;
            index += options.codecs.size();
            continue;
        }
        for (const CodecEntry& codec : options.codecs) {
            ++index;
            CompareRow row;
            row.file = file;
            row.codec = std::string(codec.label);
            row.sourceBytes = source.Size();
            RunScratch scratch;
            MemoryStream container;
            MemoryStream restored;
            const char* phase = "compress";
            try {
                progress.Show(index, file, codec.label, phase);
                const double tc = FastestSeconds([&] { codec.Compress(source, container, scratch); }, options);
                row.compressedBytes = container.Size();
                if (source.Size() > 0)
                    row.ratio = static_cast<double>(container.Size()) / static_cast<double>(source.Size());
                row.compressMBps = MegabytesPerSecond(source.Size(), tc);

                phase = "decompress";
                progress.Show(index, file, codec.label, phase);
                const double td = FastestSeconds([&] { codec.Decompress(container, restored, scratch); }, options);
                row.decompressMBps = MegabytesPerSecond(source.Size(), td);
            } catch (const std::exception& e) {
                progress.Clear();
                err << Printable(file) << ": " << codec.label << ' ' << phase << " failed: " << e.what() << '\n';
                row.failed = true;
                allOk = false;
                rows.push_back(std::move(row));
                continue;
            }
            const std::string mismatch = Mismatch(source, restored);
            row.verified = mismatch.empty();
            if (!row.verified) {
                progress.Clear();
                err << Printable(file) << ": " << codec.label << ": restored bytes differ from the source " << mismatch
                    << '\n';
                allOk = false;
            }
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

void WriteCompareRows(const std::vector<CompareRow>& rows, CompareFormat format, std::ostream& out) {
    switch (format) {
        case CompareFormat::Table: WriteTable(rows, out); break;
        case CompareFormat::Markdown: WriteMarkdown(rows, out); break;
        case CompareFormat::Csv: WriteCsv(rows, out); break;
        case CompareFormat::Json: WriteJson(rows, out); break;
    }
}

std::string CompareChartSvg(const std::vector<CompareRow>& rows) {
    // Panels in the order the files first appear; colours by codec, the same in every panel.
    // The memcpy baseline has no ratio worth plotting, so it is drawn as vertical lines at its
    // speeds and leaves the ratio axis to the codecs.
    const auto isBaseline = [](const CompareRow& row) { return row.codec == kMemcpyRow.label; };
    const auto speeds = [](const CompareRow& row) {
        std::vector<std::pair<bool, double>> out;  // (decompress?, MB/s)
        if (row.compressMBps && *row.compressMBps > 0) out.emplace_back(false, *row.compressMBps);
        if (row.decompressMBps && *row.decompressMBps > 0) out.emplace_back(true, *row.decompressMBps);
        return out;
    };
    std::vector<std::string> files, codecs;
    double slowest = HUGE_VAL, fastest = 0;
    for (const CompareRow& row : rows) {
        if (std::find(files.begin(), files.end(), row.file) == files.end()) files.push_back(row.file);
        if (std::find(codecs.begin(), codecs.end(), row.codec) == codecs.end()) codecs.push_back(row.codec);
        if (!row.ratio) continue;
        for (const auto& [decompress, speed] : speeds(row)) {
            slowest = std::min(slowest, speed);
            fastest = std::max(fastest, speed);
        }
    }
    if (fastest == 0) slowest = fastest = 1;
    const int lowExp = static_cast<int>(std::floor(std::log10(slowest)));
    const int highExp = std::max(static_cast<int>(std::ceil(std::log10(fastest))), lowExp + 1);

    const auto xOf = [&](double speed) {
        return kLeft + (std::log10(speed) - lowExp) / (highExp - lowExp) * kPlotWidth;
    };
    const auto colorOf = [&](const std::string& codec) {
        const auto at = std::find(codecs.begin(), codecs.end(), codec) - codecs.begin();
        return kPalette[static_cast<std::size_t>(at) % std::size(kPalette)];
    };

    const double height = kPanelHeight * static_cast<double>(std::max<std::size_t>(files.size(), 1));
    Svg svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << kWidth << ' ' << height
        << "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\" font-size=\"12\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    if (files.empty())
        svg << "<text x=\"" << kWidth / 2 << "\" y=\"" << kPanelHeight / 2
            << "\" text-anchor=\"middle\">no results</text>\n";

    for (std::size_t f = 0; f < files.size(); ++f) {
        const double top = kPanelHeight * static_cast<double>(f);
        const double plotTop = top + kTop, plotBottom = top + kTop + kPlotHeight, plotRight = kLeft + kPlotWidth;
        // Speeds share one axis across the panels; each file's ratios get the height to themselves.
        std::int64_t sourceBytes = 0;
        double worstRatio = 0;
        for (const CompareRow& row : rows) {
            if (row.file != files[f]) continue;
            sourceBytes = row.sourceBytes;
            if (row.ratio && !isBaseline(row)) worstRatio = std::max(worstRatio, *row.ratio);
        }
        const double wanted = std::max(worstRatio * 1.1, 0.1);
        const double ratioStep = RatioStep(wanted);
        const double ratioTop = std::ceil(wanted / ratioStep - 1e-9) * ratioStep;
        const double stepPower = std::floor(std::log10(ratioStep) + 1e-9);
        const int ratioDecimals = std::max(0, static_cast<int>(-stepPower)) +
                                  (std::fabs(ratioStep / std::pow(10.0, stepPower) - 2.5) < 1e-6 ? 1 : 0);
        const auto yOf = [&](double ratio) { return plotTop + (1 - ratio / ratioTop) * kPlotHeight; };
        svg << "<g>\n<text x=\"" << kLeft << "\" y=\"" << top + 32 << "\" font-size=\"15\" font-weight=\"bold\">"
            << XmlEscape(files[f]) << " (" << std::to_string(sourceBytes) << " bytes)</text>\n";

        // Grid: decades with labels, the steps between them faint.
        for (int e = lowExp; e <= highExp; ++e) {
            const double x = xOf(std::pow(10.0, e));
            svg << "<line x1=\"" << x << "\" y1=\"" << plotTop << "\" x2=\"" << x << "\" y2=\"" << plotBottom
                << "\" stroke=\"#bbbbbb\"/>\n"
                << "<text x=\"" << x << "\" y=\"" << plotBottom + 17 << "\" text-anchor=\"middle\">" << SpeedTick(e)
                << "</text>\n";
            for (int m = 2; m <= 9 && e < highExp; ++m) {
                const double xm = xOf(m * std::pow(10.0, e));
                svg << "<line x1=\"" << xm << "\" y1=\"" << plotTop << "\" x2=\"" << xm << "\" y2=\"" << plotBottom
                    << "\" stroke=\"#eeeeee\"/>\n";
            }
        }
        for (int k = 0; k * ratioStep <= ratioTop + 1e-9; ++k) {
            const double y = yOf(k * ratioStep);
            svg << "<line x1=\"" << kLeft << "\" y1=\"" << y << "\" x2=\"" << plotRight << "\" y2=\"" << y
                << "\" stroke=\"#dddddd\"/>\n"
                << "<text x=\"" << kLeft - 8 << "\" y=\"" << y + 4 << "\" text-anchor=\"end\">"
                << Fixed(k * ratioStep, ratioDecimals) << "</text>\n";
        }
        svg << "<rect x=\"" << kLeft << "\" y=\"" << plotTop << "\" width=\"" << kPlotWidth << "\" height=\""
            << kPlotHeight << "\" fill=\"none\" stroke=\"black\"/>\n"
            << "<text x=\"" << kLeft + kPlotWidth / 2 << "\" y=\"" << plotBottom + 40
            << "\" text-anchor=\"middle\">speed, MB/s of source bytes (log scale)</text>\n"
            << "<text transform=\"translate(" << kLeft - 50 << ' ' << plotTop + kPlotHeight / 2
            << ") rotate(-90)\" text-anchor=\"middle\">ratio (compressed \xC3\xB7 source)</text>\n";

        // Marks first, then labels where they cover neither a mark nor another label.
        struct Label {
            std::string text;
            const char* color;
            double left, right, y;
        };
        std::vector<Box> taken;
        std::vector<Label> labels;
        for (const CompareRow& row : rows) {
            if (row.file != files[f] || !row.ratio) continue;
            const auto points = speeds(row);
            if (points.empty()) continue;
            const char* color = colorOf(row.codec);
            const bool baseline = isBaseline(row);
            const double y = baseline ? plotTop + 12 : yOf(*row.ratio);
            double left = HUGE_VAL, right = 0;
            for (const auto& [decompress, speed] : points) {
                left = std::min(left, xOf(speed));
                right = std::max(right, xOf(speed));
            }
            if (baseline) {
                for (const auto& [decompress, speed] : points)
                    svg << "<line x1=\"" << xOf(speed) << "\" y1=\"" << plotTop << "\" x2=\"" << xOf(speed)
                        << "\" y2=\"" << plotBottom << "\" stroke=\"" << color
                        << "\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"/>\n";
            } else if (points.size() == 2) {
                svg << "<line x1=\"" << left << "\" y1=\"" << y << "\" x2=\"" << right << "\" y2=\"" << y
                    << "\" stroke=\"" << color << "\" stroke-opacity=\"0.45\" stroke-width=\"2\"/>\n";
                taken.push_back({left, y - 2, right, y + 2});
            }
            for (const auto& [decompress, speed] : points) {
                Marker(svg, decompress, xOf(speed), y, color,
                       row.codec + (baseline ? "" : ": ratio " + Fixed(*row.ratio, 4)) + ", " +
                           (decompress ? "decompress " : "compress ") + Fixed(speed, 2) + " MB/s");
                taken.push_back({xOf(speed) - 7, y - 7, xOf(speed) + 7, y + 7});
            }
            labels.push_back({row.codec, color, left, right, y});
        }
        for (const Label& label : labels) {
            const double width = 8.2 * static_cast<double>(DisplayWidth(label.text)) + 2;  // bold, a little wide
            const auto fits = [&](const Box& b) {
                return b.x0 >= kLeft + 2 && b.x1 <= plotRight - 2 && b.y0 >= plotTop + 1 && b.y1 <= plotBottom - 1 &&
                       std::none_of(taken.begin(), taken.end(), [&](const Box& t) { return t.Overlaps(b); });
            };
            Box chosen{label.right + 9, label.y - 8, label.right + 9 + width, label.y + 5};
            bool found = false;
            for (int step = 0; step <= 8 && !found; ++step) {
                const double dy = (step % 2 == 1 ? -1 : 1) * 13.0 * ((step + 1) / 2);
                for (const double x0 : {label.right + 9, label.left - 9 - width}) {
                    const Box b{x0, label.y - 8 + dy, x0 + width, label.y + 5 + dy};
                    if (fits(b)) {
                        chosen = b;
                        found = true;
                        break;
                    }
                }
            }
            taken.push_back(chosen);
            // A label moved off its line gets a thin leader back to it.
            const double textY = chosen.y1 - 2;
            if (std::fabs(textY - 4 - label.y) > 6) {
                const double ax = chosen.x0 > label.right ? label.right + 4 : label.left - 4;
                const double bx = chosen.x0 > label.right ? chosen.x0 - 1 : chosen.x1 + 1;
                svg << "<line x1=\"" << ax << "\" y1=\"" << label.y << "\" x2=\"" << bx << "\" y2=\"" << textY - 4
                    << "\" stroke=\"" << label.color << "\" stroke-width=\"0.8\"/>\n";
            }
            svg << "<text x=\"" << chosen.x0 << "\" y=\"" << textY << "\" fill=\"" << label.color
                << "\" font-weight=\"bold\">" << XmlEscape(label.text) << "</text>\n";
        }

        // Legend.
        const double lx = plotRight + 22;
        double ly = plotTop + 8;
        svg << "<text x=\"" << lx << "\" y=\"" << ly << "\" font-weight=\"bold\">codec</text>\n";
        for (const std::string& codec : codecs) {
            ly += 18;
            if (codec == kMemcpyRow.label)
                svg << "<line x1=\"" << lx + 6 << "\" y1=\"" << ly - 11 << "\" x2=\"" << lx + 6 << "\" y2=\"" << ly + 3
                    << "\" stroke=\"" << colorOf(codec) << "\" stroke-width=\"1.5\" stroke-dasharray=\"4 2\"/>\n";
            else
                svg << "<rect x=\"" << lx << "\" y=\"" << ly - 10 << "\" width=\"12\" height=\"12\" fill=\""
                    << colorOf(codec) << "\"/>\n";
            svg << "<text x=\"" << lx + 18 << "\" y=\"" << ly << "\">" << XmlEscape(codec)
                << (codec == kMemcpyRow.label ? " (baseline)" : "") << "</text>\n";
        }
        ly += 30;
        Marker(svg, false, lx + 6, ly - 4, "#333333", "compress");
        svg << "<text x=\"" << lx + 18 << "\" y=\"" << ly << "\">compress</text>\n";
        ly += 20;
        Marker(svg, true, lx + 6, ly - 4, "#333333", "decompress");
        svg << "<text x=\"" << lx + 18 << "\" y=\"" << ly << "\">decompress</text>\n</g>\n";
    }
    svg << "</svg>\n";
    return std::move(svg.text);
}

int RunCompare(const CompareOptions& options, std::ostream& out, std::ostream& err) {
    bool allOk = true;
    const std::vector<CompareRow> rows = MeasureCompare(options, err, allOk);
    WriteCompareRows(rows, options.format, out);
    out.flush();
    if (!options.chartPath.empty()) {
        try {
            const std::string svg = CompareChartSvg(rows);
            MemoryStream chart;
            chart.WriteBuffer(svg.data(), static_cast<std::int64_t>(svg.size()));
            chart.SaveToFile(options.chartPath);
        } catch (const std::exception& e) {
            err << ErrorBoxText(e.what()) << '\n';
            allOk = false;
        }
    }
    return allOk ? 0 : 1;
}

}  // namespace bb
