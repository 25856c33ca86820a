/*
 * Assembles small script programs, runs them in the interpreter and checks what the opcodes leave
 * on the stack and in the debug log. The helper run() does the whole cycle from assembling to
 * freeing the program, and one(), oneInt() and oneText() narrow its result to a single value.
 * Arrays, global variables and object lists live outside a program, so an id made by one run can
 * be used by the next within a test; the fixture sets them up and ends them around it. Programs
 * cannot hold an object pointer as a literal, so a test opcode pushes objects by their index in
 * gObjects.
 */
#include "korva_opcodes.h"

#include <functional>
#include <limits.h>
#include <math.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debug_capture.h"
#include "game.h"
#include "int_assembler.h"
#include "interpreter.h"
#include "korva_arrays.h"
#include "korva_config.h"
#include "korva_global_vars.h"
#include "korva_object_lists.h"
#include "party_member.h"
#include "scripting_fixture.h"

namespace {

// Opcodes by handler name, for readable programs.
enum : uint16_t {
    K_READ_BYTE = 0x8156,
    K_SET_PC_BASE_STAT = 0x815A,
    K_SET_PC_BONUS_STAT = 0x815B,
    K_GET_PC_BASE_STAT = 0x815C,
    K_GET_PC_BONUS_STAT = 0x815D,
    K_GET_YEAR = 0x8163,
    K_IN_WORLD_MAP = 0x8170,
    K_SET_GLOBAL_VAR = 0x819D,
    K_GET_GLOBAL_INT = 0x819E,
    K_GET_INI_SETTING = 0x81AC,
    K_GET_GAME_MODE = 0x81AF,
    K_GET_BODYPART_HIT_MODIFIER = 0x81DF,
    K_SET_BODYPART_HIT_MODIFIER = 0x81E0,
    K_GET_INI_STRING = 0x81EB,
    K_SQRT = 0x81EC,
    K_ABS = 0x81ED,
    K_GET_PROTO_DATA = 0x8204,
    K_SET_PROTO_DATA = 0x8205,
    K_LIST_BEGIN = 0x820D,
    K_LIST_NEXT = 0x820E,
    K_VERSION_MAJOR = 0x8210,
    K_VERSION_MINOR = 0x8211,
    K_VERSION_PATCH = 0x8212,
    K_GET_AMMO_PID = 0x8217,
    K_SET_AMMO_PID = 0x8218,
    K_GET_AMMO_COUNT = 0x8219,
    K_SET_AMMO_COUNT = 0x821A,
    K_MESSAGE_WINDOW = 0x8224,
    K_CREATE_ARRAY = 0x822D,
    K_SET_ARRAY = 0x822E,
    K_GET_ARRAY = 0x822F,
    K_FREE_ARRAY = 0x8230,
    K_LEN_ARRAY = 0x8231,
    K_RESIZE_ARRAY = 0x8232,
    K_TEMP_ARRAY = 0x8233,
    K_FIX_ARRAY = 0x8234,
    K_STRING_SPLIT = 0x8235,
    K_PARSE_INT = 0x8237,
    K_ATOF = 0x8238,
    K_SCAN_ARRAY = 0x8239,
    K_SUBSTR = 0x824E,
    K_STRLEN = 0x824F,
    K_TYPE_OF = 0x8253,
    K_GET_ARRAY_KEY = 0x8256,
    K_STACK_ARRAY = 0x8257,
    K_POWER = 0x8263,
    K_ROUND = 0x8267,
    K_MAKE_STRAIGHT_PATH = 0x826E,
    K_OBJ_BLOCKING_AT = 0x826F,
    K_PARTY_MEMBER_LIST = 0x8271,
    K_DIV = 0x827F,
};

constexpr uint16_t OP_PUSH_OBJECT = 0x82F5;  // pops an index into gObjects, pushes that object

// Emptied before and after a test, because the pointers belong to that test's world. Null entries
// and pointers to destroyed objects are allowed, and some tests depend on them.
std::vector<Object *> gObjects;

// An index outside gObjects pushes a null object, so the stack still gets its one value.
void opPushObject(Program *program)
{
    int index = programStackPopInteger(program);
    programStackPushObject(
        program, index >= 0 && index < (int)gObjects.size() ? gObjects[(size_t)index] : nullptr);
}

// What a program left on its stack, bottom first.
struct ProgramRun {
    // A string value can be turned into text just with the help of its program, which run() frees;
    // that is why the texts are copied beside the values.
    std::vector<ProgramValue> values;
    std::vector<std::string> texts;  // each string value's text; "" for others
    bool failed = false;
};

using Code = std::function<void(IntAssembler &)>;

class KorvaOpcodesTest : public ScriptingFixture {
protected:
    // The base fixture comes first, since the opcodes are registered on top of what it sets up.
    // The log is cleared last, so messages from the setup cannot satisfy or break a test's log
    // checks.
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        korvaOpcodesInit();
        interpreterRegisterOpcode(OP_PUSH_OBJECT, opPushObject);
        gObjects.clear();
        ASSERT_TRUE(korvaArraysInit());
        ASSERT_TRUE(korva_gl_vars_init());
        ASSERT_TRUE(korvaListsInit());
        mLog.clear();
    }

    // Besides ending the modules, this puts back the ini folder, the selected traits and the game
    // mode, which tests change and which would otherwise carry over.
    void TearDown() override
    {
        korvaListsExit();
        korva_gl_vars_exit();
        korvaArraysExit();
        korva_ini_set_base_path(nullptr);
        traitsSetSelected(-1, -1);
        GameMode::currentGameMode = 0;
        gObjects.clear();
        ScriptingFixture::TearDown();
    }

    // The caller supplies the body; the entry code and the final stop are added around it. If the
    // program does not load, the failure is recorded and an empty result comes back with failed
    // still false, so callers should check the number of values as well.
    static ProgramRun run(const Code &code)
    {
        IntAssembler a;
        a.entry();
        code(a);
        a.op(OP_STOP_PROGRAM);
        Program *program = a.load("test.int");
        ProgramRun result;
        if (program == nullptr) {
            ADD_FAILURE() << "the program does not load";
            return result;
        }
        _interpret(program, -1);
        // Read before programFree(), like the stack below, because both belong to the program.
        result.failed = (program->flags & PROGRAM_FLAG_ERROR) != 0;
        for (int index = 0; index < program->stack.count; index++) {
            const ProgramValue &value = program->stack.values[index];
            result.values.push_back(value);
            const char *text = value.isString()
                ? programGetString(program, value.opcode, value.integerValue)
                : nullptr;
            result.texts.push_back(text != nullptr ? text : "");
        }
        programFree(program);
        return result;
    }

    // The one value an opcode left.
    static ProgramValue one(const Code &code, std::string *text = nullptr)
    {
        ProgramRun result = run(code);
        EXPECT_FALSE(result.failed);
        EXPECT_EQ(result.values.size(), 1u);
        // The failed count has been reported by now; this return just avoids calling back() on an
        // empty vector.
        if (result.values.empty()) {
            return ProgramValue(-12345);
        }
        if (text != nullptr) {
            *text = result.texts.back();
        }
        return result.values.back();
    }

    // A value of another type is reported with its type code in hex, and its integer field is
    // returned all the same.
    static int oneInt(const Code &code)
    {
        ProgramValue value = one(code);
        EXPECT_TRUE(value.isInt()) << std::hex << value.opcode;
        return value.integerValue;
    }

    static std::string oneText(const Code &code)
    {
        std::string text;
        ProgramValue value = one(code, &text);
        EXPECT_TRUE(value.isString()) << std::hex << value.opcode;
        return text;
    }

    // Returns the index that a program passes to OP_PUSH_OBJECT.
    int pushObject(Object *object)
    {
        gObjects.push_back(object);
        return (int)gObjects.size() - 1;
    }

    // Collects debug output during a test. Tests clear it before a step whose messages they want
    // to tell from earlier ones.
    DebugCapture mLog;
};

TEST_F(KorvaOpcodesTest, TheSeventyHandlersAreRegisteredAndTheGapsAreEmpty)
{
    const GameOpcode *table = korvaOpcodesGetTable();
    // Starts one below the first opcode so that the first entry passes the strict comparison,
    // which also rules out two entries for one opcode.
    int previous = KORVA_OPCODE_FIRST - 1;
    for (int index = 0; index < KORVA_OPCODE_COUNT; index++) {
        const GameOpcode &entry = table[index];
        SCOPED_TRACE(entry.name);
        EXPECT_GT(entry.opcode, previous);
        EXPECT_LE(entry.opcode, KORVA_OPCODE_LAST);
        ASSERT_NE(entry.handler, nullptr);
        EXPECT_EQ(interpreterGetOpcodeHandler(entry.opcode), entry.handler);
        // Compares addresses: the lookup must give the table's own entry, not a copy.
        EXPECT_EQ(korvaOpcodesFind(entry.opcode), &entry);
        previous = entry.opcode;
    }
    EXPECT_EQ(table[0].opcode, KORVA_OPCODE_FIRST);
    EXPECT_EQ(table[KORVA_OPCODE_COUNT - 1].opcode, KORVA_OPCODE_LAST);

    // Opcodes within the range but without a table entry must have no handler in the interpreter
    // either.
    for (int opcode = KORVA_OPCODE_FIRST; opcode <= KORVA_OPCODE_LAST; opcode++) {
        if (korvaOpcodesFind(opcode) == nullptr) {
            EXPECT_EQ(interpreterGetOpcodeHandler(opcode), nullptr) << std::hex << opcode;
        }
    }
    EXPECT_EQ(korvaOpcodesFind(0x8157), nullptr);
    EXPECT_EQ(korvaOpcodesFind(0x8155), nullptr);
}

TEST_F(KorvaOpcodesTest, VersionIsFourThreeFour)
{
    EXPECT_EQ(oneInt([](IntAssembler &a) { a.op(K_VERSION_MAJOR); }), 4);
    EXPECT_EQ(oneInt([](IntAssembler &a) { a.op(K_VERSION_MINOR); }), 3);
    EXPECT_EQ(oneInt([](IntAssembler &a) { a.op(K_VERSION_PATCH); }), 4);
}

// One opcode on literal arguments, and the value it must leave.
struct ArithmeticCase {
    // More than a label: the test expects the log message about division exactly when this text
    // contains "zero".
    const char *name;
    uint16_t opcode;
    std::vector<IntAssembler::Arg> args;
    uint16_t type;    // VALUE_TYPE_INT or VALUE_TYPE_FLOAT
    double expected;  // NAN: a NaN
};

TEST_F(KorvaOpcodesTest, ArithmeticOnMixedValues)
{
    const float nan = NAN;
    const float inf = INFINITY;
    // The operands decide the result's type: 7 / 2 is the integer 3, while 7 / 2.0f is the float
    // 3.5. Results outside the integer range are clamped, so 10 to the power 20 gives INT_MAX and
    // -10 to the power 21 gives INT_MIN. Two cases keep INT_MIN instead, its absolute value and
    // INT_MIN / -1, as 2147483648 does not fit. Division by zero gives the integer 0 even for a
    // float dividend.
    const ArithmeticCase cases[] = {
        { "div by int zero", K_DIV, { 7, 0 }, VALUE_TYPE_INT, 0 },
        { "float div by zero", K_DIV, { 7.0f, 0 }, VALUE_TYPE_INT, 0 },
        { "div by float zero", K_DIV, { 7, 0.0f }, VALUE_TYPE_INT, 0 },
        { "div", K_DIV, { 7, 2 }, VALUE_TYPE_INT, 3 },
        { "div by float", K_DIV, { 7, 2.0f }, VALUE_TYPE_FLOAT, 3.5 },
        { "signed div", K_DIV, { -7, 2 }, VALUE_TYPE_INT, -3 },
        { "INT_MIN / -1", K_DIV, { INT_MIN, -1 }, VALUE_TYPE_INT, INT_MIN },
        { "power", K_POWER, { 2, 10 }, VALUE_TYPE_INT, 1024 },
        { "float power", K_POWER, { 2.0f, 10 }, VALUE_TYPE_FLOAT, 1024 },
        { "power too big", K_POWER, { 10, 20 }, VALUE_TYPE_INT, INT_MAX },
        { "power too small", K_POWER, { -10, 21 }, VALUE_TYPE_INT, INT_MIN },
        { "power NaN", K_POWER, { -8, nan }, VALUE_TYPE_FLOAT, NAN },
        { "sqrt", K_SQRT, { 16 }, VALUE_TYPE_FLOAT, 4 },
        { "sqrt of negative", K_SQRT, { -1.0f }, VALUE_TYPE_FLOAT, NAN },
        { "abs", K_ABS, { -5 }, VALUE_TYPE_INT, 5 },
        { "abs INT_MIN", K_ABS, { INT_MIN }, VALUE_TYPE_INT, INT_MIN },
        { "abs float", K_ABS, { -2.5f }, VALUE_TYPE_FLOAT, 2.5 },
        { "round half up", K_ROUND, { 2.5f }, VALUE_TYPE_INT, 3 },
        { "round half down", K_ROUND, { -2.5f }, VALUE_TYPE_INT, -3 },
        { "round", K_ROUND, { 2.49f }, VALUE_TYPE_INT, 2 },
        { "round huge", K_ROUND, { 1e20f }, VALUE_TYPE_INT, INT_MAX },
        { "round -infinity", K_ROUND, { -inf }, VALUE_TYPE_INT, INT_MIN },
        { "round NaN", K_ROUND, { nan }, VALUE_TYPE_INT, 0 },
        { "type of int", K_TYPE_OF, { 1 }, VALUE_TYPE_INT, 1 },
        { "type of float", K_TYPE_OF, { 1.0f }, VALUE_TYPE_INT, 2 },
        { "type of string", K_TYPE_OF, { "a" }, VALUE_TYPE_INT, 3 },
    };

    for (const ArithmeticCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, or one division by zero would make the log check fail for the
        // cases after it.
        mLog.clear();
        // The arguments are pushed in reading order, so the last one ends on top of the stack.
        ProgramValue value = one([&c](IntAssembler &a) {
            for (const IntAssembler::Arg &arg : c.args) {
                a.push(arg);
            }
            a.op(c.opcode);
        });
        ASSERT_EQ(value.opcode, c.type);
        if (c.type == VALUE_TYPE_INT) {
            // A double holds any 32-bit integer exactly, so the cast loses nothing, even for
            // INT_MAX.
            EXPECT_EQ(value.integerValue, (int)c.expected);
        } else if (isnan(c.expected)) {
            // A NaN is not equal to itself, so it cannot be checked by comparison.
            EXPECT_TRUE(isnan(value.floatValue));
        } else {
            EXPECT_FLOAT_EQ(value.floatValue, (float)c.expected);
        }
        EXPECT_EQ(mLog.contains("Division by zero"), strstr(c.name, "zero") != nullptr);
    }
}

TEST_F(KorvaOpcodesTest, TypeOfAnObjectIsThree)
{
    int dude = pushObject(gDude);
    // An object gives the same answer as a string does in the table above, so a script cannot tell
    // the two apart this way.
    EXPECT_EQ(oneInt([dude](IntAssembler &a) { a.op(OP_PUSH_OBJECT, { dude }).op(K_TYPE_OF); }), 3);
}

TEST_F(KorvaOpcodesTest, SubstrCountsFromEitherEnd)
{
    // Longer than the longest result: the last case gets 5119 of these 6000 characters.
    const std::string longText(6000, 'x');

    struct Case {
        std::string text;
        int start;
        int count;
        std::string expected;
    };

    // A negative start counts from the end and stops at the first character, so -10 on "abc" means
    // 0. A count of 0 means the rest of the text. A negative count leaves that many characters off
    // the end: "abcdef" from 1 with -2 is 6 - 2 - 1 = 3 characters, "bcd". If that goes below
    // zero, its size is used: "abc" with -5 gives 3 - 5 = -2, hence "ab". Lengths past the end are
    // cut to what is there.
    const Case cases[] = {
        { "abcdef", -2, 0, "ef" },
        { "abcdef", 1, -2, "bcd" },
        { "abc", 0, -5, "ab" },  // scripts rely on the magnitude
        { "abc", 1, 0, "bc" },
        { "abc", 0, 100, "abc" },
        { "abc", 3, 1, "" },
        { "abc", 5, 0, "" },
        { "abc", -10, 2, "ab" },
        { "abc", 0, -3, "" },
        { "abc", 1, INT_MIN, "bc" },
        { "abc", INT_MIN, INT_MAX, "abc" },
        { "", 0, 0, "" },
        { longText, 0, 0, std::string(5119, 'x') },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(
            c.text.substr(0, 10) + " " + std::to_string(c.start) + " " + std::to_string(c.count));
        EXPECT_EQ(oneText([&c](IntAssembler &a) {
            a.op(K_SUBSTR, { c.text.c_str(), c.start, c.count });
        }),
            c.expected);
    }
}

TEST_F(KorvaOpcodesTest, StringLengthAndNumberParsing)
{
    EXPECT_EQ(oneInt([](IntAssembler &a) { a.op(K_STRLEN, { "" }); }), 0);
    EXPECT_EQ(oneInt([](IntAssembler &a) { a.op(K_STRLEN, { "abcd" }); }), 4);

    // The prefix picks the base: 0x is hexadecimal and a leading 0 octal, so "010" is 8. Reading
    // stops at the first character that does not fit, and a text without digits gives 0.
    const std::pair<const char *, int> numbers[] = { { "0x1F", 31 }, { "010", 8 }, { "12abc", 12 },
        { "abc", 0 }, { "-5", -5 }, { "", 0 } };
    for (const auto &[text, expected] : numbers) {
        SCOPED_TRACE(text);
        EXPECT_EQ(
            oneInt([text = text](IntAssembler &a) { a.op(K_PARSE_INT, { text }); }), expected);
    }

    ProgramValue value = one([](IntAssembler &a) { a.op(K_ATOF, { "2.5" }); });
    ASSERT_TRUE(value.isFloat());
    EXPECT_FLOAT_EQ(value.floatValue, 2.5f);
    // 1e300 is beyond the range of a float, so the result is infinity and not an error.
    value = one([](IntAssembler &a) { a.op(K_ATOF, { "1e300" }); });
    ASSERT_TRUE(value.isFloat());
    EXPECT_TRUE(isinf(value.floatValue));
}

TEST_F(KorvaOpcodesTest, GetArrayOnATextGivesOneCharacter)
{
    struct Case {
        IntAssembler::Arg key;
        std::string expected;
    };

    // Index 3 equals the length of "abc" and is already outside. Such an index gives an empty
    // string, so the result stays a string.
    const Case cases[] = { { 1, "b" }, { 0, "a" }, { 5, "" }, { 3, "" }, { -1, "" } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.integer);
        EXPECT_EQ(oneText([&c](IntAssembler &a) {
            a.op(K_GET_ARRAY, { "abc", c.key });
        }),
            c.expected);
    }

    // Other combinations still give one result: the integer 0.
    EXPECT_EQ(oneInt([](IntAssembler &a) { a.op(K_GET_ARRAY, { "abc", 1.0f }); }), 0);
    EXPECT_EQ(oneInt([](IntAssembler &a) { a.op(K_GET_ARRAY, { 1.5f, 0 }); }), 0);
    int dude = pushObject(gDude);
    EXPECT_EQ(
        oneInt([dude](IntAssembler &a) { a.op(OP_PUSH_OBJECT, { dude }).push(0).op(K_GET_ARRAY); }),
        0);
}

TEST_F(KorvaOpcodesTest, ArraysThroughTheOpcodes)
{
    // The array outlives the program that made it, and the runs below reach it by its id.
    int id = oneInt([](IntAssembler &a) { a.op(K_CREATE_ARRAY, { 3, 0 }); });
    ASSERT_GT(id, 0);

    // The three stores and the resize push nothing, which leaves six values: the text, the length
    // 3, key 0 for the found 10, -1 for the missing 99, the key at position 2, and the new length
    // 5.
    ProgramRun result = run([id](IntAssembler &a) {
        a.op(K_SET_ARRAY, { id, 0, 10 });
        a.op(K_SET_ARRAY, { id, 1, "two" });
        a.op(K_SET_ARRAY, { id, 2, 3.5f });
        a.op(K_GET_ARRAY, { id, 1 });
        a.op(K_LEN_ARRAY, { id });
        a.op(K_SCAN_ARRAY, { id, 10 });
        a.op(K_SCAN_ARRAY, { id, 99 });
        a.op(K_GET_ARRAY_KEY, { id, 2 });
        a.op(K_RESIZE_ARRAY, { id, 5 });
        a.op(K_LEN_ARRAY, { id });
    });
    ASSERT_FALSE(result.failed);
    ASSERT_EQ(result.values.size(), 6u);
    EXPECT_EQ(result.texts[0], "two");
    EXPECT_EQ(result.values[1].integerValue, 3);
    EXPECT_EQ(result.values[2].integerValue, 0);
    EXPECT_EQ(result.values[3].integerValue, -1);
    EXPECT_EQ(result.values[4].integerValue, 2);
    EXPECT_EQ(result.values[5].integerValue, 5);

    // A temporary array lives until the frame's end unless fixed; a freed one has no length.
    int temp = oneInt([](IntAssembler &a) { a.op(K_TEMP_ARRAY, { 2, 0 }); });
    int fixed = oneInt([](IntAssembler &a) { a.op(K_TEMP_ARRAY, { 2, 0 }); });
    // Fixing has to come before DeleteAllTempArrays(), which would otherwise remove this array
    // along with the other.
    run([fixed](IntAssembler &a) { a.op(K_FIX_ARRAY, { fixed }); });
    DeleteAllTempArrays();
    EXPECT_EQ(LenArray((ArrayId)temp), -1);
    EXPECT_EQ(LenArray((ArrayId)fixed), 2);
    run([id](IntAssembler &a) { a.op(K_FREE_ARRAY, { id }); });
    EXPECT_EQ(oneInt([id](IntAssembler &a) { a.op(K_LEN_ARRAY, { id }); }), -1);

    // The stack opcode stores into the newest array.
    int assoc = oneInt([](IntAssembler &a) { a.op(K_CREATE_ARRAY, { -1, 0 }); });
    // A size of -1 gave an array that takes text keys, and it is still the newest one here, as
    // nothing was created in between. The opcode leaves a value of its own on the stack, which
    // OP_POP drops.
    run([](IntAssembler &a) { a.op(K_STACK_ARRAY, { "k", 5 }).op(OP_POP); });
    // The program that stored "k" has been freed by now, so the array cannot be leaning on that
    // program's strings.
    EXPECT_EQ(oneInt([assoc](IntAssembler &a) { a.op(K_GET_ARRAY, { assoc, "k" }); }), 5);
}

TEST_F(KorvaOpcodesTest, StringSplitMakesATemporaryList)
{
    int id = oneInt([](IntAssembler &a) { a.op(K_STRING_SPLIT, { "a|bb|", "|" }); });
    // The separator at the end counts: "a|bb|" splits into "a", "bb" and an empty text.
    EXPECT_EQ(LenArray((ArrayId)id), 3);
    EXPECT_EQ(oneText([id](IntAssembler &a) { a.op(K_GET_ARRAY, { id, 1 }); }), "bb");
}

TEST_F(KorvaOpcodesTest, PartyMemberListHoldsTheMembers)
{
    for (int all : { 0, 1 }) {
        SCOPED_TRACE(all);
        // The direct call supplies the expected members, in the same order as the array must hold
        // them.
        std::vector<Object *> members = get_all_party_members_objects(all != 0);
        int id = oneInt([all](IntAssembler &a) { a.op(K_PARTY_MEMBER_LIST, { all }); });
        ASSERT_EQ(LenArray((ArrayId)id), (int)members.size());
        for (size_t index = 0; index < members.size(); index++) {
            ProgramValue value = GetArray((ArrayId)id, ProgramValue((int)index), nullptr);
            EXPECT_EQ(value.pointerValue, members[index]);
        }
    }
}

// An object read back from an array is still the live object to the opcodes that take it.
TEST_F(KorvaOpcodesTest, ObjectsReadBackFromArraysAreTaken)
{
    constexpr uint16_t OP_GET_OBJECT_PID = 0x8100;
    Object *critter = placeCritter(addCritterProto(), 20100);
    int critterIndex = pushObject(critter);
    // Without a member, the [0] below would read from an empty vector.
    ASSERT_FALSE(get_all_party_members_objects(true).empty());
    Object *member = get_all_party_members_objects(true)[0];

    int list = oneInt([](IntAssembler &a) { a.op(K_CREATE_ARRAY, { 1, 0 }); });
    int assoc = oneInt([](IntAssembler &a) { a.op(K_CREATE_ARRAY, { -1, 0 }); });
    // The critter goes into an array by index and into one by text key, and both are read back
    // within the same program. The party list needs no store, as its opcode returns an array
    // already filled.
    ProgramRun result = run([=](IntAssembler &a) {
        a.push(list).push(0).op(OP_PUSH_OBJECT, { critterIndex }).op(K_SET_ARRAY);
        a.push(assoc).push("k").op(OP_PUSH_OBJECT, { critterIndex }).op(K_SET_ARRAY);
        a.op(K_GET_ARRAY, { list, 0 }).op(OP_GET_OBJECT_PID);
        a.op(K_GET_ARRAY, { assoc, "k" }).op(OP_GET_OBJECT_PID);
        a.op(K_PARTY_MEMBER_LIST, { 1 }).push(0).op(K_GET_ARRAY).op(OP_GET_OBJECT_PID);
    });
    ASSERT_FALSE(result.failed);
    ASSERT_EQ(result.values.size(), 3u);
    EXPECT_EQ(result.values[0].integerValue, critter->pid);
    EXPECT_EQ(result.values[1].integerValue, critter->pid);
    EXPECT_EQ(result.values[2].integerValue, member->pid);
    // Shows that no stored pointer was taken for a null object on its way back.
    EXPECT_FALSE(mLog.contains("obj is NULL")) << mLog.text();
}

TEST_F(KorvaOpcodesTest, GlobalVariablesByNameAndNumber)
{
    // The three stores push nothing and the four reads push one value apiece. "NEVERSET" has the
    // eight characters a name needs, so its 0 means that the variable does not exist.
    ProgramRun result = run([](IntAssembler &a) {
        a.op(K_SET_GLOBAL_VAR, { "ABCDEFGH", 5 });
        a.op(K_SET_GLOBAL_VAR, { 77, 9 });
        a.op(K_SET_GLOBAL_VAR, { 1.5f, 3 });  // neither: ignored
        a.op(K_GET_GLOBAL_INT, { "ABCDEFGH" });
        a.op(K_GET_GLOBAL_INT, { 77 });
        a.op(K_GET_GLOBAL_INT, { "NEVERSET" });
        a.op(K_GET_GLOBAL_INT, { 1.5f });
    });
    ASSERT_FALSE(result.failed);
    ASSERT_EQ(result.values.size(), 4u);
    EXPECT_EQ(result.values[0].integerValue, 5);
    EXPECT_EQ(result.values[1].integerValue, 9);
    EXPECT_EQ(result.values[2].integerValue, 0);
    EXPECT_EQ(result.values[3].integerValue, 0);
}

TEST_F(KorvaOpcodesTest, ProtoDataChecksTheOffsetAgainstTheTypeSize)
{
    int critterPid = addCritterProto();
    int itemPid = addItemProto(ITEM_TYPE_MISC, 7);
    ProFixture scenery;
    scenery.material = 3;
    int sceneryPid = addProto(PROTO_TYPE_SCENERY, scenery);
    ProFixture wall;
    wall.material = 4;
    int wallPid = addProto(PROTO_TYPE_WALL, wall);
    Proto *proto;
    // The pointer leads to the shared record, so the 42 written here is what the opcode reads at
    // offset 412.
    ASSERT_EQ(protoGetProto(critterPid, &proto), 0);
    proto->critter.team = 42;

    struct Case {
        int pid;
        int offset;
        int expected;
        // Null where no message is expected; the log is then not examined.
        const char *log;
    };

    // A read takes four bytes, and these must lie within the record of the prototype's own type.
    // For a critter, 412 is the last that fits, while 414 would run past the end although it
    // starts inside. The same offset can thus be right for one type and refused for another: 116
    // works for an item, but 36 is already too far for a wall.
    const Case cases[] = {
        { critterPid, 412, 42, nullptr },  // the record's last word
        { critterPid, 0, critterPid, nullptr },
        { critterPid, 414, -1, "op_get_proto_data: bad offset 414" },
        { critterPid, 416, -1, "op_get_proto_data: bad offset 416" },
        { critterPid, -4, -1, "op_get_proto_data: bad offset -4" },
        { itemPid, 116, 7, nullptr },  // weight
        { itemPid, 132, -1, "op_get_proto_data: bad offset 132" },
        { sceneryPid, 44, 3, nullptr },  // material
        { sceneryPid, 52, 0, nullptr },
        { sceneryPid, 56, -1, "op_get_proto_data: bad offset 56" },
        { wallPid, 32, 4, nullptr },  // material, the last word
        { wallPid, 36, -1, "op_get_proto_data: bad offset 36" },
        { 0x00FFFFFF, 0, -1, "op_get_proto_data: bad proto 16777215" },
        { -1, 0, -1, "op_get_proto_data: bad proto -1" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.pid) + " " + std::to_string(c.offset));
        mLog.clear();
        // A refused read still pushes one value, -1, so the script's stack stays balanced.
        EXPECT_EQ(oneInt([&c](IntAssembler &a) {
            a.op(K_GET_PROTO_DATA, { c.pid, c.offset });
        }),
            c.expected);
        if (c.log != nullptr) {
            EXPECT_TRUE(mLog.contains(c.log)) << mLog.text();
        }
    }

    // Setting pushes nothing, on success and on failure.
    mLog.clear();
    ProgramRun result = run([critterPid](IntAssembler &a) {
        a.op(K_SET_PROTO_DATA, { critterPid, 412, 7 });
        a.op(K_SET_PROTO_DATA, { critterPid, 414, 7 });
        a.op(K_SET_PROTO_DATA, { -1, 0, 7 });
    });
    EXPECT_FALSE(result.failed);
    EXPECT_TRUE(result.values.empty());
    EXPECT_TRUE(mLog.contains("op_set_proto_data: bad offset 414"));
    EXPECT_TRUE(mLog.contains("op_set_proto_data: bad proto -1"));
    // The 7 arrived through the good offset; the two refused writes around it changed neither the
    // field nor the stack.
    ASSERT_EQ(protoGetProto(critterPid, &proto), 0);
    EXPECT_EQ(proto->critter.team, 7);
}

TEST_F(KorvaOpcodesTest, IniReadsStayInsideTheIniFolder)
{
    // Both files have the same section and key but different numbers, so a read that left the
    // folder would show up as 99 instead of 12.
    mDir.write("inis/test.ini", "[Sec]\nkey=12\nname=hello\n");
    mDir.write("secret.ini", "[Sec]\nkey=99\n");
    korva_ini_set_base_path("inis");

    struct Case {
        const char *spec;
        int expected;
    };

    // The two kinds of failure differ: a missing key or file reads as 0, whereas a path that
    // climbs out of the folder, an absolute path or a text without section and key gives -1.
    const Case cases[] = {
        { "test.ini|Sec|key", 12 },
        { "test.ini|Sec|missing", 0 },
        { "missing.ini|Sec|key", 0 },
        { "../secret.ini|Sec|key", -1 },
        { "/etc/secret.ini|Sec|key", -1 },
        { "test.ini", -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.spec);
        EXPECT_EQ(
            oneInt([&c](IntAssembler &a) { a.op(K_GET_INI_SETTING, { c.spec }); }), c.expected);
    }

    EXPECT_EQ(
        oneText([](IntAssembler &a) { a.op(K_GET_INI_STRING, { "test.ini|Sec|name" }); }), "hello");
    EXPECT_EQ(
        oneText([](IntAssembler &a) { a.op(K_GET_INI_STRING, { "test.ini|Sec|none" }); }), "");
    // A refused request pushes the integer -1 in place of a string, so a script that expects text
    // can meet a number here. A missing key, as above, still gives a string.
    EXPECT_EQ(
        oneInt([](IntAssembler &a) { a.op(K_GET_INI_STRING, { "../secret.ini|Sec|key" }); }), -1);
}

TEST_F(KorvaOpcodesTest, ShootingBlockersIgnoreShootThroughObjects)
{
    int pid = addCritterProto();
    Object *glass = placeCritter(pid, 20100);
    // Objects with this flag stop movement but not shots, which is the difference between kind 0
    // and kind 1 below.
    glass->flags |= OBJECT_SHOOT_THROUGH;
    Object *wall = placeCritter(pid, 20300);

    struct Case {
        int tile;
        int elevation;
        int kind;
        Object *expected;
    };

    // Kind 1 passes over the glass and kind 0 finds it, while the wall blocks for both. Tiles and
    // elevations out of range answer null and are not an error.
    const Case cases[] = {
        { 20100, 0, 1, nullptr },
        { 20100, 0, 0, glass },
        { 20300, 0, 1, wall },
        { 20300, 0, 0, wall },
        { 20300, 1, 0, nullptr },
        { -1, 0, 0, nullptr },
        { 40000, 0, 0, nullptr },
        { 20300, 3, 0, nullptr },
        { 20300, -1, 1, nullptr },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.tile) + " " + std::to_string(c.elevation) + " "
            + std::to_string(c.kind));
        ProgramValue value = one([&c](IntAssembler &a) {
            a.op(K_OBJ_BLOCKING_AT, { c.tile, c.elevation, c.kind });
        });
        // A null answer is still of pointer type and not the integer 0.
        EXPECT_EQ(value.opcode, VALUE_TYPE_PTR);
        EXPECT_EQ(value.pointerValue, c.expected);
    }
    // The flags are as they were.
    EXPECT_EQ(glass->flags & OBJECT_NO_BLOCK, 0u);
}

TEST_F(KorvaOpcodesTest, StraightPathFindsTheFirstBlocker)
{
    int pid = addCritterProto();
    Object *from = placeCritter(pid, 20100);
    Object *blocker = placeCritter(pid, 20104);
    int fromIndex = pushObject(from);
    int nullIndex = pushObject(nullptr);

    // Runs the opcode from the object at objectIndex to a tile and returns the value it left,
    // which is the blocking object or null.
    auto path = [&](int objectIndex, int tile, int kind) {
        return one([=](IntAssembler &a) {
            a.op(OP_PUSH_OBJECT, { objectIndex }).push(tile).push(kind).op(K_MAKE_STRAIGHT_PATH);
        });
    };
    // The line from 20100 to 20108 crosses the blocker on 20104, whereas the one to 20102 ends
    // before it.
    EXPECT_EQ(path(fromIndex, 20108, 0).pointerValue, blocker);
    EXPECT_EQ(path(fromIndex, 20108, 1).pointerValue, blocker);
    EXPECT_EQ(path(fromIndex, 20102, 0).pointerValue, nullptr);
    // From here on the blocker lets shots through, so kind 1 sees past it and kind 0 still stops.
    blocker->flags |= OBJECT_SHOOT_THROUGH;
    EXPECT_EQ(path(fromIndex, 20108, 1).pointerValue, nullptr);
    EXPECT_EQ(path(fromIndex, 20108, 0).pointerValue, blocker);

    for (int tile : { -1, 40000, INT_MIN }) {
        SCOPED_TRACE(tile);
        EXPECT_EQ(path(fromIndex, tile, 0).pointerValue, nullptr);
    }

    // Cleared so that the message checked below can come from the null start object alone.
    mLog.clear();
    ProgramValue value = path(nullIndex, 20108, 0);
    EXPECT_EQ(value.opcode, VALUE_TYPE_PTR);
    EXPECT_EQ(value.pointerValue, nullptr);
    EXPECT_TRUE(mLog.contains("obj is NULL")) << mLog.text();
}

TEST_F(KorvaOpcodesTest, WeaponAmmunitionAndCharges)
{
    std::vector<int> weaponWords(16, 0);
    weaponWords[14] = 0x123;  // ammunition pid
    weaponWords[15] = 10;     // capacity
    // The weapon is carried by the player and lies on no tile.
    Object *weapon = give(gDude, addItemProto(ITEM_TYPE_WEAPON, 1, weaponWords));
    Object *critter = placeCritter(addCritterProto(), 20300);
    int weaponIndex = pushObject(weapon);
    int critterIndex = pushObject(critter);
    int nullIndex = pushObject(nullptr);

    auto getPid = [](int index) {
        return oneInt(
            [index](IntAssembler &a) { a.op(OP_PUSH_OBJECT, { index }).op(K_GET_AMMO_PID); });
    };
    auto getCount = [](int index) {
        return oneInt(
            [index](IntAssembler &a) { a.op(OP_PUSH_OBJECT, { index }).op(K_GET_AMMO_COUNT); });
    };

    // 0x456 differs from the prototype's 0x123, so reading it back shows that the weapon's own
    // value was changed. The count of 4 stays within the capacity of 10.
    ProgramRun result = run([weaponIndex](IntAssembler &a) {
        a.op(OP_PUSH_OBJECT, { weaponIndex }).push(0x456).op(K_SET_AMMO_PID);
        a.op(OP_PUSH_OBJECT, { weaponIndex }).push(4).op(K_SET_AMMO_COUNT);
    });
    EXPECT_TRUE(result.values.empty());
    EXPECT_EQ(getPid(weaponIndex), 0x456);
    EXPECT_EQ(getCount(weaponIndex), 4);

    // A critter has no ammunition and null is no object: the writes are ignored, and the reads
    // give -1 for the pid and 0 for the count.
    for (int index : { critterIndex, nullIndex }) {
        SCOPED_TRACE(index);
        run([index](IntAssembler &a) {
            a.op(OP_PUSH_OBJECT, { index }).push(0x456).op(K_SET_AMMO_PID);
            a.op(OP_PUSH_OBJECT, { index }).push(4).op(K_SET_AMMO_COUNT);
        });
        EXPECT_EQ(getPid(index), -1);
        EXPECT_EQ(getCount(index), 0);
    }

    // A pointer kept past its object's end reads as null.
    ASSERT_EQ(objectDestroy(critter, nullptr), 0);
    EXPECT_EQ(getPid(critterIndex), -1);
}

TEST_F(KorvaOpcodesTest, BaseStatReadBackAndWrittenChangesNothing)
{
    traitsSetSelected(TRAIT_PRODIGY, -1);
    // With a modifier of zero, the read and the stored value would be equal and the test would
    // prove nothing.
    ASSERT_NE(traitGetStatModifier(STAT_STRENGTH), 0);
    int base = critterGetBaseStat(gDude, STAT_STRENGTH);

    int read = oneInt([](IntAssembler &a) { a.op(K_GET_PC_BASE_STAT, { STAT_STRENGTH }); });
    EXPECT_EQ(read, base + traitGetStatModifier(STAT_STRENGTH));
    // Reading adds the trait's modifier, so writing has to take it off again. Otherwise a script
    // that writes back what it read would shift the stat by the modifier each time.
    ProgramRun result = run([read](IntAssembler &a) {
        a.op(K_SET_PC_BASE_STAT, { STAT_STRENGTH, read });
    });
    EXPECT_TRUE(result.values.empty());
    EXPECT_EQ(critterGetBaseStat(gDude, STAT_STRENGTH), base);

    run([](IntAssembler &a) { a.op(K_SET_PC_BONUS_STAT, { STAT_AGILITY, 2 }); });
    EXPECT_EQ(critterGetBonusStat(gDude, STAT_AGILITY), 2);
    EXPECT_EQ(oneInt([](IntAssembler &a) { a.op(K_GET_PC_BONUS_STAT, { STAT_AGILITY }); }), 2);

    // Stats out of range read as 0, and writing them pushes nothing and does not stop the program.
    for (int stat : { -1, 1000, INT_MIN }) {
        SCOPED_TRACE(stat);
        EXPECT_EQ(oneInt([stat](IntAssembler &a) { a.op(K_GET_PC_BASE_STAT, { stat }); }), 0);
        EXPECT_TRUE(run([stat](IntAssembler &a) {
            a.op(K_SET_PC_BASE_STAT, { stat, 5 });
        }).values.empty());
    }
}

TEST_F(KorvaOpcodesTest, ReadByteAnswersOneAddress)
{
    EXPECT_EQ(oneInt([](IntAssembler &a) { a.op(K_READ_BYTE, { 0x56D38C }); }),
        combatGetTargetHighlight());
    // Has to come before the refused read below, as the log keeps collecting within the test.
    EXPECT_FALSE(mLog.contains("read_byte"));
    // Any other address, such as this one, reads as 0 and is logged with the program's name, here
    // the one run() gave it.
    EXPECT_EQ(oneInt([](IntAssembler &a) { a.op(K_READ_BYTE, { 0 }); }), 0);
    EXPECT_TRUE(mLog.contains("test.int: attempt to 'read_byte' at 0x0")) << mLog.text();
}

TEST_F(KorvaOpcodesTest, GameStateQueries)
{
    // The mode is a set of bits: the first query returns them together, the second picks out the
    // world map bit even while combat is also set.
    GameMode::currentGameMode = GAME_MODE_WORLDMAP | GAME_MODE_COMBAT;
    EXPECT_EQ(oneInt([](IntAssembler &a) { a.op(K_GET_GAME_MODE); }),
        GAME_MODE_WORLDMAP | GAME_MODE_COMBAT);
    EXPECT_EQ(oneInt([](IntAssembler &a) { a.op(K_IN_WORLD_MAP); }), 1);
    GameMode::currentGameMode = GAME_MODE_COMBAT;
    EXPECT_EQ(oneInt([](IntAssembler &a) { a.op(K_IN_WORLD_MAP); }), 0);

    int year;
    gameTimeGetDate(nullptr, nullptr, &year);
    EXPECT_EQ(oneInt([](IntAssembler &a) { a.op(K_GET_YEAR); }), year);
}

TEST_F(KorvaOpcodesTest, BodyPartHitModifiers)
{
    // The two stores push nothing; the three reads give 33 for part 2 and 0 for the parts outside
    // the range.
    ProgramRun result = run([](IntAssembler &a) {
        a.op(K_SET_BODYPART_HIT_MODIFIER, { 2, 33 });
        a.op(K_SET_BODYPART_HIT_MODIFIER, { 9, 44 });  // outside 0..8: ignored
        a.op(K_GET_BODYPART_HIT_MODIFIER, { 2 });
        a.op(K_GET_BODYPART_HIT_MODIFIER, { 9 });
        a.op(K_GET_BODYPART_HIT_MODIFIER, { -1 });
    });
    // The modifiers are global, so they are put back before the checks: an ASSERT that fails
    // returns at once and would skip a reset placed after it.
    combat_reset_hit_location_penalty();
    ASSERT_EQ(result.values.size(), 3u);
    EXPECT_EQ(result.values[0].integerValue, 33);
    EXPECT_EQ(result.values[1].integerValue, 0);
    EXPECT_EQ(result.values[2].integerValue, 0);
}

// A refused argument leaves one line per program and opcode, however often the script asks;
// the results stay as they were.
TEST_F(KorvaOpcodesTest, RefusedArgumentsAreLoggedOncePerProgramAndOpcode)
{
    // Counts how often the fragment occurs, resuming one character after each hit.
    auto count = [](const std::string &text, const std::string &fragment) {
        int found = 0;
        for (size_t at = text.find(fragment); at != std::string::npos;
             at = text.find(fragment, at + 1)) {
            found++;
        }
        return found;
    };
    Object *gone = placeCritter(addCritterProto(), 20100);
    // The object is destroyed before its pointer goes into gObjects, so the program is handed a
    // pointer that no longer leads to a live object.
    ASSERT_EQ(objectDestroy(gone, nullptr), 0);
    int goneIndex = pushObject(gone);
    ProgramRun result = run([goneIndex](IntAssembler &a) {
        // This loop runs while assembling: it writes the two opcodes three times in a row into one
        // program. With the two ammunition reads, that leaves 3 + 2 = 5 values.
        for (int pass = 0; pass < 3; pass++) {
            a.op(K_SET_BODYPART_HIT_MODIFIER, { 9, 44 });
            a.op(K_GET_BODYPART_HIT_MODIFIER, { -1 });
        }
        a.op(OP_PUSH_OBJECT, { goneIndex }).op(K_GET_AMMO_COUNT);
        a.op(OP_PUSH_OBJECT, { goneIndex }).op(K_GET_AMMO_COUNT);
    });
    ASSERT_EQ(result.values.size(), 5u);
    for (int index = 0; index < 3; index++) {
        EXPECT_EQ(result.values[index].integerValue, 0);
    }
    EXPECT_EQ(result.values[3].integerValue, 0);
    const std::string &log = mLog.text();
    // Three refusals of the same opcode make one line, and the getter has its own line although it
    // refuses the same kind of argument.
    EXPECT_EQ(count(log, "op_set_bodypart_hit_modifier: refused hit location 9"), 1) << log;
    EXPECT_EQ(count(log, "op_get_bodypart_hit_modifier: refused hit location -1"), 1) << log;
    EXPECT_EQ(count(log, "refused an object that is gone"), 1) << log;
}

TEST_F(KorvaOpcodesTest, ListsThroughTheOpcodes)
{
    Object *critter = placeCritter(addCritterProto(), 20100);
    ProgramRun result = run([](IntAssembler &a) {
        // Kind 4 makes an empty list, so the K_LIST_NEXT below has to give a null of pointer type.
        // The second list, of critters, is left unread by the program.
        a.op(K_LIST_BEGIN, { 4 });
        a.op(K_LIST_BEGIN, { 0 });
        a.op(K_LIST_NEXT, { KORVA_LIST_FIRST_ID });
    });
    ASSERT_EQ(result.values.size(), 3u);
    EXPECT_EQ(result.values[0].integerValue, KORVA_LIST_FIRST_ID);
    EXPECT_EQ(result.values[1].integerValue, KORVA_LIST_FIRST_ID + 1);
    EXPECT_EQ(result.values[2].opcode, VALUE_TYPE_PTR);
    EXPECT_EQ(result.values[2].pointerValue, nullptr);
    // The id from the script is valid for the direct call too, and nothing has been taken from
    // this list before.
    EXPECT_EQ(korvaListsGetNext(KORVA_LIST_FIRST_ID + 1), critter);
}

TEST_F(KorvaOpcodesTest, MessageWindowTextIsCutAtFourNewlines)
{
    struct Case {
        const char *text;
        const char *title;
        std::vector<std::string> lines;
    };

    // The first newline ends the title, and the next ones part up to four lines; later newlines
    // stay inside the fourth, as in "4\n5\n6". An empty line is kept, so "\n\n" gives an empty
    // title and two empty lines, while an empty text gives no lines.
    const Case cases[] = {
        { "Title", "Title", {} },
        { "T\na\nb", "T", { "a", "b" } },
        { "T\n1\n2\n3\n4", "T", { "1", "2", "3", "4" } },
        { "T\n1\n2\n3\n4\n5\n6", "T", { "1", "2", "3", "4\n5\n6" } },
        { "\n\n", "", { "", "" } },
        { "", "", {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        KorvaMessageWindowText parts = korvaMessageWindowSplit(c.text);
        EXPECT_EQ(parts.title, c.title);
        EXPECT_EQ(parts.lines, c.lines);
    }

    // The box takes its title; an empty text opens none. Nothing is left on the stack.
    ProgramRun result = run([](IntAssembler &a) { a.op(K_MESSAGE_WINDOW, { "Hello\nworld" }); });
    EXPECT_TRUE(result.values.empty());
    EXPECT_TRUE(mLog.contains("showDialogBox: Hello")) << mLog.text();
    // Without this, the line from the first box would still be in the log and the last check would
    // fail.
    mLog.clear();
    result = run([](IntAssembler &a) { a.op(K_MESSAGE_WINDOW, { "" }); });
    EXPECT_TRUE(result.values.empty());
    EXPECT_FALSE(mLog.contains("showDialogBox"));
}

}  // namespace
