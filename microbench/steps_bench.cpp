// What a benchmark run costs beyond the codec: the SynLZ and LZO rows' steps as RunBenchmark calls
// them (a container per call, its buffers allocated afresh each time) beside their block routines
// alone on the same bytes. The step's time over the block routine's is the run's overhead.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "codecs/lzo/lzo.h"
#include "codecs/synlz/synlz.h"
#include "core/memory_stream.h"
#include "corpus.h"
#include "rows/own_steps.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Step = void (*)(bb::MemoryStream&, bb::MemoryStream&);
using BoundFn = std::uint32_t (*)(std::uint32_t);
using CompressFn = std::int32_t (*)(const std::uint8_t*, std::int32_t, std::uint8_t*);
using DecompressFn = std::int32_t (*)(const std::uint8_t*, std::int32_t, std::uint8_t*, std::int32_t);

struct Own {
    const char* name;
    Step compressStep, decompressStep;
    BoundFn bound;
    CompressFn compress;
    DecompressFn decompress;
};

const Own kOwn[] = {
    {"SynLZ", bb::CompressStreamSynLZ, bb::DecompressStreamSynLZ, bb::synlz::SynLZCompressBound,
     bb::synlz::SynLZCompressBlock, bb::synlz::SynLZDecompressBlock},
    {"LZO", bb::CompressStreamLzo, bb::DecompressStreamLzo, bb::lzo::LzoCompressBound, bb::lzo::LzoCompressBlock,
     bb::lzo::LzoDecompressBlock},
};

bb::MemoryStream StreamOf(const Bytes& bytes) {
    bb::MemoryStream s;
    s.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    s.SetPosition(0);
    return s;
}

void StepCompress(benchmark::State& state, const Own* own, const bbbench::CorpusFile* file) {
    bb::MemoryStream source = StreamOf(file->data), destination;
    for (auto _ : state) own->compressStep(source, destination);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file->data.size()));
}

void StepDecompress(benchmark::State& state, const Own* own, const bbbench::CorpusFile* file) {
    bb::MemoryStream source = StreamOf(file->data), container, destination;
    own->compressStep(source, container);
    for (auto _ : state) own->decompressStep(container, destination);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file->data.size()));
}

void BlockCompress(benchmark::State& state, const Own* own, const bbbench::CorpusFile* file) {
    const auto n = static_cast<std::int32_t>(file->data.size());
    Bytes block(own->bound(static_cast<std::uint32_t>(n)));
    for (auto _ : state) benchmark::DoNotOptimize(own->compress(file->data.data(), n, block.data()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file->data.size()));
}

void BlockDecompress(benchmark::State& state, const Own* own, const bbbench::CorpusFile* file) {
    const auto n = static_cast<std::int32_t>(file->data.size());
    Bytes block(own->bound(static_cast<std::uint32_t>(n))), restored(file->data.size());
    const std::int32_t length = own->compress(file->data.data(), n, block.data());
    for (auto _ : state) benchmark::DoNotOptimize(own->decompress(block.data(), length, restored.data(), n));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file->data.size()));
}

// Registered before main runs the benchmarks: the corpus is read on first use.
const bool kRegistered = [] {
    for (const Own& own : kOwn) {
        for (const bbbench::CorpusFile& file : bbbench::Corpus()) {
            if (file.name != "json" && file.name != "binary") continue;
            const std::string at = std::string("overhead/") + own.name + "/";
            benchmark::RegisterBenchmark((at + "step-compress/" + file.name).c_str(), StepCompress, &own, &file);
            benchmark::RegisterBenchmark((at + "block-compress/" + file.name).c_str(), BlockCompress, &own, &file);
            benchmark::RegisterBenchmark((at + "step-decompress/" + file.name).c_str(), StepDecompress, &own, &file);
            benchmark::RegisterBenchmark((at + "block-decompress/" + file.name).c_str(), BlockDecompress, &own, &file);
        }
    }
    return true;
}();

}  // namespace
