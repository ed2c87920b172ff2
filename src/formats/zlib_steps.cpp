// The ZLib row: the container is one zlib stream (level 1, 32 KiB window) and nothing else.
// Bytes move through the streams' read and write operations, in the buffer sizes below; the
// streams themselves are zlib_stream.h's, which compare's ZLib uses too.
#include <algorithm>
#include <memory>
#include <string>

#include "formats/library_steps.h"
#include "formats/zlib_stream.h"

namespace bb {
namespace {

constexpr std::size_t kBufferSize = 65536;  // the deflate output and inflate input buffers
constexpr std::size_t kPieceSize = 61440;   // pieces of the source fed in, of the output copied out
constexpr std::size_t kDiscardSize = 8192;  // where the measuring pass throws its output

// Any negative code but the buffer error ends the step.
int Check(int code) {
    if (code < 0 && code != zlib::kBufError) zlib::ThrowCode(code);
    return code;
}

// The output side of a deflate state: a 65,536-byte buffer emptied into the destination.
class DeflateWriter {
public:
    explicit DeflateWriter(MemoryStream& destination)
        : destination_(destination), buffer_(new std::uint8_t[kBufferSize]) {
        StartBuffer();
    }

    // Feeds one piece, writing out each buffer that fills on the way.
    void Write(const std::uint8_t* piece, std::size_t length) {
        deflater_.SetInput({piece, length});
        while (deflater_.InputLeft() > 0) {
            Check(deflater_.Deflate(false));
            if (deflater_.OutputLeft() == 0) {
                destination_.WriteBuffer(buffer_.get(), kBufferSize);
                StartBuffer();
            }
        }
    }

    void Finish() {
        while (Check(deflater_.Deflate(true)) != zlib::kStreamEnd) {
            destination_.WriteBuffer(buffer_.get(), static_cast<std::int64_t>(kBufferSize - deflater_.OutputLeft()));
            StartBuffer();
        }
        if (deflater_.OutputLeft() < kBufferSize)
            destination_.WriteBuffer(buffer_.get(), static_cast<std::int64_t>(kBufferSize - deflater_.OutputLeft()));
    }

private:
    void StartBuffer() { deflater_.SetOutput({buffer_.get(), kBufferSize}); }

    MemoryStream& destination_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    zlib::Deflater deflater_{1};
};

// An inflate state over the source, read from its start through a 65,536-byte input buffer, and
// ended on every path.
class InflateReader {
public:
    explicit InflateReader(MemoryStream& source)
        : source_(source), start_(source.Position()), buffer_(new std::uint8_t[kBufferSize]) {}

    void Rewind() {
        z_.Reset();
        z_.SetInput({});
        source_.SetPosition(start_);
        ended_ = false;
    }

    // Produces up to `count` bytes; fewer only at the stream's end or when the source runs out.
    std::size_t Read(std::uint8_t* out, std::size_t count) {
        z_.SetOutput({out, count});
        bool endedNow = false;
        while (z_.OutputLeft() > 0 && !endedNow) {
            if (z_.InputLeft() == 0) {
                const std::int64_t got = source_.Read(buffer_.get(), kBufferSize);
                if (got == 0) break;
                z_.SetInput({buffer_.get(), static_cast<std::size_t>(got)});
            }
            const int code = Check(z_.Inflate(false));
            if (code == zlib::kStreamEnd) {
                endedNow = ended_ = true;
            } else if (code == zlib::kNeedDict || code == zlib::kBufError) {
                // Neither can make progress on a further call with the same buffers.
                zlib::ThrowCode(code);
            }
        }
        // Bytes after the stream's end belong to whoever reads the source next.
        if (endedNow && z_.InputLeft() > 0) {
            source_.SetPosition(source_.Position() - static_cast<std::int64_t>(z_.InputLeft()));
            z_.SetInput({});
        }
        return count - z_.OutputLeft();
    }

    bool Ended() const { return ended_; }

private:
    MemoryStream& source_;
    const std::int64_t start_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    zlib::Inflater z_;
    bool ended_ = false;
};

}  // namespace

void CompressStreamZLib(MemoryStream& source, MemoryStream& destination) {
    source.SetPosition(0);
    destination.SetPosition(0);
    DeflateWriter writer(destination);
    const std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[kPieceSize]);
    for (;;) {
        const auto length = static_cast<std::size_t>(source.Read(piece.get(), kPieceSize));
        if (length == 0) break;
        writer.Write(piece.get(), length);
    }
    writer.Finish();
}

void DecompressStreamZLib(MemoryStream& source, MemoryStream& destination) {
    source.SetPosition(0);
    destination.SetPosition(0);
    InflateReader reader(source);
    reader.Rewind();

    // First pass: learn the restored length, writing nothing.
    std::int64_t length = 0;
    {
        const std::unique_ptr<std::uint8_t[]> discard(new std::uint8_t[kDiscardSize]);
        while (const std::size_t got = reader.Read(discard.get(), kDiscardSize)) {
            length += static_cast<std::int64_t>(got);
            if (length > MemoryStream::kMaxSize) throw Error("Out of memory while expanding memory stream");
        }
    }
    // A stream cut short would restore only what could be decoded.
    if (!reader.Ended()) zlib::ThrowCode(zlib::kDataError);

    reader.Rewind();
    const std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[kPieceSize]);
    for (std::int64_t remaining = length; remaining > 0;) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(kPieceSize, remaining));
        for (std::size_t have = 0; have < want;) {
            const std::size_t got = reader.Read(piece.get() + have, want - have);
            if (got == 0) throw Error("Stream read error");
            have += got;
        }
        destination.WriteBuffer(piece.get(), static_cast<std::int64_t>(want));
        remaining -= static_cast<std::int64_t>(want);
    }
}

}  // namespace bb
