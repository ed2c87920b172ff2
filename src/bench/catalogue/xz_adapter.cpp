// xz: Debian's liblzma, one .xz stream of one LZMA2 block per block, without an integrity check so
// that the figure is the codec's. The encoder and decoder streams are set up with the codec; each
// call sets them up again, which reuses their memory when the settings are the same (the
// encoder's hash table is still cleared each time, as the library does for any new stream).
#include <lzma.h>

#include <memory>

#include "bench/catalogue/adapters.h"
#include "core/error.h"

namespace bb::catalogue {
namespace {

constexpr std::string_view kName = "xz";
constexpr std::uint32_t kMaxPreset = 9;

class XzCodec final : public BlockCodec {
public:
    explicit XzCodec(int preset) : preset_(static_cast<std::uint32_t>(preset)) {
        if (StartEncoder() != LZMA_OK || StartDecoder() != LZMA_OK) {
            lzma_end(&encoder_);
            lzma_end(&decoder_);
            throw Error("liblzma could not set up its streams");
        }
    }
    ~XzCodec() override {
        lzma_end(&encoder_);
        lzma_end(&decoder_);
    }
    XzCodec(const XzCodec&) = delete;
    XzCodec& operator=(const XzCodec&) = delete;

    std::size_t CompressBound(std::size_t n) const override { return lzma_stream_buffer_bound(n); }

    std::size_t Compress(const std::uint8_t* source, std::size_t n, std::uint8_t* destination,
                         std::size_t capacity) override {
        lzma_ret status = StartEncoder();
        if (status == LZMA_MEM_ERROR) throw Error("liblzma ran out of memory");
        if (status != LZMA_OK) ThrowCompressFailed(kName, "the encoder could not start");
        encoder_.next_in = source;
        encoder_.avail_in = n;
        encoder_.next_out = destination;
        encoder_.avail_out = capacity;
        // Runs until the stream is finished; a call without progress returns LZMA_BUF_ERROR.
        do status = lzma_code(&encoder_, LZMA_FINISH);
        while (status == LZMA_OK);
        if (status == LZMA_MEM_ERROR) throw Error("liblzma ran out of memory");
        if (status != LZMA_STREAM_END) ThrowCompressFailed(kName, "the destination is too small");
        return capacity - encoder_.avail_out;
    }

    std::size_t Decompress(const std::uint8_t* block, std::size_t length, std::uint8_t* destination,
                           std::size_t capacity) override {
        lzma_ret status = StartDecoder();
        if (status == LZMA_MEM_ERROR) throw Error("liblzma ran out of memory");
        if (status != LZMA_OK) ThrowCorrupt(kName, "the decoder could not start");
        decoder_.next_in = block;
        decoder_.avail_in = length;
        decoder_.next_out = destination;
        decoder_.avail_out = capacity;
        do status = lzma_code(&decoder_, LZMA_FINISH);
        while (status == LZMA_OK);
        switch (status) {
            case LZMA_STREAM_END:
                if (decoder_.avail_in != 0) ThrowCorrupt(kName, "bytes follow the stream's end");
                if (decoder_.avail_out != 0) ThrowCorrupt(kName, WrongLength(capacity - decoder_.avail_out, capacity));
                return capacity;
            case LZMA_MEM_ERROR: throw Error("liblzma ran out of memory");
            case LZMA_MEMLIMIT_ERROR: ThrowCorrupt(kName, "the stream asks for more memory than any preset");
            case LZMA_FORMAT_ERROR: ThrowCorrupt(kName, "the block is not an .xz stream");
            case LZMA_OPTIONS_ERROR: ThrowCorrupt(kName, "the stream asks for unsupported options");
            case LZMA_BUF_ERROR:
                ThrowCorrupt(kName, decoder_.avail_out == 0 ? "the stream restores more bytes than expected"
                                                            : "the stream ends early");
            default: ThrowCorrupt(kName, "the stream is damaged");
        }
    }

private:
    lzma_ret StartEncoder() { return lzma_easy_encoder(&encoder_, preset_, LZMA_CHECK_NONE); }
    // A damaged header could ask for a dictionary of gigabytes; no block of ours needs more memory
    // than the largest preset's.
    lzma_ret StartDecoder() { return lzma_stream_decoder(&decoder_, lzma_easy_decoder_memusage(kMaxPreset), 0); }

    std::uint32_t preset_;
    lzma_stream encoder_ = LZMA_STREAM_INIT;
    lzma_stream decoder_ = LZMA_STREAM_INIT;
};

std::string XzVersion() { return lzma_version_string(); }

}  // namespace

CatalogueCodec XzEntry() {
    return {.name = kName,
            .library = "liblzma",
            .version = XzVersion,
            .hasLevels = true,
            .minLevel = 0,
            .maxLevel = kMaxPreset,
            .defaultLevel = LZMA_PRESET_DEFAULT,
            .levelNote = "preset; no integrity check",
            .maxInput = kStreamLimit,
            .make = [](int level) -> std::unique_ptr<BlockCodec> { return std::make_unique<XzCodec>(level); },
            .bytes = ".xz stream: headers, one LZMA2 block, index; integrity check off"};
}

}  // namespace bb::catalogue
