// The conversation control with talk procedures of assembled scripts: entry, the node, the
// review list, the choice loop with its keys and paging, nesting, and the head reactions. Until
// the windows land the screen's later parts are seams that a probe watches.
#include "game_dialog.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compat.h"
#include "debug_capture.h"
#include "display_monitor.h"
#include "game.h"
#include "input.h"
#include "korva_config.h"
#include "opcodes_fixture.h"
#include "window_manager_fixture.h"

using namespace opcodes_fixture;

namespace {

constexpr uint16_t OP_START_GDIALOG = 0x80DE;
constexpr uint16_t OP_END_DIALOGUE = 0x80DF;
constexpr uint16_t OP_SET_GLOBAL_VAR = 0x80C6;
constexpr uint16_t OP_GSAY_START = 0x811C;
constexpr uint16_t OP_GSAY_END = 0x811D;
constexpr uint16_t OP_GSAY_REPLY = 0x811E;
constexpr uint16_t OP_GSAY_OPTION = 0x811F;
constexpr uint16_t OP_GSAY_MESSAGE = 0x8120;
constexpr int kFrameLimit = 3000;
constexpr int kPlayerTile = 20100;

struct ScreenCall {
    std::string call;
    int value;
};

std::vector<ScreenCall> gScreenCalls;
std::function<void(const char *, int)> gOnScreenCall;
std::function<void(int frame)> gOnFrame;
int gFrame;
bool gTimedOut;
uint32_t gNow;

void recordScreenCall(const char *call, int value)
{
    gScreenCalls.push_back({ call, value });
    if (gOnScreenCall) {
        gOnScreenCall(call, value);
    }
}

void frameTicker()
{
    int frame = gFrame++;
    if (frame == kFrameLimit) {
        gTimedOut = true;
        _game_user_wants_to_quit = 2;
        return;
    }
    if (gOnFrame) {
        gOnFrame(frame);
    }
}

uint32_t fakeClock()
{
    return gNow;
}

}  // namespace

class GameDialogTest : public OpcodesFixture {
protected:
    void SetUp() override
    {
        OpcodesFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        mCritterPid = addCritterProto();
        ASSERT_EQ(objectSetLocation(gDude, kPlayerTile, 0, nullptr), 0);
        mSavedWidth = gTestScreenWidth;
        mSavedHeight = gTestScreenHeight;
        gTestScreenWidth = 640;
        gTestScreenHeight = 480;
        mDir.write("font0.fon", fonFileBytes(fonSampleFont(6)));
        ASSERT_EQ(windowManagerInit(testVideoInit, testVideoExit, 0), 0);
        mWindows = true;
        gProgramIsActive = true;
        compatSetTimeProc(fakeClock);
        gNow = 1000;

        char program[] = "game";
        char *argv[] = { program };
        mOwnKorva = korvaConfigInit(1, argv);
        ASSERT_EQ(gameDialogInit(), 0);
        gameDialogReset();
        gameDialogSetScreenProbe(recordScreenCall);
        gScreenCalls.clear();
        gOnScreenCall = nullptr;
        gOnFrame = nullptr;
        gFrame = 0;
        gTimedOut = false;
        tickersAdd(frameTicker);
        inputEventQueueReset();
        GameMode::currentGameMode = 0;
        loadGlobalVars(4);
    }

    void TearDown() override
    {
        tickersRemove(frameTicker);
        gOnFrame = nullptr;
        gOnScreenCall = nullptr;
        _gdialogExitFromScript();
        gameDialogSetScreenProbe(nullptr);
        gameDialogExit();
        gGameDialogSpeaker = nullptr;
        gGameDialogFidgetFrm = nullptr;
        gGameDialogWindow = -1;
        gGameDialogFidgetReaction = 4;
        configSetBool(&gKorvaConfig, "Misc", "DialogueFix", true);
        configSetBool(&gKorvaConfig, "Misc", "NumbersInDialogue", false);
        gameDialogInit();
        if (mOwnKorva) {
            korvaConfigExit();
        }
        gameRequestState(GAME_STATE_NORMAL);
        gameUpdateState();
        GameMode::currentGameMode = 0;
        _game_user_wants_to_quit = 0;
        inputEventQueueReset();
        gameFreeGlobalVars();
        compatSetTimeProc(nullptr);
        if (mWindows) {
            windowManagerExit();
            textFontsExit();
        }
        gTestScreenWidth = mSavedWidth;
        gTestScreenHeight = mSavedHeight;
        OpcodesFixture::TearDown();
    }

    // Keys fed one every other frame of the loops that run; the quit request after the last
    // unless keepRunning.
    void feedKeys(std::vector<int> keys)
    {
        auto queue = std::make_shared<std::deque<int>>(keys.begin(), keys.end());
        gOnFrame = [queue](int frame) {
            if (frame % 2 == 0 && !queue->empty()) {
                enqueueInputEvent(queue->front());
                queue->pop_front();
            }
        };
    }

    Object *speakerNearPlayer(int columns = 2)
    {
        return placeCritter(mCritterPid, gDude->tile + columns);
    }

    // A speaker whose talk procedure opens the screen, asks and offers the given options; its
    // "yes" procedure sets variable 1 to 7.
    int talkingScript(Object *speaker, const Body &node)
    {
        return addProgramScript(speaker,
            { { "talk_p_proc",
                  [&](IntAssembler &a) {
                      a.push(0);
                      pushObject(a, speaker).push(4).push(-1).push(2).op(OP_START_GDIALOG);
                      a.op(OP_GSAY_START);
                      node(a);
                      a.op(OP_GSAY_END);
                      a.op(OP_END_DIALOGUE);
                  } },
                { "yes", [](IntAssembler &a) {
                     a.op(OP_SET_GLOBAL_VAR, { 1, 7 });
                 } } });
    }

    static IntAssembler &option(
        IntAssembler &a, const char *text, const char *procedure, int reaction = 50)
    {
        a.push(0).push(text);
        if (procedure != nullptr) {
            a.pushProcedure(procedure);
        } else {
            a.push(0);
        }
        return a.push(reaction).op(OP_GSAY_OPTION);
    }

    static bool monitorShows(const char *text)
    {
        for (int slot = 0; slot < DISPLAY_MONITOR_LINES_CAPACITY; slot++) {
            if (strstr(gDisplayMonitorLines[slot], text) != nullptr) {
                return true;
            }
        }
        return false;
    }

    static int count(const char *call)
    {
        int n = 0;
        for (const ScreenCall &each : gScreenCalls) {
            n += each.call == call ? 1 : 0;
        }
        return n;
    }

    static std::vector<int> valuesOf(const char *call)
    {
        std::vector<int> values;
        for (const ScreenCall &each : gScreenCalls) {
            if (each.call == call) {
                values.push_back(each.value);
            }
        }
        return values;
    }

    int mCritterPid = 0;
    int mSavedWidth = 0;
    int mSavedHeight = 0;
    bool mWindows = false;
    bool mOwnKorva = false;
};

// -------------------------------------------------------------------------------------------
// The node.

TEST_F(GameDialogTest, ReplyWithoutOptionsGetsTheAutomaticOption)
{
    _gdialogStart();
    gameDialogSetTextReply(nullptr, 0, "Hello.");
    feedKeys({ '1' });
    EXPECT_EQ(_gdialogGo(), 0);
    EXPECT_FALSE(gTimedOut);

    // One option was drawn: the automatic one, which ended the node and was recorded.
    EXPECT_EQ(valuesOf("_gdProcessUpdate"), std::vector<int>({ 1 }));
    EXPECT_EQ(gDialogOptionEntries[0].messageListId, GAME_DIALOG_LIST_CONTINUE);
    EXPECT_EQ(gDialogOptionEntries[0].procedure, 0);
    EXPECT_EQ(gGameDialogOptionEntriesLength, 0);
    ASSERT_EQ(gGameDialogReviewEntriesLength, 1);
    EXPECT_STREQ(gDialogReviewEntries[0].replyText, "Hello.");
    EXPECT_EQ(gDialogReviewEntries[0].optionMessageListId, GAME_DIALOG_LIST_CONTINUE);
    EXPECT_EQ(gDialogReviewEntries[0].optionMessageId, -1);
    EXPECT_EQ(_gdReenterLevel, 0);

    // No reply pending: nothing runs.
    gScreenCalls.clear();
    gDialogReplyMessageListId = -1;
    EXPECT_EQ(_gdialogGo(), 0);
    EXPECT_TRUE(gScreenCalls.empty());
}

TEST_F(GameDialogTest, ThirtyOptionsAtMost)
{
    gameDialogSetMessageReply(nullptr, 1, 100);
    for (int index = 0; index < GAME_DIALOG_OPTIONS_CAPACITY; index++) {
        ASSERT_EQ(gameDialogAddMessageOptionWithProc(1, 200 + index, 3, 50), 0);
    }
    std::vector<unsigned char> before((unsigned char *)gDialogOptionEntries,
        (unsigned char *)(gDialogOptionEntries + GAME_DIALOG_OPTIONS_CAPACITY));

    using Add = std::function<int()>;
    const Add adds[] = {
        [] { return gameDialogAddMessageOptionWithProc(1, 300, 3, 50); },
        [] { return gameDialogAddTextOptionWithProc(0, "More", 3, 50); },
        [] { return gameDialogAddMessageOptionWithProcIdentifier(1, 300, "node", 50); },
        [] { return gameDialogAddTextOptionWithProcIdentifier(0, "More", "node", 50); },
    };
    for (const Add &add : adds) {
        DebugCapture capture;
        EXPECT_EQ(add(), -1);
        EXPECT_TRUE(capture.contains("\nError: dialog: Ran out of options!"));
    }
    EXPECT_EQ(gGameDialogOptionEntriesLength, GAME_DIALOG_OPTIONS_CAPACITY);
    EXPECT_EQ(std::vector<unsigned char>((unsigned char *)gDialogOptionEntries,
                  (unsigned char *)(gDialogOptionEntries + GAME_DIALOG_OPTIONS_CAPACITY)),
        before);

    // A new reply discards the options.
    gameDialogSetMessageReply(nullptr, 1, 101);
    EXPECT_EQ(gGameDialogOptionEntriesLength, 0);
}

TEST_F(GameDialogTest, OptionFormsAndPrefixes)
{
    const struct {
        bool numbers;
        const char *text;  // of the second option
    } rows[] = { { false, "\x95 Trade" }, { true, "2. Trade" } };

    for (const auto &row : rows) {
        SCOPED_TRACE(row.numbers);
        configSetBool(&gKorvaConfig, "Misc", "NumbersInDialogue", row.numbers);
        gameDialogInit();
        gameDialogSetTextReply(nullptr, 0, "Hi");
        ASSERT_EQ(gameDialogAddMessageOptionWithProcIdentifier(2, 105, "node", 51), 0);
        ASSERT_EQ(gameDialogAddTextOptionWithProc(0, "Trade", 6, 49), 0);

        const GameDialogOptionEntry &message = gDialogOptionEntries[0];
        EXPECT_EQ(message.messageListId, 2);
        EXPECT_EQ(message.messageId, 105);
        EXPECT_EQ(message.procedure, 0);  // the name is not used
        EXPECT_EQ(message.reaction, 51);
        EXPECT_EQ(message.btn, -1);
        EXPECT_STREQ(message.text, "");
        const GameDialogOptionEntry &text = gDialogOptionEntries[1];
        EXPECT_EQ(text.messageListId, GAME_DIALOG_LIST_TEXT);
        EXPECT_EQ(text.messageId, GAME_DIALOG_LIST_TEXT);
        EXPECT_EQ(text.procedure, 6);
        EXPECT_STREQ(text.text, row.text);
    }

    // The text is bounded by its 900 bytes.
    gameDialogSetTextReply(nullptr, 0, "Hi");
    std::string longText(2000, 'x');
    ASSERT_EQ(gameDialogAddTextOptionWithProc(0, longText.c_str(), 0, 50), 0);
    EXPECT_EQ(strlen(gDialogOptionEntries[0].text), (size_t)GAME_DIALOG_TEXT_SIZE - 1);
    gameDialogSetTextReply(nullptr, 0, longText.c_str());
    EXPECT_EQ(strlen(gDialogReplyText), (size_t)GAME_DIALOG_TEXT_SIZE - 1);
    EXPECT_EQ(strlen(gDialogReviewEntries[gGameDialogReviewEntriesLength - 1].replyText),
        longText.size());
}

TEST_F(GameDialogTest, EightyRepliesAreRecordedForReview)
{
    _gdialogStart();
    for (int index = 0; index < GAME_DIALOG_REVIEW_CAPACITY; index++) {
        gameDialogSetMessageReply(nullptr, 1, 100 + index);
    }
    EXPECT_EQ(gGameDialogReviewEntriesLength, GAME_DIALOG_REVIEW_CAPACITY);

    // The 80th is answered: not recorded.
    gameDialogAddTextOptionWithProc(0, "Go on", 0, 50);
    DebugCapture capture;
    feedKeys({ '1' });
    EXPECT_EQ(_gdialogGo(), 0);
    EXPECT_TRUE(capture.contains("\nError: Ran out of review slots!"));
    const GameDialogReviewEntry &last = gDialogReviewEntries[GAME_DIALOG_REVIEW_CAPACITY - 1];
    EXPECT_EQ(last.replyMessageId, 179);
    EXPECT_EQ(last.optionMessageListId, GAME_DIALOG_LIST_UNANSWERED);
    EXPECT_EQ(last.optionText, nullptr);

    // The 81st is shown but not recorded.
    capture.clear();
    gScreenCalls.clear();
    gameDialogSetMessageReply(nullptr, 1, 180);
    EXPECT_TRUE(capture.contains("\nError: Ran out of review slots!"));
    EXPECT_EQ(gGameDialogReviewEntriesLength, GAME_DIALOG_REVIEW_CAPACITY);
    EXPECT_EQ(gDialogReplyMessageId, 180);
    feedKeys({ '1' });
    EXPECT_EQ(_gdialogGo(), 0);
    EXPECT_EQ(count("_gdProcessUpdate"), 1);

    // A text answer to a reply with room is recorded with its prefix.
    _gdialogStart();
    gameDialogSetMessageReply(nullptr, 1, 100);
    gameDialogAddTextOptionWithProc(0, "Go on", 0, 50);
    feedKeys({ '1' });
    EXPECT_EQ(_gdialogGo(), 0);
    EXPECT_EQ(gDialogReviewEntries[0].optionMessageListId, GAME_DIALOG_LIST_TEXT);
    EXPECT_STREQ(gDialogReviewEntries[0].optionText, "\x95 Go on");
}

// -------------------------------------------------------------------------------------------
// The choice loop: keys.

TEST_F(GameDialogTest, DigitKeysChooseTheFirstNineOptions)
{
    const struct {
        bool fix;
        std::vector<int> keys;  // the last one ends the node
        int chosen;             // the option whose procedure ran; -1 the empty answer
    } rows[] = {
        { true, { '0', '9' }, 8 },         // '0' is ignored by default
        { true, { 'b', ':', '5' }, 4 },    // 'b' is the barter button         // no key beyond '9'
        { false, { '0' }, -1 },            // the empty answer
        { true, { 1212, 1312, '1' }, 0 },  // the mouse over option 12 only highlights it
    };

    for (const auto &row : rows) {
        SCOPED_TRACE(row.chosen);
        configSetBool(&gKorvaConfig, "Misc", "DialogueFix", row.fix);
        gameDialogInit();
        Object *speaker = speakerNearPlayer();
        // Twelve options, option i running procedure "p<i>", which records i.
        std::vector<std::pair<std::string, Body>> procedures;
        procedures.push_back({ "talk_p_proc", [](IntAssembler &a) {
                                  a.op(OP_GSAY_REPLY, { 0, "Choose." });
                                  for (int index = 0; index < 12; index++) {
                                      std::string name = "p" + std::to_string(index);
                                      option(a, "Option", name.c_str());
                                  }
                                  a.op(OP_GSAY_END);
                              } });
        for (int index = 0; index < 12; index++) {
            procedures.push_back({ "p" + std::to_string(index),
                [index](IntAssembler &a) { a.push(index).op(OP_RECORD); } });
        }
        gRecorded.clear();
        gScreenCalls.clear();
        int sid = addProgramScript(speaker, procedures);
        gGameDialogSpeaker = speaker;
        feedKeys(row.keys);
        DebugCapture capture;
        ASSERT_EQ(scriptExecProc(sid, SCRIPT_PROC_TALK), 0);
        EXPECT_FALSE(gTimedOut);
        if (row.chosen == -1) {
            EXPECT_TRUE(recordedInts().empty());
            EXPECT_TRUE(capture.contains("\nError: dialog: Empathy Perk: invalid reaction!"));
            EXPECT_EQ(gDialogReviewEntries[gGameDialogReviewEntriesLength - 1].optionMessageId, 0);
        } else {
            EXPECT_EQ(recordedInts(), std::vector<int>({ row.chosen }));
        }
        EXPECT_EQ(count("gameDialogBarterButtonUpMouseUp"), row.keys[0] == 'b' ? 1 : 0);
        EXPECT_EQ(valuesOf("gameDialogOptionOnMouseExit"),
            row.keys[0] == 1212 ? std::vector<int>({ 12 }) : std::vector<int>());
    }
}

TEST_F(GameDialogTest, NestedNodeRunsNoProcedures)
{
    Object *speaker = speakerNearPlayer();
    int sid = addProgramScript(speaker,
        { { "talk_p_proc",
              [](IntAssembler &a) {
                  a.op(OP_GSAY_REPLY, { 0, "Outer." });
                  option(a, "Ask", "ask");
                  a.op(OP_GSAY_END);
                  a.push(99).op(OP_RECORD);
              } },
            { "ask",
                [](IntAssembler &a) {
                    a.push(1).op(OP_RECORD);
                    a.op(OP_GSAY_REPLY, { 0, "Inner." });
                    option(a, "Inner choice", "never");
                    a.op(OP_GSAY_END);  // nested: shows the node, runs nothing
                    a.push(2).op(OP_RECORD);
                    // The outer loop goes on with this node.
                    a.op(OP_GSAY_REPLY, { 0, "After." });
                    option(a, "Done", "done");
                } },
            { "never", [](IntAssembler &a) { a.push(-1).op(OP_RECORD); } },
            { "done", [](IntAssembler &a) { a.push(3).op(OP_RECORD); } } });
    std::vector<int> levels;
    gOnScreenCall = [&](const char *call, int) {
        if (strcmp(call, "_gdProcessUpdate") == 0) {
            levels.push_back(_gdReenterLevel);
        }
    };
    feedKeys({ '1', '1', '1' });
    ASSERT_EQ(scriptExecProc(sid, SCRIPT_PROC_TALK), 0);
    EXPECT_FALSE(gTimedOut);
    EXPECT_EQ(recordedInts(), std::vector<int>({ 1, 2, 3, 99 }));
    // Outer node, inner node inside the first choice, the node after it in the outer loop.
    EXPECT_EQ(levels, std::vector<int>({ 1, 2, 1 }));
    EXPECT_EQ(_gdReenterLevel, 0);
    EXPECT_EQ(gGameDialogReplyWindow, -1);
    EXPECT_EQ(gGameDialogOptionsWindow, -1);
}

// -------------------------------------------------------------------------------------------
// The choice loop: paging.

TEST_F(GameDialogTest, LongRepliesPage)
{
    // Pages of 100 characters: a 350-character reply has pages at 0, 100, 200 and 300.
    gOnScreenCall = [](const char *call, int page) {
        if (strcmp(call, "gameDialogRenderReply") == 0) {
            int length = (int)strlen(gDialogReplyText);
            gDialogReplyPageOffset = page + 100 < length ? page + 100 : 0;
        }
    };
    std::string longReply(350, 'a');
    Object *speaker = speakerNearPlayer();
    int sid = addProgramScript(speaker,
        { { "talk_p_proc",
              [&](IntAssembler &a) {
                  a.op(OP_GSAY_REPLY, { 0, longReply });
                  option(a, "Next", "next");
                  a.op(OP_GSAY_END);
              } },
            { "next", [&](IntAssembler &a) {
                 a.op(OP_GSAY_REPLY, { 0, longReply.substr(0, 150) });
                 option(a, "Bye", nullptr);
             } } });

    struct Step {
        int frame;
        int key;       // -1 none
        uint32_t add;  // ms onto the clock
    };

    const Step steps[] = {
        { 2, -1, 9000 },    // not yet
        { 4, -1, 1500 },    // past 10 s: the next page
        { 6, ' ', 0 },      // space: the next page
        { 8, 328, 0 },      // up: back one, automatic paging stops
        { 10, 336, 0 },     // down: forward in the history
        { 12, 336, 0 },     // down at the newest page: a new page
        { 14, -1, 20000 },  // no automatic paging any more
        { 16, 328, 0 },
        { 18, '1', 0 },     // a choice: the new reply pages by itself again
        { 20, -1, 10001 },  // its second page
        { 22, '1', 0 },
    };
    gOnFrame = [&](int frame) {
        for (const Step &step : steps) {
            if (step.frame == frame) {
                gNow += step.add;
                if (step.key != -1) {
                    enqueueInputEvent(step.key);
                }
            }
        }
    };
    ASSERT_EQ(scriptExecProc(sid, SCRIPT_PROC_TALK), 0);
    EXPECT_FALSE(gTimedOut);
    EXPECT_EQ(valuesOf("gameDialogRenderReply"),
        std::vector<int>({ 0, 100, 200, 100, 200, 300, 200, 0, 100 }));
}

// The history holds every page of a full reply, however short its pages.
TEST_F(GameDialogTest, PageHistoryHoldsEveryPage)
{
    gOnScreenCall = [](const char *call, int page) {
        if (strcmp(call, "gameDialogRenderReply") == 0) {
            int length = (int)strlen(gDialogReplyText);
            gDialogReplyPageOffset = page + 1 < length ? page + 1 : 0;
        }
    };
    std::string fullReply(GAME_DIALOG_TEXT_SIZE - 1, 'a');
    gameDialogSetTextReply(nullptr, 0, fullReply.c_str());
    gameDialogAddTextOptionWithProc(0, "Bye", 0, 50);
    const int pages = GAME_DIALOG_TEXT_SIZE - 1;
    gOnFrame = [&](int frame) {
        if (frame < pages) {
            enqueueInputEvent(336);
        } else if (frame < 2 * pages) {
            enqueueInputEvent(328);
        } else if (frame == 2 * pages) {
            enqueueInputEvent('1');
        }
    };
    EXPECT_EQ(_gdialogGo(), 0);
    EXPECT_FALSE(gTimedOut);
    std::vector<int> drawn = valuesOf("gameDialogRenderReply");
    ASSERT_EQ(drawn.size(), (size_t)(2 * pages - 1));
    EXPECT_EQ(drawn[pages - 1], pages - 1);  // the last page
    EXPECT_EQ(drawn.back(), 0);              // walked back to the first
}

// -------------------------------------------------------------------------------------------
// Head reactions.

TEST_F(GameDialogTest, ReactionsMoveTheHead)
{
    const struct {
        int reaction;
        int current;
        int transition;
        int next;
    } rows[] = { { -1, 1, 0, 1 }, { -1, 4, 3, 1 }, { -1, 7, 6, 4 }, { 1, 1, 2, 4 }, { 1, 4, 5, 7 },
        { 1, 7, 8, 7 } };

    static Art *const kLoaded = (Art *)&rows;
    for (bool shown : { true, false }) {
        for (const auto &row : rows) {
            SCOPED_TRACE(testing::Message()
                << row.reaction << " from " << row.current << (shown ? " shown" : " hidden"));
            gGameDialogFidgetReaction = row.current;
            gGameDialogFidgetFrm = shown ? kLoaded : nullptr;
            gGameDialogWindow = shown ? 1 : -1;
            _dialogue_seconds_since_last_input = 9;
            gScreenCalls.clear();
            DebugCapture capture;
            EXPECT_EQ(_talk_to_critter_reacts(row.reaction), 0);
            EXPECT_EQ(valuesOf("_gdPlayTransition"),
                shown ? std::vector<int>({ row.transition }) : std::vector<int>());
            EXPECT_EQ(valuesOf("_gdSetupFidget"), std::vector<int>({ row.next }));
            EXPECT_EQ(gGameDialogFidgetReaction, row.next);
            EXPECT_EQ(_dialogue_seconds_since_last_input, 0);
            EXPECT_TRUE(capture.contains(
                row.reaction == -1 ? "Dialogue Reaction: Said Good\n" : "Said Bad\n"));
        }
    }

    gScreenCalls.clear();
    DebugCapture capture;
    _talk_to_critter_reacts(0);
    _talk_to_critter_reacts(5);
    gGameDialogFidgetReaction = 3;
    _talk_to_critter_reacts(1);
    EXPECT_TRUE(gScreenCalls.empty());
    EXPECT_TRUE(capture.contains("Said Neutral\n"));
}

// -------------------------------------------------------------------------------------------
// Entry and the screen.

TEST_F(GameDialogTest, ConversationThroughTheGameState)
{
    Object *speaker = speakerNearPlayer();
    talkingScript(speaker, [](IntAssembler &a) {
        a.op(OP_GSAY_REPLY, { 0, "Will you help?" });
        option(a, "Yes", "yes");
        option(a, "No", nullptr, 51);
    });

    struct Seen {
        int state;
        bool mode;
        int active;
    };

    std::vector<Seen> seen;
    gOnScreenCall = [&](const char *call, int) {
        if (strcmp(call, "_gdProcessUpdate") == 0) {
            seen.push_back(
                { gameGetState(), GameMode::isInGameMode(GAME_MODE_DIALOG), _gdialogActive() });
        }
    };

    gGameDialogSpeaker = speaker;
    ASSERT_EQ(gameRequestState(GAME_STATE_DIALOG), 0);
    EXPECT_EQ(gameGetState(), GAME_STATE_DIALOG_PENDING);
    EXPECT_FALSE(GameMode::isInGameMode(GAME_MODE_DIALOG));
    feedKeys({ '1' });
    _gdialogSystemEnter();
    EXPECT_FALSE(gTimedOut);

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].state, GAME_STATE_DIALOG);
    EXPECT_TRUE(seen[0].mode);
    EXPECT_TRUE(seen[0].active);
    EXPECT_EQ(gameGetState(), GAME_STATE_AFTER_DIALOG);
    EXPECT_FALSE(GameMode::isInGameMode(GAME_MODE_DIALOG));
    EXPECT_FALSE(_gdialogActive());
    EXPECT_EQ(_gdialog_state, 0);
    EXPECT_EQ(gameGetGlobalVar(1), 7);
    EXPECT_EQ(count("_gdialog_window_create"), 1);
    EXPECT_EQ(count("_gdialog_window_destroy"), 1);
    // The review entries are emptied when the screen closes.
    EXPECT_EQ(gDialogReviewEntries[0].replyText, nullptr);
}

TEST_F(GameDialogTest, EntryIsRefused)
{
    const std::string proto = "{10}{}{nothing special}\n{660}{}{You can't get there.}\n"
                              "{661}{}{Too far away.}\n";
    mDir.write("text/english/game/proto.msg", proto);
    messageListFree(&gProtoMessageList);
    ASSERT_TRUE(messageListInit(&gProtoMessageList));
    ASSERT_TRUE(messageListLoad(&gProtoMessageList, "game\\proto.msg"));

    auto talkFrom = [&](Object *speaker, int toMonitor) {
        talkingScript(speaker, [](IntAssembler &a) { a.op(OP_GSAY_REPLY, { 0, "Hi" }); });
        gScreenCalls.clear();
        feedKeys({ '1' });
        gameDialogEnter(speaker, toMonitor);
        return count("_gdProcessUpdate");
    };

    Object *far = speakerNearPlayer(40);
    for (int toMonitor : { 0, 1 }) {
        SCOPED_TRACE(toMonitor);
        displayMonitorReset();
        DebugCapture capture;
        EXPECT_EQ(talkFrom(far, toMonitor), 0);
        EXPECT_EQ(capture.contains("Too far away."), toMonitor == 0);
        EXPECT_EQ(monitorShows("Too far away."), toMonitor == 1);
    }

    // No path: walls on every hex around the speaker.
    Object *boxed = speakerNearPlayer(8);
    for (int direction = 0; direction < 6; direction++) {
        Object *wall = nullptr;
        ASSERT_EQ(objectCreateWithFidPid(&wall, buildFid(OBJ_TYPE_WALL, 0, 0, 0, 0), -1), 0);
        ASSERT_EQ(_obj_disconnect(wall, nullptr), 0);
        ASSERT_EQ(
            _obj_connect(wall, tileGetTileInDirection(boxed->tile, direction, 1), 0, nullptr), 0);
    }
    {
        DebugCapture capture;
        EXPECT_EQ(talkFrom(boxed, 0), 0);
        EXPECT_TRUE(capture.contains("You can't get there."));
    }

    // Combat running, no script: nothing starts.
    Object *near = speakerNearPlayer();
    gCombatState = 0x03;
    EXPECT_EQ(talkFrom(near, 0), 0);
    gCombatState = 0x02;
    Object *silent = speakerNearPlayer(3);
    gScreenCalls.clear();
    gameDialogEnter(silent, 0);
    EXPECT_TRUE(gScreenCalls.empty());
    EXPECT_FALSE(_gdialogActive());
    {
        DebugCapture capture;
        gameDialogEnter(nullptr, 0);
        EXPECT_TRUE(capture.contains("\nError: gdialogEnter: target was NULL!"));
    }

    // A speaker in reach talks.
    EXPECT_EQ(talkFrom(near, 0), 1);
}

TEST_F(GameDialogTest, ExitIsRefusedWhileAPanelSwitchIsPending)
{
    gGameDialogSpeaker = speakerNearPlayer();
    ASSERT_EQ(_gdialogInitFromScript(-1, 4), 0);
    EXPECT_EQ(_gdialogInitFromScript(-1, 4), -1);  // the panel is up
    for (int mode : { 2, 8, 11 }) {
        _dialogue_switch_mode = mode;
        EXPECT_EQ(_gdialogExitFromScript(), -1);
        EXPECT_EQ(_gdialog_state, 1);
        EXPECT_TRUE(GameMode::isInGameMode(GAME_MODE_DIALOG));
    }
    _dialogue_switch_mode = 0;
    EXPECT_EQ(_gdialogExitFromScript(), 0);
    EXPECT_EQ(_gdialog_state, 0);
    EXPECT_FALSE(GameMode::isInGameMode(GAME_MODE_DIALOG));
    EXPECT_EQ(_gdialogExitFromScript(), 0);  // closed: nothing to do
}

// Movies bracket themselves with disable and enable: the ticker runs only while the screen is
// open.
TEST_F(GameDialogTest, TickerRunsOnlyWithTheScreen)
{
    auto tickerRunsPerFrame = [] {
        gScreenCalls.clear();
        inputGetInput();
        return count("gameDialogTicker");
    };
    gameDialogDisable();
    gameDialogEnable();
    EXPECT_EQ(tickerRunsPerFrame(), 0);

    gGameDialogSpeaker = speakerNearPlayer();
    ASSERT_EQ(_gdialogInitFromScript(-1, 4), 0);
    EXPECT_EQ(tickerRunsPerFrame(), 1);
    gameDialogDisable();
    EXPECT_EQ(tickerRunsPerFrame(), 0);
    gameDialogEnable();
    EXPECT_EQ(tickerRunsPerFrame(), 1);
    ASSERT_EQ(_gdialogExitFromScript(), 0);
    EXPECT_EQ(tickerRunsPerFrame(), 0);
}

TEST_F(GameDialogTest, FreedSpeakerIsForgotten)
{
    Object *speaker = speakerNearPlayer();
    gGameDialogSpeaker = speaker;
    ASSERT_EQ(objectDestroy(speaker, nullptr), 0);
    EXPECT_EQ(gGameDialogSpeaker, nullptr);
}

TEST_F(GameDialogTest, ResetLeavesWhatInitLeaves)
{
    gameDialogSetTextReply(nullptr, 0, "Hi");
    gameDialogAddTextOptionWithProc(0, "Yes", 0, 50);
    gameDialogSetBarterModifier(10);
    gGameDialogLipSyncStarted = true;
    DebugCapture capture;
    EXPECT_EQ(gameDialogReset(), 0);
    EXPECT_TRUE(capture.contains("Ending lipsynch system"));
    EXPECT_FALSE(gGameDialogLipSyncStarted);
    EXPECT_EQ(gGameDialogOptionEntriesLength, 0);
    EXPECT_EQ(gGameDialogReviewEntriesLength, 0);
    EXPECT_EQ(gDialogReviewEntries[0].replyText, nullptr);
    EXPECT_EQ(gDialogReplyMessageListId, -1);
    EXPECT_EQ(gGameDialogBarterModifier, 0);
    EXPECT_EQ(gameDialogSetBackground(-1), -1);
    EXPECT_EQ(gameDialogSetBackground(5), 5);
    EXPECT_EQ(gGameDialogBackground, 5);
    gameDialogSetBackground(2);
}
