/*
 * SetUp writes the data files into a temporary folder, starts the components that read them and
 * puts the shared game state at a known point; TearDown stops them in reverse order and restores
 * the settings it changed. During a test, prototypes are added by writing a file and rewriting the
 * list of their type, and critters and items are then created from the returned pids. A pid and
 * its line in the list must agree, which mLists keeps track of.
 */
#pragma once
// A small world for the stats, traits, critters and reaction tests: a working folder with the
// message files and prototype lists, the hex grid and the object store (which make the player),
// prototypes, the display monitor with a fake font, and the rule components started.
#include <filesystem>
#include <memory>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "art.h"
#include "combat.h"
#include "critter.h"
#include "display_monitor.h"
#include "font_manager.h"
#include "game.h"
#include "game_movie.h"
#include "item.h"
#include "map.h"
#include "message.h"
#include "object.h"
#include "pro_writer.h"
#include "proto.h"
#include "queue.h"
#include "random.h"
#include "scripts.h"
#include "settings.h"
#include "skill.h"
#include "stat.h"
#include "temp_dir.h"
#include "tile.h"
#include "trait.h"

namespace rules_fixture {

inline void fakeSetCurrent(int) { }

inline void fakeDraw(unsigned char *, const char *, int, int, int) { }

inline int fakeLineHeight()
{
    return 10;
}

// One pixel per character, so the width of a text equals its length and line breaks in the monitor
// can be worked out by counting.
inline int fakeStringWidth(const char *string)
{
    return (int)strlen(string);
}

inline int fakeCharacterWidth(int)
{
    return 1;
}

inline int fakeZero()
{
    return 0;
}

inline int fakeStringZero(const char *)
{
    return 0;
}

}  // namespace rules_fixture

// Fixture to derive from. A subclass that overrides SetUp or TearDown has to call these versions
// too, base first when starting and base last when stopping.
class RulesFixture : public testing::Test {
protected:
    // Indexed by prototype type. Each name serves as both the folder and the list file, as in
    // proto/items/items.lst.
    static constexpr const char *kTypeNames[PROTO_TYPE_COUNT] = { "items", "critters", "scenery",
        "walls", "tiles", "misc" };

    void SetUp() override
    {
        // Paths such as game\misc.msg are relative, so the working folder has to change before any
        // component loads a file.
        mChdir = std::make_unique<ScopedChdir>(mDir.path());
        // Settings are global and outlive the fixture, so the old values are kept for TearDown.
        mLanguage = settings.system.language;
        settings.system.language = "english";
        mViolence = settings.preferences.violence_level;
        writeMessages();
        for (int type = 0; type < PROTO_TYPE_COUNT; type++) {
            writeList(type);
        }
        for (int index = 0; index < 4; index++) {
            _art_obrin_person_nums[index] = 21 + index;
        }
        _art_obrin_guy_num = 21;

        FontManager font = { DISPLAY_MONITOR_FONT, DISPLAY_MONITOR_FONT,
            rules_fixture::fakeSetCurrent, rules_fixture::fakeDraw, rules_fixture::fakeLineHeight,
            rules_fixture::fakeStringWidth, rules_fixture::fakeCharacterWidth,
            rules_fixture::fakeStringWidth, rules_fixture::fakeZero, rules_fixture::fakeStringZero,
            rules_fixture::fakeZero };
        // The font is registered before the monitor starts, so that the monitor has one to measure
        // its text with. A failed assertion here ends SetUp, but googletest still runs TearDown.
        ASSERT_EQ(fontManagerAdd(&font), 0);
        ASSERT_EQ(displayMonitorInit(), 0);

        gElevation = 0;
        tileInit(nullptr, SQUARE_GRID_WIDTH, SQUARE_GRID_HEIGHT, HEX_GRID_WIDTH, HEX_GRID_HEIGHT,
            mBuffer.data(), 640, 380, 640, nullptr);
        ASSERT_EQ(objectsInit(mBuffer.data(), 640, 380, 640), 0);
        ASSERT_EQ(protoInit(), 0);
        ASSERT_TRUE(messageListInit(&gMiscMessageList));
        ASSERT_TRUE(messageListLoad(&gMiscMessageList, "game\\misc.msg"));
        ASSERT_EQ(statsInit(), 0);
        // Success is 1 here, unlike the neighbouring calls, which are expected to return 0.
        ASSERT_EQ(traitsInit(), 1);
        ASSERT_EQ(critterInit(), 0);
        combatRulesInit();  // the unarmed table and the critical tables

        // The components are up by now; what follows resets global state that an earlier test in
        // the same process may have changed.
        gameTimeSetTime(1);
        gCombatState = 0x02;
        _combat_turn_obj = nullptr;
        _game_user_wants_to_quit = 0;
        randomSeedPrerandom(1);
        // The player's start-up ran before the rule components: start from its derived stats.
        critterUpdateDerivedStats(gDude);
        // Has to follow the update above, because the maximum is one of the derived stats.
        gDude->data.critter.hitPoints = critterGetStat(gDude, STAT_MAXIMUM_HIT_POINTS);
    }

    void TearDown() override
    {
        combatRulesExit();
        queueExit();
        // A probe set by a test must not stay installed once that test is over.
        skillsSetRollProbe(nullptr);
        gCombatState = 0x02;
        _combat_turn_obj = nullptr;
        _game_user_wants_to_quit = 0;
        // From here on the order is the exact reverse of SetUp, so each component stops before the
        // ones started ahead of it.
        critterExit();
        traitsExit();
        statsExit();
        messageListFree(&gMiscMessageList);
        protoExit();
        objectsExit();
        tileExit();
        displayMonitorExit();
        fontManagerReset();
        settings.preferences.violence_level = mViolence;
        settings.system.language = mLanguage;
        // Leaves the temporary folder before mDir, a member, is destroyed.
        mChdir.reset();
    }

    void writeMessages()
    {
        // The prototype helpers below use message 100, so their items are called Rock and their
        // critters Guard.
        mDir.write("text/english/game/pro_item.msg", "{100}{}{Rock}\n{200}{}{Gun}\n");
        mDir.write("text/english/game/pro_crit.msg", "{100}{}{Guard}\n{200}{}{Rat}\n");
        mDir.write("text/english/game/pro_scen.msg", "");
        mDir.write("text/english/game/pro_wall.msg", "");
        mDir.write("text/english/game/pro_tile.msg", "");
        mDir.write("text/english/game/pro_misc.msg", "");
        std::string proto = "{10}{}{nothing special}\n";
        // One name per kill type, counted from 1450: type 3 gets message 1453 with the text Kind
        // 3.
        for (int type = 0; type < KILL_TYPE_COUNT; type++) {
            proto += "{" + std::to_string(1450 + type) + "}{}{Kind " + std::to_string(type) + "}\n";
        }
        mDir.write("text/english/game/proto.msg", proto);
        // Only a few ids are present, here and in the files below. A test that looks up another
        // message has to add it.
        mDir.write("text/english/game/stat.msg",
            "{100}{}{Strength}\n{137}{}{Rads}\n{200}{}{Raw power.}\n{301}{}{Very Bad}\n"
            "{310}{}{Heroic}\n{400}{}{Skill Points}\n{504}{}{Last}\n{600}{}{You gained a level}\n");
        mDir.write("text/english/game/trait.msg",
            "{100}{}{Quick Mender}\n{115}{}{Prodigy}\n{215}{}{Better stats.}\n");
        mDir.write("text/english/game/scrname.msg", "{101}{}{}\n{102}{}{Sentry Bob}\n");
        mDir.write("text/english/game/misc.msg",
            "{1000}{}{Rad effect 1}\n{1003}{}{Rad effect 4}\n{1006}{}{Rads killed you}\n"
            "{1007}{}{A big dose}\n{3000}{}{You are poisoned}\n{3001}{}{Poison hurts}\n"
            "{3002}{}{Poison fades}\n{3003}{}{You feel better}\n");
    }

    void writeList(int type)
    {
        // Writes the whole list again from mLists, so calling it repeatedly is harmless.
        mDir.write(std::string("proto/") + kTypeNames[type] + "/" + kTypeNames[type] + ".lst",
            proFixtureList(mLists[type]));
    }

    int addProto(int type, ProFixture fixture)
    {
        std::vector<std::string> &lines = mLists[type];
        // The type goes in the top byte and the line number, counted from 1, in the low bits. The
        // first prototype of type 1 gets 0x01000001. This has to be computed before the push_back
        // below, which changes the size.
        int pid = (type << 24) | (int)(lines.size() + 1);
        fixture.pid = pid;
        std::string name = "p" + std::to_string(lines.size() + 1) + ".pro";
        lines.push_back(name);
        // The prototype file is written before the list that names it, so no entry points to a
        // file that does not exist yet.
        mDir.write(std::string("proto/") + kTypeNames[type] + "/" + name, proFixtureBytes(fixture));
        writeList(type);
        return pid;
    }

    // A critter prototype with the default stats, and critter flags.
    int addCritterProto(int flags = 0, int killType = 0)
    {
        ProFixture fixture;
        fixture.messageId = 100;
        fixture.fid = buildFid(OBJ_TYPE_CRITTER, 1, 0, 0, 0);
        // Starts with every word at 0, then fills in the few that matter: word 0 holds the flags,
        // the base stats start at word 1, and word 91 holds the kill type.
        fixture.dataWords.assign(PROTO_CRITTER_DATA_WORDS, 0);
        fixture.dataWords[0] = flags;
        for (int stat = 0; stat < 7; stat++) {
            fixture.dataWords[1 + stat] = 5;
        }
        // Stat numbers are offset by 1 because the flags take word 0.
        fixture.dataWords[1 + STAT_AGE] = 25;
        fixture.dataWords[91] = killType;
        return addProto(PROTO_TYPE_CRITTER, fixture);
    }

    int addItemProto(int itemType, int weight, std::vector<int> words = {})
    {
        ProFixture fixture;
        fixture.messageId = 100;
        fixture.subtype = itemType;
        fixture.weight = weight;
        // The words that depend on the item type; none are given by default.
        fixture.dataWords = words;
        return addProto(PROTO_TYPE_ITEM, fixture);
    }

    // A living critter made from its prototype, placed on a hex of elevation 0.
    Object *placeCritter(int pid, int tile = 20100)
    {
        Object *critter = nullptr;
        EXPECT_EQ(objectCreateWithPid(&critter, pid), 0);
        // A new object is already linked into the object store, so it is unlinked before being
        // connected to its hex.
        EXPECT_EQ(_obj_disconnect(critter, nullptr), 0);
        EXPECT_EQ(_obj_connect(critter, tile, 0, nullptr), 0);
        // The prototype files hold no derived stats: the object started with 0 hit points.
        critter->data.critter.hitPoints = critterGetStat(critter, STAT_MAXIMUM_HIT_POINTS);
        return critter;
    }

    Object *give(Object *owner, int pid, int quantity = 1)
    {
        Object *item = nullptr;
        EXPECT_EQ(objectCreateWithPid(&item, pid), 0);
        // Unlinked from the map first, so that the item is held only by its owner.
        EXPECT_EQ(_obj_disconnect(item, nullptr), 0);
        EXPECT_EQ(itemAdd(owner, item, quantity), 0);
        return item;
    }

    static bool monitorShows(const std::string &text)
    {
        for (const auto &line : gDisplayMonitorLines) {
            // Matches within one line at a time: a text that the monitor has broken over two lines
            // is not found as a whole.
            if (strstr(line, text.c_str()) != nullptr) {
                return true;
            }
        }
        return false;
    }

    static void setBase(Object *critter, int stat, int value)
    {
        Proto *proto;
        ASSERT_EQ(protoGetProto(critter->pid, &proto), 0);
        // Changes the prototype, so every critter with the same pid shares the new base value, but
        // derived stats are recalculated only for the one passed in.
        proto->critter.data.baseStats[stat] = value;
        critterUpdateDerivedStats(critter);
    }

    TempDir mDir;
    // Declared after mDir and so destroyed before it, even when TearDown has not reset it.
    std::unique_ptr<ScopedChdir> mChdir;
    std::string mLanguage;
    int mViolence = 3;
    // File names by type; the position in the list, counted from 1, is the number in the pid.
    // Entries must not be removed or reordered.
    std::vector<std::string> mLists[PROTO_TYPE_COUNT];
    // One byte per pixel, matching the 640 by 380 given to tileInit and objectsInit. Resizing it
    // during a test could move the memory they were handed.
    std::vector<unsigned char> mBuffer = std::vector<unsigned char>(640 * 380);
};
