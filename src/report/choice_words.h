// The small words the choice is told in (choice_text.h), shared by its lines and its paragraph:
// figures in their units, what a setting gives up or misses, and the link and the cost in full.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/choose.h"

namespace bb::report {

// A number as given on a command line: "100", "0.023", "2.5"; a price so: "$0.023".
std::string GivenText(double value);
std::string PriceText(double dollars);
// "412 MB/s", "56.3 MB/s", "0.853 MB/s": MB/s of source bytes, three figures where they are few.
std::string SpeedText(double mbps);
// "0.0512 s", "1.25 s": seconds to four figures.
std::string SecondsText(double seconds);
// "$12.34", "$0.0042" (two decimals, more below a cent).
std::string DollarsText(double dollars);
// "310 bytes", "4K", "1.5M".
std::string BytesText(std::int64_t bytes);
// "100 Mbit/s", "1 Gbit/s", "2.5 Gbit/s".
std::string RateText(double linkMbps);
// A percent without its sign: "6.1", "36" (one decimal below 10).
std::string PercentText(double percent);
// "a", "a and b", "a, b and c"; with another last separator, every item apart by it ("a; b").
std::string Joined(const std::vector<std::string>& items, const std::string& separator = " and ");

// The objective's figure: "ratio 0.312", "412 MB/s", "0.512 s", "$12.34 per TB of source".
std::string ObjectiveFigure(Objective objective, const Estimate& figure);
// A setting's figure for the objective against the winner's (percent of it, + larger):
// "6.1% larger", "36% slower to compress", "8.0% longer end to end", "2.5% dearer".
std::string ObjectiveChange(Objective objective, double changePercent);
// What the figures are compared on, for a tie: "size", "decompress speed", "end-to-end time".
std::string ObjectiveSubject(Objective objective);
// A missed constraint: "compress 3.2 MB/s, 97% below the 100 MB/s asked".
std::string MissText(const Miss& miss);
// The constraint alone, as a miss names it: "compress at least 100 MB/s".
std::string ConstraintText(const Miss& miss);
// "end to end over 100 Mbit/s: 0.512 s (0.508 to 0.519) = compress 0.0650 s + transfer 0.402 s +
// decompress 0.0450 s".
std::string EndToEndText(const EndToEnd& e, double linkMbps);
// "cost per TB of source: $12.34 = storage $2.30 (312 GB for 12 months) + CPU $0.04 (...) +
// transfer $10.00 (...)".
std::string CostText(const CostTerms& cost, const CostModel& model);
// With no setting feasible: "none: no codec meets every constraint; the nearest is X, which misses
// ..." (or that there was nothing to weigh).
std::string NoneText(const Choice& choice);

}  // namespace bb::report
