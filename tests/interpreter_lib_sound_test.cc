/*
 * Runs the script sound opcodes through the real interpreter and checks them against the audio
 * engine's own state. Each step is a small assembled program: play() lets the test hook pop the
 * returned handle into gResults, while handleOp() runs an opcode that returns nothing. The engine
 * is paused, so sounds advance only when mix() drives it, and exact positions can be compared. The
 * number of free engine buffers shows whether a sound was really created or released. Buffers,
 * slots and the library are global, so TearDown has to empty them for the next test.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine.h"
#include "debug_capture.h"
#include "engine_buffers.h"
#include "input.h"
#include "int_assembler.h"
#include "interpreter.h"
#include "interpreter_lib.h"
#include "sound.h"
#include "temp_dir.h"

namespace {

constexpr uint16_t OP_SOUND_PLAY = 0x8098;
constexpr uint16_t OP_SOUND_PAUSE = 0x8099;
constexpr uint16_t OP_SOUND_RESUME = 0x809A;
constexpr uint16_t OP_SOUND_STOP = 0x809B;
constexpr uint16_t OP_SOUND_REWIND = 0x809C;
constexpr uint16_t OP_SOUND_DELETE = 0x809D;
constexpr uint16_t OP_TEST_HOOK = 0x82E5;

// Slot 0's handle: two flag bits, 0x80000000 and 0x20000000, with the slot index or'ed in below,
// so slot 3 is 0xA0000003. As an int every such handle is negative, so failure has to be tested as
// -1 and not as "below zero".
constexpr int kHandle0 = (int)0xA0000000;
constexpr int kModeLoop = 0x01;

// Global because an opcode handler is a plain function that receives only the program.
std::vector<int> gResults;

void opTestHook(Program *program)
{
    gResults.push_back(programStackPopInteger(program));
}

class IntLibSoundTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Static, because gtest builds a new fixture for each test while the handler table lasts
        // for the whole process.
        static bool registered = false;
        if (!registered) {
            interpreterRegisterOpcodeHandlers();
            registered = true;
        }
        interpreterRegisterOpcode(OP_TEST_HOOK, opTestHook);
        gResults.clear();
        gProgramIsActive = true;
        // Raw 8-bit samples: the sound layer's own file hooks read files as they are.
        mDir.write("beep.raw", std::vector<unsigned char>(1000, 0x40));
        // Long enough that no test here reaches its end, so a read position can be compared
        // without wrapping; beep.raw, at 1000 samples, runs out within the first test's 4096
        // frames.
        mDir.write("hum.raw", std::vector<unsigned char>(200000, 0x20));
        soundSetFadeTimerEnabled(false);
        ASSERT_EQ(soundInit(-1, 4, -1, 4096, 22050), 0);
        audioEnginePause();
    }

    void TearDown() override
    {
        // intLibExit deletes the script sounds before the sound layer goes.
        intLibExit();
        // Since handlers are registered just once, the library is set up again here for the next
        // test.
        intLibInit();
        soundExit();
        soundSetFadeTimerEnabled(true);
        for (Program *program : mPrograms) {
            programFree(program);
        }
    }

    // Runs the opcodes, each followed by the hook when it leaves a result.
    void run(const std::function<void(IntAssembler &)> &build)
    {
        IntAssembler a;
        build(a);
        a.op(OP_STOP_PROGRAM);
        Program *program = a.load();
        // A failed assertion leaves only this helper; the calling test carries on.
        ASSERT_NE(program, nullptr);
        mPrograms.push_back(program);
        _interpret(program, -1);
        EXPECT_EQ(program->flags & PROGRAM_FLAG_ERROR, 0);
    }

    int play(const char *name, int mode)
    {
        gResults.clear();
        run([&](IntAssembler &a) { a.op(OP_SOUND_PLAY, { name, mode }).op(OP_TEST_HOOK); });
        // 0 is neither a handle nor the -1 of a failed play, so a missing result fails either
        // expectation.
        return gResults.empty() ? 0 : gResults.back();
    }

    void handleOp(uint16_t opcode, int handle)
    {
        run([&](IntAssembler &a) { a.op(opcode, { handle }); });
    }

    // Mixes by hand, serving the sounds after each period.
    static void mix(int frames)
    {
        // One period is 256 stereo frames: 512 samples, 1024 bytes. A count that is no multiple of
        // 256 is rounded up to whole periods.
        std::vector<int16_t> period(256 * 2);
        for (int done = 0; done < frames; done += 256) {
            audioEngineMixin(nullptr, (Uint8 *)period.data(), (int)(period.size() * 2));
            soundContinueAll();
        }
    }

    TempDir mDir;
    // Must stay declared after mDir: its initializer reads the path, and reverse destruction ends
    // it before the directory object goes.
    ScopedChdir mChdir { mDir.path() };
    std::vector<Program *> mPrograms;
};

TEST_F(IntLibSoundTest, ModeZeroPlaysOnceAndFreesItsSlot)
{
    int freeBefore = engineBuffersFree();
    int handle = play("beep.raw", 0);
    EXPECT_EQ(handle, kHandle0);
    EXPECT_EQ(play("hum.raw", kModeLoop), kHandle0 | 1);
    EXPECT_EQ(engineBuffersFree(), freeBefore - 2);

    mix(4096);
    // The ended beep gave its buffer back without any delete opcode; the looping hum still holds
    // one.
    EXPECT_EQ(engineBuffersFree(), freeBefore - 1);

    // The handle now names an empty slot: the handle opcodes pass it by.
    for (uint16_t opcode :
        { OP_SOUND_PAUSE, OP_SOUND_RESUME, OP_SOUND_STOP, OP_SOUND_REWIND, OP_SOUND_DELETE }) {
        handleOp(opcode, handle);
    }
    EXPECT_EQ(engineBuffersFree(), freeBefore - 1);
    // Slot 0 is handed out again, so a new sound can carry the same handle value as a finished
    // one.
    EXPECT_EQ(play("hum.raw", kModeLoop), kHandle0);
}

TEST_F(IntLibSoundTest, SoundsBeyondTheEngineOrTheSlotsGetMinusOne)
{
    // The engine mixes eight buffers: the ninth sound fails to load and keeps no slot.
    std::vector<int> handles;
    for (int index = 0; index < 8; index++) {
        handles.push_back(play("hum.raw", kModeLoop));
        EXPECT_EQ(handles.back(), kHandle0 | index);
    }
    EXPECT_EQ(play("hum.raw", kModeLoop), -1);
    EXPECT_EQ(play("missing.raw", 0), -1);
    handleOp(OP_SOUND_DELETE, handles[3]);
    // The emptied slot 3 is filled before the search moves on to index 8.
    EXPECT_EQ(play("hum.raw", kModeLoop), kHandle0 | 3);

    // Script names are confined to the game's folders.
    EXPECT_EQ(play("../hum.raw", 0), -1);
}

TEST_F(IntLibSoundTest, PauseResumeAndRewindOfAMemorySound)
{
    int handle = play("hum.raw", kModeLoop);
    ASSERT_EQ(handle, kHandle0);
    mix(1024);

    // A paused memory sound is stopped where it was; rewinding it does nothing.
    // The sound is the only one, in engine buffer 0.
    handleOp(OP_SOUND_PAUSE, handle);
    unsigned int readPos = 0;
    ASSERT_TRUE(audioEngineSoundBufferGetCurrentPosition(0, &readPos, nullptr));
    int position = (int)readPos;
    EXPECT_GT(position, 0);
    handleOp(OP_SOUND_REWIND, handle);
    mix(512);
    ASSERT_TRUE(audioEngineSoundBufferGetCurrentPosition(0, &readPos, nullptr));
    EXPECT_EQ((int)readPos, position);

    // Resumed, it goes on from there; rewound while playing, it starts over.
    handleOp(OP_SOUND_RESUME, handle);
    mix(512);
    ASSERT_TRUE(audioEngineSoundBufferGetCurrentPosition(0, &readPos, nullptr));
    EXPECT_GT((int)readPos, position);
    handleOp(OP_SOUND_REWIND, handle);
    // Read before any further mixing, which would already have moved it off 0.
    ASSERT_TRUE(audioEngineSoundBufferGetCurrentPosition(0, &readPos, nullptr));
    EXPECT_EQ(readPos, 0u);

    handleOp(OP_SOUND_STOP, handle);
    unsigned int status = 0;
    ASSERT_TRUE(audioEngineSoundBufferGetStatus(0, &status));
    EXPECT_EQ(status & AUDIO_ENGINE_SOUND_BUFFER_STATUS_PLAYING, 0u);
}

TEST_F(IntLibSoundTest, DeleteEmptiesTheSlotAndBadHandlesAreIgnored)
{
    int freeBefore = engineBuffersFree();
    int first = play("hum.raw", kModeLoop);
    int second = play("hum.raw", kModeLoop);
    ASSERT_EQ(first, kHandle0);
    ASSERT_EQ(second, kHandle0 | 1);

    // Only slots 0 and 1 are occupied. The list mixes values without a flag bit, high indexes, and
    // well-formed handles of empty slots such as 5, 7 and 9; -1 has both flag bits set too.
    const int bad[] = { -1, 0, 1, 0x12345, kHandle0 | 32, kHandle0 | 0x7FFF, kHandle0 | 5,
        (int)0x80000000 | 7, 0x20000000 | 9 };
    for (int handle : bad) {
        SCOPED_TRACE(handle);
        for (uint16_t opcode :
            { OP_SOUND_PAUSE, OP_SOUND_RESUME, OP_SOUND_STOP, OP_SOUND_REWIND, OP_SOUND_DELETE }) {
            handleOp(opcode, handle);
        }
    }
    EXPECT_EQ(engineBuffersFree(), freeBefore - 2);

    // Either handle bit alone names the slot.
    handleOp(OP_SOUND_DELETE, 0x20000000);
    // 0x20000000 has index 0, so it was the first sound that went.
    EXPECT_EQ(engineBuffersFree(), freeBefore - 1);
    handleOp(OP_SOUND_DELETE, second);
    EXPECT_EQ(engineBuffersFree(), freeBefore);
    EXPECT_EQ(play("hum.raw", kModeLoop), kHandle0);
}

TEST_F(IntLibSoundTest, LibraryExitDeletesEveryScriptSound)
{
    int freeBefore = engineBuffersFree();
    play("hum.raw", kModeLoop);
    play("hum.raw", kModeLoop | 0x200);
    play("beep.raw", 0);
    EXPECT_EQ(engineBuffersFree(), freeBefore - 3);
    intLibExit();
    // TearDown repeats this exit and init pair, so it has to work on a library that holds no
    // sounds.
    intLibInit();
    EXPECT_EQ(engineBuffersFree(), freeBefore);
    EXPECT_EQ(play("beep.raw", 0), kHandle0);
}

}  // namespace
