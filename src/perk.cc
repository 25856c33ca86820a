/*
 * Keeps the perk table, the perk ranks of the player and the party members, and the rules for
 * gaining, losing and saving them. perksInit sizes one rank row per party description, so those
 * descriptions must be loaded before it runs, and points the table's texts into the message list.
 * A perk is gained by finding the critter's row, testing the maximum, level and requirements,
 * raising the rank and then applying one rank's effect to the critter's bonus stats; removal
 * lowers the rank and applies the same effect with the sign turned. Skill bonuses are not stored
 * on the critter but summed from the ranks whenever they are asked for.
 */
#include "perk.h"

#include <algorithm>
#include <array>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <vector>

#include "compat.h"
#include "db.h"
#include "debug.h"
#include "game.h"
#include "light.h"
#include "message.h"
#include "object.h"
#include "party_member.h"
#include "proto.h"
#include "skill.h"
#include "stat.h"

static constexpr int PERK_NAME_FIRST_MESSAGE = 101;
static constexpr int PERK_DESCRIPTION_FIRST_MESSAGE = 1101;
// A flag bit well above the skill numbers in the table, so one param field can hold either a skill
// or, with this bit set, a global variable's index.
static constexpr int PERK_REQUIREMENT_GLOBAL_VAR = 0x4000000;
static constexpr int PERK_PRIMARY_STAT_COUNT = 7;
static constexpr int PERK_INSTANT_LEVEL = 92;
static constexpr int PERK_SNEAK_RUN_LIGHT = 45875;  // perk 38 works above this light

// For a skill, a value of 0 or more is a minimum, while a negative value asks for a skill below
// its magnitude. A global variable is compared as a plain minimum.
struct PerkRequirement {
    int param;  // -1 none; a SkillId, or a global variable with PERK_REQUIREMENT_GLOBAL_VAR
    int value;
};

// The two text pointers are borrowed: they point to gPerkTextNone or into the message list, so
// they must not be freed through the table. For ranked perks a negative primary stat entry is an
// upper limit and 0 means no condition.
struct PerkDefinition {
    char *name;
    char *description;
    int frmId;
    int maxRank;  // -1 rankless
    int minLevel;
    int stat;  // -1 none
    int statModifier;
    PerkRequirement requirement1;
    int combination;  // 0 requirement 1 alone, 1 either, 2 both
    PerkRequirement requirement2;
    int primaryStats[PERK_PRIMARY_STAT_COUNT];  // ranked: minimums; rankless: bonuses
};

// Shared by the rows until their texts are loaded, so a perk whose message is missing still has a
// readable, non-null name and description.
static char gPerkTextNone[] = "";

// Through PERK, the NONE and NO_REQ pieces expand before the arguments are counted.
#define PERK(...) PERK_ROW(__VA_ARGS__)
// The trailing arguments become the seven primary stats. For example PERK(74, 3, 3, 11, 2, NO_REQ,
// 6, 0, 0, 0, 0, 6, 0) gives art 74, maximum rank 3, minimum level 3, 2 points of stat 11 per
// rank, no requirement, and a minimum of 6 in primary stats 0 and 5.
#define PERK_ROW(art, maxRank, minLevel, stat, mod, r1, v1, comb, r2, v2, ...)                     \
    {                                                                                              \
        gPerkTextNone, gPerkTextNone, art, maxRank, minLevel, stat, mod, { r1, v1 }, comb,         \
            { r2, v2 },                                                                            \
        {                                                                                          \
            __VA_ARGS__                                                                            \
        }                                                                                          \
    }
// These pieces stand for several fields at once: NONE fills the stat and its modifier, NO_REQ and
// SKILL_REQ fill the five requirement fields. A row with two requirements writes the five out, so
// 8, 80, 2, 3, 80 asks for both skill 8 and skill 3 at 80.
#define NONE                    -1, 0
#define NO_REQ                  -1, 0, 0, -1, 0
#define SKILL_REQ(skill, value) skill, value, 0, -1, 0
#define GVAR(n)                 (PERK_REQUIREMENT_GLOBAL_VAR | (n))

// Rows: art, maximum rank, minimum level, stat and modifier, requirement 1, combination,
// requirement 2, primary stats 0 to 6.
static PerkDefinition gPerkDescriptions[PERK_COUNT] = {
    PERK(72, 1, 3, NONE, NO_REQ, 0, 5, 0, 0, 0, 0, 0),
    PERK(73, 1, 15, NONE, NO_REQ, 0, 0, 0, 0, 0, 6, 0),
    PERK(74, 3, 3, 11, 2, NO_REQ, 6, 0, 0, 0, 0, 6, 0),
    PERK(75, 2, 6, NONE, NO_REQ, 0, 0, 0, 0, 0, 5, 0),
    PERK(76, 2, 6, NONE, NO_REQ, 0, 0, 0, 0, 0, 6, 6),
    PERK(77, 1, 15, NONE, NO_REQ, 0, 6, 0, 0, 6, 7, 0),
    PERK(78, 3, 3, 13, 2, NO_REQ, 0, 6, 0, 0, 0, 0, 0),
    PERK(79, 3, 3, 14, 2, NO_REQ, 0, 0, 6, 0, 0, 0, 0),
    PERK(80, 3, 6, 15, 5, NO_REQ, 0, 0, 0, 0, 0, 0, 6),
    PERK(81, 1, 3, NONE, NO_REQ, 0, 6, 0, 0, 0, 0, 0),
    PERK(82, 3, 3, NONE, NO_REQ, 0, 0, 0, 6, 0, 0, 0),
    PERK(83, 2, 6, 31, 15, NO_REQ, 0, 0, 6, 0, 4, 0, 0),
    PERK(84, 3, 3, 24, 10, NO_REQ, 0, 0, 6, 0, 0, 0, 6),
    PERK(85, 3, 3, 12, 50, NO_REQ, 6, 0, 6, 0, 0, 0, 0),
    PERK(86, 1, 9, NONE, NO_REQ, 0, 7, 0, 0, 6, 0, 0),
    PERK(87, 1, 6, NONE, SKILL_REQ(8, 50), 0, 0, 0, 0, 0, 6, 0),
    PERK(88, 1, 3, NONE, SKILL_REQ(17, 40), 0, 0, 6, 0, 6, 0, 0),
    PERK(89, 1, 12, NONE, SKILL_REQ(15, 75), 0, 0, 0, 7, 0, 0, 0),
    PERK(90, 3, 6, NONE, NO_REQ, 0, 0, 0, 0, 6, 0, 0),
    PERK(91, 2, 3, NONE, SKILL_REQ(6, 40), 0, 7, 0, 0, 5, 6, 0),
    PERK(92, 1, 6, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 8),
    PERK(93, 1, 9, 16, 20, NO_REQ, 0, 6, 0, 0, 0, 4, 6),
    PERK(94, 1, 6, NONE, NO_REQ, 0, 7, 0, 0, 5, 0, 0),
    PERK(95, 1, 24, NONE, SKILL_REQ(3, 80), 8, 0, 0, 0, 0, 8, 0),
    PERK(96, 1, 24, NONE, SKILL_REQ(0, 80), 0, 8, 0, 0, 0, 8, 0),
    PERK(97, 1, 18, NONE, 8, 80, 2, 3, 80, 0, 0, 0, 0, 0, 10, 0),
    PERK(98, 2, 12, 8, 1, NO_REQ, 0, 0, 0, 0, 0, 5, 0),
    PERK(99, 1, 310, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(100, 2, 12, NONE, NO_REQ, 0, 0, 4, 0, 0, 0, 0),
    PERK(101, 1, 9, 9, 5, NO_REQ, 0, 0, 0, 0, 0, 6, 0),
    PERK(102, 2, 6, 32, 25, NO_REQ, 0, 0, 3, 0, 0, 0, 0),
    PERK(103, 1, 12, NONE, 13, 40, 1, 12, 40, 0, 0, 0, 0, 0, 0, 0),
    PERK(104, 1, 12, NONE, 6, 40, 1, 7, 40, 0, 0, 0, 0, 0, 0, 0),
    PERK(105, 1, 12, NONE, 10, 50, 2, 9, 50, 0, 0, 0, 0, 0, 0, 0),
    PERK(106, 1, 9, NONE, SKILL_REQ(14, 50), 0, 0, 0, 0, 0, 0, 0),
    PERK(107, 3, 6, NONE, NO_REQ, -9, 0, 0, 0, 0, 0, 0),
    PERK(108, 1, 310, NONE, NO_REQ, 0, 4, 0, 0, 0, 0, 0),
    PERK(109, 1, 15, NONE, SKILL_REQ(10, 80), 0, 0, 0, 0, 0, 8, 0),
    PERK(110, 1, 6, NONE, SKILL_REQ(8, 60), 0, 0, 0, 0, 0, 0, 0),
    PERK(111, 1, 12, NONE, NO_REQ, 0, 0, 0, 10, 0, 0, 0),
    PERK(112, 1, 310, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 8),
    PERK(113, 1, 9, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(114, 1, 310, NONE, NO_REQ, 0, 0, 5, 0, 0, 0, 0),
    PERK(115, 2, 6, NONE, SKILL_REQ(17, 40), 0, 0, 6, 0, 0, 0, 0),
    PERK(116, 1, 310, NONE, SKILL_REQ(17, 25), 0, 0, 0, 0, 5, 0, 0),
    PERK(117, 1, 3, NONE, NO_REQ, 0, 7, 0, 0, 0, 0, 0),
    PERK(118, 1, 9, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 4),
    PERK(119, 1, 6, NONE, NO_REQ, 0, 6, 0, 0, 0, 0, 0),
    PERK(120, 1, 3, NONE, NO_REQ, 0, 0, 0, 0, 0, 5, 0),
    PERK(121, 3, 3, NONE, NO_REQ, 0, 0, 0, 0, 4, 0, 0),
    PERK(122, 3, 3, NONE, NO_REQ, 0, 0, 0, 0, 4, 0, 0),
    PERK(123, 1, 12, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(124, 1, 9, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(125, -1, 1, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(126, -1, 1, NONE, NO_REQ, -2, 0, -2, 0, 0, -3, 0),
    PERK(127, -1, 1, NONE, NO_REQ, 0, 0, 0, 0, -3, -2, 0),
    PERK(128, -1, 1, NONE, NO_REQ, 0, 0, 0, 0, -2, 0, 0),
    PERK(129, -1, 1, 31, -20, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(130, -1, 1, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(131, -1, 1, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(132, -1, 1, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(133, -1, 1, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(134, -1, 1, 31, 30, NO_REQ, 3, 0, 0, 0, 0, 0, 0),
    PERK(135, -1, 1, 31, 20, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(136, -1, 1, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(137, -1, 1, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(138, -1, 1, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(139, -1, 1, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(140, -1, 1, 31, 60, NO_REQ, 4, 0, 0, 0, 0, 0, 0),
    PERK(141, -1, 1, 31, 75, NO_REQ, 4, 0, 0, 0, 0, 0, 0),
    PERK(136, -1, 1, 8, -1, NO_REQ, -1, -1, 0, 0, 0, 0, 0),
    PERK(149, -1, 1, NONE, NO_REQ, 0, -2, 0, 0, -1, 0, -1),
    PERK(154, -1, 1, NONE, NO_REQ, 0, 0, 0, 2, 0, 0, 0),
    PERK(158, -1, 1, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(157, -1, 1, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(157, -1, 1, 3, -1, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(168, -1, 1, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(168, -1, 1, 3, -1, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(172, -1, 1, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(155, 1, 6, NONE, NO_REQ, -10, 0, 0, 0, 0, 0, 0),
    PERK(156, 1, 3, NONE, NO_REQ, 0, 6, 0, 0, 0, 0, 0),
    PERK(122, 1, 3, NONE, NO_REQ, 0, 0, 0, 0, 6, 0, 0),
    PERK(39, 1, 9, NONE, SKILL_REQ(11, 75), 0, 0, 0, 0, 0, 4, 0),
    PERK(44, 1, 6, NONE, SKILL_REQ(16, 50), 0, 0, 0, 0, 0, 0, 0),
    PERK(0, 1, 12, NONE, NO_REQ, -10, 0, 0, 0, 0, 0, 0),
    PERK(1, 1, 12, NONE, NO_REQ, 0, -10, 0, 0, 0, 0, 0),
    PERK(2, 1, 12, NONE, NO_REQ, 0, 0, -10, 0, 0, 0, 0),
    PERK(3, 1, 12, NONE, NO_REQ, 0, 0, 0, -10, 0, 0, 0),
    PERK(4, 1, 12, NONE, NO_REQ, 0, 0, 0, 0, -10, 0, 0),
    PERK(5, 1, 12, NONE, NO_REQ, 0, 0, 0, 0, 0, -10, 0),
    PERK(6, 1, 12, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, -10),
    PERK(160, 1, 6, NONE, 10, 50, 2, GVAR(0), 50, 0, 0, 0, 0, 0, 0, 0),
    PERK(161, 1, 3, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(159, 1, 12, NONE, SKILL_REQ(3, 75), 0, 0, 0, 0, 0, 0, 0),
    PERK(163, 1, 3, NONE, NO_REQ, 0, 0, 5, 0, 0, 5, 0),
    PERK(162, 1, 9, NONE, NO_REQ, 0, 0, 0, 6, 0, 0, 0),
    PERK(164, 1, 9, NONE, NO_REQ, 0, 0, 0, 0, 0, 5, 5),
    PERK(165, 1, 12, NONE, SKILL_REQ(7, 60), 0, 0, 0, 0, 0, 0, 0),
    PERK(166, 1, 6, NONE, NO_REQ, 0, 0, 0, -10, 0, 0, 0),
    PERK(43, 1, 6, NONE, 15, 50, 2, 14, 50, 0, 0, 0, 0, 0, 0, 0),
    PERK(167, 1, 6, 12, 50, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(169, 1, 9, NONE, SKILL_REQ(1, 75), 0, 0, 0, 0, 0, 0, 0),
    PERK(170, 1, 6, NONE, NO_REQ, 0, 0, 0, 0, 0, 5, 0),
    PERK(121, 1, 6, NONE, SKILL_REQ(15, 50), 0, 0, 0, 0, 0, 0, 0),
    PERK(171, 1, 3, NONE, NO_REQ, 6, 0, 0, 0, 0, 0, 0),
    PERK(38, 1, 3, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(173, 1, 12, NONE, NO_REQ, -7, 0, 0, 0, 0, 5, 0),
    PERK(104, -1, 1, NONE, SKILL_REQ(7, 75), 0, 0, 0, 0, 0, 0, 0),
    PERK(142, -1, 1, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(142, -1, 1, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(52, -1, 1, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(52, -1, 1, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(104, -1, 1, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(104, -1, 1, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(35, -1, 1, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(35, -1, 1, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(154, -1, 1, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(154, -1, 1, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
    PERK(64, -1, 1, NONE, NO_REQ, 0, 0, 0, 0, 0, 0, 0),
};

#undef GVAR
#undef SKILL_REQ
#undef NO_REQ
#undef NONE
#undef PERK_ROW
#undef PERK

// The bonus counts once whatever the rank, and rows with the same skill add up: perks 32 and 107
// together give skill 6 a bonus of 15.
struct PerkSkillBonus {
    int skill;
    int perk;
    int bonus;
};

// Perk 38's bonus to skill 8 also needs light: see perkGetSkillModifier.
static constexpr PerkSkillBonus PERK_SKILL_BONUSES[] = {
    { 6, 32, 10 },
    { 6, 107, 5 },
    { 7, 32, 10 },
    { 7, 97, 10 },
    { 7, 107, 5 },
    { 8, 105, 10 },
    { 8, 38, 20 },
    { 9, 33, 15 },
    { 9, 105, 10 },
    { 10, 33, 15 },
    { 10, 91, 20 },
    { 10, 105, 10 },
    { 11, 105, 10 },
    { 12, 31, 10 },
    { 13, 31, 10 },
    { 14, 34, 20 },
    { 14, 99, 10 },
    { 14, 116, 5 },
    { 15, 99, 10 },
    { 15, 103, 20 },
    { 16, 83, 20 },
    { 17, 16, 25 },
    { 17, 47, 15 },
};

// Indexed by perk number and written to the save record in that order, so renumbering perks or
// changing PERK_COUNT changes the record's layout.
typedef std::array<int, PERK_COUNT> PerkRankRow;

// One row per party description, row 0 the player's. Never empty, so the player's ranks have a
// home even before perksInit.
static std::vector<PerkRankRow> gPartyMemberPerkRanks(1);
static MessageList gPerksMessageList;  // "perk.msg"
// Set only after a successful load, so perksExit can run twice, or after a failed perksInit,
// without freeing the list again.
static bool gPerksMessageListLoaded;
static int gHereAndNowBonusExperience;  // what perk 92 granted, to take it back

static bool perkIsValid(int perk)
{
    return perk >= 0 && perk < PERK_COUNT;
}

static void perksClearRanks()
{
    for (PerkRankRow &row : gPartyMemberPerkRanks) {
        row.fill(0);
    }
}

// The row of the critter's ranks; null (logged) for a critter without one.
static int *perkGetRankRow(Object *critter)
{
    // Tested before the comparison with gDude, because a null critter would otherwise match a null
    // gDude and get the player's row.
    if (critter == nullptr) {
        return nullptr;
    }
    // The player is recognised by identity, the companions below by pid, so critters with the same
    // pid share one row.
    if (critter == gDude) {
        return gPartyMemberPerkRanks[0].data();
    }
    int rows = (int)gPartyMemberPerkRanks.size();
    // Both limits are needed: the rows shrink to one in perksExit, and before perksInit there is
    // only the player's, while the description count comes from the party code and may be larger.
    for (int index = 1; index < rows && index < gPartyMemberDescriptionsLength; index++) {
        if (gPartyMemberPids[index] == critter->pid) {
            return gPartyMemberPerkRanks[index].data();
        }
    }
    debugPrint("\nError: perkGetLevelData: Can't find party member match!");
    return nullptr;
}

// Stores the list's own pointer without copying the text, and leaves *text as it was when the
// message is not found.
static void perkLoadText(char **text, int number)
{
    MessageListItem item;
    item.number = number;
    if (messageListGetItem(&gPerksMessageList, &item)) {
        *text = item.text;
    }
}

// Returns -1 when the message list cannot be set up or loaded; the rank rows are already sized by
// then and the texts stay at their placeholder. Texts are found by offset: perk 5 takes its name
// from message 106 and its description from message 1106.
int perksInit()
{
    // At least one row, even with no party descriptions, because row 0 is read for the player
    // without a size check.
    int rows = gPartyMemberDescriptionsLength > 1 ? gPartyMemberDescriptionsLength : 1;
    gPartyMemberPerkRanks.assign(rows, PerkRankRow {});
    perksClearRanks();

    if (!messageListInit(&gPerksMessageList)) {
        return -1;
    }
    char path[COMPAT_MAX_PATH];
    snprintf(path, sizeof(path), "%s%s", gMessagePathPrefix, "perk.msg");
    if (!messageListLoad(&gPerksMessageList, path)) {
        messageListFree(&gPerksMessageList);
        return -1;
    }
    gPerksMessageListLoaded = true;
    for (int perk = 0; perk < PERK_COUNT; perk++) {
        perkLoadText(&(gPerkDescriptions[perk].name), PERK_NAME_FIRST_MESSAGE + perk);
        perkLoadText(&(gPerkDescriptions[perk].description), PERK_DESCRIPTION_FIRST_MESSAGE + perk);
    }
    // Registered only once the list has loaded; perksExit withdraws it before freeing the list.
    messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_PERKS, &gPerksMessageList);
    return 0;
}

// Keeps the rows and texts and only zeroes the ranks and the remembered grant. Bonus stats already
// applied to critters are not taken back here.
void perksReset()
{
    perksClearRanks();
    gHereAndNowBonusExperience = 0;
}

// Goes back to a single zeroed row instead of none, so the player's ranks can still be asked for
// afterwards.
void perksExit()
{
    gPartyMemberPerkRanks.assign(1, PerkRankRow {});
    perksClearRanks();
    gHereAndNowBonusExperience = 0;
    if (!gPerksMessageListLoaded) {
        return;
    }
    // Withdrawn before messageListFree, so the repository is not left pointing at a freed list.
    messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_PERKS, nullptr);
    // The texts lived in the list.
    for (PerkDefinition &row : gPerkDescriptions) {
        row.name = gPerkTextNone;
        row.description = gPerkTextNone;
    }
    messageListFree(&gPerksMessageList);
    gPerksMessageListLoaded = false;
}

// Writes the rows one after another with no count in front, so perksLoad can read the record back
// only with the same number of rows. Returns -1 at the first failed write.
int perksSave(XFile *stream)
{
    for (PerkRankRow &row : gPartyMemberPerkRanks) {
        if (fileWriteInt32List(stream, row.data(), PERK_COUNT) == -1) {
            return -1;
        }
    }
    return 0;
}

// Reads into a separate set of rows and replaces the live ranks only when the whole record has
// passed, so a failed load leaves them untouched. Only the ranks are restored; no effects are
// applied.
int perksLoad(XFile *stream)
{
    // Ranks count the loops that give perks back and the effects summed per rank: a rank below 0
    // or past the perk's maximum is a damaged record. Rankless perks have no maximum.
    std::vector<PerkRankRow> rows(gPartyMemberPerkRanks.size());
    for (PerkRankRow &row : rows) {
        if (fileReadInt32List(stream, row.data(), PERK_COUNT) == -1) {
            return -1;
        }
        for (int perk = 0; perk < PERK_COUNT; perk++) {
            int maxRank = gPerkDescriptions[perk].maxRank;
            // Perk 2, for example, has a maximum of 3, so a stored rank of 4 refuses the record,
            // while a rankless perk may hold any count from 0 up.
            if (row[perk] < 0 || (maxRank != -1 && row[perk] > maxRank)) {
                debugPrint("\nperksLoad: perk %d at rank %d\n", perk, row[perk]);
                return -1;
            }
        }
    }
    gPartyMemberPerkRanks = rows;
    return 0;
}

// Gives 0 for a perk number out of range, a null critter and a critter without a row, so callers
// cannot tell these from a perk not taken.
int perkGetRank(Object *critter, int perk)
{
    if (!perkIsValid(perk)) {
        return 0;
    }
    int *row = perkGetRankRow(critter);
    return row != nullptr ? row[perk] : 0;
}

// Must not be called with a param of -1: that value has every bit set, so it would be taken for a
// global variable. perkCanAdd tests for -1 first.
static bool perkRequirementPasses(Object *critter, const PerkRequirement &requirement)
{
    int value;
    if ((requirement.param & PERK_REQUIREMENT_GLOBAL_VAR) != 0) {
        return gameGetGlobalVar(requirement.param & ~PERK_REQUIREMENT_GLOBAL_VAR)
            >= requirement.value;
    }
    value = skillGetValue(critter, requirement.param);
    // A value of 50 passes at 50 and above; a value of -50 passes at 49 and below.
    return requirement.value >= 0 ? value >= requirement.value : value < -requirement.value;
}

// Tests only the skill or variable requirements and the primary stats; the rank and level limits
// are left to perkIsAvailable.
static bool perkCanAdd(Object *critter, int perk)
{
    const PerkDefinition &row = gPerkDescriptions[perk];
    bool first = row.requirement1.param == -1 || perkRequirementPasses(critter, row.requirement1);
    bool secondPresent = row.requirement2.param != -1;
    switch (row.combination) {
        // Either one is enough: perk 31 asks for skill 13 or skill 12 at 40, so values of 20 and
        // 45 pass. Without a second requirement the first alone decides.
        case 1:
            if (!first && !(secondPresent && perkRequirementPasses(critter, row.requirement2))) {
                return false;
            }
            break;
        // Both must be present and pass, so a row that combines with 2 but has no second
        // requirement can never be gained this way.
        case 2:
            if (!first || !secondPresent || !perkRequirementPasses(critter, row.requirement2)) {
                return false;
            }
            break;
        default:
            if (!first) {
                return false;
            }
            break;
    }

    // Perk 35 has -9 for stat 0, so a value of 8 passes and 9 is refused; a positive entry of 6
    // accepts 6 and above. A 0 entry skips the stat lookup.
    for (int stat = 0; stat < PERK_PRIMARY_STAT_COUNT; stat++) {
        int entry = row.primaryStats[stat];
        int value = entry != 0 ? critterGetStat(critter, stat) : 0;
        if ((entry > 0 && value < entry) || (entry < 0 && value >= -entry)) {
            return false;
        }
    }
    return true;
}

// The tests of perkAdd before the rank grows: ranked, below the maximum, the player's level,
// the requirements. row is the critter's.
static bool perkIsAvailable(Object *critter, const int *row, int perk)
{
    const PerkDefinition &definition = gPerkDescriptions[perk];
    if (definition.maxRank == -1 || row[perk] >= definition.maxRank) {
        return false;
    }
    // The minimum level binds only the player; other critters are held to the maximum rank and the
    // requirements alone.
    if (critter == gDude && pcGetStat(PC_STAT_LEVEL) < definition.minLevel) {
        return false;
    }
    return perkCanAdd(critter, perk);
}

static bool perkIsCritter(Object *critter)
{
    return pidGetType(critter->pid) == PROTO_TYPE_CRITTER;
}

// One rank more, then its effect on a critter.
static void perkRaiseRank(Object *critter, int *row, int perk)
{
    // The rank must grow before the effect is applied, because perkAddEffect lowers it again for a
    // moment when the perk is PERK_INSTANT_LEVEL.
    row[perk] += 1;
    if (perkIsCritter(critter)) {
        perkAddEffect(critter, perk);
    } else {
        debugPrint("\nERROR: perk_add_effect: Was called on non-critter!");
    }
}

// The critter's ranks when perk is one; null otherwise.
static int *perkRowOf(Object *critter, int perk)
{
    // The perk number is checked before the row is looked up, so callers may index a non-null row
    // with it.
    return perkIsValid(perk) ? perkGetRankRow(critter) : nullptr;
}

// Returns -1 without changing anything when the perk is unknown, the critter has no row or the
// perk is not available.
int perkAdd(Object *critter, int perk)
{
    int *row = perkRowOf(critter, perk);
    if (row == nullptr || !perkIsAvailable(critter, row, perk)) {
        return -1;
    }
    perkRaiseRank(critter, row, perk);
    return 0;
}

// Skips the level and requirement tests of perkAdd but still holds ranked perks to their maximum.
// Rankless perks can be added too, as often as asked.
int perkAddForce(Object *critter, int perk)
{
    int *row = perkRowOf(critter, perk);
    if (row == nullptr) {
        return -1;
    }
    int maxRank = gPerkDescriptions[perk].maxRank;
    if (maxRank != -1 && row[perk] >= maxRank) {
        return -1;
    }
    perkRaiseRank(critter, row, perk);
    return 0;
}

// Takes back a single rank and its effect, so a perk at rank 3 needs three calls. At rank 0 it
// returns -1, which keeps ranks from going negative.
int perkRemove(Object *critter, int perk)
{
    int *row = perkRowOf(critter, perk);
    if (row == nullptr || row[perk] == 0) {
        return -1;
    }
    row[perk] -= 1;
    perkRemoveEffect(critter, perk);
    return 0;
}

// Fills perks in ascending perk number and returns how many were written. There is no length
// argument: the caller must give room for PERK_COUNT entries.
int perkGetAvailablePerks(Object *critter, int *perks)
{
    int *row = perkGetRankRow(critter);
    if (row == nullptr) {
        return 0;
    }
    int count = 0;
    for (int perk = 0; perk < PERK_COUNT; perk++) {
        if (perkIsAvailable(critter, row, perk)) {
            perks[count++] = perk;
        }
    }
    return count;
}

// A bonus read from a saved critter can hold any value: the sum holds at the int range.
static void perkAdjustBonusStat(Object *critter, int stat, int delta)
{
    // Added in 64 bits so that the sum cannot overflow before it is clamped: INT_MAX plus 2 ends
    // as INT_MAX.
    int64_t sum = (int64_t)critterGetBonusStat(critter, stat) + delta;
    critterSetBonusStat(critter, stat, (int)std::clamp<int64_t>(sum, INT_MIN, INT_MAX));
}

// sign 1 applies one rank's effect, -1 takes it back.
static void perkApplyStatEffects(Object *critter, int perk, int sign)
{
    const PerkDefinition &row = gPerkDescriptions[perk];
    // The change is for one rank: perk 2 adds 2 to stat 11 each time, so three ranks come to 6.
    if (row.stat != -1) {
        perkAdjustBonusStat(critter, row.stat, sign * row.statModifier);
    }
    // Only for rankless perks are the primary entries bonuses; for ranked ones they are conditions
    // and must not reach the stats. Perk 54 takes 2 from stats 0 and 2 and 3 from stat 5, and
    // undoing it adds the same back.
    if (row.maxRank == -1) {
        for (int stat = 0; stat < PERK_PRIMARY_STAT_COUNT; stat++) {
            if (row.primaryStats[stat] != 0) {
                perkAdjustBonusStat(critter, stat, sign * row.primaryStats[stat]);
            }
        }
    }
}

// A critter and a perk: an effect to apply or undo. A non-critter is logged with error.
static bool perkEffectApplies(Object *critter, int perk, const char *error)
{
    // Null is tested first because perkIsCritter reads the object's pid.
    if (critter == nullptr || !perkIsCritter(critter)) {
        debugPrint("%s", error);
        return false;
    }
    return perkIsValid(perk);
}

// Applies one rank's effect and leaves the stored rank as it found it. perkRaiseRank calls it
// after raising the rank, and the handling of PERK_INSTANT_LEVEL counts on that order.
void perkAddEffect(Object *critter, int perk)
{
    if (!perkEffectApplies(critter, perk, "\nERROR: perk_add_effect: Was called on non-critter!")) {
        return;
    }
    perkApplyStatEffects(critter, perk, 1);

    if (perk == PERK_INSTANT_LEVEL) {
        // The grant must not see the perk it comes from.
        int *row = perkGetRankRow(critter);
        if (row != nullptr) {
            row[perk] -= 1;
        }
        // Up to the threshold the level-up rule uses: the table answers -1 for level 99.
        int level = pcGetStat(PC_STAT_LEVEL);
        int experience = pcGetStat(PC_STAT_EXPERIENCE);
        int threshold = level < PC_LEVEL_MAX ? pcGetLevelUpThreshold(level + 1) : experience;
        // With 4200 experience and a threshold of 6000 the grant is 1800. At the highest level the
        // threshold equals the experience, so the grant is 0, and it is never negative.
        gHereAndNowBonusExperience = threshold > experience ? threshold - experience : 0;
        pcAddExperienceWithOptions(gHereAndNowBonusExperience, false, nullptr);
        // Puts back the rank lowered above. The row pointer is held across the experience call, so
        // nothing reached from there may resize gPartyMemberPerkRanks.
        if (row != nullptr) {
            row[perk] += 1;
        }
    }
}

// The counterpart of perkAddEffect; it does not touch the stored rank, which perkRemove has
// already lowered.
void perkRemoveEffect(Object *critter, int perk)
{
    if (!perkEffectApplies(
            critter, perk, "\nERROR: perk_remove_effect: Was called on non-critter!")) {
        return;
    }
    perkApplyStatEffects(critter, perk, -1);

    if (perk == PERK_INSTANT_LEVEL) {
        // Subtracts the recorded grant instead of working it out again, since the level and
        // experience it was derived from have changed.
        pcSetStat(PC_STAT_EXPERIENCE, pcGetStat(PC_STAT_EXPERIENCE) - gHereAndNowBonusExperience);
    }
}

// Sums the table rows for the skill whose perk the critter has at a nonzero rank: perks 34 and 99
// together give skill 14 a bonus of 30. A skill with no rows gives 0.
int perkGetSkillModifier(Object *critter, int skill)
{
    int modifier = 0;
    for (const PerkSkillBonus &entry : PERK_SKILL_BONUSES) {
        if (entry.skill != skill || perkGetRank(critter, entry.perk) == 0) {
            continue;
        }
        // The light is measured at the player, whichever critter is asked about, and must be above
        // the limit: exactly 45875 gives nothing. Without a player the bonus is left out.
        if (entry.perk == 38
            && (gDude == nullptr || objectGetLightIntensity(gDude) <= PERK_SNEAK_RUN_LIGHT)) {
            continue;
        }
        modifier += entry.bonus;
    }
    return modifier;
}

// Null for a number out of range. Otherwise the text belongs to the message list or is the shared
// placeholder, so the caller must not free it or keep it beyond perksExit.
char *perkGetName(int perk)
{
    return perkIsValid(perk) ? gPerkDescriptions[perk].name : nullptr;
}

char *perkGetDescription(int perk)
{
    return perkIsValid(perk) ? gPerkDescriptions[perk].description : nullptr;
}

// The 0 given for a number out of range is also the art number of a real row, so it does not mark
// an error.
int perkGetFrmId(int perk)
{
    return perkIsValid(perk) ? gPerkDescriptions[perk].frmId : 0;
}

// Writes the player's rank directly: no maximum or requirement is tested and no effect is applied
// or undone.
void perkSetSeamRank(int perk, int rank)
{
    if (perkIsValid(perk)) {
        gPartyMemberPerkRanks[0][perk] = rank;
    }
}
