#pragma once
// The generated content set's world with HAVEN.MAP, a 640 x 480 test screen without a display,
// and fonts 100 to 104 replaced by one that records every text drawn into the inventory window
// with its place: the inventory screens' rules driven without their loops.
#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combat.h"
#include "compat.h"
#include "content_writer.h"
#include "critter.h"
#include "display_monitor.h"
#include "font_manager.h"
#include "game.h"
#include "harness.h"
#include "input.h"
#include "int_assembler.h"
#include "interface.h"
#include "inventory.h"
#include "item.h"
#include "keyboard.h"
#include "map.h"
#include "object.h"
#include "perk.h"
#include "proto.h"
#include "proto_instance.h"
#include "scripts.h"
#include "stat.h"
#include "temp_dir.h"
#include "video.h"
#include "window_manager.h"
#include "window_manager_fixture.h"

struct InventoryText {
    std::string text;
    int x;
    int y;
    int color;
};

inline std::vector<InventoryText> gInventoryTexts;

inline void inventoryTextSetCurrent(int) { }

// Texts drawn anywhere but the inventory window (a message box), in drawing order.
inline std::vector<std::string> gInventoryOtherTexts;

inline void inventoryTextDraw(unsigned char *buffer, const char *text, int, int, int color)
{
    Window *window = windowGetWindow(gInventoryWindow);
    if (window == nullptr || buffer < window->buffer
        || buffer >= window->buffer + window->width * window->height) {
        gInventoryOtherTexts.push_back(text);
        return;
    }
    int offset = (int)(buffer - window->buffer);
    gInventoryTexts.push_back(
        { text, offset % window->width, offset / window->width, color & 0xFF });
}

inline int inventoryTextLineHeight()
{
    return 10;
}

inline int inventoryTextWidth(const char *text)
{
    return 7 * (int)strlen(text);
}

inline int inventoryTextCharacterWidth(int)
{
    return 7;
}

inline int inventoryTextZero()
{
    return 0;
}

inline int inventoryTextZeroFor(const char *)
{
    return 0;
}

inline uint32_t gInventoryClockMs = 1000;

inline uint32_t inventoryClock()
{
    return gInventoryClockMs;
}

class InventoryScreenFixture : public testing::Test {
protected:
    static constexpr int kViewWidth = 640;
    static constexpr int kViewHeight = 480;

    void SetUp() override
    {
        mChdir = std::make_unique<ScopedChdir>(mDir.path());
        mScreen = _scr_size;
        _scr_size = { 0, 0, kViewWidth - 1, kViewHeight - 1 };
        ASSERT_TRUE(contentWriteFolder(content(), mDir.file("content")));
        gInventoryClockMs = 1000;
        compatSetTimeProc(inventoryClock);
        mView.assign((size_t)kViewWidth * kViewHeight, 0);
        mStarted = true;
        ASSERT_EQ(
            contentWorldStart(mDir.file("content").c_str(), mView.data(), kViewWidth, kViewHeight),
            0);
        // These screens start from an empty-handed player, not a new game's start kit.
        ASSERT_EQ(gameSetGlobalVar(CONTENT_GVAR_KIT_GIVEN, 1), 0);
        ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
        mSavedWidth = gTestScreenWidth;
        mSavedHeight = gTestScreenHeight;
        gTestScreenWidth = kViewWidth;
        gTestScreenHeight = kViewHeight;
        ASSERT_EQ(windowManagerInit(testVideoInit, testVideoExit, 0), 0);
        mWindows = true;
        fontManagerReset();
        FontManager font = { 100, 104, inventoryTextSetCurrent, inventoryTextDraw,
            inventoryTextLineHeight, inventoryTextWidth, inventoryTextCharacterWidth,
            inventoryTextWidth, inventoryTextZero, inventoryTextZeroFor, inventoryTextZero };
        ASSERT_EQ(fontManagerAdd(&font), 0);
        gInventoryTexts.clear();
        gInventoryOtherTexts.clear();
        inputEventQueueReset();
        interfaceResetSeam();
        _inven_reset_dude();
        inventorySetTimerSeamAnswer(INVENTORY_TIMER_DIALOG);
        _game_user_wants_to_quit = 0;
    }

    void TearDown() override
    {
        if (GameMode::isInGameMode(GAME_MODE_LOOT)) {
            inventoryLootScreenEnd();
        } else if (GameMode::isInGameMode(GAME_MODE_USE_ON)) {
            inventoryUseOnScreenEnd();
        } else if (gInventoryWindow != -1) {
            inventoryPlayerScreenEnd();
        }
        gCombatState = 2;
        _combat_turn_obj = nullptr;
        perksReset();
        interfaceResetSeam();
        inputEventQueueReset();
        if (mWindows) {
            windowManagerExit();
            mWindows = false;
        }
        fontManagerReset();
        gTestScreenWidth = mSavedWidth;
        gTestScreenHeight = mSavedHeight;
        if (mStarted) {
            contentWorldStop();
            compatSetTimeProc(nullptr);
        }
        _scr_size = mScreen;
        mChdir.reset();
    }

    // Rows of scripts.lst after the content set's own: a pickup procedure that counts its runs
    // in global variable kPickupRunsVar, and one that also overrides; an object whose use and
    // use-on procedures destroy it; and one whose use procedure has its self use its target.
    static inline int kPickupRow = 0;
    static inline int kPickupOverrideRow = 0;
    static inline int kSelfDestroyRow = 0;
    static inline int kUseTargetRow = 0;
    static constexpr int kPickupRunsVar = 20;

    // Built once: drawing the content set takes a while.
    static const ContentSet &content()
    {
        static const ContentSet built = [] {
            ContentSet content = harnessContentSet();
            std::vector<unsigned char> &list = content.at("scripts/scripts.lst");
            kPickupRow = (int)std::count(list.begin(), list.end(), '\n');
            kPickupOverrideRow = kPickupRow + 1;
            kSelfDestroyRow = kPickupRow + 2;
            kUseTargetRow = kPickupRow + 3;
            std::string rows = "pickup.int ; counts      # local_vars=0\n"
                               "pickupov.int ; overrides # local_vars=0\n"
                               "selfdest.int ; destroys  # local_vars=0\n"
                               "usetarg.int ; uses       # local_vars=0\n";
            list.insert(list.end(), rows.begin(), rows.end());
            // The steal roll's messages, which the steal roll needs to answer.
            std::vector<unsigned char> &skills = content.at("text/english/game/skill.msg");
            std::string steals = "{570}{}{You are caught stealing %s.}\n"
                                 "{571}{}{You steal %s.}\n"
                                 "{572}{}{You are caught planting %s.}\n"
                                 "{573}{}{You plant %s.}\n";
            skills.insert(skills.end(), steals.begin(), steals.end());
            // The look text that clicks outside the player's screen print.
            std::vector<unsigned char> &protoTexts = content.at("text/english/game/proto.msg");
            std::string look = "\n{490}{}{You see %s.}\n";
            protoTexts.insert(protoTexts.end(), look.begin(), look.end());
            content.files["scripts/pickup.int"] = pickupProgram(false);
            content.files["scripts/pickupov.int"] = pickupProgram(true);
            constexpr int kSelfObj = 0x80BC;
            constexpr int kTargetObj = 0x80BE;
            constexpr int kUseObj = 0x80DB;
            constexpr int kDestroyObject = 0x80F4;
            content.files["scripts/selfdest.int"] = procedureProgram(
                { "use_p_proc", "use_obj_on_p_proc" }, { kSelfObj, kDestroyObject });
            content.files["scripts/usetarg.int"] =
                procedureProgram({ "use_p_proc" }, { kTargetObj, kUseObj });
            return content;
        }();
        return built;
    }

    static std::vector<unsigned char> pickupProgram(bool overrides)
    {
        constexpr int kGlobalVar = 0x80C5;
        constexpr int kSetGlobalVar = 0x80C6;
        constexpr int kScriptOverrides = 0x80B9;
        IntAssembler a;
        a.entry().op(OP_STOP_PROGRAM);
        a.beginProcedure("placeholder").endProcedure();
        a.beginProcedure("start").endProcedure();
        a.beginProcedure("pickup_p_proc");
        a.push(kPickupRunsVar).op(kGlobalVar, { kPickupRunsVar }).op(OP_ADD, { 1 });
        a.op(kSetGlobalVar);
        if (overrides) {
            a.op(kScriptOverrides);
        }
        a.endProcedure();
        return a.build();
    }

    // A program whose named procedures each run the same opcodes.
    static std::vector<unsigned char> procedureProgram(
        std::initializer_list<const char *> procedures, std::initializer_list<int> ops)
    {
        IntAssembler a;
        a.entry().op(OP_STOP_PROGRAM);
        a.beginProcedure("placeholder").endProcedure();
        a.beginProcedure("start").endProcedure();
        for (const char *name : procedures) {
            a.beginProcedure(name);
            for (int op : ops) {
                a.op((uint16_t)op);
            }
            a.endProcedure();
        }
        return a.build();
    }

    // Gives the object a script of scripts.lst's row.
    static int attachScript(Object *object, int row, int type)
    {
        int sid = -1;
        EXPECT_EQ(scriptAdd(&sid, type), 0);
        Script *script = nullptr;
        EXPECT_EQ(scriptGetScript(sid, &script), 0);
        script->index = row;
        script->self = object;
        script->ownerId = object->id;
        object->sid = sid;
        return sid;
    }

    // Whether the message monitor holds the text, however it was wrapped into lines.
    static bool monitorShows(const std::string &text)
    {
        auto squeeze = [](const std::string &from) {
            std::string to;
            for (char c : from) {
                if (c != ' ' && c != (char)DISPLAY_MONITOR_BULLET) {
                    to += c;
                }
            }
            return to;
        };
        std::string all;
        for (const auto &line : gDisplayMonitorLines) {
            all += line;
        }
        return squeeze(all).find(squeeze(text)) != std::string::npos;
    }

    // A fresh item off the map; word 1 (rounds or charges) set when given.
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

    static Object *give(
        Object *owner, int pid, int quantity = 1, unsigned int flags = 0, int word1 = -1)
    {
        Object *item = make(pid, word1);
        item->flags |= flags;
        EXPECT_EQ(itemAdd(owner, item, quantity), 0);
        return item;
    }

    // Prototypes in the cache can be changed in place for one test.
    static Proto *proto(int pid)
    {
        Proto *proto = nullptr;
        EXPECT_EQ(protoGetProto(pid, &proto), 0);
        return proto;
    }

    // A plain misc item of its own kind: each pid stacks only with itself.
    static int miscPid(int n)
    {
        return CONTENT_PID_KNIFE + 1 + n;
    }

    static int quantityOf(Object *owner, Object *item)
    {
        Inventory *inventory = &(owner->data.inventory);
        for (int index = 0; index < inventory->length; index++) {
            if (inventory->items[index].item == item) {
                return inventory->items[index].quantity;
            }
        }
        return 0;
    }

    // The list row code showing the item, or -1.
    static int rowCode(Object *item)
    {
        for (int code = 1000; code < 1006; code++) {
            Object *shown = nullptr;
            if (_inven_from_button(code, &shown, nullptr, nullptr) != 0 && shown == item) {
                return code;
            }
        }
        return -1;
    }

    void open()
    {
        ASSERT_EQ(inventoryPlayerScreenStart(), 0);
    }

    static void close()
    {
        inventoryPlayerScreenEnd();
    }

    // Window points inside the drop areas.
    static constexpr int kListX = 78;

    static int rowY(int row)
    {
        return 35 + 48 * row + 24;
    }

    static constexpr int kLeftX = 199;
    static constexpr int kRightX = 290;
    static constexpr int kHandY = 316;
    static constexpr int kArmorX = 199;
    static constexpr int kArmorY = 213;
    static constexpr int kBodyX = 206;
    static constexpr int kBodyY = 87;

    // The texts drawn at a window row, joined left to right.
    static std::vector<InventoryText> textsAt(int y)
    {
        std::vector<InventoryText> found;
        for (const InventoryText &text : gInventoryTexts) {
            if (text.y == y) {
                found.push_back(text);
            }
        }
        return found;
    }

    static const InventoryText *findText(const std::string &text)
    {
        for (const InventoryText &drawn : gInventoryTexts) {
            if (drawn.text == text) {
                return &drawn;
            }
        }
        return nullptr;
    }

    TempDir mDir;
    std::unique_ptr<ScopedChdir> mChdir;
    std::vector<unsigned char> mView;
    Rect mScreen {};
    bool mStarted = false;
    int mSavedWidth = 0;
    int mSavedHeight = 0;
    bool mWindows = false;
};
