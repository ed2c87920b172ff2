#include "cli/compare_command.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <mutex>
#include <sstream>
#include <optional>
#include <ostream>
#include <thread>

#include "bench/choose.h"
#include "bench/compare.h"
#include "bench/estimate.h"
#include "bench/machine.h"
#include "bench/time_left.h"
#include "core/files.h"
#include "core/memory_stream.h"

#include <sys/stat.h>
#include <unistd.h>

namespace bb {
namespace {

// One updating line on a terminal: file, codec, phase, steps done of all, and the time left as
// the steps so far predict it, redrawn as each step begins and as it advances, and once a second
// between, so that it counts down through a single long call too. The measuring thread and the
// ticker draw under one lock; the ticker draws only while the line is shown, so a message written
// after Clear is never broken by it.
class Progress {
public:
    explicit Progress(std::ostream& err) : err_(err), start_(std::chrono::steady_clock::now()) {}
    ~Progress() { Stop(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Show(std::size_t index, std::size_t total, const std::string& file, std::string_view codec,
              std::string_view phase) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!enabled_) return;
        // Records runs know their rows only once the records are counted, at the first step.
        if (!left_) left_.emplace(total, minSeconds_);
        left_->Started(phase, Now());
        // Appended piece by piece: g++ 12 at -O3 misreads "[" + std::to_string(...) as an
        // overlapping copy (-Wrestrict).
        step_.assign(1, '[').append(std::to_string(index)).append(1, '/').append(std::to_string(total));
        step_.append("] ").append(Printable(file)).append(": ").append(codec).append(1, ' ').append(phase);
        Draw();
    }
    void Advance(const StepProgress& progress) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!enabled_ || !left_) return;
        left_->Advanced(progress, Now());
        Draw();
    }
    // From the first step on; its clock starts now, once the machine is ready.
    void Enable(double minSeconds) {
        const std::lock_guard<std::mutex> lock(mutex_);
        enabled_ = true;
        minSeconds_ = minSeconds;
        start_ = std::chrono::steady_clock::now();
        if (!ticker_.joinable()) ticker_ = std::thread([this] { Tick(); });
    }
    // The measuring is over: the ticker stops and the line goes.
    void Stop() {
        if (ticker_.joinable()) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                stop_ = true;
            }
            wake_.notify_all();
            ticker_.join();
        }
        Clear();
    }
    // Before a message, so that it starts on a clean line.
    void Clear() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (shown_) err_ << "\r\x1b[K" << std::flush;
        shown_ = false;
    }

private:
    double Now() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }
    // Called with the lock held.
    void Draw() {
        err_ << "\r\x1b[K" << step_;
        if (const auto left = left_->Left(Now()))
            err_ << ", about " << static_cast<long long>(*left + 0.5) << " s left";
        err_ << std::flush;
        shown_ = true;
    }
    void Tick() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_; }))
            if (shown_ && left_) Draw();
    }

    std::ostream& err_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread ticker_;
    bool stop_ = false;
    bool enabled_ = false;
    double minSeconds_ = 1;
    std::chrono::steady_clock::time_point start_;
    std::optional<TimeLeft> left_;
    std::string step_;
    bool shown_ = false;
};

// The measurement's events as lines on the error stream, the progress line cleared before each.
class TextEvents final : public CompareEvents {
public:
    explicit TextEvents(std::ostream& err) : err_(err), progress_(err) {}
    // A progress line, its clock started once the machine is ready.
    void ShowProgress(double minSeconds) { progressSeconds_ = minSeconds; }
    void MachineReady(const MachineInfo&) override {
        if (progressSeconds_) progress_.Enable(*progressSeconds_);
    }
    void EndProgress() { progress_.Stop(); }
    void Started(std::size_t index, std::size_t total, const std::string& file, std::string_view codec,
                 std::string_view phase) override {
        progress_.Show(index, total, file, codec, phase);
    }
    void StepAdvanced(const StepProgress& progress) override { progress_.Advance(progress); }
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
        err_ << Printable(file) << ": " << WholeFileHeldText(bytes) << '\n';
    }
    void RowByRow(const std::string& file, std::int64_t memoryBound) override {
        progress_.Clear();
        err_ << "rows of " << Printable(file);
        if (memoryBound == 0) {
            err_ << " measured one after another, not in the same rounds\n";
            return;
        }
        err_ << " measured one group after another, not all in the same rounds: together they would hold more than "
             << BytesText(memoryBound) << " of memory\n";
    }

    void LongRun(const RunEstimate& estimate) override {
        progress_.Clear();
        err_ << LongRunText(estimate, Printable(estimate.longest.file)) << '\n';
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
    std::optional<double> progressSeconds_;
};

}  // namespace

void WriteCompareChart(const std::vector<CompareRow>& rows, double linkMbps, std::optional<std::size_t> winner,
                       const std::string& path) {
    const std::string svg = CompareChartSvg(rows, linkMbps, winner);
    ReplaceFileContents(path, svg.data(), static_cast<std::int64_t>(svg.size()));
}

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

namespace {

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

void SaveDictionary(const std::vector<TrainedDictionary>& dictionaries, const std::string& path) {
    for (const TrainedDictionary& dict : dictionaries)
        if (!dict.bytes.empty()) {
            ReplaceFileContents(path, dict.bytes.data(), static_cast<std::int64_t>(dict.bytes.size()));
            return;
        }
}

}  // namespace

MeasuredRun MeasureRun(const CompareOptions& options, std::ostream& err) {
    TextEvents events(err);
    bool allOk = true;
    const MeasureOptions planned = PlanCompare(options, events, allOk);
    CheckDictionaryOutput(options);
    std::vector<CompareRow> baseline;
    if (!options.baselinePath.empty()) baseline = ReadCompareJsonFile(options.baselinePath);
    // A progress line only for a run that may be long enough to wait for: two timed phases per
    // step (records: at least a row per codec, the dictionaries' rows known once the records are
    // counted), each up to its cap when it runs on for a precision.
    const std::size_t steps = planned.records != RecordUnit::None
                                  ? planned.codecs.size()
                                  : planned.files.size() * planned.codecs.size() * planned.blockSizes.size();
    const double stepSeconds = options.precision > 0 ? options.maxSeconds : options.minSeconds;
    if (options.progress && static_cast<double>(steps) * 2 * stepSeconds > 2)
        events.ShowProgress(options.minSeconds);
    MeasuredRun run;
    run.outcome = MeasureCompare(options, planned, baseline, events);
    events.EndProgress();
    run.allOk = allOk && run.outcome.allOk;
    run.settings = RunSettings{UtcNow(),       options.commandLine, options.minSeconds, options.minLoops,
                               options.pinCpu, options.precision,   options.maxSeconds, options.criteria.linkMbps,
                               options.sample, options.shard,       {}};
    if (planned.sample) run.settings.strata = planned.sample->strata;
    return run;
}

int RunCompare(const CompareOptions& options, std::ostream& out, std::ostream& err) {
    const MeasuredRun run = MeasureRun(options, err);
    const std::vector<CompareRow>& rows = run.outcome.rows;
    bool allOk = run.allOk;
    // The results first: an output file that fails now loses nothing measured.
    WriteCompareRows(rows, options.format, out, &run.outcome.machine, &run.settings, &options.criteria);
    out.flush();
    const std::string& chart = options.chartPath;
    const std::string& dict = options.saveDictPath;
    if (!chart.empty()) {
        std::optional<std::size_t> winner;
        if (options.criteria.Given())
            if (const Candidate* best = Choose(rows, options.criteria).Winner()) winner = best->row;
        allOk = WriteOutput(err, "--chart", chart,
                            [&] { WriteCompareChart(rows, options.criteria.linkMbps, winner, chart); }) &&
                allOk;
    }
    if (!dict.empty())
        allOk = WriteOutput(err, "--save-dict", dict, [&] { SaveDictionary(run.outcome.dictionaries, dict); }) && allOk;
    return allOk ? 0 : 1;
}

}  // namespace bb
