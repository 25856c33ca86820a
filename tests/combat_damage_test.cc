/*
 * Checks the combat code from the damage formula up to whole attacks and the sentences shown for
 * them. Most tests build an Attack by hand with hitWith, as if the hit roll were already made,
 * call one function on it and read the results back from its fields. Randomness is pinned by
 * seedFor, by bonuses too large for the roll to matter, or by bounds that hold for whatever is
 * drawn. Tables and override files live in global rules, so tests that change a file name run
 * combatRulesInit again before looking. CombatMessageTest adds a fixed set of texts and compares
 * what reaches the display monitor.
 */
#include <algorithm>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "animation.h"
#include "combat.h"
#include "combat_damage_fixture.h"
#include "critter.h"
#include "inventory.h"
#include "item.h"
#include "perk.h"
#include "queue.h"
#include "random.h"
#include "scripts.h"
#include "settings.h"
#include "skill.h"
#include "stat.h"
#include "trait.h"

namespace {

class CombatDamageTest : public CombatDamageFixture {
protected:
    void SetUp() override
    {
        CombatDamageFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The pair shared by many tests: the defender stands two hexes from the attacker in
        // direction 1 and has kill type 3, the row of the critical table that the tests rewrite.
        mAttacker = critterAt(kMiddle);
        mDefender = critterAt(step(kMiddle, 1, 2), kRunnerArt, 3);
    }

    // An attack that hit the defender with the attacker's right-hand weapon.
    Attack hitWith(Object *attacker, Object *defender, int defenderFlags = 0)
    {
        // No roll is made here. Attacker flag 0x100 marks the attack as a hit; tests that want a
        // miss clear it afterwards. The weapon is taken from the hand at this moment, so arm the
        // attacker first. The location is 3, the same one the critical tests fill in the table.
        Attack attack;
        attackInit(&attack, attacker, defender, HIT_MODE_RIGHT_WEAPON_PRIMARY, 3);
        attack.weapon = critterGetItem2(attacker);
        attack.attackerFlags = 0x100;
        attack.defenderFlags = defenderFlags;
        return attack;
    }

    // The attacker armed with a rocket, and its target that many hexes away.
    Object *rocketTarget(int distance)
    {
        // Damage type 6 is what makes the weapon explosive. The attacker is armed as a side
        // effect, so hitWith can follow directly.
        DamageWeaponSpec rocket;
        rocket.damageType = 6;
        arm(mAttacker, rocket);
        return critterAt(step(kMiddle, 1, distance));
    }

    void setResistances(Object *critter, int damageType, int threshold, int resistance)
    {
        // The threshold and resistance stats of the damage types lie in a row, so the type serves
        // as the offset from the first one.
        setBase(critter, STAT_DAMAGE_THRESHOLD + damageType, threshold);
        setBase(critter, STAT_DAMAGE_RESISTANCE + damageType, resistance);
    }

    Object *mAttacker = nullptr;
    Object *mDefender = nullptr;
};

TEST_F(CombatDamageTest, DamageGoesThroughThresholdAndResistance)
{
    struct Case {
        const char *name;
        int rounds;
        int damage;
        int damageType;
        int threshold;
        int resistance;
        int defenderFlags;
        int expected;
    };

    // Each round loses the threshold first and then the resistance's percentage, with the fraction
    // cut off per round. Five rounds: 10 - 3 = 7, 20 percent of 7 is 1, so 6 a round and 30 in
    // all; cutting the total once would give 28. With flag 0x800 the threshold 10 counts as 2 and
    // the resistance 50 as 10: 10 - 2 = 8, and 10 percent of 8 cuts to 0. Type 5 keeps its full
    // threshold, so nothing gets through.
    const Case cases[] = {
        { "five rounds", 5, 10, 0, 3, 20, 0, 30 },
        { "not above the threshold", 3, 3, 0, 3, 0, 0, 0 },
        { "resistance truncates", 2, 10, 0, 0, 90, 0, 2 },
        { "bypass divides both by five", 1, 10, 0, 10, 50, 0x800, 8 },
        { "bypass does not help type 5", 1, 10, 5, 10, 50, 0x800, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // New critters for each case, so resistances and weapons from the case before do not add
        // to this one.
        Object *attacker = critterAt(kMiddle);
        Object *defender = critterAt(step(kMiddle, 1, 2));
        DamageWeaponSpec spec;
        spec.damage = c.damage;
        spec.damageType = c.damageType;
        arm(attacker, spec);
        setResistances(defender, c.damageType, c.threshold, c.resistance);
        Attack attack = hitWith(attacker, defender, c.defenderFlags);
        // The last argument is the damage multiplier in halves: 2 leaves the weapon's damage as it
        // is.
        attackComputeDamage(&attack, c.rounds, 2);
        EXPECT_EQ(attack.defenderDamage, c.expected);
        EXPECT_EQ(attack.attackerDamage, 0);
    }
}

TEST_F(CombatDamageTest, MissesHurtTheAttackerAndNonCrittersTakeNothing)
{
    arm(mAttacker, DamageWeaponSpec());
    Attack attack = hitWith(mAttacker, mDefender);
    // Without the hit flag the weapon's 10 points go to the attacker instead of the defender.
    attack.attackerFlags = 0;
    attackComputeDamage(&attack, 1, 2);
    EXPECT_EQ(attack.attackerDamage, 10);
    EXPECT_EQ(attack.defenderDamage, 0);

    Object *wall = wallAt(step(kMiddle, 4, 2));
    attack = hitWith(mAttacker, wall);
    // A stale value, to show that the field is overwritten for a target that is no critter, not
    // merely left alone.
    attack.defenderDamage = 99;
    attackComputeDamage(&attack, 3, 2);
    EXPECT_EQ(attack.defenderDamage, 0);
}

TEST_F(CombatDamageTest, PlayerPerksAddOnceWhateverTheRounds)
{
    struct Case {
        const char *name;
        int perk;
        int damageType;
        int killType;
        int expected;  // three rounds of 4
    };

    // Three rounds of 4 make 12, and a perk adds 5 to the sum: 17. Added per round it would be 27.
    // Perk 97 depends on the victim's kill type, perk 101 on the weapon's damage type.
    const Case cases[] = {
        { "no perk", -1, 0, 3, 12 },
        { "perk 97", 97, 0, 3, 17 },
        { "perk 97 spares kill type 10", 97, 0, 10, 12 },
        { "perk 97 spares kill type 16", 97, 0, 16, 12 },
        { "perk 101 with damage type 2", 101, 2, 3, 17 },
        { "perk 101 with another type", 101, 0, 3, 12 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Ranks belong to the player and outlast a case, so each one starts from none.
        perksReset();
        if (c.perk != -1) {
            perkSetSeamRank(c.perk, 1);
        }
        Object *defender = critterAt(step(kMiddle, 1, 2), kRunnerArt, c.killType);
        DamageWeaponSpec spec;
        spec.damage = 4;
        spec.damageType = c.damageType;
        Object *weapon = arm(gDude, spec);
        Attack attack = hitWith(gDude, defender);
        attackComputeDamage(&attack, 3, 2);
        EXPECT_EQ(attack.defenderDamage, c.expected);
        // The player is the same object in all cases. Without this the next weapon would share the
        // right hand with the old one.
        itemRemove(gDude, weapon, 1);
        objectDestroy(weapon, nullptr);
    }
}

TEST_F(CombatDamageTest, DifficultyScalesOnlyAttackersOffThePlayersTeam)
{
    struct Case {
        int difficulty;
        bool foe;
        int expected;
    };

    // A foe's 10 points become 7 at difficulty 0 and 12 at difficulty 2, fractions cut off. An
    // attacker on the player's team deals 10 at either end.
    const Case cases[] = { { 0, true, 7 }, { 1, true, 10 }, { 2, true, 12 }, { 0, false, 10 },
        { 2, false, 10 } };
    arm(mAttacker, DamageWeaponSpec());
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.difficulty << (c.foe ? " foe" : " friend"));
        settings.preferences.combat_difficulty = c.difficulty;
        // The attacker's team alone is switched here; the defender stays as it was, so the scaling
        // cannot come from the target.
        mAttacker->data.critter.team =
            c.foe ? gDude->data.critter.team + 1 : gDude->data.critter.team;
        Attack attack = hitWith(mAttacker, mDefender);
        attackComputeDamage(&attack, 1, 2);
        EXPECT_EQ(attack.defenderDamage, c.expected);
    }
}

TEST_F(CombatDamageTest, KnockbackByWeaponAndTarget)
{
    struct Case {
        const char *name;
        int primaryMode;
        int damageType;
        int perk;
        unsigned int defenderFlags;
        int protoFlags;
        bool knocked;
    };

    // Damage of 20 keeps an expected knockback at 2 or more, well apart from the 0 of a target
    // that stays put. Melee and explosive weapons push, a plain shot does not.
    const Case cases[] = {
        { "melee", 3, 0, -1, 0, 0, true },
        { "melee with perk 61", 3, 0, 61, 0, 0, true },
        { "a plain shot", 6, 0, -1, 0, 0, false },
        { "an explosive shot", 6, 6, -1, 0, 0, true },
        { "a multi-hex target", 3, 0, -1, OBJECT_MULTI_HEX, 0, false },
        { "a target that stands firm", 3, 0, -1, 0, 0x4000, false },
    };
    // Melee damage carries the strength bonus: the knockback follows whatever it comes to.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Object *attacker = critterAt(kMiddle);
        // The flag for standing firm belongs to the prototype, so each case needs a prototype of
        // its own; the multi-hex flag is set on the placed object below.
        int pid = addCritterProto(c.protoFlags);
        Object *defender = placeCritter(pid, step(kMiddle, 1, 2));
        defender->flags |= c.defenderFlags;
        DamageWeaponSpec spec;
        spec.primaryMode = c.primaryMode;
        spec.damageType = c.damageType;
        spec.damage = 20;
        spec.perk = c.perk;
        arm(attacker, spec);
        Attack attack = hitWith(attacker, defender);
        attackComputeDamage(&attack, 1, 2);
        // Stops here if the base damage is missing, since the expected knockback is worked out
        // from the actual damage.
        ASSERT_GE(attack.defenderDamage, 20);
        // One hex for ten points, or for five with perk 61, rounded down: 23 points give 2 or 4.
        int divisor = c.perk == 61 ? 5 : 10;
        EXPECT_EQ(attack.defenderKnockback, !c.knocked ? 0 : attack.defenderDamage / divisor);
    }
}

// Every level of the defender's kind gets its own message id: 100 + level.
static void markLevels(int killType, int location)
{
    // Field 0 is the multiplier that attackComputeCriticalHit returns, field 1 the effect flags,
    // field 2 the stat to check and field 5 the message. A stat of -1 switches the check off, so
    // no further roll can change the message that identifies the level.
    for (int level = 0; level < CRITICAL_LEVEL_COUNT; level++) {
        criticalsSetValue(killType, location, level, 0, 3);
        criticalsSetValue(killType, location, level, 1, 0);
        criticalsSetValue(killType, location, level, 2, -1);
        criticalsSetValue(killType, location, level, 5, 100 + level);
    }
}

TEST_F(CombatDamageTest, CriticalLevelFromTheRollAndBetterCriticals)
{
    struct Case {
        int betterCriticals;
        int roll;
        int level;
    };

    // The level comes from roll plus bonus, and the cases sit on its edges: 20 is still level 0
    // and 21 level 1, 90 is level 3, 100 level 4, and anything above 100 level 5. So 40 + 65 = 105
    // and 10 + 91 = 101 both reach level 5, which no roll reaches without a bonus.
    const Case cases[] = { { 40, 65, 5 }, { 0, 65, 2 }, { 0, 20, 0 }, { 0, 21, 1 }, { 0, 90, 3 },
        { 0, 100, 4 }, { 10, 91, 5 } };
    markLevels(3, 3);
    arm(mAttacker, DamageWeaponSpec());
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.betterCriticals << " + " << c.roll);
        critterSetBonusStat(mAttacker, STAT_BETTER_CRITICALS, c.betterCriticals);
        Attack attack = hitWith(mAttacker, mDefender);
        // Seeded after the attack is set up, so the first draw is the level roll.
        seedFor({ { 1, 100, c.roll } });
        EXPECT_EQ(attackComputeCriticalHit(&attack), 3);
        EXPECT_EQ(attack.criticalMessageId, 100 + c.level);
        // Flag 0x200 marks the attack as critical.
        EXPECT_NE(attack.attackerFlags & 0x200, 0);
    }
}

TEST_F(CombatDamageTest, CriticalEffectsFromAnInventedTable)
{
    arm(mAttacker, DamageWeaponSpec());
    // Even a roll of 1 gives 201, far above the 100 where level 5 begins.
    critterSetBonusStat(mAttacker, STAT_BETTER_CRITICALS, 200);  // always level 5

    struct Case {
        const char *name;
        // In field order: multiplier, flags, stat, modifier to the stat check, flags added on
        // failure, message, message on failure.
        int entry[CRITICAL_FIELD_COUNT];
        int flags;  // without the random limb
        int message;
    };

    // Modifiers of 100 and -100 settle the Luck check whatever is rolled. On failure the extra
    // flags join the normal ones, 0x02 and 0x01 making 0x03, and message 601 replaces 600.
    const Case cases[] = {
        { "no stat check", { 6, 0x02, -1, 0, 0x01, 600, 601 }, 0x02, 600 },
        { "a stat check passed", { 4, 0x02, STAT_LUCK, 100, 0x01, 600, 601 }, 0x02, 600 },
        { "a stat check failed", { 4, 0x02, STAT_LUCK, -100, 0x01, 600, 601 }, 0x03, 601 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Writes the whole row, so nothing of the previous case stays behind.
        for (int field = 0; field < CRITICAL_FIELD_COUNT; field++) {
            criticalsSetValue(3, 3, 5, field, c.entry[field]);
        }
        Attack attack = hitWith(mAttacker, mDefender);
        EXPECT_EQ(attackComputeCriticalHit(&attack), c.entry[0]);
        EXPECT_EQ(attack.defenderFlags, c.flags);
        EXPECT_EQ(attack.criticalMessageId, c.message);
    }

    // The random limb flag turns into exactly one crippled limb.
    criticalsSetValue(3, 3, 5, 1, 0x200000);
    // The last case left a Luck check that is bound to fail. Taking it out leaves field 1 as the
    // one source of flags.
    criticalsSetValue(3, 3, 5, 2, -1);
    // The limb is drawn at random, so one seed would show one outcome; twenty seeds give the draw
    // room to vary.
    for (int seed = 1; seed <= 20; seed++) {
        randomSeedPrerandom(seed);
        Attack attack = hitWith(mAttacker, mDefender);
        attackComputeCriticalHit(&attack);
        // 0x3C covers the four limb bits 0x04, 0x08, 0x10 and 0x20. Two limbs at once, such as
        // 0x0C, would fail the comparison below, and so would none.
        int limbs = attack.defenderFlags & 0x3C;
        EXPECT_EQ(attack.defenderFlags & 0x200000, 0);
        EXPECT_TRUE(limbs == 0x04 || limbs == 0x08 || limbs == 0x10 || limbs == 0x20) << limbs;
    }
}

TEST_F(CombatDamageTest, CriticalsOnThePlayerAndOnOddKindsOfCritter)
{
    // Forces level 5 for the whole test, so only that level's entries matter.
    critterSetBonusStat(mAttacker, STAT_BETTER_CRITICALS, 200);
    arm(mAttacker, DamageWeaponSpec());
    criticalsSetValue(CRITICAL_KILL_TYPE_PLAYER, 3, 5, 5, 4242);
    // No stat check: its roll would hang the message on whatever the generator holds.
    criticalsSetValue(CRITICAL_KILL_TYPE_PLAYER, 3, 5, 2, -1);
    // The player is looked up in a row of their own, CRITICAL_KILL_TYPE_PLAYER, not by the
    // critter's kill type.
    Attack attack = hitWith(mAttacker, gDude);
    attackComputeCriticalHit(&attack);
    EXPECT_EQ(attack.criticalMessageId, 4242);

    // Kinds 19..37, and kinds outside the tables, deal zero-multiplier criticals.
    for (int killType : { 19, 37, 38, 55, -3 }) {
        SCOPED_TRACE(killType);
        // 38 is the number of the player's row, but a critter carrying it as its kill type must
        // not be given the player's effects.
        Object *odd = critterAt(step(kMiddle, 2, 2), kRunnerArt, killType);
        attack = hitWith(mAttacker, odd);
        // The multiplier is 0 here, unlike the plain 2 returned below for targets that cannot be
        // critically hit.
        EXPECT_EQ(attackComputeCriticalHit(&attack), 0);
        EXPECT_EQ(attack.defenderFlags, 0);
        EXPECT_EQ(attack.criticalMessageId, 0);
    }

    // An invulnerable critter or an object gets no effect.
    Object *invulnerable = placeCritter(addCritterProto(0x400), step(kMiddle, 3, 2));
    for (Object *target : { invulnerable, wallAt(step(kMiddle, 4, 3)) }) {
        // For these targets the result is the ordinary multiplier and the critical flag stays off,
        // so the attack goes on as a normal hit.
        attack = hitWith(mAttacker, target);
        EXPECT_EQ(attackComputeCriticalHit(&attack), 2);
        EXPECT_EQ(attack.attackerFlags & 0x200, 0);
    }
}

TEST_F(CombatDamageTest, CriticalAccessorsCheckEveryIndex)
{
    // Reset returns the entry to its base value of 4, not to zero.
    criticalsSetValue(0, 0, 0, 0, 9);
    EXPECT_EQ(criticalsGetValue(0, 0, 0, 0), 9);
    criticalsResetValue(0, 0, 0, 0);
    EXPECT_EQ(criticalsGetValue(0, 0, 0, 0), 4);
    // The built-in rows the tables keep.
    EXPECT_EQ(criticalsGetValue(0, 0, 1, 1), 0x800);
    EXPECT_EQ(criticalsGetValue(0, 0, 4, 4), 0x40);
    EXPECT_EQ(criticalsGetValue(CRITICAL_KILL_TYPE_PLAYER, 3, 5, 6), 6513);
    // Stored as -1, no stat check, so the accessor must hand back negative values unchanged.
    EXPECT_EQ(criticalsGetValue(7, 2, 3, 2), -1);
    EXPECT_EQ(criticalsGetValue(25, 2, 3, 0), 0);

    struct Index {
        int killType;
        int location;
        int level;
        int field;
    };

    // Valid indexes are 0 to 38 for kill type, 0 to 8 for location, 0 to 5 for level and 0 to 6
    // for field. Every index needs its own check: in one contiguous array, location 9 of kill type
    // 0 would be location 0 of kill type 1, and location 9 of kill type 38 would lie past the end.
    const Index bad[] = { { -1, 0, 0, 0 }, { 39, 0, 0, 0 }, { 0, -1, 0, 0 }, { 0, 9, 0, 0 },
        { 0, 0, -1, 0 }, { 0, 0, 6, 0 }, { 0, 0, 0, -1 }, { 0, 0, 0, 7 }, { 38, 9, 0, 0 } };
    for (const Index &index : bad) {
        SCOPED_TRACE(testing::Message()
            << index.killType << " " << index.location << " " << index.level << " " << index.field);
        // Setting and resetting with a bad index must do nothing, and reading with one gives 0.
        criticalsSetValue(index.killType, index.location, index.level, index.field, 77);
        criticalsResetValue(index.killType, index.location, index.level, index.field);
        EXPECT_EQ(criticalsGetValue(index.killType, index.location, index.level, index.field), 0);
    }
    EXPECT_EQ(criticalsGetValue(37, 8, 5, 6), 0);  // nothing above was stored anywhere
}

TEST_F(CombatDamageTest, OverrideFilesByMode)
{
    // Mode 1 names one section per entry: kill type in two digits, location, level. Kill type 19
    // in such a file stands for the player, so its FailMessage ends up in row 38.
    mDir.write("crit1.ini",
        "[c_02_8_1]\nDamageMultiplier=9\nMessage=321\n"
        "[c_19_3_5]\nFailMessage=654\n");
    // Mode 3 has a header section per kill type and puts the level into the key, as in e5_Message.
    // With Enabled=1 a location is read only if its Part key is set, so location 3 counts and 4
    // does not. Enabled=2 reads location 8 without any Part key, and Enabled=0 skips the kill type
    // altogether.
    mDir.write("crit3.ini",
        "[c_38]\nEnabled=1\nPart_3=1\n"
        "[c_38_3]\ne5_Message=777\n"
        "[c_38_4]\ne5_Message=888\n"
        "[c_21]\nEnabled=2\n"
        "[c_21_8]\ne0_EffectFlags=1024\ne0_DamageMultiplier=5\n"
        "[c_04]\nEnabled=0\n[c_04_0]\ne0_Message=1\n");

    setKorva("OverrideCriticalFile", "crit1.ini");
    setKorva("OverrideCriticalTable", "1");
    // The file is read here; setting the keys alone changes nothing in the tables.
    combatRulesInit();
    EXPECT_EQ(criticalsGetValue(2, 8, 1, 0), 9);
    EXPECT_EQ(criticalsGetValue(2, 8, 1, 5), 321);
    EXPECT_EQ(criticalsGetValue(2, 8, 1, 1), 0);  // a missing key keeps the value
    EXPECT_EQ(criticalsGetValue(CRITICAL_KILL_TYPE_PLAYER, 3, 5, 6), 654);
    EXPECT_EQ(criticalsGetValue(CRITICAL_KILL_TYPE_PLAYER, 3, 5, 5), 6503);

    setKorva("OverrideCriticalFile", "crit3.ini");
    setKorva("OverrideCriticalTable", "3");
    combatRulesInit();
    EXPECT_EQ(criticalsGetValue(CRITICAL_KILL_TYPE_PLAYER, 3, 5, 5), 777);
    EXPECT_EQ(criticalsGetValue(CRITICAL_KILL_TYPE_PLAYER, 4, 5, 5), -1);  // Part_4 is not set
    EXPECT_EQ(criticalsGetValue(21, 8, 0, 1), 1024);
    EXPECT_EQ(criticalsGetValue(21, 8, 0, 0), 5);
    EXPECT_EQ(criticalsGetValue(21, 8, 0, 2), 0);
    // The file offers message 1, but the kill type is not enabled, so the built-in -1 stands.
    EXPECT_EQ(criticalsGetValue(4, 0, 0, 5), -1);

    // The same file in a mode that reads none, and a missing file.
    for (const char *mode : { "2", "0", "4", "-1" }) {
        SCOPED_TRACE(mode);
        setKorva("OverrideCriticalTable", mode);
        combatRulesInit();
        // 6503 instead of the 777 loaded before: each start of the rules begins from the built-in
        // tables, so overrides do not pile up.
        EXPECT_EQ(criticalsGetValue(CRITICAL_KILL_TYPE_PLAYER, 3, 5, 5), 6503);
        EXPECT_EQ(criticalsGetValue(21, 8, 0, 0), 0);
    }
    setKorva("OverrideCriticalFile", "missing.ini");
    setKorva("OverrideCriticalTable", "3");
    combatRulesInit();
    // A file that cannot be found leaves the built-in tables in use.
    EXPECT_EQ(criticalsGetValue(0, 0, 1, 5), 5002);

    // Reset brings back the base copies taken at start-up, overrides included.
    setKorva("OverrideCriticalFile", "crit3.ini");
    combatRulesInit();
    criticalsSetValue(CRITICAL_KILL_TYPE_PLAYER, 3, 5, 5, 1);
    criticalsSetValue(21, 8, 0, 0, 1);
    combatRulesReset();
    EXPECT_EQ(criticalsGetValue(CRITICAL_KILL_TYPE_PLAYER, 3, 5, 5), 777);
    EXPECT_EQ(criticalsGetValue(21, 8, 0, 0), 5);
}

TEST_F(CombatDamageTest, CriticalFailuresByLuck)
{
    struct Case {
        int luck;
        int roll;
        int flags;  // of failure type 1
    };

    // chance = roll + 25 - 5 x Luck
    const Case cases[] = { { 5, 20, 0 }, { 5, 25, 0x8000 }, { 10, 50, 0x8000 }, { 1, 50, 0x4000 },
        { 1, 70, 0x100000 }, { 1, 80, 0x10000 } };
    DamageWeaponSpec spec;
    spec.primaryMode = 3;  // melee: one round hurts the attacker
    spec.criticalFailure = 1;
    arm(mAttacker, spec);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "luck " << c.luck << " roll " << c.roll);
        setBase(mAttacker, STAT_LUCK, c.luck);
        // Refilled for every case, since flag 0x8000 takes all action points away and the check
        // below needs something to lose.
        mAttacker->data.critter.ap = 5;
        Attack attack = hitWith(mAttacker, mDefender);
        seedFor({ { 1, 100, c.roll } });
        attackComputeCriticalFailure(&attack);
        // A failure without an effect does not count as critical, so 0x200 appears only together
        // with an effect flag.
        int expected = c.flags == 0 ? 0 : c.flags | 0x200;
        EXPECT_EQ(attack.attackerFlags & ~0x100, expected & ~0x100);
        // hitWith set the hit flag; a critical failure takes it back even when nothing else
        // happens.
        EXPECT_EQ(attack.attackerFlags & 0x100, 0);
        EXPECT_EQ(mAttacker->data.critter.ap, (c.flags & 0x8000) != 0 ? 0 : 5);
        if ((c.flags & 0x10000) != 0) {
            // One round of the weapon's 10, with whatever melee bonus the draw adds.
            EXPECT_GE(attack.attackerDamage, 10);
        }
    }
}

TEST_F(CombatDamageTest, ThePlayersCriticalFailuresWaitSixDays)
{
    DamageWeaponSpec spec;
    spec.criticalFailure = 3;  // level 0 already has an effect
    arm(gDude, spec);
    // With Luck 10 the value is roll - 25, 75 at most. Failure type 3 has an effect from level 0
    // on, so no seed is needed.
    setBase(gDude, STAT_LUCK, 10);

    struct Case {
        unsigned int time;
        const char *noLimits;
        bool effect;
    };

    // Time runs in tenths of a second: 6 x 24 x 3600 x 10 = 5184000. One tick earlier the player
    // is still spared, and with the limit removed even tick 100 is late enough.
    const Case cases[] = { { 5183999, "0", false }, { 5184000, "0", true }, { 100, "1", true } };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.time << " " << c.noLimits);
        gameTimeSetTime(c.time);
        // Takes effect without another combatRulesInit, so the key is looked up when the failure
        // is computed.
        setKorva("RemoveCriticalTimelimits", c.noLimits);
        Attack attack = hitWith(gDude, mDefender);
        attackComputeCriticalFailure(&attack);
        EXPECT_EQ((attack.attackerFlags & 0x200) != 0, c.effect);
        // The hit is lost in the spared case too; only the effect is held back.
        EXPECT_EQ(attack.attackerFlags & 0x100, 0);
    }
}

TEST_F(CombatDamageTest, LostAmmunitionAndRandomTargets)
{
    // Type 2 at level 1 loses the ammunition: all the rounds of a gun, nothing for a club.
    DamageWeaponSpec gun;
    gun.criticalFailure = 2;
    gun.capacity = 12;
    DamageWeaponSpec club = gun;
    // The club keeps the gun's capacity and gets the same 9 rounds, so the attack mode is the one
    // thing that can make the difference.
    club.primaryMode = 3;
    for (const DamageWeaponSpec &spec : { gun, club }) {
        SCOPED_TRACE(spec.primaryMode);
        Object *attacker = critterAt(kMiddle);
        setBase(attacker, STAT_LUCK, 5);
        arm(attacker, spec, 9);
        Attack attack = hitWith(attacker, mDefender);
        // The attack starts by spending one round. Losing the ammunition raises this to the 9
        // loaded; the club's stays at 1.
        attack.ammoQuantity = 1;
        // With Luck 5 the value equals the roll, and 30 falls into level 1.
        seedFor({ { 1, 100, 30 } });
        attackComputeCriticalFailure(&attack);
        bool ranged = spec.primaryMode == 6;
        EXPECT_EQ(attack.attackerFlags & 0x20000, ranged ? 0x20000 : 0);
        EXPECT_EQ(attack.ammoQuantity, ranged ? 9 : 1);
    }

    // Type 1 at level 3 hits a random critter the attacker can shoot, or nobody.
    DamageWeaponSpec stray;
    stray.criticalFailure = 1;
    arm(mAttacker, stray);
    Object *bystander = critterAt(step(kMiddle, 0, 2));  // in front: seen
    // Action points for the stray shot, as the random target has to be one the attacker can shoot.
    mAttacker->data.critter.ap = 10;
    for (bool anyone : { true, false }) {
        SCOPED_TRACE(anyone);
        Object *list[3] = { mAttacker, mDefender, bystander };
        // The stray shot picks from this list. The attacker and the intended defender do not
        // qualify, so a list of two leaves nobody to hit.
        _combat_ai_begin(anyone ? 3 : 2, list);
        Attack attack = hitWith(mAttacker, mDefender);
        attack.ammoQuantity = 1;
        seedFor({ { 1, 100, 80 } });
        attackComputeCriticalFailure(&attack);
        EXPECT_NE(attack.attackerFlags & 0x100000, 0);
        if (anyone) {
            EXPECT_EQ(attack.defender, bystander);
            // The attack is turned round completely: target, tile and hit location all change to
            // the bystander's, or later steps would mix two targets.
            EXPECT_EQ(attack.tile, bystander->tile);
            EXPECT_EQ(attack.defenderHitLocation, 3);
            // Masked to the hit and critical bits: the failure has become a plain hit on somebody
            // else, with one round's damage computed.
            EXPECT_EQ(attack.attackerFlags & 0x300, 0x100);
            EXPECT_EQ(attack.defenderDamage, 10);
        } else {
            EXPECT_EQ(attack.defender, mDefender);
            // With nobody to hit, the attack stays a critical failure on its first target.
            EXPECT_EQ(attack.attackerFlags & 0x300, 0x200);
        }
    }
}

TEST_F(CombatDamageTest, DeathFlagsForEveryPartyTheAttackKills)
{
    Attack attack = hitWith(mAttacker, mDefender);
    int hitPoints = critterGetHitPoints(mDefender);
    Object *extra = critterAt(step(kMiddle, 2, 2));
    Object *invulnerable = placeCritter(addCritterProto(0x400), step(kMiddle, 3, 2));
    // Damage equal to the hit points is enough to kill, while one point less, as for the attacker
    // below, is not.
    attack.defenderDamage = hitPoints;
    attack.attackerDamage = critterGetHitPoints(mAttacker) - 1;
    attack.extrasLength = 3;
    attack.extras[0] = extra;
    attack.extrasDamage[0] = 0;
    attack.extras[1] = invulnerable;
    attack.extrasDamage[1] = 1000;
    // An empty slot must not bring the function down; its single point of damage counts as deadly.
    // Zero damage in slot 0 and an invulnerable critter in slot 1 do not.
    attack.extras[2] = nullptr;
    attack.extrasDamage[2] = 1;
    attackComputeDeathFlags(&attack);
    EXPECT_NE(attack.defenderFlags & 0x80, 0);
    EXPECT_EQ(attack.attackerFlags & 0x80, 0);
    EXPECT_EQ(attack.extrasFlags[0] & 0x80, 0);
    EXPECT_EQ(attack.extrasFlags[1] & 0x80, 0);
    EXPECT_NE(attack.extrasFlags[2] & 0x80, 0);
}

TEST_F(CombatDamageTest, ApplyingKnockoutAndDeath)
{
    // Endurance 7 shortens the knockout to 350 - 30 x 7 = 140 ticks.
    setBase(mDefender, STAT_ENDURANCE, 7);
    // A team mate might forgive the hit on an Intelligence roll; a foe always remembers it.
    mDefender->data.critter.team = mAttacker->data.critter.team + 1;
    Attack attack = hitWith(mAttacker, mDefender, 0x01);
    unsigned int now = gameTimeGetTime();
    _apply_damage(&attack, false);
    EXPECT_NE(mDefender->data.critter.results & 0x01, 0);
    EXPECT_TRUE(queueHasEvent(mDefender, EVENT_TYPE_KNOCKOUT));
    EXPECT_EQ(queueGetNextEventTime(), now + 350 - 30 * 7);
    EXPECT_EQ(mDefender->data.critter.whoHitMe, mAttacker);

    // A second knockout replaces the first event: one removal takes every one away.
    gameTimeAddTicks(50);
    _apply_damage(&attack, false);
    // Now due 190 ticks after the first hit. Had the first event stayed in the queue, it would
    // still be the next one, at 140.
    EXPECT_EQ(queueGetNextEventTime(), now + 50 + 350 - 30 * 7);

    // Flag 0x80 marks the defender as killed, with damage that takes exactly its remaining hit
    // points. Death has to clear the pending knockout, or the event would later come up for a
    // corpse.
    attack = hitWith(mAttacker, mDefender, 0x80);
    attack.defenderDamage = critterGetHitPoints(mDefender);
    _apply_damage(&attack, false);
    EXPECT_NE(mDefender->data.critter.results & 0x80, 0);
    EXPECT_FALSE(queueHasEvent(mDefender, EVENT_TYPE_KNOCKOUT));
    EXPECT_EQ(critterGetHitPoints(mDefender), 0);
}

TEST_F(CombatDamageTest, KillsCountOnlyWithoutAScriptOverride)
{
    struct Case {
        const char *name;
        bool byPlayer;
        bool scripted;
        int overrides;
        bool counted;
    };

    const Case cases[] = {
        { "by the player", true, false, 0, true },
        { "by a stranger", false, false, 0, false },
        { "scripted without override", true, true, 0, true },
        { "scripted with override", true, true, 1, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new victim per case, of kill type 5, whose counter is read before and after.
        Object *victim = critterAt(step(kMiddle, 2, 2), kRunnerArt, 5);
        if (c.scripted) {
            int sid;
            ASSERT_EQ(scriptAdd(&sid, SCRIPT_TYPE_CRITTER), 0);
            Script *script;
            ASSERT_EQ(scriptGetScript(sid, &script), 0);
            // Set directly to stand for a script that handled the event itself: the kill is then
            // left to the script and not counted.
            script->overrides = c.overrides;
            script->flags |= SCRIPT_FLAG_STARTED;
            victim->sid = sid;
        }
        Object *attacker = c.byPlayer ? gDude : mAttacker;
        // Keeps the stranger off the player's team, so that kill cannot be credited to the
        // player's side.
        mAttacker->data.critter.team = gDude->data.critter.team + 1;
        // The counter keeps growing over the cases, so each compares with its own start.
        int before = killsGetByType(5);
        Attack attack = hitWith(attacker, victim, 0x80);
        attack.defenderDamage = critterGetHitPoints(victim);
        _apply_damage(&attack, false);
        EXPECT_EQ(killsGetByType(5), before + (c.counted ? 1 : 0));
        // Death takes the script off the victim, whether or not the kill was counted.
        EXPECT_EQ(victim->sid, -1);
    }
}

TEST_F(CombatDamageTest, UnarmedModesThePlayerQualifiesFor)
{
    // Set before the skill is raised, because the skill's value depends on it.
    setBase(gDude, STAT_AGILITY, 6);
    while (skillGetValue(gDude, SKILL_UNARMED) < 55) {
        ASSERT_EQ(skillAddForce(gDude, SKILL_UNARMED), 0);
    }
    ASSERT_EQ(skillGetValue(gDude, SKILL_UNARMED), 55);
    // The argument asks for the secondary attack. At skill 55 no secondary row qualifies yet, so
    // the plain punch 4 and kick 5 come back.
    EXPECT_EQ(unarmedGetPunchHitMode(false), 8);
    EXPECT_EQ(unarmedGetPunchHitMode(true), 4);
    EXPECT_EQ(unarmedGetKickHitMode(false), 14);
    EXPECT_EQ(unarmedGetKickHitMode(true), 5);

    // Row 13's skill without its level: the highest lower row that qualifies wins.
    setBase(gDude, STAT_STRENGTH, 5);
    setBase(gDude, STAT_AGILITY, 7);
    while (skillGetValue(gDude, SKILL_UNARMED) < 130) {
        ASSERT_EQ(skillAddForce(gDude, SKILL_UNARMED), 0);
    }
    // One level short of what row 13 asks for, so the secondary punch falls back to 12.
    ASSERT_EQ(pcSetStat(PC_STAT_LEVEL, 12), 0);
    EXPECT_EQ(unarmedGetPunchHitMode(true), 12);
    EXPECT_EQ(unarmedGetPunchHitMode(false), 10);
    // The level belongs to the player, and CombatDamageFixture's TearDown does not put it back.
    ASSERT_EQ(pcSetStat(PC_STAT_LEVEL, 1), 0);
}

TEST_F(CombatDamageTest, UnarmedOverrideChangesOnlyTheKeysGiven)
{
    // Each section is a hit mode. Mode 12 changes its cost alone, mode 4 its damage, bonus and
    // penetration, and mode 2 is there to be ignored.
    mDir.write("unarmed.ini",
        "[12]\nAPCost=2\n[4]\nMinDamage=3\nMaxDamage=7\nBonusCrit=11\n"
        "Penetrate=1\n[2]\nAPCost=9\n");
    setKorva("UnarmedFile", "unarmed.ini");
    combatRulesInit();
    int minDamage;
    int maxDamage;
    EXPECT_EQ(unarmedGetActionPointCost(12), 2);
    // The return value is the damage bonus; minimum and maximum come back through the pointers.
    // All three are still the built-in values, as section 12 has no damage keys.
    EXPECT_EQ(unarmedGetDamage(12, &minDamage, &maxDamage), 7);
    EXPECT_EQ(minDamage, 1);
    EXPECT_EQ(maxDamage, 2);
    EXPECT_EQ(unarmedGetBonusCriticalChance(12), 20);
    EXPECT_TRUE(unarmedIsPenetrating(12));
    // Mode 4 has no bonus of its own, so 0 is returned next to the new minimum and maximum.
    EXPECT_EQ(unarmedGetDamage(4, &minDamage, &maxDamage), 0);
    EXPECT_EQ(minDamage, 3);
    EXPECT_EQ(maxDamage, 7);
    EXPECT_EQ(unarmedGetBonusCriticalChance(4), 11);
    EXPECT_TRUE(unarmedIsPenetrating(4));
    EXPECT_EQ(unarmedGetActionPointCost(2), 0);  // not an unarmed mode
    EXPECT_EQ(unarmedGetActionPointCost(99), 0);
    EXPECT_TRUE(damageModGetBonusHthDamageFix());
    EXPECT_FALSE(damageModGetDisplayBonusDamage());
}

TEST_F(CombatDamageTest, BurstSplits)
{
    struct Case {
        int rounds;
        bool setting;
        int left;
        int centre;
        int right;
        int main;
    };

    // Without the setting the rounds left over from thirds go to the right: 10 becomes 3, 3 and 4.
    // With it they go to the centre: 3, 4 and 3. At 10 rounds the main target's share is part of
    // the centre. In small bursts without the setting its one round has already been taken out:
    // for 4 rounds, 1 + 0 + 2 plus the main target's 1.
    const Case cases[] = {
        { 10, false, 3, 3, 4, 1 },
        { 2, false, 0, 0, 1, 1 },
        { 4, false, 1, 0, 2, 1 },
        { 10, true, 3, 4, 3, 2 },
        { 2, true, 0, 1, 1, 1 },
        { 4, true, 1, 2, 1, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rounds << (c.setting ? " with" : " without"));
        setKorva("ComputeSprayMod", c.setting ? "1" : "0");
        combatRulesInit();
        int left;
        int centre;
        int right;
        int main;
        // 46 is the burst animation, the one for which the split depends on rounds and setting.
        attackComputeBurstSplit(c.rounds, 46, &left, &centre, &right, &main);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(centre, c.centre);
        EXPECT_EQ(right, c.right);
        EXPECT_EQ(main, c.main);
        attackComputeBurstSplit(c.rounds, 47, &left, &centre, &right, &main);
        // Continuous fire, animation 47, comes to 4 in total whatever the number of rounds.
        EXPECT_EQ(left + centre + right + main, 4);
    }
}

TEST_F(CombatDamageTest, ExplosionsReachLivingCrittersInTheOpen)
{
    // Six hexes put the attacker outside the blast; the search below expects it to be absent.
    Object *target = rocketTarget(6);
    int centre = target->tile;
    Object *near = critterAt(step(centre, 0, 1));
    Object *behindWall = critterAt(step(centre, 3, 2));
    wallAt(step(centre, 3, 1));
    Object *dead = critterAt(step(centre, 4, 1));
    // Marked dead by hand: it stands right beside the centre, so nothing but its state can keep it
    // out.
    dead->data.critter.results |= 0x80;
    Object *far = critterAt(step(centre, 2, 9));

    Attack attack = hitWith(mAttacker, target);
    ASSERT_EQ(_compute_explosion_on_extras(&attack, false, false, false), 0);
    std::vector<Object *> extras(attack.extras, attack.extras + attack.extrasLength);
    EXPECT_NE(std::find(extras.begin(), extras.end(), near), extras.end());
    // The target is missing as well, because the extras list holds those hit besides the main
    // defender.
    for (Object *absent : { target, behindWall, dead, far, mAttacker }) {
        EXPECT_EQ(std::find(extras.begin(), extras.end(), absent), extras.end());
    }
    for (int index = 0; index < attack.extrasLength; index++) {
        // Bystanders are hit at location 3 and take the weapon's full 10 points, regardless of
        // distance.
        EXPECT_EQ(attack.extrasHitLocation[index], 3);
        EXPECT_EQ(attack.extrasDamage[index], 10);
    }

    // The no-damage walk only names them.
    attack = hitWith(mAttacker, target);
    _compute_explosion_on_extras(&attack, false, false, true);
    ASSERT_GT(attack.extrasLength, 0);
    EXPECT_EQ(attack.extrasDamage[0], 0);
}

TEST_F(CombatDamageTest, ExplosionsKeepToSixExtras)
{
    Object *target = rocketTarget(8);
    int centre = target->tile;
    // Two rings in six directions make twelve critters, twice as many as may be listed.
    for (int rotation = 0; rotation < 6; rotation++) {
        critterAt(step(centre, rotation, 1));
        critterAt(step(centre, rotation, 2));
    }
    for (const char *limit : { "6", "40" }) {
        SCOPED_TRACE(limit);
        // Raising the limit to 40 must not help: the list still ends at 6.
        explosionSetMaxTargets(atoi(limit));
        Attack attack = hitWith(mAttacker, target);
        _compute_explosion_on_extras(&attack, false, false, false);
        EXPECT_EQ(attack.extrasLength, 6);
    }
    // The limit is a global setting, so it would carry over into other tests.
    explosionSettingsReset();

    // A bad centre only logs.
    Attack attack;
    // Neither attacker nor defender, so there is no tile for the blast to spread from. The walk
    // returns 0 and lists nobody.
    attackInit(&attack, nullptr, nullptr, 4, 3);
    EXPECT_EQ(_compute_explosion_on_extras(&attack, false, false, false), 0);
    EXPECT_EQ(attack.extrasLength, 0);
}

TEST_F(CombatDamageTest, TraitNineMakesAnyAttackersFailuresCriticalHalfTheTime)
{
    // Hopeless shots at the eyes of a well-armoured target on the first day, when rolls alone
    // never fail critically. Failure type 3 costs the turn at every level Luck 10 reaches, so
    // the action points tell a critical failure.
    gameTimeSetTime(1);
    // Matched by aiExit at the end of the test.
    aiInit();  // without ai.txt: the one built-in packet the attack's taunt asks for
    DamageWeaponSpec spec;
    spec.criticalFailure = 3;
    arm(mAttacker, spec);
    setBase(mAttacker, STAT_LUCK, 10);
    critterSetBonusStat(mDefender, STAT_ARMOR_CLASS, 90);
    mAttacker->data.critter.team = gDude->data.critter.team + 1;
    for (bool trait : { false, true }) {
        SCOPED_TRACE(trait);
        // The trait is the player's while the attacker is a foe: it works on everybody's failures.
        traitsSetSelected(trait ? 9 : -1, -1);
        // The same seed for both passes, so the difference comes from the trait and not from
        // luckier draws.
        randomSeedPrerandom(7);
        int critical = 0;
        const int attacks = 200;
        for (int index = 0; index < attacks; index++) {
            // Plenty for one attack, so ending at exactly 0 can only come from losing the turn.
            mAttacker->data.critter.ap = 100;
            _combat_attack(mAttacker, mDefender, HIT_MODE_RIGHT_WEAPON_PRIMARY, 6);
            // Each attack starts an animation, which must be gone before the next of the 200.
            animationStop();
            if (mAttacker->data.critter.ap == 0) {
                critical++;
            }
        }
        if (trait) {
            // About 100 of 200 are expected. Bounds of 70 and 130, both excluded, leave room for
            // chance but not for a rate of a third or two thirds.
            EXPECT_GT(critical, attacks * 35 / 100);
            EXPECT_LT(critical, attacks * 65 / 100);
        } else {
            EXPECT_EQ(critical, 0);
        }
    }
    aiExit();
}

TEST_F(CombatDamageTest, ContinuousFireCountsNoHitsOnTheMainTarget)
{
    // A line: attacker, target, then two bystanders behind it.
    DamageWeaponSpec spec;
    spec.range = 20;
    arm(mAttacker, spec);
    critterSetBonusStat(mAttacker, STAT_PERCEPTION, 5);
    Object *target = critterAt(step(kMiddle, 1, 1));
    Object *behind = critterAt(step(kMiddle, 1, 3));
    for (int animation : { 46, 47 }) {
        for (int seed = 1; seed <= 10; seed++) {
            SCOPED_TRACE(testing::Message() << animation << " seed " << seed);
            randomSeedPrerandom(seed);
            Attack attack = hitWith(mAttacker, target);
            // Undoes the hit flag from hitWith: here the function rolls for each critter along the
            // path itself.
            attack.attackerFlags = 0;
            // The path ends six hexes out, past all three critters, and five rounds are fired. The
            // result counts hits on the main target only; others go to the extras.
            int hits = _shoot_along_path(&attack, step(kMiddle, 1, 6), 5, animation);
            if (animation == 47) {
                EXPECT_EQ(hits, 0);
            }
            EXPECT_GE(hits, 0);
            EXPECT_LE(hits, 5);
            // Several rounds may strike the same bystander, but it takes up one entry, and the
            // line holds just two.
            EXPECT_LE(attack.extrasLength, 2);
            for (int index = 0; index < attack.extrasLength; index++) {
                EXPECT_TRUE(attack.extras[index] == mDefender || attack.extras[index] == behind);
                EXPECT_EQ(attack.extrasHitLocation[index], 3);
                EXPECT_GT(attack.extrasDamage[index], 0);
            }
        }
    }
}

// Works on the pair and the helpers of CombatDamageTest but with its own message texts, so the
// expected sentences can be written out in full.
class CombatMessageTest : public CombatDamageTest {
protected:
    void SetUp() override
    {
        CombatDamageTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The ids depend on who is hit. A female player's texts lie 50 above the male ones, 506
        // and 556, and a female critter's 100 above, 613 and 713. Damage of exactly 1 has its own
        // text, 10 above the general one: 613 and 623.
        writeCombatMessages("{107}{}{You are not strong enough}\n{108}{}{and}\n"
                            "{202}{}{your left leg is crippled}\n{207}{}{were killed}\n"
                            "{302}{}{left leg crippled}\n{303}{}{right leg crippled}\n"
                            "{307}{}{was killed}\n{506}{}{You}\n{556}{}{Thou}\n"
                            "{513}{}{%s were hit for %d}\n{573}{}{%s were hit for 1 point}\n"
                            "{613}{}{%s was hit for %d}\n{623}{}{%s was hit for 1 point}\n"
                            "{627}{}{%s was not hurt}\n{628}{}{%s was critically hit for nothing}\n"
                            "{615}{}{%s missed}\n{620}{}{%s was critically hit for %d}\n"
                            "{713}{}{%s took %n%d and %s}\n");
        // Drops whatever starting the world may have shown, so the tests see their own lines only.
        displayMonitorReset();
        arm(mAttacker, DamageWeaponSpec());
    }

    void TearDown() override
    {
        // The cases change the player's gender. It is set back while the world still exists.
        setBase(gDude, STAT_GENDER, 0);
        CombatDamageTest::TearDown();
    }
};

TEST_F(CombatMessageTest, SentencesOfOneHit)
{
    struct Case {
        const char *name;
        bool playerDefender;
        bool femaleDefender;
        int damage;
        int attackerFlags;
        int defenderFlags;
        const char *sentence;
    };

    // Effects follow the damage, parted by commas, with message 108 before the last one. Flags
    // 0x0C cripple both legs, and 0x300 is a critical hit. The hostile text is shown raw because
    // its conversions differ from the expected %s and %d: passed to a formatter, %n would write to
    // memory.
    const Case cases[] = {
        { "a female player hit for 1", true, true, 1, 0x100, 0, "Thou were hit for 1 point." },
        { "a male player", true, false, 12, 0x100, 0x04,
            "You were hit for 12 and your left leg is crippled." },
        { "both legs", false, false, 5, 0x100, 0x0C,
            "Guard was hit for 5, left leg crippled and right leg crippled." },
        { "no damage", false, false, 0, 0x100, 0, "Guard was not hurt." },
        { "a torso critical for nothing", false, false, 0, 0x300, 0,
            "Guard was critically hit for nothing." },
        { "a torso critical", false, false, 9, 0x300, 0, "Guard was critically hit for 9." },
        { "a miss", false, false, 0, 0, 0, "Guard missed." },
        // A text whose conversions do not match is shown as it is.
        { "a hostile text", false, true, 7, 0x100, 0, "%s took %n%d and %s." },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        displayMonitorReset();
        Object *defender = c.playerDefender ? gDude : critterAt(step(kMiddle, 1, 3));
        // Set in every case, since the player is used twice with different genders.
        setBase(defender, STAT_GENDER, c.femaleDefender ? 1 : 0);
        Attack attack = hitWith(mAttacker, defender, c.defenderFlags);
        attack.attackerFlags = c.attackerFlags;
        attack.defenderDamage = c.damage;
        _combat_display(&attack);
        std::vector<std::string> shown = monitorMessages();
        // Guards the access to the first message below.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], c.sentence);
    }
}

TEST_F(CombatMessageTest, ABurstThatKillsAndHurtsTwoMore)
{
    Object *second = critterAt(step(kMiddle, 2, 3));
    Object *third = critterAt(step(kMiddle, 3, 3));
    // Flag 0x80 adds the words for a kill to the main target's sentence.
    Attack attack = hitWith(mAttacker, mDefender, 0x80);
    attack.defenderDamage = 40;
    attack.extrasLength = 2;
    attack.extras[0] = second;
    attack.extrasDamage[0] = 3;
    attack.extrasFlags[0] = 0;
    attack.extras[1] = third;
    attack.extrasDamage[1] = 1;
    attack.extrasFlags[1] = 0x08;
    _combat_display(&attack);
    // One message per party, the main target first and then the extras in list order.
    std::vector<std::string> expected = { "Guard was hit for 40 and was killed.",
        "Guard was hit for 3.", "Guard was hit for 1 point and right leg crippled." };
    EXPECT_EQ(monitorMessages(), expected);

    // The player's weapon too heavy to wield adds the warning first.
    displayMonitorReset();
    DamageWeaponSpec heavy;
    // More strength than the player has, which is what brings up message 107.
    heavy.minStrength = 10;
    arm(gDude, heavy);
    attack = hitWith(gDude, mDefender);
    attack.defenderDamage = 2;
    _combat_display(&attack);
    expected = { "You are not strong enough.", "Guard was hit for 2." };
    EXPECT_EQ(monitorMessages(), expected);
}

TEST_F(CombatMessageTest, SentencesStopAt280Characters)
{
    // Longer than the whole buffer, so the text has to be cut and the closing zero still has to
    // fit.
    std::string longText(400, 'x');
    writeCombatMessages("{108}{}{and}\n{613}{}{%s " + longText + " %d}\n");
    char buffer[COMBAT_MESSAGE_SIZE];
    combatCopyDamageAmountDescription(buffer, mDefender, 5);
    EXPECT_EQ(strlen(buffer), (size_t)COMBAT_MESSAGE_SIZE - 1);
    // Adding to a sentence that is already full must neither write past the end nor shorten it.
    combatAddDamageFlagsDescription(buffer, 0x0C, mDefender);
    EXPECT_EQ(strlen(buffer), (size_t)COMBAT_MESSAGE_SIZE - 1);

    // Missing texts leave the sentence empty rather than printing a placeholder.
    writeCombatMessages("{108}{}{and}\n");
    // The buffer still holds the long sentence, so the empty result shows that it is cleared and
    // not just left alone.
    combatCopyDamageAmountDescription(buffer, mDefender, 5);
    EXPECT_STREQ(buffer, "");
}

}  // namespace
