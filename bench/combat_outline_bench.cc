/*
 * Times switching on combat outlines for a crowded map, and separately the view refresh that this
 * includes. The world writes its own art and player proto into a temporary folder and makes that
 * the working folder, because the loaders are given no path. It then starts art, tiles and objects
 * in that order, scatters walls and critters, and turns on target highlighting. Its destructor
 * undoes this while the folder still exists. Both benchmarks use the same layout, so their times
 * can be compared.
 */
#include <filesystem>
#include <fstream>
#include <random>
#include <stdlib.h>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "art.h"
#include "combat.h"
#include "frm_writer.h"
#include "game_mouse.h"
#include "object.h"
#include "pro_writer.h"
#include "proto.h"
#include "settings.h"
#include "stat.h"
#include "tile.h"

static constexpr int VIEW_WIDTH = 640;
static constexpr int VIEW_HEIGHT = 380;
static constexpr int CRITTER_COUNT = 100;
static constexpr int WALL_COUNT = 60;
static constexpr int MAX_DISTANCE = 40;
static constexpr int MIDDLE = 100 * HEX_GRID_WIDTH + 100;
// The object type sits in the top byte and the proto number below it; number 1 matches the single
// line of critters.lst.
static constexpr int PLAYER_PID = (PROTO_TYPE_CRITTER << 24) | 1;
static constexpr int PLAYER_PERCEPTION = 6;

// The player in the middle of a floored map view, 100 hostile critters and 60 walls scattered
// up to 40 hexes around, so some lines of fire are clear and some are blocked. The art lives in
// a folder removed at exit.
class OutlineBenchWorld {
public:
    OutlineBenchWorld()
    {
        char pattern[] = "/tmp/combat_outline_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            abort();
        }
        mFolder = pattern;
        mPrevious = std::filesystem::current_path();
        // Must come before the writes and artInit, since the art and proto paths below are
        // relative.
        std::filesystem::current_path(mFolder);
        writeArt();
        writePlayerProto();
        if (artInit() != 0) {
            abort();
        }
        for (int elevation = 0; elevation < 3; elevation++) {
            // The pointers lead into this object's own members, which outlive the tileExit call
            // because members are destroyed after the destructor body.
            mSquarePointers[elevation] = &mSquares[elevation];
            for (int &square : mSquares[elevation].squares) {
                square = 0;
            }
        }
        tileInit(mSquarePointers, SQUARE_GRID_WIDTH, SQUARE_GRID_HEIGHT, HEX_GRID_WIDTH,
            HEX_GRID_HEIGHT, mBuffer.data(), VIEW_WIDTH, VIEW_HEIGHT, VIEW_WIDTH, nullptr);
        if (objectsInit(mBuffer.data(), VIEW_WIDTH, VIEW_HEIGHT, VIEW_WIDTH) == -1) {
            abort();
        }
        // Done after objectsInit, as gDude is dereferenced here. The pid ties the player to the
        // proto written above, and team 0 sets the player apart from the critters, which get team
        // 1.
        gDude->fid = buildFid(OBJ_TYPE_CRITTER, 0, 0, 0, 0);
        gDude->pid = PLAYER_PID;
        gDude->flags &= ~OBJECT_HIDDEN;
        gDude->data.critter.team = 0;
        if (objectSetLocation(gDude, MIDDLE, 0, nullptr) == -1) {
            abort();
        }
        // Walls go first, so the critters are then scattered over the hexes the walls left free.
        place(OBJ_TYPE_WALL, WALL_COUNT);
        place(OBJ_TYPE_CRITTER, CRITTER_COUNT);
        // This setting is global, so the old value is kept for the destructor to put back.
        mHighlight = settings.preferences.target_highlight;
        settings.preferences.target_highlight = 2;
        gameMouseSetMode(GAME_MOUSE_MODE_CROSSHAIR);
    }

    ~OutlineBenchWorld()
    {
        // The mouse leaves crosshair mode while the objects and art it may refer to still exist.
        gameMouseSetMode(GAME_MOUSE_MODE_MOVE);
        settings.preferences.target_highlight = mHighlight;
        objectsExit();
        _proto_remove_all();
        tileExit();
        artExit();
        std::filesystem::current_path(mPrevious);
        std::filesystem::remove_all(mFolder);
    }

    // After the outlines are on: true when some critters are in clear sight (kind 1) and some
    // are seen behind walls (kind 32), so both paths are timed.
    static bool outlinesMixed()
    {
        Object **list = nullptr;
        int count = objectListCreate(-1, 0, OBJ_TYPE_CRITTER, &list);
        int clear = 0;
        int behind = 0;
        for (int index = 0; index < count; index++) {
            // Other outline bits are masked off so that only the kind is compared; each comparison
            // adds 0 or 1.
            unsigned int kind = list[index]->outline & OUTLINE_TYPE_MASK;
            clear += kind == 1;
            behind += kind == 32;
        }
        // The list is handed back only when the count says one was made; an empty or failed result
        // leaves nothing to free.
        if (count > 0) {
            objectListFree(list);
        }
        return clear > 0 && behind > 0;
    }

private:
    static void writeFile(const std::string &path, const std::vector<unsigned char> &bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary)
            .write((const char *)bytes.data(), (std::streamsize)bytes.size());
    }

    // Perception 6: walls hide the critters beyond 30 hexes.
    static void writePlayerProto()
    {
        ProFixture player;
        player.pid = PLAYER_PID;
        player.dataWords.assign(PRO_FIXTURE_CRITTER_WORDS, 0);
        // Word 0 comes before the stats, so a stat's word is its number plus one. The remaining
        // words stay zero.
        player.dataWords[1 + STAT_PERCEPTION] = PLAYER_PERCEPTION;
        writeFile("proto/critters/player.pro", proFixtureBytes(player));
        // A plain stream does not create folders, so this relies on writeFile having just made
        // proto/critters.
        std::ofstream("proto/critters/critters.lst") << "player.pro\n";
    }

    // One critter, one wall and one floor; the other kinds' lists are empty.
    static void writeArt()
    {
        // Indexed by object type, so the order must follow the OBJ_TYPE values.
        const char *folders[OBJ_TYPE_COUNT] = { "items", "critters", "scenery", "walls", "tiles",
            "misc", "intrface", "inven", "heads", "backgrnd", "mervane" };
        for (int type = 0; type < OBJ_TYPE_COUNT; type++) {
            std::vector<std::string> names;
            if (type == OBJ_TYPE_CRITTER) {
                // Critters are listed by a base name without an extension, while the frame file
                // written below is c0aa.frm; walls and tiles are listed by their full file name.
                names.push_back("c0");
            } else if (type == OBJ_TYPE_WALL) {
                names.push_back("w0.frm");
            } else if (type == OBJ_TYPE_TILE) {
                names.push_back("t0.frm");
            }
            writeFile(std::string("art/") + folders[type] + "/" + folders[type] + ".lst",
                artListBuild(names));
        }
        writeFile("art/critters/c0aa.frm",
            frmBuild(frmSingleDirection({ frmPatternFrame(40, 72, 6) })).bytes);
        writeFile("art/walls/w0.frm",
            frmBuild(frmSingleDirection({ frmPatternFrame(80, 100, 3) })).bytes);
        writeFile(
            "art/tiles/t0.frm", frmBuild(frmSingleDirection({ frmPatternFrame(80, 36, 1) })).bytes);
    }

    void place(int type, int count)
    {
        // Fixed seeds repeat the same layout on every run of a build, and separate seeds keep
        // critters from drawing the same positions as the walls.
        std::mt19937 random(type == OBJ_TYPE_WALL ? 5 : 9);
        // Only a successful placement counts, so rejected draws are tried again until exactly
        // count objects stand. The area must have enough free hexes, or the loop would not end.
        for (int placed = 0; placed < count;) {
            int tile = tileGetTileInDirection(
                MIDDLE, (int)(random() % 6), 1 + (int)(random() % MAX_DISTANCE));
            // A sideways shift of 0 to 3 hexes takes objects off the six straight lines from the
            // middle. It can also carry one too far: 40 out plus 3 the same way is 43, which the
            // next check rejects.
            tile = tileGetTileInDirection(tile, (int)(random() % 6), (int)(random() % 4));
            if (tile == MIDDLE || tileDistanceBetween(MIDDLE, tile) > MAX_DISTANCE
                || _obj_blocking_at(nullptr, tile, 0) != nullptr) {
                continue;
            }
            Object *object;
            if (objectCreateWithFidPid(&object, buildFid(type, 0, 0, 0, 0), -1) == -1
                || objectSetLocation(object, tile, 0, nullptr) == -1) {
                abort();
            }
            if (type == OBJ_TYPE_CRITTER) {
                object->data.critter.team = 1;
                object->data.critter.hitPoints = 10;
            }
            placed++;
        }
    }

    std::vector<unsigned char> mBuffer = std::vector<unsigned char>(VIEW_WIDTH * VIEW_HEIGHT);
    std::string mFolder;
    std::filesystem::path mPrevious;
    TileData mSquares[3];
    TileData *mSquarePointers[3];
    int mHighlight = 2;
};

// Outlines switched on from scratch, as when the mouse turns to the crosshair: each critter's
// line of fire, its outline built, then the whole view drawn again.
static void BM_CombatOutlineOn(benchmark::State &state)
{
    OutlineBenchWorld world;
    // This first call is untimed and lets the mix be checked before measuring.
    _combat_outline_on();
    if (!OutlineBenchWorld::outlinesMixed()) {
        state.SkipWithError("not the mix of lines of fire the benchmark is about");
        return;
    }
    for (auto _ : state) {
        // Clearing the outlines is kept out of the measured time, yet must happen on each pass so
        // that every outline is built anew.
        state.PauseTiming();
        _combat_outline_off();
        state.ResumeTiming();
        _combat_outline_on();
    }
}

BENCHMARK(BM_CombatOutlineOn)->Unit(benchmark::kMicrosecond);

// Baseline: the full map-view refresh that ends it, alone, with the outlines shown.
static void BM_CombatOutlineRefreshBaseline(benchmark::State &state)
{
    OutlineBenchWorld world;
    // Needed so that the refresh draws outlined critters, as the one inside _combat_outline_on
    // does.
    _combat_outline_on();
    for (auto _ : state) {
        tileWindowRefresh();
    }
}

BENCHMARK(BM_CombatOutlineRefreshBaseline)->Unit(benchmark::kMicrosecond);
