/*
 * Opens input files, replaces output files whole and builds the paths and error texts that go with
 * them. Reading goes through OpenRegularFile, which hands back an owning FileDescriptor. Writing
 * goes through ReplaceFileContents, which checks the path, resolves its links, fills a temporary
 * file beside the target and renames it into place. Failures leave as Error or DetailedError, with
 * errno passed on as a value and the path made absolute for the text. The functions share no
 * state, so the checks against the inputs are a separate call to make before writing.
 */
#include "core/files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include "core/error.h"

namespace bb {
namespace {

// Gives path.size() when there is no extension, so that substr from here is empty and substr up to
// here is the whole path. In "a.b/c" the last dot is at 1 but a slash follows it, so the result is
// 5. A name such as ".profile" counts as all extension, with the result 0.
std::size_t ExtensionStart(const std::string& path) {
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos) return path.size();
    if (path.find_first_of("/:", dot) != std::string::npos) return path.size();
    return dot;
}

[[noreturn]] void ThrowNotRegular(std::string_view what, const std::string& path, mode_t mode) {
    throw Error(std::string(what) + " \"" + AbsolutePath(path) + "\". Not a regular file: it is " + FileKind(mode));
}

// The file a path ends at once its links are followed (a link's target read relative to the
// link's folder); the path itself when it is no link. A dangling link gives the missing target.
std::string FollowLinks(const std::string& path) {
    std::string current = path;
    // The limit on hops ends the walk when links form a cycle.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n <= 0) return current;
        // readlink writes no terminating zero, so its return value is the only length of the text.
        target.resize(static_cast<std::size_t>(n));
        if (target.front() != '/') {
            // A link "/a/b" with the text "c" leads to "/a/c". Without a slash in current, the
            // target stays relative to the working directory.
            const std::size_t slash = current.find_last_of('/');
            target = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + target;
        }
        current = target;
    }
    return current;
}

// Creates a new file named path + ".tmp-" and six random characters with mode 0666, so that the
// umask (and a default ACL) applies as to any new file, unlike mkstemp's 0600. Errors name shown.
FileDescriptor CreateTemporaryBeside(const std::string& path, const std::string& shown, std::string& temporary) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    // Both bounds are inclusive: 62 characters and the terminating zero make a size of 63, so the
    // last index is 61.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path + ".tmp-";
        for (int i = 0; i < 6; ++i) temporary.push_back(kLetters[pick(random)]);
        // O_EXCL makes the open fail on a name that is already taken, even by a link, instead of
        // writing into that file.
        FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
        if (fd.get() >= 0) return fd;
        // Only a taken name is worth another try. The errno survives to the throw below because
        // destroying a descriptor of -1 makes no close call.
        if (errno != EEXIST) break;
    }
    ThrowFileError("Cannot create file", shown, errno);
}

[[noreturn]] void ThrowWriteError(const std::string& path, int error) {
    throw DetailedError("Stream write error",
                        "Cannot write \"" + AbsolutePath(path) + "\": " + SystemErrorText(error));
}

}  // namespace

std::string ErrorDetail(const std::exception& e) {
    const auto* detailed = dynamic_cast<const DetailedError*>(&e);
    return detailed == nullptr ? std::string() : detailed->detail();
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep its stale number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

int FileDescriptor::Close() noexcept {
    if (fd_ < 0) return 0;
    const int result = ::close(fd_);
    // Cleared even when close fails, so a second Close or the destructor does nothing and cannot
    // close a number the system has since given to another file.
    fd_ = -1;
    // EINTR on Linux still closes the descriptor, and no data is lost by it.
    return result == 0 || errno == EINTR ? 0 : errno;
}

std::string FileKind(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "not a file of a known kind";
}

FileDescriptor OpenRegularFile(const std::string& path, struct stat& info) {
    constexpr const char* kWhat = "Cannot open file";
    if (::stat(path.c_str(), &info) != 0) ThrowFileError(kWhat, path, errno);
    if (S_ISDIR(info.st_mode)) ThrowFileError(kWhat, path, EISDIR);
    if (!S_ISREG(info.st_mode)) ThrowNotRegular(kWhat, path, info.st_mode);
    // The path may have been replaced since; O_NONBLOCK keeps a FIFO put there from blocking.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) ThrowFileError(kWhat, path, errno);
    // Overwrites what stat found, so the checks below and the caller's info describe the file
    // actually opened.
    if (::fstat(fd.get(), &info) != 0) ThrowFileError(kWhat, path, errno);
    if (S_ISDIR(info.st_mode)) ThrowFileError(kWhat, path, EISDIR);
    if (!S_ISREG(info.st_mode)) ThrowNotRegular(kWhat, path, info.st_mode);
    // The non-blocking flag was only for the open, so the caller gets an ordinary blocking
    // descriptor.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) ThrowFileError(kWhat, path, errno);
    return fd;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    // Inode numbers are unique only within one device, so both must match. Two hard links to one
    // file count as the same.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

void RefuseNonRegularOutput(const std::string& path) {
    struct stat info {};
    // A path that cannot be examined passes, which lets a file that does not exist yet be created.
    if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) return;
    ThrowNotRegular("Cannot create file", path, info.st_mode);
}

void RefuseOutputThatIsAnInput(const std::string& path, std::span<const std::string> inputs) {
    for (const std::string& input : inputs)
        if (SameFile(path, input))
            throw Error("Cannot create file \"" + AbsolutePath(path) + "\". The output is the source file \"" +
                        AbsolutePath(input) + "\"");
}

void RefuseUnsafeOutput(const std::string& path, std::span<const std::string> inputs) {
    RefuseOutputThatIsAnInput(path, inputs);
    RefuseNonRegularOutput(path);
}

void ReplaceFileContents(const std::string& path, const void* bytes, std::int64_t size) {
    RefuseNonRegularOutput(path);
    // Through a link the file it names is replaced, not the link; a dangling link's target is made.
    const std::string target = FollowLinks(path);
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) ThrowFileError("Cannot create file", path, EISDIR);
    // A link whose text does not lead to the file it opens (/proc/self/fd/N of a deleted file
    // reads "/x (deleted)") gives no name to put the new file under.
    if (struct stat through {}; ::stat(path.c_str(), &through) == 0 &&
                                (!exists || through.st_dev != old.st_dev || through.st_ino != old.st_ino))
        throw Error("Cannot create file \"" + AbsolutePath(path) + "\". Its links do not name the file they open");

    std::string temporary;
    // The temporary file is in the target's own folder because rename cannot cross file systems.
    // It is created outside the try block: if this throws, there is nothing to remove.
    FileDescriptor fd = CreateTemporaryBeside(target, path, temporary);
    try {
        // The new file already has the mode the umask gives; an existing one keeps its own.
        if (exists && ::fchmod(fd.get(), old.st_mode & 07777) != 0) ThrowFileError("Cannot create file", path, errno);
        const auto* data = static_cast<const std::uint8_t*>(bytes);
        std::int64_t done = 0;
        // A write may take fewer bytes than asked: with size 10 and 4 written, the next turn
        // offers 6 from offset 4. A size of 0 skips the loop and leaves an empty file.
        while (done < size) {
            const ssize_t put = ::write(fd.get(), data + done, static_cast<std::size_t>(size - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) ThrowWriteError(path, errno);
            // Counted as a full disk, since repeating a write that takes nothing could loop
            // forever.
            if (put == 0) ThrowWriteError(path, ENOSPC);
            done += put;
        }
        // Must come before the rename: some file systems report a failed write only at close, and
        // the old file is still intact here.
        if (const int error = fd.Close(); error != 0) ThrowWriteError(path, error);
        if (std::rename(temporary.c_str(), target.c_str()) != 0) ThrowFileError("Cannot create file", path, errno);
    } catch (...) {
        // Does nothing if the descriptor was already closed above, as when the rename failed.
        fd.Close();
        std::remove(temporary.c_str());
        throw;
    }
}

std::string MessageText(std::string_view message) {
    std::string text(message);
    // The cast matters for UTF-8 text, whose bytes above 127 would be negative in a signed char
    // and miss the full stop. A closing quote (34) gets none, a letter or digit does.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text.push_back('.');
    return text;
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty()) return path;
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    if (ec) return path;
    // Resolves "." and ".." by text alone, without following links, so the result suits messages
    // rather than opening files.
    return p.lexically_normal().string();
}

std::string SystemErrorText(int error) {
    std::string text = std::strerror(error);
    while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
    return text;
}

void ThrowFileError(std::string_view what, const std::string& path, int error) {
    throw Error(std::string(what) + " \"" + AbsolutePath(path) + "\". " + SystemErrorText(error));
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    // Passing both ends makes texts of different length unequal instead of reading past the
    // shorter one. The casts are needed because tolower is undefined for negative values other
    // than EOF.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string ExtractFileExt(const std::string& path) { return path.substr(ExtensionStart(path)); }

// The extension brings its own dot: "a.txt" with ".lzo" gives "a.lzo".
std::string ChangeFileExt(const std::string& path, std::string_view extension) {
    std::string result = path.substr(0, ExtensionStart(path));
    result.append(extension);
    return result;
}

std::string CompressedPath(const std::string& sourcePath, std::string_view extension) {
    return sourcePath + std::string(extension);
}

// Only the last extension moves to the end: "a.tar.gz" with ".lzo" gives "a.tar.lzo.gz", and
// "medium" gives "medium.lzo".
std::string RestoredPath(const std::string& sourcePath, std::string_view extension) {
    return ChangeFileExt(sourcePath, extension) + ExtractFileExt(sourcePath);
}

}  // namespace bb
