// The seconds left in a run while it goes, for both front ends' progress lines.
#pragma once

#include <optional>
#include <string_view>

#include "bench/measure.h"

namespace bb {

// Estimates a run's seconds left from what its steps take. A run measures each of its rows in two
// phases, compress and decompress; a step is one phase of one row over one segment (most rows
// have one), and a share of its row's phase. The step under way needs what its stopping rule
// says; each phase still to come takes what that phase has taken per row so far (finished steps'
// real durations, the slow and the quick alike); a phase with none finished yet, what the step
// under way projects, or else its least time, minSeconds. Times are passed in (seconds on one
// steady clock), so that the estimate is the same for the same history.
class TimeLeft {
public:
    TimeLeft(std::size_t rows, double minSeconds) : rows_(rows), minSeconds_(minSeconds) {}

    // A step of phase ("compress", "decompress", or "compress and decompress" for rows measured
    // in the same rounds, its share then counting rows) begins at now; the step before it has
    // ended.
    void Started(std::string_view phase, double now);
    // The step under way has come this far at now.
    void Advanced(const StepProgress& progress, double now);
    // The seconds left at now; nullopt until a step has told what it needs.
    std::optional<double> Left(double now) const;

private:
    struct Phase {
        double seconds = 0, shares = 0;  // of its finished steps
    };
    // Seconds per row's phase.
    std::optional<double> PerRow(int phase) const;

    std::size_t rows_;
    double minSeconds_;
    Phase phases_[3];                  // compress, decompress, both in the same rounds
    double lastShare_[3] = {1, 1, 1};  // of the phase's last finished step: its next step's, until told
    // The step under way.
    int phase_ = -1;  // none yet
    double begun_ = 0;
    std::optional<StepProgress> progress_;  // what it told last
    double toldAt_ = 0;
};

}  // namespace bb
