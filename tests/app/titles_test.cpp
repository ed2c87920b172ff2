#include "app/titles.h"
#include "core/error.h"

#include <gtest/gtest.h>

namespace {

// The error box shows MessageText of the error's message.
TEST(ErrorBox, FullStopRuleAndTitle) {
    EXPECT_EQ(bb::MessageText("Division by zero"), "Division by zero.");
    EXPECT_EQ(bb::MessageText("Stream write error"), "Stream write error.");
    EXPECT_EQ(bb::MessageText("Is it 42"), "Is it 42.");
    EXPECT_EQ(bb::MessageText("done."), "done.");
    EXPECT_EQ(bb::MessageText("(closed)"), "(closed)");
    EXPECT_EQ(bb::MessageText("Stop!"), "Stop!");
    EXPECT_EQ(bb::MessageText(""), "");
    EXPECT_EQ(bb::ApplicationTitle("/usr/bin/blockbench"), "blockbench");
    EXPECT_EQ(bb::ApplicationTitle("BlockBench.exe"), "Blockbench");
    EXPECT_EQ(bb::ApplicationTitle("./my.tool.bin"), "my");  // the first letter is kept as it is
}

}  // namespace
