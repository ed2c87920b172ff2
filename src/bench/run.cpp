#include "bench/run.h"

#include <cerrno>
#include <cstdio>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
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

// Creates a new file named path + ".tmp-" and six random characters with mode 0666, so that the
// umask (and a default ACL) applies as to any new file, unlike mkstemp's 0600.
int CreateTemporaryBeside(const std::string& path, std::string& temporary) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path + ".tmp-";
        for (int i = 0; i < 6; ++i) temporary.push_back(kLetters[pick(random)]);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) break;
    }
    ThrowFileError("Cannot create file", path, errno);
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
    // Refused before anything is read or written: the rename at the end would put the output in
    // the source's place.
    struct stat inInfo = {};
    struct stat outInfo = {};
    const bool outExists = ::stat(outPath.c_str(), &outInfo) == 0;
    if (outExists && ::stat(inPath.c_str(), &inInfo) == 0 && inInfo.st_dev == outInfo.st_dev &&
        inInfo.st_ino == outInfo.st_ino)
        throw Error("Cannot write \"" + AbsolutePath(outPath) + "\": it is the same file as the input \"" +
                    AbsolutePath(inPath) + "\"; nothing was written");

    RunScratch scratch;
    MemoryStream source;
    source.LoadFromFile(inPath);
    MemoryStream destination;
    if (direction == Direction::Compress) row.Compress(source, destination, scratch);
    else row.Decompress(source, destination, scratch);

    std::string temporary;
    const int fd = CreateTemporaryBeside(outPath, temporary);
    // The new file already has the mode the umask gives; an existing output keeps its own.
    const bool moded = !outExists || ::fchmod(fd, outInfo.st_mode & 07777) == 0;
    const int modeError = errno;
    ::close(fd);
    try {
        if (!moded) ThrowFileError("Cannot create file", outPath, modeError);
        destination.SaveToFile(temporary);
        if (std::rename(temporary.c_str(), outPath.c_str()) != 0) ThrowFileError("Cannot create file", outPath, errno);
    } catch (...) {
        std::remove(temporary.c_str());
        throw;
    }
}

}  // namespace bb
