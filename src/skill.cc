/*
 * Computes skill values, trades skill points for them, and carries out skill use and stealing. A
 * value comes from a row of gSkillDescriptions, the critter's stats and the points stored in its
 * proto; the player also gets tag, trait, perk and difficulty terms. Rolls build on that value,
 * and skillUse turns their outcome into healing, messages, game time and experience. The tagged
 * skills and the times of recent uses are shared state, cleared by skillsReset and saved by
 * separate functions. skillsInit has to run first, since names and messages come from the list it
 * loads.
 */
#include "skill.h"

#include <algorithm>
#include <limits.h>
#include <stdio.h>

#include "actions.h"
#include "color.h"
#include "compat.h"
#include "critter.h"
#include "db.h"
#include "debug.h"
#include "display_monitor.h"
#include "game.h"
#include "interface.h"
#include "inventory.h"
#include "item.h"
#include "message.h"
#include "object.h"
#include "palette.h"
#include "party_member.h"
#include "perk.h"
#include "proto.h"
#include "proto_instance.h"
#include "random.h"
#include "scripts.h"
#include "settings.h"
#include "stat.h"
#include "trait.h"

// Texts are numbered by base plus skill: skill 9 has its name at 109, its description at 209 and
// its attributes at 309.
static constexpr int SKILL_NAME_FIRST_MESSAGE = 100;
static constexpr int SKILL_DESCRIPTION_FIRST_MESSAGE = 200;
static constexpr int SKILL_ATTRIBUTES_FIRST_MESSAGE = 300;
static constexpr int SKILL_TAG_BONUS = 20;
static constexpr int SKILL_USE_SLOTS = 3;
// Game difficulty affects the skills from this number up; 0 to 5 are untouched by it.
static constexpr int SKILL_FIRST_DIFFICULTY_SKILL = 6;
static constexpr int SKILL_SNEAKING_STEAL_BONUS = 30;
static constexpr int SKILL_CHANCE_LIMIT = 1000000;
static constexpr int PERK_EXTRA_TAG = 51;  // fills the fourth slot, which earns no tag bonus

// One row per skill, indexed by the skill's number. The texts point at gSkillTextNone or into
// gSkillsMessageList, so a row does not own them and they must not outlive the list.
struct SkillDefinition {
    char *name;
    char *description;
    char *attributes;
    int frmId;
    int defaultValue;
    // Multiplies the sum of the stats: with stats of 5 and 6 and a modifier of 2 this term is 22.
    int statModifier;
    int stat1;
    int stat2;  // -1 none
    // Value gained per stored point; a tag adds the same amount a second time.
    int baseValueMult;
    int experience;  // per use
    // Nonzero lets a negative modifier raise the experience, as skillAwardExperience does it.
    int difficultyAddsExperience;
};

static char gSkillTextNone[] = "";

// The arguments follow the order of the fields, with the three texts and a baseValueMult of 1
// filled in.
#define SKILL_ROW(art, base, statMult, stat1, stat2, exp, flag)                                    \
    {                                                                                              \
        gSkillTextNone, gSkillTextNone, gSkillTextNone, art, base, statMult, stat1, stat2, 1, exp, \
            flag                                                                                   \
    }

// The order of the rows is the numbering of the skills. Saved tags and use times rely on it too,
// so moving a row would attach them to another skill.
static SkillDefinition gSkillDescriptions[SKILL_COUNT] = {
    SKILL_ROW(28, 5, 4, STAT_AGILITY, -1, 0, 0),
    SKILL_ROW(29, 0, 2, STAT_AGILITY, -1, 0, 0),
    SKILL_ROW(30, 0, 2, STAT_AGILITY, -1, 0, 0),
    SKILL_ROW(31, 30, 2, STAT_AGILITY, STAT_STRENGTH, 0, 0),
    SKILL_ROW(32, 20, 2, STAT_AGILITY, STAT_STRENGTH, 0, 0),
    SKILL_ROW(33, 0, 4, STAT_AGILITY, -1, 0, 0),
    SKILL_ROW(34, 0, 2, STAT_PERCEPTION, STAT_INTELLIGENCE, 25, 0),
    SKILL_ROW(35, 5, 1, STAT_PERCEPTION, STAT_INTELLIGENCE, 50, 0),
    SKILL_ROW(36, 5, 3, STAT_AGILITY, -1, 0, 0),
    SKILL_ROW(37, 10, 1, STAT_PERCEPTION, STAT_AGILITY, 25, 1),
    SKILL_ROW(38, 0, 3, STAT_AGILITY, -1, 25, 1),
    SKILL_ROW(39, 10, 1, STAT_PERCEPTION, STAT_AGILITY, 25, 1),
    SKILL_ROW(40, 0, 4, STAT_INTELLIGENCE, -1, 0, 0),
    SKILL_ROW(41, 0, 3, STAT_INTELLIGENCE, -1, 0, 0),
    SKILL_ROW(42, 0, 5, STAT_CHARISMA, -1, 0, 0),
    SKILL_ROW(43, 0, 4, STAT_CHARISMA, -1, 0, 0),
    SKILL_ROW(44, 0, 5, STAT_LUCK, -1, 0, 0),
    SKILL_ROW(45, 0, 2, STAT_ENDURANCE, STAT_INTELLIGENCE, 100, 0),
};

#undef SKILL_ROW

static int gTaggedSkills[SKILL_TAG_SLOTS] = { -1, -1, -1, -1 };  // SkillId, -1 empty
// Game times (ticks) of each skill's last three uses, oldest first; 0 for an empty slot.
static int _timesSkillUsed[SKILL_COUNT][SKILL_USE_SLOTS];
static MessageList gSkillsMessageList;  // "skill.msg"
// Lets skillsExit free the list only after a successful load, and only once.
static bool gSkillsMessageListLoaded;
// When set, answers skillRoll in place of the dice.
static SkillRollProbe *gSkillRollProbe;
static SkillUseProbe *gSkillUseProbe;  // seam: answers skillUse

// Scripts pass any number: a negative one indexes before the table just as a large one past it.
static bool skillIsValid(int skill)
{
    return skill >= 0 && skill < SKILL_COUNT;
}

static void skillsClearTexts()
{
    for (SkillDefinition &row : gSkillDescriptions) {
        row.name = gSkillTextNone;
        row.description = gSkillTextNone;
        row.attributes = gSkillTextNone;
    }
}

// A missing message keeps the text as it was.
static void skillsLoadText(char **text, int number)
{
    MessageListItem item;
    item.number = number;
    if (messageListGetItem(&gSkillsMessageList, &item)) {
        *text = item.text;
    }
}

int skillsInit()
{
    if (!messageListInit(&gSkillsMessageList)) {
        return -1;
    }
    char path[COMPAT_MAX_PATH];
    snprintf(path, sizeof(path), "%s%s", gMessagePathPrefix, "skill.msg");
    if (!messageListLoad(&gSkillsMessageList, path)) {
        // The list was initialised above, so a failed load has to release it before leaving;
        // skillsExit would skip it because the loaded flag is still false.
        messageListFree(&gSkillsMessageList);
        return -1;
    }
    gSkillsMessageListLoaded = true;

    for (int skill = 0; skill < SKILL_COUNT; skill++) {
        SkillDefinition &row = gSkillDescriptions[skill];
        // The rows receive pointers into the list, not copies, so the list must stay loaded for as
        // long as the texts are in use.
        skillsLoadText(&(row.name), SKILL_NAME_FIRST_MESSAGE + skill);
        skillsLoadText(&(row.description), SKILL_DESCRIPTION_FIRST_MESSAGE + skill);
        skillsLoadText(&(row.attributes), SKILL_ATTRIBUTES_FIRST_MESSAGE + skill);
    }
    skillsReset();
    messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_SKILLS, &gSkillsMessageList);
    return 0;
}

void skillsReset()
{
    for (int &slot : gTaggedSkills) {
        slot = -1;
    }
    for (auto &uses : _timesSkillUsed) {
        for (int &time : uses) {
            time = 0;
        }
    }
}

void skillsExit()
{
    if (!gSkillsMessageListLoaded) {
        return;
    }
    // Unregistered before it is freed, so that the repository is not left holding a dead list.
    messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_SKILLS, nullptr);
    // The texts lived in the list.
    skillsClearTexts();
    messageListFree(&gSkillsMessageList);
    gSkillsMessageListLoaded = false;
}

int skillsLoad(XFile *stream)
{
    // Read into a local array first: a failed read leaves the present tags untouched.
    int slots[SKILL_TAG_SLOTS];
    if (fileReadInt32List(stream, slots, SKILL_TAG_SLOTS) == -1) {
        return -1;
    }
    for (int index = 0; index < SKILL_TAG_SLOTS; index++) {
        // A number outside the table becomes an empty slot, so it never serves as an index later.
        gTaggedSkills[index] = skillIsValid(slots[index]) ? slots[index] : -1;
    }
    return 0;
}

int skillsSave(XFile *stream)
{
    return fileWriteInt32List(stream, gTaggedSkills, SKILL_TAG_SLOTS);
}

int protoCritterDataResetSkills(CritterProtoData *data)
{
    for (int skill = 0; skill < PROTO_SKILL_COUNT; skill++) {
        data->skills[skill] = 0;
    }
    return 0;
}

void skillsSetTagged(const int *skills, int count)
{
    // Slots past count keep their old values, and a count above SKILL_TAG_SLOTS is cut. The
    // numbers are stored as given, without the check that skillsLoad makes.
    for (int index = 0; index < count && index < SKILL_TAG_SLOTS; index++) {
        gTaggedSkills[index] = skills[index];
    }
}

void skillsGetTagged(int *skills, int count)
{
    for (int index = 0; index < count && index < SKILL_TAG_SLOTS; index++) {
        skills[index] = gTaggedSkills[index];
    }
}

bool skillIsTagged(int skill)
{
    for (int slot : gTaggedSkills) {
        if (slot == skill) {
            // Empty slots hold -1, so a question about -1 finds a match; the range check turns
            // that into false.
            return skillIsValid(skill);
        }
    }
    return false;
}

// The stored points of a critter's proto; null for other objects.
static int *skillPoints(Object *critter, int skill)
{
    // The skill is used as an index unchecked, so callers validate it first. The type test comes
    // before the lookup because only a critter's proto has these points.
    Proto *proto;
    if (critter == nullptr || pidGetType(critter->pid) != PROTO_TYPE_CRITTER
        || protoGetProto(critter->pid, &proto) == -1) {
        return nullptr;
    }
    return &(proto->critter.data.skills[skill]);
}

// Points and stats come from files: sums are taken wide and kept within an int.
static int skillClampToInt(long long value)
{
    return (int)std::clamp<long long>(value, INT_MIN, INT_MAX);
}

// The player's tag, trait, perk and difficulty terms.
static long long skillPlayerBonus(int skill, int points, int baseValueMult)
{
    long long bonus = 0;
    if (skillIsTagged(skill)) {
        // A tag counts the stored points twice and normally adds 20: 10 points with a multiplier
        // of 1 bring 10 + 20 = 30 on top of the ordinary value.
        bonus += (long long)points * baseValueMult;
        // Becomes true only when the skill stands in the last slot and in none of the others. With
        // the perk that opens this slot, such a skill gets the doubled points but not the 20.
        bool extraSlot = gTaggedSkills[SKILL_TAG_SLOTS - 1] == skill;
        for (int index = 0; index < SKILL_TAG_SLOTS - 1; index++) {
            extraSlot = extraSlot && gTaggedSkills[index] != skill;
        }
        if (!extraSlot || perkGetRank(gDude, PERK_EXTRA_TAG) == 0) {
            bonus += SKILL_TAG_BONUS;
        }
    }
    bonus += traitGetSkillModifier(skill);
    bonus += perkGetSkillModifier(gDude, skill);
    bonus += skillGetGameDifficultyModifier(skill);
    return bonus;
}

// The value before the cap of 300; stored points below 0 as they are. The skill is valid.
static int skillUncappedValue(Object *critter, int skill)
{
    int *stored = skillPoints(critter, skill);
    if (stored == nullptr) {
        return 0;
    }
    // Copied: a proto pointer lives only until the next lookup.
    int points = *stored;
    // A negative count bypasses stats and bonuses altogether: stored points of -3 give a value of
    // -3.
    if (points < 0) {
        return points;
    }
    const SkillDefinition &row = gSkillDescriptions[skill];
    long long stats = critterGetStat(critter, row.stat1);
    if (row.stat2 != -1) {
        stats += critterGetStat(critter, row.stat2);
    }
    // Row 3 with agility 6, strength 5 and 10 stored points gives 30 + 2 * 11 + 10 = 62.
    long long value =
        row.defaultValue + row.statModifier * stats + (long long)points * row.baseValueMult;
    if (critter == gDude) {
        value += skillPlayerBonus(skill, points, row.baseValueMult);
    }
    return skillClampToInt(value);
}

int skillGetValue(Object *critter, int skill)
{
    if (!skillIsValid(skill)) {
        // Here -5 means that there is no such skill; skillGetDefaultValue answers the same, while
        // skillGetBaseValue answers 0.
        return -5;
    }
    int value = skillUncappedValue(critter, skill);
    return value < SKILL_VALUE_MAX ? value : SKILL_VALUE_MAX;
}

int skillGetDefaultValue(int skill)
{
    return skillIsValid(skill) ? gSkillDescriptions[skill].defaultValue : -5;
}

int skillGetBaseValue(Object *critter, int skill)
{
    if (!skillIsValid(skill)) {
        return 0;
    }
    int *points = skillPoints(critter, skill);
    return points != nullptr ? *points : 0;
}

int skillGetGameDifficultyModifier(int skill)
{
    if (skill < SKILL_FIRST_DIFFICULTY_SKILL || skill >= SKILL_COUNT) {
        return 0;
    }
    // Difficulty 0 adds 20 and difficulty 2 takes away 10; other settings, the default of 1 among
    // them, change nothing.
    switch (settings.preferences.game_difficulty) {
        case 0:
            return 20;
        case 2:
            return -10;
        default:
            return 0;
    }
}

int skillsGetCost(int value)
{
    // Zero and negative values cost 1 as well. Above 100 the price climbs by brackets: 101 to 125
    // cost 2, 126 to 150 cost 3, 151 to 175 cost 4 and 176 to 200 cost 5.
    if (value <= 100) {
        return 1;
    }
    if (value > 200) {
        return 6;
    }
    // 25 points per bracket from 101.
    return 2 + (value - 101) / 25;
}

// The stored points of the player's skill; null for anyone else and for no skill.
static int *skillPlayerPoints(Object *critter, int skill)
{
    // Points can be bought and sold for the player alone; the functions that change them take the
    // null as a refusal.
    if (critter != gDude || !skillIsValid(skill)) {
        return nullptr;
    }
    return skillPoints(critter, skill);
}

int skillAdd(Object *critter, int skill)
{
    int *points = skillPlayerPoints(critter, skill);
    if (points == nullptr) {
        return SKILL_ERROR_NOT_ALLOWED;
    }
    int unspent = pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS);
    if (unspent <= 0) {
        return SKILL_ERROR_NO_POINTS;
    }
    // The price depends on the uncapped value before the raise: going up from 100 still costs 1,
    // while going up from 101 costs 2.
    int value = skillUncappedValue(critter, skill);
    if (*points >= 0 && value >= SKILL_VALUE_MAX) {
        return SKILL_ERROR_AT_MAXIMUM;
    }
    int cost = skillsGetCost(value);
    if (unspent < cost) {
        return SKILL_ERROR_NO_POINTS;
    }
    // Payment comes first: if the stat cannot be set, its code is returned and the skill is not
    // raised.
    int rc = pcSetStat(PC_STAT_UNSPENT_SKILL_POINTS, unspent - cost);
    if (rc == 0) {
        // Fetched again: setting a stat may have loaded protos.
        *skillPlayerPoints(critter, skill) += 1;
    }
    return rc;
}

// Raises the skill for free: unspent points are neither checked nor changed, but the ceiling
// applies as in skillAdd.
int skillAddForce(Object *critter, int skill)
{
    int *points = skillPlayerPoints(critter, skill);
    if (points == nullptr) {
        return SKILL_ERROR_NOT_ALLOWED;
    }
    if (*points >= 0 && skillUncappedValue(critter, skill) >= SKILL_VALUE_MAX) {
        return SKILL_ERROR_AT_MAXIMUM;
    }
    *points += 1;
    return 0;
}

// The value whose cost a point refunds: above 300 it counts as 299.
static int skillRefundValue(Object *critter, int skill)
{
    int value = skillUncappedValue(critter, skill);
    return value > SKILL_VALUE_MAX ? SKILL_VALUE_MAX - 1 : value;
}

int skillSub(Object *critter, int skill)
{
    int *points = skillPlayerPoints(critter, skill);
    if (points == nullptr) {
        return SKILL_ERROR_NOT_ALLOWED;
    }
    // Only stored points can be given back. A value that rests on stats and bonuses alone cannot
    // be lowered, and a negative count is refused too.
    if (*points < 1) {
        return SKILL_ERROR_AT_MINIMUM;
    }
    int before = skillRefundValue(critter, skill);
    int refund = skillsGetCost(before);
    int unspent = pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS);
    // Credited before the point is removed, so a failure here returns with the skill as it was.
    int rc = pcSetStat(PC_STAT_UNSPENT_SKILL_POINTS, skillClampToInt((long long)unspent + refund));
    if (rc != 0) {
        return rc;
    }
    // Looked up again because the calls since the first lookup may have loaded protos and made the
    // old pointer stale.
    points = skillPlayerPoints(critter, skill);
    *points -= 1;
    // A tagged skill moves by 2 per point: crossing a bracket gives back what crossing it cost.
    if (skillIsTagged(skill)
        && skillsGetCost(skillRefundValue(critter, skill)) != skillsGetCost(before)) {
        pcSetStat(PC_STAT_UNSPENT_SKILL_POINTS, skillClampToInt((long long)unspent + refund - 1));
    }
    if (*points < 0) {
        *points = 0;
    }
    return 0;
}

// Takes a stored point away without a refund; the lower limit is the one of skillSub.
int skillSubForce(Object *critter, int skill)
{
    int *points = skillPlayerPoints(critter, skill);
    if (points == nullptr) {
        return SKILL_ERROR_NOT_ALLOWED;
    }
    if (*points < 1) {
        return SKILL_ERROR_AT_MINIMUM;
    }
    *points -= 1;
    return 0;
}

int skillRoll(Object *critter, int skill, int modifier, int *howMuch)
{
    // The probe comes before the range check, so it is also asked about numbers that are not
    // skills.
    if (gSkillRollProbe != nullptr) {
        return gSkillRollProbe(critter, skill, modifier, howMuch);
    }
    if (!skillIsValid(skill)) {
        return ROLL_FAILURE;
    }

    Object *roller = critter;
    // A party member rolls in the player's place when it is the best in this skill and the skill
    // is also that member's own best. Stealing stays with the player.
    if (critter == gDude && skill != SKILL_STEAL) {
        Object *member = partyMemberGetBestInSkill(skill);
        if (member != nullptr && partyMemberGetBestSkill(member) == skill) {
            roller = member;
        }
    }

    int value = skillGetValue(roller, skill);
    // The bonus needs both the sneak state and dudeIsSneaking, and it goes on top of a value
    // already capped at SKILL_VALUE_MAX.
    if (roller == gDude && skill == SKILL_STEAL && dudeHasState(DUDE_STATE_SNEAKING)
        && dudeIsSneaking()) {
        value += SKILL_SNEAKING_STEAL_BONUS;
    }
    // Far beyond 100 either way every roll comes out the same: the bound keeps the dice's
    // arithmetic within an int.
    int chance = (int)std::clamp<long long>(
        (long long)value + modifier, -SKILL_CHANCE_LIMIT, SKILL_CHANCE_LIMIT);
    // The critical chance comes from the roller too, so a party member who steps in brings both
    // numbers.
    return randomRoll(chance, critterGetStat(roller, STAT_CRITICAL_CHANCE), howMuch);
}

// Null for a number that is not a skill. The text belongs to the message list, so it must not be
// freed or kept past skillsExit.
char *skillGetName(int skill)
{
    return skillIsValid(skill) ? gSkillDescriptions[skill].name : nullptr;
}

char *skillGetDescription(int skill)
{
    return skillIsValid(skill) ? gSkillDescriptions[skill].description : nullptr;
}

char *skillGetAttributes(int skill)
{
    return skillIsValid(skill) ? gSkillDescriptions[skill].attributes : nullptr;
}

int skillGetFrmId(int skill)
{
    return skillIsValid(skill) ? gSkillDescriptions[skill].frmId : 0;
}

void skillsSetRollProbe(SkillRollProbe *probe)
{
    gSkillRollProbe = probe;
}

// Skill use. Texts of at most 60 characters go to the display monitor.
static constexpr int SKILL_USE_TEXT_SIZE = 60;
static constexpr unsigned int SKILL_TREATMENT_WINDOW = 899999;  // ticks: just under 25 hours
static constexpr int SKILL_BODY_TYPE_ROBOT = 2;
static constexpr int SKILL_FLEEING = 0x04;  // of a critter's maneuver
// A mask of two bits; either one is enough for the test in skillsPerformStealing.
static constexpr int SKILL_KNOCKED_OUT_OR_DOWN = 0x03;
static constexpr int SKILL_USE_LOCKPICK = 9;
static constexpr int SKILL_USE_TRAPS = 11;
static constexpr int SKILL_USE_SCIENCE = 12;
static constexpr int PERK_BETTER_HEALING = 19;
static constexpr int PERK_LIGHT_FINGERS = 37;
// Limb states that doctor and repair mend, in the order they are tried (texts 530 to 534).
static constexpr int SKILL_LIMB_FLAGS[] = { 0x40, 0x10, 0x20, 0x08, 0x04 };

// The message's text formatted with args into the display monitor; false when it is missing.
template <typename... Args> static bool skillShowMessage(int number, const Args &...args)
{
    MessageListItem item;
    item.number = number;
    if (!messageListGetItem(&gSkillsMessageList, &item)) {
        // Nothing is displayed in this case. Most callers ignore the result, but
        // skillsPerformStealing turns it into its own failure.
        return false;
    }
    char text[SKILL_USE_TEXT_SIZE];
    messageFormat(text, sizeof(text), item.text, args...);
    displayMonitorAddMessage(text);
    return true;
}

// A failed roll's margin is below 0; the player reads how far it fell short.
static int skillShortfall(int margin)
{
    // A margin of -12 is shown as 12.
    return margin < 0 ? -margin : 0;
}

static char *skillMessageText(int number)
{
    MessageListItem item;
    item.number = number;
    return messageListGetItem(&gSkillsMessageList, &item) ? item.text : gSkillTextNone;
}

// All three slots hold uses and the oldest is recent.
static bool skillUsesExhausted(int skill)
{
    // Slots fill from the front, so a used last slot means that all three are used. With uses at
    // 100000, 400000 and 700000 the skill is blocked through tick 999999 and free again at
    // 1000000.
    const int *uses = _timesSkillUsed[skill];
    return uses[SKILL_USE_SLOTS - 1] != 0
        && gameTimeGetTime() - (unsigned int)uses[0] <= SKILL_TREATMENT_WINDOW;
}

// Records a use at the present game time. An empty slot is taken first; when all are full the
// oldest use makes room, unless it is still within the treatment window, in which case nothing is
// recorded and -1 returned.
int skillUpdateLastUse(int skill)
{
    if (!skillIsValid(skill)) {
        return -1;
    }
    int *uses = _timesSkillUsed[skill];
    for (int slot = 0; slot < SKILL_USE_SLOTS; slot++) {
        if (uses[slot] == 0) {
            uses[slot] = (int)gameTimeGetTime();
            return 0;
        }
    }
    if (skillUsesExhausted(skill)) {
        return -1;
    }
    // Shifts the uses down by one, so the oldest drops out and the order from oldest to newest,
    // which skillUsesExhausted relies on, is kept.
    for (int slot = 0; slot < SKILL_USE_SLOTS - 1; slot++) {
        uses[slot] = uses[slot + 1];
    }
    uses[SKILL_USE_SLOTS - 1] = (int)gameTimeGetTime();
    return 0;
}

int skillsUsageSave(XFile *stream)
{
    // The table is written as one flat run, skill by skill with three times each. skillsUsageLoad
    // expects exactly this layout, so a change in either count breaks existing saves.
    return fileWriteInt32List(stream, &(_timesSkillUsed[0][0]), SKILL_COUNT * SKILL_USE_SLOTS);
}

int skillsUsageLoad(XFile *stream)
{
    return fileReadInt32List(stream, &(_timesSkillUsed[0][0]), SKILL_COUNT * SKILL_USE_SLOTS);
}

static void skillAwardExperience(int skill, int modifier)
{
    const SkillDefinition &row = gSkillDescriptions[skill];
    int experience = row.experience;
    if (experience == 0) {
        return;
    }
    // Subtracting a negative modifier adds it: a row worth 25 used at -20 yields 45.
    if (row.difficultyAddsExperience != 0 && modifier < 0) {
        experience -= modifier;
    }
    // The total is compared before and after, so the message tells what was really gained even if
    // pcAddExperience adjusts the amount.
    int before = pcGetStat(PC_STAT_EXPERIENCE);
    if (pcAddExperience(experience, nullptr) == 0) {
        skillShowMessage(505, pcGetStat(PC_STAT_EXPERIENCE) - before);
    }
}

// The treatment limit of first aid, doctor and repair: refused with 590 to 592.
static bool skillTreatmentRefused(int skill)
{
    // This only checks; the treatments record their use themselves when they succeed. The times
    // are kept per skill and not per user, so treatments by anyone count towards the same limit.
    if (!skillUsesExhausted(skill)) {
        return false;
    }
    skillShowMessage(590 + randomBetween(0, 2));
    return true;
}

// Heals the target by a draw of lo..hi; the player as user hears how much was missing.
static void skillHeal(Object *user, Object *target, int low, int high)
{
    int missing = critterGetStat(target, STAT_MAXIMUM_HIT_POINTS)
        - critterGetStat(target, STAT_CURRENT_HIT_POINTS);
    int gain = randomBetween(low, high);
    critterAdjustHitPoints(target, gain);
    if (user == gDude) {
        // The message never claims more than was missing: a draw of 7 on a target lacking 3 points
        // is reported as 3.
        skillShowMessage(500, std::min(gain, std::max(missing, 0)));
    }
    target->data.critter.maneuver &= ~SKILL_FLEEING;
}

static bool skillTargetHurt(Object *target)
{
    return critterGetStat(target, STAT_CURRENT_HIT_POINTS)
        < critterGetStat(target, STAT_MAXIMUM_HIT_POINTS);
}

// An unhurt target: the player as user is told so and the time passes.
static int skillTreatUnhurt(Object *user, Object *target, int seconds)
{
    // Another user gets neither the message nor the passing of time, but the map's scripts are run
    // in both cases.
    if (user == gDude) {
        if (target == user) {
            skillShowMessage(501);
        } else {
            skillShowMessage(502, objectGetName(target));
        }
        gameTimeAddSeconds(seconds);
    }
    scriptsExecMapUpdateProc();
    return 0;
}

// No roll was made, so there is no margin to tell.
static void skillShowUntreatable(Object *target)
{
    skillShowMessage(504, objectGetName(target));
}

static void skillRefreshHitPoints(Object *target)
{
    if (target == gDude) {
        interfaceRenderHitPoints(true);
    }
}

// The two modifiers differ: modifier already includes the user's critical chance and goes into the
// roll, while callerModifier is the caller's bare number and serves the experience award.
static int skillFirstAid(
    Object *user, Object *target, int modifier, int callerModifier, int low, int high)
{
    if (critterIsDead(target)) {
        debugPrint("%s", skillMessageText(512 + randomBetween(0, 2)));
        scriptsExecMapUpdateProc();
        return 0;
    }
    if (!skillTargetHurt(target)) {
        return skillTreatUnhurt(user, target, 1800);
    }

    // Dead and unhurt targets have returned by now, so the screen darkens only for a real attempt.
    // A path added below must still reach the fade back to _cmap, or the screen stays black.
    paletteFadeTo(gPaletteBlack);
    int margin = 0;
    bool healed = false;
    if (critterGetBodyType(target) == SKILL_BODY_TYPE_ROBOT) {
        skillShowUntreatable(target);
    } else if (skillRoll(user, SKILL_FIRST_AID, modifier, &margin) < ROLL_SUCCESS) {
        skillShowMessage(503, skillShortfall(margin));
    } else {
        // With low and high at 0 the draw is 1 to 5; one rank of the healing perk passes 4 and 10,
        // which makes it 5 to 15.
        skillHeal(user, target, low + 1, high + 5);
        // Only a success is recorded, so failed attempts do not use up the limit, although they
        // cost the player the same half hour.
        skillUpdateLastUse(SKILL_FIRST_AID);
        skillRefreshHitPoints(target);
        healed = true;
    }
    scriptsExecMapUpdateProc();
    paletteFadeTo(_cmap);
    if (user == gDude) {
        gameTimeAddSeconds(1800);
        if (healed) {
            skillAwardExperience(SKILL_FIRST_AID, callerModifier);
        }
    }
    return 0;
}

// Doctor and repair on a hurt or crippled target: the limbs one by one, then the heal. The
// number of steps taken, each costing the skill's time.
static int skillMend(Object *user, Object *target, int skill, int modifier, int callerModifier,
    bool limbsAndHeal, int low, int high)
{
    // Starts at 1 for the closing heal step, which is counted even when it fails or the target is
    // untreatable.
    int count = 1;
    bool limbMended = false;
    // A reference, so clearing a bit below mends the limb on the critter itself.
    int &results = target->data.critter.results;
    if (limbsAndHeal && critterIsCrippled(target)) {
        for (int limb = 0; limb < (int)(sizeof(SKILL_LIMB_FLAGS) / sizeof(int)); limb++) {
            if ((results & SKILL_LIMB_FLAGS[limb]) == 0) {
                continue;
            }
            int message;
            // The limb roll goes through skillRoll, so a party member may stand in for the player;
            // the heal roll further down uses the user's own value.
            if (skillRoll(user, skill, modifier, nullptr) >= ROLL_SUCCESS) {
                target->data.critter.maneuver &= ~SKILL_FLEEING;
                results &= ~SKILL_LIMB_FLAGS[limb];
                message = target == gDude ? 520 : 521;
                // Each mended limb takes a use slot. The result is ignored: when the slots run out
                // halfway, the remaining limbs are still treated, just not recorded.
                skillUpdateLastUse(skill);
                limbMended = true;
            } else {
                message = target == gDude ? 525 : 526;
            }
            skillShowMessage(message, skillMessageText(530 + limb));
            if (limbMended && user == gDude) {
                skillAwardExperience(skill, callerModifier);
            }
            // Counts a limb that was tried, mended or not: two crippled limbs make three steps
            // together with the heal.
            count++;
        }
    }

    int margin = 0;
    if (!limbsAndHeal) {
        // Unlike in the limb roll, modifier is passed here as the critical chance and is not added
        // to the skill value.
        skillShowUntreatable(target);
    } else if (randomRoll(skillGetValue(user, skill), modifier, &margin) >= ROLL_SUCCESS) {
        skillHeal(user, target, low, high);
        // Mended limbs have already recorded their uses, so the heal takes a slot only when it is
        // the sole success.
        if (!limbMended) {
            skillUpdateLastUse(skill);
        }
        skillRefreshHitPoints(target);
        if (user == gDude) {
            skillAwardExperience(skill, callerModifier);
        }
    } else {
        skillShowMessage(503, skillShortfall(margin));
    }
    return count;
}

int skillUse(Object *user, Object *target, int skill, int criticalChanceModifier)
{
    // Asked before the null check, so a probe may be handed null objects.
    if (gSkillUseProbe != nullptr) {
        return gSkillUseProbe(user, target, skill, criticalChanceModifier);
    }
    if (user == nullptr || target == nullptr) {
        return -1;
    }
    int modifier = criticalChanceModifier + critterGetStat(user, STAT_CRITICAL_CHANCE);
    // Only the player's perk rank widens the healing range. One rank turns the doctor's 4 to 10
    // into 8 to 20; repair passes fixed bounds and gains nothing from it.
    int healerRank = user == gDude ? perkGetRank(gDude, PERK_BETTER_HEALING) : 0;
    int low = 4 * healerRank;
    int high = 10 * healerRank;

    switch (skill) {
        case SKILL_SNEAK:
            return 0;
        case SKILL_USE_LOCKPICK:
            // Picking a lock is the lock's script's business; with no lock at all the player
            // would see nothing happen.
            if (user == gDude && !objectHasLock(target)) {
                skillShowMessage(510);
                return -1;
            }
            return 0;
        case SKILL_STEAL:
            // This just files a request with the scripts; the dice for a theft are thrown in
            // skillsPerformStealing.
            scriptsRequestStealing(user, target);
            return 0;
        case SKILL_USE_TRAPS:
            skillShowMessage(551);
            return -1;
        case SKILL_USE_SCIENCE:
            skillShowMessage(552);
            return -1;
        case SKILL_FIRST_AID:
            // Checked before the target is looked at, so even a dead or unhurt target gets the
            // refusal once the uses are exhausted.
            if (skillTreatmentRefused(skill)) {
                return -1;
            }
            return skillFirstAid(user, target, modifier, criticalChanceModifier, low, high);
        case SKILL_DOCTOR:
        case SKILL_REPAIR: {
            bool robot = critterGetBodyType(target) == SKILL_BODY_TYPE_ROBOT;
            if (skill == SKILL_REPAIR && !robot) {
                skillShowMessage(553);
                return -1;
            }
            if (skillTreatmentRefused(skill)) {
                return -1;
            }
            int seconds = skill == SKILL_DOCTOR ? 3600 : 1800;
            if (critterIsDead(target)) {
                if (skill == SKILL_DOCTOR) {
                    skillShowMessage(512 + randomBetween(0, 2));
                    scriptsExecMapUpdateProc();
                } else {
                    skillShowMessage(1101);
                }
                return 0;
            }
            // A target with full hit points but a crippled limb still needs treatment, so both
            // tests have to fail before it counts as unhurt.
            if (!skillTargetHurt(target) && !critterIsCrippled(target)) {
                return skillTreatUnhurt(user, target, seconds);
            }
            paletteFadeTo(gPaletteBlack);
            // The doctor cannot treat a robot, and repair treats nothing else.
            int count = skill == SKILL_DOCTOR
                ? skillMend(user, target, skill, modifier, criticalChanceModifier, !robot, low + 4,
                    high + 10)
                : skillMend(user, target, skill, modifier, criticalChanceModifier, true, 4, 10);
            scriptsExecMapUpdateProc();
            paletteFadeTo(_cmap);
            if (user == gDude) {
                // The steps are paid for together: a doctor who tried two limbs and the heal
                // spends 3 * 3600 = 10800 seconds.
                gameTimeAddSeconds(count * seconds);
            }
            return 0;
        }
        default:
            debugPrint("%s", skillMessageText(510));
            return -1;
    }
}

int skillsPerformStealing(Object *thief, Object *target, Object *item, bool planting)
{
    bool targetIsCritter = target != nullptr && pidGetType(target->pid) == PROTO_TYPE_CRITTER;
    // Falls by 1 with each step of _gStealCount, so a higher count makes theft harder.
    int bonus = 1 - _gStealCount;
    // The perk spares the player the penalties for the item's size and for being in front of the
    // target. Without it, an item of size 2 taken from the front at a count of 0 gives 1 - 8 - 25
    // = -32.
    if (thief != gDude || perkGetRank(gDude, PERK_LIGHT_FINGERS) == 0) {
        bonus -= 4 * itemGetSize(item);
        if (targetIsCritter && _is_hit_from_front(thief, target)) {
            bonus -= 25;
        }
    }
    if (targetIsCritter && (target->data.critter.results & SKILL_KNOCKED_OUT_OR_DOWN) != 0) {
        bonus += 20;
    }
    int chance = std::min(95, skillGetValue(thief, SKILL_STEAL) + bonus);

    bool success;
    // The player's dealings with party members succeed without any roll.
    if (thief == gDude && objectIsPartyMember(target)) {
        success = true;
    } else {
        // Only the critical results of this roll decide the matter. An ordinary success and an
        // ordinary failure both go on to the target's counter roll.
        int roll = randomRoll(chance, critterGetStat(thief, STAT_CRITICAL_CHANCE), nullptr);
        if (roll == ROLL_CRITICAL_SUCCESS) {
            success = true;
        } else if (roll == ROLL_CRITICAL_FAILURE) {
            success = false;
        } else {
            // The thief's bonus is subtracted from the target's chance to notice: with a bonus of
            // -32, a target whose steal skill is 20 rolls against 52. Anything but a critter
            // counts as 30. The theft succeeds when this roll fails.
            int counter = (targetIsCritter ? skillGetValue(target, SKILL_STEAL) : 30) - bonus;
            success = randomRoll(counter, 0, nullptr) < ROLL_SUCCESS;
        }
    }

    int message = success ? (planting ? 573 : 571) : (planting ? 572 : 570);
    // Without its message the attempt reports -1 whatever the dice said, so callers have to tell
    // three results apart.
    if (!skillShowMessage(message, objectGetName(item))) {
        return -1;
    }
    return success ? 1 : 0;
}

void skillsSetUseProbe(SkillUseProbe *probe)
{
    gSkillUseProbe = probe;
}

const char *skillsGetGenericResponse(Object *critter, bool isDude)
{
    (void)critter;
    MessageListItem item;
    // The player draws from five texts, 1100 to 1104, and others from six, 1000 to 1005.
    int number = isDude ? 1100 + randomBetween(0, 4) : 1000 + randomBetween(0, 5);
    return getmsg(&gSkillsMessageList, &item, number);
}
