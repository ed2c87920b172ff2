// The ZLib row: the container is one zlib stream (level 1, 32 KiB window) and nothing else.
// Bytes move through the streams' read and write operations, in the buffer sizes below.
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <string>

#include "formats/library_steps.h"

namespace bb {
namespace {

constexpr uInt kBufferSize = 65536;  // the deflate output and inflate input buffers
constexpr uInt kPieceSize = 61440;   // pieces of the source fed in, of the output copied out
constexpr uInt kDiscardSize = 8192;  // where the measuring pass throws its output

[[noreturn]] void ThrowZLib(int code) {
    switch (code) {
        case Z_ERRNO: throw ZLibError("file error");
        case Z_STREAM_ERROR: throw ZLibError("stream error");
        case Z_DATA_ERROR: throw ZLibError("data error");
        case Z_MEM_ERROR: throw ZLibError("insufficient memory");
        case Z_BUF_ERROR: throw ZLibError("buffer error");
        case Z_VERSION_ERROR: throw ZLibError("incompatible version");
        case Z_NEED_DICT: throw ZLibError("need dictionary");
        default: throw ZLibError("zlib error " + std::to_string(code));
    }
}

// Any negative code but the buffer error ends the step.
int Check(int code) {
    if (code < 0 && code != Z_BUF_ERROR) ThrowZLib(code);
    return code;
}

// A deflate state, ended on every path.
class Deflater {
public:
    Deflater() {
        if (const int code = deflateInit2(&z_, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY); code < 0) ThrowZLib(code);
    }
    ~Deflater() { deflateEnd(&z_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    z_stream* operator->() { return &z_; }
    z_stream* get() { return &z_; }

private:
    z_stream z_{};
};

// The output side of a deflate state: a 65,536-byte buffer emptied into the destination.
class DeflateWriter {
public:
    explicit DeflateWriter(MemoryStream& destination) : destination_(destination), buffer_(new Bytef[kBufferSize]) {
        StartBuffer();
    }

    // Feeds one piece, writing out each buffer that fills on the way.
    void Write(const Bytef* piece, uInt length) {
        deflater_->next_in = const_cast<Bytef*>(piece);
        deflater_->avail_in = length;
        while (deflater_->avail_in > 0) {
            Check(deflate(deflater_.get(), Z_NO_FLUSH));
            if (deflater_->avail_out == 0) {
                destination_.WriteBuffer(buffer_.get(), kBufferSize);
                StartBuffer();
            }
        }
    }

    void Finish() {
        while (Check(deflate(deflater_.get(), Z_FINISH)) != Z_STREAM_END) {
            destination_.WriteBuffer(buffer_.get(), kBufferSize - deflater_->avail_out);
            StartBuffer();
        }
        if (deflater_->avail_out < kBufferSize)
            destination_.WriteBuffer(buffer_.get(), kBufferSize - deflater_->avail_out);
    }

private:
    void StartBuffer() {
        deflater_->next_out = buffer_.get();
        deflater_->avail_out = kBufferSize;
    }

    MemoryStream& destination_;
    std::unique_ptr<Bytef[]> buffer_;
    Deflater deflater_;
};

// An inflate state over the source, read from its start through a 65,536-byte input buffer, and
// ended on every path.
class InflateReader {
public:
    explicit InflateReader(MemoryStream& source)
        : source_(source), start_(source.Position()), buffer_(new Bytef[kBufferSize]) {
        if (const int code = inflateInit2(&z_, 15); code < 0) ThrowZLib(code);
    }
    ~InflateReader() { inflateEnd(&z_); }
    InflateReader(const InflateReader&) = delete;
    InflateReader& operator=(const InflateReader&) = delete;

    void Rewind() {
        Check(inflateReset(&z_));
        z_.avail_in = 0;
        source_.SetPosition(start_);
        ended_ = false;
    }

    // Produces up to `count` bytes; fewer only at the stream's end or when the source runs out.
    uInt Read(Bytef* out, uInt count) {
        z_.next_out = out;
        z_.avail_out = count;
        bool endedNow = false;
        while (z_.avail_out > 0 && !endedNow) {
            if (z_.avail_in == 0) {
                const std::int64_t got = source_.Read(buffer_.get(), kBufferSize);
                if (got == 0) break;
                z_.next_in = buffer_.get();
                z_.avail_in = static_cast<uInt>(got);
            }
            const int code = Check(inflate(&z_, Z_NO_FLUSH));
            if (code == Z_STREAM_END) {
                endedNow = ended_ = true;
            } else if (code == Z_NEED_DICT || code == Z_BUF_ERROR) {
                // Neither can make progress on a further call with the same buffers.
                ThrowZLib(code);
            }
        }
        // Bytes after the stream's end belong to whoever reads the source next.
        if (endedNow && z_.avail_in > 0) {
            source_.SetPosition(source_.Position() - z_.avail_in);
            z_.avail_in = 0;
        }
        return count - z_.avail_out;
    }

    bool Ended() const { return ended_; }

private:
    MemoryStream& source_;
    const std::int64_t start_;
    std::unique_ptr<Bytef[]> buffer_;
    z_stream z_{};
    bool ended_ = false;
};

}  // namespace

void CompressStreamZLib(MemoryStream& source, MemoryStream& destination) {
    source.SetPosition(0);
    destination.SetPosition(0);
    DeflateWriter writer(destination);
    const std::unique_ptr<Bytef[]> piece(new Bytef[kPieceSize]);
    for (;;) {
        const auto length = static_cast<uInt>(source.Read(piece.get(), kPieceSize));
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
        const std::unique_ptr<Bytef[]> discard(new Bytef[kDiscardSize]);
        while (const uInt got = reader.Read(discard.get(), kDiscardSize)) {
            length += got;
            if (length > MemoryStream::kMaxSize) throw Error("Out of memory while expanding memory stream");
        }
    }
    // A stream cut short would restore only what could be decoded.
    if (!reader.Ended()) ThrowZLib(Z_DATA_ERROR);

    reader.Rewind();
    const std::unique_ptr<Bytef[]> piece(new Bytef[kPieceSize]);
    for (std::int64_t remaining = length; remaining > 0;) {
        const auto want = static_cast<uInt>(std::min<std::int64_t>(kPieceSize, remaining));
        for (uInt have = 0; have < want;) {
            const uInt got = reader.Read(piece.get() + have, want - have);
            if (got == 0) throw Error("Stream read error");
            have += got;
        }
        destination.WriteBuffer(piece.get(), want);
        remaining -= want;
    }
}

}  // namespace bb
