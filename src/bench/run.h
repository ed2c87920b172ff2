// The benchmark run that every codec button and the command line share, and the single step
// of the command line's compress and decompress.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "bench/catalogue/catalogue.h"

namespace bb {

// Where a run's report lines go: the window's memo, standard output, a test's list.
class ReportBox {
public:
    virtual ~ReportBox() = default;
    virtual void AppendLine(std::string_view line) = 0;
};

using LoopCountReader = std::function<std::int32_t()>;

// One benchmark run of a window row (a catalogue codec's `window`, as FindWindowCodec finds it):
// compress the file at sourcePath loopCount() times under the stopwatch,
// save the container beside it, load it back, decompress it as often, save the restored bytes,
// and append the compress, decompress, total and size lines and an empty line. Any failure
// ends the run with an Error; lines and files already produced stay. Each file is written under a
// temporary name beside it and renamed into place (ReplaceFileContents), so a killed run leaves
// whole files or none; when the source has no extension both paths are the same and the restored
// bytes replace the container. Once the source is read, an output path that is the source (device
// and inode, through links) or that exists and is not a regular file is refused before anything
// is written: "Cannot create file \"%s\". The output is the source file \"%s\"".
void RunBenchmark(const WindowRow& row, const std::string& sourcePath, const LoopCountReader& loopCount,
                  ReportBox& report);

// One call of the row's compress or decompress step (with a fresh scratch where the row takes
// one): the whole file at inPath in, the container or restored bytes written to outPath. The
// output is written under a temporary name in the same folder and renamed at the end, so a
// failure leaves no outPath behind. A new output gets the mode a new file gets under the umask, an
// existing one keeps its mode. An outPath that is the same file as inPath (by device and inode:
// also through a link or another spelling) is refused before anything is read or written, and so
// is one that exists and is not a regular file (a device, a FIFO, a link to /proc/self/fd/1).
void ConvertFile(const WindowRow& row, Direction direction, const std::string& inPath, const std::string& outPath);

}  // namespace bb
