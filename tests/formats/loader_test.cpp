// Opening Snappy and QuickLZ on first use, and the QuickLZ row's state area.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <thread>
#include <vector>
#include <string>

#include "codec_test_util.h"
#include "bench/run.h"
#include "formats/library_steps.h"
#include "formats/library_loader.h"
#include "codecs/quicklz/quicklz.h"

namespace {

using bbtest::Bytes;
using bbtest::ToBytes;

constexpr const char* kLibraryAbsent = "External exception C06D007E";
constexpr const char* kFunctionAbsent = "External exception C06D007F";

std::string ErrorText(const std::function<void()>& call) {
    try {
        call();
    } catch (const bb::Error& e) {
        return e.what();
    }
    return "no error";
}

// Every case starts and ends with both slots closed and under their ordinary names.
class LibraryLoader : public testing::Test {
protected:
    void SetUp() override { ResetBoth(); }
    void TearDown() override { ResetBoth(); }
    static void ResetBoth() {
        bb::ResetLibraryForTesting(bb::Library::Snappy);
        bb::ResetLibraryForTesting(bb::Library::QuickLz);
    }

    bb::MemoryStream source_ = bbtest::StreamOf(ToBytes("abcabcabcabc"));
    bb::MemoryStream destination_;
    bb::RunScratch scratch_;
};

TEST_F(LibraryLoader, AbsentSnappyFailsUntilTheNameFindsIt) {
    bb::SetLibraryFileNameForTesting(bb::Library::Snappy, "libblockbench-absent.so");
    EXPECT_EQ(ErrorText([&] { bb::CompressStreamSnappy(source_, destination_); }), kLibraryAbsent);
    EXPECT_FALSE(bb::IsLibraryLoadedForTesting(bb::Library::Snappy));
    EXPECT_EQ(ErrorText([&] { bb::CompressStreamSnappy(source_, destination_); }), kLibraryAbsent);

    bb::SetLibraryFileNameForTesting(bb::Library::Snappy, "libsnappy.so.1");
    bb::CompressStreamSnappy(source_, destination_);
    EXPECT_TRUE(bb::IsLibraryLoadedForTesting(bb::Library::Snappy));
}

TEST_F(LibraryLoader, AbsentQuickLzFailsUntilTheNameFindsIt) {
    bb::SetLibraryFileNameForTesting(bb::Library::QuickLz, "libblockbench-absent.so");
    EXPECT_EQ(ErrorText([&] { bb::CompressStreamQuickLz(source_, destination_, scratch_); }), kLibraryAbsent);
    EXPECT_TRUE(scratch_.bytes.empty());

    bb::SetLibraryFileNameForTesting(bb::Library::QuickLz, "libquicklz150_64_1.so");
    bb::CompressStreamQuickLz(source_, destination_, scratch_);
    EXPECT_TRUE(bb::IsLibraryLoadedForTesting(bb::Library::QuickLz));
}

// A library that opens but lacks the functions: each call fails, and the slot stays open.
TEST_F(LibraryLoader, MissingFunctionFails) {
    bb::SetLibraryFileNameForTesting(bb::Library::Snappy, "libz.so.1");
    EXPECT_EQ(ErrorText([&] { bb::CompressStreamSnappy(source_, destination_); }), kFunctionAbsent);
    EXPECT_EQ(ErrorText([&] { bb::DecompressStreamSnappy(source_, destination_); }), kFunctionAbsent);
    EXPECT_TRUE(bb::IsLibraryLoadedForTesting(bb::Library::Snappy));

    bb::SetLibraryFileNameForTesting(bb::Library::QuickLz, "libsnappy.so.1");
    EXPECT_EQ(ErrorText([&] { bb::CompressStreamQuickLz(source_, destination_, scratch_); }), kFunctionAbsent);
}

// Beside the window's one-line message, the failure names the file, the function and the
// loader's reason, for the command line's second line.
TEST_F(LibraryLoader, FailuresCarryTheFileTheFunctionAndTheReason) {
    bb::SetLibraryFileNameForTesting(bb::Library::Snappy, "libblockbench-absent.so");
    try {
        bb::CompressStreamSnappy(source_, destination_);
        ADD_FAILURE() << "no error";
    } catch (const bb::LibraryError& e) {
        EXPECT_STREQ(e.what(), kLibraryAbsent);
        EXPECT_EQ(e.fileName(), "libblockbench-absent.so");
        EXPECT_EQ(e.function(), "");
        EXPECT_NE(e.reason().find("cannot open shared object file"), std::string::npos) << e.reason();
    }
    bb::ResetLibraryForTesting(bb::Library::Snappy);
    bb::SetLibraryFileNameForTesting(bb::Library::Snappy, "libz.so.1");
    try {
        bb::CompressStreamSnappy(source_, destination_);
        ADD_FAILURE() << "no error";
    } catch (const bb::LibraryError& e) {
        EXPECT_STREQ(e.what(), kFunctionAbsent);
        EXPECT_EQ(e.fileName(), "libz.so.1");
        EXPECT_EQ(e.function(), "snappy_max_compressed_length");
        EXPECT_NE(e.reason().find("undefined symbol: snappy_max_compressed_length"), std::string::npos) << e.reason();
    }
}

// An empty QuickLZ container holds no block, so restoring it never opens the library.
TEST_F(LibraryLoader, EmptyQuickLzContainerNeedsNoLibrary) {
    bb::SetLibraryFileNameForTesting(bb::Library::QuickLz, "libblockbench-absent.so");
    bb::MemoryStream empty;
    bb::DecompressStreamQuickLz(empty, destination_, scratch_);
    EXPECT_EQ(destination_.Size(), 0);
}

TEST_F(LibraryLoader, RunWithAbsentLibraryWritesNoContainer) {
    const bbtest::TempDir dir;
    const std::string path = dir / "in.txt";
    bbtest::WriteFile(path, "some text");
    bb::SetLibraryFileNameForTesting(bb::Library::Snappy, "libblockbench-absent.so");
    struct : bb::ReportBox {
        void AppendLine(std::string_view) override {}
    } report;
    EXPECT_EQ(ErrorText([&] {
                  bb::RunBenchmark(
                      bbtest::Row("Snappy"), path, [] { return 2; }, report);
              }),
              kLibraryAbsent);
    EXPECT_FALSE(std::filesystem::exists(path + ".snappy"));
}

int StateAreaLength() {
    const bb::LibraryFunction<decltype(qlz_get_setting)> getSetting{bb::Library::QuickLz, 0, "qlz_get_setting"};
    return getSetting.get()(1);
}

// The state area is sized by the first compress step, then neither reallocated nor resized by the
// later compress steps or by the decompress steps of the run.
// The threads of a measurement make their codecs at the same moment, so first uses of a library
// meet in the loader: each thread gets the one function, and every container comes out the same.
TEST_F(LibraryLoader, FirstUseOnThreadsOpensOnceForAll) {
    constexpr int kThreads = 4;
    std::array<void*, kThreads> functions{};
    std::array<bbtest::Bytes, kThreads> containers;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            functions[t] = bb::ResolveLibraryFunction(bb::Library::Snappy, 1, "snappy_compress");
            bb::MemoryStream source = bbtest::StreamOf(ToBytes("abcabcabcabc, first use on threads")), out;
            bb::CompressStreamSnappy(source, out);
            containers[t] = bbtest::ContentOf(out);
        });
    for (std::thread& thread : threads) thread.join();
    for (int t = 1; t < kThreads; ++t) {
        EXPECT_EQ(functions[t], functions[0]);
        EXPECT_EQ(containers[t], containers[0]);
    }
    EXPECT_FALSE(containers[0].empty());
}

TEST(QuickLzScratch, IsSizedOnceAndKeptForTheDecompressPhase) {
    const Bytes input = bbtest::SampleJson();
    bb::MemoryStream source = bbtest::StreamOf(input);
    bb::MemoryStream container;
    bb::RunScratch scratch;
    bb::CompressStreamQuickLz(source, container, scratch);
    ASSERT_EQ(scratch.bytes.size(), static_cast<std::size_t>(StateAreaLength()));
    const std::uint8_t* const area = scratch.bytes.data();
    const Bytes first = bbtest::ContentOf(container);

    bb::CompressStreamQuickLz(source, container, scratch);
    EXPECT_EQ(bbtest::ContentOf(container), first);
    bb::MemoryStream restored;
    bb::DecompressStreamQuickLz(container, restored, scratch);
    bb::DecompressStreamQuickLz(container, restored, scratch);
    EXPECT_EQ(bbtest::ContentOf(restored), input);
    EXPECT_EQ(scratch.bytes.data(), area);
    EXPECT_EQ(scratch.bytes.size(), static_cast<std::size_t>(StateAreaLength()));
}

// A longer area is cut to the library's length; the bytes it keeps are left as they were.
TEST(QuickLzScratch, IsMadeExactlyTheLibraryLength) {
    bb::MemoryStream source = bbtest::StreamOf(ToBytes(""));
    bb::MemoryStream container;
    bb::RunScratch scratch;
    scratch.bytes.assign(static_cast<std::size_t>(StateAreaLength()) + 100, 0);
    bb::CompressStreamQuickLz(source, container, scratch);
    EXPECT_EQ(scratch.bytes.size(), static_cast<std::size_t>(StateAreaLength()));
}

}  // namespace
