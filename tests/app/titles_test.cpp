#include "app/titles.h"

#include <gtest/gtest.h>

namespace {

TEST(ErrorBox, FullStopRuleAndTitle) {
    EXPECT_EQ(bb::ErrorBoxText("Division by zero"), "Division by zero.");
    EXPECT_EQ(bb::ErrorBoxText("Stream write error"), "Stream write error.");
    EXPECT_EQ(bb::ErrorBoxText("Is it 42"), "Is it 42.");
    EXPECT_EQ(bb::ErrorBoxText("done."), "done.");
    EXPECT_EQ(bb::ErrorBoxText("(closed)"), "(closed)");
    EXPECT_EQ(bb::ErrorBoxText("Stop!"), "Stop!");
    EXPECT_EQ(bb::ErrorBoxText(""), "");
    EXPECT_EQ(bb::ApplicationTitle("/usr/bin/blockbench"), "blockbench");
    EXPECT_EQ(bb::ApplicationTitle("BlockBench.exe"), "Blockbench");
    EXPECT_EQ(bb::ApplicationTitle("./my.tool.bin"), "my");  // the first letter is kept as it is
}

}  // namespace
