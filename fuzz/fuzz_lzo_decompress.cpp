// Arbitrary container bytes through the LZO decompress step: it may only succeed or throw
// bb::Error. The step's buffers are sized exactly, so any overrun is caught by the sanitizer.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "bench/memory_stream.h"
#include "synlzo/lzo.h"
#include "synlzo/lzo_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bb::MemoryStream source;
    bb::MemoryStream destination;
    source.Write(data, static_cast<std::int64_t>(size));
    try {
        bb::DecompressStreamLzo(source, destination);
    } catch (const bb::Error&) {
    }
    // The same bytes as a bare block, into a destination of exactly its stored length.
    if (size >= 4) {
        const std::uint32_t n = bb::LzoStoredLength(data);
        if (n <= (1u << 20)) {
            const std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[n]);
            const std::int32_t r =
                bb::LzoDecompressBlock(data, static_cast<std::int32_t>(size), out.get(), static_cast<std::int32_t>(n));
            if (r != -1 && r != static_cast<std::int32_t>(n)) __builtin_trap();
        }
    }
    return 0;
}
