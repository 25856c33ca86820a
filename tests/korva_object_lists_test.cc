/*
 * Checks the numbered object lists that scripts walk, and the calls that tap a key or ask whether
 * one is held. A list is made for a kind of object, gives out its objects one at a time until it
 * answers null, and is named by an id that stays harmless to use after the list is gone. The lists
 * are global state set up on top of the scripting fixture, so they start after it and end before
 * it. The key tests use a window manager fixture instead and share nothing with the list tests.
 */
#include "korva_object_lists.h"

#include <algorithm>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "keyboard.h"
#include "scripting_fixture.h"
#include "window_manager_fixture.h"

namespace {

class KorvaObjectListsTest : public ScriptingFixture {
protected:
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        ASSERT_TRUE(korvaListsInit());
    }

    void TearDown() override
    {
        korvaListsExit();
        ScriptingFixture::TearDown();
    }

    // Reading uses the list up: a second drain of the same id gives nothing. The limit of 10000
    // stops a list that never answers null from hanging the test.
    static std::vector<Object *> drain(int id)
    {
        std::vector<Object *> objects;
        Object *object;
        while ((object = korvaListsGetNext(id)) != nullptr && objects.size() < 10000) {
            objects.push_back(object);
        }
        return objects;
    }

    static bool contains(const std::vector<Object *> &objects, Object *object)
    {
        return std::find(objects.begin(), objects.end(), object) != objects.end();
    }

    // The new object is taken out of wherever creation put it and then connected to the tile on
    // elevation 0.
    Object *placeItem(int pid, int tile)
    {
        Object *item = nullptr;
        EXPECT_EQ(objectCreateWithPid(&item, pid), 0);
        EXPECT_EQ(_obj_disconnect(item, nullptr), 0);
        EXPECT_EQ(_obj_connect(item, tile, 0, nullptr), 0);
        return item;
    }
};

TEST_F(KorvaObjectListsTest, IdsCountUpFromTheFirstAndStartAgainAfterAReset)
{
    EXPECT_EQ(korvaListsCreate(4), 13421772);
    EXPECT_EQ(korvaListsCreate(4), 13421773);
    korvaListsDestroy(13421773);
    // Destroying a list does not move the counter back: with 13421772 and 13421773 handed out, the
    // next id is 13421774.
    EXPECT_EQ(korvaListsCreate(4), 13421774);  // not reused before a reset
    korvaListsReset();
    EXPECT_EQ(korvaListsCreate(0), KORVA_LIST_FIRST_ID);
    EXPECT_EQ(korvaListsCreate(0), KORVA_LIST_FIRST_ID + 1);
}

TEST_F(KorvaObjectListsTest, ListsGatherTheObjectsOfTheirKind)
{
    Object *critter = placeCritter(addCritterProto(), 20100);
    Object *item = placeItem(addItemProto(ITEM_TYPE_MISC, 1), 20102);

    std::vector<Object *> all;
    // Walks the map's objects directly, as the reference for kind 9, which must match it in
    // content and order.
    for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
        all.push_back(object);
    }
    ASSERT_TRUE(contains(all, critter));
    ASSERT_TRUE(contains(all, item));

    struct Case {
        int kind;
        bool hasCritter;
        bool hasItem;
    };

    // Kind 0 gives critters, kind 1 items and kind 9 both; the other kinds here must contain
    // neither of the two placed objects.
    const Case cases[] = {
        { 0, true, false },
        { 1, false, true },
        { 2, false, false },
        { 3, false, false },
        { 5, false, false },
        { 9, true, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        std::vector<Object *> objects = drain(korvaListsCreate(c.kind));
        EXPECT_EQ(contains(objects, critter), c.hasCritter);
        EXPECT_EQ(contains(objects, item), c.hasItem);
        // Looks at the rest of the list too, so a stray object of another type fails the test even
        // if the two placed ones are right.
        for (Object *object : objects) {
            int type = pidGetType(object->pid);
            if (c.kind == 0) {
                EXPECT_EQ(type, PROTO_TYPE_CRITTER);
            } else if (c.kind == 1) {
                EXPECT_EQ(type, PROTO_TYPE_ITEM);
            }
        }
    }

    // All objects in the map's own order.
    EXPECT_EQ(drain(korvaListsCreate(9)), all);
}

TEST_F(KorvaObjectListsTest, EmptyKindsAndUnknownIdsGiveNullAtOnce)
{
    placeCritter(addCritterProto(), 20100);
    // These kinds, in range or not, still get an id; the list behind it is just empty.
    for (int kind : { 4, 7, 8, -1, 10, 1 << 30 }) {
        SCOPED_TRACE(kind);
        int id = korvaListsCreate(kind);
        EXPECT_EQ(korvaListsGetNext(id), nullptr);
        EXPECT_EQ(korvaListsGetNext(id), nullptr);
    }

    int id = korvaListsCreate(0);
    // The placed critter makes this list non-empty, so the nulls that follow come from reaching
    // its end.
    EXPECT_NE(korvaListsGetNext(id), nullptr);
    drain(id);
    EXPECT_EQ(korvaListsGetNext(id), nullptr);  // past the end, again and again
    EXPECT_EQ(korvaListsGetNext(id), nullptr);

    int ended = korvaListsCreate(0);
    korvaListsDestroy(ended);
    // Destroying an id twice, or one that was never handed out, has no effect.
    korvaListsDestroy(ended);
    EXPECT_EQ(korvaListsGetNext(ended), nullptr);
    EXPECT_EQ(korvaListsGetNext(12345), nullptr);
    korvaListsDestroy(12345);
}

TEST_F(KorvaObjectListsTest, ObjectsDestroyedAfterTheListWasMadeAreNotHandedOut)
{
    int pid = addCritterProto();
    Object *first = placeCritter(pid, 20100);
    Object *second = placeCritter(pid, 20104);
    Object *third = placeCritter(pid, 20108);

    int id = korvaListsCreate(0);
    std::vector<Object *> before;
    {
        // A second list of the same kind, made from the same state, shows what the first holds
        // without using it up.
        int peek = korvaListsCreate(0);
        before = drain(peek);
    }
    ASSERT_TRUE(contains(before, first));
    ASSERT_TRUE(contains(before, second));
    ASSERT_TRUE(contains(before, third));

    ASSERT_EQ(objectDestroy(second, nullptr), 0);
    // A new object may take the freed record's place; it was not in the list either.
    Object *newcomer = placeCritter(pid, 20112);

    std::vector<Object *> after = drain(id);
    EXPECT_TRUE(contains(after, first));
    EXPECT_TRUE(contains(after, third));
    EXPECT_FALSE(contains(after, newcomer));
    // Exactly one fewer: the destroyed object is skipped and does not end the walk, since a null
    // in its place would have stopped drain() early.
    EXPECT_EQ(after.size(), before.size() - 1);
}

TEST_F(KorvaObjectListsTest, SpatialListHoldsTheSelfObjectsOfSpatialScripts)
{
    Object *owner = placeCritter(addCritterProto(), 20100);
    int withSelf = addScript(SCRIPT_TYPE_SPATIAL, owner);
    int withoutSelf = addScript(SCRIPT_TYPE_SPATIAL, nullptr);
    Script *script;
    ASSERT_EQ(scriptGetScript(withSelf, &script), 0);
    script->builtTile = builtTileCreate(20100, 0);
    ASSERT_EQ(scriptGetScript(withoutSelf, &script), 0);
    // Tile 20300 and elevation 1 go into one packed value here and must come back as the marker's
    // position below.
    script->builtTile = builtTileCreate(20300, 1);
    // Its program is loaded by its first run.
    scriptExecProc(withoutSelf, SCRIPT_PROC_START);
    // The script is looked up again after its run, and a loaded program is required before the
    // list is made.
    ASSERT_EQ(scriptGetScript(withoutSelf, &script), 0);
    ASSERT_NE(script->program, nullptr);

    std::vector<Object *> objects = drain(korvaListsCreate(6));
    ASSERT_EQ(objects.size(), 2u);
    // The objects stand in the order in which their scripts were added.
    EXPECT_EQ(objects[0], owner);
    // A marker made for the script on its built tile.
    EXPECT_EQ(objects[1]->sid, withoutSelf);
    EXPECT_EQ(objects[1]->tile, 20300);
    EXPECT_EQ(objects[1]->elevation, 1);
}

TEST_F(KorvaObjectListsTest, ResetAndExitAreSafeAndListsFollowThem)
{
    placeCritter(addCritterProto(), 20100);
    int id = korvaListsCreate(0);
    korvaListsReset();
    // The reset drops the list along with its id, so an old id answers null.
    EXPECT_EQ(korvaListsGetNext(id), nullptr);
    korvaListsExit();
    korvaListsExit();
    // Reading and destroying are also allowed while the lists are shut down.
    EXPECT_EQ(korvaListsGetNext(id), nullptr);
    korvaListsDestroy(id);
    ASSERT_TRUE(korvaListsInit());
    EXPECT_EQ(korvaListsCreate(0), KORVA_LIST_FIRST_ID);
}

// Keys, through the input layer of a window manager without a display.
class KorvaKeysTest : public WindowManagerFixture { };

TEST_F(KorvaKeysTest, TappedKeysReachTheNextInputPoll)
{
    struct Case {
        int code;
        int polled;  // the first code of the next poll; -1 none
    };

    // Codes are cut to their low byte: 0x100 | 30 is 0x11E, whose low byte is 0x1E, or 30 again.
    // 0, 84 and 255 produce no input.
    const Case cases[] = {
        { 30, 'a' },
        { 0x100 | 30, 'a' },  // only the low 8 bits count
        { 1, KEY_ESCAPE },
        { 0x101, KEY_ESCAPE },
        { 181, '/' },  // the keypad's divide key is the slash key
        { 0, -1 },
        { 84, -1 },
        { 255, -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        korva_kb_press_key(c.code);
        EXPECT_EQ(inputGetInput(), c.polled);
        // One tap gives one input code, so the following poll finds nothing left over.
        EXPECT_EQ(inputGetInput(), -1);
    }
}

TEST_F(KorvaKeysTest, PressedKeysAreReadFromTheKeyboardState)
{
    // The keyboard state changes only for real keys: the test sets SDL's array itself.
    int count = 0;
    Uint8 *state = const_cast<Uint8 *>(SDL_GetKeyboardState(&count));
    ASSERT_NE(state, nullptr);
    // Makes sure the index used below lies inside SDL's array.
    ASSERT_GT(count, (int)SDL_SCANCODE_ESCAPE);
    // The array belongs to SDL and outlives the test, so the old entry is kept and put back at the
    // end.
    Uint8 saved = state[SDL_SCANCODE_ESCAPE];
    state[SDL_SCANCODE_ESCAPE] = 1;

    EXPECT_TRUE(korva_kb_is_key_pressed(1));
    EXPECT_TRUE(korva_kb_is_key_pressed(0x101));
    EXPECT_FALSE(korva_kb_is_key_pressed(2));
    EXPECT_FALSE(korva_kb_is_key_pressed(0));
    EXPECT_FALSE(korva_kb_is_key_pressed(84));
    // The low byte of -1 is 255, which gives no key here either.
    EXPECT_FALSE(korva_kb_is_key_pressed(-1));

    state[SDL_SCANCODE_ESCAPE] = saved;
    EXPECT_FALSE(korva_kb_is_key_pressed(1));
}

}  // namespace
