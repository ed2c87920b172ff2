// The loop-count notation the window's box and the command line share.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/numbers.h"

namespace {

TEST(ParseInt32, ReadsEveryNotationAndRefusesTheRest) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    };
    const Case cases[] = {
        {"5", 5},
        {"  +12", 12},
        {"-3", -3},
        {"$1F", 31},
        {"0x1f", 31},
        {"-0X1F", -31},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"$7FFFFFFF", 2147483647},
        {"2147483648", std::nullopt},
        {"$80000000", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"12x", std::nullopt},
        {"1.5", std::nullopt},
        {"5 ", std::nullopt},
        {"\t5", std::nullopt},
        {"--5", std::nullopt},
        {"1F", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(bb::ParseInt32(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
