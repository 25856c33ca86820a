/*
 * Carries out actions on single objects: giving them scripts, looking at and examining them,
 * moving them in and out of inventories, using items, and working doors, containers, locks, stairs
 * and ladders. Where an object has a script, objectRunProc runs the matching procedure, and its
 * answer decides whether the built-in behaviour still follows. Item use has two layers: the
 * _protinst functions answer with a code (1 used up, 2 an explosive for the floor), and
 * _obj_use_item and _obj_use_item_on turn it into removals. A script may free the very objects in
 * use, so code that goes on after a run reads them through ObjectWatch entries in the shared
 * gWatchedObjects. A door's open bit, frame and passable flags change at different moments, and
 * _check_door_state brings them back in step.
 */
#include "proto_instance.h"

#include <algorithm>
#include <stdio.h>
#include <string.h>
#include <vector>

#include "animation.h"
#include "art.h"
#include "color.h"
#include "combat.h"
#include "critter.h"
#include "debug.h"
#include "display_monitor.h"
#include "game.h"
#include "game_dialog.h"
#include "game_sound.h"
#include "geometry.h"
#include "interface.h"
#include "inventory.h"
#include "item.h"
#include "light.h"
#include "map.h"
#include "message.h"
#include "object.h"
#include "palette.h"
#include "perk.h"
#include "proto.h"
#include "queue.h"
#include "random.h"
#include "scripts.h"
#include "skill.h"
#include "stat.h"
#include "tile.h"
#include "worldmap.h"

static constexpr int SPATIAL_SCRIPT_RADIUS = 3;
static constexpr int PID_FLARE = 79;
static constexpr int PID_LIT_FLARE = 205;
static constexpr int PID_CAR_TRUNK = 455;
static constexpr int PID_CAR = 0x20003F1;
static constexpr int PID_SMALL_ENERGY_CELL = 38;
static constexpr int PID_MICRO_FUSION_CELL = 39;
static constexpr int GVAR_CAR_KNOWN = 18;
static constexpr int PERK_OBSERVANT = 0;
static constexpr int PERK_BOOK_LEARNER = 81;
static constexpr int PERK_EXPLOSIVES_EXPERT = 82;
static constexpr int SKILL_TRAPS = 11;
static constexpr int DOOR_OPEN = 0x01;  // the open state the door callbacks keep
// _check_door_state sets and clears these three together, so shots, light and movement pass a door
// under the same condition.
static constexpr unsigned int DOOR_PASSABLE =
    OBJECT_SHOOT_THROUGH | OBJECT_LIGHT_THROUGH | OBJECT_NO_BLOCK;
// Size of the sentence buffers; appendText counts the ending null within it.
static constexpr int MESSAGE_SIZE = 260;
// The farthest ring that _obj_attempt_placement searches; a larger radius skips the search and
// takes the wanted hex even if it is blocked.
static constexpr int PLACEMENT_MAX_RING = 6;
// Upper limit of single-hex steps in the walk of _objPMAttemptPlacement.
static constexpr int PARTY_PLACEMENT_STEPS = 100;
// Distance from the player, in hexes, beyond which that walk gives up and falls back to the wanted
// tile.
static constexpr int PARTY_PLACEMENT_REACH = 8;

// Items whose use spends them: _protinst_use_item answers 1 for these after their use script has
// run, and also when they have no script at all.
static const int kSpecialUsePids[] = { 331, 431, 444, 499, 516, 523 };

// The objects that a running use or script procedure keeps across the run, innermost last; the
// object store nulls an entry when the run frees its object (protoInstanceForgetObject).
static std::vector<Object **> gWatchedObjects;

// The four healing items that use a skill on their target.
struct SkillItem {
    int pid;
    int skill;
    // Passed to skillUse as its last argument, where _obj_use_skill_on passes 0.
    int bonus;
    // proto.msg number shown to the player when the one-in-ten draw spends the item.
    int usedUpMessage;
};

// Searched by PID at the start of _protinst_use_item_on. A match settles the whole use there, so
// neither the item's nor the target's use_obj_on procedure is run for these four.
static const SkillItem kSkillItems[] = {
    { 47, SKILL_FIRST_AID, 20, 901 },
    { 91, SKILL_DOCTOR, 20, 900 },
    { 408, SKILL_FIRST_AID, 40, 911 },
    { 409, SKILL_DOCTOR, 40, 910 },
};

// Target of the fade-out in readBook, which fades back in with _cmap.
static const unsigned char kBlackPalette[COLOR_PALETTE_SIZE] = {};

// The steps after the record exists: its row, the object's index, a spatial script's place,
// the owner, and the local variable count of the row.
static void objectScriptAttach(Object *object, Script *script, int index)
{
    script->index = index;
    // Every object holds its script's row, as a load gives it: its record saves the same before
    // a load and after.
    object->scriptIndex = index;
    // The top byte of a sid is the script type. A spatial script also needs a place and a radius,
    // and it gets the tile and elevation the object has at this moment.
    if (script->sid >> 24 == SCRIPT_TYPE_SPATIAL) {
        script->builtTile = builtTileCreate(object->tile, object->elevation);
        script->radius = SPATIAL_SCRIPT_RADIUS;
    }
}

// Call it after the object's id is settled: the script keeps a copy of the id beside the pointer,
// and a later change of id would leave that copy stale. Both callers see to the id first.
static void objectScriptSetOwner(Object *object, Script *script)
{
    script->ownerId = object->id;
    script->self = object;
    _scr_find_str_run_info(script->index, nullptr, script->sid);
}

// Creates the script that the object's prototype names. The script word packs the type in the top
// byte and the row in the low 24 bits: 0x03000012 means type 3, row 18. The new sid goes to
// *sidPtr and is not stored in object->sid, which is left to the caller. *sidPtr is -1 when there
// is no prototype or it names no script.
int _obj_new_sid(Object *object, int *sidPtr)
{
    *sidPtr = -1;

    Proto *proto;
    if (protoGetProto(object->pid, &proto) == -1) {
        return -1;
    }

    // Tiles and misc objects have only the common head: no script word.
    int type = pidGetType(object->pid);
    // Reading the word through the item member serves all four types below tiles, because item,
    // critter, scenery and wall records each have sid directly after the common head.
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
    // An id the object already has is kept here; _obj_new_sid_inst takes a new one in any case.
    if (object->id == -1) {
        objectTakeNewId(object);
    }
    objectScriptSetOwner(object, script);
    return 0;
}

// Like _obj_new_sid, but type and row come from the caller instead of the prototype, and the sid
// is stored in the object. An index of -1 means no script and fails. On failure the object is
// unchanged, since it is written to only after the script record has been found.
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
    objectTakeNewId(object);
    objectScriptSetOwner(object, script);
    return 0;
}

// *sidPtr is written in both cases; the result only says whether the object has a script.
int _obj_sid(Object *object, int *sidPtr)
{
    *sidPtr = object->sid;
    return *sidPtr == -1 ? -1 : 0;
}

// The art type sits in bits 24 to 27. Bits 28 to 30 hold another part of the fid and are masked
// off, so 0x21000005 gives 1.
static int fidGetType(int fid)
{
    return (fid & 0xF000000) >> 24;
}

// The proto.msg text, or null when the file has no such message (the repository answers
// "Error" then).
static char *protoMessage(int number)
{
    char *text = messageListRepositoryGetMsg(STANDARD_MESSAGE_LIST_PROTO, number);
    return strcmp(text, "Error") == 0 ? nullptr : text;
}

static void showText(const char *text)
{
    displayMonitorAddMessage(text);
}

// Shows a proto.msg text as it is; false when the message is missing.
static bool showMessage(int number)
{
    char *text = protoMessage(number);
    if (text == nullptr) {
        return false;
    }
    showText(text);
    return true;
}

// Counterpart of showMessage for texts with placeholders. False means that the message is missing
// and nothing was shown; useFallback and _obj_use_container turn that into a failure of their own.
template <typename... Args> static bool showFormatted(int number, const Args &...args)
{
    char *format = protoMessage(number);
    if (format == nullptr) {
        return false;
    }
    char text[MESSAGE_SIZE];
    messageFormat(text, sizeof(text), format, args...);
    showText(text);
    return true;
}

// Bit 0 of gCombatState marks a running combat; the other bits are ignored here.
static bool inCombat()
{
    return (gCombatState & 0x01) != 0;
}

// A script can free the object it runs for: object reads null once it has.
struct ObjectWatch {
    // After a script run, read this member and not the pointer the watch was made from: only this
    // one is nulled when the object is freed.
    Object *object;

    explicit ObjectWatch(Object *watched)
        : object(watched)
    {
        // The list stores the address of the member, not the object, so that
        // protoInstanceForgetObject can write null through it.
        gWatchedObjects.push_back(&object);
    }

    ~ObjectWatch()
    {
        // The search starts at the back because nested watches end in reverse order.
        // std::next(at).base() turns the reverse iterator into a forward one on the same entry: in
        // a list of three, a match on the last gives index 2.
        auto at = std::find(gWatchedObjects.rbegin(), gWatchedObjects.rend(), &object);
        if (at != gWatchedObjects.rend()) {
            gWatchedObjects.erase(std::next(at).base());
        }
    }

    // A copy would hold its object at an address that is not in the list, and so would never learn
    // that the object was freed.
    ObjectWatch(const ObjectWatch &) = delete;
    ObjectWatch &operator=(const ObjectWatch &) = delete;
};

void protoInstanceForgetObject(Object *object)
{
    // The whole list is walked without stopping at a match, because nested runs can watch one
    // object several times: _protinst_use_item holds a watch while objectRunProc adds its own.
    for (Object **watched : gWatchedObjects) {
        if (*watched == object) {
            *watched = nullptr;
        }
    }
}

// Runs one procedure of the object's script with its source and target: -1 when the script
// cannot be had or the run freed the object, else whether it overrides (1 or 0);
// *returnValuePtr gets its return value. The sid is taken first: destroy_object takes it off a
// held self that it keeps.
static int objectRunProc(
    Object *self, int proc, Object *source, Object *target, int *returnValuePtr = nullptr)
{
    int sid = self->sid;
    ObjectWatch watch(self);
    // Source and target have to be set before the procedure runs, since this is how it receives
    // them.
    scriptSetObjects(sid, source, target);
    scriptExecProcFollowing(&sid, proc);
    Script *script;
    // The watch is tested first, so a freed object answers -1 even if its script record could
    // still be found. On -1 *returnValuePtr is left alone, which is why callers that read it start
    // it at 0.
    if (watch.object == nullptr || scriptGetScript(sid, &script) == -1) {
        return -1;
    }
    if (returnValuePtr != nullptr) {
        *returnValuePtr = script->returnValue;
    }
    return script->overrides != 0 ? 1 : 0;
}

static void displayMonitorSink(const char *text)
{
    displayMonitorAddMessage(text);
}

int _obj_look_at(Object *looker, Object *target)
{
    return _obj_look_at_func(looker, target, displayMonitorSink);
}

// Every path answers -1, also the one where the sentence reached the sink, so the result says
// nothing about what was shown.
int _obj_look_at_func(Object *looker, Object *target, ObjectTextSink *sink)
{
    Proto *proto;
    if (critterIsDead(looker) || fidGetType(target->fid) == OBJ_TYPE_TILE
        || protoGetProto(target->pid, &proto) == -1) {
        return -1;
    }
    // Both an override (1) and a failed run or freed object (-1) end the look here; after -1 the
    // target may no longer exist.
    if (target->sid != -1 && objectRunProc(target, SCRIPT_PROC_LOOK_AT, looker, target) != 0) {
        return -1;
    }

    bool dead = pidGetType(target->pid) == PROTO_TYPE_CRITTER && critterIsDead(target);
    // Message 490 is for everything but dead critters, which get 491 or 492 at random.
    char *format = protoMessage(dead ? 491 + randomBetween(0, 1) : 490);
    if (format != nullptr) {
        char text[MESSAGE_SIZE];
        messageFormat(text, sizeof(text), format, objectGetName(target));
        sink(text);
    }
    return -1;
}

int _obj_examine(Object *looker, Object *target)
{
    return _obj_examine_func(looker, target, displayMonitorSink);
}

// A detail message; a gap in the file is logged and the sentence skipped, never fatal.
static char *detailMessage(int number)
{
    char *text = protoMessage(number);
    if (text == nullptr) {
        debugPrint("\nError: Can't find msg num!");
    }
    return text;
}

// The plain health text: 500 dead, 504 full, 501..503 by thirds; null when the numbers make no
// sense (logged as 550).
static char *healthText(Object *critter, int hitPoints, int maximum)
{
    int number;
    // Tested first, so zero or negative hit points never reach the division below.
    if (hitPoints <= 0 || critterIsDead(critter)) {
        number = 500;
    } else if (hitPoints == maximum) {
        number = 504;
    } else {
        // A maximum of 0 or less, or hit points above it, have no third to show.
        int third = maximum > 0 ? 3 * hitPoints / maximum : 4;
        if (third < 0 || third > 3) {
            char *text = detailMessage(550);
            if (text != nullptr) {
                debugPrint("%s", text);
            }
            return nullptr;
        }
        // The division drops the remainder: 25 of 60 gives 75 / 60 = 1 and message 502, 59 of 60
        // gives 2 and 503. Hit points slightly above the maximum, such as 70 of 60, give 3 and
        // share 504 with full health.
        number = 501 + third;
    }
    return detailMessage(number);
}

// Lookup that answers null instead of an error code. The pointer should be used soon and not
// stored, as a later load of the same type can end its life.
static Proto *objectProto(Object *object)
{
    Proto *proto;
    return protoGetProto(object->pid, &proto) == 0 ? proto : nullptr;
}

static bool appendText(char *sentence, size_t size, int number)
{
    char *text = detailMessage(number);
    if (text == nullptr) {
        return false;
    }
    // strncat's limit leaves out the ending null, hence the - 1: with 200 characters in a 260-byte
    // buffer at most 59 are added and the rest is cut.
    strncat(sentence, text, size - strlen(sentence) - 1);
    return true;
}

// Builds one sentence and hands it to the sink at the end. Each missing message returns before
// that, so a half-built sentence is never shown.
static void examineCritter(Object *target, ObjectTextSink *sink)
{
    int hitPoints = critterGetStat(target, STAT_CURRENT_HIT_POINTS);
    int maximum = critterGetStat(target, STAT_MAXIMUM_HIT_POINTS);
    bool crippled = critterIsCrippled(target);
    char sentence[MESSAGE_SIZE];

    // The vague form, a health phrase without numbers, is used for the player himself, for the
    // dead, and when the player has no rank in PERK_OBSERVANT. The other branch gives exact hit
    // points and the weapon held.
    if (target == gDude || perkGetRank(gDude, PERK_OBSERVANT) == 0 || critterIsDead(target)) {
        char *health = healthText(target, hitPoints, maximum);
        if (health == nullptr) {
            return;
        }
        int number;
        if (target == gDude) {
            number = crippled ? 518 : 520;
        } else {
            // The gender stat is added to the message number, so the texts for the genders must
            // stay next to each other in proto.msg, here and from 535 on below.
            number = 522 + critterGetStat(target, STAT_GENDER);
        }
        char *format = detailMessage(number);
        if (format == nullptr) {
            return;
        }
        messageFormat(sentence, sizeof(sentence), format, health);
    } else {
        char *base = detailMessage(
            critterGetBodyType(target) != 0 ? 537 : 535 + critterGetStat(target, STAT_GENDER));
        if (base == nullptr) {
            return;
        }
        Object *weapon = critterGetItem2(target);
        Proto *weaponProto = weapon != nullptr ? objectProto(weapon) : nullptr;
        // An item in this hand that is no weapon, or has no prototype, is passed over and the
        // critter is described as if unarmed.
        if (weaponProto != nullptr && weaponProto->item.type == ITEM_TYPE_WEAPON) {
            // A caliber other than 0 means the weapon takes ammunition, so message 547 also needs
            // the rounds loaded, the capacity and the ammunition's name; 546 takes just the
            // weapon's name.
            bool caliber = weaponProto->item.data.weapon.caliber != 0;
            char *tail = detailMessage(caliber ? 547 : 546);
            if (tail == nullptr) {
                return;
            }
            char format[80];
            // Both texts are joined while they are still formats, then filled in one go. The
            // arguments below must follow that order: hit points and maximum for base, then the
            // weapon's values for tail.
            snprintf(format, sizeof(format), "%s%s", base, tail);
            if (caliber) {
                messageFormat(sentence, sizeof(sentence), format, hitPoints, maximum,
                    objectGetName(weapon), weapon->data.item.ammoQuantity,
                    weaponProto->item.data.weapon.ammoCapacity,
                    protoGetName(weapon->data.item.ammoTypePid));
            } else {
                messageFormat(
                    sentence, sizeof(sentence), format, hitPoints, maximum, objectGetName(weapon));
            }
        } else {
            messageFormat(sentence, sizeof(sentence), base, hitPoints, maximum);
            if (!appendText(sentence, sizeof(sentence), crippled ? 544 : 545)) {
                return;
            }
        }
    }

    if (crippled) {
        // 531 is used while hit points do not exceed the maximum, 530 otherwise; the player's own
        // versions lie two higher, at 533 and 532.
        int number = maximum >= hitPoints ? 531 : 530;
        if (!appendText(sentence, sizeof(sentence), target == gDude ? number + 2 : number)) {
            return;
        }
    }
    sink(sentence);
}

// Adds details for weapons that take ammunition and for ammunition itself; other items get nothing
// beyond their description.
static void examineItem(Object *target, ObjectTextSink *sink)
{
    Proto *proto = objectProto(target);
    if (proto == nullptr) {
        return;
    }
    char text[MESSAGE_SIZE];
    if (proto->item.type == ITEM_TYPE_WEAPON && proto->item.data.weapon.caliber != 0) {
        char *format = detailMessage(526);
        if (format != nullptr) {
            messageFormat(text, sizeof(text), format, target->data.item.ammoQuantity,
                proto->item.data.weapon.ammoCapacity, protoGetName(target->data.item.ammoTypePid));
            sink(text);
        }
    } else if (proto->item.type == ITEM_TYPE_AMMO) {
        const AmmoProtoData &ammo = proto->item.data.ammo;
        char parts[3][MESSAGE_SIZE];
        // All three formats are fetched before anything is shown, so one missing text drops the
        // whole set instead of leaving part of it.
        char *formats[3] = { detailMessage(510), detailMessage(511), detailMessage(512) };
        if (formats[0] == nullptr || formats[1] == nullptr || formats[2] == nullptr) {
            return;
        }
        messageFormat(parts[0], sizeof(parts[0]), formats[0], ammo.armorClassModifier);
        messageFormat(parts[1], sizeof(parts[1]), formats[1], ammo.damageResistanceModifier);
        messageFormat(
            parts[2], sizeof(parts[2]), formats[2], ammo.damageMultiplier, ammo.damageDivisor);
        // The sink is recognised by its function address. The dialog gets the three parts in a
        // single call, any other sink gets one call for each part.
        if (sink == gameDialogRenderSupplementaryMessage) {
            // Room for three full parts, and the 8 bytes over cover the two separators, the full
            // stop and the ending null.
            char joined[3 * MESSAGE_SIZE + 8];
            snprintf(joined, sizeof(joined), "%s, %s, %s.", parts[0], parts[1], parts[2]);
            sink(joined);
        } else {
            for (const char *part : parts) {
                sink(part);
            }
        }
    }
}

int _obj_examine_func(Object *looker, Object *target, ObjectTextSink *sink)
{
    if (critterIsDead(looker) || fidGetType(target->fid) == OBJ_TYPE_TILE) {
        return -1;
    }

    int overrides = 0;
    if (target->sid != -1) {
        // An override here replaces the description only; the details that follow for the player
        // are still given. A result of -1 stops everything, since the target may be gone.
        overrides = objectRunProc(target, SCRIPT_PROC_DESCRIPTION, looker, target);
        if (overrides == -1) {
            return -1;
        }
    }

    // A dead critter's description is held back below, while the text for a missing description
    // and the details of examineCritter still appear.
    bool deadCritter = pidGetType(target->pid) == PROTO_TYPE_CRITTER && critterIsDead(target);
    if (overrides == 0) {
        char *description = objectGetDescription(target);
        // The "none" text is checked by address and by content, as a description may be that
        // shared string itself or an equal one from elsewhere. An empty description counts as none
        // too.
        if (description == nullptr || *description == '\0' || description == _proto_none_str
            || strcmp(description, _proto_none_str) == 0) {
            char *text = protoMessage(493);
            if (text == nullptr) {
                debugPrint("\nError: Can't find msg num!");
            } else {
                sink(text);
            }
        } else if (!deadCritter) {
            sink(description);
        }
    }

    // The details below are addressed to the player, so another looker stops at the description.
    if (looker != gDude) {
        return 0;
    }

    switch (pidGetType(target->pid)) {
        case PROTO_TYPE_CRITTER:
            examineCritter(target, sink);
            break;
        case PROTO_TYPE_SCENERY:
            if (target->pid == PID_CAR) {
                if (gameGetGlobalVar(GVAR_CAR_KNOWN) == 0) {
                    char *text = detailMessage(548);
                    if (text != nullptr) {
                        sink(text);
                    }
                } else {
                    char *format = detailMessage(549);
                    if (format != nullptr) {
                        char text[MESSAGE_SIZE];
                        // Turns the gas into a percentage of 80000, the level from which useFuel
                        // takes no more: 40000 / 800 shows 50.
                        messageFormat(text, sizeof(text), format, wmCarGasAmount() / 800);
                        sink(text);
                    }
                }
            }
            break;
        case PROTO_TYPE_ITEM:
            examineItem(target, sink);
            break;
    }
    return 0;
}

static void refreshRect(Rect *rect, int elevation)
{
    tileWindowRefreshRect(rect, elevation);
}

// Answers 0 also when the item does not fit, after showing message 905; -1 comes only from a
// script run that failed or freed the item.
int _obj_pickup(Object *picker, Object *item)
{
    if (item->sid != -1) {
        int overrides = objectRunProc(item, SCRIPT_PROC_PICKUP, picker, item);
        if (overrides != 0) {
            return overrides == -1 ? -1 : 0;
        }
    }

    int rc;
    // Money on the ground is one object with its amount in charges. The amount becomes the
    // quantity added, with 1 for zero or less, and charges is cleared after success so that the
    // sum is not held twice.
    if (item->pid == PROTO_ID_MONEY) {
        int amount = item->data.item.charges;
        rc = itemAttemptAdd(picker, item, amount > 0 ? amount : 1);
        if (rc == 0) {
            item->data.item.charges = 0;
        }
    } else {
        rc = itemAttemptAdd(picker, item, 1);
    }

    if (rc == 0) {
        Rect rect;
        // Read before the disconnect, because the redraw needs the floor the item was lying on.
        int elevation = item->elevation;
        if (_obj_disconnect(item, &rect) == 0) {
            refreshRect(&rect, elevation);
        }
    } else {
        showMessage(905);
    }
    return 0;
}

int _obj_drop(Object *holder, Object *item)
{
    if (item == nullptr) {
        return -1;
    }
    if (holder->sid != -1) {
        // Two scripts may take over the drop: first the holder's, which gets the item as its
        // source and no target, then the item's own. With an override from either, this function
        // moves nothing and answers 0.
        int overrides = objectRunProc(holder, SCRIPT_PROC_IS_DROPPING, item, nullptr);
        if (overrides != 0) {
            return overrides == -1 ? -1 : 0;
        }
    }
    if (item->sid != -1) {
        int overrides = objectRunProc(item, SCRIPT_PROC_DROP, holder, item);
        if (overrides != 0) {
            return overrides == -1 ? -1 : 0;
        }
    }

    // A holder that keeps the item has not dropped it: say so, and tell the player when the unit
    // could not leave its stack for want of an id.
    if (_obj_remove_from_inven(holder, item) != 0) {
        if (holder == gDude && itemGetQuantity(holder, item) > 0 && !scriptsObjectIdIsLeft()) {
            showMessage(906);
        }
        return -1;
    }

    // The holder may itself be carried, as a bag is by a critter. The item then lands on the hex
    // of the outermost owner; an unowned holder uses its own.
    Object *owner = objectGetOwner(holder);
    if (owner == nullptr) {
        owner = holder;
    }
    Rect rect;
    if (_obj_connect(item, owner->tile, owner->elevation, &rect) == 0) {
        refreshRect(&rect, item->elevation);
    }
    return 0;
}

// Rebuilds a critter fid with 0 in place of the weapon code in bits 12 to 15; the art index, the
// animation and the top bits are carried over.
static int fidWithoutWeapon(int fid)
{
    return buildFid(
        OBJ_TYPE_CRITTER, fid & 0xFFF, (fid & 0xFF0000) >> 16, 0, (fid & 0x70000000) >> 28);
}

static void objectSetFidAndRefresh(Object *object, int fid)
{
    Rect rect;
    if (objectSetFid(object, fid, &rect) == 0) {
        refreshRect(&rect, object->elevation);
    }
}

// The hand and armour art rules before an item leaves its holder; true when the player's armour
// changed (the caller then leaves the interface alone).
static bool objectDropArt(Object *holder, Object *item)
{
    // Only the player can switch hands, so his art changes only if the item is in the hand now
    // shown: item 2 with a current hand other than 0, item 1 with hand 0. Other critters change
    // art for item 2 alone.
    if (item == critterGetItem2(holder)) {
        if (holder != gDude || interfaceGetCurrentHand() != 0) {
            objectSetFidAndRefresh(holder, fidWithoutWeapon(holder->fid));
        }
    } else if (item == critterGetItem1(holder)) {
        if (holder == gDude && interfaceGetCurrentHand() == 0) {
            objectSetFidAndRefresh(holder, fidWithoutWeapon(holder->fid));
        }
    } else if (holder == gDude && item == critterGetArmor(holder)) {
        Proto *proto;
        // Without armour the player returns to the art index of his own prototype, or to index 1
        // if that cannot be had. The weapon code is kept, since his hands have not changed.
        int index = protoGetProto(PROTO_DUDE_PID, &proto) == 0 ? proto->fid & 0xFFF : 1;
        int fid = buildFid(OBJ_TYPE_CRITTER, index, (holder->fid & 0xFF0000) >> 16,
            (holder->fid & 0xF000) >> 12, (holder->fid & 0x70000000) >> 28);
        objectSetFidAndRefresh(holder, fid);
        return true;
    }
    return false;
}

// Whether a removal that answered rc left the item in the holder's list: no id was left to split
// its stack.
static bool removalKeptItem(Object *holder, Object *item, int rc)
{
    return rc != 0 && itemGetQuantity(holder, item) > 0;
}

// The removal of one unit with the hand and armour art rules: itemRemove, or itemRemoveSpent for a
// unit that leaves the world. An item that stays in the list (no id left to split its stack)
// keeps its place in the hand or on the body, and the art shows it again.
static int objectRemoveOneWithArt(Object *holder, Object *item, bool spent)
{
    // Saved before objectDropArt can change it, so that the old art can be restored if the item
    // stays.
    int fid = holder->fid;
    // Has to run before the removal: it recognises the item by comparing it with what the holder
    // still has in hand or wears.
    bool armor = objectDropArt(holder, item);
    int rc = spent ? itemRemoveSpent(holder, item, 1) : itemRemove(holder, item, 1);
    bool stays = removalKeptItem(holder, item, rc);
    if (stays && holder->fid != fid) {
        objectSetFidAndRefresh(holder, fid);
    }
    if (holder == gDude && (!armor || stays)) {
        interfaceUpdateItems(false, -1, -1);
    }
    return rc;
}

int _obj_remove_from_inven(Object *holder, Object *item)
{
    return objectRemoveOneWithArt(holder, item, false);
}

// Only an object on the map has an area to redraw.
static void objectDestroyAndRefresh(Object *object)
{
    if (object->tile == -1) {
        objectDestroy(object, nullptr);
        return;
    }
    Rect rect;
    // Taken beforehand, as the object cannot be read after objectDestroy.
    int elevation = object->elevation;
    if (objectDestroy(object, &rect) == 0) {
        refreshRect(&rect, elevation);
    }
}

// An unheld object is destroyed on the spot. A held one gives up a single unit with the hand and
// armour rules of objectRemoveOneWithArt, and the object itself goes only if that unit was not
// spent in place.
int _obj_destroy(Object *object)
{
    if (object == nullptr) {
        return -1;
    }

    Object *holder = object->owner;
    if (holder == nullptr) {
        // Queued events point at the object, so they are removed while it still exists.
        queueRemoveEvents(object);
        objectDestroyAndRefresh(object);
        return 0;
    }

    // A unit spent in place leaves the object standing for the rest of its stack.
    if (objectRemoveOneWithArt(holder, object, true) != ITEM_SPENT_IN_PLACE) {
        queueRemoveEvents(object);
        objectDestroy(object, nullptr);
    }
    return 0;
}

static bool isSpecialUsePid(int pid)
{
    for (int special : kSpecialUsePids) {
        if (pid == special) {
            return true;
        }
    }
    return false;
}

// Answers 1, which spends the book, also when the skill was too high to learn anything; 0 in
// combat, where the book is kept.
static int readBook(int messageId, int skill)
{
    if (inCombat()) {
        showMessage(902);
        return 0;
    }

    // One point for each full 10 that the skill is below 100: a skill of 45 gives 55 / 10 = 5, and
    // PERK_BOOK_LEARNER makes that 5 * 150 / 100 = 7. From 91 up the count is 0 and message 801
    // replaces the book's own.
    int count = (100 - skillGetValue(gDude, skill)) / 10;
    if (count <= 0) {
        messageId = 801;
    } else {
        if (perkGetRank(gDude, PERK_BOOK_LEARNER) != 0) {
            count = count * 150 / 100;
        }
        for (int index = 0; index < count; index++) {
            // The count was fixed before the loop, so the rising skill does not shorten it.
            skillAddForce(gDude, skill);
        }
    }
    paletteFadeTo(kBlackPalette);
    // Reading takes 11 minus intelligence in hours: an intelligence of 6 costs 5 hours, or 18000
    // seconds. The clock moves and the map scripts run while the screen is black.
    gameTimeAddSeconds((11 - critterGetStat(gDude, STAT_INTELLIGENCE)) * 3600);
    scriptsExecMapUpdateProc();
    paletteFadeTo(_cmap);

    showMessage(800);
    showMessage(messageId);
    return 1;
}

// Always answers 0, so the flare is not spent but turns into the lit one in place.
static int lightFlare(Object *user, Object *flare)
{
    if (user == gDude) {
        showMessage(588);
    }
    // A queued flare is burning already; stopping here keeps it from getting a second burn-out
    // event.
    if ((flare->flags & OBJECT_QUEUED) != 0) {
        return 0;
    }
    flare->pid = PID_LIT_FLARE;
    Rect rect;
    if (objectSetLight(flare, 8, 0x10000, &rect) == 0) {
        refreshRect(&rect, gElevation);
    }
    // Delays count tenths of a second, as in armExplosive, so the flare burns for 7200 seconds, or
    // two hours.
    queueAddEvent(72000, flare, nullptr, EVENT_TYPE_FLARE);
    return 0;
}

// A unit of a larger held stack that must become an object of its own takes a new id: without
// one, the player holding it is told.
static bool itemUnitCanLeave(Object *item)
{
    Object *owner = objectGetOwner(item);
    // An unheld item or the last unit of a stack moves as the object it already is and needs no
    // new id.
    if (owner == nullptr || itemGetQuantity(owner, item) <= 1 || scriptsObjectIdIsLeft()) {
        return true;
    }
    debugPrint("\nError: no object id is left to take %s off its stack", objectGetName(item));
    if (owner == gDude) {
        showMessage(906);
    }
    return false;
}

// Answers 2 in all cases but one, and _obj_use_item then puts the unit on the floor; -1, with
// nothing changed, when its stack cannot be split. The id test comes first so that no timer is set
// on a unit that cannot leave.
static int armExplosive(Object *item)
{
    // Armed, the unit leaves its stack for the floor.
    if (!itemUnitCanLeave(item)) {
        return -1;
    }
    if ((item->flags & OBJECT_QUEUED) != 0) {
        showMessage(590);
        return 2;
    }
    int seconds = _inven_set_timer(item);
    if (seconds == -1) {
        return 2;
    }
    showMessage(589);
    // Takes the address of the PID because arming changes the item's kind; dropExplosive tests the
    // new PID afterwards.
    explosiveActivate(&(item->pid));

    // Seconds become tenths. Without PERK_EXPLOSIVES_EXPERT a roll on SKILL_TRAPS can shorten
    // this: with 30 seconds the delay is 300, a failure makes it 150, a critical failure 0, and
    // both queue the failure event instead of the normal one.
    int delay = 10 * seconds;
    int type = EVENT_TYPE_EXPLOSION;
    if (perkGetRank(gDude, PERK_EXPLOSIVES_EXPERT) == 0) {
        switch (skillRoll(gDude, SKILL_TRAPS, 0, nullptr)) {
            case ROLL_CRITICAL_FAILURE:
                delay = 0;
                type = EVENT_TYPE_EXPLOSION_FAILURE;
                break;
            case ROLL_FAILURE:
                delay /= 2;
                type = EVENT_TYPE_EXPLOSION_FAILURE;
                break;
        }
    }
    queueAddEvent(delay, item, nullptr, type);
    return 2;
}

// destroy_object keeps a held self under its running script, hidden, unsaved and script-less,
// where it frees anything else: to the use, such an item is used up.
static bool objectIsDestroyedSelf(const Object *item)
{
    constexpr unsigned int mark = OBJECT_HIDDEN | OBJECT_NOT_SAVED;
    // All three marks are needed: an item that is merely hidden or has merely lost its script is
    // not taken for a destroyed one.
    return item->sid == -1 && (item->flags & mark) == mark;
}

// The answer tells _obj_use_item what becomes of the item: 0 leaves it alone, 1 spends it, 2 puts
// it on the floor, -1 means it had no use. Books and flares are settled before the item's script
// gets a chance.
int _protinst_use_item(Object *user, Object *item)
{
    int itemType = itemGetType(item);
    if (itemType == ITEM_TYPE_DRUG) {
        return -1;
    }
    if (itemType != ITEM_TYPE_WEAPON && itemType != ITEM_TYPE_MISC) {
        showMessage(582);
        return -1;
    }

    int messageId;
    int skill;
    if (booksGetInfo(item->pid, &messageId, &skill)) {
        return readBook(messageId, skill);
    }
    if (item->pid == PID_FLARE) {
        return lightFlare(user, item);
    }
    bool special = isSpecialUsePid(item->pid);
    if (item->sid != -1) {
        ObjectWatch watch(item);
        int rc = objectRunProc(item, SCRIPT_PROC_USE, gDude, item);
        // The object is gone, so the answer must be 0: with 1 or 2 the caller would go on to use
        // the freed item.
        if (watch.object == nullptr) {
            return 0;
        }
        // The kept self still sits with its holder; answering 1 lets itemConsume take it out.
        if (objectIsDestroyedSelf(item)) {
            return 1;
        }
        // Whatever its override flag: a use script that ran is the whole use.
        if (rc != -1) {
            return special ? 1 : 0;
        }
    } else if (special) {
        return 1;
    }
    // Reached by items without a script and by those whose script could not be had.
    if (explosiveIsExplosive(item->pid)) {
        return armExplosive(item);
    }
    // An item whose charged use fails goes on to the message that nothing happens.
    if (miscItemIsConsumable(item) && _item_m_use_charged_item(user, item) == 0) {
        return 0;
    }
    showMessage(582);
    return -1;
}

// The player's hand actions after a used item left: a replacement keeps both.
static void refreshHands(unsigned int handFlags, bool replaced)
{
    int left;
    int right;
    interfaceGetItemActions(&left, &right);
    // Passing -1 gives up the kept action of a hand. An item that was in neither hand resets both.
    if (!replaced) {
        if ((handFlags & OBJECT_IN_LEFT_HAND) != 0) {
            left = -1;
        } else if ((handFlags & OBJECT_IN_RIGHT_HAND) != 0) {
            right = -1;
        } else {
            left = -1;
            right = -1;
        }
    }
    interfaceUpdateItems(false, left, right);
}

// Takes one unit from the outermost holder and puts an identical one into the hand it left; the
// removal's answer, -1 when the item is not held. A used-up unit leaves no object behind
// (itemRemoveSpent): the item may stay held for the rest of its stack.
static int itemTakeFromHolder(Object *item, bool spent)
{
    Object *owner = objectGetOwner(item);
    if (owner == nullptr) {
        return -1;
    }
    // Read before the removal, so that the replacement goes into the hand the item was in.
    unsigned int handFlags = item->flags & (OBJECT_IN_LEFT_HAND | OBJECT_IN_RIGHT_HAND);
    int rc = spent ? itemRemoveSpent(owner, item, 1) : itemRemove(owner, item, 1);
    // An item still held keeps its hand: no other unit takes it.
    Object *replacement =
        removalKeptItem(owner, item, rc) ? item : itemReplace(owner, item, handFlags);
    if (owner == gDude) {
        refreshHands(handFlags, replacement != nullptr);
    }
    return rc;
}

static void itemConsume(Object *item)
{
    // The object still stands for the rest of its stack, so it must be neither unlinked nor
    // destroyed.
    if (itemTakeFromHolder(item, true) == ITEM_SPENT_IN_PLACE) {
        return;
    }
    // The removal above was asked of the outermost holder. An item inside a carried container can
    // still have its direct owner and is taken from that one before it is destroyed.
    if (item->owner != nullptr) {
        _obj_remove_from_inven(item->owner, item);
    }
    queueRemoveEvents(item);
    objectDestroyAndRefresh(item);
}

// Critters that see the player arm a bomb near them take it as an attack.
static void evaluateBlast()
{
    Attack attack;
    // No shot is fired: an attack without a defender, centred on the player's hex, is filled in so
    // that the explosion code lists the critters within reach as extras.
    attackInit(&attack, gDude, nullptr, 4, 3);
    attack.tile = gDude->tile;
    attack.attackerFlags = 0x100;
    _compute_explosion_on_extras(&attack, false, false, true);

    Object *attacker = nullptr;
    int count = attack.extrasLength < 6 ? attack.extrasLength : 6;
    for (int index = 0; index < count; index++) {
        Object *critter = attack.extras[index];
        // Left out are the player, his own team, and those whose perception roll fails and who
        // therefore notice nothing.
        if (critter == nullptr || critter == gDude
            || critter->data.critter.team == gDude->data.critter.team
            || statRoll(critter, STAT_PERCEPTION, 0, nullptr) < ROLL_SUCCESS) {
            continue;
        }
        // Each critter that notices marks the player as its enemy, but just the first of them
        // opens the combat, and only if none is running.
        _critter_set_who_hit_me(critter, gDude);
        if (attacker == nullptr) {
            attacker = critter;
        }
    }

    if (attacker != nullptr && !inCombat()) {
        CombatStartData request = {};
        request.attacker = attacker;
        request.defender = gDude;
        request.maxDamage = 99999;
        scriptsRequestCombat(&request);
    }
}

static void dropExplosive(Object *item)
{
    // Asked before the removal, after which the item no longer leads to its holder.
    Object *owner = objectGetOwner(item);
    itemTakeFromHolder(item, false);
    // The item is placed only if it was held and has really left: one that stayed in the inventory
    // must not also be on the map.
    if (owner != nullptr && item->owner == nullptr) {
        Rect rect;
        if (_obj_connect(item, owner->tile, owner->elevation, &rect) == 0) {
            refreshRect(&rect, gElevation);
        }
    }
    if (explosiveIsActiveExplosive(item->pid)) {
        evaluateBlast();
    }
}

// Callers see 0 or the failure code; the codes 1 and 2 are used up here. The map scripts run after
// failed uses too. The item may be freed on return.
int _obj_use_item(Object *user, Object *item)
{
    int rc = _protinst_use_item(user, item);
    switch (rc) {
        case 1:
            itemConsume(item);
            rc = 0;
            break;
        case 2:
            dropExplosive(item);
            rc = 0;
            break;
    }
    scriptsExecMapUpdateProc();
    return rc;
}

// Answers 1 when the cell is spent, -1 when the tank is full, and 0 when the fuel could not be
// used, which sends the caller on to the message that nothing happens.
static int useFuel(Object *item)
{
    Proto *proto = objectProto(item);
    int worth = item->pid == PID_SMALL_ENERGY_CELL ? 16000 : 40000;
    if (wmCarGasAmount() > 79999) {
        showMessage(596);
        return -1;
    }
    // The capacity is prototype data: a box of 0 rounds cannot say how full it is.
    int capacity = proto != nullptr ? proto->item.data.ammo.quantity : 0;
    if (capacity <= 0) {
        return 0;
    }
    // A partly used box is worth its share: 20 of 40 rounds at 16000 give 8000. The product is
    // formed in 64 bits so that a large round count cannot overflow it before the division.
    long long fuel = (long long)worth * item->data.item.ammoQuantity / capacity;
    if (wmCarFillGas((int)fuel) == -1) {
        return 0;
    }
    showMessage(595);
    return 1;
}

// Last resort when no script took the use. The answer has the meaning of _protinst_use_item_on: 1
// has the item spent by _obj_use_item_on.
int _protinst_default_use_item(Object *user, Object *target, Object *item)
{
    switch (itemGetType(item)) {
        case ITEM_TYPE_DRUG: {
            if (pidGetType(target->pid) != PROTO_TYPE_CRITTER) {
                if (user == gDude) {
                    showMessage(582);
                }
                return -1;
            }
            if (critterIsDead(target)) {
                // One of the four messages 583 to 586, drawn at random.
                showMessage(583 + randomBetween(0, 3));
                return -1;
            }
            int rc = _item_d_take_drug(target, item);
            if (user == gDude && target != gDude) {
                char *format = protoMessage(581);
                if (format != nullptr) {
                    char text[90];
                    messageFormat(
                        text, sizeof(text), format, objectGetName(item), objectGetName(target));
                    showText(text);
                }
            }
            if (target == gDude) {
                // The drug may have changed the player's hit points, so the display is brought up
                // to date.
                interfaceRenderHitPoints(true);
            }
            return rc;
        }
        case ITEM_TYPE_WEAPON:
        case ITEM_TYPE_MISC:
            if (item->pid == PID_FLARE) {
                return lightFlare(user, item);
            }
            break;
        case ITEM_TYPE_AMMO:
            if ((target->pid == PID_CAR || target->pid == PID_CAR_TRUNK)
                && (item->pid == PID_SMALL_ENERGY_CELL || item->pid == PID_MICRO_FUSION_CELL)) {
                int rc = useFuel(item);
                // Any answer but 0 is final; 0 falls out of the switch to message 582.
                if (rc != 0) {
                    return rc;
                }
            }
            break;
    }

    char *format = protoMessage(582);
    if (format != nullptr) {
        char text[90];
        snprintf(text, sizeof(text), "%s", format);
        showText(text);
    }
    return -1;
}

// Tries four things in order: the healing items, the item's script, the target's script, the
// default use. An answer of 1 means the item is used up.
int _protinst_use_item_on(Object *user, Object *target, Object *item)
{
    for (const SkillItem &entry : kSkillItems) {
        if (item->pid != entry.pid) {
            continue;
        }
        if (inCombat()) {
            if (user == gDude) {
                showMessage(902);
            }
            return -1;
        }
        // A skill use that did not come off never spends the item.
        if (skillUse(user, target, entry.skill, entry.bonus) != 0) {
            return 0;
        }
        // After a successful use there is one chance in ten that the item is used up.
        if (randomBetween(1, 10) != 1) {
            return 0;
        }
        if (user == gDude) {
            showMessage(entry.usedUpMessage);
        }
        return 1;
    }

    // Both objects are watched across both runs, since either script can free either of them.
    ObjectWatch watchedItem(item);
    ObjectWatch watchedTarget(target);
    if (item->sid != -1) {
        int returnValue = 0;
        int rc = objectRunProc(item, SCRIPT_PROC_USE_OBJ_ON, user, target, &returnValue);
        if (watchedItem.object == nullptr) {
            return 0;
        }
        if (objectIsDestroyedSelf(item)) {
            return 1;
        }
        if (rc == -1) {
            return -1;
        }
        // A return value other than 0 is the final answer, so an item script that returns 1 has
        // its item spent. With 0 the target's script gets its turn.
        if (returnValue != 0) {
            return returnValue;
        }
        // The target's script and the default use both need the target, so the use ends here
        // without spending the item.
        if (watchedTarget.object == nullptr) {
            return 0;
        }
    }
    if (target->sid != -1) {
        int returnValue = 0;
        int overrides = objectRunProc(target, SCRIPT_PROC_USE_OBJ_ON, user, item, &returnValue);
        if (watchedItem.object == nullptr) {
            return 0;
        }
        if (overrides == -1) {
            return -1;
        }
        if (overrides == 1) {
            // When the target takes over, its return value decides about an item without a script;
            // a scripted item has had its own say and is left alone.
            return item->sid != -1 ? 0 : returnValue;
        }
    }
    return _protinst_default_use_item(user, target, item);
}

// Must not touch the item unless the answer is 1, as a script may have freed it.
int _obj_use_item_on(Object *user, Object *target, Object *item)
{
    int rc = _protinst_use_item_on(user, target, item);
    if (rc == 1) {
        itemConsume(item);
        rc = 0;
    }
    scriptsExecMapUpdateProc();
    return rc;
}

// A container item or a door; false without a prototype.
static bool hasLock(Object *object, Proto *proto)
{
    // The prototype is read without a test, so callers rule out null first.
    switch (pidGetType(object->pid)) {
        case PROTO_TYPE_ITEM:
            return proto->item.type == ITEM_TYPE_CONTAINER;
        case PROTO_TYPE_SCENERY:
            return proto->scenery.type == SCENERY_TYPE_DOOR;
    }
    return false;
}

// The word that holds the lock and jam bits; null for objects other than items and scenery.
static int *lockWord(Object *object)
{
    // Goes by the PID type alone, so any item or scenery has such a word; whether it really has a
    // lock is for hasLock to say.
    switch (pidGetType(object->pid)) {
        case PROTO_TYPE_ITEM:
            return &(object->data.item.updated_flags);
        case PROTO_TYPE_SCENERY:
            return &(object->data.scenery.doorFlags);
    }
    return nullptr;
}

static bool isJammed(Object *object)
{
    Proto *proto = objectProto(object);
    // The order matters: hasLock lets only items and scenery through, for which lockWord never
    // answers null, so the dereference may follow.
    return proto != nullptr && hasLock(object, proto) && (*lockWord(object) & OBJECT_JAMMED) != 0;
}

int _obj_use_skill_on(Object *user, Object *target, int skill)
{
    // A jammed lock stops the skill before the target's script hears of it.
    if (isJammed(target)) {
        if (user == gDude) {
            MessageListItem item;
            item.number = 2001;
            if (messageListGetItem(&gMiscMessageList, &item)) {
                showText(item.text);
            }
        }
        return -1;
    }

    if (objectProto(target) == nullptr) {
        return -1;
    }
    if (target->sid != -1) {
        // The script must know the skill before its procedure runs, because the run itself passes
        // only user and target.
        scriptSetActionBeingUsed(target->sid, skill);
        int overrides = objectRunProc(target, SCRIPT_PROC_USE_SKILL_ON, user, target);
        if (overrides != 0) {
            return overrides == -1 ? -1 : 0;
        }
    }
    skillUse(user, target, skill, 0);
    return 0;
}

// Charges 3 action points in combat and nothing outside it. With 2 or fewer the use is refused and
// nothing is taken; 5 points become 2.
int _check_scenery_ap_cost(Object *user, Object *target)
{
    (void)target;
    if (!inCombat()) {
        return 0;
    }
    // A reference, so the subtraction below changes the critter itself.
    int &ap = user->data.critter.ap;
    if (ap <= 2) {
        if (user == gDude) {
            showMessage(700);
        }
        return -1;
    }
    ap -= 3;
    if (user == gDude) {
        interfaceRenderActionPoints(ap, _combat_free_move);
    }
    return 0;
}

// Only the player is told that the use does nothing; if that text is missing the result is -1 and
// the map scripts do not run.
static int useFallback(Object *user, Object *target)
{
    if (user == gDude && !showFormatted(480, objectGetName(target))) {
        return -1;
    }
    scriptsExecMapUpdateProc();
    return 0;
}

// Stairs and ladders: another map, or a hex of this one.
static int useExit(Object *user, Object *target, int type)
{
    int built = target->data.scenery.destinationBuiltTile;
    int map = target->data.scenery.destinationMap;
    if (built == -1) {
        return useFallback(user, target);
    }
    // Bits 0 to 25 hold the hex, 26 to 28 the rotation, 29 to 31 the elevation: 0x28004E84 is hex
    // 20100, rotation 2, elevation 1. The elevation is shifted as unsigned so that a set top bit
    // does not spread.
    int tile = built & 0x3FFFFFF;
    int rotation = (built >> 26) & 7;
    int elevation = (int)((unsigned)built >> 29);
    // Map data may name a hex off the grid or a fourth floor: such a way leads nowhere.
    if (tile >= HEX_GRID_SIZE || elevation > 2) {
        return useFallback(user, target);
    }

    // Stairs leave the map only for a positive map number, ladders for any number but 0. A ladder
    // record with one word reads its map as 0 and so stays on this map.
    bool otherMap = type == SCENERY_TYPE_STAIRS ? map > 0 : map != 0;
    if (otherMap) {
        MapTransition transition = { map, elevation, tile, rotation };
        mapSetTransition(&transition);
        wmMapMarkMapEntranceState(map, elevation, 1);
    } else {
        Rect rect;
        // On the same map the user is simply moved; the rotation is used for map changes only.
        if (objectSetLocation(user, tile, elevation, &rect) != 0) {
            return useFallback(user, target);
        }
        refreshRect(&rect, gElevation);
    }
    scriptsExecMapUpdateProc();
    return 0;
}

int _obj_use(Object *user, Object *target)
{
    if (fidGetType(target->fid) != OBJ_TYPE_SCENERY) {
        // Nothing happens for other art types, but this counts as a failure for the player alone.
        return user == gDude ? -1 : 0;
    }
    Proto *proto = objectProto(target);
    if (proto == nullptr) {
        return -1;
    }
    bool scenery = pidGetType(target->pid) == PROTO_TYPE_SCENERY;
    // Doors branch off before the script run below, because _obj_use_door runs the use procedure
    // itself and it would otherwise run twice.
    if (scenery && proto->scenery.type == SCENERY_TYPE_DOOR) {
        return _obj_use_door(user, target, 0);
    }

    if (target->sid != -1) {
        int overrides = objectRunProc(target, SCRIPT_PROC_USE, user, target);
        if (overrides == -1) {
            return -1;
        }
        if (overrides == 1) {
            scriptsExecMapUpdateProc();
            return 0;
        }
    }

    // The PID may name another type although the art is scenery; the scenery fields of the
    // prototype must not be read then.
    if (!scenery) {
        return useFallback(user, target);
    }
    switch (proto->scenery.type) {
        case SCENERY_TYPE_STAIRS:
        case SCENERY_TYPE_LADDER_UP:
        case SCENERY_TYPE_LADDER_DOWN:
            return useExit(user, target, proto->scenery.type);
    }
    return useFallback(user, target);
}

static void playLockedSound(Object *object)
{
    // State 2 asks for the locked sound; registerSwing uses 0 for opening and 1 for closing.
    soundPlayFile(sfxBuildOpenName(object, 2));
}

// The sound and frames of one opening (or closing) of a door or container.
static void registerSwing(Object *object, bool opening, int soundDelay)
{
    // Call it between reg_anim_begin and reg_anim_end, as it only adds steps to the sequence.
    // Closing plays the opening frames backwards.
    animationRegisterPlaySoundEffect(object, sfxBuildOpenName(object, opening ? 0 : 1), soundDelay);
    if (opening) {
        animationRegisterAnimate(object, 0, 0);
    } else {
        animationRegisterAnimateReversed(object, 0, 0);
    }
}

int _obj_use_door(Object *user, Object *door, int both)
{
    if (objectIsLocked(door)) {
        playLockedSound(door);
    }
    if (door->sid != -1) {
        int overrides = objectRunProc(door, SCRIPT_PROC_USE, user, door);
        if (overrides != 0) {
            return overrides == -1 ? -1 : 0;
        }
    }

    // The frame, not the open bit, decides the direction: any frame but 0 counts as open.
    bool open = door->frame != 0;
    if (open) {
        // A door must not close on something that stands in its hex.
        if (_obj_blocking_at(nullptr, door->tile, door->elevation) != nullptr) {
            showMessage(597);
            return -1;
        }
    } else if ((door->data.scenery.doorFlags & DOOR_OPEN) != 0) {
        return -1;
    }

    reg_anim_begin(ANIMATION_REQUEST_RESERVED);
    // With both set the door swings one way and back in one sequence, ending where it began, so
    // the open bit is left alone.
    if (both == 0) {
        animationRegisterCallback(door, door,
            open ? animationObjectCallback<_set_door_state_closed>
                 : animationObjectCallback<_set_door_state_open>,
            -1);
        registerSwing(door, !open, -1);
    } else {
        registerSwing(door, !open, -1);
        registerSwing(door, open, -1);
    }
    // Comes last in the sequence, when the frames have played, and settles passability, light and
    // frame by the open bit.
    animationRegisterCallbackForced(door, door, animationObjectCallback<_check_door_state>, -1);
    reg_anim_end();
    return 0;
}

// Sets just the bit, ahead of the frames; flags and light wait for _check_door_state at the end of
// the sequence.
int _set_door_state_open(Object *door, Object *target)
{
    (void)target;
    door->data.scenery.doorFlags |= DOOR_OPEN;
    return 0;
}

int _set_door_state_closed(Object *door, Object *target)
{
    (void)target;
    door->data.scenery.doorFlags &= ~DOOR_OPEN;
    return 0;
}

// Shifts the door by the offsets of frames first..last (negated when back) and shows lastFrame.
static int shiftDoorFrames(Object *door, int from, int to, bool back, Rect *dirty)
{
    CacheEntry *handle;
    // The frame offsets are read from the art, so it stays locked until the last of them has been
    // applied.
    Art *art = artLock(door->fid, &handle);
    if (art == nullptr) {
        return -1;
    }
    objectGetRect(door, dirty);
    // dirty keeps the area from before the move; the union at the end adds the new one, so that
    // one redraw covers both.
    Rect rect = *dirty;
    if (back) {
        for (int frame = from; frame >= to; frame--) {
            int x;
            int y;
            artGetFrameOffsets(art, frame, door->rotation, &x, &y);
            _obj_offset(door, -x, -y, &rect);
        }
        objectSetFrame(door, 0, &rect);
    } else {
        for (int frame = from; frame <= to; frame++) {
            int x;
            int y;
            artGetFrameOffsets(art, frame, door->rotation, &x, &y);
            _obj_offset(door, x, y, &rect);
        }
        objectSetFrame(door, to, &rect);
    }
    rectUnion(dirty, &rect, dirty);
    artUnlock(handle);
    return 0;
}

// Makes the object match its open bit. After a complete animation the frame is already right and
// only flags and light are renewed; after a stopped one the remaining frames are made up in one
// step.
int _check_door_state(Object *door, Object *target)
{
    (void)target;
    Proto *proto = objectProto(door);
    bool isDoor = proto != nullptr && pidGetType(door->pid) == PROTO_TYPE_SCENERY
        && proto->scenery.type == SCENERY_TYPE_DOOR;
    bool open = (door->data.scenery.doorFlags & DOOR_OPEN) != 0;
    // Containers come here as well, through objectSwing, and must not become passable.
    if (isDoor) {
        if (open) {
            door->flags |= DOOR_PASSABLE;
        } else {
            door->flags &= ~DOOR_PASSABLE;
        }
    }
    // Has to follow the flag change, since OBJECT_LIGHT_THROUGH decides whether light gets past
    // the door.
    _obj_rebuild_all_light();
    tileWindowRefresh();

    Rect dirty;
    if (open) {
        CacheEntry *handle;
        Art *art = artLock(door->fid, &handle);
        if (art == nullptr) {
            return -1;
        }
        int last = artGetFrameCount(art) - 1;
        // The art was needed for the frame count only; shiftDoorFrames takes its own lock.
        artUnlock(handle);
        if (door->frame == last) {
            return 0;
        }
        // Applies the offsets not yet played: at frame 2 with a last frame of 5, those of 3, 4 and
        // 5.
        if (shiftDoorFrames(door, door->frame + 1, last, false, &dirty) == -1) {
            return -1;
        }
    } else {
        if (door->frame == 0) {
            return 0;
        }
        if (shiftDoorFrames(door, door->frame - 1, 0, true, &dirty) == -1) {
            return -1;
        }
    }
    refreshRect(&dirty, gElevation);
    return 0;
}

int _obj_use_container(Object *user, Object *container)
{
    Proto *proto = objectProto(container);
    if (fidGetType(container->fid) != OBJ_TYPE_ITEM || proto == nullptr
        || pidGetType(container->pid) != PROTO_TYPE_ITEM
        || proto->item.type != ITEM_TYPE_CONTAINER) {
        return -1;
    }
    if (objectIsLocked(container)) {
        playLockedSound(container);
        if (user == gDude) {
            showMessage(487);
        }
        return -1;
    }
    // Here an override also answers -1, so 0 means that the container itself was swung.
    if (container->sid != -1 && objectRunProc(container, SCRIPT_PROC_USE, user, container) != 0) {
        return -1;
    }

    bool open = container->frame != 0;
    reg_anim_begin(ANIMATION_REQUEST_RESERVED);
    // No state callbacks are registered here, as the frame alone tells whether a container is
    // open.
    registerSwing(container, !open, 0);
    reg_anim_end();

    // open still holds the state from before the swing, so 486 goes with closing and 485 with
    // opening.
    if (user == gDude && !showFormatted(open ? 486 : 485, objectGetName(container))) {
        return -1;
    }
    return 0;
}

bool objectHasLock(Object *object)
{
    Proto *proto = object != nullptr ? objectProto(object) : nullptr;
    return proto != nullptr && hasLock(object, proto);
}

// A null object, or one of a type without a lock word, counts as unlocked.
int objectIsLocked(Object *object)
{
    int *word = object != nullptr ? lockWord(object) : nullptr;
    return word != nullptr && (*word & OBJECT_LOCKED) != 0 ? 1 : 0;
}

// Changes one bit and leaves the rest of the word, such as a door's open bit, alone. The prototype
// is not asked, so locking works on any item or scenery, while objectSetJam insists on a container
// or door.
static int objectSetLockBit(Object *object, int bit, bool set)
{
    int *word = object != nullptr ? lockWord(object) : nullptr;
    if (word == nullptr) {
        return -1;
    }
    if (set) {
        *word |= bit;
    } else {
        *word &= ~bit;
    }
    return 0;
}

int objectLock(Object *object)
{
    return objectSetLockBit(object, OBJECT_LOCKED, true);
}

int objectUnlock(Object *object)
{
    return objectSetLockBit(object, OBJECT_LOCKED, false);
}

int objectIsOpen(Object *object)
{
    return object->frame != 0 ? 1 : 0;
}

// The script-level open and close: the state callbacks are forced so a stopped sequence still
// leaves the door settled.
static int objectSwing(Object *object, bool opening)
{
    // An object already in the wanted state is left alone. Unlike _obj_use_door, this runs no
    // script and does not look for something standing in the hex.
    if ((objectIsOpen(object) != 0) == opening) {
        return 0;
    }
    Proto *proto = objectProto(object);
    // Locked objects and those without a lock stay as they are, and the answer is 0 all the same,
    // so callers cannot tell from it whether anything moved.
    if (proto == nullptr || !hasLock(object, proto) || objectIsLocked(object)) {
        return 0;
    }
    *lockWord(object) &= ~OBJECT_JAMMED;

    reg_anim_begin(ANIMATION_REQUEST_RESERVED);
    animationRegisterCallbackForced(object, object,
        opening ? animationObjectCallback<_set_door_state_open>
                : animationObjectCallback<_set_door_state_closed>,
        -1);
    registerSwing(object, opening, -1);
    animationRegisterCallbackForced(object, object, animationObjectCallback<_check_door_state>, -1);
    reg_anim_end();
    return 0;
}

int objectOpen(Object *object)
{
    return objectSwing(object, true);
}

int objectClose(Object *object)
{
    return objectSwing(object, false);
}

// Fails with -1 for null, for a missing prototype and for anything but a container or door.
static int objectSetJam(Object *object, bool jammed)
{
    Proto *proto = object != nullptr ? objectProto(object) : nullptr;
    if (proto == nullptr || !hasLock(object, proto)) {
        return -1;
    }
    return objectSetLockBit(object, OBJECT_JAMMED, jammed);
}

int objectJamLock(Object *object)
{
    return objectSetJam(object, true);
}

int objectUnjamLock(Object *object)
{
    return objectSetJam(object, false);
}

int objectUnjamAll()
{
    // Runs every midnight over the whole map: the prototype is looked up only for a jammed one.
    for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
        int *word = lockWord(object);
        if (word != nullptr && (*word & OBJECT_JAMMED) != 0) {
            objectSetJam(object, false);
        }
    }
    return 0;
}

static bool tileIsFree(int tile, int elevation)
{
    return _obj_blocking_at(nullptr, tile, elevation) == nullptr;
}

// Answers 0 even if the move fails. The object is shown before it is moved, and the redraw covers
// both areas, but only on the elevation now on screen.
static int placeObject(Object *object, int tile, int elevation, bool redraw)
{
    Rect shown;
    Rect moved;
    objectShow(object, &shown);
    if (objectSetLocation(object, tile, elevation, &moved) == 0 && redraw
        && elevation == gElevation) {
        rectUnion(&shown, &moved, &moved);
        refreshRect(&moved, gElevation);
    }
    return 0;
}

int _obj_attempt_placement(Object *object, int tile, int elevation, int radius)
{
    if (tile == -1) {
        return -1;
    }

    int candidate = tile;
    if (!tileIsFree(tile, elevation)) {
        // One more than the last ring, standing for no hex found.
        int ring = PLACEMENT_MAX_RING + 1;
        if (radius <= PLACEMENT_MAX_RING) {
            bool found = false;
            for (int distance = radius > 1 ? radius : 1; distance <= PLACEMENT_MAX_RING && !found;
                 distance++) {
                for (int direction = 0; direction < 6; direction++) {
                    candidate = tileGetTileInDirection(tile, direction, distance);
                    // A hex is taken if it is free and the player can walk to it from where he
                    // stands. Ring 1 is passed over in this search and comes into play only below.
                    if (distance != 1 && tileIsFree(candidate, elevation)
                        && _make_path(gDude, gDude->tile, candidate, nullptr, 0) != 0) {
                        ring = distance;
                        found = true;
                        break;
                    }
                }
            }
            // A hex found more than two rings past the wanted radius is too far, and a free
            // neighbour is preferred: with radius 2, ring 4 is kept but ring 5 is given up.
            if (radius != 1 && ring > radius + 2) {
                for (int direction = 0; direction < 6; direction++) {
                    int neighbour = tileGetTileInDirection(tile, direction, 1);
                    if (tileIsFree(neighbour, elevation)) {
                        candidate = neighbour;
                        break;
                    }
                }
            }
        } else {
            // Far placements go onto the wanted hex even though it is taken.
            candidate = tile;
        }
    }
    return placeObject(object, candidate, elevation, true);
}

int _objPMAttemptPlacement(Object *object, int tile, int elevation)
{
    if (object == nullptr || tile == -1) {
        return -1;
    }

    int chosen = tile;
    if (!wmEvalTileNumForPlacement(tile)) {
        int walked = gDude->tile;
        for (int step = 1; step <= PARTY_PLACEMENT_STEPS; step++) {
            // Each step starts from the hex reached before, not from the player, and the
            // directions run 1, 2, 3, 4, 5, 0 and round again.
            walked = tileGetTileInDirection(walked, step % 6, 1);
            if (wmEvalTileNumForPlacement(walked)) {
                chosen = walked;
                break;
            }
            if (tileDistanceBetween(gDude->tile, walked) > PARTY_PLACEMENT_REACH) {
                chosen = tile;
                break;
            }
            // Remembers the latest hex, so if no step finds a suitable one the object goes where
            // the walk ended.
            chosen = walked;
        }
    }
    // Null rects: nothing is redrawn here, unlike in placeObject, so showing the change is up to
    // the caller.
    objectShow(object, nullptr);
    objectSetLocation(object, chosen, elevation, nullptr);
    return 0;
}
