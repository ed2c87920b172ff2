#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

using bbtest::CommandResult;

using bbtest::ShellQuote;

CommandResult Cli(const std::string& args) { return bbtest::RunCommand(std::string(BLOCKBENCH_CLI) + " " + args); }

TEST(CliUsage, ExitCodes) {
    struct Case {
        std::string args;
        int status;
    };
    const Case cases[] = {
        {"--help", 0},
        {"", 2},
        {"bogus", 2},
        {"run", 2},
        {"run nocodec file", 2},
        {"run -n", 2},
        {"run -n 12x synlz f", 2},
        {"run -n 99999999999 synlz f", 2},
        {"compress synlz onlyone", 2},
        {"decompress lz5 a b", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(Cli(c.args).status, c.status) << c.args;
    EXPECT_NE(Cli("--help").out.find("blockbench-cli run [-n LOOPS] CODEC FILE"), std::string::npos);
}

TEST(CliRun, ErrorsGoToStandardErrorWithTheFullStopRule) {
    bbtest::TempDir dir;
    const CommandResult r = Cli("run -n 1 SynLZ " + ShellQuote(dir / "missing.json"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Cannot open file \"" + (dir / "missing.json") + "\". No such file or directory.\n");
}

TEST(CliRun, PrintsTheFiveLinesAndWritesBothFiles) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "sample.json", bbtest::SampleJson());
    const CommandResult r = Cli("run -n 2 synlz " + ShellQuote(dir / "sample.json"));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("SynLZ compress: "), std::string::npos);
    EXPECT_NE(r.out.find("SynLZ size: "), std::string::npos);
    EXPECT_TRUE(r.out.ends_with("%)\n\n")) << r.out;
    EXPECT_TRUE(fs::exists(dir.path() / "sample.json.synlz"));
    EXPECT_EQ(bbtest::ReadFile(dir.path() / "sample.synlz.json"), bbtest::SampleJson());
}

TEST(CliConvert, CompressThenDecompressRestoresTheFileForEveryRow) {
    bbtest::TempDir dir;
    const bbtest::Bytes data = bbtest::SampleJson();
    bbtest::WriteFile(dir / "in.json", data);
    for (const char* codec : {"LZO", "Snappy", "SynLZ", "LZ4", "QuickLZ", "ZLib"}) {
        const std::string packed = dir / (std::string("in.") + codec);
        const std::string restored = dir / (std::string("out.") + codec);
        const std::string in = ShellQuote(dir / "in.json"), out = ShellQuote(packed), back = ShellQuote(restored);
        ASSERT_EQ(Cli(std::string("compress ") + codec + " " + in + " " + out).status, 0) << codec;
        ASSERT_EQ(Cli(std::string("decompress ") + codec + " " + out + " " + back).status, 0) << codec;
        EXPECT_EQ(bbtest::ReadFile(restored), data) << codec;
    }
}

TEST(CliConvert, FailureLeavesNoOutputBehind) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "junk.synlz", bbtest::Hex("FF FF FF 7F 00"));
    const CommandResult r = Cli("decompress synlz " + ShellQuote(dir / "junk.synlz") + " " + ShellQuote(dir / "out"));
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.err.empty());
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename(), "junk.synlz") << "left behind: " << entry.path();
}

}  // namespace
