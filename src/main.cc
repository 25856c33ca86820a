#include "main.h"

#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <SDL.h>

#include "art.h"
#include "character_selector.h"
#include "color.h"
#include "compat.h"
#include "config.h"
#include "credits.h"
#include "cycle.h"
#include "db.h"
#include "debug.h"
#include "draw.h"
#include "endgame.h"
#include "font_manager.h"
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
#include "word_wrap.h"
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

// Set by the speech layer when the death narration has finished.
static bool _main_death_voiceover_done = false;

static void _main_death_voiceover_callback()
{
    _main_death_voiceover_done = true;
}

// The narration's text: line feeds as spaces, at most 511 characters, the speakers' colons
// blanked. False when there is no file.
static bool mainDeathReadSubtitles(const char *narration, char *text, int size)
{
    const char *name = strrchr(narration, '\\');
    if (name == nullptr) {
        return false;
    }
    char path[COMPAT_MAX_PATH];
    snprintf(
        path, sizeof(path), "text\\%s\\cuts\\%s.TXT", settings.system.language.c_str(), name + 1);
    XFile *stream = fileOpen(path, "rt");
    if (stream == nullptr) {
        return false;
    }
    int length = 0;
    int ch;
    while (length < size - 1 && (ch = fileReadChar(stream)) != -1) {
        text[length++] = ch == '\n' || ch == '\r' || ch == '\0' ? ' ' : (char)ch;
    }
    text[length] = '\0';
    fileClose(stream);

    for (char *colon = strchr(text, ':'); colon != nullptr && colon != text;
         colon = strchr(colon + 1, ':')) {
        colon[-1] = ' ';
        colon[0] = ' ';
    }
    return true;
}

// The subtitles' band at the bottom of the 640 x 480 buffer, its last line ending on row 471.
static void mainDeathDrawSubtitles(unsigned char *buffer, char *text)
{
    short breaks[WORD_WRAP_MAX_COUNT];
    short count;
    if (wordWrap(text, 560, breaks, &count) != 0 || count < 2) {
        return;
    }
    int lines = count - 1;
    int length = (int)strlen(text);
    int starts[WORD_WRAP_MAX_COUNT];
    int ends[WORD_WRAP_MAX_COUNT];
    for (int line = 0; line < lines; line++) {
        starts[line] = breaks[line];
        ends[line] = line + 1 < lines ? breaks[line + 1] : length;
    }
    // A break lands back on the space before the word it cut.
    for (int line = 1; line < lines; line++) {
        for (int at = starts[line]; at > starts[line - 1]; at--) {
            if (at < length && text[at] == ' ') {
                ends[line - 1] = at;
                starts[line] = at + 1;
                break;
            }
        }
    }

    int height = fontGetLineHeight();
    // A band taller than the screen would be drawn above its top.
    if (height <= 0 || lines * height > 471) {
        debugPrint("\n((ShowDeath)): %d subtitle lines do not fit\n", lines);
        return;
    }
    bufferFill(buffer + 640 * (471 - lines * height) + 38, 564, lines * height + 2, 640, 0);
    for (int line = 0; line < lines; line++) {
        char saved = text[ends[line]];
        text[ends[line]] = '\0';
        int y = 472 - lines * height + line * height;
        fontDrawText(buffer + 640 * y + 40, text + starts[line], 560, 640, _colorTable[0x7FFF]);
        text[ends[line]] = saved;
    }
}

void showDeath()
{
    artCacheFlush();
    colorCycleDisable();
    gameMouseSetCursor(GAME_MOUSE_CURSOR_NONE);
    bool cursorWasHidden = cursorIsHidden();
    if (cursorWasHidden) {
        mouseShowCursor();
    }

    int window = windowCreate(
        (screenGetWidth() - 640) / 2, (screenGetHeight() - 480) / 2, 640, 480, 0, WINDOW_TOP_LAYER);
    unsigned char *windowBuffer = window != -1 ? windowGetBuffer(window) : nullptr;
    CacheEntry *backgroundHandle = nullptr;
    Art *background = windowBuffer != nullptr
        ? artLock(buildFid(OBJ_TYPE_INTERFACE, 309, 0, 0, 0), &backgroundHandle)
        : nullptr;
    unsigned char *backgroundData =
        background != nullptr ? artGetFrameData(background, 0, 0) : nullptr;

    if (backgroundData != nullptr && artGetWidth(background, 0, 0) >= 640
        && artGetHeight(background, 0, 0) >= 480) {
        endgameWaitForMouseRelease();
        keyboardReset();
        inputEventQueueReset();

        blitBufferToBuffer(
            backgroundData, 640, 480, artGetWidth(background, 0, 0), windowBuffer, 640);
        artUnlock(backgroundHandle);
        backgroundHandle = nullptr;

        const char *deathFileName = endgameDeathEndingGetFileName();

        char text[512];
        if (settings.preferences.subtitles && mainDeathReadSubtitles(deathFileName, text, 512)) {
            debugPrint("\n((ShowDeath)): %s\n", text);
            mainDeathDrawSubtitles(windowBuffer, text);
        }

        windowRefresh(window);
        colorPaletteLoad("art\\intrface\\death.pal");
        paletteFadeTo(_cmap);

        _main_death_voiceover_done = false;
        speechSetEndCallback(_main_death_voiceover_callback);
        unsigned int limit = UINT_MAX;
        if (speechLoad(deathFileName, 10, 14, 15) == -1) {
            limit = 3000;
        }
        _gsound_speech_play_preloaded();
        inputBlockForTocks(100);

        unsigned int start = getTicks();
        int keyCode = -1;
        while (keyCode == -1 && !_main_death_voiceover_done && getTicksSince(start) < limit) {
            sharedFpsLimiter.mark();
            keyCode = inputGetInput();
            renderPresent();
            sharedFpsLimiter.throttle();
        }

        speechSetEndCallback(nullptr);
        speechDelete();
        endgameWaitForMouseRelease();

        if (keyCode == -1) {
            inputPauseForTocks(500);
        }

        paletteFadeTo(gPaletteBlack);
        colorPaletteLoad("color.pal");
    }

    if (backgroundHandle != nullptr) {
        artUnlock(backgroundHandle);
    }
    if (window != -1) {
        windowDestroy(window);
    }
    if (cursorWasHidden) {
        mouseHideCursor();
    }
    gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW);
    colorCycleEnable();
}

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
    gDude->flags &= ~OBJECT_FLAT;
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

// The end of a game, then the death screen when the player died and a demo was not running,
// and the menu again.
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
    mainMenuWindowInit();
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

    mapLoadByName(mapFileName);
    wmMapMusicStart();

    paletteFadeTo(gPaletteWhite);
    windowDestroy(window);
    mainLoadGamePalette();
    return 0;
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

static void mainNewGame()
{
    mainPlayMovie(MOVIE_NEW_GAME, GAME_MOVIE_STOP_MUSIC);
    randomSeedPrerandom(-1);

    char *startingMap = nullptr;
    configGetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "StartingMap", &startingMap);
    if (startingMap == nullptr || startingMap[0] == '\0') {
        startingMap = (char *)_mainMap;
    }
    char *mapFileName = internal_strdup(startingMap);
    if (mapFileName == nullptr) {
        debugPrint("\nError: no memory for the starting map's name\n");
        return;
    }
    _main_load_new(mapFileName);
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

static void mainShutdown()
{
    mainMenuHideAndFree();
    backgroundSoundDelete();
    mainSelfrunListFree();
    gameExit();
    autorunMutexClose();
}

int ashvaleMain(int argc, char **argv)
{
    if (!autorunMutexCreate()) {
        return 1;
    }

    if (gameInitWithOptions("ASHVALE II", false, 0, 0, argc, argv) == -1) {
        return 1;
    }

    mainSelfrunListRead();

    int skipOpeningMovies = 0;
    configGetInt(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "SkipOpeningMovies", &skipOpeningMovies, 0);
    if (skipOpeningMovies <= 0) {
        mainPlayMovie(MOVIE_LOGO, GAME_MOVIE_FADE_IN);
        mainPlayMovie(MOVIE_INTRO, 0);
        mainPlayMovie(MOVIE_CREDITS, 0);
    }

    if (mainMenuWindowInit() != 0) {
        backgroundSoundDelete();
        mainSelfrunListFree();
        gameExit();
        autorunMutexClose();
        return 0;
    }

    for (;;) {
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
                if (characterSelectorOpen() == CHARACTER_SELECTOR_TAKEN) {
                    mainNewGame();
                } else {
                    mainMenuWindowInit();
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
                return 0;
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
