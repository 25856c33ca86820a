#include "vcr.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "input.h"
#include "keyboard.h"
#include "memory.h"
#include "mouse.h"
#include "temp_dir.h"
#include "vcr_writer.h"
#include "video.h"
#include "window_manager_fixture.h"

namespace {

// One clock for the recorder, the keyboard's repeats and the mouse's: it moves by gTick on
// every read so that the playback's waiting ends.
unsigned int gNow;
unsigned int gTick;

unsigned int fakeClock()
{
    unsigned int now = gNow;
    gNow += gTick;
    return now;
}

std::vector<int> gCompletions;

void recordCompletion(int reason)
{
    gCompletions.push_back(reason);
}

constexpr int KEY_A = SDL_SCANCODE_A;
constexpr int KEY_B = SDL_SCANCODE_B;
constexpr int KEY_ESC = SDL_SCANCODE_ESCAPE;
constexpr int KEY_LSHIFT = SDL_SCANCODE_LSHIFT;
constexpr unsigned int POLL_SPACING = 16;  // ms between the recorded polls

// What the scripted devices do during one poll of a recording.
struct PollInput {
    std::vector<std::pair<int, bool>> keys;  // scancode, pressed
    int dx = 0;
    int dy = 0;
    int buttons = 0;
};

// A code the poll gave, with the cursor's hot spot for mouse codes.
struct Code {
    int code;
    int x;
    int y;

    bool operator==(const Code &other) const
    {
        return code == other.code && x == other.x && y == other.y;
    }
};

void PrintTo(const Code &code, std::ostream *stream)
{
    *stream << code.code << "@" << code.x << "," << code.y;
}

void pushKey(int scancode, bool pressed)
{
    SDL_Event event;
    memset(&event, 0, sizeof(event));
    event.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = (SDL_Scancode)scancode;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

// One poll in the input core's order: the event pump hands keys to the keyboard, the recorder
// steps, the mouse is read unless playback fed it, then one code is taken. While recording,
// `input` stands in for the mouse device, which the tests cannot move.
int scriptedPoll(const PollInput *input, int *lastUpdate)
{
    if (input != nullptr) {
        for (const auto &key : input->keys) {
            pushKey(key.first, key.second);
        }
    }

    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
            keyboardHandleKeyEvent(event.key.keysym.scancode, event.type == SDL_KEYDOWN);
        }
    }
    keyboardRepeatHeldKeys();

    *lastUpdate = vcrUpdate();
    if (*lastUpdate != VCR_UPDATE_MOUSE_PLAYED) {
        if (input != nullptr) {
            _mouse_simulate_input(input->dx, input->dy, input->buttons);
        } else {
            _mouse_info();
        }
    }

    int code = _kb_getch();
    if (code == -1
        && (mouseGetEvent() & (MOUSE_EVENT_ANY_BUTTON_DOWN | MOUSE_EVENT_ANY_BUTTON_UP)) != 0) {
        code = -2;
    }
    return code;
}

Code codeAt(int code)
{
    Code result = { code, 0, 0 };
    if (code == -2) {
        mouseGetPosition(&(result.x), &(result.y));
    }
    return result;
}

std::vector<VcrEntry> parse(const std::string &path, bool *whole = nullptr)
{
    std::vector<VcrEntry> entries;
    bool result = vcrParseRecording(readFileBytes(path), &entries);
    if (whole != nullptr) {
        *whole = result;
    }
    return entries;
}

// The child of a death test is a process of its own: both sides name the file after the
// parent's id.
std::string exitRecordingPath(pid_t parent)
{
    return testing::TempDir() + "/vcr-exit-" + std::to_string(parent) + ".sdf";
}

class VcrTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
        mScreen = _scr_size;
        mBlit = _mouse_blit;
        _scr_size = { 0, 0, 639, 479 };
        _mouse_blit = nullptr;
        gNow = 5000;
        gTick = 0;
        gCompletions.clear();
        vcrSetTimeProc(fakeClock);
        keyboardSetTimeProc(fakeClock);
        mouseSetTimeProc(fakeClock);
        startDevices();
        mBlocks = gMemoryBlocksCurrentCount;
    }

    void TearDown() override
    {
        if (vcrGetState() != VCR_STATE_TURNED_OFF) {
            vcrStop();
            vcrUpdate();
        }
        EXPECT_EQ(vcrGetState(), VCR_STATE_TURNED_OFF);
        EXPECT_EQ(gMemoryBlocksCurrentCount, mBlocks) << "the recorder keeps no block when idle";
        stopDevices();
        vcrSetTimeProc(nullptr);
        keyboardSetTimeProc(nullptr);
        mouseSetTimeProc(nullptr);
        _scr_size = mScreen;
        _mouse_blit = mBlit;
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }

    // A fresh run: keyboard state, cursor in the middle.
    static void startDevices()
    {
        ASSERT_EQ(keyboardInit(), 0);
        ASSERT_EQ(mouseInit(), 0);
        mouseShowCursor();
    }

    static void stopDevices()
    {
        mouseFree();
        keyboardFree();
    }

    int poll(const PollInput *input = nullptr)
    {
        return scriptedPoll(input, &mLastUpdate);
    }

    // Polls until the playback has stopped; the codes other than -1.
    std::vector<Code> playToEnd(int maxPolls = 1000)
    {
        std::vector<Code> codes;
        for (int count = 0; count < maxPolls && vcrGetState() != VCR_STATE_TURNED_OFF; count++) {
            int code = poll();
            if (code != -1) {
                codes.push_back(codeAt(code));
            }
        }
        EXPECT_EQ(vcrGetState(), VCR_STATE_TURNED_OFF);
        return codes;
    }

    bool play(const std::vector<unsigned char> &bytes, int flags = 0)
    {
        return vcrPlay(mFolder.write("play.sdf", bytes).c_str(), flags, recordCompletion);
    }

    // Records a key press and release and a move, then ends the process mid-recording.
    void recordUntilExit()
    {
        if (!vcrRecord(exitRecordingPath(getppid()).c_str())) {
            _exit(3);
        }
        PollInput press;
        press.keys = { { KEY_A, true } };
        PollInput release;
        release.keys = { { KEY_A, false } };
        release.dx = 4;
        poll(&press);
        poll(&release);
        exit(0);
    }

    TempDir mFolder;
    Rect mScreen;
    ScreenBlitFunc *mBlit;
    int mBlocks;
    int mLastUpdate = 0;
};

TEST_F(VcrTest, ImmediatelyStoppedRecordingHoldsTheInitialStateAlone)
{
    std::string path = mFolder.file("rec.sdf");
    EXPECT_FALSE(vcrRecord(nullptr));
    EXPECT_FALSE(vcrRecord(mFolder.file("missing/rec.sdf").c_str()));
    EXPECT_EQ(vcrGetState(), VCR_STATE_TURNED_OFF);

    _mouse_set_position(100, 150);
    ASSERT_TRUE(vcrRecord(path.c_str()));
    EXPECT_EQ(vcrGetState(), VCR_STATE_RECORDING);
    EXPECT_FALSE(vcrRecord(path.c_str())) << "only from idle";
    EXPECT_FALSE(vcrPlay(path.c_str(), 0, nullptr));

    vcrStop();
    EXPECT_EQ(vcrGetState(), VCR_STATE_RECORDING | VCR_STATE_STOP_REQUESTED);
    EXPECT_EQ(vcrUpdate(), 0);
    EXPECT_EQ(vcrGetState(), VCR_STATE_TURNED_OFF);

    const std::vector<unsigned char> expected = {
        0, 0, 0, 1,    // initial state
        0, 0, 0, 0,    // time
        0, 0, 0, 0,    // counter
        0, 0, 0, 100,  // mouse x
        0, 0, 0, 150,  // mouse y
        0, 0, 0, 0,    // keyboard layout
    };
    EXPECT_EQ(readFileBytes(path), expected);

    // Playback refuses what holds no entry.
    EXPECT_FALSE(play({}));
    EXPECT_FALSE(play({ 0, 0, 0, 1, 0, 0 }));
    EXPECT_FALSE(vcrPlay(nullptr, 0, nullptr));
    EXPECT_EQ(vcrGetState(), VCR_STATE_TURNED_OFF);
}

TEST_F(VcrTest, PlayerKeyEndsPlaybackOnlyWithTheKeyFlag)
{
    const std::vector<unsigned char> recording = vcrRecordingBytes({
        vcrInitialStateEntry(320, 240, KEYBOARD_LAYOUT_QWERTY),
        vcrKeyEntry(80, 5, KEY_A),
        vcrKeyEntry(96, 6, KEY_A, true),
        vcrKeyEntry(240, 15, KEY_A),
        vcrKeyEntry(256, 16, KEY_A, true),
    });

    const struct {
        const char *name;
        int flags;
        int keyAtPoll;
        std::vector<Code> codes;
        int reason;
    } cases[] = {
        { "key flag", VCR_TERMINATE_ON_KEY_PRESS | VCR_TERMINATE_ON_MOUSE_PRESS, 10,
            { { 'a', 0, 0 } }, VCR_PLAYBACK_COMPLETION_REASON_TERMINATED },
        { "mouse flags only", VCR_TERMINATE_ON_MOUSE_MOVE | VCR_TERMINATE_ON_MOUSE_PRESS, 10,
            { { 'a', 0, 0 }, { 'a', 0, 0 } }, VCR_PLAYBACK_COMPLETION_REASON_COMPLETED },
        // The flags take effect once the initial state is in place.
        { "key before the initial state", VCR_TERMINATE_ON_KEY_PRESS, 0,
            { { 'a', 0, 0 }, { 'a', 0, 0 } }, VCR_PLAYBACK_COMPLETION_REASON_COMPLETED },
    };

    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        gCompletions.clear();
        gTick = 1;
        ASSERT_TRUE(play(recording, testCase.flags));
        std::vector<Code> codes;
        for (int count = 0; count < 100 && vcrGetState() != VCR_STATE_TURNED_OFF; count++) {
            if (count == testCase.keyAtPoll) {
                pushKey(KEY_B, true);
                pushKey(KEY_B, false);
            }
            int code = poll();
            if (code != -1) {
                codes.push_back(codeAt(code));
            }
        }
        EXPECT_EQ(codes, testCase.codes) << "the player's key never reaches the keyboard";
        EXPECT_EQ(gVcrPlaybackCompletionReason, testCase.reason);
        EXPECT_EQ(gCompletions, std::vector<int>({ testCase.reason }));
    }
}

TEST_F(VcrTest, PlaybackKeepsTheRecordedPaceOfPolls)
{
    gTick = 1;
    ASSERT_TRUE(play(vcrRecordingBytes({
        vcrInitialStateEntry(320, 240, KEYBOARD_LAYOUT_QWERTY),
        vcrKeyEntry(1000, 10, KEY_A),
        vcrKeyEntry(1000 + 0xF0000000u, 12, KEY_A, true),
    })));

    poll();  // the initial state: the clock starts here
    unsigned int start = gNow;
    poll();  // nothing to wait for: no poll of the recording has passed yet
    for (unsigned int pollNumber = 1; pollNumber <= 9; pollNumber++) {
        SCOPED_TRACE(pollNumber);
        int code = poll();
        unsigned int elapsed = gNow - start;
        EXPECT_GE(elapsed + 5, 100 * pollNumber);
        EXPECT_LE(elapsed, 100 * pollNumber + 10);
        EXPECT_EQ(code, pollNumber == 9 ? 'a' : -1);
    }

    // A far later entry waits at most a second per poll.
    unsigned int before = gNow;
    poll();
    poll();
    EXPECT_GE(gNow - before, 1000u);
    EXPECT_LE(gNow - before, 1020u);
    playToEnd();
    EXPECT_EQ(gCompletions, std::vector<int>({ VCR_PLAYBACK_COMPLETION_REASON_COMPLETED }));
}

// An entry played more than 5 ms off its recorded time moves the playback clock onto it; the
// polls after it then keep the recorded spacing from the entry instead of from the start.
TEST_F(VcrTest, PlaybackClockResynchronisesOnlyBeyondFiveMilliseconds)
{
    struct Case {
        int drift;  // ms the entry is played after (+) or before (-) its recorded time
        int shift;  // how far the schedule of the later polls moves
    };

    const Case cases[] = {
        { 0, 0 },
        { 5, 0 },
        { -5, 0 },
        { 6, 6 },
        { -6, -6 },
        { 40, 40 },
        { -40, -40 },
    };
    // Polls 2 and 3 of the recording come at 200 and 300 ms, between the two keys.
    const std::vector<unsigned char> bytes = vcrRecordingBytes({
        vcrInitialStateEntry(320, 240, KEYBOARD_LAYOUT_QWERTY),
        vcrKeyEntry(100, 1, KEY_A),
        vcrKeyEntry(400, 4, KEY_B),
    });
    unsigned int onTime = 0;
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.drift);
        gNow = 5000;
        gTick = 0;
        ASSERT_TRUE(play(bytes));
        poll();  // the initial state: the clock starts at 5000
        gNow = 5000 + 100 + testCase.drift;
        ASSERT_EQ(poll(), 'a');

        // The clock now moves on every read, so a poll ends as soon as its time has come.
        gTick = 1;
        poll();
        poll();
        if (testCase.drift == 0) {
            onTime = gNow;
        }
        EXPECT_EQ((int)(gNow - onTime), testCase.shift);

        vcrStop();
        vcrUpdate();
    }
}

TEST_F(VcrTest, LongRecordingIsWrittenAndPlayedInChunks)
{
    constexpr int MOVES = 2 * VCR_BUFFER_CAPACITY + 300;
    std::string path = mFolder.file("long.sdf");
    ASSERT_TRUE(vcrRecord(path.c_str()));
    int finalX = 0;
    int finalY = 0;
    for (int index = 0; index < MOVES; index++) {
        gNow += POLL_SPACING;
        PollInput input;
        input.dx = index % 3 - 1 + (index % 7 == 0 ? 2 : 0);
        input.dy = index % 5 == 0 ? 1 : -1;
        poll(&input);
    }
    mouseGetPosition(&finalX, &finalY);
    vcrStop();
    poll();

    bool whole = false;
    std::vector<VcrEntry> entries = parse(path, &whole);
    EXPECT_TRUE(whole);
    ASSERT_EQ(entries.size(), (size_t)MOVES + 1);
    for (int index = 0; index < MOVES; index++) {
        const VcrEntry &entry = entries[index + 1];
        if (entry.type != VCR_ENTRY_TYPE_MOUSE_EVENT || entry.counter != (unsigned int)index + 2
            || entry.mouseEvent.dy != (index % 5 == 0 ? 1 : -1)) {
            ADD_FAILURE() << "entry " << index + 1 << " out of place";
            break;
        }
    }

    stopDevices();
    startDevices();
    gTick = 1;
    ASSERT_TRUE(vcrPlay(path.c_str(), 0, recordCompletion));
    int mousePolls = 0;
    for (int count = 0; count < MOVES + 10 && vcrGetState() != VCR_STATE_TURNED_OFF; count++) {
        poll();
        mousePolls += mLastUpdate == VCR_UPDATE_MOUSE_PLAYED ? 1 : 0;
    }
    EXPECT_EQ(vcrGetState(), VCR_STATE_TURNED_OFF);
    EXPECT_EQ(mousePolls, MOVES);
    int x;
    int y;
    mouseGetPosition(&x, &y);
    EXPECT_EQ(x, finalX);
    EXPECT_EQ(y, finalY);
}

TEST_F(VcrTest, DamagedFileStopsAtTheLastWholeEntry)
{
    const std::vector<VcrEntry> entries = {
        vcrInitialStateEntry(200, 100, KEYBOARD_LAYOUT_QWERTY),
        vcrKeyEntry(16, 1, KEY_A),
        vcrKeyEntry(32, 2, KEY_A, true),
        vcrKeyEntry(48, 3, KEY_B),
        vcrKeyEntry(64, 4, KEY_B, true),
        vcrMouseEntry(80, 5, 7, 0, 0),
    };
    // Entries start at 0, 24, 38, 52, 66 and 80; the file is 104 bytes.
    const std::vector<unsigned char> recording = vcrRecordingBytes(entries);
    ASSERT_EQ(recording.size(), 104u);

    // A head of an unknown type, with whole entries after it that must not be played.
    std::vector<VcrEntry> withUnknown = entries;
    VcrEntry unknown = vcrKeyEntry(40, 2, 0);
    unknown.type = 9;
    withUnknown.insert(withUnknown.begin() + 3, unknown);

    const struct {
        const char *name;
        std::vector<unsigned char> bytes;
        std::vector<Code> codes;
        int finalX;
    } cases[] = {
        { "whole", recording, { { 'a', 0, 0 }, { 'b', 0, 0 } }, 207 },
        { "cut in the mouse entry", { recording.begin(), recording.begin() + 100 },
            { { 'a', 0, 0 }, { 'b', 0, 0 } }, 200 },
        { "cut in the third key", { recording.begin(), recording.begin() + 60 }, { { 'a', 0, 0 } },
            200 },
        { "cut after the initial state", { recording.begin(), recording.begin() + 30 }, {}, 200 },
        { "unknown type", vcrRecordingBytes(withUnknown), { { 'a', 0, 0 } }, 200 },
    };

    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        gCompletions.clear();
        gTick = 1;
        ASSERT_TRUE(play(testCase.bytes));
        EXPECT_EQ(playToEnd(), testCase.codes);
        EXPECT_EQ(gCompletions, std::vector<int>({ VCR_PLAYBACK_COMPLETION_REASON_COMPLETED }));
        EXPECT_EQ(gPressedPhysicalKeysCount, 0);
        int x;
        int y;
        mouseGetPosition(&x, &y);
        EXPECT_EQ(x, testCase.finalX);
        EXPECT_EQ(y, 100);
    }
}

TEST_F(VcrTest, FailedDumpKeepsTheEntriesAndRecordingGoesOn)
{
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }

    ASSERT_TRUE(vcrRecord("/dev/full"));
    for (int index = 0; index < VCR_BUFFER_CAPACITY; index++) {
        PollInput input;
        input.dx = index % 2 == 0 ? 1 : -1;
        poll(&input);
    }
    EXPECT_EQ(vcrGetState(), VCR_STATE_RECORDING);
    EXPECT_EQ(_vcr_buffer_index, VCR_BUFFER_CAPACITY);
    EXPECT_FALSE(vcrDump());
    EXPECT_EQ(_vcr_buffer_index, VCR_BUFFER_CAPACITY);
}

TEST_F(VcrTest, RecordingRunningAtExitIsWrittenOut)
{
    EXPECT_EXIT(recordUntilExit(), testing::ExitedWithCode(0), "");

    std::string path = exitRecordingPath(getpid());
    bool whole = false;
    std::vector<VcrEntry> entries = parse(path, &whole);
    remove(path.c_str());
    EXPECT_TRUE(whole);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1].keyboardEvent.key, KEY_A);
    EXPECT_EQ(entries[2].keyboardEvent.key, KEY_A | VCR_KEY_RELEASED);
    EXPECT_EQ(entries[3].type, (unsigned int)VCR_ENTRY_TYPE_MOUSE_EVENT);
}

// The recorder under the input core of a running window manager.
class VcrInputCoreTest : public WindowManagerFixture {
protected:
    void SetUp() override
    {
        gNow = 5000;
        gTick = 0;
        gCompletions.clear();
        vcrSetTimeProc(fakeClock);
        keyboardSetTimeProc(fakeClock);
        mouseSetTimeProc(fakeClock);
        WindowManagerFixture::SetUp();
        mouseShowCursor();
    }

    void TearDown() override
    {
        if (vcrGetState() != VCR_STATE_TURNED_OFF) {
            vcrStop();
            vcrUpdate();
        }
        WindowManagerFixture::TearDown();
        vcrSetTimeProc(nullptr);
        keyboardSetTimeProc(nullptr);
        mouseSetTimeProc(nullptr);
    }
};

TEST_F(VcrInputCoreTest, RecordedSessionParsesAndPlaysBackTheSameCodes)
{
    std::vector<PollInput> script(17);
    script[1].keys = { { KEY_A, true } };
    script[2].keys = { { KEY_A, false } };
    script[3].dx = 10;
    script[3].dy = 5;
    script[4].buttons = MOUSE_BUTTON_LEFT;
    script[7].keys = { { KEY_LSHIFT, true }, { KEY_B, true } };
    script[8].keys = { { KEY_B, false }, { KEY_LSHIFT, false } };
    script[10].dx = -3;
    script[10].dy = 7;
    script[10].buttons = MOUSE_BUTTON_RIGHT;
    // Not right after a mouse entry: the playback hands a key over in the same poll as the
    // mouse entry of the recording's poll before it, and the poll gives the key alone.
    script[13].keys = { { KEY_ESC, true } };
    script[14].keys = { { KEY_ESC, false } };

    std::string path = mDir.file("session.sdf");
    _mouse_set_position(40, 30);
    unsigned int start = gNow;
    ASSERT_TRUE(vcrRecord(path.c_str()));

    // What the file must hold: keys carry the counter and time of the poll before theirs
    // (the pump runs before the recorder steps), mouse entries those of their own poll.
    std::vector<VcrEntry> expected = { vcrInitialStateEntry(40, 30, KEYBOARD_LAYOUT_QWERTY) };
    std::vector<Code> recorded;
    int lastButtons = 0;
    int lastUpdate = 0;
    for (size_t index = 0; index < script.size(); index++) {
        unsigned int pollNumber = (unsigned int)index + 1;
        gNow = start + POLL_SPACING * pollNumber;
        for (const auto &key : script[index].keys) {
            expected.push_back(
                vcrKeyEntry(POLL_SPACING * (pollNumber - 1), pollNumber, key.first, !key.second));
        }
        const PollInput &input = script[index];
        if (input.dx != 0 || input.dy != 0 || input.buttons != lastButtons) {
            expected.push_back(vcrMouseEntry(
                POLL_SPACING * pollNumber, pollNumber + 1, input.dx, input.dy, input.buttons));
        }
        lastButtons = input.buttons;

        int code = scriptedPoll(&input, &lastUpdate);
        if (code != -1) {
            recorded.push_back(codeAt(code));
        }
    }
    vcrStop();
    scriptedPoll(nullptr, &lastUpdate);
    ASSERT_EQ(vcrGetState(), VCR_STATE_TURNED_OFF);

    const std::vector<Code> codes = {
        { 'a', 0, 0 },
        { -2, 50, 35 },  // left down
        { -2, 50, 35 },  // left up
        { 'B', 0, 0 },
        { -2, 47, 42 },  // right down
        { -2, 47, 42 },  // right up
        { KEY_ESCAPE, 0, 0 },
    };
    ASSERT_EQ(recorded, codes);

    bool whole = false;
    std::vector<VcrEntry> entries = parse(path, &whole);
    EXPECT_TRUE(whole);
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t index = 0; index < entries.size(); index++) {
        SCOPED_TRACE(index);
        EXPECT_EQ(entries[index].type, expected[index].type);
        EXPECT_EQ(entries[index].time, expected[index].time);
        EXPECT_EQ(entries[index].counter, expected[index].counter);
        if (expected[index].type == VCR_ENTRY_TYPE_KEYBOARD_EVENT) {
            EXPECT_EQ(entries[index].keyboardEvent.key, expected[index].keyboardEvent.key);
        } else {
            EXPECT_EQ(entries[index].mouseEvent.dx, expected[index].mouseEvent.dx);
            EXPECT_EQ(entries[index].mouseEvent.dy, expected[index].mouseEvent.dy);
            EXPECT_EQ(entries[index].mouseEvent.buttons, expected[index].mouseEvent.buttons);
        }
    }

    // A fresh run, its cursor elsewhere, polled by the input core: the same codes, each key
    // once, and every key released at the end.
    windowManagerExit();
    textFontsExit();
    fontManagerReset();
    dbExit();
    ASSERT_EQ(windowManagerInit(testVideoInit, testVideoExit, 0), 0);
    setColors();
    mouseShowCursor();
    gTick = 1;
    ASSERT_TRUE(vcrPlay(path.c_str(), 0, recordCompletion));
    std::vector<Code> played;
    for (int count = 0; count < 100 && vcrGetState() != VCR_STATE_TURNED_OFF; count++) {
        int code = inputGetInput();
        if (code != -1) {
            played.push_back({ code, code == -2 ? _input_mx : 0, code == -2 ? _input_my : 0 });
        }
    }
    EXPECT_EQ(vcrGetState(), VCR_STATE_TURNED_OFF);
    EXPECT_EQ(played, codes);
    EXPECT_EQ(gCompletions, std::vector<int>({ VCR_PLAYBACK_COMPLETION_REASON_COMPLETED }));
    EXPECT_EQ(gPressedPhysicalKeysCount, 0);
}

}  // namespace
