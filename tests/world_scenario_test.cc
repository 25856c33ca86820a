// The generated content set loaded through the world components, as a folder and as an archive;
// the same content with one file damaged at a time; and a headless scenario stepped frame by
// frame whose trace and rendered views are compared with goldens.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "actions.h"
#include "animation.h"
#include "art.h"
#include "character_editor_folders.h"
#include "color.h"
#include "combat.h"
#include "combat_ai.h"
#include "compat.h"
#include "content_lint.h"
#include "content_writer.h"
#include "critter.h"
#include "debug_capture.h"
#include "display_monitor.h"
#include "draw_kit.h"
#include "frm_writer.h"
#include "game.h"
#include "game_dialog.h"
#include "harness.h"
#include "input.h"
#include "int_assembler.h"
#include "interface.h"
#include "interpreter.h"
#include "inventory.h"
#include "item.h"
#include "keyboard.h"
#include "korva_global_vars.h"
#include "light.h"
#include "map.h"
#include "map_world_fixture.h"
#include "object.h"
#include "perk.h"
#include "proto.h"
#include "proto_instance.h"
#include "random.h"
#include "scripts.h"
#include "settings.h"
#include "skill.h"
#include "stat.h"
#include "tabrix.h"
#include "temp_dir.h"
#include "text_object.h"
#include "tile.h"

namespace {

constexpr int kTickMs = 50;
// gCombatState bits.
constexpr int COMBAT_STATE_RUNNING = 0x01;
constexpr int COMBAT_STATE_PLAYER_TURN = 0x02;
constexpr int kSeed = 7;
constexpr int kFrameLimit = 20000;

std::string hex(int value)
{
    char text[16];
    snprintf(text, sizeof(text), "%08X", (unsigned int)value);
    return text;
}

const char *const kProcNames[SCRIPT_PROC_COUNT] = { "no", "start", "spatial", "description",
    "pickup", "drop", "use", "use_obj_on", "use_skill_on", "none9", "none10", "talk", "critter",
    "combat", "damage", "map_enter", "map_exit", "create", "destroy", "none19", "none20", "look_at",
    "timed_event", "map_update", "push", "is_dropping", "combat_is_starting", "combat_is_over" };

// What the player and the critters were doing at the last frame, to report changes only.
struct Watched {
    int tile;
    int elevation;
    int animation;
    int hitPoints;
    bool dead;
};

// The scenario's trace and the frame clock it runs on.
struct Scenario {
    std::vector<std::string> trace;
    // By serial, not address: a record freed and taken by a new object is a new sighting in
    // every build, whatever the allocator reuses.
    std::map<unsigned int, Watched> watched;
    int monitorLines = 0;
    std::string mapName;
    int combatState = 0;
    Object *turn = nullptr;
    int frames = 0;
    Object *foe = nullptr;     // the player shoots at it in the player's turns
    int triedWithPoints = -1;  // the action points of the last shot tried this turn
};

Scenario *gScenario = nullptr;
uint32_t gClockMs = 0;  // the injected clock: every run of the tickers is one frame later

uint32_t frameClock()
{
    return gClockMs;
}

void advanceClock()
{
    gClockMs += kTickMs;
}

void note(const std::string &line)
{
    if (gScenario != nullptr) {
        gScenario->trace.push_back(line);
    }
}

void noteScript(int sid, int proc)
{
    // Critter and map-update procedures run every frame; removals are not events.
    if (proc < 0 || proc == SCRIPT_PROC_CRITTER || proc == SCRIPT_PROC_MAP_UPDATE) {
        return;
    }
    note("script " + hex(sid) + " " + kProcNames[proc]);
}

std::string nameOf(Object *object)
{
    if (object == gDude) {
        return "player";
    }
    char *name = objectGetName(object);
    return name != nullptr ? name : "?";
}

// Everything that changed since the last frame, in a fixed order.
void traceFrame()
{
    Scenario &scenario = *gScenario;
    if (scenario.mapName != gMapHeader.name) {
        scenario.mapName = gMapHeader.name;
        scenario.watched.clear();
        note(std::string("map ") + gMapHeader.name);
    }
    for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
        if (pidGetType(object->pid) != PROTO_TYPE_CRITTER && object != gDude) {
            continue;
        }
        Watched now = { object->tile, object->elevation, (object->fid & 0xFF0000) >> 16,
            critterGetHitPoints(object), critterIsDead(object) };
        auto found = scenario.watched.find(object->serial);
        std::string who = nameOf(object);
        if (found == scenario.watched.end()) {
            note("sees " + who + " at " + std::to_string(now.tile));
        } else {
            const Watched &was = found->second;
            if (was.tile != now.tile || was.elevation != now.elevation) {
                note(who + " moves to " + std::to_string(now.tile) + " on "
                    + std::to_string(now.elevation));
            }
            if (was.animation != now.animation) {
                note(who + " animation " + std::to_string(now.animation));
            }
            if (was.hitPoints != now.hitPoints) {
                note(who + " hit points " + std::to_string(was.hitPoints) + " -> "
                    + std::to_string(now.hitPoints));
            }
            if (!was.dead && now.dead) {
                note(who + " dies");
            }
        }
        scenario.watched[object->serial] = now;
    }
    for (; scenario.monitorLines < DISPLAY_MONITOR_LINES_CAPACITY
         && gDisplayMonitorLines[scenario.monitorLines][0] != '\0';
         scenario.monitorLines++) {
        const char *line = gDisplayMonitorLines[scenario.monitorLines];
        if ((unsigned char)line[0] == DISPLAY_MONITOR_BULLET) {
            line++;
        }
        note(std::string("message ") + line);
    }
    if (scenario.combatState != (gCombatState & COMBAT_STATE_RUNNING)) {
        scenario.combatState = gCombatState & COMBAT_STATE_RUNNING;
        note(scenario.combatState != 0 ? "combat begins" : "combat ends");
    }
    Object *turn = (gCombatState & COMBAT_STATE_RUNNING) != 0 ? _combat_turn_obj : nullptr;
    if (turn != scenario.turn) {
        scenario.turn = turn;
        if (turn != nullptr) {
            note("turn of " + nameOf(turn) + " with " + std::to_string(turn->data.critter.ap)
                + " action points");
        }
    }
}

// The player's side of a fight: shoot while the points last, then end the turn.
void playerTurn()
{
    Object *foe = gScenario->foe;
    if ((gCombatState & COMBAT_STATE_PLAYER_TURN) == 0 || _combat_turn_obj != gDude
        || animationIsBusy(gDude) == -1) {
        return;
    }
    // A shot that could not be made leaves the points as they were: the turn ends then too.
    int points = gDude->data.critter.ap;
    if (foe == nullptr || critterIsDead(foe) || points == gScenario->triedWithPoints) {
        gScenario->triedWithPoints = -1;
        enqueueInputEvent(KEY_SPACE);
        return;
    }
    gScenario->triedWithPoints = points;
    note("player attacks " + nameOf(foe));
    _combat_attack_this(foe);
}

// A ticker: the trace and the player's fighting.
void scenarioFrame()
{
    if (gScenario == nullptr) {
        return;
    }
    // A fight that runs away is ended by a quit request, as the game's own loop would.
    if (++gScenario->frames == kFrameLimit) {
        _game_user_wants_to_quit = 3;
    }
    traceFrame();
    if ((gCombatState & COMBAT_STATE_RUNNING) != 0) {
        playerTurn();
    }
}

class WorldContentFixture : public testing::Test {
protected:
    void SetUp() override
    {
        mChdir = std::make_unique<ScopedChdir>(mDir.path());
        mSystem = settings.system;
        mPreferences = settings.preferences;
        mContent = harnessContentSet();
    }

    void TearDown() override
    {
        stopWorld();
        settings.system = mSystem;
        settings.preferences = mPreferences;
        mChdir.reset();
    }

    // The content as a folder ("content") or an archive ("master.dat"); its path.
    std::string writeContent(bool archive)
    {
        std::string path = mDir.file(archive ? "master.dat" : "content");
        EXPECT_TRUE(archive ? contentWriteDat(mContent, path) : contentWriteFolder(mContent, path));
        return path;
    }

    // The world over the content, on a clock that the frames step.
    int startWorld(bool archive)
    {
        std::string path = writeContent(archive);
        mStarted = true;
        gClockMs = 0;
        compatSetTimeProc(frameClock);
        tickersAdd(advanceClock);
        return contentWorldStart(path.c_str(), mView.data(), mViewWidth, mViewHeight);
    }

    void stopWorld()
    {
        if (mStarted) {
            tickersRemove(advanceClock);
            contentWorldStop();
            compatSetTimeProc(nullptr);
            mStarted = false;
        }
    }

    // One frame of the game's work: the tickers (animation, scripts, clock, the trace), then the
    // requests scripts left and a pending map change.
    static void frame()
    {
        tickersExecute();
        scriptsHandleRequests();
        mapHandleTransition();
    }

    // Frames until done answers true; false when the limit passes first.
    static bool runUntil(const std::function<bool()> &done, int limit = 2000)
    {
        for (int count = 0; count < limit; count++) {
            if (done()) {
                return true;
            }
            frame();
        }
        return done();
    }

    static Object *findById(int id)
    {
        for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
            if (object->id == id) {
                return object;
            }
        }
        return nullptr;
    }

    static int globalVar(int index)
    {
        return gameGetGlobalVar(index);
    }

    static int mapVar(int index)
    {
        ProgramValue value;
        return mapGetGlobalVar(index, value) == 0 ? value.integerValue : -1;
    }

    static bool monitorShows(const std::string &text)
    {
        for (const auto &line : gDisplayMonitorLines) {
            if (strstr(line, text.c_str()) != nullptr) {
                return true;
            }
        }
        return false;
    }

    TempDir mDir;
    std::unique_ptr<ScopedChdir> mChdir;
    SystemSettings mSystem;
    PreferencesSettings mPreferences;
    ContentSet mContent;
    int mViewWidth = 640;
    int mViewHeight = 480;
    std::vector<unsigned char> mView = std::vector<unsigned char>(640 * 480);
    bool mStarted = false;
};

class WorldContentTest : public WorldContentFixture, public testing::WithParamInterface<bool> { };

TEST_P(WorldContentTest, EverythingLoads)
{
    ASSERT_EQ(startWorld(GetParam()), 0);

    EXPECT_TRUE(colorPaletteLoad("color.pal"));
    // Art of every kind the content uses, in all six directions where it has them.
    for (int rotation = 0; rotation < 6; rotation++) {
        SCOPED_TRACE(rotation);
        for (int art : { CONTENT_ART_HERO, CONTENT_ART_GUARD, CONTENT_ART_RAIDER }) {
            for (int animation : { 0, 1, 10, 11, 16, 20 }) {
                EXPECT_TRUE(artExists(buildFid(OBJ_TYPE_CRITTER, art, animation, 0, rotation)))
                    << art << " " << animation;
            }
            EXPECT_TRUE(artExists(
                buildFid(OBJ_TYPE_CRITTER, art, 42, CONTENT_WEAPON_CODE_PISTOL, rotation)));
        }
    }
    for (int type : { OBJ_TYPE_TILE, OBJ_TYPE_WALL, OBJ_TYPE_SCENERY, OBJ_TYPE_ITEM, OBJ_TYPE_MISC,
             OBJ_TYPE_INVENTORY }) {
        EXPECT_TRUE(artExists(buildFid(type, 0, 0, 0, 0))) << type;
    }
    for (int pid : { CONTENT_PID_PISTOL, CONTENT_PID_AMMO, CONTENT_PID_ARMOR, CONTENT_PID_DRUG,
             CONTENT_PID_CHEST, CONTENT_PID_MONEY, CONTENT_PID_GUARD, CONTENT_PID_RAIDER,
             CONTENT_PID_DOOR, CONTENT_PID_ROCK, CONTENT_PID_LAMP, CONTENT_PID_WALL,
             CONTENT_PID_EXIT_GRID }) {
        Proto *proto;
        EXPECT_EQ(protoGetProto(pid, &proto), 0) << hex(pid);
    }
    char *name = protoGetName(CONTENT_PID_PISTOL);
    EXPECT_STREQ(name, "Pistol");

    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    int visitors = 0;
    EXPECT_TRUE(korva_gl_vars_fetch("visitors", visitors));
    EXPECT_EQ(visitors, 1);
    EXPECT_STREQ(gMapHeader.name, CONTENT_HAVEN_FILE);
    Object *chest = findById(CONTENT_ID_CHEST);
    ASSERT_NE(chest, nullptr);
    EXPECT_EQ(chest->data.inventory.length, 3);
    EXPECT_EQ(itemGetQuantity(chest, findById(CONTENT_ID_MONEY)), 0)
        << "contents are not on the map";
    Object *raider = findById(CONTENT_ID_RAIDER);
    ASSERT_NE(raider, nullptr);
    EXPECT_EQ(raider->tile, CONTENT_RAIDER_TILE);
    EXPECT_NE(raider->sid, -1);
    Object *door = findById(CONTENT_ID_DOOR);
    ASSERT_NE(door, nullptr);
    EXPECT_NE(door->sid, -1);
    // The enter procedures ran: the map script's variables, globals and korva globals.
    EXPECT_EQ(mapVar(CONTENT_MVAR_ENTERED), 1);
    EXPECT_EQ(globalVar(CONTENT_GVAR_VISITS), 1);
    EXPECT_TRUE(monitorShows("You arrive at Haven."));
    EXPECT_EQ(gDude->tile, CONTENT_START_TILE);

    // The guard's talk procedure speaks and keeps the conversation to itself.
    Object *guard = findById(CONTENT_ID_GUARD);
    ASSERT_NE(guard, nullptr);
    scriptSetObjects(guard->sid, gDude, guard);
    EXPECT_EQ(scriptExecProc(guard->sid, SCRIPT_PROC_TALK), 0);
    Script *script;
    ASSERT_EQ(scriptGetScript(guard->sid, &script), 0);
    EXPECT_EQ(script->overrides, 1);
}

INSTANTIATE_TEST_SUITE_P(Forms, WorldContentTest, testing::Bool(),
    [](const testing::TestParamInfo<bool> &info) { return info.param ? "Archive" : "Folder"; });

// The loader moves a world-map exit's art on by 16 at every load, the saved copy's included:
// the road out must still be drawn at the fourth visit. The grid is found on its hex: each read
// of the map's own file after the first renumbers its objects.
TEST_F(WorldContentFixture, TheRoadOutShowsAtEveryVisit)
{
    ASSERT_EQ(startWorld(false), 0);
    for (int visit = 1; visit <= 4; visit++) {
        SCOPED_TRACE("visit " + std::to_string(visit));
        ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
        for (int offset = 0; offset < 3; offset++) {
            Object *grid = nullptr;
            for (Object *object =
                     objectFindFirstAtLocation(0, CONTENT_WORLD_EXIT_TILE + (offset - 1) * 200);
                 object != nullptr; object = objectFindNextAtLocation()) {
                grid = object->pid == CONTENT_PID_EXIT_GRID ? object : grid;
            }
            ASSERT_NE(grid, nullptr);
            EXPECT_TRUE(artExists(grid->fid)) << hex(grid->fid);
        }
    }
}

// Haven greets whoever arrives, from a new game or from the road (by its own entrance or by its
// cellar's and the climb up), but neither a game saved there and loaded again, whose load runs the
// map-enter procedure too, nor the climb up from a cellar entered from Haven.
TEST_F(WorldContentFixture, HavenGreetsArrivalsNotLoads)
{
    auto greetings = [] {
        return std::count_if(std::begin(gDisplayMonitorLines), std::end(gDisplayMonitorLines),
            [](const char *line) { return strstr(line, "You arrive at Haven.") != nullptr; });
    };
    ASSERT_EQ(startWorld(false), 0);
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    EXPECT_EQ(greetings(), 1) << "a new game's arrival";

    // What a save and its load do to the map: the copy written in place, the map emptied
    // without leaving it, the copy loaded.
    ASSERT_EQ(_map_save_in_game(false), 0);
    mapNewMap();
    ASSERT_EQ(mapLoadSaved("HAVEN.SAV"), 0);
    EXPECT_EQ(greetings(), 1) << "a load";

    ASSERT_EQ(mapLoadByName(CONTENT_CELLAR_FILE), 0);
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    EXPECT_EQ(greetings(), 1) << "up from the cellar";

    ASSERT_EQ(mapLoadByName(CONTENT_ROAD_FILE), 0);
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    EXPECT_EQ(greetings(), 2) << "back from the road";

    // Out to the world map, whose opening runs Haven's exit, and in by the town map's cellar
    // entrance: the climb up comes back from the road. Down the stairs and up again does not.
    {
        ScopedGameMode worldMap(GAME_MODE_WORLDMAP);
        ASSERT_EQ(mapLoadByName(CONTENT_CELLAR_FILE), 0);
    }
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    EXPECT_EQ(greetings(), 3) << "the cellar's entrance from the road, then the climb up";
    ASSERT_EQ(mapLoadByName(CONTENT_CELLAR_FILE), 0);
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    EXPECT_EQ(greetings(), 3) << "down the stairs and up again";
}

// Coming back to Haven is a quest of its own: the second arrival ends it with its line and its
// experience, once; the first and the third bring neither.
TEST_F(WorldContentFixture, ComingBackToHavenGivesItsExperienceOnce)
{
    ASSERT_EQ(startWorld(false), 0);
    auto told = [] {
        return std::count_if(
            std::begin(gDisplayMonitorLines), std::end(gDisplayMonitorLines), [](const char *line) {
                // The narrow monitor wraps the line: its end is the quest's own.
                return strstr(line, "came back to Haven.") != nullptr;
            });
    };
    for (int visit = 1; visit <= 3; visit++) {
        SCOPED_TRACE("visit " + std::to_string(visit));
        if (visit > 1) {
            ScopedGameMode worldMap(GAME_MODE_WORLDMAP);
            ASSERT_EQ(mapLoadByName(CONTENT_ROAD_FILE), 0);
        }
        int experience = pcGetStat(PC_STAT_EXPERIENCE);
        ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
        ASSERT_EQ(globalVar(CONTENT_GVAR_VISITS), visit);
        EXPECT_EQ(
            pcGetStat(PC_STAT_EXPERIENCE) - experience, visit == 2 ? CONTENT_RETURN_EXPERIENCE : 0);
        EXPECT_EQ(told(), visit >= 2 ? 1 : 0);
    }
}

// A walk leaves a map only where the player asks for it: on every map, the pathfinder's path from
// the entering hex to each free hex near an exit grid crosses no grid on the way, and each grid
// hex itself can be walked onto.
TEST_F(WorldContentFixture, NoWalkCrossesAnExitGrid)
{
    ASSERT_EQ(startWorld(false), 0);
    for (const char *name :
        { CONTENT_HAVEN_FILE, CONTENT_CELLAR_FILE, CONTENT_GREYWELL_FILE, CONTENT_ROAD_FILE }) {
        SCOPED_TRACE(name);
        ASSERT_EQ(mapLoadByName(name), 0);
        int start = gMapHeader.enteringTile;
        std::vector<int> grids;
        for (int tile = 0; tile < HEX_GRID_SIZE; tile++) {
            if (isExitGridAt(tile, 0)) {
                grids.push_back(tile);
            }
        }
        ASSERT_FALSE(grids.empty());
        int walked = 0;
        for (int goal = 0; goal < HEX_GRID_SIZE; goal++) {
            // A blocked hex is no place to stand: a walk toward it stops short.
            if (_obj_blocking_at(gDude, goal, 0) != nullptr
                || std::none_of(grids.begin(), grids.end(),
                    [&](int grid) { return tileDistanceBetween(grid, goal) <= 12; })) {
                continue;
            }
            unsigned char path[800];
            int steps = _make_path(gDude, start, goal, path, 0);
            bool onGrid = std::find(grids.begin(), grids.end(), goal) != grids.end();
            if (onGrid) {
                EXPECT_GT(steps, 0) << "no walk onto the grid at " << goal;
                continue;
            }
            walked += steps > 0;
            int tile = start;
            for (int step = 0; step + 1 < steps; step++) {
                tile = tileGetTileInDirection(tile, path[step], 1);
                if (isExitGridAt(tile, 0)) {
                    ADD_FAILURE() << "the walk to " << goal << " crosses the grid at " << tile;
                    break;
                }
            }
        }
        EXPECT_GT(walked, 200);
    }
}

// The bouncing cursor rests where move mode left it (the in-game mouse's tests show it does):
// its art must draw nothing.
TEST_F(WorldContentFixture, TheBouncingCursorsArtIsClear)
{
    ASSERT_EQ(startWorld(false), 0);
    CacheEntry *handle = nullptr;
    int width = 0;
    int height = 0;
    unsigned char *pixels = artLockFrameDataReturningSize(
        buildFid(OBJ_TYPE_INTERFACE, 0, 0, 0, 0), &handle, &width, &height);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(std::count(pixels, pixels + (size_t)width * height, 0), width * height);
    artUnlock(handle);
}

// Haven's light follows the clock: entering at night it is dark but for its lamps, and the
// map's update brightens it when the day comes.
TEST_F(WorldContentFixture, HavenIsLitByTheClock)
{
    ASSERT_EQ(startWorld(false), 0);

    const struct {
        int hour;  // hours x 100 + minutes
        bool fullLight;
    } cases[] = { { 2333, false }, { 1200, true }, { 530, false }, { 200, false } };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.hour);
        gameTimeSetTime((unsigned)((c.hour / 100 * 60 + c.hour % 100) * 600));
        ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
        ASSERT_EQ(gameTimeGetHour(), c.hour);
        EXPECT_EQ(lightGetAmbientIntensity() == 0x10000, c.fullLight) << lightGetAmbientIntensity();
        if (!c.fullLight) {
            // The lamp by the gate, six hexes west of the start, lights its street.
            EXPECT_GT(lightGetTileIntensity(0, CONTENT_START_TILE - 5), lightGetAmbientIntensity());
        }
    }
    gameTimeSetTime(12 * 60 * 600);
    scriptsExecMapUpdateProc();
    EXPECT_EQ(lightGetAmbientIntensity(), 0x10000) << "the update at noon";
}

// The arrival's caption names the time of day that the clock shows as the new game begins.
TEST_F(WorldContentFixture, TheArrivalCaptionSaysTheTimeTheClockShows)
{
    ASSERT_EQ(startWorld(false), 0);
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    ASSERT_NE(globalVar(CONTENT_GVAR_KIT_GIVEN), 0) << "the arrival played";

    // Hours x 100 + minutes, from and below.
    const struct {
        const char *words;
        int from;
        int to;
    } times[] = { { "At dawn", 500, 700 }, { "In the morning", 700, 1200 },
        { "At noon", 1200, 1300 }, { "In the afternoon", 1300, 1800 }, { "At dusk", 1800, 2000 },
        { "At night", 2000, 2400 }, { "At night", 0, 500 } };

    std::string caption = CONTENT_ARRIVAL_CAPTION;
    int hour = gameTimeGetHour();
    bool named = false;
    bool fits = false;
    for (const auto &time : times) {
        if (caption.rfind(time.words, 0) == 0) {
            named = true;
            fits = fits || (hour >= time.from && hour < time.to);
        }
    }
    EXPECT_TRUE(named) << caption << ": no time of day";
    EXPECT_TRUE(fits) << caption << " at " << hour;
}

// The raider in the storehouse's open doorway can be aimed at from every hex that faces the
// doorway, outside in front of it (down-right and down-left of it) within a pistol's reach and
// inside behind it: on the first visit and back from the cellar, where the map is the saved copy.
TEST_F(WorldContentFixture, TheRaiderInTheDoorwayCanBeAimedAt)
{
    constexpr int kReach = 6;
    constexpr int kInside = 4;  // the storehouse's floor behind the door
    ASSERT_EQ(startWorld(false), 0);
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    objectShow(gDude, nullptr);
    Object *door = findById(CONTENT_ID_DOOR);
    ASSERT_NE(door, nullptr);
    ASSERT_EQ(_action_use_an_object(gDude, door), 0);
    ASSERT_TRUE(
        runUntil([door] { return animationIsBusy(gDude) == 0 && animationIsBusy(door) == 0; }));
    ASSERT_NE(objectIsOpen(door), 0);
    for (const char *visit : { "first visit", "back from the cellar" }) {
        SCOPED_TRACE(visit);
        if (strcmp(visit, "first visit") != 0) {
            ASSERT_EQ(mapLoadByName(CONTENT_CELLAR_FILE), 0);
            ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
        }
        Object *raider = findById(CONTENT_ID_RAIDER);
        ASSERT_NE(raider, nullptr);
        ASSERT_EQ(objectSetLocation(raider, CONTENT_DOOR_TILE, 0, nullptr), 0);
        std::string blocked;
        int tried = 0;
        for (int tile = CONTENT_DOOR_TILE - kReach * 201; tile <= CONTENT_DOOR_TILE + kReach * 201;
             tile++) {
            int distance = tileDistanceBetween(CONTENT_DOOR_TILE, tile);
            int side = tileGetRotationTo(CONTENT_DOOR_TILE, tile);
            bool front = (side == 2 || side == 3) && distance <= kReach;
            bool behind = (side == 0 || side == 5) && distance <= kInside;
            if (distance == 0 || !(front || behind)
                || _obj_blocking_at(gDude, tile, 0) != nullptr) {
                continue;
            }
            ASSERT_EQ(objectSetLocation(gDude, tile, 0, nullptr), 0);
            tried++;
            if (_combat_is_shot_blocked(gDude, tile, raider->tile, raider, nullptr)) {
                blocked += " " + std::to_string(tile);
            }
        }
        EXPECT_GE(tried, 30);
        EXPECT_EQ(blocked, "") << "the aim is blocked from these hexes";
    }
}

// A click at a foe with the start kit's pistol emptied: the attack is refused with a line that
// says why, not in silence.
TEST_F(WorldContentFixture, AnEmptyGunSaysWhyItDoesNotFire)
{
    ASSERT_EQ(startWorld(false), 0);
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    Object *pistol = nullptr;
    for (Object *item : { critterGetItem1(gDude), critterGetItem2(gDude) }) {
        if (item != nullptr && item->pid == CONTENT_PID_PISTOL) {
            pistol = item;
        }
    }
    ASSERT_NE(pistol, nullptr) << "the start kit's pistol in hand";
    ammoSetQuantity(pistol, 0);
    // A bar whose slot aims the pistol.
    interfaceSetSeamCurrentHitMode(critterGetItem1(gDude) == pistol ? HIT_MODE_LEFT_WEAPON_PRIMARY
                                                                    : HIT_MODE_RIGHT_WEAPON_PRIMARY,
        false);
    Object *raider = findById(CONTENT_ID_RAIDER);
    ASSERT_NE(raider, nullptr);
    ASSERT_EQ(objectSetLocation(
                  raider, tileGetTileInDirection(gDude->tile, 2, 3), gDude->elevation, nullptr),
        0);

    int combatState = gCombatState;
    gCombatState |= COMBAT_STATE_PLAYER_TURN;
    gDude->data.critter.ap = 10;
    _combat_attack_this(raider);
    gCombatState = combatState;
    interfaceResetSeam();
    EXPECT_TRUE(monitorShows("Out of ammo"));
}

// A skill used where it can do nothing says so on the monitor, in the game's own words.
TEST_F(WorldContentFixture, ASkillThatDoesNothingSaysSo)
{
    constexpr int kTraps = 11;
    constexpr int kScience = 12;
    ASSERT_EQ(startWorld(false), 0);
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);

    struct Case {
        const char *name;
        int id;
        int skill;
        const char *said;
    };

    for (const Case &c : { Case { "traps on the chest", CONTENT_ID_CHEST, kTraps, "no traps" },
             Case { "science on the chest", CONTENT_ID_CHEST, kScience, "learn nothing" },
             Case { "repair on the trader", CONTENT_ID_TRADER, SKILL_REPAIR, "repair" } }) {
        SCOPED_TRACE(c.name);
        displayMonitorReset();
        Object *target = findById(c.id);
        ASSERT_NE(target, nullptr);
        _obj_use_skill_on(gDude, target, c.skill);
        EXPECT_TRUE(monitorShows(c.said));
    }
}

// A conversation node of an object's script, run to its end as its answer runs it; the map's
// arrival has loaded the program.
void runNode(Object *object, const char *name)
{
    Script *script = nullptr;
    ASSERT_EQ(scriptGetScript(object->sid, &script), 0);
    ASSERT_NE(script->program, nullptr);
    int index = programFindProcedure(script->program, name);
    ASSERT_NE(index, -1) << name;
    _executeProcedure(script->program, index);
}

std::vector<std::pair<Object *, std::string>> gFloated;

void noteFloat(Object *owner, const char *text)
{
    gFloated.push_back({ owner, text });
}

// The wrist computer lists a quest only once it is given, and then as the story goes: each
// quest of Haven as what gives it and what ends it run, in the story's order.
TEST_F(WorldContentFixture, AQuestShowsOnlyOnceItIsGiven)
{
    ASSERT_EQ(startWorld(false), 0);
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    std::vector<QuestDescription> quests;
    ASSERT_EQ(questsRead("data\\quests.txt", quests), 0);
    // Descriptions 100 to 103: the raiders, the door, the way back, the rats; each shown or not
    // and done or not, as the list draws it.
    auto list = [&] {
        std::string shown;
        for (int description = 100; description <= 103; description++) {
            char mark = '-';
            for (const QuestDescription &quest : quests) {
                if (quest.description == description
                    && gameGetGlobalVar(quest.gvar) >= quest.displayThreshold) {
                    mark = gameGetGlobalVar(quest.gvar) >= quest.completedThreshold ? 'x' : 'o';
                }
            }
            shown += mark;
        }
        return shown;
    };
    Object *guard = findById(CONTENT_ID_GUARD);
    Object *door = findById(CONTENT_ID_DOOR);
    Object *raider = findById(CONTENT_ID_RAIDER);
    ASSERT_TRUE(guard != nullptr && door != nullptr && raider != nullptr);
    EXPECT_EQ(list(), "----") << "the arrival";
    runNode(guard, "guard_who");
    EXPECT_EQ(list(), "----") << "the guard's name";
    runNode(guard, "guard_accept");
    EXPECT_EQ(list(), "-o-o") << "the rats and the door, from the guard";
    runNode(door, "use_p_proc");
    EXPECT_EQ(list(), "-x-o") << "the door opened";
    runNode(guard, "guard_warn");
    EXPECT_EQ(list(), "ox-o") << "the raiders, from the guard's warning";
    runNode(raider, "destroy_p_proc");
    EXPECT_EQ(list(), "xx-o") << "the raider dead";
    ASSERT_EQ(mapLoadByName(CONTENT_CELLAR_FILE), 0);
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    EXPECT_EQ(list(), "xx-o") << "down the stairs and up again";
    {
        ScopedGameMode worldMap(GAME_MODE_WORLDMAP);
        ASSERT_EQ(mapLoadByName(CONTENT_ROAD_FILE), 0);
    }
    EXPECT_EQ(list(), "xxoo") << "the road out";
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    EXPECT_EQ(list(), "xxxo") << "back in Haven";
}

// A game saved before the quests of the door, the raiders and the way back were kept holds them at
// 0: the map's entry that its load runs gives them as its story stands, on each map a save can be
// made on, and says nothing of it. A new game never has them set so: the cellar cleared before
// anyone asked keeps the door's quest untold.
TEST_F(WorldContentFixture, AnOlderSavesQuestsFollowItsStory)
{
    ASSERT_EQ(startWorld(false), 0);
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    gameSetGlobalVar(CONTENT_GVAR_RAT_QUEST, CONTENT_QUEST_RATS_DEAD);
    ASSERT_EQ(mapLoadByName(CONTENT_CELLAR_FILE), 0);
    EXPECT_EQ(globalVar(CONTENT_GVAR_DOOR_QUEST), 0) << "the cellar cleared unasked";

    const struct {
        const char *name;
        const char *map;
        int ratQuest;
        int doorUsed;
        int warned;
        int raiderDead;
        int visits;
        int leftByRoad;
        int door, raiders, wayBack, opinion;  // as the entry leaves them
    } saves[] = {
        { "the rats taken", CONTENT_HAVEN_FILE, CONTENT_QUEST_GIVEN, 0, 0, 0, 1, 0, 1, 0, 0, 0 },
        { "the door opened first", CONTENT_CELLAR_FILE, CONTENT_QUEST_GIVEN, 1, 1, 0, 1, 0, 2, 1, 0,
            0 },
        { "out on the road", CONTENT_GREYWELL_FILE, CONTENT_QUEST_RATS_DEAD, 1, 1, 1, 1, 1, 2, 2, 1,
            CONTENT_REPUTATION_CELLAR + CONTENT_REPUTATION_RAIDER },
        { "back from the road", CONTENT_HAVEN_FILE, CONTENT_QUEST_DONE, 0, 1, 0, 2, 1, 1, 1, 2,
            CONTENT_REPUTATION_CELLAR },
        { "nothing asked", CONTENT_CELLAR_FILE, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0 },
    };

    for (const auto &save : saves) {
        SCOPED_TRACE(save.name);
        {
            ScopedGameMode worldMap(GAME_MODE_WORLDMAP);
            ASSERT_EQ(mapLoadByName(save.map), 0);
        }
        const std::pair<int, int> story[] = { { CONTENT_GVAR_QUESTS_KEPT, 0 },
            { CONTENT_GVAR_KIT_GIVEN, 1 }, { CONTENT_GVAR_DOOR_QUEST, 0 },
            { CONTENT_GVAR_RAIDER_QUEST, 0 }, { CONTENT_GVAR_RETURN_QUEST, 0 },
            { CONTENT_GVAR_RAT_QUEST, save.ratQuest }, { CONTENT_GVAR_DOOR_USED, save.doorUsed },
            { CONTENT_GVAR_GUARD_WARNED, save.warned },
            { CONTENT_GVAR_RAIDER_DEAD, save.raiderDead }, { CONTENT_GVAR_VISITS, save.visits },
            { CONTENT_GVAR_LEFT_BY_ROAD, save.leftByRoad }, { CONTENT_GVAR_HAVEN_REPUTATION, 0 } };
        for (const auto &[variable, value] : story) {
            gameSetGlobalVar(variable, value);
        }
        displayMonitorReset();
        scriptExecProc(gMapSid, SCRIPT_PROC_MAP_ENTER);
        EXPECT_EQ(globalVar(CONTENT_GVAR_DOOR_QUEST), save.door);
        EXPECT_EQ(globalVar(CONTENT_GVAR_RAIDER_QUEST), save.raiders);
        EXPECT_EQ(globalVar(CONTENT_GVAR_RETURN_QUEST), save.wayBack);
        EXPECT_EQ(globalVar(CONTENT_GVAR_HAVEN_REPUTATION), save.opinion) << "Haven's opinion";
        EXPECT_FALSE(monitorShows("New quest") || monitorShows("Quest complete")) << "told again";
    }

    // On the road the way back was given; Haven's next arrival ends it, with its experience.
    for (const char *map : { CONTENT_HAVEN_FILE, CONTENT_GREYWELL_FILE }) {
        ScopedGameMode worldMap(GAME_MODE_WORLDMAP);
        ASSERT_EQ(mapLoadByName(map), 0);
    }
    gameSetGlobalVar(CONTENT_GVAR_QUESTS_KEPT, 0);
    gameSetGlobalVar(CONTENT_GVAR_RETURN_QUEST, 0);
    gameSetGlobalVar(CONTENT_GVAR_VISITS, 1);
    int experience = pcGetStat(PC_STAT_EXPERIENCE);
    scriptExecProc(gMapSid, SCRIPT_PROC_MAP_ENTER);
    ASSERT_EQ(globalVar(CONTENT_GVAR_RETURN_QUEST), CONTENT_QUEST_GIVEN);
    {
        ScopedGameMode worldMap(GAME_MODE_WORLDMAP);
        ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    }
    EXPECT_EQ(globalVar(CONTENT_GVAR_RETURN_QUEST), CONTENT_QUEST_FINISHED);
    EXPECT_EQ(pcGetStat(PC_STAT_EXPERIENCE) - experience, CONTENT_RETURN_EXPERIENCE);
}

// Haven's word of the player, which the character sheet prints, rises as he saves the town: from
// neutral to trusted with the cellar cleared, to revered with the raider dead too.
TEST_F(WorldContentFixture, HavenThinksBetterOfWhoSavesIt)
{
    ASSERT_EQ(startWorld(false), 0);
    const TownReputationEntry *haven =
        std::find_if(std::begin(gTownReputationEntries), std::end(gTownReputationEntries),
            [](const TownReputationEntry &row) { return row.area == CONTENT_AREA_HAVEN; });
    ASSERT_NE(haven, std::end(gTownReputationEntries));
    auto word = [&] {
        const TownReputationWord *word = townReputationWordGet(globalVar(haven->globalVariable));
        return word != nullptr ? word->lineMessage : -1;
    };
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    EXPECT_EQ(word(), 2003) << "neutral";
    ASSERT_EQ(mapLoadByName(CONTENT_CELLAR_FILE), 0);
    Object *rat = findById(CONTENT_ID_RAT);
    ASSERT_NE(rat, nullptr);
    gameSetGlobalVar(CONTENT_GVAR_RATS_KILLED, CONTENT_RAT_COUNT - 1);
    runNode(rat, "destroy_p_proc");
    EXPECT_EQ(word(), 2001) << "trusted";
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    Object *raider = findById(CONTENT_ID_RAIDER);
    ASSERT_NE(raider, nullptr);
    runNode(raider, "destroy_p_proc");
    EXPECT_EQ(word(), 2000) << "revered";
}

// Asked after trouble, the guard warns the player: his answer, and none other, floats over his
// head, and the monitor says what he told.
TEST_F(WorldContentFixture, TheGuardsWarningFloatsOverHisHead)
{
    ASSERT_EQ(startWorld(false), 0);
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    Object *guard = findById(CONTENT_ID_GUARD);
    ASSERT_NE(guard, nullptr);
    std::string answer = contentMessageTexts(mContent.at("text/english/dialog/guard.msg"))[101];
    ASSERT_NE(answer.find("raiders"), std::string::npos) << answer;

    gFloated.clear();
    textObjectsSetAddProbe(noteFloat);
    runNode(guard, "guard_warn");
    textObjectsSetAddProbe(nullptr);
    ASSERT_EQ(gFloated.size(), 1u);
    EXPECT_EQ(gFloated[0].first, guard);
    EXPECT_EQ(gFloated[0].second, answer);
    EXPECT_TRUE(monitorShows("The guard warns you"));
    EXPECT_EQ(globalVar(CONTENT_GVAR_GUARD_WARNED), 1);
}

// The doctor's treatments as his answers run them: a hurt player is made whole, for his coins
// or, with the cellar cleared, for nothing; an unhurt one is told so by either way and keeps his
// coins. The greeting that offers them only to the hurt is the story runs'.
TEST_F(WorldContentFixture, TheDoctorTreatsOnlyTheHurt)
{
    ASSERT_EQ(startWorld(false), 0);
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    Object *doctor = findById(CONTENT_ID_DOCTOR);
    ASSERT_NE(doctor, nullptr);
    int maximum = critterGetStat(gDude, STAT_MAXIMUM_HIT_POINTS);
    ASSERT_GE(itemGetTotalCaps(gDude), 2 * CONTENT_HEAL_PRICE);

    struct Case {
        const char *node;
        bool hurt;
        int quest;
        int reply;  // of doctor.msg
        int price;
    };

    const Case cases[] = {
        { "doctor_paid", false, CONTENT_QUEST_GIVEN, 107, 0 },
        { "doctor_paid", true, CONTENT_QUEST_GIVEN, 104, CONTENT_HEAL_PRICE },
        { "doctor_free", false, CONTENT_QUEST_RATS_DEAD, 107, 0 },
        { "doctor_free", true, CONTENT_QUEST_RATS_DEAD, 106, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.node) + (c.hurt ? ", hurt" : ", unhurt"));
        critterAdjustHitPoints(gDude, maximum - critterGetHitPoints(gDude) - (c.hurt ? 9 : 0));
        gameSetGlobalVar(CONTENT_GVAR_RAT_QUEST, c.quest);
        int money = itemGetTotalCaps(gDude);
        runNode(doctor, c.node);
        EXPECT_EQ(gDialogReplyMessageId, c.reply);
        EXPECT_EQ(critterGetHitPoints(gDude), maximum);
        EXPECT_EQ(itemGetTotalCaps(gDude), money - c.price);
    }
}

std::vector<std::string> gExamined;

void noteExamined(const char *text)
{
    gExamined.push_back(text);
}

// A look closer at the player, the guard, a gun and its rounds says how they are, with and
// without the perk that tells hit points: every text it reads is in the set and takes the
// engine's arguments.
TEST_F(WorldContentFixture, ExaminingTellsHowThingsAre)
{
    ASSERT_EQ(startWorld(false), 0);
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    Object *guard = findById(CONTENT_ID_GUARD);
    ASSERT_NE(guard, nullptr);
    Object *pistol = nullptr;
    Object *ammo = nullptr;
    ASSERT_EQ(objectCreateWithPid(&pistol, CONTENT_PID_PISTOL), 0);
    ASSERT_EQ(objectCreateWithPid(&ammo, CONTENT_PID_AMMO), 0);
    ASSERT_EQ(itemAdd(guard, pistol, 1), 0);
    Rect rect;
    ASSERT_EQ(_obj_disconnect(pistol, &rect), 0);
    ASSERT_EQ(_inven_wield(guard, pistol, 1), 0);
    int hitPoints = critterGetHitPoints(guard);
    int maximum = critterGetStat(guard, STAT_MAXIMUM_HIT_POINTS);
    Proto *proto;
    ASSERT_EQ(protoGetProto(CONTENT_PID_PISTOL, &proto), 0);
    std::string load = std::to_string(pistol->data.item.ammoQuantity) + " of "
        + std::to_string(proto->item.data.weapon.ammoCapacity) + " rounds ("
        + protoGetName(pistol->data.item.ammoTypePid) + ").";

    struct Case {
        const char *what;
        Object *target;
        bool perk;
        std::string says;  // the last line
    };

    const Case cases[] = {
        { "the player", gDude, false, "You are unhurt." },
        { "the guard", guard, false, "He is unhurt." },
        { "the guard with the perk", guard, true,
            "He has " + std::to_string(hitPoints) + " of " + std::to_string(maximum)
                + " hit points. Weapon: Pistol, loaded with " + load },
        { "a pistol", pistol, false, "Loaded with " + load },
        { "a box of rounds", ammo, false, "Damage multiplier: 1/1" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.perk) {
            ASSERT_EQ(perkAddForce(gDude, 0), 0);
        }
        DebugCapture log;
        gExamined.clear();
        EXPECT_EQ(_obj_examine_func(gDude, c.target, noteExamined), 0);
        ASSERT_FALSE(gExamined.empty());
        EXPECT_EQ(gExamined.back(), c.says);
        EXPECT_FALSE(log.contains("Can't find msg num")) << log.text();
        EXPECT_FALSE(log.contains("does not match")) << log.text();
    }
}

// A look at anything the maps hold that a look can reach (items, scenery, walls, critters and
// what they carry) reads a description of its own, not the line for things that have none. The
// critters' own prototypes hold the carry weight their strength gives, as the engine derives it,
// so that an item planted on any of them fits.
TEST_F(WorldContentFixture, EveryThingOnTheMapsIsDescribedAndEveryCritterTakesAPlantedItem)
{
    ASSERT_EQ(startWorld(false), 0);
    std::string nothing = contentMessageTexts(mContent.at("text/english/game/proto.msg"))[493];
    ASSERT_FALSE(nothing.empty());
    std::set<int> looked;
    std::set<int> planted;
    std::function<void(Object *)> visit = [&](Object *object) {
        for (int index = 0; index < object->data.inventory.length; index++) {
            visit(object->data.inventory.items[index].item);
        }
        int type = pidGetType(object->pid);
        if (object == gDude || object->pid == -1 || type == PROTO_TYPE_MISC
            || type == PROTO_TYPE_TILE || !looked.insert(object->pid).second) {
            return;
        }
        SCOPED_TRACE(std::string(objectGetName(object)) + " " + hex(object->pid));
        gExamined.clear();
        EXPECT_EQ(_obj_examine_func(gDude, object, noteExamined), 0);
        ASSERT_FALSE(gExamined.empty());
        EXPECT_NE(gExamined.front(), nothing);
        if (type != PROTO_TYPE_CRITTER) {
            return;
        }
        planted.insert(object->pid);
        int carry = critterGetStat(object, STAT_CARRY_WEIGHT);
        Proto *proto;
        ASSERT_EQ(protoGetProto(object->pid, &proto), 0);
        std::vector<int> stats(proto->critter.data.baseStats,
            proto->critter.data.baseStats + PROTO_SAVEABLE_STAT_COUNT);
        critterUpdateDerivedStats(object);
        EXPECT_EQ(carry, critterGetStat(object, STAT_CARRY_WEIGHT));
        std::copy(stats.begin(), stats.end(), proto->critter.data.baseStats);
        Object *knife = nullptr;
        ASSERT_EQ(objectCreateWithPid(&knife, CONTENT_PID_KNIFE), 0);
        ASSERT_EQ(itemAttemptAdd(object, knife, 1), 0) << "a knife planted";
        Rect rect;
        EXPECT_EQ(_obj_disconnect(knife, &rect), 0);
    };
    for (const char *name :
        { CONTENT_HAVEN_FILE, CONTENT_CELLAR_FILE, CONTENT_GREYWELL_FILE, CONTENT_ROAD_FILE }) {
        SCOPED_TRACE(name);
        ASSERT_EQ(mapLoadByName(name), 0);
        std::vector<Object *> objects;
        for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
            objects.push_back(object);
        }
        for (Object *object : objects) {
            visit(object);
        }
    }
    for (int pid : { CONTENT_PID_CHEST, CONTENT_PID_AMMO, CONTENT_PID_MONEY, CONTENT_PID_DOOR,
             CONTENT_PID_ROCK, CONTENT_PID_LAMP, CONTENT_PID_WALL }) {
        EXPECT_EQ(looked.count(pid), 1u) << hex(pid);
    }
    EXPECT_EQ(planted,
        std::set<int>({ CONTENT_PID_GUARD, CONTENT_PID_RAIDER, CONTENT_PID_TRADER,
            CONTENT_PID_DOCTOR, CONTENT_PID_RAT }));
}

std::vector<int> gOptionsOffered;  // message numbers

void noteOption(const char *call, int value)
{
    if (strcmp(call, "gameDialogAddMessageOptionWithProc") == 0) {
        gOptionsOffered.push_back(value);
    }
}

// What the town says follows the story in whatever order it is played: the trader's news the
// rats and the raider while they live, the doctor's "the guard says" once the guard has paid,
// never when he died first; the guard knows the premade who served in his guard.
TEST_F(WorldContentFixture, TheTownsWordsFollowTheStoryInAnyOrder)
{
    ASSERT_EQ(startWorld(false), 0);
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    Object *guard = findById(CONTENT_ID_GUARD);
    Object *trader = findById(CONTENT_ID_TRADER);
    Object *doctor = findById(CONTENT_ID_DOCTOR);
    Object *raider = findById(CONTENT_ID_RAIDER);
    ASSERT_TRUE(guard != nullptr && trader != nullptr && doctor != nullptr && raider != nullptr);
    // The rats lie in the cellar: their last death as their script tells it.
    auto lastRat = [] {
        gameSetGlobalVar(CONTENT_GVAR_RATS_KILLED, CONTENT_RAT_COUNT);
        if (gameGetGlobalVar(CONTENT_GVAR_RAT_QUEST) < CONTENT_QUEST_RATS_DEAD) {
            gameSetGlobalVar(CONTENT_GVAR_RAT_QUEST, CONTENT_QUEST_RATS_DEAD);
        }
        if (gameGetGlobalVar(CONTENT_GVAR_GUARD_DEAD) != 0) {
            gameSetGlobalVar(CONTENT_GVAR_RAT_QUEST, CONTENT_QUEST_DONE);
        }
    };
    const std::map<std::string, std::function<void()>> steps = {
        { "quest", [&] { runNode(guard, "guard_accept"); } }, { "rats", lastRat },
        { "pay", [&] { runNode(guard, "guard_reward"); } },
        { "raider", [&] { runNode(raider, "destroy_p_proc"); } },
        { "guard", [&] { runNode(guard, "destroy_p_proc"); } }
    };
    const std::vector<std::vector<std::string>> orders = { { "quest", "rats", "pay", "raider" },
        { "raider", "quest", "rats", "pay" }, { "quest", "raider", "rats", "guard" },
        { "raider", "guard", "rats" }, { "rats", "pay", "raider", "guard" } };
    int maximum = critterGetStat(gDude, STAT_MAXIMUM_HIT_POINTS);
    for (const auto &order : orders) {
        std::string played;
        for (int variable : { CONTENT_GVAR_RAT_QUEST, CONTENT_GVAR_RATS_KILLED,
                 CONTENT_GVAR_RAIDER_DEAD, CONTENT_GVAR_GUARD_DEAD }) {
            gameSetGlobalVar(variable, 0);
        }
        bool paid = false;
        for (const std::string &step : order) {
            played += (played.empty() ? "" : ", ") + step;
            SCOPED_TRACE(played);
            steps.at(step)();
            paid = paid || step == "pay";
            bool ratsDead = gameGetGlobalVar(CONTENT_GVAR_RAT_QUEST) >= CONTENT_QUEST_RATS_DEAD;
            bool raiderDead = gameGetGlobalVar(CONTENT_GVAR_RAIDER_DEAD) != 0;
            runNode(trader, "trader_news");
            EXPECT_EQ(gDialogReplyMessageId, 110 + 2 * ratsDead + raiderDead);

            critterAdjustHitPoints(gDude, maximum - 9 - critterGetHitPoints(gDude));
            gOptionsOffered.clear();
            gameDialogSetSeamProbe(noteOption);
            scriptSetObjects(doctor->sid, gDude, doctor);
            EXPECT_EQ(scriptExecProc(doctor->sid, SCRIPT_PROC_TALK), 0);
            gameDialogSetSeamProbe(nullptr);
            EXPECT_EQ(std::count(gOptionsOffered.begin(), gOptionsOffered.end(), 102),
                paid && gameGetGlobalVar(CONTENT_GVAR_GUARD_DEAD) == 0 ? 1 : 0);
        }
    }

    gameSetGlobalVar(CONTENT_GVAR_RAT_QUEST, 0);
    gameSetGlobalVar(CONTENT_GVAR_GUARD_DEAD, 0);
    for (const char *name : { "Hero", CONTENT_VETERAN_NAME }) {
        SCOPED_TRACE(name);
        ASSERT_EQ(dudeSetName(name), 0);
        scriptSetObjects(guard->sid, gDude, guard);
        EXPECT_EQ(scriptExecProc(guard->sid, SCRIPT_PROC_TALK), 0);
        EXPECT_EQ(gDialogReplyMessageId, strcmp(name, CONTENT_VETERAN_NAME) == 0 ? 118 : 100);
    }
}

// Who hit the player first in the fight, and whether the doctor attacked him; the fight ends
// once both are seen.
Object *gPlayerHitBy;
Object *gMarketDoctor;
bool gDoctorAttackedPlayer;
int gFightFrames;

void marketFightFrame()
{
    if ((gCombatState & 0x01) == 0) {
        return;
    }
    Object *hitter = gDude->data.critter.whoHitMe;
    if (hitter != nullptr && hitter != gDude && gPlayerHitBy == nullptr) {
        gPlayerHitBy = hitter;
    }
    gDoctorAttackedPlayer = gDoctorAttackedPlayer || aiInfoGetLastTarget(gMarketDoctor) == gDude;
    if ((gPlayerHitBy != nullptr && gDoctorAttackedPlayer) || ++gFightFrames == 3000) {
        _game_user_wants_to_quit = 3;
        return;
    }
    // The player fires the first shot only, then ends each turn.
    if ((gCombatState & COMBAT_STATE_PLAYER_TURN) != 0 && _combat_turn_obj == gDude
        && animationIsBusy(gDude) == 0) {
        enqueueInputEvent(KEY_SPACE);
    }
}

// The trader shot in his market: he and the doctor beside him turn on the player.
TEST_F(WorldContentFixture, ShootingTheTraderTurnsTheMarketOnThePlayer)
{
    ASSERT_EQ(startWorld(false), 0);
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    randomSeedPrerandom(kSeed);
    gDude->data.critter.team = CONTENT_TEAM_PLAYER;
    Object *pistol = nullptr;
    for (Object *item : { critterGetItem1(gDude), critterGetItem2(gDude) }) {
        if (item != nullptr && item->pid == CONTENT_PID_PISTOL) {
            pistol = item;
        }
    }
    ASSERT_NE(pistol, nullptr) << "the start kit's pistol in hand";
    interfaceSetSeamCurrentHitMode(critterGetItem1(gDude) == pistol ? HIT_MODE_LEFT_WEAPON_PRIMARY
                                                                    : HIT_MODE_RIGHT_WEAPON_PRIMARY,
        false);
    Object *trader = findById(CONTENT_ID_TRADER);
    Object *doctor = findById(CONTENT_ID_DOCTOR);
    ASSERT_NE(trader, nullptr);
    ASSERT_NE(doctor, nullptr);
    // The player in the market, a few steps from the trader, the doctor near enough to see.
    ASSERT_EQ(objectSetLocation(
                  gDude, tileGetTileInDirection(trader->tile, 2, 3), trader->elevation, nullptr),
        0);

    gPlayerHitBy = nullptr;
    gMarketDoctor = doctor;
    gDoctorAttackedPlayer = false;
    gFightFrames = 0;
    tickersAdd(marketFightFrame);
    _combat_attack_this(trader);
    tickersRemove(marketFightFrame);
    _game_user_wants_to_quit = 0;
    interfaceResetSeam();

    EXPECT_LT(critterGetHitPoints(trader), critterGetStat(trader, STAT_MAXIMUM_HIT_POINTS))
        << "the first shot hit";
    EXPECT_TRUE(gPlayerHitBy == trader || gPlayerHitBy == doctor) << "nobody fought back";
    EXPECT_TRUE(gDoctorAttackedPlayer) << "the doctor stood by";
}

// One file of the content damaged; the step that must refuse it and the log line it gives.
struct Damage {
    const char *name;
    const char *path;
    void (*damage)(std::vector<unsigned char> &bytes);
    const char *logged;
};

void PrintTo(const Damage &damage, std::ostream *stream)
{
    *stream << damage.name;
}

void truncateToHalf(std::vector<unsigned char> &bytes)
{
    bytes.resize(bytes.size() / 2);
}

void cutCritterBlock(std::vector<unsigned char> &bytes)
{
    // The head and a few of the 93 critter words: the record's word count falls short.
    bytes.resize(44 + 4 * 10);
}

void badFrameOffsets(std::vector<unsigned char> &bytes)
{
    for (int direction = 0; direction < 6; direction++) {
        frmPatch32(bytes, FRM_DATA_OFFSETS + 4 * direction, 0x7FFFFF00);
    }
}

void badProcedureTable(std::vector<unsigned char> &bytes)
{
    IntAssembler::patchU32(bytes, PROGRAM_HEAD_SIZE, 0x7FFFFFFF);
}

const Damage kDamages[] = {
    { "TruncatedMap", "maps/HAVEN.MAP", truncateToHalf, "while loading map" },
    { "ProtoWithBadWordCount", "proto/critters/00000002.pro", cutCritterBlock,
        "Can't read proto file" },
    { "FrameWithBadOffsets", "art/critters/raideraa.frm", badFrameOffsets,
        "raideraa.frm: direction 0 starts at" },
    { "ScriptWithBadProcedureTable", "scripts/raider.int", badProcedureTable,
        "script load failed" },
};

class WorldDamageTest : public WorldContentFixture, public testing::WithParamInterface<Damage> { };

// Loading the first map over the damaged file, running its scripts and drawing its view: the
// damaged part is refused with a log line and the rest goes on.
TEST_P(WorldDamageTest, DamagedFileIsRefusedWithALogLine)
{
    const Damage &damage = GetParam();
    damage.damage(mContent.at(damage.path));
    ASSERT_EQ(startWorld(true), 0);
    DebugCapture capture;

    int loaded = mapLoadByName(CONTENT_HAVEN_FILE);
    Object *raider = findById(CONTENT_ID_RAIDER);
    if (raider != nullptr) {
        scriptExecProc(raider->sid, SCRIPT_PROC_CRITTER);
        Proto *proto;
        EXPECT_EQ(protoGetProto(raider->pid, &proto) == -1,
            std::string(damage.path).find(".pro") != std::string::npos);
        CacheEntry *handle;
        Art *art = artLock(raider->fid, &handle);
        if (art != nullptr) {
            artUnlock(handle);
        }
        EXPECT_EQ(art == nullptr, std::string(damage.path).find(".frm") != std::string::npos);
    }
    tileWindowRefresh();
    // The scenario's first steps go on over what did load.
    Object *door = findById(CONTENT_ID_DOOR);
    if (door != nullptr) {
        objectShow(gDude, nullptr);
        _action_use_an_object(gDude, door);
        runUntil([] { return globalVar(CONTENT_GVAR_DOOR_USED) == 1; }, 600);
    }

    if (std::string(damage.path).find(".MAP") != std::string::npos) {
        EXPECT_EQ(loaded, -1);
    }
    EXPECT_TRUE(capture.contains(damage.logged)) << capture.text();
}

INSTANTIATE_TEST_SUITE_P(Files, WorldDamageTest, testing::ValuesIn(kDamages),
    [](const testing::TestParamInfo<Damage> &info) { return info.param.name; });

// The map's objects, one line each, in the store's order: the player and the store's own
// pid-less objects left out, and only the flags a map file keeps.
std::string mapSnapshot()
{
    std::string text;
    for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
        if (object == gDude || object->pid == -1) {
            continue;
        }
        char line[160];
        snprintf(line, sizeof(line), "%d %08X tile %d/%d frame %d flags %08X items %d", object->id,
            (unsigned int)object->pid, object->tile, object->elevation, object->frame,
            object->flags & 0x00FFFFFF, object->data.inventory.length);
        text += line;
        if (pidGetType(object->pid) == PROTO_TYPE_CRITTER) {
            text += " hp " + std::to_string(object->data.critter.hitPoints) + " results "
                + std::to_string(object->data.critter.results);
        }
        text += "\n";
    }
    return text;
}

class WorldScenarioTest : public WorldContentFixture {
protected:
    void TearDown() override
    {
        tickersRemove(scenarioFrame);
        scriptsSetSeamProbe(nullptr);
        interfaceResetSeam();
        gScenario = nullptr;
        WorldContentFixture::TearDown();
    }

    // The whole scenario from the content; its trace, and the map view drawn after the fight
    // into frame. A step that does not complete is reported as a failure and the next one is
    // tried.
    std::vector<std::string> play(bool archive, std::vector<unsigned char> *view)
    {
        Scenario scenario;
        gScenario = &scenario;
        // A run before this one left its saved copies of the maps there.
        std::filesystem::remove_all(mDir.file("patches"));
        EXPECT_EQ(startWorld(archive), 0);
        randomSeedPrerandom(kSeed);
        displayMonitorReset();
        scriptsSetSeamProbe(noteScript);
        tickersAdd(scenarioFrame);

        note("step load");
        EXPECT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
        // What the game shell does on a new game: the player shows, with its art.
        gDude->fid = buildFid(OBJ_TYPE_CRITTER, CONTENT_ART_HERO, 0, 0, 0);
        objectShow(gDude, nullptr);
        gDude->data.critter.team = CONTENT_TEAM_PLAYER;
        scenario.foe = findById(CONTENT_ID_RAIDER);
        frame();

        note("step door");
        Object *door = findById(CONTENT_ID_DOOR);
        EXPECT_NE(door, nullptr);
        if (door != nullptr) {
            EXPECT_EQ(_action_use_an_object(gDude, door), 0);
            EXPECT_TRUE(runUntil([] { return globalVar(CONTENT_GVAR_DOOR_USED) == 1; }))
                << "the door's use procedure did not run";
            EXPECT_TRUE(runUntil([] { return animationIsBusy(gDude) == 0; }));
            EXPECT_NE(objectIsOpen(door), 0);
        }

        note("step chest");
        Object *chest = findById(CONTENT_ID_CHEST);
        EXPECT_NE(chest, nullptr);
        if (chest != nullptr) {
            reg_anim_begin(ANIMATION_REQUEST_RESERVED);
            animationRegisterMoveToObject(gDude, chest, -1, 0);
            reg_anim_end();
            EXPECT_TRUE(runUntil([] { return animationIsBusy(gDude) == 0; }));
            Object *pistol = nullptr;
            for (int index = 0; index < chest->data.inventory.length; index++) {
                if (chest->data.inventory.items[index].item->pid == CONTENT_PID_PISTOL) {
                    pistol = chest->data.inventory.items[index].item;
                }
            }
            EXPECT_NE(pistol, nullptr);
            if (pistol != nullptr) {
                EXPECT_EQ(itemMove(chest, gDude, pistol, 1), 0);
                note("player takes " + nameOf(pistol));
                // The interface bar's part: the right hand is the active one; once the pistol
                // is in it, the slot reads it and fires.
                interfaceSetSeamCurrentHand(1);
                EXPECT_EQ(_inven_wield(gDude, pistol, 1), 0);
                EXPECT_TRUE(runUntil([] { return animationIsBusy(gDude) == 0; }));
                interfaceSetSeamCurrentHitMode(HIT_MODE_RIGHT_WEAPON_PRIMARY, false);
            }
        }

        note("step timer");
        EXPECT_TRUE(runUntil([] { return mapVar(CONTENT_MVAR_TIMER_FIRED) == 1; }))
            << "the door's timed event did not fire";

        note("step combat");
        Object *raider = scenario.foe;
        EXPECT_TRUE(runUntil([&] {
            return raider == nullptr || critterIsDead(raider) || critterIsDead(gDude)
                || (raider->data.critter.maneuver & CRITTER_MANEUVER_FLEEING) != 0;
        })) << "the fight did not end with a death or a flight";
        EXPECT_TRUE(runUntil([] { return (gCombatState & COMBAT_STATE_RUNNING) == 0; }));

        note("step view");
        tileSetCenter(gDude->tile, TILE_SET_CENTER_REFRESH_WINDOW);
        tileWindowRefresh();
        *view = mView;

        note("step exit");
        std::string haven = mapSnapshot();
        EXPECT_FALSE(critterIsDead(gDude));
        reg_anim_begin(ANIMATION_REQUEST_RESERVED);
        animationRegisterMoveToTile(gDude, CONTENT_EXIT_TILE, 0, -1, 0);
        reg_anim_end();
        EXPECT_TRUE(runUntil([] { return std::string(gMapHeader.name) == CONTENT_CELLAR_FILE; }))
            << "the exit grid did not lead to the second map";
        EXPECT_TRUE(runUntil([] { return animationIsBusy(gDude) == 0; }));

        note("step reload");
        std::string cellar = mapSnapshot();
        EXPECT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
        frame();
        EXPECT_EQ(mapSnapshot(), haven) << "the first map's saved state differs";
        EXPECT_EQ(mapLoadByName(CONTENT_CELLAR_FILE), 0);
        frame();
        EXPECT_EQ(mapSnapshot(), cellar) << "the second map's saved state differs";

        note("step end");
        tickersRemove(scenarioFrame);
        scriptsSetSeamProbe(nullptr);
        gScenario = nullptr;
        stopWorld();
        return scenario.trace;
    }
};

std::string joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines) {
        text += line + "\n";
    }
    return text;
}

bool updatingGoldens()
{
    const char *update = getenv("ASHVALE_UPDATE_GOLDENS");
    return update != nullptr && strcmp(update, "1") == 0;
}

constexpr const char *kChildOutput = "ASHVALE_SCENARIO_OUTPUT";  // where a child writes
constexpr const char *kChildForm = "ASHVALE_SCENARIO_FORM";      // "folder" or "archive"
constexpr const char *kChildView = "ASHVALE_SCENARIO_VIEW";      // "<width>x<height>"

// Runs in a fresh process only (the scenario test starts it): the generator keeps a table
// entry that no seed resets, so two runs in one process draw differently. Writes the trace,
// then the frame drawn.
TEST_F(WorldScenarioTest, DISABLED_PlayInAFreshProcess)
{
    const char *output = getenv(kChildOutput);
    const char *form = getenv(kChildForm);
    const char *view = getenv(kChildView);
    ASSERT_NE(output, nullptr);
    ASSERT_NE(form, nullptr);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(sscanf(view, "%dx%d", &mViewWidth, &mViewHeight), 2);
    mView.assign((size_t)mViewWidth * mViewHeight, 0);
    std::vector<unsigned char> frame;
    std::string trace = joined(play(strcmp(form, "archive") == 0, &frame));
    std::vector<unsigned char> bytes(trace.begin(), trace.end());
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    FILE *file = fopen(output, "wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

struct ChildRun {
    const char *form;
    int width;
    int height;
    std::string trace;
    std::vector<unsigned char> frame;
};

// Fills the run's trace and frame from a fresh process; false when the child failed.
bool playInChild(ChildRun &run, const std::string &output)
{
    // The child runs its one test whatever shard of the suite the parent is.
    std::string command = std::string("env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX ")
        + kChildOutput + "='" + output + "' " + kChildForm + "=" + run.form + " " + kChildView + "="
        + std::to_string(run.width) + "x" + std::to_string(run.height) + " /proc/"
        + std::to_string(getpid())
        + "/exe --gtest_also_run_disabled_tests"
          " --gtest_filter=WorldScenarioTest.DISABLED_PlayInAFreshProcess >'"
        + output + ".log' 2>&1";
    std::vector<unsigned char> bytes;
    size_t frameSize = (size_t)run.width * run.height;
    if (system(command.c_str()) != 0 || (bytes = readFileBytes(output)).size() < frameSize) {
        std::vector<unsigned char> log = readFileBytes(output + ".log");
        ADD_FAILURE() << "the " << run.form << " run failed:\n"
                      << std::string(log.begin(), log.end());
        return false;
    }
    size_t traceSize = bytes.size() - frameSize;
    run.trace.assign(bytes.begin(), bytes.begin() + (long)traceSize);
    run.frame.assign(bytes.begin() + (long)traceSize, bytes.end());
    return true;
}

// The scenario from the folder and from the archive, each in a fresh process: the same trace
// byte for byte, equal to the golden one, and the map view after the fight equal to the golden
// frames at both sizes.
TEST_F(WorldScenarioTest, RunsTheSameTwiceAndMatchesItsGoldens)
{
    ChildRun runs[] = { { "folder", 640, 480, "", {} }, { "archive", 640, 480, "", {} },
        { "archive", 1920, 1080, "", {} } };
    for (ChildRun &run : runs) {
        ASSERT_TRUE(playInChild(
            run, mDir.file(std::string("run-") + run.form + "-" + std::to_string(run.width))));
    }
    EXPECT_EQ(runs[0].trace, runs[1].trace) << "the folder and the archive runs differ";
    EXPECT_TRUE(runs[0].frame == runs[1].frame) << "the two runs drew differently";
    EXPECT_EQ(runs[1].trace, runs[2].trace) << "the view size changed the run";

    std::string golden = std::string(ASHVALE_GOLDEN_DIR) + "/world";
    if (updatingGoldens()) {
        std::filesystem::create_directories(golden);
        FILE *file = fopen((golden + "/scenario_trace.txt").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(runs[0].trace.data(), 1, runs[0].trace.size(), file);
        fclose(file);
    } else {
        std::vector<unsigned char> expected = readFileBytes(golden + "/scenario_trace.txt");
        EXPECT_EQ(runs[0].trace, std::string(expected.begin(), expected.end()))
            << "the trace differs from tests/golden/world/scenario_trace.txt";
    }
    for (const ChildRun *run : { &runs[1], &runs[2] }) {
        expectGolden(
            "world/haven_" + std::to_string(run->width) + "x" + std::to_string(run->height),
            run->frame.data(), run->width, run->height, run->width, &kitPalette());
    }
}

}  // namespace
