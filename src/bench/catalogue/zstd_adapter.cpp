// zstd: Debian's libzstd, one frame per block. Both contexts are made with the codec and reused,
// so only a call that needs a larger workspace than any before it allocates. A dictionary is
// digested once into a CDict and a DDict.
//
// "zstd" writes the frame the zstd command writes: magic number, a header with the content size
// and (with a dictionary) its ID, no checksum. "zstd-lean" writes only what a store of records
// needs, as LZ4's raw blocks do: no magic number, no dictionary ID, no content size and no
// checksum, through the library's advanced parameters. Such a frame still ends by itself (its last
// block says so), so it decodes into any room that holds the original; the caller keeps each
// record's length and gives exactly that.
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_c_format and ZSTD_d_format, for the frame without magic
#include <zstd.h>

#include <algorithm>
#include <memory>

#include "bench/catalogue/adapters.h"
#include "core/error.h"

namespace bb::catalogue {
namespace {

constexpr std::string_view kName = "zstd";
constexpr std::string_view kLeanName = "zstd-lean";
// The library takes levels down to ZSTD_minCLevel() (-131072), but past a few steps below 1 the
// fast modes differ little but in ratio; -7 keeps the listed range meaningful.
constexpr int kMinLevel = -7;

class ZstdCodec final : public BlockCodec {
public:
    ZstdCodec(int level, bool lean)
        : level_(level),
          lean_(lean),
          compressor_(ZSTD_createCCtx(), ZSTD_freeCCtx),
          decompressor_(ZSTD_createDCtx(), ZSTD_freeDCtx) {
        if (!compressor_ || !decompressor_) throw Error("zstd could not make its contexts");
        if (lean_) SetLeanParameters();
    }

    std::size_t CompressBound(std::size_t n) const override { return ZSTD_compressBound(n); }

    std::size_t Compress(const std::uint8_t* source, std::size_t n, std::uint8_t* destination,
                         std::size_t capacity) override {
        // The lean frame's parameters (and its dictionary) are set on the context once; the plain
        // frame keeps the simple calls, which take none of them.
        const std::size_t written =
            lean_    ? ZSTD_compress2(compressor_.get(), destination, capacity, source, n)
            : cdict_ ? ZSTD_compress_usingCDict(compressor_.get(), destination, capacity, source, n, cdict_.get())
                     : ZSTD_compressCCtx(compressor_.get(), destination, capacity, source, n, level_);
        if (ZSTD_isError(written)) ThrowCompressFailed(Name(), ZSTD_getErrorName(written));
        return written;
    }

    std::size_t Decompress(const std::uint8_t* block, std::size_t length, std::uint8_t* destination,
                           std::size_t capacity) override {
        // The lean decoder has its format and dictionary set on the context, which this call uses.
        const std::size_t restored =
            ddict_ && !lean_
                ? ZSTD_decompress_usingDDict(decompressor_.get(), destination, capacity, block, length, ddict_.get())
                : ZSTD_decompressDCtx(decompressor_.get(), destination, capacity, block, length);
        if (ZSTD_isError(restored)) ThrowCorrupt(Name(), ZSTD_getErrorName(restored));
        if (restored != capacity) ThrowCorrupt(Name(), WrongLength(restored, capacity));
        return capacity;
    }

    // Both dictionaries digested now, at the codec's level, so that no call under the clock does it.
    bool SetDictionary(std::span<const std::uint8_t> dictionary) override {
        cdict_.reset(ZSTD_createCDict(dictionary.data(), dictionary.size(), level_));
        ddict_.reset(ZSTD_createDDict(dictionary.data(), dictionary.size()));
        if (!cdict_ || !ddict_) throw Error("zstd could not take the dictionary");
        if (lean_) {
            Check(ZSTD_CCtx_refCDict(compressor_.get(), cdict_.get()));
            Check(ZSTD_DCtx_refDDict(decompressor_.get(), ddict_.get()));
        }
        return true;
    }

private:
    std::string_view Name() const { return lean_ ? kLeanName : kName; }

    void SetLeanParameters() {
        ZSTD_CCtx* c = compressor_.get();
        Check(ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, level_));
        Check(ZSTD_CCtx_setParameter(c, ZSTD_c_format, ZSTD_f_zstd1_magicless));
        Check(ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 0));
        Check(ZSTD_CCtx_setParameter(c, ZSTD_c_dictIDFlag, 0));
        Check(ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 0));
        Check(ZSTD_DCtx_setParameter(decompressor_.get(), ZSTD_d_format, ZSTD_f_zstd1_magicless));
    }

    // A parameter the library refuses: a libzstd built without the advanced ones, or too old.
    void Check(std::size_t result) const {
        if (ZSTD_isError(result))
            throw Error(std::string(Name()) + " could not be set up: " + ZSTD_getErrorName(result));
    }

    int level_;
    bool lean_;
    std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> compressor_;
    std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> decompressor_;
    std::unique_ptr<ZSTD_CDict, decltype(&ZSTD_freeCDict)> cdict_{nullptr, ZSTD_freeCDict};
    std::unique_ptr<ZSTD_DDict, decltype(&ZSTD_freeDDict)> ddict_{nullptr, ZSTD_freeDDict};
};

std::string ZstdVersion() { return ZSTD_versionString(); }

CatalogueCodec Entry(std::string_view name, std::string_view bytes, std::unique_ptr<BlockCodec> (*make)(int)) {
    return {.name = name,
            .library = "libzstd",
            .version = ZstdVersion,
            .hasLevels = true,
            .minLevel = std::max(kMinLevel, ZSTD_minCLevel()),
            .maxLevel = ZSTD_maxCLevel(),
            .defaultLevel = ZSTD_CLEVEL_DEFAULT,
            .levelNote = "negative: fast modes; 0 acts as 3",
            .maxInput = kStreamLimit,
            .make = make,
            .bytes = bytes};
}

}  // namespace

CatalogueCodec ZstdEntry() {
    return Entry(kName, "zstd frame: magic number, header with content size and dictionary ID, no checksum",
                 [](int level) -> std::unique_ptr<BlockCodec> { return std::make_unique<ZstdCodec>(level, false); });
}

CatalogueCodec ZstdLeanEntry() {
    return Entry(kLeanName, "zstd frame without magic number, dictionary ID, content size or checksum",
                 [](int level) -> std::unique_ptr<BlockCodec> { return std::make_unique<ZstdCodec>(level, true); });
}

}  // namespace bb::catalogue
