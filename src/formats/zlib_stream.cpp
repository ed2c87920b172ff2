/*
 * Wraps zlib's C streams in objects that each own one z_stream. The base class holds the stream
 * and its buffer pointers; a derived constructor sets it up for one direction and the destructor
 * ends it before the base frees it. A caller sets input and output, makes a call, then reads what
 * is left of each to learn how much moved.
 */
#include "formats/zlib_stream.h"

#include <zlib.h>

#include <climits>

#include "formats/library_steps.h"

namespace bb::zlib {

// The header repeats these values so that its users need not include zlib.h; a mismatch stops the
// build here.
static_assert(kOk == Z_OK && kStreamEnd == Z_STREAM_END && kNeedDict == Z_NEED_DICT && kDataError == Z_DATA_ERROR &&
              kMemError == Z_MEM_ERROR && kBufError == Z_BUF_ERROR);

void ThrowCode(int code) {
    switch (code) {
        case Z_ERRNO: throw ZLibError("file error");
        case Z_STREAM_ERROR: throw ZLibError("stream error");
        case Z_DATA_ERROR: throw ZLibError("data error");
        case Z_MEM_ERROR: throw ZLibError("insufficient memory");
        case Z_BUF_ERROR: throw ZLibError("buffer error");
        case Z_VERSION_ERROR: throw ZLibError("incompatible version");
        case Z_NEED_DICT: throw ZLibError("need dictionary");
        // A code with no text above, even a success code, still throws: 1 gives "zlib error 1".
        default: throw ZLibError("zlib error " + std::to_string(code));
    }
}

std::size_t Bound(std::size_t n) { return compressBound(n); }

std::string Version() { return zlibVersion(); }

// make_unique zeroes the z_stream: null allocator pointers make zlib use its default allocator,
// and inflateInit2 reads next_in, so it must not be left unset.
Stream::Stream() : z_(std::make_unique<z_stream>()) {}
// Defined here because the header only forward-declares z_stream_s, and unique_ptr needs the
// complete type to delete it.
Stream::~Stream() = default;

void Stream::SetInput(std::span<const std::uint8_t> input) {
    // The cast only satisfies zlib's field type; the input is read, not written. Only the pointer
    // is kept, so the caller's buffer must stay alive and unchanged until the input is used up.
    z_->next_in = const_cast<Bytef*>(input.data());
    z_->avail_in = static_cast<uInt>(input.size());
}

void Stream::SetOutput(std::span<std::uint8_t> output) {
    z_->next_out = output.data();
    z_->avail_out = static_cast<uInt>(output.size());
}

std::size_t Stream::InputLeft() const { return z_->avail_in; }
std::size_t Stream::OutputLeft() const { return z_->avail_out; }
std::uint64_t Stream::TotalOut() const { return z_->total_out; }
const char* Stream::Message() const { return z_->msg; }

Deflater::Deflater(int level) {
    // 15 window bits give 2^15 = 32,768 bytes. If this throws, ~Deflater does not run, but the
    // base still frees the z_stream.
    if (const int code = deflateInit2(z_.get(), level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY); code < 0)
        ThrowCode(code);
}
Deflater::~Deflater() { deflateEnd(z_.get()); }

void Deflater::Reset() { deflateReset(z_.get()); }

bool Deflater::SetDictionary(std::span<const std::uint8_t> dictionary) {
    return deflateSetDictionary(z_.get(), dictionary.data(), static_cast<uInt>(dictionary.size())) == Z_OK;
}

int Deflater::Deflate(bool finish) { return deflate(z_.get(), finish ? Z_FINISH : Z_NO_FLUSH); }

Inflater::Inflater(bool raw) {
    // Negative window bits select raw deflate: -15 keeps the 32 KiB window but expects no header
    // or checksum.
    if (const int code = inflateInit2(z_.get(), raw ? -15 : 15); code < 0) ThrowCode(code);
}
Inflater::~Inflater() { inflateEnd(z_.get()); }

void Inflater::Reset() {
    // inflateReset leaves the input pointer and count alone, so a caller that starts over must
    // also set its input afresh.
    if (const int code = inflateReset(z_.get()); code < 0) ThrowCode(code);
}

bool Inflater::SetDictionary(std::span<const std::uint8_t> dictionary) {
    return inflateSetDictionary(z_.get(), dictionary.data(), static_cast<uInt>(dictionary.size())) == Z_OK;
}

int Inflater::Inflate(bool finish) { return inflate(z_.get(), finish ? Z_FINISH : Z_NO_FLUSH); }

}  // namespace bb::zlib
