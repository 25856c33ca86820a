/*
 * Binds the script opcodes 0x804C to 0x80A0 to the dialogue, window, palette, movie, mouse, sound,
 * named-event and key layers. A handler pops its arguments from the program's stack, last one
 * first, passes them to the layer below, and then pushes a result or raises a fatal script error.
 * Calls that may run other scripts are bracketed by the program's call-waiting flag, while movies
 * and unfinished dialogues park the program behind a wait check. intLibInit registers the handlers
 * and then starts the next library; intLibExit releases the sounds, listeners and owned names. Key
 * handlers and the tokenizer hold bare Program pointers, so intLibRemoveProgramReferences has to
 * run before a program is destroyed.
 */
#include "interpreter_lib.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <string>

#include "color.h"
#include "datafile.h"
#include "debug.h"
#include "dialog.h"
#include "file_list.h"
#include "font_manager.h"
#include "input.h"
#include "interpreter.h"
#include "interpreter_extra.h"
#include "managed_window.h"
#include "memory.h"
#include "mouse.h"
#include "mouse_manager.h"
#include "nevs.h"
#include "sound.h"
#include "video.h"
#include "window.h"
#include "window_dialogs.h"

// Size of the file name buffers, terminator included: a longer name is cut to 259 characters
// before it is mangled and checked.
static constexpr int INT_LIB_PATH_SIZE = 260;
// Buffers given to intLibFormatValue must hold this many bytes; printed text is therefore cut at
// 79 characters.
static constexpr int INT_LIB_PRINT_SIZE = 80;
static constexpr int INT_LIB_MOVIE_NAME_SIZE = 128;
static constexpr uint16_t INT_LIB_BAD_TIMEOUT_TYPE = 0x4000;
// A slot number is at most 31, so it never overlaps the handle bits it is combined with.
static constexpr int INT_LIB_SOUND_SLOTS = 32;
// Bits 31 and 29. As an int a handle is negative, so scripts can't tell success by the sign; the
// failure value is -1 alone.
static constexpr unsigned int INT_LIB_SOUND_HANDLE_BITS = 0xA0000000;
static constexpr int INT_LIB_SOUND_LOOPS = 0xFFFF;

// opSoundPlay mode bits.
static constexpr int INT_LIB_SOUND_MODE_LOOP = 0x01;
static constexpr int INT_LIB_SOUND_MODE_16BIT = 0x02;
// Chooses the sound's type when it is allocated. The type later decides whether intLibSoundApply
// stops and plays the sound or pauses and resumes it.
static constexpr int INT_LIB_SOUND_MODE_STREAMED = 0x200;
static constexpr int INT_LIB_SOUND_MODE_CHANNELS_2 = 0x1000;
static constexpr int INT_LIB_SOUND_MODE_CHANNELS_3 = 0x2000;

// A key's script handler. A null program means the key is free; a program with procedure 0 takes
// the key and runs nothing.
struct IntLibKeyHandlerEntry {
    Program *program;
    int proc;
};

// Indexed by key code. The program pointers are not owned, and intLibRemoveProgramReferences
// clears them when their program goes.
static IntLibKeyHandlerEntry gIntLibKeyHandlerEntries[INT_LIB_KEY_HANDLER_COUNT];
// The handler registered for key -1. While it is set, intLibDoInput doesn't look at the entries
// for single keys.
static Program *gIntLibGenericKeyHandlerProgram = nullptr;
static int gIntLibGenericKeyHandlerProc = 0;
// Grows by one entry at a time and does not shrink before intLibExit. A null entry is free and is
// filled before the array grows.
static IntLibProgramDeleteCallback **gIntLibProgramDeleteCallbacks;
static int gIntLibProgramDeleteCallbacksLength;
// Written when a say-dialogue starts and read by opSayEnd. It is shared by all programs, so it
// belongs to the dialogue started last.
static int gIntLibSayStartingPosition = 0;
// Script sound i goes by the handle i | 0xA0000000; an ended or deleted sound leaves its slot.
static Sound *gIntLibSounds[INT_LIB_SOUND_SLOTS];
// Nothing in the library writes to it, so it keeps the zeros of static storage: black, where a
// fade-in starts and a fade-out ends. Three bytes for each of 256 colours.
static unsigned char gIntLibFadePalette[256 * 3];
static char gIntLibPlayMovieFileName[INT_LIB_MOVIE_NAME_SIZE];
static char gIntLibPlayMovieRectFileName[INT_LIB_MOVIE_NAME_SIZE];
// The say windows' backgrounds are the library's copies; the dialogue keeps the pointers.
static char *gIntLibReplyWindowBackground = nullptr;
static char *gIntLibOptionWindowBackground = nullptr;
// Where the last token ended, so that the next call goes on from there.
static Program *gIntLibTokenizeProgram = nullptr;
// Owned copies, compared by their text. The script's own strings may move or go between two calls,
// so their addresses would prove nothing.
static char *gIntLibTokenizeSource = nullptr;
static char *gIntLibTokenizeToken = nullptr;
// Offset in the source just past the last token: on its delimiter, or at the end of the text.
static int gIntLibTokenizeEnd = 0;

// A string argument's text, or null for a value of another kind.
static char *intLibGetString(Program *program, const ProgramValue &value)
{
    if (!value.isString()) {
        return nullptr;
    }
    // The text lies in the program's string storage, which a later push may move. Callers that
    // push a string copy what they still need first.
    return programGetString(program, value.opcode, value.integerValue);
}

// The file name to open, or null (logged) for one that could leave the game's folders: the opcode
// then goes the way it goes for a file that does not exist.
static char *intLibMangle(const char *opcodeName, const char *name, char *buffer)
{
    // The buffer must hold INT_LIB_PATH_SIZE bytes. It is filled even when the name is refused, so
    // a caller can still print it in an error.
    snprintf(buffer, INT_LIB_PATH_SIZE, "%s", name);
    char *mangled = _interpretMangleName(buffer);
    // The mangler may hand back its own argument. Copying only in the other case keeps snprintf
    // from reading and writing the same buffer, which is undefined.
    if (mangled != buffer) {
        snprintf(buffer, INT_LIB_PATH_SIZE, "%s", mangled);
    }
    // The check comes last so that it judges the name that will really be opened, after mangling
    // and cutting.
    return interpreterFileNameAllowed(opcodeName, buffer) ? buffer : nullptr;
}

// An owned copy of a mangled file name; none for a refused one.
static ProgramBlock intLibMangledCopy(const char *opcodeName, const char *name)
{
    char buffer[INT_LIB_PATH_SIZE];
    const char *mangled = intLibMangle(opcodeName, name, buffer);
    // A refused name gives an empty block, so callers treat it like an argument of 0: no image.
    // Until release() the block owns the copy, and an early return frees it.
    return ProgramBlock(mangled != nullptr ? internal_strdup(mangled) : nullptr);
}

// Far past any screen, and far enough from the int limits that the window layer's own sums of
// positions and sizes cannot overflow.
static constexpr int64_t INT_LIB_SCALED_LIMIT = 1 << 24;

// In 64 bits, so that a hostile script value cannot overflow the product.
static int intLibScale(int value, int resolution, int base)
{
    // Adding base - 1 rounds positive results up. With x = 101 on a screen 800 wide: (80800 + 639)
    // / 640 = 127, where the exact value is 126.25.
    int64_t scaled = ((int64_t)value * resolution + (base - 1)) / base;
    if (scaled > INT_LIB_SCALED_LIMIT) {
        return (int)INT_LIB_SCALED_LIMIT;
    }
    if (scaled < -INT_LIB_SCALED_LIMIT) {
        return (int)-INT_LIB_SCALED_LIMIT;
    }
    return (int)scaled;
}

static int intLibScaleX(int x)
{
    // Scripts place things on a 640 by 480 grid. On a screen 1280 wide, x = 100 becomes 200.
    return intLibScale(x, _windowGetXres(), 640);
}

static int intLibScaleY(int y)
{
    return intLibScale(y, _windowGetYres(), 480);
}

static void intLibSelect(Program *program)
{
    // The window layer draws on whichever window is selected, and another program may have changed
    // that since, so handlers select their program's window before they touch it.
    _selectWindowID(program->windowId);
}

// "%d", "%.5f" or the text; nothing for another kind.
static void intLibFormatValue(Program *program, const ProgramValue &value, char *buffer)
{
    // Emptied first, so a value that is no int, float or string leaves valid empty text;
    // opPrintRect relies on that.
    buffer[0] = '\0';
    if (value.isInt()) {
        snprintf(buffer, INT_LIB_PRINT_SIZE, "%d", value.integerValue);
    } else if (value.isFloat()) {
        // Always five decimals: 1.5 is printed as 1.50000.
        snprintf(buffer, INT_LIB_PRINT_SIZE, "%.5f", value.floatValue);
    } else if (value.isString()) {
        snprintf(buffer, INT_LIB_PRINT_SIZE, "%s", intLibGetString(program, value));
    }
}

// -------------------------------------------------------------------------------------------
// Say-dialogues.

static void opSayQuit(Program *program)
{
    (void)program;
    if (_dialogQuit() != 0) {
        programFatalError("Error quitting option.");
    }
}

// Lets the dialogue run from the stored start position. Only the answer -2 has an effect here: the
// program is then parked behind intLibCheckDialog instead of going on. Other answers, failures
// included, are passed over without an error.
static void opSayEnd(Program *program)
{
    program->flags |= PROGRAM_FLAG_CALL_WAITING;
    int rc = _dialogEnd(gIntLibSayStartingPosition);
    // The flag covers just the call. It must be off again before the wait flag is set, because the
    // two stand for different states of the program.
    program->flags &= ~PROGRAM_FLAG_CALL_WAITING;
    if (rc == -2) {
        program->checkWaitFunc = intLibCheckDialog;
        program->flags |= PROGRAM_FLAG_WAITING;
    }
}

// Shared by both start opcodes. The caller sets the starting position first, because opSayEnd will
// read it when the dialogue runs.
static void intLibSayStart(Program *program)
{
    program->flags |= PROGRAM_FLAG_CALL_WAITING;
    int rc = _dialogStart(program);
    // Cleared before the result is tested, so that a failed start does not leave the program
    // marked as busy.
    program->flags &= ~PROGRAM_FLAG_CALL_WAITING;
    if (rc != 0) {
        programFatalError("Error starting dialog.");
    }
}

static void opSayStart(Program *program)
{
    // Without the reset, a position left by an earlier opSayStartPos would apply to this dialogue
    // too.
    gIntLibSayStartingPosition = 0;
    intLibSayStart(program);
}

static void opSayStartPos(Program *program)
{
    gIntLibSayStartingPosition = programStackPopInteger(program);
    intLibSayStart(program);
}

static void opSayReplyTitle(Program *program)
{
    // A value that is not a string reaches the dialogue as a null title; it is not refused here.
    ProgramValue value = programStackPopValue(program);
    if (dialogSetReplyTitle(intLibGetString(program, value)) != 0) {
        programFatalError("Error setting title.");
    }
}

static void opSayGoToReply(Program *program)
{
    ProgramValue value = programStackPopValue(program);
    char *name = intLibGetString(program, value);
    if (_dialogGotoReply(name) != 0) {
        // The name is null when the argument was not a string, and printing null with %s is
        // undefined, hence the empty text in its place.
        programFatalError(
            "Error during goto, couldn't find reply target %s", name != nullptr ? name : "");
    }
}

// Takes a name and a text and passes them to _dialogReply, while opSayReply below feeds
// _dialogOption. Go by the calls rather than by the handler names when tracing a dialogue.
static void opSayOption(Program *program)
{
    ProgramValue textValue = programStackPopValue(program);
    ProgramValue nameValue = programStackPopValue(program);
    program->flags |= PROGRAM_FLAG_CALL_WAITING;
    int rc = _dialogReply(intLibGetString(program, nameValue), intLibGetString(program, textValue));
    program->flags &= ~PROGRAM_FLAG_CALL_WAITING;
    if (rc != 0) {
        programFatalError("Error setting option.");
    }
}

static void opSayReply(Program *program)
{
    ProgramValue secondValue = programStackPopValue(program);
    ProgramValue textValue = programStackPopValue(program);
    char *text = intLibGetString(program, textValue);
    program->flags |= PROGRAM_FLAG_CALL_WAITING;
    int rc;
    // The kind of the second argument picks the target: a string goes to _dialogOption as text, an
    // int to _dialogOptionProc as a procedure number. Another kind is a script error.
    if (secondValue.isString()) {
        rc = _dialogOption(text, intLibGetString(program, secondValue));
    } else if (secondValue.isInt()) {
        rc = _dialogOptionProc(text, secondValue.integerValue);
    } else {
        // This path skips the common clearing below, so it has to take the flag off itself before
        // raising the error.
        program->flags &= ~PROGRAM_FLAG_CALL_WAITING;
        programFatalError("Invalid arg 2 to sayOption");
        return;
    }
    program->flags &= ~PROGRAM_FLAG_CALL_WAITING;
    if (rc != 0) {
        programFatalError("Error setting option.");
    }
}

static void opSayMessage(Program *program)
{
    ProgramValue secondValue = programStackPopValue(program);
    ProgramValue textValue = programStackPopValue(program);
    program->flags |= PROGRAM_FLAG_CALL_WAITING;
    // The timeout is whatever opSayMessageTimeout stored last; it is not an argument of this
    // opcode.
    int rc = _dialogMessage(
        intLibGetString(program, textValue), intLibGetString(program, secondValue), _TimeOut);
    program->flags &= ~PROGRAM_FLAG_CALL_WAITING;
    if (rc != 0) {
        programFatalError("Error setting option.");
    }
}

// Shared by the reply and option windows. Script order is x, y, width, height, background, where
// the background is a file name or the int 0 for none. The caller passes the setter and the static
// pointer that owns the background in use.
static void intLibSaySetWindow(Program *program, const char *opcodeName, char **backgroundPtr,
    const char *argError, int (*set)(int, int, int, int, char *), const char *setError)
{
    ProgramValue backgroundValue = programStackPopValue(program);
    int height = programStackPopInteger(program);
    int width = programStackPopInteger(program);
    int y = programStackPopInteger(program);
    int x = programStackPopInteger(program);

    // Holds the new name until the dialogue has accepted it. On an error the block frees it, and
    // the static pointer keeps the old one.
    ProgramBlock background;
    if (backgroundValue.isString()) {
        background = intLibMangledCopy(opcodeName, intLibGetString(program, backgroundValue));
    } else if (!(backgroundValue.isInt() && backgroundValue.integerValue == 0)) {
        programFatalError("%s", argError);
        return;
    }

    if (set(x, y, width, height, background.get()) != 0) {
        programFatalError("%s", setError);
        return;
    }
    // Freed only after the setter has replaced it: the dialogue keeps the raw pointer, and freeing
    // earlier would leave it pointing at released memory.
    internal_free(*backgroundPtr);
    *backgroundPtr = background.release();
}

static void opSayReplyWindow(Program *program)
{
    intLibSaySetWindow(program, "sayreplywindow", &gIntLibReplyWindowBackground,
        "Invalid arg 5 given to sayreplywindow", dialogSetReplyWindow,
        "Error setting reply window");
}

static void opSayOptionWindow(Program *program)
{
    intLibSaySetWindow(program, "sayoptionwindow", &gIntLibOptionWindowBackground,
        "Invalid arg 5 given to sayoptionwindow", dialogSetOptionWindow,
        "Error setting option window");
}

static void opSayBorder(Program *program)
{
    int y = programStackPopInteger(program);
    int x = programStackPopInteger(program);
    if (dialogSetBorder(x, y) != 0) {
        programFatalError("Error setting dialog border");
    }
}

// Shared by the two scroll arrows. Script order is id, value, three images and a last argument
// that is either a fourth image or a flag. The direction only completes the opcode name used in
// errors and in the name check.
static void intLibSayScroll(Program *program, const char *direction,
    int (*set)(int, int, char *, char *, char *, char *, int), const char *setError)
{
    char opcodeName[16];
    // The longer name, sayscrolldown, has 13 characters and a terminator, so 16 bytes are enough.
    snprintf(opcodeName, sizeof(opcodeName), "sayscroll%s", direction);
    ProgramValue lastValue = programStackPopValue(program);
    int flag = 0;
    // Owned while the remaining arguments are still being popped: if one of them is refused, the
    // names copied so far are freed on return.
    ProgramBlock images[4];

    // The last argument has two meanings. The int -1 sets the flag and 0 leaves it off, both
    // without a fourth image; a string is the fourth image, with the flag off.
    if (lastValue.isInt() && (lastValue.integerValue == 0 || lastValue.integerValue == -1)) {
        flag = lastValue.integerValue == -1 ? 1 : 0;
    } else if (lastValue.isString()) {
        images[3] = intLibMangledCopy(opcodeName, intLibGetString(program, lastValue));
    } else {
        programFatalError("Invalid arg 4 given to %s", opcodeName);
        return;
    }

    // Counts down because the third image is on top of the stack. An int other than 0 is refused
    // under its number from 1 to 3; 0 leaves the image empty.
    for (int index = 2; index >= 0; index--) {
        ProgramValue value = programStackPopValue(program);
        if (value.isInt() && value.integerValue != 0) {
            programFatalError("Invalid arg %d given to %s", index + 1, opcodeName);
            return;
        }
        if (value.isString()) {
            images[index] = intLibMangledCopy(opcodeName, intLibGetString(program, value));
        }
    }

    int value = programStackPopInteger(program);
    int id = programStackPopInteger(program);
    // The dialogue owns the names from here on, whatever it answers.
    if (set(id, value, images[0].release(), images[1].release(), images[2].release(),
            images[3].release(), flag)
        != 0) {
        programFatalError("%s", setError);
    }
}

static void opSayScrollUp(Program *program)
{
    intLibSayScroll(program, "up", _dialogSetScrollUp, "Error setting scroll up");
}

static void opSayScrollDown(Program *program)
{
    intLibSayScroll(program, "down", _dialogSetScrollDown, "Error setting scroll down");
}

static void opSaySetSpacing(Program *program)
{
    int spacing = programStackPopInteger(program);
    if (dialogSetOptionSpacing(spacing) != 0) {
        programFatalError("Error setting option spacing");
    }
}

// A float, or the int 0.
static bool intLibPopSayColor(Program *program, float *component)
{
    ProgramValue value = programStackPopValue(program);
    if (value.isFloat()) {
        *component = value.floatValue;
        return true;
    }
    // Only 0 is taken as an int here. An int 1 is refused, although the fill colours accept it.
    if (value.isInt() && value.integerValue == 0) {
        *component = 0.0f;
        return true;
    }
    return false;
}

static void intLibSayColor(
    Program *program, const char *typeError, int (*set)(float, float, float), const char *setError)
{
    float b;
    float g;
    float r;
    // The order of the tests is the order of the pops: blue is on top of the stack, then green,
    // then red. The first bad component stops the chain, so the ones under it stay on the stack.
    if (!intLibPopSayColor(program, &b) || !intLibPopSayColor(program, &g)
        || !intLibPopSayColor(program, &r)) {
        programFatalError("%s", typeError);
        return;
    }
    // The dialogue setters answer 0 for success, the opposite of the window setters used by
    // intLibTextColor.
    if (set(r, g, b) != 0) {
        programFatalError("%s", setError);
    }
}

static void opSayOptionColor(Program *program)
{
    intLibSayColor(program, "Invalid type given to sayoptioncolor", dialogSetOptionColor,
        "Error setting option color");
}

static void opSayReplyColor(Program *program)
{
    intLibSayColor(program, "Invalid type given to sayreplycolor", dialogSetReplyColor,
        "Error setting reply color");
}

static void opSayRestart(Program *program)
{
    (void)program;
    if (_dialogRestart() != 0) {
        programFatalError("Error restarting option");
    }
}

static void opSayGetLastPos(Program *program)
{
    programStackPushInteger(program, _dialogGetExitPoint());
}

static void opSayReplyFlags(Program *program)
{
    int flags = programStackPopInteger(program);
    if (!_dialogSetOptionFlags(flags)) {
        programFatalError("Error setting reply flags");
    }
}

static void opSayOptionFlags(Program *program)
{
    int flags = programStackPopInteger(program);
    if (!_dialogSetOptionFlags(flags)) {
        programFatalError("Error setting option flags");
    }
}

static void opSayMessageTimeout(Program *program)
{
    ProgramValue value = programStackPopValue(program);
    if (value.opcode == INT_LIB_BAD_TIMEOUT_TYPE) {
        programFatalError("sayMsgTimeout:  invalid var type passed.");
        return;
    }
    // Stays in force for later messages, until the next call of this opcode changes it.
    _TimeOut = value.integerValue;
}

static void opSetOneOptPause(Program *program)
{
    int on = programStackPopInteger(program);
    // The bit is inverted: set means the pause is off. The dialogue can only toggle it, so it is
    // read first and toggled only on a mismatch. With on = 1 and the bit set it is toggled away;
    // with on = 1 and the bit clear nothing happens.
    bool set = (_dialogGetMediaFlag() & 8) != 0;
    if (on ? set : !set) {
        _dialogToggleMediaFlag(8);
    }
}

// The wait check that opSayEnd installs. It answers nonzero while the dialogue depth is anything
// but -1.
int intLibCheckDialog(Program *program)
{
    // Set on each check, so that a waiting program gives up its turn instead of using up its
    // slice.
    program->flags |= PROGRAM_FLAG_LEAVE_SLICE;
    return _dialogGetDialogDepth() != -1;
}

// The wait check for movies. An open dialogue counts as waiting even after the movie has ended; at
// depth 0 or below, the movie alone decides.
int intLibCheckMovie(Program *program)
{
    (void)program;
    if (_dialogGetDialogDepth() > 0) {
        return 1;
    }
    return _windowMoviePlaying();
}

// -------------------------------------------------------------------------------------------
// Windows, text, regions and buttons.

static void opCreateWin(Program *program)
{
    // Script order is name, x, y, width, height, so the pops run backwards. Position and size are
    // both scaled from the 640 by 480 grid.
    int height = programStackPopInteger(program);
    int width = programStackPopInteger(program);
    int y = programStackPopInteger(program);
    int x = programStackPopInteger(program);
    char *name = programStackPopString(program);
    if (_createWindow(name, intLibScaleX(x), intLibScaleY(y), intLibScaleX(width),
            intLibScaleY(height), _colorTable[0], 0)
        == -1) {
        // Creating a window does not touch the program's windowId; opSelect sets it.
        programFatalError("Couldn't create window.");
    }
}

static void opDeleteWin(Program *program)
{
    char *name = programStackPopString(program);
    if (!_deleteWindow(name)) {
        programFatalError("Error deleting window %s\n", name);
        return;
    }
    // The program moves on to the window that _popWindow returns, so its windowId no longer names
    // the deleted one.
    program->windowId = _popWindow();
}

static void opSelect(Program *program)
{
    char *name = programStackPopString(program);
    // Selecting pushes the window, and opDeleteWin pops. An index of -1 means the window could not
    // be selected, and windowId then stays as it was.
    int index = _pushWindow(name);
    if (index == -1) {
        programFatalError("Error selecing window %s\n", name);
        return;
    }
    program->windowId = index;
    // From here on the interpreter's own output goes to the window layer as well.
    _interpretOutputFunc(_windowOutput);
}

// Shared by opResizeWin and opScaleWin, which differ only in the function called and the error
// text. Arguments and scaling are those of opCreateWin, and -1 is the failure answer.
static void intLibResize(
    Program *program, int (*resize)(const char *, int, int, int, int), const char *error)
{
    int height = programStackPopInteger(program);
    int width = programStackPopInteger(program);
    int y = programStackPopInteger(program);
    int x = programStackPopInteger(program);
    char *name = programStackPopString(program);
    if (resize(name, intLibScaleX(x), intLibScaleY(y), intLibScaleX(width), intLibScaleY(height))
        == -1) {
        programFatalError("%s", error);
    }
}

static void opResizeWin(Program *program)
{
    intLibResize(program, _windowResize, "Couldn't resize window.");
}

static void opScaleWin(Program *program)
{
    intLibResize(program, _windowScale, "Couldn't scale window.");
}

static void opShowWin(Program *program)
{
    intLibSelect(program);
    _windowDraw();
}

// A float, or the int 0 or 1.
static bool intLibPopFillColor(Program *program, float *component)
{
    ProgramValue value = programStackPopValue(program);
    if (value.isFloat()) {
        *component = value.floatValue;
        return true;
    }
    // The int is converted, not reinterpreted: 1 becomes 1.0f, while its raw bits read as a float
    // would be almost zero.
    if (value.isInt() && (value.integerValue == 0 || value.integerValue == 1)) {
        *component = (float)value.integerValue;
        return true;
    }
    if (value.isInt()) {
        return false;
    }
    *component = value.floatValue;
    return true;
}

// Pops blue, green and red in that order and names the first bad one in the error. On false the
// error has been raised already, so the caller just returns.
static bool intLibPopFillRgb(Program *program, const char *what, float *r, float *g, float *b)
{
    if (!intLibPopFillColor(program, b)) {
        programFatalError("Invalid blue value given to %s", what);
        return false;
    }
    if (!intLibPopFillColor(program, g)) {
        programFatalError("Invalid green value given to %s", what);
        return false;
    }
    if (!intLibPopFillColor(program, r)) {
        programFatalError("Invalid red value given to %s", what);
        return false;
    }
    return true;
}

static void opFillWin(Program *program)
{
    float r;
    float g;
    float b;
    if (!intLibPopFillRgb(program, "fillwin", &r, &g, &b)) {
        return;
    }
    intLibSelect(program);
    _windowFill(r, g, b);
}

static void opFillRect(Program *program)
{
    float r;
    float g;
    float b;
    // The colour was pushed after the rectangle, so it has to be popped before the position and
    // size.
    if (!intLibPopFillRgb(program, "fillrect", &r, &g, &b)) {
        return;
    }
    int height = programStackPopInteger(program);
    int width = programStackPopInteger(program);
    int y = programStackPopInteger(program);
    int x = programStackPopInteger(program);
    intLibSelect(program);

    // The part left of or above the window is cut off; an empty rectangle fills nothing.
    if (x < 0) {
        // x is negative here, so adding it shrinks the width: x = -10 with width 50 leaves 40
        // columns from x = 0. The width must change before x is reset.
        width += x;
        x = 0;
    }
    if (y < 0) {
        height += y;
        y = 0;
    }
    if (width <= 0 || height <= 0) {
        return;
    }
    _windowFillRect(x, y, width, height, r, g, b);
}

static void opFillWin3x3(Program *program)
{
    char *fileName = programStackPopString(program);
    char buffer[INT_LIB_PATH_SIZE];
    char *mangledFileName = intLibMangle("fillwin3x3", fileName, buffer);
    intLibSelect(program);

    int imageWidth = 0;
    int imageHeight = 0;
    // A refused name and a file that can't be read both leave the image null and end in the same
    // error.
    unsigned char *image = mangledFileName != nullptr
        ? datafileRead(mangledFileName, &imageWidth, &imageHeight)
        : nullptr;
    if (image == nullptr) {
        programFatalError("cannot load 3x3 file '%s'", buffer);
        return;
    }
    unsigned char *windowBuffer = _windowGetBuffer();
    // Without a window buffer nothing is drawn, but the image still has to be freed below.
    if (windowBuffer != nullptr) {
        _fillBuf3x3(image, imageWidth, imageHeight, windowBuffer, _windowWidth(), _windowHeight());
    }
    // datafileRead hands over a block that this handler owns; the fill has finished with it by
    // now.
    internal_free(image);
}

static void opDisplay(Program *program)
{
    char *fileName = programStackPopString(program);
    char buffer[INT_LIB_PATH_SIZE];
    intLibSelect(program);
    // A refused name shows nothing and raises no error, so the script goes on.
    if (intLibMangle("display", fileName, buffer) != nullptr) {
        _displayFile(buffer);
    }
}

static void opDisplayGfx(Program *program)
{
    int height = programStackPopInteger(program);
    int width = programStackPopInteger(program);
    int y = programStackPopInteger(program);
    int x = programStackPopInteger(program);
    char *fileName = programStackPopString(program);
    // Tested only after all five arguments are off the stack, so an empty area still leaves the
    // stack balanced for the next opcode.
    if (width <= 0 || height <= 0) {
        return;
    }
    char buffer[INT_LIB_PATH_SIZE];
    if (intLibMangle("displaygfx", fileName, buffer) != nullptr) {
        _windowDisplay(buffer, x, y, width, height);
    }
}

static void opDisplayRaw(Program *program)
{
    char *fileName = programStackPopString(program);
    char buffer[INT_LIB_PATH_SIZE];
    intLibSelect(program);
    if (intLibMangle("displayraw", fileName, buffer) != nullptr) {
        _displayFileRaw(buffer);
    }
}

static void opGotoXY(Program *program)
{
    int y = programStackPopInteger(program);
    int x = programStackPopInteger(program);
    intLibSelect(program);
    _windowGotoXY(x, y);
}

static void opPrint(Program *program)
{
    ProgramValue value = programStackPopValue(program);
    intLibSelect(program);
    // Values of other kinds print nothing at all, yet the window has been selected by then.
    // opPrintRect differs: it goes on with empty text.
    if (!value.isInt() && !value.isFloat() && !value.isString()) {
        return;
    }
    char text[INT_LIB_PRINT_SIZE];
    intLibFormatValue(program, value, text);
    _windowOutput(text);
}

static void opFormat(Program *program)
{
    int flags = programStackPopInteger(program);
    int height = programStackPopInteger(program);
    int width = programStackPopInteger(program);
    int y = programStackPopInteger(program);
    int x = programStackPopInteger(program);
    char *text = programStackPopString(program);
    if (!_windowFormatMessage(text, x, y, width, height, flags)) {
        programFatalError("Error formatting message\n");
    }
}

static void opPrintRect(Program *program)
{
    int justification = programStackPopInteger(program);
    if (justification > 2) {
        programFatalError("Invalid arg 3 given to printrect, expecting int");
        return;
    }
    int width = programStackPopInteger(program);
    ProgramValue value = programStackPopValue(program);
    intLibSelect(program);
    char text[INT_LIB_PRINT_SIZE];
    intLibFormatValue(program, value, text);
    if (!_windowPrintRect(text, width, justification)) {
        programFatalError("Error in printrect");
    }
}

static void opSetFont(Program *program)
{
    int font = programStackPopInteger(program);
    if (!windowSetFont(font)) {
        programFatalError("Error setting font");
    }
}

static void opSetTextFlags(Program *program)
{
    int flags = programStackPopInteger(program);
    if (!windowSetTextFlags(flags)) {
        programFatalError("Error setting text flags");
    }
}

// The int 0, or any other value's payload read as a float.
static bool intLibPopTextColor(Program *program, float *component)
{
    ProgramValue value = programStackPopValue(program);
    // Of the ints only 0 is accepted, as black; 1 is refused here, unlike in the fill colours.
    if (value.isInt()) {
        if (value.integerValue != 0) {
            return false;
        }
        *component = 0.0f;
        return true;
    }
    *component = value.floatValue;
    return true;
}

static void intLibTextColor(
    Program *program, const char *typeError, int (*set)(float, float, float), const char *setError)
{
    float b;
    float g;
    float r;
    // Pops blue, green, then red, the reverse of the script's order; the chain stops at the first
    // component that is refused.
    if (!intLibPopTextColor(program, &b) || !intLibPopTextColor(program, &g)
        || !intLibPopTextColor(program, &r)) {
        programFatalError("%s", typeError);
        return;
    }
    // The window setters answer nonzero for success, so this test is the reverse of the one in
    // intLibSayColor.
    if (!set(r, g, b)) {
        programFatalError("%s", setError);
    }
}

static void opSetTextColor(Program *program)
{
    intLibTextColor(program, "Invalid type given to settextcolor", windowSetTextColor,
        "Error setting text color");
}

static void opSetHighlightColor(Program *program)
{
    intLibTextColor(program, "Invalid type given to sethighlightcolor", windowSetHighlightColor,
        "Error setting text highlight color");
}

// Builds a named region from points on the stack. The count on top covers both coordinates of each
// point and the name: a triangle has count 7, which gives 7 / 2 = 3 points and one value left over
// for the name.
static void opAddRegion(Program *program)
{
    int count = programStackPopInteger(program);
    if (count < 2) {
        programFatalError("addregion call without enough points!");
        return;
    }

    intLibSelect(program);
    _windowStartRegion(count / 2);
    // Points come off the stack last first, each with y above x, so the outline is built in the
    // reverse of the script's order.
    for (int index = 0; index < count / 2; index++) {
        int y = programStackPopInteger(program);
        int x = programStackPopInteger(program);
        _windowAddRegionPoint(intLibScaleX(x), intLibScaleY(y), true);
    }

    // An odd count is what tells that a name lies under the points. With an even one there is
    // nothing left that belongs to this call.
    if ((count & 1) == 0) {
        programFatalError("Unnamed regions not allowed\n");
        return;
    }
    char *name = programStackPopString(program);
    // The name goes on while the region is still being built, before _windowEndRegion closes it.
    _windowAddRegionName(name);
    _windowEndRegion();
}

static void opAddRegionFlag(Program *program)
{
    int flag = programStackPopInteger(program);
    char *name = programStackPopString(program);
    if (!_windowSetRegionFlag(name, flag)) {
        programFatalError("Error setting flag on region %s", name);
    }
}

static void opAddRegionProc(Program *program)
{
    int procs[4];
    // Filled from the back, so that procs[0] is the first procedure the script gave.
    for (int index = 3; index >= 0; index--) {
        procs[index] = programStackPopInteger(program);
    }
    char *name = programStackPopString(program);
    intLibSelect(program);
    // The program goes along with the procedure numbers, because a number has meaning only within
    // its own program.
    if (!_windowAddRegionProc(name, program, procs[0], procs[1], procs[2], procs[3])) {
        programFatalError("Error setting procedures to region %s\n", name);
    }
}

static void opAddRegionRightProc(Program *program)
{
    // The script gives press before release, so release is on top of the stack.
    int releaseProc = programStackPopInteger(program);
    int pressProc = programStackPopInteger(program);
    char *name = programStackPopString(program);
    intLibSelect(program);
    if (!_windowAddRegionRightProc(name, program, pressProc, releaseProc)) {
        programFatalError("ErrorError setting right button procedures to region %s\n", name);
    }
}

// A name, or none for -1 (every one of the window). False for a value of another kind.
static bool intLibPopNameOrAll(Program *program, char **namePtr)
{
    ProgramValue value = programStackPopValue(program);
    // Tested before the text is looked up, so a string value whose payload is -1 also means all
    // and is not looked up as a string.
    if (value.integerValue == -1 && (value.isInt() || value.isString())) {
        *namePtr = nullptr;
        return true;
    }
    if (value.isString()) {
        *namePtr = intLibGetString(program, value);
        return true;
    }
    return false;
}

static void opDeleteRegion(Program *program)
{
    char *name;
    if (!intLibPopNameOrAll(program, &name)) {
        programFatalError("Invalid type given to deleteregion");
        return;
    }
    intLibSelect(program);
    // A null name stands for all regions of the selected window.
    _windowDeleteRegion(name);
}

static void opActivateRegion(Program *program)
{
    int event = programStackPopInteger(program);
    char *name = programStackPopString(program);
    _windowActivateRegion(name, event);
}

static void opCheckRegion(Program *program)
{
    char *name = programStackPopString(program);
    programStackPushInteger(program, _windowCheckRegionExists(name) ? 1 : 0);
}

static void opAddButton(Program *program)
{
    int height = programStackPopInteger(program);
    int width = programStackPopInteger(program);
    int y = programStackPopInteger(program);
    int x = programStackPopInteger(program);
    char *name = programStackPopString(program);
    intLibSelect(program);
    _windowAddButton(
        name, intLibScaleX(x), intLibScaleY(y), intLibScaleX(width), intLibScaleY(height), 0);
}

static void opAddButtonText(Program *program)
{
    char *text = programStackPopString(program);
    char *name = programStackPopString(program);
    if (!_windowAddButtonText(name, text)) {
        programFatalError("Error setting text to button %s\n", name);
    }
}

static void opAddButtonFlag(Program *program)
{
    int flag = programStackPopInteger(program);
    char *name = programStackPopString(program);
    if (!_windowSetButtonFlag(name, flag)) {
        programFatalError("Error setting flag on button %s", name);
    }
}

static void opAddButtonGfx(Program *program)
{
    ProgramValue values[3];
    for (int index = 2; index >= 0; index--) {
        values[index] = programStackPopValue(program);
    }
    char *name = programStackPopString(program);

    // One usable argument is enough, a string or the int 0. The error is raised only when none of
    // the three qualifies.
    bool usable = false;
    for (const ProgramValue &value : values) {
        if (value.isString() || (value.isInt() && value.integerValue == 0)) {
            usable = true;
        }
    }
    if (!usable) {
        programFatalError("Invalid filename given to addbuttongfx");
        return;
    }

    // One buffer for each name, because all three must stay intact until the window layer has been
    // called.
    char buffers[3][INT_LIB_PATH_SIZE];
    char *files[3];
    for (int index = 0; index < 3; index++) {
        char *text = intLibGetString(program, values[index]);
        // An argument that is not a string and a name that is refused both become null, meaning no
        // picture for that state.
        files[index] =
            text != nullptr ? intLibMangle("addbuttongfx", text, buffers[index]) : nullptr;
    }

    intLibSelect(program);
    // The window layer takes the first file for the pressed state: scripts are written that way.
    if (!_windowAddButtonGfx(name, files[0], files[1], files[2])) {
        programFatalError("Error setting graphics to button %s\n", name);
    }
}

static void opAddButtonProc(Program *program)
{
    int procs[4];
    for (int index = 3; index >= 0; index--) {
        procs[index] = programStackPopInteger(program);
    }
    char *name = programStackPopString(program);
    intLibSelect(program);
    if (!_windowAddButtonProc(name, program, procs[0], procs[1], procs[2], procs[3])) {
        programFatalError("Error setting procedures to button %s\n", name);
    }
}

static void opAddButtonRightProc(Program *program)
{
    int releaseProc = programStackPopInteger(program);
    int pressProc = programStackPopInteger(program);
    char *name = programStackPopString(program);
    intLibSelect(program);
    if (!_windowAddButtonRightProc(name, program, pressProc, releaseProc)) {
        programFatalError("Error setting right button procedures to button %s\n", name);
    }
}

static void opDeleteButton(Program *program)
{
    char *name;
    if (!intLibPopNameOrAll(program, &name)) {
        programFatalError("Invalid type given to delete button");
        return;
    }
    intLibSelect(program);
    if (!_windowDeleteButton(name)) {
        programFatalError("Error deleting button");
    }
}

// -------------------------------------------------------------------------------------------
// Palettes, movies, the mouse and sounds.

static void opLoadPaletteTable(Program *program)
{
    char *fileName = programStackPopString(program);
    char buffer[INT_LIB_PATH_SIZE];
    if (intLibMangle("loadpalettetable", fileName, buffer) == nullptr) {
        // A refused name is reported with the same text as a missing table.
        programFatalError("%s", "color: color table not found\n");
        return;
    }
    if (!colorPaletteLoad(buffer)) {
        // Passed through %s so that a percent sign in the colour layer's text is not taken for a
        // format.
        programFatalError("%s", _colorError());
    }
}

// Blends the system palette from one set of colours to the other over the given number of ticks,
// and does not return before it is done. Both palettes hold 768 bytes and must not change
// meanwhile.
static void intLibFade(const unsigned char *from, const unsigned char *to, int duration)
{
    if (duration > 0) {
        unsigned char palette[256 * 3];
        int elapsed = 0;
        unsigned int ticks = getTicks();
        while (true) {
            // Background work is run on each turn, since this loop keeps control until the fade
            // ends.
            _process_bk();
            unsigned int now = getTicks();
            // Tested before drawing, so elapsed stays below the duration in the blend and the
            // colours can't overshoot the target.
            if (elapsed >= duration) {
                break;
            }
            // Draws only when the clock has moved, which spares the screen repeated updates within
            // one tick.
            if (now != ticks) {
                for (int index = 0; index < 256 * 3; index++) {
                    // For a component going from 200 to 0 with 25 of 100 ticks elapsed: 200 - 200
                    // * 25 / 100 = 150. Multiplying before dividing keeps the integer steps fine.
                    palette[index] = from[index] - (from[index] - to[index]) * elapsed / duration;
                }
                _setSystemPalette(palette);
                renderPresent();
                elapsed += (int)(now - ticks);
                ticks = now;
            }
        }
    }
    // The loop ends without having drawn the exact target, so it is set here. For a duration of 0
    // or less this is the whole fade.
    _setSystemPalette(to);
    renderPresent();
}

static void opFadeIn(Program *program)
{
    int duration = (int)(float)programStackPopInteger(program);
    program->flags |= PROGRAM_FLAG_CALL_WAITING;
    // The screen goes black before the first step, so the old colours do not show through at the
    // start.
    _setSystemPalette(gIntLibFadePalette);
    intLibFade(gIntLibFadePalette, _cmap, duration);
    program->flags &= ~PROGRAM_FLAG_CALL_WAITING;
}

static void opFadeOut(Program *program)
{
    int duration = (int)(float)programStackPopInteger(program);
    program->flags |= PROGRAM_FLAG_CALL_WAITING;
    // Remembered so that a cursor the script had already hidden does not reappear after the fade.
    bool cursorWasHidden = cursorIsHidden();
    mouseHideCursor();
    unsigned char from[256 * 3];
    // A copy, because the fade keeps changing the system palette while the starting colours have
    // to stay fixed.
    memcpy(from, _getSystemPalette(), sizeof(from));
    intLibFade(from, gIntLibFadePalette, duration);
    if (!cursorWasHidden) {
        mouseShowCursor();
    }
    program->flags &= ~PROGRAM_FLAG_CALL_WAITING;
}

static void opStopMovie(Program *program)
{
    _windowStopMovie();
    program->flags |= PROGRAM_FLAG_LEAVE_SLICE;
}

// Only prepares the playback: it completes the name, selects the window and makes the program wait
// on intLibCheckMovie. The caller starts the movie afterwards.
static void intLibPlayMovie(Program *program, char *nameBuffer, const char *fileName)
{
    snprintf(nameBuffer, INT_LIB_MOVIE_NAME_SIZE, "%s", fileName);
    // A dot anywhere in the name counts as an extension; without one, intro becomes intro.mve.
    if (strchr(nameBuffer, '.') == nullptr) {
        size_t length = strlen(nameBuffer);
        // The four characters and the terminator must fit: 123 characters are the most that still
        // get the extension. A longer name stays as it is.
        if (length + 4 < INT_LIB_MOVIE_NAME_SIZE) {
            strcpy(nameBuffer + length, ".mve");
        }
    }
    intLibSelect(program);
    program->checkWaitFunc = intLibCheckMovie;
    program->flags |= PROGRAM_FLAG_WAITING;
}

static void opPlayMovie(Program *program)
{
    char *fileName = programStackPopString(program);
    intLibPlayMovie(program, gIntLibPlayMovieFileName, fileName);
    char buffer[INT_LIB_PATH_SIZE];
    if (intLibMangle("playmovie", gIntLibPlayMovieFileName, buffer) == nullptr
        || !_windowPlayMovie(buffer)) {
        programFatalError("Error playing movie");
    }
}

static void opSetMovieFlags(Program *program)
{
    int flags = programStackPopInteger(program);
    if (!_windowSetMovieFlags(flags)) {
        programFatalError("Error setting movie flags\n");
    }
}

static void opPlayMovieRect(Program *program)
{
    int height = programStackPopInteger(program);
    int width = programStackPopInteger(program);
    int y = programStackPopInteger(program);
    int x = programStackPopInteger(program);
    char *fileName = programStackPopString(program);
    // Returns before the wait is set up; otherwise the program would be put to wait for a movie
    // that was not started.
    if (width <= 0 || height <= 0) {
        return;
    }
    intLibPlayMovie(program, gIntLibPlayMovieRectFileName, fileName);
    char buffer[INT_LIB_PATH_SIZE];
    if (intLibMangle("playmovierect", gIntLibPlayMovieRectFileName, buffer) == nullptr
        || !_windowPlayMovieRect(buffer, x, y, width, height)) {
        programFatalError("Error playing movie");
    }
}

static void opHideMouse(Program *program)
{
    (void)program;
    mouseHideCursor();
}

static void opShowMouse(Program *program)
{
    (void)program;
    mouseShowCursor();
}

static void opMouseShape(Program *program)
{
    int hotY = programStackPopInteger(program);
    int hotX = programStackPopInteger(program);
    char *fileName = programStackPopString(program);
    char buffer[INT_LIB_PATH_SIZE];
    // The name goes through the name check but not through the mangler, so it reaches the mouse
    // layer as the script wrote it, cut to the buffer.
    snprintf(buffer, sizeof(buffer), "%s", fileName);
    if (!interpreterFileNameAllowed("mouseshape", buffer)
        || !mouseManagerSetMouseShape(buffer, hotX, hotY)) {
        programFatalError("Error loading mouse shape.");
    }
}

static void opRefreshMouse(Program *program)
{
    int proc = programStackPopInteger(program);
    // The script's procedure runs only when the window layer answers 0 to the refresh.
    if (!_windowRefreshRegions()) {
        _executeProc(program, proc);
    }
}

static void opSetGlobalMouseFunc(Program *program)
{
    (void)program;
    // The opcode is registered all the same, so a script that uses it ends with an error that
    // names it.
    programFatalError("setglobalmousefunc not defined");
}

// Indexed by the error code minus SOUND_NO_DEVICE. The 13 names must stay in the order of the
// codes up to SOUND_ERROR, or the log would name the wrong error.
static const char *const gIntLibSoundErrorNames[] = { "SOUND_NO_DEVICE", "SOUND_NOT_INITIALIZED",
    "SOUND_NO_SOUND", "SOUND_FUNC_NOT_SUPPORTED", "SOUND_NO_BUFFERS_AVAILABLE",
    "SOUND_FILE_NOT_FOUND", "SOUND_ALREADY_PLAYING", "SOUND_NOT_PLAYING", "SOUND_ALREADY_PAUSED",
    "SOUND_NOT_PAUSED", "SOUND_INVALID_HANDLE", "SOUND_NO_MEMORY", "SOUND_ERROR" };

// The end procedure of every script sound; the user data is its slot.
static void intLibSoundCallback(void *userData, int reason)
{
    intptr_t slot = (intptr_t)userData;
    // Only the end of a sound empties its slot; the pointer is then dropped without a delete. The
    // script's handle resolves to null from here on.
    if (reason == SOUND_CALLBACK_ENDED && slot >= 0 && slot < INT_LIB_SOUND_SLOTS) {
        gIntLibSounds[slot] = nullptr;
    }
}

// The sound of a handle; null for -1, a handle without the handle bits, a slot past the table
// or an empty slot.
static Sound *intLibSoundGet(int handle, int *slotPtr = nullptr)
{
    unsigned int bits = (unsigned int)handle;
    // -1 is what a failed opSoundPlay returns. It contains the handle bits too, so it is turned
    // away by value.
    if (handle == -1 || (bits & INT_LIB_SOUND_HANDLE_BITS) == 0) {
        return nullptr;
    }
    // Removing the handle bits leaves the slot: 0xA0000003 gives 3. Stray bits left over make the
    // number too large, and the range test catches them.
    unsigned int slot = bits & ~INT_LIB_SOUND_HANDLE_BITS;
    if (slot >= INT_LIB_SOUND_SLOTS) {
        return nullptr;
    }
    if (slotPtr != nullptr) {
        *slotPtr = (int)slot;
    }
    return gIntLibSounds[slot];
}

// Stops and deletes the sound in a slot. An empty slot is allowed, so intLibExit can go through
// the table without checking.
static void intLibSoundDelete(int slot)
{
    Sound *sound = gIntLibSounds[slot];
    // Emptied before the sound is stopped, so that no handle leads to it while it is being
    // deleted.
    gIntLibSounds[slot] = nullptr;
    if (sound != nullptr) {
        if (soundIsPlaying(sound)) {
            soundStop(sound);
        }
        soundDelete(sound);
    }
}

// A handle, or -1 when no slot is free or the sound does not load and play.
static int intLibSoundPlay(const char *fileName, int mode)
{
    char path[INT_LIB_PATH_SIZE];
    if (fileName == nullptr || intLibMangle("soundplay", fileName, path) == nullptr) {
        return -1;
    }

    int slot = 0;
    // Takes the lowest free slot. Sounds that ended or were deleted have left theirs null, so the
    // table only fills up with sounds still held.
    while (slot < INT_LIB_SOUND_SLOTS && gIntLibSounds[slot] != nullptr) {
        slot++;
    }
    if (slot == INT_LIB_SOUND_SLOTS) {
        return -1;
    }

    bool loop = (mode & INT_LIB_SOUND_MODE_LOOP) != 0;
    int type = (mode & INT_LIB_SOUND_MODE_STREAMED) != 0 ? SOUND_TYPE_STREAMING : SOUND_TYPE_MEMORY;
    // A sound that plays once is left to the sound layer when it ends, which is why the callback
    // only forgets it. A looping one stays until it is deleted.
    if (!loop) {
        type |= SOUND_TYPE_FIRE_AND_FORGET;
    }
    int flags = (mode & INT_LIB_SOUND_MODE_16BIT) != 0 ? 0x08 : 0x10;
    if (loop) {
        flags |= 0x20;
    }

    Sound *sound = soundAllocate(type, flags);
    if (sound == nullptr) {
        return -1;
    }
    // Stored before loading, so the failure paths below can clean up through intLibSoundDelete
    // with just the slot.
    gIntLibSounds[slot] = sound;

    // The slot number itself travels in the user data pointer, so nothing has to be allocated or
    // kept alive for the callback.
    soundSetCallback(sound, intLibSoundCallback, (void *)(intptr_t)slot);
    if (loop) {
        soundSetLooping(sound, INT_LIB_SOUND_LOOPS);
    }
    if ((mode & INT_LIB_SOUND_MODE_CHANNELS_2) != 0) {
        soundSetChannels(sound, 2);
    }
    // Comes after the test for two channels, so when both bits are set the call with 3 is the
    // last.
    if ((mode & INT_LIB_SOUND_MODE_CHANNELS_3) != 0) {
        soundSetChannels(sound, 3);
    }

    if (soundLoad(sound, path) != 0) {
        intLibSoundDelete(slot);
        return -1;
    }

    int rc = soundPlay(sound);
    // Only codes from SOUND_NO_DEVICE to SOUND_ERROR count as failures; this range also keeps the
    // index into the names valid.
    if (rc >= SOUND_NO_DEVICE && rc <= SOUND_ERROR) {
        debugPrint("soundPlay error: %s\n", gIntLibSoundErrorNames[rc - SOUND_NO_DEVICE]);
        intLibSoundDelete(slot);
        return -1;
    }
    // Slot 5 becomes 0xA0000005.
    return (int)((unsigned int)slot | INT_LIB_SOUND_HANDLE_BITS);
}

static void opSoundPlay(Program *program)
{
    int mode = programStackPopInteger(program);
    char *fileName = programStackPopString(program);
    programStackPushInteger(program, intLibSoundPlay(fileName, mode));
}

// Memory sounds stop and start again where they were; streams pause and resume.
static void intLibSoundApply(
    Program *program, int (*memoryOperation)(Sound *), int (*streamOperation)(Sound *))
{
    Sound *sound = intLibSoundGet(programStackPopInteger(program));
    // A handle whose sound has ended is passed over in silence, because a script can't know in
    // advance when that happens.
    if (sound != nullptr) {
        if (_soundType(sound, SOUND_TYPE_MEMORY) != 0) {
            memoryOperation(sound);
        } else {
            streamOperation(sound);
        }
    }
}

static void opSoundPause(Program *program)
{
    intLibSoundApply(program, soundStop, soundPause);
}

static void opSoundResume(Program *program)
{
    intLibSoundApply(program, soundPlay, soundResume);
}

static void opSoundStop(Program *program)
{
    // The same operations as a pause: the sound keeps its slot and handle, and opSoundResume can
    // start it again.
    intLibSoundApply(program, soundStop, soundPause);
}

// A stop and a play alone would go on where the sound was: the position goes back first.
static void opSoundRewind(Program *program)
{
    Sound *sound = intLibSoundGet(programStackPopInteger(program));
    // A sound that is stopped or paused is left alone: it keeps its position and does not start.
    if (sound != nullptr && soundIsPlaying(sound)) {
        soundStop(sound);
        _soundSetPosition(sound, 0);
        soundPlay(sound);
    }
}

static void opSoundDelete(Program *program)
{
    int slot;
    // The slot is filled in whenever a sound comes back, so it is not read uninitialised.
    if (intLibSoundGet(programStackPopInteger(program), &slot) != nullptr) {
        intLibSoundDelete(slot);
    }
}

// -------------------------------------------------------------------------------------------
// Named events, keys, file lists and tokens.

static void opAddNamedEvent(Program *program)
{
    int proc = programStackPopInteger(program);
    char *name = programStackPopString(program);
    // The last argument, 0 here and 1 in opAddNamedHandler, is the only difference between the two
    // opcodes.
    _nevs_addevent(name, program, proc, 0);
}

static void opAddNamedHandler(Program *program)
{
    int proc = programStackPopInteger(program);
    char *name = programStackPopString(program);
    _nevs_addevent(name, program, proc, 1);
}

static void opClearNamed(Program *program)
{
    _nevs_clearevent(programStackPopString(program));
}

static void opSignalNamed(Program *program)
{
    _nevs_signal(programStackPopString(program));
}

static void opAddKey(Program *program)
{
    int proc = programStackPopInteger(program);
    int key = programStackPopInteger(program);
    // Key -1 sets the one generic handler. As with the single keys, a later registration replaces
    // the earlier one, whichever program made it.
    if (key == -1) {
        gIntLibGenericKeyHandlerProgram = program;
        gIntLibGenericKeyHandlerProc = proc;
    } else if (key >= 0 && key < INT_LIB_KEY_HANDLER_COUNT) {
        gIntLibKeyHandlerEntries[key].program = program;
        gIntLibKeyHandlerEntries[key].proc = proc;
    } else {
        programFatalError("Key out of range");
    }
}

static void opDeleteKey(Program *program)
{
    // Clears the entry whichever program registered it. Key -1 removes only the generic handler,
    // and the single-key entries then take effect again.
    int key = programStackPopInteger(program);
    if (key == -1) {
        gIntLibGenericKeyHandlerProgram = nullptr;
        gIntLibGenericKeyHandlerProc = 0;
    } else if (key >= 0 && key < INT_LIB_KEY_HANDLER_COUNT) {
        gIntLibKeyHandlerEntries[key].program = nullptr;
        gIntLibKeyHandlerEntries[key].proc = 0;
    } else {
        programFatalError("Key out of range");
    }
}

static void opSelectFileList(Program *program)
{
    char *pattern = programStackPopString(program);
    char *titleText = programStackPopString(program);
    char title[INT_LIB_PATH_SIZE];
    // A bounded copy: a title longer than 259 characters is cut.
    snprintf(title, sizeof(title), "%s", titleText);
    char buffer[INT_LIB_PATH_SIZE];

    program->flags |= PROGRAM_FLAG_CALL_WAITING;
    int count = 0;
    char **names = nullptr;
    if (intLibMangle("selectfilelist", pattern, buffer) != nullptr) {
        names = _getFileList(buffer, &count);
    }
    // The choice is copied and the list freed before the push, which can raise.
    std::string chosen;
    bool picked = false;
    if (names != nullptr && count != 0) {
        // Centres the title on column 320: a title 100 wide starts at 270.
        int x = 320 - fontGetStringWidth(title) / 2;
        int selected =
            _win_list_select(title, names, count, nullptr, x, 200, _colorTable[0x7FFF] | 0x10000);
        // -1 means that nothing was chosen.
        if (selected != -1) {
            chosen = names[selected];
            picked = true;
        }
    }
    if (names != nullptr) {
        _freeFileList(names);
    }
    // Taken off before the result is pushed, so that a raised error does not leave the program
    // marked as busy.
    program->flags &= ~PROGRAM_FLAG_CALL_WAITING;

    if (picked) {
        programStackPushString(program, chosen.c_str());
    } else {
        // The int 0 stands alike for a refused pattern, an empty list and a list closed without a
        // choice.
        programStackPushInteger(program, 0);
    }
}

// Clears the four values together, because opTokenize reads them as one record: a source without
// its token or program would match wrongly.
static void intLibTokenizeForget()
{
    internal_free(gIntLibTokenizeSource);
    internal_free(gIntLibTokenizeToken);
    gIntLibTokenizeSource = nullptr;
    gIntLibTokenizeToken = nullptr;
    gIntLibTokenizeProgram = nullptr;
    gIntLibTokenizeEnd = 0;
}

// Returns the token after the previous one, or the int 0 when there is none left. For a,b,c with a
// comma: previous 0 gives a, then a gives b, b gives c, and c gives 0. The script feeds each
// result back in as the previous token.
static void opTokenize(Program *program)
{
    int delimiter = programStackPopInteger(program);
    ProgramValue previousValue = programStackPopValue(program);
    char *source = programStackPopString(program);
    size_t sourceLength = strlen(source);

    size_t start;
    if (previousValue.isInt()) {
        if (previousValue.integerValue != 0) {
            programFatalError("Error, invalid arg 2 to tokenize. (only accept 0 for int value)");
            return;
        }
        start = 0;
    } else if (previousValue.isString()) {
        const char *previous = intLibGetString(program, previousValue);
        size_t position;
        // The token we gave last for this text goes on from where it ended; searching for it
        // would find an earlier equal token (or an empty one at the start) and never end.
        if (gIntLibTokenizeProgram == program && gIntLibTokenizeSource != nullptr
            && strcmp(gIntLibTokenizeSource, source) == 0
            && strcmp(gIntLibTokenizeToken, previous) == 0) {
            // With a,,b the second token is empty and ends at offset 2, so the next call starts
            // there and reaches b.
            position = (size_t)gIntLibTokenizeEnd;
        } else {
            // For a token that was not the last one given, the first occurrence counts. It need
            // not be a whole token: b in abc,d is found at 1, the scan goes on to the comma at 3,
            // and the result is d.
            const char *found = strstr(source, previous);
            if (found == nullptr) {
                programStackPushInteger(program, 0);
                return;
            }
            position = (size_t)(found - source) + strlen(previous);
        }
        // The delimiter is a character code. The cast to unsigned lets codes from 128 to 255 match
        // where char is signed.
        while (position < sourceLength && (unsigned char)source[position] != delimiter) {
            position++;
        }
        // No delimiter follows, so the text is used up. The record is dropped, and the int 0 tells
        // the script to stop.
        if (position >= sourceLength) {
            intLibTokenizeForget();
            programStackPushInteger(program, 0);
            return;
        }
        // Just past the delimiter. When the delimiter is the last character, this equals the
        // length and the next token is empty, not the end.
        start = position + 1;
    } else {
        programFatalError("Error, invalid arg 2 to tokenize. (string)");
        return;
    }

    size_t end = start;
    while (end < sourceLength && (unsigned char)source[end] != delimiter) {
        end++;
    }

    // Copies first: pushing the token may move the program's strings.
    std::string token(source + start, end - start);
    char *sourceCopy = internal_strdup(source);

    // Both new copies of the text exist by now, so the old record can go before the new one is
    // stored.
    intLibTokenizeForget();
    gIntLibTokenizeProgram = program;
    gIntLibTokenizeSource = sourceCopy;
    gIntLibTokenizeToken = internal_strdup(token.c_str());
    gIntLibTokenizeEnd = (int)end;

    programStackPushString(program, token.c_str());
}

// -------------------------------------------------------------------------------------------
// Life cycle.

int intLibInit()
{
    // Keys arrive through this hook; without it neither the dialogue nor the script key handlers
    // would get input from the window layer.
    _windowAddInputFunc(intLibDoInput);

    // The position in the list is the opcode: entry 0 is 0x804C, and opCreateWin at entry 22 is
    // 0x8062. An entry put in or taken out shifts all that follow, so an unused opcode keeps a
    // null.
    static OpcodeHandler *const handlers[] = {
        // 0x804C
        opSayQuit,
        opSayEnd,
        opSayStart,
        opSayStartPos,
        opSayReplyTitle,
        opSayGoToReply,
        opSayOption,
        opSayReply,
        opSayMessage,
        opSayReplyWindow,
        opSayOptionWindow,
        opSayBorder,
        opSayScrollUp,
        opSayScrollDown,
        opSaySetSpacing,
        opSayOptionColor,
        opSayReplyColor,
        opSayRestart,
        opSayGetLastPos,
        opSayReplyFlags,
        opSayOptionFlags,
        opSayMessageTimeout,
        // 0x8062
        opCreateWin,
        opDeleteWin,
        opSelect,
        opResizeWin,
        opScaleWin,
        opShowWin,
        opFillWin,
        opFillRect,
        opFillWin3x3,
        opDisplay,
        opDisplayGfx,
        opDisplayRaw,
        // 0x806E
        opLoadPaletteTable,
        opFadeIn,
        opFadeOut,
        // 0x8071
        opGotoXY,
        opPrint,
        opFormat,
        opPrintRect,
        opSetFont,
        opSetTextFlags,
        opSetTextColor,
        opSetHighlightColor,
        // 0x8079
        opStopMovie,
        opPlayMovie,
        opSetMovieFlags,
        opPlayMovieRect,
        // 0x807D and 0x807E stay empty
        nullptr,
        nullptr,
        // 0x807F
        opAddRegion,
        opAddRegionFlag,
        opAddRegionProc,
        opAddRegionRightProc,
        opDeleteRegion,
        opActivateRegion,
        opCheckRegion,
        opAddButton,
        opAddButtonText,
        opAddButtonFlag,
        opAddButtonGfx,
        opAddButtonProc,
        opAddButtonRightProc,
        opDeleteButton,
        // 0x808D
        opHideMouse,
        opShowMouse,
        opMouseShape,
        opRefreshMouse,
        opSetGlobalMouseFunc,
        // 0x8092
        opAddNamedEvent,
        opAddNamedHandler,
        opClearNamed,
        opSignalNamed,
        opAddKey,
        opDeleteKey,
        // 0x8098
        opSoundPlay,
        opSoundPause,
        opSoundResume,
        opSoundStop,
        opSoundRewind,
        opSoundDelete,
        // 0x809E
        opSetOneOptPause,
        opSelectFileList,
        opTokenize,
    };
    // 85 entries. This catches a missing or extra line at build time, but not two that changed
    // places.
    static_assert(sizeof(handlers) / sizeof(handlers[0]) == 0x80A0 - 0x804C + 1);

    for (size_t index = 0; index < sizeof(handlers) / sizeof(handlers[0]); index++) {
        if (handlers[index] != nullptr) {
            interpreterRegisterOpcode(0x804C + (int)index, handlers[index]);
        }
    }

    _nevs_initonce();
    // Registers the opcodes that follow, from 0x80A1 on. Its result is the only one that
    // intLibInit reports.
    return _initIntExtra();
}

void intLibExit()
{
    // The sounds go first, while the table still knows them; deleting also stops those that are
    // playing.
    for (int slot = 0; slot < INT_LIB_SOUND_SLOTS; slot++) {
        intLibSoundDelete(slot);
    }
    _dialogClose();
    _intExtraClose_();
    _nevs_close();

    internal_free(gIntLibProgramDeleteCallbacks);
    gIntLibProgramDeleteCallbacks = nullptr;
    // Reset together with the pointer, so that a later removal does not walk the freed array and a
    // new registration starts from nothing.
    gIntLibProgramDeleteCallbacksLength = 0;

    intLibTokenizeForget();
    // The dialogue keeps pointing at the backgrounds; it gets none from here on.
    dialogSetReplyWindow(0, 0, 0, 0, nullptr);
    dialogSetOptionWindow(0, 0, 0, 0, nullptr);
    internal_free(gIntLibReplyWindowBackground);
    internal_free(gIntLibOptionWindowBackground);
    gIntLibReplyWindowBackground = nullptr;
    gIntLibOptionWindowBackground = nullptr;
}

void intLibUpdate()
{
    _nevs_update();
}

// Offers a key to the dialogue first, then to the generic handler or the one for that key. True
// means that the key was used up.
bool intLibDoInput(int key)
{
    if (dialogHandleInput(key)) {
        return true;
    }

    // The table's range also limits the generic handler: it gets no codes below 0 or past the
    // table.
    if (key < 0 || key >= INT_LIB_KEY_HANDLER_COUNT) {
        return false;
    }

    Program *program = gIntLibGenericKeyHandlerProgram;
    int proc = gIntLibGenericKeyHandlerProc;
    if (program == nullptr) {
        program = gIntLibKeyHandlerEntries[key].program;
        proc = gIntLibKeyHandlerEntries[key].proc;
    }
    if (program == nullptr) {
        return false;
    }
    // A handler with procedure 0 still uses up the key, so a script can block a key without
    // running anything.
    if (proc != 0) {
        _executeProc(program, proc);
    }
    return true;
}

// Drops what the library and its neighbours hold for a program about to go, then tells the
// listeners. Afterwards no key press can run a procedure in it, and no new program at the same
// address inherits its tokenizer state.
void intLibRemoveProgramReferences(Program *program)
{
    for (int key = 0; key < INT_LIB_KEY_HANDLER_COUNT; key++) {
        if (gIntLibKeyHandlerEntries[key].program == program) {
            gIntLibKeyHandlerEntries[key].program = nullptr;
            gIntLibKeyHandlerEntries[key].proc = 0;
        }
    }
    if (gIntLibGenericKeyHandlerProgram == program) {
        gIntLibGenericKeyHandlerProgram = nullptr;
        gIntLibGenericKeyHandlerProc = 0;
    }
    if (gIntLibTokenizeProgram == program) {
        intLibTokenizeForget();
    }
    dialogRemoveProgramReferences(program);

    intExtraRemoveProgramReferences(program);

    // A listener may register another; the length is read again after each call.
    for (int index = 0; index < gIntLibProgramDeleteCallbacksLength; index++) {
        // The array pointer is read afresh on each turn, since a listener that registers another
        // may cause the array to move.
        IntLibProgramDeleteCallback *callback = gIntLibProgramDeleteCallbacks[index];
        if (callback != nullptr) {
            callback(program);
        }
    }
}

// Adds a listener for programs that go away. Duplicates are not looked for: a callback registered
// twice is called twice.
void intLibRegisterProgramDeleteCallback(IntLibProgramDeleteCallback *callback)
{
    for (int index = 0; index < gIntLibProgramDeleteCallbacksLength; index++) {
        if (gIntLibProgramDeleteCallbacks[index] == nullptr) {
            gIntLibProgramDeleteCallbacks[index] = callback;
            return;
        }
    }

    // Kept in a local first: if the memory runs out, the old array and its length stay valid, and
    // the new listener is not added.
    IntLibProgramDeleteCallback **callbacks =
        (IntLibProgramDeleteCallback **)internal_realloc(gIntLibProgramDeleteCallbacks,
            sizeof(*callbacks) * (gIntLibProgramDeleteCallbacksLength + 1));
    if (callbacks == nullptr) {
        return;
    }
    callbacks[gIntLibProgramDeleteCallbacksLength] = callback;
    gIntLibProgramDeleteCallbacks = callbacks;
    gIntLibProgramDeleteCallbacksLength++;
}
