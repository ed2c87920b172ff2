// The timing kernel: calls measured work between two readings of the steady clock, and calibrates
// how many calls a sample makes. It knows no codec, file or thread; the window's run and compare
// both time through it, each handing it a batch of calls.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace bb::kernel {

using Clock = std::chrono::steady_clock;

// A reference to a callable that it does not own: handing work to the kernel allocates nothing.
// The callable must outlive the reference.
template <typename Signature>
class FunctionRef;

template <typename R, typename... Args>
class FunctionRef<R(Args...)> {
public:
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef>>>
    FunctionRef(F&& f)  // NOLINT(google-explicit-constructor): passed as a plain callable
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          call_([](void* o, Args... args) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<Args>(args)...);
          }) {}
    R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

private:
    void* object_;
    R (*call_)(void*, Args...);
};

// Makes n calls of the measured function. How is the caller's: one after another on this thread
// (TimeCalls), or n on each of a pool's workers (compare). Timing each call on its own is samples
// of one call (a rule whose NextCalls is 1); caches evicted between calls then go in RunSamples'
// between, outside the clock.
using Batch = FunctionRef<void(std::int64_t n)>;
// The CPU seconds used so far by the threads that make the calls.
using CpuClock = FunctionRef<double()>;

struct Elapsed {
    Clock::duration wall{};
    double cpuSeconds = 0;  // 0 when no CPU clock was given
};

// The base step: one batch of n calls between two readings of the steady clock, and of cpu when
// given (read outside the wall clock's readings).
Elapsed TimeBatch(Batch batch, std::int64_t n, const CpuClock* cpu = nullptr);

// n calls of f on this thread, one after another, under the clock.
template <typename F>
Elapsed TimeCalls(F&& f, std::int64_t n) {
    auto repeat = [&f](std::int64_t count) {
        for (std::int64_t i = 0; i < count; ++i) f();
    };
    return TimeBatch(repeat, n);
}

// What a step knows of itself after each sample.
struct SampleState {
    std::int64_t calls = 0;  // timed calls so far
    int samples = 0;
    double spent = 0;    // seconds since the first sample began
    double perCall = 0;  // the last sample's seconds per call (before any: the warm-up's)
};

// When a step has measured enough, and how many calls its next sample makes. A rule that stops
// once the samples' spread has settled would stand beside BudgetRule.
class StoppingRule {
public:
    virtual ~StoppingRule() = default;
    // The calls of the next sample, given the count that fills the sample time.
    virtual std::int64_t NextCalls(const SampleState& state, std::int64_t filling) const = 0;
    virtual bool Enough(const SampleState& state) const = 0;
    // The seconds the step still needs, as far as the rule can tell.
    virtual double SecondsLeft(const SampleState& state) const = 0;
};

// Samples until budget seconds have passed and minCalls calls are made; once the time is spent,
// a sample makes only the calls still owed.
class BudgetRule final : public StoppingRule {
public:
    BudgetRule(double budget, std::int64_t minCalls) : budget_(budget), minCalls_(minCalls) {}
    std::int64_t NextCalls(const SampleState& state, std::int64_t filling) const override;
    bool Enough(const SampleState& state) const override;
    double SecondsLeft(const SampleState& state) const override;

private:
    double budget_;
    std::int64_t minCalls_;
};

// One step's samples, taken one at a time, so that a scheduler may interleave the samples of
// several steps; today each step runs to its end in turn (RunSamples). A sample makes as many
// whole calls as fill the sample time (calibrated from the sample before, at most a tenth of the
// budget), and its figures are its times over its calls. The figures' room is reserved here, so
// that none is allocated between two timed calls.
class Sampler {
public:
    Sampler(Batch batch, const CpuClock* cpu, const StoppingRule& rule, double sampleSeconds, double budget);
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    // The untimed first call (warm: whatever makes the step ready, then one call); its time is the
    // first estimate of a call's, which a cold start overstates.
    void WarmUp(FunctionRef<void()> warm);
    // The seconds a call is expected to take, from calls made before (an earlier round's): the
    // first sample is then sized as the others, not made of one call.
    void Expect(double perCall) { state_.perCall = perCall; }
    // Begins anew, for a round of budget seconds under the rule as it is now: the figures are
    // cleared, their room kept, so that a step's rounds allocate nothing between them.
    void Restart(double sampleSeconds, double budget);
    void TakeSample();
    bool Done() const { return state_.samples > 0 && rule_.Enough(state_); }
    // Seconds the step still needs by its rule; 0 once done.
    double SecondsLeft() const { return Done() ? 0 : rule_.SecondsLeft(state_); }
    const SampleState& State() const { return state_; }
    // Per call, one figure per sample.
    const std::vector<double>& Wall() const { return wall_; }
    const std::vector<double>& Cpu() const { return cpu_; }

private:
    Batch batch_;
    const CpuClock* cpuClock_;
    const StoppingRule& rule_;
    double target_;
    SampleState state_;
    Clock::time_point start_{};
    std::vector<double> wall_, cpu_;
};

// Takes the sampler's samples until its rule is met; between two samples (outside the clock)
// asks between, whose false stops the step early (the front end cancelled). Returns whether the
// rule was met.
bool RunSamples(Sampler& sampler, FunctionRef<bool()> between);

// ---------------------------------------------------------------- rounds

// A step is timed in rounds, its buffers placed afresh before each (outside the clock): within
// one placement the samples agree, between placements (alignment, 4K aliasing of source and
// destination) the whole distribution moves, so an interval drawn from one placement would be
// falsely narrow. Each round gives one figure per clock, the median of its samples. Twelve rounds
// are planned: twice the six an interval needs, so that its bounds are the 3rd lowest and highest
// figures rather than the extremes, while a round keeps a twelfth of the budget, long enough for
// many samples of a quick step.
inline constexpr int kPlannedRounds = 12;

// The rounds a step plans: kPlannedRounds, fewer when a call takes so long (perCall, seconds)
// that fewer fit in limit seconds (then one call a round), at least as many as minCalls asks
// (up to kPlannedRounds), and at least one.
int PlanRounds(double perCall, double limit, std::int64_t minCalls);

// What a step knows of itself after each round.
struct RoundState {
    int rounds = 0;          // finished
    std::int64_t calls = 0;  // timed calls in all rounds
    double spent = 0;        // seconds of its own rounds, placements included
    // The headline interval's half-width in percent of the figure, once there is an interval.
    std::optional<double> precision;
};

// When a step has run enough rounds: its planned rounds and its least calls (a round's share of
// them each), then, with a precision asked (a fraction: 0.02 is 2%), more rounds until the
// interval's half-width is at most that share of the figure or cap seconds have passed (no cap:
// 0). The cap also ends the planned rounds early: it is the most a step may take.
class RoundRule {
public:
    RoundRule(int planned, double budget, std::int64_t minCalls, double precision = 0, double cap = 0);
    bool Enough(const RoundState& state) const;
    // Each round's time and least calls.
    double RoundBudget() const { return budget_ / planned_; }
    std::int64_t RoundCalls() const { return (minCalls_ + planned_ - 1) / planned_; }
    int Planned() const { return planned_; }
    // The seconds the planned rounds still need (more rounds for a precision cannot be foreseen).
    double SecondsLeft(const RoundState& state) const;

private:
    int planned_;
    double budget_;
    std::int64_t minCalls_;
    double precision_, cap_;
};

// Wall time above the slowest measuring thread's CPU time by more than this share, at the median
// of a row's samples, means the threads waited for the processor: the machine is busy. The
// slowest thread, because blocks shared unevenly over threads leave the others idle, which is no
// sign of a busy machine; 5%, because a quiet machine's samples sit within a percent or two (page
// faults and the hand-off to the threads count as CPU time or are well under a percent of a
// sample), while a machine shared with other work takes tens of percent.
inline constexpr double kBusyRatio = 1.05;

// Whether a row's headline comes from CPU time: the machine was found busy before the run, or
// the samples (each one's wall seconds and its slowest thread's CPU seconds, pair by pair) show
// wall time above CPU time by more than kBusyRatio at their median.
bool HeadlineFromCpu(bool machineBusy, std::span<const double> wall, std::span<const double> slowestCpu);

}  // namespace bb::kernel
