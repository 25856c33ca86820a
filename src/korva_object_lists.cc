/*
 * Keeps lists of map objects in one map under a running id, and turns DirectInput key codes into
 * SDL scancodes. korvaListsCreate takes a snapshot of the matching objects, korvaListsGetNext
 * moves that list's position on to the next live object, and korvaListsDestroy drops the list. The
 * entries are raw pointers the lists do not own, so code that frees an object has to report it
 * through korvaListsForgetObject. Before korvaListsInit and after korvaListsExit there is no map:
 * creating still gives an id, but fetching gives null. The two key functions share nothing with
 * the lists.
 */
#include "korva_object_lists.h"

#include <new>
#include <unordered_map>
#include <vector>

#include <SDL.h>

#include "object.h"
#include "proto.h"
#include "scripts.h"

namespace {

// The id guards against a new object made at a destroyed one's address.
struct KorvaListEntry {
    Object *object;
    int id;
};

struct KorvaList {
    // Filled once by korvaListsCreate; afterwards entries are nulled but not removed, so position
    // keeps its meaning.
    std::vector<KorvaListEntry> entries;
    size_t position;  // next to hand out
};

}  // namespace

static std::unordered_map<int, KorvaList> *gKorvaLists;  // null before init and after exit
static int gKorvaListsNextId = KORVA_LIST_FIRST_ID;

// List kind of each object type (the pid's top byte).
static constexpr int kObjectTypeToListType[6] = { 1, 0, 2, 3, 4, 5 };

// DirectInput key code to SDL scancode; 0: no key. The keypad's divide key (181) shares the
// main slash key's scancode.
static const unsigned char kDiks[256] = {
    0, 41, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 45, 46, 42, 43,    // 0
    20, 26, 8, 21, 23, 28, 24, 12, 18, 19, 47, 48, 40, 224, 4, 22,    // 16
    7, 9, 10, 11, 13, 14, 15, 51, 52, 53, 225, 49, 29, 27, 6, 25,     // 32
    5, 17, 16, 54, 55, 56, 229, 85, 226, 44, 57, 58, 59, 60, 61, 62,  // 48
    63, 64, 65, 66, 67, 83, 71, 95, 96, 97, 86, 92, 93, 94, 87, 89,   // 64
    90, 91, 98, 99, 0, 0, 0, 68, 69, 0, 0, 0, 0, 0, 0, 0,             // 80
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                   // 96
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                   // 112
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 103, 0, 0,                 // 128
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 88, 228, 0, 0,                // 144
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                   // 160
    0, 0, 0, 133, 0, 56, 0, 154, 230, 0, 0, 0, 0, 0, 0, 0,            // 176
    0, 0, 0, 0, 0, 0, 0, 74, 82, 75, 0, 80, 0, 79, 0, 77,             // 192
    81, 78, 73, 76, 0, 0, 0, 0, 0, 0, 0, 227, 231, 101, 0, 0,         // 208
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                   // 224
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                   // 240
};

bool korvaListsInit()
{
    // A second init frees the old map first, so nothing leaks and its lists are gone.
    korvaListsExit();
    gKorvaLists = new (std::nothrow) std::unordered_map<int, KorvaList>();
    gKorvaListsNextId = KORVA_LIST_FIRST_ID;
    return gKorvaLists != nullptr;
}

void korvaListsReset()
{
    if (gKorvaLists != nullptr) {
        gKorvaLists->clear();
    }
    gKorvaListsNextId = KORVA_LIST_FIRST_ID;
}

void korvaListsExit()
{
    delete gKorvaLists;
    gKorvaLists = nullptr;
    gKorvaListsNextId = KORVA_LIST_FIRST_ID;
}

static void korvaListAdd(KorvaList &list, Object *object)
{
    if (object != nullptr) {
        list.entries.push_back({ object, object->id });
    }
}

static void korvaListGatherSpatial(KorvaList &list)
{
    for (int elevation = 0; elevation < 3; elevation++) {
        // Collected first: making a marker walks the spatial scripts with the same cursor.
        std::vector<int> sids;
        for (Script *script = scriptGetFirstSpatialScript(elevation); script != nullptr;
             script = scriptGetNextSpatialScript()) {
            sids.push_back(script->sid);
        }
        for (int sid : sids) {
            Script *script;
            // Sids were kept instead of pointers, so the script is looked up afresh; one that no
            // longer resolves is passed over.
            if (scriptGetScript(sid, &script) == -1) {
                continue;
            }
            // An existing self object is used as it is; otherwise scriptGetSelf supplies one for a
            // script with a program. A script with neither adds nothing, and korvaListAdd drops a
            // null result.
            if (script->self != nullptr) {
                korvaListAdd(list, script->self);
            } else if (script->program != nullptr) {
                korvaListAdd(list, scriptGetSelf(script->program));
            }
        }
    }
}

static void korvaListGatherObjects(KorvaList &list, int kind)
{
    for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
        if (kind == KORVA_LIST_ALL) {
            korvaListAdd(list, object);
            continue;
        }
        int type = pidGetType(object->pid);
        // The range test must come before the lookup, or a type outside 0 to 5 would read past the
        // table. Type 0 maps to kind 1 and type 1 to kind 0. Type 4 maps to KORVA_LIST_NONE, which
        // korvaListsCreate does not gather, so those objects turn up in KORVA_LIST_ALL alone.
        if (type >= 0 && type < 6 && kObjectTypeToListType[type] == kind) {
            korvaListAdd(list, object);
        }
    }
}

int korvaListsCreate(int kind)
{
    // The id is used up even without a map; korvaListsGetNext then answers it with null.
    int id = gKorvaListsNextId++;
    if (gKorvaLists == nullptr) {
        return id;
    }

    // Indexing creates the list. The reference stays good while the list is filled, as
    // unordered_map does not move its elements.
    KorvaList &list = (*gKorvaLists)[id];
    list.position = 0;
    switch (kind) {
        case KORVA_LIST_CRITTERS:
        case KORVA_LIST_ITEMS:
        case KORVA_LIST_SCENERY:
        case KORVA_LIST_WALLS:
        case KORVA_LIST_MISC:
        case KORVA_LIST_ALL:
            korvaListGatherObjects(list, kind);
            break;
        case KORVA_LIST_SPATIAL:
            korvaListGatherSpatial(list);
            break;
        default:
            break;
    }
    return id;
}

Object *korvaListsGetNext(int id)
{
    if (gKorvaLists == nullptr) {
        return nullptr;
    }
    auto it = gKorvaLists->find(id);
    if (it == gKorvaLists->end()) {
        return nullptr;
    }

    KorvaList &list = it->second;
    while (list.position < list.entries.size()) {
        // The position moves on before the test, so a dead entry is passed once and not met again.
        const KorvaListEntry &entry = list.entries[list.position++];
        // Liveness is asked first, because the id may be read only from an object that still
        // exists.
        if (objectIsLive(entry.object) && entry.object->id == entry.id) {
            return entry.object;
        }
    }
    return nullptr;
}

void korvaListsForgetObject(Object *object)
{
    if (gKorvaLists == nullptr) {
        return;
    }
    for (auto &[id, list] : *gKorvaLists) {
        for (KorvaListEntry &entry : list.entries) {
            // Nulled, not erased: erasing an entry before position would shift the rest down and
            // make a walk in progress skip one.
            if (entry.object == object) {
                entry.object = nullptr;
            }
        }
    }
}

void korvaListsDestroy(int id)
{
    if (gKorvaLists != nullptr) {
        gKorvaLists->erase(id);
    }
}

bool korva_kb_is_key_pressed(int code)
{
    // The mask keeps the index inside the 256 entries, for negative codes too: 286 reads slot 30
    // and -1 reads slot 255.
    SDL_Scancode scancode = (SDL_Scancode)kDiks[code & 0xFF];
    if (scancode == SDL_SCANCODE_UNKNOWN) {
        return false;
    }
    int count = 0;
    const Uint8 *state = SDL_GetKeyboardState(&count);
    return state != nullptr && scancode < count && state[scancode] != 0;
}

void korva_kb_press_key(int code)
{
    SDL_Scancode scancode = (SDL_Scancode)kDiks[code & 0xFF];
    if (scancode == SDL_SCANCODE_UNKNOWN) {
        return;
    }

    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = scancode;
    // SDL_PushEvent copies the event, so the variable can be reused for the key-up. Pushed events
    // do not change SDL's keyboard state, so korva_kb_is_key_pressed does not see this press.
    SDL_PushEvent(&event);

    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    SDL_PushEvent(&event);
}
