// zstd: Debian's libzstd, one frame per block. Both contexts are made with the codec and reused,
// so only a call that needs a larger workspace than any before it allocates. A dictionary is
// digested once into a CDict and a DDict.
#include <zstd.h>

#include <algorithm>
#include <memory>

#include "bench/catalogue/adapters.h"
#include "core/error.h"

namespace bb::catalogue {
namespace {

constexpr std::string_view kName = "zstd";
// The library takes levels down to ZSTD_minCLevel() (-131072), but past a few steps below 1 the
// fast modes differ little but in ratio; -7 keeps the listed range meaningful.
constexpr int kMinLevel = -7;

class ZstdCodec final : public BlockCodec {
public:
    explicit ZstdCodec(int level)
        : level_(level),
          compressor_(ZSTD_createCCtx(), ZSTD_freeCCtx),
          decompressor_(ZSTD_createDCtx(), ZSTD_freeDCtx) {
        if (!compressor_ || !decompressor_) throw Error("zstd could not make its contexts");
    }

    std::size_t CompressBound(std::size_t n) const override { return ZSTD_compressBound(n); }

    std::size_t Compress(const std::uint8_t* source, std::size_t n, std::uint8_t* destination,
                         std::size_t capacity) override {
        const std::size_t written =
            cdict_ ? ZSTD_compress_usingCDict(compressor_.get(), destination, capacity, source, n, cdict_.get())
                   : ZSTD_compressCCtx(compressor_.get(), destination, capacity, source, n, level_);
        if (ZSTD_isError(written)) ThrowCompressFailed(kName, ZSTD_getErrorName(written));
        return written;
    }

    std::size_t Decompress(const std::uint8_t* block, std::size_t length, std::uint8_t* destination,
                           std::size_t capacity) override {
        const std::size_t restored =
            ddict_ ? ZSTD_decompress_usingDDict(decompressor_.get(), destination, capacity, block, length, ddict_.get())
                   : ZSTD_decompressDCtx(decompressor_.get(), destination, capacity, block, length);
        if (ZSTD_isError(restored)) ThrowCorrupt(kName, ZSTD_getErrorName(restored));
        if (restored != capacity) ThrowCorrupt(kName, WrongLength(restored, capacity));
        return capacity;
    }

    // Both dictionaries digested now, at the codec's level, so that no call under the clock does it.
    bool SetDictionary(std::span<const std::uint8_t> dictionary) override {
        cdict_.reset(ZSTD_createCDict(dictionary.data(), dictionary.size(), level_));
        ddict_.reset(ZSTD_createDDict(dictionary.data(), dictionary.size()));
        if (!cdict_ || !ddict_) throw Error("zstd could not take the dictionary");
        return true;
    }

private:
    int level_;
    std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> compressor_;
    std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> decompressor_;
    std::unique_ptr<ZSTD_CDict, decltype(&ZSTD_freeCDict)> cdict_{nullptr, ZSTD_freeCDict};
    std::unique_ptr<ZSTD_DDict, decltype(&ZSTD_freeDDict)> ddict_{nullptr, ZSTD_freeDDict};
};

std::string ZstdVersion() { return ZSTD_versionString(); }

}  // namespace

CatalogueCodec ZstdEntry() {
    return {.name = kName,
            .library = "libzstd",
            .version = ZstdVersion,
            .hasLevels = true,
            .minLevel = std::max(kMinLevel, ZSTD_minCLevel()),
            .maxLevel = ZSTD_maxCLevel(),
            .defaultLevel = ZSTD_CLEVEL_DEFAULT,
            .levelNote = "negative: fast modes; 0 acts as 3",
            .maxInput = kStreamLimit,
            .make = [](int level) -> std::unique_ptr<BlockCodec> { return std::make_unique<ZstdCodec>(level); }};
}

}  // namespace bb::catalogue
