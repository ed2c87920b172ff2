/*
 * Runs the current gtest case a second time under another user id when the process is root. The
 * parent prepares a temporary folder, copies into it whatever other users cannot reach, and starts
 * its own binary through a shell command with a filter naming that one case. The folder travels in
 * an environment variable, which path lookups in the child consult. In the child the root check
 * fails, so the test body runs there and its output decides the parent's result.
 */
#include "support/unprivileged.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "support/test_support.h"

namespace bbtest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCopiesVariable = "BBTEST_UNPRIVILEGED_COPIES";
constexpr const char* kNobody = "65534";

// Whether someone who is neither owner nor in the group can reach the file: every folder above it
// searchable by others, and the file itself readable (and, for a program, executable) by them.
bool OthersReach(const fs::path& file, bool program) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return false;
    if ((info.st_mode & S_IROTH) == 0 || (program && (info.st_mode & S_IXOTH) == 0)) return false;
    // One closed folder is enough to refuse: for /root/build/t, a /root of mode 0700 lacks
    // S_IXOTH. The root folder is its own parent, so the break is what ends the climb.
    for (fs::path folder = file.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if (::stat(folder.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) return false;
        if (folder == folder.root_path()) break;
    }
    return true;
}

// The file itself when others reach it, else a copy in `folder` under its own name.
std::string Reachable(const fs::path& file, const fs::path& folder, bool program) {
    // The child starts in /, where a relative path would name something else.
    const fs::path absolute = fs::absolute(file);
    if (OthersReach(absolute, program)) return absolute.string();
    const fs::path copy = folder / absolute.filename();
    fs::copy_file(absolute, copy, fs::copy_options::overwrite_existing);
    // A copy can inherit a closed mode such as 0700 from its source, so 0755 is set explicitly.
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    return copy.string();
}

// A sanitizer's options may name a suppressions file; the child must be able to read it too.
std::string ReachableSanitizerOptions(const char* variable, const fs::path& folder) {
    const char* value = std::getenv(variable);
    if (value == nullptr) return "";
    std::string options = value;
    const std::string key = "suppressions=";
    const std::size_t at = options.find(key);
    if (at != std::string::npos) {
        // In "suppressions=/root/s.txt:a=1" only "/root/s.txt" is replaced; without a colon the
        // value runs to the end.
        const std::size_t start = at + key.size();
        const std::size_t end = options.find(':', start);
        const std::string file = options.substr(start, end == std::string::npos ? end : end - start);
        options.replace(start, file.size(), Reachable(file, folder, false));
    }
    return std::string(variable) + "=" + ShellQuote(options) + " ";
}

}  // namespace

bool RanAsUnprivilegedUser(std::initializer_list<std::string> programs) {
    if (::geteuid() != 0) return false;
    // Fixtures, copies and the child's temporary files: a folder everyone can enter and write.
    const TempDir shared;
    fs::permissions(shared.path(), fs::perms::all | fs::perms::sticky_bit);
    const fs::path copies = shared.path() / "programs";
    fs::create_directory(copies);
    // Set explicitly because the umask may have removed access for others at creation.
    fs::permissions(copies, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);

    // The link is resolved here, since in another process /proc/self/exe names that process's
    // binary.
    const std::string self = Reachable(fs::read_symlink("/proc/self/exe"), copies, true);
    for (const std::string& program : programs) Reachable(program, copies, true);
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
    std::string environment = std::string("TMPDIR=") + ShellQuote(shared.path().string()) + " " + kCopiesVariable +
                              "=" + ShellQuote(copies.string()) + " ";
    for (const char* variable : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
        environment += ReachableSanitizerOptions(variable, copies);
    // Supplementary groups are cleared because root's could still grant access. Colour is off so
    // that the search for the PASSED line below finds plain text.
    const CommandResult child = RunCommand("cd / && env " + environment + "setpriv --reuid=" + kNobody +
                                           " --regid=" + kNobody + " --clear-groups -- " + ShellQuote(self) +
                                           " --gtest_filter=" + ShellQuote(filter) + " --gtest_color=no");
    EXPECT_EQ(child.status, 0) << "as the user nobody:\n" << child.out << child.err;
    // A filter that matches nothing, or a skipped test, can still exit with 0, so the count is
    // checked too.
    EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << "the test did not run as the user nobody:\n"
                                                                        << child.out << child.err;
    return true;
}

std::string ReachablePath(const std::string& program) {
    const char* copies = std::getenv(kCopiesVariable);
    if (copies == nullptr) return program;
    const fs::path copy = fs::path(copies) / fs::path(program).filename();
    // With an error code, a failed lookup yields false and the original path instead of an
    // exception.
    std::error_code error;
    return fs::exists(copy, error) ? copy.string() : program;
}

}  // namespace bbtest
