// The two steps of each of the window's six rows: what makes its container from a whole file and
// what restores one. Which codec a row is, its label and file extension live in compare's
// catalogue (bench/catalogue/catalogue.h), which points here.
#pragma once

#include "core/memory_stream.h"
#include "formats/library_steps.h"
#include "formats/own_steps.h"

namespace bb {

enum class Direction { Compress, Decompress };

using StreamStep = void (*)(MemoryStream& source, MemoryStream& destination);
using ScratchStep = void (*)(MemoryStream& source, MemoryStream& destination, RunScratch& scratch);

// A row's steps. A row that needs the run's scratch sets the Scratch steps, every other row the
// plain ones.
struct ContainerSteps {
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

inline constexpr ContainerSteps kLzoSteps{CompressStreamLzo, DecompressStreamLzo, nullptr, nullptr, false};
inline constexpr ContainerSteps kSnappySteps{CompressStreamSnappy, DecompressStreamSnappy, nullptr, nullptr, false};
inline constexpr ContainerSteps kSynLZSteps{CompressStreamSynLZ, DecompressStreamSynLZ, nullptr, nullptr, false};
inline constexpr ContainerSteps kLz4Steps{CompressStreamLz4, DecompressStreamLz4, nullptr, nullptr, false};
inline constexpr ContainerSteps kQuickLzSteps{nullptr, nullptr, CompressStreamQuickLz, DecompressStreamQuickLz, true};
inline constexpr ContainerSteps kZLibSteps{CompressStreamZLib, DecompressStreamZLib, nullptr, nullptr, false};

}  // namespace bb
