/*
 * Plays movies that are put together in memory and checks what the library hands back. prep()
 * stores a movie in gStream, readStream() feeds it to the library, and run() or single steps play
 * it. The palettes and pictures arrive through recordPalette() and recordFrame() and are kept in
 * global lists for the checks. Time normally comes from a fake clock that moves on with each
 * reading, while a few tests use the real clock or the engine's test clock. The audio tests add a
 * paused sound engine and read the movie's sound buffer directly.
 */
#include "movie_lib.h"

#include <math.h>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine.h"
#include "compat.h"
#include "debug_capture.h"
#include "input.h"
#include "memory.h"
#include "mve_writer.h"
#include "wait_cost.h"

namespace {

// Passed to the library with the movie and expected back in each read, which shows that it is
// handed through unchanged.
constexpr int kStreamKey = 7;

MveBytes gStream;
size_t gStreamPos;
uint32_t gNow;      // ms
uint32_t gNowStep;  // ms added by every clock read, so that busy waits end

// One call of the palette procedure, with its entries copied at that moment.
struct PaletteCall {
    int first;
    int count;
    MveBytes entries;  // the count entries from first, as passed
};

struct ShownFrame {
    MveBytes pixels;
    std::vector<int> args;  // width, height, source x, y, width, height, destination x, y
    double shownAtMs;       // the monotonic clock
    uint32_t shownAtClock;  // the engine's clock, ms
};

// Filled by the callbacks and emptied in SetUp(). A test that plays several movies and counts from
// zero has to clear the list itself.
std::vector<PaletteCall> gPaletteCalls;
std::vector<ShownFrame> gShown;

bool readStream(int key, void *buffer, unsigned int length)
{
    // All or nothing: a short stream fails without moving the position. The position never passes
    // the end, so the subtraction cannot wrap.
    if (key != kStreamKey || gStream.size() - gStreamPos < length) {
        return false;
    }
    memcpy(buffer, gStream.data() + gStreamPos, length);
    gStreamPos += length;
    return true;
}

uint32_t fakeClock()
{
    // Returns the time from before the step, so with a step of 1 the first reading after SetUp()
    // is 0.
    uint32_t now = gNow;
    gNow += gNowStep;
    return now;
}

void recordPalette(unsigned char *palette, int first, int count)
{
    // The pointer is to entry 0 of the whole palette, so the changed entries start at first * 3.
    // They are copied because the caller may reuse its table.
    gPaletteCalls.push_back(
        { first, count, MveBytes(palette + first * 3, palette + (first + count) * 3) });
}

void recordFrame(SDL_Surface *surface, int width, int height, int sourceX, int sourceY,
    int sourceWidth, int sourceHeight, int destX, int destY)
{
    ShownFrame frame;
    frame.args = { width, height, sourceX, sourceY, sourceWidth, sourceHeight, destX, destY };
    SDL_LockSurface(surface);
    for (int y = 0; y < surface->h; y++) {
        // Rows are pitch bytes apart, which may be more than the width, so the picture is gathered
        // row by row without padding.
        const uint8_t *row = (const uint8_t *)surface->pixels + y * surface->pitch;
        frame.pixels.insert(frame.pixels.end(), row, row + surface->w);
    }
    SDL_UnlockSurface(surface);
    // Both clocks are noted, since the timing tests differ in which one they judge by.
    frame.shownAtMs = waitCostClockMs(CLOCK_MONOTONIC);
    frame.shownAtClock = compat_timeGetTime();
    gShown.push_back(frame);
}

class MovieLibTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The reset has to come first: it removes the read procedure, so the procedures are
        // installed after it.
        movieLibReset();
        movieLibSetMemoryProcs(internal_malloc, internal_free);
        movieLibSetReadProc(readStream);
        movieLibSetPaletteEntriesProc(recordPalette);
        _MVE_sfCallbacks(recordFrame);
        movieLibSetTimeProc(fakeClock);
        gNow = 0;
        gNowStep = 1;
        gPaletteCalls.clear();
        gShown.clear();
    }

    void TearDown() override
    {
        movieLibReset();
        // Puts the engine's usual clock back after a test that switched to the test clock.
        compatSetTimeProc(nullptr);
    }

    int prep(const MveBytes &movie, int x = 0, int y = 0, char track = 0)
    {
        // The library reads while it plays, so the movie is kept in a global that outlives this
        // call, and reading starts again at its first byte.
        gStream = movie;
        gStreamPos = 0;
        return _MVE_rmPrepMovie(kStreamKey, x, y, track);
    }

    // Steps to the end; the results of every step.
    std::vector<int> run()
    {
        std::vector<int> results;
        int result;
        do {
            result = _MVE_rmStepMovie();
            // The limit ends the test if a movie never reports an end or an error; the last result
            // is then 0.
            results.push_back(result);
        } while (result == 0 && results.size() < 1000);
        return results;
    }
};

// A 2 x 1 block movie whose frames paint both blocks with one colour each.
MveWriter &colourFrame(
    MveWriter &writer, uint8_t colour, uint16_t paletteCount = 0, uint16_t paletteFirst = 0)
{
    // Both nibbles of 0xEE are mode 14, a block of one colour, so the frame takes two data bytes,
    // one for each block.
    writer.decodingMap({ 0xEE }).videoData(3, 0, 0, 2, 1, 1, { colour, colour });
    return writer.showFrame(0, paletteFirst, paletteCount);
}

TEST_F(MovieLibTest, HeaderRefusals)
{
    MveWriter writer;
    // Two blocks side by side make a picture of 16 x 8 = 128 pixels.
    writer.initVideo(0, 2, 1);
    colourFrame(writer, 4).endOfStream();
    const MveBytes good = writer.finish();

    struct HeaderCase {
        const char *name;
        size_t offset;  // byte changed, or the length kept when cut
        int value;      // -1: cut the file at offset
        int expected;
    };

    // The header has the magic in bytes 0 to 19, then the header size at 20, the version at 22 and
    // the check value at 24, each two bytes long, low byte first. The first chunk's header follows
    // at 26, so a file of 29 bytes ends one byte before it is complete. Preparing also reads the
    // first chunk and the header after it, which is why losing the last byte fails here already.
    const HeaderCase cases[] = {
        { "one letter of the magic", 3, 'V', MOVIE_LIB_BAD_HEADER },
        { "byte 18 of the magic", 18, 0x1B, MOVIE_LIB_BAD_HEADER },
        { "byte 19 of the magic", 19, 0x01, MOVIE_LIB_BAD_HEADER },
        { "header size", 20, 25, MOVIE_LIB_BAD_HEADER },
        { "version", 22, 0x01, MOVIE_LIB_BAD_HEADER },
        { "check value", 24, 0x32, MOVIE_LIB_BAD_HEADER },
        { "header cut short", 29, -1, MOVIE_LIB_BAD_HEADER },
        { "first chunk cut short", 40, -1, MOVIE_LIB_READ_FAILED },
        { "first chunk without the next header", good.size() - 1, -1, MOVIE_LIB_READ_FAILED },
    };
    for (const HeaderCase &test : cases) {
        SCOPED_TRACE(test.name);
        MveBytes movie = good;
        if (test.value < 0) {
            movie.resize(test.offset);
        } else {
            movie[test.offset] = (uint8_t)test.value;
        }
        EXPECT_EQ(prep(movie), test.expected);
        // A movie that was refused cannot be stepped.
        EXPECT_EQ(_MVE_rmStepMovie(), MOVIE_LIB_NOT_ACTIVE);
    }

    // Only version 0x0100 plays, even with a check value that agrees with another version.
    for (int version : { 0x0000, 0x00FF, 0x0100, 0x0101, 0xFFFF }) {
        SCOPED_TRACE(version);
        MveBytes movie = good;
        // For version 0x0100 this is 0xFEFF + 0x1234 = 0x11133, cut to 0x1133. The other versions
        // get a check value that matches them too, so the version itself has to be what refuses
        // them.
        int check = (~version + 0x1234) & 0xFFFF;
        movie[22] = (uint8_t)version;
        movie[23] = (uint8_t)(version >> 8);
        movie[24] = (uint8_t)check;
        movie[25] = (uint8_t)(check >> 8);
        EXPECT_EQ(prep(movie), version == 0x0100 ? 0 : MOVIE_LIB_BAD_HEADER);
    }

    ASSERT_EQ(prep(good), 0);
    EXPECT_EQ(run(), (std::vector<int> { 0, MOVIE_LIB_END_OF_STREAM }));
    ASSERT_EQ(gShown.size(), 1u);
    EXPECT_EQ(gShown[0].pixels, MveBytes(128, 4));

    // A refused header ends the movie that was playing.
    MveBytes bad = good;
    bad[0] = 'X';
    ASSERT_EQ(prep(good), 0);
    EXPECT_EQ(prep(bad), MOVIE_LIB_BAD_HEADER);
    EXPECT_EQ(_MVE_rmStepMovie(), MOVIE_LIB_NOT_ACTIVE);
}

TEST_F(MovieLibTest, PaletteEntriesReachThePaletteProcedure)
{
    MveWriter writer;
    writer.initVideo(0, 2, 1).setPalette(10, { 1, 2, 3, 4, 5, 6, 7, 8, 9 });
    // Two pictures in one chunk: a step ends at each shown frame, not at the end of the chunk.
    colourFrame(writer, 1, 3, 10).showFrame(0, 10, 3).endChunk(0x1234);
    // Group A: 2 rows of 3 from 20; group B: 3 rows of 1 (a single column) from 40.
    writer.synthesizedPalette(20, 2, 3, 40, 3, 1).showFrame(0, 20, 23).endChunk(0xFFFF);
    writer.frameWithoutDisplay().setPalette(0, { 60, 61, 62 });
    colourFrame(writer, 2, 1).endChunk();
    // Entries past 255 are not written.
    MveBytes many(30, 33);
    // Ten entries from 250 would end at 259, so six are kept. The last frame names entries from
    // 300 on, which leaves a count of 0.
    writer.setPalette(250, many).showFrame(0, 250, 10).showFrame(0, 300, 2).endOfStream();

    ASSERT_EQ(prep(writer.finish()), 0);
    // Six steps for five shown pictures: the frame without display takes a step as well.
    EXPECT_EQ(run(), (std::vector<int> { 0, 0, 0, 0, 0, 0, MOVIE_LIB_END_OF_STREAM }));

    // The changing entries go black before the picture and take their colours after it.
    ASSERT_GE(gPaletteCalls.size(), 4u);
    EXPECT_EQ(gPaletteCalls[0].first, 10);
    EXPECT_EQ(gPaletteCalls[0].entries, MveBytes(9, 0));
    EXPECT_EQ(gPaletteCalls[1].entries, (MveBytes { 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
    EXPECT_EQ(gPaletteCalls[2].entries, MveBytes(9, 0));
    EXPECT_EQ(gPaletteCalls[3].entries, (MveBytes { 1, 2, 3, 4, 5, 6, 7, 8, 9 }));

    ASSERT_GE(gPaletteCalls.size(), 6u);
    // Calls 0 to 3 belong to the first two pictures and call 4 is the black one for this frame, so
    // call 5 has the colours.
    const MveBytes &synthesized = gPaletteCalls[5].entries;
    ASSERT_EQ(gPaletteCalls[5].first, 20);
    // Red rises from row to row, 0 then 63, and blue from column to column, 0, 19, 39. Each row is
    // stored whole before the next.
    MveBytes groupA = { 0, 0, 0, 0, 0, 19, 0, 0, 39, 63, 0, 0, 63, 0, 19, 63, 0, 39 };
    EXPECT_EQ(MveBytes(synthesized.begin(), synthesized.begin() + 18), groupA);
    // Green rises over three rows, 0, 31, 63, and a single column leaves blue at 0. Entry 40 is 20
    // entries after the first one shown, so it starts at byte 60.
    MveBytes groupB = { 0, 0, 0, 0, 31, 0, 0, 63, 0 };
    EXPECT_EQ(MveBytes(synthesized.begin() + 60, synthesized.begin() + 69), groupB);

    // A frame without display sets its palette at once and shows nothing.
    ASSERT_GE(gPaletteCalls.size(), 7u);
    EXPECT_EQ(gPaletteCalls[6].first, 0);
    EXPECT_EQ(gPaletteCalls[6].entries, (MveBytes { 60, 61, 62 }));
    EXPECT_EQ(gShown.size(), 5u);

    ASSERT_EQ(gPaletteCalls.size(), 10u);
    // Call 7 was the black one for this frame; the count has been cut from 10 to 6.
    EXPECT_EQ(gPaletteCalls[8].first, 250);
    EXPECT_EQ(gPaletteCalls[8].count, 6);
    EXPECT_EQ(gPaletteCalls[8].entries, MveBytes(18, 33));
    EXPECT_EQ(gPaletteCalls[9].count, 0);

    // With the blank switch set the colours go in before the picture, once.
    gPaletteCalls.clear();
    _MVE_sfSVGA(640, 480, 480, 0, 0, 0, 0, 0, 1);
    MveWriter blank;
    blank.initVideo(0, 2, 1).setPalette(10, { 1, 2, 3 });
    colourFrame(blank, 1, 1, 10).endOfStream();
    ASSERT_EQ(prep(blank.finish()), 0);
    run();
    // One call in place of two: there is no black step before the picture.
    ASSERT_EQ(gPaletteCalls.size(), 1u);
    EXPECT_EQ(gPaletteCalls[0].entries, (MveBytes { 1, 2, 3 }));
}

TEST_F(MovieLibTest, LateFramesAreDroppedAsTold)
{
    MveWriter writer;
    // A 10 ms frame period.
    writer.initVideo(0, 2, 1).createTimer(10000, 1).endChunk();
    for (uint8_t frame = 1; frame <= 5; frame++) {
        writer.startAudio();
        // Just the last frame announces a palette change, which is what saves it from being
        // dropped.
        colourFrame(writer, frame, frame == 5 ? 1 : 0).endChunk();
    }
    writer.endOfStream();
    ASSERT_EQ(prep(writer.finish()), 0);

    ASSERT_EQ(_MVE_rmStepMovie(), 0);
    // The deadline is 10 ms and a quarter period is 2.5 ms, so the wait ends at 12.5 ms, counted
    // in whole milliseconds.
    EXPECT_GE(gNow, 12u);  // waited a quarter period past the first deadline
    // Ten periods pass at once, which makes all the remaining frames late.
    gNow += 100;
    for (int step = 0; step < 4; step++) {
        ASSERT_EQ(_MVE_rmStepMovie(), 0);
    }

    // Late: frame 2 dropped, 3 shown as the one after a drop, 4 dropped, 5 shown for its
    // palette entries.
    std::vector<int> shown;
    for (const ShownFrame &frame : gShown) {
        shown.push_back(frame.pixels[0]);
    }
    EXPECT_EQ(shown, (std::vector<int> { 1, 3, 5 }));
    int frames;
    int dropped;
    _MVE_rmFrameCounts(&frames, &dropped);
    // The frame count includes the dropped ones: 3 shown and 2 dropped.
    EXPECT_EQ(frames, 5);
    EXPECT_EQ(dropped, 2);
}

TEST_F(MovieLibTest, FramePeriodsAreClampedToOneSecond)
{
    struct PeriodCase {
        uint16_t rate;
        uint16_t subdivision;
        uint64_t period;  // us, as waited for
        bool clamped;
    };

    // The period is rate x subdivision plus half the subdivision: 312 x 3200 + 1600 = 1000000 us
    // is just allowed, while 1000 x 1000 + 500 = 1000500 us is cut.
    const PeriodCase cases[] = {
        { 10000, 1, 10000, false },
        { 312, 3200, 1000000, false },  // exactly one second
        { 1000, 1000, 1000000, true },  // 1000500 us
        // 65535 x 65535 us would not even fit 32 bits.
        { 65535, 65535, 1000000, true },
    };
    for (const PeriodCase &test : cases) {
        SCOPED_TRACE(testing::Message() << test.rate << " x " << test.subdivision);
        gNow = 0;
        MveWriter writer;
        writer.initVideo(0, 2, 1).createTimer(test.rate, test.subdivision).startAudio();
        colourFrame(writer, 1).endOfStream();
        ASSERT_EQ(prep(writer.finish()), 0);
        // Started after prep(), so the message has to come from the step, where the timer is set
        // up.
        DebugCapture capture;
        ASSERT_EQ(_MVE_rmStepMovie(), 0);
        // The first frame waits a quarter period past the first deadline.
        uint64_t waited = (uint64_t)gNow * 1000;
        EXPECT_GE(waited, test.period + test.period / 4);
        // Each reading of the fake clock adds 1 ms, so a few readings beyond the wait are allowed
        // for, up to 10 ms.
        EXPECT_LT(waited, test.period + test.period / 4 + 10 * 1000);
        EXPECT_EQ(capture.contains("clamped to 1000000 us"), test.clamped) << capture.text();
        _MVE_rmEndMovie();
    }
}

// Shared by the movie and the two tests that work out their deadlines from it.
constexpr int kTimedPeriodMs = 60;
constexpr int kTimedFrames = 3;

// Frames of 60 ms, each painted with its number as the colour.
MveBytes timedMovie()
{
    MveWriter writer;
    // 6000 x 10 us, with half the subdivision added, is 60005 us, or 60 ms in whole milliseconds.
    writer.initVideo(0, 2, 1).createTimer(6000, 10).endChunk();
    for (uint8_t frame = 1; frame <= kTimedFrames; frame++) {
        writer.startAudio();
        colourFrame(writer, frame).endChunk();
    }
    writer.endOfStream();
    return writer.finish();
}

// On the real clock each frame waits for its time, asleep: it is shown a quarter period past
// its deadline, and the movie ends when the last one's period is over.
TEST_F(MovieLibTest, OnTheRealClockFramesWaitTheirTimeAsleep)
{
    movieLibSetTimeProc(nullptr);
    // With a replaced engine clock, the comparison with the monotonic clock would mean nothing.
    ASSERT_FALSE(compatTimeIsReplaced());
    constexpr double kPeriodMs = kTimedPeriodMs;
    constexpr int kFrames = kTimedFrames;
    ASSERT_EQ(prep(timedMovie()), 0);

    double start = waitCostClockMs(CLOCK_MONOTONIC);
    WaitCost cost = waitCost([&] {
        run();
        _MVE_rmEndMovie();
    });
    // A frame shown late may drop the next: each is known by its colour. The clock counts
    // whole ms.
    ASSERT_FALSE(gShown.empty());
    for (const ShownFrame &frame : gShown) {
        SCOPED_TRACE(frame.pixels[0]);
        // Frame 1 is due at 1.25 x 60 = 75 ms and may be seen from 73 ms on.
        EXPECT_GE(frame.shownAtMs - start, (frame.pixels[0] + 0.25) * kPeriodMs - 2.0);
    }
    // Three frames and the period before the first make 4 x 60 = 240 ms, less 2 ms for rounding.
    EXPECT_GE(cost.wallMs, (kFrames + 1) * kPeriodMs - 2.0);
    // A wait that kept polling the clock would use processor time for nearly all of the wall time.
    EXPECT_LT(cost.cpuMs, cost.wallMs / 3.0);
}

// The waits that sleep on the real clock, on the test clock whose wait moves it on as a sleep
// would: each frame shows a quarter period past its deadline, not later, and the movie lasts
// its frames' time. A bound on the real clock's side could only ever be a lower one.
TEST_F(MovieLibTest, FramesWaitNoLongerThanTheirTime)
{
    movieLibSetTimeProc(nullptr);
    // Has to follow the call above: without a time procedure of its own, the library uses the
    // engine's clock, which is replaced here.
    compatUseTestClock(1000);
    constexpr uint32_t kPeriodMs = kTimedPeriodMs;
    constexpr uint32_t kFrames = kTimedFrames;
    ASSERT_EQ(prep(timedMovie()), 0);

    uint32_t start = compat_timeGetTime();
    run();
    _MVE_rmEndMovie();
    uint32_t end = compat_timeGetTime();
    // Each read of the test clock moves it on by a millisecond.
    ASSERT_EQ(gShown.size(), kFrames);
    for (const ShownFrame &frame : gShown) {
        SCOPED_TRACE(frame.pixels[0]);
        // For frame 1 this is start + 60 + 15. No frame is dropped on this clock, so the colours
        // run from 1 to 3.
        uint32_t due = start + frame.pixels[0] * kPeriodMs + kPeriodMs / 4;
        EXPECT_GE(frame.shownAtClock, due);
        EXPECT_LE(frame.shownAtClock, due + 5);
    }
    EXPECT_GE(end - start, (kFrames + 1) * kPeriodMs);
    // The 10 ms cover the readings made on the way, since each one moves the clock.
    EXPECT_LE(end - start, (kFrames + 1) * kPeriodMs + 10);
}

TEST_F(MovieLibTest, ShowsAtTheRequestedPlace)
{
    // args has the order of ShownFrame::args.
    struct PlaceCase {
        int mode;
        int x;
        int y;
        std::vector<int> args;
    };

    // A frame of 8 x 6 blocks, 64 x 48 pixels, on 640 x 480.
    const PlaceCase cases[] = {
        { 4, -1, -1, { 64, 48, 0, 0, 64, 48, 288, 216 } },
        { 3, -1, -1, { 64, 48, 0, 0, 76, 48, 280, 216 } },
        { 4, 13, 5, { 64, 48, 0, 0, 64, 48, 12, 5 } },
    };
    // A position of -1 centres the picture: (640 - 64) / 2 = 288 and (480 - 48) / 2 = 216. The x
    // position is rounded down to a multiple of 4, so 13 becomes 12. Mode 3 shows the picture 76
    // wide, and its centre position 282 becomes 280. The y position is taken as it is.
    for (const PlaceCase &test : cases) {
        SCOPED_TRACE("mode " + std::to_string(test.mode) + " x " + std::to_string(test.x));
        gShown.clear();
        movieLibSetShowMode(test.mode);
        MveWriter writer;
        // 48 blocks at two to a byte need 24 map bytes, and each block then takes one colour byte.
        MveBytes map(24, 0xEE);
        writer.initVideo(0, 8, 6).decodingMap(map).videoData(3, 0, 0, 8, 6, 1, MveBytes(48, 9));
        writer.showFrame(0, 0, 0).endOfStream();
        ASSERT_EQ(prep(writer.finish(), test.x, test.y), 0);
        run();
        ASSERT_EQ(gShown.size(), 1u);
        EXPECT_EQ(gShown[0].args, test.args);
    }
    // The call returns the mode that was set before, here the 4 of the last case.
    EXPECT_EQ(movieLibSetShowMode(7), 4);
}

TEST_F(MovieLibTest, DpcmFramesFollowTheDeltaTable)
{
    const std::vector<int16_t> &deltas = mveDpcmDeltas();
    ASSERT_EQ(deltas.size(), 256u);
    for (int index = 0; index < 256; index++) {
        EXPECT_EQ(gMveAudioDeltas[index], deltas[index]) << "entry " << index;
    }
    // Spot checks against plain numbers, so an error shared by both tables would still be noticed
    // at these entries.
    EXPECT_EQ(gMveAudioDeltas[119], 32589);
    EXPECT_EQ(gMveAudioDeltas[127], -1);
    EXPECT_EQ(gMveAudioDeltas[136], 29973);
    EXPECT_EQ(gMveAudioDeltas[212], -47);

    for (int channels = 1; channels <= 2; channels++) {
        SCOPED_TRACE(std::to_string(channels) + " channels");
        movieLibSetSoundFormat(true, channels == 2, true);
        std::vector<int16_t> samples;
        for (int index = 0; index < 400 * channels; index++) {
            samples.push_back((int16_t)(20000 * sin(index * 0.05) + (index % 7) * 300));
        }
        MveBytes source = mveEncodeDpcm(samples, channels, nullptr);
        // Two bytes for each channel's start sample and one for each later sample: 2 + 399 = 401
        // for mono, 802 for stereo.
        ASSERT_EQ(source.size(), (size_t)(2 * channels + (400 - 1) * channels));

        // Straight from the table: start samples, then one delta per byte, 16-bit wrap.
        std::vector<int16_t> expected;
        int16_t state[2];
        for (int channel = 0; channel < channels; channel++) {
            state[channel] = (int16_t)(source[channel * 2] | (source[channel * 2 + 1] << 8));
            expected.push_back(state[channel]);
        }
        for (size_t index = 2 * channels; index < source.size(); index++) {
            // After the start samples the delta bytes take turns between the channels, so each
            // channel has its own running value.
            int channel = (int)((index - 2 * channels) % channels);
            state[channel] = (int16_t)(uint16_t)(state[channel] + deltas[source[index]]);
            expected.push_back(state[channel]);
        }

        // Two calls: the second continues from the returned state.
        std::vector<int16_t> out(expected.size() + 8 * channels, 0x5555);
        const unsigned char *cursor = source.data();
        size_t left = source.size();
        unsigned int firstBytes = 200 * channels * 2;
        // The call moves cursor and left past what it used and returns the last samples. The
        // second call takes these as its start, with the last argument false because the source
        // has no more start samples.
        int value = _MVE_sndAdd((unsigned char *)out.data(), &cursor, &left, firstBytes, 0, true);
        _MVE_sndAdd((unsigned char *)out.data() + firstBytes, &cursor, &left,
            (unsigned int)(out.size() * 2 - firstBytes), value, false);
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + expected.size()), expected);
        // Output the source cannot cover is silence.
        EXPECT_EQ(std::vector<int16_t>(out.begin() + expected.size(), out.end()),
            std::vector<int16_t>(8 * channels, 0));
    }

    // 4 + 2n stereo source bytes give n pairs after the starting pair; the state holds both.
    movieLibSetSoundFormat(true, true, true);
    // The start pair is 0x0010 = 16 and 0xFFF0 = -16. Deltas +1 and -1 give 17 and -17, then +47
    // and -47 give 64 and -64.
    MveBytes source = { 0x10, 0x00, 0xF0, 0xFF, 1, 255, 44, 212 };
    int16_t out[6];
    const unsigned char *cursor = source.data();
    size_t left = source.size();
    int state = _MVE_sndAdd((unsigned char *)out, &cursor, &left, sizeof(out), 0, true);
    EXPECT_EQ(
        std::vector<int16_t>(out, out + 6), (std::vector<int16_t> { 16, -16, 17, -17, 64, -64 }));
    // The first channel is in the low 16 bits and the second in the high ones: 0xFFC00040. The
    // cast to uint16_t keeps the sign of -64 from spreading.
    EXPECT_EQ(state, (int)(((uint32_t)(uint16_t)-64 << 16) | 64));

    movieLibSetSoundFormat(false, false, false);
    unsigned char silence[5];
    // Without a source the output is silence and the state comes back unchanged. In this format
    // silence is the middle value 0x80, not 0.
    EXPECT_EQ(_MVE_sndAdd(silence, nullptr, nullptr, 5, 9, true), 9);
    EXPECT_EQ(MveBytes(silence, silence + 5), MveBytes(5, 0x80));
}

TEST_F(MovieLibTest, WholeMoviesDecodeFrameByFrame)
{
    constexpr int kWidth = 8;
    constexpr int kHeight = 6;

    struct Layout {
        int mode;
        int variant;
    };

    const Layout layouts[] = { { 7, 0 }, { 7, 1 }, { 8, 0 }, { 8, 1 }, { 8, 2 }, { 9, 0 }, { 9, 1 },
        { 9, 2 }, { 9, 3 }, { 10, 0 }, { 10, 1 }, { 10, 2 }, { 11, 0 }, { 12, 0 }, { 13, 0 },
        { 14, 0 }, { 15, 0 } };
    MveVideoEncoder encoder(kWidth, kHeight);
    std::vector<MveBytes> expected;
    MveWriter writer;
    writer.initVideo(1, kWidth, kHeight, 1).initAudio(1, 0x07, 22050, 8000);
    writer.setPalette(0, { 0, 0, 0, 63, 63, 63 }).endChunk(0x0002);

    uint32_t seed = 1;
    auto paintNext = [&](int block) {
        // Block and seed both rise by one per call in frame 1, so the index moves by 2. With 17
        // layouts, an odd number, 17 blocks in a row use each of them once.
        const Layout &layout = layouts[(block + seed) % std::size(layouts)];
        MveBytes target = mveSampleBlock(layout.mode, layout.variant, seed++);
        ASSERT_TRUE(encoder.paint(layout.mode, target.data(), layout.variant));
    };
    auto finishFrame = [&](uint16_t chunkType) {
        std::vector<int16_t> samples;
        for (int index = 0; index < 200; index++) {
            samples.push_back((int16_t)(index * 150 - 15000));
        }
        // 200 samples of 16 bits are the 400 decoded bytes announced here; the encoded form is
        // shorter.
        writer.audioFrame(1, 400, mveEncodeDpcm(samples, 2, nullptr));
        writer.decodingMap(encoder.map());
        writer.videoData(3, 0, 0, kWidth, kHeight, 1, encoder.data());
        writer.showFrame(0, 0, 0).endChunk(chunkType);
        // The encoder's own picture after the frame is what the player has to show. The chunk
        // types differ from frame to frame and must not change the result.
        expected.push_back(encoder.current());
    };

    // Frame 1: every painting layout, several times.
    encoder.beginFrame();
    for (int block = 0; block < kWidth * kHeight; block++) {
        paintNext(block);
    }
    finishFrame(0x0003);

    // Frame 2: the copying modes among painted blocks.
    encoder.beginFrame();
    for (int block = 0; block < kWidth * kHeight; block++) {
        int row = block / kWidth;
        switch (block % 8) {
            case 0:
                encoder.copy(0);
                break;
            case 1:
                encoder.copy(1);
                break;
            case 2:
                encoder.copy(2, (uint8_t)(block * 5 % 100));
                break;
            case 3:
                // Mode 3 reads up and to the left here, so the top two rows use mode 1 instead.
                // Block 43 reads from 9 pixels left and 6 up.
                encoder.copy(row >= 2 ? 3 : 1, (uint8_t)(block % 56));
                break;
            case 4:
                // The cast keeps the low byte: block 4 gives 148 = 0x94, a copy from 4 pixels left
                // and 1 down.
                encoder.copy(4, (uint8_t)(block * 37));
                break;
            case 5:
                // Both casts wrap, and mode 5 reads the bytes as signed: block 5 copies from 15
                // pixels left and 2 down.
                encoder.copy(5, (uint8_t)(block - 20), (uint8_t)(3 - block / 4));
                break;
            default:
                paintNext(block);
        }
    }
    finishFrame(0x7777);

    // Frame 3: a skip over 17 blocks in the middle.
    encoder.beginFrame();
    for (int block = 0; block < kWidth * kHeight;) {
        if (block == 10) {
            ASSERT_TRUE(encoder.skip());
            // The skip covers 8 pairs, or 16 blocks, and also uses up the left block of the pair
            // it lands on. It has to begin at an even block, the low nibble of a map byte;
            // painting goes on at block 27.
            block += 17;
            continue;
        }
        paintNext(block++);
    }
    finishFrame(0xFFFF);

    // Frame 4: video data of version 2 is skipped, the picture stays.
    writer.decodingMap(MveBytes(24, 0xEE)).videoData(2, 0, 0, kWidth, kHeight, 1, MveBytes(48, 1));
    writer.showFrame(0, 0, 0).endOfStream();
    // The same picture is expected a second time, since a step still shows a frame.
    expected.push_back(expected.back());

    ASSERT_EQ(prep(writer.finish()), 0);
    std::vector<int> results = run();
    EXPECT_EQ(results, (std::vector<int> { 0, 0, 0, 0, MOVIE_LIB_END_OF_STREAM }));
    ASSERT_EQ(gShown.size(), expected.size());
    for (size_t frame = 0; frame < expected.size(); frame++) {
        SCOPED_TRACE("frame " + std::to_string(frame + 1));
        EXPECT_EQ(gShown[frame].pixels, expected[frame]);
        EXPECT_EQ(gShown[frame].args, (std::vector<int> { 64, 48, 0, 0, 64, 48, 0, 0 }));
    }
}

// Truncated payloads, fields out of range and bodies that lie about their lengths.
TEST_F(MovieLibTest, MalformedFieldsAreHandled)
{
    DebugCapture capture;
    // Each opcode gets payloads of 0 to 15 bytes of 0xFF, so its fields are cut off at every point
    // within that length or hold extreme values.
    for (int code = 0x02; code <= 0x12; code++) {
        for (int length = 0; length < 16; length++) {
            SCOPED_TRACE(
                "opcode " + std::to_string(code) + " with " + std::to_string(length) + " bytes");
            MveWriter writer;
            // A valid map comes first, so that video data is not turned away just for lacking one.
            writer.initVideo(0, 2, 1).decodingMap({ 0xEE });
            writer.opcode((uint8_t)code, 3, MveBytes(length, 0xFF));
            colourFrame(writer, 5).endOfStream();
            ASSERT_EQ(prep(writer.finish()), 0);
            std::vector<int> results = run();
            // The movie has to play on to its end after the bad opcode.
            EXPECT_EQ(results.back(), MOVIE_LIB_END_OF_STREAM);
        }
    }

    struct MovieCase {
        const char *name;
        MveBytes movie;
        const char *message;
        int lastResult;
    };

    std::vector<MovieCase> cases;
    {
        MveWriter writer;
        writer.initVideo(0, 2, 1).videoData(3, 0, 0, 2, 1, 1, { 1, 1 }).showFrame(0, 0, 0);
        cases.push_back({ "video data without a map", writer.endOfStream().finish(),
            "without a decoding map", MOVIE_LIB_END_OF_STREAM });
    }
    {
        MveWriter writer;
        // x 1 with width 2 ends at block 3 in a frame 2 blocks wide.
        writer.initVideo(0, 2, 1).decodingMap({ 0xEE }).videoData(3, 1, 0, 2, 1, 1, { 1, 1 });
        cases.push_back(
            { "rectangle outside the frame", writer.showFrame(0, 0, 0).endOfStream().finish(),
                "outside the frame", MOVIE_LIB_END_OF_STREAM });
    }
    {
        MveWriter writer;
        writer.initVideo(1, 0xFFFF, 0xFFFF, 0xFFFF);
        colourFrame(writer, 1).endOfStream();
        cases.push_back({ "huge frame", writer.finish(), "refused", MOVIE_LIB_END_OF_STREAM });
    }
    {
        MveWriter writer;
        writer.initVideo(1, 2, 1, 0);
        colourFrame(writer, 1).endOfStream();
        cases.push_back(
            { "line multiplier 0", writer.finish(), "refused", MOVIE_LIB_END_OF_STREAM });
    }
    {
        MveWriter writer;
        // The payload claims 0x012C = 300 entries from entry 0 but holds just two.
        writer.initVideo(0, 2, 1).opcode(0x0C, 0, { 0, 0, 0x2C, 0x01, 1, 2, 3, 4, 5, 6 });
        writer.synthesizedPalette(0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
        writer.showFrame(0, 0xFFFF, 0xFFFF).endOfStream();
        cases.push_back(
            { "palette fields out of range", writer.finish(), "", MOVIE_LIB_END_OF_STREAM });
    }
    {
        MveWriter writer;
        writer.initVideo(0, 2, 1).opcode(0x0C, 0, MveBytes(40, 1)).closeChunk();
        MveBytes movie = writer.finish();
        // Offset 30 is the first opcode's length: the file header takes 26 bytes and the chunk
        // header 4. The length becomes 0x40 = 64 bytes.
        movie[30] = 0x40;  // the opcode claims more than its chunk holds
        cases.push_back(
            { "opcode past its chunk", movie, "past the end of its chunk", MOVIE_LIB_READ_FAILED });
    }
    {
        MveWriter writer;
        writer.initVideo(0, 2, 1).endChunk();
        colourFrame(writer, 1).endOfStream();
        MveBytes movie = writer.finish();
        movie.resize(movie.size() - 6);
        cases.push_back({ "next chunk missing", movie, "cannot be read", MOVIE_LIB_READ_FAILED });
    }

    for (const MovieCase &test : cases) {
        SCOPED_TRACE(test.name);
        capture.clear();
        // Preparing succeeds in all these cases; the trouble shows up while stepping.
        ASSERT_EQ(prep(test.movie), 0);
        EXPECT_EQ(run().back(), test.lastResult);
        EXPECT_TRUE(capture.contains(test.message)) << capture.text();
    }
    // The last case ended with a failed read, and that also ends the movie.
    EXPECT_EQ(_MVE_rmStepMovie(), MOVIE_LIB_NOT_ACTIVE);
}

TEST_F(MovieLibTest, ResetReleasesEverything)
{
    MveWriter writer;
    writer.initVideo(0, 2, 1).setPalette(0, { 9, 9, 9 });
    colourFrame(writer, 1).endOfStream();
    ASSERT_EQ(prep(writer.finish()), 0);
    // One step creates the surfaces, so the checks after the reset have something to see released.
    ASSERT_EQ(_MVE_rmStepMovie(), 0);
    ASSERT_NE(gMovieSdlSurface1, nullptr);

    movieLibReset();
    EXPECT_EQ(_MVE_rmStepMovie(), MOVIE_LIB_NOT_ACTIVE);
    EXPECT_EQ(gMovieSdlSurface1, nullptr);
    EXPECT_EQ(gMovieSdlSurface2, nullptr);
    EXPECT_EQ(_mveBW, 0);
    EXPECT_EQ(gMveLineMultiplier, 1);
    EXPECT_EQ(MveBytes(_pal_tbl, _pal_tbl + 768), MveBytes(768, 0));
    // The return value is the mode before the call, so 4 is also what a reset leaves.
    EXPECT_EQ(movieLibSetShowMode(4), 4);
    // No read procedure after a reset: the header cannot be read.
    EXPECT_EQ(_MVE_rmPrepMovie(kStreamKey, 0, 0, 0), MOVIE_LIB_BAD_HEADER);
    // Resetting again with nothing left to release has to be harmless.
    movieLibReset();
    movieLibReset();
}

// The audio ring lives in one engine buffer; the device is paused so nothing plays it.
class MovieLibAudioTest : public MovieLibTest {
protected:
    void SetUp() override
    {
        MovieLibTest::SetUp();
        gProgramIsActive = true;
        ASSERT_TRUE(audioEngineInit());
        audioEnginePause();
    }

    void TearDown() override
    {
        // The movie lets go of its sound buffer before the engine that owns the buffer is shut
        // down.
        MovieLibTest::TearDown();
        audioEngineExit();
    }

    // The movie's engine buffer, or -1.
    static int movieBuffer()
    {
        for (int index = 0; index < AUDIO_ENGINE_SOUND_BUFFERS; index++) {
            unsigned int status;
            // The status call succeeds just for a buffer in use. The tests create no other sound,
            // so the first one found is the movie's.
            if (audioEngineSoundBufferGetStatus(index, &status)) {
                return index;
            }
        }
        return -1;
    }

    static MveBytes ring(int index)
    {
        void *data;
        unsigned int size;
        // With the flag for the entire buffer, the offset and size of 0 do not matter and there is
        // no second part to fetch. The bytes are copied before unlocking, as the pointer is valid
        // just while locked.
        EXPECT_TRUE(audioEngineSoundBufferLock(index, 0, 0, &data, &size, nullptr, nullptr,
            AUDIO_ENGINE_SOUND_BUFFER_LOCK_ENTIRE_BUFFER));
        MveBytes bytes((uint8_t *)data, (uint8_t *)data + size);
        audioEngineSoundBufferUnlock(index, data, size, nullptr, 0);
        return bytes;
    }
};

MveBytes samplesAsBytes(const std::vector<int16_t> &samples)
{
    // The samples' memory as it stands, two bytes each, for comparing with what the ring holds.
    return MveBytes(
        (const uint8_t *)samples.data(), (const uint8_t *)(samples.data() + samples.size()));
}

TEST_F(MovieLibAudioTest, DpcmFramesFillTheRing)
{
    // 4096 requested gives a ring of 6144 bytes; frames of 2500 bytes wrap at the third.
    MveWriter writer;
    writer.initVideo(0, 2, 1).initAudio(1, 0x07, 22050, 4096).endChunk();
    std::vector<std::vector<int16_t>> decoded(3);
    for (int frame = 0; frame < 3; frame++) {
        std::vector<int16_t> samples;
        for (int index = 0; index < 1250; index++) {
            samples.push_back((int16_t)(12000 * sin(index * 0.01 * (frame + 1) + index % 2)));
        }
        // The encoding loses detail, so the ring is compared with the decoded samples the encoder
        // reports, not with the originals. 1250 samples are 625 stereo pairs, or 2500 bytes.
        writer.audioFrame(1, 2500, mveEncodeDpcm(samples, 2, &decoded[frame]));
        // Another track's frame and one larger than the ring are not written.
        writer.audioFrame(2, 2500, MveBytes(1252, 0x33)).audioSilence(1, 8000);
        colourFrame(writer, 1).endChunk();
    }
    writer.audioSilence(1, 400);
    colourFrame(writer, 1).endOfStream();
    ASSERT_EQ(prep(writer.finish()), 0);

    DebugCapture capture;
    ASSERT_EQ(_MVE_rmStepMovie(), 0);
    int index = movieBuffer();
    ASSERT_NE(index, -1);
    MveBytes bytes = ring(index);
    ASSERT_EQ(bytes.size(), 6144u);
    EXPECT_EQ(MveBytes(bytes.begin(), bytes.begin() + 2500), samplesAsBytes(decoded[0]));
    // The silence of 8000 bytes does not fit the ring of 6144 and is reported.
    EXPECT_TRUE(capture.contains("dropped")) << capture.text();

    ASSERT_EQ(_MVE_rmStepMovie(), 0);
    bytes = ring(index);
    // Frame 2 follows directly at 2500, so the two refused frames have not moved the write
    // position.
    EXPECT_EQ(MveBytes(bytes.begin() + 2500, bytes.begin() + 5000), samplesAsBytes(decoded[1]));

    ASSERT_EQ(_MVE_rmStepMovie(), 0);
    bytes = ring(index);
    MveBytes third = samplesAsBytes(decoded[2]);
    // 6144 - 5000 = 1144 bytes fit before the end; the other 1356 go to the start of the ring.
    EXPECT_EQ(
        MveBytes(bytes.begin() + 5000, bytes.end()), MveBytes(third.begin(), third.begin() + 1144));
    EXPECT_EQ(
        MveBytes(bytes.begin(), bytes.begin() + 1356), MveBytes(third.begin() + 1144, third.end()));

    ASSERT_EQ(_MVE_rmStepMovie(), 0);
    bytes = ring(index);
    // The silence goes on where frame 3 ended. Samples of frame 1 lay there, so the zeros must
    // have been written.
    EXPECT_EQ(MveBytes(bytes.begin() + 1356, bytes.begin() + 1756), MveBytes(400, 0));

    EXPECT_EQ(_MVE_rmStepMovie(), MOVIE_LIB_END_OF_STREAM);
    _MVE_rmEndMovie();
    // Ending the movie releases its buffer.
    EXPECT_EQ(movieBuffer(), -1);
}

TEST_F(MovieLibAudioTest, PositionRingHoldsFiftyNineFrames)
{
    // 16-bit mono, uncompressed: frame k writes the sample k.
    MveWriter writer;
    writer.initVideo(0, 2, 1).initAudio(0, 0x02, 22050, 1000).endChunk();
    for (int frame = 1; frame <= 60; frame++) {
        // 60 frames of 4 bytes are 240 of the ring's 1500, so what runs out is the list of
        // positions, not the space.
        writer.audioFrame(1, 4, samplesAsBytes({ (int16_t)frame, (int16_t)frame }));
    }
    colourFrame(writer, 1).endChunk();
    // The first sync starts the buffer and frees one position; frame 61 then goes in.
    writer.startAudio().audioFrame(1, 4, samplesAsBytes({ 61, 61 }));
    colourFrame(writer, 1).endOfStream();
    ASSERT_EQ(prep(writer.finish()), 0);

    ASSERT_EQ(_MVE_rmStepMovie(), 0);
    int index = movieBuffer();
    ASSERT_NE(index, -1);
    MveBytes bytes = ring(index);
    ASSERT_EQ(bytes.size(), 1500u);
    // Frame 59 starts at byte 58 * 4 = 232, and its low byte is its number. The next check shows
    // that frame 60 was left out.
    EXPECT_EQ(bytes[58 * 4], 59);
    EXPECT_NE(bytes[59 * 4], 60);

    ASSERT_EQ(_MVE_rmStepMovie(), 0);
    unsigned int status = 0;
    ASSERT_TRUE(audioEngineSoundBufferGetStatus(index, &status));
    // The buffer counts as playing although the device is paused, so the contents can still be
    // compared.
    EXPECT_NE(status & AUDIO_ENGINE_SOUND_BUFFER_STATUS_PLAYING, 0u);
    bytes = ring(index);
    // Frame 61 lies where frame 60 would have been: a frame left out does not move the write
    // position.
    EXPECT_EQ(bytes[59 * 4], 61);
}

TEST_F(MovieLibAudioTest, TooSmallABufferPlaysWithoutSound)
{
    DebugCapture capture;
    MveWriter writer;
    // The requested buffer of 2 bytes is too small to make a ring, and the silence that follows
    // then has nowhere to go.
    writer.initVideo(0, 2, 1).initAudio(0, 0x02, 22050, 2).audioSilence(1, 4);
    colourFrame(writer, 3).endOfStream();
    ASSERT_EQ(prep(writer.finish()), 0);
    EXPECT_EQ(run(), (std::vector<int> { 0, MOVIE_LIB_END_OF_STREAM }));
    EXPECT_EQ(movieBuffer(), -1);
    EXPECT_TRUE(capture.contains("without sound")) << capture.text();
    // The picture is still shown; just the sound is missing.
    ASSERT_EQ(gShown.size(), 1u);
}

}  // namespace
