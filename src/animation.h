#pragma once
// Animation sequences (the registry of timed steps on objects), the runner that carries them out
// with the object-animation ticker, the hex pathfinder and straight paths, and the player's
// walking, standing up and the idle fidgets of critters on screen.
struct CacheEntry;
struct Object;
struct Sound;

static constexpr int ANIMATION_SEQUENCE_LIST_CAPACITY = 32;
static constexpr int ANIMATION_DESCRIPTION_LIST_CAPACITY = 55;
static constexpr int ANIMATION_SEQUENCE_FREE = -1000;  // next step of a free slot

// reg_anim_begin options.
static constexpr int ANIMATION_REQUEST_RESERVED = 0x02;      // not counted against the limit
static constexpr int ANIMATION_REQUEST_NO_STAND = 0x04;      // critters keep their last pose
static constexpr int ANIMATION_REQUEST_SKIP_PINGED = 0x100;  // pass over slots a ping reserved
static constexpr int ANIMATION_REQUEST_PREEMPTIBLE = 0x200;  // a newer registration ends it

// AnimationSequence::flags.
static constexpr unsigned int ANIMATION_SEQUENCE_PRIORITY = 0x01;
static constexpr unsigned int ANIMATION_SEQUENCE_COMBAT = 0x02;
static constexpr unsigned int ANIMATION_SEQUENCE_RESERVED = 0x04;
static constexpr unsigned int ANIMATION_SEQUENCE_REGISTERING = 0x08;
static constexpr unsigned int ANIMATION_SEQUENCE_WAITS_FOR_PING = 0x10;
static constexpr unsigned int ANIMATION_SEQUENCE_ENDED_IN_TICKER = 0x20;
static constexpr unsigned int ANIMATION_SEQUENCE_PREEMPTIBLE = 0x40;
static constexpr unsigned int ANIMATION_SEQUENCE_NO_STAND = 0x80;

// AnimationDescription::extra of callback and hide steps: also done when the sequence ends first.
static constexpr int ANIMATION_DESCRIPTION_FORCED = 0x01;

typedef int(AnimationCallback)(void *target, void *owner);
typedef int(AnimationCallback3)(void *target, void *owner, void *param);

// A callback on objects registered as animationObjectCallback<f>: f is called with its own type,
// never through a pointer to the untyped one.
template <int (*callback)(Object *, Object *)>
int animationObjectCallback(void *target, void *owner)
{
    return callback((Object *)target, (Object *)owner);
}

template <int (*callback)(Object *, Object *, Object *)>
int animationObjectCallback3(void *target, void *owner, void *param)
{
    return callback((Object *)target, (Object *)owner, (Object *)param);
}

enum AnimationKind {
    ANIM_KIND_MOVE_TO_OBJECT = 0,
    ANIM_KIND_MOVE_TO_TILE = 1,
    ANIM_KIND_MOVE_TO_TILE_STRAIGHT = 2,
    ANIM_KIND_MOVE_TO_TILE_STRAIGHT_AND_WAIT = 3,
    ANIM_KIND_ANIMATE = 4,
    ANIM_KIND_ANIMATE_REVERSED = 5,
    ANIM_KIND_ANIMATE_AND_HIDE = 6,
    ANIM_KIND_ROTATE_TO_TILE = 7,
    ANIM_KIND_ROTATE_CLOCKWISE = 8,
    ANIM_KIND_ROTATE_COUNTER_CLOCKWISE = 9,
    ANIM_KIND_HIDE = 10,
    ANIM_KIND_CALLBACK = 11,
    ANIM_KIND_CALLBACK3 = 12,
    ANIM_KIND_SET_FLAG = 14,
    ANIM_KIND_UNSET_FLAG = 15,
    ANIM_KIND_SET_FID = 17,
    ANIM_KIND_TAKE_OUT_WEAPON = 18,
    ANIM_KIND_SET_LIGHT_DISTANCE = 19,
    ANIM_KIND_TOGGLE_OUTLINE = 24,
    ANIM_KIND_ANIMATE_FOREVER = 25,
    ANIM_KIND_PING = 26,
    ANIM_KIND_NOOP = 28,
    ANIM_KIND_SET_LIGHT_INTENSITY = 29,
};

// One step. Fields a registrar does not name are 0.
struct AnimationDescription {
    int kind;
    Object *owner;  // the second callback argument of kinds 11 and 12

    union {
        Object *target;  // move to object
        Sound *sound;    // sound steps
        void *param1;    // the first callback argument
    };

    int tile;  // destination, hex to face, FID, weapon code, light radius or outline switch
    int elevation;
    int animation;
    int delay;  // -1 after every earlier step, 0 at once, n: after n more runs at the latest
    AnimationCallback *callback;
    AnimationCallback3 *callback3;
    int extra;  // ANIMATION_DESCRIPTION_FORCED, or the object flag of kinds 14 and 15

    union {
        int actionPoints;    // move steps; -1 unlimited
        int lightIntensity;  // kind 29
        int pingSequence;    // kind 26: the slot it starts
    };

    void *param3;               // the third callback argument
    CacheEntry *artCacheEntry;  // unlocked when the sequence ends or is rolled back
};

struct AnimationSequence {
    int nextStep;   // ANIMATION_SEQUENCE_FREE when the slot is free
    int doneSteps;  // -1 while not running
    int length;
    unsigned int flags;
    AnimationDescription steps[ANIMATION_DESCRIPTION_LIST_CAPACITY];
};

// A walking route's directions; the steps past this are cut.
static constexpr int PATHFINDER_MAX_STEPS = 800;
static constexpr int STRAIGHT_PATH_MAX_NODES = 200;

// The point of the line at this node, in pixels from its hex's centre.
struct StraightPathNode {
    int tile;
    int elevation;
    int x;
    int y;
};

static constexpr int ANIMATION_SAD_LIST_CAPACITY = 24;

// One timed animation: a walk, a straight move or an animation that the ticker advances.
struct AnimationSad {
    unsigned int flags;  // 0x01 backwards, 0x02 straight, 0x04 keep FID, 0x10 wait for the last
                         // frame, 0x40 hide at the end, 0x80 loop
    Object *owner;
    int fid;
    int animation;
    unsigned int animationTimestamp;  // ms of the last frame, 0 at the start
    int ticksPerFrame;                // ms
    int animationSequenceIndex;
    int pathLength;            // 0 for an animation
    int currentPathNodeIndex;  // -2000 not started, -1000 finished, else the step or node
    int destinationTile;

    union {
        unsigned char rotations[PATHFINDER_MAX_STEPS];
        StraightPathNode straightPathNodeList[STRAIGHT_PATH_MAX_NODES];
    };
};

// The first object that blocks the mover there, or null.
typedef Object *(PathBuilderCallback)(Object *mover, int tile, int elevation);

int animationInit();
void animationReset();
void animationExit();

// Registration: reg_anim_begin, any registrars, reg_anim_end. A registrar that fails rolls the
// whole sequence back, so later ones and reg_anim_end answer -1 too. All answer 0 or -1.
int reg_anim_begin(int options);
int _register_priority(int priority);
int reg_anim_end();
int animationIsBusy(Object *object);  // -1 when a running sequence moves or animates it
int reg_anim_clear(Object *object);   // 0 ended; -2 left running (priority); -1 none
void animationStop();

int animationRegisterMoveToObject(Object *owner, Object *target, int actionPoints, int delay);
int animationRegisterRunToObject(Object *owner, Object *target, int actionPoints, int delay);
int animationRegisterMoveToTile(
    Object *owner, int tile, int elevation, int actionPoints, int delay);
int animationRegisterRunToTile(Object *owner, int tile, int elevation, int actionPoints, int delay);
int animationRegisterMoveToTileStraight(
    Object *owner, int tile, int elevation, int animation, int delay);
int animationRegisterMoveToTileStraightAndWaitForComplete(
    Object *owner, int tile, int elevation, int animation, int delay);
int animationRegisterAnimate(Object *owner, int animation, int delay);
int animationRegisterAnimateReversed(Object *owner, int animation, int delay);
int animationRegisterAnimateAndHide(Object *owner, int animation, int delay);
int animationRegisterAnimateForever(Object *owner, int animation, int delay);
int animationRegisterRotateToTile(Object *owner, int tile);
int animationRegisterRotateClockwise(Object *owner);
int animationRegisterRotateCounterClockwise(Object *owner);
int animationRegisterHideObject(Object *owner);
int animationRegisterHideObjectForced(Object *owner);
int animationRegisterSetFlag(Object *owner, int flag, int delay);
int animationRegisterUnsetFlag(Object *owner, int flag, int delay);
int animationRegisterSetFid(Object *owner, int fid, int delay);
int animationRegisterTakeOutWeapon(Object *owner, int weaponCode, int delay);
int animationRegisterSetLightDistance(Object *owner, int lightDistance, int delay);
int animationRegisterSetLightIntensity(
    Object *owner, int lightDistance, int lightIntensity, int delay);
int animationRegisterToggleOutline(Object *owner, bool outline, int delay);
int animationRegisterPlaySoundEffect(Object *owner, const char *soundEffectName, int delay);
int animationRegisterCallback(void *target, void *owner, AnimationCallback *callback, int delay);
int animationRegisterCallbackForced(
    void *target, void *owner, AnimationCallback *callback, int delay);
int animationRegisterCallback3(
    void *target, void *owner, void *param, AnimationCallback3 *callback, int delay);
// Reserves the next free slot for the sequence begun after this one; a step here starts it.
// -1 without roll-back when no slot is left.
int animationRegisterPing(int options, int delay);

int animationRunSequence(int sequence);  // 0, or -1 when the sequence ended meanwhile
int _anim_set_end(int sequence);         // 0
// Timed animations: the walk's index in the table, or -1; the others 0 or -1.
int _anim_move(Object *owner, int tile, int animation, int sequence);
int _anim_animate(Object *owner, int animation, int sequence, int flags);
int animateMoveObjectToTileStraight(
    Object *owner, int tile, int animation, int sequence, int flags);
// The object is about to be freed: every step and timed animation naming it lets go of it, and
// the steps it owned complete without touching it.
void animationForgetObject(Object *object);

// For tests: a slot as the registry holds it (null outside 0..31), and the slot being
// registered (-1 none).
const AnimationSequence *animationGetSequence(int sequence);
int animationGetOpenSequence();
int animationGetSadCount();
const AnimationSad *animationGetSad(int index);  // null outside the ones in use

// Steps from `from` to `to` as directions 0..5 into path (null: count only), at most 800: the
// count, 0 when there is none or either hex is off the grid. goalTest: 0 at once when `to` is
// blocked; otherwise the goal itself is never tested.
int pathfinderFindPath(Object *mover, int from, int to, unsigned char *path, int goalTest,
    PathBuilderCallback *callback);
int _make_path(Object *mover, int from, int to, unsigned char *path, int goalTest);
// A node every pixelStep points of the screen line between the hex centres (nodes may be null):
// the count, 0 past 200 nodes, for a hex off the grid, or when the start hex is blocked. With
// blocker given, it names an object to pass on entry and receives the one that stopped the line
// (null when it reached `to`); at step 32 shoot-through objects are passed. Without it nothing
// stops the line.
int _make_straight_path_func(Object *mover, int from, int to, StraightPathNode *nodes,
    Object **blocker, int pixelStep, PathBuilderCallback *callback);
int _make_straight_path(
    Object *mover, int from, int to, StraightPathNode *nodes, Object **blocker, int pixelStep);

// The hex under the mouse, or -1. In combat with Control held the current attack's cost is taken
// from *actionPoints (-1 when nothing is left); outside combat it may end the player's walk.
int _check_move(int *actionPoints);
int _dude_move(int actionPoints);  // actionPoints: hexes, -1 unlimited; 0 or -1
int _dude_run(int actionPoints);
int _dude_standup(Object *critter);  // 0
// Input tickers.
void _object_animate();
void _dude_fidget();
// Standing pose at once; fid -1 picks the standing art with the object's weapon.
void _dude_stand(Object *object, int rotation, int fid);
