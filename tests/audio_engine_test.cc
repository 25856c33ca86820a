/*
 * Checks a mixer of 16-bit and 8-bit sound buffers: slot allocation, lock regions, positions,
 * status flags, volume and the mixed samples themselves. The fixture opens the engine and pauses
 * the device at once, so play positions move only when a test calls the mixing callback by hand.
 * Buffer slots and the program-active flag are global state, so each fixture test hands them back
 * in teardown. The last test leaves the device running instead and reads back the file that SDL
 * writes.
 */
#include "audio_engine.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input.h"
#include "temp_dir.h"

namespace {

// A 1 kHz sine at 22050 Hz, 16-bit mono.
std::vector<int16_t> makeTone(int frames, int amplitude)
{
    std::vector<int16_t> samples(frames);
    for (int i = 0; i < frames; i++) {
        // One period is 22.05 samples, so samples rarely land exactly on the crest. That is why
        // the peak checks further down allow a margin.
        samples[i] = (int16_t)lrint(amplitude * sin(2.0 * M_PI * 1000.0 * i / 22050.0));
    }
    return samples;
}

// Returns the slot index, or -1 when creating or locking fails; an empty vector gives size 0,
// which creation refuses. Size counts the samples of all channels together. Locking the whole
// buffer from offset 0 yields a single region, so the second region's pointers can be null.
int fillBuffer(const std::vector<int16_t> &samples, int channels)
{
    unsigned int size = (unsigned int)(samples.size() * sizeof(int16_t));
    int index = audioEngineCreateSoundBuffer(size, 16, channels, 22050);
    if (index == -1) {
        return -1;
    }
    void *ptr1;
    unsigned int bytes1;
    if (!audioEngineSoundBufferLock(index, 0, size, &ptr1, &bytes1, nullptr, nullptr, 0)) {
        return -1;
    }
    memcpy(ptr1, samples.data(), bytes1);
    audioEngineSoundBufferUnlock(index, ptr1, bytes1, nullptr, 0);
    return index;
}

class AudioEngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        gProgramIsActive = true;
        ASSERT_TRUE(audioEngineInit());
        // The tests mix by calling the callback themselves.
        audioEnginePause();
    }

    void TearDown() override
    {
        // Releasing a free slot just returns false, so every index can be tried. This has to come
        // before the exit call, because releasing needs an open device.
        for (int index = 0; index < AUDIO_ENGINE_SOUND_BUFFERS; index++) {
            audioEngineSoundBufferRelease(index);
        }
        audioEngineExit();
        // A failed ASSERT can leave a test while the flag is still false, which would silence the
        // tests after it.
        gProgramIsActive = true;
    }

    // Exact sample checks hold only when the mixer has no rate or format conversion to do for the
    // device, so tests that compare samples skip themselves otherwise.
    bool deviceIsPlainStereo16()
    {
        return gAudioEngineSpec.format == AUDIO_S16LSB && gAudioEngineSpec.channels == 2
            && gAudioEngineSpec.freq == 22050;
    }

    std::vector<int16_t> mix(int frames)
    {
        // The non-zero fill shows that the callback overwrites the whole output: a sample it
        // missed would read 0x5555, not silence. Output is interleaved stereo, so 1024 frames make
        // 2048 samples, or 4096 bytes.
        std::vector<int16_t> out(frames * 2, 0x5555);
        audioEngineMixin(nullptr, (Uint8 *)out.data(), (int)(out.size() * sizeof(int16_t)));
        return out;
    }
};

TEST_F(AudioEngineTest, EightBuffersAndNoMore)
{
    EXPECT_EQ(audioEngineCreateSoundBuffer(0, 16, 1, 22050), -1) << "an empty buffer is refused";

    for (int index = 0; index < AUDIO_ENGINE_SOUND_BUFFERS; index++) {
        EXPECT_EQ(audioEngineCreateSoundBuffer(1000, 16, 1, 22050), index);
    }
    EXPECT_EQ(audioEngineCreateSoundBuffer(1000, 16, 1, 22050), -1);

    EXPECT_TRUE(audioEngineSoundBufferRelease(3));
    EXPECT_FALSE(audioEngineSoundBufferRelease(3));
    EXPECT_FALSE(audioEngineSoundBufferPlay(3, 0)) << "a free slot changes nothing";
    EXPECT_FALSE(audioEngineSoundBufferSetPan(3, 0));
    // The only free slot is reused, even with another sample format, channel count and rate.
    EXPECT_EQ(audioEngineCreateSoundBuffer(1000, 8, 2, 11025), 3);

    for (int index : { -1, 8, 1000 }) {
        SCOPED_TRACE(index);
        unsigned int status;
        EXPECT_FALSE(audioEngineSoundBufferPlay(index, 0));
        EXPECT_FALSE(audioEngineSoundBufferGetStatus(index, &status));
        EXPECT_FALSE(audioEngineSoundBufferRelease(index));
    }

    EXPECT_TRUE(audioEngineSoundBufferSetPan(0, 10));
    EXPECT_TRUE(audioEngineSoundBufferUnlock(0, nullptr, 0, nullptr, 0));

    // Closing the engine does not free the slots, yet calls on them fail until it is opened again.
    audioEngineExit();
    EXPECT_FALSE(audioEngineSoundBufferPlay(0, 0)) << "no device";
    EXPECT_EQ(audioEngineCreateSoundBuffer(1000, 16, 1, 22050), -1);
    ASSERT_TRUE(audioEngineInit());  // so that the slots can be released
}

TEST_F(AudioEngineTest, LockRegionsWrapAndStayInside)
{
    int index = audioEngineCreateSoundBuffer(1000, 16, 1, 22050);
    ASSERT_NE(index, -1);
    void *start;
    unsigned int whole;
    ASSERT_TRUE(audioEngineSoundBufferLock(index, 0, 1000, &start, &whole, nullptr, nullptr, 0));
    ASSERT_EQ(whole, 1000u);

    struct Case {
        unsigned int offset;
        unsigned int length;
        unsigned int flags;
        unsigned int offset1;
        unsigned int bytes1;
        unsigned int bytes2;  // region 2 starts at the data when non-zero
    };

    // In the first row, 100 bytes remain after offset 900, so the other 500 continue from the
    // start. With the entire-buffer flag the length of 5 is ignored and the regions total 1000. In
    // the last row a 32-bit sum of offset and length would wrap to 998, so the length must be cut
    // before anything is added to it.
    const Case cases[] = {
        { 900, 600, 0, 900, 100, 500 },
        { 100, 100, 0, 100, 100, 0 },
        { 0, 1000, 0, 0, 1000, 0 },
        { 900, 5, AUDIO_ENGINE_SOUND_BUFFER_LOCK_ENTIRE_BUFFER, 900, 100, 900 },
        { 900, 5000, 0, 900, 100, 900 },  // longer than the buffer: cut to it
        { 1300, 100, 0, 300, 100, 0 },    // past the end: counted from the start
        { 999, 0xFFFFFFFFu, 0, 999, 1, 999 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.length << " flags " << c.flags);
        void *ptr1 = nullptr;
        // The odd starting values prove that the lock writes null and 0 when there is no second
        // region, rather than leaving the outputs alone.
        void *ptr2 = (void *)1;
        unsigned int bytes1 = 0;
        unsigned int bytes2 = 12345;
        ASSERT_TRUE(audioEngineSoundBufferLock(
            index, c.offset, c.length, &ptr1, &bytes1, &ptr2, &bytes2, c.flags));
        EXPECT_EQ(ptr1, (unsigned char *)start + c.offset1);
        EXPECT_EQ(bytes1, c.bytes1);
        EXPECT_EQ(bytes2, c.bytes2);
        EXPECT_EQ(ptr2, c.bytes2 != 0 ? start : nullptr);
        EXPECT_LE(c.offset1 + bytes1, 1000u);
    }

    unsigned int bytes1;
    void *ptr1;
    EXPECT_FALSE(audioEngineSoundBufferLock(index, 0, 10, &ptr1, nullptr, nullptr, nullptr, 0))
        << "the first length pointer is required";

    // From the write position: 147 bytes ahead of play while playing at 22050 Hz, wrapping.
    ASSERT_TRUE(audioEngineSoundBufferSetCurrentPosition(index, 1900));
    unsigned int readPos;
    unsigned int writePos;
    ASSERT_TRUE(audioEngineSoundBufferGetCurrentPosition(index, &readPos, &writePos));
    EXPECT_EQ(readPos, 900u) << "positions are taken modulo the size";
    EXPECT_EQ(writePos, 900u) << "a stopped buffer writes where it plays";

    ASSERT_TRUE(audioEngineSoundBufferPlay(index, 0));
    ASSERT_TRUE(audioEngineSoundBufferGetCurrentPosition(index, &readPos, &writePos));
    // 900 + 147 = 1047, which wraps to 47. The device is paused, so the read position is still 900
    // here.
    EXPECT_EQ(writePos, 47u);
    // With this flag the offset of 500 is ignored and the region starts at the write position.
    ASSERT_TRUE(audioEngineSoundBufferLock(index, 500, 100, &ptr1, &bytes1, nullptr, nullptr,
        AUDIO_ENGINE_SOUND_BUFFER_LOCK_FROM_WRITE_POS));
    EXPECT_EQ(ptr1, (unsigned char *)start + 47);
}

TEST_F(AudioEngineTest, StatusAndStickyLooping)
{
    int index = audioEngineCreateSoundBuffer(1000, 16, 1, 22050);
    ASSERT_NE(index, -1);
    unsigned int status = 99;
    EXPECT_FALSE(audioEngineSoundBufferGetStatus(index, nullptr));
    ASSERT_TRUE(audioEngineSoundBufferGetStatus(index, &status));
    EXPECT_EQ(status, 0u);

    audioEngineSoundBufferPlay(index, AUDIO_ENGINE_SOUND_BUFFER_PLAY_LOOPING);
    audioEngineSoundBufferGetStatus(index, &status);
    // Playing contributes 1 and looping 4. Stopping reports 0, although the looping choice is
    // remembered for the next play.
    EXPECT_EQ(status, 5u);

    audioEngineSoundBufferStop(index);
    audioEngineSoundBufferGetStatus(index, &status);
    EXPECT_EQ(status, 0u);

    audioEngineSoundBufferPlay(index, 0);
    audioEngineSoundBufferGetStatus(index, &status);
    EXPECT_EQ(status, 5u) << "looping is cleared only by creating the slot again";

    int volume = 0;
    audioEngineSoundBufferSetVolume(index, 77);
    ASSERT_TRUE(audioEngineSoundBufferGetVolume(index, &volume));
    EXPECT_EQ(volume, 77);

    audioEngineSoundBufferRelease(index);
    // Creating the slot again resets both looping and volume; 128 is full volume, the divisor in
    // the mixing checks below.
    ASSERT_EQ(audioEngineCreateSoundBuffer(1000, 16, 1, 22050), index);
    audioEngineSoundBufferPlay(index, 0);
    audioEngineSoundBufferGetStatus(index, &status);
    EXPECT_EQ(status, 1u);
    audioEngineSoundBufferGetVolume(index, &volume);
    EXPECT_EQ(volume, 128);
}

TEST_F(AudioEngineTest, ToneMixesAtItsVolumeAndSilenceWhileInactive)
{
    if (!deviceIsPlainStereo16()) {
        GTEST_SKIP() << "the device did not give 22050 Hz 16-bit stereo";
    }

    std::vector<int16_t> tone = makeTone(4096, 16000);
    int index = fillBuffer(tone, 1);
    ASSERT_NE(index, -1);
    audioEngineSoundBufferSetVolume(index, 64);
    audioEngineSoundBufferPlay(index, 0);

    gProgramIsActive = false;
    std::vector<int16_t> out = mix(1024);
    for (int16_t sample : out) {
        ASSERT_EQ(sample, 0);
    }
    unsigned int readPos;
    audioEngineSoundBufferGetCurrentPosition(index, &readPos, nullptr);
    EXPECT_EQ(readPos, 0u) << "nothing advances while the program is inactive";

    gProgramIsActive = true;
    out = mix(1024);
    int peak = 0;
    for (int frame = 0; frame < 1024; frame++) {
        SCOPED_TRACE(frame);
        int expected = tone[frame] * 64 / 128;
        // Mono to stereo goes through floats: allow a unit of rounding.
        ASSERT_NEAR(out[frame * 2], expected, 2);
        ASSERT_EQ(out[frame * 2], out[frame * 2 + 1]);
        peak = std::max(peak, abs(out[frame * 2]));
    }
    EXPECT_NEAR(peak, 8000, 50);
    audioEngineSoundBufferGetCurrentPosition(index, &readPos, nullptr);
    // 1024 mono frames of 2 bytes each.
    EXPECT_EQ(readPos, 2048u);

    // Two buffers add up.
    int second = fillBuffer(tone, 1);
    ASSERT_NE(second, -1);
    // Byte 2048 is frame 1024, where the first buffer now stands, so both add the same samples.
    // Volumes 64 and 32 sum to 96/128 of the tone, about 12000 at the peak, which stays clear of
    // clipping.
    audioEngineSoundBufferSetCurrentPosition(second, 2048);
    audioEngineSoundBufferSetVolume(second, 32);
    audioEngineSoundBufferPlay(second, 0);
    out = mix(256);
    for (int frame = 0; frame < 256; frame++) {
        ASSERT_NEAR(
            out[frame * 2], tone[1024 + frame] * 64 / 128 + tone[1024 + frame] * 32 / 128, 3);
    }
}

TEST_F(AudioEngineTest, EndOfDataStopsOrWraps)
{
    if (!deviceIsPlainStereo16()) {
        GTEST_SKIP() << "the device did not give 22050 Hz 16-bit stereo";
    }

    // 100 stereo frames counting up, mixed without conversion.
    std::vector<int16_t> ramp(200);
    for (int i = 0; i < 200; i++) {
        // Both channels of a frame share a value: 1, 101, up to 9901. The added 1 keeps frame 0
        // distinct from silence.
        ramp[i] = (int16_t)(i / 2 * 100 + 1);
    }

    for (bool looping : { false, true }) {
        SCOPED_TRACE(looping ? "looping" : "once");
        int index = fillBuffer(ramp, 2);
        ASSERT_NE(index, -1);
        audioEngineSoundBufferPlay(index, looping ? AUDIO_ENGINE_SOUND_BUFFER_PLAY_LOOPING : 0);

        std::vector<int16_t> out = mix(1024);
        for (int frame = 0; frame < 1024; frame++) {
            // While looping, frame 250 repeats frame 50; played once, everything from frame 100 on
            // is silence.
            int expected = looping || frame < 100 ? ramp[(frame % 100) * 2] : 0;
            ASSERT_EQ(out[frame * 2], expected) << "frame " << frame;
        }

        unsigned int status;
        audioEngineSoundBufferGetStatus(index, &status);
        EXPECT_EQ(status, looping ? 5u : 0u);
        unsigned int readPos;
        audioEngineSoundBufferGetCurrentPosition(index, &readPos, nullptr);
        // Looping, 4096 bytes modulo 400 leave 96, which is frame 24. Played once, the position
        // stays at the end instead of returning to 0.
        EXPECT_EQ(readPos, looping ? 1024u * 4 % 400 : 400u);
        audioEngineSoundBufferRelease(index);
    }
}

// The whole path through a real SDL device: the disk driver writes what the callback mixes.
TEST(AudioEngineDiskTest, ToneReachesTheDevice)
{
    TempDir dir;
    std::string output = dir.file("mix.raw");
    const char *driver = getenv("SDL_AUDIODRIVER");
    // The value is copied because setenv may invalidate the pointer from getenv. If the variable
    // was unset, it is left as "dummy" afterwards.
    std::string previousDriver = driver != nullptr ? driver : "dummy";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    // Should the driver ignore the name, it writes into the working folder: make that ours.
    ScopedChdir inDir(dir.path());
    gProgramIsActive = true;

    bool opened = audioEngineInit();
    if (!opened) {
        setenv("SDL_AUDIODRIVER", previousDriver.c_str(), 1);
        unsetenv("SDL_DISKAUDIOFILE");
        GTEST_SKIP() << "SDL has no disk audio driver here";
    }
    bool plain = gAudioEngineSpec.format == AUDIO_S16LSB && gAudioEngineSpec.channels == 2;

    // One second holds exactly 1000 periods, so the loop joins without a jump.
    std::vector<int16_t> tone = makeTone(22050, 20000);
    int index = fillBuffer(tone, 1);
    ASSERT_NE(index, -1);
    audioEngineSoundBufferSetVolume(index, 96);
    audioEngineSoundBufferPlay(index, AUDIO_ENGINE_SOUND_BUFFER_PLAY_LOOPING);
    // The device is not paused here, so SDL pulls the mix by itself during this wait.
    SDL_Delay(400);
    audioEngineSoundBufferRelease(index);
    // The device is closed before the file is read, and the environment is restored before the
    // skip below can return.
    audioEngineExit();
    setenv("SDL_AUDIODRIVER", previousDriver.c_str(), 1);
    unsetenv("SDL_DISKAUDIOFILE");

    if (!plain) {
        GTEST_SKIP() << "the disk device did not give 16-bit stereo";
    }

    std::vector<unsigned char> bytes = readFileBytes(output);
    ASSERT_GE(bytes.size(), 4096u);
    int peak = 0;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Low byte first: 0x98 then 0x3A gives 0x3A98, which is 15000, the peak expected at volume
        // 96.
        int16_t sample = (int16_t)(bytes[i] | (bytes[i + 1] << 8));
        peak = std::max(peak, abs((int)sample));
    }
    EXPECT_NEAR(peak, 20000 * 96 / 128, 60);
}

}  // namespace
