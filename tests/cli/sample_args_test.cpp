// compare's sample and shard options: the values taken and refused, and --shard auto read from the
// environments of Slurm, Kubernetes Indexed Jobs and AWS Batch, given here as tables.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cli/sample_args.h"
#include "cli/compare_support.h"

namespace {

using Environment = std::map<std::string, std::string>;

// The lookup holds a reference to the map and hands out pointers into its strings, so the map must
// outlive the lookup and stay unchanged while it is used. As with getenv, a name that isn't there
// gives a null pointer, while a variable set to nothing gives an empty string. The cases below
// need both.
bb::EnvironmentLookup Lookup(const Environment& env) {
    return [&env](const char* name) -> const char* {
        const auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    };
}

// Only a UsageError is turned into text; another exception passes through and fails the test by
// itself. When nothing is thrown the result is "(taken)", which matches no expected message, so a
// wrongly accepted option shows up plainly in the failure.
std::string UsageErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const bb::UsageError& e) {
        return e.what();
    }
    return "(taken)";
}

TEST(SampleOptions, RatesSeedsStrataAndShardsAsGiven) {
    struct Taken {
        std::vector<std::string> args;
        bb::SampleSpec sample;
        bb::ShardSpec shard;
    };
    // The sample's values are rate, seed and strata, the shard's are K and N. 5% and 0.05 must
    // give the same rate, and TOP the same strata as top would. The long seed is 2^64 - 1, the
    // largest an unsigned 64-bit number holds, and 100000/100000 is the highest shard allowed.
    const Taken taken[] = {
        {{}, {}, {}},
        {{"--sample", "5%"}, {0.05, 0, bb::StrataBy::Extension}, {}},
        {{"--sample=0.05", "--seed", "7"}, {0.05, 7, bb::StrataBy::Extension}, {}},
        {{"--sample", "100%", "--strata", "TOP"}, {1, 0, bb::StrataBy::TopFolder}, {}},
        {{"--sample", "1", "--strata=ext", "--seed=18446744073709551615"},
         {1, 18446744073709551615u, bb::StrataBy::Extension},
         {}},
        {{"--sample", "0.5%", "--shard", "3/8"}, {0.005, 0, bb::StrataBy::Extension}, {3, 8}},
        {{"--shard=1/1"}, {}, {1, 1}},
        {{"--shard", "100000/100000"}, {}, {100000, 100000}},
    };
    // Each case is copied because the table is const and the file argument is appended to the
    // words.
    for (Taken c : taken) {
        SCOPED_TRACE(bb::CommandLineText(c.args));
        c.args.push_back("f");
        const bb::CompareOptions o = bb::ParseCompareArgs(c.args, bb::Catalogue());
        // The comparison allows a few units in the last place, since a rate worked out from a
        // percentage such as 0.5% need not have exactly the bits of the literal 0.005.
        EXPECT_DOUBLE_EQ(o.sample.rate, c.sample.rate);
        EXPECT_EQ(o.sample.seed, c.sample.seed);
        EXPECT_EQ(o.sample.by, c.sample.by);
        EXPECT_EQ(o.shard, c.shard);
    }
    // Each refusal repeats the rejected word unchanged at its end, so the tables add only that
    // word to the shared text.
    const std::string rate =
        "--sample takes a share above 0 and at most 1, as a percentage (5%) or a fraction (0.05): ";
    const std::string shard = "--shard takes K/N (K from 1 to N, N at most 100000), auto or auto/N: ";
    // A bare 5 is refused, not read as 5%, because without the sign it is a fraction above 1.
    // 1e-400 is above 0 as written but smaller than any double can hold, so it must not pass as a
    // rate of zero. The seed 18446744073709551616 is one past the largest, and -1 must not wrap
    // around to it.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"--sample", "0"}, rate + "0"},
        {{"--sample", "0%"}, rate + "0%"},
        {{"--sample", "5"}, rate + "5"},
        {{"--sample", "100.5%"}, rate + "100.5%"},
        {{"--sample", "-5%"}, rate + "-5%"},
        {{"--sample", "nan"}, rate + "nan"},
        {{"--sample", "%"}, rate + "%"},
        {{"--sample", "5 %"}, rate + "5 %"},
        {{"--sample", "1e-400"}, rate + "1e-400"},
        {{"--sample", "5%", "--seed", "-1"}, "--seed takes a whole number from 0 to 18446744073709551615: -1"},
        {{"--sample", "5%", "--seed", "18446744073709551616"},
         "--seed takes a whole number from 0 to 18446744073709551615: 18446744073709551616"},
        {{"--sample", "5%", "--strata", "size"},
         "--strata takes ext (by file extension) or top (by first folder): size"},
        {{"--seed", "1"}, "--seed shapes a sample: give --sample RATE too"},
        {{"--strata", "top"}, "--strata shapes a sample: give --sample RATE too"},
        {{"--shard", "0/8"}, shard + "0/8"},
        {{"--shard", "9/8"}, shard + "9/8"},
        {{"--shard", "3"}, shard + "3"},
        {{"--shard", "3/"}, shard + "3/"},
        {{"--shard", "/8"}, shard + "/8"},
        {{"--shard", "1/100001"}, shard + "1/100001"},
        {{"--shard", "1/8/2"}, shard + "1/8/2"},
        {{"--shard", "auto/0"}, shard + "auto/0"},
        {{"--shard", "auto/x"}, shard + "auto/x"},
        {{"--shard", "autox"}, shard + "autox"},
        {{"f", "--shard"}, "--shard needs a value"},
    };
    for (const auto& [given, message] : refused) {
        SCOPED_TRACE(message);
        std::vector<std::string> args = given;
        // The last case starts with "f" to keep --shard at the end; a file appended after it would
        // be taken as its value.
        if (args.front() != "f") args.push_back("f");
        EXPECT_EQ(UsageErrorOf([&args] { bb::ParseCompareArgs(args, bb::Catalogue()); }), message);
    }
}

// Each case owns its environment, so the reference kept by Lookup holds for the whole ParseShard
// call.
struct ShardCase {
    const char* word;
    Environment env;
    std::string expected;  // "K/N", or the message
};

// Both outcomes end up in one string: the shard as "K/N" or the error's message. One table form
// then serves for successes and failures, and a case that goes the wrong way shows what came
// instead.
void ExpectShards(const std::vector<ShardCase>& cases) {
    for (const ShardCase& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " -> " + c.expected);
        std::string got;
        try {
            const bb::ShardSpec shard = bb::ParseShard(c.word, Lookup(c.env));
            got = std::to_string(shard.k) + "/" + std::to_string(shard.n);
        } catch (const bb::UsageError& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.expected);
    }
}

// Every way the environment gives a shard.
TEST(SampleOptions, ShardAutoFindsTheTasksPlace) {
    // Environment indices count from 0 and shards from 1, so index 2 of 8 is 3/8. With a range,
    // the place is (id - min) / step: (30 - 10) / 10 = 2, hence 3/4. An index variable set to
    // nothing counts as absent, which lets the next scheduler's variable be used.
    ExpectShards({
        // Slurm gives both: --array=0-7, and --array=10-40:10 with its range and step.
        {"auto", {{"SLURM_ARRAY_TASK_ID", "2"}, {"SLURM_ARRAY_TASK_COUNT", "8"}}, "3/8"},
        {"auto",
         {{"SLURM_ARRAY_TASK_ID", "30"},
          {"SLURM_ARRAY_TASK_MIN", "10"},
          {"SLURM_ARRAY_TASK_STEP", "10"},
          {"SLURM_ARRAY_TASK_COUNT", "4"}},
         "3/4"},
        {"auto/4", {{"SLURM_ARRAY_TASK_ID", "3"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, "4/4"},
        {"auto/4", {{"SLURM_ARRAY_TASK_ID", "1"}}, "2/4"},
        // Slurm's index first, then Kubernetes', then AWS Batch's; a Slurm count beside another's index is no count.
        {"auto/5", {{"JOB_COMPLETION_INDEX", "0"}, {"AWS_BATCH_JOB_ARRAY_INDEX", "3"}}, "1/5"},
        {"auto/5", {{"SLURM_ARRAY_TASK_ID", "4"}, {"JOB_COMPLETION_INDEX", "0"}}, "5/5"},
        {"AUTO/5", {{"AWS_BATCH_JOB_ARRAY_INDEX", "2"}, {"SLURM_ARRAY_TASK_COUNT", "9"}}, "3/5"},
        {"auto/5", {{"JOB_COMPLETION_INDEX", ""}, {"AWS_BATCH_JOB_ARRAY_INDEX", "4"}}, "5/5"},
    });
}

// Every way it fails to, each with what it tells.
TEST(SampleOptions, ShardAutoSaysWhatIsMissingOrWrong) {
    // This text follows the option as the user typed it, so auto and auto/3 give messages that
    // differ only at the front.
    const std::string none =
        "no array job index in the environment (SLURM_ARRAY_TASK_ID, JOB_COMPLETION_INDEX, "
        "AWS_BATCH_JOB_ARRAY_INDEX); give --shard K/N";
    // Index 4 of 4 shards is refused because the last index is 3. Task 15 with minimum 10 and step
    // 10 leaves a remainder of 5, and task 5 lies below its minimum, so neither has a place. A
    // step of 0 must be refused before it divides. A count of 4 beside auto/8 is an error even
    // though index 1 would fit both.
    ExpectShards({
        // None, or an index without a count.
        {"auto", {}, "--shard auto: " + none},
        {"auto/3", {{"SLURM_ARRAY_TASK_ID", ""}}, "--shard auto/3: " + none},
        {"auto",
         {{"JOB_COMPLETION_INDEX", "1"}},
         "--shard auto: JOB_COMPLETION_INDEX gives an index only: give --shard auto/N"},
        {"auto",
         {{"AWS_BATCH_JOB_ARRAY_INDEX", "1"}},
         "--shard auto: AWS_BATCH_JOB_ARRAY_INDEX gives an index only: give --shard auto/N"},
        {"auto",
         {{"SLURM_ARRAY_TASK_ID", "1"}},
         "--shard auto: SLURM_ARRAY_TASK_ID gives an index only: give --shard auto/N"},
        // Values that are no number, indices beyond the count, counts that disagree.
        {"auto/4",
         {{"JOB_COMPLETION_INDEX", "two"}},
         "--shard auto/4: JOB_COMPLETION_INDEX is not a whole number, 0 or more: two"},
        {"auto/4",
         {{"AWS_BATCH_JOB_ARRAY_INDEX", "-1"}},
         "--shard auto/4: AWS_BATCH_JOB_ARRAY_INDEX is not a whole number, 0 or more: -1"},
        {"auto",
         {{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_COUNT", "4x"}},
         "--shard auto: SLURM_ARRAY_TASK_COUNT is not a whole number, 0 or more: 4x"},
        {"auto",
         {{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_MIN", " 0"}, {"SLURM_ARRAY_TASK_COUNT", "4"}},
         "--shard auto: SLURM_ARRAY_TASK_MIN is not a whole number, 0 or more:  0"},
        {"auto/4",
         {{"JOB_COMPLETION_INDEX", "4"}},
         "--shard auto/4: the task's index 4 (from JOB_COMPLETION_INDEX, counted from 0) is beyond 4 shards"},
        {"auto",
         {{"SLURM_ARRAY_TASK_ID", "8"}, {"SLURM_ARRAY_TASK_COUNT", "8"}},
         "--shard auto: the task's index 8 (from SLURM_ARRAY_TASK_ID, counted from 0) is beyond 8 shards"},
        {"auto",
         {{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_COUNT", "0"}},
         "--shard auto: SLURM_ARRAY_TASK_COUNT must be 1 or more: 0"},
        {"auto",
         {{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_COUNT", "100001"}},
         "--shard auto: SLURM_ARRAY_TASK_COUNT is 100001, above 100000 shards"},
        {"auto/8",
         {{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_COUNT", "4"}},
         "--shard auto/8: SLURM_ARRAY_TASK_COUNT is 4, not 8"},
        {"auto",
         {{"SLURM_ARRAY_TASK_ID", "15"},
          {"SLURM_ARRAY_TASK_MIN", "10"},
          {"SLURM_ARRAY_TASK_STEP", "10"},
          {"SLURM_ARRAY_TASK_COUNT", "4"}},
         "--shard auto: SLURM_ARRAY_TASK_ID 15 is not SLURM_ARRAY_TASK_MIN (10) plus a multiple of "
         "SLURM_ARRAY_TASK_STEP (10)"},
        {"auto",
         {{"SLURM_ARRAY_TASK_ID", "5"}, {"SLURM_ARRAY_TASK_MIN", "10"}, {"SLURM_ARRAY_TASK_COUNT", "4"}},
         "--shard auto: SLURM_ARRAY_TASK_ID 5 is not SLURM_ARRAY_TASK_MIN (10) plus a multiple of "
         "SLURM_ARRAY_TASK_STEP (1)"},
        {"auto",
         {{"SLURM_ARRAY_TASK_ID", "5"}, {"SLURM_ARRAY_TASK_STEP", "0"}, {"SLURM_ARRAY_TASK_COUNT", "4"}},
         "--shard auto: SLURM_ARRAY_TASK_STEP must be 1 or more: 0"},
    });
}

// The process's own environment reaches compare's words.
TEST(SampleOptions, ShardAutoThroughTheCommandLine) {
    ::unsetenv("SLURM_ARRAY_TASK_ID");
    ::setenv("JOB_COMPLETION_INDEX", "6", 1);
    // No lookup is passed here, so the word is resolved from the variables set above: index 6,
    // counted from 0, is the seventh of 7. Slurm's index is cleared first because it would win
    // over JOB_COMPLETION_INDEX if the tests themselves ran in a Slurm array.
    const bb::CompareOptions o = bb::ParseCompareArgs({"--shard", "auto/7", "f"}, bb::Catalogue());
    ::unsetenv("JOB_COMPLETION_INDEX");
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(o.shard, (bb::ShardSpec{7, 7}));
}

}  // namespace
