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

class SelectorWindowTest : public CharacterEditorScreenFixture {
protected:
    void SetUp() override
    {
        mRealVideo = true;
        mEscapeAfter = 120;
        CharacterEditorScreenFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(premadeCharactersInit(), 3);
    }

    void TearDown() override
    {
        premadeCharactersExit();
        CharacterEditorScreenFixture::TearDown();
    }

    // Opens the selector, pages by the given codes one a frame, keeps the picture and goes back.
    void expectSelectorGolden(const std::vector<int> &codes, const std::string &name)
    {
        bool seen = false;
        frame() = 0;
        onFrame() = [&](int frame) {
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
        onFrame() = nullptr;
        EXPECT_TRUE(seen);
    }
};

// The first premade as a new game shows it, then the last one reached backwards.
TEST_F(SelectorWindowTest, PremadesOnShow)
{
    expectSelectorGolden({}, "selector/combat");
    expectSelectorGolden({ KEY_ARROW_LEFT }, "selector/diplomat");
}
