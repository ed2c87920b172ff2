#include "bench/kernel.h"

#include <algorithm>
#include <cmath>

namespace bb::kernel {
namespace {

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Room for the figures of this many samples; past it a figure is still kept, allocated between
// two samples, outside the clock.
constexpr std::size_t kReservedSamples = 4096;

}  // namespace

Elapsed TimeBatch(Batch batch, std::int64_t n, const CpuClock* cpu) {
    Elapsed elapsed;
    const double cpu0 = cpu != nullptr ? (*cpu)() : 0;
    const Clock::time_point t0 = Clock::now();
    batch(n);
    const Clock::time_point t1 = Clock::now();
    if (cpu != nullptr) elapsed.cpuSeconds = (*cpu)() - cpu0;
    elapsed.wall = t1 - t0;
    return elapsed;
}

std::int64_t BudgetRule::NextCalls(const SampleState& state, std::int64_t filling) const {
    std::int64_t calls = filling;
    // With the time spent, only the calls still owed to minCalls.
    if (state.spent >= budget_) calls = std::min(calls, minCalls_ - state.calls);
    return std::max<std::int64_t>(calls, 1);
}

bool BudgetRule::Enough(const SampleState& state) const { return state.calls >= minCalls_ && state.spent >= budget_; }

double BudgetRule::SecondsLeft(const SampleState& state) const {
    if (state.samples > 0 && Enough(state)) return 0;
    // At least one sample of at least one call is always taken.
    const std::int64_t owed = std::max<std::int64_t>(minCalls_ - state.calls, state.samples == 0 ? 1 : 0);
    return std::max(budget_ - state.spent, static_cast<double>(owed) * state.perCall);
}

Sampler::Sampler(Batch batch, const CpuClock* cpu, const StoppingRule& rule, double sampleSeconds, double budget)
    : batch_(batch),
      cpuClock_(cpu),
      rule_(rule),
      // Samples at most a tenth of the budget, so that even a short budget gives a spread.
      target_(budget > 0 ? std::min(sampleSeconds, budget / 10) : sampleSeconds) {
    wall_.reserve(kReservedSamples);
    cpu_.reserve(kReservedSamples);
}

void Sampler::Restart(double sampleSeconds, double budget) {
    target_ = budget > 0 ? std::min(sampleSeconds, budget / 10) : sampleSeconds;
    const double perCall = state_.perCall;
    state_ = {};
    state_.perCall = perCall;
    wall_.clear();
    cpu_.clear();
}

void Sampler::WarmUp(FunctionRef<void()> warm) {
    const Clock::time_point t0 = Clock::now();
    warm();
    state_.perCall = Seconds(Clock::now() - t0);
}

void Sampler::TakeSample() {
    const double perCall = state_.perCall;
    const std::int64_t filling = perCall > 0 ? static_cast<std::int64_t>(std::min(target_ / perCall, 1e9)) : 1;
    const std::int64_t calls = rule_.NextCalls(state_, filling);
    if (state_.samples == 0) start_ = Clock::now();
    const Elapsed e = TimeBatch(batch_, calls, cpuClock_);
    const Clock::time_point end = Clock::now();
    // A sample too quick for the clock counts as one nanosecond.
    const double wall = std::max(Seconds(e.wall), 1e-9);
    state_.perCall = wall / static_cast<double>(calls);
    wall_.push_back(state_.perCall);
    cpu_.push_back(e.cpuSeconds / static_cast<double>(calls));
    state_.calls += calls;
    ++state_.samples;
    state_.spent = Seconds(end - start_);
}

bool RunSamples(Sampler& sampler, FunctionRef<bool()> between) {
    for (;;) {
        sampler.TakeSample();
        if (sampler.Done()) return true;
        if (!between()) return false;
    }
}

int PlanRounds(double perCall, double limit, std::int64_t minCalls) {
    double fit = kPlannedRounds;
    if (perCall > 0) fit = std::min(fit, std::floor(limit / perCall));
    const auto owed = static_cast<int>(std::min<std::int64_t>(std::max<std::int64_t>(minCalls, 1), kPlannedRounds));
    return std::max(static_cast<int>(std::max(fit, 1.0)), owed);
}

RoundRule::RoundRule(int planned, double budget, std::int64_t minCalls, double precision, double cap)
    : planned_(std::max(planned, 1)),
      budget_(budget),
      minCalls_(minCalls),
      precision_(precision),
      // The cap is never below the budget: the budget is the least a step runs.
      cap_(cap > 0 ? std::max(cap, budget) : 0) {}

bool RoundRule::Enough(const RoundState& state) const {
    if (state.rounds == 0) return false;
    const bool capped = cap_ > 0 && state.spent >= cap_;
    if (precision_ > 0 && capped) return true;
    if (state.rounds < planned_ || state.calls < minCalls_) return false;
    if (!(precision_ > 0) || cap_ <= 0) return true;
    return state.precision && *state.precision <= precision_ * 100;
}

double RoundRule::SecondsLeft(const RoundState& state) const {
    return static_cast<double>(std::max(planned_ - state.rounds, 0)) * RoundBudget();
}

bool HeadlineFromCpu(bool machineBusy, std::span<const double> wall, std::span<const double> slowestCpu) {
    if (machineBusy) return true;
    std::vector<double> ratios;
    ratios.reserve(wall.size());
    for (std::size_t i = 0; i < wall.size() && i < slowestCpu.size(); ++i)
        if (slowestCpu[i] > 0) ratios.push_back(wall[i] / slowestCpu[i]);
    if (ratios.empty()) return false;  // no CPU clock: nothing says the machine is busy
    const auto middle = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2);
    std::nth_element(ratios.begin(), middle, ratios.end());
    return *middle > kBusyRatio;
}

}  // namespace bb::kernel
