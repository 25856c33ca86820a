/*
 * Tests the state kept around a loaded map: elevation, pending map changes, the entering location,
 * names and areas, variables, and what a reset or a new map clears. The tests write small map
 * files, load them and read the outcome from globals such as gMapHeader, gDude and gMapTransition.
 * A map change has two halves: mapSetTransition notes the request, and mapHandleTransition later
 * carries it out and sets the pending map to 0. Calls to the world map and to scripts are recorded
 * in gWorldmapCalls and gScriptCalls, so a test clears them before the action it counts.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combat.h"
#include "debug_capture.h"
#include "game.h"
#include "interpreter.h"
#include "map_file_fixture.h"

namespace {

class MapStateTest : public MapFileFixture {
protected:
    void SetUp() override
    {
        MapFileFixture::SetUp();
        mCombatState = gCombatState;
    }

    void TearDown() override
    {
        gCombatState = mCombatState;
        // A transition requested during combat sets this to 1, and it would otherwise stay set for
        // the next test.
        _game_user_wants_to_quit = 0;
        MapFileFixture::TearDown();
    }

    // A map of the table entering on kMiddle + offset at elevation 0, rotation 1.
    void writeTableMap(int map, int offset)
    {
        MapFixture fixture = basicMap(map);
        fixture.flags = 0;
        fixture.enteringTile = kMiddle + offset;
        fixture.enteringRotation = 1;
        writeMap(fixture);
    }

    // Requests a change and carries it out at once; the result is that of the second half.
    int transition(int map, int elevation, int tile, int rotation)
    {
        MapTransition request = { map, elevation, tile, rotation };
        EXPECT_EQ(mapSetTransition(&request), 0);
        return mapHandleTransition();
    }

    // Searches the whole record for this script's map update, as other scripts and procedures may
    // have been called around it.
    static bool mapUpdateRanFor(int sid)
    {
        for (const auto &call : gScriptCalls) {
            if (call.first == sid && call.second == SCRIPT_PROC_MAP_UPDATE) {
                return true;
            }
        }
        return false;
    }

    int mCombatState = 0;
};

TEST_F(MapStateTest, ElevationOutsideTheMapIsRefused)
{
    // Starts from 1, so a refused call that fell back to elevation 0 would be noticed. The move
    // itself is recorded, which is why the calls are cleared after it.
    ASSERT_EQ(mapSetElevation(1), 0);
    gWorldmapCalls.clear();
    // The nearest values outside the valid elevations 0 to 2.
    for (int elevation : { 3, -1 }) {
        SCOPED_TRACE(elevation);
        EXPECT_EQ(mapSetElevation(elevation), -1);
        EXPECT_EQ(gElevation, 1);
    }
    EXPECT_TRUE(gWorldmapCalls.empty());
}

TEST_F(MapStateTest, SameElevationMarksNoEntranceButRunsTheMapUpdate)
{
    int sid;
    ASSERT_EQ(scriptAdd(&sid, SCRIPT_TYPE_SYSTEM), 0);
    // Makes the new script the map's own; the update runs only while gMapSid names one, as the
    // last part shows.
    gMapSid = sid;
    gDude->rotation = 4;

    ASSERT_EQ(mapSetElevation(0), 0);
    EXPECT_EQ(countCalls("wmMapMarkMapEntranceState"), 0);
    EXPECT_TRUE(mapUpdateRanFor(sid));
    EXPECT_EQ(gDude->rotation, 4);

    gScriptCalls.clear();
    ASSERT_EQ(mapSetElevation(2), 0);
    EXPECT_EQ(gElevation, 2);
    ASSERT_EQ(countCalls("wmMapMarkMapEntranceState"), 1);
    // The entrance is marked for the new elevation, not for the one just left.
    EXPECT_EQ(gWorldmapCalls.back().second, 2);
    EXPECT_TRUE(mapUpdateRanFor(sid));

    // Without a map script the walk is not run.
    gMapSid = -1;
    gScriptCalls.clear();
    ASSERT_EQ(mapSetElevation(2), 0);
    EXPECT_FALSE(mapUpdateRanFor(sid));
}

TEST_F(MapStateTest, ElevationChangeKeepsTheMouseObjectsAsTheyWere)
{
    // An ordinary cursor does not outlast the change: the arrow ends up as no cursor at all.
    gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW);
    ASSERT_EQ(mapSetElevation(1), 0);
    EXPECT_EQ(gameMouseGetCursor(), GAME_MOUSE_CURSOR_NONE);
    // The loading cursor stays while a map loads.
    gameMouseSetCursor(GAME_MOUSE_CURSOR_WAIT_PLANET);
    ASSERT_EQ(mapSetElevation(0), 0);
    EXPECT_EQ(gameMouseGetCursor(), GAME_MOUSE_CURSOR_WAIT_PLANET);
}

TEST_F(MapStateTest, WorldAndTownMapTransitions)
{
    const struct {
        int map;
        const char *call;
    } cases[] = { { 0, "wmWorldMap" }, { -2, "wmWorldMap" }, { -1, "wmTownMap" } };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.map);
        gWorldmapCalls.clear();
        MapTransition request = { c.map, 0, 0, 0 };
        ASSERT_EQ(mapSetTransition(&request), 0);
        // Map 0 cannot be stored as it is, since 0 in gMapTransition means that nothing is
        // pending. A request for it is kept as -2, the world map, while -1 stays -1 for the town
        // map.
        EXPECT_EQ(gMapTransition.map, c.map == -1 ? -1 : -2);
        EXPECT_EQ(mapHandleTransition(), 0);
        EXPECT_EQ(countCalls(c.call), 1);
        EXPECT_EQ(gMapTransition.map, 0);
    }

    // A null request is refused and leaves nothing pending, so the handling below returns 0
    // without calling the world map.
    EXPECT_EQ(mapSetTransition(nullptr), -1);
    gWorldmapCalls.clear();
    EXPECT_EQ(mapHandleTransition(), 0);
    EXPECT_TRUE(gWorldmapCalls.empty());
}

TEST_F(MapStateTest, TransitionWaitsWhileCombatRuns)
{
    writeTableMap(kArena, 7);
    // Bit 0x01 marks combat as running. While it is set, handling returns 0 but keeps the request;
    // the same request is carried out once the bit is cleared.
    gCombatState |= 0x01;
    MapTransition request = { kArena, 0, 0, 0 };
    ASSERT_EQ(mapSetTransition(&request), 0);
    EXPECT_EQ(_game_user_wants_to_quit, 1);
    EXPECT_EQ(mapHandleTransition(), 0);
    EXPECT_EQ(gMapTransition.map, kArena);
    // The empty name shows that no map has been loaded yet.
    EXPECT_EQ(gMapHeader.name[0], '\0');

    gCombatState &= ~0x01;
    EXPECT_EQ(mapHandleTransition(), 0);
    EXPECT_STREQ(gMapHeader.name, "ARENA.MAP");
    EXPECT_EQ(gMapTransition.map, 0);
}

TEST_F(MapStateTest, TransitionsBetweenMapsAndElevations)
{
    writeTableMap(kArena, 7);
    writeTableMap(kCave, 9);
    writeTableMap(19, 11);
    ASSERT_EQ(mapLoadByName("ARENA.MAP"), 0);

    // A request and the state expected after it: the map, whether it was loaded anew, and where
    // the player then stands.
    struct Case {
        const char *label;
        MapTransition request;
        int map;  // loaded afterwards
        bool reloaded;
        int tile;
        int elevation;
        int rotation;
    };

    // The order matters, as each case starts where the one before ended. The third asks for
    // elevation 1 of the map the second left the player on, so the map is loaded again and hex -1
    // keeps its own entry, kMiddle + 7 at elevation 0. The fourth names elevation 2 of that map,
    // so he is only moved. For map 19 the requested hex and elevation are ignored and only the
    // rotation is taken.
    const Case cases[] = {
        { "another map, hex 0 keeps the load position", { kCave, 0, 0, 3 }, kCave, true,
            kMiddle + 9, 0, 3 },
        { "another map and a hex", { kArena, 1, kMiddle + 400, 5 }, kArena, true, kMiddle + 400, 1,
            5 },
        { "same map and elevation reloads", { kArena, 1, -1, 2 }, kArena, true, kMiddle + 7, 0, 2 },
        { "same map, another elevation only moves", { kArena, 2, kMiddle + 600, 4 }, kArena, false,
            kMiddle + 600, 2, 4 },
        { "map 19 skips the move", { 19, 1, kMiddle + 800, 3 }, 19, true, kMiddle + 11, 0, 3 },
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        gWorldmapCalls.clear();
        MapTransition request = c.request;
        ASSERT_EQ(mapSetTransition(&request), 0);
        ASSERT_EQ(mapHandleTransition(), 0);
        // A saved copy keeps its .SAV name until it is written again.
        EXPECT_EQ(mapGetCurrentMap(), c.map);
        EXPECT_NE(gMapHeader.name[0], '\0');
        // A load marks the map visited once, so a count of 0 shows that the player was moved
        // without a reload.
        EXPECT_EQ(countCalls("wmMapMarkVisited"), c.reloaded ? 1 : 0);
        EXPECT_EQ(gDude->tile, c.tile);
        EXPECT_EQ(gDude->elevation, c.elevation);
        EXPECT_EQ(gElevation, c.elevation);
        EXPECT_EQ(gDude->rotation, c.rotation);
        EXPECT_EQ(gCenterTile, c.tile);
        EXPECT_EQ(gMapTransition.map, 0);
    }
}

// The player still stands where the map left behind had him while the next one loads: an exit
// grid of the new map on that hex was never walked onto.
TEST_F(MapStateTest, ALoadedMapDoesNotSendThePlayerOnByAGridWhereTheLastMapLeftHim)
{
    writeTableMap(kArena, 7);
    MapFixture cave = basicMap(kCave);
    cave.flags = 0;
    cave.enteringTile = kMiddle + 9;
    // The grid lies on the very hex where the player is put on the first map below. Had it fired
    // during the load, kArena would be pending afterwards.
    cave.objects.push_back(exitGrid(kMiddle + 400, kArena));
    writeMap(cave);
    ASSERT_EQ(mapLoadByName("ARENA.MAP"), 0);
    ASSERT_EQ(objectSetLocation(gDude, kMiddle + 400, 0, nullptr), 0);
    // The first map has no grid on this hex, so nothing may be pending before the second load.
    ASSERT_EQ(gMapTransition.map, 0);

    ASSERT_EQ(mapLoadByName("CAVE.MAP"), 0);
    EXPECT_EQ(gDude->tile, kMiddle + 9);
    EXPECT_EQ(gMapTransition.map, 0);
    EXPECT_EQ(mapHandleTransition(), 0);
    EXPECT_EQ(mapGetCurrentMap(), kCave);
}

// An exit grid to a map that cannot be loaded (none in the table, no file, a file that is no
// map) leaves the player where he stood, on the map he was on, with a box that names it.
TEST_F(MapStateTest, ExitGridToAMapThatCannotBeLoadedLeavesThePlayerWhereHeWas)
{
    const struct {
        const char *label;
        int map;
        const char *named;
    } cases[] = {
        { "a map outside the table", kMapCount + 5, "45" },
        { "a map without a file", 30, "M30.MAP" },
        { "a file that is no map", 31, "M31.MAP" },
    };

    MapFixture arena = basicMap(kArena);
    arena.flags = 0;
    arena.enteringTile = kMiddle + 7;
    for (size_t index = 0; index < std::size(cases); index++) {
        // One grid for each case, two hexes apart: kMiddle + 400, 402 and 404.
        arena.objects.push_back(exitGrid(kMiddle + 400 + 2 * (int)index, cases[index].map));
    }
    writeMap(arena);
    // Map 31 gets a file with plain text in it, while no file is written for map 30.
    mDir.write("MAPS/M31.MAP", "not a map at all");
    ASSERT_EQ(mapLoadByName("ARENA.MAP"), 0);

    // All cases run on the map loaded once above, so each one also depends on the failure before
    // it having left that map usable.
    for (size_t index = 0; index < std::size(cases); index++) {
        SCOPED_TRACE(cases[index].label);
        int grid = kMiddle + 400 + 2 * (int)index;
        ASSERT_EQ(objectSetRotation(gDude, 4, nullptr), 0);
        // Standing on the grid is what makes the request; mapSetTransition is not called here.
        ASSERT_EQ(objectSetLocation(gDude, grid, 0, nullptr), 0);
        ASSERT_EQ(gMapTransition.map, cases[index].map) << "the grid asks for its map";

        DebugCapture capture;
        EXPECT_EQ(mapHandleTransition(), -1);
        EXPECT_STREQ(gMapHeader.name, "ARENA.MAP");
        EXPECT_EQ(mapGetCurrentMap(), kArena);
        EXPECT_EQ(mapObjects().size(), std::size(cases)) << "the grids are all there";
        EXPECT_EQ(gDude->tile, grid);
        EXPECT_EQ(gDude->elevation, 0);
        EXPECT_EQ(gDude->rotation, 4);
        // The failed request is dropped although the player still stands on the grid, so the next
        // handling has nothing to do and no second box follows.
        EXPECT_EQ(gMapTransition.map, 0);
        EXPECT_TRUE(capture.contains(std::string("could not load map ") + cases[index].named))
            << capture.text();
        // The box (without its art here) with map.msg's title.
        EXPECT_TRUE(capture.contains("showDialogBox: No such map:")) << capture.text();
        EXPECT_EQ(mapHandleTransition(), 0) << "nothing asked again";
    }
}

TEST_F(MapStateTest, TransitionMovesTheWorldMapMarkerToTheMapsArea)
{
    writeTableMap(kTown, 3);
    writeTableMap(kEncounter, 3);
    transition(kTown, 0, 0, 0);
    ASSERT_EQ(countCalls("wmTeleportToArea"), 1);
    // Town belongs to area 2, and the marker move is the last world map call of the transition.
    EXPECT_EQ(gWorldmapCalls.back(), (std::pair<std::string, int>("wmTeleportToArea", 2)));

    // Opened after the first transition, so the message can only come from the second one. The
    // encounter map belongs to no area to jump to.
    DebugCapture capture;
    transition(kEncounter, 0, 0, 0);
    EXPECT_TRUE(capture.contains("couldn't make jump on worldmap for map jump!"));
}

TEST_F(MapStateTest, EnteringLocationServesTheNextLoadOnly)
{
    writeTableMap(kArena, 7);
    // The order here is elevation, hex, rotation, whereas mapSetStart below takes the hex first.
    ASSERT_EQ(mapSetEnteringLocation(1, kMiddle + 44, 5), 0);
    ASSERT_EQ(mapLoadByName("ARENA.MAP"), 0);
    EXPECT_EQ(gDude->tile, kMiddle + 44);
    EXPECT_EQ(gElevation, 1);
    EXPECT_EQ(gDude->rotation, 5);
    // The load has used the location up, so the next one falls back to the entry stored in the map
    // file, kMiddle + 7 at elevation 0.
    EXPECT_EQ(gEnteringTile, -1);

    ASSERT_EQ(mapLoadByName("ARENA.MAP"), 0);
    EXPECT_EQ(gDude->tile, kMiddle + 7);
    EXPECT_EQ(gElevation, 0);

    mapSetStart(kMiddle + 9, 2, 3);
    EXPECT_EQ(gMapHeader.enteringTile, kMiddle + 9);
    EXPECT_EQ(gMapHeader.enteringElevation, 2);
    EXPECT_EQ(gMapHeader.enteringRotation, 3);
}

TEST_F(MapStateTest, NamesFromMapMsg)
{
    ASSERT_NE(mapGetName(5, 1), nullptr);
    EXPECT_STREQ(mapGetName(5, 1), "Town, level 2");
    EXPECT_STREQ(mapGetName(0, 0), "Start");
    // Pairs of map and elevation just outside their ranges: elevations 3 and -1, then maps -1 and
    // kMapCount.
    const int refused[][2] = { { 5, 3 }, { 5, -1 }, { -1, 0 }, { kMapCount, 0 } };
    for (const auto &args : refused) {
        EXPECT_EQ(mapGetName(args[0], args[1]), nullptr) << args[0] << ", " << args[1];
    }

    EXPECT_STREQ(mapGetCityName(kArena), "Hills");
    EXPECT_STREQ(mapGetCityName(kTown), "Town");
    EXPECT_NE(mapGetCityName(kEncounter), nullptr);
    EXPECT_STREQ(_map_get_description_idx_(kEncounter), "");
}

TEST_F(MapStateTest, AreasOfMaps)
{
    EXPECT_TRUE(_is_map_idx_same(kArena, kCave));
    EXPECT_FALSE(_is_map_idx_same(kArena, kTown));
    // A map without an area does not even share one with itself.
    EXPECT_FALSE(_is_map_idx_same(kEncounter, kEncounter));
    EXPECT_FALSE(_is_map_idx_same(kArena, kMapCount));
    EXPECT_EQ(_get_map_idx_same(kArena, kCave), 1);
    EXPECT_EQ(_get_map_idx_same(kArena, kTown), -1);
    EXPECT_EQ(_get_map_idx_same(kEncounter, kArena), -1);

    // The target area follows from the index in the loaded header, so setting that index is enough
    // and no map has to be loaded.
    gMapHeader.index = kTown;
    EXPECT_EQ(_map_target_load_area(), 2);
    gMapHeader.index = kEncounter;
    EXPECT_EQ(_map_target_load_area(), -1);
}

TEST_F(MapStateTest, VariablesKeepObjectsInTheirPointerShadow)
{
    MapFixture map = basicMap(kArena);
    map.globals = { 1, 2, 3 };
    map.locals = { 4, 5 };
    writeMap(map);
    ASSERT_EQ(mapLoadByName("ARENA.MAP"), 0);

    // Globals and locals go through the same checks, and only the accessors, the array and the
    // range message differ.
    const struct {
        const char *label;
        int (*set)(int, const ProgramValue &);
        int (*get)(int, ProgramValue &);
        // Bound to the global pointer itself, so it follows the array if that is allocated anew.
        int *&values;
        const char *rangeText;
    } stores[] = {
        { "globals", mapSetGlobalVar, mapGetGlobalVar, gMapGlobalVars,
            "attempt to reference map var out of range: 3" },
        { "locals", mapSetLocalVar, mapGetLocalVar, gMapLocalVars,
            "attempt to reference local var out of range: 2" },
    };

    for (const auto &store : stores) {
        SCOPED_TRACE(store.label);
        ProgramValue value;
        ASSERT_EQ(store.set(1, ProgramValue(gDude)), 0);
        // The plain int array cannot hold a pointer: it gets 0, and the object is kept beside it,
        // where the getter finds it.
        EXPECT_EQ(store.values[1], 0);
        ASSERT_EQ(store.get(1, value), 0);
        EXPECT_EQ(value.opcode, VALUE_TYPE_PTR);
        EXPECT_EQ(value.pointerValue, gDude);

        // Storing a number has to drop the object kept for this index, or the getter would still
        // return the player.
        ASSERT_EQ(store.set(1, ProgramValue(42)), 0);
        ASSERT_EQ(store.get(1, value), 0);
        EXPECT_EQ(value.opcode, VALUE_TYPE_INT);
        EXPECT_EQ(value.integerValue, 42);

        DebugCapture capture;
        // The first index past the end: 3 for the three globals, 2 for the two locals, as in the
        // expected messages.
        int last = store.values == gMapGlobalVars ? 3 : 2;
        EXPECT_EQ(store.set(last, ProgramValue(1)), -1);
        EXPECT_EQ(store.get(-1, value), -1);
        EXPECT_TRUE(capture.contains(store.rangeText));
    }

    // A new map starts with no variables and no objects in them.
    mapNewMap();
    ProgramValue value;
    EXPECT_EQ(mapGetGlobalVar(0, value), -1);
    EXPECT_EQ(mapGetLocalVar(0, value), -1);
}

TEST_F(MapStateTest, LocalVariablesGrowForNewScripts)
{
    ASSERT_EQ(_map_malloc_local_var(10), 0);
    for (int index = 0; index < 10; index++) {
        gMapLocalVars[index] = index + 1;
    }
    // An object in the last old slot shows below whether the pointers are carried over along with
    // the numbers when the arrays grow.
    ASSERT_EQ(mapSetLocalVar(9, ProgramValue(gDude)), 0);

    // The result is the index of the first new variable: 0 for the first block of ten, then 10 for
    // the next three, which makes 13 in all.
    EXPECT_EQ(_map_malloc_local_var(3), 10);
    ASSERT_EQ(gMapLocalVarsLength, 13);
    for (int index = 10; index < 13; index++) {
        ProgramValue value;
        ASSERT_EQ(mapGetLocalVar(index, value), 0);
        EXPECT_EQ(value.opcode, VALUE_TYPE_INT);
        EXPECT_EQ(value.integerValue, 0);
    }
    ProgramValue value;
    ASSERT_EQ(mapGetLocalVar(9, value), 0);
    EXPECT_EQ(value.pointerValue, gDude);
    EXPECT_EQ(gMapLocalVars[4], 5);

    DebugCapture capture;
    EXPECT_EQ(_map_malloc_local_var(-1), -1);
    // Adding this to the 13 variables would overflow an int. It is refused like the negative
    // count, and the length stays 13.
    EXPECT_EQ(_map_malloc_local_var(0x7FFFFFFF), -1);
    EXPECT_TRUE(capture.contains("Ran out of memory!"));
    EXPECT_EQ(gMapLocalVarsLength, 13);
}

TEST_F(MapStateTest, WorldSwitchesNestByTheirResults)
{
    // The result of this first call is not checked, since it tells whether the world was running
    // before the test.
    isoDisable();
    EXPECT_TRUE(isoIsDisabled());
    isoEnable();
    EXPECT_FALSE(isoIsDisabled());
    EXPECT_TRUE(isoDisable());
    EXPECT_TRUE(isoIsDisabled());
    // Returns true only if it switched the world off. A nested caller gets false and so knows to
    // leave switching it on to the outer one.
    EXPECT_FALSE(isoDisable());
    EXPECT_TRUE(isoIsDisabled());
}

TEST_F(MapStateTest, IsoInitStopsAtTheFirstFailure)
{
    // No window system: the map window cannot be made.
    DebugCapture capture;
    EXPECT_EQ(isoInit(), -1);
    EXPECT_TRUE(capture.contains("win_add failed in iso_init\n"));
    // The art step is never reached, so the start ended with the failed window.
    EXPECT_FALSE(capture.contains(">art_init"));
    EXPECT_EQ(gIsoWindow, -1);
    // Switches both scroll checks on again for the tests that follow.
    tileScrollLimitingEnable();
    tileScrollBlockingEnable();
}

// Nothing of the game that ended waits for the next: a map change asked for in its last frame
// is not carried out in the next game.
TEST_F(MapStateTest, IsoResetForgetsTheMapVariablesEnteringLocationAndMapChange)
{
    MapFixture map = basicMap(kArena);
    map.globals = { 1, 2 };
    map.locals = { 3 };
    writeMap(map);
    ASSERT_EQ(mapLoadByName("ARENA.MAP"), 0);
    // Set after the load, which would otherwise have used it up; it is still waiting when the
    // reset comes.
    mapSetEnteringLocation(1, kMiddle, 2);
    MapTransition worldMap = { -2, 0, 0, 0 };
    ASSERT_EQ(mapSetTransition(&worldMap), 0);

    isoReset();
    // Cleared after the reset, so that the count below covers only the handling that follows.
    gWorldmapCalls.clear();
    EXPECT_EQ(mapHandleTransition(), 0);
    EXPECT_EQ(countCalls("wmWorldMap"), 0);
    EXPECT_EQ(gMapTransition.map, 0);
    EXPECT_EQ(gMapGlobalVarsLength, 0);
    EXPECT_EQ(gMapLocalVarsLength, 0);
    EXPECT_EQ(gMapGlobalVars, nullptr);
    EXPECT_EQ(gEnteringElevation, -1);
    EXPECT_EQ(gEnteringTile, -1);
    EXPECT_EQ(gEnteringRotation, -1);
    ProgramValue value;
    EXPECT_EQ(mapGetLocalVar(0, value), -1);
}

TEST_F(MapStateTest, NewMapEmptiesTheMap)
{
    writeTableMap(kArena, 7);
    ASSERT_EQ(mapLoadByName("ARENA.MAP"), 0);
    ASSERT_EQ(mapSetElevation(2), 0);
    // Written straight into the global, so every field holds something the new map has to clear.
    gMapTransition = { kCave, 1, 2, 3 };
    _square[1]->squares[3] = mapSquare(4, 5);

    mapNewMap();
    EXPECT_EQ(gElevation, 0);
    EXPECT_EQ(gCenterTile, kMiddle);
    EXPECT_EQ(gMapTransition.map, 0);
    EXPECT_EQ(gMapTransition.rotation, 0);
    EXPECT_EQ(gMapHeader.name[0], '\0');
    EXPECT_EQ(gMapHeader.enteringTile, kMiddle);
    EXPECT_EQ(gMapHeader.version, MAP_VERSION);
    EXPECT_EQ(_square[1]->squares[3], mapSquare(1, 1));
    EXPECT_TRUE(mapObjects().empty());
}

TEST_F(MapStateTest, PlacingThePlayerStandsHimOnTheViewCentre)
{
    // The start put him there from off the map.
    EXPECT_EQ(gDude->tile, kMiddle);
    EXPECT_EQ(gDude->lightDistance, 4);
    EXPECT_EQ(gDude->lightIntensity, 0x10000);
    EXPECT_NE(gDude->flags & OBJECT_NOT_SAVED, 0u);

    // Gives the player a state that placing him has to sort out: the rotation stays, while
    // animation and frame go back to 0 and the not-saved flag returns.
    gDude->rotation = 2;
    gDude->fid = buildFid(OBJ_TYPE_CRITTER, mCritterArt, 3, 0, 0);
    gDude->frame = 1;
    gDude->flags &= ~OBJECT_NOT_SAVED;
    _map_place_dude_and_mouse();
    EXPECT_EQ(gDude->tile, kMiddle);
    EXPECT_EQ(gDude->rotation, 2);
    EXPECT_EQ(gDude->frame, 0);
    // Bits 16 to 23 of the fid hold the animation, 3 before the call. The low 12 bits hold the art
    // index, which must not change.
    EXPECT_EQ((gDude->fid >> 16) & 0xFF, 0);
    EXPECT_EQ(gDude->fid & 0xFFF, mCritterArt);
    EXPECT_NE(gDude->flags & OBJECT_NOT_SAVED, 0u);
}

}  // namespace
