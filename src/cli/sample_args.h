// compare's words for a sample and for a shard: --sample RATE, --seed N, --strata ext|top and
// --shard K/N, auto or auto/N, the last two read from the array job's environment (Slurm, a
// Kubernetes Indexed Job, AWS Batch), so that one command line serves every task of the array.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "bench/sample.h"
#include "cli/compare_args.h"

namespace bb {

// The most shards a run may be split into.
inline constexpr int kMaxShards = 100000;

// What the environment holds of a name, as getenv answers: null when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;
// The process's own environment.
EnvironmentLookup ProcessEnvironment();

// --sample's value: a percentage ("5%", "100%") or a fraction ("0.05", "1"), above 0 and at most 1.
// Throws UsageError.
double ParseSampleRate(const std::string& value);
// --seed's value: a whole number from 0 to 2^64 - 1. Throws UsageError.
std::uint64_t ParseSeed(const std::string& value);
// --strata's value: ext or top, in any case. Throws UsageError.
StrataBy ParseStrata(const std::string& value);

// --shard's value: K/N (K from 1 to N, N at most kMaxShards), or auto or auto/N read from env by
// ShardFromEnvironment. Throws UsageError.
ShardSpec ParseShard(const std::string& value, const EnvironmentLookup& env);
// This task's shard, from the array job's environment. Slurm gives both: K - 1 is
// (SLURM_ARRAY_TASK_ID - SLURM_ARRAY_TASK_MIN) / SLURM_ARRAY_TASK_STEP (0 and 1 when not set), N is
// SLURM_ARRAY_TASK_COUNT. Given count (auto/N), the index may also be a Kubernetes Indexed Job's
// JOB_COMPLETION_INDEX or AWS Batch's AWS_BATCH_JOB_ARRAY_INDEX (both from 0), looked for in that
// order after Slurm's, and a Slurm count must agree with it. Throws UsageError naming the variable
// for none set, an index without a count, a value that is no number, an index beyond the count.
ShardSpec ShardFromEnvironment(std::optional<int> count, const EnvironmentLookup& env);

}  // namespace bb
