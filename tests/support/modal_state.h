#pragma once
// What a modal screen must give back as it found it, to compare before and after each way out.
#include <ostream>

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
