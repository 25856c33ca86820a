/*
 * Tests for the game's object store: objects on hexes, off the map and in inventories, with their
 * order, ids, searches, copying and destruction. The fixture starts the tile and object modules on
 * a plain memory buffer before a test and shuts the objects down after it. Its helpers make
 * objects without prototypes, so the pids need no loaded data. Script calls go to a probe that
 * counts them by sid. The store, the player and egg, the current elevation, the player's prototype
 * and the palette are globals, so a test that changes one puts it back or relies on the next
 * start-up to do so.
 */
#include "object.h"

#include <functional>
#include <map>
#include <set>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "art.h"
#include "color.h"
#include "db.h"
#include "item.h"
#include "map.h"
#include "proto.h"
#include "scripts.h"
#include "tile.h"

namespace {

// Tests also place objects from one hex before this one to 49 after it, so it needs that much room
// inside the grid.
constexpr int kMiddle = 20100;
constexpr int kItemPid = 0x0000001;  // no prototype can be had: bare objects
// The part of a pid above the low 24 bits is its type: 1 here for a critter, 5 below for a misc
// object. place() builds the fid from it.
constexpr int kCritterPid = 0x1000005;
constexpr int kMiscPid = 0x5000001;

// What the script seams were asked: destroy procedures run and removals, by sid.
std::map<int, int> gDestroyProcs;
std::map<int, int> gRemovals;

// A proc of -1 reports a removal, not a procedure. Other procedures are ignored, so an entry in
// either map means that exact event happened to that sid.
void recordScriptSeam(int sid, int proc)
{
    if (proc == -1) {
        gRemovals[sid]++;
    } else if (proc == SCRIPT_PROC_DESTROY) {
        gDestroyProcs[sid]++;
    }
}

// Uses the store's single search state, so calling this in the middle of another walk ends that
// walk. The result keeps the store's own order: by hex, then by the order within the hex's list.
std::vector<Object *> findAll()
{
    std::vector<Object *> found;
    for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
        found.push_back(object);
    }
    return found;
}

class ObjectTest : public testing::Test {
protected:
    void SetUp() override
    {
        gElevation = 0;
        tileInit(nullptr, SQUARE_GRID_WIDTH, SQUARE_GRID_HEIGHT, HEX_GRID_WIDTH, HEX_GRID_HEIGHT,
            mBuffer.data(), 640, 380, 640, nullptr);
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_EQ(objectsInit(mBuffer.data(), 640, 380, 640), 0);
        gDestroyProcs.clear();
        gRemovals.clear();
        // Installed last, after the maps are emptied, so start-up cannot add to the counts.
        scriptsSetSeamProbe(recordScriptSeam);
    }

    void TearDown() override
    {
        // Taken off first, so objects freed by the shutdown are not recorded.
        scriptsSetSeamProbe(nullptr);
        objectsExit();
    }

    // A bare object placed on a hex.
    Object *place(int pid, int tile, int elevation, unsigned int flags = 0)
    {
        // The helper returns a value, which the ASSERT macros do not allow, so its checks are
        // EXPECTs and a failure does not stop the test.
        Object *object = nullptr;
        EXPECT_EQ(objectCreateWithFidPid(&object, buildFid(pidGetType(pid), 1, 0, 0, 0), pid), 0);
        // Set before the connect, because the flat flag decides where the object enters the hex's
        // list.
        object->flags |= flags;
        // A new object already sits among the store's off-map objects and has to leave them before
        // it can join a hex.
        EXPECT_EQ(_obj_disconnect(object, nullptr), 0);
        EXPECT_EQ(_obj_connect(object, tile, elevation, nullptr), 0);
        return object;
    }

    // A bare object put into the holder's inventory.
    Object *give(Object *holder, int pid, int quantity)
    {
        Object *item = nullptr;
        EXPECT_EQ(objectCreateWithFidPid(&item, buildFid(OBJ_TYPE_ITEM, 1, 0, 0, 0), pid), 0);
        // As in place(), the item leaves the off-map objects first: from here on it belongs to its
        // holder and goes when the holder is destroyed.
        EXPECT_EQ(_obj_disconnect(item, nullptr), 0);
        // The quantity is kept in the holder's inventory entry, not in the item, so one object
        // stands for the whole stack.
        EXPECT_EQ(itemAdd(holder, item, quantity), 0);
        return item;
    }

    // Sized for 1920x1080, the largest view a test sets up. A bigger view needs a bigger buffer.
    std::vector<unsigned char> mBuffer = std::vector<unsigned char>(1920 * 1080);
};

TEST_F(ObjectTest, PlayerAndEggStartOffTheMap)
{
    ASSERT_NE(gDude, nullptr);
    ASSERT_NE(gEgg, nullptr);
    EXPECT_EQ(gDude->fid, buildFid(OBJ_TYPE_CRITTER, _art_obrin_guy_num, 0, 0, 0));
    EXPECT_EQ(gDude->pid, 0x1000000);
    // The player may carry more flags than the shared mask, such as the light below, so only the
    // mask's bits are compared. The egg further down must have exactly the mask.
    EXPECT_EQ(gDude->flags & OBJECT_FLAGS_DUDE_AND_EGG, OBJECT_FLAGS_DUDE_AND_EGG);
    EXPECT_NE(gDude->flags & OBJECT_LIGHT_ON, 0u);
    EXPECT_EQ(gDude->lightDistance, 4);
    EXPECT_EQ(gDude->lightIntensity, 0x10000);
    EXPECT_EQ(gDude->tile, -1);

    EXPECT_EQ(gEgg->fid, buildFid(OBJ_TYPE_INTERFACE, 2, 0, 0, 0));
    EXPECT_EQ(gEgg->pid, -1);
    EXPECT_EQ(gEgg->flags, OBJECT_FLAGS_DUDE_AND_EGG);
    EXPECT_EQ(gEgg->tile, -1);
    EXPECT_EQ(gEgg->data.inventory.items, nullptr);
    EXPECT_NE(gEgg->id, gDude->id);
    EXPECT_NE(gEgg->id, -1);

    // Both objects exist but stand on no hex, and searches go over hexes only.
    EXPECT_TRUE(findAll().empty());
    EXPECT_EQ(objectFindById(gDude->id), nullptr);
}

TEST_F(ObjectTest, SecondStartUpIsRefusedAndChangesNothing)
{
    Object *dude = gDude;
    Object *placed = place(kItemPid, kMiddle, 0);
    // Start-up returns -1 while the store is already up. It must refuse before touching anything,
    // or the player and the placed object would be lost.
    EXPECT_EQ(objectsInit(mBuffer.data(), 640, 380, 640), -1);
    EXPECT_EQ(gDude, dude);
    EXPECT_EQ(objectFindFirst(), placed);
}

TEST_F(ObjectTest, ExitIsSafeTwice)
{
    objectsExit();
    EXPECT_EQ(gDude, nullptr);
    EXPECT_EQ(gEgg, nullptr);
    objectsExit();
    // A reset after the exit must also cope with there being no player or egg, and must not stop
    // the start-up that follows.
    objectsReset();
    ASSERT_EQ(objectsInit(mBuffer.data(), 640, 380, 640), 0);
    EXPECT_NE(gDude, nullptr);
}

// The update-area tables for the map window sizes the game runs at.
TEST_F(ObjectTest, UpdateAreaTablesCoverTheView)
{
    struct Size {
        int width;
        int height;
    };

    for (Size size : { Size { 640, 480 }, Size { 1920, 1080 } }) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        // SetUp has already started the store, and a second start-up is refused, so each size
        // begins with an exit.
        objectsExit();
        tileInit(nullptr, SQUARE_GRID_WIDTH, SQUARE_GRID_HEIGHT, HEX_GRID_WIDTH, HEX_GRID_HEIGHT,
            mBuffer.data(), size.width, size.height, size.width, nullptr);
        ASSERT_EQ(objectsInit(mBuffer.data(), size.width, size.height, size.width), 0);

        // The view plus a margin, in steps of 32 by 12 pixels, rounded down, plus one. 640x480
        // gives 1281 / 32 + 1 = 41 by 961 / 12 + 1 = 81, so 3321 entries; 1920x1080 gives 81 by
        // 131, so 10611.
        int width = (size.width + 641) / 32 + 1;
        int height = (size.height + 481) / 12 + 1;
        EXPECT_EQ(gObjectsUpdateAreaHexWidth, width);
        EXPECT_EQ(gObjectsUpdateAreaHexHeight, height);
        EXPECT_EQ(gObjectsUpdateAreaHexSize, width * height);
        // Each pass moved the centre by one hex.
        EXPECT_EQ(gCenterTile, kMiddle + 2);

        // There is one pair of tables for each parity, and both must hold to the same rules.
        for (int parity = 0; parity < 2; parity++) {
            const int *offsets = _offsetTable[parity];
            const int *order = _orderTable[parity];
            ASSERT_NE(offsets, nullptr);
            ASSERT_NE(order, nullptr);
            EXPECT_EQ(offsets[0], 0);
            // 32 pixels to the right is the direction-1 neighbour; two of them are one row down
            // and two columns nearer column 0.
            EXPECT_EQ(offsets[2] - offsets[0], HEX_GRID_WIDTH - 2);
            // As many entries as there are slots, with none repeated, makes the order table a
            // permutation: no slot of the area is left out or visited twice.
            std::vector<bool> seen(width * height);
            for (int index = 0; index < width * height; index++) {
                ASSERT_FALSE(seen[order[index]]);
                seen[order[index]] = true;
                if (index > 0) {
                    // Taken through the order table, the tile offsets never go down, so the area
                    // is walked in rising tile order. Equal offsets are allowed.
                    ASSERT_LE(offsets[order[index - 1]], offsets[order[index]]);
                }
            }
        }
        // Samples the row and column tables. 97 shares no factor with the widths 41 and 81, so the
        // samples move across the columns: at width 41, index 97 is row 2, column 15.
        for (int index = 0; index < width * height; index += 97) {
            EXPECT_EQ(_offsetDivTable[index], index / width);
            EXPECT_EQ(_offsetModTable[index], index % width);
            EXPECT_EQ(_renderTable[index], nullptr);
        }
    }
}

TEST_F(ObjectTest, GreyTablesFollowThePalette)
{
    // The tables are built from the palette at start-up, so the store has to go down and come up
    // again after the colours are changed.
    objectsExit();
    unsigned char saved[COLOR_PALETTE_SIZE];
    memcpy(saved, _cmap, sizeof(saved));
    const unsigned char colours[4][3] = { { 63, 63, 63 }, { 62, 0, 0 }, { 0, 62, 0 },
        { 0, 0, 62 } };
    for (int index = 0; index < 4; index++) {
        memcpy(&_cmap[3 * index], colours[index], 3);
    }
    ASSERT_EQ(objectsInit(mBuffer.data(), 640, 380, 640), 0);
    // Once the tables are built the palette is no longer needed here, and it is shared, so it goes
    // back before the checks.
    memcpy(_cmap, saved, sizeof(saved));

    // Entry 0 stays 0 whatever its colour; 5-bit components 31 give (r+5g+4b)/40, (3r+6g+b)/40.
    const int glass[4] = { 0, 0, 3, 3 };
    const int common[4] = { 0, 2, 4, 0 };
    for (int index = 0; index < 4; index++) {
        SCOPED_TRACE(index);
        EXPECT_EQ(_glassGrayTable[index], glass[index]);
        EXPECT_EQ(_commonGrayTable[index], common[index]);
    }
    EXPECT_NE(_wallBlendTable, nullptr);
    EXPECT_NE(_redBlendTable, nullptr);
}

// Upright X and flat Y join a hex holding flat F, upright U on elevation 0 and E on 1.
TEST_F(ObjectTest, HexListKeepsElevationThenFlatOrder)
{
    Object *upright = place(kMiscPid, kMiddle, 0);
    Object *higher = place(kMiscPid, kMiddle, 1);
    Object *flat = place(kMiscPid, kMiddle, 0, OBJECT_FLAT);
    Object *newUpright = place(kMiscPid, kMiddle, 0);
    Object *newFlat = place(kMiscPid, kMiddle, 0, OBJECT_FLAT);
    Object *lower = place(kMiscPid, kMiddle, 0);

    // A newcomer goes behind the objects of its own kind: flat before upright on elevation 0, each
    // group in order of joining, then elevation 1. The order of the calls above is mixed so that
    // plain insertion order would fail.
    std::vector<Object *> expected = { flat, newFlat, upright, newUpright, lower, higher };
    EXPECT_EQ(findAll(), expected);

    std::vector<Object *> onZero;
    for (Object *object = objectFindFirstAtLocation(0, kMiddle); object != nullptr;
         object = objectFindNextAtLocation()) {
        onZero.push_back(object);
    }
    // Drops the only object on elevation 1, leaving what a search of elevation 0 should see.
    expected.pop_back();
    EXPECT_EQ(onZero, expected);
    EXPECT_EQ(objectFindFirstAtLocation(1, kMiddle), higher);
    EXPECT_EQ(objectFindNextAtLocation(), nullptr);
    EXPECT_EQ(objectFindFirstAtLocation(2, kMiddle), nullptr);
}

// The hex's last object leaving by each way there is; what joins after goes where the order says.
TEST_F(ObjectTest, HexListOrderHoldsWhenItsLastObjectLeaves)
{
    // Objects also move to the next hex during this test, so the walk over the map is cut down to
    // the middle hex.
    auto onMiddle = [] {
        std::vector<Object *> found = findAll();
        std::erase_if(found, [](Object *object) { return object->tile != kMiddle; });
        return found;
    };

    Object *upright = place(kMiscPid, kMiddle, 0);
    Object *last = place(kMiscPid, kMiddle, 0);
    ASSERT_EQ(objectDestroy(last, nullptr), 0);
    // The hex's last object was just destroyed. The flat one must still find its place before the
    // remaining upright, not after the one that has gone.
    Object *flat = place(kMiscPid, kMiddle, 0, OBJECT_FLAT);
    EXPECT_EQ(onMiddle(), (std::vector<Object *> { flat, upright }));

    // The upright is last again, and this time it leaves for another hex.
    ASSERT_EQ(objectSetLocation(upright, kMiddle + 1, 0, nullptr), 0);
    Object *higher = place(kMiscPid, kMiddle, 1);
    Object *secondFlat = place(kMiscPid, kMiddle, 0, OBJECT_FLAT);
    EXPECT_EQ(onMiddle(), (std::vector<Object *> { flat, secondFlat, higher }));

    // Now the last object changes elevation on the same hex, then turns flat. It must end up
    // behind the two flats already there, with the next upright after it.
    ASSERT_EQ(objectSetLocation(higher, kMiddle, 0, nullptr), 0);
    ASSERT_EQ(_obj_toggle_flat(higher, nullptr), 0);
    Object *newUpright = place(kMiscPid, kMiddle, 0);
    EXPECT_EQ(onMiddle(), (std::vector<Object *> { flat, secondFlat, higher, newUpright }));

    // A map change keeps only what goes with the player.
    secondFlat->flags |= OBJECT_KEPT_ON_MAP_CHANGE;
    _obj_remove_all();
    EXPECT_EQ(onMiddle(), (std::vector<Object *> { secondFlat }));
    Object *afterChange = place(kMiscPid, kMiddle, 0);
    Object *flatAfterChange = place(kMiscPid, kMiddle, 0, OBJECT_FLAT);
    EXPECT_EQ(onMiddle(), (std::vector<Object *> { secondFlat, flatAfterChange, afterChange }));
    secondFlat->flags &= ~OBJECT_KEPT_ON_MAP_CHANGE;
    // This hex lost its only object in the map change, so joining it shows that an emptied list
    // starts afresh.
    Object *whereUprightWas = place(kMiscPid, kMiddle + 1, 0);
    EXPECT_EQ(findAll(),
        (std::vector<Object *> { secondFlat, flatAfterChange, afterChange, whereUprightWas }));
}

TEST_F(ObjectTest, SearchesSeeOnlyObjectsOnTheMap)
{
    Object *first = place(kItemPid, 10, 0);
    Object *second = place(kCritterPid, kMiddle, 1);
    // The last hex of the grid, so a search that stops one hex early would miss it.
    Object *third = place(kItemPid, HEX_GRID_SIZE - 1, 1);
    Object *offMap = nullptr;
    ASSERT_EQ(objectCreateWithFidPid(&offMap, buildFid(OBJ_TYPE_ITEM, 1, 0, 0, 0), kItemPid), 0);
    Object *held = give(second, kItemPid, 1);

    std::vector<Object *> expected = { first, second, third };
    EXPECT_EQ(findAll(), expected);
    // Asking again after the end keeps giving null and does not start over.
    EXPECT_EQ(objectFindNext(), nullptr);
    EXPECT_EQ(objectFindNext(), nullptr);

    EXPECT_EQ(objectFindFirstAtElevation(1), second);
    EXPECT_EQ(objectFindNextAtElevation(), third);
    EXPECT_EQ(objectFindNextAtElevation(), nullptr);
    EXPECT_EQ(objectFindNextAtElevation(), nullptr);
    EXPECT_EQ(objectFindFirstAtElevation(2), nullptr);
    // A tile just outside either end of the grid finds nothing; it is not an error.
    EXPECT_EQ(objectFindFirstAtLocation(0, -1), nullptr);
    EXPECT_EQ(objectFindFirstAtLocation(0, HEX_GRID_SIZE), nullptr);

    EXPECT_EQ(objectFindById(second->id), second);
    EXPECT_EQ(objectFindById(offMap->id), nullptr);
    EXPECT_EQ(objectFindById(held->id), nullptr);
    EXPECT_EQ(objectFindById(gDude->id), nullptr);
    EXPECT_EQ(objectTypedFindById(second->id, PROTO_TYPE_CRITTER), second);
    // The id exists, but its object is of another type, so the typed lookup does not return it.
    EXPECT_EQ(objectTypedFindById(second->id, PROTO_TYPE_ITEM), nullptr);
    EXPECT_EQ(objectTypedFindById(third->id, PROTO_TYPE_ITEM), third);
}

// One search state: a lookup by id in the middle of a walk restarts it.
TEST_F(ObjectTest, FindByIdOverwritesTheSearch)
{
    Object *first = place(kItemPid, 10, 0);
    Object *second = place(kItemPid, 20, 0);
    // Gives the walk something to find after the second object, so the check for a non-null result
    // below can hold.
    place(kItemPid, 30, 0);
    EXPECT_EQ(objectFindFirst(), first);
    EXPECT_EQ(objectFindById(second->id), second);
    EXPECT_NE(objectFindNext(), nullptr);
    // A lookup that fails runs through to the end of the objects, so the walk has nothing left
    // after it.
    EXPECT_EQ(objectFindById(-5), nullptr);
    EXPECT_EQ(objectFindNext(), nullptr);
}

// A new id skips those of the objects on the map, on any hex and elevation, and leaves a walk
// over the objects where it was: a loop that makes objects sees every object.
TEST_F(ObjectTest, NewIdsSkipThoseOnTheMapAndLeaveASearchAlone)
{
    Object *first = place(kItemPid, 10, 0);
    Object *middle = place(kCritterPid, kMiddle, 1);
    Object *last = place(kItemPid, HEX_GRID_SIZE - 1, 2);
    // The id the counter should give next. With last at 20, first takes 21 and middle 22, so the
    // new object must get 23.
    int next = last->id + 1;
    objectSetId(first, next);
    objectSetId(middle, next + 1);
    Object *made = nullptr;
    ASSERT_EQ(objectCreateWithFidPid(&made, buildFid(OBJ_TYPE_ITEM, 1, 0, 0, 0), kItemPid), 0);
    EXPECT_EQ(made->id, next + 2);

    std::vector<Object *> seen;
    for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
        seen.push_back(object);
        // Creating picks an id and looks for clashes on the map. Doing so inside the walk must not
        // move it, and the new objects stay off the map, so they do not turn up in it.
        ASSERT_EQ(objectCreateWithFidPid(nullptr, buildFid(OBJ_TYPE_ITEM, 1, 0, 0, 0), -1), 0);
    }
    std::vector<Object *> expected = { first, middle, last };
    EXPECT_EQ(seen, expected);
}

// The ids in use by a walk over every hex, as objectIdInUse answered before it had an index.
// Every object's id, on hexes, off the map and held at any depth, hidden kinds and those flagged
// not saved included.
std::set<int> idsByWalk()
{
    // A set, so an id shared by two objects appears once and stays in use while either of them
    // remains.
    std::set<int> ids;
    objectVisitEveryObject([&](Object *object) { ids.insert(object->id); });
    return ids;
}

// Every way an object joins, leaves or changes on the hexes, off them and in an inventory, each
// followed by a check of every id met so far (those gone included) against a walk.
TEST_F(ObjectTest, IdsInUseMatchAWalkAfterEveryChange)
{
    // Ids are added and never taken out, so an id whose object has gone is still asked about after
    // later steps.
    std::set<int> met;
    Object *a = nullptr;
    Object *b = nullptr;
    Object *c = nullptr;
    Object *held = nullptr;
    Object *copy = nullptr;
    std::string path = testing::TempDir() + "/ids_in_use.obj";
    // Goes from off the map to a hex with a single call, unlike place(), which disconnects and
    // connects.
    auto create = [&](int tile, int elevation) {
        Object *object = nullptr;
        EXPECT_EQ(objectCreateWithFidPid(&object, buildFid(OBJ_TYPE_MISC, 1, 0, 0, 0), -1), 0);
        EXPECT_EQ(objectSetLocation(object, tile, elevation, nullptr), 0);
        return object;
    };
    // The steps run in this order and share the pointers above, so each depends on what the
    // earlier ones left behind.
    const std::vector<std::pair<const char *, std::function<void()>>> steps = {
        { "create",
            [&] {
                a = create(kMiddle, 0);
                b = create(kMiddle, 1);
                c = create(HEX_GRID_SIZE - 1, 2);
                EXPECT_EQ(objectSetLocation(gDude, 10, 0, nullptr), 0);
            } },
        { "move between hexes and elevations",
            [&] {
                EXPECT_EQ(objectSetLocation(a, kMiddle + 1, 2, nullptr), 0);
                EXPECT_EQ(_obj_move(b, 10, 20, 0, nullptr), 0);
                EXPECT_EQ(_obj_toggle_flat(c, nullptr), 0);
                EXPECT_EQ(_obj_offset(c, 3, 4, nullptr), 0);
            } },
        { "pick up",
            [&] {
                held = create(kMiddle + 2, 0);
                EXPECT_EQ(_obj_disconnect(held, nullptr), 0);
                EXPECT_EQ(itemAdd(gDude, held, 1), 0);
            } },
        { "drop",
            [&] {
                // The item must leave the player again before the remove-all step: what the player
                // holds survives that call, and its id would then still be in use.
                EXPECT_EQ(itemRemove(gDude, held, 1), 0);
                EXPECT_EQ(_obj_connect(held, kMiddle + 3, 1, nullptr), 0);
            } },
        { "copy on the hex of its source", [&] { EXPECT_EQ(_obj_copy(&copy, a), 0); } },
        { "id set on a hex, then one shared by two",
            [&] {
                met.insert(a->id);
                // Two objects now share 777777. The next step gives c another id, and 777777 must
                // stay in use through a; once a is destroyed it must read as free.
                objectSetId(a, 777777);
                objectSetId(c, 777777);
            } },
        { "id set off the map",
            [&] {
                EXPECT_EQ(_obj_disconnect(c, nullptr), 0);
                // The change is made while the object is in no list, so the new id must count from
                // the moment it is connected again.
                objectSetId(c, 888888);
                EXPECT_EQ(_obj_connect(c, kMiddle - 1, 0, nullptr), 0);
            } },
        { "destroy", [&] { EXPECT_EQ(objectDestroy(a, nullptr), 0); } },
        { "save, remove all, load",
            [&] {
                XFile *stream = fileOpen(path.c_str(), "wb");
                // Inside a lambda a fatal failure leaves only the lambda; the loop still goes on
                // to the checks.
                ASSERT_NE(stream, nullptr);
                EXPECT_EQ(objectSaveAll(stream), 0);
                fileClose(stream);
                // This frees the objects that the pointers above refer to. Loading makes new ones,
                // so no later step may use those pointers.
                _obj_remove_all();
                EXPECT_EQ(idsByWalk(), std::set<int>({ gDude->id, gEgg->id }));
                stream = fileOpen(path.c_str(), "rb");
                ASSERT_NE(stream, nullptr);
                EXPECT_EQ(objectLoadAll(stream), 0);
                fileClose(stream);
            } },
        { "new ids after the load",
            [&] {
                for (int index = 0; index < 5; index++) {
                    create(kMiddle + 10 + index, 1);
                }
            } },
        { "remove all", [&] { _obj_remove_all(); } },
    };
    for (const auto &[name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        // Taken once, after the step is complete, and used both to extend the list of ids and as
        // the right answer for each.
        std::set<int> inUse = idsByWalk();
        met.insert(inUse.begin(), inUse.end());
        for (int id : met) {
            SCOPED_TRACE(id);
            EXPECT_EQ(objectIdInUse(id), inUse.count(id) != 0);
        }
    }
    remove(path.c_str());
}

// Objects made and placed one after another, among objects whose ids were set ahead of the
// counter: each gets an id no other object on the map has.
TEST_F(ObjectTest, ManyNewObjectsGetIdsNoOtherObjectOnTheMapHas)
{
    int next = scriptsNewObjectId();
    Object *ahead = place(kItemPid, kMiddle, 0);
    // Puts two ids in the path of the counter. The loop below makes 300 objects, enough to run
    // past both, so each has to be stepped over.
    objectSetId(ahead, next + 50);
    objectSetId(place(kItemPid, kMiddle, 1), next + 51);
    for (int index = 0; index < 300; index++) {
        Object *object = nullptr;
        ASSERT_EQ(objectCreateWithFidPid(&object, buildFid(OBJ_TYPE_MISC, 1, 0, 0, 0), -1), 0);
        // Spreads the objects over hexes and elevations: index 2 goes to tile 262 on elevation 2.
        ASSERT_EQ(objectSetLocation(object, (index * 131) % HEX_GRID_SIZE, index % 3, nullptr), 0);
    }
    std::set<int> ids;
    size_t count = 0;
    for (int tile = 0; tile < HEX_GRID_SIZE; tile++) {
        // Reads the hex lists directly instead of through the search calls, so the count does not
        // depend on them.
        for (ObjectListNode *node = objectGetTileList(tile); node != nullptr; node = node->next) {
            ids.insert(node->obj->id);
            count++;
        }
    }
    // 300 from the loop and the two placed ahead; the player and the egg are on no hex. As many
    // distinct ids as objects means none is shared.
    EXPECT_EQ(count, 302u);
    EXPECT_EQ(ids.size(), count);
}

TEST_F(ObjectTest, NewObjectsAreBareOffTheMap)
{
    Object *object = nullptr;
    ASSERT_EQ(objectCreateWithFidPid(&object, 0x05000001, -1), 0);
    EXPECT_EQ(object->tile, -1);
    EXPECT_EQ(object->pid, -1);
    EXPECT_EQ(object->cid, -1);
    EXPECT_EQ(object->sid, -1);
    EXPECT_EQ(object->scriptIndex, -1);
    EXPECT_EQ(object->owner, nullptr);
    EXPECT_EQ(object->flags, 0u);
    EXPECT_EQ(object->data.inventory.length, 0);
    EXPECT_EQ(object->data.inventory.items, nullptr);
    EXPECT_GT(object->id, 4);

    Object *next = nullptr;
    ASSERT_EQ(objectCreateWithFidPid(&next, 0x05000001, -1), 0);
    EXPECT_GT(next->id, object->id);
    // The out pointer may be null when the caller does not need the object.
    EXPECT_EQ(objectCreateWithFidPid(nullptr, 0x05000001, -1), 0);

    // Starts out non-null on purpose: only then does the null below show that the failed call
    // cleared it.
    Object *missing = next;
    EXPECT_EQ(objectCreateWithPid(&missing, kItemPid), -1);
    EXPECT_EQ(missing, nullptr);
}

// The player's prototype stands in for a loaded one: light, flatness and flags come from it.
TEST_F(ObjectTest, CreationTakesLightAndFlagsFromThePrototype)
{
    // The prototype is a global, so it is copied here and put back before the first check that
    // could end the test.
    CritterProto saved = gDudeProto;
    gDudeProto.lightDistance = 12;
    gDudeProto.lightIntensity = 0x8000;
    gDudeProto.flags = (int)(OBJECT_FLAT | OBJECT_NO_BLOCK | OBJECT_TRANS_RED | OBJECT_TRANS_GLASS
        | OBJECT_SHOOT_THROUGH | OBJECT_HIDDEN | OBJECT_QUEUED);
    Object *object = nullptr;
    // The player's pid, which resolves to the prototype changed above. The art id is an ordinary
    // critter's.
    int result = objectCreateWithFidPid(&object, buildFid(OBJ_TYPE_CRITTER, 1, 0, 0, 0), 0x1000000);
    gDudeProto = saved;
    ASSERT_EQ(result, 0);

    // The prototype asks for 12, but a light radius is cut to 8.
    EXPECT_EQ(object->lightDistance, 8);
    EXPECT_EQ(object->lightIntensity, 0x8000);
    // Of the two translucency flags only glass comes through, and hidden and queued are not taken
    // over. The light flag is added because the prototype gives a light.
    EXPECT_EQ(object->flags,
        OBJECT_LIGHT_ON | OBJECT_FLAT | OBJECT_NO_BLOCK | OBJECT_TRANS_GLASS
            | OBJECT_SHOOT_THROUGH);
}

TEST_F(ObjectTest, SetLightSwitchesAndCutsTheRadius)
{
    Object *object = place(kItemPid, kMiddle, 0);
    // An intensity of 0 switches the light off, which fails here because the object has none yet.
    // After the light is on, the same kind of call succeeds and clears the radius too, although 5
    // was passed.
    EXPECT_EQ(objectSetLight(object, 3, 0, nullptr), -1);
    EXPECT_EQ(objectSetLight(object, 12, 0x4000, nullptr), 0);
    EXPECT_EQ(object->lightDistance, 8);
    EXPECT_EQ(object->lightIntensity, 0x4000);
    EXPECT_NE(object->flags & OBJECT_LIGHT_ON, 0u);
    EXPECT_EQ(objectSetLight(object, 5, 0, nullptr), 0);
    EXPECT_EQ(object->lightDistance, 0);
    EXPECT_EQ(object->lightIntensity, 0);
    EXPECT_EQ(object->flags & OBJECT_LIGHT_ON, 0u);
    EXPECT_EQ(objectSetLight(nullptr, 5, 10, nullptr), -1);
}

TEST_F(ObjectTest, CopyOfAContainerCopiesItsContents)
{
    // The queued flag is set on the bag, and on the rope below, to show that a copy drops it at
    // both levels while the source keeps it.
    Object *bag = place(kItemPid, kMiddle, 0, OBJECT_QUEUED);
    bag->rotation = 3;
    Object *rope = give(bag, kItemPid + 1, 3);
    Object *pouch = give(bag, kItemPid + 2, 1);
    Object *coin = give(pouch, kItemPid + 3, 40);
    rope->flags |= OBJECT_QUEUED;
    // A made-up sid. If the copy took it over, two objects would be tied to one script.
    coin->sid = 77;

    Object *copy = nullptr;
    ASSERT_EQ(_obj_copy(&copy, bag), 0);
    ASSERT_NE(copy, bag);
    EXPECT_EQ(copy->tile, kMiddle);
    EXPECT_EQ(copy->rotation, 3);
    EXPECT_EQ(copy->flags & OBJECT_QUEUED, 0u);
    EXPECT_NE(copy->id, bag->id);
    EXPECT_EQ(objectFindById(copy->id), copy);

    // The source keeps what it had.
    ASSERT_EQ(bag->data.inventory.length, 2);
    EXPECT_EQ(bag->data.inventory.items[0].item, rope);
    EXPECT_EQ(bag->data.inventory.items[0].quantity, 3);
    EXPECT_EQ(bag->data.inventory.items[1].item, pouch);
    EXPECT_NE(bag->flags & OBJECT_QUEUED, 0u);
    EXPECT_NE(rope->flags & OBJECT_QUEUED, 0u);
    EXPECT_EQ(coin->sid, 77);

    ASSERT_EQ(copy->data.inventory.length, 2);
    const InventoryEntry *entries = copy->data.inventory.items;
    const int quantities[2] = { 3, 1 };
    // The copy must list its entries in the same order as the source, so they are compared by
    // index.
    const Object *sources[2] = { rope, pouch };
    for (int index = 0; index < 2; index++) {
        SCOPED_TRACE(index);
        Object *item = entries[index].item;
        EXPECT_NE(item, sources[index]);
        EXPECT_EQ(item->pid, sources[index]->pid);
        EXPECT_NE(item->id, sources[index]->id);
        EXPECT_EQ(entries[index].quantity, quantities[index]);
        // Held copies must point at the new bag; pointing at the old one would mix up the two
        // inventories.
        EXPECT_EQ(item->owner, copy);
        EXPECT_EQ(item->flags & OBJECT_QUEUED, 0u);
        // Held copies sit in no list.
        EXPECT_EQ(item->tile, -1);
    }
    // One level further down: contents of contents are copied as well, with their quantities.
    Object *pouchCopy = entries[1].item;
    ASSERT_EQ(pouchCopy->data.inventory.length, 1);
    Object *coinCopy = pouchCopy->data.inventory.items[0].item;
    EXPECT_EQ(pouchCopy->data.inventory.items[0].quantity, 40);
    EXPECT_NE(coinCopy, coin);
    // The script is a fresh one, and there are none yet.
    EXPECT_EQ(coinCopy->sid, -1);

    // Every object has one place: freeing everything frees each once.
    _obj_remove_all();
    EXPECT_TRUE(findAll().empty());
}

TEST_F(ObjectTest, CopyOfAnOffMapObjectStaysOffTheMap)
{
    Object *source = nullptr;
    ASSERT_EQ(objectCreateWithFidPid(&source, buildFid(OBJ_TYPE_ITEM, 1, 0, 0, 0), kItemPid), 0);
    // The copy stays among the store's off-map objects, so it is not lost although no pointer to
    // it is returned.
    EXPECT_EQ(_obj_copy(nullptr, source), 0);
    EXPECT_EQ(_obj_copy(nullptr, nullptr), -1);
    EXPECT_TRUE(findAll().empty());
}

TEST_F(ObjectTest, DestroyingAHeldBagFreesItsContents)
{
    Object *critter = place(kCritterPid, kMiddle, 0);
    Object *bag = give(critter, kItemPid, 1);
    Object *flask = give(bag, kItemPid + 1, 2);
    flask->sid = 31;
    bag->sid = 32;

    EXPECT_EQ(objectDestroy(bag, nullptr), 0);
    // The holder's entry is the caller's to take out.
    EXPECT_EQ(critter->data.inventory.length, 1);
    // Compares the pointer only. The bag has been freed and must not be read through this entry.
    EXPECT_EQ(critter->data.inventory.items[0].item, bag);
    EXPECT_EQ(gDestroyProcs[31], 1);
    EXPECT_EQ(gDestroyProcs[32], 1);
    EXPECT_EQ(gRemovals[31], 1);
    EXPECT_EQ(gRemovals[32], 1);
    EXPECT_EQ(findAll(), std::vector<Object *> { critter });
    // The entry still points at the freed bag, so it has to go before the critter does, or
    // destroying the critter would reach the bag a second time.
    critter->data.inventory.length = 0;

    // The bag was destroyed with a null rect; this call passes a real one, so both forms are run.
    Rect rect = { 5, 5, 5, 5 };
    EXPECT_EQ(objectDestroy(critter, &rect), 0);
    EXPECT_TRUE(findAll().empty());
}

TEST_F(ObjectTest, DestroyRefusesThePlayerAndNull)
{
    EXPECT_EQ(objectDestroy(nullptr, nullptr), -1);
    EXPECT_EQ(objectDestroy(gDude, nullptr), -1);
    EXPECT_EQ(objectDestroy(gEgg, nullptr), -1);
    Object *kept = place(kItemPid, 5, 0, OBJECT_KEPT_ON_MAP_CHANGE);
    // The flag alone protects an object from being destroyed, whatever its type. Once it is
    // cleared the same call works.
    EXPECT_EQ(objectDestroy(kept, nullptr), -1);
    EXPECT_EQ(findAll(), std::vector<Object *> { kept });
    kept->flags &= ~OBJECT_KEPT_ON_MAP_CHANGE;
    EXPECT_EQ(objectDestroy(kept, nullptr), 0);
}

TEST_F(ObjectTest, RemoveAllKeepsThePlayerAndTheEgg)
{
    Object *dudeItem = give(gDude, kItemPid, 2);
    // This sid must appear in neither map afterwards, since the player's belongings stay.
    dudeItem->sid = 1;
    Object *critter = place(kCritterPid, kMiddle, 0);
    critter->sid = 2;
    Object *held = give(critter, kItemPid, 1);
    held->sid = 3;
    held->flags |= OBJECT_KEPT_ON_MAP_CHANGE;  // cleared when its holder goes
    place(kItemPid, kMiddle, 0);
    // Never placed on a hex, yet the store still knows it and has to free it with the rest.
    Object *offMap = nullptr;
    ASSERT_EQ(objectCreateWithFidPid(&offMap, buildFid(OBJ_TYPE_ITEM, 1, 0, 0, 0), kItemPid), 0);
    offMap->sid = 4;
    Object *kept = place(kMiscPid, 7, 2, OBJECT_KEPT_ON_MAP_CHANGE);

    _obj_remove_all();

    EXPECT_EQ(findAll(), std::vector<Object *> { kept });
    ASSERT_EQ(gDude->data.inventory.length, 1);
    EXPECT_EQ(gDude->data.inventory.items[0].item, dudeItem);
    EXPECT_EQ(gDude->data.inventory.items[0].quantity, 2);
    EXPECT_EQ(gEgg->fid, buildFid(OBJ_TYPE_INTERFACE, 2, 0, 0, 0));
    // Whole maps are compared, so an extra sid fails as well as a missing one: sid 1 must be
    // absent, and the critter, its item and the off-map object must each go exactly once.
    const std::map<int, int> once = { { 2, 1 }, { 3, 1 }, { 4, 1 } };
    EXPECT_EQ(gDestroyProcs, once);
    EXPECT_EQ(gRemovals, once);

    // Makes it an ordinary object again before TearDown.
    kept->flags &= ~OBJECT_KEPT_ON_MAP_CHANGE;
}

// Reset leaves what a fresh start-up leaves: the player and the egg, nothing on the map.
TEST_F(ObjectTest, ResetMatchesAFreshStart)
{
    Object *dude = gDude;
    Object *egg = gEgg;
    place(kItemPid, kMiddle, 0);
    place(kCritterPid, 300, 1);
    Object *offMap = nullptr;
    ASSERT_EQ(objectCreateWithFidPid(&offMap, 0x05000001, -1), 0);

    objectsReset();
    EXPECT_EQ(gDude, dude);
    EXPECT_EQ(gEgg, egg);
    EXPECT_TRUE(findAll().empty());
    // A reset leaves the store running, unlike an exit, so a new start-up is still refused.
    EXPECT_EQ(objectsInit(mBuffer.data(), 640, 380, 640), -1);
}

TEST_F(ObjectTest, OwnerIsTheOutermostHolder)
{
    Object *critter = place(kCritterPid, kMiddle, 0);
    Object *bag = give(critter, kItemPid, 1);
    Object *knife = give(bag, kItemPid + 1, 1);
    // The search climbs through the bag to the critter, and does not stop at the direct holder.
    EXPECT_EQ(objectGetOwner(knife), critter);
    EXPECT_EQ(objectGetOwner(bag), critter);
    // An object that nobody holds has no owner; it is not reported as its own.
    EXPECT_EQ(objectGetOwner(critter), nullptr);
    EXPECT_EQ(objectGetOwner(nullptr), nullptr);
}

TEST_F(ObjectTest, ActionPredicatesWithoutPrototypes)
{
    Object *object = place(kItemPid, kMiddle, 0);
    // Only the pid is changed on the same object. These three must answer no even though there is
    // no prototype to ask.
    for (int pid : { 205, 206, 209 }) {
        object->pid = pid;
        EXPECT_EQ(_obj_action_can_use(object), 0) << pid;
    }
    object->pid = kItemPid;
    EXPECT_EQ(_obj_action_can_talk_to(object), 0);
    EXPECT_EQ(_obj_portal_is_walk_thru(object), 0);
    // A pid of type 2, for which no prototype can be found either; the answer must still be no.
    object->pid = 0x2000001;
    EXPECT_EQ(_obj_portal_is_walk_thru(object), 0);
}

TEST_F(ObjectTest, DisconnectAndConnectCheckTheirArguments)
{
    Object *object = place(kItemPid, kMiddle, 0);
    EXPECT_EQ(_obj_disconnect(object, nullptr), 0);
    EXPECT_EQ(object->tile, -1);
    // Already in no list, so a second disconnect is refused.
    EXPECT_EQ(_obj_disconnect(object, nullptr), -1);
    // Tiles run from 0 to HEX_GRID_SIZE - 1 and elevations from 0 to 2. A refused connect must
    // leave the object in no list, so that the valid call below still works.
    EXPECT_EQ(_obj_connect(object, HEX_GRID_SIZE, 0, nullptr), -1);
    EXPECT_EQ(_obj_connect(object, kMiddle, 3, nullptr), -1);
    EXPECT_EQ(_obj_connect(object, kMiddle, -1, nullptr), -1);
    EXPECT_TRUE(findAll().empty());
    ASSERT_EQ(_obj_connect(object, kMiddle, 2, nullptr), 0);
    EXPECT_EQ(findAll(), std::vector<Object *> { object });
    EXPECT_EQ(objectDestroy(object, nullptr), 0);
}

TEST_F(ObjectTest, ScrollBlockersStopTheViewCentre)
{
    int blocked = kMiddle + 5;
    place(OBJECT_PID_SCROLL_BLOCKER, blocked, 1);
    // Tile 0 never counts as blocked, even with a blocker standing on it, as the third check below
    // shows.
    place(OBJECT_PID_SCROLL_BLOCKER, 0, 0);
    // The result reads backwards from a yes or no: 0 means the hex blocks scrolling, -1 means it
    // does not.
    EXPECT_EQ(_obj_scroll_blocking_at(blocked, 1), 0);
    EXPECT_EQ(_obj_scroll_blocking_at(blocked, 0), -1);
    EXPECT_EQ(_obj_scroll_blocking_at(0, 0), -1);
    EXPECT_EQ(_obj_scroll_blocking_at(HEX_GRID_SIZE, 0), -1);

    gElevation = 0;
    // The blocker stands on elevation 1, so it does not hinder the view while elevation 0 is
    // shown.
    EXPECT_EQ(tileSetCenter(blocked, 0), 0);
    ASSERT_EQ(tileSetCenter(kMiddle, 0), 0);
    gElevation = 1;
    EXPECT_EQ(tileSetCenter(blocked, 0), -1);
    EXPECT_EQ(gCenterTile, kMiddle);
    EXPECT_EQ(tileSetCenter(blocked, TILE_SET_CENTER_IGNORE_SCROLL_RESTRICTIONS), 0);
    // Back to the middle, so that the next call really has to move the centre onto the blocked
    // hex.
    ASSERT_EQ(tileSetCenter(kMiddle, 0), 0);
    tileScrollBlockingDisable();
    EXPECT_EQ(tileSetCenter(blocked, 0), 0);
    // The switch is global and would otherwise stay off for later tests.
    tileScrollBlockingEnable();
    gElevation = 0;
}

// Create, copy and destroy in cycles: the sanitizer build checks for leaks at exit.
TEST_F(ObjectTest, CreateCopyDestroyCyclesLeakNothing)
{
    for (int cycle = 0; cycle < 50; cycle++) {
        Object *bag = place(kItemPid, kMiddle + cycle, cycle % 3);
        for (int index = 0; index < 12; index++) {
            // Twelve entries with a different pid each, so that the inventory has to grow as they
            // are added.
            give(bag, kItemPid + index, index + 1);
        }
        Object *copy = nullptr;
        ASSERT_EQ(_obj_copy(&copy, bag), 0);
        Object *held = nullptr;
        // A copy lands on the hex of its source, so it has to be disconnected before it can be put
        // into the other bag.
        ASSERT_EQ(_obj_copy(&held, copy), 0);
        ASSERT_EQ(_obj_disconnect(held, nullptr), 0);
        ASSERT_EQ(itemAdd(copy, held, 1), 0);
        EXPECT_EQ(objectDestroy(bag, nullptr), 0);
        // Odd cycles leave the copy on the map with the nested copy inside it. The 25 left over
        // are freed by the remove-all below, so both ways of freeing are covered.
        if (cycle % 2 == 0) {
            EXPECT_EQ(objectDestroy(copy, nullptr), 0);
        }
    }
    _obj_remove_all();
    EXPECT_TRUE(findAll().empty());
}

}  // namespace
