// compare over records: two passes over the records (count and train, then measure), the
// measured records gathered into segments as files are measured in blocks.
#include <algorithm>
#include <memory>
#include <new>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "bench/estimate.h"
#include "bench/measure.h"
#include "bench/measure_segment.h"
#include "bench/records.h"
#include "bench/thread_pool.h"
#include "core/error.h"

namespace bb {
using namespace measuring;
namespace {

// At most this many bytes of records train a dictionary: far more than the trainer needs (about
// a hundred times the dictionary), and its memory bounded. Training records past it are
// neither trained on nor measured.
constexpr std::int64_t kMaxTrainingBytes = kSegmentBytes;
// About this many records at most make a segment: what is kept per record (its place, its
// compressed bound and length) then stays a few tens of MB however short and many the records are.
constexpr std::int64_t kSegmentRecords = std::int64_t{1} << 18;

// The records a segment holds at most: a multiple of every batch size, so that the count never
// cuts a batch, where one near kSegmentRecords is (1, 4, 16 and 64 keep 2^18); otherwise a
// multiple of the largest batch. A batch above kSegmentRecords raises it (at most a million
// records, 16 bytes kept for each). A segment cut by its bytes may still cut a batch.
std::int64_t SegmentRecords(const std::vector<std::int64_t>& batches) {
    const std::int64_t largest = *std::max_element(batches.begin(), batches.end());
    const std::int64_t most = std::max(kSegmentRecords, largest);
    std::int64_t common = 1;
    for (const std::int64_t batch : batches) {
        common = std::lcm(common, batch);
        if (common > most) {
            common = largest;
            break;
        }
    }
    return most / common * common;
}

// Whether a record of n bytes starts a new segment after one of bytes in records: both passes
// cut the same segments.
bool CutsSegment(std::int64_t bytes, std::int64_t records, std::int64_t n, std::int64_t most) {
    return records > 0 && (bytes + n > kSegmentBytes || records >= most);
}

// What the first pass over the records finds.
struct RecordCount {
    std::int64_t records = 0, measured = 0, measuredBytes = 0, training = 0;
    std::int64_t segments = 0, segmentBytes = 0, segmentRecords = 0;  // cut as the second pass cuts them
    // Per batch size (in the order of options.batches): the longest piece, and the one under way.
    std::vector<std::int64_t> longest, pieceBytes, pieceRecords;
    TrainingSet set;
    std::vector<std::string> trainingFiles;
};

// One row over the records: the choice (with its dictionary) and what it has summed so far.
struct RecordRow {
    CodecChoice choice;
    CompareRow row;
    std::int64_t compressed = 0;
    bool verified = true;
    bool done = false;  // failed: no more segments
    bool told = false;  // finished and handed to RowDone
    const char* phase = "compress";
    std::int64_t segments = 0;         // measured so far
    std::int64_t longest = 0;          // the longest piece the row compresses: a record or a batch
    std::shared_ptr<UnitSizes> units;  // over a sample: each piece measured
};

// " +16K dict", " +1M dict", " +1000 dict".
std::string DictLabel(std::int64_t requested) {
    std::string text = " +";
    if (requested % (1 << 20) == 0) text.append(std::to_string(requested >> 20)).append(1, 'M');
    else if (requested % 1024 == 0) text.append(std::to_string(requested >> 10)).append(1, 'K');
    else text.append(std::to_string(requested));
    return text.append(" dict");
}

// The measured records gathered into one segment: their bytes end to end, one block each.
struct RecordSegment {
    std::vector<std::uint8_t> bytes;
    std::vector<Block> blocks;
    std::vector<std::int32_t> strata;  // over a sample: each record's stratum
    std::int64_t at = 0;               // where the segment starts among the measured bytes
};

// Over a sample of lines, the lines it takes, by their offset in their file (the files of records
// that are files were chosen before the run).
LineFilter SampledLines(const MeasureOptions& options) {
    if (!options.sample || options.records != RecordUnit::Lines) return {};
    const SamplePlan* plan = options.sample.get();
    return [plan](std::size_t file, std::int64_t offset) { return plan->Takes(file, offset); };
}

// A part's pieces as units of the row: a record, or a batch of them (of its first record's
// stratum); first is the part's first piece among the segment's.
void AddUnits(UnitSizes& units, const RecordSegment& segment, const SegmentBuffers& b, std::size_t first,
              std::int64_t batch) {
    for (std::size_t i = 0; i < b.blocks.size(); ++i) {
        units.stratum.push_back(segment.strata[(first + i) * static_cast<std::size_t>(batch)]);
        units.source.push_back(b.blocks[i].length);
        units.compressed.push_back(b.compressedLength[i]);
    }
}

// The row's figures from its sums, told as soon as it is finished: a front end fills its table row
// by row, not at the end of the run.
void FinishRecordRow(RecordRow& rr, MeasureEvents& events) {
    CompareRow& row = rr.row;
    if (!row.failed) {
        row.compressedBytes = rr.compressed;
        if (row.sourceBytes > 0) row.ratio = static_cast<double>(rr.compressed) / static_cast<double>(row.sourceBytes);
        row.compressMBps = MegabytesPerSecond(row.sourceBytes, row.compress->median);
        row.decompressMBps = MegabytesPerSecond(row.sourceBytes, row.decompress->median);
        row.verified = rr.verified;
        row.units = std::move(rr.units);
    }
    rr.told = true;
    events.RowDone(row);
}

// A segment's records joined batch at a time: they lie end to end, so a piece is one block
// spanning them. The segment's last piece may hold fewer: the records ran out, or the segment was
// cut by its bytes before the batch was whole.
std::vector<Block> Batched(const std::vector<Block>& records, std::int64_t batch) {
    std::vector<Block> pieces;
    pieces.reserve(records.size() / static_cast<std::size_t>(batch) + 1);
    for (std::size_t first = 0; first < records.size(); first += static_cast<std::size_t>(batch)) {
        const Block& last = records[std::min(records.size(), first + static_cast<std::size_t>(batch)) - 1];
        pieces.push_back({records[first].offset, last.offset + last.length - records[first].offset});
    }
    return pieces;
}

// One row over one segment's records (or batches of them), in parts whose compressed bounds stay
// within a segment: a codec whose bound adds some hundred bytes to every block (bzip2, zopfli)
// would otherwise need that for each of a segment's many short records at once. Returns how the
// restored bytes differ from the records (empty when they agree).
std::string MeasureRecordRow(Context& ctx, const RecordSegment& segment, RecordRow& rr, double budget) {
    std::vector<Block> joined;
    if (rr.row.batch > 1) joined = Batched(segment.blocks, rr.row.batch);
    const std::vector<Block>& blocks = rr.row.batch > 1 ? joined : segment.blocks;
    const std::size_t count = blocks.size();
    std::vector<std::int64_t> bounds(count);
    {
        // Bounds from an instance made and dropped here, as for blocks.
        const std::unique_ptr<BlockCodec> probe = rr.choice.codec->make(rr.choice.level);
        for (std::size_t i = 0; i < count; ++i)
            bounds[i] = static_cast<std::int64_t>(probe->CompressBound(static_cast<std::size_t>(blocks[i].length)));
    }
    const double perByte = budget / static_cast<double>(std::max<std::size_t>(segment.bytes.size(), 1));
    std::string difference;
    for (std::size_t first = 0; first < count;) {
        SegmentBuffers b;
        const std::int64_t base = blocks[first].offset;
        b.at = segment.at + base;
        b.outputAt.push_back(0);
        std::size_t last = first;
        for (; last < count && (last == first || b.outputAt.back() + bounds[last] <= kSegmentBytes); ++last) {
            b.blocks.push_back({blocks[last].offset - base, blocks[last].length});
            b.outputAt.push_back(b.outputAt.back() + bounds[last]);
        }
        const std::int64_t length = b.blocks.back().offset + b.blocks.back().length;
        AllocateBuffers(b, length, segment.bytes.data() + base);
        const std::string part = MeasureSegment(ctx, rr.row.file, segment.bytes.data() + base, rr.choice, b,
                                                perByte * static_cast<double>(length), rr.row, rr.phase);
        for (const std::int64_t n : b.compressedLength) rr.compressed += n;
        if (rr.units) AddUnits(*rr.units, segment, b, first, rr.row.batch);
        if (difference.empty()) difference = part;
        first = last;
    }
    return difference;
}

// Every row over one segment (the last: each row finished as it is done). Throws RowCancelled
// when the front end asks to stop: the rows that have measured every segment by then are kept.
void MeasureRecordSegment(Context& ctx, RecordSegment& segment, std::vector<RecordRow>& rows, double budget,
                          bool last, bool& allOk) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
        RecordRow& rr = rows[r];
        if (rr.done) {
            if (last) FinishRecordRow(rr, ctx.events);
            continue;
        }
        if (ctx.events.Cancelled()) throw RowCancelled{};
        ctx.index = r + 1;
        try {
            const std::string difference = MeasureRecordRow(ctx, segment, rr, budget);
            ++rr.segments;
            if (!difference.empty() && rr.verified) {
                ctx.events.Mismatch(rr.row.file, rr.choice.label, difference);
                rr.verified = false;
                allOk = false;
            }
        } catch (const std::exception& e) {
            ctx.events.StepFailed(rr.row.file, rr.choice.label, rr.phase,
                                  FailureText(e, "for the buffers of a segment of records"));
            rr.row.failed = true;
            rr.done = true;
            allOk = false;
        }
        if (last) FinishRecordRow(rr, ctx.events);
    }
}

// A measured record of n bytes joins the pieces under way, one per batch size; a new segment
// starts new pieces.
void AddToPieces(RecordCount& count, const std::vector<std::int64_t>& batches, std::int64_t n, bool newSegment) {
    for (std::size_t b = 0; b < batches.size(); ++b) {
        if (newSegment || count.pieceRecords[b] >= batches[b]) count.pieceBytes[b] = count.pieceRecords[b] = 0;
        count.pieceBytes[b] += n;
        ++count.pieceRecords[b];
        count.longest[b] = std::max(count.longest[b], count.pieceBytes[b]);
    }
}

// The first pass: counts the records, cuts the measured ones into segments (and pieces) as the
// second pass will, and gathers the training share. Throws Error when there is nothing to measure.
RecordCount CountRecords(const MeasureOptions& options, std::int64_t every) {
    RecordCount count;
    const std::int64_t most = SegmentRecords(options.batches);
    for (auto* perBatch : {&count.longest, &count.pieceBytes, &count.pieceRecords})
        perBatch->assign(options.batches.size(), 0);
    ForEachRecord(options.files, options.records,
                  [&](std::int64_t index, std::size_t file, std::span<const std::uint8_t> bytes) {
                      ++count.records;
                      const auto n = static_cast<std::int64_t>(bytes.size());
                      if (!IsTrainingRecord(index, every)) {
                          const bool cut =
                              count.measured == 0 || CutsSegment(count.segmentBytes, count.segmentRecords, n, most);
                          if (cut) {
                              ++count.segments;
                              count.segmentBytes = count.segmentRecords = 0;
                          }
                          AddToPieces(count, options.batches, n, cut);
                          count.segmentBytes += n;
                          ++count.segmentRecords;
                          ++count.measured;
                          count.measuredBytes += n;
                          return;
                      }
                      if (static_cast<std::int64_t>(count.set.bytes.size()) + n > kMaxTrainingBytes) return;
                      ++count.training;
                      count.set.bytes.insert(count.set.bytes.end(), bytes.begin(), bytes.end());
                      count.set.sizes.push_back(bytes.size());
                      if (options.records == RecordUnit::Files) count.trainingFiles.push_back(options.files[file]);
                  },
                  SampledLines(options));
    if (count.records == 0)
        throw Error(options.records == RecordUnit::Files ? "no records: every input file is empty"
                                                         : "no records: the input files hold no lines");
    if (count.measured == 0) {
        std::string text = "the training share (";
        text.append(TrainingRule(options.records, every))
            .append(") takes all ")
            .append(std::to_string(count.records))
            .append(" records and leaves none to measure; give more records or a larger --train-every");
        throw Error(text);
    }
    return count;
}

// Room for the units of a row over a sample: one per measured piece.
std::shared_ptr<UnitSizes> ReservedUnits(std::int64_t records, std::int64_t batch) {
    auto units = std::make_shared<UnitSizes>();
    const auto pieces = static_cast<std::size_t>((records + batch - 1) / batch);
    units->stratum.reserve(pieces);
    units->source.reserve(pieces);
    units->compressed.reserve(pieces);
    return units;
}

// The rows over the records, each codec's side by side (for each dictionary size, each batch
// size in the order given); a row whose codec takes no piece as long as its longest has failed
// already.
std::vector<RecordRow> MakeRows(const MeasureOptions& options, const RecordCount& count,
                                const std::vector<TrainedDictionary>& trained, std::int64_t every, unsigned threads,
                                MeasureEvents& events, bool& allOk) {
    std::vector<RecordRow> rows;
    const auto addOne = [&](const CodecChoice& choice, const TrainedDictionary* dict, std::size_t batch) {
        RecordRow rr;
        rr.choice = choice;
        rr.longest = count.longest[batch];
        CompareRow& row = rr.row;
        row.file = options.recordSetName;
        row.codec = choice.label;
        if (choice.codec->hasLevels) row.level = choice.level;
        row.threads = threads;
        row.sourceBytes = count.measuredBytes;
        row.records = count.measured;
        row.batch = options.batches[batch];
        if (options.sample) rr.units = ReservedUnits(count.measured, row.batch);
        if (every > 0) {
            auto training = std::make_shared<RecordTraining>();
            training->records = count.training;
            training->rule = TrainingRule(options.records, every);
            if (options.records == RecordUnit::Files) training->files = count.trainingFiles;
            if (dict != nullptr) training->seconds = dict->seconds;
            row.training = std::move(training);
        }
        if (dict != nullptr) {
            rr.choice.dictionary = dict->bytes;
            rr.choice.label.append(DictLabel(dict->requested));
            row.codec = rr.choice.label;
            row.dictBytes = static_cast<std::int64_t>(dict->bytes.size());
        }
        if (row.batch > 1) {
            rr.choice.label.append(" +batch ").append(std::to_string(row.batch));
            row.codec = rr.choice.label;
        }
        rows.push_back(std::move(rr));
    };
    const auto add = [&](const CodecChoice& choice, const TrainedDictionary* dict) {
        for (std::size_t b = 0; b < options.batches.size(); ++b) addOne(choice, dict, b);
    };
    // Which codecs take a dictionary, asked of an instance made and dropped here.
    std::vector<bool> takesDict;
    for (const CodecChoice& choice : options.codecs) {
        bool takes = false;
        if (every > 0 && !trained.empty() && !trained.front().bytes.empty()) {
            takes = choice.codec->make(choice.level)->SetDictionary(trained.front().bytes);
            if (!takes) events.NoDictionary(choice.label);
        }
        takesDict.push_back(takes);
    }
    const bool plainGiven = std::find(options.dictSizes.begin(), options.dictSizes.end(), 0) != options.dictSizes.end();
    // Each codec's rows side by side, in the order of the sizes: "zstd:3", "zstd:3 +16K dict". A
    // codec without dictionaries is still measured once, without, when no size 0 was asked for.
    for (std::size_t c = 0; c < options.codecs.size(); ++c) {
        if (!takesDict[c] && !plainGiven) add(options.codecs[c], nullptr);
        std::size_t next = 0;
        for (const std::int64_t size : options.dictSizes) {
            const TrainedDictionary* dict = size > 0 ? &trained[next++] : nullptr;
            if (dict != nullptr && !takesDict[c]) continue;
            add(options.codecs[c], dict);
        }
    }
    for (RecordRow& rr : rows)
        if (static_cast<std::uint64_t>(rr.longest) > rr.choice.codec->maxInput) {
            std::string text(rr.choice.codec->name);
            text.append(" takes blocks of at most ").append(std::to_string(rr.choice.codec->maxInput)).append(" bytes");
            if (rr.row.batch > 1)
                text.append(", and a batch of ")
                    .append(std::to_string(rr.row.batch))
                    .append(" records holds up to ")
                    .append(std::to_string(rr.longest));
            events.StepFailed(rr.row.file, rr.choice.label, "compress", text);
            rr.row.failed = rr.done = true;
            allOk = false;
        }
    return rows;
}

// The rows as returned, each finished and told if it is not yet. A cancelled run keeps the rows
// that measured every one of the segments (and those that failed).
std::vector<CompareRow> FinishedRows(std::vector<RecordRow>& rows, std::int64_t segments, bool cancelled,
                                     MeasureEvents& events) {
    std::vector<CompareRow> result;
    for (RecordRow& rr : rows) {
        if (cancelled && !rr.row.failed && rr.segments != segments) continue;
        if (!rr.told) FinishRecordRow(rr, events);
        result.push_back(std::move(rr.row));
    }
    return result;
}

}  // namespace

std::vector<CompareRow> MeasureRecordRows(const MeasureOptions& options, MeasureEvents& events, bool& allOk,
                                          std::vector<TrainedDictionary>* dictionaries) {
    allOk = true;
    const auto badBatch = [](std::int64_t n) { return n < 1 || n > kMaxBatch; };
    if (options.batches.empty() || std::any_of(options.batches.begin(), options.batches.end(), badBatch))
        throw Error("records are joined 1 to " + std::to_string(kMaxBatch) + " at a time");
    const bool dictionary =
        std::any_of(options.dictSizes.begin(), options.dictSizes.end(), [](std::int64_t size) { return size > 0; });
    const std::int64_t every = dictionary ? std::max<std::int64_t>(options.trainEvery, 1) : 0;

    const RecordCount count = CountRecords(options, every);

    // The dictionaries, all trained before any row is measured.
    std::vector<TrainedDictionary> trained;
    for (const std::int64_t size : options.dictSizes)
        if (size > 0) {
            trained.push_back(TrainDictionary(count.set, size));
            events.DictionaryTrained(trained.back(), count.training, count.measured);
        }

    ThreadPool pool(options.threads);
    if (options.estimate)
        ApplyEstimate(EstimateRecordsRun(options, pool.Size(), count.measured, count.measuredBytes), events);
    std::vector<RecordRow> rows = MakeRows(options, count, trained, every, pool.Size(), events, allOk);

    // The second pass: the measured records, a segment at a time, row by row: a row's parts hold
    // as many buffers as the records' segment does, and a segment's rows are not interleaved.
    if (rows.size() > 1) events.RowByRow(options.recordSetName, 0);
    Context ctx{options, events, pool, SampleSeconds(MeasureFloor(pool)), 0, rows.size()};
    const double perByte = options.minSeconds / static_cast<double>(std::max<std::int64_t>(count.measuredBytes, 1));
    RecordSegment segment;
    // Room for a whole segment at once: grown by doubling, it would take twice the segment.
    segment.bytes.reserve(static_cast<std::size_t>(std::min(count.measuredBytes, kSegmentBytes)));
    const std::int64_t most = SegmentRecords(options.batches);
    segment.blocks.reserve(static_cast<std::size_t>(std::min(count.measured, most)));
    std::int64_t measured = 0, measuredBytes = 0;
    bool cancelled = false;
    const auto flush = [&](bool last) {
        if (segment.blocks.empty() || cancelled) return;
        try {
            MeasureRecordSegment(ctx, segment, rows, perByte * static_cast<double>(segment.bytes.size()), last,
                                 allOk);
        } catch (const RowCancelled&) {
            cancelled = true;
            return;
        }
        segment.at += static_cast<std::int64_t>(segment.bytes.size());
        segment.bytes.clear();
        segment.blocks.clear();
        segment.strata.clear();
    };
    ForEachRecord(
        options.files, options.records,
        [&](std::int64_t index, std::size_t file, std::span<const std::uint8_t> bytes) {
            if (IsTrainingRecord(index, every) || cancelled) return;
            ++measured;
            measuredBytes += static_cast<std::int64_t>(bytes.size());
            if (CutsSegment(static_cast<std::int64_t>(segment.bytes.size()),
                            static_cast<std::int64_t>(segment.blocks.size()), static_cast<std::int64_t>(bytes.size()),
                            most))
                flush(false);
            segment.blocks.push_back(
                {static_cast<std::int64_t>(segment.bytes.size()), static_cast<std::int64_t>(bytes.size())});
            segment.bytes.insert(segment.bytes.end(), bytes.begin(), bytes.end());
            if (options.sample) segment.strata.push_back(options.sample->stratum[file]);
        },
        SampledLines(options));
    // Files rewritten between the two passes would make the figures belong to no set of records.
    if (!cancelled && (measured != count.measured || measuredBytes != count.measuredBytes))
        throw Error("the input files changed while their records were measured");
    flush(true);

    if (dictionaries != nullptr) *dictionaries = std::move(trained);
    return FinishedRows(rows, count.segments, cancelled, events);
}

}  // namespace bb
