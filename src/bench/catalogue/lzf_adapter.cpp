// LZF: Debian's liblzf, the small codec inside many stores. One setting; the library needs no
// working memory of its own beyond its stack.
#include <lzf.h>

#include <cerrno>
#include <climits>
#include <memory>

#include "bench/catalogue/adapters.h"
#include "core/error.h"

namespace bb::catalogue {
namespace {

constexpr std::string_view kName = "LZF";

class LzfCodec final : public BlockCodec {
public:
    // A literal run costs one control byte for every 32 bytes.
    std::size_t CompressBound(std::size_t n) const override { return n + n / 32 + 16; }

    std::size_t Compress(const std::uint8_t* source, std::size_t n, std::uint8_t* destination,
                         std::size_t capacity) override {
        if (n > kStreamLimit) ThrowCompressFailed(kName, "the block is too long");
        // The library reads an empty input as a failure (it returns 0): an empty block is empty.
        if (n == 0) return 0;
        const unsigned int written = lzf_compress(source, static_cast<unsigned int>(n), destination,
                                                  static_cast<unsigned int>(std::min<std::size_t>(capacity, UINT_MAX)));
        if (written == 0) ThrowCompressFailed(kName, "the destination is too small");
        return written;
    }

    std::size_t Decompress(const std::uint8_t* block, std::size_t length, std::uint8_t* destination,
                           std::size_t capacity) override {
        if (length > UINT_MAX) ThrowCorrupt(kName, "the block is longer than any block");
        if (capacity > UINT_MAX) ThrowCorrupt(kName, WrongLength(0, capacity));
        if (length == 0) {
            if (capacity != 0) ThrowCorrupt(kName, WrongLength(0, capacity));
            return 0;
        }
        errno = 0;
        const unsigned int restored = lzf_decompress(block, static_cast<unsigned int>(length), NonNull(destination),
                                                     static_cast<unsigned int>(capacity));
        if (restored == 0) {
            ThrowCorrupt(kName, errno == E2BIG ? "the block restores more bytes than expected"
                                               : "the block is damaged");
        }
        if (restored != capacity) ThrowCorrupt(kName, WrongLength(restored, capacity));
        return capacity;
    }
};

// liblzf reports only its interface's version (LZF_VERSION, 1.5); the package's is 3.6.
std::string LzfVersion() {
    std::string version = "API ";
    version += std::to_string(LZF_VERSION >> 8);
    version += '.';
    version += std::to_string(LZF_VERSION & 0xFF);
    version += " (headers at build time)";
    return version;
}

}  // namespace

CatalogueCodec LzfEntry() {
    return OneSetting(kName, "liblzf", LzfVersion, kStreamLimit,
                      [](int) -> std::unique_ptr<BlockCodec> { return std::make_unique<LzfCodec>(); },
                      "raw LZF data: no header, length or checksum");
}

}  // namespace bb::catalogue
