#include "proto_instance.h"

#include <string.h>

#include "object.h"
#include "proto.h"
#include "queue.h"
#include "scripts.h"

static constexpr int SPATIAL_SCRIPT_RADIUS = 3;

// The steps after the record exists: its row, the critter's index, a spatial script's place,
// the owner, and the local variable count of the row.
static void objectScriptAttach(Object *object, Script *script, int index)
{
    script->index = index;
    if (pidGetType(object->pid) == PROTO_TYPE_CRITTER) {
        object->scriptIndex = index;
    }
    if (script->sid >> 24 == SCRIPT_TYPE_SPATIAL) {
        script->builtTile = builtTileCreate(object->tile, object->elevation);
        script->radius = SPATIAL_SCRIPT_RADIUS;
    }
}

static void objectScriptSetOwner(Object *object, Script *script)
{
    script->ownerId = object->id;
    script->self = object;
    _scr_find_str_run_info(script->index, nullptr, script->sid);
}

int _obj_new_sid(Object *object, int *sidPtr)
{
    *sidPtr = -1;

    Proto *proto;
    if (protoGetProto(object->pid, &proto) == -1) {
        return -1;
    }

    // Tiles and misc objects have only the common head: no script word.
    int type = pidGetType(object->pid);
    int word = type < PROTO_TYPE_TILE ? proto->item.sid : -1;
    if (word == -1) {
        return -1;
    }

    Script *script;
    if (scriptAdd(sidPtr, (int)((unsigned)word >> 24)) == -1
        || scriptGetScript(*sidPtr, &script) == -1) {
        return -1;
    }

    objectScriptAttach(object, script, word & 0xFFFFFF);
    if (object->id == -1) {
        object->id = scriptsNewObjectId();
    }
    objectScriptSetOwner(object, script);
    return 0;
}

int _obj_new_sid_inst(Object *object, int type, int index)
{
    if (index == -1) {
        return -1;
    }

    int sid;
    Script *script;
    if (scriptAdd(&sid, type) == -1 || scriptGetScript(sid, &script) == -1) {
        return -1;
    }

    objectScriptAttach(object, script, index);
    object->sid = sid;
    object->id = scriptsNewObjectId();
    objectScriptSetOwner(object, script);
    return 0;
}

int objectIsLocked(Object *object)
{
    if (object == nullptr) {
        return 0;
    }
    switch (pidGetType(object->pid)) {
        case PROTO_TYPE_ITEM:
            return (object->data.item.updated_flags & OBJECT_LOCKED) != 0 ? 1 : 0;
        case PROTO_TYPE_SCENERY:
            return (object->data.scenery.doorFlags & OBJECT_LOCKED) != 0 ? 1 : 0;
    }
    return 0;
}

int _obj_destroy(Object *object)
{
    if (object == nullptr) {
        return -1;
    }

    // A held object leaves its holder's stacks first: nothing may point at it once freed.
    Object *holder = object->owner;
    if (holder != nullptr) {
        Inventory *inventory = &(holder->data.inventory);
        for (int index = 0; index < inventory->length; index++) {
            if (inventory->items[index].item == object) {
                memmove(&(inventory->items[index]), &(inventory->items[index + 1]),
                    sizeof(*inventory->items) * (inventory->length - index - 1));
                inventory->length--;
                break;
            }
        }
        object->owner = nullptr;
    }
    queueRemoveEvents(object);
    objectDestroy(object, nullptr);
    return 0;
}

int objectUnjamAll()
{
    for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
        Proto *proto;
        if (object->pid == -1 || protoGetProto(object->pid, &proto) == -1) {
            continue;
        }
        int type = pidGetType(object->pid);
        if (type == PROTO_TYPE_ITEM && proto->item.type == ITEM_TYPE_CONTAINER) {
            object->data.item.updated_flags &= ~OBJECT_JAMMED;
        } else if (type == PROTO_TYPE_SCENERY && proto->scenery.type == SCENERY_TYPE_DOOR) {
            object->data.scenery.doorFlags &= ~OBJECT_JAMMED;
        }
    }
    return 0;
}
