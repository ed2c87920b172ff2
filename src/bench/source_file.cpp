#include "bench/source_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/error.h"
#include "core/files.h"

namespace bb {

SourceFile::SourceFile(const std::string& path) : path_(path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        Open();
        return;
    }
    // Whatever is not a plain file with a size is refused, or read to its end (procfs and sysfs
    // files say 0 bytes and have some), as a stream reads it.
    stream_.LoadFromFile(path);
    size_ = stream_.Size();
    loaded_ = true;
}

MemoryStream& SourceFile::Whole() {
    if (loaded_) return stream_;
    stream_.LoadFromFile(path_);
    loaded_ = true;
    if (stream_.Size() != size_) {
        Release();
        throw Error(path_ + " changed size while it was measured");
    }
    return stream_;
}

void SourceFile::Release() {
    if (fd_ < 0) return;  // loaded because it cannot be read in parts
    stream_ = MemoryStream();
    loaded_ = false;
}

SourceFile::~SourceFile() {
    if (fd_ >= 0) ::close(fd_);
}

const std::uint8_t* SourceFile::Read(std::int64_t at, std::int64_t length, std::vector<std::uint8_t>& buffer) const {
    if (loaded_) return stream_.Memory() + at;
    buffer.resize(static_cast<std::size_t>(length) + 1);
    ReadTo(at, length, buffer.data());
    return buffer.data();
}

void SourceFile::ReadTo(std::int64_t at, std::int64_t length, std::uint8_t* to) const {
    if (loaded_) {
        if (length > 0) std::memcpy(to, stream_.Memory() + at, static_cast<std::size_t>(length));
        return;
    }
    std::int64_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd_, to + done, static_cast<std::size_t>(length - done), at + done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ThrowFileError("Cannot read file", path_, errno);
        if (n == 0) throw Error(path_ + " changed size while it was measured");
        done += n;
    }
}

void SourceFile::Open() {
    // Non-blocking, so that whatever now stands at the path (a FIFO put there meanwhile) is
    // refused below rather than waited on.
    fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) ThrowFileError("Cannot open file", path_, errno);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) ThrowFileError("Cannot open file", path_, errno);
    if (!S_ISREG(st.st_mode)) ThrowFileError("Cannot open file", path_, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    size_ = st.st_size;
}

}  // namespace bb
