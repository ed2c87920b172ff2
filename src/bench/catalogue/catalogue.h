// The codec catalogue of compare: every codec it can measure, with its levels, its library and
// that library's version, each behind the same block interface. One adapter file per codec family
// in this folder; catalogue.cpp is the one table that lists them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
};

// Every codec, our own three first, then the libraries.
std::span<const CatalogueCodec> Catalogue();
// The codec whose name matches, ignoring case; nullptr when there is none. Besides the listed
// codecs it finds the settings that are named but not listed (Blosc's shuffled variants).
const CatalogueCodec* FindCatalogueCodec(std::string_view name);
// Only the settings that are named but not listed; nullptr for any other name.
const CatalogueCodec* FindUnlistedCodec(std::string_view name);

// Every library the programs link or open, one line each as --version prints them, with the
// library's own version where it gives one: "zstd 1.5.4 (linked)", "Blosc 1.21.3: libblosc.so.1
// (opened on first use)". Snappy and Blosc are opened to be asked; one that cannot be opened is
// "not loaded" with the reason.
std::vector<std::string> LibraryVersionLines();

}  // namespace bb
