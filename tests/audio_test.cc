/*
 * Runs the same handle tests against two sets of sound functions through a table of function
 * pointers, then tests archive members and name cutting on the audio set alone. The shared fixture
 * writes a random ACM file to a temporary working folder and decodes it straight with the sound
 * decoder, so that bytes read through a handle have a reference to match. A test calls init first,
 * with a query that says by name whether a file is compressed, and then opens, reads and seeks.
 * TearDown calls the matching exit, also when an assertion has ended the test early.
 */
#include "audio.h"

#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acm_writer.h"
#include "audio_file.h"
#include "dat_writer.h"
#include "db.h"
#include "debug_capture.h"
#include "sound_decoder.h"
#include "temp_dir.h"

namespace {

// The two handle components are twins; the shared behaviour runs against both.
struct HandleOps {
    // Compared with "audio" at the instantiation below to choose the suffix of the test names.
    const char *name;
    // The argument is the query: true means the named file is compressed, and a null pointer
    // selects the default query.
    int (*init)(bool (*)(char *));
    void (*exit)();
    // Gives a handle counted from 1, or -1 on failure. The sample rate is written through the
    // pointer for compressed files only.
    int (*open)(const char *, int *);
    int (*close)(int);
    int (*read)(int, void *, unsigned int);
    int (*write)(int, const void *, unsigned int);
    long (*seek)(int, long, int);
    long (*tell)(int);
    long (*size)(int);
    // The whole debug output expected from one write, line end included, because the test compares
    // for equality.
    const char *writeMessage;
};

// The initialisers go by position. tell and size have the same type, so swapping them would still
// compile.
const HandleOps kAudioOps = { "audio", audioInit, audioExit, audioOpen, audioClose, audioRead,
    audioWrite, audioSeek, audioTell, audioGetSize, "AudioWrite shouldn't be ever called\n" };
const HandleOps kAudioFileOps = { "audio_file", audioFileInit, audioFileExit, audioFileOpen,
    audioFileClose, audioFileRead, audioFileWrite, audioFileSeek, audioFileTell, audioFileGetSize,
    "AudiofWrite shouldn't be ever called\n" };

// Sends every open through the decoder, whatever the name.
bool allCompressed(char *path)
{
    (void)path;
    return true;
}

// A read position over an ACM image. It does not own the bytes, so the vector must outlive the
// decoder that reads through it.
struct MemSource {
    const std::vector<unsigned char> *bytes;
    size_t pos;
};

// The decoder's read callback. The count is cut to what is left, so pos cannot pass the end and
// the subtraction cannot wrap: with 10 bytes, pos 8 and a request for 4 it copies 2, and after
// that it returns 0.
int memRead(void *data, void *buffer, unsigned int size)
{
    MemSource *source = (MemSource *)data;
    size_t count = std::min((size_t)size, source->bytes->size() - source->pos);
    memcpy(buffer, source->bytes->data() + source->pos, count);
    source->pos += count;
    return (int)count;
}

// Decoded bytes of an ACM image, straight from the decoder.
std::vector<unsigned char> decodeBytes(const std::vector<unsigned char> &acm)
{
    MemSource source = { &acm, 0 };
    int channels;
    int rate;
    int samples;
    SoundDecoder *decoder = soundDecoderInit(memRead, &source, &channels, &rate, &samples);
    // Two bytes for each sample reported by the decoder, so 20013 samples need 40026 bytes.
    std::vector<unsigned char> out((size_t)samples * 2);
    size_t got = soundDecoderDecode(decoder, out.data(), out.size());
    // Trimmed to what was really decoded, so that a shortfall shows as a smaller size and not as
    // trailing zeros.
    out.resize(got);
    soundDecoderFree(decoder);
    return out;
}

class SoundHandleTest : public testing::TestWithParam<HandleOps> {
protected:
    SoundHandleTest()
        : mChdir(mDir.path())
    {
        AcmHeader header;
        header.samples = 20000 + 13;  // ends inside a block
        header.channels = 2;
        header.rate = 11025;
        header.levels = 5;
        header.rows = 10;
        mAcm = acmRandomFile(header, 5);
        mPcm = decodeBytes(mAcm);
        mDir.write("music.acm", mAcm);
    }

    void TearDown() override
    {
        GetParam().exit();
    }

    // A short read gives a shorter vector and a failed one (-1) an empty vector, so a comparison
    // with expected() checks the count as well as the bytes.
    std::vector<unsigned char> readBytes(int handle, size_t count)
    {
        std::vector<unsigned char> bytes(count);
        int got = GetParam().read(handle, bytes.data(), (unsigned int)count);
        bytes.resize(got > 0 ? (size_t)got : 0);
        return bytes;
    }

    // The reference for a read at a position, cut at the end of the PCM as a read is. The start is
    // limited first, which keeps the subtraction after it from wrapping.
    std::vector<unsigned char> expected(size_t from, size_t count)
    {
        from = std::min(from, mPcm.size());
        count = std::min(count, mPcm.size() - from);
        return std::vector<unsigned char>(
            mPcm.begin() + (long)from, mPcm.begin() + (long)(from + count));
    }

    // Declared before mChdir, whose initialiser uses its path. Members are destroyed in reverse
    // order, so mChdir goes first.
    TempDir mDir;
    ScopedChdir mChdir;
    std::vector<unsigned char> mAcm;
    std::vector<unsigned char> mPcm;
};

TEST_P(SoundHandleTest, CompressedFileReadsAsItsPcm)
{
    const HandleOps &ops = GetParam();
    ASSERT_EQ(ops.init(allCompressed), 0);
    int rate = 0;
    int handle = ops.open("music.acm", &rate);
    ASSERT_EQ(handle, 1);
    EXPECT_EQ(rate, 11025);
    EXPECT_EQ(ops.size(handle), (long)mPcm.size());
    EXPECT_EQ(readBytes(handle, 1000), expected(0, 1000));
    EXPECT_EQ(ops.tell(handle), 1000);
    EXPECT_EQ(readBytes(handle, 100000), expected(1000, 100000));
    EXPECT_EQ(ops.tell(handle), (long)mPcm.size());
    // At the end a read gives 0, unlike the -1 of a closed handle. mPcm is only a destination
    // buffer here; nothing is compared with it afterwards.
    EXPECT_EQ(ops.read(handle, mPcm.data(), 10), 0);
    EXPECT_EQ(ops.close(handle), 0);
    EXPECT_EQ(ops.read(handle, mPcm.data(), 10), -1);  // closed
}

TEST_P(SoundHandleTest, SeeksBackAndForthGiveTheSameBytes)
{
    const HandleOps &ops = GetParam();
    ASSERT_EQ(ops.init(allCompressed), 0);
    int rate;
    int handle = ops.open("music.acm", &rate);
    ASSERT_GT(handle, 0);
    const long size = (long)mPcm.size();

    struct Step {
        long offset;
        int origin;
        long position;  // expected result
    };

    // The steps build on one another, so their order matters: -20000 relative to the 30000 before
    // it gives 10000. After the seek to size - 100 the read of 600 yields only 100 bytes, and
    // expected() is cut in the same way.
    const Step steps[] = {
        { 5000, SEEK_SET, 5000 },           // forward from the start
        { 5000, SEEK_SET, 5000 },           // to where it is: nothing moves
        { 0, SEEK_SET, 0 },                 // back to the top: a fresh decoder
        { 30000, SEEK_CUR, 30000 },         // forward, relative
        { -20000, SEEK_CUR, 10000 },        // back, relative: decode again from the top
        { -100, SEEK_END, size - 100 },     // from the end
        { 4097, SEEK_SET, 4096 },           // back; odd targets stop at the sample below
        { 100, SEEK_END, size },            // past the end stops at the end
        { -1000000, SEEK_CUR, 0 },          // before the start is the start
        { 123, 7, 0 },                      // unknown origins aim at 0
        { 3 * 4096 + 6, SEEK_SET, 12294 },  // forward, past several forward pieces
        { 2 * 4096 + 6, SEEK_SET, 8198 },   // back, in several pieces
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(testing::Message() << "seek " << step.offset << " origin " << step.origin);
        EXPECT_EQ(ops.seek(handle, step.offset, step.origin), step.position);
        EXPECT_EQ(ops.tell(handle), step.position);
        EXPECT_EQ(ops.size(handle), size);
        EXPECT_EQ(readBytes(handle, 600), expected((size_t)step.position, 600));
        // The read has moved the position on, so this returns to the step's own position, from
        // which the next relative seek counts.
        EXPECT_EQ(ops.seek(handle, step.position, SEEK_SET), step.position);
    }
    EXPECT_EQ(ops.close(handle), 0);
}

TEST_P(SoundHandleTest, ClosedHandlesAreReused)
{
    const HandleOps &ops = GetParam();
    ASSERT_EQ(ops.init(allCompressed), 0);
    int rate;
    int first = ops.open("music.acm", &rate);
    int second = ops.open("music.acm", &rate);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(ops.close(first), 0);
    EXPECT_EQ(ops.close(first), -1);
    int third = ops.open("music.acm", &rate);
    EXPECT_EQ(third, 1);
    // The reused record starts afresh.
    EXPECT_EQ(ops.tell(third), 0);
    EXPECT_EQ(readBytes(third, 64), expected(0, 64));

    // A file that is not ACM fails and gives its record back.
    mDir.write("noise.acm", std::string("not a sound at all"));
    {
        DebugCapture capture;
        EXPECT_EQ(ops.open("noise.acm", &rate), -1);
    }
    EXPECT_EQ(ops.open("missing.acm", &rate), -1);
    // Handles 1 and 2 are in use, so the next is 3. Had one of the two failed opens kept its
    // record, the number would be higher.
    EXPECT_EQ(ops.open("music.acm", &rate), 3);

    // 0 and -1 lie below the first handle, 4 and 1000 above the highest one given out.
    for (int bad : { 0, -1, 4, 1000 }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ops.close(bad), -1);
        EXPECT_EQ(ops.seek(bad, 0, SEEK_SET), -1);
        EXPECT_EQ(ops.tell(bad), -1);
        EXPECT_EQ(ops.size(bad), -1);
    }
    // Exit closes what is still open (the sanitizer build would see the leak).
}

TEST_P(SoundHandleTest, DefaultQueryOpensTheRawTwinAsAPlainFile)
{
    const HandleOps &ops = GetParam();
    // Only speech.raw exists, so opening speech.acm succeeds only if the default query renames the
    // extension and reports a plain file.
    ASSERT_EQ(ops.init(nullptr), 0);
    std::string raw = "0123456789abcdefghij";
    mDir.write("speech.raw", raw);
    int rate = 4321;
    int handle = ops.open("speech.acm", &rate);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(rate, 4321);  // left alone for plain files
    EXPECT_EQ(ops.size(handle), (long)raw.size());
    std::vector<unsigned char> bytes = readBytes(handle, 5);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "01234");
    EXPECT_EQ(ops.tell(handle), 5);
    EXPECT_EQ(ops.seek(handle, 0, SEEK_END), (long)raw.size());
    EXPECT_EQ(ops.tell(handle), (long)raw.size());
    EXPECT_EQ(ops.seek(handle, 10, SEEK_SET), 10);
    bytes = readBytes(handle, 100);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcdefghij");

    // Started just before the write, because the captured text must consist of that one message.
    DebugCapture capture;
    EXPECT_EQ(ops.write(handle, "x", 1), 0);
    EXPECT_EQ(capture.text(), ops.writeMessage);
}

// GoogleTest wants suffixes without underscores, so "audio_file" cannot serve as one and the names
// are mapped here.
INSTANTIATE_TEST_SUITE_P(Components, SoundHandleTest, testing::Values(kAudioOps, kAudioFileOps),
    [](const testing::TestParamInfo<HandleOps> &info) {
        return std::string(info.param.name) == "audio" ? "Audio" : "AudioFile";
    });

class AudioTest : public testing::Test {
protected:
    AudioTest()
        : mChdir(mDir.path())
    {
    }

    void TearDown() override
    {
        // An open handle may still refer to an archive member, so the handles are closed before
        // the database is.
        audioExit();
        dbExit();
    }

    TempDir mDir;
    ScopedChdir mChdir;
};

TEST_F(AudioTest, OpensMembersOfArchives)
{
    // Rate is left at the AcmHeader default, which is where the 22050 expected below comes from.
    AcmHeader header;
    header.samples = 3000;
    header.levels = 3;
    header.rows = 16;
    std::vector<unsigned char> acm = acmRandomFile(header, 3);
    // Stored in upper case and opened in lower case, so the lookup has to ignore case.
    DatImage image = datBuild({ { "SOUND\\SPEECH\\HELLO.ACM", acm, true } });
    mDir.write("master.dat", image.bytes);
    ASSERT_EQ(dbOpen("master.dat", 0, nullptr, 0), 0);

    ASSERT_EQ(audioInit(allCompressed), 0);
    int rate = 0;
    int handle = audioOpen("sound\\speech\\hello.acm", &rate);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(rate, 22050);
    std::vector<unsigned char> pcm = decodeBytes(acm);
    std::vector<unsigned char> bytes(pcm.size());
    EXPECT_EQ(audioRead(handle, bytes.data(), (unsigned int)bytes.size()), (int)pcm.size());
    EXPECT_EQ(bytes, pcm);
    // Back to the top of a compressed member, and the same bytes again.
    EXPECT_EQ(audioSeek(handle, 0, SEEK_SET), 0);
    EXPECT_EQ(audioRead(handle, bytes.data(), 256), 256);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 256, pcm.begin()));

    DebugCapture capture;
    EXPECT_EQ(audioOpen("sound\\speech\\nobody.acm", &rate), -1);
    EXPECT_EQ(capture.text(), "AudioOpen: Couldn't open sound\\speech\\nobody.acm for read\n");
}

TEST_F(AudioTest, NamesAreCutTo79Characters)
{
    // The query sees (and the file layer opens) the cut name; the default query's rename to
    // .raw must stay inside the buffer too.
    std::string name(79, 'n');
    mDir.write(name, std::string("plain"));
    // Answers "plain" only for a name of exactly 79 characters. Any other length would be taken as
    // compressed, and the five bytes of "plain" are no ACM file.
    ASSERT_EQ(audioInit([](char *path) { return strlen(path) != 79; }), 0);
    int rate;
    int handle = audioOpen((name + "-and-much-more-beyond-the-limit").c_str(), &rate);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(audioGetSize(handle), 5);

    ASSERT_EQ(audioInit(nullptr), 0);
    // 78 letters and the dot make 79 characters, so all of "acm" is cut off. Replacing the bare
    // dot with ".raw" then gives 82 characters, more than the cut name had.
    std::string dotted(78, 'd');
    dotted += ".";
    mDir.write(dotted.substr(0, 78) + ".raw", std::string("raw!"));
    handle = audioOpen((dotted + "acm").c_str(), &rate);  // cut to "ddd...d." then ".raw"
    ASSERT_GT(handle, 0);
    EXPECT_EQ(audioGetSize(handle), 4);
}

}  // namespace
