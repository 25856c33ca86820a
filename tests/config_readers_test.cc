// Every reader of numbers from a configuration-style data file, given the same number written
// in hexadecimal and in decimal: modders write flags and PIDs either way.
#include <functional>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai_packet_text.h"
#include "combat.h"
#include "combat_ai.h"
#include "config.h"
#include "game_movie.h"
#include "item.h"
#include "korva_config.h"
#include "message.h"
#include "movie_effects.h"
#include "party_member.h"
#include "scripting_fixture.h"
#include "scripts.h"

namespace {

// Checks that numbers in configuration-style files mean the same in hexadecimal and in decimal.
// SetUp starts from a configuration with an empty [Misc] section and points the game's global
// variables at an array of the test's own; TearDown undoes both. The table test writes each number
// both ways into a data file or into gKorvaConfig, starts the module concerned again and looks at
// a value the game then gives. Settings have to be in place before that restart to count. The last
// test takes the longer way, through the configuration file and combatInit.
class ConfigReadersTest : public ScriptingFixture {
protected:
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The message files and the configuration are written before the modules that start below.
        mDir.write("text/english/game/item.msg", "{100}{}{Nothing}\n");
        mDir.write("text/english/game/combat.msg", "{108}{}{and}\n");
        mDir.write(KORVA_CONFIG_FILE_NAME, "[Misc]\n");
        startKorva();
        ASSERT_EQ(itemsInit(), 0);
        ASSERT_EQ(movieEffectsInit(), 0);
        // 500 zeroed variables for the script code to work on. The game holds a bare pointer into
        // this vector, so it must not be resized while that pointer is in place.
        mGlobals.assign(500, 0);
        mSavedGlobals = gGameGlobalVars;
        mSavedGlobalsLength = gGameGlobalVarsLength;
        gGameGlobalVars = mGlobals.data();
        gGameGlobalVarsLength = (int)mGlobals.size();
    }

    void TearDown() override
    {
        // Done first, so the game no longer points into mGlobals when the fixture is destroyed.
        gGameGlobalVars = mSavedGlobals;
        gGameGlobalVarsLength = mSavedGlobalsLength;
        memset(gGameMoviesSeen, 0, sizeof(gGameMoviesSeen));
        messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_SCRIPTS, nullptr);
        movieEffectsExit();
        // SetUp does not load AI packets or party members; readers in the table do, and this drops
        // what they left.
        aiExit();
        _partyMemberClear();
        partyMembersExit();
        itemsExit();
        // The configuration goes after the modules started on top of it, the reverse of SetUp.
        korvaConfigExit();
        ScriptingFixture::TearDown();
    }

    static void startKorva()
    {
        // A writable array, because argv takes plain char pointers. Only the program name is
        // passed, so no setting comes from the command line.
        char program[] = "ashvale";
        char *argv[] = { program };
        ASSERT_TRUE(korvaConfigInit(1, argv));
    }

    // Changes the configuration in memory and not the file, so a later korvaConfigExit and
    // startKorva would lose it. A module sees the value when it is next started or reset.
    static void setKorva(const char *key, const std::string &value)
    {
        configSetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, key, value.c_str());
    }

    // Rereads the calendar and the movie day limits.
    static void startScripts()
    {
        ASSERT_EQ(scriptsInit(), 0);
        messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_SCRIPTS, nullptr);
    }

    // The critical tables after start-up with the override file in the mode given.
    int critical(const std::string &mode, const std::string &file, int killType, int location,
        int level, int field)
    {
        // File, mode and file name must all be set before combatRulesInit, which applies them to
        // the tables that criticalsGetValue reads.
        mDir.write("crit.ini", file);
        setKorva("OverrideCriticalTable", mode);
        setKorva("OverrideCriticalFile", "crit.ini");
        combatRulesInit();
        return criticalsGetValue(killType, location, level, field);
    }

    static int dueMovieOnDay(int day)
    {
        // Cleared on each call, so a movie marked as seen by an earlier call cannot hide it from
        // this one.
        memset(gGameMoviesSeen, 0, sizeof(gGameMoviesSeen));
        // A day is 864000 units, 24 x 3600 x 10, so day 100 becomes 86400001, just past the start
        // of that day.
        gameTimeSetTime((unsigned int)day * 864000 + 1);
        // 99 differs from -1, the answer for no movie due, so a call that leaves the variable
        // alone is not mistaken for it.
        int movie = 99;
        _scriptsCheckGameEvents(&movie, -1);
        return movie;
    }

    // Owns the storage behind gGameGlobalVars during a test.
    std::vector<int> mGlobals;
    int *mSavedGlobals = nullptr;
    int mSavedGlobalsLength = 0;
};

TEST_F(ConfigReadersTest, HexadecimalAndDecimalReadTheSame)
{
    struct Reader {
        const char *name;
        // Written into the file in both notations. It need not equal shown: a burst divisor of 5
        // shows as 2 bullets.
        int number;
        // Writes the number as the text given where the reader finds it, runs the reader and
        // gives back what the game then shows of it.
        std::function<int(const std::string &text)> read;
        int shown;  // what the game shows when the number was read right
    };

    // Known only at run time, as the prototype is added here; the loop below turns it into both
    // notations like the fixed numbers.
    const int companionPid = addCritterProto();
    const Reader readers[] = {
        { "critical table, one entry", 0x40,
            [&](const std::string &text) {
                // In mode 1 the section name holds the whole position: [c_05_6_4] is kill type 5,
                // location 6, level 4. Field 1 is the effect flags.
                return critical("1", "[c_05_6_4]\nEffectFlags=" + text + "\n", 5, 6, 4, 1);
            },
            0x40 },
        { "critical table, failure effect", 0x10,
            [&](const std::string &text) {
                return critical("1", "[c_19_0_0]\nFailureEffect=" + text + "\n",
                    CRITICAL_KILL_TYPE_PLAYER, 0, 0, 4);
            },
            0x10 },
        { "critical table by kill type", 0x2,
            [&](const std::string &text) {
                // In mode 3 the section stops at the location and the level moves into the key:
                // e3_ under [c_05_6] is level 3.
                return critical(
                    "3", "[c_05]\nEnabled=2\n[c_05_6]\ne3_EffectFlags=" + text + "\n", 5, 6, 3, 1);
            },
            0x2 },
        { "critical table, kill type switch", 2,
            [&](const std::string &text) {
                // Here the number is the switch itself, seen only through its effect: message 5
                // has to reach the table. Parsing "0x2" as decimal alone would stop at the x and
                // give 0.
                return critical(
                    "3", "[c_07]\nEnabled=" + text + "\n[c_07_2]\ne0_Message=5\n", 7, 2, 0, 5);
            },
            5 },
        { "critical table mode", 1,
            [&](const std::string &text) {
                return critical(text, "[c_03_1_1]\nMessage=321\n", 3, 1, 1, 5);
            },
            321 },
        { "unarmed override", 11,
            [&](const std::string &text) {
                mDir.write("unarmed.ini", "[12]\nAPCost=" + text + "\n");
                setKorva("UnarmedFile", "unarmed.ini");
                combatRulesInit();
                return unarmedGetActionPointCost(12);
            },
            11 },
        { "burst split", 5,
            [&](const std::string &text) {
                setKorva("ComputeSprayMod", "1");
                setKorva("ComputeSpray_CenterDiv", text);
                combatRulesInit();
                int left;
                int centre;
                int right;
                int main;
                // Only the centre share is looked at: 10 rounds with a divisor of 5 leave 10 / 5 =
                // 2 there.
                attackComputeBurstSplit(10, 46, &left, &centre, &right, &main);
                return centre;
            },
            2 },
        { "books file", 0x30,
            [&](const std::string &text) {
                // Count and PID stay hexadecimal in both runs, so the book is found only if they
                // too are read right; TextID alone varies.
                mDir.write("books.ini",
                    "[main]\ncount=0x1\n[1]\nPID=0x2000\nTextID=" + text + "\nSkill=3\n");
                setKorva("BooksFile", "books.ini");
                // The books are read at start-up, so the items module is stopped and started again
                // to take in the new file.
                itemsExit();
                EXPECT_EQ(itemsInit(), 0);
                int messageId = -1;
                int skill = -1;
                booksGetInfo(0x2000, &messageId, &skill);
                return messageId;
            },
            0x30 },
        { "explosive damage", 0x40,
            [&](const std::string &text) {
                setKorva("Dynamite_DmgMax", text);
                // A reset is enough for the explosive settings, with no full restart as for the
                // books.
                itemsReset();
                int minDamage = -1;
                int maxDamage = -1;
                explosiveGetDamage(51, &minDamage, &maxDamage);
                return maxDamage;
            },
            0x40 },
        { "party.txt", companionPid,
            [&](const std::string &text) {
                mDir.write("data/party.txt",
                    "[Party Member 0]\nparty_member_pid=0x1000000\n"
                    "[Party Member 1]\nparty_member_pid="
                        + text + "\n");
                EXPECT_EQ(partyMembersInit(), 0);
                // The length check keeps index 1 in range and turns a member that was not loaded
                // into a plain mismatch.
                return gPartyMemberDescriptionsLength == 2 ? gPartyMemberPids[1] : -1;
            },
            companionPid },
        { "AI packet", 0x32,
            [&](const std::string &text) {
                // Packets from the run before are dropped first, so that the count of 1 below
                // speaks for this file alone.
                aiExit();
                mDir.write("data/ai.txt", aiSection("Fighter", 1, { { "min_to_hit", text } }));
                aiInit();
                return gAiPacketsLength == 1 ? gAiPackets[0].min_to_hit : -1;
            },
            0x32 },
        { "start date", 2245,
            [&](const std::string &text) {
                setKorva("StartYear", text);
                startScripts();
                // Time 1 is the very beginning of the game, so the date still shows the start
                // year.
                gameTimeSetTime(1);
                int year = 0;
                gameTimeGetDate(nullptr, nullptr, &year);
                return year;
            },
            2245 },
        { "movie day limit", 100,
            [&](const std::string &text) {
                setKorva(KORVA_CONFIG_MOVIE_TIMER_1_KEY, text);
                startScripts();
                // Tests both sides of the limit: nothing may be due on day 99, and movie 12 must
                // be due on day 100. A movie already due on day 99 gives -1 and fails.
                return dueMovieOnDay(99) == -1 ? dueMovieOnDay(100) : -1;
            },
            12 },
        { "movie effects", 1,
            [&](const std::string &text) {
                mDir.write("art/cuts/movie.cfg",
                    "[info]\ntotal_effects=" + text
                        + "\neffect_frames=5\n[5]\nfade_type=in\nfade_color=0,0,0\n"
                          "fade_steps=0x4\n");
                // The loader is given the movie's path and finds the .cfg of the same name beside
                // it. Only success is reported, as 1.
                return movieEffectsLoad("art\\cuts\\movie.mve") == 0 ? 1 : 0;
            },
            1 },
    };

    for (const Reader &reader : readers) {
        // Room for "0x", the eight digits of a 32-bit value and the terminator, 11 characters in
        // all.
        char hex[16];
        snprintf(hex, sizeof(hex), "0x%X", (unsigned int)reader.number);
        // 100 is tried as "0x64" and then as "100". Settings made by one run stay in gKorvaConfig
        // for the next, so a reader has to set whatever it depends on.
        for (const std::string &text : { std::string(hex), std::to_string(reader.number) }) {
            SCOPED_TRACE(std::string(reader.name) + " " + text);
            EXPECT_EQ(reader.read(text), reader.shown);
        }
    }
}

// As a modder's files put it: the override switched on in ddraw.ini, the flags in hexadecimal.
TEST_F(ConfigReadersTest, HexadecimalCriticalFlagsReachTheTablesAtCombatStart)
{
    mDir.write("crit1.ini", "[c_05_6_4]\nEffectFlags=0x40\n");
    mDir.write("crit3.ini", "[c_05]\nEnabled=2\n[c_05_6]\ne3_EffectFlags=0x2\n");

    struct Case {
        const char *mode;
        const char *file;
        int level;
        int flags;
    };

    // The flags are expected in decimal: 0x40 is 64 and 0x2 is 2. The level matches each file, 4
    // from the section name and 3 from the e3_ key.
    const Case cases[] = { { "1", "crit1.ini", 4, 64 }, { "3", "crit3.ini", 3, 2 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        // The configuration is closed, rewritten and opened again, so the settings come from the
        // file's text and not through setKorva.
        korvaConfigExit();
        mDir.write(KORVA_CONFIG_FILE_NAME,
            std::string("[Misc]\nOverrideCriticalTable=") + c.mode
                + "\nOverrideCriticalFile=" + c.file + "\n");
        startKorva();
        ASSERT_EQ(combatInit(), 0);
        EXPECT_EQ(criticalsGetValue(5, 6, c.level, 1), c.flags);
        // Ends combat before the next case calls combatInit again with the other file.
        combatExit();
    }
}

}  // namespace
