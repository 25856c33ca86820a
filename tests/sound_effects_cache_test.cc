/*
 * Tests the cache that decodes sound effects from a folder and serves them through file-like
 * calls: open, read, seek, tell, length and close. The fixture writes six small effects into a
 * temporary folder and makes it the working folder; a test then starts the cache and compares what
 * it reads with the same bytes decoded directly by decodeBytes. Opening needs a started cache, and
 * TearDown stops it again. Several tests delete or replace files between calls to tell cached data
 * from data read anew.
 */
#include "sound_effects_cache.h"

#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acm_writer.h"
#include "memory.h"
#include "sound_decoder.h"
#include "temp_dir.h"

namespace {

// One byte more than the largest size that is refused, 262144.
constexpr int kCacheSize = 262145;

struct MemSource {
    // Only borrowed, so the vector must outlive the decoder that reads from it.
    const std::vector<unsigned char> *bytes;
    size_t pos;
};

int memRead(void *data, void *buffer, unsigned int size)
{
    MemSource *source = (MemSource *)data;
    size_t count = std::min((size_t)size, source->bytes->size() - source->pos);
    memcpy(buffer, source->bytes->data() + source->pos, count);
    source->pos += count;
    return (int)count;
}

std::vector<unsigned char> decodeBytes(const std::vector<unsigned char> &acm, size_t samples)
{
    MemSource source = { &acm, 0 };
    int channels;
    int rate;
    int count;
    SoundDecoder *decoder = soundDecoderInit(memRead, &source, &channels, &rate, &count);
    std::vector<unsigned char> out(samples * 2);
    // Shrinks the buffer to what really came, so a short decode shows up as a size mismatch in
    // comparisons.
    out.resize(soundDecoderDecode(decoder, out.data(), out.size()));
    soundDecoderFree(decoder);
    return out;
}

class SoundEffectsCacheTest : public testing::Test {
protected:
    SoundEffectsCacheTest()
        : mChdir(mDir.path())
    {
        AcmHeader header;
        header.levels = 3;
        header.rows = 12;
        for (int index = 0; index < 6; index++) {
            // Different lengths tell the effects apart: effect 2 has 3200 samples and so 6400
            // bytes. All six decode to 39000 bytes, far below the cache size.
            header.samples = 3000 + 100 * (uint32_t)index;
            mEffects.push_back(acmRandomFile(header, (uint32_t)index + 1));
            mDir.write(name(index, '/'), mEffects.back());
        }
    }

    void TearDown() override
    {
        // Runs before the members are destroyed, so the cache stops while its folder still exists.
        // It is also reached when an assertion ends a test early.
        soundEffectsCacheExit();
    }

    // The cache is asked with backslashes, while the files are written and removed with forward
    // slashes.
    static std::string name(int index, char separator = '\\')
    {
        return std::string("sound") + separator + "sfx" + separator + (char)('A' + index) + ".ACM";
    }

    int open(int index)
    {
        int rate;
        return soundEffectsCacheFileOpen(name(index).c_str(), &rate);
    }

    // Must stay above mChdir: members are built in this order and destroyed in reverse, and the
    // folder's path is needed to enter it.
    TempDir mDir;
    ScopedChdir mChdir;
    std::vector<std::vector<unsigned char>> mEffects;
};

TEST_F(SoundEffectsCacheTest, StartNeedsMoreThan256KiBAndAListableFolder)
{
    int blocks = gMemoryBlocksCurrentCount;
    EXPECT_EQ(soundEffectsCacheInit(262144, "sound\\sfx\\"), -1);
    EXPECT_EQ(soundEffectsCacheInit(kCacheSize, "nowhere\\"), -1);
    EXPECT_EQ(soundEffectsCacheInit(kCacheSize, nullptr), -1);  // the working folder has none
    EXPECT_FALSE(soundEffectsCacheInitialized());
    EXPECT_EQ(gMemoryBlocksCurrentCount, blocks);
    EXPECT_EQ(open(0), -1);

    ASSERT_EQ(soundEffectsCacheInit(kCacheSize, "sound\\sfx\\"), 0);
    EXPECT_TRUE(soundEffectsCacheInitialized());
    // A second start is refused while the cache runs, and the one stop below is enough to end it.
    EXPECT_EQ(soundEffectsCacheInit(kCacheSize, "sound\\sfx\\"), -1);
    soundEffectsCacheExit();
    // Stopping a cache that is already stopped must do no harm; TearDown relies on that here.
    soundEffectsCacheExit();
    EXPECT_FALSE(soundEffectsCacheInitialized());
    EXPECT_EQ(gMemoryBlocksCurrentCount, blocks);
}

TEST_F(SoundEffectsCacheTest, ReadsSeeksAndTells)
{
    ASSERT_EQ(soundEffectsCacheInit(kCacheSize, "sound\\sfx\\"), 0);
    int handle = open(2);
    ASSERT_EQ(handle, 0);
    const long size = 2 * 3200;
    std::vector<unsigned char> pcm = decodeBytes(mEffects[2], 3200);
    EXPECT_EQ(soundEffectsCacheFileLength(handle), size);

    // The whole effect in one read, as the sound layer does, and then nothing more.
    std::vector<unsigned char> bytes(8000);
    EXPECT_EQ(soundEffectsCacheFileRead(handle, bytes.data(), 8000), size);
    bytes.resize((size_t)size);
    EXPECT_EQ(bytes, pcm);
    EXPECT_EQ(soundEffectsCacheFileTell(handle), size);
    EXPECT_EQ(soundEffectsCacheFileRead(handle, bytes.data(), 10), 0);

    // Reads after the start decode past what came before.
    EXPECT_EQ(soundEffectsCacheFileSeek(handle, 0, SEEK_SET), 0);
    EXPECT_EQ(soundEffectsCacheFileRead(handle, bytes.data(), 0), 0);
    for (int part = 0; part < 3; part++) {
        EXPECT_EQ(soundEffectsCacheFileRead(handle, bytes.data(), 1000), 1000);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 1000, pcm.begin() + part * 1000));
    }

    struct Step {
        long offset;
        int origin;
        long result;
        long position;
    };

    // The steps build on each other, each starting from the position the one before left. The last
    // leaves 10, which is why the read after the loop is compared from byte 10.
    const Step steps[] = {
        { 4, SEEK_SET, 4, 4 },
        { -10, SEEK_CUR, -1, 4 },  // before the start: refused, the position stays
        { -4, SEEK_CUR, 0, 0 }, { -100, SEEK_END, size - 100, size - 100 },
        { 100, SEEK_CUR, size, size }, { 5, SEEK_END, size, size },  // never past the end
        { 1L << 40, SEEK_SET, size, size },
        { 10, 9, 10, 10 },  // unknown origins count from the start
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(testing::Message() << step.offset << " from " << step.origin);
        EXPECT_EQ(soundEffectsCacheFileSeek(handle, step.offset, step.origin), step.result);
        EXPECT_EQ(soundEffectsCacheFileTell(handle), step.position);
    }
    EXPECT_EQ(soundEffectsCacheFileRead(handle, bytes.data(), 6), 6);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 6, pcm.begin() + 10));

    EXPECT_EQ(soundEffectsCacheFileWrite(handle, bytes.data(), 6), -1);
    EXPECT_EQ(soundEffectsCacheFileClose(handle), 0);
    // In turn: a handle just closed, a negative one, one never opened, the first past the four
    // slots, and one far outside. Length answers 0 for these, where the other calls give -1.
    for (int bad : { handle, -1, 3, 4, 100 }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(soundEffectsCacheFileClose(bad), -1);
        EXPECT_EQ(soundEffectsCacheFileRead(bad, bytes.data(), 6), -1);
        EXPECT_EQ(soundEffectsCacheFileSeek(bad, 0, SEEK_SET), -1);
        EXPECT_EQ(soundEffectsCacheFileTell(bad), -1);
        EXPECT_EQ(soundEffectsCacheFileLength(bad), 0);
    }

    int rate;
    EXPECT_EQ(soundEffectsCacheFileOpen("sound\\sfx\\nothing.acm", &rate), -1);
    EXPECT_EQ(soundEffectsCacheFileOpen("sound\\music\\A.ACM", &rate), -1);
}

TEST_F(SoundEffectsCacheTest, FifthOpenFailsAndLeavesNothingLocked)
{
    ASSERT_EQ(soundEffectsCacheInit(kCacheSize, "sound\\sfx\\"), 0);
    for (int index = 0; index < 4; index++) {
        EXPECT_EQ(open(index), index);
    }
    EXPECT_EQ(open(4), -1);

    // E was loaded by the failed open: with its file gone it still opens from the cache.
    remove(mDir.file(name(4, '/')).c_str());
    ASSERT_EQ(soundEffectsCacheFileClose(1), 0);
    // Closing handle 1 freed the only slot, so E must get that number.
    int handle = open(4);
    ASSERT_EQ(handle, 1);
    std::vector<unsigned char> bytes(2 * 3400);
    EXPECT_EQ(soundEffectsCacheFileRead(handle, bytes.data(), (unsigned int)bytes.size()), 6800);
    EXPECT_EQ(bytes, decodeBytes(mEffects[4], 3400));
    ASSERT_EQ(soundEffectsCacheFileClose(handle), 0);

    // Had either open left E locked, the flush would keep it.
    soundEffectsCacheFlush();
    EXPECT_EQ(open(4), -1);
    // The still open ones stay cached through the flush.
    remove(mDir.file(name(0, '/')).c_str());
    // A was held open during the flush. Its file is gone, so opening it again can succeed only
    // from the cache, and it gets the lowest free handle, 0.
    EXPECT_EQ(soundEffectsCacheFileClose(0), 0);
    EXPECT_EQ(open(0), 0);
}

TEST_F(SoundEffectsCacheTest, EffectsChangedSinceTheListWasWritten)
{
    // The first start writes the list with the sizes found then. The second start works from that
    // list, so A still measures 3000 samples, or 6000 bytes, after its file was replaced.
    ASSERT_EQ(soundEffectsCacheInit(kCacheSize, "sound\\sfx\\"), 0);
    soundEffectsCacheExit();

    // A grew: only the listed bytes are read. B lost its tail: the rest plays as silence.
    AcmHeader header;
    header.levels = 3;
    header.rows = 12;
    header.samples = 50000;
    mDir.write(name(0, '/'), acmRandomFile(header, 77));
    std::vector<unsigned char> cut(mEffects[1].begin(), mEffects[1].begin() + 200);
    mDir.write(name(1, '/'), cut);
    ASSERT_EQ(soundEffectsCacheInit(kCacheSize, "sound\\sfx\\"), 0);

    std::vector<unsigned char> bytes(200000);
    int handle = open(0);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(soundEffectsCacheFileRead(handle, bytes.data(), 200000), 6000);

    handle = open(1);
    ASSERT_GE(handle, 0);
    ASSERT_EQ(soundEffectsCacheFileRead(handle, bytes.data(), 200000), 6200);
    std::vector<unsigned char> whole = decodeBytes(mEffects[1], 3100);
    // Only the ends are compared: the first 48 samples, half a block of 96, come from the data
    // that is left, and from byte 4000 on there is silence. Where the data gives out in between is
    // not pinned down.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 96, whole.begin()));
    EXPECT_TRUE(std::all_of(
        bytes.begin() + 4000, bytes.begin() + 6200, [](unsigned char byte) { return byte == 0; }));
}

}  // namespace
