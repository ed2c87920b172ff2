#include "bench/estimate.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>

#include "bench/filtered_codec.h"
#include "bench/measure_segment.h"
#include "bench/source_file.h"
#include "core/error.h"
#include "core/heap.h"

namespace bb {
using namespace measuring;
namespace {

// The probe's blocks: at most this many bytes of them, and at most this many blocks, so that a
// probe of the slowest codec stays a fraction of a second.
constexpr std::int64_t kProbeBytes = std::int64_t{64} << 10;
constexpr std::int64_t kProbeBlocks = 64;
constexpr double kProbeSeconds = 0.1;
constexpr double kProbeMinSeconds = 0.005;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::int64_t> Number(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data()) return std::nullopt;
    return value;
}

// The figure after "Name:" in a /proc file's text, times unit.
std::optional<std::int64_t> Field(std::string_view text, std::string_view name, std::int64_t unit) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        if (line.substr(0, name.size()) == name && line.size() > name.size() && line[name.size()] == ':')
            if (const auto value = Number(line.substr(name.size() + 1))) return *value * unit;
        at = end + 1;
    }
    return std::nullopt;
}

std::optional<std::int64_t> Least(std::optional<std::int64_t> a, std::optional<std::int64_t> b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

// The room the memory control group of this process leaves: v2's memory.max, or v1's limit.
std::optional<std::int64_t> ControlGroupRoom() {
    const std::string groups = ReadText("/proc/self/cgroup");
    std::istringstream lines(groups);
    std::optional<std::int64_t> room;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (controllers.empty()) {
            // v2: the group's own files, or the root's as a container shows it.
            for (const std::string& dir : {"/sys/fs/cgroup" + path, std::string("/sys/fs/cgroup")})
                if (const auto r = CgroupRoom(ReadText(dir + "/memory.max"), ReadText(dir + "/memory.current"))) {
                    room = Least(room, r);
                    break;
                }
        } else if (controllers == "memory") {
            for (const std::string& dir : {"/sys/fs/cgroup/memory" + path, std::string("/sys/fs/cgroup/memory")})
                if (const auto r = CgroupRoom(ReadText(dir + "/memory.limit_in_bytes"),
                                              ReadText(dir + "/memory.usage_in_bytes"))) {
                    room = Least(room, r);
                    break;
                }
        }
    }
    return room;
}

// What a process limit leaves of what the process has already taken (VmSize, VmData).
std::optional<std::int64_t> LimitRoom(int resource, std::string_view status, std::string_view field) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    const auto used = Field(status, field, 1024);
    if (!used) return std::nullopt;
    return std::max<std::int64_t>(static_cast<std::int64_t>(limit.rlim_cur) - *used, 0);
}

std::string Fixed(double value) {
    std::ostringstream out;
    out.precision(value < 10 ? 2 : 3);
    out << value;
    return out.str();
}

// "xz:9 x 4 threads on big.bin", "zstd:3 on the whole of big.bin".
std::string StepName(const RunEstimate::Largest& step) {
    std::string text = step.codec;
    if (step.instances > 1) text.append(" x ").append(std::to_string(step.instances)).append(" threads");
    text.append(step.whole ? " on the whole of " : " on ").append(step.file);
    return text;
}

// A codec's compressed bound as a line: so much per byte and so much per block, from two lengths.
struct BoundLine {
    double perByte = 1;
    double perBlock = 0;
    std::int64_t Of(std::int64_t bytes, std::int64_t blocks) const {
        return static_cast<std::int64_t>(std::ceil(perByte * static_cast<double>(bytes) +
                                                   perBlock * static_cast<double>(blocks)));
    }
};

BoundLine BoundOf(const CodecChoice& choice) {
    BoundLine line;
    try {
        const std::unique_ptr<BlockCodec> codec = choice.codec->make(choice.level);
        const auto small = static_cast<std::size_t>(std::min<std::size_t>(4096, choice.codec->maxInput));
        const auto large = std::min<std::size_t>(std::size_t{1} << 20, choice.codec->maxInput);
        const auto a = static_cast<double>(codec->CompressBound(small));
        const auto b = static_cast<double>(codec->CompressBound(large));
        if (large > small) line.perByte = (b - a) / static_cast<double>(large - small);
        line.perBlock = std::max(a - line.perByte * static_cast<double>(small), 0.0);
    } catch (const std::exception&) {
        // The run reports a codec that cannot be made.
    }
    return line;
}

// The first bytes of a file, for the probes; empty when it cannot be read.
std::vector<std::uint8_t> Prefix(const std::string& file, std::int64_t length) {
    std::vector<std::uint8_t> bytes;
    try {
        SourceFile source(file);
        std::vector<std::uint8_t> buffer;
        const std::int64_t n = std::min(length, source.Size());
        const std::uint8_t* at = source.Read(0, n, buffer);
        bytes.assign(at, at + n);
    } catch (const std::exception&) {
        // The run reports a file it cannot read.
    }
    return bytes;
}

std::int64_t StatSize(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

// The most a step may run past its budget: the cap, when a precision is asked.
double StepCap(const MeasureOptions& options) { return options.precision > 0 ? options.maxSeconds : 0; }

unsigned Processors() { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace

StepEstimate EstimateStep(const StepPlan& plan, double minSeconds, std::int64_t minLoops, double maxSeconds) {
    StepEstimate e;
    e.instances = static_cast<unsigned>(
        std::clamp<std::int64_t>(plan.segmentBlocks, 1, std::max<std::int64_t>(plan.threads, 1)));
    e.bufferBytes = 2 * plan.segmentBytes + plan.boundBytes + plan.copyBytes;
    // A file held whole up to the segment size is copied once more, so that each round places it
    // afresh (a file read in parts is read into that copy).
    if (plan.blockSize == 0 && plan.segmentBytes <= kSegmentBytes) e.bufferBytes += plan.segmentBytes;
    e.stateBytes = plan.probe.stateBytes * e.instances;
    const std::int64_t blocks = std::max<std::int64_t>(plan.blocks, 1);
    const double length = static_cast<double>(plan.bytes) / static_cast<double>(blocks);
    // A block longer than the probe's takes longer in proportion; a shorter one was probed at its length.
    const double scale =
        plan.probe.probeLength > 0 ? std::max(1.0, length / static_cast<double>(plan.probe.probeLength)) : 1;
    const double parallel = std::max(1u, std::min(e.instances, std::max(plan.processors, 1u)));
    // Rounds add no time: a round runs at least one pass, and a pass longer than a round's share
    // of the budget makes fewer rounds. A precision may keep a step going up to its cap.
    const auto phase = [&](double perBlock) {
        const double pass = perBlock * scale * static_cast<double>(blocks) / parallel;
        return std::max({minSeconds, maxSeconds, static_cast<double>(std::max<std::int64_t>(minLoops, 1)) * pass}) +
               pass;
    };
    e.compressSeconds = phase(plan.probe.compressSeconds);
    e.decompressSeconds = phase(plan.probe.decompressSeconds);
    return e;
}

void RunEstimate::Add(const StepPlan& plan, const StepEstimate& step) {
    seconds += step.compressSeconds + step.decompressSeconds;
    for (const auto& [phase, s] : {std::pair{"compress", step.compressSeconds}, {"decompress", step.decompressSeconds}})
        if (s > longest.seconds) longest = {plan.file, plan.codec, phase, s};
    if (step.MemoryBytes() > largest.memoryBytes)
        largest = {plan.file,       plan.codec,      plan.blockSize == 0,
                   step.instances,  step.bufferBytes, step.stateBytes,
                   step.MemoryBytes()};
}

std::optional<std::int64_t> ParseMemAvailable(std::string_view meminfo) {
    return Field(meminfo, "MemAvailable", 1024);
}

std::optional<std::int64_t> CgroupRoom(std::string_view limit, std::string_view usage) {
    const auto max = Number(limit);
    // "max", or v1's "no limit" (a figure near 2^63 rounded to pages).
    if (!max || *max >= (std::int64_t{1} << 62)) return std::nullopt;
    return std::max<std::int64_t>(*max - Number(usage).value_or(0), 0);
}

std::optional<std::int64_t> MemoryAvailable() {
    std::optional<std::int64_t> room = ParseMemAvailable(ReadText("/proc/meminfo"));
    room = Least(room, ControlGroupRoom());
    const std::string status = ReadText("/proc/self/status");
    room = Least(room, LimitRoom(RLIMIT_AS, status, "VmSize"));
    room = Least(room, LimitRoom(RLIMIT_DATA, status, "VmData"));
    return room;
}

std::string BytesText(std::int64_t bytes) {
    if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    static constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1000;
    int unit = 0;
    while (value >= 1000 && unit < 3) value /= 1000, ++unit;
    return Fixed(value) + " " + kUnits[unit];
}

void RefuseWhatCannotFit(const RunEstimate& estimate, std::optional<std::int64_t> available) {
    const RunEstimate::Largest& step = estimate.largest;
    if (!available || step.memoryBytes <= *available) return;
    std::string text = "out of memory: ";
    text.append(StepName(step)).append(" needs about ").append(BytesText(step.memoryBytes)).append(" (");
    if (step.stateBytes > 0) {
        text.append(BytesText(step.stateBytes / std::max(step.instances, 1u))).append(" of codec state");
        if (step.instances > 1) text.append(" on each thread");
        text.append(", ");
    }
    text.append(BytesText(step.bufferBytes))
        .append(step.whole ? " for the file and its copies" : " of buffers")
        .append(") and ")
        .append(BytesText(*available))
        .append(" is available");
    if (step.instances > 1 && step.stateBytes > step.bufferBytes) text.append("; give fewer --threads");
    else if (step.whole) text.append("; give --block SIZE to read the file a segment at a time");
    throw Error(text.append(" (nothing was measured)"));
}

void ApplyEstimate(const RunEstimate& estimate, MeasureEvents& events) {
    RefuseWhatCannotFit(estimate, MemoryAvailable());
    if (estimate.seconds > kLongRunSeconds) events.LongRun(estimate);
}

CodecProbe ProbeCodec(const CodecChoice& choice, std::span<const std::uint8_t> source, std::int64_t blockLength) {
    CodecProbe probe;
    const auto size = static_cast<std::int64_t>(source.size());
    const auto maxInput = static_cast<std::int64_t>(
        std::min<std::uint64_t>(choice.codec->maxInput, std::numeric_limits<std::int64_t>::max()));
    const std::int64_t length = std::min({blockLength > 0 ? blockLength : size, kProbeBytes, size, maxInput});
    probe.probeLength = std::max<std::int64_t>(length, 1);
    const std::int64_t blocks = length > 0 ? std::clamp<std::int64_t>(size / length, 1, kProbeBlocks) : 1;
    const auto n = static_cast<std::size_t>(std::max<std::int64_t>(length, 0));
    try {
        // The buffers are the run's, not the codec's: made before the heap is counted.
        std::vector<std::vector<std::uint8_t>> compressed(static_cast<std::size_t>(blocks));
        const std::size_t bound = choice.codec->make(choice.level)->CompressBound(n);
        for (auto& block : compressed) block.resize(bound);
        std::vector<std::size_t> lengths(compressed.size(), 0);
        std::vector<std::uint8_t> restored(n + 1);
        std::size_t done = compressed.size();
        for (const bool compress : {true, false}) {
            const std::int64_t mark = MarkThreadHeapPeak();
            const std::unique_ptr<BlockCodec> codec =
                MakeFilteredCodec(*choice.codec, choice.level, choice.filter, n);
            // One pass over the blocks, cut short for a codec slow to start (xz sets up its match
            // finder for every block), then more passes of a quick one, so that the clock's
            // readings are small beside what they time. Decompress restores the blocks compressed.
            const Clock::time_point t0 = Clock::now();
            std::size_t calls = 0;
            double elapsed = 0;
            while (calls == 0 || (elapsed < kProbeSeconds && (calls < done || elapsed < kProbeMinSeconds))) {
                const std::size_t b = calls % done;
                if (compress)
                    lengths[b] = codec->Compress(source.data() + b * n, n, compressed[b].data(), bound);
                else
                    codec->Decompress(compressed[b].data(), lengths[b], restored.data(), n);
                ++calls;
                elapsed = Seconds(Clock::now() - t0);
            }
            if (compress) done = std::min(calls, done);
            (compress ? probe.compressSeconds : probe.decompressSeconds) = elapsed / static_cast<double>(calls);
            probe.stateBytes = std::max(probe.stateBytes, ThreadHeapPeak() - mark);
        }
    } catch (const std::exception&) {
        // The run reports the codec's failure in its own words.
    }
    return probe;
}

namespace {

std::int64_t BlockCount(std::int64_t size, std::int64_t unit) {
    return std::max<std::int64_t>((size + unit - 1) / unit, 1);
}

StepPlan PlanOf(const CodecChoice& choice, const std::string& file, std::int64_t size, std::int64_t blockSize,
                unsigned threads) {
    StepPlan plan;
    plan.file = file;
    plan.codec = choice.label;
    plan.bytes = size;
    plan.blockSize = blockSize;
    plan.threads = threads;
    plan.processors = Processors();
    const std::int64_t unit = blockSize > 0 ? blockSize : std::max<std::int64_t>(size, 1);
    plan.blocks = BlockCount(size, unit);
    plan.segmentBytes = blockSize > 0 ? std::min(size, std::max(unit, kSegmentBytes / unit * unit)) : size;
    plan.segmentBlocks = BlockCount(plan.segmentBytes, unit);
    return plan;
}

}  // namespace

RunEstimate EstimateRun(const MeasureOptions& options, unsigned threads) {
    RunEstimate estimate;
    std::vector<std::int64_t> sizes;
    std::size_t largest = 0;
    for (const std::string& file : options.files) {
        sizes.push_back(StatSize(file));
        if (sizes.back() > sizes[largest]) largest = sizes.size() - 1;
    }
    if (sizes.empty() || sizes[largest] < 0) return estimate;
    // Every codec probed once per block size, on the largest file's first bytes.
    const std::vector<std::uint8_t> prefix = Prefix(options.files[largest], kProbeBytes);
    for (const std::int64_t blockSize : options.blockSizes) {
        // What of each file is measured: over a sample of pieces, the pieces it takes.
        std::vector<std::int64_t> measured;
        for (std::size_t f = 0; f < sizes.size(); ++f)
            measured.push_back(sizes[f] < 0 ? 0 : PartOf(options, f, sizes[f], blockSize).bytes);
        for (const CodecChoice& choice : options.codecs) {
            const CodecProbe probe = ProbeCodec(choice, prefix, blockSize > 0 ? blockSize : sizes[largest]);
            const BoundLine bound = BoundOf(choice);
            for (std::size_t f = 0; f < sizes.size(); ++f) {
                const std::int64_t size = sizes[f];
                // Steps refused when met (a file unread, a block too large) take nothing, nor a
                // file whose pieces the sample all leaves out.
                if (size < 0 || (blockSize == 0 && size > MemoryStream::kMaxSize)) continue;
                if (options.sample && blockSize > 0 && measured[f] == 0 && size > 0) continue;
                const std::int64_t unit = blockSize > 0 ? std::min(blockSize, size) : size;
                if (static_cast<std::uint64_t>(unit) > choice.codec->maxInput) continue;
                StepPlan plan = PlanOf(choice, options.files[f], measured[f], blockSize, threads);
                plan.probe = probe;
                plan.boundBytes = bound.Of(plan.segmentBytes, plan.segmentBlocks);
                // A window row's own container is checked on a whole file: a container and a
                // restored copy more.
                if (blockSize == 0 && ContainerRow(choice) != nullptr) plan.copyBytes = bound.Of(size, 1) + size;
                estimate.Add(plan, EstimateStep(plan, options.minSeconds, options.minLoops, StepCap(options)));
            }
        }
    }
    return estimate;
}

RunEstimate EstimateRecordsRun(const MeasureOptions& options, unsigned threads, std::int64_t records,
                               std::int64_t bytes) {
    RunEstimate estimate;
    if (records <= 0 || options.files.empty()) return estimate;
    const std::int64_t mean = std::max<std::int64_t>(bytes / records, 1);
    const std::vector<std::uint8_t> prefix = Prefix(options.files.front(), kProbeBytes);
    for (const CodecChoice& choice : options.codecs) {
        const BoundLine bound = BoundOf(choice);
        // A row per batch size: its pieces are batch records long (within a segment), fewer and
        // longer, probed at their own length.
        for (const std::int64_t batch : options.batches) {
            const std::int64_t joined = std::max<std::int64_t>(batch, 1);
            const std::int64_t piece = std::min({mean * joined, bytes, kSegmentBytes});
            StepPlan plan = PlanOf(choice, options.recordSetName, bytes, piece, threads);
            if (batch > 1) plan.codec.append(" +batch ").append(std::to_string(batch));
            plan.blocks = (records + joined - 1) / joined;
            plan.segmentBlocks = std::min(plan.blocks, (plan.segmentBytes + piece - 1) / piece);
            // Records are measured in parts whose bounds fit a segment.
            plan.boundBytes =
                std::min(bound.Of(plan.segmentBytes, plan.segmentBlocks), kSegmentBytes + bound.Of(piece, 1));
            plan.probe = ProbeCodec(choice, prefix, piece);
            // The records of a part are copied where each round places them.
            plan.copyBytes = std::min(plan.segmentBytes, kSegmentBytes);
            // One row per dictionary size.
            for (std::size_t d = 0; d < std::max<std::size_t>(options.dictSizes.size(), 1); ++d)
                estimate.Add(plan, EstimateStep(plan, options.minSeconds, options.minLoops, StepCap(options)));
        }
    }
    return estimate;
}

}  // namespace bb
