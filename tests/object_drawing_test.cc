/*
 * Tests how map objects are drawn into an 8-bit buffer: order, outlines, walls fading around the
 * player, translucency and light. ObjectDrawingTest builds a small world from solid-colour art,
 * places objects, draws with drawAll and then reads single pixels, counts a colour or compares a
 * golden image. PixelCopyTest calls the copy routines directly on tiny buffers with simple blend
 * tables, so results can be worked out by hand. LitCopyPathTest runs one lit copy through each
 * processor path and compares it with a plain loop. Random images come from fixed seeds, so a
 * failure repeats.
 */
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "geometry.h"
#include "lit_image_cache.h"
#include "map_world_fixture.h"
#include "object.h"

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 160;
constexpr int kMiddle = 20100;
constexpr int kEggLevel = 64;  // half faded: a faded pixel over black shows half its colour

// Colour 0 is transparent when drawn, so solidFrame with 0 gives an empty frame to paint on.
FrmFrame solidFrame(int width, int height, int color)
{
    FrmFrame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.assign(width * height, (unsigned char)color);
    return frame;
}

class ObjectDrawingTest : public MapWorldFixture {
protected:
    void SetUp() override
    {
        MapWorldFixture::SetUp();
        mSmall = addArt(OBJ_TYPE_ITEM, solidFrame(8, 8, 100));
        mFlat = addArt(OBJ_TYPE_ITEM, solidFrame(8, 8, 150));
        mDot = addArt(OBJ_TYPE_ITEM, solidFrame(1, 1, 50));
        FrmFrame ring = solidFrame(6, 6, 90);
        // Indexes 14, 15, 20 and 21 of a 6 x 6 frame are columns 2 and 3 of rows 2 and 3, the 2 x
        // 2 centre.
        for (int index : { 14, 15, 20, 21 }) {
            ring.pixels[index] = 0;  // a hole: outlines run inside it too
        }
        mRing = addArt(OBJ_TYPE_ITEM, ring);
        // Wider than the eight pixels an outline passes over at once, with clear margins and
        // holes.
        FrmFrame holed = solidFrame(37, 21, 0);
        std::mt19937 random(9);
        for (int y = 0; y < 21; y++) {
            // Row y is clear for 2 to 6 columns on the left and 2 to 4 on the right, so both edges
            // of the figure are ragged.
            for (int x = 2 + y % 5; x < 35 - y % 3; x++) {
                // About one pixel in seven inside the figure becomes a hole.
                holed.pixels[37 * y + x] = random() % 7 == 0 ? 0 : 90;
            }
        }
        mHoled = addArt(OBJ_TYPE_ITEM, holed);
        mHoledFrame = holed;
        FrmFrame twoColours = solidFrame(4, 2, 100);
        // 229 is the lowest colour that light leaves alone and 240 one further up; the 100s around
        // them do darken.
        twoColours.pixels[1] = 240;
        twoColours.pixels[2] = 229;
        mTwoColours = addArt(OBJ_TYPE_ITEM, twoColours);
        mBackground = addArt(OBJ_TYPE_ITEM, solidFrame(12, 12, 80));
        mWallArt = addArt(OBJ_TYPE_WALL, solidFrame(32, 32, 100));
        // The egg's mask is interface art. With every pixel at kEggLevel, the part of a wall under
        // it fades evenly to one colour that can be counted.
        for (int index = 0; index < 3; index++) {
            addArt(OBJ_TYPE_INTERFACE, solidFrame(64, 64, kEggLevel));
        }
        // The order matters: Case::rule in the wall test indexes the pids made from this list. The
        // cast is needed because 0x80000000 is unsigned and does not fit an int in a braced list.
        const int orientations[] = { 0, 0x08000000, 0x10000000, 0x20000000, (int)0x80000000 };
        for (int flags : orientations) {
            ProFixture wall;
            wall.extendedFlags = flags;
            mWallPids.push_back(addProto(PROTO_TYPE_WALL, wall));
        }
        start(mBuffer.data(), kWidth, kHeight);
        mPalette.applyToStore();
        // 0x10000 is full light, so art keeps its own colours unless a test lowers the level.
        lightSetAmbientIntensity(0x10000, false);
    }

    void TearDown() override
    {
        mPalette.restoreStore();
        MapWorldFixture::TearDown();
    }

    // Creates an object and moves it to the given hex on elevation 0. The flags are set before it
    // is connected, so it joins the hex's list as the kind of object it will be drawn as.
    Object *place(int type, int art, int tile, int pid = -1, unsigned int flags = 0)
    {
        Object *object = nullptr;
        EXPECT_EQ(objectCreateWithFidPid(&object, buildFid(type, art, 0, 0, 0), pid), 0);
        object->flags |= flags;
        // A new object is already held as one off the map, so it is taken out of there before it
        // joins a hex.
        EXPECT_EQ(_obj_disconnect(object, nullptr), 0);
        EXPECT_EQ(_obj_connect(object, tile, 0, nullptr), 0);
        return object;
    }

    Object *placeItem(int art, int tile, int x = 0, int y = 0, unsigned int flags = 0)
    {
        Object *object = place(OBJ_TYPE_ITEM, art, tile, -1, flags);
        // x and y shift the image in pixels from its hex, which lets tests set objects closer
        // together than hexes allow.
        object->x = x;
        object->y = y;
        return object;
    }

    // Draws the whole buffer in the two passes, before and after the roof. The buffer is cleared
    // to 0 first, so a test may draw repeatedly and count only the last drawing.
    void drawAll()
    {
        // Rect edges are inclusive, hence the minus one.
        Rect rect = { 0, 0, kWidth - 1, kHeight - 1 };
        std::fill(mBuffer.begin(), mBuffer.end(), 0);
        _obj_render_pre_roof(&rect, 0);
        _obj_render_post_roof(&rect, 0);
    }

    unsigned char pixel(int x, int y) const
    {
        return mBuffer[kWidth * y + x];
    }

    // Works as a test for absence or full cover because each art has few colours: an unfaded 32 x
    // 32 wall alone gives exactly 1024 pixels of 100.
    int count(unsigned char color) const
    {
        return (int)std::count(mBuffer.begin(), mBuffer.end(), color);
    }

    TestPalette mPalette;
    std::vector<unsigned char> mBuffer = std::vector<unsigned char>(kWidth * kHeight);
    int mSmall = 0;
    int mFlat = 0;
    int mDot = 0;
    int mRing = 0;
    int mHoled = 0;
    // Kept so that the outline test can work out the expected outline from the source pixels.
    FrmFrame mHoledFrame;
    int mTwoColours = 0;
    int mBackground = 0;
    int mWallArt = 0;
    std::vector<int> mWallPids;
};

TEST_F(ObjectDrawingTest, FlatObjectsFirstAndListOrderKept)
{
    // The flat object's hex is drawn later than the upright one's, yet lies under it.
    int upright = kMiddle;
    // One grid row further on, with the image raised 10 pixels so that the two overlap.
    int later = kMiddle + HEX_GRID_WIDTH;
    placeItem(mSmall, upright);
    placeItem(mFlat, later, 0, -10, OBJECT_FLAT);
    // Two upright objects of one hex: the second covers the first.
    Object *first = placeItem(mSmall, kMiddle - 2);
    // Only the art is mFlat, for its colour 150; without OBJECT_FLAT the object is upright.
    Object *second = placeItem(mFlat, kMiddle - 2, 4, 4);
    drawAll();
    expectGolden("object_order", mBuffer.data(), kWidth, kHeight, kWidth);

    Rect firstRect = { first->sx, first->sy, first->sx + 7, first->sy + 7 };
    // The second image starts 4 pixels right and down, so the first one's corner (7, 7) lies under
    // the second one's (3, 3) and shows 150. The first one's corner (0, 0) stays clear of it.
    EXPECT_EQ(pixel(firstRect.right, firstRect.bottom), 150);
    EXPECT_EQ(pixel(second->sx + 7, second->sy + 7), 150);
    EXPECT_EQ(pixel(firstRect.left, firstRect.top), 100);
}

TEST_F(ObjectDrawingTest, OutlinesByKind)
{
    const int kinds[] = { 1, 2, 0x40000002, 4, 0x40000004, 8, 16, 32, 64 };
    int x = 0;
    int tile = tileFromScreenXY(20, 80, 0);
    for (int kind : kinds) {
        Object *object = placeItem(mRing, tile, x);
        EXPECT_EQ(objectSetOutline(object, kind, nullptr), 0);
        // The ring is 6 wide and 8 with its outline, so at steps of 10 neighbouring outlines do
        // not touch.
        x += 10;
    }
    drawAll();
    expectGolden("object_outlines", mBuffer.data(), kWidth, kHeight, kWidth);
    EXPECT_GT(count(61), 0);
    EXPECT_GT(count(200), 0);
    EXPECT_GT(count(203), 0);
}

// An outline takes every clear pixel, in the frame or just around it, beside an opaque one.
TEST_F(ObjectDrawingTest, OutlineMarksEveryClearPixelBesideTheFigure)
{
    Object *object = placeItem(mHoled, tileFromScreenXY(200, 100, 0));
    ASSERT_EQ(objectSetOutline(object, 32, nullptr), 0);
    drawAll();
    const FrmFrame &frame = mHoledFrame;
    // False outside the frame, which lets the loop below ask about neighbours beyond the edge
    // without reading past the pixels.
    auto opaque = [&](int x, int y) {
        return x >= 0 && x < frame.width && y >= 0 && y < frame.height
            && frame.pixels[frame.width * y + x] != 0;
    };
    int outlined = 0;
    // Runs one pixel past the frame on each side, where the outline of edge pixels falls.
    for (int y = -1; y <= frame.height; y++) {
        for (int x = -1; x <= frame.width; x++) {
            // Only the four direct neighbours count; a clear pixel that touches the figure just at
            // a corner stays clear.
            bool expected = !opaque(x, y)
                && (opaque(x - 1, y) || opaque(x + 1, y) || opaque(x, y - 1) || opaque(x, y + 1));
            // Kind 32 draws in colour 61 and the figure is 90, so a 61 can only be outline.
            ASSERT_EQ(pixel(object->sx + x, object->sy + y) == 61, expected)
                << "at " << x << ", " << y;
            outlined += expected;
        }
    }
    // Guards against a pass in which hardly anything was outlined and the comparison proved
    // little.
    EXPECT_GT(outlined, 100);
}

TEST_F(ObjectDrawingTest, OutlineSettingRules)
{
    Object *object = placeItem(mSmall, kMiddle);
    EXPECT_EQ(objectSetOutline(nullptr, 1, nullptr), -1);
    EXPECT_EQ(objectSetOutline(object, 32, nullptr), 0);
    // A second outline is refused while one is set, and the first stays; it has to be cleared
    // before another kind can be given.
    EXPECT_EQ(objectSetOutline(object, 2, nullptr), -1);
    EXPECT_EQ(object->outline, 32u);

    Rect rect;
    EXPECT_EQ(objectClearOutline(object, &rect), 0);
    EXPECT_EQ(object->outline, 0u);
    Rect plain;
    objectGetRect(object, &plain);
    // The rect to redraw is the object's own grown by one pixel on each side, because the outline
    // lies just outside the image.
    EXPECT_EQ(rect.left, plain.left - 1);
    EXPECT_EQ(rect.bottom, plain.bottom + 1);
    EXPECT_EQ(objectClearOutline(nullptr, nullptr), -1);

    Object *unlit = placeItem(mSmall, kMiddle + 1, 0, 0, OBJECT_NO_HIGHLIGHT);
    EXPECT_EQ(objectSetOutline(unlit, 1, nullptr), -1);

    // Hidden: the kind is kept but disabled, and nothing is drawn.
    Object *hidden = placeItem(mSmall, kMiddle + 2, 0, 0, OBJECT_HIDDEN);
    EXPECT_EQ(objectSetOutline(hidden, 32, &rect), 0);
    EXPECT_EQ(hidden->outline, 32u | OUTLINE_DISABLED);
    objectClearOutline(object, nullptr);
    drawAll();
    // The visible object's outline has been cleared, so a pixel of 61 could only come from the
    // hidden one.
    EXPECT_EQ(count(61), 0);
}

TEST_F(ObjectDrawingTest, HundredAndFirstOutlineIsDropped)
{
    int tile = tileFromScreenXY(20, 80, 0);
    std::vector<Object *> dots;
    for (int index = 0; index < 101; index++) {
        // At steps of 3, each dot has its right outline pixel at +1 and the next dot's left one at
        // +2, so no outline covers another's pixels and a dropped one shows as 0.
        Object *dot = placeItem(mDot, tile, 3 * index);
        EXPECT_EQ(objectSetOutline(dot, 32, nullptr), 0);
        dots.push_back(dot);
    }
    drawAll();
    for (int index = 0; index < 101; index++) {
        SCOPED_TRACE(index);
        EXPECT_EQ(pixel(dots[index]->sx, dots[index]->sy), 50);
        // Indexes 0 to 99 take the hundred outlines; the dot at index 100 is still drawn, just
        // without its outline.
        EXPECT_EQ(pixel(dots[index]->sx + 1, dots[index]->sy), index < 100 ? 61 : 0);
        EXPECT_EQ(pixel(dots[index]->sx, dots[index]->sy - 1), index < 100 ? 61 : 0);
    }
}

// The player one hex away from a wall in each direction, for each orientation rule.
TEST_F(ObjectDrawingTest, WallsFadeAroundTheEggByOrientation)
{
    struct Case {
        int rule;  // index into the walls' orientation flags
        bool exception;
        bool fades[6];  // by the player's direction from the wall
    };

    // The exception flag narrows a rule: under rule 0 the wall no longer fades for directions 1
    // and 2, under rule 1 no longer for 4 and 5. Rules 1 and 4 give the same directions.
    const Case cases[] = {
        { 0, false, { true, true, true, false, false, true } },
        { 0, true, { true, false, false, false, false, true } },
        { 1, false, { true, false, false, false, true, true } },
        { 1, true, { true, false, false, false, false, false } },
        { 4, false, { true, false, false, false, true, true } },
        { 2, false, { true, true, true, false, true, true } },
        { 3, false, { true, false, false, false, false, true } },
    };
    // Walls fade only around a visible player.
    gDude->flags &= ~OBJECT_HIDDEN;
    for (const Case &test : cases) {
        Object *wall = place(OBJ_TYPE_WALL, mWallArt, kMiddle, mWallPids[test.rule],
            test.exception ? OBJECT_FLAG_10000000 : 0);
        for (int direction = 0; direction < 6; direction++) {
            SCOPED_TRACE(testing::Message() << "rule " << test.rule << " exception "
                                            << test.exception << " direction " << direction);
            ASSERT_EQ(
                objectSetLocation(gDude, tileGetTileInDirection(kMiddle, direction, 1), 0, nullptr),
                0);
            drawAll();
            // A pixel of 100 at level 64 of 128 over black gives 50, so colour 50 appears only
            // where the wall faded.
            EXPECT_EQ(count(kEggLevel * 100 / 128) > 0, test.fades[direction]);
            // An unfaded wall shows all its 1024 pixels at 100; fading even a part of it breaks
            // the count.
            EXPECT_EQ(count(100) == 32 * 32, !test.fades[direction]);
        }
        // The next case puts its wall on the same hex, so this one must go first.
        objectDestroy(wall, nullptr);
    }
}

TEST_F(ObjectDrawingTest, WallWithoutEggArtIsNotDrawnWhereItWouldFade)
{
    gDude->flags &= ~OBJECT_HIDDEN;
    place(OBJ_TYPE_WALL, mWallArt, kMiddle, mWallPids[0]);
    ASSERT_EQ(objectSetLocation(gDude, tileGetTileInDirection(kMiddle, 0, 1), 0, nullptr), 0);
    // Interface art 40 was not added, so the egg has no mask to load.
    gEgg->fid = buildFid(OBJ_TYPE_INTERFACE, 40, 0, 0, 0);
    drawAll();
    // The whole buffer stays 0: the wall is left out entirely, not drawn solid in place of fading.
    EXPECT_EQ(count(0), kWidth * kHeight);

    // A hidden player fades nothing.
    gDude->flags |= OBJECT_HIDDEN;
    drawAll();
    EXPECT_EQ(count(100), 32 * 32);
}

TEST_F(ObjectDrawingTest, TranslucencyKinds)
{
    const unsigned int kinds[] = { OBJECT_TRANS_RED, OBJECT_TRANS_WALL, OBJECT_TRANS_GLASS,
        OBJECT_TRANS_STEAM, OBJECT_TRANS_ENERGY, OBJECT_TRANS_RED | OBJECT_TRANS_WALL,
        OBJECT_TRANS_NONE };
    // Half light tells the kinds that are lit from the one that is not.
    lightSetAmbientIntensity(0x8000, false);
    int tile = tileFromScreenXY(30, 80, 0);
    std::vector<Object *> objects;
    int x = 0;
    for (unsigned int kind : kinds) {
        placeItem(mBackground, tile, x, 2, OBJECT_FLAT);
        objects.push_back(placeItem(mSmall, tile, x, 0, kind));
        // Backgrounds are 12 wide, so steps of 16 leave a gap between the samples.
        x += 16;
    }
    drawAll();
    expectGolden("object_translucency", mBuffer.data(), kWidth, kHeight, kWidth);

    // Background 80 at half light is 40; colour 100 (grey 4) over it, at half light but wall.
    struct Expected {
        int index;
        int color;
    };

    // The index is the position in kinds. Steam and energy, 3 and 4, are checked by the golden
    // image alone.
    const Expected expected[] = {
        { 0, (40 / 2 + 40 + 160) / 2 },  // red: table 4, lit
        { 1, 40 / 2 + 40 },              // wall: table 0, not lit
        { 2, (40 / 2 + 0 + 40) / 2 },    // glass: table 1 with the glass grey (100 % 4 = 0)
        { 5, 50 },                       // two kinds: the dark rule
        { 6, 50 },
    };
    for (const Expected &test : expected) {
        SCOPED_TRACE(test.index);
        Object *object = objects[test.index];
        // The corner (7, 7) of the 8 x 8 image lies over the background, so the blend has
        // something beneath it.
        EXPECT_EQ(pixel(object->sx + 7, object->sy + 7), test.color);
    }
}

TEST_F(ObjectDrawingTest, ColoursFrom229AreNeverDarkened)
{
    lightSetAmbientIntensity(0x4000, false);
    Object *object = placeItem(mTwoColours, kMiddle);
    drawAll();
    // Light 0x4000 is a quarter of full, 32 of 128 steps, so 100 becomes 25.
    EXPECT_EQ(pixel(object->sx, object->sy), 100 * 32 / 128);
    EXPECT_EQ(pixel(object->sx + 1, object->sy), 240);
    EXPECT_EQ(pixel(object->sx + 2, object->sy), 229);
}

// An object takes its hex's level, cut at full, and never less than the ambient level.
TEST_F(ObjectDrawingTest, ObjectsTakeTheirHexsLightAboveTheAmbientLevel)
{
    struct Case {
        int hexLevel;
        int color;
    };

    // The ambient level is 0x4000. The first hex is darker, so ambient wins and 100 becomes 25;
    // the second is brighter and gives 50; the third is twice full and is cut to full, leaving
    // 100.
    const Case cases[] = {
        { 0x2000, 100 * 32 / 128 },
        { 0x8000, 100 * 64 / 128 },
        { 0x20000, 100 },
    };
    lightSetAmbientIntensity(0x4000, false);
    Object *object = placeItem(mTwoColours, kMiddle);
    for (const Case &test : cases) {
        SCOPED_TRACE(test.hexLevel);
        lightSetTileIntensity(0, kMiddle, test.hexLevel);
        drawAll();
        EXPECT_EQ(pixel(object->sx, object->sy), test.color);
    }
}

TEST_F(ObjectDrawingTest, ObjectsOffTheMapAreDrawnAtFullLight)
{
    lightSetAmbientIntensity(0x4000, false);
    Object *object = nullptr;
    // Never connected to a hex, so no tile gives it a place or a light level; the test sets the
    // screen position by hand.
    ASSERT_EQ(objectCreateWithFidPid(&object, buildFid(OBJ_TYPE_ITEM, mSmall, 0, 0, 0), -1), 0);
    object->sx = 10;
    object->sy = 20;
    drawAll();
    EXPECT_EQ(pixel(10, 20), 100);
    // All 64 pixels of the 8 x 8 image keep 100 although the ambient light is a quarter.
    EXPECT_EQ(count(100), 64);
    object->flags |= OBJECT_HIDDEN;
    drawAll();
    EXPECT_EQ(count(100), 0);
}

// The four copies on 4 x 4 buffers: a source with a transparent pixel and a high colour, over a
// destination of 40s, at half light.
class PixelCopyTest : public testing::Test {
protected:
    // 228 is the last colour that light darkens and 240 lies in the range it leaves alone. The
    // leading 0 is the transparent pixel.
    const unsigned char mSource[16] = { 0, 100, 240, 228, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22,
        24 };
    unsigned char mDest[16];
    unsigned char mBlend[16 * 256];
    unsigned char mGray[256];
    TestPalette mPalette;

    void SetUp() override
    {
        std::fill(std::begin(mDest), std::end(mDest), 40);
        for (int gray = 0; gray < 16; gray++) {
            for (int dest = 0; dest < 256; dest++) {
                // The blend is a plain sum, indexed by source grey first and destination second.
                // With greys up to 15 over 40 the sums reach 55 at most, so nothing wraps.
                mBlend[gray * 256 + dest] = (unsigned char)(gray + dest);
            }
        }
        for (int color = 0; color < 256; color++) {
            mGray[color] = (unsigned char)(color % 16);
        }
    }

    void expectDest(const std::vector<int> &expected)
    {
        for (int index = 0; index < 16; index++) {
            EXPECT_EQ(mDest[index], expected[index]) << "pixel " << index;
        }
    }
};

TEST_F(PixelCopyTest, DarkRule)
{
    _dark_trans_buf_to_buf(mSource, 4, 4, 4, mDest, 0, 0, 4, 0x8000);
    // At half light 100 gives 50 and 228 gives 114, 240 is kept, and the transparent pixel leaves
    // the 40 beneath.
    expectDest({ 40, 50, 240, 114, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 });
}

TEST_F(PixelCopyTest, DarkRuleAtAnOffsetInALargerBuffer)
{
    unsigned char dest[36] = {};
    // Copies 2 x 2 pixels from index 5 of the source: 4 and 6, then, one row of 4 further, 12 and
    // 14. They land at column 3, row 4 of a 6-wide buffer, which is index 4 * 6 + 3 = 27, and 33
    // for the second row.
    _dark_trans_buf_to_buf(mSource + 5, 2, 2, 4, dest, 3, 4, 6, 0x10000);
    const unsigned char expected[36] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 4, 6, 0, 0, 0, 0, 12, 14, 0 };
    for (int index = 0; index < 36; index++) {
        EXPECT_EQ(dest[index], expected[index]) << "pixel " << index;
    }
}

TEST_F(PixelCopyTest, DarkTranslucent)
{
    _dark_translucent_trans_buf_to_buf(mSource, 4, 4, 4, mDest, 0, 0, 4, 0x8000, mBlend, mGray);
    std::vector<int> expected(16);
    for (int index = 0; index < 16; index++) {
        // The blend comes first and the light after it: 100 has grey 4, 4 + 40 = 44, halved to 22.
        // For 240 the grey is 0 and the result 20, since the blended colour is what gets darkened.
        expected[index] = mSource[index] == 0 ? 40 : (mSource[index] % 16 + 40) / 2;
    }
    expectDest(expected);
}

TEST_F(PixelCopyTest, TranslucentBlendsEveryPixel)
{
    _translucent_trans_buf_to_buf(mSource, 4, 4, 4, mDest, 0, 0, 4, mBlend, mGray);
    std::vector<int> expected(16);
    for (int index = 0; index < 16; index++) {
        // No light is applied here, so 100 gives 4 + 40 = 44.
        expected[index] = mSource[index] % 16 + 40;
    }
    expectDest(expected);
}

TEST_F(PixelCopyTest, IntensityMaskFadesAndCapsTheMask)
{
    const unsigned char mask[16] = { 0, 0, 64, 128, 200, 255, 64, 64, 0, 0, 0, 0, 128, 128, 128,
        128 };
    _intensity_mask_buf_to_buf(mSource, 4, 4, 4, mDest, 4, mask, 4, 0x10000);
    std::vector<int> expected(16);
    for (int index = 0; index < 16; index++) {
        int color = mSource[index];
        // Mask values over 128 count as 128, where the source shows in full: 200 over colour 2
        // still gives 2.
        int fade = mask[index] > 128 ? 128 : mask[index];
        if (color == 0) {
            expected[index] = 40;
        } else if (fade == 0) {
            expected[index] = color;
        } else {
            // Example: colour 240 with mask 64 gives 120 from the source and 20 from the 40
            // beneath, 140 in all.
            int sum = color * fade / 128 + 40 * (128 - fade) / 128;
            expected[index] = sum > 255 ? 255 : sum;
        }
    }
    expectDest(expected);
}

// The kept lit copy, drawn through its rows' spans in blocks, must give what the dark rule gives
// for every part of an image: widths around the block sizes, clear margins, holes, clear and
// solid rows, and parts cut on every side.
TEST_F(PixelCopyTest, LitCopyThroughSpansMatchesTheDarkRule)
{
    std::mt19937 random(5);
    litImageCacheReset();
    litImageCacheBeginPass();
    for (int width : { 1, 5, 7, 8, 9, 15, 16, 17, 31, 33, 40, 80 }) {
        int height = 6;
        std::vector<unsigned char> image(width * height);
        for (int y = 0; y < height; y++) {
            // With width as its first column, row 1 has no pixel to paint.
            int first = y == 1 ? width : (int)(random() % 4);  // row 1 is clear
            int end = width - (int)(random() % 4);
            for (int x = first; x < end; x++) {
                bool hole = y == 3 && random() % 3 == 0;  // rows other than 3 are solid
                image[width * y + x] = hole ? 0 : (unsigned char)(1 + random() % 255);
            }
        }
        const LitImageSpan *spans = nullptr;
        const unsigned char *lit =
            litImageCacheGetDark(image.data(), width, height, 0x9000, &spans);
        ASSERT_NE(lit, nullptr);
        ASSERT_NE(spans, nullptr);
        for (int left = 0; left < width; left += 1 + width / 5) {
            for (int right = left; right < width; right += 1 + width / 4) {
                SCOPED_TRACE(testing::Message()
                    << "width " << width << " columns " << left << " to " << right);
                int partWidth = right - left + 1;
                std::vector<unsigned char> background(partWidth * (height - 1));
                for (unsigned char &pixel : background) {
                    // Random pixels beneath make a wrongly written clear pixel visible, which a
                    // plain background could hide.
                    pixel = (unsigned char)random();
                }
                std::vector<unsigned char> expected = background;
                std::vector<unsigned char> drawn = background;
                // The part starts at row 1, so the clear row comes first in it; the spans are
                // moved on by the same one row.
                int offset = width + left;  // from the second row on
                _dark_trans_buf_to_buf(image.data() + offset, partWidth, height - 1, width,
                    expected.data(), 0, 0, partWidth, 0x9000);
                // The spans count columns of the whole image, so the copy needs left to place the
                // part within them.
                objectCopyLitTrans(image.data() + offset, lit + offset, partWidth, height - 1,
                    width, drawn.data(), partWidth, spans + 1, left);
                EXPECT_EQ(drawn, expected);
            }
        }
    }
    litImageCacheEndPass();
    litImageCacheReset();
}

// Every way of copying a lit image, where the processor runs it, draws what the plain per-pixel
// copy draws: lit where src is not 0, dest elsewhere, and nothing outside the part.
class LitCopyPathTest : public testing::TestWithParam<ObjectLitCopy> {
protected:
    TestPalette mPalette;

    void SetUp() override
    {
        // The call returns the path really in force, which differs from the one asked for when the
        // processor cannot run it.
        if (objectLimitLitCopy(GetParam()) != GetParam()) {
            GTEST_SKIP() << "this processor lacks " << objectLitCopyName(GetParam());
        }
        litImageCacheReset();
        litImageCacheBeginPass();
    }

    void TearDown() override
    {
        litImageCacheEndPass();
        litImageCacheReset();
        // The limit outlasts the test, so it is raised again to the top path for those that
        // follow.
        objectLimitLitCopy(OBJECT_LIT_COPY_AVX512);
    }
};

enum LitCopyShape {
    SHAPE_CLEAR,
    SHAPE_OPAQUE,
    SHAPE_EDGES,    // opaque only in each row's first and last columns
    SHAPE_MARGINS,  // clear margins of a few pixels around solid rows
    SHAPE_RUNS,     // runs of 1 to 5 pixels, clear and opaque in turn
    SHAPE_COUNT,
};

static std::vector<unsigned char> litCopyShapeImage(
    LitCopyShape shape, int width, int height, std::mt19937 &random)
{
    std::vector<unsigned char> image(width * height);
    for (int y = 0; y < height; y++) {
        int left = (int)(random() % 4);
        int right = width - (int)(random() % 4);
        int run = 0;
        bool opaque = random() % 2 == 0;
        for (int x = 0; x < width; x++) {
            if (run-- == 0) {
                // A drawn value of 0 to 4 gives a run of 1 to 5 pixels, because the pixel that
                // starts the run is not counted: 2 covers this pixel and the next two.
                run = (int)(random() % 5);
                opaque = !opaque;
            }
            bool drawn = shape == SHAPE_OPAQUE
                || (shape == SHAPE_EDGES && (x == 0 || x == width - 1))
                || (shape == SHAPE_MARGINS && x >= left && x < right)
                || (shape == SHAPE_RUNS && opaque);
            // Opaque pixels are 1 to 255, never 0, since 0 would read as clear.
            image[width * y + x] = drawn ? (unsigned char)(1 + random() % 255) : 0;
        }
    }
    return image;
}

TEST_P(LitCopyPathTest, DrawsWhatThePlainCopyDraws)
{
    std::mt19937 random(17);
    const int height = 7;
    // A 512-bit vector holds 64 pixels, so a store running over by a whole vector still lands in
    // the margin and is caught.
    const int margin = 70;  // around the part in dest, wider than a vector: must stay untouched
    // The widths lie on and around 8, 16, 32 and 64, where a copy in blocks changes to handling a
    // remainder.
    for (int width : { 1, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 129, 200 }) {
        for (int shape = 0; shape < SHAPE_COUNT; shape++) {
            std::vector<unsigned char> image =
                litCopyShapeImage((LitCopyShape)shape, width, height, random);
            // A new pass: the last image's memory may come back with other pixels.
            litImageCacheEndPass();
            litImageCacheBeginPass();
            const LitImageSpan *spans = nullptr;
            const unsigned char *lit =
                litImageCacheGetDark(image.data(), width, height, 0x9000, &spans);
            ASSERT_NE(lit, nullptr);
            // The whole image, then cut at each edge, then at all four.
            const int cut = std::max(width / 4, 1);
            const Rect parts[] = {
                { 0, 0, width - 1, height - 1 },
                { cut, 0, width - 1, height - 1 },
                { 0, 0, width - 1 - cut, height - 1 },
                { 0, 2, width - 1, height - 1 },
                { 0, 0, width - 1, height - 3 },
                { cut, 1, width - 1 - cut, height - 2 },
            };
            for (const Rect &part : parts) {
                // At width 1 the cut is a whole column, so parts cut at the left or right are
                // empty and are passed over.
                if (part.left > part.right) {
                    continue;
                }
                for (bool withSpans : { true, false }) {
                    SCOPED_TRACE(testing::Message()
                        << "width " << width << " shape " << shape << " columns " << part.left
                        << " to " << part.right << " rows " << part.top << " to " << part.bottom
                        << (withSpans ? " with spans" : " without spans"));
                    int partWidth = rectGetWidth(&part);
                    int partHeight = rectGetHeight(&part);
                    int pitch = partWidth + 2 * margin;
                    // One spare row above and one below the part, besides the side margins, catch
                    // writes outside its rows.
                    std::vector<unsigned char> expected(pitch * (partHeight + 2));
                    for (unsigned char &pixel : expected) {
                        pixel = (unsigned char)random();
                    }
                    std::vector<unsigned char> drawn = expected;
                    int offset = width * part.top + part.left;
                    for (int y = 0; y < partHeight; y++) {
                        for (int x = 0; x < partWidth; x++) {
                            int at = offset + width * y + x;
                            // The choice rests on the source image, not the lit copy: a dark
                            // colour may be lit down to 0 and must still be drawn.
                            if (image[at] != 0) {
                                expected[pitch * (y + 1) + margin + x] = lit[at];
                            }
                        }
                    }
                    objectCopyLitTrans(image.data() + offset, lit + offset, partWidth, partHeight,
                        width, drawn.data() + pitch + margin, pitch,
                        withSpans ? spans + part.top : nullptr, part.left);
                    ASSERT_EQ(drawn, expected);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, LitCopyPathTest,
    testing::Values(OBJECT_LIT_COPY_AVX512, OBJECT_LIT_COPY_AVX2, OBJECT_LIT_COPY_PLAIN),
    [](const testing::TestParamInfo<ObjectLitCopy> &info) {
        // The path's name becomes part of the test's name, where googletest accepts only letters,
        // digits and underscores.
        return std::string(objectLitCopyName(info.param));
    });

}  // namespace
