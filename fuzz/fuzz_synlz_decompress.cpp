// Arbitrary bytes as a ".synlz" container through the SynLZ decompress step.
#include "decompress_fuzz.h"
#include "formats/own_steps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzDecompressStep(data, size, bb::DecompressStreamSynLZ);
}
