// Input: a whole .int image. It is loaded and run for a bounded number of steps.
#include "interpreter.h"

#include <stddef.h>
#include <stdint.h>

static constexpr int FUZZ_STEP_CAP = 5000;

static OpcodeHandler *gOriginalHandlers[OPCODE_MAX_COUNT];
static int gSteps;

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

static unsigned int fuzzClock()
{
    return (unsigned int)gSteps;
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
    for (int slice = 0; slice < 20 && gSteps < FUZZ_STEP_CAP; slice++) {
        _interpret(program, slice % 2 == 0 ? 50 : -1);
    }
    programFindProcedure(program, "start");
    programFree(program);
    return 0;
}
