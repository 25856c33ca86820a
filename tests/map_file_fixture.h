/*
 * SetUp builds the world from the bottom up: search path, art and prototypes first, then the
 * display, the seam table and the script list, and the map module last. A test then makes object
 * records with the builder methods, puts them into a map from basicMap, writes it with writeMap
 * and loads it through the engine. Results are read back through mapObjects and findByPid, or from
 * the lists that the two probe callbacks fill. Engine state is global, so TearDown has to undo
 * what SetUp changed before the next test runs.
 */
#pragma once
// A small world for the map tests: art, prototypes, map.msg and a scripts list in a temp folder,
// the map's squares under the grid, the patches folder on the search path, the world map's seam
// table (40 maps, a few with areas, one random-encounter map), and the map module started with
// an empty map. Map files are built with the map writer into "MAPS\".
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db.h"
#include "frm_writer.h"
#include "game_mouse.h"
#include "map.h"
#include "map_world_fixture.h"
#include "map_writer.h"
#include "queue.h"
#include "scripts.h"
#include "worldmap.h"

class MapFileFixture : public MapWorldFixture {
protected:
    static constexpr int kMiddle = MAP_START_TILE;
    static constexpr int kMapCount = 40;
    static constexpr int kArena = 1;      // area 1
    static constexpr int kCave = 2;       // area 1
    static constexpr int kTown = 5;       // area 2
    static constexpr int kEncounter = 6;  // in no area, never saved
    static constexpr int kNoBodies = 7;   // its dead bodies do not age
    static constexpr int kMaxHitPoints = 1000;
    // The value follows from the order in which SetUp adds misc prototypes: type 5 in the top
    // byte, number 4 below it.
    static constexpr int kBloodPid = 0x5000004;
    static constexpr int kBloodFrames = 10;
    // Game time counts tenths of a second: 24 * 60 * 60 * 10 = 864000, and an hour is 3600 * 10 =
    // 36000.
    static constexpr int kDay = 864000;
    static constexpr int kHour = 36000;

    void SetUp() override
    {
        MapWorldFixture::SetUp();
        // The settings object is global, so the old folder is kept here for TearDown to put back.
        mPatches = settings.system.master_patches;
        settings.system.master_patches = "patches";
        mapMakeMapsDirectory();
        ASSERT_EQ(dbOpen(nullptr, 0, "patches", 0), 0);

        FrmFrame frame = frmPatternFrame(4, 4);
        mCritterArt = addCritterArt(frame);
        mItemArt = addArt(OBJ_TYPE_ITEM, frame);
        mSceneryArt = addArt(OBJ_TYPE_SCENERY, frame);
        mGridArt = addArt(OBJ_TYPE_MISC, frame);
        // The blood art is one direction of ten identical frames. It is listed and written by
        // hand, so its index is taken as the last entry of the misc list, right after the push.
        std::vector<FrmFrame> frames(kBloodFrames, frame);
        mArtLists[OBJ_TYPE_MISC].push_back("blood.frm");
        mDir.write("art/misc/blood.frm", frmBuild(frmSingleDirection(frames)).bytes);
        mBloodArt = (int)mArtLists[OBJ_TYPE_MISC].size() - 1;

        mArmorPid = addProto(PROTO_TYPE_ITEM, subtypeProto(ITEM_TYPE_ARMOR));
        mContainerPid = addProto(PROTO_TYPE_ITEM, subtypeProto(ITEM_TYPE_CONTAINER));
        mDoorPid = addProto(PROTO_TYPE_SCENERY, subtypeProto(SCENERY_TYPE_DOOR));
        mLadderUpPid = addProto(PROTO_TYPE_SCENERY, subtypeProto(SCENERY_TYPE_LADDER_UP));
        mLadderDownPid = addProto(PROTO_TYPE_SCENERY, subtypeProto(SCENERY_TYPE_LADDER_DOWN));
        mCritterPid = addProto(PROTO_TYPE_CRITTER, critterProto(0, 0));
        mHardyPid = addProto(PROTO_TYPE_CRITTER, critterProto(0x200, 0));
        mKeepsItemsPid = addProto(PROTO_TYPE_CRITTER, critterProto(0x40 | 0x800, 0));
        // Three filler prototypes take misc numbers 1 to 3, so that the blood prototype becomes
        // number 4. The check below fails if another misc prototype is added before it.
        for (int line = 1; line < 4; line++) {
            addProto(PROTO_TYPE_MISC, ProFixture());
        }
        ProFixture blood;
        blood.fid = buildFid(OBJ_TYPE_MISC, mBloodArt, 0, 0, 0);
        EXPECT_EQ(addProto(PROTO_TYPE_MISC, blood), kBloodPid);

        mDir.write("text/english/game/map.msg",
            "{100}{}{No such map:}\n{200}{}{Start}\n{216}{}{Town, level 2}\n{1501}{}{Hills}\n"
            "{1502}{}{Town}\n");
        mDir.write("scripts/scripts.lst", "area.int\nnone.int\n");

        start(mBuffer.data(), 640, 380, _square);
        gDude->fid = buildFid(OBJ_TYPE_CRITTER, mCritterArt, 0, 0, 0);

        mMapNames.clear();
        mMaps.clear();
        for (int map = 0; map < kMapCount; map++) {
            mMapNames.push_back("M" + std::to_string(map) + ".MAP");
        }
        mMapNames[kArena] = "ARENA.MAP";
        mMapNames[kCave] = "CAVE.MAP";
        mMapNames[kTown] = "TOWN.MAP";
        mMapNames[kEncounter] = "ENCOUNTR.MAP";
        mMapNames[kNoBodies] = "CRYPT.MAP";
        // The entries are built from c_str() pointers, so this loop runs only after all names are
        // final; a later push_back or assignment could move the text. Map 2 gets area 1, saved and
        // ageing bodies; map 6 gets area -1 and is not saved; map 7 gets area -1, is saved, and
        // its bodies do not age.
        for (int map = 0; map < kMapCount; map++) {
            int area = map == kArena || map == kCave ? 1 : (map == kTown ? 2 : -1);
            mMaps.push_back({ mMapNames[map].c_str(), area, map != kEncounter, map != kNoBodies });
        }
        wmSetSeamMaps(mMaps.data(), (int)mMaps.size());
        gWorldmapCalls.clear();
        wmSetSeamProbe(recordWorldmapCall);
        gScriptCalls.clear();
        scriptsSetSeamProbe(recordScriptCall);

        _scr_remove_all_force();
        ASSERT_EQ(_scr_header_load(), 0);
        ASSERT_EQ(scriptsLoadScriptsList(), 0);
        gScriptsEnabled = true;
        // The clock, the map header and the map's script id are globals that an earlier test may
        // have changed, so they get known values before the map module starts.
        gameTimeSetTime(kDay);
        gMapHeader = MapHeader();
        gMapSid = -1;
        _map_init();
    }

    void TearDown() override
    {
        // The map is emptied while the scripts, the seam table and the search path are still in
        // place. The base class is torn down last because SetUp started it first.
        isoDisable();
        mapNewMap();
        _map_exit();
        _scr_remove_all_force();
        queueExit();
        scriptsFreeScriptsList();
        gScriptsEnabled = false;
        gMapSid = -1;
        gMapTransition = MapTransition {};
        mapSetEnteringLocation(-1, -1, -1);
        scriptsSetSeamProbe(nullptr);
        wmSetSeamProbe(nullptr);
        wmSetSeamMaps(nullptr, 0);
        gameMouseSetCursor(GAME_MOUSE_CURSOR_NONE);
        dbExit();
        settings.system.master_patches = mPatches;
        MapWorldFixture::TearDown();
    }

    // Critter prototype words: flags, base stats (maximum hit points kMaxHitPoints), kill type.
    static ProFixture critterProto(int flags, int killType)
    {
        ProFixture fixture;
        fixture.dataWords.assign(PRO_FIXTURE_CRITTER_WORDS, 0);
        fixture.dataWords[0] = flags;
        // Word 0 holds the flags and the base stats start at word 1, so stat 7, the maximum hit
        // points, is word 8.
        fixture.dataWords[1 + 7] = kMaxHitPoints;
        fixture.dataWords[91] = killType;
        return fixture;
    }

    // The default tile of -1 suits an item that lies inside a container rather than on the map.
    ObjectRecordFixture armor(int tile = -1)
    {
        ObjectRecordFixture record;
        record.id = mNextId++;
        record.tile = tile;
        record.pid = mArmorPid;
        record.fid = buildFid(OBJ_TYPE_ITEM, mItemArt, 0, 0, 0);
        record.typeWords = { 0 };
        return record;
    }

    // Only the prototype and the contents differ from armor. Contents built in the call take their
    // ids first: in a new fixture, container(tile, { armor(), armor() }) numbers the items 100 and
    // 101 and the container 102.
    ObjectRecordFixture container(int tile, std::vector<ObjectRecordFixture> contents)
    {
        ObjectRecordFixture record = armor(tile);
        record.pid = mContainerPid;
        record.contents = contents;
        return record;
    }

    ObjectRecordFixture door(int tile, int doorFlags = 0)
    {
        ObjectRecordFixture record;
        record.id = mNextId++;
        record.tile = tile;
        record.pid = mDoorPid;
        record.fid = buildFid(OBJ_TYPE_SCENERY, mSceneryArt, 0, 0, 0);
        record.typeWords = { 0, doorFlags };
        return record;
    }

    // words: the ladder's words after the flags word, as the file's version stores them.
    ObjectRecordFixture ladder(int tile, int pid, std::vector<int> words)
    {
        ObjectRecordFixture record = door(tile);
        record.pid = pid;
        // This drops the door's two words, leaving the flags word alone before the given ones:
        // words { a, b } end as { 0, a, b }.
        record.typeWords = { 0 };
        record.typeWords.insert(record.typeWords.end(), words.begin(), words.end());
        return record;
    }

    // Fleeing; results: 0 alive, 0x80 dead.
    ObjectRecordFixture critter(int tile, int hitPoints, int results = 0, int pid = 0)
    {
        ObjectRecordFixture record;
        record.id = mNextId++;
        record.tile = tile;
        // A pid of 0 selects the ordinary critter prototype.
        record.pid = pid != 0 ? pid : mCritterPid;
        record.fid = buildFid(OBJ_TYPE_CRITTER, mCritterArt, 0, 0, 0);
        // Of these eleven words, index 2 holds the fleeing state, index 4 the results and index 8
        // the hit points.
        record.typeWords = { 0, 0, 0x04, 0, results, 0, 1, -1, hitPoints, 0, 0 };
        return record;
    }

    // The exit leads to kMiddle on the destination map.
    ObjectRecordFixture exitGrid(int tile, int destinationMap)
    {
        ObjectRecordFixture record;
        record.id = mNextId++;
        record.tile = tile;
        record.pid = OBJECT_PID_EXIT_GRID_FIRST;
        record.fid = buildFid(OBJ_TYPE_MISC, mGridArt, 0, 0, 0);
        record.flags = OBJECT_FLAT;
        record.typeWords = { 0, destinationMap, kMiddle, 0, 0 };
        return record;
    }

    // A map of the seam table with squares on elevation 0 only.
    MapFixture basicMap(int map)
    {
        MapFixture fixture;
        fixture.name = mMapNames[map];
        fixture.flags = 0x0C;
        fixture.squares[0].assign(SQUARE_GRID_SIZE, mapSquare(1, 1));
        return fixture;
    }

    // Without a file name the map goes under its own name; giving one stores it in a file whose
    // name differs from the name inside the map.
    void writeMap(const MapFixture &map, const std::string &fileName = "")
    {
        mDir.write("MAPS/" + (fileName.empty() ? map.name : fileName), mapFileBytes(map));
    }

    // Maps are written to "MAPS/", but saved copies are looked for under the patches folder: kCave
    // gives "patches/MAPS/CAVE.SAV". The path is returned whether or not the file exists.
    std::string savedCopyPath(int map)
    {
        std::string name = mMapNames[map];
        return mDir.file("patches/MAPS/" + name.substr(0, name.find('.')) + ".SAV");
    }

    // Objects on the map other than the player and the egg.
    static std::vector<Object *> mapObjects()
    {
        // The engine holds the position of the walk, so the objects are collected first and a
        // caller can start another walk while going through the list. The pointers stay the
        // engine's and must not be used after their objects are destroyed.
        std::vector<Object *> objects;
        for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
            if (object != gDude && object != gEgg) {
                objects.push_back(object);
            }
        }
        return objects;
    }

    // Returns the first match in the engine's walk order, or null when there is none; the player
    // and the egg are not considered.
    static Object *findByPid(int pid)
    {
        for (Object *object : mapObjects()) {
            if (object->pid == pid) {
                return object;
            }
        }
        return nullptr;
    }

    // Matches the name alone, whatever the value. Calls made during SetUp after the list was
    // cleared count too.
    static int countCalls(const std::string &call)
    {
        int count = 0;
        for (const auto &entry : gWorldmapCalls) {
            count += entry.first == call ? 1 : 0;
        }
        return count;
    }

    static void recordWorldmapCall(const char *call, int value)
    {
        // The entry makes its own string from the name, so it does not depend on the caller's
        // pointer.
        gWorldmapCalls.emplace_back(call, value);
    }

    static void recordScriptCall(int sid, int proc)
    {
        gScriptCalls.emplace_back(sid, proc);
    }

    // The probes are static functions with no fixture to reach, so their lists are static too and
    // outlive each test; SetUp clears them. Being inline lets several test sources include this
    // header.
    static inline std::vector<std::pair<std::string, int>> gWorldmapCalls;
    static inline std::vector<std::pair<int, int>> gScriptCalls;

    // The size must match the 640 by 380 display that SetUp passes to start.
    std::vector<unsigned char> mBuffer = std::vector<unsigned char>(640 * 380);
    std::vector<std::string> mMapNames;
    std::vector<WorldmapSeamMap> mMaps;
    std::string mPatches;
    // Shared by the record builders, so that each record gets an id of its own.
    int mNextId = 100;
    int mCritterArt = 0;
    int mItemArt = 0;
    int mSceneryArt = 0;
    int mGridArt = 0;
    int mBloodArt = 0;
    int mArmorPid = 0;
    int mContainerPid = 0;
    int mDoorPid = 0;
    int mLadderUpPid = 0;
    int mLadderDownPid = 0;
    int mCritterPid = 0;
    int mHardyPid = 0;       // critter flag 0x200: never aged
    int mKeepsItemsPid = 0;  // critter flags 0x40 (drops nothing) and 0x800 (upright body)
};
