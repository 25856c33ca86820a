/*
 * Checks loading, measuring and drawing of AAF bitmap fonts against a small hand-made font. The
 * fixture works in a temporary directory and swaps in a known palette, so fonts come from files
 * the test has written and blends are predictable. A test writes font files, calls
 * interfaceFontsInit, selects a font by id (100 for font0.aaf, 102 for font2.aaf) and then
 * measures or draws. Drawn buffers are compared with ones that compose builds from small text
 * maps. The palette tables and the font manager list are shared by the whole process, so TearDown
 * puts them back.
 */
#include "interface_font.h"

#include <memory>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "color.h"
#include "debug_capture.h"
#include "font_manager.h"
#include "font_writer.h"
#include "palette_file.h"
#include "temp_dir.h"

namespace {

typedef std::vector<unsigned char> Bytes;
typedef std::vector<std::string> LevelMap;  // digits: blend levels; 'u': the colour itself

constexpr unsigned char BACKGROUND = 100;
constexpr int INK = 215;  // white: level 7 of its blend table is itself
constexpr int COLUMNS = 12;

// Cell of 4 rows plus a gap of 1; the space advances 2 but its glyph is 4 wide.
AafFont testFont()
{
    // W is 8 columns wide, twice the 4 of a monospaced cell. L carries levels 0 to 7 in column
    // order, so a drawn row of it shows one level per column.
    AafFont font;
    font.height = 4;
    font.letterSpacing = 1;
    font.spaceWidth = 2;
    font.lineGap = 1;
    font.glyphs['A'] = aafGlyph({ "70", "07" });
    font.glyphs['B'] = aafGlyph({ "7", "3", "0", "7" });
    font.glyphs[' '] = aafGlyph({ "7777" });
    font.glyphs['W'] = aafGlyph({ "12345677" });
    font.glyphs['L'] = aafGlyph({ "01234567" });
    return font;
}

class InterfaceFontTest : public testing::Test {
protected:
    void SetUp() override
    {
        mChdir = std::make_unique<ScopedChdir>(mDir.path());
        // Saved before the assertion below: gtest runs TearDown even after a fatal failure in
        // SetUp, and TearDown copies these vectors back.
        mCmap.assign(_cmap, _cmap + sizeof(_cmap));
        mColorTable.assign(_colorTable, _colorTable + sizeof(_colorTable));
        Bytes cmap = paletteFixtureCmap();
        Bytes table = paletteNearestColorTable(cmap);
        memcpy(_cmap, cmap.data(), cmap.size());
        memcpy(_colorTable, table.data(), table.size());
        fontManagerReset();
        ASSERT_EQ(fontManagerAdd(&gModernFontManager), 0);
    }

    void TearDown() override
    {
        interfaceFontsExit();
        fontManagerReset();
        memcpy(_cmap, mCmap.data(), mCmap.size());
        memcpy(_colorTable, mColorTable.data(), mColorTable.size());
        mChdir.reset();
    }

    void writeFont(int index, const Bytes &bytes)
    {
        mDir.write("font" + std::to_string(index) + ".aaf", bytes);
    }

    void loadTestFont()
    {
        // The file has to exist before interfaceFontsInit reads it. A file changed later needs
        // interfaceFontsExit and a new init to take effect.
        writeFont(0, aafFileBytes(testFont()));
        ASSERT_EQ(interfaceFontsInit(), 0);
        fontSetCurrent(100);
    }

    Bytes draw(const char *text, int width, int flags)
    {
        // The spare row takes the shadow, which lands one row down and one column right. With no
        // font loaded the line height is 0 and the buffer is just that row.
        Bytes buffer((fontGetLineHeight() + 1) * COLUMNS, BACKGROUND);
        fontDrawText(buffer.data(), text, width, COLUMNS, flags);
        return buffer;
    }

    // What drawing the maps in turn over the background must give.
    static Bytes compose(const std::vector<std::pair<LevelMap, int>> &layers, int rows)
    {
        // A layer blends with what the earlier ones left, so the shadow has to be listed before
        // the ink. A '.' or a missing mark leaves the pixel alone. A map must fit into rows lines
        // of COLUMNS marks.
        Bytes buffer(rows * COLUMNS, BACKGROUND);
        for (const auto &[map, color] : layers) {
            unsigned char *blend = _getColorBlendTable(color);
            for (int y = 0; y < (int)map.size(); y++) {
                for (int x = 0; x < (int)map[y].size(); x++) {
                    unsigned char &pixel = buffer[y * COLUMNS + x];
                    char mark = map[y][x];
                    if (mark == 'u') {
                        pixel = (unsigned char)color;
                    } else if (mark >= '1' && mark <= '9') {
                        // The table has 256 entries per level, indexed by the pixel beneath: level
                        // 3 over 100 reads entry 3 * 256 + 100 = 868.
                        pixel = blend[(mark - '0') * 256 + pixel];
                    }
                }
            }
            _freeColorBlendTable(color);
        }
        return buffer;
    }

    TempDir mDir;
    std::unique_ptr<ScopedChdir> mChdir;
    Bytes mCmap;
    Bytes mColorTable;
};

TEST_F(InterfaceFontTest, GlyphsBlendExactlyTheirPixels)
{
    loadTestFont();
    const int shadow = _colorTable[0];
    // With equal colours a pixel drawn by the wrong layer would go unnoticed.
    ASSERT_NE(shadow, INK);

    struct Case {
        const char *name;
        const char *text;
        int width;
        int flags;
        LevelMap shadow;
        LevelMap ink;
    };

    // A advances 2 + 1 = 3, so B begins in column 3. At width 4 B is dropped although its single
    // column would fit, because with its spacing it ends at 3 + 1 + 1 = 5. Monospaced glyphs are
    // centred in 4 columns: A starts at (4 - 2) / 2 = 1, B at 5 + 1 = 6, and W at (4 - 8) / 2 =
    // -2, which loses its levels 1 and 2.
    const Case cases[] = {
        // Glyphs stand on the cell's bottom row.
        { "proportional", "AB", COLUMNS, INK, {}, { "...7", "...3", "7...", ".7.7" } },
        // The space advances 2 + 1 but draws its 4-wide glyph; 'A' lands on it.
        { "space", " A", COLUMNS, INK, {}, { "", "", "...7", "77777" } },
        { "stops at the width, underlined", "AB", 4, INK | FONT_UNDERLINE, {},
            { "", "", "7", "uuu" } },
        // Cells of 4 + 1; the third 'A' does not fit and the underline reaches its place.
        { "monospaced, underlined", "ABA", COLUMNS, INK | FONT_MONO | FONT_UNDERLINE, {},
            { "......7", "......3", ".7", "uuuuuuuuuuu" } },
        // The shadow keeps the other flags: it is monospaced too.
        { "monospaced with a shadow", "A", COLUMNS, INK | FONT_MONO | FONT_SHADOW,
            { "", "", "", "..7", "...7" }, { "", "", ".7", "..7" } },
        { "underlined shadow", "A", COLUMNS, INK | FONT_SHADOW | FONT_UNDERLINE,
            { "", "", "", ".7", ".uuu" }, { "", "", "7", "uuu" } },
        // Glyphs wider than their advance or their cell are cut at the edges.
        { "cut at the width", " ", 3, INK, {}, { "", "", "", "777" } },
        { "cut at the left edge", "W", COLUMNS, INK | FONT_MONO, {}, { "", "", "", "345677" } },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Must match the size used in draw, since vectors of different length never compare equal.
        int rows = fontGetLineHeight() + 1;
        EXPECT_EQ(draw(test.text, test.width, test.flags),
            compose({ { test.shadow, shadow }, { test.ink, INK } }, rows));
    }
}

TEST_F(InterfaceFontTest, LevelsIndexTheColoursBlendTable)
{
    loadTestFont();
    for (int color : { INK, 0, 43, 130 }) {
        for (int background : { 0, 17, 100, 255 }) {
            SCOPED_TRACE("colour " + std::to_string(color) + " over " + std::to_string(background));
            Bytes buffer((fontGetLineHeight() + 1) * COLUMNS, (unsigned char)background);
            fontDrawText(buffer.data(), "L", COLUMNS, COLUMNS, color);
            // L is one row high and stands at the bottom of the 4-row cell, hence row 3.
            const unsigned char *row = &buffer[3 * COLUMNS];
            unsigned char *blend = _getColorBlendTable(color);
            EXPECT_EQ(row[0], background);
            for (int level = 1; level < 8; level++) {
                EXPECT_EQ(row[level], blend[level * 256 + background]) << level;
            }
            EXPECT_EQ(row[7], color);
            _freeColorBlendTable(color);
        }
    }
}

TEST_F(InterfaceFontTest, MeasuresFollowTheHeader)
{
    loadTestFont();
    EXPECT_EQ(fontGetLineHeight(), 5);
    EXPECT_EQ(fontGetLetterSpacing(), 1);
    EXPECT_EQ(fontGetCharacterWidth('A'), 2);
    EXPECT_EQ(fontGetCharacterWidth(' '), 2);
    // No glyph has this code. Where char is signed the argument is negative, so the lookup has to
    // go by the unsigned value 193.
    EXPECT_EQ(fontGetCharacterWidth((char)0xC1), 0);
    EXPECT_EQ(fontGetStringWidth(""), 0);
    // Z has no glyph: it adds no width, but its letter spacing of 1 still counts.
    EXPECT_EQ(fontGetStringWidth("A BZ"), 3 + 3 + 2 + 1);
    EXPECT_EQ(fontGetMonospacedCharacterWidth(), 5);
    EXPECT_EQ(fontGetMonospacedStringWidth("A BZ"), 20);
    // Width 3 + 2 = 5 times the line height 5.
    EXPECT_EQ(fontGetBufferSize("AB"), 5 * 5);

    // Without a space width the cell is the line height.
    interfaceFontsExit();
    AafFont font = testFont();
    font.spaceWidth = 0;
    // The line height becomes 4 + 3 = 7, which cannot be mistaken for the 5 measured above.
    font.lineGap = 3;
    writeFont(0, aafFileBytes(font));
    ASSERT_EQ(interfaceFontsInit(), 0);
    EXPECT_EQ(fontGetMonospacedCharacterWidth(), 7);
}

TEST_F(InterfaceFontTest, MissingAndForeignFilesAreSkipped)
{
    AafFont font0 = testFont();
    AafFont font2 = testFont();
    font2.height = 9;
    writeFont(0, aafFileBytes(font0));
    writeFont(2, aafFileBytes(font2));
    Bytes foreign = aafFileBytes(font2);
    // This byte comes before the cell height at offset 4. With it changed the file is passed over
    // without a message, unlike the damaged files in BadFilesAreRefused.
    foreign[3] = 'X';
    writeFont(3, foreign);

    DebugCapture capture;
    ASSERT_EQ(interfaceFontsInit(), 0);
    EXPECT_EQ(capture.text(), "");

    fontSetCurrent(100);
    EXPECT_EQ(fontGetLineHeight(), 5);
    // 101 has no file and 103 a foreign one. The id is accepted, but measuring stays with font
    // 100.
    for (int font : { 101, 103 }) {
        fontSetCurrent(font);
        EXPECT_EQ(fontGetCurrent(), font);
        EXPECT_EQ(fontGetLineHeight(), 5) << font;
    }
    fontSetCurrent(102);
    EXPECT_EQ(fontGetLineHeight(), 10);

    // The first font that loads is current from the start.
    interfaceFontsExit();
    // With font0 foreign, font2 is the first that loads: 9 + 1 = 10.
    mDir.write("font0.aaf", foreign);
    ASSERT_EQ(interfaceFontsInit(), 0);
    EXPECT_EQ(fontGetLineHeight(), 10);
}

TEST_F(InterfaceFontTest, WithoutFontsNothingDrawsOrMeasures)
{
    EXPECT_EQ(interfaceFontsInit(), -1);
    fontSetCurrent(100);
    EXPECT_EQ(fontGetCurrent(), 100);
    EXPECT_EQ(draw("AB", COLUMNS, INK | FONT_UNDERLINE | FONT_SHADOW), Bytes(COLUMNS, BACKGROUND));
    EXPECT_EQ(fontGetStringWidth("AB"), 0);
    EXPECT_EQ(fontGetMonospacedCharacterWidth(), 0);
    // Exit has to work with nothing loaded and when repeated; TearDown calls it once more.
    interfaceFontsExit();
    interfaceFontsExit();
}

void putU16be(Bytes &bytes, size_t offset, unsigned value)
{
    // High byte first, as the words of the file are stored. Offset + 1 must lie inside bytes.
    bytes[offset] = (unsigned char)(value >> 8);
    bytes[offset + 1] = (unsigned char)value;
}

TEST_F(InterfaceFontTest, BadFilesAreRefused)
{
    const Bytes good = aafFileBytes(testFont());
    const size_t recordA = aafGlyphRecordOffset('A');

    struct Case {
        const char *name;
        size_t offset;   // SIZE_MAX: cut the file to value bytes instead
        unsigned value;  // a 16-bit word
    };

    // The words are read as signed, so 0xFFFF is -1 and 0xFFFE is -2. A glyph record holds the
    // width at 0, the height at 2 and a 4-byte offset at 4. Word 4 is therefore the offset's upper
    // half and word 6 its lower: 0x100 moves the glyph to 256, past the font's 28 pixels. The last
    // case turns the final pixel into level 16.
    const Case cases[] = {
        { "header cut short", SIZE_MAX, 1000 },
        { "pixels cut short", SIZE_MAX, (unsigned)good.size() - 1 },
        { "no cell height", 4, 0 },
        { "negative letter spacing", 6, 0xFFFF },
        { "negative space width", 8, 0xFFFF },
        { "negative line gap", 10, 0xFFFF },
        { "negative glyph width", recordA, 0xFFFE },
        { "glyph taller than the cell", recordA + 2, 5 },
        { "negative glyph offset", recordA + 4, 0xFFFF },
        { "glyph past the pixels", recordA + 6, 0x100 },
        { "blend level past the table", good.size() - 2, 0x0010 },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh copy for each case, so that one defect at a time causes the refusal.
        Bytes bytes = good;
        if (test.offset == SIZE_MAX) {
            bytes.resize(test.value);
        } else {
            putU16be(bytes, test.offset, test.value);
        }
        writeFont(0, bytes);

        DebugCapture capture;
        // font0 is the only file here, so refusing it leaves no font and init fails. The message
        // has to name the file.
        EXPECT_EQ(interfaceFontsInit(), -1);
        EXPECT_TRUE(capture.contains("font0.aaf")) << capture.text();
        interfaceFontsExit();
    }
}

}  // namespace
