#include "cli/compare_command.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <ostream>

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
    Progress(std::ostream& err, bool enabled, std::size_t total)
        : err_(err), enabled_(enabled), total_(total), left_(total) {}
    ~Progress() { Clear(); }
    void Show(std::size_t index, const std::string& file, std::string_view codec, std::string_view phase) {
        if (!enabled_) return;
        err_ << "\r\x1b[K[" << index << '/' << total_ << "] " << Printable(file) << ": " << codec << ' ' << phase;
        if (const auto left = left_.At(index, phase)) err_ << ", about " << static_cast<long long>(*left + 0.5) << " s left";
        err_ << std::flush;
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
    TimeLeft left_;
    bool shown_ = false;
};

// The measurement's events as lines on the error stream, the progress line cleared before each.
class TextEvents final : public MeasureEvents {
public:
    TextEvents(std::ostream& err, bool progress, std::size_t total) : err_(err), progress_(err, progress, total) {}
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

private:
    std::ostream& err_;
    Progress progress_;
};

}  // namespace

std::vector<CompareRow> MeasureCompare(const CompareOptions& options, std::ostream& err, bool& allOk) {
    const std::size_t steps = options.files.size() * options.codecs.size() * options.blockSizes.size();
    // A progress line only for a run long enough to wait for: two timed phases per step.
    const bool progress = options.progress && static_cast<double>(steps) * 2 * options.minSeconds > 2;
    TextEvents events(err, progress, steps);
    return MeasureRows(options, events, allOk);
}

namespace {

void WriteChart(const std::vector<CompareRow>& rows, const std::string& path) {
    const std::string svg = CompareChartSvg(rows);
    ReplaceFileContents(path, svg.data(), static_cast<std::int64_t>(svg.size()));
}

// Every file compare writes is checked before anything is measured: a chart written over a
// measured file or the baseline would destroy it, one written onto a device or a FIFO would not
// be a file at all.
void CheckOutputs(const CompareOptions& options) {
    if (options.chartPath.empty()) return;
    std::vector<std::string> inputs = options.files;
    if (!options.baselinePath.empty()) inputs.push_back(options.baselinePath);
    RefuseUnsafeOutput(options.chartPath, inputs);
}

// The dictionary's file, checked against the inputs as walked (a folder's files), before anything
// is measured: a dictionary written over a record would destroy it.
void CheckSaveDict(const CompareOptions& options) {
    if (!options.saveDictPath.empty()) {
        const std::string& path = options.saveDictPath;
        std::vector<std::string> inputs = options.files;
        if (!options.baselinePath.empty()) inputs.push_back(options.baselinePath);
        if (!options.chartPath.empty()) inputs.push_back(options.chartPath);
        RefuseUnsafeOutput(path, inputs);
        struct stat st {};
        if (!options.force && ::lstat(path.c_str(), &st) == 0) {
            std::string text = "Cannot write \"";
            text.append(AbsolutePath(path)).append("\": it exists (give --force to replace it); nothing was measured");
            throw Error(text);
        }
        // A folder that cannot take the file fails now, not after the whole measurement.
        const std::filesystem::path parent = std::filesystem::path(path).parent_path();
        const std::filesystem::path folder = parent.empty() ? std::filesystem::path(".") : parent;
        if (::access(folder.c_str(), W_OK | X_OK) != 0)
            ThrowFileError("Cannot write into folder", folder.string(), errno);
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
    bool allOk = true;
    // The files inside the folders named are inputs too: no output may land on one of them.
    CompareOptions run = options;
    run.files = ExpandInputFolders(options.files, err, allOk);
    CheckOutputs(run);
    CheckSaveDict(run);
    std::vector<CompareRow> baseline;
    if (!options.baselinePath.empty()) baseline = ReadCompareJsonFile(options.baselinePath);
    MachineInfo machine = DescribeMachine();
    machine.label = options.label;
    for (const std::string& warning : MachineWarnings(machine)) err << "warning: " << warning << '\n';
    if (options.pinCpu) PinToCpu(*options.pinCpu);
    const ClockFloor floor = MeasureClockFloor(options.threads);
    machine.clockNs = floor.clockNs;
    machine.handoffNs = floor.handoffNs;

    std::vector<CompareRow> rows;
    // The measurement starts its own flag: what the folder walk found stays in allOk.
    bool measuredOk = true;
    if (run.records != RecordUnit::None) {
        TextEvents events(err, false, 0);
        std::vector<TrainedDictionary> dictionaries;
        rows = MeasureRecordRows(run, events, measuredOk, &dictionaries);
        if (!options.saveDictPath.empty()) SaveDictionary(dictionaries, options.saveDictPath);
    } else {
        rows = MeasureCompare(run, err, measuredOk);
    }
    allOk = allOk && measuredOk;
    FinishRows(rows, baseline, options.sort);
    const RunSettings settings{UtcNow(), options.commandLine, options.minSeconds, options.minLoops, options.pinCpu};
    WriteCompareRows(rows, options.format, out, &machine, &settings);
    out.flush();
    if (!options.chartPath.empty()) {
        try {
            WriteChart(rows, options.chartPath);
        } catch (const std::exception& e) {
            err << MessageText(e.what()) << '\n';
            if (const std::string detail = ErrorDetail(e); !detail.empty()) err << MessageText(detail) << '\n';
            allOk = false;
        }
    }
    return allOk ? 0 : 1;
}

}  // namespace bb
