#include "queue.h"

#include "critter.h"
#include "game_sound.h"
#include "memory.h"
#include "scripts.h"

namespace {

struct QueueListNode {
    unsigned int time;
    int type;
    Object *owner;
    void *data;
    QueueListNode *next;
};

}  // namespace

static QueueListNode *gQueueListHead;           // by time, then by the order of adding
static QueueListNode *gLastFoundQueueListNode;  // where queueFindNextEvent goes on

static void queueFreeEventData(int type, void *data)
{
    QueueEventDataFreeProc *proc = gEventTypeDescriptions[type].free;
    if (data != nullptr && proc != nullptr) {
        proc(data);
    }
}

const EventTypeDescription gEventTypeDescriptions[EVENT_TYPE_COUNT] = {
    {},
    { knockoutEventProcess, nullptr },
    {},
    { nullptr, internal_free },  // script timers: run by the queue issue
    {},
    { poisonEventProcess, nullptr },
    { radiationEventProcess, internal_free },
    {},
    {},
    {},
    { sneakEventProcess, nullptr },
    {},
    {},
    { ambientSoundEffectEventProcess, internal_free },
};

int queueAddEvent(int delay, Object *owner, void *data, int type)
{
    if (type < 0 || type >= EVENT_TYPE_COUNT) {
        return -1;
    }

    QueueListNode *node = (QueueListNode *)internal_malloc(sizeof(*node));
    if (node == nullptr) {
        return -1;
    }
    node->time = gameTimeGetTime() + (unsigned int)delay;
    node->type = type;
    node->owner = owner;
    node->data = data;

    QueueListNode **link = &gQueueListHead;
    while (*link != nullptr && (*link)->time <= node->time) {
        link = &((*link)->next);
    }
    node->next = *link;
    *link = node;
    return 0;
}

int queueExit()
{
    while (gQueueListHead != nullptr) {
        QueueListNode *node = gQueueListHead;
        gQueueListHead = node->next;
        queueFreeEventData(node->type, node->data);
        internal_free(node);
    }
    return 0;
}

// Frees the owner's events, of every type when type is -1.
static void queueRemoveMatching(Object *owner, int type)
{
    QueueListNode **link = &gQueueListHead;
    while (*link != nullptr) {
        QueueListNode *node = *link;
        if (node->owner != owner || (type != -1 && node->type != type)) {
            link = &(node->next);
            continue;
        }
        *link = node->next;
        queueFreeEventData(node->type, node->data);
        internal_free(node);
    }
}

int queueRemoveEvents(Object *owner)
{
    queueRemoveMatching(owner, -1);
    return 0;
}

int queueRemoveEventsByType(Object *owner, int type)
{
    queueRemoveMatching(owner, type);
    return 0;
}

void _queue_clear_type(int type, QueueEventClearTest *test)
{
    QueueListNode **link = &gQueueListHead;
    while (*link != nullptr) {
        QueueListNode *node = *link;
        if (node->type != type) {
            link = &(node->next);
            continue;
        }

        // Out of the list while the test runs: it may remove further events.
        *link = node->next;
        if (test != nullptr && test(node->owner, node->data) != 1) {
            node->next = *link;
            *link = node;
            link = &(node->next);
            continue;
        }
        queueFreeEventData(node->type, node->data);
        internal_free(node);
    }
}

unsigned int queueGetNextEventTime()
{
    return gQueueListHead != nullptr ? gQueueListHead->time : 0;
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
