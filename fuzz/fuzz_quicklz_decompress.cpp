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
    // Kept across inputs, as a run keeps it across iterations.
    static bb::RunScratch scratch = [] {
        bb::RunScratch area;
        const bb::LibraryFunction<decltype(qlz_get_setting)> getSetting{bb::Library::QuickLz, 0, "qlz_get_setting"};
        area.bytes.resize(static_cast<std::size_t>(getSetting.get()(1)));
        return area;
    }();
    // Sized exactly, so that a read past the container's end is caught.
    bb::MemoryStream source;
    source.SetSize(static_cast<std::int64_t>(size));
    if (size != 0) std::memcpy(source.Memory(), data, size);
    bb::MemoryStream destination;
    try {
        bb::DecompressStreamQuickLz(source, destination, scratch);
    } catch (const bb::Error&) {
    }
    return 0;
}
