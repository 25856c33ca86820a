/*
 * Registers sequences of animation steps for map objects, plays them back over time and finds the
 * paths that walkers follow. A caller opens one sequence with reg_anim_begin, appends steps
 * through the animationRegister functions and closes it with reg_anim_end, which starts it unless
 * it waits for a ping. animationRunSequence carries out the steps; those that take time become
 * entries of gAnimationSads, which _object_animate draws frame by frame and which report back
 * through animationAdvance so that later steps can follow. _anim_set_end is the common exit: it
 * stops the entries, destroys hidden objects, runs forced callbacks and frees the slot. All of
 * this works on unlocked static tables, so the calls belong on one thread.
 */
#include "animation.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "art.h"
#include "combat.h"
#include "compat.h"
#include "critter.h"
#include "debug.h"
#include "display_monitor.h"
#include "game.h"
#include "game_sound.h"
#include "geometry.h"
#include "input.h"
#include "interface.h"
#include "item.h"
#include "keyboard.h"
#include "map.h"
#include "message.h"
#include "mouse.h"
#include "object.h"
#include "party_member.h"
#include "perk.h"
#include "proto.h"
#include "proto_instance.h"
#include "random.h"
#include "scripts.h"
#include "settings.h"
#include "stat.h"
#include "tile.h"
#include "vcr.h"
#include "video.h"

// Caps the live sequences that were begun without the reserved option. With 20 of them running,
// animationFindFreeSlot turns a further unreserved request down, while a reserved one still gets a
// free slot if there is one.
static constexpr int ANIMATION_UNRESERVED_LIMIT = 20;
static constexpr int ANIMATION_ENCUMBERED_MESSAGE_SIZE = 100;
static constexpr int ANIMATION_WALK = 1;
static constexpr int ANIMATION_RUNNING = 19;
static constexpr int ANIMATION_TAKE_OUT = 38;
static constexpr int ANIMATION_STAND = 0;
static constexpr int ANIMATION_JUMP_BEGIN = 2;
static constexpr int ANIMATION_FALL_BACK = 20;
static constexpr int ANIMATION_PRONE_STAND = 33;
static constexpr int ANIMATION_BACK_TO_STANDING = 36;
static constexpr int ANIMATION_PRONE_TO_STANDING = 37;
// Both marks are negative so that they cannot be taken for a path index, which counts from 0.
// SAD_NOT_STARTED has a second use: an animation without a path begins at 0, and the ticker
// changes it to this value when it draws the first frame.
static constexpr int SAD_NOT_STARTED = -2000;
static constexpr int SAD_FINISHED = -1000;
// Bits for the flags of a timed animation; they can be combined, as
// animateMoveObjectToTileStraight does when it adds SAD_STRAIGHT to what it is given.
static constexpr unsigned int SAD_REVERSED = 0x01;
static constexpr unsigned int SAD_STRAIGHT = 0x02;
static constexpr unsigned int SAD_KEEP_FID = 0x04;
static constexpr unsigned int SAD_WAIT_FOR_LAST_FRAME = 0x10;
static constexpr unsigned int SAD_HIDE_AT_END = 0x40;
static constexpr unsigned int SAD_LOOP = 0x80;
static constexpr int DUDE_FIDGET_CANDIDATE_CAPACITY = 100;
static constexpr int FIDGET_EXEMPT_PID = 0x10000FA;
static constexpr int FIDGET_EXEMPT_MAP = 97;
static constexpr int SCANCODE_LEFT_CONTROL = 224;
static constexpr int SCANCODE_RIGHT_CONTROL = 228;
static constexpr int PERK_SNEAK_RUN = 15;  // lets the player run while sneaking
static constexpr int KILL_TYPE_HAZARD_PROOF = 15;

// Size of both search lists. A search gives up with 0 as soon as its open count or its closed
// count gets to 2000, which keeps the indexes inside the arrays.
static constexpr int PATH_NODE_LIST_CAPACITY = 2000;
// Costs of entering a hex, added up. Outside combat a step straight on costs 50, a step that turns
// 60, and a turning step onto a hazard hex 460. The extra 400 equals eight plain steps, so a
// walker takes a detour shorter than that to stay off the hazard.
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

// Pings and timed animations refer to a sequence by its index here, so a sequence stays in its
// slot from registration to its end.
static AnimationSequence gAnimationSequences[ANIMATION_SEQUENCE_LIST_CAPACITY];
static int gAnimationSequenceCurrentIndex = -1;  // the slot being registered, -1 none
static int gAnimationDescriptionCurrentIndex;    // 0..55: where the next step goes
// True while animationStop ends the sequences. reg_anim_begin refuses during that time, so a
// callback run by the ending cannot start new work.
static bool gAnimationInStop;

// Finished entries stay in place until the ticker has walked the whole table, and new ones go to
// the end, so indexes and pointers into it hold during the walk.
static AnimationSad gAnimationSads[ANIMATION_SAD_LIST_CAPACITY];
static int gAnimationCurrentSad;          // 0..24, always the first entries
static bool _anim_in_bk;                  // while the ticker walks the table
static int gDudeLastDestination = -2;     // the last click-to-walk hex, -2 none
static unsigned int gDudeFidgetNextTime;  // ms to wait after gDudeFidgetLastTime
static unsigned int gDudeFidgetLastTime;  // background clock of the last fidget
static Object *gDudeFidgetCandidates[DUDE_FIDGET_CANDIDATE_CAPACITY];

// The lists are shared by all searches. A path callback must therefore not start a search of its
// own, which would overwrite the lists under the running one.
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

// Pixels a walker moves from its hex centre before it stands in the next hex, by direction.
static constexpr int kDirectionStepX[ROTATION_COUNT] = { 16, 32, 16, -16, -32, -16 };
static constexpr int kDirectionStepY[ROTATION_COUNT] = { -12, 0, 12, 12, 0, -12 };

static int animationAdvance(int index);

// A FID packs several fields: bits 24 to 27 hold the type, 16 to 23 the animation and 12 to 15 the
// weapon code. 0x01262001, for example, reads as type 1, animation 0x26 = 38 and weapon code 2.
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

// Gives the sound player the signature of a step callback. Its address also serves as the mark of
// a sound step: the release code and animationForgetObject compare against it.
static int animationSoundCallback(void *sound, void *owner)
{
    return _gsnd_anim_sound((Sound *)sound, owner);
}

// A slot that is being registered still has nextStep at the free value, so the flags have to be
// looked at as well. A slot reserved by a ping counts as free here; whoever must not take it tests
// that flag separately.
static bool animationSequenceIsFree(const AnimationSequence *sequence)
{
    return sequence->nextStep == ANIMATION_SEQUENCE_FREE
        && (sequence->flags & (ANIMATION_SEQUENCE_REGISTERING | ANIMATION_SEQUENCE_ENDED_IN_TICKER))
        == 0;
}

static void animationSequenceClear(AnimationSequence *sequence)
{
    // This is the idle state. doneSteps rests at -1 rather than 0 because starting a sequence is
    // itself one animationAdvance, which brings the count to 0.
    sequence->nextStep = ANIMATION_SEQUENCE_FREE;
    sequence->doneSteps = -1;
    sequence->length = 0;
    sequence->flags = 0;
    memset(sequence->steps, 0, sizeof(sequence->steps));
}

// Releases what a step holds; a sound is deleted only when the step never ran.
static void animationDescriptionRelease(AnimationDescription *step, bool started)
{
    // The pointer is cleared along with the unlock, so that releasing the same step again does not
    // unlock the entry twice.
    if (step->artCacheEntry != nullptr) {
        artUnlock(step->artCacheEntry);
        step->artCacheEntry = nullptr;
    }
    // Until its step has run, the loaded sound belongs to the step. A sequence that is rolled back
    // or ended early therefore has to delete it here, or it would leak.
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
    // The walk goes on after a slot has been found, because the unreserved sequences must be
    // counted over the whole table before the limit can be applied.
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
    // A sequence must be open, since the index is used unchecked. nextStep needs no reset: it
    // keeps the free value until reg_anim_end.
    AnimationSequence *sequence = &gAnimationSequences[gAnimationSequenceCurrentIndex];
    sequence->flags = 0;
    // Committed steps alone are released. A step that was handed out but not committed lies past
    // this count and holds nothing yet.
    for (int index = 0; index < gAnimationDescriptionCurrentIndex; index++) {
        AnimationDescription *step = &sequence->steps[index];
        if (step->kind == ANIM_KIND_PING) {
            gAnimationSequences[step->pingSequence].flags &= ~ANIMATION_SEQUENCE_WAITS_FOR_PING;
        }
        animationDescriptionRelease(step, false);
    }
    // With no sequence open, the registrars that the caller goes on to call return -1 and change
    // nothing, and so does reg_anim_end. A caller can thus register a row of steps and check once
    // at the end, as dudeRegisterWalk does.
    gAnimationSequenceCurrentIndex = -1;
    return -1;
}

// Every other live sequence that moves the owner must be pre-emptible; those are ended.
static int animationCheckOwner(Object *owner)
{
    for (int index = 0; index < ANIMATION_SEQUENCE_LIST_CAPACITY; index++) {
        AnimationSequence *sequence = &gAnimationSequences[index];
        // The open sequence is left out, so that one sequence can hold several steps of the same
        // owner.
        if (index == gAnimationSequenceCurrentIndex
            || sequence->nextStep == ANIMATION_SEQUENCE_FREE) {
            continue;
        }
        for (int step = 0; step < sequence->length; step++) {
            if (sequence->steps[step].owner != owner
                || sequence->steps[step].kind == ANIM_KIND_CALLBACK) {
                continue;
            }
            // Slots are handled in order, so pre-emptible sequences ahead of the one that refuses
            // have already been ended when -1 comes back.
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
    // The count is not raised here. A registrar that returns without animationCommitStep leaves no
    // step behind, and the next registrar gets the same entry, zeroed again. The run registrars
    // rely on this when they hand over to walking, and so does animationRegisterTakeOutWeapon,
    // which asks for a step just to have the owner checked.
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
    // The entry may still hold a step of an earlier sequence. Zeroing it lets registrars fill in
    // just the fields their kind uses, with delay 0 and no callback as the defaults.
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
    // Checking at registration means that missing art cancels the whole sequence before anything
    // on the map has changed, rather than halfway through.
    CacheEntry *entry = nullptr;
    if (artLock(fid, &entry) == nullptr) {
        return animationRollBack();
    }
    artUnlock(entry);
    return 0;
}

// The owner's own art, with its type and index kept, for another animation and weapon code. The
// present rotation goes to buildFid one higher, so the result is out of date once the owner turns.
static int animationOwnerFid(Object *owner, int animation, int weaponCode)
{
    return buildFid(fidGetType(owner->fid), owner->fid & FID_INDEX_MASK, animation, weaponCode,
        owner->rotation + 1);
}

// Overwrites the tables without releasing what their steps hold. On tables in use, animationStop
// has to come first, which is the order animationReset keeps.
int animationInit()
{
    for (AnimationSequence &sequence : gAnimationSequences) {
        animationSequenceClear(&sequence);
    }
    gAnimationSequenceCurrentIndex = -1;
    gAnimationDescriptionCurrentIndex = 0;
    gAnimationInStop = false;
    memset(gAnimationSads, 0, sizeof(gAnimationSads));
    gAnimationCurrentSad = 0;
    _anim_in_bk = false;
    gDudeLastDestination = -2;
    gDudeFidgetNextTime = 0;
    gDudeFidgetLastTime = 0;
    memset(gDudeFidgetCandidates, 0, sizeof(gDudeFidgetCandidates));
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

// One sequence is registered at a time, because the registrars find it through
// gAnimationSequenceCurrentIndex. The result must be checked: after a -1 caused by a sequence that
// is already open, further registrar calls would append their steps to that other sequence.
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
    // Flags are added to those the slot has, not assigned, so that a ping's reservation of this
    // slot survives and reg_anim_end can see it.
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

// Marks the open sequence so that reg_anim_clear refuses to end it and answers -2. The number
// itself is not stored; 0 is turned down with -1.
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
    // From here on the sequence is live: nextStep leaves the free value, and the length is fixed
    // for the loops that walk the steps.
    sequence->length = gAnimationDescriptionCurrentIndex;
    sequence->nextStep = 0;
    sequence->doneSteps = -1;
    sequence->steps[0].delay = 0;
    sequence->flags &= ~ANIMATION_SEQUENCE_REGISTERING;
    // The flag makes _anim_set_end call _combat_anim_finished, so each begin gets its matching end
    // even if combat is over by then. This must come before the start below, because a sequence of
    // instant steps ends inside animationAdvance.
    if ((gCombatState & 0x01) != 0) {
        _combat_anim_begin();
        sequence->flags |= ANIMATION_SEQUENCE_COMBAT;
    }
    // Closed before the start, so that callbacks run by the first steps can register sequences of
    // their own.
    gAnimationSequenceCurrentIndex = -1;

    // The slot had been reserved by a ping step. The sequence stays live but unstarted until that
    // step clears the flag and makes the first advance.
    if ((sequence->flags & ANIMATION_SEQUENCE_WAITS_FOR_PING) != 0) {
        return 0;
    }

    animationAdvance(index);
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

// Answers -1 for a busy object and 0 otherwise. Steps are matched by owner, and plain callbacks do
// not count as moving it. A lone animation 0 is not busy either: a silent fidget is one such step,
// while a fidget with a sound step has length 2 and does count.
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

// Ends the first sequence, in slot order, that moves the object and returns 0. The search stops
// there, so a second such sequence would go on. -2 means that the one found has priority and was
// left alone, -1 that none was found.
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
    // The sequences ended above have marked their timed animations finished, so the table can be
    // emptied without a pass over it.
    gAnimationCurrentSad = 0;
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
    // The message is for the player and party members; other encumbered critters change to walking
    // in silence. Text 8000 is used as it stands, while 8001 is a format that takes the critter's
    // name.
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

    // The critter type is checked first, because the results field belongs to the critter part of
    // the object data.
    if (objectIsCritter(owner)
        && (owner->data.critter.results
               & (CRITTER_RESULT_CRIPPLED_LEFT_LEG | CRITTER_RESULT_CRIPPLED_RIGHT_LEG))
            != 0) {
        return ANIMATION_WALK;
    }
    // _dude_run leaves the sneaking state before it registers, so a run ordered there is not
    // turned into a walk by this test.
    if (owner == gDude && dudeHasState(DUDE_STATE_SNEAKING)
        && perkGetRank(gDude, PERK_SNEAK_RUN) == 0) {
        return ANIMATION_WALK;
    }
    // An owner without running art walks instead of failing the registration.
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
    // With 0 action points no step could be walked. -1 is accepted and means no limit, which is
    // how animationTrimWalk reads it.
    if (actionPoints == 0 || target == nullptr) {
        return animationRollBack();
    }
    // Already on the target's hex: success without a step, and the sequence stays open for further
    // registrars.
    if (owner->tile == target->tile && owner->elevation == target->elevation) {
        return 0;
    }

    int animation = ANIMATION_WALK;
    if (run) {
        animation = animationChooseRun(owner);
        if (animation == -1) {
            // The step handed out above was not committed, so the walking call gets the same entry
            // again and no gap is left in the sequence.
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
    // The turn has delay -1 and so waits until the walk is done. It aims at the hex the target has
    // now, at registration, while the walk looks the target's hex up when it starts.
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

// The elevation decides whether the owner is already there and where the goal is checked for an
// occupant. The path itself is searched on the owner's own elevation, so this step does not change
// floors.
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

// Shared by both straight moves, which differ in whether the art has to get to its last frame. No
// action points are involved and nothing blocks the slide: the line is worked out later without a
// test for obstacles.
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

// One body for four kinds. animationRunStep later turns the kind into the reversed, loop or hide
// flag of the timed animation.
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
    // The tile field changes meaning with the kind: the hex to face for a turn, the distance for a
    // light, 1 or 0 for an outline. A delay of -1 makes the step wait for the steps before it,
    // while 0 lets it start alongside them.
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

// A plain hide destroys its owner at the end of the sequence if the step counts among the done
// ones. With the forced mark the owner is destroyed even when the sequence is cut short before
// that step.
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

// The FID is used as given, without the owner's type, index or rotation mixed in. It travels in
// the tile field.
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

// Makes two steps: the sound, which carries the delay, and the take-out itself. The step requested
// first is not kept; it has the owner checked before its art is looked up, and the sound step then
// takes the same entry.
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

    // A second request is needed because the sound step has been committed. This step keeps the
    // zeroed delay, so it starts together with the sound.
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
    // The sound is loaded at registration, with the volume the owner has at that moment, so a walk
    // earlier in the sequence does not change how loud it will be.
    if (soundEffectName != nullptr) {
        sound = soundEffectLoadWithVolume(
            soundEffectName, owner, _gsound_compute_relative_volume(owner));
    }
    if (sound != nullptr) {
        step->kind = ANIM_KIND_CALLBACK;
        step->sound = sound;
        step->callback = animationSoundCallback;
    } else {
        // A sound that is missing or cannot be loaded still takes up a step, so the sequence goes
        // on and the delays of later steps count as they would with the sound.
        step->kind = ANIM_KIND_NOOP;
    }
    step->delay = delay;
    return animationCommitStep();
}

static int animationRegisterCallbackWith(void *target, void *owner, void *param,
    AnimationCallback *callback, AnimationCallback3 *callback3, int extra, int delay)
{
    // For callback steps the owner is compared by address and handed to the callback, but not
    // looked into. It may therefore be null or something other than a map object, in spite of the
    // cast.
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

// If the sequence ends before this step has started, _anim_set_end makes the call then. Use it for
// effects that must not be lost when a sequence is cut short.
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

// Reserves a free slot that no other ping holds and remembers it in the step. A later
// reg_anim_begin without the skip option can take that slot, and reg_anim_end then leaves the new
// sequence waiting until this step runs.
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

static int fidGetAnimation(int fid)
{
    return (fid & 0xFF0000) >> 16;
}

static void animationRefresh(Rect *rect, int elevation)
{
    tileWindowRefreshRect(rect, elevation);
}

// A sequence that still runs moves on after one of its steps completed: the done count up by
// one, then it ends or runs again. -1 when it no longer ran.
static int animationAdvance(int index)
{
    AnimationSequence *sequence = &gAnimationSequences[index];
    // A timed animation can outlive its sequence by a moment; the free mark keeps its late report
    // from counting for a slot no longer in use.
    if (sequence->nextStep == ANIMATION_SEQUENCE_FREE) {
        return -1;
    }
    // The first advance takes doneSteps from -1 to 0 and starts step 0; later ones count finished
    // steps. With two steps, 1 means that one is done and 2 equals the length and ends the
    // sequence. An empty sequence ends on its first advance.
    sequence->doneSteps++;
    if (sequence->doneSteps == sequence->length) {
        return _anim_set_end(index);
    }
    return animationRunSequence(index);
}

static void animationSadFinish(AnimationSad *sad)
{
    // Marked before the advance, because that call can run further steps or end the sequence, and
    // neither should find this entry still running.
    sad->currentPathNodeIndex = SAD_FINISHED;
    animationAdvance(sad->animationSequenceIndex);
}

// The hex a walk of those first steps reaches.
static int animationPathEnd(int tile, const unsigned char *rotations, int length)
{
    for (int index = 0; index < length; index++) {
        tile = tileGetTileInDirection(tile, rotations[index], 1);
    }
    return tile;
}

// A walk just started for a move step: shortened by `drop` steps (0 left: dropped, the step is
// done) and cut to the step's action points. 0 done, 1 open.
static int animationTrimWalk(int sad, int drop, int actionPoints)
{
    // A target five hexes away gives a path of 5 steps onto its own hex. Dropping 1 leaves 4,
    // which ends beside it, and a limit of 3 action points then cuts the walk to 3. From a
    // neighbouring hex the path has 1 step, nothing is left, and the step counts as done.
    AnimationSad *entry = &gAnimationSads[sad];
    entry->pathLength -= drop;
    if (entry->pathLength <= 0) {
        entry->pathLength = 0;
        entry->currentPathNodeIndex = SAD_FINISHED;
        return 0;
    }
    if (drop != 0) {
        entry->destinationTile =
            animationPathEnd(entry->owner->tile, entry->rotations, entry->pathLength);
    }
    // -1 stands for no limit. Otherwise one action point is counted for one hex here; the true
    // cost is taken hex by hex in animationPayHex.
    if (actionPoints != -1 && entry->pathLength > actionPoints) {
        entry->pathLength = actionPoints;
    }
    return 1;
}

static int animationCallbackResult(int rc)
{
    return rc == 0 ? 0 : (rc == -1 ? -1 : 1);
}

// Carries out one step: 0 done at once, 1 left open (a timed animation or a callback that
// answered neither 0 nor -1), -1 failed.
static int animationRunStep(int index, AnimationDescription *step)
{
    Object *owner = step->owner;
    Rect rect;
    switch (step->kind) {
        case ANIM_KIND_MOVE_TO_OBJECT: {
            Object *target = step->target;
            // The target carries the hidden flag just while the path is searched. Its earlier
            // state is kept and put back, so a target that was hidden before stays hidden.
            unsigned int hidden = target->flags & OBJECT_HIDDEN;
            target->flags |= OBJECT_HIDDEN;
            int sad = _anim_move(owner, target->tile, step->animation, index);
            target->flags = (target->flags & ~OBJECT_HIDDEN) | hidden;
            if (sad == -1) {
                return -1;
            }
            // The path leads onto the target's own hex, so at least its last step goes. A
            // multi-hex walker stops one hex earlier still.
            int drop = (owner->flags & OBJECT_MULTI_HEX) != 0 ? 2 : 1;
            return animationTrimWalk(sad, drop, step->actionPoints);
        }
        case ANIM_KIND_MOVE_TO_TILE: {
            int sad = _anim_move(owner, step->tile, step->animation, index);
            if (sad == -1) {
                return -1;
            }
            // If something stands on the goal hex, the walk ends on the hex before it instead of
            // failing.
            int drop = _obj_blocking_at(owner, step->tile, step->elevation) != nullptr ? 1 : 0;
            return animationTrimWalk(sad, drop, step->actionPoints);
        }
        case ANIM_KIND_MOVE_TO_TILE_STRAIGHT:
        case ANIM_KIND_MOVE_TO_TILE_STRAIGHT_AND_WAIT: {
            int flags = step->kind == ANIM_KIND_MOVE_TO_TILE_STRAIGHT_AND_WAIT
                ? SAD_WAIT_FOR_LAST_FRAME
                : 0;
            return animateMoveObjectToTileStraight(owner, step->tile, step->animation, index, flags)
                    == -1
                ? -1
                : 1;
        }
        case ANIM_KIND_ANIMATE:
        case ANIM_KIND_ANIMATE_REVERSED:
        case ANIM_KIND_ANIMATE_FOREVER: {
            int flags = step->kind == ANIM_KIND_ANIMATE_REVERSED
                ? SAD_REVERSED
                : (step->kind == ANIM_KIND_ANIMATE_FOREVER ? SAD_LOOP : 0);
            // _anim_animate answers 0 when the animation has been set up, which means open rather
            // than done; hence the 1.
            return _anim_animate(owner, step->animation, index, flags) == -1 ? -1 : 1;
        }
        case ANIM_KIND_ANIMATE_AND_HIDE:
            // If the animation cannot be set up, the owner is hidden at once and the step counts
            // as done, so the outcome is the same without the frames.
            if (_anim_animate(owner, step->animation, index, SAD_HIDE_AT_END) == 0) {
                return 1;
            }
            if (objectHide(owner, &rect) == 0) {
                animationRefresh(&rect, owner->elevation);
            }
            return 0;
        case ANIM_KIND_ROTATE_TO_TILE:
            // _dude_stand would give the critter its standing art, so one that lies prone is left
            // as it is, and the step still counts as done.
            if (!_critter_is_prone(owner)) {
                _dude_stand(owner, tileGetRotationTo(owner->tile, step->tile), -1);
            }
            return 0;
        case ANIM_KIND_ROTATE_CLOCKWISE:
        case ANIM_KIND_ROTATE_COUNTER_CLOCKWISE:
            if (!_critter_is_prone(owner)) {
                // Adding ROTATION_COUNT - 1 before the remainder goes one direction back without a
                // negative value: with six directions, 0 becomes 5 and 3 becomes 2.
                int turn = step->kind == ANIM_KIND_ROTATE_CLOCKWISE ? 1 : ROTATION_COUNT - 1;
                _dude_stand(owner, (owner->rotation + turn) % ROTATION_COUNT, -1);
            }
            return 0;
        case ANIM_KIND_HIDE:
            if (objectHide(owner, &rect) == 0) {
                animationRefresh(&rect, owner->elevation);
            }
            return 0;
        case ANIM_KIND_CALLBACK:
            return animationCallbackResult(step->callback(step->param1, owner));
        case ANIM_KIND_CALLBACK3:
            return animationCallbackResult(step->callback3(step->param1, owner, step->param3));
        case ANIM_KIND_SET_FLAG:
        case ANIM_KIND_UNSET_FLAG: {
            bool set = step->kind == ANIM_KIND_SET_FLAG;
            int rc;
            // Light and visibility go through the object functions, which report the area to
            // redraw. The other flags are plain bits and are changed without a refresh.
            if (step->extra == (int)OBJECT_LIGHT_ON) {
                rc = set ? _obj_turn_on_light(owner, &rect) : _obj_turn_off_light(owner, &rect);
            } else if (step->extra == (int)OBJECT_HIDDEN) {
                rc = set ? objectHide(owner, &rect) : objectShow(owner, &rect);
            } else {
                if (set) {
                    owner->flags |= (unsigned int)step->extra;
                } else {
                    owner->flags &= ~(unsigned int)step->extra;
                }
                return 0;
            }
            if (rc == 0) {
                animationRefresh(&rect, owner->elevation);
            }
            return 0;
        }
        case ANIM_KIND_SET_FID:
            // Art of animation 0 goes through _dude_stand, which also puts the object back on its
            // hex with no offset. Other art is set where the object is, from frame 0.
            if (fidGetAnimation(step->tile) != 0) {
                Rect frameRect;
                objectSetFid(owner, step->tile, &rect);
                objectSetFrame(owner, 0, &frameRect);
                rectUnion(&rect, &frameRect, &rect);
                animationRefresh(&rect, owner->elevation);
            } else {
                _dude_stand(owner, owner->rotation, step->tile);
            }
            return 0;
        case ANIM_KIND_TAKE_OUT_WEAPON:
            // The weapon code travels in the flags argument, which _anim_animate reads that way
            // for this animation.
            return _anim_animate(owner, ANIMATION_TAKE_OUT, index, step->tile) == -1 ? -1 : 1;
        case ANIM_KIND_SET_LIGHT_DISTANCE:
            objectSetLight(owner, step->tile, owner->lightIntensity, &rect);
            animationRefresh(&rect, owner->elevation);
            return 0;
        case ANIM_KIND_SET_LIGHT_INTENSITY:
            objectSetLight(owner, step->tile, step->lightIntensity, &rect);
            animationRefresh(&rect, owner->elevation);
            return 0;
        case ANIM_KIND_TOGGLE_OUTLINE: {
            int rc = step->tile != 0 ? objectEnableOutline(owner, &rect)
                                     : objectDisableOutline(owner, &rect);
            if (rc == 0) {
                animationRefresh(&rect, owner->elevation);
            }
            return 0;
        }
        case ANIM_KIND_PING: {
            int pinged = step->pingSequence;
            // The mark goes first, so that the slot is an ordinary live sequence when the advance
            // below takes its count from -1 to 0 and starts its first step.
            gAnimationSequences[pinged].flags &= ~ANIMATION_SEQUENCE_WAITS_FOR_PING;
            return animationAdvance(pinged) == -1 ? -1 : 0;
        }
        case ANIM_KIND_NOOP:
            return 0;
        default:
            return -1;
    }
}

// Starts steps in order until one has to wait for its delay or for steps before it. It is called
// for the start, again whenever a step completes, and by the ticker for a timed animation whose
// frame is due. -1 tells the caller that the sequence is no longer running, be it through failure
// or because it is complete.
int animationRunSequence(int index)
{
    if (index < 0 || index >= ANIMATION_SEQUENCE_LIST_CAPACITY) {
        return -1;
    }
    AnimationSequence *sequence = &gAnimationSequences[index];
    if (sequence->nextStep < 0) {
        return -1;
    }

    while (sequence->nextStep < sequence->length) {
        int current = sequence->nextStep;
        AnimationDescription *step = &sequence->steps[current];
        // Asks whether as many steps are done as come before this one; if so the delay is ignored.
        // Otherwise -1 waits, 0 starts alongside the running steps, and a positive delay counts
        // down by one per call. With delay 3 the pass that started the step before makes it 2, and
        // the step starts on the third call after that.
        if (sequence->doneSteps < current) {
            if (step->delay < 0) {
                return 0;
            }
            if (step->delay > 0) {
                step->delay--;
                return 0;
            }
        }

        // Raised before the step runs, because the step can lead back into this function through
        // animationAdvance and must not be started twice.
        sequence->nextStep = current + 1;
        int rc = animationRunStep(index, step);
        if (rc == -1) {
            // The failing step may have ended the sequence itself, in which case there is nothing
            // left to end.
            if (sequence->nextStep != ANIMATION_SEQUENCE_FREE) {
                _anim_set_end(index);
            }
            return -1;
        }
        if (rc == 0) {
            // This call may itself run the steps that follow. The loop therefore reads nextStep
            // afresh instead of keeping a counter of its own.
            animationAdvance(index);
        }
        if (sequence->nextStep == ANIMATION_SEQUENCE_FREE) {
            return -1;
        }
    }
    return 0;
}

// The owner's first non-callback step of the sequence, when that is this step.
static bool animationIsFirstOwnStep(const AnimationSequence *sequence, int index)
{
    // Lets animationStandOwner act once for an owner that has several steps in the sequence.
    Object *owner = sequence->steps[index].owner;
    for (int before = 0; before < index; before++) {
        const AnimationDescription *step = &sequence->steps[before];
        if (step->owner == owner && step->kind != ANIM_KIND_CALLBACK
            && step->kind != ANIM_KIND_CALLBACK3) {
            return false;
        }
    }
    return true;
}

static bool animationHasDoneHide(const AnimationSequence *sequence, Object *owner)
{
    // An owner whose hide step is done must not be put back in a standing pose when the sequence
    // ends.
    for (int index = 0; index < sequence->doneSteps && index < sequence->length; index++) {
        if (sequence->steps[index].kind == ANIM_KIND_HIDE
            && sequence->steps[index].owner == owner) {
            return true;
        }
    }
    return false;
}

// A critter the sequence moved stands again, its running animation stopped.
static void animationStandOwner(AnimationSequence *sequence, int index)
{
    AnimationDescription *step = &sequence->steps[index];
    Object *owner = step->owner;
    if (step->kind == ANIM_KIND_PING || owner == nullptr
        || fidGetType(owner->fid) != OBJ_TYPE_CRITTER || !animationIsFirstOwnStep(sequence, index)
        || sequence->doneSteps == -1 || animationHasDoneHide(sequence, owner)) {
        return;
    }
    for (int sad = 0; sad < gAnimationCurrentSad; sad++) {
        if (gAnimationSads[sad].owner == owner) {
            gAnimationSads[sad].currentPathNodeIndex = SAD_FINISHED;
            break;
        }
    }
    // With the no-stand flag the critter keeps the pose of its last frame, and a prone one is not
    // lifted to its feet by the end of a sequence.
    if ((sequence->flags & ANIMATION_SEQUENCE_NO_STAND) == 0 && !_critter_is_prone(owner)) {
        _dude_stand(owner, owner->rotation, -1);
    }
}

// Ends a live sequence at whatever point it has got to. Its timed animations are stopped first,
// then hidden owners are destroyed, then forced callbacks run and the steps are released, and the
// slot is given up last. The result is 0 in each case, also for a free slot or an index out of
// range.
int _anim_set_end(int index)
{
    if (index < 0 || index >= ANIMATION_SEQUENCE_LIST_CAPACITY) {
        return 0;
    }
    AnimationSequence *sequence = &gAnimationSequences[index];
    if (sequence->nextStep == ANIMATION_SEQUENCE_FREE) {
        return 0;
    }

    for (int sad = 0; sad < gAnimationCurrentSad; sad++) {
        if (gAnimationSads[sad].animationSequenceIndex == index) {
            gAnimationSads[sad].currentPathNodeIndex = SAD_FINISHED;
        }
    }

    // Destroying the owner takes it out of every step (animationForgetObject), so later
    // passes over the steps never reach it.
    for (int step = 0; step < sequence->length; step++) {
        AnimationDescription *description = &sequence->steps[step];
        if (description->kind == ANIM_KIND_HIDE && description->owner != nullptr
            && (step < sequence->doneSteps
                || (description->extra & ANIMATION_DESCRIPTION_FORCED) != 0)) {
            Object *owner = description->owner;
            // Read before the destruction, because the owner cannot be asked for it afterwards.
            int elevation = owner->elevation;
            Rect rect;
            if (objectDestroy(owner, &rect) == 0) {
                animationRefresh(&rect, elevation);
            }
        }
    }

    for (int step = 0; step < sequence->length; step++) {
        AnimationDescription *description = &sequence->steps[step];
        // nextStep separates the steps that were started from those that were not. A forced
        // callback that has already run is not run again, and a sound that was started is not
        // deleted.
        bool started = step < sequence->nextStep;
        bool callback =
            description->kind == ANIM_KIND_CALLBACK || description->kind == ANIM_KIND_CALLBACK3;
        if (callback && !started && (description->extra & ANIMATION_DESCRIPTION_FORCED) != 0) {
            if (description->callback != nullptr) {
                description->callback(description->param1, description->owner);
            } else if (description->callback3 != nullptr) {
                description->callback3(
                    description->param1, description->owner, description->param3);
            }
        }
        animationDescriptionRelease(description, started);
        if (!callback) {
            animationStandOwner(sequence, step);
        }
    }

    // The slot is freed after the callbacks, so a sequence registered by one of them cannot land
    // in it while its steps are still being read.
    sequence->doneSteps = -1;
    sequence->nextStep = ANIMATION_SEQUENCE_FREE;
    if ((sequence->flags & ANIMATION_SEQUENCE_COMBAT) != 0) {
        _combat_anim_finished();
    }
    // While the ticker walks its table, entries may still name this index. The mark keeps the slot
    // out of use until the walk is over; at other times it is free at once.
    sequence->flags = _anim_in_bk ? ANIMATION_SEQUENCE_ENDED_IN_TICKER : 0;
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
    // The player is held to one more condition than other critters: the door must already count as
    // one that can be walked through.
    if (mover == gDude && !_obj_portal_is_walk_thru(blocker)) {
        return false;
    }
    int bodyType = critterGetBodyType(mover);
    if (bodyType != 0 && bodyType != 2) {
        return false;
    }
    // The scenery fields of the proto are read after the PID has been found to be scenery, so the
    // right part of the record is used.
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
    // The distance is the longer axis plus half the shorter: 48 across and 24 down give 48 + 24 -
    // 12 = 60. The tile and the goal are both converted at elevation 0, so they can be compared. A
    // horizontal hex step spans 32 pixels and costs at least 50, so the estimate stays below the
    // real cost.
    tileToScreenXY(tile, &x, &y, 0);
    int dx = abs(x - goalX);
    int dy = abs(y - goalY);
    return dx + dy - (dx < dy ? dx : dy) / 2;
}

static int pathHazardCost(int tile, int elevation, int killType)
{
    // The tile's list can hold objects of other elevations, hence the check. The first hazard
    // found settles the cost, so several on one hex are not added up.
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
    // An entry's cost and estimate must not change while its index is in the heap, or the heap
    // order would break.
    int fa = gOpenPathNodeList[a].cost + gOpenPathNodeList[a].estimate;
    int fb = gOpenPathNodeList[b].cost + gOpenPathNodeList[b].estimate;
    return fa != fb ? fa < fb : a < b;
}

static bool indexBefore(int a, int b)
{
    return a < b;
}

// The children of position p are at 2p + 1 and 2p + 2. Instead of swapping, parents move down into
// the gap until the value fits. The caller has to make sure that the array has room.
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

// The heap must not be empty. The last value is taken off and a gap sinks from the top, the better
// child moving up each time, until that value fits. If it was the sole value, nothing is written
// back.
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
    // Entries at or above the mark have not been filled since the last reset, so a short search
    // costs little to clean up after.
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
    // A freed entry is reused before a new one is opened, the lowest first. The limit on
    // openLength in the search is what keeps the index inside the list.
    int index = gOpenFreeHeapLength > 0 ? heapPop(gOpenFreeHeap, &gOpenFreeHeapLength, indexBefore)
                                        : gOpenHighWater++;
    gOpenPathNodeList[index] = node;
    heapPush(gOpenHeap, &gOpenHeapLength, index, openEntryBefore);
}

static PathNode openListTakeBest()
{
    int index = heapPop(gOpenHeap, &gOpenHeapLength, openEntryBefore);
    // The node is copied out, so the next openListAdd may take its entry straight away.
    PathNode node = gOpenPathNodeList[index];
    gOpenPathNodeList[index].tile = -1;
    heapPush(gOpenFreeHeap, &gOpenFreeHeapLength, index, indexBefore);
    return node;
}

// Hex 19 is bit 3 of byte 2, for example. The 5000 bytes cover hexes 0 to 39999; callers pass
// tiles in the grid, as there is no check here.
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
        // gClosedIndexByTile is not cleared between searches. An index in it counts only if it
        // lies below closedLength and the entry there names the same tile.
        if (index < 0 || index >= closedLength || gClosedPathNodeList[index].tile != node.from) {
            return 0;
        }
        node = gClosedPathNodeList[index];
    }

    // The directions were collected from the goal backwards, so they are read from the end: for
    // 1000 steps path[0] is gPathReversed[999]. A path that is too long loses its far end, not its
    // beginning. With a null path the steps are just counted.
    int written = length < PATHFINDER_MAX_STEPS ? length : PATHFINDER_MAX_STEPS;
    if (path != nullptr) {
        for (int step = 0; step < written; step++) {
            path[step] = gPathReversed[length - 1 - step];
        }
    }
    return written;
}

// Searches from one hex to another and writes a direction per step. The result is the number of
// steps; 0 stands for no path, bad arguments, full lists, and also for a mover already on the
// goal. A path array that is given must have room for PATHFINDER_MAX_STEPS entries.
int pathfinderFindPath(Object *mover, int from, int to, unsigned char *path, int goalTest,
    PathBuilderCallback *callback)
{
    if (mover == nullptr || callback == nullptr || from < 0 || from >= HEX_GRID_SIZE || to < 0
        || to >= HEX_GRID_SIZE) {
        return 0;
    }
    int elevation = mover->elevation;
    // With goalTest set, an occupied goal fails before the search begins. Without it the goal hex
    // is not tested at all, which lets a walk be planned onto a hex that holds its target.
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
    // The start is entered with rotation 0, so outside combat a first step in any other direction
    // carries the turn cost.
    openListAdd({ from, -1, 0, pathEstimate(from, goalX, goalY), 0 });
    processedSet(from);
    int openLength = 1;
    int closedLength = 0;

    while (openLength > 0) {
        PathNode current = openListTakeBest();
        openLength--;
        // Tested when the goal is taken from the open list, not when it is added, so cheaper
        // entries still get their turn first.
        if (current.tile == to) {
            return pathBuild(current, closedLength, path);
        }

        // Lets pathBuild find a tile's closed entry without searching the list.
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

            // Counted and checked before the node is stored, so the list is given up on before it
            // can overflow.
            openLength++;
            if (openLength == PATH_NODE_LIST_CAPACITY) {
                return 0;
            }
            // Marked when the hex is added, so it enters the lists once and keeps the first cost
            // found for it. A cheaper way discovered later does not replace that.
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
    // Offsets are measured from the hex centre, 16 right and 8 down from its screen position, so a
    // point on the centre gives 0, 0. A null list is allowed and just counts the nodes; a full one
    // makes the caller give up.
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

// Walks the pixel line between two hex centres and records a node every pixelStep points. blocker
// works both ways: on entry it names an object to ignore, on return it holds the object that
// stopped the line or null if the end was reached. With a null blocker nothing stops the line. The
// result is the number of nodes, 0 on failure.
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
        // The starting hex is tested too; if it is blocked there is no line, and the caller still
        // learns which object it was.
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
    // The line is drawn with whole numbers: the longer axis moves one pixel at a time, and error
    // decides when the shorter one follows. For 32 across and 12 down, error starts at 24 - 32 =
    // -8, becomes 16 after the first step, and so the second step also moves down.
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
        // The starting point counts as the first. With pixelStep 16 and 32 pixels to go there are
        // 33 points: nodes fall on points 16 and 32, and the one left over is added after the
        // loop.
        if (pointsSinceNode == pixelStep) {
            if (!straightPathAddNode(nodes, &count, tile, elevation, x, y)) {
                return 0;
            }
            pointsSinceNode = 0;
        }
        // The callback looks at whole hexes, so it is asked just when the line enters a new one.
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

    // Adds the remainder, so the last node lies exactly on the end point or, for a stopped line,
    // on the hex of the blocker.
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

// Timed animations.

// The ticker's clock; tests replace it through compatSetTimeProc.
static unsigned int animationNow()
{
    return compat_timeGetTime();
}

static int animationTicksPerFrame(Object *owner, int fid)
{
    // 10 frames per second is the fallback for art that cannot be locked and gives 100 ms a frame.
    // The combat speed is added to the rate for walking in combat, for the player only if that
    // setting is on: a rate of 10 with a speed of 15 makes 25, or 40 ms.
    int framesPerSecond = 10;
    CacheEntry *handle;
    Art *art = artLock(fid, &handle);
    if (art != nullptr) {
        framesPerSecond = artGetFramesPerSecond(art);
        artUnlock(handle);
    }
    if ((gCombatState & 0x01) != 0 && fidGetAnimation(fid) == ANIMATION_WALK
        && (owner != gDude || settings.preferences.player_speed)) {
        framesPerSecond += settings.preferences.combat_speed;
    }
    return 1000 / (framesPerSecond > 0 ? framesPerSecond : 1);
}

// The next free timed animation, set up for the owner and sequence; null when all are in use.
// It is taken only when the caller raises gAnimationCurrentSad.
static AnimationSad *animationSadPrepare(
    Object *owner, int fid, int animation, int sequence, unsigned int flags, int position)
{
    // Callers depend on null here to fail the step. A caller that returns without raising the
    // count leaves the entry free, and the next prepare overwrites it.
    if (gAnimationCurrentSad == ANIMATION_SAD_LIST_CAPACITY) {
        return nullptr;
    }
    AnimationSad *sad = &gAnimationSads[gAnimationCurrentSad];
    sad->flags = flags;
    sad->owner = owner;
    sad->fid = fid;
    sad->animation = animation;
    // A zero timestamp lies far enough back that the ticker normally finds the first frame due at
    // once.
    sad->animationTimestamp = 0;
    sad->ticksPerFrame = animationTicksPerFrame(owner, fid);
    sad->animationSequenceIndex = sequence;
    sad->pathLength = 0;
    sad->currentPathNodeIndex = position;
    sad->destinationTile = -1;
    return sad;
}

// Unlike the other two starters this returns the index of the new entry, which animationTrimWalk
// needs, so 0 is a valid answer. -1 covers a full table, no path, and an owner that already stands
// on the tile.
int _anim_move(Object *owner, int tile, int animation, int sequence)
{
    AnimationSad *sad = animationSadPrepare(owner,
        animationOwnerFid(owner, animation, fidGetWeaponCode(owner->fid)), animation, sequence, 0,
        SAD_NOT_STARTED);
    if (sad == nullptr) {
        return -1;
    }
    sad->destinationTile = tile;
    sad->pathLength =
        pathfinderFindPath(owner, owner->tile, tile, sad->rotations, 0, _obj_blocking_at);
    if (sad->pathLength == 0) {
        return -1;
    }
    return gAnimationCurrentSad++;
}

int _anim_animate(Object *owner, int animation, int sequence, int flags)
{
    if (gAnimationCurrentSad == ANIMATION_SAD_LIST_CAPACITY) {
        return -1;
    }
    bool takeOut = animation == ANIMATION_TAKE_OUT;
    // For the take-out animation the flags argument holds the weapon code to draw and no flag bits
    // are set. For other animations it holds the flags, and the weapon code comes from the owner's
    // present art.
    int weaponCode = takeOut ? flags : fidGetWeaponCode(owner->fid);
    int fid = animationOwnerFid(owner, animation, weaponCode);
    if (!artExists(fid)) {
        return -1;
    }
    // The position starts at 0 with no path, which is how the ticker knows that the first frame is
    // still to come.
    animationSadPrepare(owner, fid, animation, sequence, takeOut ? 0 : (unsigned int)flags, 0);
    gAnimationCurrentSad++;
    return 0;
}

int animateMoveObjectToTileStraight(Object *owner, int tile, int animation, int sequence, int flags)
{
    unsigned int sadFlags = (unsigned int)flags | SAD_STRAIGHT;
    int fid = owner->fid;
    // -1 keeps the art the owner has; the matching flag also stops its frames from advancing
    // during the slide.
    if (animation == -1) {
        sadFlags |= SAD_KEEP_FID;
    } else {
        fid = animationOwnerFid(owner, animation, fidGetWeaponCode(owner->fid));
    }
    AnimationSad *sad =
        animationSadPrepare(owner, fid, animation, sequence, sadFlags, SAD_NOT_STARTED);
    if (sad == nullptr) {
        return -1;
    }
    // Pixels moved per frame: 32 for objects that are not critters, 4 for critters, and 16 for a
    // critter whose present art is animation 2. The art is looked at before the new one is put on.
    int pixelStep = 32;
    if (fidGetType(owner->fid) == OBJ_TYPE_CRITTER) {
        pixelStep = fidGetAnimation(owner->fid) == ANIMATION_JUMP_BEGIN ? 16 : 4;
    }
    sad->pathLength = _make_straight_path(
        owner, owner->tile, tile, sad->straightPathNodeList, nullptr, pixelStep);
    if (sad->pathLength == 0) {
        return -1;
    }
    gAnimationCurrentSad++;
    return 0;
}

// Offsets of a frame of the art at that direction; 0, 0 without art.
static void animationFrameOffsets(int fid, int frame, int rotation, int *x, int *y)
{
    *x = 0;
    *y = 0;
    CacheEntry *handle;
    Art *art = artLock(fid, &handle);
    if (art != nullptr) {
        artGetFrameOffsets(art, frame, rotation, x, y);
        artUnlock(handle);
    }
}

static int animationFrameCount(int fid)
{
    CacheEntry *handle;
    Art *art = artLock(fid, &handle);
    if (art == nullptr) {
        return 0;
    }
    int count = artGetFrameCount(art);
    artUnlock(handle);
    return count;
}

static void animationRotationOffsets(int fid, int rotation, int *x, int *y)
{
    *x = 0;
    *y = 0;
    CacheEntry *handle;
    Art *art = artLock(fid, &handle);
    if (art != nullptr) {
        artGetRotationOffsets(art, rotation, x, y);
        artUnlock(handle);
    }
}

static void animationAnimateFrame(AnimationSad *sad)
{
    Object *owner = sad->owner;
    Rect rect;
    Rect more;
    // The first frame after a change of art. The old art's rotation offsets are read before
    // objectSetFid replaces it and are added to the new frame's, so that the object does not jump.
    // An owner that already has this art skips this and goes straight on to its next frame.
    if (owner->fid != sad->fid) {
        int rotationX;
        int rotationY;
        animationRotationOffsets(owner->fid, owner->rotation, &rotationX, &rotationY);
        objectSetFid(owner, sad->fid, &rect);
        int frame = 0;
        // Playing backwards starts from the last frame, or from 0 if the art cannot be locked and
        // the count is 0.
        if ((sad->flags & SAD_REVERSED) != 0) {
            frame = animationFrameCount(sad->fid) - 1;
            frame = frame < 0 ? 0 : frame;
        }
        owner->frame = frame;
        int x;
        int y;
        animationFrameOffsets(sad->fid, frame, owner->rotation, &x, &y);
        _obj_offset(owner, x + rotationX, y + rotationY, &more);
        rectUnion(&rect, &more, &rect);
        animationRefresh(&rect, gElevation);
        return;
    }

    int last = animationFrameCount(owner->fid) - 1;
    bool loop = (sad->flags & SAD_LOOP) != 0;
    int x;
    int y;
    if ((sad->flags & SAD_REVERSED) != 0) {
        if (!loop && owner->frame <= 0) {
            sad->currentPathNodeIndex = SAD_FINISHED;
            animationAdvance(sad->animationSequenceIndex);
            return;
        }
        // Backwards, the offsets of the frame being left are read first and taken off after the
        // step, which undoes what playing forwards added.
        animationFrameOffsets(owner->fid, owner->frame, owner->rotation, &x, &y);
        objectSetPrevFrame(owner, &rect);
        _obj_offset(owner, -x, -y, &more);
        rectUnion(&rect, &more, &rect);
        animationRefresh(&rect, gElevation);
        return;
    }

    // Forward play finishes one tick after the last frame was drawn, so that frame stays visible
    // for its full time. A looping animation does not finish here; it goes on until something else
    // ends it.
    if (!loop && owner->frame >= last) {
        if ((sad->flags & SAD_HIDE_AT_END) != 0 && objectHide(owner, &rect) == 0) {
            animationRefresh(&rect, owner->elevation);
        }
        sad->currentPathNodeIndex = SAD_FINISHED;
        animationAdvance(sad->animationSequenceIndex);
        return;
    }
    // The frame changes first, since the offsets to add belong to the frame that is about to be
    // shown.
    objectSetNextFrame(owner, &rect);
    animationFrameOffsets(owner->fid, owner->frame, owner->rotation, &x, &y);
    _obj_offset(owner, x, y, &more);
    rectUnion(&rect, &more, &rect);
    animationRefresh(&rect, gElevation);
}

// Whether an offset has reached a direction's step, in that step's sign.
static bool animationReached(int offset, int step)
{
    // For direction 3, with a step of -16 and 12, an x of -17 or a y of 12 has arrived. A step of
    // 0, as for y in direction 1, must answer false, or the walker would cross on its first frame.
    return step > 0 ? offset >= step : (step < 0 ? offset <= step : false);
}

// On the walker's own hex again, frame 0, facing the path's first direction.
static void animationWalkRestart(AnimationSad *sad, Rect *rect)
{
    Object *owner = sad->owner;
    Rect more;
    // Used for the first frame of a walk and again after a new path was found on the way. The path
    // must have at least one step, since its first direction is read here.
    objectSetLocation(owner, owner->tile, owner->elevation, rect);
    int rotation = sad->rotations[0];
    owner->rotation = rotation;
    objectSetFid(owner,
        buildFid(fidGetType(owner->fid), owner->fid & FID_INDEX_MASK, sad->animation,
            fidGetWeaponCode(owner->fid), rotation + 1),
        &more);
    rectUnion(rect, &more, rect);
    owner->frame = 0;
    sad->currentPathNodeIndex = 0;
}

// One hex's cost in combat, free move first; true when the walker has nothing left.
static bool animationPayHex(Object *owner)
{
    // If a hex costs 4 with 1 free move and 5 action points left, the free move drops to 0 and the
    // points to 2. With 2 points they would stop at 0, not below, and the walker would be spent.
    int cost = critterGetMovementPointCostAdjustedForCrippledLegs(owner, 1);
    int fromFree = cost < _combat_free_move ? cost : _combat_free_move;
    _combat_free_move -= fromFree;
    cost -= fromFree;
    int &actionPoints = owner->data.critter.ap;
    actionPoints = actionPoints > cost ? actionPoints - cost : 0;
    if (owner == gDude) {
        interfaceRenderActionPoints(actionPoints, _combat_free_move);
    }
    return actionPoints == 0 && _combat_free_move == 0;
}

// 1 on the way, 0 when the walk is over.
static int animationWalkCross(AnimationSad *sad, Rect *rect)
{
    Object *owner = sad->owner;
    Rect more;
    int direction = sad->rotations[sad->currentPathNodeIndex];
    // The pixel offsets are read before the object is moved to the next hex; the carry-over at the
    // end needs them.
    int keptX = owner->x;
    int keptY = owner->y;
    int next = tileGetTileInDirection(owner->tile, direction, 1);
    Object *blocker = _obj_blocking_at(owner, next, owner->elevation);
    if (blocker != nullptr) {
        int killType = objectIsCritter(owner) ? critterGetKillType(owner) : -1;
        // The door is used and the walker goes on into the next hex in the same frame, without
        // waiting for it.
        if (moverCanOpenDoor(owner, blocker, killType)) {
            _obj_use_door(owner, blocker, 0);
        } else {
            // Something else has got in the way. If the destination itself is taken, the walk is
            // over; otherwise a new path is searched from the present hex, and the walk restarts
            // on it.
            if (_obj_blocking_at(owner, sad->destinationTile, owner->elevation) != nullptr) {
                sad->pathLength = 0;
                return 0;
            }
            sad->pathLength = pathfinderFindPath(
                owner, owner->tile, sad->destinationTile, sad->rotations, 0, _obj_blocking_at);
            if (sad->pathLength == 0) {
                return 0;
            }
            animationWalkRestart(sad, &more);
            rectUnion(rect, &more, rect);
            return 1;
        }
    }

    objectSetLocation(owner, next, owner->elevation, &more);
    rectUnion(rect, &more, rect);
    bool spent = false;
    if ((gCombatState & 0x01) != 0 && objectIsCritter(owner)) {
        spent = animationPayHex(owner);
    }
    sad->currentPathNodeIndex++;
    // The move has been made by now, so a walker that runs out of points stops on the hex it has
    // just paid for.
    if (sad->currentPathNodeIndex >= sad->pathLength || spent) {
        return 0;
    }
    int rotation = sad->rotations[sad->currentPathNodeIndex];
    objectSetRotation(owner, rotation, &more);
    rectUnion(rect, &more, rect);
    // The overshoot is carried into the new hex so that the motion stays even. In direction 1,
    // which is 32 pixels wide, an offset of 35 becomes 3.
    _obj_offset(
        owner, keptX - kDirectionStepX[direction], keptY - kDirectionStepY[direction], &more);
    rectUnion(rect, &more, rect);
    return 1;
}

static void animationWalkFrame(AnimationSad *sad)
{
    Object *owner = sad->owner;
    int tile = owner->tile;
    int elevation = owner->elevation;
    Rect rect;
    Rect more;
    if (sad->currentPathNodeIndex == SAD_NOT_STARTED) {
        animationWalkRestart(sad, &rect);
    } else {
        objectSetNextFrame(owner, &rect);
    }
    int x;
    int y;
    animationFrameOffsets(owner->fid, owner->frame, owner->rotation, &x, &y);
    _obj_offset(owner, x, y, &more);
    rectUnion(&rect, &more, &rect);

    int direction = sad->rotations[sad->currentPathNodeIndex];
    // Either axis is enough. The direction is the one of the path step under way, not the one the
    // owner happens to face.
    bool crossed = animationReached(owner->x, kDirectionStepX[direction])
        || animationReached(owner->y, kDirectionStepY[direction]);
    bool walking = !crossed || animationWalkCross(sad, &rect) == 1;
    animationRefresh(&rect, owner->elevation);

    bool moved = owner->tile != tile;
    // Kept before the walk is finished, because the next steps of the sequence may move the walker
    // and the spatial script is to run for the hex it has just entered.
    tile = owner->tile;
    elevation = owner->elevation;
    if (!walking) {
        animationSadFinish(sad);
    }
    // The sequence's next steps may have destroyed the walker.
    if (moved && sad->owner == owner) {
        scriptsExecSpatialProc(owner, tile, elevation);
    }
}

static void animationStraightFrame(AnimationSad *sad)
{
    Object *owner = sad->owner;
    Rect rect;
    Rect more;
    // Starts from the area the object covers now, so that its old place is redrawn along with the
    // new one.
    objectGetRect(owner, &rect);
    if (sad->currentPathNodeIndex == SAD_NOT_STARTED) {
        objectSetFid(owner, sad->fid, &more);
        rectUnion(&rect, &more, &rect);
        sad->currentPathNodeIndex = 0;
    }
    CacheEntry *handle;
    Art *art = artLock(owner->fid, &handle);
    if (art == nullptr) {
        return;
    }
    int last = artGetFrameCount(art) - 1;
    artUnlock(handle);

    // With the wait flag the art holds on its last frame while the slide goes on; without it the
    // frames keep advancing for as long as the path lasts.
    if ((sad->flags & SAD_KEEP_FID) == 0
        && ((sad->flags & SAD_WAIT_FOR_LAST_FRAME) == 0 || owner->frame < last)) {
        objectSetNextFrame(owner, &more);
        rectUnion(&rect, &more, &rect);
    }
    if (sad->currentPathNodeIndex < sad->pathLength) {
        const StraightPathNode &node = sad->straightPathNodeList[sad->currentPathNodeIndex];
        objectSetLocation(owner, node.tile, node.elevation, &more);
        rectUnion(&rect, &more, &rect);
        _obj_offset(owner, node.x, node.y, &more);
        rectUnion(&rect, &more, &rect);
        sad->currentPathNodeIndex++;
    }
    // With the wait flag both the path and the art have to be through. Three nodes and ten frames
    // starting from 0 take nine ticks, the object resting on its last node from the third.
    bool finished = sad->currentPathNodeIndex >= sad->pathLength
        && ((sad->flags & SAD_WAIT_FOR_LAST_FRAME) == 0 || owner->frame >= last);
    animationRefresh(&rect, owner->elevation);
    if (finished) {
        animationSadFinish(sad);
    }
}

// An animation's first frame stops the owner's other timed animations that wait to start or
// run past their own first frame.
static void animationCancelOthers(AnimationSad *sad)
{
    // A cancelled animation is reported as done rather than failed, so the sequence it belongs to
    // moves on to its next step.
    for (int index = 0; index < gAnimationCurrentSad; index++) {
        AnimationSad *other = &gAnimationSads[index];
        if (other != sad && other->owner == sad->owner
            && other->currentPathNodeIndex == SAD_NOT_STARTED) {
            animationSadFinish(other);
        }
    }
}

void _object_animate()
{
    if (gAnimationCurrentSad == 0) {
        return;
    }
    // While this is set, sequences that end keep their slots marked, so a new sequence cannot take
    // a slot that the rest of the table still refers to.
    _anim_in_bk = true;
    // The count is read again on each pass, so animations added by steps during the walk are
    // visited in the same walk.
    for (int index = 0; index < gAnimationCurrentSad; index++) {
        AnimationSad *sad = &gAnimationSads[index];
        if (sad->currentPathNodeIndex == SAD_FINISHED) {
            continue;
        }
        unsigned int now = animationNow();
        if (getTicksBetween(now, sad->animationTimestamp) < (unsigned int)sad->ticksPerFrame) {
            continue;
        }
        sad->animationTimestamp = now;
        // The sequence runs before the frame is drawn, which is also what counts the delays of its
        // waiting steps down. It may end, finish this entry or destroy the owner, so all of that
        // is tested before the entry is used further.
        if (gAnimationSequences[sad->animationSequenceIndex].nextStep == ANIMATION_SEQUENCE_FREE
            || animationRunSequence(sad->animationSequenceIndex) == -1
            || sad->currentPathNodeIndex == SAD_FINISHED || sad->owner == nullptr) {
            continue;
        }
        // A path marks a movement, and the straight flag tells which kind. Entries without one
        // just play their frames.
        if (sad->pathLength > 0) {
            if ((sad->flags & SAD_STRAIGHT) != 0) {
                animationStraightFrame(sad);
            } else {
                animationWalkFrame(sad);
            }
            continue;
        }
        // Position 0 without a path means that the first frame is due. The owner's other
        // animations are stopped at that moment, not at setup, and the new mark keeps this from
        // happening again.
        if (sad->currentPathNodeIndex == 0) {
            animationCancelOthers(sad);
            sad->currentPathNodeIndex = SAD_NOT_STARTED;
        }
        animationAnimateFrame(sad);
    }
    _anim_in_bk = false;

    // The walk is over, so slots that ended during it can be taken again.
    for (AnimationSequence &sequence : gAnimationSequences) {
        if ((sequence.flags & ANIMATION_SEQUENCE_ENDED_IN_TICKER) != 0) {
            sequence.flags = 0;
        }
    }
    // Closes the gaps left by finished entries and keeps the order of the rest. This has to wait
    // until now, since pointers into the table are in use during the walk.
    int kept = 0;
    for (int index = 0; index < gAnimationCurrentSad; index++) {
        if (gAnimationSads[index].currentPathNodeIndex != SAD_FINISHED) {
            if (kept != index) {
                gAnimationSads[kept] = gAnimationSads[index];
            }
            kept++;
        }
    }
    gAnimationCurrentSad = kept;
}

void animationForgetObject(Object *object)
{
    if (object == nullptr) {
        return;
    }
    for (AnimationSequence &sequence : gAnimationSequences) {
        // A sequence still being registered has its nextStep at the free value, but its steps may
        // already name the object.
        bool registering = (sequence.flags & ANIMATION_SEQUENCE_REGISTERING) != 0;
        if (sequence.nextStep == ANIMATION_SEQUENCE_FREE && !registering) {
            continue;
        }
        // The whole array is gone through rather than length entries, because the length is not
        // set until reg_anim_end.
        for (AnimationDescription &step : sequence.steps) {
            bool callback = step.kind == ANIM_KIND_CALLBACK || step.kind == ANIM_KIND_CALLBACK3;
            bool sound = step.kind == ANIM_KIND_CALLBACK && step.callback == animationSoundCallback;
            if (sound) {
                // The sound still plays; only its anchor goes.
                if (step.owner == object) {
                    step.owner = nullptr;
                }
                continue;
            }
            // A callback handed the object (a pick-up walking to a flare that burnt out) would
            // run on freed memory: it is dropped like any step of the object.
            bool named = step.owner == object
                || (callback
                    && (step.param1 == object
                        || (step.kind == ANIM_KIND_CALLBACK3 && step.param3 == object)));
            if (named) {
                // The step is blanked, not removed, so that the positions and the count of steps
                // stay as nextStep and doneSteps expect.
                step.owner = nullptr;
                step.kind = ANIM_KIND_NOOP;
            }
            if (step.kind == ANIM_KIND_MOVE_TO_OBJECT && step.target == object) {
                step.kind = ANIM_KIND_NOOP;
            }
        }
    }
    for (int index = 0; index < gAnimationCurrentSad; index++) {
        AnimationSad *sad = &gAnimationSads[index];
        if (sad->owner != object) {
            continue;
        }
        // The owner is cleared before the entry is finished. That keeps later steps run by the
        // advance from reaching the object, and lets animationWalkFrame see that its walker is
        // gone.
        sad->owner = nullptr;
        if (sad->currentPathNodeIndex != SAD_FINISHED) {
            animationSadFinish(sad);
        }
    }
}

int animationGetSadCount()
{
    return gAnimationCurrentSad;
}

const AnimationSad *animationGetSad(int index)
{
    return index >= 0 && index < gAnimationCurrentSad ? &gAnimationSads[index] : nullptr;
}

// Puts the object on its hex at frame 0, facing the given direction. With fid -1 the standing art
// is worked out from the present one, and an armed object also gets an offset; a given FID is used
// as it is, without an offset.
void _dude_stand(Object *object, int rotation, int fid)
{
    if (object == nullptr) {
        return;
    }
    Rect rect;
    Rect more;
    objectSetRotation(object, rotation, &rect);
    int x = 0;
    int y = 0;
    if (fid == -1) {
        int type = fidGetType(object->fid);
        int index = object->fid & FID_INDEX_MASK;
        int weaponCode = fidGetWeaponCode(object->fid);
        // Art of animation 33 is kept, so an object that has it is turned without being changed to
        // animation 0.
        int animation = fidGetAnimation(object->fid) == ANIMATION_PRONE_STAND
            ? ANIMATION_PRONE_STAND
            : ANIMATION_STAND;
        if (weaponCode != 0) {
            // Where the draw-weapon frames left the object is where its armed stance starts.
            int takeOut = buildFid(type, index, ANIMATION_TAKE_OUT, weaponCode, rotation + 1);
            int count = animationFrameCount(takeOut);
            // The frames' offsets add up as they would when played: x offsets of 1, 2 and -1 leave
            // the object 2 pixels to the right. Without art the count is 0 and nothing is added.
            for (int frame = 0; frame < count; frame++) {
                int frameX;
                int frameY;
                animationFrameOffsets(takeOut, frame, rotation, &frameX, &frameY);
                x += frameX;
                y += frameY;
            }
            int rotationX;
            int rotationY;
            animationRotationOffsets(buildFid(type, index, ANIMATION_STAND, 0, rotation + 1),
                rotation, &rotationX, &rotationY);
            x += rotationX;
            y += rotationY;
        }
        fid = buildFid(type, index, animation, weaponCode, rotation + 1);
    }
    objectSetFid(object, fid, &more);
    rectUnion(&rect, &more, &rect);
    // Setting the location comes before the offset is applied, so the offset counts from the hex
    // itself and not from where the last animation left the object.
    objectSetLocation(object, object->tile, object->elevation, &more);
    rectUnion(&rect, &more, &rect);
    object->frame = 0;
    _obj_offset(object, x, y, &more);
    rectUnion(&rect, &more, &rect);
    animationRefresh(&rect, object->elevation);
}

// The player.

int _check_move(int *actionPoints)
{
    int x;
    int y;
    mouseGetPosition(&x, &y);
    int tile = tileFromScreenXY(x, y, gElevation, false);
    if (tile == -1) {
        return -1;
    }

    if ((gCombatState & 0x01) != 0) {
        // With Control held in combat, the cost of the current attack is set aside before the
        // walk. Out of 8 points an attack costing 5 leaves 3 to walk with; if nothing is left, the
        // move is refused. -1 means no limit, so nothing is taken from it.
        if (*actionPoints != -1
            && (gPressedPhysicalKeys[SCANCODE_LEFT_CONTROL] != 0
                || gPressedPhysicalKeys[SCANCODE_RIGHT_CONTROL] != 0)) {
            int hitMode = 0;
            bool aiming = false;
            interfaceGetCurrentHitMode(&hitMode, &aiming);
            *actionPoints -= itemGetActionPointCost(gDude, hitMode, aiming);
            if (*actionPoints <= 0) {
                return -1;
            }
        }
    } else if (settings.system.interrupt_walk) {
        // Ends the walk under way, so that the new one can begin from where the player is now.
        reg_anim_clear(gDude);
    }
    return tile;
}

static int dudeRegisterWalk(int tile, int actionPoints, bool run)
{
    if (reg_anim_begin(ANIMATION_REQUEST_RESERVED) == -1) {
        return -1;
    }
    if (run) {
        animationRegisterRunToTile(gDude, tile, gDude->elevation, actionPoints, 0);
    } else {
        animationRegisterMoveToTile(gDude, tile, gDude->elevation, actionPoints, 0);
    }
    // The registrar's result is not looked at. If it failed, it rolled the sequence back and
    // closed it, which shows here; a player already on the tile leaves an open, empty sequence
    // that ends at once.
    if (animationGetOpenSequence() == -1) {
        return -1;
    }
    reg_anim_end();
    return 0;
}

int _dude_move(int actionPoints)
{
    // The run below takes the attack's reservation itself: it is taken once.
    int given = actionPoints;
    int tile = _check_move(&actionPoints);
    if (tile == -1) {
        return -1;
    }
    // Choosing the hex of the last walk again makes the player run there. The hex is remembered
    // after the walk has ended too, so later clicks on it also run.
    if (tile == gDudeLastDestination) {
        return _dude_run(given);
    }
    gDudeLastDestination = tile;
    return dudeRegisterWalk(tile, actionPoints, false);
}

int _dude_run(int actionPoints)
{
    int tile = _check_move(&actionPoints);
    if (tile == -1) {
        return -1;
    }
    // Must come before the registration, because animationChooseRun would turn the run of a
    // sneaking player into a walk.
    if (perkGetRank(gDude, PERK_SNEAK_RUN) == 0) {
        dudeDisableState(DUDE_STATE_SNEAKING);
    }
    return dudeRegisterWalk(tile, actionPoints, true);
}

int _dude_standup(Object *critter)
{
    if (reg_anim_begin(ANIMATION_REQUEST_RESERVED) == 0) {
        // Which of the two rising animations is played depends on how the critter lies: art of
        // animation 20 rises with 37, other art with 36.
        int animation = fidGetAnimation(critter->fid) == ANIMATION_FALL_BACK
            ? ANIMATION_PRONE_TO_STANDING
            : ANIMATION_BACK_TO_STANDING;
        animationRegisterAnimate(critter, animation, 0);
        reg_anim_end();
    }
    // Cleared right away, not at the end of the animation, and also when no sequence could be
    // begun, so the critter counts as up in either case.
    critter->data.critter.results &= ~CRITTER_RESULT_KNOCKED_DOWN;
    return 0;
}

// Idle fidgets.

static bool dudeFidgetCandidate(Object *object)
{
    // The art has to be of animation 0, so a critter in the middle of another animation is not
    // picked.
    if ((object->flags & OBJECT_HIDDEN) != 0 || fidGetType(object->fid) != OBJ_TYPE_CRITTER
        || fidGetAnimation(object->fid) != ANIMATION_STAND || critterIsDead(object)) {
        return false;
    }
    Rect rect;
    objectGetRect(object, &rect);
    // Critters outside the screen are left out, so fidgets are not spent where nobody sees them.
    if (rectIntersection(&rect, &_scr_size, &rect) == -1) {
        return false;
    }
    return !(object->pid == FIDGET_EXEMPT_PID && gMapHeader.index == FIDGET_EXEMPT_MAP);
}

// The player, or a critter of M art near enough to be heard.
static bool dudeFidgetHeard(Object *critter)
{
    if (critter == gDude) {
        return true;
    }
    char name[16];
    if (artCopyFileName(OBJ_TYPE_CRITTER, critter->fid & FID_INDEX_MASK, name) == -1
        || (name[0] != 'm' && name[0] != 'M')) {
        return false;
    }
    // With a perception of 5 the critter has to be closer than 10 hexes.
    return objectGetDistanceBetween(critter, gDude) < 2 * critterGetStat(gDude, STAT_PERCEPTION);
}

void _dude_fidget()
{
    // Nothing fidgets while the game is being left, during combat, while input is recorded or
    // played back, or while the player is hidden.
    if (_game_user_wants_to_quit != 0 || (gCombatState & 0x01) != 0
        || vcrGetState() != VCR_STATE_TURNED_OFF || (gDude->flags & OBJECT_HIDDEN) != 0) {
        return;
    }
    unsigned int now = animationNow();
    if (getTicksBetween(now, gDudeFidgetLastTime) <= gDudeFidgetNextTime) {
        return;
    }
    // Set before a critter is looked for, so the wait starts anew even if nobody can fidget or no
    // slot is free.
    gDudeFidgetLastTime = now;

    // The list is complete before one is picked, so each candidate found has the same chance.
    // Objects past its capacity are not considered.
    int count = 0;
    for (Object *object = objectFindFirstAtElevation(gDude->elevation);
         object != nullptr && count < DUDE_FIDGET_CANDIDATE_CAPACITY;
         object = objectFindNextAtElevation()) {
        if (dudeFidgetCandidate(object)) {
            gDudeFidgetCandidates[count++] = object;
        }
    }
    if (count == 0) {
        gDudeFidgetNextTime = 7000 + randomBetween(0, 3000);
        return;
    }

    Object *critter = gDudeFidgetCandidates[randomBetween(0, count - 1)];
    // Pre-emptible and counted against the limit: a fidget never crowds out real work.
    if (reg_anim_begin(ANIMATION_REQUEST_PREEMPTIBLE) == 0) {
        if (dudeFidgetHeard(critter)) {
            animationRegisterPlaySoundEffect(critter, sfxBuildCharName(critter, 0, 0), 0);
        }
        animationRegisterAnimate(critter, ANIMATION_STAND, 0);
        reg_anim_end();
    }
    // The more critters are in view, the shorter the wait: one gives 20, cut to 7 seconds, four
    // give 5, and 21 or more give 0, which is raised to 1. Up to 3 random seconds are added, so
    // that the fidgets do not fall into a rhythm.
    int seconds = 20 / count;
    seconds = seconds > 7 ? 7 : seconds;
    gDudeFidgetNextTime = (seconds == 0 ? 1000 : seconds * 1000) + randomBetween(0, 3000);
}
