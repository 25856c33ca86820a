/*
 * Checks wordWrap against a table of texts and widths, using a small font built in memory so that
 * every expected offset can be worked out by hand. The fixture writes that font to a temporary
 * directory, enters it and starts the text fonts before each test, then undoes this in reverse.
 * Each case compares the result, the count and the offsets, where an entry starts a line and the
 * last one marks the end.
 */
#include "word_wrap.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debug_capture.h"
#include "font_manager.h"
#include "font_writer.h"
#include "temp_dir.h"
#include "text_font.h"

namespace {

// Letter spacing 1: letters advance 5, the space 3, '-' 4; 'W' is the widest (cell 10).
FonFont wrapFont()
{
    FonFont font;
    font.lineHeight = 1;
    font.letterSpacing = 1;
    // One slot for each ASCII code, so a character indexes its glyph directly; those not set below
    // keep their default width.
    font.glyphs.resize(128);
    for (int ch = 'a'; ch <= 'z'; ch++) {
        font.glyphs[ch].width = 4;
    }
    font.glyphs[' '].width = 2;
    font.glyphs['-'].width = 3;
    font.glyphs['W'].width = 9;
    return font;
}

class WordWrapTest : public testing::Test {
protected:
    void SetUp() override
    {
        mChdir = std::make_unique<ScopedChdir>(mDir.path());
        fontManagerReset();
        mDir.write("font0.fon", fonFileBytes(wrapFont()));
        // The font file must already be written here. If this fails, the test body is skipped but
        // TearDown still runs.
        ASSERT_EQ(textFontsInit(), 0);
    }

    void TearDown() override
    {
        textFontsExit();
        fontManagerReset();
        mChdir.reset();
    }

    TempDir mDir;
    std::unique_ptr<ScopedChdir> mChdir;
};

TEST_F(WordWrapTest, SplitsIntoLinesThatFit)
{
    struct Case {
        const char *name;
        std::string text;
        int width;
        int result;
        // Left empty for the two long runs, which are checked by formula instead.
        std::vector<short> offsets;  // the first count entries
    };

    const Case cases[] = {
        { "fits", "abc", 20, 0, { 0, 3 } },
        // As wide as the width: walked, so the end is one past the zero byte.
        { "exactly the width", "abc", 15, 0, { 0, 4 } },
        // Holds "abc d" but not "abc def": the space ends the first line.
        { "break at a space", "abc def", 25, 0, { 0, 4, 8 } },
        { "break at a hyphen", "ab-cd", 17, 0, { 0, 3, 6 } },
        { "a long word is cut", "abcdefgh", 12, 0, { 0, 2, 4, 6, 9 } },
        { "the last break wins", "a b cd", 16, 0, { 0, 4, 7 } },
        { "63 lines", std::string(126, 'a'), 10, 0, {} },
        { "too many lines", std::string(128, 'a'), 10, -1, {} },
        { "below the widest glyph", "abc", 9, -1, { 0 } },
        { "too long for 16-bit offsets", std::string(40000, 'a'), 100, -1, { 0 } },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        short offsets[WORD_WRAP_MAX_COUNT];
        // A value no case expects, so a wordWrap that leaves count unset is caught on failures
        // too.
        short count = 99;
        ASSERT_EQ(wordWrap(test.text.c_str(), test.width, offsets, &count), test.result);

        if (test.offsets.empty()) {
            // Two characters a line; a failure keeps what was written.
            ASSERT_EQ(count, WORD_WRAP_MAX_COUNT);
            for (int line = 0; line < WORD_WRAP_MAX_COUNT - 1; line++) {
                EXPECT_EQ(offsets[line], line * 2) << line;
            }
            // 126 letters make 63 lines, the last exactly full, so the end is 127; with 128, the
            // last entry is the 64th line's start, 63 * 2 = 126, leaving no room for an end.
            EXPECT_EQ(offsets[63], test.result == 0 ? 127 : 126);
            continue;
        }
        // Checked first because count bounds the range copied from offsets below.
        ASSERT_EQ(count, (short)test.offsets.size());
        EXPECT_EQ(std::vector<short>(offsets, offsets + count), test.offsets);
        // Entries past count must read -1, after a refusal as well.
        for (int index = count; index < WORD_WRAP_MAX_COUNT; index++) {
            EXPECT_EQ(offsets[index], -1) << index;
        }
    }
}

}  // namespace
