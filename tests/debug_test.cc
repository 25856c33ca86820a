/*
 * Checks where debug messages go and what debugPrint() returns; the registered output is shared by
 * the whole program, so a test has to set the one it needs before printing.
 */
#include "debug.h"

#include <string>

#include <gtest/gtest.h>

#include "debug_capture.h"

namespace {

int gCalls;

// Returns the running count, so that the test can tell the output's own result from a fixed
// success value.
int countingOutput(char *)
{
    return ++gCalls;
}

TEST(DebugTest, NothingRegisteredDropsTheMessage)
{
    _debug_register_func(nullptr);
    EXPECT_EQ(debugPrint("%d", 5), -1);
}

TEST(DebugTest, OutputResultIsReturned)
{
    gCalls = 0;
    _debug_register_func(countingOutput);
    _debug_register_func(countingOutput);  // the same procedure again changes nothing
    EXPECT_EQ(debugPrint("x"), 1);
    EXPECT_EQ(debugPrint("y"), 2);
    _debug_register_func(nullptr);
}

TEST(DebugTest, LongMessagesAreCutTo259Characters)
{
    DebugCapture capture;
    std::string longText(300, 'a');
    debugPrint("%s", longText.c_str());
    EXPECT_EQ(capture.text(), std::string(259, 'a'));
}

TEST(DebugTest, ScreenOutputWritesToStandardOutput)
{
    _debug_register_screen();
    testing::internal::CaptureStdout();
    std::string longText(300, 'b');
    EXPECT_EQ(debugPrint("\n%s", longText.c_str()), 0);
    // The line break counts towards the limit too: 1 + 258 makes 259 characters.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n" + std::string(258, 'b'));
    _debug_register_func(nullptr);

    // Called directly while another output is registered, it writes nothing.
    testing::internal::CaptureStdout();
    char text[] = "ignored";
    _debug_screen(text);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
