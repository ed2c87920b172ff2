// zopfli: deflate at the highest ratio, raw deflate; its iterations are the level. It has no
// decoder of its own: zlib's raw inflate (one stream set up with the codec) restores its blocks.
// zopfli allocates its output itself, so each compression copies it into the destination.
#include <zopfli/zopfli.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bench/catalogue/adapters.h"
#include "core/error.h"
#include "formats/zlib_stream.h"

namespace bb::catalogue {
namespace {

constexpr std::string_view kName = "zopfli";

class ZopfliCodec final : public BlockCodec {
public:
    explicit ZopfliCodec(int iterations) : inflater_(true) {
        ZopfliInitOptions(&options_);
        options_.numiterations = iterations;
    }

    // zopfli falls back to stored blocks (5 bytes per 65,535) where they are smaller; its
    // dynamic-block header adds at most a few hundred bytes.
    std::size_t CompressBound(std::size_t n) const override { return n + 5 * (n / 65535 + 1) + 1024; }

    std::size_t Compress(const std::uint8_t* source, std::size_t n, std::uint8_t* destination,
                         std::size_t capacity) override {
        if (n > kStreamLimit) ThrowCompressFailed(kName, "the block is too long");
        unsigned char* out = nullptr;
        std::size_t outSize = 0;
        ZopfliCompress(&options_, ZOPFLI_FORMAT_DEFLATE, NonNull(source), n, &out, &outSize);
        const std::unique_ptr<unsigned char, decltype(&std::free)> owned(out, std::free);
        if (out == nullptr && outSize != 0) ThrowCompressFailed(kName, "the library ran out of memory");
        if (outSize > capacity) ThrowCompressFailed(kName, "the destination is too small");
        if (outSize != 0) std::memcpy(destination, out, outSize);
        return outSize;
    }

    std::size_t Decompress(const std::uint8_t* block, std::size_t length, std::uint8_t* destination,
                           std::size_t capacity) override {
        if (length > UINT_MAX) ThrowCorrupt(kName, "the block is longer than any block");
        if (capacity > UINT_MAX) ThrowCorrupt(kName, WrongLength(0, capacity));
        inflater_.Reset();
        inflater_.SetInput({NonNull(block), length});
        inflater_.SetOutput({NonNull(destination), capacity});
        switch (inflater_.Inflate(true)) {
            case zlib::kStreamEnd:
                if (inflater_.InputLeft() != 0) ThrowCorrupt(kName, "bytes follow the stream's end");
                if (inflater_.TotalOut() != capacity) ThrowCorrupt(kName, WrongLength(inflater_.TotalOut(), capacity));
                return capacity;
            case zlib::kDataError:
                ThrowCorrupt(kName, inflater_.Message() != nullptr ? inflater_.Message() : "data error");
            case zlib::kMemError: throw Error("zlib ran out of memory");
            default:
                ThrowCorrupt(kName, inflater_.OutputLeft() == 0 ? "the stream restores more bytes than expected"
                                                                : "the stream ends early");
        }
    }

private:
    ZopfliOptions options_{};
    zlib::Inflater inflater_;
};

// zopfli has no version call and Debian ships no version in its headers; zlib decodes.
std::string ZopfliVersion() {
    std::string version = "libzopfli1 (decoded by zlib ";
    version += zlib::Version();
    version += ')';
    return version;
}

}  // namespace

CatalogueCodec ZopfliEntry() {
    return {.name = kName,
            .library = "libzopfli, zlib",
            .version = ZopfliVersion,
            .hasLevels = true,
            .minLevel = 1,
            .maxLevel = 100,
            .defaultLevel = 15,
            .levelNote = "iterations; raw deflate",
            .maxInput = kStreamLimit,
            .make = [](int level) -> std::unique_ptr<BlockCodec> { return std::make_unique<ZopfliCodec>(level); },
            .bytes = "raw deflate: no header, length or checksum"};
}

}  // namespace bb::catalogue
