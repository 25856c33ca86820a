/*
 * Drives the combat AI against a small temporary game world: reads packets from a generated
 * ai.txt, checks their getters, setters, save records and target choice, then runs whole fights
 * with the real AI turn. The fixtures build on one another: the base one writes weapon art and
 * reloads packets, and its children add packets in a save, a critter list or a running fight.
 * Tests share the engine's globals, such as the packet table, settings, message lists and quit
 * flag, so whatever a SetUp changes its TearDown must put back. A packet must be loaded before a
 * critter is made to act on it. Fights are steered through hooks around the AI turn and a ticker
 * that keeps time moving.
 */
#include "combat_ai.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai_packet_text.h"
#include "animation.h"
#include "combat.h"
#include "config.h"
#include "critter.h"
#include "db.h"
#include "debug.h"
#include "debug_capture.h"
#include "display_monitor.h"
#include "frm_writer.h"
#include "input.h"
#include "inventory.h"
#include "item.h"
#include "keyboard.h"
#include "korva_config.h"
#include "object.h"
#include "party_member.h"
#include "pro_writer.h"
#include "proto.h"
#include "random.h"
#include "runner_world_fixture.h"
#include "scripts.h"
#include "settings.h"
#include "skill.h"
#include "stat.h"
#include "text_object.h"
#include "tile.h"

namespace {

constexpr int kWeaponCode = 1;

// A weapon prototype: attack modes (item.cc's mode numbers), damage, cost.
struct WeaponProto {
    // Modes used in these tests: 3 swings, 5 goes to the grenade and 6 to the guns. The tests
    // change only the fields they name, so the defaults must stay those of a cheap one-hex melee
    // weapon.
    int primaryMode = 3;  // swing
    int secondaryMode = 0;
    int damageType = 0;
    int minDamage = 2;
    int maxDamage = 6;
    int range = 1;
    int cost = 0;
    int apCost = 3;
    int capacity = 0;
};

// Packs the weapon into the raw prototype words. The order of dataWords is positional, so a value
// put in the wrong slot changes another property without any error. One range and one action point
// cost serve both attack modes.
ProFixture weaponFixture(const WeaponProto &weapon)
{
    ProFixture fixture;
    fixture.messageId = 100;
    fixture.subtype = ITEM_TYPE_WEAPON;
    fixture.cost = weapon.cost;
    // Both attack modes share one byte: the primary in the low four bits, the secondary in the
    // next four. The default 3 and 0 give 0x03; a secondary mode of 4 would make it 0x43.
    fixture.extendedFlags = weapon.primaryMode | (weapon.secondaryMode << 4);
    fixture.dataWords = { kWeaponCode, weapon.minDamage, weapon.maxDamage, weapon.damageType,
        weapon.range, weapon.range, -1, 1, weapon.apCost, weapon.apCost, 0, -1, 0, 0, -1,
        weapon.capacity };
    return fixture;
}

// Common ground for the AI tests: a world with weapon animations, helpers that make critters,
// weapons and packets, and the restoring of the settings the tests alter. It loads no packet
// itself, so each test or child fixture has to do so before the AI looks one up.
class CombatAiTest : public RunnerWorldFixture {
protected:
    void SetUp() override
    {
        RunnerWorldFixture::SetUp();
        // A failed ASSERT in the parent's SetUp only returns from that function, so it has to be
        // asked for here. Otherwise the setup would go on with a half-built world.
        if (HasFatalFailure()) {
            return;
        }
        // Kept as a whole because tests switch preferences such as the taunts; TearDown copies it
        // back, so no test sees another's choice.
        mPreferences = settings.preferences;
        mGrenadeRadius = gGrenadeExplosionRadius;
        // Message numbers match the ranges that the packets of the later tests use: 100 for
        // running, 101 for moving, 200 for attacking, 300 for a miss and 400 for a hit to the
        // head.
        mDir.write("text/english/game/combatai.msg",
            "{100}{}{Run away!}\n{101}{}{Here I come}\n{200}{}{Take this}\n{300}{}{Missed}\n"
            "{400}{}{Right in the head}\n");
        // The runner's hands, punches, and swings, thrusts, throws and shots with weapon code 1.
        artExit();
        // Two sets are needed because the weapon code is part of the art name: the first has none
        // and serves bare hands, the second is used once a weapon of code 1 is held.
        for (int animation : { 11, 16 }) {
            mDir.write(critterArtName("runner", animation),
                frmBuild(frmSingleDirection({ frmPatternFrame(8, 8) })).bytes);
        }
        for (int animation : { 39, 41, 42, 18, 45, 46 }) {
            mDir.write(critterArtName("runner", animation, kWeaponCode),
                frmBuild(frmSingleDirection({ frmPatternFrame(8, 8) })).bytes);
        }
        // Art is started again only after the frames are written, so that it comes up with them in
        // place.
        ASSERT_EQ(artInit(), 0);
    }

    void TearDown() override
    {
        // The AI's list and packets go before the parent takes the world down, the reverse of the
        // order in which they were set up.
        _combat_ai_over();
        aiExit();
        gGrenadeExplosionRadius = mGrenadeRadius;
        settings.preferences = mPreferences;
        RunnerWorldFixture::TearDown();
    }

    int addWeapon(const WeaponProto &weapon)
    {
        return addProto(PROTO_TYPE_ITEM, weaponFixture(weapon));
    }

    // A critter of packet 1 on the runner's art.
    Object *fighterAt(int tile, int team = 1)
    {
        // The packet number is 1 because the fixtures' own packets are numbered 1. The default
        // team of 1 makes critters allies of each other unless a test says otherwise.
        Object *critter = critterAt(tile, kRunnerArt);
        critter->data.critter.aiPacket = 1;
        critter->data.critter.team = team;
        return critter;
    }

    // Drops the packets of an earlier load first, so a test may call this several times with
    // different texts. Returns what aiInit returns: 0 when the file was read, -1 when it was not.
    int loadAi(const std::string &text)
    {
        aiExit();
        mDir.write("data/ai.txt", text);
        return aiInit();
    }

    // Looks the packet up by name because the table is sorted, so its index need not match the
    // order in the text. The pointer leads into the shared table: fetch it again after another
    // load. An unknown name gives null.
    AiPacket *packetNamed(const std::string &name)
    {
        for (int index = 0; index < gAiPacketsLength; index++) {
            if (name == gAiPackets[index].name) {
                return &(gAiPackets[index]);
            }
        }
        return nullptr;
    }

    // Maximum hit points come from the primary stats: the bonus makes up the rest.
    static void setMaxHp(Object *critter, int value)
    {
        // The bonus is cleared first so that the next read gives the derived value alone. If that
        // is 30 and 50 is wanted, the bonus becomes 20; for a wanted 0 it becomes -30. Without the
        // clearing, a second call would count the earlier bonus as derived.
        critterSetBonusStat(critter, STAT_MAXIMUM_HIT_POINTS, 0);
        int derived = critterGetStat(critter, STAT_MAXIMUM_HIT_POINTS);
        critterSetBonusStat(critter, STAT_MAXIMUM_HIT_POINTS, value - derived);
    }

    PreferencesSettings mPreferences;
    int mGrenadeRadius = 2;
};

// One key or none, and the number it must turn into. The pointer to member lets a single test body
// check any whole-number field of the packet.
struct AiTxtCase {
    const char *label;
    Keys keys;
    int AiPacket::*field;
    int expected;
    const char *log;  // a line the reading logs, or null
};

class AiTxtTest : public CombatAiTest, public testing::WithParamInterface<AiTxtCase> { };

TEST_P(AiTxtTest, StoresTheKeyAsTheGameReadsIt)
{
    const AiTxtCase &param = GetParam();
    // Opened before the load, since the line about an unknown flag is logged while the file is
    // being read.
    DebugCapture capture;
    ASSERT_EQ(loadAi(aiSection("Fighter", 7, param.keys)), 0);
    ASSERT_EQ(gAiPacketsLength, 1);
    EXPECT_EQ(gAiPackets[0].*(param.field), param.expected);
    if (param.log != nullptr) {
        EXPECT_TRUE(capture.contains(param.log)) << capture.text();
    }
}

// Mode words become their place in a table, whatever their case, and an unknown or absent word
// becomes -1. The hurt_too_much words are bits that are added up: "blind" gives 0x40, the legs add
// 0x0C, and together they make 0x4C. An unknown flag is logged and skipped while the known ones
// still count, so "blind,wobbly" stays 0x40.
INSTANTIATE_TEST_SUITE_P(Keys, AiTxtTest,
    testing::Values(AiTxtCase { "Berserk", { { "disposition", "Berserk" } }, &AiPacket::disposition,
                        4, nullptr },
        AiTxtCase {
            "BERSERK", { { "disposition", "BERSERK" } }, &AiPacket::disposition, 4, nullptr },
        AiTxtCase { "custom", { { "disposition", "custom" } }, &AiPacket::disposition, 0, nullptr },
        AiTxtCase { "unknown_disposition", { { "disposition", "friendly" } },
            &AiPacket::disposition, -1, nullptr },
        AiTxtCase { "run_away_none", { { "run_away_mode", "none" } }, &AiPacket::run_away_mode, -1,
            nullptr },
        AiTxtCase { "run_away_never", { { "run_away_mode", "never" } }, &AiPacket::run_away_mode, 5,
            nullptr },
        AiTxtCase { "ranged", { { "best_weapon", "ranged" } }, &AiPacket::best_weapon, 4, nullptr },
        AiTxtCase { "no_best_weapon", {}, &AiPacket::best_weapon, -1, nullptr },
        AiTxtCase { "area_attack", { { "area_attack_mode", "be_careful" } },
            &AiPacket::area_attack_mode, 3, nullptr },
        AiTxtCase { "distance", { { "distance", "Snipe" } }, &AiPacket::distance, 2, nullptr },
        AiTxtCase {
            "attack_who", { { "attack_who", "closest" } }, &AiPacket::attack_who, 4, nullptr },
        AiTxtCase { "chem_use", { { "chem_use", "always" } }, &AiPacket::chem_use, 5, nullptr },
        AiTxtCase { "hurt_legs_blind", { { "hurt_too_much", "crippled_legs, blind" } },
            &AiPacket::hurt_too_much, 0x4C, nullptr },
        AiTxtCase { "hurt_upper_case", { { "hurt_too_much", "CRIPPLED_ARMS" } },
            &AiPacket::hurt_too_much, 0x30, nullptr },
        AiTxtCase { "hurt_unknown", { { "hurt_too_much", "blind,wobbly" } },
            &AiPacket::hurt_too_much, 0x40, "Unrecognized flag: wobbly" },
        AiTxtCase { "no_hurt", {}, &AiPacket::hurt_too_much, 0, nullptr },
        AiTxtCase { "min_hp", { { "min_hp", "12" } }, &AiPacket::min_hp, 12, nullptr }),
    [](const testing::TestParamInfo<AiTxtCase> &info) { return std::string(info.param.label); });

TEST_F(CombatAiTest, GroinEndAndDrugsAndTextsAreRead)
{
    ASSERT_EQ(loadAi(aiSection("Fighter", 7,
                  { { "hit_groin_start", "110" }, { "hit_groin_end", "120" },
                      { "chem_primary_desire", "40, 71" }, { "body_type", "Biped" },
                      { "general_type", "Human" } })),
        0);
    AiPacket *packet = &(gAiPackets[0]);
    EXPECT_EQ(packet->hit[7].start, 110);
    // The end of the groin range is stored one higher than written: 120 in the file becomes 121 in
    // the packet. The save test meets the same shift, where 30 becomes 31.
    EXPECT_EQ(packet->hit[7].end, 121);
    EXPECT_EQ(packet->chem_primary_desire[0], 40);
    EXPECT_EQ(packet->chem_primary_desire[1], 71);
    // Only two drugs were named, so the third slot holds -1, the mark of an unused one.
    EXPECT_EQ(packet->chem_primary_desire[2], -1);
    EXPECT_STREQ(packet->body_type, "Biped");
    EXPECT_STREQ(packet->general_type, "Human");

    // The second load leaves out the optional keys. The texts must then be null and the drugs -1,
    // which shows that nothing of the first packet is carried over.
    ASSERT_EQ(loadAi(aiSection("Fighter", 7)), 0);
    EXPECT_EQ(gAiPackets[0].body_type, nullptr);
    EXPECT_EQ(gAiPackets[0].general_type, nullptr);
    EXPECT_EQ(gAiPackets[0].chem_primary_desire[0], -1);
}

TEST_F(CombatAiTest, SectionsAreInSortedOrderAndAMissingNumberFallsBackToTheFirst)
{
    // The sections are written out of order on purpose. Packet 2 is then found at index 1, which
    // shows that a packet's number and its place in the table are separate things.
    ASSERT_EQ(loadAi(aiSection("zealot", 3) + aiSection("Archer", 1) + aiSection("brute", 2)), 0);
    ASSERT_EQ(gAiPacketsLength, 3);
    EXPECT_STREQ(gAiPackets[0].name, "Archer");
    EXPECT_STREQ(gAiPackets[1].name, "brute");
    EXPECT_STREQ(gAiPackets[2].name, "zealot");

    Object *critter = critterAt(kMiddle);
    critter->data.critter.aiPacket = 2;
    EXPECT_EQ(aiGetPacket(critter), &(gAiPackets[1]));
    DebugCapture capture;
    critter->data.critter.aiPacket = 99;
    // No packet has number 99, so the lookup logs the miss and hands out index 0, here "Archer". A
    // critter with a wrong number thus still gets a packet to act on.
    EXPECT_EQ(aiGetPacket(critter), &(gAiPackets[0]));
    EXPECT_TRUE(capture.contains("Missing AI Packet"));
}

// Every failure leaves one built-in packet, since the lookup falls back to the first.
TEST_F(CombatAiTest, AFailedReadLeavesTheDefaultPacket)
{
    // Each case makes aiInit fail at another point: a key that cannot be read in the second
    // section, a file that is absent, and a file without any section.
    struct {
        const char *label;
        bool present;
        std::string file;
        const char *log;
    } cases[] = {
        { "missing_key", true, aiSection("Archer", 1) + aiSection("brute", 2, { { "chance", "" } }),
            "Error processing ai.txt" },
        { "no_file", false, "", "couldn't read" },
        { "no_section", true, "; nothing here\n", "holds no packet" },
    };

    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.label);
        // Both the packets and the file of the case before are removed, or the "no_file" case
        // would read a file left by its predecessor.
        aiExit();
        std::remove((mDir.path() + "/data/ai.txt").c_str());
        if (testCase.present) {
            mDir.write("data/ai.txt", testCase.file);
        }
        DebugCapture capture;
        EXPECT_EQ(aiInit(), -1);
        EXPECT_TRUE(capture.contains(testCase.log)) << capture.text();
        // The table has exactly one entry even when a good section came before the broken one:
        // "Archer" is thrown away with the rest instead of being kept as half a result.
        ASSERT_EQ(gAiPacketsLength, 1);
        AiPacket *packet = &(gAiPackets[0]);
        EXPECT_EQ(packet->packet_num, 0);
        EXPECT_EQ(packet->min_hp, 0);
        EXPECT_EQ(packet->max_dist, 0);
        // With every mode at -1, the value for "not set", the default packet states no preference.
        // Pointers to members keep the list in one place, so a new mode needs one more entry here.
        for (int AiPacket::*mode : { &AiPacket::area_attack_mode, &AiPacket::run_away_mode,
                 &AiPacket::best_weapon, &AiPacket::distance, &AiPacket::attack_who,
                 &AiPacket::chem_use, &AiPacket::disposition }) {
            EXPECT_EQ(packet->*mode, -1);
        }
        Object *critter = critterAt(kMiddle);
        // Number 5 differs from the packet's own number 0, so the lookup gets here only by falling
        // back to the first entry.
        critter->data.critter.aiPacket = 5;
        EXPECT_EQ(aiGetPacket(critter), packet);
    }
}

TEST_F(CombatAiTest, RunAwayModeIsDerivedFromMinimumHitPoints)
{
    ASSERT_EQ(loadAi(aiSection("Fighter", 1)), 0);
    Object *critter = critterAt(kMiddle);
    critter->data.critter.aiPacket = 1;

    // The mode follows from min_hp as a share of the maximum: 20 of 50 is 40 percent and gives 2,
    // 24 percent still gives 0 and 25 gives 1. At 99 percent the mode is 4 and only the full 100
    // reaches 5. A negative minimum, or a maximum that is not above zero, gives -1.
    struct {
        int maxHp;
        int minHp;
        int expected;
    } cases[] = { { 50, 20, 2 }, { 50, 0, 0 }, { 100, 24, 0 }, { 100, 25, 1 }, { 100, 74, 3 },
        { 100, 99, 4 }, { 100, 100, 5 }, { 100, -5, -1 }, { 0, 20, -1 } };

    for (const auto &testCase : cases) {
        SCOPED_TRACE(testing::Message() << testCase.maxHp << " / " << testCase.minHp);
        // One critter serves all the cases, so its maximum is set anew each time; setMaxHp clears
        // the former bonus by itself.
        setMaxHp(critter, testCase.maxHp);
        int maxHp = critterGetStat(critter, STAT_MAXIMUM_HIT_POINTS);
        if (testCase.maxHp > 0) {
            ASSERT_EQ(maxHp, testCase.maxHp);
        } else {
            // The stat is only required not to be above zero here, since its exact value does not
            // matter: no share can be worked out from it.
            ASSERT_LE(maxHp, 0);
        }
        gAiPackets[0].min_hp = testCase.minHp;
        EXPECT_EQ(aiGetRunAwayMode(critter), testCase.expected);
    }
    // A mode stored in the packet wins over the derived one. The last case left numbers that
    // derive to -1, yet the getter now answers 3.
    gAiPackets[0].run_away_mode = 3;
    EXPECT_EQ(aiGetRunAwayMode(critter), 3);
}

TEST_F(CombatAiTest, SettersChangeTheSharedPacketWithinTheirTables)
{
    ASSERT_EQ(loadAi(aiSection("Fighter", 1)), 0);
    // Two critters share packet 1. Values are set through the first and read through the second,
    // which proves that a setter changes the packet and so the conduct of every critter using it.
    Object *first = critterAt(kMiddle);
    Object *second = critterAt(kMiddle + 2);
    first->data.critter.aiPacket = 1;
    second->data.critter.aiPacket = 1;

    // The field last is the highest value each setter accepts. The test takes it as the upper edge
    // and last + 1 as the first refused value.
    struct {
        const char *label;
        int (*set)(Object *, int);
        int (*get)(Object *);
        int last;
    } setters[] = {
        { "area", aiSetAreaAttackMode, aiGetAreaAttackMode, 4 },
        { "best_weapon", aiSetBestWeapon, aiGetBestWeapon, 7 },
        { "distance", aiSetDistance, aiGetDistance, 4 },
        { "attack_who", aiSetAttackWho, aiGetAttackWho, 4 },
        { "chem_use", aiSetChemUse, aiGetChemUse, 5 },
    };

    for (const auto &setter : setters) {
        SCOPED_TRACE(setter.label);
        EXPECT_EQ(setter.set(first, setter.last), 0);
        EXPECT_EQ(setter.get(second), setter.last);
        // -1 is accepted, as it is the value for "not set". The two calls after it must fail and
        // leave that -1 in place, so a refused value changes nothing.
        EXPECT_EQ(setter.set(first, -1), 0);
        EXPECT_EQ(setter.get(second), -1);
        EXPECT_EQ(setter.set(first, setter.last + 1), -1);
        EXPECT_EQ(setter.set(first, -2), -1);
        EXPECT_EQ(setter.get(second), -1);
    }

    setMaxHp(first, 80);
    DebugCapture capture;
    // Setting this mode also rewrites min_hp from the critter's own maximum: with 80 hit points,
    // mode 1 gives 60. The maximum is therefore set first.
    EXPECT_EQ(aiSetRunAwayMode(first, 1), 0);
    EXPECT_EQ(gAiPackets[0].min_hp, 60);
    EXPECT_EQ(gAiPackets[0].run_away_mode, 1);
    EXPECT_TRUE(capture.contains("minHp = 60")) << capture.text();
    // Unlike the setters in the table above, this one refuses -1 as well. Modes 0 to 5 are its
    // range, and after a refusal min_hp is still 60.
    for (int refused : { -1, 6 }) {
        EXPECT_EQ(aiSetRunAwayMode(first, refused), -1);
    }
    EXPECT_EQ(gAiPackets[0].min_hp, 60);
    EXPECT_EQ(aiGetRunAwayMode(second), 1);
}

TEST_F(CombatAiTest, DispositionMovesToTheNeighbouringPacket)
{
    // Packets of one family are numbered downwards as the disposition goes up: coward, 1, is
    // packet 12, aggressive, 3, is packet 10 and berserk, 4, is packet 9.
    ASSERT_EQ(loadAi(aiSection("Guard_Aggressive", 10, { { "disposition", "aggressive" } })
                  + aiSection("Guard_Berserk", 9, { { "disposition", "berserk" } })
                  + aiSection("Guard_Coward", 12, { { "disposition", "coward" } })),
        0);
    Object *critter = critterAt(kMiddle);
    critter->data.critter.aiPacket = 12;
    EXPECT_EQ(aiGetDisposition(critter), 1);
    EXPECT_EQ(aiGetDisposition(nullptr), 0);
    // A disposition is changed by moving the critter to another packet, not by editing the one it
    // has. Going from 1 to 3 takes two off the number, 12 to 10; the next call, from 3 to 4, takes
    // one off and gives 9.
    EXPECT_EQ(aiSetDisposition(critter, 3), 0);
    EXPECT_EQ(critter->data.critter.aiPacket, 10);
    EXPECT_EQ(aiGetDisposition(critter), 3);
    EXPECT_EQ(aiSetDisposition(critter, 4), 0);
    EXPECT_EQ(critter->data.critter.aiPacket, 9);
    for (int refused : { -1, 5 }) {
        EXPECT_EQ(aiSetDisposition(critter, refused), -1);
    }
    // A null critter is refused here, while the getter above answers 0 for one.
    EXPECT_EQ(aiSetDisposition(nullptr, 2), -1);
    EXPECT_EQ(critter->data.critter.aiPacket, 9);
}

TEST_F(CombatAiTest, DispositionTwoToFourLowersThePacketNumberByTwo)
{
    ASSERT_EQ(loadAi(aiSection("Guard_Coward", 12, { { "disposition", "coward" } })), 0);
    Object *critter = critterAt(kMiddle);
    critter->data.critter.aiPacket = 12;
    // Set straight in the table, so the step is worked out from 2: 12 - (4 - 2) = 10. The new
    // number comes from arithmetic alone; no packet 10 is loaded, and the call still returns 0.
    gAiPackets[0].disposition = 2;
    EXPECT_EQ(aiSetDisposition(critter, 4), 0);
    EXPECT_EQ(critter->data.critter.aiPacket, 10);
}

// Puts a party list of its own in place of the engine's, because saving and loading find their
// packets by way of the party members' prototypes.
class AiSaveTest : public CombatAiTest {
protected:
    void SetUp() override
    {
        CombatAiTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Saved before anything is replaced, so that TearDown can give the engine its own list
        // back.
        mSavedPids = gPartyMemberPids;
        mSavedLength = gPartyMemberDescriptionsLength;
        mCustomPid = addCritterProto();
        mOtherPid = addCritterProto();
        for (int pid : { 0x1000000, mCustomPid, mOtherPid }) {
            Proto *proto;
            ASSERT_EQ(protoGetProto(pid, &proto), 0);
            // Only the first companion points at packet 5, the custom one. The player and the
            // other companion share packet 6, which the test gives another disposition so that it
            // must not be written.
            proto->critter.aiPacket = pid == mCustomPid ? 5 : 6;
        }
        // The player's section, an item pid that is skipped, and two companions.
        mPids = { 0x1000000, 0x20, mCustomPid, mOtherPid };
        // The engine now reads straight from the vector's storage. Do not add to or shrink mPids
        // after this line, as that could move the storage and leave the global pointing at freed
        // memory.
        gPartyMemberPids = mPids.data();
        gPartyMemberDescriptionsLength = (int)mPids.size();
    }

    void TearDown() override
    {
        // The engine's list goes back before the fixture and its vector are destroyed, so the
        // global does not outlive the memory it points to.
        gPartyMemberPids = mSavedPids;
        gPartyMemberDescriptionsLength = mSavedLength;
        CombatAiTest::TearDown();
    }

    std::vector<int> mPids;
    int *mSavedPids = nullptr;
    int mSavedLength = 0;
    int mCustomPid = 0;
    int mOtherPid = 0;
};

TEST_F(AiSaveTest, OnlyCustomPacketsAreWrittenInSaveOrderAndReadBack)
{
    ASSERT_EQ(loadAi(aiSection("Companion_Custom", 5,
                         { { "disposition", "custom" }, { "max_dist", "11" },
                             { "hit_groin_end", "30" }, { "area_attack_mode", "always" },
                             { "run_away_mode", "coward" }, { "best_weapon", "melee" },
                             { "distance", "charge" }, { "attack_who", "weakest" },
                             { "chem_use", "anytime" }, { "chem_primary_desire", "40,41,42" } })
                  + aiSection("Companion_Plain", 6, { { "disposition", "aggressive" } })),
        0);
    std::string path = mDir.path() + "/slot12.sav";
    XFile *stream = fileOpen(path.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(aiSave(stream), 0);
    fileClose(stream);

    // 45 words of the one custom packet, no count.
    stream = fileOpen(path.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    // The one extra read after the 45 words must fail. That proves both that the plain packet was
    // left out and that nothing trails the record.
    std::vector<int> words(45);
    ASSERT_EQ(fileReadInt32List(stream, words.data(), 45), 0);
    int extra;
    EXPECT_EQ(fileReadInt32(stream, &extra), -1);
    fileClose(stream);
    EXPECT_EQ(words[0], 5);
    EXPECT_EQ(words[1], 11);
    // 30 in the text was stored as 31 on reading, and the record holds the stored value. Loading
    // must not add one again.
    EXPECT_EQ(words[35], 31);
    // The tail of the record holds the mode words as numbers, for instance 1 for melee, followed
    // by the three wanted drugs.
    EXPECT_EQ(std::vector<int>(words.begin() + 36, words.end()),
        std::vector<int>({ 0, 1, 1, 2, 4, 0, 40, 41, 42 }));

    AiPacket *custom = packetNamed("Companion_Custom");
    ASSERT_NE(custom, nullptr);
    // Fields are spoiled in memory so that the load has something to repair. A load that did
    // nothing would otherwise pass.
    custom->max_dist = 0;
    custom->run_away_mode = 4;
    custom->chem_primary_desire[2] = -1;
    AiPacket *plain = packetNamed("Companion_Plain");
    // The plain packet is changed too, but must keep its 77: it is not in the save, so loading
    // must leave it alone.
    plain->max_dist = 77;
    stream = fileOpen(path.c_str(), "rb");
    ASSERT_EQ(aiLoad(stream), 0);
    fileClose(stream);
    EXPECT_EQ(custom->max_dist, 11);
    EXPECT_EQ(custom->run_away_mode, 0);
    EXPECT_EQ(custom->chem_primary_desire[2], 42);
    EXPECT_EQ(plain->max_dist, 77);

    // A short record fails the load.
    stream = fileOpen(path.c_str(), "wb");
    // The packet number alone, one word out of 45. The load must report the missing rest with -1
    // rather than accept part of a record.
    fileWriteInt32(stream, 5);
    fileClose(stream);
    stream = fileOpen(path.c_str(), "rb");
    EXPECT_EQ(aiLoad(stream), -1);
    fileClose(stream);
}

// Adds a packet with predictable taunts and a helper for the AI's critter list. Tests here call
// single AI functions directly, without running a fight.
class AiWorldTest : public CombatAiTest {
protected:
    void SetUp() override
    {
        CombatAiTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Each range starts and ends on the same number and the chance is 100, so the message is
        // certain whatever is drawn. The left arm runs from 5 to 4, an empty range, for the case
        // in which nothing can be said.
        ASSERT_EQ(loadAi(aiSection("Fighter", 1,
                      { { "chance", "100" }, { "run_start", "100" }, { "run_end", "100" },
                          { "move_start", "101" }, { "move_end", "101" }, { "attack_start", "200" },
                          { "attack_end", "200" }, { "miss_start", "300" }, { "miss_end", "300" },
                          { "hit_head_start", "400" }, { "hit_head_end", "400" },
                          { "hit_left_arm_start", "5" }, { "hit_left_arm_end", "4" } })),
            0);
    }

    void listAll(std::vector<Object *> critters)
    {
        // The list is kept in a member because tests also need it after this call, to compare with
        // the AI's own copy or to pass on to the team functions.
        mList = critters;
        _combat_ai_begin((int)mList.size(), mList.data());
    }

    std::vector<Object *> mList;
};

TEST_F(AiWorldTest, TauntsAreQueuedOnlyWhenOnAndInRange)
{
    Object *critter = fighterAt(kMiddle);

    // Types 0 to 3 each have one range, and type 4 picks the range by the place that was hit: 0 is
    // the head and 1 the left arm. Place 9 and type 5 do not exist and must be turned down, not
    // read past the tables.
    struct {
        const char *label;
        bool taunts;
        int type;
        int location;
        int message;  // 0: nothing is said
    } cases[] = {
        { "run", true, 0, 0, 100 },
        { "move", true, 1, 0, 101 },
        { "attack", true, 2, 0, 200 },
        { "miss", true, 3, 0, 300 },
        { "hit_head", true, 4, 0, 400 },
        { "hit_empty_range", true, 4, 1, 0 },
        { "hit_bad_location", true, 4, 9, 0 },
        { "unknown_kind", true, 5, 0, 0 },
        { "taunts_off", false, 2, 0, 0 },
    };

    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.label);
        // Texts of the case before are removed, because a line is not shown while another one
        // floats and the count would be wrong.
        textObjectsReset();
        settings.preferences.combat_taunts = testCase.taunts;
        Attack attack = {};
        attack.defenderHitLocation = testCase.location;
        randomSeedPrerandom(7);
        DebugCapture capture;
        // The message is queued as part of an animation sequence, so the call has to stand between
        // begin and end. Only the tick afterwards runs the sequence and puts the text on screen.
        ASSERT_EQ(reg_anim_begin(ANIMATION_REQUEST_RESERVED), 0);
        int rc = _combatai_msg(critter, &attack, testCase.type, 0);
        reg_anim_end();
        tick(0);
        if (testCase.message != 0) {
            EXPECT_EQ(rc, 0);
            EXPECT_TRUE(capture.contains("said message " + std::to_string(testCase.message)))
                << capture.text();
            EXPECT_EQ(textObjectsGetCount(), 1);
        } else {
            EXPECT_EQ(rc, -1);
            EXPECT_FALSE(capture.contains("said message"));
            EXPECT_EQ(textObjectsGetCount(), 0);
        }
        if (!testCase.taunts) {
            // The same seed was set before the call. If the next number equals the first one after
            // seeding again, the call drew none, so switching taunts off leaves the random
            // sequence as it was on entry.
            int next = randomBetween(1, 1000000);
            randomSeedPrerandom(7);
            EXPECT_EQ(next, randomBetween(1, 1000000)) << "no number was drawn";
        }
    }
    // Taunts are on again here, as the last case switched them off; otherwise these refusals would
    // prove nothing. The dead, the unconscious and the player say nothing.
    settings.preferences.combat_taunts = true;
    for (int results : { CRITTER_RESULT_DEAD, CRITTER_RESULT_KNOCKED_OUT }) {
        critter->data.critter.results = results;
        EXPECT_EQ(_combatai_msg(critter, nullptr, 2, 0), -1);
    }
    EXPECT_EQ(_combatai_msg(gDude, nullptr, 2, 0), -1);
}

TEST_F(AiWorldTest, ATauntWaitsWhileAnotherTextFloats)
{
    Object *critter = fighterAt(kMiddle);
    Object *other = fighterAt(kMiddle + 4);
    ASSERT_EQ(textObjectAdd(other, "Hello", 0, 1, -1, nullptr), 0);
    ASSERT_EQ(textObjectsGetCount(), 1);
    ASSERT_EQ(reg_anim_begin(ANIMATION_REQUEST_RESERVED), 0);
    // The call still returns 0, since the line is only queued at this point. Whether another text
    // is in the way is decided when the sequence runs, so the count stays at 1.
    EXPECT_EQ(_combatai_msg(critter, nullptr, 2, 0), 0);
    reg_anim_end();
    tick(0);
    EXPECT_EQ(textObjectsGetCount(), 1);
    textObjectsReset();
    // With the screen clear, the direct call shows the critter's line at once, without a sequence.
    EXPECT_EQ(_ai_print_msg(critter, 2), 0);
    EXPECT_EQ(textObjectsGetCount(), 1);
}

TEST_F(AiWorldTest, MagicHandsTellTheMonitor)
{
    // The list may already be filled, so it is freed before being started again with just the
    // three lines needed here.
    messageListFree(&gMiscMessageList);
    mDir.write("text/english/game/misc.msg",
        "{5000}{}{uses}\n{5001}{}{is out of ammo for}\n{5002}{}{reloads}\n");
    ASSERT_TRUE(messageListInit(&gMiscMessageList));
    ASSERT_TRUE(messageListLoad(&gMiscMessageList, "game\\misc.msg"));
    Object *critter = fighterAt(kMiddle);
    Object *gun = give(critter, addWeapon({}));
    _ai_magic_hands(critter, gun, 5001);
    // The sentence is put together from the critter's name, the chosen line and the item's name,
    // ended by a full stop. Without an item the last name and its space fall away, as in "Guard
    // uses."
    EXPECT_TRUE(monitorShows("Guard is out of ammo for Rock."));
    _ai_magic_hands(critter, nullptr, 5000);
    EXPECT_TRUE(monitorShows("Guard uses."));
}

TEST_F(AiWorldTest, TheListCopyLosesDeletedCritters)
{
    Object *a = fighterAt(kMiddle);
    Object *b = fighterAt(kMiddle + 2);
    Object *c = fighterAt(kMiddle + 4);
    listAll({ a, b, c });
    ASSERT_EQ(_curr_crit_num, 3);
    _combatai_delete_critter(a);
    ASSERT_EQ(_curr_crit_num, 2);
    // Removal moves the last entry into the gap: a, b, c without a becomes c, b. The order of the
    // list therefore does not survive a removal. Code that walks it by index must allow for that.
    EXPECT_EQ(_curr_crit_list[0], c);
    EXPECT_EQ(_curr_crit_list[1], b);
    // A critter that is no longer listed changes nothing, so a second removal does no harm to the
    // count.
    _combatai_delete_critter(a);
    EXPECT_EQ(_curr_crit_num, 2);
    _combat_ai_over();
    EXPECT_EQ(_curr_crit_num, 0);
    EXPECT_EQ(_curr_crit_list, nullptr);
    // A count of zero makes no list at all, even when a valid pointer is passed.
    _combat_ai_begin(0, mList.data());
    EXPECT_EQ(_curr_crit_list, nullptr);
}

// Rating: the larger of melee damage and the hand weapon's maximum, plus armour class.
TEST_F(AiWorldTest, RatingsOrderTheStrongAndTheWeak)
{
    Object *weak = fighterAt(kMiddle);
    Object *armed = fighterAt(kMiddle + 2);
    Object *strong = fighterAt(kMiddle + 4);
    Object *dead = fighterAt(kMiddle + 6);
    Object *club = give(armed, addWeapon({ .maxDamage = 30 }));
    ASSERT_EQ(_inven_wield(armed, club, HAND_RIGHT), 0);
    critterSetBonusStat(strong, STAT_ARMOR_CLASS, 50);
    // The dead one gets the best armour of all, 90, so it can only come out last in strength if
    // being dead outweighs every other number.
    critterSetBonusStat(dead, STAT_ARMOR_CLASS, 90);
    dead->data.critter.results |= CRITTER_RESULT_DEAD;
    int melee = critterGetStat(weak, STAT_MELEE_DAMAGE);
    int armour = critterGetStat(weak, STAT_ARMOR_CLASS);
    EXPECT_EQ(_combatai_rating(weak), melee + armour);
    // The club's maximum of 30 is larger than the melee damage and replaces it; the two are not
    // added up.
    EXPECT_EQ(_combatai_rating(armed), 30 + armour);

    // Null stands first in the input and must end up last in both sorts. The two comparisons
    // reverse the order of the critters but not the place of empty entries.
    std::vector<Object *> list = { nullptr, strong, dead, armed, weak };
    std::qsort(list.data(), list.size(), sizeof(Object *), _compare_strength);
    EXPECT_EQ(list, std::vector<Object *>({ dead, weak, armed, strong, nullptr }));
    std::qsort(list.data(), list.size(), sizeof(Object *), _compare_weakness);
    EXPECT_EQ(list, std::vector<Object *>({ strong, armed, weak, dead, nullptr }));
}

TEST_F(AiWorldTest, RetaliationFollowsTheStrongerAttacker)
{
    Object *victim = fighterAt(kMiddle, 1);
    Object *first = fighterAt(kMiddle + 2, 2);
    Object *stronger = fighterAt(kMiddle + 4, 2);
    Object *weaker = fighterAt(kMiddle + 6, 2);
    // The armour bonuses set the ranking by rating: stronger with 40, first with 20, weaker with
    // none. All else about the three is equal.
    critterSetBonusStat(stronger, STAT_ARMOR_CLASS, 40);
    critterSetBonusStat(first, STAT_ARMOR_CLASS, 20);

    _combatai_check_retaliation(victim, first);
    EXPECT_EQ(victim->data.critter.whoHitMe, first);
    // The weaker attacker does not take over, because the one already remembered rates higher.
    _combatai_check_retaliation(victim, weaker);
    EXPECT_EQ(victim->data.critter.whoHitMe, first);
    stronger->data.critter.results |= CRITTER_RESULT_KNOCKED_OUT;
    _combatai_check_retaliation(victim, stronger);
    EXPECT_EQ(victim->data.critter.whoHitMe, first) << "an inactive attacker never replaces";
    stronger->data.critter.results = 0;
    _combatai_check_retaliation(victim, stronger);
    EXPECT_EQ(victim->data.critter.whoHitMe, stronger);
    // Death drops the remembered attacker's rating to 0, so even the weakest active one now
    // exceeds it. Without this a victim would hold on to a corpse.
    stronger->data.critter.results |= CRITTER_RESULT_DEAD;
    _combatai_check_retaliation(victim, weaker);
    EXPECT_EQ(victim->data.critter.whoHitMe, weaker) << "a dead who-hit-me rates 0";
}

TEST_F(AiWorldTest, ATeamFightPairsEachFighterWithTheNearestOpponent)
{
    // Places are given as steps in one of six hex directions, with 1 and 4 opposite each other.
    // Raider 1 is 4 hexes from guard 1 and 12 from guard 2; raider 2 is 2 from guard 2. The dead
    // guard lies just 1 hex from raider 1 and would win if the dead were counted.
    Object *raider1 = fighterAt(step(kMiddle, 1, 2), 5);
    Object *raider2 = fighterAt(step(kMiddle, 1, 12), 5);
    Object *guard1 = fighterAt(step(kMiddle, 4, 2), 6);
    Object *guard2 = fighterAt(step(kMiddle, 1, 14), 6);
    Object *deadGuard = fighterAt(step(kMiddle, 1, 3), 6);
    deadGuard->data.critter.results |= CRITTER_RESULT_DEAD;
    Object *bystander = fighterAt(step(kMiddle, 2, 3), 7);
    Object *marker = fighterAt(step(kMiddle, 2, 5), 7);
    // Belongs to neither side and already has a target. That target must still be there at the
    // end, so the pairing touches only the two teams.
    bystander->data.critter.whoHitMe = marker;
    listAll({ raider1, raider2, guard1, guard2, deadGuard, bystander, marker });

    // The setup only records the two leaders and marks the listed critters as engaging. Targets
    // are handed out by the init call below, which is why the order of the two matters.
    EXPECT_EQ(_caiSetupTeamCombat(raider1, guard1), 0);
    for (Object *critter : mList) {
        EXPECT_NE(critter->data.critter.maneuver & CRITTER_MANEUVER_ENGAGING, 0);
    }
    EXPECT_EQ(gDude->data.critter.maneuver & CRITTER_MANEUVER_ENGAGING, 0);

    EXPECT_EQ(_caiTeamCombatInit(mList.data(), (int)mList.size()), 0);
    EXPECT_EQ(raider1->data.critter.whoHitMe, guard1);
    EXPECT_EQ(raider2->data.critter.whoHitMe, guard2);
    EXPECT_EQ(guard1->data.critter.whoHitMe, raider1);
    EXPECT_EQ(guard2->data.critter.whoHitMe, raider2);
    EXPECT_EQ(bystander->data.critter.whoHitMe, marker);

    // The leaders are forgotten: a second start pairs nobody.
    raider1->data.critter.whoHitMe = nullptr;
    EXPECT_EQ(_caiTeamCombatInit(mList.data(), (int)mList.size()), 0);
    EXPECT_EQ(raider1->data.critter.whoHitMe, nullptr);
    EXPECT_EQ(_caiTeamCombatInit(nullptr, 0), -1);
}

TEST_F(AiWorldTest, TeamAndPacketSetters)
{
    Object *critter = fighterAt(kMiddle, 1);
    Object *enemy = fighterAt(kMiddle + 2, 2);
    critter->data.critter.whoHitMe = enemy;
    EXPECT_EQ(critterSetTeam(critter, 3), 0);
    EXPECT_EQ(critter->data.critter.team, 3);
    EXPECT_EQ(critter->data.critter.whoHitMe, enemy);
    // Team 2 is the enemy's own. Joining it makes the remembered attacker a team mate, so the
    // memory is cleared; the earlier move to team 3 left it in place.
    EXPECT_EQ(critterSetTeam(critter, 2), 0);
    EXPECT_EQ(critter->data.critter.whoHitMe, nullptr);

    // -1 is not an address that may be followed. The setter must notice the value itself, log it
    // and put null there before reading anything through it.
    critter->data.critter.whoHitMe = (Object *)(intptr_t)-1;
    DebugCapture capture;
    critterSetTeam(critter, 4);
    EXPECT_EQ(critter->data.critter.whoHitMe, nullptr);
    EXPECT_TRUE(capture.contains("invalid who_hit_me"));

    EXPECT_EQ(critterSetAiPacket(critter, 7), 0);
    EXPECT_EQ(critter->data.critter.aiPacket, 7);
    Object *rock = give(critter, addItemProto(ITEM_TYPE_MISC, 1));
    // An item has no AI packet, so the call is refused with -1 for anything but a critter.
    EXPECT_EQ(critterSetAiPacket(rock, 7), -1);
}

// Perception 8 sees 40 hexes; a sneaking player shows a quarter, one less with skill over 120.
TEST_F(AiWorldTest, ASneakingPlayerIsSeenCloser)
{
    Object *watcher = fighterAt(kMiddle);
    setBase(watcher, STAT_PERCEPTION, 8);
    ASSERT_EQ(critterGetStat(watcher, STAT_PERCEPTION), 8);
    Proto *dudeProto;
    ASSERT_EQ(protoGetProto(gDude->pid, &dudeProto), 0);
    // Raises the prototype's points by exactly what is missing. The next line checks the result,
    // since 121 is the first value that costs the extra hex and 120 would not do.
    dudeProto->critter.data.skills[SKILL_SNEAK] += 121 - skillGetValue(gDude, SKILL_SNEAK);
    ASSERT_EQ(skillGetValue(gDude, SKILL_SNEAK), 121);
    // Forces each skill roll to succeed. The sneak event below then turns the state into working
    // sneaking without depending on the dice.
    skillsSetRollProbe([](Object *, int, int, int *) { return (int)ROLL_SUCCESS; });
    dudeEnableState(DUDE_STATE_SNEAKING);
    sneakEventProcess(gDude, nullptr);
    ASSERT_TRUE(dudeIsSneaking());

    // Facing the player, a quarter of 40 is 10 and one less leaves 9: seen at 9, not at 10. With
    // its back turned, the watcher notices him at 1 hex and no longer at 2.
    struct {
        int distance;
        bool facing;
        bool seen;
    } cases[] = { { 9, true, true }, { 10, true, false }, { 1, false, true }, { 2, false, false } };

    for (const auto &testCase : cases) {
        SCOPED_TRACE(testing::Message() << testCase.distance << (testCase.facing ? " facing" : ""));
        int tile = step(kMiddle, 1, testCase.distance);
        ASSERT_EQ(objectSetLocation(gDude, tile, 0, nullptr), 0);
        // The player stands in direction 1, so rotation 1 looks at him and 4 looks the opposite
        // way.
        watcher->rotation = testCase.facing ? 1 : 4;
        EXPECT_EQ(isWithinPerception(watcher, gDude), testCase.seen);
    }
    // Not sneaking, he is seen at the same 10 hexes that hid him before, which ties the shorter
    // range to sneaking alone.
    dudeDisableState(DUDE_STATE_SNEAKING);
    ASSERT_EQ(objectSetLocation(gDude, step(kMiddle, 1, 10), 0, nullptr), 0);
    watcher->rotation = 1;
    EXPECT_TRUE(isWithinPerception(watcher, gDude));
    EXPECT_FALSE(isWithinPerception(watcher, nullptr));
}

// A dim critter misjudges a blast: Intelligence + radius - 5.
TEST_F(AiWorldTest, ADimCritterMisjudgesABlast)
{
    // Set before the weapon is used, because the grenade takes its radius from this global. The
    // parent fixture restores it afterwards.
    gGrenadeExplosionRadius = 3;
    int grenadePid = addWeapon({ .primaryMode = 5, .damageType = 6, .maxDamage = 30 });
    Object *thrower = fighterAt(kMiddle);
    Object *target = fighterAt(step(kMiddle, 1, 6), 2);
    // One hex from the target and on the thrower's team, so well inside the true radius of 3. The
    // added resistance lowers the harm but does not stop the throw from counting as unsafe.
    Object *mate = fighterAt(step(step(kMiddle, 1, 6), 2, 1));
    critterSetBonusStat(mate, STAT_DAMAGE_RESISTANCE + 6, 50);
    Object *grenade = give(thrower, grenadePid);
    ASSERT_EQ(weaponGetDamageRadius(grenade, 2), 3);
    listAll({ thrower, target, mate });

    // With Intelligence 2 the judged radius is 2 + 3 - 5 = 0, so the thrower sees no danger to its
    // mate. At 5 it is the full 3 and the mate is noticed, as it is at 8.
    struct {
        int intelligence;
        bool unsafe;
    } cases[] = { { 2, false }, { 5, true }, { 8, true } };

    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.intelligence);
        setBase(thrower, STAT_INTELLIGENCE, testCase.intelligence);
        EXPECT_EQ(_combat_safety_invalidate_weapon(thrower, grenade, 2, target, nullptr),
            testCase.unsafe);
        EXPECT_EQ(_combatTestIncidentalHit(thrower, target, nullptr, grenade), testCase.unsafe);
    }
    // Standing in its own blast gives the distance to step back instead.
    ASSERT_EQ(objectSetLocation(mate, step(kMiddle, 4, 8), 0, nullptr), 0);
    // The mate is moved out of the way first, so the thrower itself is the only friend in the
    // blast. It stands 2 hexes from the target; 2 steps back bring it to 4, just outside the
    // radius of 3.
    ASSERT_EQ(objectSetLocation(thrower, step(step(kMiddle, 1, 6), 4, 2), 0, nullptr), 0);
    int safeDistance = -1;
    EXPECT_FALSE(_combat_safety_invalidate_weapon(thrower, grenade, 2, target, &safeDistance));
    EXPECT_EQ(safeDistance, 2);
    // The same spot without a place to store the distance is reported as unsafe. Only a caller
    // that asks for the distance is told to step back instead.
    EXPECT_TRUE(_combat_safety_invalidate_weapon(thrower, grenade, 2, target, nullptr));
}

TEST_F(AiWorldTest, EqualRankWeaponsAreDecidedByWorthThenCost)
{
    Object *critter = fighterAt(kMiddle);

    // Averages of 10 and 14 are close enough for the cost to decide, so the dearer weapon wins.
    // With 10 and 17 the better average wins in spite of its lower cost. A ranged weapon goes
    // before a melee one whatever the cost, and on equal cost the first one stays.
    struct {
        const char *label;
        WeaponProto first;
        WeaponProto second;
        int winner;  // 0 first, 1 second
    } cases[] = {
        { "close_averages_by_cost", { .minDamage = 10, .maxDamage = 10, .cost = 300 },
            { .minDamage = 14, .maxDamage = 14, .cost = 100 }, 0 },
        { "equal_cost_keeps_the_first", { .minDamage = 14, .maxDamage = 14, .cost = 100 },
            { .minDamage = 10, .maxDamage = 10, .cost = 100 }, 0 },
        { "far_averages_by_average", { .minDamage = 10, .maxDamage = 10, .cost = 300 },
            { .minDamage = 17, .maxDamage = 17, .cost = 100 }, 1 },
        { "ranged_before_melee", { .cost = 300 }, { .primaryMode = 6, .range = 10 }, 1 },
    };

    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.label);
        // The pack is emptied each time so that only the two weapons of the case compete. The last
        // pair, club and gun, is left in it for the checks after the loop.
        _obj_inven_free(&(critter->data.inventory));
        Object *weapons[2] = { give(critter, addWeapon(testCase.first)),
            give(critter, addWeapon(testCase.second)) };
        EXPECT_EQ(_ai_search_inven_weap(critter, false, nullptr), weapons[testCase.winner]);
    }

    // "random" takes no attack type at all.
    gAiPackets[0].best_weapon = 7;
    EXPECT_EQ(_ai_search_inven_weap(critter, false, nullptr), nullptr);
    // "melee" refuses the gun.
    gAiPackets[0].best_weapon = 1;
    Object *club = _inven_find_type(critter, ITEM_TYPE_WEAPON, nullptr);
    EXPECT_EQ(_ai_search_inven_weap(critter, false, nullptr), club);
}

TEST_F(AiWorldTest, WieldingSetsTheHandAndTheArt)
{
    Object *critter = fighterAt(kMiddle);
    Object *club = give(critter, addWeapon({}));
    Object *other = give(critter, addWeapon({}));
    EXPECT_EQ(_invenWieldFunc(critter, club, HAND_RIGHT, false), 0);
    EXPECT_EQ(critterGetItem2(critter), club);
    // The weapon's code sits in bits 12 to 15 of the art id, where it picks the pictures with the
    // weapon in hand.
    EXPECT_EQ((critter->fid & 0xF000) >> 12, kWeaponCode);

    // The inactive hand gets the flag but leaves the art alone.
    critter->fid = critterFid(kRunnerArt);
    EXPECT_EQ(_invenWieldFunc(critter, other, HAND_LEFT, false), 0);
    EXPECT_EQ(critterGetItem1(critter), other);
    EXPECT_EQ(critter->fid & 0xF000, 0);

    // An item in both hands loses both bits.
    club->flags |= OBJECT_IN_LEFT_HAND;
    other->flags &= ~OBJECT_IN_LEFT_HAND;
    critter->fid = critterFid(kRunnerArt, kWeaponCode);
    EXPECT_EQ(_invenUnwieldFunc(critter, HAND_RIGHT, false), 0);
    EXPECT_EQ(critterGetItem1(critter), nullptr);
    EXPECT_EQ(critterGetItem2(critter), nullptr);
    EXPECT_EQ(critter->fid & 0xF000, 0);

    // No art for holding it: nothing changes, and later sequences still start.
    Object *walker = critterAt(kMiddle + 6, kWalkerArt);
    Object *stick = give(walker, addWeapon({}));
    DebugCapture capture;
    EXPECT_EQ(_inven_wield(walker, stick, HAND_RIGHT), -1);
    EXPECT_TRUE(capture.contains("inven_wield failed!"));
    EXPECT_EQ(critterGetItem2(walker), nullptr);
    // The failure happens after a sequence may have been opened. If one stayed open, later
    // animations could not begin, which the next two lines check.
    EXPECT_EQ(animationGetOpenSequence(), -1);
    EXPECT_EQ(reg_anim_begin(ANIMATION_REQUEST_RESERVED), 0);
    reg_anim_end();

    // Animated: the put-away and take-out are queued for the drawn weapon.
    EXPECT_EQ(_inven_wield(critter, club, HAND_RIGHT), 0);
    EXPECT_EQ(critterGetItem2(critter), club);
}

// Headless fights with the real AI: every frame moves the clock on a second and runs the
// map's animation ticker, so each animation step is due at once.
namespace ai_turn {

// Plain globals, because the AI hook and the ticker are bare functions that carry no object with
// them. The fixture resets them before each test, but not between the fights of one test, so the
// frame limit covers all of them together.
int gFrames;
int gLastRound;  // the fight ends after this round
std::function<void(Object *, Object *)> gBefore;
std::function<void(Object *)> gAfter;
constexpr int kFrameLimit = 4000;

// A guard ends a fight that runs away.
void watchFrames()
{
    // A whole second for each frame makes every pending step due, so a walk takes a few frames
    // instead of real time. The clock is moved before the animations run, as they compare against
    // it.
    runner_world::gNow += 1000;
    _object_animate();
    if (++gFrames >= kFrameLimit) {
        // Setting the quit flag breaks the fight off, and stopping the animations keeps it from
        // waiting for one that does not finish. TearDown then reports the test as failed, because
        // the count has reached the limit.
        _game_user_wants_to_quit = 3;
        animationStop();
    }
}

// Stands in for the AI turn in the combat loop. The test's gBefore may arrange the critter, the
// real AI then acts, and gAfter sees the result before anything else moves. Both may be empty.
void aiTurn(Object *critter, Object *target)
{
    if (gBefore) {
        gBefore(critter, target);
    }
    _combat_ai(critter, target);
    if (gAfter) {
        gAfter(critter);
    }
    // Checked after each critter's turn. With gLastRound 0 the first such turn already ends the
    // fight; with 2 the rounds 0, 1 and 2 are played.
    if (_combatNumTurns >= gLastRound) {
        _game_user_wants_to_quit = 1;
    }
}

const CombatAiHooks kHooks = { aiTurn, nullptr, nullptr };

}  // namespace ai_turn

// Sets up complete fights between critters and the player: messages, combat rules, the hook and
// the frame ticker. Without the ticker the clock would stand still and the animations would not
// move on.
class AiTurnTest : public CombatAiTest {
protected:
    void SetUp() override
    {
        CombatAiTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        settings.preferences.combat_taunts = false;
        mDir.write("text/english/game/item.msg", "{100}{}{Nothing}\n");
        ASSERT_EQ(itemsInit(), 0);
        // The configuration is started only if nothing else has done so, and the flag remembers
        // it. TearDown then frees only what was started here.
        mKorvaStarted = !gKorvaConfigInitialized;
        if (mKorvaStarted) {
            ASSERT_TRUE(configInit(&gKorvaConfig));
        }
        messageListFree(&gMiscMessageList);
        mDir.write("text/english/game/misc.msg",
            "{5000}{}{uses}\n{5001}{}{is out of ammo for}\n{5002}{}{reloads}\n");
        ASSERT_TRUE(messageListInit(&gMiscMessageList));
        ASSERT_TRUE(messageListLoad(&gMiscMessageList, "game\\misc.msg"));
        mDir.write("text/english/game/combat.msg", "{103}{}{Not everyone agrees.}\n");
        ASSERT_TRUE(messageListInit(&gCombatMessageList));
        ASSERT_TRUE(messageListLoad(&gCombatMessageList, "game\\combat.msg"));
        // The list is registered as well as loaded, so that code asking the repository for the
        // standard combat messages finds it. TearDown takes the entry out before freeing the list.
        messageListRepositorySetStandardMessageList(
            STANDARD_MESSAGE_LIST_COMBAT, &gCombatMessageList);
        combatRulesInit();
        combatReset();
        ai_turn::gFrames = 0;
        ai_turn::gLastRound = 0;
        ai_turn::gBefore = nullptr;
        ai_turn::gAfter = nullptr;
        tickersAdd(ai_turn::watchFrames);
        combatSetAiHooks(&ai_turn::kHooks);
        inputEventQueueReset();
        gDude->data.critter.team = 0;
        gDude->data.critter.results = 0;
        mDudeFlags = gDude->flags;
        // The player has to be visible to be a target. The original flags were kept on the line
        // before and are put back at the end.
        gDude->flags &= ~OBJECT_HIDDEN;
        ASSERT_EQ(objectSetLocation(gDude, kMiddle, 0, nullptr), 0);
    }

    void TearDown() override
    {
        // The ticker and the hook are taken out first, so nothing calls into the test while the
        // rest is being dismantled.
        tickersRemove(ai_turn::watchFrames);
        combatSetAiHooks(nullptr);
        inputEventQueueReset();
        ai_turn::gBefore = nullptr;
        ai_turn::gAfter = nullptr;
        // A fight that only the frame guard could stop counts as a failure, even if all the other
        // checks passed.
        EXPECT_LT(ai_turn::gFrames, ai_turn::kFrameLimit) << "a fight did not end by itself";
        _game_user_wants_to_quit = 0;
        combatReset();
        combatRulesExit();
        messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_COMBAT, nullptr);
        messageListFree(&gCombatMessageList);
        if (mKorvaStarted) {
            configFree(&gKorvaConfig);
        }
        gDude->data.critter.results = 0;
        gDude->flags = mDudeFlags;
        itemsExit();
        CombatAiTest::TearDown();
    }

    // Replaces the whole table by one packet numbered 1, the number that fighterAt gives its
    // critters. An ASSERT in here leaves only this helper; the calling test goes on.
    void loadPacket(const Keys &keys)
    {
        aiExit();
        mDir.write("data/ai.txt", aiSection("Fighter", 1, keys));
        ASSERT_EQ(aiInit(), 0);
    }

    Object *hostileAt(int tile)
    {
        return fighterAt(tile, 1);
    }

    // The critter attacks the player; the fight ends after lastRound.
    void fight(Object *attacker, int lastRound, int playerKeys = 12)
    {
        // The keys are queued before the fight because the player's turns read them while it runs.
        // One space ends one turn; a longer fight needs more of them, as the six rounds further
        // down, which ask for 16.
        ai_turn::gLastRound = lastRound;
        for (int key = 0; key < playerKeys; key++) {
            enqueueInputEvent(KEY_SPACE);
        }
        CombatStartData data {};
        data.attacker = attacker;
        data.defender = gDude;
        data.maxDamage = 2147483647;
        _combat(&data);
        // The quit flag was only the means to end the fight. Left set, it would also stop the next
        // one, and unused keys would spill into that fight in the same way.
        _game_user_wants_to_quit = 0;
        inputEventQueueReset();
    }

    bool mKorvaStarted = false;
    unsigned int mDudeFlags = 0;
};

TEST_F(AiTurnTest, AlwaysTakesAPreferredDrugEveryTurnWhileItHasTwoActionPoints)
{
    int drugPid = addItemProto(ITEM_TYPE_DRUG, 1);
    loadPacket({ { "chem_use", "always" }, { "distance", "stay" }, { "max_dist", "50" },
        { "chem_primary_desire", std::to_string(drugPid) } });
    Object *critter = hostileAt(step(kMiddle, 1, 20));
    give(critter, drugPid, 5);
    std::vector<int> left;
    // The callback holds references to variables of this test, so it may run only while the test
    // does. TearDown empties both callbacks.
    ai_turn::gAfter = [&](Object *who) {
        if (who == critter) {
            left.push_back(objectGetCarriedQuantityByPid(critter, drugPid));
        }
    };
    fight(critter, 2);
    // From a stock of 5, one is used in each of the rounds 0, 1 and 2. The player is 20 hexes away
    // and the packet says to stay, so the points are not spent on walking.
    EXPECT_EQ(left, std::vector<int>({ 4, 3, 2 }));

    // One action point is not enough.
    left.clear();
    ai_turn::gBefore = [&](Object *who, Object *) {
        if (who == critter) {
            // Set just before the AI acts, after the round has given the critter its points. With
            // 1 left no drug is taken, so the stock stays at 2 for both rounds.
            critter->data.critter.ap = 1;
        }
    };
    fight(critter, 1);
    EXPECT_EQ(left, std::vector<int>({ 2, 2 }));
}

// Each try of a unit that cannot leave its stack for want of an id is logged; one that would
// go on for ever is ended from here, after the fifth, by taking the critter's points away.
int gStackRefusals = 0;
Object *gTrying = nullptr;

int countStackRefusals(char *text)
{
    // The fifth refusal takes the points away and so ends an endless search, leaving the test to
    // fail on its count instead of hanging. gTrying is null outside the test, and then only the
    // counting goes on.
    if (strstr(text, "every object id is taken") != nullptr && ++gStackRefusals >= 5
        && gTrying != nullptr) {
        gTrying->data.critter.ap = 0;
    }
    return 0;
}

// With no id left, a drug picked up from the ground joins the stack in the pack and cannot leave
// it: tried once, it ends the critter's search for a drug.
TEST_F(AiTurnTest, ADrugFromTheGroundThatCannotLeaveThePackIsTriedOnce)
{
    int drugPid = addItemProto(ITEM_TYPE_DRUG, 1);
    loadPacket({ { "chem_use", "stims_when_hurt_little" }, { "distance", "stay" },
        { "max_dist", "50" }, { "chem_primary_desire", std::to_string(drugPid) } });
    // The critter bends down for it (animation 10).
    mDir.write(critterArtName("runner", 10),
        frmBuild(frmSingleDirection({ frmPatternFrame(8, 8, 0) })).bytes);
    Object *critter = hostileAt(step(kMiddle, 1, 20));
    give(critter, drugPid, 2);
    Object *ground = nullptr;
    ASSERT_EQ(objectCreateWithPid(&ground, drugPid), 0);
    ASSERT_EQ(_obj_disconnect(ground, nullptr), 0);
    ASSERT_EQ(_obj_connect(ground, step(critter->tile, 1, 1), 0, nullptr), 0);
    // Below the 60 percent that send it to its drugs, above the point where it flees.
    critter->data.critter.hitPoints = critterGetStat(critter, STAT_MAXIMUM_HIT_POINTS) / 2;
    const int counter = scriptsGetLastObjectId();
    // From here on no new object can get an id. All objects are therefore created before this
    // line, and the old counter is settled again right after the fight, before the checks.
    scriptsRestoreLastObjectId(0xFFFFFF);
    gStackRefusals = 0;
    gTrying = critter;
    _debug_register_func(countStackRefusals);
    fight(critter, 1);
    _debug_register_func(nullptr);
    gTrying = nullptr;
    scriptsSettleLastObjectId(counter);
    EXPECT_EQ(gStackRefusals, 1);
    // The 2 carried ones and the 1 from the ground are all still there: the refused attempt used
    // none of them up.
    EXPECT_EQ(objectGetCarriedQuantityByPid(critter, drugPid), 3);
}

TEST_F(AiTurnTest, SometimesTriesRandomDrugsOnlyEveryThirdRoundAndOnce)
{
    int drugPids[2] = { addItemProto(ITEM_TYPE_DRUG, 1), addItemProto(ITEM_TYPE_DRUG, 1) };
    loadPacket({ { "chem_use", "sometimes" }, { "distance", "stay" }, { "max_dist", "50" } });
    int takenAtAll = 0;
    // Whether a drug is taken depends on the dice, so a single seed might show none at all. Over
    // five seeds the limits must hold each time, and at least one dose must be taken.
    for (int seed : { 1, 2, 3, 4, 5 }) {
        SCOPED_TRACE(seed);
        Object *critter = hostileAt(step(kMiddle, 1, 20));
        give(critter, drugPids[0], 9);
        give(critter, drugPids[1], 9);
        int before = 18;
        ai_turn::gAfter = [&](Object *who) {
            if (who != critter) {
                return;
            }
            int now = objectGetCarriedQuantityByPid(critter, drugPids[0])
                + objectGetCarriedQuantityByPid(critter, drugPids[1]);
            // The stock starts at 9 + 9 = 18 and may fall by at most one in a turn. In rounds
            // whose number cannot be divided by 3 it must not fall at all.
            EXPECT_LE(before - now, 1) << "round " << _combatNumTurns;
            if (_combatNumTurns % 3 != 0) {
                EXPECT_EQ(before, now) << "round " << _combatNumTurns;
            }
            takenAtAll += before - now;
            before = now;
        };
        randomSeedPrerandom(seed);
        fight(critter, 6, 16);
        // Removed so that the next seed starts with a new critter and full stocks, and without a
        // second opponent in the fight.
        objectDestroy(critter, nullptr);
    }
    EXPECT_GT(takenAtAll, 0);
}

TEST_F(AiTurnTest, DistancePreferences)
{
    // The sniper has 10 action points and a weapon that costs 20, so it cannot shoot and walks
    // instead: 3 + 10 = 13 hexes. The one told to stay remains at 8, though its range of 3 is too
    // short from there.
    struct {
        const char *label;
        const char *distance;
        int weaponCost;
        int start;
        int expected;  // the distance to the player after its first turn
    } cases[] = {
        { "sniper_short_of_points_steps_back", "snipe", 20, 3, 13 },
        { "stay_never_moves", "stay", 3, 8, 8 },
    };

    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.label);
        loadPacket({ { "distance", testCase.distance }, { "max_dist", "50" } });
        Object *critter = hostileAt(step(kMiddle, 1, testCase.start));
        // The bonus fills the gap to exactly 10 points, whatever the critter's own stats give. The
        // expected 13 rests on this number.
        critterSetBonusStat(critter, STAT_MAXIMUM_ACTION_POINTS,
            10 - critterGetStat(critter, STAT_MAXIMUM_ACTION_POINTS));
        Object *gun = give(
            critter, addWeapon({ .primaryMode = 6, .range = 3, .apCost = testCase.weaponCost }));
        gun->flags |= OBJECT_IN_RIGHT_HAND;
        int distance = -1;
        ai_turn::gAfter = [&](Object *who) {
            // Only the first turn counts; later calls must not overwrite the distance.
            if (who == critter && distance == -1) {
                distance = objectGetDistanceBetween(critter, gDude);
            }
        };
        fight(critter, 0);
        EXPECT_EQ(distance, testCase.expected);
        objectDestroy(critter, nullptr);
    }
}

TEST_F(AiTurnTest, HurtCrittersFleeAndFarOnesDisengage)
{
    // Two reasons to flee, a crippled leg named in the packet and 5 hit points against a minimum
    // of 10, and one to break off: the player is 6 hexes away with a max_dist of 2.
    struct {
        const char *label;
        Keys keys;
        int results;
        int hitPoints;  // -1: full
        int maneuver;
    } cases[] = {
        { "hurt_too_much", { { "hurt_too_much", "crippled_legs" }, { "max_dist", "30" } },
            CRITTER_RESULT_CRIPPLED_LEFT_LEG, -1, CRITTER_MANEUVER_FLEEING },
        { "min_hp", { { "min_hp", "10" }, { "max_dist", "30" } }, 0, 5, CRITTER_MANEUVER_FLEEING },
        { "beyond_max_dist", { { "max_dist", "2" }, { "distance", "stay" } }, 0, -1,
            CRITTER_MANEUVER_DISENGAGING },
    };

    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.label);
        loadPacket(testCase.keys);
        int start = 6;
        Object *critter = hostileAt(step(kMiddle, 1, start));
        critter->data.critter.results = testCase.results;
        if (testCase.hitPoints != -1) {
            critter->data.critter.hitPoints = testCase.hitPoints;
        }
        int maneuver = 0;
        int distance = 0;
        ai_turn::gAfter = [&](Object *who) {
            // Keeps the first maneuver that is not zero, together with the distance at that
            // moment.
            if (who == critter && maneuver == 0) {
                maneuver = critter->data.critter.maneuver;
                distance = objectGetDistanceBetween(critter, gDude);
            }
        };
        fight(critter, 0);
        // Tested as a bit, because other maneuver flags may be set at the same time.
        EXPECT_NE(maneuver & testCase.maneuver, 0);
        if (testCase.maneuver == CRITTER_MANEUVER_FLEEING) {
            EXPECT_GT(distance, start);
        }
        objectDestroy(critter, nullptr);
    }
}

TEST_F(AiTurnTest, OutOfAmmunitionWithNoneNearSaysSoAndSwitchesWeapons)
{
    loadPacket({ { "distance", "stay" }, { "max_dist", "50" } });
    Object *critter = hostileAt(step(kMiddle, 1, 4));
    // The capacity of 10 makes it a weapon that needs ammunition, and the quantity is then set to
    // 0. No ammunition lies about or is carried, so reloading is impossible.
    Object *empty = give(critter, addWeapon({ .primaryMode = 6, .range = 10, .capacity = 10 }));
    empty->flags |= OBJECT_IN_RIGHT_HAND;
    empty->data.item.ammoQuantity = 0;
    Object *spare = give(critter, addWeapon({}));
    Object *inHand = nullptr;
    ai_turn::gAfter = [&](Object *who) {
        if (who == critter && inHand == nullptr) {
            inHand = critterGetItem2(critter);
        }
    };
    fight(critter, 0);
    EXPECT_TRUE(monitorShows("is out of ammo for"));
    EXPECT_NE(inHand, empty);
    (void)spare;
}

TEST_F(AiTurnTest, AnOnlookerLeavesAFriendsBodyOnItsNextTurn)
{
    loadPacket({ { "max_dist", "50" }, { "distance", "on_your_own" } });
    Object *onlooker = hostileAt(step(kMiddle, 1, 8));
    // One hex behind the onlooker's line of sight start, at 9 against 8, and the onlooker faces
    // that way, so it witnesses the death. The killer is 38 hexes off, behind its back.
    Object *friendObj = hostileAt(step(kMiddle, 1, 9));
    onlooker->rotation = 1;
    // The killer stands far behind, out of sight.
    Object *killer = critterAt(step(kMiddle, 4, 30));
    killer->data.critter.team = 3;
    bool noted = false;
    int distanceToBody = -1;
    ai_turn::gBefore = [&](Object *who, Object *) {
        // The death is staged once, inside the onlooker's own turn and before its AI runs. The
        // same turn must then react to the body it has just been told of.
        if (who == onlooker && !noted) {
            noted = true;
            friendObj->data.critter.results |= CRITTER_RESULT_DEAD;
            friendObj->data.critter.whoHitMe = killer;
            _combatai_notify_onlookers(friendObj);
            EXPECT_EQ(aiInfoGetFriendlyDead(onlooker), friendObj);
        }
    };
    ai_turn::gAfter = [&](Object *who) {
        if (who == onlooker && distanceToBody == -1) {
            distanceToBody = objectGetDistanceBetween(onlooker, friendObj);
        }
    };
    DebugCapture capture;
    fight(onlooker, 0);
    EXPECT_TRUE(capture.contains("Somebody Died and I don't know why!"));
    // The body lay 1 hex away at the start, so any greater distance means that the onlooker has
    // moved off.
    EXPECT_GT(distanceToBody, 1);
}

TEST_F(AiTurnTest, EnterWithARefusingHostileIsRefusedAndTheTurnGoesOn)
{
    loadPacket({ { "distance", "stay" }, { "max_dist", "50" } });
    Object *hostile = hostileAt(step(kMiddle, 1, 3));
    hostile->rotation = 4;
    // The hostile remembers the player as its attacker and faces him from 3 hexes away, so it does
    // not agree to end the fight.
    hostile->data.critter.whoHitMe = gDude;
    ai_turn::gLastRound = 1;
    // Return asks to end the combat and is refused; the spaces then end the player's turns, which
    // works only if his turn goes on after the refusal. The fight is started directly because here
    // the player attacks and the order of the keys matters.
    enqueueInputEvent(KEY_RETURN);
    enqueueInputEvent(KEY_SPACE);
    enqueueInputEvent(KEY_SPACE);
    CombatStartData data {};
    data.attacker = gDude;
    data.defender = hostile;
    data.maxDamage = 2147483647;
    _combat(&data);
    EXPECT_TRUE(monitorShows("Not everyone agrees."));
}

}  // namespace
