/*
 * Writes small .fon files, built in memory, into a temporary folder, loads them through the text
 * font code and compares what is drawn and measured with values worked out by hand. A test writes
 * its fonts first, then calls textFontsInit, and then draws or measures through the font manager.
 * The loaded fonts, the current font and the colour table are shared state, so the fixture puts
 * them back around each test. Drawn pixels are turned into rows of characters, which lets an
 * expected picture be read in the source.
 */
#include "text_font.h"

#include <memory>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "color.h"
#include "debug_capture.h"
#include "font_manager.h"
#include "font_writer.h"
#include "temp_dir.h"

namespace {

// One string for each row and one character for each pixel: '.' untouched, '#' ink, 's' shadow,
// '?' a value that should not be there.
typedef std::vector<std::string> Picture;

// Not zero, so a glyph's blank pixels written as 0 would show up as '?' instead of passing for
// untouched background.
constexpr unsigned char BACKGROUND = 0xEE;
// The colour shares the flags argument with the FONT_ bits, which the tests join to it with |.
constexpr int INK = 5;
constexpr unsigned char SHADOW_INK = 9;

// Three rows, letter spacing 1; 'A'..'C' drawn, 'D' (68) is past the glyph count.
FonFont testFont()
{
    FonFont font;
    font.lineHeight = 3;
    font.letterSpacing = 1;
    // Entries 0 to 67, and 'C' is 67, so it is the last glyph. Codes that get no picture here keep
    // a default glyph.
    font.glyphs.resize(68);
    font.glyphs['A'] = fonGlyph({ "##", "#.", "##" });
    font.glyphs['B'] = fonGlyph({ "#.#", ".#.", "#.#" });
    font.glyphs['C'] = fonGlyph({ "#", "#", "#" });
    return font;
}

class TextFontTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The fonts are looked for in the current folder, so the change of folder has to come
        // before a test calls textFontsInit.
        mChdir = std::make_unique<ScopedChdir>(mDir.path());
        fontManagerReset();
        // Shadows take their colour from entry 0. It gets a value of its own here so that a shadow
        // pixel can be told from ink and background; TearDown puts the old one back.
        mShadowEntry = _colorTable[0];
        _colorTable[0] = SHADOW_INK;
    }

    void TearDown() override
    {
        _colorTable[0] = mShadowEntry;
        textFontsExit();
        fontManagerReset();
        mChdir.reset();
    }

    void writeFont(int font, const std::vector<unsigned char> &bytes)
    {
        mDir.write("font" + std::to_string(font) + ".fon", bytes);
    }

    // Draws into a buffer one row and one column larger than the text area, for the shadow.
    Picture draw(const char *text, int width, int flags, int columns = 10)
    {
        // With no font loaded the line height is 0 and the picture is a single row.
        int rows = fontGetLineHeight() + 1;
        std::vector<unsigned char> buffer(rows * columns, BACKGROUND);
        fontDrawText(buffer.data(), text, width, columns, flags);
        Picture picture;
        for (int y = 0; y < rows; y++) {
            std::string row;
            for (int x = 0; x < columns; x++) {
                unsigned char pixel = buffer[y * columns + x];
                row += pixel == BACKGROUND ? '.'
                    : pixel == INK         ? '#'
                    : pixel == SHADOW_INK  ? 's'
                                           : '?';
            }
            picture.push_back(row);
        }
        return picture;
    }

    TempDir mDir;
    // Declared after mDir, so it is destroyed before the folder even if TearDown did not reset it.
    std::unique_ptr<ScopedChdir> mChdir;
    unsigned char mShadowEntry;
};

TEST_F(TextFontTest, GlyphsDrawExactlyTheirPixels)
{
    writeFont(0, fonFileBytes(testFont()));
    ASSERT_EQ(textFontsInit(), 0);

    struct Case {
        const char *name;
        const char *text;
        int width;
        int flags;
        Picture expected;
    };

    // A glyph advances by its width plus the spacing: 'A' takes 2 + 1 columns, so 'B' starts at 3.
    // A monospaced cell is the widest glyph, 3, plus 1, with the glyph centred in the first three
    // columns: 'C' starts (3 - 1) / 2 = 1 column in, and 'A' at 0 because the half column is
    // rounded down.
    const Case cases[] = {
        { "proportional", "AB", 10, INK,
            { "##.#.#....", "#...#.....", "##.#.#....", ".........." } },
        { "codes past the glyph count are skipped",
            "A\xC8"
            "DB",
            10, INK, { "##.#.#....", "#...#.....", "##.#.#....", ".........." } },
        // The third glyph would end at 9: two are drawn and the underline covers their advance.
        { "stops at the width, underlined", "ABC", 8, INK | FONT_UNDERLINE,
            { "##.#.#....", "#...#.....", "#######...", ".........." } },
        // Cells of 4; 'C' does not fit, and the underline reaches where it would have gone.
        { "monospaced, underlined", "ABC", 10, INK | FONT_MONO | FONT_UNDERLINE,
            { "##..#.#...", "#....#....", "#########.", ".........." } },
        // The shadow is proportional: 'C' at 1 and 'A' at 3, one row down.
        { "monospaced with a shadow", "CA", 10, INK | FONT_MONO | FONT_SHADOW,
            { ".#..##....", ".#.s#.....", ".#.s##....", ".s.ss....." } },
        { "underline of nothing drawn", "D", 10, INK | FONT_UNDERLINE,
            { "..........", "..........", "..........", ".........." } },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(draw(test.text, test.width, test.flags), test.expected);
    }
}

TEST_F(TextFontTest, MeasuresFollowTheGlyphTable)
{
    writeFont(0, fonFileBytes(testFont()));
    ASSERT_EQ(textFontsInit(), 0);

    EXPECT_EQ(fontGetLineHeight(), 3);
    EXPECT_EQ(fontGetLetterSpacing(), 1);
    EXPECT_EQ(fontGetStringWidth(""), 0);
    // 2 + 1 + 3 + 1: the spacing after the last letter counts too.
    EXPECT_EQ(fontGetStringWidth("AB"), 7);
    EXPECT_EQ(fontGetStringWidth("ADB\xC8"), 7);
    EXPECT_EQ(fontGetCharacterWidth('B'), 3);
    EXPECT_EQ(fontGetCharacterWidth('D'), 0);
    // Only the low byte of the code is used.
    EXPECT_EQ(fontGetCharacterWidth('B' + 0x100), 3);
    EXPECT_EQ(fontGetMonospacedCharacterWidth(), 4);
    // Three cells of 4: unlike the proportional width, this one counts 'D' although it has no
    // glyph.
    EXPECT_EQ(fontGetMonospacedStringWidth("ABD"), 12);
    // 7 columns by 3 rows.
    EXPECT_EQ(fontGetBufferSize("AB"), 21);
}

TEST_F(TextFontTest, InitLoadsWhatIsThereAndSelectsTheFirst)
{
    for (int font : { 3, 5 }) {
        FonFont font35 = testFont();
        // The line height equals the font's number, so reading it back tells which font is in use.
        font35.lineHeight = font;
        writeFont(font, fonFileBytes(font35));
    }
    ASSERT_EQ(textFontsInit(), 0);
    EXPECT_EQ(fontGetCurrent(), 3);
    EXPECT_EQ(fontGetLineHeight(), 3);

    fontSetCurrent(5);
    EXPECT_EQ(fontGetLineHeight(), 5);

    // An unloaded number is taken but the previous font stays in use.
    fontSetCurrent(4);
    EXPECT_EQ(fontGetCurrent(), 4);
    EXPECT_EQ(fontGetLineHeight(), 5);

    // Loading again replaces the font.
    FonFont taller = testFont();
    taller.lineHeight = 7;
    writeFont(5, fonFileBytes(taller));
    ASSERT_EQ(textFontLoad(5), 0);
    // The current number is still 4 here, so 5 has to be selected again before it is measured.
    fontSetCurrent(5);
    EXPECT_EQ(fontGetLineHeight(), 7);
}

TEST_F(TextFontTest, InitFailsWithoutFonts)
{
    DebugCapture capture;
    EXPECT_EQ(textFontsInit(), -1);
    EXPECT_EQ(fontGetCurrent(), -1);
    EXPECT_EQ(capture.text(), "");  // missing fonts are not errors
}

TEST_F(TextFontTest, ExitLeavesNothingToDraw)
{
    writeFont(0, fonFileBytes(testFont()));
    ASSERT_EQ(textFontsInit(), 0);
    textFontsExit();
    // Exit may be repeated, and TearDown calls it once more.
    textFontsExit();

    EXPECT_EQ(draw("AB", 10, INK | FONT_SHADOW | FONT_UNDERLINE), Picture { ".........." });
    EXPECT_EQ(fontGetStringWidth("AB"), 0);
    EXPECT_EQ(fontGetMonospacedCharacterWidth(), 0);
}

// Overwrites four bytes in place, lowest first: 0x40000 becomes 00 00 04 00. The offset must leave
// room for all four.
void putU32le(std::vector<unsigned char> &bytes, size_t offset, uint32_t value)
{
    for (int index = 0; index < 4; index++) {
        bytes[offset + index] = (unsigned char)(value >> (8 * index));
    }
}

TEST_F(TextFontTest, BadFilesAreRefused)
{
    const std::vector<unsigned char> good = fonFileBytes(testFont());
    // The record of 'C', the last in the table, which the cases use to reach the table's end.
    const size_t lastRecord = fonGlyphRecordOffset(67);

    struct Case {
        const char *name;
        size_t offset;  // SIZE_MAX: cut the file to value bytes instead
        uint32_t value;
    };

    // The header holds the glyph count at 0, the line height at 4 and the letter spacing at 8. A
    // glyph record holds the width, then the bitmap offset 4 bytes later, so cutting at lastRecord
    // + 4 keeps the last width and loses its offset.
    const Case cases[] = {
        { "header cut short", SIZE_MAX, 10 },
        { "glyph table cut short", SIZE_MAX, (uint32_t)lastRecord + 4 },
        { "bitmaps cut short", SIZE_MAX, (uint32_t)good.size() - 1 },
        { "no glyphs", 0, 0 },
        { "negative glyph count", 0, 0xFFFFFFFF },
        { "glyph count beyond the file", 0, 0x10000000 },
        { "no line height", 4, 0 },
        { "line height too large", 4, 0x40000 },
        { "negative letter spacing", 8, 0xFFFFFFFF },
        { "negative glyph width", fonGlyphRecordOffset('A'), 0xFFFFFFFE },
        { "negative glyph offset", fonGlyphRecordOffset('A') + 4, 0xFFFFFF00 },
        { "glyph past the bitmaps", fonGlyphRecordOffset('B') + 4, 0x1000 },
        { "last glyph past the file", lastRecord + 4, 0x7FFFFFF0 },
        { "wide last glyph past the file", lastRecord, 0x7FFF },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<unsigned char> bytes = good;
        if (test.offset == SIZE_MAX) {
            bytes.resize(test.value);
        } else {
            putU32le(bytes, test.offset, test.value);
        }
        writeFont(0, bytes);

        DebugCapture capture;
        EXPECT_EQ(textFontLoad(0), -1);
        // Unlike a missing font, a damaged one has to be named in the log.
        EXPECT_TRUE(capture.contains("font0.fon")) << capture.text();
        // The refused file is the only one in the folder, so init ends with no font at all.
        EXPECT_EQ(textFontsInit(), -1);
    }
}

}  // namespace
