/*
 * Checks the keyboard module from key event to character code. Most tests push SDL key events, let
 * pump() hand them to the keyboard and run its repeat step, and then compare what codes() drains
 * with the expected codes; the others call the keyboard's entry points directly. Time comes from a
 * fake clock that a test moves by hand, so repeat timing is exact. The lock state, pressed-key
 * table and event queue are globals of the keyboard, so the fixture initialises them before each
 * test and puts them back afterwards.
 */
#include "keyboard.h"

#include <string.h>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "debug_capture.h"

namespace {

// The time the keyboard sees. SetUp starts it at 1000, and it moves when a test assigns it.
unsigned int gNow;

unsigned int fakeClock()
{
    return gNow;
}

class KeyboardTest : public testing::Test {
protected:
    // The clock goes in before keyboardInit, so the keyboard is on fake time from its start. The
    // lock state and the enabled flag are set by hand because a test may have left them changed.
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
        gNow = 1000;
        keyboardSetTimeProc(fakeClock);
        gModifierKeysState = 0;
        keyboardEnable();
        ASSERT_EQ(keyboardInit(), 0);
    }

    void TearDown() override
    {
        keyboardFree();
        keyboardEnable();
        keyboardSetTimeProc(nullptr);
        gModifierKeysState = 0;
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }

    // Key events go through SDL's queue and reach the keyboard the way the event pump hands
    // them over.
    static void pushKey(int scancode, bool pressed)
    {
        // The zeroed event leaves each field that is not set below, such as SDL's own repeat flag,
        // at 0.
        SDL_Event event;
        memset(&event, 0, sizeof(event));
        event.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = (SDL_Scancode)scancode;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    // Drains SDL's queue before the repeat check, so a press handled here is stamped with gNow and
    // has waited no time when the check runs. Moving gNow and calling pump() again is what makes a
    // held key repeat.
    static void pump()
    {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
                keyboardHandleKeyEvent(event.key.keysym.scancode, event.type == SDL_KEYDOWN);
            }
        }
        keyboardRepeatHeldKeys();
    }

    // Every queued event gives one call (the ring holds 63 at most); modifier presses give -1,
    // which is left out.
    static std::vector<int> codes()
    {
        std::vector<int> result;
        // A -1 can stand in the middle of the queue, so the loop cannot stop at the first one.
        // With Shift then A queued, the first call gives -1 and the second 'A'.
        for (int index = 0; index < 64; index++) {
            int code = _kb_getch();
            if (code != -1) {
                result.push_back(code);
            }
        }
        return result;
    }
};

constexpr int LSHIFT = SDL_SCANCODE_LSHIFT;
constexpr int LCTRL = SDL_SCANCODE_LCTRL;
constexpr int RCTRL = SDL_SCANCODE_RCTRL;
constexpr int LALT = SDL_SCANCODE_LALT;
constexpr int RALT = SDL_SCANCODE_RALT;
constexpr int CAPS = SDL_SCANCODE_CAPSLOCK;
constexpr int NUM = SDL_SCANCODE_NUMLOCKCLEAR;

// One row of the code table: the events to push and the codes that should come out.
struct KeyCase {
    const char *name;
    std::vector<int> locks;  // tapped first (pressed and released)
    std::vector<int> held;   // held around the key
    int key;
    std::vector<int> expected;
};

TEST_F(KeyboardTest, KeysPushedThroughSdlGiveTheirCodes)
{
    // Each row checks how modifiers combine. Caps Lock with Shift cancels out for a letter, Caps
    // Lock leaves a digit alone, and Ctrl wins over Shift, so Ctrl+Shift+A gives 1. Num Lock turns
    // keypad 7 into '7', but Shift turns it back to 327.
    const KeyCase cases[] = {
        { "letter", {}, {}, SDL_SCANCODE_A, { 'a' } },
        { "shift letter", {}, { LSHIFT }, SDL_SCANCODE_A, { 'A' } },
        { "caps lock letter", { CAPS }, {}, SDL_SCANCODE_A, { 'A' } },
        { "caps lock shift letter", { CAPS }, { SDL_SCANCODE_RSHIFT }, SDL_SCANCODE_A, { 'a' } },
        { "caps lock digit", { CAPS }, {}, SDL_SCANCODE_1, { '1' } },
        { "shift digit", {}, { LSHIFT }, SDL_SCANCODE_2, { '@' } },
        { "ctrl over shift", {}, { LCTRL, LSHIFT }, SDL_SCANCODE_A, { 1 } },
        { "right alt letter", {}, { RALT }, SDL_SCANCODE_A, { 286 } },
        { "left alt letter", {}, { LALT }, SDL_SCANCODE_Z, { 300 } },
        { "right ctrl backspace", {}, { RCTRL }, SDL_SCANCODE_BACKSPACE, { 127 } },
        { "ctrl enter", {}, { LCTRL }, SDL_SCANCODE_RETURN, { 10 } },
        { "F1", {}, {}, SDL_SCANCODE_F1, { 315 } },
        { "shift F10", {}, { LSHIFT }, SDL_SCANCODE_F10, { 349 } },
        { "ctrl F1", {}, { LCTRL }, SDL_SCANCODE_F1, { 350 } },
        { "alt F12", {}, { LALT }, SDL_SCANCODE_F12, { 396 } },
        { "num lock keypad 7", { NUM }, {}, SDL_SCANCODE_KP_7, { '7' } },
        { "keypad 7", {}, {}, SDL_SCANCODE_KP_7, { 327 } },
        { "num lock alt keypad 7", { NUM }, { LALT }, SDL_SCANCODE_KP_7, { 407 } },
        { "num lock shift keypad 7", { NUM }, { LSHIFT }, SDL_SCANCODE_KP_7, { 327 } },
        { "alt keypad 5", {}, { RALT }, SDL_SCANCODE_KP_5, { 9999 } },
        { "left alt keypad decimal", {}, { LALT }, SDL_SCANCODE_KP_DECIMAL, {} },
        { "right alt keypad decimal", {}, { RALT }, SDL_SCANCODE_KP_DECIMAL, { 419 } },
        { "prior", {}, {}, SDL_SCANCODE_PRIOR, { 329 } },
        { "ctrl keypad divide", {}, { LCTRL }, SDL_SCANCODE_KP_DIVIDE, { 3 } },
        { "ignored scancode 101", {}, {}, 101, {} },
        { "ignored left gui", {}, {}, SDL_SCANCODE_LGUI, {} },
        { "unknown scancode passes as key 0", {}, {}, 50, {} },
    };

    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A lock tapped in the last row stays on, and tapping it again would switch it off, so
        // each row starts with the locks clear.
        gModifierKeysState = 0;
        for (int key : c.locks) {
            pushKey(key, true);
            pushKey(key, false);
        }
        for (int key : c.held) {
            pushKey(key, true);
        }
        pushKey(c.key, true);
        pushKey(c.key, false);
        for (auto it = c.held.rbegin(); it != c.held.rend(); ++it) {
            pushKey(*it, false);
        }
        // The modifiers are already released when codes() reads the queue, so each code has to
        // come from the modifiers that were down when its key was pressed.
        pump();

        EXPECT_EQ(codes(), c.expected);
        EXPECT_EQ(gPressedPhysicalKeysCount, 0);
    }
}

TEST_F(KeyboardTest, LockKeysToggleOnPressOnly)
{
    pushKey(CAPS, true);
    pump();
    EXPECT_EQ(gModifierKeysState, MODIFIER_KEY_STATE_CAPS_LOCK);
    pushKey(CAPS, false);
    pushKey(SDL_SCANCODE_SCROLLLOCK, true);
    pushKey(NUM, true);
    pump();
    EXPECT_EQ(gModifierKeysState,
        MODIFIER_KEY_STATE_CAPS_LOCK | MODIFIER_KEY_STATE_SCROLL_LOCK
            | MODIFIER_KEY_STATE_NUM_LOCK);

    // Not while a Ctrl key is down.
    for (int ctrl : { LCTRL, RCTRL }) {
        pushKey(ctrl, true);
        pushKey(SDL_SCANCODE_SCROLLLOCK, true);
        pushKey(SDL_SCANCODE_SCROLLLOCK, false);
        pushKey(ctrl, false);
        pump();
        // Scroll Lock was on before the loop, so a toggle under Ctrl would clear this bit.
        EXPECT_NE(gModifierKeysState & MODIFIER_KEY_STATE_SCROLL_LOCK, 0);
    }

    // A second press while held (an auto-repeat) toggles again.
    pushKey(NUM, true);
    pump();
    EXPECT_EQ(gModifierKeysState, MODIFIER_KEY_STATE_CAPS_LOCK | MODIFIER_KEY_STATE_SCROLL_LOCK);
    // The last event carries the modifiers as they stand after the toggle, which is why Num Lock
    // is missing from them.
    EXPECT_EQ(gLastKeyboardEvent.key, NUM);
    EXPECT_EQ(gLastKeyboardEvent.modifiers,
        KEYBOARD_EVENT_MODIFIER_CAPS_LOCK | KEYBOARD_EVENT_MODIFIER_SCROLL_LOCK);
}

TEST_F(KeyboardTest, HeldKeyRepeatsAfterTheDelayThenAtTheRate)
{
    pushKey(SDL_SCANCODE_B, true);
    pump();
    EXPECT_EQ(gPressedPhysicalKeys[SDL_SCANCODE_B], 1);

    EXPECT_EQ(codes(), std::vector<int> { 'b' });

    // (clock, codes the pump adds)
    const struct {
        // The wait must be more than 500 for the first repeat and more than 80 for later ones.
        // Pressed at 1000, the key gives nothing at 1500 and repeats at 1501; from there 1581 is
        // exactly 80 and gives nothing, while 1582 repeats.
        unsigned int now;
        size_t added;
    } steps[] = {
        { 1500, 0 },
        { 1501, 1 },
        { 1581, 0 },
        { 1582, 1 },
        { 1662, 0 },
        { 1663, 1 },
    };

    for (const auto &step : steps) {
        SCOPED_TRACE(step.now);
        gNow = step.now;
        pump();
        EXPECT_EQ(codes(), std::vector<int>(step.added, 'b'));
    }
    // The entry is 1 after the press and 2 once the key has repeated; the count still sees one
    // key.
    EXPECT_EQ(gPressedPhysicalKeys[SDL_SCANCODE_B], 2);
    EXPECT_EQ(gPressedPhysicalKeysCount, 1);

    pushKey(SDL_SCANCODE_B, false);
    pump();
    gNow = 5000;
    pump();
    EXPECT_TRUE(codes().empty());
    EXPECT_EQ(gPressedPhysicalKeys[SDL_SCANCODE_B], 0);
    EXPECT_EQ(gPressedPhysicalKeysCount, 0);
}

TEST_F(KeyboardTest, RepeatCountsFromSdlRepeatsAndIgnoresAClockThatRunsBack)
{
    pushKey(SDL_SCANCODE_C, true);
    pump();
    gNow = 1400;
    pushKey(SDL_SCANCODE_C, true);  // SDL's own repeat restarts the delay
    pump();
    gNow = 1800;
    pump();
    // The two presses give one code each. At 1800 only 400 have passed since the second press;
    // counted from the first it would be 800 and a third code would be here.
    EXPECT_EQ(codes().size(), 2u);

    // A clock behind the stamp counts as a long wait, not a negative one.
    gNow = 10;
    pump();
    EXPECT_EQ(codes().size(), 1u);
}

TEST_F(KeyboardTest, FullRingKeepsSixtyThreeAndDropsTheRest)
{
    // The keys bypass SDL here. Releases take no place in the ring, so the 64th press is the one
    // that is dropped.
    for (int index = 0; index < 64; index++) {
        KeyboardData data = { SDL_SCANCODE_A + index % 26, 1 };
        _kb_simulate_key(&data);
        data.down = 0;
        _kb_simulate_key(&data);
    }
    std::vector<int> queued = codes();
    ASSERT_EQ(queued.size(), 63u);
    for (int index = 0; index < 63; index++) {
        EXPECT_EQ(queued[index], 'a' + index % 26);
    }
    // The dropped press and its release still have to balance in the pressed-key count.
    EXPECT_EQ(gPressedPhysicalKeysCount, 0);
}

TEST_F(KeyboardTest, ResetForgetsQueueAndPressedKeys)
{
    pushKey(SDL_SCANCODE_A, true);
    pushKey(LSHIFT, true);
    pump();
    keyboardReset();
    EXPECT_EQ(gPressedPhysicalKeysCount, 0);
    EXPECT_EQ(gPressedPhysicalKeys[SDL_SCANCODE_A], 0);
    EXPECT_EQ(gPressedPhysicalKeys[LSHIFT], 0);
    // A was queued before Shift, so a queue that survived the reset would give 'a' here, not -1.
    EXPECT_EQ(_kb_getch(), -1);

    // Held keys no longer repeat.
    gNow = 3000;
    keyboardRepeatHeldKeys();
    EXPECT_EQ(_kb_getch(), -1);
}

TEST_F(KeyboardTest, DisabledKeyboardIgnoresEvents)
{
    keyboardDisable();
    EXPECT_TRUE(keyboardIsDisabled());
    pushKey(SDL_SCANCODE_A, true);
    pump();
    // Events handled while disabled are dropped, not kept back, so enabling again brings nothing
    // out.
    keyboardEnable();
    EXPECT_EQ(_kb_getch(), -1);
    EXPECT_EQ(gPressedPhysicalKeys[SDL_SCANCODE_A], 0);
}

TEST_F(KeyboardTest, LifeCycleAndLayout)
{
    // SetUp has already initialised the keyboard, and a second call without a free in between
    // fails.
    EXPECT_EQ(keyboardInit(), -1);

    keyboardSetLayout(1);
    // Asking for layout 1 leaves layout 0 and its US English translator in place.
    EXPECT_EQ(keyboardGetLayout(), 0);
    EXPECT_EQ(_kb_scan_to_ascii, _kb_next_ascii_English_US);

    KeyboardData data = { SDL_SCANCODE_A, 1 };
    _kb_simulate_key(&data);
    keyboardFree();
    EXPECT_EQ(_kb_getch(), -1);
    // Initialised again so that the keyboardFree in TearDown has something to free.
    ASSERT_EQ(keyboardInit(), 0);
}

TEST_F(KeyboardTest, CapsLockIgnoredByTheLayoutFreeDequeue)
{
    gModifierKeysState = MODIFIER_KEY_STATE_CAPS_LOCK | MODIFIER_KEY_STATE_NUM_LOCK;
    KeyboardData letter = { SDL_SCANCODE_A, 1 };
    _kb_simulate_key(&letter);
    KeyboardData keypad = { SDL_SCANCODE_KP_1, 1 };
    _kb_simulate_key(&keypad);
    EXPECT_EQ(keyboardDequeueLogicalKeyCode(), 'a');
    // Num Lock still counts in this dequeue; Caps Lock is the one left out.
    EXPECT_EQ(keyboardDequeueLogicalKeyCode(), '1');
    EXPECT_EQ(keyboardDequeueLogicalKeyCode(), -1);
}

TEST_F(KeyboardTest, OutOfRangeKeysAreRefused)
{
    DebugCapture capture;
    // The values just outside the range at both ends, -1 and KEYBOARD_KEY_COUNT, and two far
    // beyond it. Each must be refused before it can index the pressed-key table.
    for (int key : { -1, -32768, KEYBOARD_KEY_COUNT, 100000 }) {
        SCOPED_TRACE(key);
        KeyboardData data = { key, 1 };
        _kb_simulate_key(&data);
        EXPECT_EQ(_kb_getch(), -1);
        EXPECT_EQ(gPressedPhysicalKeysCount, 0);
    }
    EXPECT_TRUE(capture.contains("out of range"));

    // The entry point for events has to refuse the same keys as the simulated path.
    keyboardHandleKeyEvent(-3, true);
    keyboardHandleKeyEvent(KEYBOARD_KEY_COUNT, true);
    EXPECT_EQ(_kb_getch(), -1);
}

}  // namespace
