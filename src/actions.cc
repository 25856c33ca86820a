/*
 * Turns orders to a critter (use, pick up, loot, talk, push, attack) and the effects of explosions
 * and scripted damage into animation sequences. An action opens a sequence with reg_anim_begin,
 * queues moves, sounds, animations and callbacks, and closes it with reg_anim_end; the game's
 * state changes mostly in those callbacks. Attacks go through _show_damage, which picks a reaction
 * for each side and leaves a dead body to _show_death. Explosions and scripted damage allocate
 * their own Attack, which the report frees, or the failure path when no sequence was accepted.
 */
#include "actions.h"

#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string>

#include "animation.h"
#include "art.h"
#include "color.h"
#include "combat.h"
#include "combat_ai.h"
#include "config.h"
#include "critter.h"
#include "debug.h"
#include "display_monitor.h"
#include "game.h"
#include "game_sound.h"
#include "interface.h"
#include "item.h"
#include "korva_config.h"
#include "light.h"
#include "memory.h"
#include "message.h"
#include "object.h"
#include "party_member.h"
#include "perk.h"
#include "proto.h"
#include "proto_instance.h"
#include "random.h"
#include "scripts.h"
#include "settings.h"
#include "skill.h"
#include "stat.h"
#include "text_object.h"
#include "tile.h"
#include "trait.h"

static constexpr int ANIM_STAND = 0;
static constexpr int ANIM_WALK = 1;
static constexpr int ANIM_CLIMB_LADDER = 4;
static constexpr int ANIM_PICK_UP = 10;  // also the hand low
static constexpr int ANIM_USE = 11;      // the hand high
static constexpr int ANIM_DODGE = 13;
static constexpr int ANIM_THROW_PUNCH = 16;
static constexpr int ANIM_KICK_LEG = 17;
static constexpr int ANIM_THROW_ANIM = 18;
static constexpr int ANIM_RUNNING = 19;
static constexpr int ANIM_PUT_AWAY = 39;
static constexpr int ANIM_POINT = 43;
static constexpr int ANIM_UNPOINT = 44;
static constexpr int ANIM_FIRE_SINGLE = 45;  // this and above: shots
static constexpr int ANIM_FIRE_CONTINUOUS = 47;
static constexpr int COMBAT_RUNNING = 0x01;
static constexpr int WALK_DISTANCE_MAX = 4;  // farther: run
static constexpr int TALK_DISTANCE_MAX = 8;
static constexpr int TALK_PATH_DISTANCE_MAX = 12;
static constexpr int PROC_PUSH = 24;
static constexpr int MISC_MESSAGE_TOO_FAR = 2000;
static constexpr int PROTO_MESSAGE_NO_SKILL_IN_COMBAT = 902;
static constexpr int SKILL_FIRST = SKILL_FIRST_AID;  // 6..13 are used on objects
static constexpr int SKILL_LAST = 13;
static constexpr int SKILL_SCIENCE_ALLOWED_KILL_TYPE = 10;
static constexpr int SKILL_REPAIR_ALLOWED_KILL_TYPE = 5;
// Combat result flags.
static constexpr int DAM_KNOCKED_OUT_OR_DOWN = 0x03;
static constexpr int DAM_DEAD = 0x80;
static constexpr int DAM_HIT = 0x100;
// With DAM_HIT clear, this bit makes _show_damage play the attacker's own flags and keeps a ranged
// attack from making a projectile. With both bits clear the attack is an ordinary miss, which a
// defender on his feet can dodge.
static constexpr int DAM_MISS = 0x200;  // the 0x200 half of a hit-or-miss
// The same bit as DAM_DROP_WEAPON: in the attacker's flags it both stops a projectile from
// exploding and, when his own damage is shown, makes him drop the weapon.
static constexpr int DAM_NO_EXPLOSION = 0x4000;
static constexpr int DAMAGE_TYPE_FIRE = 3;
static constexpr int DAMAGE_TYPE_PLASMA = 5;
static constexpr int DAMAGE_TYPE_EXPLOSION = 6;
static constexpr int EXPLOSION_RING_MAX = 6;
static constexpr int ATTACK_PROJECTILE_LIGHT = 9;
static constexpr int SCENERY_EXT_LOW_HAND = 0x01;
static constexpr int CRITTER_FLAG_NO_STEAL = 0x20;
static constexpr int CONTAINER_OPEN_LOW_HAND = 0x01;
static constexpr int SNEAK_TOGGLE = 0;
// Skills the skill list does not name yet.
static constexpr int SKILL_LOCKPICK_ID = 9;
static constexpr int SKILL_TRAPS_ID = 11;
static constexpr int SKILL_SCIENCE_ID = 12;

// The damage display.
static constexpr int ANIM_HIT_FROM_FRONT = 14;
static constexpr int ANIM_HIT_FROM_BACK = 15;
static constexpr int ANIM_FALL_BACK = 20;
static constexpr int ANIM_FALL_FRONT = 21;
static constexpr int ANIM_BURST_DEATH = 23;
static constexpr int ANIM_BURNED_DOWN = 29;
static constexpr int ANIM_BLOWN_APART = 30;
static constexpr int ANIM_BLOWN_UP = 31;
static constexpr int ANIM_FIRE_DANCE = 33;
static constexpr int ANIM_LIE_BACK = 34;   // after falling back
static constexpr int ANIM_LIE_FRONT = 35;  // after falling forward
static constexpr int ANIM_BACK_TO_STANDING = 36;
static constexpr int ANIM_PRONE_TO_STANDING = 37;
static constexpr int ANIM_THRUST = 41;
static constexpr int ANIM_SWING = 42;
static constexpr int DAM_ON_FIRE = 0x400;
static constexpr int DAM_EXPLODE_WEAPON = 0x1000;
static constexpr int DAM_DESTROY_WEAPON = 0x2000;
static constexpr int DAM_DROP_WEAPON = 0x4000;
static constexpr int DAM_HURT_SELF = 0x40000;
static constexpr int DAM_BACKWASH = 0x400000;
static constexpr int DAMAGE_TYPE_NORMAL = 0;
static constexpr int DAMAGE_TYPE_GORY = 2;  // perk 101 and weapon 159 lower its thresholds
static constexpr int DAMAGE_TYPE_NO_KNOCKBACK = 4;
static constexpr int CRITTER_FLAG_NO_DROP = 0x40;
static constexpr int CRITTER_FLAG_SPECIAL_DEATH = 0x1000;
static constexpr int CRITTER_FLAG_NO_KNOCKBACK = 0x4000;
static constexpr int PID_SPECIAL_WEAPON = 159;  // always gory
static constexpr int PID_SPECIAL_ATTACKER = 0x20001EB;
static constexpr int FID_SCRIPTED_DAMAGE = 0x20001F5;
static constexpr int MISC_ART_EXPLOSION = 10;
static constexpr int PERK_LASER_GORE = 101;
static constexpr int PERK_WEAPON_GORE = 67;
static constexpr int TRAIT_GORE = 8;
// Damage from this limit up can use the bloodier death table, damage between the two limits the
// normal one, and less than the lower limit gives a fall. chooseDeath lowers both limits for some
// weapons and perks.
static constexpr int DEATH_HIGH_THRESHOLD = 45;
static constexpr int DEATH_LOW_THRESHOLD = 15;
static constexpr int KNOCKBACK_DISTANCE_MAX = 20;
static constexpr int EXPLOSION_OBJECT_COUNT = 7;  // the centre and its ring
static constexpr int ELEVATION_COUNT = 3;
// The stats lie in damage type order: the threshold here is 17 + 6 = 23, the resistance below 24 +
// 6 = 30.
static constexpr int STAT_EXPLOSION_THRESHOLD = STAT_DAMAGE_THRESHOLD + DAMAGE_TYPE_EXPLOSION;
static constexpr int STAT_EXPLOSION_RESISTANCE = STAT_DAMAGE_RESISTANCE + DAMAGE_TYPE_EXPLOSION;
// Death animations by damage type.
static constexpr int gNormalDeathAnimations[DAMAGE_TYPE_COUNT] = { 26, 28, 24, 24, 27, 20, 23 };
// Type 2 gives 33, which registerDeath plays as the running fire dance. Type 5 gives 20, the plain
// fall back, in both tables.
static constexpr int gMaximumBloodDeathAnimations[DAMAGE_TYPE_COUNT] = { 25, 28, 33, 32, 30, 20,
    31 };

static ActionExplodeSeamProc *gActionExplodeSeamProc;  // tests only
// Set before an animated explosion is registered, cleared by its last forced step or by the
// failure path. Meanwhile actionExplode answers -2 to another animated explosion, while one
// without animation may still go off.
static bool _action_in_explode;                        // an animated explosion runs

// An art id packs its fields by bits: 0x0113B005 has type 1, animation 0x13 (19, running) and
// weapon code 0xB.
static int fidAnimation(int fid)
{
    return (fid & 0xFF0000) >> 16;
}

static int fidWeaponCode(int fid)
{
    return (fid & 0xF000) >> 12;
}

static int fidType(int fid)
{
    return (fid & 0xF000000) >> 24;
}

// The shift is unsigned so that the sign is not dragged along: a pid of -1 gives 255 instead of
// -1.
static int pidType(int pid)
{
    return (int)((unsigned)pid >> 24);
}

static bool inCombat()
{
    return (gCombatState & COMBAT_RUNNING) != 0;
}

static bool isCritter(Object *object)
{
    return pidType(object->pid) == OBJ_TYPE_CRITTER;
}

static bool walksOrRuns(Object *critter)
{
    int animation = fidAnimation(critter->fid);
    return animation == ANIM_WALK || animation == ANIM_RUNNING;
}

// The action frame of a critter animation's art; `missing` when the art does not load.
static int critterActionFrame(Object *critter, int animation, int weaponCode, int missing)
{
    // Rotations run from 0 to 5 but go into the art id as 1 to 6, hence the + 1 here and wherever
    // an id is built from a critter's rotation.
    int fid = buildFid(OBJ_TYPE_CRITTER, critter->fid & FID_INDEX_MASK, animation, weaponCode,
        critter->rotation + 1);
    CacheEntry *handle;
    Art *art = artLock(fid, &handle);
    if (art == nullptr) {
        return missing;
    }
    int frame = artGetActionFrame(art);
    artUnlock(handle);
    return frame;
}

static void showMessage(MessageList *list, int number)
{
    MessageListItem item;
    char *text = getmsg(list, &item, number);
    if (text != nullptr) {
        displayMonitorAddMessage(text);
    }
}

// Only the player is told. The distance checks run for other critters too, and those fail without
// a message.
static void showTooFar(Object *critter)
{
    if (critter == gDude) {
        showMessage(&gMiscMessageList, MISC_MESSAGE_TOO_FAR);
    }
}

// Queued behind the approach, so it measures where the actor really ended up: a walk cut short by
// action points or an obstacle gives -1. Standing on the target's own hex (distance 0) counts as
// next to it.
int _is_next_to(Object *actor, Object *target)
{
    if (objectGetDistanceBetween(actor, target) <= 1) {
        return 0;
    }
    showTooFar(actor);
    return -1;
}

// The talking counterpart of _is_next_to, also queued behind the approach. It wants a clear line
// as well as at most 8 hexes, because a target that moved behind a wall meanwhile can be near and
// still out of reach.
int _can_talk_to(Object *talker, Object *target)
{
    if (!_combat_is_shot_blocked(talker, talker->tile, target->tile, target, nullptr)
        && objectGetDistanceBetween(talker, target) <= TALK_DISTANCE_MAX) {
        return 0;
    }
    showTooFar(talker);
    return -1;
}

int _talk_to(Object *talker, Object *target)
{
    (void)talker;
    scriptsRequestDialog(target);
    return 0;
}

// Adds the check as a step behind the approach instead of calling it at once, so it is made when
// the user has arrived. The ladder climb queues the same check itself, as a forced step.
static int registerApCostCheck(Object *user, Object *target)
{
    return animationRegisterCallback(
        user, target, animationObjectCallback<_check_scenery_ap_cost>, -1);
}

// Begins the sequence and brings the actor next to the target; outside combat `moves` false
// keeps him where he is (the player tending himself).
static void registerApproach(Object *actor, Object *target, bool moves = true)
{
    // Ends a walk or run the player is still making from an earlier order, so that the new
    // sequence starts from where he stands.
    if (actor == gDude && walksOrRuns(actor)) {
        reg_anim_clear(actor);
    }
    if (inCombat()) {
        reg_anim_begin(ANIMATION_REQUEST_RESERVED);
        // In a fight the move is limited by the actor's action points, and it is queued even when
        // moves is false.
        animationRegisterMoveToObject(actor, target, actor->data.critter.ap, 0);
    } else {
        reg_anim_begin(actor == gDude ? ANIMATION_REQUEST_RESERVED : 1);
        // A distance of 4 is walked, 5 is run. With moves false neither is queued, yet the check
        // below still passes for an actor who is his own target, since the distance is 0.
        if (moves && objectGetDistanceBetween(actor, target) <= WALK_DISTANCE_MAX) {
            animationRegisterMoveToObject(actor, target, -1, 0);
        } else if (moves) {
            animationRegisterRunToObject(actor, target, -1, 0);
        }
    }
    animationRegisterCallbackForced(actor, target, animationObjectCallback<_is_next_to>, -1);
}

// Queues nothing when no weapon is drawn (code 0), so callers need no test of their own.
static void registerPutAway(Object *actor, int delay)
{
    if (fidWeaponCode(actor->fid) != 0) {
        animationRegisterPlaySoundEffect(actor, sfxBuildCharName(actor, ANIM_PUT_AWAY, 0), -1);
        animationRegisterAnimate(actor, ANIM_PUT_AWAY, delay);
    }
}

// The code must have been read before the weapon was put away; with it the actor ends up holding
// the same kind of weapon as before.
static void registerTakeOut(Object *actor, int weaponCode)
{
    if (weaponCode != 0) {
        animationRegisterTakeOutWeapon(actor, weaponCode, -1);
    }
}

// 10 (low) for a prone critter and scenery that asks for it, else 11.
static int handAnimation(Object *target)
{
    if (isCritter(target)) {
        return _critter_is_prone(target) ? ANIM_PICK_UP : ANIM_USE;
    }
    Proto *proto;
    if (pidType(target->pid) == OBJ_TYPE_SCENERY && protoGetProto(target->pid, &proto) != -1
        && (proto->extendedFlags & SCENERY_EXT_LOW_HAND) != 0) {
        return ANIM_PICK_UP;
    }
    return ANIM_USE;
}

// The user climbs from the hex in direction 2 of the ladder, whatever side he comes from.
static int actionClimbLadder(Object *user, Object *ladder)
{
    if (user == gDude && walksOrRuns(user)) {
        reg_anim_clear(user);
    }
    int options = ANIMATION_REQUEST_RESERVED | ANIMATION_REQUEST_NO_STAND;
    // Everyone in a fight, and the player at all times, gets the reserved request; other critters
    // outside a fight get option 1. Both forms add the no-stand option.
    if (!inCombat() && user != gDude) {
        options = 1 | ANIMATION_REQUEST_NO_STAND;
    }
    reg_anim_begin(options);

    int tile = tileGetTileInDirection(ladder->tile, 2, 1);
    int actionPoints = user->data.critter.ap;
    // Action points of -1 mean no limit here: such a climber picks between walking and running by
    // distance even in a fight.
    if (inCombat() && actionPoints != -1) {
        animationRegisterMoveToTile(user, tile, ladder->elevation, actionPoints, 0);
    } else if (objectGetDistanceBetween(user, ladder) > WALK_DISTANCE_MAX) {
        animationRegisterRunToTile(user, tile, ladder->elevation, -1, 0);
    } else {
        animationRegisterMoveToTile(user, tile, ladder->elevation, -1, 0);
    }
    animationRegisterCallbackForced(user, ladder, animationObjectCallback<_is_next_to>, -1);
    // The steps depend on this order: arrive, turn to the ladder, pass the action point check, put
    // the weapon away, climb. _obj_use comes only after the climbing animation.
    animationRegisterRotateToTile(user, ladder->tile);
    animationRegisterCallbackForced(
        user, ladder, animationObjectCallback<_check_scenery_ap_cost>, -1);

    int weaponCode = fidWeaponCode(user->fid);
    registerPutAway(user, 0);
    animationRegisterPlaySoundEffect(user, sfxBuildCharName(user, ANIM_CLIMB_LADDER, 0), -1);
    animationRegisterAnimate(user, ANIM_CLIMB_LADDER, -1);
    animationRegisterCallback(user, ladder, animationObjectCallback<_obj_use>, -1);
    registerTakeOut(user, weaponCode);
    return reg_anim_end();
}

// A null item means bare hands. The order is: come near, check action points (bare hands only),
// put the weapon away, act, take the weapon out again. Returns -1 before anything is queued when a
// scenery prototype does not load.
int _action_use_an_item_on_object(Object *user, Object *target, Object *item)
{
    // Stays null when the target is not scenery; the test for stairs further down relies on that.
    Proto *proto = nullptr;
    if (pidType(target->pid) == OBJ_TYPE_SCENERY) {
        if (protoGetProto(target->pid, &proto) == -1) {
            return -1;
        }
        // Only bare hands climb. An item used on the same ladder takes the ordinary way below.
        if (proto->scenery.type == SCENERY_TYPE_LADDER_UP && item == nullptr) {
            return actionClimbLadder(user, target);
        }
    }

    registerApproach(user, target);
    if (item == nullptr) {
        registerApCostCheck(user, target);
    }
    int weaponCode = fidWeaponCode(user->fid);
    registerPutAway(user, 0);
    if (item != nullptr) {
        animationRegisterCallback3(
            user, target, item, animationObjectCallback3<_obj_use_item_on>, -1);
    } else if (proto == nullptr || proto->scenery.type != SCENERY_TYPE_STAIRS) {
        animationRegisterAnimate(user, handAnimation(target), -1);
        animationRegisterCallback(user, target, animationObjectCallback<_obj_use>, -1);
    } else {
        // Stairs are used straight away, with no hand animation.
        animationRegisterCallback(user, target, animationObjectCallback<_obj_use>, -1);
    }
    registerTakeOut(user, weaponCode);
    return reg_anim_end();
}

int _action_use_an_object(Object *user, Object *target)
{
    return _action_use_an_item_on_object(user, target, nullptr);
}

// Two ways: an ordinary item, or a container that may itself be carried, is taken; any other
// container is opened and looted where it stands. A target that is not an item gives -1 with
// nothing queued.
int actionPickUp(Object *picker, Object *item)
{
    Proto *proto;
    if (fidType(item->fid) != OBJ_TYPE_ITEM || protoGetProto(item->pid, &proto) == -1) {
        return -1;
    }

    registerApproach(picker, item);
    registerApCostCheck(picker, item);
    if (proto->item.type != ITEM_TYPE_CONTAINER || _proto_action_can_pickup(item->pid)) {
        animationRegisterAnimate(picker, ANIM_PICK_UP, 0);
        // Sound and pickup are timed to the animation's action frame, not to its end. Art that
        // does not load gives -1, the same delay the chained steps use.
        int frame = critterActionFrame(picker, ANIM_PICK_UP, fidWeaponCode(picker->fid), -1);
        char name[16];
        if (artCopyFileName(OBJ_TYPE_ITEM, item->fid & FID_INDEX_MASK, name) == 0) {
            animationRegisterPlaySoundEffect(item, name, frame);
        }
        animationRegisterCallback(picker, item, animationObjectCallback<_obj_pickup>, frame);
    } else {
        int weaponCode = fidWeaponCode(picker->fid);
        registerPutAway(picker, -1);
        int animation = (proto->item.data.container.openFlags & CONTAINER_OPEN_LOW_HAND) != 0
            ? ANIM_PICK_UP
            : ANIM_USE;
        animationRegisterAnimate(picker, animation, 0);
        // Weapon code 0, because the weapon will have been put away by the time this animation
        // plays.
        int frame = critterActionFrame(picker, animation, 0, -1);
        // Read while the steps are being queued. Frame 0 queues using the container and then
        // looting it, frame 1 only looting, and any other frame only using it.
        int containerFrame = item->frame;
        if (containerFrame != 1) {
            animationRegisterCallback(
                picker, item, animationObjectCallback<_obj_use_container>, frame);
        }
        registerTakeOut(picker, weaponCode);
        if (containerFrame == 0 || containerFrame == 1) {
            animationRegisterCallback(
                picker, item, animationObjectCallback<scriptsRequestLooting>, -1);
        }
    }
    return reg_anim_end();
}

// Needs critter art and a prototype without CRITTER_FLAG_NO_STEAL. The loot request is queued
// behind the approach and the action point check, so it is made only when the looter is there.
int _action_loot_container(Object *looter, Object *target)
{
    Proto *proto;
    if (fidType(target->fid) != OBJ_TYPE_CRITTER || protoGetProto(target->pid, &proto) == -1
        || (proto->critter.data.flags & CRITTER_FLAG_NO_STEAL) != 0) {
        return -1;
    }
    registerApproach(looter, target);
    registerApCostCheck(looter, target);
    animationRegisterCallback(looter, target, animationObjectCallback<scriptsRequestLooting>, -1);
    return reg_anim_end();
}

// Sneaking is the one skill handled here. It acts on the player at once, without a target or a
// sequence; any other skill gives -1.
int _action_skill_use(int skill)
{
    if (skill != SKILL_SNEAK) {
        return -1;
    }
    reg_anim_clear(gDude);
    dudeToggleState(SNEAK_TOGGLE);
    return 0;
}

// Whether the skill may be used on the target outside combat.
static bool skillAllowedOn(Object *user, Object *target, int skill)
{
    int type = pidType(target->pid);
    switch (skill) {
        case SKILL_FIRST_AID:
        case SKILL_DOCTOR:
            return type == OBJ_TYPE_CRITTER;
        case SKILL_LOCKPICK_ID:
            return type == OBJ_TYPE_ITEM || type == OBJ_TYPE_SCENERY;
        case SKILL_STEAL:
            return (type == OBJ_TYPE_ITEM || type == OBJ_TYPE_CRITTER) && target != user;
        case SKILL_TRAPS_ID:
            return type != OBJ_TYPE_CRITTER;
        case SKILL_SCIENCE_ID:
        case SKILL_REPAIR: {
            if (type != OBJ_TYPE_CRITTER) {
                return true;
            }
            int killType = critterGetKillType(target);
            // Kill type 10 accepts both skills and kill type 5 only Repair; for other critters the
            // setting below decides.
            if (killType == SKILL_SCIENCE_ALLOWED_KILL_TYPE
                || (skill == SKILL_REPAIR && killType == SKILL_REPAIR_ALLOWED_KILL_TYPE)) {
                return true;
            }
            // Starts at 0, which allows no further critters. 1 allows the skill on the player
            // only, 2 on any critter.
            int scienceOnCritters = 0;
            configGetInt(
                &gKorvaConfig, KORVA_CONFIG_MISC_KEY, "ScienceOnCritters", &scienceOnCritters);
            return scienceOnCritters == 2 || (scienceOnCritters == 1 && target == gDude);
        }
        default:
            return true;
    }
}

// isDude tells which kind of remark is wanted: false when the member goes to do the work himself,
// true when he leaves it to the player.
static void showFloatingResponse(Object *member, bool isDude)
{
    const char *text = skillsGetGenericResponse(member, isDude);
    if (text != nullptr) {
        Rect rect;
        textObjectAdd(member, text, 101, _colorTable[0x7FEB], _colorTable[0], &rect);
    }
}

// The player, or the party member best at the skill when it is his best and he is free.
static Object *skillPerformer(Object *target, int skill)
{
    // A member steps in only when this is also his own best skill; one who leads the party in it
    // but is better at something else leaves it to the player. Stealing is always left to the
    // player.
    Object *member = partyMemberGetBestInSkill(skill);
    if (member == nullptr || member == gDude || skill == SKILL_STEAL
        || partyMemberGetBestSkill(member) != skill) {
        return gDude;
    }
    if (walksOrRuns(member)) {
        reg_anim_clear(member);
    }
    // Read after the clear, which may have changed what he shows. Any animation besides standing,
    // walking or running means he is busy, and the player does the work.
    int animation = fidAnimation(member->fid);
    if (animation != ANIM_STAND && animation != ANIM_WALK && animation != ANIM_RUNNING) {
        return gDude;
    }
    // A member is sent only when the player is not yet beside the target; otherwise the player,
    // already in place, does it and the member just comments.
    if (objectGetDistanceBetween(gDude, target) > 1) {
        showFloatingResponse(member, false);
        return member;
    }
    showFloatingResponse(member, true);
    return gDude;
}

// The skill rides in the step's pointer argument.
static int useSkillOn(void *performer, void *target, void *skill)
{
    return _obj_use_skill_on((Object *)performer, (Object *)target, (int)(intptr_t)skill);
}

int actionUseSkill(Object *user, Object *target, int skill)
{
    if (skill < SKILL_FIRST || skill > SKILL_LAST) {
        debugPrint("\nskill_use: invalid skill used.");
    }
    // Settled before the combat test, so sneaking can be switched during a fight while the other
    // skills are refused there.
    if (skill == SKILL_SNEAK) {
        return _action_skill_use(skill);
    }
    if (inCombat()) {
        if (user == gDude) {
            displayMonitorAddMessage(messageListRepositoryGetMsg(
                STANDARD_MESSAGE_LIST_PROTO, PROTO_MESSAGE_NO_SKILL_IN_COMBAT));
        }
        return -1;
    }
    if (!skillAllowedOn(user, target, skill)) {
        return -1;
    }

    Object *performer = skillPerformer(target, skill);
    // The player is at distance 0 from himself, so skillPerformer never sends a member to treat
    // him. Passing moves as false therefore only concerns the player tending himself.
    registerApproach(performer, target, target != gDude);
    animationRegisterAnimate(performer, handAnimation(target), -1);
    animationRegisterCallback3(performer, target, (void *)(intptr_t)skill, useSkillOn, -1);
    return reg_anim_end();
}

int actionTalk(Object *talker, Object *target)
{
    if (talker != gDude || fidType(target->fid) != OBJ_TYPE_CRITTER) {
        return -1;
    }
    if (walksOrRuns(talker)) {
        reg_anim_clear(talker);
    }
    reg_anim_begin(ANIMATION_REQUEST_RESERVED);
    // Outside a fight nobody moves when the target is within 8 hexes and in clear sight. The
    // forced check afterwards is queued in each case and decides on the positions at that time.
    if (inCombat()) {
        animationRegisterMoveToObject(talker, target, talker->data.critter.ap, 0);
    } else if (objectGetDistanceBetween(talker, target) > TALK_DISTANCE_MAX
        || _combat_is_shot_blocked(talker, talker->tile, target->tile, target, nullptr)) {
        animationRegisterRunToObject(talker, target, -1, 0);
    }
    animationRegisterCallbackForced(talker, target, animationObjectCallback<_can_talk_to>, -1);
    animationRegisterCallback(talker, target, animationObjectCallback<_talk_to>, -1);
    return reg_anim_end();
}

// Returns 0 when talking is possible, -1 when sight blockers leave no path, and -2 when the target
// is more than 12 hexes away. The distance is counted straight across the grid, not along the path
// found.
int _action_can_talk_to(Object *talker, Object *target)
{
    if (pathfinderFindPath(talker, talker->tile, target->tile, nullptr, 0, _obj_sight_blocking_at)
        == 0) {
        return -1;
    }
    return tileDistanceBetween(talker->tile, target->tile) <= TALK_PATH_DISTANCE_MAX ? 0 : -2;
}

bool actionCheckPush(Object *pusher, Object *target)
{
    // The order of the tests matters at the end: a sid of -1 is ruled out before scriptHasProc is
    // asked about it.
    if (target == pusher || !isCritter(target) || !critterIsActive(target)
        || _action_can_talk_to(pusher, target) != 0 || target->sid == -1
        || !scriptHasProc(target->sid, PROC_PUSH)) {
        return false;
    }
    if (!inCombat()) {
        return true;
    }
    // In a fight, no pushing aside of a team mate who just hit you, nor of one your team hit.
    int pusherTeam = pusher->data.critter.team;
    if (pusherTeam == target->data.critter.team && pusher->data.critter.whoHitMe == target) {
        return false;
    }
    Object *targetHitBy = target->data.critter.whoHitMe;
    // The target may be pushed when nobody hit it, when what hit it is not a critter, or when the
    // one who did belongs to another team.
    return targetHitBy == nullptr || !isCritter(targetHitBy)
        || targetHitBy->data.critter.team != pusherTeam;
}

// The target's push procedure runs before any move. When it sets overrides the script has dealt
// with the push, and the result is -1 just as for a refused one.
int actionPush(Object *pusher, Object *target)
{
    if (!actionCheckPush(pusher, target)) {
        return -1;
    }
    if (target->sid != -1) {
        scriptSetObjects(target->sid, pusher, target);
        scriptExecProc(target->sid, PROC_PUSH);
        Script *script;
        if (scriptGetScript(target->sid, &script) != -1 && script->overrides != 0) {
            return -1;
        }
    }

    // Offsets from the direction pusher to target: straight away first, then to either side, and
    // back towards the pusher last. For direction 4 the hexes tried lie in directions 4, 5, 3, 0,
    // 2 and 1.
    static const int kOrder[ROTATION_COUNT] = { 0, 1, 5, 2, 4, 3 };
    int rotation = tileGetRotationTo(pusher->tile, target->tile);
    int destination = -1;
    for (int offset : kOrder) {
        int tile = tileGetTileInDirection(target->tile, (rotation + offset) % ROTATION_COUNT, 1);
        if (_obj_blocking_at(target, tile, target->elevation) == nullptr) {
            destination = tile;
            break;
        }
    }
    if (destination == -1) {
        return -1;
    }

    reg_anim_begin(ANIMATION_REQUEST_RESERVED);
    animationRegisterRotateToTile(target, destination);
    animationRegisterMoveToTile(
        target, destination, target->elevation, inCombat() ? target->data.critter.ap : -1, 0);
    return reg_anim_end();
}

// Compares the two facings, not the positions. Facing 0 against 3 differs by 3: they look at each
// other, so the blow comes from the front. Facing 0 against 5 differs by 5, which is one step
// round the ring, so it comes from behind.
bool _is_hit_from_front(Object *attacker, Object *defender)
{
    int difference = abs(attacker->rotation - defender->rotation);
    return difference >= 2 && difference <= 4;
}

// Sight covers the faced direction and the one on each side. Rotations wrap, so a watcher facing 0
// sees a target in direction 5, where the difference is 5.
bool _can_see(Object *watcher, Object *target)
{
    int difference = abs(tileGetRotationTo(watcher->tile, target->tile) - watcher->rotation);
    return difference == 0 || difference == 1 || difference == 5;
}

static void registerSound(Object *owner, const char *name, int delay)
{
    animationRegisterPlaySoundEffect(owner, name, delay);
}

// Adds to the sequence _action_attack has begun, and closes it. A hit or a flagged miss goes on to
// _show_damage, a defender already down only gets the swing, and an ordinary miss is met with a
// dodge.
static int actionMeleeAttack(Attack *attack, int animation, int actionFrame)
{
    Object *attacker = attack->attacker;
    Object *defender = attack->defender;
    bool fists = animation == ANIM_THROW_PUNCH || animation == ANIM_KICK_LEG;
    // The builders share one buffer: keep the names apart.
    std::string swing = fists ? sfxBuildCharName(attacker, animation, 0)
                              : sfxBuildWeaponName(1, attack->weapon, attack->hitMode, defender);
    _combatai_msg(attacker, attack, 2, 0);

    bool hit = (attack->attackerFlags & DAM_HIT) != 0;
    if ((attack->attackerFlags & (DAM_HIT | DAM_MISS)) != 0) {
        registerSound(attacker, swing.c_str(), 0);
        animationRegisterAnimate(attacker, animation, 0);
        std::string impact = fists
            ? sfxBuildCharName(attacker, animation, 4)
            : sfxBuildWeaponName(4, attack->weapon, attack->hitMode, defender);
        // The swing is heard as the animation starts, the impact at its action frame, when the
        // blow lands.
        registerSound(attacker, impact.c_str(), actionFrame);
        _show_damage(attack, animation, 0);
    } else if ((attack->defenderFlags & DAM_KNOCKED_OUT_OR_DOWN) != 0) {
        registerSound(attacker, swing.c_str(), -1);
        animationRegisterAnimate(attacker, animation, 0);
    } else {
        int dodgeFrame = critterActionFrame(defender, ANIM_DODGE, 0, -1);
        if (dodgeFrame != -1) {
            std::string dodge = sfxBuildCharName(defender, ANIM_DODGE, 0);
            // The one with the later action frame starts first, so that both frames fall together.
            // With the swing's at 5 and the dodge's at 8 the dodge starts and the swing follows 3
            // frames later; with 8 and 5 it is the other way round.
            if (actionFrame < dodgeFrame) {
                registerSound(defender, dodge.c_str(), -1);
                animationRegisterAnimate(defender, ANIM_DODGE, 0);
                registerSound(attacker, swing.c_str(), dodgeFrame - actionFrame);
                animationRegisterAnimate(attacker, animation, 0);
            } else {
                registerSound(attacker, swing.c_str(), -1);
                animationRegisterAnimate(attacker, animation, 0);
                registerSound(defender, dodge.c_str(), actionFrame - dodgeFrame);
                animationRegisterAnimate(defender, ANIM_DODGE, 0);
            }
        }
    }

    if (!hit) {
        _combatai_msg(attacker, attack, 3, -1);
    } else if ((attack->defenderFlags & DAM_DEAD) == 0) {
        _combatai_msg(attacker, attack, 4, -1);
    }
    return reg_anim_end() == -1 ? -1 : 0;
}

// What a ranged attack put on the map, for the failure path to take back.
struct RangedAttackObjects {
    Object *projectile = nullptr;
    bool created = false;  // made for a shot
    bool thrown = false;   // the thrown weapon itself
    int weaponFid = -1;    // the thrown weapon's own FID and light, hands and the bar's actions
    int weaponLightDistance = 0;
    int weaponLightIntensity = 0;
    unsigned int hands = 0;
    // True when another unit moved into the emptied hand; undoRangedAttack then returns the weapon
    // to the inventory without its hand flags.
    bool replaced = false;
    int leftAction = -1;
    int rightAction = -1;
    // Indexed by direction. An entry stays null when the pattern leaves that direction out or its
    // piece could not be made.
    Object *ring[EXPLOSION_RING_MAX] = {};
};

// The projectile itself becomes the centre of the blast, and hidden pieces are put on the hexes
// around it at once, to be shown by queued steps. They are noted in the ring so that
// undoRangedAttack can remove them if the sequence fails.
static void registerExplosion(
    Attack *attack, RangedAttackObjects *objects, int tile, bool isThrow, int damageType)
{
    Object *projectile = objects->projectile;
    // Art set through explosionGetFrm wins. Otherwise a shot uses 10, and a throw 31 for damage
    // type 3, 2 for type 5 and 29 for the rest.
    int art = explosionGetFrm();
    if (art == -1) {
        if (!isThrow) {
            art = 10;
        } else if (damageType == DAMAGE_TYPE_FIRE) {
            art = 31;
        } else if (damageType == DAMAGE_TYPE_PLASMA) {
            art = 2;
        } else {
            art = 29;
        }
    }
    if (isThrow) {
        animationRegisterSetFid(projectile, objects->weaponFid, -1);
    }
    int fid = buildFid(OBJ_TYPE_MISC, art, 0, 0, 0);
    animationRegisterSetFid(projectile, fid, -1);
    registerSound(
        projectile, sfxBuildWeaponName(4, attack->weapon, attack->hitMode, attack->defender), 0);
    // The lit form does not hide the projectile when its animation ends; the forced hideProjectile
    // step that actionRangedAttack queues later does.
    if (explosionEmitsLight()) {
        animationRegisterAnimate(projectile, ANIM_STAND, 0);
        animationRegisterSetLightIntensity(projectile, 8, LIGHT_INTENSITY_MAX, -1);
    } else {
        animationRegisterAnimateAndHide(projectile, ANIM_STAND, 0);
    }

    int start;
    int end;
    explosionGetPattern(&start, &end);
    // The end is exclusive, and the bounds keep each direction within 0 to 5, the size of the
    // ring, whatever pattern is set.
    for (int rotation = start; rotation < end && rotation < EXPLOSION_RING_MAX; rotation++) {
        Object *piece;
        if (rotation < 0 || objectCreateWithFidPid(&piece, fid, -1) == -1) {
            continue;
        }
        objects->ring[rotation] = piece;
        piece->flags |= OBJECT_HIDDEN;
        objectSetLocation(
            piece, tileGetTileInDirection(tile, rotation, 1), projectile->elevation, nullptr);
        // Only the piece in direction 0 waits, 4 for damage type 3 and 2 for others; the rest add
        // no delay of their own.
        int delay = rotation == 0 ? (damageType == DAMAGE_TYPE_FIRE ? 4 : 2) : 0;
        animationRegisterUnsetFlag(piece, OBJECT_HIDDEN, delay);
        animationRegisterAnimateAndHide(piece, ANIM_STAND, -1);
    }
    for (Object *piece : objects->ring) {
        if (piece != nullptr) {
            animationRegisterHideObjectForced(piece);
        }
    }
}

// Takes the unit thrown out of the attacker's hand; null when no other unit takes its place.
static Object *takeThrownWeapon(Object *attacker, Object *weapon, RangedAttackObjects *objects)
{
    // Saved before the removal changes anything. The values serve the update below and, if the
    // sequence fails, the restore in undoRangedAttack.
    if (attacker == gDude) {
        interfaceGetItemActions(&objects->leftAction, &objects->rightAction);
    }
    // Read before the removal, because itemReplace has to be told which hand to fill.
    unsigned int hands = weapon->flags & (OBJECT_IN_LEFT_HAND | OBJECT_IN_RIGHT_HAND);
    if (itemRemove(attacker, weapon, 1) == -1) {
        return nullptr;
    }
    Object *replacement = itemReplace(attacker, weapon, (int)hands);
    if (attacker == gDude) {
        int leftAction = objects->leftAction;
        int rightAction = objects->rightAction;
        // With nothing to take its place, the action of the emptied hand becomes -1; the other
        // hand keeps its own.
        if (replacement == nullptr) {
            if ((hands & OBJECT_IN_LEFT_HAND) != 0) {
                leftAction = -1;
            } else {
                rightAction = -1;
            }
        }
        interfaceUpdateItems(false, leftAction, rightAction);
    }
    weapon->flags &= ~(OBJECT_IN_LEFT_HAND | OBJECT_IN_RIGHT_HAND);
    // Null is returned both when the removal failed and when the hand simply stays empty; this
    // flag tells the caller which it was.
    objects->thrown = true;
    // The look and light are kept now, because the caller is about to give the weapon its
    // projectile art and another light.
    objects->weaponFid = weapon->fid;
    objects->weaponLightDistance = weapon->lightDistance;
    objects->weaponLightIntensity = weapon->lightIntensity;
    objects->hands = hands;
    objects->replaced = replacement != nullptr;
    _cAIPrepWeaponItem(attacker, weapon);
    return replacement;
}

// A failed sequence leaves nothing on the map; a plain thrown weapon goes back to the thrower
// with its own look instead of staying hidden where it was put down, lost.
static void undoRangedAttack(Attack *attack, RangedAttackObjects *objects, bool destroy)
{
    // The pieces belong to the blast alone, so they go whether or not the projectile is kept.
    for (Object *piece : objects->ring) {
        if (piece != nullptr) {
            objectDestroy(piece, nullptr);
        }
    }
    Object *projectile = objects->projectile;
    if (projectile == nullptr) {
        return;
    }
    if (destroy) {
        objectDestroy(projectile, nullptr);
        return;
    }
    if (!objects->thrown) {
        return;
    }

    Object *attacker = attack->attacker;
    objectSetFid(projectile, objects->weaponFid, nullptr);
    // Its light is taken back from the map before the weapon's own is put back.
    objectSetLight(projectile, 0, 0, nullptr);
    // Off the map before it goes back into the inventory, so that it is never in both places.
    _obj_disconnect(projectile, nullptr);
    projectile->lightDistance = objects->weaponLightDistance;
    projectile->lightIntensity = objects->weaponLightIntensity;
    projectile->flags &= ~OBJECT_HIDDEN;
    // With no unit left in the hand the weapon goes back into it.
    if (!objects->replaced) {
        projectile->flags |= objects->hands;
    }
    // Already off the map, a weapon the thrower cannot take back would belong to nobody, so it is
    // destroyed.
    if (itemAdd(attacker, projectile, 1) == -1) {
        objectDestroy(projectile, nullptr);
        return;
    }
    if (attacker == gDude) {
        interfaceUpdateItems(false, objects->leftAction, objects->rightAction);
    }
}

// Queues the aim, the shot or throw, the flight, the blast or impact, the damage and the return to
// rest, then closes the sequence _action_attack began. A thrown weapon leaves the inventory while
// the steps are being queued, not when they play, so a sequence that fails has to be undone by
// hand.
static int actionRangedAttack(Attack *attack, int animation, int actionFrame)
{
    Object *attacker = attack->attacker;
    Object *defender = attack->defender;
    Object *weapon = attack->weapon;
    bool isThrow = animation == ANIM_THROW_ANIM;
    int damageType = weaponGetDamageType(attacker, weapon);
    // The type that explodes is asked for instead of being fixed. Shots explode only with that
    // type, throws also with types 3 and 5.
    int explosionType = explosionGetDamageType();
    bool explosiveThrow = isThrow
        && (damageType == explosionType || damageType == DAMAGE_TYPE_FIRE
            || damageType == DAMAGE_TYPE_PLASMA);
    bool explosiveShot = !isThrow && damageType == explosionType;
    bool hit = (attack->attackerFlags & DAM_HIT) != 0;

    if (!isThrow) {
        animationRegisterAnimate(attacker, ANIM_POINT, -1);
    }
    _combatai_msg(attacker, attack, 2, 0);
    registerSound(attacker,
        fidWeaponCode(attacker->fid) == 0
            ? sfxBuildCharName(attacker, animation, 0)
            : sfxBuildWeaponName(1, weapon, attack->hitMode, defender),
        -1);
    animationRegisterAnimate(attacker, animation, 0);

    RangedAttackObjects objects;
    Object *replacement = nullptr;
    Proto *projectileProto = nullptr;
    // Without a projectile the victim reacts at the attacker's action frame. With one this becomes
    // 0, as the reaction is then queued behind the flight.
    int damageDelay = actionFrame;
    bool noProjectile =
        animation == ANIM_FIRE_CONTINUOUS || ((attack->attackerFlags & DAM_MISS) != 0 && !hit);
    // The call fills projectileProto as a side effect. When noProjectile is still false after
    // these tests, both the weapon and that prototype are known to be there, and the code below
    // uses them unchecked.
    if (!noProjectile && weapon != nullptr
        && (protoGetProto(weaponGetProjectilePid(weapon), &projectileProto) == -1
            || projectileProto->fid == -1)) {
        // There is nothing in flight to time the dodge by, so a missed defender who is still on
        // his feet dodges at the action frame.
        if (!hit && (attack->defenderFlags & DAM_KNOCKED_OUT_OR_DOWN) == 0) {
            animationRegisterAnimate(defender, ANIM_DODGE, actionFrame);
        }
        noProjectile = true;
    }
    if (weapon == nullptr) {
        noProjectile = true;
    }

    if (!noProjectile) {
        damageDelay = 0;
        if (isThrow) {
            replacement = takeThrownWeapon(attacker, weapon, &objects);
            // The null replacement alone does not tell a failed removal from an empty hand; the
            // weapon may be put on the map only once it has left the inventory.
            if (objects.thrown) {
                objects.projectile = weapon;
                objectSetFid(weapon, projectileProto->fid, nullptr);
                _obj_connect(weapon, attacker->tile, attacker->elevation, nullptr);
            }
        } else if (objectCreateWithFidPid(&objects.projectile, projectileProto->fid, -1) != -1) {
            objects.created = true;
        }
    }

    Object *projectile = objects.projectile;
    if (projectile != nullptr) {
        // The projectile is on the map from now on, long before the shot is played; it stays
        // hidden until the step below clears the flag at the action frame.
        objectHide(projectile, nullptr);
        if (explosionEmitsLight() && projectile->lightIntensity == 0) {
            objectSetLight(projectile, projectileProto->lightDistance,
                projectileProto->lightIntensity, nullptr);
        } else {
            objectSetLight(
                projectile, ATTACK_PROJECTILE_LIGHT, projectile->lightIntensity, nullptr);
        }
        objectSetLocation(
            projectile, _combat_bullet_start(attacker, defender), attacker->elevation, nullptr);
        objectSetRotation(projectile, tileGetRotationTo(attacker->tile, defender->tile), nullptr);

        animationRegisterUnsetFlag(projectile, OBJECT_HIDDEN, actionFrame);
        registerSound(projectile, sfxBuildWeaponName(3, weapon, attack->hitMode, defender), 0);
        int endTile = hit ? defender->tile : attack->tile;
        int flight = 0;
        // The impact sound waits for the flight: a straight path of 12 steps gives 11, and one of
        // 0 or 1 gives 0. A miss keeps the delay at 0.
        if (hit) {
            flight =
                _make_straight_path(projectile, projectile->tile, endTile, nullptr, nullptr, 32)
                - 1;
            flight = flight > 0 ? flight : 0;
        }
        animationRegisterMoveToTileStraight(
            projectile, endTile, projectile->elevation, ANIM_WALK, 0);

        // With DAM_NO_EXPLOSION set, an explosive takes the plain impact branch. An explosive shot
        // is not hidden there, because the hideProjectile step queued after the damage does it.
        if ((explosiveThrow || explosiveShot) && (attack->attackerFlags & DAM_NO_EXPLOSION) == 0) {
            registerExplosion(attack, &objects, endTile, isThrow, damageType);
        } else {
            if (!isThrow && !explosiveShot) {
                animationRegisterHideObjectForced(projectile);
            }
            registerSound(weapon, sfxBuildWeaponName(4, weapon, attack->hitMode, defender), flight);
        }
    }

    _show_damage(attack, animation, damageDelay);
    if (!hit) {
        _combatai_msg(defender, attack, 3, -1);
    } else if ((attack->defenderFlags & DAM_DEAD) == 0) {
        _combatai_msg(defender, attack, 4, -1);
    }

    if (projectile != nullptr) {
        // An ordinary thrown weapon is not hidden: it gets its own look back and stays on the map
        // where it landed.
        if (explosiveThrow || explosiveShot) {
            animationRegisterCallbackForced(attack, projectile, hideProjectile, -1);
        } else if (objects.thrown) {
            animationRegisterSetFid(projectile, objects.weaponFid, -1);
        }
    }

    // An attacker felled by his own attack keeps the pose _show_damage gave him. Otherwise a
    // shooter lowers the weapon, and a thrower draws the next unit or ends up standing with empty
    // hands.
    if ((attack->attackerFlags & (DAM_KNOCKED_OUT_OR_DOWN | DAM_DEAD)) == 0) {
        if (isThrow) {
            int code = replacement != nullptr ? weaponGetAnimationCode(replacement) : 0;
            if (code != 0) {
                animationRegisterTakeOutWeapon(attacker, code, -1);
            } else {
                animationRegisterSetFid(attacker,
                    buildFid(OBJ_TYPE_CRITTER, attacker->fid & FID_INDEX_MASK, ANIM_STAND, 0,
                        attacker->rotation + 1),
                    -1);
            }
        } else {
            animationRegisterAnimate(attacker, ANIM_UNPOINT, -1);
        }
    }

    if (reg_anim_end() == -1) {
        debugPrint("Something went wrong with a ranged attack sequence!\n");
        // Projectiles made for the shot and explosives are not handed back; only a plain thrown
        // weapon returns to its owner.
        bool destroy = objects.created || damageType == DAMAGE_TYPE_EXPLOSION || explosiveThrow;
        undoRangedAttack(attack, &objects, destroy);
        return -1;
    }
    return 0;
}

// Clears the animations of all involved before anything is queued, so a -2 from any of them
// refuses the attack with no sequence begun. The extras get their reactions only after the main
// sequence has been accepted.
int _action_attack(Attack *attack)
{
    if (reg_anim_clear(attack->attacker) == -2 || reg_anim_clear(attack->defender) == -2) {
        return -1;
    }
    for (int index = 0; index < attack->extrasLength; index++) {
        if (reg_anim_clear(attack->extras[index]) == -2) {
            return -1;
        }
    }

    int animation = critterGetAnimationForHitMode(attack->attacker, attack->hitMode);
    reg_anim_begin(ANIMATION_REQUEST_RESERVED);
    _register_priority(1);
    // Missing art counts as frame 0, so the delays worked out from it do not go negative.
    int actionFrame =
        critterActionFrame(attack->attacker, animation, fidWeaponCode(attack->attacker->fid), 0);
    animationRegisterRotateToTile(attack->attacker, attack->defender->tile);

    int rc;
    // Throwing is 18, below the first shot number 45, so it has to be named here or it would be
    // handled as a melee blow.
    if (animation != ANIM_THROW_ANIM && animation < ANIM_FIRE_SINGLE) {
        rc = actionMeleeAttack(attack, animation, actionFrame);
    } else {
        rc = actionRangedAttack(attack, animation, actionFrame);
    }
    if (rc == -1) {
        return -1;
    }
    _show_damage_extras(attack);
    return 0;
}

static int violenceLevel()
{
    return settings.preferences.violence_level;
}

// Asks for the art with the weapon in hand and the present rotation, so the answer for the same
// critter can change when it draws or drops a weapon.
static bool critterHasArt(Object *critter, int animation)
{
    return artExists(buildFid(OBJ_TYPE_CRITTER, critter->fid & FID_INDEX_MASK, animation,
        fidWeaponCode(critter->fid), critter->rotation + 1));
}

// A weapon's damage type comes from its prototype: keep a bad one off the tables' ends.
static int deathTableEntry(const int *table, int damageType)
{
    // Such a type is shown as type 0: animation 26 from the normal table or 25 from the bloody
    // one.
    if (damageType < 0 || damageType >= DAMAGE_TYPE_COUNT) {
        damageType = DAMAGE_TYPE_NORMAL;
    }
    return table[damageType];
}

// Chooses the fall by the two hexes the body would cover. Forward needs both free and the art for
// it, otherwise it becomes a fall back. A fall back with either hex taken turns forward when there
// is art for it. Other animations come back unchanged, so registerDeath can pass in any death.
int _pick_fall(Object *critter, int animation)
{
    int rotation;
    if (animation == ANIM_FALL_FRONT) {
        rotation = critter->rotation;
    } else if (animation == ANIM_FALL_BACK) {
        // A fall back covers the hexes behind the critter: one facing 1 has direction 4 checked.
        rotation = (critter->rotation + 3) % ROTATION_COUNT;
    } else {
        return animation;
    }

    int blocked = 0;
    for (int distance = 1; distance <= 2; distance++) {
        int tile = tileGetTileInDirection(critter->tile, rotation, distance);
        if (_obj_blocking_at(critter, tile, critter->elevation) != nullptr) {
            blocked++;
        }
    }
    if ((animation == ANIM_FALL_FRONT && blocked != 0)
        || (animation == ANIM_FALL_BACK && blocked == 0)) {
        return ANIM_FALL_BACK;
    }
    return critterHasArt(critter, ANIM_FALL_FRONT) ? ANIM_FALL_FRONT : ANIM_FALL_BACK;
}

// The walk out stops before a blocked hex, an exit grid or the grid's edge.
static bool knockbackStopsAt(Object *critter, int tile)
{
    return tileIsEdge(tile) || _obj_blocking_at(critter, tile, critter->elevation) != nullptr
        || isExitGridAt(tile, critter->elevation);
}

// Returns the hex the critter lands on, its own hex when it falls on the spot, or -1 with nothing
// queued when it cannot be knocked back. The animation goes in and out: 21 becomes 20 when the art
// is missing, and callers need the final value for what follows the fall.
int actionKnockdown(Object *critter, int *animation, int distance, int rotation, int delay)
{
    if (_critter_flag_check(critter->pid, CRITTER_FLAG_NO_KNOCKBACK)) {
        return -1;
    }
    if (*animation == ANIM_FALL_FRONT && !critterHasArt(critter, ANIM_FALL_FRONT)) {
        *animation = ANIM_FALL_BACK;
    }
    registerSound(critter, sfxBuildCharName(critter, *animation, 1), delay);

    if (distance > 0) {
        int landing = critter->tile;
        // At most 20 hexes. The walk keeps the last free one: with a distance of 5 and the third
        // hex blocked, the critter lands on the second.
        int steps = distance < KNOCKBACK_DISTANCE_MAX ? distance : KNOCKBACK_DISTANCE_MAX;
        for (int step = 1; step <= steps; step++) {
            int tile = tileGetTileInDirection(critter->tile, rotation, step);
            if (knockbackStopsAt(critter, tile)) {
                break;
            }
            landing = tile;
        }
        // When even the first hex is closed, the fall is played in place by the step after this
        // block.
        if (landing != critter->tile) {
            animationRegisterMoveToTileStraightAndWaitForComplete(
                critter, landing, critter->elevation, *animation, 0);
            return landing;
        }
    }
    animationRegisterAnimate(critter, *animation, 0);
    return critter->tile;
}

// After a fall back or forward the body settles into its lying pose when it has one.
static int registerLyingPose(Object *critter, int animation, int delay)
{
    if (violenceLevel() == 0 || (animation != ANIM_FALL_BACK && animation != ANIM_FALL_FRONT)) {
        return animation;
    }
    // A fall back (20) settles into 34 and a forward one (21) into 35. The pose returned is the
    // one the critter ends in, which registerDeath hands on.
    int lying = animation == ANIM_FALL_BACK ? ANIM_LIE_BACK : ANIM_LIE_FRONT;
    if (!critterHasArt(critter, lying)) {
        return animation;
    }
    animationRegisterAnimate(critter, lying, delay);
    return lying;
}

// The burning critter runs a few hexes in one random direction and burns down.
static int registerFireDance(Object *critter, int delay)
{
    registerSound(critter, sfxBuildCharName(critter, ANIM_FIRE_DANCE, 0), delay);
    bool light = explosionEmitsLight();
    // The light lasts for the first dance on the spot only; a step queued behind that dance puts
    // it out again.
    if (light) {
        animationRegisterSetLightIntensity(critter, 2, LIGHT_INTENSITY_MAX, 0);
    }
    animationRegisterAnimate(critter, ANIM_FIRE_DANCE, 0);
    if (light) {
        animationRegisterSetLightIntensity(critter, 0, 0, -1);
    }

    int distance = randomBetween(2, 5);
    int start = randomBetween(0, 5);
    int destination = -1;
    for (int turn = 0; start + turn <= ROTATION_COUNT && destination == -1; turn++) {
        int rotation = (2 * start + turn) % ROTATION_COUNT;
        // Tries the farthest hex first and works inward, so the run is as long as the way allows:
        // with a distance of 4 and something in the way of the last hex, it ends on the third.
        for (int step = distance; step >= 0; step--) {
            int tile = tileGetTileInDirection(critter->tile, rotation, step);
            if (isExitGridAt(tile, critter->elevation)) {
                continue;
            }
            Object *blocker = nullptr;
            _make_straight_path(critter, critter->tile, tile, nullptr, &blocker, 4);
            if (blocker == nullptr) {
                destination = tile;
                break;
            }
        }
    }
    // Hemmed in, it burns where it stands rather than turning to its own hex.
    if (destination != -1 && destination != critter->tile) {
        animationRegisterRotateToTile(critter, destination);
        animationRegisterMoveToTileStraight(
            critter, destination, critter->elevation, ANIM_FIRE_DANCE, 0);
    }

    registerSound(critter, sfxBuildCharName(critter, ANIM_BURNED_DOWN, 0), -1);
    animationRegisterAnimate(critter, ANIM_BURNED_DOWN, 0);
    return ANIM_BURNED_DOWN;
}

// How a dying critter's chosen animation is shown.
enum DeathRule {
    DEATH_PLAIN,  // a fall away from the blow
    DEATH_TRY,    // this animation when the art is there, else a plain fall
    DEATH_SIDE,   // a plain fall (20) from behind tries 21; anything else is tried
    DEATH_FALL,   // this animation, art known to be there
};

struct DeathChoice {
    DeathRule rule;
    int animation;
};

// The death animation by the attacker, the weapon, the damage and the violence setting.
static DeathChoice chooseDeath(
    Object *critter, int damage, Object *weapon, bool hitFromFront, int animation, Object *attacker)
{
    int violence = violenceLevel();
    // The centre object of actionExplode is known by this art. This case and the two after it come
    // first because the weapon's damage type and the damage limits play no part in them.
    if (attacker->fid == buildFid(OBJ_TYPE_MISC, MISC_ART_EXPLOSION, 0, 0, 0)) {
        if (violence > 2 && critterHasArt(critter, ANIM_BLOWN_UP)) {
            return { DEATH_FALL, ANIM_BLOWN_UP };
        }
        return { DEATH_PLAIN, 0 };
    }
    if (attacker->pid == PID_SPECIAL_ATTACKER) {
        if (violence > 2 && critterHasArt(critter, ANIM_BLOWN_APART)) {
            return { DEATH_FALL, ANIM_BLOWN_APART };
        }
        return { DEATH_PLAIN, 0 };
    }
    if (attacker->fid == FID_SCRIPTED_DAMAGE) {
        return violence > 2 ? DeathChoice { DEATH_TRY, animation } : DeathChoice { DEATH_PLAIN, 0 };
    }

    int damageType = weaponGetDamageType(attacker, weapon);
    // Normally 45 and 15. Weapon 159 makes them 15 and 5, and the player's perk 101 with type 2
    // makes both 1. The weapon perk then divides by 3: 15 and 5 become 5 and 1, while 1 becomes 0,
    // a limit that even no damage reaches.
    int high = DEATH_HIGH_THRESHOLD;
    int low = DEATH_LOW_THRESHOLD;
    if (weapon != nullptr && weapon->pid == PID_SPECIAL_WEAPON) {
        high = 15;
        low = 5;
        // With animation 45 and type 2 this weapon passes the hand-to-hand and single-shot cases
        // below and gets its death from the tables.
        animation = ANIM_FIRE_SINGLE;
        damageType = DAMAGE_TYPE_GORY;
    }
    if (attacker == gDude && damageType == DAMAGE_TYPE_GORY
        && perkGetRank(gDude, PERK_LASER_GORE) != 0) {
        high = 1;
        low = 1;
    }
    if (weapon != nullptr && weaponGetPerk(weapon) == PERK_WEAPON_GORE) {
        high /= 3;
        low /= 3;
    }
    bool gore = attacker == gDude && traitIsSelected(TRAIT_GORE);

    if (_critter_flag_check(critter->pid, CRITTER_FLAG_SPECIAL_DEATH)) {
        if (violence > 1 && critterHasArt(critter, ANIM_BLOWN_UP)) {
            return { DEATH_FALL, ANIM_BLOWN_UP };
        }
        return { DEATH_PLAIN, 0 };
    }
    // Hand-to-hand attacks and throws that do not explode end in a fall. The one exception is the
    // player with the trait at violence 3, for whom 23 is tried.
    if ((animation == ANIM_THROW_PUNCH && damageType == DAMAGE_TYPE_NORMAL)
        || animation == ANIM_KICK_LEG || animation == ANIM_THRUST || animation == ANIM_SWING
        || (animation == ANIM_THROW_ANIM && damageType != DAMAGE_TYPE_EXPLOSION)) {
        if (attacker == gDude && violence == 3 && gore) {
            return { DEATH_TRY, ANIM_BURST_DEATH };
        }
        return { DEATH_SIDE, ANIM_FALL_BACK };
    }
    if (animation == ANIM_FIRE_SINGLE && damageType == DAMAGE_TYPE_NORMAL) {
        if (violence == 3 && (damage >= high || gore)) {
            return { DEATH_TRY, ANIM_BURST_DEATH };
        }
        return { DEATH_SIDE, ANIM_FALL_BACK };
    }

    int normal = deathTableEntry(gNormalDeathAnimations, damageType);
    // Type 0 from a burst at violence 3 with the usual limits: 10 damage gives the fall 20, 30
    // gives 26 and 50 gives 25. Violence 2 stops at the normal table, and below that there is only
    // the fall. The trait lifts the damage limits but not the violence ones.
    if (violence < 2 || (damage < low && !gore)) {
        return { DEATH_SIDE, ANIM_FALL_BACK };
    }
    if (violence == 2 || (damage < high && !gore)) {
        return { DEATH_SIDE, normal };
    }
    int bloody = deathTableEntry(gMaximumBloodDeathAnimations, damageType);
    if (critterHasArt(critter, bloody)) {
        return { DEATH_SIDE, bloody };
    }
    // Only type 5, whose bloody entry is 20, gets past this test, and only for a critter without
    // art for 20.
    if (bloody != ANIM_FALL_BACK) {
        return { DEATH_SIDE, normal };
    }
    if (hitFromFront) {
        return { DEATH_TRY, ANIM_FALL_BACK };
    }
    if (critterHasArt(critter, ANIM_FALL_FRONT)) {
        return { DEATH_TRY, ANIM_FALL_FRONT };
    }
    return { DEATH_SIDE, normal };
}

// Registers the chosen death; the animation the critter ends with.
static int registerDeath(Object *critter, int damage, Object *weapon, bool hitFromFront,
    int knockback, int rotation, int animation, Object *attacker, int delay)
{
    // The rule is narrowed step by step until it is a plain or a known fall. A shot from behind
    // for 10 damage gives the side rule with 20, which turns into a try of 21; without that art it
    // becomes plain and ends as 20 after all.
    DeathChoice choice = chooseDeath(critter, damage, weapon, hitFromFront, animation, attacker);
    if (choice.rule == DEATH_SIDE) {
        choice.rule = DEATH_TRY;
        if (choice.animation == ANIM_FALL_BACK && !hitFromFront) {
            choice.animation = ANIM_FALL_FRONT;
        }
    }
    if (choice.rule == DEATH_TRY) {
        if (!critterHasArt(critter, choice.animation)) {
            choice.rule = DEATH_PLAIN;
        } else if (choice.animation == ANIM_FIRE_DANCE) {
            // Returns at once, as the fire dance brings its own movement and its own end; neither
            // the knockback nor a lying pose applies to it.
            return registerFireDance(critter, delay);
        } else {
            choice.rule = DEATH_FALL;
        }
    }
    int death = choice.animation;
    if (choice.rule == DEATH_PLAIN) {
        death = hitFromFront || !critterHasArt(critter, ANIM_FALL_FRONT) ? ANIM_FALL_BACK
                                                                         : ANIM_FALL_FRONT;
    }

    bool fall = death == ANIM_FALL_BACK || death == ANIM_FALL_FRONT;
    // Only a body that falls whole is thrown back; the other deaths play on the spot, however
    // strong the blow.
    if (knockback > 0 && fall) {
        actionKnockdown(critter, &death, knockback, rotation, delay);
        return registerLyingPose(critter, death, -1);
    }
    registerSound(critter, sfxBuildCharName(critter, death, 3), delay);
    // The result is stored because the lying pose must match the way the body really falls.
    death = _pick_fall(critter, death);
    animationRegisterAnimate(critter, death, 0);
    return registerLyingPose(critter, death, -1);
}

// A weapon that fails its wielder. An exploding one is destroyed by a forced step of its own:
// a forced hide would free it before the forced drop had taken it out of the hands.
static void registerWeaponEffects(Object *critter, Object *weapon, int flags)
{
    if (weapon == nullptr) {
        return;
    }
    // At most one effect is queued, in the order explode, destroy, drop: flags with both 0x1000
    // and 0x4000 give only the explosion, which drops the weapon itself first.
    if ((flags & DAM_EXPLODE_WEAPON) != 0) {
        animationRegisterCallbackForced(critter, weapon, animationObjectCallback<_obj_drop>, -1);
        animationRegisterSetFid(weapon, buildFid(OBJ_TYPE_MISC, MISC_ART_EXPLOSION, 0, 0, 0), 0);
        animationRegisterAnimateAndHide(weapon, ANIM_STAND, 0);
        registerSound(weapon, sfxBuildWeaponName(4, weapon, 2, critter), 0);
        animationRegisterCallbackForced(critter, weapon, _internal_destroy, -1);
    } else if ((flags & DAM_DESTROY_WEAPON) != 0) {
        animationRegisterCallbackForced(critter, weapon, _internal_destroy, -1);
    } else if ((flags & DAM_DROP_WEAPON) != 0) {
        animationRegisterCallbackForced(critter, weapon, animationObjectCallback<_obj_drop>, -1);
    }
}

// A blow that does not kill: a fall, flames, a knockback or a flinch.
static void registerHurt(
    Object *critter, int flags, bool hitFromFront, int knockback, int rotation, int delay)
{
    int fall = hitFromFront ? ANIM_FALL_BACK : ANIM_FALL_FRONT;
    // The effects do not add up: the first that applies decides. A burning critter that is also
    // knocked down only falls, and one on fire is not thrown back.
    if ((flags & DAM_KNOCKED_OUT_OR_DOWN) != 0) {
        registerSound(critter, sfxBuildCharName(critter, fall, 0), delay);
        if (knockback > 0) {
            actionKnockdown(critter, &fall, knockback, rotation, 0);
        } else {
            animationRegisterAnimate(critter, _pick_fall(critter, fall), 0);
        }
    } else if ((flags & DAM_ON_FIRE) != 0 && critterHasArt(critter, ANIM_FIRE_DANCE)) {
        animationRegisterAnimate(critter, ANIM_FIRE_DANCE, delay);
        // The critter lives on, so after the flames it goes back to its standing art with the
        // weapon it holds.
        animationRegisterSetFid(critter,
            buildFid(OBJ_TYPE_CRITTER, critter->fid & FID_INDEX_MASK, ANIM_STAND,
                fidWeaponCode(critter->fid), critter->rotation + 1),
            -1);
    } else if (knockback > 0) {
        // actionKnockdown may change the fall to 20 when there is no art for 21, so the way to get
        // up is chosen from its final value: 37 after 20, 36 after 21.
        actionKnockdown(critter, &fall, knockback, rotation, delay);
        animationRegisterAnimate(
            critter, fall == ANIM_FALL_BACK ? ANIM_PRONE_TO_STANDING : ANIM_BACK_TO_STANDING, -1);
    } else {
        // A critter without art for a hit from behind shows the one from the front.
        int flinch = !hitFromFront && critterHasArt(critter, ANIM_HIT_FROM_BACK)
            ? ANIM_HIT_FROM_BACK
            : ANIM_HIT_FROM_FRONT;
        registerSound(critter, sfxBuildCharName(critter, flinch, 0), delay);
        animationRegisterAnimate(critter, flinch, 0);
    }
}

// Chooses between no reaction, a hurt and a death for one critter, in a sequence the caller has
// opened and will close. A death ends with a forced _show_death step that receives the final
// animation as a number in its pointer argument. The result is 0 in each case.
int _show_damage_to_object(Object *critter, int damage, int flags, Object *weapon,
    bool hitFromFront, int knockback, int rotation, int animation, Object *attacker, int delay)
{
    if (_critter_flag_check(critter->pid, CRITTER_FLAG_NO_KNOCKBACK)) {
        // Cleared here because actionKnockdown refuses such a critter with -1 and queues nothing,
        // which would leave it without any reaction.
        knockback = 0;
    }
    bool dying = (flags & DAM_DEAD) != 0;
    int death;
    if (_critter_is_prone(critter)) {
        // A critter on the ground is animated again only when it is still alive and this blow
        // kills it.
        if (!dying || (critter->data.critter.results & DAM_DEAD) != 0) {
            return 0;
        }
        // The pose it already has is treated as its fall: lying in 20 or 21 it can settle into 34
        // or 35, and any other pose is kept.
        death = registerLyingPose(critter, fidAnimation(critter->fid), delay);
    } else if (!dying) {
        registerHurt(critter, flags, hitFromFront, knockback, rotation, delay);
        registerWeaponEffects(critter, weapon, flags);
        return 0;
    } else {
        death = registerDeath(
            critter, damage, weapon, hitFromFront, knockback, rotation, animation, attacker, delay);
    }
    registerWeaponEffects(critter, weapon, flags);
    animationRegisterCallbackForced(critter, (void *)(intptr_t)death, _show_death, -1);
    return 0;
}

static bool isCritterObject(Object *object)
{
    return object != nullptr && isCritter(object);
}

// The attack animation the victims react to; scripted damage brings its own.
static int attackAnimation(Attack *attack, int animation)
{
    if (attack->attacker->fid == FID_SCRIPTED_DAMAGE) {
        return animation;
    }
    return critterGetAnimationForHitMode(attack->attacker, attack->hitMode);
}

// Queues into the caller's open sequence. The animation argument counts only for scripted damage;
// otherwise the victims react to the animation of the attacker's hit mode.
int _show_damage(Attack *attack, int animation, int delay)
{
    // One ping for each critter among the extras. The first takes over the delay, so the later
    // pings and the defender's reaction do not wait that long again.
    for (int index = 0; index < attack->extrasLength; index++) {
        if (isCritterObject(attack->extras[index])) {
            animationRegisterPing(ANIMATION_REQUEST_RESERVED, delay);
            delay = 0;
        }
    }

    Object *attacker = attack->attacker;
    Object *defender = attack->defender;
    int reaction = attackAnimation(attack, animation);
    int flags = attack->attackerFlags;
    // Only a hit on a critter is shown; a door or wall as defender has no reaction here.
    if ((flags & DAM_HIT) != 0 && isCritterObject(defender)) {
        _show_damage_to_object(defender, attack->defenderDamage, attack->defenderFlags,
            attack->weapon, _is_hit_from_front(attacker, defender), attack->defenderKnockback,
            tileGetRotationTo(attacker->tile, defender->tile), reaction, attacker, delay);
    }
    // The attacker suffers either by a hit that also hurts him or by a miss with DAM_MISS or
    // DAM_BACKWASH. He is then treated as struck from the front, with no knockback.
    bool hurtSelf = (flags & DAM_HURT_SELF) != 0 && (flags & DAM_HIT) != 0;
    bool missed = (flags & DAM_HIT) == 0 && (flags & (DAM_MISS | DAM_BACKWASH)) != 0;
    if (hurtSelf || missed) {
        _show_damage_to_object(attacker, attack->attackerDamage, flags, attack->weapon, true, 0, 0,
            reaction, attacker, -1);
    }
    return 0;
}

// Gives each critter among the extras a sequence of its own. The same critter test as in the ping
// loop of _show_damage keeps the number of sequences equal to the number of pings.
int _show_damage_extras(Attack *attack)
{
    Object *attacker = attack->attacker;
    int reaction = critterGetAnimationForHitMode(attacker, attack->hitMode);
    for (int index = 0; index < attack->extrasLength; index++) {
        Object *extra = attack->extras[index];
        if (!isCritterObject(extra)) {
            continue;
        }
        reg_anim_begin(ANIMATION_REQUEST_RESERVED);
        _register_priority(1);
        _show_damage_to_object(extra, attack->extrasDamage[index], attack->extrasFlags[index],
            attack->weapon, _is_hit_from_front(attacker, extra), attack->extrasKnockback[index],
            tileGetRotationTo(attacker->tile, extra->tile), reaction, attacker, 0);
        reg_anim_end();
    }
    return 0;
}

// The last step of a death: the body stops blocking its hex, is laid flat and loses its outline,
// and one refresh then covers everything that changed.
int _show_death(void *target, void *animation)
{
    Object *critter = (Object *)target;
    Rect rect;
    // Taken before the changes, so that the area the critter covered until now is redrawn too.
    objectGetRect(critter, &rect);
    Rect changed;
    if (!_critter_flag_check(critter->pid, CRITTER_FLAG_NO_FLATTEN)) {
        critter->flags |= OBJECT_NO_BLOCK;
        // The call toggles, so a body that is already flat must not go through it or it would be
        // raised again.
        if ((critter->flags & OBJECT_FLAT) == 0 && _obj_toggle_flat(critter, &changed) == 0) {
            rectUnion(&rect, &changed, &rect);
        }
    }
    if (objectDisableOutline(critter, &changed) == 0) {
        rectUnion(&rect, &changed, &rect);
    }
    int death = (int)(intptr_t)animation;
    // Deaths 30 and 31 spread the inventory on the critter's hex, unless its prototype flags
    // forbid it. After any other death the items stay with the body.
    if ((death == ANIM_BLOWN_APART || death == ANIM_BLOWN_UP)
        && !_critter_flag_check(critter->pid, CRITTER_FLAG_SPECIAL_DEATH | CRITTER_FLAG_NO_DROP)) {
        itemDropAll(critter, critter->tile);
    }
    tileWindowRefreshRect(&rect, critter->elevation);
    return 0;
}

int _internal_destroy(void *critter, void *weapon)
{
    (void)critter;
    _obj_destroy((Object *)weapon);
    return 0;
}

int hideProjectile(void *attack, void *projectile)
{
    (void)attack;
    Object *object = (Object *)projectile;
    if (object == nullptr) {
        return 0;
    }
    Rect rect;
    if (objectHide(object, &rect) == 0) {
        tileWindowRefreshRect(&rect, object->elevation);
    }
    // The object is hidden, not destroyed, so it stays on the map; the flag keeps it out of a
    // saved game.
    object->flags |= OBJECT_NOT_SAVED;
    return 0;
}

// The objects made for an explosion or scripted damage: freed by a forced step of their own
// after the report, since a forced hide would free them before the forced report reads them.
static int destroyTemporaryObject(void *object, void *ignored)
{
    (void)ignored;
    Object *temporary = (Object *)object;
    // Read first, since the object is gone when the refresh needs its elevation.
    int elevation = temporary->elevation;
    Rect rect;
    if (objectDestroy(temporary, &rect) == 0) {
        tileWindowRefreshRect(&rect, elevation);
    }
    return 0;
}

// A hidden object that is not saved with the map; null when it cannot be made.
static Object *createTemporaryObject(int fid, int tile, int elevation)
{
    Object *object;
    if (objectCreateWithFidPid(&object, fid, -1) == -1) {
        return nullptr;
    }
    object->flags |= OBJECT_HIDDEN | OBJECT_NOT_SAVED;
    if (objectSetLocation(object, tile, elevation, nullptr) == -1) {
        // An object that could not be placed would be left with nobody holding it, so it is
        // destroyed before null is returned.
        objectDestroy(object, nullptr);
        return nullptr;
    }
    return object;
}

static bool placeIsOnMap(int tile, int elevation)
{
    return tile >= 0 && tile < HEX_GRID_SIZE && elevation >= 0 && elevation < ELEVATION_COUNT;
}

// An explosion's roll less the victim's explosion threshold and resistance, never below 0.
static int explosionDamage(Object *victim, int minDamage, int maxDamage)
{
    // A roll of 50 against threshold 10 leaves 40; resistance 20 takes off another 8 and the
    // result is 32. A roll below the threshold skips the resistance and ends as 0.
    int damage =
        randomBetween(minDamage, maxDamage) - critterGetStat(victim, STAT_EXPLOSION_THRESHOLD);
    if (damage > 0) {
        damage -= damage * critterGetStat(victim, STAT_EXPLOSION_RESISTANCE) / 100;
    }
    return damage > 0 ? damage : 0;
}

// One hex for each full 10 points: 32 damage gives 3 hexes and 9 gives none. An object that covers
// several hexes is not moved.
static int explosionKnockback(Object *victim, int damage)
{
    return (victim->flags & OBJECT_MULTI_HEX) != 0 ? 0 : damage / 10;
}

// Also takes an array that was only partly filled, since actionExplode starts it with nulls. Each
// entry is nulled once destroyed, so a second call finds nothing to do.
static void destroyExplosionObjects(Object **objects)
{
    for (int index = 0; index < EXPLOSION_OBJECT_COUNT; index++) {
        if (objects[index] != nullptr) {
            objectDestroy(objects[index], nullptr);
            objects[index] = nullptr;
        }
    }
}

// The centre and one object on each neighbour hex; false (none left) when one cannot be made.
static bool createExplosionObjects(int tile, int elevation, Object **objects)
{
    int fid = buildFid(OBJ_TYPE_MISC, MISC_ART_EXPLOSION, 0, 0, 0);
    for (int index = 0; index < EXPLOSION_OBJECT_COUNT; index++) {
        // Index 0 is the centre; 1 to 6 stand on the neighbours in directions 0 to 5.
        int place = index == 0 ? tile : tileGetTileInDirection(tile, index - 1, 1);
        objects[index] = createTemporaryObject(fid, place, elevation);
        if (objects[index] == nullptr) {
            destroyExplosionObjects(objects);
            return false;
        }
    }
    return true;
}

// The defender and the extras of an explosion, with whether each was dead before it.
struct ExplosionVictims {
    // Room for the defender and a full extras array, so noting the victims cannot run past the end
    // while extrasLength fits the Attack.
    static constexpr int CAPACITY = 1 + sizeof(Attack::extras) / sizeof(Attack::extras[0]);
    Object *critters[CAPACITY];
    bool wasDead[CAPACITY];
    int count = 0;
};

// Has to run before anything kills the victims: reportExplosion pays experience only for those
// alive at this moment and dead afterwards.
static void noteExplosionVictims(Attack *attack, ExplosionVictims *victims)
{
    victims->count = 0;
    if (attack->defender != nullptr) {
        victims->critters[victims->count] = attack->defender;
        victims->wasDead[victims->count++] = critterIsDead(attack->defender);
    }
    for (int index = 0; index < attack->extrasLength; index++) {
        victims->critters[victims->count] = attack->extras[index];
        victims->wasDead[victims->count++] = critterIsDead(attack->extras[index]);
    }
}

// The common end of both kinds of explosion. It applies the damage, names the source as the one
// who hit the survivors, frees the attack and gives the interface back, so the caller must not
// touch the attack afterwards.
static void reportExplosion(Attack *attack, Object *source, const ExplosionVictims &victims)
{
    attackComputeDeathFlags(attack);
    _combat_display(attack);
    _apply_damage(attack, false);

    int experience = 0;
    if (source != nullptr) {
        Object *hurt = nullptr;
        for (int index = 0; index < victims.count; index++) {
            Object *victim = victims.critters[index];
            // A source caught in his own explosion neither blames himself nor earns experience for
            // it.
            if (victim == source) {
                continue;
            }
            if (!critterIsDead(victim)) {
                _critter_set_who_hit_me(victim, source);
                if (hurt == nullptr) {
                    hurt = victim;
                }
            } else if (!victims.wasDead[index] && source == gDude) {
                experience += critterGetExp(victim);
            }
        }
        // One fight is requested, with the first survivor attacking the source, and none while a
        // fight is already on.
        if (hurt != nullptr && !inCombat()) {
            CombatStartData data = {};
            data.attacker = hurt;
            data.defender = source;
            data.minDamage = 0;
            data.maxDamage = INT_MAX;
            scriptsRequestCombat(&data);
        }
    }

    internal_free(attack);
    gameUiEnable();
    if (source == gDude) {
        _combat_give_exps(experience);
    }
}

// The sequence of an animated explosion; the result of reg_anim_end.
static int registerExplosion(Attack *attack, Object **objects, Object *source)
{
    Object *centre = objects[0];
    reg_anim_begin(ANIMATION_REQUEST_RESERVED);
    _register_priority(1);
    registerSound(centre, "whn1xxx1", 0);
    animationRegisterUnsetFlag(centre, OBJECT_HIDDEN, 0);
    animationRegisterAnimateAndHide(centre, ANIM_STAND, -1);
    _show_damage(attack, ANIM_STAND, 1);
    for (int index = 1; index < EXPLOSION_OBJECT_COUNT; index++) {
        animationRegisterUnsetFlag(objects[index], OBJECT_HIDDEN, 0);
        animationRegisterAnimateAndHide(objects[index], ANIM_STAND, 0);
    }
    // The order from here on matters. The scenery step still uses the centre and the report reads
    // the attack whose attacker it is, so the seven objects are destroyed after both. Clearing the
    // running flag comes last.
    animationRegisterCallbackForced(
        centre, nullptr, animationObjectCallback<_combat_explode_scenery>, -1);
    animationRegisterCallbackForced(attack, source, _report_explosion, -1);
    for (int index = 0; index < EXPLOSION_OBJECT_COUNT; index++) {
        animationRegisterCallbackForced(objects[index], nullptr, destroyTemporaryObject, -1);
    }
    animationRegisterCallbackForced(nullptr, nullptr, _finished_explosion, -1);
    return reg_anim_end();
}

// Makes the blast objects and an Attack with the centre as attacker, works out the damage of each
// victim, and then applies it at once or through a sequence. Returns 0 on success, -2 while
// another animated explosion runs, and -1 for a place off the map or when memory, objects or the
// sequence fail.
int actionExplode(
    int tile, int elevation, int minDamage, int maxDamage, Object *source, bool animated)
{
    if (gActionExplodeSeamProc != nullptr) {
        return gActionExplodeSeamProc(tile, elevation, minDamage, maxDamage, source, animated);
    }
    if (!placeIsOnMap(tile, elevation)) {
        debugPrint("action_explode: no hex %d on elevation %d\n", tile, elevation);
        return -1;
    }
    if (animated && _action_in_explode) {
        return -2;
    }
    Attack *attack = (Attack *)internal_malloc(sizeof(*attack));
    if (attack == nullptr) {
        return -1;
    }
    Object *objects[EXPLOSION_OBJECT_COUNT] = {};
    if (!createExplosionObjects(tile, elevation, objects)) {
        internal_free(attack);
        return -1;
    }
    Object *centre = objects[0];

    Object *target = _obj_blocking_at(nullptr, tile, elevation);
    // Only a living critter on the centre hex becomes the defender; with a corpse, a door or
    // nothing there, the attack goes on without one.
    if (isCritterObject(target) && !critterIsDead(target)) {
        attackInit(attack, centre, target, HIT_MODE_PUNCH, 3);
        attack->tile = tile;
        attack->attackerFlags = DAM_HIT;
        gameUiDisable(1);
        if (reg_anim_clear(target) == -2) {
            debugPrint("Cannot clear target's animation for action_explode!\n");
        }
        attack->defenderDamage = explosionDamage(target, minDamage, maxDamage);
        attack->defenderKnockback = explosionKnockback(target, attack->defenderDamage);
    } else {
        attackInit(attack, centre, nullptr, HIT_MODE_PUNCH, 3);
        attack->tile = tile;
    }

    // Finds the extras around the hex. Their damage is rolled one by one in the loop below, so two
    // victims of one blast can lose different amounts.
    _compute_explosion_on_extras(attack, false, false, true);
    for (int index = 0; index < attack->extrasLength; index++) {
        Object *extra = attack->extras[index];
        if (reg_anim_clear(extra) == -2) {
            debugPrint("Cannot clear extra's animation for action_explode!\n");
        }
        attack->extrasDamage[index] = explosionDamage(extra, minDamage, maxDamage);
        attack->extrasKnockback[index] = explosionKnockback(extra, attack->extrasDamage[index]);
    }
    attackComputeDeathFlags(attack);

    if (!animated) {
        // Those killed at once still count as this explosion's kills.
        ExplosionVictims victims;
        noteExplosionVictims(attack, &victims);
        if (attack->defender != nullptr && (attack->defenderFlags & DAM_DEAD) != 0) {
            critterKill(attack->defender, -1, false);
        }
        for (int index = 0; index < attack->extrasLength; index++) {
            if ((attack->extrasFlags[index] & DAM_DEAD) != 0) {
                critterKill(attack->extras[index], -1, false);
            }
        }
        reportExplosion(attack, source, victims);
        // The report has freed the attack, but the centre is still needed here, so the objects are
        // destroyed only afterwards.
        _combat_explode_scenery(centre, nullptr);
        destroyExplosionObjects(objects);
        return 0;
    }

    // Set before registering, because a sequence that fails at once may already run the step that
    // clears it; setting it later would leave it on for good.
    _action_in_explode = true;
    if (registerExplosion(attack, objects, source) == -1) {
        // No report will come for a refused sequence, so the flag, the objects, the attack and the
        // interface are put right here.
        _action_in_explode = false;
        destroyExplosionObjects(objects);
        internal_free(attack);
        gameUiEnable();
        return -1;
    }
    // A sequence whose every animation failed at once has already reported and freed the attack.
    if (_action_in_explode) {
        _show_damage_extras(attack);
    }
    return 0;
}

// The forced step of an animated explosion. The victims are noted only now, when the damage is
// still to be applied, so one who died by other means while the sequence played earns nothing.
int _report_explosion(void *attack, void *source)
{
    ExplosionVictims victims;
    noteExplosionVictims((Attack *)attack, &victims);
    reportExplosion((Attack *)attack, (Object *)source, victims);
    return 0;
}

int _finished_explosion(void *ignored1, void *ignored2)
{
    (void)ignored1;
    (void)ignored2;
    _action_in_explode = false;
    return 0;
}

bool _action_explode_running()
{
    return _action_in_explode;
}

// While a proc is set it replaces actionExplode completely, including its checks of the place and
// the running flag; null brings the real one back.
void actionSetExplodeSeamProc(ActionExplodeSeamProc *proc)
{
    gActionExplodeSeamProc = proc;
}

void actionSetExplodeRunningSeam(bool running)
{
    _action_in_explode = running;
}

// Once the sequence of a scripted damage is accepted, this step owns the attack: it applies the
// damage and frees it, so actionDamage leaves it alone.
int _report_dmg(void *attackArg, void *ignored)
{
    (void)ignored;
    Attack *attack = (Attack *)attackArg;
    _combat_display(attack);
    _apply_damage(attack, false);
    internal_free(attack);
    gameUiEnable();
    return 0;
}

// What scripted damage leaves after the target's threshold and resistance to its type.
static int scriptedDamage(Object *target, int minDamage, int maxDamage, int damageType)
{
    // A roll of 20 against threshold 4 leaves 16; resistance 25 takes off 4 and the result is 12.
    // A roll of 4 or less ends at 0 before the resistance is asked for.
    int damage = randomBetween(minDamage, maxDamage)
        - critterGetStat(target, STAT_DAMAGE_THRESHOLD + damageType);
    if (damage <= 0) {
        return 0;
    }
    damage -= damage * critterGetStat(target, STAT_DAMAGE_RESISTANCE + damageType) / 100;
    return damage > 0 ? damage : 0;
}

// Harms what blocks the hex without a real attacker. A temporary object with FID_SCRIPTED_DAMAGE
// takes that role, and attackAnimation and chooseDeath know it by this art. A bad type or place is
// logged and nothing else happens.
void actionDamage(int tile, int elevation, int minDamage, int maxDamage, int damageType,
    bool animated, bool bypassArmor)
{
    // The type indexes the death tables and the stats 17 + type and 24 + type.
    if (damageType < 0 || damageType >= DAMAGE_TYPE_COUNT) {
        debugPrint("action_damage: no damage type %d\n", damageType);
        return;
    }
    if (!placeIsOnMap(tile, elevation)) {
        debugPrint("action_damage: no hex %d on elevation %d\n", tile, elevation);
        return;
    }
    Attack *attack = (Attack *)internal_malloc(sizeof(*attack));
    if (attack == nullptr) {
        return;
    }
    Object *object = createTemporaryObject(FID_SCRIPTED_DAMAGE, tile, elevation);
    if (object == nullptr) {
        internal_free(attack);
        return;
    }

    // May be null on an empty hex; the attack is then still played and reported, with nobody hurt.
    Object *target = _obj_blocking_at(nullptr, tile, elevation);
    attackInit(attack, object, target, HIT_MODE_PUNCH, 3);
    attack->attackerFlags = DAM_HIT;
    attack->tile = tile;
    gameUiDisable(1);
    if (target != nullptr) {
        reg_anim_clear(target);
        // Skips the roll as well as threshold and resistance: the target takes exactly maxDamage
        // and is not thrown back.
        if (bypassArmor) {
            attack->defenderDamage = maxDamage;
            attack->defenderKnockback = 0;
        } else {
            attack->defenderDamage = scriptedDamage(target, minDamage, maxDamage, damageType);
            // Only a target of one hex, without the no-knockback flag, is thrown, and not by
            // damage type 4. 37 points then give 3 hexes.
            bool knocked = !_critter_flag_check(target->pid, CRITTER_FLAG_NO_KNOCKBACK)
                && (target->flags & OBJECT_MULTI_HEX) == 0
                && damageType != DAMAGE_TYPE_NO_KNOCKBACK;
            attack->defenderKnockback = knocked ? attack->defenderDamage / 10 : 0;
        }
    }
    attackComputeDeathFlags(attack);

    if (!animated) {
        if (target != nullptr && (attack->defenderFlags & DAM_DEAD) != 0) {
            critterKill(target, -1, true);
        }
        _combat_display(attack);
        _apply_damage(attack, false);
        internal_free(attack);
        gameUiEnable();
        // The object is the attack's attacker, so it has to last until the damage has been
        // displayed and applied.
        destroyTemporaryObject(object, nullptr);
        return;
    }

    reg_anim_begin(ANIMATION_REQUEST_RESERVED);
    registerSound(object, "whc1xxx1", 0);
    // The bloody table's entry serves as the attack animation: attackAnimation hands it on, and
    // above violence 2 chooseDeath tries it for the death. Type 0 thus dies with 25 when the art
    // is there.
    _show_damage(attack, gMaximumBloodDeathAnimations[damageType], 0);
    animationRegisterCallbackForced(attack, nullptr, _report_dmg, 0);
    animationRegisterCallbackForced(object, nullptr, destroyTemporaryObject, -1);
    // An accepted sequence frees the attack and the object through its two forced steps; only a
    // refused one leaves them to be freed here.
    if (reg_anim_end() == -1) {
        destroyTemporaryObject(object, nullptr);
        internal_free(attack);
    }
    gameUiEnable();
}
