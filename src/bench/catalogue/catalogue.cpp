// The one table of the catalogue, and what the adapters share.
#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "bench/catalogue/adapters.h"
#include "core/error.h"
#include "core/files.h"
#include "formats/library_loader.h"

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

std::span<const CatalogueCodec* const> WindowCodecs() {
    static const std::vector<const CatalogueCodec*> rows = [] {
        std::vector<const CatalogueCodec*> found;
        for (const CatalogueCodec& codec : Catalogue())
            if (codec.window) found.push_back(&codec);
        std::sort(found.begin(), found.end(), [](const CatalogueCodec* a, const CatalogueCodec* b) {
            return a->window->button < b->window->button;
        });
        return found;
    }();
    return rows;
}

const CatalogueCodec* FindWindowCodec(std::string_view label) {
    for (const CatalogueCodec* codec : WindowCodecs())
        if (EqualsIgnoreCase(codec->window->label, label)) return codec;
    return nullptr;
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

namespace {

// The lines are built by appending: g++ 12 warns falsely of overlapping copies in operator+ with a
// literal.
std::string Line(std::string_view library, std::string_view codec) {
    std::string line(library);
    line += ' ';
    line += FindCatalogueCodec(codec)->version();
    return line;
}

std::string Linked(std::string_view library, std::string_view codec) {
    std::string line = Line(library, codec);
    line += " (linked)";
    return line;
}

// A library's version is "not loaded: <why>" when it could not be opened.
std::string Opened(std::string_view library, std::string_view codec, Library slot) {
    std::string line = Line(library, codec);
    if (line.find(" not loaded") == library.size()) return line;
    line += ": ";
    line += LibraryFileName(slot);
    line += " (opened on first use)";
    return line;
}

std::string Ours(std::string_view what, const char* how) {
    std::string line(what);
    line += BLOCKBENCH_VERSION;
    line += how;
    return line;
}

}  // namespace

std::vector<std::string> LibraryVersionLines() {
    std::string quickLz = "QuickLZ: ";
    quickLz += LibraryFileName(Library::QuickLz);
    quickLz += ' ';
    return {
        Linked("zlib", "ZLib"),
        Linked("LZ4", "LZ4"),
        Opened("Snappy", "Snappy", Library::Snappy),
        Ours(quickLz, " (this project's, opened on first use)"),
        Ours("SynLZ, LZO: ", " (this project's)"),
        Linked("zstd", "zstd"),
        Linked("libdeflate", "libdeflate"),
        Linked("brotli", "brotli"),
        Linked("xz (liblzma)", "xz"),
        Linked("bzip2", "bzip2"),
        Linked("ISA-L", "isal"),
        Linked("zopfli", "zopfli"),
        Linked("LZF", "LZF"),
        Opened("Blosc", "blosc-lz4", Library::Blosc),
    };
}

}  // namespace bb
