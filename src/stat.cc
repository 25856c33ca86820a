/*
 * Turns the stored base and bonus numbers of a critter's proto into the stat values the rules use,
 * and keeps the player's own level, experience and skill points. Reading a stat sums base, trait
 * and bonus, applies the rule for that stat and clamps the result to its table row. Writing a
 * primary stat recomputes the derived base stats. Experience flows into a loop that raises the
 * level and, with it, the player's hit point bonus. statsInit must run before the texts are of
 * use, since the tables point into the message list until statsExit frees it.
 */
#include "stat.h"

#include <algorithm>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>

#include "combat.h"
#include "compat.h"
#include "critter.h"
#include "db.h"
#include "debug.h"
#include "display_monitor.h"
#include "game.h"
#include "game_sound.h"
#include "interface.h"
#include "inventory.h"
#include "item.h"
#include "message.h"
#include "object.h"
#include "party_member.h"
#include "perk.h"
#include "proto.h"
#include "random.h"
#include "scripts.h"
#include "skill.h"
#include "trait.h"

// Each of these is the first number of a run in the message list, and the index is added to it:
// stat 5 has its name at 105 and its description at 205.
static constexpr int STAT_NAME_FIRST_MESSAGE = 100;
static constexpr int STAT_DESCRIPTION_FIRST_MESSAGE = 200;
// Starts at 301 because index 0 stands for value 1; value 10 is message 310.
static constexpr int STAT_VALUE_DESCRIPTION_FIRST_MESSAGE = 301;
static constexpr int PC_STAT_NAME_FIRST_MESSAGE = 400;
static constexpr int PC_STAT_DESCRIPTION_FIRST_MESSAGE = 500;
static constexpr int STAT_LEVEL_UP_MESSAGE = 600;
static constexpr int STAT_VALUE_DESCRIPTION_COUNT = 10;
static constexpr unsigned int GAME_TIME_TICKS_PER_YEAR = 315360000;
static constexpr int RESULT_BLINDED = 0x40;
static constexpr int PID_MIRRORED_SHADES = 433;

// Perks that change a stat of the player.
static constexpr int PERK_EXTRA_HIT_POINTS = 28;
static constexpr int PERK_EXTRA_EXPERIENCE = 50;
static constexpr int PERK_DAMAGE_RESISTANCE_1_NORMAL = 74;  // and the second rank of each pair
static constexpr int PERK_DAMAGE_RESISTANCE_2_NORMAL = 75;
static constexpr int PERK_DAMAGE_RESISTANCE_1_ENERGY = 76;
static constexpr int PERK_DAMAGE_RESISTANCE_2_ENERGY = 77;
static constexpr int PERK_RESISTANCES = 78;
static constexpr int PERK_WOUNDED_STRENGTH = 79;
static constexpr int PERK_STRENGTH = 84;
static constexpr int PERK_PERCEPTION = 85;
static constexpr int PERK_ENDURANCE = 86;
static constexpr int PERK_CHARISMA = 87;
static constexpr int PERK_INTELLIGENCE = 88;
static constexpr int PERK_AGILITY = 89;
static constexpr int PERK_LUCK = 90;
static constexpr int PERK_UNARMED_DEFENCE = 93;
static constexpr int PERK_HIT_POINTS_FIRST = 108;  // 108..115: +2, +4, -2, -4, twice

// Not const, because the text fields are plain char pointers. The rows share this one array, so a
// write through any of them would show in the others.
static char gStatTextNone[] = "";

// Indexed by StatId, so the row order must follow the enum. The limits serve twice: critterGetStat
// clamps to them, while critterSetBaseStat refuses values outside them. Stat 33, for example, runs
// from 16 to 101 and starts at 25.
static StatDefinition gStatDescriptions[STAT_COUNT] = {
    { gStatTextNone, gStatTextNone, 0, 1, 10, 5 },
    { gStatTextNone, gStatTextNone, 1, 1, 10, 5 },
    { gStatTextNone, gStatTextNone, 2, 1, 10, 5 },
    { gStatTextNone, gStatTextNone, 3, 1, 10, 5 },
    { gStatTextNone, gStatTextNone, 4, 1, 10, 5 },
    { gStatTextNone, gStatTextNone, 5, 1, 10, 5 },
    { gStatTextNone, gStatTextNone, 6, 1, 10, 5 },
    { gStatTextNone, gStatTextNone, 10, 0, 999, 0 },
    { gStatTextNone, gStatTextNone, 75, 1, 99, 0 },
    { gStatTextNone, gStatTextNone, 18, 0, 999, 0 },
    { gStatTextNone, gStatTextNone, 31, 0, INT_MAX, 0 },
    { gStatTextNone, gStatTextNone, 32, 0, 500, 0 },
    { gStatTextNone, gStatTextNone, 20, 0, 999, 0 },
    { gStatTextNone, gStatTextNone, 24, 0, 60, 0 },
    { gStatTextNone, gStatTextNone, 25, 0, 30, 0 },
    { gStatTextNone, gStatTextNone, 26, 0, 100, 0 },
    { gStatTextNone, gStatTextNone, 94, -60, 100, 0 },
    { gStatTextNone, gStatTextNone, 0, 0, 100, 0 },
    { gStatTextNone, gStatTextNone, 0, 0, 100, 0 },
    { gStatTextNone, gStatTextNone, 0, 0, 100, 0 },
    { gStatTextNone, gStatTextNone, 0, 0, 100, 0 },
    { gStatTextNone, gStatTextNone, 0, 0, 100, 0 },
    { gStatTextNone, gStatTextNone, 0, 0, 100, 0 },
    { gStatTextNone, gStatTextNone, 0, 0, 100, 0 },
    { gStatTextNone, gStatTextNone, 22, 0, 90, 0 },
    { gStatTextNone, gStatTextNone, 0, 0, 90, 0 },
    { gStatTextNone, gStatTextNone, 0, 0, 90, 0 },
    { gStatTextNone, gStatTextNone, 0, 0, 90, 0 },
    { gStatTextNone, gStatTextNone, 0, 0, 90, 0 },
    { gStatTextNone, gStatTextNone, 0, 0, 100, 0 },
    { gStatTextNone, gStatTextNone, 0, 0, 90, 0 },
    { gStatTextNone, gStatTextNone, 83, 0, 95, 0 },
    { gStatTextNone, gStatTextNone, 23, 0, 95, 0 },
    { gStatTextNone, gStatTextNone, 0, 16, 101, 25 },
    { gStatTextNone, gStatTextNone, 0, 0, 1, 0 },
    { gStatTextNone, gStatTextNone, 10, 0, 2000, 0 },
    { gStatTextNone, gStatTextNone, 11, 0, 2000, 0 },
    { gStatTextNone, gStatTextNone, 12, 0, 2000, 0 },
};

// Indexed by PcStatId. pcSetStat and statsLoad both check against these limits, so a change here
// also changes which saved records are accepted.
static StatDefinition gPcStatDescriptions[PC_STAT_COUNT] = {
    { gStatTextNone, gStatTextNone, 0, 0, INT_MAX, 0 },
    { gStatTextNone, gStatTextNone, 0, 1, PC_LEVEL_MAX, 1 },
    { gStatTextNone, gStatTextNone, 0, 0, INT_MAX, 0 },
    { gStatTextNone, gStatTextNone, 0, -20, 20, 0 },
    { gStatTextNone, gStatTextNone, 0, 0, INT_MAX, 0 },
};

// Null pointers until statsInit fills them, which is why statGetValueDescription tests for null.
static char *gStatValueDescriptions[STAT_VALUE_DESCRIPTION_COUNT];  // values 1..10
// Zeroed at start, which is below the lowest level of 1; pcStatsReset has to run before the level
// means anything. The index order is also the order in the save.
static int gPcStatValues[PC_STAT_COUNT];
static MessageList gStatsMessageList;
// Set only once the list is loaded in full, so statsExit knows whether there is something to free.
static bool gStatsMessageListLoaded;

static bool statIsValid(int stat)
{
    return stat >= 0 && stat < STAT_COUNT;
}

static bool pcStatIsValid(int pcStat)
{
    return pcStat >= 0 && pcStat < PC_STAT_COUNT;
}

// Base and bonus values come from files: sums of them are taken wide and saturate at int.
static int statSaturate(int64_t value)
{
    return value < INT_MIN ? INT_MIN : (value > INT_MAX ? INT_MAX : (int)value);
}

// Wide: base and bonus values come from files and their sum may leave int.
static int statClamp(int stat, int64_t value)
{
    // The stat must already be valid, as nothing is checked here. The cast cannot lose anything,
    // since a value that reaches it lies between two int limits. Strength 12 becomes 10 and
    // strength -3 becomes 1.
    const StatDefinition &row = gStatDescriptions[stat];
    return value < row.minimumValue ? row.minimumValue
                                    : (value > row.maximumValue ? row.maximumValue : (int)value);
}

static bool hasPerk(Object *critter, int perk)
{
    return perkGetRank(critter, perk) != 0;
}

// The stored stats of a critter's proto; null for other objects and for a proto that cannot be had.
static CritterProtoData *statCritterData(Object *critter)
{
    Proto *proto;
    // The null test has to come first, because the other two read the pid.
    if (critter == nullptr || pidGetType(critter->pid) != PROTO_TYPE_CRITTER
        || protoGetProto(critter->pid, &proto) == -1) {
        return nullptr;
    }
    // This points into the proto itself, which is looked up by pid alone: critters with the same
    // pid share these numbers, and a write through the pointer changes them for all of those
    // critters.
    return &(proto->critter.data);
}

static int statTraitModifier(Object *critter, int stat)
{
    // Traits belong to the player only; other critters get 0, so callers can add the result
    // without asking who the critter is.
    return critter == gDude ? traitGetStatModifier(stat) : 0;
}

// For stats 35 to 37 only. Any other number would fall into the default case and be answered with
// the radiation level, so callers test the range first.
static int statGetLiveValue(Object *critter, int stat)
{
    switch (stat) {
        case STAT_CURRENT_HIT_POINTS:
            return critterGetHitPoints(critter);
        case STAT_CURRENT_POISON_LEVEL:
            return critterGetPoison(critter);
        default:
            return critterGetRadiation(critter);
    }
}

// Takes a difference, not a target. critterSetBaseStat hands the result on to its caller, while
// critterSetBonusStat drops it.
static int statAdjustLiveValue(Object *critter, int stat, int delta)
{
    switch (stat) {
        case STAT_CURRENT_HIT_POINTS:
            return critterAdjustHitPoints(critter, delta);
        case STAT_CURRENT_POISON_LEVEL:
            return critterAdjustPoison(critter, delta);
        default:
            return critterAdjustRadiation(critter, delta);
    }
}

// One matching hand is enough. An empty hand, an item that is no weapon and a weapon with
// animation code 0 all count as unarmed for the perk in statArmorClassInCombat.
static bool statHandHasAttackCode(Object *critter)
{
    Object *hands[] = { critterGetItem1(critter), critterGetItem2(critter) };
    for (Object *item : hands) {
        if (item != nullptr && itemGetType(item) == ITEM_TYPE_WEAPON
            && weaponGetAnimationCode(item) != 0) {
            return true;
        }
    }
    return false;
}

// Unspent action points guard outside the critter's own turn.
static int statArmorClassInCombat(Object *critter)
{
    // With 6 action points left the bonus is 6. With the perk, no such weapon in hand and an
    // unarmed skill of 120 it is 2 x 6 + 120 / 12 = 22.
    int multiplier = 1;
    int bonus = 0;
    if (critter == gDude && hasPerk(critter, PERK_UNARMED_DEFENCE)
        && !statHandHasAttackCode(critter)) {
        multiplier = 2;
        bonus = skillGetValue(critter, SKILL_UNARMED) / 12;
    }
    return bonus + multiplier * critter->data.critter.ap;
}

// Called for the player only, from the default branch of critterGetStat. Perception, action
// points, armor class and age have their own branches there and do not get here.
static int statPlayerPerkBonus(Object *critter, int stat)
{
    switch (stat) {
        case STAT_STRENGTH: {
            int bonus = hasPerk(critter, PERK_STRENGTH) ? 1 : 0;
            // Asks critterGetStat for another stat from within a stat query. This ends because the
            // maximum hit points branch never asks for strength; keep it so. The half is rounded
            // down: with a maximum of 31 the bonus starts at 14 hit points.
            if (hasPerk(critter, PERK_WOUNDED_STRENGTH)
                && critterGetHitPoints(critter)
                    < critterGetStat(critter, STAT_MAXIMUM_HIT_POINTS) / 2) {
                bonus++;
            }
            return bonus;
        }
        case STAT_ENDURANCE:
            return hasPerk(critter, PERK_ENDURANCE) ? 1 : 0;
        case STAT_CHARISMA: {
            int bonus = hasPerk(critter, PERK_CHARISMA) ? 1 : 0;
            Object *left = critterGetItem1(critter);
            Object *right = critterGetItem2(critter);
            // The item counts in either hand, and one in each hand still adds only 1.
            if ((left != nullptr && left->pid == PID_MIRRORED_SHADES)
                || (right != nullptr && right->pid == PID_MIRRORED_SHADES)) {
                bonus++;
            }
            return bonus;
        }
        case STAT_INTELLIGENCE:
            return hasPerk(critter, PERK_INTELLIGENCE) ? 1 : 0;
        case STAT_AGILITY:
            return hasPerk(critter, PERK_AGILITY) ? 1 : 0;
        case STAT_LUCK:
            return hasPerk(critter, PERK_LUCK) ? 1 : 0;
        case STAT_MAXIMUM_HIT_POINTS: {
            // One step for each perk number from 108 up, in the same order. The perks are tested
            // one by one and add up: 108 and 111 together give 2 - 4 = -2.
            static const int kSteps[] = { 2, 4, -2, -4, 2, 4, -2, -4 };
            int bonus = 0;
            for (int index = 0; index < 8; index++) {
                if (hasPerk(critter, PERK_HIT_POINTS_FIRST + index)) {
                    bonus += kSteps[index];
                }
            }
            return bonus;
        }
        case STAT_DAMAGE_RESISTANCE:
        // Offsets 0 and 6 share one pair of perks and offsets 1 to 3 the other; offsets 4 and 5
        // get nothing from perks. In each pair the first perk tested wins, so holding both gives
        // 5, not 15.
        case STAT_DAMAGE_RESISTANCE + 6:
            if (hasPerk(critter, PERK_DAMAGE_RESISTANCE_1_NORMAL)) {
                return 5;
            }
            return hasPerk(critter, PERK_DAMAGE_RESISTANCE_2_NORMAL) ? 10 : 0;
        case STAT_DAMAGE_RESISTANCE + 1:
        case STAT_DAMAGE_RESISTANCE + 2:
        case STAT_DAMAGE_RESISTANCE + 3:
            if (hasPerk(critter, PERK_DAMAGE_RESISTANCE_1_ENERGY)) {
                return 5;
            }
            return hasPerk(critter, PERK_DAMAGE_RESISTANCE_2_ENERGY) ? 10 : 0;
        case STAT_RADIATION_RESISTANCE:
        case STAT_POISON_RESISTANCE:
            return hasPerk(critter, PERK_RESISTANCES) ? 10 : 0;
        default:
            return 0;
    }
}

// The value the game rules work with. An invalid stat, or a critter whose proto cannot be had,
// gives 0 even where the row's minimum is higher.
int critterGetStat(Object *critter, int stat)
{
    if (!statIsValid(stat)) {
        return 0;
    }
    // Live values are returned as they are, without a clamp, and have to leave before the stored
    // arrays are indexed.
    if (stat >= STAT_CURRENT_HIT_POINTS) {
        return statGetLiveValue(critter, stat);
    }
    CritterProtoData *data = statCritterData(critter);
    if (data == nullptr) {
        return 0;
    }

    bool isDude = critter == gDude;
    // Nothing is clamped until the end, so a surplus can absorb a penalty: perception 10 with a
    // bonus of 2 is 12, and blinded it is 7 rather than 5.
    int64_t value =
        (int64_t)data->baseStats[stat] + statTraitModifier(critter, stat) + data->bonusStats[stat];
    switch (stat) {
        case STAT_PERCEPTION:
            // Blindness counts for every critter, the perk below for the player alone.
            if ((critter->data.critter.results & RESULT_BLINDED) != 0) {
                value -= 5;
            }
            if (isDude && hasPerk(critter, PERK_PERCEPTION)) {
                value++;
            }
            break;
        case STAT_MAXIMUM_ACTION_POINTS: {
            // The same sum and clamp that critterGetStat would give for the carry weight, taken
            // from the data already at hand; no perk changes that stat.
            int carry = statClamp(STAT_CARRY_WEIGHT,
                (int64_t)data->baseStats[STAT_CARRY_WEIGHT]
                    + statTraitModifier(critter, STAT_CARRY_WEIGHT)
                    + data->bonusStats[STAT_CARRY_WEIGHT]);
            int weight = objectGetInventoryWeight(critter);
            if (weight > carry) {
                // One point for being over the limit at all and one more for each full 40 above
                // it. With a limit of 150, a weight of 151 costs 1 point and 190 costs 2.
                value -= 1 + ((int64_t)weight - carry) / 40;
            }
            break;
        }
        case STAT_ARMOR_CLASS:
            if ((gCombatState & 0x01) != 0 && _combat_whose_turn() != critter) {
                value += statArmorClassInCombat(critter);
            }
            break;
        case STAT_AGE:
            // The stored age stays as it is and whole elapsed years are added on each query; the
            // division drops the part of a year that has begun.
            value += (int)(gameTimeGetTime() / GAME_TIME_TICKS_PER_YEAR);
            break;
        default:
            if (isDude) {
                value += statPlayerPerkBonus(critter, stat);
            }
            break;
    }
    return statClamp(stat, value);
}

// The stored number alone, without trait, bonus, perk or clamp.
int critterGetBaseStat(Object *critter, int stat)
{
    if (!statIsValid(stat)) {
        return 0;
    }
    if (stat >= STAT_CURRENT_HIT_POINTS) {
        return statGetLiveValue(critter, stat);
    }
    CritterProtoData *data = statCritterData(critter);
    return data != nullptr ? data->baseStats[stat] : 0;
}

// Saturates at the int range but does not clamp to the row, so the result may lie outside the
// stat's limits. critterSetBaseStat takes values in this same form and removes the modifier again.
int critterGetBaseStatWithTraitModifier(Object *critter, int stat)
{
    if (!statIsValid(stat)) {
        return 0;
    }
    return statSaturate(
        (int64_t)critterGetBaseStat(critter, stat) + statTraitModifier(critter, stat));
}

// Live stats have no bonus and give 0, although critterSetBonusStat accepts them.
int critterGetBonusStat(Object *critter, int stat)
{
    if (!statIsValid(stat) || stat >= PROTO_SAVEABLE_STAT_COUNT) {
        return 0;
    }
    CritterProtoData *data = statCritterData(critter);
    return data != nullptr ? data->bonusStats[stat] : 0;
}

int critterSetBaseStat(Object *critter, int stat, int value)
{
    if (!statIsValid(stat)) {
        return -5;
    }
    // critterUpdateDerivedStats owns these base values and would overwrite whatever was set here.
    // A lasting change to a derived stat goes into its bonus.
    if (stat >= STAT_MAXIMUM_HIT_POINTS && stat <= STAT_POISON_RESISTANCE) {
        return -1;
    }
    // The limits apply to the number that is stored, after the trait is taken out. With a trait of
    // +1, a value of 11 is stored as 10 and accepted, while 12 gives -3.
    value -= statTraitModifier(critter, stat);
    if (value < gStatDescriptions[stat].minimumValue) {
        return -2;
    }
    if (value > gStatDescriptions[stat].maximumValue) {
        return -3;
    }
    if (stat >= STAT_CURRENT_HIT_POINTS) {
        // The live value can only be moved by a difference, so the target is turned into one.
        return statAdjustLiveValue(critter, stat, value - statGetLiveValue(critter, stat));
    }

    CritterProtoData *data = statCritterData(critter);
    // Without critter data nothing is stored and the result is still 0.
    if (data != nullptr) {
        data->baseStats[stat] = value;
    }
    // Only stats 0 to 6 feed the derived ones, so a new age or gender needs no update.
    if (stat < PRIMARY_STAT_COUNT) {
        critterUpdateDerivedStats(critter);
    }
    return 0;
}

// The getter adds the trait modifier and the setter takes it off again, so the stored base moves
// by exactly 1. At the end of the range the setter refuses and nothing changes.
int critterIncBaseStat(Object *critter, int stat)
{
    return critterSetBaseStat(
        critter, stat, critterGetBaseStatWithTraitModifier(critter, stat) + 1);
}

int critterDecBaseStat(Object *critter, int stat)
{
    return critterSetBaseStat(
        critter, stat, critterGetBaseStatWithTraitModifier(critter, stat) - 1);
}

// Unlike the base setter, this takes derived stats too and checks no range. An extreme bonus is
// stored as given and only the clamp in critterGetStat limits its effect.
int critterSetBonusStat(Object *critter, int stat, int value)
{
    if (!statIsValid(stat)) {
        return -5;
    }
    if (stat >= STAT_CURRENT_HIT_POINTS) {
        // Here value is added to what is there; it does not replace it.
        statAdjustLiveValue(critter, stat, value);
        return 0;
    }

    CritterProtoData *data = statCritterData(critter);
    if (data != nullptr) {
        data->bonusStats[stat] = value;
    }
    if (stat < PRIMARY_STAT_COUNT) {
        critterUpdateDerivedStats(critter);
    }
    return 0;
}

// Rewrites the base of the derived stats and leaves their bonuses alone. It writes the array
// directly because critterSetBaseStat refuses these stats. With all primary stats at 5 and no
// modifiers: 30 hit points, 7 action points, armor class 5, melee damage 1, carry weight 150,
// sequence 10, healing rate 1, critical chance 5, radiation resistance 10 and poison resistance
// 25.
void critterUpdateDerivedStats(Object *critter)
{
    if (statCritterData(critter) == nullptr) {
        return;
    }

    // Full values with bonuses, perks and blindness as they stand now. Derived stats do not follow
    // later changes in them until the next call.
    int strength = critterGetStat(critter, STAT_STRENGTH);
    int perception = critterGetStat(critter, STAT_PERCEPTION);
    int endurance = critterGetStat(critter, STAT_ENDURANCE);
    int agility = critterGetStat(critter, STAT_AGILITY);
    int luck = critterGetStat(critter, STAT_LUCK);
    // Bonuses (drugs) and perks do not raise the maximum hit points.
    int hitPoints =
        statSaturate(15 + (int64_t)critterGetBaseStatWithTraitModifier(critter, STAT_STRENGTH)
            + 2 * (int64_t)critterGetBaseStatWithTraitModifier(critter, STAT_ENDURANCE));

    // Fetched last: the look-ups above may move a cached proto.
    CritterProtoData *data = statCritterData(critter);
    int *base = data->baseStats;
    base[STAT_MAXIMUM_HIT_POINTS] = hitPoints;
    base[STAT_MAXIMUM_ACTION_POINTS] = agility / 2 + 5;
    base[STAT_ARMOR_CLASS] = agility;
    base[STAT_MELEE_DAMAGE] = strength - 5 > 1 ? strength - 5 : 1;
    base[STAT_CARRY_WEIGHT] = 25 + 25 * strength;
    base[STAT_SEQUENCE] = 2 * perception;
    base[STAT_HEALING_RATE] = endurance / 3 > 1 ? endurance / 3 : 1;
    base[STAT_CRITICAL_CHANCE] = luck;
    base[STAT_BETTER_CRITICALS] = 0;
    base[STAT_RADIATION_RESISTANCE] = 2 * endurance;
    base[STAT_POISON_RESISTANCE] = 5 * endurance;
}

// Writes only the given block and computes nothing: stats 7 to 32 all default to 0, so their real
// base values appear only after critterUpdateDerivedStats.
void protoCritterDataResetStats(CritterProtoData *data)
{
    for (int stat = 0; stat < PROTO_SAVEABLE_STAT_COUNT; stat++) {
        data->baseStats[stat] = gStatDescriptions[stat].defaultValue;
        data->bonusStats[stat] = 0;
    }
}

// A missing message keeps the text as it was.
static void statsLoadText(char **text, int number)
{
    MessageListItem item;
    item.number = number;
    if (messageListGetItem(&gStatsMessageList, &item)) {
        *text = item.text;
    }
}

// Serves both ends of the list's life: before loading, so that a missing message leaves a valid
// text, and before freeing, so that no row keeps a pointer into the list.
static void statsClearTexts()
{
    for (StatDefinition &row : gStatDescriptions) {
        row.name = gStatTextNone;
        row.description = gStatTextNone;
    }
    for (StatDefinition &row : gPcStatDescriptions) {
        row.name = gStatTextNone;
        row.description = gStatTextNone;
    }
    for (char *&text : gStatValueDescriptions) {
        text = gStatTextNone;
    }
}

int statsInit()
{
    // These two come before anything that can fail, so the player's values and the text pointers
    // are usable even when -1 is returned.
    pcStatsReset();
    statsClearTexts();
    if (!messageListInit(&gStatsMessageList)) {
        return -1;
    }
    char path[COMPAT_MAX_PATH];
    snprintf(path, sizeof(path), "%s%s", gMessagePathPrefix, "stat.msg");
    if (!messageListLoad(&gStatsMessageList, path)) {
        // Freed here because the loaded flag is still false, and statsExit would skip the list.
        messageListFree(&gStatsMessageList);
        return -1;
    }
    gStatsMessageListLoaded = true;

    for (int stat = 0; stat < STAT_COUNT; stat++) {
        statsLoadText(&(gStatDescriptions[stat].name), STAT_NAME_FIRST_MESSAGE + stat);
        statsLoadText(
            &(gStatDescriptions[stat].description), STAT_DESCRIPTION_FIRST_MESSAGE + stat);
    }
    for (int pcStat = 0; pcStat < PC_STAT_COUNT; pcStat++) {
        statsLoadText(&(gPcStatDescriptions[pcStat].name), PC_STAT_NAME_FIRST_MESSAGE + pcStat);
        statsLoadText(
            &(gPcStatDescriptions[pcStat].description), PC_STAT_DESCRIPTION_FIRST_MESSAGE + pcStat);
    }
    for (int index = 0; index < STAT_VALUE_DESCRIPTION_COUNT; index++) {
        statsLoadText(
            &(gStatValueDescriptions[index]), STAT_VALUE_DESCRIPTION_FIRST_MESSAGE + index);
    }
    messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_STATS, &gStatsMessageList);
    return 0;
}

// Only the player's own values start over; the texts stay loaded and no critter's proto is
// touched.
void statsReset()
{
    pcStatsReset();
}

void statsExit()
{
    if (!gStatsMessageListLoaded) {
        return;
    }
    // The repository must let go of the list before it is freed below.
    messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_STATS, nullptr);
    // The texts lived in the list.
    statsClearTexts();
    messageListFree(&gStatsMessageList);
    gStatsMessageListLoaded = false;
}

int statsLoad(XFile *stream)
{
    // Read into a local copy first: a short read or a value out of range then leaves the current
    // values untouched.
    int values[PC_STAT_COUNT];
    if (fileReadInt32List(stream, values, PC_STAT_COUNT) == -1) {
        return -1;
    }
    // The level bounds the level-up loops: a record outside what pcSetStat takes is damaged.
    for (int pcStat = 0; pcStat < PC_STAT_COUNT; pcStat++) {
        const StatDefinition &row = gPcStatDescriptions[pcStat];
        if (values[pcStat] < row.minimumValue || values[pcStat] > row.maximumValue) {
            debugPrint("\nstatsLoad: pc stat %d is %d\n", pcStat, values[pcStat]);
            return -1;
        }
    }
    // Stored directly rather than through pcSetStat, so loaded experience triggers no level-up and
    // no change of hit points.
    for (int pcStat = 0; pcStat < PC_STAT_COUNT; pcStat++) {
        gPcStatValues[pcStat] = values[pcStat];
    }
    return 0;
}

// Writes in index order, as statsLoad reads. A failure part way leaves the earlier values in the
// stream.
int statsSave(XFile *stream)
{
    for (int value : gPcStatValues) {
        if (fileWriteInt32(stream, value) == -1) {
            return -1;
        }
    }
    return 0;
}

// Null for an invalid stat. The text belongs to the message list, so it must not be kept beyond
// statsExit.
char *statGetName(int stat)
{
    return statIsValid(stat) ? gStatDescriptions[stat].name : nullptr;
}

char *statGetDescription(int stat)
{
    return statIsValid(stat) ? gStatDescriptions[stat].description : nullptr;
}

// The 0 for an invalid stat is also the number in some valid rows, so it does not tell the two
// apart.
int statGetFrmId(int stat)
{
    return statIsValid(stat) ? gStatDescriptions[stat].frmId : 0;
}

char *statGetValueDescription(int value)
{
    // Out of range values take the nearest text: 0 reads as 1 and 15 as 10.
    if (value < 1) {
        value = 1;
    } else if (value > STAT_VALUE_DESCRIPTION_COUNT) {
        value = STAT_VALUE_DESCRIPTION_COUNT;
    }
    char *text = gStatValueDescriptions[value - 1];
    return text != nullptr ? text : gStatTextNone;
}

int pcGetStat(int pcStat)
{
    return pcStatIsValid(pcStat) ? gPcStatValues[pcStat] : 0;
}

int pcSetStat(int pcStat, int value)
{
    if (!pcStatIsValid(pcStat)) {
        return -5;
    }
    if (value < gPcStatDescriptions[pcStat].minimumValue) {
        return -2;
    }
    if (value > gPcStatDescriptions[pcStat].maximumValue) {
        return -3;
    }

    // Lower experience goes through pcSetExperience, which can also take levels away. An equal
    // value falls to the last branch and has no effect.
    if (pcStat == PC_STAT_EXPERIENCE && value < gPcStatValues[pcStat]) {
        pcSetExperience(value);
    } else if (pcStat == PC_STAT_EXPERIENCE && value > gPcStatValues[pcStat]) {
        // The value is stored first and then an award of 0 is made: that runs the level-up loop
        // without the experience perk adding to the number asked for.
        gPcStatValues[pcStat] = value;
        pcAddExperienceWithOptions(0, true, nullptr);
    } else {
        // Setting the level this way stores the number only; hit points and experience stay as
        // they were.
        gPcStatValues[pcStat] = value;
    }
    return 0;
}

void pcStatsReset()
{
    for (int pcStat = 0; pcStat < PC_STAT_COUNT; pcStat++) {
        gPcStatValues[pcStat] = gPcStatDescriptions[pcStat].defaultValue;
    }
}

char *pcStatGetName(int pcStat)
{
    return pcStatIsValid(pcStat) ? gPcStatDescriptions[pcStat].name : nullptr;
}

char *pcStatGetDescription(int pcStat)
{
    return pcStatIsValid(pcStat) ? gPcStatDescriptions[pcStat].description : nullptr;
}

// The threshold of every level up to 99: level 99 costs what the formula says rather than the
// -1 that pcGetExperienceForLevel answers, which would let any award at level 98 reach it.
static int statExperienceThreshold(int level)
{
    // A level from a damaged save can be anything: below 1 nothing is owed.
    if (level <= 1) {
        return 0;
    }
    // One of two neighbouring numbers is even, so the halving is exact. Level 2 takes 1000, level
    // 3 takes 3000 and level 99 takes 4851000. Callers pass no level above 99, which keeps the
    // product well within int.
    return level * (level - 1) / 2 * 1000;
}

int pcGetExperienceForLevel(int level)
{
    return level < PC_LEVEL_MAX ? statExperienceThreshold(level) : -1;
}

int pcGetLevelUpThreshold(int level)
{
    return level <= PC_LEVEL_MAX ? statExperienceThreshold(level) : -1;
}

int pcGetExperienceForNextLevel()
{
    // Whatever a save holds: at the top level there is no next one, and no overflow.
    int level = gPcStatValues[PC_STAT_LEVEL];
    // At level 98 the answer is -1 too, because pcGetExperienceForLevel gives -1 for 99;
    // pcGetLevelUpThreshold has the real number.
    return level < PC_LEVEL_MAX ? pcGetExperienceForLevel(level + 1) : -1;
}

// The hit points a level adds: half the endurance, 2, and 4 per rank of the extra hit points perk.
static int statHitPointsPerLevel()
{
    // Endurance counts with its trait but without bonuses. Endurance 7 and two perk ranks give 3 +
    // 2 + 8 = 13.
    return critterGetBaseStatWithTraitModifier(gDude, STAT_ENDURANCE) / 2 + 2
        + 4 * perkGetRank(gDude, PERK_EXTRA_HIT_POINTS);
}

static void statRedrawItems()
{
    int leftAction;
    int rightAction;
    // The current actions are read and passed straight back, so the redraw keeps what is selected
    // for each hand.
    interfaceGetItemActions(&leftAction, &rightAction);
    interfaceUpdateItems(false, leftAction, rightAction);
}

static void statLevelUp(bool partyLevels)
{
    gPcStatValues[PC_STAT_LEVEL]++;
    // Taken before the bonus grows, to measure below how much the maximum really rose.
    int maximumBefore = critterGetStat(gDude, STAT_MAXIMUM_HIT_POINTS);

    MessageListItem item;
    item.number = STAT_LEVEL_UP_MESSAGE;
    if (messageListGetItem(&gStatsMessageList, &item)) {
        displayMonitorAddMessage(item.text);
    }
    dudeEnableState(DUDE_STATE_LEVEL_UP_AVAILABLE);
    soundPlayFile("levelup");

    // The gain goes into the bonus because the base is recomputed from strength and endurance
    // whenever a primary stat changes, which would wipe it out.
    critterSetBonusStat(gDude, STAT_MAXIMUM_HIT_POINTS,
        critterGetBonusStat(gDude, STAT_MAXIMUM_HIT_POINTS) + statHitPointsPerLevel());
    // Current hit points rise by the real change of the maximum: from 995 with a gain of 8, the
    // clamp at 999 leaves only 4.
    critterAdjustHitPoints(gDude, critterGetStat(gDude, STAT_MAXIMUM_HIT_POINTS) - maximumBefore);

    interfaceRenderHitPoints(false);
    statRedrawItems();
    if (partyLevels) {
        _partyMemberIncLevels();
    }
}

int pcAddExperience(int amount, int *gained)
{
    return pcAddExperienceWithOptions(amount, true, gained);
}

int pcAddExperienceWithOptions(int amount, bool partyLevels, int *gained)
{
    int before = gPcStatValues[PC_STAT_EXPERIENCE];
    // The perk adds 5 percent per rank, rounded toward zero: 150 with two ranks gives 165, while
    // 19 with one rank stays 19. The sum is taken in 64 bits and then limited to the row.
    int64_t experience = (int64_t)before + amount
        + (int64_t)amount * 5 * perkGetRank(gDude, PERK_EXTRA_EXPERIENCE) / 100;
    const StatDefinition &row = gPcStatDescriptions[PC_STAT_EXPERIENCE];
    if (experience < row.minimumValue) {
        experience = row.minimumValue;
    } else if (experience > row.maximumValue) {
        experience = row.maximumValue;
    }
    gPcStatValues[PC_STAT_EXPERIENCE] = (int)experience;

    // One award can pass several levels: 3000 points at level 1 pass 1000 and 3000 and stop at
    // level 3, short of 6000. A negative amount lowers experience but never the level.
    while (gPcStatValues[PC_STAT_LEVEL] < PC_LEVEL_MAX
        && experience >= statExperienceThreshold(gPcStatValues[PC_STAT_LEVEL] + 1)) {
        statLevelUp(partyLevels);
    }

    // The change after the perk and the limits, so it can differ from amount.
    if (gained != nullptr) {
        *gained = gPcStatValues[PC_STAT_EXPERIENCE] - before;
    }
    return 0;
}

int pcSetExperience(int value)
{
    int oldLevel = gPcStatValues[PC_STAT_LEVEL];
    gPcStatValues[PC_STAT_EXPERIENCE] = value;

    // The level is worked out afresh from 1, so it can go either way: 5999 gives level 3 and 6000
    // gives level 4.
    int level = 1;
    while (level < PC_LEVEL_MAX && statExperienceThreshold(level + 1) <= value) {
        level++;
    }
    gPcStatValues[PC_STAT_LEVEL] = level;
    dudeDisableState(DUDE_STATE_LEVEL_UP_AVAILABLE);

    // Negative when levels are lost. The rate is the present one for all levels crossed, whatever
    // each of them added when it was gained.
    int delta = statHitPointsPerLevel() * (level - oldLevel);
    critterAdjustHitPoints(gDude, delta);
    critterSetBonusStat(gDude, STAT_MAXIMUM_HIT_POINTS,
        critterGetBonusStat(gDude, STAT_MAXIMUM_HIT_POINTS) + delta);
    interfaceRenderHitPoints(false);
    return 0;
}

int statRoll(Object *critter, int stat, int modifier, int *margin)
{
    // Widened: scripts may pass any modifier, and the sum must not wrap into a failure.
    long long value = (long long)modifier + critterGetStat(critter, stat);
    int roll = randomBetween(1, 10);
    if (margin != nullptr) {
        *margin = (int)std::clamp<long long>(value - roll, INT_MIN, INT_MAX);
    }
    // A roll equal to the value succeeds, with margin 0. Stat 6 with modifier -2 gives 4: a roll
    // of 4 succeeds and a 5 fails with margin -1. From 10 up no roll can fail, and below 1 none
    // can succeed.
    return value >= roll ? ROLL_SUCCESS : ROLL_FAILURE;
}
