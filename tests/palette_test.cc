/*
 * Checks how the palette module measures its fade speed, fades between palettes and sets single
 * ranges of colours. The fixture replaces the clock with scripted readings and the sound service
 * with a recorder, so timing and the state in mid-fade can be checked exactly. A palette is
 * followed through three places: gPalette, the system palette in _systemCmap, and the DirectDraw
 * palette, which has gone through the gamma table. SetUp and TearDown swap the shared frame
 * limiter out and back, so other tests keep their pacing.
 */
#include "palette.h"

#include <string.h>
#include <vector>

#include <gtest/gtest.h>

#include "cycle.h"
#include "debug_capture.h"
#include "direct_draw.h"
#include "fps_limiter.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// The times scriptedClock hands out in turn; it needs at least one entry by the time the clock is
// read.
std::vector<unsigned int> gClockReadings;
size_t gClockNext;

unsigned int scriptedClock()
{
    // Past the end the last reading repeats while gClockNext goes on counting, so a test can check
    // the exact number of reads. With { 5000, 5010 } a third read would give 5010 and leave the
    // count at 3.
    unsigned int value =
        gClockReadings[gClockNext < gClockReadings.size() ? gClockNext : gClockReadings.size() - 1];
    gClockNext++;
    return value;
}

// What the sound service saw when it was called. The palette is copied, since _systemCmap changes
// as the fade goes on.
struct ServiceCall {
    Bytes systemPalette;
    bool cycling;
};

std::vector<ServiceCall> gServiceCalls;

void recordingSoundService()
{
    gServiceCalls.push_back(
        { Bytes(_systemCmap, _systemCmap + COLOR_PALETTE_SIZE), colorCycleEnabled() });
}

// Values stay within 0 to 63, the range of a palette component here. Two offsets give fades in
// both directions: from offset 0 to 40, entry 0 rises from 0 to 40 and entry 24 falls from 24 to
// 0.
Bytes rampPalette(int offset)
{
    Bytes palette(COLOR_PALETTE_SIZE);
    for (int i = 0; i < COLOR_PALETTE_SIZE; i++) {
        palette[i] = (unsigned char)((i + offset) % 64);
    }
    return palette;
}

class PaletteTest : public testing::Test {
protected:
    void SetUp() override
    {
        mLimiter = sharedFpsLimiter;
        sharedFpsLimiter = FpsLimiter(100000);  // no frame waits
        // An identity gamma table, so the DirectDraw palette can be compared directly with the one
        // that was set.
        for (int i = 0; i < 64; i++) {
            _currentGammaTable[i] = (unsigned char)i;
        }
        gServiceCalls.clear();
        gClockReadings.clear();
        gClockNext = 0;
        paletteSetTimeProc(scriptedClock);
        paletteSetSoundServiceProc(recordingSoundService);
        ASSERT_EQ(directDrawInit(8, 8, 8), 0);
    }

    void TearDown() override
    {
        paletteSetTimeProc(nullptr);
        paletteSetSoundServiceProc(nullptr);
        colorCycleDisable();
        directDrawFree();
        paletteExit();
        sharedFpsLimiter = mLimiter;
    }

    FpsLimiter mLimiter;
};

TEST_F(PaletteTest, InitMeasuresTheFadeSteps)
{
    // The clock is read around four timed steps; a paced trial lasts at least its second.
    struct Case {
        unsigned int start;
        unsigned int end;
        int steps;
        const char *line;
    };

    // The expected steps equal 42000 divided by the fade time, rounded down. For { 0, 120 }, four
    // steps in 120 ms are 30 ms each, sixty of them last 1800 ms, and 42000 / 1800 gives 23. For {
    // 100, 3100 }, 750 ms each makes 45000 ms and 0 steps. The last two cases expect the time to
    // stop at the largest int.
    const Case cases[] = {
        { 5000, 5010, 42, "\nFade time is 1000\nFade steps are 42\n" },
        { 7000, 7000, 42, "\nFade time is 1000\nFade steps are 42\n" },
        // Steps that outlast a frame: 30 ms each makes the paced trial 1.8 s.
        { 0, 120, 23, "\nFade time is 1800\nFade steps are 23\n" },
        { 100, 3100, 0, "\nFade time is 45000\nFade steps are 0\n" },
        // A clock that ran backwards, or a step so slow that the product would wrap.
        { 7000, 6000, 0, "\nFade time is 2147483647\nFade steps are 0\n" },
        { 0, 4000000000u, 0, "\nFade time is 2147483647\nFade steps are 0\n" },
    };
    Bytes cmap = rampPalette(5);
    memcpy(_cmap, cmap.data(), cmap.size());

    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        gClockReadings = { c.start, c.end };
        gClockNext = 0;
        gServiceCalls.clear();
        // Blanked so that finding cmap here afterwards proves this call to paletteInit put it
        // there.
        memset(_systemCmap, 0, sizeof(_systemCmap));
        DebugCapture capture;

        EXPECT_EQ(paletteInit(), 0);
        EXPECT_EQ(gPaletteFadeSteps, c.steps);
        EXPECT_EQ(capture.text(), c.line);
        EXPECT_EQ(gClockNext, 2u);
        EXPECT_EQ(Bytes(gPalette, gPalette + COLOR_PALETTE_SIZE), cmap);
        EXPECT_EQ(Bytes(gPaletteBlack, gPaletteBlack + COLOR_PALETTE_SIZE), Bytes(768, 0));
        EXPECT_EQ(Bytes(gPaletteWhite, gPaletteWhite + COLOR_PALETTE_SIZE), Bytes(768, 63));
        // The trial fades the palette to itself: the screen shows it, sound got fed once.
        EXPECT_EQ(Bytes(_systemCmap, _systemCmap + COLOR_PALETTE_SIZE), cmap);
        EXPECT_EQ(gServiceCalls.size(), 1u);
    }
}

TEST_F(PaletteTest, FadeToReachesTheTargetFeedingSoundWithCyclingPaused)
{
    Bytes start = rampPalette(0);
    Bytes target = rampPalette(40);
    for (bool cycling : { true, false }) {
        SCOPED_TRACE(cycling);
        paletteSetEntries(start.data());
        if (cycling) {
            colorCycleEnable();
        } else {
            colorCycleDisable();
        }
        gServiceCalls.clear();
        gPaletteFadeSteps = 200;

        paletteFadeTo(target.data());

        EXPECT_EQ(Bytes(gPalette, gPalette + COLOR_PALETTE_SIZE), target);
        EXPECT_EQ(Bytes(_systemCmap, _systemCmap + COLOR_PALETTE_SIZE), target);
        EXPECT_EQ(
            Bytes(directDrawGetPalette(), directDrawGetPalette() + COLOR_PALETTE_SIZE), target);
        EXPECT_EQ(colorCycleEnabled(), cycling);

        // Sound is fed at steps 0 and 128, mid-fade, with cycling off.
        ASSERT_EQ(gServiceCalls.size(), 2u);
        EXPECT_EQ(gServiceCalls[0].systemPalette, start);
        Bytes step127(COLOR_PALETTE_SIZE);
        for (int k = 0; k < COLOR_PALETTE_SIZE; k++) {
            // The service runs before its step is shown, so at step 128 the screen still holds
            // step 127. The division truncates toward zero: from 0 to 40 it gives 0 + 25 = 25, and
            // from 24 to 0 it gives 24 - 15 = 9.
            step127[k] = (unsigned char)(start[k] - (127 * (start[k] - target[k])) / 200);
        }
        EXPECT_EQ(gServiceCalls[1].systemPalette, step127);
        EXPECT_FALSE(gServiceCalls[0].cycling);
        EXPECT_FALSE(gServiceCalls[1].cycling);
    }

    // Fading to the palette on screen itself, or in no steps, lands on the target at once.
    gPaletteFadeSteps = 0;
    gServiceCalls.clear();
    paletteFadeTo(gPalette);
    EXPECT_EQ(Bytes(gPalette, gPalette + COLOR_PALETTE_SIZE), target);
    EXPECT_TRUE(gServiceCalls.empty());
}

TEST_F(PaletteTest, SetEntriesInRangeKeepsTheGamePaletteInStep)
{
    // At brightness 2 the DirectDraw palette differs from the stored one, 7 becoming 49, which
    // shows that gPalette and _systemCmap keep the values from before the gamma.
    colorSetBrightness(2.0);
    Bytes start = rampPalette(0);
    paletteSetEntries(start.data());
    EXPECT_EQ(Bytes(gPalette, gPalette + COLOR_PALETTE_SIZE), start);
    EXPECT_EQ(directDrawGetPalette()[7], 49);

    unsigned char entries[9] = { 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    paletteSetEntriesInRange(entries, 100, 102);
    // A reversed range and one that runs past colour 255 must change nothing. The valid call above
    // covers colours 100 to 102 inclusive, which are bytes 300 to 308.
    paletteSetEntriesInRange(entries, 102, 100);
    paletteSetEntriesInRange(entries, 255, 257);

    Bytes expected = start;
    memcpy(expected.data() + 300, entries, sizeof(entries));
    EXPECT_EQ(Bytes(gPalette, gPalette + COLOR_PALETTE_SIZE), expected);
    EXPECT_EQ(Bytes(_systemCmap, _systemCmap + COLOR_PALETTE_SIZE), expected);
    EXPECT_EQ(directDrawGetPalette()[300 + 6], 49);  // 7 through the gamma of brightness 2
    colorSetBrightness(1.0);
}

}  // namespace
