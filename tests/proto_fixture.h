/*
 * SetUp moves into a temporary folder, writes the message files and one list per prototype type,
 * and then calls protoInit. A test appends records with addProto, which remembers the list lines
 * in mLists; writeList puts those lines on disk. Objects made by makeObject enter an inventory
 * through give and are released by freeObject. TearDown puts back the player, the language and the
 * working folder.
 */
#pragma once
// A small world for prototype tests: a working folder with the six message files, proto.msg
// and prototype lists, a player object made by hand, and item objects to carry.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "art.h"
#include "game_movie.h"
#include "item.h"
#include "memory.h"
#include "object.h"
#include "pro_writer.h"
#include "proto.h"
#include "settings.h"
#include "temp_dir.h"

class ProtoFixture : public testing::Test {
protected:
    // Indexed by the type number that addProto shifts into a pid, so the order matters. A name
    // serves as both the folder and the stem of its list file.
    static constexpr const char *kTypeNames[PROTO_TYPE_COUNT] = { "items", "critters", "scenery",
        "walls", "tiles", "misc" };

    void SetUp() override
    {
        mChdir = std::make_unique<ScopedChdir>(mDir.path());
        // The message files are written under text/english, so the language is forced to match and
        // the old value kept for TearDown.
        mLanguage = settings.system.language;
        settings.system.language = "english";
        writeMessages();
        for (int index = 0; index < 4; index++) {
            _art_obrin_person_nums[index] = 21 + index;
        }
        _art_obrin_guy_num = 21;
        std::fill(std::begin(gGameMoviesSeen), std::end(gGameMoviesSeen), 0);

        mSavedDude = gDude;
        gDude = makeObject(PROTO_DUDE_PID);
        gDude->flags = OBJECT_FLAGS_DUDE_AND_EGG;
        for (int type = 0; type < PROTO_TYPE_COUNT; type++) {
            writeList(type);
        }
        // A failed ASSERT returns from this function only; a derived SetUp has to check
        // HasFatalFailure itself.
        ASSERT_EQ(protoInit(), 0);
    }

    void TearDown() override
    {
        protoExit();
        // Freed before the old pointer is put back, since gDude is the only handle on the object
        // made in SetUp.
        freeObject(gDude);
        gDude = mSavedDude;
        std::fill(std::begin(gGameMoviesSeen), std::end(gGameMoviesSeen), 0);
        settings.system.language = mLanguage;
        mChdir.reset();
    }

    void writeMessages()
    {
        mDir.write("text/english/game/pro_item.msg",
            "{100}{}{Knife}\n{101}{}{A sharp knife.}\n{200}{}{Crate}\n");
        mDir.write("text/english/game/pro_crit.msg",
            "{0}{}{Player text}\n{100}{}{Guard}\n{101}{}{A guard.}\n");
        mDir.write("text/english/game/pro_scen.msg", "{100}{}{Door}\n{101}{}{A door.}\n");
        mDir.write("text/english/game/pro_wall.msg", "{100}{}{Wall}\n");
        mDir.write("text/english/game/pro_tile.msg", "{100}{}{Tile}\n");
        mDir.write("text/english/game/pro_misc.msg", "{300}{}{Exit}\n{301}{}{An exit grid.}\n");
        mDir.write("text/english/game/proto.msg", "{10}{}{nothing special}\n");
    }

    // Writes the file and gives it the next line of its type's list; writeList makes it visible.
    int addProto(int type, ProFixture fixture, const std::string &comment = "")
    {
        std::vector<std::string> &lines = mLists[type];
        // Indexes start at 1: the second record of type 1 gets 0x1000002 and the file p2.pro. The
        // pid is taken before push_back, which would shift the count by one.
        int pid = (type << 24) | (int)(lines.size() + 1);
        fixture.pid = pid;
        std::string name = "p" + std::to_string(lines.size() + 1) + ".pro";
        lines.push_back(comment.empty() ? name : name + " " + comment);
        mDir.write(protoPath(pid), proFixtureBytes(fixture));
        return pid;
    }

    int addProtoAndList(int type, const ProFixture &fixture)
    {
        int pid = addProto(type, fixture);
        writeList(type);
        return pid;
    }

    std::string protoPath(int pid) const
    {
        return std::string("proto/") + kTypeNames[pidGetType(pid)] + "/p"
            + std::to_string(pidGetIndex(pid)) + ".pro";
    }

    // Passes the whole of mLists[type], so one call after several addProto calls is enough.
    void writeList(int type)
    {
        mDir.write(std::string("proto/") + kTypeNames[type] + "/" + kTypeNames[type] + ".lst",
            proFixtureList(mLists[type]));
    }

    static ProFixture itemFixture(int itemType, std::vector<int> words = {})
    {
        ProFixture fixture;
        fixture.subtype = itemType;
        fixture.dataWords = words;
        return fixture;
    }

    static ProFixture sceneryFixture(int sceneryType, std::vector<int> words = {})
    {
        ProFixture fixture;
        fixture.subtype = sceneryType;
        fixture.dataWords = words;
        return fixture;
    }

    // A record in no list, as the inventory holds them.
    static Object *makeObject(int pid, int id = -1)
    {
        Object *object = (Object *)internal_malloc(sizeof(Object));
        // Zeroing leaves the inventory empty and the flags clear; the fields where 0 could be a
        // real value get -1 below.
        memset(object, 0, sizeof(*object));
        object->id = id;
        object->tile = -1;
        object->pid = pid;
        object->cid = -1;
        object->sid = -1;
        object->scriptIndex = -1;
        return object;
    }

    static Object *give(
        Object *owner, int pid, int quantity = 1, unsigned int flags = 0, int id = -1)
    {
        Object *item = makeObject(pid, id);
        item->flags = flags;
        // A refusal fails the test but does not stop it, and the item is returned either way.
        EXPECT_EQ(itemAdd(owner, item, quantity), 0);
        return item;
    }

    static void freeObject(Object *object)
    {
        if (object != nullptr) {
            _obj_inven_free(&(object->data.inventory));
            internal_free(object);
        }
    }

    TempDir mDir;
    // Declared after mDir, so it is destroyed first even if TearDown did not reset it.
    std::unique_ptr<ScopedChdir> mChdir;
    std::string mLanguage;
    Object *mSavedDude = nullptr;
    // Line n of a type's vector belongs to the pid with index n.
    std::vector<std::string> mLists[PROTO_TYPE_COUNT];
};
