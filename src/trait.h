#pragma once
// Traits: the player's two optional character choices, the stat and skill modifiers the pair
// gives, and their texts.
struct XFile;

static constexpr int TRAIT_COUNT = 16;

enum TraitId {
    TRAIT_QUICK_MENDER = 0,
    TRAIT_BRAWNY = 1,
    TRAIT_NIMBLE = 2,
    TRAIT_PRECISE = 4,
    TRAIT_RECKLESS = 5,
    TRAIT_HAYMAKER = 6,
    TRAIT_GENTLE_SOUL = 10,
    TRAIT_PRODIGY = 15,
};

// A row of the trait table; the texts come from trait.msg ("" until it is loaded).
struct TraitDefinition {
    char *name;
    char *description;
    int frmId;
};

int traitsInit();  // 1, or -1 when trait.msg cannot be set up or loaded
void traitsReset();
void traitsExit();  // safe twice
// The two slots as big-endian int32; a slot outside -1..15 is read as empty. 0 or -1.
int traitsLoad(XFile *stream);
int traitsSave(XFile *stream);

void traitsSetSelected(int first, int second);  // -1: empty
void traitsGetSelected(int *first, int *second);

char *traitGetName(int trait);         // null outside 0..15
char *traitGetDescription(int trait);  // null outside 0..15
int traitGetFrmId(int trait);          // 0 outside 0..15
bool traitIsSelected(int trait);       // false outside 0..15

// The player's modifiers; callers add them for the player only.
int traitGetStatModifier(int stat);
int traitGetSkillModifier(int skill);
