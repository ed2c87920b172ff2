// One writer per format, each taking a table of runs: compare's output is the table of one run
// (every figure of its rows, with their changes against its baseline), report's the table of
// several (each row's figures per run, the changes against the first). WriteCompareRows and
// report write through these.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "report/run_table.h"

namespace bb {

enum class CompareFormat;  // formats.h
struct ChooseCriteria;     // bench/choose.h
struct CompareRun;         // formats.h

// With criteria given (ChooseCriteria::Given), the table, Markdown and HTML end with the choice
// over each run's rows; the end-to-end figures come from criteria->linkMbps, else from the runs' own.

// The aligned table for a terminal.
void WriteTableText(const RunsTable& table, const std::vector<CompareRun>& runs, std::ostream& out,
                    const ChooseCriteria* criteria = nullptr);
// Markdown: what was measured on, then the table.
void WriteMarkdownText(const RunsTable& table, const std::vector<CompareRun>& runs, std::ostream& out,
                       const ChooseCriteria* criteria = nullptr);
// CSV: one line per row (of one run), or per row and run that has it (of several). No choice.
void WriteCsvText(const RunsTable& table, const std::vector<CompareRun>& runs, std::ostream& out,
                  const ChooseCriteria* criteria = nullptr);
// JSON: of one run, the document ReadCompareRun reads back; of several, the runs and per row a
// cell per run. No choice: the run's link speed is its settings'.
void WriteJsonText(const RunsTable& table, const std::vector<CompareRun>& runs, std::ostream& out);
// One self-contained HTML page: the machines, the table (sortable), the choice and the chart.
void WriteHtmlText(const RunsTable& table, const std::vector<CompareRun>& runs, std::ostream& out,
                   const ChooseCriteria* criteria = nullptr);
// The writer of format.
void WriteRuns(const RunsTable& table, const std::vector<CompareRun>& runs, CompareFormat format, std::ostream& out,
               const ChooseCriteria* criteria = nullptr);

// The table of one run as it was measured: each row a line of its own in the rows' order, its
// changes (against a baseline) kept.
RunsTable OneRunTable(const std::vector<CompareRow>& rows, const std::string& label);
// Whether the table is of one run: the writers then write every figure of its rows.
bool IsOneRun(const RunsTable& table);
// The rows of column group g, in the table's order (every group's rows of one run).
std::vector<CompareRow> GroupRows(const RunsTable& table, std::size_t g);

}  // namespace bb
