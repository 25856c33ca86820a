// The conversation control with talk procedures of assembled scripts: entry, the node, the
// review list, the choice loop with its keys and paging, nesting, and the head reactions. Until
// the windows land the screen's later parts are seams that a probe watches.
#include "game_dialog.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string.h>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "art.h"
#include "compat.h"
#include "content_writer.h"
#include "debug_capture.h"
#include "display_monitor.h"
#include "font_manager.h"
#include "frm_writer.h"
#include "game.h"
#include "harness.h"
#include "input.h"
#include "korva_config.h"
#include "memory.h"
#include "message.h"
#include "modal_state.h"
#include "mouse.h"
#include "opcodes_fixture.h"
#include "party_member.h"
#include "perk.h"
#include "proto.h"
#include "settings.h"
#include "stat.h"
#include "temp_dir.h"
#include "text_font.h"
#include "window_manager.h"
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
constexpr uint16_t OP_GDIALOG_BARTER = 0x8129;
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

// A key as the keyboard sends it, read at the next event pump.
void pushKey(SDL_Scancode scancode, bool pressed)
{
    SDL_Event event;
    memset(&event, 0, sizeof(event));
    event.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    SDL_PushEvent(&event);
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
        // The background time the paging reads: an earlier test in this process may have left
        // its own clock's.
        tickersExecute();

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

    // A speaker whose talk procedure asks one question, runs then, and asks for barter after the
    // last reply.
    int barterAskingScript(
        Object *speaker, const Body &then = [](IntAssembler &) {})
    {
        return addProgramScript(
            speaker, { { "talk_p_proc", [&](IntAssembler &a) {
                            a.push(0);
                            pushObject(a, speaker).push(4).push(-1).push(2).op(OP_START_GDIALOG);
                            a.op(OP_GSAY_START);
                            a.op(OP_GSAY_REPLY, { 0, "Care to trade?" });
                            option(a, "Show me.", nullptr);
                            a.op(OP_GSAY_END);
                            then(a);
                            a.push(0).op(OP_GDIALOG_BARTER);
                            a.op(OP_END_DIALOGUE);
                        } } });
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

// '1' answers the last reply and is held through a slow answer, '2' typed with it: neither
// reaches the game's keys afterwards, where '1' switches Sneak on.
TEST_F(GameDialogTest, KeyThatEndsTheConversationGoesNoFurther)
{
    Object *speaker = speakerNearPlayer();
    talkingScript(speaker, [](IntAssembler &a) {
        a.op(OP_GSAY_REPLY, { 0, "Ready?" });
        option(a, "Yes.", "yes");
    });
    gOnFrame = [&](int frame) {
        if (frame == 2) {
            pushKey(SDL_SCANCODE_1, true);
            pushKey(SDL_SCANCODE_2, true);
            pushKey(SDL_SCANCODE_2, false);
        }
    };
    gOnScreenCall = [](const char *call, int) {
        if (strcmp(call, "gameDialogOptionOnMouseEnter") == 0) {
            gNow += 600;  // the answer is slow
        }
    };
    gameDialogEnter(speaker, 0);
    gOnScreenCall = nullptr;
    gOnFrame = nullptr;
    EXPECT_FALSE(gTimedOut);
    EXPECT_EQ(gameGetGlobalVar(1), 7);

    std::vector<int> codes;
    for (int poll = 0; poll < 10; poll++) {
        int code = inputGetInput();
        if (code != -1) {
            codes.push_back(code);
        }
        gNow += 100;
    }
    EXPECT_EQ(codes, std::vector<int> {});
}

// Keys that came with an answer that leads on to another node go with it: a second code in the
// input queue, a key typed with it and the answer's own key held through a slow answer each
// leave the next node to the player's next key. So does the second click of a double click on
// the option, made while the answer ran with the cursor hidden: the option under the pointer on
// the next node is not answered by it.
TEST_F(GameDialogTest, KeysThatCameWithAnAnswerDoNotAnswerTheNextNode)
{
    enum class Input {
        QUEUED_CODES,
        KEYBOARD,
        DOUBLE_CLICK
    };

    const struct {
        const char *name;
        Input input;
    } rows[] = {
        { "two codes in the input queue", Input::QUEUED_CODES },
        { "'1' held through a slow answer, '2' typed with it", Input::KEYBOARD },
        { "a double click on the option", Input::DOUBLE_CLICK },
    };

    auto click = [] {
        for (Uint32 type : { SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP }) {
            SDL_Event event;
            memset(&event, 0, sizeof(event));
            event.type = type;
            event.button.button = SDL_BUTTON_LEFT;
            SDL_PushEvent(&event);
        }
    };

    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Object *speaker = speakerNearPlayer();
        int sid = addProgramScript(speaker,
            { { "talk_p_proc",
                  [](IntAssembler &a) {
                      a.op(OP_GSAY_REPLY, { 0, "First?" });
                      option(a, "On", "next");
                      a.op(OP_GSAY_END);
                      a.push(99).op(OP_RECORD);
                  } },
                { "next",
                    [](IntAssembler &a) {
                        a.op(OP_GSAY_REPLY, { 0, "Second?" });
                        option(a, "A", "a");
                        option(a, "B", "b");
                        option(a, "C", "c");
                    } },
                { "a", [](IntAssembler &a) { a.push(1).op(OP_RECORD); } },
                { "b", [](IntAssembler &a) { a.push(2).op(OP_RECORD); } },
                { "c", [](IntAssembler &a) { a.push(3).op(OP_RECORD); } } });
        gFrame = 0;
        gOnFrame = [&](int frame) {
            if (frame == 2 && row.input == Input::QUEUED_CODES) {
                enqueueInputEvent('1');
                enqueueInputEvent('2');
            } else if (frame == 2 && row.input == Input::KEYBOARD) {
                pushKey(SDL_SCANCODE_1, true);
                pushKey(SDL_SCANCODE_2, true);
                pushKey(SDL_SCANCODE_2, false);
            } else if (frame == 2) {
                click();
            } else if (frame == 40) {
                pushKey(SDL_SCANCODE_1, false);
                enqueueInputEvent('3');
            }
        };
        bool clickedAgain = false;
        gOnScreenCall = [&](const char *call, int) {
            if (strcmp(call, "gameDialogOptionOnMouseEnter") != 0) {
                return;
            }
            gNow += 600;  // the answer is slow
            if (row.input == Input::DOUBLE_CLICK && cursorIsHidden() && !clickedAgain) {
                click();
                clickedAgain = true;
            }
        };
        if (row.input == Input::DOUBLE_CLICK) {
            // The pointer on the first option, where the next node's first option comes too.
            _mouse_set_position(127 + 100, 335 + 4);
            mouseShowCursor();
        }
        gRecorded.clear();
        ASSERT_EQ(scriptExecProc(sid, SCRIPT_PROC_TALK), 0);
        mouseHideCursor();
        gOnScreenCall = nullptr;
        gOnFrame = nullptr;
        EXPECT_FALSE(gTimedOut);
        EXPECT_EQ(clickedAgain, row.input == Input::DOUBLE_CLICK);
        EXPECT_EQ(recordedInts(), std::vector<int>({ 3, 99 }));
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

// Without a head the moods do not change (a head's transitions: game_dialog_heads_test.cc).
TEST_F(GameDialogTest, ReactionsMoveTheHead)
{
    const struct {
        int reaction;
        int current;
        int next;
    } rows[] = { { -1, 1, 1 }, { -1, 4, 1 }, { -1, 7, 4 }, { 1, 1, 4 }, { 1, 4, 7 }, { 1, 7, 7 } };

    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.reaction << " from " << row.current);
        gGameDialogFidgetReaction = row.current;
        gGameDialogHeadFid = -1;
        _dialogue_seconds_since_last_input = 9;
        gScreenCalls.clear();
        DebugCapture capture;
        EXPECT_EQ(_talk_to_critter_reacts(row.reaction), 0);
        EXPECT_EQ(valuesOf("_gdPlayTransition"), std::vector<int>());
        EXPECT_EQ(valuesOf("_gdSetupFidget"), std::vector<int>({ row.next }));
        EXPECT_EQ(gGameDialogFidgetReaction, -1) << "no head";
        EXPECT_EQ(_dialogue_seconds_since_last_input, 0);
        EXPECT_TRUE(
            capture.contains(row.reaction == -1 ? "Dialogue Reaction: Said Good\n" : "Said Bad\n"));
    }

    gScreenCalls.clear();
    DebugCapture capture;
    _talk_to_critter_reacts(0);
    _talk_to_critter_reacts(5);
    gGameDialogFidgetReaction = 3;
    EXPECT_NE(_gdialog_state, 1);
    EXPECT_FALSE(GameMode::isInGameMode(GAME_MODE_DIALOG));
    EXPECT_EQ(_gdialogExitFromScript(), 0);  // closed: nothing to do
}

// Barter asked for after the last reply: the talk's own close is refused while the switch is
// pending, so the clean-up after the talk procedure closes the screen. Each conversation finds
// the game as the one before it did and leaves it so, its ticker gone.
TEST_F(GameDialogTest, BarterAskedAfterTheLastReplyStillClosesTheScreen)
{
    Object *speaker = speakerNearPlayer();
    barterAskingScript(speaker);
    colorCycleEnable();
    ModalState found = modalState();
    for (int talk = 0; talk < 2; talk++) {
        SCOPED_TRACE(testing::Message() << "conversation " << talk);
        feedKeys({ '1' });
        bool cyclingWhileOpen = true;
        gOnScreenCall = [&](const char *call, int) {
            if (strcmp(call, "_gdProcessUpdate") == 0) {
                cyclingWhileOpen = colorCycleEnabled();
            }
        };
        gameDialogEnter(speaker, 0);
        gOnScreenCall = nullptr;
        EXPECT_FALSE(gTimedOut);
        EXPECT_FALSE(cyclingWhileOpen);
        EXPECT_EQ(_gdialog_state, 0);
        EXPECT_EQ(_dialogue_switch_mode, 0);
        EXPECT_EQ(modalState(), found);
        gScreenCalls.clear();
        inputGetInput();
        EXPECT_EQ(count("gameDialogTicker"), 0);
    }
}

// Joining or leaving the party in the talk gives the speaker's script another id: the
// conversation still finds it, closes the screen the barter request left open and ends.
TEST_F(GameDialogTest, ASpeakerWhoJoinsOrLeavesInTheTalkStillClosesTheScreen)
{
    constexpr uint16_t kPartyAdd = 0x8124;
    constexpr uint16_t kPartyRemove = 0x8125;
    for (uint16_t party : { kPartyAdd, kPartyRemove }) {
        SCOPED_TRACE(party == kPartyAdd ? "joins" : "leaves");
        Object *speaker = speakerNearPlayer();
        barterAskingScript(speaker, [&](IntAssembler &a) { pushObject(a, speaker).op(party); });
        if (party == kPartyRemove) {
            ASSERT_EQ(partyMemberAdd(speaker), 0);
        }
        const int sid = speaker->sid;
        feedKeys({ '1' });
        gameDialogEnter(speaker, 0);
        EXPECT_FALSE(gTimedOut);
        ASSERT_NE(speaker->sid, sid) << "the script kept its id";
        EXPECT_EQ(objectIsPartyMember(speaker), party == kPartyAdd);
        EXPECT_EQ(_gdialog_state, 0);
        EXPECT_EQ(_dialogue_state, 0);
        partyMemberRemove(speaker);
        ASSERT_EQ(scriptRemove(speaker->sid), 0);
        speaker->sid = -1;
        ASSERT_EQ(objectDestroy(speaker, nullptr), 0);
    }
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
    gGameDialogSpeakerIsPartyMember = true;  // the party's panel would open for the next speaker
    DebugCapture capture;
    EXPECT_EQ(gameDialogReset(), 0);
    EXPECT_FALSE(gGameDialogSpeakerIsPartyMember);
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

// -------------------------------------------------------------------------------------------
// The screen: text, options, slides, caps and review, drawn with fixture art and a block font
// whose every character paints a run of its colour on the line's first row.

namespace {

int gCharWidth = 6;
constexpr int kLineHeight = 10;

void blockSetCurrent(int) { }

void blockDraw(unsigned char *buffer, const char *text, int width, int, int color)
{
    int length = std::min((int)strlen(text) * gCharWidth, width);
    if (length > 0) {
        memset(buffer, color & 0xFF, (size_t)length);
    }
}

int blockLineHeight()
{
    return kLineHeight;
}

int blockStringWidth(const char *text)
{
    return (int)strlen(text) * gCharWidth;
}

int blockCharacterWidth(int)
{
    return gCharWidth;
}

int blockZero()
{
    return 0;
}

int blockMonoWidth()
{
    return gCharWidth;
}

int blockBufferSize(const char *)
{
    return 0;
}

// Palette indexes the screen's colours are given in these tests.
constexpr unsigned char kGreen = 101;  // (0, 31, 0)
constexpr unsigned char kRed = 102;    // (31, 0, 0)
constexpr unsigned char kBlue = 103;   // (0, 0, 31)
constexpr unsigned char kLight = 104;  // (31, 31, 11)
constexpr unsigned char kPanel = 60;
constexpr unsigned char kBackground = 61;
constexpr int kColors[][2] = { { 0x03E0, kGreen }, { 0x7C00, kRed }, { 0x001F, kBlue },
    { 0x7FEB, kLight } };

uint32_t gSteppingNow;

// The test clock: every read moves it on by a millisecond, so busy waits end.
uint32_t steppingClock()
{
    return gSteppingNow++;
}

FrmFrame solid(int width, int height, unsigned char color)
{
    FrmFrame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.assign((size_t)width * height, color);
    return frame;
}

}  // namespace

class GameDialogScreenTest : public GameDialogTest {
protected:
    void SetUp() override
    {
        GameDialogTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        gCharWidth = 6;
        // The block font in place of the fixture's font 101, which draws nothing.
        fontManagerReset();
        ASSERT_EQ(fontManagerAdd(&gTextFontManager), 0);
        FontManager block = { 100, 104, blockSetCurrent, blockDraw, blockLineHeight,
            blockStringWidth, blockCharacterWidth, blockStringWidth, blockZero, blockBufferSize,
            blockMonoWidth };
        ASSERT_EQ(fontManagerAdd(&block), 0);
        fontSetCurrent(101);
        for (const auto &color : kColors) {
            mSavedColors.push_back(_colorTable[color[0]]);
            _colorTable[color[0]] = (unsigned char)color[1];
        }

        writeArt();
        mSystem = settings.system;
        settings.system.art_cache_size = 8;
        ASSERT_EQ(artInit(), 0);
        mArt = true;
        gSteppingNow = 5000;
        compatSetTimeProc(steppingClock);
    }

    void TearDown() override
    {
        gOnScreenCall = nullptr;
        _gdialog_window_destroy();
        gameDialogBackgroundWindowDestroy();
        perksReset();
        if (mArt) {
            artExit();
        }
        settings.system = mSystem;
        for (size_t index = 0; index < mSavedColors.size(); index++) {
            _colorTable[kColors[index][0]] = mSavedColors[index];
        }
        GameDialogTest::TearDown();
        fontManagerReset();
    }

    void writeArt()
    {
        static const char *kFolders[] = { "items", "critters", "scenery", "walls", "tiles", "misc",
            "intrface", "inven", "heads", "backgrnd", "mervane" };
        for (const char *folder : kFolders) {
            mDir.write(std::string("art/") + folder + "/" + folder + ".lst",
                artListBuild(std::vector<std::string>()));
        }
        const std::map<int, FrmFrame> art = { { 99, solid(640, 190, kPanel) },
            { 103, solid(640, 480, kBackground) }, { 102, solid(640, 480, 62) },
            { 87, solid(35, 37, 63) }, { 88, solid(35, 37, 63) }, { 89, solid(35, 35, 63) },
            { 90, solid(35, 35, 63) }, { 91, solid(82, 46, 63) }, { 92, solid(82, 46, 63) },
            { 95, solid(14, 14, 64) }, { 96, solid(14, 14, 64) }, { 97, solid(51, 29, 65) },
            { 98, solid(51, 29, 65) } };
        std::vector<std::string> names(400, "none.frm");
        for (const auto &[index, frame] : art) {
            names[index] = "art" + std::to_string(index) + ".frm";
            mDir.write(
                "art/intrface/" + names[index], frmBuild(frmSingleDirection({ frame })).bytes);
        }
        mDir.write("art/intrface/intrface.lst", artListBuild(names));
    }

    // The background and the lower panel up, as the screen opens them.
    void openScreen()
    {
        _dialogue_just_started = 1;
        ASSERT_EQ(gameDialogBackgroundWindowCreate(), 0);
        ASSERT_EQ(_gdialog_window_create(), 0);
    }

    // Runs a node; look sees the screen on the loop's first frame, then keys follow.
    void runNode(std::function<void()> look, std::vector<int> keys)
    {
        auto queue = std::make_shared<std::deque<int>>(keys.begin(), keys.end());
        gFrame = 0;
        gOnFrame = [queue, look](int frame) {
            if (frame == 0 && look) {
                look();
            }
            if (frame % 2 == 1 && !queue->empty()) {
                enqueueInputEvent(queue->front());
                queue->pop_front();
            }
        };
        EXPECT_EQ(_gdialogGo(), 0);
        EXPECT_FALSE(gTimedOut);
        gOnFrame = nullptr;
    }

    static unsigned char optionsPixel(int x, int y)
    {
        return windowGetBuffer(gGameDialogOptionsWindow)[y * 393 + x];
    }

    SystemSettings mSystem;
    bool mArt = false;
    std::vector<unsigned char> mSavedColors;
};

TEST_F(GameDialogScreenTest, TextWriter)
{
    constexpr int kPitch = 100;

    const struct {
        const char *name;
        const char *text;
        int offset;               // the page offset given
        int offsetAfter;          // and left
        int rowAfter;             // returned
        std::vector<int> runs;    // pixels painted on rows 0, 10 and 20
        std::vector<int> starts;  // the column each run starts at
        bool tooLong;             // "word too long" logged
    } cases[] = {
        // Ten characters a line: three lines fit, the fourth starts the next page.
        { "first page", "aaaa bbbb cccc dddd eeee ffff gggg", 0, 30, 30, { 54, 54, 54 },
            { 10, 0, 0 }, false },
        { "last page", "aaaa bbbb cccc dddd eeee ffff gggg", 30, 0, 10, { 24, 0, 0 }, { 0, 0, 0 },
            false },
        { "long last word is cut", "aaaa bbbbbbbbbbbbbbbb", 0, 0, 20, { 24, 60, 0 }, { 10, 0, 0 },
            false },
        { "long inner word ends the text", "aaaa bbbbbbbbbbbbbbbb cc", 0, 0, 10, { 24, 0, 0 },
            { 10, 0, 0 }, true },
        { "one line", "hello", 0, 0, 10, { 30, 0, 0 }, { 10, 0, 0 }, false },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> buffer(kPitch * 30, 0);
        std::string text = c.text;
        Rect rect = { 0, 0, 60, 30 };
        int offset = c.offset;
        DebugCapture capture;
        EXPECT_EQ(gameDialogDrawText(
                      buffer.data(), &rect, text.data(), &offset, kLineHeight, kPitch, kGreen),
            c.rowAfter);
        EXPECT_EQ(offset, c.offsetAfter);
        EXPECT_EQ(text, c.text) << "the text is left as it was";
        EXPECT_EQ(capture.contains("\nError: display_msg: word too long!"), c.tooLong);
        for (int line = 0; line < 3; line++) {
            const unsigned char *row = buffer.data() + line * kLineHeight * kPitch;
            int painted = (int)std::count(row, row + kPitch, kGreen);
            EXPECT_EQ(painted, c.runs[line]) << "line " << line;
            if (painted > 0) {
                EXPECT_EQ(std::find(row, row + kPitch, kGreen) - row, c.starts[line])
                    << "line " << line;
            }
        }
    }
}

// Options are laid out by their estimated height; those that would reach row 112 get no
// button, the first of them silently; each button covers its option and sends its keys.
TEST_F(GameDialogScreenTest, OptionsAndTheirButtons)
{
    openScreen();
    gameDialogSetTextReply(nullptr, 0, "Choose.");
    for (int index = 0; index < 10; index++) {
        gameDialogAddTextOptionWithProc(0, "Option", 0, 50);
    }
    DebugCapture capture;

    struct Seen {
        int top;
        int btn;
        Rect rect;
        int enter;
        int exit;
        int up;
    };

    std::vector<Seen> seen;
    runNode(
        [&] {
            for (int index = 0; index < 10; index++) {
                const GameDialogOptionEntry &entry = gDialogOptionEntries[index];
                Seen each = { entry.top, entry.btn, {}, 0, 0, 0 };
                Button *button = nullptr;
                Window *window = windowGetWindow(gGameDialogOptionsWindow);
                for (Button *b = window->buttonListHead; b != nullptr; b = b->next) {
                    button = b->id == entry.btn ? b : button;
                }
                if (button != nullptr) {
                    each.rect = button->rect;
                    each.enter = button->enterCode;
                    each.exit = button->exitCode;
                    each.up = button->leftUpCode;
                }
                seen.push_back(each);
            }
        },
        { '1' });
    ASSERT_EQ(seen.size(), 10u);
    // Each a line of 10 rows and 2 more: tops 5, 17, ... 89; the ninth would end at 113.
    for (int index = 0; index < 8; index++) {
        SCOPED_TRACE(index);
        int top = 5 + 12 * index;
        EXPECT_EQ(seen[index].top, top);
        ASSERT_NE(seen[index].btn, -1);
        int y = index == 0 ? 0 : top;
        int below = top + kLineHeight;  // the row below the option's text
        EXPECT_EQ(seen[index].rect.left, 2);
        EXPECT_EQ(seen[index].rect.top, y);
        EXPECT_EQ(seen[index].rect.right - seen[index].rect.left + 1, 379);
        EXPECT_EQ(seen[index].rect.bottom - seen[index].rect.top + 1, below - y - 2);
        EXPECT_EQ(seen[index].enter, 1200 + index);
        EXPECT_EQ(seen[index].exit, 1300 + index);
        EXPECT_EQ(seen[index].up, '1' + index);
    }
    EXPECT_EQ(seen[8].btn, -1);
    EXPECT_EQ(seen[9].btn, -1);
    const std::string logged = "Error: couldn't make button because it went below the window.\n";
    std::string text = capture.text();
    size_t first = text.find(logged);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find(logged, first + 1), std::string::npos) << "only for the second";
}

// The automatic option reads message 655 for a player of Intelligence 3 or less.
TEST_F(GameDialogScreenTest, AutomaticOptionByIntelligence)
{
    mDir.write("text/english/game/proto.msg", "{650}{}{Done.}\n{655}{}{Huh?}\n");
    messageListFree(&gProtoMessageList);
    ASSERT_TRUE(messageListInit(&gProtoMessageList));
    ASSERT_TRUE(messageListLoad(&gProtoMessageList, "game\\proto.msg"));
    int base = critterGetBaseStat(gDude, STAT_INTELLIGENCE);
    openScreen();
    for (int intelligence : { 3, 4 }) {
        SCOPED_TRACE(intelligence);
        ASSERT_EQ(critterSetBaseStat(gDude, STAT_INTELLIGENCE, intelligence), 0);
        gameDialogSetTextReply(nullptr, 0, "Hm.");
        std::string shown;
        unsigned char painted = 0;
        runNode(
            [&] {
                shown = gDialogOptionEntries[0].text;
                painted = optionsPixel(10, 5);
            },
            { '1' });
        EXPECT_EQ(shown, intelligence == 3 ? "Huh?" : "");
        EXPECT_EQ(painted, intelligence == 3 ? kGreen : kPanel);
    }
    critterSetBaseStat(gDude, STAT_INTELLIGENCE, base);
}

// With the Empathy perk an option's reaction colours it; an invalid one keeps the colour
// before it. The mouse over an option draws it highlighted, leaving it draws it again.
TEST_F(GameDialogScreenTest, EmpathyColours)
{
    openScreen();

    const struct {
        bool empathy;
        std::vector<unsigned char> colors;  // of options with reactions 51, 49, 50, 77
        unsigned char highlighted;          // the first, under the mouse
    } cases[] = { { false, { kGreen, kGreen, kGreen, kGreen }, kLight },
        { true, { kRed, kBlue, kGreen, kGreen }, 105 } };

    _colorTable[(31 << 10) | (10 << 5) | 10] = 105;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.empathy);
        perkSetSeamRank(22, c.empathy ? 1 : 0);
        gameDialogSetTextReply(nullptr, 0, "Well?");
        for (int reaction : { 51, 49, 50, 77 }) {
            gameDialogAddTextOptionWithProc(0, "Option", 0, reaction);
        }
        std::vector<unsigned char> colors;
        DebugCapture capture;
        unsigned char highlighted = 0;
        unsigned char restored = 0;
        auto queue = std::make_shared<std::deque<int>>(std::deque<int> { 1200, 1300, '1' });
        gFrame = 0;
        gOnFrame = [&](int frame) {
            if (frame == 0) {
                for (int index = 0; index < 4; index++) {
                    colors.push_back(optionsPixel(10, gDialogOptionEntries[index].top));
                }
            }
            if (frame == 2) {
                highlighted = optionsPixel(10, gDialogOptionEntries[0].top);
            }
            if (frame == 4) {
                restored = optionsPixel(10, gDialogOptionEntries[0].top);
            }
            if (frame % 2 == 1 && !queue->empty()) {
                enqueueInputEvent(queue->front());
                queue->pop_front();
            }
        };
        EXPECT_EQ(_gdialogGo(), 0);
        gOnFrame = nullptr;
        EXPECT_EQ(colors, c.colors);
        EXPECT_EQ(highlighted, c.highlighted);
        EXPECT_EQ(restored, c.colors[0]);
        EXPECT_EQ(capture.contains("\nError: dialog: Empathy Perk: invalid reaction!"), c.empathy);
    }
}

// The panel slides in h / 10 steps, each more than 32 ms after the one before; the first panel
// of a talk procedure comes at once; it slides out the same way.
TEST_F(GameDialogScreenTest, PanelSlides)
{
    std::vector<std::pair<int, uint32_t>> steps;
    gOnScreenCall = [&](const char *call, int row) {
        if (strcmp(call, "gameDialogSlideStep") == 0) {
            steps.push_back({ row, gSteppingNow });
        }
    };
    auto expectSlide = [&](std::vector<int> rows) {
        std::vector<int> seenRows;
        for (size_t index = 0; index < steps.size(); index++) {
            seenRows.push_back(steps[index].first);
            if (index > 0) {
                EXPECT_GT(steps[index].second - steps[index - 1].second, 32u) << index;
            }
        }
        EXPECT_EQ(seenRows, rows);
        steps.clear();
    };
    std::vector<int> in;
    std::vector<int> out;
    for (int row = 180; row >= 0; row -= 10) {
        in.push_back(row);
        out.insert(out.begin(), row);
    }

    ASSERT_EQ(gameDialogBackgroundWindowCreate(), 0);
    _dialogue_just_started = 1;
    ASSERT_EQ(_gdialog_window_create(), 0);
    expectSlide({ 0 });
    EXPECT_EQ(_dialogue_just_started, 0);
    EXPECT_EQ(_gdialog_window_create(), -1) << "it is up";
    _gdialog_window_destroy();
    expectSlide(out);
    EXPECT_EQ(gGameDialogWindow, -1);

    ASSERT_EQ(_gdialog_window_create(), 0);
    expectSlide(in);
    unsigned char *panel = windowGetBuffer(gGameDialogWindow);
    // All of it the panel's art but for its barter and review buttons.
    EXPECT_EQ(std::count(panel, panel + 640 * 190, kPanel), 640 * 190 - 14 * 14 - 51 * 29);
    Rect rect;
    ASSERT_EQ(windowGetRect(gGameDialogWindow, &rect), 0);
    EXPECT_EQ(rect.top, 290);
}

// The money: "$%d" in font 101, no wider than 60 pixels, centred on column 38 at row 36.
TEST_F(GameDialogScreenTest, CapsAtMostSixtyPixelsWide)
{
    openScreen();

    const struct {
        int charWidth;
        int width;
    } cases[] = { { 6, 12 }, { 40, 60 } };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.charWidth);
        gCharWidth = c.charWidth;
        gScreenCalls.clear();
        gameDialogRenderCaps();
        EXPECT_EQ(valuesOf("gameDialogRenderCaps"), std::vector<int>({ c.width }));
        const unsigned char *row = windowGetBuffer(gGameDialogWindow) + 640 * 36;
        EXPECT_EQ(std::count(row, row + 640, kGreen), c.width);
        EXPECT_EQ(std::find(row, row + 640, kGreen) - row, 38 - c.width / 2);
    }
}

// A dialogue message file that is missing shows "Error" where its texts would be, logged, and
// the conversation goes on.
TEST_F(GameDialogScreenTest, MissingMessageFileShowsError)
{
    openScreen();
    _gdialogStart();
    gameDialogSetMessageReply(nullptr, 3, 100);
    gameDialogAddMessageOptionWithProc(3, 101, 0, 50);
    DebugCapture capture;
    std::string option;
    runNode([&] { option = gDialogOptionEntries[0].text; }, { '1' });
    EXPECT_STREQ(gDialogReplyText, "Error");
    EXPECT_EQ(option, "\x95 Error");
    EXPECT_TRUE(capture.contains("\n'GDialog::Error Grabbing text message!"));
    EXPECT_TRUE(capture.contains("\nGDialog::Error Grabbing text message!"));
    EXPECT_EQ(gGameDialogOptionEntriesLength, 0);

    // An extra message without the reply window is refused.
    capture.clear();
    gameDialogRenderSupplementaryMessage("Hello");
    EXPECT_TRUE(capture.contains("\nError: Reply window doesn't exist!"));
}

// The review window: up at the first entry and down at the last do nothing; an answered entry
// shows the player's line too; drawing stops below row 406; the head's ticker rests meanwhile.
TEST_F(GameDialogScreenTest, Review)
{
    gGameDialogSpeaker = speakerNearPlayer();
    _gdialogStart();
    for (int index = 0; index < 30; index++) {
        gameDialogSetTextReply(nullptr, 0, "Hi");
    }
    gDialogReviewEntries[0].optionMessageListId = GAME_DIALOG_LIST_TEXT;
    gDialogReviewEntries[0].optionMessageId = GAME_DIALOG_LIST_TEXT;
    gDialogReviewEntries[0].optionText = internal_strdup("\x95 Yes");

    std::vector<int> keys = { 328 };
    keys.insert(keys.end(), 29, 336);
    keys.push_back(336);
    keys.push_back(27);
    feedKeys(keys);
    tickersAdd(gameDialogTicker);
    bool reviewMode = false;
    int tickerCalls = -1;
    auto onFrame = gOnFrame;
    gOnFrame = [&](int frame) {
        if (frame == 1) {
            reviewMode = GameMode::isInGameMode(GAME_MODE_DIALOG_REVIEW);
            tickerCalls = count("gameDialogTicker");
        }
        onFrame(frame);
    };
    gScreenCalls.clear();
    gameDialogReviewButtonOnMouseUp();
    EXPECT_FALSE(gTimedOut);
    EXPECT_TRUE(reviewMode);
    EXPECT_EQ(tickerCalls, 0);
    EXPECT_FALSE(GameMode::isInGameMode(GAME_MODE_DIALOG_REVIEW));

    std::vector<int> firsts;
    for (int first = 0; first < 30; first++) {
        firsts.push_back(first);
    }
    EXPECT_EQ(valuesOf("gameDialogReviewWindowUpdate"), firsts);
    EXPECT_EQ(valuesOf("gameDialogReviewAnswer"), std::vector<int>({ 0 }));
    // From the first entry (44 rows with its answer) then 22 a reply: the 15th ends below 406.
    std::vector<int> firstPage;
    int updates = 0;
    for (const ScreenCall &each : gScreenCalls) {
        updates += each.call == "gameDialogReviewWindowUpdate" ? 1 : 0;
        if (updates == 1 && each.call == "gameDialogReviewEntry") {
            firstPage.push_back(each.value);
        }
    }
    EXPECT_EQ(firstPage, std::vector<int>({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14 }));

    gScreenCalls.clear();
    inputGetInput();
    EXPECT_EQ(count("gameDialogTicker"), 1) << "back once the window is closed";
    tickersRemove(gameDialogTicker);
    EXPECT_EQ(windowGetCount(), 1);
}

// -------------------------------------------------------------------------------------------
// The program on the generated set: in a new game the guard beside the start is clicked in
// command mode, his talk procedure opens the conversation, answer 1 is chosen by key, its
// procedure sets the guard's global variable and ends the exchange, and the map runs on.

TEST(GameDialogProgramTest, TalkToTheGuardAndAnswer)
{
    namespace fs = std::filesystem;
    TempDir content;
    std::string set = content.file("set");
    fs::copy(harnessFrameTimedContentFolder(), set, fs::copy_options::recursive);
    // Script messages also go to the debug output, where the test reads them.
    content.write(
        "set/ashvale2.cfg", contentMainConfig("") + "\n[debug]\nshow_script_messages=1\n");

    // The map view is 640 x 380, centred on the player's hex; the guard's figure (12 x 24) stands
    // six columns to the west, its middle at (176, 214).
    HarnessRun run;
    run.program = ASHVALE_SHELL_PROBE_PATH;
    run.content = set;
    run.window = true;
    run.environment = { { "ASHVALE_PROBE_QUIT_FRAME", "400" } };
    // Escape skips the movie of the arrival.
    run.input = { harnessKey(5, SDL_SCANCODE_N), harnessKey(7, SDL_SCANCODE_T),
        harnessKey(20, SDL_SCANCODE_ESCAPE), harnessClick(40, 400, 120, true),
        harnessClick(50, 176, 214), harnessKey(250, SDL_SCANCODE_1) };
    TempDir scratch;
    HarnessResult result = harnessRun(run, scratch.path());
    ASSERT_TRUE(result.started);
    EXPECT_FALSE(result.timedOut) << harnessVerdict(result);
    EXPECT_EQ(result.exitStatus, 0) << harnessVerdict(result);

    const std::string &out = result.output;
    size_t warned = out.find("The guard warns you: the raiders come at night.");
    size_t reacted = out.find("Dialogue Reaction: Said Neutral");
    size_t quit = out.find("probe: quit request at frame 400");
    EXPECT_NE(reacted, std::string::npos) << out;
    EXPECT_NE(warned, std::string::npos) << "the procedure set the variable and read it back";
    EXPECT_NE(quit, std::string::npos);
    EXPECT_LT(warned, quit) << "the map ran on after the exchange";
    EXPECT_NE(out.find("probe: loop ended after frame 400"), std::string::npos);
}
