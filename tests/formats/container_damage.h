// Damaged containers and the check that a decompress step refuses them: the error names the codec,
// the destination keeps what it held and the source is unchanged.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "core/memory_stream.h"
#include "support/test_support.h"

namespace bbtest {

struct DamagedContainer {
    const char* name;
    Bytes container;
};

inline void ExpectRefused(void (*decompress)(bb::MemoryStream&, bb::MemoryStream&), const std::string& prefix,
                          std::span<const DamagedContainer> cases) {
    for (const DamagedContainer& c : cases) {
        SCOPED_TRACE(c.name);
        bb::MemoryStream packed = StreamOf(c.container);
        const Bytes before = Hex("AA BB CC");
        bb::MemoryStream restored = StreamOf(before);
        try {
            decompress(packed, restored);
            ADD_FAILURE() << "accepted";
        } catch (const bb::Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(prefix, 0), 0u) << e.what();
        }
        EXPECT_EQ(ContentOf(restored), before);
        EXPECT_EQ(ContentOf(packed), c.container);
    }
}

}  // namespace bbtest
