#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <ostream>
#include <string_view>
#include <thread>
#include <utility>

#include <sys/stat.h>

#include "bench/record_set_name.h"
#include "cli/codec_names.h"
#include "cli/compare_command.h"
#include "core/files.h"
#include "core/folder_walk.h"
#include "core/memory_stream.h"

namespace bb {
namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t at = text.find(separator);
        parts.push_back(Trim(text.substr(0, at)));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

template <class Number>
bool ParseNumber(std::string_view text, Number& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end;
}

// "4K", "64k", "1M", "2G" (powers of 1024) or plain bytes.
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
    std::int64_t n = 0;
    // Past what any block may be, the product is not formed: it could overflow.
    if (!ParseNumber(text, n) || n < 0 || n > (std::int64_t{1} << 40) / scale) return false;
    bytes = n * scale;
    return true;
}

std::string KnownCodecs(std::span<const CatalogueCodec> catalogue) {
    std::string names;
    for (const CatalogueCodec& codec : catalogue) names += std::string(names.empty() ? "" : ", ") += codec.name;
    return names + ", memcpy, all";
}

const CatalogueCodec* Find(std::span<const CatalogueCodec> catalogue, std::string_view name) {
    if (EqualsIgnoreCase(name, MemcpyCodec().name)) return &MemcpyCodec();
    for (const CatalogueCodec& codec : catalogue)
        if (EqualsIgnoreCase(name, codec.name)) return &codec;
    return FindUnlistedCodec(name);
}

CodecChoice Choose(const CatalogueCodec& codec, std::optional<int> level) {
    if (!level) {
        // A codec of the window's rows runs at the row's setting, under the row's label.
        if (codec.window) {
            CodecChoice choice = ChooseCodec(codec, codec.window->level);
            choice.label = std::string(codec.window->label);
            return choice;
        }
        return ChooseCodec(codec, codec.defaultLevel);
    }
    if (!codec.hasLevels) throw UsageError(std::string(codec.name) + " has no levels");
    if (*level < codec.minLevel || *level > codec.maxLevel)
        throw UsageError(std::string(codec.name) + " has levels " + std::to_string(codec.minLevel) + " to " +
                         std::to_string(codec.maxLevel) + ", not " + std::to_string(*level));
    return ChooseCodec(codec, *level);
}

void AddChoice(std::vector<CodecChoice>& codecs, CodecChoice choice) {
    const bool seen =
        std::any_of(codecs.begin(), codecs.end(), [&](const CodecChoice& c) { return c.label == choice.label; });
    if (!seen) codecs.push_back(std::move(choice));
}

// One word of --codecs: items separated by commas; a number continues the previous codec's levels.
// Returns false, adding nothing, when strict is off and the word is not all codecs.
bool ParseCodecWord(std::string_view word, std::span<const CatalogueCodec> catalogue, bool strict,
                    std::vector<CodecChoice>& codecs) {
    std::vector<CodecChoice> parsed;
    const CatalogueCodec* current = nullptr;
    for (const std::string_view item : Split(word, ',')) {
        int level = 0;
        if (current != nullptr && ParseNumber(item, level)) {
            AddChoice(parsed, Choose(*current, level));
            continue;
        }
        const std::size_t colon = item.find(':');
        const std::string_view name = Trim(item.substr(0, colon));
        if (name.empty()) {
            if (!strict) return false;
            throw UsageError("empty codec name in --codecs " + std::string(word));
        }
        if (EqualsIgnoreCase(name, "all") && colon == std::string_view::npos) {
            for (const CatalogueCodec& codec : catalogue) AddChoice(parsed, ChooseCodec(codec, codec.defaultLevel));
            AddChoice(parsed, ChooseCodec(MemcpyCodec(), 0));
            current = nullptr;
            continue;
        }
        current = Find(catalogue, name);
        if (current == nullptr) {
            if (!strict) return false;
            std::vector<std::string_view> names;
            for (const CatalogueCodec& codec : catalogue) names.push_back(codec.name);
            names.push_back(MemcpyCodec().name);
            // Without a near name to suggest, the message lists every one.
            std::string message = UnknownCodecMessage(name, names);
            if (message.find("did you mean") == std::string::npos)
                message += " (codecs: " + KnownCodecs(catalogue) + ")";
            throw UsageError(message);
        }
        if (colon == std::string_view::npos) {
            AddChoice(parsed, Choose(*current, std::nullopt));
            continue;
        }
        const std::string_view levelText = Trim(item.substr(colon + 1));
        if (!ParseNumber(levelText, level))
            throw UsageError("not a level of " + std::string(current->name) + ": " + std::string(levelText));
        AddChoice(parsed, Choose(*current, level));
    }
    for (CodecChoice& choice : parsed) AddChoice(codecs, std::move(choice));
    return true;
}

void ParseBlockSizes(const std::string& value, std::vector<std::int64_t>& sizes) {
    sizes.clear();
    for (const std::string_view item : Split(value, ',')) {
        std::int64_t bytes = 0;
        if (!ParseSize(item, bytes) || bytes < 1 || bytes > MemoryStream::kMaxSize)
            throw UsageError("--block takes sizes of 1 byte to 2G - 1 (4K, 64K, 1M, ...): " + value);
        if (std::find(sizes.begin(), sizes.end(), bytes) == sizes.end()) sizes.push_back(bytes);
    }
}

void ParseDictSizes(const std::string& value, std::vector<std::int64_t>& sizes) {
    sizes.clear();
    for (const std::string_view item : Split(value, ',')) {
        std::int64_t bytes = 0;
        // libzstd's trainer makes nothing below 256 bytes; 0 stands for no dictionary.
        if (!ParseSize(item, bytes) || (bytes != 0 && bytes < 256) || bytes > (std::int64_t{1} << 30))
            throw UsageError("--dict takes sizes of 256 bytes to 1G, or 0 for none (4K, 16K, 64K, ...): " + value);
        if (std::find(sizes.begin(), sizes.end(), bytes) == sizes.end()) sizes.push_back(bytes);
    }
}

// One word of --filter: filters separated by commas. Returns false, adding nothing, when strict is
// off and the word is not all filters.
bool ParseFilterWord(std::string_view word, bool strict, std::vector<filters::Filter>& list) {
    const std::string reason = filters::ParseList(word, list);
    if (reason.empty()) return true;
    if (!strict) return false;
    throw UsageError(std::string("--filter: ").append(reason));
}

}  // namespace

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
    if (value.size() < 4 || !EqualsIgnoreCase(std::string_view(value).substr(value.size() - 4), ".svg"))
        throw UsageError("--chart writes SVG, so its file name must end in .svg: " + value);
    return value;
}

CompareOptions ParseCompareArgs(const std::vector<std::string>& args, std::span<const CatalogueCodec> catalogue) {
    CompareOptions options;
    bool codecsGiven = false;
    bool trainEveryGiven = false;
    bool optionsEnded = false;
    std::vector<filters::Filter> filterList;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            options.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--force") {
            options.force = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        static constexpr const char* kOptions[] = {"--codecs",  "--time",  "--loops",       "--format",    "--chart",
                                                   "--block",   "--threads", "--sort",      "--baseline",  "--pin",
                                                   "--label",   "--filter",  "--records",   "--dict",      "--train-every",
                                                   "--save-dict"};
        if (std::find(std::begin(kOptions), std::end(kOptions), name) == std::end(kOptions))
            throw UsageError("unknown option: " + arg);
        const std::string value = OptionValue(args, i);

        if (name == "--codecs") {
            codecsGiven = true;
            options.codecs.clear();
            ParseCodecWord(value, catalogue, true, options.codecs);
            // Further words are codecs too as long as every item in them names one.
            while (i + 1 < args.size() && args[i + 1].rfind("-", 0) != 0 &&
                   ParseCodecWord(args[i + 1], catalogue, false, options.codecs))
                ++i;
        } else if (name == "--filter") {
            filterList.clear();
            ParseFilterWord(value, true, filterList);
            while (i + 1 < args.size() && args[i + 1].rfind("-", 0) != 0 && ParseFilterWord(args[i + 1], false, filterList))
                ++i;
        } else if (name == "--time") {
            double seconds = 0;
            if (!ParseNumber(std::string_view(value), seconds) || !std::isfinite(seconds) || seconds < 0 ||
                seconds > kMaxSeconds)
                throw UsageError("--time takes seconds from 0 to " + std::to_string(std::lround(kMaxSeconds)) +
                                 ": " + value);
            options.minSeconds = seconds;
        } else if (name == "--loops") {
            std::int64_t loops = 0;
            if (!ParseNumber(std::string_view(value), loops) || loops < 1 || loops > kMaxLoops)
                throw UsageError("--loops takes a whole number from 1 to " + std::to_string(kMaxLoops) + ": " + value);
            options.minLoops = loops;
        } else if (name == "--format") {
            options.format = ParseFormatValue(value);
        } else if (name == "--chart") {
            options.chartPath = ParseChartValue(value);
        } else if (name == "--block") {
            ParseBlockSizes(value, options.blockSizes);
        } else if (name == "--threads") {
            // Four threads per logical processor at most (and 64): each holds its own codec state.
            unsigned threads = 0;
            if (!ParseNumber(std::string_view(value), threads) || threads < 1 || threads > MaxThreads())
                throw UsageError("--threads takes a whole number from 1 to " + std::to_string(MaxThreads()) +
                                 " (4 per logical processor, at most " + std::to_string(kThreadsCap) + "): " + value);
            options.threads = threads;
        } else if (name == "--sort") {
            if (EqualsIgnoreCase(value, "ratio")) options.sort = SortKey::Ratio;
            else if (EqualsIgnoreCase(value, "compress")) options.sort = SortKey::Compress;
            else if (EqualsIgnoreCase(value, "decompress")) options.sort = SortKey::Decompress;
            else throw UsageError("--sort takes ratio, compress or decompress: " + value);
        } else if (name == "--baseline") {
            if (value.empty()) throw UsageError("--baseline needs the JSON file of an earlier run");
            options.baselinePath = value;
        } else if (name == "--label") {
            if (value.empty()) throw UsageError("--label needs the name to give the machine");
            options.label = value;
        } else if (name == "--records") {
            if (EqualsIgnoreCase(value, "files")) options.records = RecordUnit::Files;
            else if (EqualsIgnoreCase(value, "lines")) options.records = RecordUnit::Lines;
            else throw UsageError("--records takes files or lines (--block SIZE cuts fixed-size blocks): " + value);
        } else if (name == "--dict") {
            ParseDictSizes(value, options.dictSizes);
        } else if (name == "--train-every") {
            trainEveryGiven = true;
            if (!ParseNumber(std::string_view(value), options.trainEvery) || options.trainEvery < 1)
                throw UsageError("--train-every takes a whole number, 1 or more: " + value);
        } else if (name == "--save-dict") {
            if (value.empty()) throw UsageError("--save-dict needs a file name");
            options.saveDictPath = value;
        } else {
            int cpu = 0;
            const auto cpus = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
            if (!ParseNumber(std::string_view(value), cpu) || cpu < 0 || cpu >= cpus)
                throw UsageError("--pin takes a processor number from 0 to " + std::to_string(cpus - 1) + ": " + value);
            options.pinCpu = cpu;
        }
    }
    if (!codecsGiven) {
        for (const CatalogueCodec* row : WindowCodecs())
            if (const CatalogueCodec* codec = Find(catalogue, row->window->label))
                AddChoice(options.codecs, Choose(*codec, std::nullopt));
        AddChoice(options.codecs, ChooseCodec(MemcpyCodec(), 0));
    }
    // Each codec once per filter, in the order given, so a codec's filtered rows stand together.
    if (!filterList.empty()) options.codecs = WithFilters(options.codecs, filterList);
    if (options.files.empty()) throw UsageError("compare needs at least one file");
    const auto dicts =
        std::count_if(options.dictSizes.begin(), options.dictSizes.end(), [](std::int64_t size) { return size > 0; });
    if (dicts > 0 && options.records == RecordUnit::None)
        throw UsageError("--dict trains on records: give --records files or --records lines");
    // Without a dictionary every record is measured: a training share would be ignored silently.
    if (trainEveryGiven && dicts == 0)
        throw UsageError("--train-every picks the records that train a dictionary: give a --dict size above 0 too");
    if (!options.saveDictPath.empty() && dicts != 1)
        throw UsageError("--save-dict writes one dictionary: give exactly one --dict size above 0");
    if (options.records != RecordUnit::None && options.blockSizes != std::vector<std::int64_t>{0})
        throw UsageError("--records and --block each set what is compressed on its own: give one of them");
    if (options.records != RecordUnit::None) options.recordSetName = RecordSetName(options.files, options.records);
    return options;
}

namespace {

// The files to measure, each once: a file named twice (again, through a folder or through a link)
// would be measured twice and counted twice in the "all files" rows. The first name stays; a
// name that cannot be looked up goes on, to fail where it is opened.
class InputList {
public:
    explicit InputList(std::ostream& err) : err_(err) {}

    void Add(const std::string& path) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) {
            const auto [it, fresh] = seen_.try_emplace({info.st_dev, info.st_ino}, files_.size());
            if (!fresh) {
                err_ << "note: \"" << Printable(path) << "\" is the same file as \"" << Printable(files_[it->second])
                     << "\": measured once\n";
                return;
            }
        }
        files_.push_back(path);
    }
    std::vector<std::string> Take() { return std::move(files_); }

private:
    std::ostream& err_;
    std::vector<std::string> files_;
    std::map<std::pair<dev_t, ino_t>, std::size_t> seen_;
};

}  // namespace

std::vector<std::string> ExpandInputFolders(const std::vector<std::string>& paths, std::ostream& err, bool& allOk) {
    InputList files(err);
    for (const std::string& path : paths) {
        // Anything but a folder goes on as named: a missing or unreadable file fails there with
        // the file messages of every command.
        std::error_code ec;
        if (!std::filesystem::is_directory(path, ec)) {
            files.Add(path);
            continue;
        }
        FolderWalk walk;
        WalkFolder(path, walk);
        for (const std::string& note : walk.skipped) err << "skipped: " << Printable(note) << '\n';
        for (const std::string& note : walk.unreadable) err << "skipped: " << Printable(note) << '\n';
        if (!walk.unreadable.empty()) allOk = false;
        if (walk.files.empty() && walk.unreadable.empty())
            err << "skipped: no regular files in folder: " << Printable(path) << '\n';
        for (const std::string& file : walk.files) files.Add(file);
    }
    return files.Take();
}

}  // namespace bb
