// File names and file-system texts: where a run puts its files and how file errors read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "core/error.h"

namespace bb {

// An Error whose message is the window's text, with the detail the command line shows on the
// line after it: which file, what the system said, which limit.
class DetailedError : public Error {
public:
    DetailedError(const std::string& message, std::string detail) : Error(message), detail_(std::move(detail)) {}
    const std::string& detail() const noexcept { return detail_; }

private:
    std::string detail_;
};

// The detail of an exception for the line after its message; empty when it has none.
std::string ErrorDetail(const std::exception& e);

// The path made absolute against the working directory, as the file messages show it.
std::string AbsolutePath(const std::string& path);
// The operating system's description of an errno value, trailing blanks and full stops removed.
std::string SystemErrorText(int error);
// Throws the file messages' Error: what, the absolute path in quotes, and the system's reason:
// "Cannot open file \"/abs/path\". No such file or directory".
[[noreturn]] void ThrowFileError(std::string_view what, const std::string& path, int error);

// Closes a file descriptor on every path.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const noexcept { return fd_; }
    // Closes now and returns close()'s errno, 0 when it succeeded.
    int Close() noexcept;

private:
    int fd_ = -1;
};

// "a FIFO", "a character device", ...: what a file that is not a regular one is.
std::string FileKind(mode_t mode);

// Opens a file to read it whole, refusing anything but a regular file before it is read: a FIFO
// would block or yield nothing, a device never ends or reads empty. The path is looked at first,
// so a device is never opened; the open itself does not block (O_NONBLOCK) and what was opened
// is checked again. Throws "Cannot open file \"%s\". %s" with the system's reason, "Is a
// directory", or "Not a regular file: it is a FIFO" (a character device, ...). info gets fstat's.
FileDescriptor OpenRegularFile(const std::string& path, struct stat& info);

// Whether two paths name the same file (device and inode, links followed); false when either
// does not exist.
bool SameFile(const std::string& a, const std::string& b);

// Refuses an output path that exists and is not a regular file once links are followed (a
// device, a FIFO, a socket, a link to /proc/self/fd/1), before anything is written:
// "Cannot create file \"%s\". Not a regular file: it is a character device". A folder is left
// to the writer, which fails on it with "Is a directory".
void RefuseNonRegularOutput(const std::string& path);

// Refuses an output path that is one of inputs (SameFile):
// "Cannot create file \"%s\". The output is the source file \"%s\"".
void RefuseOutputThatIsAnInput(const std::string& path, std::span<const std::string> inputs);

// Both checks every output gets before anything is written: first that it is none of inputs,
// then that it is no device, FIFO or socket.
void RefuseUnsafeOutput(const std::string& path, std::span<const std::string> inputs);

// Writes bytes as the whole content of path: into a new file beside it (beside the file a link
// points to, so the link stays), then renamed over it, so that a failure or a kill leaves the old
// file or none, never a part. A new file gets the mode the umask gives, an existing one keeps its
// mode. Refuses what RefuseNonRegularOutput refuses, and a link whose text does not lead to the
// file it opens (/proc/self/fd/N of a deleted file). Throws "Cannot create file \"%s\". %s" and
// "Stream write error" (detail: the file and the system's reason).
void ReplaceFileContents(const std::string& path, const void* bytes, std::int64_t size);

// Whether a and b are the same text ignoring ASCII case: how names of codecs are looked up.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// The extension of a path: from its last dot on, unless a folder separator or a drive separator
// (the colon) follows that dot.
std::string ExtractFileExt(const std::string& path);
// The path with its extension replaced (or the new one appended when it has none).
std::string ChangeFileExt(const std::string& path, std::string_view extension);
// source + ".lzo": where a run saves the container.
std::string CompressedPath(const std::string& sourcePath, std::string_view extension);
// medium.json gives medium.lzo.json: where a run saves the restored bytes.
std::string RestoredPath(const std::string& sourcePath, std::string_view extension);

}  // namespace bb
