// The QuickLZ-style codec beside LZ4 on every corpus file and on the whole corpus at once
// ("mixed"): compress and decompress MB/s, and the compressed size as a counter.
#include <benchmark/benchmark.h>
#include <lz4.h>

#include <string>
#include <vector>

#include "corpus.h"
#include "quicklz/quicklz.h"

namespace {

using Files = std::vector<const bbbench::CorpusFile*>;

// The uncompressed bytes of one pass over the set, which both the throughput figures and the
// output buffers are sized from.
std::size_t TotalSize(const Files& files) {
    std::size_t total = 0;
    for (const auto* f : files) total += f->data.size();
    return total;
}

// Must be called after the timing loop, once the iteration count is final. Throughput counts
// uncompressed bytes in both directions, so compress and decompress speeds share one scale;
// compressed is the size from a single pass.
void Finish(benchmark::State& state, const Files& files, std::size_t compressed) {
    const std::size_t total = TotalSize(files);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
    state.counters["size"] = static_cast<double>(compressed);
    // Compressed over original, so smaller is better: 1000 bytes packed into 250 give 0.25. A set
    // with no bytes reports 0 instead of dividing by zero.
    state.counters["ratio"] = total ? static_cast<double>(compressed) / static_cast<double>(total) : 0.0;
}

void QlzCompress(benchmark::State& state, Files files) {
    std::vector<char> scratch(static_cast<std::size_t>(qlz_get_setting(1)));
    // Each file is written from the start of out, over the previous one, so the set's total plus
    // the codec's 400 spare bytes is enough for any single file.
    std::vector<char> out(TotalSize(files) + 400);
    std::size_t compressed = 0;
    for (auto _ : state) {
        // Reset on each iteration, so that the counter ends as the size of one pass and does not
        // grow with the iteration count.
        compressed = 0;
        for (const auto* f : files) compressed += qlz_compress(f->data.data(), out.data(), f->data.size(), scratch.data());
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state, files, compressed);
}

void QlzDecompress(benchmark::State& state, Files files) {
    std::vector<char> scratch(static_cast<std::size_t>(qlz_get_setting(1)));
    std::vector<std::vector<char>> blocks;
    for (const auto* f : files) {
        std::vector<char> block(f->data.size() + 400);
        // Compression runs before the resize, which then trims the block to the length returned.
        // All of this happens ahead of the timing loop, so only decoding is measured.
        block.resize(qlz_compress(f->data.data(), block.data(), f->data.size(), scratch.data()));
        blocks.push_back(std::move(block));
    }
    std::vector<char> out(TotalSize(files));
    std::size_t compressed = 0;
    for (const auto& b : blocks) compressed += b.size();
    for (auto _ : state) {
        // blocks was filled in the order of files, so index i pairs a block with the length it
        // must restore.
        for (std::size_t i = 0; i < blocks.size(); ++i)
            if (qlz_decompress(blocks[i].data(), out.data(), scratch.data()) != files[i]->data.size())
                state.SkipWithError("QuickLZ block failed to decode");
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state, files, compressed);
}

void Lz4Compress(benchmark::State& state, Files files) {
    // The bound grows with the input, so the bound of the total covers each file on its own.
    std::vector<char> out(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(TotalSize(files)))));
    std::size_t compressed = 0;
    for (auto _ : state) {
        compressed = 0;
        for (const auto* f : files)
            compressed += static_cast<std::size_t>(LZ4_compress_default(reinterpret_cast<const char*>(f->data.data()),
                                                                        out.data(), static_cast<int>(f->data.size()),
                                                                        static_cast<int>(out.size())));
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state, files, compressed);
}

void Lz4Decompress(benchmark::State& state, Files files) {
    std::vector<std::vector<char>> blocks;
    for (const auto* f : files) {
        std::vector<char> block(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(f->data.size()))));
        // block.size() is still the full bound when passed as the capacity; only afterwards does
        // the resize cut the block to its compressed length.
        block.resize(static_cast<std::size_t>(LZ4_compress_default(reinterpret_cast<const char*>(f->data.data()),
                                                                   block.data(), static_cast<int>(f->data.size()),
                                                                   static_cast<int>(block.size()))));
        blocks.push_back(std::move(block));
    }
    std::vector<char> out(TotalSize(files));
    std::size_t compressed = 0;
    for (const auto& b : blocks) compressed += b.size();
    for (auto _ : state) {
        // LZ4 takes the compressed length from its caller, hence the trimmed blocks. It returns a
        // negative number on bad input, which can never equal a file's size.
        for (std::size_t i = 0; i < blocks.size(); ++i)
            if (LZ4_decompress_safe(blocks[i].data(), out.data(), static_cast<int>(blocks[i].size()),
                                    static_cast<int>(out.size())) != static_cast<int>(files[i]->data.size()))
                state.SkipWithError("LZ4 block failed to decode");
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state, files, compressed);
}

// Runs during static initialization, before the benchmarks start. The sets hold pointers into the
// corpus, so its elements must stay in place until the last benchmark ends.
const bool registered = [] {
    Files all;
    for (const auto& f : bbbench::Corpus()) all.push_back(&f);
    std::vector<std::pair<std::string, Files>> sets;
    // One set per file, then one with them all: three files make four sets and sixteen benchmarks.
    for (const auto* f : all) sets.push_back({f->name, {f}});
    sets.push_back({"mixed", all});
    for (const auto& [name, files] : sets) {
        // Each registration keeps its own copy of files, because sets is gone by the time the
        // benchmarks run.
        benchmark::RegisterBenchmark(("QuickLZ/compress/" + name).c_str(), QlzCompress, files);
        benchmark::RegisterBenchmark(("QuickLZ/LZ4_compress/" + name).c_str(), Lz4Compress, files);
        benchmark::RegisterBenchmark(("QuickLZ/decompress/" + name).c_str(), QlzDecompress, files);
        benchmark::RegisterBenchmark(("QuickLZ/LZ4_decompress/" + name).c_str(), Lz4Decompress, files);
    }
    return true;
}();

}  // namespace
