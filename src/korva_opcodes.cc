/*
 * Implements the Korva script opcodes as handlers on the interpreter's value stack. kKorvaOpcodes
 * ties each opcode number to its handler, argument kinds and result kind, and korvaOpcodesInit
 * registers the handlers from it. A handler pops its arguments last one first and, where the table
 * declares a result, pushes exactly one value on each path, failures included, since a missing or
 * extra push would unbalance the script's stack. Most handlers pass the work to the engine or to
 * the Korva modules for arrays, lists, variables and settings. The korvaCheck helpers report odd
 * arguments without stopping the call.
 */
#include "korva_opcodes.h"

#include <float.h>
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "animation.h"
#include "art.h"
#include "color.h"
#include "combat.h"
#include "debug.h"
#include "game.h"
#include "input.h"
#include "interface.h"
#include "interpreter_extra.h"
#include "item.h"
#include "korva_arrays.h"
#include "korva_config.h"
#include "korva_global_scripts.h"
#include "korva_global_vars.h"
#include "korva_object_lists.h"
#include "map.h"
#include "message.h"
#include "message_box.h"
#include "mouse.h"
#include "object.h"
#include "party_member.h"
#include "proto.h"
#include "scripts.h"
#include "stat.h"
#include "tile.h"
#include "video.h"
#include "worldmap.h"

// Set and cleared by the local Showing object in op_create_message_window; a call made while it is
// set shows no second box.
static bool gKorvaMessageWindowShowing;  // while op_create_message_window's box is open

// korvaSubstr returns at most one character less than this, 5119.
static constexpr int KORVA_SUBSTR_BUFFER_SIZE = 5120;
static constexpr int KORVA_INI_STRING_SIZE = 256;
static constexpr int KORVA_INI_FILE_NAME_MAX = 63;  // the settings reader's limits
static constexpr int KORVA_INI_SECTION_MAX = 32;
// Counts the lines below the title; korvaMessageWindowSplit leaves further newlines inside the
// last one.
static constexpr int KORVA_MESSAGE_WINDOW_LINES = 4;
// The value is an index into _colorTable: 31 * 1024 + 18 * 32 + 8 = 32328, which is 0x7E48.
static constexpr int KORVA_MESSAGE_WINDOW_COLOR = 0x7E48;  // RGB 31, 18, 8 in 5 bits each
static constexpr int KORVA_STRAIGHT_PATH_SHOT_STEP = 32;   // shoot-through objects are passed
static constexpr int KORVA_STRAIGHT_PATH_STEP = 16;        // any other step: nothing is passed

// A kind outside these three, 0 included, selects the plain blocking test in get_blocking_func.
enum KorvaBlockingKind {
    KORVA_BLOCKING_SHOOT = 1,
    KORVA_BLOCKING_AI = 2,
    KORVA_BLOCKING_SIGHT = 3,
};

static Object *popObject(Program *program)
{
    return scriptPopObject(program);
}

// An index outside [0, count) is logged; the call does what it did.
static void korvaCheckIndex(Program *program, const char *what, int value, int count)
{
    // With a count of 4 the values 0 to 3 pass, while -1 and 4 are reported. Nothing is returned,
    // so a caller that has to stop needs a test of its own.
    if (value < 0 || value >= count) {
        scriptRefusedArgument(program, "%s %d", what, value);
    }
}

// An array id that names no array.
static KorvaArray *korvaCheckArray(Program *program, ArrayId id)
{
    // The null goes back to the caller on purpose: korvaCheckArrayIndex leaves at once on a null
    // array, so a bad id is reported once and not a second time for its index.
    KorvaArray *array = get_array_by_id(id);
    if (array == nullptr) {
        scriptRefusedArgument(program, "array %u", (unsigned int)id);
    }
    return array;
}

// A number past the end of an array (an associative array takes any key but its position).
static void korvaCheckArrayIndex(
    Program *program, KorvaArray *array, const ProgramValue &key, bool position)
{
    // With position false an integer used on an associative array is a key, and 500 is fine in an
    // array of three. With position true the number counts entries, so the range holds for
    // associative arrays as well.
    if (array == nullptr || !key.isInt() || (!position && (array->flags & ARRAY_FLAG_ASSOC) != 0)) {
        return;
    }
    if (key.integerValue < 0 || key.integerValue >= array->size()) {
        scriptRefusedArgument(program, "index %d", key.integerValue);
    }
}

static void korvaCheckArraySize(Program *program, int size)
{
    // The size is reported here but not changed; callers pass it on as it was popped.
    if (size > ARRAY_MAX_SIZE) {
        scriptRefusedArgument(program, "size %d, clamped", size);
    }
}

// Float results taken as integers saturate at the int range; NaN gives 0.
static int saturateToInt(double value)
{
    // NaN has to be caught first: both comparisons below are false for it, and converting it to
    // int is undefined.
    if (isnan(value)) {
        return 0;
    }
    // A double holds both int limits exactly, so the comparisons are exact. 3000000000.0 gives
    // 2147483647, and values inside the range lose their fraction towards zero: -2.7 gives -2.
    if (value >= 2147483647.0) {
        return INT_MAX;
    }
    if (value <= -2147483648.0) {
        return INT_MIN;
    }
    return (int)value;
}

static float clampToFloat(double value)
{
    // A finite double beyond float's range has no defined conversion, so it is turned into
    // infinity by hand: 1e39 gives INFINITY. NaN fails both tests and passes through as NaN.
    if (value > FLT_MAX) {
        return INFINITY;
    }
    if (value < -FLT_MAX) {
        return -INFINITY;
    }
    return (float)value;
}

// A string value's text, copied before anything else may intern into the program's heap.
static std::string valueText(Program *program, const ProgramValue &value)
{
    // A null text becomes an empty string, so callers need no null test of their own.
    const char *text = programGetString(program, value.opcode, value.integerValue);
    return text != nullptr ? text : "";
}

// Arithmetic.

static void op_div(Program *program)
{
    // The divisor was pushed last and so comes off first.
    ProgramValue divisor = programStackPopValue(program);
    ProgramValue dividend = programStackPopValue(program);

    // This has to come before the integer division, which would trap on zero. The result is the
    // integer 0 even when the dividend is a float.
    if ((uint32_t)divisor.integerValue == 0) {
        debugPrint("\nDivision by zero");
        programStackPushInteger(program, 0);
        return;
    }

    // One float operand is enough for a float division: 7 and 2.0 give 3.5, while 7 and 2 give 3.
    // Integer division cuts towards zero, so -7 and 2 give -3.
    if (dividend.isFloat() || divisor.isFloat()) {
        programStackPushFloat(program, dividend.asFloat() / divisor.asFloat());
        return;
    }

    // INT_MIN / -1 overflows int: it wraps to INT_MIN instead of trapping.
    int64_t quotient = (int64_t)dividend.integerValue / (int64_t)divisor.integerValue;
    // The 64-bit quotient of INT_MIN and -1 is 2147483648; its low 32 bits are 0x80000000, which
    // reads as INT_MIN.
    programStackPushInteger(program, (int)(uint32_t)quotient);
}

static void op_power(Program *program)
{
    ProgramValue exponent = programStackPopValue(program);
    ProgramValue base = programStackPopValue(program);

    // The power is worked out in float even for two integers, so large results lose their low
    // digits: 3 to the 16th is 43046721, which a float cannot hold.
    float result = powf(base.asFloat(), exponent.asFloat());
    if (base.isInt() && exponent.isInt()) {
        // Two integers give an integer, cut and saturated: 2 to the -1 is 0.5 and becomes 0, and 2
        // to the 31 becomes 2147483647.
        programStackPushInteger(program, saturateToInt(result));
    } else {
        programStackPushFloat(program, result);
    }
}

static void op_sqrt(Program *program)
{
    ProgramValue value = programStackPopValue(program);
    // The result is a float for an integer argument too, so 9 gives 3.0; a negative argument gives
    // NaN.
    programStackPushFloat(program, sqrtf(value.asFloat()));
}

static void op_abs(Program *program)
{
    ProgramValue value = programStackPopValue(program);
    // The result keeps the argument's type, which is why the table declares it 'v'. The negation
    // is done unsigned because it wraps there instead of overflowing: -5 is 4294967291 as
    // unsigned, and 0 minus that is 5.
    if (value.isInt()) {
        // The absolute value of INT_MIN is not an int: it stays INT_MIN.
        uint32_t magnitude = value.integerValue < 0 ? 0u - (uint32_t)value.integerValue
                                                    : (uint32_t)value.integerValue;
        programStackPushInteger(program, (int)magnitude);
    } else {
        programStackPushFloat(program, fabsf(value.asFloat()));
    }
}

static void opRound(Program *program)
{
    double number = programStackPopFloat(program);
    // Halves round away from zero. 2.5 splits into 2 and 0.5 and gives 3; -2.5 splits into -2 and
    // -0.5 and gives -3; 2.4 leaves 0.4 and gives 2. trunc works towards zero, so the rest has the
    // number's sign and both signs need their own test.
    double truncated = trunc(number);
    double rest = number - truncated;
    if (rest >= 0.5) {
        truncated += 1.0;
    } else if (rest <= -0.5) {
        truncated -= 1.0;
    }
    programStackPushInteger(program, saturateToInt(truncated));
}

static void opTypeOf(Program *program)
{
    ProgramValue value = programStackPopValue(program);
    // The codes are 1 for an integer, 2 for a float and 3 for whatever is neither. Scripts can use
    // this to tell the two results of op_get_ini_string apart.
    programStackPushInteger(program, value.isInt() ? 1 : (value.isFloat() ? 2 : 3));
}

// Strings.

static void opGetStringLength(Program *program)
{
    const char *text = programStackPopString(program);
    // The length is in bytes, so a character stored in several bytes counts several times.
    programStackPushInteger(program, (int)strlen(text));
}

static std::string korvaSubstr(const std::string &text, int startArgument, int countArgument)
{
    // The sums are done in 64 bits, so that extreme arguments such as INT_MIN cannot overflow when
    // they are added or negated.
    int64_t length = (int64_t)text.size();
    int64_t start = startArgument;
    int64_t count = countArgument;
    // A negative start counts from the end: -2 in "abcdef" becomes 4. One that reaches before the
    // text is moved to 0, as with -10 in "abc".
    if (start < 0) {
        start = length + start;
        if (start < 0) {
            start = 0;
        }
    }
    // This also covers an empty text. std::string::substr throws for a start past the end, so the
    // test has to stay ahead of the call below.
    if (start >= length) {
        return "";
    }

    int64_t take;
    if (count >= 0) {
        // A count of 0 means the rest of the text, not an empty result: "abcdef", -2, 0 gives
        // "ef".
        take = count == 0 ? length - start : count;
    } else {
        // Mods rely on the magnitude: "abc", 0, -5 gives "ab".
        int64_t remaining = length - start + count;
        // A negative count leaves characters off the end: "abcdef", 0, -2 has 6 - 0 - 2 = 4
        // remaining and gives "abcd". When the cut meets the start, as in "abc", 1, -2, nothing is
        // left.
        if (remaining == 0) {
            return "";
        }
        take = remaining < 0 ? -remaining : remaining;
    }
    // A count larger than what follows start is cut to it: "abc", 1, 10 takes 2. Both limits run
    // after the magnitude step, so they bound that result as well.
    take = std::min(take, length - start);
    take = std::min(take, (int64_t)KORVA_SUBSTR_BUFFER_SIZE - 1);
    return text.substr((size_t)start, (size_t)take);
}

static void opSubstr(Program *program)
{
    int count = programStackPopInteger(program);
    int start = programStackPopInteger(program);
    // Copied into a string of its own, so the text does not depend on the program's storage while
    // the result is pushed.
    std::string text = programStackPopString(program);
    programStackPushString(program, korvaSubstr(text, start, count).c_str());
}

static void opParseInt(Program *program)
{
    const char *text = programStackPopString(program);
    // Base 0 lets the prefix choose: "0x1F" gives 31, "010" is octal and gives 8, "12abc" stops at
    // 12. Text without a leading number gives 0.
    programStackPushInteger(program, (int)strtol(text, nullptr, 0));
}

static void op_atof(Program *program)
{
    const char *text = programStackPopString(program);
    // Text without a leading number gives 0.0, and a value too large for float, such as "1e39",
    // becomes infinity.
    programStackPushFloat(program, clampToFloat(atof(text)));
}

static void opStringSplit(Program *program)
{
    std::string separator = programStackPopString(program);
    std::string text = programStackPopString(program);
    // The new array's id is the result; like the other array ids it travels on the stack as a
    // plain integer.
    programStackPushInteger(program, (int)StringSplit(text.c_str(), separator.c_str()));
}

// Arrays.

static void opCreateArray(Program *program)
{
    int flags = programStackPopInteger(program);
    int size = programStackPopInteger(program);
    korvaCheckArraySize(program, size);
    // The id is cast to int for the stack, and the handlers that take it cast it back to ArrayId.
    programStackPushInteger(program, (int)CreateArray(size, (unsigned int)flags));
}

static void opTempArray(Program *program)
{
    int flags = programStackPopInteger(program);
    int size = programStackPopInteger(program);
    korvaCheckArraySize(program, size);
    programStackPushInteger(program, (int)CreateTempArray(size, (unsigned int)flags));
}

static void opFixArray(Program *program)
{
    ArrayId id = (ArrayId)programStackPopInteger(program);
    korvaCheckArray(program, id);
    FixArray(id);
}

static void opFreeArray(Program *program)
{
    ArrayId id = (ArrayId)programStackPopInteger(program);
    // An unknown id is reported, but the call below is still made with it; the same holds for the
    // other array handlers.
    korvaCheckArray(program, id);
    FreeArray(id);
}

static void opLenArray(Program *program)
{
    ArrayId id = (ArrayId)programStackPopInteger(program);
    korvaCheckArray(program, id);
    programStackPushInteger(program, LenArray(id));
}

static void opResizeArray(Program *program)
{
    int size = programStackPopInteger(program);
    ArrayId id = (ArrayId)programStackPopInteger(program);
    korvaCheckArray(program, id);
    korvaCheckArraySize(program, size);
    ResizeArray(id, size);
}

static void opSetArray(Program *program)
{
    ProgramValue value = programStackPopValue(program);
    ProgramValue key = programStackPopValue(program);
    ArrayId id = (ArrayId)programStackPopInteger(program);
    // The array check runs first and hands its result to the index check. false marks the number
    // as a key, so an associative array accepts it whatever its size.
    korvaCheckArrayIndex(program, korvaCheckArray(program, id), key, false);
    SetArray(id, key, value, true, program);
}

static void opGetArray(Program *program)
{
    ProgramValue key = programStackPopValue(program);
    ProgramValue container = programStackPopValue(program);

    // An integer container is an array id, while a string with an integer key is read as a row of
    // characters. Other combinations give the integer 0, so a result is pushed in each case.
    if (container.isInt()) {
        korvaCheckArrayIndex(
            program, korvaCheckArray(program, (ArrayId)container.integerValue), key, false);
        programStackPushValue(program, GetArray((ArrayId)container.integerValue, key, program));
    } else if (container.isString() && key.isInt()) {
        std::string text = valueText(program, container);
        // Compared without sign: a negative index is past the end.
        char character[2] = { 0, 0 };
        // "abc" with 1 gives "b". With 3 it gives an empty string, and so does -1, which turns
        // into 4294967295. The second zero of the buffer ends the one-character text.
        if ((unsigned int)key.integerValue < text.size()) {
            character[0] = text[(size_t)key.integerValue];
        }
        programStackPushString(program, character);
    } else {
        programStackPushInteger(program, 0);
    }
}

static void opScanArray(Program *program)
{
    ProgramValue value = programStackPopValue(program);
    ArrayId id = (ArrayId)programStackPopInteger(program);
    korvaCheckArray(program, id);
    programStackPushValue(program, ScanArray(id, value, program));
}

static void opGetArrayKey(Program *program)
{
    int index = programStackPopInteger(program);
    ArrayId id = (ArrayId)programStackPopInteger(program);
    // The index is wrapped in a ProgramValue because the check takes script values; true makes it
    // a position among the entries.
    korvaCheckArrayIndex(program, korvaCheckArray(program, id), ProgramValue(index), true);
    programStackPushValue(program, GetArrayKey(id, index, program));
}

static void opStackArray(Program *program)
{
    ProgramValue value = programStackPopValue(program);
    ProgramValue key = programStackPopValue(program);
    programStackPushInteger(program, StackArray(key, value, program));
}

static void opPartyMemberList(Program *program)
{
    int all = programStackPopInteger(program);
    std::vector<Object *> members = get_all_party_members_objects(all != 0);
    // The party is fetched before the array is made, so the array gets its final size at once; the
    // loop then fills indexes 0 to size - 1.
    ArrayId id = CreateTempArray((int)members.size(), 4);
    for (size_t index = 0; index < members.size(); index++) {
        SetArray(id, ProgramValue((int)index), ProgramValue(members[index]), false, program);
    }
    programStackPushInteger(program, (int)id);
}

// Korva runtime.

static void opSetGlobalVar(Program *program)
{
    ProgramValue value = programStackPopValue(program);
    ProgramValue key = programStackPopValue(program);
    // The key's type picks the overload: a string goes by the 8-character name rule, an integer by
    // number, and another type stores nothing. The store's answer is dropped, so a script is not
    // told that its name had the wrong length.
    if (key.isString()) {
        korva_gl_vars_store(valueText(program, key).c_str(), value.integerValue);
    } else if (key.isInt()) {
        korva_gl_vars_store(key.integerValue, value.integerValue);
    }
}

static void opGetGlobalInt(Program *program)
{
    ProgramValue key = programStackPopValue(program);
    // Has to start at 0, because a failed fetch leaves it untouched. A variable that does not
    // exist therefore reads as 0, which fits storing 0 to erase one.
    int value = 0;
    if (key.isString()) {
        korva_gl_vars_fetch(valueText(program, key).c_str(), value);
    } else if (key.isInt()) {
        korva_gl_vars_fetch(key.integerValue, value);
    }
    programStackPushInteger(program, value);
}

static void op_set_global_script_type(Program *program)
{
    int mode = programStackPopInteger(program);
    // Modes 0 to 3 pass; another value is reported and still handed on.
    korvaCheckIndex(program, "mode", mode, 4);
    korva_gl_scr_set_type(program, mode);
}

static void op_set_global_script_repeat(Program *program)
{
    korva_gl_scr_set_repeat(program, programStackPopInteger(program));
}

static void op_game_loaded(Program *program)
{
    programStackPushInteger(program, korva_gl_scr_is_loaded(program) ? 1 : 0);
}

// Ids count up from the first: one below it was never given out.
static void korvaCheckListId(Program *program, int id)
{
    // There is no upper test: an id that was destroyed or not yet given out goes unreported, and
    // the list functions simply find nothing under it.
    if (id < KORVA_LIST_FIRST_ID) {
        scriptRefusedArgument(program, "list %d", id);
    }
}

static void opListBegin(Program *program)
{
    int kind = programStackPopInteger(program);
    // The range is 0 to 9, so the unused numbers 7 and 8 pass unreported, like KORVA_LIST_NONE,
    // and get a valid id for an empty list.
    korvaCheckIndex(program, "list kind", kind, KORVA_LIST_ALL + 1);
    programStackPushInteger(program, korvaListsCreate(kind));
}

static void opListNext(Program *program)
{
    int id = programStackPopInteger(program);
    korvaCheckListId(program, id);
    // A null object marks the end of the list, so a script can loop until it gets one. An unknown
    // id gives the same answer.
    programStackPushObject(program, korvaListsGetNext(id));
}

static void opListEnd(Program *program)
{
    int id = programStackPopInteger(program);
    korvaCheckListId(program, id);
    korvaListsDestroy(id);
}

static void op_key_pressed(Program *program)
{
    int key = programStackPopInteger(program);
    // A code outside 0 to 255 is reported, but the lookup then uses its low 8 bits, so 286 tests
    // the same key as 30.
    korvaCheckIndex(program, "key", key, 256);
    programStackPushInteger(program, korva_kb_is_key_pressed(key));
}

static void op_tap_key(Program *program)
{
    int key = programStackPopInteger(program);
    korvaCheckIndex(program, "key", key, 256);
    korva_kb_press_key(key);
}

// Settings and input.

// A setting is named "file|section|key": a file name or section longer than the settings reader
// takes is refused.
static void korvaCheckIniSpec(Program *program, const char *spec)
{
    // In "config.ini|Main|Speed" the bars stand at 10 and 15, so the file name has 10 characters
    // and the section 15 - 10 - 1 = 4. The second search runs only when the first bar exists, and
    // the key's length is not limited here. The reports give the length of the name, not its text.
    const char *firstBar = strchr(spec, '|');
    const char *secondBar = firstBar != nullptr ? strchr(firstBar + 1, '|') : nullptr;
    if (secondBar == nullptr) {
        scriptRefusedArgument(
            program, "setting name of %d characters without two bars", (int)strlen(spec));
    } else if (firstBar - spec > KORVA_INI_FILE_NAME_MAX
        || secondBar - firstBar - 1 > KORVA_INI_SECTION_MAX) {
        scriptRefusedArgument(program, "setting name of %d characters", (int)strlen(spec));
    }
}

static void op_get_ini_setting(Program *program)
{
    const char *key = programStackPopString(program);
    korvaCheckIniSpec(program, key);
    int value;
    // value is read only when the lookup succeeds, as it is not set before. A setting that really
    // holds -1 cannot be told from a missing one.
    programStackPushInteger(program, korva_ini_get_int(key, &value) ? value : -1);
}

static void op_get_ini_string(Program *program)
{
    const char *key = programStackPopString(program);
    korvaCheckIniSpec(program, key);
    char buffer[KORVA_INI_STRING_SIZE];
    // Success pushes a string and failure the integer -1, hence the 'v' in the table. A script
    // that expects text has to test the type first.
    if (korva_ini_get_string(key, buffer, sizeof(buffer))) {
        programStackPushString(program, buffer);
    } else {
        programStackPushInteger(program, -1);
    }
}

static void opGetMouseX(Program *program)
{
    int x;
    int y;
    mouseGetPosition(&x, &y);
    programStackPushInteger(program, x);
}

static void opGetMouseY(Program *program)
{
    int x;
    int y;
    mouseGetPosition(&x, &y);
    programStackPushInteger(program, y);
}

static void op_get_mouse_buttons(Program *program)
{
    programStackPushInteger(program, mouse_get_last_buttons());
}

static void op_tile_under_cursor(Program *program)
{
    int x;
    int y;
    mouseGetPosition(&x, &y);
    // The cursor is matched against the hexes of gElevation, the level the engine currently holds
    // as its own.
    programStackPushInteger(program, tileFromScreenXY(x, y, gElevation));
}

static void opGetScreenWidth(Program *program)
{
    programStackPushInteger(program, screenGetWidth());
}

static void opGetScreenHeight(Program *program)
{
    programStackPushInteger(program, screenGetHeight());
}

static void op_get_uptime(Program *program)
{
    programStackPushInteger(program, (int)getTicks());
}

static void opGetGameMode(Program *program)
{
    programStackPushInteger(program, GameMode::currentGameMode);
}

static void op_in_world_map(Program *program)
{
    programStackPushInteger(program, GameMode::isInGameMode(GAME_MODE_WORLDMAP) ? 1 : 0);
}

static void opGetCurrentHand(Program *program)
{
    programStackPushInteger(program, interfaceGetCurrentHand());
}

static void op_get_attack_type(Program *program)
{
    int mode;
    // mode is read only when the call reports success; otherwise the script gets -1.
    programStackPushInteger(program, interface_get_current_attack_mode(&mode) ? mode : -1);
}

static void op_get_year(Program *program)
{
    int year;
    gameTimeGetDate(nullptr, nullptr, &year);
    programStackPushInteger(program, year);
}

static void op_set_car_current_town(Program *program)
{
    wmCarSetCurrentArea(programStackPopInteger(program));
}

static void op_set_world_map_pos(Program *program)
{
    // y comes off the stack before x; swapping these two lines would swap the coordinates.
    int y = programStackPopInteger(program);
    int x = programStackPopInteger(program);
    wmSetPartyWorldPos(x, y);
}

KorvaMessageWindowText korvaMessageWindowSplit(const char *text)
{
    KorvaMessageWindowText result;
    std::string rest = text != nullptr ? text : "";
    size_t newline = rest.find('\n');
    // Without a newline find gives npos, so the whole text becomes the title and the loop does not
    // run.
    result.title = rest.substr(0, newline);
    while (newline != std::string::npos) {
        rest = rest.substr(newline + 1);
        // With three lines stored, the fourth takes all that is left. "T\na\nb\nc\nd\ne" gives the
        // title "T", the lines "a", "b" and "c", and a last line "d\ne" that keeps its newline.
        if ((int)result.lines.size() == KORVA_MESSAGE_WINDOW_LINES - 1) {
            result.lines.push_back(rest);
            break;
        }
        newline = rest.find('\n');
        // After the last newline find gives npos: the remainder is stored whole and the loop ends.
        // A text ending in a newline, such as "T\n", thus gets one empty line.
        result.lines.push_back(rest.substr(0, newline));
    }
    return result;
}

static void op_create_message_window(Program *program)
{
    // The text is taken while a box shows too: the stack stays balanced.
    std::string text = programStackPopString(program);
    // An empty text shows nothing. The flag stops a script that runs while a box is open from
    // stacking another on top.
    if (gKorvaMessageWindowShowing || text.empty()) {
        return;
    }

    KorvaMessageWindowText parts = korvaMessageWindowSplit(text.c_str());
    // These pointers lead into the strings of parts.lines, so parts must stay alive and unchanged
    // until showDialogBox returns.
    std::vector<const char *> lines;
    for (const std::string &line : parts.lines) {
        lines.push_back(line.c_str());
    }

    // Ties the flag to this scope: it is cleared however the function is left, so a later call
    // cannot find it stuck.
    struct Showing {
        Showing()
        {
            gKorvaMessageWindowShowing = true;
        }

        ~Showing()
        {
            gKorvaMessageWindowShowing = false;
        }
    } showing;

    int color = _colorTable[KORVA_MESSAGE_WINDOW_COLOR];
    // The call comes last so that Showing covers it whole. A text with a title alone passes null
    // and a count of 0 for the lines.
    showDialogBox(parts.title.c_str(), lines.empty() ? nullptr : lines.data(), (int)lines.size(),
        192, 116, color, nullptr, color, MESSAGE_BOX_LARGE);
}

// Engine data.

// The record's word at offset, or null after logging with the handler's name.
static unsigned char *protoWordAt(const char *name, int pid, int offset)
{
    Proto *proto;
    // Without a record there is no size to check against, so the pid is resolved before the offset
    // is looked at.
    if (protoGetProto(pid, &proto) == -1) {
        debugPrint("\n%s: bad proto %d", name, pid);
        return nullptr;
    }
    // Records differ in size by type, so an offset that is good for one pid can be refused for
    // another.
    size_t size = proto_size(pidGetType(pid));
    // The negative test comes first, as the cast to size_t would turn -4 into a huge number. The
    // word has to be aligned and fit whole: in a record of 100 bytes 96 is the last offset taken,
    // while 98 and 100 are refused.
    if (offset < 0 || offset % 4 != 0 || (size_t)offset + 4 > size) {
        debugPrint("\n%s: bad offset %d", name, offset);
        return nullptr;
    }
    // The cast makes the offset count bytes instead of whole records.
    return (unsigned char *)proto + offset;
}

static void op_get_proto_data(Program *program)
{
    int offset = programStackPopInteger(program);
    int pid = programStackPopInteger(program);
    unsigned char *word = protoWordAt("op_get_proto_data", pid, offset);
    // The answer after a failure is -1, the same as a word that holds -1; the log line tells them
    // apart.
    int value = -1;
    if (word != nullptr) {
        memcpy(&value, word, sizeof(value));
    }
    programStackPushInteger(program, value);
}

// Declared without a result: a failure logs and pushes nothing either.
static void op_set_proto_data(Program *program)
{
    int value = programStackPopInteger(program);
    int offset = programStackPopInteger(program);
    int pid = programStackPopInteger(program);
    unsigned char *word = protoWordAt("op_set_proto_data", pid, offset);
    if (word == nullptr) {
        return;
    }
    // word - offset leads back to the start of the record, which the check needs. A null answer
    // accepts the value; otherwise it is a text for the log, and the record stays as it was.
    const char *refused = protoWordRefusal((const Proto *)(word - offset), offset, value);
    if (refused != nullptr) {
        debugPrint("\nop_set_proto_data: proto %d: refused %s %d at offset %d", pid, refused, value,
            offset);
        return;
    }
    // Copied as bytes, so the value goes in whatever type the field has. The record is shared by
    // pid, so the change is not limited to one object.
    memcpy(word, &value, sizeof(value));
}

static int itemTypeOrMinusOne(Object *item)
{
    // The pid's type has to be confirmed before itemGetType is asked. -1 covers both null and an
    // object that is not an item, and the callers' switches then leave their defaults alone.
    if (item == nullptr || pidGetType(item->pid) != PROTO_TYPE_ITEM) {
        return -1;
    }
    return itemGetType(item);
}

static void opGetWeaponAmmoPid(Program *program)
{
    Object *item = popObject(program);
    // The answer for null, for non-items and for item types without a case below.
    int pid = -1;
    switch (itemTypeOrMinusOne(item)) {
        case ITEM_TYPE_WEAPON:
            pid = weaponGetAmmoTypePid(item);
            break;
        case ITEM_TYPE_MISC:
            pid = miscItemGetPowerTypePid(item);
            break;
    }
    programStackPushInteger(program, pid);
}

static void opSetWeaponAmmoPid(Program *program)
{
    int pid = programStackPopInteger(program);
    Object *item = popObject(program);
    // Weapons alone are changed here; other objects are left as they are, without a report.
    if (itemTypeOrMinusOne(item) == ITEM_TYPE_WEAPON) {
        item->data.item.ammoTypePid = pid;
    }
}

static void opGetWeaponAmmoCount(Program *program)
{
    Object *item = popObject(program);
    int count = 0;
    switch (itemTypeOrMinusOne(item)) {
        // Weapons and ammo share the quantity call, while misc items keep charges. Objects of
        // another kind answer 0.
        case ITEM_TYPE_WEAPON:
        case ITEM_TYPE_AMMO:
            count = ammoGetQuantity(item);
            break;
        case ITEM_TYPE_MISC:
            count = miscItemGetCharges(item);
            break;
    }
    programStackPushInteger(program, count);
}

static void opSetWeaponAmmoCount(Program *program)
{
    int count = programStackPopInteger(program);
    Object *item = popObject(program);
    switch (itemTypeOrMinusOne(item)) {
        case ITEM_TYPE_WEAPON:
        case ITEM_TYPE_AMMO:
            // A count outside 0 to the item's capacity is reported, yet ammoSetQuantity still
            // receives it unchanged.
            if (count < 0 || count > ammoGetCapacity(item)) {
                scriptRefusedArgument(program, "count %d", count);
            }
            ammoSetQuantity(item, count);
            break;
        case ITEM_TYPE_MISC:
            miscItemSetCharges(item, count);
            break;
    }
}

static void op_get_bodypart_hit_modifier(Program *program)
{
    int location = programStackPopInteger(program);
    korvaCheckIndex(program, "hit location", location, HIT_LOCATION_COUNT);
    programStackPushInteger(program, combat_get_hit_location_penalty(location));
}

static void op_set_bodypart_hit_modifier(Program *program)
{
    int modifier = programStackPopInteger(program);
    int location = programStackPopInteger(program);
    // A location out of range is reported here, and the setter is still called with it.
    korvaCheckIndex(program, "hit location", location, HIT_LOCATION_COUNT);
    combat_set_hit_location_penalty(location, modifier);
}

static void opGetPcBonusStat(Program *program)
{
    int stat = programStackPopInteger(program);
    korvaCheckIndex(program, "stat", stat, PROTO_SAVEABLE_STAT_COUNT);
    programStackPushInteger(program, critterGetBonusStat(gDude, stat));
}

static void opSetPcBonusStat(Program *program)
{
    int value = programStackPopInteger(program);
    int stat = programStackPopInteger(program);
    korvaCheckIndex(program, "stat", stat, STAT_COUNT);
    // The change is made to gDude, so these stat opcodes take no critter argument.
    critterSetBonusStat(gDude, stat, value);
}

// With the trait modifier: the value op_set_pc_base_stat takes, so a read written back is no
// change.
static void op_get_pc_base_stat(Program *program)
{
    int stat = programStackPopInteger(program);
    korvaCheckIndex(program, "stat", stat, STAT_COUNT);
    programStackPushInteger(program, critterGetBaseStatWithTraitModifier(gDude, stat));
}

static void op_set_pc_base_stat(Program *program)
{
    int value = programStackPopInteger(program);
    int stat = programStackPopInteger(program);
    korvaCheckIndex(program, "stat", stat, STAT_COUNT);
    critterSetBaseStat(gDude, stat, value);
}

static void opArtExists(Program *program)
{
    programStackPushInteger(program, artExists(programStackPopInteger(program)) ? 1 : 0);
}

static void opGetMessage(Program *program)
{
    int number = programStackPopInteger(program);
    int list = programStackPopInteger(program);
    const char *text = messageListRepositoryGetMsg(list, number);
    // The table promises a string, so a message that is not found gives an empty one instead of
    // null.
    programStackPushString(program, text != nullptr ? text : "");
}

static PathBuilderCallback *get_blocking_func(int kind)
{
    switch (kind) {
        case KORVA_BLOCKING_SHOOT:
            return _obj_shoot_blocking_at;
        case KORVA_BLOCKING_AI:
            return _obj_ai_blocking_at;
        case KORVA_BLOCKING_SIGHT:
            return _obj_sight_blocking_at;
        // Unknown kinds are not refused; they get the plain blocking test.
        default:
            return _obj_blocking_at;
    }
}

static bool hexIsValid(int tile)
{
    return tile >= 0 && tile < HEX_GRID_SIZE;
}

// Shots pass objects flagged shoot-through: each one found is set aside (not blocking) while the
// hex is asked again, then put back as it was.
static Object *shootBlockerIgnoringShootThrough(int tile, int elevation)
{
    std::vector<Object *> passed;
    Object *blocker;
    // The last condition ends the loop at an object that already has OBJECT_NO_BLOCK. It keeps the
    // loop from setting the same object aside twice, and it means the flag cleared below was set
    // here and not by somebody else.
    while ((blocker = _obj_shoot_blocking_at(nullptr, tile, elevation)) != nullptr
        && (blocker->flags & OBJECT_SHOOT_THROUGH) != 0
        && (blocker->flags & OBJECT_NO_BLOCK) == 0) {
        blocker->flags |= OBJECT_NO_BLOCK;
        passed.push_back(blocker);
    }
    // Runs before the return on each path, so the flags are back before other code sees the
    // objects. With a shoot-through object in front of a solid one, the first is set aside, the
    // second ends the loop and is returned, and the first is restored. If nothing solid remains,
    // the answer is null.
    for (Object *object : passed) {
        object->flags &= ~OBJECT_NO_BLOCK;
    }
    return blocker;
}

static void op_obj_blocking_at(Program *program)
{
    int kind = programStackPopInteger(program);
    int elevation = programStackPopInteger(program);
    int tile = programStackPopInteger(program);
    // The hex and the elevation, 0 to 2, are tested before an engine function gets them. A refused
    // call pushes null, which a script cannot tell from a free hex.
    if (!hexIsValid(tile) || elevation < 0 || elevation > 2) {
        scriptRefusedArgument(program, "hex %d, elevation %d", tile, elevation);
        programStackPushObject(program, nullptr);
        return;
    }
    // Shooting is the one kind that looks past shoot-through objects; the others return the first
    // blocker their function reports.
    Object *blocker = kind == KORVA_BLOCKING_SHOOT
        ? shootBlockerIgnoringShootThrough(tile, elevation)
        : get_blocking_func(kind)(nullptr, tile, elevation);
    programStackPushObject(program, blocker);
}

static void op_make_straight_path(Program *program)
{
    int kind = programStackPopInteger(program);
    int tile = programStackPopInteger(program);
    Object *from = popObject(program);
    // The null test has to come before from->tile is read below. An object is pushed even after
    // the error, as the table declares one.
    if (from == nullptr) {
        scriptPredefinedError(program, "make_straight_path", 1);
        programStackPushObject(program, nullptr);
        return;
    }
    // Both ends must lie on the grid; an object whose tile is outside it cannot be the start of a
    // path.
    if (!hexIsValid(tile) || !hexIsValid(from->tile)) {
        scriptRefusedArgument(program, "hex %d", tile);
        programStackPushObject(program, nullptr);
        return;
    }

    // The path walk takes no step of 0: the plain kinds trace with a step that passes nothing.
    int step =
        kind == KORVA_BLOCKING_SHOOT ? KORVA_STRAIGHT_PATH_SHOT_STEP : KORVA_STRAIGHT_PATH_STEP;
    // Starts as null, so a path on which no blocker gets stored gives the script a null object.
    Object *blocker = nullptr;
    _make_straight_path_func(
        from, from->tile, tile, nullptr, &blocker, step, get_blocking_func(kind));
    programStackPushObject(program, blocker);
}

static void opReadByte(Program *program)
{
    int address = programStackPopInteger(program);
    // No memory is read: this one address is answered from combatGetTargetHighlight, and others
    // are logged and give 0.
    if (address == KORVA_READ_BYTE_TARGET_HIGHLIGHT) {
        programStackPushInteger(program, combatGetTargetHighlight());
        return;
    }
    debugPrint("\n%s: attempt to 'read_byte' at 0x%x", program->name, (unsigned int)address);
    programStackPushInteger(program, 0);
}

static void opGetVersionMajor(Program *program)
{
    programStackPushInteger(program, KORVA_VERSION_MAJOR);
}

static void opGetVersionMinor(Program *program)
{
    programStackPushInteger(program, KORVA_VERSION_MINOR);
}

static void opGetVersionPatch(Program *program)
{
    programStackPushInteger(program, KORVA_VERSION_PATCH);
}

// Argument kinds as in the game table; array ids are integers.
#define KORVA_OPCODE(opcode, handler, arguments, result)                                           \
    {                                                                                              \
        opcode, #handler, handler, arguments, result                                               \
    }

// The argument letters stand in script order, so handlers pop them from right to left: "oii" for
// op_make_straight_path is the object, the tile, then the kind. A result of 0 means that nothing
// is pushed. KORVA_OPCODE_COUNT has to match the rows: more do not compile, and fewer leave zeroed
// entries at the end that korvaOpcodesInit would register too. The name is made from the handler's
// identifier, so renaming a function renames its entry.
static const GameOpcode kKorvaOpcodes[KORVA_OPCODE_COUNT] = {
    KORVA_OPCODE(0x8156, opReadByte, "i", 'i'),
    KORVA_OPCODE(0x815A, op_set_pc_base_stat, "ii", 0),
    KORVA_OPCODE(0x815B, opSetPcBonusStat, "ii", 0),
    KORVA_OPCODE(0x815C, op_get_pc_base_stat, "i", 'i'),
    KORVA_OPCODE(0x815D, opGetPcBonusStat, "i", 'i'),
    KORVA_OPCODE(0x8162, op_tap_key, "i", 0),
    KORVA_OPCODE(0x8163, op_get_year, "", 'i'),
    KORVA_OPCODE(0x8164, op_game_loaded, "", 'i'),
    KORVA_OPCODE(0x816A, op_set_global_script_repeat, "i", 0),
    KORVA_OPCODE(0x816C, op_key_pressed, "i", 'i'),
    KORVA_OPCODE(0x8170, op_in_world_map, "", 'i'),
    KORVA_OPCODE(0x8172, op_set_world_map_pos, "ii", 0),
    KORVA_OPCODE(0x8193, opGetCurrentHand, "", 'i'),
    KORVA_OPCODE(0x819B, op_set_global_script_type, "i", 0),
    KORVA_OPCODE(0x819D, opSetGlobalVar, "vv", 0),
    KORVA_OPCODE(0x819E, opGetGlobalInt, "v", 'i'),
    KORVA_OPCODE(0x81AC, op_get_ini_setting, "s", 'i'),
    KORVA_OPCODE(0x81AF, opGetGameMode, "", 'i'),
    KORVA_OPCODE(0x81B3, op_get_uptime, "", 'i'),
    KORVA_OPCODE(0x81B6, op_set_car_current_town, "i", 0),
    KORVA_OPCODE(0x81DF, op_get_bodypart_hit_modifier, "i", 'i'),
    KORVA_OPCODE(0x81E0, op_set_bodypart_hit_modifier, "ii", 0),
    KORVA_OPCODE(0x81EB, op_get_ini_string, "s", 'v'),
    KORVA_OPCODE(0x81EC, op_sqrt, "v", 'f'),
    KORVA_OPCODE(0x81ED, op_abs, "v", 'v'),
    KORVA_OPCODE(0x8204, op_get_proto_data, "ii", 'i'),
    KORVA_OPCODE(0x8205, op_set_proto_data, "iii", 0),
    KORVA_OPCODE(0x820D, opListBegin, "i", 'i'),
    KORVA_OPCODE(0x820E, opListNext, "i", 'o'),
    KORVA_OPCODE(0x820F, opListEnd, "i", 0),
    KORVA_OPCODE(0x8210, opGetVersionMajor, "", 'i'),
    KORVA_OPCODE(0x8211, opGetVersionMinor, "", 'i'),
    KORVA_OPCODE(0x8212, opGetVersionPatch, "", 'i'),
    KORVA_OPCODE(0x8217, opGetWeaponAmmoPid, "o", 'i'),
    KORVA_OPCODE(0x8218, opSetWeaponAmmoPid, "oi", 0),
    KORVA_OPCODE(0x8219, opGetWeaponAmmoCount, "o", 'i'),
    KORVA_OPCODE(0x821A, opSetWeaponAmmoCount, "oi", 0),
    KORVA_OPCODE(0x821C, opGetMouseX, "", 'i'),
    KORVA_OPCODE(0x821D, opGetMouseY, "", 'i'),
    KORVA_OPCODE(0x821E, op_get_mouse_buttons, "", 'i'),
    KORVA_OPCODE(0x8220, opGetScreenWidth, "", 'i'),
    KORVA_OPCODE(0x8221, opGetScreenHeight, "", 'i'),
    KORVA_OPCODE(0x8224, op_create_message_window, "s", 0),
    KORVA_OPCODE(0x8228, op_get_attack_type, "", 'i'),
    KORVA_OPCODE(0x822D, opCreateArray, "ii", 'i'),
    KORVA_OPCODE(0x822E, opSetArray, "ivv", 0),
    KORVA_OPCODE(0x822F, opGetArray, "vv", 'v'),
    KORVA_OPCODE(0x8230, opFreeArray, "i", 0),
    KORVA_OPCODE(0x8231, opLenArray, "i", 'i'),
    KORVA_OPCODE(0x8232, opResizeArray, "ii", 0),
    KORVA_OPCODE(0x8233, opTempArray, "ii", 'i'),
    KORVA_OPCODE(0x8234, opFixArray, "i", 0),
    KORVA_OPCODE(0x8235, opStringSplit, "ss", 'i'),
    KORVA_OPCODE(0x8237, opParseInt, "s", 'i'),
    KORVA_OPCODE(0x8238, op_atof, "s", 'f'),
    KORVA_OPCODE(0x8239, opScanArray, "iv", 'v'),
    KORVA_OPCODE(0x824B, op_tile_under_cursor, "", 'i'),
    KORVA_OPCODE(0x824E, opSubstr, "sii", 's'),
    KORVA_OPCODE(0x824F, opGetStringLength, "s", 'i'),
    KORVA_OPCODE(0x8253, opTypeOf, "v", 'i'),
    KORVA_OPCODE(0x8256, opGetArrayKey, "ii", 'v'),
    KORVA_OPCODE(0x8257, opStackArray, "vv", 'i'),
    KORVA_OPCODE(0x8263, op_power, "vv", 'v'),
    KORVA_OPCODE(0x8267, opRound, "f", 'i'),
    KORVA_OPCODE(0x826B, opGetMessage, "ii", 's'),
    KORVA_OPCODE(0x826E, op_make_straight_path, "oii", 'o'),
    KORVA_OPCODE(0x826F, op_obj_blocking_at, "iii", 'o'),
    KORVA_OPCODE(0x8271, opPartyMemberList, "i", 'i'),
    KORVA_OPCODE(0x8274, opArtExists, "i", 'i'),
    KORVA_OPCODE(0x827F, op_div, "vv", 'v'),
};

#undef KORVA_OPCODE

int korvaOpcodesInit()
{
    for (const GameOpcode &entry : kKorvaOpcodes) {
        // Numbers and handlers come from the same table that korvaOpcodesFind searches, so a new
        // opcode needs a row there and no second registration.
        interpreterRegisterOpcode(entry.opcode, entry.handler);
    }
    return 0;
}

// The table is constant static data and init allocates nothing, so there is nothing to free.
void korvaOpcodesExit() { }

const GameOpcode *korvaOpcodesGetTable()
{
    // The table has no end marker; a caller that walks it has to stop after KORVA_OPCODE_COUNT
    // entries.
    return kKorvaOpcodes;
}

const GameOpcode *korvaOpcodesFind(int opcode)
{
    // A plain search from the front, so the rows need no particular order. With a number entered
    // twice the first row would be found here, and an opcode that is not in the table gives null.
    for (const GameOpcode &entry : kKorvaOpcodes) {
        if (entry.opcode == opcode) {
            return &entry;
        }
    }
    return nullptr;
}
