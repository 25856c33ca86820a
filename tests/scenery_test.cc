/*
 * Checks what happens when the player, a critter or a script uses doors, stairs, ladders,
 * containers and locks, and where objects land when their hex is taken. A test builds its objects
 * on hexes around kMiddle, calls one engine function, then reads back object flags, frame, tile,
 * monitor lines or gMapTransition. Opening and closing only register an animation, so
 * animationStop has to run before the frame or open state is read. Several calls return 0 even
 * when nothing opened or moved, which is why the state is checked next to the return code.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "animation.h"
#include "instance_world_fixture.h"
#include "map.h"
#include "object.h"
#include "proto_instance.h"
#include "tile.h"
#include "worldmap.h"

namespace {

class SceneryTest : public InstanceWorldFixture {
protected:
    // The three flags a door gains together when open and loses together when shut; the tests
    // compare the whole mask, so a door with only some of them set fails either way.
    static constexpr unsigned int kPassable =
        OBJECT_SHOOT_THROUGH | OBJECT_LIGHT_THROUGH | OBJECT_NO_BLOCK;

    // Uses the door and lets its sequence run out, so it settles.
    int useDoor(Object *door)
    {
        int rc = _obj_use_door(gDude, door, 0);
        animationStop();
        return rc;
    }

    // Puts a scenery object without a proto (pid -1) on the hex to make it count as taken. The
    // creation is checked with EXPECT because gtest's ASSERT macros cannot be used in a function
    // that returns a value.
    Object *blockerAt(int tile)
    {
        Object *object = nullptr;
        EXPECT_EQ(objectCreateWithFidPid(&object, buildFid(OBJ_TYPE_SCENERY, 0, 0, 0, 0), -1), 0);
        return onFloor(object, tile);
    }

    // Each call puts a new container on the same hex, kMiddle + 2, and the tests reach it by
    // pointer. The flags are written directly, so the setup does not depend on objectLock or
    // objectJamLock.
    Object *container(bool locked, bool jammed)
    {
        Object *box =
            onFloor(makeObject(itemProto(ITEM_TYPE_CONTAINER, { 100, 0 }, 1)), kMiddle + 2);
        if (locked) {
            box->data.item.updated_flags |= OBJECT_LOCKED;
        }
        if (jammed) {
            box->data.item.updated_flags |= OBJECT_JAMMED;
        }
        return box;
    }
};

TEST_F(SceneryTest, DoorOpensAndClosesItsHex)
{
    Object *door = doorAt(kMiddle);
    ASSERT_EQ(_obj_blocking_at(nullptr, kMiddle, 0), door);
    // Taken before the first use, because opening moves the door by 4 pixels and closing has to
    // bring it back to exactly this value.
    int x = door->x;

    ASSERT_EQ(useDoor(door), 0);
    EXPECT_NE(door->data.scenery.doorFlags & 0x01, 0);
    EXPECT_EQ(door->flags & kPassable, kPassable);
    EXPECT_EQ(door->frame, 2);
    EXPECT_EQ(door->x, x + 4) << "shifted by the offsets of frames 1 and 2";
    EXPECT_EQ(_obj_blocking_at(nullptr, kMiddle, 0), nullptr);
    EXPECT_EQ(objectIsOpen(door), 1);

    ASSERT_EQ(useDoor(door), 0);
    EXPECT_EQ(door->data.scenery.doorFlags & 0x01, 0);
    EXPECT_EQ(door->flags & kPassable, 0u);
    EXPECT_EQ(door->frame, 0);
    EXPECT_EQ(door->x, x);
    EXPECT_EQ(_obj_blocking_at(nullptr, kMiddle, 0), door);

    // Both ways at once: open and shut again, it never stops blocking.
    EXPECT_EQ(_obj_use_door(gDude, door, 1), 0);
    animationStop();
    EXPECT_EQ(door->frame, 0);
    EXPECT_EQ(_obj_blocking_at(nullptr, kMiddle, 0), door);
}

TEST_F(SceneryTest, DoorwayTakenKeepsTheDoorOpen)
{
    Object *door = doorAt(kMiddle);
    ASSERT_EQ(useDoor(door), 0);
    // The critter can stand here only because the open door no longer blocks its hex; closing must
    // then fail with -1 and leave the door off frame 0.
    Object *critter = placeCritter(addCritterProto(), kMiddle);
    ASSERT_NE(critter, nullptr);
    EXPECT_EQ(useDoor(door), -1);
    EXPECT_EQ(monitorLines(), std::vector<std::string>({ "Something blocks it." }));
    EXPECT_NE(door->frame, 0);
}

TEST_F(SceneryTest, LockedDoorWithoutScriptStillOpens)
{
    Object *door = doorAt(kMiddle);
    door->data.scenery.doorFlags |= OBJECT_LOCKED;
    EXPECT_EQ(_obj_use(gDude, door), 0);
    animationStop();
    EXPECT_EQ(objectIsOpen(door), 1);

    // A script that overrides keeps it shut.
    Object *guarded = doorAt(kMiddle + 4);
    attachScript(guarded, kOverrideRow);
    // An overriding script still yields 0 for a door, so only objectIsOpen shows that it stayed
    // shut; a container in the same position returns -1.
    EXPECT_EQ(useDoor(guarded), 0);
    EXPECT_EQ(objectIsOpen(guarded), 0);
    EXPECT_TRUE(ran(guarded, SCRIPT_PROC_USE));
}

TEST_F(SceneryTest, StairsAndLadders)
{
    struct Case {
        const char *name;
        int type;
        int map;
        int tile;
        int elevation;
        bool moves;
        int transitionMap;  // 0: none
    };

    const int target = kMiddle + 10;
    const Case cases[] = {
        { "stairs within the map", SCENERY_TYPE_STAIRS, 0, target, 0, true, 0 },
        { "stairs to another map", SCENERY_TYPE_STAIRS, 5, target, 1, false, 5 },
        { "ladder to the world map", SCENERY_TYPE_LADDER_UP, -2, target, 0, false, -2 },
        { "hex off the grid", SCENERY_TYPE_STAIRS, 5, HEX_GRID_SIZE, 0, false, 0 },
        { "hex off the grid here", SCENERY_TYPE_STAIRS, 0, HEX_GRID_SIZE + 7, 0, false, 0 },
        { "fourth floor", SCENERY_TYPE_LADDER_DOWN, 3, target, 3, false, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The first case really moves the player, so position, transition and monitor are reset
        // for each case; otherwise a leftover would pass for the result of the next one.
        ASSERT_EQ(objectSetLocation(gDude, kMiddle - 4, 0, nullptr), 0);
        gMapTransition = MapTransition {};
        displayMonitorReset();
        Object *way = sceneryAt(sceneryProto(c.type), kMiddle);
        way->data.scenery.destinationMap = c.map;
        // Packs the destination into one integer: tile in the low bits, rotation 2 from bit 26,
        // elevation from bit 29. For elevation 1 that is 0x08000000 | 0x20000000 | tile. The
        // shifts are done unsigned and the result is cast once at the end.
        way->data.scenery.destinationBuiltTile =
            (int)((unsigned)c.tile | 2u << 26 | (unsigned)c.elevation << 29);
        EXPECT_EQ(_obj_use(gDude, way), 0);
        // Only a destination on map 0 moves the player at once; another map is merely recorded in
        // gMapTransition, and he stays at kMiddle - 4.
        EXPECT_EQ(gDude->tile, c.moves ? c.tile : kMiddle - 4);
        EXPECT_EQ(gMapTransition.map, c.transitionMap);
        if (c.transitionMap != 0) {
            EXPECT_EQ(gMapTransition.tile, c.tile);
            EXPECT_EQ(gMapTransition.elevation, c.elevation);
            EXPECT_EQ(gMapTransition.rotation, 2);
        }
        // A refused destination leaves neither a move nor a transition. As _obj_use returns 0 in
        // that case too, the single monitor line is what sets it apart.
        bool fallback = !c.moves && c.transitionMap == 0;
        EXPECT_EQ(monitorLines().size(), fallback ? 1u : 0u);
    }
}

TEST_F(SceneryTest, UseOtherThings)
{
    // Not scenery: refused for the player only.
    Object *box = onFloor(makeObject(itemProto(ITEM_TYPE_MISC)), kMiddle);
    EXPECT_EQ(_obj_use(gDude, box), -1);
    EXPECT_EQ(_obj_use(placeCritter(addCritterProto(), kMiddle + 2), box), 0);
    // Generic scenery: the fallback names it.
    Object *rock = sceneryAt(sceneryProto(SCENERY_TYPE_GENERIC), kMiddle + 4);
    EXPECT_EQ(_obj_use(gDude, rock), 0);
    // ASSERT, since the next line indexes the first entry; rfind with position 0 then tests that
    // the line starts with the prefix.
    ASSERT_EQ(monitorLines().size(), 1u);
    EXPECT_EQ(monitorLines()[0].rfind("No use: ", 0), 0u);
}

TEST_F(SceneryTest, Containers)
{
    Object *locked = container(true, false);
    EXPECT_EQ(_obj_use_container(gDude, locked), -1);
    EXPECT_EQ(monitorLines(), std::vector<std::string>({ "Locked." }));

    Object *box = container(false, false);
    displayMonitorReset();
    EXPECT_EQ(_obj_use_container(gDude, box), 0);
    EXPECT_EQ(monitorLines(), std::vector<std::string>({ "Opened Box." }));
    // Ends the opening animation of this box, so that slot 0 is free before the guarded container
    // is tried and the check below speaks for that one alone.
    animationStop();

    // A script that overrides keeps it shut.
    Object *guarded = container(false, false);
    attachScript(guarded, kOverrideRow);
    EXPECT_EQ(_obj_use_container(gDude, guarded), -1);
    EXPECT_TRUE(ran(guarded, SCRIPT_PROC_USE));
    EXPECT_EQ(animationGetSequence(0)->nextStep, ANIMATION_SEQUENCE_FREE);

    // Not a container.
    Object *plain = onFloor(makeObject(itemProto(ITEM_TYPE_MISC)), kMiddle);
    EXPECT_EQ(_obj_use_container(gDude, plain), -1);
}

TEST_F(SceneryTest, ScriptOpenAndClose)
{
    // A locked container stays shut.
    Object *locked = container(true, true);
    EXPECT_EQ(objectOpen(locked), 0);
    animationStop();
    EXPECT_EQ(locked->frame, 0);
    // The jam is still there, so the lock is tested before any jam is cleared.
    EXPECT_NE(locked->data.item.updated_flags & OBJECT_JAMMED, 0);

    // An unlocked jammed one is freed and opens.
    Object *jammed = container(false, true);
    EXPECT_EQ(objectOpen(jammed), 0);
    animationStop();
    EXPECT_EQ(jammed->data.item.updated_flags & OBJECT_JAMMED, 0);
    EXPECT_EQ(jammed->frame, 2);
    EXPECT_EQ(objectClose(jammed), 0);
    animationStop();
    EXPECT_EQ(jammed->frame, 0);

    // Doors too; other things never.
    Object *door = doorAt(kMiddle);
    EXPECT_EQ(objectOpen(door), 0);
    animationStop();
    EXPECT_EQ(objectIsOpen(door), 1);
    EXPECT_EQ(_obj_blocking_at(nullptr, kMiddle, 0), nullptr);
    Object *plain = onFloor(makeObject(itemProto(ITEM_TYPE_MISC, {}, 1)), kMiddle + 6);
    EXPECT_EQ(objectOpen(plain), 0);
    animationStop();
    EXPECT_EQ(plain->frame, 0);
}

TEST_F(SceneryTest, LocksAndJams)
{
    Object *box = container(false, false);
    Object *door = doorAt(kMiddle);
    Object *plain = onFloor(makeObject(itemProto(ITEM_TYPE_MISC)), kMiddle + 4);
    Object *critter = placeCritter(addCritterProto(), kMiddle + 6);

    for (Object *object : { box, door, plain }) {
        EXPECT_EQ(objectLock(object), 0);
        EXPECT_EQ(objectIsLocked(object), 1);
        EXPECT_EQ(objectUnlock(object), 0);
        EXPECT_EQ(objectIsLocked(object), 0);
    }
    EXPECT_EQ(objectLock(critter), -1);
    EXPECT_EQ(objectLock(nullptr), -1);
    EXPECT_EQ(objectIsLocked(nullptr), 0);

    EXPECT_EQ(objectJamLock(box), 0);
    EXPECT_EQ(objectJamLock(door), 0);
    EXPECT_EQ(objectJamLock(plain), -1) << "only containers and doors jam";
    EXPECT_EQ(objectUnjamAll(), 0);
    EXPECT_EQ(box->data.item.updated_flags & OBJECT_JAMMED, 0);
    EXPECT_EQ(door->data.scenery.doorFlags & OBJECT_JAMMED, 0);
    // Jammed a second time because objectUnjamAll has just cleared it; this round covers the call
    // for a single object.
    EXPECT_EQ(objectJamLock(door), 0);
    EXPECT_EQ(objectUnjamLock(door), 0);
    EXPECT_EQ(door->data.scenery.doorFlags & OBJECT_JAMMED, 0);
}

TEST_F(SceneryTest, PlacementRings)
{
    Object *critter = placeCritter(addCritterProto(), kMiddle + 400);
    blockerAt(kMiddle);
    ASSERT_EQ(objectSetLocation(gDude, kMiddle - 1000, 0, nullptr), 0);

    // Ring 1 is never taken; ring 2 direction 0 is.
    EXPECT_EQ(_obj_attempt_placement(critter, kMiddle, 0, 0), 0);
    EXPECT_EQ(critter->tile, tileGetTileInDirection(kMiddle, 0, 2));

    // With all of ring 2 taken the first free neighbour beats ring 3.
    ASSERT_EQ(objectSetLocation(critter, kMiddle + 400, 0, nullptr), 0);
    // Blocks the six hexes straight out from the centre. A ring at distance 2 has twelve, and the
    // other six stay free, yet the critter ends up next to the centre: the search looks only along
    // the six directions.
    for (int direction = 0; direction < 6; direction++) {
        blockerAt(tileGetTileInDirection(kMiddle, direction, 2));
    }
    EXPECT_EQ(_obj_attempt_placement(critter, kMiddle, 0, 0), 0);
    EXPECT_EQ(critter->tile, tileGetTileInDirection(kMiddle, 0, 1));

    // A free hex is used as it is; a large radius takes the blocked hex; hex -1 is refused.
    EXPECT_EQ(_obj_attempt_placement(critter, kMiddle + 300, 0, 0), 0);
    EXPECT_EQ(critter->tile, kMiddle + 300);
    EXPECT_EQ(_obj_attempt_placement(critter, kMiddle, 0, 7), 0);
    EXPECT_EQ(critter->tile, kMiddle);
    EXPECT_EQ(_obj_attempt_placement(critter, -1, 0, 0), -1);
}

// The one hex acceptOne says yes to. It is a global because the probe is a plain function that
// receives nothing but the tile; -1 matches no hex on the walk.
int gAccepted = -1;

bool acceptOne(int tile)
{
    return tile == gAccepted;
}

TEST_F(SceneryTest, PartyMemberPlacementWalk)
{
    Object *member = placeCritter(addCritterProto(), kMiddle + 400);
    ASSERT_EQ(objectSetLocation(gDude, kMiddle, 0, nullptr), 0);
    wmSetSeamPlacementProbe(acceptOne);

    // The walk from the player: step n goes in direction n mod 6.
    std::vector<int> walk;
    int tile = gDude->tile;
    // Directions run 1, 2, 3, 4, 5, 0, and six such steps close a loop back at the player. After
    // 96 steps the walk is there again, and steps 97 to 100 repeat the first four, so walk[99] is
    // the same hex as walk[3].
    for (int step = 1; step <= 100; step++) {
        tile = tileGetTileInDirection(tile, step % 6, 1);
        walk.push_back(tile);
    }

    struct Case {
        const char *name;
        int accepted;
        int expected;
    };

    const Case cases[] = {
        { "wanted hex accepted", kMiddle + 600, kMiddle + 600 },
        { "third step accepted", walk[2], walk[2] },
        // The walk circles the player and never leaves 8 hexes: the last hex walked.
        { "nothing accepted", -1, walk[99] },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gAccepted = c.accepted;
        // Returns 0 even when the probe accepts nothing. The member is not put back between cases,
        // but each expected hex differs from the one before, so it has to move every time.
        EXPECT_EQ(_objPMAttemptPlacement(member, kMiddle + 600, 0), 0);
        EXPECT_EQ(member->tile, c.expected);
    }
    EXPECT_EQ(_objPMAttemptPlacement(nullptr, kMiddle, 0), -1);
    // gAccepted is still -1 from the last case, so the probe itself would accept this tile; the
    // refusal does not come from it.
    EXPECT_EQ(_objPMAttemptPlacement(member, -1, 0), -1);
}

}  // namespace
