// The benchmark run that every codec button and the command line share, and the codec table.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "bench/memory_stream.h"

namespace bb {

using StreamStep = void (*)(MemoryStream& source, MemoryStream& destination);
using ScratchStep = void (*)(MemoryStream& source, MemoryStream& destination, RunScratch& scratch);

// One row of the codec table. A row that needs the run's scratch sets the Scratch steps,
// every other row the plain ones.
struct CodecEntry {
    std::string_view label;
    std::string_view extension;
    StreamStep compress = nullptr;
    StreamStep decompress = nullptr;
    ScratchStep compressScratch = nullptr;
    ScratchStep decompressScratch = nullptr;
    bool needsScratch = false;

    void Compress(MemoryStream& source, MemoryStream& destination, RunScratch& scratch) const {
        needsScratch ? compressScratch(source, destination, scratch) : compress(source, destination);
    }
    void Decompress(MemoryStream& source, MemoryStream& destination, RunScratch& scratch) const {
        needsScratch ? decompressScratch(source, destination, scratch) : decompress(source, destination);
    }
};

// The six rows, in the order of the window's buttons: LZO, Snappy, SynLZ, LZ4, QuickLZ, ZLib.
const std::array<CodecEntry, 6>& CodecTable();
// The row whose label matches, ignoring case; nullptr when there is none.
const CodecEntry* FindCodec(std::string_view label);

// Where a run's report lines go: the window's memo, standard output, a test's list.
class ReportBox {
public:
    virtual ~ReportBox() = default;
    virtual void AppendLine(std::string_view line) = 0;
};

using LoopCountReader = std::function<std::int32_t()>;

// One benchmark run: compress the file at sourcePath loopCount() times under the stopwatch,
// save the container beside it, load it back, decompress it as often, save the restored bytes,
// and append the compress, decompress, total and size lines and an empty line. Any failure
// ends the run with an Error; lines and files already produced stay.
void RunBenchmark(const CodecEntry& row, const std::string& sourcePath, const LoopCountReader& loopCount,
                  ReportBox& report);

// The extension of a path: from its last dot on, unless a folder separator follows that dot.
std::string ExtractFileExt(const std::string& path);
// The path with its extension replaced (or the new one appended when it has none).
std::string ChangeFileExt(const std::string& path, std::string_view extension);
// source + ".lzo": where a run saves the container.
std::string CompressedPath(const std::string& sourcePath, std::string_view extension);
// medium.json gives medium.lzo.json: where a run saves the restored bytes.
std::string RestoredPath(const std::string& sourcePath, std::string_view extension);

// A monotonic stopwatch that reads whole milliseconds, truncated.
class Stopwatch {
public:
    void Start() { start_ = std::chrono::steady_clock::now(); }
    std::int64_t ElapsedMilliseconds() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
            .count();
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The text of the error box: the message with a full stop appended when its last character
// has a greater code than the full stop.
std::string ErrorBoxText(std::string_view message);
// The application title: the program file's name up to its first dot, every letter after the
// first in lower case.
std::string ApplicationTitle(std::string_view programPath);

}  // namespace bb

namespace bb {

enum class Direction { Compress, Decompress };

// One call of the row's compress or decompress step (with a fresh scratch where the row takes
// one): the whole file at inPath in, the container or restored bytes written to outPath. The
// output is written under a temporary name in the same folder and renamed at the end, so a
// failure leaves no outPath behind.
void ConvertFile(const CodecEntry& row, Direction direction, const std::string& inPath, const std::string& outPath);

}  // namespace bb
