/*
 * Tests the palette fades that a text file beside a movie describes. Each test writes that file,
 * loads it through the movie's path and plays the movie player's part with step(), which hands
 * over new palette entries and then the frame number. The screen palette is compared with fade(),
 * a separate calculation of the same ramp. Further tests cover descriptions that have to be
 * refused, and the order of init, load, reset and exit.
 */
#include "movie_effects.h"

#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "color.h"
#include "debug_capture.h"
#include "memory.h"
#include "movie.h"
#include "palette.h"
#include "temp_dir.h"

namespace {

using Palette = std::vector<unsigned char>;

// A movie palette with every component different, within 6 bits.
Palette moviePalette(int seed)
{
    Palette palette(COLOR_PALETTE_SIZE);
    for (int index = 0; index < COLOR_PALETTE_SIZE; index++) {
        // Two seeds less than 64 apart differ at every index, because 13 is odd. A palette taken
        // from the wrong step is therefore seen.
        palette[index] = (unsigned char)((index * 7 + seed * 13) % 64);
    }
    return palette;
}

Palette screen()
{
    // A copy, so a saved palette does not follow later changes to the screen.
    return Palette(gPalette, gPalette + COLOR_PALETTE_SIZE);
}

// Each component of the source ramped toward or away from the colour at step s of steps.
Palette fade(const Palette &source, const int color[3], int step, int steps, bool in)
{
    Palette out(COLOR_PALETTE_SIZE);
    for (int index = 0; index < COLOR_PALETTE_SIZE; index++) {
        int s = source[index];
        int f = color[index % 3];
        // Multiplying before dividing keeps the small steps, and the division drops the fraction.
        // Fading 63 in from 0 gives 63 * 1 / 30 = 2 at step 1 of 30; fading it out over 20 gives
        // 63 - 3 = 60. At the last step the result is exactly the source or the colour.
        out[index] = (unsigned char)(in ? f - (f - s) * step / steps : s - (s - f) * step / steps);
    }
    return out;
}

class MovieEffectsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Saved before any fade can change it; TearDown() puts it back after the effects have
        // ended.
        mSavedPalette = screen();
        ASSERT_EQ(movieEffectsInit(), 0);
    }

    void TearDown() override
    {
        movieEffectsExit();
        paletteSetEntries(mSavedPalette.data());
    }

    void writeEffects(const std::string &text)
    {
        mDir.write("art/cuts/movie.cfg", text);
    }

    int load()
    {
        // No movie file is ever written: the path just leads to movie.cfg in the same folder.
        return movieEffectsLoad("art\\cuts\\movie.mve");
    }

    // What the movie player does at a step: new palette entries (optional), then the frame.
    void step(int frame, const Palette *palette = nullptr)
    {
        if (palette != nullptr) {
            _moviefx_palette_func(palette->data(), 0, 255);
        }
        // The palette has to arrive first, because the fade of this frame is worked out from it.
        _moviefx_callback_func(frame);
    }

    // Must stay before mChdir, which is initialised from its path; members are destroyed in
    // reverse order.
    TempDir mDir;
    ScopedChdir mChdir { mDir.path() };
    Palette mSavedPalette;
};

TEST_F(MovieEffectsTest, FadesInFromBlackAndOutToBlackFrameByFrame)
{
    // Each section is named after the frame at which its effect starts.
    writeEffects("[info]\ntotal_effects=2\neffect_frames=1, 100\n\n"
                 "[1]\nfade_type=in\nfade_color=0, 0, 0\nfade_steps=30\n\n"
                 "[100]\nfade_type=out\nfade_color=0,0,0\nfade_steps=20\n");
    const Palette black(COLOR_PALETTE_SIZE, 0);
    // A marker palette that the movie does not use, to tell apart "kept" from "shown".
    paletteSetEntries(moviePalette(9).data());
    ASSERT_EQ(load(), 0);

    const int color[3] = { 0, 0, 0 };
    Palette first = moviePalette(1);
    Palette second = moviePalette(2);
    Palette third = moviePalette(3);

    // A fade starting at frame 1 owns the palette at once: the movie's palette is kept, not shown.
    _moviefx_palette_func(first.data(), 0, 255);
    EXPECT_EQ(screen(), moviePalette(9));

    for (int frame = 1; frame <= 130; frame++) {
        SCOPED_TRACE(frame);
        // Palette changes at frame 10 (within the fade in) and at 50 (after it).
        const Palette *change = frame == 10 ? &second : frame == 50 ? &third : nullptr;
        step(frame, change);
        // A change during the fade in takes effect in the same frame: frame 10 is step 10 of the
        // ramp to the second palette.
        const Palette &source = frame < 10 ? first : frame < 50 ? second : third;
        if (frame <= 30) {
            EXPECT_EQ(screen(), fade(source, color, frame, 30, true));
        } else if (frame == 31) {
            EXPECT_EQ(screen(), fade(second, color, 30, 30, true));  // nothing new is set
        } else if (frame < 100) {
            EXPECT_EQ(screen(), source);
        } else if (frame <= 119) {
            // Frame 100 is already step 1, so frame 119 is step 20 and fully black. The black then
            // stays, as no new palette arrives.
            EXPECT_EQ(screen(), fade(third, color, frame - 99, 20, false));
        } else {
            EXPECT_EQ(screen(), black);
        }
    }
    EXPECT_EQ(fade(second, color, 30, 30, true), second);  // frame 30 shows the movie palette

    // After frame 31 the movie's own changes reach the screen as they come.
    _moviefx_palette_func(first.data() + 12, 4, 9);
    // The pointer is to the first changed entry and the range includes its end: entries 4 to 9 are
    // bytes 12 up to 30.
    EXPECT_EQ(
        Palette(gPalette + 12, gPalette + 30), Palette(first.begin() + 12, first.begin() + 30));
}

TEST_F(MovieEffectsTest, ColoursAndFadeTypesAreReadFromTheSections)
{
    writeEffects("[info]\ntotal_effects=1\neffect_frames=5\n"
                 "[5]\nfade_type=OUT\nfade_color=63, 32, 1\nfade_steps=4\n");
    ASSERT_EQ(load(), 0);
    Palette source = moviePalette(4);
    // Before the first effect begins, the palette goes to the screen unchanged.
    step(2, &source);
    EXPECT_EQ(screen(), source);

    const int color[3] = { 63, 32, 1 };
    for (int frame = 5; frame <= 8; frame++) {
        SCOPED_TRACE(frame);
        step(frame);
        EXPECT_EQ(screen(), fade(source, color, frame - 4, 4, false));
    }
    // One frame past the last step, the fade colour stays on the screen.
    step(9);
    EXPECT_EQ(screen(), fade(source, color, 4, 4, false));
}

TEST_F(MovieEffectsTest, IncompleteOrUnusableEffectsAreSkipped)
{
    const char *const valid = "[9]\nfade_type=in\nfade_color=1,2,3\nfade_steps=5\n";

    struct Case {
        const char *what;
        std::string text;
        int result;
    };

    // A load succeeds when at least one effect is usable. The count limits how many frames are
    // taken from the line: with a count of 1 and frames 30, 9, just frame 30 is tried, and it has
    // no section.
    const Case cases[] = {
        { "no file", "", -1 },
        { "no count", std::string("[info]\neffect_frames=9\n") + valid, -1 },
        { "no frames", std::string("[info]\ntotal_effects=1\n") + valid, -1 },
        { "zero count", std::string("[info]\ntotal_effects=0\neffect_frames=9\n") + valid, -1 },
        { "only effect of unknown type",
            "[info]\ntotal_effects=1\neffect_frames=9\n"
            "[9]\nfade_type=sideways\nfade_color=1,2,3\nfade_steps=5\n",
            -1 },
        { "unknown type beside a good one",
            std::string("[info]\ntotal_effects=2\neffect_frames=9, 20\n") + valid
                + "[20]\nfade_type=sideways\nfade_color=1,2,3\nfade_steps=5\n",
            0 },
        { "no colour",
            "[info]\ntotal_effects=1\neffect_frames=9\n[9]\nfade_type=in\nfade_steps=5\n", -1 },
        { "two colour values",
            "[info]\ntotal_effects=1\neffect_frames=9\n"
            "[9]\nfade_type=in\nfade_color=1,2\nfade_steps=5\n",
            -1 },
        { "no steps",
            "[info]\ntotal_effects=1\neffect_frames=9\n[9]\nfade_type=in\nfade_color=1,2,3\n", -1 },
        // Every frame of a fade divides by its steps.
        { "zero steps",
            "[info]\ntotal_effects=1\neffect_frames=9\n"
            "[9]\nfade_type=in\nfade_color=1,2,3\nfade_steps=0\n",
            -1 },
        { "negative steps",
            "[info]\ntotal_effects=1\neffect_frames=9\n"
            "[9]\nfade_type=out\nfade_color=1,2,3\nfade_steps=-3\n",
            -1 },
        // The count never reaches past the frames the line holds.
        { "count above the frames",
            std::string("[info]\ntotal_effects=2000000000\neffect_frames=9\n") + valid, 0 },
        { "count below the frames",
            std::string("[info]\ntotal_effects=1\neffect_frames=30, 9\n") + valid, -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.text.empty()) {
            std::remove(mDir.file("art/cuts/movie.cfg").c_str());
        } else {
            writeEffects(c.text);
        }
        int blocks = gMemoryBlocksCurrentCount;
        uint32_t peak = gMemoryBlocksMaximumSize;
        EXPECT_EQ(load(), c.result);
        // The count of 2000000000 must not decide the size of an allocation: a load may raise the
        // memory peak by less than 1 MiB.
        EXPECT_LT(gMemoryBlocksMaximumSize - peak, 1u << 20);
        EXPECT_EQ(_moviefx_stop(), 0);
        // Stopping gives back every block, after a refused load too.
        EXPECT_EQ(gMemoryBlocksCurrentCount, blocks);
    }
}

TEST_F(MovieEffectsTest, LifeCycle)
{
    writeEffects("[info]\ntotal_effects=1\neffect_frames=1\n"
                 "[1]\nfade_type=in\nfade_color=0,0,0\nfade_steps=2\n");
    // SetUp() has already initialised the effects, and a second init is refused.
    EXPECT_EQ(movieEffectsInit(), -1);
    EXPECT_EQ(movieEffectsLoad(nullptr), -1);
    ASSERT_EQ(load(), 0);
    movieEffectsReset();

    // Without effects the player's palette goes straight to the screen again.
    Palette source = moviePalette(5);
    _moviefx_palette_func(source.data(), 0, 255);
    EXPECT_EQ(screen(), source);

    movieEffectsExit();
    // A second exit does no harm, but loading is refused until the next init.
    movieEffectsExit();
    EXPECT_EQ(load(), -1);
    ASSERT_EQ(movieEffectsInit(), 0);
    EXPECT_EQ(load(), 0);
}

}  // namespace
