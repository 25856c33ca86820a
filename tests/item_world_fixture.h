#pragma once
// The rules world with the item component started: an item list long enough for the fixed pids
// the item rules know, item.msg with the device, drug and money texts, 300 global variables,
// and helpers that write item prototypes and make item objects.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "automap.h"
#include "game.h"
#include "inventory.h"
#include "item.h"
#include "message_writer.h"
#include "perk.h"
#include "rules_fixture.h"

class ItemWorldFixture : public RulesFixture {
protected:
    static constexpr int kItemListLength = 310;
    static constexpr int kGlobalVarCount = 300;

    void SetUp() override
    {
        // Item pids are list lines: a list long enough for the fixed pids.
        for (int index = 1; index <= kItemListLength; index++) {
            mLists[PROTO_TYPE_ITEM].push_back("i" + std::to_string(index) + ".pro");
        }
        RulesFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        mDir.write("text/english/game/item.msg",
            messageFixtureText({ { "1", "", "You gained %d %s." }, { "2", "", "You lost %d %s." },
                { "3", "", "The withdrawal is over." }, { "5", "", "%s has no charge." },
                { "6", "", "%s is on." }, { "7", "", "%s is off." }, { "8", "", "Rads: %d" },
                { "9", "", "Hold it first." }, { "10", "", "Nothing happens." },
                { "50", "", "Too many doses." }, { "600", "", "%s dies of it." } }));
        mSavedGlobalVars = gGameGlobalVars;
        mSavedGlobalVarsLength = gGameGlobalVarsLength;
        mGlobalVars.assign(kGlobalVarCount, 0);
        gGameGlobalVars = mGlobalVars.data();
        gGameGlobalVarsLength = kGlobalVarCount;
        ASSERT_EQ(itemsInit(), 0);
        displayMonitorReset();
    }

    void TearDown() override
    {
        itemsExit();
        traitsSetSelected(-1, -1);
        perksReset();
        automapSetShowProbe(nullptr);
        gGameGlobalVars = mSavedGlobalVars;
        gGameGlobalVarsLength = mSavedGlobalVarsLength;
        RulesFixture::TearDown();
    }

    void writeItem(int pid, int type, int weight, std::vector<int> words = {}, int size = 1,
        int cost = 0, int extendedFlags = 0)
    {
        ProFixture fixture;
        fixture.pid = pid;
        fixture.messageId = 100;
        fixture.subtype = type;
        fixture.weight = weight;
        fixture.size = size;
        fixture.cost = cost;
        fixture.extendedFlags = extendedFlags;
        fixture.dataWords = words;
        mDir.write("proto/items/i" + std::to_string(pid) + ".pro", proFixtureBytes(fixture));
    }

    // A fresh item off the map, with word 1 set when given.
    static Object *make(int pid, int word1 = -1)
    {
        Object *item = nullptr;
        EXPECT_EQ(objectCreateWithPid(&item, pid), 0);
        EXPECT_EQ(_obj_disconnect(item, nullptr), 0);
        if (word1 != -1) {
            item->data.item.ammoQuantity = word1;
        }
        return item;
    }

    // Item pids of prototypes already in the cache can be changed in place.
    static ItemProtoData &itemData(int pid)
    {
        Proto *proto = nullptr;
        EXPECT_EQ(protoGetProto(pid, &proto), 0);
        return proto->item.data;
    }

    static int countEvents(Object *owner, int type)
    {
        int count = 0;
        for (void *data = queueFindFirstEvent(owner, type); data != nullptr;
             data = queueFindNextEvent(owner, type)) {
            count++;
        }
        return count;
    }

    // Runs the events due after the game clock moves on by ticks.
    static void advance(int ticks)
    {
        gameTimeSetTime(gameTimeGetTime() + ticks);
        queueProcessEvents();
    }

    std::vector<int> mGlobalVars;
    int *mSavedGlobalVars = nullptr;
    int mSavedGlobalVarsLength = 0;
};
