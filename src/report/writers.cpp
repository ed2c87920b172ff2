#include "report/writers.h"

#include "report/formats.h"
#include "report/runs.h"

namespace bb {

RunsTable OneRunTable(const std::vector<CompareRow>& rows, const std::string& label) {
    RunsTable table;
    table.labels = {label};
    table.runOf = {0};
    table.shared.reserve(rows.size());
    for (const CompareRow& row : rows) table.shared.push_back({KeyOf(row), {row}});
    return table;
}

bool IsOneRun(const RunsTable& table) { return table.labels.size() == 1; }

std::vector<CompareRow> GroupRows(const RunsTable& table, std::size_t g) {
    std::vector<CompareRow> rows;
    for (const auto* lines : {&table.shared, &table.partial})
        for (const RunsTable::Line& line : *lines)
            if (line.cells[g]) rows.push_back(*line.cells[g]);
    return rows;
}

double LinkOf(const CompareRun& run, const ChooseCriteria* criteria) {
    if (criteria != nullptr && criteria->linkMbps > 0) return criteria->linkMbps;
    return run.settings ? run.settings->linkMbps : 0;
}

std::vector<double> GroupLinks(const RunsTable& table, const std::vector<CompareRun>& runs,
                               const ChooseCriteria* criteria) {
    std::vector<double> links;
    for (const std::size_t r : table.runOf) links.push_back(LinkOf(runs[r], criteria));
    return links;
}

std::vector<RunChoice> ChoicesOf(const RunsTable& table, const std::vector<CompareRun>& runs,
                                 const ChooseCriteria* criteria) {
    std::vector<RunChoice> choices;
    if (criteria == nullptr || !criteria->Given()) return choices;
    const auto add = [&](std::string name, std::vector<CompareRow> rows, const CompareRun& run) {
        RunChoice& c = choices.emplace_back();
        c.run = std::move(name);
        c.rows = std::move(rows);
        c.criteria = *criteria;
        c.criteria.linkMbps = LinkOf(run, criteria);
        c.choice = Choose(c.rows, c.criteria);
    };
    if (IsOneRun(table)) {
        add({}, GroupRows(table, 0), runs[table.runOf[0]]);
        return choices;
    }
    // Over each run's own rows, whatever column groups the table splits it into; named as the
    // table names it (by letter where each run is one group).
    for (std::size_t r = 0; r < runs.size(); ++r) {
        std::string name = RunLabel(runs[r]) + " (" + runs[r].name + ")";
        if (table.vary == Vary::None)
            for (std::size_t g = 0; g < table.runOf.size(); ++g)
                if (table.runOf[g] == r) name = "run " + std::string(1, static_cast<char>('A' + g % 26)) + ": " + table.labels[g];
        add(std::move(name), runs[r].rows, runs[r]);
    }
    return choices;
}

}  // namespace bb
