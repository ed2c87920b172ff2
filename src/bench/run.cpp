#include "bench/run.h"

#include <chrono>

#include "bench/kernel.h"
#include "core/files.h"

namespace bb {
namespace {

void AppendFormatted(ReportBox& report, std::string_view label, std::string_view middle, std::int64_t value,
                     std::string_view tail) {
    std::string line;
    line.reserve(label.size() + middle.size() + 24);
    line.append(label).append(middle).append(std::to_string(value)).append(tail);
    report.AppendLine(line);
}

// The window's figures: the whole loop's time on the steady clock, in whole milliseconds, truncated.
std::int64_t WholeMilliseconds(const kernel::Elapsed& elapsed) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed.wall).count();
}

void Save(const MemoryStream& stream, const std::string& path) {
    ReplaceFileContents(path, stream.Memory(), stream.Size());
}

}  // namespace

void RunBenchmark(const WindowRow& row, const std::string& sourcePath, const LoopCountReader& loopCount,
                  ReportBox& report) {
    // Only the QuickLZ row takes a scratch; an empty one costs nothing for the others.
    RunScratch scratch;
    std::int64_t tc = 0, td = 0, s = 0, c = 0;

    const std::string compressedPath = CompressedPath(sourcePath, row.extension);
    const std::string restoredPath = RestoredPath(sourcePath, row.extension);
    {
        MemoryStream source;
        source.LoadFromFile(sourcePath);
        // Either save would put the container or the restored bytes where the user's data is.
        const std::string sources[] = {sourcePath};
        for (const std::string& output : {compressedPath, restoredPath}) RefuseUnsafeOutput(output, sources);
        MemoryStream destination;
        const std::int32_t n = loopCount();
        tc = WholeMilliseconds(kernel::TimeCalls([&] { row.Compress(source, destination, scratch); }, n));
        AppendFormatted(report, row.label, " compress: ", tc, "ms");
        Save(destination, compressedPath);
        s = source.Size();
        c = destination.Size();
    }
    {
        MemoryStream source;
        source.LoadFromFile(compressedPath);
        MemoryStream destination;
        const std::int32_t n = loopCount();
        td = WholeMilliseconds(kernel::TimeCalls([&] { row.Decompress(source, destination, scratch); }, n));
        AppendFormatted(report, row.label, " decompress: ", td, "ms");
        Save(destination, restoredPath);
    }
    AppendFormatted(report, row.label, " total: ", tc + td, "ms");
    if (s == 0) throw Error("Division by zero");
    const std::int64_t percent = (c * 100) / s;
    report.AppendLine(std::string(row.label) + " size: " + std::to_string(c) + " (" + std::to_string(percent) + "%)");
    report.AppendLine("");
}

void ConvertFile(const WindowRow& row, Direction direction, const std::string& inPath, const std::string& outPath) {
    // Refused before anything is read or written: the rename at the end would put the output in
    // the source's place.
    if (SameFile(inPath, outPath))
        throw Error("Cannot write \"" + AbsolutePath(outPath) + "\": it is the same file as the input \"" +
                    AbsolutePath(inPath) + "\"; nothing was written");
    RefuseNonRegularOutput(outPath);

    RunScratch scratch;
    MemoryStream source;
    source.LoadFromFile(inPath);
    MemoryStream destination;
    if (direction == Direction::Compress) row.Compress(source, destination, scratch);
    else row.Decompress(source, destination, scratch);
    Save(destination, outPath);
}

}  // namespace bb
