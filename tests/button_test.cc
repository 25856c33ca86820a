/*
 * Drives the button code the way a mouse would and compares the codes it returns, the procedures
 * it calls and the pixels it draws. The fixture opens a window and makes buttons with the codes
 * 100 (enter), 101 (exit), 102 (down) and 103 (up). A poll places the cursor, feeds in the mouse
 * button state and returns the code of one button check, or -1 for none. Codes that arrive outside
 * a poll are read from the input queue, procedure calls are logged in gCalls, and one pixel of the
 * window buffer tells which image is shown. Time moves only when a test adds to gFakeNow.
 */
#include "button.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input.h"
#include "mouse.h"
#include "window_manager_fixture.h"

namespace {

// A screen point is window position plus button position plus an offset: the default button covers
// 20 + 10 = 30 up to 41 in both x and y.
constexpr int kWindowX = 20;
constexpr int kWindowY = 20;
constexpr int kButtonX = 10;  // window coordinates
constexpr int kButtonY = 10;
constexpr int kButtonSize = 12;

// Distinct image contents per state.
constexpr unsigned char kNormal = 10;
constexpr unsigned char kPressed = 20;
constexpr unsigned char kHover = 30;
constexpr unsigned char kDisabledNormal = 40;
constexpr unsigned char kDisabledPressed = 50;
constexpr unsigned char kDisabledHover = 60;

// Milliseconds as the mouse code sees them through fakeClock. The value stands still until a test
// adds to it, so the repeats of a held button come at chosen moments.
unsigned int gFakeNow = 100000;
// Procedure calls in the order they came. Being global, the list outlives a test, which is why
// SetUp clears it.
std::vector<std::string> gCalls;

unsigned int fakeClock()
{
    return gFakeNow;
}

void logProc(const char *name, int buttonId, int code)
{
    // A down call on button 1 with code 102 is kept as "down:1:102", so a whole series of calls
    // can be compared as one list of strings.
    gCalls.push_back(
        std::string(name) + ":" + std::to_string(buttonId) + ":" + std::to_string(code));
}

void enterProc(int id, int code)
{
    logProc("enter", id, code);
}

void exitProc(int id, int code)
{
    logProc("exit", id, code);
}

void downProc(int id, int code)
{
    logProc("down", id, code);
}

void upProc(int id, int code)
{
    logProc("up", id, code);
}

void pressSound(int id, int code)
{
    logProc("pressSound", id, code);
}

void releaseSound(int id, int code)
{
    logProc("releaseSound", id, code);
}

// Six images, each filled with a single value of its own, so that one pixel is enough to tell
// which of them was drawn.
struct Images {
    std::vector<unsigned char> normal, pressed, hover, disabledNormal, disabledPressed,
        disabledHover;

    // One byte per pixel: the default is 12 * 12 = 144 bytes for each image.
    explicit Images(int size = kButtonSize * kButtonSize)
        : normal(size, kNormal)
        , pressed(size, kPressed)
        , hover(size, kHover)
        , disabledNormal(size, kDisabledNormal)
        , disabledPressed(size, kDisabledPressed)
        , disabledHover(size, kDisabledHover)
    {
    }
};

class ButtonTest : public WindowManagerFixture {
protected:
    // The scripted sequences call this again in the middle of a test, so it has to put back
    // everything an earlier round changed, the log and the time included.
    void SetUp() override
    {
        WindowManagerFixture::SetUp();
        gCalls.clear();
        gFakeNow = 100000;
        mouseSetTimeProc(fakeClock);
        mouseShowCursor();
        mWindow = windowCreate(kWindowX, kWindowY, 100, 60, 256, 0);
        ASSERT_NE(mWindow, -1);
        // Parks the cursor at the screen corner, outside the window and with no mouse button down,
        // so that the first move onto a button counts as an enter.
        idle(0, 0);
    }

    void TearDown() override
    {
        // Undone in reverse order of SetUp: the clock goes first, the base fixture last.
        mouseSetTimeProc(nullptr);
        WindowManagerFixture::TearDown();
    }

    // Passing -1 as the window means the fixture's own. The position is in window coordinates, and
    // the four codes are the same for every button made here, so tests with several buttons tell
    // them apart by position or by the id in the log.
    int makeButton(int flags = 0, int x = kButtonX, int y = kButtonY, int window = -1)
    {
        int id = buttonCreate(window == -1 ? mWindow : window, x, y, kButtonSize, kButtonSize, 100,
            101, 102, 103, mImages.normal.data(), mImages.pressed.data(), mImages.hover.data(),
            flags);
        // Disabled images are registered right away, so a later buttonDisable has a picture of its
        // own for the normal, pressed and hover states.
        _win_register_button_disable(id, mImages.disabledNormal.data(),
            mImages.disabledPressed.data(), mImages.disabledHover.data());
        return id;
    }

    // One poll of the button check with the hot spot at a screen point.
    static int poll(int x, int y, int buttons)
    {
        // The position is set directly and the simulated movement is 0, 0, so the cursor is
        // exactly at x, y when the buttons are checked. Moving by a delta would make the result
        // depend on the poll before.
        _mouse_set_position(x, y);
        _mouse_simulate_input(0, 0, buttons);
        return _win_check_all_buttons();
    }

    static int idle(int x, int y)
    {
        return poll(x, y, 0);
    }

    // A pixel of the window buffer near the button's top-left corner, clear of the cursor
    // (a repaint leaves the part under the cursor alone).
    unsigned char shownAt(int x = kButtonX, int y = kButtonY) const
    {
        // One pixel in from the corner: for the default button that is row 11, column 11 of a
        // window 100 wide, index 11 * 100 + 11 = 1111.
        return windowGetBuffer(mWindow)[(y + 1) * windowGetWidth(mWindow) + x + 1];
    }

    // The codes the input queue holds, read without a mouse change.
    static std::vector<int> drainQueue()
    {
        std::vector<int> codes;
        // A fixed number of passes instead of stopping at the first -1, so a gap between two codes
        // does not end the reading early. The results -1 and -2 are dropped; the rest keep their
        // order.
        for (int pass = 0; pass < 50; pass++) {
            int code = inputGetInput();
            if (code != -1 && code != -2) {
                codes.push_back(code);
            }
        }
        return codes;
    }

    Images mImages;
    int mWindow = -1;

public:
    // Public because the setup lambdas reach it through a ButtonTest pointer, which protected
    // access from a test's derived class does not allow. As a member, the mask also outlives the
    // lambda that fills it.
    std::vector<unsigned char> mMask;
};

// Screen points: on the first button, on its right neighbour, inside the window off every
// button, and outside the window.
constexpr int kOnX = kWindowX + kButtonX + 5;
constexpr int kOnY = kWindowY + kButtonY + 5;
// 20 + 10 + 5 + 12 = 47, which is 5 pixels into a second button placed directly to the right of
// the first.
constexpr int kNextX = kOnX + kButtonSize;
// 100 is still inside the window, which spans 20 to 119, but beyond the buttons at the default and
// neighbouring places.
constexpr int kOffX = kWindowX + 80;
constexpr int kOutX = 5;

// One poll: where the cursor is, which mouse buttons are down, and the code that the poll must
// return, -1 for none.
struct Step {
    int x;
    int y;
    int buttons;
    int expected;
};

// A script for one fresh button: flags go into its creation, setup (if there is one) runs before
// the first step, and calls is the complete log expected at the end.
struct Sequence {
    const char *name;
    std::function<void(ButtonTest *, int id)> setup;
    int flags;
    std::vector<Step> steps;
    std::vector<std::string> calls;
};

// Table of polls, one code per poll. The order of the steps matters, since each result depends on
// what the polls before it left behind: a press gives 102 only as long as the enter was already
// reported by an earlier step. In the modal case the new window covers x 0 to 19 and y 100 to 109,
// so it is its modality that silences the button, not its area.
TEST_F(ButtonTest, ScriptedMouseSequencesGiveTheirCodes)
{
    const int L = MOUSE_BUTTON_LEFT;
    const int R = MOUSE_BUTTON_RIGHT;
    std::vector<Sequence> sequences = {
        { "enter once, exit once", nullptr, 0,
            { { kOnX, kOnY, 0, 100 }, { kOnX + 1, kOnY, 0, -1 }, { kOffX, kOnY, 0, 101 },
                { kOffX, kOnY, 0, -1 } },
            {} },
        { "leaving the window gives the exit", nullptr, 0,
            { { kOnX, kOnY, 0, 100 }, { kOutX, kOutX, 0, 101 } }, {} },
        { "click gives down on press and up on release", nullptr, 0,
            { { kOnX, kOnY, 0, 100 }, { kOnX, kOnY, L, 102 }, { kOnX, kOnY, L, -1 },
                { kOnX, kOnY, 0, 103 }, { kOnX, kOnY, 0, -1 } },
            {} },
        { "slide off: down, exit, and no up", nullptr, 0,
            { { kOnX, kOnY, 0, 100 }, { kOnX, kOnY, L, 102 }, { kOffX, kOnY, L, 101 },
                { kOffX, kOnY, 0, -1 }, { kOffX, kOnY, 0, -1 } },
            {} },
        { "toggle switches on release: on, then off", nullptr, BUTTON_TOGGLE,
            { { kOnX, kOnY, 0, 100 }, { kOnX, kOnY, L, -1 }, { kOnX, kOnY, 0, 102 },
                { kOnX, kOnY, L, -1 }, { kOnX, kOnY, 0, 103 } },
            {} },
        { "switch on press", nullptr, BUTTON_TOGGLE | BUTTON_SWITCH_ON_PRESS,
            { { kOnX, kOnY, 0, 100 }, { kOnX, kOnY, L, 102 }, { kOnX, kOnY, 0, -1 },
                { kOnX, kOnY, L, 103 }, { kOnX, kOnY, 0, -1 } },
            {} },
        { "no switch off: the second click changes nothing", nullptr,
            BUTTON_TOGGLE | BUTTON_NO_SWITCH_OFF,
            { { kOnX, kOnY, 0, 100 }, { kOnX, kOnY, L, -1 }, { kOnX, kOnY, 0, 102 },
                { kOnX, kOnY, L, -1 }, { kOnX, kOnY, 0, -1 } },
            {} },
        { "right click falls through without right codes", nullptr, 0,
            { { kOnX, kOnY, 0, 100 }, { kOnX, kOnY, R, -1 }, { kOnX, kOnY, 0, -1 } }, {} },
        { "right codes once set",
            [](ButtonTest *, int id) {
                // Right clicks now have codes of their own, 200 for the press and 201 for the
                // release. Without this call the same polls give -1.
                ASSERT_EQ(buttonSetRightMouseCallbacks(id, 200, 201, nullptr, nullptr), 0);
            },
            0, { { kOnX, kOnY, 0, 100 }, { kOnX, kOnY, R, 200 }, { kOnX, kOnY, 0, 201 } }, {} },
        { "procedures without the code flag: the caller sees nothing",
            [](ButtonTest *, int id) {
                // With procedures set and no BUTTON_CODE_WITH_PROC, the codes go to the procedures
                // and each poll returns -1, so the log is the sole trace of them.
                buttonSetMouseCallbacks(id, enterProc, exitProc, downProc, upProc);
            },
            0,
            { { kOnX, kOnY, 0, -1 }, { kOnX, kOnY, L, -1 }, { kOnX, kOnY, 0, -1 },
                { kOffX, kOnY, 0, -1 } },
            { "enter:1:100", "down:1:102", "up:1:103", "exit:1:101" } },
        { "procedures with the code flag: codes come through",
            [](ButtonTest *, int id) {
                // The same four procedures as in the case above. The flag makes the code reach the
                // procedure and the caller alike.
                buttonSetMouseCallbacks(id, enterProc, exitProc, downProc, upProc);
            },
            BUTTON_CODE_WITH_PROC,
            { { kOnX, kOnY, 0, 100 }, { kOnX, kOnY, L, 102 }, { kOnX, kOnY, 0, 103 } },
            { "enter:1:100", "down:1:102", "up:1:103" } },
        { "mask: no reaction where it is 0",
            [](ButtonTest *test, int id) {
                // Only the left half of the button counts.
                test->mMask.assign(kButtonSize * kButtonSize, 0);
                // Columns 0 to 5 become 1 and 6 to 11 stay 0. The steps poll at column 8, where
                // nothing happens, then at column 2, which gives the enter; going back to column 8
                // counts as leaving although the cursor is still within the button's rectangle.
                for (int y = 0; y < kButtonSize; y++) {
                    for (int x = 0; x < kButtonSize / 2; x++) {
                        test->mMask[y * kButtonSize + x] = 1;
                    }
                }
                buttonSetMask(id, test->mMask.data());
            },
            0,
            { { kWindowX + kButtonX + 8, kOnY, 0, -1 }, { kWindowX + kButtonX + 8, kOnY, L, -1 },
                { kWindowX + kButtonX + 8, kOnY, 0, -1 }, { kWindowX + kButtonX + 2, kOnY, 0, 100 },
                { kWindowX + kButtonX + 8, kOnY, 0, 101 } },
            {} },
        { "a modal window on top keeps the buttons below quiet",
            [](ButtonTest *, int) { windowCreate(0, 100, 20, 10, 256, WINDOW_MODAL); }, 0,
            { { kOnX, kOnY, 0, -1 }, { kOnX, kOnY, L, -1 }, { kOnX, kOnY, 0, -1 } }, {} },
        { "a disabled button takes nothing", [](ButtonTest *, int id) { buttonDisable(id); }, 0,
            { { kOnX, kOnY, 0, -1 }, { kOnX, kOnY, L, -1 }, { kOnX, kOnY, 0, -1 } }, {} },
    };

    for (const Sequence &sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        // The framework has already called SetUp once and will call TearDown once at the end, so
        // tearing down first keeps the pairs matched. It also gives each sequence a new window and
        // an empty log.
        TearDown();
        SetUp();
        int id = makeButton(sequence.flags);
        // The expected logs are written with id 1, so the numbering has to start over for each
        // sequence.
        ASSERT_EQ(id, 1);
        if (sequence.setup) {
            sequence.setup(this, id);
        }
        for (size_t index = 0; index < sequence.steps.size(); index++) {
            const Step &step = sequence.steps[index];
            SCOPED_TRACE("step " + std::to_string(index));
            EXPECT_EQ(poll(step.x, step.y, step.buttons), step.expected);
        }
        // The whole list is compared, so an empty one demands that no procedure was called.
        EXPECT_EQ(gCalls, sequence.calls);
    }
}

// A poll returns a single code, so crossing straight from one button to its neighbour takes two:
// the first reports the exit (101), the second, without further movement, the enter (100).
TEST_F(ButtonTest, NeighboursExitThenEnterOnTheNextPoll)
{
    makeButton();
    makeButton(0, kButtonX + kButtonSize);

    EXPECT_EQ(idle(kOnX, kOnY), 100);
    EXPECT_EQ(idle(kNextX, kOnY), 101);
    EXPECT_EQ(idle(kNextX, kOnY), 100);
    EXPECT_EQ(idle(kNextX, kOnY), -1);
}

TEST_F(ButtonTest, HoveringOverTheSameButtonDrawsNothing)
{
    makeButton();
    ASSERT_EQ(idle(kOnX, kOnY), 100);
    // Cleared after the enter, so that drawing the hover image does not count against the moves
    // that follow, which swing between x 35 and 36.
    gTestScreen.clearWrites();
    for (int pass = 0; pass < 5; pass++) {
        EXPECT_EQ(idle(kOnX + pass % 2, kOnY), -1);
    }
    EXPECT_EQ(gTestScreen.blits, 0);
}

// Follows one toggle through hover, press, release and leave, then through the disabled states.
// The image depends on both the checked state and the cursor: hover wins while the cursor is over
// the button, and the checked state shows once it has left.
TEST_F(ButtonTest, ShownImageFollowsTheState)
{
    int id = makeButton(BUTTON_TOGGLE);
    EXPECT_EQ(shownAt(), kNormal) << "drawn into the buffer at creation";

    idle(kOnX, kOnY);
    EXPECT_EQ(shownAt(), kHover);
    poll(kOnX, kOnY, MOUSE_BUTTON_LEFT);
    EXPECT_EQ(shownAt(), kPressed);
    idle(kOnX, kOnY);
    EXPECT_EQ(shownAt(), kHover) << "released over it: hover, though checked";
    idle(kOffX, kOnY);
    EXPECT_EQ(shownAt(), kPressed) << "a checked toggle rests pressed";

    buttonDisable(id);
    EXPECT_EQ(shownAt(), kDisabledPressed);
    // Unchecks the toggle while it is disabled. The image moves from disabled pressed to disabled
    // normal at once, without a poll.
    _win_set_button_rest_state(id, false, 0);
    EXPECT_EQ(shownAt(), kDisabledNormal);
    buttonEnable(id);
    EXPECT_EQ(shownAt(), kNormal);

    // A disabled checked toggle whose pressed and normal images are one shows disabled normal.
    int same = buttonCreate(mWindow, 40, kButtonY, kButtonSize, kButtonSize, -1, -1, -1, -1,
        mImages.normal.data(), mImages.normal.data(), nullptr, BUTTON_TOGGLE);
    _win_register_button_disable(
        same, mImages.disabledNormal.data(), mImages.disabledPressed.data(), nullptr);
    // Checked with its pressed image equal to its normal one, so the checked state cannot be seen
    // in the enabled button either.
    _win_set_button_rest_state(same, true, 0);
    buttonDisable(same);
    EXPECT_EQ(shownAt(40), kDisabledNormal);

    // Replaced images: the current one follows.
    Images other(kButtonSize * kButtonSize);
    // 77 is not among the six state values, so finding it in the window proves that the new image
    // was drawn.
    std::fill(other.normal.begin(), other.normal.end(), 77);
    ASSERT_EQ(_win_register_button_image(id, other.normal.data(), nullptr, nullptr, true), 0);
    EXPECT_EQ(shownAt(), 77);
    // A missing normal image is refused, even though a pressed one is given.
    EXPECT_EQ(_win_register_button_image(id, nullptr, other.pressed.data(), nullptr, true), -1);
}

// The sounds go with changes of the shown image, not with the mouse button itself: the press sound
// comes when the pressed image appears, with code 102, and the release sound when the normal image
// returns, with code 103.
TEST_F(ButtonTest, PressAndReleaseSoundsFollowTheImage)
{
    int id = makeButton();
    buttonSetCallbacks(id, pressSound, releaseSound);

    idle(kOnX, kOnY);
    poll(kOnX, kOnY, MOUSE_BUTTON_LEFT);
    poll(kOnX, kOnY, MOUSE_BUTTON_LEFT);  // held: the image stays, no second sound
    idle(kOnX, kOnY);                     // back to hover: no release sound
    idle(kOffX, kOnY);                    // back to normal
    EXPECT_EQ(gCalls, (std::vector<std::string> { "pressSound:1:102", "releaseSound:1:103" }));
}

// The clock advances 130 ms per poll, so one tick (130) is short of 250 and the second (260)
// passes it: a repeat shows at each second tick. A plain button repeats its down code 102, while a
// toggle that switches on press is switched by each repeat and alternates 102 and 103.
TEST_F(ButtonTest, HeldButtonsRepeatEvery250Ms)
{
    int plain = makeButton();
    int toggle = makeButton(BUTTON_TOGGLE | BUTTON_SWITCH_ON_PRESS, 40);

    struct Case {
        int x;
        std::vector<int> codes;  // at the press, then at each 130 ms while held
    };

    std::vector<Case> cases = {
        { kOnX, { 102, -1, 102, -1, 102, -1 } },
        { kWindowX + 40 + 5, { 102, -1, 103, -1, 102, -1 } },
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        // The hover comes first, so that the enter code is used up here and the press poll returns
        // the press code.
        idle(c.x, kOnY);
        std::vector<int> codes;
        codes.push_back(poll(c.x, kOnY, MOUSE_BUTTON_LEFT));
        for (int tick = 1; tick < (int)c.codes.size(); tick++) {
            gFakeNow += 130;
            codes.push_back(poll(c.x, kOnY, MOUSE_BUTTON_LEFT));
        }
        EXPECT_EQ(codes, c.codes);
        // Release, then leave, in two polls, so that the next case starts with nothing held and
        // nothing hovered.
        idle(c.x, kOnY);
        idle(kOffX, kOnY);
    }

    // A plain button is up again after its release. The toggle was switched three times, on, off
    // and on, so it stays down.
    EXPECT_FALSE(_win_button_down(plain));
    EXPECT_TRUE(_win_button_down(toggle));
}

// Clicking the second of three grouped toggles turns it on and the first one off. The group's own
// change is reported through the first button's up procedure, while the click's code 102 is
// returned by the poll as usual.
TEST_F(ButtonTest, RadioGroupSwitchesTheCheckedMemberOff)
{
    int ids[3];
    for (int index = 0; index < 3; index++) {
        // Buttons at window x 10, 30 and 50, each 12 wide, so there are gaps between them.
        ids[index] = makeButton(BUTTON_TOGGLE, 10 + index * 20);
        buttonSetMouseCallbacks(ids[index], nullptr, nullptr, nullptr, upProc);
    }
    ASSERT_EQ(_win_group_radio_buttons(3, ids), 0);
    // Option 0 checks the button without a report: the log at the end has no entry for this step.
    ASSERT_EQ(_win_set_button_rest_state(ids[0], true, 0), 0);
    EXPECT_EQ(shownAt(10), kPressed);

    // Screen x 55, which is 5 pixels into the second button (50 to 61).
    int secondX = kWindowX + 30 + 5;
    idle(secondX, kOnY);
    poll(secondX, kOnY, MOUSE_BUTTON_LEFT);
    EXPECT_EQ(idle(secondX, kOnY), 102);

    EXPECT_FALSE(_win_button_down(ids[0]));
    EXPECT_TRUE(_win_button_down(ids[1]));
    EXPECT_FALSE(_win_button_down(ids[2]));
    EXPECT_EQ(shownAt(10), kNormal);
    EXPECT_EQ(gCalls, (std::vector<std::string> { "up:1:103" }));
    // The exit code of the second button is this poll's return value, so it does not end up in the
    // queue read next.
    idle(kOffX, kOnY);
    EXPECT_TRUE(drainQueue().empty()) << "no code is queued for the member switched off";
}

// A group takes 1 to 63 buttons. A refused call must leave the buttons ungrouped, including those
// listed before the bad entry.
TEST_F(ButtonTest, RadioGroupLimitsAndFailedGroupingsAssignNothing)
{
    std::vector<int> ids;
    for (int index = 0; index < 64; index++) {
        // Eight columns 12 apart and rows 6 apart, so the rows overlap by half. Button 63 sits at
        // x 84, y 42 and still fits the 100 by 60 window.
        ids.push_back(makeButton(BUTTON_TOGGLE, index % 8 * 12, index / 8 * 6));
    }

    EXPECT_EQ(_win_group_radio_buttons(64, ids.data()), -1);
    EXPECT_EQ(_win_group_radio_buttons(0, ids.data()), -1);

    // The unknown id comes last, so code that assigned members while walking the list would leave
    // the first two grouped.
    std::vector<int> withUnknown = { ids[0], ids[1], 999 };
    EXPECT_EQ(_win_group_radio_buttons(3, withUnknown.data()), -1);
    EXPECT_EQ(buttonGetGroup(ids[0]), nullptr);
    EXPECT_EQ(buttonGetGroup(ids[1]), nullptr);

    // The same button twice is refused as well; otherwise it would be counted as two members.
    std::vector<int> twice = { ids[0], ids[0] };
    EXPECT_EQ(_win_group_radio_buttons(2, twice.data()), -1);
    EXPECT_EQ(buttonGetGroup(ids[0]), nullptr);

    ASSERT_EQ(_win_group_radio_buttons(63, ids.data()), 0);
    ButtonGroup *group = buttonGetGroup(ids[62]);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->memberCount, 63);

    // Regrouping moves a button: its old group no longer lists it.
    ASSERT_EQ(_win_group_radio_buttons(1, &ids[0]), 0);
    EXPECT_NE(buttonGetGroup(ids[0]), group);
    EXPECT_EQ(group->memberCount, 62);

    // Destroying a member closes its gap.
    ASSERT_EQ(buttonDestroy(ids[1]), 0);
    EXPECT_EQ(group->memberCount, 61);
    // Member 0 was moved to another group and member 1 destroyed, so the third button now leads
    // the list.
    EXPECT_EQ(group->members[0]->id, ids[2]);
}

// Uses up the 64 groups with one button in each, then asks for one more with a 65th button.
TEST_F(ButtonTest, AllSixtyFourGroupsTakenRefusesTheNext)
{
    constexpr int kGroups = 64;
    std::vector<int> ids;
    for (int index = 0; index < kGroups + 1; index++) {
        ids.push_back(makeButton(BUTTON_TOGGLE, index % 8 * 12, index / 8 * 6));
        if (index < kGroups) {
            ASSERT_EQ(_win_group_radio_buttons(1, &ids[index]), 0) << index;
        }
    }
    EXPECT_EQ(_win_group_radio_buttons(1, &ids[kGroups]), -1);
    EXPECT_EQ(buttonGetGroup(ids[kGroups]), nullptr);

    // A group whose last member goes is free again.
    ASSERT_EQ(buttonDestroy(ids[5]), 0);
    EXPECT_EQ(_win_group_radio_buttons(1, &ids[kGroups]), 0);
}

int gTicks;

// Registered as a ticker, so gTicks counts how often the tickers ran.
void countTick()
{
    gTicks++;
}

// A drag raises the window (even one that a click leaves in place) and lets the world go on for
// one step: the tickers and the mouse step run once. The window stays where it is, snapped to a
// multiple of 4 when it asks for that. A press held since before reaching the window drags
// nothing.
TEST_F(ButtonTest, PressOnADraggableWindowRaisesItWithoutMovingIt)
{
    // One press at screen point 25, 32, which lies inside the window under test and outside the
    // window covering part of it. The last two fields say whether a drag took place and where the
    // left edge ends up.
    struct Case {
        const char *name;
        int windowFlags;
        int buttonFlags;  // -1: the press falls on the background
        bool heldFromElsewhere;
        bool dragged;
        int left;
    };

    const Case cases[] = {
        { "draggable background", WINDOW_DRAGGABLE, -1, false, true, 23 },
        { "draggable background, aligned", WINDOW_DRAGGABLE | WINDOW_ALIGN_X4, -1, false, true,
            24 },
        { "plain background", 0, -1, false, false, 23 },
        { "drag button on a plain window", 0, BUTTON_DRAGS_WINDOW, false, true, 23 },
        { "plain button on a draggable window", WINDOW_DRAGGABLE, 0, false, false, 23 },
        { "held onto a draggable background", WINDOW_DRAGGABLE, -1, true, false, 23 },
    };

    tickersAdd(countTick);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Created unaligned: the alignment is asked for only from the drag on.
        int dragged = windowCreate(
            23, 30, 40, 30, 256, (c.windowFlags & ~WINDOW_ALIGN_X4) | WINDOW_NO_RAISE_ON_CLICK);
        ASSERT_NE(dragged, -1);
        windowGetWindow(dragged)->flags |= c.windowFlags & WINDOW_ALIGN_X4;
        if (c.buttonFlags != -1) {
            makeButton(c.buttonFlags, 0, 0, dragged);
        }
        // Created later, so it starts on top. If the press raises the other window, this one loses
        // the top place.
        int cover = windowCreate(50, 40, 60, 40, 256, 0);

        if (c.heldFromElsewhere) {
            // The press starts at 5, 5, outside all the windows, and is still held when the cursor
            // reaches the draggable one.
            poll(5, 5, MOUSE_BUTTON_LEFT);
            gFakeNow += 300;  // the held press is reported again
        } else {
            // Reports the enter beforehand, so that the press poll returns 102 rather than 100
            // where there is a button.
            idle(25, 32);
        }
        // Set to 0 after the preparing polls, so that just the press below is counted.
        gTicks = 0;
        int code = poll(25, 32, MOUSE_BUTTON_LEFT);
        // The press on a drag button still gives its down code. A press on the background has no
        // code to give, dragged or not.
        EXPECT_EQ(code, c.buttonFlags == -1 ? -1 : 102);
        EXPECT_EQ(_win_last_button_winID(), dragged);
        EXPECT_EQ(windowGetByZOrder(windowGetCount() - 1)->id, c.dragged ? dragged : cover);
        EXPECT_EQ(gTicks, c.dragged ? 1 : 0);
        // The mouse step read the device, whose buttons are all up.
        EXPECT_EQ(mouseGetEvent() == MOUSE_EVENT_LEFT_BUTTON_UP, c.dragged);
        if (c.buttonFlags == BUTTON_DRAGS_WINDOW) {
            EXPECT_EQ(windowGetBuffer(dragged)[1 * 40 + 1], kNormal) << "back to its normal image";
        }
        Rect rect;
        ASSERT_EQ(windowGetRect(dragged, &rect), 0);
        EXPECT_EQ(rect.left, c.left);
        EXPECT_EQ(rect.top, 30);

        // Releases and moves away before the windows go, so that the next case begins with the
        // mouse button up.
        idle(5, 5);
        windowDestroy(cover);
        windowDestroy(dragged);
    }
    tickersRemove(countTick);
}

// The press and the rest state can also be set from code. The reports then go to a procedure where
// one is set and otherwise into the input queue, since there is no poll to return them.
TEST_F(ButtonTest, SimulatedClicksAndRestStates)
{
    int id = makeButton();
    buttonSetMouseCallbacks(id, nullptr, nullptr, downProc, nullptr);
    ASSERT_EQ(_win_button_press_and_release(id), 0);
    EXPECT_EQ(gCalls, (std::vector<std::string> { "down:1:102" }));
    EXPECT_EQ(drainQueue(), (std::vector<int> { 103 })) << "the press went to the procedure";
    EXPECT_EQ(shownAt(), kNormal);

    int toggle = makeButton(BUTTON_TOGGLE, 40);
    ASSERT_EQ(_win_set_button_rest_state(toggle, true, 1), 0);
    EXPECT_TRUE(_win_button_down(toggle));
    EXPECT_EQ(shownAt(40), kPressed);
    ASSERT_EQ(_win_set_button_rest_state(toggle, true, 1), 0);  // already on: nothing
    // 0x3 combines 0x1, which queues the code, with 0x2, which leaves the image alone: the toggle
    // is off but still looks pressed.
    ASSERT_EQ(_win_set_button_rest_state(toggle, false, 0x3), 0);
    EXPECT_EQ(shownAt(40), kPressed) << "option 0x2 leaves the image";
    // Three calls, two codes: switching on gave 102, switching on again gave nothing, and
    // switching off gave 103.
    EXPECT_EQ(drainQueue(), (std::vector<int> { 102, 103 }));

    // A button that is no toggle has no resting down state: the call succeeds, but nothing changes
    // and no code is queued.
    ASSERT_EQ(_win_set_button_rest_state(id, true, 1), 0);
    EXPECT_FALSE(_win_button_down(id));
    EXPECT_TRUE(drainQueue().empty());

    // An id that belongs to no button is answered with -1 by each of these calls.
    EXPECT_EQ(_win_set_button_rest_state(999, true, 1), -1);
    EXPECT_EQ(_win_button_press_and_release(999), -1);
    EXPECT_EQ(buttonDestroy(999), -1);
    EXPECT_EQ(buttonGetWindowId(id), mWindow);
    EXPECT_EQ(buttonGetWindowId(999), -1);
}

TEST_F(ButtonTest, DisablingTheHoveredButtonQueuesItsExit)
{
    int id = makeButton();
    EXPECT_EQ(idle(kOnX, kOnY), 100);
    // No poll is running here that could return the exit code, so it goes into the queue. The
    // picture is still the hover one, in its disabled form.
    ASSERT_EQ(buttonDisable(id), 0);
    EXPECT_EQ(shownAt(), kDisabledHover);
    EXPECT_EQ(drainQueue(), (std::vector<int> { 101 }));
}

// The button draws its own two images from the text: 16 pixels wider than the string and 7 higher
// than the line.
TEST_F(ButtonTest, TextButtonOwnsItsRaisedAndSunkenImages)
{
    int id = _win_register_text_button(mWindow, 4, 4, -1, -1, 7, 8, "Ok", 0);
    ASSERT_NE(id, -1);
    Window *window = windowGetWindow(mWindow);
    // It is the one button in this window, so it is the head of the list.
    Button *button = window->buttonListHead;
    ASSERT_EQ(button->id, id);
    int width = fontGetStringWidth("Ok") + 16;
    EXPECT_EQ(rectGetWidth(&button->rect), width);
    EXPECT_EQ(rectGetHeight(&button->rect), fontGetLineHeight() + 7);
    EXPECT_EQ(button->flags & BUTTON_BORROWED_IMAGES, 0);
    EXPECT_EQ(button->currentImage, button->normalImage);
    EXPECT_EQ(button->normalImage[0], TEST_BLACK) << "the outline";
    EXPECT_EQ(button->normalImage[1 * width + 1], TEST_DEFAULT_COLORS[1]) << "raised: light";
    EXPECT_EQ(button->pressedImage[1 * width + 1], TEST_DEFAULT_COLORS[2]) << "sunken: shadow";
    // Images can't be replaced on a button that owns the ones it has.
    EXPECT_EQ(_win_register_button_image(id, mImages.normal.data(), nullptr, nullptr, false), -1);

    // Destroying it frees both images (the leak check would tell) and clears its area.
    ASSERT_EQ(buttonDestroy(id), 0);
    // Pixel 5, 5 lay inside the button, which started at 4, 4. After the destruction it has the
    // window's background color again.
    EXPECT_EQ(windowGetBuffer(mWindow)[5 * 100 + 5], TEST_DEFAULT_COLORS[0]);
}

}  // namespace
