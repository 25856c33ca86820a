#include "main.h"

#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <SDL.h>

#include "character_selector.h"
#include "color.h"
#include "config.h"
#include "credits.h"
#include "db.h"
#include "debug.h"
#include "endgame.h"
#include "fatal.h"
#include "fps_limiter.h"
#include "game.h"
#include "game_mouse.h"
#include "game_movie.h"
#include "game_sound.h"
#include "input.h"
#include "keyboard.h"
#include "korva_config.h"
#include "korva_global_scripts.h"
#include "loadsave.h"
#include "main_menu.h"
#include "map.h"
#include "memory.h"
#include "mouse.h"
#include "object.h"
#include "palette.h"
#include "preferences.h"
#include "proto.h"
#include "random.h"
#include "scripts.h"
#include "selfrun.h"
#include "settings.h"
#include "video.h"
#include "window_dialogs.h"
#include "window_manager.h"
#include "worldmap.h"

// The movie table's rows that the main function plays.
static constexpr int MOVIE_LOGO = 0;
static constexpr int MOVIE_INTRO = 1;
static constexpr int MOVIE_NEW_GAME = 2;
static constexpr int MOVIE_CREDITS = 16;

static constexpr int DEMO_SEED = (int)0xBEEFFEED;
static constexpr int BLACK_WINDOW_FLAGS = 0x14;
static constexpr int RECORDING_NAME_SIZE = 11;
static constexpr int PLAYER_RESULTS_ENDING_GAME = 0x80 | 0x01;  // dead or knocked out
static constexpr int MAIN_STEP_SIZE = 80;
static const char *const _mainMap = "start.map";

static char **_main_selfrun_list;
static int _main_selfrun_count;
static int _main_selfrun_index;         // the demo to play next, 0..count - 1
static bool gMainMenuScreensaverCycle;  // the next idle show: false a demo, true the intro
static bool _main_show_death_scene;

// Milestones for the tests' probe (gameSetLifecycleProbe).
static void mainStep(const char *format, ...) __attribute__((format(printf, 1, 2)));

static void mainStep(const char *format, ...)
{
    char step[MAIN_STEP_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(step, sizeof(step), format, args);
    va_end(args);
    gameLifecycleStep(step);
}

static int mainPlayMovie(int movie, int flags)
{
    mainStep("gameMoviePlay %d", movie);
    return gameMoviePlay(movie, flags);
}

bool autorunMutexCreate()
{
    return true;
}

void autorunMutexClose() { }

bool mainRecordingNameIsValid(const char *name)
{
    return selfrunNameIsValid(name);
}

static void mainSelfrunListFree()
{
    if (_main_selfrun_list != nullptr) {
        selfrunFreeFileList(&_main_selfrun_list);
    }
    _main_selfrun_list = nullptr;
    _main_selfrun_count = 0;
    _main_selfrun_index = 0;
}

static void mainSelfrunListRead()
{
    mainSelfrunListFree();
    if (selfrunInitFileList(&_main_selfrun_list, &_main_selfrun_count) == 0) {
        _main_selfrun_index = 0;
    }
}

// A screen-sized window in black, so the screen stays dark while the menu goes.
static int mainBlackWindowCreate()
{
    return windowCreate(
        0, 0, screenGetWidth(), screenGetHeight(), _colorTable[0], BLACK_WINDOW_FLAGS);
}

static void mainShowPlayer()
{
    // Through its hex's list, which keeps the upright after the flat.
    if ((gDude->flags & OBJECT_FLAT) != 0 && _obj_toggle_flat(gDude, nullptr) == -1) {
        gDude->flags &= ~OBJECT_FLAT;
    }
    objectShow(gDude, nullptr);
}

static void mainLoadGamePalette()
{
    colorPaletteLoad("color.pal");
    paletteFadeTo(_cmap);
}

static void mainMenuHideAndFree()
{
    mainMenuWindowHide(true);
    mainMenuWindowFree();
}

static void mainShutdown()
{
    mainMenuHideAndFree();
    backgroundSoundDelete();
    mainSelfrunListFree();
    gameExit();
    autorunMutexClose();
}

// Without the menu nothing is left to go back to, and Esc would end the program as a success.
// A menu still open stays as it is.
static void mainMenuOpen()
{
    if (mainMenuWindowInit() != 0) {
        mainShutdown();
        fatalExit(1, "the main menu could not be opened");
    }
}

// The end of a game, then the death screen when the player died and a demo was not running.
static void mainEndGame(bool deathScreen)
{
    objectHide(gDude, nullptr);
    _map_exit();
    gameReset();
    if (deathScreen && _main_show_death_scene) {
        mainStep("showDeath");
        showDeath();
        _main_show_death_scene = false;
    }
}

int _main_load_new(char *mapFileName)
{
    mainStep("_main_load_new %s", mapFileName);
    _main_show_death_scene = false;
    _game_user_wants_to_quit = 0;
    mainShowPlayer();
    mouseHideCursor();

    int window = mainBlackWindowCreate();
    windowRefresh(window);
    mainLoadGamePalette();

    _map_init();
    gameMouseSetCursor(GAME_MOUSE_CURSOR_NONE);
    mouseShowCursor();

    int rc = mapLoadByName(mapFileName);
    int area;
    if (rc != 0) {
        debugPrint("\nError: could not load the map %s from the maps folder\n", mapFileName);
    } else if (wmMatchAreaContainingMapIdx(mapGetCurrentMap(), &area) == 0) {
        // The game begins inside its area, as an entry from the world map does: a visit (the
        // load only made it known), so the world map opens the area's town map there.
        wmAreaMarkVisitedState(area, 2);
    }
    wmMapMusicStart();

    paletteFadeTo(gPaletteWhite);
    windowDestroy(window);
    mainLoadGamePalette();
    return rc != 0 ? -1 : 0;
}

void mainGameLoopFrame()
{
    int code = inputGetInput();
    korva_gl_scr_process_main();
    gameHandleKey(code, false);
    scriptsHandleRequests();
    mapHandleTransition();

    if ((gDude->data.critter.results & PLAYER_RESULTS_ENDING_GAME) != 0) {
        mainStep("endgameSetupDeathEnding %d", ENDGAME_DEATH_ENDING_REASON_DEATH);
        endgameSetupDeathEnding(ENDGAME_DEATH_ENDING_REASON_DEATH);
        _main_show_death_scene = true;
        _game_user_wants_to_quit = 2;
    }

    renderPresent();
}

// After the loop the game is over: reset, the death screen when the player died, the menu.
static void mainGameLoop()
{
    bool cursorWasHidden = cursorIsHidden();
    if (cursorWasHidden) {
        mouseShowCursor();
    }

    scriptsEnable();
    mainStep("game loop");
    while (_game_user_wants_to_quit == 0) {
        sharedFpsLimiter.mark();
        mainGameLoopFrame();
        sharedFpsLimiter.throttle();
    }
    mainStep("game loop end");
    scriptsDisable();

    if (cursorWasHidden) {
        mouseHideCursor();
    }

    paletteFadeTo(gPaletteWhite);
    mainEndGame(true);
}

// The setting names a file of the maps folder: a name that could leave it is refused.
static const char *mainStartingMap()
{
    char *startingMap = nullptr;
    configGetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "StartingMap", &startingMap);
    if (startingMap == nullptr || startingMap[0] == '\0') {
        return _mainMap;
    }
    if (!mapNameIsPlain(startingMap)) {
        debugPrint(
            "\nError: StartingMap is not a map file name: %s; using %s\n", startingMap, _mainMap);
        return _mainMap;
    }
    return startingMap;
}

static void mainNewGame()
{
    mainPlayMovie(MOVIE_NEW_GAME, GAME_MOVIE_STOP_MUSIC);
    randomSeedPrerandom(-1);

    char *mapFileName = internal_strdup(mainStartingMap());
    if (mapFileName == nullptr) {
        debugPrint("\nError: no memory for the starting map's name\n");
        return;
    }
    // Without its map there is no game to play: the player is told, and the menu comes back.
    if (_main_load_new(mapFileName) == -1) {
        mainStep("mapShowLoadError %s", mapFileName);
        mapShowLoadError(mapFileName);
        internal_free(mapFileName);
        mainEndGame(false);
        return;
    }
    internal_free(mapFileName);

    korva_gl_scr_exec_start_proc();
    mainGameLoop();
}

static void mainLoadGame()
{
    int window = mainBlackWindowCreate();
    mainMenuHideAndFree();

    _game_user_wants_to_quit = 0;
    _main_show_death_scene = false;
    mainShowPlayer();
    mouseHideCursor();

    _map_init();
    gameMouseSetCursor(GAME_MOUSE_CURSOR_NONE);
    mouseShowCursor();
    mainLoadGamePalette();

    int rc = lsgLoadGame(0);
    if (rc == -1) {
        debugPrint("\n ** Error running LoadGame()! **\n");
        rc = 0;
    }

    if (rc == 0) {
        paletteFadeTo(gPaletteWhite);
        windowDestroy(window);
        mainEndGame(true);
        return;
    }

    windowDestroy(window);
    mainGameLoop();
}

// Demos start from the same random state and character, so that they replay identically.
static void mainStartDemoGame(SelfrunData *data)
{
    mainMenuHideAndFree();
    backgroundSoundDelete();
    randomSeedPrerandom(DEMO_SEED);
    gameReset();
    _proto_dude_init("premade\\combat.gcd");
    _main_load_new(data->mapFileName);
}

static void mainEndDemoGame()
{
    paletteFadeTo(gPaletteWhite);
    mainEndGame(false);
}

static void mainPlaySelfrun(const char *name)
{
    SelfrunData data;
    mainStep("selfrunPreparePlayback %s", name);
    if (selfrunPreparePlayback(name, &data) != 0) {
        return;
    }

    mainStartDemoGame(&data);
    selfrunPlaybackLoop(&data);
    mainEndDemoGame();
}

static void mainIdleShow()
{
    if (!gMainMenuScreensaverCycle && _main_selfrun_count > 0) {
        mainPlaySelfrun(_main_selfrun_list[_main_selfrun_index]);
        _main_selfrun_index = (_main_selfrun_index + 1) % _main_selfrun_count;
    } else {
        mainMenuWindowHide(true);
        mainPlayMovie(MOVIE_INTRO, GAME_MOVIE_PAUSE_MUSIC);
    }
    gMainMenuScreensaverCycle = !gMainMenuScreensaverCycle;
}

static void mainRecordSelfrun()
{
    char **names = nullptr;
    int count = fileNameListInit("maps\\*.map", &names, 0, 0);
    if (count <= 0) {
        if (names != nullptr) {
            fileNameListFree(&names, 0);
        }
        return;
    }

    int selected = _win_list_select("Select Map", names, count, nullptr, 80, 80, 0x10104);
    if (selected < 0 || selected >= count) {
        fileNameListFree(&names, 0);
        return;
    }

    // The editor writes up to its maximum and a terminator; Cancel answers -1. The name
    // becomes a path, so only a plain short name is taken.
    char name[RECORDING_NAME_SIZE] = "";
    if (_win_get_str(name, RECORDING_NAME_SIZE - 1,
            "Enter name for recording (8 characters max, no extension):", 100, 100)
            != 0
        || !mainRecordingNameIsValid(name)) {
        fileNameListFree(&names, 0);
        return;
    }

    SelfrunData data;
    memset(&data, 0, sizeof(data));
    mainStep("selfrunPrepareRecording %s %s", name, names[selected]);
    if (selfrunPrepareRecording(name, names[selected], &data) != 0) {
        fileNameListFree(&names, 0);
        return;
    }
    fileNameListFree(&names, 0);

    mainStartDemoGame(&data);
    selfrunRecordingLoop(&data);
    mainEndDemoGame();

    mainSelfrunListRead();
}

// The program's own end; a reason goes to the error output, the menu's plain exit needs none.
static int mainEnd(int status, const char *reason)
{
    if (reason != nullptr) {
        fatalSay(status, reason);
    }
    fatalEndKnown();
    return status;
}

int ashvaleMain(int argc, char **argv)
{
    // A write past the file-size limit fails as on a full disk, and the save or load that made
    // it is refused; by default the signal would end the running game.
    signal(SIGXFSZ, SIG_IGN);
    fatalWatchExits();

    if (!autorunMutexCreate()) {
        return mainEnd(1, "the program is already running");
    }

    if (gameInitWithOptions("ASHVALE II", false, 0, 0, argc, argv) == -1) {
        return mainEnd(1, "the game could not start");
    }

    mainSelfrunListRead();

    int skipOpeningMovies = 0;
    configGetInt(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "SkipOpeningMovies", &skipOpeningMovies, 0);
    if (skipOpeningMovies <= 0) {
        mainPlayMovie(MOVIE_LOGO, GAME_MOVIE_FADE_IN);
        mainPlayMovie(MOVIE_INTRO, 0);
        mainPlayMovie(MOVIE_CREDITS, 0);
    }

    for (;;) {
        // The one way to the menu: at start-up, and back from every choice that closed it.
        mainMenuOpen();
        keyboardReset();
        _gsound_background_play_level_music("07desert", 11);
        mainMenuWindowUnhide(true);

        mouseShowCursor();
        int code = mainMenuWindowHandleEvents();
        mouseHideCursor();
        mainStep("main menu %d", code);

        switch (code) {
            case MAIN_MENU_INTRO:
                mainMenuWindowHide(true);
                mainPlayMovie(MOVIE_INTRO, GAME_MOVIE_PAUSE_MUSIC);
                mainPlayMovie(MOVIE_CREDITS, 0);
                break;
            case MAIN_MENU_NEW_GAME:
                mainMenuHideAndFree();
                code = characterSelectorOpen();
                mainStep("characterSelectorOpen %d", code);
                if (code == CHARACTER_SELECTOR_TAKEN) {
                    mainNewGame();
                }
                break;
            case MAIN_MENU_LOAD_GAME:
                mainLoadGame();
                break;
            case MAIN_MENU_TIMEOUT:
                debugPrint("Main menu timed-out\n");
                mainIdleShow();
                break;
            case MAIN_MENU_SELFRUN:
                mainIdleShow();
                break;
            case MAIN_MENU_CREDITS:
                mainMenuWindowHide(true);
                creditsOpen("credits.txt", -1, false);
                break;
            case MAIN_MENU_QUOTES:
                mainMenuWindowHide(true);
                creditsOpen("quotes.txt", -1, true);
                break;
            case MAIN_MENU_EXIT:
            case -1:
                mainShutdown();
                return mainEnd(0, nullptr);
            case MAIN_MENU_RECORD_SELFRUN:
                mainRecordSelfrun();
                break;
            case MAIN_MENU_OPTIONS:
                mainMenuWindowHide(true);
                doPreferences(true);
                break;
        }
    }
}

#ifndef ASHVALE_NO_PROCESS_ENTRY
int main(int argc, char **argv)
{
    // The game draws its own cursor.
    SDL_ShowCursor(SDL_DISABLE);
    gProgramIsActive = true;
    return ashvaleMain(argc, argv);
}
#endif
