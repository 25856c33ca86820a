/*
 * Keeps the chosen traits in one pair of slots and works out stat and skill modifiers from them.
 * traitsInit loads the message list and points the texts of the trait table into it, so the list
 * has to stay loaded while those texts are in use; traitsExit undoes both. traitsSetSelected and
 * traitsLoad fill the slots, and the modifier functions ask traitIsSelected about them on each
 * call, so a changed choice counts at once with nothing to refresh.
 */
#include "trait.h"

#include <algorithm>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>

#include "compat.h"
#include "db.h"
#include "game.h"
#include "message.h"
#include "object.h"
#include "stat.h"

static constexpr int TRAIT_NAME_FIRST_MESSAGE = 100;
static constexpr int TRAIT_DESCRIPTION_FIRST_MESSAGE = 200;
static constexpr int TRAIT_SLOT_COUNT = 2;

// A writable array rather than a literal, because the table's fields are plain char pointers. The
// rows share it until traitsInit gives them texts of their own.
static char gTraitTextNone[] = "";

// Indexed by trait number: the order of the rows has to match TraitId, and there must be
// TRAIT_COUNT of them.
static TraitDefinition gTraitDescriptions[TRAIT_COUNT] = {
    { gTraitTextNone, gTraitTextNone, 55 },
    { gTraitTextNone, gTraitTextNone, 56 },
    { gTraitTextNone, gTraitTextNone, 57 },
    { gTraitTextNone, gTraitTextNone, 58 },
    { gTraitTextNone, gTraitTextNone, 59 },
    { gTraitTextNone, gTraitTextNone, 60 },
    { gTraitTextNone, gTraitTextNone, 61 },
    { gTraitTextNone, gTraitTextNone, 62 },
    { gTraitTextNone, gTraitTextNone, 63 },
    { gTraitTextNone, gTraitTextNone, 64 },
    { gTraitTextNone, gTraitTextNone, 65 },
    { gTraitTextNone, gTraitTextNone, 66 },
    { gTraitTextNone, gTraitTextNone, 67 },
    { gTraitTextNone, gTraitTextNone, 94 },
    { gTraitTextNone, gTraitTextNone, 69 },
    { gTraitTextNone, gTraitTextNone, 70 },
};

static int gSelectedTraits[TRAIT_SLOT_COUNT] = { -1, -1 };  // TraitId, -1 empty
static MessageList gTraitsMessageList;
// Set only once the list has loaded, so that traitsExit frees nothing after a failed traitsInit,
// which cleans up after itself.
static bool gTraitsMessageListLoaded;

static bool traitIsValid(int trait)
{
    return trait >= 0 && trait < TRAIT_COUNT;
}

static void traitsClearTexts()
{
    for (TraitDefinition &row : gTraitDescriptions) {
        row.name = gTraitTextNone;
        row.description = gTraitTextNone;
    }
}

// A missing message keeps the text as it was.
static void traitsLoadText(char **text, int number)
{
    // Only the number is filled in, as the key to look up; the text is used only when the lookup
    // succeeds.
    MessageListItem item;
    item.number = number;
    if (messageListGetItem(&gTraitsMessageList, &item)) {
        *text = item.text;
    }
}

int traitsInit()
{
    if (!messageListInit(&gTraitsMessageList)) {
        return -1;
    }
    char path[COMPAT_MAX_PATH];
    snprintf(path, sizeof(path), "%s%s", gMessagePathPrefix, "trait.msg");
    if (!messageListLoad(&gTraitsMessageList, path)) {
        messageListFree(&gTraitsMessageList);
        return -1;
    }
    gTraitsMessageListLoaded = true;

    // Trait 15, for example, takes its name from message 115 and its description from message 215.
    for (int trait = 0; trait < TRAIT_COUNT; trait++) {
        traitsLoadText(&(gTraitDescriptions[trait].name), TRAIT_NAME_FIRST_MESSAGE + trait);
        traitsLoadText(
            &(gTraitDescriptions[trait].description), TRAIT_DESCRIPTION_FIRST_MESSAGE + trait);
    }
    traitsReset();
    messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_TRAITS, &gTraitsMessageList);
    return 1;
}

void traitsReset()
{
    gSelectedTraits[0] = -1;
    gSelectedTraits[1] = -1;
}

void traitsExit()
{
    if (!gTraitsMessageListLoaded) {
        return;
    }
    // The repository must let go of the list before it is freed below.
    messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_TRAITS, nullptr);
    // The texts lived in the list.
    traitsClearTexts();
    messageListFree(&gTraitsMessageList);
    gTraitsMessageListLoaded = false;
}

int traitsLoad(XFile *stream)
{
    // Read into a local array first, so that a failed read leaves the current choice as it was.
    int slots[TRAIT_SLOT_COUNT];
    if (fileReadInt32List(stream, slots, TRAIT_SLOT_COUNT) == -1) {
        return -1;
    }
    // Slots from a file index nothing unchecked: a number outside the table is no trait.
    for (int index = 0; index < TRAIT_SLOT_COUNT; index++) {
        gSelectedTraits[index] = traitIsValid(slots[index]) ? slots[index] : -1;
    }
    return 0;
}

int traitsSave(XFile *stream)
{
    return fileWriteInt32List(stream, gSelectedTraits, TRAIT_SLOT_COUNT);
}

void traitsSetSelected(int first, int second)
{
    gSelectedTraits[0] = first;
    gSelectedTraits[1] = second;
}

void traitsGetSelected(int *first, int *second)
{
    *first = gSelectedTraits[0];
    *second = gSelectedTraits[1];
}

char *traitGetName(int trait)
{
    return traitIsValid(trait) ? gTraitDescriptions[trait].name : nullptr;
}

char *traitGetDescription(int trait)
{
    return traitIsValid(trait) ? gTraitDescriptions[trait].description : nullptr;
}

int traitGetFrmId(int trait)
{
    return traitIsValid(trait) ? gTraitDescriptions[trait].frmId : 0;
}

bool traitIsSelected(int trait)
{
    // The range check comes first because an empty slot holds -1: without it, asking for trait -1
    // would count as selected.
    return traitIsValid(trait) && (gSelectedTraits[0] == trait || gSelectedTraits[1] == trait);
}

// Base values come from files: what the traits take off them saturates at int.
static int traitSubtract(int modifier, int64_t value)
{
    // The subtraction runs in 64 bits and is clamped before it is narrowed, so neither step can
    // wrap.
    return (int)std::clamp<int64_t>(modifier - value, INT_MIN, INT_MAX);
}

// Starts from 0 and stays there for a stat no trait touches. Contributions add up: TRAIT_PRODIGY
// and TRAIT_BRAWNY together give strength 1 + 2 = 3. The same trait in both slots counts once.
int traitGetStatModifier(int stat)
{
    int modifier = 0;
    switch (stat) {
        case STAT_STRENGTH:
            modifier += traitIsSelected(TRAIT_PRODIGY) ? 1 : 0;
            modifier += traitIsSelected(TRAIT_BRAWNY) ? 2 : 0;
            break;
        case STAT_PERCEPTION:
        case STAT_ENDURANCE:
        case STAT_CHARISMA:
        case STAT_INTELLIGENCE:
        case STAT_LUCK:
            modifier += traitIsSelected(TRAIT_PRODIGY) ? 1 : 0;
            break;
        case STAT_AGILITY:
            modifier += traitIsSelected(TRAIT_PRODIGY) ? 1 : 0;
            modifier += traitIsSelected(TRAIT_NIMBLE) ? 1 : 0;
            break;
        case STAT_MAXIMUM_ACTION_POINTS:
            modifier -= traitIsSelected(TRAIT_BRAWNY) ? 2 : 0;
            break;
        case STAT_ARMOR_CLASS:
            if (traitIsSelected(TRAIT_RECKLESS)) {
                // Takes off the whole base value, so base plus modifier comes to 0: a base of 5
                // gives -5.
                modifier = traitSubtract(modifier, critterGetBaseStat(gDude, STAT_ARMOR_CLASS));
            }
            break;
        case STAT_MELEE_DAMAGE:
            modifier += traitIsSelected(TRAIT_HAYMAKER) ? 4 : 0;
            break;
        case STAT_CARRY_WEIGHT:
            if (traitIsSelected(TRAIT_NIMBLE)) {
                // Ten per point of base strength: a strength of 6 gives -60. The cast widens
                // before the multiplication, which could otherwise overflow int.
                modifier =
                    traitSubtract(modifier, 10 * (int64_t)critterGetBaseStat(gDude, STAT_STRENGTH));
            }
            break;
        case STAT_SEQUENCE:
            modifier += traitIsSelected(TRAIT_RECKLESS) ? 5 : 0;
            break;
        case STAT_HEALING_RATE:
            modifier += traitIsSelected(TRAIT_QUICK_MENDER) ? 2 : 0;
            break;
        case STAT_CRITICAL_CHANCE:
            modifier += traitIsSelected(TRAIT_PRECISE) ? 10 : 0;
            break;
        case STAT_BETTER_CRITICALS:
            modifier -= traitIsSelected(TRAIT_HAYMAKER) ? 30 : 0;
            break;
        case STAT_RADIATION_RESISTANCE:
        case STAT_POISON_RESISTANCE:
            if (traitIsSelected(TRAIT_QUICK_MENDER)) {
                modifier = traitSubtract(modifier, critterGetBaseStat(gDude, stat));
            }
            break;
    }
    return modifier;
}

int traitGetSkillModifier(int skill)
{
    // Applies whatever the skill number is. With TRAIT_GENTLE_SOUL as well, skill 6 ends at -10 +
    // 15 = 5, skill 3 at -20 and skill 8 at -10.
    int modifier = traitIsSelected(TRAIT_PRODIGY) ? -10 : 0;
    if (traitIsSelected(TRAIT_GENTLE_SOUL)) {
        if (skill == 6 || skill == 7 || skill == 14 || skill == 15) {
            modifier += 15;
        } else if (skill >= 0 && skill <= 5) {
            modifier -= 10;
        }
    }
    return modifier;
}
