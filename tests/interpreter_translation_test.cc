// The dispatch runs a translated form of each program (decoded once, groups of instructions fused).
// These tests hold it to the plain decoder, which runs every instruction through its handler:
// same stacks, flags, instruction pointers and output after every slice, whatever the slices'
// lengths.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits.h>
#include <random>
#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "int_assembler.h"
#include "interpreter.h"

namespace {

constexpr uint16_t OP_TEST_SWAP_HANDLER = 0x82F2;
constexpr uint16_t OP_TEST_MARK = 0x82F3;
constexpr uint16_t OP_TEST_FILL = 0x82F1;
constexpr uint16_t OP_FADE_IN = 0x806F;
constexpr uint16_t OP_FADE_OUT = 0x8070;

std::string gOutput;
unsigned int gClock = 0;
int gMarks = 0;

int captureOutput(char *text)
{
    gOutput += text;
    return 0;
}

unsigned int countingClock()
{
    return ++gClock;
}

void opIgnore(Program *program)
{
    (void)program;
}

void opTakeOne(Program *program)
{
    programStackPopValue(program);
}

void opTestMark(Program *program)
{
    (void)program;
    gMarks++;
}

// Pushes as many zeros as the count on top says, in one step.
void opTestFill(Program *program)
{
    int count = programStackPopInteger(program);
    for (int index = 0; index < count; index++) {
        programStackPushInteger(program, 0);
    }
}

// Replaces the add handler with one that subtracts, from inside the running program.
void opSubtractInstead(Program *program)
{
    ProgramValue right = programStackPopValue(program);
    ProgramValue left = programStackPopValue(program);
    programStackPushInteger(program, left.integerValue - right.integerValue);
}

void opTestSwapHandler(Program *program)
{
    (void)program;
    interpreterRegisterOpcode(OP_ADD, opSubtractInstead);
}

std::string describeValue(Program *program, const ProgramValue &value)
{
    std::string text = std::to_string(value.opcode) + ":";
    if ((value.opcode & VALUE_TYPE_STRING_BIT) != 0) {
        const char *string = programGetString(program, value.opcode, value.integerValue);
        text += string != nullptr ? string : "<bad>";
    } else if (value.opcode == VALUE_TYPE_PTR) {
        text += std::to_string((uintptr_t)value.pointerValue);
    } else {
        text += std::to_string(value.integerValue);
    }
    return text;
}

std::string describe(Program *program)
{
    std::string text = "ip=" + std::to_string(program->instructionPointer)
        + " flags=" + std::to_string(program->flags) + " base=" + std::to_string(program->frameBase)
        + " global=" + std::to_string(program->globalBase)
        + " exited=" + std::to_string(program->exited) + " stack=";
    for (int index = 0; index < program->stack.count; index++) {
        text += describeValue(program, program->stack.values[index]) + ",";
    }
    text += " returns=";
    for (int index = 0; index < program->returnStack.count; index++) {
        text += describeValue(program, program->returnStack.values[index]) + ",";
    }
    // The string heap's entries with their reference counts, which a value dropped or overwritten
    // without its release would leave behind.
    text += " heap=";
    const unsigned char *heap = program->dynamicStrings;
    if (heap != nullptr) {
        uint32_t used;
        memcpy(&used, heap, sizeof(used));
        for (uint32_t offset = 4; offset + 4 <= used + 4;) {
            int16_t size;
            uint16_t count;
            memcpy(&size, heap + offset, sizeof(size));
            memcpy(&count, heap + offset + 2, sizeof(count));
            if (size == INT16_MIN) {
                break;
            }
            text += std::to_string(size) + ":" + std::to_string(count) + ",";
            offset += 4 + (uint32_t)(size < 0 ? -size : size);
        }
    }
    return text;
}

class InterpreterTranslationTest : public testing::Test {
protected:
    void SetUp() override
    {
        interpreterRegisterOpcodeHandlers();
        // Critical sections run uncounted; the programs here must stay inside their slices.
        interpreterRegisterOpcode(OP_CRITICAL_START, opIgnore);
        interpreterRegisterOpcode(OP_CRITICAL_START_2, opIgnore);
        interpreterRegisterOpcode(OP_FADE_IN, opTakeOne);
        interpreterRegisterOpcode(OP_FADE_OUT, opTakeOne);
        interpreterRegisterOpcode(OP_TEST_SWAP_HANDLER, opTestSwapHandler);
        interpreterRegisterOpcode(OP_TEST_MARK, opTestMark);
        interpreterRegisterOpcode(OP_TEST_FILL, opTestFill);
        interpreterSetTimerFunc(countingClock);
        _interpretOutputFunc(captureOutput);
    }

    void TearDown() override
    {
        interpreterSetReferenceDispatch(false);
        programListFree();
        interpreterSetTimerFunc(nullptr);
        _interpretOutputFunc(nullptr);
        interpreterRegisterOpcodeHandlers();
    }

    // The state after each slice of seeded random length, run by one of the two dispatches. Seed 0
    // gives long slices, where every group fits, or with toEnd slices that run to a stop. The
    // translation starts afresh unless the last run's is kept for it.
    static std::vector<std::string> runSlices(const std::vector<unsigned char> &image,
        bool reference, uint32_t seed, bool toEnd = false, bool keep = false)
    {
        if (!keep) {
            interpreterRegisterOpcode(OP_TEST_MARK, opTestMark);
        }
        interpreterSetReferenceDispatch(reference);
        gOutput.clear();
        gClock = 0;
        std::vector<std::string> states;
        Program *program = programCreateFromMemory("diff.int", image.data(), (int)image.size());
        if (program == nullptr) {
            states.push_back("refused");
            return states;
        }
        for (int index = 0; index < program->procedureCount; index++) {
            uint32_t flags = programProcedureGetField(program, index, PROCEDURE_FIELD_FLAGS);
            programProcedureSetField(
                program, index, PROCEDURE_FIELD_FLAGS, flags & ~PROCEDURE_FLAG_CRITICAL);
        }
        runProgram(program);
        std::mt19937 random(seed);
        for (int slice = 0;
             slice < 300 && !program->exited && (program->flags & PROGRAM_FLAG_EXITED) == 0;
             slice++) {
            _interpret(program, seed != 0 ? (int)(random() % 24) : toEnd ? -1 : 1000);
            states.push_back(describe(program) + " out=" + gOutput);
            gOutput.clear();
        }
        programListFree();
        interpreterSetReferenceDispatch(false);
        return states;
    }

    static void expectSameRuns(
        const std::vector<unsigned char> &image, const std::string &name, bool toEnd = false)
    {
        // Seed 1 again at the end, on the translation that the run before left.
        std::vector<std::string> seedOne;
        for (uint32_t run = 0; run <= 4; run++) {
            uint32_t seed = run == 4 ? 1 : run;
            std::vector<std::string> reference =
                run == 4 ? seedOne : runSlices(image, true, seed, toEnd);
            if (run == 1) {
                seedOne = reference;
            }
            std::vector<std::string> translated = runSlices(image, false, seed, toEnd, run == 4);
            ASSERT_EQ(reference.size(), translated.size()) << name << " seed " << seed;
            for (size_t slice = 0; slice < reference.size(); slice++) {
                ASSERT_EQ(reference[slice], translated[slice])
                    << name << " seed " << seed << " slice " << slice;
            }
        }
    }
};

// Code that a compiler emits, with every fused group and its edges: loops over locals and
// globals, calls with and without results, strings and floats that leave the fast paths, sums
// that overflow into floats, and jumps that land inside groups.
std::vector<unsigned char> compilerShapedProgram()
{
    IntAssembler a;
    IntAssembler::Label inside = a.newLabel();
    a.entry();
    a.push(7).push(0).op(OP_SET_GLOBAL);
    a.call("main").op(OP_EXIT);
    a.beginProcedure("main");
    a.push(0).push(1);
    // while (local 0 < 40) local 0 = local 0 + 3
    IntAssembler::Label top = a.here();
    IntAssembler::Label end = a.newLabel();
    a.push(end).push(0).op(OP_FETCH).push(40).op(OP_LESS).op(OP_WHILE);
    a.push(0).op(OP_FETCH).push(3).op(OP_ADD);
    a.bind(inside);  // a jump target in the middle of the group above
    a.push(0).op(OP_STORE);
    a.op(OP_POP).jump(top);
    a.bind(end);
    // global 1 += global 0, then a result-keeping call and a plain one
    a.push(1)
        .op(OP_FETCH_GLOBAL)
        .push(0)
        .op(OP_FETCH_GLOBAL)
        .op(OP_ADD)
        .push(1)
        .op(OP_STORE_GLOBAL);
    a.call("twice", { 21 });
    a.call("noop");
    // strings and floats through the same shapes
    a.push("ab").push("cd").op(OP_ADD).push(0).op(OP_STORE);
    a.push(0).op(OP_FETCH).push(1.5f).op(OP_ADD).op(OP_POP);
    a.push(INT_MAX - 1).push(5).op(OP_ADD).op(OP_POP);
    a.push(inside).push(0).push(0).op(OP_EQUAL).op(OP_IF);
    a.push(0).push(5).op(OP_STORE);
    a.endProcedure();
    a.beginProcedure("twice", 0, 1).push(0).op(OP_FETCH).push(2).op(OP_MULTIPLY).returnValue();
    a.beginProcedure("noop").op(OP_TEST_MARK).endProcedure();
    return a.build();
}

// Random code over the core opcodes that the translation reads: literals, variables, operators,
// branches to labels bound anywhere (so inside groups too), stack and frame moves.
std::vector<unsigned char> randomProgram(uint32_t seed)
{
    std::mt19937 random(seed);
    IntAssembler a;
    std::vector<IntAssembler::Label> labels;
    for (int index = 0; index < 8; index++) {
        labels.push_back(a.newLabel());
    }
    std::vector<bool> bound(labels.size(), false);
    static const uint16_t kOperators[] = { OP_ADD, OP_SUBTRACT, OP_MULTIPLY, OP_EQUAL, OP_NOT_EQUAL,
        OP_LESS_EQUAL, OP_GREATER_EQUAL, OP_LESS, OP_GREATER, OP_DIVIDE };
    static const uint16_t kSingles[] = { OP_POP, OP_DUP, OP_SWAP, OP_D_TO_A, OP_A_TO_D, OP_POP_BASE,
        OP_POP_TO_BASE, OP_PUSH_BASE, OP_SWAP_RETURN, OP_POP_RETURN, OP_FETCH, OP_STORE,
        OP_FETCH_GLOBAL, OP_STORE_GLOBAL, OP_IF, OP_WHILE, OP_JUMP, OP_CALL };
    auto smallInt = [&]() { return (int)(random() % 6) - 1; };
    auto label = [&]() { return labels[random() % labels.size()]; };

    a.entry();
    a.push(3).push(1).op(OP_SET_GLOBAL);
    a.call("main").op(OP_EXIT);
    a.beginProcedure("main");
    a.push(2).push(0).push(4);
    for (int step = 0; step < 60; step++) {
        if (random() % 6 == 0) {
            size_t which = random() % labels.size();
            if (!bound[which]) {
                a.bind(labels[which]);
                bound[which] = true;
            }
        }
        switch (random() % 10) {
            case 0:
                a.push(label()).push(smallInt()).op(OP_FETCH).push(smallInt() * 7);
                a.op(kOperators[random() % 9]).op(random() % 2 == 0 ? OP_IF : OP_WHILE);
                break;
            case 1:
                a.push(smallInt()).op(random() % 2 == 0 ? OP_FETCH : OP_FETCH_GLOBAL);
                a.push(smallInt()).op(kOperators[random() % 10]);
                a.push(smallInt()).op(random() % 2 == 0 ? OP_STORE : OP_STORE_GLOBAL);
                break;
            case 2:
                a.push(smallInt()).op(random() % 2 == 0 ? OP_FETCH : OP_FETCH_GLOBAL);
                break;
            case 3:
                a.push(smallInt()).op(random() % 2 == 0 ? OP_STORE : OP_STORE_GLOBAL);
                break;
            case 4:
                a.push(
                    random() % 3 == 0 ? IntAssembler::Arg(INT_MAX) : IntAssembler::Arg(smallInt()));
                a.op(kOperators[random() % 10]);
                break;
            case 5:
                a.op(OP_POP).jump(label());
                break;
            case 6:
                a.push(random() % 2 == 0 ? IntAssembler::Arg("s") : IntAssembler::Arg(0.5f));
                break;
            case 7:
                a.call("f", { smallInt() });
                break;
            case 8:
                a.op(kSingles[random() % (sizeof(kSingles) / sizeof(kSingles[0]))]);
                break;
            default:
                a.push(smallInt());
                break;
        }
    }
    for (size_t index = 0; index < labels.size(); index++) {
        if (!bound[index]) {
            a.bind(labels[index]);
        }
    }
    a.endProcedure();
    a.beginProcedure("f", 0, 1).push(0).op(OP_FETCH).push(1).op(OP_ADD).returnValue();
    return a.build();
}

// while (test) { body }, as a compiler emits it: the exit address stays on the stack through the
// body, and the back edge pops it and jumps to the test.
template <typename Test, typename Body> void whileLoop(IntAssembler &a, Test &&test, Body &&body)
{
    IntAssembler::Label top = a.here();
    IntAssembler::Label end = a.newLabel();
    a.push(end);
    test();
    a.op(OP_WHILE);
    body();
    a.op(OP_POP).jump(top);
    a.bind(end);
}

void fetchLocal(IntAssembler &a, int index)
{
    a.push(index).op(OP_FETCH);
}

// local = local + k, or with OP_SUBTRACT
void stepLocal(IntAssembler &a, int index, int k, uint16_t op = OP_ADD)
{
    a.push(index).op(OP_FETCH).push(k).op(op).push(index).op(OP_STORE);
}

// Globals, then main (which waits at its end, so that a run to the end shows its frame), then
// the other procedures.
std::vector<unsigned char> shapeProgram(std::initializer_list<IntAssembler::Arg> globals,
    const std::function<void(IntAssembler &)> &main,
    const std::function<void(IntAssembler &)> &procedures = {})
{
    IntAssembler a;
    a.entry().op(OP_SET_GLOBAL);
    for (const IntAssembler::Arg &global : globals) {
        a.push(global);
    }
    a.call("main").op(OP_EXIT);
    a.beginProcedure("main");
    main(a);
    a.push(1000000).op(OP_WAIT);
    a.endProcedure();
    if (procedures) {
        procedures(a);
    }
    return a.build();
}

// Globals g0, g1 and main's locals, given before the loop.
std::vector<unsigned char> loopProgram(std::initializer_list<IntAssembler::Arg> globals,
    std::initializer_list<IntAssembler::Arg> locals,
    const std::function<void(IntAssembler &)> &loop, int filler = 0)
{
    return shapeProgram(globals, [&](IntAssembler &a) {
        if (filler > 0) {
            a.push(filler).op(OP_TEST_FILL);
        }
        for (const IntAssembler::Arg &local : locals) {
            a.push(local);
        }
        loop(a);
    });
}

// The back edges of while loops run as one op with the loop's test: counters that are locals or
// globals, going up or down, an add that turns to float inside it, a counter in the slot of the
// popped exit address, tests on floats, a back edge without an increment, and stacks so full that
// the test's pushes reach the limit.
TEST_F(InterpreterTranslationTest, LoopBackEdgesMatchThePlainDecoder)
{
    struct Case {
        const char *name;
        std::vector<unsigned char> image;
    };

    // The locals come after the filler, so their indexes start there.
    auto countTo = [](int first, int bound) {
        return [first, bound](IntAssembler &a) {
            whileLoop(
                a,
                [&] {
                    fetchLocal(a, first);
                    a.push(bound).op(OP_LESS);
                },
                [&] { stepLocal(a, first, 1); });
        };
    };
    std::vector<Case> cases = {
        { "local up", loopProgram({}, { 0 }, countTo(0, 50)) },
        { "local down to a global",
            loopProgram({ -4 }, { 30 },
                [](IntAssembler &a) {
                    whileLoop(
                        a,
                        [&] {
                            fetchLocal(a, 0);
                            a.push(0).op(OP_FETCH_GLOBAL).op(OP_GREATER_EQUAL);
                        },
                        [&] { stepLocal(a, 0, 3, OP_SUBTRACT); });
                }) },
        { "global counter",
            loopProgram({ 0, 25 }, {},
                [](IntAssembler &a) {
                    whileLoop(
                        a,
                        [&] {
                            a.push(0).op(OP_FETCH_GLOBAL).push(1).op(OP_FETCH_GLOBAL).op(OP_LESS);
                        },
                        [&] {
                            a.push(0).op(OP_FETCH_GLOBAL).push(4).op(OP_ADD);
                            a.push(0).op(OP_STORE_GLOBAL);
                        });
                }) },
        { "add turns to float",
            loopProgram({}, { 0, INT_MAX - 8 },
                [](IntAssembler &a) {
                    whileLoop(
                        a,
                        [&] {
                            fetchLocal(a, 0);
                            a.push(4).op(OP_LESS);
                        },
                        [&] {
                            stepLocal(a, 0, 1);
                            stepLocal(a, 1, 2);
                        });
                }) },
        { "counter in the exit address's slot",
            loopProgram({}, { 0 },
                [](IntAssembler &a) {
                    whileLoop(
                        a,
                        [&] {
                            fetchLocal(a, 0);
                            a.push(10).op(OP_NOT_EQUAL);
                        },
                        [&] {
                            stepLocal(a, 0, 1);
                            stepLocal(a, 1, 5);
                        });
                }) },
        { "float counter",
            loopProgram({}, { 0.5f },
                [](IntAssembler &a) {
                    whileLoop(
                        a,
                        [&] {
                            fetchLocal(a, 0);
                            a.push(6).op(OP_LESS_EQUAL);
                        },
                        [&] { stepLocal(a, 0, 1); });
                }) },
        { "no increment",
            loopProgram({}, { 0, 0 },
                [](IntAssembler &a) {
                    whileLoop(
                        a, [&] { a.push(20).push(0).op(OP_FETCH).op(OP_GREATER); },
                        [&] {
                            stepLocal(a, 0, 1);
                            fetchLocal(a, 1);
                            fetchLocal(a, 0);
                            a.op(OP_SUBTRACT).push(1).op(OP_STORE);
                        });
                }) },
    };
    // The test needs three slots more than the loop's start: at the limit, and one short of it.
    for (int room = 1; room <= 2; room++) {
        int filler = PROGRAM_STACK_LIMIT - room - 1;  // the counter above it
        cases.push_back({ "full stack", loopProgram({}, { 0 }, countTo(filler, 4), filler) });
    }
    // A body that leaves a value, which the back edge pops instead of the exit address: the stack
    // grows by one a turn until it overflows inside a back edge.
    int filler = PROGRAM_STACK_LIMIT - 30;
    cases.push_back({ "growing stack",
        loopProgram(
            {}, { 0 },
            [filler](IntAssembler &a) {
                whileLoop(
                    a,
                    [&] {
                        fetchLocal(a, filler);
                        a.push(40).op(OP_LESS);
                    },
                    [&] {
                        a.push(7);
                        stepLocal(a, filler, 1);
                    });
            },
            filler) });
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        expectSameRuns(test.image, test.name, true);
        if (HasFatalFailure()) {
            return;
        }
    }
}

// Counted loops, whose back edge tests the variable it has just stepped: every comparison, with
// the bound a constant, a local or a global, on either side of it, and the counter a local or a
// global; then the edges of the int range and a bound that is the counter's own slot.
TEST_F(InterpreterTranslationTest, CountedLoopsMatchThePlainDecoder)
{
    struct Comparison {
        uint16_t op;
        uint16_t mirrored;  // the same test with the operands swapped
        int start;
        int bound;
        int step;
    };

    static const Comparison kComparisons[] = {
        { OP_LESS, OP_GREATER, 0, 10, 1 },
        { OP_LESS_EQUAL, OP_GREATER_EQUAL, 0, 10, 3 },
        { OP_NOT_EQUAL, OP_NOT_EQUAL, 0, 12, 3 },
        { OP_GREATER, OP_LESS, 20, 5, -2 },
        { OP_GREATER_EQUAL, OP_LESS_EQUAL, 20, 5, -3 },
        { OP_EQUAL, OP_EQUAL, 7, 7, 1 },
    };

    enum {
        BOUND_CONSTANT,
        BOUND_LOCAL,
        BOUND_GLOBAL
    };

    for (const Comparison &comparison : kComparisons) {
        for (int bound = BOUND_CONSTANT; bound <= BOUND_GLOBAL; bound++) {
            for (bool globalCounter : { false, true }) {
                for (bool counterRight : { false, true }) {
                    // The counter is local 0 or global 0; a bound variable is local 1 or global 1.
                    auto counter = [globalCounter](IntAssembler &a) {
                        a.push(0).op(globalCounter ? OP_FETCH_GLOBAL : OP_FETCH);
                    };
                    auto limit = [bound, &comparison](IntAssembler &a) {
                        if (bound == BOUND_CONSTANT) {
                            a.push(comparison.bound);
                        } else {
                            a.push(1).op(bound == BOUND_LOCAL ? OP_FETCH : OP_FETCH_GLOBAL);
                        }
                    };
                    // A negative step is an add of a negative constant or a subtraction.
                    int step = comparison.step;
                    uint16_t stepOp = step < 0 && step % 2 == 0 ? OP_SUBTRACT : OP_ADD;
                    int k = stepOp == OP_SUBTRACT ? -step : step;
                    auto loop = [&](IntAssembler &a) {
                        whileLoop(
                            a,
                            [&] {
                                if (counterRight) {
                                    limit(a);
                                    counter(a);
                                    a.op(comparison.mirrored);
                                } else {
                                    counter(a);
                                    limit(a);
                                    a.op(comparison.op);
                                }
                            },
                            [&] {
                                counter(a);
                                a.push(k).op(stepOp).push(0);
                                a.op(globalCounter ? OP_STORE_GLOBAL : OP_STORE);
                            });
                    };
                    std::string name = std::to_string(comparison.op) + " bound "
                        + std::to_string(bound) + (globalCounter ? " global" : " local")
                        + (counterRight ? " right" : " left");
                    std::vector<unsigned char> image =
                        loopProgram({ comparison.start, comparison.bound },
                            { comparison.start, comparison.bound }, loop);
                    SCOPED_TRACE(name);
                    expectSameRuns(image, name, true);
                    if (HasFatalFailure()) {
                        return;
                    }
                }
            }
        }
    }

    auto stepLoop = [](uint16_t test, int bound, int k, uint16_t stepOp) {
        return [=](IntAssembler &a) {
            whileLoop(
                a,
                [&] {
                    fetchLocal(a, 0);
                    a.push(bound).op(test);
                },
                [&] { stepLocal(a, 0, k, stepOp); });
        };
    };

    struct Case {
        const char *name;
        std::vector<unsigned char> image;
        bool toEnd;
    };

    std::vector<Case> cases = {
        // Sums that reach INT_MAX or pass INT_MIN turn to float inside the latch.
        { "add reaches INT_MAX",
            loopProgram({}, { INT_MAX - 7 }, stepLoop(OP_LESS, INT_MAX, 2, OP_ADD)), true },
        { "add passes INT_MIN",
            loopProgram({}, { INT_MIN + 5 }, stepLoop(OP_GREATER, INT_MIN, -2, OP_ADD)), true },
        // A subtraction wraps, from INT_MIN to the top of the range.
        { "subtract wraps",
            loopProgram({}, { INT_MIN + 3 }, stepLoop(OP_LESS_EQUAL, 0, 2, OP_SUBTRACT)), true },
        // Global 1 is local 0's slot (one global below the frame): the bound is the counter as
        // stepped, always equal, until the sum turns to float. It never ends; the slices bound it.
        { "bound in the counter's slot",
            loopProgram({ 0 }, { INT_MAX - 20 },
                [](IntAssembler &a) {
                    whileLoop(
                        a,
                        [&] {
                            fetchLocal(a, 0);
                            a.push(1).op(OP_FETCH_GLOBAL).op(OP_LESS_EQUAL);
                        },
                        [&] { stepLocal(a, 0, 1); });
                }),
            false },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        expectSameRuns(test.image, test.name, test.toEnd);
        if (HasFatalFailure()) {
            return;
        }
    }
}

// Calls as a compiler emits them, with the returns that find their way back without a look-up:
// leaf calls in a loop, nested calls, results, a callee that returns elsewhere than its caller
// said, and recursion until the return stack, or the value stack with arguments, is full.
TEST_F(InterpreterTranslationTest, CallsMatchThePlainDecoder)
{
    auto counted = [](IntAssembler &a, int turns, const std::function<void()> &body) {
        a.push(0);
        whileLoop(
            a,
            [&] {
                fetchLocal(a, 0);
                a.push(turns).op(OP_LESS);
            },
            [&] {
                body();
                stepLocal(a, 0, 1);
            });
    };
    auto program = [](const std::function<void(IntAssembler &)> &main,
                       const std::function<void(IntAssembler &)> &procedures) {
        IntAssembler a;
        a.entry().call("main").op(OP_EXIT);
        a.beginProcedure("main");
        main(a);
        a.push(1000000).op(OP_WAIT);
        a.endProcedure();
        procedures(a);
        return a.build();
    };

    struct Case {
        const char *name;
        std::vector<unsigned char> image;
    };

    std::vector<Case> cases = {
        { "leaf calls",
            program([&](IntAssembler &a) { counted(a, 30, [&] { a.call("f"); }); },
                [](IntAssembler &a) { a.beginProcedure("f").op(OP_TEST_MARK).endProcedure(); }) },
        { "nested calls",
            program([&](IntAssembler &a) { counted(a, 20, [&] { a.call("f"); }); },
                [](IntAssembler &a) {
                    a.beginProcedure("f").call("g").op(OP_TEST_MARK).call("g").endProcedure();
                    a.beginProcedure("g").op(OP_TEST_MARK).endProcedure();
                }) },
        { "results",
            program(
                [&](IntAssembler &a) {
                    a.push(1);
                    counted(a, 12, [&] {
                        a.call("twice", { IntAssembler::Arg(0) });
                        a.op(OP_POP);
                        fetchLocal(a, 1);
                        a.push(1).op(OP_ADD).push(1).op(OP_STORE);
                    });
                },
                [](IntAssembler &a) {
                    a.beginProcedure("twice", 0, 1)
                        .push(0)
                        .op(OP_FETCH)
                        .push(2)
                        .op(OP_MULTIPLY)
                        .returnValue();
                }) },
        { "recursion fills the return stack",
            program([](IntAssembler &a) { a.call("down"); },
                [](IntAssembler &a) { a.beginProcedure("down").call("down").endProcedure(); }) },
        { "recursion with arguments fills the value stack",
            program(
                [](IntAssembler &a) {
                    a.call("down", { 1, 2, 3 });
                },
                [](IntAssembler &a) {
                    a.beginProcedure("down", 0, 3).call("down", { 1, 2, 3 }).endProcedure();
                }) },
    };
    // Every other turn the callee takes its return address off and puts another in its place,
    // where global 1 counts the turns that came back that way.
    {
        IntAssembler a;
        IntAssembler::Label after = a.newLabel();
        IntAssembler::Label there = a.newLabel();
        a.entry().op(OP_SET_GLOBAL).push(0).push(0).call("main").op(OP_EXIT);
        a.beginProcedure("main");
        counted(a, 10, [&] {
            a.call("away");
            a.bind(after);
        });
        a.push(1000000).op(OP_WAIT);
        a.endProcedure();
        IntAssembler::Label normal = a.newLabel();
        a.beginProcedure("away");
        a.push(1).push(0).op(OP_FETCH_GLOBAL).op(OP_SUBTRACT).push(0).op(OP_STORE_GLOBAL);
        a.push(normal).push(0).op(OP_FETCH_GLOBAL).op(OP_IF);
        a.op(OP_A_TO_D).op(OP_A_TO_D).op(OP_POP).push(there).op(OP_D_TO_A).op(OP_D_TO_A);
        a.bind(normal).endProcedure();
        a.bind(there);
        a.push(1).op(OP_FETCH_GLOBAL).push(1).op(OP_ADD).push(1).op(OP_STORE_GLOBAL);
        a.jump(after);
        cases.push_back({ "return elsewhere", a.build() });
    }
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        expectSameRuns(test.image, test.name);
        if (HasFatalFailure()) {
            return;
        }
    }
}

// while (test) { body } with the exit address pushed once before the loop: the test's while
// leaves it on the stack for the next turn, and the back edge is a plain jump.
template <typename Test, typename Body>
void whileLoopExitOnce(IntAssembler &a, Test &&test, Body &&body)
{
    IntAssembler::Label end = a.newLabel();
    a.push(end);
    IntAssembler::Label top = a.here();
    test();
    a.op(OP_WHILE);
    body();
    a.jump(top);
    a.bind(end);
}

// A call of a local procedure with the given pushes as its arguments.
void callWith(IntAssembler &a, const std::string &name, int count,
    const std::function<void()> &arguments, bool save = true)
{
    IntAssembler::Label back = a.newLabel();
    if (save) {
        a.push(back).op(OP_D_TO_A);
    }
    arguments();
    a.push(count).pushProcedure(name).op(OP_CALL);
    a.bind(back);
}

// The shapes that scripts take beyond the compiler's usual ones: loops whose exit address is
// pushed once, branches whose address was pushed well before the test, calls that push their
// arguments from variables and constants, and returns of operands and expressions, each with the
// hostile forms that must fail as the plain decoder fails: addresses and arguments of the wrong
// type, stacks that underflow, frames that reach above the stack, jumps into the middle of a
// fused sequence and the full stack.
TEST_F(InterpreterTranslationTest, ScriptShapesMatchThePlainDecoder)
{
    struct Case {
        const char *name;
        std::vector<unsigned char> image;
    };

    auto lessThan = [](IntAssembler &a, int local, int bound) {
        return [&a, local, bound] {
            fetchLocal(a, local);
            a.push(bound).op(OP_LESS);
        };
    };
    auto returning = [](const char *name, int arguments,
                         const std::function<void(IntAssembler &)> &value) {
        return [=](IntAssembler &a) {
            a.beginProcedure(name, 0, arguments);
            value(a);
            a.returnValue();
        };
    };
    auto sumOfArguments = returning("f", 3, [](IntAssembler &a) {
        fetchLocal(a, 0);
        fetchLocal(a, 1);
        a.op(OP_ADD);
        fetchLocal(a, 2);
        a.op(OP_ADD);
    });

    std::vector<Case> cases = {
        { "exit once, local counter",
            shapeProgram({},
                [&](IntAssembler &a) {
                    a.push(0);
                    whileLoopExitOnce(a, lessThan(a, 0, 30), [&] { stepLocal(a, 0, 1); });
                }) },
        { "exit once, global counter against a local bound on the right",
            shapeProgram({ 0 },
                [&](IntAssembler &a) {
                    a.push(17);
                    whileLoopExitOnce(
                        a,
                        [&] { a.push(0).op(OP_FETCH).push(0).op(OP_FETCH_GLOBAL).op(OP_GREATER); },
                        [&] {
                            a.push(0).op(OP_FETCH_GLOBAL).push(3).op(OP_ADD).push(0);
                            a.op(OP_STORE_GLOBAL);
                        });
                }) },
        { "exit once, a test without an increment",
            shapeProgram({},
                [&](IntAssembler &a) {
                    a.push(0).push(0);
                    whileLoopExitOnce(a, lessThan(a, 1, 12), [&] {
                        stepLocal(a, 1, 1);
                        a.op(OP_TEST_MARK);
                    });
                }) },
        { "exit once, the counter in the exit address's slot",
            shapeProgram({},
                [&](IntAssembler &a) {
                    whileLoopExitOnce(a, lessThan(a, 0, 9000), [&] { stepLocal(a, 0, 1); });
                }) },
        { "exit once, a body that leaves a value on the exit address",
            shapeProgram({},
                [&](IntAssembler &a) {
                    a.push(0);
                    whileLoopExitOnce(a, lessThan(a, 0, 6), [&] {
                        stepLocal(a, 0, 1);
                        a.push(0);
                    });
                }) },
        { "exit once, the counter turns to float",
            shapeProgram({},
                [&](IntAssembler &a) {
                    a.push(INT_MAX - 6);
                    whileLoopExitOnce(
                        a, [&] { a.push(0).op(OP_FETCH).push(INT_MAX).op(OP_LESS_EQUAL); },
                        [&] { stepLocal(a, 0, 2); });
                }) },
        { "an if whose address was pushed before other work",
            shapeProgram({},
                [&](IntAssembler &a) {
                    IntAssembler::Label skip = a.newLabel();
                    a.push(4).push(skip).push(9).op(OP_POP);
                    fetchLocal(a, 0);
                    a.push(4).op(OP_EQUAL).op(OP_IF);
                    a.op(OP_TEST_MARK);
                    a.bind(skip);
                    a.push(skip);
                    fetchLocal(a, 0);
                    a.push(4).op(OP_NOT_EQUAL).op(OP_IF);
                    a.op(OP_TEST_MARK);
                }) },
        { "an if taken to a string address",
            shapeProgram({},
                [&](IntAssembler &a) {
                    a.push("there").push(1).push(2).op(OP_GREATER).op(OP_IF);
                }) },
        { "a while and an if on an empty stack",
            [] {
                IntAssembler a;
                a.entry().push(1).push(0).op(OP_LESS).op(OP_WHILE).op(OP_EXIT);
                return a.build();
            }() },
        { "calls with arguments from locals, globals and constants",
            shapeProgram(
                { 100 },
                [&](IntAssembler &a) {
                    a.push(0).push(0);
                    whileLoop(a, lessThan(a, 0, 15), [&] {
                        callWith(a, "f", 3, [&] {
                            fetchLocal(a, 0);
                            a.push(0).op(OP_FETCH_GLOBAL);
                            a.push(7);
                        });
                        a.push(1).op(OP_STORE);
                        callWith(a, "g", 1, [&] { fetchLocal(a, 1); });
                        a.op(OP_POP);
                        callWith(a, "h", 2, [&] { a.push(3).push(4); });
                        a.op(OP_POP);
                        stepLocal(a, 0, 1);
                    });
                },
                [&](IntAssembler &a) {
                    sumOfArguments(a);
                    returning("g", 1, [](IntAssembler &a) { fetchLocal(a, 0); })(a);
                    returning("h", 2, [](IntAssembler &a) {
                        fetchLocal(a, 0);
                        fetchLocal(a, 1);
                        a.op(OP_MULTIPLY);
                    })(a);
                }) },
        { "arguments and results that are not ints",
            shapeProgram(
                { 1.5f },
                [&](IntAssembler &a) {
                    a.push("text");
                    callWith(a, "f", 3, [&] {
                        fetchLocal(a, 0);
                        a.push(0).op(OP_FETCH_GLOBAL);
                        a.push(2);
                    });
                    callWith(a, "g", 1, [&] { a.push(0).op(OP_FETCH_GLOBAL); });
                    callWith(a, "k", 0, [] {});
                    a.op(OP_ADD);
                },
                [&](IntAssembler &a) {
                    sumOfArguments(a);
                    returning("g", 1, [](IntAssembler &a) { fetchLocal(a, 0); })(a);
                    returning("k", 0, [](IntAssembler &a) { a.push(INT_MAX).push(1).op(OP_ADD); })(
                        a);
                }) },
        { "an argument read from outside the stack",
            shapeProgram(
                {},
                [&](IntAssembler &a) {
                    callWith(a, "f", 2, [&] {
                        a.push(1);
                        fetchLocal(a, 40);
                    });
                },
                sumOfArguments) },
        // The slots above the top hold old values: a fused read there would find them.
        { "arguments that read the ones pushed before them, and above the top",
            shapeProgram(
                {},
                [&](IntAssembler &a) {
                    a.push(0).push(55).push(66).op(OP_POP).op(OP_POP);
                    callWith(a, "f", 3, [&] {
                        a.push(7);
                        fetchLocal(a, 1);
                        fetchLocal(a, 2);
                    });
                    // The first reads above the top: an error.
                    a.op(OP_POP).push(55).op(OP_POP);
                    callWith(a, "f", 3, [&] {
                        fetchLocal(a, 1);
                        a.push(7).push(8);
                    });
                },
                sumOfArguments) },
        { "a count that is not the number of arguments",
            shapeProgram(
                {},
                [&](IntAssembler &a) {
                    a.push(5).push(6);
                    callWith(a, "f", 1, [&] {
                        a.push(1);
                        fetchLocal(a, 1);
                    });
                },
                sumOfArguments) },
        { "a call by a bad index and of an imported procedure",
            [&] {
                IntAssembler a;
                a.entry().op(OP_SET_GLOBAL);
                a.call("main").op(OP_EXIT);
                a.beginProcedure("main");
                callWith(a, "imported", 1, [&] { a.push(1); });
                a.op(OP_TEST_MARK);
                IntAssembler::Label back = a.newLabel();
                a.push(back).op(OP_D_TO_A).push(2).push(0).push(99).op(OP_CALL);
                a.bind(back);
                a.endProcedure();
                a.beginProcedure("imported", PROCEDURE_FLAG_IMPORTED, 1).endProcedure();
                return a.build();
            }() },
        { "a return whose frame reaches above the stack",
            shapeProgram(
                {}, [&](IntAssembler &a) { callWith(a, "f", 1, [&] { a.push(3); }); },
                [](IntAssembler &a) {
                    a.beginProcedure("f", 0, 1).op(OP_POP).op(OP_POP);
                    fetchLocal(a, 0);
                    a.returnValue();
                }) },
        { "a return of a value on an empty return stack",
            [] {
                IntAssembler a;
                a.entry().push(0).op(OP_PUSH_BASE).push(7);
                a.returnValue();
                return a.build();
            }() },
        { "recursion with an argument and a result",
            shapeProgram(
                {}, [&](IntAssembler &a) { callWith(a, "fib", 1, [&] { a.push(9); }); },
                [](IntAssembler &a) {
                    IntAssembler::Label recurse = a.newLabel();
                    a.beginProcedure("fib", 0, 1);
                    a.push(recurse);
                    fetchLocal(a, 0);
                    a.push(2).op(OP_LESS).op(OP_IF);
                    fetchLocal(a, 0);
                    a.returnValue();
                    a.bind(recurse);
                    for (int k = 1; k <= 2; k++) {
                        callWith(a, "fib", 1, [&] {
                            fetchLocal(a, 0);
                            a.push(k).op(OP_SUBTRACT);
                        });
                    }
                    a.op(OP_ADD).returnValue();
                }) },
        { "recursion with three arguments fills the value stack",
            shapeProgram(
                {},
                [&](IntAssembler &a) {
                    callWith(a, "down", 3, [&] { a.push(1).push(2).push(3); });
                },
                [](IntAssembler &a) {
                    a.beginProcedure("down", 0, 3);
                    callWith(a, "down", 3, [&] {
                        fetchLocal(a, 2);
                        fetchLocal(a, 0);
                        a.push(3);
                    });
                    a.endProcedure();
                }) },
        // A returned value stored by the instruction after the call: into locals and globals,
        // over a string that holds a reference, and values that the store cannot take fast.
        { "results stored into variables",
            shapeProgram(
                { 0, 2.5f },
                [&](IntAssembler &a) {
                    a.push(0).push(0).push("ab").push("cd").op(OP_ADD);  // i, x, a string
                    whileLoop(a, lessThan(a, 0, 12), [&] {
                        callWith(a, "g", 1, [&] { fetchLocal(a, 0); });
                        a.push(1).op(OP_STORE);
                        callWith(a, "g", 1, [&] { fetchLocal(a, 1); });
                        a.push(0).op(OP_STORE_GLOBAL);
                        callWith(a, "g", 1, [&] { a.push(1).op(OP_FETCH_GLOBAL); });
                        a.push(2).op(OP_STORE);
                        callWith(a, "k", 0, [] {});
                        a.push(1).op(OP_STORE);
                        stepLocal(a, 0, 1);
                    });
                    // A value with a string reference, then a store over one.
                    a.push("ef").push("gh").op(OP_ADD);
                    callWith(a, "g", 1, [&] { fetchLocal(a, 3); });
                    a.push(1).op(OP_STORE);
                    callWith(a, "g", 1, [&] { a.push(4); });
                    a.push(1).op(OP_STORE);
                },
                [](IntAssembler &a) {
                    a.beginProcedure("g", 0, 1);
                    fetchLocal(a, 0);
                    a.returnValue();
                    a.beginProcedure("k", 0, 0).push(1.5f).returnValue();
                }) },
    };
    // Returns of the top two values combined: ints, a sum that turns to float, a float operand, a
    // comparison, and an operand below the frame.
    cases.push_back({ "returns of two values combined",
        shapeProgram(
            {},
            [&](IntAssembler &a) {
                a.push(0);
                for (const char *name : { "sum", "over", "float", "less" }) {
                    callWith(a, name, 1, [&] { a.push(7); });
                    a.push(0).op(OP_STORE);
                    a.op(OP_TEST_MARK);
                }
                a.push(7);
                callWith(a, "below", 1, [&] { a.push(8); });
            },
            [](IntAssembler &a) {
                auto combined = [&a](const char *name, const IntAssembler::Arg &left,
                                    const IntAssembler::Arg &right, uint16_t op) {
                    a.beginProcedure(name, 0, 1);
                    a.push(left);
                    a.push(right);
                    a.op(op).returnValue();
                };
                combined("sum", 5, 6, OP_ADD);
                combined("over", INT_MAX, 1, OP_ADD);
                combined("float", 1.5f, 2, OP_MULTIPLY);
                combined("less", 2, 3, OP_LESS);
                // One operand in the frame, the other below it.
                a.beginProcedure("below", 0, 1).op(OP_SUBTRACT).returnValue();
            }) });
    // Stores after a return whose variable lies in the caller's frame at one call and past it at
    // the next (the slot the value came back in, and beyond), or before the stack: h's frame holds
    // its three arguments above 30 values, then two at the bottom (the first returns to a call
    // site link the store there).
    for (int index : { -31, -30, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8 }) {
        for (uint16_t store : { OP_STORE, OP_STORE_GLOBAL }) {
            cases.push_back({ "a result stored outside the stack",
                shapeProgram(
                    { 0 },
                    [&](IntAssembler &a) {
                        a.push(30).op(OP_TEST_FILL);
                        for (int turn = 0; turn < 3; turn++) {
                            callWith(a, "h", 3, [&] { a.push(1).push(2).push(3); });
                            a.op(OP_TEST_MARK);
                        }
                        for (int filler = 0; filler < 30; filler++) {
                            a.op(OP_POP);
                        }
                        callWith(a, "h", 2, [&] { a.push(1).push(2); });
                    },
                    [&](IntAssembler &a) {
                        a.beginProcedure("h", 0, 0);
                        callWith(a, "g", 1, [&] { fetchLocal(a, 0); });
                        a.push(index).op(store);
                        a.endProcedure();
                        a.beginProcedure("g", 0, 1);
                        fetchLocal(a, 0);
                        a.returnValue();
                    }) });
        }
    }
    // Arguments that are expressions, as in f(n - 1): of locals, globals and constants, sums that
    // turn to float, operands that are not ints, a comparison, and an operand above the stack's
    // top.
    cases.push_back({ "arguments that are expressions",
        shapeProgram(
            { 4 },
            [&](IntAssembler &a) {
                a.push(5).push(INT_MAX).push(1.5f).push(0);
                auto callAndStore = [&](const std::function<void()> &argument, int local) {
                    callWith(a, "g", 1, argument);
                    a.push(local).op(OP_STORE);
                };
                callAndStore(
                    [&] {
                        fetchLocal(a, 0);
                        a.push(3).op(OP_SUBTRACT);
                    },
                    3);
                callAndStore(
                    [&] {
                        fetchLocal(a, 3);
                        a.push(0).op(OP_FETCH_GLOBAL).op(OP_MULTIPLY);
                    },
                    3);
                callAndStore(
                    [&] {
                        fetchLocal(a, 1);
                        a.push(1).op(OP_ADD);
                    },
                    3);
                callAndStore(
                    [&] {
                        fetchLocal(a, 2);
                        a.push(2).op(OP_MULTIPLY);
                    },
                    3);
                callAndStore([&] { a.push(2).push(3).op(OP_LESS); }, 0);
                callAndStore(
                    [&] {
                        fetchLocal(a, 0);
                        fetchLocal(a, 3);
                        a.op(OP_ADD);
                    },
                    0);
                // Above the top, where an old value lies.
                a.push(66).op(OP_POP);
                callAndStore(
                    [&] {
                        fetchLocal(a, 4);
                        a.push(1).op(OP_ADD);
                    },
                    0);
            },
            [](IntAssembler &a) {
                a.beginProcedure("g", 0, 1);
                fetchLocal(a, 0);
                a.returnValue();
            }) });
    // Jumps to the store after a call and into an expression argument.
    {
        IntAssembler a;
        IntAssembler::Label inExpression = a.newLabel();
        IntAssembler::Label back = a.newLabel();
        IntAssembler::Label after = a.newLabel();
        a.entry().op(OP_SET_GLOBAL).push(0);
        a.call("main").op(OP_EXIT);
        a.beginProcedure("main");
        a.push(0).push(0);
        whileLoop(a, lessThan(a, 0, 6), [&] {
            a.push(back).op(OP_D_TO_A);
            fetchLocal(a, 0);
            a.bind(inExpression);
            a.push(2).op(OP_SUBTRACT);
            a.push(1).pushProcedure("g").op(OP_CALL);
            a.bind(back);
            a.push(1).op(OP_STORE);
            stepLocal(a, 0, 1);
        });
        // Once: to the store with a value and an exit address of our own.
        a.push(after).push(0).op(OP_FETCH_GLOBAL).push(0).op(OP_EQUAL).op(OP_IF);
        a.push(1).push(0).op(OP_STORE_GLOBAL);
        a.push(0).push(0).op(OP_STORE);
        a.push(after).push(77);
        a.jump(back);
        a.bind(after);
        IntAssembler::Label back2 = a.newLabel();
        a.push(back2).op(OP_D_TO_A).push(50);
        a.jump(inExpression);
        a.bind(back2);
        a.push(1).op(OP_STORE);
        a.op(OP_TEST_MARK);
        a.endProcedure();
        a.beginProcedure("g", 0, 1);
        fetchLocal(a, 0);
        a.returnValue();
        cases.push_back({ "jumps to a result's store and into an expression argument", a.build() });
    }
    // s = s + a[j] over locals read by computed index, the index running past the array into
    // s, j and the stack's top and beyond, and indexes and elements that are not ints.
    for (const IntAssembler::Arg &element :
        { IntAssembler::Arg(4), IntAssembler::Arg(0.5f), IntAssembler::Arg("x") }) {
        for (const IntAssembler::Arg &start :
            { IntAssembler::Arg(0), IntAssembler::Arg(-2), IntAssembler::Arg(1.0f) }) {
            cases.push_back({ "a loop over an array",
                loopProgram({}, { 3, element, 5, 0, start }, [&](IntAssembler &a) {
                    whileLoop(a, lessThan(a, 4, 9), [&] {
                        fetchLocal(a, 3);
                        fetchLocal(a, 4);
                        a.op(OP_FETCH).op(OP_ADD);
                        a.push(3).op(OP_STORE);
                        stepLocal(a, 4, 1);
                    });
                }) });
        }
    }
    // Exit addresses that a while cannot take.
    for (const IntAssembler::Arg &exit : { IntAssembler::Arg(2.5f), IntAssembler::Arg("away") }) {
        cases.push_back({ "exit once, an exit address that is not an int",
            shapeProgram({}, [&](IntAssembler &a) {
                a.push(0).push(exit);
                IntAssembler::Label top = a.here();
                lessThan(a, 0, 5)();
                a.op(OP_WHILE);
                stepLocal(a, 0, 1);
                a.jump(top);
            }) });
    }
    // Jumps into the middle of a loop's test, of a call's argument pushes and of a return.
    {
        IntAssembler a;
        IntAssembler::Label inTest = a.newLabel();
        IntAssembler::Label inArguments = a.newLabel();
        IntAssembler::Label inReturn = a.newLabel();
        IntAssembler::Label after = a.newLabel();
        a.entry().op(OP_SET_GLOBAL).push(0).push(10);
        a.call("main").op(OP_EXIT);
        a.beginProcedure("main");
        a.push(0);
        whileLoopExitOnce(
            a,
            [&] {
                fetchLocal(a, 0);
                a.bind(inTest);
                a.push(4).op(OP_LESS);
            },
            [&] {
                stepLocal(a, 0, 1);
                callWith(a, "f", 3, [&] {
                    fetchLocal(a, 0);
                    a.bind(inArguments);
                    a.push(0).op(OP_FETCH_GLOBAL);
                    a.push(1);
                });
                a.op(OP_POP);
            });
        // Once: into the test with an exit address and a left operand of our own.
        a.push(after).push(0).op(OP_FETCH_GLOBAL).push(0).op(OP_EQUAL).op(OP_IF);
        a.push(1).push(0).op(OP_STORE_GLOBAL);
        a.push(after).push(0);
        a.jump(inTest);
        a.bind(after);
        IntAssembler::Label back = a.newLabel();
        a.push(back).op(OP_D_TO_A).push(5);
        a.jump(inArguments);
        a.bind(back);
        a.push(6);
        a.jump(inReturn);
        a.endProcedure();
        sumOfArguments(a);
        a.beginProcedure("r", 0, 0);
        a.push(0).op(OP_FETCH_GLOBAL);
        a.bind(inReturn);
        a.push(1).op(OP_FETCH_GLOBAL).op(OP_ADD);
        a.returnValue();
        cases.push_back({ "jumps into fused sequences", a.build() });
    }
    // Calls with three arguments where the value stack has room for two, one, or none of them.
    for (int room = 0; room <= 3; room++) {
        int filler = PROGRAM_STACK_LIMIT - 3 - room;
        cases.push_back({ "a call at the stack's limit",
            shapeProgram(
                {},
                [&](IntAssembler &a) {
                    a.push(filler).op(OP_TEST_FILL);
                    callWith(a, "f", 3, [&] {
                        fetchLocal(a, 0);
                        a.push(1).push(2);
                    });
                },
                sumOfArguments) });
    }
    // Calls of bodies that only take their frame and return, which the call runs whole once it
    // knows the body: values from the frame, constants, globals and expressions with the changing
    // operand on either side, none, with counts that take more of the stack than the arguments,
    // fewer of them, none, or a frame above the top; each result once stored and once left on
    // the stack. A call runs whole, its result's store with it, by its third turn, so the second
    // turn's end turns the frame, the argument, the global and the store's variable into values
    // that the parts must take.
    auto onlyReturns = [](IntAssembler &a) {
        a.beginProcedure("first", 0, 1);
        fetchLocal(a, 0);
        a.returnValue();
        a.beginProcedure("second", 0, 1);
        fetchLocal(a, 1);
        a.returnValue();
        a.beginProcedure("seven", 0, 1).push(7).returnValue();
        a.beginProcedure("global", 0, 1).push(0).op(OP_FETCH_GLOBAL).returnValue();
        a.beginProcedure("sum", 0, 1);
        fetchLocal(a, 0);
        fetchLocal(a, 1);
        a.op(OP_ADD).returnValue();
        a.beginProcedure("difference", 0, 1);
        fetchLocal(a, 1);
        fetchLocal(a, 0);
        a.op(OP_SUBTRACT).returnValue();
        a.beginProcedure("none", 0, 1).endProcedure();
    };
    for (const char *callee :
        { "first", "second", "seven", "global", "sum", "difference", "none" }) {
        for (auto [count, arguments] : std::vector<std::pair<int, int>> {
                 { 1, 1 }, { 2, 1 }, { 0, 1 }, { -1, 1 }, { 2, 3 }, { 1, 2 }, { 3, 3 } }) {
            cases.push_back({ "a call of a body that only returns",
                shapeProgram(
                    { 40 },
                    [&](IntAssembler &a) {
                        a.push(0).push(6).push(0).push(0);  // turn, argument, result, below
                        auto call = [&] {
                            // What a count above the arguments takes into the frame.
                            for (int below = arguments; below < count; below++) {
                                fetchLocal(a, 3);
                            }
                            callWith(a, callee, count, [&] {
                                fetchLocal(a, 1);
                                for (int argument = 1; argument < arguments; argument++) {
                                    a.push(10 + argument);
                                }
                            });
                        };
                        whileLoop(a, lessThan(a, 0, 4), [&] {
                            call();
                            a.push(2).op(OP_STORE);
                            IntAssembler::Label later = a.newLabel();
                            a.push(later);
                            fetchLocal(a, 0);
                            a.push(1).op(OP_EQUAL).op(OP_IF);
                            a.push("ab").push("cd").op(OP_ADD).push(2).op(OP_STORE);
                            a.push("ef").push("gh").op(OP_ADD).push(3).op(OP_STORE);
                            a.push(1.5f).push(1).op(OP_STORE);
                            a.push(2.5f).push(0).op(OP_STORE_GLOBAL);
                            a.bind(later);
                            call();
                            a.op(OP_TEST_MARK).op(OP_POP);
                            stepLocal(a, 0, 1);
                        });
                    },
                    onlyReturns) });
        }
    }
    // The same without the call saving its own return address: one pushed before it, and one
    // that is not an int.
    for (const char *callee : { "first", "none" }) {
        for (bool intAddress : { true, false }) {
            cases.push_back({ "a call of a body that only returns, the address pushed apart",
                shapeProgram(
                    {},
                    [&](IntAssembler &a) {
                        a.push(0);
                        whileLoop(a, lessThan(a, 0, 3), [&] {
                            IntAssembler::Label after = a.newLabel();
                            a.push(intAddress ? IntAssembler::Arg(after) : IntAssembler::Arg(2.5f));
                            a.op(OP_D_TO_A).op(OP_TEST_MARK);
                            callWith(
                                a, callee, 1, [&] { fetchLocal(a, 0); }, false);
                            a.bind(after);
                            a.op(OP_TEST_MARK);
                            stepLocal(a, 0, 1);
                        });
                    },
                    onlyReturns) });
        }
        IntAssembler a;
        a.entry().push(4).push(1).pushProcedure(callee).op(OP_CALL).op(OP_EXIT);
        onlyReturns(a);
        cases.push_back(
            { "a call of a body that only returns, on an empty return stack", a.build() });
    }
    // Recursion whose every level first stores a call's result, until the return stack is full:
    // at the limit the return's own push of the value fails, at one less the call's. An
    // address more on the return stack shifts which. The return stack is grown to its greatest
    // size first, so that no push grows it on the way.
    for (int extra = 0; extra <= 1; extra++) {
        cases.push_back({ "calls of bodies that only return, at the return stack's limit",
            shapeProgram(
                {},
                [&](IntAssembler &a) {
                    a.push(0);
                    // main's call left two addresses; the last push grows it.
                    whileLoop(a, lessThan(a, 0, PROGRAM_STACK_LIMIT - 1), [&] {
                        a.push(0).op(OP_D_TO_A);
                        stepLocal(a, 0, 1);
                    });
                    whileLoop(a, lessThan(a, 0, 2 * PROGRAM_STACK_LIMIT - 2 - extra), [&] {
                        a.op(OP_POP_ADDRESS);
                        stepLocal(a, 0, 1);
                    });
                    a.call("down");
                },
                [&](IntAssembler &a) {
                    a.beginProcedure("down", 0, 0);
                    a.push(0);
                    callWith(a, "seven", 1, [&] { a.push(1); });
                    a.push(0).op(OP_STORE);
                    a.call("down").endProcedure();
                    onlyReturns(a);
                }) });
    }
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Some never stop (a bad exit address sends them back to the head): slices bound them.
        expectSameRuns(test.image, test.name);
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST_F(InterpreterTranslationTest, CompilerShapedCodeMatchesThePlainDecoder)
{
    expectSameRuns(compilerShapedProgram(), "compiler-shaped");
}

TEST_F(InterpreterTranslationTest, RandomCodeMatchesThePlainDecoder)
{
    for (uint32_t seed = 1; seed <= 300; seed++) {
        SCOPED_TRACE(seed);
        expectSameRuns(randomProgram(seed), "random " + std::to_string(seed));
        if (HasFatalFailure()) {
            return;
        }
    }
}

// Straight-line code longer than one translation run: the run ends and the code goes on.
TEST_F(InterpreterTranslationTest, LongStraightCodeMatchesThePlainDecoder)
{
    IntAssembler a;
    a.entry().call("main").op(OP_EXIT);
    a.beginProcedure("main");
    for (int index = 0; index < 40; index++) {
        a.push(index).push("Hey").push(-1).op(OP_POP).op(OP_POP).op(OP_POP).op(OP_TEST_MARK);
    }
    a.endProcedure();
    expectSameRuns(a.build(), "straight");

    gMarks = 0;
    Program *program = a.load("straight.int");
    ASSERT_NE(program, nullptr);
    _interpret(program, -1);
    EXPECT_EQ(gMarks, 40);
    programFree(program);
}

TEST_F(InterpreterTranslationTest, FuzzCorpusProgramsMatchThePlainDecoder)
{
    std::filesystem::path folder = std::filesystem::path(ASHVALE_FUZZ_CORPUS_DIR) / "interpreter";
    int programs = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::vector<unsigned char> image(
            (std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        expectSameRuns(image, entry.path().filename().string());
        programs++;
    }
    EXPECT_GT(programs, 0);
}

TEST_F(InterpreterTranslationTest, SlicesEndInsideFusedGroupsAndJumpsLandInsideThem)
{
    // push 0, fetch, push 1, add, push 0, store: one group of six.
    IntAssembler a;
    IntAssembler::Label middle = a.newLabel();
    a.entry().push(10);
    IntAssembler::Label group = a.here();
    a.push(0).op(OP_FETCH).push(1);
    a.bind(middle);
    a.op(OP_ADD).push(0).op(OP_STORE);
    a.op(OP_EXIT);
    std::vector<unsigned char> image = a.build();

    Program *program = programCreateFromMemory("group.int", image.data(), (int)image.size());
    ASSERT_NE(program, nullptr);
    program->frameBase = 0;
    _interpret(program, 3);  // the head's jump, then to the group's start
    ASSERT_EQ(program->instructionPointer, a.address(group));
    _interpret(program, 3);  // half of it
    EXPECT_EQ(program->instructionPointer, a.address(middle));
    ASSERT_EQ(program->stack.count, 3);
    EXPECT_EQ(program->stack.values[2].integerValue, 1);
    _interpret(program, 3);
    EXPECT_EQ(program->stack.count, 1);
    EXPECT_EQ(program->stack.values[0].integerValue, 11);

    // Straight into the middle: the add finds the two values there.
    program->instructionPointer = a.address(middle);
    program->stack.count = 0;
    programStackPushInteger(program, 4);
    programStackPushInteger(program, 5);
    _interpret(program, 1);
    ASSERT_EQ(program->stack.count, 1);
    EXPECT_EQ(program->stack.values[0].integerValue, 9);
    programFree(program);
}

TEST_F(InterpreterTranslationTest, AHandlerReplacedWhileTheProgramRunsTakesEffectAtOnce)
{
    // The same fused add runs before and after the handler changes.
    IntAssembler a;
    IntAssembler::Label top = a.here();
    a.push(0).op(OP_FETCH).push(1).op(OP_ADD).push(0).op(OP_STORE);
    a.op(OP_TEST_SWAP_HANDLER).jump(top);
    std::vector<unsigned char> image = a.build();

    Program *program = programCreateFromMemory("swap.int", image.data(), (int)image.size());
    ASSERT_NE(program, nullptr);
    programStackPushInteger(program, 10);
    program->frameBase = 0;
    _interpret(program, 2 + 6);  // the head's jump, the group
    EXPECT_EQ(program->stack.values[0].integerValue, 11);
    _interpret(program, 1 + 2 + 6);  // the swap, the jump back, the group again
    EXPECT_EQ(program->stack.values[0].integerValue, 10);
    programFree(program);
}

// Calls keep where a procedure's body is and that they may enter it: rewriting its body, then its
// flags, between slices must reach them, also a call that stores what a body that only returns
// gives back.
TEST_F(InterpreterTranslationTest, CallsFollowProcedureTableRewrites)
{
    std::vector<std::vector<unsigned char>> images;
    {
        IntAssembler a;
        a.entry();
        IntAssembler::Label top = a.here();
        a.call("p").jump(top);
        a.beginProcedure("p").op(OP_TEST_MARK).endProcedure();
        a.beginProcedure("q").op(OP_TEST_MARK).op(OP_TEST_MARK).endProcedure();
        images.push_back(a.build());
    }
    {
        IntAssembler a;
        a.entry().op(OP_SET_GLOBAL).push(0);
        IntAssembler::Label top = a.here();
        callWith(a, "p", 1, [&] { a.push(5); });
        a.push(0).op(OP_STORE_GLOBAL).op(OP_TEST_MARK).jump(top);
        a.beginProcedure("p", 0, 1);
        fetchLocal(a, 0);
        a.returnValue();
        a.beginProcedure("q", 0, 1);
        fetchLocal(a, 0);
        a.push(2).op(OP_MULTIPLY).returnValue();
        images.push_back(a.build());
    }

    auto run = [&](const std::vector<unsigned char> &image, bool reference) {
        interpreterSetReferenceDispatch(reference);
        gMarks = 0;
        std::vector<std::string> states;
        Program *program = programCreateFromMemory("calls.int", image.data(), (int)image.size());
        int p = programFindProcedure(program, "p");
        int q = programFindProcedure(program, "q");
        for (int slice = 0; slice < 90 && !program->exited; slice++) {
            if (slice == 30) {
                uint32_t body = programProcedureGetField(program, q, PROCEDURE_FIELD_BODY);
                programProcedureSetField(program, p, PROCEDURE_FIELD_BODY, body);
            }
            if (slice == 60) {
                programProcedureSetField(
                    program, p, PROCEDURE_FIELD_FLAGS, PROCEDURE_FLAG_IMPORTED);
            }
            // Slices long enough for a whole call with its store, and short ones.
            _interpret(program, slice % 37 + 1);
            states.push_back(describe(program) + " marks=" + std::to_string(gMarks));
        }
        programFree(program);
        interpreterSetReferenceDispatch(false);
        return states;
    };
    for (size_t index = 0; index < images.size(); index++) {
        SCOPED_TRACE(index);
        std::vector<std::string> reference = run(images[index], true);
        std::vector<std::string> translated = run(images[index], false);
        ASSERT_EQ(reference.size(), translated.size());
        for (size_t slice = 0; slice < reference.size(); slice++) {
            ASSERT_EQ(reference[slice], translated[slice]) << "slice " << slice;
        }
    }
}

TEST_F(InterpreterTranslationTest, RewrittenProcedureTableCodeIsTranslatedAgain)
{
    // Code that runs from the bytes of the procedure table, which a script can rewrite.
    IntAssembler a;
    a.entry().op(OP_EXIT);
    int index = a.procedure("p");
    std::vector<unsigned char> image = a.build();
    int field = PROGRAM_HEAD_SIZE + 4 + PROCEDURE_ENTRY_SIZE * index + 4 * PROCEDURE_FIELD_TIME;
    IntAssembler::patchU32(image, field, 0x80008000);  // two no-ops

    Program *program = programCreateFromMemory("table.int", image.data(), (int)image.size());
    ASSERT_NE(program, nullptr);
    program->instructionPointer = field;
    _interpret(program, 2);
    EXPECT_EQ(program->instructionPointer, field + 4);

    programProcedureSetField(program, index, PROCEDURE_FIELD_TIME, (OP_TEST_MARK << 16) | OP_NOOP);
    program->instructionPointer = field;
    gMarks = 0;
    _interpret(program, 2);
    EXPECT_EQ(gMarks, 1);
    programFree(program);
}

// A program freed and created again from the same file takes over the translation the first one
// made: only when its code bytes are the same and no handler was registered in between, and with
// calls that read its own procedure table again, whatever the first program had made of its own.
TEST_F(InterpreterTranslationTest, AProgramCreatedAgainReusesItsTranslationOnlyWhenItStillHolds)
{
    // A call whose value is stored, another with a loop, a mark each turn.
    auto image = [](int argument) {
        IntAssembler a;
        a.entry().op(OP_SET_GLOBAL).push(0);
        IntAssembler::Label top = a.here();
        callWith(a, "p", 1, [&] { a.push(argument); });
        a.push(0).op(OP_STORE_GLOBAL);
        a.call("r").op(OP_TEST_MARK).jump(top);
        a.beginProcedure("p", 0, 1);
        fetchLocal(a, 0);
        a.returnValue();
        a.beginProcedure("q", 0, 1);
        fetchLocal(a, 0);
        a.push(2).op(OP_MULTIPLY).returnValue();
        a.beginProcedure("r").push(0);
        whileLoop(
            a,
            [&] {
                fetchLocal(a, 0);
                a.push(3).op(OP_LESS);
            },
            [&] { stepLocal(a, 0, 1); });
        a.op(OP_TEST_MARK).endProcedure();
        return a.build();
    };

    enum Change {
        NONE,
        FIRST_TABLE,
        SECOND_TABLE,
        SECOND_BYTES,
        HANDLER
    };

    struct Case {
        const char *name;
        Change change;
        bool reused;
    };

    const Case cases[] = {
        { "same code", NONE, true },
        { "p's body changed in the first program", FIRST_TABLE, true },
        { "p's body changed in the second one before it runs", SECOND_TABLE, true },
        { "other code bytes", SECOND_BYTES, false },
        { "a handler registered between", HANDLER, false },
    };
    auto pointPAtQ = [](Program *program) {
        int p = programFindProcedure(program, "p");
        int q = programFindProcedure(program, "q");
        uint32_t body = programProcedureGetField(program, q, PROCEDURE_FIELD_BODY);
        programProcedureSetField(program, p, PROCEDURE_FIELD_BODY, body);
    };
    // The second program's states, and whether it started with the first one's translation.
    auto run = [&](const Case &test, bool reference, bool *reused) {
        interpreterSetReferenceDispatch(reference);
        interpreterRegisterOpcode(OP_TEST_MARK, opTestMark);  // nothing kept from before
        std::vector<unsigned char> first = image(5);
        Program *program = programCreateFromMemory("again.int", first.data(), (int)first.size());
        for (int slice = 0; slice < 40; slice++) {
            if (slice == 20 && test.change == FIRST_TABLE) {
                pointPAtQ(program);
            }
            _interpret(program, slice % 37 + 1);
        }
        int ops = programTranslatedOps(program);
        programFree(program);
        if (test.change == HANDLER) {
            interpreterRegisterOpcode(OP_TEST_MARK, opTestMark);
        }

        std::vector<unsigned char> second = image(test.change == SECOND_BYTES ? 6 : 5);
        program = programCreateFromMemory("again.int", second.data(), (int)second.size());
        if (test.change == SECOND_TABLE) {
            pointPAtQ(program);
        }
        gMarks = 0;
        std::vector<std::string> states;
        for (int slice = 0; slice < 60; slice++) {
            _interpret(program, slice % 37 + 1);
            if (slice == 0) {
                // A fresh translation has one run by now; the kept one had many.
                *reused = ops > 0 && programTranslatedOps(program) >= ops;
            }
            states.push_back(describe(program) + " marks=" + std::to_string(gMarks));
        }
        programFree(program);
        interpreterSetReferenceDispatch(false);
        return states;
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        bool reused = false;
        std::vector<std::string> reference = run(test, true, &reused);
        std::vector<std::string> translated = run(test, false, &reused);
        EXPECT_EQ(reused, test.reused);
        // The first state apart, then the next case.
        for (size_t slice = 0; slice < reference.size(); slice++) {
            if (reference[slice] != translated[slice]) {
                ADD_FAILURE() << "slice " << slice << "\n"
                              << reference[slice] << "\n"
                              << translated[slice];
                break;
            }
        }
    }
}

// However many programs a load frees, only the latest ones keep their translations.
TEST_F(InterpreterTranslationTest, TranslationsAreKeptForTheLatestFreedProgramsOnly)
{
    IntAssembler a;
    a.entry();
    a.call("p").op(OP_EXIT);
    a.beginProcedure("p").op(OP_TEST_MARK).endProcedure();
    std::vector<unsigned char> image = a.build();
    // The ops after the first step, and after the whole run (the head's and p's by then).
    auto run = [&](const std::string &name, int *all) {
        Program *program = programCreateFromMemory(name.c_str(), image.data(), (int)image.size());
        _interpret(program, 1);
        int first = programTranslatedOps(program);
        _interpret(program, -1);
        *all = programTranslatedOps(program);
        programFree(program);
        return first;
    };
    int all = 0;
    for (int index = 0; index < 2000; index++) {
        run("s" + std::to_string(index) + ".int", &all);
    }
    EXPECT_LT(run("s0.int", &all), all);
    EXPECT_EQ(run("s1999.int", &all), all);
}

}  // namespace
