/*
 * Passes Snappy and QuickLZ block calls on to functions that the loader looks up by name. Every
 * call fetches its function through get(), which opens the library and resolves the address at
 * first use and afterwards returns the cached one. Calling Open() first is therefore optional; it
 * moves that cost and a possible LibraryError to a moment the caller chooses.
 */
#include "formats/library_blocks.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "core/error.h"
#include "formats/library_functions.h"

namespace bb {

// The addresses are dropped on purpose: get() is called for caching them, and it throws at the
// first function that is missing.
void SnappyBlock::Open() {
    kSnappyMaxCompressedLength.get();
    kSnappyCompress.get();
    kSnappyUncompressedLength.get();
    kSnappyUncompress.get();
}

std::size_t SnappyBlock::Bound(std::size_t n) { return kSnappyMaxCompressedLength.get()(n); }

bool SnappyBlock::Compress(const char* source, std::size_t n, char* destination, std::size_t& length) {
    return kSnappyCompress.get()(source, n, destination, &length) == SNAPPY_OK;
}

bool SnappyBlock::RestoredLength(const char* data, std::size_t length, std::size_t& restored) {
    return kSnappyUncompressedLength.get()(data, length, &restored) == SNAPPY_OK;
}

bool SnappyBlock::Decompress(const char* data, std::size_t length, char* destination, std::size_t& restored) {
    return kSnappyUncompress.get()(data, length, destination, &restored) == SNAPPY_OK;
}

// Asks the dynamic linker which file snappy_compress came from, then follows symbolic links to the
// real file name. For "libsnappy.so.1.1.9", ".so." is found at 9 and the text from 13 on, "1.1.9",
// is the version.
std::string SnappyBlock::Version() {
    try {
        Open();  // a library without every function is no usable Snappy, whatever its file says
        Dl_info info{};
        void* const function = reinterpret_cast<void*>(kSnappyCompress.get());
        if (::dladdr(function, &info) == 0 || info.dli_fname == nullptr) return "unknown (no version call)";
        std::error_code error;
        const std::string file = std::filesystem::canonical(info.dli_fname, error).filename().string();
        const std::string::size_type at = file.find(".so.");
        // A failed canonical() reports through error instead of throwing; a name with nothing
        // after ".so" ends here too.
        if (error || at == std::string::npos) return "unknown (no version call)";
        return file.substr(at + 4) + " (from the file name)";
    } catch (const LibraryError& e) {
        return std::string("not loaded: ").append(e.detail());
    }
}

void QuickLzBlock::Open() {
    kQlzGetSetting.get();
    kQlzCompress.get();
    kQlzSizeDecompressed.get();
    kQlzSizeCompressed.get();
    kQlzDecompress.get();
}

std::size_t QuickLzBlock::StateLength() {
    const int length = kQlzGetSetting.get()(1);
    // Checked while still signed, since a negative value would turn into a huge size in the cast.
    if (length < 0) throw Error("QuickLZ library reports no state area length");
    return static_cast<std::size_t>(length);
}

std::size_t QuickLzBlock::Compress(const void* source, std::size_t n, char* destination, char* state) {
    // The library takes the destination before the length, unlike this method.
    return kQlzCompress.get()(source, destination, n, state);
}

std::size_t QuickLzBlock::CompressedLength(const char* block) { return kQlzSizeCompressed.get()(block); }

std::size_t QuickLzBlock::RestoredLength(const char* block) { return kQlzSizeDecompressed.get()(block); }

// The library is told neither the block's length nor the destination's room, so the caller has to
// compare CompressedLength and RestoredLength with its buffers first.
std::size_t QuickLzBlock::Decompress(const char* block, void* destination, char* state) {
    return kQlzDecompress.get()(block, destination, state);
}

}  // namespace bb
