#include "queue.h"

#include <algorithm>
#include <limits.h>

#include "actions.h"
#include "critter.h"
#include "db.h"
#include "debug.h"
#include "display_monitor.h"
#include "game.h"
#include "game_sound.h"
#include "inventory.h"
#include "item.h"
#include "memory.h"
#include "message.h"
#include "object.h"
#include "perk.h"
#include "proto.h"
#include "proto_instance.h"
#include "scripts.h"

// The save record, big-endian:
//   int32 count
//   count times: uint32 time, int32 type (0..13), int32 owner id (-2 none), the type's data
//   (script timer: int32 sid, int32 fixed parameter)
static constexpr int EXPLOSION_RETRY_DELAY = 50;  // ticks
static constexpr int EXPLOSION_PERK = 82;         // its bounds gain 10 each
static constexpr int EXPLOSION_PERK_BONUS = 10;
static constexpr int MESSAGE_EXPLOSION_FAILURE = 4000;

namespace {

struct QueueListNode {
    // The game time it falls due; QUEUE_PAST_CLOCK_END when that is past the clock's range.
    unsigned long long time;
    int type;
    Object *owner;
    void *data;
    unsigned int clearPass;  // the _queue_clear_type run that tested and kept it
    QueueListNode *next;
};

// A _queue_clear_type run's place: its test may free the node the run goes on from.
struct QueueClearWatch {
    QueueListNode *node;
    bool freed;
    QueueListNode *tested;  // out of the list while its test runs
    bool ownerFreed;        // the test freed the tested event's owner: the event goes
    QueueClearWatch *outer;
};

}  // namespace

// The clock cannot show a later time: such an event never falls due, so a handler that queues
// itself again near the clock's end cannot keep a run of the queue going.
static constexpr unsigned long long QUEUE_PAST_CLOCK_END = 1ull << 32;

static QueueListNode *gQueueListHead;           // by time, then by the order of adding
static QueueListNode *gQueueListTail;           // null with the list; most events go last
static QueueListNode *gLastFoundQueueListNode;  // where queueFindNextEvent goes on
static unsigned int gQueueClearPass;            // the last _queue_clear_type run's number
static QueueClearWatch *gQueueClearWatches;     // innermost run first
static Object *_scrQueueTestObj;
static int _scrQueueTestValue;

const EventTypeDescription gEventTypeDescriptions[EVENT_TYPE_COUNT] = {
    { drugEffectEventProcess, internal_free, drugEffectEventRead, drugEffectEventWrite, true,
        _item_d_clear },
    { knockoutEventProcess, nullptr, nullptr, nullptr, true, _critter_wake_clear },
    { withdrawalEventProcess, internal_free, withdrawalEventRead, withdrawalEventWrite, true,
        _item_wd_clear },
    { scriptEventProcess, internal_free, scriptEventRead, scriptEventWrite, true, nullptr },
    { gameTimeEventProcess, nullptr, nullptr, nullptr, true, nullptr },
    { poisonEventProcess, nullptr, nullptr, nullptr, false, nullptr },
    { radiationEventProcess, internal_free, radiationEventRead, radiationEventWrite, false,
        nullptr },
    { flareEventProcess, nullptr, nullptr, nullptr, true, flareEventProcess },
    { explosionEventProcess, nullptr, nullptr, nullptr, true, _queue_explode_exit },
    { miscItemTrickleEventProcess, nullptr, nullptr, nullptr, true, _item_m_turn_off_from_queue },
    { sneakEventProcess, nullptr, nullptr, nullptr, true, _critter_sneak_clear },
    { explosionFailureEventProcess, nullptr, nullptr, nullptr, true, _queue_explode_exit },
    { mapUpdateEventProcess, nullptr, nullptr, nullptr, true, nullptr },
    { ambientSoundEffectEventProcess, internal_free, nullptr, nullptr, true, nullptr },
};

// Types whose handlers and tests act on the owner: such an event makes no sense without one.
static bool eventTypeNeedsOwner(int type)
{
    return (type >= EVENT_TYPE_DRUG_EFFECT && type <= EVENT_TYPE_WITHDRAWAL)
        || (type >= EVENT_TYPE_POISON && type <= EVENT_TYPE_EXPLOSION_FAILURE);
}

static void queueFreeNode(QueueListNode *node)
{
    QueueEventDataFreeProc *proc = gEventTypeDescriptions[node->type].free;
    if (node->data != nullptr && proc != nullptr) {
        proc(node->data);
    }
    for (QueueClearWatch *watch = gQueueClearWatches; watch != nullptr; watch = watch->outer) {
        if (watch->node == node) {
            watch->freed = true;
        }
    }
    if (gLastFoundQueueListNode == node) {
        gLastFoundQueueListNode = nullptr;
    }
    internal_free(node);
}

// Unlinks the node that *link points at; previous is the node holding link, null for the head.
static QueueListNode *queueUnlink(QueueListNode **link, QueueListNode *previous)
{
    QueueListNode *node = *link;
    *link = node->next;
    if (gQueueListTail == node) {
        gQueueListTail = previous;
    }
    node->next = nullptr;
    return node;
}

static void queueLinkAfter(QueueListNode *previous, QueueListNode *node)
{
    QueueListNode **link = previous != nullptr ? &(previous->next) : &gQueueListHead;
    node->next = *link;
    *link = node;
    if (node->next == nullptr) {
        gQueueListTail = node;
    }
}

// After every event due at or before it. Times mostly grow: the tail is tried first.
static void queueInsertNode(QueueListNode *node)
{
    if (gQueueListTail != nullptr && gQueueListTail->time <= node->time) {
        queueLinkAfter(gQueueListTail, node);
        return;
    }

    QueueListNode *previous = nullptr;
    for (QueueListNode *each = gQueueListHead; each != nullptr && each->time <= node->time;
         each = each->next) {
        previous = each;
    }
    queueLinkAfter(previous, node);
}

void queueInit()
{
    gQueueListHead = nullptr;
    gQueueListTail = nullptr;
    gLastFoundQueueListNode = nullptr;
}

int queueExit()
{
    while (gQueueListHead != nullptr) {
        queueFreeNode(queueUnlink(&gQueueListHead, nullptr));
    }
    return 0;
}

void queueClear()
{
    queueExit();
}

int queueAddEvent(int delay, Object *owner, void *data, int type)
{
    if (type < 0 || type >= EVENT_TYPE_COUNT) {
        debugPrint("\nqueue: no event type %d", type);
        return -1;
    }

    QueueListNode *node = (QueueListNode *)internal_malloc(sizeof(*node));
    if (node == nullptr) {
        return -1;
    }
    long long time = (long long)gameTimeGetTime() + delay;
    node->time = time < 0 ? 0 : std::min((unsigned long long)time, QUEUE_PAST_CLOCK_END);
    node->type = type;
    node->owner = owner;
    node->data = data;
    node->clearPass = 0;
    node->next = nullptr;
    if (owner != nullptr) {
        owner->flags |= OBJECT_QUEUED;
    }
    queueInsertNode(node);
    return 0;
}

// Frees the owner's events, of every type when type is -1.
static void queueRemoveMatching(Object *owner, int type)
{
    QueueListNode *previous = nullptr;
    QueueListNode **link = &gQueueListHead;
    while (*link != nullptr) {
        QueueListNode *node = *link;
        if (node->owner != owner || (type != -1 && node->type != type)) {
            previous = node;
            link = &(node->next);
            continue;
        }
        queueFreeNode(queueUnlink(link, previous));
    }
}

int queueRemoveEvents(Object *owner)
{
    queueRemoveMatching(owner, -1);
    for (QueueClearWatch *watch = gQueueClearWatches; watch != nullptr; watch = watch->outer) {
        if (watch->tested != nullptr && watch->tested->owner == owner) {
            watch->tested->owner = nullptr;
            watch->ownerFreed = true;
        }
    }
    return 0;
}

int queueRemoveEventsByType(Object *owner, int type)
{
    queueRemoveMatching(owner, type);
    return 0;
}

bool queueHasEvent(Object *owner, int type)
{
    for (QueueListNode *node = gQueueListHead; node != nullptr; node = node->next) {
        if (node->owner == owner && node->type == type) {
            return true;
        }
    }
    return false;
}

// The one test of "due" for every run of the queue: an event past the clock's end never is.
bool queueHasEventDueBy(unsigned int time)
{
    return gQueueListHead != nullptr && gQueueListHead->time <= time;
}

int queueProcessEvents()
{
    unsigned int time = gameTimeGetTime();
    int rc = 0;
    // Out of the list while its handler runs: handlers add and remove events freely.
    while (queueHasEventDueBy(time)) {
        QueueListNode *node = queueUnlink(&gQueueListHead, nullptr);
        QueueEventHandler *process = gEventTypeDescriptions[node->type].process;
        rc = process != nullptr ? process(node->owner, node->data) : 0;
        queueFreeNode(node);
        if (rc != 0) {
            break;
        }
    }
    return rc;
}

void _queue_clear_type(int type, QueueEventClearTest *test)
{
    QueueClearWatch watch = { nullptr, false, nullptr, false, gQueueClearWatches };
    gQueueClearWatches = &watch;
    unsigned int pass = ++gQueueClearPass;

    QueueListNode *previous = nullptr;  // null: the head
    for (;;) {
        QueueListNode **link = previous != nullptr ? &(previous->next) : &gQueueListHead;
        QueueListNode *node = *link;
        if (node == nullptr) {
            break;
        }
        if (node->type != type || node->clearPass == pass) {
            previous = node;
            continue;
        }

        // Out of the list while the test runs: it may remove further events.
        queueUnlink(link, previous);
        if (test == nullptr) {
            queueFreeNode(node);
            continue;
        }

        watch.node = previous;
        watch.freed = false;
        watch.tested = node;
        watch.ownerFreed = false;
        bool goes = test(node->owner, node->data) == 1 || watch.ownerFreed;
        watch.tested = nullptr;
        if (watch.freed) {
            // The test took the event before this one: the kept ones are known by their pass.
            previous = nullptr;
        }
        if (goes) {
            queueFreeNode(node);
        } else {
            node->clearPass = pass;
            if (watch.freed) {
                queueInsertNode(node);
            } else {
                queueLinkAfter(previous, node);
                previous = node;
            }
        }
    }
    gQueueClearWatches = watch.outer;
}

unsigned int queueGetNextEventTime()
{
    if (gQueueListHead == nullptr) {
        return 0;
    }
    return (unsigned int)std::min(gQueueListHead->time, (unsigned long long)UINT_MAX);
}

bool queueIsEmpty()
{
    return gQueueListHead == nullptr;
}

static void *queueFindFrom(QueueListNode *node, Object *owner, int type)
{
    for (; node != nullptr; node = node->next) {
        if (node->owner == owner && node->type == type) {
            gLastFoundQueueListNode = node;
            return node->data;
        }
    }
    gLastFoundQueueListNode = nullptr;
    return nullptr;
}

void *queueFindFirstEvent(Object *owner, int type)
{
    return queueFindFrom(gQueueListHead, owner, type);
}

void *queueFindNextEvent(Object *owner, int type)
{
    if (gLastFoundQueueListNode == nullptr) {
        return nullptr;
    }
    return queueFindFrom(gLastFoundQueueListNode->next, owner, type);
}

void _queue_leaving_map()
{
    for (int type = 0; type < EVENT_TYPE_COUNT; type++) {
        const EventTypeDescription *description = &(gEventTypeDescriptions[type]);
        if (description->clearOnMapExit) {
            _queue_clear_type(type, description->clearTest);
        }
    }
}

// What the load refuses of an event, asked by the save before it writes one; 0 or -1 (logged).
// Any time is held: one past the clock's range is saved as its last, which reads back as past
// when the game was saved at its last tick.
static int queueCheckEvent(int type)
{
    if (type < 0 || type >= EVENT_TYPE_COUNT) {
        debugPrint("\nqueue: record: event type %d is none of the %d", type, EVENT_TYPE_COUNT);
        return -1;
    }
    return 0;
}

int queueSave(XFile *stream)
{
    int count = 0;
    for (QueueListNode *node = gQueueListHead; node != nullptr; node = node->next) {
        count++;
    }
    if (fileWriteInt32(stream, count) == -1) {
        return -1;
    }

    for (QueueListNode *node = gQueueListHead; node != nullptr; node = node->next) {
        QueueEventDataWriteProc *write = gEventTypeDescriptions[node->type].write;
        unsigned int time = (unsigned int)std::min(node->time, (unsigned long long)UINT_MAX);
        if (queueCheckEvent(node->type) == -1 || fileWriteUInt32(stream, time) == -1
            || fileWriteInt32(stream, node->type) == -1
            || fileWriteInt32(stream, node->owner != nullptr ? node->owner->id : QUEUE_NO_OWNER_ID)
                == -1
            || (write != nullptr && write(stream, node->data) == -1)) {
            return -1;
        }
    }
    return 0;
}

// The object a saved event names by id; where the save gave the id to several, the one the event
// fits: a script event's holds its script number, an item's was saved queued, the others' are of
// their owner's type.
static Object *queueFindSavedOwner(int id, int type, void *data)
{
    if (id == QUEUE_NO_OWNER_ID) {
        return nullptr;
    }
    switch (type) {
        case EVENT_TYPE_SCRIPT: {
            auto *event = (ScriptEvent *)data;
            Object *owner = objectFromSave(id, -1, event != nullptr ? event->sid : -1);
            // Its script took another number with it.
            if (owner != nullptr && event != nullptr && objectSavedSid(owner) == event->sid) {
                event->sid = owner->sid;
            }
            return owner;
        }
        case EVENT_TYPE_FLARE:
        case EVENT_TYPE_EXPLOSION:
        case EVENT_TYPE_ITEM_TRICKLE:
        case EVENT_TYPE_EXPLOSION_FAILURE: {
            // Items of one id differ by the mark an event leaves on its owner; each holds one
            // event of a type.
            Object *best = nullptr;
            int bestScore = 0;
            for (Object *object : objectsFromSavedId(id)) {
                if (pidGetType(object->pid) != PROTO_TYPE_ITEM) {
                    continue;
                }
                int score = 1 + ((object->flags & OBJECT_QUEUED) != 0 ? 2 : 0)
                    + (queueHasEvent(object, type) ? 0 : 1);
                if (score > bestScore) {
                    best = object;
                    bestScore = score;
                }
            }
            return best != nullptr ? best : objectFromSave(id, PROTO_TYPE_ITEM, -1);
        }
        default:
            return objectFromSave(id, PROTO_TYPE_CRITTER, -1);
    }
}

// One record into *nodePtr; 0, 1 for a record dropped as meaningless, -1 (nothing kept).
static int queueReadNode(XFile *stream, QueueListNode **nodePtr)
{
    QueueListNode *node = (QueueListNode *)internal_malloc(sizeof(*node));
    if (node == nullptr) {
        return -1;
    }
    node->owner = nullptr;
    node->data = nullptr;
    node->clearPass = 0;
    node->next = nullptr;

    int ownerId;
    unsigned int time;
    if (fileReadUInt32(stream, &time) == -1 || fileReadInt32(stream, &(node->type)) == -1
        || fileReadInt32(stream, &ownerId) == -1) {
        internal_free(node);
        return -1;
    }
    // The record's last time is also what the save writes for "past the clock's end". Read at the
    // clock's last tick, an event due then would have run already; earlier, it falls due then.
    node->time = time == UINT_MAX && gameTimeGetTime() == UINT_MAX ? QUEUE_PAST_CLOCK_END : time;
    if (queueCheckEvent(node->type) == -1) {
        internal_free(node);
        return -1;
    }

    QueueEventDataReadProc *read = gEventTypeDescriptions[node->type].read;
    if (read != nullptr && read(stream, &(node->data)) == -1) {
        internal_free(node);
        return -1;
    }
    node->owner = queueFindSavedOwner(ownerId, node->type, node->data);

    // Its handler and map-exit test would reach through the missing owner.
    if (node->owner == nullptr && eventTypeNeedsOwner(node->type)) {
        debugPrint(
            "\nqueue: load: event of type %d lost its owner %d, dropped", node->type, ownerId);
        queueFreeNode(node);
        return 1;
    }
    *nodePtr = node;
    return 0;
}

int queueLoad(XFile *stream)
{
    int count;
    if (fileReadInt32(stream, &count) == -1) {
        return -1;
    }
    if (count < 0) {
        debugPrint("\nqueue: load: event count %d", count);
        return -1;
    }

    QueueListNode *detached = gQueueListHead;
    gQueueListHead = nullptr;
    gQueueListTail = nullptr;

    int rc = 0;
    for (int index = 0; index < count; index++) {
        QueueListNode *node;
        int read = queueReadNode(stream, &node);
        if (read == -1) {
            debugPrint("\nqueue: load failed at event %d of %d", index, count);
            queueExit();
            rc = -1;
            break;
        }
        if (read == 0) {
            queueLinkAfter(gQueueListTail, node);
        }
    }

    // Both lists are in order: one merge puts each detached event after those due with it.
    QueueListNode *previous = nullptr;
    while (detached != nullptr) {
        QueueListNode *node = detached;
        detached = node->next;
        QueueListNode *next = previous != nullptr ? previous->next : gQueueListHead;
        while (next != nullptr && next->time <= node->time) {
            previous = next;
            next = next->next;
        }
        queueLinkAfter(previous, node);
        previous = node;
    }
    return rc;
}

int scriptAddTimerEvent(int sid, int delay, int param)
{
    ScriptEvent *event = (ScriptEvent *)internal_malloc(sizeof(*event));
    if (event == nullptr) {
        return -1;
    }
    event->sid = sid;
    event->fixedParam = param;

    Script *script;
    if (scriptGetScript(sid, &script) == -1
        || queueAddEvent(delay, script->self, event, EVENT_TYPE_SCRIPT) == -1) {
        internal_free(event);
        return -1;
    }
    return 0;
}

int scriptEventProcess(Object *owner, void *data)
{
    (void)owner;
    ScriptEvent *event = (ScriptEvent *)data;
    Script *script;
    if (event != nullptr && scriptGetScript(event->sid, &script) == 0) {
        scriptSetFixedParam(event->sid, event->fixedParam);
        scriptExecProc(event->sid, SCRIPT_PROC_TIMED);
    }
    return 0;
}

int scriptEventRead(XFile *stream, void **dataPtr)
{
    ScriptEvent *event = (ScriptEvent *)internal_malloc(sizeof(*event));
    if (event == nullptr) {
        return -1;
    }
    if (fileReadInt32(stream, &(event->sid)) == -1
        || fileReadInt32(stream, &(event->fixedParam)) == -1) {
        internal_free(event);
        return -1;
    }
    *dataPtr = event;
    return 0;
}

int scriptEventWrite(XFile *stream, void *data)
{
    ScriptEvent *event = (ScriptEvent *)data;
    if (event == nullptr) {
        return -1;
    }
    if (fileWriteInt32(stream, event->sid) == -1
        || fileWriteInt32(stream, event->fixedParam) == -1) {
        return -1;
    }
    return 0;
}

void _scrSetQueueTestVals(Object *owner, int param)
{
    _scrQueueTestObj = owner;
    _scrQueueTestValue = param;
}

int _scrQueueRemoveFixed(Object *owner, void *data)
{
    ScriptEvent *event = (ScriptEvent *)data;
    return owner == _scrQueueTestObj && event != nullptr && event->fixedParam == _scrQueueTestValue
        ? 1
        : 0;
}

int flareEventProcess(Object *flare, void *data)
{
    (void)data;
    _obj_destroy(flare);
    return 1;
}

// Goes off where its outermost holder stands; a retry 50 ticks on while another explosion runs.
static int queueExplode(Object *explosive, bool animated)
{
    if (explosive == nullptr) {
        return 1;
    }

    Object *holder = objectGetOwner(explosive);
    Object *place = holder != nullptr ? holder : explosive;
    int minDamage = 0;
    int maxDamage = 0;
    explosiveGetDamage(explosive->pid, &minDamage, &maxDamage);
    if (gDude != nullptr && perkGetRank(gDude, EXPLOSION_PERK) > 0) {
        minDamage += EXPLOSION_PERK_BONUS;
        maxDamage += EXPLOSION_PERK_BONUS;
    }

    if (actionExplode(place->tile, place->elevation, minDamage, maxDamage, gDude, animated) == -2) {
        queueAddEvent(EXPLOSION_RETRY_DELAY, explosive, nullptr, EVENT_TYPE_EXPLOSION);
    } else {
        _obj_destroy(explosive);
    }
    return 1;
}

int explosionEventProcess(Object *explosive, void *data)
{
    (void)data;
    return queueExplode(explosive, true);
}

int explosionFailureEventProcess(Object *explosive, void *data)
{
    (void)data;
    MessageListItem item;
    item.number = MESSAGE_EXPLOSION_FAILURE;
    if (messageListGetItem(&gMiscMessageList, &item)) {
        displayMonitorAddMessage(item.text);
    }
    return queueExplode(explosive, true);
}

int _queue_explode_exit(Object *explosive, void *data)
{
    (void)data;
    return queueExplode(explosive, false);
}
