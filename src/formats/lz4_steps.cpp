// The LZ4 row: an 8-byte little-endian source length, then one LZ4 block holding the whole source,
// made by the default compressor (acceleration 1).
#include <string>

#include "formats/library_steps.h"
#include "formats/lz4_block.h"
#include "formats/stream_bytes.h"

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
    if (n > static_cast<std::int64_t>(lz4::kMaxInput))
        throw Error("Source too large for LZ4: " + std::to_string(n) + " bytes (at most " +
                    std::to_string(lz4::kMaxInput) + ")");

    std::uint8_t field[kLengthField];
    StoreLittleEndian(field, static_cast<std::uint64_t>(n), kLengthField);
    destination.SetPosition(0);
    destination.WriteBuffer(field, kLengthField);

    const auto bound = static_cast<std::int64_t>(lz4::Bound(static_cast<std::size_t>(n)));
    destination.SetSize(kLengthField + bound);
    const StreamBytes in(source);
    const StreamBytes out(destination);
    const std::size_t written = lz4::FastCompressor(1).Compress(
        {in.at(0), static_cast<std::size_t>(n)}, {out.at(kLengthField), static_cast<std::size_t>(bound)});
    destination.SetSize(kLengthField + static_cast<std::int64_t>(written));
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
    const std::int64_t restored = lz4::Decompress({in.at(kLengthField), static_cast<std::size_t>(size - kLengthField)},
                                                  {out.at(0), static_cast<std::size_t>(stored)});
    if (restored != stored) {
        destination.SetSize(before);
        ThrowCorrupt(restored < 0 ? "the block is damaged" : "the block restores fewer bytes than stored");
    }
}

}  // namespace bb
