#pragma once
// What an object instance does by default when looked at, examined, picked up, dropped, used or
// destroyed; the creation of its script; scenery use (doors, stairs, ladders, containers), the
// lock and jam bits, and placing an object near a wanted hex.
struct Object;

// Where look and examine texts go: the display monitor, or the dialogue's supplementary line.
typedef void(ObjectTextSink)(const char *text);

// Creates the object's script from its prototype's script word into *sidPtr (-1 first); 0, or
// -1 when the prototype has no script or the script cannot be made.
int _obj_new_sid(Object *object, int *sidPtr);
// Creates a script of that type and scripts-list index; the object gets a new id and the
// script's sid. 0, or -1 (index -1 included).
int _obj_new_sid_inst(Object *object, int type, int index);
int _obj_sid(Object *object, int *sidPtr);  // -1 when the sid is -1, else 0

int _obj_look_at(Object *looker, Object *target);  // always -1
int _obj_look_at_func(Object *looker, Object *target, ObjectTextSink *sink);
int _obj_examine(Object *looker, Object *target);
// -1 for a dead looker, a tile target or a script that cannot be had; else 0.
int _obj_examine_func(Object *looker, Object *target, ObjectTextSink *sink);

int _obj_pickup(Object *picker, Object *item);  // 0; -1 when the item's script cannot be had
// 0; -1 for a null item, a script that cannot be had, or a holder that keeps the item.
int _obj_drop(Object *holder, Object *item);
// itemRemove of one unit after the hand and armour art rules; its answer.
int _obj_remove_from_inven(Object *holder, Object *item);
int _obj_destroy(Object *object);  // 0; -1 for null
// Lets go of an object that a running use or script procedure watched; the object store calls it.
void protoInstanceForgetObject(Object *object);

// Use without target: 1 book read or special item used, 2 explosive handled, 0 done, -1 nothing
// happened. An item that its own script destroys answers 0 when the script freed it (its holder
// must watch it: it is not read again) and 1 when the script kept it hidden under itself, so
// the caller destroys it as used up. _protinst_use_item_on answers the same way.
int _protinst_use_item(Object *user, Object *item);
int _obj_use_item(Object *user, Object *item);  // consumes or drops what was used; 0 or -1
int _protinst_default_use_item(Object *user, Object *target, Object *item);
int _protinst_use_item_on(Object *user, Object *target, Object *item);
int _obj_use_item_on(Object *user, Object *target, Object *item);
int _obj_use_skill_on(Object *user, Object *target, int skill);  // -1 for a jammed lock too
int _check_scenery_ap_cost(Object *user, Object *target);        // -1 short of action points

int _obj_use(Object *user, Object *target);
// Opens or closes the door; with both set it plays open-then-close (or the reverse). Locked
// doors only play their locked sound first.
int _obj_use_door(Object *user, Object *door, int both);
int _set_door_state_open(Object *door, Object *target);    // 0
int _set_door_state_closed(Object *door, Object *target);  // 0
int _check_door_state(Object *door, Object *target);       // 0, or -1 without art
int _obj_use_container(Object *user, Object *container);

// 1 when the lock bit of an item or scenery object is set, else 0 (null included).
int objectIsLocked(Object *object);
bool objectHasLock(Object *object);  // a container item or a door
int objectLock(Object *object);      // -1 for null or objects other than items and scenery
int objectUnlock(Object *object);    // the same
int objectIsOpen(Object *object);    // frame not 0
int objectOpen(Object *object);      // an unlocked container or door; always 0
int objectClose(Object *object);
int objectJamLock(Object *object);    // containers and doors; -1 otherwise
int objectUnjamLock(Object *object);  // the same
int objectUnjamAll();                 // every container item and door on the map; 0

int _obj_attempt_placement(Object *object, int tile, int elevation, int radius);  // -1 hex -1
int _objPMAttemptPlacement(Object *object, int tile, int elevation);  // -1 null or hex -1
