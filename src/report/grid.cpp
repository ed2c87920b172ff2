/*
 * Lays out a Grid in two passes for the terminal, first measuring each column and then padding the
 * cells, and in one pass for Markdown, where no widths are needed.
 */
#include "report/grid.h"

#include <algorithm>
#include <ostream>

#include "report/text.h"

namespace bb::report {

void WriteAlignedGrid(const Grid& grid, std::ostream& out) {
    std::vector<std::size_t> width(grid.headings.size());
    const auto widen = [&](const std::vector<std::string>& cells) {
        // Measures the printable form, the one written below, or the padding would be off. A row
        // may have fewer cells than there are headings but not more: width is indexed unchecked.
        for (std::size_t c = 0; c < cells.size(); ++c) width[c] = std::max(width[c], DisplayWidth(Printable(cells[c])));
    };
    widen(grid.headings);
    for (const auto& row : grid.rows) widen(row);
    const auto line = [&](const std::vector<std::string>& cells) {
        std::string text;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const std::string cell = Printable(cells[c]);
            const std::string pad(width[c] - DisplayWidth(cell), ' ');
            if (c > 0) text += "  ";
            text += grid.right[c] ? pad + cell : cell + pad;
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out << text << '\n';
    };
    line(grid.headings);
    // Widths 5, 8 and 3 give 2 * 2 + 16 = 20 dashes; without columns, size() - 1 would wrap
    // around.
    std::size_t total = width.empty() ? 0 : 2 * (width.size() - 1);
    for (const std::size_t w : width) total += w;
    out << std::string(total, '-') << '\n';
    for (const auto& row : grid.rows) line(row);
}

void WriteMarkdownGrid(const Grid& grid, std::ostream& out) {
    out << '|';
    for (const std::string& h : grid.headings) out << ' ' << MarkdownCell(h) << " |";
    out << "\n|";
    for (const bool right : grid.right) out << (right ? " ---: |" : " --- |");
    out << '\n';
    for (const auto& row : grid.rows) {
        out << '|';
        for (const std::string& cell : row) out << ' ' << MarkdownCell(cell) << " |";
        out << '\n';
    }
}

}  // namespace bb::report
