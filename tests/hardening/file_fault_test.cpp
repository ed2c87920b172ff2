// Whole runs whose files cannot be read or written: what the user is told, which report lines
// and files stay behind, and that the source file is never touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/run.h"
#include "core/files.h"
#include "support/test_support.h"
#include "support/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using bbtest::Bytes;

// Stands in for the window's report. Each line is copied into an owned string, because the view
// passed in need not outlive the call.
class RecordingReport : public bb::ReportBox {
public:
    void AppendLine(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

// Names only, without descending into subfolders. A set makes two listings comparable whatever
// order the directory is read in.
std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// Each test gets a new fixture object, hence an empty folder and an empty report. Run turns a
// bb::Error into its message, and the tests then compare that message, the report lines and the
// files left in the folder.
class FileFault : public ::testing::Test {
protected:
    // The SynLZ row is the one that needs nothing outside this program.
    const bb::WindowRow& row_ = *bb::FindWindowCodec("SynLZ")->window;
    // Must stay declared before the three paths: members are initialised in declaration order, and
    // the paths are built from this folder.
    bbtest::TempDir dir_;
    const std::string source_ = dir_ / "data.json";
    const std::string compressed_ = dir_ / "data.json.synlz";
    // The run is given only the source path and derives both output names itself, so these strings
    // must match its naming: the container appends the label to the full name, while the restored
    // file puts it before the extension.
    const std::string restored_ = dir_ / "data.synlz.json";
    const Bytes content_ = bbtest::ToBytes(R"({"a":[1,2,3],"b":"abcabcabcabcabcabcabc","c":[1,2,3]})");
    RecordingReport report_;

    // Runs with a loop count of 2 and returns the error's message, or "" when the run succeeded.
    std::string Run(const std::string& path) {
        // Only bb::Error becomes a return value. Any other exception leaves the method and fails
        // the test.
        try {
            bb::RunBenchmark(
                row_, path, [] { return 2; }, report_);
        } catch (const bb::Error& e) {
            return e.what();
        }
        return "";
    }

    std::vector<std::string> Lines(std::initializer_list<const char*> kinds) const {
        std::vector<std::string> lines;
        for (const char* kind : kinds) lines.push_back(std::string(row_.label) + kind);
        return lines;
    }

    // Time lines end in a varying count of milliseconds; compare them up to the colon.
    static std::vector<std::string> Heads(const std::vector<std::string>& lines) {
        std::vector<std::string> heads;
        // A line without a colon becomes "": find returns npos, npos + 1 wraps to 0, and substr(0,
        // 0) is empty. The blank line that closes a successful report is therefore compared as "".
        for (const std::string& line : lines) heads.push_back(line.substr(0, line.find(':') + 1));
        return heads;
    }
};

TEST_F(FileFault, SourceThatCannotBeOpenedLeavesNothing) {
    fs::create_directory(dir_ / "folder.json");
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {dir_ / "missing.json", "No such file or directory"},
        {dir_ / "folder.json", "Is a directory"},
        {dir_ / "nowhere/data.json", "No such file or directory"},
        {"", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("source \"" + c.path + "\"");
        // Taken anew for each case, after folder.json exists, so that the comparison shows only
        // what the run itself added or removed.
        const std::set<std::string> before = Listing(dir_.path());
        EXPECT_EQ(Run(c.path), "Cannot open file \"" + bb::AbsolutePath(c.path) + "\". " + c.reason);
        EXPECT_TRUE(report_.lines.empty());
        EXPECT_EQ(Listing(dir_.path()), before);
    }
}

TEST_F(FileFault, RelativeSourcePathIsReportedAbsolute) {
    const fs::path previous = fs::current_path();
    // The working folder belongs to the whole process, so it is put back before the assertion. Run
    // returns a bb::Error as text, so a refused source still reaches that line.
    fs::current_path(dir_.path());
    const std::string message = Run("missing.json");
    fs::current_path(previous);
    EXPECT_EQ(message,
              "Cannot open file \"" + (dir_.path() / "missing.json").string() + "\". No such file or directory");
}

TEST_F(FileFault, CompressedPathBlockedByFolder) {
    bbtest::WriteFile(source_, content_);
    fs::create_directory(compressed_);
    EXPECT_EQ(Run(source_), "Cannot create file \"" + compressed_ + "\". Is a directory");
    // The compress line without a decompress line shows the order of a run: the container file is
    // created after the compress loops have been reported and before decompression is.
    EXPECT_EQ(Heads(report_.lines), Lines({" compress:"}));
    EXPECT_TRUE(fs::is_directory(compressed_));
    EXPECT_TRUE(fs::is_empty(compressed_));
    EXPECT_FALSE(fs::exists(restored_));
    EXPECT_EQ(bbtest::ReadFile(source_), content_);
}

// A device is no place for a container: refused before the loops run, the link left as it was.
TEST_F(FileFault, CompressedPathOnADeviceIsRefused) {
    // The link needs a real device behind it; without one the run would meet a dangling link and
    // fail for another reason.
    ASSERT_TRUE(fs::exists("/dev/full"));
    bbtest::WriteFile(source_, content_);
    fs::create_symlink("/dev/full", compressed_);
    EXPECT_EQ(Run(source_), "Cannot create file \"" + compressed_ + "\". Not a regular file: it is a character device");
    // Unlike a folder in the way, which is noticed only when the file is created, a device is
    // refused before any line is reported.
    EXPECT_TRUE(report_.lines.empty());
    EXPECT_TRUE(fs::is_symlink(compressed_));
    EXPECT_FALSE(fs::exists(restored_));
    EXPECT_EQ(bbtest::ReadFile(source_), content_);
}

// Either output path naming the source (a hard link, a symbolic link) is refused once the source is
// read and before the loops run: the source would otherwise be replaced by the container.
TEST_F(FileFault, OutputThatIsTheSourceIsRefused) {
    for (const std::string& output : {compressed_, restored_}) {
        for (const bool hard : {true, false}) {
            SCOPED_TRACE(output + (hard ? " hard link" : " symbolic link"));
            bbtest::WriteFile(source_, content_);
            // The symbolic link's target is relative and is resolved from the link's own folder,
            // so it names the source beside it.
            if (hard) fs::create_hard_link(source_, output);
            else fs::create_symlink("data.json", output);
            // Listed after the link is made, so the link itself has to survive the refused run
            // too.
            const std::set<std::string> before = Listing(dir_.path());
            EXPECT_EQ(Run(source_),
                      "Cannot create file \"" + output + "\". The output is the source file \"" + source_ + "\"");
            EXPECT_TRUE(report_.lines.empty());
            EXPECT_EQ(bbtest::ReadFile(source_), content_);
            EXPECT_EQ(Listing(dir_.path()), before);
            // Removes the link and not the source behind it. The next pass creates a link under
            // the same name, which would fail if this one were still there.
            fs::remove(output);
        }
    }
}

TEST_F(FileFault, CompressedPathInMissingFolder) {
    bbtest::WriteFile(source_, content_);
    // The link exists but its target's folder does not, so the failure comes only when the file is
    // created, after the compress loops.
    fs::create_symlink(dir_ / "gone/data.json.synlz", compressed_);
    EXPECT_EQ(Run(source_), "Cannot create file \"" + compressed_ + "\". No such file or directory");
    EXPECT_EQ(Heads(report_.lines), Lines({" compress:"}));
    EXPECT_EQ(bbtest::ReadFile(source_), content_);
}

TEST_F(FileFault, RestoredPathBlockedByFolderKeepsTheContainer) {
    bbtest::WriteFile(source_, content_);
    fs::create_directory(restored_);
    EXPECT_EQ(Run(source_), "Cannot create file \"" + restored_ + "\". Is a directory");
    // Both loops have been reported by the time the restored file is created, but the total line
    // has not.
    EXPECT_EQ(Heads(report_.lines), Lines({" compress:", " decompress:"}));
    ASSERT_TRUE(fs::is_regular_file(compressed_));
    EXPECT_TRUE(fs::is_empty(restored_));
    EXPECT_EQ(bbtest::ReadFile(source_), content_);

    // What stays behind is the whole container: it restores the source.
    bb::MemoryStream container;
    // Reading the container back with a fresh scratch proves that the file alone is enough to
    // restore the source.
    container.LoadFromFile(compressed_);
    bb::MemoryStream restored;
    bb::RunScratch scratch;
    row_.Decompress(container, restored, scratch);
    EXPECT_EQ(bbtest::ContentOf(restored), content_);
}

TEST_F(FileFault, EmptySourceEndsWithDivisionByZeroAfterBothFiles) {
    bbtest::WriteFile(source_, Bytes{});
    EXPECT_EQ(Run(source_), "Division by zero");
    // The total line is present and the size line is not: the error strikes between them, when
    // both files are already written.
    EXPECT_EQ(Heads(report_.lines), Lines({" compress:", " decompress:", " total:"}));
    EXPECT_TRUE(fs::is_regular_file(compressed_));
    // Even for empty input the container has bytes, since the SynLZ frame holds a block length and
    // a header.
    EXPECT_GT(fs::file_size(compressed_), 0u);
    ASSERT_TRUE(fs::is_regular_file(restored_));
    EXPECT_EQ(fs::file_size(restored_), 0u);
    EXPECT_EQ(fs::file_size(source_), 0u);
}

TEST_F(FileFault, UnreadableSourceIsRefused) {
    if (bbtest::RanAsUnprivilegedUser()) return;  // root reads every file
    bbtest::WriteFile(source_, content_);
    fs::permissions(source_, fs::perms::none);
    EXPECT_EQ(Run(source_), "Cannot open file \"" + source_ + "\". Permission denied");
    EXPECT_TRUE(report_.lines.empty());
    EXPECT_EQ(Listing(dir_.path()), std::set<std::string>{"data.json"});
    // Access has to come back before the next line, because ReadFile throws on a file it cannot
    // open.
    fs::permissions(source_, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(bbtest::ReadFile(source_), content_);
}

TEST_F(FileFault, SuccessfulRunAfterAFaultOverwritesBothFiles) {
    bbtest::WriteFile(source_, content_);
    fs::create_directory(restored_);
    // This run fails on the restored file but leaves a container behind, so the second run has an
    // existing file to overwrite.
    EXPECT_NE(Run(source_), "");
    fs::remove(restored_);
    // The recorder only ever appends, so the first run's lines would otherwise be compared along
    // with the second's.
    report_.lines.clear();
    EXPECT_EQ(Run(source_), "");
    std::vector<std::string> expected = Lines({" compress:", " decompress:", " total:", " size:"});
    expected.push_back("");
    EXPECT_EQ(Heads(report_.lines), expected);
    EXPECT_EQ(bbtest::ReadFile(restored_), content_);
    EXPECT_EQ(bbtest::ReadFile(source_), content_);
}

}  // namespace
