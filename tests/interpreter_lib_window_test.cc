/*
 * Runs small assembled scripts through the interpreter's window opcodes and checks the windows,
 * buttons and regions they leave behind. A test writes opcodes into an IntAssembler; run() loads
 * and starts the program, gives it a few slices and fails on a script error. Results come back
 * directly from gManagedWindows and through gMarks, to which the mark opcode appends integers
 * popped from the script's stack. The fixture sets the screen size before the window system starts
 * and the layer mode after it, so script positions grow by 1.6, from 640x480 to 1024x768.
 */
#include <climits>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debug_capture.h"
#include "fatal.h"
#include "int_assembler.h"
#include "interpreter.h"
#include "interpreter_lib.h"
#include "managed_window.h"
#include "mouse.h"
#include "region.h"
#include "window_manager.h"
#include "window_manager_fixture.h"

namespace {

constexpr uint16_t OP_CREATE_WIN = 0x8062;
constexpr uint16_t OP_SELECT = 0x8064;
constexpr uint16_t OP_FILL_RECT = 0x8069;
constexpr uint16_t OP_ADD_REGION = 0x807F;
constexpr uint16_t OP_ADD_REGION_FLAG = 0x8080;
constexpr uint16_t OP_ADD_REGION_PROC = 0x8081;
constexpr uint16_t OP_ADD_REGION_RIGHT_PROC = 0x8082;
constexpr uint16_t OP_DELETE_REGION = 0x8083;
constexpr uint16_t OP_ACTIVATE_REGION = 0x8084;
constexpr uint16_t OP_CHECK_REGION = 0x8085;
constexpr uint16_t OP_ADD_BUTTON = 0x8086;
constexpr uint16_t OP_LIB_WINDOW_TEST_MARK = 0x82F3;  // records the value on top of the stack

// An opcode handler receives just the Program, so the marks are kept outside the fixture. Entries
// stand in execution order, and a test clears them before each step whose marks it compares.
std::vector<int> gMarks;

void opLibWindowTestMark(Program *program)
{
    gMarks.push_back(programStackPopInteger(program));
}

// A type of its own, so that setLayerMode swallows the intercepted exit while a different
// exception still fails the test.
struct ExitThrown : std::runtime_error {
    ExitThrown()
        : std::runtime_error("exit")
    {
    }
};

// An exit procedure must not return to the code that asked for the exit, so this one leaves by
// unwinding to the catch in setLayerMode.
[[noreturn]] void throwOnExit(int status)
{
    (void)status;
    throw ExitThrown();
}

// Script windows at 1024 x 768: the screen is the test screen, and the layer takes its mode's
// resolution from start-up, which stops at the window system already running.
class InterpreterLibWindowTest : public WindowManagerFixture {
protected:
    static constexpr int MODE_1024_768 = 9;
    static constexpr int MODE_640_480 = 1;

    void SetUp() override
    {
        // The handlers outlive a single test, so one registration serves the whole process. The
        // mark opcode is added after the stock handlers.
        static bool registered = false;
        if (!registered) {
            interpreterRegisterOpcodeHandlers();
            interpreterRegisterOpcode(OP_LIB_WINDOW_TEST_MARK, opLibWindowTestMark);
            registered = true;
        }
        // Set before the base SetUp, which brings up the window system on a screen of this size.
        gTestScreenWidth = 1024;
        gTestScreenHeight = 768;
        WindowManagerFixture::SetUp();
        setLayerMode(MODE_1024_768);
        // Start-up is cut short by an exception, so check that the mode's resolution was stored
        // before it. The scaled numbers in the tests depend on it.
        ASSERT_EQ(_windowGetXres(), 1024);
        ASSERT_EQ(_windowGetYres(), 768);
        mouseShowCursor();
        gMarks.clear();
    }

    void TearDown() override
    {
        // Programs go first, while the windows made by their scripts still exist; the window
        // system itself goes last.
        programListFree();
        _windowClose();
        WindowManagerFixture::TearDown();
        // The mode and the screen size are globals, so they are set back to small values for tests
        // that run later in the same process.
        setLayerMode(MODE_640_480);
        gTestScreenWidth = 160;
        gTestScreenHeight = 120;
    }

    // Calls the layer's start-up for its effect on the resolution and turns its exit into a caught
    // exception. The exit procedure is cleared afterwards, so a later fatal exit does not throw
    // ExitThrown where nothing catches it.
    static void setLayerMode(int mode)
    {
        fatalSetExitProc(throwOnExit);
        try {
            _initWindow(mode, 0);
        } catch (const ExitThrown &) {
        }
        fatalSetExitProc(nullptr);
    }

    // Returns the program still loaded; TearDown frees the program list. A null program is
    // reported with EXPECT because ASSERT macros need a function that returns void.
    Program *run(IntAssembler &a)
    {
        Program *program = a.load("lib.int");
        EXPECT_NE(program, nullptr);
        runProgram(program);
        runSlices();
        EXPECT_EQ(program->flags & PROGRAM_FLAG_ERROR, 0) << mLog.text();
        return program;
    }

    static void runSlices()
    {
        // A fixed number of turns, since a script may loop forever, as the region script does.
        for (int tick = 0; tick < 5; tick++) {
            _updatePrograms();
        }
    }

    // Looks a window up by exact, case-sensitive name. Slots whose window is -1 are free and are
    // skipped before their name is read. Returns null if no open window matches, which the
    // overflow test accepts as a refusal.
    static ManagedWindow *find(const char *name)
    {
        for (ManagedWindow &managedWindow : gManagedWindows) {
            if (managedWindow.window != -1 && name == std::string(managedWindow.name)) {
                return &managedWindow;
            }
        }
        return nullptr;
    }

    DebugCapture mLog;
};

TEST_F(InterpreterLibWindowTest, PositionsScaleFrom640x480RoundingUp)
{
    IntAssembler a;
    a.op(OP_CREATE_WIN, { "main", 0, 0, 640, 480 });
    a.op(OP_CREATE_WIN, { "dot", 1, 1, 1, 1 });
    a.op(OP_CREATE_WIN, { "odd", 101, 51, 320, 240 });
    a.op(OP_SELECT, { "odd" });
    a.op(OP_ADD_BUTTON, { "ok", 101, 51, 64, 48 });
    // The last operand counts the values before it: the name and three x, y pairs make 7. The
    // square in the region test has four pairs and so passes 9.
    a.op(OP_ADD_REGION, { "tri", 0, 0, 640, 0, 320, 480, 7 });
    // Fill rectangles are the window's own pixels, never scaled.
    a.op(OP_FILL_RECT, { 2, 3, 4, 5, 1, 1, 1 });
    a.op(OP_STOP_PROGRAM);
    run(a);

    struct Case {
        const char *name;
        int y, width, height;  // the window manager places left edges itself
    };

    const Case cases[] = {
        { "main", 0, 1024, 768 }, { "dot", 2, 2, 2 },  // 1.6 up to 2
        { "odd", 82, 512, 384 },                       // 81.6 rounded up
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ManagedWindow *managedWindow = find(c.name);
        ASSERT_NE(managedWindow, nullptr);
        Rect rect;
        ASSERT_EQ(windowGetRect(managedWindow->window, &rect), 0);
        EXPECT_EQ(rect.top, c.y);
        EXPECT_EQ(windowGetWidth(managedWindow->window), c.width);
        EXPECT_EQ(windowGetHeight(managedWindow->window), c.height);
    }

    ManagedWindow *odd = find("odd");
    ASSERT_NE(odd, nullptr);
    ASSERT_EQ(odd->buttonCount, 1);
    // Button positions and sizes are scaled like window ones, but relative to the window: 101 *
    // 1.6 = 161.6 gives 162, whatever the window's own left edge is.
    const ManagedButton &button = odd->buttons[0];
    EXPECT_EQ(button.x, 162);  // 161.6
    EXPECT_EQ(button.y, 82);
    EXPECT_EQ(button.width, 103);  // 102.4
    EXPECT_EQ(button.height, 77);  // 76.8

    ASSERT_EQ(odd->regionCount, 1);
    Region *region = odd->regions[0];
    ASSERT_NE(region, nullptr);
    // Popped from the last point to the first, and closed by a copy of the first added.
    ASSERT_EQ(region->count, 4);
    // Points are scaled but not clipped to the window: x 640 becomes 1024 although the window is
    // 512 wide. The script's last point, (320, 480), is added first as (512, 768) and so also
    // closes the outline.
    const int points[4][2] = { { 512, 768 }, { 1024, 0 }, { 0, 0 }, { 512, 768 } };
    for (int index = 0; index < 4; index++) {
        EXPECT_EQ(region->points[index].x, points[index][0]) << index;
        EXPECT_EQ(region->points[index].y, points[index][1]) << index;
    }

    unsigned char *buffer = windowGetBuffer(odd->window);
    int width = windowGetWidth(odd->window);
    // The fill covers columns 2 to 5 and rows 3 to 7. Its top left pixel must have the colour,
    // while the pixel to its left and the one in row 3 + 5 = 8 must not.
    EXPECT_EQ(buffer[3 * width + 2], _colorTable[0x7FFF]);
    EXPECT_NE(buffer[3 * width + 1], _colorTable[0x7FFF]);
    EXPECT_NE(buffer[8 * width + 2], _colorTable[0x7FFF]);
}

TEST_F(InterpreterLibWindowTest, HostilePositionsDoNotOverflow)
{
    // Each row strains a different sum or product: INT_MAX + 10 at the right edge, INT_MIN * 1.6
    // for the top, both sizes at once, and a left edge and width that cancel out to 0.
    const int values[][4] = { { INT_MAX, 0, 10, 10 }, { 0, INT_MIN, 10, 10 },
        { 0, 0, INT_MAX, INT_MAX }, { -INT_MAX, 0, INT_MAX, 10 } };
    for (const auto &v : values) {
        SCOPED_TRACE(std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2])
            + " " + std::to_string(v[3]));
        mLog.clear();
        IntAssembler a;
        a.op(OP_CREATE_WIN, { "huge", v[0], v[1], v[2], v[3] });
        a.op(OP_STOP_PROGRAM);
        Program *program = a.load("huge.int");
        ASSERT_NE(program, nullptr);
        _interpret(program, -1);
        // Refused, or made and kept on the screen; the sanitizers watch the arithmetic.
        ManagedWindow *huge = find("huge");
        if (huge != nullptr) {
            Rect rect;
            ASSERT_EQ(windowGetRect(huge->window, &rect), 0);
            // Right and bottom are tested as inclusive edges, so 1023 and 767 are the largest
            // values accepted.
            EXPECT_TRUE(rect.left >= 0 && rect.top >= 0 && rect.right < 1024 && rect.bottom < 768);
            // The name is used again in the next round, so the window must be gone or find() could
            // return the old one.
            _deleteWindow("huge");
        }
        // This program is interpreted directly instead of through run(), so the test frees it
        // itself.
        programFree(program);
    }
}

TEST_F(InterpreterLibWindowTest, RegionsAddedFromScripts)
{
    IntAssembler a;
    a.procedure("start");
    std::vector<int> procs;
    // Declared before the code that names them, because the region opcodes need their indexes; the
    // bodies follow after the main loop.
    for (int index = 0; index < 6; index++) {
        procs.push_back(a.procedure("p" + std::to_string(index)));
    }
    a.op(OP_CREATE_WIN, { "main", 0, 0, 640, 480 }).op(OP_SELECT, { "main" });
    // A square from (64, 48) to (128, 96): (103, 77) to (205, 154) on the layer.
    a.op(OP_ADD_REGION, { "square", 64, 48, 128, 48, 128, 96, 64, 96, 9 });
    // on, off, press, release; then the right button's press and release.
    a.op(OP_ADD_REGION_PROC, { "square", procs[0], procs[1], procs[2], procs[3] });
    a.op(OP_ADD_REGION_RIGHT_PROC, { "square", procs[4], procs[5] });
    a.op(OP_ADD_REGION_FLAG, { "square", 0 });
    // Marks 1, as region names match without regard to case. The unknown name below marks 0 and
    // raises no error.
    a.op(OP_CHECK_REGION, { "SQUARE" }).op(OP_LIB_WINDOW_TEST_MARK);
    a.op(OP_CHECK_REGION, { "circle" }).op(OP_LIB_WINDOW_TEST_MARK);
    // Event 5 runs the right button's press procedure, p4, whose body marks 10 + 4 = 14.
    a.op(OP_ACTIVATE_REGION, { "square", 5 });
    // Loops without end so that the program is still there to run its region procedures when the
    // pointer moves after run() has returned.
    IntAssembler::Label loop = a.here();
    a.op(OP_NOOP).jump(loop);
    a.beginProcedure("start").endProcedure();
    for (int index = 0; index < 6; index++) {
        a.beginProcedure("p" + std::to_string(index))
            .op(OP_LIB_WINDOW_TEST_MARK, { 10 + index })
            .endProcedure();
    }
    run(a);
    EXPECT_EQ(gMarks, (std::vector<int> { 1, 0, 14 }));

    ManagedWindow *main = find("main");
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(main->regionCount, 1);
    Region *region = main->regions[0];
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->minX, 103);
    EXPECT_EQ(region->minY, 77);
    EXPECT_EQ(region->maxX, 205);
    EXPECT_EQ(region->maxY, 154);

    // The pointer at layer positions: inside the scaled square runs "on", outside "off".
    const struct {
        int x, y;
        std::vector<int> marks;
    } moves[] = { { 150, 110, { 10 } }, { 210, 110, { 11 } }, { 104, 153, { 10 } } };

    // Order matters, as each move crosses the border. The square spans x 103 to 205 and y 77 to
    // 154, so (150, 110) enters, (210, 110) leaves and (104, 153) enters again near a corner.
    // Exactly one mark per move shows that a procedure does not repeat while the pointer rests.
    for (const auto &move : moves) {
        SCOPED_TRACE(std::to_string(move.x) + "," + std::to_string(move.y));
        gMarks.clear();
        _mouse_set_position(move.x, move.y);
        _checkAllRegions();
        runSlices();
        EXPECT_EQ(gMarks, move.marks);
    }

    // -1 deletes every region of the program's window.
    IntAssembler remove;
    // A second program selects the window by name, while the first one is still looping, and
    // clears the regions the first one added.
    remove.op(OP_SELECT, { "main" }).op(OP_DELETE_REGION, { -1 });
    remove.op(OP_CHECK_REGION, { "square" }).op(OP_LIB_WINDOW_TEST_MARK);
    remove.op(OP_STOP_PROGRAM);
    gMarks.clear();
    run(remove);
    EXPECT_EQ(gMarks, (std::vector<int> { 0 }));
}

}  // namespace
