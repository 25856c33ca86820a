/*
 * Checks how script images are laid out, loaded, refused and freed. Images come from two sources,
 * a byte-by-byte one and IntAssembler, and the assembler's output is itself compared with fixed
 * bytes, so that it can be relied on to build inputs elsewhere. Tests load an image, read its
 * tables through the program accessors, or damage a copy and expect a null program and a log
 * message. Errors found while a script runs show instead as an error flag on the program. Programs
 * loaded here belong to the test, which frees them.
 */
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "byte_writer.h"
#include "debug_capture.h"
#include "int_assembler.h"
#include "interpreter.h"
#include "temp_dir.h"

namespace {

constexpr uint16_t OP_TEST_POP_STRING = 0x82F2;

// The popped string is dropped: the pop alone resolves the offset on the stack, which is where a
// bad one is detected.
void opTestPopString(Program *program)
{
    programStackPopString(program);
}

class InterpreterLoaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The stock handlers are registered once per process, while the test opcode is set again
        // before each test.
        static bool registered = false;
        if (!registered) {
            interpreterRegisterOpcodeHandlers();
            registered = true;
        }
        interpreterRegisterOpcode(OP_TEST_POP_STRING, opTestPopString);
    }

    static Program *fromImage(const std::vector<unsigned char> &image)
    {
        return programCreateFromMemory("test.int", image.data(), (int)image.size());
    }

    DebugCapture mLog;
};

// n = 2, L = 10: the tables at the offsets the layout gives, written by hand.
std::vector<unsigned char> handWrittenImage()
{
    ByteWriter w;
    // 21 words of 2 bytes fill the 42 bytes before the procedure count.
    for (int i = 0; i < 21; i++) {
        w.u16be(0x8000);
    }
    w.u32be(2);
    // An entry is six big-endian words: name, flags, time, condition, body and argument count.
    // Name offsets count from the start of the identifier table, including its 4-byte length, so
    // "Start" is at 4 and "go" at 4 + 6 = 10.
    w.u32be(10).u32be(0).u32be(0).u32be(0).u32be(118).u32be(0);    // "go"
    w.u32be(4).u32be(0x10).u32be(0).u32be(0).u32be(120).u32be(1);  // "Start", critical
    w.u32be(10);
    // 6 bytes for "Start", 3 for "go" and one more zero add up to the stated length of 10.
    w.text("Start").u8(0).text("go").u8(0).u8(0);
    w.u32be(6).text("hello").u8(0);
    // The code starts at 108 + 4 + 6 = 118, so the two bodies are at 118 and 120.
    w.u16be(0x8000).u16be(0x8010);
    return w.data();
}

TEST_F(InterpreterLoaderTest, TablesLieWhereTheLayoutPutsThem)
{
    std::vector<unsigned char> image = handWrittenImage();
    Program *program = fromImage(image);
    ASSERT_NE(program, nullptr);
    // The procedure table starts at its count, at 42. Two entries of 24 bytes put the identifiers
    // at 42 + 4 + 48 = 94, and their 4 + 10 bytes put the strings at 108.
    EXPECT_EQ(program->procedures - program->data, 42);
    EXPECT_EQ(program->identifiers - program->data, 94);
    EXPECT_EQ(program->staticStrings - program->data, 108);
    EXPECT_EQ(program->procedureCount, 2);
    // String offsets start after the length word, at 108 + 4 = 112, unlike identifier offsets. An
    // offset into the middle of a string is valid and yields its tail.
    EXPECT_EQ(programGetString(program, VALUE_TYPE_STRING, 0), (char *)program->data + 112);
    EXPECT_STREQ(programGetString(program, VALUE_TYPE_STRING, 2), "llo");
    EXPECT_STREQ(programGetIdentifier(program, 4), "Start");
    EXPECT_STREQ(programGetIdentifier(program, 10), "go");
    // A value that is not a string gives null, whereas a string with a bad offset gives an empty
    // string, as checked further down.
    EXPECT_EQ(programGetString(program, VALUE_TYPE_INT, 0), nullptr);
    EXPECT_EQ(programProcedureGetField(program, 1, PROCEDURE_FIELD_FLAGS), 0x10u);
    EXPECT_EQ(programProcedureGetField(program, 1, PROCEDURE_FIELD_BODY), 120u);
    EXPECT_EQ(programProcedureGetField(program, 1, PROCEDURE_FIELD_ARGUMENT_COUNT), 1u);

    programProcedureSetField(program, 0, PROCEDURE_FIELD_TIME, 0x01020304);
    // Entry 0 begins at 46, after the count, and its time field is the third word, 8 bytes in. The
    // bytes must be stored high byte first.
    EXPECT_EQ(memcmp(program->data + 46 + 8, "\x01\x02\x03\x04", 4), 0);

    EXPECT_EQ(program->instructionPointer, 0);
    EXPECT_EQ(program->frameBase, -1);
    EXPECT_EQ(program->globalBase, -1);
    EXPECT_EQ(program->firstRunTime, -1);
    EXPECT_EQ(program->flags, 0);
    EXPECT_EQ(program->dynamicStrings, nullptr);
    EXPECT_STREQ(program->name, "test.int");

    // Names are compared whole and without regard to case, so the prefix "st" does not find
    // "Start".
    EXPECT_EQ(programFindProcedure(program, "start"), 1);
    EXPECT_EQ(programFindProcedure(program, "GO"), 0);
    EXPECT_EQ(programFindProcedure(program, "st"), -1);

    // Out-of-range indexes and offsets fail without reading outside (no program running).
    EXPECT_EQ(programProcedureGetField(program, 2, PROCEDURE_FIELD_BODY), 0u);
    EXPECT_TRUE(mLog.contains("Invalid procedure index 2."));
    // 14 is the first offset past the identifier table, 4 + 10, and 10 lies beyond the 6 bytes of
    // strings. The dynamic string fails because the program has no dynamic strings yet.
    EXPECT_STREQ(programGetIdentifier(program, 14), "");
    EXPECT_STREQ(programGetString(program, VALUE_TYPE_STRING, 10), "");
    EXPECT_STREQ(programGetString(program, VALUE_TYPE_DYNAMIC_STRING, 4), "");
    programFree(program);

    IntAssembler empty;
    program = empty.load();
    ASSERT_NE(program, nullptr);
    // With no procedures the identifiers directly follow the count, at 42 + 4.
    EXPECT_EQ(program->identifiers - program->data, 46);
    programFree(program);
}

TEST_F(InterpreterLoaderTest, LookupFindsTheFirstOfEqualNames)
{
    IntAssembler a;
    a.procedure("other");
    int first = a.procedure("Twice");
    int second = a.procedure("dummy");
    // Points the third entry's name at another identifier, which leaves two entries whose names
    // differ just in case.
    a.setProcedureField(second, PROCEDURE_FIELD_NAME, (uint32_t)a.identifier("twice"));
    Program *program = a.load();
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(programFindProcedure(program, "TWICE"), first);
    programFree(program);
}

TEST_F(InterpreterLoaderTest, AssemblerWritesTheLayoutByteForByte)
{
    IntAssembler a;
    a.bindProcedure("go").push(7).push("hi").op(OP_EXIT);

    const char *hex = "c00100000054 8004 800080008000800080008000"        // entry jump, padding
                      "80208000 80218000 80228000 80238000 800080008000"  // return stubs
                      "00000001"
                      "00000004 00000000 00000000 00000000 00000054 00000000"
                      "00000003 676f00"
                      "00000003 686900"
                      "c00100000007 900100000000 800e";
    // Turns the hex text into bytes two digits at a time; the extra step inside the loop skips the
    // second digit. Spaces may stand between bytes but not within one.
    std::vector<unsigned char> expected;
    for (const char *c = hex; *c != '\0'; c++) {
        if (*c != ' ') {
            expected.push_back((unsigned char)strtol(std::string(c, 2).c_str(), nullptr, 16));
            c++;
        }
    }
    EXPECT_EQ(a.build(), expected);
    // 42 + 4 + 24 for one entry, then 4 + 3 for "go" and 4 + 3 for "hi", make 84, or 0x54. The
    // same value appears in the entry jump and as the procedure's body.
    EXPECT_EQ(a.codeBase(), 0x54);
}

TEST_F(InterpreterLoaderTest, LoadsThroughTheFileLayer)
{
    TempDir dir;
    IntAssembler a;
    a.bindProcedure("main").op(OP_EXIT);
    dir.write("script.int", a.build());
    // Declared after dir, so it is destroyed first and the working directory is restored before
    // the temporary one goes away.
    ScopedChdir chdir(dir.path());

    Program *program = programCreateByPath("script.int");
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(programFindProcedure(program, "main"), 0);
    programFree(program);

    // A file that can't be opened is a fatal error raised with no program running, so the call
    // returns null and the log says there is no current script.
    EXPECT_EQ(programCreateByPath("missing.int"), nullptr);
    EXPECT_TRUE(mLog.contains("\nError during execution: Couldn't open missing.int for read\n"));
    EXPECT_TRUE(mLog.contains("No current script"));
}

TEST_F(InterpreterLoaderTest, MalformedImagesAreRefused)
{
    IntAssembler a;
    // The conditional flag matters: it gives the entry a condition offset, which one of the cases
    // below damages.
    int loop = a.procedure("loop", PROCEDURE_FLAG_CONDITIONAL);
    a.procedure("imported", PROCEDURE_FLAG_IMPORTED);
    a.bindProcedure("loop").push("text").op(OP_POP);
    a.setProcedureCondition(loop, a.here());
    a.push(1).op(OP_POP);
    std::vector<unsigned char> good = a.build();
    const int size = (int)good.size();
    const size_t idTable = a.identifiersOffset();
    const size_t first = 46;  // the first procedure entry

    struct Case {
        const char *what;
        size_t offset;
        uint32_t value;
    };

    // Each case overwrites one 32-bit word of a fresh copy, so a refusal has a single cause. The
    // huge values also try sums that would wrap or turn negative: 0xFFFFFFF0 plus a table offset
    // passes the 32-bit limit. A body at size - 1 is still inside the image, but a 2-byte opcode
    // does not fit there.
    const Case cases[] = {
        { "huge procedure count", 42, 0xFFFFFFFF },
        { "procedure count past the end", 42, 100 },
        { "huge identifier length", idTable, 0xFFFFFFF0 },
        { "identifier length past the end", idTable, (uint32_t)size },
        { "name past the table", first, 1000 },
        { "negative name", first, 0xFFFFFFFF },
        { "body past the end", first + 16, (uint32_t)size - 1 },
        { "huge body", first + 16, 0x80000000 },
        { "condition past the end", first + 12, (uint32_t)size },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        mLog.clear();
        std::vector<unsigned char> image = good;
        IntAssembler::patchU32(image, c.offset, c.value);
        Program *program = fromImage(image);
        EXPECT_EQ(program, nullptr);
        EXPECT_TRUE(mLog.contains("is malformed"));
        programFree(program);
    }

    // An identifier table without a final zero leaves the last name unterminated.
    std::vector<unsigned char> image = good;
    // The byte just before the static strings is the last one of the identifier table.
    image[a.staticStringsOffset() - 1] = 'x';
    EXPECT_EQ(fromImage(image), nullptr);

    // Imported bodies are never jumped to, so they are not checked.
    image = good;
    // The body field of the second entry, "imported": one entry of 24 bytes further on, then 16
    // bytes in.
    IntAssembler::patchU32(image, first + 24 + 16, 0xFFFFFFFF);
    Program *program = fromImage(image);
    EXPECT_NE(program, nullptr);
    programFree(program);
}

TEST_F(InterpreterLoaderTest, TruncatedAndCorruptImagesNeverReadOutside)
{
    IntAssembler a;
    a.bindProcedure("main").push("abc").op(OP_TEST_POP_STRING).push(1).op(OP_POP);
    a.bindProcedure("tail").op(OP_NOOP);
    // Jumps to itself, so the script never ends on its own and the runs below need an instruction
    // limit.
    a.jump(a.here());
    std::vector<unsigned char> good = a.build();

    // Tries every length short of the full image. A cut may still load, for example when it falls
    // in the code after the last body, so accepted programs are also run for 100 instructions.
    for (size_t length = 0; length < good.size(); length++) {
        Program *program = programCreateFromMemory("cut.int", good.data(), (int)length);
        if (program != nullptr) {
            _interpret(program, 100);
            programFree(program);
        }
    }
    EXPECT_EQ(programCreateFromMemory("null.int", nullptr, 0), nullptr);

    // Bad string offsets reach the pops as fatal errors.
    for (uint32_t offset : { 0xFFFFu, 0x7FFFFFFFu, 0xFFFFFFFCu }) {
        SCOPED_TRACE(offset);
        mLog.clear();
        IntAssembler b;
        // Pushing "abc" first gives the program a string table, so the offset is what fails and
        // not a missing table.
        b.push("abc").literal(VALUE_TYPE_STRING, offset).op(OP_TEST_POP_STRING);
        Program *program = b.load();
        // No instruction limit is needed, as the fatal error stops the program at the pop.
        _interpret(program, -1);
        EXPECT_NE(program->flags & PROGRAM_FLAG_ERROR, 0);
        EXPECT_TRUE(mLog.contains("Bad string offset"));
        programFree(program);
    }
}

TEST_F(InterpreterLoaderTest, FreeingReleasesParentsAndEndsChildren)
{
    IntAssembler a;
    a.op(OP_EXIT);
    Program *parent = a.load();
    Program *child = a.load();
    Program *grandchild = a.load();
    // Links a chain of three by hand, with the parent marked as waiting for a called and a spawned
    // program.
    parent->child = child;
    child->parent = parent;
    child->child = grandchild;
    grandchild->parent = child;
    parent->flags |= PROGRAM_FLAG_CALL_WAITING | PROGRAM_FLAG_SPAWN_WAITING;

    // Freeing the parent ends the children without freeing them.
    Program *other = a.load();
    // A second parent is freed in place of the first, so that the first keeps its waiting flags
    // for the check below. Ending goes down the chain to the grandchild and cuts the child's
    // links, but the memory of both stays valid.
    other->child = child;
    programFree(other);
    EXPECT_TRUE(child->exited);
    EXPECT_TRUE(grandchild->exited);
    EXPECT_EQ(child->parent, nullptr);
    EXPECT_EQ(child->child, nullptr);

    // The link was cleared just above and is restored, since the child finds the waiting parent
    // through it. Freeing the child must then wake the parent and clear its pointer, so that
    // freeing the parent last does not reach the freed child.
    child->parent = parent;
    programFree(child);
    EXPECT_EQ(parent->flags & (PROGRAM_FLAG_CALL_WAITING | PROGRAM_FLAG_SPAWN_WAITING), 0);
    EXPECT_EQ(parent->child, nullptr);
    programFree(grandchild);
    programFree(parent);
}

}  // namespace
