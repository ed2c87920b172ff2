// The whole input's ratio from a sample's units: a ratio per stratum, weighed by the stratum's
// bytes, with a bootstrap interval that draws the same on every machine and compiler (only the
// standard's fully specified generator and plain arithmetic; no library distribution, whose draws
// differ between standard libraries).
#include <algorithm>
#include <cmath>
#include <compare>
#include <random>

#include "bench/sample.h"
#include "bench/statistics.h"

namespace bb {
namespace {

// Drawing every unit of every replicate costs units x replicates draws: a million units would
// take minutes. So a replicate draws at most about kDrawBudget units one by one, shared among the
// strata smallest first: a stratum within its share is drawn unit by unit; a larger one draws its
// share of largest units one by one and the sum of its other units' draws from its normal limit,
// which the central limit theorem makes close for many small units, while the largest ones, which
// would make the sum lopsided, stay drawn as they are.
constexpr std::size_t kDrawBudget = 16384;
constexpr std::size_t kLeastShare = 8;

struct Unit {
    double source = 0, compressed = 0;
};

struct Sums {
    double source = 0, compressed = 0;
};

// A stratum as the bootstrap draws it; its units lie at [first, first + count) of the canonical
// array, heaviest last.
struct StratumDraw {
    std::int64_t bytes = 0;
    std::size_t first = 0, count = 0;
    Sums sums;
    enum class Way { Unseen, Known, OneByOne, Heavy } way = Way::Unseen;
    // Heavy: how many of the largest units are drawn one by one; the mean of the others and the
    // Cholesky factor of their covariance (source, compressed).
    std::size_t heavy = 0;
    Sums mean;
    double l11 = 0, l21 = 0, l22 = 0;
};

// A number below n, uniform but for a bias of n / 2^64.
std::size_t Below(std::mt19937_64& rng, std::size_t n) {
    return static_cast<std::size_t>((static_cast<unsigned __int128>(rng()) * n) >> 64);
}

// A standard normal draw as the sum of twelve uniforms (Irwin-Hall), each of 16 bits, taken from
// three words of the generator: bounded at 6, which no 95% interval reaches, and plain
// arithmetic, so the same everywhere.
double Normal(std::mt19937_64& rng) {
    double sum = 0;
    for (int word = 0; word < 3; ++word) {
        const std::uint64_t bits = rng();
        for (int i = 0; i < 4; ++i) sum += static_cast<double>((bits >> (16 * i)) & 0xffff) + 0.5;
    }
    return sum / 65536 - 6;
}

void PrepareHeavy(StratumDraw& s, const std::vector<Unit>& units) {
    const std::size_t light = s.count - s.heavy;
    const auto begin = units.begin() + static_cast<std::ptrdiff_t>(s.first);
    const auto end = begin + static_cast<std::ptrdiff_t>(light);
    Sums mean;
    for (auto it = begin; it != end; ++it) {
        mean.source += it->source;
        mean.compressed += it->compressed;
    }
    mean.source /= static_cast<double>(light);
    mean.compressed /= static_cast<double>(light);
    double vs = 0, vc = 0, cov = 0;
    for (auto it = begin; it != end; ++it) {
        const double ds = it->source - mean.source, dc = it->compressed - mean.compressed;
        vs += ds * ds;
        vc += dc * dc;
        cov += ds * dc;
    }
    const double n = static_cast<double>(light);
    s.mean = mean;
    s.l11 = std::sqrt(vs / n);
    s.l21 = s.l11 > 0 ? cov / n / s.l11 : 0;
    s.l22 = std::sqrt(std::max(0.0, vc / n - s.l21 * s.l21));
}

Sums Draw(const StratumDraw& s, const std::vector<Unit>& units, std::mt19937_64& rng) {
    if (s.way == StratumDraw::Way::Known) return s.sums;
    Sums sums;
    std::size_t oneByOne = s.count, from = s.first, heavy = s.count;
    if (s.way == StratumDraw::Way::Heavy) {
        // How many of the stratum's draws fall on its heavy units: binomial, near its normal limit.
        const double n = static_cast<double>(s.count), p = static_cast<double>(s.heavy) / n;
        const double k = std::round(n * p + std::sqrt(n * p * (1 - p)) * Normal(rng));
        oneByOne = static_cast<std::size_t>(std::clamp(k, 0.0, n));
        heavy = s.heavy;
        from = s.first + s.count - s.heavy;
        const double m = n - static_cast<double>(oneByOne), root = std::sqrt(m);
        const double z1 = Normal(rng), z2 = Normal(rng);
        sums.source = std::max(0.0, m * s.mean.source + root * s.l11 * z1);
        sums.compressed = std::max(0.0, m * s.mean.compressed + root * (s.l21 * z1 + s.l22 * z2));
    }
    for (std::size_t k = 0; k < oneByOne; ++k) {
        const Unit& unit = units[from + Below(rng, heavy)];
        sums.source += unit.source;
        sums.compressed += unit.compressed;
    }
    return sums;
}

// The whole input's ratio from each stratum's sums: a stratum without source bytes is taken at
// the ratio of all.
double WholeRatio(const std::vector<StratumDraw>& strata, const std::vector<Sums>& sums, double wholeBytes) {
    Sums all;
    for (const Sums& s : sums) {
        all.source += s.source;
        all.compressed += s.compressed;
    }
    const double pooled = all.source > 0 ? all.compressed / all.source : 0;
    if (wholeBytes <= 0) return pooled;
    double compressed = 0;
    for (std::size_t h = 0; h < strata.size(); ++h) {
        const double ratio = sums[h].source > 0 ? sums[h].compressed / sums[h].source : pooled;
        compressed += static_cast<double>(strata[h].bytes) * ratio;
    }
    return compressed / wholeBytes;
}

// The valid units (of a known stratum) in canonical order: by stratum, source, compressed.
std::vector<Unit> CanonicalUnits(const UnitSizes& units, std::span<const Stratum> strata,
                                 std::vector<StratumDraw>& draws) {
    struct Key {
        std::int32_t stratum;
        std::int64_t source, compressed;
        auto operator<=>(const Key&) const = default;
    };
    std::vector<Key> keys;
    keys.reserve(units.Size());
    for (std::size_t i = 0; i < units.Size(); ++i)
        if (units.stratum[i] >= 0 && static_cast<std::size_t>(units.stratum[i]) < strata.size())
            keys.push_back({units.stratum[i], units.source[i], units.compressed[i]});
    std::sort(keys.begin(), keys.end());
    std::vector<Unit> sorted(keys.size());
    draws.assign(strata.size(), {});
    for (std::size_t h = 0; h < strata.size(); ++h) draws[h].bytes = strata[h].bytes;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        sorted[k] = {static_cast<double>(keys[k].source), static_cast<double>(keys[k].compressed)};
        StratumDraw& s = draws[static_cast<std::size_t>(keys[k].stratum)];
        if (s.count++ == 0) s.first = k;
        s.sums.source += sorted[k].source;
        s.sums.compressed += sorted[k].compressed;
    }
    return sorted;
}

// How each stratum is drawn: a stratum whose units hold all its bytes is known (the whole of it
// was measured); the others one by one, or, when large, as heavy units and a normal sum.
void ChooseWays(std::vector<StratumDraw>& draws, const std::vector<Unit>& units) {
    std::vector<std::size_t> bySize;
    for (std::size_t h = 0; h < draws.size(); ++h) {
        StratumDraw& s = draws[h];
        if (s.sums.source <= 0) continue;
        if (s.sums.source >= static_cast<double>(s.bytes)) s.way = StratumDraw::Way::Known;
        else bySize.push_back(h);
    }
    std::stable_sort(bySize.begin(), bySize.end(),
                     [&](std::size_t a, std::size_t b) { return draws[a].count < draws[b].count; });
    std::size_t budget = kDrawBudget, left = bySize.size();
    for (const std::size_t h : bySize) {
        StratumDraw& s = draws[h];
        const std::size_t share = std::max(budget / left--, kLeastShare);
        if (s.count <= share) {
            s.way = StratumDraw::Way::OneByOne;
        } else {
            s.way = StratumDraw::Way::Heavy;
            s.heavy = share;
            PrepareHeavy(s, units);
        }
        budget -= std::min(budget, std::min(s.count, share));
    }
}

}  // namespace

SampleEstimate EstimateWhole(const UnitSizes& units, std::span<const Stratum> strata, std::uint64_t seed) {
    std::vector<StratumDraw> draws;
    const std::vector<Unit> sorted = CanonicalUnits(units, strata, draws);
    ChooseWays(draws, sorted);

    SampleEstimate estimate;
    estimate.units = static_cast<std::int64_t>(sorted.size());
    estimate.strata = static_cast<int>(strata.size());
    for (const StratumDraw& s : draws) {
        estimate.wholeBytes += s.bytes;
        // A stratum of no bytes weighs nothing, sampled or not.
        if (s.sums.source <= 0 && s.bytes > 0) {
            estimate.unseenBytes += s.bytes;
            ++estimate.unseenStrata;
        }
    }
    const double wholeBytes = static_cast<double>(estimate.wholeBytes);
    std::vector<Sums> sums(draws.size());
    for (std::size_t h = 0; h < draws.size(); ++h) sums[h] = draws[h].sums;
    estimate.ratio = estimate.low = estimate.high = WholeRatio(draws, sums, wholeBytes);
    const bool drawn = std::any_of(draws.begin(), draws.end(), [](const StratumDraw& s) {
        return s.way == StratumDraw::Way::OneByOne || s.way == StratumDraw::Way::Heavy;
    });
    if (!drawn || wholeBytes <= 0) return estimate;

    std::mt19937_64 rng(seed);
    std::vector<double> replicates(kBootstrapReplicates);
    for (double& replicate : replicates) {
        for (std::size_t h = 0; h < draws.size(); ++h)
            if (draws[h].way != StratumDraw::Way::Unseen) sums[h] = Draw(draws[h], sorted, rng);
        replicate = WholeRatio(draws, sums, wholeBytes);
    }
    std::sort(replicates.begin(), replicates.end());
    estimate.low = Quantile(replicates, 0.025);
    estimate.high = Quantile(replicates, 0.975);
    return estimate;
}

}  // namespace bb
