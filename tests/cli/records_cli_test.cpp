// compare over records from the command line: the saved dictionary is exactly the one measured
// (libzstd and the zstd command restore and size the held-out records with it as compare did),
// and an output that exists, cannot be written, or a contradictory command line is refused before
// anything is measured.
#include <gtest/gtest.h>

#include <zdict.h>
#include <zstd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.h"
#include "report/formats.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using bbtest::Bytes;
using bbtest::ShellQuote;

bbtest::CommandResult Cli(const std::string& args) {
    return bbtest::RunCommand(std::string(BLOCKBENCH_CLI) + " compare " + args);
}

// Forty small JSON documents alike in shape, one per file, as a folder of records.
class RecordFolder : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir_.path() / "records");
        for (int i = 0; i < 40; ++i) {
            std::string text = "{\n  \"id\": " + std::to_string(i) + ",\n  \"name\": \"item-" +
                               std::to_string(i * 37 % 101) + "\",\n  \"tags\": [\"alpha\", \"beta\", \"gamma-" +
                               std::to_string(i % 9) +
                               "\"],\n  \"owner\": {\"team\": \"storage\", \"region\": " + "\"eu-west-" +
                               std::to_string(i % 3) + "\"},\n  \"active\": true\n}\n";
            char name[16];
            std::snprintf(name, sizeof name, "r%03d.json", i);
            files_.push_back((dir_.path() / "records" / name).string());
            bbtest::WriteFile(files_.back(), text);
        }
    }
    std::string Folder() const { return ShellQuote((dir_.path() / "records").string()); }
    bbtest::TempDir dir_;
    std::vector<std::string> files_;
};

TEST_F(RecordFolder, SavedDictionaryRestoresAndSizesTheHeldOutRecordsAsMeasured) {
    const std::string dict = dir_ / "records.dict";
    const auto r = Cli("--time 0 --records files --dict 0,1K --codecs zstd:3 --format json --save-dict " +
                       ShellQuote(dict) + " " + Folder());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("trained on 8 records"), std::string::npos) << r.err;
    const auto rows = bb::ReadCompareJson(r.out);
    ASSERT_EQ(rows.size(), 2u);
    // Named after the inputs as given, as the workbench names the same run (RecordSetName).
    EXPECT_EQ(rows[0].file, (dir_.path() / "records").string());
    EXPECT_EQ(rows[0].dictBytes, 0);
    EXPECT_EQ(rows[1].records, 32);
    const Bytes saved = bbtest::ReadFile(dict);
    EXPECT_EQ(rows[1].dictBytes, static_cast<std::int64_t>(saved.size()));
    EXPECT_NE(ZDICT_getDictID(saved.data(), saved.size()), 0u);  // a zstd dictionary, as the trainer made it
    // The JSON names the training files: every fifth from the first.
    for (std::size_t i = 0; i < files_.size(); i += 5)
        EXPECT_NE(r.out.find("\"" + files_[i] + "\""), std::string::npos) << files_[i];
    EXPECT_EQ(r.out.find("\"" + files_[1] + "\""), std::string::npos);

    // Each held-out record: a frame made by libzstd with the saved file, restored by libzstd.
    const std::unique_ptr<ZSTD_CDict, decltype(&ZSTD_freeCDict)> cdict(ZSTD_createCDict(saved.data(), saved.size(), 3),
                                                                       ZSTD_freeCDict);
    const std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> cctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
    const std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> dctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
    std::int64_t total = 0;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (i % 5 == 0) continue;
        const Bytes record = bbtest::ReadFile(files_[i]);
        Bytes frame(ZSTD_compressBound(record.size()));
        const std::size_t n =
            ZSTD_compress_usingCDict(cctx.get(), frame.data(), frame.size(), record.data(), record.size(), cdict.get());
        ASSERT_FALSE(ZSTD_isError(n));
        total += static_cast<std::int64_t>(n);
        Bytes restored(record.size());
        EXPECT_EQ(ZSTD_decompress_usingDict(dctx.get(), restored.data(), restored.size(), frame.data(), n, saved.data(),
                                            saved.size()),
                  record.size());
        EXPECT_EQ(restored, record);
    }
    EXPECT_EQ(total, *rows[1].compressedBytes);

    // The zstd command with the same file, one frame per record, within 2% of compare's total.
    if (std::system("command -v zstd > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "the zstd command is not installed (apt-get install zstd); the library agreed";
    std::int64_t command = 0;
    for (std::size_t i = 1; i < files_.size(); ++i) {
        if (i % 5 == 0) continue;
        const auto z = bbtest::RunCommand("zstd -q -3 --no-check -D " + ShellQuote(dict) + " -c " +
                                          ShellQuote(files_[i]) + " | wc -c");
        ASSERT_EQ(z.status, 0) << z.err;
        command += std::stoll(z.out);
    }
    EXPECT_NEAR(static_cast<double>(command), static_cast<double>(*rows[1].compressedBytes),
                0.02 * static_cast<double>(*rows[1].compressedBytes));
}

// Every output compare writes (the dictionary, the chart) is checked before a second is spent
// measuring, --force or not.
TEST_F(RecordFolder, SaveDictOutputIsCheckedBeforeMeasuring) {
    const std::string dict = dir_ / "kept.dict";
    bbtest::WriteFile(dict, std::string("mine"));
    fs::create_directory(dir_ / "adir");
    fs::create_directory(dir_ / "charts.svg");
    const std::string run = "--time 0 --records files --dict 1K --codecs zstd:3 ";
    struct Case {
        std::string options;  // the outputs
        std::string message;
    };
    const std::string into = "--save-dict " + ShellQuote(dir_ / "new.dict") + " ";
    const std::vector<Case> cases{
        {"--save-dict " + ShellQuote(dict), "it exists (give --force to replace it)"},
        {"--save-dict " + ShellQuote(dir_ / "no-such-folder/x.dict"), "Cannot write into folder"},
        {"--save-dict " + ShellQuote(files_[3]), "The output is the source file"},
        {"--force --save-dict " + ShellQuote(dir_ / "adir"), "\"" + (dir_ / "adir") + "\". Is a directory"},
        {"--save-dict " + ShellQuote(dir_ / "adir"), "\"" + (dir_ / "adir") + "\". Is a directory"},
        {into + "--chart " + ShellQuote(dir_ / "charts.svg"), "\"" + (dir_ / "charts.svg") + "\". Is a directory"},
        {into + "--chart " + ShellQuote(dir_ / "no-such-folder/c.svg"), "Cannot write into folder"},
        {"--save-dict " + ShellQuote(dir_ / "c.svg") + " --chart " + ShellQuote(dir_ / "c.svg"),
         "\"" + (dir_ / "c.svg") + "\". It is the chart's file too"},
    };
    for (const Case& c : cases) {
        const auto r = Cli(run + c.options + " " + Folder());
        EXPECT_EQ(r.status, 1) << c.options;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << c.options;
        EXPECT_EQ(r.err.find("trained"), std::string::npos) << "measured before refusing: " << r.err;
    }
    EXPECT_FALSE(fs::exists(dir_ / "new.dict"));
    EXPECT_FALSE(fs::exists(dir_ / "c.svg"));
    EXPECT_TRUE(fs::is_empty(dir_ / "adir"));
    EXPECT_EQ(bbtest::ReadFile(dict), bbtest::ToBytes("mine"));
    EXPECT_EQ(bbtest::ReadFile(files_[3]).size() > 4, true);

    const auto forced = Cli(run + "--force --save-dict " + ShellQuote(dict) + " " + Folder());
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_GT(bbtest::ReadFile(dict).size(), 256u);
}

// Rows over records carry their count, the dictionary and what trained it in every format; the
// JSON read back keeps records and dictionary size (the baseline's keys).
TEST(RecordsReports, EveryFormatCarriesRecordsAndTheTraining) {
    bb::Timing t{};
    t.fastest = t.median = t.p10 = t.p90 = t.cpuMedian = 0.002;
    t.iterations = 5;
    auto training = std::make_shared<bb::RecordTraining>();
    training->records = 2;
    training->rule = "every 5th file from the first (numbered from 0: 0, 5, 10, ...)";
    training->files = {"set/a, b.json", "set/f"};
    training->seconds = 0.125;
    bb::CompareRow row;
    row.file = "set";
    row.codec = "zstd:3 +16K dict";
    row.level = 3;
    row.sourceBytes = 8000;
    row.compressedBytes = 2000;
    row.ratio = 0.25;
    row.compressMBps = row.decompressMBps = 4.0;
    row.compress = row.decompress = t;
    row.verified = true;
    row.records = 8;
    row.dictBytes = 16384;
    row.training = training;

    std::ostringstream json, csv, markdown;
    bb::WriteCompareRows({row}, bb::CompareFormat::Json, json);
    bb::WriteCompareRows({row}, bb::CompareFormat::Csv, csv);
    bb::WriteCompareRows({row}, bb::CompareFormat::Markdown, markdown);
    const auto back = bb::ReadCompareJson(json.str());
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].records, 8);
    EXPECT_EQ(back[0].dictBytes, 16384);
    for (const char* field :
         {"\"records\": 8", "\"dict_bytes\": 16384", "\"compress_records_per_second\": 4000", "\"training_records\": 2",
          "\"training_seconds\": 0.125000", "\"training_files\": [\"set/a, b.json\", \"set/f\"]"})
        EXPECT_NE(json.str().find(field), std::string::npos) << field << "\n" << json.str();
    EXPECT_NE(csv.str().find(",records,dict_bytes,compress_records_per_second,"), std::string::npos) << csv.str();
    EXPECT_NE(csv.str().find(",8,16384,4000,4000,2,\"every 5th file"), std::string::npos) << csv.str();
    EXPECT_NE(markdown.str().find("Dictionaries trained on 2 records (every 5th file"), std::string::npos)
        << markdown.str();
    EXPECT_NE(markdown.str().find("| 8 | 16384 |"), std::string::npos) << markdown.str();
    // A run without records keeps its CSV header as it was.
    row.records = 0;
    std::ostringstream plain;
    bb::WriteCompareRows({row}, bb::CompareFormat::Csv, plain);
    EXPECT_EQ(plain.str().find("records"), std::string::npos);
}

// A batch is saved with its row and read back as it was; a row saved before batches were measured
// reads as each record on its own, and a batch that cannot be is refused, naming where.
TEST(RecordsReports, TheBatchIsSavedAndReadBackStrictly) {
    bb::Timing t{};
    t.fastest = t.median = t.p10 = t.p90 = t.cpuMedian = 0.002;
    t.iterations = 5;
    const auto row = [&](std::int64_t batch) {
        bb::CompareRow r;
        r.file = "set";
        r.codec = "zstd:3 +batch 16";
        r.level = 3;
        r.sourceBytes = 8000;
        r.compressedBytes = 2000;
        r.ratio = 0.25;
        r.compressMBps = r.decompressMBps = 4.0;
        r.compress = r.decompress = t;
        r.verified = true;
        r.records = 80;
        r.batch = batch;
        return r;
    };
    std::ostringstream json, csv;
    // Alike but for the batch: two settings, not two rows of one key.
    bb::WriteCompareRows({row(16), row(1)}, bb::CompareFormat::Json, json);
    bb::WriteCompareRows({row(16)}, bb::CompareFormat::Csv, csv);
    const auto back = bb::ReadCompareJson(json.str(), "run.json");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].batch, 16);
    EXPECT_EQ(back[1].batch, 1);
    // The batch after every column a reader of older files knew.
    const std::string header = csv.str().substr(0, csv.str().find('\n'));
    EXPECT_TRUE(header.ends_with(",training_share,training_seconds,batch")) << header;
    EXPECT_TRUE(csv.str().ends_with(",,,16\n")) << csv.str();

    const std::string text = json.str();
    const auto with = [&](const std::string& first, const std::string& second) {
        // The second row's first: the first row's place stays where it was.
        std::string edited = text;
        edited.replace(edited.rfind("\"batch\": 1,"), 11, second.empty() ? second : second + ",");
        edited.replace(edited.find("\"batch\": 16"), 11, first);
        return edited;
    };
    struct Case {
        std::string first, second;  // the rows' batch fields as written
        std::string message;        // empty: read
    };
    const std::string whole = "\"batch\" is not a whole number from 1 to ";
    const Case cases[] = {
        {"\"batch\": 16", "", ""},  // the second saved before batches: each record on its own
        {"\"batch\": 0", "\"batch\": 1", "run.json: row 1: " + whole},
        {"\"batch\": 16", "\"batch\": 2.5", "run.json: row 2: " + whole},
        {"\"batch\": -4", "\"batch\": 1", "run.json: row 1: " + whole},
        {"\"batch\": \"16\"", "\"batch\": 1", "run.json: row 1: \"batch\" is not a number"},
        {"\"batch\": 1", "\"batch\": 1", "run.json: rows 1 and 2 both measure set with zstd:3 +batch 16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first + " / " + c.second);
        const std::string edited = with(c.first, c.second);
        if (c.message.empty()) {
            const auto rows = bb::ReadCompareJson(edited, "run.json");
            ASSERT_EQ(rows.size(), 2u);
            EXPECT_EQ(rows[1].batch, 1);
            continue;
        }
        try {
            bb::ReadCompareJson(edited, "run.json");
            ADD_FAILURE() << "read";
        } catch (const bb::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// --batch from the command line: a row per batch size beside the records' own, each verified,
// the larger batches smaller on records alike, and one as long as all the records one piece.
TEST(RecordsCommandLine, BatchesGiveARowEach) {
    bbtest::TempDir dir;
    std::string lines;
    for (int i = 0; i < 200; ++i)
        lines += "{\"id\": " + std::to_string(i) + ", \"name\": \"item-" + std::to_string(i * 37 % 101) +
                 "\", \"tags\": [\"alpha\", \"gamma-" + std::to_string(i % 9) + "\"], \"region\": \"eu-west-" +
                 std::to_string(i % 3) + "\"}\n";
    bbtest::WriteFile(dir / "lines.json", lines);
    const auto r = Cli("--time 0 --codecs zstd:3 --records lines --batch 1,16,500 --format json " +
                       ShellQuote(dir / "lines.json"));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = bb::ReadCompareJson(r.out);
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<std::pair<std::string, std::int64_t>> expected{
        {"zstd:3", 1}, {"zstd:3 +batch 16", 16}, {"zstd:3 +batch 500", 500}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].codec, expected[i].first);
        EXPECT_EQ(rows[i].batch, expected[i].second);
        EXPECT_EQ(rows[i].records, 200);
        EXPECT_EQ(rows[i].sourceBytes, static_cast<std::int64_t>(lines.size()));
        EXPECT_TRUE(rows[i].verified);
    }
    EXPECT_LT(*rows[1].compressedBytes * 2, *rows[0].compressedBytes);
    EXPECT_LT(*rows[2].compressedBytes, *rows[1].compressedBytes);
    // All 200 records in one piece: what zstd makes of the file whole.
    const auto whole = bbtest::RunCommand("zstd -q -3 --no-check -c " + ShellQuote(dir / "lines.json") + " | wc -c");
    if (whole.status == 0) {
        EXPECT_NEAR(static_cast<double>(std::stoll(whole.out)), static_cast<double>(*rows[2].compressedBytes), 8);
    }
}

TEST(RecordsCommandLine, ContradictionsAreUsageErrors) {
    const std::string noDict =
        "--train-every picks the records that train a dictionary: give a --dict size above 0 too";
    const struct {
        std::string args;
        std::string message;
    } cases[] = {
        {"--dict 4K f", "--dict trains on records"},
        {"--records words f", "--records takes files or lines"},
        {"--records files --dict 4K,8K --save-dict d f", "--save-dict writes one dictionary"},
        {"--records files --save-dict d f", "--save-dict writes one dictionary"},
        {"--records lines --block 4K f", "--records and --block each set"},
        {"--records files --dict 100 f", "--dict takes sizes of 256 bytes"},
        {"--records files --train-every 0 f", "--train-every takes a whole number"},
        // Without a dictionary there is nothing to train: the option would be ignored.
        {"--records files --train-every 3 f", noDict},
        {"--records lines --dict 0 --train-every 3 f", noDict},
        {"--train-every 2 f", noDict},
        {"--batch 4 f", "--batch joins records: give --records files or lines"},
        {"--records lines --batch 0 f", "--batch takes records per batch from 1 to 1000000"},
        {"--records lines --batch 1,2000000 f", "--batch takes records per batch from 1 to 1000000"},
        {"--records lines --batch x f", "--batch takes records per batch from 1 to 1000000"},
        {"--records lines --batch 1.5 f", "--batch takes records per batch from 1 to 1000000"},
        {"--records files --batch 4 --block 4K f", "--records and --block each set"},
    };
    for (const auto& c : cases) {
        const auto r = Cli(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find("blockbench-cli: " + c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Usage:"), std::string::npos) << c.args;
    }
}

// Records over folders with no file in them say so, naming them: not that the files are empty.
TEST(RecordsCommandLine, FoldersWithoutFilesAreNamed) {
    bbtest::TempDir dir;
    fs::create_directories(dir / "empty/sub");
    fs::create_directory(dir / "bare");
    bbtest::WriteFile(dir / "zero", std::string());
    struct Case {
        std::string args;
        std::string message;
    };
    const Case cases[] = {
        {"--records files " + ShellQuote(dir / "empty"),
         "no records: the folder \"" + (dir / "empty") + "\" holds no regular files.\n"},
        {"--records lines " + ShellQuote(dir / "empty") + " " + ShellQuote(dir / "bare"),
         "no records: the folders \"" + (dir / "empty") + "\", \"" + (dir / "bare") + "\" hold no regular files.\n"},
        // A file that is there but empty keeps its own message.
        {"--records files " + ShellQuote(dir / "empty") + " " + ShellQuote(dir / "zero"),
         "no records: every input file is empty.\n"},
    };
    for (const Case& c : cases) {
        const auto r = Cli("--time 0 --codecs lz4 " + c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
}

// An output that passed every check and still fails when written (here: a file size limit) loses
// none of the results: they are printed, and each file not written is named.
TEST(RecordsCommandLine, OutputsThatFailAtTheEndKeepTheResults) {
    bbtest::TempDir dir;
    std::string lines;
    for (int i = 0; i < 3000; ++i)
        lines += "{\"id\": " + std::to_string(i) + ", \"name\": \"item-" + std::to_string(i * 37 % 101) +
                 "\", \"tags\": [\"alpha\", \"gamma-" + std::to_string(i % 9) + "\"], \"region\": \"eu-west-" +
                 std::to_string(i % 3) + "\"}\n";
    bbtest::WriteFile(dir / "lines.json", lines);
    // Both outputs are larger than the 2 KiB limit, the error stream's file is not; standard
    // output is a pipe, which it spares.
    const auto r = bbtest::RunCommand("cd " + ShellQuote(dir.path().string()) + " && trap '' XFSZ; ulimit -f 2; " +
                                      "timeout -s KILL 120 " + BLOCKBENCH_CLI +
                                      " compare --time 0 --codecs zstd:3 --records lines --dict 0,4K --format csv"
                                      " --save-dict d.dict --chart c.svg lines.json");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("\nlines.json,zstd:3 +4K dict,"), std::string::npos) << r.out;
    for (const char* name : {"c.svg", "d.dict"}) {
        const std::string path = dir / name;
        EXPECT_NE(r.err.find("Cannot write \"" + path + "\": File too large.\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("\"" + path + "\" was not written; the results are on standard output\n"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(path));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// A record longer than 64 MiB is refused as soon as it is met, naming the file and the record:
// a line once it passes the limit (not read whole first), a file from its size (not read at all),
// in bounded memory, where a 1 GiB line once took 4 GB. The files are sparse: cheap to make.
TEST(RecordsCommandLine, RecordsOverTheLimitAreRefusedBeforeTheyAreReadWhole) {
    constexpr std::int64_t kLimit = std::int64_t{64} << 20;
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "short", std::string("first\n"));
    bbtest::WriteFile(dir / "long", std::string("first\n"));
    fs::resize_file(dir / "long", 6 + kLimit + 1);  // line 2: one byte too many, no newline
    bbtest::WriteFile(dir / "big", std::string());
    fs::resize_file(dir / "big", kLimit + 1);
    bbtest::WriteFile(dir / "edge", std::string());
    fs::resize_file(dir / "edge", kLimit);  // exactly the limit: taken
    struct Case {
        std::string args;
        std::string message;  // empty: measured
    };
    const std::string most = " longer than 64 MiB, the most one record may hold.\n";
    const Case cases[] = {
        {"--records lines " + ShellQuote(dir / "long"), "\"" + (dir / "long") + "\": line 2 is" + most},
        {"--records files " + ShellQuote(dir / "short") + " " + ShellQuote(dir / "big"),
         "\"" + (dir / "big") + "\": input file 2 is 67108865 bytes," + most},
        {"--records lines " + ShellQuote(dir / "edge"), ""},
    };
    // Far below what the old whole-line reading took; the sanitizers reserve more than any bound.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const std::string bound;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    const std::string bound;
#else
    const std::string bound = "ulimit -v 600000; ";
#endif
#else
    const std::string bound = "ulimit -v 600000; ";
#endif
    for (const Case& c : cases) {
        const auto r = bbtest::RunCommand(bound + BLOCKBENCH_CLI + " compare --time 0 --codecs memcpy " + c.args);
        EXPECT_EQ(r.status, c.message.empty() ? 0 : 1) << c.args << "\n" << r.err;
        if (c.message.empty()) {
            EXPECT_NE(r.out.find("67108864"), std::string::npos) << r.out;
            continue;
        }
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
}

}  // namespace
