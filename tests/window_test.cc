#include "window.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "button.h"
#include "color.h"
#include "debug_capture.h"
#include "game.h"
#include "input.h"
#include "int_assembler.h"
#include "interpreter.h"
#include "interpreter_lib.h"
#include "managed_window.h"
#include "mouse.h"
#include "region.h"
#include "window_manager_fixture.h"

namespace {

constexpr uint16_t OP_WINDOW_TEST_MARK = 0x82F0;  // records the value on top of the stack

std::vector<int> gMarks;
std::vector<std::pair<void *, int>> gCallbacks;

void opWindowTestMark(Program *program)
{
    gMarks.push_back(programStackPopInteger(program));
}

void recordCallback(void *userData, int event)
{
    gCallbacks.push_back({ userData, event });
}

// Every glyph a solid 4 x 6 block, letters one pixel apart.
FonFont blockFont()
{
    FonFont font;
    font.lineHeight = 6;
    font.letterSpacing = 1;
    for (int glyph = 0; glyph < 256; glyph++) {
        font.glyphs.push_back(fonGlyph(std::vector<std::string>(6, "####")));
    }
    return font;
}

class WindowTest : public WindowManagerFixture {
protected:
    void SetUp() override
    {
        static bool registered = false;
        if (!registered) {
            interpreterRegisterOpcodeHandlers();
            interpreterRegisterOpcode(OP_WINDOW_TEST_MARK, opWindowTestMark);
            intLibRegisterProgramDeleteCallback(_removeProgramReferences_3);
            registered = true;
        }
        mDir.write("font1.fon", fonFileBytes(blockFont()));
        WindowManagerFixture::SetUp();
        fontSetCurrent(1);
        gMarks.clear();
        gCallbacks.clear();
    }

    void TearDown() override
    {
        programListFree();
        _windowClose();
        WindowManagerFixture::TearDown();
    }

    // A listed program whose procedures "p0" .. "p5" mark 10 .. 15.
    Program *markingProgram(std::vector<int> *procs)
    {
        IntAssembler a;
        a.procedure("start");  // index 0 means no procedure to the windows
        for (int index = 0; index < 6; index++) {
            procs->push_back(a.procedure("p" + std::to_string(index)));
        }
        IntAssembler::Label loop = a.here();
        a.op(OP_NOOP).jump(loop);
        a.beginProcedure("start").endProcedure();
        for (int index = 0; index < 6; index++) {
            a.beginProcedure("p" + std::to_string(index))
                .push(10 + index)
                .op(OP_WINDOW_TEST_MARK)
                .endProcedure();
        }
        Program *program = a.load("marks.int");
        EXPECT_NE(program, nullptr);
        runProgram(program);
        return program;
    }

    static void runSlices()
    {
        for (int tick = 0; tick < 5; tick++) {
            _updatePrograms();
        }
    }

    std::vector<unsigned char> pixels(int slot)
    {
        int window = gManagedWindows[slot].window;
        unsigned char *buffer = windowGetBuffer(window);
        return std::vector<unsigned char>(
            buffer, buffer + windowGetWidth(window) * windowGetHeight(window));
    }
};

TEST_F(WindowTest, SlotsNamesAndLimits)
{
    EXPECT_EQ(_createWindow("main", 0, 0, 40, 30, 0, 0), 0);
    EXPECT_EQ(_createWindow("other", 40, 0, 40, 30, 0, 0), 1);
    int oldWindow = gManagedWindows[0].window;
    EXPECT_EQ(_createWindow("MAIN", 0, 0, 20, 20, 0, 0), 0);  // replaced in its slot
    EXPECT_EQ(gManagedWindows[0].width, 20);
    EXPECT_EQ(
        windowGetWindow(oldWindow) != nullptr && oldWindow != gManagedWindows[0].window, false);
    EXPECT_EQ(gManagedWindows[0].flags & 0x101, 0x101);
    EXPECT_EQ(gCurrentManagedWindowIndex, -1);  // creation selects nothing

    // Names are cut to 31 characters, never past the slot.
    std::string longName(200, 'n');
    int slot = _createWindow(longName.c_str(), 0, 0, 8, 8, 0, 0);
    ASSERT_EQ(slot, 2);
    EXPECT_EQ(std::string(gManagedWindows[slot].name), std::string(31, 'n'));

    for (int index = 3; index < MANAGED_WINDOW_COUNT; index++) {
        EXPECT_EQ(_createWindow(("w" + std::to_string(index)).c_str(), 0, 0, 4, 4, 0, 0), index);
    }
    EXPECT_EQ(_createWindow("seventeenth", 0, 0, 4, 4, 0, 0), -1);
    EXPECT_EQ(_createWindow("w9", 0, 0, 4, 4, 0, 0), 9);  // a live name is still replaced

    EXPECT_EQ(_selectWindow("other"), 1);
    EXPECT_EQ(_windowWidth(), 40);
    EXPECT_EQ(_deleteWindow("other"), 1);
    EXPECT_EQ(_deleteWindow("other"), 0);
    EXPECT_EQ(_selectWindow("other"), -1);
    EXPECT_EQ(_selectWindowID(16), 0);
    EXPECT_EQ(_selectWindowID(-1), 0);
    EXPECT_EQ(_selectWindowID(1), 0);  // free
    EXPECT_EQ(_windowWidth(), 0);      // the current slot is free now
    EXPECT_EQ(_windowGetBuffer(), nullptr);
    EXPECT_EQ(_windowOutput((char *)"x"), 0);
    EXPECT_EQ(_windowDraw(), 0);
}

TEST_F(WindowTest, WindowStack)
{
    _createWindow("A", 0, 0, 10, 10, 0, 0);
    _createWindow("B", 10, 0, 10, 10, 0, 0);
    ASSERT_EQ(_selectWindow("A"), 0);
    EXPECT_EQ(_pushWindow("B"), 1);
    EXPECT_EQ(_pushWindow("A"), 0);
    EXPECT_EQ(_pushWindow("B"), 1);
    EXPECT_EQ(gCurrentManagedWindowIndex, 1);
    EXPECT_EQ(_popWindow(), 0);
    EXPECT_EQ(gCurrentManagedWindowIndex, 0);
    EXPECT_EQ(_popWindow(), 1);
    EXPECT_EQ(_popWindow(), -1);
    EXPECT_EQ(_pushWindow("missing"), -1);
}

// Each push remembers the window current before it, so sixteen windows pushed in turn from
// none fill the stack with sixteen different entries: no current window, then slots 0 to 14.
TEST_F(WindowTest, WindowStackRefusesASeventeenthEntry)
{
    for (int slot = 0; slot < MANAGED_WINDOW_COUNT; slot++) {
        ASSERT_EQ(_createWindow(("w" + std::to_string(slot)).c_str(), 0, 0, 4, 4, 0, 0), slot);
    }
    ASSERT_EQ(gCurrentManagedWindowIndex, -1);
    for (int slot = 0; slot < 16; slot++) {
        ASSERT_EQ(_pushWindow(("w" + std::to_string(slot)).c_str()), slot);
    }
    EXPECT_EQ(_pushWindow("w3"), -1) << "sixteen entries held";
    EXPECT_EQ(gCurrentManagedWindowIndex, 15) << "a refused push selects nothing";

    for (int slot = 14; slot >= 0; slot--) {
        ASSERT_EQ(_popWindow(), slot);
        ASSERT_EQ(gCurrentManagedWindowIndex, slot);
    }
    EXPECT_EQ(_popWindow(), -1) << "the first entry held no window";
    EXPECT_EQ(gCurrentManagedWindowIndex, 0);
    EXPECT_EQ(_popWindow(), -1) << "empty";

    // Room again after the pops.
    EXPECT_EQ(_pushWindow("w7"), 7);
}

TEST_F(WindowTest, WordWrap)
{
    // Each letter is 4 wide with 1 between: "aaa b" needs 24.
    struct WrapCase {
        const char *text;
        int width;
        std::vector<std::string> lines;
    };

    const WrapCase cases[] = {
        { "aaa bbb", 26, { "aaa", "bbb" } },
        { "aaa bbb", 100, { "aaa bbb" } },
        { "one\ntwo", 100, { "one", "two" } },
        { "abcdefgh", 14, { "abc", "def", "gh" } },  // no space: cut after what fits
        { "ab   cd", 10, { "ab", "cd" } },           // spaces after a break are skipped
        { "abc", 2, { "a", "b", "c" } },             // not even one letter fits
        { "", 10, {} },
    };
    for (const WrapCase &test : cases) {
        SCOPED_TRACE(std::string(test.text) + " in " + std::to_string(test.width));
        int count = -1;
        char **lines = _windowWordWrap(test.text, test.width, 0, &count);
        std::vector<std::string> got;
        for (int index = 0; index < count; index++) {
            got.push_back(lines[index]);
        }
        EXPECT_EQ(got, test.lines);
        _windowFreeWordList(lines, count);
    }
}

TEST_F(WindowTest, PrintingIsCutToTheWindow)
{
    int slot = _createWindow("text", 0, 0, 30, 20, 0, 0);
    int window = gManagedWindows[slot].window;
    const int color = 77;
    char text[] = "abcdef";  // 29 wide

    // Below maxY: nothing.
    windowFill(window, 0, 0, 30, 20, 0);
    _windowPrintBuf(window, text, 6, 30, 5, 0, 0, color, 0);
    EXPECT_EQ(pixels(slot), std::vector<unsigned char>(600, 0));

    // Right justification of a box wider than the width shows its right end.
    windowFill(window, 0, 0, 30, 20, 0);
    _windowPrintBuf(window, text, 6, 9, 100, 0, 0, color, 1);
    std::vector<unsigned char> shown = pixels(slot);
    // The box is 30 wide (each letter with its spacing): columns 0..8 show box columns
    // 21..29, the end of 'e', the gap, 'f' and the spacing after it.
    const unsigned char row[10] = { color, color, color, 0, color, color, color, color, 0, 0 };
    EXPECT_EQ(std::vector<unsigned char>(shown.begin(), shown.begin() + 10),
        std::vector<unsigned char>(row, row + 10));

    // A box narrower than the width: left, right or centred in it (other values are left).
    struct Placement {
        int justification;
        int width;
        int flags;
        int left;  // first column of the box: "ab" with its spacing is 10 wide, 11 with the
                   // shadow, which leaves the top row alone
    };

    const Placement placements[] = {
        { 0, 20, 0, 3 },
        { 1, 20, 0, 13 },
        { 2, 20, 0, 8 },
        { 1, 19, 0, 12 },
        { 2, 19, 0, 7 },  // (19 - 10) / 2 rounds down
        { 3, 20, 0, 3 },
        { 1, 20, 0x10000, 12 },
        { 2, 21, 0x10000, 8 },
    };
    char ab[] = "ab";
    for (const Placement &p : placements) {
        SCOPED_TRACE(testing::Message()
            << "justification " << p.justification << " width " << p.width << " flags " << p.flags);
        windowFill(window, 0, 0, 30, 20, 0);
        _windowPrintBuf(window, ab, 2, p.width, 100, 3, 1, color | p.flags, p.justification);
        shown = pixels(slot);
        std::string row;
        for (int x = 0; x < 30; x++) {
            row += shown[1 * 30 + x] != 0 ? '#' : '.';
        }
        std::string expected(30, '.');
        expected.replace((size_t)p.left, 4, "####");
        expected.replace((size_t)p.left + 5, 4, "####");
        EXPECT_EQ(row, expected);
    }

    // Hostile positions on every side stay inside the buffer (ASan watches).
    const int places[][2] = { { -20, -3 }, { 25, 17 }, { -1000, 0 }, { 0, -1000 }, { 29, 19 },
        { 1 << 30, 0 }, { 0, 1 << 30 }, { -(1 << 30), -(1 << 30) } };
    for (const auto &place : places) {
        for (int justification = 0; justification < 4; justification++) {
            _windowPrintBuf(window, text, 6, 40, 1 << 30, place[0], place[1], color, justification);
            _windowPrintBuf(window, text, 6, 40, 1 << 30, place[0], place[1],
                color | WINDOW_TEXT_NO_FILL | 0x10000, justification);
        }
    }
    windowFill(window, 0, 0, 30, 20, 0);
    _windowPrintBuf(window, text, 6, 40, 100, -10, -2, color, 0);
    shown = pixels(slot);
    EXPECT_EQ(shown[0], color);  // box column 10 = 'c', row 2

    // Wrapped output draws only the lines that fit the height.
    windowFill(window, 0, 0, 30, 20, 0);
    char twoLines[] = "aaa bbb";
    _windowWrapLine(window, twoLines, 26, 6, 0, 0, color, 0);
    shown = pixels(slot);
    EXPECT_EQ(shown[0], color);
    EXPECT_EQ(shown[6 * 30], 0);
}

TEST_F(WindowTest, TextAttributesAndColours)
{
    _colorTable[(31 << 10) | (15 << 5)] = 123;
    windowSetTextColor(1.0f, 0.5f, 0.0f);
    EXPECT_EQ(windowGetTextColor(), 123);
    _colorTable[(31 << 10) | (15 << 5)] = 124;  // the index follows the palette
    EXPECT_EQ(windowGetTextColor(), 124);
    windowSetTextColor(7.0f, -3.0f, 0.0f);  // held to the range
    EXPECT_EQ(windowGetTextColor(), _colorTable[31 << 10]);
    windowResetTextAttributes();
    EXPECT_EQ(windowGetTextFlags(), 0x2010000);
    EXPECT_EQ(windowGetTextColor(), _colorTable[0x7FFF]);
}

TEST_F(WindowTest, ButtonsRunTheirProceduresAndCallbacks)
{
    std::vector<int> procs;
    Program *program = markingProgram(&procs);
    int slot = _createWindow("buttons", 0, 0, 100, 60, 0, 0);
    EXPECT_EQ(_windowAddButton("ok", 10, 10, 30, 20, 0), 0);  // no current window
    _selectWindowID(slot);
    ASSERT_EQ(_windowAddButton("ok", 10, 10, 30, 20, 0), 1);
    ASSERT_EQ(_windowAddButton("OK", 12, 10, 30, 20, 0), 1);  // replaced in place
    EXPECT_EQ(gManagedWindows[slot].buttonCount, 1);
    EXPECT_EQ(gManagedWindows[slot].buttons[0].x, 12);
    ASSERT_NE(gManagedWindows[slot].buttons[0].btn, -1);
    EXPECT_EQ(_windowAddButtonText("ok", "go"), 1);

    // Entering runs the on procedure; a press with no press procedure runs nothing but still
    // calls the callback.
    ASSERT_EQ(_windowAddButtonProc("ok", program, procs[2], procs[3], 0, procs[1]), 1);
    int data = 0;
    ASSERT_EQ(_windowAddButtonCfunc("ok", recordCallback, &data), 1);
    _mouse_set_position(20, 15);
    _win_check_all_buttons();
    runSlices();
    EXPECT_EQ(gMarks, (std::vector<int> { 12 }));
    gMarks.clear();
    _win_button_press_and_release(gManagedWindows[slot].buttons[0].btn);
    runSlices();
    EXPECT_EQ(gMarks, (std::vector<int> { 11 }));
    EXPECT_EQ(gCallbacks,
        (std::vector<std::pair<void *, int>> { { &data, 2 }, { &data, 0 }, { &data, 1 } }));

    // Flag 0x2: clicks reset the button instead.
    gMarks.clear();
    gCallbacks.clear();
    _windowSetButtonFlag("ok", 0x2);
    _win_button_press_and_release(gManagedWindows[slot].buttons[0].btn);
    runSlices();
    EXPECT_TRUE(gMarks.empty());
    EXPECT_TRUE(gCallbacks.empty());

    // A freed program is forgotten by its buttons.
    _windowAddButton("two", 50, 10, 20, 20, BUTTON_TRANSPARENT);
    _windowAddButtonProc("two", program, 1, 2, 3, 4);
    programListFree();
    for (int index = 0; index < gManagedWindows[slot].buttonCount; index++) {
        const ManagedButton &button = gManagedWindows[slot].buttons[index];
        EXPECT_EQ(button.program, nullptr);
        EXPECT_EQ(button.procs[0] | button.procs[1] | button.procs[2] | button.procs[3], 0);
    }

    EXPECT_EQ(_windowDeleteButton("missing"), 0);
    EXPECT_EQ(_windowDeleteButton("ok"), 1);
    EXPECT_EQ(gManagedWindows[slot].buttonCount, 1);
    EXPECT_EQ(_windowDeleteButton(nullptr), 1);
    EXPECT_EQ(_windowDeleteButton(nullptr), 0);  // no buttons left
}

TEST_F(WindowTest, RegionsActivationAndThePointer)
{
    std::vector<int> procs;
    Program *program = markingProgram(&procs);
    int slot = _createWindow("regions", 20, 20, 100, 60, 0, 0);
    _selectWindowID(slot);
    ASSERT_EQ(_windowStartRegion(4), 1);
    _windowAddRegionPoint(0, 0, true);
    _windowAddRegionPoint(10, 0, true);
    _windowAddRegionPoint(10, 10, true);
    _windowAddRegionPoint(0, 10, true);
    ASSERT_EQ(_windowEndRegion(), 1);
    ASSERT_EQ(_windowAddRegionName("square"), 1);
    EXPECT_EQ(_windowCheckRegionExists("SQUARE"), 1);
    EXPECT_EQ(_windowCheckRegionExists("circle"), 0);
    // on, off, press, release.
    ASSERT_EQ(_windowAddRegionProc("square", program, procs[2], procs[3], procs[0], procs[1]), 1);
    ASSERT_EQ(_windowAddRegionRightProc("square", program, procs[4], procs[5]), 1);

    // The activation-event table: 0..3 left, 5 and 6 right, the rest nothing.
    const int expected[] = { 10, 11, 12, 13, -1, 14, 15, -1, -1 };
    for (int event = 0; event < 9; event++) {
        SCOPED_TRACE("event " + std::to_string(event));
        gMarks.clear();
        EXPECT_EQ(_windowActivateRegion("square", event), 1);
        runSlices();
        EXPECT_EQ(gMarks,
            expected[event] == -1 ? std::vector<int> {} : std::vector<int> { expected[event] });
    }
    EXPECT_EQ(_windowActivateRegion("circle", 0), 0);

    // The pointer: entering runs on, a press inside runs press, leaving runs off.
    gMarks.clear();
    _mouse_set_position(25, 25);
    _checkAllRegions();
    runSlices();
    EXPECT_EQ(gMarks, (std::vector<int> { 12 }));
    gMarks.clear();
    _checkAllRegions();
    runSlices();
    EXPECT_TRUE(gMarks.empty());  // still inside: nothing new
    _mouse_set_position(80, 60);
    _checkAllRegions();
    runSlices();
    EXPECT_EQ(gMarks, (std::vector<int> { 13 }));

    // Replacing a name deletes the older region; a freed program is forgotten.
    _windowStartRegion(0);
    _windowAddRegionPoint(50, 50, false);
    _windowEndRegion();
    int deleted = gManagedWindows[slot].regionsDeleted;
    _windowAddRegionName("square");
    EXPECT_EQ(gManagedWindows[slot].regionsDeleted, deleted + 1);
    _windowAddRegionProc("square", program, 1, 2, 3, 4);
    programListFree();
    for (int index = 0; index < gManagedWindows[slot].regionCount; index++) {
        Region *region = gManagedWindows[slot].regions[index];
        if (region != nullptr) {
            EXPECT_EQ(region->program, nullptr);
            EXPECT_EQ(region->procs[0] | region->procs[1] | region->procs[2] | region->procs[3], 0);
        }
    }
    EXPECT_EQ(_windowDeleteRegion("square"), 1);
    EXPECT_EQ(_windowDeleteRegion("square"), 0);
    EXPECT_EQ(_windowDeleteRegion(nullptr), 1);
    EXPECT_EQ(gManagedWindows[slot].regionCount, 0);
}

TEST_F(WindowTest, KeyFiltersAndTheQuitRequest)
{
    _windowAddInputFunc([](int key) { return key == 'x'; });
    _windowAddInputFunc([](int key) { return key == 'y'; });
    for (int key : { 'x', 'y', 'z' }) {
        enqueueInputEvent(key);
    }
    EXPECT_EQ(_getInput(), -1);
    EXPECT_EQ(_getInput(), -1);
    EXPECT_EQ(_getInput(), 'z');

    // While a quit is requested the answer alternates, Escape first.
    _game_user_wants_to_quit = 2;
    EXPECT_EQ(_getInput(), 27);
    EXPECT_EQ(_getInput(), -1);
    EXPECT_EQ(_getInput(), 27);
    _game_user_wants_to_quit = 0;
}

TEST(WindowInitDeathTest, StartUpFailureShowsItsMessageAndExitsWithOne)
{
    // A folder without text fonts.
    TempDir dir;
    ScopedChdir chdir(dir.path());
    EXPECT_EXIT(
        {
            windowManagerSetMessageBoxProc(
                [](const char *text) { fprintf(stderr, "message box: %s", text); });
            _initWindow(1, 0);
        },
        testing::ExitedWithCode(1),
        "message box: Couldn't find/load text fonts\n"
        "ashvale: Couldn't find/load text fonts \\(status 1\\)");
}

}  // namespace
