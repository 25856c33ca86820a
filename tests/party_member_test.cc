/*
 * Tests the party from its configuration in party.txt through joining, leaving, levelling, map
 * changes and saving. Tests write sections with startParty, place critters with matching pids and
 * add them with partyMemberAdd, which marks the object and moves its script to a number derived
 * from the pid. Several calls come in pairs around a save or a map change (_partyMemberPrepSave
 * with _partyMemberUnPrepSave, _partyMemberPrepLoad with _partyMemberRecoverLoad), and the tests
 * check that calls out of order are refused. Scripts, local variables and queue events are shared
 * global state, so much of the checking is that an object and its script still name each other
 * afterwards.
 */
#include "party_member.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combat_ai.h"
#include "debug_capture.h"
#include "map.h"
#include "party_fixture.h"
#include "proto_instance.h"
#include "queue.h"

namespace {

class PartyMemberTest : public PartyFixture {
protected:
    void SetUp() override
    {
        PartyFixture::SetUp();
        mDir.write("text/english/game/misc.msg",
            "{9000}{}{%s looks more experienced.}\n{9010}{}{%s: level 2}\n");
        // The list is freed and loaded again so that it holds the two texts just written.
        messageListFree(&gMiscMessageList);
        ASSERT_TRUE(messageListInit(&gMiscMessageList));
        ASSERT_TRUE(messageListLoad(&gMiscMessageList, "game\\misc.msg"));
        // A known tile for the player; the follow test works out its expected positions from
        // 20100.
        ASSERT_EQ(objectSetLocation(gDude, 20100, 0, nullptr), 0);
    }

    void TearDown() override
    {
        // Scripts and their variables go first, while the objects and the party they refer to
        // still exist; the base TearDown then clears the party.
        _scr_remove_all_force();
        mapFreeLocalVars();
        PartyFixture::TearDown();
    }

    // A critter prototype whose gun skill holds points, to tell the levels apart.
    int addLevelProto(int gunPoints)
    {
        int pid = addCritterProto();
        Proto *proto;
        EXPECT_EQ(protoGetProto(pid, &proto), 0);
        proto->critter.data.skills[0] = gunPoints;
        // The files hold no derived stats; a level-up copies them.
        proto->critter.data.baseStats[STAT_MAXIMUM_HIT_POINTS] = 20 + gunPoints;
        return pid;
    }

    // Reads the prototype behind the critter's pid, not the object. A level-up copies the stats of
    // the next listed pid there, so the value tells which level was reached.
    static int gunPoints(Object *critter)
    {
        Proto *proto;
        EXPECT_EQ(protoGetProto(critter->pid, &proto), 0);
        return proto->critter.data.skills[0];
    }

    static std::string section(int pid, const std::string &keys = "")
    {
        return "party_member_pid=" + std::to_string(pid) + "\n" + keys;
    }

    // A script of the type for the object, with count local variables holding first, first + 1...
    static int attachScript(Object *object, int type, int count = 0, int first = 0)
    {
        int sid;
        EXPECT_EQ(scriptAdd(&sid, type), 0);
        Script *script;
        EXPECT_EQ(scriptGetScript(sid, &script), 0);
        // Owner id and sid are set by hand so that script and object name each other, the link
        // many tests check again after the party has renumbered something.
        script->ownerId = object->id;
        if (count > 0) {
            // The script's variables are a run of entries in the shared gMapLocalVars. With count
            // 2 and first 70 the run holds 70 and 71.
            script->localVarsOffset = _map_malloc_local_var(count);
            script->localVarsCount = count;
            for (int index = 0; index < count; index++) {
                gMapLocalVars[script->localVarsOffset + index] = first + index;
            }
        }
        object->sid = sid;
        return sid;
    }

    static std::vector<int> localVars(Object *object)
    {
        Script *script;
        // An object whose sid finds no script gives an empty list, so a lost script shows up as a
        // failed comparison instead of a read through an unset pointer.
        if (scriptGetScript(object->sid, &script) == -1) {
            return {};
        }
        std::vector<int> values;
        for (int index = 0; index < script->localVarsCount; index++) {
            values.push_back(gMapLocalVars[script->localVarsOffset + index]);
        }
        return values;
    }
};

TEST_F(PartyMemberTest, PartyTxtSetsAFlagPerListedKeyword)
{
    // The keys mix upper and lower case, put a space after a comma and include a word that is in
    // no table; the known words beside them must still count.
    startParty({ section(PROTO_DUDE_PID),
        section(mCompanionPid,
            "disposition=custom, Coward\nrun_away_mode=none\narea_attack_mode=always,be_sure\n"
            "best_weapon=RANGED,unknown_word\ndistance=charge\nattack_who=closest\n"
            "chem_use=clean\n") });
    Object *companion = placeCritter(mCompanionPid);
    Object *stranger = placeCritter(addCritterProto(), 20500);

    struct Case {
        const char *name;
        bool (*supports)(Object *, int);
        int value;
        bool expected;
    };

    // The value is the keyword's place in its table, and -1 stands for "none". That is a real
    // choice for the run away mode but not for the disposition, so the same -1 expects true in one
    // and false in the other. Values outside a table must answer false.
    const Case cases[] = {
        { "disposition custom", partyMemberSupportsDisposition, 0, true },
        { "disposition coward", partyMemberSupportsDisposition, 1, true },
        { "disposition defensive", partyMemberSupportsDisposition, 2, false },
        { "disposition none is no choice", partyMemberSupportsDisposition, -1, false },
        { "disposition past the table", partyMemberSupportsDisposition, 5, false },
        { "run away none", partyMemberSupportsRunAwayMode, -1, true },
        { "run away coward", partyMemberSupportsRunAwayMode, 0, false },
        { "run away past the table", partyMemberSupportsRunAwayMode, 6, false },
        { "area always", partyMemberSupportsAreaAttackMode, 0, true },
        { "area sometimes", partyMemberSupportsAreaAttackMode, 1, false },
        { "area be sure", partyMemberSupportsAreaAttackMode, 2, true },
        { "best weapon ranged", partyMemberSupportsBestWeapon, 4, true },
        { "best weapon melee", partyMemberSupportsBestWeapon, 1, false },
        { "distance charge", partyMemberSupportsDistance, 1, true },
        { "attack who closest", partyMemberSupportsAttackWho, 4, true },
        { "attack who below the table", partyMemberSupportsAttackWho, -1, false },
        { "chem use clean", partyMemberSupportsChemUse, 0, true },
        { "chem use always", partyMemberSupportsChemUse, 5, false },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(test.supports(companion, test.value), test.expected);
        // A critter whose pid has no section, and a null object, support nothing, whatever the
        // value.
        EXPECT_FALSE(test.supports(stranger, test.value));
        EXPECT_FALSE(test.supports(nullptr, test.value));
    }
    // The player's own section is not asked.
    EXPECT_FALSE(partyMemberSupportsDisposition(gDude, 0));
    EXPECT_TRUE(_isPotentialPartyMember(companion));
    EXPECT_FALSE(_isPotentialPartyMember(stranger));
}

TEST_F(PartyMemberTest, AddingAndRemovingKeepOneEntryPerPid)
{
    // Both critters share one pid, which the party can hold once. They stay in place while
    // startParty below rewrites the sections.
    Object *first = placeCritter(mCompanionPid, 20300);
    Object *twin = placeCritter(mCompanionPid, 20302);
    int otherPid = addCritterProto();
    int thirdPid = addCritterProto();
    startParty(
        { section(PROTO_DUDE_PID), section(mCompanionPid), section(otherPid), section(thirdPid) });
    Object *second = placeCritter(otherPid, 20304);
    Object *third = placeCritter(thirdPid, 20306);
    attachScript(first, SCRIPT_TYPE_CRITTER);
    first->data.critter.team = 5;
    // Two events of different types: joining has to take the one of type 3 out of the queue and
    // leave the one of type 1.
    ASSERT_EQ(queueAddEvent(100, first, nullptr, 3), 0);
    ASSERT_EQ(queueAddEvent(100, first, nullptr, 1), 0);

    EXPECT_EQ(partyMemberAdd(first), 0);
    // Adding a member again, or a second critter of its pid, answers 0 without a new entry, so a
    // result of 0 alone does not prove that the object joined.
    EXPECT_EQ(partyMemberAdd(first), 0);
    EXPECT_EQ(partyMemberAdd(twin), 0);
    EXPECT_TRUE(objectIsPartyMember(first));
    EXPECT_FALSE(objectIsPartyMember(twin));
    EXPECT_EQ(get_all_party_members_objects(true), (std::vector<Object *> { gDude, first }));

    // The member keeps its id; its script takes the party's number of its pid.
    const int firstId = first->id;
    // The script type sits in the top byte, and below it 18000 plus the low 24 bits of the pid;
    // low bits of 5 would give 18005. The number depends on the pid alone, so two critters of one
    // pid cannot both hold it.
    const int partySid = 0x4000000 | (18000 + (mCompanionPid & 0xFFFFFF));
    // Both bits of 0x404 on the object, and both of 0x18 on its script, are set while it is a
    // member and cleared when it leaves.
    EXPECT_EQ(first->flags & 0x404, 0x404u);
    EXPECT_EQ(first->sid, partySid);
    Script *script;
    ASSERT_EQ(scriptGetScript(first->sid, &script), 0);
    EXPECT_EQ(script->flags & 0x18, 0x18);
    EXPECT_EQ(script->ownerId, firstId);
    EXPECT_EQ(first->data.critter.team, 0);
    EXPECT_FALSE(queueHasEvent(first, 3));
    EXPECT_TRUE(queueHasEvent(first, 1));

    ASSERT_EQ(partyMemberAdd(second), 0);
    ASSERT_EQ(partyMemberAdd(third), 0);
    // The player cannot be removed, nor can a critter that never joined or a null object.
    EXPECT_EQ(partyMemberRemove(gDude), -1);
    EXPECT_EQ(partyMemberRemove(twin), -1);
    EXPECT_EQ(partyMemberRemove(nullptr), -1);
    EXPECT_EQ(partyMemberRemove(first), 0);
    // The last entry fills the gap: the player, first, second, third becomes the player, third,
    // second. Code that walks the party cannot rely on the order of joining.
    EXPECT_EQ(
        get_all_party_members_objects(true), (std::vector<Object *> { gDude, third, second }));
    EXPECT_EQ(first->flags & 0x404, 0u);
    ASSERT_EQ(scriptGetScript(first->sid, &script), 0);
    EXPECT_EQ(script->flags & 0x18, 0);
    EXPECT_EQ(script->ownerId, firstId);

    // The next critter of the pid to join takes the party's number; the one who left gave it up
    // and keeps its script and id, which no other object shares.
    attachScript(twin, SCRIPT_TYPE_CRITTER);
    ASSERT_EQ(partyMemberAdd(twin), 0);
    EXPECT_EQ(twin->sid, partySid);
    EXPECT_NE(first->sid, partySid);
    EXPECT_NE(twin->id, first->id);
    EXPECT_EQ(first->id, firstId);
    ASSERT_EQ(scriptGetScript(twin->sid, &script), 0);
    EXPECT_EQ(script->ownerId, twin->id);
    ASSERT_EQ(scriptGetScript(first->sid, &script), 0);
    EXPECT_EQ(script->ownerId, firstId);
    ASSERT_EQ(partyMemberRemove(twin), 0);

    // Prepared for a save, the party changes in neither direction.
    ASSERT_EQ(_partyMemberPrepSave(), 0);
    {
        DebugCapture capture;
        EXPECT_EQ(partyMemberAdd(first), -1);
        EXPECT_EQ(partyMemberRemove(third), -1);
        EXPECT_TRUE(capture.contains("partyMemberAdd DENIED"));
        EXPECT_TRUE(capture.contains("partyMemberRemove DENIED"));
    }
    // Preparing takes the marks off the members and _partyMemberUnPrepSave puts them back. A
    // change between the two would leave an object with the wrong marks, which is why both calls
    // above were denied.
    EXPECT_EQ(third->flags & 0x404, 0u);
    ASSERT_EQ(_partyMemberUnPrepSave(), 0);
    EXPECT_EQ(third->flags & 0x404, 0x404u);
    EXPECT_EQ(partyMemberRemove(third), 0);
    EXPECT_EQ(get_all_party_members_objects(true), (std::vector<Object *> { gDude, second }));

    // A carried object stays saved with its holder's inventory.
    Object *carried = give(gDude, addItemProto(ITEM_TYPE_MISC, 1));
    {
        DebugCapture capture;
        EXPECT_EQ(partyMemberAdd(carried), -1);
        EXPECT_TRUE(capture.contains("held in an inventory"));
    }
    EXPECT_EQ(carried->flags & 0x404, 0u);
    EXPECT_EQ(get_all_party_members_objects(true), (std::vector<Object *> { gDude, second }));
}

TEST_F(PartyMemberTest, QueriesLookAtLivingVisibleCritters)
{
    Object *medic = placeCritter(mCompanionPid, 20300);
    ASSERT_EQ(partyMemberAdd(medic), 0);
    setPoints(medic, 6, 80);
    // The player is hidden at this point, so the medic is the one candidate for best in the skill,
    // yet the count below is 2 because the player counts even when hidden.
    EXPECT_EQ(partyMemberGetBestInSkill(6), medic);
    EXPECT_EQ(partyGetBestSkillValue(6), skillGetValue(medic, 6));
    EXPECT_EQ(partyMemberGetBestSkill(medic), 6);
    EXPECT_EQ(_getPartyMemberCount(), 2);
    EXPECT_EQ(partyMemberFindByPid(mCompanionPid), medic);
    EXPECT_EQ(partyMemberFindByPid(PROTO_DUDE_PID), gDude);

    EXPECT_FALSE(partyIsAnyoneCanBeHealedByRest());
    critterAdjustHitPoints(medic, -7);
    EXPECT_TRUE(partyIsAnyoneCanBeHealedByRest());
    EXPECT_EQ(partyGetMaxWoundToHealByRest(), 7);
    int rate = critterGetStat(medic, STAT_HEALING_RATE);
    // The first call answers 0 and the second 1. Together they heal twice the healing rate, so the
    // wound of 7 shrinks by 2 * rate and stops at 0.
    EXPECT_EQ(_partyMemberRestingHeal(2), 0);
    EXPECT_EQ(_partyMemberRestingHeal(6), 1);
    EXPECT_EQ(partyGetMaxWoundToHealByRest(), std::max(0, 7 - 2 * rate));

    // Hidden ones count for nothing; the player always counts.
    medic->flags |= OBJECT_HIDDEN;
    EXPECT_EQ(partyMemberGetBestInSkill(6), nullptr);
    EXPECT_EQ(_getPartyMemberCount(), 1);
    // Shown for two checks and hidden again below, so the test leaves the flags as it found them.
    gDude->flags &= ~OBJECT_HIDDEN;
    EXPECT_EQ(partyMemberGetBestInSkill(6), gDude);
    EXPECT_EQ(get_all_party_members_objects(false), (std::vector<Object *> { gDude }));
    gDude->flags |= OBJECT_HIDDEN;
    medic->flags &= ~OBJECT_HIDDEN;
}

TEST_F(PartyMemberTest, ACompanionLevelsOncePerIntervalEarlyOrOnTime)
{
    std::vector<int> pids;
    for (int level = 1; level <= 3; level++) {
        pids.push_back(addLevelProto(level));
    }
    // The companion's own pid is also the first of its level pids, so it starts at level 1 with
    // gun skill 1 and can rise twice.
    startParty({ section(PROTO_DUDE_PID),
        section(pids[0],
            "level_up_every=3\nlevel_minimum=0\nlevel_pids=" + std::to_string(pids[0]) + ","
                + std::to_string(pids[1]) + "," + std::to_string(pids[2]) + "\n") });
    Object *companion = placeCritter(pids[0], 20300);
    ASSERT_EQ(partyMemberAdd(companion), 0);

    // Whatever the draws, each interval of three player level-ups brings one level-up: early at
    // the 1st or 2nd (the 3rd then only clears the flag) or at the 3rd.
    int seenAt[3] = { 0, 0, 0 };
    for (int seed = 1; seed <= 200; seed++) {
        SCOPED_TRACE(seed);
        // A fixed seed per round makes a failing one repeatable. The reset starts the level counts
        // over, and setPoints undoes the gun skill the previous round's level-ups left in the
        // prototype.
        randomSeedPrerandom(seed);
        partyMembersReset();
        setPoints(companion, 0, 1);
        std::vector<int> levels;
        for (int playerLevelUp = 1; playerLevelUp <= 6; playerLevelUp++) {
            ASSERT_EQ(_partyMemberIncLevels(), 0);
            levels.push_back(gunPoints(companion));
        }
        // Finds where in each group of three the gun skill changed. For levels 1, 2, 2, 2, 2, 3
        // the first group changes at index 1 and the second, compared with levels[2] = 2, at index
        // 2. The groups must end at 2 and 3, so a second level-up within one interval fails as
        // well.
        for (int interval = 0; interval < 2; interval++) {
            int before = interval == 0 ? 1 : levels[2];
            int at = 0;
            while (at < 3 && levels[3 * interval + at] == before) {
                at++;
            }
            ASSERT_LT(at, 3);
            EXPECT_EQ(levels[3 * interval + 2], interval + 2);
            if (interval == 0) {
                seenAt[at]++;
            }
        }
    }
    // The loop above would also pass if the level-up came at the same place in every round; over
    // 200 seeds each of the three places has to turn up in the first interval.
    for (int at = 0; at < 3; at++) {
        EXPECT_GT(seenAt[at], 0) << at;
    }
    EXPECT_TRUE(monitorShows("Guard looks more experienced."));
    // A level-up also refills the hit points to the new maximum.
    EXPECT_EQ(critterGetStat(companion, STAT_CURRENT_HIT_POINTS),
        critterGetStat(companion, STAT_MAXIMUM_HIT_POINTS));
}

TEST_F(PartyMemberTest, LevelPidsBoundTheLevelUpsAndAMissingOneSkipsOnlyThatCompanion)
{
    std::vector<int> pids;
    std::string list;
    for (int level = 1; level <= 8; level++) {
        pids.push_back(addLevelProto(level));
        list += (list.empty() ? "" : ",") + std::to_string(pids.back());
    }
    // This pid is not in its own level list, so its gun skill of 50 gives way to the listed values
    // from the first level-up on.
    int quietPid = addLevelProto(50);
    int noIntervalPid = addLevelProto(60);
    startParty({ section(PROTO_DUDE_PID),
        section(pids[0],
            "level_up_every=1\nlevel_pids=" + std::to_string(pids[0]) + ","
                + std::to_string(pids[1]) + "," + std::to_string(pids[2]) + "\n"),
        section(quietPid, "level_up_every=1\nlevel_pids=" + list + "\n"),
        // Without "level_up_every" the other level keys are not read.
        section(noIntervalPid, "level_minimum=0\nlevel_pids=" + list + "\n") });
    Object *threeLevels = placeCritter(pids[0], 20300);
    Object *eightListed = placeCritter(quietPid, 20302);
    Object *unread = placeCritter(noIntervalPid, 20304);
    for (Object *companion : { threeLevels, eightListed, unread }) {
        ASSERT_EQ(partyMemberAdd(companion), 0);
    }

    std::vector<int> results;
    std::vector<int> levels;
    for (int playerLevelUp = 1; playerLevelUp <= 7; playerLevelUp++) {
        // An interval of 1 makes a level-up due at each call. The results are kept per call,
        // because a companion without a next pid turns the answer to -1 while the others still
        // have to be served.
        results.push_back(_partyMemberIncLevels());
        levels.push_back(gunPoints(threeLevels));
    }
    // Two level-ups, then the third due one finds no pid: -1, and the others went on.
    EXPECT_EQ(levels, (std::vector<int> { 2, 3, 3, 3, 3, 3, 3 }));
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    EXPECT_EQ(results[2], -1);
    // Eight listed pids are cut to six: five level-ups, to the sixth pid's stats.
    EXPECT_EQ(gunPoints(eightListed), 6);
    EXPECT_EQ(results[5], -1);
    EXPECT_EQ(gunPoints(unread), 60);
}

TEST_F(PartyMemberTest, AMapChangeKeepsScriptsVariablesAndCarriedItemScripts)
{
    Object *companion = placeCritter(mCompanionPid, 20300);
    attachScript(companion, SCRIPT_TYPE_CRITTER, 2, 70);
    ASSERT_EQ(partyMemberAdd(companion), 0);
    int pistolPid = addItemProto(ITEM_TYPE_MISC, 1);
    int bagPid = addItemProto(ITEM_TYPE_CONTAINER, 1, { 100, 0 });
    Object *pistol = give(companion, pistolPid);
    Object *bag = give(companion, bagPid);
    // An item inside a carried bag, to show that scripts are kept for nested items and not just
    // for those the companion holds directly.
    Object *letter = give(bag, pistolPid);
    attachScript(pistol, SCRIPT_TYPE_ITEM, 1, 40);
    attachScript(letter, SCRIPT_TYPE_ITEM);
    const int pistolId = pistol->id;
    const int letterId = letter->id;

    ASSERT_EQ(_partyMemberPrepLoad(), 0);
    // A second preparation before the recovery is refused, so the stored scripts cannot be
    // overwritten halfway through.
    EXPECT_EQ(_partyMemberPrepLoad(), -1);
    ASSERT_EQ(_partyMemberPrepItemSaveAll(), 0);
    // Carried items keep their ids: the next map's own file renumbers its objects around them.
    EXPECT_EQ(pistol->id, pistolId);
    EXPECT_EQ(letter->id, letterId);
    // The new map starts with empty script lists and variables.
    _scr_remove_all_force();
    mapFreeLocalVars();
    ASSERT_EQ(_partyMemberRecoverLoad(), 0);

    // The companion's script returns under the same pid-based number although the list was
    // emptied, with its variables copied into newly allocated entries.
    EXPECT_EQ(companion->sid, 0x4000000 | (18000 + (mCompanionPid & 0xFFFFFF)));
    EXPECT_EQ(localVars(companion), (std::vector<int> { 70, 71 }));
    Script *script;
    ASSERT_EQ(scriptGetScript(companion->sid, &script), 0);
    EXPECT_EQ(script->flags & 0x18, 0x18);
    EXPECT_EQ(script->self, companion);

    // Item scripts are numbered upward from 20000 as they are recovered, the pistol first and then
    // the letter in the bag. Each script must name its item's id again.
    EXPECT_EQ(pistol->sid, 0x3000000 | 20000);
    EXPECT_EQ(letter->sid, 0x3000000 | 20001);
    EXPECT_EQ(localVars(pistol), (std::vector<int> { 40 }));
    for (Object *item : { pistol, letter }) {
        ASSERT_EQ(scriptGetScript(item->sid, &script), 0);
        EXPECT_EQ(script->ownerId, item->id);
        EXPECT_EQ(script->flags & 0x1D, 0);
    }

    // The ids stay; the item script numbers go on.
    ASSERT_EQ(_partyMemberPrepLoad(), 0);
    _scr_remove_all_force();
    mapFreeLocalVars();
    ASSERT_EQ(_partyMemberRecoverLoad(), 0);
    EXPECT_EQ(pistol->id, pistolId);
    // The counter was at 20002 after the first recovery and is not reset, so the pistol gets a new
    // number on each map change. Code that keeps an item's sid across a map change would hold an
    // old one.
    EXPECT_EQ(pistol->sid, 0x3000000 | 20002);
    EXPECT_EQ(localVars(companion), (std::vector<int> { 70, 71 }));

    DebugCapture capture;
    // Nothing is prepared any more, so a recovery now has to be refused.
    EXPECT_EQ(_partyMemberRecoverLoad(), -1);
    EXPECT_TRUE(capture.contains("partyMemberRecoverLoad DENIED"));
}

TEST_F(PartyMemberTest, DuplicatesOfMembersAreDestroyed)
{
    Object *companion = placeCritter(mCompanionPid, 20300);
    attachScript(companion, SCRIPT_TYPE_CRITTER);
    ASSERT_EQ(partyMemberAdd(companion), 0);
    Object *plainTwin = placeCritter(mCompanionPid, 20302);
    Object *scriptedTwin = placeCritter(mCompanionPid, 20304);
    // The twin now points at the member's own script. Destroying it in the usual way could take
    // that script along, which the last two checks rule out.
    scriptedTwin->sid = companion->sid;

    DebugCapture capture;
    EXPECT_EQ(partyFixMultipleMembers(), 0);
    EXPECT_TRUE(capture.contains("Destroying evil critter doppleganger!"));
    std::vector<Object *> left;
    // Walks the objects on the map and not the party list, since the duplicates were never
    // members.
    for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
        if (object->pid == mCompanionPid) {
            left.push_back(object);
        }
    }
    EXPECT_EQ(left, (std::vector<Object *> { companion }));
    Script *script;
    // The member's script outlived the twin that shared its id.
    ASSERT_EQ(scriptGetScript(companion->sid, &script), 0);
    EXPECT_EQ(script->self, companion);
    (void)plainTwin;
}

// A critter that left the party in a game saved before leavers gave up the party's script number
// of their pid still holds it: one of its kind joining now takes the number, and the leaver's
// script, timer and object go on under another.
TEST_F(PartyMemberTest, AJoiningMemberTakesThePartysScriptNumberFromAnyOtherHolder)
{
    constexpr int kParam = 77;
    const int partyNumber = (SCRIPT_TYPE_CRITTER << 24) | (18000 + (mCompanionPid & 0xFFFFFF));
    Object *leaver = placeCritter(mCompanionPid, 20302);
    attachScript(leaver, SCRIPT_TYPE_CRITTER, 1, 5);
    Script *script;
    ASSERT_EQ(scriptGetScript(leaver->sid, &script), 0);
    // Sets up the old state by hand: the script is renamed in place to the party's number, and
    // script and critter are both made to agree on it. The timer added next is filed under that
    // number too.
    script->sid = partyNumber;
    script->self = leaver;
    leaver->sid = partyNumber;
    ASSERT_EQ(scriptAddTimerEvent(partyNumber, 100, kParam), 0);
    Object *joining = placeCritter(mCompanionPid, 20300);
    attachScript(joining, SCRIPT_TYPE_CRITTER, 1, 9);

    ASSERT_EQ(partyMemberAdd(joining), 0);

    EXPECT_EQ(joining->sid, partyNumber);
    EXPECT_NE(leaver->sid, partyNumber);
    for (Object *object : { joining, leaver }) {
        ASSERT_EQ(scriptGetScript(object->sid, &script), 0);
        EXPECT_EQ(script->ownerId, object->id);
    }
    // Different variable values, 9 and 5, show that the two scripts were not mixed up when the
    // number changed hands.
    EXPECT_EQ(localVars(joining), (std::vector<int> { 9 }));
    EXPECT_EQ(localVars(leaver), (std::vector<int> { 5 }));
    auto *event = (ScriptEvent *)queueFindFirstEvent(leaver, EVENT_TYPE_SCRIPT);
    ASSERT_NE(event, nullptr);
    // The queued timer has to follow its script to the new number; one left on the old number
    // would fire for the joining critter.
    EXPECT_EQ(event->sid, leaver->sid);
    EXPECT_EQ(event->fixedParam, kParam);
    ASSERT_EQ(partyMemberRemove(joining), 0);
}

TEST_F(PartyMemberTest, CompanionsFollowBehindThePlayerOnAlternatingSides)
{
    std::vector<std::string> sections = { section(PROTO_DUDE_PID) };
    std::vector<int> pids;
    for (int index = 0; index < 4; index++) {
        pids.push_back(addCritterProto());
        sections.push_back(section(pids.back()));
    }
    startParty(sections);
    ASSERT_EQ(objectSetRotation(gDude, 1, nullptr), 0);
    std::vector<Object *> companions;
    for (int index = 0; index < 4; index++) {
        // Far from the player and two tiles apart, so a companion that was not moved cannot be on
        // its expected tile by chance.
        companions.push_back(placeCritter(pids[index], 30000 + 2 * index));
        ASSERT_EQ(partyMemberAdd(companions.back()), 0);
    }
    ASSERT_EQ(_partyMemberSyncPosition(), 0);
    // The player faces 1, and directions 5 and 3 lie two steps to either side of it, counting
    // round from 0 to 5. The first two companions take distance 1 on either side, the next two
    // distance 2.
    const int expected[] = {
        tileGetTileInDirection(20100, 5, 1),
        tileGetTileInDirection(20100, 3, 1),
        tileGetTileInDirection(20100, 5, 2),
        tileGetTileInDirection(20100, 3, 2),
    };
    for (int index = 0; index < 4; index++) {
        SCOPED_TRACE(index);
        EXPECT_EQ(companions[index]->tile, expected[index]);
    }
}

TEST_F(PartyMemberTest, TheSaveRecordRoundTripsAndDropsMissingMembers)
{
    int otherPid = addLevelProto(1);
    startParty({ section(PROTO_DUDE_PID), section(mCompanionPid),
        section(otherPid,
            "level_up_every=1\nlevel_pids=" + std::to_string(otherPid) + ","
                + std::to_string(addLevelProto(2)) + "\n") });
    Object *companion = placeCritter(mCompanionPid, 20300);
    Object *other = placeCritter(otherPid, 20302);
    ASSERT_EQ(partyMemberAdd(companion), 0);
    ASSERT_EQ(partyMemberAdd(other), 0);
    // Gives the companion with level keys some progress, so the record has more than starting
    // values to carry.
    ASSERT_EQ(_partyMemberIncLevels(), 0);

    std::vector<unsigned char> bytes = saveBytes("party.dat", partyMembersSave);
    // count 3, item count 20000, two ids, two sections of three words.
    ASSERT_EQ(bytes.size(), (size_t)(4 * (2 + 2 + 6)));
    EXPECT_EQ(bytes[3], 3);
    // Words are stored with the high byte first: 20000 is 78 * 256 + 32, the same number at which
    // carried item scripts start.
    EXPECT_EQ(bytes[6] * 256 + bytes[7], 20000);

    partyMembersReset();
    ASSERT_EQ(loadBytes("party.dat", bytes, partyMembersLoad), 0);
    EXPECT_EQ(
        get_all_party_members_objects(true), (std::vector<Object *> { gDude, companion, other }));
    // Saving again and comparing bytes also covers the level progress, which the member list does
    // not show.
    EXPECT_EQ(saveBytes("again.dat", partyMembersSave), bytes);

    // A member no longer on the map is dropped with its log line: its id is now one that nothing
    // held when the record was written.
    _partyMemberClear();
    ASSERT_EQ(objectTakeNewId(companion), 0);
    {
        DebugCapture capture;
        ASSERT_EQ(loadBytes("party.dat", bytes, partyMembersLoad), 0);
        EXPECT_TRUE(capture.contains("Couldn't find party member on map...trying to load anyway."));
    }
    EXPECT_EQ(get_all_party_members_objects(true), (std::vector<Object *> { gDude, other }));

    struct Case {
        const char *name;
        unsigned char countByte0;
        unsigned char countByte3;
    };

    const Case refused[] = {
        { "negative count", 0xFF, 0xFF },
        { "count past the room", 0, 40 },
    };
    for (const Case &test : refused) {
        SCOPED_TRACE(test.name);
        std::vector<unsigned char> bad = bytes;
        // The count is the first word of the record. Bytes of 0xFF make it -1, and 0, 0, 0, 40
        // make it 40, more than the party can hold; both must be refused with -1.
        bad[0] = test.countByte0;
        bad[1] = test.countByte0;
        bad[2] = test.countByte0;
        bad[3] = test.countByte3;
        EXPECT_EQ(loadBytes("bad.dat", bad, partyMembersLoad), -1);
    }
}

// Kept outside the test so that the probe, a lambda without captures, can reach it. It holds pairs
// of script number and procedure.
std::vector<std::pair<int, int>> gProcsRun;

// A member's timer travels in the queue record beside the party's: read back over a fresh list
// and queue, it belongs to the member again and runs the member's timed procedure when due.
TEST_F(PartyMemberTest, AMembersScriptTimerRunsAfterALoad)
{
    Object *companion = placeCritter(mCompanionPid, 20300);
    attachScript(companion, SCRIPT_TYPE_CRITTER);
    ASSERT_EQ(partyMemberAdd(companion), 0);
    Script *script;
    ASSERT_EQ(scriptGetScript(companion->sid, &script), 0);
    script->self = companion;
    ASSERT_EQ(scriptAddTimerEvent(companion->sid, 100, 7), 0);
    std::vector<unsigned char> party = saveBytes("party.dat", partyMembersSave);
    std::vector<unsigned char> queue = saveBytes("queue.dat", queueSave);

    // Queue and party are emptied first, so the event found below can have come from the record
    // alone.
    queueClear();
    partyMembersReset();
    unsigned int loadedAt = gameTimeGetTime();
    // The party is read before the queue, so the member is back in place when its timer is read.
    ASSERT_EQ(loadBytes("party.dat", party, partyMembersLoad), 0);
    ASSERT_EQ(loadBytes("queue.dat", queue, queueLoad), 0);
    ASSERT_EQ(get_all_party_members_objects(true), (std::vector<Object *> { gDude, companion }));
    ScriptEvent *event = (ScriptEvent *)queueFindFirstEvent(companion, EVENT_TYPE_SCRIPT);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->sid, companion->sid);
    EXPECT_EQ(event->fixedParam, 7);

    gProcsRun.clear();
    scriptsSetSeamProbe([](int sid, int proc) { gProcsRun.push_back({ sid, proc }); });
    // The delay was 100, so nothing may run at 99 and exactly one procedure at 100; afterwards the
    // queue is empty, as the timer does not repeat.
    gameTimeSetTime(loadedAt + 99);
    queueProcessEvents();
    EXPECT_TRUE(gProcsRun.empty());
    gameTimeSetTime(loadedAt + 100);
    queueProcessEvents();
    scriptsSetSeamProbe(nullptr);
    EXPECT_EQ(
        gProcsRun, (std::vector<std::pair<int, int>> { { companion->sid, SCRIPT_PROC_TIMED } }));
    ASSERT_EQ(scriptGetScript(companion->sid, &script), 0);
    EXPECT_EQ(script->self, companion);
    EXPECT_TRUE(queueIsEmpty());
}

TEST_F(PartyMemberTest, TheAiRecordFollowsThePartySections)
{
    // Both packets get the same value, 3, for each of these keys, so they differ just in number
    // and disposition, and the value read back for max_dist is known.
    std::string keys;
    for (const char *key : { "max_dist", "min_to_hit", "min_hp", "aggression", "secondary_freq",
             "called_freq", "font", "color", "outline_color", "chance", "run_start", "run_end",
             "move_start", "move_end", "attack_start", "attack_end", "miss_start", "miss_end",
             "hit_head_start", "hit_head_end", "hit_left_arm_start", "hit_left_arm_end",
             "hit_right_arm_start", "hit_right_arm_end", "hit_torso_start", "hit_torso_end",
             "hit_right_leg_start", "hit_right_leg_end", "hit_left_leg_start", "hit_left_leg_end",
             "hit_eyes_start", "hit_eyes_end", "hit_groin_start", "hit_groin_end" }) {
        keys += std::string(key) + "=3\n";
    }
    mDir.write("data/ai.txt",
        "[Custom]\npacket_num=5\ndisposition=custom\n" + keys
            + "[Plain]\npacket_num=6\ndisposition=berserk\n" + keys);
    mDir.write("text/english/game/combatai.msg", "");
    ASSERT_EQ(aiInit(), 0);
    int plainPid = addCritterProto();
    // Ties each companion to its packet through the prototype, since party.txt names pids and not
    // packets.
    for (auto [pid, packet] : { std::pair { mCompanionPid, 5 }, std::pair { plainPid, 6 } }) {
        Proto *proto;
        ASSERT_EQ(protoGetProto(pid, &proto), 0);
        proto->critter.aiPacket = packet;
    }
    startParty({ section(PROTO_DUDE_PID), section(mCompanionPid), section(plainPid) });

    // The custom packet for the companion's section and for the player's, whose packet number
    // 0 falls back to the first packet; none for the berserk one: 2 x 45 words.
    std::vector<unsigned char> bytes = saveBytes("slot12.dat", aiSave);
    EXPECT_EQ(bytes.size(), 2u * 45 * 4);
    ASSERT_EQ(gAiPacketsLength, 2);
    AiPacket *custom = &(gAiPackets[0]);
    ASSERT_EQ(custom->packet_num, 5);
    // Changed after the save, so finding 3 again proves that loading wrote the stored value into
    // the packet already in memory.
    custom->max_dist = 40;
    EXPECT_EQ(loadBytes("slot12.dat", bytes, aiLoad), 0);
    EXPECT_EQ(custom->max_dist, 3);
    aiExit();
}

TEST_F(PartyMemberTest, ClearingLeavesThePlayerAlone)
{
    Object *companion = placeCritter(mCompanionPid, 20300);
    ASSERT_EQ(partyMemberAdd(companion), 0);
    // Clearing from the prepared state must end that state as well; otherwise the partyMemberAdd
    // at the end would be denied with -1.
    ASSERT_EQ(_partyMemberPrepSave(), 0);
    ASSERT_EQ(_partyMemberClear(), 0);
    EXPECT_EQ(get_all_party_members_objects(true), (std::vector<Object *> { gDude }));
    EXPECT_EQ(companion->flags & 0x404, 0u);
    EXPECT_EQ(partyMemberAdd(companion), 0);  // no longer prepared
}

}  // namespace
