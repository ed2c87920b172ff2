// The aligned table for a terminal.
#include <algorithm>
#include <ostream>

#include "report/columns.h"
#include "report/text.h"

namespace bb::report {

void WriteTable(const std::vector<CompareRow>& rows, std::ostream& out) {
    const std::vector<Column> columns = TextColumns(rows, "-");
    std::vector<std::vector<std::string>> lines(1);
    for (const Column& c : columns) lines[0].push_back(c.heading);
    for (const CompareRow& row : rows) {
        std::vector<std::string>& line = lines.emplace_back();
        for (const Column& c : columns) line.push_back(c.cell(row));
        line[0] = Printable(line[0]);
    }
    std::vector<std::size_t> width(columns.size());
    for (const auto& line : lines)
        for (std::size_t c = 0; c < columns.size(); ++c) width[c] = std::max(width[c], DisplayWidth(line[c]));
    for (std::size_t l = 0; l < lines.size(); ++l) {
        std::string text;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const std::string pad(width[c] - DisplayWidth(lines[l][c]), ' ');
            if (c > 0) text += "  ";
            text += columns[c].right ? pad + lines[l][c] : lines[l][c] + (c + 1 < columns.size() ? pad : std::string());
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out << text << '\n';
        if (l == 0) {
            std::size_t total = 2 * (columns.size() - 1);
            for (const std::size_t w : width) total += w;
            out << std::string(total, '-') << '\n';
        }
    }
}

}  // namespace bb::report
