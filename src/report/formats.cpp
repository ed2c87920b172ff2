/*
 * Routes compare's rows to the writer of the chosen format. WriteCompareRows turns a single run
 * into a one-run table and a one-element list of runs, then goes through WriteRuns, so one run and
 * several share the same switch. The format comes from a word or from a file name's extension, the
 * second falling back on the first. The last two functions make the date and command line texts
 * that RunSettings holds.
 */
#include "report/formats.h"

#include <ctime>
#include <utility>

#include "core/files.h"
#include "report/writers.h"

namespace bb {

void WriteCompareRows(const std::vector<CompareRow>& rows, CompareFormat format, std::ostream& out,
                      const MachineInfo* machine, const RunSettings* settings, const ChooseCriteria* criteria) {
    // The one-run case of the writers: the run as compare made it.
    std::vector<CompareRun> run(1);
    // WriteHtmlText reads this flag, not the machine's fields, to decide whether to show a machine
    // at all.
    run[0].hasMachine = machine != nullptr;
    if (machine != nullptr) run[0].machine = *machine;
    if (settings != nullptr) run[0].settings = *settings;
    // The rows travel in the table; run[0].rows stays empty here.
    WriteRuns(OneRunTable(rows, machine != nullptr ? machine->label : std::string()), run, format, out, criteria);
}

void WriteRuns(const RunsTable& table, const std::vector<CompareRun>& runs, CompareFormat format, std::ostream& out,
               const ChooseCriteria* criteria) {
    switch (format) {
        case CompareFormat::Table: return WriteTableText(table, runs, out, criteria);
        case CompareFormat::Markdown: return WriteMarkdownText(table, runs, out, criteria);
        case CompareFormat::Csv: return WriteCsvText(table, runs, out, criteria);
        case CompareFormat::Json: return WriteJsonText(table, runs, out);
        case CompareFormat::Html: return WriteHtmlText(table, runs, out, criteria);
    }
}

std::optional<CompareFormat> CompareFormatNamed(std::string_view word) {
    static constexpr std::pair<std::string_view, CompareFormat> kNames[] = {{"table", CompareFormat::Table},
                                                                            {"markdown", CompareFormat::Markdown},
                                                                            {"csv", CompareFormat::Csv},
                                                                            {"json", CompareFormat::Json},
                                                                            {"html", CompareFormat::Html}};
    for (const auto& [name, format] : kNames)
        if (EqualsIgnoreCase(word, name)) return format;
    return std::nullopt;
}

CompareFormat CompareFormatForFile(std::string_view path) {
    const std::string ext = ExtractFileExt(std::string(path));
    if (EqualsIgnoreCase(ext, ".md")) return CompareFormat::Markdown;
    if (EqualsIgnoreCase(ext, ".htm")) return CompareFormat::Html;
    // ExtractFileExt keeps the dot, so ".CSV" becomes "CSV" and names Csv, while ".txt" names
    // nothing and gives the table. The empty test must come first: substr(1) of an empty string
    // throws.
    return ext.empty() ? CompareFormat::Table : CompareFormatNamed(ext.substr(1)).value_or(CompareFormat::Table);
}

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    char buffer[32] = "";
    // When the conversion fails the buffer keeps its initial empty string, which is what the
    // caller gets.
    if (::gmtime_r(&now, &utc) != nullptr) std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buffer;
}

std::string CommandLineText(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        // Testing text is enough to place the blanks, because even an empty word adds two quotes
        // to it.
        if (!text.empty()) text += ' ';
        const bool plain = !word.empty() && word.find_first_not_of(
                                                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                "0123456789_-+=/.,:@%") == std::string::npos;
        if (plain) {
            text += word;
            continue;
        }
        text += '\'';
        // Nothing can be escaped inside single quotes, so a quote closes them, adds an escaped one
        // and reopens them: it's becomes 'it'\''s'.
        for (const char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
        text += '\'';
    }
    return text;
}

}  // namespace bb
