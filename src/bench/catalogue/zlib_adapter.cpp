// ZLib: Debian's zlib through formats/zlib_stream.h, as the ZLib row's container is: one zlib
// stream (header, deflate data, Adler-32) per block. One deflate and one inflate stream are set up
// with the codec and reset for each call, so no call allocates. A preset dictionary is set on each
// stream after its reset, as the zlib format asks.
#include <algorithm>
#include <climits>
#include <vector>

#include "bench/catalogue/adapters.h"
#include "core/error.h"
#include "formats/zlib_stream.h"

namespace bb::catalogue {
namespace {

constexpr std::string_view kName = "ZLib";

class ZlibCodec final : public BlockCodec {
public:
    explicit ZlibCodec(int level) : deflater_(level) {}

    // The bound for the stream settings both streams use.
    std::size_t CompressBound(std::size_t n) const override { return zlib::Bound(n); }

    std::size_t Compress(const std::uint8_t* source, std::size_t n, std::uint8_t* destination,
                         std::size_t capacity) override {
        if (n > kStreamLimit) ThrowCompressFailed(kName, "the block is too long");
        deflater_.Reset();
        if (!dictionary_.empty() && !deflater_.SetDictionary(dictionary_))
            ThrowCompressFailed(kName, "the dictionary was refused");
        deflater_.SetInput({source, n});
        deflater_.SetOutput({destination, std::min<std::size_t>(capacity, UINT_MAX)});
        if (deflater_.Deflate(true) != zlib::kStreamEnd)
            ThrowCompressFailed(kName,
                                deflater_.Message() != nullptr ? deflater_.Message() : "the destination is too small");
        return deflater_.TotalOut();
    }

    std::size_t Decompress(const std::uint8_t* block, std::size_t length, std::uint8_t* destination,
                           std::size_t capacity) override {
        if (length > UINT_MAX) ThrowCorrupt(kName, "the block is longer than any block");
        if (capacity > UINT_MAX) ThrowCorrupt(kName, WrongLength(0, capacity));
        inflater_.Reset();
        inflater_.SetInput({block, length});
        inflater_.SetOutput({NonNull(destination), capacity});
        // Finishing with the whole block in hand: inflate decodes straight into the destination
        // and needs no window.
        int status = inflater_.Inflate(true);
        if (status == zlib::kNeedDict && !dictionary_.empty()) {
            if (!inflater_.SetDictionary(dictionary_))
                ThrowCorrupt(kName, "the stream asks for another preset dictionary");
            status = inflater_.Inflate(true);
        }
        switch (status) {
            case zlib::kStreamEnd:
                if (inflater_.InputLeft() != 0) ThrowCorrupt(kName, "bytes follow the stream's end");
                if (inflater_.TotalOut() != capacity) ThrowCorrupt(kName, WrongLength(inflater_.TotalOut(), capacity));
                return capacity;
            case zlib::kNeedDict: ThrowCorrupt(kName, "the stream asks for a preset dictionary");
            case zlib::kDataError:
                ThrowCorrupt(kName, inflater_.Message() != nullptr ? inflater_.Message() : "data error");
            case zlib::kMemError: throw Error("zlib ran out of memory");
            default:
                // A buffer error (or none): the stream stopped short of its end.
                ThrowCorrupt(kName, inflater_.OutputLeft() == 0 ? "the stream restores more bytes than expected"
                                                                : "the stream ends early");
        }
    }

    // Deflate reaches back 32 KiB: only the dictionary's end can serve, so only it is kept.
    bool SetDictionary(std::span<const std::uint8_t> dictionary) override {
        constexpr std::size_t kWindow = 32768;
        const std::size_t keep = std::min(dictionary.size(), kWindow);
        dictionary_.assign(dictionary.end() - static_cast<std::ptrdiff_t>(keep), dictionary.end());
        return true;
    }

private:
    std::vector<std::uint8_t> dictionary_;
    zlib::Deflater deflater_;
    zlib::Inflater inflater_;
};

std::string ZlibVersion() { return zlib::Version(); }

}  // namespace

CatalogueCodec ZlibEntry() {
    return {.name = kName,
            .library = "zlib",
            .version = ZlibVersion,
            .hasLevels = true,
            .minLevel = 1,
            .maxLevel = 9,
            .defaultLevel = 6,  // what Z_DEFAULT_COMPRESSION stands for
            .levelNote = "",
            .maxInput = kStreamLimit,
            .make = [](int level) -> std::unique_ptr<BlockCodec> { return std::make_unique<ZlibCodec>(level); },
            .bytes = "zlib stream: 2-byte header, deflate, Adler-32",
            .window = WindowRow{"ZLib", ".zlib", kZLibSteps, 1, 5}};
}

}  // namespace bb::catalogue
