/*
 * Puts floating texts over a small tile map and checks their number, lifetime, wrapping and
 * placement, and what they draw. SetUp loads a made-up font, then starts the tile and object code
 * on one shared pixel buffer, and replaces the clock with a variable. Tests add texts, move that
 * variable, run the ticker that drops expired texts, and then count the texts left or render and
 * look for their colours. Settings, elevation, clock and the enabled state are global, so TearDown
 * restores them.
 */
#include "text_object.h"

#include <algorithm>
#include <math.h>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "art.h"
#include "debug_capture.h"
#include "font_manager.h"
#include "font_writer.h"
#include "geometry.h"
#include "map.h"
#include "object.h"
#include "settings.h"
#include "temp_dir.h"
#include "text_font.h"
#include "tile.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 380;
constexpr int kMiddle = 20100;
// The three colours differ from each other and from 0, which render clears the buffer to, so
// counting a colour counts the pixels of one text or its outline.
constexpr int kColor = 100;
constexpr int kOtherColor = 101;
constexpr int kOutline = 150;
constexpr int kLineHeight = 8;
// 15 wide letters and a space pass the 200-pixel wrap width: each such word is a line.
const std::string kWideWord(15, 'w');

// The time in milliseconds that the text component sees; it moves only when a test changes it.
unsigned int gNow;

unsigned int fakeClock()
{
    return gNow;
}

// 'w' is a 9 x 8 block, 'i' a 1 x 8 bar, the space 4 pixels of nothing.
FonFont testFont()
{
    FonFont font;
    font.lineHeight = kLineHeight;
    font.letterSpacing = 1;
    font.glyphs.resize(128);
    // A width without a bitmap: the space advances 4 + 1 pixels and draws nothing.
    font.glyphs[' '].width = 4;
    // Solid blocks make pixel counts plain arithmetic, and the top-left pixel of a 'w' is always
    // ink.
    font.glyphs['w'] = fonGlyph(std::vector<std::string>(kLineHeight, std::string(9, '#')));
    font.glyphs['i'] = fonGlyph(std::vector<std::string>(kLineHeight, "#"));
    return font;
}

class TextObjectTest : public testing::Test {
protected:
    void SetUp() override
    {
        mChdir = std::make_unique<ScopedChdir>(mDir.path());
        // Saved because the lifetime test writes odd delays into the global settings.
        mPreferences = settings.preferences;
        fontManagerReset();
        mDir.write("font0.fon", fonFileBytes(testFont()));
        ASSERT_EQ(textFontsInit(), 0);
        gElevation = 0;
        tileInit(nullptr, SQUARE_GRID_WIDTH, SQUARE_GRID_HEIGHT, HEX_GRID_WIDTH, HEX_GRID_HEIGHT,
            mBuffer.data(), kWidth, kHeight, kWidth, nullptr);
        ASSERT_EQ(objectsInit(mBuffer.data(), kWidth, kHeight, kWidth), 0);
        gNow = 1000;
        // Set before any text is added, so that a text's start and its age are measured on the
        // same clock.
        textObjectsSetTimeProc(fakeClock);
    }

    void TearDown() override
    {
        textObjectsSetTimeProc(nullptr);
        // One test disables the component; this keeps that from reaching the next one if the test
        // stops early.
        textObjectsEnable();
        objectsExit();
        textFontsExit();
        fontManagerReset();
        settings.preferences = mPreferences;
        gElevation = 0;
        mChdir.reset();
    }

    // Makes a plain item without a prototype and puts it on the map. EXPECT is used because ASSERT
    // cannot return from a function that returns a value.
    Object *place(int tile, int elevation = 0)
    {
        Object *object = nullptr;
        EXPECT_EQ(objectCreateWithFidPid(&object, buildFid(OBJ_TYPE_ITEM, 0, 0, 0, 0), -1), 0);
        EXPECT_EQ(objectSetLocation(object, tile, elevation, nullptr), 0);
        return object;
    }

    // Ticks at start + ms and reports whether the text still lives.
    bool aliveAfter(unsigned int start, unsigned int ms)
    {
        // The answer holds only while the test has a single text, since it compares the count with
        // 1.
        gNow = start + ms;
        textObjectsTicker();
        return textObjectsGetCount() == 1;
    }

    int countColor(int color) const
    {
        return (int)std::count(mBuffer.begin(), mBuffer.end(), (unsigned char)color);
    }

    void render()
    {
        // Cleared first, so that only what this call draws is counted.
        std::fill(mBuffer.begin(), mBuffer.end(), 0);
        // Right and bottom are inclusive, hence the - 1.
        Rect all = { 0, 0, kWidth - 1, kHeight - 1 };
        textObjectsRenderInRect(&all);
    }

    // A hex on screen whose top-left corner satisfies the test.
    template <typename Test> static int findTile(Test test)
    {
        // The first match in tile order wins. Without one the result is -1, which the caller has
        // to check before placing anything there.
        for (int tile = 0; tile < HEX_GRID_SIZE; tile++) {
            int x;
            int y;
            if (tileToScreenXY(tile, &x, &y, 0) == 0 && test(x, y)) {
                return tile;
            }
        }
        return -1;
    }

    TempDir mDir;
    // Declared after mDir, so it goes before the folder in any case.
    std::unique_ptr<ScopedChdir> mChdir;
    PreferencesSettings mPreferences;
    // One byte for each pixel. SetUp hands out its address, so it must keep its size while the
    // objects are running.
    std::vector<unsigned char> mBuffer = std::vector<unsigned char>(kWidth * kHeight);
};

TEST_F(TextObjectTest, StartsOnceAndResetDropsEveryText)
{
    // SetUp has already started the component, so a second start is refused.
    EXPECT_EQ(textObjectsInit(mBuffer.data(), kWidth, kHeight), -1);
    ASSERT_EQ(textObjectAdd(nullptr, "wi", 0, kColor, -1, nullptr), 0);
    ASSERT_EQ(textObjectsReset(), 0);
    EXPECT_EQ(textObjectsGetCount(), 0);
    render();
    EXPECT_EQ(countColor(kColor), 0);

    // Freeing twice is allowed. Until the next init, both reset and add fail instead of touching
    // the freed state.
    textObjectsFree();
    textObjectsFree();
    EXPECT_EQ(textObjectsReset(), -1);
    EXPECT_EQ(textObjectAdd(nullptr, "wi", 0, kColor, -1, nullptr), -1);
    ASSERT_EQ(textObjectsInit(mBuffer.data(), kWidth, kHeight), 0);
    EXPECT_EQ(textObjectAdd(nullptr, "wi", 0, kColor, -1, nullptr), 0);
}

TEST_F(TextObjectTest, RefusesEmptyTextsAndHeldOwners)
{
    Object *owner = place(kMiddle);
    EXPECT_EQ(textObjectAdd(owner, "", 0, kColor, -1, nullptr), -1);
    EXPECT_EQ(textObjectAdd(owner, nullptr, 0, kColor, -1, nullptr), -1);

    // Held in an inventory, the owner has no hex to anchor the text to.
    Object *held = place(kMiddle + 2);
    ASSERT_EQ(_obj_disconnect(held, nullptr), 0);
    ASSERT_EQ(held->tile, -1);
    EXPECT_EQ(textObjectAdd(held, "wi", 0, kColor, -1, nullptr), -1);
    EXPECT_EQ(textObjectsGetCount(), 0);
    objectDestroy(held, nullptr);
}

TEST_F(TextObjectTest, TwentyTextsAtMostUntilOneTimesOut)
{
    std::vector<Object *> owners;
    // One owner more than there are places, and a different one for each text, because a second
    // text on the same owner would replace the first instead of filling a place.
    for (int index = 0; index < TEXT_OBJECTS_MAX_COUNT + 1; index++) {
        owners.push_back(place(kMiddle + 2 * index));
    }
    for (int index = 0; index < TEXT_OBJECTS_MAX_COUNT; index++) {
        gNow = 1000 + 10 * index;
        ASSERT_EQ(textObjectAdd(owners[index], "wi", 0, kColor, -1, nullptr), 0) << index;
    }
    EXPECT_EQ(textObjectAdd(owners[20], "wi", 0, kColor, -1, nullptr), -1);
    EXPECT_EQ(textObjectsGetCount(), TEXT_OBJECTS_MAX_COUNT);

    // Only the first one has outlived its 4899 ms.
    gNow = 1000 + 4900;
    // The first text is now 4900 ms old, while the second, added 10 ms later, is 4890 ms old and
    // stays.
    textObjectsTicker();
    EXPECT_EQ(textObjectsGetCount(), TEXT_OBJECTS_MAX_COUNT - 1);
    EXPECT_EQ(textObjectAdd(owners[20], "wi", 0, kColor, -1, nullptr), 0);
}

// A text lives for the base delay plus the line delay times its number of lines. With the
// defaults, three lines give 3500 + 3 * 1399 = 7697 ms.
TEST_F(TextObjectTest, LifetimeGrowsWithTheLines)
{
    enum Source {
        SETTER,
        SETTINGS,  // the values go into the settings, then the component starts again
    };

    struct Case {
        const char *name;
        Source source;
        double baseDelay;  // seconds
        double lineDelay;
        std::string text;
        unsigned int lifetime;  // ms
        const char *line;       // what the start logs, if anything
    };

    const PreferencesSettings defaults;
    const std::string threeLines = kWideWord + " " + kWideWord + " " + kWideWord;
    // Bad values are treated differently by source. A setting outside its range is logged and
    // replaced by the default, so a base of 3000000 becomes 3.5 seconds. A setter moves the value
    // silently to the nearest end: 0.5 becomes 1 second, 1e10 becomes 6, and a value that is not a
    // number takes the lower end.
    const Case cases[] = {
        { "one line, defaults", SETTINGS, defaults.text_base_delay, defaults.text_line_delay, "wi",
            3500 + 1399, nullptr },
        { "three lines, defaults", SETTINGS, defaults.text_base_delay, defaults.text_line_delay,
            threeLines, 3500 + 3 * 1399, nullptr },
        { "settings at the slider's ends", SETTINGS, 6.0, 2.0, threeLines, 6000 + 3 * 2000,
            nullptr },
        { "base setting past any int", SETTINGS, 3000000, 0.5, "wi", 3500 + 500,
            "text_base_delay: 3e+06 is outside 1..6 seconds; using 3.5" },
        { "negative line setting", SETTINGS, 2.0, -1e12, threeLines, 2000 + 3 * 1399,
            "text_line_delay: -1e+12 is outside 0..2 seconds" },
        { "settings not a number", SETTINGS, NAN, NAN, "wi", 3500 + 1399, "text_base_delay: nan" },
        { "base below one second", SETTER, 0.5, 0, "wi", 1000, nullptr },
        { "negative line delay", SETTER, 2.0, -2, threeLines, 2000, nullptr },
        { "delays past any int", SETTER, 1e10, 1e10, threeLines, 6000 + 3 * 2000, nullptr },
        { "delays not a number", SETTER, NAN, NAN, threeLines, 1000, nullptr },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_EQ(textObjectsReset(), 0);
        // Opened anew for each case, so an expected or unexpected log line belongs to that case
        // alone.
        DebugCapture capture;
        if (test.source == SETTER) {
            textObjectsSetBaseDelay(test.baseDelay);
            textObjectsSetLineDelay(test.lineDelay);
        } else {
            settings.preferences.text_base_delay = test.baseDelay;
            settings.preferences.text_line_delay = test.lineDelay;
            // The settings are read when the component starts, so it has to be stopped and started
            // again for them to count.
            textObjectsFree();
            ASSERT_EQ(textObjectsInit(mBuffer.data(), kWidth, kHeight), 0);
        }
        if (test.line != nullptr) {
            EXPECT_TRUE(capture.contains(test.line)) << capture.text();
        } else {
            EXPECT_EQ(capture.text(), "");
        }
        unsigned int start = 5000;
        gNow = start;
        ASSERT_EQ(textObjectAdd(nullptr, test.text.c_str(), 0, kColor, -1, nullptr), 0);
        // The limit itself still belongs to the lifetime; the text goes one millisecond later.
        EXPECT_TRUE(aliveAfter(start, test.lifetime));
        EXPECT_FALSE(aliveAfter(start, test.lifetime + 1));
    }
}

TEST_F(TextObjectTest, WrappedLinesAreCentredAndOutlineAddsAPixelEachSide)
{
    // The widths below must be measured in font 0, the font the text is added with.
    fontSetCurrent(0);
    // 190 + 5 + 12 pixels: the bar goes to a second line.
    std::string first(19, 'w');
    // 19 * (9 + 1) = 190 pixels, and the six bars take 6 * (1 + 1) = 12.
    int wide = fontGetStringWidth(first.c_str());
    int narrow = fontGetStringWidth("iiiiii");
    std::string text = first + " iiiiii";

    struct Case {
        const char *name;
        int outline;
        int width;
        int height;
    };

    // Each line takes 8 + 1 rows, so two lines are 190 x 18, or 192 x 20 with the outline's pixel
    // on every side.
    const Case cases[] = {
        { "no outline", -1, wide, 2 * (kLineHeight + 1) },
        { "outline", kOutline, wide + 2, 2 * (kLineHeight + 1) + 2 },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_EQ(textObjectsReset(), 0);
        Rect rect;
        ASSERT_EQ(textObjectAdd(nullptr, text.c_str(), 0, kColor, test.outline, &rect), 0);
        EXPECT_EQ(rectGetWidth(&rect), test.width);
        EXPECT_EQ(rectGetHeight(&rect), test.height);

        render();
        int border = test.outline != -1 ? 1 : 0;
        // The second line's bar starts at the centring column of its row.
        int secondRow = rect.top + border + kLineHeight + 1;
        // (190 - 12) / 2 puts the bar 89 pixels in from the text's left side.
        int centred = rect.left + border + (wide - narrow) / 2;
        EXPECT_EQ(mBuffer[secondRow * kWidth + centred], kColor);
        // Only checked to differ from the text colour: with an outline this pixel belongs to the
        // outline, without one it is 0.
        EXPECT_NE(mBuffer[secondRow * kWidth + centred - 1], kColor);
        EXPECT_EQ(countColor(kOutline) > 0, test.outline != -1);
    }
}

TEST_F(TextObjectTest, PlacedAboveTheOwnerOrBelowItNearTheTopEdge)
{
    fontSetCurrent(0);
    // 15 * 10 = 150 pixels, and 9 rows for the single line.
    int width = fontGetStringWidth(kWideWord.c_str());
    int height = kLineHeight + 1;

    struct Case {
        const char *name;
        int tile;
        int position;  // 1-based, as the placement tries them
    };

    // Centres the text 16 pixels right of the hex's left corner: tx + 16 - 75.
    auto x0 = [&](int tx) { return tx + 16 - width / 2; };
    // Near the top edge the five places above the hex's corner do not fit, as even the lowest
    // starts at ty - 25. That leaves the three below, and the corner cases pick a tx where the
    // centred one also leaves the screen: on the right, tx from 550 to 624 passes 640 when centred
    // but fits once shifted left by 75.
    const Case cases[] = {
        { "middle: above",
            findTile([](int x, int y) { return x > 200 && x < 400 && y > 200 && y < 300; }), 1 },
        { "top edge: below",
            findTile([&](int x, int y) { return x > 200 && x < 400 && y >= 0 && y < 10; }), 6 },
        { "top right corner: below, shifted left", findTile([&](int x, int y) {
             return x0(x) + width > kWidth && x0(x) - width / 2 >= 0
                 && x0(x) - width / 2 + width <= kWidth && y >= 0 && y < 10;
         }),
            7 },
        { "top left corner: below, shifted right", findTile([&](int x, int y) {
             return x0(x) < 0 && x0(x) - width / 2 + width >= 0 && y >= 0 && y < 10;
         }),
            8 },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Guards against a screen layout with no hex that meets the case's condition.
        ASSERT_NE(test.tile, -1);
        ASSERT_EQ(textObjectsReset(), 0);
        int tx;
        int ty;
        ASSERT_EQ(tileToScreenXY(test.tile, &tx, &ty, 0), 0);
        // The places in the order they are tried: centred above, the same shifted by half a width
        // to the left and to the right, beside the owner on the left and on the right, then the
        // first three again below.
        const int expected[8][2] = {
            { x0(tx), ty - height - 60 },
            { x0(tx) - width / 2, ty - height - 60 },
            { x0(tx) - width / 2 + width, ty - height - 60 },
            { tx - width - 16, ty - height - 16 },
            { tx + 48, ty - height - 16 },
            { x0(tx), ty },
            { x0(tx) - width / 2, ty },
            { x0(tx) - width / 2 + width, ty },
        };
        Object *owner = place(test.tile);
        Rect rect;
        ASSERT_EQ(textObjectAdd(owner, kWideWord.c_str(), 0, kColor, -1, &rect), 0);
        EXPECT_EQ(rect.left, expected[test.position - 1][0]);
        EXPECT_EQ(rect.top, expected[test.position - 1][1]);
    }
}

TEST_F(TextObjectTest, ANewTextReplacesTheOwnersOldOneUnlessDisabled)
{
    Object *owner = place(kMiddle);
    ASSERT_EQ(textObjectAdd(owner, kWideWord.c_str(), 0, kColor, -1, nullptr), 0);
    textObjectsDisable();
    ASSERT_EQ(textObjectAdd(owner, "i", 0, kOtherColor, -1, nullptr), 0);
    // Far past both lifetimes, yet the ticker drops neither the old text nor the replaced one
    // while disabled.
    gNow += 60000;
    textObjectsTicker();
    EXPECT_EQ(textObjectsGetCount(), 2);
    render();
    EXPECT_GT(countColor(kColor), 0);
    EXPECT_GT(countColor(kOtherColor), 0);

    textObjectsEnable();
    // Back to the moment both texts were added, so neither can go because of its age: the one that
    // disappears is the one that was replaced.
    gNow = 1000;
    textObjectsTicker();
    EXPECT_EQ(textObjectsGetCount(), 1);
    render();
    EXPECT_EQ(countColor(kColor), 0);
    EXPECT_GT(countColor(kOtherColor), 0);

    textObjectsRemoveByOwner(owner);
    textObjectsTicker();
    EXPECT_EQ(textObjectsGetCount(), 0);
}

TEST_F(TextObjectTest, StaysOnItsHexOnAnyElevation)
{
    Object *owner = place(kMiddle);
    Rect rect;
    ASSERT_EQ(textObjectAdd(owner, "wi", 0, kColor, -1, &rect), 0);
    render();
    std::vector<unsigned char> before = mBuffer;

    // Changes both the hex and the elevation of the owner. The picture has to stay the same
    // because the text keeps the hex it was added at and is drawn whatever the elevation.
    ASSERT_EQ(objectSetLocation(owner, kMiddle + 10, 1, nullptr), 0);
    gElevation = 1;
    render();
    EXPECT_EQ(mBuffer, before);
    // Shows that the two equal pictures are not simply both empty.
    EXPECT_EQ(mBuffer[rect.top * kWidth + rect.left], kColor);

    // Only the part inside the rectangle asked for is drawn.
    std::fill(mBuffer.begin(), mBuffer.end(), 0);
    // Three columns, as the right side is inclusive. All of them lie inside the solid 'w', so 3 *
    // 8 = 24 pixels are drawn; the ninth row is empty.
    Rect part = { rect.left, rect.top, rect.left + 2, rect.bottom };
    textObjectsRenderInRect(&part);
    EXPECT_EQ(countColor(kColor), 3 * kLineHeight);
}

}  // namespace
