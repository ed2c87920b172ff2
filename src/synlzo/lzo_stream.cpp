#include "synlzo/lzo_stream.h"

#include <memory>
#include <string>

#include "synlzo/lzo.h"
#include "synlzo/lzo_internal.h"

namespace bb {
namespace {

[[noreturn]] void ThrowCorrupt(const char* what) { throw Error(std::string("Corrupt LZO data: ") + what); }

// Uninitialised storage: every byte that counts is written before it is read.
std::unique_ptr<std::uint8_t[]> Allocate(std::int64_t size) {
    return std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(size > 0 ? size : 1));
}

}  // namespace

void CompressStreamLzo(MemoryStream& source, MemoryStream& destination) {
    source.SetPosition(0);
    destination.SetPosition(0);
    const std::int64_t n = source.Size();
    if (!LzoCompressFits(n))
        throw Error("LZO cannot compress " + std::to_string(n) + " bytes: the limit is " +
                    std::to_string(kLzoMaxInput) + " bytes");

    const auto input = Allocate(n);
    source.ReadBuffer(input.get(), n);
    const auto block = Allocate(LzoCompressBound(static_cast<std::uint32_t>(n)));
    const std::int32_t length = LzoCompressBlock(input.get(), static_cast<std::int32_t>(n), block.get());

    const std::uint8_t prefix[4] = {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                    static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
    destination.WriteBuffer(prefix, 4);
    destination.WriteBuffer(block.get(), length);
}

void DecompressStreamLzo(MemoryStream& source, MemoryStream& destination) {
    source.SetPosition(0);
    destination.SetPosition(0);
    const std::int64_t size = source.Size();
    if (size < 4) ThrowCorrupt("the container is shorter than its 4-byte length");

    std::uint8_t prefix[4];
    source.ReadBuffer(prefix, 4);
    const std::int32_t length = static_cast<std::int32_t>(prefix[0] | (std::uint32_t{prefix[1]} << 8) |
                                                          (std::uint32_t{prefix[2]} << 16) |
                                                          (std::uint32_t{prefix[3]} << 24));
    if (length < 2) ThrowCorrupt("the block length is below 2");
    if (length > size - 4) ThrowCorrupt("the block is longer than the bytes that follow its length");

    const auto block = Allocate(length);
    source.ReadBuffer(block.get(), length);
    const bool longHeader = (block[1] & 0x80) != 0;
    if (longHeader && length < 4) ThrowCorrupt("the block header is cut short");
    const std::uint32_t n = LzoStoredLength(block.get());
    if (!LzoBodyCanFill(n, length - (longHeader ? 4 : 2)))
        ThrowCorrupt("the block is too short for its stored length");

    const auto output = Allocate(n);
    const std::int32_t restored =
        LzoDecompressBlock(block.get(), length, output.get(), static_cast<std::int32_t>(n));
    if (restored < 0) ThrowCorrupt("the block body is invalid");
    if (restored > 0) destination.WriteBuffer(output.get(), restored);
}

}  // namespace bb
