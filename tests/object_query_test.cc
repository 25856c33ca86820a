/*
 * Places objects on a hex grid and checks the queries that look them up: what blocks a move, a
 * shot, an AI path, sight or scrolling, which hexes are occupied, how far apart objects are, what
 * lies under a screen point and what the player has seen. A test builds its scene through the
 * place helpers, calls the query and compares the returned pointer or code with what it placed.
 * Flags are often changed on a live object between two queries, so the order of statements inside
 * a test matters. The blocking queries and the occupancy check also read globals that tests set by
 * hand, and these must be cleared when a test ends.
 */
#include <vector>

#include <gtest/gtest.h>

#include "game_mouse.h"
#include "object.h"
#include "object_world_fixture.h"

namespace {

constexpr int kCritterPid = 0x1000005;

class ObjectQueryTest : public ObjectWorldTest {
protected:
    // These globals can name objects placed by the test that just ran. They are cleared before the
    // base class takes its turn, so neither its teardown nor a later test meets a pointer into a
    // finished scene.
    void TearDown() override
    {
        _moveBlockObj = nullptr;
        gGameMouseBouncingCursor = nullptr;
        gGameMouseHexCursor = nullptr;
        ObjectWorldTest::TearDown();
    }

    Object *placeCritter(int tile, unsigned int flags = 0)
    {
        Object *critter = place(fid(OBJ_TYPE_CRITTER, 0), tile, 0, flags, kCritterPid);
        // Gives the critter a known positive number of hit points instead of whatever place leaves
        // there.
        critter->data.critter.hitPoints = 10;
        return critter;
    }

    Object *placeRock(int tile, unsigned int flags = 0)
    {
        return place(fid(OBJ_TYPE_SCENERY, 0), tile, 0, flags);
    }

    // The rectangle is a copy from the moment of the call and does not follow later changes.
    // HitTestOfOneObject relies on this: it keeps the edges taken before it sets an outline.
    static Rect rectOf(Object *object)
    {
        Rect rect;
        objectGetRect(object, &rect);
        return rect;
    }
};

// One critter is queried before and after OBJECT_MULTI_HEX is set, so nothing but the flag can
// explain the change. Its reach is one hex: the neighbour at distance 1 becomes blocked, the next
// hex in the same direction stays free.
TEST_F(ObjectQueryTest, MultiHexCrittersBlockTheirNeighbours)
{
    int next = tileGetTileInDirection(kMiddle, 2, 1);
    Object *plain = placeCritter(kMiddle);
    EXPECT_EQ(_obj_blocking_at(nullptr, kMiddle, 0), plain);
    EXPECT_EQ(_obj_blocking_at(nullptr, next, 0), nullptr);
    EXPECT_EQ(_obj_blocking_at(plain, kMiddle, 0), nullptr);  // the mover itself
    EXPECT_EQ(_obj_blocking_at(nullptr, kMiddle, 1), nullptr);

    plain->flags |= OBJECT_MULTI_HEX;
    EXPECT_EQ(_obj_blocking_at(nullptr, next, 0), plain);
    EXPECT_EQ(_obj_blocking_at(nullptr, tileGetTileInDirection(next, 2, 1), 0), nullptr);

    // Either flag alone frees the critter's own hex and the neighbour it covered as a multi-hex
    // object.
    for (unsigned int flags : { OBJECT_HIDDEN, OBJECT_NO_BLOCK }) {
        SCOPED_TRACE(testing::Message() << std::hex << flags);
        plain->flags |= flags;
        EXPECT_EQ(_obj_blocking_at(nullptr, kMiddle, 0), nullptr);
        EXPECT_EQ(_obj_blocking_at(nullptr, next, 0), nullptr);
        // Takes the flag off again so that the second round tests its own flag and not both
        // together.
        plain->flags &= ~flags;
    }

    // Only critters, scenery and walls stand in the way.
    Object *item = place(fid(OBJ_TYPE_ITEM, kBoxArt), kMiddle + 50);
    EXPECT_EQ(_obj_blocking_at(nullptr, kMiddle + 50, 0), nullptr);
    Object *rock = placeRock(kMiddle + 50);
    // The excluded object is the item sharing the hex, so the query must skip just that one and
    // still find the rock.
    EXPECT_EQ(_obj_blocking_at(item, kMiddle + 50, 0), rock);
    // Valid hexes run from 0 to HEX_GRID_SIZE - 1; these two calls use the nearest value outside
    // on either side.
    EXPECT_EQ(_obj_blocking_at(nullptr, -1, 0), nullptr);
    EXPECT_EQ(_obj_blocking_at(nullptr, HEX_GRID_SIZE, 0), nullptr);
}

TEST_F(ObjectQueryTest, WhatStopsAShot)
{
    // One object placed alone on its hex. The stops field is the answer for that hex itself; the
    // answer for the hex beside it is worked out from stops and flags further down.
    struct Case {
        const char *name;
        int type;
        unsigned int flags;
        bool dead;
        bool stops;
    };

    // The rows show that a critter lets a shot pass when it is dead or has both noBlock and
    // shootThrough. With noBlock alone it still stops the shot, and so does scenery with
    // shootThrough alone.
    const Case cases[] = {
        { "critter", OBJ_TYPE_CRITTER, 0, false, true },
        { "dead critter", OBJ_TYPE_CRITTER, 0, true, false },
        { "noBlock critter", OBJ_TYPE_CRITTER, OBJECT_NO_BLOCK, false, true },
        { "noBlock shootThrough critter", OBJ_TYPE_CRITTER, OBJECT_NO_BLOCK | OBJECT_SHOOT_THROUGH,
            false, false },
        { "shootThrough scenery", OBJ_TYPE_SCENERY, OBJECT_SHOOT_THROUGH, false, true },
        { "hidden scenery", OBJ_TYPE_SCENERY, OBJECT_HIDDEN, false, false },
        { "wall", OBJ_TYPE_WALL, 0, false, true },
        { "item", OBJ_TYPE_ITEM, 0, false, false },
        { "misc", OBJ_TYPE_MISC, 0, false, false },
    };
    int tile = kMiddle;
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Objects stay on the map as multi-hex ones after their round. A step of 10 hexes keeps
        // them, with their reach of one hex, away from the next case.
        tile += 10;
        Object *object = place(fid(test.type, 0), tile, 0, test.flags,
            test.type == OBJ_TYPE_CRITTER ? kCritterPid : -1);
        object->data.critter.hitPoints = 10;
        if (test.dead) {
            // Death is marked by this bit in the results word; the hit points stay at 10, so the
            // query has to look at the bit.
            object->data.critter.results |= 0x80;
        }
        EXPECT_EQ(_obj_shoot_blocking_at(nullptr, tile, 0), test.stops ? object : nullptr);
        EXPECT_EQ(_obj_shoot_blocking_at(object, tile, 0), nullptr);  // the shooter itself

        // Next to a multi-hex object only noBlock counts, not shootThrough.
        object->flags |= OBJECT_MULTI_HEX;
        // For example, the noBlock critter stops a shot on its own hex but not on the next one,
        // while the shootThrough scenery stops it on both.
        bool stopsNext = test.stops && (test.flags & OBJECT_NO_BLOCK) == 0;
        EXPECT_EQ(_obj_shoot_blocking_at(nullptr, tileGetTileInDirection(tile, 0, 1), 0),
            stopsNext ? object : nullptr);
    }
}

// Scenery blocks an AI path at once; the first critter is remembered and passed, a second one
// blocks.
TEST_F(ObjectQueryTest, AiPathsRememberTheFirstCritter)
{
    Object *first = placeCritter(kMiddle);
    // The query reads this global as well as writing it, so it has to be null before a new path is
    // tried.
    _moveBlockObj = nullptr;
    EXPECT_EQ(_obj_ai_blocking_at(nullptr, kMiddle, 0), nullptr);
    EXPECT_EQ(_moveBlockObj, first);

    Object *second = placeCritter(kMiddle);
    // Cleared so that one call meets both critters: it stores the one placed first, goes on
    // through the same hex and returns the other.
    _moveBlockObj = nullptr;
    EXPECT_EQ(_obj_ai_blocking_at(nullptr, kMiddle, 0), second);
    EXPECT_EQ(_moveBlockObj, first);

    // Remembered in an earlier call, the critter still counts.
    _moveBlockObj = nullptr;
    Object *alone = placeCritter(kMiddle + 20);
    EXPECT_EQ(_obj_ai_blocking_at(nullptr, kMiddle + 20, 0), nullptr);
    // Same arguments as the call before, different answer: that call stored the critter and let
    // the path through, this one finds the global filled and returns the critter as a blocker.
    EXPECT_EQ(_obj_ai_blocking_at(nullptr, kMiddle + 20, 0), alone);

    // A multi-hex critter next door is remembered the same way; scenery blocks first.
    _moveBlockObj = nullptr;
    // The multi-hex critter stands one hex away from the hex that is queried, so it can be found
    // just through the neighbour check.
    int next = tileGetTileInDirection(kMiddle + 40, 3, 1);
    Object *big = placeCritter(next, OBJECT_MULTI_HEX);
    EXPECT_EQ(_obj_ai_blocking_at(nullptr, kMiddle + 40, 0), nullptr);
    EXPECT_EQ(_moveBlockObj, big);
    Object *rock = placeRock(kMiddle + 40);
    _moveBlockObj = nullptr;
    EXPECT_EQ(_obj_ai_blocking_at(nullptr, kMiddle + 40, 0), rock);
    // The rock was returned before the neighbours were looked at, so nothing was remembered.
    EXPECT_EQ(_moveBlockObj, nullptr);
    // Passing the rock as the mover takes it out of the search, which then reaches the neighbour
    // again.
    EXPECT_EQ(_obj_ai_blocking_at(rock, kMiddle + 40, 0), nullptr);
    EXPECT_EQ(_moveBlockObj, big);
}

// Sight is stopped by scenery until OBJECT_LIGHT_THROUGH is set on it, and by a wall.
TEST_F(ObjectQueryTest, SightAndScrollBlockers)
{
    Object *rock = placeRock(kMiddle);
    EXPECT_EQ(_obj_sight_blocking_at(nullptr, kMiddle, 0), rock);
    EXPECT_EQ(_obj_sight_blocking_at(rock, kMiddle, 0), nullptr);
    rock->flags |= OBJECT_LIGHT_THROUGH;
    EXPECT_EQ(_obj_sight_blocking_at(nullptr, kMiddle, 0), nullptr);
    Object *wall = placeWall(0, kMiddle);
    placeCritter(kMiddle);
    // The see-through rock and a critter share this hex with the wall, so passing over one object
    // must not end the search of the hex.
    EXPECT_EQ(_obj_sight_blocking_at(nullptr, kMiddle, 0), wall);
    EXPECT_EQ(_obj_sight_blocking_at(nullptr, kMiddle, 1), nullptr);
    EXPECT_EQ(_obj_sight_blocking_at(nullptr, -5, 0), nullptr);
    EXPECT_EQ(_obj_sight_blocking_at(nullptr, HEX_GRID_SIZE, 0), nullptr);

    // Both blockers lie on elevation 1, which lets the same hex be asked about on an elevation
    // without one.
    for (int tile : { 0, 7 }) {
        place(fid(OBJ_TYPE_MISC, 0), tile, 1, 0, OBJECT_PID_SCROLL_BLOCKER);
    }
    // The return codes are not booleans: 0 means the hex blocks scrolling and -1 means it does
    // not. Hex 0 gives -1 although a blocker was just placed on it.
    EXPECT_EQ(_obj_scroll_blocking_at(0, 1), -1);  // hex 0 never blocks
    EXPECT_EQ(_obj_scroll_blocking_at(7, 1), 0);
    EXPECT_EQ(_obj_scroll_blocking_at(7, 0), -1);
    EXPECT_EQ(_obj_scroll_blocking_at(HEX_GRID_SIZE, 1), -1);
}

TEST_F(ObjectQueryTest, OccupiedHexesAndExitGrids)
{
    // The pid lies inside the exit grid range, not at its edge. The edges follow below:
    // OBJECT_PID_EXIT_GRID_LAST still counts, one above it does not.
    Object *grid = place(fid(OBJ_TYPE_MISC, 0), kMiddle, 0, 0, OBJECT_PID_EXIT_GRID_FIRST + 3);
    EXPECT_EQ(_obj_occupied(kMiddle, 0), 1);
    EXPECT_EQ(_obj_occupied(kMiddle, 1), 0);
    EXPECT_EQ(isExitGridAt(kMiddle, 0), 1);
    EXPECT_EQ(isExitGridAt(kMiddle, 1), 0);
    grid->flags |= OBJECT_HIDDEN;
    EXPECT_EQ(isExitGridAt(kMiddle, 0), 0);
    EXPECT_EQ(_obj_occupied(kMiddle, 0), 1);  // hidden objects still occupy

    // A hex holding nothing but the two objects these globals name counts as empty. The exit grid
    // placed there afterwards makes it occupied.
    gGameMouseHexCursor = place(fid(OBJ_TYPE_MISC, 0), kMiddle + 3);
    gGameMouseBouncingCursor = place(fid(OBJ_TYPE_MISC, 0), kMiddle + 3);
    EXPECT_EQ(_obj_occupied(kMiddle + 3, 0), 0);
    place(fid(OBJ_TYPE_MISC, 0), kMiddle + 3, 0, 0, OBJECT_PID_EXIT_GRID_LAST);
    EXPECT_EQ(_obj_occupied(kMiddle + 3, 0), 1);
    EXPECT_EQ(isExitGridAt(kMiddle + 3, 0), 1);
    place(fid(OBJ_TYPE_MISC, 0), kMiddle + 5, 0, 0, OBJECT_PID_EXIT_GRID_LAST + 1);
    EXPECT_EQ(isExitGridAt(kMiddle + 5, 0), 0);

    // Scripts pass hexes: outside the grid is an empty hex, not a stray read.
    for (int tile : { -1, -200, HEX_GRID_SIZE, HEX_GRID_SIZE + 400 }) {
        // A row is 200 hexes, so the list holds the values next to the grid's edges, one a full
        // row before it and one two rows past it.
        SCOPED_TRACE(tile);
        EXPECT_EQ(_obj_occupied(tile, 0), 0);
        EXPECT_EQ(isExitGridAt(tile, 0), 0);
    }
}

// Each multi-hex object takes 1 off the distance in hexes, and the result never goes below 0.
TEST_F(ObjectQueryTest, DistancesCountMultiHexObjectsAsLarger)
{
    int next = tileGetTileInDirection(kMiddle, 1, 1);
    Object *a = placeCritter(kMiddle, OBJECT_MULTI_HEX);
    Object *b = placeCritter(next, OBJECT_MULTI_HEX);
    // The hexes are 1 apart and both objects are multi-hex: 1 - 2 would be -1 and is held at 0.
    EXPECT_EQ(objectGetDistanceBetween(a, b), 0);

    int far = tileGetTileInDirection(kMiddle, 1, 5);
    Object *plain = placeCritter(far);
    // 5 hexes apart less 1 for the one multi-hex object.
    EXPECT_EQ(objectGetDistanceBetween(a, plain), 4);
    EXPECT_EQ(objectGetDistanceBetween(plain, plain), 0);
    // A null object gives 0 as well, so a distance of 0 alone does not prove that two objects
    // touch.
    EXPECT_EQ(objectGetDistanceBetween(a, nullptr), 0);
    // This form measures between the hexes passed in and not where the objects stand, so even one
    // object against itself gives 5 here.
    EXPECT_EQ(objectGetDistanceBetweenTiles(plain, kMiddle, plain, far), 5);
    EXPECT_EQ(objectGetDistanceBetweenTiles(a, far, plain, far), 0);
    // 5 hexes less 1 for each of the two multi-hex objects; b really stands next to a.
    EXPECT_EQ(objectGetDistanceBetweenTiles(a, kMiddle, b, far), 3);
    EXPECT_EQ(objectGetDistanceBetweenTiles(nullptr, kMiddle, b, far), 0);
}

TEST_F(ObjectQueryTest, ListsOfVisibleObjects)
{
    Object **list = nullptr;
    // A made-up address that is never followed. The tests compare just the address of this
    // variable, to see whether the output pointer was written.
    Object *untouched = reinterpret_cast<Object *>(0x1);
    Object **sentinel = &untouched;
    list = sentinel;

    place(fid(OBJ_TYPE_SCENERY, 0), kMiddle, 0, OBJECT_HIDDEN);
    EXPECT_EQ(objectListCreate(kMiddle, 0, OBJ_TYPE_SCENERY, &list), 0);
    // With nothing found the output pointer is left as it was, not set to null, so a caller has to
    // look at the count before it reads or frees the list.
    EXPECT_EQ(list, sentinel);
    EXPECT_EQ(objectListCreate(-1, 0, OBJ_TYPE_SCENERY, &list), 0);
    EXPECT_EQ(list, sentinel);

    // Placed in the opposite order of their hexes, so the result shows that the list runs by hex
    // and not by creation.
    Object *later = placeRock(kMiddle + 9);
    Object *earlier = placeRock(kMiddle);
    place(fid(OBJ_TYPE_SCENERY, 0), kMiddle, 1);
    place(fid(OBJ_TYPE_ITEM, kBoxArt), kMiddle);
    // Hex -1 stands for the whole elevation. The hidden scenery, the one on elevation 1 and the
    // item are left out, which leaves 2.
    ASSERT_EQ(objectListCreate(-1, 0, OBJ_TYPE_SCENERY, &list), 2);
    EXPECT_EQ(list[0], earlier);
    EXPECT_EQ(list[1], later);
    objectListFree(list);

    list = sentinel;
    ASSERT_EQ(objectListCreate(kMiddle + 9, 0, OBJ_TYPE_SCENERY, &list), 1);
    EXPECT_EQ(list[0], later);
    objectListFree(list);

    list = sentinel;
    // Of the negative hexes only -1 has the special meaning; -2 finds nothing, as does the first
    // hex past the grid.
    for (int tile : { -2, HEX_GRID_SIZE }) {
        EXPECT_EQ(objectListCreate(tile, 0, OBJ_TYPE_SCENERY, &list), 0);
        EXPECT_EQ(list, sentinel);
    }
    EXPECT_EQ(objectListCreate(kMiddle, 0, OBJ_TYPE_SCENERY, nullptr), -1);
    objectListFree(nullptr);
}

TEST_F(ObjectQueryTest, HitTestOfOneObject)
{
    Object *holed = place(fid(OBJ_TYPE_ITEM, kHoledArt), kMiddle);
    Rect rect = rectOf(holed);
    EXPECT_EQ(_obj_intersects_with(holed, rect.left, rect.top), OBJECT_HIT_NONE);  // transparent
    EXPECT_EQ(_obj_intersects_with(holed, rect.left + 1, rect.top), OBJECT_HIT);
    // The right and bottom edges belong to the object; the first miss comes one pixel further on.
    EXPECT_EQ(_obj_intersects_with(holed, rect.right, rect.bottom), OBJECT_HIT);
    EXPECT_EQ(_obj_intersects_with(holed, rect.right + 1, rect.bottom), OBJECT_HIT_NONE);
    EXPECT_EQ(_obj_intersects_with(holed, rect.right, rect.bottom + 1), OBJECT_HIT_NONE);

    // The outline's margin is not part of the object.
    holed->outline = 1;
    // The point lies one column left of the art, using the edges taken before the outline was set.
    EXPECT_EQ(_obj_intersects_with(holed, rect.left - 1, rect.top + 2), OBJECT_HIT_NONE);
    holed->outline = 0;

    struct Case {
        unsigned int flags;
        int kind;
    };

    // The bottom right pixel is known to be opaque from the checks above, so a different result
    // comes from the flag alone.
    for (Case test : { Case { OBJECT_TRANS_NONE, OBJECT_HIT },
             Case { OBJECT_TRANS_GLASS, OBJECT_HIT_TRANSLUCENT },
             Case { OBJECT_TRANS_RED, OBJECT_HIT_TRANSLUCENT },
             Case { OBJECT_TRANS_ENERGY, OBJECT_HIT_TRANSLUCENT },
             Case { OBJECT_HIDDEN, OBJECT_HIT_NONE } }) {
        SCOPED_TRACE(testing::Message() << std::hex << test.flags);
        holed->flags |= test.flags;
        EXPECT_EQ(_obj_intersects_with(holed, rect.right, rect.bottom), test.kind);
        holed->flags &= ~test.flags;
    }

    // The edges from the old art are still used, so the point would be a hit if the art had been
    // found.
    holed->fid = fid(OBJ_TYPE_ITEM, 7);  // no art
    EXPECT_EQ(_obj_intersects_with(holed, rect.right, rect.bottom), OBJECT_HIT_NONE);
    EXPECT_EQ(_obj_intersects_with(nullptr, 0, 0), OBJECT_HIT_NONE);

    // The egg is tested though it is hidden.
    ASSERT_EQ(objectSetLocation(gDude, kMiddle, 0, nullptr), 0);
    // Read after the player has been moved, because the egg goes where he goes.
    Rect egg = rectOf(gEgg);
    EXPECT_EQ(_obj_intersects_with(gEgg, egg.left + 5, egg.top + 5), OBJECT_HIT);
}

// A wall over the egg gives 5 where the player stands behind it by its orientation: one letter
// per placement (front and right, front only, right only, neither) of the wall's hex W against
// the player's P, front meaning W in front of P and right P to the right of W.
TEST_F(ObjectQueryTest, WallsOverTheEggByOrientation)
{
    // Rows are orientations 0 to 5 and a digit less '0' is the expected result. In row 3, "5111",
    // the wall gives 5 just where it is both in front and to the right.
    const char *expected[6] = { "5151", "5511", "5551", "5111", "5151", "5511" };

    int player = kMiddle;
    ASSERT_EQ(objectSetLocation(gDude, player, 0, nullptr), 0);
    Rect egg = rectOf(gEgg);

    // One wall hex for each placement, near enough for the wall to lie over the egg.
    int walls[4] = { -1, -1, -1, -1 };
    // Looks at 18 hexes, three in each direction. A later match replaces an earlier one, and a
    // slot that stays -1 fails the assertion in the loop below.
    for (int direction = 0; direction < 6; direction++) {
        for (int distance = 1; distance <= 3; distance++) {
            int tile = tileGetTileInDirection(player, direction, distance);
            int x;
            int y;
            tileToScreenXY(tile, &x, &y, 0);
            // The hex's screen position, moved 15 right and 8 up, has to fall inside the egg's
            // rectangle.
            if (x + 15 < egg.left || x + 15 > egg.right || y - 8 < egg.top || y - 8 > egg.bottom) {
                continue;
            }
            bool front = tileIsInFrontOf(tile, player);
            bool right = tileIsToRightOf(player, tile);
            // Front adds 0 or 2 and right adds 0 or 1: both give slot 0, front only 1, right only
            // 2, neither 3, the order of the letters in expected.
            walls[(front ? 0 : 2) + (right ? 0 : 1)] = tile;
        }
    }

    for (int orientation = 0; orientation < 6; orientation++) {
        for (int placement = 0; placement < 4; placement++) {
            SCOPED_TRACE(
                testing::Message() << "orientation " << orientation << ", placement " << placement);
            ASSERT_NE(walls[placement], -1);
            Object *wall = placeWall(orientation, walls[placement]);
            Rect rect = rectOf(wall);
            int x = (rect.left + rect.right) / 2;
            int y = (rect.top + rect.bottom) / 2;
            int kind = expected[orientation][placement] - '0';
            EXPECT_EQ(_obj_intersects_with(wall, x, y), kind);

            // Without the egg under the point, a plain hit.
            ASSERT_EQ(_obj_offset(gEgg, 1000, 0, nullptr), 0);
            EXPECT_EQ(_obj_intersects_with(wall, x, y), OBJECT_HIT);
            // Undoes the shift exactly. The wall hexes were chosen for the egg's first place, so a
            // leftover shift would spoil the rounds that follow.
            ASSERT_EQ(_obj_offset(gEgg, -1000, 0, nullptr), 0);
            ASSERT_EQ(objectDestroy(wall, nullptr), 0);
        }
    }
}

// Everything under a point, in drawing order: hex by hex back to front, flat before upright.
TEST_F(ObjectQueryTest, HitListRunsBackToFront)
{
    // The three hexes lie one row of 200 apart, near enough for the big art on them to share one
    // screen point.
    int front = kMiddle + 400;
    Object *back = place(fid(OBJ_TYPE_ITEM, kBigArt), kMiddle);
    Object *upright = place(fid(OBJ_TYPE_ITEM, kBigArt), kMiddle + 200);
    // Created after the upright object on the same hex but expected before it, so the order comes
    // from the flag and not from creation.
    Object *flat = place(fid(OBJ_TYPE_ITEM, kBigArt), kMiddle + 200, 0, OBJECT_FLAT);
    Object *glass = place(fid(OBJ_TYPE_ITEM, kBigArt), front, 0, OBJECT_TRANS_GLASS);
    // This hidden copy and the one on elevation 1 lie at the same hex as the glass and must stay
    // out of the list, as must the rock, which is not an item.
    place(fid(OBJ_TYPE_ITEM, kBigArt), front, 0, OBJECT_HIDDEN);
    place(fid(OBJ_TYPE_ITEM, kBigArt), front, 1);
    Object *rock = placeRock(front);
    ASSERT_EQ(objectSetLocation(gDude, front, 0, nullptr), 0);  // the egg is never listed

    Rect rect = rectOf(upright);
    int x = (rect.left + rect.right) / 2;
    int y = (rect.top + rect.bottom) / 2;
    ObjectWithFlags *entries = nullptr;
    int count = _obj_create_intersect_list(x, y, 0, OBJ_TYPE_ITEM, &entries);
    ASSERT_EQ(count, 4);
    const Object *order[] = { back, flat, upright, glass };
    for (int index = 0; index < count; index++) {
        EXPECT_EQ(entries[index].object, order[index]) << index;
        EXPECT_EQ(entries[index].flags, entries[index].object == glass ? 2 : 1) << index;
    }
    // Takes the address of the pointer so that it can free the list and set the pointer to null.
    _obj_delete_intersect_list(&entries);
    EXPECT_EQ(entries, nullptr);

    Rect rockRect = rectOf(rock);
    // Type -1 accepts all types, so the player is kept out by being hidden and not by the filter.
    count = _obj_create_intersect_list((rockRect.left + rockRect.right) / 2,
        (rockRect.top + rockRect.bottom) / 2, 0, -1, &entries);
    bool sawRock = false;
    bool sawPlayer = false;
    for (int index = 0; index < count; index++) {
        sawRock = sawRock || entries[index].object == rock;
        sawPlayer = sawPlayer || entries[index].object == gDude;
    }
    EXPECT_TRUE(sawRock);
    EXPECT_FALSE(sawPlayer);  // hidden
    _obj_delete_intersect_list(&entries);

    EXPECT_EQ(_obj_create_intersect_list(-5000, -5000, 0, -1, &entries), 0);
    EXPECT_EQ(entries, nullptr);
}

// Marks reach 16 rows above and 15 below, and two bytes (16 hexes) to either side of the byte
// that holds the player's hex, on the player's elevation only.
TEST_F(ObjectQueryTest, SeenMarksAroundThePlayersPath)
{
    // 20096 / 8 is exactly 2512. Starting a byte makes the reach uneven: 16 columns to the left,
    // but 7 + 16 = 23 to the right.
    const int path = 20096;  // first hex of its byte: row 100, column 96

    struct Case {
        int rows;
        int columns;
        int elevation;
        bool seen;
    };

    // The limits are tested in pairs, the last hex inside and the first outside: rows -16 and -17,
    // 15 and 16, columns -16 and -17, 23 and 24.
    const Case cases[] = {
        { 0, 0, 0, true },
        { -16, 0, 0, true },
        { -17, 0, 0, false },
        { 15, 0, 0, true },
        { 16, 0, 0, false },
        { 0, -16, 0, true },
        { 0, -17, 0, false },
        { 0, 23, 0, true },
        { 0, 24, 0, false },
        { 15, 23, 0, true },
        { 0, 0, 1, false },
    };
    // Runs parallel to cases: the object at an index belongs to the case at the same index.
    std::vector<Object *> objects;
    for (const Case &test : cases) {
        objects.push_back(place(
            fid(OBJ_TYPE_ITEM, kBoxArt), path + test.rows * 200 + test.columns, test.elevation));
    }

    ASSERT_EQ(objectSetLocation(gDude, path, 0, nullptr), 0);
    // Moving the player left the marks; this call turns them into OBJECT_SEEN on the objects
    // standing there.
    ASSERT_EQ(_obj_process_seen(), 0);
    for (size_t index = 0; index < objects.size(); index++) {
        const Case &test = cases[index];
        SCOPED_TRACE(testing::Message()
            << test.rows << " rows, " << test.columns << " columns, elevation " << test.elevation);
        EXPECT_EQ((objects[index]->flags & OBJECT_SEEN) != 0, test.seen);
        // Cleared by hand, so the second run would set the flag again if any mark had been left.
        objects[index]->flags &= ~OBJECT_SEEN;
    }

    // The marks are gone after processing.
    ASSERT_EQ(_obj_process_seen(), 0);
    for (Object *object : objects) {
        EXPECT_EQ(object->flags & OBJECT_SEEN, 0u);
    }

    obj_set_seen(-1);
    obj_set_seen(HEX_GRID_SIZE);
    obj_set_seen(path);
    // The first object stands on path itself, so it would be flagged below if this had left the
    // mark in place.
    ASSERT_EQ(_obj_clear_seen(), 0);
    ASSERT_EQ(_obj_process_seen(), 0);
    EXPECT_EQ(objects[0]->flags & OBJECT_SEEN, 0u);
}

}  // namespace
