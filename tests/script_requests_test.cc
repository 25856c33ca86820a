/*
 * Exercises the queue of script requests: request calls set bits in gScriptsRequests and keep the
 * data that goes with them, and scriptsHandleRequests carries them out later, as the frame's step.
 * The fixture hooks probes into the request steps, the start of fights, the world map and the
 * elevator panel, so outcomes land in globals that the tests compare. A typical test raises
 * requests, checks the bits, runs the handler and looks at what was recorded. Two tests call
 * _scripts_check_state_in_combat, the handling during a combat turn, with bit 0x01 of gCombatState
 * set.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actions.h"
#include "combat.h"
#include "debug_capture.h"
#include "elevator.h"
#include "game.h"
#include "instance_world_fixture.h"
#include "korva_arrays.h"
#include "map.h"
#include "scripts.h"
#include "tile.h"

namespace {

// What the frame's request handling carried out, in order.
std::vector<int> gCarriedOut;
// The fights started: the attacker of the start record, null without one.
std::vector<Object *> gFights;
std::vector<std::string> gWorldmapCalls;
// The choice answerPanel hands back. Tests that install their own panel reuse gPanelMap and
// gPanelLevel to record the type and level the panel was given.
int gPanelMap;
int gPanelLevel;
int gPanelTile;
// Makes answerPanel return -1, and the three values above then go unread.
bool gPanelLeft;

void recordRequest(int request)
{
    gCarriedOut.push_back(request);
}

void recordFight(CombatStartData *data)
{
    // A fight without a record still adds an entry, so the length of gFights is the number of
    // fights started.
    gFights.push_back(data != nullptr ? data->attacker : nullptr);
}

void recordWorldmap(const char *call, int)
{
    gWorldmapCalls.push_back(call);
}

int answerPanel(int, int *mapPtr, int *levelPtr, int *tilePtr)
{
    if (gPanelLeft) {
        return -1;
    }
    *mapPtr = gPanelMap;
    *levelPtr = gPanelLevel;
    *tilePtr = gPanelTile;
    // A return of 0 alone does not mean a ride: the tile may be -1, as
    // CancelledElevatorPanelDoesNothing sets it.
    return 0;
}

class ScriptRequestsTest : public InstanceWorldFixture {
protected:
    static constexpr int kDoorPid = 0x2000099;

    void SetUp() override
    {
        InstanceWorldFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before its world is used.
        if (HasFatalFailure()) {
            return;
        }
        gCarriedOut.clear();
        gFights.clear();
        gWorldmapCalls.clear();
        gPanelLeft = false;
        // The map the player is on. An elevator choice of map 3 therefore stays on this map, and
        // one of map 8 leaves it.
        gMapHeader.index = 3;
        scriptsClearPendingRequests();
        scriptsSetRequestProbe(recordRequest);
        combatSetCombatProbe(recordFight);
        wmSetSeamProbe(recordWorldmap);
        // Installed anew for each test, because some tests replace it with a panel of their own.
        elevatorSetSeamProc(answerPanel);
    }

    void TearDown() override
    {
        // Pending requests can hold pointers to this test's objects, so they are dropped before
        // the base fixture's own teardown.
        scriptsClearPendingRequests();
        scriptsSetRequestProbe(nullptr);
        combatSetCombatProbe(nullptr);
        elevatorSetSeamProc(nullptr);
        actionSetExplodeRunningSeam(false);
        // Clears the in-combat bit 0x01 for the next test; CombatTurnRidesTheElevator, for one,
        // ends with it still set.
        gCombatState = 0x02;
        _game_user_wants_to_quit = 0;
        gMapHeader.index = 0;
        InstanceWorldFixture::TearDown();
    }

    // A bare object with a pid that needs no prototype.
    Object *bareAt(int tile, int pid, int elevation = 0)
    {
        Object *object = nullptr;
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(objectCreateWithFidPid(&object, buildFid(OBJ_TYPE_SCENERY, 0, 0, 0, 0), pid), 0);
        EXPECT_EQ(objectSetLocation(object, tile, elevation, nullptr), 0);
        return object;
    }

    // The elevator request looks for ELEVATOR_STUB_PID around the requesting object, and a stub it
    // finds overrides the caller's type and supplies the starting level.
    Object *stubAt(int tile, int type, int level)
    {
        Object *stub = bareAt(tile, ELEVATOR_STUB_PID);
        stub->data.scenery.elevatorType = type;
        stub->data.scenery.elevatorLevel = level;
        return stub;
    }

    // An open elevator door: walk-, light- and shoot-through, frame 2.
    Object *openDoorAt(int tile)
    {
        Object *door = bareAt(tile, kDoorPid);
        // These three flags, the open bit and the frame are what doorClosed looks at. A new
        // condition there needs its counterpart here.
        door->flags |= OBJECT_NO_BLOCK | OBJECT_LIGHT_THROUGH | OBJECT_SHOOT_THROUGH;
        door->data.scenery.doorFlags = 1;
        EXPECT_EQ(objectSetFrame(door, 2, nullptr), 0);
        return door;
    }

    // Takes effect only while answerPanel is the installed panel and gPanelLeft is false.
    static void choose(int map, int level, int tile)
    {
        gPanelMap = map;
        gPanelLevel = level;
        gPanelTile = tile;
    }

    // Closed means fully reset: first frame, open bit clear and all three pass-through flags gone.
    // A door with only some of these reset counts as not closed.
    static bool doorClosed(Object *door)
    {
        return door->frame == 0 && (door->data.scenery.doorFlags & 1) == 0
            && (door->flags & (OBJECT_NO_BLOCK | OBJECT_LIGHT_THROUGH | OBJECT_SHOOT_THROUGH)) == 0;
    }
};

// There is one combat record, not a list: of two plain requests only the second one's fight
// starts. A locked request keeps its record until the handler has started the fight.
TEST_F(ScriptRequestsTest, LaterCombatRequestReplacesEarlierAndLockedOneRefuses)
{
    Object *first = placeCritter(addCritterProto(), kMiddle + 4);
    Object *second = placeCritter(addCritterProto(), kMiddle + 6);
    CombatStartData a {};
    a.attacker = first;
    CombatStartData b {};
    b.attacker = second;

    EXPECT_EQ(scriptsRequestCombat(&a), 0);
    EXPECT_EQ(scriptsRequestCombat(&b), 0);
    a.attacker = nullptr;  // the record was copied
    EXPECT_EQ(scriptsHandleRequests(), 0);
    EXPECT_EQ(gFights, std::vector<Object *> { second });
    EXPECT_EQ(gScriptsRequests, 0);

    gFights.clear();
    a.attacker = first;
    EXPECT_EQ(_scripts_request_combat_locked(&a), 0);
    EXPECT_EQ(gScriptsRequests, SCRIPT_REQUEST_COMBAT | SCRIPT_REQUEST_LOCKED);
    // Both forms are refused with -1 while the lock holds, with a record and without one, and the
    // fight below still has first as its attacker.
    EXPECT_EQ(scriptsRequestCombat(&b), -1);
    EXPECT_EQ(scriptsRequestCombat(nullptr), -1);
    EXPECT_EQ(scriptsHandleRequests(), 0);
    EXPECT_EQ(gFights, std::vector<Object *> { first });
    // The lock went with the fight.
    EXPECT_EQ(scriptsRequestCombat(&b), 0);
}

// A request without a record wins whichever comes first: the later record does not bring an
// attacker back, and the later null discards the one already stored.
TEST_F(ScriptRequestsTest, CombatWithoutRecordInEitherOrder)
{
    Object *attacker = placeCritter(addCritterProto(), kMiddle + 4);
    for (bool nullFirst : { false, true }) {
        SCOPED_TRACE(nullFirst ? "null first" : "record first");
        gFights.clear();
        CombatStartData data {};
        data.attacker = attacker;
        if (nullFirst) {
            scriptsRequestCombat(nullptr);
            scriptsRequestCombat(&data);
        } else {
            scriptsRequestCombat(&data);
            scriptsRequestCombat(nullptr);
        }
        // The second bit is what marks the missing record. It must go together with the combat
        // bit, or the next fight would start without its record too.
        EXPECT_EQ(gScriptsRequests, SCRIPT_REQUEST_COMBAT | SCRIPT_REQUEST_NO_INITIAL_COMBAT_STATE);
        scriptsHandleRequests();
        EXPECT_EQ(gFights, std::vector<Object *> { nullptr });
        EXPECT_EQ(gScriptsRequests, 0);
    }
}

// The running explosion holds back the fight alone. The end of the game, requested after it, is
// carried out in the same frame, and both combat bits stay set for a later one.
TEST_F(ScriptRequestsTest, CombatWaitsWhileAnExplosionRuns)
{
    actionSetExplodeRunningSeam(true);
    scriptsRequestCombat(nullptr);
    scriptsRequestEndgame();
    scriptsHandleRequests();
    EXPECT_TRUE(gFights.empty());
    EXPECT_EQ(gCarriedOut, std::vector<int> { SCRIPT_REQUEST_ENDGAME });
    EXPECT_EQ(gScriptsRequests, SCRIPT_REQUEST_COMBAT | SCRIPT_REQUEST_NO_INITIAL_COMBAT_STATE);

    actionSetExplodeRunningSeam(false);
    scriptsHandleRequests();
    EXPECT_EQ(gFights.size(), 1u);
    EXPECT_EQ(gScriptsRequests, 0);
}

// Clearing goes by the script's object: other is not in the record, so its script leaves the
// request alone, while the attacker's script takes it away together with the lock.
TEST_F(ScriptRequestsTest, ScriptRemovalTakesItsCombatRequest)
{
    Object *attacker = placeCritter(addCritterProto(), kMiddle + 4);
    Object *other = placeCritter(addCritterProto(), kMiddle + 6);
    Script script {};
    script.self = other;
    CombatStartData data {};
    data.attacker = attacker;
    _scripts_request_combat_locked(&data);
    _scripts_clear_combat_requests(&script);
    EXPECT_EQ(gScriptsRequests, SCRIPT_REQUEST_COMBAT | SCRIPT_REQUEST_LOCKED);
    script.self = attacker;
    _scripts_clear_combat_requests(&script);
    EXPECT_EQ(gScriptsRequests, 0);
}

// During a fight the request itself sets _game_user_wants_to_quit, before any handler runs.
// Outside combat the same call leaves that flag at 0 and only queues the map.
TEST_F(ScriptRequestsTest, WorldMapInCombatEndsTheFightFirst)
{
    gCombatState |= 0x01;
    scriptsRequestWorldMap();
    EXPECT_EQ(_game_user_wants_to_quit, 1);
    EXPECT_TRUE(gWorldmapCalls.empty());

    // The fight ends; the next frame opens the map.
    gCombatState &= ~0x01;
    // Stands in for the combat loop, which is not running here. The world map request itself has
    // stayed pending through the fight's end.
    _game_user_wants_to_quit = 0;
    scriptsHandleRequests();
    EXPECT_EQ(gWorldmapCalls, std::vector<std::string> { "wmWorldMap" });

    gWorldmapCalls.clear();
    scriptsRequestWorldMap();
    EXPECT_EQ(_game_user_wants_to_quit, 0);
    // The bit is set directly. The town map opens first although it was asked for last, so the
    // handler's order counts and not the order of requests.
    gScriptsRequests |= SCRIPT_REQUEST_TOWN_MAP;
    scriptsHandleRequests();
    EXPECT_EQ(gWorldmapCalls, (std::vector<std::string> { "wmTownMap", "wmWorldMap" }));
}

// Type -1 means the caller has none of its own, and with no stub nearby the request is refused and
// no bit is set.
TEST_F(ScriptRequestsTest, ElevatorTypeAndLevelComeFromTheStubNearby)
{
    EXPECT_EQ(scriptsRequestElevator(gDude, -1), -1);
    EXPECT_EQ(gScriptsRequests, 0);

    // Without a stub the caller's type and the level on view.
    EXPECT_EQ(scriptsRequestElevator(gDude, 4), 0);
    EXPECT_EQ(gScriptsRequests, SCRIPT_REQUEST_ELEVATOR);

    // The block's corner: 5 rows up and 5 columns to the side.
    stubAt(gDude->tile - 1005, 7, 2);
    // Reads the level before returning, because levelPtr comes in holding the level the panel
    // starts on. Returning -1 keeps the player where he is.
    elevatorSetSeamProc([](int type, int *, int *levelPtr, int *) {
        gPanelMap = type;
        gPanelLevel = *levelPtr;
        return -1;
    });
    EXPECT_EQ(scriptsRequestElevator(gDude, 4), 0);
    scriptsHandleRequests();
    EXPECT_EQ(gPanelMap, 7);  // the type the panel was shown for
    EXPECT_EQ(gPanelLevel, 2);

    Object *held = nullptr;
    ASSERT_EQ(objectCreateWithFidPid(&held, buildFid(OBJ_TYPE_ITEM, 0, 0, 0, 0), -1), 0);
    // Tile -1 stands for an object that lies on no hex, so there is no place to search around; the
    // request fails and logs instead.
    held->tile = -1;
    DebugCapture capture;
    EXPECT_EQ(scriptsRequestElevator(held, 4), -1);
    EXPECT_NE(
        capture.text().find("\nError: scripts_request_elevator! Bad tile num"), std::string::npos);
}

// The search block reaches 5 rows and 5 columns around the object, so near an edge it covers tile
// numbers outside the grid or on a neighbouring row. Such tiles must be passed over while the real
// ones are still searched.
TEST_F(ScriptRequestsTest, ElevatorNearTheMapsEdgeIsSafe)
{
    struct Case {
        int objectTile;
        int stubTile;  // -1: none
        int type;      // the type requested: the stub's, else the caller's
    };

    // Tile 5 finds the stub on tile 0, 5 columns away in the same row. In the second case column 2
    // minus 5 runs off the row, and the caller's type 4 is used.
    const Case cases[] = {
        { 5, 0, 9 },                        // the first rows lie above the grid
        { 3 * HEX_GRID_WIDTH + 2, -1, 4 },  // and columns to the left wrap onto the row above
        { HEX_GRID_SIZE - 1, HEX_GRID_SIZE - 1 - 1005, 9 },
        { HEX_GRID_SIZE - 1, -1, 4 },  // the last rows lie below it
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.objectTile);
        Object *object = bareAt(c.objectTile, -1);
        Object *stub = c.stubTile != -1 ? stubAt(c.stubTile, 9, 1) : nullptr;
        scriptsClearPendingRequests();
        elevatorSetSeamProc([](int type, int *, int *, int *) {
            gPanelMap = type;
            return -1;
        });
        EXPECT_EQ(scriptsRequestElevator(object, 4), 0);
        scriptsHandleRequests();
        // The expected types alternate 9, 4, 9, 4, so a value left from the case before cannot
        // pass when the panel is not shown.
        EXPECT_EQ(gPanelMap, c.type);
        objectDestroy(object, nullptr);
        if (stub != nullptr) {
            objectDestroy(stub, nullptr);
        }
    }
}

// Map 3 and level 0 are where the player already is, so the ride is a plain move: he turns to
// rotation 2, the door stays open and no map transition is asked for.
TEST_F(ScriptRequestsTest, ElevatorOnTheLevelOnViewOnlyMovesThePlayer)
{
    Object *door = openDoorAt(gDude->tile + 2);
    gDude->rotation = 5;
    int target = kMiddle + 3 * HEX_GRID_WIDTH;
    choose(3, 0, target);
    scriptsRequestElevator(gDude, 1);
    scriptsHandleRequests();
    EXPECT_EQ(gDude->tile, target);
    EXPECT_EQ(gDude->elevation, 0);
    EXPECT_EQ(gDude->rotation, 2);
    EXPECT_FALSE(doorClosed(door));
    EXPECT_EQ(gMapTransition.map, 0);
}

// The door search reaches 4 hexes from the player's old place: at distance 4 the door closes, at 5
// it stays open and a warning is logged. The ride goes through either way.
TEST_F(ScriptRequestsTest, ElevatorToAnotherLevelClosesTheDoorNearby)
{
    struct Case {
        int doorDistance;
        bool closed;
    };

    for (Case c : { Case { 4, true }, Case { 5, false } }) {
        SCOPED_TRACE(c.doorDistance);
        // The round before left the player on level 1, so he and the level on view are put back
        // first; otherwise choosing level 1 would be no change of level.
        ASSERT_EQ(objectSetLocation(gDude, kMiddle - 2, 0, nullptr), 0);
        gElevation = 0;
        Object *door = openDoorAt(tileGetTileInDirection(gDude->tile, 1, c.doorDistance));
        choose(3, 1, kMiddle + 5);
        scriptsRequestElevator(gDude, 1);
        DebugCapture capture;
        scriptsHandleRequests();
        EXPECT_EQ(gDude->tile, kMiddle + 5);
        EXPECT_EQ(gDude->elevation, 1);
        EXPECT_EQ(doorClosed(door), c.closed);
        // Compares two booleans, so the warning has to appear when the door stays open and has to
        // be absent when it closes.
        EXPECT_EQ(capture.text().find("\nWarning: Elevator: Couldn't find old elevator doors!")
                != std::string::npos,
            !c.closed);
        objectDestroy(door, nullptr);
    }
}

// Leaving for map 8 does not move the player at once. The chosen place goes into gMapTransition
// with rotation 2, while the door is closed right away on the map being left.
TEST_F(ScriptRequestsTest, ElevatorToAnotherMapClosesTheDoorAndAsksForTheMap)
{
    Object *door = openDoorAt(gDude->tile + 1);
    int tile = gDude->tile;
    choose(8, 2, 12345);
    scriptsRequestElevator(gDude, 1);
    scriptsHandleRequests();
    EXPECT_TRUE(doorClosed(door));
    EXPECT_EQ(gDude->tile, tile);
    EXPECT_EQ(gMapTransition.map, 8);
    EXPECT_EQ(gMapTransition.elevation, 2);
    EXPECT_EQ(gMapTransition.tile, 12345);
    EXPECT_EQ(gMapTransition.rotation, 2);
}

// The panel left (-1), or closed by Escape (0 with no hex chosen, here on another level).
TEST_F(ScriptRequestsTest, CancelledElevatorPanelDoesNothing)
{
    // Level 1 differs from the player's level 0, so only the missing tile stops the second round.
    // The door beside him would close if a ride began.
    for (bool left : { true, false }) {
        SCOPED_TRACE(left);
        Object *door = openDoorAt(gDude->tile + 1);
        int tile = gDude->tile;
        int rotation = gDude->rotation;
        gPanelLeft = left;
        choose(3, 1, -1);
        scriptsRequestElevator(gDude, 1);
        scriptsHandleRequests();
        EXPECT_EQ(gScriptsRequests, 0);
        EXPECT_EQ(gDude->tile, tile);
        EXPECT_EQ(gDude->elevation, 0);
        EXPECT_EQ(gDude->rotation, rotation);
        EXPECT_FALSE(doorClosed(door));
        EXPECT_EQ(gMapTransition.map, 0);
        objectDestroy(door, nullptr);
    }
}

// The requests are raised in exactly the reverse of the order expected, which shows that the
// handler's fixed order decides.
TEST_F(ScriptRequestsTest, RequestsRunInTheirOrderWithTheirData)
{
    Object *looter = placeCritter(addCritterProto(), kMiddle + 4);
    Object *target = placeCritter(addCritterProto(), kMiddle + 6);
    static int gExplosion[4];
    actionSetExplodeSeamProc(
        [](int tile, int elevation, int minDamage, int maxDamage, Object *, bool animated) {
            gExplosion[0] = tile;
            gExplosion[1] = elevation;
            // Packs both damages into one number: 5 + 9 * 100 = 905, so swapped arguments would
            // give 509.
            gExplosion[2] = minDamage + maxDamage * 100;
            gExplosion[3] = animated;
            return 0;
        });

    scriptsRequestStealing(looter, target);
    EXPECT_EQ(scriptsRequestLooting(looter, target), 0);
    scriptsRequestEndgame();
    scriptsRequestDialog(target);
    EXPECT_EQ(scriptsRequestExplosion(kMiddle, 1, 5, 9), 0);
    scriptsHandleRequests();
    actionSetExplodeSeamProc(nullptr);
    EXPECT_EQ(gCarriedOut,
        (std::vector<int> { SCRIPT_REQUEST_EXPLOSION, SCRIPT_REQUEST_DIALOG, SCRIPT_REQUEST_ENDGAME,
            SCRIPT_REQUEST_LOOTING, SCRIPT_REQUEST_STEALING }));
    EXPECT_EQ(gExplosion[0], kMiddle);
    EXPECT_EQ(gExplosion[1], 1);
    EXPECT_EQ(gExplosion[2], 905);
    EXPECT_EQ(gExplosion[3], 1);
    EXPECT_EQ(gScriptsRequests, 0);
}

// New requests made inside a step survive it. The handler goes through its steps once, so one
// whose turn is still to come runs now and one whose turn has passed keeps its bit for the next
// call.
TEST_F(ScriptRequestsTest, RequestMadeByAStepRunsLaterInTheFrameOrInTheNext)
{
    // The conversation asks for loot (later in the order) and the world map (earlier).
    scriptsSetRequestProbe([](int request) {
        gCarriedOut.push_back(request);
        if (request == SCRIPT_REQUEST_DIALOG) {
            scriptsRequestLooting(gDude, gDude);
            scriptsRequestWorldMap();
        }
    });
    scriptsRequestDialog(gDude);
    scriptsHandleRequests();
    EXPECT_EQ(gCarriedOut, (std::vector<int> { SCRIPT_REQUEST_DIALOG, SCRIPT_REQUEST_LOOTING }));
    EXPECT_EQ(gScriptsRequests, SCRIPT_REQUEST_WORLD_MAP);
    scriptsHandleRequests();
    EXPECT_EQ(gScriptsRequests, 0);
}

// A combat turn sorts the pending requests three ways: looting is done at once, dialog and combat
// are thrown away, and endgame, stealing and explosion keep their bits.
TEST_F(ScriptRequestsTest, CombatTurnCarriesOutLootAndKeepsWhatWaitsForTheEnd)
{
    gCombatState |= 0x01;
    scriptsRequestLooting(gDude, gDude);
    scriptsRequestDialog(gDude);
    scriptsRequestEndgame();
    scriptsRequestStealing(gDude, gDude);
    scriptsRequestCombat(nullptr);
    scriptsRequestExplosion(kMiddle, 0, 1, 2);
    EXPECT_EQ(_scripts_check_state_in_combat(), 0);
    EXPECT_EQ(gCarriedOut, std::vector<int> { SCRIPT_REQUEST_LOOTING });
    // The conversation and the second fight are dropped; the rest waits for the fight's end.
    EXPECT_EQ(gScriptsRequests,
        SCRIPT_REQUEST_ENDGAME | SCRIPT_REQUEST_STEALING | SCRIPT_REQUEST_EXPLOSION);

    // With the fight over, the ordinary handler picks up the three that waited. gFights stays
    // empty, since the combat request was dropped and not postponed.
    gCombatState &= ~0x01;
    gCarriedOut.clear();
    scriptsHandleRequests();
    EXPECT_EQ(gCarriedOut,
        (std::vector<int> {
            SCRIPT_REQUEST_EXPLOSION, SCRIPT_REQUEST_ENDGAME, SCRIPT_REQUEST_STEALING }));
    EXPECT_TRUE(gFights.empty());
}

// The elevator is carried out within the turn, with the same move, level change and closing door
// as outside combat.
TEST_F(ScriptRequestsTest, CombatTurnRidesTheElevator)
{
    Object *door = openDoorAt(gDude->tile + 1);
    gCombatState |= 0x01;
    choose(3, 1, kMiddle + 7);
    scriptsRequestElevator(gDude, 1);
    _scripts_check_state_in_combat();
    EXPECT_EQ(gDude->tile, kMiddle + 7);
    EXPECT_EQ(gDude->elevation, 1);
    EXPECT_TRUE(doorClosed(door));
    EXPECT_EQ(gScriptsRequests, 0);
}

// The first round has no request pending, so the handler must free the arrays before any early
// return for an empty mask. LenArray gives -1 for an id that no longer exists.
TEST_F(ScriptRequestsTest, TemporaryArraysGoEveryFrame)
{
    ASSERT_TRUE(korvaArraysInit());
    ArrayId id = CreateTempArray(3, 0);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(LenArray(id), 3);
    EXPECT_EQ(gScriptsRequests, 0);
    scriptsHandleRequests();
    EXPECT_EQ(LenArray(id), -1);

    id = CreateTempArray(2, 0);
    scriptsRequestEndgame();
    scriptsHandleRequests();
    EXPECT_EQ(LenArray(id), -1);
    korvaArraysExit();
}

// The locked request matters here: clearing has to take the lock along, or the last request would
// be refused with -1.
TEST_F(ScriptRequestsTest, ClearingDropsEveryRequest)
{
    scriptsRequestCombat(nullptr);
    _scripts_request_combat_locked(nullptr);
    scriptsRequestWorldMap();
    scriptsRequestEndgame();
    scriptsRequestLooting(gDude, gDude);
    scriptsClearPendingRequests();
    EXPECT_EQ(gScriptsRequests, 0);
    scriptsHandleRequests();
    EXPECT_TRUE(gCarriedOut.empty());
    EXPECT_EQ(scriptsRequestCombat(nullptr), 0);
}

}  // namespace
