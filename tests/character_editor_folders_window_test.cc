// Runs under a real X server (Xvfb): the level-up editor's folders and the perk dialog over it,
// on the real video mode over the generated content, kept as golden images in
// tests/golden/editor (ASHVALE_UPDATE_GOLDENS=1 writes them again).
#include <functional>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "art.h"
#include "character_editor.h"
#include "character_editor_fixture.h"
#include "character_editor_folders.h"
#include "color.h"
#include "critter.h"
#include "font_manager.h"
#include "game.h"
#include "input.h"
#include "interface_font.h"
#include "keyboard.h"
#include "korva_config.h"
#include "object.h"
#include "palette.h"
#include "perk.h"
#include "proto.h"
#include "screen_golden.h"
#include "stat.h"
#include "trait.h"
#include "video.h"
#include "window_manager.h"
#include "worldmap.h"

class CharacterEditorFoldersWindowTest : public CharacterEditorWindowFixture {
protected:
    void SetUp() override
    {
        CharacterEditorWindowFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(wmWorldMap_init(), 0);
        mWorldmap = true;
    }

    void TearDown() override
    {
        perksReset();
        traitsSetSelected(-1, -1);
        if (mWorldmap) {
            wmWorldMap_exit();
        }
        CharacterEditorWindowFixture::TearDown();
    }

    // Sends the keys one a frame (-1 for none), then keeps the picture and closes.
    void expectGolden(const std::string &name, const std::vector<int> &keys)
    {
        runEditor(false, keys, [&] {
            Window *editor = windowGetWindow(gCharacterEditorWindow);
            ASSERT_NE(editor, nullptr) << "no editor window";
            expectScreenGolden(std::string(ASHVALE_GOLDEN_DIR) + "/" + name + ".pcx", 640, 480,
                windowPictureOver(editor));
        });
    }

    static CritterProtoData &dudeData()
    {
        Proto *proto = nullptr;
        EXPECT_EQ(protoGetProto(gDude->pid, &proto), 0);
        return proto->critter.data;
    }

    bool mWorldmap = false;
};

// A level-12 player with a perk owed: the dialog lists what he may take, a few entries down,
// with the highlighted perk's card.
TEST_F(CharacterEditorFoldersWindowTest, PerkDialog)
{
    for (int stat = 0; stat < PRIMARY_STAT_COUNT; stat++) {
        dudeData().baseStats[stat] = 8;
    }
    ASSERT_EQ(pcSetStat(PC_STAT_LEVEL, 12), 0);
    gCharacterEditorLastLevel = 12;
    gCharacterEditorHasFreePerk = true;
    perkSetSeamRank(7, 2);
    expectGolden("editor/perk_dialog", { KEY_ARROW_DOWN, KEY_ARROW_DOWN, KEY_ARROW_DOWN, -1 });
}

// The perks folder with two traits and a few perks, one of them ranked, the second trait
// highlighted with its card.
TEST_F(CharacterEditorFoldersWindowTest, PerksFolder)
{
    traitsSetSelected(TRAIT_NIMBLE, 9);
    perkSetSeamRank(0, 1);
    perkSetSeamRank(7, 3);
    perkSetSeamRank(18, 1);
    perkSetSeamRank(28, 2);
    characterEditorWindowSelectedFolder = 0;
    characterEditorSelectedItem = 12;
    expectGolden("editor/perks_folder", { -1 });
}

// The karma folder: karma with its title, a deed, two known towns and an addiction, the town
// line highlighted with its card.
TEST_F(CharacterEditorFoldersWindowTest, KarmaFolder)
{
    gameSetGlobalVar(0, 300);
    gameSetGlobalVar(150, 1);
    gameSetGlobalVar(47, 40);   // area 0
    gameSetGlobalVar(49, -20);  // area 1
    gameSetGlobalVar(21, 1);
    for (int area : { 0, 1 }) {
        ASSERT_TRUE(wmAreaSetVisibleState(area, 1, true));
        wmAreaMarkVisited(area);
    }
    characterEditorWindowSelectedFolder = 1;
    characterEditorSelectedItem = 14;
    expectGolden("editor/karma_folder", { -1 });
}

// The kills folder: kinds with their counts right-aligned short of the scroll arrows, a
// three-digit count among them, the second line highlighted with its card.
TEST_F(CharacterEditorFoldersWindowTest, KillsFolder)
{
    const std::pair<int, int> kills[] = { { 0, 3 }, { 1, 12 }, { 4, 105 }, { 6, 1 } };
    for (const auto &[kind, count] : kills) {
        for (int kill = 0; kill < count; kill++) {
            ASSERT_EQ(killsIncByType(kind), 0);
        }
    }
    characterEditorWindowSelectedFolder = 2;
    characterEditorSelectedItem = 11;
    expectGolden("editor/kills_folder", { -1 });

    // The counts end at x 314: on the list's dark ground there, not on its rim.
    FrmImage background;
    ASSERT_TRUE(background.lock(buildFid(OBJ_TYPE_INTERFACE, 177, 0, 0, 0)));
    const unsigned char *pixels = background.getData();
    int width = background.getWidth();
    for (int y = 364; y < 460; y += 12) {
        EXPECT_EQ(pixels[y * width + 314], pixels[y * width + 200]) << "row " << y;
    }
}
