// The codec catalogue: every codec the programs know, with its levels, its library and that
// library's version, each behind the same block interface; the six that have a button in the
// window also carry that row (label, file extension, container steps, setting). One adapter file
// per codec family in this folder; catalogue.cpp is the one table that lists them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/container_steps.h"

namespace bb {

// One codec at one level, ready to run. Its working memory (library contexts, hash tables, state
// areas) is set up when it is made, so that Compress and Decompress allocate nothing wherever the
// library allows it: they are the calls that compare times. An instance is used by one thread at a
// time; threads each make their own.
class BlockCodec {
public:
    virtual ~BlockCodec() = default;
    // The largest compressed length of an n-byte block; n is at most the codec's maxInput.
    virtual std::size_t CompressBound(std::size_t n) const = 0;
    // Compresses n bytes of source into destination, which holds capacity >= CompressBound(n)
    // bytes, and returns the compressed length. Throws Error when the library fails.
    virtual std::size_t Compress(const std::uint8_t* source, std::size_t n, std::uint8_t* destination,
                                 std::size_t capacity) = 0;
    // Restores a block of length bytes made by Compress into destination, which holds exactly the
    // original length (capacity), and returns the restored length. Throws Error ("Corrupt <name>
    // data: ...") for a damaged block; never writes outside destination.
    virtual std::size_t Decompress(const std::uint8_t* block, std::size_t length, std::uint8_t* destination,
                                   std::size_t capacity) = 0;
    // Takes a dictionary (as libzstd's trainer makes it) that every later Compress and Decompress
    // of this instance uses; called once, before any of them. The codec keeps its own copy, of
    // the part its format can reach. Returns false, changing nothing, when the codec takes none.
    virtual bool SetDictionary(std::span<const std::uint8_t> /*dictionary*/) { return false; }
};

// A codec's row in the window: its button, the extension of the compressed file and the container
// its steps make and restore, always at one setting of the codec.
struct WindowRow {
    std::string_view label;      // the button's text and the first word of the report lines: "ZLib"
    std::string_view extension;  // of the compressed file: ".zlib"
    ContainerSteps steps;
    int level;   // the codec's setting the container is made at (ZLib 1, LZ4 acceleration 1; else 0)
    int button;  // its place among the window's buttons, from the left

    void Compress(MemoryStream& source, MemoryStream& destination, RunScratch& scratch) const {
        steps.Compress(source, destination, scratch);
    }
    void Decompress(MemoryStream& source, MemoryStream& destination, RunScratch& scratch) const {
        steps.Decompress(source, destination, scratch);
    }
};

struct CatalogueCodec {
    std::string_view name;     // as shown and typed (any case): "zstd", "LZ4HC", "SynLZ"
    std::string_view library;  // "libzstd", "liblz4", ...; "blockbench" for our own codecs
    std::string (*version)();  // the library's own version string
    bool hasLevels;            // false: the codec has one setting, and no ":LEVEL" is accepted
    int minLevel, maxLevel, defaultLevel;
    std::string_view levelNote;  // what the levels mean, for "list" (e.g. "acceleration"); may be empty
    std::size_t maxInput;        // the largest block the codec takes
    std::unique_ptr<BlockCodec> (*make)(int level);  // level within [minLevel, maxLevel]
    // What a block holds, for "list" and the pages: "raw LZ4 block", "zlib stream (header,
    // deflate, Adler-32)". Headers and checksums count in the ratio, so a reader needs to know.
    std::string_view bytes{};
    std::optional<WindowRow> window{};  // only the six codecs the window has a button for
};

// Every codec, our own three first, then the libraries.
std::span<const CatalogueCodec> Catalogue();
// The codec whose name matches, ignoring case; nullptr when there is none. Besides the listed
// codecs it finds the settings that are named but not listed (Blosc's shuffled variants).
const CatalogueCodec* FindCatalogueCodec(std::string_view name);
// Only the settings that are named but not listed; nullptr for any other name.
const CatalogueCodec* FindUnlistedCodec(std::string_view name);

// The six codecs with a window row, in the order of the window's buttons: LZO, Snappy, SynLZ,
// LZ4, QuickLZ, ZLib.
std::span<const CatalogueCodec* const> WindowCodecs();
// The codec whose window row's label matches, ignoring case; nullptr when there is none. What
// run, compress, decompress and the window look codecs up by.
const CatalogueCodec* FindWindowCodec(std::string_view label);

// Every library the programs link or open, one line each as --version prints them, with the
// library's own version where it gives one: "zstd 1.5.4 (linked)", "Blosc 1.21.3: libblosc.so.1
// (opened on first use)". Snappy and Blosc are opened to be asked; one that cannot be opened is
// "not loaded" with the reason.
std::vector<std::string> LibraryVersionLines();

}  // namespace bb
