// Input: a whole .int image. It is loaded, listed and run for a bounded number of steps, in
// slices of its own and in scheduler ticks (timed and conditional procedures). Two extra opcodes
// free the program itself or every program from inside its slice, as the game's resets do.
#include "interpreter.h"

#include <stddef.h>
#include <stdint.h>

static constexpr int FUZZ_STEP_CAP = 5000;
static constexpr int FUZZ_OPCODE_FADE_IN = 0x806F;
static constexpr int FUZZ_OPCODE_FADE_OUT = 0x8070;
static constexpr int FUZZ_OPCODE_FREE_SELF = 0x82F0;
static constexpr int FUZZ_OPCODE_FREE_ALL = 0x82F1;

static OpcodeHandler *gOriginalHandlers[OPCODE_MAX_COUNT];
static int gSteps;
static bool gFreed;  // the program is gone: the harness must not touch it again

// Critical sections are not counted against a slice, so the cap counts every handler call.
static void fuzzTrampoline(Program *program)
{
    unsigned int opcode = (unsigned int)program->flags >> 16;
    if (++gSteps > FUZZ_STEP_CAP) {
        program->flags |= PROGRAM_FLAG_EXITED;
        return;
    }
    gOriginalHandlers[opcode & 0x3FF](program);
}

static void fuzzFreeSelf(Program *program)
{
    gFreed = true;
    programFree(program);
}

static void fuzzFreeAll(Program *program)
{
    (void)program;
    gFreed = true;
    programListFree();
}

// Fades wait on the real clock for as long as the script asks (minutes, legitimately): the
// harness takes the argument and skips the wait.
static void fuzzFade(Program *program)
{
    programStackPopInteger(program);
}

static unsigned int fuzzClock()
{
    return (unsigned int)gSteps;
}

// The scheduler frees programs that exit.
static bool fuzzIsListed(Program *program)
{
    for (ProgramListNode *node = gInterpreterProgramListHead; node != nullptr; node = node->next) {
        if (node->program == program) {
            return true;
        }
    }
    return false;
}

static void fuzzSetUp()
{
    interpreterRegisterOpcodeHandlers();
    for (int slot = 0; slot < OPCODE_MAX_COUNT; slot++) {
        gOriginalHandlers[slot] = interpreterGetOpcodeHandler(0x8000 + slot);
        if (gOriginalHandlers[slot] != nullptr) {
            interpreterRegisterOpcode(0x8000 + slot, fuzzTrampoline);
        }
    }
    interpreterRegisterOpcode(FUZZ_OPCODE_FADE_IN, fuzzFade);
    interpreterRegisterOpcode(FUZZ_OPCODE_FADE_OUT, fuzzFade);
    interpreterRegisterOpcode(FUZZ_OPCODE_FREE_SELF, fuzzFreeSelf);
    interpreterRegisterOpcode(FUZZ_OPCODE_FREE_ALL, fuzzFreeAll);
    interpreterSetTimerFunc(fuzzClock);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        fuzzSetUp();
        ready = true;
    }
    if (size > (1 << 20)) {
        return 0;
    }

    Program *program = programCreateFromMemory("fuzz.int", data, (int)size);
    if (program == nullptr) {
        return 0;
    }

    gSteps = 0;
    gFreed = false;
    runProgram(program);
    for (int slice = 0; slice < 20 && gSteps < FUZZ_STEP_CAP && !gFreed; slice++) {
        if (slice % 4 == 3) {
            _updatePrograms();
            if (!fuzzIsListed(program)) {
                break;
            }
        } else if (!program->exited) {
            _interpret(program, slice % 2 == 0 ? 50 : -1);
        }
        if (slice == 10 && !gFreed && !program->exited && program->procedureCount > 0) {
            _executeProc(program, slice % program->procedureCount);
        }
    }
    // Frees the program (unless the scheduler already did) and whatever it forked.
    programListFree();
    return 0;
}
