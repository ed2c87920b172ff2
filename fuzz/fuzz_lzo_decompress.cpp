// Arbitrary bytes through the LZO decompress step, and as a bare block through the block decoder
// into a destination of exactly its stored length.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "decompress_fuzz.h"
#include "codecs/lzo/lzo.h"
#include "formats/own_steps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzDecompressStep(data, size, bb::DecompressStreamLzo);
    // The same bytes as a bare block, into a destination of exactly its stored length.
    if (size >= 4) {
        const std::uint32_t n = bb::lzo::LzoStoredLength(data);
        if (n <= (1u << 20)) {
            const std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[n]);
            const std::int32_t r = bb::lzo::LzoDecompressBlock(data, static_cast<std::int32_t>(size), out.get(),
                                                               static_cast<std::int32_t>(n));
            if (r != -1 && r != static_cast<std::int32_t>(n)) __builtin_trap();
        }
    }
    return 0;
}
