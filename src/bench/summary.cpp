/*
 * Works on the finished list of rows, adding totals over files and then setting marks that compare
 * rows with each other. AppendAllFilesRows collects one total per setting in a separate list, and
 * derives ratio and speeds only after every row is summed. It runs once on a list, and before
 * MarkParetoFront if the totals are to be ranked too, since that ranks them as a file of their
 * own. The two marking functions clear their flags first, so they can be run again after rows
 * change.
 */
#include "bench/summary.h"

#include <algorithm>
#include <map>
#include <memory>

#include "bench/inference.h"
#include "bench/row_match.h"
#include "bench/series.h"

namespace bb {
void AppendAllFilesRows(std::vector<CompareRow>& rows) {
    std::vector<std::string> files;
    for (const CompareRow& row : rows)
        if (std::find(files.begin(), files.end(), row.file) == files.end()) files.push_back(row.file);
    // With a single file the totals would only repeat its rows.
    if (files.size() < 2) return;

    // Keyed as rows are matched, without the file: every other setting that changes what is
    // measured; in the order the rows first appear.
    std::map<RowKey, std::size_t> at;
    std::vector<CompareRow> totals;
    // Over a sample: the files' units joined, as long as every file's row kept them.
    std::vector<std::shared_ptr<UnitSizes>> units;
    for (const CompareRow& row : rows) {
        // The size goes as well as the name: files differ in length, and leaving it in the key
        // would give each its own total.
        RowKey key = KeyOf(row);
        key.file.clear();
        key.sourceBytes = 0;
        // The index is taken before the push below, so it is the place the new total will have. An
        // existing key keeps its first index and the new value is ignored.
        auto [it, fresh] = at.try_emplace(key, totals.size());
        if (fresh) {
            CompareRow total;
            total.file = "all files";
            total.codec = row.codec;
            total.level = row.level;
            total.blockSize = row.blockSize;
            total.threads = row.threads;
            total.records = row.records;
            total.dictBytes = row.dictBytes;
            total.batch = row.batch;
            total.training = row.training;
            total.allFiles = true;
            total.verified = true;
            // Set to zero rather than left empty, because the sum below goes on only while both
            // sides have a value. One row without a size empties the total for good.
            total.compressedBytes = 0;
            totals.push_back(std::move(total));
            units.push_back(row.units ? std::make_shared<UnitSizes>() : nullptr);
        }
        CompareRow& total = totals[it->second];
        // A null pointer means that some file's row had no units. It stays null from then on, so a
        // joined sample covers all the files or is absent. The three lists are appended together
        // to keep their entries in step.
        if (std::shared_ptr<UnitSizes>& joined = units[it->second]; joined && row.units) {
            joined->stratum.insert(joined->stratum.end(), row.units->stratum.begin(), row.units->stratum.end());
            joined->source.insert(joined->source.end(), row.units->source.begin(), row.units->source.end());
            joined->compressed.insert(joined->compressed.end(), row.units->compressed.begin(),
                                      row.units->compressed.end());
        } else {
            joined.reset();
        }
        total.sourceBytes += row.sourceBytes;
        total.verified = total.verified && row.verified;
        total.failed = total.failed || row.failed;
        if (row.compressedBytes && total.compressedBytes) *total.compressedBytes += *row.compressedBytes;
        else total.compressedBytes.reset();
        if (row.compress) AddTiming(total.compress, *row.compress);
        if (row.decompress) AddTiming(total.decompress, *row.decompress);
        // Heap is a peak, so the total takes the largest file's figure instead of a sum.
        if (row.compressHeap) total.compressHeap = std::max(total.compressHeap.value_or(0), *row.compressHeap);
        if (row.decompressHeap) total.decompressHeap = std::max(total.decompressHeap.value_or(0), *row.decompressHeap);
    }
    for (std::size_t i = 0; i < totals.size(); ++i) {
        CompareRow& total = totals[i];
        total.units = std::move(units[i]);
        // One failed file withdraws the sizes and times of the whole total, and with them the
        // ratio and speeds derived below.
        if (total.failed) {
            total.compressedBytes.reset();
            total.compress.reset();
            total.decompress.reset();
        }
        if (total.compressedBytes && total.sourceBytes > 0)
            total.ratio = static_cast<double>(*total.compressedBytes) / static_cast<double>(total.sourceBytes);
        // Bytes over summed time weighs files by how long they take: 100 MB in 1 s and 100 MB in 4
        // s give 200 / 5 = 40 MB/s, not the 62.5 that averaging 100 and 25 would.
        if (total.compress) total.compressMBps = MegabytesPerSecond(total.sourceBytes, total.compress->median);
        if (total.decompress) total.decompressMBps = MegabytesPerSecond(total.sourceBytes, total.decompress->median);
        rows.push_back(std::move(total));
    }
}

void MarkParetoFront(std::vector<CompareRow>& rows) {
    // The member pointers choose the phase, so one body serves both. The groups hold pointers into
    // rows, which must not grow or shrink while they are in use.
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
            // The flags come back in the order of the points, which is the order of the group, so
            // index i means the same row in both.
            const std::vector<bool> onFront = ParetoFront(points);
            for (std::size_t i = 0; i < group.size(); ++i) group[i]->*front = onFront[i];
        }
    };
    mark(&CompareRow::compressMBps, &CompareRow::paretoCompress);
    mark(&CompareRow::decompressMBps, &CompareRow::paretoDecompress);
}

void MarkTies(std::vector<CompareRow>& rows) {
    const auto mark = [&](std::optional<double> CompareRow::*speed, std::optional<Timing> CompareRow::*phase,
                          bool CompareRow::*tied) {
        // Rows measured alike: the row key without the codec and its dictionary.
        std::map<RowKey, std::vector<CompareRow*>> alike;
        for (CompareRow& row : rows) {
            row.*tied = false;
            if (row.allFiles || !(row.*speed) || !(row.*phase) || row.codec == MemcpyCodec().name) continue;
            RowKey key = KeyOf(row);
            key.codec.clear();
            key.setting.clear();
            key.level.reset();
            key.dictBytes = 0;
            alike[key].push_back(&row);
        }
        for (const auto& [key, group] : alike) {
            // Of rows with equal speed the first one counts as the fastest. It is skipped below
            // and keeps its cleared flag.
            const CompareRow* fastest = *std::max_element(
                group.begin(), group.end(),
                [&](const CompareRow* a, const CompareRow* b) { return *(a->*speed) < *(b->*speed); });
            for (CompareRow* row : group) {
                if (row == fastest) continue;
                // A round group of 0 means none, so two rows that both have 0 are compared
                // unpaired.
                const bool paired = row->roundGroup > 0 && row->roundGroup == fastest->roundGroup;
                const auto verdict = CompareTimings(*(row->*phase), *(fastest->*phase), paired);
                // Without a verdict the row stays unmarked: a tie has to be shown, not assumed
                // from lacking figures.
                row->*tied = verdict && !verdict->real;
            }
        }
    };
    mark(&CompareRow::compressMBps, &CompareRow::compress, &CompareRow::tiedCompress);
    mark(&CompareRow::decompressMBps, &CompareRow::decompress, &CompareRow::tiedDecompress);
}

}  // namespace bb
