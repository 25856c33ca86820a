#pragma once
// Critter stats 0-37 and the player's own stats 0-4: the tables and their texts, the value the
// game uses with every rule on top of the stored numbers, the derived stats, the setters, the
// stat roll, experience and levels.
struct CritterProtoData;
struct Object;
struct XFile;

enum StatId {
    STAT_STRENGTH = 0,
    STAT_PERCEPTION = 1,
    STAT_ENDURANCE = 2,
    STAT_CHARISMA = 3,
    STAT_INTELLIGENCE = 4,
    STAT_AGILITY = 5,
    STAT_LUCK = 6,
    STAT_MAXIMUM_HIT_POINTS = 7,
    STAT_MAXIMUM_ACTION_POINTS = 8,
    STAT_ARMOR_CLASS = 9,
    STAT_UNUSED = 10,
    STAT_MELEE_DAMAGE = 11,
    STAT_CARRY_WEIGHT = 12,
    STAT_SEQUENCE = 13,
    STAT_HEALING_RATE = 14,
    STAT_CRITICAL_CHANCE = 15,
    STAT_BETTER_CRITICALS = 16,
    STAT_DAMAGE_THRESHOLD = 17,   // + DamageType 0..6
    STAT_DAMAGE_RESISTANCE = 24,  // + DamageType 0..6
    STAT_RADIATION_RESISTANCE = 31,
    STAT_POISON_RESISTANCE = 32,
    STAT_AGE = 33,
    STAT_GENDER = 34,  // 0 male, 1 female
    STAT_CURRENT_HIT_POINTS = 35,
    STAT_CURRENT_POISON_LEVEL = 36,
    STAT_CURRENT_RADIATION_LEVEL = 37,
    STAT_COUNT = 38,
};

static constexpr int PRIMARY_STAT_COUNT = 7;

enum PcStatId {
    PC_STAT_UNSPENT_SKILL_POINTS = 0,
    PC_STAT_LEVEL = 1,
    PC_STAT_EXPERIENCE = 2,
    PC_STAT_SCRIPT_VALUE_1 = 3,  // -20..20; only scripts give it a meaning
    PC_STAT_SCRIPT_VALUE_2 = 4,
    PC_STAT_COUNT = 5,
};

static constexpr int PC_LEVEL_MAX = 99;

// A row of the stat tables; the texts come from stat.msg ("" until it is loaded).
struct StatDefinition {
    char *name;
    char *description;
    int frmId;  // the character screen's image of the stat
    int minimumValue;
    int maximumValue;
    int defaultValue;
};

int statsInit();  // 0, or -1 when stat.msg cannot be set up or loaded
void statsReset();
void statsExit();  // safe twice
// The five player stats, big-endian int32; -1 at the first failure (nothing kept then).
int statsLoad(XFile *stream);
int statsSave(XFile *stream);

// Every query and setter refuses stat numbers outside 0..37 (0, null or -5).
int critterGetStat(Object *critter, int stat);
int critterGetBaseStat(Object *critter, int stat);  // 35..37: the live values
int critterGetBaseStatWithTraitModifier(Object *critter, int stat);
int critterGetBonusStat(Object *critter, int stat);  // 0..34
// 0; -1 for a derived stat 7..32, -2 below the row, -3 above it, -5 for no stat. For the player
// value includes the trait modifier. 35..37 adjust the live value and return that result.
int critterSetBaseStat(Object *critter, int stat, int value);
int critterIncBaseStat(Object *critter, int stat);
int critterDecBaseStat(Object *critter, int stat);
// 0..34 store the bonus; 35..37 add value to the live value. 0, or -5.
int critterSetBonusStat(Object *critter, int stat, int value);
void critterUpdateDerivedStats(Object *critter);
// Every base stat 0..34 to its default, every bonus stat to 0.
void protoCritterDataResetStats(CritterProtoData *data);

char *statGetName(int stat);
char *statGetDescription(int stat);
int statGetFrmId(int stat);
char *statGetValueDescription(int value);  // value clamped to 1..10

int pcGetStat(int pcStat);  // 0 for no stat
// 0; -2 below the row, -3 above it, -5 for no stat. Experience levels up or down on the way.
int pcSetStat(int pcStat, int value);
void pcStatsReset();
char *pcStatGetName(int pcStat);
char *pcStatGetDescription(int pcStat);

// n x (n - 1) / 2 x 1000 up to 98; -1 above 98.
int pcGetExperienceForLevel(int level);
// The experience at which the level-up rule reaches the level, 99 included; -1 above 99.
int pcGetLevelUpThreshold(int level);
int pcGetExperienceForNextLevel();
// gained (may be null) receives the experience actually added. 0.
int pcAddExperience(int amount, int *gained);
int pcAddExperienceWithOptions(int amount, bool partyLevels, int *gained);
int pcSetExperience(int value);  // 0

// A Roll of value (stat + modifier) against 1..10; margin (may be null) gets value - roll.
int statRoll(Object *critter, int stat, int modifier, int *margin);
