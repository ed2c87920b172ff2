#include "bench/compare.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "bench/record_set_name.h"
#include "core/files.h"
#include "core/words.h"
#include "core/folder_walk.h"

namespace bb {
namespace {

bool ParseLevel(std::string_view text, int& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end;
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
    if (!codec.hasLevels) throw ChoiceError(std::string(codec.name) + " has no levels");
    if (*level < codec.minLevel || *level > codec.maxLevel)
        throw ChoiceError(std::string(codec.name) + " has levels " + std::to_string(codec.minLevel) + " to " +
                          std::to_string(codec.maxLevel) + ", not " + std::to_string(*level));
    return ChooseCodec(codec, *level);
}

// One setting once, however it was named: "lz4" (the window's row, at its level 1) and "lz4:1" are
// one measurement, and rows are matched by setting.
void AddChoice(std::vector<CodecChoice>& codecs, CodecChoice choice) {
    const bool seen = std::any_of(codecs.begin(), codecs.end(), [&](const CodecChoice& c) {
        return c.codec == choice.codec && c.level == choice.level && c.filter == choice.filter;
    });
    if (!seen) codecs.push_back(std::move(choice));
}

}  // namespace

bool ParseCodecList(std::string_view list, std::span<const CatalogueCodec> catalogue, bool strict,
                    std::vector<CodecChoice>& codecs) {
    std::vector<CodecChoice> parsed;
    const CatalogueCodec* current = nullptr;
    for (const std::string_view item : SplitTrimmed(list, ',')) {
        int level = 0;
        if (current != nullptr && ParseLevel(item, level)) {
            AddChoice(parsed, Choose(*current, level));
            continue;
        }
        const std::size_t colon = item.find(':');
        const std::string_view name = Trim(item.substr(0, colon));
        if (name.empty()) {
            if (!strict) return false;
            throw ChoiceError("empty codec name in --codecs " + std::string(list));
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
            throw UnknownCodecError("unknown codec: " + std::string(name) + " (codecs: " + KnownCodecs(catalogue) + ")",
                                    std::string(name));
        }
        if (colon == std::string_view::npos) {
            AddChoice(parsed, Choose(*current, std::nullopt));
            continue;
        }
        const std::string_view levelText = Trim(item.substr(colon + 1));
        if (!ParseLevel(levelText, level))
            throw ChoiceError("not a level of " + std::string(current->name) + ": " + std::string(levelText));
        AddChoice(parsed, Choose(*current, level));
    }
    for (CodecChoice& choice : parsed) AddChoice(codecs, std::move(choice));
    return true;
}

std::vector<CodecChoice> DefaultCodecChoices(std::span<const CatalogueCodec> catalogue) {
    std::vector<CodecChoice> codecs;
    for (const CatalogueCodec* row : WindowCodecs())
        if (const CatalogueCodec* codec = Find(catalogue, row->window->label))
            AddChoice(codecs, Choose(*codec, std::nullopt));
    AddChoice(codecs, ChooseCodec(MemcpyCodec(), 0));
    return codecs;
}

void ApplyCompareRules(CompareRequest& request) {
    const auto dicts =
        std::count_if(request.dictSizes.begin(), request.dictSizes.end(), [](std::int64_t size) { return size > 0; });
    if (dicts > 0 && request.records == RecordUnit::None)
        throw ChoiceError("--dict trains on records: give --records files or --records lines");
    if (request.batches != std::vector<std::int64_t>{1} && request.records == RecordUnit::None)
        throw ChoiceError("--batch joins records: give --records files or lines");
    // Without a dictionary every record is measured: a training share would be ignored silently.
    if (request.trainEveryGiven && dicts == 0)
        throw ChoiceError("--train-every picks the records that train a dictionary: give a --dict size above 0 too");
    if (request.records != RecordUnit::None && request.blockSizes != std::vector<std::int64_t>{0})
        throw ChoiceError("--records and --block each set what is compressed on its own: give one of them");
    if (request.shard.On() && (request.shard.k < 1 || request.shard.k > request.shard.n))
        throw ChoiceError("--shard K/N counts K from 1 to N: " + std::to_string(request.shard.k) + "/" +
                          std::to_string(request.shard.n) + " is none of them");
    if (request.sample.On()) {
        // A batch's pieces join records by their order, which a sample breaks apart.
        if (request.batches != std::vector<std::int64_t>{1})
            throw ChoiceError("--sample measures records one by one: --batch cannot be given with it");
        if (request.blockSizes.size() > 1) throw ChoiceError("--sample takes one block size");
    }
    if (request.records != RecordUnit::None) request.recordSetName = RecordSetName(request.files, request.records);
}

namespace {

// The files to measure, each once: a file named twice (again, through a folder or through a link)
// would be measured twice and counted twice in the "all files" rows. The first name stays; a
// name that cannot be looked up goes on, to fail where it is opened.
class InputList {
public:
    explicit InputList(CompareEvents& events) : events_(events) {}

    void Add(const std::string& path, std::string relative) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) {
            const auto [it, fresh] = seen_.try_emplace({info.st_dev, info.st_ino}, files_.size());
            if (!fresh) {
                events_.SameFile(path, files_[it->second].path);
                return;
            }
        }
        files_.push_back({path, std::move(relative)});
    }
    std::vector<InputFile> Take() { return std::move(files_); }

private:
    CompareEvents& events_;
    std::vector<InputFile> files_;
    std::map<std::pair<dev_t, ino_t>, std::size_t> seen_;
};

// An output written once everything is measured, checked before anything is: a run of minutes
// must not end in a file it could never write. It may be none of the inputs (a chart written over
// a measured file or the baseline would destroy it), no device, FIFO or socket (not a file at
// all), no folder, and its folder must take a new file.
void CheckOutputFile(const std::string& path, std::span<const std::string> inputs) {
    RefuseUnsafeOutput(path, inputs);
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) ThrowFileError("Cannot create file", path, EISDIR);
    // The new file is made beside the one a link names.
    std::error_code ec;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
    const std::filesystem::path parent = (ec ? std::filesystem::path(path) : resolved).parent_path();
    const std::filesystem::path folder = parent.empty() ? std::filesystem::path(".") : parent;
    if (::access(folder.c_str(), W_OK | X_OK) != 0) ThrowFileError("Cannot write into folder", folder.string(), errno);
}

// Every output, checked against the inputs as walked (a folder's files), the files read besides,
// and the outputs before it.
void CheckOutputs(const CompareRequest& request, std::vector<std::string> inputs) {
    inputs.insert(inputs.end(), request.readFiles.begin(), request.readFiles.end());
    for (std::size_t i = 0; i < request.outputs.size(); ++i) {
        const std::string& path = request.outputs[i].path;
        for (std::size_t j = 0; j < i; ++j)
            if (AbsolutePath(path) == AbsolutePath(request.outputs[j].path))
                throw Error("Cannot create file \"" + AbsolutePath(path) + "\". It is " + request.outputs[j].role +
                            " too");
        CheckOutputFile(path, inputs);
        inputs.push_back(path);
    }
}

// "no records: the folder "/abs/d" holds no regular files", naming each folder given.
std::string NoFilesText(const std::vector<std::string>& folders) {
    std::string names;
    for (const std::string& folder : folders)
        (names.empty() ? names : names.append(", ")).append("\"" + AbsolutePath(folder) + "\"");
    return std::string(folders.size() == 1 ? "no records: the folder " : "no records: the folders ") + names +
           (folders.size() == 1 ? " holds" : " hold") + " no regular files";
}

// "5%", "0.1%", "12.5%".
std::string PercentText(double rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g%%", rate * 100);
    return text;
}

// Whether any unit of the file is in the sample: the whole file, or a piece of blockSize (0: the
// file as one unit) at any offset.
bool AnyUnitTaken(const SampleSpec& rule, const std::string& relative, std::int64_t bytes, std::int64_t blockSize) {
    if (blockSize <= 0) return InSample(rule, relative, 0);
    for (std::int64_t offset = 0; offset < std::max<std::int64_t>(bytes, 1); offset += blockSize)
        if (InSample(rule, relative, offset)) return true;
    return false;
}

// The plan of a sample over inputs (this shard's): the strata of all of them, and the files that
// hold a sampled unit (every file for lines, which the kernel samples as it reads them). A file
// that cannot be looked up stays, to fail where it is opened.
void PlanSample(const CompareRequest& request, const std::vector<InputFile>& inputs, MeasureOptions& planned) {
    auto plan = std::make_shared<SamplePlan>();
    plan->rule = request.sample;
    std::map<std::string, Stratum> strata;
    std::vector<std::string> names;
    std::vector<std::int64_t> sizes;
    for (const InputFile& input : inputs) {
        struct stat info {};
        const bool found = ::stat(input.path.c_str(), &info) == 0;
        sizes.push_back(found ? static_cast<std::int64_t>(info.st_size) : -1);
        names.push_back(StratumOf(input.relative, request.sample.by));
        Stratum& stratum = strata[names.back()];
        stratum.name = names.back();
        ++stratum.files;
        stratum.bytes += std::max<std::int64_t>(sizes.back(), 0);
    }
    for (auto& [name, stratum] : strata) plan->strata.push_back(std::move(stratum));
    const std::int64_t blockSize = request.records == RecordUnit::None ? request.blockSizes.front() : 0;
    planned.files.clear();
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const bool taken = sizes[i] < 0 || request.records == RecordUnit::Lines ||
                           AnyUnitTaken(request.sample, inputs[i].relative, sizes[i], blockSize);
        if (!taken) continue;
        planned.files.push_back(inputs[i].path);
        plan->relative.push_back(inputs[i].relative);
        const auto at = std::lower_bound(plan->strata.begin(), plan->strata.end(), names[i],
                                         [](const Stratum& s, const std::string& name) { return s.name < name; });
        plan->stratum.push_back(static_cast<std::int32_t>(at - plan->strata.begin()));
    }
    if (!inputs.empty() && planned.files.empty())
        throw Error("the sample of " + std::to_string(inputs.size()) + (inputs.size() == 1 ? " file" : " files") +
                    " at " + PercentText(request.sample.rate) + " took none; give a larger --sample");
    planned.sample = std::move(plan);
}

}  // namespace

std::vector<InputFile> ExpandInputFiles(std::span<const std::string> paths, CompareEvents& events, bool& allOk) {
    InputList files(events);
    for (const std::string& path : paths) {
        // Anything but a folder goes on as named: a missing or unreadable file fails there with
        // the file messages of every command.
        std::error_code ec;
        if (!std::filesystem::is_directory(path, ec)) {
            files.Add(path, std::filesystem::path(path).filename().string());
            continue;
        }
        FolderWalk walk;
        WalkFolder(path, walk);
        for (const std::string& note : walk.skipped) events.Skipped(note, CompareEvents::Skip::PassedOver);
        for (const std::string& note : walk.unreadable) events.Skipped(note, CompareEvents::Skip::Unreadable);
        if (!walk.unreadable.empty()) allOk = false;
        if (walk.files.empty() && walk.unreadable.empty())
            events.Skipped("no regular files in folder: " + path, CompareEvents::Skip::EmptyFolder);
        // The walk names each file as the folder joined with the path below it.
        const std::size_t below = path.size() + (path.back() == '/' ? 0 : 1);
        for (const std::string& file : walk.files) files.Add(file, file.substr(below));
    }
    return files.Take();
}

std::vector<std::string> ExpandInputs(std::span<const std::string> paths, CompareEvents& events, bool& allOk) {
    std::vector<std::string> files;
    for (InputFile& file : ExpandInputFiles(paths, events, allOk)) files.push_back(std::move(file.path));
    return files;
}

MeasureOptions PlanCompare(const CompareRequest& request, CompareEvents& events, bool& allOk) {
    MeasureOptions planned = request;
    std::vector<InputFile> inputs = ExpandInputFiles(request.files, events, allOk);
    planned.files.clear();
    for (const InputFile& input : inputs) planned.files.push_back(input.path);
    // The files inside the folders named are inputs too: no output may land on one of them, nor
    // on a file of another shard.
    CheckOutputs(request, planned.files);
    // Every name given was a folder without a file in it: there is nothing to make records of.
    if (planned.records != RecordUnit::None && planned.files.empty()) throw Error(NoFilesText(request.files));
    if (request.shard.On()) {
        std::erase_if(inputs, [&](const InputFile& input) {
            return ShardOf(input.relative, request.shard.n) != request.shard.k;
        });
        planned.files.clear();
        for (const InputFile& input : inputs) planned.files.push_back(input.path);
    }
    if (request.sample.On()) PlanSample(request, inputs, planned);
    return planned;
}

MachineInfo PrepareMachine(const CompareRequest& request, CompareEvents& events) {
    MachineInfo machine = DescribeMachine();
    machine.label = request.label;
    for (const std::string& warning : MachineWarnings(machine)) events.MachineWarning(warning);
    if (request.pinCpu) PinToCpu(*request.pinCpu);
    const ClockFloor floor = MeasureClockFloor(request.threads);
    machine.clockNs = floor.clockNs;
    machine.handoffNs = floor.handoffNs;
    return machine;
}

CompareOutcome MeasureCompare(const CompareRequest& request, const MeasureOptions& planned,
                              const std::vector<CompareRow>& baseline, CompareEvents& events) {
    CompareOutcome outcome;
    outcome.machine = PrepareMachine(request, events);
    events.MachineReady(outcome.machine);
    // On a machine the load check finds busy, the headline figures come from CPU time.
    MeasureOptions options = planned;
    options.busy = options.busy || MachineBusy(outcome.machine);
    // A shard may hold no file of the inputs: its run is empty, not a failure (records would find
    // none to measure).
    if (!(request.shard.On() && options.files.empty()))
        outcome.rows = MeasureRows(options, events, outcome.allOk, &outcome.dictionaries);
    if (const SamplePlan* sample = planned.sample.get())
        FinishRows(outcome.rows, baseline, request.sort, sample->strata, sample->rule.seed);
    else FinishRows(outcome.rows, baseline, request.sort);
    return outcome;
}

}  // namespace bb
