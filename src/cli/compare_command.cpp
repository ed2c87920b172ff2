#include "cli/compare_command.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <fstream>
#include <sstream>
#include <ostream>

#include "bench/machine.h"
#include "core/files.h"
#include "core/memory_stream.h"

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
    RefuseOutputThatIsAnInput(options.chartPath, inputs);
    RefuseNonRegularOutput(options.chartPath);
}

}  // namespace

int RunCompare(const CompareOptions& options, std::ostream& out, std::ostream& err) {
    bool allOk = true;
    // The files inside the folders named are inputs too: no output may land on one of them.
    CompareOptions run = options;
    run.files = ExpandInputFolders(options.files, err, allOk);
    CheckOutputs(run);
    std::vector<CompareRow> baseline;
    if (!options.baselinePath.empty()) baseline = ReadCompareJsonFile(options.baselinePath);
    MachineInfo machine = DescribeMachine();
    machine.label = options.label;
    for (const std::string& warning : MachineWarnings(machine)) err << "warning: " << warning << '\n';
    if (options.pinCpu) PinToCpu(*options.pinCpu);
    const ClockFloor floor = MeasureClockFloor(options.threads);
    machine.clockNs = floor.clockNs;
    machine.handoffNs = floor.handoffNs;

    std::vector<CompareRow> rows = MeasureCompare(run, err, allOk);
    FinishRows(rows, baseline, options.sort);
    WriteCompareRows(rows, options.format, out, &machine);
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
