#include "bench/run.h"

#include <cerrno>
#include <cstdio>

#include <unistd.h>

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

}  // namespace

void RunBenchmark(const CodecEntry& row, const std::string& sourcePath, const LoopCountReader& loopCount,
                  ReportBox& report) {
    // Only the QuickLZ row takes a scratch; an empty one costs nothing for the others.
    RunScratch scratch;
    Stopwatch stopwatch;
    std::int64_t tc = 0, td = 0, s = 0, c = 0;

    const std::string compressedPath = CompressedPath(sourcePath, row.extension);
    {
        MemoryStream source;
        source.LoadFromFile(sourcePath);
        MemoryStream destination;
        stopwatch.Start();
        const std::int32_t n = loopCount();
        for (std::int32_t i = 0; i < n; ++i) row.Compress(source, destination, scratch);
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
        const std::int32_t n = loopCount();
        for (std::int32_t i = 0; i < n; ++i) row.Decompress(source, destination, scratch);
        td = stopwatch.ElapsedMilliseconds();
        AppendFormatted(report, row.label, " decompress: ", td, "ms");
        destination.SaveToFile(RestoredPath(sourcePath, row.extension));
    }
    AppendFormatted(report, row.label, " total: ", tc + td, "ms");
    if (s == 0) throw Error("Division by zero");
    const std::int64_t percent = (c * 100) / s;
    report.AppendLine(std::string(row.label) + " size: " + std::to_string(c) + " (" + std::to_string(percent) + "%)");
    report.AppendLine("");
}

void ConvertFile(const CodecEntry& row, Direction direction, const std::string& inPath, const std::string& outPath) {
    RunScratch scratch;
    MemoryStream source;
    source.LoadFromFile(inPath);
    MemoryStream destination;
    if (direction == Direction::Compress) row.Compress(source, destination, scratch);
    else row.Decompress(source, destination, scratch);

    std::string temporary = outPath + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) throw Error("Cannot create file \"" + AbsolutePath(outPath) + "\". " + SystemErrorText(errno));
    ::close(fd);
    try {
        destination.SaveToFile(temporary);
        if (std::rename(temporary.c_str(), outPath.c_str()) != 0)
            throw Error("Cannot create file \"" + AbsolutePath(outPath) + "\". " + SystemErrorText(errno));
    } catch (...) {
        std::remove(temporary.c_str());
        throw;
    }
}

}  // namespace bb
