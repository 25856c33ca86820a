// The talking head (fidgets, the ticker, lips, transitions, the map for a speaker without a
// head, the light and the clipping of head frames) and the party member's control and
// customisation panels, over fixture art, a party file and AI packets.
#include <deque>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai_packet_text.h"
#include "art.h"
#include "button.h"
#include "combat.h"
#include "combat_ai.h"
#include "compat.h"
#include "critter.h"
#include "debug_capture.h"
#include "font_manager.h"
#include "font_writer.h"
#include "frm_writer.h"
#include "game_dialog.h"
#include "input.h"
#include "inventory.h"
#include "lip_sync.h"
#include "map.h"
#include "message.h"
#include "object.h"
#include "party_fixture.h"
#include "party_member.h"
#include "proto.h"
#include "random.h"
#include "stat.h"
#include "text_font.h"
#include "window_manager.h"
#include "window_manager_fixture.h"

namespace {

constexpr int kHead = 0;  // "qhead": fidgets 1 good, 3 neutral, 2 bad
// Entry 1 of the heads.lst that writeArt makes is the bare name "empty", with no fidget counts
// after it.
constexpr int kHeadWithoutFidgets = 1;
// Frames 0 to 8, so phoneme 41, which asks for frame 8, uses the last one.
constexpr int kLipFrames = 9;
// Fills the window before a head is drawn. It differs from the head's colour 77, so a head pixel
// that lands outside the display shows up.
constexpr unsigned char kGuard = 0xEE;
constexpr int kDisplayLeft = 126;
constexpr int kDisplayTop = 14;

// One report from the dialog's screen probe: the name of the function that ran and the number it
// passed.
struct Call {
    std::string call;
    int value;
};

std::vector<Call> gCalls;
std::vector<std::string> gTexts;  // drawn by the interface fonts
// Read through fakeClock. Unlike the test clock, it stands still until a test sets it, which
// allows checks to the exact millisecond.
uint32_t gNow;

void record(const char *call, int value)
{
    gCalls.push_back({ call, value });
}

uint32_t fakeClock()
{
    return gNow;
}

void fontSetCurrentNone(int) { }

void fontDrawRecorded(unsigned char *, const char *text, int, int, int)
{
    gTexts.push_back(text);
}

int fontLineHeight()
{
    return 10;
}

// Six pixels for each character, in step with fontCharacterWidth, so text measured whole or by
// character comes out the same.
int fontStringWidth(const char *text)
{
    return 6 * (int)strlen(text);
}

int fontCharacterWidth(int)
{
    return 6;
}

int fontZero()
{
    return 0;
}

int fontStringZero(const char *)
{
    return 0;
}

std::deque<int> gKeys;

// One key a frame to the loops that run.
void feedKey()
{
    // Each call takes one entry off the queue, so a -1 placed between two keys uses up a call of
    // its own and keeps the keys in separate frames.
    if (!gKeys.empty()) {
        enqueueInputEvent(gKeys.front());
        gKeys.pop_front();
    }
}

// Keeps the order of the calls, so a test can compare a whole sequence of drawn frames at once.
// The names are compared as text, since record stored a copy and not the pointer.
std::vector<int> valuesOf(const char *call)
{
    std::vector<int> values;
    for (const Call &each : gCalls) {
        if (each.call == call) {
            values.push_back(each.value);
        }
    }
    return values;
}

FrmFrame solid(int width, int height, unsigned char color, int x = 0, int y = 0)
{
    FrmFrame frame;
    frame.width = width;
    frame.height = height;
    frame.x = x;
    frame.y = y;
    // One of the factors is widened before the product, so the pixel count is worked out in
    // size_t.
    frame.pixels.assign((size_t)width * height, color);
    return frame;
}

// Frame i is filled with color + i, so the frames of a sheet differ: sheet(3, 40) holds the
// colours 40, 41 and 42.
std::vector<unsigned char> sheet(int frames, unsigned char color, int width = 100, int height = 80)
{
    std::vector<FrmFrame> list;
    for (int index = 0; index < frames; index++) {
        list.push_back(solid(width, height, (unsigned char)(color + index)));
    }
    return frmBuild(frmSingleDirection(list)).bytes;
}

}  // namespace

class GameDialogHeadsTest : public PartyFixture {
protected:
    void SetUp() override
    {
        PartyFixture::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so without this check the
        // setup would go on over a half-built party fixture.
        if (HasFatalFailure()) {
            return;
        }
        mSavedWidth = gTestScreenWidth;
        mSavedHeight = gTestScreenHeight;
        gTestScreenWidth = 640;
        gTestScreenHeight = 480;
        // The lists and frames are in place before artInit starts the art system. mArt and
        // mWindows are set only once their start has succeeded, so TearDown shuts down just what
        // is running.
        writeArt();
        ASSERT_EQ(artInit(), 0);
        mArt = true;
        mDir.write("font0.fon", fonFileBytes(fonSampleFont(6)));
        ASSERT_EQ(windowManagerInit(testVideoInit, testVideoExit, 0), 0);
        mWindows = true;
        FontManager fonts = { 100, 104, fontSetCurrentNone, fontDrawRecorded, fontLineHeight,
            fontStringWidth, fontCharacterWidth, fontStringWidth, fontZero, fontStringZero,
            fontZero };
        // In place of the rules' fake font: these record what is drawn.
        fontManagerReset();
        ASSERT_EQ(fontManagerAdd(&fonts), 0);
        // Slides wait on the clock: the test clock moves on as it is read.
        compatUseTestClock(100000);
        ASSERT_EQ(gameDialogInit(), 0);
        gameDialogSetScreenProbe(record);
        gKeys.clear();
        // The key feeder runs as a ticker, which lets the panels' own input loops receive keys
        // while a test is inside them. The logs are cleared last, so that nothing recorded during
        // the setup counts in a test.
        tickersAdd(feedKey);
        gCalls.clear();
        gTexts.clear();
    }

    void TearDown() override
    {
        // googletest runs this after a failed SetUp too, hence the flags below. The dialog goes
        // first, then the windows, the art and the base fixture, the reverse of the order in which
        // they were started.
        tickersRemove(feedKey);
        gCombatState = 0x02;
        // ControlPanelKeys makes this window by hand. It has to go while the window manager still
        // runs, and -1 then marks it as absent.
        if (gGameDialogReplyWindow != -1) {
            windowDestroy(gGameDialogReplyWindow);
            gGameDialogReplyWindow = -1;
        }
        gameDialogSetScreenProbe(nullptr);
        gameDialogExit();
        // The dialog keeps its state in globals that outlive a test. The speaker would otherwise
        // point to an object of the finished test, and the mode, state and idle counter would
        // carry over into the next one.
        gGameDialogSpeaker = nullptr;
        gGameDialogHeadFid = -1;
        gGameDialogFidgetReaction = 4;
        _dialogue_switch_mode = 0;
        _dialogue_state = 0;
        _dialogue_seconds_since_last_input = 0;
        _can_start_new_fidget = false;
        gGameDialogLipSyncStarted = false;
        gLipsData.flags = 0;
        gIsoWindow = -1;
        // Drops whichever clock the test left, the self-advancing one from SetUp or fakeClock.
        compatSetTimeProc(nullptr);
        aiExit();
        if (mWindows) {
            windowManagerExit();
            textFontsExit();
        }
        if (mArt) {
            artExit();
        }
        gTestScreenWidth = mSavedWidth;
        gTestScreenHeight = mSavedHeight;
        PartyFixture::TearDown();
    }

    void writeArt()
    {
        // A name's place in the list is its art number. 419 is the highest one used here, so the
        // list needs 420 entries, and those not set below keep the filler name. The lambda changes
        // names by reference, so the list file can be written only after its last call.
        std::vector<std::string> names(420, "none.frm");
        auto interfaceArt = [&](int index, const std::string &name, FrmFrame frame) {
            names[index] = name;
            mDir.write("art/intrface/" + name, frmBuild(frmSingleDirection({ frame })).bytes);
        };
        interfaceArt(103, "backgrnd.frm", solid(640, 480, 20));
        interfaceArt(99, "talk.frm", solid(640, 190, 21));
        interfaceArt(389, "talkp.frm", solid(640, 190, 22));
        interfaceArt(96, "red1.frm", solid(14, 14, 23));
        interfaceArt(95, "red2.frm", solid(14, 14, 24));
        interfaceArt(97, "rev1.frm", solid(51, 29, 25));
        interfaceArt(98, "rev2.frm", solid(51, 29, 26));
        interfaceArt(115, "hi1.frm", solid(40, 30, 0xF0));
        interfaceArt(116, "hi2.frm", solid(40, 20, 0));
        interfaceArt(390, "control.frm", solid(640, 190, 27));
        interfaceArt(391, "custom.frm", solid(640, 190, 28));
        interfaceArt(419, "cussel.frm", solid(280, 190, 29));
        for (int index = 392; index <= 418; index++) {
            interfaceArt(index, "b" + std::to_string(index) + ".frm", solid(110, 28, 30));
        }
        mDir.write("art/intrface/intrface.lst", artListBuild(names));

        // The numbers after a name count its good, neutral and bad fidgets. qhead has 1, 3 and 2,
        // which matches the six fidget sheets written below; big has 9 neutral ones, enough for
        // the seven variants that the oversize test writes.
        mDir.write("art/heads/heads.lst", artListBuild({ "qhead,1,3,2", "empty", "big,1,9,1" }));
        const char *fidgets[] = { "qheadgf1", "qheadnf1", "qheadnf2", "qheadnf3", "qheadbf1",
            "qheadbf2" };
        for (const char *name : fidgets) {
            mDir.write(std::string("art/heads/") + name + ".frm", sheet(3, 40));
        }
        // Transition sheets have four frames against the three of a fidget, so the sequence of
        // drawn frames tells where the one ends and the other begins.
        const char *transitions[] = { "qheadgv", "qheadgn", "qheadng", "qheadnb", "qheadbn",
            "qheadbv" };
        for (const char *name : transitions) {
            mDir.write(std::string("art/heads/") + name + ".frm", sheet(4, 60));
        }
        for (const char *name : { "qheadgp", "qheadnp", "qheadbp" }) {
            mDir.write(std::string("art/heads/") + name + ".frm", sheet(kLipFrames, 80));
        }
        // Only b2 of the three listed backgrounds gets a file; its 388 x 200 pixels fill the
        // head's display exactly.
        mDir.write("art/backgrnd/backgrnd.lst", artListBuild({ "b0.frm", "b1.frm", "b2.frm" }));
        mDir.write(
            "art/backgrnd/b2.frm", frmBuild(frmSingleDirection({ solid(388, 200, 100) })).bytes);
        for (const char *type :
            { "items", "critters", "scenery", "walls", "tiles", "misc", "inven", "mervane" }) {
            mDir.write(std::string("art/") + type + "/" + type + ".lst", "");
        }
    }

    // The background and the conversation panel, as a conversation's first node has them.
    void openScreen()
    {
        // An ASSERT that fails in here returns to the test, which then goes on, so tests that need
        // the panel check gGameDialogWindow for themselves.
        _dialogue_just_started = 1;
        ASSERT_EQ(gameDialogBackgroundWindowCreate(), 0);
        ASSERT_EQ(_gdialog_window_create(), 0);
    }

    static int headFid()
    {
        return buildFid(OBJ_TYPE_HEAD, kHead, 0, 0, 0);
    }

    // A die from seed, and the seed set again so that the next roll draws it.
    static int peekDie(int seed)
    {
        randomSeedPrerandom(seed);
        int die = randomBetween(1, 100);
        randomSeedPrerandom(seed);
        return die;
    }

    // Seeds the generator and sets the idle counter so that the fidget roll gives r.
    static void arrangeRoll(int r)
    {
        // The roll is the die plus half the idle seconds, so the counter is set to twice what the
        // die lacks: for r = 68 and a die of 60 it becomes 16, and 60 + 16 / 2 = 68. A die above r
        // cannot be used, as idle time only adds; for r = 1 the die itself has to be 1.
        for (int seed = 1; seed < 1000; seed++) {
            int die = peekDie(seed);
            if (die <= r && (r - die) * 2 <= 200) {
                _dialogue_seconds_since_last_input = (r - die) * 2;
                peekDie(seed);
                return;
            }
        }
        FAIL() << "no seed gives a die below " << r;
    }

    static unsigned char *backgroundBuffer()
    {
        // The display lies at (126, 14) of the background window.
        return gGameDialogDisplayBuffer - 640 * kDisplayTop - kDisplayLeft;
    }

    // A party member whose rules forbid berserk and allow three run-away modes, on the AI packet
    // of the given disposition (packets 10 to 6 hold dispositions 0 to 4), as the speaker.
    Object *partyMemberSpeaker(int disposition)
    {
        // The first entry is the player, without rules; the second is the companion with the rules
        // that the panel tests depend on. Berserk is missing from its dispositions, so the panel
        // has to disable that choice.
        startParty({ "party_member_pid=" + std::to_string(PROTO_DUDE_PID) + "\n",
            "party_member_pid=" + std::to_string(mCompanionPid)
                + "\ndisposition=none, custom, coward, defensive, aggressive\n"
                  "run_away_mode=coward, finger_hurts, bleeding\n" });
        // A name's index is its disposition and 10 - index its packet: custom is 0 in packet 10,
        // defensive 2 in packet 8, berserk 4 in packet 6. Setting aiPacket to 10 - disposition
        // below relies on the same rule.
        const char *names[] = { "custom", "coward", "defensive", "aggressive", "berserk" };
        std::string packets;
        for (int index = 0; index < 5; index++) {
            packets += aiSection(std::string("P") + names[index], 10 - index,
                { { "disposition", names[index] }, { "run_away_mode", "coward" } });
        }
        // The AI is shut down and started again around the new ai.txt, so that it works from the
        // packets written here.
        aiExit();
        mDir.write("text/english/game/combatai.msg", "");
        mDir.write("data/ai.txt", packets);
        // EXPECT and not ASSERT, because ASSERT contains a bare return and does not compile in a
        // function that returns a value.
        EXPECT_EQ(aiInit(), 0);
        Object *member = placeCritter(mCompanionPid);
        member->data.critter.aiPacket = 10 - disposition;
        EXPECT_EQ(partyMemberAdd(member), 0);
        gGameDialogSpeaker = member;
        gGameDialogSpeakerIsPartyMember = true;
        mDir.write("text/english/game/proto.msg",
            "{10}{}{nothing special}\n{670}{}{Got it.}\n{671}{}{Right.}\n{672}{}{Sure.}\n"
            "{673}{}{Fine.}\n{674}{}{Okay.}\n{903}{}{No trade.}\n{913}{}{Not with you, boss.}\n");
        // The list is freed and set up anew before loading, so that it starts empty and holds the
        // lines written here.
        messageListFree(&gProtoMessageList);
        messageListInit(&gProtoMessageList);
        EXPECT_TRUE(messageListLoad(&gProtoMessageList, "game\\proto.msg"));
        return member;
    }

    void writeCustomMessages()
    {
        // Choice c of row r is message 100 * r + c, so the rows cover 100 to 105 up to 600 to 605.
        // Each text contains its own number, and 99 is the "None" shown for a value that no choice
        // stands for.
        std::string text = "{0}{}{Burst}\n{1}{}{Run Away}\n{10}{}{Done}\n{11}{}{Cancel}\n"
                           "{99}{}{None}\n";
        for (int row = 1; row <= 6; row++) {
            for (int choice = 0; choice < 6; choice++) {
                int number = 100 * row + choice;
                text +=
                    "{" + std::to_string(number) + "}{}{Choice " + std::to_string(number) + "}\n";
            }
        }
        mDir.write("text/english/game/custom.msg", text);
    }

    // The button of the panel that sends code when pressed; null when there is none.
    static Button *panelButton(int code)
    {
        // Without an open panel the window is null and the loop does not start, so the result is
        // null just as for an unknown code. Callers must check it before they read the flags.
        Window *window = windowGetWindow(gGameDialogWindow);
        for (Button *button = window != nullptr ? window->buttonListHead : nullptr;
             button != nullptr; button = button->next) {
            if (button->leftDownCode == code) {
                return button;
            }
        }
        return nullptr;
    }

    // Looks at what was drawn since gTexts was last cleared and wants the entire string, so the
    // action points must be asked for with the blank that follows them.
    static bool drawn(const std::string &text)
    {
        for (const std::string &each : gTexts) {
            if (each == text) {
                return true;
            }
        }
        return false;
    }

    int mSavedWidth = 0;
    int mSavedHeight = 0;
    bool mArt = false;
    bool mWindows = false;
};

// -------------------------------------------------------------------------------------------
// Fidgets.

TEST_F(GameDialogHeadsTest, FidgetChoiceFollowsTheRoll)
{
    // Reactions 1, 4 and 7 are good, neutral and bad, with 1, 3 and 2 variants. The rows sit on
    // both sides of each limit: two variants change between 67 and 68, three between 51 and 52 and
    // between 76 and 77.
    const struct {
        int reaction;
        int count;
        int roll;
        int variant;
    } rows[] = { { 1, 1, 1, 1 }, { 1, 1, 100, 1 }, { 7, 2, 67, 1 }, { 7, 2, 68, 2 },
        { 4, 3, 51, 1 }, { 4, 3, 52, 2 }, { 4, 3, 76, 2 }, { 4, 3, 77, 3 } };

    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.count << " variants, r = " << row.roll);
        arrangeRoll(row.roll);
        // Kept from before the call, because a choice among three variants sets the counter to 0
        // while the other moods leave it alone.
        int idle = _dialogue_seconds_since_last_input;
        DebugCapture capture;
        _gdSetupFidget(headFid(), row.reaction);
        EXPECT_EQ(
            gGameDialogFidgetFid, buildFid(OBJ_TYPE_HEAD, kHead, row.reaction, row.variant, 0));
        EXPECT_NE(gGameDialogFidgetFrm, nullptr);
        EXPECT_EQ(gGameDialogFidgetReaction, row.reaction);
        EXPECT_EQ(gGameDialogFidgetUpdateDelay, 100);  // 10 frames a second
        EXPECT_EQ(_phone_anim, row.reaction == 1 ? 9 : (row.reaction == 7 ? 11 : 10));
        EXPECT_EQ(_dialogue_seconds_since_last_input, row.count == 3 ? 0 : idle);
        EXPECT_TRUE(capture.contains("Choosing fidget " + std::to_string(row.variant) + " out of "
            + std::to_string(row.count)));
    }

    // A long idle time makes the largest fidget likely: with 100 s a die of 27 or more gives it.
    int threes = 0;
    // 100 idle seconds add 50 to the die, so 27 gives 77, the lowest roll for variant 3, and 26
    // gives 76 and variant 2.
    for (int seed = 1; seed <= 50; seed++) {
        SCOPED_TRACE(seed);
        // peekDie leaves the generator seeded again, so _gdSetupFidget draws the very die that is
        // compared here.
        int die = peekDie(seed);
        _dialogue_seconds_since_last_input = 100;
        _gdSetupFidget(headFid(), 4);
        bool three = gGameDialogFidgetFid == buildFid(OBJ_TYPE_HEAD, kHead, 4, 3, 0);
        EXPECT_EQ(three, die >= 27);
        EXPECT_EQ(_dialogue_seconds_since_last_input, 0);
        threes += three ? 1 : 0;
    }
    // 74 of the 100 die values reach the limit, about 37 in 50 tries, so more than half leaves a
    // wide margin.
    EXPECT_GT(threes, 25);
}

TEST_F(GameDialogHeadsTest, MissingFidgetCountLeavesTheTickerIdle)
{
    openScreen();
    DebugCapture capture;
    _gdSetupFidget(buildFid(OBJ_TYPE_HEAD, kHeadWithoutFidgets, 0, 0, 0), 4);
    EXPECT_TRUE(capture.contains("\tError - No available fidgets for given frame id\n"));
    EXPECT_EQ(gGameDialogFidgetFrm, nullptr);
    gCalls.clear();
    // Twenty seconds pass in all, well beyond the ten that TickerPlaysFidgetsThenWaits sees before
    // a new fidget. Neither a frame nor a new choice may come of it.
    for (int tick = 0; tick < 20; tick++) {
        compatWait(1000);
        gameDialogTicker();
    }
    EXPECT_TRUE(valuesOf("gameDialogRenderTalkingHead").empty());
    EXPECT_TRUE(valuesOf("_gdSetupFidget").empty());
}

// -------------------------------------------------------------------------------------------
// The ticker.

TEST_F(GameDialogHeadsTest, TickerPlaysFidgetsThenWaits)
{
    openScreen();
    gNow = 100000;
    // The test clock moves on with every read, which would blur the step between 99 and 100 ms, so
    // this test switches to the clock that it sets itself.
    compatSetTimeProc(fakeClock);
    _gdSetupFidget(headFid(), 1);  // one variant of three frames
    gCalls.clear();
    // The log is cleared before each tick, so what valuesOf returns after a call belongs to that
    // tick alone.
    auto tickAt = [&](uint32_t now) {
        gNow = now;
        gCalls.clear();
        gameDialogTicker();
        return valuesOf("gameDialogRenderTalkingHead");
    };
    uint32_t start = gNow;
    // The first frame comes at once; the 100 ms delay holds only between frames.
    EXPECT_EQ(tickAt(start), std::vector<int>({ 0 }));
    EXPECT_EQ(tickAt(start + 99), std::vector<int>());
    EXPECT_EQ(tickAt(start + 100), std::vector<int>({ 1 }));
    EXPECT_EQ(tickAt(start + 200), std::vector<int>({ 2 }));
    // Past the last frame: frame 0 and the wait begins, counted from the last frame drawn.
    EXPECT_EQ(tickAt(start + 300), std::vector<int>({ 0 }));
    EXPECT_TRUE(_can_start_new_fidget);
    // Frame 2 was drawn at start + 200 and the first wait is 10000 ms, so one millisecond short of
    // start + 10200 nothing happens yet.
    EXPECT_EQ(tickAt(start + 200 + 9999), std::vector<int>());
    EXPECT_TRUE(valuesOf("_gdSetupFidget").empty());
    _dialogue_seconds_since_last_input = 2;
    tickAt(start + 200 + 10000);
    EXPECT_EQ(valuesOf("_gdSetupFidget"), std::vector<int>({ 1 }));
    // The ten seconds waited are added to the 2 set above. Mood 1 has a single fidget, so choosing
    // it does not clear the counter.
    EXPECT_EQ(_dialogue_seconds_since_last_input, 12);
    // The new wait is drawn at random from whole seconds, so the test accepts each of the four
    // lengths and uses the one it got for the checks that follow.
    int wait = _tocksWaiting;
    EXPECT_TRUE(wait == 4000 || wait == 5000 || wait == 6000 || wait == 7000) << wait;

    // The next fidget plays at once, then the next wait is the new one.
    uint32_t second = start + 200 + 10000;
    EXPECT_EQ(tickAt(second), std::vector<int>({ 0 }));
    tickAt(second + 100);
    tickAt(second + 200);
    tickAt(second + 300);
    EXPECT_TRUE(_can_start_new_fidget);
    // As before, the wait runs from the last fidget frame at second + 200 and not from the return
    // to frame 0 at second + 300.
    EXPECT_TRUE(tickAt(second + 200 + wait - 1).empty());
    tickAt(second + 200 + wait);
    EXPECT_EQ(valuesOf("_gdSetupFidget").size(), 1u);
}

TEST_F(GameDialogHeadsTest, TickerMovesTheLipsWithThePhonemes)
{
    openScreen();
    _gdSetupFidget(headFid(), 4);

    // The rows pair a phoneme with the frame of its mouth. 42 and 200 are expected to give the
    // resting frame 0.
    const struct {
        int phoneme;
        int frame;
    } rows[] = { { 8, 7 }, { 41, 8 }, { 1, 3 }, { 42, 0 }, { 200, 0 } };

    for (const auto &row : rows) {
        SCOPED_TRACE(row.phoneme);
        // The ticker ends the speech within a single call, so each row has to start it afresh.
        gGameDialogLipSyncStarted = true;
        gLipsData.flags = LIPS_FLAG_PLAYING;
        gLipsData.markerCount = 0;
        gLipsData.sound = nullptr;  // the speech has ended by the next check
        gLipsCurrentPhoneme = row.phoneme;
        // Differs from each row's phoneme, so the ticker sees a change and draws the mouth.
        gLipsPreviousPhoneme = -1;
        _dialogue_seconds_since_last_input = 40;
        _can_start_new_fidget = false;
        // Starts away from 0, as the checks below want the ticker itself to bring the frame back
        // to 0. The idle counter likewise starts at 40 and has to come out as 3.
        gGameDialogFidgetFrmCurrentFrame = 2;
        gCalls.clear();
        DebugCapture capture;
        gameDialogTicker();
        // The phoneme's mouth, then at the speech's end the resting mouth.
        EXPECT_EQ(valuesOf("gameDialogRenderTalkingHead"), std::vector<int>({ row.frame, 0 }));
        EXPECT_FALSE(gLipsPhonemeChanged);
        EXPECT_FALSE(gGameDialogLipSyncStarted);
        EXPECT_TRUE(capture.contains("Ending lipsynch system"));
        EXPECT_TRUE(_can_start_new_fidget);
        EXPECT_EQ(_dialogue_seconds_since_last_input, 3);
        EXPECT_EQ(gGameDialogFidgetFrmCurrentFrame, 0);
    }
}

TEST_F(GameDialogHeadsTest, ReplyWithoutSpeechBleeps)
{
    openScreen();
    gGameDialogHeadFid = headFid();
    _gdSetupFidget(gGameDialogHeadFid, 4);
    DebugCapture capture;
    // A null name stands for a reply without a speech file: the dialog notes it in the debug
    // output and lip sync stays off.
    gameDialogStartLips(nullptr);
    EXPECT_TRUE(capture.contains("\nGDialog: Bleep!"));
    EXPECT_FALSE(gGameDialogLipSyncStarted);
}

// -------------------------------------------------------------------------------------------
// Transitions.

TEST_F(GameDialogHeadsTest, ReactionsPlayTheirTransitions)
{
    // -1 improves the mood and 1 worsens it: neutral 4 goes to good 1, and good 1 to neutral 4. At
    // either end the mood stays, 1 with -1 and 7 with 1, yet a transition sheet is still played.
    const struct {
        int reaction;
        int mood;
        int sheet;
        int next;
    } rows[] = { { -1, 1, 0, 1 }, { 1, 7, 8, 7 }, { 1, 1, 2, 4 }, { -1, 4, 3, 1 } };

    openScreen();
    gGameDialogHeadFid = headFid();
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.reaction << " from " << row.mood);
        // A new fidget for each row begins at frame 0, so the sequence expected below always
        // starts with its full three frames.
        _gdSetupFidget(gGameDialogHeadFid, row.mood);
        gCalls.clear();
        DebugCapture capture;
        _talk_to_critter_reacts(row.reaction);
        EXPECT_EQ(valuesOf("_gdPlayTransition"), std::vector<int>({ row.sheet }));
        // The fidget's three frames play out, then the transition's four.
        EXPECT_EQ(
            valuesOf("gameDialogRenderTalkingHead"), std::vector<int>({ 0, 1, 2, 0, 1, 2, 3 }));
        EXPECT_EQ(gGameDialogFidgetReaction, row.next);
        // Bits 16 to 23 of the art id hold the reaction, so the new fidget's sheet must agree with
        // the mood variable.
        EXPECT_EQ((gGameDialogFidgetFid >> 16) & 0xFF, row.next);
        EXPECT_TRUE(capture.contains("Starting transition...\n"));
        EXPECT_TRUE(capture.contains("Finished transition...\n"));
    }
}

// -------------------------------------------------------------------------------------------
// Drawing.

TEST_F(GameDialogHeadsTest, SpeakerWithoutHeadShowsTheMapCentre)
{
    openScreen();
    int map = windowCreate(0, 0, 640, 380, 256, 0);
    ASSERT_NE(map, -1);
    unsigned char *pixels = windowGetBuffer(map);
    for (int y = 0; y < 380; y++) {
        for (int x = 0; x < 640; x++) {
            // Neighbouring pixels differ, by 1 along a row and by 3 down a column, so a copy taken
            // from a slightly wrong place fails. The + 1 keeps the values from 1 to 200, so an
            // untouched 0 cannot pass for map.
            pixels[y * 640 + x] = (unsigned char)((x + 3 * y) % 200 + 1);
        }
    }
    gIsoWindow = map;
    _talk_need_to_center = true;
    // An art id of -1 means a speaker without a head. The map is then shown in its place, and
    // neither a fidget nor a reaction is kept.
    _gdSetupFidget(-1, 4);
    EXPECT_FALSE(_talk_need_to_center) << "the map is redrawn once";
    EXPECT_EQ(gGameDialogFidgetReaction, -1);
    EXPECT_EQ(gGameDialogFidgetFrm, nullptr);
    // Inside the border: the map window's centre, from column 126 and row 74.
    for (int y : { 40, 100, 150 }) {
        for (int x : { 40, 194, 340 }) {
            // Column 126 centres the display across the map: (640 - 388) / 2.
            EXPECT_EQ(gGameDialogDisplayBuffer[y * 640 + x], pixels[(74 + y) * 640 + 126 + x])
                << x << "," << y;
        }
    }
    gameDialogRenderTalkingHead(nullptr, 0);
    EXPECT_FALSE(_talk_need_to_center);
    windowDestroy(map);
}

TEST_F(GameDialogHeadsTest, HighlightBlendsThroughTheTable)
{
    // 16 rows of 256 entries: the highlight pixel picks the row, the pixel below it the column.
    std::vector<unsigned char> table(4096);
    for (size_t index = 0; index < table.size(); index++) {
        table[index] = (unsigned char)((index * 7 + index / 256) % 251);
    }

    // A highlight pixel p other than 0 uses row (256 - p) >> 4: 0x80 gives 128 >> 4 = 8, and 0x01
    // gives 255 >> 4 = 15. For p = 0 the sum would be 16, past the last row, and row 0 is expected
    // instead.
    const struct {
        unsigned char p;
        unsigned char b;
        int entry;
    } rows[] = { { 0, 5, 5 }, { 0x10, 5, 15 * 256 + 5 }, { 0x01, 200, 15 * 256 + 200 },
        { 0xF0, 9, 256 + 9 }, { 0xFF, 9, 9 }, { 0x80, 0, 8 * 256 } };

    for (const auto &row : rows) {
        unsigned char pixel = row.b;
        gameDialogBlendHighlight(&pixel, 1, &row.p, 1, 1, 1, table.data());
        EXPECT_EQ(pixel, table[row.entry]) << (int)row.p << " over " << (int)row.b;
    }
}

// Head art comes from data and mods: no frame writes outside the 388 x 200 display.
TEST_F(GameDialogHeadsTest, OversizedHeadFramesStayInTheDisplay)
{
    // The rows go past the display in turn by sheer size, by the art's shift to the left, right,
    // top and bottom, and by the frame's own offset; the last one combines all three.
    const struct {
        int width;
        int height;
        int x;  // the art's offsets and the frame's own
        int y;
        int frameX;
    } rows[] = { { 500, 260, 0, 0, 0 }, { 388, 200, -300, 0, 0 }, { 388, 200, 300, 0, 0 },
        { 100, 80, 0, -40, 0 }, { 100, 80, 0, 40, 0 }, { 30, 30, 0, 0, 5000 },
        { 700, 400, -5000, -90, -70 } };

    openScreen();
    unsigned char *window = backgroundBuffer();
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << "x" << row.height << " at " << row.x << ","
                                        << row.y << " +" << row.frameX);
        FrmSpec spec = frmSingleDirection({ solid(row.width, row.height, 77, row.frameX, 0) });
        spec.xShifts[0] = row.x;
        spec.yShifts[0] = row.y;
        // row is a reference into the array, so the pointer difference is its index and the
        // variants run from 1 to 7. A sheet of its own for each row keeps one row from meeting art
        // cached for another.
        int variant = (int)(&row - rows) + 1;
        mDir.write("art/heads/bignf" + std::to_string(variant) + ".frm", frmBuild(spec).bytes);
        CacheEntry *key = nullptr;
        Art *art = artLock(buildFid(OBJ_TYPE_HEAD, 2, 4, variant, 0), &key);
        ASSERT_NE(art, nullptr);
        // The whole window is filled after the art is locked and just before the drawing, so a
        // changed byte can only come from the render call.
        memset(window, kGuard, 640 * 480);
        gameDialogRenderTalkingHead(art, 0);
        artUnlock(key);
        int outside = 0;
        for (int y = 0; y < 480; y++) {
            for (int x = 0; x < 640; x++) {
                bool inDisplay = x >= kDisplayLeft && x < kDisplayLeft + 388 && y >= kDisplayTop
                    && y < kDisplayTop + 200;
                // The upper highlight lies right of the display's top and may be lit.
                bool lit = x >= 426 && y >= 15 && x < 466 && y < 45;
                if (!inDisplay && !lit && window[y * 640 + x] != kGuard) {
                    outside++;
                }
            }
        }
        EXPECT_EQ(outside, 0);
    }
}

// -------------------------------------------------------------------------------------------
// The party member's panels.

TEST_F(GameDialogHeadsTest, ControlPanelDispositionsFollowTheRules)
{
    // 2 is defensive, which is why button 2102 has to come up pressed below.
    Object *member = partyMemberSpeaker(2);
    openScreen();
    // The button only asks for the panel by setting mode 8. The next tick opens it and moves on to
    // mode 9.
    gameDialogCombatControlButtonOnMouseUp();
    EXPECT_EQ(_dialogue_switch_mode, 8);
    gameDialogTicker();
    EXPECT_EQ(_dialogue_switch_mode, 9);
    EXPECT_EQ(_dialogue_state, 10);
    ASSERT_NE(gGameDialogWindow, -1);

    // 2098 is berserk, which the companion's rules leave out, so it must be disabled. 2103 is
    // aggressive, allowed but not in use yet.
    const struct {
        int code;
        bool disabled;
        bool pressed;
    } rows[] = { { 2098, true, false }, { 2103, false, false }, { 2102, false, true },
        { 2111, false, false }, { 2099, false, false } };

    for (const auto &row : rows) {
        SCOPED_TRACE(row.code);
        Button *button = panelButton(row.code);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ((button->flags & BUTTON_DISABLED) != 0, row.disabled);
        EXPECT_EQ((button->flags & BUTTON_CHECKED) != 0, row.pressed);
    }

    // Aggressive, then back to the conversation.
    gKeys = { 2103, -1, 27 };
    // Runs the panel's own loop until Esc (27) ends it; feedKey hands it the queue one entry at a
    // time.
    gameDialogPartyControlRun();
    EXPECT_EQ(aiGetDisposition(member), 3);
    // Leaving works like entering: the panel closes and mode 1 asks for the conversation, which
    // the next tick opens before it sets the mode to 0.
    EXPECT_EQ(_dialogue_switch_mode, 1);
    EXPECT_EQ(_dialogue_state, 1);
    EXPECT_EQ(gGameDialogWindow, -1);
    gameDialogTicker();
    EXPECT_EQ(_dialogue_switch_mode, 0);
    EXPECT_NE(gGameDialogWindow, -1) << "the conversation panel is back";
}

TEST_F(GameDialogHeadsTest, ControlPanelKeys)
{
    Object *member = partyMemberSpeaker(0);
    // An item that is no weapon, marked as held, so that 'w' has something to take out of the
    // hand.
    Object *rock = give(member, addItemProto(ITEM_TYPE_MISC, 1));
    rock->flags |= OBJECT_IN_RIGHT_HAND;
    openScreen();
    gGameDialogReplyWindow = windowCreate(135, 225, 379, 58, 256, 4);
    _dialogue_switch_mode = 8;
    gameDialogTicker();
    ASSERT_NE(gGameDialogWindow, -1);

    // In combat the action points left show; outside it the maximum twice.
    int maximum = critterGetStat(member, STAT_MAXIMUM_ACTION_POINTS);
    // The panel has already been drawn once by the ticker, so the log is cleared to check only the
    // update that follows.
    gTexts.clear();
    partyMemberControlWindowUpdate();
    EXPECT_TRUE(drawn(std::to_string(maximum) + "/" + std::to_string(maximum) + " "));
    gCombatState |= 0x01;
    member->data.critter.ap = 2;
    gTexts.clear();
    partyMemberControlWindowUpdate();
    EXPECT_TRUE(drawn("2/" + std::to_string(maximum) + " "));
    // The combat bit is cleared again so that the keys below are handled outside combat.
    gCombatState &= ~0x01;

    // 'w' without a weapon only takes the item in hand off: no comment follows.
    gCalls.clear();
    gTexts.clear();
    gKeys = { 'w', -1, 'd', -1, 27 };
    gameDialogPartyControlRun();
    EXPECT_EQ(critterGetItem2(member), nullptr);
    EXPECT_EQ((rock->flags & OBJECT_IN_RIGHT_HAND), 0u);
    // 'd' for a member without the barter flag: message 913, and the panel stays until Esc.
    EXPECT_EQ(valuesOf("gameDialogRenderSupplementaryMessage").size(), 1u);
    EXPECT_TRUE(drawn("Not with you, boss."));
    EXPECT_EQ(_dialogue_switch_mode, 1) << "left through Esc";
}

TEST_F(GameDialogHeadsTest, CustomisationNeedsItsMessages)
{
    partyMemberSpeaker(0);
    openScreen();
    _dialogue_switch_mode = 11;
    gameDialogTicker();
    EXPECT_EQ(gGameDialogWindow, -1) << "no custom.msg: nothing opens";
    // The mode goes on to 12 although no window opened, so the run below must cope without one and
    // still return to the control panel on Esc.
    EXPECT_EQ(_dialogue_switch_mode, 12);
    gKeys = { 27 };
    gameDialogPartyCustomizationRun();
    EXPECT_EQ(_dialogue_switch_mode, 8) << "back to the control panel";
}

TEST_F(GameDialogHeadsTest, SelectionWindowClicks)
{
    Object *member = partyMemberSpeaker(0);
    // Written before the tick that opens the window, as CustomisationNeedsItsMessages shows that
    // nothing opens without this file.
    writeCustomMessages();
    openScreen();
    // Values the setters take that no row offers read as message 99.
    aiSetBestWeapon(member, 7);
    aiSetChemUse(member, 5);
    _dialogue_switch_mode = 11;
    gTexts.clear();
    gameDialogTicker();
    ASSERT_NE(gGameDialogWindow, -1);
    // Row 2 reads the best weapon and row 5 the chem use; both return the stored value unchanged
    // even though no choice matches it.
    EXPECT_EQ(gameDialogCustomCurrent(2), 7);
    EXPECT_EQ(gameDialogCustomCurrent(5), 5);
    int nones = 0;
    for (const std::string &text : gTexts) {
        nones += text == "None" ? 1 : 0;
    }
    // A lower bound, since other rows may show "None" as well.
    EXPECT_GE(nones, 2);
    EXPECT_EQ(_dialogue_state, 13);
    EXPECT_EQ(gameDialogCustomCurrent(1), aiGetRunAwayMode(member));
    EXPECT_EQ(aiGetRunAwayMode(member), 0);

    // Row 1 (run away): the member supports 0 to 2.
    int selected = 0;
    unsigned int last = 0;

    // The second click on choice 2 comes 300 ms after the first and applies nothing, but it
    // becomes the first of a new pair: 2549 - 2300 = 249 ms is quick enough. A single click just
    // moves the selection.
    const struct {
        int choice;
        unsigned int at;
        bool applied;
        int selected;
    } clicks[] = {
        { 4, 1000, false, 0 },   // unsupported
        { 4, 1100, false, 0 },   // still unsupported: no double click either
        { 6, 1200, false, 0 },   // below the last choice
        { -1, 1300, false, 0 },  // above the first
        { 2, 2000, false, 2 },
        { 2, 2300, false, 2 },  // too slow for a double click
        { 2, 2549, true, 2 },
    };

    for (const auto &click : clicks) {
        SCOPED_TRACE(testing::Message() << click.choice << " at " << click.at);
        EXPECT_EQ(gameDialogCustomSelectClick(1, click.choice, &selected, click.at, &last),
            click.applied);
        EXPECT_EQ(selected, click.selected);
        // Refused clicks set the time too. The second click on 4 is therefore only 100 ms after
        // the first, and it is the missing support that stops it, not the delay.
        EXPECT_EQ(last, click.at);
    }
    // The double click has reached the member's AI settings before the panel is closed.
    EXPECT_EQ(aiGetRunAwayMode(member), 2);
    EXPECT_EQ(gameDialogCustomCurrent(1), 2);

    // Row 0 has five choices: its sixth line is empty.
    selected = 0;
    EXPECT_FALSE(gameDialogCustomSelectClick(0, 5, &selected, 5000, &last));
    EXPECT_EQ(selected, 0);

    // Enter (13) ends the customisation and leads back to the control panel's mode 8, as Esc does
    // in the test above.
    gKeys = { 13 };
    gameDialogPartyCustomizationRun();
    EXPECT_EQ(_dialogue_switch_mode, 8);
    EXPECT_EQ(gGameDialogWindow, -1);
}
