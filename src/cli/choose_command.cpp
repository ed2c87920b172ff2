/*
 * Turns the words after "choose" into options, gets a run by measuring or by reading a saved one,
 * and prints the setting chosen from it. ParseChooseArgs takes --from and --save out of the words
 * and hands the rest to ParseFromArgs or to compare's own parser. RunChoose then goes through
 * ReadRun or Measure; both yield a ChosenRun, so the choice, the printing, the JSON and the chart
 * need not know where the rows came from. The criteria may still gain a link speed from the saved
 * run before Choose sees them.
 */
#include "cli/choose_command.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <sstream>

#include "bench/choose.h"
#include "cli/choose_args.h"
#include "cli/compare_command.h"
#include "core/files.h"
#include "core/words.h"
#include "report/choice_text.h"
#include "report/formats.h"

namespace bb {
namespace {

// The choice is words: its formats are those that have room for them.
void RefuseRowFormat(CompareFormat format, const std::string& value) {
    if (format == CompareFormat::Csv || format == CompareFormat::Json)
        throw UsageError("choose prints table, markdown or html (--save RUN.json writes the run's JSON): " + value);
}

CompareFormat ChooseFormat(const std::string& value) {
    const CompareFormat format = ParseFormatValue(value);
    RefuseRowFormat(format, value);
    return format;
}

// With --from: the choosing options, --format and --chart; anything that would measure is refused.
ChooseOptions ParseFromArgs(const std::vector<std::string>& args, ChooseOptions options) {
    ChooseArgs choose;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A word of one character, a lone dash included, counts as a file name here as it does in
        // ParseCompareArgs. For a "--" with a word behind it the message names that word, since it
        // is the file being refused.
        if (arg == "--" || arg.size() < 2 || arg[0] != '-')
            throw UsageError("choose --from reads a saved run and takes no FILE: " +
                             (arg == "--" && i + 1 < args.size() ? args[i + 1] : arg));
        if (ParseChooseOption(args, i, choose)) continue;
        const std::string name = arg.substr(0, arg.find('='));
        if (name == "--format") {
            options.compare.format = ChooseFormat(OptionValue(args, i));
        } else if (name == "--chart") {
            options.compare.chartPath = ParseChartValue(OptionValue(args, i));
        } else {
            throw UsageError("choose --from measures nothing: it takes the choosing options, --format and --chart, "
                             "not " + arg);
        }
    }
    // The true says that a saved run may supply the link speed, so --objective link without --link
    // passes here and is judged in RunChoose, once the run has been read.
    options.compare.criteria = FinishChooseArgs(choose, true);
    return options;
}

// The run to choose from, as measured now or read back.
struct ChosenRun {
    std::vector<CompareRow> rows;
    std::optional<MachineInfo> machine;
    std::optional<RunSettings> settings;
    bool allOk = true;
};

ChosenRun ReadRun(const ChooseOptions& options, std::ostream& err) {
    // Before it is read: a chart written over the run would destroy it.
    const std::string inputs[] = {options.fromPath};
    if (!options.compare.chartPath.empty()) RefuseUnsafeOutput(options.compare.chartPath, inputs);
    CompareRun saved = ReadCompareRunFile(options.fromPath);
    ChosenRun run{std::move(saved.rows), std::nullopt, saved.settings, true};
    if (saved.hasMachine) run.machine = saved.machine;
    // The rows are counted, not removed: run.rows keeps its order and length, so the index in
    // choice.Winner()->row still points at the same row for the chart.
    const auto failed = std::count_if(run.rows.begin(), run.rows.end(),
                                      [](const CompareRow& row) { return row.failed || !row.verified; });
    if (failed > 0) {
        err << Printable(options.fromPath) << ": " << failed
            << (failed == 1 ? " row failed or did not verify" : " rows failed or did not verify")
            << " when it was measured: not chosen\n";
        run.allOk = false;
    }
    return run;
}

ChosenRun Measure(const ChooseOptions& options, std::ostream& err) {
    MeasuredRun measured = MeasureRun(options.compare, err);
    return {std::move(measured.outcome.rows), measured.outcome.machine, measured.settings, measured.allOk};
}

void PrintChoice(const ChosenRun& run, const Choice& choice, const ChooseCriteria& criteria, CompareFormat format,
                 std::ostream& out) {
    if (format == CompareFormat::Markdown) {
        out << report::ChoiceMarkdown(run.rows, choice, criteria);
        return;
    }
    if (format != CompareFormat::Html) {
        for (const std::string& line : report::ChoiceLines(run.rows, choice, criteria)) out << line << '\n';
        return;
    }
    // The page with the table and the chart; it carries the choice itself only when something
    // beyond the defaults was asked, and choose always shows one.
    std::ostringstream page;
    WriteCompareRows(run.rows, format, page, run.machine ? &*run.machine : nullptr,
                     run.settings ? &*run.settings : nullptr, &criteria);
    std::string text = page.str();
    if (!criteria.Given()) {
        // The last closing body tag is looked for because the choice belongs at the end of the
        // page, after the table and the chart; a page without one gets the choice appended.
        const std::size_t end = text.rfind("</body>");
        text.insert(end == std::string::npos ? text.size() : end, report::ChoiceHtml(run.rows, choice, criteria));
    }
    out << text;
}

void SaveRun(const ChosenRun& run, const ChooseCriteria& criteria, const std::string& path) {
    // The JSON is built whole in memory before the file is touched, so an exception while writing
    // the rows leaves an earlier file at path as it was. The criteria are those RunChoose
    // completed.
    std::ostringstream json;
    WriteCompareRows(run.rows, CompareFormat::Json, json, run.machine ? &*run.machine : nullptr,
                     run.settings ? &*run.settings : nullptr, &criteria);
    const std::string text = json.str();
    ReplaceFileContents(path, text.data(), static_cast<std::int64_t>(text.size()));
}

}  // namespace

ChooseOptions ParseChooseArgs(const std::vector<std::string>& args, std::span<const CatalogueCodec> catalogue) {
    ChooseOptions options;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // From "--" on, the words go over untouched, the marker included, so ParseCompareArgs
        // still sees it and a file named --from after it stays a file.
        if (arg == "--") {
            rest.insert(rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            break;
        }
        const std::string name = arg.substr(0, arg.find('='));
        if (name != "--from" && name != "--save") {
            rest.push_back(arg);
            continue;
        }
        // A repeated option overwrites the earlier path. OptionValue returns an empty string for
        // "--from=", which is refused here because an empty path later means that the option was
        // not given.
        std::string& path = name == "--from" ? options.fromPath : options.savePath;
        path = OptionValue(args, i);
        if (path.empty()) throw UsageError(name + " needs the JSON file of a run");
    }
    if (!options.fromPath.empty()) {
        if (!options.savePath.empty())
            throw UsageError("--save writes a measured run, and choose --from measures nothing: " + options.savePath);
        return ParseFromArgs(rest, std::move(options));
    }
    try {
        options.compare = ParseCompareArgs(rest, catalogue);
        // compare reads --link alone as a column; choose weighs by it unless told otherwise.
        options.compare.criteria =
            FinishChooseArgs(ChooseArgs{options.compare.criteria, options.compare.objectiveGiven}, false, true);
    } catch (const UsageError& e) {
        // Complete in compare_args.cpp throws this very text, and the match is on the whole
        // string, so the two must change together. Other usage errors go on as they are.
        if (std::string_view(e.what()) == "compare needs at least one file")
            throw UsageError("choose needs at least one file to measure, or --from RUN.json");
        throw;
    }
    // The user's own word is gone once compare has parsed it, so it is named again from the enum;
    // for the accepted formats the second argument goes unused.
    RefuseRowFormat(options.compare.format, options.compare.format == CompareFormat::Csv ? "csv" : "json");
    if (!options.savePath.empty()) options.compare.outputs.push_back({options.savePath, "the saved run's file"});
    return options;
}

std::string ChooseUsage() {
    return "  blockbench-cli choose [compare's options] [choosing options] [--save RUN.json] FILE...\n"
           "  blockbench-cli choose --from RUN.json [--format table|markdown|html] [--chart FILE.svg]\n"
           "                        [choosing options]\n"
           "      The choosing options:\n" +
           ChooseOptionsSynopsis(8) +
           "      Which codec setting, under constraints and for an objective: measures every FILE as\n"
           "      compare does, with its options, or reads a run saved by compare --format json or by\n"
           "      --save and measures nothing; then prints the winner, the runners-up with what each\n"
           "      gives up, the settings that missed a constraint and by how much, and why. Settings\n"
           "      whose intervals cannot be told apart are said to be tied, and the simpler one wins.\n"
           "      --save RUN.json writes the measured run's JSON, to choose from again; --format markdown\n"
           "      prints the choice as Markdown, --format html a page with the table, the chart and the\n"
           "      choice; --chart marks the winner. Exit status 0 when a setting is chosen, 1 when none\n"
           "      meets every constraint or a step failed.\n" +
           ChooseOptionsUsage();
}

int RunChoose(const ChooseOptions& options, std::ostream& out, std::ostream& err) {
    const ChosenRun run = options.fromPath.empty() ? Measure(options, err) : ReadRun(options, err);
    // A copy, since options is const and the link speed may be filled in from the run. A speed of
    // 0 stands for no --link, so one given on the command line wins over the saved one.
    ChooseCriteria criteria = options.compare.criteria;
    // A saved run's own link speed gives its end-to-end figures when none is asked for.
    if (criteria.linkMbps == 0 && run.settings) criteria.linkMbps = run.settings->linkMbps;
    // For a measured run a missing --link was already refused while parsing, so this arises only
    // for a saved run, and options.fromPath is there to name.
    if (criteria.objective == Objective::Link && criteria.linkMbps <= 0)
        throw UsageError("--objective link needs the link's speed, and " + options.fromPath +
                         " was saved without one: give --link RATE, such as --link 100Mbit");
    const Choice choice = Choose(run.rows, criteria);
    PrintChoice(run, choice, criteria, options.compare.format, out);
    out.flush();
    bool allOk = run.allOk && choice.Winner() != nullptr;
    // WriteOutput stands left of && so that it runs even when allOk is already false: a run with
    // failed rows still gets its JSON and its chart.
    if (const std::string& path = options.savePath; !path.empty())
        allOk = WriteOutput(err, "--save", path, [&] { SaveRun(run, criteria, path); }) && allOk;
    if (const std::string& chart = options.compare.chartPath; !chart.empty()) {
        // Stays empty when no setting meets the constraints; the chart is written all the same,
        // with no winner to mark.
        std::optional<std::size_t> winner;
        if (choice.Winner()) winner = choice.Winner()->row;
        allOk = WriteOutput(err, "--chart", chart,
                            [&] { WriteCompareChart(run.rows, criteria.linkMbps, winner, chart); }) &&
                allOk;
    }
    return allOk ? 0 : 1;
}

}  // namespace bb
