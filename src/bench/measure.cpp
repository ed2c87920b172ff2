#include "bench/measure.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>

namespace bb {
namespace {

void CopyStream(MemoryStream& source, MemoryStream& destination) {
    destination.SetSize(source.Size());
    if (source.Size() > 0) std::memcpy(destination.Memory(), source.Memory(), static_cast<std::size_t>(source.Size()));
}

constexpr CodecEntry kMemcpyRow{"memcpy", "", CopyStream, CopyStream, nullptr, nullptr, false};

// Runs step until it has run minLoops times and minSeconds have passed; returns the fastest
// single run in seconds. A run too quick for the clock counts as one nanosecond.
template <class Step>
double FastestSeconds(Step&& step, const MeasureOptions& options) {
    using Clock = std::chrono::steady_clock;
    const std::chrono::duration<double> budget(options.minSeconds);
    const Clock::time_point start = Clock::now();
    Clock::duration best = Clock::duration::max();
    for (std::int64_t done = 1;; ++done) {
        const Clock::time_point t0 = Clock::now();
        step();
        const Clock::time_point t1 = Clock::now();
        best = std::min(best, t1 - t0);
        if (done >= options.minLoops && t1 - start >= budget) break;
    }
    best = std::max<Clock::duration>(best, std::chrono::nanoseconds(1));
    return std::chrono::duration<double>(best).count();
}

double MegabytesPerSecond(std::int64_t bytes, double seconds) { return static_cast<double>(bytes) / seconds / 1e6; }

// "(size 10, restored 9)" or "(first difference at byte 3)"; empty when the bytes agree.
std::string Difference(const MemoryStream& source, const MemoryStream& restored) {
    if (restored.Size() != source.Size())
        return "(size " + std::to_string(source.Size()) + ", restored " + std::to_string(restored.Size()) + ")";
    const auto n = static_cast<std::size_t>(source.Size());
    if (n == 0 || std::memcmp(source.Memory(), restored.Memory(), n) == 0) return {};
    const auto at = std::mismatch(source.Memory(), source.Memory() + n, restored.Memory()).first - source.Memory();
    return "(first difference at byte " + std::to_string(at) + ")";
}

}  // namespace

const CodecEntry& MemcpyCodec() { return kMemcpyRow; }

std::vector<CompareRow> MeasureRows(const MeasureOptions& options, MeasureEvents& events, bool& allOk) {
    allOk = true;
    std::vector<CompareRow> rows;
    const std::size_t total = options.files.size() * options.codecs.size();
    std::size_t index = 0;
    for (const std::string& file : options.files) {
        MemoryStream source;
        try {
            source.LoadFromFile(file);
        } catch (const std::exception& e) {
            events.FileFailed(file, e.what());
            allOk = false;
            index += options.codecs.size();
            continue;
        }
        for (const CodecEntry& codec : options.codecs) {
            ++index;
            CompareRow row;
            row.file = file;
            row.codec = std::string(codec.label);
            row.sourceBytes = source.Size();
            RunScratch scratch;
            MemoryStream container;
            MemoryStream restored;
            const char* phase = "compress";
            try {
                events.Started(index, total, file, codec.label, phase);
                const double tc = FastestSeconds([&] { codec.Compress(source, container, scratch); }, options);
                row.compressedBytes = container.Size();
                if (source.Size() > 0)
                    row.ratio = static_cast<double>(container.Size()) / static_cast<double>(source.Size());
                row.compressMBps = MegabytesPerSecond(source.Size(), tc);

                phase = "decompress";
                events.Started(index, total, file, codec.label, phase);
                const double td = FastestSeconds([&] { codec.Decompress(container, restored, scratch); }, options);
                row.decompressMBps = MegabytesPerSecond(source.Size(), td);
            } catch (const std::exception& e) {
                events.StepFailed(file, codec.label, phase, e.what());
                row.failed = true;
                allOk = false;
                rows.push_back(std::move(row));
                continue;
            }
            const std::string mismatch = Difference(source, restored);
            row.verified = mismatch.empty();
            if (!row.verified) {
                events.Mismatch(file, codec.label, mismatch);
                allOk = false;
            }
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

}  // namespace bb
