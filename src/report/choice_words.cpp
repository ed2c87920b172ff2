// The small words of a choice: figures in their units, and what a setting gives up or misses.
#include "report/choice_words.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "report/columns.h"
#include "report/text.h"

namespace bb::report {
namespace {

// CostText puts this between the number of reads and the time of one decompress. It is spelled as
// bytes, so the output does not depend on the encoding the source is read in.
constexpr const char* kTimes = "\xC3\x97";

// An interval of no width is treated like an exact figure, so no range with two equal ends is
// printed.
bool WithInterval(const Estimate& e) { return !e.exact && e.high > e.low; }

}  // namespace

std::string GivenText(double value) {
    char buffer[32];
    // %g keeps six significant digits and drops trailing zeros: 100 stays "100" and 2.50 becomes
    // "2.5", but 1234567 turns into "1.23457e+06".
    const int n = std::snprintf(buffer, sizeof buffer, "%g", value);
    // snprintf returns the length it wanted, not the length it wrote, so the count is capped at
    // what the buffer holds. A negative return, its sign of an error, gives an empty string.
    return std::string(buffer, n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1) : 0);
}

// Appended: a short literal + a temporary string is what g++ 12 at -O3 misreads as an overlapping
// copy (-Wrestrict).
std::string PriceText(double dollars) { return std::string(1, '$').append(GivenText(dollars)); }

std::string SpeedText(double mbps) {
    // The range is chosen before rounding: 412.3 gives "412", 56.28 gives "56.3" and 0.8532 gives
    // "0.853", while 99.96 is still below 100 and so reads "100.0".
    return (mbps >= 100 ? Fixed(mbps, 0) : mbps >= 1 ? Fixed(mbps, 1) : Significant(mbps, 3)) + " MB/s";
}

std::string SecondsText(double seconds) { return Significant(seconds, 4) + " s"; }

std::string DollarsText(double dollars) {
    const double magnitude = std::fabs(dollars);
    // Zero is sent to the two-decimal form on purpose, as it would otherwise count as below a
    // cent. An amount such as 0.0042 keeps two significant digits instead of reading "$0.00".
    return std::string(1, '$').append(magnitude >= 0.01 || magnitude == 0 ? Fixed(dollars, 2)
                                                                          : Significant(dollars, 2));
}

// SizeText gives a bare number below 1024, which would leave the reader without a unit, so the
// word is added here.
std::string BytesText(std::int64_t bytes) { return bytes < 1024 ? std::to_string(bytes) + " bytes" : SizeText(bytes); }

std::string RateText(double linkMbps) {
    // The step to Gbit is 1000, not 1024: 2500 reads "2.5 Gbit/s" and 999 stays in Mbit.
    return linkMbps >= 1000 ? GivenText(linkMbps / 1000) + " Gbit/s" : GivenText(linkMbps) + " Mbit/s";
}

// The bound is 9.95 and not 10 because one decimal would round 9.96 up to "10.0"; above the bound
// it reads "10".
std::string PercentText(double percent) { return Fixed(percent, std::fabs(percent) < 9.95 ? 1 : 0); }

std::string Joined(const std::vector<std::string>& items, const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The default separator is a special case: commas between the items and " and " before the
        // last only. Any other separator is used at every gap. No items give an empty string, and
        // a single item stands alone.
        if (i > 0) text += separator != " and " ? separator : i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

std::string ObjectiveFigure(Objective objective, const Estimate& figure) {
    switch (objective) {
        case Objective::Size: return "ratio " + Fixed(figure.value, 3);
        case Objective::Compress:
        case Objective::Decompress: return SpeedText(figure.value);
        case Objective::Link: return SecondsText(figure.value);
        case Objective::Cost: return DollarsText(figure.value) + " per TB of source";
    }
    return {};
}

std::string ObjectiveChange(Objective objective, double changePercent) {
    // The sign says only that the figure is larger or smaller than the winner's. For speeds larger
    // means faster, for the rest it means longer, dearer or bigger.
    const bool more = changePercent > 0;
    const char* words = "";
    switch (objective) {
        case Objective::Size: words = more ? "larger" : "smaller"; break;
        case Objective::Compress: words = more ? "faster to compress" : "slower to compress"; break;
        case Objective::Decompress: words = more ? "faster to decompress" : "slower to decompress"; break;
        case Objective::Link: words = more ? "longer end to end" : "shorter end to end"; break;
        case Objective::Cost: words = more ? "dearer" : "cheaper"; break;
    }
    // Without this, a change of exactly 0 would fall on the "smaller" side of the test above. A
    // tiny change that is not zero still gets its direction, even where its figure rounds to 0.0.
    if (changePercent == 0) return "the same " + ObjectiveSubject(objective);
    // The sign is dropped because the words already carry the direction.
    return PercentText(std::fabs(changePercent)) + "% " + words;
}

std::string ObjectiveSubject(Objective objective) {
    switch (objective) {
        case Objective::Size: return "size";
        case Objective::Compress: return "compress speed";
        case Objective::Decompress: return "decompress speed";
        case Objective::Link: return "end-to-end time";
        case Objective::Cost: return "cost";
    }
    return {};
}

std::string ConstraintText(const Miss& miss) {
    switch (miss.what) {
        case Miss::What::Compress: return "compress at least " + GivenText(miss.limit) + " MB/s";
        case Miss::What::Decompress: return "decompress at least " + GivenText(miss.limit) + " MB/s";
        // Limits of every kind are kept as one floating-point field, so a heap limit is turned
        // back into whole bytes for SizeText.
        case Miss::What::Heap: return "a peak heap of at most " + SizeText(static_cast<std::int64_t>(miss.limit));
        case Miss::What::Ratio: return "a ratio of at most " + Fixed(miss.limit, 3);
    }
    return {};
}

// The two speeds have a lower limit and so miss "below" it; heap and ratio have an upper limit and
// miss "above" it. The percent comes ready in the miss and is only worded here.
std::string MissText(const Miss& miss) {
    std::string text;
    const std::string by = PercentText(miss.percent) + "%";
    switch (miss.what) {
        case Miss::What::Compress:
        case Miss::What::Decompress:
            text = std::string(miss.what == Miss::What::Compress ? "compress " : "decompress ") +
                   SpeedText(miss.value) + ", " + by + " below the " + GivenText(miss.limit) + " MB/s asked";
            break;
        case Miss::What::Heap:
            text = "peak heap " + SizeText(static_cast<std::int64_t>(miss.value)) + ", " + by + " above the " +
                   SizeText(static_cast<std::int64_t>(miss.limit)) + " asked";
            break;
        case Miss::What::Ratio:
            text = "ratio " + Fixed(miss.value, 3) + ", " + by + " above the " + Fixed(miss.limit, 3) + " asked";
            break;
    }
    return miss.nearLimit ? text + " (near the limit: within its interval)" : text;
}

std::string EndToEndText(const EndToEnd& e, double linkMbps) {
    std::string text = "end to end over " + RateText(linkMbps) + ": " + SecondsText(e.total.value);
    // Only the total shows its range. The unit is written once, after the upper end.
    if (WithInterval(e.total))
        text += " (95% interval " + Significant(e.total.low, 4) + " to " + SecondsText(e.total.high) + ")";
    return text + " = compress " + SecondsText(e.compress.value) + " + transfer " + SecondsText(e.transfer.value) +
           " + decompress " + SecondsText(e.decompress.value);
}

// Each term is followed by the quantities behind it, so a reader can work it out again. The stored
// size serves twice, for storage and for transfer. Transfers count one sending plus one for each
// read, so 3 reads show as "sent 4 times".
std::string CostText(const CostTerms& cost, const CostModel& model) {
    const std::string gb = Significant(cost.storedGb, 3) + " GB";
    return "cost per TB of source: " + DollarsText(cost.total.value) + " = storage " + DollarsText(cost.storage.value) +
           " (" + gb + " for " + GivenText(model.months) + " months at " + PriceText(model.storagePerGbMonth) +
           " per GB-month) + CPU " + DollarsText(cost.cpu.value) + " (" +
           Significant(cost.compressCpuSeconds.value, 4) + " s to compress + " + GivenText(model.reads) + " " + kTimes +
           " " + Significant(cost.decompressCpuSeconds.value, 4) + " s to decompress, at " +
           PriceText(model.cpuPerCoreHour) + " per core hour) + transfer " + DollarsText(cost.transfer.value) + " (" +
           gb + " sent " + GivenText(1 + model.reads) + " times at " + PriceText(model.transferPerGb) + " per GB)";
}

std::string NoneText(const Choice& choice) {
    // Both texts must open with "none: ", since WhyText cuts off exactly that many characters.
    if (choice.failed.empty()) return "none: no setting has the figures to weigh (a ratio and both steps' speeds)";
    // The first failed candidate is taken as the nearest, so this relies on the failed list being
    // sorted with the nearest first.
    const Candidate& nearest = choice.failed.front();
    std::vector<std::string> misses;
    for (const Miss& m : nearest.misses)
        misses.push_back(ConstraintText(m) + " by " + PercentText(m.percent) + "%" +
                         (m.nearLimit ? " (within its interval)" : ""));
    return "none: no codec meets every constraint; the nearest is " + nearest.name + ", which misses " + Joined(misses);
}

}  // namespace bb::report
