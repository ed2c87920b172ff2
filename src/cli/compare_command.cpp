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

#include "bench/estimate.h"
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

// "45 s", "12 min", "3.5 h".
std::string DurationText(double seconds) {
    std::ostringstream out;
    if (seconds < 90) out << static_cast<long long>(seconds + 0.5) << " s";
    else if (seconds < 5400) out << static_cast<long long>(seconds / 60 + 0.5) << " min";
    else out << std::fixed << std::setprecision(1) << seconds / 3600 << " h";
    return out.str();
}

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
    void WholeFileHeld(const std::string& file, std::int64_t bytes) override {
        progress_.Clear();
        err_ << Printable(file) << ": measured whole, as one block, so all " << BytesText(bytes)
             << " of it is held in memory with its compressed and restored copies; give --block SIZE to read it a "
                "segment at a time\n";
    }

    void LongRun(const RunEstimate& estimate) override {
        progress_.Clear();
        const RunEstimate::Longest& step = estimate.longest;
        err_ << "this run will take about " << DurationText(estimate.seconds) << "; "
             << (step.seconds * 2 >= estimate.seconds ? "most of it " : "the longest part ") << step.codec << ' '
             << step.phase << " on " << Printable(step.file) << " (about " << DurationText(step.seconds) << ")\n";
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

// An output compare writes once everything is measured, checked before anything is: a run of
// minutes must not end in a file it could never write. It may be none of the inputs (a chart
// written over a measured file or the baseline would destroy it), no device, FIFO or socket (not
// a file at all), no folder, and its folder must take a new file.
void CheckOutputFile(const std::string& path, std::span<const std::string> inputs) {
    RefuseUnsafeOutput(path, inputs);
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) ThrowFileError("Cannot create file", path, EISDIR);
    // The new file is made beside the one a link names.
    std::error_code ec;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
    const std::filesystem::path parent = (ec ? std::filesystem::path(path) : resolved).parent_path();
    const std::filesystem::path folder = parent.empty() ? std::filesystem::path(".") : parent;
    if (::access(folder.c_str(), W_OK | X_OK) != 0) ThrowFileError("Cannot write into folder", folder.string(), errno);
}

// Every file compare writes, checked against the inputs as walked (a folder's files) and against
// each other.
void CheckOutputs(const CompareOptions& options) {
    std::vector<std::string> inputs = options.files;
    if (!options.baselinePath.empty()) inputs.push_back(options.baselinePath);
    if (!options.chartPath.empty()) {
        CheckOutputFile(options.chartPath, inputs);
        inputs.push_back(options.chartPath);
    }
    if (options.saveDictPath.empty()) return;
    const std::string& path = options.saveDictPath;
    if (!options.chartPath.empty() && AbsolutePath(path) == AbsolutePath(options.chartPath))
        throw Error("Cannot create file \"" + AbsolutePath(path) + "\". It is the chart's file too");
    CheckOutputFile(path, inputs);
    struct stat st {};
    if (!options.force && ::lstat(path.c_str(), &st) == 0) {
        std::string text = "Cannot write \"";
        text.append(AbsolutePath(path)).append("\": it exists (give --force to replace it); nothing was measured");
        throw Error(text);
    }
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

// "no records: the folder "/abs/d" holds no regular files", naming each folder given.
std::string NoFilesText(const std::vector<std::string>& folders) {
    std::string names;
    for (const std::string& folder : folders)
        (names.empty() ? names : names.append(", ")).append("\"" + AbsolutePath(folder) + "\"");
    return std::string(folders.size() == 1 ? "no records: the folder " : "no records: the folders ") + names +
           (folders.size() == 1 ? " holds" : " hold") + " no regular files";
}

}  // namespace

int RunCompare(const CompareOptions& options, std::ostream& out, std::ostream& err) {
    bool allOk = true;
    // The files inside the folders named are inputs too: no output may land on one of them.
    CompareOptions run = options;
    run.files = ExpandInputFolders(options.files, err, allOk);
    CheckOutputs(run);
    // Every name given was a folder without a file in it: there is nothing to make records of.
    if (run.records != RecordUnit::None && run.files.empty()) throw Error(NoFilesText(options.files));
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
    std::vector<TrainedDictionary> dictionaries;
    // The measurement starts its own flag: what the folder walk found stays in allOk.
    bool measuredOk = true;
    if (run.records != RecordUnit::None) {
        TextEvents events(err, false, 0);
        rows = MeasureRecordRows(run, events, measuredOk, &dictionaries);
    } else {
        rows = MeasureCompare(run, err, measuredOk);
    }
    allOk = allOk && measuredOk;
    FinishRows(rows, baseline, options.sort);
    // The results first: an output file that fails now loses nothing measured.
    const RunSettings settings{UtcNow(), options.commandLine, options.minSeconds, options.minLoops, options.pinCpu};
    WriteCompareRows(rows, options.format, out, &machine, &settings);
    out.flush();
    const std::string& chart = options.chartPath;
    const std::string& dict = options.saveDictPath;
    if (!chart.empty()) allOk = WriteOutput(err, "--chart", chart, [&] { WriteChart(rows, chart); }) && allOk;
    if (!dict.empty())
        allOk = WriteOutput(err, "--save-dict", dict, [&] { SaveDictionary(dictionaries, dict); }) && allOk;
    return allOk ? 0 : 1;
}

}  // namespace bb
