/*
 * Supplies the handlers behind the game's own script opcodes: a handler pops its arguments from
 * the calling program's stack, checks them, acts on the map, critters, inventories, dialogue,
 * animation or combat, and pushes a result where the opcode has one. The table near the end ties
 * an opcode number to its handler, its argument letters and its result letter, and _initIntExtra
 * registers the handlers with the interpreter. Arguments come off the stack last first, so pops
 * run backwards through the letters. Object arguments whose object is gone read as null, and
 * refused arguments are logged once for a program and opcode. The refusal log and the last script
 * lookup are keyed by program, so intExtraRemoveProgramReferences has to run when a program goes
 * away.
 */
#include "interpreter_extra.h"

#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "actions.h"
#include "animation.h"
#include "art.h"
#include "color.h"
#include "combat.h"
#include "combat_ai.h"
#include "critter.h"
#include "debug.h"
#include "display_monitor.h"
#include "endgame.h"
#include "game.h"
#include "game_dialog.h"
#include "game_movie.h"
#include "game_sound.h"
#include "geometry.h"
#include "interface.h"
#include "inventory.h"
#include "item.h"
#include "korva_opcodes.h"
#include "light.h"
#include "loadsave.h"
#include "map.h"
#include "object.h"
#include "palette.h"
#include "party_member.h"
#include "perk.h"
#include "proto.h"
#include "proto_instance.h"
#include "queue.h"
#include "random.h"
#include "reaction.h"
#include "scripts.h"
#include "settings.h"
#include "skill.h"
#include "stat.h"
#include "text_object.h"
#include "tile.h"
#include "trait.h"
#include "vcr.h"
#include "worldmap.h"

// Room for one log line with its terminator. vsnprintf and snprintf cut a longer text at 259
// characters instead of writing past the buffer.
static constexpr int SCRIPT_ERROR_SIZE = 260;
// Elevations run from 0 to 2; elevationIsValid refuses anything else, -1 included.
static constexpr int ELEVATION_COUNT = 3;
static constexpr int LIGHT_FACTOR = 65636;  // not 65536: scripts were tuned with it
static constexpr int FLOAT_COLOR_COUNT = 12;
// Brake for opKillCritterType, which restarts its search after each kill and could otherwise go
// round for ever.
static constexpr int KILL_TYPE_LIMIT = 200;
static constexpr int ANIM_FALL_BACK_SF = 48;   // first of the lying animations
static constexpr int ANIM_FALL_FRONT_SF = 49;  // last of them
// From this animation number up a critter is lying or already in a death pose, so
// opKillCritterType passes over it. The value has to stay equal to ANIM_FALL_BACK_SF, the first
// lying animation.
static constexpr int ANIM_STANDING_LIMIT = 48;
// Animation arguments are expected in 0 to 64. opAnim has a wider set of codes and tests against
// 64 on its own, so a change here has to be made there too.
static constexpr int ANIMATION_COUNT = 65;
// Bound that opDoCheck puts on a script's modifier before it reaches statRoll.
static constexpr int ROLL_MODIFIER_LIMIT = 1000000;
static constexpr int SOUND_NAME_LENGTH = 12;  // the longest sound effect name
// Game time counts 10 ticks to a second, as opGetGameTimeInSeconds and opGameTicks also assume: 24
// * 60 * 60 * 10 = 864000.
static constexpr int GAME_TIME_TICKS_PER_DAY = 864000;
static constexpr int GVAR_LOAD_MAP_INDEX = 27;  // the entrance the next map is entered by
// opPlayGameMovie accepts movie numbers 0 to 16 and refuses the rest before anything is switched
// off for the movie.
static constexpr int GAME_MOVIE_FLAGS_COUNT = 17;
// Prototype whose first item data word metarule codes 52 and 53 write and read.
static constexpr int METARULE_STORE_PID = 0x1C7;
// The two hand bits are kept apart from the worn bit because _correctFidForRemovedItem masks with
// the hand bits alone: an item that was held but shows neither hand is then taken for worn armour.
static constexpr unsigned int ITEM_HAND_BITS = OBJECT_IN_LEFT_HAND | OBJECT_IN_RIGHT_HAND;
static constexpr unsigned int ITEM_HELD_BITS = ITEM_HAND_BITS | OBJECT_WORN;

// Death animations dealt out in turn by killTypeAnimation for mode 1. The wrap there is written as
// the number 11, so a change of length has to be made in both places.
static const int gKillCritterTypeAnimations[11] = { 62, 51, 52, 53, 63, 62, 54, 56, 59, 62, 63 };

// Texts for the reason numbers of scriptPredefinedError. With reason 3, "follows", the handler
// prints the particulars itself with a debugPrint straight after.
const char *_dbg_error_strs[4] = { "unimped", "obj is NULL", "can't match program to sid",
    "follows" };

static int _last_color = 1;                 // 1..12, the float colour last chosen in turn
// opGetObjectName pushes this text again when it is given a null object, so the starting value is
// what a script sees if no name was read before.
static std::string _strName = "<Critter>";  // the name pushed last
static Program *gLastProgram;               // the program whose sid gLastSid is
static int gLastSid = -1;

// -------------------------------------------------------------------------------------------
// Errors and shared checks.

void scriptError(const char *format, ...)
{
    // The text is formatted first and then printed through "%s". A percent sign that came in with
    // a program name is therefore printed and not read as a second format.
    char buffer[SCRIPT_ERROR_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    debugPrint("%s", buffer);
}

// Logs one of the fixed reasons for an opcode. The line is printed without a newline at its end,
// which lets callers with reason 3 add their own words to the same line. A reason outside 0 to 3
// is turned into 0 so that the table is not read out of bounds.
void scriptPredefinedError(Program *program, const char *opName, int reason)
{
    if (reason < 0 || reason >= 4) {
        reason = 0;
    }
    char buffer[SCRIPT_ERROR_SIZE];
    snprintf(buffer, sizeof(buffer), "Script Error: %s: op_%s: %s", program->name, opName,
        _dbg_error_strs[reason]);
    debugPrint("%s", buffer);
}

// The opcodes of each live program that have logged a refused argument.
static std::unordered_map<const Program *, std::unordered_set<int>> gRefusalsLogged;

// Logs an argument that a handler would not take. Just the first refusal for a program and opcode
// is printed, even if later ones concern another value, so a script that repeats a bad call from a
// loop does not flood the log. Calling this does not end the handler; the caller decides what to
// do with the value.
void scriptRefusedArgument(Program *program, const char *format, ...)
{
    // The opcode being run sits in the upper 16 bits of the flags: 0x80B60004 gives 0x80B6. The
    // cast to unsigned matters because these opcodes have their top bit set, and a signed shift
    // would smear it into a negative number that matches no table row.
    int opcode = (int)((unsigned int)program->flags >> 16);
    // The index operator makes an empty set on a program's first refusal, and insert reports false
    // in second when the opcode is already there. The formatting below is skipped in that case.
    if (!gRefusalsLogged[program].insert(opcode).second) {
        return;
    }
    char buffer[SCRIPT_ERROR_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // The name is looked up in this table first and then among the opcodes of korva_opcodes. If
    // neither knows the number, it is printed in hex instead.
    const GameOpcode *entry = intExtraFindOpcode(opcode);
    if (entry == nullptr) {
        entry = korvaOpcodesFind(opcode);
    }
    if (entry != nullptr) {
        debugPrint("\nScript: %s: %s: refused %s", program->name, entry->name, buffer);
    } else {
        debugPrint("\nScript: %s: opcode 0x%04X: refused %s", program->name, opcode, buffer);
    }
}

// Scripts keep pointers after their objects are gone and may forge them: only a record the store
// still holds is used.
static Object *liveObjectOrNull(void *pointer)
{
    Object *object = (Object *)pointer;
    return objectIsLive(object) ? object : nullptr;
}

// Pops one object argument. A live object comes back as it is, the integer 0 is the quiet null
// object, and a pointer whose object is gone is logged and also becomes null, so handlers have a
// single null test to make. Any other value, such as the number 5 or a string, is a fatal script
// error.
Object *scriptPopObject(Program *program)
{
    ProgramValue value = programStackPopValue(program);
    if (!value.isPointer()) {
        if (value.opcode != VALUE_TYPE_INT || value.integerValue != 0) {
            programFatalError("pointer expected, got %x", value.opcode);
        }
        return nullptr;
    }
    Object *object = programValueObject(value);
    if (object == nullptr && value.pointerValue != nullptr) {
        scriptRefusedArgument(program, "an object that is gone (%p)", value.pointerValue);
    }
    return object;
}

static Object *popObject(Program *program)
{
    return scriptPopObject(program);
}

// A stored value whose object is gone reads as the null object.
static ProgramValue liveValue(const ProgramValue &value)
{
    if (value.isPointer() && programValueObject(value) == nullptr) {
        // The integer 0 is what scriptPopObject takes for the null object, so a script can hand
        // this result on to another opcode without a fatal error.
        return ProgramValue(0);
    }
    return value;
}

// Hex numbers run from 0 up to, but not including, HEX_GRID_SIZE. The -1 that stands for "on no
// hex" is refused like any other number outside.
static bool tileIsValid(int tile)
{
    return tile >= 0 && tile < HEX_GRID_SIZE;
}

static bool elevationIsValid(int elevation)
{
    return elevation >= 0 && elevation < ELEVATION_COUNT;
}

// The checks with the refusal logged.
static bool scriptTileIsValid(Program *program, int tile)
{
    // Several callers, opTileDistanceBetween among them, want just the log line and ignore the
    // result, so a false from here does not by itself stop a handler.
    if (tileIsValid(tile)) {
        return true;
    }
    scriptRefusedArgument(program, "hex %d", tile);
    return false;
}

static bool scriptElevationIsValid(Program *program, int elevation)
{
    if (elevationIsValid(elevation)) {
        return true;
    }
    scriptRefusedArgument(program, "elevation %d", elevation);
    return false;
}

// A value outside [0, count): the refusal logged, and false.
static bool scriptCheckIndex(Program *program, const char *what, int value, int count)
{
    // The count itself is already outside: with a count of 4, as for rolls, 0 to 3 pass and 4 is
    // logged. Many callers go on with the refused value, because the function they call next gets
    // to answer for it.
    if (value < 0 || value >= count) {
        scriptRefusedArgument(program, "%s %d", what, value);
        return false;
    }
    return true;
}

// A name that a sound effect name cannot hold whole, with room characters left for it.
static void scriptCheckSoundName(Program *program, const std::string &name, int room)
{
    // The room is the name length less what a builder adds around the text. The ambient and
    // interface builders leave 12 - 2 = 10 characters, so a base of 11 is logged. The name is not
    // shortened here and still goes to the caller's next step.
    if ((int)name.size() > room) {
        scriptRefusedArgument(program, "sound name of %d characters", (int)name.size());
    }
}

static bool objectIsCritter(Object *object)
{
    // Decided by the prototype number, not by the art. The data of an object is shared between the
    // kinds, so handlers ask this before they touch data.critter. The object must not be null.
    return pidGetType(object->pid) == OBJ_TYPE_CRITTER;
}

static int fidGetAnimation(int fid)
{
    // An art number (FID) packs several fields. In 0x01303005 bits 16 to 23 give 0x30, which is
    // animation 48; fidGetWeaponCode finds 3 in bits 12 to 15, and fidGetType finds 1 in bits 24
    // to 27.
    return (fid >> 16) & 0xFF;
}

static int fidGetWeaponCode(int fid)
{
    return (fid >> 12) & 0x0F;
}

static int fidGetType(int fid)
{
    return (fid >> 24) & 0x0F;
}

// The calling script's record; the slot of the state block remembers the last program's sid so
// that the context opcodes, the most frequent of all, walk no list while it still names it.
static Script *scriptForProgram(Program *program)
{
    Script *script;
    // Three things must hold for the shortcut: the program is the one asked for last, its
    // remembered sid still finds a record, and that record still belongs to this program. Without
    // the last test a changed record would be answered for the wrong program.
    if (program == gLastProgram && scriptGetScript(gLastSid, &script) == 0
        && script->program == program) {
        return script;
    }
    int sid = scriptGetSid(program);
    // A program without a script record gives null and leaves the remembered pair as it was. Every
    // caller has to be ready for that null.
    if (scriptGetScript(sid, &script) == -1) {
        return nullptr;
    }
    gLastProgram = program;
    gLastSid = sid;
    return script;
}

// The script's own self object as recorded, without making a spatial marker.
static Object *scriptSelfObject(Program *program)
{
    // The result is not tested for being live. Callers that compare it with another pointer use it
    // as it is, while callers that look inside the object pass it through objectIsLive or
    // liveObjectOrNull first.
    Script *script = scriptForProgram(program);
    return script != nullptr ? script->self : nullptr;
}

// Marks the program busy for the handler's life: other scripts the handler runs cannot start it
// again, and a fatal error raised below leaves it unmarked all the same.
class ProgramBusy {
public:
    // The mark is a single bit, not a count: if two guards for one program were nested, the end of
    // the inner one would clear it for both. The destructor writes to the program, so the program
    // has to outlive the handler's scope.
    explicit ProgramBusy(Program *program)
        : mProgram(program)
    {
        mProgram->flags |= PROGRAM_IS_WAITING;
    }

    ~ProgramBusy()
    {
        mProgram->flags &= ~PROGRAM_IS_WAITING;
    }

    // A copy would clear the bit in its own destructor while the handler is still running, so
    // copying is ruled out.
    ProgramBusy(const ProgramBusy &) = delete;
    ProgramBusy &operator=(const ProgramBusy &) = delete;

private:
    Program *mProgram;
};

static void refreshObjectRect(Object *object, Rect *rect)
{
    // Redraws on the elevation the object is on now. The object therefore has to exist still, and
    // a move has to be finished before this is called; where the object is already freed, callers
    // pass gElevation instead.
    tileWindowRefreshRect(rect, object->elevation);
}

static void refreshPlayerItems()
{
    interfaceUpdateItems(!gameUiIsDisabled(), -1, -1);
}

static void redrawPlayerItemsWithActions(bool animate)
{
    // Reads the action chosen for either hand and passes both back, so the item display keeps
    // them. refreshPlayerItems passes -1 for both instead.
    int left;
    int right;
    interfaceGetItemActions(&left, &right);
    interfaceUpdateItems(animate, left, right);
}

// -------------------------------------------------------------------------------------------
// Script context, variables, messages and timers.

static void opGetSelf(Program *program)
{
    // Only a spatial script without a self needs the marker that scriptGetSelf makes.
    Script *script = scriptForProgram(program);
    // The script type is the top byte of the sid. Unless the script is spatial and has no self,
    // the recorded self is the answer, and it reads as null when the object is gone.
    if (script != nullptr
        && (script->self != nullptr || (script->sid >> 24) != SCRIPT_TYPE_SPATIAL)) {
        programStackPushObject(program, liveObjectOrNull(script->self));
        return;
    }
    programStackPushObject(program, scriptGetSelf(program));
}

// The context reads: a field of the calling script, or the failure value with reason 2.
template <typename Field>
static void pushScriptField(Program *program, const char *opName, int failure, Field field)
{
    // Pushes exactly one integer whether the record is found or not, as the opcode's table row
    // promises. The field is read by the small function the caller passes, so the context opcodes
    // share a single failure path.
    Script *script = scriptForProgram(program);
    if (script == nullptr) {
        scriptPredefinedError(program, opName, 2);
        programStackPushInteger(program, failure);
        return;
    }
    programStackPushInteger(program, field(script));
}

static void pushScriptObject(Program *program, const char *opName, bool source)
{
    Script *script = scriptForProgram(program);
    if (script == nullptr) {
        scriptPredefinedError(program, opName, 2);
        programStackPushObject(program, nullptr);
        return;
    }
    // source_obj reads one field and target_obj the other; the flag picks between them. Either
    // object may have been destroyed since the script was started, hence the live test.
    programStackPushObject(program, liveObjectOrNull(source ? script->source : script->target));
}

static void opGetSource(Program *program)
{
    pushScriptObject(program, "source_obj", true);
}

static void opGetTarget(Program *program)
{
    pushScriptObject(program, "target_obj", false);
}

static void opGetObjectBeingUsed(Program *program)
{
    // Reads the same field as target_obj. The two opcodes differ just in the name that is logged
    // when the program has no script record.
    pushScriptObject(program, "obj_being_used_with", false);
}

static void opGetDude(Program *program)
{
    programStackPushObject(program, gDude);
}

static void opGetScriptAction(Program *program)
{
    pushScriptField(program, "script_action", 0, [](Script *script) { return script->action; });
}

static void opGetFixedParam(Program *program)
{
    pushScriptField(program, "fixed_param", 0, [](Script *script) { return script->fixedParam; });
}

static void opGetActionBeingUsed(Program *program)
{
    pushScriptField(
        program, "action_being_used", -1, [](Script *script) { return script->actionBeingUsed; });
}

static void opHowMuch(Program *program)
{
    // The argument is not used but has to come off the stack, or the next opcode would find it
    // there. The answer is the howMuch that the last opRollVsSkill or opDoCheck of this script
    // left in its record.
    programStackPopInteger(program);
    pushScriptField(program, "how_much", 0, [](Script *script) { return script->howMuch; });
}

static void opScriptOverrides(Program *program)
{
    Script *script = scriptForProgram(program);
    if (script == nullptr) {
        scriptPredefinedError(program, "script_overrides", 2);
        return;
    }
    script->overrides = 1;
}

static void opScrReturn(Program *program)
{
    // The value is popped before the record is looked up, so the stack comes out the same when
    // there is no script to hold it.
    int value = programStackPopInteger(program);
    Script *script = scriptForProgram(program);
    if (script != nullptr) {
        script->returnValue = value;
    }
}

// The store logs an index outside the script's variables; a script with none is refused here.
static void refuseWithoutLocalVars(Program *program, Script *script, int index)
{
    if (script->localVarsCount <= 0) {
        scriptRefusedArgument(program, "local variable %d (the script has none)", index);
    }
}

static void opGetLocalVar(Program *program)
{
    int index = programStackPopInteger(program);
    // Stays -1 when the program has no script record, so the script still gets a value.
    ProgramValue value(-1);
    Script *script = scriptForProgram(program);
    if (script != nullptr) {
        scriptGetLocalVar(script->sid, index, value);
        refuseWithoutLocalVars(program, script, index);
    }
    // A script may have stored an object that was destroyed later. Such a variable reads as 0 from
    // now on and not as a stale pointer.
    programStackPushValue(program, liveValue(value));
}

static void opSetLocalVar(Program *program)
{
    // The value was pushed after the index, so it comes off first. It is popped whole, not as an
    // integer, because a local variable can also hold an object.
    ProgramValue value = programStackPopValue(program);
    int index = programStackPopInteger(program);
    Script *script = scriptForProgram(program);
    if (script != nullptr) {
        scriptSetLocalVar(script->sid, index, value);
        refuseWithoutLocalVars(program, script, index);
    }
}

static void opGetMapVar(Program *program)
{
    int index = programStackPopInteger(program);
    ProgramValue value(-1);
    // Whatever a failed read left in the value is put back to -1, so a bad index has one clear
    // answer.
    if (mapGetGlobalVar(index, value) == -1) {
        value = ProgramValue(-1);
    }
    programStackPushValue(program, liveValue(value));
}

static void opSetMapVar(Program *program)
{
    ProgramValue value = programStackPopValue(program);
    int index = programStackPopInteger(program);
    mapSetGlobalVar(index, value);
}

// A global variable has two stores, one for integers and one for pointers, and a pointer wins when
// there is one. This relies on opSetGlobalVar clearing the pointer whenever it stores something
// else.
static void opGetGlobalVar(Program *program)
{
    int index = programStackPopInteger(program);
    if (gGameGlobalVarsLength == 0) {
        scriptError("\nScript Error: %s: op_global_var: no global vars found!", program->name);
        programStackPushInteger(program, -1);
        return;
    }
    unsigned int serial;
    void *pointer = gameGetGlobalPointer(index, &serial);
    if (pointer != nullptr) {
        // The value is put together as it was when stored, serial included, and goes through
        // liveValue. A global that named a destroyed object therefore reads as 0.
        ProgramValue value;
        value.opcode = VALUE_TYPE_PTR;
        value.serial = serial;
        value.pointerValue = pointer;
        programStackPushValue(program, liveValue(value));
        return;
    }
    programStackPushInteger(program, gameGetGlobalVar(index));
}

static void opSetGlobalVar(Program *program)
{
    ProgramValue value = programStackPopValue(program);
    int index = programStackPopInteger(program);
    if (gGameGlobalVarsLength == 0) {
        scriptError("\nScript Error: %s: op_set_global_var: no global vars found!", program->name);
        return;
    }
    // Keeps the two stores in step. Storing an object sets the integer to 0, and storing a number
    // drops the pointer; without that drop opGetGlobalVar would go on answering with the old
    // object.
    if (value.isPointer()) {
        gameSetGlobalPointer(index, value.pointerValue, value.serial);
        gameSetGlobalVar(index, 0);
    } else {
        gameSetGlobalPointer(index, nullptr);
        gameSetGlobalVar(index, value.integerValue);
    }
}

static void opAddTimerEvent(Program *program)
{
    int param = programStackPopInteger(program);
    int delay = programStackPopInteger(program);
    Object *owner = popObject(program);
    if (owner == nullptr) {
        scriptError("\nScript Error: %s: op_add_timer_event: pobj is NULL!", program->name);
        return;
    }
    // The event is tied to the script of the object given, not to the script that makes the call.
    // Delay and parameter are passed on as the script gave them.
    scriptAddTimerEvent(owner->sid, delay, param);
}

static void opRemoveTimerEvent(Program *program)
{
    Object *owner = popObject(program);
    if (owner == nullptr) {
        scriptError("\nScript Error: %s: op_add_timer_event: pobj is NULL!", program->name);
        return;
    }
    // A critter's drug, knockout and poison events must still run out; other objects lose all,
    // so that a script can stop a timed explosive.
    if (objectIsCritter(owner)) {
        // A critter loses just its script events here, whereas the other branch empties the queue
        // for the object.
        queueRemoveEventsByType(owner, EVENT_TYPE_SCRIPT);
    } else {
        queueRemoveEvents(owner);
    }
}

static void opGetMessageString(Program *program)
{
    int line = programStackPopInteger(program);
    int list = programStackPopInteger(program);
    // Every path pushes a string, since the opcode promises one. A negative line is refused before
    // the lookup, and a text that is not found gives "Error" as well.
    if (line < 0) {
        scriptRefusedArgument(program, "message line %d", line);
        programStackPushString(program, "Error");
        return;
    }
    char *text = _scr_get_msg_str_speech(list, line, true);
    if (text == nullptr) {
        debugPrint("\nError: No message file EXISTS!: index %d, line %d", list, line);
        programStackPushString(program, "Error");
        return;
    }
    programStackPushString(program, text);
}

static void opDisplayMsg(Program *program)
{
    char *text = programStackPopString(program);
    displayMonitorAddMessage(text);
    // The message reaches the display in either case; the copy in the log depends on the setting.
    // Script text goes through "%s", so percent signs in it stay plain characters.
    if (settings.debug.show_script_messages) {
        debugPrint("\n");
        debugPrint("%s", text);
    }
}

static void opDebugMessage(Program *program)
{
    char *text = programStackPopString(program);
    if (settings.debug.show_script_messages) {
        debugPrint("\n");
        debugPrint("%s", text);
    }
}

static void opGetProtoData(Program *program)
{
    int member = programStackPopInteger(program);
    int pid = programStackPopInteger(program);
    ProtoDataMemberValue value;
    value.integerValue = 0;
    // The member decides the type of the result: the call fills the matching half of the value and
    // returns which one it was. An unknown type is logged and pushes the integer 0, so a script
    // always gets one value back.
    int type = protoGetDataMember(pid, member, &value);
    if (type != PROTO_DATA_MEMBER_TYPE_INT && type != PROTO_DATA_MEMBER_TYPE_STRING) {
        scriptRefusedArgument(program, "prototype %d, member %d", pid, member);
    }
    switch (type) {
        case PROTO_DATA_MEMBER_TYPE_INT:
            programStackPushInteger(program, value.integerValue);
            break;
        case PROTO_DATA_MEMBER_TYPE_STRING:
            // A string member may be null, for which an empty string is pushed, as the push
            // expects a text.
            programStackPushString(program, value.stringValue != nullptr ? value.stringValue : "");
            break;
        default:
            programStackPushInteger(program, 0);
            break;
    }
}

// -------------------------------------------------------------------------------------------
// Objects.

static int scriptTypeForObject(Object *object)
{
    // Items and scenery share one script type, critters have their own, and anything else falls to
    // the system type. attachNewScript needs this to ask for a record of the right kind.
    switch (pidGetType(object->pid)) {
        case OBJ_TYPE_CRITTER:
            return SCRIPT_TYPE_CRITTER;
        case OBJ_TYPE_ITEM:
        case OBJ_TYPE_SCENERY:
            return SCRIPT_TYPE_ITEM;
        default:
            return SCRIPT_TYPE_SYSTEM;
    }
}

// Gives a new object a script of its own in place of any it came with. On failure the object stays
// in the world without a script, and its sid is -1 again, so nothing points at a removed record.
static void attachNewScript(Program *program, Object *object, int scriptIndex)
{
    // The object may already have received a script when it was created. That record is removed
    // first, because the sid field is about to be overwritten and the old record would lose its
    // only mention here.
    if (object->sid != -1) {
        scriptRemove(object->sid);
        object->sid = -1;
    }
    Script *script;
    if (scriptAdd(&(object->sid), scriptTypeForObject(object)) == -1) {
        object->sid = -1;
        return;
    }
    if (scriptGetScript(object->sid, &script) == -1) {
        return;
    }
    // Rows count from 1 here; 0 and below name none.
    int row = scriptIndex > 0 ? scriptIndex - 1 : -1;
    // Scripts count rows from 1 and the record from 0: an index of 5 is stored as row 4, while 0
    // or -3 becomes -1.
    script->index = row;
    // The object holds the row as a load would give it, not its prototype script's.
    object->scriptIndex = row;
    // The object takes its new id before the id is copied into the record. The other way round the
    // record would name an owner by the old id.
    objectTakeNewId(object);
    script->ownerId = object->id;
    script->self = object;
    if (_scr_find_str_run_info(row, nullptr, object->sid) == -1) {
        // No such row: a script of it could never load.
        debugPrint("\nError: attempt to Create critter with bad script index %d: %s!", scriptIndex,
            program->name);
        // Undoes the steps above: record, sid and row all go back to "none", while the object
        // itself is kept.
        scriptRemove(object->sid);
        object->sid = -1;
        object->scriptIndex = -1;
    }
}

// Creates an object from a prototype, places it and, if asked, gives it a script. The refusals
// come first and each pushes the null object, so the script gets a result on every path and
// nothing half made is left behind by a bad argument.
static void opCreateObject(Program *program)
{
    int scriptIndex = programStackPopInteger(program);
    int elevation = programStackPopInteger(program);
    int tile = programStackPopInteger(program);
    int pid = programStackPopInteger(program);
    ProgramBusy busy(program);

    if (_isLoadingGame()) {
        debugPrint("\nError: attempt to Create critter in load/save-game: %s!", program->name);
        programStackPushObject(program, nullptr);
        return;
    }
    if (pid == 0) {
        debugPrint("\nError: attempt to Create critter With PID of 0: %s!", program->name);
        programStackPushObject(program, nullptr);
        return;
    }
    // A hex of -1 is let through on purpose and means "no place yet". The object is then put on
    // hex 0 of the elevation given, from where a script can move it. Any other hex outside the
    // grid is refused.
    if ((tile != -1 && !scriptTileIsValid(program, tile))
        || !scriptElevationIsValid(program, elevation)) {
        scriptError("\nScript Error: %s: op_create_object: bad tile %d or elevation %d",
            program->name, tile, elevation);
        programStackPushObject(program, nullptr);
        return;
    }

    Proto *proto;
    Object *object;
    // The prototype is loaded before the object is made, since its art number is needed both for
    // the art test and for the creation.
    if (protoGetProto(pid, &proto) == -1) {
        scriptRefusedArgument(program, "prototype %d", pid);
        programStackPushObject(program, nullptr);
        return;
    }
    // An object without art could be neither saved nor loaded.
    if (!objectFidHasArt(proto->fid)) {
        scriptRefusedArgument(program, "prototype %d (fid %d has no art)", pid, proto->fid);
        programStackPushObject(program, nullptr);
        return;
    }
    if (objectCreateWithFidPid(&object, proto->fid, pid) == -1) {
        programStackPushObject(program, nullptr);
        return;
    }
    Rect rect;
    // If the placement fails, only the redraw is left out. The object exists by then and is still
    // handed to the script.
    if (objectSetLocation(object, tile == -1 ? 0 : tile, elevation, &rect) == 0) {
        refreshObjectRect(object, &rect);
    }
    // With -1 the object keeps whatever its creation gave it. Any other number replaces the
    // script, and one of 0 or below ends with no script at all.
    if (scriptIndex != -1) {
        attachNewScript(program, object, scriptIndex);
    }
    programStackPushObject(program, object);
}

// Takes a held object out of its owner (quantity units) onto hex 1 of elevation 0; the script's
// own self is kept, hidden and script-less, instead of being freed under the running program.
// False when the object stays held: the stack only lost the units, no id being left to split
// them off.
static bool destroyHeld(Object *owner, Object *object, int quantity, Object *self)
{
    // The item either leaves the inventory as a record of its own or is spent in place, where the
    // stack merely shrinks. In the second case there is nothing to move or free, and false tells
    // the caller that the object still exists.
    bool spentInPlace = itemRemoveSpent(owner, object, quantity) == ITEM_SPENT_IN_PLACE;
    // The player's item display is refreshed before the early return, because the number held has
    // changed in both cases.
    if (owner == gDude) {
        refreshPlayerItems();
    }
    if (spentInPlace) {
        return false;
    }
    _obj_connect(object, 1, 0, nullptr);
    // The caller sets PROGRAM_STOP_ON_SELF after a true, so the running program ends on an object
    // that still exists. The sid is cleared and the object is marked as hidden and not to be
    // saved.
    if (object == self) {
        object->sid = -1;
        object->flags |= OBJECT_HIDDEN | OBJECT_NOT_SAVED;
        return true;
    }
    // Animations registered for the object are dropped before it is freed, since they would
    // otherwise still refer to it.
    reg_anim_clear(object);
    objectDestroy(object, nullptr);
    return true;
}

static void destroyOnMap(Object *object)
{
    // Clears the animations, then frees the object and redraws the place it covered. The current
    // elevation is used for the redraw because the object can no longer be asked for its own.
    reg_anim_clear(object);
    Rect rect;
    if (objectDestroy(object, &rect) == 0) {
        tileWindowRefreshRect(&rect, gElevation);
    }
}

// Destroys an object on the map or in an inventory. If it is the script's own self, the program is
// told to stop, since it has no object left to act for. Critters are not destroyed while a game is
// being loaded or saved.
static void opDestroyObject(Program *program)
{
    ProgramBusy busy(program);
    Object *object = popObject(program);
    if (object == nullptr) {
        scriptPredefinedError(program, "destroy_object", 1);
        return;
    }
    if (objectIsCritter(object) && _isLoadingGame()) {
        debugPrint("\nError: attempt to destroy critter in load/save-game: %s!", program->name);
        return;
    }
    // The self is read now, before the destruction can take the script record with it. Afterwards
    // just the pointers are compared.
    Object *self = scriptSelfObject(program);
    bool isSelf = object == self;
    if (objectIsCritter(object)) {
        // A critter leaves the combat lists before it is freed, so combat does not keep a pointer
        // to it.
        _combat_delete_critter(object);
    }
    Object *owner = objectGetOwner(object);
    if (owner != nullptr) {
        // The call stands on the left of the && so that it runs whether or not the object is the
        // self; swapped, a foreign object would stay in its owner's inventory. If destroyHeld
        // reports that the object is still held, the program is not stopped.
        isSelf = destroyHeld(owner, object, itemGetQuantity(owner, object), self) && isSelf;
    } else {
        destroyOnMap(object);
    }
    if (isSelf) {
        program->flags |= PROGRAM_STOP_ON_SELF;
    }
}

static void opDestroyMultipleObjects(Program *program)
{
    ProgramBusy busy(program);
    int count = programStackPopInteger(program);
    Object *object = popObject(program);
    if (object == nullptr) {
        scriptPredefinedError(program, "destroy_mult_objs", 1);
        programStackPushInteger(program, 0);
        return;
    }
    Object *self = scriptSelfObject(program);
    bool isSelf = object == self;
    if (objectIsCritter(object)) {
        _combat_delete_critter(object);
    }
    int removed = 0;
    Object *owner = objectGetOwner(object);
    if (owner != nullptr) {
        int quantity = itemGetQuantity(owner, object);
        // Takes the smaller of what is asked and what is held: 10 asked of a stack of 4 removes 4
        // and is logged. A count of -2 gives -2 here, which the test below turns into a result of
        // 0 with nothing removed.
        removed = count < quantity ? count : quantity;
        if (count <= 0 || count > quantity) {
            scriptRefusedArgument(program, "count %d of %d", count, quantity);
        }
        if (removed <= 0) {
            programStackPushInteger(program, 0);
            return;
        }
        isSelf = destroyHeld(owner, object, removed, self) && isSelf;
    } else {
        // An object that lies on the map is destroyed whatever the count was, and the number
        // pushed is then 0, because nothing was taken from an inventory.
        destroyOnMap(object);
    }
    if (isSelf) {
        program->flags |= PROGRAM_STOP_ON_SELF;
    }
    programStackPushInteger(program, removed);
}

// Moves an object to a hex and pushes the result of the move. The player is handled apart because
// the view has to follow him; for other objects the old and the new place are redrawn.
static void opMoveTo(Program *program)
{
    int elevation = programStackPopInteger(program);
    int tile = programStackPopInteger(program);
    Object *object = popObject(program);
    if (object == nullptr) {
        scriptPredefinedError(program, "move_to", 1);
        programStackPushInteger(program, -1);
        return;
    }
    if (!scriptTileIsValid(program, tile) || !scriptElevationIsValid(program, elevation)) {
        programStackPushInteger(program, -1);
        return;
    }

    int result;
    if (object == gDude) {
        // The scroll limits could keep the view from centring on the new hex. Their state is
        // saved, both are switched off for the move, and each is switched on again just if it was
        // on before.
        bool limiting = tileScrollLimitingIsEnabled();
        bool blocking = tileScrollBlockingIsEnabled();
        tileScrollLimitingDisable();
        tileScrollBlockingDisable();
        Rect rect;
        result = objectSetLocation(object, tile, elevation, &rect);
        if (result == 0) {
            // Centres on the hex the object reports after the move, and just when the move
            // succeeded.
            tileSetCenter(object->tile, TILE_SET_CENTER_REFRESH_WINDOW);
        }
        if (limiting) {
            tileScrollLimitingEnable();
        }
        if (blocking) {
            tileScrollBlockingEnable();
        }
    } else {
        Rect before;
        // The old rectangle has to be taken before the move; afterwards the object answers for its
        // new place.
        objectGetRect(object, &before);
        // Combat goes by the elevation, so a critter that changes it is taken out of the fight
        // first. A move within the same elevation leaves combat as it is.
        if (object->elevation != elevation && objectIsCritter(object)) {
            _combat_delete_critter(object);
        }
        Rect after;
        result = objectSetLocation(object, tile, elevation, &after);
        if (result == 0) {
            // One rectangle that holds both places is redrawn, which wipes the object from where
            // it was and draws it where it is.
            rectUnion(&before, &after, &before);
            tileWindowRefreshRect(&before, gElevation);
        }
    }
    programStackPushInteger(program, result);
}

static void opGetObjectType(Program *program)
{
    Object *object = popObject(program);
    // The type comes from the art number, not from the prototype number as in objectIsCritter. A
    // null object gives -1 and no log line.
    programStackPushInteger(program, object != nullptr ? fidGetType(object->fid) : -1);
}

static void opGetItemType(Program *program)
{
    Object *object = popObject(program);
    Proto *proto;
    // The answer is -1 for a null object, for anything that is not an item and for an item whose
    // prototype cannot be loaded, so itemGetType is asked about real items alone.
    if (object == nullptr || pidGetType(object->pid) != OBJ_TYPE_ITEM
        || protoGetProto(object->pid, &proto) == -1) {
        programStackPushInteger(program, -1);
        return;
    }
    programStackPushInteger(program, itemGetType(object));
}

// The one-object reads: the field, or the failure value with "obj is NULL".
template <typename Field>
static void pushObjectField(Program *program, const char *opName, int failure, Field field)
{
    // The object is popped in here. A handler with a further argument above the object, such as
    // opGetCritterStat with its stat, has to pop that one first and pass it in with its small
    // function.
    Object *object = popObject(program);
    if (object == nullptr) {
        scriptPredefinedError(program, opName, 1);
        programStackPushInteger(program, failure);
        return;
    }
    programStackPushInteger(program, field(object));
}

static void opGetObjectPid(Program *program)
{
    pushObjectField(program, "obj_pid", -1, [](Object *object) { return object->pid; });
}

static void opGetObjectFid(Program *program)
{
    pushObjectField(program, "obj_art_fid", 0, [](Object *object) { return object->fid; });
}

static void opGetObjectTile(Program *program)
{
    pushObjectField(program, "tile_num", -1, [](Object *object) { return object->tile; });
}

static void opGetObjectElevation(Program *program)
{
    pushObjectField(program, "elevation", 0, [](Object *object) { return object->elevation; });
}

static void opGetObjectName(Program *program)
{
    // For a null object the script gets the name that was pushed last, or "<Critter>" before there
    // was one, together with a log line. The name is kept in a string of this file, so later calls
    // do not depend on the text objectGetName returned.
    Object *object = popObject(program);
    if (object == nullptr) {
        scriptPredefinedError(program, "obj_name", 1);
    } else {
        char *name = objectGetName(object);
        _strName = name != nullptr ? name : "";
    }
    programStackPushString(program, _strName.c_str());
}

// The first object with the pid on the hex; null for a bad hex or elevation.
static Object *findObjectWithPidAt(Program *program, int tile, int elevation, int pid)
{
    if (!scriptTileIsValid(program, tile) || !scriptElevationIsValid(program, elevation)) {
        return nullptr;
    }
    // The first and next calls keep their place outside this loop, so nothing within it may start
    // another search by location.
    for (Object *object = objectFindFirstAtLocation(elevation, tile); object != nullptr;
         object = objectFindNextAtLocation()) {
        if (object->pid == pid) {
            return object;
        }
    }
    return nullptr;
}

static void opTileContainsObjectWithPid(Program *program)
{
    int pid = programStackPopInteger(program);
    int elevation = programStackPopInteger(program);
    int tile = programStackPopInteger(program);
    // Pushes 1 or 0 for whether there is such an object. opTileGetObjectWithPid makes the same
    // search and pushes the object itself.
    programStackPushInteger(
        program, findObjectWithPidAt(program, tile, elevation, pid) != nullptr ? 1 : 0);
}

static void opTileGetObjectWithPid(Program *program)
{
    int pid = programStackPopInteger(program);
    int elevation = programStackPopInteger(program);
    int tile = programStackPopInteger(program);
    programStackPushObject(program, findObjectWithPidAt(program, tile, elevation, pid));
}

// A non-zero argument hides the object and zero shows it. An object already in the wanted state is
// left alone, so repeated calls do not touch its flags.
static void opSetObjectVisibility(Program *program)
{
    int invisible = programStackPopInteger(program);
    Object *object = popObject(program);
    if (object == nullptr) {
        scriptPredefinedError(program, "set_obj_visibility", 1);
        return;
    }
    if (_isLoadingGame()) {
        debugPrint("Error: attempt to set_obj_visibility in load/save-game: %s!", program->name);
        return;
    }

    Rect rect;
    if (invisible != 0) {
        if ((object->flags & OBJECT_HIDDEN) != 0) {
            return;
        }
        // During combat a critter may carry an outline, which would still mark the place of a
        // hidden one. It is switched off and cleared before the object is hidden.
        if ((gCombatState & 0x01) != 0) {
            objectDisableOutline(object, nullptr);
            objectClearOutline(object, nullptr);
        }
        if (objectHide(object, &rect) != -1) {
            if (objectIsCritter(object)) {
                // A critter that cannot be seen must not stand in the way either, so it stops
                // blocking once the hiding has worked. The reverse branch takes this flag away
                // again before the critter is shown.
                object->flags |= OBJECT_NO_BLOCK;
            }
            refreshObjectRect(object, &rect);
        }
        return;
    }
    if ((object->flags & OBJECT_HIDDEN) == 0) {
        return;
    }
    if (objectIsCritter(object)) {
        object->flags &= ~OBJECT_NO_BLOCK;
    }
    if (objectShow(object, &rect) != -1) {
        refreshObjectRect(object, &rect);
    }
}

static void opSetObjectLightLevel(Program *program)
{
    int radius = programStackPopInteger(program);
    int percent = programStackPopInteger(program);
    Object *object = popObject(program);
    if (object == nullptr) {
        scriptPredefinedError(program, "obj_set_light_level", 1);
        return;
    }
    // Both range tests here just write to the log. The numbers go on to objectSetLight as the
    // script gave them.
    if (percent < 0 || percent > 100) {
        scriptRefusedArgument(program, "light %d%%", percent);
    }
    if (radius < 0 || radius > LIGHT_DISTANCE_MAX) {
        scriptRefusedArgument(program, "light radius %d, clamped", radius);
    }
    // Turns a percentage into an intensity: 50 gives 50 * 65636 / 100 = 32818, and 100 gives
    // 65636. The product is formed in 64 bits because a script may pass any integer and 32 bits
    // would overflow.
    int intensity = percent != 0 ? (int)((int64_t)percent * LIGHT_FACTOR / 100) : 0;
    Rect rect;
    if (objectSetLight(object, radius, intensity, &rect) != -1) {
        refreshObjectRect(object, &rect);
    }
}

static void removeFloatingTexts(Object *object)
{
    // The texts are not asked for their rectangles, so the whole map window is redrawn.
    textObjectsRemoveByOwner(object);
    tileWindowRefresh();
}

// Floats a text over an object. A message that is not a string, or is an empty one, removes the
// object's texts instead, which is why the argument is popped as a raw value and its type is kept.
static void opFloatMessage(Program *program)
{
    int color = programStackPopInteger(program);
    ProgramValue message = programStackPopValue(program);
    std::string text;
    bool isText = message.isString();
    if (isText) {
        const char *string = programGetString(program, message.opcode, message.integerValue);
        text = string != nullptr ? string : "";
    }
    Object *object = popObject(program);
    if (object == nullptr) {
        scriptPredefinedError(program, "float_msg", 1);
        return;
    }
    if (!isText || text.empty()) {
        removeFloatingTexts(object);
        return;
    }
    // An object on an elevation that is not on view gets no text and no error.
    if (object->elevation != gElevation) {
        return;
    }

    if (color == -1) {
        // Colours are taken in turn, from 1 to 12 and round again: 5 leads to 6, and 12 gives 12 %
        // 12 + 1 = 1. The counter starts at 1, so the first message that asks for a colour in turn
        // gets 2.
        _last_color = _last_color % FLOAT_COLOR_COUNT + 1;
        color = _last_color;
    }
    int font = 101;
    int rgb;
    switch (color) {
        // This code also changes the font and brings the view to the player, which the other
        // colours do not do.
        case -2:
            rgb = 0x7C00;
            font = 103;
            tileSetCenter(gDude->tile, TILE_SET_CENTER_REFRESH_WINDOW);
            break;
        case 1:
        case 5:
        case 10:
            rgb = 0x294A;
            break;
        case 2:
            rgb = 0x7C00;
            break;
        case 3:
            rgb = 0x03E0;
            break;
        case 4:
            rgb = 0x001F;
            break;
        case 6:
            rgb = 0x5294;
            break;
        case 7:
            rgb = 0x7D4A;
            break;
        case 9:
            rgb = 0x7FFF;
            break;
        case 11:
            rgb = 0x2108;
            break;
        case 12:
            rgb = 0x3DEF;
            break;
        // Colours 0 and 8 arrive here as ordinary values and are not logged; 8 also turns up in
        // the cycle above. Numbers outside 0 to 12 get the same colour with a log line. The value
        // -1 was replaced before the switch.
        default:
            if (color < 0 || color > FLOAT_COLOR_COUNT) {
                scriptRefusedArgument(program, "colour %d", color);
            }
            rgb = 0x7FEB;
            break;
    }

    Rect rect;
    // The numbers chosen above are indexes into _colorTable, not colours that can be drawn
    // directly. The redraw is left out when the text could not be added.
    if (textObjectAdd(object, text.c_str(), font, _colorTable[rgb], _colorTable[0], &rect) != -1) {
        refreshObjectRect(object, &rect);
    }
}

static void opObjectOnScreen(Program *program)
{
    Object *object = popObject(program);
    if (object == nullptr) {
        scriptPredefinedError(program, "obj_on_screen", 1);
        programStackPushInteger(program, 0);
        return;
    }
    if (object->elevation != gElevation) {
        programStackPushInteger(program, 0);
        return;
    }
    // The map window's own size: it follows the screen mode.
    Rect screen;
    objectsGetWindowRect(&screen);
    Rect rect;
    objectGetRect(object, &rect);
    // rectIntersection returns 0 when the two overlap, so a part of the object inside the map
    // window is enough for 1. The overlap itself is written over rect and not needed.
    programStackPushInteger(program, rectIntersection(&rect, &screen, &rect) == 0 ? 1 : 0);
}

static bool objectsShareElevationOnMap(Object *a, Object *b)
{
    // An object off the map has hex -1. Without these tests two held objects would count as
    // standing together, since both would show the same hex number.
    return a->elevation == b->elevation && a->tile != -1 && b->tile != -1;
}

static void opObjectCanSeeObject(Program *program)
{
    Object *target = popObject(program);
    Object *looker = popObject(program);
    if (looker == nullptr || target == nullptr) {
        scriptPredefinedError(program, "obj_can_see_obj", 1);
        programStackPushInteger(program, 0);
        return;
    }
    int result = 0;
    // The cheap tests come first; a path is traced just for two objects on one elevation within
    // perception.
    if (objectsShareElevationOnMap(looker, target) && isWithinPerception(looker, target)) {
        Object *blocker = nullptr;
        _make_straight_path(looker, looker->tile, target->tile, nullptr, &blocker, 16);
        // The line from looker to target must be stopped by the target itself. A wall in between
        // becomes the blocker and gives 0, and so does a line that reports no blocker at all.
        result = blocker == target ? 1 : 0;
    }
    programStackPushInteger(program, result);
}

static void opObjectCanHearObject(Program *program)
{
    Object *source = popObject(program);
    Object *listener = popObject(program);
    int result = 0;
    // Hearing uses the same tests as sight but no straight path, so a wall makes no difference
    // here. A null object gives 0 without a log line.
    if (listener != nullptr && source != nullptr && objectsShareElevationOnMap(listener, source)
        && isWithinPerception(listener, source)) {
        result = 1;
    }
    programStackPushInteger(program, result);
}

// -------------------------------------------------------------------------------------------
// Inventory, item use and locks.

void _correctFidForRemovedItem(Object *critter, Object *item, int flags)
{
    // Brings a critter's look and armour class in line after an item leaves its hand or body. The
    // flags are passed in apart from the item because opRemoveObjectFromInventory saves them
    // before the removal. No hand bit among them means the item was worn as armour.
    if (critter == gDude) {
        refreshPlayerItems();
    }

    int fid = critter->fid;
    int weaponCode = fidGetWeaponCode(fid);
    int hands = flags & (int)ITEM_HAND_BITS;
    // Stays -1 when the art need not change, and then nothing is set or redrawn at the end.
    int newFid = -1;
    if (hands == 0) {
        // Without armour the player goes back to the art index in _art_obrin_guy_num, keeping his
        // animation and weapon code. Other critters keep their art, and just their armour class is
        // adjusted.
        if (critter == gDude) {
            newFid = buildFid(fidGetType(fid), _art_obrin_guy_num, fidGetAnimation(fid), weaponCode,
                critter->rotation + 1);
            _adjust_ac(critter, item, nullptr);
        } else {
            _adjust_ac(critter, item, nullptr);
        }
    } else {
        // For the player the hand that counts is the one selected in the interface, where 0 is the
        // left. For other critters it is the right hand.
        unsigned int handBit = critter == gDude && interfaceGetCurrentHand() == 0
            ? OBJECT_IN_LEFT_HAND
            : OBJECT_IN_RIGHT_HAND;
        // The weapon code becomes 0 when the item left the hand that is shown. An item from the
        // player's other hand changes nothing on the map unless the code is 0 already.
        if ((hands & (int)handBit) != 0 || weaponCode == 0) {
            newFid = buildFid(fidGetType(fid), fid & FID_INDEX_MASK, fidGetAnimation(fid), 0,
                critter->rotation + 1);
        }
    }

    if (newFid != -1) {
        Rect rect;
        objectSetFid(critter, newFid, &rect);
        tileWindowRefreshRect(&rect, gElevation);
    }
}

static void takeOffMap(Object *item)
{
    Rect rect;
    // Used once the item is in an inventory. An item that was not on the map makes the disconnect
    // report a failure, and then there is nothing to redraw.
    if (_obj_disconnect(item, &rect) == 0) {
        refreshObjectRect(item, &rect);
    }
}

static void putOnHexOne(Object *item)
{
    Rect rect;
    // Items taken out of an inventory need some place on the map. They go to hex 1 of elevation 0,
    // where a script that wants them elsewhere can pick them up with a move.
    if (_obj_connect(item, 1, 0, &rect) == 0) {
        refreshObjectRect(item, &rect);
    }
}

// The player is never held: a map change frees what inventories hold.
static bool refusePlayerAsItem(Program *program, Object *item, const char *opName)
{
    // True means refused: the log line is written and the caller has to return at once.
    if (item != gDude) {
        return false;
    }
    scriptPredefinedError(program, opName, 3);
    debugPrint(" The player cannot be put into an inventory!");
    return true;
}

static void opAddObjectToInventory(Program *program)
{
    Object *item = popObject(program);
    Object *owner = popObject(program);
    if (owner == nullptr || item == nullptr
        || refusePlayerAsItem(program, item, "add_obj_to_inven")) {
        return;
    }
    // The item must belong to nobody. Unlike the version with a count, this one also refuses an
    // item that the same owner already has.
    if (item->owner != nullptr) {
        scriptPredefinedError(program, "add_obj_to_inven", 3);
        debugPrint(" Item was already attached to something else!");
        return;
    }
    // The item leaves the map after the inventory has accepted it. If it were taken off first, a
    // failed add would leave it in neither place.
    if (itemAdd(owner, item, 1) == 0) {
        takeOffMap(item);
    }
}

static void opAddMultipleObjectsToInventory(Program *program)
{
    int count = programStackPopInteger(program);
    Object *item = popObject(program);
    Object *owner = popObject(program);
    if (owner == nullptr || item == nullptr
        || refusePlayerAsItem(program, item, "add_mult_objs_to_inven")) {
        return;
    }
    // Held elsewhere it would stand in two inventories, and be freed twice with them.
    if (item->owner != nullptr && item->owner != owner) {
        scriptPredefinedError(program, "add_mult_objs_to_inven", 3);
        debugPrint(" Item was already attached to something else!");
        return;
    }
    // A negative count becomes 1 and one above 99999 becomes 99999, both logged. A count of 0
    // passes unchanged to itemAdd.
    if (count < 0 || count > 99999) {
        scriptRefusedArgument(program, "count %d, clamped", count);
        count = count < 0 ? 1 : 99999;
    }
    if (itemAdd(owner, item, count) == 0) {
        takeOffMap(item);
    }
}

static void opRemoveObjectFromInventory(Program *program)
{
    Object *item = popObject(program);
    Object *owner = popObject(program);
    if (owner == nullptr || item == nullptr) {
        return;
    }
    // The hand and worn bits are read before the removal, since they belong to the item's time in
    // the inventory and the look of the critter is corrected from them afterwards.
    int held = (int)(item->flags & ITEM_HELD_BITS);
    if (itemRemove(owner, item, 1) == 0) {
        putOnHexOne(item);
        // An item that was just carried changes neither art nor armour class, so the correction is
        // left out for it.
        if (held != 0) {
            _correctFidForRemovedItem(owner, item, held);
        }
    }
}

static void opRemoveMultipleObjectsFromInventory(Program *program)
{
    int count = programStackPopInteger(program);
    Object *item = popObject(program);
    Object *owner = popObject(program);
    if (owner == nullptr || item == nullptr) {
        scriptPredefinedError(program, "rm_mult_objs_from_inven", 1);
        programStackPushInteger(program, 0);
        return;
    }
    int quantity = itemGetQuantity(owner, item);
    // Limits the count to what is there: 7 asked of 3 takes 3, with a log line. The number that is
    // pushed tells the script how many it was.
    int removed = count < quantity ? count : quantity;
    if (count <= 0 || count > quantity) {
        scriptRefusedArgument(program, "count %d of %d", count, quantity);
    }
    // A negative count would grow the stack it takes from.
    if (removed <= 0) {
        programStackPushInteger(program, 0);
        return;
    }
    bool held = (item->flags & ITEM_HELD_BITS) != 0;
    if (itemRemove(owner, item, removed) == 0) {
        _obj_connect(item, 1, 0, nullptr);
        // The version without a count corrects the critter's look through
        // _correctFidForRemovedItem; here just the player's item display is brought up to date.
        if (held && owner == gDude) {
            refreshPlayerItems();
        }
    }
    programStackPushInteger(program, removed);
}

static void opMoveObjectInventoryToObject(Program *program)
{
    Object *to = popObject(program);
    Object *from = popObject(program);
    if (from == nullptr || to == nullptr) {
        scriptPredefinedError(program, "move_obj_inven_to_obj", 1);
        return;
    }
    // The player's armour is noted before the move, because afterwards he no longer has it, and
    // his armour class is then adjusted from that armour to none.
    if (from == gDude) {
        Object *armor = critterGetArmor(from);
        itemMoveAll(from, to);
        if (armor != nullptr) {
            _adjust_ac(from, armor, nullptr);
        }
        _proto_dude_update_gender();
        refreshPlayerItems();
        return;
    }
    // For anyone else the item in the right hand is put away first. Its flags still show the hand
    // at this point, and the critter's art is made to match before the inventory empties.
    Object *right = critterGetItem2(from);
    if (right != nullptr) {
        _correctFidForRemovedItem(from, right, (int)(right->flags & ITEM_HAND_BITS));
    }
    itemMoveAll(from, to);
}

static void opObjectCarryingObjectByPid(Program *program)
{
    int pid = programStackPopInteger(program);
    Object *owner = popObject(program);
    if (owner == nullptr) {
        scriptPredefinedError(program, "obj_carrying_pid_obj", 1);
        programStackPushObject(program, nullptr);
        return;
    }
    programStackPushObject(program, objectGetCarriedObjectByPid(owner, pid));
}

static void opObjectIsCarryingObjectWithPid(Program *program)
{
    int pid = programStackPopInteger(program);
    Object *owner = popObject(program);
    if (owner == nullptr) {
        scriptPredefinedError(program, "obj_is_carrying_obj_pid", 1);
        programStackPushInteger(program, 0);
        return;
    }
    // Pushes the quantity and not just 1, so a script can use the answer as a test or as a number.
    programStackPushInteger(program, objectGetCarriedQuantityByPid(owner, pid));
}

// The slot decides the type of the result: 0 is the armour, 1 the right hand and 2 the left hand,
// each pushing an object or null, while -2 pushes the length of the inventory as an integer. A bad
// critter or slot pushes the integer 0, which also reads as the null object.
static void opCritterGetInventoryObject(Program *program)
{
    int slot = programStackPopInteger(program);
    Object *critter = popObject(program);
    if (critter == nullptr || !objectIsCritter(critter)) {
        scriptPredefinedError(program, "critter_inven_obj", 3);
        debugPrint(" Not a critter!");
        programStackPushInteger(program, 0);
        return;
    }
    bool isDude = critter == gDude;
    switch (slot) {
        case 0:
            programStackPushObject(program, critterGetArmor(critter));
            break;
        case 1:
            // For the player a hand answers just while it is the selected one. With the left hand
            // selected, slot 1 is null even if the right hand holds something. Other critters
            // answer for both hands.
            programStackPushObject(program,
                !isDude || interfaceGetCurrentHand() == 1 ? critterGetItem2(critter) : nullptr);
            break;
        case 2:
            programStackPushObject(program,
                !isDude || interfaceGetCurrentHand() == 0 ? critterGetItem1(critter) : nullptr);
            break;
        case -2:
            programStackPushInteger(program, critter->data.inventory.length);
            break;
        default:
            scriptError(
                "script error: %s: Error in critter_inven_obj -- wrong type!", program->name);
            programStackPushInteger(program, 0);
            break;
    }
}

static void _op_inven_cmds(Program *program)
{
    int index = programStackPopInteger(program);
    int command = programStackPopInteger(program);
    Object *owner = popObject(program);
    if (owner == nullptr) {
        scriptPredefinedError(program, "inven_cmds", 1);
        programStackPushObject(program, nullptr);
        return;
    }
    // Command 13, the item at an index, is the one command there is. Any other is logged and gives
    // the null object.
    if (command != 13) {
        scriptRefusedArgument(program, "command %d", command);
        programStackPushObject(program, nullptr);
        return;
    }
    Object *item = _inven_index_ptr(owner, index);
    if (item == nullptr) {
        scriptRefusedArgument(program, "inventory index %d", index);
    }
    programStackPushObject(program, item);
}

static int handOf(Object *critter)
{
    // The player's hand is whichever the interface has selected, 0 for left and 1 for right. All
    // other critters use the right one.
    return critter == gDude ? interfaceGetCurrentHand() : 1;
}

static void opWieldItem(Program *program)
{
    Object *item = popObject(program);
    Object *critter = popObject(program);
    if (critter == nullptr || item == nullptr) {
        scriptPredefinedError(program, "wield_obj_critter", 1);
        return;
    }
    if (!objectIsCritter(critter)) {
        scriptPredefinedError(program, "wield_obj_critter", 3);
        debugPrint(" Only works for critters!  ERROR ERROR ERROR!");
        return;
    }
    bool isDude = critter == gDude;
    bool armorChange = isDude && itemGetType(item) == ITEM_TYPE_ARMOR;
    // The armour worn until now has to be read before _inven_wield replaces it, as the adjustment
    // below needs both the old and the new one.
    Object *oldArmor = armorChange ? critterGetArmor(critter) : nullptr;
    if (_inven_wield(critter, item, handOf(critter)) == -1) {
        scriptPredefinedError(program, "wield_obj_critter", 3);
        debugPrint(" inven_wield failed!  ERROR ERROR ERROR!");
        return;
    }
    if (isDude) {
        // Armour on the player changes the armour class and its display. A weapon leaves both
        // alone, and just the item display is refreshed.
        if (armorChange) {
            _adjust_ac(critter, oldArmor, item);
            interfaceRenderArmorClass(false);
        }
        refreshPlayerItems();
    }
}

static void _op_inven_unwield(Program *program)
{
    // The opcode has no argument and works on the script's own self. The recorded pointer is
    // tested for being live before anything is read through it.
    Object *self = scriptSelfObject(program);
    if (self == nullptr || !objectIsLive(self)) {
        scriptPredefinedError(program, "inven_unwield", 1);
        return;
    }
    _inven_unwield(self, handOf(self));
}

static void opItemCapsTotal(Program *program)
{
    pushObjectField(
        program, "item_caps_total", 0, [](Object *object) { return itemGetTotalCaps(object); });
}

static void opItemCapsAdjust(Program *program)
{
    int amount = programStackPopInteger(program);
    Object *owner = popObject(program);
    if (owner == nullptr) {
        scriptPredefinedError(program, "item_caps_adjust", 1);
        programStackPushInteger(program, -1);
        return;
    }
    int result = itemCapsAdjust(owner, amount);
    // A refused amount is logged, and the -1 goes to the script as well, so the script can tell
    // that the amount was not applied.
    if (result == -1) {
        scriptRefusedArgument(program, "amount %d", amount);
    }
    programStackPushInteger(program, result);
}

// The calling script's target, for the handlers that act through it; null after logging.
static Object *scriptTargetFor(Program *program, const char *opName)
{
    Script *script = scriptForProgram(program);
    if (script == nullptr) {
        scriptPredefinedError(program, opName, 2);
        return nullptr;
    }
    // The target may have been destroyed since the script record was filled in, and then counts as
    // missing.
    Object *target = liveObjectOrNull(script->target);
    if (target == nullptr) {
        scriptPredefinedError(program, opName, 1);
    }
    return target;
}

static void opPickup(Program *program)
{
    Object *item = popObject(program);
    if (item == nullptr) {
        return;
    }
    Object *target = scriptTargetFor(program, "pickup_obj");
    if (target != nullptr) {
        // The one who picks the item up is the script's target and not its self. opDrop works the
        // same way with the target as the one who drops.
        actionPickUp(target, item);
    }
}

static void opDrop(Program *program)
{
    Object *item = popObject(program);
    if (item == nullptr) {
        return;
    }
    Object *target = scriptTargetFor(program, "drop_obj");
    if (target != nullptr) {
        _obj_drop(target, item);
    }
}

static void opUseObject(Program *program)
{
    Object *object = popObject(program);
    Script *script = scriptForProgram(program);
    Object *target = script != nullptr ? liveObjectOrNull(script->target) : nullptr;
    if (object == nullptr || target == nullptr) {
        scriptPredefinedError(program, "use_obj", 1);
        return;
    }
    // scriptGetSelf is used and not the recorded self, because a spatial script may have none and
    // this call makes a marker for it.
    Object *self = liveObjectOrNull(scriptGetSelf(program));
    if (self != nullptr && objectIsCritter(self)) {
        // With a critter as the self, the script's target is sent to use the object as an action.
        // A self of another kind uses the object directly, without the target taking part.
        _action_use_an_object(target, object);
    } else if (self != nullptr) {
        _obj_use(self, object);
    }
}

static void opUseObjectOnObject(Program *program)
{
    Object *target = popObject(program);
    Object *item = popObject(program);
    Script *script = scriptForProgram(program);
    // A self is asked for just when the program has a script record. Without one the null leads to
    // the same log line as a missing item or target.
    Object *self = script != nullptr ? liveObjectOrNull(scriptGetSelf(program)) : nullptr;
    if (item == nullptr || target == nullptr || self == nullptr) {
        scriptPredefinedError(program, "use_obj_on_obj", 1);
        return;
    }
    // A critter carries the use out as an action, while any other self applies the item at once.
    if (objectIsCritter(self)) {
        _action_use_an_item_on_object(self, target, item);
    } else {
        _obj_use_item_on(self, target, item);
    }
}

// One body serves the four opcodes for opening, closing, locking and unlocking. The operation is a
// template argument and its result is dropped, since these opcodes push nothing.
template <int (*Operation)(Object *)> static void lockOperation(Program *program, const char *name)
{
    Object *object = popObject(program);
    if (object == nullptr) {
        scriptPredefinedError(program, name, 1);
        return;
    }
    Operation(object);
}

static void opObjectOpen(Program *program)
{
    lockOperation<objectOpen>(program, "obj_open");
}

static void opObjectClose(Program *program)
{
    lockOperation<objectClose>(program, "obj_close");
}

static void opObjectLock(Program *program)
{
    lockOperation<objectLock>(program, "obj_lock");
}

static void opObjectUnlock(Program *program)
{
    lockOperation<objectUnlock>(program, "obj_unlock");
}

static void opJamLock(Program *program)
{
    Object *object = popObject(program);
    // A null object is passed over without a log line, unlike in the four lock opcodes above.
    if (object != nullptr) {
        objectJamLock(object);
    }
}

static void opObjectIsOpen(Program *program)
{
    // Turns whatever non-zero answer objectIsOpen gives into 1, so scripts can compare the result
    // with 1.
    pushObjectField(program, "obj_is_open", 0,
        [](Object *object) { return objectIsOpen(object) != 0 ? 1 : 0; });
}

static void opObjectIsLocked(Program *program)
{
    pushObjectField(program, "obj_is_locked", 0,
        [](Object *object) { return objectIsLocked(object) != 0 ? 1 : 0; });
}

// -------------------------------------------------------------------------------------------
// Critters, stats, skills, traits, perks and rolls.

static void opGetCritterStat(Program *program)
{
    int stat = programStackPopInteger(program);
    // The check writes the log line and no more. The stat is still passed to critterGetStat, and
    // the object is popped inside pushObjectField after it.
    scriptCheckIndex(program, "stat", stat, STAT_COUNT);
    pushObjectField(program, "get_critter_stat", -1,
        [stat](Object *object) { return critterGetStat(object, stat); });
}

// Adds an amount to one of the player's base stats. Scripts cannot change anyone else's stats
// here; that and a failed set both push -1, and success pushes 0.
static void opSetCritterStat(Program *program)
{
    int amount = programStackPopInteger(program);
    int stat = programStackPopInteger(program);
    Object *object = popObject(program);
    if (object == nullptr) {
        scriptPredefinedError(program, "set_critter_stat", 1);
        programStackPushInteger(program, -1);
        return;
    }
    if (object != gDude) {
        scriptPredefinedError(program, "set_critter_stat", 3);
        debugPrint(" Can't modify anyone except obj_dude!");
        programStackPushInteger(program, -1);
        return;
    }
    scriptCheckIndex(program, "stat", stat, STAT_COUNT);
    // The sum is made in 64 bits. A base of 5 and an amount of 3 give 8, while an amount near the
    // top of the int range gives a sum that no int holds and is refused before critterSetBaseStat
    // is called.
    int64_t value = (int64_t)critterGetBaseStatWithTraitModifier(object, stat) + amount;
    bool set =
        value >= INT_MIN && value <= INT_MAX && critterSetBaseStat(object, stat, (int)value) == 0;
    // A stat outside the table was logged just above, so this line covers a real stat with a value
    // that was not taken.
    if (!set && stat >= 0 && stat < STAT_COUNT) {
        scriptRefusedArgument(program, "stat %d set to %lld", stat, (long long)value);
    }
    programStackPushInteger(program, set ? 0 : -1);
}

static void opGetPcStat(Program *program)
{
    int pcStat = programStackPopInteger(program);
    scriptCheckIndex(program, "pc stat", pcStat, PC_STAT_COUNT);
    programStackPushInteger(program, pcGetStat(pcStat));
}

static void opGiveExpPoints(Program *program)
{
    int points = programStackPopInteger(program);
    int gained = 0;
    if (pcAddExperience(points, &gained) != 0) {
        scriptError("\nScript Error: %s: op_give_exp_points: stat_pc_set failed", program->name);
        return;
    }
    // A learning bonus only adds: less than asked is the experience range's clamp.
    if ((points > 0 && gained < points) || (points < 0 && gained > points)) {
        scriptRefusedArgument(program, "experience %d, clamped", points);
    }
}

static void opHasSkill(Program *program)
{
    int skill = programStackPopInteger(program);
    scriptCheckIndex(program, "skill", skill, SKILL_COUNT);
    // Objects that are not critters have no skills and answer 0 without reaching skillGetValue.
    pushObjectField(program, "has_skill", 0, [skill](Object *object) {
        return objectIsCritter(object) ? skillGetValue(object, skill) : 0;
    });
}

static void opUsingSkill(Program *program)
{
    int skill = programStackPopInteger(program);
    scriptCheckIndex(program, "skill", skill, SKILL_COUNT);
    Object *object = popObject(program);
    // Sneaking by the player is the one case that can answer 1. For any other skill or critter the
    // answer is 0.
    programStackPushInteger(
        program, skill == SKILL_SNEAK && object == gDude && dudeHasState(0) ? 1 : 0);
}

static void opRollVsSkill(Program *program)
{
    int modifier = programStackPopInteger(program);
    int skill = programStackPopInteger(program);
    scriptCheckIndex(program, "skill", skill, SKILL_COUNT);
    Object *object = popObject(program);
    if (object == nullptr) {
        scriptPredefinedError(program, "roll_vs_skill", 1);
        programStackPushInteger(program, 0);
        return;
    }
    Script *script = scriptForProgram(program);
    if (!objectIsCritter(object) || script == nullptr) {
        programStackPushInteger(program, 0);
        return;
    }
    // The roll also writes how far it went into the script's record, where opHowMuch reads it.
    // That is why a script record is needed, and without one the answer is 0 and no roll is made.
    programStackPushInteger(program, skillRoll(object, skill, modifier, &(script->howMuch)));
}

static void opDoCheck(Program *program)
{
    int modifier = programStackPopInteger(program);
    int stat = programStackPopInteger(program);
    Object *object = popObject(program);
    if (object == nullptr) {
        scriptPredefinedError(program, "do_check", 1);
        programStackPushInteger(program, 0);
        return;
    }
    Script *script = scriptForProgram(program);
    if (script == nullptr) {
        programStackPushInteger(program, 0);
        return;
    }
    // Just the stats 0 to 6 can be rolled against, a narrower range than opGetCritterStat allows.
    if (stat < 0 || stat > 6) {
        scriptError("\nScript Error: %s: op_do_check: Stat out of range", program->name);
        programStackPushInteger(program, 0);
        return;
    }
    // Far past any stat the roll's outcome is the same, and the sum cannot overflow.
    if (modifier < -ROLL_MODIFIER_LIMIT || modifier > ROLL_MODIFIER_LIMIT) {
        scriptRefusedArgument(program, "modifier %d, clamped", modifier);
        modifier = modifier < 0 ? -ROLL_MODIFIER_LIMIT : ROLL_MODIFIER_LIMIT;
    }
    programStackPushInteger(program, statRoll(object, stat, modifier, &(script->howMuch)));
}

static void opSuccess(Program *program)
{
    int roll = programStackPopInteger(program);
    // Read together with the table in opCritical this gives the meaning of a roll: 0 is a critical
    // failure, 1 a failure, 2 a success and 3 a critical success. A number outside the table
    // pushes -1, which a script sees as neither yes nor no.
    static const int results[4] = { 0, 0, 1, 1 };
    scriptCheckIndex(program, "roll", roll, 4);
    programStackPushInteger(program, roll >= 0 && roll < 4 ? results[roll] : -1);
}

static void opCritical(Program *program)
{
    int roll = programStackPopInteger(program);
    static const int results[4] = { 1, 0, 0, 1 };
    scriptCheckIndex(program, "roll", roll, 4);
    programStackPushInteger(program, roll >= 0 && roll < 4 ? results[roll] : -1);
}

static void opRandom(Program *program)
{
    int max = programStackPopInteger(program);
    int min = programStackPopInteger(program);
    // A recording must replay the same: no draw while one records or plays.
    if ((vcrGetState() & ~VCR_STATE_STOP_REQUESTED) == VCR_STATE_TURNED_OFF) {
        programStackPushInteger(program, randomBetween(min, max));
    } else {
        // While a recording is made or played, the middle of the range stands in for the draw: 1
        // to 10 gives 1 + 9 / 2 = 5. The width is taken in 64 bits because max - min can exceed an
        // int.
        programStackPushInteger(program, (int)(min + ((int64_t)max - min) / 2));
    }
}

static void opRollDice(Program *program)
{
    programStackPopInteger(program);
    programStackPopInteger(program);
    scriptPredefinedError(program, "roll_dice", 0);
    programStackPushInteger(program, 0);
}

static void opSkillContest(Program *program)
{
    programStackPopInteger(program);
    programStackPopInteger(program);
    programStackPopInteger(program);
    scriptPredefinedError(program, "skill_contest", 0);
    programStackPushInteger(program, 0);
}

static void opReactionInfluence(Program *program)
{
    // The three arguments are taken off the stack though the result does not depend on them. Left
    // there, they would be read by later opcodes as their own.
    programStackPopInteger(program);
    programStackPopInteger(program);
    programStackPopInteger(program);
    programStackPushInteger(program, _reaction_influence_());
}

// Answers questions about an object that are not perks or traits of character. The two codes that
// read data.critter give 0 for other kinds of object; the remaining ones work for any object, and
// an unknown code gives 0 without a log line.
static int objectTrait(Object *object, int which)
{
    bool critter = objectIsCritter(object);
    switch (which) {
        case 5:
            return critter ? object->data.critter.aiPacket : 0;
        case 6:
            return critter ? object->data.critter.team : 0;
        case 10:
            return object->rotation;
        case 666:
            // The flag is turned round: 1 means the object can be seen.
            return (object->flags & OBJECT_HIDDEN) == 0 ? 1 : 0;
        case 669:
            return objectGetInventoryWeight(object);
        default:
            return 0;
    }
}

static void opHasTrait(Program *program)
{
    int which = programStackPopInteger(program);
    Object *object = popObject(program);
    int kind = programStackPopInteger(program);
    if (object == nullptr) {
        scriptPredefinedError(program, "has_trait", 1);
        programStackPushInteger(program, 0);
        return;
    }
    int result = 0;
    // Kind 0 asks for the rank of a perk, kind 1 for a property through objectTrait, and kind 2
    // for a character trait. An error in any of them leaves the result at 0.
    switch (kind) {
        case 0:
            if (which >= PERK_COUNT) {
                scriptError("\nScript Error: %s: op_has_trait: Perk out of range", program->name);
            } else if (which >= 0) {
                result = perkGetRank(object, which);
            } else {
                scriptRefusedArgument(program, "perk %d", which);
            }
            break;
        case 1:
            result = objectTrait(object, which);
            break;
        case 2:
            if (which > 15) {
                scriptError("\nScript Error: %s: op_has_trait: Trait out of range", program->name);
            } else {
                // traitIsSelected is asked by trait number alone, so the object plays no part in
                // the answer.
                result = traitIsSelected(which) ? 1 : 0;
            }
            break;
        default:
            scriptError("\nScript Error: %s: op_has_trait: Trait out of range", program->name);
            break;
    }
    programStackPushInteger(program, result);
}

static void addPerkRank(Program *program, Object *critter, int perk, int value)
{
    const char *perkName = perkGetName(perk);
    const char *critterName = objectGetName(critter);
    // A perk number without a name, or an object without one, would hand null to "%s"; an empty
    // text is printed instead.
    debugPrint("\nintextra::critter_add_trait: Adding Perk %s to %s",
        perkName != nullptr ? perkName : "", critterName != nullptr ? critterName : "");
    // The value gives a direction and not an amount: below 1 takes away one rank, and anything
    // else adds one, so 3 adds a single rank just as 1 does.
    if (value < 1) {
        if (perkRemove(critter, perk) != 0) {
            scriptError("\nScript Error: %s: op_critter_add_trait: per_sub failed", program->name);
            debugPrint("Perk: %d", perk);
        }
    } else if (perkAddForce(critter, perk) != 0) {
        scriptError(
            "\nScript Error: %s: op_critter_add_trait: perk_add_force failed", program->name);
        debugPrint("Perk: %d", perk);
    }
    if (critter == gDude) {
        interfaceRenderHitPoints(true);
    }
}

// Changes a perk, an AI packet or a team of a critter. The opcode pushes -1 on every path, success
// included, so scripts cannot tell from the result what happened.
static void opCritterAddTrait(Program *program)
{
    int value = programStackPopInteger(program);
    int which = programStackPopInteger(program);
    int kind = programStackPopInteger(program);
    Object *object = popObject(program);
    if (object == nullptr) {
        scriptPredefinedError(program, "critter_add_trait", 1);
    } else if (objectIsCritter(object)) {
        if (kind == 0) {
            addPerkRank(program, object, which, value);
        } else if (kind == 1) {
            if (which == 5) {
                // A team is changed with more care than the AI packet: party members keep theirs,
                // a critter already on that team is left alone, and nothing is changed while a
                // game is loading.
                critterSetAiPacket(object, value);
            } else if (which == 6 && !objectIsPartyMember(object)
                && object->data.critter.team != value && !_isLoadingGame()) {
                critterSetTeam(object, value);
            }
        } else {
            scriptError(
                "\nScript Error: %s: op_critter_add_trait: Trait out of range", program->name);
        }
    }
    programStackPushInteger(program, -1);
}

static void opCritterRemoveTrait(Program *program)
{
    // The value argument has no use in a removal but must come off the stack before the others.
    programStackPopInteger(program);
    int which = programStackPopInteger(program);
    int kind = programStackPopInteger(program);
    Object *object = popObject(program);
    if (object == nullptr) {
        scriptPredefinedError(program, "critter_rm_trait", 1);
    } else if (objectIsCritter(object)) {
        if (kind == 0) {
            scriptCheckIndex(program, "perk", which, PERK_COUNT);
            // Takes ranks away one at a time until none is left. The break on a failed removal is
            // needed, because the rank would then stay above 0 and the loop would not end.
            while (perkGetRank(object, which) > 0) {
                if (perkRemove(object, which) != 0) {
                    debugPrint("\nScript Error: op_critter_rm_trait: perk_sub failed");
                    break;
                }
            }
        } else {
            scriptError(
                "\nScript Error: %s: op_critter_rm_trait: Trait out of range", program->name);
        }
    }
    programStackPushInteger(program, -1);
}

static void opCritterModifySkill(Program *program)
{
    int points = programStackPopInteger(program);
    int skill = programStackPopInteger(program);
    Object *object = popObject(program);
    if (object == nullptr || points == 0) {
        scriptPredefinedError(program, "critter_mod_skill", 1);
    } else if (objectIsCritter(object)) {
        if (object != gDude) {
            scriptPredefinedError(program, "critter_mod_skill", 3);
            debugPrint(" Can't modify anyone except obj_dude!");
        } else {
            scriptCheckIndex(program, "skill", skill, SKILL_COUNT);
            // Widened before the sign is turned, since the lowest int has no positive counterpart
            // in 32 bits.
            int64_t steps = points < 0 ? -(int64_t)points : points;
            if (skillIsTagged(skill)) {
                // A tagged skill takes half as many steps: 10 points make 5 steps, and a single
                // point makes none.
                steps /= 2;
            }
            // A refused step means the skill is at its bound: a huge count ends there.
            for (int64_t step = 0; step < steps; step++) {
                int result =
                    points > 0 ? skillAddForce(object, skill) : skillSubForce(object, skill);
                if (result != 0) {
                    break;
                }
            }
            redrawPlayerItemsWithActions(false);
        }
    }
    programStackPushInteger(program, 0);
}

static void opCritterHeal(Program *program)
{
    int amount = programStackPopInteger(program);
    Object *object = popObject(program);
    if (object == nullptr) {
        scriptPredefinedError(program, "critter_heal", 1);
        programStackPushInteger(program, -1);
        return;
    }
    int result = critterAdjustHitPoints(object, amount);
    // The player's hit points are shown in the interface and are drawn again even if the
    // adjustment reported a failure.
    if (object == gDude) {
        interfaceRenderHitPoints(true);
    }
    programStackPushInteger(program, result);
}

static void opCritterInjure(Program *program)
{
    int flags = programStackPopInteger(program);
    Object *object = popObject(program);
    if (object == nullptr) {
        scriptPredefinedError(program, "critter_injure", 1);
        return;
    }
    // The results word is a critter's: on other objects the same place holds item data.
    if (!objectIsCritter(object)) {
        return;
    }
    // A script reaches bits 2 to 6 of the results word alone. Bit 0x02, which setLying keeps, and
    // bit 0x01 pass through unchanged whatever the script gives.
    int bits = flags & 0x7C;
    // Bit 0x800000 in the argument turns setting into clearing: 0x04 sets that bit in the results,
    // and 0x800004 takes it away.
    if ((flags & 0x800000) != 0) {
        object->data.critter.results &= ~bits;
    } else {
        object->data.critter.results |= bits;
    }
    // Either of the two bits in 0x30 calls for a new item display for the player. The test looks
    // at the bits named by the script, so it holds for setting and clearing alike.
    if (object == gDude && (bits & 0x30) != 0) {
        redrawPlayerItemsWithActions(true);
    }
}

static void opPoison(Program *program)
{
    int amount = programStackPopInteger(program);
    Object *object = popObject(program);
    if (object == nullptr) {
        scriptPredefinedError(program, "poison", 1);
        return;
    }
    if (critterAdjustPoison(object, amount) != 0) {
        debugPrint("\nScript Error: poison: adjust failed!");
    }
}

static void opGetPoison(Program *program)
{
    Object *object = popObject(program);
    if (object == nullptr) {
        scriptPredefinedError(program, "get_poison", 1);
        programStackPushInteger(program, 0);
        return;
    }
    // The two ways to get 0 are logged differently: a null object through the fixed reasons,
    // another kind of object with a line of its own.
    if (!objectIsCritter(object)) {
        debugPrint("\nScript Error: get_poison: who is not a critter!");
        programStackPushInteger(program, 0);
        return;
    }
    programStackPushInteger(program, critterGetPoison(object));
}

static void opRadiationIncrease(Program *program)
{
    int amount = programStackPopInteger(program);
    Object *object = popObject(program);
    if (object == nullptr) {
        scriptPredefinedError(program, "radiation_inc", 1);
        return;
    }
    critterAdjustRadiation(object, amount);
}

static void opRadiationDecrease(Program *program)
{
    int amount = programStackPopInteger(program);
    Object *object = popObject(program);
    if (object == nullptr) {
        scriptPredefinedError(program, "radiation_dec", 1);
        return;
    }
    // The lowest int cannot be negated, so it becomes the largest decrease an int can hold.
    int decrease = amount == INT_MIN ? INT_MAX : -amount;
    // If the level already reads below 0, nothing more is taken off and the adjustment is made
    // with 0.
    critterAdjustRadiation(object, critterGetRadiation(object) < 0 ? 0 : decrease);
}

static void opGetCritterState(Program *program)
{
    Object *object = popObject(program);
    // A null object and one that is not a critter answer 1, the same number as a dead critter.
    if (object == nullptr || !objectIsCritter(object)) {
        scriptPredefinedError(program, "critter_state", 1);
        programStackPushInteger(program, 1);
        return;
    }
    int state;
    // An active critter answers with bits 2 to 6 of its results, plus 2 if its art shows it lying
    // down: bit 0x04 set and animation 48 give 6. A critter that is not active answers 1 when dead
    // and 2 otherwise.
    if (critterIsActive(object)) {
        state = object->data.critter.results & 0x7C;
        int animation = fidGetAnimation(object->fid);
        if (animation == ANIM_FALL_BACK_SF || animation == ANIM_FALL_FRONT_SF) {
            state |= 2;
        }
    } else {
        state = critterIsDead(object) ? 1 : 2;
    }
    programStackPushInteger(program, state);
}

static void opKillCritter(Program *program)
{
    int animation = programStackPopInteger(program);
    Object *object = popObject(program);
    if (object == nullptr) {
        scriptPredefinedError(program, "kill_critter", 1);
        return;
    }
    if (_isLoadingGame()) {
        debugPrint("\nError: attempt to destroy critter in load/save-game: %s!", program->name);
        return;
    }
    ProgramBusy busy(program);
    scriptCheckIndex(program, "death animation", animation, ANIMATION_COUNT);
    // Whether the object is the script's own self is settled before the kill, as the kill may
    // change the script's record.
    bool isSelf = object == scriptSelfObject(program);
    // The order counts: running animations are dropped so they cannot go on with the dead critter,
    // then combat lets go of it, and then it is killed.
    reg_anim_clear(object);
    _combat_delete_critter(object);
    critterKill(object, animation, true);
    if (isSelf) {
        program->flags |= PROGRAM_STOP_ON_SELF;
    }
}

// Picks the death animation for one critter. Modes 48 to 63 name it outright, mode 1 deals out the
// list in turn, and anything else is the plain fall. The position in the list belongs to the
// caller, so each run of opKillCritterType begins at the start.
static int killTypeAnimation(Object *critter, int mode, int *next)
{
    if (mode >= 48 && mode <= 63) {
        return mode;
    }
    if (mode != 1) {
        return ANIM_FALL_BACK_SF;
    }
    // The first critter gets 62, the second 51, and the twelfth 62 again. The position moves on
    // even when the animation is turned down below.
    int animation = gKillCritterTypeAnimations[*next];
    *next = (*next + 1) % 11;
    int fid = buildFid(OBJ_TYPE_CRITTER, critter->fid & FID_INDEX_MASK, animation,
        fidGetWeaponCode(critter->fid), critter->rotation + 1);
    // The chosen animation is used just with a violence level above 2 and art for this critter;
    // otherwise the critter falls plainly, which keeps it from being shown with missing art.
    if (settings.preferences.violence_level > 2 && artExists(fid)) {
        return animation;
    }
    return ANIM_FALL_BACK_SF;
}

// Kills or removes every standing, visible critter of one prototype. Mode 0 destroys the objects
// outright, other modes leave a body with a death animation.
static void opKillCritterType(Program *program)
{
    int mode = programStackPopInteger(program);
    int pid = programStackPopInteger(program);
    if (_isLoadingGame()) {
        debugPrint("\nError: attempt to destroy critter in load/save-game: %s!", program->name);
        return;
    }
    ProgramBusy busy(program);
    // Other modes fall back to the plain fall.
    if (mode < 0 || (mode > 1 && (mode < ANIM_FALL_BACK_SF || mode >= 64))) {
        scriptRefusedArgument(program, "death animation %d", mode);
    }

    Object *previous = nullptr;
    int handled = 0;
    int next = 0;
    Object *object = objectFindFirst();
    // After each kill the search starts again from the first object, because the kill changes the
    // object lists that objectFindNext would walk. It ends because a handled critter is either
    // gone or fails the test below through its animation or its death.
    while (object != nullptr) {
        if (fidGetAnimation(object->fid) >= ANIM_STANDING_LIMIT
            || (object->flags & OBJECT_HIDDEN) != 0 || object->pid != pid
            || critterIsDead(object)) {
            object = objectFindNext();
            continue;
        }
        // Meeting the same object twice in a row means the kill had no effect. The count is the
        // second brake: handled passes 200 after 201 kills, and the next match ends the run with a
        // log line.
        if (object == previous || handled > KILL_TYPE_LIMIT) {
            scriptPredefinedError(program, "kill_critter_type", 3);
            debugPrint(" Infinite loop destroying critters!");
            return;
        }
        reg_anim_clear(object);
        if (mode == 0) {
            reg_anim_clear(object);
            Rect rect;
            if (objectDestroy(object, &rect) == 0) {
                tileWindowRefreshRect(&rect, gElevation);
            }
        } else {
            _combat_delete_critter(object);
            critterKill(object, killTypeAnimation(object, mode, &next), true);
        }
        handled++;
        // opGetDaysSinceLastVisit counts from this time stamp.
        gMapHeader.lastVisitTime = gameTimeGetTime();
        previous = object;
        object = objectFindFirst();
    }
}

// Damages a critter by an exact amount, which is why the amount is passed as both the lower and
// the upper bound. The blow is aimed at the critter's hex and elevation, not at its pointer.
static void opCritterDamage(Program *program)
{
    ProgramBusy busy(program);
    int type = programStackPopInteger(program);
    int amount = programStackPopInteger(program);
    Object *object = popObject(program);
    if (object == nullptr) {
        scriptPredefinedError(program, "critter_damage", 1);
        return;
    }
    if (!objectIsCritter(object)) {
        scriptPredefinedError(program, "critter_damage", 3);
        debugPrint(" Can't call on non-critters!");
        return;
    }
    // The type argument carries two flags above the damage type. For 0x206 the type is 6 and 0x200
    // is set, so the next to last argument of actionDamage is false; 0x100 is not set, so the last
    // one is false too.
    int damageType = type & ~0x300;
    // The damage tables have seven rows.
    if (damageType < 0 || damageType > 6) {
        scriptError(
            "\nScript Error: %s: op_critter_dmg: bad damage type %d", program->name, damageType);
        return;
    }
    // -1 can stand in this field in place of an object. It is made null first, so nothing that
    // follows takes it for an address.
    if (object->data.critter.whoHitMe == (Object *)(intptr_t)-1) {
        object->data.critter.whoHitMe = nullptr;
    }
    // Read before the damage, which may kill the critter and change the script's record with it.
    bool isSelf = object == scriptSelfObject(program);
    actionDamage(object->tile, object->elevation, amount, amount, damageType, (type & 0x200) == 0,
        (type & 0x100) != 0);
    if (isSelf) {
        program->flags |= PROGRAM_STOP_ON_SELF;
    }
}

static void opCritterAttemptPlacement(Program *program)
{
    int elevation = programStackPopInteger(program);
    int tile = programStackPopInteger(program);
    Object *object = popObject(program);
    if (object == nullptr) {
        scriptPredefinedError(program, "critter_attempt_placement", 1);
        programStackPushInteger(program, -1);
        return;
    }
    if (!scriptTileIsValid(program, tile) || !scriptElevationIsValid(program, elevation)) {
        programStackPushInteger(program, -1);
        return;
    }
    if (elevation != object->elevation && objectIsCritter(object)) {
        _combat_delete_critter(object);
    }
    // The object first goes to hex 0 of the wanted elevation, so the attempt starts with the
    // object on the right elevation. The result pushed is that of the attempt, not of this step.
    objectSetLocation(object, 0, elevation, nullptr);
    programStackPushInteger(program, _obj_attempt_placement(object, tile, elevation, 1));
}

static void opPartyAdd(Program *program)
{
    Object *object = popObject(program);
    if (object == nullptr) {
        scriptPredefinedError(program, "party_add", 1);
        return;
    }
    partyMemberAdd(object);
}

static void opPartyRemove(Program *program)
{
    Object *object = popObject(program);
    if (object == nullptr) {
        scriptPredefinedError(program, "party_remove", 1);
        return;
    }
    partyMemberRemove(object);
}

static void opGetPartyMember(Program *program)
{
    int pid = programStackPopInteger(program);
    programStackPushObject(program, partyMemberFindByPid(pid));
}

// -------------------------------------------------------------------------------------------
// Dialogue and barter.

static bool combatIsRunning()
{
    // Bit 0 of the combat state tells whether a fight is on. The dialogue, animation and combat
    // handlers ask this to decide whether they may act.
    return (gCombatState & 0x01) != 0;
}

static void opGameDialogSystemEnter(Program *program)
{
    Script *script = scriptForProgram(program);
    if (script == nullptr) {
        return;
    }
    Object *self = liveObjectOrNull(script->self);
    // Someone who is dead or knocked out cannot talk, and no dialogue starts during a fight. A
    // self that is not a critter passes, so scripted things can speak as well.
    if (self == nullptr || (objectIsCritter(self) && !critterIsActive(self)) || combatIsRunning()) {
        return;
    }
    // The game may turn the request down. The speaker is set after it was accepted, so a refusal
    // leaves the earlier speaker in place.
    if (gameRequestState(4) == -1) {
        return;
    }
    gGameDialogSpeaker = self;
}

static void opStartGameDialog(Program *program)
{
    int background = programStackPopInteger(program);
    int head = programStackPopInteger(program);
    int mood = programStackPopInteger(program);
    Object *speaker = popObject(program);
    // The first argument of the opcode is not used. It comes off last, and it does so before the
    // early returns below, which keeps the stack right on those paths too.
    programStackPopInteger(program);
    if (combatIsRunning()) {
        return;
    }
    if (speaker == nullptr) {
        scriptPredefinedError(program, "start_gdialog", 1);
        return;
    }

    // Cleared first so that a dialogue without a head does not show the one from an earlier
    // dialogue. It stays -1 when the script passes -1 for the head.
    gGameDialogHeadFid = -1;
    Proto *proto;
    if (objectIsCritter(speaker) && protoGetProto(speaker->pid, &proto) == -1) {
        return;
    }
    if (head != -1) {
        gGameDialogHeadFid = buildFid(OBJ_TYPE_HEAD, head, 0, 0, 0);
    }
    gameDialogSetBackground(background);
    gGameDialogReactionOrFidget = mood;
    // This is the speaker that opGameDialogSystemEnter set, and it is replaced further down. The
    // reaction has to be read from it before that.
    Object *current = liveObjectOrNull(gGameDialogSpeaker);
    if (gGameDialogHeadFid != -1 && current != nullptr) {
        // With a head and a live speaker, the speaker's reaction overrules the mood the script
        // passed: level 0 gives 7, level 1 gives 4 and level 2 gives 1. Without either of them the
        // script's mood stands.
        static const int moods[3] = { 7, 4, 1 };
        int reaction = reactionTranslateValue(reactionGetValue(current));
        if (reaction >= 0 && reaction < 3) {
            gGameDialogReactionOrFidget = moods[reaction];
        }
    }
    Script *script = scriptForProgram(program);
    // The sid and the speaker are in place before _gdialogInitFromScript is called. A program
    // without a script record leaves them at -1 and null.
    gGameDialogSid = script != nullptr ? script->sid : -1;
    gGameDialogSpeaker = script != nullptr ? liveObjectOrNull(script->self) : nullptr;
    _gdialogInitFromScript(gGameDialogHeadFid, gGameDialogReactionOrFidget);
}

static void _op_gsay_start(Program *program)
{
    ProgramBusy busy(program);
    if (_gdialogStart() != 0) {
        // A fatal error leaves the handler at once. The guard above still clears the busy mark on
        // the way out.
        programFatalError("%s", "Error starting dialog.");
    }
}

static void _op_gsay_end(Program *program)
{
    ProgramBusy busy(program);
    _gdialogGo();
}

// The reply of a node: a message number or the text itself.
static void setReply(Program *program, int list, const ProgramValue &message, const char *opName)
{
    if (message.isString()) {
        const char *text = programGetString(program, message.opcode, message.integerValue);
        gameDialogSetTextReply(program, list, text != nullptr ? text : "");
    } else if (message.isInt()) {
        gameDialogSetMessageReply(program, list, message.integerValue);
    } else {
        // The position named in the message depends on the opcode: 0 for gsay_reply and 1 for
        // gsay_message. An object passed as a message ends up here.
        programFatalError("script error: %s: invalid arg %d to %s", program->name,
            strcmp(opName, "gsay_reply") == 0 ? 0 : 1, opName);
    }
}

static void _op_gsay_reply(Program *program)
{
    ProgramBusy busy(program);
    ProgramValue message = programStackPopValue(program);
    int list = programStackPopInteger(program);
    setReply(program, list, message, "gsay_reply");
}

static void _op_gsay_message(Program *program)
{
    ProgramBusy busy(program);
    // The last argument is not used but stands on top of the others, so it has to go first.
    programStackPopInteger(program);
    ProgramValue message = programStackPopValue(program);
    int list = programStackPopInteger(program);
    setReply(program, list, message, "gsay_message");
    // The message gets one option of its own, with no procedure behind it, before it is said. This
    // goes after the reply has been set.
    gameDialogAddMessageOptionWithProcIdentifier(-2, -2, nullptr, 50);
    _gdialogSayMessage();
}

// One option in the form its arguments choose; the fatal lines differ by opcode.
static void addOption(Program *program, int list, const ProgramValue &message,
    const ProgramValue &procedure, int reaction, bool intelligence)
{
    // Both arguments are checked before anything is added, so a fatal error leaves the list of
    // options as it was.
    if (!procedure.isString() && !procedure.isInt()) {
        if (intelligence) {
            programFatalError("script error: %s: invalid arg %d to giq_option", program->name, 3);
        }
        programFatalError("%s", "Invalid arg 3 to sayOption");
    }
    if (!message.isString() && !message.isInt()) {
        programFatalError("script error: %s: invalid arg %d to %s", program->name, 1,
            intelligence ? "giq_option" : "gsay_option");
    }
    // Both texts are copied before the first call: the calls may intern into the same heap.
    std::string procedureName;
    if (procedure.isString()) {
        const char *name = programGetString(program, procedure.opcode, procedure.integerValue);
        procedureName = name != nullptr ? name : "";
    }
    std::string text;
    if (message.isString()) {
        const char *string = programGetString(program, message.opcode, message.integerValue);
        text = string != nullptr ? string : "";
    }
    // The procedure and the message may each be a name or a number, which makes four calls. For
    // the text forms the copies made above are passed; the numbers go straight from the values.
    if (procedure.isString()) {
        if (message.isString()) {
            gameDialogAddTextOptionWithProcIdentifier(
                list, text.c_str(), procedureName.c_str(), reaction);
        } else {
            gameDialogAddMessageOptionWithProcIdentifier(
                list, message.integerValue, procedureName.c_str(), reaction);
        }
    } else if (message.isString()) {
        gameDialogAddTextOptionWithProc(list, text.c_str(), procedure.integerValue, reaction);
    } else {
        gameDialogAddMessageOptionWithProc(
            list, message.integerValue, procedure.integerValue, reaction);
    }
}

static void _op_gsay_option(Program *program)
{
    ProgramBusy busy(program);
    int reaction = programStackPopInteger(program);
    ProgramValue procedure = programStackPopValue(program);
    ProgramValue message = programStackPopValue(program);
    // The pops run from the last argument to the first. The list comes off here, just before the
    // option is added.
    int list = programStackPopInteger(program);
    addOption(program, list, message, procedure, reaction, false);
}

static void _op_giq_option(Program *program)
{
    ProgramBusy busy(program);
    int reaction = programStackPopInteger(program);
    ProgramValue procedure = programStackPopValue(program);
    ProgramValue message = programStackPopValue(program);
    int list = programStackPopInteger(program);
    int test = programStackPopInteger(program);
    // The ranks of perk 49 count on top of the player's intelligence for this test.
    int intelligence = critterGetStat(gDude, STAT_INTELLIGENCE) + perkGetRank(gDude, 49);
    // The sign gives the direction. A test of 4 passes from intelligence 4 upwards, and a test of
    // -3 passes up to intelligence 3. The negation is done in 64 bits because the lowest int has
    // no positive form in 32.
    bool passes = test >= 0 ? intelligence >= test : intelligence <= -(int64_t)test;
    // A player who does not pass is not shown the option, and the script is not told. The
    // arguments were popped beforehand, so the stack is the same either way.
    if (passes) {
        addOption(program, list, message, procedure, reaction, true);
    }
}

static void opEndGameDialog(Program *program)
{
    (void)program;
    // If the dialogue refuses to end, speaker and sid are kept, since it is still going on with
    // them.
    if (_gdialogExitFromScript() != -1) {
        gGameDialogSpeaker = nullptr;
        gGameDialogSid = -1;
    }
}

static void opGameDialogReaction(Program *program)
{
    int reaction = programStackPopInteger(program);
    // The value is stored before the head is told to react, so both hold the same reaction.
    gGameDialogReactionOrFidget = reaction;
    _talk_to_critter_reacts(reaction);
}

static void _op_gdialog_barter(Program *program)
{
    int modifier = programStackPopInteger(program);
    if (gameDialogBarter(modifier) == -1) {
        debugPrint("\nScript Error: gdialog_barter: failed");
    }
}

static void opGameDialogSetBarterMod(Program *program)
{
    gameDialogSetBarterModifier(programStackPopInteger(program));
}

// -------------------------------------------------------------------------------------------
// Animation.

static int fidGetRotationField(int fid)
{
    return (fid >> 28) & 0x07;
}

// The object's FID with another animation; the art type given, the rest kept.
static int fidWithAnimation(Object *object, int type, int animation)
{
    // The index, the weapon code and the rotation field come from the object's present art. The
    // type is a separate argument because the lying poses are asked for as critter art, whatever
    // the object's own type.
    return buildFid(type, object->fid & FID_INDEX_MASK, animation, fidGetWeaponCode(object->fid),
        fidGetRotationField(object->fid));
}

// Registers for obj, with its "obj is NULL" line; nothing while combat runs.
static Object *popAnimationObject(Program *program, const char *opName)
{
    // The test for combat is made by the callers after this pop, so the arguments are off the
    // stack whether or not a fight is on.
    Object *object = popObject(program);
    if (object == nullptr) {
        scriptPredefinedError(program, opName, 1);
    }
    return object;
}

// Brackets a group of animations: code 1 opens it, code 3 closes it, and the registrations a
// script makes in between belong together. Code 2 stops what an object is doing. The second
// argument is a number for code 1, an object for code 2 and unused for code 3.
static void opRegAnimFunc(Program *program)
{
    ProgramValue value = programStackPopValue(program);
    int code = programStackPopInteger(program);
    // Both arguments are popped by now, so returning during combat leaves nothing behind on the
    // stack.
    if (combatIsRunning()) {
        return;
    }
    switch (code) {
        case 1:
            reg_anim_begin(value.integerValue);
            break;
        case 2: {
            // Only an object or the null object: a number is never taken for an address.
            Object *object = programValueObject(value);
            if (object == nullptr) {
                scriptPredefinedError(program, "reg_anim_func", 1);
                break;
            }
            reg_anim_clear(object);
            break;
        }
        case 3:
            reg_anim_end();
            break;
        default:
            scriptRefusedArgument(program, "code %d", code);
            break;
    }
}

static void opRegAnimAnimate(Program *program)
{
    int delay = programStackPopInteger(program);
    int animation = programStackPopInteger(program);
    scriptCheckIndex(program, "animation", animation, ANIMATION_COUNT);
    Object *object = popAnimationObject(program, "reg_anim_animate");
    if (object == nullptr || combatIsRunning()) {
        return;
    }
    // One prototype is left out of this animation at the two lowest violence settings. The script
    // gets no message about it.
    if (animation == 20 && object->pid == 0x0100002F && settings.preferences.violence_level <= 1) {
        return;
    }
    animationRegisterAnimate(object, animation, delay);
}

static void opRegAnimAnimateReverse(Program *program)
{
    int delay = programStackPopInteger(program);
    int animation = programStackPopInteger(program);
    scriptCheckIndex(program, "animation", animation, ANIMATION_COUNT);
    Object *object = popAnimationObject(program, "reg_anim_animate_reverse");
    if (object != nullptr && !combatIsRunning()) {
        animationRegisterAnimateReversed(object, animation, delay);
    }
}

static void opRegAnimAnimateForever(Program *program)
{
    int animation = programStackPopInteger(program);
    scriptCheckIndex(program, "animation", animation, ANIMATION_COUNT);
    Object *object = popAnimationObject(program, "reg_anim_animate_forever");
    if (object != nullptr && !combatIsRunning()) {
        // Here the delay is fixed at -1 and is not an argument of the opcode.
        animationRegisterAnimateForever(object, animation, -1);
    }
}

// Shared by the walking and the running version. The object that moves is the first argument and
// so comes off last.
static void regAnimToObject(Program *program, const char *opName, bool run)
{
    int delay = programStackPopInteger(program);
    Object *destination = popObject(program);
    Object *object = popAnimationObject(program, opName);
    if (object == nullptr || combatIsRunning()) {
        return;
    }
    if (run) {
        animationRegisterRunToObject(object, destination, -1, delay);
    } else {
        animationRegisterMoveToObject(object, destination, -1, delay);
    }
}

static void opRegAnimObjectMoveToObject(Program *program)
{
    regAnimToObject(program, "reg_anim_obj_move_to_obj", false);
}

static void opRegAnimObjectRunToObject(Program *program)
{
    regAnimToObject(program, "reg_anim_obj_run_to_obj", true);
}

static void regAnimToTile(Program *program, const char *opName, bool run)
{
    int delay = programStackPopInteger(program);
    int tile = programStackPopInteger(program);
    Object *object = popAnimationObject(program, opName);
    // The hex is tested last, so a bad one is logged just when the move would otherwise be
    // registered. The move stays on the object's present elevation.
    if (object == nullptr || combatIsRunning() || !scriptTileIsValid(program, tile)) {
        return;
    }
    if (run) {
        animationRegisterRunToTile(object, tile, object->elevation, -1, delay);
    } else {
        animationRegisterMoveToTile(object, tile, object->elevation, -1, delay);
    }
}

static void opRegAnimObjectMoveToTile(Program *program)
{
    regAnimToTile(program, "reg_anim_obj_move_to_tile", false);
}

static void opRegAnimObjectRunToTile(Program *program)
{
    regAnimToTile(program, "reg_anim_obj_run_to_tile", true);
}

static void opRegAnimPlaySfx(Program *program)
{
    int delay = programStackPopInteger(program);
    std::string name = programStackPopString(program);
    scriptCheckSoundName(program, name, SOUND_NAME_LENGTH);
    Object *object = popObject(program);
    // An empty name gets a log line but does not end the handler; a missing object does. Unlike
    // the movement registrations, this one does not ask whether combat is running.
    if (name.empty()) {
        scriptPredefinedError(program, "reg_anim_play_sfx", 3);
        debugPrint(" Can't match string!");
    }
    if (object == nullptr) {
        scriptPredefinedError(program, "reg_anim_play_sfx", 1);
        return;
    }
    animationRegisterPlaySoundEffect(object, name.c_str(), delay);
}

static void animateStand(Program *program, const char *opName, bool reversed)
{
    Object *object = popObject(program);
    if (object == nullptr) {
        // A null argument means the script's own self here, so it is an error just if the program
        // has no script record.
        Script *script = scriptForProgram(program);
        if (script == nullptr) {
            scriptPredefinedError(program, opName, 2);
            return;
        }
        object = liveObjectOrNull(script->self);
    }
    if (object == nullptr || combatIsRunning()) {
        return;
    }
    // The animation gets a group of its own, opened and closed within this call. The script does
    // not bracket it with reg_anim_func.
    reg_anim_begin(1);
    if (reversed) {
        animationRegisterAnimateReversed(object, 0, 0);
    } else {
        animationRegisterAnimate(object, 0, 0);
    }
    reg_anim_end();
}

static void opAnimateStand(Program *program)
{
    animateStand(program, "animate_stand_obj", false);
}

static void opAnimateStandReverse(Program *program)
{
    animateStand(program, "animate_stand_reverse_obj", true);
}

static void opAnimateMoveObjectToTile(Program *program)
{
    int flags = programStackPopInteger(program);
    int tile = programStackPopInteger(program);
    Object *object = popObject(program);
    if (object == nullptr) {
        scriptPredefinedError(program, "animate_move_obj_to_tile", 1);
        return;
    }
    // A negative hex is reported before the script record is looked up. A number past the end of
    // the grid is caught further down.
    if (tile < 0) {
        scriptRefusedArgument(program, "hex %d", tile);
        return;
    }
    if (scriptForProgram(program) == nullptr) {
        scriptPredefinedError(program, "animate_move_obj_to_tile", 2);
        return;
    }
    if (!scriptTileIsValid(program, tile) || !critterIsActive(object) || combatIsRunning()) {
        return;
    }
    // Bit 0x10 asks for the object's present animation to be stopped first and is then removed.
    // What is left chooses the pace: 0x11 stops and runs, 0x10 stops and walks, 0 just walks.
    if ((flags & 0x10) != 0) {
        reg_anim_clear(object);
        flags &= ~0x10;
    }
    reg_anim_begin(1);
    if (flags != 0) {
        animationRegisterRunToTile(object, tile, object->elevation, -1, 0);
    } else {
        animationRegisterMoveToTile(object, tile, object->elevation, -1, 0);
    }
    reg_anim_end();
}

// Only the knocked-down bit of a critter's results follows the script's animations: the rest
// (death, crippled limbs) is the rules' and must survive them.
static void setLying(Object *object, bool lying)
{
    // On other kinds of object the place of the results word holds something else, so nothing is
    // written there.
    if (!objectIsCritter(object)) {
        return;
    }
    if (lying) {
        object->data.critter.results |= 0x02;
    } else {
        object->data.critter.results &= ~0x02;
    }
}

static void animOutOfRange(Program *program, Object *object, int animation, int value)
{
    Rect rect;
    // Two codes above the animation range do not animate at all: 1000 turns the object to a
    // rotation, and 1010 sets its frame. Both take effect at once.
    if (animation == 1000) {
        if (value < 0 || value >= ROTATION_COUNT) {
            scriptRefusedArgument(program, "rotation %d", value);
        } else if (objectSetRotation(object, value, &rect) == 0) {
            tileWindowRefreshRect(&rect, gElevation);
        }
    } else if (animation == 1010) {
        if (objectSetFrame(object, value, &rect) == 0) {
            tileWindowRefreshRect(&rect, gElevation);
        }
    } else {
        scriptError("\nScript Error: %s: op_anim: anim out of range", program->name);
    }
}

// Plays one animation, forwards when the last argument is 0 and backwards otherwise, and then
// leaves the object in the art that fits its end. Codes above 64 go to animOutOfRange.
static void opAnim(Program *program)
{
    ProgramValue value = programStackPopValue(program);
    int animation = programStackPopInteger(program);
    Object *object = popObject(program);
    // An object passed where a rotation belongs is dropped without harm to the script. For any
    // other animation a value that is not an integer is fatal.
    if (value.isPointer() && animation == 1000) {
        if (object == nullptr) {
            scriptPredefinedError(program, "anim", 1);
        }
        return;
    }
    if (!value.isInt()) {
        programFatalError("script error: %s: invalid arg 2 to anim", program->name);
    }
    int v = value.integerValue;
    if (object == nullptr) {
        scriptPredefinedError(program, "anim", 1);
        return;
    }
    if (animation > 64) {
        animOutOfRange(program, object, animation, v);
        return;
    }
    if (animation < 0) {
        scriptRefusedArgument(program, "animation %d", animation);
    }

    // Animations 51 to 63 are the violent deaths. They are shown as they are just with a violence
    // level above 2 and with art for this object.
    if (animation >= 51 && animation <= 63) {
        int fid = buildFid(OBJ_TYPE_CRITTER, object->fid & FID_INDEX_MASK, animation,
            fidGetWeaponCode(object->fid), object->rotation + 1);
        if (settings.preferences.violence_level <= 2 || !artExists(fid)) {
            // A plain fall in place of the violent death.
            reg_anim_begin(1);
            // Played forwards, the fall ends in the lying pose 48 and the critter counts as lying.
            // Played backwards, it ends in the art of animation 20.
            if (v == 0) {
                animationRegisterAnimate(object, 20, 0);
                animationRegisterSetFid(
                    object, fidWithAnimation(object, OBJ_TYPE_CRITTER, ANIM_FALL_BACK_SF), -1);
                setLying(object, true);
            } else {
                animationRegisterAnimateReversed(object, 20, 0);
                animationRegisterSetFid(
                    object, fidWithAnimation(object, fidGetType(object->fid), 20), -1);
            }
            reg_anim_end();
            return;
        }
    }

    reg_anim_begin(1);
    if (v == 0) {
        animationRegisterAnimate(object, animation, 0);
        // Each fall has its lying pose 28 numbers higher: 20 ends in 48 and 35 in 63. The pose is
        // registered after the fall, within the same group.
        if (animation >= 20 && animation <= 35) {
            animationRegisterSetFid(
                object, fidWithAnimation(object, OBJ_TYPE_CRITTER, animation + 28), -1);
            // The lying bit changes now, when the animation is registered, and not when it has
            // been played out. A script that asks for the state straight after sees the result
            // already.
            setLying(object, true);
        } else if (animation == 36 || animation == 37) {
            setLying(object, false);
        }
    } else {
        animationRegisterAnimateReversed(object, animation, 0);
        // Animations 36 and 37 are the ones that end the lying state, so backwards they lead into
        // it: 36 ends in pose 49 and 37 in pose 48. Any other animation played backwards ends in
        // its own art.
        int after = animation == 36 ? ANIM_FALL_FRONT_SF
            : animation == 37       ? ANIM_FALL_BACK_SF
                                    : animation;
        animationRegisterSetFid(
            object, fidWithAnimation(object, fidGetType(object->fid), after), -1);
        if (animation == 36 || animation == 37) {
            setLying(object, true);
        }
    }
    reg_anim_end();
}

static void opAnimBusy(Program *program)
{
    pushObjectField(
        program, "anim_busy", 0, [](Object *object) { return animationIsBusy(object); });
}

static void _op_anim_action_frame(Program *program)
{
    int animation = programStackPopInteger(program);
    scriptCheckIndex(program, "animation", animation, ANIMATION_COUNT);
    pushObjectField(program, "anim_action_frame", 0, [animation](Object *object) {
        // Builds the art number for the asked animation with weapon code 0, since the object's
        // present art may show quite another animation.
        int fid = buildFid(
            fidGetType(object->fid), object->fid & FID_INDEX_MASK, animation, 0, object->rotation);
        CacheEntry *handle = nullptr;
        Art *art = artLock(fid, &handle);
        int frame = art != nullptr ? artGetActionFrame(art) : 0;
        // The art is held in the cache while it is locked and has to be released once the frame is
        // read. If it could not be loaded, the frame is 0.
        if (handle != nullptr) {
            artUnlock(handle);
        }
        return frame;
    });
}

static void opGetFidAnim(Program *program)
{
    // Works on a bare art number, so no object is needed: 0x01303005 gives 48.
    programStackPushInteger(program, fidGetAnimation(programStackPopInteger(program)));
}

// -------------------------------------------------------------------------------------------
// Map, hexes, time, world map, presentation, sound and settings.

static void opLoadMap(Program *program)
{
    int entrance = programStackPopInteger(program);
    ProgramValue value = programStackPopValue(program);
    int map = -1;
    // The map can be given by number or by name. A negative number ends the call, while one past
    // the last map is logged and still passed on.
    if (value.isInt()) {
        map = value.integerValue;
        if (map < 0) {
            scriptRefusedArgument(program, "map %d", map);
            return;
        }
        if (map >= wmMapMaxCount()) {
            scriptRefusedArgument(program, "map %d", map);
        }
    } else if (value.isString()) {
        const char *text = programGetString(program, value.opcode, value.integerValue);
        std::string name = text != nullptr ? text : "";
        // The entrance is stored before the name is looked up, so it is set even if no map
        // matches. The same store below serves the call by number.
        gameSetGlobalVar(GVAR_LOAD_MAP_INDEX, entrance);
        map = wmMapMatchNameToIdx(name.data());
        if (map == -1) {
            return;
        }
    } else {
        programFatalError("script error: %s: invalid arg 1 to load_map", program->name);
    }
    gameSetGlobalVar(GVAR_LOAD_MAP_INDEX, entrance);
    // The transition names just the map and leaves its other three fields at -1. The entrance
    // travels in the global variable set above.
    MapTransition transition = { map, -1, -1, -1 };
    mapSetTransition(&transition);
}

// A script's column and row as a hex; -2 (no hex, and not the "none" of -1) past the int range.
static int hexFromXY(int x, int y)
{
    // Column 3 in row 2 is 3 + 2 * HEX_GRID_WIDTH. The sum is made in 64 bits so that a huge row
    // cannot wrap round into a number that looks like a hex.
    int64_t tile = (int64_t)x + (int64_t)y * HEX_GRID_WIDTH;
    return tile >= INT_MIN && tile <= INT_MAX ? (int)tile : -2;
}

static void opSetMapStart(Program *program)
{
    int rotation = programStackPopInteger(program);
    int elevation = programStackPopInteger(program);
    int y = programStackPopInteger(program);
    int x = programStackPopInteger(program);
    scriptCheckIndex(program, "rotation", rotation, ROTATION_COUNT);
    // The elevation is changed before the view is centred, and a failure ends the call with the
    // start left as it was.
    if (mapSetElevation(elevation) != 0) {
        scriptError(
            "\nScript Error: %s: op_set_map_start: map_set_elevation failed", program->name);
        return;
    }
    int tile = hexFromXY(x, y);
    if (!scriptTileIsValid(program, tile)
        || tileSetCenter(
               tile, TILE_SET_CENTER_REFRESH_WINDOW | TILE_SET_CENTER_IGNORE_SCROLL_RESTRICTIONS)
            != 0) {
        scriptError("\nScript Error: %s: op_set_map_start: tile_set_center failed", program->name);
        return;
    }
    // Reached when both the elevation and the view were accepted, so a start that could not be
    // shown is not recorded.
    mapSetStart(tile, elevation, rotation);
}

static void opOverrideMapStart(Program *program)
{
    ProgramBusy busy(program);
    int rotation = programStackPopInteger(program);
    int elevation = programStackPopInteger(program);
    int y = programStackPopInteger(program);
    int x = programStackPopInteger(program);
    debugPrint("OVERRIDE_MAP_START: x: %d, y: %d", x, y);
    int tile = hexFromXY(x, y);
    // Column -1 in row 0 comes out as -1 and means "leave the start alone", which is no error.
    if (tile == -1) {
        return;
    }
    // The centre of the view is kept as the place to go back to if the player cannot be put on the
    // new hex.
    int previous = gCenterTile;
    Rect rect;
    if (objectSetRotation(gDude, rotation, &rect) != 0) {
        debugPrint("\nError: %s: obj_set_rotation failed in override_map_start!", program->name);
    }
    // A failed rotation was just logged, but a failed move is followed by a second try on the old
    // centre hex. If this works the view is centred all the same, on wherever the player stands
    // now.
    if (objectSetLocation(gDude, tile, elevation, &rect) == -1) {
        debugPrint("\nError: %s: obj_move_to_tile failed in override_map_start!", program->name);
        if (objectSetLocation(gDude, previous, elevation, &rect) == -1) {
            // The player stays where he is: ending the game here would lose it.
            debugPrint("\nError: %s: obj_move_to_tile RECOVERY Also failed!", program->name);
            return;
        }
    }
    tileSetCenter(gDude->tile, TILE_SET_CENTER_REFRESH_WINDOW);
    tileWindowRefresh();
}

static void opGetCurrentMap(Program *program)
{
    programStackPushInteger(program, mapGetCurrentMap());
}

static void opSetExitGrids(Program *program)
{
    // This argument is the last one of the opcode and is not used. The destination written below
    // has no rotation.
    programStackPopInteger(program);
    int tile = programStackPopInteger(program);
    int elevation = programStackPopInteger(program);
    int map = programStackPopInteger(program);
    int markerElevation = programStackPopInteger(program);
    if (!scriptElevationIsValid(program, markerElevation)) {
        return;
    }
    // Goes through the objects of the elevation where the exit markers lie, and gives all of them
    // the same destination. The elevation argument is a different one: where the traveller
    // arrives.
    for (Object *object = objectFindFirstAtElevation(markerElevation); object != nullptr;
         object = objectFindNextAtElevation()) {
        if (object->pid >= OBJECT_PID_EXIT_GRID_FIRST && object->pid <= OBJECT_PID_EXIT_GRID_LAST) {
            object->data.misc.destinationMap = map;
            object->data.misc.destinationTile = tile;
            object->data.misc.destinationElevation = elevation;
        }
    }
}

static void opSetMapMusic(Program *program)
{
    // The name is kept in a string of its own, as it is used both for the log and for the call
    // after it.
    std::string name = programStackPopString(program);
    int map = programStackPopInteger(program);
    debugPrint("\nset_map_music: %d, %s", map, name.c_str());
    wmSetMapMusic(map, name.c_str());
}

static void opSetLightLevel(Program *program)
{
    int level = programStackPopInteger(program);
    if (level < 0 || level > 100) {
        scriptRefusedArgument(program, "light level %d, clamped", level);
    }
    int64_t intensity = 40960;
    if (level != 50) {
        // Below 50 the scale starts at 16384: level 25 gives 16384 + 6144 = 22528. Above 50 it
        // starts at 40960: level 100 gives 40960 + 24576 = 65536. Level 50 itself is fixed at
        // 40960, so there is a step from level 49, which gives 28426.
        int64_t v = (int64_t)level * 24576 / 100;
        intensity = level < 50 ? 16384 + v : 40960 + v;
    }
    // Any level a script passes stays an int; the light component bounds it.
    intensity = intensity < INT_MIN ? INT_MIN : intensity > INT_MAX ? INT_MAX : intensity;
    lightSetAmbientIntensity((int)intensity, true);
}

static void opTileDistanceBetween(Program *program)
{
    int tile2 = programStackPopInteger(program);
    int tile1 = programStackPopInteger(program);
    // The two checks just write to the log. -1 for either hex means "nowhere" and gives the large
    // distance 9999, so scripts that test for nearness get a no.
    scriptTileIsValid(program, tile1);
    scriptTileIsValid(program, tile2);
    programStackPushInteger(
        program, tile1 == -1 || tile2 == -1 ? 9999 : tileDistanceBetween(tile1, tile2));
}

// An object argument that scripts also pass hex numbers in by mistake.
static Object *popObjectNotTile(Program *program, bool *wasTile)
{
    ProgramValue value = programStackPopValue(program);
    // An integer other than 0 can only be a hex number here. It is reported through the flag and
    // not as a fatal error, so the caller can pop both arguments before it complains.
    if (value.isInt() && value.integerValue != 0) {
        *wasTile = true;
        return nullptr;
    }
    if (!value.isInt() && !value.isPointer()) {
        programFatalError("script error: %s: invalid arg to tile_distance_objs", program->name);
    }
    if (!value.isPointer()) {
        return nullptr;
    }
    Object *object = programValueObject(value);
    if (object == nullptr && value.pointerValue != nullptr) {
        scriptRefusedArgument(program, "an object that is gone (%p)", value.pointerValue);
    }
    return object;
}

static void opTileDistanceBetweenObjects(Program *program)
{
    bool wasTile = false;
    Object *object2 = popObjectNotTile(program, &wasTile);
    Object *object1 = popObjectNotTile(program, &wasTile);
    if (wasTile) {
        scriptPredefinedError(program, "tile_distance_objs", 3);
        debugPrint(" Passed a tile # instead of an object!!!BADBADBAD!");
        programStackPushInteger(program, 9999);
        return;
    }
    // Two objects that cannot be compared are treated as far apart. That covers a null object,
    // different elevations and objects that are on no hex, such as held ones.
    if (object1 == nullptr || object2 == nullptr || object1->elevation != object2->elevation
        || object1->tile == -1 || object2->tile == -1) {
        programStackPushInteger(program, 9999);
        return;
    }
    programStackPushInteger(program, objectGetDistanceBetween(object1, object2));
}

static void opGetTileInDirection(Program *program)
{
    int distance = programStackPopInteger(program);
    int rotation = programStackPopInteger(program);
    int tile = programStackPopInteger(program);
    // This value is caught ahead of the general hex test to give it a message of its own, as -1 is
    // what other opcodes return for "no hex".
    if (tile == -1) {
        scriptPredefinedError(program, "tile_num_in_direction", 3);
        debugPrint(" tileNum is -1!");
        programStackPushInteger(program, -1);
        return;
    }
    if (rotation < 0 || rotation >= ROTATION_COUNT) {
        scriptPredefinedError(program, "tile_num_in_direction", 3);
        debugPrint(" rotation out of Range!");
        programStackPushInteger(program, -1);
        return;
    }
    // A distance of 0 gives -1 and not the starting hex.
    if (!scriptTileIsValid(program, tile) || distance == 0) {
        programStackPushInteger(program, -1);
        return;
    }
    if (distance < 0) {
        scriptRefusedArgument(program, "distance %d", distance);
    }
    // A script can run before the map view has made the hex grid (its width is still 0).
    if (gHexGridWidth <= 0) {
        scriptError("\nScript Error: %s: op_tile_num_in_direction: no hex grid yet", program->name);
        programStackPushInteger(program, -1);
        return;
    }
    int result = tileGetTileInDirection(tile, rotation, distance);
    // Negative results other than -1 are logged and made -1, so scripts have a single number to
    // test for.
    if (result < -1) {
        debugPrint("\nError: %s: op_tile_num_in_direction got #: %d", program->name, result);
        result = -1;
    }
    programStackPushInteger(program, result);
}

static void opGetRotationToTile(Program *program)
{
    int to = programStackPopInteger(program);
    int from = programStackPopInteger(program);
    // Bad hexes are logged, and the rotation is then worked out from the numbers as they are.
    scriptTileIsValid(program, from);
    scriptTileIsValid(program, to);
    programStackPushInteger(program, tileGetRotationTo(from, to));
}

static void opTileInTileRect(Program *program)
{
    // Five hexes are popped, but two opposite corners are enough to fix the rectangle, and the two
    // in between are dropped.
    int tile = programStackPopInteger(program);
    int corner4 = programStackPopInteger(program);
    programStackPopInteger(program);
    programStackPopInteger(program);
    int corner1 = programStackPopInteger(program);
    scriptTileIsValid(program, corner1);
    scriptTileIsValid(program, corner4);
    scriptTileIsValid(program, tile);
    int x = tile % HEX_GRID_WIDTH;
    int y = tile / HEX_GRID_WIDTH;
    // Columns count down from corner 1 to corner 4 and rows count up. With W for HEX_GRID_WIDTH,
    // corner 1 at 10 + 2W and corner 4 at 4 + 8W, the hex 7 + 5W is inside and 11 + 5W is not. The
    // borders belong to the rectangle.
    bool inside = corner4 % HEX_GRID_WIDTH <= x && x <= corner1 % HEX_GRID_WIDTH
        && corner1 / HEX_GRID_WIDTH <= y && y <= corner4 / HEX_GRID_WIDTH;
    programStackPushInteger(program, inside ? 1 : 0);
}

static void opTileIsVisible(Program *program)
{
    int tile = programStackPopInteger(program);
    scriptTileIsValid(program, tile);
    int64_t delta = (int64_t)gCenterTile - tile;
    int64_t magnitude = delta < 0 ? -delta : delta;
    // An estimate from hex numbers alone; the window is not asked. A hex passes if its number is
    // within 999 of the centre's, or if the difference divided by the grid width leaves 4 or less,
    // as for ten rows and 3 columns.
    bool visible = magnitude % HEX_GRID_WIDTH <= 4 || (delta >= -999 && delta <= 999);
    programStackPushInteger(program, visible ? 1 : 0);
}

static void opGetGameTime(Program *program)
{
    programStackPushInteger(program, (int)gameTimeGetTime());
}

static void opGetGameTimeInSeconds(Program *program)
{
    programStackPushInteger(program, (int)(gameTimeGetTime() / 10));
}

static void opGameTicks(Program *program)
{
    int seconds = programStackPopInteger(program);
    // The largest number of seconds whose ticks still fit an int is INT_MAX / 10 = 214748364.
    // Negative input gives 0, and 90 seconds give 900 ticks.
    if (seconds < 0 || seconds > INT_MAX / 10) {
        scriptRefusedArgument(program, "seconds %d", seconds);
    }
    programStackPushInteger(program, seconds < 0 ? 0 : (int)((int64_t)seconds * 10));
}

static void opGameTimeHour(Program *program)
{
    programStackPushInteger(program, gameTimeGetHour());
}

static void opGetMonth(Program *program)
{
    int month;
    // The parts of the date that are not wanted are passed as null.
    gameTimeGetDate(&month, nullptr, nullptr);
    programStackPushInteger(program, month);
}

static void opGetDay(Program *program)
{
    int day;
    gameTimeGetDate(nullptr, &day, nullptr);
    programStackPushInteger(program, day);
}

static void opGetDaysSinceLastVisit(Program *program)
{
    // A time stamp of 0 means there was no earlier visit, and scripts get -1 to tell this from
    // "earlier today", which is 0.
    if (gMapHeader.lastVisitTime == 0) {
        programStackPushInteger(program, -1);
        return;
    }
    unsigned int elapsed = gameTimeGetTime() - gMapHeader.lastVisitTime;
    // Whole days alone count: 2000000 ticks divided by 864000 give 2.
    programStackPushInteger(program, (int)(elapsed / GAME_TIME_TICKS_PER_DAY));
}

static void opGameTimeAdvance(Program *program)
{
    int ticks = programStackPopInteger(program);
    // Back in time the queue's events and the world's timers would not follow.
    if (ticks < 0) {
        scriptRefusedArgument(program, "a step back of %d ticks", ticks);
        return;
    }
    // The time is moved on a day at a time, with the queue processed after each step, so events
    // fall due in their order and not all at the end. For 2000000 ticks that makes 2 days and a
    // rest of 272000.
    int days = ticks / GAME_TIME_TICKS_PER_DAY;
    int rest = ticks - days * GAME_TIME_TICKS_PER_DAY;
    for (int day = 0; day < days; day++) {
        gameTimeAddTicks(GAME_TIME_TICKS_PER_DAY);
        queueProcessEvents();
    }
    // The rest is added even when it is 0, and the queue gets one more turn then.
    gameTimeAddTicks(rest);
    queueProcessEvents();
}

// Does nothing. The opcode has no argument and no result, so even the stack stays as it is.
static void opMakeDayTime(Program *program)
{
    (void)program;
}

static void opWorldmap(Program *program)
{
    (void)program;
    scriptsRequestWorldMap();
}

static void opWorldmapCitySetPos(Program *program)
{
    int y = programStackPopInteger(program);
    int x = programStackPopInteger(program);
    int area = programStackPopInteger(program);
    if (wmAreaSetWorldPos(area, x, y) == -1) {
        scriptPredefinedError(program, "wm_area_set_pos", 3);
        debugPrint("Invalid Parameter!");
    }
}

static void opMarkAreaKnown(Program *program)
{
    int state = programStackPopInteger(program);
    int which = programStackPopInteger(program);
    int kind = programStackPopInteger(program);
    // Kind 0 works on an area of the world map and kind 1 on a single map, for which the state is
    // not used.
    if (kind == 0) {
        // The one negative state with a meaning: it hides the area again and leaves its visited
        // state alone.
        if (state == -66) {
            wmAreaSetVisibleState(which, 0, true);
        } else if (state < 0 || state > WORLDMAP_AREA_VISITED_MAX) {
            // Refused whole: a save must not hold a state that its load refuses.
            scriptRefusedArgument(program, "visited state %d", state);
        } else {
            // The area is made visible before its visited state is set, so one that has been
            // visited is not left hidden.
            wmAreaSetVisibleState(which, 1, true);
            wmAreaMarkVisitedState(which, state);
        }
    } else if (kind == 1) {
        wmMapMarkVisited(which);
    } else {
        scriptRefusedArgument(program, "kind %d", kind);
    }
}

static void opPlayGameMovie(Program *program)
{
    int movie = programStackPopInteger(program);
    // The flags table has a row for each of the game's movies only.
    if (movie < 0 || movie >= GAME_MOVIE_FLAGS_COUNT) {
        debugPrint("\nError playing movie %d!", movie);
        return;
    }
    ProgramBusy busy(program);
    // The map's redrawing is stopped for the movie, and the answer tells whether it was running.
    // It is started again below just in that case, so a movie played while it was stopped does not
    // switch it on.
    bool isoWasOn = isoDisable();
    gameDialogDisable();
    if (gameMoviePlay(movie, movie == 11 ? 9 : 11) == -1) {
        debugPrint("\nError playing movie %d!", movie);
    }
    // Reached after a failed movie too, so the dialogue is not left disabled.
    gameDialogEnable();
    if (isoWasOn) {
        isoEnable();
    }
}

static void opEndgameMovie(Program *program)
{
    ProgramBusy busy(program);
    endgamePlayMovie();
}

static void opEndgameSlideshow(Program *program)
{
    ProgramBusy busy(program);
    scriptsRequestEndgame();
}

static void opGameUiDisable(Program *program)
{
    (void)program;
    gameUiDisable(0);
}

static void opGameUiEnable(Program *program)
{
    (void)program;
    gameUiEnable();
}

static void opGameUiIsDisabled(Program *program)
{
    programStackPushInteger(program, gameUiIsDisabled() ? 1 : 0);
}

static void opGameFadeIn(Program *program)
{
    // The argument is just a yes or no: 0 is logged and nothing fades, and any other number starts
    // the same fade.
    if (programStackPopInteger(program) == 0) {
        scriptPredefinedError(program, "gfade_in", 1);
        return;
    }
    paletteFadeTo(_cmap);
}

static void opGameFadeOut(Program *program)
{
    if (programStackPopInteger(program) == 0) {
        scriptPredefinedError(program, "gfade_out", 1);
        return;
    }
    paletteFadeTo(gPaletteBlack);
}

static void opExplosion(Program *program)
{
    int damage = programStackPopInteger(program);
    int elevation = programStackPopInteger(program);
    int tile = programStackPopInteger(program);
    // The separate test for -1 keeps the usual "no hex" value out of the refusal log; the general
    // line below still reports it.
    if (tile == -1 || !scriptTileIsValid(program, tile)
        || !scriptElevationIsValid(program, elevation)) {
        debugPrint("\nError: explosion: bad tile_num!");
        return;
    }
    // Any damage other than 0 gives a third argument of 1, and a damage of 0 gives 0 for both
    // numbers.
    scriptsRequestExplosion(tile, elevation, damage != 0 ? 1 : 0, damage);
}

static void opPlaySfx(Program *program)
{
    std::string name = programStackPopString(program);
    // A name that is too long is logged here and still handed to the player of the sound.
    scriptCheckSoundName(program, name, SOUND_NAME_LENGTH);
    soundPlayFile(name.c_str());
}

// The builders share one buffer: each name is copied before anything else can build another.
static void pushSoundName(Program *program, const char *name)
{
    std::string copy = name != nullptr ? name : "";
    programStackPushString(program, copy.c_str());
}

// A builder answers null only for an action outside its table.
static void pushBuiltSoundName(Program *program, const char *name, int action)
{
    if (name == nullptr) {
        scriptRefusedArgument(program, "action %d", action);
    }
    pushSoundName(program, name);
}

static void opSfxBuildOpenName(Program *program)
{
    int action = programStackPopInteger(program);
    Object *object = popObject(program);
    if (object == nullptr) {
        scriptPredefinedError(program, "sfx_build_open_name", 1);
        // An empty name is pushed, because the opcode has to leave a string on the stack on every
        // path.
        programStackPushString(program, "");
        return;
    }
    pushBuiltSoundName(program, sfxBuildOpenName(object, action), action);
}

static void opSfxBuildCharName(Program *program)
{
    int extra = programStackPopInteger(program);
    int animation = programStackPopInteger(program);
    Object *critter = popObject(program);
    if (critter == nullptr) {
        scriptPredefinedError(program, "sfx_build_char_name", 1);
        programStackPushString(program, "");
        return;
    }
    // Here a number outside the range ends the call with an empty name, and the builder is not
    // called. In the other name opcodes the builder itself answers for a bad action.
    if (!scriptCheckIndex(program, "animation", animation, ANIMATION_COUNT)) {
        programStackPushString(program, "");
        return;
    }
    pushSoundName(program, sfxBuildCharName(critter, animation, extra));
}

static void opSfxBuildAmbientName(Program *program)
{
    std::string base = programStackPopString(program);
    scriptCheckSoundName(program, base, SOUND_NAME_LENGTH - 2);  // "A" before, "1" after
    pushSoundName(program, gameSoundBuildAmbientSoundEffectName(base.c_str()));
}

static void opSfxBuildInterfaceName(Program *program)
{
    std::string base = programStackPopString(program);
    scriptCheckSoundName(program, base, SOUND_NAME_LENGTH - 2);  // "N" before, "1" after
    pushSoundName(program, gameSoundBuildInterfaceName(base.c_str()));
}

static void opSfxBuildItemName(Program *program)
{
    // Item names are built just like interface names, so both opcodes share one handler body.
    opSfxBuildInterfaceName(program);
}

static void opSfxBuildWeaponName(Program *program)
{
    Object *target = popObject(program);
    int hitMode = programStackPopInteger(program);
    Object *weapon = popObject(program);
    int action = programStackPopInteger(program);
    // The arguments are popped from the last to the first and are then passed in the order the
    // builder wants, which is not that of the stack. Neither object is tested here.
    pushBuiltSoundName(program, sfxBuildWeaponName(action, weapon, hitMode, target), action);
}

static void opSfxBuildSceneryName(Program *program)
{
    int mode = programStackPopInteger(program);
    int action = programStackPopInteger(program);
    std::string base = programStackPopString(program);
    scriptCheckSoundName(program, base, SOUND_NAME_LENGTH - 4);  // "S", mode and action, "1"
    pushBuiltSoundName(program, sfxBuildSceneryName(mode, action, base.c_str()), action);
}

static void opGetGameDifficulty(Program *program)
{
    programStackPushInteger(program, settings.preferences.game_difficulty);
}

static void opGetCombatDifficulty(Program *program)
{
    programStackPushInteger(program, settings.preferences.combat_difficulty);
}

static void opGetRunningBurningGuy(Program *program)
{
    programStackPushInteger(program, settings.preferences.running_burning_guy ? 1 : 0);
}

// -------------------------------------------------------------------------------------------
// Metarules.

// A metarule's object argument: an object or the null object, never a number taken for an
// address; null logs "obj is NULL".
static Object *metaruleObject(Program *program, const ProgramValue &value, const char *opName)
{
    Object *object = programValueObject(value);
    if (object == nullptr) {
        scriptPredefinedError(program, opName, 1);
    }
    return object;
}

static int metaruleDropAll(Object *object)
{
    // The object drops what it holds on the hex it stands on. For the player both displays are
    // redrawn, because his weapon and his armour can be among the things dropped.
    int result = itemDropAll(object, object->tile);
    if (object == gDude) {
        interfaceUpdateItems(false, -1, -1);
        interfaceRenderArmorClass(false);
    }
    return result;
}

static int metaruleUnwield(Object *object)
{
    int result = _invenUnwieldFunc(object, handOf(object), false);
    if (object == gDude) {
        refreshPlayerItems();
    } else {
        // For anyone but the player, a weapon in the left hand loses its hand flag as well. It
        // stays in the inventory and merely counts as put away.
        Object *left = critterGetItem1(object);
        if (left != nullptr && itemGetType(left) == ITEM_TYPE_WEAPON) {
            left->flags &= ~OBJECT_IN_LEFT_HAND;
        }
    }
    return result;
}

static int metaruleDamageType(Program *program, Object *object)
{
    if (pidGetType(object->pid) == OBJ_TYPE_ITEM && itemGetType(object) == ITEM_TYPE_WEAPON) {
        return weaponGetDamageType(nullptr, object);
    }
    // An object that is not an item has one accepted case, told by its exact art number. The
    // result has to be one of the damage types 0 to 6 that opCritterDamage takes.
    if (pidGetType(object->pid) != OBJ_TYPE_ITEM
        && object->fid == buildFid(OBJ_TYPE_MISC, 10, 0, 0, 0)) {
        return 6;
    }
    scriptPredefinedError(program, "metarule:w_damage_type", 3);
    debugPrint("Not a weapon!");
    return 0;
}

// The one script-settable word, kept in a prototype while it stays cached.
static int *metaruleStoreWord()
{
    Proto *proto;
    if (protoGetProto(METARULE_STORE_PID, &proto) == -1) {
        return nullptr;
    }
    // The pointer leads into the cached prototype, so callers use it at once and do not keep it.
    return &(proto->item.data.words[0]);
}

// Answers one metarule code with an integer. Whether the value is read as a number or as an object
// depends on the code, and several codes do not read it at all. An unknown code is logged and
// gives 0.
static int metarule(Program *program, int code, const ProgramValue &value)
{
    Object *object;
    switch (code) {
        case 13:
            // Asks for the game to end by setting 2. opTerminateCombat uses the same variable with
            // 1.
            _game_user_wants_to_quit = 2;
            return 0;
        case 14:
            return (gMapHeader.flags & 0x01) == 0 ? 1 : 0;
        case 15: {
            Object *self = scriptSelfObject(program);
            // The self is tested before the request, since the recorded pointer may be out of
            // date. Without a live self nothing is requested, and the answer is 0 as well.
            if (objectIsLive(self)) {
                scriptsRequestElevator(self, value.integerValue);
            }
            return 0;
        }
        case 16:
            return _getPartyMemberCount();
        case 17:
            return wmAreaVisitedState(value.integerValue);
        case 18:
            // A null object is an ordinary question here and answers 0 without a log line, unlike
            // the codes that go through metaruleObject.
            object = programValueObject(value);
            return object != nullptr && queueHasEvent(object, EVENT_TYPE_DRUG_EFFECT) ? 1 : 0;
        case 19:
            return wmMapIsKnown(value.integerValue) ? 1 : 0;
        case 22:
            return _isLoadingGame() ? 1 : 0;
        case 30:
            return wmCarCurrentArea();
        case 31:
            return wmCarGiveToParty();
        case 32:
            return wmCarFillGas(value.integerValue);
        case 40:
            return skillIsTagged(value.integerValue) ? 1 : 0;
        case 42:
            object = metaruleObject(program, value, "metarule");
            return object != nullptr ? metaruleDropAll(object) : 0;
        case 43:
            object = metaruleObject(program, value, "metarule");
            return object != nullptr ? metaruleUnwield(object) : 0;
        case 44:
        case 45: {
            int x = 0;
            int y = 0;
            // Both coordinates are fetched at once, and the code picks one. They are set to 0
            // first, so there is an answer even if the call leaves them alone.
            wmGetPartyWorldPos(&x, &y);
            return code == 44 ? x : y;
        }
        case 46: {
            int area = 0;
            if (wmGetPartyCurArea(&area) == -1) {
                debugPrint("\nIntextra: Error: metarule: current_town");
            }
            return area;
        }
        case 47:
            return settings.preferences.language_filter ? 1 : 0;
        case 48:
            return settings.preferences.violence_level;
        case 49:
            object = metaruleObject(program, value, "metarule");
            return object != nullptr ? metaruleDamageType(program, object) : 0;
        case 50: {
            // Three things are needed before the flag counts: a live object, a critter, and a
            // prototype that can be loaded. Missing any of them gives 0.
            object = metaruleObject(program, value, "metarule");
            Proto *proto;
            return object != nullptr && objectIsCritter(object)
                    && protoGetProto(object->pid, &proto) == 0
                    && (proto->critter.data.flags & 0x02) != 0
                ? 1
                : 0;
        }
        case 51:
            object = metaruleObject(program, value, "metarule");
            return object != nullptr ? critterGetKillType(object) : 0;
        case 52: {
            // Code 52 stores a number and answers 1 when it could, and code 53 reads it back.
            // There is a single word, so scripts that use it overwrite each other's value.
            int *word = metaruleStoreWord();
            if (word == nullptr) {
                return 0;
            }
            *word = value.integerValue;
            return 1;
        }
        case 53: {
            int *word = metaruleStoreWord();
            return word != nullptr ? *word : 0;
        }
        default:
            scriptRefusedArgument(program, "code %d", code);
            return 0;
    }
}

static void opMetarule(Program *program)
{
    // The value is popped whole, since the code that decides whether it is a number or an object
    // is still below it on the stack.
    ProgramValue value = programStackPopValue(program);
    int code = programStackPopInteger(program);
    programStackPushInteger(program, metarule(program, code, value));
}

// The critter on the hex after `after` in the hex's list (the first when after is null).
static Object *nextCritterAt(int tile, int elevation, Object *after)
{
    // Objects are skipped until the given one has been passed. On a hex with critter A, an item
    // and critter B, null gives A, A gives B, and B gives null. A critter that is no longer on the
    // hex is not met, and the answer is null.
    bool passed = after == nullptr;
    for (Object *object = objectFindFirstAtLocation(elevation, tile); object != nullptr;
         object = objectFindNextAtLocation()) {
        if (!passed) {
            passed = object == after;
            continue;
        }
        if (objectIsCritter(object)) {
            return object;
        }
    }
    return nullptr;
}

static void metaruleSetArtIndex(Program *program, Object *object, int index)
{
    // Just the index is exchanged. Type, animation, weapon code and rotation are kept, so the
    // object goes on in the same pose with other art.
    int fid = buildFid(fidGetType(object->fid), index, fidGetAnimation(object->fid),
        fidGetWeaponCode(object->fid), fidGetRotationField(object->fid));
    // An object without art could be neither saved nor loaded.
    if (!objectFidHasArt(fid)) {
        scriptRefusedArgument(program, "art index %d (fid %d has no art)", index, fid);
        return;
    }
    Rect rect;
    if (objectSetFid(object, fid, &rect) == 0) {
        tileWindowRefreshRect(&rect, gElevation);
    }
}

// Runs the metarules that take three arguments. Most codes end in the common push of an integer at
// the bottom; code 106 pushes an object and returns on its own when it finds one.
static void opMetarule3(Program *program)
{
    ProgramValue a3 = programStackPopValue(program);
    ProgramValue a2 = programStackPopValue(program);
    ProgramValue a1 = programStackPopValue(program);
    int code = programStackPopInteger(program);
    // The three numbers are read in advance for the codes that take numbers. Codes that expect an
    // object go back to the value itself, where the type is still known.
    int x = a1.integerValue;
    int y = a2.integerValue;
    int z = a3.integerValue;
    Object *object;
    int result = 0;
    switch (code) {
        case 100:
            // The object and the number to look for have to be stored first, since
            // _scrQueueRemoveFixed receives them through that call and not as arguments of the
            // clearing.
            _scrSetQueueTestVals(programValueObject(a1), y);
            _queue_clear_type(EVENT_TYPE_SCRIPT, _scrQueueRemoveFixed);
            break;
        case 101:
            result = wmSubTileMarkRadiusVisited(x, y, z);
            break;
        case 103:
            result = killsGetByType(x);
            break;
        case 104:
            result = wmMapMarkMapEntranceState(x, y, z);
            break;
        case 105:
            // A failed lookup may have left something in the result, so it is set to 0 again.
            if (wmSubTileGetVisitedState(x, y, &result) == -1) {
                result = 0;
            }
            break;
        case 106: {
            Object *after = nullptr;
            // The number 0 starts the search at the first critter on the hex. Anything else must
            // be a live object; if it is gone, the search is not made and 0 is pushed, which a
            // script reads as the end of the list.
            if (a3.isPointer() || z != 0) {
                after = metaruleObject(program, a3, "metarule3");
                if (after == nullptr) {
                    break;
                }
            }
            if (scriptTileIsValid(program, x) && scriptElevationIsValid(program, y)) {
                Object *found = nextCritterAt(x, y, after);
                if (found != nullptr) {
                    programStackPushObject(program, found);
                    return;
                }
            }
            break;
        }
        case 107:
            object = metaruleObject(program, a1, "metarule3");
            if (object != nullptr) {
                metaruleSetArtIndex(program, object, y);
            }
            break;
        case 108:
            // A bad hex gives -1 without touching the view. A good one gives the result of the
            // centring itself.
            result = scriptTileIsValid(program, x)
                ? tileSetCenter(x, TILE_SET_CENTER_REFRESH_WINDOW)
                : -1;
            break;
        case 109:
            object = metaruleObject(program, a1, "metarule3");
            result = object != nullptr ? aiGetChemUse(object) : 0;
            break;
        case 110:
            result = wmCarIsOutOfGas() ? 1 : 0;
            break;
        case 111:
            result = _map_target_load_area();
            break;
        default:
            scriptRefusedArgument(program, "code %d", code);
            break;
    }
    programStackPushInteger(program, result);
}

// -------------------------------------------------------------------------------------------
// Combat.

static bool critterCanFight(Object *critter)
{
    // Dead or unconscious critters cannot fight, and hidden ones are kept out of it as well. The
    // handlers use this for both sides of a fight.
    return critterIsActive(critter) && (critter->flags & OBJECT_HIDDEN) == 0;
}

// A target that cannot be fought is only logged.
static bool targetCanBeAttacked(Object *target)
{
    if (!critterCanFight(target)) {
        debugPrint("\n   But target is already dead or invisible");
        return false;
    }
    // A critter marked as fleeing is not attacked. opCritterSetFleeState is how a script sets or
    // clears that mark.
    if ((target->data.critter.maneuver & CRITTER_MANEUVER_FLEEING) != 0) {
        debugPrint("\n   But target is AFRAID");
        return false;
    }
    return true;
}

// Inside combat only the attacker's next target changes; outside, a fight is requested.
static void engageOrRequest(Object *attacker, Object *target, CombatStartData *data)
{
    if (combatIsRunning()) {
        // A critter that is already engaging keeps the target it has, so a second request in the
        // same fight does not pull it away.
        if ((attacker->data.critter.maneuver & CRITTER_MANEUVER_ENGAGING) == 0) {
            attacker->data.critter.maneuver |= CRITTER_MANEUVER_ENGAGING;
            attacker->data.critter.whoHitMe = target;
        }
        return;
    }
    // Outside combat the two sides are added to what the handler filled in, and the whole is
    // passed on as a request for a fight.
    data->attacker = attacker;
    data->defender = target;
    scriptsRequestCombat(data);
}

// Lets the script's own self attack a target, with a bonus and bounds for the damage. Two of the
// eight arguments are popped and not used.
static void opAttackComplex(Program *program)
{
    int targetResults = programStackPopInteger(program);
    int attackerResults = programStackPopInteger(program);
    int maxDamage = programStackPopInteger(program);
    int minDamage = programStackPopInteger(program);
    int bonus = programStackPopInteger(program);
    programStackPopInteger(program);
    programStackPopInteger(program);
    Object *target = popObject(program);
    if (target == nullptr) {
        scriptPredefinedError(program, "attack", 1);
        return;
    }
    ProgramBusy busy(program);
    // The attacker is not an argument but the self, and it may have been destroyed, so it is
    // tested before anything is read from it.
    Object *self = liveObjectOrNull(scriptSelfObject(program));
    if (self == nullptr) {
        return;
    }
    if (!critterCanFight(self)) {
        debugPrint("\n   But is already Inactive (Dead/Stunned/Invisible)");
        return;
    }
    // No fight is started from a dialogue that is still open. The reasons to do with the target
    // are logged by the check itself.
    if (!targetCanBeAttacked(target) || _gdialogActive()) {
        return;
    }
    // Clears the structure, so fields that are not filled in below hold 0.
    CombatStartData data = {};
    data.accuracyBonus = bonus;
    data.minDamage = minDamage;
    data.maxDamage = maxDamage;
    if (attackerResults == targetResults) {
        data.overrideAttackResults = 1;
        data.attackerResults = attackerResults;
        data.targetResults = targetResults;
    }
    engageOrRequest(self, target, &data);
}

// Starts a fight between two given critters. The difference from opAttackComplex is that the
// attacker is an argument and that no bonus or damage bounds are asked for.
static void opAttackSetup(Program *program)
{
    ProgramBusy busy(program);
    Object *target = popObject(program);
    Object *attacker = popObject(program);
    if (attacker == nullptr || target == nullptr) {
        return;
    }
    if (!critterCanFight(attacker)) {
        debugPrint("\n   But is already dead or invisible");
        return;
    }
    if (!targetCanBeAttacked(target)) {
        return;
    }
    CombatStartData data = {};
    // The lower bound stays 0 and the upper one is the largest int, so the damage is not limited
    // by this request.
    data.maxDamage = INT_MAX;
    engageOrRequest(attacker, target, &data);
}

static void stopAttacking(Object *critter)
{
    // The critter is marked as disengaging and both places that name its opponent are cleared: the
    // one who hit it and the AI's last target. Left in place, either could lead it back to the
    // same opponent.
    critter->data.critter.maneuver |= CRITTER_MANEUVER_DISENGAGING;
    critter->data.critter.whoHitMe = nullptr;
    aiInfoSetLastTarget(critter, nullptr);
}

static void opTerminateCombat(Program *program)
{
    // Outside combat this must not go on, as the variable below would then be set with no fight
    // there to end.
    if (!combatIsRunning()) {
        return;
    }
    _game_user_wants_to_quit = 1;
    Object *self = liveObjectOrNull(scriptSelfObject(program));
    // The script's own critter also gives up its target. A self that is gone or is no critter
    // leaves it at the request to end the fight.
    if (self != nullptr && objectIsCritter(self)) {
        stopAttacking(self);
    }
}

static void opCritterStopAttacking(Program *program)
{
    Object *object = popObject(program);
    if (object == nullptr) {
        scriptPredefinedError(program, "critter_stop_attacking", 1);
        return;
    }
    if (objectIsCritter(object)) {
        stopAttacking(object);
    }
}

static void opCombatIsInitialized(Program *program)
{
    programStackPushInteger(program, combatIsRunning() ? 1 : 0);
}

static void opCritterIsFleeing(Program *program)
{
    // Other kinds of object answer 0; their data must not be read as a critter's.
    pushObjectField(program, "critter_is_fleeing", 0, [](Object *object) {
        return objectIsCritter(object)
                && (object->data.critter.maneuver & CRITTER_MANEUVER_FLEEING) != 0
            ? 1
            : 0;
    });
}

static void opCritterSetFleeState(Program *program)
{
    int fleeing = programStackPopInteger(program);
    Object *object = popObject(program);
    if (object == nullptr) {
        scriptPredefinedError(program, "critter_set_flee_state", 1);
        return;
    }
    if (!objectIsCritter(object)) {
        return;
    }
    if (fleeing != 0) {
        // The mark is the one targetCanBeAttacked looks at, so setting it also keeps scripts from
        // starting an attack on this critter.
        object->data.critter.maneuver |= CRITTER_MANEUVER_FLEEING;
    } else {
        object->data.critter.maneuver &= ~CRITTER_MANEUVER_FLEEING;
    }
}

// -------------------------------------------------------------------------------------------
// The table.

static const GameOpcode gGameOpcodes[GAME_OPCODE_COUNT] = {
    { 0x80A1, "opGiveExpPoints", opGiveExpPoints, "i", 0 },
    { 0x80A2, "opScrReturn", opScrReturn, "i", 0 },
    { 0x80A3, "opPlaySfx", opPlaySfx, "s", 0 },
    { 0x80A4, "opGetObjectName", opGetObjectName, "o", 's' },
    { 0x80A5, "opSfxBuildOpenName", opSfxBuildOpenName, "oi", 's' },
    { 0x80A6, "opGetPcStat", opGetPcStat, "i", 'i' },
    { 0x80A7, "opTileGetObjectWithPid", opTileGetObjectWithPid, "iii", 'o' },
    { 0x80A8, "opSetMapStart", opSetMapStart, "iiii", 0 },
    { 0x80A9, "opOverrideMapStart", opOverrideMapStart, "iiii", 0 },
    { 0x80AA, "opHasSkill", opHasSkill, "oi", 'i' },
    { 0x80AB, "opUsingSkill", opUsingSkill, "oi", 'i' },
    { 0x80AC, "opRollVsSkill", opRollVsSkill, "oii", 'i' },
    { 0x80AD, "opSkillContest", opSkillContest, "iii", 'i' },
    { 0x80AE, "opDoCheck", opDoCheck, "oii", 'i' },
    { 0x80AF, "opSuccess", opSuccess, "i", 'i' },
    { 0x80B0, "opCritical", opCritical, "i", 'i' },
    { 0x80B1, "opHowMuch", opHowMuch, "i", 'i' },
    { 0x80B2, "opMarkAreaKnown", opMarkAreaKnown, "iii", 0 },
    { 0x80B3, "opReactionInfluence", opReactionInfluence, "iii", 'i' },
    { 0x80B4, "opRandom", opRandom, "ii", 'i' },
    { 0x80B5, "opRollDice", opRollDice, "ii", 'i' },
    { 0x80B6, "opMoveTo", opMoveTo, "oii", 'i' },
    { 0x80B7, "opCreateObject", opCreateObject, "iiii", 'o' },
    { 0x80B8, "opDisplayMsg", opDisplayMsg, "s", 0 },
    { 0x80B9, "opScriptOverrides", opScriptOverrides, "", 0 },
    { 0x80BA, "opObjectIsCarryingObjectWithPid", opObjectIsCarryingObjectWithPid, "oi", 'i' },
    { 0x80BB, "opTileContainsObjectWithPid", opTileContainsObjectWithPid, "iii", 'i' },
    { 0x80BC, "opGetSelf", opGetSelf, "", 'o' },
    { 0x80BD, "opGetSource", opGetSource, "", 'o' },
    { 0x80BE, "opGetTarget", opGetTarget, "", 'o' },
    { 0x80BF, "opGetDude", opGetDude, "", 'o' },
    { 0x80C0, "opGetObjectBeingUsed", opGetObjectBeingUsed, "", 'o' },
    { 0x80C1, "opGetLocalVar", opGetLocalVar, "i", 'v' },
    { 0x80C2, "opSetLocalVar", opSetLocalVar, "iv", 0 },
    { 0x80C3, "opGetMapVar", opGetMapVar, "i", 'v' },
    { 0x80C4, "opSetMapVar", opSetMapVar, "iv", 0 },
    { 0x80C5, "opGetGlobalVar", opGetGlobalVar, "i", 'v' },
    { 0x80C6, "opSetGlobalVar", opSetGlobalVar, "iv", 0 },
    { 0x80C7, "opGetScriptAction", opGetScriptAction, "", 'i' },
    { 0x80C8, "opGetObjectType", opGetObjectType, "o", 'i' },
    { 0x80C9, "opGetItemType", opGetItemType, "o", 'i' },
    { 0x80CA, "opGetCritterStat", opGetCritterStat, "oi", 'i' },
    { 0x80CB, "opSetCritterStat", opSetCritterStat, "oii", 'i' },
    { 0x80CC, "opAnimateStand", opAnimateStand, "o", 0 },
    { 0x80CD, "opAnimateStandReverse", opAnimateStandReverse, "o", 0 },
    { 0x80CE, "opAnimateMoveObjectToTile", opAnimateMoveObjectToTile, "oii", 0 },
    { 0x80CF, "opTileInTileRect", opTileInTileRect, "iiiii", 'i' },
    { 0x80D0, "opAttackComplex", opAttackComplex, "oiiiiiii", 0 },
    { 0x80D1, "opMakeDayTime", opMakeDayTime, "", 0 },
    { 0x80D2, "opTileDistanceBetween", opTileDistanceBetween, "ii", 'i' },
    { 0x80D3, "opTileDistanceBetweenObjects", opTileDistanceBetweenObjects, "oo", 'i' },
    { 0x80D4, "opGetObjectTile", opGetObjectTile, "o", 'i' },
    { 0x80D5, "opGetTileInDirection", opGetTileInDirection, "iii", 'i' },
    { 0x80D6, "opPickup", opPickup, "o", 0 },
    { 0x80D7, "opDrop", opDrop, "o", 0 },
    { 0x80D8, "opAddObjectToInventory", opAddObjectToInventory, "oo", 0 },
    { 0x80D9, "opRemoveObjectFromInventory", opRemoveObjectFromInventory, "oo", 0 },
    { 0x80DA, "opWieldItem", opWieldItem, "oo", 0 },
    { 0x80DB, "opUseObject", opUseObject, "o", 0 },
    { 0x80DC, "opObjectCanSeeObject", opObjectCanSeeObject, "oo", 'i' },
    { 0x80DD, "opAttackComplex", opAttackComplex, "oiiiiiii", 0 },
    { 0x80DE, "opStartGameDialog", opStartGameDialog, "ioiii", 0 },
    { 0x80DF, "opEndGameDialog", opEndGameDialog, "", 0 },
    { 0x80E0, "opGameDialogReaction", opGameDialogReaction, "i", 0 },
    { 0x80E1, "opMetarule3", opMetarule3, "ivvv", 'v' },
    { 0x80E2, "opSetMapMusic", opSetMapMusic, "is", 0 },
    { 0x80E3, "opSetObjectVisibility", opSetObjectVisibility, "oi", 0 },
    { 0x80E4, "opLoadMap", opLoadMap, "vi", 0 },
    { 0x80E5, "opWorldmapCitySetPos", opWorldmapCitySetPos, "iii", 0 },
    { 0x80E6, "opSetExitGrids", opSetExitGrids, "iiiii", 0 },
    { 0x80E7, "opAnimBusy", opAnimBusy, "o", 'i' },
    { 0x80E8, "opCritterHeal", opCritterHeal, "oi", 'i' },
    { 0x80E9, "opSetLightLevel", opSetLightLevel, "i", 0 },
    { 0x80EA, "opGetGameTime", opGetGameTime, "", 'i' },
    { 0x80EB, "opGetGameTimeInSeconds", opGetGameTimeInSeconds, "", 'i' },
    { 0x80EC, "opGetObjectElevation", opGetObjectElevation, "o", 'i' },
    { 0x80ED, "opKillCritter", opKillCritter, "oi", 0 },
    { 0x80EE, "opKillCritterType", opKillCritterType, "ii", 0 },
    { 0x80EF, "opCritterDamage", opCritterDamage, "oii", 0 },
    { 0x80F0, "opAddTimerEvent", opAddTimerEvent, "oii", 0 },
    { 0x80F1, "opRemoveTimerEvent", opRemoveTimerEvent, "o", 0 },
    { 0x80F2, "opGameTicks", opGameTicks, "i", 'i' },
    { 0x80F3, "opHasTrait", opHasTrait, "ioi", 'i' },
    { 0x80F4, "opDestroyObject", opDestroyObject, "o", 0 },
    { 0x80F5, "opObjectCanHearObject", opObjectCanHearObject, "oo", 'i' },
    { 0x80F6, "opGameTimeHour", opGameTimeHour, "", 'i' },
    { 0x80F7, "opGetFixedParam", opGetFixedParam, "", 'i' },
    { 0x80F8, "opTileIsVisible", opTileIsVisible, "i", 'i' },
    { 0x80F9, "opGameDialogSystemEnter", opGameDialogSystemEnter, "", 0 },
    { 0x80FA, "opGetActionBeingUsed", opGetActionBeingUsed, "", 'i' },
    { 0x80FB, "opGetCritterState", opGetCritterState, "o", 'i' },
    { 0x80FC, "opGameTimeAdvance", opGameTimeAdvance, "i", 0 },
    { 0x80FD, "opRadiationIncrease", opRadiationIncrease, "oi", 0 },
    { 0x80FE, "opRadiationDecrease", opRadiationDecrease, "oi", 0 },
    { 0x80FF, "opCritterAttemptPlacement", opCritterAttemptPlacement, "oii", 'i' },
    { 0x8100, "opGetObjectPid", opGetObjectPid, "o", 'i' },
    { 0x8101, "opGetCurrentMap", opGetCurrentMap, "", 'i' },
    { 0x8102, "opCritterAddTrait", opCritterAddTrait, "oiii", 'i' },
    { 0x8103, "opCritterRemoveTrait", opCritterRemoveTrait, "oiii", 'i' },
    { 0x8104, "opGetProtoData", opGetProtoData, "ii", 'v' },
    { 0x8105, "opGetMessageString", opGetMessageString, "ii", 's' },
    { 0x8106, "opCritterGetInventoryObject", opCritterGetInventoryObject, "oi", 'v' },
    { 0x8107, "opSetObjectLightLevel", opSetObjectLightLevel, "oii", 0 },
    { 0x8108, "opWorldmap", opWorldmap, "", 0 },
    { 0x8109, "_op_inven_cmds", _op_inven_cmds, "oii", 'o' },
    { 0x810A, "opFloatMessage", opFloatMessage, "ovi", 0 },
    { 0x810B, "opMetarule", opMetarule, "iv", 'i' },
    { 0x810C, "opAnim", opAnim, "oiv", 0 },
    { 0x810D, "opObjectCarryingObjectByPid", opObjectCarryingObjectByPid, "oi", 'o' },
    { 0x810E, "opRegAnimFunc", opRegAnimFunc, "iv", 0 },
    { 0x810F, "opRegAnimAnimate", opRegAnimAnimate, "oii", 0 },
    { 0x8110, "opRegAnimAnimateReverse", opRegAnimAnimateReverse, "oii", 0 },
    { 0x8111, "opRegAnimObjectMoveToObject", opRegAnimObjectMoveToObject, "ooi", 0 },
    { 0x8112, "opRegAnimObjectRunToObject", opRegAnimObjectRunToObject, "ooi", 0 },
    { 0x8113, "opRegAnimObjectMoveToTile", opRegAnimObjectMoveToTile, "oii", 0 },
    { 0x8114, "opRegAnimObjectRunToTile", opRegAnimObjectRunToTile, "oii", 0 },
    { 0x8115, "opPlayGameMovie", opPlayGameMovie, "i", 0 },
    { 0x8116, "opAddMultipleObjectsToInventory", opAddMultipleObjectsToInventory, "ooi", 0 },
    { 0x8117, "opRemoveMultipleObjectsFromInventory", opRemoveMultipleObjectsFromInventory, "ooi",
        'i' },
    { 0x8118, "opGetMonth", opGetMonth, "", 'i' },
    { 0x8119, "opGetDay", opGetDay, "", 'i' },
    { 0x811A, "opExplosion", opExplosion, "iii", 0 },
    { 0x811B, "opGetDaysSinceLastVisit", opGetDaysSinceLastVisit, "", 'i' },
    { 0x811C, "_op_gsay_start", _op_gsay_start, "", 0 },
    { 0x811D, "_op_gsay_end", _op_gsay_end, "", 0 },
    { 0x811E, "_op_gsay_reply", _op_gsay_reply, "iv", 0 },
    { 0x811F, "_op_gsay_option", _op_gsay_option, "ivvi", 0 },
    { 0x8120, "_op_gsay_message", _op_gsay_message, "ivi", 0 },
    { 0x8121, "_op_giq_option", _op_giq_option, "iivvi", 0 },
    { 0x8122, "opPoison", opPoison, "oi", 0 },
    { 0x8123, "opGetPoison", opGetPoison, "o", 'i' },
    { 0x8124, "opPartyAdd", opPartyAdd, "o", 0 },
    { 0x8125, "opPartyRemove", opPartyRemove, "o", 0 },
    { 0x8126, "opRegAnimAnimateForever", opRegAnimAnimateForever, "oi", 0 },
    { 0x8127, "opCritterInjure", opCritterInjure, "oi", 0 },
    { 0x8128, "opCombatIsInitialized", opCombatIsInitialized, "", 'i' },
    { 0x8129, "_op_gdialog_barter", _op_gdialog_barter, "i", 0 },
    { 0x812A, "opGetGameDifficulty", opGetGameDifficulty, "", 'i' },
    { 0x812B, "opGetRunningBurningGuy", opGetRunningBurningGuy, "", 'i' },
    { 0x812C, "_op_inven_unwield", _op_inven_unwield, "", 0 },
    { 0x812D, "opObjectIsLocked", opObjectIsLocked, "o", 'i' },
    { 0x812E, "opObjectLock", opObjectLock, "o", 0 },
    { 0x812F, "opObjectUnlock", opObjectUnlock, "o", 0 },
    { 0x8130, "opObjectIsOpen", opObjectIsOpen, "o", 'i' },
    { 0x8131, "opObjectOpen", opObjectOpen, "o", 0 },
    { 0x8132, "opObjectClose", opObjectClose, "o", 0 },
    { 0x8133, "opGameUiDisable", opGameUiDisable, "", 0 },
    { 0x8134, "opGameUiEnable", opGameUiEnable, "", 0 },
    { 0x8135, "opGameUiIsDisabled", opGameUiIsDisabled, "", 'i' },
    { 0x8136, "opGameFadeOut", opGameFadeOut, "i", 0 },
    { 0x8137, "opGameFadeIn", opGameFadeIn, "i", 0 },
    { 0x8138, "opItemCapsTotal", opItemCapsTotal, "o", 'i' },
    { 0x8139, "opItemCapsAdjust", opItemCapsAdjust, "oi", 'i' },
    { 0x813A, "_op_anim_action_frame", _op_anim_action_frame, "oi", 'i' },
    { 0x813B, "opRegAnimPlaySfx", opRegAnimPlaySfx, "osi", 0 },
    { 0x813C, "opCritterModifySkill", opCritterModifySkill, "oii", 'i' },
    { 0x813D, "opSfxBuildCharName", opSfxBuildCharName, "oii", 's' },
    { 0x813E, "opSfxBuildAmbientName", opSfxBuildAmbientName, "s", 's' },
    { 0x813F, "opSfxBuildInterfaceName", opSfxBuildInterfaceName, "s", 's' },
    { 0x8140, "opSfxBuildItemName", opSfxBuildItemName, "s", 's' },
    { 0x8141, "opSfxBuildWeaponName", opSfxBuildWeaponName, "ioio", 's' },
    { 0x8142, "opSfxBuildSceneryName", opSfxBuildSceneryName, "sii", 's' },
    { 0x8143, "opAttackSetup", opAttackSetup, "oo", 0 },
    { 0x8144, "opDestroyMultipleObjects", opDestroyMultipleObjects, "oi", 'i' },
    { 0x8145, "opUseObjectOnObject", opUseObjectOnObject, "oo", 0 },
    { 0x8146, "opEndgameSlideshow", opEndgameSlideshow, "", 0 },
    { 0x8147, "opMoveObjectInventoryToObject", opMoveObjectInventoryToObject, "oo", 0 },
    { 0x8148, "opEndgameMovie", opEndgameMovie, "", 0 },
    { 0x8149, "opGetObjectFid", opGetObjectFid, "o", 'i' },
    { 0x814A, "opGetFidAnim", opGetFidAnim, "i", 'i' },
    { 0x814B, "opGetPartyMember", opGetPartyMember, "i", 'o' },
    { 0x814C, "opGetRotationToTile", opGetRotationToTile, "ii", 'i' },
    { 0x814D, "opJamLock", opJamLock, "o", 0 },
    { 0x814E, "opGameDialogSetBarterMod", opGameDialogSetBarterMod, "i", 0 },
    { 0x814F, "opGetCombatDifficulty", opGetCombatDifficulty, "", 'i' },
    { 0x8150, "opObjectOnScreen", opObjectOnScreen, "o", 'i' },
    { 0x8151, "opCritterIsFleeing", opCritterIsFleeing, "o", 'i' },
    { 0x8152, "opCritterSetFleeState", opCritterSetFleeState, "oi", 0 },
    { 0x8153, "opTerminateCombat", opTerminateCombat, "", 0 },
    { 0x8154, "opDebugMessage", opDebugMessage, "s", 0 },
    { 0x8155, "opCritterStopAttacking", opCritterStopAttacking, "o", 0 },
};

const GameOpcode *intExtraGetOpcodes()
{
    // Gives out the whole table. It is constant and lives as long as the game does, so the caller
    // has nothing to free; its length is GAME_OPCODE_COUNT.
    return gGameOpcodes;
}

const GameOpcode *intExtraFindOpcode(int opcode)
{
    // The row is worked out and not searched for, so the table has to stay in order and without
    // gaps: 0x80A1 is row 0 and 0x80B6 is row 21. A new opcode in the middle or a missing one
    // would shift the names and handlers after it. Numbers outside the range give null.
    if (opcode < GAME_OPCODE_FIRST || opcode > GAME_OPCODE_LAST) {
        return nullptr;
    }
    return &(gGameOpcodes[opcode - GAME_OPCODE_FIRST]);
}

// -------------------------------------------------------------------------------------------
// Life cycle.

int _initIntExtra()
{
    for (const GameOpcode &entry : gGameOpcodes) {
        // A row without a handler is passed over, so its number is not registered from here.
        if (entry.handler != nullptr) {
            interpreterRegisterOpcode(entry.opcode, entry.handler);
        }
    }
    // The second set of opcodes is registered after this table, and its result is the result of
    // the whole start-up.
    return korvaOpcodesInit();
}

void _intExtraClose_()
{
    // Just the second set has something to close. The table here is constant, and the entries
    // keyed by program are dropped by intExtraRemoveProgramReferences.
    korvaOpcodesExit();
}

void intExtraUpdate() { }

void intExtraRemoveProgramReferences(Program *program)
{
    // Without this a later program at the same address would count as having logged its refusals
    // already, and its first ones would not be printed. Erasing a program that has no entry does
    // nothing.
    gRefusalsLogged.erase(program);
    // The remembered lookup is forgotten just if it belongs to this program; for another program
    // it stays good.
    if (program == gLastProgram) {
        gLastProgram = nullptr;
        gLastSid = -1;
    }
}
