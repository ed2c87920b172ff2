// The codec catalogue: every codec at its lowest, default and highest level round-trips real
// inputs at the edge sizes, refuses damaged blocks with its own message, and is listed.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/catalogue/catalogue.h"
#include "cli/list_command.h"
#include "core/error.h"
#include "core/memory_stream.h"
#include "formats/library_loader.h"
#include "support/test_support.h"

namespace {

using bbtest::Bytes;

struct LevelCase {
    const bb::CatalogueCodec* codec;
    int level;
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.codec->name << " level " << c.level; }

// Levels at which one compression of 64 kB takes long under the sanitizers; they run on the
// small sizes only.
bool Slow(const LevelCase& c) {
    return (c.codec->name == "brotli" && c.level >= 10) || (c.codec->name == "xz" && c.level >= 8) ||
           c.codec->name == "zopfli";
}

// Families with few levels run at every one of them.
bool EveryLevel(const bb::CatalogueCodec& codec) {
    return codec.name == "isal" || codec.name.rfind("blosc-", 0) == 0 || codec.name == "LZF";
}

std::vector<LevelCase> AllLevelCases() {
    std::vector<LevelCase> cases;
    for (const bb::CatalogueCodec& codec : bb::Catalogue()) {
        std::set<int> levels{codec.minLevel, codec.defaultLevel, codec.maxLevel};
        if (EveryLevel(codec))
            for (int level = codec.minLevel; level <= codec.maxLevel; ++level) levels.insert(level);
        for (int level : levels) cases.push_back({&codec, level});
    }
    // Blosc's shuffled variants, named but not listed, at their default level.
    for (const char* blosc : {"blosclz", "lz4", "lz4hc", "zlib", "zstd"}) {
        for (const char* shuffle : {"-shuffle", "-bitshuffle"}) {
            for (const char* size : {"2", "4", "8"}) {
                const bb::CatalogueCodec* codec =
                    bb::FindCatalogueCodec(std::string("blosc-") + blosc + shuffle + size);
                if (codec != nullptr) cases.push_back({codec, codec->defaultLevel});
            }
        }
    }
    return cases;
}

// "zstd_3", "zstd_minus7", "SynLZ".
std::string CaseName(const testing::TestParamInfo<LevelCase>& info) {
    std::string name(info.param.codec->name);
    std::replace(name.begin(), name.end(), '-', '_');
    if (!info.param.codec->hasLevels) return name;
    const int level = info.param.level;
    return name + (level < 0 ? "_minus" : "_") + std::to_string(level < 0 ? -level : level);
}

const Bytes& Sample() {
    static const Bytes bytes = bbtest::SampleJson();
    return bytes;
}

// The first n bytes of a real document, of noise, or of zeros.
std::vector<std::pair<std::string, Bytes>> Inputs(std::size_t n) {
    const Bytes& json = Sample();
    Bytes text(json.begin(), json.begin() + static_cast<std::ptrdiff_t>(std::min(n, json.size())));
    return {{"json", text}, {"random", bbtest::RandomBytes(n, 7)}, {"zeros", Bytes(n, 0)}};
}

std::vector<std::size_t> Sizes(const LevelCase& c) {
    if (Slow(c)) return {0, 1, 1000};
    return {0, 1, 65536, 65537};
}

// Buffers exactly as long as the interface promises, so that a write past them is caught under
// the sanitizers.
Bytes Compress(bb::BlockCodec& codec, const Bytes& input) {
    Bytes block(codec.CompressBound(input.size()));
    const std::size_t written = codec.Compress(input.data(), input.size(), block.data(), block.size());
    EXPECT_LE(written, block.size());
    block.resize(written);
    return block;
}

Bytes Decompress(bb::BlockCodec& codec, const Bytes& block, std::size_t capacity) {
    Bytes restored(capacity);
    EXPECT_EQ(codec.Decompress(block.data(), block.size(), restored.data(), restored.size()), capacity);
    return restored;
}

class CatalogueCodecTest : public testing::TestWithParam<LevelCase> {
protected:
    // Runs a decompression that must be refused with the codec's own message.
    void ExpectCorrupt(bb::BlockCodec& codec, const Bytes& block, std::size_t capacity, const std::string& what) {
        Bytes restored(capacity);
        const std::string prefix = "Corrupt " + std::string(GetParam().codec->name) + " data: ";
        try {
            codec.Decompress(block.data(), block.size(), restored.data(), restored.size());
            ADD_FAILURE() << what << " was restored";
        } catch (const bb::Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(prefix, 0), 0u) << what << ": " << e.what();
        }
    }
};

// One instance serves every input in turn, as compare uses it: nothing of one call may leak into
// the next.
TEST_P(CatalogueCodecTest, RoundTripsEveryInputAtEdgeSizes) {
    const auto codec = GetParam().codec->make(GetParam().level);
    for (std::size_t n : Sizes(GetParam())) {
        for (const auto& [kind, input] : Inputs(n)) {
            SCOPED_TRACE(kind + " of " + std::to_string(n) + " bytes");
            const Bytes block = Compress(*codec, input);
            EXPECT_EQ(Decompress(*codec, block, n), input);
        }
    }
}

// Cut short, followed by junk, restored into the wrong room, or with a byte changed: refused with
// "Corrupt <name> data: ..." and no write outside the destination. A changed byte may go unseen
// by a format without a checksum, but must not be restored past the destination.
TEST_P(CatalogueCodecTest, RefusesDamagedBlocks) {
    const auto codec = GetParam().codec->make(GetParam().level);
    const std::size_t n = Slow(GetParam()) ? 1000 : 65537;
    const Bytes input = Inputs(n)[0].second;
    const Bytes block = Compress(*codec, input);

    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, block.size() / 2, block.size() - 1}) {
        ExpectCorrupt(*codec, Bytes(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(cut)), n,
                      "a block cut to " + std::to_string(cut) + " bytes");
    }
    ExpectCorrupt(*codec, block, n - 1, "a block restored into one byte less");
    ExpectCorrupt(*codec, block, n + 1, "a block restored into one byte more");
    ExpectCorrupt(*codec, Compress(*codec, Bytes()), 1, "an empty block restored into one byte");

    for (std::size_t at = 0; at < block.size(); at += 1 + block.size() / 64) {
        Bytes damaged = block;
        damaged[at] ^= 0x5A;
        Bytes restored(n);
        try {
            EXPECT_EQ(codec->Decompress(damaged.data(), damaged.size(), restored.data(), restored.size()), n);
        } catch (const bb::Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Corrupt ", 0), 0u) << "byte " << at << ": " << e.what();
        }
    }
    // The instance still works after all that.
    EXPECT_EQ(Decompress(*codec, block, n), input);
}

INSTANTIATE_TEST_SUITE_P(Levels, CatalogueCodecTest, testing::ValuesIn(AllLevelCases()), CaseName);

// Each entry's own description holds together: names unique in any case, levels in order, a
// version, and a bound that does not overflow at the largest input.
TEST(Catalogue, EntriesAreConsistent) {
    std::set<std::string> names;
    for (const bb::CatalogueCodec& codec : bb::Catalogue()) {
        SCOPED_TRACE(std::string(codec.name));
        std::string lower(codec.name);
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_TRUE(names.insert(lower).second);
        EXPECT_LE(codec.minLevel, codec.defaultLevel);
        EXPECT_LE(codec.defaultLevel, codec.maxLevel);
        if (!codec.hasLevels) {
            EXPECT_EQ(codec.minLevel, codec.maxLevel);
        }
        EXPECT_FALSE(codec.library.empty());
        EXPECT_FALSE(codec.version().empty());
        EXPECT_GE(codec.maxInput, std::size_t{1} << 30);
        EXPECT_GE(codec.make(codec.defaultLevel)->CompressBound(codec.maxInput), codec.maxInput);
    }
    EXPECT_EQ(bb::Catalogue().front().name, "SynLZ");
}

TEST(Catalogue, FindsNamesInAnyCaseAndNothingElse) {
    struct Lookup {
        const char* typed;
        const char* found;  // nullptr: no codec
    };
    const Lookup lookups[] = {{"ZSTD", "zstd"}, {"lz4hc", "LZ4HC"}, {"lz4", "LZ4"}, {"synlz", "SynLZ"}, {"Xz", "xz"},
                              {"LZF", "LZF"},   {"Blosc-LZ4", "blosc-lz4"}, {"blosc-zstd-BitShuffle8", "blosc-zstd-bitshuffle8"},
                              {"blosc-lz4-shuffle3", nullptr}, {"blosc-lz4-shuffle", nullptr}, {"blosc", nullptr},
                              {"lz", nullptr},  {"zstd ", nullptr}, {"", nullptr},  {"memcpy", nullptr}};
    for (const Lookup& l : lookups) {
        const bb::CatalogueCodec* codec = bb::FindCatalogueCodec(l.typed);
        if (l.found == nullptr) {
            EXPECT_EQ(codec, nullptr) << l.typed;
        } else {
            ASSERT_NE(codec, nullptr) << l.typed;
            EXPECT_EQ(codec->name, l.found);
        }
    }
}

// The catalogue's SynLZ, LZO, Snappy and QuickLZ and the window's rows of the same names share one
// description of each codec: the block the catalogue makes is the payload the row frames, each
// restores the other's, and the rows' fields agree with the catalogue's lengths.
TEST(Catalogue, BlocksAreTheRowsContainerPayloads) {
    enum class Field { BlockLength, Bound, None };
    struct Shared {
        const char* name;
        std::size_t fieldLength;
        Field field;
    };
    const Shared cases[] = {
        {"SynLZ", 4, Field::BlockLength},
        {"LZO", 4, Field::BlockLength},
        {"Snappy", 4, Field::Bound},
        {"QuickLZ", 0, Field::None},
    };
    for (const Shared& c : cases) {
        for (const Bytes& input : {Sample(), Bytes(100000, 'a'), bbtest::RandomBytes(70000, 3), Bytes()}) {
            SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(input.size()) + " bytes");
            const bb::CatalogueCodec* entry = bb::FindWindowCodec(c.name);
            ASSERT_NE(entry, nullptr);
            ASSERT_TRUE(entry->window);
            const bb::WindowRow* row = &*entry->window;
            const auto codec = entry->make(entry->defaultLevel);

            bb::MemoryStream source = bbtest::StreamOf(input), container, restored;
            bb::RunScratch scratch;
            row->Compress(source, container, scratch);
            const Bytes framed = bbtest::ContentOf(container);
            ASSERT_GE(framed.size(), c.fieldLength);
            const Bytes payload(framed.begin() + static_cast<std::ptrdiff_t>(c.fieldLength), framed.end());
            const Bytes block = Compress(*codec, input);
            EXPECT_EQ(payload, block);

            std::uint64_t stored = 0;
            for (std::size_t i = c.fieldLength; i-- > 0;) stored = (stored << 8) | framed[i];
            const std::size_t expected = c.field == Field::BlockLength ? block.size()
                                         : c.field == Field::Bound     ? codec->CompressBound(input.size())
                                                                       : 0;
            EXPECT_EQ(stored, expected);

            EXPECT_EQ(Decompress(*codec, payload, input.size()), input);
            const Bytes field(framed.begin(), framed.begin() + static_cast<std::ptrdiff_t>(c.fieldLength));
            bb::MemoryStream reframed = bbtest::StreamOf(bbtest::Concat({field, block}));
            row->Decompress(reframed, restored, scratch);
            EXPECT_EQ(bbtest::ContentOf(restored), input);
        }
    }
}

// Every codec says what its bytes hold, the named-only variants too, and list shows it.
TEST(Catalogue, EveryEntrySaysWhatItsBytesHold) {
    std::ostringstream out;
    ASSERT_EQ(bb::RunList(out), 0);
    for (const bb::CatalogueCodec& codec : bb::Catalogue()) {
        EXPECT_FALSE(codec.bytes.empty()) << codec.name;
        EXPECT_NE(out.str().find(std::string(codec.bytes)), std::string::npos) << codec.name;
    }
    for (const char* variant : {"blosc-lz4-shuffle4", "blosc-zstd-bitshuffle8"}) {
        const bb::CatalogueCodec* codec = bb::FindCatalogueCodec(variant);
        ASSERT_NE(codec, nullptr) << variant;
        EXPECT_EQ(codec->bytes, bb::FindCatalogueCodec("blosc-lz4")->bytes) << variant;
        EXPECT_EQ(bb::FindCatalogueCodec(variant), codec) << "the same entry each time";
    }
}

TEST(Catalogue, ListNamesEveryCodecWithItsVersion) {
    std::ostringstream out;
    EXPECT_EQ(bb::RunList(out), 0);
    std::istringstream lines(out.str());
    std::string line;
    std::getline(lines, line);  // the heading
    for (const bb::CatalogueCodec& codec : bb::Catalogue()) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line.rfind(std::string(codec.name) + " ", 0), 0u) << line;
        EXPECT_NE(line.find(codec.version()), std::string::npos) << line;
    }
    EXPECT_FALSE(std::getline(lines, line)) << line;
}

// Blosc is opened on first use (Debian's libblosc needs libsnappy). When it cannot be opened, or
// lacks a function, every Blosc codec refuses to be made with the file and the loader's reason,
// while list and the version lines go on and say why; the slot opens again once the name finds it.
TEST(Catalogue, BloscThatCannotBeOpenedIsNamedWithItsReason) {
    struct Case {
        const char* file;
        const char* reason;
    };
    for (const Case& c : {Case{"libblockbench-absent.so", "could not be opened: cannot open shared object file"},
                          Case{"libz.so.1", "has no function blosc_compress_ctx: "}}) {
        bb::ResetLibraryForTesting(bb::Library::Blosc);
        bb::SetLibraryFileNameForTesting(bb::Library::Blosc, c.file);
        const std::string why = std::string(c.file) + " " + c.reason;
        for (const char* name : {"blosc-lz4", "blosc-zstd", "blosc-lz4-bitshuffle4"}) {
            const bb::CatalogueCodec* codec = bb::FindCatalogueCodec(name);
            ASSERT_NE(codec, nullptr) << name;
            try {
                codec->make(codec->defaultLevel);
                ADD_FAILURE() << name << ": made without its library";
            } catch (const bb::Error& e) {
                EXPECT_EQ(std::string(e.what()).rfind("Blosc is unavailable: " + why, 0), 0u) << e.what();
            }
        }
        std::ostringstream out;
        EXPECT_EQ(bb::RunList(out), 0);
        EXPECT_NE(out.str().find("\nzstd "), std::string::npos) << out.str();
        EXPECT_NE(out.str().find("not loaded: " + why), std::string::npos) << out.str();
        const std::vector<std::string> lines = bb::LibraryVersionLines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.rfind("Blosc not loaded: " + why, 0) == 0; }),
                  1);
    }
    bb::ResetLibraryForTesting(bb::Library::Blosc);
    const bb::CatalogueCodec* codec = bb::FindCatalogueCodec("blosc-lz4");
    EXPECT_NE(codec->make(codec->defaultLevel), nullptr);
    EXPECT_TRUE(bb::IsLibraryLoadedForTesting(bb::Library::Blosc));
    EXPECT_EQ(codec->version().rfind("not loaded", 0), std::string::npos) << codec->version();
}

// --version's lines: every library once, each with the version the library gives.
TEST(Catalogue, VersionLinesNameEveryLibrary) {
    const std::vector<std::string> lines = bb::LibraryVersionLines();
    for (const char* library : {"zlib ", "LZ4 ", "Snappy ", "QuickLZ: ", "SynLZ, LZO: ", "zstd ", "libdeflate ",
                                "brotli ", "xz (liblzma) ", "bzip2 ", "ISA-L ", "zopfli ", "LZF ", "Blosc "}) {
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.rfind(library, 0) == 0; }),
                  1)
            << library;
    }
    for (const char* codec : {"zstd", "xz", "bzip2", "brotli", "blosc-lz4", "Snappy"}) {
        const std::string version = bb::FindCatalogueCodec(codec)->version();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.find(" " + version) != std::string::npos; }))
            << codec << " " << version;
    }
}

}  // namespace
