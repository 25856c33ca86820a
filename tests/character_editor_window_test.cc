// Runs under a real X server (Xvfb): the character editor in creation and level-up mode on the
// real video mode over the generated content, kept as golden images in tests/golden/editor
// (ASHVALE_UPDATE_GOLDENS=1 writes them again).
#include <functional>
#include <vector>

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

class CharacterEditorWindowTest : public CharacterEditorWindowFixture {
protected:
    // Opens the editor and keeps its picture from the first frame of its loop.
    void expectEditorGolden(bool creation, const std::string &name)
    {
        int rc = runEditor(creation, {}, [&] {
            Window *window = windowGetWindow(gCharacterEditorWindow);
            ASSERT_NE(window, nullptr);
            expectPaletteGolden(name, window->buffer, window->width, window->height, window->width);
        });
        EXPECT_EQ(rc, 1);
    }
};

// A character half made: two tags and a trait chosen, a skill selected so that its card shows.
TEST_F(CharacterEditorWindowTest, CreationScreen)
{
    ASSERT_EQ(dudeSetName("Ada"), 0);
    int tags[4] = { SKILL_GUN, SKILL_SNEAK, -1, -1 };
    skillsSetTagged(tags, 4);
    traitsSetSelected(TRAIT_NIMBLE, -1);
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

// The name, age and sex windows open over the top of the editor, each after a few keys: the
// editor's picture with the small window laid on it where the screen shows it.
TEST_F(CharacterEditorWindowTest, NameAgeAndSexWindows)
{
    struct Case {
        const char *golden;
        std::vector<int> keys;  // the first opens the window
    };

    const Case cases[] = {
        { "editor/name_window", { 'n', 'B', 'r', 'a', 'k', 'k' } },
        { "editor/age_window", { 'a', '+', '+' } },
        { "editor/sex_window", { 's', KEY_ARROW_LEFT, -1 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.golden);
        ASSERT_EQ(dudeSetName("Ada"), 0);
        int rc = runEditor(true, c.keys, [&] {
            Window *editor = windowGetWindow(gCharacterEditorWindow);
            ASSERT_NE(editor, nullptr);
            ASSERT_NE(windowGetByZOrder(windowGetCount() - 1), editor)
                << "the small window is open";
            expectPaletteGolden(c.golden, windowPictureOver(editor).data(), editor->width,
                editor->height, editor->width);
        });
        EXPECT_EQ(rc, 1);
    }
}
