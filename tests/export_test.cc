/*
 * Checks the two global tables of names that scripts export, one for variables and one for
 * procedures, through the return codes of the calls: 0 for success and 1 for a refusal. The
 * fixture loads tiny programs that act as exporters, setters and readers, and it frees them after
 * each test. Both tables outlive a single test, so a test has to leave them empty: TearDown clears
 * the variables, while procedures go with their program or by an explicit removal. Two helpers
 * build names that share a home slot, which forces the tables to probe.
 */
#include "export.h"

#include <ctype.h>
#include <stdint.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "int_assembler.h"
#include "interpreter.h"

namespace {

// The home slot as the tables compute it, to build names that collide.
int homeSlot(const std::string &name)
{
    // Bits pushed out by the multiplication by 8 come back through the shift by 29, so the sum is
    // the hash plus its rotation by 3. For "ab" the hash is 97, then 9 * 97 + 98 = 971, and "AB"
    // gives the same because of tolower. This must stay in step with the tables, or the names
    // built from it no longer collide.
    uint32_t hash = 0;
    for (unsigned char c : name) {
        hash = (hash >> 29) + 9 * hash + (uint32_t)tolower(c);
    }
    return (int)(hash % EXPORT_TABLE_SIZE);
}

// Two distinct names of one home slot.
std::pair<std::string, std::string> collidingNames(const std::string &prefix)
{
    std::vector<std::string> bySlot(EXPORT_TABLE_SIZE);
    // The loop needs no bound: after EXPORT_TABLE_SIZE + 1 names at the latest, two of them share
    // a slot. An empty string marks a slot not seen yet, which works because a name has at least
    // one digit.
    for (int i = 0;; i++) {
        std::string name = prefix + std::to_string(i);
        std::string &first = bySlot[homeSlot(name)];
        if (first.empty()) {
            first = name;
        } else {
            return { first, name };
        }
    }
}

// Owns the programs a test loads: mPrograms holds those still alive, and TearDown frees them
// before it clears the variables.
class ExportTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The core registration hooks the procedure clean-up into programFree.
        interpreterRegisterOpcodeHandlers();
    }

    void TearDown() override
    {
        for (Program *program : mPrograms) {
            programFree(program);
        }
        _exportClearAllVariables();
    }

    Program *load(const char *name)
    {
        // The program stops at once; the tests need it only as an identity with a path and a
        // string store.
        IntAssembler a;
        a.entry().op(OP_STOP_PROGRAM);
        Program *program = a.load(name);
        EXPECT_NE(program, nullptr);
        mPrograms.push_back(program);
        return program;
    }

    void free(Program *program)
    {
        // Taken off the list first, so that TearDown does not free the program a second time.
        std::erase(mPrograms, program);
        programFree(program);
    }

    static ProgramValue stringValue(Program *program, const char *text)
    {
        // The integer is what programPushString returned for this program, so the value can only
        // be read together with the same program.
        ProgramValue value;
        value.opcode = VALUE_TYPE_DYNAMIC_STRING;
        value.integerValue = programPushString(program, text);
        return value;
    }

    std::vector<Program *> mPrograms;
};

TEST_F(ExportTest, VariableNamesAreCaseBlindAndOwnedByTheirExporter)
{
    Program *a = load("maps\\a.int");
    Program *b = load("maps\\b.int");

    ASSERT_EQ(externalVariableCreate(a, "Gold"), 0);
    // The name belongs to a, so b may not export it, yet the next lines show that b may set it.
    EXPECT_EQ(externalVariableCreate(b, "GOLD"), 1);

    ProgramValue seven(7);
    EXPECT_EQ(externalVariableSetValue(b, "gold", seven), 0);
    ProgramValue read;
    EXPECT_EQ(externalVariableGetValue(a, "gOlD", read), 0);
    EXPECT_EQ(read.opcode, VALUE_TYPE_INT);
    EXPECT_EQ(read.integerValue, 7);

    // The owner is compared by path without regard to case; exporting again resets the value.
    Program *again = load("MAPS\\A.INT");
    EXPECT_EQ(externalVariableCreate(again, "gold"), 0);
    EXPECT_EQ(externalVariableGetValue(b, "Gold", read), 0);
    EXPECT_EQ(read.integerValue, 0);

    // A name that was never exported can be neither set nor read, and setting it does not create
    // it. An empty name is refused as well.
    EXPECT_EQ(externalVariableSetValue(a, "silver", seven), 1);
    EXPECT_EQ(externalVariableGetValue(a, "silver", read), 1);
    EXPECT_EQ(externalVariableCreate(a, ""), 1);
}

TEST_F(ExportTest, LongNamesAreCutTo31Characters)
{
    Program *a = load("a.int");
    const std::string longName(40, 'x');

    ASSERT_EQ(externalVariableCreate(a, longName.c_str()), 0);
    ProgramValue read;
    EXPECT_EQ(externalVariableGetValue(a, longName.c_str(), read), 1);
    // Not found by its full spelling, so a second export takes a second slot.
    EXPECT_EQ(externalVariableCreate(a, longName.c_str()), 0);

    // The procedure lookup walks every slot, so the cut spelling finds it from any home.
    const std::string longProcedure(40, 'p');
    EXPECT_EQ(externalProcedureCreate(a, longProcedure.c_str(), 100, 0), 0);
    int address = 0;
    int argumentCount = 0;
    // Forty letters never equal the 31 that were stored. The 31 capitals below do, since the
    // comparison ignores case.
    EXPECT_EQ(
        externalProcedureGetProgram(longProcedure.c_str(), &address, &argumentCount), nullptr);
    EXPECT_EQ(
        externalProcedureGetProgram(std::string(31, 'P').c_str(), &address, &argumentCount), a);
}

TEST_F(ExportTest, StringValuesOutliveTheSetterAndLandInTheReader)
{
    Program *a = load("a.int");
    Program *setter = load("setter.int");
    Program *reader = load("reader.int");
    ASSERT_EQ(externalVariableCreate(a, "motto"), 0);

    ProgramValue text = stringValue(setter, "hold the line");
    ASSERT_EQ(externalVariableSetValue(setter, "motto", text), 0);
    // With the setter gone, the text can only come from a copy the table made. The read below then
    // has to place it in the strings of the reader.
    free(setter);

    ProgramValue read;
    ASSERT_EQ(externalVariableGetValue(reader, "motto", read), 0);
    EXPECT_EQ(read.opcode, VALUE_TYPE_DYNAMIC_STRING);
    EXPECT_STREQ(programGetString(reader, read.opcode, read.integerValue), "hold the line");

    // Replacing the string with a number frees the copy (the sanitizer watches).
    ProgramValue number(3);
    ASSERT_EQ(externalVariableSetValue(reader, "motto", number), 0);
    ASSERT_EQ(externalVariableGetValue(reader, "motto", read), 0);
    EXPECT_EQ(read.opcode, VALUE_TYPE_INT);
    EXPECT_EQ(read.integerValue, 3);
}

TEST_F(ExportTest, CollidingVariablesAreBothFoundAndClearedTogether)
{
    Program *a = load("a.int");
    auto [first, second] = collidingNames("var");
    ASSERT_EQ(externalVariableCreate(a, first.c_str()), 0);
    ASSERT_EQ(externalVariableCreate(a, second.c_str()), 0);
    ProgramValue one(1);
    // The second name carries a string, so the clear also has to deal with a text in a slot
    // reached by probing.
    ProgramValue two = stringValue(a, "two");
    ASSERT_EQ(externalVariableSetValue(a, first.c_str(), one), 0);
    ASSERT_EQ(externalVariableSetValue(a, second.c_str(), two), 0);

    ProgramValue read;
    ASSERT_EQ(externalVariableGetValue(a, second.c_str(), read), 0);
    EXPECT_STREQ(programGetString(a, read.opcode, read.integerValue), "two");

    _exportClearAllVariables();
    EXPECT_EQ(externalVariableGetValue(a, first.c_str(), read), 1);
    EXPECT_EQ(externalVariableGetValue(a, second.c_str(), read), 1);
    // The exporter is a different program on purpose: an entry still owned by a.int would refuse
    // it with 1.
    Program *b = load("b.int");
    EXPECT_EQ(externalVariableCreate(b, first.c_str()), 0);
}

TEST_F(ExportTest, ShutdownClearKeepsLaterClearsSafe)
{
    Program *a = load("a.int");
    ASSERT_EQ(externalVariableCreate(a, "word"), 0);
    ProgramValue text = stringValue(a, "kept");
    ASSERT_EQ(externalVariableSetValue(a, "word", text), 0);

    // Frees the owners and strings; a clear after it must not free them again.
    externalVariablesClear();
    externalVariablesClear();
    _exportClearAllVariables();
    EXPECT_EQ(externalVariableCreate(a, "word"), 0);
}

TEST_F(ExportTest, ProceduresOfAFreedProgramVanishWhileProbedOnesStay)
{
    Program *a = load("a.int");
    Program *b = load("b.int");
    auto [first, second] = collidingNames("proc");

    ASSERT_EQ(externalProcedureCreate(a, first.c_str(), 111, 1), 0);
    ASSERT_EQ(externalProcedureCreate(b, second.c_str(), 222, 2), 0);
    // A refused export must leave the entry of a alone, so 333 is stored nowhere.
    EXPECT_EQ(externalProcedureCreate(b, first.c_str(), 333, 0), 1);

    // The same program may export the name again with a new address.
    ASSERT_EQ(externalProcedureCreate(b, second.c_str(), 224, 3), 0);

    free(a);  // removes its references through the library's delete listeners

    int address = 0;
    int argumentCount = 0;
    EXPECT_EQ(externalProcedureGetProgram(first.c_str(), &address, &argumentCount), nullptr);
    // The second name was placed while the first held their common home slot, which is now empty.
    // A lookup that stopped at the gap would miss it. The 224 and 3 come from the repeated export.
    EXPECT_EQ(externalProcedureGetProgram(second.c_str(), &address, &argumentCount), b);
    EXPECT_EQ(address, 224);
    EXPECT_EQ(argumentCount, 3);

    // The freed slot is taken again by the next export of that home.
    Program *c = load("c.int");
    EXPECT_EQ(externalProcedureCreate(c, first.c_str(), 5, 0), 0);
    EXPECT_EQ(externalProcedureGetProgram(first.c_str(), &address, &argumentCount), c);
    // Clearing variables in TearDown does not touch procedures, so the entries of b and c are
    // dropped here.
    _removeProgramReferences(b);
    _removeProgramReferences(c);
}

TEST_F(ExportTest, FullProcedureTableRefusesAndStillFinds)
{
    Program *a = load("a.int");
    // Each address equals the number in its name, so a lookup that lands in a wrong slot shows up
    // as a wrong address.
    for (int i = 0; i < EXPORT_TABLE_SIZE; i++) {
        ASSERT_EQ(externalProcedureCreate(a, ("p" + std::to_string(i)).c_str(), i, 0), 0) << i;
    }
    EXPECT_EQ(externalProcedureCreate(a, "one too many", 0, 0), 1);

    int address = 0;
    int argumentCount = 0;
    EXPECT_EQ(externalProcedureGetProgram("P1012", &address, &argumentCount), a);
    EXPECT_EQ(address, 1012);
    // With no empty slot left to end the search, a lookup for an unknown name has to stop by
    // itself after one round.
    EXPECT_EQ(externalProcedureGetProgram("missing", &address, &argumentCount), nullptr);
    _removeProgramReferences(a);
    EXPECT_EQ(externalProcedureGetProgram("p0", &address, &argumentCount), nullptr);
}

}  // namespace
