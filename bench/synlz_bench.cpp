// SynLZ beside LZ4 on every corpus file, in the same run: compress and decompress MB/s of the
// block routines, with the compressed size and ratio as counters.
#include <benchmark/benchmark.h>
#include <lz4.h>

#include <string>
#include <vector>

#include "corpus.h"
#include "synlz/synlz.h"

namespace {

using bbbench::CorpusFile;

void Finish(benchmark::State& state, const CorpusFile& file, std::size_t compressed) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.data.size()));
    state.counters["size"] = static_cast<double>(compressed);
    state.counters["ratio"] =
        file.data.empty() ? 0.0 : static_cast<double>(compressed) / static_cast<double>(file.data.size());
}

std::vector<std::uint8_t> SynLZBlockOf(const CorpusFile& file) {
    std::vector<std::uint8_t> block(bb::SynLZCompressBound(static_cast<std::uint32_t>(file.data.size())));
    block.resize(static_cast<std::size_t>(
        bb::SynLZCompressBlock(file.data.data(), static_cast<std::int32_t>(file.data.size()), block.data())));
    return block;
}

std::vector<char> Lz4BlockOf(const CorpusFile& file) {
    std::vector<char> block(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(file.data.size()))));
    block.resize(static_cast<std::size_t>(LZ4_compress_default(reinterpret_cast<const char*>(file.data.data()),
                                                               block.data(), static_cast<int>(file.data.size()),
                                                               static_cast<int>(block.size()))));
    return block;
}

void SynLZCompress(benchmark::State& state, const CorpusFile* file) {
    const auto n = static_cast<std::int32_t>(file->data.size());
    std::vector<std::uint8_t> out(bb::SynLZCompressBound(static_cast<std::uint32_t>(n)));
    std::int32_t length = 0;
    for (auto _ : state) {
        length = bb::SynLZCompressBlock(file->data.data(), n, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state, *file, static_cast<std::size_t>(length));
}

void SynLZDecompress(benchmark::State& state, const CorpusFile* file) {
    const std::vector<std::uint8_t> block = SynLZBlockOf(*file);
    const auto n = static_cast<std::int32_t>(file->data.size());
    std::vector<std::uint8_t> out(file->data.size());
    for (auto _ : state) {
        if (bb::SynLZDecompressBlock(block.data(), static_cast<std::int32_t>(block.size()), out.data(), n) != n)
            state.SkipWithError("SynLZ block failed to decode");
        benchmark::DoNotOptimize(out.data());
    }
    if (out != file->data) state.SkipWithError("SynLZ round trip differs");
    Finish(state, *file, block.size());
}

void Lz4Compress(benchmark::State& state, const CorpusFile* file) {
    const auto n = static_cast<int>(file->data.size());
    std::vector<char> out(static_cast<std::size_t>(LZ4_compressBound(n)));
    int length = 0;
    for (auto _ : state) {
        length = LZ4_compress_default(reinterpret_cast<const char*>(file->data.data()), out.data(), n,
                                      static_cast<int>(out.size()));
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state, *file, static_cast<std::size_t>(length));
}

void Lz4Decompress(benchmark::State& state, const CorpusFile* file) {
    const std::vector<char> block = Lz4BlockOf(*file);
    const auto n = static_cast<int>(file->data.size());
    std::vector<char> out(file->data.size());
    for (auto _ : state) {
        if (LZ4_decompress_safe(block.data(), out.data(), static_cast<int>(block.size()), n) != n)
            state.SkipWithError("LZ4 block failed to decode");
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state, *file, block.size());
}

// Registered per file so that each SynLZ figure sits right beside LZ4's on the same data.
const bool kRegistered = [] {
    for (const CorpusFile& file : bbbench::Corpus()) {
        const std::string suffix = "/" + file.name;
        benchmark::RegisterBenchmark(("SynLZ/compress" + suffix).c_str(), SynLZCompress, &file);
        benchmark::RegisterBenchmark(("SynLZ/LZ4_compress" + suffix).c_str(), Lz4Compress, &file);
        benchmark::RegisterBenchmark(("SynLZ/decompress" + suffix).c_str(), SynLZDecompress, &file);
        benchmark::RegisterBenchmark(("SynLZ/LZ4_decompress" + suffix).c_str(), Lz4Decompress, &file);
    }
    return true;
}();

}  // namespace
