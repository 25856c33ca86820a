/*
 * Tests the demo recorder and player through real files in a temporary folder and a test clock.
 * Descriptors are checked byte by byte, both as written and as refused, and demos are then
 * prepared and run through the playback and recording loops. A ticker counts the polls and runs a
 * per-poll callback, which is how a test injects SDL key events or looks at state while a loop
 * holds control. Keys the loops pass on land in a shared list in place of the game's handler.
 * Preparing must come before a loop, and it is refused unless both the demo state and the recorder
 * are idle.
 */
#include "selfrun.h"

#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "compat.h"
#include "debug_capture.h"
#include "game.h"
#include "input.h"
#include "mouse.h"
#include "screen_golden.h"
#include "settings.h"
#include "vcr.h"
#include "vcr_writer.h"
#include "version.h"
#include "window_manager_fixture.h"

namespace {

constexpr unsigned int kFrameMs = 16;

std::vector<int> gHandled;

// Installed through selfrunSetKeyHandler. The value -1 stands for a poll without a key and is
// dropped, so that gHandled can be compared exactly with the expected keys.
int recordKey(int code, bool)
{
    if (code != -1) {
        gHandled.push_back(code);
    }
    return 0;
}

// Builds the file image independently of the writer under test: two full name fields, then the
// stop key with its high byte first, so 18 becomes 00 00 00 12 in hex. Bytes after a name's NUL
// are included, so two descriptors with equal strings but different padding compare unequal.
std::vector<unsigned char> bytesOf(const SelfrunData &data)
{
    std::vector<unsigned char> bytes(
        data.recordingFileName, data.recordingFileName + SELFRUN_NAME_SIZE);
    bytes.insert(bytes.end(), data.mapFileName, data.mapFileName + SELFRUN_NAME_SIZE);
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back((unsigned char)(data.stopKeyCode >> shift));
    }
    return bytes;
}

SelfrunData descriptor(const char *recording, const char *map, int stopKey = 18)
{
    SelfrunData data;
    // bytesOf reads the name fields to their end, so the bytes after each NUL must be zero and not
    // whatever was on the stack.
    memset(&data, 0, sizeof(data));
    snprintf(data.recordingFileName, sizeof(data.recordingFileName), "%s", recording);
    snprintf(data.mapFileName, sizeof(data.mapFileName), "%s", map);
    data.stopKeyCode = stopKey;
    return data;
}

// Queues press and release together, before the next poll. Only the scancode and the state are
// filled in; the other fields stay zero.
void pushKey(SDL_Scancode scanCode)
{
    for (Uint32 type : { SDL_KEYDOWN, SDL_KEYUP }) {
        SDL_Event event = {};
        event.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = scanCode;
        SDL_PushEvent(&event);
    }
}

// A key pressed at a poll and released at the next, as the recorder writes it.
void addKey(std::vector<VcrEntry> *entries, unsigned int poll, int scanCode)
{
    // Time and poll number have to agree: a key at poll 3 goes down at 48 ms and comes up at poll
    // 4, 64 ms.
    entries->push_back(vcrKeyEntry(poll * kFrameMs, poll, scanCode));
    entries->push_back(vcrKeyEntry((poll + 1) * kFrameMs, poll + 1, scanCode, true));
}

std::function<void(int poll)> gOnPoll;
int gPolls;

// The callback sees the number before it is raised, so the first poll is 0 and gPolls afterwards
// is the number of polls run.
void pollTicker()
{
    if (gOnPoll) {
        gOnPoll(gPolls);
    }
    gPolls++;
}

// Demos in the temporary folder under the test clock; the loops feed recordKey instead of the
// game's key handler.
class SelfrunTest : public WindowManagerFixture {
protected:
    void SetUp() override
    {
        WindowManagerFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked before going on.
        if (HasFatalFailure()) {
            return;
        }
        mPatches = settings.system.master_patches;
        settings.system.master_patches = ".";
        compatUseTestClock(0);
        selfrunReset();
        selfrunSetKeyHandler(recordKey);
        gHandled.clear();
        // The loops leave this at 2 when they end, so tests that run a second loop also clear it
        // in between.
        _game_user_wants_to_quit = 0;
        gOnPoll = nullptr;
        gPolls = 0;
        tickersAdd(pollTicker);
        mouseShowCursor();
    }

    void TearDown() override
    {
        tickersRemove(pollTicker);
        gOnPoll = nullptr;
        // A test may end with the recorder still running. The stop-requested bit is masked out
        // because it can be set on top of the actual state; vcrStop only asks for the stop, and
        // vcrUpdate lets the recorder act on it.
        if ((vcrGetState() & ~VCR_STATE_STOP_REQUESTED) != VCR_STATE_TURNED_OFF) {
            vcrStop();
            vcrUpdate();
        }
        selfrunSetKeyHandler(nullptr);
        selfrunReset();
        _game_user_wants_to_quit = 0;
        compatSetTimeProc(nullptr);
        settings.system.master_patches = mPatches;
        WindowManagerFixture::TearDown();
    }

    // The descriptor "selfrun\demo.sdf" and its recording "selfrun\demo.vcr".
    void writeDemo(const std::vector<VcrEntry> &input)
    {
        SelfrunData data = descriptor("demo.vcr", "HAVEN.MAP");
        mDir.write("selfrun/demo.sdf", bytesOf(data));
        // The initial state has to lead the recording, so callers pass just the input that
        // follows, in time order. An empty list gives a recording with this entry alone.
        std::vector<VcrEntry> entries = { vcrInitialStateEntry(80, 60, 0) };
        entries.insert(entries.end(), input.begin(), input.end());
        mDir.write("selfrun/demo.vcr", vcrRecordingBytes(entries));
    }

    // Prepares and plays "demo.sdf"; the polls it took.
    int play(std::function<void(int poll)> onPoll = nullptr)
    {
        SelfrunData data;
        EXPECT_EQ(selfrunPreparePlayback("demo.sdf", &data), 0);
        EXPECT_EQ(selfrunGetState(), SELFRUN_STATE_PLAYING);
        // Reset after preparing, so the result counts the loop's polls alone; a loop that fails to
        // start gives 0.
        gPolls = 0;
        gOnPoll = std::move(onPoll);
        selfrunPlaybackLoop(&data);
        // The callback may hold references to the caller's locals, so it must not outlive the
        // loop.
        gOnPoll = nullptr;
        return gPolls;
    }

    std::string mPatches;
};

TEST_F(SelfrunTest, DescriptorIsThirtyBytesAndReadsBack)
{
    SelfrunData data = descriptor("demo0.vcr", "HAVEN.MAP");
    ASSERT_EQ(selfrunWriteData("selfrun\\demo0.sdf", &data), 0);
    std::vector<unsigned char> bytes = readFileBytes(mDir.file("selfrun/demo0.sdf"));
    ASSERT_EQ(bytes.size(), (size_t)SELFRUN_DATA_SIZE);
    std::string golden = std::string(ASHVALE_GOLDEN_DIR) + "/shell/demo0.sdf";
    // When goldens are being updated the file is replaced first, so the comparison below then
    // reads back the bytes just written.
    if (goldensUpdating()) {
        FILE *stream = fopen(golden.c_str(), "wb");
        ASSERT_NE(stream, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), stream);
        fclose(stream);
    }
    EXPECT_EQ(bytes, readFileBytes(golden));

    SelfrunData read;
    ASSERT_EQ(selfrunReadData("selfrun\\demo0.sdf", &read), 0);
    EXPECT_EQ(bytesOf(read), bytes);

    // Short files, and names that end outside their field or leave the demo folder.
    std::vector<unsigned char> noNul = bytes;
    // Fills the whole first field, leaving no room for a terminator.
    memset(noNul.data(), 'a', SELFRUN_NAME_SIZE);

    struct Case {
        const char *name;
        std::vector<unsigned char> bytes;
        const char *log;
    };

    const Case cases[] = {
        { "29 bytes", std::vector<unsigned char>(bytes.begin(), bytes.end() - 1), "too short" },
        { "empty", {}, "too short" },
        { "no NUL in the name", noNul, "outside its folder" },
        { "a separator", bytesOf(descriptor("..\\x.vcr", "HAVEN.MAP")), "outside its folder" },
        { "a slash", bytesOf(descriptor("demo0.vcr", "maps/a.map")), "outside its folder" },
        { "a drive", bytesOf(descriptor("c:demo.vcr", "HAVEN.MAP")), "outside its folder" },
        { "a parent", bytesOf(descriptor("..", "HAVEN.MAP")), "outside its folder" },
        { "an empty name", bytesOf(descriptor("", "HAVEN.MAP")), "outside its folder" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mDir.write("selfrun/bad.sdf", c.bytes);
        // Starts as a valid descriptor, so a failed read that had already stored part of its
        // result would show up in the comparison below.
        SelfrunData untouched = data;
        DebugCapture capture;
        EXPECT_EQ(selfrunReadData("selfrun\\bad.sdf", &untouched), -1);
        EXPECT_TRUE(capture.contains(c.log)) << capture.text();
        EXPECT_EQ(bytesOf(untouched), bytesOf(data));
        EXPECT_EQ(selfrunPreparePlayback("bad.sdf", &untouched), -1);
        EXPECT_EQ(selfrunGetState(), SELFRUN_STATE_IDLE);
    }
    EXPECT_EQ(selfrunPreparePlayback("missing.sdf", &read), -1);
}

TEST_F(SelfrunTest, PreparingRecordingWritesTheDescriptorForPlainNamesOnly)
{
    SelfrunData data;
    // Eight letters are the longest name accepted: with ".vcr" and the NUL they fill the 13-byte
    // field exactly.
    ASSERT_EQ(selfrunPrepareRecording("abcdefgh", "HAVEN.MAP", &data), 0);
    EXPECT_EQ(selfrunGetState(), SELFRUN_STATE_RECORDING);
    EXPECT_STREQ(data.recordingFileName, "abcdefgh.vcr");
    EXPECT_EQ(readFileBytes(mDir.file("selfrun/abcdefgh.sdf")),
        bytesOf(descriptor("abcdefgh.vcr", "HAVEN.MAP")));
    // A second demo waits until this one is over.
    EXPECT_EQ(selfrunPrepareRecording("other", "HAVEN.MAP", &data), -1);
    EXPECT_EQ(selfrunPreparePlayback("abcdefgh.sdf", &data), -1);
    // Back to idle, so that the refusals below come from the names and not from a demo in
    // progress.
    selfrunReset();

    // Names the program's own check refuses, and map names longer than the field.
    const struct {
        const char *name;
        const char *map;
    } refused[] = { { "", "HAVEN.MAP" }, { "abcdefghi", "HAVEN.MAP" }, { "..", "HAVEN.MAP" },
        { "a/b", "HAVEN.MAP" }, { "a\\b", "HAVEN.MAP" }, { "a.b", "HAVEN.MAP" },
        { "demo", "ABCDEFGHI.MAP" }, { "demo", "..\\HAVEN.MAP" } };

    // Nine letters plus an extension make 13 characters, which leaves no byte for the NUL; this
    // applies to "abcdefghi" and to "ABCDEFGHI.MAP" alike.
    for (const auto &c : refused) {
        SCOPED_TRACE(std::string(c.name) + " " + c.map);
        DebugCapture capture;
        EXPECT_EQ(selfrunPrepareRecording(c.name, c.map, &data), -1);
        EXPECT_FALSE(capture.text().empty());
        EXPECT_EQ(selfrunGetState(), SELFRUN_STATE_IDLE);
    }
    // Both "demo" cases have a good recording name and a bad map name, so the map must be checked
    // before a descriptor is written.
    EXPECT_FALSE(fileExists(mDir.file("selfrun/demo.sdf")));
}

TEST_F(SelfrunTest, WithTheRecorderBusyNeitherPrepareChangesAnything)
{
    writeDemo({});
    ASSERT_TRUE(vcrRecord("busy.vcr"));
    // The second pass covers the time between the request to stop and the poll that carries it
    // out, when the recorder still counts as busy.
    for (bool stopRequested : { false, true }) {
        SCOPED_TRACE(stopRequested);
        if (stopRequested) {
            vcrStop();
        }
        SelfrunData data = descriptor("keep.vcr", "KEEP.MAP", 7);
        EXPECT_EQ(selfrunPreparePlayback("demo.sdf", &data), -1);
        EXPECT_EQ(selfrunPrepareRecording("fresh", "HAVEN.MAP", &data), -1);
        EXPECT_EQ(bytesOf(data), bytesOf(descriptor("keep.vcr", "KEEP.MAP", 7)));
        EXPECT_EQ(selfrunGetState(), SELFRUN_STATE_IDLE);
        EXPECT_FALSE(fileExists(mDir.file("selfrun/fresh.sdf")));
    }
}

TEST_F(SelfrunTest, PlaybackFeedsTheKeysButTheStopKeyAndEndsAtTheRecordingsEnd)
{
    std::vector<VcrEntry> input;
    addKey(&input, 3, SDL_SCANCODE_A);
    // Ctrl-R, the stop key of the recording.
    input.push_back(vcrKeyEntry(6 * kFrameMs, 6, SDL_SCANCODE_LCTRL));
    addKey(&input, 7, SDL_SCANCODE_R);
    input.push_back(vcrKeyEntry(9 * kFrameMs, 9, SDL_SCANCODE_LCTRL, true));
    addKey(&input, 11, SDL_SCANCODE_B);
    // Mouse motion from the recording reaches the game but ends nothing.
    input.push_back(vcrMouseEntry(14 * kFrameMs, 14, 5, 5, 0));
    // Stretches the recording to poll 40, well past the last key, so the poll count shows that
    // playback ran to the end.
    input.push_back(vcrMouseEntry(40 * kFrameMs, 40, 0, 0, 0));
    writeDemo(input);

    int polls = play();
    EXPECT_GE(polls, 40);
    EXPECT_EQ(gHandled, (std::vector<int> { 'a', 'b' }));
    EXPECT_EQ(selfrunGetState(), SELFRUN_STATE_IDLE);
    EXPECT_EQ(_game_user_wants_to_quit, 2);
    EXPECT_EQ(vcrGetState(), (unsigned)VCR_STATE_TURNED_OFF);
}

TEST_F(SelfrunTest, ARealKeyEndsPlaybackAndMouseMotionIsNoReasonToStop)
{
    // A lone entry at poll 200 keeps the demo long, so ending before poll 20 can only come from
    // the key pressed at poll 10.
    std::vector<VcrEntry> input = { vcrMouseEntry(200 * kFrameMs, 200, 0, 0, 0) };
    writeDemo(input);

    int polls = play([](int poll) {
        if (poll == 10) {
            pushKey(SDL_SCANCODE_X);
        }
    });
    EXPECT_LT(polls, 20);
    EXPECT_TRUE(gHandled.empty()) << "the key that ended the demo is not the game's";
    EXPECT_EQ(selfrunGetState(), SELFRUN_STATE_IDLE);

    // Only a key or a button of the real devices stops it; their motion is no reason to.
    _game_user_wants_to_quit = 0;
    // Starts at a value the flags should not have, and is read during playback, while the loop's
    // own setting is in force.
    int flags = -1;
    polls = play([&flags](int poll) {
        if (poll == 10) {
            flags = gVcrTerminateFlags;
        }
    });
    EXPECT_EQ(flags, VCR_TERMINATE_ON_KEY_PRESS | VCR_TERMINATE_ON_MOUSE_PRESS);
    EXPECT_GE(polls, 200);
}

TEST_F(SelfrunTest, AFailedPlaybackLeavesTheDemoStateIdle)
{
    writeDemo({});
    // The descriptor stays, so preparing succeeds and the failure happens inside the loop, before
    // any poll.
    remove(mDir.file("selfrun/demo.vcr").c_str());
    EXPECT_EQ(play(), 0);
    EXPECT_EQ(selfrunGetState(), SELFRUN_STATE_IDLE);
    // So the next demo may start.
    writeDemo({ vcrMouseEntry(5 * kFrameMs, 5, 0, 0, 0) });
    EXPECT_GE(play(), 5);
}

TEST_F(SelfrunTest, RecordingRunsTheKeysUntilCtrlRAndPlaysBackTheSame)
{
    SelfrunData data;
    ASSERT_EQ(selfrunPrepareRecording("rec", "HAVEN.MAP", &data), 0);
    gOnPoll = [](int poll) {
        if (poll == 5) {
            pushKey(SDL_SCANCODE_A);
        } else if (poll == 10) {
            // Ctrl has to go down before R and come up after it for the loop to see Ctrl-R; the
            // same event is reused for the release, keeping its scancode.
            SDL_Event event = {};
            event.type = SDL_KEYDOWN;
            event.key.state = SDL_PRESSED;
            event.key.keysym.scancode = SDL_SCANCODE_LCTRL;
            SDL_PushEvent(&event);
            pushKey(SDL_SCANCODE_R);
            event.type = SDL_KEYUP;
            event.key.state = SDL_RELEASED;
            SDL_PushEvent(&event);
        }
    };
    selfrunRecordingLoop(&data);
    gOnPoll = nullptr;
    EXPECT_EQ(gHandled, std::vector<int> { 'a' });
    EXPECT_EQ(selfrunGetState(), SELFRUN_STATE_IDLE);
    EXPECT_EQ(_game_user_wants_to_quit, 2);
    inputGetInput();  // the recorder closes its file at the next poll
    // Fatal, because preparing playback is refused while the recorder is busy.
    ASSERT_EQ(vcrGetState(), (unsigned)VCR_STATE_TURNED_OFF);

    // The recording plays the same key again, and withholds its own Ctrl-R.
    gHandled.clear();
    _game_user_wants_to_quit = 0;
    SelfrunData played;
    ASSERT_EQ(selfrunPreparePlayback("rec.sdf", &played), 0);
    selfrunPlaybackLoop(&played);
    EXPECT_EQ(gHandled, std::vector<int> { 'a' });
}

TEST(VersionTest, LineFitsThirtyTwoCharactersAndIsCutToSmallerBuffers)
{
    char buffer[VERSION_MAX];
    versionGetVersion(buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "ASHVALE II 1.02");
    char small[8];
    // The buffer holds no NUL beforehand, so the terminator must come from the call: seven letters
    // and the NUL fill all eight bytes.
    memset(small, 'x', sizeof(small));
    versionGetVersion(small, sizeof(small));
    EXPECT_STREQ(small, "ASHVALE");
}

}  // namespace
