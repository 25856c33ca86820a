/*
 * Builds a small game environment in which a screen can be checked by its pixels. SetUp writes art
 * and message files through mDir and starts the config, art and fonts on top of
 * WindowManagerFixture; TearDown undoes this. A test hands withFrames a callback and a body that
 * opens a screen, and while that screen loops, frameTicker runs the callback, which can queue
 * input or inspect the top window. Art and text are flat palette colours, so runOf and rowsOf
 * locate them by searching a window's buffer for an index. The callback and frame counter are
 * globals, so one callback is active at a time.
 */
#pragma once
// The shell's screens on a 640 x 480 test screen without a display: interface art of solid
// colours, the misc, "DBOX.MSG" and "editor.msg" message files, and fonts 100 to 104 as block
// fonts whose every character paints a 6-pixel run of the colour on its first row. A ticker
// runs a test's code on every frame of a screen's own loop.
#include <algorithm>
#include <functional>
#include <map>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "art.h"
#include "config.h"
#include "font_manager.h"
#include "frm_writer.h"
#include "game.h"
#include "input.h"
#include "keyboard.h"
#include "korva_config.h"
#include "message.h"
#include "message_writer.h"
#include "settings.h"
#include "window_manager_fixture.h"

namespace shell_screen {

inline constexpr int kBlockWidth = 6;  // pixels a character
inline constexpr int kBlockHeight = 10;

// Does nothing, because fonts 100 to 104 all share the same block metrics.
inline void blockSetCurrent(int) { }

inline void blockDraw(unsigned char *buffer, const char *string, int width, int, int color)
{
    // The run is cut at the given width: "YES" is 3 * 6 = 18 pixels, but only 10 when width is 10.
    int length = std::min((int)strlen(string) * kBlockWidth, width);
    // A negative width would turn into a huge size_t, so it is raised to 0 and nothing is painted.
    memset(buffer, color & 0xFF, (size_t)std::max(length, 0));
}

inline int blockLineHeight()
{
    return kBlockHeight;
}

inline int blockStringWidth(const char *string)
{
    return (int)strlen(string) * kBlockWidth;
}

inline int blockCharacterWidth(int)
{
    return kBlockWidth;
}

inline int blockZero()
{
    return 0;
}

inline int blockMonoWidth()
{
    return kBlockWidth;
}

inline int blockStringZero(const char *)
{
    return 0;
}

inline std::function<void(int frame)> gOnFrame;
// Advances only while a callback is set, and the callback gets the value before the increment, so
// its first frame is 0.
inline int gFrame;

inline void frameTicker()
{
    // The ticker stays registered between screens, and calling an empty std::function would throw.
    if (gOnFrame) {
        gOnFrame(gFrame++);
    }
}

inline FrmFrame solidFrame(int width, int height, unsigned char color)
{
    FrmFrame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.assign((size_t)width * height, color);
    return frame;
}

// Builds message file text from number and text pairs. The map puts the records in ascending
// number order, and the middle field of each record stays empty.
inline std::string messageText(const std::map<int, std::string> &entries)
{
    std::vector<MessageFixtureRecord> records;
    for (const auto &[number, text] : entries) {
        records.push_back({ std::to_string(number), "", text });
    }
    return messageFixtureText(records);
}

}  // namespace shell_screen

// Palette indices of the fixture art.
inline constexpr unsigned char SHELL_MENU_BACKGROUND = 30;
inline constexpr unsigned char SHELL_MENU_BUTTON_UP = 31;
inline constexpr unsigned char SHELL_MENU_BUTTON_DOWN = 32;
inline constexpr unsigned char SHELL_BOX_SMALL = 40;
inline constexpr unsigned char SHELL_BOX_LARGE = 41;
inline constexpr unsigned char SHELL_BOX_FRAME = 42;
inline constexpr unsigned char SHELL_BOX_BUTTON_UP = 43;
inline constexpr unsigned char SHELL_BOX_BUTTON_DOWN = 44;
inline constexpr unsigned char SHELL_HELP = 50;
inline constexpr unsigned char SHELL_DEFAULT_TEXT = 60;  // _colorTable[0x5263] in the fixture
inline constexpr unsigned char SHELL_LABEL_TEXT = 61;    // _colorTable[18979]
inline constexpr int SHELL_BOX_FRAME_WIDTH = 100;

class ShellScreenFixture : public WindowManagerFixture {
protected:
    void SetUp() override
    {
        // Saved before anything can fail, because gtest runs TearDown even after a fatal failure
        // in SetUp and TearDown restores these values unconditionally.
        mSavedWidth = gTestScreenWidth;
        mSavedHeight = gTestScreenHeight;
        gTestScreenWidth = 640;
        gTestScreenHeight = 480;
        mSystem = settings.system;
        settings.system.art_cache_size = 1;
        settings.system.language = "english";
        WindowManagerFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so the failure has to
        // be checked for here.
        if (HasFatalFailure()) {
            return;
        }

        char program[] = "game";
        char *argv[] = { program };
        korvaConfigInit(1, argv);
        mKorva = true;

        // The lists and frames must be on disk before artInit starts the art system.
        writeArt(true);
        ASSERT_EQ(artInit(), 0);
        // Set only once artInit has succeeded, so TearDown never calls artExit for art that did
        // not start.
        mArt = true;

        writeMisc({});
        writeDbox(true);
        using namespace shell_screen;
        // Month names are numbered from 500 with January as 0, so May is 500 + 4 = 504 and
        // December 500 + 11 = 511.
        mDir.write("text/english/game/editor.msg",
            messageText({ { 500, "January" }, { 504, "May" }, { 511, "December" } }));

        FontManager block = { 100, 104, blockSetCurrent, blockDraw, blockLineHeight,
            blockStringWidth, blockCharacterWidth, blockStringWidth, blockZero, blockStringZero,
            blockMonoWidth };
        ASSERT_EQ(fontManagerAdd(&block), 0);
        // Font 101 lies in the block manager's 100 to 104 range, so it can be selected only after
        // the manager is added.
        fontSetCurrent(101);

        // Text drawn through these two table entries comes out as indices 60 and 61, which no
        // fixture art uses, so it can be told apart from its background.
        _colorTable[0x5263] = SHELL_DEFAULT_TEXT;
        _colorTable[18979] = SHELL_LABEL_TEXT;
        _game_user_wants_to_quit = 0;

        gOnFrame = nullptr;
        gFrame = 0;
        tickersAdd(frameTicker);
        inputEventQueueReset();
    }

    void TearDown() override
    {
        using namespace shell_screen;
        // The ticker goes first, so no frame can reach the test's callback while the rest is taken
        // down.
        tickersRemove(frameTicker);
        gOnFrame = nullptr;
        inputEventQueueReset();
        _game_user_wants_to_quit = 0;
        memset(gPressedPhysicalKeys, 0, sizeof(gPressedPhysicalKeys));
        messageListFree(&gMiscMessageList);
        if (mArt) {
            artExit();
        }
        if (mKorva) {
            korvaConfigExit();
        }
        WindowManagerFixture::TearDown();
        settings.system = mSystem;
        gTestScreenWidth = mSavedWidth;
        gTestScreenHeight = mSavedHeight;
    }

    // The interface list with the shell's art; withBoxes false leaves the box backgrounds out.
    void writeArt(bool withBoxes)
    {
        using namespace shell_screen;
        // Indices 0 to 300, as menudown.frm sits at 300. Slots without art keep the name none.frm,
        // a file that is never written.
        std::vector<std::string> names(301, "none.frm");
        std::map<int, std::pair<std::string, FrmFrame>> art = {
            { 8, { "up.frm", solidFrame(15, 16, SHELL_BOX_BUTTON_UP) } },
            { 9, { "down.frm", solidFrame(15, 16, SHELL_BOX_BUTTON_DOWN) } },
            { 140, { "mainmenu.frm", solidFrame(640, 480, SHELL_MENU_BACKGROUND) } },
            { 209, { "dbbutton.frm", solidFrame(SHELL_BOX_FRAME_WIDTH, 30, SHELL_BOX_FRAME) } },
            { 297, { "helpscrn.frm", solidFrame(640, 480, SHELL_HELP) } },
            { 299, { "menuup.frm", solidFrame(26, 26, SHELL_MENU_BUTTON_UP) } },
            { 300, { "menudown.frm", solidFrame(26, 26, SHELL_MENU_BUTTON_DOWN) } },
        };
        if (withBoxes) {
            art[217] = { "lgdbox.frm", solidFrame(345, 150, SHELL_BOX_LARGE) };
            art[218] = { "dbox.frm", solidFrame(280, 120, SHELL_BOX_SMALL) };
        }
        for (const auto &[index, entry] : art) {
            names[index] = entry.first;
            mDir.write("art/intrface/" + entry.first,
                frmBuild(frmSingleDirection({ entry.second })).bytes);
        }
        // Written after the loop, which fills in the names by index.
        mDir.write("art/intrface/intrface.lst", artListBuild(names));
        static const char *const kFolders[] = { "items", "critters", "scenery", "walls", "tiles",
            "misc", "inven", "heads", "backgrnd", "mervane" };
        for (const char *folder : kFolders) {
            mDir.write(std::string("art/") + folder + "/" + folder + ".lst",
                artListBuild(std::vector<std::string>()));
        }
    }

    // The misc messages the shell reads, with the given ones replaced (an empty text drops it).
    void writeMisc(const std::map<int, std::string> &changes)
    {
        // Each call starts again from these defaults, so changes from an earlier call do not add
        // up.
        std::map<int, std::string> entries = { { 0, "Quit the game?" }, { 3, "Screenshot saved" },
            { 4, "Quick loaded" }, { 5, "Quick saved" }, { 7, "Not in combat" },
            { 8, "Screenshot failed" }, { 9, "INTRO" }, { 10, "NEW GAME" }, { 11, "LOAD GAME" },
            { 12, "OPTIONS" }, { 13, "CREDITS" }, { 14, "EXIT" }, { 20, "(c) Ashvale" } };
        for (const auto &[number, text] : changes) {
            if (text.empty()) {
                entries.erase(number);
            } else {
                entries[number] = text;
            }
        }
        mDir.write("text/english/game/misc.msg", shell_screen::messageText(entries));
        // The list loaded earlier is released before it is initialised and loaded again from the
        // new file. The load path relies on the language being "english", as SetUp sets it.
        messageListFree(&gMiscMessageList);
        ASSERT_TRUE(messageListInit(&gMiscMessageList));
        ASSERT_TRUE(messageListLoad(&gMiscMessageList, "game\\misc.msg"));
    }

    // Only changes the file and loads nothing, so call it before opening the box that should see
    // the change.
    void writeDbox(bool present)
    {
        if (present) {
            mDir.write("text/english/game/DBOX.MSG",
                shell_screen::messageText({ { 100, "DONE" }, { 101, "YES" }, { 102, "NO" } }));
        } else {
            remove(mDir.file("text/english/game/DBOX.MSG").c_str());
        }
    }

    void setMisc(const char *key, const char *value)
    {
        configSetString(&gKorvaConfig, "Misc", key, value);
    }

    // Runs body with onFrame called on every frame of the screens it opens.
    template <typename Body> auto withFrames(std::function<void(int frame)> onFrame, Body body)
    {
        shell_screen::gOnFrame = std::move(onFrame);
        shell_screen::gFrame = 0;
        // The result is held so that the callback, which may refer to the test's locals, is
        // cleared before returning. The body must therefore return a value.
        auto result = body();
        shell_screen::gOnFrame = nullptr;
        return result;
    }

    static Window *topWindow()
    {
        return windowGetByZOrder(windowGetCount() - 1);
    }

    // The x range of a colour on a row of a window: {first, last}, {-1, -1} when absent.
    static std::pair<int, int> runOf(Window *window, int y, unsigned char color)
    {
        // Gaps are not reported: a colour at x 10 to 15 and 22 to 27 gives {10, 27}. The row must
        // lie inside the window, as y is not checked.
        int first = -1;
        int last = -1;
        for (int x = 0; x < window->width; x++) {
            if (window->buffer[y * window->width + x] == color) {
                if (first == -1) {
                    first = x;
                }
                last = x;
            }
        }
        return { first, last };
    }

    // The rows of a window holding a colour.
    static std::vector<int> rowsOf(Window *window, unsigned char color)
    {
        // Rows come in ascending order. A line of block text adds just one, the row where its
        // drawing starts.
        std::vector<int> rows;
        for (int y = 0; y < window->height; y++) {
            if (runOf(window, y, color).first != -1) {
                rows.push_back(y);
            }
        }
        return rows;
    }

    SystemSettings mSystem;
    int mSavedWidth = 0;
    int mSavedHeight = 0;
    bool mKorva = false;
    bool mArt = false;
};
