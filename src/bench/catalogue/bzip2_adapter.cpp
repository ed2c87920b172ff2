// bzip2: Debian's libbz2, one bzip2 stream per block. The buffer-to-buffer calls set up and free
// their state inside, so every call allocates; the library offers no way to keep it.
#include <bzlib.h>

#include <climits>
#include <memory>

#include "bench/catalogue/adapters.h"
#include "core/error.h"

namespace bb::catalogue {
namespace {

// Turns each block into one complete bzip2 stream and back, and describes that codec to the
// catalogue. The library counts in unsigned int, so lengths are checked or clamped before they are
// narrowed. Its status then decides the outcome: a length on success, a message naming the codec
// for a bad block, a plain Error when memory runs out.
constexpr std::string_view kName = "bzip2";

class Bzip2Codec final : public BlockCodec {
public:
    explicit Bzip2Codec(int blockSize) : blockSize_(blockSize) {}

    // The library's manual: 1% more than the source plus 600 bytes always suffices.
    std::size_t CompressBound(std::size_t n) const override { return n + n / 100 + 601; }

    std::size_t Compress(const std::uint8_t* source, std::size_t n, std::uint8_t* destination,
                         std::size_t capacity) override {
        if (n > kStreamLimit) ThrowCompressFailed(kName, "the block is too long");
        // Clamped rather than cast alone: a capacity of exactly 4 GiB would be cut to 0, while
        // claiming less room than there is does no harm.
        auto written = static_cast<unsigned>(std::min<std::size_t>(capacity, UINT_MAX));
        // The library takes a non-const char* but only reads the source. The two zeros are the
        // verbosity (silent) and the work factor (the library's default).
        const int status = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(destination), &written,
                                                    NonNull(const_cast<char*>(reinterpret_cast<const char*>(source))),
                                                    static_cast<unsigned>(n), blockSize_, 0, 0);
        if (status == BZ_MEM_ERROR) throw Error("bzip2 ran out of memory");
        if (status != BZ_OK) ThrowCompressFailed(kName, "the destination is too small");
        return written;
    }

    std::size_t Decompress(const std::uint8_t* block, std::size_t length, std::uint8_t* destination,
                           std::size_t capacity) override {
        if (length > UINT_MAX) ThrowCorrupt(kName, "the block is longer than any block");
        if (capacity > UINT_MAX) ThrowCorrupt(kName, WrongLength(0, capacity));
        auto restored = static_cast<unsigned>(capacity);
        // restored goes in as the room and comes back as the length, so a short stream still gives
        // BZ_OK and is caught by the comparison below. The first zero picks the faster decoder
        // over the one that saves memory.
        const int status = BZ2_bzBuffToBuffDecompress(NonNull(reinterpret_cast<char*>(destination)), &restored,
                                                      NonNull(const_cast<char*>(reinterpret_cast<const char*>(block))),
                                                      static_cast<unsigned>(length), 0, 0);
        switch (status) {
            case BZ_OK:
                if (restored != capacity) ThrowCorrupt(kName, WrongLength(restored, capacity));
                return capacity;
            case BZ_OUTBUFF_FULL: ThrowCorrupt(kName, "the stream restores more bytes than expected");
            case BZ_UNEXPECTED_EOF: ThrowCorrupt(kName, "the stream ends early");
            case BZ_DATA_ERROR_MAGIC: ThrowCorrupt(kName, "the block is not a bzip2 stream");
            case BZ_MEM_ERROR: throw Error("bzip2 ran out of memory");
            default: ThrowCorrupt(kName, "the stream is damaged");
        }
    }

private:
    // Used by Compress alone: a stream's header states its own block size, so an instance of any
    // level restores blocks made at another.
    int blockSize_;
};

std::string Bzip2Version() { return BZ2_bzlibVersion(); }

}  // namespace

CatalogueCodec Bzip2Entry() {
    return {.name = kName,
            .library = "libbz2",
            .version = Bzip2Version,
            .hasLevels = true,
            .minLevel = 1,
            .maxLevel = 9,
            .defaultLevel = 9,
            .levelNote = "block size in 100 kB",
            .maxInput = kStreamLimit,
            .make = [](int level) -> std::unique_ptr<BlockCodec> { return std::make_unique<Bzip2Codec>(level); },
            .bytes = "bzip2 stream: header, blocks with their CRCs, the stream's CRC"};
}

}  // namespace bb::catalogue
