// Arbitrary bytes as a ".lz4" container through the LZ4 decompress step.
#include "decompress_fuzz.h"
#include "formats/library_steps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzDecompressStep(data, size, bb::DecompressStreamLz4);
}
