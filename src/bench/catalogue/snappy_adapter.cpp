// Snappy: Debian's libsnappy through its C interface, opened on first use through the same loader
// as the window's row, so that nothing links it. Making the codec opens the library.
#include <dlfcn.h>

#include <filesystem>
#include <memory>

#include "bench/catalogue/adapters.h"
#include "core/error.h"
#include "rows/library_functions.h"

namespace bb::catalogue {
namespace {

constexpr std::string_view kName = "Snappy";

class SnappyCodec final : public BlockCodec {
public:
    SnappyCodec() {
        // Resolved now so that a missing library or function shows here rather than in a timed call.
        kSnappyMaxCompressedLength.get();
        kSnappyCompress.get();
        kSnappyUncompressedLength.get();
        kSnappyUncompress.get();
    }

    std::size_t CompressBound(std::size_t n) const override { return kSnappyMaxCompressedLength.get()(n); }

    std::size_t Compress(const std::uint8_t* source, std::size_t n, std::uint8_t* destination,
                         std::size_t capacity) override {
        std::size_t written = capacity;
        if (kSnappyCompress.get()(NonNull(reinterpret_cast<const char*>(source)), n,
                                  reinterpret_cast<char*>(destination), &written) != SNAPPY_OK)
            ThrowCompressFailed(kName, "the destination is too small");
        return written;
    }

    std::size_t Decompress(const std::uint8_t* block, std::size_t length, std::uint8_t* destination,
                           std::size_t capacity) override {
        const char* chars = NonNull(reinterpret_cast<const char*>(block));
        std::size_t stored = 0;
        if (kSnappyUncompressedLength.get()(chars, length, &stored) != SNAPPY_OK)
            ThrowCorrupt(kName, "the restored length cannot be read");
        if (stored != capacity) ThrowCorrupt(kName, WrongLength(stored, capacity));
        std::size_t restored = capacity;
        if (kSnappyUncompress.get()(chars, length, NonNull(reinterpret_cast<char*>(destination)), &restored) !=
                SNAPPY_OK ||
            restored != capacity)
            ThrowCorrupt(kName, "the block is damaged");
        return capacity;
    }
};

// The C interface has no version call; the file the loader opened names it (libsnappy.so.1.1.9).
std::string SnappyVersion() {
    try {
        Dl_info info{};
        void* const function = reinterpret_cast<void*>(kSnappyCompress.get());
        if (::dladdr(function, &info) == 0 || info.dli_fname == nullptr) return "unknown (no version call)";
        std::error_code error;
        const std::string file = std::filesystem::canonical(info.dli_fname, error).filename().string();
        const std::string::size_type at = file.find(".so.");
        if (error || at == std::string::npos) return "unknown (no version call)";
        return file.substr(at + 4) + " (from the file name)";
    } catch (const Error& e) {
        return std::string("unavailable: ") + e.what();
    }
}

}  // namespace

CatalogueCodec SnappyEntry() {
    return OneSetting(kName, "libsnappy.so.1", SnappyVersion, kStreamLimit,
                      [](int) -> std::unique_ptr<BlockCodec> { return std::make_unique<SnappyCodec>(); });
}

}  // namespace bb::catalogue
