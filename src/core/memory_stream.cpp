/*
 * Implements a byte stream over one malloc block, which Reserve alone enlarges and which is freed
 * on destruction or when another stream is moved in. Sizing, writing and loading all go through
 * Reserve, so the block may move whenever the capacity grows. Reads and writes work at a shared
 * position, whereas file loading and saving address the block directly and loop until the system
 * has moved all the bytes.
 */
#include "core/memory_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files.h"

namespace bb {
namespace {

constexpr const char* kOutOfMemory = "Out of memory while expanding memory stream";

// The detail of a file too large for a stream: its size (or "more than" the limit when it only
// shows while read) and the limit.
[[noreturn]] void ThrowTooLarge(const std::string& path, std::int64_t size, bool known) {
    throw DetailedError(kOutOfMemory, "\"" + AbsolutePath(path) + "\" is too large: " +
                                          (known ? std::to_string(size) + " bytes" : "more than " + std::to_string(size) + " bytes") +
                                          ", and a stream holds at most " + std::to_string(MemoryStream::kMaxSize) +
                                          " bytes");
}

[[noreturn]] void ThrowReadError(const std::string& path, const std::string& reason) {
    throw DetailedError("Stream read error", "Cannot read \"" + AbsolutePath(path) + "\": " + reason);
}

}  // namespace

MemoryStream::~MemoryStream() { std::free(data_); }

MemoryStream::MemoryStream(MemoryStream&& other) noexcept
    : data_(other.data_), size_(other.size_), position_(other.position_), capacity_(other.capacity_) {
    // The source must let go of the block, or both destructors would free it. It is left as an
    // empty stream.
    other.data_ = nullptr;
    other.size_ = other.position_ = other.capacity_ = 0;
}

MemoryStream& MemoryStream::operator=(MemoryStream&& other) noexcept {
    // Without this test, moving a stream onto itself would free the block it is about to take
    // over.
    if (this != &other) {
        std::free(data_);
        data_ = other.data_;
        size_ = other.size_;
        position_ = other.position_;
        capacity_ = other.capacity_;
        other.data_ = nullptr;
        other.size_ = other.position_ = other.capacity_ = 0;
    }
    return *this;
}

void MemoryStream::Reserve(std::int64_t capacity) {
    if (capacity <= capacity_) return;
    if (capacity > kMaxSize) throw Error(kOutOfMemory);
    // The result goes to a separate variable because a failed realloc leaves the old block
    // allocated, and data_ must still own it after the throw. With data_ null, realloc acts as
    // malloc.
    void* grown = std::realloc(data_, static_cast<std::size_t>(capacity));
    if (grown == nullptr) throw Error(kOutOfMemory);
    data_ = static_cast<std::uint8_t*>(grown);
    capacity_ = capacity;
}

void MemoryStream::SetSize(std::int64_t size) {
    if (size < 0 || size > kMaxSize) throw Error(kOutOfMemory);
    // Reserve may throw, so it runs before the size changes and a failure leaves the stream as it
    // was.
    Reserve(size);
    size_ = size;
    if (position_ > size_) position_ = size_;
}

void MemoryStream::SetPosition(std::int64_t position) noexcept { position_ = position < 0 ? 0 : position; }

std::int64_t MemoryStream::Read(void* buffer, std::int64_t count) noexcept {
    if (count <= 0 || position_ >= size_) return 0;
    const std::int64_t n = std::min(count, size_ - position_);
    std::memcpy(buffer, data_ + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

// A short read still copies what is left and moves the position before the throw: with 2 bytes
// left, asking for 4 takes those 2. A negative count throws too, since Read returns 0 for it.
void MemoryStream::ReadBuffer(void* buffer, std::int64_t count) {
    if (count != 0 && Read(buffer, count) != count) throw Error("Stream read error");
}

std::int64_t MemoryStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    // Written as a subtraction so that position_ + count cannot overflow. A position past the
    // limit makes the right side negative, so a write there throws.
    if (count > kMaxSize - position_) throw Error(kOutOfMemory);
    const std::int64_t end = position_ + count;
    if (end > capacity_) {
        // Grow geometrically so that a stream written piece by piece costs amortised O(n).
        std::int64_t want = std::max<std::int64_t>(end, capacity_ + capacity_ / 2);
        // A first write of 10 bytes reserves 4096; at capacity 4096, a write ending at 4100
        // reserves 6144. The cap cannot cut below end, which is already within kMaxSize.
        want = std::min(std::max<std::int64_t>(want, 4096), kMaxSize);
        Reserve(want);
    }
    std::memcpy(data_ + position_, buffer, static_cast<std::size_t>(count));
    position_ = end;
    if (end > size_) size_ = end;
    return count;
}

void MemoryStream::WriteBuffer(const void* buffer, std::int64_t count) {
    if (count != 0 && Write(buffer, count) != count) throw Error("Stream write error");
}

void MemoryStream::LoadFromFile(const std::string& path) {
    struct stat info {};
    FileDescriptor file = OpenRegularFile(path, info);
    const std::int64_t stated = info.st_size;
    if (stated > kMaxSize) ThrowTooLarge(path, stated, true);
    SetSize(stated);
    position_ = 0;
    std::int64_t done = 0;
    while (done < stated) {
        const ssize_t got = ::read(file.get(), data_ + done, static_cast<std::size_t>(stated - done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ThrowReadError(path, SystemErrorText(errno));
        if (got == 0)
            ThrowReadError(path, "it ended after " + std::to_string(done) + " of the " + std::to_string(stated) +
                                     " bytes its size said");
        done += got;
    }
    if (stated != 0) return;
    // procfs and sysfs files report size 0 and have content: read them to their end.
    for (;;) {
        // At the limit, a one-byte read tells a file that ends exactly here from a longer one
        // without growing the block.
        if (done == kMaxSize) {
            char probe;
            ssize_t got;
            while ((got = ::read(file.get(), &probe, 1)) < 0 && errno == EINTR) {
            }
            if (got < 0) ThrowReadError(path, SystemErrorText(errno));
            if (got == 0) return;
            ThrowTooLarge(path, kMaxSize, false);
        }
        // A block kept from earlier use is filled first; without one the capacity starts at 4096
        // and doubles to 8192, 16384 and so on. realloc preserves the bytes already read.
        if (done == capacity_) Reserve(std::min<std::int64_t>(std::max<std::int64_t>(4096, capacity_ * 2), kMaxSize));
        const ssize_t got =
            ::read(file.get(), data_ + done, static_cast<std::size_t>(std::min(capacity_, kMaxSize) - done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ThrowReadError(path, SystemErrorText(errno));
        if (got == 0) return;
        done += got;
        size_ = done;
    }
}

void MemoryStream::SaveToFile(const std::string& path) const {
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
    if (file.get() < 0) ThrowFileError("Cannot create file", path, errno);
    const auto fail = [&path](int error) {
        throw DetailedError("Stream write error", "Cannot write \"" + AbsolutePath(path) + "\": " + SystemErrorText(error));
    };
    std::int64_t done = 0;
    while (done < size_) {
        const ssize_t put = ::write(file.get(), data_ + done, static_cast<std::size_t>(size_ - done));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) fail(errno);
        // Reported as a full disk, since retrying a write that takes nothing could loop forever.
        if (put == 0) fail(ENOSPC);
        done += put;
    }
    // Closed explicitly because some file systems report a failed write only at close.
    if (const int error = file.Close(); error != 0) fail(error);
}

}  // namespace bb
