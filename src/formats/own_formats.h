// The descriptions of our own two block formats, SynLZ and LZO: their block routines, bound and
// largest input, written once. The window's rows frame them into their container (own_steps.h),
// compare's catalogue and the benchmark harness call their block routines through them.
#pragma once

#include <cstdint>

#include "core/memory_stream.h"
#include "formats/block_container.h"

namespace bb {

extern const BlockFormat kSynLZFormat;
extern const BlockFormat kLzoFormat;

// Whether n input bytes can be compressed: the largest block for them plus the container's 4-byte
// length must stay within 2^31 - 1 bytes. The header holds 31 bits either way.
// SynLZ's largest block: its header, n literals and a control word per 32 items.
constexpr bool SynLZContainerFits(std::int64_t n) {
    return n >= 0 && n <= MemoryStream::kMaxSize &&
           4 + (n < 0x8000 ? 2 : 4) + n + 4 * (n / 32 + 1) <= MemoryStream::kMaxSize;
}
// LZO's largest block: its compressor's bound.
constexpr bool LzoCompressFits(std::int64_t n) {
    return n >= 0 && n <= MemoryStream::kMaxSize && 4 + n + n / 8 + 71 <= MemoryStream::kMaxSize;
}
// The largest inputs they accept, the descriptions' maxInput.
constexpr std::int64_t kSynLZMaxInput = 1908874343;
constexpr std::int64_t kLzoMaxInput = 1908874287;
static_assert(SynLZContainerFits(kSynLZMaxInput) && !SynLZContainerFits(kSynLZMaxInput + 1));
static_assert(LzoCompressFits(kLzoMaxInput) && !LzoCompressFits(kLzoMaxInput + 1));

}  // namespace bb
