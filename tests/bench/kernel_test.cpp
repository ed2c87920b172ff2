// The timing kernel on made-up work: what it calls, how often, and when it stops. No figure of
// time is asserted; the rule is tested on states made here.
#include "bench/kernel.h"

#include <gtest/gtest.h>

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
