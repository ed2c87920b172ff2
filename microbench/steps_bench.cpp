// What a benchmark run costs beyond the codec: the SynLZ and LZO rows' steps as RunBenchmark calls
// them (a container per call, its buffers allocated afresh each time) beside their block routines
// alone on the same bytes. The step's time over the block routine's is the run's overhead.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/catalogue/catalogue.h"
#include "core/memory_stream.h"
#include "corpus.h"
#include "formats/block_container.h"
#include "formats/own_formats.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A row's steps and the description whose block routines they frame.
struct Own {
    const bb::ContainerSteps& row;
    const bb::BlockFormat& format;
};

const Own kOwn[] = {
    {bb::FindWindowCodec(bb::kSynLZFormat.name)->window->steps, bb::kSynLZFormat},
    {bb::FindWindowCodec(bb::kLzoFormat.name)->window->steps, bb::kLzoFormat},
};

bb::MemoryStream StreamOf(const Bytes& bytes) {
    bb::MemoryStream s;
    s.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    s.SetPosition(0);
    return s;
}

void StepCompress(benchmark::State& state, const Own* own, const bbbench::CorpusFile* file) {
    bb::MemoryStream source = StreamOf(file->data), destination;
    for (auto _ : state) own->row.compress(source, destination);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file->data.size()));
}

void StepDecompress(benchmark::State& state, const Own* own, const bbbench::CorpusFile* file) {
    bb::MemoryStream source = StreamOf(file->data), container, destination;
    own->row.compress(source, container);
    for (auto _ : state) own->row.decompress(container, destination);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file->data.size()));
}

void BlockCompress(benchmark::State& state, const Own* own, const bbbench::CorpusFile* file) {
    const auto n = static_cast<std::int32_t>(file->data.size());
    Bytes block(own->format.bound(static_cast<std::uint32_t>(n)));
    for (auto _ : state) benchmark::DoNotOptimize(own->format.compress(file->data.data(), n, block.data()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file->data.size()));
}

void BlockDecompress(benchmark::State& state, const Own* own, const bbbench::CorpusFile* file) {
    const auto n = static_cast<std::int32_t>(file->data.size());
    Bytes block(own->format.bound(static_cast<std::uint32_t>(n))), restored(file->data.size());
    const std::int32_t length = own->format.compress(file->data.data(), n, block.data());
    for (auto _ : state) benchmark::DoNotOptimize(own->format.decompress(block.data(), length, restored.data(), n));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file->data.size()));
}

// Registered before main runs the benchmarks: the corpus is read on first use.
const bool kRegistered = [] {
    for (const Own& own : kOwn) {
        for (const bbbench::CorpusFile& file : bbbench::Corpus()) {
            if (file.name != "json" && file.name != "binary") continue;
            const std::string at = std::string("overhead/") + own.format.name + "/";
            benchmark::RegisterBenchmark((at + "step-compress/" + file.name).c_str(), StepCompress, &own, &file);
            benchmark::RegisterBenchmark((at + "block-compress/" + file.name).c_str(), BlockCompress, &own, &file);
            benchmark::RegisterBenchmark((at + "step-decompress/" + file.name).c_str(), StepDecompress, &own, &file);
            benchmark::RegisterBenchmark((at + "block-decompress/" + file.name).c_str(), BlockDecompress, &own, &file);
        }
    }
    return true;
}();

}  // namespace
