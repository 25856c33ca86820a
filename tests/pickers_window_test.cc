// Runs under a real X server (Xvfb): the character editor's options menu and the file pickers it
// opens, on the real video mode over the generated content, kept as golden images of the dialogs
// in tests/golden/editor (ASHVALE_UPDATE_GOLDENS=1 writes them again).
#include <algorithm>
#include <functional>
#include <sys/stat.h>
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
#include "palette.h"
#include "video.h"
#include "window_manager.h"

// The dialogs over the editor alone, whatever the editor draws beneath them.
class PickersWindowTest : public CharacterEditorWindowFixture {
protected:
    void SetUp() override
    {
        mkdir(mDir.file("patches").c_str(), 0755);
        CharacterEditorWindowFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Characters already kept, for the load picker's list.
        for (const char *name : { "patches/ADA.GCD", "patches/BRAKK.GCD", "patches/MIRA.GCD" }) {
            ASSERT_EQ(gcdSave(name), 0);
        }
    }

    // Opens the editor in creation mode, queues the keys one a frame, and keeps the picture of
    // the windows above it on the frame after the last.
    void expectGolden(const std::string &name, const std::vector<int> &keys)
    {
        runEditor(true, keys, [&] {
            Window *editor = windowGetWindow(gCharacterEditorWindow);
            ASSERT_NE(editor, nullptr);
            ASSERT_NE(windowGetByZOrder(windowGetCount() - 1), editor);
            Rect box;
            std::vector<unsigned char> picture = windowPictureOver(editor, &box);
            ASSERT_GT(box.right, box.left);
            ASSERT_GT(box.bottom, box.top);
            expectPaletteGolden(name, picture.data() + (size_t)box.top * editor->width + box.left,
                box.right - box.left, box.bottom - box.top, editor->width);
        });
    }
};

TEST_F(PickersWindowTest, OptionsMenu)
{
    expectGolden("editor/options_menu", { 'o', -1 });
}

// The load picker over the menu, the second name highlighted.
TEST_F(PickersWindowTest, LoadPicker)
{
    expectGolden("editor/load_picker", { 'o', 'l', KEY_ARROW_DOWN, -1 });
}

// The save picker with a name typed over the proposed one.
TEST_F(PickersWindowTest, SavePicker)
{
    std::vector<int> keys = { 'o', 's' };
    for (int erase = 0; erase < 8; erase++) {
        keys.push_back(KEY_BACKSPACE);
    }
    for (char c : std::string("vera")) {
        keys.push_back(c);
    }
    keys.push_back(-1);
    expectGolden("editor/save_picker", keys);
}
