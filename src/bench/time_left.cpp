#include "bench/time_left.h"

#include <algorithm>

namespace bb {
namespace {

// Compress, decompress, or both of rows measured in the same rounds.
int PhaseIndex(std::string_view phase) {
    if (phase == "compress and decompress") return 2;
    return phase == "decompress" ? 1 : 0;
}

}  // namespace

void TimeLeft::Started(std::string_view phase, double now) {
    if (phase_ >= 0) {
        // The step's real duration, with what came after its last sample (its check, the next
        // segment's buffers) up to this step's start.
        const double share = progress_ ? progress_->share : lastShare_[phase_];
        phases_[phase_].seconds += std::max(now - begun_, 0.0);
        phases_[phase_].shares += share;
        lastShare_[phase_] = share;
    }
    phase_ = PhaseIndex(phase);
    begun_ = now;
    progress_.reset();
}

void TimeLeft::Advanced(const StepProgress& progress, double now) {
    if (phase_ < 0) return;
    progress_ = progress;
    toldAt_ = now;
}

std::optional<double> TimeLeft::PerRow(int phase) const {
    const Phase& done = phases_[phase];
    if (done.shares > 0) return done.seconds / done.shares;
    if (phase == phase_ && progress_ && progress_->share > 0)
        return (progress_->elapsed + progress_->need) / progress_->share;
    // A phase seen only within rounds of both: half of what a row's both took.
    if (phase < 2) {
        if (const auto both = PerRow(2)) return *both / 2;
    }
    return std::nullopt;
}

std::optional<double> TimeLeft::Left(double now) const {
    if (phase_ < 0) return std::nullopt;
    const bool anyDone = phases_[0].shares > 0 || phases_[1].shares > 0 || phases_[2].shares > 0;
    if (!anyDone && !progress_) return std::nullopt;
    // Every row's phase takes at least minSeconds, whatever little has been seen of it.
    const auto perRow = [&](int phase) { return std::max(PerRow(phase).value_or(minSeconds_), minSeconds_); };

    const double share = progress_ ? progress_->share : lastShare_[phase_];
    const double perShare = phase_ == 2 ? perRow(0) + perRow(1) : perRow(phase_);
    double left =
        progress_ ? std::max(progress_->need - (now - toldAt_), 0.0) : std::max(perShare * share - (now - begun_), 0.0);
    // What is still to come of each phase, the rows measured in rounds of both counting for both;
    // rows to come are told as the phase alone would take them.
    const double both = phases_[2].shares + (phase_ == 2 ? share : 0);
    for (int phase = 0; phase < 2; ++phase) {
        const double shares = phases_[phase].shares + both + (phase == phase_ ? share : 0);
        left += std::max(static_cast<double>(rows_) - shares, 0.0) * perRow(phase);
    }
    return left;
}

}  // namespace bb
