/*
 * Reads the values of the sampling and sharding options strictly: a number must fill its whole
 * text and lie in range, or a UsageError quotes what was given. A shard is either spelled out as
 * K/N or worked out from an array job's variables, in which case ParseShard hands over to
 * ShardFromEnvironment. That function takes an index counted from 0 and a count, checks one
 * against the other, and returns the shard counted from 1. The environment is reached through a
 * passed-in lookup, so the shard logic does not depend on the process's own variables.
 */
#include "cli/sample_args.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "core/files.h"
#include "core/words.h"

namespace bb {
namespace {

// Succeeds only if from_chars consumes all of text: "12x" stops at the x and fails, as do a
// leading space or plus sign. A number too large for the type fails through ec. The value may have
// been changed even on failure ("12x" leaves 12), so callers must test the result first.
template <class Number>
bool ParseWhole(std::string_view text, Number& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end;
}

constexpr const char* kSlurmId = "SLURM_ARRAY_TASK_ID";
constexpr const char* kSlurmMin = "SLURM_ARRAY_TASK_MIN";
constexpr const char* kSlurmStep = "SLURM_ARRAY_TASK_STEP";
constexpr const char* kSlurmCount = "SLURM_ARRAY_TASK_COUNT";
constexpr const char* kKubernetesIndex = "JOB_COMPLETION_INDEX";
constexpr const char* kAwsIndex = "AWS_BATCH_JOB_ARRAY_INDEX";

// The environment as --shard auto reads it: a variable set empty counts as not set, and a value
// must be a whole number, 0 or more, or the option (named as given) fails on it.
class ArrayEnvironment {
public:
    ArrayEnvironment(const EnvironmentLookup& env, std::string option) : env_(env), option_(std::move(option)) {}

    // Tests for null before looking at the first character, and Number relies on it before
    // building a string_view from the pointer.
    bool Has(const char* name) const {
        const char* value = env_(name);
        return value != nullptr && *value != '\0';
    }
    std::int64_t Number(const char* name, std::int64_t fallback) const {
        if (!Has(name)) return fallback;
        const std::string_view text = env_(name);
        std::int64_t value = 0;
        if (!ParseWhole(text, value) || value < 0)
            Fail(std::string(name) + " is not a whole number, 0 or more: " + Printable(text));
        return value;
    }
    [[noreturn]] void Fail(const std::string& reason) const { throw UsageError(option_ + ": " + reason); }

private:
    // A reference, not a copy: the lookup must outlive this object.
    const EnvironmentLookup& env_;
    std::string option_;
};

// The task's index from 0 by Slurm's variables: its place in the array's range.
std::int64_t SlurmIndex(const ArrayEnvironment& env) {
    const std::int64_t id = env.Number(kSlurmId, 0);
    const std::int64_t min = env.Number(kSlurmMin, 0), step = env.Number(kSlurmStep, 1);
    // Number has already refused negative values, so this catches a step of 0, which would divide
    // by zero below.
    if (step < 1) env.Fail(std::string(kSlurmStep) + " must be 1 or more: " + std::to_string(step));
    if (id < min || (id - min) % step != 0)
        env.Fail(std::string(kSlurmId) + " " + std::to_string(id) + " is not " + kSlurmMin + " (" +
                 std::to_string(min) + ") plus a multiple of " + kSlurmStep + " (" + std::to_string(step) + ")");
    // With a minimum of 1 and a step of 2, id 5 gives (5 - 1) / 2 = 2, the third task. Id 4 is
    // refused above because 3 is no multiple of 2.
    return (id - min) / step;
}

}  // namespace

// The pointers returned belong to the environment and may go stale when it is changed, so callers
// should read them at once.
EnvironmentLookup ProcessEnvironment() {
    return [](const char* name) -> const char* { return std::getenv(name); };
}

double ParseSampleRate(const std::string& value) {
    // "5%" or a share: "0.05"; a bare 5 is refused rather than read as 5%.
    std::string_view text(value);
    const bool percent = text.ends_with('%');
    if (percent) text.remove_suffix(1);
    double rate = 0;
    // from_chars also accepts "inf" and "nan" for a double; isfinite turns them away.
    const bool number = ParseWhole(text, rate) && std::isfinite(rate);
    // Scaled before the range check, so both spellings meet the same limits: "5%" becomes 0.05 and
    // passes, "150%" becomes 1.5 and fails.
    if (percent) rate /= 100;
    if (!number || rate <= 0 || rate > 1)
        throw UsageError("--sample takes a share above 0 and at most 1, as a percentage (5%) or a fraction (0.05): " +
                         value);
    return rate;
}

// The unsigned type does the range check: from_chars takes no minus sign for it and reports a
// value past 2^64 - 1 as out of range.
std::uint64_t ParseSeed(const std::string& value) {
    std::uint64_t seed = 0;
    if (!ParseWhole(std::string_view(value), seed))
        throw UsageError("--seed takes a whole number from 0 to 18446744073709551615: " + value);
    return seed;
}

StrataBy ParseStrata(const std::string& value) {
    if (EqualsIgnoreCase(value, "ext")) return StrataBy::Extension;
    if (EqualsIgnoreCase(value, "top")) return StrataBy::TopFolder;
    throw UsageError("--strata takes ext (by file extension) or top (by first folder): " + value);
}

ShardSpec ParseShard(const std::string& value, const EnvironmentLookup& env) {
    const std::string_view text(value);
    const std::size_t slash = text.find('/');
    const std::string_view first = text.substr(0, slash);
    // Without a slash this is empty, which makes count false below, so a bare "3" is refused.
    // "1/2/3" leaves "2/3" here and fails as well.
    const std::string_view second = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
    int k = 0, n = 0;
    // N is settled first because K is checked against it.
    const bool count = ParseWhole(second, n) && n >= 1 && n <= kMaxShards;
    if (EqualsIgnoreCase(first, "auto")) {
        if (slash == std::string_view::npos) return ShardFromEnvironment(std::nullopt, env);
        // "auto/" or "auto/0" has a slash but no valid count, and falls through to the error
        // rather than being read as plain auto.
        if (count) return ShardFromEnvironment(n, env);
    } else if (count && ParseWhole(first, k) && k >= 1 && k <= n) {
        return {k, n};
    }
    throw UsageError("--shard takes K/N (K from 1 to N, N at most " + std::to_string(kMaxShards) +
                     "), auto or auto/N: " + value);
}

ShardSpec ShardFromEnvironment(std::optional<int> count, const EnvironmentLookup& env) {
    const ArrayEnvironment array(env, count ? "--shard auto/" + std::to_string(*count) : std::string("--shard auto"));
    std::int64_t index = 0;
    // Names the variable that gave the index, for the messages. It is later compared with kSlurmId
    // as a pointer, which works because it is assigned from that same constant.
    const char* source = nullptr;
    if (array.Has(kSlurmId)) {
        index = SlurmIndex(array);
        source = kSlurmId;
    } else {
        // The first variable that is set wins; the loop stops there and does not look at the
        // other.
        for (const char* name : {kKubernetesIndex, kAwsIndex})
            if (array.Has(name)) {
                index = array.Number(name, 0);
                source = name;
                break;
            }
    }
    if (source == nullptr)
        array.Fail(std::string("no array job index in the environment (") + kSlurmId + ", " + kKubernetesIndex + ", " +
                   kAwsIndex + "); give --shard K/N");
    // Slurm's count stands only beside Slurm's index: another engine's task knows nothing of it.
    const bool slurm = source == kSlurmId && array.Has(kSlurmCount);
    const std::int64_t slurmCount = slurm ? array.Number(kSlurmCount, 0) : 0;
    if (slurm && slurmCount < 1) array.Fail(std::string(kSlurmCount) + " must be 1 or more: 0");
    // Without a given count only Slurm's can supply N. A Slurm index with no count variable also
    // needs auto/N.
    if (!count && !slurm) array.Fail(std::string(source) + " gives an index only: give --shard auto/N");
    if (count && slurm && slurmCount != *count)
        array.Fail(std::string(kSlurmCount) + " is " + std::to_string(slurmCount) + ", not " + std::to_string(*count));
    const std::int64_t n = count ? *count : slurmCount;
    if (n > kMaxShards)
        array.Fail(std::string(kSlurmCount) + " is " + std::to_string(n) + ", above " + std::to_string(kMaxShards) +
                   " shards");
    // Keeps K within N, and so within int for the casts below. With minimum 1, step 1 and a count
    // of 4, id 7 has index 6 and is refused. With auto/8 and an index of 3 the result is shard 4
    // of 8.
    if (index >= n)
        array.Fail("the task's index " + std::to_string(index) + " (from " + source + ", counted from 0) is beyond " +
                   std::to_string(n) + " shards");
    return {static_cast<int>(index) + 1, static_cast<int>(n)};
}

}  // namespace bb
