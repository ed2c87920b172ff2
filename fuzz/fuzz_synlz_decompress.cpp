// Arbitrary bytes as a ".synlz" container through the SynLZ decompress step: the step either
// restores something or fails with bb::Error, and never touches memory outside its streams.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bench/memory_stream.h"
#include "synlz/synlz_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Sized exactly, so that a read past the container's end is caught.
    bb::MemoryStream source;
    source.SetSize(static_cast<std::int64_t>(size));
    if (size != 0) std::memcpy(source.Memory(), data, size);
    bb::MemoryStream destination;
    try {
        bb::DecompressStreamSynLZ(source, destination);
    } catch (const bb::Error&) {
        if (destination.Size() != 0) __builtin_trap();  // a refused container writes nothing
    }
    return 0;
}
