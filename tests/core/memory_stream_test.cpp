#include "core/files.h"
#include "core/memory_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <unistd.h>

#include "support/test_support.h"

namespace {

using bb::Error;
using bb::MemoryStream;
using bbtest::Bytes;

std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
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
    EXPECT_EQ(MessageOf([&] { s.ReadBuffer(buf, 5); }), "Stream read error");
    s.SetPosition(2);
    s.ReadBuffer(buf, 4);
    EXPECT_EQ(std::string(buf, 4), "cdef");
}

TEST(MemoryStream, SetSizeKeepsBytesAndPullsPositionBack) {
    MemoryStream s;
    s.WriteBuffer("abcdef", 6);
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
    EXPECT_EQ(MessageOf([&] { s.SetSize(std::int64_t{1} << 31); }), oom);
    EXPECT_EQ(MessageOf([&] { s.SetSize(-1); }), oom);
    s.SetPosition(MemoryStream::kMaxSize);
    EXPECT_EQ(MessageOf([&] { s.WriteBuffer("x", 1); }), oom);
    EXPECT_EQ(s.Size(), 0);
}

TEST(MemoryStream, MovesOwnership) {
    MemoryStream a;
    a.WriteBuffer("xyz", 3);
    MemoryStream b(std::move(a));
    EXPECT_EQ(b.Size(), 3);
    EXPECT_EQ(a.Size(), 0);
    EXPECT_EQ(a.Memory(), nullptr);
}

TEST(MemoryStreamFile, SaveAndLoadRoundTrip) {
    bbtest::TempDir dir;
    const Bytes data = bbtest::RandomBytes(100000, 7);
    MemoryStream s;
    s.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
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
    EXPECT_EQ(MessageOf([&] { s.SaveToFile("/dev/full"); }), "Stream write error");
}

TEST(SystemErrorText, DropsTrailingBlanksAndFullStops) {
    EXPECT_EQ(bb::SystemErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(bb::SystemErrorText(EACCES), "Permission denied");
}

}  // namespace
