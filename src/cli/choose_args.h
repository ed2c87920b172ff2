// The choosing options, which choose, compare and report read alike: the constraints a setting
// must meet, the objective, the link speed and the prices (bench/choose.h's ChooseCriteria).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "bench/choose.h"

namespace bb {

// The choosing options read so far. Whether --objective was given is kept beside the criteria:
// its default follows --cost and --link, which may come after it.
struct ChooseArgs {
    ChooseCriteria criteria;
    bool objectiveGiven = false;
};

// When args[i] is one of the choosing options, reads it with its value (as "--name=value" or the
// next word, as OptionValue of compare_args.h reads it; i then moves past it) into parsed and
// returns true; otherwise returns false and leaves i alone. Throws UsageError naming the option and
// the value for a value it cannot take:
//   --min-compress MBPS, --min-decompress MBPS  above 0, MB/s of source bytes
//   --max-heap SIZE     above 0: 4K, 64M, 1G (powers of 1024) or bytes
//   --max-ratio R       compressed / source, above 0 and at most 1, or a percentage ("40%")
//   --objective size|compress|decompress|link|cost
//   --link RATE         bits with k, M, G or T (powers of 10; "1Gbit", "100Mbit/s", "10Mbps") or
//                       bytes with a capital B ("12.5MB/s"); a bare number is refused
//   --cost storage=USD_PER_GB_MONTH,months=M,cpu=USD_PER_CORE_HOUR,transfer=USD_PER_GB,reads=R
//                       in any order, each at most once, at least one of the three prices; numbers
//                       of 0 or more; what is not given is CostModel's default
bool ParseChooseOption(const std::vector<std::string>& args, std::size_t& i, ChooseArgs& parsed);
// The same, keeping no note of --objective: for a caller that finishes the criteria itself.
bool ParseChooseOption(const std::vector<std::string>& args, std::size_t& i, ChooseCriteria& criteria);

// The criteria once every option is read: without --objective, cost when --cost was given, else
// link when --link was, else size. Throws UsageError for --link and --cost both given without
// --objective, and for --objective link without --link or cost without --cost. savedLink: a run
// read back may bring its own link speed, so --objective link waits for it. linkChooses false
// (compare, report): --link alone asks for the end-to-end figures, not for a choice, so the
// objective stays size unless a constraint or --objective asks for one.
ChooseCriteria FinishChooseArgs(const ChooseArgs& parsed, bool savedLink = false, bool linkChooses = true);

// The choosing options in a command's synopsis: two lines, each after indent blanks.
std::string ChooseOptionsSynopsis(std::size_t indent);
// What they do, as a paragraph of a command's usage, indented as compare's are.
std::string ChooseOptionsUsage();

}  // namespace bb
