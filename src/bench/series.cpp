/*
 * Cuts codec labels down to families by text position alone, and ranks points by comparing them
 * pairwise; the functions share no state.
 */
#include "bench/series.h"

#include <algorithm>

namespace bb {

std::string CodecFamily(const std::string& codec) {
    const std::size_t filter = codec.find(" +");
    // The first colon may be the filter's: "lz4 +shuffle:4" has it at 12 but " +" at 3, so the
    // smaller position ends the name.
    std::string family = codec.substr(0, std::min(codec.find(':'), filter));
    if (filter != std::string::npos) family.append(codec, filter, std::string::npos);
    return family;
}

std::vector<bool> ParetoFront(std::span<const FrontPoint> points, bool lowerXIsBetter) {
    std::vector<bool> front(points.size(), true);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const FrontPoint& p = points[i];
        for (std::size_t j = 0; j < points.size() && front[i]; ++j) {
            const FrontPoint& q = points[j];
            if (j == i) continue;
            const bool xAsGood = lowerXIsBetter ? q.x <= p.x : q.x >= p.x;
            const bool xBetter = lowerXIsBetter ? q.x < p.x : q.x > p.x;
            // Demanding one strict gain keeps equal points from eliminating each other.
            if (xAsGood && q.ratio <= p.ratio && (xBetter || q.ratio < p.ratio)) front[i] = false;
        }
    }
    return front;
}

}  // namespace bb
