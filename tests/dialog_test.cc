#include "dialog.h"

#include <algorithm>
#include <math.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compat.h"
#include "debug_capture.h"
#include "input.h"
#include "int_assembler.h"
#include "interpreter.h"
#include "interpreter_lib.h"
#include "managed_window.h"
#include "mouse.h"
#include "window_manager.h"
#include "window_manager_fixture.h"

namespace {

constexpr uint16_t OP_SAY_END = 0x804D;
constexpr uint16_t OP_SAY_START = 0x804E;
constexpr uint16_t OP_SAY_OPTION = 0x8052;
constexpr uint16_t OP_SAY_REPLY = 0x8053;
constexpr uint16_t OP_SAY_REPLY_WINDOW = 0x8055;
constexpr uint16_t OP_SAY_OPTION_WINDOW = 0x8056;
constexpr uint16_t OP_SAY_BORDER = 0x8057;
constexpr uint16_t OP_SAY_SET_SPACING = 0x805A;
constexpr uint16_t OP_SAY_OPTION_COLOR = 0x805B;
constexpr uint16_t OP_SAY_REPLY_COLOR = 0x805C;
constexpr uint16_t OP_DIALOG_TEST_MARK = 0x82F2;  // records the value on top of the stack

constexpr int KEY_ESCAPE = 27;
constexpr int REPLY_X = 10;
constexpr int REPLY_Y = 10;
constexpr int OPTION_X = 10;
constexpr int OPTION_Y = 200;
constexpr int BORDER_X = 4;
constexpr int BORDER_Y = 6;
constexpr int SPACING = 3;
constexpr unsigned char REPLY_GREEN = 151;
constexpr unsigned char OPTION_RED = 150;

std::vector<int> gMarks;

void opDialogTestMark(Program *program)
{
    gMarks.push_back(programStackPopInteger(program));
}

class DialogTest : public WindowManagerFixture {
protected:
    void SetUp() override
    {
        static bool registered = false;
        if (!registered) {
            interpreterRegisterOpcodeHandlers();
            interpreterRegisterOpcode(OP_DIALOG_TEST_MARK, opDialogTestMark);
            registered = true;
        }
        gTestScreenWidth = 640;
        gTestScreenHeight = 480;
        WindowManagerFixture::SetUp();
        _windowAddInputFunc(intLibDoInput);
        mouseShowCursor();
        _colorTable[31 << 5] = REPLY_GREEN;
        _colorTable[31 << 10] = OPTION_RED;
        gMarks.clear();
    }

    void TearDown() override
    {
        while (_dialogGetDialogDepth() != -1) {
            _dialogQuit();
        }
        programListFree();
        _windowClose();
        WindowManagerFixture::TearDown();
        gTestScreenWidth = 160;
        gTestScreenHeight = 120;
        // The windows go back to the display's own places for the other suites.
        dialogSetReplyWindow(0, 0, 0, 0, nullptr);
        dialogSetOptionWindow(0, 0, 0, 0, nullptr);
        dialogSetBorder(7, 7);
        dialogSetOptionSpacing(5);
    }

    // A conversation of two replies; the script marks 1 once the dialogue is over and the
    // "leave" procedure marks 20.
    Program *startConversation()
    {
        IntAssembler a;
        a.procedure("start");
        a.op(OP_SAY_REPLY_WINDOW, { REPLY_X, REPLY_Y, 400, 100, 0 });
        a.op(OP_SAY_OPTION_WINDOW, { OPTION_X, OPTION_Y, 400, 200, 0 });
        a.op(OP_SAY_BORDER, { BORDER_X, BORDER_Y }).op(OP_SAY_SET_SPACING, { SPACING });
        a.op(OP_SAY_REPLY_COLOR, { 0, 1.0f, 0 }).op(OP_SAY_OPTION_COLOR, { 1.0f, 0, 0 });
        a.op(OP_SAY_START);
        a.op(OP_SAY_OPTION, { "hello", "Welcome, stranger." });
        a.op(OP_SAY_REPLY, { "Ask about the road", "road" });
        a.op(OP_SAY_REPLY, { "Leave", a.procedure("leave") });
        a.op(OP_SAY_REPLY, { "Wander off", "nowhere" });
        a.op(OP_SAY_OPTION, { "road", "The road is long." });
        a.op(OP_SAY_REPLY, { "Back", "HELLO" });
        a.op(OP_SAY_END);
        a.op(OP_DIALOG_TEST_MARK, { 1 });
        IntAssembler::Label loop = a.here();
        a.op(OP_NOOP).jump(loop);
        a.beginProcedure("start").endProcedure();
        a.beginProcedure("leave").op(OP_DIALOG_TEST_MARK, { 20 }).endProcedure();
        Program *program = a.load("talk.int");
        EXPECT_NE(program, nullptr);
        runProgram(program);
        runSlices();
        return program;
    }

    static void runSlices()
    {
        for (int tick = 0; tick < 5; tick++) {
            _updatePrograms();
        }
    }

    static int press(int key)
    {
        enqueueInputEvent(key);
        return _getInput();
    }

    // Clicks the shown option with the left button; what the script windows' input gives.
    static int click(int option)
    {
        int lineHeight = fontGetLineHeight();
        int x = OPTION_X + BORDER_X + 2;
        int y = OPTION_Y + BORDER_Y + option * (lineHeight + SPACING) + lineHeight / 2;
        int code = -1;
        for (int buttons : { 0, (int)MOUSE_EVENT_LEFT_BUTTON_DOWN, 0 }) {
            _mouse_set_position(x, y);
            _mouse_simulate_input(0, 0, buttons);
            code = _win_check_all_buttons();
        }
        EXPECT_NE(code, -1) << "no button under option " << option;
        return press(code);
    }

    static int currentReply()
    {
        const Dialog *dialog = dialogGetTop();
        return dialog != nullptr ? dialog->currentReply : -1;
    }

    static std::vector<unsigned char> pixels(int window)
    {
        unsigned char *buffer = windowGetBuffer(window);
        return std::vector<unsigned char>(
            buffer, buffer + windowGetWidth(window) * windowGetHeight(window));
    }

    static bool holds(const std::vector<unsigned char> &picture, unsigned char color)
    {
        return std::find(picture.begin(), picture.end(), color) != picture.end();
    }

    DebugCapture mLog;
};

TEST_F(DialogTest, SayEndShowsTheReplyAndItsOptionsAndHoldsTheScript)
{
    int windowsBefore = windowGetCount();
    Program *program = startConversation();
    ASSERT_EQ(program->flags & PROGRAM_FLAG_ERROR, 0) << mLog.text();

    EXPECT_EQ(_dialogGetDialogDepth(), 0);
    EXPECT_NE(program->flags & PROGRAM_FLAG_WAITING, 0);
    EXPECT_TRUE(gMarks.empty());  // held while the dialogue is open
    EXPECT_EQ(windowGetCount(), windowsBefore + 2);

    // The reply in the reply colour, the options in the option colour, each in its own window.
    int replyWindow = windowGetAtPoint(REPLY_X + 1, REPLY_Y + 1);
    int optionWindow = windowGetAtPoint(OPTION_X + 1, OPTION_Y + 1);
    ASSERT_GT(replyWindow, 0);
    ASSERT_GT(optionWindow, 0);
    ASSERT_NE(replyWindow, optionWindow);
    Rect rect;
    windowGetRect(optionWindow, &rect);
    EXPECT_EQ(rect.left, OPTION_X);
    EXPECT_EQ(rect.top, OPTION_Y);
    EXPECT_EQ(windowGetWidth(optionWindow), 400);
    EXPECT_EQ(windowGetHeight(optionWindow), 200);
    std::vector<unsigned char> reply = pixels(replyWindow);
    std::vector<unsigned char> options = pixels(optionWindow);
    EXPECT_TRUE(holds(reply, REPLY_GREEN));
    EXPECT_FALSE(holds(reply, OPTION_RED));
    EXPECT_TRUE(holds(options, OPTION_RED));
    EXPECT_FALSE(holds(options, REPLY_GREEN));
    // Three options, one line each from the border down: nothing below the third.
    int lineHeight = fontGetLineHeight();
    int firstFreeRow = BORDER_Y + 3 * (lineHeight + SPACING);
    EXPECT_FALSE(
        holds(std::vector<unsigned char>(options.begin() + firstFreeRow * 400, options.end()),
            OPTION_RED));

    // Keys the dialogue does not use go on to the game; the script still waits.
    EXPECT_EQ(press('x'), 'x');
    runSlices();
    EXPECT_TRUE(gMarks.empty());
    EXPECT_NE(program->flags & PROGRAM_FLAG_WAITING, 0);
}

TEST_F(DialogTest, OptionsChosenByKeyOrMouse)
{
    // Each case ends the dialogue; what the script marks and the exit point tell what ran.
    struct Case {
        const char *name;
        std::vector<int> moves;  // keys, or -(option + 1) for a click on that option
        std::vector<int> marks;
        int exitPoint;
    };

    const Case cases[] = {
        { "escape", { KEY_ESCAPE }, { 1 }, 65536 + 0 },
        { "procedure by key", { '1', '1', '2' }, { 20, 1 }, 65536 + 1 },
        { "procedure by click", { -1, -1, -2 }, { 20, 1 }, 65536 + 1 },
        { "reply that is not there", { '3' }, { 1 }, 65536 + 2 },
        { "keys past the options", { '9', '4', KEY_ESCAPE }, { 1 }, 65536 + 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gMarks.clear();
        int windowsBefore = windowGetCount();
        Program *program = startConversation();
        ASSERT_EQ(_dialogGetDialogDepth(), 0);
        ASSERT_EQ(currentReply(), 0);

        int reply = 0;
        for (size_t index = 0; index < c.moves.size(); index++) {
            int move = c.moves[index];
            EXPECT_EQ(move < 0 ? click(-move - 1) : press(move), -1) << "move " << index;
            if (index + 1 == c.moves.size()) {
                break;
            }
            // Until the last move the dialogue stays open with its two windows.
            ASSERT_EQ(_dialogGetDialogDepth(), 0) << "move " << index;
            EXPECT_EQ(windowGetCount(), windowsBefore + 2);
            // The first option goes to "road" and back ("HELLO" without regard to case).
            if (move == '1' || move == -1) {
                reply = 1 - reply;
            }
            EXPECT_EQ(currentReply(), reply) << "move " << index;
        }
        EXPECT_EQ(_dialogGetDialogDepth(), -1);
        EXPECT_EQ(windowGetCount(), windowsBefore);
        runSlices();
        EXPECT_EQ(gMarks, c.marks);
        EXPECT_EQ(program->flags & PROGRAM_FLAG_WAITING, 0);
        EXPECT_EQ(_dialogGetExitPoint(), c.exitPoint);
        programListFree();
    }
}

// Levels come from scripts: whatever the float, the colour index stays inside the table.
int gMessagePolls;

void countMessagePoll()
{
    gMessagePolls++;
}

// A message shown for a time is shown a frame at a time, not polled as fast as the loop spins:
// half a second of the test clock is some thirty frames of 16 ms.
TEST_F(DialogTest, TimedMessageRunsAFrameAtATime)
{
    compatUseTestClock(1000);
    gMessagePolls = 0;
    tickersAdd(countMessagePoll);
    int windows = windowGetCount();
    EXPECT_EQ(_dialogMessage("The gate is shut.", nullptr, 500), 0);
    tickersRemove(countMessagePoll);
    compatSetTimeProc(nullptr);
    EXPECT_GE(gMessagePolls, 25);
    EXPECT_LE(gMessagePolls, 35);
    EXPECT_EQ(windowGetCount(), windows);
}

TEST(DialogColorTest, ScriptLevelsAreHeldToFiveBits)
{
    struct Case {
        float level;
        int bits;
    };

    const Case cases[] = { { 0.5f, 15 }, { 1.0f, 31 }, { 2.0f, 31 }, { -1.0f, 0 }, { INFINITY, 31 },
        { -INFINITY, 0 }, { NAN, 0 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        dialogSetReplyColor(c.level, c.level, 0.0f);
        dialogSetOptionColor(0.0f, c.level, c.level);
        EXPECT_EQ(gDialogReplyColorR, c.bits);
        EXPECT_EQ(gDialogReplyColorG, c.bits);
        EXPECT_EQ(gDialogOptionColorG, c.bits);
        EXPECT_EQ(gDialogOptionColorB, c.bits);
    }
    _replyRGBset = 0;
    _optionRGBset = 0;
}

}  // namespace
