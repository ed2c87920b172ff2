// libdeflate: Debian's libdeflate, raw deflate (no zlib header or checksum) so that the figure is
// the deflate coder alone. Compressor and decompressor are allocated with the codec.
#include <libdeflate.h>

#include <memory>

#include "bench/catalogue/adapters.h"
#include "core/error.h"

namespace bb::catalogue {
namespace {

constexpr std::string_view kName = "libdeflate";

class LibdeflateCodec final : public BlockCodec {
public:
    explicit LibdeflateCodec(int level)
        : compressor_(libdeflate_alloc_compressor(level), libdeflate_free_compressor),
          decompressor_(libdeflate_alloc_decompressor(), libdeflate_free_decompressor) {
        if (!compressor_ || !decompressor_) throw Error("libdeflate could not allocate its compressor");
    }

    std::size_t CompressBound(std::size_t n) const override {
        return libdeflate_deflate_compress_bound(compressor_.get(), n);
    }

    std::size_t Compress(const std::uint8_t* source, std::size_t n, std::uint8_t* destination,
                         std::size_t capacity) override {
        const std::size_t written =
            libdeflate_deflate_compress(compressor_.get(), NonNull(source), n, destination, capacity);
        if (written == 0) ThrowCompressFailed(kName, "the destination is too small");
        return written;
    }

    std::size_t Decompress(const std::uint8_t* block, std::size_t length, std::uint8_t* destination,
                           std::size_t capacity) override {
        std::size_t consumed = 0;
        // No length pointer for the output: success then means exactly capacity bytes.
        const libdeflate_result result = libdeflate_deflate_decompress_ex(
            decompressor_.get(), NonNull(block), length, NonNull(destination), capacity, &consumed, nullptr);
        switch (result) {
            case LIBDEFLATE_SUCCESS:
                if (consumed != length) ThrowCorrupt(kName, "bytes follow the stream's end");
                return capacity;
            case LIBDEFLATE_SHORT_OUTPUT: ThrowCorrupt(kName, "the stream restores fewer bytes than expected");
            case LIBDEFLATE_INSUFFICIENT_SPACE: ThrowCorrupt(kName, "the stream restores more bytes than expected");
            default: ThrowCorrupt(kName, "the stream is damaged");
        }
    }

private:
    std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor_;
    std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> decompressor_;
};

// libdeflate has no version call: this is the version of the header it was built against.
std::string LibdeflateVersion() { return LIBDEFLATE_VERSION_STRING " (headers at build time)"; }

}  // namespace

CatalogueCodec LibdeflateEntry() {
    return {.name = kName,
            .library = "libdeflate",
            .version = LibdeflateVersion,
            .hasLevels = true,
            .minLevel = 0,
            .maxLevel = 12,
            .defaultLevel = 6,
            .levelNote = "raw deflate; 0 stores",
            .maxInput = kStreamLimit,
            .make = [](int level) -> std::unique_ptr<BlockCodec> { return std::make_unique<LibdeflateCodec>(level); },
            .bytes = "raw deflate: no header, length or checksum"};
}

}  // namespace bb::catalogue
