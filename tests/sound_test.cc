/*
 * Exercises the sound layer without depending on a device's timing: sounds usually read from
 * in-memory files through replaceable hooks, and the tests call the mixer callback themselves. A
 * test makes or loads a sound, plays it, advances it with run() and compares the mixed left
 * channel, the callback reasons and the engine's buffers with what the source data predicts. The
 * hooks share gMemFiles and gMemHandles, which SetUp clears before it starts the sound layer. The
 * fade timer stays off except in the threading test, so elsewhere fades move only when
 * _fadeSounds() is called.
 */
#include "sound.h"

#include <atomic>
#include <functional>
#include <map>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acm_writer.h"
#include "audio_engine.h"
#include "audio_file.h"
#include "debug_capture.h"
#include "engine_buffers.h"
#include "input.h"
#include "temp_dir.h"

namespace {

// In-memory files behind the seven hooks.
struct MemFile {
    std::vector<unsigned char> data;
    long claimedLength = -1;  // what the length hook says; -1 for the data's size
    int rate = 0;             // given back by open when not 0
    // Makes reads return nothing once a seek has landed on 0, for a looping stream whose file
    // fails on its second pass.
    bool emptyAfterRewind = false;
};

// One entry for each successful open; its index in gMemHandles is the descriptor. Closed entries
// stay in place, so later descriptors do not shift and tests can count what was left open.
struct MemHandle {
    // Points into gMemFiles, whose map nodes keep their address when other files are added.
    // Clearing the map leaves it dangling.
    MemFile *file;
    long pos;
    bool rewound;
    bool open;
};

std::map<std::string, MemFile> gMemFiles;
std::vector<MemHandle> gMemHandles;

// Fails with -1 for an unknown name. The caller's rate is left as it was unless the file sets its
// own.
int memOpen(const char *path, int *rate)
{
    auto it = gMemFiles.find(path);
    if (it == gMemFiles.end()) {
        return -1;
    }
    if (it->second.rate != 0) {
        *rate = it->second.rate;
    }
    gMemHandles.push_back({ &it->second, 0, false, true });
    return (int)gMemHandles.size() - 1;
}

int memClose(int fd)
{
    // at() throws on a descriptor that was never given out.
    gMemHandles.at(fd).open = false;
    return 0;
}

int openMemHandles()
{
    int count = 0;
    for (const MemHandle &handle : gMemHandles) {
        count += handle.open ? 1 : 0;
    }
    return count;
}

// Reads at most what is left: with 10 bytes and the position at 8, a request for 16 gives 2, and
// the next gives 0.
int memRead(int fd, void *buffer, unsigned int size)
{
    MemHandle &handle = gMemHandles.at(fd);
    if (handle.file->emptyAfterRewind && handle.rewound) {
        return 0;
    }
    long left = (long)handle.file->data.size() - handle.pos;
    // A seek may have gone past the end, which makes left negative; the lower bound turns that
    // into an empty read.
    long count = std::max(0L, std::min((long)size, left));
    // An empty vector may have a null data pointer, which memcpy must not be given even for no
    // bytes.
    if (count > 0) {
        memcpy(buffer, handle.file->data.data() + handle.pos, (size_t)count);
    }
    handle.pos += count;
    return (int)count;
}

int memWrite(int fd, const void *buffer, unsigned int size)
{
    (void)fd;
    (void)buffer;
    (void)size;
    return 0;
}

long memSeek(int fd, long offset, int origin)
{
    MemHandle &handle = gMemHandles.at(fd);
    // Origins follow lseek: 1 counts from the current position, 2 from the end, anything else from
    // the start.
    long base = origin == 1 ? handle.pos : origin == 2 ? (long)handle.file->data.size() : 0;
    handle.pos = base + offset;
    // Any seek that ends at 0 counts, even one made before the first read.
    if (handle.pos == 0) {
        handle.rewound = true;
    }
    return handle.pos;
}

long memTell(int fd)
{
    return gMemHandles.at(fd).pos;
}

long memLength(int fd)
{
    MemFile *file = gMemHandles.at(fd).file;
    // A claim changes only this answer; memRead still stops at the real data.
    return file->claimedLength >= 0 ? file->claimedLength : (long)file->data.size();
}

void recordReason(void *userData, int reason)
{
    // userData is the fixture's reasons vector, passed by makeSound, so reports are kept in the
    // order they arrive.
    static_cast<std::vector<int> *>(userData)->push_back(reason);
}

// A recognisable, never silent value for every 16-bit frame.
int16_t patternSample(int frame)
{
    // The result runs from 1 to 30000, so it fits 16 bits and differs from silence. Frame 1 gives
    // 7920 and frame 4 gives 31676 % 30000 + 1 = 1677. 7919 shares no factor with 30000, so values
    // repeat only after 30000 frames and a misplaced block shows up.
    return (int16_t)((frame * 7919) % 30000 + 1);
}

// Four bytes to a frame, low byte first, with the same sample on both channels, so the left
// channel alone identifies the frame.
std::vector<unsigned char> stereoPattern(int frames)
{
    std::vector<unsigned char> bytes(frames * 4);
    for (int frame = 0; frame < frames; frame++) {
        int16_t sample = patternSample(frame);
        for (int channel = 0; channel < 2; channel++) {
            bytes[frame * 4 + channel * 2] = (unsigned char)(sample & 0xFF);
            bytes[frame * 4 + channel * 2 + 1] = (unsigned char)((sample >> 8) & 0xFF);
        }
    }
    return bytes;
}

size_t gLargestAllocation;  // bytes, of one request through the sound layer's procedures

// Watches malloc requests only: the test pairs it with plain realloc, so growth through that is
// not recorded.
void *countingMalloc(size_t size)
{
    gLargestAllocation = std::max(gLargestAllocation, size);
    return malloc(size);
}

// Answers yes for any path; as the check given to audioFileInit it makes the audioFile hooks
// decode the .acm files.
bool allCompressed(char *path)
{
    (void)path;
    return true;
}

// What the sound's engine buffer holds.
std::vector<unsigned char> engineBytes(Sound *sound)
{
    void *data1;
    void *data2;
    unsigned int bytes1;
    unsigned int bytes2;
    if (!audioEngineSoundBufferLock(sound->soundBuffer, 0, 0, &data1, &bytes1, &data2, &bytes2,
            AUDIO_ENGINE_SOUND_BUFFER_LOCK_ENTIRE_BUFFER)) {
        // A failed lock gives an empty result, which cannot match the non-empty data it is
        // compared with.
        return {};
    }
    // Copied before the unlock, since the pointers belong to the locked buffer. The copy relies on
    // a whole-buffer lock from offset 0 coming back as a single span.
    std::vector<unsigned char> bytes((unsigned char *)data1, (unsigned char *)data1 + bytes1);
    audioEngineSoundBufferUnlock(sound->soundBuffer, data1, bytes1, data2, bytes2);
    return bytes;
}

class SoundTest : public testing::Test {
protected:
    void SetUp() override
    {
        gProgramIsActive = true;
        gMemFiles.clear();
        gMemHandles.clear();
        // With the timer running, fades would step on another thread between the tests' own
        // _fadeSounds() calls and upset the tick counts.
        soundSetFadeTimerEnabled(false);
        // The tests free with free(): the game's sound layer may have left its own allocator.
        soundSetMemoryProcs(malloc, realloc, free);
        // Rings of four 1024-byte blocks, so that short test files outgrow them.
        ASSERT_EQ(soundInit(-1, 4, -1, 1024, 22050), 0);
        // The tests mix by calling the callback themselves.
        audioEnginePause();
        // Read after soundInit, since the device may have settled on another format than the one
        // asked for. Tests that compare samples one by one hold only without conversion, and skip
        // themselves otherwise.
        plainDevice = gAudioEngineSpec.format == AUDIO_S16LSB && gAudioEngineSpec.channels == 2
            && gAudioEngineSpec.freq == 22050;
    }

    void TearDown() override
    {
        // Comes while gMemHandles is still intact, because sounds left loaded may have files to
        // close through the hooks.
        soundExit();
        soundSetFadeTimerEnabled(true);
        soundSetMemoryProcs(malloc, realloc, free);
        audioFileExit();
    }

    // Allocates and wires up a sound but does not load it, so a test can still change its type,
    // looping or rate. Storing under a name already in use overwrites that file in place.
    Sound *makeSound(const std::string &name, MemFile file, int type, int flags = 0)
    {
        gMemFiles[name] = std::move(file);
        Sound *sound = soundAllocate(type, flags | SOUND_FLAG_16BIT);
        if (sound == nullptr) {
            return nullptr;
        }
        soundSetFileIO(sound, memOpen, memClose, memRead, memWrite, memSeek, memTell, memLength);
        // 3 selects stereo; the duration test leaves this call out for its mono cases.
        soundSetChannels(sound, 3);
        soundSetCallback(sound, recordReason, &reasons);
        return sound;
    }

    // Gives null when either the allocation or the load fails. soundLoad takes a writable char
    // pointer, hence the copy of the name.
    Sound *loadSound(const std::string &name, MemFile file, int type, int flags = 0)
    {
        Sound *sound = makeSound(name, std::move(file), type, flags);
        std::string path = name;
        if (sound == nullptr || soundLoad(sound, path.data()) != 0) {
            return nullptr;
        }
        return sound;
    }

    // Mixes in periods of 128 frames with a service pass after each; gives the left channel.
    std::vector<int16_t> run(int frames)
    {
        std::vector<int16_t> left;
        // 128 frames of two 16-bit channels make 256 values, so the callback is asked for 512
        // bytes.
        std::vector<int16_t> period(128 * 2);
        while ((int)left.size() < frames) {
            audioEngineMixin(nullptr, (Uint8 *)period.data(), (int)(period.size() * 2));
            for (int frame = 0; frame < 128; frame++) {
                left.push_back(period[frame * 2]);
            }
            // Gives the layer its chance to refill the rings. 128 frames are half of a 256-frame
            // block, so it comes round twice for each block played.
            soundContinueAll();
        }
        // Only the returned samples are cut. The sound has advanced by whole periods: run(64)
        // moves it 128 frames on.
        left.resize(frames);
        return left;
    }

    // Mixes and serves until the check holds; false when it never does within 10000 periods
    // (far more sound than any test plays), however fast the machine mixes them.
    bool runUntil(const std::function<bool()> &check)
    {
        // The check comes first, so a condition that already holds costs no mixing. The limit of
        // 10000 periods is 1,280,000 frames.
        for (int periods = 0; !check(); periods++) {
            if (periods == 10000) {
                return false;
            }
            run(128);
        }
        return true;
    }

    bool plainDevice = false;
    std::vector<int> reasons;
};

// Uses TEST rather than the fixture, because SetUp would call soundInit.
TEST(SoundLayerTest, RefusesEverythingBeforeInit)
{
    // Closes whatever an earlier test may have left running. The second call at the end shows that
    // exiting twice is tolerated.
    soundExit();
    EXPECT_EQ(soundAllocate(1, 0), nullptr);
    // soundAllocate returns a pointer, so its reason for failing is read from gSoundLastError.
    EXPECT_EQ(gSoundLastError, SOUND_NOT_INITIALIZED);
    EXPECT_EQ(soundPlay(nullptr), SOUND_NOT_INITIALIZED);
    EXPECT_EQ(_soundFade(nullptr, 100, 0), SOUND_NOT_INITIALIZED);
    EXPECT_FALSE(soundIsPlaying(nullptr));
    EXPECT_EQ(soundGetDuration(nullptr), SOUND_NOT_INITIALIZED);
    soundContinueAll();
    soundExit();
}

TEST_F(SoundTest, ErrorCodes)
{
    // The same null sound as in the test above, but the code differs once the layer is running.
    EXPECT_EQ(soundPlay(nullptr), SOUND_NO_SOUND);
    EXPECT_EQ(soundSetReadLimit(nullptr, 5), SOUND_NO_DEVICE);

    Sound *missing = makeSound("other", MemFile { stereoPattern(10) }, SOUND_TYPE_MEMORY);
    char name[] = "missing";
    // The name is not in gMemFiles, so memOpen returns -1.
    EXPECT_EQ(soundLoad(missing, name), SOUND_FILE_NOT_FOUND);
    EXPECT_EQ(soundPlay(missing), SOUND_NO_SOUND) << "a sound that did not load has no buffer";

    Sound *sound = loadSound("tone", MemFile { stereoPattern(400) }, SOUND_TYPE_MEMORY);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(soundStop(sound), SOUND_NOT_PLAYING);
    EXPECT_EQ(soundResume(sound), SOUND_NOT_PAUSED) << "never paused";
    EXPECT_EQ(soundPause(sound), SOUND_NOT_PLAYING);
    ASSERT_EQ(soundPlay(sound), 0);
    EXPECT_EQ(soundResume(sound), SOUND_NOT_PAUSED) << "playing";
    EXPECT_EQ(soundPause(sound), 0);
    EXPECT_EQ(soundPause(sound), SOUND_ALREADY_PAUSED);
    // -1 asks for the text of the last error, so no other sound call may come between the refused
    // soundPause and this line.
    EXPECT_STREQ(soundGetErrorDescription(-1), "sound: already paused");
    // A paused sound does not count as playing, so it cannot be stopped, and the refusal leaves it
    // paused for the resume below.
    EXPECT_EQ(soundStop(sound), SOUND_NOT_PLAYING);
    EXPECT_EQ(soundResume(sound), 0);
    EXPECT_TRUE(soundIsPlaying(sound));

    int volume = 0;
    for (int bad : { 40000, 32768, -1 }) {
        SCOPED_TRACE(bad);
        // Values outside 0 to 32767 are refused rather than clamped, 32768 being the first one
        // past the top.
        EXPECT_EQ(_soundSetMasterVolume(bad), SOUND_ERROR);
        audioEngineSoundBufferGetVolume(sound->soundBuffer, &volume);
        EXPECT_EQ(volume, 128) << "nothing changed";
    }
    // Both ends of the range are accepted.
    EXPECT_EQ(_soundSetMasterVolume(0), 0);
    audioEngineSoundBufferGetVolume(sound->soundBuffer, &volume);
    EXPECT_EQ(volume, 0);
    EXPECT_EQ(_soundSetMasterVolume(32767), 0);
    audioEngineSoundBufferGetVolume(sound->soundBuffer, &volume);
    EXPECT_EQ(volume, 128);
    EXPECT_EQ(_soundSetMasterVolume(16384), 0);
    audioEngineSoundBufferGetVolume(sound->soundBuffer, &volume);
    EXPECT_EQ(volume, 64);
    // Master and sound volume multiply: half of 128 gave 64 above, and half again gives 32.
    EXPECT_EQ(soundSetVolume(sound, 16384), 0);
    audioEngineSoundBufferGetVolume(sound->soundBuffer, &volume);
    EXPECT_EQ(volume, 32);

    // The conversion maps 0 to 32767 onto 0 to 128: 256 * 128 / 32767 is just over 1 and becomes
    // 1. Here 40000 is held at the top, where the master volume refuses it.
    const struct {
        int volume;
        int engine;
    } volumes[] = { { 32767, 128 }, { 16384, 64 }, { 40000, 128 }, { 256, 1 }, { 0, 0 } };

    for (const auto &v : volumes) {
        SCOPED_TRACE(v.volume);
        EXPECT_EQ(_soundVolumeHMItoDirectSound(v.volume), v.engine);
    }

    EXPECT_STREQ(soundGetErrorDescription(0), "sound: No error");
    EXPECT_STREQ(soundGetErrorDescription(25), "sound: file not found");
    EXPECT_STREQ(soundGetErrorDescription(33), "sound: unknown error");
    EXPECT_STREQ(soundGetErrorDescription(-2), "sound: unknown error");

    // Eight engine buffers in all: the ninth sound cannot load.
    for (int i = 0; i < 7; i++) {
        // The tone above holds one buffer and the seven sounds here take the rest; the sound that
        // never loaded holds none.
        ASSERT_NE(
            loadSound("more" + std::to_string(i), MemFile { stereoPattern(10) }, SOUND_TYPE_MEMORY),
            nullptr);
    }
    Sound *ninth = makeSound("ninth", MemFile { stereoPattern(10) }, SOUND_TYPE_MEMORY);
    char ninthName[] = "ninth";
    // The allocation still works, so it is the load that runs out of buffers.
    EXPECT_EQ(soundLoad(ninth, ninthName), SOUND_ERROR);
}

TEST_F(SoundTest, DurationCountsChannelsAndRate)
{
    // Duration is bytes / (rate * channels * 2), rounded up: 44101 mono bytes at 22050 Hz are one
    // byte over a second and give 2, and 88200 mono bytes at 11025 Hz are 88200 / 22050 = 4.
    const struct {
        int bytes;
        bool stereo;
        int rate;
        int seconds;
    } cases[] = {
        { 44100, false, 22050, 1 },
        { 44101, false, 22050, 2 },
        { 44100, true, 22050, 1 },
        { 88200, true, 22050, 1 },
        { 88201, true, 22050, 2 },
        { 88200, false, 11025, 4 },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << (c.stereo ? " stereo " : " mono ") << c.rate);
        MemFile file;
        file.data.resize(c.bytes);
        file.rate = c.rate;
        gMemFiles["d"] = file;
        Sound *sound = soundAllocate(SOUND_TYPE_MEMORY, SOUND_FLAG_16BIT);
        soundSetFileIO(sound, memOpen, memClose, memRead, memWrite, memSeek, memTell, memLength);
        if (c.stereo) {
            soundSetChannels(sound, 3);
        }
        char name[] = "d";
        ASSERT_EQ(soundLoad(sound, name), 0);
        EXPECT_EQ(soundGetDuration(sound), c.seconds);
        soundDelete(sound);
    }

    // The open hook reports a rate of 0: there is no buffer to make, so no duration either.
    MemFile silent;
    silent.data.resize(100);
    Sound *sound = makeSound("norate", silent, SOUND_TYPE_MEMORY);
    // A MemFile rate of 0 makes memOpen leave the value alone, so the zero has to be put into the
    // sound itself.
    sound->rate = 0;
    char name[] = "norate";
    EXPECT_EQ(soundLoad(sound, name), SOUND_ERROR);
    EXPECT_EQ(soundGetDuration(sound), SOUND_NO_SOUND);
}

TEST_F(SoundTest, MemorySoundEndsAndReplaysFromTheStart)
{
    if (!plainDevice) {
        GTEST_SKIP() << "the device did not give 22050 Hz 16-bit stereo";
    }

    Sound *sound = loadSound("m", MemFile { stereoPattern(300) }, SOUND_TYPE_MEMORY);
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(soundPlay(sound), 0);
    std::vector<int16_t> out = run(1024);
    for (int frame = 0; frame < 1024; frame++) {
        // The file ends inside the third period; the rest must be silence, not a repeat or
        // leftovers.
        ASSERT_EQ(out[frame], frame < 300 ? patternSample(frame) : 0) << frame;
    }
    // Several more service passes follow the end, yet it is reported once.
    EXPECT_EQ(reasons, std::vector<int> { SOUND_CALLBACK_ENDED });
    EXPECT_TRUE(_soundDone(sound));
    EXPECT_FALSE(soundIsPlaying(sound));

    // No rewind is asked for: playing a finished sound starts it over and clears its done state.
    ASSERT_EQ(soundPlay(sound), 0);
    EXPECT_FALSE(_soundDone(sound));
    out = run(128);
    for (int frame = 0; frame < 128; frame++) {
        ASSERT_EQ(out[frame], patternSample(frame)) << frame;
    }

    // Positions are in bytes: 800 / 4 is frame 200, where the samples after the pause must go on.
    EXPECT_EQ(_soundSetPosition(sound, 800), 0);
    EXPECT_EQ(_soundGetPosition(sound), 800);

    // Pausing keeps the place; nothing plays meanwhile.
    ASSERT_EQ(soundPause(sound), 0);
    EXPECT_TRUE(soundIsPaused(sound));
    out = run(128);
    EXPECT_EQ(out, std::vector<int16_t>(128, 0));
    ASSERT_EQ(soundResume(sound), 0);
    out = run(64);
    for (int frame = 0; frame < 64; frame++) {
        ASSERT_EQ(out[frame], patternSample(200 + frame)) << frame;
    }
}

TEST_F(SoundTest, SelfDeletingSoundGoesAwayWhenItEnds)
{
    int freeBefore = engineBuffersFree();
    Sound *sound = loadSound(
        "f", MemFile { stereoPattern(100) }, SOUND_TYPE_MEMORY | SOUND_TYPE_FIRE_AND_FORGET);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(engineBuffersFree(), freeBefore - 1);
    ASSERT_EQ(soundPlay(sound), 0);
    // 100 frames end within the first period. From here on the pointer may not be used, as the
    // layer has deleted the sound; the returned engine buffer is the evidence.
    run(256);
    EXPECT_EQ(reasons, std::vector<int> { SOUND_CALLBACK_ENDED });
    EXPECT_EQ(engineBuffersFree(), freeBefore);
}

TEST_F(SoundTest, StreamsThroughTheRing)
{
    if (!plainDevice) {
        GTEST_SKIP() << "the device did not give 22050 Hz 16-bit stereo";
    }

    // The ring holds 1024 frames (four blocks of 256).
    const struct {
        const char *name;
        int fileFrames;
        int type;
        int loops;  // 0: none; else for soundSetLooping
        int frames;
        // Gives the sample due at output frame k, so looping shows as a modulo and the end as 0.
        std::function<int16_t(int)> expected;
        // 1 reports an end and 1024 a return to the file's start.
        std::vector<int> reasons;
        // A return to the start is reported while the ring is being filled, before that start is
        // heard, so the exact number depends on how far reading has got and only a minimum is
        // fixed.
        int readAheadLoops;  // instead of reasons: at least this many 1024s, read ahead of play
        // False for the counted loops too: three plays make 7500 frames, but after 9000 the sound
        // still counts as playing, with silence for the rest.
        bool ends;
    } cases[] = {
        { "short once", 200, SOUND_TYPE_STREAMING, 0, 2000,
            [](int k) { return k < 200 ? patternSample(k) : (int16_t)0; }, { 1 }, 0, true },
        // A file within one block is never refilled: the ring wraps exactly where the file does.
        { "short looping", 200, SOUND_TYPE_STREAMING | SOUND_TYPE_INFINITE, 0, 2000,
            [](int k) { return patternSample(k % 200); }, {}, 0, false },
        { "short looping, odd length", 201, SOUND_TYPE_STREAMING | SOUND_TYPE_INFINITE, 0, 2000,
            [](int k) { return patternSample(k % 201); }, {}, 0, false },
        // Three blocks hold the file and its start again; refills go on from there.
        { "short looping over blocks", 600, SOUND_TYPE_STREAMING | SOUND_TYPE_INFINITE, 0, 6000,
            [](int k) { return patternSample(k % 600); }, {}, 7, false },
        { "long once", 2500, SOUND_TYPE_STREAMING, 0, 4000,
            [](int k) { return k < 2500 ? patternSample(k) : (int16_t)0; }, { 1 }, 0, true },
        { "long looping", 2500, SOUND_TYPE_STREAMING | SOUND_TYPE_INFINITE, 0, 12500,
            [](int k) { return patternSample(k % 2500); }, {}, 4, false },
        { "long, two more loops", 2500, SOUND_TYPE_STREAMING, 2, 9000,
            [](int k) { return k < 7500 ? patternSample(k % 2500) : (int16_t)0; }, { 1024, 1024 },
            0, false },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reasons.clear();
        Sound *sound =
            makeSound(c.name, MemFile { stereoPattern(c.fileFrames) }, SOUND_TYPE_STREAMING);
        // Type and looping are settled before soundLoad, whose outcome can depend on them: a
        // looping stream whose file yields nothing is refused, while a plain one loads.
        sound->type = c.type;
        if ((c.type & SOUND_TYPE_INFINITE) != 0) {
            // -1 repeats without end, while a positive number counts the repeats after the first
            // play.
            soundSetLooping(sound, -1);
        }
        if (c.loops != 0) {
            soundSetLooping(sound, c.loops);
        }
        std::string path = c.name;
        ASSERT_EQ(soundLoad(sound, path.data()), 0);
        ASSERT_EQ(soundPlay(sound), 0);

        std::vector<int16_t> out = run(c.frames);
        for (int k = 0; k < c.frames; k++) {
            ASSERT_EQ(out[k], c.expected(k)) << "frame " << k;
        }

        EXPECT_EQ(_soundDone(sound), c.ends);
        EXPECT_EQ(soundIsPlaying(sound), !c.ends);
        if (!c.ends) {
            // run() mixes whole periods of 128 frames.
            int mixed = (c.frames + 127) / 128 * 128 * 4;
            // Both sides are taken modulo the file size, as completed loops do not matter. For the
            // 200-frame loop, 2000 frames become 16 periods or 2048 frames, which are 8192 bytes,
            // and 8192 % 800 = 192.
            EXPECT_EQ(_soundGetPosition(sound) % (c.fileFrames * 4), mixed % (c.fileFrames * 4));
        }
        if (c.readAheadLoops > 0) {
            ASSERT_GE(reasons.size(), (size_t)c.readAheadLoops);
            // All entries must be loop reports; an end among them would fail here.
            EXPECT_EQ(reasons, std::vector<int>(reasons.size(), 1024));
        } else {
            EXPECT_EQ(reasons, c.reasons);
        }

        // Emptied so that only what the deletion itself reports remains. A finished sound has
        // already reported its end and must not do so twice.
        reasons.clear();
        soundDelete(sound);
        EXPECT_EQ(reasons, c.ends ? std::vector<int> {} : std::vector<int> { 1 })
            << "deleting a sound still playing ends it";
    }
}

TEST_F(SoundTest, LoadingAgainClosesTheFirstFile)
{
    // A streamed sound keeps its file open; a memory sound closes it once loaded.
    for (int type : { SOUND_TYPE_STREAMING, SOUND_TYPE_MEMORY }) {
        SCOPED_TRACE(type);
        // The previous pass deleted its sound, so no descriptor into the old entries is still in
        // use. Starting afresh makes entry 0 the first file of this pass.
        gMemHandles.clear();
        int kept = type == SOUND_TYPE_STREAMING ? 1 : 0;
        Sound *sound = loadSound("first", MemFile { stereoPattern(3000) }, type);
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(openMemHandles(), kept);
        gMemFiles["second"] = MemFile { stereoPattern(2000) };
        char second[] = "second";
        ASSERT_EQ(soundLoad(sound, second), 0);
        EXPECT_EQ(openMemHandles(), kept);
        // Closed entries remain in the vector, so two of them mean one open for each load.
        ASSERT_EQ(gMemHandles.size(), 2u);
        EXPECT_FALSE(gMemHandles[0].open) << "the first file";
        char missing[] = "missing";
        // The old file is closed even though the new one cannot be opened, so a failed load leaves
        // nothing open.
        EXPECT_EQ(soundLoad(sound, missing), SOUND_FILE_NOT_FOUND);
        EXPECT_EQ(openMemHandles(), 0);
        soundDelete(sound);
        EXPECT_EQ(openMemHandles(), 0);
    }
}

TEST_F(SoundTest, EmptyOrShortChangedSoundsAreRefusedOrEnd)
{
    const struct {
        const char *name;
        size_t bytes;
        // -1 keeps the length truthful; 20000 with no bytes behind it promises data that reads
        // never deliver.
        long claimed;
        int type;
        bool emptyAfterRewind;
        // A plain stream with an empty promise loads and then simply ends, while memory sounds and
        // looping streams with nothing to read are refused at the load.
        bool loads;
    } cases[] = {
        { "empty memory", 0, -1, SOUND_TYPE_MEMORY, false, false },
        { "empty stream", 0, -1, SOUND_TYPE_STREAMING, false, false },
        { "empty looping memory", 0, -1, SOUND_TYPE_MEMORY | SOUND_TYPE_INFINITE, false, false },
        { "promised memory", 0, 20000, SOUND_TYPE_MEMORY, false, false },
        { "promised looping memory", 0, 20000, SOUND_TYPE_MEMORY | SOUND_TYPE_INFINITE, false,
            false },
        { "promised stream", 0, 20000, SOUND_TYPE_STREAMING, false, true },
        { "promised looping stream", 0, 20000, SOUND_TYPE_STREAMING | SOUND_TYPE_INFINITE, false,
            false },
        { "looping stream that dries up", 2000, 20000, SOUND_TYPE_STREAMING | SOUND_TYPE_INFINITE,
            true, true },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reasons.clear();
        MemFile file;
        file.data = std::vector<unsigned char>(c.bytes, 0x11);
        file.claimedLength = c.claimed;
        file.emptyAfterRewind = c.emptyAfterRewind;
        Sound *sound = makeSound(c.name, file, c.type);
        if ((c.type & SOUND_TYPE_INFINITE) != 0) {
            soundSetLooping(sound, -1);
        }
        std::string path = c.name;
        int rc = soundLoad(sound, path.data());
        if (!c.loads) {
            EXPECT_EQ(rc, SOUND_ERROR);
            // A refused load leaves no buffer, so playing reports a missing sound.
            EXPECT_EQ(soundPlay(sound), SOUND_NO_SOUND);
            soundDelete(sound);
            continue;
        }

        ASSERT_EQ(rc, 0);
        ASSERT_EQ(soundPlay(sound), 0);
        // A looping stream whose file gives nothing after the rewind has to end by itself; the
        // period limit turns endless playing into a failed test.
        ASSERT_TRUE(runUntil([&] { return _soundDone(sound); })) << "never ended";
        // Calling back() on an empty vector is undefined, so this has to be an ASSERT.
        ASSERT_FALSE(reasons.empty());
        EXPECT_EQ(reasons.back(), SOUND_CALLBACK_ENDED);
        soundDelete(sound);
    }
}

TEST_F(SoundTest, MemorySoundHoldsWhatItsFileYieldsNotWhatItClaims)
{
    TempDir dir;
    ASSERT_EQ(audioFileInit(allCompressed), 0);

    AcmHeader header;
    header.levels = 7;
    header.rows = 16;
    header.samples = 120000;  // several steps of the growing read
    std::vector<AcmBlock> blocks;
    std::vector<unsigned char> acm = acmRandomFile(header, 21, &blocks);
    // The claim becomes 0x3FFFFFFF samples, close to 2 GiB at two bytes each, while just one real
    // block is written.
    header.samples = 0x3FFFFFFF;
    AcmWriter lying(header);
    ASSERT_TRUE(lying.block(blocks[0]));
    std::vector<unsigned char> lyingBytes = lying.finish();
    // One real block, then silence only as far as the data had room for at 25 bits a block.
    size_t lyingRoom = (lyingBytes.size() * 8 - 112 + 24) / 25 * (16 << 7) * 2;
    // The fuzzer's find: one sample per block of four, and a header claiming 1.3 GB.
    const std::vector<unsigned char> tiny = { 0x97, 0x28, 0x03, 0x01, 0x04, 0x00, 0x00, 0x28, 0x01,
        0x00, 0x22, 0x56, 0x40, 0x00, 0x00, 0x00, 0xF0, 0x03, 0x00, 0x53, 0xFF, 0x59, 0x02, 0x31,
        0x00, 0x00, 0x01, 0x00 };

    const struct {
        const char *name;
        std::vector<unsigned char> bytes;
        bool compressed;
        long claimed;  // plain files: what the length hook says, -1 for the truth
        // What reading to the end must yield: 120000 ACM samples make 240000 bytes and 50000 plain
        // frames 200000, whatever a header or the length hook says.
        size_t expectedBytes;
    } cases[] = {
        { "plain, longer than the first read", stereoPattern(50000), false, -1, 200000 },
        { "plain, claiming a gigabyte", stereoPattern(1000), false, 1L << 30, 4000 },
        { "plain, nothing behind its claim", {}, false, 20000, 0 },
        { "ACM", acm, true, -1, 240000 },
        { "ACM claiming 2 GiB", lyingBytes, true, -1, lyingRoom },
        { "ACM of 28 bytes claiming 1.3 GB", tiny, true, -1, 5 * 4 * 2 },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Sound *sound;
        std::string path;
        if (c.compressed) {
            // The audioFile hooks open files on disk, so compressed data is written out, while the
            // plain cases stay with the memory hooks.
            path = dir.write(std::string(c.name) + ".acm", c.bytes);
            sound = soundAllocate(SOUND_TYPE_MEMORY, SOUND_FLAG_16BIT);
            ASSERT_NE(sound, nullptr);
            soundSetFileIO(sound, audioFileOpen, audioFileClose, audioFileRead, audioFileWrite,
                audioFileSeek, audioFileTell, audioFileGetSize);
        } else {
            path = c.name;
            MemFile file;
            file.data = c.bytes;
            file.claimedLength = c.claimed;
            sound = makeSound(c.name, file, SOUND_TYPE_MEMORY);
        }

        // What a straight read of the file gives, through the same hooks.
        std::vector<unsigned char> expected;
        int rate = 0;
        // Uses the sound's own hooks on a separate handle, which is closed before soundLoad opens
        // the file again.
        int handle = sound->io.open(path.c_str(), &rate);
        ASSERT_NE(handle, -1);
        std::vector<unsigned char> piece(1 << 16);
        int got;
        while ((got = sound->io.read(handle, piece.data(), (unsigned int)piece.size())) > 0) {
            expected.insert(expected.end(), piece.begin(), piece.begin() + got);
        }
        sound->io.close(handle);
        // Settles the test data first: a failure here lies with the hooks or the table rather than
        // with soundLoad.
        ASSERT_EQ(expected.size(), c.expectedBytes);

        gLargestAllocation = 0;
        // Put in place after the expected bytes are gathered, so that only requests made during
        // soundLoad count.
        soundSetMemoryProcs(countingMalloc, realloc, free);
        DebugCapture capture;
        int rc = soundLoad(sound, path.data());
        soundSetMemoryProcs(malloc, realloc, free);
        // A claim must not drive the request: 1000 frames claiming a gigabyte yield 4000 bytes, so
        // nothing above 65536 bytes may be asked for, while 200000 real bytes allow 400000.
        EXPECT_LE(gLargestAllocation, std::max<size_t>(expected.size() * 2, 64 * 1024));
        if (expected.empty()) {
            EXPECT_EQ(rc, SOUND_ERROR);
            EXPECT_TRUE(capture.contains("soundLoad: no sample data\n")) << capture.text();
            soundDelete(sound);
            continue;
        }
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(sound->fileSize, (int)expected.size());
        EXPECT_EQ(engineBytes(sound), expected);
        soundDelete(sound);
    }
}

TEST_F(SoundTest, FadesStepAndArrive)
{
    Sound *sound = loadSound("a", MemFile { stereoPattern(5000) }, SOUND_TYPE_MEMORY);
    ASSERT_NE(sound, nullptr);
    soundSetVolume(sound, 0);

    // Fading a sound that is not playing starts it.
    ASSERT_EQ(_soundFade(sound, 2000, 32767), 0);
    EXPECT_TRUE(soundIsPlaying(sound));
    // 2000 spread over 80 ticks is 25 per tick. The step is 32767 / 80 = 409 after truncation, and
    // 80 steps reach 409 * 80 = 32720.
    for (int tick = 0; tick < 80; tick++) {
        _fadeSounds();
    }
    EXPECT_EQ(sound->volume, 32720);
    EXPECT_NE(sound->statusFlags & SOUND_STATUS_FADING, 0);
    // One more step would give 33129, past the target, so this tick ends the fade without changing
    // the volume.
    _fadeSounds();
    EXPECT_EQ(sound->statusFlags & SOUND_STATUS_FADING, 0);
    EXPECT_EQ(sound->volume, 32720) << "the last stepped volume stays";

    // Steps that round to nothing, and durations of nothing, still arrive.
    const struct {
        int from;
        int duration;
        int to;
    } shortFades[] = { { 100, 1000000, 101 }, { 200, 0, 5000 }, { 5000, -40, 200 } };

    // At 25 per tick the first fade would spread a change of 1 over 40000 ticks, so its step
    // truncates to 0. Three ticks must finish each of these fades, the one with a negative
    // duration included.
    for (const auto &f : shortFades) {
        SCOPED_TRACE(testing::Message() << f.from << " -> " << f.to << " in " << f.duration);
        soundSetVolume(sound, f.from);
        ASSERT_EQ(_soundFade(sound, f.duration, f.to), 0);
        for (int tick = 0; tick < 3; tick++) {
            _fadeSounds();
        }
        EXPECT_EQ(sound->statusFlags & SOUND_STATUS_FADING, 0);
    }

    // A fade to nothing stops an ordinary sound and deletes a self-deleting one.
    soundSetVolume(sound, 1000);
    // At 25 per tick, 80 is a little over three ticks, so the five ticks below finish both fades.
    ASSERT_EQ(_soundFade(sound, 80, 0), 0);
    Sound *gone = loadSound(
        "b", MemFile { stereoPattern(5000) }, SOUND_TYPE_MEMORY | SOUND_TYPE_FIRE_AND_FORGET);
    ASSERT_NE(gone, nullptr);
    // Taken after both loads. The self-deleting sound gives its buffer back and the ordinary one
    // keeps its own, hence the single extra buffer at the end.
    int freeBefore = engineBuffersFree();
    ASSERT_EQ(_soundFade(gone, 80, 0), 0);
    for (int tick = 0; tick < 5; tick++) {
        _fadeSounds();
    }
    EXPECT_FALSE(soundIsPlaying(sound));
    EXPECT_EQ(sound->volume, 0);
    // Two sounds have faded out but one end is reported: it comes from the deletion, while the
    // stop gives none.
    EXPECT_EQ(reasons, std::vector<int> { SOUND_CALLBACK_ENDED });
    EXPECT_EQ(engineBuffersFree(), freeBefore + 1);
}

// Fades step on SDL's timer thread while this thread changes the sound list.
TEST_F(SoundTest, TimerFadesAndMainThreadDoNotMeet)
{
    // Static, so that the lambda captures nothing and converts to a plain callback; atomic,
    // because that callback runs on the timer thread. The value outlives a run of the test, hence
    // the reset.
    static std::atomic<int> ended;
    ended = 0;
    auto countEnd = [](void *, int reason) {
        if (reason == SOUND_CALLBACK_ENDED) {
            ended++;
        }
    };

    soundSetFadeTimerEnabled(true);
    const int fading = 4;
    for (int i = 0; i < fading; i++) {
        Sound *sound = loadSound("fade" + std::to_string(i), MemFile { stereoPattern(2000) },
            SOUND_TYPE_MEMORY | SOUND_TYPE_FIRE_AND_FORGET);
        ASSERT_NE(sound, nullptr);
        // Replaces recordReason, whose vector has no lock and would be written from the timer
        // thread.
        soundSetCallback(sound, countEnd, nullptr);
        // Durations of 40, 80, 120 and 160 spread the ends out, so that deletions can fall between
        // the main thread's changes.
        ASSERT_EQ(_soundFade(sound, 40 * (i + 1), 0), 0);
    }

    // The timer thread ends them in its own time: a fade that never ends is the test program's
    // time-out, not a verdict on how fast this machine is.
    while (ended < fading) {
        // Each round adds a sound to the list and takes it out again while the timer may be
        // stepping fades. Memory sounds close their file during the load, so deletions on the
        // timer thread have no entry of gMemHandles to touch.
        Sound *churn = loadSound("churn", MemFile { stereoPattern(64) }, SOUND_TYPE_MEMORY);
        ASSERT_NE(churn, nullptr);
        soundPlay(churn);
        soundContinueAll();
        soundDelete(churn);
    }
    // More than four would mean that a sound was ended twice.
    EXPECT_EQ(ended, fading);
}

TEST_F(SoundTest, DefaultHooksReadPlainFiles)
{
    TempDir dir;
    std::string path = dir.write("click.raw", std::vector<unsigned char>(22050, 0x10));
    // Without soundSetFileIO the layer's own file functions are used, and without the 16-bit flag
    // a mono sample is one byte, so 22050 bytes at 22050 Hz last exactly one second.
    Sound *sound = soundAllocate(SOUND_TYPE_MEMORY, 0);
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(soundLoad(sound, path.data()), 0);
    EXPECT_EQ(sound->bitsPerSample, 8);
    EXPECT_EQ(sound->fileSize, 22050);
    EXPECT_EQ(sound->io.fd, -1) << "a memory sound closes its file";
    EXPECT_EQ(soundGetDuration(sound), 1);

    Sound *missing = soundAllocate(SOUND_TYPE_MEMORY, 0);
    std::string none = dir.file("none.raw");
    // The built-in open must lead to the same error code for a missing file as memOpen's -1 does.
    EXPECT_EQ(soundLoad(missing, none.data()), SOUND_FILE_NOT_FOUND);
}

}  // namespace
