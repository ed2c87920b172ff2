// The time left in a run, on made-up step durations: each step's start and what it tells are
// given with the time they happen at.
#include "bench/time_left.h"

#include <gtest/gtest.h>

namespace {

using bb::StepProgress;
using bb::TimeLeft;

TEST(TimeLeft, NothingUntilAStepHasToldWhatItNeeds) {
    TimeLeft left(3, 1);
    EXPECT_FALSE(left.Left(0).has_value());
    left.Started("compress", 0);
    EXPECT_FALSE(left.Left(5).has_value());
    left.Advanced(StepProgress{1, 5, 5}, 5);
    // This step's 5 s, two more compress phases at its projected 10 s, three decompress phases
    // at their least 1 s.
    EXPECT_DOUBLE_EQ(*left.Left(5), 5 + 2 * 10 + 3 * 1);
}

// A slow compress before a quick decompress: the compress's time is not taken for the
// decompress phases (which once made the first line of two rows of brotli:11 and xz:9 read
// thousands of seconds with a few hundred left).
TEST(TimeLeft, EachPhaseIsPredictedFromItsOwnSteps) {
    TimeLeft left(2, 1);
    left.Started("compress", 0);
    left.Advanced(StepProgress{1, 375, 375}, 375);
    EXPECT_DOUBLE_EQ(*left.Left(375), 375 + 750 + 2 * 1);
    left.Started("decompress", 750);
    // The decompress under way and the next row's: their least time; the next compress: 750 s.
    EXPECT_DOUBLE_EQ(*left.Left(750), 1 + 750 + 1);
    left.Advanced(StepProgress{1, 1.5, 0.5}, 751.5);
    EXPECT_DOUBLE_EQ(*left.Left(751.5), 0.5 + 750 + 2);
    left.Started("compress", 752);
    left.Advanced(StepProgress{1, 100, 100}, 852);
    // The second row's decompress: what the first one took, 2 s.
    EXPECT_DOUBLE_EQ(*left.Left(852), 100 + 2);
}

// Within a step the estimate moves: with the clock between two reports, and with each report.
TEST(TimeLeft, MovesWithinAStep) {
    TimeLeft left(1, 1);
    left.Started("compress", 0);
    left.Advanced(StepProgress{1, 0.2, 0.8}, 0.2);
    EXPECT_DOUBLE_EQ(*left.Left(0.2), 0.8 + 1);
    EXPECT_DOUBLE_EQ(*left.Left(0.5), 0.5 + 1);
    EXPECT_DOUBLE_EQ(*left.Left(3), 0 + 1);  // overdue: the step's part is spent, not negative
    left.Advanced(StepProgress{1, 3.1, 0.4}, 3.1);
    EXPECT_DOUBLE_EQ(*left.Left(3.1), 0.4 + 1);
}

// Rows over two segments: a step is half its row's phase, and steps to come are scaled by it.
// Before its first report a step is taken to be as long as the last of its phase.
TEST(TimeLeft, StepsOfSegmentsCountAsTheirShare) {
    TimeLeft left(2, 0);
    double now = 0;
    for (int segment = 0; segment < 2; ++segment) {
        left.Started("compress", now);
        left.Advanced(StepProgress{0.5, 1, 9}, now + 1);
        left.Started("decompress", now + 10);
        left.Advanced(StepProgress{0.5, 1, 1}, now + 11);
        now += 12;
    }
    left.Started("compress", now);
    // This step's 10 s as the last compress step took, its other half 10 s, the decompress 4 s.
    EXPECT_DOUBLE_EQ(*left.Left(now), 10 + 10 + 4);
    EXPECT_DOUBLE_EQ(*left.Left(now + 4), 6 + 10 + 4);
}

}  // namespace

namespace {

// Rows measured in the same rounds tell one step of both phases whose share counts rows: a row
// still to come takes half of a row's both for each phase.
TEST(TimeLeft, RowsInTheSameRoundsCountForBothPhases) {
    bb::TimeLeft left(4, 1);
    left.Started("compress and decompress", 0);
    left.Advanced(bb::StepProgress{3, 6, 6}, 6);
    // This group's 6 s; the fourth row: 12 s over three rows, half of it each phase.
    EXPECT_DOUBLE_EQ(*left.Left(6), 6 + 2 + 2);
    left.Started("compress", 12);
    EXPECT_DOUBLE_EQ(*left.Left(12), 2 + 2);
}

}  // namespace
