// Runs under a real X server (Xvfb): the conversation screen and its review window on the real
// video mode, drawn from the generated content set with its fonts and art, kept as golden images
// in tests/golden/dialog (ASHVALE_UPDATE_GOLDENS=1 writes them again).
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "art.h"
#include "compat.h"
#include "content_window_fixture.h"
#include "critter.h"
#include "game.h"
#include "game_dialog.h"
#include "input.h"
#include "memory.h"
#include "mouse.h"
#include "object.h"
#include "proto.h"
#include "window_manager.h"

namespace {

class DialogWindowTest : public ContentWindowFixture {
protected:
    void SetUp() override
    {
        ContentWindowFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(gameDialogInit(), 0);
        _game_user_wants_to_quit = 0;
    }

    void TearDown() override
    {
        _gdialog_window_destroy();
        gameDialogBackgroundWindowDestroy();
        gameDialogExit();
        gGameDialogSpeakerIsPartyMember = false;
        compatSetTimeProc(nullptr);
        ContentWindowFixture::TearDown();
    }

    // The screen's background and lower panel, as a talk procedure's first node finds them.
    void openScreen()
    {
        _dialogue_just_started = 1;
        ASSERT_EQ(gameDialogBackgroundWindowCreate(), 0);
        ASSERT_EQ(_gdialog_window_create(), 0);
    }
};

uint32_t gPanelNow;

// Every read moves the clock on, so that the slide's busy waits end at once.
uint32_t panelClock()
{
    return gPanelNow++;
}

// The panel's buttons are on the screen from the frame that shows the panel whole, whether it
// comes at once (the conversation's first panel) or slides in (back from barter), and with the
// party member's combat button too: the screen shows each button's face, not the bare plate.
TEST_F(DialogWindowTest, PanelButtonsShowOnItsLastFrame)
{
    const struct {
        const char *name;
        bool justStarted;
        bool partyMember;
        int buttons;
    } cases[] = {
        { "at once", true, false, 2 },
        { "sliding", false, false, 2 },
        { "party member, sliding", false, true, 3 },
    };

    gPanelNow = 1000;
    compatSetTimeProc(panelClock);
    ASSERT_EQ(gameDialogBackgroundWindowCreate(), 0);
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        _dialogue_just_started = each.justStarted ? 1 : 0;
        gGameDialogSpeakerIsPartyMember = each.partyMember;
        ASSERT_EQ(_gdialog_window_create(), 0);
        Window *panel = windowGetWindow(gGameDialogWindow);
        ASSERT_NE(panel, nullptr);
        Rect cursor = { -1, -1, -2, -2 };
        if (!cursorIsHidden()) {
            mouseGetRect(&cursor);
        }
        const auto *pixels = (const unsigned char *)gSdlSurface->pixels;
        int buttons = 0;
        for (Button *button = panel->buttonListHead; button != nullptr; button = button->next) {
            buttons++;
            int width = rectGetWidth(&button->rect);
            int wrong = 0;
            for (int y = button->rect.top; y <= button->rect.bottom; y++) {
                for (int x = button->rect.left; x <= button->rect.right; x++) {
                    int screenX = panel->rect.left + x;
                    int screenY = panel->rect.top + y;
                    bool underCursor = screenX >= cursor.left && screenX <= cursor.right
                        && screenY >= cursor.top && screenY <= cursor.bottom;
                    int face =
                        button
                            ->normalImage[(y - button->rect.top) * width + (x - button->rect.left)];
                    // The round buttons' corners let the plate through.
                    bool seeThrough = (button->flags & BUTTON_TRANSPARENT) != 0 && face == 0;
                    wrong += !underCursor && !seeThrough
                        && pixels[screenY * gSdlSurface->pitch + screenX] != face;
                }
            }
            EXPECT_EQ(wrong, 0) << "pixels of the button at (" << button->rect.left << ", "
                                << button->rect.top << ") the screen does not show";
        }
        EXPECT_EQ(buttons, each.buttons);
        _gdialog_window_destroy();
    }
}

// A node: the reply over two lines and three answers, the second under the mouse.
TEST_F(DialogWindowTest, Conversation)
{
    openScreen();
    _gdialogStart();
    gameDialogSetTextReply(nullptr, 0,
        "Keep moving, stranger. Haven has no use for trouble, and the raiders come at night.");
    gameDialogAddTextOptionWithProc(0, "Any trouble around here?", 0, 50);
    gameDialogAddTextOptionWithProc(0, "Who are you?", 0, 50);
    gameDialogAddTextOptionWithProc(0, "Nothing. Goodbye.", 0, 50);
    bool shown = false;
    onFrame() = [&](int frame) {
        if (frame == 1) {
            enqueueInputEvent(1201);  // the mouse over the second answer
        } else if (frame == 3) {
            checkGolden("dialog/conversation");
            shown = true;
            enqueueInputEvent('3');
        } else if (frame > 60) {
            enqueueInputEvent('3');
        }
    };
    EXPECT_EQ(_gdialogGo(), 0);
    EXPECT_TRUE(shown);
    EXPECT_EQ(gGameDialogReplyWindow, -1);
    EXPECT_EQ(gGameDialogOptionsWindow, -1);
}

// What a left click at a point of the screen releases: the release code of the button under it.
int clickAt(int x, int y)
{
    _mouse_set_position(x, y);
    int released = -1;
    for (int buttons : { 0, 0, (int)MOUSE_BUTTON_LEFT, 0 }) {
        _mouse_simulate_input(0, 0, buttons);
        int code = _win_check_all_buttons();
        released = buttons == 0 && code != -1 && code < 1200 ? code : released;
    }
    return released;
}

// Every row an answer's text is drawn on chooses it: a click on the ink of its top row as on
// its bottom one, for each of the three answers.
TEST_F(DialogWindowTest, EveryRowOfAnAnswersTextChoosesIt)
{
    openScreen();
    _gdialogStart();
    gameDialogSetTextReply(nullptr, 0, "Keep moving, stranger.");
    gameDialogAddTextOptionWithProc(0, "Any trouble around here?", 0, 50);
    gameDialogAddTextOptionWithProc(0, "Who are you?", 0, 50);
    gameDialogAddTextOptionWithProc(0, "Nothing. Goodbye.", 0, 50);
    bool looked = false;
    onFrame() = [&](int frame) {
        if (frame == 1) {
            looked = true;
            Window *window = windowGetWindow(gGameDialogOptionsWindow);
            ASSERT_NE(window, nullptr);
            mouseShowCursor();
            for (int option = 0; option < 3; option++) {
                SCOPED_TRACE("answer " + std::to_string(option + 1));
                const GameDialogOptionEntry &entry = gDialogOptionEntries[option];
                int inked = 0;
                for (int y = entry.top; y < entry.bottom; y++) {
                    // The window's own colour on that row, right of every answer's text.
                    const unsigned char *row = window->buffer + y * window->width;
                    const unsigned char *ink = std::find_if(
                        row, row + 300, [&](unsigned char pixel) { return pixel != row[340]; });
                    if (ink == row + 300) {
                        continue;
                    }
                    inked++;
                    EXPECT_EQ(clickAt(window->rect.left + (int)(ink - row), window->rect.top + y),
                        '1' + option)
                        << "row " << y - entry.top << " of the answer";
                }
                EXPECT_GT(inked, 4);
            }
            clickAt(0, 0);
            enqueueInputEvent('3');
        } else if (frame > 60) {
            enqueueInputEvent('3');
        }
    };
    EXPECT_EQ(_gdialogGo(), 0);
    EXPECT_TRUE(looked);
}

// The guard's talking head in the display, lit, with his mouth open on a word, over the gate.
TEST_F(DialogWindowTest, TalkingHead)
{
    constexpr int kGuardHead = 1;  // after the placeholder head of the list
    openScreen();
    ASSERT_EQ(gameDialogHighlightsInit(), 0);
    gameDialogSetBackground(2);
    _gdSetupFidget(buildFid(OBJ_TYPE_HEAD, kGuardHead, 0, 0, 0), 4);
    ASSERT_NE(gGameDialogFidgetFrm, nullptr);
    CacheEntry *key = nullptr;
    Art *lips = artLock(buildFid(OBJ_TYPE_HEAD, kGuardHead, 10, 0, 0), &key);
    ASSERT_NE(lips, nullptr);
    gameDialogRenderTalkingHead(lips, 4);
    artUnlock(key);

    _gdialogStart();
    gameDialogSetTextReply(nullptr, 0, "Halt. State your business in Haven, or turn around.");
    gameDialogAddTextOptionWithProc(0, "I'm looking for work.", 0, 50);
    gameDialogAddTextOptionWithProc(0, "Just passing through.", 0, 50);
    bool shown = false;
    onFrame() = [&](int frame) {
        if (frame == 2) {
            checkGolden("dialog/talking_head");
            shown = true;
            enqueueInputEvent('2');
        } else if (frame > 60) {
            enqueueInputEvent('2');
        }
    };
    EXPECT_EQ(_gdialogGo(), 0);
    EXPECT_TRUE(shown);
}

// The review of an exchange: the speaker's lines and the player's answers.
TEST_F(DialogWindowTest, Review)
{
    // The guard of the generated set and the player, named as the game names them.
    Object guard {};
    guard.pid = CONTENT_PID_GUARD;
    guard.fid = buildFid(OBJ_TYPE_CRITTER, CONTENT_ART_GUARD, 0, 0, 0);
    guard.sid = -1;
    guard.scriptIndex = -1;
    Object player {};
    player.fid = buildFid(OBJ_TYPE_CRITTER, CONTENT_ART_HERO, 0, 0, 0);
    Object *savedDude = gDude;
    gDude = &player;
    ASSERT_EQ(dudeSetName("Hero"), 0);
    ASSERT_EQ(protoInit(), 0);
    gGameDialogSpeaker = &guard;
    openScreen();
    _gdialogStart();
    const char *const replies[] = { "Keep moving, stranger.",
        "I keep the gate of Haven. Nobody passes without my say.",
        "The raiders come at night. Keep your eyes open." };
    const char *const answers[] = { "\x95 Who are you?", "\x95 Any trouble around here?", nullptr };
    for (int index = 0; index < 3; index++) {
        gameDialogSetTextReply(nullptr, 0, replies[index]);
        if (answers[index] != nullptr) {
            GameDialogReviewEntry &entry = gDialogReviewEntries[index];
            entry.optionMessageListId = GAME_DIALOG_LIST_TEXT;
            entry.optionMessageId = GAME_DIALOG_LIST_TEXT;
            entry.optionText = internal_strdup(answers[index]);
        }
    }
    bool shown = false;
    onFrame() = [&](int frame) {
        if (frame == 1) {
            checkGolden("dialog/review");
            shown = true;
            enqueueInputEvent(27);
        } else if (frame > 60) {
            enqueueInputEvent(27);
        }
    };
    gameDialogReviewButtonOnMouseUp();
    EXPECT_TRUE(shown);
    EXPECT_EQ(windowGetCount(), 3) << "the review window is gone";
    gGameDialogSpeaker = nullptr;
    gDude = savedDude;
    protoExit();
}

}  // namespace
