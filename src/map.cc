#include "map.h"

#include <string.h>

#include "combat.h"
#include "debug.h"
#include "game.h"
#include "interpreter.h"
#include "memory.h"

// Far above what any map's scripts ask for, far below an allocation that hurts.
static constexpr int MAP_LOCAL_VARS_MAX = 0x100000;

int gElevation;
MapHeader gMapHeader;
int gMapSid = -1;
int *gMapLocalVars;
int gMapLocalVarsLength;
static Object **gMapLocalPointers;  // one entry per local variable: its object, or null

static bool mapLocalVarIndexIsValid(int index)
{
    if (index < 0 || index >= gMapLocalVarsLength) {
        debugPrint("ERROR: attempt to reference local var out of range: %d", index);
        return false;
    }
    return true;
}

int mapSetLocalVar(int index, const ProgramValue &value)
{
    if (!mapLocalVarIndexIsValid(index)) {
        return -1;
    }

    if (value.opcode == VALUE_TYPE_PTR) {
        gMapLocalVars[index] = 0;
        gMapLocalPointers[index] = (Object *)value.pointerValue;
    } else {
        gMapLocalVars[index] = value.integerValue;
        gMapLocalPointers[index] = nullptr;
    }
    return 0;
}

int mapGetLocalVar(int index, ProgramValue &value)
{
    if (!mapLocalVarIndexIsValid(index)) {
        return -1;
    }

    if (gMapLocalPointers[index] != nullptr) {
        value = ProgramValue(gMapLocalPointers[index]);
    } else {
        value = ProgramValue(gMapLocalVars[index]);
    }
    return 0;
}

// Both arrays get length entries; a failure leaves the count and the values as they were.
static int mapResizeLocalVars(int length)
{
    if (length == 0) {
        mapFreeLocalVars();
        return 0;
    }

    int *vars = (int *)internal_realloc(gMapLocalVars, sizeof(*vars) * length);
    if (vars == nullptr) {
        return -1;
    }
    gMapLocalVars = vars;

    Object **pointers = (Object **)internal_realloc(gMapLocalPointers, sizeof(*pointers) * length);
    if (pointers == nullptr) {
        return -1;
    }
    gMapLocalPointers = pointers;
    return 0;
}

int _map_malloc_local_var(int count)
{
    int oldLength = gMapLocalVarsLength;
    if (count < 0 || count > MAP_LOCAL_VARS_MAX - oldLength
        || mapResizeLocalVars(oldLength + count) == -1) {
        debugPrint("\nError: Ran out of memory!");
        return -1;
    }

    if (count > 0) {
        memset(gMapLocalVars + oldLength, 0, sizeof(*gMapLocalVars) * count);
        memset(gMapLocalPointers + oldLength, 0, sizeof(*gMapLocalPointers) * count);
    }
    gMapLocalVarsLength = oldLength + count;
    return oldLength;
}

int mapRemoveLocalVars(int index, int count)
{
    if (index < 0 || count < 0 || count > gMapLocalVarsLength - index) {
        return -1;
    }

    if (count == 0) {
        return 0;
    }

    int tail = gMapLocalVarsLength - index - count;
    if (tail > 0) {
        memmove(
            gMapLocalVars + index, gMapLocalVars + index + count, sizeof(*gMapLocalVars) * tail);
        memmove(gMapLocalPointers + index, gMapLocalPointers + index + count,
            sizeof(*gMapLocalPointers) * tail);
    }
    gMapLocalVarsLength -= count;

    // A failed shrink keeps the larger blocks: only the count tells what is in use.
    if (mapResizeLocalVars(gMapLocalVarsLength) == -1) {
        debugPrint("\nError in mem_realloc in scr_remove_local_vars!\n");
    }
    return 0;
}

void mapFreeLocalVars()
{
    internal_free(gMapLocalVars);
    internal_free(gMapLocalPointers);
    gMapLocalVars = nullptr;
    gMapLocalPointers = nullptr;
    gMapLocalVarsLength = 0;
}

int gIsoWindow = -1;

MapTransition gMapTransition;

int mapSetTransition(MapTransition *transition)
{
    if (transition == nullptr) {
        return -1;
    }

    gMapTransition = *transition;
    if (gMapTransition.map == 0) {
        gMapTransition.map = -2;
    }
    if ((gCombatState & 0x01) != 0) {
        _game_user_wants_to_quit = 1;
    }
    return 0;
}

int mapSetElevation(int elevation)
{
    if (elevation < 0 || elevation > 2) {
        return -1;
    }
    gElevation = elevation;
    return 0;
}
