#pragma once
// Korva object lists and keys: lists of the map's objects that scripts walk by id, and keys
// named by DirectInput codes, tested in SDL's keyboard state and pressed through SDL's queue.
struct Object;

static constexpr int KORVA_LIST_FIRST_ID = 13421772;  // 0xCCCCCC

// List kinds; the others give an empty list.
enum KorvaListKind {
    KORVA_LIST_CRITTERS = 0,
    KORVA_LIST_ITEMS = 1,
    KORVA_LIST_SCENERY = 2,
    KORVA_LIST_WALLS = 3,
    KORVA_LIST_NONE = 4,
    KORVA_LIST_MISC = 5,
    KORVA_LIST_SPATIAL = 6,  // the self objects of the spatial scripts (markers made on demand)
    KORVA_LIST_ALL = 9,
};

bool korvaListsInit();   // false without memory
void korvaListsReset();  // frees every list; ids start again at KORVA_LIST_FIRST_ID
void korvaListsExit();   // safe after a failed init and twice

int korvaListsCreate(int kind);  // the new list's id; ids are not reused before a reset
// The next object, skipping those destroyed since the list was made; null when the list is
// used up or unknown.
Object *korvaListsGetNext(int id);
void korvaListsDestroy(int id);  // nothing for an unknown id
// The object is being freed: the lists hand it out no more.
void korvaListsForgetObject(Object *object);

// Keys by DirectInput code; only the low 8 bits count, codes without a key do nothing.
bool korva_kb_is_key_pressed(int code);
void korva_kb_press_key(int code);  // a key-down and a key-up for the next input poll
