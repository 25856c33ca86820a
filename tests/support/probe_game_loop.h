#pragma once
// The frame keeping that the game-loop probes share around the real main function: the game
// loop's frames counted by a ticker, ASHVALE_PROBE_QUIT_FRAME=N ending the loop (each loop, when
// the menu starts another) at its frame N, and "e" queued every few frames after the last game,
// so that the program exits from the menu. ASHVALE_PROBE_GAMES=N (1 when unset) lets N games end
// before that: the menu takes the run's own input in between.
#include <stdlib.h>
#include <string.h>

#include <SDL.h>

#include "game.h"
#include "input.h"
#include "main.h"
#include "probe_output.h"
#include "vcr.h"

// Called at each frame of the game loop, from 1; atQuit, when set, just before the quit request.
typedef void ProbeFrameProc(int frame);
typedef void ProbeQuitProc();

struct ProbeGameLoop {
    ProbeFrameProc *frame = nullptr;
    ProbeQuitProc *atQuit = nullptr;
    int quitFrame = -1;
    bool inGame = false;
    bool tickerAdded = false;
    int frameCount = 0;
    int framesAfterGame = -1;  // -1 until a game has ended
    int gamesBeforeExit = 1;   // games that end before "e" is queued
    int gamesEnded = 0;
};

inline ProbeGameLoop &probeGameLoop()
{
    static ProbeGameLoop loop;
    return loop;
}

inline void probeGameLoopTicker()
{
    constexpr int EXIT_DELAY_FRAMES = 10;
    ProbeGameLoop &loop = probeGameLoop();
    if (!loop.inGame) {
        if (loop.framesAfterGame >= 0 && loop.gamesEnded >= loop.gamesBeforeExit
            && ++loop.framesAfterGame % EXIT_DELAY_FRAMES == 0) {
            enqueueInputEvent('e');
        }
        return;
    }
    loop.frameCount++;
    loop.frame(loop.frameCount);
    if (loop.frameCount == loop.quitFrame) {
        if (loop.atQuit != nullptr) {
            loop.atQuit();
        }
        _game_user_wants_to_quit = 2;
    }
}

inline void probeGameLoopStep(const char *step)
{
    ProbeGameLoop &loop = probeGameLoop();
    if (strcmp(step, "game loop") == 0) {
        probeReport("probe: game loop at poll %u", _vcr_counter);
        loop.inGame = true;
        loop.frameCount = 0;
        // Input start-up empties the tickers: the probe's comes once the game runs.
        if (!loop.tickerAdded) {
            tickersAdd(probeGameLoopTicker);
            loop.tickerAdded = true;
        }
    } else if (strcmp(step, "game loop end") == 0) {
        loop.inGame = false;
        loop.framesAfterGame = 0;
        loop.gamesEnded++;
    }
}

inline int probeGameLoopMain(int argc, char **argv, ProbeFrameProc *frame, ProbeQuitProc *atQuit)
{
    ProbeGameLoop &loop = probeGameLoop();
    const char *quit = getenv("ASHVALE_PROBE_QUIT_FRAME");
    loop.quitFrame = quit != nullptr ? atoi(quit) : -1;
    const char *games = getenv("ASHVALE_PROBE_GAMES");
    loop.gamesBeforeExit = games != nullptr ? atoi(games) : 1;
    loop.frame = frame;
    loop.atQuit = atQuit;
    gameSetLifecycleProbe(probeGameLoopStep);

    SDL_ShowCursor(SDL_DISABLE);
    gProgramIsActive = true;
    int status = ashvaleMain(argc, argv);
    probeReport("probe: status %d", status);
    return status;
}
