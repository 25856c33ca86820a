#pragma once
// Actions: what a critter does to something on the map. Each builds one animation sequence
// (approach, checks, animations with sounds) whose last step does the work, and returns once it
// is registered. Explosions at a hex are the explosions issue's; their seams sit here.
struct Attack;
struct Object;

// The answer of registered callbacks: 0 done, -1 ends the sequence.
int _is_next_to(Object *actor, Object *target);    // 0 at distance 0 or 1
int _can_talk_to(Object *talker, Object *target);  // 0 with a clear line within 8 hexes
int _talk_to(Object *talker, Object *target);      // asks for the conversation; 0

// 0, or -1 when a critter involved is in a priority sequence or the sequence fails.
int _action_attack(Attack *attack);
// The result of reg_anim_end, or -1. A null item uses the target itself.
int _action_use_an_item_on_object(Object *user, Object *target, Object *item);
int _action_use_an_object(Object *user, Object *target);
int actionPickUp(Object *picker, Object *item);  // containers that cannot be lifted are opened
int _action_loot_container(Object *looter, Object *target);
int _action_skill_use(int skill);  // only sneaking: 0; -1 for any other skill
int actionUseSkill(Object *user, Object *target, int skill);
int actionTalk(Object *talker, Object *target);
bool actionCheckPush(Object *pusher, Object *target);
int actionPush(Object *pusher, Object *target);
// 0 close enough, -2 farther than 12 hexes, -1 no path.
int _action_can_talk_to(Object *talker, Object *target);
bool _is_hit_from_front(Object *attacker, Object *defender);
bool _can_see(Object *watcher, Object *target);

// Explodes at the hex with damage in min..max, source the blame (null none). 0; -1 on failure;
// -2 when animated and an explosion already runs. Seam: the seam proc answers, else 0.
int actionExplode(
    int tile, int elevation, int minDamage, int maxDamage, Object *source, bool animated);

// For tests, until the explosions issue: what actionExplode does and answers; null: nothing, 0.
typedef int(ActionExplodeSeamProc)(
    int tile, int elevation, int minDamage, int maxDamage, Object *source, bool animated);
void actionSetExplodeSeamProc(ActionExplodeSeamProc *proc);

// Seams until the explosions issue. An animated explosion runs: what a test set, else false.
bool _action_explode_running();
void actionSetExplodeRunningSeam(bool running);
// The damage display of an attack's defender and of its extras: nothing registered yet. 0.
int _show_damage(Attack *attack, int animation, int delay);
int _show_damage_extras(Attack *attack);
// Takes a thrown explosive's projectile off the map: hidden. 0.
int hideProjectile(void *attack, void *projectile);
// The explosion art (-1: by damage type) and the directions of its ring, start to end
// (exclusive) within 0..6: every direction.
int explosionGetFrm();
void explosionGetPattern(int *startPtr, int *endPtr);
