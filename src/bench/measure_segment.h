// What compare's two ways of measuring share (files whole or in blocks in measure.cpp, records in
// measure_records.cpp): a segment's buffers and both phases over them (measure_phase.cpp).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "bench/thread_pool.h"

namespace bb {
class SourceFile;
}

namespace bb::measuring {

// At most this many bytes of a file are held in compressed and restored form at once (and, for a
// file read in parts, as source); a larger file is measured a segment at a time, and its figures
// are the sums over the segments.
constexpr std::int64_t kSegmentBytes = std::int64_t{64} << 20;

struct Block {
    std::int64_t offset, length;  // within the segment
};

// Each buffer a step reads or writes has this much room beyond its bytes, and each round places
// them at a new offset within it, a multiple of kPlacementStep: alignment and the 4K aliasing
// between source and destination change from round to round, as they would from run to run.
constexpr std::size_t kPlacementSlack = 4096;
constexpr std::size_t kPlacementStep = 16;

// Where a round's buffers start within their slack, in bytes.
struct Placement {
    std::size_t source = 0, output = 0, restored = 0;
};

// A placement drawn afresh: every offset a multiple of kPlacementStep below kPlacementSlack, the
// output's never the one before (it is the buffer both phases use), so that no two rounds in a
// row lie alike.
Placement NextPlacement(std::mt19937_64& random, const Placement& previous);

// The buffers of one segment's blocks, owned by the harness and touched before any clock starts.
struct SegmentBuffers {
    std::int64_t at = 0;  // where the segment starts in the file
    std::vector<Block> blocks;
    std::vector<std::int64_t> outputAt;  // where each block's compressed bytes start in output
    std::vector<std::int64_t> compressedLength;
    // Each with kPlacementSlack bytes to spare. sourceCopy holds the segment's bytes at the
    // placement (moved there by each compress round), for a segment up to kSegmentBytes; empty,
    // the source is read where it is (a whole file above that is not copied again).
    std::vector<std::uint8_t> output, restored, sourceCopy;
    Placement placement;
    std::uint8_t* Output() { return output.data() + placement.output; }
    std::uint8_t* Restored() { return restored.data() + placement.restored; }
    // The source bytes where they are now: in the copy, or given (source) where there is none.
    const std::uint8_t* Source(const std::uint8_t* source) const {
        return sourceCopy.empty() ? source : sourceCopy.data() + placement.source;
    }
};

// Sizes a segment's buffers for blocks and outputAt as set, length bytes of source, zero-filled
// now, so that no page is first touched under the clock. source, when given, is copied in; the
// blocks plan reads a segment into sourceCopy itself.
void AllocateBuffers(SegmentBuffers& b, std::int64_t length, const std::uint8_t* source = nullptr);

// Thrown between two samples when the front end asks to stop: the row under way is dropped, the
// rows finished are kept. Not an Error, so that no step reports it as a failure.
struct RowCancelled {};

struct Context {
    const MeasureOptions& options;
    MeasureEvents& events;
    ThreadPool& pool;
    double sampleSeconds;
    std::size_t index, total;
    int roundGroups = 0;  // the groups of rows measured in the same rounds so far
};

// What one reading of the clock and one hand-off to the pool's workers (an empty job) cost.
ClockFloor MeasureFloor(ThreadPool& pool);
// How long a timed sample runs: long enough that the clock's two readings and the hand-off are
// well under a percent of it, and at least a millisecond.
double SampleSeconds(const ClockFloor& floor);

// A failure in words: memory run out says so and what it was for (doing: "while reading the
// file"), where its own text would be "std::bad_alloc" alone.
std::string FailureText(const std::exception& e, const char* doing);

// "(size 10, restored 9)" or "(first difference at byte 3)", offset added to the place; empty when
// the bytes agree.
std::string Difference(const std::uint8_t* source, std::int64_t size, const std::uint8_t* restored,
                       std::int64_t restoredSize, std::int64_t offset);

// One step: a phase of a codec over a segment's blocks, in rounds (see kernel::RoundRule). Steps
// of several rows may take their rounds in turn; a row's compress step must have finished its
// warm-up before its decompress step warms up (the latter reads the compressed bytes).
class PhaseStep {
public:
    // budget: the step's least seconds; cap: the most with a precision asked (0: none); share:
    // its part of the row's phase, for the progress told.
    PhaseStep(Context& ctx, const CodecChoice& choice, bool compress, const std::uint8_t* source, SegmentBuffers& b,
              double budget, double cap, double share);
    ~PhaseStep();
    PhaseStep(const PhaseStep&) = delete;
    PhaseStep& operator=(const PhaseStep&) = delete;

    // Makes the codecs and runs the untimed first iteration; plans the rounds.
    void WarmUp();
    // One round: the buffers placed afresh, then the round's samples. Throws RowCancelled when
    // the front end asks to stop between two samples.
    void Round();
    bool Done() const;
    // The seconds the step still needs by its planned rounds.
    double SecondsLeft() const;
    // Runs the step to its end alone, telling its progress.
    void Run();

    // What was measured so far.
    struct Result {
        std::vector<double> wall, cpu;                  // per round, per iteration
        std::vector<double> sampleWall, sampleSlowest;  // per sample: wall and the slowest thread's CPU
        double fastest = 0;
        std::int64_t iterations = 0;
        std::int64_t heap = 0;
    };
    const Result& Figures() const { return result_; }
    // Tells progress between samples of a round; the step tells its own when run alone.
    std::function<void(double need)> advanced;

private:
    struct State;
    std::unique_ptr<State> state_;
    Result result_;
};

// The Timing of a row's step from its figures, the headline from CPU time when cpuClock.
Timing StepTiming(const PhaseStep::Result& figures, bool cpuClock);

// The row's figures from a segment's two steps: added to what earlier segments gave, the
// headline's clock chosen for both phases, the heaps kept.
void FinishSteps(Context& ctx, const PhaseStep::Result& c, const PhaseStep::Result& d, CompareRow& row);

// Both phases over one segment, whose source bytes are at source, their figures added to the
// row's; returns how the restored bytes differ from the source (empty when they agree).
std::string MeasureSegment(Context& ctx, const std::string& file, const std::uint8_t* source, const CodecChoice& choice,
                           SegmentBuffers& b, double budget, CompareRow& row, const char*& phase);

// The memory that the rows measured in the same rounds may hold together: options.roundsMemory,
// or by default the lesser of 1 GiB and half of what is available.
std::int64_t RoundsMemory(const MeasureOptions& options);

// What of a file is measured at one block size: all of it, or over a sample with a block size
// above 0 only the pieces (blocks at multiples of the block size) that the sample takes.
struct FilePart {
    std::size_t index = 0;  // the file's place in MeasureOptions::files
    std::int64_t blockSize = 0;
    std::int64_t bytes = 0;   // measured
    std::int64_t blocks = 1;  // the blocks they make: 0 when the sample takes no piece
    bool sampled = false;     // pieces chosen by the sample, each read on its own
};
// The part of file number index, of size bytes, measured at blockSize.
FilePart PartOf(const MeasureOptions& options, std::size_t index, std::int64_t size, std::int64_t blockSize);

// Every codec of the options on one file at one block size (its part), the rows appended to rows
// (each told by RowDone as its group ends). Rows whose buffers and codec states fit RoundsMemory
// together are measured in the same rounds; the others in further groups, told once by RowByRow.
// Over a sample every row keeps its units: one per block measured. Throws RowCancelled when the
// front end asks to stop: the group under way is dropped.
void MeasureFileRows(Context& ctx, const std::string& file, SourceFile& source, const FilePart& part,
                     std::vector<CompareRow>& rows, bool& allOk);

}  // namespace bb::measuring
