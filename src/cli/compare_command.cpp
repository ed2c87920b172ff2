#include "cli/compare_command.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <sstream>
#include <ostream>

#include "bench/compare.h"
#include "bench/machine.h"
#include "core/files.h"
#include "core/memory_stream.h"

#include <sys/stat.h>
#include <unistd.h>

namespace bb {
namespace {

// One updating line on a terminal: file, codec, phase, steps done of all, and the time left as
// the steps so far predict it.
class Progress {
public:
    explicit Progress(std::ostream& err) : err_(err), left_(0) {}
    ~Progress() { Clear(); }
    void Show(std::size_t index, const std::string& file, std::string_view codec, std::string_view phase) {
        if (!enabled_) return;
        err_ << "\r\x1b[K[" << index << '/' << total_ << "] " << Printable(file) << ": " << codec << ' ' << phase;
        if (const auto left = left_.At(index, phase)) err_ << ", about " << static_cast<long long>(*left + 0.5) << " s left";
        err_ << std::flush;
        shown_ = true;
    }
    // From the first step on, once the steps are known.
    void Enable(std::size_t total) {
        enabled_ = true;
        total_ = total;
        left_ = TimeLeft(total);
    }
    // Before a message, so that it starts on a clean line.
    void Clear() {
        if (shown_) err_ << "\r\x1b[K" << std::flush;
        shown_ = false;
    }

private:
    std::ostream& err_;
    bool enabled_ = false;
    std::size_t total_ = 0;
    TimeLeft left_;
    bool shown_ = false;
};

// The measurement's events as lines on the error stream, the progress line cleared before each.
class TextEvents final : public CompareEvents {
public:
    explicit TextEvents(std::ostream& err) : err_(err), progress_(err) {}
    // A progress line over total steps, its clock started once the machine is ready.
    void ShowProgress(std::size_t total) { progressSteps_ = total; }
    void MachineReady(const MachineInfo&) override {
        if (progressSteps_ > 0) progress_.Enable(progressSteps_);
    }
    void Started(std::size_t index, std::size_t, const std::string& file, std::string_view codec,
                 std::string_view phase) override {
        progress_.Show(index, file, codec, phase);
    }
    void FileFailed(const std::string&, const std::string& message) override {
        progress_.Clear();
        err_ << MessageText(message) << '\n';
    }
    void StepFailed(const std::string& file, std::string_view codec, std::string_view phase,
                    const std::string& message) override {
        progress_.Clear();
        err_ << Printable(file) << ": " << StepFailedText(codec, phase, message) << '\n';
    }
    void Mismatch(const std::string& file, std::string_view codec, const std::string& detail) override {
        progress_.Clear();
        err_ << Printable(file) << ": " << MismatchText(codec, detail) << '\n';
    }
    void IdleThreads(const std::string& file, std::int64_t, std::int64_t blocks, unsigned threads) override {
        progress_.Clear();
        err_ << Printable(file) << ": " << IdleThreadsText(blocks, threads) << '\n';
    }

    void DictionaryTrained(const TrainedDictionary& dict, std::int64_t training, std::int64_t measured) override {
        progress_.Clear();
        err_ << "dictionary of " << dict.requested << " bytes: " << dict.bytes.size() << " bytes trained on "
             << training << " records in " << std::fixed << std::setprecision(3) << dict.seconds << " s; " << measured
             << " other records measured\n";
        err_.unsetf(std::ios::floatfield);
    }
    void NoDictionary(std::string_view codec) override {
        progress_.Clear();
        err_ << codec << " takes no dictionary: measured without one\n";
    }
    void SameFile(const std::string& path, const std::string& first) override {
        err_ << "note: \"" << Printable(path) << "\" is the same file as \"" << Printable(first)
             << "\": measured once\n";
    }
    void Skipped(const std::string& note, Skip) override { err_ << "skipped: " << Printable(note) << '\n'; }
    void MachineWarning(const std::string& warning) override {
        progress_.Clear();
        err_ << "warning: " << warning << '\n';
    }

private:
    std::ostream& err_;
    Progress progress_;
    std::size_t progressSteps_ = 0;
};

}  // namespace

namespace {

void WriteChart(const std::vector<CompareRow>& rows, const std::string& path) {
    const std::string svg = CompareChartSvg(rows);
    ReplaceFileContents(path, svg.data(), static_cast<std::int64_t>(svg.size()));
}

// --save-dict replaces a file only when told to; checked with the other outputs, before anything
// is measured.
void CheckDictionaryOutput(const CompareOptions& options) {
    const std::string& path = options.saveDictPath;
    struct stat st {};
    if (path.empty() || options.force || ::lstat(path.c_str(), &st) != 0) return;
    std::string text = "Cannot write \"";
    text.append(AbsolutePath(path)).append("\": it exists (give --force to replace it); nothing was measured");
    throw Error(text);
}

// Writes one output after the results are printed; a failure is told, naming the file, and the
// results already printed stand. Returns whether it was written.
bool WriteOutput(std::ostream& err, std::string_view option, const std::string& path,
                 const std::function<void()>& write) {
    try {
        write();
        return true;
    } catch (const std::exception& e) {
        err << MessageText(e.what()) << '\n';
        if (const std::string detail = ErrorDetail(e); !detail.empty()) err << MessageText(detail) << '\n';
        err << option << " \"" << AbsolutePath(path) << "\" was not written; the results are on standard output\n";
        return false;
    }
}

void SaveDictionary(const std::vector<TrainedDictionary>& dictionaries, const std::string& path) {
    for (const TrainedDictionary& dict : dictionaries)
        if (!dict.bytes.empty()) {
            ReplaceFileContents(path, dict.bytes.data(), static_cast<std::int64_t>(dict.bytes.size()));
            return;
        }
}

}  // namespace

int RunCompare(const CompareOptions& options, std::ostream& out, std::ostream& err) {
    TextEvents events(err);
    bool allOk = true;
    const MeasureOptions planned = PlanCompare(options, events, allOk);
    CheckDictionaryOutput(options);
    std::vector<CompareRow> baseline;
    if (!options.baselinePath.empty()) baseline = ReadCompareJsonFile(options.baselinePath);
    const std::size_t steps = planned.files.size() * planned.codecs.size() * planned.blockSizes.size();
    // A progress line only for a run long enough to wait for: two timed phases per step. Records
    // tell their dictionaries and rows as they go.
    if (options.progress && planned.records == RecordUnit::None &&
        static_cast<double>(steps) * 2 * options.minSeconds > 2)
        events.ShowProgress(steps);
    const CompareOutcome outcome = MeasureCompare(options, planned, baseline, events);
    allOk = allOk && outcome.allOk;
    // The results first: an output file that fails now loses nothing measured.
    const RunSettings settings{UtcNow(), options.commandLine, options.minSeconds, options.minLoops, options.pinCpu};
    WriteCompareRows(outcome.rows, options.format, out, &outcome.machine, &settings);
    out.flush();
    const std::string& chart = options.chartPath;
    const std::string& dict = options.saveDictPath;
    if (!chart.empty()) allOk = WriteOutput(err, "--chart", chart, [&] { WriteChart(outcome.rows, chart); }) && allOk;
    if (!dict.empty())
        allOk = WriteOutput(err, "--save-dict", dict, [&] { SaveDictionary(outcome.dictionaries, dict); }) && allOk;
    return allOk ? 0 : 1;
}

}  // namespace bb
