// Arbitrary bytes as a ".quicklz" container through the QuickLZ decompress step, with a state
// area sized as a run sizes it: the step either restores something or fails with bb::Error, and
// never touches memory outside its streams.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bench/memory_stream.h"
#include "libcodecs/libcodecs.h"
#include "libcodecs/loader.h"
#include "quicklz/quicklz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int stateLength =
        bb::LibraryFunction<decltype(qlz_get_setting)>{bb::Library::QuickLz, 0, "qlz_get_setting"}.get()(1);
    // Sized exactly, so that a read past the container's end is caught.
    bb::MemoryStream source;
    source.SetSize(static_cast<std::int64_t>(size));
    if (size != 0) std::memcpy(source.Memory(), data, size);
    bb::MemoryStream destination;
    bb::RunScratch scratch;
    scratch.bytes.resize(static_cast<std::size_t>(stateLength));
    try {
        bb::DecompressStreamQuickLz(source, destination, scratch);
    } catch (const bb::Error&) {
    }
    return 0;
}
