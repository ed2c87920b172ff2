// The one table of the catalogue, and what the adapters share.
#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "bench/catalogue/adapters.h"
#include "core/error.h"
#include "core/files.h"

namespace bb {
namespace catalogue {

void ThrowCorrupt(std::string_view codec, std::string_view reason) {
    throw Error("Corrupt " + std::string(codec) + " data: " + std::string(reason));
}

void ThrowCompressFailed(std::string_view codec, std::string_view reason) {
    throw Error(std::string(codec) + " compression failed: " + std::string(reason));
}

std::string WrongLength(std::size_t restored, std::size_t expected) {
    return "the block restores " + std::to_string(restored) + " bytes instead of " + std::to_string(expected);
}

std::string ProjectVersion() { return "blockbench " BLOCKBENCH_VERSION; }

namespace {

// Every Blosc entry holds the same kind of bytes, whatever its internal codec and shuffle.
constexpr std::string_view kBloscBytes =
    "Blosc chunk: 16-byte header, the blocks' offsets, then each block's compressed parts";

CatalogueCodec WithBloscBytes(CatalogueCodec codec) {
    if (codec.bytes.empty()) codec.bytes = kBloscBytes;
    return codec;
}

}  // namespace

}  // namespace catalogue

std::span<const CatalogueCodec> Catalogue() {
    using namespace catalogue;
    // Built on first use: some levels and versions are the libraries' answers at run time.
    static const std::vector<CatalogueCodec> table = [] {
        std::vector<CatalogueCodec> codecs{
            SynLZEntry(), LzoEntry(),      QuickLzEntry(), Lz4Entry(),        Lz4HcEntry(),  SnappyEntry(),
            ZstdEntry(),  ZstdLeanEntry(), ZlibEntry(),    LibdeflateEntry(), BrotliEntry(), XzEntry(),
            Bzip2Entry(), IsalEntry(),     ZopfliEntry(),  LzfEntry(),
        };
        for (const CatalogueCodec& blosc : BloscEntries()) codecs.push_back(WithBloscBytes(blosc));
        return codecs;
    }();
    return table;
}

const CatalogueCodec* FindCatalogueCodec(std::string_view name) {
    for (const CatalogueCodec& codec : Catalogue()) {
        if (EqualsIgnoreCase(codec.name, name)) return &codec;
    }
    return FindUnlistedCodec(name);
}

const CatalogueCodec* FindUnlistedCodec(std::string_view name) {
    const CatalogueCodec* variant = catalogue::FindBloscVariant(name);
    if (variant == nullptr || !variant->bytes.empty()) return variant;
    // A copy that says what its bytes hold, made once per variant asked for; the copies live as
    // long as the program, as the variants themselves do.
    static std::mutex lock;
    static auto* described = new std::map<const CatalogueCodec*, CatalogueCodec>;
    const std::lock_guard<std::mutex> hold(lock);
    return &described->try_emplace(variant, catalogue::WithBloscBytes(*variant)).first->second;
}

}  // namespace bb
