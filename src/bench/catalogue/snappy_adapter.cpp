// Snappy: Debian's libsnappy through its C interface, opened on first use, through the same
// description as the window's row, so that nothing links it. Making the codec opens the library.
#include <memory>

#include "bench/catalogue/adapters.h"
#include "formats/library_blocks.h"

namespace bb::catalogue {
namespace {

constexpr std::string_view kName = "Snappy";

// Holds no data members: every call passes its buffers straight to SnappyBlock, and both
// directions turn a false return into a thrown error.
class SnappyCodec final : public BlockCodec {
public:
    SnappyCodec() { SnappyBlock::Open(); }

    std::size_t CompressBound(std::size_t n) const override { return SnappyBlock::Bound(n); }

    std::size_t Compress(const std::uint8_t* source, std::size_t n, std::uint8_t* destination,
                         std::size_t capacity) override {
        // Carries the room in and the block's length out: with a capacity of 100 and a block of 40
        // bytes, it enters as 100 and 40 is returned.
        std::size_t written = capacity;
        if (!SnappyBlock::Compress(NonNull(reinterpret_cast<const char*>(source)), n,
                                   reinterpret_cast<char*>(destination), written))
            ThrowCompressFailed(kName, "the destination is too small");
        return written;
    }

    std::size_t Decompress(const std::uint8_t* block, std::size_t length, std::uint8_t* destination,
                           std::size_t capacity) override {
        const char* chars = NonNull(reinterpret_cast<const char*>(block));
        std::size_t stored = 0;
        if (!SnappyBlock::RestoredLength(chars, length, stored))
            ThrowCorrupt(kName, "the restored length cannot be read");
        // The length recorded in the block must equal the capacity before anything is decoded, so
        // a block recording 90 bytes is refused for a capacity of 100 even though it would fit.
        if (stored != capacity) ThrowCorrupt(kName, WrongLength(stored, capacity));
        std::size_t restored = capacity;
        // As in Compress, the last argument goes in as the room and comes back as the count, which
        // is compared only if the call succeeded.
        if (!SnappyBlock::Decompress(chars, length, NonNull(reinterpret_cast<char*>(destination)), restored) ||
            restored != capacity)
            ThrowCorrupt(kName, "the block is damaged");
        return capacity;
    }
};

}  // namespace

CatalogueCodec SnappyEntry() {
    // The factory ignores its level, as there is one setting.
    return OneSetting(
        kName, "libsnappy.so.1", SnappyBlock::Version, kStreamLimit,
        [](int) -> std::unique_ptr<BlockCodec> { return std::make_unique<SnappyCodec>(); },
        "raw Snappy block: the length as a varint, then the data; no checksum",
        WindowRow{"Snappy", ".snappy", kSnappySteps, 0, 1});
}

}  // namespace bb::catalogue
