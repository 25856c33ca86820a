// Runs under a real X server (Xvfb): the player's inventory screen over HAVEN.MAP on the real video
// mode, in its own loop, with the generated game's art and fonts; and the quantity dialog over it.
// Kept as golden images in tests/golden/inventory (ASHVALE_UPDATE_GOLDENS=1 writes them again).
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "character_editor_fixture.h"
#include "color.h"
#include "compat.h"
#include "content_writer.h"
#include "font_manager.h"
#include "game.h"
#include "input.h"
#include "interface.h"
#include "interface_font.h"
#include "inventory.h"
#include "item.h"
#include "keyboard.h"
#include "map.h"
#include "mouse.h"
#include "object.h"
#include "palette.h"
#include "proto_instance.h"
#include "screen_golden.h"
#include "temp_dir.h"
#include "tile.h"
#include "video.h"
#include "window_manager.h"

namespace {

uint32_t gClockMs = 1000;

uint32_t windowTestClock()
{
    return gClockMs;
}

// The world on a clock that stands still.
class InventoryWindowTest : public WorldWindowFixture {
protected:
    void SetUp() override
    {
        mClock = windowTestClock;
        WorldWindowFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The screens are drawn for what each test gives, not a new game's start kit.
        for (int hand : { HAND_LEFT, HAND_RIGHT }) {
            ASSERT_EQ(_invenUnwieldFunc(gDude, hand, false), 0);
        }
        Inventory *inventory = &(gDude->data.inventory);
        while (inventory->length > 0) {
            Object *item = inventory->items[0].item;
            ASSERT_EQ(itemRemove(gDude, item, inventory->items[0].quantity), 0);
            ASSERT_EQ(objectDestroy(item, nullptr), 0);
        }
        interfaceResetSeam();
        _inven_reset_dude();
        // The body view turns on from where and when the last screen left it: each test starts
        // it as a fresh program does, facing the same way and due for its first turn.
        gInventoryWindowDudeRotation = 0;
        gInventoryWindowDudeRotationTimestamp = 0;
    }

    static Object *give(int pid, int quantity, unsigned int flags = 0, int word1 = -1)
    {
        return WorldWindowFixture::give(gDude, pid, quantity, flags, word1);
    }

    static void expectGolden(const std::string &name, Window *window)
    {
        ASSERT_NE(window, nullptr);
        expectScreenGolden(std::string(ASHVALE_GOLDEN_DIR) + "/inventory/" + name + ".pcx",
            window->width, window->height,
            std::vector<unsigned char>(
                window->buffer, window->buffer + window->width * window->height));
    }
};

// The player carries a pistol in the right hand, wears leather armour, and has ammunition,
// healing shots, a chest and coins in the list; the screen opens on "i" as the key handler does and
// closes on Escape with everything back in place.
TEST_F(InventoryWindowTest, PlayersInventory)
{
    give(CONTENT_PID_MONEY, 120);
    give(CONTENT_PID_CHEST, 1);
    give(CONTENT_PID_DRUG, 3);
    Object *ammo = give(CONTENT_PID_AMMO, 4, 0, 17);
    Object *pistol = give(CONTENT_PID_PISTOL, 1, OBJECT_IN_RIGHT_HAND, 5);
    Object *armor = give(CONTENT_PID_ARMOR, 1, OBJECT_WORN);

    bool drawn = false;
    onFrame() = [&](int frame) {
        if (frame == 2) {
            Window *window = windowGetWindow(gInventoryWindow);
            EXPECT_TRUE(GameMode::isInGameMode(GAME_MODE_INVENTORY));
            expectGolden("player_inventory", window);
            drawn = true;
        } else if (frame == 3) {
            enqueueInputEvent(KEY_ESCAPE);
        } else if (frame > 60) {
            enqueueInputEvent(KEY_ESCAPE);
        }
    };
    inventoryOpen();
    onFrame() = nullptr;
    EXPECT_TRUE(drawn);
    EXPECT_EQ(gInventoryWindow, -1);
    EXPECT_FALSE(GameMode::isInGameMode(GAME_MODE_INVENTORY));
    EXPECT_EQ(pistol->flags & 0x07000000, OBJECT_IN_RIGHT_HAND);
    EXPECT_EQ(armor->flags & 0x07000000, OBJECT_WORN);
    EXPECT_EQ(itemGetQuantity(gDude, ammo), 4);
    EXPECT_EQ(gDude->data.inventory.length, 6);
}

// The quantity dialog over the screen: four typed, as the player reads it in the counter.
TEST_F(InventoryWindowTest, QuantityDialog)
{
    Object *ammo = give(CONTENT_PID_AMMO, 12, 0, 24);
    ASSERT_EQ(inventoryPlayerScreenStart(), 0);
    bool drawn = false;
    onFrame() = [&](int frame) {
        if (frame == 0) {
            enqueueInputEvent('4');
        } else if (frame == 2) {
            expectGolden("quantity_dialog", windowGetByZOrder(windowGetCount() - 1));
            drawn = true;
            enqueueInputEvent(KEY_RETURN);
        } else if (frame > 60) {
            enqueueInputEvent(KEY_ESCAPE);
        }
    };
    EXPECT_EQ(inventoryQuantitySelect(ammo, 12), 4);
    onFrame() = nullptr;
    EXPECT_TRUE(drawn);
    inventoryPlayerScreenEnd();
}

// Looting a raider's body: the player's list and picture on the left, the body's on the right
// with the take-all key; the screen opens as a script request does and closes on Escape.
TEST_F(InventoryWindowTest, LootScreen)
{
    give(CONTENT_PID_MONEY, 40);
    give(CONTENT_PID_DRUG, 2);
    Object *body = nullptr;
    ASSERT_EQ(objectCreateWithPid(&body, CONTENT_PID_RAIDER), 0);
    ASSERT_EQ(objectSetLocation(body, CONTENT_START_TILE + 2, 0, nullptr), 0);
    body->data.critter.results |= 0x80;
    for (const auto &[pid, quantity] :
        { std::pair { CONTENT_PID_PISTOL, 1 }, std::pair { CONTENT_PID_AMMO, 3 },
            std::pair { CONTENT_PID_ARMOR, 1 }, std::pair { CONTENT_PID_MONEY, 25 } }) {
        Object *item = nullptr;
        ASSERT_EQ(objectCreateWithPid(&item, pid), 0);
        ASSERT_EQ(_obj_disconnect(item, nullptr), 0);
        ASSERT_EQ(itemAdd(body, item, quantity), 0);
    }

    bool drawn = false;
    onFrame() = [&](int frame) {
        if (frame == 2) {
            EXPECT_TRUE(GameMode::isInGameMode(GAME_MODE_LOOT));
            expectGolden("loot_screen", windowGetWindow(gInventoryWindow));
            drawn = true;
        } else if (frame >= 3) {
            enqueueInputEvent(KEY_ESCAPE);
        }
    };
    EXPECT_EQ(inventoryOpenLooting(gDude, body), 0);
    onFrame() = nullptr;
    EXPECT_TRUE(drawn);
    EXPECT_EQ(gInventoryWindow, -1);
    EXPECT_FALSE(GameMode::isInGameMode(GAME_MODE_LOOT));
    EXPECT_EQ(body->data.inventory.length, 4);
}

// The use-on picker: the player's list beside the turning picture.
TEST_F(InventoryWindowTest, UseOnScreen)
{
    give(CONTENT_PID_DRUG, 2);
    give(CONTENT_PID_AMMO, 1, 0, 12);
    give(CONTENT_PID_CHEST, 1);
    Object *rock = nullptr;
    ASSERT_EQ(objectCreateWithPid(&rock, CONTENT_PID_ROCK), 0);
    ASSERT_EQ(objectSetLocation(rock, CONTENT_START_TILE + 2, 0, nullptr), 0);
    bool drawn = false;
    onFrame() = [&](int frame) {
        if (frame == 2) {
            EXPECT_TRUE(GameMode::isInGameMode(GAME_MODE_USE_ON));
            expectGolden("use_on_screen", windowGetWindow(gInventoryWindow));
            drawn = true;
        } else if (frame >= 3) {
            enqueueInputEvent(KEY_ESCAPE);
        }
    };
    inventoryOpenUseItemOn(rock);
    onFrame() = nullptr;
    EXPECT_TRUE(drawn);
    EXPECT_EQ(gInventoryWindow, -1);
}

// Chosen from the map's action menu, the picker shows whole over the map on its first frame.
TEST_F(InventoryWindowTest, UseOnScreenCoversTheMapAtOnce)
{
    give(CONTENT_PID_DRUG, 2);
    Object *rock = nullptr;
    ASSERT_EQ(objectCreateWithPid(&rock, CONTENT_PID_ROCK), 0);
    ASSERT_EQ(objectSetLocation(rock, CONTENT_START_TILE + 2, 0, nullptr), 0);

    // The map view in its window under the screens, as the game shows it.
    tileWindowRefresh();
    int map = windowCreate(0, 0, 640, 380, 256, WINDOW_NO_RAISE | WINDOW_HIDDEN);
    ASSERT_NE(map, -1);
    std::copy_n(mView.data(), 640 * 380, windowGetBuffer(map));
    windowShow(map);
    // Frames of the game's loop and its action menu: they handle the new display's first events,
    // whose repaint of every window would otherwise show the picker whole.
    for (int frame = 0; frame < 10; frame++) {
        inputGetInput();
        renderPresent();
    }

    bool checked = false;
    onFrame() = [&](int frame) {
        if (frame == 0) {
            Window *window = windowGetWindow(gInventoryWindow);
            ASSERT_NE(window, nullptr);
            Rect cursor = { -1, -1, -2, -2 };
            if (!cursorIsHidden()) {
                mouseGetRect(&cursor);
            }
            const auto *pixels = (const unsigned char *)gSdlSurface->pixels;
            int wrong = 0;
            for (int y = window->rect.top; y <= window->rect.bottom; y++) {
                for (int x = window->rect.left; x <= window->rect.right; x++) {
                    bool underCursor = x >= cursor.left && x <= cursor.right && y >= cursor.top
                        && y <= cursor.bottom;
                    int shown = pixels[y * gSdlSurface->pitch + x];
                    int own = window->buffer[(y - window->rect.top) * window->width
                        + (x - window->rect.left)];
                    wrong += !underCursor && shown != own;
                }
            }
            EXPECT_EQ(wrong, 0) << "pixels of the window the screen does not show";
            checked = true;
        }
        enqueueInputEvent(KEY_ESCAPE);
    };
    inventoryOpenUseItemOn(rock);
    onFrame() = nullptr;
    windowDestroy(map);
    EXPECT_TRUE(checked);
}

}  // namespace
