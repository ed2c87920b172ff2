// The whole input's ratio estimated from a sample, by stratum, with its bootstrap interval: tried
// on populations made here, whose true ratio is known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "bench/sample.h"
#include "bench/summary.h"

namespace {

// Uniform in [low, high), from the generator's bits alone: the same population on every library.
double Between(std::mt19937_64& gen, double low, double high) {
    return low + (high - low) * static_cast<double>(gen() >> 11) * 0x1p-53;
}

// A population of units by stratum (strata sorted by name, as a plan holds them), with the
// relative path each unit is sampled by.
struct Population {
    std::vector<bb::Stratum> strata;
    std::vector<std::string> relative;
    bb::UnitSizes units;

    struct Kind {
        const char* extension;
        int count;
        double minBytes, maxBytes, minRatio, maxRatio;
    };
    Population(std::initializer_list<Kind> kinds, std::uint64_t seed) {
        std::mt19937_64 gen(seed);
        for (const Kind& kind : kinds) {
            const auto index = static_cast<std::int32_t>(strata.size());
            strata.push_back({kind.extension, kind.count, 0});
            for (int i = 0; i < kind.count; ++i) {
                const auto bytes = static_cast<std::int64_t>(Between(gen, kind.minBytes, kind.maxBytes));
                relative.push_back("data/part" + std::to_string(i) + kind.extension);
                units.stratum.push_back(index);
                units.source.push_back(bytes);
                units.compressed.push_back(
                    static_cast<std::int64_t>(static_cast<double>(bytes) * Between(gen, kind.minRatio, kind.maxRatio)));
                strata.back().bytes += bytes;
            }
        }
    }
    double TrueRatio() const { return Ratio(units); }
    static double Ratio(const bb::UnitSizes& u) {
        double source = 0, compressed = 0;
        for (std::size_t i = 0; i < u.Size(); ++i) source += static_cast<double>(u.source[i]);
        for (std::size_t i = 0; i < u.Size(); ++i) compressed += static_cast<double>(u.compressed[i]);
        return compressed / source;
    }
    bb::UnitSizes Sample(double rate, std::uint64_t seed) const {
        bb::UnitSizes taken;
        for (std::size_t i = 0; i < units.Size(); ++i)
            if (bb::InSample({rate, seed}, relative[i], 0)) {
                taken.stratum.push_back(units.stratum[i]);
                taken.source.push_back(units.source[i]);
                taken.compressed.push_back(units.compressed[i]);
            }
        return taken;
    }
};

// Many small, well compressed logs; texts in between; 200 large, barely compressible files that
// hold nearly half the bytes.
const Population& Uneven() {
    static const Population population({{".bin", 200, 2e6, 6e6, 0.90, 0.99},
                                        {".log", 15000, 20e3, 80e3, 0.05, 0.15},
                                        {".txt", 4800, 10e3, 100e3, 0.25, 0.45}},
                                       2026);
    return population;
}

TEST(SampleEstimate, AllUnitsGiveTheExactRatioWithNoWidth) {
    const Population& p = Uneven();
    const bb::SampleEstimate e = bb::EstimateWhole(p.units, p.strata, 1);
    EXPECT_NEAR(e.ratio, p.TrueRatio(), 1e-12);
    EXPECT_EQ(e.low, e.ratio);
    EXPECT_EQ(e.high, e.ratio);
    EXPECT_EQ(e.units, 20000);
    EXPECT_EQ(e.strata, 3);
    EXPECT_EQ(e.unseenStrata, 0);
    std::int64_t whole = 0;
    for (const std::int64_t bytes : p.units.source) whole += bytes;
    EXPECT_EQ(e.wholeBytes, whole);
}

// The interval of a 5% sample holds the true ratio; the ratio of the sample's bytes taken
// together, blind to the strata, does not: by chance the sample holds 3 of the 200 huge files
// where 10 were due. Over forty seeds the 95% interval holds the truth about as often as it says.
TEST(SampleEstimate, StrataKeepAnUnevenSampleTrue) {
    const Population& p = Uneven();
    const double truth = p.TrueRatio();
    const bb::UnitSizes sample = p.Sample(0.05, 25);
    ASSERT_GT(sample.Size(), 800u);
    ASSERT_LT(sample.Size(), 1200u);
    const bb::SampleEstimate e = bb::EstimateWhole(sample, p.strata, 25);
    const double naive = Population::Ratio(sample);
    EXPECT_LT(e.low, truth);
    EXPECT_GT(e.high, truth);
    EXPECT_LE(e.low, e.ratio);
    EXPECT_GE(e.high, e.ratio);
    EXPECT_LT(naive, truth - 0.1) << naive << " " << truth;
    EXPECT_EQ(e.unseenStrata, 0);

    int held = 0;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        const bb::SampleEstimate s = bb::EstimateWhole(p.Sample(0.05, seed), p.strata, seed);
        held += s.low <= truth && truth <= s.high;
    }
    EXPECT_GE(held, 35);  // 38 expected; below 35 has a chance of about 1%
}

TEST(SampleEstimate, TheOrderOfUnitsChangesNothing) {
    const Population& p = Uneven();
    const bb::UnitSizes sample = p.Sample(0.05, 3);
    bb::UnitSizes shuffled;
    std::vector<std::size_t> order(sample.Size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = (i * 7919) % order.size();
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    ASSERT_EQ(order.size(), sample.Size());  // 7919 is prime to the count: a permutation
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::size_t i = (k * 7919) % order.size();
        shuffled.stratum.push_back(sample.stratum[i]);
        shuffled.source.push_back(sample.source[i]);
        shuffled.compressed.push_back(sample.compressed[i]);
    }
    const bb::SampleEstimate a = bb::EstimateWhole(sample, p.strata, 5), b = bb::EstimateWhole(shuffled, p.strata, 5);
    EXPECT_EQ(a.ratio, b.ratio);
    EXPECT_EQ(a.low, b.low);
    EXPECT_EQ(a.high, b.high);
    EXPECT_LT(a.low, a.high);
    // Another seed draws other replicates: the interval moves, a little.
    const bb::SampleEstimate c = bb::EstimateWhole(sample, p.strata, 6);
    EXPECT_NE(a.low, c.low);
    EXPECT_NEAR(a.low, c.low, (a.high - a.low) / 5);
}

// The interval of fixed units and seed, as every machine and compiler must draw it (the
// generator, the reduction of its words to indices and the percentiles all fixed).
TEST(SampleEstimate, TheIntervalIsTheSameEverywhere) {
    bb::UnitSizes units;
    units.stratum = {0, 0, 0, 1, 1};
    units.source = {1000, 2000, 3000, 500, 1500};
    units.compressed = {400, 900, 1000, 450, 1400};
    const std::vector<bb::Stratum> strata = {{".a", 30, 60000}, {".b", 10, 20000}};
    const bb::SampleEstimate e = bb::EstimateWhole(units, strata, 42);
    EXPECT_DOUBLE_EQ(e.ratio, (60000 * 2300.0 / 6000 + 20000 * 1850.0 / 2000) / 80000);
    EXPECT_NEAR(e.low, 0.48214285714285715, 1e-12);
    EXPECT_NEAR(e.high, 0.56346874999999985, 1e-12);
}

// A stratum no unit was sampled from is taken at the ratio of all units; strata measured whole
// are known exactly, so the interval has no width here.
TEST(SampleEstimate, AStratumWithoutUnitsIsTakenAtTheRatioOfAll) {
    bb::UnitSizes units;
    units.stratum = {0, 0, 2};
    units.source = {100, 300, 600};
    units.compressed = {50, 150, 60};
    const std::vector<bb::Stratum> strata = {{".a", 2, 400}, {".iso", 1, 5000}, {".c", 1, 600}, {".e", 1, 0}};
    const bb::SampleEstimate e = bb::EstimateWhole(units, strata, 9);
    const double pooled = 260.0 / 1000;
    EXPECT_DOUBLE_EQ(e.ratio, (200 + 60 + 5000 * pooled) / 6000);
    EXPECT_EQ(e.low, e.ratio);
    EXPECT_EQ(e.high, e.ratio);
    EXPECT_EQ(e.unseenBytes, 5000);
    EXPECT_EQ(e.unseenStrata, 1);  // ".e" holds no bytes: it weighs nothing
    EXPECT_EQ(e.wholeBytes, 6000);
    EXPECT_EQ(e.strata, 4);
}

// The interval's half-width against the delta method's standard error of a ratio of sums
// (sqrt(sum (c - R s)^2) / S, times 1.96), which a bootstrap of many units approaches: a small
// stratum, drawn unit by unit, and large ones, drawn through their normal limit beside their
// heaviest units (sizes spread over three orders of magnitude; a few giants among many).
TEST(SampleEstimate, TheIntervalIsAsWideAsTheRatiosSpread) {
    struct Case {
        const char* name;
        std::initializer_list<Population::Kind> kinds;
    };
    const Case cases[] = {
        {"small", {{".x", 400, 1e3, 1e5, 0.2, 0.6}}},
        {"large", {{".x", 100000, 1e2, 1e5, 0.2, 0.6}}},
        {"giants", {{".x", 100000, 1e3, 1e4, 0.2, 0.4}, {".x", 30, 1e6, 3e6, 0.7, 0.9}}},
    };
    for (const Case& c : cases) {
        Population p(c.kinds, 77);
        bb::UnitSizes units = p.units;
        std::fill(units.stratum.begin(), units.stratum.end(), 0);
        std::int64_t bytes = 0;
        for (const bb::Stratum& s : p.strata) bytes += s.bytes;
        const std::vector<bb::Stratum> strata = {{".x", 1, bytes * 20}};  // a twentieth was sampled
        const double ratio = Population::Ratio(units);
        double spread = 0, source = 0;
        for (std::size_t i = 0; i < units.Size(); ++i) {
            const double d = static_cast<double>(units.compressed[i]) - ratio * static_cast<double>(units.source[i]);
            spread += d * d;
            source += static_cast<double>(units.source[i]);
        }
        const double expected = 1.96 * std::sqrt(spread) / source;
        const bb::SampleEstimate e = bb::EstimateWhole(units, strata, 1);
        EXPECT_NEAR(e.ratio, ratio, 1e-12) << c.name;
        EXPECT_NEAR((e.high - e.low) / 2, expected, expected * 0.15) << c.name;
        EXPECT_NEAR((e.high + e.low) / 2, ratio, expected * 0.2) << c.name;
    }
}

// The rows that stand for the whole sample get the estimate: "all files" rows, with the files'
// units joined, and records rows; a file's own row when others stand beside it does not, nor a
// row without units (an estimate it had before is dropped).
TEST(SampleEstimate, RowsThatStandForTheSampleGetTheEstimate) {
    const auto row = [](const char* file, const char* codec, std::vector<std::int64_t> source) {
        bb::CompareRow r;
        r.file = file;
        r.codec = codec;
        r.verified = true;
        auto units = std::make_shared<bb::UnitSizes>();
        for (const std::int64_t bytes : source) {
            units->stratum.push_back(0);
            units->source.push_back(bytes);
            units->compressed.push_back(bytes / 2);
            r.sourceBytes += bytes;
        }
        r.compressedBytes = r.sourceBytes / 2;
        r.units = std::move(units);
        return r;
    };
    const std::vector<bb::Stratum> strata = {{".t", 10, 100000}};
    std::vector<bb::CompareRow> rows = {row("a.t", "LZ4", {100, 200}), row("b.t", "LZ4", {400}),
                                        row("a.t", "zstd:1", {100, 200}), row("b.t", "zstd:1", {400})};
    rows[3].units.reset();
    rows[3].estimate = bb::SampleEstimate{};
    bb::AppendAllFilesRows(rows);
    ASSERT_EQ(rows.size(), 6u);
    ASSERT_TRUE(rows[4].units);
    EXPECT_EQ(rows[4].units->source, (std::vector<std::int64_t>{100, 200, 400}));  // in row order
    EXPECT_FALSE(rows[5].units);  // a file's row without units: the total has none
    bb::EstimateRows(rows, strata, 1);
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].estimate.has_value(), i == 4) << i;
    EXPECT_DOUBLE_EQ(rows[4].estimate->ratio, 0.5);
    EXPECT_EQ(rows[4].estimate->units, 3);

    // One file: its rows stand for the sample; so do records rows.
    std::vector<bb::CompareRow> one = {row("a.t", "LZ4", {100, 300})};
    bb::EstimateRows(one, strata, 1);
    EXPECT_TRUE(one[0].estimate);
    std::vector<bb::CompareRow> records = {row("records", "LZ4", {10, 30}), rows[4]};
    records[0].records = 2;
    bb::EstimateRows(records, strata, 1);
    EXPECT_TRUE(records[0].estimate);
}

}  // namespace
