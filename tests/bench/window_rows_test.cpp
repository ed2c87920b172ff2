// The window's six rows are entries of the one codec catalogue: found by label in any case, at the
// setting each defines, their containers made by the same library calls as compare's blocks, and
// checked by compare exactly when a choice is the row's own setting.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "bench/catalogue/catalogue.h"
#include "bench/measure.h"
#include "cli/compare_command.h"
#include "core/memory_stream.h"
#include "formats/library_steps.h"
#include "support/test_support.h"

namespace {

using bbtest::Bytes;

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

TEST(WindowRows, EveryLabelResolvesToItsCatalogueEntryAtItsSetting) {
    struct Row {
        const char* label;
        const char* extension;
        int level;
    };
    const Row rows[] = {{"LZO", ".lzo", 0}, {"Snappy", ".snappy", 0},   {"SynLZ", ".synlz", 0},
                        {"LZ4", ".lz4", 1}, {"QuickLZ", ".quicklz", 0}, {"ZLib", ".zlib", 1}};
    ASSERT_EQ(bb::WindowCodecs().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.label);
        const bb::CatalogueCodec* codec = bb::FindWindowCodec(r.label);
        ASSERT_NE(codec, nullptr);
        EXPECT_EQ(codec, bb::WindowCodecs()[i]);  // in the order of the buttons
        EXPECT_EQ(bb::FindWindowCodec(Lower(r.label)), codec);
        EXPECT_EQ(bb::FindCatalogueCodec(r.label), codec);  // the catalogue's own entry, not a copy
        ASSERT_TRUE(codec->window);
        EXPECT_EQ(codec->window->label, r.label);
        EXPECT_EQ(codec->window->extension, r.extension);
        EXPECT_EQ(codec->window->level, r.level);
        if (codec->hasLevels) {
            EXPECT_GE(r.level, codec->minLevel);
            EXPECT_LE(r.level, codec->maxLevel);
        }
    }
    // Codecs of the catalogue without a button.
    for (const char* name : {"LZ4HC", "zstd", "memcpy", "zlib:1", ""}) EXPECT_EQ(bb::FindWindowCodec(name), nullptr);
}

// LZ4 at acceleration 1 and zlib at level 1 are one code: the LZ4 row's block (after its 8-byte
// length) and the ZLib row's whole container are what compare's codec makes at the row's setting.
TEST(WindowRows, LibraryRowsHoldTheCataloguesBlockAtTheirSetting) {
    struct Case {
        const char* label;
        std::size_t field;
    };
    Bytes text;
    for (int i = 0; text.size() < 300000; ++i) {
        const std::string line = "{\"id\":" + std::to_string(i) + ",\"name\":\"row " + std::to_string(i % 97) + "\"}\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    for (const Case c : {Case{"LZ4", 8}, Case{"ZLib", 0}}) {
        const bb::CatalogueCodec& codec = *bb::FindWindowCodec(c.label);
        for (const Bytes& input : {text, bbtest::RandomBytes(70000, 5), Bytes(100000, 'a'), Bytes()}) {
            SCOPED_TRACE(std::string(c.label) + " on " + std::to_string(input.size()) + " bytes");
            bb::MemoryStream source = bbtest::StreamOf(input), container;
            bb::RunScratch scratch;
            codec.window->Compress(source, container, scratch);
            const Bytes framed = bbtest::ContentOf(container);
            ASSERT_GE(framed.size(), c.field);

            const auto block = codec.make(codec.window->level);
            Bytes made(block->CompressBound(input.size()));
            made.resize(block->Compress(input.data(), input.size(), made.data(), made.size()));
            EXPECT_EQ(Bytes(framed.begin() + static_cast<std::ptrdiff_t>(c.field), framed.end()), made);
        }
    }
}

// compare checks a row's container, untimed, for a choice at the row's own setting with nothing
// added; another level, a filter or a dictionary makes bytes the container does not hold.
TEST(WindowRows, CompareChecksTheContainerOnlyAtTheRowsSetting) {
    struct Case {
        std::vector<std::string> args;
        const char* row;  // nullptr: no container check
    };
    const Case cases[] = {
        {{"--codecs", "lz4"}, "LZ4"},
        {{"--codecs", "LZ4:1"}, "LZ4"},
        {{"--codecs", "zlib:1"}, "ZLib"},
        {{"--codecs", "zlib"}, "ZLib"},
        {{"--codecs", "synlz"}, "SynLZ"},
        {{"--codecs", "quicklz"}, "QuickLZ"},
        {{"--codecs", "zlib:6"}, nullptr},
        {{"--codecs", "lz4:2"}, nullptr},
        {{"--codecs", "lz4hc:1"}, nullptr},
        {{"--codecs", "zstd:1"}, nullptr},
        {{"--codecs", "memcpy"}, nullptr},
        {{"--codecs", "zlib:1", "--filter", "delta:2"}, nullptr},
        {{"--codecs", "snappy", "--filter", "shuffle:4"}, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("f");
        SCOPED_TRACE(args[1]);
        const bb::CompareOptions o = bb::ParseCompareArgs(args, bb::Catalogue());
        ASSERT_EQ(o.codecs.size(), 1u);
        if (c.row == nullptr) {
            EXPECT_EQ(bb::ContainerRow(o.codecs[0]), nullptr);
        } else {
            EXPECT_EQ(bb::ContainerRow(o.codecs[0]), &*bb::FindWindowCodec(c.row)->window);
        }
    }
    // A trained dictionary is not in the container either.
    bb::CodecChoice withDictionary = bb::ChooseCodec(*bb::FindWindowCodec("LZ4"), 1);
    ASSERT_NE(bb::ContainerRow(withDictionary), nullptr);
    const std::uint8_t dictionary[] = {1, 2, 3};
    withDictionary.dictionary = dictionary;
    EXPECT_EQ(bb::ContainerRow(withDictionary), nullptr);
}

// The ZLib row with a fault in its container alone: the restored file comes back one byte short.
void ShortZLib(bb::MemoryStream& source, bb::MemoryStream& destination) {
    bb::DecompressStreamZLib(source, destination);
    destination.SetSize(destination.Size() - 1);
}

class MismatchNotes final : public bb::MeasureEvents {
public:
    void Mismatch(const std::string&, std::string_view codec, const std::string& detail) override {
        text += std::string(codec) + " " + detail + "\n";
    }
    std::string text;
};

// The check runs in measuring, decided by the choice's entry and level alone: it catches a faulty
// container for a whole file at the row's setting, and is not run for another level, for blocks
// or behind a filter, where the timed blocks are all there is to verify.
TEST(WindowRows, MeasuringChecksTheContainerOfAChoiceAtTheRowsSetting) {
    bb::CatalogueCodec faulty = *bb::FindWindowCodec("ZLib");
    faulty.window->steps.decompress = ShortZLib;
    bbtest::TempDir dir;
    const std::string file = dir / "a.json";
    bbtest::WriteFile(file, std::string(5000, 'x') + "tail");

    struct Case {
        bb::CodecChoice choice;
        std::int64_t blockSize;
        bool checked;
    };
    const Case cases[] = {
        {bb::ChooseCodec(faulty, 1), 0, true},
        {bb::ChooseCodec(faulty, 6), 0, false},
        {bb::ChooseCodec(faulty, 1), 1024, false},
        {bb::WithFilter(bb::ChooseCodec(faulty, 1), {bb::filters::Kind::Delta, 2}), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice.label + " in blocks of " + std::to_string(c.blockSize));
        bb::MeasureOptions options;
        options.codecs = {c.choice};
        options.files = {file};
        options.blockSizes = {c.blockSize};
        options.minSeconds = 0;
        MismatchNotes events;
        bool ok = false;
        const std::vector<bb::CompareRow> rows = bb::MeasureRows(options, events, ok);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].verified, !c.checked);
        EXPECT_EQ(ok, !c.checked);
        EXPECT_EQ(events.text, c.checked ? c.choice.label + " in its container (size 5004, restored 5003)\n" : "");
    }
}

}  // namespace
