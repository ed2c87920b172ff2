/*
 * Measures a codec on one file by compressing and restoring it repeatedly in memory, and does
 * single conversions through the same table of codecs. A caller looks up a row, then hands it to
 * the benchmark or to the converter; both load the input whole, call the row's step and save the
 * result. The benchmark leaves its container and restored copy beside the source, under names
 * built by the path helpers. The converter writes to a name its caller chooses, by way of a
 * temporary file.
 */
#include "bench/bench.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "libcodecs/libcodecs.h"
#include "synlz/synlz_stream.h"
#include "synlzo/lzo_stream.h"

namespace bb {
namespace {

// The last field decides which pair of pointers a row is called through, so it must agree with the
// pair that is filled in: a plain row marked true would call a null pointer.
constexpr std::array<CodecEntry, 6> kCodecTable{{
    {"LZO", ".lzo", CompressStreamLzo, DecompressStreamLzo, nullptr, nullptr, false},
    {"Snappy", ".snappy", CompressStreamSnappy, DecompressStreamSnappy, nullptr, nullptr, false},
    {"SynLZ", ".synlz", CompressStreamSynLZ, DecompressStreamSynLZ, nullptr, nullptr, false},
    {"LZ4", ".lz4", CompressStreamLz4, DecompressStreamLz4, nullptr, nullptr, false},
    {"QuickLZ", ".quicklz", nullptr, nullptr, CompressStreamQuickLz, DecompressStreamQuickLz, true},
    {"ZLib", ".zlib", CompressStreamZLib, DecompressStreamZLib, nullptr, nullptr, false},
}};

// With no extension this returns the path's length, so both callers' substr calls work without a
// special case. In "a.b/c" the last dot belongs to the folder, and the result is 5.
std::size_t ExtensionStart(const std::string& path) {
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos) return path.size();
    if (path.find('/', dot) != std::string::npos) return path.size();
    return dot;
}

void AppendFormatted(ReportBox& report, std::string_view label, std::string_view middle, std::int64_t value,
                     std::string_view tail) {
    std::string line;
    line.reserve(label.size() + middle.size() + 24);
    line.append(label).append(middle).append(std::to_string(value)).append(tail);
    report.AppendLine(line);
}

}  // namespace

const std::array<CodecEntry, 6>& CodecTable() { return kCodecTable; }

// The four-iterator std::equal also compares lengths, so "LZ" does not match "LZ4". The pointer
// refers to the static table and stays valid.
const CodecEntry* FindCodec(std::string_view label) {
    for (const CodecEntry& row : kCodecTable) {
        if (std::equal(row.label.begin(), row.label.end(), label.begin(), label.end(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return &row;
    }
    return nullptr;
}

std::string ExtractFileExt(const std::string& path) { return path.substr(ExtensionStart(path)); }

std::string ChangeFileExt(const std::string& path, std::string_view extension) {
    std::string result = path.substr(0, ExtensionStart(path));
    result.append(extension);
    return result;
}

std::string CompressedPath(const std::string& sourcePath, std::string_view extension) {
    return sourcePath + std::string(extension);
}

std::string RestoredPath(const std::string& sourcePath, std::string_view extension) {
    return ChangeFileExt(sourcePath, extension) + ExtractFileExt(sourcePath);
}

void RunBenchmark(const CodecEntry& row, const std::string& sourcePath, const LoopCountReader& loopCount,
                  ReportBox& report) {
    // Only the QuickLZ row takes a scratch; an empty one costs nothing for the others.
    RunScratch scratch;
    Stopwatch stopwatch;
    std::int64_t tc = 0, td = 0, s = 0, c = 0;

    // Each half has its own block, so the first pair of streams is destroyed before the container
    // is read back from disk.
    const std::string compressedPath = CompressedPath(sourcePath, row.extension);
    {
        MemoryStream source;
        source.LoadFromFile(sourcePath);
        MemoryStream destination;
        stopwatch.Start();
        // Read after the clock starts, so the reader's own time counts too. A count of zero or
        // less runs no step.
        const std::int32_t n = loopCount();
        for (std::int32_t i = 0; i < n; ++i) row.Compress(source, destination, scratch);
        // Taken before the report and the save, which keeps disk writing out of the figure.
        tc = stopwatch.ElapsedMilliseconds();
        AppendFormatted(report, row.label, " compress: ", tc, "ms");
        destination.SaveToFile(compressedPath);
        s = source.Size();
        c = destination.Size();
    }
    {
        MemoryStream source;
        source.LoadFromFile(compressedPath);
        MemoryStream destination;
        stopwatch.Start();
        // Read afresh, so the two halves can run different counts if the reader's answer changes
        // in between.
        const std::int32_t n = loopCount();
        for (std::int32_t i = 0; i < n; ++i) row.Decompress(source, destination, scratch);
        td = stopwatch.ElapsedMilliseconds();
        AppendFormatted(report, row.label, " decompress: ", td, "ms");
        destination.SaveToFile(RestoredPath(sourcePath, row.extension));
    }
    AppendFormatted(report, row.label, " total: ", tc + td, "ms");
    // Integer division by zero is undefined, hence the throw. It comes this late, so an empty
    // source still gets its time lines and both files.
    if (s == 0) throw Error("Division by zero");
    // Multiplying first keeps the fraction: 333 of 1000 bytes gives 33, while dividing first would
    // give 0. Data that grows shows more than 100.
    const std::int64_t percent = (c * 100) / s;
    report.AppendLine(std::string(row.label) + " size: " + std::to_string(c) + " (" + std::to_string(percent) + "%)");
    report.AppendLine("");
}

std::string ErrorBoxText(std::string_view message) {
    std::string text(message);
    // The unsigned cast makes UTF-8 bytes above 127 count as greater than the full stop. "Failed?"
    // gains one, "Failed!" does not.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text.push_back('.');
    return text;
}

std::string ApplicationTitle(std::string_view programPath) {
    const std::size_t slash = programPath.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? programPath : programPath.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    std::string title(name);
    // Starts at 1 to leave the first character as it is: "/opt/BenchTool.bin" gives "Benchtool".
    for (std::size_t i = 1; i < title.size(); ++i)
        title[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(title[i])));
    return title;
}

}  // namespace bb

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace bb {

void ConvertFile(const CodecEntry& row, Direction direction, const std::string& inPath, const std::string& outPath) {
    RunScratch scratch;
    MemoryStream source;
    source.LoadFromFile(inPath);
    MemoryStream destination;
    if (direction == Direction::Compress)
        row.Compress(source, destination, scratch);
    else
        row.Decompress(source, destination, scratch);

    // Sharing outPath's folder keeps the rename within one file system, where it replaces an
    // existing file in one step.
    std::string temporary = outPath + ".tmp-XXXXXX";
    // mkstemp overwrites the X's in this buffer with a unique name and creates the file; the
    // descriptor is closed because saving goes by path.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) throw Error("Cannot create file \"" + AbsolutePath(outPath) + "\". " + SystemErrorText(errno));
    ::close(fd);
    try {
        destination.SaveToFile(temporary);
        if (std::rename(temporary.c_str(), outPath.c_str()) != 0)
            throw Error("Cannot create file \"" + AbsolutePath(outPath) + "\". " + SystemErrorText(errno));
    } catch (...) {
        // Reached when either the save or the rename fails, so no temporary file lingers and the
        // caller still gets the original error.
        std::remove(temporary.c_str());
        throw;
    }
}

}  // namespace bb
