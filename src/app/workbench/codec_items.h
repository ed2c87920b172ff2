// The codec choices the workbench offers: each catalogue codec at a useful set of its levels, the
// two presets, and the labels turned back into what the measuring core runs.
#pragma once

#include <string>
#include <vector>

#include "bench/measure.h"

namespace bb {

struct CodecItem {
    const CatalogueCodec* codec = nullptr;
    int level = 0;      // meaningful only when codec->hasLevels
    std::string label;  // "zstd:3", "SynLZ", "memcpy": the same label the rows carry
};

// Every codec of the catalogue in its order, each level of a codec with few levels and powers of
// two for one with many (LZ4's acceleration runs to 65537); memcpy last.
std::vector<CodecItem> WorkbenchCodecItems();
// Labels of the fast codecs: our three, LZ4 and Snappy, zstd's fast levels, and memcpy.
std::vector<std::string> FastCodecsPreset();
// Labels of every codec at its default level, and memcpy.
std::vector<std::string> DefaultLevelsPreset();
// The choices named by labels, in the order of WorkbenchCodecItems, read as compare's --codecs
// reads them ("SynLZ" is the window's row, its container verified too); unknown labels are dropped.
std::vector<CodecChoice> ChoicesFor(const std::vector<std::string>& labels);

}  // namespace bb
