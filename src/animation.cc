#include "animation.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "art.h"
#include "combat.h"
#include "critter.h"
#include "debug.h"
#include "display_monitor.h"
#include "game.h"
#include "game_sound.h"
#include "message.h"
#include "object.h"
#include "party_member.h"
#include "perk.h"
#include "proto.h"
#include "proto_instance.h"
#include "tile.h"

static constexpr int ANIMATION_UNRESERVED_LIMIT = 20;
static constexpr int ANIMATION_ENCUMBERED_MESSAGE_SIZE = 100;
static constexpr int ANIMATION_WALK = 1;
static constexpr int ANIMATION_RUNNING = 19;
static constexpr int ANIMATION_TAKE_OUT = 38;
static constexpr int PERK_SNEAK_RUN = 15;  // lets the player run while sneaking
static constexpr int KILL_TYPE_HAZARD_PROOF = 15;

static constexpr int PATH_NODE_LIST_CAPACITY = 2000;
static constexpr int PATH_STEP_COST = 50;
static constexpr int PATH_TURN_COST = 10;  // outside combat only
static constexpr int PATH_HAZARD_COST = 400;
static constexpr int PATH_HAZARD_PROOF_COST = 100;
static constexpr int PATH_HAZARD_PID_FIRST = 0x20003D9;
static constexpr int PATH_HAZARD_PID_LAST = 0x20003DC;

// One entry of the open and closed lists; tile -1 marks an empty open entry.
struct PathNode {
    int tile;
    int from;      // -1 for the start
    int rotation;  // of the step into tile
    int estimate;
    int cost;
};

static AnimationSequence gAnimationSequences[ANIMATION_SEQUENCE_LIST_CAPACITY];
static int gAnimationSequenceCurrentIndex = -1;  // the slot being registered, -1 none
static int gAnimationDescriptionCurrentIndex;    // 0..55: where the next step goes
static bool gAnimationInStop;

static PathNode gOpenPathNodeList[PATH_NODE_LIST_CAPACITY];
static PathNode gClosedPathNodeList[PATH_NODE_LIST_CAPACITY];
static unsigned char gPathfinderProcessedTiles[5000];  // bit hex % 8 of byte hex / 8
// The open list is scanned for the lowest cost + estimate, the first entry winning ties, and
// filled at its first empty entry. These heaps give the same answers without the scans: open
// entries by (cost + estimate, index), and the empty entries below the high-water mark.
static int gOpenHeap[PATH_NODE_LIST_CAPACITY];  // open entry indexes
static int gOpenHeapLength;
static int gOpenFreeHeap[PATH_NODE_LIST_CAPACITY];  // emptied entry indexes
static int gOpenFreeHeapLength;
static int gOpenHighWater;                     // entries at and above it were never filled
static int gClosedIndexByTile[HEX_GRID_SIZE];  // valid where the closed entry names that tile
static unsigned char gPathReversed[PATH_NODE_LIST_CAPACITY];  // directions, last step first

static int fidGetType(int fid)
{
    return (fid & 0xF000000) >> 24;
}

static int fidGetWeaponCode(int fid)
{
    return (fid & 0xF000) >> 12;
}

static bool objectIsCritter(Object *object)
{
    return pidGetType(object->pid) == PROTO_TYPE_CRITTER;
}

static int animationSoundCallback(void *sound, void *owner)
{
    return _gsnd_anim_sound((Sound *)sound, owner);
}

static bool animationSequenceIsFree(const AnimationSequence *sequence)
{
    return sequence->nextStep == ANIMATION_SEQUENCE_FREE
        && (sequence->flags & (ANIMATION_SEQUENCE_REGISTERING | ANIMATION_SEQUENCE_ENDED_IN_TICKER))
        == 0;
}

static void animationSequenceClear(AnimationSequence *sequence)
{
    sequence->nextStep = ANIMATION_SEQUENCE_FREE;
    sequence->doneSteps = -1;
    sequence->length = 0;
    sequence->flags = 0;
    memset(sequence->steps, 0, sizeof(sequence->steps));
}

// Releases what a step holds; a sound is deleted only when the step never ran.
static void animationDescriptionRelease(AnimationDescription *step, bool started)
{
    if (step->artCacheEntry != nullptr) {
        artUnlock(step->artCacheEntry);
        step->artCacheEntry = nullptr;
    }
    if (!started && step->kind == ANIM_KIND_CALLBACK && step->callback == animationSoundCallback
        && (step->extra & ANIMATION_DESCRIPTION_FORCED) == 0) {
        soundEffectDelete(step->sound);
        step->sound = nullptr;
    }
}

// The first free slot (with skipPinged, the first a ping did not reserve): its index, or -1
// when there is none or the unreserved limit is reached.
static int animationFindFreeSlot(int options, bool skipPinged)
{
    int freeSlot = -1;
    int unreserved = 0;
    for (int index = 0; index < ANIMATION_SEQUENCE_LIST_CAPACITY; index++) {
        AnimationSequence *sequence = &gAnimationSequences[index];
        if (!animationSequenceIsFree(sequence)) {
            if ((sequence->flags & ANIMATION_SEQUENCE_RESERVED) == 0) {
                unreserved++;
            }
        } else if (freeSlot == -1
            && (!skipPinged || (sequence->flags & ANIMATION_SEQUENCE_WAITS_FOR_PING) == 0)) {
            freeSlot = index;
        }
    }

    if (freeSlot == -1) {
        if ((options & ANIMATION_REQUEST_RESERVED) != 0) {
            debugPrint("Unable to begin reserved animation!\n");
        }
        return -1;
    }
    if (unreserved >= ANIMATION_UNRESERVED_LIMIT && (options & ANIMATION_REQUEST_RESERVED) == 0) {
        return -1;
    }
    return freeSlot;
}

// Only the open slot and the slot its own ping reserved are touched: other sequences keep their
// reservations, and the slot's next sequence starts without this one's options.
static int animationRollBack()
{
    AnimationSequence *sequence = &gAnimationSequences[gAnimationSequenceCurrentIndex];
    sequence->flags = 0;
    for (int index = 0; index < gAnimationDescriptionCurrentIndex; index++) {
        AnimationDescription *step = &sequence->steps[index];
        if (step->kind == ANIM_KIND_PING) {
            gAnimationSequences[step->pingSequence].flags &= ~ANIMATION_SEQUENCE_WAITS_FOR_PING;
        }
        animationDescriptionRelease(step, false);
    }
    gAnimationSequenceCurrentIndex = -1;
    return -1;
}

// Every other live sequence that moves the owner must be pre-emptible; those are ended.
static int animationCheckOwner(Object *owner)
{
    for (int index = 0; index < ANIMATION_SEQUENCE_LIST_CAPACITY; index++) {
        AnimationSequence *sequence = &gAnimationSequences[index];
        if (index == gAnimationSequenceCurrentIndex
            || sequence->nextStep == ANIMATION_SEQUENCE_FREE) {
            continue;
        }
        for (int step = 0; step < sequence->length; step++) {
            if (sequence->steps[step].owner != owner
                || sequence->steps[step].kind == ANIM_KIND_CALLBACK) {
                continue;
            }
            if ((sequence->flags & ANIMATION_SEQUENCE_PREEMPTIBLE) == 0) {
                return -1;
            }
            _anim_set_end(index);
            break;
        }
    }
    return 0;
}

enum AnimationOwnerRule {
    ANIMATION_OWNER_ANY,      // callbacks and the ping
    ANIMATION_OWNER_CHECKED,  // a real object, free of other non-pre-emptible sequences
};

// The common start of every registrar: the next step, zeroed, or null (rolled back unless no
// sequence was open).
static AnimationDescription *animationRegisterStep(Object *owner, AnimationOwnerRule rule)
{
    if (gAnimationSequenceCurrentIndex == -1) {
        return nullptr;
    }
    if (gAnimationDescriptionCurrentIndex >= ANIMATION_DESCRIPTION_LIST_CAPACITY) {
        animationRollBack();
        return nullptr;
    }
    if (rule == ANIMATION_OWNER_CHECKED && (owner == nullptr || animationCheckOwner(owner) == -1)) {
        animationRollBack();
        return nullptr;
    }

    AnimationDescription *step = &gAnimationSequences[gAnimationSequenceCurrentIndex]
                                      .steps[gAnimationDescriptionCurrentIndex];
    memset(step, 0, sizeof(*step));
    step->owner = owner;
    return step;
}

// Appends the step animationRegisterStep handed out; 0.
static int animationCommitStep()
{
    gAnimationDescriptionCurrentIndex++;
    return 0;
}

// Locks the art only to prove it exists; -1 (rolled back) when it cannot be locked.
static int animationCheckArt(int fid)
{
    CacheEntry *entry = nullptr;
    if (artLock(fid, &entry) == nullptr) {
        return animationRollBack();
    }
    artUnlock(entry);
    return 0;
}

static int animationOwnerFid(Object *owner, int animation, int weaponCode)
{
    return buildFid(fidGetType(owner->fid), owner->fid & FID_INDEX_MASK, animation, weaponCode,
        owner->rotation + 1);
}

int animationInit()
{
    for (AnimationSequence &sequence : gAnimationSequences) {
        animationSequenceClear(&sequence);
    }
    gAnimationSequenceCurrentIndex = -1;
    gAnimationDescriptionCurrentIndex = 0;
    gAnimationInStop = false;
    return 0;
}

void animationReset()
{
    animationStop();
    animationInit();
}

void animationExit()
{
    animationStop();
}

int reg_anim_begin(int options)
{
    if (gAnimationSequenceCurrentIndex != -1 || gAnimationInStop) {
        return -1;
    }

    int index = animationFindFreeSlot(options, (options & ANIMATION_REQUEST_SKIP_PINGED) != 0);
    if (index == -1) {
        return -1;
    }

    AnimationSequence *sequence = &gAnimationSequences[index];
    sequence->flags |= ANIMATION_SEQUENCE_REGISTERING;
    if ((options & ANIMATION_REQUEST_RESERVED) != 0) {
        sequence->flags |= ANIMATION_SEQUENCE_RESERVED;
    }
    if ((options & ANIMATION_REQUEST_PREEMPTIBLE) != 0) {
        sequence->flags |= ANIMATION_SEQUENCE_PREEMPTIBLE;
    }
    if ((options & ANIMATION_REQUEST_NO_STAND) != 0) {
        sequence->flags |= ANIMATION_SEQUENCE_NO_STAND;
    }
    gAnimationSequenceCurrentIndex = index;
    gAnimationDescriptionCurrentIndex = 0;
    return 0;
}

int _register_priority(int priority)
{
    if (gAnimationSequenceCurrentIndex == -1 || priority == 0) {
        return -1;
    }
    gAnimationSequences[gAnimationSequenceCurrentIndex].flags |= ANIMATION_SEQUENCE_PRIORITY;
    return 0;
}

int reg_anim_end()
{
    if (gAnimationSequenceCurrentIndex == -1) {
        return -1;
    }

    int index = gAnimationSequenceCurrentIndex;
    AnimationSequence *sequence = &gAnimationSequences[index];
    sequence->length = gAnimationDescriptionCurrentIndex;
    sequence->nextStep = 0;
    sequence->doneSteps = -1;
    sequence->steps[0].delay = 0;
    sequence->flags &= ~ANIMATION_SEQUENCE_REGISTERING;
    if ((gCombatState & 0x01) != 0) {
        _combat_anim_begin();
        sequence->flags |= ANIMATION_SEQUENCE_COMBAT;
    }
    gAnimationSequenceCurrentIndex = -1;

    if ((sequence->flags & ANIMATION_SEQUENCE_WAITS_FOR_PING) != 0) {
        return 0;
    }

    sequence->doneSteps++;
    if (sequence->doneSteps == sequence->length) {
        _anim_set_end(index);
    } else {
        animationRunSequence(index);
    }
    return 0;
}

// Whether the sequence holds a step of the object other than a callback.
static bool animationSequenceMoves(const AnimationSequence *sequence, Object *object)
{
    for (int step = 0; step < sequence->length; step++) {
        if (sequence->steps[step].owner == object
            && sequence->steps[step].kind != ANIM_KIND_CALLBACK) {
            return true;
        }
    }
    return false;
}

int animationIsBusy(Object *object)
{
    if (object == nullptr
        || (gAnimationSequenceCurrentIndex != -1
            && gAnimationDescriptionCurrentIndex >= ANIMATION_DESCRIPTION_LIST_CAPACITY)) {
        return 0;
    }

    for (int index = 0; index < ANIMATION_SEQUENCE_LIST_CAPACITY; index++) {
        const AnimationSequence *sequence = &gAnimationSequences[index];
        if (index == gAnimationSequenceCurrentIndex
            || sequence->nextStep == ANIMATION_SEQUENCE_FREE) {
            continue;
        }
        // A lone turn, flag, FID or hide step is over at once.
        if (sequence->length == 1 && sequence->steps[0].animation == 0) {
            continue;
        }
        if (animationSequenceMoves(sequence, object)) {
            return -1;
        }
    }
    return 0;
}

int reg_anim_clear(Object *object)
{
    for (int index = 0; index < ANIMATION_SEQUENCE_LIST_CAPACITY; index++) {
        AnimationSequence *sequence = &gAnimationSequences[index];
        if (sequence->nextStep == ANIMATION_SEQUENCE_FREE
            || !animationSequenceMoves(sequence, object)) {
            continue;
        }
        if ((sequence->flags & ANIMATION_SEQUENCE_PRIORITY) != 0) {
            return -2;
        }
        _anim_set_end(index);
        return 0;
    }
    return -1;
}

void animationStop()
{
    gAnimationInStop = true;
    // A sequence left open would keep its slot marked registering for good.
    if (gAnimationSequenceCurrentIndex != -1) {
        animationRollBack();
    }
    for (int index = 0; index < ANIMATION_SEQUENCE_LIST_CAPACITY; index++) {
        if (gAnimationSequences[index].nextStep != ANIMATION_SEQUENCE_FREE) {
            _anim_set_end(index);
        }
    }
    gAnimationInStop = false;
}

static int animationRegisterMoveToObjectWith(
    Object *owner, Object *target, int actionPoints, int delay, bool run);
static int animationRegisterMoveToTileWith(
    Object *owner, int tile, int elevation, int actionPoints, int delay, bool run);

// The walk or run animation a run registrar records; -1 when the owner is encumbered and the
// walking registrar takes over.
static int animationChooseRun(Object *owner)
{
    if (critterIsEncumbered(owner)) {
        if (objectIsPartyMember(owner)) {
            MessageListItem item;
            char text[ANIMATION_ENCUMBERED_MESSAGE_SIZE];
            item.number = owner == gDude ? 8000 : 8001;
            if (messageListGetItem(&gMiscMessageList, &item)) {
                if (owner == gDude) {
                    snprintf(text, sizeof(text), "%s", item.text);
                } else {
                    messageFormat(text, sizeof(text), item.text, critterGetName(owner));
                }
                displayMonitorAddMessage(text);
            }
        }
        return -1;
    }

    if (objectIsCritter(owner)
        && (owner->data.critter.results
               & (CRITTER_RESULT_CRIPPLED_LEFT_LEG | CRITTER_RESULT_CRIPPLED_RIGHT_LEG))
            != 0) {
        return ANIMATION_WALK;
    }
    if (owner == gDude && dudeHasState(DUDE_STATE_SNEAKING)
        && perkGetRank(gDude, PERK_SNEAK_RUN) == 0) {
        return ANIMATION_WALK;
    }
    if (!artExists(animationOwnerFid(owner, ANIMATION_RUNNING, 0))) {
        return ANIMATION_WALK;
    }
    return ANIMATION_RUNNING;
}

static int animationRegisterMoveToObjectWith(
    Object *owner, Object *target, int actionPoints, int delay, bool run)
{
    AnimationDescription *step = animationRegisterStep(owner, ANIMATION_OWNER_CHECKED);
    if (step == nullptr) {
        return -1;
    }
    if (actionPoints == 0 || target == nullptr) {
        return animationRollBack();
    }
    if (owner->tile == target->tile && owner->elevation == target->elevation) {
        return 0;
    }

    int animation = ANIMATION_WALK;
    if (run) {
        animation = animationChooseRun(owner);
        if (animation == -1) {
            return animationRegisterMoveToObjectWith(owner, target, actionPoints, delay, false);
        }
    }
    if (animationCheckArt(animationOwnerFid(owner, animation, fidGetWeaponCode(owner->fid)))
        == -1) {
        return -1;
    }

    step->kind = ANIM_KIND_MOVE_TO_OBJECT;
    step->target = target;
    step->animation = animation;
    step->actionPoints = actionPoints;
    step->delay = delay;
    animationCommitStep();
    return animationRegisterRotateToTile(owner, target->tile);
}

int animationRegisterMoveToObject(Object *owner, Object *target, int actionPoints, int delay)
{
    return animationRegisterMoveToObjectWith(owner, target, actionPoints, delay, false);
}

int animationRegisterRunToObject(Object *owner, Object *target, int actionPoints, int delay)
{
    return animationRegisterMoveToObjectWith(owner, target, actionPoints, delay, true);
}

static int animationRegisterMoveToTileWith(
    Object *owner, int tile, int elevation, int actionPoints, int delay, bool run)
{
    AnimationDescription *step = animationRegisterStep(owner, ANIMATION_OWNER_CHECKED);
    if (step == nullptr) {
        return -1;
    }
    if (actionPoints == 0) {
        return animationRollBack();
    }
    if (owner->tile == tile && owner->elevation == elevation) {
        return 0;
    }

    int animation = ANIMATION_WALK;
    if (run) {
        animation = animationChooseRun(owner);
        if (animation == -1) {
            return animationRegisterMoveToTileWith(
                owner, tile, elevation, actionPoints, delay, false);
        }
    }
    if (animationCheckArt(animationOwnerFid(owner, animation, fidGetWeaponCode(owner->fid)))
        == -1) {
        return -1;
    }

    step->kind = ANIM_KIND_MOVE_TO_TILE;
    step->tile = tile;
    step->elevation = elevation;
    step->animation = animation;
    step->actionPoints = actionPoints;
    step->delay = delay;
    return animationCommitStep();
}

int animationRegisterMoveToTile(Object *owner, int tile, int elevation, int actionPoints, int delay)
{
    return animationRegisterMoveToTileWith(owner, tile, elevation, actionPoints, delay, false);
}

int animationRegisterRunToTile(Object *owner, int tile, int elevation, int actionPoints, int delay)
{
    return animationRegisterMoveToTileWith(owner, tile, elevation, actionPoints, delay, true);
}

static int animationRegisterStraight(
    int kind, Object *owner, int tile, int elevation, int animation, int delay)
{
    AnimationDescription *step = animationRegisterStep(owner, ANIMATION_OWNER_CHECKED);
    if (step == nullptr) {
        return -1;
    }
    if (owner->tile == tile && owner->elevation == elevation) {
        return 0;
    }
    if (animationCheckArt(animationOwnerFid(owner, animation, fidGetWeaponCode(owner->fid)))
        == -1) {
        return -1;
    }

    step->kind = kind;
    step->tile = tile;
    step->elevation = elevation;
    step->animation = animation;
    step->delay = delay;
    return animationCommitStep();
}

int animationRegisterMoveToTileStraight(
    Object *owner, int tile, int elevation, int animation, int delay)
{
    return animationRegisterStraight(
        ANIM_KIND_MOVE_TO_TILE_STRAIGHT, owner, tile, elevation, animation, delay);
}

int animationRegisterMoveToTileStraightAndWaitForComplete(
    Object *owner, int tile, int elevation, int animation, int delay)
{
    return animationRegisterStraight(
        ANIM_KIND_MOVE_TO_TILE_STRAIGHT_AND_WAIT, owner, tile, elevation, animation, delay);
}

static int animationRegisterAnimation(int kind, Object *owner, int animation, int delay)
{
    AnimationDescription *step = animationRegisterStep(owner, ANIMATION_OWNER_CHECKED);
    if (step == nullptr) {
        return -1;
    }
    if (animationCheckArt(animationOwnerFid(owner, animation, fidGetWeaponCode(owner->fid)))
        == -1) {
        return -1;
    }

    step->kind = kind;
    step->animation = animation;
    step->delay = delay;
    return animationCommitStep();
}

int animationRegisterAnimate(Object *owner, int animation, int delay)
{
    return animationRegisterAnimation(ANIM_KIND_ANIMATE, owner, animation, delay);
}

int animationRegisterAnimateReversed(Object *owner, int animation, int delay)
{
    return animationRegisterAnimation(ANIM_KIND_ANIMATE_REVERSED, owner, animation, delay);
}

int animationRegisterAnimateAndHide(Object *owner, int animation, int delay)
{
    return animationRegisterAnimation(ANIM_KIND_ANIMATE_AND_HIDE, owner, animation, delay);
}

int animationRegisterAnimateForever(Object *owner, int animation, int delay)
{
    return animationRegisterAnimation(ANIM_KIND_ANIMATE_FOREVER, owner, animation, delay);
}

// A step with no check of its own; tile and extra as the kind reads them.
static int animationRegisterSimple(
    int kind, Object *owner, int tile, int extra, int extraValue, int delay)
{
    AnimationDescription *step = animationRegisterStep(owner, ANIMATION_OWNER_CHECKED);
    if (step == nullptr) {
        return -1;
    }
    step->kind = kind;
    step->tile = tile;
    step->extra = extra;
    step->lightIntensity = extraValue;
    step->delay = delay;
    return animationCommitStep();
}

int animationRegisterRotateToTile(Object *owner, int tile)
{
    return animationRegisterSimple(ANIM_KIND_ROTATE_TO_TILE, owner, tile, 0, 0, -1);
}

int animationRegisterRotateClockwise(Object *owner)
{
    return animationRegisterSimple(ANIM_KIND_ROTATE_CLOCKWISE, owner, 0, 0, 0, -1);
}

int animationRegisterRotateCounterClockwise(Object *owner)
{
    return animationRegisterSimple(ANIM_KIND_ROTATE_COUNTER_CLOCKWISE, owner, 0, 0, 0, -1);
}

int animationRegisterHideObject(Object *owner)
{
    return animationRegisterSimple(ANIM_KIND_HIDE, owner, 0, 0, 0, -1);
}

int animationRegisterHideObjectForced(Object *owner)
{
    return animationRegisterSimple(ANIM_KIND_HIDE, owner, 0, ANIMATION_DESCRIPTION_FORCED, 0, -1);
}

int animationRegisterSetFlag(Object *owner, int flag, int delay)
{
    return animationRegisterSimple(ANIM_KIND_SET_FLAG, owner, 0, flag, 0, delay);
}

int animationRegisterUnsetFlag(Object *owner, int flag, int delay)
{
    return animationRegisterSimple(ANIM_KIND_UNSET_FLAG, owner, 0, flag, 0, delay);
}

int animationRegisterSetLightDistance(Object *owner, int lightDistance, int delay)
{
    return animationRegisterSimple(ANIM_KIND_SET_LIGHT_DISTANCE, owner, lightDistance, 0, 0, delay);
}

int animationRegisterSetLightIntensity(
    Object *owner, int lightDistance, int lightIntensity, int delay)
{
    return animationRegisterSimple(
        ANIM_KIND_SET_LIGHT_INTENSITY, owner, lightDistance, 0, lightIntensity, delay);
}

int animationRegisterToggleOutline(Object *owner, bool outline, int delay)
{
    return animationRegisterSimple(ANIM_KIND_TOGGLE_OUTLINE, owner, outline ? 1 : 0, 0, 0, delay);
}

int animationRegisterSetFid(Object *owner, int fid, int delay)
{
    AnimationDescription *step = animationRegisterStep(owner, ANIMATION_OWNER_CHECKED);
    if (step == nullptr) {
        return -1;
    }
    if (animationCheckArt(fid) == -1) {
        return -1;
    }
    step->kind = ANIM_KIND_SET_FID;
    step->tile = fid;
    step->delay = delay;
    return animationCommitStep();
}

int animationRegisterTakeOutWeapon(Object *owner, int weaponCode, int delay)
{
    if (animationRegisterStep(owner, ANIMATION_OWNER_CHECKED) == nullptr) {
        return -1;
    }
    if (animationCheckArt(animationOwnerFid(owner, ANIMATION_TAKE_OUT, weaponCode)) == -1) {
        return -1;
    }
    if (animationRegisterPlaySoundEffect(
            owner, sfxBuildCharName(owner, ANIMATION_TAKE_OUT, weaponCode), delay)
        == -1) {
        return -1;
    }

    AnimationDescription *step = animationRegisterStep(owner, ANIMATION_OWNER_CHECKED);
    if (step == nullptr) {
        return -1;
    }
    step->kind = ANIM_KIND_TAKE_OUT_WEAPON;
    step->tile = weaponCode;
    step->animation = ANIMATION_TAKE_OUT;
    return animationCommitStep();
}

int animationRegisterPlaySoundEffect(Object *owner, const char *soundEffectName, int delay)
{
    AnimationDescription *step = animationRegisterStep(owner, ANIMATION_OWNER_CHECKED);
    if (step == nullptr) {
        return -1;
    }

    Sound *sound = nullptr;
    if (soundEffectName != nullptr) {
        sound = soundEffectLoadWithVolume(
            soundEffectName, owner, _gsound_compute_relative_volume(owner));
    }
    if (sound != nullptr) {
        step->kind = ANIM_KIND_CALLBACK;
        step->sound = sound;
        step->callback = animationSoundCallback;
    } else {
        step->kind = ANIM_KIND_NOOP;
    }
    step->delay = delay;
    return animationCommitStep();
}

static int animationRegisterCallbackWith(void *target, void *owner, void *param,
    AnimationCallback *callback, AnimationCallback3 *callback3, int extra, int delay)
{
    AnimationDescription *step = animationRegisterStep((Object *)owner, ANIMATION_OWNER_ANY);
    if (step == nullptr) {
        return -1;
    }
    if (callback == nullptr && callback3 == nullptr) {
        return animationRollBack();
    }
    step->kind = callback != nullptr ? ANIM_KIND_CALLBACK : ANIM_KIND_CALLBACK3;
    step->param1 = target;
    step->param3 = param;
    step->callback = callback;
    step->callback3 = callback3;
    step->extra = extra;
    step->delay = delay;
    return animationCommitStep();
}

int animationRegisterCallback(void *target, void *owner, AnimationCallback *callback, int delay)
{
    return animationRegisterCallbackWith(target, owner, nullptr, callback, nullptr, 0, delay);
}

int animationRegisterCallbackForced(
    void *target, void *owner, AnimationCallback *callback, int delay)
{
    return animationRegisterCallbackWith(
        target, owner, nullptr, callback, nullptr, ANIMATION_DESCRIPTION_FORCED, delay);
}

int animationRegisterCallback3(
    void *target, void *owner, void *param, AnimationCallback3 *callback, int delay)
{
    return animationRegisterCallbackWith(target, owner, param, nullptr, callback, 0, delay);
}

int animationRegisterPing(int options, int delay)
{
    AnimationDescription *step = animationRegisterStep(nullptr, ANIMATION_OWNER_ANY);
    if (step == nullptr) {
        return -1;
    }

    int index = animationFindFreeSlot(options, true);
    if (index == -1) {
        return -1;
    }
    gAnimationSequences[index].flags = ANIMATION_SEQUENCE_WAITS_FOR_PING;
    step->kind = ANIM_KIND_PING;
    step->pingSequence = index;
    step->delay = delay;
    return animationCommitStep();
}

int animationRunSequence(int sequence)
{
    (void)sequence;
    return 0;
}

int _anim_set_end(int sequence)
{
    if (sequence < 0 || sequence >= ANIMATION_SEQUENCE_LIST_CAPACITY) {
        return 0;
    }
    AnimationSequence *entry = &gAnimationSequences[sequence];
    if (entry->nextStep == ANIMATION_SEQUENCE_FREE) {
        return 0;
    }
    for (int index = 0; index < entry->length; index++) {
        animationDescriptionRelease(&entry->steps[index], index < entry->nextStep);
    }
    entry->doneSteps = -1;
    entry->nextStep = ANIMATION_SEQUENCE_FREE;
    entry->flags = 0;
    return 0;
}

const AnimationSequence *animationGetSequence(int sequence)
{
    if (sequence < 0 || sequence >= ANIMATION_SEQUENCE_LIST_CAPACITY) {
        return nullptr;
    }
    return &gAnimationSequences[sequence];
}

int animationGetOpenSequence()
{
    return gAnimationSequenceCurrentIndex;
}

// Pathfinder.

// A door in the way that the mover opens as it walks.
static bool moverCanOpenDoor(Object *mover, Object *blocker, int killType)
{
    if (!objectIsCritter(mover) || pidGetType(blocker->pid) != PROTO_TYPE_SCENERY) {
        return false;
    }
    if (mover == gDude && !_obj_portal_is_walk_thru(blocker)) {
        return false;
    }
    int bodyType = critterGetBodyType(mover);
    if (bodyType != 0 && bodyType != 2) {
        return false;
    }
    Proto *proto;
    if (protoGetProto(blocker->pid, &proto) == -1 || proto->scenery.type != SCENERY_TYPE_DOOR) {
        return false;
    }
    return !objectIsLocked(blocker) && killType != KILL_TYPE_HAZARD_PROOF;
}

static int pathEstimate(int tile, int goalX, int goalY)
{
    int x;
    int y;
    tileToScreenXY(tile, &x, &y, 0);
    int dx = abs(x - goalX);
    int dy = abs(y - goalY);
    return dx + dy - (dx < dy ? dx : dy) / 2;
}

static int pathHazardCost(int tile, int elevation, int killType)
{
    for (ObjectListNode *node = objectGetTileList(tile); node != nullptr; node = node->next) {
        Object *object = node->obj;
        if (object->elevation == elevation && object->pid >= PATH_HAZARD_PID_FIRST
            && object->pid <= PATH_HAZARD_PID_LAST) {
            return killType == KILL_TYPE_HAZARD_PROOF ? PATH_HAZARD_PROOF_COST : PATH_HAZARD_COST;
        }
    }
    return 0;
}

static bool openEntryBefore(int a, int b)
{
    int fa = gOpenPathNodeList[a].cost + gOpenPathNodeList[a].estimate;
    int fb = gOpenPathNodeList[b].cost + gOpenPathNodeList[b].estimate;
    return fa != fb ? fa < fb : a < b;
}

static bool indexBefore(int a, int b)
{
    return a < b;
}

static void heapPush(int *heap, int *length, int value, bool (*before)(int, int))
{
    int position = (*length)++;
    while (position > 0) {
        int parent = (position - 1) / 2;
        if (!before(value, heap[parent])) {
            break;
        }
        heap[position] = heap[parent];
        position = parent;
    }
    heap[position] = value;
}

static int heapPop(int *heap, int *length, bool (*before)(int, int))
{
    int top = heap[0];
    int last = heap[--(*length)];
    int position = 0;
    for (;;) {
        int child = 2 * position + 1;
        if (child >= *length) {
            break;
        }
        if (child + 1 < *length && before(heap[child + 1], heap[child])) {
            child++;
        }
        if (!before(heap[child], last)) {
            break;
        }
        heap[position] = heap[child];
        position = child;
    }
    if (*length > 0) {
        heap[position] = last;
    }
    return top;
}

static void openListReset()
{
    for (int index = 0; index < gOpenHighWater; index++) {
        gOpenPathNodeList[index].tile = -1;
    }
    gOpenHeapLength = 0;
    gOpenFreeHeapLength = 0;
    gOpenHighWater = 0;
}

// Into the first empty entry, as a scan from the list's start would find it.
static void openListAdd(const PathNode &node)
{
    int index = gOpenFreeHeapLength > 0 ? heapPop(gOpenFreeHeap, &gOpenFreeHeapLength, indexBefore)
                                        : gOpenHighWater++;
    gOpenPathNodeList[index] = node;
    heapPush(gOpenHeap, &gOpenHeapLength, index, openEntryBefore);
}

static PathNode openListTakeBest()
{
    int index = heapPop(gOpenHeap, &gOpenHeapLength, openEntryBefore);
    PathNode node = gOpenPathNodeList[index];
    gOpenPathNodeList[index].tile = -1;
    heapPush(gOpenFreeHeap, &gOpenFreeHeapLength, index, indexBefore);
    return node;
}

static void processedSet(int tile)
{
    gPathfinderProcessedTiles[tile / 8] |= (unsigned char)(1 << (tile & 7));
}

static bool processedHas(int tile)
{
    return (gPathfinderProcessedTiles[tile / 8] & (1 << (tile & 7))) != 0;
}

// Follows the tiles reached from back to the start; the count, cut at 800 first steps.
static int pathBuild(const PathNode &goal, int closedLength, unsigned char *path)
{
    int length = 0;
    PathNode node = goal;
    while (node.from != -1) {
        gPathReversed[length++] = (unsigned char)node.rotation;
        int index = gClosedIndexByTile[node.from];
        if (index < 0 || index >= closedLength || gClosedPathNodeList[index].tile != node.from) {
            return 0;
        }
        node = gClosedPathNodeList[index];
    }

    int written = length < PATHFINDER_MAX_STEPS ? length : PATHFINDER_MAX_STEPS;
    if (path != nullptr) {
        for (int step = 0; step < written; step++) {
            path[step] = gPathReversed[length - 1 - step];
        }
    }
    return written;
}

int pathfinderFindPath(Object *mover, int from, int to, unsigned char *path, int goalTest,
    PathBuilderCallback *callback)
{
    if (mover == nullptr || callback == nullptr || from < 0 || from >= HEX_GRID_SIZE || to < 0
        || to >= HEX_GRID_SIZE) {
        return 0;
    }
    int elevation = mover->elevation;
    if (goalTest != 0 && callback(mover, to, elevation) != nullptr) {
        return 0;
    }

    bool critter = objectIsCritter(mover);
    int killType = critter ? critterGetKillType(mover) : -1;
    bool inCombat = (gCombatState & 0x01) != 0;
    int goalX;
    int goalY;
    tileToScreenXY(to, &goalX, &goalY, 0);

    openListReset();
    memset(gPathfinderProcessedTiles, 0, sizeof(gPathfinderProcessedTiles));
    openListAdd({ from, -1, 0, pathEstimate(from, goalX, goalY), 0 });
    processedSet(from);
    int openLength = 1;
    int closedLength = 0;

    while (openLength > 0) {
        PathNode current = openListTakeBest();
        openLength--;
        if (current.tile == to) {
            return pathBuild(current, closedLength, path);
        }

        gClosedIndexByTile[current.tile] = closedLength;
        gClosedPathNodeList[closedLength++] = current;
        if (closedLength == PATH_NODE_LIST_CAPACITY) {
            return 0;
        }

        for (int rotation = 0; rotation < ROTATION_COUNT; rotation++) {
            int tile = tileGetTileInDirection(current.tile, rotation, 1);
            if (processedHas(tile)) {
                continue;
            }
            if (tile != to) {
                Object *blocker = callback(mover, tile, elevation);
                if (blocker != nullptr && !moverCanOpenDoor(mover, blocker, killType)) {
                    continue;
                }
            }

            openLength++;
            if (openLength == PATH_NODE_LIST_CAPACITY) {
                return 0;
            }
            processedSet(tile);
            int cost = current.cost + PATH_STEP_COST;
            if (!inCombat && rotation != current.rotation) {
                cost += PATH_TURN_COST;
            }
            if (critter) {
                cost += pathHazardCost(tile, elevation, killType);
            }
            openListAdd({ tile, current.tile, rotation, pathEstimate(tile, goalX, goalY), cost });
        }
    }
    return 0;
}

int _make_path(Object *mover, int from, int to, unsigned char *path, int goalTest)
{
    return pathfinderFindPath(mover, from, to, path, goalTest, _obj_blocking_at);
}

// Straight paths.

// An object that stops the line: not the one named, and not shoot-through for a line of fire.
static bool straightPathStops(Object *object, Object *ignored, int pixelStep)
{
    return object != nullptr && object != ignored
        && !(pixelStep == 32 && (object->flags & OBJECT_SHOOT_THROUGH) != 0);
}

static bool straightPathAddNode(
    StraightPathNode *nodes, int *count, int tile, int elevation, int x, int y)
{
    if (*count >= STRAIGHT_PATH_MAX_NODES) {
        return false;
    }
    if (nodes != nullptr) {
        int tileX = 0;
        int tileY = 0;
        tileToScreenXY(tile, &tileX, &tileY, elevation);
        nodes[*count] = { tile, elevation, x - (tileX + 16), y - (tileY + 8) };
    }
    (*count)++;
    return true;
}

int _make_straight_path_func(Object *mover, int from, int to, StraightPathNode *nodes,
    Object **blocker, int pixelStep, PathBuilderCallback *callback)
{
    if (mover == nullptr || callback == nullptr || pixelStep <= 0) {
        return 0;
    }
    int elevation = mover->elevation;
    int fromX;
    int fromY;
    int toX;
    int toY;
    if (tileToScreenXY(from, &fromX, &fromY, elevation) == -1
        || tileToScreenXY(to, &toX, &toY, elevation) == -1) {
        return 0;
    }

    Object *ignored = blocker != nullptr ? *blocker : nullptr;
    if (blocker != nullptr) {
        Object *object = callback(mover, from, elevation);
        if (straightPathStops(object, ignored, pixelStep)) {
            *blocker = object;
            return 0;
        }
    }

    int x = fromX + 16;
    int y = fromY + 8;
    int endX = toX + 16;
    int endY = toY + 8;
    int stepX = endX >= x ? 1 : -1;
    int stepY = endY >= y ? 1 : -1;
    int distanceX = abs(endX - x);
    int distanceY = abs(endY - y);
    bool xLeads = distanceX > distanceY;
    int major = xLeads ? distanceX : distanceY;
    int minor = xLeads ? distanceY : distanceX;
    int error = 2 * minor - major;

    int count = 0;
    int pointsSinceNode = 0;
    int previousTile = from;
    int tile = from;
    bool reached = false;
    for (;;) {
        // The jagged grid edge can put a point between two edge hexes outside the grid.
        tile = tileFromScreenXY(x, y, elevation);
        if (tile == -1) {
            tile = previousTile;
        }
        pointsSinceNode++;
        if (pointsSinceNode == pixelStep) {
            if (!straightPathAddNode(nodes, &count, tile, elevation, x, y)) {
                return 0;
            }
            pointsSinceNode = 0;
        }
        if (blocker != nullptr && tile != previousTile) {
            Object *object = callback(mover, tile, elevation);
            if (straightPathStops(object, ignored, pixelStep)) {
                *blocker = object;
                break;
            }
        }
        previousTile = tile;
        if ((xLeads ? x : y) == (xLeads ? endX : endY)) {
            reached = true;
            break;
        }
        if (error >= 0) {
            if (xLeads) {
                y += stepY;
            } else {
                x += stepX;
            }
            error -= 2 * major;
        }
        if (xLeads) {
            x += stepX;
        } else {
            y += stepY;
        }
        error += 2 * minor;
    }

    if (pointsSinceNode != 0 && !straightPathAddNode(nodes, &count, tile, elevation, x, y)) {
        return 0;
    }
    if (reached && blocker != nullptr) {
        *blocker = nullptr;
    }
    return count;
}

int _make_straight_path(
    Object *mover, int from, int to, StraightPathNode *nodes, Object **blocker, int pixelStep)
{
    return _make_straight_path_func(mover, from, to, nodes, blocker, pixelStep, _obj_blocking_at);
}

int _dude_standup(Object *critter)
{
    (void)critter;
    return 0;
}

void _object_animate() { }

void _dude_fidget() { }

void _dude_stand(Object *object, int rotation, int fid)
{
    if (object == nullptr) {
        return;
    }
    objectSetRotation(object, rotation, nullptr);
    if (fid != -1) {
        objectSetFid(object, fid, nullptr);
        objectSetFrame(object, 0, nullptr);
    }
}
