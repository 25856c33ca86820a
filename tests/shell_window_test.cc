// Runs under a real X server (Xvfb): the main menu and the message box on the real video mode,
// drawn from the generated content set with its fonts and art, kept as golden images in
// tests/golden/shell (ASHVALE_UPDATE_GOLDENS=1 writes them again).
#include <algorithm>
#include <functional>
#include <memory>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "art.h"
#include "button.h"
#include "color.h"
#include "compat.h"
#include "content_window_fixture.h"
#include "content_writer.h"
#include "db.h"
#include "elevator.h"
#include "endgame.h"
#include "font_manager.h"
#include "game.h"
#include "harness.h"
#include "input.h"
#include "int_assembler.h"
#include "interface_font.h"
#include "interpreter.h"
#include "keyboard.h"
#include "korva_config.h"
#include "korva_opcodes.h"
#include "main.h"
#include "main_menu.h"
#include "message.h"
#include "message_box.h"
#include "palette.h"
#include "pcx_writer.h"
#include "preferences.h"
#include "screen_golden.h"
#include "settings.h"
#include "temp_dir.h"
#include "text_font.h"
#include "video.h"
#include "window_manager.h"

namespace {

constexpr uint16_t K_MESSAGE_WINDOW = 0x8224;

// A key as the keyboard gives it: through SDL's own queue.
void pushKey(SDL_Scancode scanCode)
{
    for (Uint32 type : { SDL_KEYDOWN, SDL_KEYUP }) {
        SDL_Event event = {};
        event.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = scanCode;
        event.key.keysym.sym = SDL_GetKeyFromScancode(scanCode);
        SDL_PushEvent(&event);
    }
}

class ShellWindowTest : public ContentWindowFixture {
protected:
    void SetUp() override
    {
        ContentWindowFixture::SetUp();
        ASSERT_TRUE(messageListInit(&gMiscMessageList));
        ASSERT_TRUE(messageListLoad(&gMiscMessageList, "game\\misc.msg"));
    }

    void TearDown() override
    {
        mainMenuWindowFree();
        messageListFree(&gMiscMessageList);
        ContentWindowFixture::TearDown();
    }

    // The screen against tests/golden/shell/<name>.pcx.
    static void checkGolden(const std::string &name)
    {
        ContentWindowFixture::checkGolden("shell/" + name);
    }

    // Shows the menu, runs body, compares the screen of its first frame with the golden image
    // and then pushes the key; body's result.
    int overTheMenu(const std::string &golden, SDL_Scancode key, const std::function<int()> &body)
    {
        EXPECT_EQ(mainMenuWindowInit(), 0);
        mainMenuWindowUnhide(false);
        onFrame() = [&](int frame) {
            if (frame == 1) {
                checkGolden(golden);
                pushKey(key);
            } else if (frame > 120) {
                enqueueInputEvent(KEY_ESCAPE);
            }
        };
        return body();
    }
};

TEST_F(ShellWindowTest, MainMenuShowsItsButtonsAndAnswersAKey)
{
    EXPECT_EQ(overTheMenu("main_menu", SDL_SCANCODE_E, [] { return mainMenuWindowHandleEvents(); }),
        MAIN_MENU_EXIT);
    EXPECT_LT(frame(), 120) << "the pushed key chose";
}

TEST_F(ShellWindowTest, QuitQuestionOverTheMenu)
{
    EXPECT_EQ(overTheMenu("message_box_yes_no", SDL_SCANCODE_Y,
                  [] {
                      return showDialogBox("Do you really want to quit?", nullptr, 0, 169, 117,
                          _colorTable[0x7E48], nullptr, _colorTable[0x7E48], MESSAGE_BOX_YES_NO);
                  }),
        1);
}

TEST_F(ShellWindowTest, NoticeWithWrappedLines)
{
    EXPECT_EQ(overTheMenu("message_box_done", SDL_SCANCODE_RETURN,
                  [] {
                      const char *lines[] = { "The cellar door is locked.",
                          "You will need a key or a lockpick to open it, and the guard upstairs "
                          "may have one." };
                      return showDialogBox("Locked", lines, 2, 192, 116, _colorTable[0x7FEB],
                          nullptr, _colorTable[0x3E0], MESSAGE_BOX_LARGE);
                  }),
        1);
}

// The korva message-window opcode shows the box, a key closes it, and the script goes on.
TEST_F(ShellWindowTest, MessageWindowOpcodeClosesOnAKeyAndTheScriptGoesOn)
{
    interpreterRegisterOpcodeHandlers();
    korvaOpcodesInit();
    IntAssembler a;
    a.entry();
    a.op(K_MESSAGE_WINDOW, { "Notice\nThe script waits for you." });
    a.push(7);
    a.op(OP_STOP_PROGRAM);
    Program *program = a.load("notice.int");
    ASSERT_NE(program, nullptr);
    bool boxShown = false;
    onFrame() = [&](int frame) {
        if (frame == 1) {
            boxShown = windowGetCount() > 1;
            pushKey(SDL_SCANCODE_ESCAPE);
        } else if (frame > 120) {
            enqueueInputEvent(KEY_ESCAPE);
        }
    };
    _interpret(program, -1);
    EXPECT_TRUE(boxShown);
    EXPECT_LT(frame(), 120) << "the pushed key closed the box";
    ASSERT_EQ(program->stack.count, 1) << "the script went on after the box";
    EXPECT_EQ(program->stack.values[0].integerValue, 7);
    programFree(program);
}

// The program itself on the generated content, in a real window: the menu it shows is the one
// drawn above (a screenshot taken with F12 away from the cursor), and "e" ends it with 0.
TEST_F(ShellWindowTest, ProgramShowsTheMenuAndExitsOnE)
{
    ASSERT_EQ(mainMenuWindowInit(), 0);
    mainMenuWindowUnhide(false);
    std::vector<unsigned char> expected = composeScreen();

    TempDir scratch;
    HarnessRun run;
    run.content = harnessContentFolder();
    run.window = true;
    run.input = { harnessKey(30, SDL_SCANCODE_F12), harnessKey(40, SDL_SCANCODE_E) };
    HarnessResult result = harnessRun(run, scratch.path());
    EXPECT_EQ(result.exitStatus, 0) << harnessVerdict(result);
    EXPECT_FALSE(result.timedOut);

    std::vector<unsigned char> bmp = readFileBytes(result.folder + "/scr00000.bmp");
    ASSERT_GT(bmp.size(), 54u) << "no screenshot\n" << result.output;
    auto word = [&](size_t offset) {
        return (int)(bmp[offset] | bmp[offset + 1] << 8 | bmp[offset + 2] << 16
            | bmp[offset + 3] << 24);
    };
    int width = word(18);
    int height = word(22);
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    size_t pixels = (size_t)word(10);
    int stride = (width + 3) & ~3;
    ASSERT_GE(bmp.size(), pixels + (size_t)stride * height);
    int differing = 0;
    Rect box = { width, height, -1, -1 };
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            bool nearCursor = x >= 300 && x < 360 && y >= 220 && y < 280;
            unsigned char shown = bmp[pixels + (size_t)(height - 1 - y) * stride + x];
            if (!nearCursor && shown != expected[(size_t)y * width + x]) {
                differing++;
                box = { std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                    std::max(box.bottom, y) };
            }
        }
    }
    if (differing != 0) {
        std::string shot = testing::TempDir() + "main_menu_program.bmp";
        FILE *file = fopen(shot.c_str(), "wb");
        if (file != nullptr) {
            fwrite(bmp.data(), 1, bmp.size(), file);
            fclose(file);
        }
        ADD_FAILURE() << differing << " pixels of the program's menu differ from the drawn one, "
                      << "within (" << box.left << "," << box.top << ")-(" << box.right << ","
                      << box.bottom << "); the program's: " << shot;
    }
}

// The preferences dialog as the main menu opens it: faded in from black to the game's palette,
// every control drawn from the working values, and faded out to black again on Escape.
TEST_F(ShellWindowTest, PreferencesDialogFadesInAndOut)
{
    gPreferencesGameDifficulty1 = 1;
    gPreferencesCombatDifficulty1 = 2;
    gPreferencesViolenceLevel1 = 3;
    gPreferencesTargetHighlight1 = 0;
    gPreferencesCombatLooks1 = 1;
    gPreferencesCombatMessages1 = 1;
    gPreferencesCombatTaunts1 = 0;
    gPreferencesLanguageFilter1 = 1;
    gPreferencesRunning1 = 0;
    gPreferencesSubtitles1 = 1;
    gPreferencesItemHighlight1 = 1;
    gPreferencesCombatSpeed1 = 25;
    gPreferencesPlayerSpeedup1 = 1;
    gPreferencesTextBaseDelay1 = 3.5;
    gPreferencesMasterVolume1 = 32767;
    gPreferencesMusicVolume1 = 22281;
    gPreferencesSoundEffectsVolume1 = 10000;
    gPreferencesSpeechVolume1 = 0;
    gPreferencesBrightness1 = 1.0;
    gPreferencesMouseSensitivity1 = 1.75;
    paletteSetEntries(gPaletteBlack);
    bool fadedIn = false;
    onFrame() = [&](int frame) {
        if (frame == 1) {
            fadedIn = memcmp(gPalette, _cmap, sizeof(gPalette)) == 0;
            checkGolden("preferences");
            pushKey(SDL_SCANCODE_ESCAPE);
        } else if (frame > 120) {
            enqueueInputEvent(KEY_ESCAPE);
        }
    };
    EXPECT_EQ(doPreferences(true), 0);
    EXPECT_LT(frame(), 120) << "the pushed key closed it";
    EXPECT_TRUE(fadedIn);
    EXPECT_EQ(memcmp(gPalette, gPaletteBlack, sizeof(gPalette)), 0);
    colorSetBrightness(1.0);
}

// Elevator panels above the bar: four levels with the indicator at the second, and two levels
// whose lower plates the panel art covers.
TEST_F(ShellWindowTest, ElevatorPanels)
{
    elevatorsInit();

    struct Panel {
        int elevator;
        int map;
        int level;
        const char *golden;
    };

    for (const Panel &panel :
        { Panel { 0, 14, 1, "elevator_four_levels" }, Panel { 1, 13, 0, "elevator_two_levels" } }) {
        frame() = 0;
        onFrame() = [&](int frame) {
            if (frame == 1) {
                checkGolden(panel.golden);
                pushKey(SDL_SCANCODE_ESCAPE);
            } else if (frame > 120) {
                enqueueInputEvent(KEY_ESCAPE);
            }
        };
        int map = panel.map;
        int level = panel.level;
        int tile = -1;
        EXPECT_EQ(elevatorSelectLevel(panel.elevator, &map, &level, &tile), 0) << panel.golden;
        EXPECT_LT(frame(), 120) << panel.golden;
        EXPECT_EQ(level, panel.level == 1 ? 1 : 0) << panel.golden;
    }
}

// The death screen with its subtitle band and no narration: the picture under the generated
// text of the narration ending above the bottom edge; a key ends it.
TEST_F(ShellWindowTest, DeathScreenWithSubtitles)
{
    // Without a death table the narration is "narrator\nar_4", whose text the set holds.
    bool subtitlesWere = settings.preferences.subtitles;
    settings.preferences.subtitles = true;
    bool shown = false;
    onFrame() = [&](int) {
        if (!shown && windowGetCount() > 1 && memcmp(gPalette, _cmap, sizeof(gPalette)) == 0) {
            checkGolden("death_screen");
            shown = true;
        }
        if (shown) {
            pushKey(SDL_SCANCODE_ESCAPE);
        }
    };
    // On the engine's test clock the three seconds are the screen's own, whatever the load.
    compatUseTestClock(0);
    showDeath();
    unsigned int elapsed = getTicks();
    compatSetTimeProc(nullptr);
    settings.preferences.subtitles = subtitlesWere;
    EXPECT_TRUE(shown);
    EXPECT_LT(elapsed, 2500u) << "the key ended it before the three seconds";
    EXPECT_EQ(windowGetCount(), 1);
}

}  // namespace
