/*
 * Checks how font families are registered by number range and how the font calls reach the family
 * that serves the selected font. The families are fakes: their select and draw procedures write to
 * a shared log and the measuring ones return numbers built from the family's own, so a result
 * shows who answered. Registry and log outlive a test, so the fixture resets both before each one
 * and the registry again afterwards.
 */
#include "font_manager.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Two families whose procedures tell which family answered.
std::vector<std::string> gCalls;

// FontManager takes plain function pointers, which carry no state, so the family number is a
// template argument: each number yields its own set of functions.
template <int Family> void fakeSetCurrent(int font)
{
    gCalls.push_back(std::to_string(Family) + " select " + std::to_string(font));
}

template <int Family>
void fakeDraw(unsigned char *buffer, const char *string, int width, int pitch, int flags)
{
    (void)buffer;
    (void)pitch;
    gCalls.push_back(std::to_string(Family) + " draw " + string + " " + std::to_string(width) + " "
        + std::to_string(flags));
}

template <int Family> int fakeValue()
{
    return Family;
}

template <int Family> int fakeStringValue(const char *string)
{
    (void)string;
    return Family + 1;
}

template <int Family> int fakeCharacterValue(int ch)
{
    return Family + ch;
}

// The initialiser goes by field order. For family 20 the plain value procedures give 20, those
// taking a string 21, and the character one 20 + ch.
template <int Family> FontManager fakeFamily(int minFont, int maxFont)
{
    return FontManager { minFont, maxFont, fakeSetCurrent<Family>, fakeDraw<Family>,
        fakeValue<Family>, fakeStringValue<Family>, fakeCharacterValue<Family>,
        fakeStringValue<Family>, fakeValue<Family>, fakeStringValue<Family>, fakeValue<Family> };
}

class FontManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        fontManagerReset();
        gCalls.clear();
    }

    void TearDown() override
    {
        fontManagerReset();
    }
};

TEST_F(FontManagerTest, RangesMayNotOverlap)
{
    FontManager text = fakeFamily<10>(0, 9);
    ASSERT_EQ(fontManagerAdd(&text), 0);

    struct Case {
        int minFont;
        int maxFont;
        int expected;
    };

    // Ranges include both ends: 9..9 and -5..0 each share one number with 0..9. The rows build on
    // each other, as 110..120 fails only because 100..110 was added just before.
    const Case cases[] = {
        { 5, 20, -1 }, { 9, 9, -1 }, { -5, 0, -1 }, { 100, 110, 0 }, { 110, 120, -1 },
        { 50, 40, 0 },  // serves nothing, overlaps nothing
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(std::to_string(test.minFont) + ".." + std::to_string(test.maxFont));
        FontManager family = fakeFamily<20>(test.minFont, test.maxFont);
        EXPECT_EQ(fontManagerAdd(&family), test.expected);
    }
    EXPECT_EQ(fontManagerAdd(nullptr), -1);
}

TEST_F(FontManagerTest, TheRegistryHoldsTenFamilies)
{
    for (int index = 0; index < FONT_MANAGER_MAX; index++) {
        FontManager family = fakeFamily<10>(index * 10, index * 10 + 9);
        ASSERT_EQ(fontManagerAdd(&family), 0) << index;
    }
    // 200..209 overlaps none of the ranges above, so only the full registry can refuse it.
    FontManager eleventh = fakeFamily<10>(200, 209);
    EXPECT_EQ(fontManagerAdd(&eleventh), -1);
}

TEST_F(FontManagerTest, SelectingAFontMakesItsFamilyCurrent)
{
    FontManager text = fakeFamily<10>(0, 9);
    FontManager modern = fakeFamily<20>(100, 110);
    ASSERT_EQ(fontManagerAdd(&text), 0);
    ASSERT_EQ(fontManagerAdd(&modern), 0);
    text.minFont = 50;  // the registry keeps its own copy
    text.maxFont = 60;

    fontSetCurrent(3);
    EXPECT_EQ(fontGetCurrent(), 3);
    EXPECT_EQ(fontGetLineHeight(), 10);

    fontSetCurrent(101);
    EXPECT_EQ(fontGetCurrent(), 101);
    fontDrawText(nullptr, "hi", 40, 640, 0x20005);
    EXPECT_EQ(fontGetLineHeight(), 20);
    EXPECT_EQ(fontGetStringWidth("x"), 21);
    EXPECT_EQ(fontGetCharacterWidth(2), 22);
    EXPECT_EQ(fontGetMonospacedStringWidth("x"), 21);
    EXPECT_EQ(fontGetLetterSpacing(), 20);
    EXPECT_EQ(fontGetBufferSize("x"), 21);
    EXPECT_EQ(fontGetMonospacedCharacterWidth(), 20);

    // Numbers no family serves change nothing.
    for (int font : { 50, -1, 10, 99, 111 }) {
        fontSetCurrent(font);
        EXPECT_EQ(fontGetCurrent(), 101) << font;
        EXPECT_EQ(fontGetLineHeight(), 20) << font;
    }

    // 131077 is 0x20005 in decimal. The refused selections left no entry.
    EXPECT_EQ(gCalls,
        (std::vector<std::string> { "10 select 3", "20 select 101", "20 draw hi 40 131077" }));
}

TEST_F(FontManagerTest, ResetForgetsEverything)
{
    // Before any font the procedures are harmless.
    fontDrawText(nullptr, "hi", 40, 640, 0);
    EXPECT_EQ(fontGetCurrent(), -1);
    EXPECT_EQ(fontGetLineHeight(), 0);
    EXPECT_EQ(fontGetStringWidth("hi"), 0);

    FontManager text = fakeFamily<10>(0, 9);
    ASSERT_EQ(fontManagerAdd(&text), 0);
    fontSetCurrent(3);
    fontManagerReset();

    EXPECT_EQ(fontGetCurrent(), -1);
    EXPECT_EQ(fontGetLineHeight(), 0);
    EXPECT_EQ(fontGetMonospacedCharacterWidth(), 0);
    // Font 3 has no family any more; the log below shows that this call reached none.
    fontSetCurrent(3);
    EXPECT_EQ(fontGetCurrent(), -1);
    EXPECT_EQ(fontManagerAdd(&text), 0);
    EXPECT_EQ(gCalls, std::vector<std::string> { "10 select 3" });
}

}  // namespace
