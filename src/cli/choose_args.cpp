/*
 * Reads the options that say how a setting is chosen and turns them into ChooseCriteria. A caller
 * offers each argument to ParseChooseOption, which dispatches on the name to one parser per kind
 * of value; those throw UsageError with the offending text. Rules that span several options can
 * only be judged once all are read, so FinishChooseArgs comes last and settles the objective. The
 * two text functions at the end supply the matching help.
 */
#include "cli/choose_args.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include "cli/compare_args.h"
#include "core/files.h"
#include "core/words.h"

namespace bb {
namespace {

// A whole word that is a finite number: "100", "0.5", "1e3".
bool ParseFinite(std::string_view text, double& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so the end check refuses "100x". It
    // also accepts "inf" and "nan", which the finite check turns away.
    return !text.empty() && ec == std::errc() && ptr == end && std::isfinite(value);
}

double ParseSpeed(const std::string& name, const std::string& value) {
    double speed = 0;
    // Zero is refused rather than taken as no limit; leaving the option out is how to set none.
    if (!ParseFinite(value, speed) || speed <= 0)
        throw UsageError(name + " takes MB/s of source bytes above 0, such as 100: " + value);
    return speed;
}

std::int64_t ParseHeap(const std::string& value) {
    std::int64_t bytes = 0;
    if (!ParseSize(value, bytes) || bytes < 1)
        throw UsageError("--max-heap takes a size above 0 (64M, 1G: powers of 1024; or bytes): " + value);
    return bytes;
}

// compressed / source as a share ("0.4") or a percentage ("40%").
double ParseRatio(const std::string& value) {
    std::string_view text(value);
    const bool percent = text.ends_with('%');
    if (percent) text.remove_suffix(1);
    double ratio = 0;
    const bool number = ParseFinite(text, ratio);
    // "40%" becomes 0.4, while a bare "40" stays 40 and fails the upper bound, so a forgotten
    // percent sign is reported. The division comes before the range check, so both forms meet the
    // same limits.
    if (percent) ratio /= 100;
    if (!number || ratio <= 0 || ratio > 1)
        throw UsageError("--max-ratio takes compressed / source above 0 and at most 1, such as 0.4 or 40%: " + value);
    return ratio;
}

Objective ParseObjective(const std::string& value) {
    static constexpr std::array<std::pair<std::string_view, Objective>, 5> kNames{{
        {"size", Objective::Size},
        {"compress", Objective::Compress},
        {"decompress", Objective::Decompress},
        {"link", Objective::Link},
        {"cost", Objective::Cost},
    }};
    for (const auto& [word, objective] : kNames)
        if (EqualsIgnoreCase(value, word)) return objective;
    throw UsageError("--objective takes size, compress, decompress, link or cost: " + value);
}

// The unit of a rate without its prefix: bits ("bit", "b") or bytes ("B", "byte"); 0 for neither.
int BitsPerUnit(std::string_view unit) {
    // Case matters for the single letter alone, where it separates bits from bytes. Spelled-out
    // words are taken in any case.
    if (unit == "b" || EqualsIgnoreCase(unit, "bit") || EqualsIgnoreCase(unit, "bits")) return 1;
    if (unit == "B" || EqualsIgnoreCase(unit, "byte") || EqualsIgnoreCase(unit, "bytes")) return 8;
    return 0;
}

// A link's speed in 10^6 bit/s: a number and its unit, bits with a decimal prefix ("100Mbit",
// "2.5Gbit/s", "10Mbps") or bytes with a capital B ("12.5MB/s"). Without a unit the number could
// be bits or bytes, and a factor of 8 is not guessed at.
double ParseLink(const std::string& value) {
    const std::string_view text = Trim(value);
    double number = 0;
    // Here the number may be followed by text: end marks where the unit begins, unlike in
    // ParseFinite, which wants the whole word.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    const std::string usage = "such as 100Mbit, 1Gbit, 2.5Gbit/s, 10Mbps, or bytes with a capital B: 12.5MB/s";
    if (ec != std::errc() || !std::isfinite(number)) throw UsageError("--link takes a rate " + usage + ": " + value);
    // Trimmed again so that "100 Mbit" reads like "100Mbit".
    std::string_view unit = Trim(text.substr(static_cast<std::size_t>(end - text.data())));
    if (unit.empty()) throw UsageError("--link: give a unit: 100Mbit, 1Gbit (or bytes: 12.5MB/s): " + value);
    // Drops the "per second" part: "Gbit/s" becomes "Gbit" and "Mbps" becomes "Mb". The length
    // test keeps a bare "ps" from shrinking to an empty unit; it is refused further down.
    if (unit.ends_with("/s")) unit.remove_suffix(2);
    else if (unit.size() > 2 && unit.ends_with("ps")) unit.remove_suffix(2);
    double scale = 1;
    // A prefix is looked for only when the text is not already a unit, so "bit" and "byte" keep a
    // scale of 1. A lone "M" is too short to hold prefix and unit, and fails for want of a unit.
    if (unit.size() > 1 && BitsPerUnit(unit) == 0) {
        switch (unit.front()) {
            case 'k': case 'K': scale = 1e3; break;
            case 'm': case 'M': scale = 1e6; break;
            case 'g': case 'G': scale = 1e9; break;
            case 't': case 'T': scale = 1e12; break;
            // Zero marks an unknown prefix, which the check after the switch reports together with
            // an unknown unit.
            default: scale = 0;
        }
        unit.remove_prefix(1);
    }
    const int bits = BitsPerUnit(unit);
    if (scale == 0 || bits == 0) throw UsageError("--link takes a rate " + usage + ": " + value);
    // 12.5MB/s gives 12.5 * 1e6 * 8 / 1e6 = 100, the same as 100Mbit; 2.5Gbit/s gives 2500.
    const double mbps = number * scale * bits / 1e6;
    // Catches zero and negative numbers, and a large number that the scale has pushed to infinity.
    if (!(mbps > 0) || !std::isfinite(mbps)) throw UsageError("--link takes a rate above 0, " + usage + ": " + value);
    return mbps;
}

// --cost's KEY=NUMBER items.
CostModel ParseCost(const std::string& value) {
    // The order is shared by three places: seen, the fields array below and the tests for a price
    // by index at the end. A new or moved key has to change in all of them.
    static constexpr std::array<std::string_view, 5> kKeys{"storage", "months", "cpu", "transfer", "reads"};
    const std::string keys = "storage, months, cpu, transfer, reads";
    // Keys that are not given keep the model's own defaults.
    CostModel model;
    std::array<bool, kKeys.size()> seen{};
    for (const std::string_view item : SplitTrimmed(value, ',')) {
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos)
            throw UsageError("--cost takes KEY=NUMBER items separated by commas (" + keys + "): " + value);
        const std::string_view key = Trim(item.substr(0, equals));
        const auto known = std::find_if(kKeys.begin(), kKeys.end(), [&](std::string_view k) {
            return EqualsIgnoreCase(key, k);
        });
        if (known == kKeys.end())
            throw UsageError("--cost has no key \"" + std::string(key) + "\" (it takes " + keys + "): " + value);
        const auto index = static_cast<std::size_t>(known - kKeys.begin());
        // Keys match in any case, so "cpu=1,CPU=2" counts as a repeat and is refused rather than
        // letting the last one win.
        if (seen[index]) throw UsageError("--cost gives " + std::string(*known) + " twice: " + value);
        seen[index] = true;
        double number = 0;
        // Zero is allowed, and since the final check asks whether a price was given and not what
        // it is, "storage=0" is enough to pass it.
        if (!ParseFinite(Trim(item.substr(equals + 1)), number) || number < 0)
            throw UsageError("--cost: " + std::string(*known) + " takes a number of 0 or more: " + value);
        double* const fields[] = {&model.storagePerGbMonth, &model.months, &model.cpuPerCoreHour,
                                  &model.transferPerGb, &model.reads};
        *fields[index] = number;
    }
    // months and reads alone price nothing.
    if (!seen[0] && !seen[2] && !seen[3])
        throw UsageError("--cost needs a price: storage=USD_PER_GB_MONTH, cpu=USD_PER_CORE_HOUR or "
                         "transfer=USD_PER_GB: " + value);
    return model;
}

}  // namespace

// Returns false for an option that is not one of these, before its value is looked at, so the
// caller can try its other parsers. True means the option was read and stored; a bad value throws.
bool ParseChooseOption(const std::vector<std::string>& args, std::size_t& i, ChooseArgs& parsed) {
    const std::string& arg = args[i];
    // Cuts "--link=1Gbit" to "--link". Without an equals sign find gives npos and substr keeps the
    // whole word.
    const std::string name = arg.substr(0, arg.find('='));
    static constexpr std::string_view kOptions[] = {"--min-compress", "--min-decompress", "--max-heap", "--max-ratio",
                                                    "--objective",    "--link",           "--cost"};
    if (std::find(std::begin(kOptions), std::end(kOptions), name) == std::end(kOptions)) return false;
    const std::string value = OptionValue(args, i);
    ChooseCriteria& criteria = parsed.criteria;
    // Each option overwrites its field, so a later one replaces an earlier one of the same name.
    if (name == "--min-compress") criteria.minCompressMBps = ParseSpeed(name, value);
    else if (name == "--min-decompress") criteria.minDecompressMBps = ParseSpeed(name, value);
    else if (name == "--max-heap") criteria.maxHeapBytes = ParseHeap(value);
    else if (name == "--max-ratio") criteria.maxRatio = ParseRatio(value);
    else if (name == "--link") criteria.linkMbps = ParseLink(value);
    else if (name == "--cost") criteria.cost = ParseCost(value);
    else {
        criteria.objective = ParseObjective(value);
        // Recorded apart from the value, so that FinishChooseArgs can tell a size objective asked
        // for from one merely left at its default.
        parsed.objectiveGiven = true;
    }
    return true;
}

bool ParseChooseOption(const std::vector<std::string>& args, std::size_t& i, ChooseCriteria& criteria) {
    // Works on a copy, so criteria is unchanged when the option is not one of these or its value
    // throws. Whether an objective was given is not passed on, so this form does not suit callers
    // that go on to FinishChooseArgs.
    ChooseArgs parsed{criteria, false};
    if (!ParseChooseOption(args, i, parsed)) return false;
    criteria = parsed.criteria;
    return true;
}

// Settles the objective and refuses one that lacks its figures. savedLink matters only for an
// explicit link objective, which it allows without --link; linkChooses matters only when no
// objective is given.
ChooseCriteria FinishChooseArgs(const ChooseArgs& parsed, bool savedLink, bool linkChooses) {
    ChooseCriteria criteria = parsed.criteria;
    const bool constrained = criteria.minCompressMBps || criteria.minDecompressMBps || criteria.maxHeapBytes ||
                             criteria.maxRatio;
    const bool link = criteria.linkMbps > 0;
    if (!parsed.objectiveGiven) {
        // Both would be shown; which one to win by is the user's to say.
        if (link && criteria.cost)
            throw UsageError("give --objective link or cost: --link and --cost are both given");
        // A link alone does not decide the winner: it needs linkChooses or at least one
        // constraint. With --link 100Mbit and neither, the objective is size; adding --max-ratio
        // 0.4 makes it link.
        const bool linkWins = link && (linkChooses || constrained);
        // Cost comes first, but it never overrides a link here, because having both has already
        // thrown.
        criteria.objective = criteria.cost ? Objective::Cost : linkWins ? Objective::Link : Objective::Size;
    } else if (criteria.objective == Objective::Link && !link && !savedLink) {
        throw UsageError("--objective link needs the link's speed: give --link RATE, such as --link 100Mbit");
    } else if (criteria.objective == Objective::Cost && !criteria.cost) {
        throw UsageError("--objective cost needs the prices: give --cost storage=USD_PER_GB_MONTH,cpu=..., "
                         "such as --cost storage=0.02,months=12");
    }
    return criteria;
}

std::string ChooseOptionsSynopsis(std::size_t indent) {
    // The indent goes before both lines, so that the block lines up under whatever synopsis it is
    // put into.
    const std::string blanks(indent, ' ');
    return blanks + "[--min-compress MBPS] [--min-decompress MBPS] [--max-heap SIZE] [--max-ratio R]\n" + blanks +
           "[--objective size|compress|decompress|link|cost] [--link RATE] [--cost PRICES]\n";
}

std::string ChooseOptionsUsage() {
    // Plain text, not built from the parsers: the option names, the units and the listed cost
    // defaults have to be changed here by hand when the code changes.
    return "      Choosing: --min-compress and --min-decompress MBPS (MB/s of source bytes), --max-heap\n"
           "      SIZE (the peak heap of either step, as measured: 64M, 1G) and --max-ratio R (compressed\n"
           "      / source: 0.4 or 40%) are constraints a setting must meet to be chosen; --objective\n"
           "      says what wins among those that do: size (the smallest output), compress or decompress\n"
           "      (the fastest), link (the shortest compress, transfer and decompress over --link RATE:\n"
           "      100Mbit, 1Gbit, 2.5Gbit/s, 12.5MB/s) or cost (the lowest cost of 10^12 source bytes\n"
           "      under --cost storage=USD_PER_GB_MONTH,months=M,cpu=USD_PER_CORE_HOUR,transfer=USD_PER_GB,\n"
           "      reads=R, R being how often each byte is read back; defaults 0, 1, 0, 0, 1). Without\n"
           "      --objective: cost with --cost, else link with --link, else size. --link also adds the\n"
           "      end-to-end time to the rows and the chart.\n";
}

}  // namespace bb
