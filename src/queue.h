#pragma once
// The timed event queue: events of 14 types, each with an owner object and a data record,
// ordered by the game time at which they fall due. Until the queue issue only what game sound
// and the critters need is here.

struct Object;

enum EventType {
    EVENT_TYPE_KNOCKOUT = 1,
    EVENT_TYPE_SCRIPT = 3,
    EVENT_TYPE_POISON = 5,
    EVENT_TYPE_RADIATION = 6,
    EVENT_TYPE_SNEAK = 10,
};

static constexpr int EVENT_TYPE_COUNT = 14;

// The data of a script timer event.
struct ScriptEvent {
    int sid;
    int fixedParam;
};

typedef int(QueueEventHandler)(Object *owner, void *data);  // non-zero stops a run
typedef void(QueueEventDataFreeProc)(void *data);
typedef int(QueueEventClearTest)(Object *owner, void *data);  // 1: the event goes

struct EventTypeDescription {
    QueueEventHandler *process;
    QueueEventDataFreeProc *free;  // null: the data is not the queue's to free
};

extern const EventTypeDescription gEventTypeDescriptions[EVENT_TYPE_COUNT];

// 0, or -1 without memory (the data then stays the caller's). The queue owns the data.
int queueAddEvent(int delay, Object *owner, void *data, int type);
int queueExit();  // frees every event; 0
int queueRemoveEvents(Object *owner);                 // frees the owner's events; 0
int queueRemoveEventsByType(Object *owner, int type);  // and only of that type; 0
// Removes the events of a type: all when test is null, else those the test answers 1 for.
void _queue_clear_type(int type, QueueEventClearTest *test);
unsigned int queueGetNextEventTime();  // 0 when the queue is empty
bool queueIsEmpty();
void *queueFindFirstEvent(Object *owner, int type);  // its data, or null
// Walks on from the event the last find returned, which must still be queued.
void *queueFindNextEvent(Object *owner, int type);
