#pragma once
// Combat AI: the packets of "data\ai.txt" with their keyword tables and accessors, the AI turn,
// target and weapon choices, perception, taunts, the AI's copy of the combat list and team fights.
#include "message.h"

struct Attack;
struct Object;
struct XFile;

// Keyword tables, compared without regard to case; party.txt reads them too.
static constexpr int AREA_ATTACK_MODE_COUNT = 5;
static constexpr int RUN_AWAY_MODE_COUNT = 7;  // stored value = position - 1
static constexpr int BEST_WEAPON_COUNT = 8;
static constexpr int DISTANCE_MODE_COUNT = 5;
static constexpr int ATTACK_WHO_COUNT = 5;
static constexpr int CHEM_USE_COUNT = 6;
static constexpr int DISPOSITION_COUNT = 6;  // stored value = position - 1
static constexpr int HURT_TOO_MUCH_COUNT = 4;

extern const char *gAreaAttackModeKeys[AREA_ATTACK_MODE_COUNT];
extern const char *gRunAwayModeKeys[RUN_AWAY_MODE_COUNT];
extern const char *gBestWeaponKeys[BEST_WEAPON_COUNT];
extern const char *gDistanceModeKeys[DISTANCE_MODE_COUNT];
extern const char *gAttackWhoKeys[ATTACK_WHO_COUNT];
extern const char *gChemUseKeys[CHEM_USE_COUNT];
extern const char *gDispositionKeys[DISPOSITION_COUNT];
extern const char *gHurtTooMuchKeys[HURT_TOO_MUCH_COUNT];
extern const int _rmatchHurtVals[HURT_TOO_MUCH_COUNT];  // result flags of gHurtTooMuchKeys
extern const int _hp_run_away_value[6];  // per cent of max hit points, by run away mode 0..5

enum AiDistance {
    AI_DISTANCE_STAY_CLOSE = 0,
    AI_DISTANCE_CHARGE = 1,
    AI_DISTANCE_SNIPE = 2,
    AI_DISTANCE_ON_YOUR_OWN = 3,
    AI_DISTANCE_STAY = 4,
};

// Maneuver bits of a critter's combat data.
static constexpr int CRITTER_MANEUVER_ENGAGING = 0x01;
static constexpr int CRITTER_MANEUVER_DISENGAGING = 0x02;
static constexpr int CRITTER_MANEUVER_FLEEING = 0x04;

// A taunt range of combatai.msg; end below start says nothing.
struct AiMessageRange {
    int start;
    int end;
};

// One combat personality; 49 words in file order (save slot 12 writes words 1 to 45).
struct AiPacket {
    char *name;  // owned
    int packet_num;
    int max_dist;
    int min_to_hit;
    int min_hp;
    int aggression;
    int hurt_too_much;  // result flags
    int secondary_freq;
    int called_freq;
    int font;
    int color;
    int outline_color;
    int chance;
    AiMessageRange run;
    AiMessageRange move;
    AiMessageRange attack;
    AiMessageRange miss;
    AiMessageRange hit[8];  // by hit location; hit[7].end holds the file's value + 1
    int area_attack_mode;   // keyword index, -1 none (this and the five below)
    int run_away_mode;
    int best_weapon;
    int distance;
    int attack_who;
    int chem_use;
    int chem_primary_desire[3];  // drug pids, -1 none
    int disposition;
    char *body_type;     // owned, null when missing
    char *general_type;  // owned, null when missing
};

extern AiPacket *gAiPackets;
extern int gAiPacketsLength;
extern MessageList gCombatAiMessageList;

// An index of the table whose keyword equals text in any case, or -1.
int aiKeywordIndex(const char *const *keys, int count, const char *text);

// Loads combatai.msg and "data\ai.txt". A file that cannot be read, a missing required key or a
// file without sections logs the error and leaves one built-in packet (modes -1, numbers 0), so
// the lookup always has a first packet; -1 then.
int aiInit();
void aiReset();
int aiExit();  // safe twice and after a failed init; -1 when freeing the list fails
// Save slot 12: the custom-disposition packets of the party's critter sections, no count.
int aiLoad(XFile *stream);
int aiSave(XFile *stream);

// The critter's packet; "Missing AI Packet" and the first packet when its number matches none.
AiPacket *aiGetPacket(Object *critter);
int aiGetAreaAttackMode(Object *critter);
int aiGetRunAwayMode(Object *critter);  // -1 when unset and max hit points are 0 or less
int aiGetBestWeapon(Object *critter);
int aiGetDistance(Object *critter);
int aiGetAttackWho(Object *critter);
int aiGetChemUse(Object *critter);
int aiGetDisposition(Object *critter);  // 0 for null
// The setters change the shared packet, so every critter of that packet follows. -1 for values
// the tables cannot index (below -1, or above the last keyword); 0 otherwise.
int aiSetAreaAttackMode(Object *critter, int areaAttackMode);
int aiSetRunAwayMode(Object *critter, int runAwayMode);  // 0..5; also sets min_hp
int aiSetBestWeapon(Object *critter, int bestWeapon);
int aiSetDistance(Object *critter, int distance);
int aiSetAttackWho(Object *critter, int attackWho);
int aiSetChemUse(Object *critter, int chemUse);
// 0..4: moves the critter to the neighbouring packet of the same personality.
int aiSetDisposition(Object *critter, int disposition);

// Messages: combatai.msg as standard list 1.
int aiMessageListInit();
int aiMessageListReloadIfNeeded();
// The critter's taunt of a kind (0 run, 1 move, 2 attack, 3 miss, 4 hit) as a step of the open
// animation sequence; -1 when none is said.
int _combatai_msg(Object *critter, Attack *attack, int type, int delay);
int _ai_print_msg(Object *critter, int type);  // the step: floats the last taunt of the kind
// A hand gesture and the misc message (5000 drug, 5001 no ammunition, 5002 reload).
void _ai_magic_hands(Object *critter, Object *item, int messageId);
// Gets a weapon ready to be used (a thrown flare is lit in the dark). 0.
int _cAIPrepWeaponItem(Object *critter, Object *item);

// The AI's copy of the combat list.
extern Object **_curr_crit_list;
extern int _curr_crit_num;
void _combat_ai_begin(int count, Object **list);
void _combat_ai_over();
void _combatai_delete_critter(Object *critter);
// The object is being freed: the AI's list and its team-fight leaders let go of it.
void aiForgetObject(Object *object);

bool _combatai_want_to_join(Object *critter);
bool _combatai_want_to_stop(Object *critter);
void _combatai_notify_onlookers(Object *critter);
void _combatai_notify_friends(Object *critter);
void _combatai_check_retaliation(Object *critter, Object *attacker);
int _caiSetupTeamCombat(Object *attackerLeader, Object *targetLeader);
int _caiTeamCombatInit(Object **list, int count);
void _caiTeamCombatExit();
int critterSetTeam(Object *critter, int team);
int critterSetAiPacket(Object *critter, int packet);

// Targets and perception.
int _combatai_rating(Object *critter);  // max(melee damage, hand weapon max damage) + AC
int _compare_nearer(const void *a, const void *b);  // Object* elements, from _combat_obj
int _compare_strength(const void *a, const void *b);
int _compare_weakness(const void *a, const void *b);
bool isWithinPerception(Object *critter, Object *other);
Object *_ai_danger_source(Object *critter);
int _cai_retargetTileFromFriendlyFire(Object *critter, Object *target, int *tile);
bool _combatTestIncidentalHit(Object *shooter, Object *target, Object *friendObj, Object *weapon);
bool _combat_safety_invalidate_weapon(
    Object *critter, Object *weapon, int hitMode, Object *target, int *safeDistance);
Object *_ai_search_inven_weap(Object *critter, bool checkActionPoints, Object *target);
int _ai_pick_hit_mode(Object *critter, Object *weapon, Object *target);  // 2 or 3
int _ai_switch_weapons(Object *critter, int *hitMode, Object **weapon, Object *target);
Object *_ai_search_inven_armor(Object *critter);
Object *_ai_search_environ(Object *critter, int itemType);
void aiAttemptWeaponReload(Object *critter, bool animate);

// The AI turn.
extern const int aiPartyMemberDistances[5];
void _combat_ai(Object *critter, Object *target);
int _ai_try_attack(Object *critter, Object *target);
int _ai_attack(Object *critter, Object *target, int hitMode);
int _ai_move_steps_closer(Object *critter, Object *target, int actionPoints, bool taunt);
int _ai_move_away(Object *critter, Object *from, int distance);
int _ai_run_away(Object *critter, Object *from);
int _cai_perform_distance_prefs(Object *critter, Object *target);
