// The game opcodes that act on the world: objects, inventories and critters.
#include <limits.h>
#include <string.h>

#include <gtest/gtest.h>

#include "color.h"
#include "font_manager.h"
#include "frm_writer.h"
#include "interface.h"
#include "inventory.h"
#include "opcodes_fixture.h"
#include "perk.h"
#include "text_object.h"
#include "vcr.h"

using namespace opcodes_fixture;

namespace {

// Filled by recordingDraw and read by the float message test, which empties it just before drawing
// because it outlives any one fixture.
std::vector<int> gDrawnColors;

// Stands in for a font's draw routine: it paints nothing and keeps only the low byte of the
// colour, so a value can be compared directly with a palette index even if higher bits carry
// something else.
void recordingDraw(unsigned char *, const char *, int, int, int color)
{
    gDrawnColors.push_back(color & 0xFF);
}

}  // namespace

// Most tests here follow one pattern: set up objects, build a small program with run, push the
// operands in order, call the opcode by number and let OP_RECORD keep the result. Results gather
// in gRecorded, so a test that runs several programs clears it before each one whose results it
// checks by position.
class OpcodesWorldTest : public OpcodesFixture {
protected:
    void SetUp() override
    {
        OpcodesFixture::SetUp();
        interfaceResetSeam();
        mCritterPid = addCritterProto();
        mItemPid = addItemProto(ITEM_TYPE_MISC, 3);
        mWeaponPid = addItemProto(ITEM_TYPE_WEAPON, 5);
    }

    void TearDown() override
    {
        // Only tests that called startArt have art to shut down and settings to put back. The flag
        // is set after artInit has succeeded, so artExit has a matching init and mSystem holds a
        // real copy.
        if (mArtStarted) {
            artExit();
            settings.system = mSystem;
        }
        interfaceResetSeam();
        // The base fixture goes down last, mirroring SetUp, where it comes up first.
        OpcodesFixture::TearDown();
    }

    // The art lists, with the fixture's critter art (index 1) in these animations and the item
    // prototypes' art (index 0).
    void startArt(const std::vector<int> &animations)
    {
        // Indexed by object type, so the order of the names has to match the object type
        // constants.
        static const char *kFolders[OBJ_TYPE_COUNT] = { "items", "critters", "scenery", "walls",
            "tiles", "misc", "intrface", "inven", "heads", "backgrnd", "mervane" };
        // Each type gets a list file, even one with no names. For critters "base" takes index 0
        // and "guard" index 1, the index used in the fids below.
        for (int type = 0; type < OBJ_TYPE_COUNT; type++) {
            std::vector<std::string> names;
            if (type == OBJ_TYPE_CRITTER) {
                names = { "base", "guard" };
            } else if (type == OBJ_TYPE_ITEM) {
                names = { "thing.frm" };
            }
            mDir.write(std::string("art/") + kFolders[type] + "/" + kFolders[type] + ".lst",
                artListBuild(names));
        }
        // The copy must be taken before the cache size changes, or TearDown would restore the
        // changed value.
        mSystem = settings.system;
        settings.system.art_cache_size = 8;
        ASSERT_EQ(artInit(), 0);
        mArtStarted = true;
        // The lists have to be on disk before artInit, while this frame and the critter frames are
        // written after it.
        mDir.write(
            "art/items/thing.frm", frmBuild(frmSingleDirection({ frmPatternFrame(8, 8) })).bytes);
        for (int animation : animations) {
            // Both the six-direction file and the single-direction one the checks ask for.
            for (int direction : { 0, 1 }) {
                std::string path =
                    artBuildFilePath(buildFid(OBJ_TYPE_CRITTER, 1, animation, 0, direction));
                for (char &c : path) {
                    // The built path may use backslashes; they become forward slashes so that the
                    // file lands in the same art folders as the lists.
                    c = c == '\\' ? '/' : c;
                }
                mDir.write(path, frmBuild(frmSingleDirection({ frmPatternFrame(8, 8) })).bytes);
            }
        }
    }

    Object *newCritter(int tile = 20100)
    {
        return placeCritter(mCritterPid, tile);
    }

    // The checks are EXPECT and not ASSERT because a fatal googletest assertion returns without a
    // value, which a function returning a pointer cannot do.
    Object *itemOnMap(int pid, int tile = 20300)
    {
        Object *item = nullptr;
        EXPECT_EQ(objectCreateWithPid(&item, pid), 0);
        EXPECT_EQ(objectSetLocation(item, tile, 0, nullptr), 0);
        return item;
    }

    // The recorded integers of a one-opcode program per argument row.
    std::vector<int> runEach(uint16_t opcode, const std::vector<int> &arguments)
    {
        // Drops results of earlier programs, so that the returned vector has one entry per
        // argument, in the same order.
        gRecorded.clear();
        run(nullptr, [&](IntAssembler &a) {
            for (int argument : arguments) {
                a.op(opcode, { argument }).op(OP_RECORD);
            }
        });
        return recordedInts();
    }

    int mCritterPid = 0;
    int mItemPid = 0;
    int mWeaponPid = 0;
    bool mArtStarted = false;
    // The system settings as they were before startArt; meaningful only while mArtStarted is true.
    SystemSettings mSystem;
    // A member and not a local, because the tile and object modules are given a raw pointer into
    // it and it has to outlive the test body and TearDown.
    std::vector<unsigned char> mScreenBuffer;
};

// -------------------------------------------------------------------------------------------
// Objects.

TEST_F(OpcodesWorldTest, CreateObjectAttachesTheListedScript)
{
    startArt({ 0 });
    DebugCapture capture;
    // The operands are prototype, hex, elevation and script number. Script numbers count from one:
    // 1 gives the script with index 0 below, and -1 asks for none. INT_MIN is there because taking
    // one from it would overflow an int.
    run(nullptr, [&](IntAssembler &a) {
        a.op(0x80B7, { mCritterPid, 20500, 1, -1 }).op(OP_RECORD);
        a.op(0x80B7, { mCritterPid, 20502, 0, 1 }).op(OP_RECORD);
        a.op(0x80B7, { mItemPid, 20504, 0, 50 }).op(OP_RECORD);  // no such row
        a.op(0x80B7, { mItemPid, 20510, 0, INT_MIN }).op(OP_RECORD);
        a.op(0x80B7, { 0, 20506, 0, -1 }).op(OP_RECORD);
        a.op(0x80B7, { mItemPid, 40000, 0, -1 }).op(OP_RECORD);
        a.op(0x80B7, { mItemPid, 20508, 3, -1 }).op(OP_RECORD);
    });
    ASSERT_EQ(gRecorded.size(), 7u);

    Object *plain = recordedObject(0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->sid, -1);
    EXPECT_EQ(plain->tile, 20500);
    EXPECT_EQ(plain->elevation, 1);

    Object *scripted = recordedObject(1);
    ASSERT_NE(scripted, nullptr);
    Script *script;
    ASSERT_EQ(scriptGetScript(scripted->sid, &script), 0);
    // The top byte of a script id holds the script's type, here the critter type because the
    // object is a critter.
    EXPECT_EQ(script->sid >> 24, SCRIPT_TYPE_CRITTER);
    EXPECT_EQ(script->index, 0);
    EXPECT_EQ(script->self, scripted);
    EXPECT_NE(scripted->id, -1);
    EXPECT_EQ(script->ownerId, scripted->id);
    EXPECT_NE(scripted->id, plain->id);
    // The id index holds the new id: a counter started over must step past it.
    EXPECT_TRUE(objectIdInUse(scripted->id));

    // A bad script number does not stop the creation: rows 2 and 3 still yield an object, only
    // without a script.
    for (size_t index : { 2, 3 }) {
        SCOPED_TRACE(index);
        Object *unlisted = recordedObject(index);
        ASSERT_NE(unlisted, nullptr);
        EXPECT_EQ(unlisted->sid, -1);
    }
    EXPECT_TRUE(capture.contains("bad script index 50"));

    EXPECT_TRUE(capture.contains("With PID of 0"));
    // The last three rows fail outright, for a prototype of 0, a hex out of range and an elevation
    // out of range, and each records an empty value.
    for (size_t index = 4; index < 7; index++) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(gRecorded[index].value.isEmpty());
    }
}

TEST_F(OpcodesWorldTest, FloatMessageColourCyclesFromTwo)
{
    // Each RGB value maps to a palette index of its own, so the drawn colour tells it.
    const int rgbs[] = { 0x294A, 0x7C00, 0x03E0, 0x001F, 0x5294, 0x7D4A, 0x7FFF, 0x2108, 0x3DEF,
        0x7FEB };
    unsigned char saved[10];
    // The table is global, so the ten entries are saved here and put back right after the run.
    // Entry n of rgbs becomes palette index n + 1, which leaves 0 free to mean "none of these".
    for (int index = 0; index < 10; index++) {
        saved[index] = _colorTable[rgbs[index]];
        _colorTable[rgbs[index]] = (unsigned char)(index + 1);
    }
    fontManagerReset();
    using namespace rules_fixture;
    FontManager font = { 101, 103, fakeSetCurrent, recordingDraw, fakeLineHeight, fakeStringWidth,
        fakeCharacterWidth, fakeStringWidth, fakeZero, fakeStringZero, fakeZero };
    ASSERT_EQ(fontManagerAdd(&font), 0);
    gDrawnColors.clear();

    Object *critter = newCritter();
    run(nullptr, [&](IntAssembler &a) {
        // Thirteen calls cover the whole cycle and its wrap: eleven for colours 2 to 12, one for
        // colour 1, and one more for colour 2. Colour 8, the seventh call, uses 0x7FEB, the tenth
        // entry, so the seventh expected value is 10.
        for (int call = 0; call < 13; call++) {
            pushObject(a, critter).push("Hey").push(-1).op(0x810A);
            a.op(OP_DEPTH);  // a tick between texts would drop the older one: keep the count low
        }
    });
    for (int index = 0; index < 10; index++) {
        _colorTable[rgbs[index]] = saved[index];
    }

    // Colours 2, 3 ... 12, 1, 2 give these RGB slots (1, 5 and 10 share the dark grey).
    const std::vector<int> expected = { 2, 3, 4, 1, 5, 6, 10, 7, 1, 8, 9, 1, 2 };
    std::vector<int> drawn;
    for (int color : gDrawnColors) {
        // Index 0 belongs to none of the ten entries, so such a draw says nothing about the
        // message colour.
        if (color != 0) {
            drawn.push_back(color);
        }
    }
    ASSERT_GE(drawn.size(), expected.size());
    // Wrapped lines may draw more than once: keep the first draw of each text.
    std::vector<int> firsts;
    for (size_t index = 0; index < drawn.size(); index++) {
        // Collapsing equal neighbours is sound only because no two consecutive expected colours
        // are the same; a cycle with a repeated neighbour would lose a text here.
        if (index == 0 || drawn[index] != drawn[index - 1]) {
            firsts.push_back(drawn[index]);
        }
    }
    EXPECT_EQ(firsts, expected);
}

TEST_F(OpcodesWorldTest, LightAtFullPercentIsTheOldFactor)
{
    // Hidden, so that the light spread (which caps intensities) leaves the value as given.
    Object *lamp = itemOnMap(mItemPid);
    lamp->flags |= OBJECT_HIDDEN;
    run(nullptr, [&](IntAssembler &a) { pushObject(a, lamp).push(100).push(4).op(0x8107); });
    // The factor is 65636, not the power of two 65536. Half of it, checked below, is 65636 * 50 /
    // 100 = 32818.
    EXPECT_EQ(lamp->lightIntensity, 65636);
    EXPECT_EQ(lamp->lightDistance, 4);

    run(nullptr, [&](IntAssembler &a) { pushObject(a, lamp).push(50).push(2).op(0x8107); });
    EXPECT_EQ(lamp->lightIntensity, 65636 * 50 / 100);
}

// The map window of a 1920 x 1080 screen: its middle is far outside 640 x 480.
TEST_F(OpcodesWorldTest, OnScreenUsesTheMapWindow)
{
    startArt({ 0 });
    // The modules are already running with the fixture's own screen, so they are closed, objects
    // before tiles, and opened again in the opposite order on the large buffer.
    objectsExit();
    tileExit();
    // One byte per pixel. The buffer gets its full size before data() is taken, since a later
    // resize could move it and leave the modules with a stale pointer.
    mScreenBuffer.assign(1920 * 1080, 0);
    tileInit(nullptr, SQUARE_GRID_WIDTH, SQUARE_GRID_HEIGHT, HEX_GRID_WIDTH, HEX_GRID_HEIGHT,
        mScreenBuffer.data(), 1920, 1080, 1920, nullptr);
    ASSERT_EQ(objectsInit(mScreenBuffer.data(), 1920, 1080, 1920), 0);

    Object *middle = newCritter(gCenterTile);
    Object *corner = newCritter(0);
    Object *below = newCritter(gCenterTile);
    // Same hex as the first critter but one elevation up, so only the elevation can make the
    // answer differ.
    ASSERT_EQ(objectSetLocation(below, gCenterTile, 1, nullptr), 0);
    Rect rect;
    objectGetRect(middle, &rect);
    // Guards the test itself: if the middle lay within 640 pixels, a check against the small
    // window would pass as well.
    ASSERT_GT(rect.left, 640);
    run(nullptr, [&](IntAssembler &a) {
        for (Object *object : { middle, corner, below }) {
            pushObject(a, object).op(0x8150).op(OP_RECORD);
        }
        a.op(0x8150, { 0 }).op(OP_RECORD);
    });
    EXPECT_EQ(recordedInts(), std::vector<int>({ 1, 0, 0, 0 }));
}

TEST_F(OpcodesWorldTest, MovingThePlayerRestoresTheScrollSettings)
{
    for (bool limiting : { false, true }) {
        for (bool blocking : { false, true }) {
            SCOPED_TRACE(testing::Message() << limiting << blocking);
            limiting ? tileScrollLimitingEnable() : tileScrollLimitingDisable();
            blocking ? tileScrollBlockingEnable() : tileScrollBlockingDisable();
            gRecorded.clear();
            // Gives each combination its own hex (20200, 20204, 20202, 20206), so each run is a
            // real move and a stale position cannot satisfy the check.
            int tile = 20200 + (limiting ? 2 : 0) + (blocking ? 4 : 0);
            run(nullptr, [&](IntAssembler &a) {
                pushObject(a, gDude).push(tile).push(0).op(0x80B6).op(OP_RECORD);
            });
            EXPECT_EQ(recordedInts(), std::vector<int>({ 0 }));
            EXPECT_EQ(gDude->tile, tile);
            EXPECT_EQ(tileScrollLimitingIsEnabled(), limiting);
            EXPECT_EQ(tileScrollBlockingIsEnabled(), blocking);
        }
    }
    // These switches are global; both are left on so that the last combination does not leak into
    // other tests.
    tileScrollLimitingEnable();
    tileScrollBlockingEnable();
}

// Hexes and elevations come from scripts: out of range they give the failure value.
TEST_F(OpcodesWorldTest, HexAndElevationArgumentsAreRangeChecked)
{
    Object *critter = newCritter();

    // Each row breaks one argument and keeps the other valid, so a missing check on either side
    // shows up by itself.
    const struct {
        int tile;
        int elevation;
    } rows[] = { { -1, 0 }, { 40000, 0 }, { 100, -1 }, { 100, 3 } };

    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.tile << "/" << row.elevation);
        gRecorded.clear();
        run(nullptr, [&](IntAssembler &a) {
            pushObject(a, critter).push(row.tile).push(row.elevation).op(0x80B6).op(OP_RECORD);
            pushObject(a, critter).push(row.tile).push(row.elevation).op(0x80FF).op(OP_RECORD);
            a.op(0x80BB, { row.tile, row.elevation, mCritterPid }).op(OP_RECORD);
            a.op(0x80A7, { row.tile, row.elevation, mCritterPid }).op(OP_RECORD);
        });
        // The first two opcodes answer with a status, where -1 is failure; the other two answer
        // with an object or a truth value, where failure is 0.
        EXPECT_EQ(recordedInts(), std::vector<int>({ -1, -1, 0, 0 }));
        EXPECT_EQ(critter->tile, 20100);
    }
}

TEST_F(OpcodesWorldTest, DestroyMultipleObjectsTakesFromAHeldStack)
{
    Object *owner = newCritter();
    Object *stack = give(owner, mItemPid, 5);
    Object *loose = itemOnMap(mItemPid);
    DebugCapture capture;
    run(nullptr, [&](IntAssembler &a) {
        pushObject(a, stack).push(-2).op(0x8144).op(OP_RECORD);
        pushObject(a, stack).push(3).op(0x8144).op(OP_RECORD);
        pushObject(a, loose).push(3).op(0x8144).op(OP_RECORD);
        a.op(0x8144, { 0, 1 }).op(OP_RECORD);
    });
    // A count of -2 destroys nothing. Asking for 3 of the held 5 reports 3 and leaves 2. The loose
    // item reports 0 although it is destroyed, so the result counts only what came out of an
    // inventory.
    EXPECT_EQ(recordedInts(), std::vector<int>({ 0, 3, 0, 0 }));
    EXPECT_EQ(objectGetCarriedQuantityByPid(owner, mItemPid), 2);
    // The item may already be freed, so the test asks about the pointer and does not read through
    // it.
    EXPECT_FALSE(objectIsLive(loose));
    EXPECT_TRUE(capture.contains("op_destroy_mult_objs: obj is NULL"));
}

TEST_F(OpcodesWorldTest, HearingAndSeeingNeedTwoObjectsOnOneElevation)
{
    Object *listener = newCritter(20100);
    Object *source = newCritter(20102);
    Object *held = give(listener, mItemPid);
    run(nullptr, [&](IntAssembler &a) {
        pushObject(a, listener);
        pushObject(a, held).op(0x80F5).op(OP_RECORD);  // held: off the map
        // A null first object, paired with a valid second one; the opcode has to answer 0 and not
        // fail.
        a.push(0);
        pushObject(a, source).op(0x80DC).op(OP_RECORD);
    });
    EXPECT_EQ(recordedInts(), std::vector<int>({ 0, 0 }));
}

// -------------------------------------------------------------------------------------------
// Inventory.

TEST_F(OpcodesWorldTest, AddingAnItemHeldElsewhereChangesNothing)
{
    Object *first = newCritter(20100);
    Object *second = newCritter(20102);
    Object *item = give(first, mItemPid);
    DebugCapture capture;
    run(nullptr, [&](IntAssembler &a) {
        pushObject(a, second);
        pushObject(a, item).op(0x80D8);
    });
    EXPECT_TRUE(capture.contains("op_add_obj_to_inven: follows"));
    EXPECT_TRUE(capture.contains(" Item was already attached to something else!"));
    EXPECT_EQ(second->data.inventory.length, 0);
    EXPECT_EQ(itemGetQuantity(first, item), 1);

    // The player is never an item: a map change frees what inventories hold.
    run(nullptr, [&](IntAssembler &a) {
        // Both ways of adding are tried, the plain one and the one with a count, since each needs
        // its own refusal of the player.
        pushObject(a, second);
        pushObject(a, gDude).op(0x80D8);
        pushObject(a, second);
        pushObject(a, gDude).push(2).op(0x8116);
    });
    EXPECT_EQ(objectGetOwner(gDude), nullptr);
    EXPECT_EQ(second->data.inventory.length, 0);
    EXPECT_TRUE(capture.contains(" The player cannot be put into an inventory!"));
}

TEST_F(OpcodesWorldTest, AddedCountsAreClamped)
{
    // The accepted range is 1 to 99999, and values outside it move to the nearer end: -5 becomes 1
    // and 250000 becomes 99999.
    const struct {
        int count;
        int expected;
    } rows[] = { { -5, 1 }, { 250000, 99999 }, { 7, 7 } };

    for (const auto &row : rows) {
        SCOPED_TRACE(row.count);
        Object *owner = newCritter();
        Object *item = itemOnMap(mItemPid);
        run(nullptr, [&](IntAssembler &a) {
            pushObject(a, owner);
            pushObject(a, item).push(row.count).op(0x8116);
        });
        EXPECT_EQ(itemGetQuantity(owner, item), row.expected);
        // A tile of -1 shows that the item left the map when it entered the inventory.
        EXPECT_EQ(item->tile, -1);
    }

    // A loop of adds that would carry a stack past INT_MAX is refused there, the item left where
    // it was, instead of storing a negative count.
    Object *owner = newCritter();
    // Chosen so that the clamped maximum no longer fits: adding 99999 would end 49999 past
    // INT_MAX.
    Object *stack = give(owner, mItemPid, INT_MAX - 50000);
    Object *item = itemOnMap(mItemPid);
    // Kept so that the test can tell that the refused item never left its hex.
    int tile = item->tile;
    DebugCapture capture;
    run(nullptr, [&](IntAssembler &a) {
        pushObject(a, owner);
        pushObject(a, item).push(99999).op(0x8116);
    });
    EXPECT_TRUE(capture.contains("cannot take 99999 more")) << capture.text();
    EXPECT_EQ(itemGetQuantity(owner, stack), INT_MAX - 50000);
    EXPECT_EQ(item->tile, tile);
}

TEST_F(OpcodesWorldTest, RemovingMultipleItemsTakesAtMostTheHeldCount)
{
    // The number removed is the request limited to 0 at the low end and to the held 4 at the high
    // end, so asking for 9 removes 4 and leaves 0.
    const struct {
        int count;
        int removed;
        int left;
    } rows[] = { { -3, 0, 4 }, { 0, 0, 4 }, { 3, 3, 1 }, { 9, 4, 0 } };

    for (const auto &row : rows) {
        SCOPED_TRACE(row.count);
        Object *owner = newCritter();
        Object *stack = give(owner, mItemPid, 4);
        gRecorded.clear();
        run(nullptr, [&](IntAssembler &a) {
            pushObject(a, owner);
            pushObject(a, stack).push(row.count).op(0x8117).op(OP_RECORD);
        });
        EXPECT_EQ(recordedInts(), std::vector<int>({ row.removed }));
        EXPECT_EQ(objectGetCarriedQuantityByPid(owner, mItemPid), row.left);
    }
    gRecorded.clear();
    DebugCapture capture;
    run(nullptr, [](IntAssembler &a) { a.op(0x8117, { 0, 0, 1 }).op(OP_RECORD); });
    EXPECT_EQ(recordedInts(), std::vector<int>({ 0 }));
    EXPECT_TRUE(capture.contains("op_rm_mult_objs_from_inven: obj is NULL"));
}

// A non-player critter's art loses its weapon when the right-hand item goes (or when it shows
// none); the left-hand item leaves it alone.
TEST_F(OpcodesWorldTest, RemovedHandItemCorrectsTheArt)
{
    const struct {
        unsigned int hand;
        int weaponCode;
        int expectedCode;
    } rows[] = {
        { OBJECT_IN_RIGHT_HAND, 3, 0 },
        { OBJECT_IN_LEFT_HAND, 3, 3 },
        { OBJECT_IN_LEFT_HAND, 0, 0 },
    };

    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.hand << "/" << row.weaponCode);
        Object *critter = newCritter();
        // The weapon code is the fourth argument and ends up in bits 12 to 15 of the fid, which is
        // where the check below reads it.
        critter->fid = buildFid(OBJ_TYPE_CRITTER, 1, 0, row.weaponCode, 0);
        Object *weapon = give(critter, mWeaponPid);
        weapon->flags |= row.hand;
        run(nullptr, [&](IntAssembler &a) {
            pushObject(a, critter);
            pushObject(a, weapon).op(0x80D9);
        });
        EXPECT_EQ(itemGetQuantity(critter, weapon), 0);
        EXPECT_EQ((critter->fid >> 12) & 0x0F, row.expectedCode);
        // The removed item is set down on hex 1, not left at -1 as an item in an inventory is.
        EXPECT_EQ(weapon->tile, 1);
    }
}

TEST_F(OpcodesWorldTest, InventorySlotsFollowThePlayersActiveHand)
{
    Object *right = give(gDude, mWeaponPid);
    right->flags |= OBJECT_IN_RIGHT_HAND;
    Object *left = give(gDude, mItemPid);
    left->flags |= OBJECT_IN_LEFT_HAND;
    for (int hand : { 0, 1 }) {
        SCOPED_TRACE(hand);
        interfaceSetSeamCurrentHand(hand);
        gRecorded.clear();
        run(nullptr, [&](IntAssembler &a) {
            // Slot 1 is the right hand, slot 2 the left, and -2 asks for the number of inventory
            // entries. For the player a hand slot answers only while that hand is the active one:
            // 1 for right, 0 for left.
            for (int slot : { 1, 2, -2 }) {
                pushObject(a, gDude).push(slot).op(0x8106).op(OP_RECORD);
            }
        });
        ASSERT_EQ(gRecorded.size(), 3u);
        EXPECT_EQ(recordedObject(0), hand == 1 ? right : nullptr);
        EXPECT_EQ(recordedObject(1), hand == 0 ? left : nullptr);
        // The type is checked as well as the number, because the same opcode returns an object for
        // the hand slots.
        EXPECT_EQ(gRecorded[2].value.opcode, VALUE_TYPE_INT);
        EXPECT_EQ(gRecorded[2].value.integerValue, 2);
    }

    DebugCapture capture;
    gRecorded.clear();
    Object *item = itemOnMap(mItemPid);
    run(nullptr, [&](IntAssembler &a) {
        // Two separate failures: an unknown slot on a valid critter, then a valid slot on
        // something that is not a critter. Both record 0 and leave their own debug line.
        pushObject(a, gDude).push(7).op(0x8106).op(OP_RECORD);
        pushObject(a, item).push(0).op(0x8106).op(OP_RECORD);
    });
    EXPECT_EQ(recordedInts(), std::vector<int>({ 0, 0 }));
    EXPECT_TRUE(capture.contains("Error in critter_inven_obj -- wrong type!"));
    EXPECT_TRUE(capture.contains(" Not a critter!"));
}

// Only an item goes into a hand: another critter stays as it was on the map.
TEST_F(OpcodesWorldTest, WieldingTakesOnlyAnItem)
{
    startArt({ 0 });
    Object *critter = newCritter(20100);
    Object *other = newCritter(20102);
    Object *item = give(critter, mItemPid);
    DebugCapture capture;
    run(nullptr, [&](IntAssembler &a) {
        pushObject(a, critter);
        pushObject(a, other).op(0x80DA);
        pushObject(a, critter);
        pushObject(a, item).op(0x80DA);
    });
    EXPECT_TRUE(capture.contains(" inven_wield failed!  ERROR ERROR ERROR!")) << capture.text();
    EXPECT_EQ(other->flags & (OBJECT_IN_LEFT_HAND | OBJECT_IN_RIGHT_HAND), 0u);
    EXPECT_EQ(other->tile, 20102);
    // Any item can be wielded, not just a weapon: this one is of the miscellaneous type and still
    // gets the right-hand flag.
    EXPECT_NE(item->flags & OBJECT_IN_RIGHT_HAND, 0u);
}

// -------------------------------------------------------------------------------------------
// Critters and rolls.

TEST_F(OpcodesWorldTest, SuccessAndCriticalTables)
{
    // Rolls run from 0 to 3, and -1 and 4 sit just outside. Rolls 2 and 3 count as success, 0 and
    // 3 as critical, and both opcodes answer -1 for a roll outside the range.
    const std::vector<int> rolls = { -1, 0, 1, 2, 3, 4 };
    EXPECT_EQ(runEach(0x80AF, rolls), std::vector<int>({ -1, 0, 0, 1, 1, -1 }));
    EXPECT_EQ(runEach(0x80B0, rolls), std::vector<int>({ -1, 1, 0, 0, 1, -1 }));
}

TEST_F(OpcodesWorldTest, RandomWhileRecordingIsTheMiddleOfTheRange)
{
    ASSERT_TRUE(vcrRecord(mDir.file("demo.vcr").c_str()));
    gRecorded.clear();
    run(nullptr, [](IntAssembler &a) {
        // The middle is the sum of both ends halved with integer division: (1 + 10) / 2 gives 5,
        // (5 + 9) / 2 gives 7 and (-10 - 2) / 2 gives -6.
        a.op(0x80B4, { 1, 10 }).op(OP_RECORD);
        a.op(0x80B4, { 5, 9 }).op(OP_RECORD);
        a.op(0x80B4, { -10, -2 }).op(OP_RECORD);
    });
    // Recording is global state, so it ends here; otherwise later tests would also get the middle
    // of each range in place of a random number.
    vcrStop();
    vcrUpdate();
    EXPECT_EQ(recordedInts(), std::vector<int>({ 5, 7, -6 }));
}

TEST_F(OpcodesWorldTest, HasTraitKinds)
{
    Object *critter = newCritter();
    critter->data.critter.aiPacket = 4;
    critter->data.critter.team = 9;
    critter->rotation = 2;
    give(critter, mItemPid, 2);
    Object *hidden = itemOnMap(mItemPid);
    hidden->flags |= OBJECT_HIDDEN;
    perkSetSeamRank(7, 2);

    DebugCapture capture;
    run(nullptr, [&](IntAssembler &a) {
        // Each row is a kind and a number. Kind 1 reads the object: 5 is the AI packet, 6 the
        // team, 10 the rotation, 666 visibility, and 669 gives 6 for two items made with a weight
        // of 3. Kind 0 is a perk rank, where -1 and 119 are out of range. An unknown number or
        // kind, such as 3 or 7, gives 0.
        const int rows[][2] = { { 1, 5 }, { 1, 6 }, { 1, 10 }, { 1, 666 }, { 1, 669 }, { 1, 3 },
            { 0, 7 }, { 0, -1 }, { 0, 119 }, { 2, 16 }, { 7, 0 } };
        for (const auto &row : rows) {
            a.push(row[0]);
            // Perk ranks are the player's.
            pushObject(a, row[0] == 0 ? gDude : critter).push(row[1]).op(0x80F3).op(OP_RECORD);
        }
        a.push(1);
        // Same visibility question as above, but for a hidden object, so the last recorded value
        // is 0 where the critter gave 1.
        pushObject(a, hidden).push(666).op(0x80F3).op(OP_RECORD);
    });
    // Clears the rank set above, which is shared by all tests and would otherwise stay with the
    // player.
    perksReset();
    EXPECT_EQ(recordedInts(), std::vector<int>({ 4, 9, 2, 1, 6, 0, 2, 0, 0, 0, 0, 0 }));
    EXPECT_TRUE(capture.contains("op_has_trait: Perk out of range"));
    EXPECT_TRUE(capture.contains("op_has_trait: Trait out of range"));
}

TEST_F(OpcodesWorldTest, ModifySkillHalvesTheStepsOfATaggedSkill)
{
    // For a tagged skill the points are halved towards zero: 3 gives 1 step, 1 gives none and -4
    // gives -2. An untagged skill takes all of them.
    const struct {
        int points;
        bool tagged;
        int steps;
    } rows[] = { { 3, true, 1 }, { 3, false, 3 }, { 1, true, 0 }, { -4, true, -2 } };

    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.points << (row.tagged ? " tagged" : ""));
        int tags[4] = { row.tagged ? SKILL_SNEAK : -1, -1, -1, -1 };
        skillsSetTagged(tags, 4);
        // Read after the tags are set, so that any effect of tagging itself stays out of the
        // difference. The player is shared by the rows and keeps earlier changes, which is why
        // only the difference is checked.
        int before = skillGetBaseValue(gDude, SKILL_SNEAK);
        gRecorded.clear();
        run(nullptr, [&](IntAssembler &a) {
            pushObject(a, gDude).push(SKILL_SNEAK).push(row.points).op(0x813C).op(OP_RECORD);
        });
        EXPECT_EQ(recordedInts(), std::vector<int>({ 0 }));
        EXPECT_EQ(skillGetBaseValue(gDude, SKILL_SNEAK) - before, row.steps);
    }
    int none[4] = { -1, -1, -1, -1 };
    skillsSetTagged(none, 4);
}

TEST_F(OpcodesWorldTest, SetCritterStatOnlyForThePlayer)
{
    Object *critter = newCritter();
    int before = critterGetBaseStatWithTraitModifier(gDude, STAT_STRENGTH);
    DebugCapture capture;
    run(nullptr, [&](IntAssembler &a) {
        pushObject(a, gDude).push(STAT_STRENGTH).push(2).op(0x80CB).op(OP_RECORD);
        pushObject(a, critter).push(STAT_STRENGTH).push(2).op(0x80CB).op(OP_RECORD);
        pushObject(a, gDude).push(-5).push(2).op(0x80CB).op(OP_RECORD);
    });
    EXPECT_EQ(recordedInts(), std::vector<int>({ 0, -1, -1 }));
    // The pushed 2 is added to the base value, not stored as the new value.
    EXPECT_EQ(critterGetBaseStatWithTraitModifier(gDude, STAT_STRENGTH), before + 2);
    EXPECT_TRUE(capture.contains(" Can't modify anyone except obj_dude!"));
}

TEST_F(OpcodesWorldTest, KillCritterTypeStopsAfterTwoHundredAndOne)
{
    // Four more than the limit, so the run has to stop with critters of this prototype still
    // alive.
    for (int index = 0; index < 205; index++) {
        newCritter(10000 + index * 2);
    }
    // A critter with a prototype of its own, to show that only the requested one is killed.
    Object *other = placeCritter(addCritterProto(), 9000);
    settings.preferences.violence_level = 2;
    DebugCapture capture;
    run(nullptr, [&](IntAssembler &a) { a.op(0x80EE, { mCritterPid, 1 }); });

    int dead = 0;
    int lying = 0;
    for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
        if (object->pid == mCritterPid && critterIsDead(object)) {
            dead++;
            // Bits 16 to 23 of the fid hold the animation. Counting it apart from the dead flag
            // shows that each corpse's art changed too, not only its state.
            lying += ((object->fid >> 16) & 0xFF) >= 48 ? 1 : 0;
        }
    }
    EXPECT_EQ(dead, 201);
    EXPECT_EQ(lying, 201);
    EXPECT_FALSE(critterIsDead(other));
    EXPECT_TRUE(capture.contains(" Infinite loop destroying critters!"));
}

TEST_F(OpcodesWorldTest, CritterDamageRefusesUnknownDamageTypes)
{
    Object *critter = newCritter();
    DebugCapture capture;
    run(nullptr, [&](IntAssembler &a) {
        pushObject(a, critter).push(5).push(7).op(0x80EF);
        pushObject(a, critter).push(5).push(-1).op(0x80EF);
    });
    EXPECT_TRUE(capture.contains("bad damage type 7"));
    // The reported number is not the pushed one: -769 is -1 with the bits of 0x300 cleared (-1 -
    // 768), so those bits are taken off before the type is checked.
    EXPECT_TRUE(capture.contains("bad damage type -769"));
}

TEST_F(OpcodesWorldTest, CritterStateAndInjuries)
{
    Object *critter = newCritter();
    run(nullptr, [&](IntAssembler &a) {
        pushObject(a, critter).push(0x30).op(0x8127);  // crippled arms
        pushObject(a, critter).op(0x80FB).op(OP_RECORD);
        // The bit 0x800000 turns the call into a removal: with 0x30 set, passing 0x800010 takes
        // away 0x10 and leaves 0x20.
        pushObject(a, critter).push(0x800010).op(0x8127);
        pushObject(a, critter).op(0x80FB).op(OP_RECORD);
        a.op(0x80FB, { 0 }).op(OP_RECORD);
        pushObject(a, gDude).push(0x20).op(0x8127);
    });
    EXPECT_EQ(recordedInts(), std::vector<int>({ 0x30, 0x20, 1 }));
    // Of the three injury calls only the one on the player refreshes the interface's item display;
    // the two on the critter add nothing.
    EXPECT_EQ(interfaceGetSeamCounts().itemUpdates, 1);
}

// With the art of every death animation there, mode 1 takes the animations of its table in turn.
TEST_F(OpcodesWorldTest, KillCritterTypeTakesTheDeathAnimationsInTurn)
{
    startArt({ 0, 51, 52, 53, 54, 56, 59, 62, 63 });
    std::vector<Object *> critters;
    for (int index = 0; index < 12; index++) {
        // Hexes rise with the index, so map order equals creation order and the animations
        // collected below line up with the order of the kills.
        critters.push_back(newCritter(10000 + index * 2));
    }
    settings.preferences.violence_level = 3;
    run(nullptr, [&](IntAssembler &a) { a.op(0x80EE, { mCritterPid, 1 }); });

    std::vector<int> animations;
    for (Object *critter : critters) {
        EXPECT_TRUE(critterIsDead(critter));
        animations.push_back((critter->fid >> 16) & 0xFF);
    }
    // The walk starts again from the first object each time: critters die in map order.
    EXPECT_EQ(animations, std::vector<int>({ 62, 51, 52, 53, 63, 62, 54, 56, 59, 62, 63, 62 }));
}

// A critter's sound name from a script's animation: one outside the table names no sound and is
// refused with a line, whatever letters the art's rules would make of it.
TEST_F(OpcodesWorldTest, CharSoundNameStopsAtAnAnimationOutsideTheTable)
{
    // No animation frames are written: the name is built from the list entry "guard" and two
    // letters, so the lists are enough.
    startArt({});
    Object *critter = newCritter();
    DebugCapture capture;
    run(nullptr, [&](IntAssembler &a) {
        // Animation 64 is the last one that gets a name and 65 the first refused; INT_MAX checks
        // that a huge value is refused in the same way.
        for (int animation : { 0, 64, 65, INT_MAX }) {
            pushObject(a, critter).push(animation).push(0).op(0x813D).op(OP_RECORD);
        }
    });
    std::vector<std::string> names;
    for (const Recorded &recorded : gRecorded) {
        names.push_back(recorded.text);
    }
    EXPECT_EQ(names, std::vector<std::string>({ "GUARDAA", "GUARDNA", "", "" }));
    EXPECT_TRUE(capture.contains("animation 65")) << capture.text();
}
