#pragma once
// Actions: what a critter does to something on the map. Each builds one animation sequence
// (approach, checks, animations with sounds) whose last step does the work, and returns once it
// is registered. Also the damage display of attacks, explosions at a hex and scripted damage.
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

// Explodes at the hex with damage in min..max, source the blame (null none). 0; -1 on failure
// (also for a hex off the grid or an elevation outside 0..2); -2 when animated and an explosion
// already runs.
int actionExplode(
    int tile, int elevation, int minDamage, int maxDamage, Object *source, bool animated);
// Damage of one type (0..6) at a hex, as scripts deal it; bypassArmor deals exactly maxDamage.
// A type, hex or elevation out of range is logged and nothing happens.
void actionDamage(int tile, int elevation, int minDamage, int maxDamage, int damageType,
    bool animated, bool bypassArmor);
bool _action_explode_running();  // from an animated explosion's start until its last step

// For tests of the callers: while set, the proc answers in place of actionExplode.
typedef int(ActionExplodeSeamProc)(
    int tile, int elevation, int minDamage, int maxDamage, Object *source, bool animated);
void actionSetExplodeSeamProc(ActionExplodeSeamProc *proc);  // null unhooks
void actionSetExplodeRunningSeam(bool running);  // for tests: as if an explosion ran or ended

// The damage display. Each registers into the open sequence (the extras into sequences of their
// own); the answer is 0, a failed registration shows in reg_anim_end.
int _show_damage(Attack *attack, int animation, int delay);
int _show_damage_extras(Attack *attack);
// One critter's flinch, fall, knockback or death; attacker may be a special object (an
// explosion, scripted damage).
int _show_damage_to_object(Object *critter, int damage, int flags, Object *weapon,
    bool hitFromFront, int knockback, int rotation, int animation, Object *attacker, int delay);
// The fall that fits (20 back, 21 forward); any other animation comes back unchanged.
int _pick_fall(Object *critter, int animation);
// Registers a fall with knockback: the hex where the critter lands, -1 when it cannot be
// knocked back. animation (20 or 21) may come back as 20 when the critter has no 21.
int actionKnockdown(Object *critter, int *animation, int distance, int rotation, int delay);

// Callbacks of the damage display (0 each): a critter that finished dying (the animation rides
// in the second argument), a weapon destroyed in the critter's hands, a thrown explosive taken
// off the map, scripted damage and an explosion reported (both free their Attack; the
// explosion's source may be null), the end of an explosion.
int _show_death(void *critter, void *animation);
int _internal_destroy(void *critter, void *weapon);
int hideProjectile(void *attack, void *projectile);
int _report_dmg(void *attack, void *ignored);
int _report_explosion(void *attack, void *source);
int _finished_explosion(void *ignored1, void *ignored2);
