// Reading back compare's own JSON, for --baseline, report and the workbench. nlohmann-json's SAX
// parser hands over one value at a time; only the fields of the rows, the machine and the run's
// settings are kept, everything else is checked and passed over, so the memory taken grows with
// the rows the file really holds, never with how its values nest or repeat.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <string_view>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/files.h"
#include "report/formats.h"
#include "report/json_fields.h"
#include "report/json_sample.h"
#include "report/saved_figures.h"
#include "report/text.h"

namespace bb {
namespace {

using Json = nlohmann::json;
using report::Written;

using namespace json_fields;

// One value that is no object or list.
struct Value {
    enum Type { Null, Flag, Number, Text } type;
    bool flag = false;
    Written number;
    std::string text;
    static Value Of(Type type) { return Value{type, false, Written{}, std::string()}; }
    static Value Of(bool flag) { return Value{Flag, flag, Written{}, std::string()}; }
    static Value Of(Written number) { return Value{Number, false, std::move(number), std::string()}; }
    static Value Of(std::string text) { return Value{Text, false, Written{}, std::move(text)}; }
};

// The SAX handler: nlohmann-json calls one member per event.
class Reader {
public:
    static constexpr std::size_t kMaxDepth = 64;

    Reader(std::string_view text, std::string_view name, bool keep, CompareRun& run)
        : text_(text), name_(Printable(name)), keep_(keep), run_(run), sample_(name_, rowCount_, keep) {}

    // Reads the document; returns how many rows it has.
    std::size_t Read() {
        Json::sax_parse(text_.data(), text_.data() + text_.size(), this);
        if (!sawRows_) throw Error(name_ + ": not a compare JSON file: it has no \"rows\"");
        return rowCount_;
    }

    bool null() { return Scalar(Value::Of(Value::Null)); }
    bool boolean(bool v) { return Scalar(Value::Of(v)); }
    bool number_integer(Json::number_integer_t v) {
        return (v >= 0 && Exact(static_cast<std::uint64_t>(v))) || Scalar(Value::Of(Whole(v)));
    }
    bool number_unsigned(Json::number_unsigned_t v) { return Exact(v) || Scalar(Value::Of(Whole(v))); }
    bool number_float(Json::number_float_t v, const Json::string_t& literal) {
        return Scalar(Value::Of(Written{v, report::HalfUnitOf(literal), literal}));
    }
    bool string(Json::string_t& v) { return Scalar(Value::Of(std::move(v))); }
    bool binary(Json::binary_t&) { Syntax("binary data"); }
    bool start_object(std::size_t) { return Open(true); }
    bool start_array(std::size_t) { return Open(false); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    bool key(Json::string_t& k) {
        key_ = std::move(k);
        field_ = Lookup(stack_.back(), key_);
        afterKey_ = true;
        return true;
    }
    [[noreturn]] bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e);

private:
    template <class Integer>
    static Written Whole(Integer v) {
        return {static_cast<double>(v), 0.5, std::to_string(v)};
    }

    // A unit's figure (of which a shard may hold millions) or the seed, without a double between.
    bool Exact(std::uint64_t v) {
        if (stack_.empty() || !sample_.Exact(stack_.back(), field_, v)) return false;
        afterKey_ = true;
        return true;
    }

    [[noreturn]] void Syntax(const std::string& what) const {
        throw Error(name_ + ": not a compare JSON file: " + what);
    }
    // "run.json: row 3: \"compress\": \"iterations\"", or "run.json: \"machine\": \"cores\"".
    std::string Where(const std::string& key) const {
        std::string where = name_ + ": ";
        const Place place = stack_.empty() ? Place::Top : stack_.back();
        if (SampleReading::Handles(place)) return where + sample_.Where(place, key);
        const bool inPhase = place == Place::Phase || place == Place::Rounds || place == Place::RoundList;
        if (place == Place::Row || inPhase) where += "row " + std::to_string(rowCount_) + ": ";
        if (inPhase) where += "\"" + std::string(phase_) + "\": ";
        if (place == Place::Rounds) where += "\"rounds\": ";
        if (place == Place::RoundList)
            return where + "\"rounds\": \"" + roundClock_ + "\": figure " + std::to_string(roundFigures_);
        if (place == Place::Machine) where += "\"machine\": ";
        if (place == Place::Libraries) where += "\"libraries\": ";
        if (place == Place::Settings) where += "\"run\": ";
        return where + "\"" + Printable(key) + "\"";
    }
    [[noreturn]] void Refuse(const std::string& what) const { throw Error(Where(key_) + " " + what); }
    [[noreturn]] void WrongKind() const {
        switch (field_.kind) {
            case Kind::Text: Refuse("is not a string");
            case Kind::Flag: Refuse("is not true or false");
            case Kind::Object:
            case Kind::ObjectOrNull: Refuse("is not an object");
            case Kind::List: Refuse("is not a list");
            case Kind::SecondsOrNull: Refuse("is not a number or null");
            default: Refuse("is not a number");
        }
    }

    bool Scalar(Value v);
    bool Open(bool object);
    bool Close();
    void Once(bool& seen) const {
        if (seen) Syntax("\"" + key_ + "\" given twice");
        seen = true;
    }
    double Count(const Written& n) const;
    void Assign(Place place, Value& v);
    void AssignRow(Value& v);
    void AssignPhase(const Value& v);
    void AddRound(const Written& n);
    void FinishPhase();
    void FinishRow();

    std::string_view text_;
    std::string name_;
    bool keep_;
    CompareRun& run_;
    std::vector<Place> stack_;
    std::string key_;
    Field field_{"", Kind::Skip, kOther};
    bool afterKey_ = false;  // the last event was a key, or a value that ended at a failure
    bool sawMachine_ = false, sawLibraries_ = false, sawRows_ = false, sawSchema_ = false, sawSettings_ = false;
    std::size_t rowCount_ = 0;
    CompareRow row_;
    unsigned rowSeen_ = 0;
    report::RowFigures figures_;
    Timing timing_;
    unsigned phaseSeen_ = 0;
    const char* phase_ = "";
    std::optional<double> intervalLow_, intervalHigh_;
    std::int64_t roundCount_ = 0;
    // The rounds' list being read: its clock and how many figures it has given so far.
    std::string roundClock_;
    std::size_t roundFigures_ = 0;
    std::size_t wallRounds_ = 0, cpuRounds_ = 0;  // counted whether kept or not
    RunSettings settings_;
    SampleReading sample_;
};

bool Reader::parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
    // A number the grammar or a double does not take ("+5", "0x10", "inf", "1e999") where a field
    // wants one is said of the field.
    const char at = position >= 1 && position <= text_.size() ? text_[position - 1] : '\0';
    const bool numberLike = e.id == 406 || std::isalnum(static_cast<unsigned char>(at)) || at == '+' || at == '.';
    const Kind k = field_.kind;
    const bool wantsNumber = k == Kind::Number || k == Kind::NumberOrNull || k == Kind::Seconds ||
                             k == Kind::SecondsOrNull || k == Kind::Count || k == Kind::CountOrNull;
    if (afterKey_ && numberLike && wantsNumber && !stack_.empty()) {
        if (stack_.back() == Place::RoundList) ++roundFigures_;  // the figure that failed
        if (stack_.back() == Place::UnitList) sample_.CountFigure();
        Refuse("is not a number");
    }
    std::string what = e.what();
    for (const char* start : {"syntax error", "number overflow"})
        if (const std::size_t from = what.find(start); from != std::string::npos) what.erase(0, from);
    // The token last read may hold any bytes; where it went wrong is said by the byte's number.
    if (const std::size_t read = what.find("; last read: '"); read != std::string::npos) {
        const std::size_t expected = what.find("'; expected ", read);
        what = what.substr(0, read) + (expected == std::string::npos ? "" : what.substr(expected + 1));
    }
    Syntax(Printable(what) + " at byte " + std::to_string(position));
}

bool Reader::Open(bool object) {
    if (stack_.size() >= kMaxDepth) Syntax("nesting deeper than " + std::to_string(kMaxDepth));
    afterKey_ = false;
    if (stack_.empty()) {
        if (!object) Syntax("an object expected");
        stack_.push_back(Place::Top);
        return true;
    }
    const Place place = stack_.back();
    if (place == Place::Skip || (place != Place::Rows && field_.kind == Kind::Skip)) {
        stack_.push_back(Place::Skip);
        return true;
    }
    if (place == Place::Rows) {
        ++rowCount_;
        if (!object) throw Error(name_ + ": row " + std::to_string(rowCount_) + " is not an object");
        row_ = CompareRow{};
        rowSeen_ = 0;
        figures_ = report::RowFigures{};
        sample_.StartRow();
        stack_.push_back(Place::Row);
        return true;
    }
    const bool wantsObject = field_.kind == Kind::Object || field_.kind == Kind::ObjectOrNull;
    if (place == Place::RoundList) ++roundFigures_;  // a list or object where a figure should be
    if (object != wantsObject || (!object && field_.kind != Kind::List)) WrongKind();
    switch (field_.id) {
        case kRounds:
            if ((phaseSeen_ & (1u << 11)) != 0) Syntax("\"rounds\" given twice");
            phaseSeen_ |= 1u << 11;
            stack_.push_back(Place::Rounds);
            break;
        case kRoundsWall:
        case kRoundsCpu: {
            std::vector<double>& list = field_.id == kRoundsWall ? timing_.wall : timing_.cpu;
            const unsigned bit = field_.id == kRoundsWall ? 1u << 13 : 1u << 14;
            if ((phaseSeen_ & bit) != 0) Syntax("\"" + key_ + "\" given twice");
            phaseSeen_ |= bit;
            list.clear();
            roundClock_ = key_;
            roundFigures_ = 0;
            // Each figure is a time above 0; a failure reading one is said of it.
            field_ = Field{"", Kind::Seconds, kRoundFigure};
            afterKey_ = true;
            stack_.push_back(Place::RoundList);
            break;
        }
        case kMachine: Once(sawMachine_), run_.hasMachine = true, stack_.push_back(Place::Machine); break;
        case kLibraries: Once(sawLibraries_), stack_.push_back(Place::Libraries); break;
        case kSettings: Once(sawSettings_), stack_.push_back(Place::Settings); break;
        case kRows: Once(sawRows_), stack_.push_back(Place::Rows); break;
        case kCompress:
        case kDecompress:
            phase_ = field_.id == kCompress ? "compress" : "decompress";
            timing_ = Timing{};
            phaseSeen_ = 0;
            intervalLow_.reset();
            intervalHigh_.reset();
            roundCount_ = 0;
            wallRounds_ = cpuRounds_ = 0;
            stack_.push_back(Place::Phase);
            break;
        default: stack_.push_back(sample_.Open(field_, key_));
    }
    return true;
}

bool Reader::Close() {
    const Place place = stack_.back();
    stack_.pop_back();
    afterKey_ = false;
    if (place == Place::Phase) {
        FinishPhase();
    } else if (place == Place::Row) {
        FinishRow();
    } else if (place == Place::Settings) {
        run_.settings = settings_;
    } else if (SampleReading::Handles(place)) {
        field_ = sample_.Close(place, settings_);
    }
    return true;
}

bool Reader::Scalar(Value v) {
    if (stack_.empty()) Syntax("an object expected");
    const Place place = stack_.back();
    if (place == Place::Skip) return true;
    if (place == Place::Rows) throw Error(name_ + ": row " + std::to_string(++rowCount_) + " is not an object");
    if (place == Place::RoundList) ++roundFigures_;
    if (place == Place::UnitList) sample_.CountFigure();
    const Kind k = field_.kind;
    // Keep a failure right after this value said of its field: "0x10" reads as 0, then fails.
    afterKey_ = v.type == Value::Number;
    if (k == Kind::Skip) return true;
    if (v.type == Value::Null && (k == Kind::NumberOrNull || k == Kind::SecondsOrNull || k == Kind::CountOrNull ||
                                  k == Kind::ObjectOrNull)) {
        Assign(place, v);
        return true;
    }
    const bool numeric = k == Kind::Number || k == Kind::NumberOrNull || k == Kind::Seconds ||
                         k == Kind::SecondsOrNull || k == Kind::Count || k == Kind::CountOrNull;
    const bool fits = (k == Kind::Text && v.type == Value::Text) || (k == Kind::Flag && v.type == Value::Flag) ||
                      (numeric && v.type == Value::Number);
    if (!fits) WrongKind();
    if (numeric && !std::isfinite(v.number.value)) Refuse("is not a number");
    if ((k == Kind::Seconds || k == Kind::SecondsOrNull) && v.number.value < 0)
        Refuse("is not a time (it is negative)");
    if (k == Kind::Count || k == Kind::CountOrNull) Count(v.number);
    Assign(place, v);
    return true;
}

// A count: a whole number that fits (converting any other double to an integer is undefined).
double Reader::Count(const Written& n) const {
    const double v = n.value;
    if (!(v >= static_cast<double>(field_.low) && v < static_cast<double>(field_.high) + 1.0 && v == std::floor(v)))
        Refuse("is not a whole number from " + std::to_string(field_.low) + " to " + std::to_string(field_.high));
    return v;
}

void Reader::Assign(Place place, Value& v) {
    const double n = v.number.value;
    MachineInfo& m = run_.machine;
    switch (place) {
        case Place::Top:
            if (field_.id == kSchema) {
                Once(sawSchema_);
                if (n > kJsonSchema)
                    Refuse("is " + v.number.text + ": the file is newer than this program, which reads up to " +
                           std::to_string(kJsonSchema));
                run_.schema = static_cast<int>(n);
            }
            return;
        case Place::Machine:
            switch (field_.id) {
                case kCpu: m.cpu = std::move(v.text); return;
                case kGovernor: m.governor = std::move(v.text); return;
                case kKernel: m.kernel = std::move(v.text); return;
                case kCompiler: m.compiler = std::move(v.text); return;
                case kLabel: m.label = std::move(v.text); return;
                case kCores: m.cores = static_cast<unsigned>(n); return;
                case kLoadAverage: m.loadAverage = n; return;
                case kClockNs: m.clockNs = v.type == Value::Null ? std::nullopt : std::optional(n); return;
                case kHandoffNs: m.handoffNs = v.type == Value::Null ? std::nullopt : std::optional(n); return;
            }
            return;
        case Place::Libraries: m.libraries.emplace_back(key_, std::move(v.text)); return;
        case Place::Settings:
            switch (field_.id) {
                case kDate: settings_.date = std::move(v.text); return;
                case kCommandLine: settings_.commandLine = std::move(v.text); return;
                case kTimeSeconds: settings_.minSeconds = n; return;
                case kLoops: settings_.minLoops = static_cast<std::int64_t>(n); return;
                case kPinCpu: settings_.pinCpu = v.type == Value::Null ? std::nullopt : std::optional(int(n)); return;
                case kPrecisionPercent: settings_.precision = n / 100; return;
                case kMaxTimeSeconds: settings_.maxSeconds = n; return;
                case kLinkMbps:
                    if (n < 0) Refuse("is not a link speed (it is negative)");
                    settings_.linkMbps = n;
                    return;
            }
            return;
        case Place::Row: return AssignRow(v);
        case Place::Phase: return AssignPhase(v);
        case Place::RoundList: return AddRound(v.number);
        default:
            if (SampleReading::Handles(place)) sample_.Assign(place, field_, key_, n, std::move(v.text));
            return;
    }
}

void Reader::AssignRow(Value& v) {
    const double n = v.number.value;
    const bool null = v.type == Value::Null;
    const auto figure = [&]() { return null ? std::nullopt : std::optional<Written>(v.number); };
    CompareRow& r = row_;
    switch (field_.id) {
        // Counting, the names are not kept: a name may be most of the text.
        case kFile: r.file = keep_ ? std::move(v.text) : std::string(), rowSeen_ |= 1; return;
        case kCodec: r.codec = keep_ ? std::move(v.text) : std::string(), rowSeen_ |= 2; return;
        case kBlockSize: r.blockSize = static_cast<std::int32_t>(n), rowSeen_ |= 4; return;
        case kThreads: r.threads = static_cast<std::uint16_t>(n), rowSeen_ |= 8; return;
        case kSourceBytes: r.sourceBytes = static_cast<std::int64_t>(n), rowSeen_ |= 16; return;
        case kCompress: r.compress.reset(), rowSeen_ |= 32; return;  // null: the phase did not run
        case kDecompress: r.decompress.reset(), rowSeen_ |= 64; return;
        case kLevel: r.level = null ? std::nullopt : std::optional(static_cast<int>(n)); return;
        case kCompressedBytes:
            r.compressedBytes = null ? std::nullopt : std::optional(static_cast<std::int64_t>(n));
            return;
        case kRatio: figures_.ratio = figure(); return;
        case kCompressMBps: figures_.compressMBps = figure(); return;
        case kDecompressMBps: figures_.decompressMBps = figure(); return;
        case kCompressRecords: figures_.compressRecordsPerSecond = figure(); return;
        case kDecompressRecords: figures_.decompressRecordsPerSecond = figure(); return;
        case kAllFiles: r.allFiles = v.flag; return;
        case kVerified: r.verified = v.flag; return;
        case kParetoCompress: r.paretoCompress = v.flag; return;
        case kParetoDecompress: r.paretoDecompress = v.flag; return;
        case kRecords: r.records = static_cast<std::int64_t>(n); return;
        case kDictBytes: r.dictBytes = static_cast<std::int64_t>(n); return;
        case kBatch: r.batch = static_cast<std::int64_t>(n); return;
        case kRoundGroup: r.roundGroup = static_cast<int>(n); return;
        case kTiedCompress: r.tiedCompress = v.flag; return;
        case kTiedDecompress: r.tiedDecompress = v.flag; return;
    }
}

void Reader::AssignPhase(const Value& v) {
    report::PhaseFigures& figures = std::string_view(phase_) == "compress" ? figures_.compress : figures_.decompress;
    const int id = field_.id;
    const bool null = v.type == Value::Null;
    if (id >= kSeconds0 && id <= kSecondsLast) {
        const int k = id - kSeconds0;
        double* seconds[] = {&timing_.fastest, &timing_.median, &timing_.p10, &timing_.p90, &timing_.cpuMedian,
                             &timing_.wallMedian};
        if (k < 6) *seconds[k] = v.number.value;
        else (k == 6 ? intervalLow_ : intervalHigh_) = null ? std::nullopt : std::optional(v.number.value);
        figures.secondsHalfUnit[k] = v.number.halfUnit;
        // The field's bit is its place in kPhaseFields, where "iterations" stands after the first five.
        phaseSeen_ |= 1u << (k < 5 ? k : k + 1);
    } else if (id >= kSpeed0 && id <= kSpeedLast) {
        figures.mbps[id - kSpeed0] = null ? std::nullopt : std::optional<Written>(v.number);
    } else if (id == kIterations) {
        timing_.iterations = static_cast<std::int64_t>(v.number.value);
        phaseSeen_ |= 32;
    } else if (id == kClock) {
        if (v.text != "wall" && v.text != "cpu") Refuse("is \"" + Printable(v.text) + "\", not \"wall\" or \"cpu\"");
        timing_.cpuClock = v.text == "cpu";
        phaseSeen_ |= 1u << 9;
    } else if (id == kRoundCount) {
        roundCount_ = static_cast<std::int64_t>(v.number.value);
        phaseSeen_ |= 1u << 10;
    } else if (id == kHeapBytes) {
        // Kept: a saved run is held to --max-heap as a measured one is.
        (&figures == &figures_.compress ? row_.compressHeap : row_.decompressHeap) =
            null ? std::nullopt : std::optional(static_cast<std::int64_t>(v.number.value));
    }
}

void Reader::AddRound(const Written& n) {
    if (roundFigures_ > kMaxRounds)
        Refuse("is one too many: a phase keeps at most " + std::to_string(kMaxRounds) + " rounds");
    if (!(n.value > 0)) Refuse("is " + n.text + ", not a time above 0");
    const bool wall = roundClock_ == "wall";
    ++(wall ? wallRounds_ : cpuRounds_);
    // Counting, the figures are not kept.
    if (keep_) (wall ? timing_.wall : timing_.cpu).push_back(n.value);
}

// The phase's figures complete: every schema's six fields, and where the phase names its
// headline's clock (schema 3, a phase with its rounds), the wall clock's median too. A phase
// without "clock" was measured before the rounds were kept (schema 1 or 2, or such a row written
// again): its median is of the wall clock and its headline stays the fastest, as saved, since the
// files and the changes against them were made from that.
void Reader::FinishPhase() {
    const std::string where = name_ + ": row " + std::to_string(rowCount_) + ": \"" + phase_ + "\": ";
    const bool clock = (phaseSeen_ & (1u << 9)) != 0;
    const auto need = [&](unsigned bit) {
        if ((phaseSeen_ & (1u << bit)) == 0)
            throw Error(where + "\"" + kPhaseFields[bit].name + "\" is missing");
    };
    for (unsigned k = 0; k < 6; ++k) need(k);
    if ((phaseSeen_ & (1u << 11)) != 0) need(9);  // rounds are of a headline that names its clock
    if (clock) need(6);
    else timing_.wallMedian = timing_.median;
    if (intervalLow_.has_value() != intervalHigh_.has_value())
        throw Error(where + "\"interval_low_seconds\" and \"interval_high_seconds\" are not both given");
    if (intervalLow_) {
        if (*intervalLow_ > *intervalHigh_)
            throw Error(where + "\"interval_low_seconds\" is above \"interval_high_seconds\"");
        timing_.interval = Interval{*intervalLow_, *intervalHigh_};
    }
    // CPU time may not have been measured; when it was, each round has both clocks' figures.
    if (cpuRounds_ != 0 && cpuRounds_ != wallRounds_)
        throw Error(where + "\"rounds\": \"cpu\" has " + std::to_string(cpuRounds_) + " figures, \"wall\" " +
                    std::to_string(wallRounds_));
    if ((phaseSeen_ & (1u << 10)) != 0 && static_cast<std::size_t>(roundCount_) != wallRounds_)
        throw Error(where + "\"round_count\" is " + std::to_string(roundCount_) + ", but \"rounds\": \"wall\" has " +
                    std::to_string(wallRounds_) + " figures");
    report::PhaseFigures& figures = std::string_view(phase_) == "compress" ? figures_.compress : figures_.decompress;
    figures.medianHeadline = clock;
    const bool compress = std::string_view(phase_) == "compress";
    (compress ? row_.compress : row_.decompress) = std::move(timing_);
    timing_ = Timing{};
    rowSeen_ |= compress ? 32 : 64;
}

void Reader::FinishRow() {
    for (unsigned k = 0; k < 7; ++k)
        if ((rowSeen_ & (1u << k)) == 0)
            throw Error(name_ + ": row " + std::to_string(rowCount_) + ": \"" + kRowNeeded[k] + "\" is missing");
    report::TakeRowFigures(row_, figures_, name_ + ": row " + std::to_string(rowCount_) + ": ");
    sample_.FinishRow(row_);
    if (keep_) run_.rows.push_back(std::move(row_));
}

// Reads a whole run: counted first, so that the list is allocated once at its size (growing it
// would hold the old and the new array together, three times the rows at the peak).
CompareRun ReadRun(std::string_view text, std::string_view name) {
    CompareRun run;
    CompareRun counted;
    run.rows.reserve(Reader(text, name, false, counted).Read());
    Reader(text, name, true, run).Read();
    run.name = std::string(name);
    RefuseRepeatedKeys(run.rows, name);
    json_fields::FinishSampleRun(run, run.name);
    return run;
}

std::string MiB(std::int64_t bytes) { return Fixed(static_cast<double>(bytes) / (1 << 20), 1) + " MiB"; }

// The file's text, opened as inputs are (a regular file only: a FIFO would block, a device never
// end) and refused by its size before it is read.
std::string ReadBoundedFile(const std::string& path) {
    struct stat st {};
    const FileDescriptor file = OpenRegularFile(path, st);
    const auto tooLarge = [&](std::int64_t size, bool atLeast) {
        throw Error(Printable(path) + ": " + (atLeast ? "more than " : "") + std::to_string(size) + " bytes (" +
                    MiB(size) + ") is larger than a saved run may be (" + MiB(kMaxBaselineBytes) +
                    "); a compare JSON file takes about 2 KB a row");
    };
    if (st.st_size > kMaxBaselineBytes) tooLarge(st.st_size, false);
    // Read to the end, not to the size the file had: it may grow, and files of /proc say 0.
    std::string text;
    // Room for what the file holds now, so that a large run is not copied as it grows.
    text.reserve(static_cast<std::size_t>(std::max<std::int64_t>(st.st_size, 0)));
    char buffer[1 << 16];
    while (true) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ThrowFileError("Cannot read file", path, errno);
        if (n == 0) break;
        if (static_cast<std::int64_t>(text.size()) + n > kMaxBaselineBytes) tooLarge(kMaxBaselineBytes, true);
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace

std::vector<CompareRow> ReadCompareJson(std::string_view text, std::string_view name) {
    return ReadRun(text, name).rows;
}

CompareRun ReadCompareRun(std::string_view text, std::string_view name) { return ReadRun(text, name); }

std::vector<CompareRow> ReadCompareJsonFile(const std::string& path) {
    return ReadCompareJson(ReadBoundedFile(path), path);
}

CompareRun ReadCompareRunFile(const std::string& path) { return ReadCompareRun(ReadBoundedFile(path), path); }

}  // namespace bb
