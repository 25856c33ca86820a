// Runs under a real X server (Xvfb): the skill picker on the real video mode over HAVEN.MAP, and
// the in-game mouse's cursors as the screen shows them; both kept as golden images in
// tests/golden/mouse (ASHVALE_UPDATE_GOLDENS=1 writes them again).
#include <functional>
#include <string.h>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "art.h"
#include "button.h"
#include "color.h"
#include "font_manager.h"
#include "game.h"
#include "game_mouse.h"
#include "input.h"
#include "interface.h"
#include "interface_font.h"
#include "keyboard.h"
#include "mouse.h"
#include "mouse_world_fixture.h"
#include "object.h"
#include "palette.h"
#include "proto.h"
#include "skill.h"
#include "skill_picker.h"
#include "stat.h"
#include "video.h"
#include "window_manager.h"

namespace {

std::function<void(int frame)> gOnFrame;
int gFrame;

void frameTicker()
{
    if (gOnFrame) {
        gOnFrame(gFrame++);
    }
}

// The picker's skills in button order.
constexpr int kSkills[8] = { 8, 9, 10, 11, 6, 7, 12, 13 };

Window *topWindow()
{
    return windowGetByZOrder(windowGetCount() - 1);
}

}  // namespace

class SkillPickerWindowTest : public MouseWorldFixture {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        MouseWorldFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        mBarWidth = gInterfaceBarWidth;
        gInterfaceBarWidth = 640;
        startWindows(_init_mode_640_480);
        gOnFrame = nullptr;
        gFrame = 0;
        inputEventQueueReset();
    }

    void TearDown() override
    {
        tickersRemove(frameTicker);
        gOnFrame = nullptr;
        inputEventQueueReset();
        stopWindows();
        gInterfaceBarWidth = mBarWidth;
        MouseWorldFixture::TearDown();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void startWindows(VideoSystemInitProc *mode)
    {
        ASSERT_EQ(windowManagerInit(mode, directDrawFree, 0), 0) << SDL_GetError();
        mWindows = true;
        ASSERT_TRUE(colorPaletteLoad("color.pal"));
        paletteSetEntries(_cmap);
        fontManagerReset();
        ASSERT_EQ(interfaceFontsInit(), 0);
        ASSERT_EQ(fontManagerAdd(&gModernFontManager), 0);
        // The input component starts with no tickers: the frame driver goes back in.
        tickersRemove(frameTicker);
        tickersAdd(frameTicker);
    }

    void stopWindows()
    {
        if (mMouse) {
            gameMouseExit();
            mMouse = false;
        }
        interfaceFontsExit();
        if (mWindows) {
            windowManagerExit();
            mWindows = false;
        }
    }

    // Opens the picker; on its first frame look runs and then act (keys or a click).
    int open(std::function<void(Window *)> look, std::function<void(Window *)> act)
    {
        gOnFrame = [&](int frame) {
            if (frame == 0) {
                if (look) {
                    look(topWindow());
                }
                act(topWindow());
            } else if (frame > 60) {
                enqueueInputEvent(KEY_ESCAPE);  // a picker that ignores its input still closes
            }
        };
        gFrame = 0;
        int rc = mervaneOpen();
        gOnFrame = nullptr;
        return rc;
    }

    static void clickButton(Window *window, int code)
    {
        for (Button *button = window->buttonListHead; button != nullptr; button = button->next) {
            if (button->leftUpCode == code) {
                _win_button_press_and_release(button->id);
                return;
            }
        }
        ADD_FAILURE() << "no button gives " << code;
        enqueueInputEvent(KEY_ESCAPE);
    }

    // Sets the player's skill to a value through the skill points his prototype holds: a
    // negative number of points is the value itself, else the points are searched for.
    static void setSkill(int skill, int value)
    {
        Proto *proto;
        ASSERT_EQ(protoGetProto(gDude->pid, &proto), 0);
        int *points = &proto->critter.data.skills[skill];
        if (value < 0) {
            *points = value;
        } else {
            for (*points = 0; *points < 400 && skillGetValue(gDude, skill) < value; (*points)++) { }
        }
        ASSERT_EQ(skillGetValue(gDude, skill), value) << "skill " << skill;
    }

    int mBarWidth = -1;
    bool mWindows = false;
    bool mMouse = false;
};

TEST_F(SkillPickerWindowTest, KeysAndButtonsAnswer)
{
    const struct {
        const char *name;
        int key;     // queued, or 0
        int button;  // clicked, or 0
        int result;
    } cases[] = {
        { "S closes", 'S', 0, 0 },
        { "s closes", 's', 0, 0 },
        { "Escape", KEY_ESCAPE, 0, 0 },
        { "Enter closes without a skill", KEY_RETURN, 0, 0 },
        { "cancel", 0, 500, 0 },
        { "button 3", 0, 503, 3 },
        { "button 8", 0, 508, 8 },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bool skilldexMode = false;
        int rc = open([&](Window *) { skilldexMode = GameMode::isInGameMode(GAME_MODE_SKILLDEX); },
            [&](Window *window) {
                if (c.key != 0) {
                    enqueueInputEvent(c.key);
                } else {
                    clickButton(window, c.button);
                }
            });
        EXPECT_EQ(rc, c.result);
        EXPECT_TRUE(skilldexMode) << "game mode 0x4000 while open";
        EXPECT_FALSE(GameMode::isInGameMode(GAME_MODE_SKILLDEX)) << "and not after";
        EXPECT_EQ(windowGetCount(), 1) << "its window is gone";
    }
}

// Values in large digits: 7 reads 007, -12 reads 012 in the second colour, 100 and more show
// all three digits, and a value beyond three digits is cut to 999 rather than reading glyphs
// from past the art.
TEST_F(SkillPickerWindowTest, ValuesInLargeDigits)
{
    // The lowest stats, so that doctor (5 + perception + intelligence) can read 7.
    for (int stat = 0; stat < 7; stat++) {
        ASSERT_EQ(critterSetBaseStat(gDude, stat, 1), 0);
    }
    // Sneak, lockpick, steal, traps, first aid, doctor, science, repair.
    const int values[8] = { 100, -12, 45, 300, -5, 7, -1234, 50 };
    for (int row = 0; row < 8; row++) {
        setSkill(kSkills[row], values[row]);
    }
    CacheEntry *handle;
    int artWidth;
    int artHeight;
    unsigned char *digits = artLockFrameDataReturningSize(
        buildFid(OBJ_TYPE_INTERFACE, 170, 0, 0, 0), &handle, &artWidth, &artHeight);
    ASSERT_NE(digits, nullptr);

    // The digit whose cell, in the given colour, the window shows at x, y; -1 for none.
    auto digitAt = [&](Window *window, int x, int y, bool second) {
        for (int digit = 0; digit < 10; digit++) {
            bool same = true;
            int base = digit * MOUSE_ART_DIGIT_WIDTH + (second ? artWidth / 2 : 0);
            for (int row = 0; row < MOUSE_ART_DIGIT_HEIGHT && same; row++) {
                same = memcmp(window->buffer + (y + row) * window->width + x,
                           digits + row * artWidth + base, MOUSE_ART_DIGIT_WIDTH)
                    == 0;
            }
            if (same) {
                return digit;
            }
        }
        return -1;
    };

    const struct {
        const char *text;
        bool second;
    } expected[8] = { { "100", false }, { "012", true }, { "045", false }, { "300", false },
        { "005", true }, { "007", false }, { "999", true }, { "050", false } };

    int rc = open(
        [&](Window *window) {
            for (int row = 0; row < 8; row++) {
                SCOPED_TRACE(row);
                std::string read;
                for (int place = 0; place < 3; place++) {
                    int digit =
                        digitAt(window, 110 + 14 * place, 48 + 36 * row, expected[row].second);
                    read += digit == -1 ? '?' : (char)('0' + digit);
                }
                EXPECT_EQ(read, expected[row].text);
            }
            expectPaletteGolden(
                "mouse/skill_picker", window->buffer, window->width, window->height, window->width);
        },
        [](Window *) { enqueueInputEvent(KEY_ESCAPE); });
    EXPECT_EQ(rc, 0);
    artUnlock(handle);
}

// On a screen wider than the bar the picker stays at the bar's right end.
TEST_F(SkillPickerWindowTest, StandsAtTheBarsRightEnd)
{
    const struct {
        const char *name;
        VideoSystemInitProc *mode;
        int width;
        int height;
    } cases[] = {
        { "640 x 480", _init_mode_640_480, 640, 480 },
        { "800 x 600", _init_mode_800_600, 800, 600 },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        stopWindows();
        startWindows(c.mode);
        ASSERT_EQ(screenGetWidth(), c.width);
        Rect rect {};
        int rc = open([&](Window *window) { rect = window->rect; },
            [](Window *) { enqueueInputEvent(KEY_ESCAPE); });
        EXPECT_EQ(rc, 0);
        int barRight = (c.width - 640) / 2 + 640 - 1;
        EXPECT_EQ(rect.right, barRight - 4);
        EXPECT_EQ(rect.right - rect.left + 1, MOUSE_ART_PICKER_WIDTH);
        EXPECT_EQ(rect.bottom, c.height - 107 - 1);
    }
}

// Every cursor as the screen shows it, its hot spot a third into its cell: one sheet.
TEST_F(SkillPickerWindowTest, CursorsOnTheScreen)
{
    ASSERT_EQ(gameMouseInit(), 0);
    mMouse = true;
    constexpr int kCell = 40;
    constexpr int kHot = 14;
    std::vector<unsigned char> sheet((size_t)kCell * GAME_MOUSE_CURSOR_TYPE_COUNT * kCell, 0);
    mouseShowCursor();
    for (int cursor = 0; cursor < GAME_MOUSE_CURSOR_TYPE_COUNT; cursor++) {
        SCOPED_TRACE(cursor);
        gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW);  // a change, so that each one is drawn
        EXPECT_EQ(gameMouseSetCursor(cursor), 0);
        _mouse_set_position(320, 240);
        mouseShowCursor();
        SDL_Surface *surface = gSdlSurface;
        ASSERT_NE(surface, nullptr);
        for (int row = 0; row < kCell; row++) {
            memcpy(&sheet[(size_t)row * kCell * GAME_MOUSE_CURSOR_TYPE_COUNT + cursor * kCell],
                (unsigned char *)surface->pixels + (size_t)(240 - kHot + row) * surface->pitch + 320
                    - kHot,
                kCell);
        }
    }
    expectPaletteGolden("mouse/cursors", sheet.data(), kCell * GAME_MOUSE_CURSOR_TYPE_COUNT, kCell,
        kCell * GAME_MOUSE_CURSOR_TYPE_COUNT);
}
