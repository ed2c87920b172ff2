/*
 * Times compression and decompression of registered block codecs over the corpus and compares the
 * results with LZ4's. Codec files add themselves to function-local lists during static
 * initialisation; main then makes the catalogue codecs, sorts the list by rank and registers one
 * benchmark per selection, step and codec. The benchmarks hold plain pointers into the codec and
 * selection lists, so both must be complete and in their final order before registration. While
 * they run, the reporter collects speeds and sizes by benchmark name, and the closing tables look
 * them up by rebuilding those names.
 */
#include "codec_bench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "bench/catalogue/catalogue.h"
#include "core/error.h"
#include "core/heap.h"
#include "corpus.h"

namespace bbbench {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A function-local static is built on first use, so registrations from other files' static
// initialisers work whatever order those files are initialised in.
std::vector<BlockCodec>& Codecs() {
    static std::vector<BlockCodec> codecs;
    return codecs;
}

struct CatalogueName {
    std::string name;
    int rank;
};

std::vector<CatalogueName>& CatalogueNames() {
    static std::vector<CatalogueName> names;
    return names;
}

// The catalogue's codec behind the harness's functions; a block it refuses does not decode.
BlockCodec FromCatalogue(const bb::CatalogueCodec& entry, int rank) {
    // The three functions share this one codec object, and so does every copy of the returned
    // BlockCodec; it lives until the last copy is gone.
    const std::shared_ptr<bb::BlockCodec> codec = entry.make(entry.defaultLevel);
    return {
        std::string(entry.name),
        rank,
        [codec](std::size_t n) { return codec->CompressBound(n); },
        [codec](const std::uint8_t* src, std::size_t n, std::uint8_t* dst, std::size_t capacity) {
            return codec->Compress(src, n, dst, capacity);
        },
        [codec](const std::uint8_t* block, std::size_t length, std::uint8_t* dst, std::size_t n) {
            try {
                return codec->Decompress(block, length, dst, n) == n;
            } catch (const bb::Error&) {
                return false;
            }
        },
    };
}

void MakeCatalogueCodecs() {
    for (const CatalogueName& wanted : CatalogueNames()) {
        const bb::CatalogueCodec* entry = bb::FindCatalogueCodec(wanted.name);
        if (entry == nullptr) {
            std::fprintf(stderr, "codecs: %s is not in the catalogue, left out\n", wanted.name.c_str());
            continue;
        }
        // Making a codec can throw bb::Error; catching it per codec lets the remaining ones still
        // be measured.
        try {
            Codecs().push_back(FromCatalogue(*entry, wanted.rank));
        } catch (const bb::Error& e) {
            std::fprintf(stderr, "codecs: %s left out: %s\n", wanted.name.c_str(), e.what());
        }
    }
}

// The files one benchmark covers: a single corpus file, or every file ("mixed").
struct Selection {
    std::string name;
    std::vector<const CorpusFile*> files;
    std::size_t TotalBytes() const {
        std::size_t total = 0;
        for (const CorpusFile* f : files) total += f->data.size();
        return total;
    }
};

// The byte count is uncompressed input over all iterations, which makes speeds comparable between
// codecs. Size and ratio describe one pass: 1000 bytes packed into 400 give a ratio of 0.4, and an
// empty selection gives 0.
void Finish(benchmark::State& state, const Selection& selection, std::size_t compressed) {
    const std::size_t total = selection.TotalBytes();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(total));
    state.counters["size"] = static_cast<double>(compressed);
    state.counters["ratio"] = total ? static_cast<double>(compressed) / static_cast<double>(total) : 0.0;
}

void Compress(benchmark::State& state, const BlockCodec* codec, const Selection* selection) {
    std::size_t largest = 0;
    for (const CorpusFile* f : selection->files) largest = std::max(largest, codec->bound(f->data.size()));
    // One buffer, large enough for the file with the biggest bound, serves every file, so no
    // allocation of it falls inside the timed loop.
    Bytes out(largest);
    std::size_t compressed = 0;
    for (auto _ : state) {
        // Reset in each iteration so that the final sum covers one pass over the files, not all of
        // them.
        compressed = 0;
        for (const CorpusFile* f : selection->files)
            compressed += codec->compress(f->data.data(), f->data.size(), out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state, *selection, compressed);
}

void Decompress(benchmark::State& state, const BlockCodec* codec, const Selection* selection) {
    std::vector<Bytes> blocks;
    std::vector<Bytes> outs;
    std::size_t compressed = 0;
    for (const CorpusFile* f : selection->files) {
        Bytes block(codec->bound(f->data.size()));
        // The block is first allocated at its bound, then cut to the length the compressor
        // returned, which is the length the decoder is given.
        block.resize(codec->compress(f->data.data(), f->data.size(), block.data(), block.size()));
        compressed += block.size();
        blocks.push_back(std::move(block));
        outs.emplace_back(f->data.size());
    }
    for (auto _ : state) {
        for (std::size_t i = 0; i < blocks.size(); ++i)
            if (!codec->decompress(blocks[i].data(), blocks[i].size(), outs[i].data(), outs[i].size()))
                state.SkipWithError((codec->name + " block failed to decode").c_str());
        benchmark::DoNotOptimize(outs.data());
    }
    // The contents are compared after the timed loop, so the check costs no measured time. An
    // error set here makes the reporter leave the run out of its figures.
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (outs[i] != selection->files[i]->data) state.SkipWithError((codec->name + " round trip differs").c_str());
    Finish(state, *selection, compressed);
}

// Keeps each run's figures so the closing table can set every codec against LZ4; with
// --benchmark_repetitions, the fastest repetition of each.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Aggregates such as mean and median arrive as runs too; only real iterations without
            // an error count.
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            Figures& f = figures_[run.benchmark_name()];
            const auto speed = run.counters.find("bytes_per_second");
            // The best repetition counts: on a shared machine the slow ones measure the neighbours.
            if (speed != run.counters.end()) f.speed = std::max(f.speed, speed->second.value);
            const auto size = run.counters.find("size");
            if (size != run.counters.end()) f.size = size->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios(const std::vector<Selection>& selections) const {
        std::printf("\nAs a multiple of LZ4 in this run (speed: higher is faster; size: lower is smaller)\n");
        std::printf("%-10s %-8s %10s %12s %8s\n", "codec", "file", "compress", "decompress", "size");
        for (const BlockCodec& codec : Codecs()) {
            if (codec.name == "LZ4") continue;
            for (const Selection& s : selections) {
                const double c = Ratio(codec.name, "compress", s.name, &Figures::speed);
                const double d = Ratio(codec.name, "decompress", s.name, &Figures::speed);
                const double z = Ratio(codec.name, "compress", s.name, &Figures::size);
                // Both are 0 when neither step has a figure, for instance under a benchmark
                // filter. If only one ran, the row is printed with 0.00x for the other.
                if (c == 0 && d == 0) continue;
                std::printf("%-10s %-8s %9.2fx %11.2fx %7.3fx\n", codec.name.c_str(), s.name.c_str(), c, d, z);
            }
        }
    }

    // The run's steps against their block routines (steps_bench.cpp): time of a step over the time
    // of the block routine alone, 1.00x meaning no overhead.
    void PrintOverhead() const {
        bool header = false;
        for (const auto& [name, step] : figures_) {
            const std::size_t at = name.find("/step-");
            if (name.rfind("overhead/", 0) != 0 || at == std::string::npos) continue;
            // The 6 is the length of "/step-": "overhead/x/step-4k" is paired with
            // "overhead/x/block-4k".
            const auto block = figures_.find(name.substr(0, at) + "/block-" + name.substr(at + 6));
            if (block == figures_.end() || step.speed == 0) continue;
            if (!header) std::printf("\nA run's step as a multiple of its block routine's time\n");
            header = true;
            // Over equal bytes time is the inverse of speed, so the block's speed goes on top: 300
            // MB/s against a step's 200 MB/s prints 1.50x.
            std::printf("%-44s %7.2fx\n", name.c_str(), block->second.speed / step.speed);
        }
    }

private:
    struct Figures {
        double speed = 0;
        double size = 0;
    };
    // Divides the codec's figure by LZ4's for the same step and file; the member pointer selects
    // speed or size. Speeds of 1500 and 500 give 3, sizes of 300 and 400 give 0.75. A missing
    // entry or a zero LZ4 figure gives 0, which also avoids dividing by zero.
    double Ratio(const std::string& codec, const char* step, const std::string& file, double Figures::*what) const {
        const auto mine = figures_.find(codec + "/" + step + "/" + file);
        const auto lz4 = figures_.find("LZ4/" + std::string(step) + "/" + file);
        if (mine == figures_.end() || lz4 == figures_.end() || lz4->second.*what == 0) return 0;
        return mine->second.*what / lz4->second.*what;
    }
    std::map<std::string, Figures> figures_;
};

}  // namespace

// The constant true result lets a namespace-scope constant be initialised with the call, which is
// what runs it before main.
bool AddCodec(BlockCodec codec) {
    Codecs().push_back(std::move(codec));
    return true;
}

// Only the name and rank are noted here; the catalogue is not consulted until main runs.
bool AddCatalogueCodec(std::string name, int rank) {
    CatalogueNames().push_back({std::move(name), rank});
    return true;
}

}  // namespace bbbench

int main(int argc, char** argv) {
    using namespace bbbench;
    // As the front ends do, so that the steps' per-call buffers cost what they cost there.
    bb::KeepFreedMemory();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    MakeCatalogueCodecs();
    // Must come before registration, which takes the codecs' addresses. Being stable, the sort
    // keeps codecs of equal rank in the order they were added, catalogue ones last.
    std::stable_sort(Codecs().begin(), Codecs().end(),
                     [](const BlockCodec& a, const BlockCodec& b) { return a.rank < b.rank; });
    // Filled completely before any address is taken, since a later push_back could move the
    // elements the benchmarks point to.
    static std::vector<Selection> selections;
    for (const CorpusFile& f : Corpus()) selections.push_back({f.name, {&f}});
    Selection mixed{"mixed", {}};
    for (const CorpusFile& f : Corpus()) mixed.files.push_back(&f);
    selections.push_back(std::move(mixed));

    // Per file, every codec's figure stands right after LZ4's on the same data.
    for (const Selection& s : selections)
        for (const char* step : {"compress", "decompress"})
            for (const BlockCodec& codec : Codecs())
                benchmark::RegisterBenchmark((codec.name + "/" + step + "/" + s.name).c_str(),
                                             step[0] == 'c' ? Compress : Decompress, &codec, &s);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios(selections);
    reporter.PrintOverhead();
    benchmark::Shutdown();
    return 0;
}
