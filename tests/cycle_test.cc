/*
 * Checks palette colour cycling and the greyscale remap against expected values worked out
 * independently in the tests. The cycling tests replace the time source with a settable clock,
 * tick it at chosen moments and compare the palette bytes before and after, so no test waits on
 * real time. Cycling state is global, so the fixture starts it afresh for each test and restores
 * the settings afterwards. The greyscale tests load a palette from an in-memory file, then
 * recompute each table entry by formula and remap a small buffer.
 */
#include "cycle.h"

#include <string.h>
#include <vector>

#include <gtest/gtest.h>

#include "color.h"
#include "grayscale.h"
#include "palette.h"
#include "palette_file.h"
#include "settings.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// Time in milliseconds handed out by testClock; it moves only when a test or the fixture assigns
// it.
unsigned int gNow;

unsigned int testClock()
{
    return gNow;
}

struct CycleRange {
    const char *name;
    // Palette index of the first colour; byte offsets are this times 3, and the number of colours
    // is stored.size() / 3.
    int first;
    std::vector<unsigned char> stored;  // 8-bit components, as the tables keep them
};

// The five ranges sit back to back: slime has 4 colours at 229 to 232, and shoreline's 6 end at
// 253, just below the pulsing red at 254.
const CycleRange kSlime = { "slime", 229, { 0, 108, 0, 11, 115, 7, 27, 123, 15, 43, 131, 27 } };
const CycleRange kMonitors = { "monitors", 233,
    { 107, 107, 111, 99, 103, 127, 87, 107, 143, 0, 147, 163, 107, 187, 255 } };
const CycleRange kFireSlow = { "fire_slow", 238,
    { 255, 0, 0, 215, 0, 0, 147, 43, 11, 255, 119, 0, 255, 59, 0 } };
const CycleRange kFireFast = { "fire_fast", 243,
    { 71, 0, 0, 123, 0, 0, 179, 0, 0, 123, 0, 0, 71, 0, 0 } };
const CycleRange kShoreline = { "shoreline", 248,
    { 83, 63, 43, 75, 59, 43, 67, 55, 39, 63, 51, 39, 55, 47, 35, 51, 43, 35 } };

Bytes entriesOf(const unsigned char *palette, const CycleRange &range)
{
    size_t size = range.stored.size();
    return Bytes(palette + range.first * 3, palette + range.first * 3 + size);
}

// The entries hold the table's 6-bit colours in the table's order, starting anywhere.
bool isRotationOfTable(const Bytes &entries, const CycleRange &range)
{
    size_t size = range.stored.size();
    // Starts advance by 3 so that red is only ever compared with red.
    for (size_t start = 0; start < size; start += 3) {
        bool match = true;
        for (size_t i = 0; i < size && match; i++) {
            // The shift binds tighter than the comparison: a stored 108 must appear as 108 >> 2 =
            // 27.
            match = entries[i] == range.stored[(start + i) % size] >> 2;
        }
        if (match) {
            return true;
        }
    }
    return false;
}

// Every colour moved one entry up, the last wrapping round to the first.
Bytes movedUp(const Bytes &entries)
{
    Bytes moved(entries.size());
    size_t size = entries.size();
    for (size_t i = 0; i < size; i++) {
        // With slime's 12 bytes, byte 0 goes to 3 and byte 9 wraps to 0, so whole colours move and
        // components keep their order.
        moved[(i + 3) % size] = entries[i];
    }
    return moved;
}

class CycleTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Must be copied before the two fields below change, because TearDown writes the whole
        // struct back.
        mSettings = settings.system;
        colorCycleSetTimeProc(testClock);
        for (int i = 0; i < 64; i++) {
            // An identity gamma table lets the tests compare gPalette directly with _systemCmap.
            _currentGammaTable[i] = (unsigned char)i;
        }
        settings.system.color_cycling = true;
        settings.system.cycle_speed_factor = 1;
        colorCycleInit();
        colorCycleReset();
        gNow = 100000;
    }

    void TearDown() override
    {
        colorCycleFree();
        colorCycleSetTimeProc(nullptr);
        settings.system = mSettings;
    }

    // Ticks at `now`; true when a palette went out (gPalette follows every one sent).
    bool tickAt(unsigned int now)
    {
        gNow = now;
        // 0xEE is 238, above the 6-bit maximum of 63, so no real component can be mistaken for the
        // filler. The 27 entries run from 229 to 255. After a tick that sends nothing, they still
        // hold filler, so read gPalette only when this returned true.
        memset(gPalette + 229 * 3, 0xEE, 27 * 3);
        colorCycleTicker();
        return gPalette[229 * 3] != 0xEE;
    }

    SystemSettings mSettings;
};

TEST_F(CycleTest, StepsRunAtTheirRates)
{
    // After a reset every step is due at the first tick.
    ASSERT_TRUE(tickAt(100000));
    const CycleRange *ranges[] = { &kSlime, &kMonitors, &kFireSlow, &kFireFast, &kShoreline };
    for (const CycleRange *range : ranges) {
        SCOPED_TRACE(range->name);
        EXPECT_TRUE(isRotationOfTable(entriesOf(_systemCmap, *range), *range));
        EXPECT_EQ(entriesOf(gPalette, *range), entriesOf(_systemCmap, *range));
    }
    EXPECT_EQ(_systemCmap[254 * 3 + 1], 0);
    EXPECT_EQ(_systemCmap[254 * 3 + 2], 0);

    // Then each runs at the first tick at least its period after its last run.
    struct Step {
        unsigned int at;
        bool slow;
        bool medium;
        bool fast;
        bool veryFast;
    };

    // Each period is probed on both sides. Very fast runs at 100033, not at 100065 (32 later),
    // then at 100099, and its next period counts from that actual run, not from a multiple of 33.
    const Step steps[] = {
        { 100032, false, false, false, false },
        { 100033, false, false, false, true },
        { 100065, false, false, false, false },
        { 100099, false, false, false, true },
        { 100100, false, false, true, false },
        { 100141, false, false, false, true },
        { 100142, false, true, false, false },
        { 100199, false, false, false, true },
        { 100200, true, false, true, false },
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.at);
        // Copied before the tick, since the cycling changes _systemCmap in place.
        Bytes before(_systemCmap, _systemCmap + COLOR_PALETTE_SIZE);
        bool sent = tickAt(step.at);
        EXPECT_EQ(sent, step.slow || step.medium || step.fast || step.veryFast);

        auto expectRange = [&](const CycleRange &range, bool moves) {
            SCOPED_TRACE(range.name);
            Bytes old = entriesOf(before.data(), range);
            EXPECT_EQ(entriesOf(_systemCmap, range), moves ? movedUp(old) : old);
        };
        expectRange(kSlime, step.slow);
        expectRange(kShoreline, step.slow);
        expectRange(kFireSlow, step.slow);
        expectRange(kFireFast, step.medium);
        expectRange(kMonitors, step.fast);

        int red = before[254 * 3];
        int now = _systemCmap[254 * 3];
        if (step.veryFast) {
            // The red may be rising or falling here, so only the size of the step is checked.
            EXPECT_EQ(abs(now - red), 4);
        } else {
            EXPECT_EQ(now, red);
        }
        // Entry 255 lies past the last cycled colour and has to stay put.
        EXPECT_EQ(_systemCmap[255 * 3], before[255 * 3]);
    }
}

TEST_F(CycleTest, SpeedFactorStretchesEveryPeriod)
{
    cycleSetSpeedFactor(2);
    EXPECT_EQ(settings.system.cycle_speed_factor, 2);
    // The factor doubles the periods, 33 to 66 and 200 to 400, which gives the limits 50066 and
    // 50400 below.
    ASSERT_TRUE(tickAt(50000));
    EXPECT_FALSE(tickAt(50065));
    EXPECT_TRUE(tickAt(50066));

    Bytes slime = entriesOf(_systemCmap, kSlime);
    tickAt(50399);
    // Faster groups may run at this tick, so only the slime bytes are compared.
    EXPECT_EQ(entriesOf(_systemCmap, kSlime), slime);
    tickAt(50400);
    EXPECT_EQ(entriesOf(_systemCmap, kSlime), movedUp(slime));

    // A clock that went backwards counts as long past.
    EXPECT_TRUE(tickAt(10));
}

TEST_F(CycleTest, PulsingRedRisesToSixtyAndFallsBack)
{
    std::vector<int> reds;
    for (int i = 0; i < 40; i++) {
        // Ticks 33 apart match the shortest period at factor 1, so every one advances the red.
        ASSERT_TRUE(tickAt(200000 + i * 33));
        reds.push_back(_systemCmap[254 * 3]);
    }
    int turns = 0;
    for (size_t i = 0; i < reds.size(); i++) {
        EXPECT_EQ(reds[i] % 4, 0);
        EXPECT_GE(reds[i], 0);
        EXPECT_LE(reds[i], 60);
        // A change in the difference marks a turn at the middle sample: 56, 60, 56 gives +4 then
        // -4, with the turn at 60. Two differences need three samples, hence i >= 2.
        if (i >= 2 && (reds[i] - reds[i - 1]) != (reds[i - 1] - reds[i - 2])) {
            EXPECT_TRUE(reds[i - 1] == 0 || reds[i - 1] == 60) << i;
            turns++;
        }
    }
    // One leg from 0 to 60 takes 15 steps of 4, so 39 steps cannot pass without a turn.
    EXPECT_GE(turns, 1);
}

TEST_F(CycleTest, DisabledOrOffMeansNoChange)
{
    ASSERT_TRUE(tickAt(100000));
    colorCycleDisable();
    EXPECT_FALSE(colorCycleEnabled());
    Bytes before(_systemCmap, _systemCmap + COLOR_PALETTE_SIZE);
    EXPECT_FALSE(tickAt(200000));
    EXPECT_EQ(Bytes(_systemCmap, _systemCmap + COLOR_PALETTE_SIZE), before);
    colorCycleEnable();
    // Same clock value as the disabled tick, so this fails if that tick used up the due steps.
    EXPECT_TRUE(tickAt(200000));

    // Freed, then started again with the setting off: nothing runs.
    colorCycleFree();
    EXPECT_FALSE(colorCycleEnabled());
    settings.system.color_cycling = false;
    colorCycleInit();
    colorCycleReset();
    EXPECT_FALSE(colorCycleEnabled());
    EXPECT_FALSE(tickAt(300000));

    // A second start converts the stored colours afresh, not twice.
    settings.system.color_cycling = true;
    colorCycleInit();
    EXPECT_TRUE(colorCycleEnabled());
    colorCycleReset();
    EXPECT_TRUE(tickAt(400000));
    // Converting twice would be caught here: 107 becomes 26 once, but 6 if shifted again.
    EXPECT_TRUE(isRotationOfTable(entriesOf(_systemCmap, kMonitors), kMonitors));
}

class GrayscaleTest : public testing::Test {
protected:
    void SetUp() override
    {
        paletteMemoryFilesInstall();
        // Function-level statics are built once and shared by the tests; the table is derived from
        // cmap, so cmap comes first.
        static const Bytes cmap = paletteFixtureCmap();
        static const Bytes table = paletteNearestColorTable(cmap);
        paletteMemoryFileAdd("grey.pal", paletteFileBytes(cmap, table));
        ASSERT_TRUE(colorPaletteLoad("grey.pal"));
    }

    void TearDown() override
    {
        paletteMemoryFilesUninstall();
    }
};

TEST_F(GrayscaleTest, TableFollowsTheFormula)
{
    memset(_GreyTable, 0xAB, sizeof(_GreyTable));
    // Three bad ranges, namely start after end, end past 255 and a negative start, must each leave
    // the filler untouched.
    grayscalePaletteUpdate(10, 5);
    grayscalePaletteUpdate(0, 256);
    grayscalePaletteUpdate(-1, 3);
    for (int i = 0; i < 256; i++) {
        ASSERT_EQ(_GreyTable[i], 0xAB) << i;
    }

    grayscalePaletteUpdate(0, 255);
    for (int index = 0; index < 256; index++) {
        // Halving takes 6-bit components to 5 bits, 63 becoming 31, to suit the colour table's
        // index.
        int c[3] = { _cmap[index * 3] >> 1, _cmap[index * 3 + 1] >> 1, _cmap[index * 3 + 2] >> 1 };
        int high = std::max(c[0], std::max(c[1], c[2]));
        int low = std::min(c[0], std::min(c[1], c[2]));
        int grey = (high + low) * 240 / 510;
        // 0x421 has bits 0, 5 and 10 set, so multiplying copies the grey into all three 5-bit
        // fields. White gives 62 * 240 / 510 = 29 after truncation.
        EXPECT_EQ(_GreyTable[index], _colorTable[grey * 0x421]) << index;
    }
    // White (31, 31, 31) gets grey 29, black 0.
    EXPECT_EQ(_GreyTable[215], _colorTable[29 * 0x421]);
    EXPECT_EQ(_GreyTable[0], _colorTable[0]);

    // A partial update leaves the rest alone.
    memset(_GreyTable, 0xAB, sizeof(_GreyTable));
    grayscalePaletteUpdate(215, 215);
    EXPECT_EQ(_GreyTable[215], _colorTable[29 * 0x421]);
    // The neighbours on both sides would expose a range that is off by one.
    EXPECT_EQ(_GreyTable[214], 0xAB);
    EXPECT_EQ(_GreyTable[216], 0xAB);
}

TEST_F(GrayscaleTest, ApplyRemapsOnlyTheRectangle)
{
    for (int i = 0; i < 256; i++) {
        // The buffer holds 0 to 27 and remapped bytes become 228 to 255, so changed and unchanged
        // bytes cannot be confused.
        _GreyTable[i] = (unsigned char)(255 - i);
    }
    const int pitch = 7;
    Bytes buffer(pitch * 4);
    for (size_t i = 0; i < buffer.size(); i++) {
        buffer[i] = (unsigned char)i;
    }
    // Starts at row 1, column 1, with width 4 and height 2 inside a pitch of 7, leaving a border
    // on every side to reveal stray writes.
    grayscalePaletteApply(buffer.data() + pitch + 1, 4, 2, pitch);
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < pitch; x++) {
            int i = y * pitch + x;
            bool inside = y >= 1 && y <= 2 && x >= 1 && x <= 4;
            EXPECT_EQ(buffer[i], inside ? 255 - i : i) << x << "," << y;
        }
    }
}

}  // namespace
