#pragma once
// The save and load screens, the options menu and the pause window over the generated game:
// the window manager on a 640 x 480 test screen, the map window holding the world's view with
// HAVEN.MAP loaded, the content's art and texts, and the block fonts of the shell fixture (font
// 101 is the world's silent one, of the same line height). A
// ticker plays a script of input, one entry a poll, whichever loop polls.
#include <algorithm>
#include <functional>
#include <string.h>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "compat.h"
#include "content_writer.h"
#include "critter.h"
#include "game.h"
#include "harness.h"
#include "input.h"
#include "interface.h"
#include "keyboard.h"
#include "loadsave.h"
#include "map.h"
#include "mouse.h"
#include "preferences.h"
#include "settings.h"
#include "shell_screen_fixture.h"
#include "window_manager.h"
#include "window_manager_fixture.h"

namespace loadsave_screen {

// One poll's input: a key or button code (-1 none), with the cursor moved first when x >= 0.
struct Step {
    int code = -1;
    int x = -1;
    int y = -1;
};

inline std::vector<Step> gScript;
inline size_t gNext;
inline int gPolls;
inline std::vector<int> gTopWidths;  // the top window's width at each poll
inline std::vector<int> gGameModes;  // the game mode at each poll
inline std::function<void(int poll)> gOnPoll;

inline void feed()
{
    Window *top = windowGetByZOrder(windowGetCount() - 1);
    gTopWidths.push_back(top != nullptr ? top->width : -1);
    gGameModes.push_back(GameMode::currentGameMode);
    int poll = gPolls++;
    if (gOnPoll) {
        gOnPoll(poll);
    }
    if (gNext < gScript.size()) {
        const Step &step = gScript[gNext++];
        if (step.x >= 0) {
            _mouse_set_position(step.x, step.y);
        }
        if (step.code != -1) {
            enqueueInputEvent(step.code);
        }
    } else if (gPolls > (int)gScript.size() + 400) {
        // A screen that outlives its script is closed.
        enqueueInputEvent(KEY_ESCAPE);
    }
}

}  // namespace loadsave_screen

class LoadSaveScreenFixture : public WindowManagerFixture {
protected:
    static constexpr int kSavedTile = 20302;
    static constexpr int kGlobal = 3;

    void SetUp() override
    {
        mSavedWidth = gTestScreenWidth;
        mSavedHeight = gTestScreenHeight;
        gTestScreenWidth = 640;
        gTestScreenHeight = 480;
        mSystem = settings.system;
        mPreferences = settings.preferences;
        WindowManagerFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }

        std::string path = mDir.file("content");
        ASSERT_TRUE(contentWriteFolder(content(), path));
        gIsoWindow = windowCreate(0, 0, 640, 480, WINDOW_COLOR_BACKGROUND, 10);
        ASSERT_NE(gIsoWindow, -1);
        mStarted = true;
        ASSERT_EQ(contentWorldStart(path.c_str(), windowGetBuffer(gIsoWindow), 640, 480), 0);
        // The world's silent font serves 101, with the block fonts' line height.
        using namespace shell_screen;
        for (const auto &[first, last] : { std::pair { 100, 100 }, std::pair { 102, 104 } }) {
            FontManager block = { first, last, blockSetCurrent, blockDraw, blockLineHeight,
                blockStringWidth, blockCharacterWidth, blockStringWidth, blockZero, blockStringZero,
                blockMonoWidth };
            ASSERT_EQ(fontManagerAdd(&block), 0);
        }
        fontSetCurrent(101);
        ASSERT_EQ(preferencesInit(), 0);
        // The bar's record is part of every save.
        ASSERT_EQ(interfaceInit(), 0);
        mInterface = true;
        ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
        ASSERT_EQ(dudeSetName("Mara"), 0);

        lsgSetClock(fixedClock);
        compatUseTestClock(1000);
        _game_user_wants_to_quit = 0;
        _slot_cursor = 0;
        _quick_done = false;
        autoQuickSaveSlots = false;
        quickSaveSlots = 0;
        memcpy(mLoadList, _master_load_list, sizeof(mLoadList));
        memcpy(mSaveList, _master_save_list, sizeof(mSaveList));
        for (SaveSlotHeader &header : _LSData) {
            header = SaveSlotHeader();
        }
        resetScript();
        tickersAdd(loadsave_screen::feed);
        inputEventQueueReset();
    }

    void TearDown() override
    {
        tickersRemove(loadsave_screen::feed);
        loadsave_screen::gOnPoll = nullptr;
        inputEventQueueReset();
        memcpy(_master_load_list, mLoadList, sizeof(mLoadList));
        memcpy(_master_save_list, mSaveList, sizeof(mSaveList));
        lsgSetClock(nullptr);
        lsgSetFailureProbe(nullptr);
        compatSetTimeProc(nullptr);
        _game_user_wants_to_quit = 0;
        _quick_done = false;
        autoQuickSaveSlots = false;
        quickSaveSlots = 0;
        dudeResetName();
        if (mInterface) {
            interfaceFree();
        }
        if (mStarted) {
            contentWorldStop();
        }
        if (gIsoWindow != -1) {
            windowDestroy(gIsoWindow);
            gIsoWindow = -1;
        }
        settings.system = mSystem;
        settings.preferences = mPreferences;
        WindowManagerFixture::TearDown();
        gTestScreenWidth = mSavedWidth;
        gTestScreenHeight = mSavedHeight;
    }

    static const ContentSet &content()
    {
        return harnessContentSet();
    }

    static bool fixedClock(struct tm *out)
    {
        *out = {};
        out->tm_mday = 1;
        out->tm_mon = 0;
        out->tm_year = 2027 - 1900;
        out->tm_hour = 10;
        return true;
    }

    static void resetScript(std::vector<loadsave_screen::Step> script = {})
    {
        loadsave_screen::gScript = std::move(script);
        loadsave_screen::gNext = 0;
        loadsave_screen::gPolls = 0;
        loadsave_screen::gTopWidths.clear();
        loadsave_screen::gGameModes.clear();
    }

    // Runs body with the script played into its loops.
    template <typename Body> auto play(std::vector<loadsave_screen::Step> script, Body body)
    {
        resetScript(std::move(script));
        return body();
    }

    // The hot spot of a slot's label in the list (the screen fills the test screen).
    static loadsave_screen::Step clickSlot(int slot)
    {
        return { 502, 60, 87 + 34 * slot + 5 };
    }

    static bool sawTopWidth(int width)
    {
        const std::vector<int> &widths = loadsave_screen::gTopWidths;
        return std::find(widths.begin(), widths.end(), width) != widths.end();
    }

    std::string slotFile(int slot, const char *name)
    {
        char path[COMPAT_MAX_PATH];
        EXPECT_EQ(lsgBuildSlotPath(path, sizeof(path), slot, LSG_FOLDER_SLOT, name), 0);
        compat_windows_path_to_native(path);
        return path;
    }

    // A save of the running game into a slot, made without a screen.
    void saveInto(int slot, const char *description)
    {
        _slot_cursor = slot;
        snprintf(_LSData[slot].description, sizeof(_LSData[slot].description), "%s", description);
        ASSERT_EQ(lsgPerformSaveGame(), 0);
    }

    SystemSettings mSystem;
    PreferencesSettings mPreferences;
    int mSavedWidth = 0;
    int mSavedHeight = 0;
    bool mStarted = false;
    bool mInterface = false;
    SaveLoadHandler *mLoadList[LSG_HANDLER_COUNT];
    SaveLoadHandler *mSaveList[LSG_HANDLER_COUNT];
};
