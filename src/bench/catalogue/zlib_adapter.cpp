// ZLib: Debian's zlib, one zlib stream (header, deflate data, Adler-32) per block. One deflate and
// one inflate stream are set up with the codec and reset for each call, so no call allocates. A
// preset dictionary is set on each stream after its reset, as the zlib format asks.
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "bench/catalogue/adapters.h"
#include "core/error.h"

namespace bb::catalogue {
namespace {

constexpr std::string_view kName = "ZLib";

class ZlibCodec final : public BlockCodec {
public:
    explicit ZlibCodec(int level) {
        if (deflateInit(&deflater_, level) != Z_OK) throw Error("zlib could not set up its deflate stream");
        if (inflateInit(&inflater_) != Z_OK) {
            deflateEnd(&deflater_);
            throw Error("zlib could not set up its inflate stream");
        }
    }
    ~ZlibCodec() override {
        deflateEnd(&deflater_);
        inflateEnd(&inflater_);
    }
    // The streams point back at themselves; they must not be copied.
    ZlibCodec(const ZlibCodec&) = delete;
    ZlibCodec& operator=(const ZlibCodec&) = delete;

    // compressBound is deflateBound for the stream settings deflateInit picks.
    std::size_t CompressBound(std::size_t n) const override { return compressBound(n); }

    std::size_t Compress(const std::uint8_t* source, std::size_t n, std::uint8_t* destination,
                         std::size_t capacity) override {
        if (n > kStreamLimit) ThrowCompressFailed(kName, "the block is too long");
        deflateReset(&deflater_);
        if (!dictionary_.empty() &&
            deflateSetDictionary(&deflater_, dictionary_.data(), static_cast<uInt>(dictionary_.size())) != Z_OK)
            ThrowCompressFailed(kName, "the dictionary was refused");
        deflater_.next_in = const_cast<Bytef*>(source);
        deflater_.avail_in = static_cast<uInt>(n);
        deflater_.next_out = destination;
        deflater_.avail_out = static_cast<uInt>(std::min<std::size_t>(capacity, UINT_MAX));
        const int status = deflate(&deflater_, Z_FINISH);
        if (status != Z_STREAM_END)
            ThrowCompressFailed(kName, deflater_.msg != nullptr ? deflater_.msg : "the destination is too small");
        return deflater_.total_out;
    }

    std::size_t Decompress(const std::uint8_t* block, std::size_t length, std::uint8_t* destination,
                           std::size_t capacity) override {
        if (length > UINT_MAX) ThrowCorrupt(kName, "the block is longer than any block");
        if (capacity > UINT_MAX) ThrowCorrupt(kName, WrongLength(0, capacity));
        inflateReset(&inflater_);
        inflater_.next_in = const_cast<Bytef*>(block);
        inflater_.avail_in = static_cast<uInt>(length);
        inflater_.next_out = NonNull(destination);
        inflater_.avail_out = static_cast<uInt>(capacity);
        // Z_FINISH with the whole block in hand: inflate decodes straight into the destination
        // and needs no window.
        int status = inflate(&inflater_, Z_FINISH);
        if (status == Z_NEED_DICT && !dictionary_.empty()) {
            if (inflateSetDictionary(&inflater_, dictionary_.data(), static_cast<uInt>(dictionary_.size())) != Z_OK)
                ThrowCorrupt(kName, "the stream asks for another preset dictionary");
            status = inflate(&inflater_, Z_FINISH);
        }
        switch (status) {
            case Z_STREAM_END:
                if (inflater_.avail_in != 0) ThrowCorrupt(kName, "bytes follow the stream's end");
                if (inflater_.total_out != capacity) ThrowCorrupt(kName, WrongLength(inflater_.total_out, capacity));
                return capacity;
            case Z_NEED_DICT: ThrowCorrupt(kName, "the stream asks for a preset dictionary");
            case Z_DATA_ERROR: ThrowCorrupt(kName, inflater_.msg != nullptr ? inflater_.msg : "data error");
            case Z_MEM_ERROR: throw Error("zlib ran out of memory");
            default:
                // Z_BUF_ERROR (or Z_OK): the stream stopped short of its end.
                ThrowCorrupt(kName, inflater_.avail_out == 0 ? "the stream restores more bytes than expected"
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
    std::vector<Bytef> dictionary_;
    z_stream deflater_{};
    z_stream inflater_{};
};

std::string ZlibVersion() { return zlibVersion(); }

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
            .bytes = "zlib stream: 2-byte header, deflate, Adler-32"};
}

}  // namespace bb::catalogue
