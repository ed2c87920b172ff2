/*
 * Wraps one compressed block in a container: a 4-byte little-endian block length, then the block.
 * The codec is reached only through the limits and functions in BlockFormat, so the same code
 * serves different formats. Compression writes the prefix once the block is made, since only then
 * is its length known. Decompression checks the block length, the header and the stored length in
 * that order, each before the next step relies on it.
 */
#include "formats/block_container.h"

#include <memory>
#include <new>
#include <string>

namespace bb {
namespace {

// An uninitialised heap buffer: the codecs overwrite what they use, so zeroing would be wasted time.
class Buffer {
public:
    // The nothrow form turns a failed allocation into the same Error a stream throws. Size 0 still
    // yields a non-null pointer, so an empty input passes the test.
    explicit Buffer(std::int64_t size) : bytes_(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)]) {
        if (!bytes_) throw Error("Out of memory while expanding memory stream");
    }
    std::uint8_t* get() const { return bytes_.get(); }

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
};

[[noreturn]] void ThrowCorrupt(const BlockFormat& format, const std::string& what) {
    throw Error(std::string("Corrupt ") + format.name + " data: " + what);
}

}  // namespace

void CompressBlockContainer(const BlockFormat& format, MemoryStream& source, MemoryStream& destination) {
    source.SetPosition(0);
    destination.SetPosition(0);
    const std::int64_t n = source.Size();
    if (n < 0 || n > format.maxInput)
        throw Error(std::string(format.name) + " cannot compress " + std::to_string(n) +
                    " bytes: its container could exceed 2 GiB");

    Buffer input(n);
    source.ReadBuffer(input.get(), n);
    Buffer block(format.bound(static_cast<std::uint32_t>(n)));
    const std::int32_t length = format.compress(input.get(), static_cast<std::int32_t>(n), block.get());

    // Lowest byte first, whatever the machine's byte order: length 300 is stored as 2C 01 00 00.
    const std::uint8_t prefix[4] = {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                    static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
    destination.WriteBuffer(prefix, 4);
    destination.WriteBuffer(block.get(), length);
}

void DecompressBlockContainer(const BlockFormat& format, MemoryStream& source, MemoryStream& destination) {
    source.SetPosition(0);
    destination.SetPosition(0);
    const std::int64_t size = source.Size();
    if (size < 4) ThrowCorrupt(format, "the container is shorter than its 4-byte block length");

    std::uint8_t prefix[4];
    source.ReadBuffer(prefix, 4);
    const auto length = static_cast<std::int32_t>(prefix[0] | (std::uint32_t{prefix[1]} << 8) |
                                                  (std::uint32_t{prefix[2]} << 16) | (std::uint32_t{prefix[3]} << 24));
    // This also catches a prefix with its top bit set, which is negative as a signed number.
    if (length < 2) ThrowCorrupt(format, "block length " + std::to_string(length) + " is below 2");
    // Bytes after the block are accepted and ignored; only a block longer than what follows the
    // prefix is refused.
    if (length > size - 4)
        ThrowCorrupt(format, "block length " + std::to_string(length) + " exceeds the " + std::to_string(size - 4) +
                                 " bytes that follow it");

    Buffer block(length);
    source.ReadBuffer(block.get(), length);
    const std::int32_t header = format.headerLength(block.get());
    // Checked before storedLength is called, so that the header it is given is complete.
    if (length < header) ThrowCorrupt(format, "the block header is cut short");
    const std::int64_t n = format.storedLength(block.get());
    // The claimed size is weighed against the bytes after the header before a buffer of n bytes is
    // allocated, so a damaged header is refused here instead of costing a huge allocation.
    if (!format.canHold(n, length - header))
        ThrowCorrupt(format,
                     "a block of " + std::to_string(length) + " bytes cannot hold " + std::to_string(n) + " bytes");

    Buffer restored(n);
    const std::int32_t r = format.decompress(block.get(), length, restored.get(), static_cast<std::int32_t>(n));
    if (r < 0) ThrowCorrupt(format, "the block does not decode to its stored length");
    if (r > 0) destination.WriteBuffer(restored.get(), r);
}

}  // namespace bb
