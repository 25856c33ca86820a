#pragma once
// Skills. Only what prototypes, stats and critters need so far: the skills issue brings the
// rest.
struct CritterProtoData;
struct Object;

static constexpr int SKILL_COUNT = 18;
static constexpr int SKILL_TAG_SLOTS = 4;

enum SkillId {
    SKILL_UNARMED = 3,
    SKILL_SNEAK = 8,
};

int protoCritterDataResetSkills(CritterProtoData *data);  // the 18 skill words to 0; 0
void skillsReset();                                       // the tag slots to -1

// The first min(count, 4) tag slots in or out; nothing for a count of 0 or less.
void skillsSetTagged(const int *skills, int count);
void skillsGetTagged(int *skills, int count);

// Seam: the stored skill points of a critter (0 for other objects); -5 above 17. The formula
// with stats, tags, traits, perks and difficulty comes with the skills issue.
int skillGetValue(Object *critter, int skill);
// Seam: randomRoll of the value above plus modifier with the critical chance; 1 above 17.
int skillRoll(Object *critter, int skill, int modifier, int *howMuch);

// Lets tests decide the seam's rolls; null unhooks.
typedef int(SkillRollProbe)(Object *critter, int skill, int modifier, int *howMuch);
void skillsSetRollProbe(SkillRollProbe *probe);
