// Runs under a real X server (Xvfb): the save screen, the options menu and the pause window on
// the real video mode, drawn from the generated content set with its fonts and art, over a game
// view; kept as golden images in tests/golden/loadsave (ASHVALE_UPDATE_GOLDENS=1 writes them
// again).
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content_window_fixture.h"
#include "critter.h"
#include "draw.h"
#include "game.h"
#include "keyboard.h"
#include "loadsave.h"
#include "map.h"
#include "options.h"

namespace {

class LoadSaveWindowTest : public ContentWindowFixture {
protected:
    void SetUp() override
    {
        ContentWindowFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        memcpy(mSaveList, _master_save_list, sizeof(mSaveList));
        ASSERT_EQ(_init_options_menu(), 0);
        colorSetBrightness(1.0);
        makeGameView();
    }

    void TearDown() override
    {
        memcpy(_master_save_list, mSaveList, sizeof(mSaveList));
        if (gIsoWindow != -1) {
            windowDestroy(gIsoWindow);
            gIsoWindow = -1;
        }
        dudeResetName();
        ContentWindowFixture::TearDown();
    }

    // The map window stands in with Haven's town map over the whole screen: the game the menus
    // open over, and the picture the saves keep.
    void makeGameView()
    {
        FrmImage town;
        ASSERT_TRUE(town.lock(buildFid(OBJ_TYPE_INTERFACE, CONTENT_ART_TOWN_MAP, 0, 0, 0)));
        gIsoWindow = windowCreate(0, 0, 640, 480, WINDOW_COLOR_BACKGROUND, 0);
        ASSERT_NE(gIsoWindow, -1);
        blitBufferToBufferStretch(town.getData(), town.getWidth(), town.getHeight(),
            town.getWidth(), windowGetBuffer(gIsoWindow), 640, 480, 640);
        windowRefresh(gIsoWindow);
        lsgScaleThumbnail(
            windowGetBuffer(gIsoWindow) + 640 * 50, 640, 380, 640, gLoadSaveThumbnail);
    }

    // Three saved games with the view's thumbnail; no record but the header.
    void writeSaves()
    {
        for (SaveLoadHandler *&handler : _master_save_list) {
            handler = _DummyFunc;
        }
        ASSERT_EQ(dudeSetName("Mara"), 0);
        const char *descriptions[] = { "At the haven gate", "Before the cellar", "Raiders" };
        for (int slot = 0; slot < 3; slot++) {
            _slot_cursor = slot;
            snprintf(_LSData[slot].description, sizeof(_LSData[slot].description), "%s",
                descriptions[slot]);
            ASSERT_EQ(lsgPerformSaveGame(), 0);
        }
    }

    // Runs body; on its second frame the screen is compared with tests/golden/loadsave/<name>.pcx
    // and Escape is queued.
    int shown(const std::string &golden, const std::function<int()> &body)
    {
        frame() = 0;
        onFrame() = [&](int count) {
            if (count == 1) {
                checkGolden("loadsave/" + golden);
            }
            if (count >= 1) {
                enqueueInputEvent(KEY_ESCAPE);
            }
        };
        int rc = body();
        onFrame() = nullptr;
        return rc;
    }

    SaveLoadHandler *mSaveList[LSG_HANDLER_COUNT];
};

TEST_F(LoadSaveWindowTest, SaveScreenListsTheSlotsWithThePicture)
{
    writeSaves();
    _slot_cursor = 1;
    EXPECT_EQ(shown("save_screen", [] { return lsgSaveGame(1); }), 0);
}

TEST_F(LoadSaveWindowTest, LoadScreenOnAnEmptySlot)
{
    writeSaves();
    _slot_cursor = 4;
    EXPECT_EQ(shown("load_screen_empty", [] { return lsgLoadGame(1); }), 0);
}

TEST_F(LoadSaveWindowTest, OptionsMenuOverTheGame)
{
    EXPECT_EQ(shown("options_menu", [] { return showOptions(); }), 0);
}

TEST_F(LoadSaveWindowTest, PauseOverTheGreyedGame)
{
    EXPECT_EQ(shown("pause", [] { return showPause(false); }), 0);
}

}  // namespace
