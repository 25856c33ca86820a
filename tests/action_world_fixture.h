#pragma once
// A small world for the animation and pathfinder tests: the rules fixture (prototypes, stats,
// critters, the display monitor, misc messages) with critter, scenery and wall art, and the
// animation registry started. Critters, doors, walls and hazards are placed on hexes of
// elevation 0 by the object store's own functions.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "animation.h"
#include "art.h"
#include "frm_writer.h"
#include "rules_fixture.h"

class ActionWorldFixture : public RulesFixture {
protected:
    static constexpr int kMiddle = 20100;  // row 100, column 100
    // Critter art: the runner has standing, walking, running and, with weapon code 1, standing,
    // walking and drawing; the walker only stands and walks.
    static constexpr int kRunnerArt = 0;
    static constexpr int kWalkerArt = 1;
    static constexpr int kHazardPid = 0x20003D9;

    void SetUp() override
    {
        RulesFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        mSystem = settings.system;
        settings.system.art_cache_size = 8;
        writeArt();
        ASSERT_EQ(artInit(), 0);
        mArtStarted = true;
        ASSERT_EQ(animationInit(), 0);
    }

    void TearDown() override
    {
        animationExit();
        if (mArtStarted) {
            artExit();
        }
        settings.system = mSystem;
        RulesFixture::TearDown();
    }

    static int critterFid(int art, int weaponCode = 0)
    {
        return buildFid(OBJ_TYPE_CRITTER, art, 0, weaponCode, 0);
    }

    // A critter with its own prototype (kill and body type) and the art given.
    Object *critterAt(int tile, int art = kRunnerArt, int killType = 0, int bodyType = 0)
    {
        int pid = addCritterProto(0, killType);
        Proto *proto;
        EXPECT_EQ(protoGetProto(pid, &proto), 0);
        proto->critter.data.bodyType = bodyType;
        Object *critter = placeCritter(pid, tile);
        critter->fid = critterFid(art);
        return critter;
    }

    // A bare object of that art type; pid -1 unless given.
    Object *objectAt(int tile, int type, unsigned int flags = 0, int pid = -1)
    {
        Object *object = nullptr;
        EXPECT_EQ(objectCreateWithFidPid(&object, buildFid(type, 0, 0, 0, 0), -1), 0);
        object->pid = pid;
        object->flags |= flags;
        EXPECT_EQ(objectSetLocation(object, tile, 0, nullptr), 0);
        return object;
    }

    Object *wallAt(int tile)
    {
        return objectAt(tile, OBJ_TYPE_WALL);
    }

    // One of the four hazard scenery pieces; it does not block.
    Object *hazardAt(int tile, int which = 0)
    {
        return objectAt(tile, OBJ_TYPE_SCENERY, OBJECT_NO_BLOCK, kHazardPid + which);
    }

    Object *doorAt(int tile, bool walkThrough, bool locked)
    {
        if (mDoorPids[walkThrough] == 0) {
            ProFixture fixture;
            fixture.fid = buildFid(OBJ_TYPE_SCENERY, 0, 0, 0, 0);
            fixture.subtype = SCENERY_TYPE_DOOR;
            fixture.dataWords = { walkThrough ? 0x04 : 0, 0 };
            mDoorPids[walkThrough] = addProto(PROTO_TYPE_SCENERY, fixture);
        }
        Object *door = nullptr;
        EXPECT_EQ(objectCreateWithPid(&door, mDoorPids[walkThrough]), 0);
        EXPECT_EQ(objectSetLocation(door, tile, 0, nullptr), 0);
        if (locked) {
            door->data.scenery.doorFlags |= OBJECT_LOCKED;
        }
        return door;
    }

    static int step(int tile, int rotation, int count = 1)
    {
        return tileGetTileInDirection(tile, rotation, count);
    }

    // The hexes of a walk of directions ("0123") from a hex, the start left out.
    static std::vector<int> walk(int tile, const std::string &directions)
    {
        std::vector<int> tiles;
        for (char direction : directions) {
            tile = step(tile, direction - '0');
            tiles.push_back(tile);
        }
        return tiles;
    }

    static std::string directions(const unsigned char *path, int length)
    {
        std::string text;
        for (int index = 0; index < length; index++) {
            text += (char)('0' + path[index]);
        }
        return text;
    }

private:
    void writeFrames(const std::string &path)
    {
        mDir.write(path, frmBuild(frmSingleDirection({ frmPatternFrame(8, 8) })).bytes);
    }

    void writeArt()
    {
        static const char *kFolders[OBJ_TYPE_COUNT] = { "items", "critters", "scenery", "walls",
            "tiles", "misc", "intrface", "inven", "heads", "backgrnd", "mervane" };
        std::vector<std::string> lists[OBJ_TYPE_COUNT];
        lists[OBJ_TYPE_CRITTER] = { "runner", "walker" };
        lists[OBJ_TYPE_SCENERY] = { "door.frm" };
        lists[OBJ_TYPE_WALL] = { "wall.frm" };
        for (int type = 0; type < OBJ_TYPE_COUNT; type++) {
            mDir.write(std::string("art/") + kFolders[type] + "/" + kFolders[type] + ".lst",
                artListBuild(lists[type]));
        }
        for (const char *code : { "aa", "ab", "at", "da", "db", "dc" }) {
            writeFrames(std::string("art/critters/runner") + code + ".frm");
        }
        for (const char *code : { "aa", "ab" }) {
            writeFrames(std::string("art/critters/walker") + code + ".frm");
        }
        writeFrames("art/scenery/door.frm");
        writeFrames("art/walls/wall.frm");
    }

    SystemSettings mSystem;
    bool mArtStarted = false;
    int mDoorPids[2] = {};
};
