#pragma once
// What a modal screen must give back as it found it, to compare before and after each way out.
#include <initializer_list>
#include <ostream>

#include <gtest/gtest.h>

#include "cycle.h"
#include "game.h"
#include "game_mouse.h"
#include "mouse.h"

struct ModalState {
    int gameMode;
    bool uiDisabled;
    int cursor;  // the in-game cursor
    bool cursorHidden;
    bool cursorObjectsVisible;
    bool cycling;

    bool operator==(const ModalState &) const = default;
};

inline ModalState modalState()
{
    return { GameMode::currentGameMode, gameUiIsDisabled(), gameMouseGetCursor(), cursorIsHidden(),
        gameMouseObjectsIsVisible(), colorCycleEnabled() };
}

inline void PrintTo(const ModalState &state, std::ostream *out)
{
    *out << "mode " << state.gameMode << " ui " << (state.uiDisabled ? "off" : "on") << " cursor "
         << state.cursor << (state.cursorHidden ? " hidden" : " shown") << " objects "
         << (state.cursorObjectsVisible ? "shown" : "hidden") << " cycling "
         << (state.cycling ? "on" : "off");
}

// Start states that screens meet, by bit: 1 the interface locked, 2 colour cycling on, 4 the
// system cursor hidden, 8 the arrow instead of the map's cursor (none).
static constexpr int MODAL_STATE_START_COUNT = 16;

inline void modalStateStart(int bits)
{
    if ((bits & 1) != 0) {
        gameUiDisable(0);
    } else {
        gameUiEnable();
    }
    (bits & 2) != 0 ? colorCycleEnable() : colorCycleDisable();
    (bits & 4) != 0 ? mouseHideCursor() : mouseShowCursor();
    gameMouseSetCursor((bits & 8) != 0 ? GAME_MOUSE_CURSOR_ARROW : GAME_MOUSE_CURSOR_NONE);
}

// The fixture's own state back after a table of starts.
inline void modalStateRestore(const ModalState &state)
{
    state.uiDisabled ? gameUiDisable(0) : gameUiEnable();
    state.cycling ? colorCycleEnable() : colorCycleDisable();
    state.cursorHidden ? mouseHideCursor() : mouseShowCursor();
    gameMouseSetCursor(state.cursor);
    GameMode::currentGameMode = state.gameMode;
}

// One way out of a screen: the key or button code it gets (or the quit request) and the result.
struct ModalWayOut {
    const char *way;
    int code;  // MODAL_WAY_QUIT_REQUEST for a quit request
    int result;
};

static constexpr int MODAL_WAY_QUIT_REQUEST = -100;

// Leaves the screen by each way from each start state: run(way) opens it, sends the way and
// returns its result, which must be the way's, with the state as the screen found it.
template <typename Run>
void modalStateCheckWaysOut(std::initializer_list<ModalWayOut> ways, Run run)
{
    ModalState fixture = modalState();
    for (const ModalWayOut &way : ways) {
        for (int start = 0; start < MODAL_STATE_START_COUNT; start++) {
            SCOPED_TRACE(testing::Message() << way.way << ", start " << start);
            modalStateStart(start);
            ModalState expected = modalState();
            EXPECT_EQ(run(way), way.result);
            _game_user_wants_to_quit = 0;
            EXPECT_EQ(modalState(), expected);
        }
    }
    modalStateRestore(fixture);
}
