// Arbitrary bytes as a ".quicklz" container through the QuickLZ decompress step, with a state
// area sized as a run sizes it.
#include "decompress_fuzz.h"
#include "formats/library_steps.h"
#include "formats/library_loader.h"
#include "codecs/quicklz/quicklz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Kept across inputs, as a run keeps it across iterations.
    static bb::RunScratch scratch = [] {
        bb::RunScratch area;
        const bb::LibraryFunction<decltype(qlz_get_setting)> getSetting{bb::Library::QuickLz, 0, "qlz_get_setting"};
        area.bytes.resize(static_cast<std::size_t>(getSetting.get()(1)));
        return area;
    }();
    return FuzzDecompressStep(data, size, [](bb::MemoryStream& source, bb::MemoryStream& destination) {
        bb::DecompressStreamQuickLz(source, destination, scratch);
    });
}
