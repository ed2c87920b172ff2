// The LZ4 row: an 8-byte little-endian source length, then one LZ4 block holding the whole source.
#include <lz4.h>

#include <string>

#include "formats/stream_bytes.h"
#include "formats/library_steps.h"

namespace bb {
namespace {

constexpr int kLengthField = 8;
constexpr std::int64_t kMaxRatio = 255;

[[noreturn]] void ThrowCorrupt(const char* why) { throw Error(std::string("Corrupt LZ4 data: ") + why); }

}  // namespace

void CompressStreamLz4(MemoryStream& source, MemoryStream& destination) {
    const std::int64_t n = source.Size();
    // Past this size the library's bound is 0 and the block would be empty: a container that
    // claims n bytes but restores none.
    if (n > LZ4_MAX_INPUT_SIZE)
        throw Error("Source too large for LZ4: " + std::to_string(n) + " bytes (at most " +
                    std::to_string(LZ4_MAX_INPUT_SIZE) + ")");

    std::uint8_t field[kLengthField];
    StoreLittleEndian(field, static_cast<std::uint64_t>(n), kLengthField);
    destination.SetPosition(0);
    destination.WriteBuffer(field, kLengthField);

    const int bound = LZ4_compressBound(static_cast<int>(n));
    destination.SetSize(kLengthField + std::int64_t{bound});
    const StreamBytes in(source);
    const StreamBytes out(destination);
    const int written = LZ4_compress_default(in.chars(0), out.chars(kLengthField), static_cast<int>(n), bound);
    destination.SetSize(kLengthField + std::int64_t{written});
}

void DecompressStreamLz4(MemoryStream& source, MemoryStream& destination) {
    const std::int64_t size = source.Size();
    if (size <= kLengthField) ThrowCorrupt("the container is shorter than its length field and one block byte");
    const StreamBytes in(source);
    const auto stored = static_cast<std::int64_t>(LoadLittleEndian(in.at(0), kLengthField));
    if (stored < 0 || stored > MemoryStream::kMaxSize) ThrowCorrupt("the stored length is out of range");
    // No LZ4 block restores more than 255 bytes per byte it holds; a larger claim is refused
    // before its room is allocated.
    if (stored / kMaxRatio > size - kLengthField) ThrowCorrupt("the stored length is more than the block can hold");

    const std::int64_t before = destination.Size();
    destination.SetSize(stored);
    const StreamBytes out(destination);
    const int restored = LZ4_decompress_safe(in.chars(kLengthField), out.chars(0),
                                             static_cast<int>(size - kLengthField), static_cast<int>(stored));
    if (restored != stored) {
        destination.SetSize(before);
        ThrowCorrupt(restored < 0 ? "the block is damaged" : "the block restores fewer bytes than stored");
    }
}

}  // namespace bb
