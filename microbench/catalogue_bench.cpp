// Our own two formats and the two codecs opened on first use, through the catalogue's entries:
// the same descriptions that the window's rows frame and compare measures. QuickLZ keeps one state
// area across calls, as a benchmark run keeps it.
#include "codec_bench.h"

namespace {

const bool kRegistered = bbbench::AddCatalogueCodec("LZO", 1) && bbbench::AddCatalogueCodec("SynLZ", 3) &&
                         bbbench::AddCatalogueCodec("QuickLZ", 5);

}  // namespace
