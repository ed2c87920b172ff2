#include "cli/compare_command.h"

#include <exception>
#include <ostream>

#include "core/memory_stream.h"

namespace bb {
namespace {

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
        err_ << Printable(file) << ": " << codec << ' ' << phase << " failed: " << message << '\n';
    }
    void Mismatch(const std::string& file, std::string_view codec, const std::string& detail) override {
        progress_.Clear();
        err_ << Printable(file) << ": " << codec << ": restored bytes differ from the source " << detail << '\n';
    }

private:
    std::ostream& err_;
    Progress progress_;
};

}  // namespace

std::vector<CompareRow> MeasureCompare(const CompareOptions& options, std::ostream& err, bool& allOk) {
    TextEvents events(err, options.progress, options.files.size() * options.codecs.size());
    return MeasureRows(options, events, allOk);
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
            err << MessageText(e.what()) << '\n';
            allOk = false;
        }
    }
    return allOk ? 0 : 1;
}

}  // namespace bb
