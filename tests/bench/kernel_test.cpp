// The timing kernel on made-up work: what it calls, how often, and when it stops. No figure of
// time is asserted; the rule is tested on states made here.
#include "bench/kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using bb::kernel::BudgetRule;
using bb::kernel::SampleState;

TEST(Kernel, TimeCallsMakesExactlyTheCallsAsked) {
    for (const std::int64_t n : {0, 1, 7, 1000}) {
        std::int64_t calls = 0;
        bb::kernel::TimeCalls([&] { ++calls; }, n);
        EXPECT_EQ(calls, n);
    }
}

TEST(Kernel, TheCpuClockIsReadAroundTheBatch) {
    std::vector<std::int64_t> batches;
    double cpuNow = 1.0;
    const auto cpu = [&] { return cpuNow; };
    const bb::kernel::CpuClock clock(cpu);
    const auto batch = [&](std::int64_t n) {
        batches.push_back(n);
        cpuNow += 2.5;  // what the calls used
    };
    const bb::kernel::Elapsed e = bb::kernel::TimeBatch(batch, 12, &clock);
    EXPECT_EQ(batches, std::vector<std::int64_t>{12});
    EXPECT_DOUBLE_EQ(e.cpuSeconds, 2.5);
    EXPECT_EQ(bb::kernel::TimeBatch(batch, 3).cpuSeconds, 0);
}

TEST(Kernel, BudgetRule) {
    struct Case {
        const char* what;
        double budget;
        std::int64_t minCalls;
        SampleState state;
        std::int64_t filling, next;
        bool enough;
        double left;
    };
    const Case cases[] = {
        {"before any sample: the budget, at least one call", 1, 1, {0, 0, 0, 0.3}, 3, 3, false, 1},
        {"a slow call before any sample: one call's time", 1, 1, {0, 0, 0, 4}, 0, 1, false, 4},
        {"time spent, calls owed: only those", 1, 10, {4, 2, 1.5, 0.5}, 100, 6, false, 3},
        {"time spent, calls made: enough", 1, 10, {10, 3, 1.2, 0.5}, 100, 1, true, 0},
        {"no budget: the least calls", 0, 3, {0, 0, 0, 1e-8}, 100000, 3, false, 3e-8},
        {"calls made, time not spent: the time", 2, 1, {50, 5, 0.5, 0.01}, 7, 7, false, 1.5},
    };
    for (const Case& c : cases) {
        const BudgetRule rule(c.budget, c.minCalls);
        EXPECT_EQ(rule.NextCalls(c.state, c.filling), c.next) << c.what;
        EXPECT_EQ(rule.Enough(c.state), c.enough) << c.what;
        EXPECT_DOUBLE_EQ(rule.SecondsLeft(c.state), c.left) << c.what;
    }
}

// Without a budget a step is its least calls in one sample, after the warm-up's one call, and
// its figures are one per sample.
TEST(Kernel, SamplerMakesTheLeastCallsAfterItsWarmUp) {
    std::vector<std::int64_t> batches;
    int warm = 0;
    const auto batch = [&](std::int64_t n) { batches.push_back(n); };
    const BudgetRule rule(0, 5);
    bb::kernel::Sampler sampler(batch, nullptr, rule, 1e-3, 0);
    EXPECT_FALSE(sampler.Done());
    sampler.WarmUp([&] { ++warm; });
    EXPECT_TRUE(bb::kernel::RunSamples(sampler, [] { return true; }));
    EXPECT_EQ(warm, 1);
    // One sample of 5, unless the warm-up read as no time at all (then 1, and the 4 owed).
    EXPECT_LE(batches.size(), 2u);
    EXPECT_EQ(batches.back(), batches.size() == 1 ? 5 : 4);
    EXPECT_TRUE(sampler.Done());
    EXPECT_EQ(sampler.SecondsLeft(), 0);
    EXPECT_EQ(sampler.State().calls, 5);
    EXPECT_EQ(sampler.Wall().size(), batches.size());
    EXPECT_EQ(sampler.Cpu().size(), batches.size());
}

// Asked between two samples, a stop ends the step there: one sample of a ten-second step.
TEST(Kernel, RunSamplesStopsWhenAskedBetweenSamples) {
    int batches = 0, asked = 0;
    const auto batch = [&](std::int64_t) { ++batches; };
    const BudgetRule rule(10, 1);
    bb::kernel::Sampler sampler(batch, nullptr, rule, 1e-3, 10);
    sampler.WarmUp([] {});
    EXPECT_FALSE(bb::kernel::RunSamples(sampler, [&] { return ++asked > 2 ? false : true; }));
    EXPECT_EQ(batches, 3);
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(sampler.Done());
    EXPECT_GT(sampler.SecondsLeft(), 0);
}

}  // namespace

namespace {

using bb::kernel::RoundRule;
using bb::kernel::RoundState;

TEST(Kernel, RoundsPlanned) {
    struct Case {
        const char* what;
        double perCall, limit;
        std::int64_t minCalls;
        int rounds;
    };
    const Case cases[] = {
        {"a quick call: the planned rounds", 1e-6, 1, 1, bb::kernel::kPlannedRounds},
        {"no call timed yet: the planned rounds", 0, 1, 1, bb::kernel::kPlannedRounds},
        {"a call a twelfth of the time: still all", 1.0 / 12, 1, 1, bb::kernel::kPlannedRounds},
        {"four calls fit: four rounds of one call", 0.25, 1, 1, 4},
        {"a call longer than the time: one round", 3, 1, 1, 1},
        {"a call longer than the time, eight calls asked: eight rounds", 3, 1, 8, 8},
        {"many calls asked: no more rounds than planned", 3, 1, 1000, bb::kernel::kPlannedRounds},
    };
    for (const Case& c : cases) EXPECT_EQ(bb::kernel::PlanRounds(c.perCall, c.limit, c.minCalls), c.rounds) << c.what;
}

// The round rule over made-up states: the planned rounds and the least calls first; then, with a
// precision, rounds until the interval is narrow enough or the cap has passed.
TEST(Kernel, RoundRule) {
    struct Case {
        const char* what;
        double precision, cap;
        RoundState state;
        bool enough;
    };
    const Case cases[] = {
        {"no round yet", 0, 0, {0, 0, 0, {}}, false},
        {"planned rounds not run", 0, 0, {11, 500, 0.9, {}}, false},
        {"planned rounds run", 0, 0, {12, 500, 1.0, {}}, true},
        {"planned rounds run, calls owed", 0, 0, {12, 19, 1.0, {}}, false},
        {"precision not reached", 0.01, 5, {12, 500, 1.0, 1.5}, false},
        {"precision not known yet", 0.01, 5, {12, 500, 1.0, {}}, false},
        {"precision reached", 0.01, 5, {12, 500, 1.0, 0.9}, true},
        {"precision reached before the planned rounds", 0.01, 5, {8, 500, 0.7, 0.5}, false},
        {"cap passed", 0.01, 5, {40, 5000, 5.0, 1.5}, true},
        {"cap passed within the planned rounds", 0.01, 5, {3, 3, 5.2, {}}, true},
        {"precision without a cap: the planned rounds", 0.01, 0, {12, 500, 1.0, 3.0}, true},
    };
    for (const Case& c : cases) {
        const RoundRule rule(12, 1.0, 20, c.precision, c.cap);
        EXPECT_EQ(rule.Enough(c.state), c.enough) << c.what;
    }
    const RoundRule rule(12, 1.2, 30);
    EXPECT_DOUBLE_EQ(rule.RoundBudget(), 0.1);
    EXPECT_EQ(rule.RoundCalls(), 3);
    EXPECT_DOUBLE_EQ(rule.SecondsLeft({4, 12, 0.4, {}}), 0.8);
}

// A made-up step whose interval narrows as its rounds grow (half-width 20% over the square root
// of the rounds, an eighth of a second each): a wide tolerance stops it sooner than a tight one, and the cap stops the
// tight one at last.
TEST(Kernel, PrecisionStopsSoonerForAWideTolerance) {
    const auto roundsUntilEnough = [](double precision, double cap) {
        const RoundRule rule(12, 1.2, 1, precision, cap);
        RoundState state;
        while (!rule.Enough(state)) {
            ++state.rounds;
            state.calls += 10;
            state.spent = 0.125 * state.rounds;
            state.precision = 20 / std::sqrt(static_cast<double>(state.rounds));
        }
        return state.rounds;
    };
    const int wide = roundsUntilEnough(0.049, 100), tight = roundsUntilEnough(0.019, 100);
    EXPECT_EQ(wide, 17);                         // 20 / sqrt(17) < 4.9%
    EXPECT_EQ(tight, 111);                       // 20 / sqrt(111) < 1.9%
    EXPECT_EQ(roundsUntilEnough(0.019, 3), 24);  // 3 seconds of 1/8-second rounds
    EXPECT_EQ(roundsUntilEnough(0.5, 100), 12);  // reached at once: the planned rounds still run
}

// Which clock a row's headline comes from, on made-up samples (seconds of wall time, and the
// slowest thread's CPU seconds, sample by sample).
TEST(Kernel, HeadlineFromCpuWhenBusy) {
    struct Case {
        const char* what;
        bool machineBusy;
        std::vector<double> wall, slowest;
        bool cpu;
    };
    const Case cases[] = {
        {"quiet: wall as CPU", false, {1.0, 1.01, 1.0}, {1.0, 1.0, 0.99}, false},
        {"the load check found it busy", true, {1.0, 1.0, 1.0}, {1.0, 1.0, 1.0}, true},
        {"wall well above CPU", false, {1.4, 1.3, 1.5}, {1.0, 1.0, 1.0}, true},
        {"one preempted sample is no busy machine", false, {1.0, 3.0, 1.0}, {1.0, 1.0, 1.0}, false},
        {"just within the threshold", false, {1.04, 1.04, 1.04}, {1.0, 1.0, 1.0}, false},
        {"no CPU clock", false, {2.0, 2.0}, {0, 0}, false},
        {"no samples", false, {}, {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bb::kernel::HeadlineFromCpu(c.machineBusy, c.wall, c.slowest), c.cpu) << c.what;
}

}  // namespace
