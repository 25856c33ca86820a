#pragma once
// Skills: the fixed table of eighteen, the player's tagged skills, the value formula, the price
// of raising and the refund of lowering a skill, the skill roll and the texts of skill.msg.
struct CritterProtoData;
struct Object;
struct XFile;

static constexpr int SKILL_COUNT = 18;
static constexpr int SKILL_TAG_SLOTS = 4;
static constexpr int SKILL_VALUE_MAX = 300;

// Skills 0 to 5 are the weapon skills; 6 to 17 the ones the game difficulty modifies.
enum SkillId {
    SKILL_GUN = 0,
    SKILL_HEAVY_GUN = 1,
    SKILL_ENERGY_GUN = 2,
    SKILL_UNARMED = 3,
    SKILL_MELEE = 4,
    SKILL_THROWING = 5,
    SKILL_FIRST_AID = 6,
    SKILL_DOCTOR = 7,
    SKILL_SNEAK = 8,
    SKILL_STEAL = 10,
    SKILL_REPAIR = 13,
};

// Answers of skillAdd and skillSub besides 0 and pcSetStat's own.
static constexpr int SKILL_ERROR_NOT_ALLOWED = -5;  // not the player, or no skill
static constexpr int SKILL_ERROR_NO_POINTS = -4;    // too few unspent skill points
static constexpr int SKILL_ERROR_AT_MAXIMUM = -3;
static constexpr int SKILL_ERROR_AT_MINIMUM = -2;

int skillsInit();  // 0, or -1 when skill.msg cannot be set up or loaded
void skillsReset();
void skillsExit();  // safe after a failed init, safe twice
// The four tag slots as big-endian int32. A slot that names no skill is read as empty.
int skillsLoad(XFile *stream);
int skillsSave(XFile *stream);

int protoCritterDataResetSkills(CritterProtoData *data);  // the 18 skill words to 0; 0

// The first min(count, 4) tag slots in or out; nothing for a count of 0 or less.
void skillsSetTagged(const int *skills, int count);
void skillsGetTagged(int *skills, int count);
bool skillIsTagged(int skill);

// Skill numbers outside 0..17, negative ones included, get the answer for no skill.
// Stored points below 0 come back as they are; else at most 300. -5 for no skill, 0 for none.
int skillGetValue(Object *critter, int skill);
int skillGetDefaultValue(int skill);                // -5 for no skill
int skillGetBaseValue(Object *critter, int skill);  // the stored points; 0 for no skill
int skillGetGameDifficultyModifier(int skill);      // +20, 0 or -10 for skills 6..17; else 0
int skillsGetCost(int value);  // unspent points one more point costs at value: 1..6

// The player only. 0, a SKILL_ERROR_ value, or pcSetStat's failure (the skill unchanged).
int skillAdd(Object *critter, int skill);
int skillAddForce(Object *critter, int skill);  // without paying
int skillSub(Object *critter, int skill);       // with the refund
int skillSubForce(Object *critter, int skill);

// A Roll (1, a failure, for no skill). The player's roll may be made by the party member best
// at the skill, with that member's own value; howMuch (may be null) receives the margin.
int skillRoll(Object *critter, int skill, int modifier, int *howMuch);

// The texts of skill.msg ("" when missing); null for no skill.
char *skillGetName(int skill);
char *skillGetDescription(int skill);
char *skillGetAttributes(int skill);
int skillGetFrmId(int skill);  // the skill's picture (art type 10); 0 for no skill

// Lets tests decide every roll; null unhooks.
typedef int(SkillRollProbe)(Object *critter, int skill, int modifier, int *howMuch);
void skillsSetRollProbe(SkillRollProbe *probe);

// Uses a skill on an object: first aid and doctor on critters, repair on robots, the request
// to steal, the fixed answers of the rest. 0 when the use happened (well or not), -1 refused.
// A test's probe, when hooked, answers instead.
int skillUse(Object *user, Object *target, int skill, int criticalChanceModifier);
typedef int(SkillUseProbe)(Object *user, Object *target, int skill, int criticalChanceModifier);
void skillsSetUseProbe(SkillUseProbe *probe);  // null unhooks
// Records a use now; -1 when the three slots hold uses and the oldest is under 25 hours old.
int skillUpdateLastUse(int skill);
// The usage record: 18 skills x 3 game times, big-endian int32. 0 or -1.
int skillsUsageSave(XFile *stream);
int skillsUsageLoad(XFile *stream);
// One steal (or plant) of item from target: 1 success, 0 failure, -1 when the message is
// missing.
int skillsPerformStealing(Object *thief, Object *target, Object *item, bool planting);
// Message 1000 to 1005 of skill.msg at random, or 1100 to 1104 for the alternative answers.
const char *skillsGetGenericResponse(Object *critter, bool isDude);
