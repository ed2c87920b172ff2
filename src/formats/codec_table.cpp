/*
 * Ties the codec labels and file extensions to their compress and decompress functions in one
 * constant table, handed out whole or searched by label.
 */
#include "formats/codec_table.h"

#include "core/files.h"
#include "formats/library_steps.h"
#include "formats/own_steps.h"

namespace bb {
namespace {

// The last field must agree with the pair that is set: CodecEntry picks the pair by it and calls
// the pointer without a null check.
constexpr std::array<CodecEntry, 6> kCodecTable{{
    {"LZO", ".lzo", CompressStreamLzo, DecompressStreamLzo, nullptr, nullptr, false},
    {"Snappy", ".snappy", CompressStreamSnappy, DecompressStreamSnappy, nullptr, nullptr, false},
    {"SynLZ", ".synlz", CompressStreamSynLZ, DecompressStreamSynLZ, nullptr, nullptr, false},
    {"LZ4", ".lz4", CompressStreamLz4, DecompressStreamLz4, nullptr, nullptr, false},
    {"QuickLZ", ".quicklz", nullptr, nullptr, CompressStreamQuickLz, DecompressStreamQuickLz, true},
    {"ZLib", ".zlib", CompressStreamZLib, DecompressStreamZLib, nullptr, nullptr, false},
}};

}  // namespace

const std::array<CodecEntry, 6>& CodecTable() { return kCodecTable; }

const CodecEntry* FindCodec(std::string_view label) {
    for (const CodecEntry& entry : kCodecTable) {
        // The pointer leads into the static table, so it stays valid and nobody frees it.
        if (EqualsIgnoreCase(entry.label, label)) return &entry;
    }
    return nullptr;
}

}  // namespace bb
