// The measuring core of compare: codecs of the catalogue (and a plain memory copy as the baseline)
// run on files, whole or as independent blocks, on one or more threads. What is timed is the
// codec's block routine on buffers the harness owns, allocated and touched before the clock starts,
// in samples of many whole iterations each; every block's round trip is verified. No text: what
// happens on the way is told to a MeasureEvents, and the front end words it.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/catalogue/catalogue.h"
#include "bench/records.h"
#include "bench/sample.h"
#include "bench/statistics.h"
#include "codecs/filters/filters.h"

namespace bb {

// One codec at one level, as compare runs it.
struct CodecChoice {
    const CatalogueCodec* codec = nullptr;
    int level = 0;                             // ignored for a codec without levels
    std::string label;                         // as the rows show it: "zstd:3", "SynLZ", "memcpy"
    filters::Filter filter{};                  // run before the codec and inverted after it, timed with it
    std::span<const std::uint8_t> dictionary;  // given to each instance before the clock; empty: none
};

struct MeasureOptions {
    std::vector<CodecChoice> codecs;  // in the order they run and appear
    std::vector<std::string> files;
    std::vector<std::int64_t> blockSizes{0};  // 0: each file as one block
    unsigned threads = 1;
    double minSeconds = 1.0;    // each step runs at least this long (in all)...
    std::int64_t minLoops = 1;  // ...and at least this many times
    // ...and, with a precision above 0, until its interval's half-width is at most that share of
    // its figure (0.02: 2%), or maxSeconds have passed, whichever comes first.
    double precision = 0;
    double maxSeconds = 0;  // 0: no cap beyond minSeconds
    // The machine was found busy before the run (the load check): the headline figures come from
    // CPU time. A row may also find it so on its own, from its samples.
    bool busy = false;
    // Records: each compressed on its own, one row per codec (and dictionary) over all of them,
    // under the name recordSetName; blockSizes is then not used.
    RecordUnit records = RecordUnit::None;
    std::string recordSetName = "records";
    std::vector<std::int64_t> dictSizes{0};  // 0: without a dictionary
    std::int64_t trainEvery = 5;             // the training share: every trainEvery-th record
    // Records joined this many at a time into one measured piece, as brokers and shippers batch
    // them: one row per batch size and codec (and dictionary). {1}: each record on its own.
    std::vector<std::int64_t> batches{1};  // each 1 to kMaxBatch
    // The memory the rows of a file measured in the same rounds may hold together (their buffers
    // and codec states); rows beyond it are measured in further groups. 0: the lesser of 1 GiB
    // and half of what is available.
    std::int64_t roundsMemory = 0;
    // Estimate the run before it starts (each codec probed once on the first bytes): refuse what
    // cannot fit in memory, tell of a long run. Off only where a codec's every call is counted.
    bool estimate = true;
    // Over a sample (compare --sample): which units of files are measured, and their strata. Whole
    // files are chosen before the run (files holds those sampled); pieces of --block and lines of
    // --records lines are chosen as the files are read. Every row then keeps its units' sizes.
    std::shared_ptr<const SamplePlan> sample;
};

// The most records one batch joins: what a segment keeps per record stays some 16 MB.
inline constexpr std::int64_t kMaxBatch = 1'000'000;

// The baseline "memcpy": both steps copy the block.
const CatalogueCodec& MemcpyCodec();
// The choice of a codec at a level, labelled "name:level" where the codec has levels.
CodecChoice ChooseCodec(const CatalogueCodec& codec, int level);
// The window row whose container compare also checks, once and untimed, when it measures a whole
// file with this choice: the codec's row when the choice is the row's own setting (ZLib at level 1,
// LZ4 at acceleration 1, the others' one setting) with no filter and no dictionary, which the
// container has neither of; nullptr otherwise.
const WindowRow* ContainerRow(const CodecChoice& choice);
// The same choice behind a filter, labelled "zstd:3 +shuffle:4" (unchanged for no filter).
CodecChoice WithFilter(CodecChoice choice, const filters::Filter& filter);
// Each choice once per filter, in the order given, so that a codec's filtered rows stand together.
std::vector<CodecChoice> WithFilters(const std::vector<CodecChoice>& choices,
                                     const std::vector<filters::Filter>& list);

// What trained the dictionaries of a records run, so that the held-out measurement can be repeated.
struct RecordTraining {
    std::int64_t records = 0;        // how many records trained
    std::string rule;                // which: "every 5th line from the first (...)"
    std::vector<std::string> files;  // the records trained on, when records are files
    double seconds = 0;              // the training time of the row's dictionary (0: a row without)
};

// One codec on one file (or, for an "all files" row, on every file together). A figure is empty
// when the step behind it failed (or, for the ratio, when the source is empty). Speeds are in MB/s
// (10^6 bytes) of source bytes, from the headline figure (the median of the rounds).
struct CompareRow {
    std::string file;
    std::string codec;
    std::int64_t sourceBytes = 0;
    std::optional<std::int64_t> compressedBytes;
    std::optional<double> ratio;  // compressed / source
    std::optional<double> compressMBps;
    std::optional<double> decompressMBps;
    bool verified = false;
    bool failed = false;  // a step threw: the row's figures are partial
    // What was measured and how it spread.
    std::optional<int> level;
    std::int64_t blockSize = 0;  // 0: the whole file
    unsigned threads = 1;
    std::optional<Timing> compress, decompress;
    std::optional<std::int64_t> compressHeap, decompressHeap;  // peak heap of the step, bytes
    bool allFiles = false;
    bool paretoCompress = false, paretoDecompress = false;  // on the front of ratio against speed
    // Rows measured in the same rounds (interleaved, on one file or segment) share a number above
    // 0: their rounds' figures pair up, round by round.
    int roundGroup = 0;
    // The row cannot be told apart from the fastest row of its file in the phase (it is not the
    // fastest itself).
    bool tiedCompress = false, tiedDecompress = false;
    // Against an earlier run: the change of the headline speed in percent, and whether a test
    // found it real and above the noise threshold (noise: "no difference"). margin is the
    // half-width of the change's 95% interval in percent points; none for runs saved without
    // their rounds, whose noise says only that the two runs' spreads overlap.
    struct Change {
        double percent;
        bool noise;
        std::optional<double> margin{};
    };
    std::optional<Change> compressChange, decompressChange;
    // Why the row has no change although the earlier run measured its file with the same
    // settings: "not compared: 2000 bytes before" (the file had another size). Empty otherwise.
    std::string changeNote;
    // Records (records > 0): how many were measured, and the dictionary they were measured with
    // (dictBytes 0: none) with what trained it. The training is shared by the rows it concerns,
    // so that a row stays small.
    std::int64_t records = 0;
    std::int64_t dictBytes = 0;
    std::int64_t batch = 1;  // records joined into one measured piece (1: each on its own)
    std::shared_ptr<const RecordTraining> training;  // null when no dictionary was trained
    // Over a sample: the sizes of each unit measured (null otherwise); and, for a row that stands
    // for the whole sample, the whole input's estimate from them (EstimateRows).
    std::shared_ptr<const UnitSizes> units;
    std::optional<SampleEstimate> estimate;
};

// How far the step under way (the one Started told of last) has come.
struct StepProgress {
    double share = 1;    // the part of its row's phase that this step is: its segment's bytes of the row's
    double elapsed = 0;  // seconds it has run, its warm-up included
    double need = 0;     // seconds it still needs by its stopping rule (its budget and least loops)
};

struct RunEstimate;

// A file larger than this measured whole (no block size) is told of: it is held in memory.
inline constexpr std::int64_t kWholeFileNoticeBytes = std::int64_t{256} << 20;

// What a measurement reports as it goes. Every member does nothing unless overridden.
class MeasureEvents {
public:
    virtual ~MeasureEvents() = default;
    // Step `phase` ("compress" or "decompress") of codec on file begins; index counts from 1 to total.
    virtual void Started(std::size_t /*index*/, std::size_t /*total*/, const std::string& /*file*/,
                         std::string_view /*codec*/, std::string_view /*phase*/) {}
    // Told after the step's untimed warm-up, then between its timed samples at most a few times a
    // second, from the measuring thread.
    virtual void StepAdvanced(const StepProgress& /*progress*/) {}
    // The file could not be read; its codecs are skipped.
    virtual void FileFailed(const std::string& /*file*/, const std::string& /*message*/) {}
    // A step threw; the row is marked failed.
    virtual void StepFailed(const std::string& /*file*/, std::string_view /*codec*/, std::string_view /*phase*/,
                            const std::string& /*message*/) {}
    // The restored bytes differ from the source: "(size 10, restored 9)" or "(first difference at byte 3)".
    virtual void Mismatch(const std::string& /*file*/, std::string_view /*codec*/, const std::string& /*detail*/) {}
    // The file makes fewer blocks at blockSize (0: the whole file) than there are threads: only
    // `blocks` of them work (one block runs on one thread). Told once per file and block size.
    virtual void IdleThreads(const std::string& /*file*/, std::int64_t /*blockSize*/, std::int64_t /*blocks*/,
                             unsigned /*threads*/) {}
    // The file is measured whole, as one block, so all of it is held in memory (with its
    // compressed and restored copies) while each codec runs; told once per file when it is larger
    // than kWholeFileNoticeBytes. Measured in blocks, a file is read a segment at a time.
    virtual void WholeFileHeld(const std::string& /*file*/, std::int64_t /*bytes*/) {}
    // The run will take longer than kLongRunSeconds, as estimated before it starts.
    virtual void LongRun(const RunEstimate& /*estimate*/) {}
    // The rows of file are not all measured in the same rounds: together they would hold more
    // than memoryBound bytes, so they are measured in groups, one after another (memoryBound 0:
    // records, whose rows are always measured one after another). Told once per file.
    virtual void RowByRow(const std::string& /*file*/, std::int64_t /*memoryBound*/) {}
    // A row is finished (failed rows included), in the order the rows are returned.
    virtual void RowDone(const CompareRow& /*row*/) {}
    // A dictionary was trained on trainingRecords records (before any row is measured).
    virtual void DictionaryTrained(const TrainedDictionary& /*dictionary*/, std::int64_t /*trainingRecords*/,
                                   std::int64_t /*measuredRecords*/) {}
    // The codec takes no dictionary: it is measured without one only.
    virtual void NoDictionary(std::string_view /*codec*/) {}
    // Asked before each row and between the timed samples of a step: true stops the measurement
    // there, dropping the row under way and keeping the rows already finished. Called from the
    // measuring thread.
    virtual bool Cancelled() { return false; }
};

// What the timing itself costs on this machine: one reading of the clock, and one hand-off of a
// job to `threads` workers and back. A timed sample runs many iterations so that both are far
// below its length; reports print them so that a reader sees the floor.
struct ClockFloor {
    double clockNs = 0;
    double handoffNs = 0;
};
ClockFloor MeasureClockFloor(unsigned threads);

// Measures every codec of options on every file and block size, in order. allOk ends false when a
// file could not be read, a step failed or a row did not verify. Writes nothing. Runs on the
// calling thread (and the threads it starts for options.threads).
// With options.records, measures the records instead (see MeasureRecordRows, which gives its
// trained dictionaries to dictionaries): the one place that chooses between the two plans.
std::vector<CompareRow> MeasureRows(const MeasureOptions& options, MeasureEvents& events, bool& allOk,
                                    std::vector<TrainedDictionary>* dictionaries = nullptr);

// The records of options.files, one row per codec, dictionary size and batch size over all the
// measured records (a batch row's pieces are that many consecutive records joined). With a
// dictionary size above 0 the training share trains one dictionary per size and every row (those
// without a dictionary too) measures the other records only. The records are streamed through
// segments twice (once to count and gather the training share, once to measure), so memory stays
// bounded. Throws Error, before any row, when there are no records, when the training share
// leaves none to measure, when a batch size is out of range, or when a dictionary cannot be
// trained. The trained dictionaries go to dictionaries when it is given.
std::vector<CompareRow> MeasureRecordRows(const MeasureOptions& options, MeasureEvents& events, bool& allOk,
                                          std::vector<TrainedDictionary>* dictionaries = nullptr);

}  // namespace bb
