#include "actions.h"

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
#include "message.h"
#include "object.h"
#include "party_member.h"
#include "proto.h"
#include "proto_instance.h"
#include "scripts.h"
#include "skill.h"
#include "text_object.h"
#include "tile.h"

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
static constexpr int DAM_MISS = 0x200;  // the 0x200 half of a hit-or-miss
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

static ActionExplodeSeamProc *gActionExplodeSeamProc;
static bool gActionExplodeRunningSeam;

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

static void showTooFar(Object *critter)
{
    if (critter == gDude) {
        showMessage(&gMiscMessageList, MISC_MESSAGE_TOO_FAR);
    }
}

int _is_next_to(Object *actor, Object *target)
{
    if (objectGetDistanceBetween(actor, target) <= 1) {
        return 0;
    }
    showTooFar(target);
    return -1;
}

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

static int registerApCostCheck(Object *user, Object *target)
{
    return animationRegisterCallback(user, target, (AnimationCallback *)_check_scenery_ap_cost, -1);
}

// Begins the sequence and brings the actor next to the target; outside combat `moves` false
// keeps him where he is (the player tending himself).
static void registerApproach(Object *actor, Object *target, bool moves = true)
{
    if (actor == gDude && walksOrRuns(actor)) {
        reg_anim_clear(actor);
    }
    if (inCombat()) {
        reg_anim_begin(ANIMATION_REQUEST_RESERVED);
        animationRegisterMoveToObject(actor, target, actor->data.critter.ap, 0);
    } else {
        reg_anim_begin(actor == gDude ? ANIMATION_REQUEST_RESERVED : 1);
        if (moves && objectGetDistanceBetween(actor, target) <= WALK_DISTANCE_MAX) {
            animationRegisterMoveToObject(actor, target, -1, 0);
        } else if (moves) {
            animationRegisterRunToObject(actor, target, -1, 0);
        }
    }
    animationRegisterCallbackForced(actor, target, (AnimationCallback *)_is_next_to, -1);
}

static void registerPutAway(Object *actor, int delay)
{
    if (fidWeaponCode(actor->fid) != 0) {
        animationRegisterPlaySoundEffect(actor, sfxBuildCharName(actor, ANIM_PUT_AWAY, 0), -1);
        animationRegisterAnimate(actor, ANIM_PUT_AWAY, delay);
    }
}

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
    if (!inCombat() && user != gDude) {
        options = 1 | ANIMATION_REQUEST_NO_STAND;
    }
    reg_anim_begin(options);

    int tile = tileGetTileInDirection(ladder->tile, 2, 1);
    int actionPoints = user->data.critter.ap;
    if (inCombat() && actionPoints != -1) {
        animationRegisterMoveToTile(user, tile, ladder->elevation, actionPoints, 0);
    } else if (objectGetDistanceBetween(user, ladder) > WALK_DISTANCE_MAX) {
        animationRegisterRunToTile(user, tile, ladder->elevation, -1, 0);
    } else {
        animationRegisterMoveToTile(user, tile, ladder->elevation, -1, 0);
    }
    animationRegisterCallbackForced(user, ladder, (AnimationCallback *)_is_next_to, -1);
    animationRegisterRotateToTile(user, ladder->tile);
    animationRegisterCallbackForced(user, ladder, (AnimationCallback *)_check_scenery_ap_cost, -1);

    int weaponCode = fidWeaponCode(user->fid);
    registerPutAway(user, 0);
    animationRegisterPlaySoundEffect(user, sfxBuildCharName(user, ANIM_CLIMB_LADDER, 0), -1);
    animationRegisterAnimate(user, ANIM_CLIMB_LADDER, -1);
    animationRegisterCallback(user, ladder, (AnimationCallback *)_obj_use, -1);
    registerTakeOut(user, weaponCode);
    return reg_anim_end();
}

int _action_use_an_item_on_object(Object *user, Object *target, Object *item)
{
    Proto *proto = nullptr;
    if (pidType(target->pid) == OBJ_TYPE_SCENERY) {
        if (protoGetProto(target->pid, &proto) == -1) {
            return -1;
        }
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
        animationRegisterCallback3(user, target, item, (AnimationCallback3 *)_obj_use_item_on, -1);
    } else if (proto == nullptr || proto->scenery.type != SCENERY_TYPE_STAIRS) {
        animationRegisterAnimate(user, handAnimation(target), -1);
        animationRegisterCallback(user, target, (AnimationCallback *)_obj_use, -1);
    } else {
        animationRegisterCallback(user, target, (AnimationCallback *)_obj_use, -1);
    }
    registerTakeOut(user, weaponCode);
    return reg_anim_end();
}

int _action_use_an_object(Object *user, Object *target)
{
    return _action_use_an_item_on_object(user, target, nullptr);
}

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
        int frame = critterActionFrame(picker, ANIM_PICK_UP, fidWeaponCode(picker->fid), -1);
        char name[16];
        if (artCopyFileName(OBJ_TYPE_ITEM, item->fid & FID_INDEX_MASK, name) == 0) {
            animationRegisterPlaySoundEffect(item, name, frame);
        }
        animationRegisterCallback(picker, item, (AnimationCallback *)_obj_pickup, frame);
    } else {
        int weaponCode = fidWeaponCode(picker->fid);
        registerPutAway(picker, -1);
        int animation = (proto->item.data.container.openFlags & CONTAINER_OPEN_LOW_HAND) != 0
            ? ANIM_PICK_UP
            : ANIM_USE;
        animationRegisterAnimate(picker, animation, 0);
        int frame = critterActionFrame(picker, animation, 0, -1);
        int containerFrame = item->frame;
        if (containerFrame != 1) {
            animationRegisterCallback(picker, item, (AnimationCallback *)_obj_use_container, frame);
        }
        registerTakeOut(picker, weaponCode);
        if (containerFrame == 0 || containerFrame == 1) {
            animationRegisterCallback(picker, item, (AnimationCallback *)scriptsRequestLooting, -1);
        }
    }
    return reg_anim_end();
}

int _action_loot_container(Object *looter, Object *target)
{
    Proto *proto;
    if (fidType(target->fid) != OBJ_TYPE_CRITTER || protoGetProto(target->pid, &proto) == -1
        || (proto->critter.data.flags & CRITTER_FLAG_NO_STEAL) != 0) {
        return -1;
    }
    registerApproach(looter, target);
    registerApCostCheck(looter, target);
    animationRegisterCallback(looter, target, (AnimationCallback *)scriptsRequestLooting, -1);
    return reg_anim_end();
}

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
            if (killType == SKILL_SCIENCE_ALLOWED_KILL_TYPE
                || (skill == SKILL_REPAIR && killType == SKILL_REPAIR_ALLOWED_KILL_TYPE)) {
                return true;
            }
            int scienceOnCritters = 0;
            configGetInt(
                &gKorvaConfig, KORVA_CONFIG_MISC_KEY, "ScienceOnCritters", &scienceOnCritters);
            return scienceOnCritters == 2 || (scienceOnCritters == 1 && target == gDude);
        }
        default:
            return true;
    }
}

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
    Object *member = partyMemberGetBestInSkill(skill);
    if (member == nullptr || member == gDude || skill == SKILL_STEAL
        || partyMemberGetBestSkill(member) != skill) {
        return gDude;
    }
    if (walksOrRuns(member)) {
        reg_anim_clear(member);
    }
    int animation = fidAnimation(member->fid);
    if (animation != ANIM_STAND && animation != ANIM_WALK && animation != ANIM_RUNNING) {
        return gDude;
    }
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
    if (inCombat()) {
        animationRegisterMoveToObject(talker, target, talker->data.critter.ap, 0);
    } else if (objectGetDistanceBetween(talker, target) > TALK_DISTANCE_MAX
        || _combat_is_shot_blocked(talker, talker->tile, target->tile, target, nullptr)) {
        animationRegisterRunToObject(talker, target, -1, 0);
    }
    animationRegisterCallbackForced(talker, target, (AnimationCallback *)_can_talk_to, -1);
    animationRegisterCallback(talker, target, (AnimationCallback *)_talk_to, -1);
    return reg_anim_end();
}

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
    return targetHitBy == nullptr || !isCritter(targetHitBy)
        || targetHitBy->data.critter.team != pusherTeam;
}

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

bool _is_hit_from_front(Object *attacker, Object *defender)
{
    int difference = abs(attacker->rotation - defender->rotation);
    return difference >= 2 && difference <= 4;
}

bool _can_see(Object *watcher, Object *target)
{
    int difference = abs(tileGetRotationTo(watcher->tile, target->tile) - watcher->rotation);
    return difference == 0 || difference == 1 || difference == 5;
}

static void registerSound(Object *owner, const char *name, int delay)
{
    animationRegisterPlaySoundEffect(owner, name, delay);
}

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
        registerSound(attacker, impact.c_str(), actionFrame);
        _show_damage(attack, animation, 0);
    } else if ((attack->defenderFlags & DAM_KNOCKED_OUT_OR_DOWN) != 0) {
        registerSound(attacker, swing.c_str(), -1);
        animationRegisterAnimate(attacker, animation, 0);
    } else {
        int dodgeFrame = critterActionFrame(defender, ANIM_DODGE, 0, -1);
        if (dodgeFrame != -1) {
            std::string dodge = sfxBuildCharName(defender, ANIM_DODGE, 0);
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
    bool replaced = false;
    int leftAction = -1;
    int rightAction = -1;
    Object *ring[EXPLOSION_RING_MAX] = {};
};

static void registerExplosion(
    Attack *attack, RangedAttackObjects *objects, int tile, bool isThrow, int damageType)
{
    Object *projectile = objects->projectile;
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
    if (explosionEmitsLight()) {
        animationRegisterAnimate(projectile, ANIM_STAND, 0);
        animationRegisterSetLightIntensity(projectile, 8, LIGHT_INTENSITY_MAX, -1);
    } else {
        animationRegisterAnimateAndHide(projectile, ANIM_STAND, 0);
    }

    int start;
    int end;
    explosionGetPattern(&start, &end);
    for (int rotation = start; rotation < end && rotation < EXPLOSION_RING_MAX; rotation++) {
        Object *piece;
        if (rotation < 0 || objectCreateWithFidPid(&piece, fid, -1) == -1) {
            continue;
        }
        objects->ring[rotation] = piece;
        piece->flags |= OBJECT_HIDDEN;
        objectSetLocation(
            piece, tileGetTileInDirection(tile, rotation, 1), projectile->elevation, nullptr);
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
    if (attacker == gDude) {
        interfaceGetItemActions(&objects->leftAction, &objects->rightAction);
    }
    unsigned int hands = weapon->flags & (OBJECT_IN_LEFT_HAND | OBJECT_IN_RIGHT_HAND);
    if (itemRemove(attacker, weapon, 1) == -1) {
        return nullptr;
    }
    Object *replacement = itemReplace(attacker, weapon, (int)hands);
    if (attacker == gDude) {
        int leftAction = objects->leftAction;
        int rightAction = objects->rightAction;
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
    objects->thrown = true;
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
    _obj_disconnect(projectile, nullptr);
    projectile->lightDistance = objects->weaponLightDistance;
    projectile->lightIntensity = objects->weaponLightIntensity;
    projectile->flags &= ~OBJECT_HIDDEN;
    // With no unit left in the hand the weapon goes back into it.
    if (!objects->replaced) {
        projectile->flags |= objects->hands;
    }
    if (itemAdd(attacker, projectile, 1) == -1) {
        objectDestroy(projectile, nullptr);
        return;
    }
    if (attacker == gDude) {
        interfaceUpdateItems(false, objects->leftAction, objects->rightAction);
    }
}

static int actionRangedAttack(Attack *attack, int animation, int actionFrame)
{
    Object *attacker = attack->attacker;
    Object *defender = attack->defender;
    Object *weapon = attack->weapon;
    bool isThrow = animation == ANIM_THROW_ANIM;
    int damageType = weaponGetDamageType(attacker, weapon);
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
    int damageDelay = actionFrame;
    bool noProjectile =
        animation == ANIM_FIRE_CONTINUOUS || ((attack->attackerFlags & DAM_MISS) != 0 && !hit);
    if (!noProjectile && weapon != nullptr
        && (protoGetProto(weaponGetProjectilePid(weapon), &projectileProto) == -1
            || projectileProto->fid == -1)) {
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
        if (hit) {
            flight =
                _make_straight_path(projectile, projectile->tile, endTile, nullptr, nullptr, 32)
                - 1;
            flight = flight > 0 ? flight : 0;
        }
        animationRegisterMoveToTileStraight(
            projectile, endTile, projectile->elevation, ANIM_WALK, 0);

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
        if (explosiveThrow || explosiveShot) {
            animationRegisterCallbackForced(
                attack, projectile, (AnimationCallback *)hideProjectile, -1);
        } else if (objects.thrown) {
            animationRegisterSetFid(projectile, objects.weaponFid, -1);
        }
    }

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
        bool destroy = objects.created || damageType == DAMAGE_TYPE_EXPLOSION || explosiveThrow;
        undoRangedAttack(attack, &objects, destroy);
        return -1;
    }
    return 0;
}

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
    int actionFrame =
        critterActionFrame(attack->attacker, animation, fidWeaponCode(attack->attacker->fid), 0);
    animationRegisterRotateToTile(attack->attacker, attack->defender->tile);

    int rc;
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

int actionExplode(
    int tile, int elevation, int minDamage, int maxDamage, Object *source, bool animated)
{
    if (gActionExplodeSeamProc == nullptr) {
        return 0;
    }
    return gActionExplodeSeamProc(tile, elevation, minDamage, maxDamage, source, animated);
}

void actionSetExplodeSeamProc(ActionExplodeSeamProc *proc)
{
    gActionExplodeSeamProc = proc;
}

bool _action_explode_running()
{
    return gActionExplodeRunningSeam;
}

void actionSetExplodeRunningSeam(bool running)
{
    gActionExplodeRunningSeam = running;
}

int _show_damage(Attack *attack, int animation, int delay)
{
    (void)attack;
    (void)animation;
    (void)delay;
    return 0;
}

int _show_damage_extras(Attack *attack)
{
    (void)attack;
    return 0;
}

int hideProjectile(void *attack, void *projectile)
{
    (void)attack;
    Object *object = (Object *)projectile;
    if (object != nullptr) {
        objectHide(object, nullptr);
    }
    return 0;
}

int explosionGetFrm()
{
    return -1;
}

void explosionGetPattern(int *startPtr, int *endPtr)
{
    *startPtr = 0;
    *endPtr = EXPLOSION_RING_MAX;
}
