#include "bench/results.h"

#include <algorithm>
#include <thread>

#include "bench/row_match.h"
#include "bench/summary.h"

namespace bb {

unsigned MaxThreads() {
    // hardware_concurrency may not know (0): one processor is assumed.
    return std::min(kThreadsCap, std::max(1u, std::thread::hardware_concurrency()) * 4);
}

void SortRows(std::vector<CompareRow>& rows, SortKey key) {
    if (key == SortKey::None) return;
    const auto value = [key](const CompareRow& r) -> std::optional<double> {
        if (key == SortKey::Ratio) return r.ratio ? std::optional<double>(-*r.ratio) : std::nullopt;
        return key == SortKey::Compress ? r.compressMBps : r.decompressMBps;
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const CompareRow& a, const CompareRow& b) {
        if (a.allFiles != b.allFiles) return !a.allFiles;
        const auto va = value(a), vb = value(b);
        if (!va || !vb) return va.has_value() && !vb.has_value();
        return *va > *vb;
    });
}

void FinishRows(std::vector<CompareRow>& rows, const std::vector<CompareRow>& baseline, SortKey sort) {
    AppendAllFilesRows(rows);
    MarkParetoFront(rows);
    if (!baseline.empty()) ApplyBaseline(rows, baseline);
    SortRows(rows, sort);
}

std::string StepFailedText(std::string_view codec, std::string_view phase, const std::string& message) {
    std::string text(codec);
    text.append(" ").append(phase).append(" failed: ").append(message);
    return text;
}

std::string MismatchText(std::string_view codec, const std::string& detail) {
    std::string text(codec);
    text.append(": restored bytes differ from the source ").append(detail);
    return text;
}

std::string IdleThreadsText(std::int64_t blocks, unsigned threads) {
    if (blocks == 1)
        return "one block runs on one thread; give --block SIZE to use " + std::to_string(threads) + " threads";
    std::string text = std::to_string(blocks);
    text.append(" blocks keep ").append(std::to_string(blocks)).append(" of ").append(std::to_string(threads));
    text.append(" threads busy");
    return text;
}

}  // namespace bb
