// The one table of the catalogue, and what the adapters share.
#include <algorithm>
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

}  // namespace catalogue

std::span<const CatalogueCodec> Catalogue() {
    using namespace catalogue;
    // Built on first use: some levels and versions are the libraries' answers at run time.
    static const std::vector<CatalogueCodec> table = [] {
        std::vector<CatalogueCodec> codecs{
            SynLZEntry(), LzoEntry(),  QuickLzEntry(),    Lz4Entry(),    Lz4HcEntry(), SnappyEntry(),
            ZstdEntry(),  ZlibEntry(), LibdeflateEntry(), BrotliEntry(), XzEntry(),    Bzip2Entry(),
            IsalEntry(),  ZopfliEntry(), LzfEntry(),
        };
        for (CatalogueCodec& blosc : BloscEntries()) codecs.push_back(blosc);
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

const CatalogueCodec* FindUnlistedCodec(std::string_view name) { return catalogue::FindBloscVariant(name); }

}  // namespace bb
