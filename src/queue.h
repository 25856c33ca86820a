#pragma once
// The timed event queue: events of 14 types, each with an owner object and a data record,
// ordered by the game time at which they fall due; their save record; the script timer, flare
// and explosion events.

struct Object;
struct XFile;

// Type 0 is the drug effect (critter.cc names it on its own).
enum EventType {
    EVENT_TYPE_DRUG_EFFECT = 0,
    EVENT_TYPE_KNOCKOUT = 1,
    EVENT_TYPE_WITHDRAWAL = 2,
    EVENT_TYPE_SCRIPT = 3,
    EVENT_TYPE_GAME_TIME = 4,  // midnight
    EVENT_TYPE_POISON = 5,
    EVENT_TYPE_RADIATION = 6,
    EVENT_TYPE_FLARE = 7,
    EVENT_TYPE_EXPLOSION = 8,
    EVENT_TYPE_ITEM_TRICKLE = 9,
    EVENT_TYPE_SNEAK = 10,
    EVENT_TYPE_EXPLOSION_FAILURE = 11,
    EVENT_TYPE_MAP_UPDATE = 12,
    EVENT_TYPE_AMBIENT_SOUND_EFFECT = 13,
};

static constexpr int EVENT_TYPE_COUNT = 14;
static constexpr int QUEUE_NO_OWNER_ID = -2;  // the owner id saved for an event without one

// The data of a script timer event.
struct ScriptEvent {
    int sid;
    int fixedParam;
};

typedef int(QueueEventHandler)(Object *owner, void *data);  // non-zero stops a run
typedef void(QueueEventDataFreeProc)(void *data);
typedef int(QueueEventDataReadProc)(XFile *stream, void **dataPtr);  // 0, or -1 with nothing kept
typedef int(QueueEventDataWriteProc)(XFile *stream, void *data);     // 0 or -1
typedef int(QueueEventClearTest)(Object *owner, void *data);         // 1: the event goes

struct EventTypeDescription {
    QueueEventHandler *process;
    QueueEventDataFreeProc *free;  // null: the data is not the queue's to free
    QueueEventDataReadProc *read;  // null: no data in the save record, null data on load
    QueueEventDataWriteProc *write;
    bool clearOnMapExit;
    QueueEventClearTest *clearTest;  // null: every event of the type goes on leaving a map
};

extern const EventTypeDescription gEventTypeDescriptions[EVENT_TYPE_COUNT];

void queueInit();  // empties the list without freeing
int queueExit();   // frees every event; 0
void queueClear();

// 0, or -1 without memory (the data then stays the caller's). The queue owns the data.
int queueAddEvent(int delay, Object *owner, void *data, int type);
// Frees the owner's events, one out of the list under a clear test included; 0. The object store
// calls it for every object it frees.
int queueRemoveEvents(Object *owner);
int queueRemoveEventsByType(Object *owner, int type);  // and only of that type; 0
bool queueHasEvent(Object *owner, int type);
void *queueFindFirstEvent(Object *owner, int type);  // its data, or null
// Walks on from the event the last find returned, which must still be queued.
void *queueFindNextEvent(Object *owner, int type);
int queueProcessEvents();  // runs the due events; the last handler's result
// An event falls due at or before time: queueProcessEvents at that time runs at least one.
bool queueHasEventDueBy(unsigned int time);
// Removes the events of a type: all when test is null, else those the test answers 1 for.
void _queue_clear_type(int type, QueueEventClearTest *test);
// 0 when the queue is empty; an event past the clock's end reads as its last time, UINT_MAX.
unsigned int queueGetNextEventTime();
bool queueIsEmpty();
// On leaving a map: poison and radiation stay, flares burn out, explosives go off, the rows'
// tests decide the rest.
void _queue_leaving_map();

// The save record, big-endian. A failed load keeps the events queued before it. 0 or -1.
int queueSave(XFile *stream);
int queueLoad(XFile *stream);

// A type-3 event for the script's self object; 0, or -1 (no such script, no memory).
int scriptAddTimerEvent(int sid, int delay, int param);
int scriptEventProcess(Object *owner, void *data);
int scriptEventRead(XFile *stream, void **dataPtr);
int scriptEventWrite(XFile *stream, void *data);
// _queue_clear_type(EVENT_TYPE_SCRIPT, _scrQueueRemoveFixed) after this removes the owner's
// timers with that fixed parameter.
void _scrSetQueueTestVals(Object *owner, int param);
int _scrQueueRemoveFixed(Object *owner, void *data);

// Flares burn out, explosives go off (with animation; _queue_explode_exit without); each 1.
int flareEventProcess(Object *flare, void *data);
int explosionEventProcess(Object *explosive, void *data);
int explosionFailureEventProcess(Object *explosive, void *data);
int _queue_explode_exit(Object *explosive, void *data);
