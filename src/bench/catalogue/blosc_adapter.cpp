// Blosc: Debian's libblosc, a block container around its internal codecs, each a family of its own
// here ("blosc-lz4", "blosc-zstd", ...) at Blosc's levels 0 to 9. The plain names run with Blosc's
// shuffle off; "-shuffleN" and "-bitshuffleN" after a name (N the type size: 2, 4 or 8 bytes) turn on
// its byte or bit shuffle. Those variants are found by name but not listed one by one, so that
// "all" and the workbench stay at one row per internal codec. Each call runs on the calling thread
// (the context interface, no global lock); Blosc sets up its context inside each call.
// Debian's libblosc needs libsnappy, so it is opened on first use like Snappy itself: a linked
// Blosc would keep both programs from starting wherever Snappy is missing or incomplete. Only its
// header's types and constants are used at build time.
#include <blosc.h>

#include <array>
#include <climits>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "bench/catalogue/adapters.h"
#include "core/error.h"
#include "core/files.h"
#include "formats/library_loader.h"

namespace bb::catalogue {
namespace {

// Blosc's functions, each tied to its cache entry in the loader's Blosc slot; this file is their
// only user.
constexpr LibraryFunction<decltype(blosc_compress_ctx)> kCompressCtx{Library::Blosc, 0, "blosc_compress_ctx"};
constexpr LibraryFunction<decltype(blosc_decompress_ctx)> kDecompressCtx{Library::Blosc, 1, "blosc_decompress_ctx"};
constexpr LibraryFunction<decltype(blosc_cbuffer_validate)> kCbufferValidate{Library::Blosc, 2,
                                                                             "blosc_cbuffer_validate"};
constexpr LibraryFunction<decltype(blosc_cbuffer_sizes)> kCbufferSizes{Library::Blosc, 3, "blosc_cbuffer_sizes"};
constexpr LibraryFunction<decltype(blosc_get_version_string)> kGetVersionString{Library::Blosc, 4,
                                                                                "blosc_get_version_string"};

// Resolves every function, opening the library; throws the loader's LibraryError.
void ResolveBlosc() {
    kCompressCtx.get();
    kDecompressCtx.get();
    kCbufferValidate.get();
    kCbufferSizes.get();
    kGetVersionString.get();
}

// Internal codecs and their family names; Snappy is left out, as it is measured on its own.
constexpr std::array<std::pair<const char*, std::string_view>, 5> kCompressors{{
    {BLOSC_BLOSCLZ_COMPNAME, "blosc-blosclz"},
    {BLOSC_LZ4_COMPNAME, "blosc-lz4"},
    {BLOSC_LZ4HC_COMPNAME, "blosc-lz4hc"},
    {BLOSC_ZLIB_COMPNAME, "blosc-zlib"},
    {BLOSC_ZSTD_COMPNAME, "blosc-zstd"},
}};
constexpr std::array<int, 3> kTypeSizes{2, 4, 8};

// "blosc-lz4", "blosc-lz4-shuffle4", "blosc-zstd-bitshuffle8".
std::string VariantName(std::size_t compressor, int shuffle, int typeSize) {
    std::string name(kCompressors[compressor].second);
    if (shuffle == BLOSC_NOSHUFFLE) return name;
    name += shuffle == BLOSC_SHUFFLE ? "-shuffle" : "-bitshuffle";
    name += std::to_string(typeSize);
    return name;
}

class BloscCodec final : public BlockCodec {
public:
    BloscCodec(std::size_t compressor, int shuffle, int typeSize, int level)
        : compressor_(kCompressors[compressor].first),
          name_(VariantName(compressor, shuffle, typeSize)),
          shuffle_(shuffle),
          typeSize_(typeSize),
          level_(level) {
        // A library that cannot be opened shows here, before any timed call, naming the file and
        // the loader's reason (the window's one-line codes mean nothing for a catalogue codec).
        try {
            ResolveBlosc();
        } catch (const LibraryError& e) {
            throw Error(std::string("Blosc is unavailable: ").append(e.detail()));
        }
    }

    std::size_t CompressBound(std::size_t n) const override { return n + BLOSC_MAX_OVERHEAD; }

    std::size_t Compress(const std::uint8_t* source, std::size_t n, std::uint8_t* destination,
                         std::size_t capacity) override {
        if (n > BLOSC_MAX_BUFFERSIZE) ThrowCompressFailed(name_, "the block is too long");
        // blocksize 0: Blosc's automatic split; one internal thread, as the other codecs run.
        const int written = kCompressCtx.get()(level_, shuffle_, static_cast<std::size_t>(typeSize_), n,
                                               NonNull(source), destination, capacity, compressor_, 0, 1);
        if (written == 0) ThrowCompressFailed(name_, "the destination is too small");
        if (written < 0) ThrowCompressFailed(name_, "the library reports an internal error");
        return static_cast<std::size_t>(written);
    }

    std::size_t Decompress(const std::uint8_t* block, std::size_t length, std::uint8_t* destination,
                           std::size_t capacity) override {
        // The header must hold together before Blosc reads past it: its own check, then the
        // stored lengths against this block and this destination.
        std::size_t stored = 0;
        if (length < BLOSC_MIN_HEADER_LENGTH || kCbufferValidate.get()(block, length, &stored) != 0)
            ThrowCorrupt(name_, "the block's header is damaged");
        std::size_t nbytes = 0, cbytes = 0, blocksize = 0;
        kCbufferSizes.get()(block, &nbytes, &cbytes, &blocksize);
        if (cbytes != length) ThrowCorrupt(name_, "the header's length is not the block's");
        if (nbytes != capacity) ThrowCorrupt(name_, WrongLength(nbytes, capacity));
        if (capacity == 0) return 0;
        const int restored = kDecompressCtx.get()(block, destination, capacity, 1);
        if (restored <= 0) ThrowCorrupt(name_, "the block is damaged");
        if (static_cast<std::size_t>(restored) != capacity)
            ThrowCorrupt(name_, WrongLength(static_cast<std::size_t>(restored), capacity));
        return capacity;
    }

private:
    const char* compressor_;
    std::string name_;  // the entry's, for its messages
    int shuffle_, typeSize_, level_;
};

// The library's own string once it opens; otherwise why it did not, so that list and --version
// go on without it.
std::string BloscVersion() {
    try {
        ResolveBlosc();
        return kGetVersionString.get()();
    } catch (const LibraryError& e) {
        return std::string("not loaded: ").append(e.detail());
    }
}

template <std::size_t Compressor, int Shuffle, int TypeSize>
std::unique_ptr<BlockCodec> MakeBlosc(int level) {
    return std::make_unique<BloscCodec>(Compressor, Shuffle, TypeSize, level);
}

CatalogueCodec Entry(std::string_view name, std::unique_ptr<BlockCodec> (*make)(int)) {
    return {.name = name,
            .library = "libblosc",
            .version = BloscVersion,
            .hasLevels = true,
            .minLevel = 0,
            .maxLevel = 9,
            .defaultLevel = 5,
            .levelNote = "0 stores; -shuffleN, -bitshuffleN: N = 2, 4, 8",
            .maxInput = std::min<std::size_t>(kStreamLimit, BLOSC_MAX_BUFFERSIZE),
            .make = make};
}

template <std::size_t Compressor>
CatalogueCodec PlainEntry() {
    return Entry(kCompressors[Compressor].second, MakeBlosc<Compressor, BLOSC_NOSHUFFLE, 1>);
}

// The six shuffled variants of one internal codec, named "<family>-shuffle2" ... "-bitshuffle8".
template <std::size_t Compressor>
void AddVariants(std::deque<std::string>& names, std::vector<CatalogueCodec>& entries) {
    constexpr std::array<std::unique_ptr<BlockCodec> (*)(int), 6> makes{
        MakeBlosc<Compressor, BLOSC_SHUFFLE, 2>,    MakeBlosc<Compressor, BLOSC_SHUFFLE, 4>,
        MakeBlosc<Compressor, BLOSC_SHUFFLE, 8>,    MakeBlosc<Compressor, BLOSC_BITSHUFFLE, 2>,
        MakeBlosc<Compressor, BLOSC_BITSHUFFLE, 4>, MakeBlosc<Compressor, BLOSC_BITSHUFFLE, 8>,
    };
    for (std::size_t i = 0; i < makes.size(); ++i) {
        names.push_back(VariantName(Compressor, i < 3 ? BLOSC_SHUFFLE : BLOSC_BITSHUFFLE, kTypeSizes[i % 3]));
        entries.push_back(Entry(names.back(), makes[i]));
    }
}

}  // namespace

std::vector<CatalogueCodec> BloscEntries() {
    return {PlainEntry<0>(), PlainEntry<1>(), PlainEntry<2>(), PlainEntry<3>(), PlainEntry<4>()};
}

const CatalogueCodec* FindBloscVariant(std::string_view name) {
    struct Variants {
        std::deque<std::string> names;  // a deque keeps them in place for the entries' views
        std::vector<CatalogueCodec> entries;
    };
    static const Variants* const variants = [] {
        auto* built = new Variants;  // lives as long as the program: the entries are handed out
        AddVariants<0>(built->names, built->entries);
        AddVariants<1>(built->names, built->entries);
        AddVariants<2>(built->names, built->entries);
        AddVariants<3>(built->names, built->entries);
        AddVariants<4>(built->names, built->entries);
        return built;
    }();
    for (const CatalogueCodec& codec : variants->entries)
        if (EqualsIgnoreCase(codec.name, name)) return &codec;
    return nullptr;
}

}  // namespace bb::catalogue
