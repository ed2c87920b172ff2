/*
 * Turns the catalogue into an aligned text table on the caller's stream. Each codec becomes a row
 * of five strings behind a heading row, the column widths are taken over the finished rows, and
 * only then is anything printed. The rows are held until the end because a width is known only
 * once the last codec has been seen.
 */
#include "cli/list_command.h"

#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "bench/catalogue/catalogue.h"

namespace bb {
namespace {

// "1..9, default 6 (note)", or "-" for a codec with one setting.
std::string Levels(const CatalogueCodec& codec) {
    if (!codec.hasLevels) return "-";
    std::string text = std::to_string(codec.minLevel) + ".." + std::to_string(codec.maxLevel) + ", default " +
                       std::to_string(codec.defaultLevel);
    if (!codec.levelNote.empty()) text += " (" + std::string(codec.levelNote) + ")";
    return text;
}

}  // namespace

int RunList(std::ostream& out) {
    // The version stays last: it is the one field whose length the libraries choose.
    using Line = std::array<std::string, 5>;
    std::vector<Line> lines{{"codec", "levels", "bytes", "library", "version"}};
    for (const CatalogueCodec& codec : Catalogue())
        lines.push_back({std::string(codec.name), Levels(codec), std::string(codec.bytes), std::string(codec.library),
                         codec.version()});

    // Four widths for five columns: the last column is never padded, so it can be of any length.
    std::array<std::size_t, 4> widths{};
    for (const Line& line : lines)
        for (std::size_t i = 0; i < widths.size(); ++i) widths[i] = std::max(widths[i], line[i].size());
    for (const Line& line : lines) {
        // The widths cover the heading too, so the subtraction cannot go below zero. In a column 7
        // wide, a 3-byte cell gets 7 - 3 + 2 = 6 blanks, and the widest cell still gets 2.
        for (std::size_t i = 0; i < widths.size(); ++i)
            out << line[i] << std::string(widths[i] - line[i].size() + 2, ' ');
        out << line.back() << '\n';
    }
    return 0;
}

}  // namespace bb
