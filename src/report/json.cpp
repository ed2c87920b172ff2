#include "report/formats.h"

#include <ostream>

#include "report/cells.h"
#include "report/text.h"

namespace bb::report {

void WriteJson(const std::vector<CompareRow>& rows, std::ostream& out) {
    const auto number = [](const std::optional<double>& v, int decimals) {
        return v ? Fixed(*v, decimals) : std::string("null");
    };
    out << '[';
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CompareRow& row = rows[i];
        out << (i == 0 ? "\n  " : ",\n  ") << "{\"file\": \"" << JsonEscape(row.file) << "\", \"codec\": \""
            << JsonEscape(row.codec) << "\", \"source_bytes\": " << row.sourceBytes
            << ", \"compressed_bytes\": " << (row.compressedBytes ? std::to_string(*row.compressedBytes) : "null")
            << ", \"ratio\": " << number(row.ratio, 4) << ", \"compress_mbps\": " << number(row.compressMBps, 2)
            << ", \"decompress_mbps\": " << number(row.decompressMBps, 2)
            << ", \"verified\": " << (row.verified ? "true" : "false") << '}';
    }
    out << (rows.empty() ? "]\n" : "\n]\n");
}

}  // namespace bb::report
