/*
 * Converts between a run's plain list of rows and the RunsTable that the writers take.
 */
#include "report/writers.h"

namespace bb {

RunsTable OneRunTable(const std::vector<CompareRow>& rows, const std::string& label) {
    RunsTable table;
    table.labels = {label};
    table.runOf = {0};
    table.shared.reserve(rows.size());
    // Each row gets a line with a single cell, matching the one label and the one runOf entry.
    for (const CompareRow& row : rows) table.shared.push_back({KeyOf(row), {row}});
    return table;
}

bool IsOneRun(const RunsTable& table) { return table.labels.size() == 1; }

std::vector<CompareRow> GroupRows(const RunsTable& table, std::size_t g) {
    std::vector<CompareRow> rows;
    // Shared lines come before partial ones, and a line without a cell for this group is skipped.
    for (const auto* lines : {&table.shared, &table.partial})
        for (const RunsTable::Line& line : *lines)
            if (line.cells[g]) rows.push_back(*line.cells[g]);
    return rows;
}

}  // namespace bb
