// Every row's decompress step fed with cut-short and bit-flipped copies of containers that its own
// compress step wrote: it must refuse them with an Error and no output, or (where the format
// has no checksum) decode them, but never crash, hang or touch memory outside its buffers. The
// source streams hold exactly their bytes, so an over-read shows under the sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bench/run.h"
#include "support/test_support.h"

namespace {

using bbtest::Bytes;

struct Input {
    std::string name;
    Bytes bytes;
};

const std::vector<Input>& Inputs() {
    static const std::vector<Input> inputs = [] {
        std::vector<Input> list;
        list.push_back({"empty", {}});
        list.push_back({"one byte", bbtest::ToBytes("a")});
        list.push_back({"abc", bbtest::ToBytes("abc")});
        list.push_back({"short repeat", bbtest::ToBytes("abcabcdefghijkabcabcdefghijk")});
        list.push_back({"run", Bytes(3000, 0x61)});
        list.push_back({"random", bbtest::RandomBytes(1500, 7)});
        Bytes sample = bbtest::SampleJson();
        sample.resize(std::min<std::size_t>(sample.size(), 64 * 1024));
        list.push_back({"sample head", sample});
        return list;
    }();
    return inputs;
}

using bbtest::ContentOf;
using bbtest::StreamOf;

struct Outcome {
    std::optional<std::string> error;  // set when the step failed
    std::int64_t destinationSize = 0;
    Bytes restored;
};

// One decompress call into a fresh destination, checking that the step left its source alone.
Outcome Decompress(const bb::WindowRow& row, const Bytes& container, bb::RunScratch& scratch) {
    bb::MemoryStream source = StreamOf(container);
    bb::MemoryStream destination;
    Outcome outcome;
    try {
        row.Decompress(source, destination, scratch);
        outcome.restored = ContentOf(destination);
    } catch (const bb::Error& e) {
        outcome.error = e.what();
    }
    outcome.destinationSize = destination.Size();
    EXPECT_EQ(ContentOf(source), container) << "the decompress step changed its source";
    return outcome;
}

// Every prefix of a short container; for a long one every prefix near either end and an even
// spread in between, which keeps the sweep to some 1,500 decodes per container.
std::vector<std::size_t> TruncationLengths(std::size_t size) {
    constexpr std::size_t kEdge = 512, kSpread = 512;
    std::vector<std::size_t> lengths;
    for (std::size_t k = 0; k < size; ++k) {
        const bool nearEdge = k < kEdge || size - k <= kEdge;
        if (nearEdge || (k - kEdge) % std::max<std::size_t>(1, (size - 2 * kEdge) / kSpread) == 0) lengths.push_back(k);
    }
    return lengths;
}

struct Container {
    const Input* input;
    Bytes bytes;
    bb::RunScratch scratch;  // as the compress step left it, as in a run
};

class DamagedContainer : public ::testing::TestWithParam<std::size_t> {
protected:
    void SetUp() override {
        row_ = &*bb::WindowCodecs()[GetParam()]->window;
        for (const Input& input : Inputs()) {
            Container c{&input, {}, {}};
            bb::MemoryStream source = StreamOf(input.bytes);
            bb::MemoryStream destination;
            try {
                row_->Compress(source, destination, c.scratch);
            } catch (const bb::Error& e) {
                if (std::string(e.what()).find("not built yet") != std::string::npos) GTEST_SKIP() << e.what();
                FAIL() << input.name << ": compress failed: " << e.what();
            }
            c.bytes = ContentOf(destination);
            containers_.push_back(std::move(c));
        }
    }

    // The QuickLZ row stores a library block of length 0 as an empty container, which the
    // decompress step restores as nothing without asking the library.
    bool EmptyContainerIsValid() const { return row_->label == "QuickLZ"; }
    // Only the zlib container carries a checksum of the restored bytes.
    bool Checksummed() const { return row_->label == "ZLib"; }

    const bb::WindowRow* row_ = nullptr;
    std::vector<Container> containers_;
};

TEST_P(DamagedContainer, IntactContainersRestoreTheirInput) {
    for (Container& c : containers_) {
        const Outcome outcome = Decompress(*row_, c.bytes, c.scratch);
        ASSERT_FALSE(outcome.error) << c.input->name << ": " << *outcome.error;
        EXPECT_EQ(outcome.restored, c.input->bytes) << c.input->name;
    }
}

TEST_P(DamagedContainer, EveryTruncationIsRefusedWithoutOutput) {
    for (Container& c : containers_) {
        for (const std::size_t length : TruncationLengths(c.bytes.size())) {
            const Bytes cut(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(length));
            const Outcome outcome = Decompress(*row_, cut, c.scratch);
            if (length == 0 && EmptyContainerIsValid()) {
                EXPECT_TRUE(!outcome.error && outcome.restored.empty()) << c.input->name;
                continue;
            }
            ASSERT_TRUE(outcome.error) << c.input->name << ": container of " << c.bytes.size() << " bytes cut to "
                                       << length << " was accepted";
            EXPECT_FALSE(outcome.error->empty()) << c.input->name << " cut to " << length;
            ASSERT_EQ(outcome.destinationSize, 0) << c.input->name << " cut to " << length;
        }
    }
}

// The headers and the first items, where lengths and counts live, and the tail, where the
// zlib checksum and the last literals are.
std::vector<std::size_t> FlippedBits(std::size_t size) {
    constexpr std::size_t kHead = 384, kTail = 64;
    std::vector<std::size_t> bits;
    for (std::size_t byte = 0; byte < size; ++byte) {
        if (byte >= kHead && size - byte > kTail) continue;
        for (std::size_t k = 0; k < 8; ++k) bits.push_back(byte * 8 + k);
    }
    return bits;
}

TEST_P(DamagedContainer, BitFlipsAtTheEndsDecodeOrFailCleanly) {
    for (Container& c : containers_) {
        for (const std::size_t bit : FlippedBits(c.bytes.size())) {
            Bytes flipped = c.bytes;
            flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
            const Outcome outcome = Decompress(*row_, flipped, c.scratch);
            if (outcome.error) {
                EXPECT_FALSE(outcome.error->empty());
                ASSERT_EQ(outcome.destinationSize, 0) << c.input->name << ", bit " << bit << ": " << *outcome.error;
            } else if (Checksummed()) {
                ASSERT_EQ(outcome.restored, c.input->bytes) << c.input->name << ", bit " << bit;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, DamagedContainer, ::testing::Range<std::size_t>(0, bb::WindowCodecs().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(bb::WindowCodecs()[info.param]->window->label);
                         });

}  // namespace
