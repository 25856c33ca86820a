/*
 * Sends map object records through the load and the save and checks that sound ones come back
 * unchanged and that damaged ones are refused with a log line. Tests describe records as fixture
 * values, turn them into bytes and load them from a temporary file; they then find the objects by
 * hex and often save them again to compare the bytes. How a record loads depends on shared
 * settings, namely the map header's flags, the violence level and the mapper's repair mode, so
 * these must be set before the load. Tests that load block after block empty the store in between.
 * The player goes through a separate pair of functions, with the view centre written as the last
 * word after the record.
 */
#include <functional>
#include <limits.h>
#include <stdint.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "art.h"
#include "combat.h"
#include "combat_ai.h"
#include "db.h"
#include "debug_capture.h"
#include "item.h"
#include "map_world_fixture.h"
#include "object.h"
#include "objects_writer.h"

namespace {

constexpr int kMiddle = 20100;
// The literal does not fit an int, hence the cast; as an int it is negative.
constexpr int kUnset = (int)0xCCCCCCCC;
constexpr int kAmmoPid = 0x0000099;
constexpr int kMagazine = 6;
constexpr int kCharges = 5;
// The highest art index an exit grid reaches in these tests: 32 moved on by 16.
constexpr int kGridArtLast = 48;

// Where two byte images first differ, for readable failures; -1 when equal.
long firstDifference(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b)
{
    // Compares the common part first. If that is equal but the lengths differ, the shorter length
    // is the answer: 16 bytes against the same 16 and 4 more give 16.
    size_t length = a.size() < b.size() ? a.size() : b.size();
    for (size_t index = 0; index < length; index++) {
        if (a[index] != b[index]) {
            return (long)index;
        }
    }
    return a.size() == b.size() ? -1 : (long)length;
}

uint32_t wordAt(const std::vector<unsigned char> &bytes, size_t offset)
{
    // The most significant byte comes first. The cast comes before the shift because a byte of
    // 0x80 or more moved up by 24 bits would not fit an int. The caller has to make sure that four
    // bytes exist at offset.
    return ((uint32_t)bytes[offset] << 24) | ((uint32_t)bytes[offset + 1] << 16)
        | ((uint32_t)bytes[offset + 2] << 8) | bytes[offset + 3];
}

// Sets up the art and prototypes that records need in order to load, and offers builders for
// records and helpers that pass them through files. The builders return plain values, so a test
// can spoil any field before the bytes are made.
class ObjectRecordsTest : public MapWorldFixture {
protected:
    // Art and prototypes are added before start, so they are in place when the world comes up.
    void SetUp() override
    {
        MapWorldFixture::SetUp();
        FrmFrame frame = frmPatternFrame(4, 4);
        mItemArt = addArt(OBJ_TYPE_ITEM, frame);
        mMissingItemArt = addMissingArt(OBJ_TYPE_ITEM);
        mSceneryArt = addArt(OBJ_TYPE_SCENERY, frame);
        // Word 14 of the weapon prototype is its ammunition pid and word 15 its magazine size. A
        // weapon loaded from a fresh map is filled from these two.
        std::vector<int> weapon(16);
        weapon[14] = kAmmoPid;
        weapon[15] = kMagazine;
        mWeaponPid = addProto(PROTO_TYPE_ITEM, subtypeProto(ITEM_TYPE_WEAPON, weapon));
        mContainerPid = addProto(PROTO_TYPE_ITEM, subtypeProto(ITEM_TYPE_CONTAINER));
        mMiscPid = addProto(PROTO_TYPE_ITEM, subtypeProto(ITEM_TYPE_MISC, { 0, 0, kCharges }));
        // The same prototype with an unusable charge count, for the case where a fresh map finds
        // no proper value to take.
        mBadMiscPid = addProto(PROTO_TYPE_ITEM, subtypeProto(ITEM_TYPE_MISC, { 0, 0, kUnset }));
        mDoorPid = addProto(PROTO_TYPE_SCENERY, subtypeProto(SCENERY_TYPE_DOOR));
        mCritterPid = addProto(PROTO_TYPE_CRITTER, ProFixture());
        mCritterArt = addCritterArt(frame);
        // Art for every animation a test gives the critter, and for every grid index, so that
        // only what a test leaves without art is refused.
        for (int animation = 1; animation <= 66; animation++) {
            char first;
            char second;
            // An animation without a pair of letters gets no file. The range ends at 66 because
            // that is the highest animation the violence tests use.
            if (_art_get_code(animation, 0, &first, &second) == 0) {
                mDir.write("art/critters/c" + std::to_string(mCritterArt) + first + second + ".frm",
                    frmBuild(frmSingleDirection({ frame })).bytes);
            }
        }
        // addArt returns the index it has just added, so the loop needs no body: it stops once
        // index 48 exists.
        while (addArt(OBJ_TYPE_MISC, frame) < kGridArtLast) { }
        start(mBuffer.data(), 640, 380);
        // Gives the player art that exists; a save of his record fails when his art is missing.
        gDude->fid = buildFid(OBJ_TYPE_CRITTER, mCritterArt, 0, 0, 0);
    }

    // The default hex of -1 suits an object held in an inventory; one that lies on the map gets
    // its hex here.
    ObjectRecordFixture item(int pid, std::vector<int> typeWords, int tile = -1)
    {
        ObjectRecordFixture record;
        record.id = mNextId++;
        record.tile = tile;
        record.pid = pid;
        record.fid = buildFid(OBJ_TYPE_ITEM, mItemArt, 0, 0, 0);
        // The first type word becomes the item's updated_flags; the words after it depend on the
        // item type.
        record.typeWords = typeWords;
        return record;
    }

    ObjectRecordFixture weapon(int rounds, int ammoPid, int tile = -1)
    {
        // After the flags word come the rounds loaded and the pid of the ammunition.
        return item(mWeaponPid, { 0, rounds, ammoPid }, tile);
    }

    ObjectRecordFixture critter(int tile, int whoHitMe = -1)
    {
        ObjectRecordFixture record;
        record.id = mNextId++;
        record.tile = tile;
        record.pid = mCritterPid;
        record.fid = buildFid(OBJ_TYPE_CRITTER, mCritterArt, 0, 0, 0);
        // Critters built here share combat id 3 unless a test changes it, which the attacker test
        // does for the two critters it wants found.
        record.cid = 3;
        // Eleven words. The eighth is the combat id of the attacker, with -1 for none, and the
        // ninth the hit points, 30.
        record.typeWords = { 0, 0, 0, 5, 0, 1, 2, whoHitMe, 30, 0, 0 };
        return record;
    }

    ObjectRecordFixture exitGrid(int tile, int destinationMap, int artIndex)
    {
        ObjectRecordFixture record;
        record.id = mNextId++;
        record.tile = tile;
        record.pid = OBJECT_PID_EXIT_GRID_FIRST;
        record.fid = buildFid(OBJ_TYPE_MISC, artIndex, 0, 0, 0);
        record.flags = OBJECT_FLAT;
        // The second word is the destination map and the third the destination hex, 12345.
        record.typeWords = { 0, destinationMap, 12345, 1, 2 };
        return record;
    }

    // A door, a container with a weapon and a bag holding a misc item, a critter, an exit grid.
    std::vector<ObjectRecordFixture> sampleMap()
    {
        ObjectRecordFixture door;
        door.id = mNextId++;
        door.tile = kMiddle;
        door.pid = mDoorPid;
        door.fid = buildFid(OBJ_TYPE_SCENERY, mSceneryArt, 0, 0, 0);
        door.rotation = 3;
        door.lightDistance = 2;
        door.lightIntensity = 0x8000;
        // With this flag the light has to be spread again on load, which the round trip test reads
        // back from the hex.
        door.flags = OBJECT_LIGHT_ON;
        door.typeWords = { 0, 1 };

        // Held objects take their holder's elevation when loaded.
        ObjectRecordFixture cell = item(mMiscPid, { 0, kCharges });
        // Written as the elevation the load will give it; with 0 here the bytes saved later would
        // differ from these records.
        cell.elevation = 1;
        ObjectRecordFixture bag = item(mContainerPid, { 0 });
        bag.elevation = 1;
        bag.contents = { cell };
        ObjectRecordFixture knife = weapon(4, kAmmoPid);
        knife.elevation = 1;
        ObjectRecordFixture box = item(mContainerPid, { 0x2000000 }, kMiddle + 1);
        box.elevation = 1;
        box.contents = { knife, bag };
        // Quantities go by entry: two of the weapon and one bag.
        box.quantities = { 2, 1 };

        ObjectRecordFixture grid = exitGrid(kMiddle + 200, 7, 40);
        grid.elevation = 2;
        // Listed in the order the save writes: elevation 0 by hex, then elevation 1, then 2. The
        // byte comparison depends on it, and the door must stay at index 1.
        return { critter(kMiddle - 1), door, box, grid };
    }

    std::string writeFile(const std::string &name, const std::vector<unsigned char> &bytes)
    {
        return mDir.write(name, bytes);
    }

    // Loads the file's block into the store; the result of objectLoadAll.
    int loadBlock(const std::vector<unsigned char> &bytes)
    {
        XFile *stream = fileOpen(writeFile("in.obj", bytes).c_str(), "rb");
        EXPECT_NE(stream, nullptr);
        int rc = objectLoadAll(stream);
        // The stream is closed whether or not the load was refused, so the result is kept until
        // then.
        fileClose(stream);
        return rc;
    }

    // Checks the save's result itself and returns the file's bytes even when the save was expected
    // to fail. Bytes from a failed save are not a block to load.
    std::vector<unsigned char> saveBlock(int expected = 0)
    {
        std::string path = mDir.file("out.obj");
        XFile *stream = fileOpen(path.c_str(), "wb");
        EXPECT_NE(stream, nullptr);
        EXPECT_EQ(objectSaveAll(stream), expected);
        fileClose(stream);
        return readFileBytes(path);
    }

    std::vector<Object *> objectsAt(int tile, int elevation)
    {
        std::vector<Object *> found;
        // The search keeps its place outside this function, as the call for the next object takes
        // no arguments. All objects are therefore collected before a test touches the store. The
        // search takes the elevation before the hex, the reverse of this helper.
        for (Object *object = objectFindFirstAtLocation(elevation, tile); object != nullptr;
             object = objectFindNextAtLocation()) {
            found.push_back(object);
        }
        return found;
    }

    // A count other than one fails the test but does not end it: the first object is returned, or
    // null when the hex is empty.
    Object *onlyObjectAt(int tile, int elevation)
    {
        std::vector<Object *> found = objectsAt(tile, elevation);
        EXPECT_EQ(found.size(), 1u) << "hex " << tile;
        return found.empty() ? nullptr : found[0];
    }

    // start receives a raw pointer to this memory along with the size 640 by 380, so it must stay
    // that large and must not be resized while the world is up.
    std::vector<unsigned char> mBuffer = std::vector<unsigned char>(640 * 380);
    // Counts up as records are built, so the records of one test have different ids and a log line
    // can be matched to one of them.
    int mNextId = 100;
    int mItemArt = 0;
    int mMissingItemArt = 0;
    int mSceneryArt = 0;
    int mWeaponPid = 0;
    int mContainerPid = 0;
    int mMiscPid = 0;
    int mBadMiscPid = 0;
    int mDoorPid = 0;
    int mCritterPid = 0;
    int mCritterArt = 0;
};

// Loads the sample map, checks fields at each depth of nesting, then saves and expects the same
// bytes as the records give.
TEST_F(ObjectRecordsTest, BlockReadsBackAndWritesTheSameBytes)
{
    std::vector<ObjectRecordFixture> records = sampleMap();
    ASSERT_EQ(loadBlock(objectsBlockBytes(records)), 0);

    Object *door = onlyObjectAt(kMiddle, 0);
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->pid, mDoorPid);
    EXPECT_EQ(door->rotation, 3);
    EXPECT_EQ(door->data.scenery.doorFlags, 1);
    EXPECT_EQ(door->lightIntensity, 0x8000);
    // The light was spread again after the load.
    EXPECT_GT(lightGetTileIntensity(0, kMiddle), LIGHT_TILE_INTENSITY_RESET);

    Object *box = onlyObjectAt(kMiddle + 1, 1);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->data.inventory.length, 2);
    // The flags word comes back with its value instead of being reset on load.
    EXPECT_EQ(box->data.item.updated_flags, 0x2000000);
    InventoryEntry *entries = box->data.inventory.items;
    EXPECT_EQ(entries[0].quantity, 2);
    EXPECT_EQ(entries[0].item->pid, mWeaponPid);
    EXPECT_EQ(entries[0].item->data.item.ammoQuantity, 4);
    EXPECT_EQ(entries[0].item->owner, box);
    EXPECT_EQ(entries[0].item->elevation, 1);
    Object *bag = entries[1].item;
    ASSERT_EQ(bag->data.inventory.length, 1);
    EXPECT_EQ(bag->data.inventory.items[0].item->owner, bag);
    EXPECT_EQ(bag->data.inventory.items[0].item->data.item.charges, kCharges);
    // The direct owner is the bag, as checked above, while objectGetOwner climbs to the outermost
    // holder, the box.
    EXPECT_EQ(objectGetOwner(bag->data.inventory.items[0].item), box);

    Object *critterObject = onlyObjectAt(kMiddle - 1, 0);
    ASSERT_NE(critterObject, nullptr);
    EXPECT_EQ(critterObject->data.critter.hitPoints, 30);
    Object *grid = onlyObjectAt(kMiddle + 200, 2);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->data.misc.destinationTile, 12345);

    // The art list holds each top-level FID.
    EXPECT_EQ(gObjectFidsLength, 4);

    // An object off the map is never written.
    Object *offMap = nullptr;
    // Created after the load and never given a hex. The comparison below fails if the save writes
    // it.
    ASSERT_EQ(objectCreateWithFidPid(&offMap, buildFid(OBJ_TYPE_ITEM, mItemArt, 0, 0, 0), -1), 0);
    // An object on a hex holds the screen place a draw of the view gives it, not the one read.
    for (ObjectRecordFixture &record : records) {
        // The loop variable is a reference, so the new screen position lands in the records that
        // are turned into bytes below.
        Rect rect;
        objectGetRect(onlyObjectAt(record.tile, record.elevation), &rect);
        record.sx = rect.left;
        record.sy = rect.top;
    }
    // Makes sure the positions above were really worked out; with zeros all round the comparison
    // would show nothing about them.
    EXPECT_NE(records[1].sx, 0);
    EXPECT_EQ(firstDifference(saveBlock(), objectsBlockBytes(records)), -1);
}

// Combat ids mean something only in the fight that gave them: outside one the word says none.
TEST_F(ObjectRecordsTest, CritterWritesItsAttackersCidInCombatAndKeepsThePointer)
{
    ASSERT_EQ(loadBlock(objectsBlockBytes({ critter(kMiddle) })), 0);
    Object *critterObject = onlyObjectAt(kMiddle, 0);
    ASSERT_NE(critterObject, nullptr);

    struct Case {
        bool inCombat;
        Object *whoHitMe;
        int written;
    };

    // The number expected in the file when the player is the attacker and combat is on.
    gDude->cid = 7;
    // The last case holds a pointer made from -1. It must be written as -1 without being followed,
    // although combat is on.
    const Case cases[] = { { true, gDude, 7 }, { false, gDude, -1 }, { true, nullptr, -1 },
        { true, (Object *)(intptr_t)-1, -1 } };
    for (const Case &test : cases) {
        SCOPED_TRACE(testing::Message() << test.inCombat << " " << test.written);
        // The two values differ in the lowest bit alone, which says whether combat is running.
        gCombatState = test.inCombat ? 0x03 : 0x02;
        critterObject->data.critter.whoHitMe = test.whoHitMe;
        std::vector<unsigned char> bytes = saveBlock();
        // total, count 0, then the record: 18 words, 3 inventory words, then word 8 of 11.
        ASSERT_GE(bytes.size(), 8u + 4 * (18 + 3 + 8));
        // 8 bytes and 28 words put the attacker's id at byte 120.
        EXPECT_EQ((int)wordAt(bytes, 8 + 4 * (18 + 3 + 7)), test.written);
        // Writing the id must not replace the pointer in the live object.
        EXPECT_EQ(critterObject->data.critter.whoHitMe, test.whoHitMe);
    }
    // The combat state and the player's combat id outlive this loop, so both are put back.
    gCombatState = 0x02;
    gDude->cid = -1;
}

// A crafted file's attacker word names a combat id: one no critter carries becomes none, never a
// pointer that the next save or team change would follow.
TEST_F(ObjectRecordsTest, LoadedAttackerIdsBecomeCrittersOrNone)
{
    // The critter that id 5 must lead to. No record carries id 1, the attacker named by the
    // crafted one.
    ObjectRecordFixture attacker = critter(kMiddle + 1);
    attacker.cid = 5;
    // Combat id 0 is a critter like any other, not none.
    ObjectRecordFixture first = critter(kMiddle + 4);
    first.cid = 0;
    // The critter hit by id 5 stands before its attacker in the block, so the ids can be matched
    // to critters only after the whole block has been read.
    ASSERT_EQ(loadBlock(objectsBlockBytes({ critter(kMiddle, 1), critter(kMiddle + 2, 5),
                  critter(kMiddle + 3), attacker, first, critter(kMiddle + 5, 0) })),
        0);
    // Turns the ids that were read into pointers, or null where no critter has the id. It has to
    // run after the load and before anything follows whoHitMe.
    objectResolveAttackerIds();
    Object *crafted = onlyObjectAt(kMiddle, 0);
    Object *hit = onlyObjectAt(kMiddle + 2, 0);
    Object *none = onlyObjectAt(kMiddle + 3, 0);
    Object *hitByFirst = onlyObjectAt(kMiddle + 5, 0);
    ASSERT_NE(crafted, nullptr);
    ASSERT_NE(hit, nullptr);
    ASSERT_NE(none, nullptr);
    ASSERT_NE(hitByFirst, nullptr);
    EXPECT_EQ(crafted->data.critter.whoHitMe, nullptr);
    EXPECT_EQ(hit->data.critter.whoHitMe, onlyObjectAt(kMiddle + 1, 0));
    EXPECT_EQ(none->data.critter.whoHitMe, nullptr);
    EXPECT_EQ(hitByFirst->data.critter.whoHitMe, onlyObjectAt(kMiddle + 4, 0));

    // What followed the fake pointer before: a team change and the next save.
    EXPECT_EQ(critterSetTeam(crafted, 4), 0);
    EXPECT_EQ(critterSetTeam(hit, 4), 0);
    saveBlock();
}

TEST_F(ObjectRecordsTest, CountsAreWrittenPerElevation)
{
    // All three objects are on elevation 1, so the counts around them are 0 and each word can be
    // told from its neighbours.
    std::vector<ObjectRecordFixture> objects;
    for (int index = 0; index < 3; index++) {
        ObjectRecordFixture record = weapon(1, kAmmoPid, kMiddle + index);
        record.elevation = 1;
        objects.push_back(record);
    }
    ASSERT_EQ(loadBlock(objectsBlockBytes(objects)), 0);

    std::vector<unsigned char> bytes = saveBlock();
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(wordAt(bytes, 0), 3u);
    EXPECT_EQ(wordAt(bytes, 4), 0u);
    // The total of 3 comes first, then a count for each elevation followed by its records.
    // Elevation 0 has none, so elevation 1's count of 3 follows at byte 8, and elevation 2's 0
    // ends the block.
    EXPECT_EQ(wordAt(bytes, 8), 3u);
    EXPECT_EQ(wordAt(bytes, bytes.size() - 4), 0u);
}

TEST_F(ObjectRecordsTest, EmptyMapWritesFourZeroWords)
{
    std::vector<unsigned char> bytes = saveBlock();
    // The total and one count for each of the three elevations: 4 words of 4 bytes.
    EXPECT_EQ(bytes, std::vector<unsigned char>(16, 0));

    ASSERT_EQ(loadBlock(bytes), 0);
    EXPECT_EQ(gObjectFids, nullptr);
    EXPECT_EQ(gObjectFidsLength, 0);
    // The warm-up has to accept that there is no list at all.
    _obj_preload_art_cache(0);
    EXPECT_EQ(gObjectFids, nullptr);
}

// An outline is a passing display state. It is dropped for an object on the map and for one held
// in a container alike.
TEST_F(ObjectRecordsTest, SavedOutlineLoadsAsNone)
{
    ObjectRecordFixture record = weapon(1, kAmmoPid, kMiddle);
    record.outline = 0x40000004;
    ObjectRecordFixture held = weapon(1, kAmmoPid);
    held.outline = 2;
    ObjectRecordFixture box = item(mContainerPid, { 0 }, kMiddle + 2);
    box.contents = { held };
    ASSERT_EQ(loadBlock(objectsBlockBytes({ record, box })), 0);
    EXPECT_EQ(onlyObjectAt(kMiddle, 0)->outline, 0u);
    EXPECT_EQ(onlyObjectAt(kMiddle + 2, 0)->data.inventory.items[0].item->outline, 0u);
}

// Whether MAP_SAVED is set decides who is right about a weapon: the prototype on a fresh map, the
// record in a saved one.
TEST_F(ObjectRecordsTest, FreshMapFillsWeaponsAndSavedCopyKeepsTheCounts)
{
    struct Case {
        int flags;
        int ammoPid;
        int loadedRounds;
        int loadedAmmoPid;
    };

    // On a fresh map the 2 rounds in the record give way to the full magazine of 6, and an
    // ammunition pid of kUnset or -1 is replaced while 0x55 is kept. A saved map keeps both words,
    // even kUnset.
    const Case cases[] = {
        { 0, kUnset, kMagazine, kAmmoPid },
        { 0, -1, kMagazine, kAmmoPid },
        { 0, 0x55, kMagazine, 0x55 },
        { MAP_SAVED, kUnset, 2, kUnset },
        { MAP_SAVED, 0x55, 2, 0x55 },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(testing::Message() << test.flags << " " << test.ammoPid);
        // Read during the load, so it has to be set first.
        gMapHeader.flags = test.flags;
        ObjectRecordFixture box = item(mContainerPid, { 0 }, kMiddle);
        box.contents = { weapon(2, test.ammoPid) };
        ASSERT_EQ(loadBlock(objectsBlockBytes({ weapon(2, test.ammoPid, kMiddle + 1), box })), 0);
        // The same weapon once on the map and once inside a box, as both ways of loading must
        // apply the rule.
        for (Object *loaded : { onlyObjectAt(kMiddle + 1, 0),
                 onlyObjectAt(kMiddle, 0)->data.inventory.items[0].item }) {
            EXPECT_EQ(loaded->data.item.ammoQuantity, test.loadedRounds);
            EXPECT_EQ(loaded->data.item.ammoTypePid, test.loadedAmmoPid);
        }
        _obj_remove_all();
    }
}

TEST_F(ObjectRecordsTest, FreshMapTakesMiscChargesFromThePrototype)
{
    struct Case {
        bool badPrototype;
        int charges;
        int loaded;
        bool logged;
    };

    // The record's own charges do not matter on a fresh map: 9 loads as 5. When the prototype has
    // no usable count the item gets 0 and a log line.
    const Case cases[] = {
        { false, kUnset, kCharges, false },
        { false, 9, kCharges, false },
        { false, kCharges, kCharges, false },
        { true, kUnset, 0, true },
    };
    gMapHeader.flags = 0;
    for (const Case &test : cases) {
        SCOPED_TRACE(testing::Message() << test.charges << " " << test.badPrototype);
        // A new capture for each case, so a line logged by one cannot answer for another.
        DebugCapture capture;
        ASSERT_EQ(loadBlock(objectsBlockBytes({ item(
                      test.badPrototype ? mBadMiscPid : mMiscPid, { 0, test.charges }, kMiddle) })),
            0);
        EXPECT_EQ(onlyObjectAt(kMiddle, 0)->data.item.charges, test.loaded);
        EXPECT_EQ(capture.contains("charges incorrect!"), test.logged);
        _obj_remove_all();
    }
}

// A map's own file gives a grid out to the world map the world art, 16 on; a saved copy holds
// that art already and keeps it however often it is saved and loaded.
TEST_F(ObjectRecordsTest, ExitGridToTheWorldMapTakesTheWorldArt)
{
    struct Case {
        int flags;
        int destinationMap;
        int artIndex;
        int loadedIndex;
    };

    // Destinations 0 and -2 lead to the world map. Index 5 becomes 21 and index 32 becomes 48,
    // while 33 is past the range that moves and destination 4 leaves the art alone.
    const Case cases[] = {
        { 0, -2, 5, 21 },
        { 0, 0, 32, 48 },
        { 0, -2, 33, 33 },
        { 0, 4, 5, 5 },
        { MAP_SAVED, 0, 0, 0 },
        { MAP_SAVED, -2, 16, 16 },
        { MAP_SAVED, 0, 32, 32 },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(
            testing::Message() << test.flags << " " << test.destinationMap << " " << test.artIndex);
        gMapHeader.flags = test.flags;
        ASSERT_EQ(
            loadBlock(objectsBlockBytes({ exitGrid(kMiddle, test.destinationMap, test.artIndex) })),
            0);
        int loaded = buildFid(OBJ_TYPE_MISC, test.loadedIndex, 0, 0, 0);
        EXPECT_EQ(onlyObjectAt(kMiddle, 0)->fid, loaded);

        // From here on the blocks are saved copies. Without the flag, index 21 would be moved on
        // again to 37.
        gMapHeader.flags = MAP_SAVED;
        // Two rounds, so that a shift which builds up from one save to the next would show.
        for (int round = 0; round < 2; round++) {
            std::vector<unsigned char> saved = saveBlock();
            _obj_remove_all();
            ASSERT_EQ(loadBlock(saved), 0);
            EXPECT_EQ(onlyObjectAt(kMiddle, 0)->fid, loaded) << "saved copy, round " << round;
        }
        _obj_remove_all();
    }
}

TEST_F(ObjectRecordsTest, ViolenceLevelReplacesBloodyAnimations)
{
    struct Case {
        int level;
        int animation;
        int result;
    };

    // Bloody animations become 49, except 62 at level 1, which becomes 48. The other rows keep
    // their animation at the level given.
    const Case cases[] = {
        { 1, 62, 48 },
        { 1, 60, 49 },
        { 1, 51, 49 },
        { 1, 63, 63 },
        { 1, 61, 49 },
        { 2, 60, 60 },
        { 2, 56, 49 },
        { 0, 63, 49 },
        { 3, 60, 60 },
        { 3, 66, 49 },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(testing::Message() << test.level << " " << test.animation);
        settings.preferences.violence_level = test.level;
        int fid = buildFid(OBJ_TYPE_CRITTER, 3, test.animation, 2, 0);
        _obj_fix_violence_settings(&fid);
        // Compares the whole FID, so the art index and the value 2 beside the animation have to
        // survive the change.
        EXPECT_EQ(fid, buildFid(OBJ_TYPE_CRITTER, 3, test.result, 2, 0));

        // Loaded critters, top-level, follow the same rule.
        ObjectRecordFixture record = critter(kMiddle);
        // Uses the art index that has files for these animations, as a critter without art would
        // be dropped by the load.
        record.fid = buildFid(OBJ_TYPE_CRITTER, mCritterArt, test.animation, 2, 0);
        ASSERT_EQ(loadBlock(objectsBlockBytes({ record })), 0);
        EXPECT_EQ(onlyObjectAt(kMiddle, 0)->fid,
            buildFid(OBJ_TYPE_CRITTER, mCritterArt, test.result, 2, 0));
        _obj_remove_all();
    }

    // Animation 62 lies inside the range replaced at level 0, so the item keeps its FID because of
    // its type alone.
    int itemFid = buildFid(OBJ_TYPE_ITEM, 3, 62, 0, 0);
    settings.preferences.violence_level = 0;
    _obj_fix_violence_settings(&itemFid);
    EXPECT_EQ(itemFid, buildFid(OBJ_TYPE_ITEM, 3, 62, 0, 0));
}

// The edges of each level's range: the first animation replaced (51), the one before it (50),
// and each level's last replaced one with the one after it.
TEST_F(ObjectRecordsTest, ViolenceLevelRangesAtTheirEdges)
{
    struct Case {
        int level;
        int animation;
        int result;
    };

    // Level 0 replaces 51 to 63, level 1 stops at 62 and level 2 at 56. At level 3 both 51 and 65
    // stay and 66 is replaced.
    const Case cases[] = {
        { 0, 50, 50 },
        { 0, 51, 49 },
        { 0, 63, 49 },
        { 0, 64, 64 },
        { 1, 50, 50 },
        { 1, 51, 49 },
        { 1, 62, 48 },
        { 1, 63, 63 },
        { 2, 50, 50 },
        { 2, 51, 49 },
        { 2, 56, 49 },
        { 2, 57, 57 },
        { 3, 51, 51 },
        { 3, 65, 65 },
        { 3, 66, 49 },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(testing::Message() << test.level << " " << test.animation);
        settings.preferences.violence_level = test.level;
        int fid = buildFid(OBJ_TYPE_CRITTER, 3, test.animation, 2, 1);
        _obj_fix_violence_settings(&fid);
        EXPECT_EQ(fid, buildFid(OBJ_TYPE_CRITTER, 3, test.result, 2, 1));
    }
}

// One rule for an inventory entry, kept by the write and by every load: an entry marked not saved
// (which the writer cannot leave out, as the length counts it) and a quantity below 1 are refused,
// or a game could load that every later save refuses, or that frees an object twice.
TEST_F(ObjectRecordsTest, RefusedInventoryEntriesAreRefusedByTheWriteAndTheLoad)
{
    // The flags go on the held item and the quantity on its entry. Each row breaks one of the two
    // and leaves the other valid, so the log line names the right cause.
    const struct {
        const char *name;
        unsigned int flags;
        int quantity;
        const char *logged;
    } cases[] = {
        { "marked not saved", OBJECT_NOT_SAVED, 1, "an inventory entry marked not saved" },
        { "quantity 0", 0, 0, "an inventory entry of quantity 0" },
        { "quantity -5", 0, -5, "an inventory entry of quantity -5" },
        { "quantity INT_MIN", 0, INT_MIN, "an inventory entry of quantity -2147483648" },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRecordFixture box = item(mContainerPid, { 0 }, kMiddle);
        box.contents = { weapon(1, kAmmoPid) };
        // The box is loaded while still sound and broken in memory afterwards, because the load
        // would refuse it in its broken form.
        ASSERT_EQ(loadBlock(objectsBlockBytes({ box })), 0);
        InventoryEntry *entry = &(onlyObjectAt(kMiddle, 0)->data.inventory.items[0]);
        entry->item->flags |= c.flags;
        entry->quantity = c.quantity;
        {
            // Lives in a block of its own so that the line logged by the save is not found again
            // when the load is checked.
            DebugCapture capture;
            saveBlock(-1);
            EXPECT_TRUE(capture.contains(c.logged)) << capture.text();
        }
        _obj_remove_all();

        ObjectRecordFixture refused = weapon(1, kAmmoPid);
        refused.flags = c.flags;
        ObjectRecordFixture bag = item(mContainerPid, { 0 });
        bag.contents = { refused };
        bag.quantities = { c.quantity };

        // The bad entry is tried directly in a map object and one level deeper. In the second
        // holder it comes after a sound entry, when part of the box has already been read.
        const struct {
            const char *name;
            std::vector<ObjectRecordFixture> contents;
            std::vector<int> quantities;
        } holders[] = {
            { "on the map", { refused }, { c.quantity } },
            { "in a bag", { weapon(2, kAmmoPid), bag }, { 1, 1 } },
        };

        // The mapper's repair mode included.
        for (bool repair : { false, true }) {
            settings.mapper.fix_map_inventory = repair;
            for (const auto &holder : holders) {
                SCOPED_TRACE(testing::Message() << holder.name << (repair ? ", repair" : ""));
                // The box is reused, so its contents and quantities have to be replaced together;
                // they are matched by index.
                box.contents = holder.contents;
                box.quantities = holder.quantities;
                DebugCapture capture;
                EXPECT_EQ(loadBlock(objectsBlockBytes({ box })), -1);
                EXPECT_TRUE(capture.contains(c.logged)) << capture.text();
                // Needed after a refused load as well, so that the next holder starts with an
                // empty store.
                _obj_remove_all();
            }
        }
        // The setting is shared and the following steps need it off.
        settings.mapper.fix_map_inventory = false;

        // The player's record: refused whole, the inventory he had stays.
        ObjectRecordFixture dude = critter(kMiddle + 6);
        dude.pid = PROTO_DUDE_PID;
        // The sound weapon comes first, so a load that added entries one by one to the player
        // would be caught by the length check below.
        dude.contents = { weapon(2, kAmmoPid), refused };
        dude.quantities = { 1, c.quantity };
        // The player's state before the load, to show that the refused record changed nothing.
        int tile = gDude->tile;
        int length = gDude->data.inventory.length;
        XFile *stream =
            fileOpen(writeFile("dude.sav", dudeRecordBytes(dude, kMiddle)).c_str(), "rb");
        ASSERT_NE(stream, nullptr);
        DebugCapture capture;
        EXPECT_EQ(_obj_load_dude(stream), -1);
        fileClose(stream);
        EXPECT_TRUE(capture.contains(c.logged)) << capture.text();
        EXPECT_EQ(gDude->tile, tile);
        EXPECT_EQ(gDude->data.inventory.length, length);
        // The flag that keeps the player out of the map's own save has to be set after a failure
        // too.
        EXPECT_NE(gDude->flags & OBJECT_NOT_SAVED, 0u);
    }
}

// The mapper's repair mode reads back what a save wrote: a chest inside a chest, with what each
// holds.
TEST_F(ObjectRecordsTest, RepairModeLoadsSavedNestedContainers)
{
    ObjectRecordFixture inner = item(mContainerPid, { 0 });
    inner.contents = { weapon(2, kAmmoPid) };
    ObjectRecordFixture box = item(mContainerPid, { 0 }, kMiddle);
    box.contents = { inner, weapon(3, kAmmoPid) };
    // The weapon on the next hex follows the nested box in the block. It loads properly only if
    // the reader used up exactly the bytes of the box.
    ASSERT_EQ(loadBlock(objectsBlockBytes({ box, weapon(1, kAmmoPid, kMiddle + 1) })), 0);
    std::vector<unsigned char> saved = saveBlock();
    _obj_remove_all();

    // Turned on after the first load, so it applies just to reading back what the save wrote.
    settings.mapper.fix_map_inventory = true;
    ASSERT_EQ(loadBlock(saved), 0);
    Object *loaded = onlyObjectAt(kMiddle, 0);
    ASSERT_EQ(loaded->data.inventory.length, 2);
    // Items stay in the order they were added: the inner chest first, then the weapon with 3
    // rounds.
    Object *loadedInner = loaded->data.inventory.items[0].item;
    ASSERT_EQ(loadedInner->data.inventory.length, 1);
    EXPECT_EQ(loadedInner->data.inventory.items[0].item->owner, loadedInner);
    EXPECT_EQ(loadedInner->data.inventory.items[0].item->data.item.ammoQuantity, 2);
    EXPECT_EQ(loaded->data.inventory.items[1].item->data.item.ammoQuantity, 3);
    EXPECT_EQ(onlyObjectAt(kMiddle + 1, 0)->data.item.ammoQuantity, 1);
    EXPECT_EQ(firstDifference(saveBlock(), saved), -1);
}

TEST_F(ObjectRecordsTest, TopLevelEntryWithMissingArtIsDropped)
{
    ObjectRecordFixture lost = weapon(1, kAmmoPid);
    // The FID is well formed but has no art behind it.
    lost.fid = buildFid(OBJ_TYPE_ITEM, mMissingItemArt, 0, 0, 0);
    ObjectRecordFixture box = item(mContainerPid, { 0 }, kMiddle);
    box.contents = { lost, weapon(3, kAmmoPid) };

    DebugCapture capture;
    ASSERT_EQ(loadBlock(objectsBlockBytes({ box })), 0);
    EXPECT_TRUE(capture.contains("art fid " + std::to_string(lost.fid) + " has no art"));
    Object *loaded = onlyObjectAt(kMiddle, 0);
    // The load succeeds with the entry removed, and the length goes down with it: the weapon with
    // 3 rounds moves up to index 0.
    ASSERT_EQ(loaded->data.inventory.length, 1);
    EXPECT_EQ(loaded->data.inventory.items[0].item->data.item.ammoQuantity, 3);

    // Deeper down the same object fails its holder's load.
    ObjectRecordFixture bag = item(mContainerPid, { 0 });
    bag.contents = { lost };
    box.contents = { bag };
    box.tile = kMiddle + 1;
    // Only entries held directly by a map object may be dropped. One level further down the
    // missing art makes the whole load return -1.
    EXPECT_EQ(loadBlock(objectsBlockBytes({ box })), -1);
}

// A map object without art is dropped as an entry without art is: its contents go with it, the
// records after it still load, and what loaded saves and loads back the same.
TEST_F(ObjectRecordsTest, MapObjectWithMissingArtIsDroppedWithItsContents)
{
    int missing = buildFid(OBJ_TYPE_ITEM, mMissingItemArt, 0, 0, 0);
    ObjectRecordFixture lostBox = item(mContainerPid, { 0 }, kMiddle);
    lostBox.fid = missing;
    // The dropped box has contents, so the reader must still go through their bytes or the next
    // record would start in the wrong place.
    lostBox.contents = { weapon(1, kAmmoPid) };
    ObjectRecordFixture lostBag = item(mContainerPid, { 0 });
    lostBag.fid = missing;
    lostBag.contents = { weapon(2, kAmmoPid) };
    ObjectRecordFixture box = item(mContainerPid, { 0 }, kMiddle + 1);
    // The bag without art is a direct entry of a map object, so it is dropped too, and the weapon
    // after it shows that reading went on correctly.
    box.contents = { lostBag, weapon(3, kAmmoPid) };

    DebugCapture capture;
    ASSERT_EQ(loadBlock(objectsBlockBytes({ lostBox, box, weapon(4, kAmmoPid, kMiddle + 2) })), 0);
    // Each dropped record is logged under its own id, the one on the map as well as the one in the
    // inventory.
    for (int id : { lostBox.id, lostBag.id }) {
        EXPECT_TRUE(capture.contains("object: record " + std::to_string(id) + " (pid 0x"))
            << capture.text();
    }
    EXPECT_TRUE(objectsAt(kMiddle, 0).empty());
    Object *loaded = onlyObjectAt(kMiddle + 1, 0);
    ASSERT_EQ(loaded->data.inventory.length, 1);
    EXPECT_EQ(loaded->data.inventory.items[0].item->data.item.ammoQuantity, 3);
    EXPECT_EQ(onlyObjectAt(kMiddle + 2, 0)->data.item.ammoQuantity, 4);
    // The box and the last weapon; a dropped object adds nothing to the art list.
    EXPECT_EQ(gObjectFidsLength, 2);

    std::vector<unsigned char> saved = saveBlock();
    _obj_remove_all();
    ASSERT_EQ(loadBlock(saved), 0);
    // The dropped objects are gone from the saved bytes, so loading and saving once more changes
    // nothing.
    EXPECT_EQ(firstDifference(saveBlock(), saved), -1);
}

// The save asks of each record what the load would. One whose art is missing is left out, with
// its contents and a line naming it, where a map's load drops it: on the map and in a map object's
// inventory, so that the rest of the map is kept and loads back. Anywhere else it fails the save
// with a line naming it, and the same record with its art saves again.
TEST_F(ObjectRecordsTest, SaveLeavesOutWhatTheLoadDropsAndRefusesTheRest)
{
    ObjectRecordFixture bag = item(mContainerPid, { 0 });
    bag.contents = { weapon(2, kAmmoPid) };
    ObjectRecordFixture box = item(mContainerPid, { 0 }, kMiddle);
    box.contents = { weapon(1, kAmmoPid), bag };
    // Made once and loaded again for each case, so every case starts from the same box.
    const std::vector<unsigned char> map = objectsBlockBytes({ box });
    Object *carried = nullptr;
    ASSERT_EQ(
        objectCreateWithFidPid(&carried, buildFid(OBJ_TYPE_ITEM, mItemArt, 0, 0, 0), mWeaponPid),
        0);
    // The new item is taken out of the world before it goes into the player's inventory, so that
    // it is held by one place at a time. It then stays with him when the map's objects are
    // removed.
    ASSERT_EQ(_obj_disconnect(carried, nullptr), 0);
    ASSERT_EQ(itemAdd(gDude, carried, 1), 0);

    // Returns the result instead of checking it, as the same case expects a failure first and a
    // success after the art is back.
    auto saveDude = [&]() {
        XFile *stream = fileOpen(mDir.file("dude.sav").c_str(), "wb");
        EXPECT_NE(stream, nullptr);
        int rc = _obj_save_dude(stream);
        fileClose(stream);
        return rc;
    };
    auto held = [](Object *holder, int index) { return holder->data.inventory.items[index].item; };

    struct Case {
        const char *name;
        // A function and not a pointer, because each case loads the box anew and its objects have
        // new addresses.
        std::function<Object *(Object *box)> object;
        bool player;
        int boxLength;  // the box's entries loaded from the save; -1: the save fails, -2: no box
    };

    // An entry in the box is left out of the save, but an item in a bag is one level too deep for
    // that and fails it. Nothing belonging to the player is ever left out.
    const Case cases[] = {
        { "a map object", [](Object *loaded) { return loaded; }, false, -2 },
        { "an item it holds", [&](Object *loaded) { return held(loaded, 0); }, false, 1 },
        { "an item in a bag it holds", [&](Object *loaded) { return held(held(loaded, 1), 0); },
            false, -1 },
        { "the player", [](Object *) { return gDude; }, true, -1 },
        { "an item he carries", [&](Object *) { return carried; }, true, -1 },
    };
    int missing = buildFid(OBJ_TYPE_ITEM, mMissingItemArt, 0, 0, 0);
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        _obj_remove_all();
        ASSERT_EQ(loadBlock(map), 0);
        Object *object = test.object(onlyObjectAt(kMiddle, 0));
        int fid = object->fid;
        // The art is taken away in memory, after a proper load, so it is the save that has to
        // notice.
        object->fid = missing;
        std::string record = "object: record " + std::to_string(object->id) + " (pid 0x";
        DebugCapture capture;
        std::vector<unsigned char> saved;
        if (test.player) {
            EXPECT_EQ(saveDude(), -1);
        } else {
            // Leaving something out still counts as a successful save; only the value -1 stands
            // for a failed one.
            saved = saveBlock(test.boxLength == -1 ? -1 : 0);
        }
        EXPECT_TRUE(capture.contains(record)) << capture.text();
        EXPECT_TRUE(capture.contains("art fid " + std::to_string(missing) + " has no art"));
        // The line about leaving a record out must appear exactly when the save succeeded by doing
        // so. A failed save names the record but does not claim this.
        EXPECT_EQ(capture.contains(") left out of the map's save with its contents"),
            test.boxLength != -1)
            << capture.text();
        // Put back for the second save. The player and the item he carries also live on into later
        // cases.
        object->fid = fid;
        if (test.player) {
            EXPECT_EQ(saveDude(), 0);
        } else {
            // The bytes are not kept: saved must still hold the first save, with the record left
            // out, for the load below.
            saveBlock(0);
        }

        if (test.boxLength != -1) {
            _obj_remove_all();
            ASSERT_EQ(loadBlock(saved), 0);
            std::vector<Object *> boxes = objectsAt(kMiddle, 0);
            ASSERT_EQ(boxes.size(), test.boxLength == -2 ? 0u : 1u);
            if (!boxes.empty()) {
                EXPECT_EQ(boxes[0]->data.inventory.length, test.boxLength);
                // With the weapon gone the bag has moved from index 1 to index 0.
                EXPECT_EQ(held(boxes[0], 0)->pid, mContainerPid);
            }
        }
    }
}

// Hostile blocks: each refused with a log line before anything follows from its numbers.
TEST_F(ObjectRecordsTest, HostileBlocksAreRefused)
{
    struct Case {
        const char *name;
        std::vector<unsigned char> bytes;
        const char *logged;
    };

    // Writes a length and capacity of its own choosing into the box, apart from the number of
    // records that really follow.
    auto boxWith = [&](int length, int capacity, int contents) {
        ObjectRecordFixture box = item(mContainerPid, { 0 }, kMiddle);
        box.inventoryLength = length;
        box.inventoryCapacity = capacity;
        for (int index = 0; index < contents; index++) {
            box.contents.push_back(weapon(1, kAmmoPid));
        }
        return objectsBlockBytes({ box });
    };
    ObjectRecordFixture nested = weapon(1, kAmmoPid);
    // Wraps the weapon in 40 bags, each the only entry of the next.
    for (int depth = 0; depth < 40; depth++) {
        ObjectRecordFixture bag = item(mContainerPid, { 0 });
        bag.contents = { nested };
        nested = bag;
    }
    // Only the outermost bag lies on the map and needs a hex.
    nested.tile = kMiddle;
    ObjectRecordFixture farHex = weapon(1, kAmmoPid, 40000);
    // -1 is the hex of an object that is on none, so -2 is the first value below that has no
    // meaning.
    ObjectRecordFixture belowHex = weapon(1, kAmmoPid, -2);
    ObjectRecordFixture highElevation = weapon(1, kAmmoPid, kMiddle);
    highElevation.elevation = 3;
    // Put together by hand: a total of 1 and elevation 0's count of 1, a record that says
    // elevation 3, then zero counts for elevations 1 and 2.
    std::vector<unsigned char> highElevationBlock = { 0, 0, 0, 1, 0, 0, 0, 1 };
    objectRecordAppend(highElevationBlock, highElevation);
    highElevationBlock.insert(highElevationBlock.end(), 8, 0);
    ObjectRecordFixture noProto = item(0x00000077, { 0 }, kMiddle);
    // Announces 0x10000000 records in a file of 8 bytes.
    std::vector<unsigned char> hugeTotal = { 0x10, 0, 0, 0, 0, 0, 0, 0 };

    // Each row breaks one rule. The length of 11 above a capacity of 10, for example, comes with
    // 11 real entries, so nothing but the limit can be the reason for refusing it.
    const Case cases[] = {
        { "negative length", boxWith(-1, 10, 0), "inventory length" },
        { "negative capacity", boxWith(1, -10, 1), "inventory length" },
        { "length above capacity", boxWith(11, 10, 11), "inventory length" },
        { "length past the file", boxWith(0x10000000, 0x10000000, 1), "runs past the file" },
        { "nesting", objectsBlockBytes({ nested }), "nested deeper" },
        { "hex above the grid", objectsBlockBytes({ farHex }), "hex 40000, elevation 0 off" },
        { "hex below -1", objectsBlockBytes({ belowHex }), "hex -2, elevation 0 off" },
        { "elevation 3", highElevationBlock, "elevation 3 off" },
        { "total past the file", hugeTotal, "run past the file" },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        DebugCapture capture;
        EXPECT_EQ(loadBlock(test.bytes), -1);
        EXPECT_TRUE(capture.contains(test.logged)) << capture.text();
        _obj_remove_all();
    }

    // A fresh map's item without prototype fails the load instead of ending the program.
    gMapHeader.flags = 0;
    // A separate capture, as the ones in the loop ended with their rounds. The record's art
    // exists, so it is the pid that makes this load fail.
    DebugCapture capture;
    EXPECT_EQ(loadBlock(objectsBlockBytes({ noProto })), -1);
    EXPECT_TRUE(capture.contains("\nError: obj_load: proto_ptr failed on pid"));
}

TEST_F(ObjectRecordsTest, RotationOutsideTheSixReadsAsZero)
{
    ObjectRecordFixture record = weapon(1, kAmmoPid, kMiddle);
    // Rotations run from 0 to 5. A value outside is replaced by 0 and the rest of the record still
    // loads.
    record.rotation = 9;
    ASSERT_EQ(loadBlock(objectsBlockBytes({ record })), 0);
    EXPECT_EQ(onlyObjectAt(kMiddle, 0)->rotation, 0);
}

TEST_F(ObjectRecordsTest, PlayerRecordKeepsNoScriptIdAndTheViewCentre)
{
    // Given a script id, a hex and a view centre that all differ, so each can be recognised in the
    // file.
    gDude->sid = 0x4000123;
    gDude->rotation = 2;
    ASSERT_EQ(objectSetLocation(gDude, kMiddle + 4, 1, nullptr), 0);
    ASSERT_EQ(tileSetCenter(kMiddle + 2, TILE_SET_CENTER_IGNORE_SCROLL_RESTRICTIONS), 0);

    std::string path = mDir.file("dude.sav");
    XFile *stream = fileOpen(path.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(_obj_save_dude(stream), 0);
    EXPECT_EQ(fileClose(stream), 0);
    EXPECT_EQ(gDude->sid, 0x4000123);
    // The flag is missing from the record, as checked below, but the live player has to keep it.
    EXPECT_NE(gDude->flags & OBJECT_NOT_SAVED, 0u);

    std::vector<unsigned char> bytes = readFileBytes(path);
    // 18 words, 3 inventory words and 11 critter words make the record; the view centre is word
    // 33, so the file has at least 132 bytes.
    ASSERT_GE(bytes.size(), 4u * (18 + 3 + 11 + 1));
    // Offsets count words of 4 bytes: 64 is word 16, the script id, written as -1. Offset 4 is the
    // hex and 36 the flags.
    EXPECT_EQ(wordAt(bytes, 64), 0xFFFFFFFFu);
    EXPECT_EQ(wordAt(bytes, 4), (uint32_t)(kMiddle + 4));
    EXPECT_EQ(wordAt(bytes, 36) & OBJECT_NOT_SAVED, 0u);
    EXPECT_EQ(wordAt(bytes, bytes.size() - 4), (uint32_t)(kMiddle + 2));

    // Read back after moving away: the player returns to the saved hex and rotation.
    ASSERT_EQ(objectSetLocation(gDude, kMiddle, 0, nullptr), 0);
    // Changed away from the saved value so that the load has something to restore.
    gDude->rotation = 0;
    int id = gDude->id;
    stream = fileOpen(path.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(_obj_load_dude(stream), 0);
    EXPECT_EQ(fileClose(stream), 0);
    EXPECT_EQ(gDude->tile, kMiddle + 4);
    EXPECT_EQ(gDude->elevation, 1);
    EXPECT_EQ(gDude->rotation, 2);
    EXPECT_EQ(gDude->id, id);
    EXPECT_NE(gDude->flags & OBJECT_NOT_SAVED, 0u);
    EXPECT_EQ(gCenterTile, kMiddle + 2);
}

TEST_F(ObjectRecordsTest, PlayerLoadsItsInventory)
{
    ObjectRecordFixture dude = critter(kMiddle + 6);
    dude.pid = PROTO_DUDE_PID;
    // Differs from the ids given to the carried objects, which start at 100.
    dude.id = 1;
    dude.contents = { weapon(2, kAmmoPid), item(mContainerPid, { 0 }) };
    dude.quantities = { 3, 1 };
    XFile *stream = fileOpen(writeFile("dude.sav", dudeRecordBytes(dude, kMiddle)).c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(_obj_load_dude(stream), 0);
    fileClose(stream);

    ASSERT_EQ(gDude->data.inventory.length, 2);
    // The quantity belongs to the entry, so three equal weapons are one object with a count of 3.
    EXPECT_EQ(gDude->data.inventory.items[0].quantity, 3);
    for (int index = 0; index < 2; index++) {
        EXPECT_EQ(gDude->data.inventory.items[index].item->owner, gDude);
    }
    EXPECT_EQ(gDude->tile, kMiddle + 6);

    // The record carried no keptOnMapChange: the player survives a map change all the same.
    EXPECT_NE(gDude->flags & OBJECT_KEPT_ON_MAP_CHANGE, 0u);
    // Removes the map's objects. The player and what he carries have to stay.
    _obj_remove_all();
    EXPECT_EQ(gDude->data.inventory.length, 2);
}

// Both handlers answer -1 and leave the caller's file open: closing it is still the caller's.
TEST_F(ObjectRecordsTest, PlayerHandlersNeverCloseTheFile)
{
    ObjectRecordFixture dude = critter(kMiddle);
    dude.pid = PROTO_DUDE_PID;
    // A complete record without the view centre that should follow it.
    std::vector<unsigned char> noCentre = objectRecordBytes(dude);
    XFile *stream = fileOpen(writeFile("cut.sav", noCentre).c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(_obj_load_dude(stream), -1);
    // The position shows that the whole record was read and the load failed on the missing word
    // after it. The call also proves that the stream is still open.
    EXPECT_EQ(fileTell(stream), (long)noCentre.size());
    EXPECT_EQ(fileClose(stream), 0);

    // 40 bytes are 10 words, so the file ends inside the record's first 18.
    std::vector<unsigned char> cut(noCentre.begin(), noCentre.begin() + 40);
    // Taken after the first load, which read a whole record before it failed.
    int tile = gDude->tile;
    stream = fileOpen(writeFile("cut2.sav", cut).c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(_obj_load_dude(stream), -1);
    EXPECT_EQ(gDude->tile, tile);
    EXPECT_EQ(fileClose(stream), 0);

    // A file open for reading refuses the writes.
    stream = fileOpen(writeFile("read.sav", noCentre).c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(_obj_save_dude(stream), -1);
    EXPECT_EQ(fileClose(stream), 0);
}

TEST_F(ObjectRecordsTest, WarmUpEmptiesTheArtList)
{
    ASSERT_EQ(loadBlock(objectsBlockBytes(sampleMap())), 0);
    // Without a list at this point the checks after the warm-up would prove nothing.
    ASSERT_NE(gObjectFids, nullptr);
    _obj_preload_art_cache(0x0E);
    // The pointer and the length are reset together; a length left behind would describe a list
    // that no longer exists.
    EXPECT_EQ(gObjectFids, nullptr);
    EXPECT_EQ(gObjectFidsLength, 0);
}

}  // namespace
