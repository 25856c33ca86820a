// Input: a byte stream that generates one program. Each call picks a registered handler of the
// game and korva opcode tables (0x80A1-0x827F, read when the target starts), an argument count
// (the declared one, or one more or one fewer) and typed arguments (integers with 0, -1 and the
// extremes, floats with NaN and infinities, static and dynamic strings, objects from the player,
// self and new objects, array ids), then the opcode. The program runs under a step cap on a
// small map. After every table opcode that returns normally, the stack depth must be what the
// table declares unless the program stopped on a fatal script error; otherwise the target aborts.
// Objects that opcodes return are kept and handed again as arguments, destroy opcodes are picked
// more often than the rest, and after the program the queue runs and is saved with the objects:
// whatever a destroyed object was held by must have let go of it.
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "art.h"
#include "compat.h"
#include "critter.h"
#include "db.h"
#include "display_monitor.h"
#include "font_manager.h"
#include "fuzz_bytes.h"
#include "fuzz_opcodes.h"
#include "fuzz_scratch.h"
#include "game.h"
#include "int_assembler.h"
#include "interpreter.h"
#include "interpreter_extra.h"
#include "korva_arrays.h"
#include "korva_config.h"
#include "korva_global_vars.h"
#include "korva_object_lists.h"
#include "korva_opcodes.h"
#include "map.h"
#include "message.h"
#include "object.h"
#include "party_member.h"
#include "perk.h"
#include "pro_writer.h"
#include "proto.h"
#include "queue.h"
#include "random.h"
#include "scripts.h"
#include "settings.h"
#include "skill.h"
#include "stat.h"
#include "tile.h"
#include "trait.h"

static constexpr int FUZZ_STEP_CAP = 4000;
static constexpr int FUZZ_MAX_CALLS = 48;
static constexpr int FUZZ_OPCODE_PUSH_DUDE = 0x82F6;  // stand-ins while a game handler is absent
static constexpr int OPCODE_GET_SELF = 0x80BC;
static constexpr int OPCODE_GET_DUDE = 0x80BF;
static constexpr int OPCODE_CREATE_OBJECT = 0x80B7;
static constexpr int OPCODE_SUBSTR = 0x824E;
static constexpr int OPCODE_CREATE_ARRAY = 0x822D;
static constexpr int OPCODE_TEMP_ARRAY = 0x8233;

static OpcodeHandler *gOriginalHandlers[OPCODE_MAX_COUNT];
static const GameOpcode *gEntries[OPCODE_MAX_COUNT];  // table entries by slot
static std::vector<const GameOpcode *> gCallable;     // registered entries, in table order
static int gSteps;
static std::vector<unsigned char> gBuffer(640 * 380);
static int gPids[4];  // critter, weapon, misc item, ammunition
static constexpr int FUZZ_KEPT_OBJECTS = 8;
static constexpr int FUZZ_OPCODE_PUSH_KEPT = 0x82F7;  // pops n, pushes kept object n (live or not)
static void *gKept[FUZZ_KEPT_OBJECTS];                // objects opcodes returned, newest last
static int gKeptCount;
static const int gDestroyOpcodes[] = { 0x80F4, 0x8144, 0x80ED };  // destroy_object, _mult_, kill
static CritterProto gSavedDudeProto;
static CritterObjectData gSavedDudeData;

static int fakeZero()
{
    return 0;
}

static int fakeTen()
{
    return 10;
}

static int fakeWidth(const char *text)
{
    return (int)strlen(text);
}

static int fakeCharacterWidth(int)
{
    return 1;
}

static int fakeStringZero(const char *)
{
    return 0;
}

static void fakeSetCurrent(int) { }

static void fakeDraw(unsigned char *, const char *, int, int, int) { }

static uint32_t fuzzArraySeed()
{
    return 51;
}

static unsigned int fuzzClock()
{
    return (unsigned int)gSteps * 10;
}

// The stack depth a table handler leaves: its arguments taken, its result pushed.
static void fuzzTrampoline(Program *program)
{
    unsigned int slot = ((unsigned int)program->flags >> 16) & 0x3FF;
    if (++gSteps > FUZZ_STEP_CAP) {
        program->flags |= PROGRAM_FLAG_EXITED;
        return;
    }
    const GameOpcode *entry = gEntries[slot];
    int before = program->stack.count;
    gOriginalHandlers[slot](program);
    if (entry == nullptr || (program->flags & PROGRAM_FLAG_ERROR) != 0) {
        return;
    }
    int expected = before - (int)strlen(entry->arguments) + (entry->result != 0 ? 1 : 0);
    if (program->stack.count != expected) {
        fprintf(stderr, "%s (0x%X) left a stack of %d values, not %d\n", entry->name,
            (unsigned int)entry->opcode, program->stack.count, expected);
        abort();
    }
    if (entry->result != 0 && program->stack.count > 0) {
        const ProgramValue &value = program->stack.values[program->stack.count - 1];
        if (value.isPointer() && value.pointerValue != nullptr) {
            gKept[gKeptCount % FUZZ_KEPT_OBJECTS] = value.pointerValue;
            gKeptCount++;
        }
    }
}

static void fuzzPushKept(Program *program)
{
    int index = programStackPopInteger(program);
    void *object = gKeptCount > 0 ? gKept[(unsigned int)index % FUZZ_KEPT_OBJECTS] : nullptr;
    programStackPushPointer(program, object);
}

static void fuzzPushDude(Program *program)
{
    programStackPushPointer(program, gDude);
}

static void fuzzPushNull(Program *program)
{
    programStackPushPointer(program, nullptr);
}

static void writeText(const char *path, const std::string &text)
{
    fuzzWriteFile(fuzzScratchFolder() + "/" + path, text);
}

static int writeProto(int type, int index, ProFixture fixture, const char *folder)
{
    fixture.pid = (type << 24) | index;
    std::string name = std::string("proto/") + folder + "/p" + std::to_string(index) + ".pro";
    fuzzWriteFile(fuzzScratchFolder() + "/" + name, proFixtureBytes(fixture));
    return fixture.pid;
}

static void writeWorld()
{
    const char *messages[] = { "pro_item", "pro_crit", "pro_scen", "pro_wall", "pro_tile",
        "pro_misc", "proto", "stat", "trait", "scrname", "misc", "skill", "perk", "item" };
    for (const char *name : messages) {
        writeText((std::string("text/english/game/") + name + ".msg").c_str(),
            "{100}{}{Thing}\n{101}{}{Other}\n{200}{}{Gun}\n");
    }

    ProFixture critter;
    critter.messageId = 100;
    critter.fid = buildFid(OBJ_TYPE_CRITTER, 1, 0, 0, 0);
    critter.dataWords.assign(PRO_FIXTURE_CRITTER_WORDS, 0);
    for (int stat = 0; stat < 7; stat++) {
        critter.dataWords[1 + stat] = 5;
    }
    gPids[0] = writeProto(PROTO_TYPE_CRITTER, 1, critter, "critters");
    writeText("proto/critters/critters.lst", "p1.pro\n");

    ProFixture weapon;
    weapon.messageId = 200;
    weapon.subtype = ITEM_TYPE_WEAPON;
    weapon.weight = 3;
    weapon.dataWords.assign(16, 0);
    weapon.dataWords[14] = (PROTO_TYPE_ITEM << 24) | 3;
    weapon.dataWords[15] = 12;
    gPids[1] = writeProto(PROTO_TYPE_ITEM, 1, weapon, "items");
    ProFixture misc;
    misc.messageId = 100;
    misc.subtype = ITEM_TYPE_MISC;
    misc.dataWords = { (PROTO_TYPE_ITEM << 24) | 3, 0, 5 };
    gPids[2] = writeProto(PROTO_TYPE_ITEM, 2, misc, "items");
    ProFixture ammo;
    ammo.messageId = 101;
    ammo.subtype = ITEM_TYPE_AMMO;
    ammo.dataWords = { 0, 20, 0, 0, 1, 1 };
    gPids[3] = writeProto(PROTO_TYPE_ITEM, 3, ammo, "items");
    writeText("proto/items/items.lst", "p1.pro\np2.pro\np3.pro\n");
    for (const char *type : { "scenery", "walls", "tiles", "misc" }) {
        writeText((std::string("proto/") + type + "/" + type + ".lst").c_str(), "");
    }

    IntAssembler script;
    script.entry().op(OP_STOP_PROGRAM);
    script.beginProcedure("start").endProcedure();
    fuzzWriteFile(fuzzScratchFolder() + "/scripts/plain.int", script.build());
    writeText("scripts/scripts.lst", "plain.int\n");
    writeText("inis/korva.ini", "[Sec]\nkey=12\nname=text\n");
}

static void placeObject(int pid, int tile)
{
    Object *object = nullptr;
    if (objectCreateWithPid(&object, pid) == 0) {
        _obj_disconnect(object, nullptr);
        _obj_connect(object, tile, 0, nullptr);
    }
}

static void placeWorldObjects()
{
    placeObject(gPids[0], 20100);
    placeObject(gPids[0], 20104);
    placeObject(gPids[1], 20102);
    placeObject(gPids[2], 20300);
}

static void setUp()
{
    // Opcodes that wait (endgame slides, movies, fades) would wait on the wall clock.
    compatUseTestClock(0);
    writeWorld();
    fuzzEnterScratchFolder();
    settings.system.language = "english";

    FontManager font = { DISPLAY_MONITOR_FONT, DISPLAY_MONITOR_FONT, fakeSetCurrent, fakeDraw,
        fakeTen, fakeWidth, fakeCharacterWidth, fakeWidth, fakeZero, fakeStringZero, fakeZero };
    fontManagerAdd(&font);
    displayMonitorInit();
    tileInit(nullptr, SQUARE_GRID_WIDTH, SQUARE_GRID_HEIGHT, HEX_GRID_WIDTH, HEX_GRID_HEIGHT,
        gBuffer.data(), 640, 380, 640, nullptr);
    if (objectsInit(gBuffer.data(), 640, 380, 640) != 0 || protoInit() != 0) {
        abort();
    }
    messageListInit(&gMiscMessageList);
    messageListLoad(&gMiscMessageList, "game\\misc.msg");
    statsInit();
    traitsInit();
    critterInit();
    perksInit();
    skillsInit();
    critterUpdateDerivedStats(gDude);
    _scr_header_load();
    scriptsLoadScriptsList();
    korvaArraysInit();
    korvaArraysSetSeedFunc(fuzzArraySeed);
    korva_gl_vars_init();
    korvaListsInit();
    korva_ini_set_base_path("inis");
    gameTimeSetTime(1);
    randomSeedPrerandom(1);

    interpreterRegisterOpcodeHandlers();
    korvaOpcodesInit();
    if (interpreterGetOpcodeHandler(OPCODE_GET_DUDE) == nullptr) {
        interpreterRegisterOpcode(OPCODE_GET_DUDE, fuzzPushDude);
    }
    if (interpreterGetOpcodeHandler(OPCODE_GET_SELF) == nullptr) {
        interpreterRegisterOpcode(OPCODE_GET_SELF, fuzzPushNull);
    }
    interpreterRegisterOpcode(FUZZ_OPCODE_PUSH_DUDE, fuzzPushDude);
    interpreterRegisterOpcode(FUZZ_OPCODE_PUSH_KEPT, fuzzPushKept);

    fuzzCollectGameOpcodes(gEntries, gCallable);
    for (int slot = 0; slot < OPCODE_MAX_COUNT; slot++) {
        gOriginalHandlers[slot] = interpreterGetOpcodeHandler(0x8000 + slot);
        if (gOriginalHandlers[slot] != nullptr && 0x8000 + slot >= GAME_OPCODE_FIRST) {
            interpreterRegisterOpcode(0x8000 + slot, fuzzTrampoline);
        }
    }
    interpreterSetTimerFunc(fuzzClock);
    placeWorldObjects();
    gSavedDudeProto = gDudeProto;
    gSavedDudeData = gDude->data.critter;
}

static void pushInteger(IntAssembler &a, ByteReader &in)
{
    static const int interesting[] = { 0, -1, 1, INT_MIN, INT_MAX, 2, 3, 4, 5, 8, 13, 100, 412, 414,
        20100, 20102, 39999, 40000, 0x56D38C, 13421772, 0x1000001, 0x5000001 };
    uint8_t choice = in.byte();
    if (choice < 200) {
        a.push((int)interesting[choice % (sizeof(interesting) / sizeof(*interesting))]);
    } else if (choice < 230) {
        a.push(gPids[choice % 4]);
    } else {
        a.push((int)in.word());
    }
}

static void pushFloat(IntAssembler &a, ByteReader &in)
{
    static const float interesting[] = { 0.0f, -0.0f, 1.5f, -2.5f, 0.5f, NAN, INFINITY, -INFINITY,
        1e30f, -1e30f, 2147483648.0f, 1e-40f };
    uint8_t choice = in.byte();
    if (choice < 240) {
        a.push(interesting[choice % (sizeof(interesting) / sizeof(*interesting))]);
    } else {
        uint32_t bits = in.word();
        float value;
        memcpy(&value, &bits, sizeof(value));
        a.push(value);
    }
}

static std::string stringFor(ByteReader &in)
{
    static const char *const interesting[] = { "", "a", "abc", "|", "a|b||c", "..",
        "../x.ini|Sec|key", "korva.ini|Sec|key", "korva.ini|Sec|name", "/etc/passwd|a|b",
        "ABCDEFGH", "%s%n%x", "line\nline\nline\nline\nline\nline", "0x7fffffff", "-12" };
    uint8_t choice = in.byte();
    if (choice < 230) {
        return interesting[choice % (sizeof(interesting) / sizeof(*interesting))];
    }
    return std::string((size_t)(in.byte() + 1) * 40, (char)('A' + choice % 26));
}

static void pushString(IntAssembler &a, ByteReader &in)
{
    std::string text = stringFor(in);
    if (in.byte() % 2 == 0) {
        a.push(text);
    } else {
        // A dynamic string: the whole text taken out of a static one.
        a.op(OPCODE_SUBSTR, { text, 0, 0 });
    }
}

static void pushObject(IntAssembler &a, ByteReader &in)
{
    switch (in.byte() % 7) {
        case 5:
        case 6:
            a.op(FUZZ_OPCODE_PUSH_KEPT, { (int)in.byte() });
            break;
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
        default:
            if (interpreterGetOpcodeHandler(OPCODE_CREATE_OBJECT) != nullptr) {
                a.op(OPCODE_CREATE_OBJECT, { gPids[in.byte() % 4], 20106, 0, -1 });
            } else {
                a.op(FUZZ_OPCODE_PUSH_DUDE);
            }
            break;
    }
}

static void pushArrayId(IntAssembler &a, ByteReader &in)
{
    uint8_t choice = in.byte();
    if (choice % 3 == 0) {
        a.op(choice % 2 == 0 ? OPCODE_CREATE_ARRAY : OPCODE_TEMP_ARRAY,
            { (int)(int8_t)in.byte(), (int)(in.byte() % 8) });
    } else {
        a.push((int)(choice % 6));
    }
}

static void pushArgument(IntAssembler &a, ByteReader &in, char kind)
{
    uint8_t mood = in.byte();
    if (mood >= 248) {
        // Now and then a value of another kind: the pop raises a fatal script error.
        kind = "ifsov"[mood % 5];
    }
    if (kind == 'v') {
        kind = "fsoai"[mood % 5];
    } else if (kind == 'i' && mood % 4 == 0) {
        kind = 'a';
    }
    switch (kind) {
        case 'i':
            pushInteger(a, in);
            break;
        case 'f':
            pushFloat(a, in);
            break;
        case 's':
            pushString(a, in);
            break;
        case 'o':
            pushObject(a, in);
            break;
        default:
            pushArrayId(a, in);
            break;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        setUp();
        ready = true;
    }
    if (size > 4096 || gCallable.empty()) {
        return 0;
    }

    ByteReader in { data, size };
    IntAssembler a;
    a.entry();
    for (int call = 0; call < FUZZ_MAX_CALLS && !in.done(); call++) {
        size_t pick = (size_t)in.half();
        const GameOpcode *entry = gCallable[pick % gCallable.size()];
        // One call in eight destroys something.
        if (pick % 8 == 0) {
            int opcode = gDestroyOpcodes[(pick / 8) % (sizeof(gDestroyOpcodes) / sizeof(int))];
            if (gEntries[opcode & 0x3FF] != nullptr) {
                entry = gEntries[opcode & 0x3FF];
            }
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
        for (int index = 0; index < count; index++) {
            // The extra argument goes first: the handler leaves it below its own.
            int declaredIndex = index - (count - declared);
            char kind = declaredIndex >= 0 && declaredIndex < declared
                ? entry->arguments[declaredIndex]
                : 'v';
            pushArgument(a, in, kind);
        }
        a.op((uint16_t)entry->opcode);
    }
    a.op(OP_STOP_PROGRAM);

    Program *program = a.load("fuzz.int");
    if (program == nullptr) {
        return 0;
    }
    gSteps = 0;
    randomSeedPrerandom(1);
    _interpret(program, -1);
    programFree(program);
    // Every map change frees what inventories hold: a held player would be freed with them.
    if (objectGetOwner(gDude) != nullptr) {
        fprintf(stderr, "the player was put into an inventory\n");
        abort();
    }

    // What keeps objects past the program reads them now.
    gameTimeSetTime(gameTimeGetTime() + 6000);
    queueProcessEvents();
    XFile *saved = fileOpen("saved.bin", "wb");
    if (saved != nullptr) {
        queueSave(saved);
        objectSaveAll(saved);
        fileClose(saved);
    }

    // The next input starts from the same world.
    gKeptCount = 0;
    programListFree();
    queueExit();
    DeleteAllTempArrays();
    korvaArraysReset();
    korvaListsReset();
    korva_gl_vars_reset();
    _obj_remove_all();
    _obj_inven_free(&(gDude->data.inventory));
    placeWorldObjects();
    gDudeProto = gSavedDudeProto;
    gDude->data.critter = gSavedDudeData;
    _partyMemberClear();
    traitsReset();
    perksReset();
    skillsReset();
    pcStatsReset();
    gameTimeSetTime(1);
    return 0;
}
