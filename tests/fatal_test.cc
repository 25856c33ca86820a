// Every way the engine ends the process names its reason on the error output, whatever the
// debug output is set to.
#include "fatal.h"

#include <stdlib.h>

#include <gtest/gtest.h>

namespace {

TEST(FatalDeathTest, AnEndNamesItsReasonAndStatus)
{
    // The engine's messages bring their own line breaks and indents.
    EXPECT_EXIT(fatalExit(7, "\n  Error: the thing failed!\n"), testing::ExitedWithCode(7),
        "ashvale: Error: the thing failed! \\(status 7\\)\n");
}

// A library that ends the process on its own (the X library on a lost display) leaves a line
// too; the game's own end adds none.
TEST(FatalDeathTest, AnExitFromOutsideTheEngineIsNamed)
{
    EXPECT_EXIT(
        {
            fatalWatchExits();
            exit(1);
        },
        testing::ExitedWithCode(1), "ashvale: the process ends through an exit outside the engine");
    EXPECT_EXIT(
        {
            fatalWatchExits();
            fatalEndKnown();
            exit(3);
        },
        testing::ExitedWithCode(3), "^$");
}

}  // namespace
