/*
 * Gives the four library codecs' steps bodies that only throw: each passes its label to one
 * helper, which raises an Error before either stream is touched, so the destination keeps its
 * contents. The Snappy, QuickLZ and ZLib signatures match those in the formats directory, so a
 * program can link only one definition of each.
 */
#include "libcodecs/libcodecs.h"

namespace bb {
namespace {
[[noreturn]] void NotBuilt(const char* label) { throw Error(std::string("The ") + label + " codec is not built yet"); }
}  // namespace

void CompressStreamLz4(MemoryStream&, MemoryStream&) { NotBuilt("LZ4"); }
void DecompressStreamLz4(MemoryStream&, MemoryStream&) { NotBuilt("LZ4"); }
void CompressStreamSnappy(MemoryStream&, MemoryStream&) { NotBuilt("Snappy"); }
void DecompressStreamSnappy(MemoryStream&, MemoryStream&) { NotBuilt("Snappy"); }
void CompressStreamQuickLz(MemoryStream&, MemoryStream&, RunScratch&) { NotBuilt("QuickLZ"); }
void DecompressStreamQuickLz(MemoryStream&, MemoryStream&, RunScratch&) { NotBuilt("QuickLZ"); }
void CompressStreamZLib(MemoryStream&, MemoryStream&) { NotBuilt("ZLib"); }
void DecompressStreamZLib(MemoryStream&, MemoryStream&) { NotBuilt("ZLib"); }

}  // namespace bb
