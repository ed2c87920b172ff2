// brotli: Debian's libbrotlienc and libbrotlidec, one-shot calls with the default window. Those
// calls set up and free their state inside, so every call allocates; the library offers no way to
// keep it for a one-shot call.
#include <brotli/decode.h>
#include <brotli/encode.h>

#include <memory>

#include "bench/catalogue/adapters.h"
#include "core/error.h"

namespace bb::catalogue {
namespace {

// Puts the library's one-shot encoder and decoder behind BlockCodec and describes them in one
// catalogue entry. The entry's make builds a codec whose level becomes the quality of each
// Compress; Decompress needs no setting, since the stream describes itself. Both pass a length
// that goes in as the room available and comes back as the bytes produced.
constexpr std::string_view kName = "brotli";

class BrotliCodec final : public BlockCodec {
public:
    explicit BrotliCodec(int quality) : quality_(quality) {}

    std::size_t CompressBound(std::size_t n) const override { return BrotliEncoderMaxCompressedSize(n); }

    std::size_t Compress(const std::uint8_t* source, std::size_t n, std::uint8_t* destination,
                         std::size_t capacity) override {
        std::size_t written = capacity;
        if (!BrotliEncoderCompress(quality_, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, n, NonNull(source), &written,
                                   destination))
            ThrowCompressFailed(kName, "the destination is too small");
        return written;
    }

    std::size_t Decompress(const std::uint8_t* block, std::size_t length, std::uint8_t* destination,
                           std::size_t capacity) override {
        std::size_t restored = capacity;
        // An empty original may come with a null destination and capacity 0, hence NonNull on that
        // side too. No case needs a break, as ThrowCorrupt never returns.
        switch (BrotliDecoderDecompress(length, NonNull(block), &restored, NonNull(destination))) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                // Success only says that the stream ended within the room given: one of 90 bytes
                // also succeeds with capacity 100, and restored, by then 90, shows the difference.
                if (restored != capacity) ThrowCorrupt(kName, WrongLength(restored, capacity));
                return capacity;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT: ThrowCorrupt(kName, "the stream ends early");
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                ThrowCorrupt(kName, "the stream restores more bytes than expected");
            default: ThrowCorrupt(kName, "the stream is damaged");
        }
    }

private:
    int quality_;
};

// The library packs its version as major << 24 | minor << 12 | patch.
std::string BrotliVersion() {
    // 0x01001002 becomes "1.1.2"; without its mask the middle number would keep the major's bits
    // and read 4097.
    const std::uint32_t v = BrotliEncoderVersion();
    return std::to_string(v >> 24) + "." + std::to_string((v >> 12) & 0xFFF) + "." + std::to_string(v & 0xFFF);
}

}  // namespace

CatalogueCodec BrotliEntry() {
    return {.name = kName,
            .library = "libbrotlienc, libbrotlidec",
            .version = BrotliVersion,
            .hasLevels = true,
            .minLevel = BROTLI_MIN_QUALITY,
            .maxLevel = BROTLI_MAX_QUALITY,
            .defaultLevel = BROTLI_DEFAULT_QUALITY,
            .levelNote = "quality",
            .maxInput = kStreamLimit,
            .make = [](int level) -> std::unique_ptr<BlockCodec> { return std::make_unique<BrotliCodec>(level); },
            .bytes = "brotli stream: the window size in its first bits, then meta-blocks; no checksum"};
}

}  // namespace bb::catalogue
