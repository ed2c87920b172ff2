// How close compare's figures come to the codec's own speed: LZ4 measured through the measuring
// core (MeasureRows, as compare calls it) against a bare loop of whole LZ4_compress_default /
// LZ4_decompress_safe calls on the same bytes, in the same run. Both take their fastest sample of
// about a millisecond (at least one call); the rounds alternate, and the best of each side counts.
// Prints the engine's speed as a multiple of the bare loop's: 1.00x means the harness adds nothing.
//
//   blockbench-engine-speed [--seconds S] [--rounds N]
//
// Pieces: 4 KiB and 64 KiB of samples/medium.json, and a mixed file of about 27 MB made here from
// the sample, text under /usr/share and shared libraries under /usr/lib (deleted at the end).
#include <lz4.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/catalogue/catalogue.h"
#include "bench/measure.h"
#include "core/heap.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<char>;
using Clock = std::chrono::steady_clock;

Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Regular files under root whose name passes keep, in name order, until limit bytes are taken.
void Take(const fs::path& root, bool (*keep)(const fs::path&), std::size_t limit, Bytes& into) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end; it != end;
         it.increment(ec)) {
        if (ec) break;
        if (it->is_regular_file(ec) && !it->is_symlink(ec) && keep(it->path())) found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    for (const fs::path& p : found) {
        if (into.size() >= limit) return;
        const Bytes b = ReadAll(p);
        into.insert(into.end(), b.begin(),
                    b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), limit - into.size())));
    }
}

bool IsText(const fs::path& p) {
    const std::string e = p.extension().string();
    return e == ".txt" || e == ".xml" || e == ".pm" || e == ".py" || e == ".html" || p.filename() == "copyright";
}
bool IsLibrary(const fs::path& p) { return p.filename().string().find(".so") != std::string::npos; }

struct Piece {
    std::string name;
    fs::path path;
    Bytes bytes;
};

// The bare loop: samples of as many whole calls as fill about a millisecond, for seconds in all;
// the fastest sample's time per call.
template <typename Call>
double BareFastest(Call call, double seconds) {
    double best = 1e300, perCall = 0;
    long calls = 1;
    const Clock::time_point start = Clock::now();
    for (;;) {
        const Clock::time_point t0 = Clock::now();
        for (long i = 0; i < calls; ++i) call();
        const Clock::time_point t1 = Clock::now();
        perCall = std::chrono::duration<double>(t1 - t0).count() / static_cast<double>(calls);
        best = std::min(best, perCall);
        if (std::chrono::duration<double>(t1 - start).count() >= seconds) return best;
        calls = std::max(1L, static_cast<long>(1e-3 / std::max(perCall, 1e-9)));
    }
}

class Quiet final : public bb::MeasureEvents {
public:
    void StepFailed(const std::string& file, std::string_view, std::string_view, const std::string& m) override {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), m.c_str());
    }
};

}  // namespace

int main(int argc, char** argv) {
    bb::KeepFreedMemory();
    double seconds = 0.6;
    int rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--seconds") seconds = std::atof(argv[i + 1]);
        if (std::string(argv[i]) == "--rounds") rounds = std::atoi(argv[i + 1]);
    }

    char dirTemplate[] = "/tmp/blockbench-engine-speed-XXXXXX";
    if (::mkdtemp(dirTemplate) == nullptr) return 1;
    const fs::path dir = dirTemplate;
    const Bytes sample = ReadAll(fs::path(BLOCKBENCH_SOURCE_DIR) / "samples" / "medium.json");
    if (sample.size() < 65536) {
        std::fprintf(stderr, "samples/medium.json is missing\n");
        return 1;
    }
    std::vector<Piece> pieces{{"json 4 KiB", dir / "4k", Bytes(sample.begin(), sample.begin() + 4096)},
                              {"json 64 KiB", dir / "64k", Bytes(sample.begin(), sample.begin() + 65536)},
                              {"mixed", dir / "mixed", sample}};
    constexpr std::size_t kMixed = 27u << 20;
    Take("/usr/share", IsText, kMixed / 2, pieces[2].bytes);
    Take("/usr/lib/x86_64-linux-gnu", IsLibrary, kMixed, pieces[2].bytes);
    for (const Piece& p : pieces) WriteAll(p.path, p.bytes);

    const bb::CatalogueCodec* lz4 = bb::FindCatalogueCodec("LZ4");
    std::printf("%-12s %10s  %-10s %12s %12s %7s\n", "piece", "bytes", "phase", "engine MB/s", "bare MB/s", "ratio");
    for (const Piece& p : pieces) {
        const int n = static_cast<int>(p.bytes.size());
        Bytes block(static_cast<std::size_t>(LZ4_compressBound(n))), restored(p.bytes.size());
        const int length = LZ4_compress_default(p.bytes.data(), block.data(), n, static_cast<int>(block.size()));
        volatile int sink = 0;
        double engine[2] = {1e300, 1e300}, bare[2] = {1e300, 1e300};
        for (int r = 0; r < rounds; ++r) {
            bb::MeasureOptions options;
            options.codecs = {bb::ChooseCodec(*lz4, 1)};
            options.files = {p.path.string()};
            options.minSeconds = seconds;
            Quiet events;
            bool ok = false;
            const auto rows = bb::MeasureRows(options, events, ok);
            if (!ok || rows.empty() || !rows[0].compress) return 1;
            engine[0] = std::min(engine[0], rows[0].compress->fastest);
            engine[1] = std::min(engine[1], rows[0].decompress->fastest);
            bare[0] = std::min(bare[0], BareFastest(
                                            [&] {
                                                sink = LZ4_compress_default(p.bytes.data(), block.data(), n,
                                                                            static_cast<int>(block.size()));
                                            },
                                            seconds));
            bare[1] = std::min(
                bare[1],
                BareFastest([&] { sink = LZ4_decompress_safe(block.data(), restored.data(), length, n); }, seconds));
        }
        for (int phase = 0; phase < 2; ++phase)
            std::printf("%-12s %10d  %-10s %12.1f %12.1f %6.2fx\n", p.name.c_str(), n,
                        phase == 0 ? "compress" : "decompress", n / engine[phase] / 1e6, n / bare[phase] / 1e6,
                        bare[phase] / engine[phase]);
        (void)sink;
    }
    fs::remove_all(dir);
    return 0;
}
