// Input: the talk procedure of a script acting for a knife on the generated game's first map, as
// a list of opcode calls, played in a running game that is then saved, loaded, saved, loaded and
// saved again. Every save must be written and every load must succeed; after each load and each
// map change no two objects, on the map, off it or held at any depth, may share an id; the first
// two saves must agree but for the known differences below and for their map copies, and the map
// copies of the last two must agree; otherwise the target aborts with the step that failed. Each
// call:  u16 selector (big-endian): the game or korva opcode 0x8000 | (selector & 0x3FF)
//                 when one is registered there, else the selector-th registered one in table order
//             u8  argument count: the declared one, one more (value % 6 == 4) or one fewer (5)
//             per argument: u8 tag, then its value. The kind is the declared one ('v' picks
//                 "iosf"[tag % 4]; a tag of 248 or more picks "ifso"[tag % 4], a wrong kind):
//                 i: u8 mode; < 0x80 an integer of the table below, < 0xC0 a prototype id of
//                    the content, < 0xE0 the next byte as a signed byte, else a u32 (big-endian)
//                 o: u8 mode % 8: 0 null, 1 and 2 the player, 3 the knife (self), 4 a new object
//                    of the next byte's prototype, 5 the next byte's object kept (every object an
//                    opcode returned), 6 the newest kept, 7 the first critter of the map, and
//                    then the same one while it lives on the map
//                 f, s: u8 index into the tables below
// A selector of 0xFC00 or more repeats the call after it: u16 times (big-endian, 0 is once), then
// that call, whose argument count is always the declared one.
// Up to FUZZ_MAX_CALLS calls; the program runs under a step cap, then the ticker steps the clock
// as the running game does. Every input starts from the game saved once at start-up (slot 10). A
// box the game shows for the player to read (a map the game lacks) is answered with Return.
#include <algorithm>
#include <limits.h>
#include <map>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "automap.h"
#include "combat.h"
#include "compat.h"
#include "content_writer.h"
#include "critter.h"
#include "db.h"
#include "debug.h"
#include "direct_draw.h"
#include "fuzz_bytes.h"
#include "fuzz_content.h"
#include "fuzz_opcodes.h"
#include "fuzz_scratch.h"
#include "game.h"
#include "input.h"
#include "int_assembler.h"
#include "interface.h"
#include "interpreter.h"
#include "interpreter_extra.h"
#include "keyboard.h"
#include "korva_opcodes.h"
#include "loadsave.h"
#include "map.h"
#include "object.h"
#include "preferences.h"
#include "proto.h"
#include "random.h"
#include "save_compare.h"
#include "scripts.h"
#include "tile.h"
#include "video.h"
#include "window_manager.h"
#include "worldmap.h"

static constexpr int FUZZ_MAX_CALLS = 32;
// Game opcodes. A repeated call stops there: a count that a sum of calls overflows is reached as
// well by a few calls of a large integer, and inputs that run to the cap set the pace of the run.
static constexpr int FUZZ_STEP_CAP = 16384;
// Opcodes that run an animation at once count as this many: a walk to a hex no path reaches
// searches the whole of the pathfinder's room, and a repeated one ran for 40 seconds.
static constexpr int FUZZ_ANIMATION_STEPS = 256;
static constexpr int OPCODES_ANIMATING[] = { 0x80CE, 0x810C, 0x810E };
// A step of the game time runs the midnight events of every day it passes, and INT_MAX ticks
// pass 2,485 days: each counts as this many steps.
static constexpr uint16_t OPCODE_GAME_TIME_ADVANCE = 0x80FC;
static constexpr int FUZZ_TICKS_PER_DAY = 864000;
static constexpr int FUZZ_DAY_STEPS = 4;
static constexpr unsigned int FUZZ_REPEAT_MASK = 0xFC00;
static constexpr int FUZZ_TICKER_STEPS = 4;
static constexpr int FUZZ_SNAPSHOT_SLOT = 9;
static constexpr int FUZZ_SELF_TILE = 20304;
static constexpr int FUZZ_NEW_TILE = 20306;
static constexpr int FUZZ_KEPT_OBJECTS = 8;
// A load draws the view three times: a quarter of the screen, round the player, the knife and
// the new objects, keeps that cheap.
static constexpr int FUZZ_VIEW_WIDTH = 320;
static constexpr int FUZZ_VIEW_HEIGHT = 240;
static constexpr size_t FUZZ_LOG_KEPT = 16384;  // the tail of the debug log shown at a failure
static constexpr uint16_t OPCODE_GET_DUDE = 0x80BF;
static constexpr uint16_t OPCODE_GET_SELF = 0x80BC;
static constexpr uint16_t OPCODE_CREATE_OBJECT = 0x80B7;
static constexpr uint16_t FUZZ_OPCODE_PUSH_KEPT =
    0x82F7;  // pops n, pushes kept object n (-1 the newest)
static constexpr uint16_t FUZZ_OPCODE_PUSH_CRITTER = 0x82F8;

// The player's record (5): his offsets in his hex and on the screen, bytes 8 to 23, which his
// animations and the view move from frame to frame. The header's real date and time of saving
// are left out by saveDifferences.
static constexpr int DUDE_RECORD = 5;
static constexpr int DUDE_OFFSETS_FIRST = 8;
static constexpr int DUDE_OFFSETS_END = 24;
// Opcodes that wait for the player's answer, which no one gives here: a conversation's node
// shown by its end or at once, the ending's question and a script's message window.
static constexpr int OPCODES_ASKING[] = { 0x811D, 0x8120, 0x8148, 0x8224 };

static OpcodeHandler *gOriginalHandlers[OPCODE_MAX_COUNT];
static int gStepCosts[OPCODE_MAX_COUNT];              // by slot
static const GameOpcode *gEntries[OPCODE_MAX_COUNT];  // table entries by slot
static std::vector<const GameOpcode *> gCallable;     // registered entries, in table order
static int gSteps;
static void *gKept[FUZZ_KEPT_OBJECTS];  // objects opcodes returned, newest last
static int gKeptCount;
static Object *gCritter;  // the critter of the map pushed last
static unsigned int gCritterSerial;
static std::string gLog;  // the debug log of the running input
static int gScriptRow;    // the fuzzed program's row in the scripts list
static std::vector<unsigned char> gView(FUZZ_VIEW_WIDTH *FUZZ_VIEW_HEIGHT);
static bool gTrace;  // ASHVALE_FUZZ_TRACE set: each call goes to stderr, to read a find

static const int gPids[] = { CONTENT_PID_KNIFE, CONTENT_PID_PISTOL, CONTENT_PID_AMMO,
    CONTENT_PID_ARMOR, CONTENT_PID_DRUG, CONTENT_PID_CHEST, CONTENT_PID_MONEY, CONTENT_PID_GUARD,
    CONTENT_PID_RAIDER, CONTENT_PID_TRADER, CONTENT_PID_DOCTOR, CONTENT_PID_RAT, CONTENT_PID_DOOR,
    CONTENT_PID_ROCK, CONTENT_PID_LAMP, CONTENT_PID_WALL, CONTENT_PID_EXIT_GRID };

static const int gIntegers[] = { 0, -1, 1, 2, 3, 4, 5, 8, 9, 10, 13, 100, 107, 1000, 9999, 99999,
    36000, 864000, INT_MAX, INT_MIN, INT_MAX - 1, INT_MIN + 1, 0x10000, 0x1000001, 20100, 20302,
    20304, 39999, 40000 };

static const float gFloats[] = { 0.0f, -1.0f, 1.5f, NAN, INFINITY, -INFINITY, 1e30f, -1e30f,
    2147483648.0f };

static const char *const gStrings[] = { "", "a", "HAVEN.MAP", "CELLAR.MAP", "..", "%s%n",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ", "korva.ini|Misc|x" };

template <typename T, size_t N> static constexpr size_t countOf(const T (&)[N])
{
    return N;
}

static int captureDebug(char *text)
{
    gLog += text;
    if (gLog.size() > 4 * FUZZ_LOG_KEPT) {
        gLog.erase(0, gLog.size() - FUZZ_LOG_KEPT);
    }
    return 0;
}

[[noreturn]] static void fail(const char *what, const std::string &detail = std::string())
{
    size_t from = gLog.size() > FUZZ_LOG_KEPT ? gLog.size() - FUZZ_LOG_KEPT : 0;
    fprintf(stderr, "%s\n--- the debug log's tail:\n%s\n--- %s %s\n", what, gLog.c_str() + from,
        what, detail.c_str());
    // The scratch folder sits in memory: each failing input of a long run would leave one.
    fuzzScratchRemove();
    abort();
}

static void traceCall(Program *program, const GameOpcode *entry)
{
    int count = entry != nullptr ? (int)strlen(entry->arguments) : 0;
    fprintf(stderr, "%s(", entry != nullptr ? entry->name : "?");
    for (int index = std::max(0, program->stack.count - count); index < program->stack.count;
         index++) {
        const ProgramValue &value = program->stack.values[index];
        const char *separator = index + 1 < program->stack.count ? ", " : "";
        if (value.isInt()) {
            fprintf(stderr, "%d%s", value.integerValue, separator);
        } else if (value.isPointer() && value.pointerValue != nullptr) {
            const Object *object = (const Object *)value.pointerValue;
            fprintf(stderr, "%s{pid %d}%s", object == gDude ? "player" : "object", object->pid,
                separator);
        } else {
            fprintf(stderr, "%s%s", value.isPointer() ? "null" : "value", separator);
        }
    }
    fprintf(stderr, ")\n");
}

static void fuzzTrampoline(Program *program)
{
    unsigned int slot = ((unsigned int)program->flags >> 16) & 0x3FF;
    gSteps += gStepCosts[slot];
    if (slot == (OPCODE_GAME_TIME_ADVANCE & 0x3FF) && program->stack.count > 0) {
        const ProgramValue &ticks = program->stack.values[program->stack.count - 1];
        if (ticks.isInt() && ticks.integerValue > 0) {
            gSteps += ticks.integerValue / FUZZ_TICKS_PER_DAY * FUZZ_DAY_STEPS;
        }
    }
    if (gSteps > FUZZ_STEP_CAP) {
        program->flags |= PROGRAM_FLAG_EXITED;
        return;
    }
    int before = program->stack.count;
    const GameOpcode *entry = gEntries[slot];
    if (gTrace) {
        traceCall(program, entry);
    }
    gOriginalHandlers[slot](program);
    if (entry == nullptr || entry->result == 0 || (program->flags & PROGRAM_FLAG_ERROR) != 0
        || program->stack.count != before - (int)strlen(entry->arguments) + 1) {
        return;
    }
    const ProgramValue &value = program->stack.values[program->stack.count - 1];
    if (value.isPointer() && value.pointerValue != nullptr) {
        gKept[gKeptCount % FUZZ_KEPT_OBJECTS] = value.pointerValue;
        gKeptCount++;
    }
}

static void fuzzPushKept(Program *program)
{
    int index = programStackPopInteger(program);
    if (index == -1) {
        index = gKeptCount - 1;
    }
    void *object = gKeptCount > 0 ? gKept[(unsigned int)index % FUZZ_KEPT_OBJECTS] : nullptr;
    programStackPushPointer(program, object);
}

// A repeated call would walk the map at every turn: the critter found is kept while it lives
// on the map.
static void fuzzPushCritter(Program *program)
{
    if (!objectIsLiveWithSerial(gCritter, gCritterSerial) || gCritter->tile == -1) {
        gCritter = nullptr;
        for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
            if (object != gDude && pidGetType(object->pid) == PROTO_TYPE_CRITTER) {
                gCritter = object;
                gCritterSerial = objectGetSerial(object);
                break;
            }
        }
    }
    programStackPushPointer(program, gCritter);
}

// A box waits for the player's key: a map change to a map the game lacks says so in a notice.
// The key is given here as the player would, at the box's first poll.
static void answerBoxes()
{
    Window *top = windowGetByZOrder(windowGetCount() - 1);
    if (top != nullptr && (top->flags & WINDOW_MODAL) != 0) {
        enqueueInputEvent(KEY_RETURN);
    }
}

// The date and time of saving: fixed, so that both saves of an input agree there.
static bool fixedClock(struct tm *out)
{
    *out = {};
    out->tm_mday = 1;
    out->tm_year = 2027 - 1900;
    out->tm_hour = 10;
    return true;
}

static void registerTrampolines()
{
    if (interpreterGetOpcodeHandler(FUZZ_OPCODE_PUSH_KEPT) == nullptr) {
        interpreterRegisterOpcode(FUZZ_OPCODE_PUSH_KEPT, fuzzPushKept);
        interpreterRegisterOpcode(FUZZ_OPCODE_PUSH_CRITTER, fuzzPushCritter);
    }
    fuzzCollectGameOpcodes(gEntries, gCallable);
    for (int opcode : OPCODES_ASKING) {
        gEntries[opcode & 0x3FF] = nullptr;
        std::erase_if(
            gCallable, [opcode](const GameOpcode *entry) { return entry->opcode == opcode; });
    }
    for (int slot = 0; slot < OPCODE_MAX_COUNT; slot++) {
        gStepCosts[slot] = 1;
    }
    for (int opcode : OPCODES_ANIMATING) {
        gStepCosts[opcode & 0x3FF] = FUZZ_ANIMATION_STEPS;
    }
    for (int slot = 0; slot < OPCODE_MAX_COUNT; slot++) {
        gOriginalHandlers[slot] = interpreterGetOpcodeHandler(0x8000 + slot);
        if (gOriginalHandlers[slot] != nullptr && gEntries[slot] != nullptr) {
            interpreterRegisterOpcode(0x8000 + slot, fuzzTrampoline);
        }
    }
}

// The content's scripts list with one more row, the program each input writes.
static void addScriptRow(const std::string &content)
{
    std::string list;
    XFile *stream = fileOpen((content + "/scripts/scripts.lst").c_str(), "rb");
    int ch;
    while (stream != nullptr && (ch = fileReadChar(stream)) != -1) {
        list += (char)ch;
    }
    if (stream != nullptr) {
        fileClose(stream);
    }
    gScriptRow = 0;
    for (char c : list) {
        gScriptRow += c == '\n' ? 1 : 0;
    }
    list += "fuzzed.int ; fuzzed # local_vars=0\n";
    fuzzWriteFile(fuzzScratchFolder() + "/patches/scripts/scripts.lst", list);
    if (scriptsLoadScriptsList() != 0) {
        fail("the scripts list with the fuzzed row did not load");
    }
}

// A timer, a party slot or a script's owner names its object by id: a load gives it to whichever
// object with that id it finds first. Every object counts: on hexes, off the map, held.
static void checkIdsAreOwn(const char *when)
{
    std::map<int, std::vector<Object *>> holders;
    objectVisitEveryObject([&](Object *object) { holders[object->id].push_back(object); });
    std::string listed;
    for (const auto &[id, objects] : holders) {
        if (objects.size() < 2) {
            continue;
        }
        listed += " id " + std::to_string(id) + ":";
        for (const Object *object : objects) {
            char text[64];
            if (object->owner != nullptr) {
                snprintf(text, sizeof(text), " pid 0x%X held by pid 0x%X",
                    (unsigned int)object->pid, (unsigned int)object->owner->pid);
            } else {
                snprintf(text, sizeof(text), " pid 0x%X on hex %d", (unsigned int)object->pid,
                    object->tile);
            }
            listed += text;
        }
    }
    if (!listed.empty()) {
        fail(when, listed);
    }
}

// Each input starts from the start-up save, loaded at the end of the one before: what an input
// allocates is then freed within it, and libFuzzer, seeing as many frees as allocations, does not
// run it again to look for leaks.
static void loadSnapshot()
{
    if (lsgLoadGameInSlot(FUZZ_SNAPSHOT_SLOT) != 0) {
        fail("the start-up save did not load");
    }
}

static int save(int slot)
{
    _slot_cursor = slot;
    _LSData[slot] = _LSData[FUZZ_SNAPSHOT_SLOT];
    return lsgPerformSaveGame();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    gTrace = getenv("ASHVALE_FUZZ_TRACE") != nullptr;
    // Saves sync their files: a folder in memory keeps that cheap.
    if (getenv("TMPDIR") == nullptr && access("/dev/shm", W_OK) == 0) {
        setenv("TMPDIR", "/dev/shm", 1);
    }
    // Opcodes that wait (fades, movies) and the ticker read this clock.
    compatUseTestClock(0);
    _debug_register_func(captureDebug);
    std::string content = fuzzContentFolder();
    fuzzEnterScratchFolder();
    if (content.empty()
        || contentWorldStart(content.c_str(), gView.data(), FUZZ_VIEW_WIDTH, FUZZ_VIEW_HEIGHT) != 0
        || preferencesInit() != 0
        || windowManagerInit(fuzzHeadlessVideoInit, directDrawFree, 0) != 0
        || interfaceInit() != 0) {
        fail("the game did not start");
    }
    windowManagerSetMessageBoxProc(fuzzIgnoreMessageBox);
    tickersAdd(answerBoxes);
    wmSetSeamMaps(nullptr, 0);
    if (wmWorldMap_init() != 0 || mapLoadByName(CONTENT_HAVEN_FILE) != 0) {
        fail("the world map or the first map did not load");
    }
    addScriptRow(content);
    registerTrampolines();
    lsgSetClock(fixedClock);
    strcpy(_LSData[FUZZ_SNAPSHOT_SLOT].description, "Fuzzed");
    dudeSetName("Mara");
    automapReset();
    tileWindowRefresh();
    gLog.clear();
    if (save(FUZZ_SNAPSHOT_SLOT) != 0) {
        fail("the start-up save was refused");
    }
    loadSnapshot();
    return 0;
}

static void pushInteger(IntAssembler &a, ByteReader &in)
{
    uint8_t mode = in.byte();
    if (mode < 0x80) {
        a.push(gIntegers[mode % countOf(gIntegers)]);
    } else if (mode < 0xC0) {
        a.push(gPids[(mode - 0x80) % countOf(gPids)]);
    } else if (mode < 0xE0) {
        a.push((int)(int8_t)in.byte());
    } else {
        a.push((int)in.word());
    }
}

static void pushObject(IntAssembler &a, ByteReader &in)
{
    switch (in.byte() % 8) {
        case 0:
            a.push(0);
            break;
        case 1:
        case 2:
            a.op(OPCODE_GET_DUDE);
            break;
        case 3:
            a.op(OPCODE_GET_SELF);
            break;
        case 4:
            a.op(OPCODE_CREATE_OBJECT, { gPids[in.byte() % countOf(gPids)], FUZZ_NEW_TILE, 0, -1 });
            break;
        case 5:
            a.op(FUZZ_OPCODE_PUSH_KEPT, { (int)in.byte() });
            break;
        case 6:
            a.op(FUZZ_OPCODE_PUSH_KEPT, { -1 });
            break;
        default:
            a.op(FUZZ_OPCODE_PUSH_CRITTER);
            break;
    }
}

static void pushArgument(IntAssembler &a, ByteReader &in, char kind)
{
    uint8_t tag = in.byte();
    if (tag >= 248) {
        kind = "ifso"[tag % 4];
    } else if (kind == 'v') {
        kind = "iosf"[tag % 4];
    }
    switch (kind) {
        case 'f':
            a.push(gFloats[in.byte() % countOf(gFloats)]);
            break;
        case 's':
            a.push(gStrings[in.byte() % countOf(gStrings)]);
            break;
        case 'o':
            pushObject(a, in);
            break;
        default:
            pushInteger(a, in);
            break;
    }
}

static void assembleCall(IntAssembler &a, ByteReader &in, unsigned int selector, bool repeated)
{
    unsigned int slot = selector & 0x3FF;
    const GameOpcode *entry = slot < OPCODE_MAX_COUNT ? gEntries[slot] : nullptr;
    if (entry == nullptr) {
        entry = gCallable[selector % gCallable.size()];
    }
    int declared = (int)strlen(entry->arguments);
    int count = declared;
    switch (in.byte() % 6) {
        case 4:
            count = declared + 1;
            break;
        case 5:
            count = declared > 0 ? declared - 1 : 0;
            break;
    }
    // A repeated call keeps the loop's counter below its arguments.
    if (repeated) {
        count = declared;
    }
    for (int index = 0; index < count; index++) {
        // The extra argument goes first: the handler leaves it below its own.
        int declaredIndex = index - (count - declared);
        char kind =
            declaredIndex >= 0 && declaredIndex < declared ? entry->arguments[declaredIndex] : 'v';
        pushArgument(a, in, kind);
    }
    a.op((uint16_t)entry->opcode);
    if (entry->result != 0) {
        a.op(OP_POP);
    }
}

// The talk procedure's body from the input.
static void assemble(IntAssembler &a, ByteReader &in)
{
    for (int call = 0; call < FUZZ_MAX_CALLS && !in.done(); call++) {
        unsigned int selector = (unsigned int)in.half();
        if ((selector & FUZZ_REPEAT_MASK) != FUZZ_REPEAT_MASK) {
            assembleCall(a, in, selector, false);
            continue;
        }
        int times = in.half();
        a.push(times > 0 ? times : 1);
        IntAssembler::Label loop = a.here();
        IntAssembler::Label end = a.newLabel();
        assembleCall(a, in, (unsigned int)in.half(), true);
        a.push(1).op(OP_SUBTRACT).op(OP_DUP).jumpIfEmpty(end).jump(loop);
        a.bind(end).op(OP_POP);
    }
}

// A knife on the map with the fuzzed program as its script, run as its talk procedure.
static void play(const uint8_t *data, size_t size)
{
    IntAssembler a;
    a.entry().op(OP_STOP_PROGRAM);
    // The engine runs procedure 1 for a procedure a script lacks: the empty start, not the body.
    a.beginProcedure("placeholder").endProcedure();
    a.beginProcedure("start").endProcedure();
    a.beginProcedure("talk_p_proc");
    ByteReader in { data, size };
    assemble(a, in);
    a.endProcedure();
    fuzzWriteFile(fuzzScratchFolder() + "/patches/scripts/fuzzed.int", a.build());

    Object *knife = nullptr;
    if (objectCreateWithPid(&knife, CONTENT_PID_KNIFE) != 0
        || objectSetLocation(knife, FUZZ_SELF_TILE, 0, nullptr) != 0) {
        fail("the knife was not placed");
    }
    int sid = -1;
    Script *script = nullptr;
    if (scriptAdd(&sid, SCRIPT_TYPE_ITEM) != 0 || scriptGetScript(sid, &script) != 0) {
        fail("the knife's script was not added");
    }
    script->index = gScriptRow;
    script->self = knife;
    script->ownerId = knife->id;
    knife->sid = sid;
    gSteps = 0;
    gKeptCount = 0;
    gCritter = nullptr;
    // The saves do not carry the generator nor the clock: seeded by the clock at start-up and
    // drawn by every input before, or read by every input before, either would make an input's
    // failure depend on the run that found it.
    randomSeedPrerandom(1);
    compatUseTestClock(0);
    // Each object a call makes or moves would draw the view again: a repeated call would spend
    // its time drawing. The view is drawn once after the script instead.
    tileDisable();
    scriptExecProc(sid, SCRIPT_PROC_TALK);
    tileEnable();
    // Haven's map-enter procedure runs at a load too, and acts on the script's own marks: with
    // the mark that the player is here cleared by the fuzzed script, it would count a visit the
    // save lacks, and with the start kit's mark cleared, give the kit again.
    mapSetGlobalVar(CONTENT_MVAR_PLAYER_HERE, ProgramValue(1));
    gameSetGlobalVar(CONTENT_GVAR_KIT_GIVEN, 1);

    // As the running game steps on after the script.
    for (int step = 0; step < FUZZ_TICKER_STEPS; step++) {
        compatWait(100);
        _doBkProcesses();
    }
    tileWindowRefresh();
}

static std::string slotFolder(int slot)
{
    char path[COMPAT_MAX_PATH];
    if (lsgBuildSlotPath(path, sizeof(path), slot, LSG_FOLDER_SLOT, "") != 0) {
        fail("no slot path");
    }
    compat_windows_path_to_native(path);
    return path;
}

// For a difference "NAME:from+N", the bytes of both files from a little before N, which show
// the field that differs: " [first | second]".
static std::string bytesAround(int one, int two, const std::string &difference)
{
    size_t from = difference.find(":from+");
    if (from == std::string::npos) {
        return "";
    }
    std::string name = difference.substr(0, from);
    size_t at = std::stoul(difference.substr(from + 6));
    std::string shown = " [";
    for (int slot : { one, two }) {
        std::vector<unsigned char> bytes = slotFileBytes(slotFolder(slot) + "/" + name);
        for (size_t index = at > 8 ? at - 8 : 0; index < at + 24 && index < bytes.size(); index++) {
            char hex[4];
            snprintf(hex, sizeof(hex), "%02x", bytes[index]);
            shown += hex;
        }
        shown += slot == one ? " | " : "]";
    }
    return shown;
}

// The files of the first slot that the second lacks, holds otherwise or adds, each with a
// leading space. The first load adds to a map's scripts block a record for the player's id
// (owner 18000, list row 0) and changes a byte of three critters' records, so a map saved after
// it differs from the one before; the maps saved after one load and after a second agree byte
// for byte.
static std::string fileDifferences(int one, int two, bool maps)
{
    std::string listed;
    for (const std::string &difference :
        slotFileDifferences(slotFolder(one), slotFolder(two), maps)) {
        listed += " " + difference + bytesAround(one, two, difference);
    }
    return listed;
}

// The first two saves' differences but the known ones, each with a leading space.
static std::string unknownDifferences(const std::vector<int> &written)
{
    std::string listed;
    std::vector<std::string> differences =
        saveDifferences(saveFileBytes(slotFolder(0) + "/SAVE.DAT"),
            saveFileBytes(slotFolder(1) + "/SAVE.DAT"), written);
    for (const std::string &difference : differences) {
        size_t plus = difference.find('+');
        bool dudeOffset = plus != std::string::npos && difference[0] != 'h'
            && std::stoi(difference.substr(0, plus)) == DUDE_RECORD
            && std::stoi(difference.substr(plus + 1)) >= DUDE_OFFSETS_FIRST
            && std::stoi(difference.substr(plus + 1)) < DUDE_OFFSETS_END;
        if (!dudeOffset) {
            listed += " SAVE.DAT:" + difference;
        }
    }
    return listed + fileDifferences(0, 1, false);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1024) {
        return 0;
    }
    gLog.clear();
    play(data, size);
    // As the game loop does after a script: a map change it asked for happens now (the world and
    // town maps wait for the player, whom no one plays here).
    if (gMapTransition.map > 0) {
        mapHandleTransition();
        checkIdsAreOwn("two objects share an id after a map change");
    }
    gMapTransition = MapTransition {};

    gLog.clear();
    if (save(0) != 0) {
        fail("the engine refused its own save");
    }
    std::vector<int> written = saveHandlerSizes(gLog, "written");
    if (lsgLoadGameInSlot(0) != 0) {
        fail("the engine's own save did not load");
    }
    checkIdsAreOwn("two objects share an id after the load");
    gLog.clear();
    if (save(1) != 0) {
        fail("the save after the load was refused");
    }
    std::string listed = unknownDifferences(written);
    if (!listed.empty()) {
        fail("the save after the load differs at", listed);
    }
    if (lsgLoadGameInSlot(1) != 0) {
        fail("the save after the load did not load");
    }
    checkIdsAreOwn("two objects share an id after the second load");
    gLog.clear();
    if (save(2) != 0) {
        fail("the save after the second load was refused");
    }
    listed = fileDifferences(1, 2, true);
    if (!listed.empty()) {
        fail("the maps saved after the second load differ at", listed);
    }
    gLog.clear();
    loadSnapshot();
    return 0;
}
