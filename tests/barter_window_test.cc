// Runs under a real X server (Xvfb): the barter panel slid in under the conversation, with the
// barter screen over it, drawn from the generated game's art and fonts on the real video mode.
// Kept as a golden image in tests/golden/barter (ASHVALE_UPDATE_GOLDENS=1 writes it again).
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
#include "game_dialog.h"
#include "input.h"
#include "interface.h"
#include "interface_font.h"
#include "inventory.h"
#include "item.h"
#include "map.h"
#include "object.h"
#include "palette.h"
#include "screen_golden.h"
#include "temp_dir.h"
#include "video.h"
#include "window_manager.h"

namespace {

uint32_t gNow;

// Every read moves the clock on, so that the panel's slides end.
uint32_t steppingClock()
{
    return gNow++;
}

// The world on a clock that moves.
class BarterWindowTest : public WorldWindowFixture {
protected:
    void SetUp() override
    {
        gNow = 1000;
        mClock = steppingClock;
        WorldWindowFixture::SetUp();
    }

    void TearDown() override
    {
        onFrame() = nullptr;
        _gdialog_barter_destroy_win();
        _gdialog_window_destroy();
        gameDialogBackgroundWindowDestroy();
        gGameDialogSpeaker = nullptr;
        _dialog_state_fix = 0;
        _dialogue_state = 0;
        _dialogue_switch_mode = 0;
        GameMode::currentGameMode = 0;
        WorldWindowFixture::TearDown();
    }

    // The panel with the screen's window over it, as the player sees the bottom of the screen.
    static void expectGolden(const std::string &name)
    {
        Window *panel = windowGetWindow(gGameDialogWindow);
        Window *screen = windowGetWindow(gInventoryWindow);
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(screen, nullptr);
        std::vector<unsigned char> pixels(
            panel->buffer, panel->buffer + panel->width * panel->height);
        int left = screen->rect.left - panel->rect.left;
        int top = screen->rect.top - panel->rect.top;
        for (int y = 0; y < screen->height && top + y < panel->height; y++) {
            std::copy(screen->buffer + y * screen->width, screen->buffer + (y + 1) * screen->width,
                pixels.begin() + (top + y) * panel->width + left);
        }
        expectScreenGolden(std::string(ASHVALE_GOLDEN_DIR) + "/barter/" + name + ".pcx",
            panel->width, panel->height, pixels);
    }
};

// A raider trades: its armour and pistol are not for sale, its healing shots, ammunition, chest
// and coins are. The player offers coins for a healing shot; the talk button ends the trade and
// every stack goes home.
TEST_F(BarterWindowTest, BarterScreen)
{
    Object *merchant = nullptr;
    ASSERT_EQ(objectCreateWithPid(&merchant, CONTENT_PID_RAIDER), 0);
    ASSERT_EQ(objectSetLocation(merchant, CONTENT_START_TILE + 2, 0, nullptr), 0);
    give(merchant, CONTENT_PID_ARMOR, 1, OBJECT_WORN);
    give(merchant, CONTENT_PID_PISTOL, 1, OBJECT_IN_RIGHT_HAND);
    give(merchant, CONTENT_PID_CHEST, 1);
    give(merchant, CONTENT_PID_AMMO, 2);
    give(merchant, CONTENT_PID_MONEY, 200);
    Object *shots = give(merchant, CONTENT_PID_DRUG, 4);
    give(gDude, CONTENT_PID_KNIFE, 1);
    give(gDude, CONTENT_PID_DRUG, 1);
    Object *coins = give(gDude, CONTENT_PID_MONEY, 120);
    int money = objectGetCarriedQuantityByPid(gDude, CONTENT_PID_MONEY);

    gGameDialogSpeaker = merchant;
    gGameDialogSpeakerIsPartyMember = false;
    _dialog_state_fix = 1;
    _dialogue_state = 1;
    _dialogue_just_started = 1;
    ASSERT_EQ(gameDialogBackgroundWindowCreate(), 0);
    ASSERT_EQ(_gdialog_window_create(), 0);
    ASSERT_EQ(gameDialogBarter(0), 0);
    gameDialogTicker();
    ASSERT_EQ(_dialogue_switch_mode, 3);
    ASSERT_EQ(itemMoveForce(gDude, _peon_table_obj, coins, 80), 0);
    ASSERT_EQ(itemMoveForce(merchant, _barterer_table_obj, shots, 1), 0);

    bool drawn = false;
    onFrame() = [&](int frame) {
        if (frame == 2) {
            EXPECT_TRUE(GameMode::isInGameMode(GAME_MODE_BARTER));
            expectGolden("barter_screen");
            drawn = true;
        } else if (frame >= 3) {
            enqueueInputEvent('t');
        }
    };
    gameDialogBarterRun();
    onFrame() = nullptr;
    EXPECT_TRUE(drawn);
    EXPECT_EQ(objectGetCarriedQuantityByPid(gDude, CONTENT_PID_MONEY), money);
    EXPECT_EQ(objectGetCarriedQuantityByPid(merchant, CONTENT_PID_DRUG), 4);
    EXPECT_EQ(merchant->data.inventory.length, 6);
    gameDialogTicker();
    EXPECT_NE(gGameDialogWindow, -1);
    EXPECT_EQ(_dialogue_switch_mode, 0);
}

}  // namespace
