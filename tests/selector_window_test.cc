// Runs under a real X server (Xvfb): the character selector on the real video mode over the
// generated content, showing the shipped premades, kept as golden images in tests/golden/selector
// (ASHVALE_UPDATE_GOLDENS=1 writes them again).
#include <functional>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "character_editor_fixture.h"
#include "character_selector.h"
#include "color.h"
#include "font_manager.h"
#include "game.h"
#include "input.h"
#include "interface_font.h"
#include "keyboard.h"
#include "palette.h"
#include "screen_golden.h"
#include "video.h"
#include "window_manager.h"

namespace {

std::function<void(int frame)> gOnFrame;
int gFrame;

void frameTicker()
{
    if (gOnFrame) {
        gOnFrame(gFrame);
    }
    gFrame++;
    if (gFrame > 120) {
        enqueueInputEvent(KEY_ESCAPE);
    }
}

}  // namespace

class SelectorWindowTest : public CharacterEditorFixture {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        CharacterEditorFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(windowManagerInit(_init_mode_640_480, directDrawFree, 0), 0) << SDL_GetError();
        mWindows = true;
        ASSERT_TRUE(colorPaletteLoad("color.pal"));
        paletteSetEntries(_cmap);
        fontManagerReset();
        ASSERT_EQ(interfaceFontsInit(), 0);
        ASSERT_EQ(fontManagerAdd(&gModernFontManager), 0);
        tickersAdd(frameTicker);
        inputEventQueueReset();
        _game_user_wants_to_quit = 0;
        ASSERT_EQ(premadeCharactersInit(), 3);
    }

    void TearDown() override
    {
        premadeCharactersExit();
        tickersRemove(frameTicker);
        gOnFrame = nullptr;
        inputEventQueueReset();
        interfaceFontsExit();
        if (mWindows) {
            windowManagerExit();
        }
        CharacterEditorFixture::TearDown();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Opens the selector, pages by the given codes one a frame, keeps the picture and goes back.
    void expectSelectorGolden(const std::vector<int> &codes, const std::string &name)
    {
        bool seen = false;
        gFrame = 0;
        gOnFrame = [&](int frame) {
            if (frame < (int)codes.size()) {
                enqueueInputEvent(codes[frame]);
            } else if (frame == (int)codes.size() + 1) {
                Window *window = windowGetWindow(gCharacterSelectorWindow);
                ASSERT_NE(window, nullptr);
                seen = true;
                expectScreenGolden(std::string(ASHVALE_GOLDEN_DIR) + "/" + name + ".pcx",
                    window->width, window->height,
                    std::vector<unsigned char>(
                        window->buffer, window->buffer + window->width * window->height));
                enqueueInputEvent(KEY_ESCAPE);
            }
        };
        EXPECT_EQ(characterSelectorOpen(), CHARACTER_SELECTOR_BACK);
        gOnFrame = nullptr;
        EXPECT_TRUE(seen);
    }

    bool mWindows = false;
};

// The first premade as a new game shows it, then the last one reached backwards.
TEST_F(SelectorWindowTest, PremadesOnShow)
{
    expectSelectorGolden({}, "selector/combat");
    expectSelectorGolden({ KEY_ARROW_LEFT }, "selector/diplomat");
}
