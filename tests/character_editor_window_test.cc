// Runs under a real X server (Xvfb): the character editor in creation and level-up mode on the
// real video mode over the generated content, kept as golden images in tests/golden/editor
// (ASHVALE_UPDATE_GOLDENS=1 writes them again).
#include <functional>

#include <SDL.h>
#include <gtest/gtest.h>

#include "character_editor.h"
#include "character_editor_fixture.h"
#include "color.h"
#include "critter.h"
#include "font_manager.h"
#include "game.h"
#include "input.h"
#include "interface_font.h"
#include "keyboard.h"
#include "object.h"
#include "palette.h"
#include "skill.h"
#include "stat.h"
#include "trait.h"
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

class CharacterEditorWindowTest : public CharacterEditorFixture {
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
        tickersRemove(frameTicker);
        tickersAdd(frameTicker);
        inputEventQueueReset();
        characterEditorInit();
        _game_user_wants_to_quit = 0;
    }

    void TearDown() override
    {
        tickersRemove(frameTicker);
        gOnFrame = nullptr;
        inputEventQueueReset();
        characterEditorInit();
        interfaceFontsExit();
        if (mWindows) {
            windowManagerExit();
        }
        CharacterEditorFixture::TearDown();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Opens the editor and keeps its picture from the first frame of its loop.
    void expectEditorGolden(bool creation, const std::string &name)
    {
        bool seen = false;
        gFrame = 0;
        gOnFrame = [&](int frame) {
            if (frame == 0) {
                Window *window = windowGetWindow(gCharacterEditorWindow);
                ASSERT_NE(window, nullptr);
                seen = true;
                expectPaletteGolden(
                    name, window->buffer, window->width, window->height, window->width);
                enqueueInputEvent(KEY_ESCAPE);
            }
        };
        EXPECT_EQ(characterEditorShow(creation), 1);
        gOnFrame = nullptr;
        EXPECT_TRUE(seen);
    }

    bool mWindows = false;
};

// A character half made: two tags and a trait chosen, a skill selected so that its card shows.
TEST_F(CharacterEditorWindowTest, CreationScreen)
{
    ASSERT_EQ(dudeSetName("Ada"), 0);
    int tags[4] = { SKILL_GUN, SKILL_SNEAK, -1, -1 };
    skillsSetTagged(tags, 4);
    traitsSetSelected(TRAIT_SMALL_FRAME, -1);
    characterEditorSelectedItem = 61 + SKILL_SNEAK;
    gCharacterEditorCurrentSkill = SKILL_SNEAK;
    expectEditorGolden(true, "editor/creation");
    traitsSetSelected(-1, -1);
}

// Level 3 reached: the points are granted and the primary stat selected shows its card.
TEST_F(CharacterEditorWindowTest, LevelUpScreen)
{
    ASSERT_EQ(dudeSetName("Ada"), 0);
    ASSERT_EQ(pcSetStat(PC_STAT_LEVEL, 2), 0);
    characterEditorSelectedItem = STAT_STRENGTH;
    expectEditorGolden(false, "editor/level_up");
}
