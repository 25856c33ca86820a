/*
 * Checks what placing, moving, turning, lighting, outlining and hiding do to an object's record,
 * to the object list of its hex, to the light on the tiles and to the rectangle handed back for
 * redrawing. Most cases put a small box on the middle hex, call one function and compare all of
 * these, including that a refused call changes nothing. The player's cases add what follows him:
 * the egg, exit grids, roofs and the end of combat. Those go through globals such as
 * gMapTransition and gCombatState, which the loops set again on each pass.
 */
#include <string.h>
#include <vector>

#include <gtest/gtest.h>

#include "object.h"
#include "object_world_fixture.h"

namespace {

// The level of a tile that no object lights. Light is added on top, so an intensity of 0x6000
// reads as kReset + 0x6000 on the object's own hex.
constexpr int kReset = LIGHT_TILE_INTENSITY_RESET;

bool sameRect(const Rect &a, const Rect &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Edges count as inside, so a rectangle contains itself. Used where a redraw area may be larger
// than the part that must be in it.
bool contains(const Rect &outer, const Rect &inner)
{
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right
        && outer.bottom >= inner.bottom;
}

// Copies the list in its own order. One list serves a hex on all elevations, so objects of other
// elevations turn up here too; a hex without objects gives an empty vector.
std::vector<Object *> listAt(int tile)
{
    std::vector<Object *> objects;
    for (ObjectListNode *node = objectGetTileList(tile); node != nullptr; node = node->next) {
        objects.push_back(node->obj);
    }
    return objects;
}

class ObjectPlacementTest : public ObjectWorldTest {
protected:
    Object *placeBox(int tile = kMiddle)
    {
        return place(fid(OBJ_TYPE_ITEM, kBoxArt), tile);
    }

    // An object in the off-map list, as creation leaves it.
    Object *looseBox()
    {
        Object *box = nullptr;
        EXPECT_EQ(objectCreateWithFidPid(&box, fid(OBJ_TYPE_ITEM, kBoxArt), -1), 0);
        return box;
    }
};

// Frame 0 of the box is 10 x 8 with a shift of (3, -2): bottom centre on the hex's centre.
TEST_F(ObjectPlacementTest, RectangleFollowsTheFrame)
{
    Object *box = placeBox();
    int x;
    int y;
    // The hex's centre is at (x + 16, y + 8). Left is x + 16 + 3 - 10 / 2 = x + 14 and top is y +
    // 8 - 2 - (8 - 1) = y - 1. Edges are inclusive, so right is left + 9 and bottom is top + 7.
    ASSERT_EQ(tileToScreenXY(kMiddle, &x, &y, 0), 0);
    Rect rect;
    objectGetRect(box, &rect);
    EXPECT_TRUE(sameRect(rect, { x + 14, y - 1, x + 23, y + 6 }));

    // The offset simply adds to the position: 14 + 5 = 19 and -1 - 3 = -4.
    ASSERT_EQ(_obj_offset(box, 5, -3, nullptr), 0);
    objectGetRect(box, &rect);
    EXPECT_TRUE(sameRect(rect, { x + 19, y - 4, x + 28, y + 3 }));

    Object *loose = looseBox();
    // Off the grid, sx and sy are the top left corner itself; neither the hex nor the frame's
    // shift enters into it.
    loose->sx = 100;
    loose->sy = 50;
    objectGetRect(loose, &rect);
    EXPECT_TRUE(sameRect(rect, { 100, 50, 109, 57 }));

    loose->fid = fid(OBJ_TYPE_ITEM, 7);  // no such art
    objectGetRect(loose, &rect);
    EXPECT_TRUE(sameRect(rect, { 0, 0, 0, 0 }));
    // A null object or a null rectangle only has to be survived, so nothing is compared
    // afterwards.
    objectGetRect(nullptr, &rect);
    objectGetRect(box, nullptr);
}

TEST_F(ObjectPlacementTest, RotationAndFrameWrapBothWays)
{
    // The member pointer selects rotation or frame, so one loop can set, change and check either
    // field.
    struct Case {
        const char *name;
        int Object::*field;
        int start;
        int (*change)(Object *, Rect *);
        int result;
        int expected;
    };

    // Rotations run from 0 to 5 and the box's frames from 0 to 2. Stepping past an end wraps
    // round, while setting a value outside the range returns -1 and leaves the field at its start
    // value.
    const Case cases[] = {
        { "clockwise from 5", &Object::rotation, 5, objectRotateClockwise, 0, 0 },
        { "clockwise from 2", &Object::rotation, 2, objectRotateClockwise, 0, 3 },
        { "counter-clockwise from 0", &Object::rotation, 0, objectRotateCounterClockwise, 0, 5 },
        { "counter-clockwise from 3", &Object::rotation, 3, objectRotateCounterClockwise, 0, 2 },
        { "rotation 6", &Object::rotation, 2,
            [](Object *object, Rect *rect) { return objectSetRotation(object, 6, rect); }, -1, 2 },
        { "rotation -1", &Object::rotation, 2,
            [](Object *object, Rect *rect) { return objectSetRotation(object, -1, rect); }, -1, 2 },
        { "rotation 4", &Object::rotation, 2,
            [](Object *object, Rect *rect) { return objectSetRotation(object, 4, rect); }, 0, 4 },
        { "next from the last frame", &Object::frame, 2, objectSetNextFrame, 0, 0 },
        { "next from 0", &Object::frame, 0, objectSetNextFrame, 0, 1 },
        { "previous from 0", &Object::frame, 0, objectSetPrevFrame, 0, 2 },
        { "previous from 2", &Object::frame, 2, objectSetPrevFrame, 0, 1 },
        { "frame 3 of 3", &Object::frame, 1,
            [](Object *object, Rect *rect) { return objectSetFrame(object, 3, rect); }, -1, 1 },
        { "frame -1", &Object::frame, 1,
            [](Object *object, Rect *rect) { return objectSetFrame(object, -1, rect); }, -1, 1 },
        { "frame 2", &Object::frame, 0,
            [](Object *object, Rect *rect) { return objectSetFrame(object, 2, rect); }, 0, 2 },
    };
    Object *box = placeBox();
    for (const Case &test : cases) {
        // Every change is made with and without a rectangle, since callers may pass null.
        for (bool withRect : { false, true }) {
            SCOPED_TRACE(testing::Message() << test.name << (withRect ? ", with a rect" : ""));
            box->*test.field = test.start;
            Rect before;
            objectGetRect(box, &before);
            // Filled with junk so that the call has to overwrite it; a union with the old content
            // would fail the comparison below.
            Rect rect = { 1, 2, 3, 4 };
            EXPECT_EQ(test.change(box, withRect ? &rect : nullptr), test.result);
            EXPECT_EQ(box->*test.field, test.expected);
            if (withRect && test.result == 0) {
                Rect after;
                objectGetRect(box, &after);
                // On success the area must cover the object both before and after the change, or
                // stale pixels would remain. Refused calls make no promise about the rectangle.
                rectUnion(&before, &after, &after);
                EXPECT_TRUE(sameRect(rect, after));
            }
        }
    }

    // Frames need the art; rotations do not.
    box->fid = fid(OBJ_TYPE_ITEM, 7);
    box->frame = 0;
    EXPECT_EQ(objectSetNextFrame(box, nullptr), -1);
    EXPECT_EQ(objectSetPrevFrame(box, nullptr), -1);
    // Even frame 0 is refused when there is no art to count frames in.
    EXPECT_EQ(objectSetFrame(box, 0, nullptr), -1);
    EXPECT_EQ(box->frame, 0);
    EXPECT_EQ(objectRotateClockwise(box, nullptr), 0);
    EXPECT_EQ(objectSetFid(nullptr, 0, nullptr), -1);
    EXPECT_EQ(objectSetNextFrame(nullptr, nullptr), -1);
}

TEST_F(ObjectPlacementTest, OutlinedRectangleIsOnePixelLargerWhileDisabledToo)
{
    Object *box = placeBox();
    Rect plain;
    objectGetRect(box, &plain);

    struct Case {
        unsigned int outline;
        int grow;
    };

    // The outline grows the rectangle by one pixel on each side as soon as a kind is set, disabled
    // or not. OUTLINE_DISABLED alone is no kind and adds nothing, whereas the single bit 0x800000
    // does count as one.
    for (Case test : { Case { 0, 0 }, Case { OUTLINE_DISABLED, 0 }, Case { 1, 1 },
             Case { 1 | OUTLINE_DISABLED, 1 }, Case { 0x800000, 1 } }) {
        SCOPED_TRACE(testing::Message() << std::hex << test.outline);
        box->outline = test.outline;
        Rect rect;
        objectGetRect(box, &rect);
        EXPECT_TRUE(sameRect(rect,
            { plain.left - test.grow, plain.top - test.grow, plain.right + test.grow,
                plain.bottom + test.grow }));
    }

    box->outline = 0;
    Rect rect;
    EXPECT_EQ(objectDisableOutline(box, &rect), 0);
    EXPECT_EQ(box->outline, 0u);  // nothing to disable without a kind
    box->outline = 4;
    // The rectangle still includes the outline's pixel, because the outline that has just vanished
    // must be drawn over.
    EXPECT_EQ(objectDisableOutline(box, &rect), 0);
    EXPECT_EQ(box->outline, 4u | OUTLINE_DISABLED);
    EXPECT_TRUE(
        sameRect(rect, { plain.left - 1, plain.top - 1, plain.right + 1, plain.bottom + 1 }));
    EXPECT_EQ(objectEnableOutline(box, nullptr), 0);
    EXPECT_EQ(box->outline, 4u);
    EXPECT_EQ(objectEnableOutline(nullptr, nullptr), -1);
}

TEST_F(ObjectPlacementTest, SettingTheLight)
{
    Object *box = placeBox();
    EXPECT_EQ(objectSetLight(box, 4, 0, nullptr), -1);  // it had none
    EXPECT_EQ(box->flags & OBJECT_LIGHT_ON, 0u);

    // The distance is cut from 12 to 8. The tile read below confirms that the light really reaches
    // that far, not just that the field says so.
    EXPECT_EQ(objectSetLight(box, 12, 0x8000, nullptr), 0);
    EXPECT_EQ(box->lightDistance, 8);
    EXPECT_NE(box->flags & OBJECT_LIGHT_ON, 0u);
    EXPECT_GT(lightGetTrueTileIntensity(0, wedgeTile(kMiddle, 3, 0, 8)), kReset);

    Rect rect;
    // The new light replaces the old one. The far tile falls back to kReset, and the own hex holds
    // 0x6000 alone, not 0x8000 + 0x6000.
    EXPECT_EQ(objectSetLight(box, 2, 0x6000, &rect), 0);
    EXPECT_EQ(lightGetTrueTileIntensity(0, wedgeTile(kMiddle, 3, 0, 8)), kReset);
    EXPECT_EQ(lightGetTrueTileIntensity(0, kMiddle), kReset + 0x6000);

    // An intensity of 0 switches the light off whatever distance comes with it, so the distance is
    // stored as 0 and not as 4.
    EXPECT_EQ(objectSetLight(box, 4, 0, &rect), 0);  // off, and taken out
    EXPECT_EQ(box->flags & OBJECT_LIGHT_ON, 0u);
    EXPECT_EQ(box->lightDistance, 0);
    EXPECT_EQ(box->lightIntensity, 0);
    EXPECT_EQ(levels(0), std::vector<int>(HEX_GRID_SIZE, kReset));

    // A negative radius (from a script) lights the own hex only instead of dividing by zero.
    EXPECT_EQ(objectSetLight(box, -3, 0x6000, nullptr), 0);
    EXPECT_EQ(box->lightDistance, 0);
    EXPECT_EQ(lightGetTrueTileIntensity(0, kMiddle), kReset + 0x6000);
    EXPECT_EQ(lightGetTrueTileIntensity(0, tileGetTileInDirection(kMiddle, 0, 1)), kReset);
    EXPECT_EQ(objectSetLight(nullptr, 1, 1, nullptr), -1);
}

TEST_F(ObjectPlacementTest, LightSwitches)
{
    Object *box = placeBox();
    // The flag is set by hand without any intensity. Both switches refuse such an object with -1
    // but clear the stray flag.
    box->flags |= OBJECT_LIGHT_ON;
    EXPECT_EQ(_obj_turn_on_light(box, nullptr), -1);  // no intensity
    EXPECT_EQ(box->flags & OBJECT_LIGHT_ON, 0u);
    box->flags |= OBJECT_LIGHT_ON;
    EXPECT_EQ(_obj_turn_off_light(box, nullptr), -1);
    EXPECT_EQ(box->flags & OBJECT_LIGHT_ON, 0u);

    ASSERT_EQ(objectSetLight(box, 3, 0x8000, nullptr), 0);
    std::vector<int> lit = levels(0);
    Rect rect;
    EXPECT_EQ(_obj_turn_off_light(box, &rect), 0);
    EXPECT_EQ(levels(0), std::vector<int>(HEX_GRID_SIZE, kReset));
    // Switching off twice succeeds, yet the light may be taken back only once; a second
    // subtraction would show in the final comparison with lit.
    EXPECT_EQ(_obj_turn_off_light(box, &rect), 0);
    EXPECT_EQ(_obj_turn_on_light(box, &rect), 0);
    EXPECT_EQ(_obj_turn_on_light(box, &rect), 0);  // already on: spread once only
    EXPECT_EQ(levels(0), lit);
}

TEST_F(ObjectPlacementTest, HidingAndShowing)
{
    Object *box = placeBox();
    box->outline = 2;
    ASSERT_EQ(objectSetLight(box, 3, 0x8000, nullptr), 0);
    std::vector<int> lit = levels(0);

    Rect rect;
    // The box is already visible, so there is nothing to show and the call fails; hiding it twice
    // fails in the same way.
    EXPECT_EQ(objectShow(box, &rect), -1);
    // Hiding takes the light off the tiles and disables the outline but forgets neither, so
    // objectShow() can restore both exactly.
    EXPECT_EQ(objectHide(box, &rect), 0);
    EXPECT_NE(box->flags & OBJECT_HIDDEN, 0u);
    EXPECT_EQ(box->outline, 2u | OUTLINE_DISABLED);
    EXPECT_EQ(levels(0), std::vector<int>(HEX_GRID_SIZE, kReset));
    EXPECT_EQ(objectHide(box, &rect), -1);

    EXPECT_EQ(objectShow(box, &rect), 0);
    EXPECT_EQ(box->flags & OBJECT_HIDDEN, 0u);
    EXPECT_EQ(box->outline, 2u);
    EXPECT_EQ(levels(0), lit);

    // The player's area takes the egg's in.
    ASSERT_EQ(objectSetLocation(gDude, kMiddle + 400, 0, nullptr), 0);
    Rect egg;
    objectGetRect(gEgg, &egg);
    // The player starts out hidden in this fixture; otherwise this call would return -1.
    ASSERT_EQ(objectShow(gDude, &rect), 0);
    EXPECT_TRUE(contains(rect, egg));
    ASSERT_EQ(objectHide(gDude, &rect), 0);
    EXPECT_TRUE(contains(rect, egg));
}

TEST_F(ObjectPlacementTest, FlatToggleRelinksByTheListOrder)
{
    Object *flat = place(fid(OBJ_TYPE_ITEM, kBoxArt), kMiddle, 0, OBJECT_FLAT);
    Object *first = placeBox();
    Object *second = placeBox();
    Object *above = place(fid(OBJ_TYPE_ITEM, kBoxArt), kMiddle, 1);
    // Elevation comes first, then flat objects before upright ones, then the order of placing.
    ASSERT_EQ(listAt(kMiddle), (std::vector<Object *> { flat, first, second, above }));

    Rect rect;
    // A toggled object goes to the end of its new group: second lands behind flat, and flat then
    // lands behind first. The object on elevation 1 stays last throughout.
    ASSERT_EQ(_obj_toggle_flat(second, &rect), 0);
    EXPECT_NE(second->flags & OBJECT_FLAT, 0u);
    EXPECT_EQ(listAt(kMiddle), (std::vector<Object *> { flat, second, first, above }));
    ASSERT_EQ(_obj_toggle_flat(flat, nullptr), 0);
    EXPECT_EQ(listAt(kMiddle), (std::vector<Object *> { second, first, flat, above }));

    // Once disconnected, the object is in no list, so the toggle must fail without touching the
    // flag. The test then destroys the object itself.
    EXPECT_EQ(_obj_disconnect(first, nullptr), 0);
    EXPECT_EQ(_obj_toggle_flat(first, nullptr), -1);  // in no list
    EXPECT_EQ(first->flags & OBJECT_FLAT, 0u);
    objectDestroy(first, nullptr);
}

TEST_F(ObjectPlacementTest, MovingOffTheGrid)
{
    // Already off the grid on the same elevation: only the screen position changes.
    Object *loose = looseBox();
    // A copy of the whole record. After the two screen fields are carried over, the bytes must
    // match, which shows that nothing else was written.
    Object before = *loose;
    Rect rect;
    // The frame is 10 wide and 8 high: 200 - 10 / 2 = 195 and 100 - (8 - 1) = 93.
    ASSERT_EQ(_obj_move(loose, 200, 100, 0, &rect), 0);
    EXPECT_EQ(loose->sx, 195);  // the 10 x 8 frame's bottom centre on (200, 100)
    EXPECT_EQ(loose->sy, 93);
    before.sx = loose->sx;
    before.sy = loose->sy;
    EXPECT_EQ(memcmp(&before, loose, sizeof(before)), 0);

    // From a hex: out of its list, its light taken back.
    Object *box = placeBox();
    ASSERT_EQ(objectSetLight(box, 3, 0x8000, nullptr), 0);
    // The same sum gives 10 - 5 = 5 and 20 - 7 = 13, and the inclusive far corner is (14, 20). The
    // redraw area has to take in this new place.
    ASSERT_EQ(_obj_move(box, 10, 20, 2, &rect), 0);
    EXPECT_EQ(box->tile, -1);
    EXPECT_EQ(box->elevation, 2);
    EXPECT_EQ(box->sx, 5);
    EXPECT_EQ(box->sy, 13);
    EXPECT_TRUE(listAt(kMiddle).empty());
    EXPECT_EQ(levels(0), std::vector<int>(HEX_GRID_SIZE, kReset));
    EXPECT_TRUE(contains(rect, { 5, 13, 14, 20 }));

    // Off the grid to another elevation; a held object has no node to move.
    ASSERT_EQ(_obj_move(box, 10, 20, 1, nullptr), 0);
    EXPECT_EQ(box->elevation, 1);
    ASSERT_EQ(_obj_disconnect(box, nullptr), 0);
    EXPECT_EQ(_obj_move(box, 10, 20, 0, nullptr), -1);
    EXPECT_EQ(box->elevation, 1);
    EXPECT_EQ(_obj_move(nullptr, 0, 0, 0, nullptr), -1);
    objectDestroy(box, nullptr);
}

TEST_F(ObjectPlacementTest, OffsetWithinTheHex)
{
    Object *box = placeBox();
    Object *other = placeBox();
    Rect old;
    objectGetRect(box, &old);
    Rect rect;
    // Old and new place are joined: the box moves right and down, so left and top stay while right
    // grows by 4 and bottom by 2.
    ASSERT_EQ(_obj_offset(box, 4, 2, &rect), 0);
    EXPECT_EQ(box->x, 4);
    EXPECT_EQ(box->y, 2);
    EXPECT_EQ(box->sx, 4);
    EXPECT_EQ(box->sy, 2);
    EXPECT_TRUE(sameRect(rect, { old.left, old.top, old.right + 4, old.bottom + 2 }));
    // The box was placed first, but its larger offset now puts it behind the other one in the
    // list.
    EXPECT_EQ(listAt(kMiddle), (std::vector<Object *> { other, box }));  // relinked

    ASSERT_EQ(objectSetLocation(gDude, kMiddle + 2, 0, nullptr), 0);
    // The egg takes the same offset as the player, and the redraw area must cover it as well.
    ASSERT_EQ(_obj_offset(gDude, -3, 1, &rect), 0);
    EXPECT_EQ(gEgg->x, -3);
    EXPECT_EQ(gEgg->y, 1);
    Rect egg;
    objectGetRect(gEgg, &egg);
    EXPECT_TRUE(contains(rect, egg));

    ASSERT_EQ(_obj_disconnect(box, nullptr), 0);
    EXPECT_EQ(_obj_offset(box, 1, 1, nullptr), -1);
    objectDestroy(box, nullptr);
}

TEST_F(ObjectPlacementTest, SetLocationRefusesAndChangesNothing)
{
    Object *box = placeBox();
    // Each pair is just outside one limit: tiles run from 0 to HEX_GRID_SIZE - 1 and elevations
    // from 0 to 2.
    const int places[][2] = { { -1, 0 }, { HEX_GRID_SIZE, 0 }, { kMiddle, -1 }, { kMiddle, 3 } };
    for (const auto &target : places) {
        SCOPED_TRACE(testing::Message() << target[0] << "/" << target[1]);
        EXPECT_EQ(objectSetLocation(box, target[0], target[1], nullptr), -1);
        EXPECT_EQ(box->tile, kMiddle);
        EXPECT_EQ(box->elevation, 0);
    }
    ASSERT_EQ(_obj_disconnect(box, nullptr), 0);
    EXPECT_EQ(objectSetLocation(box, kMiddle, 0, nullptr), -1);  // held: no node
    EXPECT_EQ(objectSetLocation(nullptr, kMiddle, 0, nullptr), -1);
    objectDestroy(box, nullptr);
}

TEST_F(ObjectPlacementTest, MovingCarriesTheLightAndResetsTheOffsets)
{
    Object *box = placeBox();
    ASSERT_EQ(objectSetLight(box, 2, 0x8000, nullptr), 0);
    ASSERT_EQ(_obj_offset(box, 3, 3, nullptr), 0);
    // Far beyond the light's radius of 2, so the old hex can read kReset only if the light there
    // was taken back.
    int target = kMiddle + 1000;
    Rect rect;
    ASSERT_EQ(objectSetLocation(box, target, 0, &rect), 0);
    EXPECT_EQ(box->x, 0);
    EXPECT_EQ(box->y, 0);
    EXPECT_EQ(lightGetTrueTileIntensity(0, kMiddle), kReset);
    EXPECT_EQ(lightGetTrueTileIntensity(0, target), kReset + 0x8000);
    EXPECT_EQ(listAt(target), std::vector<Object *> { box });
}

// The player arriving on exit grids, hidden or not, requests the last one's map change.
TEST_F(ObjectPlacementTest, PlayerOnAnExitGridRequestsItsTransition)
{
    for (bool hidden : { false, true }) {
        SCOPED_TRACE(hidden ? "hidden" : "visible");
        // Cleared on each pass, so a result left by the pass before cannot satisfy the checks.
        gMapTransition = MapTransition {};
        int tile = kMiddle + (hidden ? 10 : 20);
        Object *first = place(fid(OBJ_TYPE_MISC, 0), tile, 0, 0, OBJECT_PID_EXIT_GRID_FIRST);
        // After the leading 0 come map, tile, elevation and rotation, as the checks below show.
        // The two grids differ in all four, so a mix of both would be noticed.
        first->data.misc = { 0, 4, 1234, 1, 2 };
        Object *last = place(
            fid(OBJ_TYPE_MISC, 0), tile, 0, hidden ? OBJECT_HIDDEN : 0, OBJECT_PID_EXIT_GRID_LAST);
        last->data.misc = { 0, 7, 5678, 2, 3 };
        // On the same hex but one elevation up, so it sits in the same list and has to be passed
        // over.
        Object *elsewhere = place(fid(OBJ_TYPE_MISC, 0), tile, 1, 0, OBJECT_PID_EXIT_GRID_FIRST);
        elsewhere->data.misc = { 0, 9, 9, 0, 0 };

        ASSERT_EQ(objectSetLocation(gDude, tile, 0, nullptr), 0);
        EXPECT_EQ(gMapTransition.map, 7);
        EXPECT_EQ(gMapTransition.elevation, 2);
        EXPECT_EQ(gMapTransition.tile, 5678);
        EXPECT_EQ(gMapTransition.rotation, 3);
    }

    gMapTransition = MapTransition {};
    Object *box = placeBox(kMiddle + 30);
    // This hex still has the grids of the hidden pass, so only the kind of object that arrives
    // differs.
    ASSERT_EQ(objectSetLocation(box, kMiddle + 10, 0, nullptr), 0);  // only the player
    EXPECT_EQ(gMapTransition.map, 0);
}

class PlayerRoofTest : public ObjectPlacementTest {
protected:
    // A square covers 2 x 2 hexes and a row has 200 hexes: square (40, 40) starts at hex 80 * 200
    // + 80 = 16080, and (50, 50) at 100 * 200 + 100 = 20100. Two hexes on, 20102 lies in square
    // (51, 50).
    static constexpr int kOpen = 16080;    // square (40, 40)
    static constexpr int kRoofed = 20100;  // square (50, 50)
    static constexpr int kNextRoofed = 20102;

    void SetUp() override
    {
        ObjectPlacementTest::SetUp();
        // Roofs a patch of 5 x 5 squares on elevation 0 around (50, 50). The roof is in the upper
        // 16 bits and the floor, left empty, in the lower ones.
        for (int y = 48; y <= 52; y++) {
            for (int x = 48; x <= 52; x++) {
                square(0, x, y) = 5 << 16 | SQUARE_EMPTY_TILE;
            }
        }
        // Far larger than the player and the egg together, so a rectangle can contain it only when
        // the move joined the whole screen.
        _scr_size = { -10000, -10000, 10000, 10000 };
    }

    int &square(int elevation, int x, int y)
    {
        return mSquares[elevation].squares[y * SQUARE_GRID_WIDTH + x];
    }

    // Looks at square (50, 50) alone, which stands for the whole patch.
    bool roofHidden(int elevation)
    {
        return (square(elevation, 50, 50) & SQUARE_ROOF_HIDDEN) != 0;
    }

    // Whether the move asked for the whole screen.
    bool moveJoinsTheScreen(int tile, int elevation)
    {
        Rect rect;
        EXPECT_EQ(objectSetLocation(gDude, tile, elevation, &rect), 0);
        return contains(rect, _scr_size);
    }
};

TEST_F(PlayerRoofTest, EnteringHidesTheRoofAndLeavingRefillsIt)
{
    EXPECT_FALSE(moveJoinsTheScreen(kOpen, 0));
    EXPECT_FALSE(moveJoinsTheScreen(kOpen + 2, 0));  // open to open
    EXPECT_TRUE(moveJoinsTheScreen(kRoofed, 0));
    EXPECT_TRUE(roofHidden(0));
    // The roof over the patch is already hidden, so moving about under it asks for no full redraw.
    EXPECT_FALSE(moveJoinsTheScreen(kNextRoofed, 0));      // roofed to roofed, same flags
    EXPECT_FALSE(moveJoinsTheScreen(kNextRoofed + 1, 0));  // the same square
    EXPECT_TRUE(moveJoinsTheScreen(kOpen, 0));
    EXPECT_FALSE(roofHidden(0));
}

TEST_F(PlayerRoofTest, ResetShowsTheRoofOverTheLastSquare)
{
    // With no remembered square this must do nothing; the checks that follow rely on an untouched
    // roof.
    _obj_reset_roof();  // nothing remembered yet
    ASSERT_TRUE(moveJoinsTheScreen(kRoofed, 0));
    ASSERT_TRUE(roofHidden(0));
    _obj_reset_roof();
    EXPECT_FALSE(roofHidden(0));

    _obj_remove_all();  // forgets the square
    // The flag is set by hand after the square was forgotten, so it can only survive if the reset
    // touches no square.
    square(0, 50, 50) |= SQUARE_ROOF_HIDDEN;
    _obj_reset_roof();
    EXPECT_TRUE(roofHidden(0));
}

// The remembered square is read on the new elevation: a roof there of the same kind counts as
// the square the player left, so it is not hidden.
TEST_F(PlayerRoofTest, ElevationChangeReadsTheLastSquareOnTheNewElevation)
{
    square(1, 50, 50) = 5 << 16 | SQUARE_EMPTY_TILE;
    ASSERT_TRUE(moveJoinsTheScreen(kRoofed, 0));
    ASSERT_TRUE(roofHidden(0));
    EXPECT_FALSE(moveJoinsTheScreen(kRoofed, 1));
    EXPECT_TRUE(roofHidden(0));
    EXPECT_FALSE(roofHidden(1));
}

TEST_F(ObjectPlacementTest, ElevationChangeEndsCombat)
{
    for (bool inCombat : { false, true }) {
        SCOPED_TRACE(inCombat ? "in combat" : "outside combat");
        // Reset before the player returns to elevation 0. On the second pass that return is itself
        // a change of elevation, so gCombatState is set only after it.
        _game_user_wants_to_quit = 0;
        ASSERT_EQ(objectSetLocation(gDude, kMiddle, 0, nullptr), 0);
        gElevation = 0;
        gCombatState = inCombat ? 0x03 : 0x02;
        // A move within the elevation must not end the fight; it separates the effect of moving
        // from that of changing elevation.
        ASSERT_EQ(objectSetLocation(gDude, kMiddle + 4, 0, nullptr), 0);
        EXPECT_EQ(_game_user_wants_to_quit, 0);  // the same elevation

        ASSERT_EQ(objectSetLocation(gDude, kMiddle, 1, nullptr), 0);
        EXPECT_EQ(gElevation, 1);
        EXPECT_EQ(gEgg->elevation, 1);
        EXPECT_EQ(gEgg->tile, kMiddle);
        // Only a running fight, the state 0x03 with bit 0x01 set, is asked to end; with 0x02 the
        // change of elevation leaves the value at 0.
        EXPECT_EQ(_game_user_wants_to_quit, inCombat ? 1 : 0);
        gCombatState = 0x02;
    }
}

}  // namespace
