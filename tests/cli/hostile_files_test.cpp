// Files that are not what a benchmark expects, through the real command line: inputs that would
// block, never end or read empty, outputs that are devices, FIFOs, links or the input itself, and
// a standard output that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using bbtest::CommandResult;
using bbtest::ShellQuote;

// Every command under a time limit: a FIFO that blocked the program would otherwise hang the test.
CommandResult CliIn(const fs::path& dir, const std::string& args) {
    return bbtest::RunCommand("cd " + ShellQuote(dir.string()) + " && timeout -s KILL 60 " + BLOCKBENCH_CLI + " " +
                              args);
}

std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// What stands at a path without following it: kind and, for a link, its target.
std::string Describe(const fs::path& path) {
    const fs::file_status status = fs::symlink_status(path);
    if (fs::is_symlink(status)) return "link to " + fs::read_symlink(path).string();
    return std::to_string(static_cast<int>(status.type()));
}

bool MakeDeviceNode(const fs::path& path) {
    return ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;  // the null device
}

// A hostile thing put where a command writes.
struct HostileThing {
    const char* name;
    std::function<void(const fs::path& at, const fs::path& input)> make;
    std::string reason;  // in the message; {same} stands for the command's same-file text
    bool needsRoot = false;
    bool itself = false;  // the output named as the input itself
};

std::vector<HostileThing> HostileThings() {
    return {
        {"device node", [](const fs::path& at, const fs::path&) { ASSERT_TRUE(MakeDeviceNode(at)); },
         "Not a regular file: it is a character device", true},
        {"FIFO", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); },
         "Not a regular file: it is a FIFO"},
        // Standard output is the test's pipe, so the link ends at a FIFO.
        {"link to /proc/self/fd/1",
         [](const fs::path& at, const fs::path&) { fs::create_symlink("/proc/self/fd/1", at); },
         "Not a regular file: it is a FIFO"},
        {"link to /dev/null", [](const fs::path& at, const fs::path&) { fs::create_symlink("/dev/null", at); },
         "Not a regular file: it is a character device"},
        {"directory", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }, "Is a directory"},
        {"hard link to the input", [](const fs::path& at, const fs::path& input) { fs::create_hard_link(input, at); },
         "{same}"},
        {"link to the input",
         [](const fs::path& at, const fs::path& input) { fs::create_symlink(input.filename(), at); }, "{same}"},
        {"the input itself", [](const fs::path&, const fs::path&) {}, "{same}", false, true},
    };
}

struct OutputCommand {
    const char* args;  // IN is the input, OUT the output
    const char* input;
    const char* output;
    const char* same;  // what this command says of an output that is the input
};

const OutputCommand kOutputCommands[] = {
    {"compress lz4 IN OUT", "in.json", "out.lz4", "is the same file as the input"},
    {"decompress synlz IN OUT", "in.json.synlz", "back.json", "is the same file as the input"},
    {"run -n 1 lz4 IN", "in.json", "in.json.lz4", "The output is the source file"},
    {"run -n 1 lz4 IN", "in.json", "in.lz4.json", "The output is the source file"},
    {"compare --codecs lz4 --time 0 --chart OUT IN", "in.svg", "chart.svg", "The output is the source file"},
};

// One command writing onto one thing, in a folder of its own: the command fails, naming the path
// and why, and the input, the thing and the folder's names stay as they were.
void ExpectRefusedAndNothingReplaced(const OutputCommand& command, const HostileThing& thing) {
    const std::string outName = thing.itself ? command.input : command.output;
    SCOPED_TRACE(std::string(command.args) + " onto " + thing.name + " at " + outName);
    bbtest::TempDir dir;
    const fs::path input = dir.path() / command.input;
    const bbtest::Bytes source = bbtest::SampleJson();
    bbtest::WriteFile(input, source);
    if (std::string(command.args).starts_with("decompress")) {
        ASSERT_EQ(CliIn(dir.path(), "compress synlz " + std::string(command.input) + " x.tmp").status, 0);
        fs::rename(dir.path() / "x.tmp", input);
    }
    const bbtest::Bytes inputBytes = bbtest::ReadFile(input);
    const fs::path output = dir.path() / outName;
    thing.make(output, input);
    if (::testing::Test::HasFatalFailure()) return;
    const std::string described = Describe(output);
    const std::set<std::string> before = Listing(dir.path());

    std::string args = command.args;
    args.replace(args.find("IN"), 2, command.input);
    if (const std::size_t at = args.find("OUT"); at != std::string::npos) args.replace(at, 3, outName);
    const CommandResult r = CliIn(dir.path(), args);

    EXPECT_EQ(r.status, 1) << r.err;
    const std::string reason = thing.reason == "{same}" ? command.same : thing.reason;
    EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(output.string()), std::string::npos) << r.err;
    EXPECT_EQ(bbtest::ReadFile(input), inputBytes);
    EXPECT_EQ(Describe(output), described);
    // A directory is refused when the run comes to save there; what was saved before stays.
    const bool laterFile = thing.reason == "Is a directory" && outName == "in.lz4.json";
    if (!laterFile) {
        EXPECT_EQ(Listing(dir.path()), before);
    }
}

// Each hostile thing put where a command writes: the command must fail, naming the path and why,
// and leave the input, the thing itself and the folder's names exactly as they were.
TEST(HostileOutputs, AreRefusedAndNothingIsReplaced) {
    const std::vector<HostileThing> things = HostileThings();
    const bool root = ::geteuid() == 0;
    bool skipped = false;
    for (const OutputCommand& command : kOutputCommands) {
        for (const HostileThing& thing : things) {
            // run's outputs are named after its input, never the input itself.
            const bool hasOut = std::string(command.args).find("OUT") != std::string::npos;
            if (thing.itself && !hasOut) continue;
            if (thing.needsRoot && !root) {
                skipped = true;
                continue;
            }
            ExpectRefusedAndNothingReplaced(command, thing);
            if (HasFatalFailure()) return;
        }
    }
    if (skipped) GTEST_SKIP() << "not root: no device node could be made (mknod), the other cases ran";
}

// Each input that is not a regular file is refused by every command, naming it and saying what it
// is; none blocks, none is read (records of /dev/zero once ran to 2 GiB first), and none is
// passed over in silence beside a good file. Files of /proc, whose size reads 0, are read to their
// end.
TEST(HostileInputs, AreRefusedWithoutBlockingOrReadWhole) {
    bbtest::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0666), 0);
    fs::create_symlink("fifo", dir.path() / "link-to-fifo");
    fs::create_directory(dir.path() / "folder");
    bbtest::WriteFile(dir / "good.json", bbtest::SampleJson());
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {dir / "fifo", "Not a regular file: it is a FIFO"},
        {dir / "link-to-fifo", "Not a regular file: it is a FIFO"},
        {"/dev/zero", "Not a regular file: it is a character device"},
        {"/dev/null", "Not a regular file: it is a character device"},
        {dir / "folder", "Is a directory"},
    };
    for (const Case& c : cases) {
        for (const std::string command : {"run -n 1 lz4 ", "compress lz4 ", "compare --codecs lz4 --time 0 ",
                                          "compare --codecs lz4 --time 0 --records lines ",
                                          "compare --codecs lz4 --time 0 --records files "}) {
            if (command.starts_with("compare") && c.reason == "Is a directory") continue;  // compare walks folders
            SCOPED_TRACE(command + c.path);
            std::string after;  // compress's output; a good file after the records' bad one
            if (command.starts_with("compress")) after = " " + ShellQuote(dir / "out");
            if (command.find("--records") != std::string::npos) after = " good.json";
            const CommandResult r = CliIn(dir.path(), command + ShellQuote(c.path) + after);
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find("Cannot open file \"" + c.path + "\". " + c.reason + ".\n"), std::string::npos)
                << r.err;
            EXPECT_FALSE(fs::exists(dir / "out"));
            // run's note on a file without an extension belongs to a run that wrote its files.
            EXPECT_EQ(r.err.find("note:"), std::string::npos) << r.err;
            if (command.find("--records") != std::string::npos) {
                EXPECT_EQ(r.out, "");
            }
        }
    }

    // Saved runs are opened as inputs are: each run report reads and compare's baseline.
    bbtest::WriteFile(dir / "in.json", bbtest::SampleJson());
    const CommandResult base = CliIn(dir.path(), "compare --codecs lz4 --time 0 --format json in.json");
    ASSERT_EQ(base.status, 0) << base.err;
    bbtest::WriteFile(dir / "base.json", base.out);
    for (const Case& c : cases) {
        for (const std::string command :
             {"report ", "report base.json ", "compare --codecs lz4 --time 0 in.json --baseline "}) {
            SCOPED_TRACE(command + c.path);
            const CommandResult r = CliIn(dir.path(), command + ShellQuote(c.path));
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find("Cannot open file \"" + c.path + "\". " + c.reason + ".\n"), std::string::npos)
                << r.err;
        }
    }

    // /proc/self/status is the program's own; whatever it holds, it is not empty.
    const CommandResult packed = CliIn(dir.path(), "compress lz4 /proc/self/status status.lz4");
    ASSERT_EQ(packed.status, 0) << packed.err;
    ASSERT_EQ(CliIn(dir.path(), "decompress lz4 status.lz4 status").status, 0);
    const bbtest::Bytes status = bbtest::ReadFile(dir / "status");
    EXPECT_EQ(std::string(status.begin(), status.begin() + std::min<std::size_t>(5, status.size())), "Name:");

    const CommandResult compared = CliIn(dir.path(), "compare --codecs lz4 --time 0 --format csv /proc/cpuinfo");
    ASSERT_EQ(compared.status, 0) << compared.err;
    EXPECT_NE(compared.out.find("/proc/cpuinfo,LZ4,"), std::string::npos) << compared.out;
    EXPECT_EQ(compared.out.find("/proc/cpuinfo,LZ4,0,"), std::string::npos) << compared.out;
}

// Results that could not be written are a failure of every command, told on standard error.
TEST(HostileOutputs, FullStandardOutputFailsEveryCommand) {
    ASSERT_TRUE(fs::exists("/dev/full"));
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "in.json", bbtest::SampleJson());
    for (const std::string args : {"--help", "--version", "list", "run --help", "run -n 1 lz4 in.json",
                                   "compare --codecs lz4 --time 0 in.json"}) {
        SCOPED_TRACE(args);
        const CommandResult r = CliIn(dir.path(), args + " >/dev/full");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("blockbench-cli: cannot write standard output: "), std::string::npos) << r.err;
    }
    // A closed standard output fails the command that prints, not one that prints nothing.
    EXPECT_EQ(CliIn(dir.path(), "list >&-").status, 1);
    const CommandResult quiet = CliIn(dir.path(), "compress lz4 in.json out.lz4 >&-");
    EXPECT_EQ(quiet.status, 0) << quiet.err;
}

}  // namespace
