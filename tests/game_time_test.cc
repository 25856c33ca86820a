#include <algorithm>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "compat.h"
#include "config.h"
#include "debug_capture.h"
#include "game.h"
#include "game_movie.h"
#include "korva_config.h"
#include "message.h"
#include "palette.h"
#include "queue.h"
#include "scripting_fixture.h"
#include "scripts.h"

namespace {

uint32_t gNow;

uint32_t fakeNow()
{
    return gNow;
}

int gMidnightsDuringMovie;

// Runs the due events in the middle of a movie's fade.
void processEventsDuringMovie()
{
    if (gameMovieIsPlaying()) {
        gMidnightsDuringMovie++;
        queueProcessEvents();
    }
}

class GameTimeTest : public ScriptingFixture {
protected:
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        queueInit();
        // Each test starts its fake clock far from where the last one left the ticker.
        static uint32_t base = 0;
        base += 10000000;
        gNow = base;
        compatSetTimeProc(fakeNow);
        mGlobals.assign(500, 0);
        mSavedGlobals = gGameGlobalVars;
        mSavedGlobalsLength = gGameGlobalVarsLength;
        gGameGlobalVars = mGlobals.data();
        gGameGlobalVarsLength = (int)mGlobals.size();
        memset(gGameMoviesSeen, 0, sizeof(gGameMoviesSeen));
        _scr_enable_critters();
    }

    void TearDown() override
    {
        _scr_disable_critters();
        compatSetTimeProc(nullptr);
        gGameGlobalVars = mSavedGlobals;
        gGameGlobalVarsLength = mSavedGlobalsLength;
        memset(gGameMoviesSeen, 0, sizeof(gGameMoviesSeen));
        ScriptingFixture::TearDown();
    }

    // One ticker run at real time gNow + ms.
    static void tickAt(uint32_t ms)
    {
        gNow += ms;
        _doBkProcesses();
    }

    // Program start with a korva configuration whose section Misc holds misc.
    void initWithMisc(const std::string &misc)
    {
        mDir.write(KORVA_CONFIG_FILE_NAME, "[Misc]\n" + misc);
        char program[] = "ashvale";
        char *argv[] = { program };
        ASSERT_TRUE(korvaConfigInit(1, argv));
        EXPECT_EQ(scriptsInit(), 0);
        korvaConfigExit();
        messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_SCRIPTS, nullptr);
    }

    std::vector<int> mGlobals;
    int *mSavedGlobals = nullptr;
    int mSavedGlobalsLength = 0;
};

TEST_F(GameTimeTest, TimeOfDayAsTextAndAsHoursAndMinutes)
{
    struct Case {
        unsigned int time;
        const char *text;
        int hour;
    };

    const Case cases[] = { { 302400, "8:24", 824 }, { 0, "0:00", 0 }, { 863999, "23:59", 2359 },
        { 864000 + 36000 * 13 + 600 * 5, "13:05", 1305 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.time);
        gameTimeSetTime(c.time);
        EXPECT_STREQ(gameTimeGetTimeString(), c.text);
        EXPECT_EQ(gameTimeGetHour(), c.hour);
    }
    gameTimeSetTime(0);
    EXPECT_EQ(gameTimeGetTime(), 1u);
}

TEST_F(GameTimeTest, DatesCountFromTheCalendarStart)
{
    struct Case {
        unsigned int day;
        int month;
        int dayOfMonth;
        int year;
    };

    const Case cases[] = { { 0, 7, 25, 2241 }, { 160, 1, 1, 2242 }, { 365, 7, 25, 2242 },
        { 6, 7, 31, 2241 }, { 7, 8, 1, 2241 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.day);
        gameTimeSetTime(c.day * 864000 + 1);
        int month = 0;
        int day = 0;
        int year = 0;
        gameTimeGetDate(&month, &day, &year);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(day, c.dayOfMonth);
        EXPECT_EQ(year, c.year);
        gameTimeGetDate(nullptr, &day, nullptr);
    }
}

TEST_F(GameTimeTest, OnlyJumpsPastTheLastTickEndTheGame)
{
    gameTimeSetTime(4099679999u - 10);
    gameTimeAddTicks(10);
    EXPECT_EQ(gameTimeGetTime(), 4099679999u);
    EXPECT_EQ(_game_user_wants_to_quit, 0);
    gameTimeAddSeconds(0);
    EXPECT_EQ(_game_user_wants_to_quit, 0);
    gameTimeAddTicks(1);
    EXPECT_EQ(_game_user_wants_to_quit, 2);

    _game_user_wants_to_quit = 0;
    gameTimeSetTime(4099679999u - 9);
    gameTimeAddSeconds(1);
    EXPECT_EQ(_game_user_wants_to_quit, 2);
}

// A clock that would wrap reads as early in the game: jumps stop at its last tick, and end it.
TEST_F(GameTimeTest, JumpsNeitherWrapTheClockNorTakeItBeforeItsStart)
{
    gameTimeSetTime(UINT_MAX - 5);
    gameTimeAddTicks(INT_MAX);
    EXPECT_EQ(gameTimeGetTime(), UINT_MAX);
    EXPECT_EQ(_game_user_wants_to_quit, 2);
    _game_user_wants_to_quit = 0;

    gameTimeSetTime(5);
    gameTimeAddTicks(-10);
    EXPECT_EQ(gameTimeGetTime(), 1u);
}

// The ticker at the clock's last tick, with events queued past the clock's range: the midnight
// that queues itself again there, a script's timer. Run in a child under an alarm that only
// guards against a hang, generous for a loaded machine: a ticker that never returns fails here
// instead of holding up the run until the test program's time-out.
TEST_F(GameTimeTest, TheTickerReturnsAtTheClocksLastTickAndTheClockStaysThere)
{
    tickAt(0);  // the clock steps once: the last step is now
    int sid = addScript(SCRIPT_TYPE_SYSTEM, nullptr);
    gameTimeSetTime(UINT_MAX - 1);
    ASSERT_EQ(gameTimeScheduleUpdateEvent(), 0);
    ASSERT_EQ(scriptAddTimerEvent(sid, INT_MAX, 1), 0);
    ASSERT_EQ(scriptAddTimerEvent(sid, 1, 2), 0);
    EXPECT_EXIT(
        {
            alarm(120);
            tickAt(100);
            bool ran = gameTimeGetTime() == UINT_MAX
                && markedParams(SCRIPT_PROC_TIMED) == std::vector<int> { 2 };
            tickAt(100);
            tickAt(100);
            bool stayed = gameTimeGetTime() == UINT_MAX
                && markedParams(SCRIPT_PROC_TIMED) == std::vector<int> { 2 }
                && queueHasEvent(nullptr, EVENT_TYPE_GAME_TIME);
            fprintf(stderr, "ran %d, stayed %d\n", ran, stayed);
            _exit(ran && stayed ? 0 : 1);
        },
        testing::ExitedWithCode(0), "ran 1, stayed 1");
}

TEST_F(GameTimeTest, MidnightQueuesTheNextOneEvenDuringAMovie)
{
    gMapHeader.name[0] = 'm';
    gameTimeSetTime(864000 - 3000 + 7);  // 23:55, 7 ticks into the minute
    ASSERT_EQ(gameTimeScheduleUpdateEvent(), 0);
    EXPECT_EQ(queueGetNextEventTime(), 864000u + 7 - 3000 + 600);  // the map update first
    EXPECT_TRUE(queueHasEvent(nullptr, EVENT_TYPE_GAME_TIME));

    // A movie file the player never gets to see: its fade runs the due events.
    queueExit();
    gameTimeSetTime(864000 - 600);
    ASSERT_EQ(gameTimeScheduleUpdateEvent(), 0);
    _queue_clear_type(EVENT_TYPE_MAP_UPDATE, nullptr);
    gameTimeSetTime(864000);
    mDir.write(std::string("art/cuts/") + gameMovieGetFileName(12), "not a movie");
    int steps = gPaletteFadeSteps;
    gPaletteFadeSteps = 1;
    paletteSetSoundServiceProc(processEventsDuringMovie);
    gMidnightsDuringMovie = 0;
    {
        DebugCapture capture;
        gameMoviePlay(12, GAME_MOVIE_FADE_IN);
        EXPECT_TRUE(capture.contains("QUEUE PROCESS: Midnight!"));
    }
    paletteSetSoundServiceProc(nullptr);
    gPaletteFadeSteps = steps;
    EXPECT_GE(gMidnightsDuringMovie, 1);
    EXPECT_FALSE(queueHasEvent(nullptr, EVENT_TYPE_MAP_UPDATE));
    ASSERT_TRUE(queueHasEvent(nullptr, EVENT_TYPE_GAME_TIME));
    EXPECT_EQ(queueGetNextEventTime(), 2u * 864000);

    // Outside a movie the next midnight comes with a map update.
    gameTimeSetTime(2 * 864000);
    DebugCapture capture;
    EXPECT_EQ(queueProcessEvents(), 0);
    EXPECT_TRUE(queueHasEvent(nullptr, EVENT_TYPE_GAME_TIME));
    EXPECT_TRUE(queueHasEvent(nullptr, EVENT_TYPE_MAP_UPDATE));
    EXPECT_EQ(queueGetNextEventTime(), 2u * 864000 + 600);
}

TEST_F(GameTimeTest, TimedMoviesFollowTheDayLimits)
{
    struct Case {
        unsigned int day;
        int lastMovieVar;
        int seen;  // a movie marked seen beforehand, -1 none
        int movie;
    };

    const Case cases[] = { { 89, 0, -1, -1 }, { 90, 0, -1, 12 }, { 180, 0, -1, 13 },
        { 270, 0, -1, 14 }, { 360, 0, -1, 15 }, { 0, 3, -1, 15 }, { 200, 0, 13, -1 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.day);
        memset(gGameMoviesSeen, 0, sizeof(gGameMoviesSeen));
        if (c.seen != -1) {
            gGameMoviesSeen[c.seen] = 1;
        }
        mGlobals[494] = c.lastMovieVar;
        mGlobals[47] = 100;
        gameTimeSetTime(c.day * 864000 + 1);
        int movie = 99;
        DebugCapture capture;
        EXPECT_EQ(_scriptsCheckGameEvents(&movie, -1), 0);
        EXPECT_EQ(movie, c.movie);
        EXPECT_EQ(mGlobals[47], c.movie != -1 ? 85 : 100);
        EXPECT_EQ(_game_user_wants_to_quit, 0);

        // The tests have no movie files: one that cannot play still counts as seen, so the
        // next midnight neither plays it nor lowers the variable again.
        _scriptsCheckGameEvents(&movie, -1);
        EXPECT_EQ(movie, -1);
        EXPECT_EQ(mGlobals[47], c.movie != -1 ? 85 : 100);
    }

    // The ending comes first and quits, whether its movie was seen or not.
    mGlobals[7] = 1;
    for (int seen : { 0, 1 }) {
        gGameMoviesSeen[4] = (unsigned char)seen;
        _game_user_wants_to_quit = 0;
        int movie = 99;
        DebugCapture capture;
        _scriptsCheckGameEvents(&movie, -1);
        EXPECT_EQ(movie, seen ? -1 : 4);
        EXPECT_EQ(_game_user_wants_to_quit, 2);
    }
    _game_user_wants_to_quit = 0;
}

TEST_F(GameTimeTest, TheTickerRunsOneCritterScriptARunInListOrder)
{
    tickAt(1);  // with no critter script the rotation starts over
    std::vector<int> sids;
    for (int index = 0; index < 3; index++) {
        sids.push_back(addScript(SCRIPT_TYPE_CRITTER, nullptr));
    }
    for (int run = 0; run < 7; run++) {
        tickAt(1);
    }
    std::vector<int> ran;
    for (const scripting_fixture::Mark &mark : scripting_fixture::gMarks) {
        ran.push_back((int)(std::find(sids.begin(), sids.end(), mark.sid) - sids.begin()));
    }
    EXPECT_EQ(ran, (std::vector<int> { 1, 2, 0, 1, 2, 0, 1 }));

    // Removing every script, as a new or loaded game does, starts the rotation over.
    EXPECT_EQ(_scr_remove_all_force(), 0);
    sids.clear();
    for (int index = 0; index < 3; index++) {
        sids.push_back(addScript(SCRIPT_TYPE_CRITTER, nullptr));
    }
    scripting_fixture::gMarks.clear();
    tickAt(1);
    ASSERT_EQ(scripting_fixture::gMarks.size(), 1u);
    EXPECT_EQ(scripting_fixture::gMarks[0].sid, sids[1]);

    // Nothing runs while the ticker may not run critters.
    scripting_fixture::gMarks.clear();
    _scr_disable_critters();
    tickAt(1);
    EXPECT_TRUE(scripting_fixture::gMarks.empty());
}

TEST_F(GameTimeTest, InCombatTheClockStandsAndEventsWaitForAClockStep)
{
    tickAt(0);  // the clock steps once: the last step is now
    int sid = addScript(SCRIPT_TYPE_SYSTEM, nullptr);
    ASSERT_EQ(scriptAddTimerEvent(sid, 0, 1), 0);
    gCombatState = 0x03;
    unsigned int time = gameTimeGetTime();

    tickAt(99);
    EXPECT_EQ(gameTimeGetTime(), time);
    EXPECT_TRUE(markedParams(SCRIPT_PROC_TIMED).empty());

    tickAt(1);
    EXPECT_EQ(gameTimeGetTime(), time);
    EXPECT_EQ(markedParams(SCRIPT_PROC_TIMED), (std::vector<int> { 1 }));

    gCombatState = 0x02;
    tickAt(50);
    EXPECT_EQ(gameTimeGetTime(), time);
    tickAt(50);
    EXPECT_EQ(gameTimeGetTime(), time + 1);
    // A clock that went back counts as a long wait.
    gNow -= 1000;
    _doBkProcesses();
    EXPECT_EQ(gameTimeGetTime(), time + 2);
}

TEST_F(GameTimeTest, ScriptsCannotBeEnabledWhileNoGameRuns)
{
    gScriptsEnabled = false;
    EXPECT_EQ(scriptsEnable(), -1);
    EXPECT_FALSE(gScriptsEnabled);
    gScriptsEnabled = true;
    EXPECT_EQ(scriptsDisable(), 0);
    EXPECT_FALSE(gScriptsEnabled);
}

TEST_F(GameTimeTest, AMonthOutsideTheYearFallsBackToTheDefault)
{
    struct Case {
        const char *misc;
        int month;
        int day;
        int year;
        bool logged;
    };

    const Case cases[] = {
        { "StartYear=2300\nStartMonth=0\nStartDay=0\n", 1, 1, 2300, false },
        { "StartMonth=12\n", 7, 25, 2241, true },
        { "StartMonth=-1\nStartDay=3\n", 7, 4, 2241, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.misc);
        DebugCapture capture;
        initWithMisc(c.misc);
        EXPECT_EQ(capture.contains("StartMonth"), c.logged);

        gameTimeSetTime(1);
        int month;
        int day;
        int year;
        gameTimeGetDate(&month, &day, &year);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(day, c.day);
        EXPECT_EQ(year, c.year);
    }

    // Back to the defaults for whoever runs next.
    initWithMisc("");
}

}  // namespace
