/*
 * Lets a test set up one attack with numbers of its own choosing. SetUp starts things in order:
 * the base world, items, the korva configuration, combat messages and last the combat rules.
 * TearDown undoes this and puts back the settings it saved, because configuration, settings and
 * message list are globals that the next test would otherwise inherit. A test fills a
 * DamageWeaponSpec, arms a critter with it and seeds the generator before the tested code draws.
 */
#pragma once
// A small world for the damage, critical, unarmed, message and combat record tests: the action
// world with weapons, the korva configuration, combat.msg and the combat rules started.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "action_world_fixture.h"
#include "combat.h"
#include "combat_ai.h"
#include "config.h"
#include "korva_config.h"
#include "message.h"
#include "perk.h"
#include "random_draws.h"

// The weapon block in file order; attack modes go to the extended flags.
struct DamageWeaponSpec {
    int primaryMode = 6;  // a single shot
    int damageType = 0;
    int damage = 10;  // minimum and maximum
    int range = 10;
    int perk = -1;
    int minStrength = 1;
    int criticalFailure = 0;
    int burstRounds = 0;
    int capacity = 0;
};

class CombatDamageFixture : public ActionWorldFixture {
protected:
    void SetUp() override
    {
        ActionWorldFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so the rest has to be
        // skipped here.
        if (HasFatalFailure()) {
            return;
        }
        mDir.write("text/english/game/item.msg", "{100}{}{Nothing}\n");
        ASSERT_EQ(itemsInit(), 0);
        // Remembers who started the configuration: TearDown frees it only if this fixture did.
        mKorvaStarted = !gKorvaConfigInitialized;
        if (mKorvaStarted) {
            ASSERT_TRUE(configInit(&gKorvaConfig));
        }
        mDifficulty = settings.preferences.combat_difficulty;
        mCombatMessages = settings.preferences.combat_messages;
        writeCombatMessages(kDefaultCombatMessages);
        // Needs the configuration and the messages in place. A test that names another override
        // file calls it again to have the file read.
        combatRulesInit();
    }

    void TearDown() override
    {
        combatRulesExit();
        _combat_ai_over();
        messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_COMBAT, nullptr);
        messageListFree(&gCombatMessageList);
        // A configuration that was already running outlives the test, so the keys set by tests are
        // blanked while it still exists.
        for (const char *key : { "OverrideCriticalTable", "OverrideCriticalFile", "UnarmedFile",
                 "RemoveCriticalTimelimits", "ComputeSprayMod" }) {
            configSetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, key, "");
        }
        if (mKorvaStarted) {
            configFree(&gKorvaConfig);
        }
        settings.preferences.combat_difficulty = mDifficulty;
        settings.preferences.combat_messages = mCombatMessages;
        perksReset();
        traitsSetSelected(-1, -1);
        gDude->data.critter.results = 0;
        itemsExit();
        ActionWorldFixture::TearDown();
    }

    static constexpr const char *kDefaultCombatMessages = "{108}{}{and}\n";

    void writeCombatMessages(const std::string &text)
    {
        // The repository must let go of the list before it is freed, or it would keep pointing at
        // released messages.
        messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_COMBAT, nullptr);
        messageListFree(&gCombatMessageList);
        mDir.write("text/english/game/combat.msg", text);
        ASSERT_TRUE(messageListInit(&gCombatMessageList));
        ASSERT_TRUE(messageListLoad(&gCombatMessageList, "game\\combat.msg"));
        messageListRepositorySetStandardMessageList(
            STANDARD_MESSAGE_LIST_COMBAT, &gCombatMessageList);
    }

    // Position gives each word its meaning: damage fills words 1 and 2, range words 4 and 5,
    // capacity word 15. A word inserted in the middle would shift all that follow.
    int addWeapon(const DamageWeaponSpec &spec)
    {
        ProFixture fixture;
        fixture.messageId = 100;
        fixture.subtype = ITEM_TYPE_WEAPON;
        fixture.extendedFlags = spec.primaryMode;
        fixture.dataWords = { 0, spec.damage, spec.damage, spec.damageType, spec.range, spec.range,
            -1, spec.minStrength, 4, 4, spec.criticalFailure, spec.perk, spec.burstRounds, 0, -1,
            spec.capacity };
        return addProto(PROTO_TYPE_ITEM, fixture);
    }

    // A weapon of the spec in the critter's right hand, loaded with rounds.
    Object *arm(Object *critter, const DamageWeaponSpec &spec, int rounds = 0)
    {
        Object *weapon = give(critter, addWeapon(spec));
        weapon->flags |= OBJECT_IN_RIGHT_HAND;
        weapon->data.item.ammoQuantity = rounds;
        return weapon;
    }

    static void setKorva(const char *key, const std::string &value)
    {
        configSetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, key, value.c_str());
    }

    // A seed whose first draws give the values asked for, each from its own range.
    struct Draw {
        int low;
        int high;
        int value;
    };

    // Leaves the generator seeded, so callers can ignore the result. Call it right before the
    // tested code: a draw in between would use up the first value.
    static int seedFor(const std::vector<Draw> &draws)
    {
        std::vector<RandomDraw> wanted;
        for (const Draw &draw : draws) {
            wanted.push_back({ draw.low, draw.high, draw.value });
        }
        return randomSeedForDraws(wanted);
    }

    // The messages shown since the last reset, continuation lines joined.
    static std::vector<std::string> monitorMessages()
    {
        std::vector<std::string> messages;
        for (const auto &line : gDisplayMonitorLines) {
            if (line[0] == '\0') {
                break;
            }
            // A line with the bullet opens a message; lines without it are appended after a space,
            // and dropped if no message is open yet.
            if ((unsigned char)line[0] == DISPLAY_MONITOR_BULLET) {
                messages.push_back(line + 1);
            } else if (!messages.empty()) {
                messages.back() += std::string(" ") + line;
            }
        }
        return messages;
    }

    bool mKorvaStarted = false;
    int mDifficulty = 1;
    bool mCombatMessages = true;
};
