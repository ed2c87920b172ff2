#include "core/memory_stream.h"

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

// Closes a file descriptor on every path.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

MemoryStream::~MemoryStream() { std::free(data_); }

MemoryStream::MemoryStream(MemoryStream&& other) noexcept
    : data_(other.data_), size_(other.size_), position_(other.position_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = other.position_ = other.capacity_ = 0;
}

MemoryStream& MemoryStream::operator=(MemoryStream&& other) noexcept {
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
    void* grown = std::realloc(data_, static_cast<std::size_t>(capacity));
    if (grown == nullptr) throw Error(kOutOfMemory);
    data_ = static_cast<std::uint8_t*>(grown);
    capacity_ = capacity;
}

void MemoryStream::SetSize(std::int64_t size) {
    if (size < 0 || size > kMaxSize) throw Error(kOutOfMemory);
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

void MemoryStream::ReadBuffer(void* buffer, std::int64_t count) {
    if (count != 0 && Read(buffer, count) != count) throw Error("Stream read error");
}

std::int64_t MemoryStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    if (count > kMaxSize - position_) throw Error(kOutOfMemory);
    const std::int64_t end = position_ + count;
    if (end > capacity_) {
        // Grow geometrically so that a stream written piece by piece costs amortised O(n).
        std::int64_t want = std::max<std::int64_t>(end, capacity_ + capacity_ / 2);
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
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) ThrowFileError("Cannot open file", path, errno);
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) ThrowFileError("Cannot open file", path, errno);
    if (S_ISDIR(st.st_mode)) ThrowFileError("Cannot open file", path, EISDIR);

    const std::int64_t size = st.st_size;
    SetSize(size);
    position_ = 0;
    std::int64_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(file.get(), data_ + done, static_cast<std::size_t>(size - done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) throw Error("Stream read error");
        done += got;
    }
}

void MemoryStream::SaveToFile(const std::string& path) const {
    FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.get() < 0) ThrowFileError("Cannot create file", path, errno);
    std::int64_t done = 0;
    while (done < size_) {
        const ssize_t put = ::write(file.get(), data_ + done, static_cast<std::size_t>(size_ - done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) throw Error("Stream write error");
        done += put;
    }
}

}  // namespace bb
