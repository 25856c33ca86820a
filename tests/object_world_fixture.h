/*
 * Each test gets its own temporary folder, which is the working directory before SetUp runs, so
 * relative paths such as art/items/items.lst resolve inside it. SetUp saves the globals it is
 * about to change, writes the art and wall files, then starts the art, tile and object modules in
 * that order, since later ones rely on earlier ones. Tests then put objects on hexes with the
 * place helpers and read the results from mBuffer or from levels(). TearDown shuts the modules
 * down and puts the shared globals back, so state does not leak into the next test.
 */
#pragma once
// A small world for the placement, light and query tests: art and wall prototypes written into a
// fresh folder, the grid with the map's squares, and the object store with the player and the
// egg. Objects are made bare (no prototype behind them) and placed with objectSetLocation.
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "art.h"
#include "combat.h"
#include "frm_writer.h"
#include "game.h"
#include "light.h"
#include "map.h"
#include "object.h"
#include "perk.h"
#include "pro_writer.h"
#include "proto.h"
#include "settings.h"
#include "temp_dir.h"
#include "tile.h"
#include "video.h"

class ObjectWorldTest : public testing::Test {
public:
    // Position (row, step) of a light wedge: row steps in direction wedge + 1, then step steps
    // in direction wedge.
    static int wedgeTile(int origin, int wedge, int row, int step)
    {
        // The modulo wraps the last wedge: for wedge 5, row 2, step 3 the walk is two hexes in
        // direction 0, then three in direction 5.
        int rowStart = tileGetTileInDirection(origin, (wedge + 1) % 6, row);
        return tileGetTileInDirection(rowStart, wedge, step);
    }

protected:
    static constexpr int kMiddle = 20100;  // row 100, column 100
    static constexpr int kWindowWidth = 640;
    static constexpr int kWindowHeight = 380;

    // Art indexes by type, as the lists below name them.
    static constexpr int kBoxArt = 0;    // items: three frames 10x8, 12x10, 14x12
    // These indexes are positions in the lists built by writeArt, so reordering a list there means
    // changing the constants too.
    static constexpr int kHoledArt = 1;  // items: 8x8, pixel (0, 0) transparent
    static constexpr int kBigArt = 2;    // items: 64x64
    static constexpr int kEggArt = 2;    // interface

    // Wall prototypes, one per orientation; kWallPids[i] carries kWallFlags[i].
    static constexpr int kWallFlags[6] = { 0, WALL_ORIENTATION_08000000, WALL_ORIENTATION_10000000,
        WALL_ORIENTATION_20000000, WALL_ORIENTATION_40000000, WALL_ORIENTATION_80000000 };
    // The order must match kWallFlags, as writeWalls pairs both arrays by index and names the file
    // for pid 0x3000001 p1.pro, the first line of walls.lst.
    static constexpr int kWallPids[6] = { 0x3000001, 0x3000002, 0x3000003, 0x3000004, 0x3000005,
        0x3000006 };

    void SetUp() override
    {
        // The whole settings block is copied before the two edits below, so TearDown can restore
        // it in one assignment.
        mSystem = settings.system;
        settings.system.art_cache_size = 8;
        settings.system.language = "english";
        mGuyNum = _art_obrin_guy_num;
        // The wall pids are the same in every test while their files are written anew, so
        // prototypes are dropped both here and in TearDown.
        _proto_remove_all();
        writeArt();
        writeWalls();
        // The lists must already be on disk here, hence writeArt first.
        ASSERT_EQ(artInit(), 0);
        // Index 0 is the one critter that writeArt lists.
        _art_obrin_guy_num = 0;

        mSquares.assign(3, TileData());
        for (int elevation = 0; elevation < 3; elevation++) {
            for (int &square : mSquares[elevation].squares) {
                // Both 16-bit halves of a square hold the empty tile id, so the map starts with no
                // square art at all.
                square = SQUARE_EMPTY_TILE << 16 | SQUARE_EMPTY_TILE;
            }
            // These point into the vector's storage, so mSquares must not be resized after this.
            mSquarePointers[elevation] = &mSquares[elevation];
        }
        gElevation = 0;
        tileInit(mSquarePointers, SQUARE_GRID_WIDTH, SQUARE_GRID_HEIGHT, HEX_GRID_WIDTH,
            HEX_GRID_HEIGHT, mBuffer.data(), kWindowWidth, kWindowHeight, kWindowWidth, nullptr);
        ASSERT_EQ(objectsInit(mBuffer.data(), kWindowWidth, kWindowHeight, kWindowWidth), 0);
        mCombatState = gCombatState;
        mScreen = _scr_size;
        mAmbient = lightGetAmbientIntensity();
    }

    void TearDown() override
    {
        // Reverse of the start order: objects go before the art they refer to.
        objectsExit();
        artExit();
        _proto_remove_all();
        perksReset();
        lightSetAmbientIntensity(mAmbient, false);
        gCombatState = mCombatState;
        // This and gMapTransition are cleared to fixed values, not restored from a saved copy.
        _game_user_wants_to_quit = 0;
        _scr_size = mScreen;
        gMapTransition = MapTransition {};
        _art_obrin_guy_num = mGuyNum;
        settings.system = mSystem;
    }

    static int fid(int type, int index)
    {
        return buildFid(type, index, 0, 0, 0);
    }

    // A bare object of that art on a hex; pid -1 unless given.
    Object *place(int artFid, int tile, int elevation = 0, unsigned int flags = 0, int pid = -1)
    {
        // Creation gets pid -1, and the real pid and flags are filled in before objectSetLocation
        // so that placement already sees them. The checks are EXPECT because gtest's ASSERT macros
        // need a function returning void.
        Object *object = nullptr;
        EXPECT_EQ(objectCreateWithFidPid(&object, artFid, -1), 0);
        object->pid = pid;
        object->flags |= flags;
        EXPECT_EQ(objectSetLocation(object, tile, elevation, nullptr), 0);
        return object;
    }

    Object *placeWall(int orientation, int tile, int elevation = 0, unsigned int flags = 0)
    {
        // The orientation is an index from 0 to 5, not a flag value: 2 gives pid 0x3000003, whose
        // prototype carries WALL_ORIENTATION_10000000.
        return place(fid(OBJ_TYPE_WALL, 0), tile, elevation, flags, kWallPids[orientation]);
    }

    // A lit object that draws nothing and shades no other light; it spreads once placed.
    Object *placeLight(int tile, int radius, int intensity, int elevation = 0)
    {
        Object *light = nullptr;
        // The misc list has a single entry, so index 9 names no art and there is no frame to draw.
        EXPECT_EQ(objectCreateWithFidPid(&light, fid(OBJ_TYPE_MISC, 9), -1), 0);
        light->flags |= OBJECT_LIGHT_THROUGH;
        objectSetLight(light, radius, intensity, nullptr);
        EXPECT_EQ(objectSetLocation(light, tile, elevation, nullptr), 0);
        return light;
    }

    static std::vector<int> levels(int elevation)
    {
        // Indexed by hex number, so two snapshots can be compared whole or hex by hex.
        std::vector<int> result(HEX_GRID_SIZE);
        for (int tile = 0; tile < HEX_GRID_SIZE; tile++) {
            result[tile] = lightGetTrueTileIntensity(elevation, tile);
        }
        return result;
    }

    static FrmFrame solidFrame(int width, int height)
    {
        return frmPatternFrame(width, height);
    }

    TempDir mDir;
    // Must follow mDir, whose path it reads; members are destroyed in reverse, so this one ends
    // while mDir still exists.
    ScopedChdir mChdir { mDir.path() };
    std::vector<TileData> mSquares;
    TileData *mSquarePointers[3] = {};
    // One byte per pixel with a pitch equal to the width: pixel (x, y) is at y * 640 + x.
    std::vector<unsigned char> mBuffer = std::vector<unsigned char>(kWindowWidth * kWindowHeight);

private:
    void writeList(const char *folder, const std::vector<std::string> &names)
    {
        mDir.write(std::string("art/") + folder + "/" + folder + ".lst", artListBuild(names));
    }

    void writeFrm(const std::string &path, const std::vector<FrmFrame> &frames, int shiftX = 0,
        int shiftY = 0)
    {
        FrmSpec spec = frmSingleDirection(frames);
        // All six directions share the same shift, so an object's facing does not move its art.
        for (int direction = 0; direction < 6; direction++) {
            spec.xShifts[direction] = shiftX;
            spec.yShifts[direction] = shiftY;
        }
        mDir.write(path, frmBuild(spec).bytes);
    }

    void writeArt()
    {
        const char *none[] = { "inven", "heads", "backgrnd", "mervane", "tiles" };
        for (const char *folder : none) {
            // These types still get a list file, just one without entries.
            writeList(folder, {});
        }
        writeList("items", { "box.frm", "holed.frm", "big.frm" });
        writeFrm("art/items/box.frm", { solidFrame(10, 8), solidFrame(12, 10), solidFrame(14, 12) },
            3, -2);
        FrmFrame holed = solidFrame(8, 8);
        holed.pixels[0] = 0;
        writeFrm("art/items/holed.frm", { holed });
        writeFrm("art/items/big.frm", { solidFrame(64, 64) });
        writeList("critters", { "qmbase" });
        writeFrm("art/critters/qmbaseaa.frm", { solidFrame(20, 40) });
        writeList("scenery", { "rock.frm" });
        writeFrm("art/scenery/rock.frm", { solidFrame(32, 32) });
        writeList("walls", { "wall.frm" });
        writeFrm("art/walls/wall.frm", { solidFrame(32, 32) });
        writeList("misc", { "grid.frm" });
        writeFrm("art/misc/grid.frm", { solidFrame(32, 16) });
        // The files a.frm and b.frm are not written; their names hold positions 0 and 1 so that
        // the egg lands on kEggArt.
        writeList("intrface", { "a.frm", "b.frm", "egg.frm" });
        writeFrm("art/intrface/egg.frm", { solidFrame(160, 160) });
    }

    void writeWalls()
    {
        std::vector<std::string> names;
        for (int index = 0; index < 6; index++) {
            ProFixture wall;
            wall.pid = kWallPids[index];
            wall.fid = fid(OBJ_TYPE_WALL, 0);
            wall.extendedFlags = kWallFlags[index];
            std::string name = "p" + std::to_string(index + 1) + ".pro";
            mDir.write("proto/walls/" + name, proFixtureBytes(wall));
            names.push_back(name);
        }
        mDir.write("proto/walls/walls.lst", proFixtureList(names));
    }

    // If an assertion ends SetUp early, gtest still calls TearDown, which then writes back the
    // initial values below for whatever was not yet saved.
    SystemSettings mSystem;
    int mGuyNum = 0;
    int mCombatState = 0;
    Rect mScreen {};
    int mAmbient = LIGHT_INTENSITY_MAX;
};
