/*
 * Runs the built command-line program through the shell and checks what a caller sees: exit
 * status, the text on each stream, and the files left on disk. Table-driven cases go through one
 * loop per test, which builds a shell line, runs it and compares the captured result. Tests that
 * need files make their own temporary directory, so no test depends on another's leftovers. Status
 * 2 stands for a command line that was refused, status 1 for a well-formed command whose work
 * failed. Paths are either quoted into the arguments or given relative to a directory the shell
 * line first changes to.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include <blockbench_version.h>
#include <lz4.h>
#include <zlib.h>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

using bbtest::CommandResult;

using bbtest::ShellQuote;

// Gives the bare names directly inside dir, without descending into subfolders. Directory
// iteration has no defined order, so a set lets two listings be compared with ==. Contents are not
// looked at: a file rewritten under the same name gives the same listing.
std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// args is pasted into a shell line as it stands, so the shell splits it into words and expands it.
// Callers must put paths through ShellQuote, and a value holding a blank or a $ needs quotes of
// its own.
CommandResult Cli(const std::string& args) { return bbtest::RunCommand(std::string(BLOCKBENCH_CLI) + " " + args); }

// Each case: the words after the program's name, the exit status, and a text that must stand on
// standard output (status 0) or standard error (otherwise).
TEST(CliUsage, EachSpellingAndItsAnswer) {
    struct Case {
        std::string args;
        int status;
        // Matched as a substring, so a newline inside it does real work: a leading one pins the
        // text to the start of a line, a trailing one shows that nothing follows. "unknown codec:
        // nocodec\n" thus also proves that no suggestion was added.
        std::string shows;
    };
    // The expected versions are asked of the libraries at run time, so a library upgrade needs no
    // edit here. The closing blank ends the number: without it a version would also match a longer
    // one that begins with the same digits.
    const std::string zlib = std::string("zlib ") + zlibVersion() + " ";
    const std::string lz4 = std::string("LZ4 ") + LZ4_versionString() + " ";
    // The misspellings cover different kinds of slip: a missing letter (snapy, zlb), swapped
    // letters (synzl, quikclz), and a wrong one. lz5 is one letter away from both LZO and LZ4, so
    // both must be offered. 99999999999 is all digits but lies above 2147483647, so it has to be
    // refused by range and not by its form. "run synlz f -h" shows that help is honoured even
    // after a complete set of arguments.
    const Case cases[] = {
        {"--help", 0, "blockbench-cli run [-n LOOPS] CODEC FILE"},
        {"-h", 0, "blockbench-cli compare [--codecs LIST...]"},
        {"run --help", 0, "Usage:\n  blockbench-cli run [-n LOOPS] CODEC FILE\n"},
        {"run synlz f -h", 0, "Usage:\n  blockbench-cli run [-n LOOPS] CODEC FILE\n"},
        {"compress --help", 0, "Usage:\n  blockbench-cli compress CODEC IN OUT\n"},
        {"decompress --help", 0, "  blockbench-cli decompress CODEC IN OUT\n"},
        {"compare --help", 0, "Usage:\n  blockbench-cli compare [--codecs LIST...]"},
        {"--version", 0, "blockbench-cli " BLOCKBENCH_VERSION "\n"},
        {"--version", 0, "\n" + zlib},
        {"--version", 0, "\n" + lz4},
        {"--version", 0, ": libsnappy.so.1 (opened on first use)\n"},
        {"--version", 0, "\nQuickLZ: libquicklz150_64_1.so " BLOCKBENCH_VERSION},
        {"", 2, "Usage:"},
        {"bogus", 2, "unknown command: bogus"},
        {"run", 2, "run takes a codec and a file"},
        {"run -n", 2, "-n needs a loop count"},
        {"run --loops", 2, "--loops needs a loop count"},
        {"run -n 12x synlz f", 2, "loop count is a signed 32-bit number"},
        {"run -n12x synlz f", 2, ": 12x\n"},
        {"run --loops=1.5 synlz f", 2, ": 1.5\n"},
        {"run -n 99999999999 synlz f", 2, ": 99999999999\n"},
        {"run -x synlz f", 2, "unknown option: -x"},
        {"run nocodec file", 2, "unknown codec: nocodec\n"},
        {"run snapy f", 2, "unknown codec: snapy (did you mean Snappy?)\n"},
        {"run synzl f", 2, "(did you mean SynLZ?)\n"},
        {"run quikclz f", 2, "(did you mean QuickLZ?)\n"},
        {"compress lz5 a b", 2, "unknown codec: lz5 (did you mean LZO or LZ4?)\n"},
        {"decompress zlb a b", 2, "(did you mean ZLib?)\n"},
        {"compress zstd a b", 2,
         "zstd is in compare's catalogue, but run, compress and decompress use the window's six rows and their "
         "containers: LZO, Snappy, SynLZ, LZ4, QuickLZ, ZLib (measure zstd with: blockbench-cli compare --codecs zstd "
         "FILE)\n"},
        {"run XZ f", 2, "xz is in compare's catalogue"},
        {"compare --codecs memcopy f", 2, "unknown codec: memcopy (did you mean memcpy?)\n"},
        {"compress synlz onlyone", 2, "take a codec, an input and an output"},
        {"compress --level 9 synlz a b", 2, "unknown option: --level"},
        {"compare --chart notsvg.png f", 2, "--chart writes SVG, so its file name must end in .svg: notsvg.png"},
        {"compare --chart=svg f", 2, "must end in .svg"},
    };
    for (const Case& c : cases) {
        const CommandResult r = Cli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        // The stream is picked by the expected status, not the one received. If the program exits
        // with the wrong status, both streams are printed with the failure, so the text can still
        // be found.
        EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.shows), std::string::npos)
            << c.args << "\nout: " << r.out << "\nerr: " << r.err;
    }
}

// --version gives Snappy's version as list does (taken from the file the loader opens).
TEST(CliUsage, VersionShowsSnappyAsListDoes) {
    const CommandResult list = Cli("list");
    ASSERT_EQ(list.status, 0) << list.err;
    // The newline before the name anchors the search to the start of a row; row then points at
    // that newline, which is why the steps below add 1.
    const std::size_t row = list.out.find("\nSnappy ");
    ASSERT_NE(row, std::string::npos) << list.out;
    const std::size_t end = list.out.find('\n', row + 1);
    const std::string line = list.out.substr(row + 1, end - row - 1);
    // Keeps what follows the library's file name in the row, which is column padding and then the
    // version. The two commands order the parts differently: the list row has the file name before
    // the version, while --version prints "Snappy", the version, a colon and then the file name.
    // The pieces are therefore taken apart and put together again instead of comparing whole
    // lines.
    const std::string version = line.substr(line.find("libsnappy.so.1") + std::string("libsnappy.so.1").size());
    const std::size_t start = version.find_first_not_of(' ');
    ASSERT_NE(start, std::string::npos) << line;
    const CommandResult r = Cli("--version");
    EXPECT_NE(r.out.find("\nSnappy " + version.substr(start) + ": libsnappy.so.1"), std::string::npos)
        << r.out << "\nlist: " << line;
}

// A subcommand's help is its own usage, not the whole.
TEST(CliUsage, SubcommandHelpLeavesTheOthersOut) {
    const CommandResult r = Cli("run --help");
    EXPECT_EQ(r.err, "");
    // The name of another subcommand serves as the sign that the full usage was printed.
    EXPECT_EQ(r.out.find("compare"), std::string::npos) << r.out;
}

// Every spelling of the loop count runs; a count of 0 or less runs no step, so the size is 0.
TEST(CliRun, LoopCountSpellings) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "s.txt", std::string("abcabcabcabcabcabc"));
    const std::string file = ShellQuote(dir / "s.txt");
    // The single quotes are for the shell: unquoted, $1 would be expanded as a positional
    // parameter, and the blank before +2 would be lost. The list covers the value attached,
    // separate and after =, as well as hexadecimal with either prefix.
    for (const std::string loops : {"-n5", "-n 5", "--loops 5", "--loops=5", "-n '$1F'", "-n0x1f", "-n ' +2'"}) {
        const CommandResult r = Cli("run " + loops + " lz4 " + file);
        EXPECT_EQ(r.status, 0) << loops << ": " << r.err;
        // The blank after the 0 makes this match a size of exactly zero, so a figure that merely
        // starts with 0 is not mistaken for it.
        EXPECT_EQ(r.out.find("LZ4 size: 0 "), std::string::npos) << loops << ": " << r.out;
    }
    // In "-n -1" the value itself starts with a dash, so it must be read as the option's value and
    // not as another option.
    for (const std::string loops : {"-n0", "-n -1", "--loops=-0x10"}) {
        const CommandResult r = Cli("run " + loops + " lz4 " + file);
        EXPECT_EQ(r.status, 0) << loops << ": " << r.err;
        EXPECT_NE(r.out.find("LZ4 size: 0 (0%)"), std::string::npos) << loops << ": " << r.out;
    }
}

TEST(CliRun, ErrorsGoToStandardErrorWithTheFullStopRule) {
    bbtest::TempDir dir;
    const CommandResult r = Cli("run -n 1 SynLZ " + ShellQuote(dir / "missing.json"));
    EXPECT_EQ(r.status, 1);
    // Equality, not a search: anything else on the error stream, such as a usage text, fails the
    // test.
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
    // The container's name is the source's full name plus the codec, while the restored file has
    // the codec put before the extension: sample.json gives sample.json.synlz and
    // sample.synlz.json. The two differ only because the source has an extension.
    EXPECT_TRUE(fs::exists(dir.path() / "sample.json.synlz"));
    EXPECT_EQ(bbtest::ReadFile(dir.path() / "sample.synlz.json"), bbtest::SampleJson());
}

// The window's texts stay as they are; the line after says which file, why and which limit.
TEST(CliErrors, DetailStandsOnTheLineAfterTheWindowsText) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "in.json", bbtest::SampleJson());
    struct Case {
        // Must end in && or a semicolon, since the program's path is appended right after it. A
        // limit or an ignored signal set here reaches the program because child processes inherit
        // both.
        std::string before;  // shell words before the program
        std::string args;
        std::string err;
    };
    const std::string in = dir / "in.json";
    // 2500M is 2500 * 1048576 = 2621440000 bytes, which is above the 2147483647 a stream can hold.
    // truncate only sets the length, so the big file needs hardly any disk space. The arguments
    // are relative names, yet the expected messages carry the full path.
    const Case cases[] = {
        {"truncate -s 2500M big &&", "compress lz4 big big.lz4",
         "Out of memory while expanding memory stream.\n\"" + (dir / "big") +
             "\" is too large: 2621440000 bytes, and a stream holds at most 2147483647 bytes.\n"},
        // A file size limit whose signal is ignored makes write() fail with EFBIG.
        {"trap '' XFSZ; ulimit -f 1;", "compress lz4 in.json out.lz4",
         "Stream write error.\nCannot write \"" + (dir / "out.lz4") + "\": File too large.\n"},
        {"trap '' XFSZ; ulimit -f 1;", "run -n 1 lz4 in.json",
         "Stream write error.\nCannot write \"" + (dir / "in.json.lz4") + "\": File too large.\n"},
    };
    for (const Case& c : cases) {
        const CommandResult r = bbtest::RunCommand("cd " + ShellQuote(dir.path().string()) + " && " + c.before + " " +
                                                   BLOCKBENCH_CLI + " " + c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
    }
    // The source must come through the failed writes unchanged.
    EXPECT_EQ(bbtest::ReadFile(in), bbtest::SampleJson());
}

// With no extension the defined naming gives the restored file the container's name: said, and
// the restored bytes are what stays.
TEST(CliRun, SaysWhenTheRestoredFileReplacesTheContainer) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "data", bbtest::SampleJson());
    const CommandResult r =
        bbtest::RunCommand("cd " + ShellQuote(dir.path().string()) + " && " + BLOCKBENCH_CLI + " run -n 1 lz4 data");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "note: data has no extension, so the restored file has the container's name data.lz4 and "
                     "replaces it\n");
    EXPECT_EQ(bbtest::ReadFile(dir / "data.lz4"), bbtest::SampleJson());
    // Two names are the whole result: the source, and one file that was first the container and
    // then the restored copy.
    EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"data", "data.lz4"}));

    // An empty source is saved and restored before the report's division fails: the note stands.
    bbtest::WriteFile(dir / "none", std::string());
    const CommandResult empty =
        bbtest::RunCommand("cd " + ShellQuote(dir.path().string()) + " && " + BLOCKBENCH_CLI + " run -n 1 lz4 none");
    EXPECT_EQ(empty.status, 1);
    // The order matters as well: the note comes first, then the error.
    EXPECT_EQ(empty.err, "note: none has no extension, so the restored file has the container's name none.lz4 and "
                         "replaces it\nDivision by zero.\n");
}

TEST(CliConvert, CompressThenDecompressRestoresTheFileForEveryRow) {
    bbtest::TempDir dir;
    const bbtest::Bytes data = bbtest::SampleJson();
    bbtest::WriteFile(dir / "in.json", data);
    for (const char* codec : {"LZO", "Snappy", "SynLZ", "LZ4", "QuickLZ", "ZLib"}) {
        const std::string packed = dir / (std::string("in.") + codec);
        const std::string restored = dir / (std::string("out.") + codec);
        const std::string in = ShellQuote(dir / "in.json"), out = ShellQuote(packed), back = ShellQuote(restored);
        // ASSERT stops here on failure, so decompress is not run on a container that was never
        // made, which would hide the first cause.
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
    // Checks every entry and not just "out", so a temporary file under any name is caught too.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename(), "junk.synlz") << "left behind: " << entry.path();
}

// OUT naming IN's file in any way is refused before anything is written: the source stays, and
// no temporary is left.
TEST(CliConvert, OutputThatIsTheInputIsRefused) {
    bbtest::TempDir dir;
    const bbtest::Bytes data = bbtest::SampleJson();
    bbtest::WriteFile(dir / "victim.txt", data);
    // A hard link shares the file but not the name, so comparing path texts, even resolved ones,
    // cannot reveal it; the file's identity has to be compared. The symbolic link's target is
    // relative and resolves within the link's own directory.
    fs::create_hard_link(dir / "victim.txt", dir / "hard.txt");
    fs::create_symlink("victim.txt", dir / "soft.txt");
    // Taken after the links are made, so the final comparison expects all three names and nothing
    // more.
    const std::set<std::string> before = Listing(dir.path());
    struct Case {
        std::string command, in, out;
    };
    const Case cases[] = {
        {"compress lz4", "victim.txt", "victim.txt"},
        {"compress synlz", "victim.txt", "./victim.txt"},
        {"compress zlib", "./victim.txt", "../" + dir.path().filename().string() + "/victim.txt"},
        {"compress lzo", "victim.txt", "hard.txt"},
        {"decompress snappy", "hard.txt", "victim.txt"},
        {"compress quicklz", "victim.txt", "soft.txt"},
        {"decompress lz4", "soft.txt", "victim.txt"},
    };
    for (const Case& c : cases) {
        // The change of directory gives the relative spellings their meaning: "./victim.txt" and
        // the route through ".." both lead back to the same file.
        const CommandResult r = bbtest::RunCommand("cd " + ShellQuote(dir.path().string()) + " && " + BLOCKBENCH_CLI +
                                                   " " + c.command + " " + c.in + " " + c.out);
        EXPECT_EQ(r.status, 1) << c.command << ' ' << c.in << ' ' << c.out;
        EXPECT_NE(r.err.find("is the same file as the input"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(bbtest::ReadFile(dir / "victim.txt"), data);
    EXPECT_EQ(Listing(dir.path()), before);
}

// A new output gets the mode any new file gets under the umask; an existing one keeps its mode.
TEST(CliConvert, OutputModeFollowsTheUmaskOrTheFileItReplaces) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "in.json", bbtest::SampleJson());
    const std::string in = ShellQuote(dir / "in.json");
    // Masks the result down to the permission bits, including set-user-ID, set-group-ID and
    // sticky, so an unexpected special bit would show as a difference.
    const auto modeOf = [](const std::string& path) { return fs::status(path).permissions() & fs::perms::mask; };
    struct Case {
        const char* umask;
        const char* command;
        fs::perms mode;
    };
    // Each mode is 0666 with the umask's bits removed: 022 leaves 0644, 077 leaves 0600 and 027
    // leaves 0640.
    const Case cases[] = {
        {"022", "compress lz4", fs::perms(0644)},
        {"077", "compress lz4", fs::perms(0600)},
        {"027", "compress zlib", fs::perms(0640)},
    };
    for (const Case& c : cases) {
        // The umask in the name gives each case a fresh output; a reused one would test the rule
        // for existing files instead.
        const std::string out = dir / (std::string("new-") + c.umask);
        const CommandResult r = bbtest::RunCommand(std::string("umask ") + c.umask + " && " + BLOCKBENCH_CLI + " " +
                                                   c.command + " " + in + " " + ShellQuote(out));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(modeOf(out), c.mode) << c.umask;
    }
    const std::string kept = dir / "kept";
    bbtest::WriteFile(kept, std::string("old"));
    // 0604 is a mode that umask 077 cannot give a new file, which would get 0600. Finding it
    // afterwards therefore shows that the old mode was carried over.
    fs::permissions(kept, fs::perms(0604));
    const CommandResult r = bbtest::RunCommand(std::string("umask 077 && ") + BLOCKBENCH_CLI + " compress synlz " + in +
                                               " " + ShellQuote(kept));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(modeOf(kept), fs::perms(0604));
    // Without this check, a program that left the old file untouched would pass the mode test.
    EXPECT_NE(bbtest::ReadFile(kept), bbtest::ToBytes("old"));
}

// zlib's bare text says whose it is and which file it read.
TEST(CliConvert, ZLibFailureNamesTheCodecAndTheFile) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "medium.json.zlib", std::string("not a zlib stream"));
    const CommandResult r = bbtest::RunCommand("cd " + ShellQuote(dir.path().string()) + " && " + BLOCKBENCH_CLI +
                                               " decompress zlib medium.json.zlib out.json");
    EXPECT_EQ(r.status, 1);
    // The name appears as it was typed, relative to the current directory, after the codec's name.
    EXPECT_EQ(r.err, "ZLib: medium.json.zlib: data error.\n");
}

}  // namespace
