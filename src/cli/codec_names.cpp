/*
 * Builds the message for an unknown codec name: it measures the edit distance from the name to
 * each label, keeps the labels tied for the smallest, and suggests them when that distance is
 * small enough. Lower makes the comparison blind to case.
 */
#include "cli/codec_names.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace bb {
namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Levenshtein distance with adjacent transpositions (optimal string alignment), ignoring case.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    const std::size_t n = a.size(), m = b.size();
    // d[i][j] is the distance between the first i characters of a and the first j of b. The step
    // back by two rows counts a swap as one edit, so zlbi is 1 from zlib, not 2.
    std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
    for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[n][m];
}

}  // namespace

std::string UnknownCodecMessage(std::string_view name, std::span<const std::string_view> labels) {
    std::string message = "unknown codec: " + std::string(name);
    const std::size_t allowed = name.size() <= 3 ? 1 : 2;
    // Starts one past the limit, so labels farther off are dropped at once; those at exactly one
    // past may be collected but are turned away after the loop.
    std::size_t best = allowed + 1;
    std::vector<std::string_view> nearest;
    for (const std::string_view label : labels) {
        const std::size_t distance = EditDistance(name, label);
        if (distance > best) continue;
        if (distance < best) nearest.clear();
        best = distance;
        nearest.push_back(label);
    }
    if (best > allowed || nearest.empty()) return message;
    message += " (did you mean ";
    for (std::size_t i = 0; i < nearest.size(); ++i) {
        if (i > 0) message += i + 1 == nearest.size() ? " or " : ", ";
        message += nearest[i];
    }
    return message + "?)";
}

}  // namespace bb
