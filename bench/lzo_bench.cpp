// LZO block codec beside LZ4 in the same run, per corpus file and over the whole mixed set.
// Buffers are allocated once per benchmark, so the figures are the block routines' own speed.
#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cstdint>
#include <string>
#include <vector>

#include "corpus.h"
#include "synlzo/lzo.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Codec {
    const char* name;
    std::size_t (*bound)(std::size_t n);
    std::size_t (*compress)(const Bytes& in, Bytes& out);
    bool (*decompress)(const std::uint8_t* block, std::size_t length, Bytes& out);
};

const Codec kLzo = {
    "LZO",
    [](std::size_t n) -> std::size_t { return bb::LzoCompressBound(static_cast<std::uint32_t>(n)); },
    [](const Bytes& in, Bytes& out) -> std::size_t {
        return static_cast<std::size_t>(bb::LzoCompressBlock(in.data(), static_cast<std::int32_t>(in.size()), out.data()));
    },
    [](const std::uint8_t* block, std::size_t length, Bytes& out) {
        return bb::LzoDecompressBlock(block, static_cast<std::int32_t>(length), out.data(),
                                      static_cast<std::int32_t>(out.size())) == static_cast<std::int32_t>(out.size());
    },
};

const Codec kLz4 = {
    "LZ4",
    [](std::size_t n) -> std::size_t { return static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(n))); },
    [](const Bytes& in, Bytes& out) -> std::size_t {
        return static_cast<std::size_t>(LZ4_compress_default(reinterpret_cast<const char*>(in.data()),
                                                             reinterpret_cast<char*>(out.data()),
                                                             static_cast<int>(in.size()), static_cast<int>(out.size())));
    },
    [](const std::uint8_t* block, std::size_t length, Bytes& out) {
        return LZ4_decompress_safe(reinterpret_cast<const char*>(block), reinterpret_cast<char*>(out.data()),
                                   static_cast<int>(length), static_cast<int>(out.size())) == static_cast<int>(out.size());
    },
};

// The files a benchmark covers: one corpus file, or all of them (index -1).
std::vector<const Bytes*> FilesOf(int index) {
    std::vector<const Bytes*> files;
    const auto& corpus = bbbench::Corpus();
    for (std::size_t i = 0; i < corpus.size(); ++i)
        if (index < 0 || static_cast<std::size_t>(index) == i) files.push_back(&corpus[i].data);
    return files;
}

void Compress(benchmark::State& state, const Codec& codec, int index) {
    const auto files = FilesOf(index);
    std::vector<Bytes> outs;
    std::size_t total = 0;
    for (const Bytes* f : files) {
        outs.emplace_back(codec.bound(f->size()));
        total += f->size();
    }
    std::size_t packed = 0;
    for (auto _ : state) {
        packed = 0;
        for (std::size_t i = 0; i < files.size(); ++i) packed += codec.compress(*files[i], outs[i]);
        benchmark::DoNotOptimize(packed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
    state.counters["ratio"] = total ? static_cast<double>(packed) / static_cast<double>(total) : 0.0;
}

void Decompress(benchmark::State& state, const Codec& codec, int index) {
    const auto files = FilesOf(index);
    std::vector<Bytes> blocks, outs;
    std::size_t total = 0;
    for (const Bytes* f : files) {
        Bytes block(codec.bound(f->size()));
        block.resize(codec.compress(*f, block));
        blocks.push_back(std::move(block));
        outs.emplace_back(f->size());
        total += f->size();
    }
    for (auto _ : state) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (!codec.decompress(blocks[i].data(), blocks[i].size(), outs[i])) {
                state.SkipWithError("decompression failed");
                return;
            }
        }
        benchmark::ClobberMemory();
    }
    for (std::size_t i = 0; i < files.size(); ++i)
        if (outs[i] != *files[i]) state.SkipWithError("round trip differs");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
}

const bool kRegistered = [] {
    const auto& corpus = bbbench::Corpus();
    for (int i = -1; i < static_cast<int>(corpus.size()); ++i) {
        const std::string file = i < 0 ? "mixed" : corpus[static_cast<std::size_t>(i)].name;
        for (const Codec* codec : {&kLzo, &kLz4}) {
            benchmark::RegisterBenchmark((std::string(codec->name) + "_compress/" + file).c_str(),
                                         [codec, i](benchmark::State& s) { Compress(s, *codec, i); });
            benchmark::RegisterBenchmark((std::string(codec->name) + "_decompress/" + file).c_str(),
                                         [codec, i](benchmark::State& s) { Decompress(s, *codec, i); });
        }
    }
    return true;
}();

}  // namespace
