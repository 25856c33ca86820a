// The program with a probe: the real main function, and on standard output every step of the
// game's life cycle and main loop, what the tests ask to see at those steps, and actions that
// scripted input cannot take (in the environment):
//   ASHVALE_PROBE_QUIT_FRAME=N  quit request 2 at the game loop's frame N
//   ASHVALE_PROBE_DIE_FRAME=N   the player's dead bit at the game loop's frame N
//   ASHVALE_PROBE_LOCK_FRAME=N  the input lock on, as a script's game_ui_disable, at frame N
//   ASHVALE_PROBE_WRITE=NAME    opens NAME with "wb" through the search path after start-up
//   ASHVALE_PROBE_NO_VARS_MEMORY  the global variables' array cannot be allocated at start-up
//   ASHVALE_PROBE_NO_WINDOWS=STEP  at the life cycle's step STEP every free window is taken
// After a game, the input lock's state is reported at the menu's first frame, and "e" is queued
// every few frames, so that the program exits from the menu. A box over a starting map that
// could not be loaded is reported ("probe: box WxH, N text pixels": those of its text colour)
// and answered with Return; the game has ended then.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <SDL.h>

#include "color.h"
#include "critter.h"
#include "db.h"
#include "game.h"
#include "input.h"
#include "interface.h"
#include "keyboard.h"
#include "main.h"
#include "map.h"
#include "object.h"
#include "stat.h"
#include "support/probe_output.h"
#include "window_manager.h"
#include "xfile.h"

static constexpr int EXIT_DELAY_FRAMES = 10;
static constexpr int BOX_TEXT_COLOR = 0x7E48;  // the game's notices

static int gQuitFrame = -1;
static int gDieFrame = -1;
static int gLockFrame = -1;
static bool gInGame;
static int gFrame;            // of the running game loop
static int gFramesAfterGame;  // -1 until a game has ended
static bool gTicking;
static bool gBoxAwaited;  // a map load error's box is to come

static int envInt(const char *name)
{
    const char *value = getenv(name);
    return value != nullptr ? atoi(value) : -1;
}

// The box's window is the top one, modal, at the first poll of its loop.
static void probeBox()
{
    Window *top = windowGetByZOrder(windowGetCount() - 1);
    if (top == nullptr || (top->flags & WINDOW_MODAL) == 0 || top->buffer == nullptr) {
        return;
    }
    long textPixels = 0;
    for (int index = 0; index < top->width * top->height; index++) {
        textPixels += top->buffer[index] == _colorTable[BOX_TEXT_COLOR] ? 1 : 0;
    }
    probeReport("probe: box %dx%d, %ld text pixels", top->width, top->height, textPixels);
    enqueueInputEvent(KEY_RETURN);
    gBoxAwaited = false;
    gFramesAfterGame = 0;
}

static void probeTicker()
{
    if (gBoxAwaited) {
        probeBox();
        return;
    }
    if (gInGame) {
        gFrame++;
        if (gFrame == gQuitFrame) {
            probeReport("probe: quit request at frame %d", gFrame);
            _game_user_wants_to_quit = 2;
        }
        if (gFrame == gDieFrame) {
            probeReport("probe: dead at frame %d", gFrame);
            gDude->data.critter.results |= 0x80;
        }
        if (gFrame == gLockFrame) {
            probeReport("probe: input lock on at frame %d", gFrame);
            gameUiDisable(0);
        }
        return;
    }
    if (gFramesAfterGame == 0) {
        probeReport("probe: at the menu the input lock is %s, the keyboard %s",
            gameUiIsDisabled() ? "on" : "off", keyboardIsDisabled() ? "off" : "on");
    }
    // Again and again: the death screen takes the first key that comes after a death.
    if (gFramesAfterGame >= 0 && ++gFramesAfterGame % EXIT_DELAY_FRAMES == 0) {
        enqueueInputEvent('e');
    }
}

static void *noMemory(void *, size_t)
{
    return nullptr;
}

static void probeStartTicking()
{
    if (!gTicking) {
        tickersAdd(probeTicker);
        gTicking = true;
    }
}

static void probeStep(const char *step)
{
    probeReport("step: %s", step);
    const char *noWindows = getenv("ASHVALE_PROBE_NO_WINDOWS");
    if (noWindows != nullptr && strcmp(step, noWindows) == 0) {
        // The shutdown frees them.
        while (windowCreate(0, 0, 1, 1, 0, WINDOW_HIDDEN) != -1) { }
    }
    if (strcmp(step, "gameLoadGlobalVars") == 0
        && getenv("ASHVALE_PROBE_NO_VARS_MEMORY") != nullptr) {
        gameSetGlobalVarsReallocProc(noMemory);
    }
    if (strcmp(step, "game loop") == 0) {
        probeReport("probe: map %s, player at hex %d elevation %d, %s", gMapHeader.name,
            gDude->tile, gDude->elevation,
            (gDude->flags & OBJECT_HIDDEN) != 0 ? "hidden" : "shown");
        probeReport("probe: player %s, strength %d, hit points %d, interface bar %s",
            critterGetName(gDude), critterGetStat(gDude, STAT_STRENGTH), critterGetHitPoints(gDude),
            interfaceBarHidden() ? "hidden" : "shown");
        gInGame = true;
        gFrame = 0;
        probeStartTicking();
    } else if (strncmp(step, "mapShowLoadError ", 17) == 0) {
        gBoxAwaited = true;
        probeStartTicking();
    } else if (strcmp(step, "game loop end") == 0) {
        probeReport("probe: loop ended after frame %d", gFrame);
        gInGame = false;
        gFramesAfterGame = 0;
    } else if (strcmp(step, "messageListRepositorySetStandardMessageList") == 0) {
        // The last step of start-up: the search path is complete.
        for (XBase *node = gXbaseHead; node != nullptr; node = node->next) {
            probeReport("probe: search %s", node->path);
        }
        const char *name = getenv("ASHVALE_PROBE_WRITE");
        if (name != nullptr) {
            XFile *stream = fileOpen(name, "wb");
            probeReport("probe: write %s %s", name, stream != nullptr ? "opened" : "failed");
            if (stream != nullptr) {
                fileWriteString("probe", stream);
                fileClose(stream);
            }
        }
    }
}

int main(int argc, char **argv)
{
    gQuitFrame = envInt("ASHVALE_PROBE_QUIT_FRAME");
    gDieFrame = envInt("ASHVALE_PROBE_DIE_FRAME");
    gLockFrame = envInt("ASHVALE_PROBE_LOCK_FRAME");
    gFramesAfterGame = -1;
    gameSetLifecycleProbe(probeStep);

    SDL_ShowCursor(SDL_DISABLE);
    gProgramIsActive = true;
    int status = ashvaleMain(argc, argv);
    probeReport("probe: status %d", status);
    return status;
}
