#include "report/formats.h"

#include <algorithm>
#include <ostream>

#include "report/cells.h"
#include "report/text.h"

namespace bb::report {

void WriteTable(const std::vector<CompareRow>& rows, std::ostream& out) {
    std::vector<std::array<std::string, 8>> lines{AsArray(kHeadings)};
    for (const CompareRow& row : rows) {
        Cells cells = TextCells(row, "-");
        cells.file = Printable(cells.file);
        lines.push_back(AsArray(std::move(cells)));
    }
    std::array<std::size_t, 8> width{};
    for (const auto& line : lines)
        for (std::size_t c = 0; c < 8; ++c) width[c] = std::max(width[c], DisplayWidth(line[c]));
    for (std::size_t l = 0; l < lines.size(); ++l) {
        std::string text;
        for (std::size_t c = 0; c < 8; ++c) {
            const std::string pad(width[c] - DisplayWidth(lines[l][c]), ' ');
            if (c > 0) text += "  ";
            text += kRightAligned[c] ? pad + lines[l][c] : lines[l][c] + (c + 1 < 8 ? pad : std::string());
        }
        out << text << '\n';
        if (l == 0) {
            std::size_t total = 2 * 7;
            for (const std::size_t w : width) total += w;
            out << std::string(total, '-') << '\n';
        }
    }
}

}  // namespace bb::report
