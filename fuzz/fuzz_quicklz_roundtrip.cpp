// Arbitrary bytes through the QuickLZ-style codec: the block stays within size + 400, records
// both lengths, restores the input exactly and is the same when made again with the now dirty
// state area. The bytes are also offered to the decoder as a block of their own, which it must
// restore or refuse without touching memory outside its buffers. Every buffer is a heap block of
// exactly its size, so that an overrun shows under AddressSanitizer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/quicklz/quicklz.h"

namespace {

std::unique_ptr<char[]> Exact(const void* bytes, std::size_t size) {
    auto copy = std::make_unique<char[]>(size);
    if (size) std::memcpy(copy.get(), bytes, size);
    return copy;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Kept across inputs, as the benchmark keeps it across iterations.
    static std::vector<char> state(static_cast<std::size_t>(qlz_get_setting(1)));

    auto block = std::make_unique<char[]>(size + 400);
    const std::size_t length = qlz_compress(data, block.get(), size, state.data());
    if (length < 9 || length > size + 400) std::abort();
    if (qlz_size_compressed(block.get()) != length || qlz_size_decompressed(block.get()) != size) std::abort();

    const auto exactBlock = Exact(block.get(), length);
    auto restored = std::make_unique<char[]>(size);
    if (qlz_decompress(exactBlock.get(), restored.get(), state.data()) != size) std::abort();
    if (size && std::memcmp(restored.get(), data, size) != 0) std::abort();

    auto again = std::make_unique<char[]>(size + 400);
    if (qlz_compress(data, again.get(), size, state.data()) != length) std::abort();
    if (std::memcmp(again.get(), block.get(), length) != 0) std::abort();

    // The input as a block: the header must be whole and its length true, as the benchmark checks.
    if (size >= 9) {
        const auto source = Exact(data, size);
        const std::size_t restoredLength = qlz_size_decompressed(source.get());
        if (qlz_size_compressed(source.get()) == size && restoredLength <= (std::size_t{1} << 20)) {
            auto out = std::make_unique<char[]>(restoredLength);
            const std::size_t got = qlz_decompress(source.get(), out.get(), state.data());
            if (got != 0 && got != restoredLength) std::abort();
        }
    }
    return 0;
}
