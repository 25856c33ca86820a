// Every way the engine ends the process names its reason on the error output, whatever the
// debug output is set to. The whole error output is compared: a second line is as wrong as a
// missing one.
#include "fatal.h"

#include <stdlib.h>

#include <gtest/gtest.h>

namespace {

using testing::Eq;

TEST(FatalDeathTest, AnEndNamesItsReasonAndStatus)
{
    // The engine's messages bring their own line breaks and indents.
    EXPECT_EXIT(fatalExit(7, "\n  Error: the thing failed!\n"), testing::ExitedWithCode(7),
        Eq("ashvale: Error: the thing failed! (status 7)\n"));
    // Under the exit watch the engine's own end still gives its one line, no other.
    EXPECT_EXIT(
        {
            fatalWatchExits();
            fatalExit(2, "the main menu could not be opened");
        },
        testing::ExitedWithCode(2), Eq("ashvale: the main menu could not be opened (status 2)\n"));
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
        testing::ExitedWithCode(1),
        Eq("ashvale: the process ends through an exit outside the engine, not the game's own\n"));
    EXPECT_EXIT(
        {
            fatalWatchExits();
            fatalEndKnown();
            exit(3);
        },
        testing::ExitedWithCode(3), Eq(""));
}

}  // namespace
