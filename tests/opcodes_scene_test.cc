// The game opcodes of conversations, animation, maps and time, metarules and combat, with
// recording doubles for the conversation screen and the combat requests.
#include <limits.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combat.h"
#include "combat_ai.h"
#include "game.h"
#include "game_dialog.h"
#include "light.h"
#include "opcodes_fixture.h"
#include "party_member.h"
#include "proto_instance.h"

using namespace opcodes_fixture;

namespace {

// One call seen by the dialogue probe. What value means depends on the call: for
// _gdialogInitFromScript it is the mood, for example.
struct DialogCall {
    std::string call;
    int value;
};

// These lists are filled by plain functions and by a lambda without captures, which cannot reach
// the fixture, so they live at namespace scope and SetUp empties them.
std::vector<DialogCall> gDialogCalls;
std::vector<CombatStartData> gCombatRequests;
std::vector<unsigned int> gTimedAt;

void recordDialogCall(const char *call, int value)
{
    gDialogCalls.push_back({ call, value });
}

void recordCombatRequest(const CombatStartData *data)
{
    // Copies the data, so tests can read it after the request is over. A request without data is
    // stored as a zeroed entry, which keeps the number of requests right.
    gCombatRequests.push_back(data != nullptr ? *data : CombatStartData {});
}

}  // namespace

class OpcodesSceneTest : public OpcodesFixture {
protected:
    void SetUp() override
    {
        // The base must be set up first: the critter prototype needs its world, and it is what
        // registers the test opcodes.
        OpcodesFixture::SetUp();
        mCritterPid = addCritterProto();
        gDialogCalls.clear();
        gCombatRequests.clear();
        gTimedAt.clear();
        gameDialogSetSeamProbe(recordDialogCall);
        scriptsSetCombatRequestProbe(recordCombatRequest);
        // Remembered because the light opcode changes the ambient level for the whole game;
        // TearDown puts it back.
        mAmbient = lightGetAmbientIntensity();
    }

    void TearDown() override
    {
        // The probe goes first, so that closing the screen below is no longer recorded.
        gameDialogSetSeamProbe(nullptr);
        // Back to 0, since a test may have left -1, the result that keeps the conversation open.
        gameDialogSetSeamExitResult(0);
        gameDialogSetSeamActive(false);
        // A start-dialogue opcode opens the screen for real: close it.
        _gdialogExitFromScript();
        gameDialogReset();
        gGameDialogSpeaker = nullptr;
        gGameDialogSid = -1;
        scriptsSetCombatRequestProbe(nullptr);
        scriptsClearPendingRequests();
        lightSetAmbientIntensity(mAmbient, false);
        // Tests that load global variables need not free them; this also runs after tests that
        // loaded none.
        gameFreeGlobalVars();
        OpcodesFixture::TearDown();
    }

    Object *newCritter(int tile = 20100)
    {
        return placeCritter(mCritterPid, tile);
    }

    // Keeps the names in call order and drops the values, for tests that care about which
    // functions were reached.
    std::vector<std::string> dialogCalls() const
    {
        std::vector<std::string> calls;
        for (const DialogCall &each : gDialogCalls) {
            calls.push_back(each.call);
        }
        return calls;
    }

    int mCritterPid = 0;
    int mAmbient = 0;
};

// -------------------------------------------------------------------------------------------
// Dialogue.

TEST_F(OpcodesSceneTest, IntelligenceOptionsFollowThePlayersIntelligence)
{
    // A positive test is a minimum and a negative one a maximum. Intelligence 4 meets 4 and 3 does
    // not; against -3, intelligence 3 and 2 are shown the option and 4 is not.
    const struct {
        int intelligence;
        int test;
        bool shown;
    } rows[] = { { 4, 4, true }, { 3, 4, false }, { 8, 4, true }, { 3, -3, true }, { 2, -3, true },
        { 4, -3, false } };

    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.intelligence << " against " << row.test);
        ASSERT_EQ(critterSetBaseStat(gDude, STAT_INTELLIGENCE, row.intelligence), 0);
        // Confirms that the effective stat equals the base just set. A bonus from elsewhere would
        // move the rows off their boundaries.
        ASSERT_EQ(critterGetStat(gDude, STAT_INTELLIGENCE), row.intelligence);
        gDialogCalls.clear();
        run(nullptr, [&](IntAssembler &a) {
            // The intelligence test is pushed first and so lies deepest; the same four option
            // arguments follow in each row.
            a.push(row.test).push(1).push(101).push(5).push(50).op(0x8121);
        });
        EXPECT_EQ(gDialogCalls.size(), row.shown ? 1u : 0u);
    }
}

TEST_F(OpcodesSceneTest, OptionFormsFollowTheArgumentTypes)
{
    // The second argument chooses text (a string) or message (a number), and the third a procedure
    // by name (a string) or by number. The four lines cover the combinations, in the order of the
    // names expected below.
    run(nullptr, [](IntAssembler &a) {
        a.op(0x811F, { 1, "Hi", "node2", 50 });
        a.op(0x811F, { 1, 102, "node2", 50 });
        a.op(0x811F, { 1, "Hi", 4, 50 });
        a.op(0x811F, { 1, 103, 4, 50 });
    });
    EXPECT_EQ(dialogCalls(),
        std::vector<std::string>({ "gameDialogAddTextOptionWithProcIdentifier",
            "gameDialogAddMessageOptionWithProcIdentifier", "gameDialogAddTextOptionWithProc",
            "gameDialogAddMessageOptionWithProc" }));
}

TEST_F(OpcodesSceneTest, WrongArgumentTypesAreFatal)
{
    // 1.5f is neither a string nor an integer, so it is wrong wherever either is accepted. The
    // lines are matched as they stand, because their numbering and capitals do not follow one
    // pattern: the third argument of 0x811F is reported as "arg 3", its second as "arg 1".
    const struct {
        uint16_t opcode;
        std::vector<IntAssembler::Arg> arguments;
        const char *line;
    } rows[] = {
        { 0x811E, { 1, 1.5f }, "invalid arg 0 to gsay_reply" },
        { 0x8120, { 1, 1.5f, 0 }, "invalid arg 1 to gsay_message" },
        { 0x811F, { 1, 101, 1.5f, 50 }, "Invalid arg 3 to sayOption" },
        { 0x811F, { 1, 1.5f, 4, 50 }, "invalid arg 1 to gsay_option" },
        { 0x8121, { 0, 1, 101, 1.5f, 50 }, "invalid arg 3 to giq_option" },
        { 0x8121, { 0, 1, 1.5f, 4, 50 }, "invalid arg 1 to giq_option" },
        { 0x810C, { 0, 1, 1.5f }, "invalid arg 2 to anim" },
        { 0x80E4, { 1.5f, 0 }, "invalid arg 1 to load_map" },
    };

    for (const auto &row : rows) {
        SCOPED_TRACE(row.line);
        gRecorded.clear();
        gFlags.clear();
        DebugCapture capture;
        run(nullptr, [&](IntAssembler &a) {
            for (const IntAssembler::Arg &argument : row.arguments) {
                a.push(argument);
            }
            a.op(row.opcode);
            // Runs only if the opcode lets the program continue, so gRecorded tells a fatal error
            // from a logged one.
            a.push(1).op(OP_RECORD);
        });
        EXPECT_TRUE(gRecorded.empty());
        EXPECT_TRUE(capture.contains(row.line));
    }
}

TEST_F(OpcodesSceneTest, MessageAddsOnlyTheClosingOptionAndShowsIt)
{
    run(nullptr, [](IntAssembler &a) { a.op(0x8120, { 1, 105, 0 }); });
    // The option is added before the message is shown. Its recorded value is -2 and not the 105
    // given by the script, so the message itself does not turn up as an option.
    ASSERT_EQ(gDialogCalls.size(), 2u);
    EXPECT_EQ(gDialogCalls[0].call, "gameDialogAddMessageOptionWithProcIdentifier");
    EXPECT_EQ(gDialogCalls[0].value, -2);
    EXPECT_EQ(gDialogCalls[1].call, "_gdialogSayMessage");
}

TEST_F(OpcodesSceneTest, HeadMoodFollowsTheSpeakersReaction)
{
    // The mood falls as the reaction rises: 7 for -20, 4 for 0 and 1 for 20.
    const struct {
        int reaction;
        int mood;
    } rows[] = { { -20, 7 }, { 0, 4 }, { 20, 1 } };

    for (const auto &row : rows) {
        SCOPED_TRACE(row.reaction);
        Object *speaker = newCritter();
        // The speaker's own script starts the conversation; its variable 0 is the reaction.
        int sid = addProgramScript(speaker,
            { { "start",
                [&](IntAssembler &a) {
                    a.push(0);
                    // The 9 is the same in each row while the mood changes, so the mood comes from
                    // the reaction variable and not from this argument. The 3 is the head, which
                    // the check of gGameDialogHeadFid finds again.
                    pushObject(a, speaker).push(9).push(3).push(2).op(0x80DE);
                } } },
            SCRIPT_TYPE_CRITTER, 2);
        ProgramValue value(row.reaction);
        // Set between adding the script and executing it, which is why this test does not use run.
        // The script was given two local variables, so index 0 exists.
        ASSERT_EQ(scriptSetLocalVar(sid, 0, value), 0);
        // The speaker has to be in place before the opcode runs, because the mood is worked out
        // from that critter's reaction.
        gGameDialogSpeaker = speaker;
        gDialogCalls.clear();
        ASSERT_EQ(scriptExecProc(sid, SCRIPT_PROC_START), 0);
        ASSERT_EQ(gDialogCalls.size(), 1u);
        EXPECT_EQ(gDialogCalls[0].call, "_gdialogInitFromScript");
        EXPECT_EQ(gDialogCalls[0].value, row.mood);
        EXPECT_EQ(gGameDialogSpeaker, speaker);
        EXPECT_EQ(gGameDialogHeadFid, buildFid(OBJ_TYPE_HEAD, 3, 0, 0, 0));
    }
}

TEST_F(OpcodesSceneTest, EndDialogKeepsTheSpeakerWhenTheScreenStaysOpen)
{
    Object *speaker = newCritter();
    // -1 stands for a screen that refuses to close and 0 for one that does. In the first case the
    // speaker and script id must survive, in the second they are reset.
    for (int result : { -1, 0 }) {
        SCOPED_TRACE(result);
        gGameDialogSpeaker = speaker;
        // 7 merely differs from -1, the reset value, so keeping it and clearing it can be told
        // apart.
        gGameDialogSid = 7;
        gameDialogSetSeamExitResult(result);
        run(nullptr, [](IntAssembler &a) { a.op(0x80DF); });
        EXPECT_EQ(gGameDialogSpeaker, result == -1 ? speaker : nullptr);
        EXPECT_EQ(gGameDialogSid, result == -1 ? 7 : -1);
    }
}

// -------------------------------------------------------------------------------------------
// Animation.

// A look's procedure that makes its critter join or leave the party gives the script another
// id: its override still holds, and the engine tells nothing of its own.
TEST_F(OpcodesSceneTest, ALookThatJoinsOrLeavesThePartyStillOverrides)
{
    constexpr uint16_t kScriptOverrides = 0x80B9;
    constexpr uint16_t kPartyAdd = 0x8124;
    constexpr uint16_t kPartyRemove = 0x8125;
    // Static so that the lambda given to _obj_examine_func can use it without a capture; a lambda
    // with captures would not convert to a plain function pointer.
    static std::vector<std::string> told;
    for (uint16_t party : { kPartyAdd, kPartyRemove }) {
        SCOPED_TRACE(party == kPartyAdd ? "joins" : "leaves");
        Object *critter = newCritter(20102);
        addProgramScript(critter, { { "description_p_proc", [&](IntAssembler &a) {
                                         // The party change comes before the override, so the
                                         // script already has its new id when it sets the
                                         // override. The examine function started with the old id
                                         // and must still find the flag.
                                         pushObject(a, critter).op(party);
                                         a.op(kScriptOverrides);
                                     } } });
        // To leave the party the critter has to be in it. Joining changes the script id as well,
        // so the id to compare with is read after this step.
        if (party == kPartyRemove) {
            ASSERT_EQ(partyMemberAdd(critter), 0);
        }
        const int sid = critter->sid;
        told.clear();
        EXPECT_EQ(
            _obj_examine_func(gDude, critter, [](const char *text) { told.push_back(text); }), 0);
        // If the id had stayed the same, the checks around this one would pass without touching
        // the case under test.
        EXPECT_NE(critter->sid, sid) << "the script kept its id";
        EXPECT_EQ(told, std::vector<std::string> {});
        // Party members outlive the map, so the critter that joined is taken out again. Then the
        // script is removed and sid cleared, so that destroying the object does not refer to a
        // script that is gone.
        partyMemberRemove(critter);
        ASSERT_EQ(scriptRemove(critter->sid), 0);
        critter->sid = -1;
        ASSERT_EQ(objectDestroy(critter, nullptr), 0);
    }
}

TEST_F(OpcodesSceneTest, AnimRotationAndFrameCodes)
{
    Object *critter = newCritter();
    // Starts from a rotation other than 3, so the final check shows that the first opcode took
    // effect.
    critter->rotation = 1;
    DebugCapture capture;
    run(nullptr, [&](IntAssembler &a) {
        pushObject(a, critter).push(1000).push(3).op(0x810C);
        // Code 1000 sets the rotation, and 7 is not a hex direction. This call and those after it
        // must leave the rotation at 3.
        pushObject(a, critter).push(1000).push(7).op(0x810C);
        pushObject(a, critter).push(1001).push(0).op(0x810C);
        pushObject(a, critter).push(1000);
        pushObject(a, critter).op(0x810C);  // an object value with 1000: nothing
    });
    EXPECT_EQ(critter->rotation, 3);
    EXPECT_TRUE(capture.contains("op_anim: anim out of range"));
}

// Only the knocked-down bit follows scripted animations; death and injuries stay.
TEST_F(OpcodesSceneTest, AnimChangesOnlyTheLyingBit)
{
    settings.preferences.violence_level = 2;

    // Bit 0x02 is the one that changes. Played forwards, 20, 35 and 55 set it while 36 and 37
    // clear it: 0x02 | 0x08 becomes 0x08. With direction 1, 36 and 37 end lying down and set it,
    // but 20 does not clear it. Animation 0 leaves it as it was.
    const struct {
        int animation;
        int direction;
        int before;
        int after;
    } rows[] = {
        { 20, 0, 0x80 | 0x10, 0x80 | 0x10 | 0x02 },
        { 35, 0, 0, 0x02 },
        { 55, 0, 0x04, 0x04 | 0x02 },  // the fall that replaces a violent death
        { 36, 0, 0x02 | 0x08, 0x08 },
        { 37, 0, 0x02, 0 },
        { 36, 1, 0x20, 0x20 | 0x02 },
        { 37, 1, 0, 0x02 },
        { 0, 0, 0x02 | 0x40, 0x02 | 0x40 },
        { 20, 1, 0x02, 0x02 },
    };

    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.animation << "/" << row.direction);
        // A new critter for each row, so neither the results nor an animation from the row before
        // can affect this one.
        Object *critter = newCritter();
        critter->data.critter.results = row.before;
        run(nullptr, [&](IntAssembler &a) {
            pushObject(a, critter).push(row.animation).push(row.direction).op(0x810C);
        });
        EXPECT_EQ(critter->data.critter.results, row.after);
    }
}

TEST_F(OpcodesSceneTest, AnimationClearTakesOnlyAnObject)
{
    Object *critter = newCritter();
    DebugCapture capture;
    run(nullptr, [&](IntAssembler &a) {
        // The first argument is pushed separately because the second is a pointer that pushObject
        // has to add after it.
        a.push(2);
        pushObject(a, critter).op(0x810E);
        a.op(0x810E, { 2, 20100 });  // a number is never an address
        a.op(0x810E, { 2, 0 });
    });
    EXPECT_TRUE(capture.contains("op_reg_anim_func: obj is NULL"));
}

// -------------------------------------------------------------------------------------------
// Map, hexes and time.

TEST_F(OpcodesSceneTest, LightLevels)
{
    // The scale has two halves that meet in a jump at 50. Below it the level is 16384 + level *
    // 24576 / 100, so 49 gives 28426. At 50 it is 40960. Above it the base is 40960, so 51 gives
    // 40960 + 12533 = 53493 and 100 gives 65536.
    const int levels[][2] = { { 0, 16384 }, { 49, 28426 }, { 50, 40960 }, { 51, 53493 },
        { 100, 65536 } };
    for (const auto &level : levels) {
        SCOPED_TRACE(level[0]);
        run(nullptr, [&](IntAssembler &a) { a.op(0x80E9, { level[0] }); });
        EXPECT_EQ(lightGetAmbientIntensity(), level[1]);
    }
    // Levels no script means stay within the light's range, without overflowing on the way.
    for (int level : { INT_MAX, INT_MIN }) {
        SCOPED_TRACE(level);
        run(nullptr, [&](IntAssembler &a) { a.op(0x80E9, { level }); });
        // The bounds are the values for levels 0 and 100 above. INT_MAX times 24576 does not fit
        // in 32 bits, so the level has to be limited before it is scaled.
        EXPECT_GE(lightGetAmbientIntensity(), 0x4000);
        EXPECT_LE(lightGetAmbientIntensity(), 0x10000);
    }
}

TEST_F(OpcodesSceneTest, TileInRectUsesCornersOneAndFour)
{
    // Corner 1 at (10, 5), corner 4 at (2, 9); corners 2 and 3 are anything.
    int corner1 = 10 + 5 * 200;
    // A tile number is x + y * 200, so corner 1 is 1010 and corner 4 is 1802. Corner 1 has the
    // larger x and the smaller y, which means x runs downwards from the first corner to the last.
    int corner4 = 2 + 9 * 200;
    // Both corners count as inside, and so does (6, 7). The other four lie one step outside a
    // single edge each: x 11, y 4, x 1 and y 10.
    const int tiles[][2] = { { corner1, 1 }, { corner4, 1 }, { 6 + 7 * 200, 1 },
        { 11 + 7 * 200, 0 }, { 6 + 4 * 200, 0 }, { 1 + 7 * 200, 0 }, { 6 + 10 * 200, 0 } };
    std::vector<int> expected;
    run(nullptr, [&](IntAssembler &a) {
        for (const auto &tile : tiles) {
            // 39999 and -5 stand where corners 2 and 3 go. A handler that used either one would
            // get a different rectangle and fail some row.
            a.op(0x80CF, { corner1, 39999, -5, corner4, tile[0] }).op(OP_RECORD);
            // Filled while the body is assembled, which happens once per run, so the expected
            // answers stay in step with the opcodes emitted.
            expected.push_back(tile[1]);
        }
    });
    EXPECT_EQ(recordedInts(), expected);
}

TEST_F(OpcodesSceneTest, TimeAdvanceRunsTheQueueOncePerDayAndForTheRest)
{
    Object *critter = newCritter();
    int sid = addScript(SCRIPT_TYPE_CRITTER, critter);
    // Notes the game time at which a timer's script runs, which may be later than the time the
    // timer was due.
    scripting_fixture::gHook = [](int, int) { gTimedAt.push_back(gameTimeGetTime()); };
    unsigned int start = gameTimeGetTime();
    // One timer for each step of the advance: 10 falls within the first day, 864010 within the
    // second and 1728003 within the 5 ticks left over.
    for (int delay : { 10, 864000 + 10, 2 * 864000 + 3 }) {
        ASSERT_EQ(scriptAddTimerEvent(sid, delay, 0), 0);
    }
    run(nullptr, [](IntAssembler &a) { a.op(0x80FC, { 2 * 864000 + 5 }); });
    EXPECT_EQ(gameTimeGetTime(), start + 2 * 864000 + 5);
    // The clock moves a whole day (864000 ticks) before the queue is run, so the timer due at 10
    // sees start + 864000. The next sees start + 1728000, and the last sees the final time, start
    // + 1728005.
    EXPECT_EQ(gTimedAt,
        std::vector<unsigned int>({ start + 864000, start + 2 * 864000, start + 2 * 864000 + 5 }));
}

TEST_F(OpcodesSceneTest, TimeReads)
{
    // A last visit of 0 means there was none, which gives -1 and not a count of days since time 0.
    gMapHeader.lastVisitTime = 0;
    run(nullptr, [](IntAssembler &a) {
        a.op(0x811B).op(OP_RECORD);         // opGetDaysSinceLastVisit
        // Seconds become ticks at ten to one, so 7 gives 70. A negative count gives 0.
        a.op(0x80F2, { 7 }).op(OP_RECORD);  // opGameTicks
        a.op(0x80F2, { -7 }).op(OP_RECORD);
    });
    gMapHeader.lastVisitTime = 1;
    // Three full days and 20 ticks after a last visit at 1. The 20 ticks are dropped, so the
    // answer is 3.
    gameTimeSetTime(1 + 3 * 864000 + 20);
    // gRecorded is not cleared between the two runs, so this value is the fourth in the list
    // below.
    run(nullptr, [](IntAssembler &a) { a.op(0x811B).op(OP_RECORD); });
    EXPECT_EQ(recordedInts(), std::vector<int>({ -1, 70, 0, 3 }));
}

TEST_F(OpcodesSceneTest, LoadMapWithAnUnknownNameOnlyStoresTheEntrance)
{
    // The entrance is stored in variable 27, so the table must have at least 28 entries; 30 is
    // enough.
    loadGlobalVars(30);
    // A copy, to show that the unknown name leaves the pending map change as it was, although the
    // entrance number has been stored.
    MapTransition before = gMapTransition;
    run(nullptr, [](IntAssembler &a) { a.op(0x80E4, { "NOWHERE.MAP", 3 }); });
    EXPECT_EQ(gameGetGlobalVar(27), 3);
    EXPECT_EQ(gMapTransition.map, before.map);
}

TEST_F(OpcodesSceneTest, TileInDirectionFailures)
{
    DebugCapture capture;
    run(nullptr, [](IntAssembler &a) {
        // The arguments are tile, rotation and distance, with one of them wrong in each line: a
        // distance of 0, tile -1, rotation 6 (valid ones are 0 to 5) and tile 40000, past the
        // grid. Each gives -1 and the program runs on to the next.
        a.op(0x80D5, { 20100, 2, 0 }).op(OP_RECORD);
        a.op(0x80D5, { -1, 2, 1 }).op(OP_RECORD);
        a.op(0x80D5, { 20100, 6, 1 }).op(OP_RECORD);
        a.op(0x80D5, { 40000, 1, 1 }).op(OP_RECORD);
    });
    EXPECT_EQ(recordedInts(), std::vector<int>({ -1, -1, -1, -1 }));
    EXPECT_TRUE(capture.contains(" tileNum is -1!"));
    EXPECT_TRUE(capture.contains(" rotation out of Range!"));
}

TEST_F(OpcodesSceneTest, MoviesOutsideTheTableAreRefused)
{
    DebugCapture capture;
    run(nullptr, [](IntAssembler &a) {
        // One number above the table and one below it. The second message can appear because the
        // first refusal does not end the program.
        a.op(0x8115, { 17 });
        a.op(0x8115, { -1 });
    });
    EXPECT_TRUE(capture.contains("Error playing movie 17!"));
    EXPECT_TRUE(capture.contains("Error playing movie -1!"));
}

TEST_F(OpcodesSceneTest, SoundNamesAndNullObjects)
{
    run(nullptr, [](IntAssembler &a) {
        // Both results are on the stack before either is recorded. They must differ, which they
        // would not if the second call overwrote a buffer that the first result still used.
        a.op(0x813F, { "alpha" }).op(0x813F, { "beta" });
        a.op(OP_RECORD).op(OP_RECORD);
        // With a null object these opcodes still push a string, an empty one, so a script can pass
        // the result on as a sound name.
        a.op(0x80A5, { 0, 1 }).op(OP_RECORD);
        a.op(0x813D, { 0, 1, 0 }).op(OP_RECORD);
    });
    ASSERT_EQ(gRecorded.size(), 4u);
    EXPECT_NE(gRecorded[0].text, gRecorded[1].text);
    for (size_t index = 2; index < 4; index++) {
        EXPECT_TRUE(gRecorded[index].value.isString());
        EXPECT_EQ(gRecorded[index].text, "");
    }
}

// -------------------------------------------------------------------------------------------
// Metarules.

TEST_F(OpcodesSceneTest, MetaruleStoreWordLivesInItsPrototype)
{
    // The store is item prototype 455.
    while (addItemProto(ITEM_TYPE_MISC, 1) < 0x1C7) { }
    run(nullptr, [](IntAssembler &a) {
        // Code 52 writes the word and answers 1, and code 53 reads back 1234. The unknown code 20
        // and the 0x80E1 call with 102 both answer 0, so the expected list is 1, 1234, 0, 0.
        a.op(0x810B, { 52, 1234 }).op(OP_RECORD);
        a.op(0x810B, { 53, 0 }).op(OP_RECORD);
        a.op(0x810B, { 20, 5 }).op(OP_RECORD);  // no such sub-code
        a.op(0x80E1, { 102, 1, 2, 3 }).op(OP_RECORD);
    });
    EXPECT_EQ(recordedInts(), std::vector<int>({ 1, 1234, 0, 0 }));
}

TEST_F(OpcodesSceneTest, MetaruleWalksTheCrittersOfAHex)
{
    Object *first = newCritter(20300);
    Object *second = newCritter(20300);
    // An item on the same hex as the critters. The walk has to pass over it, or it would turn up
    // among the results.
    Object *item = nullptr;
    ASSERT_EQ(objectCreateWithPid(&item, addItemProto(ITEM_TYPE_MISC, 1)), 0);
    ASSERT_EQ(objectSetLocation(item, 20300, 0, nullptr), 0);
    run(nullptr, [&](IntAssembler &a) {
        // The last argument is where the walk resumes: 0 asks for the first critter on the hex,
        // and a critter asks for the one after it.
        a.op(0x80E1, { 106, 20300, 0, 0 }).op(OP_RECORD);
        a.push(106).push(20300).push(0);
        pushObject(a, first).op(0x80E1).op(OP_RECORD);
        a.push(106).push(20300).push(0);
        pushObject(a, second).op(0x80E1).op(OP_RECORD);
        // A hex past the end of the grid has no critters, and must give 0 without being looked up.
        a.op(0x80E1, { 106, 40000, 0, 0 }).op(OP_RECORD);
    });
    ASSERT_EQ(gRecorded.size(), 4u);
    Object *found = recordedObject(0);
    // The order of objects on a hex is not fixed by this test, so either critter may come first
    // and the checks below follow from which one did.
    EXPECT_TRUE(found == first || found == second);
    // After the one listed first comes the other; after the other, none (the integer 0).
    EXPECT_EQ(recordedObject(1), found == first ? second : nullptr);
    // recordedObject gives nullptr for anything that is not a pointer, so the integer 0 at the end
    // of the walk matches here. If first was found first, asking after second gives none;
    // otherwise it gives first.
    EXPECT_EQ(recordedObject(2), found == second ? first : nullptr);
    EXPECT_EQ(gRecorded[3].value.opcode, VALUE_TYPE_INT);
    EXPECT_EQ(gRecorded[3].value.integerValue, 0);
}

TEST_F(OpcodesSceneTest, MetaruleDamageTypeAndObjectArguments)
{
    Object *explosion = nullptr;
    ASSERT_EQ(
        objectCreateWithFidPid(&explosion, buildFid(OBJ_TYPE_MISC, 10, 0, 0, 0), 0x5000001), 0);
    Object *critter = newCritter();
    DebugCapture capture;
    run(nullptr, [&](IntAssembler &a) {
        a.push(49);
        // The explosion object has damage type 6. The critter in the next call is a live object
        // but no source of damage, so it gives 0 and a log line.
        pushObject(a, explosion).op(0x810B).op(OP_RECORD);
        a.push(49);
        pushObject(a, critter).op(0x810B).op(OP_RECORD);
        // Two calls for each of five codes give ten results, and each of them must be 0 whether
        // the argument is a plain number or the null object.
        for (int code : { 42, 43, 49, 50, 51 }) {
            a.op(0x810B, { code, 20100 }).op(OP_RECORD);  // a number, never an address
            a.op(0x810B, { code, 0 }).op(OP_RECORD);
        }
        a.op(0x80E1, { 107, 5, 1, 0 }).op(OP_RECORD);
        a.op(0x80E1, { 109, 0, 0, 0 }).op(OP_RECORD);
    });
    std::vector<int> expected = { 6, 0 };
    // Grows the list from { 6, 0 } to 14 entries filled with 0: two for the real objects, ten from
    // the loop and two for the 0x80E1 calls.
    expected.resize(2 + 10 + 2, 0);
    EXPECT_EQ(recordedInts(), expected);
    EXPECT_TRUE(capture.contains("metarule:w_damage_type"));
    EXPECT_TRUE(capture.contains("op_metarule: obj is NULL"));
    EXPECT_TRUE(capture.contains("op_metarule3: obj is NULL"));
}

// -------------------------------------------------------------------------------------------
// Combat.

TEST_F(OpcodesSceneTest, AttackRequestsCombatWithTheResultOverride)
{
    Object *self = newCritter(20100);
    Object *target = newCritter(20104);

    // The result override applies when the two result arguments are equal: 2 and 2 turn it on, 2
    // and 3 leave it off and both result fields at 0.
    const struct {
        int attackerResults;
        int targetResults;
        int override;
    } rows[] = { { 2, 2, 1 }, { 2, 3, 0 } };

    for (const auto &row : rows) {
        SCOPED_TRACE(row.targetResults);
        gCombatRequests.clear();
        // Clears the request left by the previous row, so that each row begins with none pending.
        scriptsClearPendingRequests();
        run(self, [&](IntAssembler &a) {
            // The defender is pushed first. Of the numbers after it, 15 is the accuracy bonus, 3
            // and 9 are the damage range, and the last two are the results. The attacker is not an
            // argument: it is the object the script acts for.
            pushObject(a, target)
                .push(0)
                .push(1)
                .push(15)
                .push(3)
                .push(9)
                .push(row.attackerResults)
                .push(row.targetResults)
                .op(0x80DD);
        });
        ASSERT_EQ(gCombatRequests.size(), 1u);
        const CombatStartData &data = gCombatRequests[0];
        EXPECT_EQ(data.attacker, self);
        EXPECT_EQ(data.defender, target);
        EXPECT_EQ(data.accuracyBonus, 15);
        EXPECT_EQ(data.minDamage, 3);
        EXPECT_EQ(data.maxDamage, 9);
        EXPECT_EQ(data.overrideAttackResults, row.override);
        EXPECT_EQ(data.attackerResults, row.override != 0 ? 2 : 0);
        EXPECT_EQ(data.targetResults, row.override != 0 ? 2 : 0);
    }
}

TEST_F(OpcodesSceneTest, AttacksThatRequestNothing)
{
    Object *self = newCritter(20100);
    Object *target = newCritter(20104);
    // Uses the other number of the attack opcode, 0x80D0, with plain arguments, so that a refusal
    // comes from the state of the target or the screen.
    auto attack = [&](IntAssembler &a) {
        pushObject(a, target).push(0).push(1).push(0).push(0).push(0).push(0).push(0).op(0x80D0);
    };

    DebugCapture capture;
    target->data.critter.maneuver |= CRITTER_MANEUVER_FLEEING;
    run(self, attack);
    EXPECT_TRUE(capture.contains("But target is AFRAID"));
    // The flag is cleared so that the next refusal can only be put down to the open conversation.
    target->data.critter.maneuver = 0;

    // From a talk procedure while the conversation screen is open.
    gameDialogSetSeamActive(true);
    run(self, attack);
    gameDialogSetSeamActive(false);
    // Covers both attacks so far: the probe saw no request, and none is pending in the script
    // requests either.
    EXPECT_TRUE(gCombatRequests.empty());
    EXPECT_EQ(gScriptsRequests & SCRIPT_REQUEST_COMBAT, 0);

    // The setup opcode asks no such question.
    gameDialogSetSeamActive(true);
    run(self, [&](IntAssembler &a) {
        // Here the attacker is an argument too. The request goes through with the conversation
        // open, and with no damage limit given its maximum is the largest int.
        pushObject(a, self);
        pushObject(a, target).op(0x8143);
    });
    gameDialogSetSeamActive(false);
    ASSERT_EQ(gCombatRequests.size(), 1u);
    EXPECT_EQ(gCombatRequests[0].maxDamage, 2147483647);
}

TEST_F(OpcodesSceneTest, TerminateCombatOutsideCombatChangesNothing)
{
    Object *self = newCritter();
    self->data.critter.maneuver = CRITTER_MANEUVER_ENGAGING;
    // 0x02 is the state outside combat; adding bit 0x01 below is what puts the game in combat.
    gCombatState = 0x02;
    _game_user_wants_to_quit = 0;
    run(self, [](IntAssembler &a) { a.op(0x8153); });
    EXPECT_EQ(_game_user_wants_to_quit, 0);
    EXPECT_EQ(self->data.critter.maneuver, CRITTER_MANEUVER_ENGAGING);

    // The same opcode in combat, to show that the first call did nothing because of the state: now
    // the quit flag is set and the critter is marked as disengaging.
    gCombatState = 0x03;
    run(self, [](IntAssembler &a) { a.op(0x8153); });
    // Put back before the checks, because the combat state and the quit flag are globals that
    // later tests would otherwise inherit.
    gCombatState = 0x02;
    EXPECT_EQ(_game_user_wants_to_quit, 1);
    _game_user_wants_to_quit = 0;
    EXPECT_NE(self->data.critter.maneuver & CRITTER_MANEUVER_DISENGAGING, 0);
}

TEST_F(OpcodesSceneTest, FleeState)
{
    Object *critter = newCritter();
    run(nullptr, [&](IntAssembler &a) {
        // Sets the state and reads it back, then clears it and reads again. The last read, on the
        // null object, answers 0 as for a critter that is not fleeing.
        pushObject(a, critter).push(1).op(0x8152);
        pushObject(a, critter).op(0x8151).op(OP_RECORD);
        pushObject(a, critter).push(0).op(0x8152);
        pushObject(a, critter).op(0x8151).op(OP_RECORD);
        a.op(0x8151, { 0 }).op(OP_RECORD);
    });
    EXPECT_EQ(recordedInts(), std::vector<int>({ 1, 0, 0 }));
}

namespace {

// A script may run before the map view has made the hex grid: refused with a script error
// rather than a division by its width.
TEST_F(OpcodesSceneTest, TileInDirectionBeforeTheHexGridIsAnError)
{
    int width = gHexGridWidth;
    // The tile, rotation and distance below are valid, so the missing grid is the one thing that
    // can make the opcode fail.
    gHexGridWidth = 0;
    DebugCapture capture;
    run(nullptr, [](IntAssembler &a) { a.op(0x80D5, { 20100, 2, 1 }).op(OP_RECORD); });
    // Restored as soon as the program has run, since other code and later tests need the real
    // width.
    gHexGridWidth = width;
    EXPECT_EQ(recordedInts(), std::vector<int>({ -1 }));
    EXPECT_TRUE(capture.contains("op_tile_num_in_direction: no hex grid yet"));
}

}  // namespace
