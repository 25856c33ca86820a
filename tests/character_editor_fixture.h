#pragma once
// The generated content set as the game ships it (the editor's own art, not the mouse tests'
// list), the world started on the test clock (or a fixture's own) and HAVEN.MAP loaded; on a
// headless or a real screen, for the editor's and the world's screens.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "character_editor.h"
#include "color.h"
#include "compat.h"
#include "content_window_fixture.h"
#include "content_writer.h"
#include "critter.h"
#include "font_manager.h"
#include "game.h"
#include "harness.h"
#include "input.h"
#include "interface.h"
#include "interface_font.h"
#include "inventory.h"
#include "item.h"
#include "keyboard.h"
#include "map.h"
#include "mouse.h"
#include "mouse_world_fixture.h"
#include "object.h"
#include "palette.h"
#include "screen_golden.h"
#include "temp_dir.h"
#include "video.h"
#include "window_manager.h"
#include "window_manager_fixture.h"

class CharacterEditorFixture : public testing::Test {
protected:
    void SetUp() override
    {
        mChdir = std::make_unique<ScopedChdir>(mDir.path());
        mScreen = _scr_size;
        _scr_size = { 0, 0, 639, 479 };
        std::string path = mDir.file("content");
        ASSERT_TRUE(contentWriteFolder(content(), path));
        if (mClock != nullptr) {
            compatSetTimeProc(mClock);
        } else {
            compatUseTestClock(1000);
        }
        mView.assign((size_t)640 * 480, 0);
        mStarted = true;
        ASSERT_EQ(contentWorldStart(path.c_str(), mView.data(), 640, 480), 0);
        ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    }

    void TearDown() override
    {
        if (mStarted) {
            contentWorldStop();
        }
        compatSetTimeProc(nullptr);
        _scr_size = mScreen;
        mChdir.reset();
    }

    static const ContentSet &content()
    {
        return harnessContentSet();
    }

    TempDir mDir;
    std::unique_ptr<ScopedChdir> mChdir;
    std::vector<unsigned char> mView;
    Rect mScreen {};
    bool mStarted = false;
    // A fixture that wants its own clock sets it before SetUp; otherwise the stepping test clock.
    CompatTimeProc *mClock = nullptr;
};

// The same with the window manager on a 640 x 480 screen and the interface fonts: a headless
// test screen, or the real video mode (under an X server) when mRealVideo is set before SetUp.
// Past mEscapeAfter frames (when set) Escape ends a loop that ignores its input.
class CharacterEditorScreenFixture : public CharacterEditorFixture, protected ScreenFrames {
protected:
    void SetUp() override
    {
        mSavedWidth = gTestScreenWidth;
        mSavedHeight = gTestScreenHeight;
        if (mRealVideo) {
            ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
            mVideo = true;
        }
        CharacterEditorFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        if (mRealVideo) {
            ASSERT_EQ(windowManagerInit(_init_mode_640_480, directDrawFree, 0), 0)
                << SDL_GetError();
            mWindows = true;
            ASSERT_TRUE(colorPaletteLoad("color.pal"));
            paletteSetEntries(_cmap);
        } else {
            gTestScreenWidth = 640;
            gTestScreenHeight = 480;
            ASSERT_EQ(windowManagerInit(testVideoInit, testVideoExit, 0), 0);
            mWindows = true;
        }
        fontManagerReset();
        ASSERT_EQ(interfaceFontsInit(), 0);
        ASSERT_EQ(fontManagerAdd(&gModernFontManager), 0);
        framesStart(mEscapeAfter);
        inputEventQueueReset();
        _game_user_wants_to_quit = 0;
    }

    void TearDown() override
    {
        framesStop();
        inputEventQueueReset();
        _game_user_wants_to_quit = 0;
        interfaceFontsExit();
        if (mWindows) {
            windowManagerExit();
        }
        fontManagerReset();
        gTestScreenWidth = mSavedWidth;
        gTestScreenHeight = mSavedHeight;
        CharacterEditorFixture::TearDown();
        if (mVideo) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }

    // Opens the editor; act runs on every frame of its loop, from frame 0.
    int openEditor(bool creation, std::function<void(int frame)> act)
    {
        frame() = 0;
        onFrame() = std::move(act);
        int rc = characterEditorShow(creation);
        onFrame() = nullptr;
        inputEventQueueReset();
        return rc;
    }

    bool mRealVideo = false;
    int mEscapeAfter = 0;
    int mSavedWidth = 0;
    int mSavedHeight = 0;
    bool mVideo = false;
    bool mWindows = false;
};

// The message boxes the editor asks for, kept by its dialog probe, which answers
// gEditorBoxAnswer.
struct EditorBox {
    std::string title;
    std::vector<std::string> body;
    int flags;
};

inline std::vector<EditorBox> gEditorBoxes;
inline int gEditorBoxAnswer = 1;

inline int editorBoxProbe(const char *title, const char **body, int bodyCount, int flags)
{
    EditorBox box { title != nullptr ? title : "", {}, flags };
    for (int index = 0; index < bodyCount; index++) {
        box.body.push_back(body[index]);
    }
    gEditorBoxes.push_back(box);
    return gEditorBoxAnswer;
}

// The base window's picture with every window above it laid where the screen shows it; the box
// those windows cover (empty when none) goes to the rectangle.
inline std::vector<unsigned char> windowPictureOver(Window *base, Rect *covered = nullptr)
{
    std::vector<unsigned char> picture(base->buffer, base->buffer + base->width * base->height);
    Rect box = { base->width, base->height, 0, 0 };
    bool above = false;
    for (int index = 0; index < windowGetCount(); index++) {
        Window *window = windowGetByZOrder(index);
        if (window == base) {
            above = true;
            continue;
        }
        if (!above) {
            continue;
        }
        int x0 = window->rect.left - base->rect.left;
        int y0 = window->rect.top - base->rect.top;
        for (int y = 0; y < window->height; y++) {
            for (int x = 0; x < window->width; x++) {
                int px = x0 + x;
                int py = y0 + y;
                if (px >= 0 && py >= 0 && px < base->width && py < base->height) {
                    picture[(size_t)py * base->width + px] =
                        window->buffer[(size_t)y * window->width + x];
                    box.left = std::min(box.left, px);
                    box.top = std::min(box.top, py);
                    box.right = std::max(box.right, px + 1);
                    box.bottom = std::max(box.bottom, py + 1);
                }
            }
        }
    }
    if (covered != nullptr) {
        *covered = box;
    }
    return picture;
}

// A left click at a point of the screen for a loop that polls its buttons once a frame: the
// mouse rests over the point from frame for three frames (a button takes a press only once the
// loop has seen the mouse on it), goes down at the next, up at the one after, and the cursor is
// as it was at the next. The cursor stays hidden in between: that freezes the mouse, so the
// loop's own polls do not undo the click.
struct FrameClick {
    int x;
    int y;
    int frame;
    bool wasHidden = true;

    void step(int now)
    {
        if (now == frame) {
            wasHidden = cursorIsHidden();
        }
        if (now >= frame && now < frame + 3) {
            press(0);
        } else if (now == frame + 3) {
            press(MOUSE_BUTTON_LEFT);
        } else if (now == frame + 4) {
            press(0);
        } else if (now == frame + 5 && !wasHidden) {
            mouseShowCursor();
        }
    }

    void press(int buttons) const
    {
        mouseShowCursor();
        _mouse_set_position(x, y);
        _mouse_simulate_input(0, 0, buttons);
        mouseHideCursor();
    }
};

// The editor on the real video mode, its name "Ada", in a loop that Escape ends after 200 frames
// at the latest.
class CharacterEditorWindowFixture : public CharacterEditorScreenFixture {
protected:
    void SetUp() override
    {
        mRealVideo = true;
        mEscapeAfter = 200;
        CharacterEditorScreenFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        characterEditorInit();
        ASSERT_EQ(dudeSetName("Ada"), 0);
    }

    void TearDown() override
    {
        characterEditorInit();
        CharacterEditorScreenFixture::TearDown();
    }

    // Opens the editor, sends the keys one a frame (-1 for none) and runs look on the frame after
    // the last, then closes it with Escape; look must have run.
    int runEditor(bool creation, const std::vector<int> &keys, const std::function<void()> &look)
    {
        bool seen = false;
        int rc = openEditor(creation, [&](int frame) {
            if (frame < (int)keys.size()) {
                if (keys[frame] != -1) {
                    enqueueInputEvent(keys[frame]);
                }
                return;
            }
            if (frame == (int)keys.size()) {
                seen = true;
                look();
            }
            enqueueInputEvent(KEY_ESCAPE);
        });
        EXPECT_TRUE(seen);
        return rc;
    }
};

// The world on the real video mode with the interface seam reset and the player's inventory made
// anew, on the clock the test gives (mClock).
class WorldWindowFixture : public CharacterEditorScreenFixture {
protected:
    void SetUp() override
    {
        mRealVideo = true;
        CharacterEditorScreenFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        interfaceResetSeam();
        _inven_reset_dude();
    }

    void TearDown() override
    {
        onFrame() = nullptr;
        interfaceResetSeam();
        CharacterEditorScreenFixture::TearDown();
    }

    // A new item of the prototype in the owner's inventory; ammo (when not -1) is its load.
    static Object *give(Object *owner, int pid, int quantity, unsigned int flags = 0, int ammo = -1)
    {
        Object *item = nullptr;
        EXPECT_EQ(objectCreateWithPid(&item, pid), 0);
        EXPECT_EQ(_obj_disconnect(item, nullptr), 0);
        item->flags |= flags;
        if (ammo != -1) {
            item->data.item.ammoQuantity = ammo;
        }
        EXPECT_EQ(itemAdd(owner, item, quantity), 0);
        return item;
    }
};
