// What compare adds to its measured rows: the "all files" rows and the Pareto front.
#include <algorithm>
#include <map>
#include <tuple>

#include "bench/measure.h"
#include "bench/series.h"

namespace bb {
void AppendAllFilesRows(std::vector<CompareRow>& rows) {
    std::vector<std::string> files;
    for (const CompareRow& row : rows)
        if (std::find(files.begin(), files.end(), row.file) == files.end()) files.push_back(row.file);
    if (files.size() < 2) return;

    // Keyed by what makes a row: codec (its label carries the level), block size and threads; in
    // the order the rows first appear.
    using Key = std::tuple<std::string, std::int64_t, unsigned>;
    std::map<Key, std::size_t> at;
    std::vector<CompareRow> totals;
    for (const CompareRow& row : rows) {
        const Key key{row.codec, row.blockSize, row.threads};
        auto [it, fresh] = at.try_emplace(key, totals.size());
        if (fresh) {
            CompareRow total;
            total.file = "all files";
            total.codec = row.codec;
            total.level = row.level;
            total.blockSize = row.blockSize;
            total.threads = row.threads;
            total.allFiles = true;
            total.verified = true;
            total.compressedBytes = 0;
            totals.push_back(std::move(total));
        }
        CompareRow& total = totals[it->second];
        total.sourceBytes += row.sourceBytes;
        total.verified = total.verified && row.verified;
        total.failed = total.failed || row.failed;
        if (row.compressedBytes && total.compressedBytes) *total.compressedBytes += *row.compressedBytes;
        else total.compressedBytes.reset();
        if (row.compress) AddTiming(total.compress, *row.compress);
        if (row.decompress) AddTiming(total.decompress, *row.decompress);
        if (row.compressHeap) total.compressHeap = std::max(total.compressHeap.value_or(0), *row.compressHeap);
        if (row.decompressHeap) total.decompressHeap = std::max(total.decompressHeap.value_or(0), *row.decompressHeap);
    }
    for (CompareRow& total : totals) {
        if (total.failed) {
            total.compressedBytes.reset();
            total.compress.reset();
            total.decompress.reset();
        }
        if (total.compressedBytes && total.sourceBytes > 0)
            total.ratio = static_cast<double>(*total.compressedBytes) / static_cast<double>(total.sourceBytes);
        if (total.compress) total.compressMBps = MegabytesPerSecond(total.sourceBytes, total.compress->fastest);
        if (total.decompress) total.decompressMBps = MegabytesPerSecond(total.sourceBytes, total.decompress->fastest);
        rows.push_back(std::move(total));
    }
}

void MarkParetoFront(std::vector<CompareRow>& rows) {
    const auto mark = [&](std::optional<double> CompareRow::*speed, bool CompareRow::*front) {
        // Each file's rows ranked among themselves; memcpy is no compressor to choose.
        std::map<std::string, std::vector<CompareRow*>> byFile;
        for (CompareRow& row : rows) {
            row.*front = false;
            if (row.ratio && row.*speed && row.codec != MemcpyCodec().name) byFile[row.file].push_back(&row);
        }
        for (const auto& [file, group] : byFile) {
            std::vector<FrontPoint> points;
            for (const CompareRow* row : group) points.push_back({*(row->*speed), *row->ratio});
            const std::vector<bool> onFront = ParetoFront(points);
            for (std::size_t i = 0; i < group.size(); ++i) group[i]->*front = onFront[i];
        }
    };
    mark(&CompareRow::compressMBps, &CompareRow::paretoCompress);
    mark(&CompareRow::decompressMBps, &CompareRow::paretoDecompress);
}

std::optional<CompareRow::Change> SpeedChange(const std::optional<Timing>& now, const std::optional<Timing>& before) {
    if (!now || !before || now->fastest <= 0 || before->fastest <= 0) return std::nullopt;
    // Speeds go as the inverse of times; the spreads are the p10-p90 ranges of the times.
    const double percent = (before->fastest / now->fastest - 1) * 100;
    const bool overlap = now->p10 <= before->p90 && before->p10 <= now->p90;
    return CompareRow::Change{percent, overlap};
}

RowKey KeyOf(const CompareRow& row) {
    return RowKey{row.file,      row.sourceBytes, row.codec,   row.level,
                  row.blockSize, row.threads,     row.records, row.dictBytes};
}

void ApplyBaseline(std::vector<CompareRow>& rows, const std::vector<CompareRow>& baseline) {
    // The first of equal rows, as a search through the baseline would find it.
    std::map<RowKey, const CompareRow*> before;
    for (const CompareRow& row : baseline) before.try_emplace(KeyOf(row), &row);
    for (CompareRow& row : rows) {
        const auto old = before.find(KeyOf(row));
        if (old == before.end()) continue;
        row.compressChange = SpeedChange(row.compress, old->second->compress);
        row.decompressChange = SpeedChange(row.decompress, old->second->decompress);
    }
}

}  // namespace bb
