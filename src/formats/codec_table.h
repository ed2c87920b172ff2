// The codec table: one entry per codec button of the window (its six rows), each with its label,
// the extension of its compressed file and its two steps.
#pragma once

#include <array>
#include <string_view>

#include "core/memory_stream.h"

namespace bb {

enum class Direction { Compress, Decompress };

using StreamStep = void (*)(MemoryStream& source, MemoryStream& destination);
using ScratchStep = void (*)(MemoryStream& source, MemoryStream& destination, RunScratch& scratch);

// One entry of the codec table. An entry that needs the run's scratch sets the Scratch steps,
// every other entry the plain ones.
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

// The six entries, in the order of the window's buttons: LZO, Snappy, SynLZ, LZ4, QuickLZ, ZLib.
const std::array<CodecEntry, 6>& CodecTable();
// The entry whose label matches, ignoring case; nullptr when there is none.
const CodecEntry* FindCodec(std::string_view label);

}  // namespace bb
