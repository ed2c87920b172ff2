// What compare's two ways of measuring share (files whole or in blocks in measure.cpp, records in
// measure_records.cpp): a segment's buffers and both phases over them (measure_phase.cpp).
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "bench/thread_pool.h"

namespace bb::measuring {

// At most this many bytes of a file are held in compressed and restored form at once (and, for a
// file read in parts, as source); a larger file is measured a segment at a time, and its figures
// are the sums over the segments.
constexpr std::int64_t kSegmentBytes = std::int64_t{64} << 20;

struct Block {
    std::int64_t offset, length;  // within the segment
};

// The buffers of one segment's blocks, owned by the harness and touched before any clock starts.
struct SegmentBuffers {
    std::int64_t at = 0;  // where the segment starts in the file
    std::vector<Block> blocks;
    std::vector<std::int64_t> outputAt;  // where each block's compressed bytes start in output
    std::vector<std::int64_t> compressedLength;
    std::vector<std::uint8_t> output, restored;
};

// Thrown between two samples when the front end asks to stop: the row under way is dropped, the
// rows finished are kept. Not an Error, so that no step reports it as a failure.
struct RowCancelled {};

struct Context {
    const MeasureOptions& options;
    MeasureEvents& events;
    ThreadPool& pool;
    double sampleSeconds;
    std::size_t index, total;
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

// Both phases over one segment, whose source bytes are at source, their figures added to the
// row's; returns how the restored bytes differ from the source (empty when they agree).
std::string MeasureSegment(Context& ctx, const std::string& file, const std::uint8_t* source, const CodecChoice& choice,
                           SegmentBuffers& b, double budget, CompareRow& row, const char*& phase);

}  // namespace bb::measuring
