/*
 * Drives the game's event queue through its public functions and checks the order events run in,
 * their removal, saving, loading and explosions. A test queues events, moves the clock with
 * gameTimeSetTime and calls queueProcessEvents, since moving the clock alone runs nothing. Results
 * are read from the marks that timed scripts leave, the objects still in the world, the saved
 * bytes and the recorded explosions. The fixture puts a recorder in place of the real explosion
 * for the length of each test. Loading adds to whatever is queued, so a test that wants only the
 * loaded events calls queueExit first.
 */
#include "queue.h"

#include <limits.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actions.h"
#include "byte_writer.h"
#include "critter.h"
#include "db.h"
#include "debug_capture.h"
#include "game_sound.h"
#include "memory.h"
#include "object.h"
#include "perk.h"
#include "scripting_fixture.h"

namespace {

using scripting_fixture::gHook;

// Arguments of one recorded call. The source pointer is kept for comparison only.
struct Explosion {
    int tile;
    int elevation;
    int minDamage;
    int maxDamage;
    Object *source;
    bool animated;
};

// Outlives a single test, so SetUp empties it.
std::vector<Explosion> gExplosions;
int gExplodeAnswer;  // what an animated explosion answers

// Takes the place of the real explosion: it notes the call and harms nothing. gExplodeAnswer
// reaches only animated calls; an unanimated one answers 0 whatever the test has set.
int recordExplosion(
    int tile, int elevation, int minDamage, int maxDamage, Object *source, bool animated)
{
    gExplosions.push_back({ tile, elevation, minDamage, maxDamage, source, animated });
    return animated ? gExplodeAnswer : 0;
}

class QueueTest : public ScriptingFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first because the prototypes below are built on it; TearDown
        // undoes things in the opposite order.
        ScriptingFixture::SetUp();
        gExplosions.clear();
        gExplodeAnswer = 0;
        actionSetExplodeSeamProc(recordExplosion);
        mCritterPid = addCritterProto();
        mContainerPid = addItemProto(ITEM_TYPE_CONTAINER, 1);
        mRockPid = addItemProto(ITEM_TYPE_MISC, 1);
        queueInit();
    }

    void TearDown() override
    {
        actionSetExplodeSeamProc(nullptr);
        // One test raises a perk's rank, which must not carry over into the next.
        perksReset();
        ScriptingFixture::TearDown();
    }

    // A rock on a hex with an id of its own.
    Object *placeRock(int tile)
    {
        Object *rock = nullptr;
        // EXPECT rather than ASSERT, because gtest's fatal checks only compile in functions
        // returning void.
        EXPECT_EQ(objectCreateWithPid(&rock, mRockPid), 0);
        EXPECT_EQ(_obj_disconnect(rock, nullptr), 0);
        EXPECT_EQ(_obj_connect(rock, tile, 0, nullptr), 0);
        // A saved record names its owner by id, so an owner needs a distinct one to be found
        // again.
        rock->id = scriptsNewObjectId();
        return rock;
    }

    // Puts a new item into the owner's inventory and gives it an id, so that a saved event can be
    // matched to it on load.
    Object *giveWithId(Object *owner, int pid)
    {
        Object *item = give(owner, pid);
        item->id = scriptsNewObjectId();
        return item;
    }

    static void addTimer(int sid, int delay, int param)
    {
        // A failure here leaves only this helper; the calling test carries on.
        ASSERT_EQ(scriptAddTimerEvent(sid, delay, param), 0);
    }

    // Compares addresses and never reads through the argument, so it may be asked about an object
    // that has already been destroyed.
    static bool objectExists(Object *object)
    {
        for (Object *each = objectFindFirst(); each != nullptr; each = objectFindNext()) {
            if (each == object) {
                return true;
            }
        }
        return false;
    }

    std::string path(const char *name)
    {
        return mDir.file(name);
    }

    // Returns the queue as saved, leaving the events queued. The bytes are a big-endian count of
    // four bytes, then for each event its time, type and owner id, four bytes each, followed by
    // whatever data the type carries.
    std::vector<unsigned char> save()
    {
        XFile *stream = fileOpen(path("queue.sav").c_str(), "wb");
        EXPECT_NE(stream, nullptr);
        EXPECT_EQ(queueSave(stream), 0);
        fileClose(stream);
        return readFileBytes(path("queue.sav"));
    }

    // Passes on queueLoad's answer, 0 or -1, and does not empty the queue beforehand.
    int load(const std::vector<unsigned char> &bytes)
    {
        mDir.write("load.sav", bytes);
        XFile *stream = fileOpen(path("load.sav").c_str(), "rb");
        EXPECT_NE(stream, nullptr);
        int rc = queueLoad(stream);
        fileClose(stream);
        return rc;
    }

    int mCritterPid = -1;
    int mContainerPid = -1;
    int mRockPid = -1;
};

TEST_F(QueueTest, EventsRunByTimeAndEqualTimesInAddingOrder)
{
    // An empty queue answers 0 for the next time, so queueIsEmpty is needed to tell that from a
    // real time.
    EXPECT_EQ(queueGetNextEventTime(), 0u);
    EXPECT_TRUE(queueIsEmpty());

    int sid = addScript(SCRIPT_TYPE_SYSTEM, nullptr);
    addTimer(sid, 20, 1);
    addTimer(sid, 20, 2);
    addTimer(sid, 30, 3);
    addTimer(sid, 20, 4);
    addTimer(sid, 5, 5);  // before all: the head
    EXPECT_EQ(queueGetNextEventTime(), gameTimeGetTime() + 5);

    // Due now are the timer at 5 and the three at 20; the one at 30 has to wait for the next step.
    gameTimeSetTime(gameTimeGetTime() + 20);
    EXPECT_EQ(queueProcessEvents(), 0);
    EXPECT_EQ(markedParams(SCRIPT_PROC_TIMED), (std::vector<int> { 5, 1, 2, 4 }));
    EXPECT_FALSE(queueIsEmpty());

    gameTimeSetTime(gameTimeGetTime() + 10);
    queueProcessEvents();
    EXPECT_EQ(markedParams(SCRIPT_PROC_TIMED), (std::vector<int> { 5, 1, 2, 4, 3 }));
    EXPECT_TRUE(queueIsEmpty());
}

TEST_F(QueueTest, AHandlerAnsweringNonZeroStopsTheRun)
{
    int sid = addScript(SCRIPT_TYPE_SYSTEM, nullptr);
    Object *flare = placeRock(20100);
    addTimer(sid, 10, 1);
    // Three events share one time, with the flare between two timers. Its handler destroys the
    // flare and answers 1, which ends the run before the second timer.
    ASSERT_EQ(queueAddEvent(10, flare, nullptr, EVENT_TYPE_FLARE), 0);
    addTimer(sid, 10, 2);
    EXPECT_NE(flare->flags & OBJECT_QUEUED, 0u);

    gameTimeSetTime(gameTimeGetTime() + 10);
    EXPECT_EQ(queueProcessEvents(), 1);
    EXPECT_EQ(markedParams(SCRIPT_PROC_TIMED), (std::vector<int> { 1 }));
    EXPECT_FALSE(objectExists(flare));

    // The timer left behind is still due, so a second call picks it up without the clock moving.
    EXPECT_EQ(queueProcessEvents(), 0);
    EXPECT_EQ(markedParams(SCRIPT_PROC_TIMED), (std::vector<int> { 1, 2 }));
}

TEST_F(QueueTest, AnEventAHandlerAddsWithDelayZeroRunsInTheSameCall)
{
    int sid = addScript(SCRIPT_TYPE_SYSTEM, nullptr);
    // Timer 1 queues timer 7 for the current tick and then removes timer 3, which is due on that
    // same tick. The marks are therefore 1 and 7, with 3 never run.
    gHook = [](int running, int fixedParam) {
        if (fixedParam == 1) {
            scriptAddTimerEvent(running, 0, 7);
            // Removing other events from a handler is allowed as well.
            _scrSetQueueTestVals(nullptr, 3);
            _queue_clear_type(EVENT_TYPE_SCRIPT, _scrQueueRemoveFixed);
        }
    };
    addTimer(sid, 1, 1);
    addTimer(sid, 1, 3);
    addTimer(sid, 5, 2);

    gameTimeSetTime(gameTimeGetTime() + 1);
    queueProcessEvents();
    EXPECT_EQ(markedParams(SCRIPT_PROC_TIMED), (std::vector<int> { 1, 7 }));
    // Timer 2 was set for 5 ticks and one has passed, which leaves 4.
    EXPECT_EQ(queueGetNextEventTime(), gameTimeGetTime() + 4);
}

// Near the clock's end a time past it cannot wrap round to one already due: a handler that
// queues itself again, as midnight does, runs once a call, and later times stay last.
TEST_F(QueueTest, TimesPastTheClocksEndNeverFallDue)
{
    int sid = addScript(SCRIPT_TYPE_SYSTEM, nullptr);
    // Static so that the hook below can reach it without capturing anything.
    static int runs;
    gHook = [](int running, int fixedParam) {
        // Bounded, so that a queue that wraps fails here instead of running on for ever.
        if (fixedParam == 1 && ++runs < 100) {
            // At UINT_MAX - 10, adding 600 in 32 bits would wrap to 589, long past due, and the
            // timer would run again at once.
            scriptAddTimerEvent(running, 600, 1);
        }
    };
    for (unsigned int now : { UINT_MAX - 10, UINT_MAX }) {
        SCOPED_TRACE(now);
        runs = 0;
        // Drops the two events the previous round left queued.
        queueExit();
        gameTimeSetTime(now - 5);
        addTimer(sid, 5, 1);
        addTimer(sid, INT_MAX, 2);
        gameTimeSetTime(now);
        EXPECT_EQ(queueProcessEvents(), 0);
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(queueGetNextEventTime(), UINT_MAX);

        // Saved at the last time the clock can show, and read back at the clock's last tick as
        // past it. Read back earlier, the record is a timer due at the last tick (test below).
        std::vector<unsigned char> bytes = save();
        // Four bytes of count and two timers of 20 bytes: 12 of header and 8 of script data. Bytes
        // 4 and 24 are the top bytes of the two times.
        ASSERT_EQ(bytes.size(), 4u + 2 * 20);
        EXPECT_EQ(bytes[4], 0xFF);
        EXPECT_EQ(bytes[24], 0xFF);
        if (now != UINT_MAX) {
            continue;
        }
        queueExit();
        // The clock still stands at UINT_MAX here, which is what makes the load take these times
        // as past the end.
        ASSERT_EQ(load(bytes), 0);
        gameTimeSetTime(UINT_MAX);
        // Not due even at the last tick, although queueGetNextEventTime reports UINT_MAX for such
        // an event.
        EXPECT_FALSE(queueHasEventDueBy(UINT_MAX));
        EXPECT_EQ(queueProcessEvents(), 0);
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(save(), bytes);
    }
}

// The save writes a time past the clock's range as its last one too: a record of that time read
// before the last tick falls due there, so a timer set for the last tick runs after a load.
TEST_F(QueueTest, ATimerDueAtTheClocksLastTickRunsAfterALoad)
{
    int sid = addScript(SCRIPT_TYPE_SYSTEM, nullptr);
    gameTimeSetTime(UINT_MAX - 10);
    // UINT_MAX - 10 plus 10 is exactly UINT_MAX: the latest time that can still fall due.
    addTimer(sid, 10, 1);
    std::vector<unsigned char> bytes = save();
    queueExit();
    ASSERT_EQ(load(bytes), 0);
    EXPECT_EQ(queueGetNextEventTime(), UINT_MAX);

    gameTimeSetTime(UINT_MAX - 1);
    EXPECT_FALSE(queueHasEventDueBy(gameTimeGetTime()));
    gameTimeSetTime(UINT_MAX);
    EXPECT_EQ(queueProcessEvents(), 0);
    EXPECT_EQ(markedParams(SCRIPT_PROC_TIMED), std::vector<int> { 1 });
    EXPECT_TRUE(queueIsEmpty());
}

TEST_F(QueueTest, AClearTestMayRemoveFurtherEventsTheEventBeforeIncluded)
{
    Object *flare = placeRock(20100);
    Object *other = placeRock(20102);
    int sid = addScript(SCRIPT_TYPE_ITEM, flare);
    int kept = addScript(SCRIPT_TYPE_ITEM, other);
    // The flare's timer sits just before its flare event: destroying the flare takes it.
    addTimer(sid, 10, 1);
    ASSERT_EQ(queueAddEvent(10, flare, nullptr, EVENT_TYPE_FLARE), 0);
    ASSERT_EQ(queueAddEvent(10, other, nullptr, EVENT_TYPE_FLARE), 0);
    addTimer(kept, 10, 2);
    // A second event of the same flare, later in the queue, which must go along with the flare
    // too.
    ASSERT_EQ(queueAddEvent(20, flare, nullptr, EVENT_TYPE_FLARE), 0);

    // The flare handler serves as the test: its non-zero answer removes the event. Since it
    // destroys the flare as well, events on both sides of the current one vanish during the walk,
    // so the walk cannot rely on a neighbour it noted earlier.
    _queue_clear_type(EVENT_TYPE_FLARE, flareEventProcess);
    EXPECT_FALSE(objectExists(flare));
    EXPECT_FALSE(objectExists(other));
    EXPECT_FALSE(queueHasEvent(flare, EVENT_TYPE_SCRIPT));
    EXPECT_FALSE(queueHasEvent(flare, EVENT_TYPE_FLARE));

    // The only event left is the timer of the other rock's script, unowned now.
    gameTimeSetTime(gameTimeGetTime() + 20);
    queueProcessEvents();
    EXPECT_TRUE(queueIsEmpty());
}

TEST_F(QueueTest, AClearTestKeepsWhatItAnswersZeroForInItsPlace)
{
    Object *rock = placeRock(20100);
    int sid = addScript(SCRIPT_TYPE_ITEM, rock);
    for (int param : { 1, 2, 1, 3 }) {
        addTimer(sid, 10, param);
    }
    // Selects the rock's timers with parameter 1. Of 1, 2, 1, 3 both 1s go, and 2 and 3 keep their
    // order.
    _scrSetQueueTestVals(rock, 1);
    _queue_clear_type(EVENT_TYPE_SCRIPT, _scrQueueRemoveFixed);

    gameTimeSetTime(gameTimeGetTime() + 10);
    queueProcessEvents();
    EXPECT_EQ(markedParams(SCRIPT_PROC_TIMED), (std::vector<int> { 2, 3 }));
}

TEST_F(QueueTest, SaveAndLoadFindOwnersByIdInsideContainersInsideCritters)
{
    Object *critter = placeCritter(mCritterPid, 20300);
    critter->id = scriptsNewObjectId();
    Object *box = giveWithId(critter, mContainerPid);
    // The bomb lies two levels deep, in a box carried by a critter, so finding it by id means
    // searching inventories within inventories.
    Object *bomb = giveWithId(box, mRockPid);
    int sid = addScript(SCRIPT_TYPE_CRITTER, critter);

    addTimer(sid, 30, 9);
    ASSERT_EQ(queueAddEvent(30, bomb, nullptr, EVENT_TYPE_EXPLOSION), 0);
    ASSERT_EQ(queueAddEvent(10, nullptr, nullptr, EVENT_TYPE_GAME_TIME), 0);
    // Allocated with internal_malloc because the queue takes the data over along with the event;
    // the test never frees it.
    RadiationEvent *radiation = (RadiationEvent *)internal_malloc(sizeof(*radiation));
    *radiation = { 3, 0 };
    ASSERT_EQ(queueAddEvent(20, critter, radiation, EVENT_TYPE_RADIATION), 0);

    std::vector<unsigned char> saved = save();
    // Empties the queue, so that whatever is found below must have come from the load.
    ASSERT_EQ(queueExit(), 0);
    ASSERT_TRUE(queueIsEmpty());
    ASSERT_EQ(load(saved), 0);

    EXPECT_TRUE(queueHasEvent(bomb, EVENT_TYPE_EXPLOSION));
    EXPECT_TRUE(queueHasEvent(critter, EVENT_TYPE_SCRIPT));
    EXPECT_TRUE(queueHasEvent(nullptr, EVENT_TYPE_GAME_TIME));
    RadiationEvent *loaded = (RadiationEvent *)queueFindFirstEvent(critter, EVENT_TYPE_RADIATION);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->radiationLevel, 3);
    // Same order, owners and data: the record comes out byte for byte again.
    EXPECT_EQ(save(), saved);
}

TEST_F(QueueTest, ALoadThatFailsKeepsTheEventsQueuedBeforeIt)
{
    struct Case {
        const char *name;
        std::vector<unsigned char> records;  // after a count of 3
        int result;
        bool loadedKept;  // the valid record due at 5 was kept
    };

    ByteWriter valid;
    // A complete record without extra data: time 5, type, no owner. The writers below start as
    // copies of it, so each case fails or drops events only after one good record.
    valid.u32be(5).u32be(EVENT_TYPE_MAP_UPDATE).u32be((uint32_t)QUEUE_NO_OWNER_ID);
    ByteWriter badType = valid;
    // EVENT_TYPE_COUNT is the first number that is not a type.
    badType.u32be(6).u32be(EVENT_TYPE_COUNT).u32be((uint32_t)QUEUE_NO_OWNER_ID);
    ByteWriter truncated = valid;
    // Script data takes two values; with only one the file ends in the middle of the record.
    truncated.u32be(6).u32be(EVENT_TYPE_SCRIPT).u32be((uint32_t)QUEUE_NO_OWNER_ID).u32be(1);
    // Owner-bound events whose owner is gone are dropped; the load goes on.
    ByteWriter ownerless = valid;
    for (int type : { EVENT_TYPE_KNOCKOUT, EVENT_TYPE_EXPLOSION }) {
        ownerless.u32be(6).u32be(type).u32be(123456);
    }
    const Case cases[] = {
        { "type past the table", badType.data(), -1, false },
        { "record cut short", truncated.data(), -1, false },
        { "owner not found", ownerless.data(), 0, true },
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        queueExit();
        // With the clock at 1, delays 4 and 6 give times 5 and 7. The first ties with the loaded
        // record at 5, which shows which of them goes in front.
        gameTimeSetTime(1);
        ASSERT_EQ(queueAddEvent(4, nullptr, nullptr, EVENT_TYPE_GAME_TIME), 0);
        ASSERT_EQ(queueAddEvent(6, nullptr, nullptr, EVENT_TYPE_GAME_TIME), 0);

        ByteWriter file;
        // The count of 3 is true only for the ownerless case; the other two already fail at their
        // second record.
        file.u32be(3).bytes(c.records);
        DebugCapture capture;
        EXPECT_EQ(load(file.data()), c.result);

        // Earlier events go back after loaded ones due at the same time or before.
        std::vector<unsigned char> kept = save();
        // Room for the count and one header. Being big-endian, bytes 3, 7 and 11 are the low bytes
        // of the count, the first time and the first type.
        ASSERT_GE(kept.size(), 16u);
        // Two earlier events, plus the loaded one if the load succeeded. A failed load discards
        // even the good record it had read.
        EXPECT_EQ(kept[3], c.loadedKept ? 3 : 2);
        EXPECT_EQ(kept[7], 5);
        EXPECT_EQ(kept[11], c.loadedKept ? EVENT_TYPE_MAP_UPDATE : EVENT_TYPE_GAME_TIME);
        EXPECT_EQ(queueHasEvent(nullptr, EVENT_TYPE_MAP_UPDATE), c.loadedKept);
        EXPECT_FALSE(queueHasEvent(nullptr, EVENT_TYPE_KNOCKOUT));
        EXPECT_FALSE(queueHasEvent(nullptr, EVENT_TYPE_EXPLOSION));
    }
}

TEST_F(QueueTest, LeavingAMapKeepsPoisonAndRadiationAndSetsOffExplosivesUnanimated)
{
    Object *critter = placeCritter(mCritterPid, 20300);
    Object *flare = placeRock(20100);
    Object *bomb = placeRock(20104);
    int sid = addScript(SCRIPT_TYPE_CRITTER, critter);

    ASSERT_EQ(queueAddEvent(50, gDude, nullptr, EVENT_TYPE_POISON), 0);
    RadiationEvent *radiation = (RadiationEvent *)internal_malloc(sizeof(*radiation));
    *radiation = { 2, 0 };
    ASSERT_EQ(queueAddEvent(60, gDude, radiation, EVENT_TYPE_RADIATION), 0);
    addTimer(sid, 10, 1);
    ASSERT_EQ(queueAddEvent(10, nullptr, nullptr, EVENT_TYPE_GAME_TIME), 0);
    ASSERT_EQ(queueAddEvent(10, nullptr, nullptr, EVENT_TYPE_MAP_UPDATE), 0);
    int *ambient = (int *)internal_malloc(sizeof(*ambient));
    *ambient = 0;
    ASSERT_EQ(queueAddEvent(10, nullptr, ambient, EVENT_TYPE_AMBIENT_SOUND_EFFECT), 0);
    ASSERT_EQ(queueAddEvent(10, flare, nullptr, EVENT_TYPE_FLARE), 0);
    ASSERT_EQ(queueAddEvent(10, bomb, nullptr, EVENT_TYPE_EXPLOSION), 0);

    // Called without moving the clock, so none of these events is due: each is removed or set off
    // because of its type.
    _queue_leaving_map();

    EXPECT_TRUE(queueHasEvent(gDude, EVENT_TYPE_POISON));
    EXPECT_TRUE(queueHasEvent(gDude, EVENT_TYPE_RADIATION));
    for (int type :
        { EVENT_TYPE_GAME_TIME, EVENT_TYPE_MAP_UPDATE, EVENT_TYPE_AMBIENT_SOUND_EFFECT }) {
        EXPECT_FALSE(queueHasEvent(nullptr, type)) << type;
    }
    EXPECT_FALSE(queueHasEvent(critter, EVENT_TYPE_SCRIPT));
    EXPECT_FALSE(objectExists(flare));
    EXPECT_FALSE(objectExists(bomb));
    // Only the bomb explodes. Its tile was recorded during the call, so it can be checked after
    // the bomb itself is gone.
    ASSERT_EQ(gExplosions.size(), 1u);
    EXPECT_EQ(gExplosions[0].tile, 20104);
    EXPECT_FALSE(gExplosions[0].animated);
    EXPECT_EQ(gExplosions[0].source, gDude);
}

TEST_F(QueueTest, AnExplosionWhileAnotherRunsIsRetried50TicksLater)
{
    Object *critter = placeCritter(mCritterPid, 20300);
    Object *box = give(critter, mContainerPid);
    Object *bomb = give(box, mRockPid);
    perkSetSeamRank(82, 1);
    // The answer -2 stands for an explosion already under way, which makes the handler queue the
    // bomb again instead of using it up.
    gExplodeAnswer = -2;
    ASSERT_EQ(queueAddEvent(10, bomb, nullptr, EVENT_TYPE_EXPLOSION), 0);

    gameTimeSetTime(gameTimeGetTime() + 10);
    // The handler answers 1 and so ends the run, whether the explosion was put off or took place.
    EXPECT_EQ(queueProcessEvents(), 1);
    ASSERT_EQ(gExplosions.size(), 1u);
    // Where the outermost holder stands, the perk's 10 added to the range.
    EXPECT_EQ(gExplosions[0].tile, 20300);
    EXPECT_EQ(gExplosions[0].minDamage, 10);
    EXPECT_EQ(gExplosions[0].maxDamage, 10);
    EXPECT_TRUE(gExplosions[0].animated);
    EXPECT_TRUE(queueHasEvent(bomb, EVENT_TYPE_EXPLOSION));
    EXPECT_EQ(queueGetNextEventTime(), gameTimeGetTime() + 50);
    // The bomb has to stay in the box while it waits, as the new event still refers to it.
    EXPECT_EQ(box->data.inventory.length, 1);

    gExplodeAnswer = 0;
    gameTimeSetTime(gameTimeGetTime() + 50);
    EXPECT_EQ(queueProcessEvents(), 1);
    // Both attempts are recorded, the refused one included.
    EXPECT_EQ(gExplosions.size(), 2u);
    EXPECT_TRUE(queueIsEmpty());
    EXPECT_EQ(box->data.inventory.length, 0);
}

TEST_F(QueueTest, ScriptTimersNeedTheirScript)
{
    DebugCapture capture;
    // No script has this id, so the timer is refused and nothing is queued.
    EXPECT_EQ(scriptAddTimerEvent(0x4000042, 10, 1), -1);
    EXPECT_EQ(scriptAddTimerEvent(SCRIPT_UNSET_SID, 10, 1), -1);
    EXPECT_TRUE(queueIsEmpty());
    EXPECT_EQ(queueAddEvent(1, nullptr, nullptr, EVENT_TYPE_COUNT), -1);

    // A timer whose script went away runs nothing.
    int sid = addScript(SCRIPT_TYPE_SYSTEM, nullptr);
    addTimer(sid, 1, 1);
    ScriptEvent *event = (ScriptEvent *)queueFindFirstEvent(nullptr, EVENT_TYPE_SCRIPT);
    ASSERT_NE(event, nullptr);
    // The pointer leads to the queued event's own data, so this write makes the waiting timer name
    // a script that does not exist.
    event->sid = 0x4000042;
    gameTimeSetTime(gameTimeGetTime() + 1);
    // The missing script is passed over with an answer of 0, which would not stop other due
    // events.
    EXPECT_EQ(queueProcessEvents(), 0);
    EXPECT_TRUE(scripting_fixture::gMarks.empty());
}

}  // namespace
