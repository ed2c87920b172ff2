// The frame of the container that SynLZ and LZO share: a 4-byte block length, then a block with a
// 2- or 4-byte header. Damage to it is refused the same way by both rows.
#include <gtest/gtest.h>

#include "formats/container_damage.h"
#include "formats/own_steps.h"

namespace {

using bbtest::Hex;

TEST(OwnContainerFrame, DamageIsRefusedByBothRows) {
    const bbtest::DamagedContainer cases[] = {
        {"no bytes", {}},
        {"length cut short", Hex("02 00 00")},
        {"block length below 2", Hex("01000000 00")},
        {"negative block length", Hex("FFFFFFFF 0000")},
        {"block length beyond the source", Hex("05000000 0300 0000")},
        {"long header cut short", Hex("02000000 0080")},
        {"long header cut short after a short body", Hex("03000000 0080 01")},
    };
    bbtest::ExpectRefused(bb::DecompressStreamSynLZ, "Corrupt SynLZ data: ", cases);
    bbtest::ExpectRefused(bb::DecompressStreamLzo, "Corrupt LZO data: ", cases);
}

}  // namespace
