/*
 * Exercises MemoryStream in memory and with files, then bb::ReplaceFileContents, down to the exact
 * error texts. Failing calls go through MessageOf or DetailOf, which turn a thrown bb::Error into
 * a string to compare. Tests that need files of their own make them in a temporary directory, and
 * FileSizeLimit provokes a write that fails part way. The current directory and the size limit
 * belong to the whole process, so the tests that change them put them back.
 */
#include "core/files.h"
#include "core/memory_stream.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <filesystem>
#include <set>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/test_support.h"

namespace {

using bb::Error;
using bb::MemoryStream;
using bbtest::Bytes;

// Returns the text of the bb::Error that f throws. A call that does not throw yields "(no error)",
// which fails the comparison with a readable value; other exceptions pass through to gtest.
std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

// The detail is a separate text from what(): it can name the path and the system's reason where
// the message is only "Stream write error".
std::string DetailOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return bb::ErrorDetail(e);
    }
    return "(no error)";
}

TEST(MemoryStream, StartsEmptyAndGrowsOnWrite) {
    MemoryStream s;
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Position(), 0);
    s.WriteBuffer("hello", 5);
    EXPECT_EQ(s.Size(), 5);
    EXPECT_EQ(s.Position(), 5);
    s.SetPosition(3);
    s.WriteBuffer("LO!", 3);  // overwrites two bytes, appends one
    EXPECT_EQ(s.Size(), 6);
    EXPECT_EQ(std::memcmp(s.Memory(), "helLO!", 6), 0);
}

TEST(MemoryStream, ReadTakesWhatIsLeftAndReadBufferRefusesShortReads) {
    MemoryStream s;
    s.WriteBuffer("abcdef", 6);
    s.SetPosition(4);
    char buf[8] = {};
    EXPECT_EQ(s.Read(buf, 8), 2);
    EXPECT_EQ(std::string(buf, 2), "ef");
    EXPECT_EQ(s.Read(buf, 8), 0);
    s.SetPosition(2);
    // Only 4 bytes follow position 2, so a request for 5 must throw, where Read would return what
    // is left.
    EXPECT_EQ(MessageOf([&] { s.ReadBuffer(buf, 5); }), "Stream read error");
    // Set again so that the test does not depend on where the refused read left the position.
    s.SetPosition(2);
    s.ReadBuffer(buf, 4);
    EXPECT_EQ(std::string(buf, 4), "cdef");
}

TEST(MemoryStream, SetSizeKeepsBytesAndPullsPositionBack) {
    MemoryStream s;
    s.WriteBuffer("abcdef", 6);
    // The position was 6, past the new end, so it moves to 3; growing afterwards does not move it
    // back.
    s.SetSize(3);
    EXPECT_EQ(s.Position(), 3);
    s.SetSize(100);
    EXPECT_EQ(s.Size(), 100);
    EXPECT_EQ(s.Position(), 3);
    EXPECT_EQ(std::memcmp(s.Memory(), "abc", 3), 0);
    s.SetPosition(50);
    EXPECT_EQ(s.Size(), 100);  // setting the position never changes the size
    s.SetPosition(500);
    EXPECT_EQ(s.Size(), 100);
    EXPECT_EQ(s.Read(s.Memory(), 1), 0);
}

TEST(MemoryStream, RefusesToReachTwoGigabytes) {
    MemoryStream s;
    const std::string oom = "Out of memory while expanding memory stream";
    // 2^31 is one more than the 2147483647 bytes a stream may hold.
    EXPECT_EQ(MessageOf([&] { s.SetSize(std::int64_t{1} << 31); }), oom);
    EXPECT_EQ(MessageOf([&] { s.SetSize(-1); }), oom);
    // Moving to the limit does not fail by itself; the write does, as it would end one byte
    // beyond.
    s.SetPosition(MemoryStream::kMaxSize);
    EXPECT_EQ(MessageOf([&] { s.WriteBuffer("x", 1); }), oom);
    EXPECT_EQ(s.Size(), 0);
}

TEST(MemoryStream, MovesOwnership) {
    MemoryStream a;
    a.WriteBuffer("xyz", 3);
    MemoryStream b(std::move(a));
    EXPECT_EQ(b.Size(), 3);
    // The source is inspected after the move on purpose: it must be empty with a null pointer,
    // leaving b as the only owner.
    EXPECT_EQ(a.Size(), 0);
    EXPECT_EQ(a.Memory(), nullptr);
}

TEST(MemoryStreamFile, SaveAndLoadRoundTrip) {
    bbtest::TempDir dir;
    const Bytes data = bbtest::RandomBytes(100000, 7);
    MemoryStream s;
    s.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
    // A position inside the data shows that saving writes the whole content, not just what follows
    // the position.
    s.SetPosition(10);
    s.SaveToFile(dir / "f.bin");
    EXPECT_EQ(s.Position(), 10);  // saving leaves size and position alone
    EXPECT_EQ(bbtest::ReadFile(dir / "f.bin"), data);

    bbtest::WriteFile(dir / "f.bin", std::string("short"));
    s.LoadFromFile(dir / "f.bin");  // replaces a longer content
    EXPECT_EQ(s.Size(), 5);
    EXPECT_EQ(s.Position(), 0);

    MemoryStream empty;
    empty.SaveToFile(dir / "f.bin");  // truncates
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "f.bin"), 0u);
}

TEST(MemoryStreamFile, FailureTextsNameTheAbsolutePathAndTheSystemReason) {
    bbtest::TempDir dir;
    const std::string cwd = std::filesystem::current_path().string();
    // Relative names now resolve inside the temporary directory, whose absolute path the messages
    // must show. The checks use EXPECT and not ASSERT, so a failed one still reaches the line that
    // restores the old directory.
    std::filesystem::current_path(dir.path());
    MemoryStream s;
    const std::string abs = dir.path().string();
    EXPECT_EQ(MessageOf([&] { s.LoadFromFile("missing.json"); }),
              "Cannot open file \"" + abs + "/missing.json\". No such file or directory");
    std::filesystem::create_directory(dir.path() / "folder");
    EXPECT_EQ(MessageOf([&] { s.LoadFromFile("folder"); }), "Cannot open file \"" + abs + "/folder\". Is a directory");
    EXPECT_EQ(MessageOf([&] { s.SaveToFile("folder"); }), "Cannot create file \"" + abs + "/folder\". Is a directory");
    EXPECT_EQ(MessageOf([&] { s.SaveToFile("nowhere/x"); }),
              "Cannot create file \"" + abs + "/nowhere/x\". No such file or directory");
    std::filesystem::current_path(cwd);
}

TEST(MemoryStreamFile, FullDiskIsAWriteError) {
    MemoryStream s;
    s.WriteBuffer("data", 4);
    // On Linux every write to /dev/full fails with ENOSPC, so no real disk has to be filled.
    EXPECT_EQ(MessageOf([&] { s.SaveToFile("/dev/full"); }), "Stream write error");
    EXPECT_EQ(DetailOf([&] { s.SaveToFile("/dev/full"); }), "Cannot write \"/dev/full\": No space left on device");
}

// procfs reports size 0 for files that have content; they are read to their end.
TEST(MemoryStreamFile, FileWhoseSizeReadsZeroIsReadToItsEnd) {
    struct stat info {};
    ASSERT_EQ(::stat("/proc/self/status", &info), 0);
    // Asserted first, because the test would prove nothing if the file reported a real size.
    ASSERT_EQ(info.st_size, 0);
    MemoryStream s;
    s.LoadFromFile("/proc/self/status");
    ASSERT_GT(s.Size(), 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Memory()), 5), "Name:");
    EXPECT_EQ(s.Position(), 0);
}

// The size limit is the stream's: a larger file is refused before it is read (sparse here), and
// the detail says its size and the limit.
TEST(MemoryStreamFile, FileOfTwoGigabytesOrMoreIsTooLarge) {
    bbtest::TempDir dir;
    const std::string big = dir / "big";
    bbtest::WriteFile(big, std::string());
    std::filesystem::resize_file(big, std::uintmax_t{1} << 31);
    MemoryStream s;
    EXPECT_EQ(MessageOf([&] { s.LoadFromFile(big); }), "Out of memory while expanding memory stream");
    EXPECT_EQ(DetailOf([&] { s.LoadFromFile(big); }),
              "\"" + big + "\" is too large: 2147483648 bytes, and a stream holds at most 2147483647 bytes");
}

// A file size limit (its signal ignored) makes a write fail part way, as a full disk does.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // By default this signal ends the process; once it is ignored, the write fails with EFBIG
        // instead.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        // Only the soft limit is lowered. With the hard limit kept, an unprivileged process can
        // raise it again.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Lifts the limit before restoring the signal's handling, so the low limit is never in force
    // with the signal active.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

// Writing a file's whole content goes through a temporary renamed into place: a failure leaves the
// old file as it was and no temporary; a link stays a link, its target replaced; the mode is kept.
TEST(ReplaceFileContents, WholeNewFileOrTheOldOne) {
    bbtest::TempDir dir;
    const std::string target = dir / "target";
    bbtest::WriteFile(target, std::string("old content"));
    // An unusual mode, so that a new file with default permissions would not pass by chance.
    std::filesystem::permissions(target, std::filesystem::perms(0604));
    std::filesystem::create_symlink("target", dir.path() / "link");
    const Bytes data = bbtest::RandomBytes(100000, 3);
    // Compared before and after the replacements: a temporary left behind would show as an extra
    // name.
    const auto listing = [&] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.insert(entry.path().filename().string());
        return names;
    };
    const std::set<std::string> names = listing();

    {
        // 100000 bytes cannot fit under 4096, so the write fails part way. The inner scope ends
        // the limit before the successful replacement below.
        FileSizeLimit limit(4096);
        EXPECT_EQ(MessageOf([&] { bb::ReplaceFileContents(dir / "link", data.data(), 100000); }), "Stream write error");
        // The detail names the link, as the caller gave it, not its target or the temporary.
        EXPECT_EQ(DetailOf([&] { bb::ReplaceFileContents(dir / "link", data.data(), 100000); }),
                  "Cannot write \"" + (dir / "link") + "\": File too large");
    }
    EXPECT_EQ(bbtest::ReadFile(target), bbtest::ToBytes("old content"));
    EXPECT_EQ(listing(), names);

    bb::ReplaceFileContents(dir / "link", data.data(), static_cast<std::int64_t>(data.size()));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link"));
    EXPECT_EQ(bbtest::ReadFile(target), data);
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::mask,
              std::filesystem::perms(0604));
    EXPECT_EQ(listing(), names);

    // A dangling link makes its target, as opening it for writing would.
    std::filesystem::create_symlink("made", dir.path() / "dangling");
    bb::ReplaceFileContents(dir / "dangling", "x", 1);
    EXPECT_EQ(bbtest::ReadFile(dir / "made"), bbtest::ToBytes("x"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "dangling"));

    // /proc/self/fd/N of a deleted file reads "/path (deleted)": no name to write under.
    bbtest::WriteFile(dir / "gone", std::string("open"));
    // The open descriptor keeps the deleted file alive, so its entry under /proc/self/fd can still
    // be followed.
    const int fd = ::open((dir / "gone").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::filesystem::remove(dir.path() / "gone");
    std::filesystem::create_symlink("/proc/self/fd/" + std::to_string(fd), dir.path() / "fd");
    EXPECT_EQ(MessageOf([&] { bb::ReplaceFileContents(dir / "fd", "x", 1); }),
              "Cannot create file \"" + (dir / "fd") + "\". Its links do not name the file they open");
    ::close(fd);
    // Taking the link's text as a plain path would have created a file of this name.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "gone (deleted)"));
}

TEST(SystemErrorText, DropsTrailingBlanksAndFullStops) {
    // The whole string is compared, so a blank or full stop left at the end would fail.
    EXPECT_EQ(bb::SystemErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(bb::SystemErrorText(EACCES), "Permission denied");
}

}  // namespace
