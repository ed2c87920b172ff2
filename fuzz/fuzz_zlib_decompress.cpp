// Arbitrary bytes as a ".zlib" container through the ZLib decompress step.
#include "decompress_fuzz.h"
#include "formats/library_steps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzDecompressStep(data, size, bb::DecompressStreamZLib);
}
