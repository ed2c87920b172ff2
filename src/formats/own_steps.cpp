/*
 * Binds our two formats to the shared block container: each function hands its streams, unchanged,
 * to the container's compress or decompress routine with the matching description, so both formats
 * keep one container layout.
 */
#include "formats/own_steps.h"

#include "formats/block_container.h"
#include "formats/own_formats.h"

namespace bb {

void CompressStreamSynLZ(MemoryStream& source, MemoryStream& destination) {
    CompressBlockContainer(kSynLZFormat, source, destination);
}
void DecompressStreamSynLZ(MemoryStream& source, MemoryStream& destination) {
    DecompressBlockContainer(kSynLZFormat, source, destination);
}

void CompressStreamLzo(MemoryStream& source, MemoryStream& destination) {
    CompressBlockContainer(kLzoFormat, source, destination);
}
void DecompressStreamLzo(MemoryStream& source, MemoryStream& destination) {
    DecompressBlockContainer(kLzoFormat, source, destination);
}

}  // namespace bb
