/*
 * Checks palette loading and what is derived from a palette: intensity, mixing and blend tables,
 * the palette stack, gamma and fades. Files are served from memory through replaced file
 * procedures, and expected tables are recomputed here in plain integer arithmetic, then compared
 * byte by byte with the module's globals. A snapshot of six global tables lets a test show that a
 * failed load changed nothing or that a pop restored the earlier state. The module's state is
 * shared by the whole process, so the fixture sets it up and clears it around each test, and the
 * one-time initialisation is tried in child processes instead.
 */
#include "color.h"

#include <math.h>
#include <random>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db.h"
#include "debug_capture.h"
#include "direct_draw.h"
#include "fps_limiter.h"
#include "memory.h"
#include "palette_file.h"
#include "temp_dir.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// The fixture palette with entry 200 marked unused by a component above 63.
const Bytes &testCmap()
{
    // Built on the first call, so the returned reference stays valid for the whole run. Entry 200
    // fills bytes 600 to 602; the two 10s are in range, which lets the tests see that the loader
    // blackens the whole entry and not just the component above 63.
    static const Bytes cmap = [] {
        Bytes result = paletteFixtureCmap();
        result[200 * 3] = 64;
        result[200 * 3 + 1] = 10;
        result[200 * 3 + 2] = 10;
        return result;
    }();
    return cmap;
}

const Bytes &testColorTable()
{
    static const Bytes table = paletteNearestColorTable(testCmap());
    return table;
}

// A second palette: the first one's colours in reverse order.
const Bytes &otherCmap()
{
    // Entry i here is entry 255 - i of the unchanged fixture, so entry 0 holds the fixture's entry
    // 255. Whole triples are moved, which keeps red, green and blue in order inside an entry.
    static const Bytes cmap = [] {
        Bytes base = paletteFixtureCmap();
        Bytes result;
        for (int index = 255; index >= 0; index--) {
            result.insert(result.end(), base.begin() + index * 3, base.begin() + index * 3 + 3);
        }
        return result;
    }();
    return cmap;
}

const Bytes &otherColorTable()
{
    static const Bytes table = paletteNearestColorTable(otherCmap());
    return table;
}

// Copies of the tables, not pointers into them, so later loads cannot alter a snapshot already
// taken.
struct ColorState {
    Bytes cmap;
    Bytes mapped;
    Bytes colorTable;
    Bytes intensity;
    Bytes mixAdd;
    Bytes mixMul;

    static ColorState capture()
    {
        ColorState state;
        // The sizeof forms need real arrays; they would give the wrong length if a global became a
        // pointer. The tables below are 256 x 256 bytes, hence 65536.
        state.cmap.assign(_cmap, _cmap + sizeof(_cmap));
        state.mapped.assign(_mappedColor, _mappedColor + sizeof(_mappedColor));
        state.colorTable.assign(_colorTable, _colorTable + sizeof(_colorTable));
        state.intensity.assign(&intensityColorTable[0][0], &intensityColorTable[0][0] + 65536);
        state.mixAdd.assign(&colorMixAddTable[0][0], &colorMixAddTable[0][0] + 65536);
        state.mixMul.assign(&colorMixMulTable[0][0], &colorMixMulTable[0][0] + 65536);
        return state;
    }

    // The defaulted comparison goes member by member, so a newly added table takes part once
    // capture() fills it.
    bool operator==(const ColorState &) const = default;
};

// Drops the lowest bit to turn a 6-bit component into the 5-bit one used by the colour table: 63
// becomes 31 and 7 becomes 3.
int component5(const Bytes &cmap, int index, int component)
{
    return cmap[index * 3 + component] >> 1;
}

// One component above 63 is enough to make the whole entry unused, so (64, 10, 10) fails although
// two of its parts are in range.
bool isMapped(const Bytes &cmap, int index)
{
    return cmap[index * 3] <= 63 && cmap[index * 3 + 1] <= 63 && cmap[index * 3 + 2] <= 63;
}

// Red takes the top five bits, then green, then blue. Each part must be within 0 to 31, or it
// would spill into its neighbour's bits; (31, 31, 31) gives 32767, the last slot.
int lookup(const Bytes &colorTable, int r, int g, int b)
{
    return colorTable[(r << 10) | (g << 5) | b];
}

// The intensity table straight from its definition, in plain integer division.
Bytes expectedIntensity(const Bytes &cmap, const Bytes &colorTable)
{
    // Rows of unused colours are skipped below and so keep this zero at every level.
    Bytes table(65536, 0);
    for (int c = 0; c < 256; c++) {
        if (!isMapped(cmap, c)) {
            continue;
        }
        int rgb[3] = { component5(cmap, c, 0), component5(cmap, c, 1), component5(cmap, c, 2) };
        for (int j = 0; j < 128; j++) {
            int dark[3];
            int light[3];
            // The first 128 levels run from black up to the colour, the next 128 from the colour
            // towards white. For a component of 10 at j = 64, dark is 10 * 64 / 128 = 5 and light
            // is 10 + 21 * 64 / 128 = 20. At j = 0 light is the colour itself, which is why level
            // 128 means unchanged.
            for (int k = 0; k < 3; k++) {
                dark[k] = rgb[k] * j / 128;
                light[k] = rgb[k] + (31 - rgb[k]) * j / 128;
            }
            table[c * 256 + j] = (unsigned char)lookup(colorTable, dark[0], dark[1], dark[2]);
            table[c * 256 + 128 + j] =
                (unsigned char)lookup(colorTable, light[0], light[1], light[2]);
        }
    }
    return table;
}

// Replaces the contents of add and mul. The intensity table must come from the same palette and
// colour table, because sums that overflow are brightened through it.
void expectedMix(
    const Bytes &cmap, const Bytes &colorTable, const Bytes &intensity, Bytes &add, Bytes &mul)
{
    add.assign(65536, 0);
    mul.assign(65536, 0);
    for (int a = 0; a < 256; a++) {
        for (int b = 0; b < 256; b++) {
            int at = a * 256 + b;
            // An unused colour yields to the other one, whichever side it is on. If both are
            // unused the first index is returned, so 200 mixed with 200 stays 200.
            if (!isMapped(cmap, a)) {
                add[at] = mul[at] = (unsigned char)(isMapped(cmap, b) ? b : a);
                continue;
            }
            if (!isMapped(cmap, b)) {
                add[at] = mul[at] = (unsigned char)a;
                continue;
            }
            int sum[3];
            int product[3];
            for (int k = 0; k < 3; k++) {
                sum[k] = component5(cmap, a, k) + component5(cmap, b, k);
                // Dividing by 32 rather than 31 makes white times white 31 * 31 / 32 = 30,
                // slightly darker than white.
                product[k] = component5(cmap, a, k) * component5(cmap, b, k) / 32;
            }
            int m = std::max(sum[0], std::max(sum[1], sum[2]));
            if (m <= 31) {
                add[at] = (unsigned char)lookup(colorTable, sum[0], sum[1], sum[2]);
            } else {
                // When the largest sum passes 31, the excess is taken off every component and
                // given back as brightness. A sum of (40, 20, 5) is 9 over, so it is cut to (31,
                // 11, 0) and read at level 137. The largest sum is 62, so the level never passes
                // 159.
                int cut[3];
                for (int k = 0; k < 3; k++) {
                    cut[k] = std::max(0, sum[k] - (m - 31));
                }
                int x = lookup(colorTable, cut[0], cut[1], cut[2]);
                add[at] = intensity[x * 256 + 128 + (m - 31)];
            }
            mul[at] = (unsigned char)lookup(colorTable, product[0], product[1], product[2]);
        }
    }
}

// A fixed seed gives the same bytes on every run, so a failure can be repeated.
Bytes randomBytes(size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (auto &byte : bytes) {
        byte = (unsigned char)generator();
    }
    return bytes;
}

// The reference count is an int stored directly in front of the first table byte, so the pointer
// must be one returned by _getColorBlendTable and not null.
int blendCount(unsigned char *table)
{
    int count;
    memcpy(&count, table - sizeof(int), sizeof(count));
    return count;
}

class ColorTest : public testing::Test {
protected:
    void SetUp() override
    {
        paletteMemoryFilesInstall();
        paletteMemoryFileAdd("test.pal", paletteFileBytes(testCmap(), testColorTable()));
        paletteMemoryFileAdd("other.pal", paletteFileBytes(otherCmap(), otherColorTable()));
        // The limiter is a shared global; the saved copy goes back in TearDown so that other tests
        // keep their normal frame rate.
        mLimiter = sharedFpsLimiter;
        sharedFpsLimiter = FpsLimiter(100000);  // no frame waits: fades run flat out
        // With an identity gamma table the screen palette equals the system palette. The fade test
        // relies on this when it compares the screen directly with its target.
        for (int i = 0; i < 64; i++) {
            _currentGammaTable[i] = (unsigned char)i;
        }
    }

    void TearDown() override
    {
        _colorsClose();
        // Popping until it fails empties the stack whatever the test pushed. The push and pop test
        // ends with a full stack, and its underflow check needs an empty one at the start.
        while (colorPopColorPalette()) { }
        // The callback is a global too; left in place, it would run during the fades of later
        // tests.
        colorPaletteSetTransitionCallback(nullptr);
        paletteMemoryFilesUninstall();
        directDrawFree();
        sharedFpsLimiter = mLimiter;
    }

    FpsLimiter mLimiter;
};

TEST_F(ColorTest, FileWithoutTablesHasThemComputedFromTheFormulas)
{
    // Small reads show that the loader keeps asking until the file ends.
    paletteMemoryFilesInstall(1000);
    ASSERT_TRUE(colorPaletteLoad("test.pal"));

    // An unused entry must lose all three bytes as well as its mapped flag, while used entries
    // arrive unchanged.
    Bytes expectedCmap = testCmap();
    for (int index = 0; index < 256; index++) {
        SCOPED_TRACE(index);
        bool mapped = isMapped(testCmap(), index);
        EXPECT_EQ(_mappedColor[index], mapped ? 1 : 0);
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(_cmap[index * 3 + k], mapped ? expectedCmap[index * 3 + k] : 0);
        }
    }
    EXPECT_EQ(Bytes(_colorTable, _colorTable + sizeof(_colorTable)), testColorTable());

    // The formulas read the loaded palette: entry 200 is black there.
    Bytes loadedCmap(_cmap, _cmap + sizeof(_cmap));
    // The loader has made entry 200 (0, 0, 0), which isMapped would take for a used black. The 64
    // never enters the arithmetic, because both helpers skip an unused entry before halving its
    // components.
    loadedCmap[200 * 3] = 64;  // keep it unused for isMapped
    Bytes intensity = expectedIntensity(loadedCmap, testColorTable());
    Bytes add;
    Bytes mul;
    expectedMix(loadedCmap, testColorTable(), intensity, add, mul);

    ColorState state = ColorState::capture();
    EXPECT_EQ(state.intensity, intensity);
    EXPECT_EQ(state.mixAdd, add);
    EXPECT_EQ(state.mixMul, mul);
    EXPECT_EQ(paletteMemoryFileOpenHandles(), 0);
}

TEST_F(ColorTest, EdgeCasesOfTheComputedTables)
{
    ASSERT_TRUE(colorPaletteLoad("test.pal"));

    // (64, 10, 10): black, unused, no intensity; mixing it with a used colour gives that colour.
    EXPECT_EQ(_cmap[600], 0);
    EXPECT_EQ(_cmap[601], 0);
    EXPECT_EQ(_cmap[602], 0);
    EXPECT_EQ(_mappedColor[200], 0);
    for (int level = 0; level < 256; level++) {
        EXPECT_EQ(intensityColorTable[200][level], 0) << level;
    }
    EXPECT_EQ(colorMixAddTable[200][17], 17);
    EXPECT_EQ(colorMixMulTable[200][17], 17);
    EXPECT_EQ(colorMixAddTable[17][200], 17);
    EXPECT_EQ(colorMixAddTable[200][200], 200);

    // Pure red (63, 0, 0) is entry 180 of the cube; red plus red is cut to (31, 0, 0) and
    // brightened at level 128 + 31.
    int red = 5 * 36;
    ASSERT_EQ(_cmap[red * 3], 63);
    // Red plus red sums to (62, 0, 0), 31 over the limit. The cut colour is looked up rather than
    // taken as entry 180, since the colour table decides which entry stands for it.
    int cutRed = _colorTable[31 << 10];
    EXPECT_EQ(colorMixAddTable[red][red], intensityColorTable[cutRed][159]);

    // Times white (31, 31, 31): every component becomes (c x 31) >> 5.
    int white = 215;
    for (int c = 0; c < 256; c++) {
        // An unused colour times white gives white itself, so the formula below does not apply to
        // it.
        if (_mappedColor[c] == 0) {
            continue;
        }
        int r = (_cmap[c * 3] >> 1) * 31 >> 5;
        int g = (_cmap[c * 3 + 1] >> 1) * 31 >> 5;
        int b = (_cmap[c * 3 + 2] >> 1) * 31 >> 5;
        EXPECT_EQ(colorMixMulTable[c][white], _colorTable[(r << 10) | (g << 5) | b]) << c;
    }

    // Level 128 is the colour as the colour table finds it; level 0 is black.
    EXPECT_EQ(intensityColorTable[red][128], _colorTable[Color2RGB(red)]);
    EXPECT_EQ(intensityColorTable[red][0], _colorTable[0]);
}

TEST_F(ColorTest, FileWithTablesLoadsThemAsStored)
{
    // Random contents cannot pass for computed tables, so a match proves that the stored bytes
    // were used. The order in the file is intensity, additive, multiplicative, 65536 bytes each.
    Bytes tables = randomBytes(3 * 65536, 7);
    paletteMemoryFileAdd("tagged.pal", paletteFileBytes(testCmap(), testColorTable(), &tables));
    ASSERT_TRUE(colorPaletteLoad("tagged.pal"));

    ColorState state = ColorState::capture();
    EXPECT_EQ(state.colorTable, testColorTable());
    EXPECT_EQ(state.intensity, Bytes(tables.begin(), tables.begin() + 65536));
    EXPECT_EQ(state.mixAdd, Bytes(tables.begin() + 65536, tables.begin() + 131072));
    EXPECT_EQ(state.mixMul, Bytes(tables.begin() + 131072, tables.end()));
}

TEST_F(ColorTest, FileEndingInsideTheTagHasItsTablesComputed)
{
    Bytes bytes = paletteFileBytes(testCmap(), testColorTable());
    // The colour table ends at 768 + 32768 = 33536 and a whole tag reaches 33540, so these two
    // bytes are only half of it. Such a file counts as one without tables, not as truncated.
    bytes.insert(bytes.end(), { 0x43, 0x57 });
    paletteMemoryFileAdd("short-tag.pal", bytes);
    // Loading the other palette in between replaces the tables, so matching results must come from
    // the load that follows and cannot be left over from an earlier one.
    ASSERT_TRUE(colorPaletteLoad("other.pal"));
    ASSERT_TRUE(colorPaletteLoad("short-tag.pal"));
    ColorState computed = ColorState::capture();

    ASSERT_TRUE(colorPaletteLoad("other.pal"));
    ASSERT_TRUE(colorPaletteLoad("test.pal"));
    EXPECT_TRUE(ColorState::capture() == computed);
}

TEST_F(ColorTest, BadFileFailsAndKeepsEveryTable)
{
    Bytes tables = randomBytes(3 * 65536, 11);
    // The broken files are cut from the other palette, so any part of them that got applied would
    // show up against the loaded test.pal.
    Bytes plain = paletteFileBytes(otherCmap(), otherColorTable());
    Bytes tagged = paletteFileBytes(otherCmap(), otherColorTable(), &tables);

    struct Case {
        const char *name;
        size_t size;  // the file cut to this many bytes
        bool tagged;
        const char *error;
    };

    // The cuts fall in successive sections of the file. 768 + 32767 is one byte short of a full
    // colour table, and the last case is one byte short of a complete tagged file. For "missing"
    // no file is added, so its size is not used.
    const Case cases[] = {
        { "missing", 0, false, "color: color table not found\n" },
        { "empty", 0, false, "color: color table truncated\n" },
        { "inside the palette", 767, false, "color: color table truncated\n" },
        { "after the palette", 768, false, "color: color table truncated\n" },
        { "inside the colour table", 768 + 32767, false, "color: color table truncated\n" },
        { "right after the tag", 33540, true, "color: color table truncated\n" },
        { "inside the intensity table", 33540 + 1000, true, "color: color table truncated\n" },
        { "inside the multiplicative table", 33540 + 3 * 65536 - 1, true,
            "color: color table truncated\n" },
    };

    ASSERT_TRUE(colorPaletteLoad("test.pal"));
    // A successful load refills existing blend tables, so one is kept here to show that a failed
    // load leaves it alone. The pointer stays on the live table while blendBefore holds a copy.
    unsigned char *blend = _getColorBlendTable(40);
    Bytes blendBefore(blend, blend + COLOR_BLEND_TABLE_SIZE);
    ColorState before = ColorState::capture();

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = std::string(c.name) + ".pal";
        if (strcmp(c.name, "missing") != 0) {
            const Bytes &whole = c.tagged ? tagged : plain;
            paletteMemoryFileAdd(path, Bytes(whole.begin(), whole.begin() + c.size));
        }

        DebugCapture capture;
        EXPECT_FALSE(colorPaletteLoad(path.c_str()));
        EXPECT_STREQ(_colorError(), c.error);
        EXPECT_TRUE(ColorState::capture() == before);
        EXPECT_EQ(Bytes(blend, blend + COLOR_BLEND_TABLE_SIZE), blendBefore);
        EXPECT_EQ(paletteMemoryFileOpenHandles(), 0);
        if (strcmp(c.name, "missing") != 0) {
            EXPECT_TRUE(capture.contains(path + " is truncated")) << capture.text();
        }
    }

    // Without file procedures nothing can be found.
    colorPaletteSetFileIO(nullptr, nullptr, nullptr);
    EXPECT_FALSE(colorPaletteLoad("test.pal"));
    EXPECT_STREQ(_colorError(), "color: color table not found\n");
    EXPECT_TRUE(ColorState::capture() == before);
    // Gives back the reference taken at the start of the test.
    _freeColorBlendTable(40);
}

TEST_F(ColorTest, BlendTableRowsAndReferences)
{
    ASSERT_TRUE(colorPaletteLoad("test.pal"));
    const int color = 222;  // a grey of the ramp
    unsigned char *table = _getColorBlendTable(color);
    ASSERT_NE(table, nullptr);
    // A new table starts with two references, one for the caller and one that keeps it in
    // _blendTable.
    EXPECT_EQ(blendCount(table), 2);

    // Reads the palette globals when called, so the same lambda serves again after another palette
    // is loaded. It covers 14 rows: row 0 maps each index to itself, rows 1 to 7 move towards the
    // colour, and rows 8 to 13 hold one intensity level each.
    auto expectRows = [&](unsigned char *rows) {
        int c5[3] = { _cmap[color * 3] >> 1, _cmap[color * 3 + 1] >> 1, _cmap[color * 3 + 2] >> 1 };
        for (int j = 0; j < 256; j++) {
            EXPECT_EQ(rows[j], j);
        }
        for (int k = 1; k <= 7; k++) {
            for (int j = 0; j < 256; j++) {
                int mixed[3];
                for (int n = 0; n < 3; n++) {
                    // Weights k and 7 - k always add up to 7. With k = 3, a component of 20 over
                    // one of 6 gives (3 * 20 + 4 * 6) / 7 = 12; at k = 7 the index underneath no
                    // longer counts.
                    mixed[n] = (k * c5[n] + (7 - k) * (_cmap[j * 3 + n] >> 1)) / 7;
                }
                EXPECT_EQ(
                    rows[k * 256 + j], _colorTable[(mixed[0] << 10) | (mixed[1] << 5) | mixed[2]])
                    << "row " << k << " index " << j;
            }
        }
        // In these rows the result does not depend on j, so each row repeats a single byte. Level
        // 127 lies just below the unchanged colour and the others are brighter.
        const int levels[6] = { 127, 146, 164, 182, 201, 219 };
        for (int n = 0; n < 6; n++) {
            for (int j = 0; j < 256; j++) {
                EXPECT_EQ(rows[(8 + n) * 256 + j], intensityColorTable[color][levels[n]]);
            }
        }
    };
    expectRows(table);
    EXPECT_EQ(table[7 * 256 + 3], _colorTable[Color2RGB(color)]);

    // A balanced get and free leave the table in place with one reference.
    _freeColorBlendTable(color);
    EXPECT_EQ(blendCount(table), 1);
    EXPECT_EQ(_blendTable[color], table);

    // Existing tables follow a new palette.
    ASSERT_TRUE(colorPaletteLoad("other.pal"));
    // The table is refilled in place, so pointers that callers already hold stay valid across a
    // palette load.
    EXPECT_EQ(_blendTable[color], table);
    expectRows(table);

    // Closing drops the table even though a reference remained, so the local pointer must not be
    // read after this.
    _colorsClose();
    EXPECT_EQ(_blendTable[color], nullptr);
    EXPECT_EQ(_getColorBlendTable(-1), nullptr);
    EXPECT_EQ(_getColorBlendTable(256), nullptr);
}

TEST_F(ColorTest, TablesMadeBeforeTheAllocatorChangesAreFreedTheirOwnWay)
{
    colorPaletteSetMemoryProcs(nullptr, nullptr, nullptr);
    ASSERT_NE(_getColorBlendTable(12), nullptr);
    _freeColorBlendTable(12);  // kept with one reference, as the game's screens keep them
    // Table 12 still belongs to the earlier procedures, while table 13 is made by the internal
    // ones. Closing therefore meets blocks of both kinds at once.
    colorPaletteSetMemoryProcs(internal_malloc, internal_realloc, internal_free);
    ASSERT_NE(_getColorBlendTable(13), nullptr);
    _freeColorBlendTable(13);
    // Each free goes to the allocator that made the block (the sanitizer checks the pairing).
    _colorsClose();
    EXPECT_EQ(_blendTable[12], nullptr);
    EXPECT_EQ(_blendTable[13], nullptr);
    colorPaletteSetMemoryProcs(nullptr, nullptr, nullptr);
}

TEST_F(ColorTest, PushAndPopRestoreTheTables)
{
    ASSERT_TRUE(colorPaletteLoad("test.pal"));
    ColorState first = ColorState::capture();
    ASSERT_TRUE(colorPushColorPalette());
    ASSERT_TRUE(colorPaletteLoad("other.pal"));
    // Guards the check after the pop: if both palettes gave equal tables, a pop that restored
    // nothing would still pass.
    ASSERT_FALSE(ColorState::capture() == first);

    ASSERT_TRUE(colorPopColorPalette());
    EXPECT_TRUE(ColorState::capture() == first);

    // The single push has been used up, so this pop must fail and report the underflow.
    EXPECT_FALSE(colorPopColorPalette());
    EXPECT_STREQ(_colorError(), "color: colorpalettestack underflow");

    // The stack is empty again at this point, so exactly COLOR_PALETTE_STACK_SIZE pushes fit and
    // the next one must fail without touching the tables.
    for (int i = 0; i < COLOR_PALETTE_STACK_SIZE; i++) {
        ASSERT_TRUE(colorPushColorPalette()) << i;
    }
    EXPECT_FALSE(colorPushColorPalette());
    EXPECT_STREQ(_colorError(), "color: colorpalettestack overflow");
    EXPECT_TRUE(ColorState::capture() == first);
}

TEST_F(ColorTest, ColourQueries)
{
    ASSERT_TRUE(colorPaletteLoad("test.pal"));
    int red = 5 * 36;
    EXPECT_EQ(Color2RGB(red), 31 << 10);
    EXPECT_EQ(Color2RGB(215), 0x7FFF);
    EXPECT_EQ(Color2RGB(0), 0);

    struct Case {
        int intensity;
        int level;
    };

    // Intensity is fixed point with 0x10000 as the unchanged colour. The level is the value
    // divided by 512, held within 0 to 255: 0x8000 gives 64, 0x1FFFF gives 255, and 0x20000 would
    // give 256 and is held at 255.
    const Case cases[] = { { 0x10000, 128 }, { 0, 0 }, { 0x8000, 64 }, { 0x1FFFF, 255 },
        { 0x20000, 255 }, { 0x7FFFFFFF, 255 }, { -0x10000, 0 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.intensity);
        EXPECT_EQ(_calculateColor(c.intensity, red), intensityColorTable[red][c.level]);
    }
}

TEST_F(ColorTest, BrightnessBuildsTheGammaTable)
{
    ASSERT_EQ(directDrawInit(8, 8, 8), 0);
    unsigned char palette[COLOR_PALETTE_SIZE];
    for (int i = 0; i < COLOR_PALETTE_SIZE; i++) {
        // Keeps values within 0 to 63 and makes byte i equal to i for the first 64 bytes, so a
        // case's component also serves as its position in the screen palette below.
        palette[i] = (unsigned char)(i % 64);
    }
    _setSystemPalette(palette);

    struct Case {
        double brightness;
        int component;
        int gamma;
    };

    // The expected value is the component raised to the brightness, cut to a whole number and
    // limited to 63. At 2.0, 7 gives 49 but 8 gives 64 and is held at 63; at 0.5, 63 gives 7.9 and
    // becomes 7. A brightness that is not a number gives 0.
    const Case cases[] = { { 1.0, 0, 0 }, { 1.0, 7, 7 }, { 1.0, 63, 63 }, { 2.0, 1, 1 },
        { 2.0, 7, 49 }, { 2.0, 8, 63 }, { 2.0, 63, 63 }, { 0.5, 9, 3 }, { 0.5, 63, 7 },
        { NAN, 20, 0 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.brightness << " " << c.component);
        colorSetBrightness(c.brightness);
        EXPECT_EQ(_currentGammaTable[c.component], c.gamma);
        // The system palette keeps the palette as given; the screen gets it through gamma.
        EXPECT_EQ(memcmp(_systemCmap, palette, sizeof(palette)), 0);
        EXPECT_EQ(directDrawGetPalette()[c.component], c.gamma);
    }
    // SetUp resets the gamma table but not gBrightness, so the test has to put the brightness back
    // itself.
    colorSetBrightness(1.0);
    for (int i = 0; i < 64; i++) {
        EXPECT_EQ(_currentGammaTable[i], i);
    }
    EXPECT_EQ(gBrightness, 1.0);
}

TEST_F(ColorTest, SystemPaletteEntriesChangeOnlyTheirRange)
{
    ASSERT_EQ(directDrawInit(8, 8, 8), 0);
    unsigned char zero[COLOR_PALETTE_SIZE] = {};
    _setSystemPalette(zero);
    // A gamma other than identity makes the two palettes differ, as 7 is shown as 49, so the
    // checks can tell the stored bytes from the displayed ones.
    colorSetBrightness(2.0);

    unsigned char entries[15];
    for (int i = 0; i < 15; i++) {
        entries[i] = (unsigned char)(i + 1);
    }
    // Both ends are included: entries 10 to 14 are 15 bytes, at positions 30 to 44. The reversed
    // range and the one reaching 256 must be ignored completely, even for entries 250 to 255.
    _setSystemPaletteEntries(entries, 10, 14);
    _setSystemPaletteEntries(entries, 14, 10);
    _setSystemPaletteEntries(entries, 250, 256);

    unsigned char *screen = directDrawGetPalette();
    for (int i = 0; i < COLOR_PALETTE_SIZE; i++) {
        bool inside = i >= 30 && i < 45;
        // Byte 30 received entries[0], which is 1, and byte 44 received 15, hence the offset of
        // 29.
        int given = inside ? i - 29 : 0;
        EXPECT_EQ(_systemCmap[i], given) << i;
        EXPECT_EQ(screen[i], _currentGammaTable[given]) << i;
    }
    EXPECT_EQ(_getSystemPalette(), _systemCmap);
    colorSetBrightness(1.0);
}

// A global because the transition callback takes no arguments and has nowhere else to leave its
// results.
std::vector<Bytes> gCallbackPalettes;

void recordSystemPalette()
{
    gCallbackPalettes.emplace_back(_systemCmap, _systemCmap + COLOR_PALETTE_SIZE);
}

TEST_F(ColorTest, FadeEndsOnTheTargetAndCallsBackEvery128Steps)
{
    ASSERT_EQ(directDrawInit(8, 8, 8), 0);
    Bytes from = randomBytes(COLOR_PALETTE_SIZE, 3);
    Bytes to = randomBytes(COLOR_PALETTE_SIZE, 4);
    // Palette components have six bits, so the random bytes are masked to 0 to 63.
    for (size_t i = 0; i < from.size(); i++) {
        from[i] &= 63;
        to[i] &= 63;
    }
    colorPaletteSetTransitionCallback(recordSystemPalette);

    struct Case {
        int steps;
        size_t callbacks;
    };

    // The callback runs at steps 0, 128, 256 and so on, so 128 steps give one call, 129 give two
    // and 300 give three. With zero or negative steps there is no call, yet the palette still ends
    // on the target.
    const Case cases[] = { { 0, 0 }, { -5, 0 }, { 1, 1 }, { 10, 1 }, { 128, 1 }, { 129, 2 },
        { 300, 3 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.steps);
        gCallbackPalettes.clear();
        // Every case ends on the same target, so without this a fade that did nothing would pass
        // on the previous case's result.
        memset(_systemCmap, 0, sizeof(_systemCmap));
        colorPaletteFadeBetween(from.data(), to.data(), c.steps);

        EXPECT_EQ(Bytes(_systemCmap, _systemCmap + COLOR_PALETTE_SIZE), to);
        EXPECT_EQ(Bytes(directDrawGetPalette(), directDrawGetPalette() + COLOR_PALETTE_SIZE), to);
        ASSERT_EQ(gCallbackPalettes.size(), c.callbacks);
        // The callback of step i runs before step i is shown: it sees step i - 1.
        for (size_t n = 1; n < gCallbackPalettes.size(); n++) {
            int shown = (int)n * 128 - 1;
            for (int k = 0; k < COLOR_PALETTE_SIZE; k++) {
                // The division cuts towards zero and must happen before the subtraction. From 60
                // to 10 in 300 steps, step 127 gives 60 - 6350 / 300 = 60 - 21 = 39.
                int expected = from[k] - (shown * (from[k] - to[k])) / c.steps;
                ASSERT_EQ(gCallbackPalettes[n][k], expected) << "step " << shown << " byte " << k;
            }
        }
    }
}

// The procedures the game installs read through the file layer; these do the same.
XFile *gLayerFiles[4];

// The descriptor is the index of a free slot in gLayerFiles. A failed open leaves its slot null
// and therefore free; -1 is returned then, and also when all four slots are taken.
int layerOpen(const char *path, int flags)
{
    (void)flags;
    for (int fd = 0; fd < 4; fd++) {
        if (gLayerFiles[fd] == nullptr) {
            gLayerFiles[fd] = fileOpen(path, "rb");
            return gLayerFiles[fd] != nullptr ? fd : -1;
        }
    }
    return -1;
}

// With an element size of 1 the count returned is in bytes, so a short read is reported exactly.
// The descriptor must come from layerOpen and still be open.
int layerRead(int fd, void *buffer, size_t size)
{
    return (int)fileRead(buffer, 1, size, gLayerFiles[fd]);
}

// Clearing the slot makes it available again and lets the test see that no file was left open.
int layerClose(int fd)
{
    int rc = fileClose(gLayerFiles[fd]);
    gLayerFiles[fd] = nullptr;
    return rc;
}

TEST_F(ColorTest, LoadsPlainAndGzipFilesThroughTheFileLayer)
{
    Bytes tables = randomBytes(3 * 65536, 9);
    TempDir dir;
    dir.write("plain.pal", paletteFileBytes(testCmap(), testColorTable()));
    dir.write("tagged.pal", paletteFileBytes(testCmap(), testColorTable(), &tables));
    // Needs cp, gzip and head on the machine. Random tables hardly compress, so 40000 bytes hold
    // only a part of the packed stream and the cut file ends too early.
    ASSERT_EQ(runInFolder(dir.path(),
                  "cp tagged.pal packed.pal && gzip -n packed.pal"
                  " && head -c 40000 packed.pal.gz > cut.pal.gz"),
        0);

    // The reference state is made through the memory files first; other.pal then replaces it, so
    // the plain file must bring it back through the file layer.
    ASSERT_TRUE(colorPaletteLoad("test.pal"));
    ColorState computed = ColorState::capture();
    ASSERT_TRUE(colorPaletteLoad("other.pal"));

    colorPaletteSetFileIO(layerOpen, layerRead, layerClose);
    ASSERT_TRUE(colorPaletteLoad(dir.file("plain.pal").c_str()));
    EXPECT_TRUE(ColorState::capture() == computed);

    ASSERT_TRUE(colorPaletteLoad(dir.file("packed.pal.gz").c_str()));
    ColorState packed = ColorState::capture();
    EXPECT_EQ(packed.colorTable, testColorTable());
    EXPECT_EQ(packed.intensity, Bytes(tables.begin(), tables.begin() + 65536));
    EXPECT_EQ(packed.mixMul, Bytes(tables.begin() + 131072, tables.end()));

    // Neither a stream that breaks off nor an absent file may disturb the tables loaded from the
    // packed one.
    EXPECT_FALSE(colorPaletteLoad(dir.file("cut.pal.gz").c_str()));
    EXPECT_FALSE(colorPaletteLoad(dir.file("absent.pal").c_str()));
    EXPECT_TRUE(ColorState::capture() == packed);
    // Covers the failed loads as well: a slot still filled would mean a file was opened and not
    // closed.
    for (XFile *file : gLayerFiles) {
        EXPECT_EQ(file, nullptr);
    }
}

// Each block runs in a child process whose exit code is the verdict, so nothing it loads reaches
// the parent. The second _initColors call must succeed with the open count still at 1.
TEST(ColorInitTest, LoadsTheColourFileOnceAndShowsIt)
{
    // A fresh process: _initColors runs only once per run.
    EXPECT_EXIT(
        {
            paletteMemoryFilesInstall();
            paletteMemoryFileAdd("color.pal", paletteFileBytes(testCmap(), testColorTable()));
            bool ok = _initColors() && gBrightness == 1.0
                && memcmp(_systemCmap, _cmap, sizeof(_cmap)) == 0 && _cmap[3] == testCmap()[3]
                && _initColors() && paletteMemoryFileOpenCount() == 1;
            exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");

    // No color.pal is added here, so initialisation must fail. The && chain runs _initColors
    // first, and the palettes and the error text are looked at only after it has returned.
    EXPECT_EXIT(
        {
            paletteMemoryFilesInstall();
            bool ok = !_initColors() && _systemCmap[0] == 0 && _cmap[0] == 63
                && strcmp(_colorError(), "color: color table not found\n") == 0;
            exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
