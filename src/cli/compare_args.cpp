/*
 * Parses compare's command line into CompareOptions and holds value readers that choose uses too.
 * ParseCompareArgs walks the words once: files are collected, and an option goes to ParseOption,
 * which reads its value and offers it to four functions that each act on their own option names.
 * What depends on several options waits in ParseState until Complete runs after the last word, so
 * options may come in any order; Complete fills in defaults, checks combinations and lists the
 * files the options name. Bad input leaves as UsageError, and errors about codec choices are
 * turned into it.
 */
#include "cli/compare_args.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <thread>

#include "bench/results.h"
#include "cli/choose_args.h"
#include "cli/codec_names.h"
#include "cli/sample_args.h"
#include "core/files.h"
#include "core/words.h"
#include "core/memory_stream.h"

namespace bb {
namespace {

// A setting as the usage and the messages show it: 2, 0.5, 3600.
std::string FigureText(double value) {
    char text[32];
    // snprintf returns the length it wanted, or a negative number on error; the clamp keeps that
    // within the buffer, so the string's length is from 0 to 31.
    const int n = std::snprintf(text, sizeof text, "%g", value);
    return std::string(text, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof text) - 1)));
}

// Succeeds only if the whole text is one number: from_chars takes no leading blank or plus sign,
// and a leftover such as the x of 12x fails the end test, though value may then already hold 12.
// Out-of-range numbers fail too. For a double it also accepts inf and nan, which is why callers
// test std::isfinite.
template <class Number>
bool ParseNumber(std::string_view text, Number& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end;
}

void ParseBlockSizes(const std::string& value, std::vector<std::int64_t>& sizes) {
    // Cleared first so that a repeated --block replaces the earlier list. A size written twice,
    // such as 4K,4096, is kept once, at its first place.
    sizes.clear();
    for (const std::string_view item : SplitTrimmed(value, ',')) {
        std::int64_t bytes = 0;
        if (!ParseSize(item, bytes) || bytes < 1 || bytes > MemoryStream::kMaxSize)
            throw UsageError("--block takes sizes of 1 byte to 2G - 1 (4K, 64K, 1M, ...): " + value);
        if (std::find(sizes.begin(), sizes.end(), bytes) == sizes.end()) sizes.push_back(bytes);
    }
}

void ParseDictSizes(const std::string& value, std::vector<std::int64_t>& sizes) {
    // As with --block, the last --dict wins. 0 is kept in the list as an entry of its own, so
    // 0,16K asks for a run without a dictionary beside one with 16384 bytes.
    sizes.clear();
    for (const std::string_view item : SplitTrimmed(value, ',')) {
        std::int64_t bytes = 0;
        // libzstd's trainer makes nothing below 256 bytes; 0 stands for no dictionary.
        if (!ParseSize(item, bytes) || (bytes != 0 && bytes < 256) || bytes > (std::int64_t{1} << 30))
            throw UsageError("--dict takes sizes of 256 bytes to 1G, or 0 for none (4K, 16K, 64K, ...): " + value);
        if (std::find(sizes.begin(), sizes.end(), bytes) == sizes.end()) sizes.push_back(bytes);
    }
}

// Records joined per measured piece: each size once, in the order given.
void ParseBatchSizes(const std::string& value, std::vector<std::int64_t>& batches) {
    batches.clear();
    for (const std::string_view item : SplitTrimmed(value, ',')) {
        std::int64_t n = 0;
        if (!ParseNumber(item, n) || n < 1 || n > kMaxBatch)
            throw UsageError("--batch takes records per batch from 1 to " + std::to_string(kMaxBatch) +
                             " (1,4,16,64, ...): " + value);
        if (std::find(batches.begin(), batches.end(), n) == batches.end()) batches.push_back(n);
    }
    if (batches.empty()) throw UsageError("--batch needs records per batch (1,4,16,64, ...)");
}

// One word of --filter: filters separated by commas. Returns false, adding nothing, when strict is
// off and the word is not all filters.
bool ParseFilterWord(std::string_view word, bool strict, std::vector<filters::Filter>& list) {
    // ParseList answers with the reason it refused the word, and an empty reason means success. A
    // strict caller gets that reason as an error; a lenient one takes false to mean that the list
    // of filters has ended.
    const std::string reason = filters::ParseList(word, list);
    if (reason.empty()) return true;
    if (!strict) return false;
    throw UsageError(std::string("--filter: ").append(reason));
}

}  // namespace

// Reads a whole number with at most one suffix letter, in either case: 4K is 4 * 1024 = 4096. The
// suffix is taken off before ParseNumber sees the rest, so a lone K leaves an empty text and
// fails, as does 4KB. bytes is written on success alone; zero passes, and the callers set their
// own lower bounds.
bool ParseSize(std::string_view text, std::int64_t& bytes) {
    std::int64_t scale = 1;
    if (!text.empty()) {
        switch (std::tolower(static_cast<unsigned char>(text.back()))) {
            case 'k': scale = std::int64_t{1} << 10; break;
            case 'm': scale = std::int64_t{1} << 20; break;
            case 'g': scale = std::int64_t{1} << 30; break;
        }
        if (scale > 1) text.remove_suffix(1);
    }
    // The bound is divided by scale before the test: with G it is 2^40 / 2^30 = 1024, so 1024G
    // passes and 1025G does not.
    std::int64_t n = 0;
    // Past what any block may be, the product is not formed: it could overflow.
    if (!ParseNumber(text, n) || n < 0 || n > (std::int64_t{1} << 40) / scale) return false;
    bytes = n * scale;
    return true;
}

// Returns the value of args[i] and leaves i on the last word used, so the caller's loop steps to
// the next one. The split is at the first '=', which leaves later ones in the value:
// --cost=storage=1 gives storage=1. "--name=" gives an empty string, which callers judge. Without
// '=' the next word is taken as it is, even if it starts with a dash, so --pin -1 reaches the
// range check.
std::string OptionValue(const std::vector<std::string>& args, std::size_t& i) {
    const std::string& arg = args[i];
    if (const std::size_t equals = arg.find('='); equals != std::string::npos) return arg.substr(equals + 1);
    if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
    return args[++i];
}

CompareFormat ParseFormatValue(const std::string& value) {
    if (const auto format = CompareFormatNamed(value)) return *format;
    throw UsageError("--format takes table, markdown, csv, json or html: " + value);
}

std::string ParseChartValue(const std::string& value) {
    if (value.empty()) throw UsageError("--chart needs a file name");
    // The length is tested first because size() - 4 would wrap round for a shorter name. The
    // extension may be in any case, so plot.SVG passes.
    if (value.size() < 4 || !EqualsIgnoreCase(std::string_view(value).substr(value.size() - 4), ".svg"))
        throw UsageError("--chart writes SVG, so its file name must end in .svg: " + value);
    return value;
}

namespace {

// One word of --codecs, as ParseCodecList reads it; an unknown name is told as the command line
// tells it, with the names near it.
bool ParseCodecWord(std::string_view word, std::span<const CatalogueCodec> catalogue, bool strict,
                    std::vector<CodecChoice>& codecs) {
    try {
        return ParseCodecList(word, catalogue, strict, codecs);
    } catch (const UnknownCodecError& e) {
        std::vector<std::string_view> names;
        for (const CatalogueCodec& codec : catalogue) names.push_back(codec.name);
        names.push_back(MemcpyCodec().name);
        // Without a near name to suggest, the message lists every one.
        const std::string message = UnknownCodecMessage(e.Name(), names);
        // The test looks for the words UnknownCodecMessage puts before its suggestions, so
        // changing that wording would make this fall back to e.what() even when near names exist.
        throw UsageError(message.find("did you mean") == std::string::npos ? std::string(e.what()) : message);
    } catch (const ChoiceError& e) {
        throw UsageError(e.what());
    }
}

// What the words parsed so far have set beyond the options themselves.
struct ParseState {
    bool codecsGiven = false;
    bool seedGiven = false, strataGiven = false;
    // Held apart from options.codecs because --filter may come before --codecs; Complete combines
    // the two when both are settled.
    std::vector<filters::Filter> filters;
    ChooseArgs choose;
};

// Acts on the run options and lets any other name pass, as the three functions after it do,
// because ParseOption calls all four in turn. A value is stored once it has passed its range
// check.
void ParseRunValue(const std::string& name, const std::string& value, CompareOptions& options) {
    if (name == "--time") {
        // The isfinite test is needed for nan: its comparisons with the bounds are false, so it
        // would pass them. 0 is allowed here, unlike in --max-time.
        double seconds = 0;
        if (!ParseNumber(std::string_view(value), seconds) || !std::isfinite(seconds) || seconds < 0 ||
            seconds > kMaxSeconds)
            throw UsageError("--time takes seconds from 0 to " + std::to_string(std::lround(kMaxSeconds)) + ": " +
                             value);
        options.minSeconds = seconds;
    } else if (name == "--loops") {
        std::int64_t loops = 0;
        if (!ParseNumber(std::string_view(value), loops) || loops < 1 || loops > kMaxLoops)
            throw UsageError("--loops takes a whole number from 1 to " + std::to_string(kMaxLoops) + ": " + value);
        options.minLoops = loops;
    } else if (name == "--precision") {
        // A percentage only: "0.01" could be read as 1% or as 0.01%, so it is not guessed at.
        const std::string_view text(value);
        // The percent sign is cut off and the rest divided by 100 below: 0.5% is stored as 0.005.
        // 0% is stored as 0, which turns the target off.
        double percent = 0;
        if (!text.ends_with('%') || !ParseNumber(text.substr(0, text.size() - 1), percent) ||
            !std::isfinite(percent) || percent < 0 || percent > kMaxPrecision * 100)
            throw UsageError("--precision takes a percentage from 0% (off) to " + FigureText(kMaxPrecision * 100) +
                             "%, such as 1% or 0.5%: " + value);
        options.precision = percent / 100;
    } else if (name == "--max-time") {
        // 0 is refused because Complete reads a maxSeconds of 0 as --max-time not given, and would
        // put the default in its place.
        double seconds = 0;
        if (!ParseNumber(std::string_view(value), seconds) || !std::isfinite(seconds) || seconds <= 0 ||
            seconds > kMaxSeconds)
            throw UsageError("--max-time takes seconds above 0, to " + FigureText(kMaxSeconds) + ": " + value);
        options.maxSeconds = seconds;
    } else if (name == "--threads") {
        // Four threads per logical processor at most (and 64): each holds its own codec state.
        unsigned threads = 0;
        if (!ParseNumber(std::string_view(value), threads) || threads < 1 || threads > MaxThreads())
            throw UsageError("--threads takes a whole number from 1 to " + std::to_string(MaxThreads()) +
                             " (4 per logical processor, at most " + std::to_string(kThreadsCap) + "): " + value);
        options.threads = threads;
    } else if (name == "--pin") {
        int cpu = 0;
        // hardware_concurrency may return 0 when the count is unknown; it is taken as 1 then,
        // which leaves processor 0 as the one choice. With 8 logical processors the range is 0 to
        // 7.
        const auto cpus = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        if (!ParseNumber(std::string_view(value), cpu) || cpu < 0 || cpu >= cpus)
            throw UsageError("--pin takes a processor number from 0 to " + std::to_string(cpus - 1) + ": " + value);
        options.pinCpu = cpu;
    } else if (name == "--sort") {
        if (EqualsIgnoreCase(value, "ratio")) options.sort = SortKey::Ratio;
        else if (EqualsIgnoreCase(value, "compress")) options.sort = SortKey::Compress;
        else if (EqualsIgnoreCase(value, "decompress")) options.sort = SortKey::Decompress;
        else throw UsageError("--sort takes ratio, compress or decompress: " + value);
    }
}

void ParseRecordsValue(const std::string& name, const std::string& value, CompareOptions& options) {
    if (name == "--records") {
        if (EqualsIgnoreCase(value, "files")) options.records = RecordUnit::Files;
        else if (EqualsIgnoreCase(value, "lines")) options.records = RecordUnit::Lines;
        else throw UsageError("--records takes files or lines (--block SIZE cuts fixed-size blocks): " + value);
    } else if (name == "--dict") {
        ParseDictSizes(value, options.dictSizes);
    } else if (name == "--train-every") {
        options.trainEveryGiven = true;
        if (!ParseNumber(std::string_view(value), options.trainEvery) || options.trainEvery < 1)
            throw UsageError("--train-every takes a whole number, 1 or more: " + value);
    } else if (name == "--save-dict") {
        if (value.empty()) throw UsageError("--save-dict needs a file name");
        options.saveDictPath = value;
    } else if (name == "--block") {
        ParseBlockSizes(value, options.blockSizes);
    } else if (name == "--batch") {
        ParseBatchSizes(value, options.batches);
    }
}

void ParseOutputValue(const std::string& name, const std::string& value, CompareOptions& options) {
    if (name == "--format") {
        options.format = ParseFormatValue(value);
    } else if (name == "--chart") {
        options.chartPath = ParseChartValue(value);
    } else if (name == "--baseline") {
        if (value.empty()) throw UsageError("--baseline needs the JSON file of an earlier run");
        options.baselinePath = value;
    } else if (name == "--label") {
        if (value.empty()) throw UsageError("--label needs the name to give the machine");
        options.label = value;
    }
}

void ParseSampleValue(const std::string& name, const std::string& value, CompareOptions& options, ParseState& state) {
    if (name == "--sample") {
        options.sample.rate = ParseSampleRate(value);
    } else if (name == "--seed") {
        options.sample.seed = ParseSeed(value);
        // Noted so that Complete can refuse a seed without a sample; the seed's value cannot show
        // it, because the default may be given outright.
        state.seedGiven = true;
    } else if (name == "--strata") {
        options.sample.by = ParseStrata(value);
        state.strataGiven = true;
    } else if (name == "--shard") {
        options.shard = ParseShard(value, ProcessEnvironment());
    }
}

// The option args[i] with its value (and, for --codecs and --filter, the words after it that go on
// with it).
void ParseOption(const std::vector<std::string>& args, std::size_t& i, std::span<const CatalogueCodec> catalogue,
                 CompareOptions& options, ParseState& state) {
    // Tried first, as these names are not in kOptions and would be called unknown below. When it
    // returns false i has not moved, so args[i] is still the option.
    if (ParseChooseOption(args, i, state.choose)) return;
    const std::string& arg = args[i];
    const std::string name = arg.substr(0, arg.find('='));
    // A new option needs its name here and a branch in one of the functions called below: without
    // the first it is refused, without the second its value is read and dropped.
    static constexpr const char* kOptions[] = {"--codecs",    "--time",      "--loops",    "--precision", "--max-time",
                                               "--format",    "--chart",     "--block",    "--threads",   "--sort",
                                               "--baseline",  "--pin",       "--label",    "--filter",    "--records",
                                               "--dict",      "--train-every", "--save-dict", "--batch",
                                               "--sample",    "--seed",      "--strata",   "--shard"};
    if (std::find(std::begin(kOptions), std::end(kOptions), name) == std::end(kOptions))
        throw UsageError("unknown option: " + arg);
    const std::string value = OptionValue(args, i);
    // Looks at the word after the current i, which OptionValue may have moved. A word with a
    // leading dash ends the list, so "--" can be put between the codecs and a file.
    const auto goesOn = [&] { return i + 1 < args.size() && args[i + 1].rfind("-", 0) != 0; };
    if (name == "--codecs") {
        state.codecsGiven = true;
        // A later --codecs replaces an earlier one. The word given as the value must be codecs,
        // but the words after it are tried leniently: in --codecs zstd lz4 data.bin, lz4 joins the
        // list while data.bin is left for ParseCompareArgs to take as a file.
        options.codecs.clear();
        ParseCodecWord(value, catalogue, true, options.codecs);
        // Further words are codecs too as long as every item in them names one.
        while (goesOn() && ParseCodecWord(args[i + 1], catalogue, false, options.codecs)) ++i;
    } else if (name == "--filter") {
        state.filters.clear();
        ParseFilterWord(value, true, state.filters);
        while (goesOn() && ParseFilterWord(args[i + 1], false, state.filters)) ++i;
    }
    ParseRunValue(name, value, options);
    ParseRecordsValue(name, value, options);
    ParseOutputValue(name, value, options);
    ParseSampleValue(name, value, options, state);
}

// The rules between the options, and what the run writes and reads besides the inputs.
void Complete(CompareOptions& options, const ParseState& state, std::span<const CatalogueCodec> catalogue) {
    // The defaults come before the filters, so that --filter without --codecs applies to the
    // default codecs.
    if (!state.codecsGiven) options.codecs = DefaultCodecChoices(catalogue);
    // Each codec once per filter, in the order given, so a codec's filtered rows stand together.
    if (!state.filters.empty()) options.codecs = WithFilters(options.codecs, state.filters);
    if (options.files.empty()) throw UsageError("compare needs at least one file");
    // A seed or a rule of strata alone would be silently ignored: they shape a sample only.
    if (!options.sample.On() && (state.seedGiven || state.strataGiven))
        throw UsageError(std::string(state.seedGiven ? "--seed" : "--strata") +
                         " shapes a sample: give --sample RATE too");
    // The last false leaves the objective alone when just --link was given. ParseChooseArgs runs
    // FinishChooseArgs again on this result with true, and needs objectiveGiven to tell an
    // objective the user gave from the one filled in here.
    options.criteria = FinishChooseArgs(state.choose, false, false);
    options.objectiveGiven = state.choose.objectiveGiven;
    // The cap is on the whole step, the least time included. Not given (0), it follows --time.
    if (options.maxSeconds == 0) options.maxSeconds = DefaultMaxSeconds(options.minSeconds);
    else if (options.maxSeconds < options.minSeconds)
        throw UsageError("--max-time must be at least --time (" + FigureText(options.minSeconds) +
                         " s): " + FigureText(options.maxSeconds));
    try {
        ApplyCompareRules(options);
    } catch (const ChoiceError& e) {
        throw UsageError(e.what());
    }
    // The 0 that stands for no dictionary is not counted: --dict 0,16K makes one, which may be
    // saved, while --dict 16K,64K makes two and --save-dict is refused.
    const auto dicts =
        std::count_if(options.dictSizes.begin(), options.dictSizes.end(), [](std::int64_t size) { return size > 0; });
    if (!options.saveDictPath.empty() && dicts != 1)
        throw UsageError("--save-dict writes one dictionary: give exactly one --dict size above 0");
    if (!options.baselinePath.empty()) options.readFiles.push_back(options.baselinePath);
    if (!options.chartPath.empty()) options.outputs.push_back({options.chartPath, "the chart's file"});
    if (!options.saveDictPath.empty()) options.outputs.push_back({options.saveDictPath, "the dictionary's file"});
}

}  // namespace

// The defaults and the precision limit are formatted from the constants, so the help follows them;
// other bounds, such as 0 to 3600 and 10^9, are plain text to be kept in step by hand. The 25
// given to ChooseOptionsSynopsis matches the blanks in front of the lines around it.
std::string CompareUsage() {
    const std::string time = FigureText(kDefaultMinSeconds), precision = FigureText(kDefaultPrecision * 100),
                      cap = FigureText(kDefaultMaxSeconds), most = FigureText(kMaxPrecision * 100);
    return "  blockbench-cli compare [--codecs LIST...] [--block SIZE[,SIZE...]] [--threads N]\n"
           "                         [--time SECONDS] [--loops N] [--precision P%] [--max-time SECONDS]\n"
           "                         [--format table|markdown|csv|json|html] [--chart FILE.svg]\n"
           "                         [--sort ratio|compress|decompress] [--baseline OLD.json]\n"
           "                         [--pin CPU] [--label TEXT] [--filter LIST]\n"
           "                         [--records files|lines [--dict SIZE[,SIZE...]] [--train-every N]\n"
           "                          [--batch N[,N...]] [--save-dict FILE [--force]]]\n"
           "                         [--sample RATE [--seed N] [--strata ext|top]] [--shard K/N|auto|auto/N]\n" +
           ChooseOptionsSynopsis(25) +
           "                         FILE...\n"
           "      Codecs of the catalogue on every FILE, verified: LIST is NAME[:LEVEL[,LEVEL...]] items,\n"
           "      comma-separated or as several words (e.g. zstd:1,3,19 lz4hc:9 synlz), memcpy, or all\n"
           "      (every codec at its default level); without it the window's six rows and memcpy. Each\n"
           "      step's block routine runs in rounds of samples of many calls, at least --loops N times\n"
           "      (default 1, at most 10^9) and --time SECONDS (default " + time + ", 0 to 3600), then on until\n"
           "      its figure's 95% interval is within --precision P% of it (default " + precision + "%; 0% off, at\n"
           "      most " + most + "%), but for no more than --max-time SECONDS in all (default " + cap + ": three\n"
           "      times --time). The figure is the median of the rounds, of CPU time when the machine is\n"
           "      busy, with its interval (none below 6 rounds) and the fastest beside it. A file named\n"
           "      twice is measured once. --block splits each file into independent blocks (4K, 64K,\n"
           "      1M...), --threads runs them on N threads (up to 4 per logical processor, at most 64),\n"
           "      --baseline shows each speed's change against an earlier --format json run, --pin\n"
           "      runs on one processor, --label names the machine in the JSON (for report). A FILE that\n"
           "      is a folder stands for the regular files in it, recursively. --format html writes one\n"
           "      page with the table and the chart.\n"
           "      --filter none,shuffle:N,bitshuffle:N,delta:N (N = 1..16 bytes) runs each codec once per\n"
           "      filter, the filter before compress and its inverse after decompress, timed with it.\n"
           "      --records makes each file, or each line, one record compressed on its own: one row per\n"
           "      codec over all records, with records/s and time per record. --dict trains a dictionary\n"
           "      of each SIZE (0: none) with libzstd on every Nth record (--train-every, default 5) and\n"
           "      measures the others only; zstd, zstd-lean, LZ4, LZ4HC and ZLib use it. --save-dict\n"
           "      writes it (an existing FILE only with --force). --batch N[,N...] joins N records at a time\n"
           "      into one piece, as brokers and log shippers batch them: a row per N (1, the default: each\n"
           "      record on its own).\n"
           "      The choosing options (see choose) end the table, Markdown and HTML with the choice;\n"
           "      --link RATE (100Mbit, 1Gbit, 12.5MB/s) adds each row's time to compress, send over the\n"
           "      link and decompress, and a panel of it to the chart.\n"
           "      --sample RATE (5%, 0.05) measures that share of the units (whole files, --block pieces or\n"
           "      records), chosen by a hash of --seed N (default 0) and each file's path below the input\n"
           "      named, by --strata ext (file extension, the default) or top (first folder); the rows for\n"
           "      the whole sample add the whole input's ratio and compressed size with 95% intervals.\n"
           "      --shard K/N measures the K-th of N disjoint parts of the files (K from 1); auto takes K\n"
           "      and N from a Slurm array task, auto/N K from SLURM_ARRAY_TASK_ID, JOB_COMPLETION_INDEX\n"
           "      (Kubernetes) or AWS_BATCH_JOB_ARRAY_INDEX; report joins the shards' JSON runs.\n";
}

CompareOptions ParseCompareArgs(const std::vector<std::string>& args, std::span<const CatalogueCodec> catalogue) {
    CompareOptions options;
    options.minSeconds = kDefaultMinSeconds;
    options.precision = kDefaultPrecision;
    options.maxSeconds = 0;  // not given: set once --time is known
    ParseState state;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone dash is too short to be an option and counts as a file. After "--" the first test
        // catches every word, dashes included, so -x can name a file. In the last branch
        // ParseOption may move i past a value or a list of codecs.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') options.files.push_back(arg);
        else if (arg == "--") optionsEnded = true;
        else if (arg == "--force") options.force = true;
        else ParseOption(args, i, catalogue, options, state);
    }
    Complete(options, state, catalogue);
    return options;
}

}  // namespace bb
