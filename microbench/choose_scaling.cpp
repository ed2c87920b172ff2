// How choosing from a saved run grows with the run: runs of 1,000 and 100,000 rows made here (12
// rounds a step, as a default run keeps), each written as compare's JSON to a temporary file, then
// the reading of it and the choosing timed apart, several times each. Prints the seconds and the
// nanoseconds per row of each size, and how many times the per-row time of the large run is the
// small one's: near 1 when the time grows as the rows do. Every row is weighed (no "all files"
// rows), under a speed floor, a link and a cost, for the fastest decompress: the most work
// Choose does for a row. Not a test: its figures depend on the machine.
//
//   blockbench-choose-scaling [REPETITIONS]
//
// REPETITIONS (3) readings of the small run and half as many of the large one; ten times as many
// choices of the small run.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "bench/choose.h"
#include "report/formats.h"

namespace {

constexpr int kRounds = 12;
constexpr int kSettingsPerFile = 100;  // 10 codecs at 10 levels

// A step's rounds about a median time, each round off by a lognormal factor; CPU time a little
// below the wall's.
bb::Timing Rounds(std::mt19937& random, double median) {
    std::lognormal_distribution<double> noise(0, 0.03);
    std::vector<double> wall(kRounds), cpu(kRounds);
    for (int r = 0; r < kRounds; ++r) {
        wall[r] = median * noise(random);
        cpu[r] = wall[r] * 0.97;
    }
    return bb::Summarize(std::move(wall), std::move(cpu));
}

// Rows of files of 1 to 64 MiB, each measured with every setting in the same rounds.
std::vector<bb::CompareRow> MakeRows(std::size_t count, std::mt19937& random) {
    static const char* const kCodecs[] = {"zstd",       "lz4hc", "zlib", "brotli", "xz",
                                          "libdeflate", "bzip2", "isal", "lz4",    "blosc"};
    std::uniform_real_distribution<double> uniform(0, 1);
    std::vector<bb::CompareRow> rows;
    rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t file = i / kSettingsPerFile, setting = i % kSettingsPerFile;
        const int level = static_cast<int>(setting % 10) + 1;
        bb::CompareRow row;
        row.file = "data/file-" + std::to_string(file) + ".bin";
        row.codec = std::string(kCodecs[setting / 10]) + ":" + std::to_string(level);
        row.level = level;
        row.sourceBytes = (std::int64_t{1} << 20) * (1 + static_cast<std::int64_t>(file % 64));
        row.compressedBytes = static_cast<std::int64_t>(static_cast<double>(row.sourceBytes) *
                                                        (0.2 + 0.5 * uniform(random)) / (1 + 0.05 * level));
        row.ratio = static_cast<double>(*row.compressedBytes) / static_cast<double>(row.sourceBytes);
        const double megabytes = static_cast<double>(row.sourceBytes) / 1e6;
        row.compress = Rounds(random, megabytes / (20 + 600 * uniform(random)) * (1 + 0.3 * level));
        row.decompress = Rounds(random, megabytes / (300 + 3000 * uniform(random)));
        row.compressMBps = bb::MegabytesPerSecond(row.sourceBytes, row.compress->median);
        row.decompressMBps = bb::MegabytesPerSecond(row.sourceBytes, row.decompress->median);
        row.compress->iterations = row.decompress->iterations = 10 * kRounds;
        row.compressHeap = std::int64_t{1} << (16 + level);
        row.decompressHeap = std::int64_t{1} << 16;
        row.verified = true;
        row.roundGroup = static_cast<int>(file) + 1;
        rows.push_back(std::move(row));
    }
    return rows;
}

// The seconds of a step on both clocks: the wall's, and the thread's CPU time, which a machine
// shared with other work does not stretch (the ratio is read from it).
struct Seconds {
    double wall = 1e300, cpu = 1e300;
};

double CpuNow() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs step, keeping the fastest figure of each clock in best.
template <class Step>
void Time(Step step, Seconds& best) {
    const auto wall = std::chrono::steady_clock::now();
    const double cpu = CpuNow();
    step();
    best.cpu = std::min(best.cpu, CpuNow() - cpu);
    best.wall = std::min(best.wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count());
}

struct Figures {
    std::size_t rows = 0;
    std::uintmax_t fileBytes = 0;
    Seconds read, choose;  // the fastest repetition of each
};

Figures Measure(std::size_t count, int repetitions, const std::filesystem::path& folder) {
    std::mt19937 random(static_cast<unsigned>(count));
    Figures figures;
    figures.rows = count;
    const std::filesystem::path path = folder / ("run-" + std::to_string(count) + ".json");
    {
        const std::vector<bb::CompareRow> rows = MakeRows(count, random);
        bb::RunSettings settings;
        settings.date = bb::UtcNow();
        settings.linkMbps = 100;
        std::ofstream out(path, std::ios::binary);
        bb::WriteCompareRows(rows, bb::CompareFormat::Json, out, nullptr, &settings);
        if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
    }
    figures.fileBytes = std::filesystem::file_size(path);
    bb::ChooseCriteria criteria;
    criteria.objective = bb::Objective::Decompress;
    criteria.minCompressMBps = 50;
    criteria.linkMbps = 100;
    criteria.cost = bb::CostModel{0.02, 12, 0.05, 0.09, 3};
    // Above the cap the file reader refuses the run: the text is read whole and parsed as it would
    // be, so that the figure still says what parsing costs.
    const bool capped = static_cast<std::int64_t>(figures.fileBytes) > bb::kMaxBaselineBytes;
    bb::CompareRun run;
    for (int r = 0; r < repetitions; ++r)
        Time(
            [&] {
                if (!capped) {
                    run = bb::ReadCompareRunFile(path.string());
                    return;
                }
                std::ifstream in(path, std::ios::binary);
                const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                run = bb::ReadCompareRun(text, path.string());
            },
            figures.read);
    // Choosing is quicker than reading by far: repeated more, so that a busy machine's pauses
    // fall out of the fastest repetition.
    for (int r = 0; r < 10 * repetitions; ++r)
        Time(
            [&] {
                const bb::Choice choice = bb::Choose(run.rows, criteria);
                if (choice.feasible.size() + choice.failed.size() + choice.passedOver.size() != count)
                    throw std::runtime_error("the choice lost rows");
            },
            figures.choose);
    return figures;
}

// A folder of its own for the runs, gone with what it holds when the program ends.
struct TempFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("blockbench-choose-" + std::to_string(::getpid()));
    TempFolder() { std::filesystem::create_directories(path); }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
};

void Print(const Figures& f) {
    const double n = static_cast<double>(f.rows);
    std::printf("%7zu rows: %10ju bytes (%.0f a row)%s\n", f.rows, f.fileBytes, static_cast<double>(f.fileBytes) / n,
                static_cast<std::int64_t>(f.fileBytes) > bb::kMaxBaselineBytes ? ", above the cap of a saved run" : "");
    for (const auto& [what, seconds] : {std::pair("read", f.read), std::pair("choose", f.choose)})
        std::printf("  %-7s CPU %9.4f s %8.0f ns a row   wall %9.4f s %8.0f ns a row\n", what, seconds.cpu,
                    seconds.cpu / n * 1e9, seconds.wall, seconds.wall / n * 1e9);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
        const TempFolder temp;
        // A second argument keeps the runs there, for the command itself to be timed on them.
        const std::filesystem::path folder = argc > 2 ? std::filesystem::path(argv[2]) : temp.path;
        const Figures small = Measure(1000, repetitions, folder);
        const Figures large = Measure(100000, std::max(1, repetitions / 2), folder);
        std::printf("choose --from: the fastest of %d readings and %d choices (%d and %d of the large run)\n",
                    repetitions, 10 * repetitions, std::max(1, repetitions / 2), 10 * std::max(1, repetitions / 2));
        Print(small);
        Print(large);
        const double scale = static_cast<double>(large.rows) / static_cast<double>(small.rows);
        std::printf("CPU time per row, 100k against 1k: read x%.2f, choose x%.2f, both x%.2f\n",
                    large.read.cpu / small.read.cpu / scale, large.choose.cpu / small.choose.cpu / scale,
                    (large.read.cpu + large.choose.cpu) / (small.read.cpu + small.choose.cpu) / scale);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "blockbench-choose-scaling: %s\n", e.what());
        return 1;
    }
}
