// What a compare run will need before it starts: the memory of its largest step and the time of
// all of them, from the plan's sizes and a quick untimed probe of each codec on the file's first
// bytes. The run is refused when a step cannot fit in the memory the system has free, and a run
// that will plainly take long is told of before it starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bench/measure.h"

namespace bb {

// A run estimated to take longer than this is told of before it starts.
inline constexpr double kLongRunSeconds = 60;

// One codec as a probe found it: the heap one instance takes (the larger of its two phases, each
// counted from the instance's making through its calls), and the seconds one call takes on a
// block of probeLength bytes.
struct CodecProbe {
    std::int64_t stateBytes = 0;
    std::int64_t probeLength = 0;
    double compressSeconds = 0, decompressSeconds = 0;  // per block of probeLength
};

// One step of a run as the estimate sees it: a codec over a file (or the measured records).
struct StepPlan {
    std::string file, codec;
    std::int64_t bytes = 0;
    std::int64_t blockSize = 0;  // 0: the file whole, as one block (and held)
    std::int64_t blocks = 1;     // how many blocks (records) the bytes make
    std::int64_t segmentBytes = 0;  // source bytes held at once: the file whole, or one segment
    std::int64_t segmentBlocks = 1;  // blocks in that segment
    std::int64_t boundBytes = 0;     // their compressed bounds, summed
    std::int64_t copyBytes = 0;      // further copies held (a window row's container check)
    unsigned threads = 1;
    unsigned processors = 1;
    CodecProbe probe;
};

struct StepEstimate {
    std::int64_t bufferBytes = 0;  // source, compressed and restored bytes of a segment
    std::int64_t stateBytes = 0;   // every instance's state: one per busy thread
    unsigned instances = 1;
    double compressSeconds = 0, decompressSeconds = 0;
    std::int64_t MemoryBytes() const { return bufferBytes + stateBytes; }
};

// A step's memory and time: a phase runs its budget (minSeconds, shared out over the segments),
// maxSeconds (the cap of a precision asked, which the step may reach: 0 none) or minLoops
// passes, whichever is longer, after one untimed pass; one pass is the probe's time
// per block, scaled to the block's length, over every block, shared by the busy threads the
// processors can run at once.
StepEstimate EstimateStep(const StepPlan& plan, double minSeconds, std::int64_t minLoops, double maxSeconds = 0);

// The whole run: its time, and the steps that need the most memory and time.
struct RunEstimate {
    double seconds = 0;
    struct Largest {
        std::string file, codec;
        bool whole = false;
        unsigned instances = 1;
        std::int64_t bufferBytes = 0, stateBytes = 0, memoryBytes = 0;
    } largest;  // the step that needs the most memory at once
    struct Longest {
        std::string file, codec, phase;
        double seconds = 0;
    } longest;  // the phase that takes the most time
    void Add(const StepPlan& plan, const StepEstimate& step);
};

// The memory this process may still take: the system's MemAvailable, or less where its control
// group's limit or the process's own limits (address space, data) leave less room. nullopt when
// none can be read.
std::optional<std::int64_t> MemoryAvailable();
// The parts of it, from the files' text, for the tests: "MemAvailable: 123 kB" of /proc/meminfo;
// a control group's limit ("max" or bytes; v1's huge figure means none) less its usage.
std::optional<std::int64_t> ParseMemAvailable(std::string_view meminfo);
std::optional<std::int64_t> CgroupRoom(std::string_view limit, std::string_view usage);

// Throws Error, before anything is measured, when the largest step needs more than available:
// "out of memory: xz:9 x 4 threads on big.bin needs about 2.9 GB (...), and 1.5 GB is available".
void RefuseWhatCannotFit(const RunEstimate& estimate, std::optional<std::int64_t> available);

// Before a run: refuses it when its largest step cannot fit in the memory available now
// (RefuseWhatCannotFit), and tells events of it when it will take longer than kLongRunSeconds.
void ApplyEstimate(const RunEstimate& estimate, MeasureEvents& events);

// Bytes in plain words, in powers of 1000 as speeds are: "512 bytes", "64 kB", "1.5 GB".
std::string BytesText(std::int64_t bytes);

// Probes the codec of choice once, untimed by the run: up to 64 blocks of min(blockLength, 64 KiB)
// bytes of source (blockLength 0: one block of what source holds), each compressed and restored
// by a fresh instance under the heap counter. A codec that fails here gives what it measured
// before failing: the run reports the failure itself.
CodecProbe ProbeCodec(const CodecChoice& choice, std::span<const std::uint8_t> source, std::int64_t blockLength);

// The estimate of a blocks run (every file, block size and codec of options), from the files'
// sizes and a probe of each codec at each block size on the first bytes of the largest file.
RunEstimate EstimateRun(const MeasureOptions& options, unsigned threads);
// The estimate of a records run: records records of bytes in all, each codec over them once per
// dictionary size and batch size (a batch's pieces probed at their mean length).
RunEstimate EstimateRecordsRun(const MeasureOptions& options, unsigned threads, std::int64_t records,
                               std::int64_t bytes);

}  // namespace bb
