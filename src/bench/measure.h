// The measuring core of compare: every selected row of a codec table, plus a plain memory copy as
// the baseline, run on files held in memory, with the fastest iteration of each step as its speed
// and the restored bytes checked against the source. No text: what happens on the way is told to
// a MeasureEvents, and the front end words it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rows/codec_table.h"

namespace bb {

struct MeasureOptions {
    std::vector<CodecEntry> codecs;  // in the order they run and appear
    std::vector<std::string> files;
    double minSeconds = 1.0;    // each step runs at least this long...
    std::int64_t minLoops = 1;  // ...and at least this many times
};

// The baseline row "memcpy": both steps copy the source into the destination.
const CodecEntry& MemcpyCodec();

// One codec on one file. A figure is empty when the step behind it failed (or, for the ratio,
// when the source is empty). Speeds are in MB/s (10^6 bytes) of source bytes, from the fastest
// iteration.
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
};

// What a measurement reports as it goes. Every member does nothing unless overridden.
class MeasureEvents {
public:
    virtual ~MeasureEvents() = default;
    // Step `phase` ("compress" or "decompress") of codec on file begins; index counts from 1 to total.
    virtual void Started(std::size_t /*index*/, std::size_t /*total*/, const std::string& /*file*/,
                         std::string_view /*codec*/, std::string_view /*phase*/) {}
    // The file could not be read; its codecs are skipped.
    virtual void FileFailed(const std::string& /*file*/, const std::string& /*message*/) {}
    // A step threw; the row is marked failed.
    virtual void StepFailed(const std::string& /*file*/, std::string_view /*codec*/, std::string_view /*phase*/,
                            const std::string& /*message*/) {}
    // The restored bytes differ from the source: "(size 10, restored 9)" or "(first difference at byte 3)".
    virtual void Mismatch(const std::string& /*file*/, std::string_view /*codec*/, const std::string& /*detail*/) {}
};

// Measures every codec of options on every file, in order. allOk ends false when a file could not
// be read, a step failed or a row did not verify. Writes nothing.
std::vector<CompareRow> MeasureRows(const MeasureOptions& options, MeasureEvents& events, bool& allOk);

}  // namespace bb
