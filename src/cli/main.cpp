// blockbench-cli: the benchmark run and single codec steps from the command line.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "bench/run.h"
#include "cli/compare_command.h"
#include "cli/list_command.h"
#include "core/heap.h"

namespace {

constexpr const char* kUsage =
    "Usage:\n"
    "  blockbench-cli run [-n LOOPS] CODEC FILE\n"
    "      Benchmark CODEC on FILE as the window does: compress and decompress LOOPS times\n"
    "      (default 1000), write FILE.<ext> and the restored file, print the report lines.\n"
    "  blockbench-cli compress CODEC IN OUT\n"
    "  blockbench-cli decompress CODEC IN OUT\n"
    "      One call of CODEC's step: IN whole into the container (or restored bytes) OUT.\n"
    "  blockbench-cli compare [--codecs LIST] [--time SECONDS] [--loops N]\n"
    "                         [--format table|markdown|csv|json] [--chart FILE.svg] FILE...\n"
    "      Every codec (or LIST, comma-separated, memcpy allowed) on every FILE in memory: each step\n"
    "      repeated at least N times (default 1) and SECONDS (default 1), the fastest one counting;\n"
    "      prints sizes, ratio, MB/s and whether the restored bytes match.\n"
    "  blockbench-cli list\n"
    "      Every codec compare can measure: its levels, library and version.\n"
    "  blockbench-cli --help\n"
    "\n"
    "CODEC is one of LZO, Snappy, SynLZ, LZ4, QuickLZ, ZLib (any case).\n";

class StdoutReport final : public bb::ReportBox {
public:
    void AppendLine(std::string_view line) override {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
};

int Usage(const std::string& problem) {
    if (!problem.empty()) std::cerr << "blockbench-cli: " << problem << "\n";
    std::cerr << kUsage;
    return 2;
}

const bb::CodecEntry* Codec(const std::string& name) { return bb::FindCodec(name); }

int Run(const std::vector<std::string>& args) {
    std::int32_t loops = 1000;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-n") {
            if (i + 1 >= args.size()) return Usage("-n needs a loop count");
            const std::string& text = args[++i];
            const char* end = text.data() + text.size();
            auto [ptr, ec] = std::from_chars(text.data(), end, loops);
            if (ec != std::errc() || ptr != end) return Usage("not a 32-bit loop count: " + text);
        } else {
            rest.push_back(args[i]);
        }
    }
    if (rest.size() != 2) return Usage("run takes a codec and a file");
    const bb::CodecEntry* row = Codec(rest[0]);
    if (row == nullptr) return Usage("unknown codec: " + rest[0]);
    StdoutReport report;
    bb::RunBenchmark(
        *row, rest[1], [loops] { return loops; }, report);
    return 0;
}

int Convert(bb::Direction direction, const std::vector<std::string>& args) {
    if (args.size() != 3) return Usage("compress and decompress take a codec, an input and an output");
    const bb::CodecEntry* row = Codec(args[0]);
    if (row == nullptr) return Usage("unknown codec: " + args[0]);
    bb::ConvertFile(*row, direction, args[1], args[2]);
    return 0;
}

int Compare(const std::vector<std::string>& args) {
    bb::CompareOptions options;
    try {
        options = bb::ParseCompareArgs(args, bb::Catalogue());
    } catch (const bb::UsageError& e) {
        return Usage(e.what());
    }
    options.progress = ::isatty(STDERR_FILENO) != 0;
    return bb::RunCompare(options, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
    bb::KeepFreedMemory();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage("");
    const std::string command = args.front();
    args.erase(args.begin());
    try {
        if (command == "--help" || command == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (command == "run") return Run(args);
        if (command == "compress") return Convert(bb::Direction::Compress, args);
        if (command == "decompress") return Convert(bb::Direction::Decompress, args);
        if (command == "compare") return Compare(args);
        if (command == "list") return args.empty() ? bb::RunList(std::cout) : Usage("list takes no arguments");
        return Usage("unknown command: " + command);
    } catch (const std::exception& e) {
        std::cerr << bb::MessageText(e.what()) << "\n";
        return 1;
    }
}
