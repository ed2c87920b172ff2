#include "synlzo/lzo_stream.h"

namespace bb {

void CompressStreamLzo(MemoryStream&, MemoryStream&) { throw Error("The LZO codec is not built yet"); }
void DecompressStreamLzo(MemoryStream&, MemoryStream&) { throw Error("The LZO codec is not built yet"); }

}  // namespace bb
