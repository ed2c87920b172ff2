// One compare, whichever front end asks for it: the command line and the workbench build a
// CompareRequest from what the user chose, listen to CompareEvents, and leave the rest here: codec
// lists made into choices, the folders walked and each file taken once, the rules between records,
// blocks and dictionaries, the outputs refused before anything is measured, the machine described
// and checked, the rows measured and finished.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/machine.h"
#include "bench/measure.h"
#include "bench/results.h"
#include "core/error.h"

namespace bb {

// Choices a compare cannot make sense of: an unknown codec or level, or settings that contradict
// each other. The command line shows its usage beside it.
class ChoiceError : public Error {
public:
    using Error::Error;
};

// A codec name that names none; its message lists the codecs there are.
class UnknownCodecError : public ChoiceError {
public:
    UnknownCodecError(const std::string& message, std::string name) : ChoiceError(message), name_(std::move(name)) {}
    const std::string& Name() const { return name_; }

private:
    std::string name_;
};

// Adds the codecs of one list to codecs, each label once: NAME[:LEVEL[,LEVEL...]] items separated
// by commas ("LZ4,zstd:1,3,-5,SynLZ"), a number going on with the codec before it, looked up in
// catalogue ignoring case, plus "memcpy" and "all" (every codec at its default level). A bare name
// of one of the window's rows is that row's setting (ZLib at level 1, LZ4 at acceleration 1),
// whose container is verified too; the workbench's labels ("LZ4:1", "SynLZ") read the same way.
// Throws ChoiceError (UnknownCodecError for a name) for what it cannot read; with strict off,
// returns false instead and adds nothing.
bool ParseCodecList(std::string_view list, std::span<const CatalogueCodec> catalogue, bool strict,
                    std::vector<CodecChoice>& codecs);
// What a compare measures when no codec is named: the window's rows at their settings, then memcpy.
std::vector<CodecChoice> DefaultCodecChoices(std::span<const CatalogueCodec> catalogue);

// A file a compare writes once everything is measured: where, and what it is called when another
// output would land on it ("the chart's file").
struct CompareOutput {
    std::string path;
    std::string role;
};

// What one compare is asked to do. files are the inputs as given, files and folders.
struct CompareRequest : MeasureOptions {
    bool trainEveryGiven = false;        // the training share was chosen, not left at its default
    std::vector<std::string> readFiles;  // read besides the inputs (an earlier run): no output may be one
    std::vector<CompareOutput> outputs;
    std::optional<int> pinCpu;
    std::string label;  // the machine's name in the JSON and in reports; empty: its processor
    SortKey sort = SortKey::None;
    SampleSpec sample;  // --sample, --seed, --strata: off unless its rate is above 0
    ShardSpec shard;    // --shard K/N: off unless N is above 0
};

// Holds the request to the rules between records, blocks, dictionaries and batches (throwing
// ChoiceError, in the command line's words, for one broken) and names a records run's rows
// (RecordSetName of the inputs as given).
void ApplyCompareRules(CompareRequest& request);

// What a compare reports besides the measurement.
class CompareEvents : public MeasureEvents {
public:
    enum class Skip {
        PassedOver,   // "link not followed: /x/l", "not a regular file: /x/fifo"
        Unreadable,   // "cannot read folder: /x/locked": the run is not all right
        EmptyFolder,  // "no regular files in folder: /x/empty"
    };
    // path is the same file (device and inode) as first, named before it: measured once, as first.
    virtual void SameFile(const std::string& /*path*/, const std::string& /*first*/) {}
    // What a folder's walk passed over, as "reason: path".
    virtual void Skipped(const std::string& /*note*/, Skip /*why*/) {}
    // The machine is unfit to measure on (busy, or its processor's speed may change): the figures
    // stand, but they will vary.
    virtual void MachineWarning(const std::string& /*warning*/) {}
    // The machine is described and the timing's floor measured: the measurement starts.
    virtual void MachineReady(const MachineInfo& /*machine*/) {}
};

// The files to measure: each path as given, a folder replaced by the regular files inside it
// (sorted, links not followed), each file once by device and inode, under the first name met. A
// path that cannot be looked up goes on, to fail where it is opened. allOk ends false when a
// folder could not be read.
std::vector<std::string> ExpandInputs(std::span<const std::string> paths, CompareEvents& events, bool& allOk);

// A file to measure, with its path relative to the input named: below the folder named for a file
// inside it ("bash/README"), its own name for a file named directly. What a sample and a shard are
// chosen by, so that a tree moved elsewhere is sampled and split alike.
struct InputFile {
    std::string path, relative;
    bool operator==(const InputFile&) const = default;
};
// ExpandInputs, each file with its relative path.
std::vector<InputFile> ExpandInputFiles(std::span<const std::string> paths, CompareEvents& events, bool& allOk);

// Before anything is measured: the inputs expanded, every output checked against them, the files
// read besides and the outputs before it (it may be none of them, no device, FIFO or socket, no
// folder, and its folder must take a new file), and records over folders without a file refused.
// Throws Error. Returns the options to measure (the files expanded). With a shard, only the
// files of the shard are measured (none is no error: the run is empty); over a sample, the plan of
// the sample is made (the strata of all the shard's files; only the files of sampled units are
// measured), and Error is thrown when the sample takes no file at all.
MeasureOptions PlanCompare(const CompareRequest& request, CompareEvents& events, bool& allOk);

// The machine a run measures on: described, named request.label, its warnings told, the calling
// thread pinned when asked, and the timing's floor measured for the request's threads.
MachineInfo PrepareMachine(const CompareRequest& request, CompareEvents& events);

struct CompareOutcome {
    MachineInfo machine;
    std::vector<CompareRow> rows;  // finished: "all files" rows, Pareto marks, changes, order
    std::vector<TrainedDictionary> dictionaries;
    bool allOk = true;  // every step ran and every row verified
};

// The machine prepared, then the planned options measured (RowDone per row as each finishes) and
// the rows finished against baseline in the request's order. Runs on the calling thread.
CompareOutcome MeasureCompare(const CompareRequest& request, const MeasureOptions& planned,
                              const std::vector<CompareRow>& baseline, CompareEvents& events);

}  // namespace bb
