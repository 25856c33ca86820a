#include <stdint.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "byte_writer.h"
#include "combat.h"
#include "combat_damage_fixture.h"
#include "db.h"
#include "debug_capture.h"
#include "xfile.h"

namespace {

class CombatSaveTest : public CombatDamageFixture {
protected:
    void SetUp() override
    {
        CombatDamageFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(objectSetLocation(gDude, kMiddle, 0, nullptr), 0);
        gDude->flags &= ~OBJECT_HIDDEN;
        for (int index = 0; index < 3; index++) {
            mCritters[index] = critterAt(step(kMiddle, index, 2));
            mCritters[index]->id = 7001 + index;
        }
        numberAsSaved();
        mItem = objectAt(step(kMiddle, 5, 2), OBJ_TYPE_ITEM, 0, addItemProto(ITEM_TYPE_MISC, 1));
        mItem->id = 7100;
    }

    void TearDown() override
    {
        combatReset();
        gDude->cid = -1;
        CombatDamageFixture::TearDown();
    }

    // Made in one order, saved in another: the map loader leaves each its saved combat id.
    void numberAsSaved()
    {
        const int cids[3] = { 2, 0, 3 };
        for (int index = 0; index < 3; index++) {
            mCritters[index]->cid = cids[index];
            mCritters[index]->data.critter.whoHitMe = objectAttackerWordFromCid(-1);
        }
        gDude->cid = 1;
        mCritters[0]->data.critter.whoHitMe = objectAttackerWordFromCid(1);  // the player
    }

    // A record in the order 3, 1 (the player), 0, 2 of saved combat ids: critter 2, the
    // player, critter 1, critter 0.
    std::vector<int> fightRecord()
    {
        std::vector<int> words = { 0x03, 4, 2, 55, 2, 2, 4, 1, 3, 1, 0, 2 };
        const std::vector<int> records[4] = {
            { mCritters[0]->id, gDude->id, -1, 7 },
            { -1, -1, mItem->id, 0 },
            { -1, mCritters[2]->id, -1, 1 },
            { -1, -1, -1, 0 },
        };
        for (const auto &record : records) {
            words.insert(words.end(), record.begin(), record.end());
        }
        return words;
    }

    std::string writeWords(const std::vector<int> &words, size_t bytes = SIZE_MAX)
    {
        ByteWriter writer;
        for (int word : words) {
            writer.u32be((uint32_t)word);
        }
        std::vector<unsigned char> data = writer.data();
        if (bytes < data.size()) {
            data.resize(bytes);
        }
        return mDir.write("combat.sav", data);
    }

    int load(const std::string &path)
    {
        XFile *stream = xfileOpen(path.c_str(), "rb");
        EXPECT_NE(stream, nullptr);
        int rc = combatLoad(stream);
        xfileClose(stream);
        return rc;
    }

    std::vector<int> save()
    {
        std::string path = mDir.file("saved.sav");
        XFile *stream = xfileOpen(path.c_str(), "wb");
        EXPECT_NE(stream, nullptr);
        EXPECT_EQ(combatSave(stream), 0);
        xfileClose(stream);
        stream = xfileOpen(path.c_str(), "rb");
        std::vector<int> words;
        int word;
        while (fileReadInt32(stream, &word) == 0) {
            words.push_back(word);
        }
        xfileClose(stream);
        return words;
    }

    Object *mCritters[3] = {};
    Object *mItem = nullptr;
};

TEST_F(CombatSaveTest, OutsideCombatOneInteger)
{
    EXPECT_EQ(save(), std::vector<int> { 0x02 });
    EXPECT_EQ(load(writeWords({ 0x02 })), 0);
    EXPECT_EQ(gCombatState, 0x02);
    // Combat ids left by the map loader stop meaning anything.
    EXPECT_EQ(mCritters[1]->data.critter.whoHitMe, nullptr);
}

// The turn order comes back, and the combat ids the save gave: saved again, the record is the
// same but for the animations, which no load keeps running. Ids that do not number the places
// once each (a damaged save's) become the places.
TEST_F(CombatSaveTest, RoundTripRestoresTheTurnOrder)
{
    struct Row {
        const char *name;
        int firstCid;       // the combat id of critter 0, in its record and in the fight's
        int loadedCids[4];  // critters 2, 0, 1 and the player, as loaded
    };

    const Row rows[] = {
        { "the ids the fight gave", 2, { 3, 2, 0, 1 } },
        { "an id outside the places", 9, { 0, 3, 2, 1 } },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        numberAsSaved();
        mCritters[0]->cid = row.firstCid;
        std::vector<int> record = fightRecord();
        record[11] = row.firstCid;
        ASSERT_EQ(load(writeWords(record)), 0);
        EXPECT_EQ(gCombatState, 0x03);
        EXPECT_EQ(_combat_free_move, 2);
        EXPECT_EQ(mCritters[2]->cid, row.loadedCids[0]);
        EXPECT_EQ(mCritters[0]->cid, row.loadedCids[1]);
        EXPECT_EQ(mCritters[1]->cid, row.loadedCids[2]);
        EXPECT_EQ(gDude->cid, row.loadedCids[3]);
        EXPECT_EQ(mCritters[0]->data.critter.whoHitMe, gDude);
        EXPECT_EQ(mCritters[1]->data.critter.whoHitMe, nullptr);
        EXPECT_EQ(aiInfoGetFriendlyDead(mCritters[2]), mCritters[0]);
        EXPECT_EQ(aiInfoGetLastTarget(mCritters[2]), gDude);
        EXPECT_EQ(aiInfoGetLastItem(gDude), mItem);
        EXPECT_EQ(aiInfoGetLastTarget(mCritters[1]), mCritters[2]);
        EXPECT_EQ(_combat_whose_turn(), gDude);

        std::vector<int> expected = record;
        expected[1] = 0;
        expected[7] = gDude->cid;
        const Object *order[4] = { mCritters[2], gDude, mCritters[1], mCritters[0] };
        for (int place = 0; place < 4; place++) {
            expected[8 + place] = order[place]->cid;
        }
        EXPECT_EQ(save(), expected);
        combatReset();
    }
}

// An older save may give one id to a critter and an item: a last target is the critter, a last
// item the item, whichever of them the map holds first.
TEST_F(CombatSaveTest, AnIdHeldByACritterAndAnItemNamesEachOfItsType)
{
    mItem->id = mCritters[2]->id;
    for (int tile : { kMiddle - 1000, kMiddle + 1000 }) {
        SCOPED_TRACE(tile);
        ASSERT_EQ(objectSetLocation(mItem, tile, 0, nullptr), 0);
        numberAsSaved();
        ASSERT_EQ(load(writeWords(fightRecord())), 0);
        EXPECT_EQ(aiInfoGetLastItem(gDude), mItem);
        EXPECT_EQ(aiInfoGetLastTarget(mCritters[1]), mCritters[2]);
        combatReset();
    }
}

TEST_F(CombatSaveTest, DeletingACritterKeepsTheOthersRecords)
{
    ASSERT_EQ(load(writeWords(fightRecord())), 0);
    _combat_delete_critter(mCritters[2]);  // the first combatant
    EXPECT_EQ(mCritters[2]->data.critter.ap, 0);
    EXPECT_EQ(aiInfoGetLastTarget(mCritters[1]), mCritters[2]);
    EXPECT_EQ(aiInfoGetLastItem(gDude), mItem);
    EXPECT_EQ(aiInfoGetLastTarget(mCritters[2]), nullptr);  // no longer listed
    std::vector<int> words = save();
    ASSERT_EQ(words.size(), 8u + 3 + 3 * 4);
    EXPECT_EQ(words[4], 1);  // combatants
    EXPECT_EQ(words[5], 2);  // bystanders
    EXPECT_EQ(words[6], 3);
    // The player moved up to the first place.
    EXPECT_EQ(words[8], gDude->cid);
    EXPECT_EQ(words[9], mCritters[1]->cid);
    EXPECT_EQ(words[10], mCritters[0]->cid);
    _combat_delete_critter(mCritters[2]);  // absent: nothing
    EXPECT_EQ(save().size(), words.size());
}

TEST_F(CombatSaveTest, BadRecordsFail)
{
    struct Case {
        const char *name;
        int index;
        int value;
    };

    const Case cases[] = {
        { "a missing object", 12, 9999 },
        { "a missing item", 18, 424242 },
        { "negative combatants", 4, -1 },
        { "negative bystanders", 5, -2 },
        { "more listed than there are", 4, 3 },
        { "a total off the map's count", 6, 5 },
        { "a player id outside the list", 7, 4 },
        { "a combat id nobody has", 10, 9 },
        { "a combat id twice", 11, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> words = fightRecord();
        words[c.index] = c.value;
        EXPECT_EQ(load(writeWords(words)), -1);
        combatReset();
    }

    std::vector<int> words = fightRecord();
    for (size_t bytes = 0; bytes < words.size() * 4; bytes += 3) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(load(writeWords(words, bytes)), -1);
        combatReset();
    }
}

// The player's id must name a place in the list: one equal to the total is refused before
// anything is taken from the record, and the ids left from the map stop being bare numbers.
TEST_F(CombatSaveTest, APlayerIdEqualToTheTotalIsRefusedAtOnce)
{
    std::vector<int> words = fightRecord();
    ASSERT_EQ(words[6], 4);
    words[7] = 4;
    DebugCapture capture;
    EXPECT_EQ(load(writeWords(words)), -1);
    EXPECT_TRUE(capture.contains("combat_load: bad counts"));
    EXPECT_EQ(gDude->cid, 1);
    EXPECT_EQ(gCombatState & 0x01, 0);
    for (Object *critter : mCritters) {
        Object *attacker = critter->data.critter.whoHitMe;
        EXPECT_TRUE(attacker == nullptr || objectIsLive(attacker));
    }
}

TEST_F(CombatSaveTest, AiRecordsOnlyInCombat)
{
    EXPECT_EQ(aiInfoSetLastTarget(mCritters[0], gDude), 0);
    EXPECT_EQ(aiInfoGetLastTarget(mCritters[0]), nullptr);
    EXPECT_EQ(aiInfoSetLastItem(nullptr, mItem), 0);

    ASSERT_EQ(load(writeWords(fightRecord())), 0);
    EXPECT_EQ(aiInfoSetFriendlyDead(mCritters[0], mCritters[0]), -1);
    EXPECT_EQ(aiInfoSetLastTarget(nullptr, gDude), -1);
    EXPECT_EQ(aiInfoSetLastItem(nullptr, mItem), -1);
    EXPECT_EQ(aiInfoSetLastTarget(mCritters[0], mCritters[1]), 0);
    EXPECT_EQ(aiInfoGetLastTarget(mCritters[0]), mCritters[1]);
    mCritters[1]->data.critter.results |= 0x80;
    EXPECT_EQ(aiInfoSetLastTarget(mCritters[0], mCritters[1]), 0);
    EXPECT_EQ(aiInfoGetLastTarget(mCritters[0]), nullptr);
    EXPECT_EQ(aiInfoSetLastItem(gDude, mItem), 0);
    EXPECT_EQ(aiInfoGetLastItem(gDude), nullptr);
    Object *stranger = critterAt(step(kMiddle, 4, 4));
    EXPECT_EQ(aiInfoSetFriendlyDead(stranger, gDude), -1);

    Object *list[3] = { mCritters[0], mCritters[1], mCritters[2] };
    mCritters[0]->cid = 5;
    EXPECT_EQ(_find_cid(0, 5, list, 3), 0);
    EXPECT_EQ(_find_cid(1, 5, list, 3), 3);
    EXPECT_EQ(_find_cid(0, 42, list, 3), 3);
}

}  // namespace
