#pragma once
// What a modal screen must give back as it found it, to compare before and after each way out.
#include <algorithm>
#include <initializer_list>
#include <ostream>
#include <string.h>

#include <gtest/gtest.h>

#include "../window_manager_fixture.h"
#include "cycle.h"
#include "font_manager.h"
#include "game.h"
#include "game_mouse.h"
#include "map.h"
#include "mouse.h"
#include "window_manager.h"

struct ModalState {
    int gameMode;
    bool uiDisabled;
    int cursor;  // the in-game cursor
    bool cursorHidden;
    bool cursorObjectsVisible;
    bool cycling;
    bool mapRunning;
    int font;
    int windows;

    bool operator==(const ModalState &) const = default;
};

inline ModalState modalState()
{
    return { GameMode::currentGameMode, gameUiIsDisabled(), gameMouseGetCursor(), cursorIsHidden(),
        gameMouseObjectsIsVisible(), colorCycleEnabled(), !isoIsDisabled(), fontGetCurrent(),
        windowGetCount() };
}

inline void PrintTo(const ModalState &state, std::ostream *out)
{
    *out << "mode " << state.gameMode << " ui " << (state.uiDisabled ? "off" : "on") << " cursor "
         << state.cursor << (state.cursorHidden ? " hidden" : " shown") << " objects "
         << (state.cursorObjectsVisible ? "shown" : "hidden") << " cycling "
         << (state.cycling ? "on" : "off") << " map " << (state.mapRunning ? "on" : "off")
         << " font " << state.font << " windows " << state.windows;
}

// Start states that screens meet, by bit: 1 the interface locked, 2 colour cycling on, 4 the
// system cursor hidden, 8 the arrow instead of the map's cursor (none), 16 the map view stopped
// (a screen opened from another).
static constexpr int MODAL_STATE_START_COUNT = 32;

inline void modalStateStart(int bits)
{
    if ((bits & 1) != 0) {
        gameUiDisable(0);
    } else {
        gameUiEnable();
    }
    // Stopped as a screen beneath stops it, the map mouse with it.
    isoEnable();
    if ((bits & 16) != 0) {
        isoDisable();
    }
    (bits & 2) != 0 ? colorCycleEnable() : colorCycleDisable();
    (bits & 4) != 0 ? mouseHideCursor() : mouseShowCursor();
    gameMouseSetCursor((bits & 8) != 0 ? GAME_MOUSE_CURSOR_ARROW : GAME_MOUSE_CURSOR_NONE);
}

// The fixture's own state back after a table of starts.
inline void modalStateRestore(const ModalState &state)
{
    state.uiDisabled ? gameUiDisable(0) : gameUiEnable();
    state.mapRunning ? isoEnable() : (void)isoDisable();
    state.cycling ? colorCycleEnable() : colorCycleDisable();
    state.cursorHidden ? mouseHideCursor() : mouseShowCursor();
    gameMouseSetCursor(state.cursor);
    fontSetCurrent(state.font);
    GameMode::currentGameMode = state.gameMode;
}

// What must hold while a screen is open, where it is sure: -1 for either.
struct ModalWhileOpen {
    int cycling = -1;
    int mapRunning = -1;
    int cursorObjectsVisible = -1;
    int cursor = -1;
    int pointerDrawn = -1;  // whether the mouse's image differs from the top window under it

    bool any() const
    {
        return cycling != -1 || mapRunning != -1 || cursorObjectsVisible != -1 || cursor != -1
            || pointerDrawn != -1;
    }
};

// The test screen's pixels under the mouse's image that are not the top window's own there.
inline int modalPointerPixelsDrawn()
{
    if (gTestScreen.pixels.empty() || cursorIsHidden() || windowGetCount() == 0) {
        return 0;
    }
    Window *window = windowGetByZOrder(windowGetCount() - 1);
    Rect cursor;
    mouseGetRect(&cursor);
    int drawn = 0;
    for (int y = std::max(cursor.top, window->rect.top);
         y <= std::min({ cursor.bottom, window->rect.bottom, gTestScreen.height - 1 }); y++) {
        for (int x = std::max(cursor.left, window->rect.left);
             x <= std::min({ cursor.right, window->rect.right, gTestScreen.width - 1 }); x++) {
            int own =
                window->buffer[(y - window->rect.top) * window->width + (x - window->rect.left)];
            drawn += gTestScreen.at(x, y) != own ? 1 : 0;
        }
    }
    return drawn;
}

// A pointer image that shows over any picture of the tests, for the screen to hide.
inline void modalPointerSetVisibleImage()
{
    static unsigned char image[4 * 4];
    memset(image, 250, sizeof(image));
    mouseSetFrame(image, 4, 4, 4, 0, 0, 0);
}

// Whether a look while the screen was open saw the mouse's image drawn.
inline bool gModalPointerDrawn;

inline void modalStateExpectWhileOpen(const ModalState &seen, const ModalWhileOpen &open)
{
    const struct {
        const char *what;
        int expected;
        int seen;
    } checks[] = {
        { "colour cycling", open.cycling, seen.cycling },
        { "the map view", open.mapRunning, seen.mapRunning },
        { "the cursor objects", open.cursorObjectsVisible, seen.cursorObjectsVisible },
        { "the in-game cursor", open.cursor, seen.cursor },
        { "the pointer's image", open.pointerDrawn, gModalPointerDrawn ? 1 : 0 },
    };

    for (const auto &check : checks) {
        if (check.expected != -1) {
            EXPECT_EQ(check.seen, check.expected) << check.what << " while the screen is open";
        }
    }
}

// The state a run saw while its screen was open: the run calls modalStateLook from a frame.
inline ModalState gModalSeen;
inline bool gModalLooked;

inline void modalStateLook()
{
    gModalPointerDrawn = gModalPointerDrawn || modalPointerPixelsDrawn() != 0;
    if (!gModalLooked) {
        gModalSeen = modalState();
        gModalLooked = true;
    }
}

// One way out of a screen: the key or button code it gets (or the quit request) and the result.
struct ModalWayOut {
    const char *way;
    int code;  // MODAL_WAY_QUIT_REQUEST for a quit request
    int result;
};

static constexpr int MODAL_WAY_QUIT_REQUEST = -100;

// Leaves the screen by each way from each start state: run(way) opens it, sends the way and
// returns its result, which must be the way's, with the state as the screen found it. With open
// given, the run looks (modalStateLook) while the screen is open and what it saw is checked.
template <typename Run>
void modalStateCheckWaysOut(
    std::initializer_list<ModalWayOut> ways, Run run, const ModalWhileOpen &open = {})
{
    ModalState fixture = modalState();
    for (const ModalWayOut &way : ways) {
        for (int start = 0; start < MODAL_STATE_START_COUNT; start++) {
            SCOPED_TRACE(testing::Message() << way.way << ", start " << start);
            modalStateStart(start);
            ModalState expected = modalState();
            gModalLooked = false;
            gModalPointerDrawn = false;
            EXPECT_EQ(run(way), way.result);
            _game_user_wants_to_quit = 0;
            EXPECT_EQ(modalState(), expected);
            if (open.any()) {
                EXPECT_TRUE(gModalLooked) << "the run looked while the screen was open";
                modalStateExpectWhileOpen(gModalSeen, open);
            }
        }
    }
    modalStateRestore(fixture);
}
