// blockbench-cli: the benchmark run and single codec steps from the command line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <blockbench_version.h>
#include <unistd.h>

#include "bench/catalogue/catalogue.h"
#include "bench/run.h"
#include "cli/choose_args.h"
#include "cli/choose_command.h"
#include "cli/codec_names.h"
#include "cli/compare_command.h"
#include "cli/list_command.h"
#include "cli/report_command.h"
#include "core/files.h"
#include "core/numbers.h"
#include "formats/library_loader.h"
#include "formats/library_steps.h"
#include "core/heap.h"

namespace {

// The default of 1000 is written out here and set again as the initial loop count in Run; the two
// have to change together.
constexpr const char* kRunUsage =
    "  blockbench-cli run [-n LOOPS] CODEC FILE\n"
    "      Benchmark CODEC on FILE as the window does: compress and decompress LOOPS times\n"
    "      (default 1000), write FILE.<ext> and the restored file, print the report lines.\n"
    "      -n5, -n 5, --loops 5 and --loops=5 are the same; LOOPS reads as the window's box does:\n"
    "      signed decimal, or hexadecimal after $ or 0x (-n '$1F'); 0 or less runs no step.\n";
constexpr const char* kConvertUsage =
    "  blockbench-cli compress CODEC IN OUT\n"
    "  blockbench-cli decompress CODEC IN OUT\n"
    "      One call of CODEC's step: IN whole into the container (or restored bytes) OUT. OUT is\n"
    "      written under a temporary name and renamed, so a failure leaves no OUT; a new OUT gets\n"
    "      the mode the umask gives, an existing one keeps its mode. OUT may not be IN itself.\n";

std::string ReportUsage() {
    // The 24 is the column where the options start: two blanks, the 21 characters of
    // "blockbench-cli report" and one more blank. The continuation lines written out here are
    // indented by the same amount.
    return "  blockbench-cli report [--format table|markdown|csv|json|html] [--chart FILE.svg]\n"
           "                        [--vary threads|block | --merge]\n" +
           bb::ChooseOptionsSynopsis(24) +
           "                        RUN.json...\n"
           "      Several compare runs (--format json; other machines, library versions, times) side by\n"
           "      side: rows matched by file name and size, codec, level, block size, threads, records and\n"
           "      dictionary, one column group per run, each speed's change against the first run (~:\n"
           "      within both runs' spreads). Rows not in every run are listed after the table. --vary\n"
           "      makes a column group per run and thread count (or block size) and matches rows alike\n"
           "      but for it, to show the scaling. --chart draws each run's Pareto front. The choosing\n"
           "      options (see choose) end the table, Markdown and HTML with the choice over each run.\n"
           "      --merge joins the shards of one split (compare's K/N, every K given once) into one run:\n"
           "      bytes summed exactly, the \"all files\" rows and the sample's intervals made again over\n"
           "      every shard; speeds of joined rows only when all shards ran on one processor model.\n"
           "      --format json writes it as a run that report, --baseline and choose --from read.\n";
}

constexpr const char* kListUsage =
    "  blockbench-cli list\n"
    "      Every codec compare can measure: its levels, library and version.\n";
constexpr const char* kGeneralUsage =
    "  blockbench-cli --help | --version\n"
    "  blockbench-cli COMMAND --help\n";

// "CODEC is one of LZO, Snappy, ... (any case).": the window's rows, in the order of its buttons.
std::string CodecsLine() {
    std::string line = "CODEC is one of ";
    // The first codec is recognised by comparing its pointer with the front of the list, so the
    // separator goes before each later label and none trails: "LZO, Snappy".
    for (const bb::CatalogueCodec* codec : bb::WindowCodecs()) {
        if (codec != bb::WindowCodecs().front()) line += ", ";
        line += codec->window->label;
    }
    return line + " (any case).\n";
}

std::string FullUsage() {
    return std::string("Usage:\n") + kRunUsage + kConvertUsage + bb::CompareUsage() + bb::ChooseUsage() +
           ReportUsage() + kListUsage + kGeneralUsage + "\n" + CodecsLine();
}

// With codecs set, the line naming the accepted codecs follows after a blank line; run, compress
// and decompress ask for it because they take a CODEC word. The text is copied into the result, so
// callers may pass the c_str() of a temporary string.
std::string CommandUsage(const char* usage, bool codecs) {
    return std::string("Usage:\n") + usage + (codecs ? std::string("\n").append(CodecsLine()) : "");
}

// Receives the benchmark's report lines and prints them as they come. The count of lines is also
// how Run tells how far the benchmark got when a step throws.
class StdoutReport final : public bb::ReportBox {
public:
    // The view is written by its length, since it need not end in a null. Flushing after each line
    // shows it during a long run and keeps it ahead of later messages on the error stream. The
    // write results are not tested here: the stream's error flag stays set, and
    // FinishStandardOutput reads it at the end.
    void AppendLine(std::string_view line) override {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        ++lines;
    }
    int lines = 0;
};

// Ends a command whose words were wrong: everything goes to the error stream and the status is 2,
// which keeps it apart from the 1 of a command that failed while working. An empty problem prints
// the usage alone, as when the program is started without words.
int Usage(const std::string& problem, const std::string& usage) {
    if (!problem.empty()) std::cerr << "blockbench-cli: " << problem << "\n";
    std::cerr << usage;
    return 2;
}

// Help that was asked for is a result, so it goes to standard output with status 0, unlike the
// same text printed by Usage.
int Help(const std::string& usage) {
    std::cout << usage;
    return 0;
}

// --help or -h anywhere before "--".
bool WantsHelp(const std::vector<std::string>& args) {
    // The words are looked at without regard to their role, so "run -n --help" shows the help
    // instead of taking --help as the loop count. After "--" the same word is an ordinary name.
    for (const std::string& arg : args) {
        if (arg == "--") return false;
        if (arg == "--help" || arg == "-h") return true;
    }
    return false;
}

// A word that reads as an option: "-" alone is an ordinary name.
bool IsOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// Finds the window's row for a codec name, or throws UsageError, which Run and Convert answer with
// their usage and status 2. The window's codecs are tried first; the whole catalogue is searched
// only to choose the better of two messages.
const bb::WindowRow& Codec(const std::string& name) {
    if (const bb::CatalogueCodec* codec = bb::FindWindowCodec(name)) return *codec->window;
    std::vector<std::string_view> labels;
    std::string rows;
    for (const bb::CatalogueCodec* codec : bb::WindowCodecs()) {
        labels.push_back(codec->window->label);
        rows += (rows.empty() ? "" : ", ") + std::string(codec->window->label);
    }
    // A codec that list shows but that has no container of the window's: say where it is measured.
    if (const bb::CatalogueCodec* known = bb::FindCatalogueCodec(name); known != nullptr)
        throw bb::UsageError(std::string(known->name) +
                             " is in compare's catalogue, but run, compress and decompress use the window's six "
                             "rows and their containers: " +
                             rows + " (measure " + std::string(known->name) +
                             " with: blockbench-cli compare --codecs " + std::string(known->name) + " FILE)");
    throw bb::UsageError(bb::UnknownCodecMessage(name, labels));
}

// zlib's bare text ("data error") as the command line shows it: whose text and about which file.
[[noreturn]] void ThrowNamed(const bb::ZLibError& e, const bb::WindowRow& row, const std::string& file) {
    // Called from inside a catch handler. What it throws leaves that whole try block, so the
    // handler for bb::Error beside it does not see the new error and adds no second detail.
    throw bb::Error(std::string(row.label) + ": " + file + ": " + e.what());
}

// The stream texts of the window say neither which file nor why; a codec's step that ends in
// one gets the file it worked on and what the text means there. Other errors pass unchanged.
void AddStepDetail(const bb::Error& e, const bb::WindowRow& row, const std::string& file) {
    // An error that already carries a detail keeps it. Returning normally means there is nothing
    // to add, and the caller must then rethrow the error it holds.
    if (!bb::ErrorDetail(e).empty()) return;
    const std::string_view message = e.what();
    // Built piece by piece: g++ 12 at -O3 misreads "literal" + string as overlapping copies.
    std::string named(1, '"');
    named += bb::AbsolutePath(file);
    named += '"';
    // The three cases are recognised by the exact message text. If the wording changes where such
    // an error is thrown, the comparison stops matching and the detail disappears without any
    // other sign. The original text stays the message; the explanation goes into the detail, which
    // Failure prints on a second line.
    if (message == "Out of memory while expanding memory stream")
        throw bb::DetailedError(e.what(), std::string(row.label) + " on " + named +
                                              ": the result would reach 2^31 bytes, and a stream holds at most " +
                                              std::to_string(bb::MemoryStream::kMaxSize) + " bytes");
    if (message == "Stream read error")
        throw bb::DetailedError(e.what(), std::string(row.label) + " on " + named + ": the data ends early");
    if (message == "Stream write error")
        throw bb::DetailedError(e.what(),
                                std::string(row.label) + " on " + named + ": the output could not be written");
}

// Parses the words, runs the benchmark and explains its errors. Wrong words end here with the
// usage and status 2; other errors go on to Dispatch, which makes them status 1.
int Run(const std::vector<std::string>& args) {
    const std::string usage = CommandUsage(kRunUsage, true);
    if (WantsHelp(args)) return Help(usage);
    try {
        std::int32_t loops = 1000;
        std::vector<std::string> rest;
        bool optionsEnded = false;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            // Options and names may be mixed in any order, as whatever is not an option is
            // collected in rest. After "--" every word is a name, which lets a file called "-n5"
            // be given.
            if (optionsEnded || !IsOption(arg)) {
                rest.push_back(arg);
                continue;
            }
            std::string value;
            if (arg == "--") {
                optionsEnded = true;
                continue;
            } else if (arg == "-n" || arg == "--loops") {
                if (i + 1 >= args.size()) throw bb::UsageError(arg + " needs a loop count");
                // The next word is taken whatever it looks like, so "-n -3" gives -3 and is not
                // refused as an unknown option. The index moves past it, which keeps it out of
                // rest.
                value = args[++i];
            } else if (arg.starts_with("--loops=")) {
                // "--loops=" is 8 characters long, so "--loops=250" leaves "250".
                value = arg.substr(8);
            } else if (arg.starts_with("-n")) {
                // Has to come after the test for "-n" alone, which would otherwise yield an empty
                // value here. Any word starting with "-n" lands in this branch: "-name" is
                // reported as the bad loop count "ame", not as an unknown option.
                value = arg.substr(2);
            } else {
                throw bb::UsageError("unknown option: " + arg);
            }
            const auto parsed = bb::ParseInt32(value);
            if (!parsed)
                throw bb::UsageError(
                    "the loop count is a signed 32-bit number (decimal, or hexadecimal after $ or "
                    "0x): " +
                    value);
            // When the option is repeated the last count wins, but each one is parsed, so an
            // earlier bad value still ends the command.
            loops = *parsed;
        }
        if (rest.size() != 2) throw bb::UsageError("run takes a codec and a file");
        const bb::WindowRow& row = Codec(rest[0]);
        // Worked out before the run because both the note below and the error messages need the
        // container's name.
        const std::string compressed = bb::CompressedPath(rest[1], row.extension);
        StdoutReport report;
        // Said only of a run that wrote the restored file over the container: the total line
        // follows that save, so a source that cannot be opened (or a step that failed) says nothing.
        const auto noteReplaced = [&] {
            if (report.lines >= 3 && compressed == bb::RestoredPath(rest[1], row.extension))
                std::cerr << "note: " << rest[1] << " has no extension, so the restored file has the container's name "
                          << compressed << " and replaces it\n";
        };
        try {
            bb::RunBenchmark(
                row, rest[1], [loops] { return loops; }, report);
        } catch (const bb::ZLibError& e) {
            // Once the compress line stands, the failing step read the container.
            ThrowNamed(e, row, report.lines == 0 ? rest[1] : compressed);
        } catch (const bb::Error& e) {
            // Comes before AddStepDetail, which may throw and would then skip the note.
            noteReplaced();
            AddStepDetail(e, row, report.lines == 0 ? rest[1] : compressed);
            // Reached when AddStepDetail had nothing to add; the bare throw passes on the original
            // error with its own type.
            throw;
        }
        noteReplaced();
        return 0;
    } catch (const bb::UsageError& e) {
        return Usage(e.what(), usage);
    }
}

// Serves both compress and decompress; only the direction handed to ConvertFile differs.
int Convert(bb::Direction direction, const std::vector<std::string>& args) {
    const std::string usage = CommandUsage(kConvertUsage, true);
    if (WantsHelp(args)) return Help(usage);
    try {
        std::vector<std::string> rest;
        bool optionsEnded = false;
        for (const std::string& arg : args) {
            // No option exists here besides the help words and "--". A name starting with a dash
            // goes after it: "compress LZO -- -a b" gives the three words LZO, -a and b.
            if (optionsEnded || !IsOption(arg)) rest.push_back(arg);
            else if (arg == "--") optionsEnded = true;
            else throw bb::UsageError("unknown option: " + arg);
        }
        if (rest.size() != 3) throw bb::UsageError("compress and decompress take a codec, an input and an output");
        const bb::WindowRow& row = Codec(rest[0]);
        try {
            bb::ConvertFile(row, direction, rest[1], rest[2]);
        } catch (const bb::ZLibError& e) {
            // Each direction reads IN, so that is the file named in the message, for a failed
            // compression as well as for a damaged container.
            ThrowNamed(e, row, rest[1]);
        } catch (const bb::Error& e) {
            AddStepDetail(e, row, rest[1]);
            throw;
        }
        return 0;
    } catch (const bb::UsageError& e) {
        return Usage(e.what(), usage);
    }
}

// Only the parsing stands inside the try block. An error thrown by RunCompare passes to Dispatch
// and ends with its message and status 1, without the usage text.
int Compare(const std::vector<std::string>& args) {
    const std::string usage = CommandUsage(bb::CompareUsage().c_str(), false);
    if (WantsHelp(args)) return Help(usage);
    bb::CompareOptions options;
    try {
        options = bb::ParseCompareArgs(args, bb::Catalogue());
    } catch (const bb::UsageError& e) {
        return Usage(e.what(), usage);
    }
    // The progress line is redrawn in place with terminal control characters, so it is wanted only
    // when the error stream is a terminal. Redirected to a file, that stream gets just the
    // messages.
    options.progress = ::isatty(STDERR_FILENO) != 0;
    // The recorded command line starts with a fixed program name instead of argv[0], so it does
    // not depend on the path the program was started by. The user's words follow unchanged in
    // their order.
    std::vector<std::string> words{"blockbench-cli", "compare"};
    words.insert(words.end(), args.begin(), args.end());
    options.commandLine = bb::CommandLineText(words);
    return bb::RunCompare(options, std::cout, std::cerr);
}

int Choose(const std::vector<std::string>& args) {
    const std::string usage = CommandUsage(bb::ChooseUsage().c_str(), false);
    if (WantsHelp(args)) return Help(usage);
    bb::ChooseOptions options;
    try {
        options = bb::ParseChooseArgs(args, bb::Catalogue());
    } catch (const bb::UsageError& e) {
        return Usage(e.what(), usage);
    }
    options.compare.progress = ::isatty(STDERR_FILENO) != 0;
    std::vector<std::string> words{"blockbench-cli", "choose"};
    words.insert(words.end(), args.begin(), args.end());
    options.compare.commandLine = bb::CommandLineText(words);
    // Unlike in Compare, the run itself is inside a try block too: a UsageError that comes up only
    // while choosing still ends with the usage and status 2.
    try {
        return bb::RunChoose(options, std::cout, std::cerr);
    } catch (const bb::UsageError& e) {
        return Usage(e.what(), usage);
    }
}

int Report(const std::vector<std::string>& args) {
    const std::string usage = CommandUsage(ReportUsage().c_str(), false);
    if (WantsHelp(args)) return Help(usage);
    bb::ReportOptions options;
    try {
        options = bb::ParseReportArgs(args);
    } catch (const bb::UsageError& e) {
        return Usage(e.what(), usage);
    }
    return bb::RunReport(options, std::cout, std::cerr);
}

int List(const std::vector<std::string>& args) {
    const std::string usage = CommandUsage(kListUsage, false);
    if (WantsHelp(args)) return Help(usage);
    // Even a lone "--" counts as an argument and is refused.
    if (!args.empty()) return Usage("list takes no arguments", usage);
    return bb::RunList(std::cout);
}

// Every library the program links or opens, each with its own version where it has one.
int Version() {
    std::cout << "blockbench-cli " << BLOCKBENCH_VERSION << "\n";
    for (const std::string& line : bb::LibraryVersionLines()) std::cout << line << "\n";
    return 0;
}

// An error's message as the window shows it, and the command line's detail on the next line.
int Failure(const std::exception& e) {
    std::cerr << bb::MessageText(e.what()) << "\n";
    if (const std::string detail = bb::ErrorDetail(e); !detail.empty()) std::cerr << bb::MessageText(detail) << "\n";
    return 1;
}

// Output that could not be written is a failure, not a success with the results lost (a full
// disk, a closed pipe): every command's standard output is flushed and closed here and checked.
int FinishStandardOutput(int status) {
    // The order matters: the C++ stream hands its text to stdout first, and the fflush below then
    // writes out what stdout holds, text from the C calls included.
    std::cout.flush();
    // A write that failed earlier (inside a stream's buffer) leaves no errno worth trusting.
    std::string reason;
    // The first failure found gives the reason and ends the chain. The error flags of the two
    // streams come second because they stay set after an earlier failed write, even if this flush
    // succeeds. The close is reached only when both tests pass, and nothing can be printed to
    // standard output after it.
    if (std::fflush(stdout) != 0) reason = bb::SystemErrorText(errno);
    else if (std::ferror(stdout) != 0 || std::cout.fail()) reason = "a write to it failed";
    // What is buffered is written now; close() reports a failure a file system defers to it. A
    // standard output closed from the start (>&-) is no failure of a command that printed nothing.
    else if (::close(STDOUT_FILENO) != 0 && errno != EINTR && errno != EBADF) reason = bb::SystemErrorText(errno);
    if (reason.empty()) return status;
    std::cerr << "blockbench-cli: cannot write standard output: " << reason << "\n";
    // A command that had already failed keeps its own status, so a 2 stays 2; only a success is
    // turned into 1.
    return status == 0 ? 1 : status;
}

// Runs one command and turns exceptions derived from std::exception into a status, so that main
// still gets to check standard output after a failure. Command names are compared exactly, case
// included. The general help and the version are recognised only as the first word; a later --help
// belongs to the command.
int Dispatch(const std::string& command, const std::vector<std::string>& args) {
    try {
        if (command == "--help" || command == "-h") return Help(FullUsage());
        if (command == "--version") return Version();
        if (command == "run") return Run(args);
        if (command == "compress") return Convert(bb::Direction::Compress, args);
        if (command == "decompress") return Convert(bb::Direction::Decompress, args);
        if (command == "compare") return Compare(args);
        if (command == "choose") return Choose(args);
        if (command == "report") return Report(args);
        if (command == "list") return List(args);
        return Usage("unknown command: " + command, FullUsage());
    } catch (const bb::LibraryError& e) {
        // A LibraryError has its detail printed without the test for an empty one that Failure
        // makes, so it has to be caught ahead of the general handler.
        std::cerr << bb::MessageText(e.what()) << "\n" << bb::MessageText(e.detail()) << "\n";
        return 1;
    } catch (const std::exception& e) {
        return Failure(e);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bb::KeepFreedMemory();
    std::vector<std::string> args(argv + 1, argv + argc);
    // This path skips FinishStandardOutput, since the usage goes to the error stream and nothing
    // was written to standard output.
    if (args.empty()) return Usage("", FullUsage());
    const std::string command = args.front();
    args.erase(args.begin());
    // Dispatch has returned before the check starts, so all the command's output has been handed
    // to the streams by then. The exit status is 0 for success, 1 for a failure and 2 for a wrong
    // command line.
    return FinishStandardOutput(Dispatch(command, args));
}
