// Setting a random encounter up on a loaded map of the generated content: the groups' sizes,
// critter kinds, formations, items and the fights their situation words start.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combat.h"
#include "content_writer.h"
#include "debug_capture.h"
#include "harness.h"
#include "inventory.h"
#include "item.h"
#include "map.h"
#include "object.h"
#include "party_member.h"
#include "perk.h"
#include "random_draws.h"
#include "scripts.h"
#include "settings.h"
#include "stat.h"
#include "temp_dir.h"
#include "tile.h"
#include "worldmap.h"

namespace {

std::vector<int> gPlaced;  // hexes the placement probe was asked about
std::vector<CombatStartData> gFights;

bool acceptAll(int tile)
{
    gPlaced.push_back(tile);
    return true;
}

bool rejectAll(int tile)
{
    gPlaced.push_back(tile);
    return false;
}

void noteFight(const CombatStartData *data)
{
    gFights.push_back(*data);
}

class WorldmapEncounterSetupTest : public testing::Test {
protected:
    void SetUp() override
    {
        mChdir = std::make_unique<ScopedChdir>(mDir.path());
        std::string path = mDir.file("content");
        ASSERT_TRUE(contentWriteFolder(content(), path));
        // The guard and the map's raider may join the party.
        mDir.write("content/data/party.txt",
            "[Party Member 0]\nparty_member_pid=" + std::to_string(0x1000000)
                + "\n\n[Party Member 1]\nparty_member_pid=" + std::to_string(CONTENT_PID_GUARD)
                + "\n\n[Party Member 2]\nparty_member_pid=" + std::to_string(CONTENT_PID_RAIDER)
                + "\n");
        mView.assign(640 * 480, 0);
        mStarted = true;
        ASSERT_EQ(contentWorldStart(path.c_str(), mView.data(), 640, 480), 0);
        ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
        ASSERT_EQ(wmWorldMap_init(), 0);
        mDifficulty = settings.preferences.game_difficulty;
        settings.preferences.game_difficulty = 1;
        gPlaced.clear();
        gFights.clear();
        scriptsSetCombatRequestProbe(noteFight);
        scriptsClearPendingRequests();
        for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
            if (object->id == CONTENT_ID_RAIDER) {
                mMapRaider = object;
            } else if (object->id == CONTENT_ID_GUARD) {
                mGuard = object;
            }
        }
        ASSERT_NE(mMapRaider, nullptr);
        ASSERT_NE(mGuard, nullptr);

        // Table 0's first entry, on this map; its critter group is "Raiders".
        wmGenData.encounterMapId = CONTENT_MAP_HAVEN;
        wmGenData.encounterTableId = 0;
        wmGenData.encounterEntryId = 0;
        ASSERT_GE(wmMaxEncBaseTypes, 1);
        ASSERT_STREQ(wmEncBaseTypeList[0].name, "raiders");
    }

    void TearDown() override
    {
        wmSetSeamPlacementProbe(nullptr);
        scriptsSetCombatRequestProbe(nullptr);
        scriptsClearPendingRequests();
        settings.preferences.game_difficulty = mDifficulty;
        wmWorldMap_exit();
        if (mStarted) {
            contentWorldStop();
        }
        mChdir.reset();
    }

    static const ContentSet &content()
    {
        return harnessContentSet();
    }

    static EncounterEntry &entry()
    {
        return wmEncounterTableList[0].entries[0];
    }

    static EncounterBaseType &raiderType()
    {
        return wmEncBaseTypeList[0];
    }

    // The entry becomes these groups of raiders (type -1: the player's party).
    static void groups(std::vector<EncounterGroup> list)
    {
        entry().groupsLength = (int)list.size();
        std::copy(list.begin(), list.end(), entry().groups);
    }

    // The raiders on the map that the set-up made.
    std::vector<Object *> raiders() const
    {
        std::vector<Object *> found;
        for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
            if (object->pid == CONTENT_PID_RAIDER && object != mMapRaider) {
                found.push_back(object);
            }
        }
        return found;
    }

    TempDir mDir;
    std::unique_ptr<ScopedChdir> mChdir;
    std::vector<unsigned char> mView;
    bool mStarted = false;
    int mDifficulty = 1;
    Object *mMapRaider = nullptr;
    Object *mGuard = nullptr;
};

TEST_F(WorldmapEncounterSetupTest, GroupSizesAndCritterKinds)
{
    struct SizeCase {
        const char *name;
        int min, max, difficulty;
        int ratio;  // -1: none written
        bool condition;
        int critters;
    };

    const SizeCase cases[] = {
        { "one on normal", 1, 1, 1, -1, true, 1 },
        { "1-1 on hard is 3", 1, 1, 2, 100, true, 3 },
        { "easy takes 2 off, not below the minimum", 4, 4, 0, 100, true, 4 },
        { "easy takes 2 off", 2, 5, 0, 100, true, -1 },
        { "ratio 50 of 3 is 1", 3, 3, 1, 50, true, 1 },
        { "ratio 10 of 3 is still 1", 3, 3, 1, 10, true, 1 },
        { "no ratio is 1 whatever the size", 4, 4, 1, -1, true, 1 },
        { "a false condition makes none", 3, 3, 1, 100, false, 0 },
        { "size 0 makes none", 0, 0, 1, 100, true, 0 },
    };
    for (const SizeCase &c : cases) {
        SCOPED_TRACE(c.name);
        for (Object *made : raiders()) {
            objectDestroy(made, nullptr);
        }
        settings.preferences.game_difficulty = c.difficulty;
        EncounterCritter &kind = raiderType().critters[0];
        kind.ratio = c.ratio == -1 ? 0 : c.ratio;
        kind.ratioUnset = c.ratio == -1;
        kind.condition = {};
        if (!c.condition) {
            kind.condition.termsLength = 1;
            kind.condition.terms[0] = { ENCOUNTER_CONDITION_NUMBER_OF_CRITTERS,
                ENCOUNTER_CONDITION_OPERATOR_GREATER_THAN, 0, 3 };
        }
        groups({ { c.min, c.max, 0, 0 } });
        EXPECT_EQ(wmSetupRandomEncounter(), 0);
        int made = (int)raiders().size();
        if (c.critters == -1) {
            EXPECT_GE(made, 2);  // 2 to 5, less 2, not below 2
            EXPECT_LE(made, 3);
        } else {
            EXPECT_EQ(made, c.critters);
        }
    }
}

// More than two in the party: two more in every group.
TEST_F(WorldmapEncounterSetupTest, PartyOfThreeMeetsLargerGroups)
{
    ASSERT_EQ(partyMemberAdd(mGuard), 0);
    ASSERT_EQ(partyMemberAdd(mMapRaider), 0);
    ASSERT_EQ(_getPartyMemberCount(), 3);
    raiderType().critters[0].ratio = 100;
    raiderType().critters[0].ratioUnset = false;
    settings.preferences.game_difficulty = 2;
    groups({ { 1, 1, 0, 0 } });
    EXPECT_EQ(wmSetupRandomEncounter(), 0);
    EXPECT_EQ(raiders().size(), 5u);  // 1, 2 more on hard, 2 more for the party
    partyMemberRemove(mMapRaider);
    partyMemberRemove(mGuard);
}

TEST_F(WorldmapEncounterSetupTest, CrittersTakeTeamItemsAndFaceThePlayer)
{
    EncounterCritter &kind = raiderType().critters[0];
    ASSERT_GE(kind.itemsLength, 1);
    kind.items[kind.itemsLength++] = { CONTENT_PID_MONEY, 10, 10, false };
    groups({ { 1, 1, 0, 0 } });
    ASSERT_EQ(perkAddForce(gDude, 20), 0);
    EXPECT_EQ(wmSetupRandomEncounter(), 0);
    perkRemove(gDude, 20);

    std::vector<Object *> made = raiders();
    ASSERT_EQ(made.size(), 1u);
    Object *raider = made[0];
    EXPECT_EQ(raider->data.critter.team, CONTENT_TEAM_RAIDERS);
    EXPECT_EQ(raider->rotation, tileGetRotationTo(raider->tile, gDude->tile));
    Object *money = objectGetCarriedObjectByPid(raider, CONTENT_PID_MONEY);
    ASSERT_NE(money, nullptr);
    EXPECT_EQ(itemGetQuantity(raider, money), 20);  // doubled by perk 20
    Object *pistol = objectGetCarriedObjectByPid(raider, CONTENT_PID_PISTOL);
    ASSERT_NE(pistol, nullptr);
    EXPECT_EQ(pistol->tile, -1);
}

TEST_F(WorldmapEncounterSetupTest, FormationsAndTheirHexes)
{
    groups({ { 3, 3, 0, 0 } });
    EncounterBaseType &type = raiderType();
    type.spacing = 1;
    type.critters[0].ratio = 100;
    type.critters[0].ratioUnset = false;
    wmSetSeamPlacementProbe(acceptAll);

    // A straight line of three: the first on the centre, the next two stepped from either
    // centre, one turned by offset 1 and one by offset 5.
    MapInfo &haven = wmMapInfoList[CONTENT_MAP_HAVEN];
    ASSERT_EQ(haven.startPointsLength, 1);
    int centre = haven.startPoints[0].tile;
    type.position = 1;
    EXPECT_EQ(wmSetupRandomEncounter(), 0);
    ASSERT_EQ(gPlaced.size(), 3u);
    EXPECT_EQ(gPlaced[0], centre);
    int toPlayer = tileGetRotationTo(centre, gDude->tile);
    std::set<int> expected;
    for (int offset : { 1, 5 }) {
        int step = tileGetTileInDirection(centre, (toPlayer + offset) % 6, 1);
        expected.insert(tileGetTileInDirection(step, (toPlayer + 2 * offset) % 6, 1));
    }
    EXPECT_EQ(std::set<int>(gPlaced.begin() + 1, gPlaced.end()), expected);

    // Without start points every formation starts at the player's hex.
    haven.startPointsLength = 0;
    for (int formation = 0; formation < 6; formation++) {
        SCOPED_TRACE(formation);
        type.position = formation;
        type.critters[0].distance = 0;
        type.critters[0].tile = -1;
        gPlaced.clear();
        EXPECT_EQ(wmSetupRandomEncounter(), 0);
        ASSERT_FALSE(gPlaced.empty());
        if (formation != 0) {
            EXPECT_EQ(gPlaced[0], gDude->tile);
        } else {
            // Surrounding: the player's hex stepped by the distance (perception plus -2 to 2),
            // then by up to half of it.
            int distance = critterGetStat(gDude, STAT_PERCEPTION) + 2;
            EXPECT_LE(tileDistanceBetween(gPlaced[0], gDude->tile), distance + distance / 2);
        }
    }
}

TEST_F(WorldmapEncounterSetupTest, FailuresAndSkippedCritters)
{
    groups({ { 2, 2, 0, 0 } });

    // No acceptable hex: the critters are skipped with the error, the set-up goes on.
    wmSetSeamPlacementProbe(rejectAll);
    {
        DebugCapture capture;
        EXPECT_EQ(wmSetupRandomEncounter(), 0);
        EXPECT_TRUE(capture.contains("\nERROR: wmSetupCritterObjs: wmSetupRndNextTileNum:"));
        EXPECT_TRUE(capture.contains("\nWARNING: EVAL-TILE-NUM FAILED!"));
    }
    EXPECT_TRUE(raiders().empty());
    EXPECT_LE(gPlaced.size(), 2u * 26);
    wmSetSeamPlacementProbe(nullptr);

    // Bad scenery: -1 before any critter, no request.
    entry().scenery = 7;
    {
        DebugCapture capture;
        EXPECT_EQ(wmSetupRandomEncounter(), -1);
        EXPECT_TRUE(capture.contains("\nERROR: wmSetupRandomEncounter: invalid Scenery Type!"));
    }
    EXPECT_TRUE(raiders().empty());
    EXPECT_EQ(gScriptsRequests & SCRIPT_REQUEST_WORLD_MAP, 0);
    entry().scenery = 1;

    // A bad formation asks for the world map again.
    raiderType().position = 9;
    {
        DebugCapture capture;
        EXPECT_EQ(wmSetupRandomEncounter(), -1);
        EXPECT_TRUE(capture.contains("\nERROR: wmSetupCritterObjs: invalid Formation Type!"));
    }
    EXPECT_NE(gScriptsRequests & SCRIPT_REQUEST_WORLD_MAP, 0);
    EXPECT_TRUE(raiders().empty());

    // No encounter chosen: nothing at all.
    wmGenData.encounterMapId = -1;
    raiderType().position = 0;
    EXPECT_EQ(wmSetupRandomEncounter(), 0);
    EXPECT_TRUE(raiders().empty());
}

TEST_F(WorldmapEncounterSetupTest, SituationWordsStartTheFights)
{
    struct FightCase {
        const char *name;
        std::vector<EncounterGroup> groups;
        int fights;
        bool player;  // the player defends; else the second group's leader
    };

    const FightCase cases[] = {
        { "ambush player", { { 1, 1, 0, 1 }, { 1, 1, -1, 0 } }, 1, true },
        { "a lone ambush", { { 2, 2, 0, 1 } }, 1, true },
        { "fighting", { { 1, 1, 0, 2 }, { 1, 1, 0, 0 } }, 1, false },
        { "and", { { 1, 1, 0, 3 }, { 1, 1, 0, 0 } }, 0, false },
        { "nothing", { { 1, 1, 0, 0 }, { 1, 1, 0, 0 } }, 0, false },
        { "fighting as the last group", { { 1, 1, 0, 2 } }, 0, false },
    };
    for (const FightCase &c : cases) {
        SCOPED_TRACE(c.name);
        for (Object *made : raiders()) {
            objectDestroy(made, nullptr);
        }
        gFights.clear();
        scriptsClearPendingRequests();
        groups(c.groups);
        EXPECT_EQ(wmSetupRandomEncounter(), 0);
        ASSERT_EQ((int)gFights.size(), c.fights);
        if (c.fights == 0) {
            continue;
        }
        std::vector<Object *> made = raiders();
        const CombatStartData &fight = gFights[0];
        EXPECT_EQ(fight.maxDamage, 500);
        EXPECT_EQ(fight.minDamage, 0);
        EXPECT_NE(gScriptsRequests & SCRIPT_REQUEST_LOCKED, 0);
        EXPECT_NE(std::find(made.begin(), made.end(), fight.attacker), made.end());
        if (c.player) {
            EXPECT_EQ(fight.defender, gDude);
            EXPECT_EQ(fight.attacker->data.critter.whoHitMe, gDude);
        } else {
            EXPECT_NE(fight.defender, fight.attacker);
            EXPECT_NE(std::find(made.begin(), made.end(), fight.defender), made.end());
            EXPECT_EQ(fight.attacker->data.critter.whoHitMe, fight.defender);
            EXPECT_EQ(fight.defender->data.critter.whoHitMe, fight.attacker);
        }
    }
}

// An encounter met in the open enters its map: the road, with the group the entry sets up, and
// the roll says so.
TEST_F(WorldmapEncounterSetupTest, AnEncounterMetEntersItsMap)
{
    wmGenData.encounterMapId = -1;
    wmGenData.encounterTableId = -1;
    wmGenData.encounterEntryId = -1;
    groups({ { 2, 2, 0, 0 } });
    // Rats: raiders may join this fixture's party, and a load ends the doubles of members.
    raiderType().critters[0].pid = CONTENT_PID_RAT;
    for (int tile = 0; tile < wmMaxTileNum; tile++) {
        for (auto &row : wmTileInfoList[tile].subtiles) {
            for (SubtileInfo &subtile : row) {
                subtile.encounterChance[0] = subtile.encounterChance[1] =
                    subtile.encounterChance[2] = 5;
                subtile.encounterType = 0;
            }
        }
    }
    wmFreqValues[5] = 100;
    // Out in the open, far from the last encounter's spot, a roll's time after the last.
    wmGenData.worldPosX = 300;
    wmGenData.worldPosY = 300;
    wmGenData.oldWorldPosX = 0;
    wmGenData.oldWorldPosY = 0;
    wmGenData.isInCar = false;
    wmLastRndTime = getTicks() - 1500;
    // The chance roll, the pick, the table's one map, a spotting that fails.
    randomSeedForDraws({ { 0, 100, 0 }, { 0, 10, 0 }, { 0, 0, 0 }, { 1, 100, 100 } });

    DebugCapture log;
    EXPECT_EQ(wmRndEncounterOccurred(), 1) << log.text();
    EXPECT_STREQ(gMapHeader.name, CONTENT_ROAD_FILE);
    int rats = 0;
    objectVisitEveryObject([&](Object *object) { rats += object->pid == CONTENT_PID_RAT ? 1 : 0; });
    EXPECT_EQ(rats, 2) << log.text();
    EXPECT_EQ(wmGenData.oldWorldPosX, 300);
}

}  // namespace
