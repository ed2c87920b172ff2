#include "synlz/synlz_stream.h"

namespace bb {

void CompressStreamSynLZ(MemoryStream&, MemoryStream&) { throw Error("The SynLZ codec is not built yet"); }
void DecompressStreamSynLZ(MemoryStream&, MemoryStream&) { throw Error("The SynLZ codec is not built yet"); }

}  // namespace bb
