// Arbitrary bytes as a block of one of the catalogue's codecs whose decoders take a length and a
// destination but check nothing else themselves (ISA-L's inflate, LZF, Blosc's container, zlib's
// raw inflate behind zopfli, zstd's frame without magic number or content size): the first byte
// picks the codec (new ones are added at the end, so that the seeds keep theirs), the next two the
// destination's length. The decoder restores exactly that length or fails with "Corrupt <name> data: ...", and
// never reads or writes outside the block and the destination, both heap blocks of exactly their
// length.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "bench/catalogue/catalogue.h"
#include "core/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    static const char* const kNames[] = {"isal", "LZF", "zopfli", "blosc-blosclz", "blosc-lz4", "blosc-lz4hc",
                                         "blosc-zlib", "blosc-zstd", "blosc-lz4-shuffle4", "blosc-zstd-bitshuffle8",
                                         "zstd-lean"};
    constexpr std::size_t kCount = sizeof kNames / sizeof kNames[0];
    static std::unique_ptr<bb::BlockCodec> codecs[kCount];
    const std::size_t pick = data[0] % kCount;
    if (!codecs[pick]) {
        const bb::CatalogueCodec* entry = bb::FindCatalogueCodec(kNames[pick]);
        if (entry == nullptr) __builtin_trap();
        codecs[pick] = entry->make(entry->minLevel);
    }
    const std::size_t capacity = data[1] | std::size_t{data[2]} << 8;
    const std::size_t length = size - 3;
    const auto block = std::make_unique<std::uint8_t[]>(length);
    if (length != 0) std::memcpy(block.get(), data + 3, length);
    const auto destination = std::make_unique<std::uint8_t[]>(capacity);
    try {
        if (codecs[pick]->Decompress(block.get(), length, destination.get(), capacity) != capacity) __builtin_trap();
    } catch (const bb::Error& e) {
        if (std::strncmp(e.what(), "Corrupt ", 8) != 0) __builtin_trap();
    }
    return 0;
}
