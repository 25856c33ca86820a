#pragma once
// What an object instance does by default when looked at, used, picked up or destroyed, and the
// creation of its script. Until the instance actions issue only the script creation exists.
struct Object;

// Creates the object's script from its prototype's script word into *sidPtr (-1 first); 0, or
// -1 when the prototype has no script or the script cannot be made.
int _obj_new_sid(Object *object, int *sidPtr);
// Creates a script of that type and scripts-list index; the object gets a new id and the
// script's sid. 0, or -1 (index -1 included).
int _obj_new_sid_inst(Object *object, int type, int index);

// 1 when the lock bit of an item or scenery object is set, else 0 (null included). Until the
// instance actions issue brings the other lock operations.
int objectIsLocked(Object *object);

// Seam until the instance actions issue: takes the object from its holder's stacks (no hand or
// armour rules yet), removes its events and destroys it. 0; -1 for null.
int _obj_destroy(Object *object);
// Frees the jammed lock of every container item and door on the map (not those held). 0.
int objectUnjamAll();
