// What the adapter files of the catalogue share, and the entry each of them adds to the table in
// catalogue.cpp. Internal to this folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/catalogue/catalogue.h"
#include "core/memory_stream.h"

namespace bb::catalogue {

// No block longer than a MemoryStream reaches a codec. Libraries whose own limit lies beyond it
// are listed with this one, which also keeps every bound of theirs far from overflowing.
inline constexpr std::size_t kStreamLimit = MemoryStream::kMaxSize;

// "Corrupt <codec> data: <reason>", for a block that can't be restored.
[[noreturn]] void ThrowCorrupt(std::string_view codec, std::string_view reason);
// "<codec> compression failed: <reason>", for a library that refuses to compress.
[[noreturn]] void ThrowCompressFailed(std::string_view codec, std::string_view reason);
// The reason for a block that restores some other length than the original's.
std::string WrongLength(std::size_t restored, std::size_t expected);

// Some libraries refuse a null buffer even when its length is 0 (an empty vector's data() is
// null); they get a stand-in that is never read or written.
template <typename T>
T* NonNull(T* p) {
    static std::uint8_t spare[1];
    return p != nullptr ? p : reinterpret_cast<T*>(spare);
}

// The version of the codecs that are this project's own: "blockbench 0.1.0".
std::string ProjectVersion();

// The entry of a codec with one setting (no levels), with its window row if it has one.
inline CatalogueCodec OneSetting(std::string_view name, std::string_view library, std::string (*version)(),
                                 std::size_t maxInput, std::unique_ptr<BlockCodec> (*make)(int), std::string_view bytes,
                                 std::optional<WindowRow> window = std::nullopt) {
    return {name, library, version, false, 0, 0, 0, "", maxInput, make, bytes, window};
}

// One per adapter file.
CatalogueCodec SynLZEntry();
CatalogueCodec LzoEntry();
CatalogueCodec QuickLzEntry();
CatalogueCodec Lz4Entry();
CatalogueCodec Lz4HcEntry();
CatalogueCodec SnappyEntry();
CatalogueCodec ZstdEntry();
CatalogueCodec ZstdLeanEntry();
CatalogueCodec ZlibEntry();
CatalogueCodec LibdeflateEntry();
CatalogueCodec BrotliEntry();
CatalogueCodec XzEntry();
CatalogueCodec Bzip2Entry();
CatalogueCodec IsalEntry();
CatalogueCodec ZopfliEntry();
CatalogueCodec LzfEntry();
// Blosc: one entry per internal codec with its shuffle off; the shuffled variants are found by
// name only (nullptr for any other name).
std::vector<CatalogueCodec> BloscEntries();
const CatalogueCodec* FindBloscVariant(std::string_view name);

}  // namespace bb::catalogue
