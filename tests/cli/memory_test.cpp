// What a run costs, through the real command line: a file measured in blocks held to a segment
// whatever its size, records held likewise, a step that cannot fit refused before anything runs,
// and a long run or a file held whole told of before it starts. Memory is the child's peak
// resident set (wait4), every run bounded by a timeout.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

struct ChildRun {
    int status = -1;     // the exit status; -1 when killed (timeout, or stopped once stopAt was seen)
    std::string out, err;
    long peakKB = 0;     // the child's peak resident set
    bool timedOut = false;
};

// Runs the command line with args in dir, its address space limited to limitBytes (0: none), and
// kills it after timeout seconds, or as soon as its standard error holds stopAt (when given).
ChildRun Spawn(const fs::path& dir, const std::vector<std::string>& args, int timeout, const std::string& stopAt = "",
          rlim_t limitBytes = 0) {
    ChildRun run;
    const std::string outPath = (dir / "stdout.txt").string();
    int errPipe[2];
    if (::pipe(errPipe) != 0) return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(127);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(errPipe[1], 2);
        ::close(errPipe[0]);
        if (limitBytes > 0) {
            const rlimit limit{limitBytes, limitBytes};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        std::vector<char*> argv{const_cast<char*>(BLOCKBENCH_CLI)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(BLOCKBENCH_CLI, argv.data());
        ::_exit(127);
    }
    ::close(errPipe[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    bool killed = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timedOut = true;
            break;
        }
        pollfd p{errPipe[0], POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(errPipe[0], buf, sizeof buf);
        if (n <= 0) break;
        run.err.append(buf, static_cast<std::size_t>(n));
        if (!stopAt.empty() && run.err.find(stopAt) != std::string::npos) break;
    }
    if (run.timedOut || !stopAt.empty()) {
        ::kill(pid, SIGKILL);
        killed = true;
    }
    ::close(errPipe[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.peakKB = usage.ru_maxrss;
    run.status = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const bbtest::Bytes out = bbtest::ReadFile(outPath);
    run.out.assign(out.begin(), out.end());
    return run;
}

void Sparse(const fs::path& path, off_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

bool Sanitized() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

TEST(RunCost, HostileRunsStayBoundedOrAreRefusedOrToldOfBeforeTheyStart) {
    bbtest::TempDir dir;
    Sparse(dir.path() / "sparse.bin", off_t{300} << 20);
    bbtest::WriteFile(dir.path() / "small.bin", bbtest::RandomBytes(1 << 16, 3));
    {
        std::string lines;
        char line[16];
        for (int i = 0; i < 300000; ++i) {
            std::snprintf(line, sizeof line, "l%06d\n", i % 100000);
            lines += line;
        }
        bbtest::WriteFile(dir.path() / "lines.txt", lines);
    }
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exit;                         // -1: stopped once `stopAt` was seen
        long maxPeakMB;                   // 0: not checked
        std::vector<std::string> err;     // words on standard error
        std::string out;                  // a word on standard output ("" none; "-": nothing at all)
        std::string stopAt;
        rlim_t addressSpace = 0;
        bool unsanitizedOnly = false;  // the sanitizers' runtime would change what is shown
    };
    const Case cases[] = {
        // Read a segment at a time: three segments' buffers, not the file's 300 MB and more.
        {"300 MB file in 1M blocks", {"compare", "--codecs", "memcpy", "--block", "1M", "--time", "0", "sparse.bin"},
         0, 250, {}, "memcpy", ""},
        // bzip2's bound adds some 600 bytes to every record: 300 thousand short lines would need
        // 160 MB of compressed room at once.
        {"300 thousand short lines with bzip2",
         {"compare", "--records", "lines", "--codecs", "bzip2", "--time", "0", "lines.txt"}, 0, 130, {}, "bzip2", "", 0,
         // Under the sanitizers bzip2's 7 MB of state made and freed for each of the 300 thousand
         // records goes through their allocator: minutes, and the memory it shows is theirs.
         true},
        // Each thread's xz:9 state is some 700 MB: four of them cannot fit in 1.5 GB of address space.
        {"xz:9 x 4 threads in 1.5 GB",
         {"compare", "--codecs", "xz:9", "--threads", "4", "--block", "1K", "small.bin"}, 1, 0,
         {"out of memory: xz:9 x 4 threads on small.bin needs about", "of codec state on each thread", "is available",
          "give fewer --threads", "nothing was measured"},
         "-", "", rlim_t{1500} << 20, true},  // the sanitizers' runtime needs the address space
        // Some 65536 blocks of one byte per step, every codec: minutes, said before the first step
        // (hours on a loaded machine under the sanitizers, so the unit is not asked for).
        {"every codec on one-byte blocks", {"compare", "--codecs", "all", "--block", "1", "small.bin"}, -1, 0,
         {"this run will take about", "; most of it "}, "-", " on small.bin (about "},
        // Whole, the file is held: said before the first step.
        {"300 MB file whole", {"compare", "--codecs", "memcpy", "--time", "0", "sparse.bin"}, -1, 0,
         {"sparse.bin: measured whole, as one block, so all 315 MB of it is held in memory"}, "-", "give --block SIZE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.unsanitizedOnly && Sanitized()) continue;  // each case says why
        const ChildRun run = Spawn(dir.path(), c.args, 120, c.stopAt, c.addressSpace);
        ASSERT_FALSE(run.timedOut) << run.err;
        EXPECT_EQ(run.status, c.exit) << run.err;
        if (c.maxPeakMB > 0 && !Sanitized()) {
            EXPECT_LT(run.peakKB / 1024, c.maxPeakMB);
        }
        for (const std::string& word : c.err) EXPECT_NE(run.err.find(word), std::string::npos) << word << "\n" << run.err;
        if (c.out == "-") {
            EXPECT_EQ(run.out, "");
        } else if (!c.out.empty()) {
            EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        }
    }
}

}  // namespace
