/*
 * Turns the words after the command's name into options, then carries them out: the named runs are
 * read, their rows matched into one table, the table printed, and the same table drawn as a chart
 * if a path was given. ParseReportArgs checks the options against each other, so RunReport starts
 * from a combination that makes sense. Reading and matching failures leave RunReport as
 * exceptions, while a chart that fails after the table is out only changes the exit status.
 */
#include "cli/report_command.h"

#include <exception>
#include <ostream>

#include "cli/choose_args.h"
#include "cli/compare_command.h"
#include "core/error.h"
#include "core/files.h"
#include "report/merge.h"
#include "report/runs.h"
#include "report/text.h"

namespace bb {

ReportOptions ParseReportArgs(const std::vector<std::string>& args) {
    ReportOptions options;
    ChooseArgs choose;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is shorter than two characters and so counts as a run, and after "--" even a
        // word such as "--merge" does.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            options.runs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (ParseChooseOption(args, i, choose)) continue;
        if (arg == "--merge") {
            options.merge = true;
            continue;
        }
        // "--format=json" gives the name "--format"; without an equals sign find returns npos and
        // substr keeps the whole word. "--merge=x" ends as an unknown option, because --merge was
        // compared whole above.
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        // Tested before OptionValue is called, so a misspelt option is reported as unknown
        // whatever follows it.
        if (name != "--format" && name != "--chart" && name != "--vary") throw UsageError("unknown option: " + arg);
        const std::string value = OptionValue(args, i);
        if (name == "--format") options.format = ParseFormatValue(value);
        else if (name == "--chart") options.chartPath = ParseChartValue(value);
        else if (value == "threads") options.vary = Vary::Threads;
        else if (value == "block") options.vary = Vary::Block;
        else throw UsageError("--vary takes threads or block, not " + value);
    }
    if (options.runs.empty()) throw UsageError("report needs the JSON of at least one compare run");
    if (options.merge && options.vary != Vary::None)
        throw UsageError("--merge makes one run of the shards, which --vary cannot put side by side");
    options.criteria = FinishChooseArgs(choose, false, false);
    return options;
}

int RunReport(const ReportOptions& options, std::ostream& out, std::ostream& err) {
    // Before anything is read or printed: a chart written over a run would destroy it.
    if (!options.chartPath.empty()) RefuseUnsafeOutput(options.chartPath, options.runs);
    std::vector<CompareRun> runs;
    if (options.merge) {
        std::vector<std::string> notes;
        runs.push_back(MergeShardFiles(options.runs, notes));
        for (const std::string& note : notes) err << "note: " << note << '\n';
    } else {
        for (const std::string& path : options.runs) runs.push_back(ReadCompareRunFile(path));
    }
    const RunsTable table = MatchRuns(runs, options.vary);
    WriteRuns(table, runs, options.format, out, &options.criteria);
    // Pushes the table out before the messages below go to err, so that the two keep their order
    // on a shared terminal.
    out.flush();
    int status = 0;
    if (table.shared.empty()) {
        err << "no row is in every run: they measured different files, sizes or codec settings"
            << (options.vary == Vary::None ? " (--vary threads or --vary block puts rows of other thread counts or "
                                             "block sizes side by side)\n"
                                           : "\n");
        // The chart is still attempted after this; only the status remembers that no row was
        // shared.
        status = 1;
    }
    if (!options.chartPath.empty()) {
        try {
            // The SVG is built whole before the file is touched, so a failure in drawing leaves an
            // existing chart as it was.
            const std::string svg = RunsChartSvg(table);
            ReplaceFileContents(options.chartPath, svg.data(), static_cast<std::int64_t>(svg.size()));
        } catch (const std::exception& e) {
            err << MessageText(e.what()) << '\n';
            if (const std::string detail = ErrorDetail(e); !detail.empty()) err << MessageText(detail) << '\n';
            status = 1;
        }
    }
    return status;
}

}  // namespace bb
