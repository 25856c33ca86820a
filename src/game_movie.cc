/*
 * Plays the numbered movies in a centred window and remembers which have been seen. gameMoviePlay
 * drives the work: it finds the file, fades, quiets the music, sets up subtitles, runs the input
 * loop until the movie ends or the player cuts it short, then puts cursor, font and windows back.
 * The movie number indexes the name table, the palette table and the seen bytes alike, so the
 * three must keep one order. The faded flag outlives a call, so that gameMovieFadeOut can bring
 * the palette back later.
 */
#include "game_movie.h"

#include <stdio.h>
#include <string.h>

#include "color.h"
#include "compat.h"
#include "cycle.h"
#include "db.h"
#include "debug.h"
#include "game.h"
#include "game_mouse.h"
#include "game_sound.h"
#include "input.h"
#include "keyboard.h"
#include "managed_window.h"
#include "mouse.h"
#include "movie.h"
#include "movie_effects.h"
#include "palette.h"
#include "settings.h"
#include "touch.h"
#include "video.h"
#include "window_manager.h"

static constexpr int GAME_MOVIE_WIDTH = 640;
static constexpr int GAME_MOVIE_HEIGHT = 480;
static constexpr int GAME_MOVIE_SUBTITLE_FONT = 101;
// Bounds the drain, so that a steady stream of mouse events cannot hold up the start of a movie.
static constexpr int GAME_MOVIE_DRAIN_POLLS = 64;

static const char *const DEFAULT_SUBTITLE_PALETTE = "art\\cuts\\subtitle.pal";

// The position is the movie number, which is also the position of its byte in saved games:
// reordering the names would attach old seen marks to other movies.
static const char *const gMovieFileNames[GAME_MOVIE_COUNT] = {
    "logo.mve",
    "intro.mve",
    "council.mve",
    "gate.mve",
    "ruins.mve",
    "caravan.mve",
    "ambush.mve",
    "tower.mve",
    "harbor.mve",
    "flood.mve",
    "prison.mve",
    "escape.mve",
    "forge.mve",
    "siege.mve",
    "fall.mve",
    "ending.mve",
    "credits.mve",
};

// Null: the shared subtitle palette.
static const char *const gMoviePaletteFilePaths[GAME_MOVIE_COUNT] = {
    nullptr,
    "art\\cuts\\intro.pal",
    "art\\cuts\\council.pal",
    nullptr,
    "art\\cuts\\ruins.pal",
    nullptr,
    nullptr,
    nullptr,
    "art\\cuts\\harbor.pal",
    nullptr,
    nullptr,
    nullptr,
    "art\\cuts\\forge.pal",
    "art\\cuts\\siege.pal",
    "art\\cuts\\fall.pal",
    "art\\cuts\\ending.pal",
    "art\\cuts\\credits.pal",
};

unsigned char gGameMoviesSeen[GAME_MOVIE_COUNT];
static bool gGameMovieFaded;  // faded to black for a movie and not yet back
static bool gGameMovieIsPlaying;
static char gGameMovieSubtitlesFilePath[COMPAT_MAX_PATH];
static GameMovieMouseButtonsProc *gGameMovieMouseButtonsProc;  // null: the mouse device

static void gameMovieReadMouseButtons(int *buttons)
{
    if (gGameMovieMouseButtonsProc != nullptr) {
        gGameMovieMouseButtonsProc(buttons);
        return;
    }
    int x;
    int y;
    _mouse_get_raw_state(&x, &y, buttons);
}

// The sound system should be started first: until then backgroundSoundIsEnabled is false and the
// movie volume is set to 0.
int gameMoviesInit()
{
    movieSetVolume(backgroundSoundIsEnabled() ? backgroundSoundGetVolume() : 0);
    movieSetBuildSubtitleFilePathProc(gameMovieBuildSubtitlesFilePath);
    gameMoviesReset();
    return 0;
}

void gameMoviesReset()
{
    memset(gGameMoviesSeen, 0, sizeof(gGameMoviesSeen));
    gGameMovieFaded = false;
    gGameMovieIsPlaying = false;
}

int gameMoviesSave(XFile *stream)
{
    return fileWrite(gGameMoviesSeen, 1, sizeof(gGameMoviesSeen), stream) == sizeof(gGameMoviesSeen)
        ? 0
        : -1;
}

// Reads into a local array first, so that a short read cannot leave the seen bytes half replaced.
int gameMoviesLoad(XFile *stream)
{
    unsigned char seen[GAME_MOVIE_COUNT];
    if (fileRead(seen, 1, sizeof(seen), stream) != sizeof(seen)) {
        return -1;
    }
    memcpy(gGameMoviesSeen, seen, sizeof(seen));
    return 0;
}

static bool gameMovieFileExists(const char *path)
{
    int size;
    return dbGetFileSize(path, &size) == 0;
}

// The language's subtitle file of a movie file name: its extension becomes ".SVE".
static bool gameMovieBuildSubtitlePath(char *out, const char *name)
{
    // For "intro.mve" the dot is at 5, so five characters are kept and English gives
    // "text\english\cuts\intro.SVE". A name without a dot is kept whole.
    const char *dot = strrchr(name, '.');
    int stem = dot != nullptr ? (int)(dot - name) : (int)strlen(name);
    int length = snprintf(out, COMPAT_MAX_PATH, "text\\%s\\cuts\\%.*s%s",
        settings.system.language.c_str(), stem, name, ".SVE");
    return length >= 0 && length < COMPAT_MAX_PATH;
}

// Keeps what follows the last slash or backslash of the path. The result lies in a static buffer
// that the next call overwrites, and it is an empty string when the built path would not fit.
char *gameMovieBuildSubtitlesFilePath(char *movieFilePath)
{
    const char *name = movieFilePath;
    for (const char *ch = movieFilePath; *ch != '\0'; ch++) {
        if (*ch == '\\' || *ch == '/') {
            name = ch + 1;
        }
    }
    if (!gameMovieBuildSubtitlePath(gGameMovieSubtitlesFilePath, name)) {
        gGameMovieSubtitlesFilePath[0] = '\0';
    }
    return gGameMovieSubtitlesFilePath;
}

const char *gameMovieGetFileName(int movie)
{
    return movie >= 0 && movie < GAME_MOVIE_COUNT ? gMovieFileNames[movie] : nullptr;
}

const char *gameMovieGetSubtitlePaletteFilePath(int movie)
{
    if (movie < 0 || movie >= GAME_MOVIE_COUNT) {
        return nullptr;
    }
    return gMoviePaletteFilePaths[movie] != nullptr ? gMoviePaletteFilePaths[movie]
                                                    : DEFAULT_SUBTITLE_PALETTE;
}

// The language's folder first, unless the language is English.
static bool gameMovieFindFile(int movie, char *path)
{
    // For French, movie 1 is looked for as "art\french\cuts\intro.mve" and then as
    // "art\cuts\intro.mve". The path that was found stays in the caller's buffer.
    const char *language = settings.system.language.c_str();
    if (compat_stricmp(language, "english") != 0) {
        int length =
            snprintf(path, COMPAT_MAX_PATH, "art\\%s\\cuts\\%s", language, gMovieFileNames[movie]);
        if (length > 0 && length < COMPAT_MAX_PATH && gameMovieFileExists(path)) {
            return true;
        }
    }
    snprintf(path, COMPAT_MAX_PATH, "art\\cuts\\%s", gMovieFileNames[movie]);
    return gameMovieFileExists(path);
}

// True when the subtitles are on and their file exists: the subtitle palette, white text and
// font 101 are then set up.
static bool gameMovieSetUpSubtitles(int movie)
{
    // Each way out sets the movie flags, so the subtitle flag of an earlier movie does not carry
    // over to this one.
    if (!settings.preferences.subtitles) {
        movieSetFlags(MOVIE_EXTENDED_FLAG_DIRECT_CENTERED);
        return false;
    }

    char path[COMPAT_MAX_PATH];
    if (!gameMovieBuildSubtitlePath(path, gMovieFileNames[movie]) || !gameMovieFileExists(path)) {
        movieSetFlags(MOVIE_EXTENDED_FLAG_DIRECT_CENTERED);
        return false;
    }

    movieSetFlags(MOVIE_EXTENDED_FLAG_DIRECT_CENTERED | MOVIE_EXTENDED_FLAG_SUBTITLES);
    colorPaletteLoad(gameMovieGetSubtitlePaletteFilePath(movie));
    return true;
}

// A button held down gives its held bit at every poll: draining waits only for the rest, so
// that a click held into the movie can end it when released.
static void gameMovieDrainMouseEvents()
{
    const int held = MOUSE_EVENT_LEFT_BUTTON_REPEAT | MOUSE_EVENT_RIGHT_BUTTON_REPEAT;
    for (int poll = 0; poll < GAME_MOVIE_DRAIN_POLLS && (mouseGetEvent() & ~held) != 0; poll++) {
        _mouse_info();
    }
}

// Until the movie ends, a key or button code arrives, the game asks to quit, a touch ends, or
// a mouse button that went down comes up again. In a game the scripts' ticker steps the movie
// at each poll; where no ticker does (a world without scripts, tickers held) the loop steps it
// itself, or the movie would never end.
static void gameMovieRunInputLoop()
{
    bool buttonWasDown = false;
    while (_moviePlaying() && _game_user_wants_to_quit == 0) {
        // Polling for input runs the tickers, and one of them may step the movie. Comparing the
        // step count before and after tells whether this pass still owes a step, so the movie is
        // not stepped twice in one pass.
        unsigned int steps = movieStepCount();
        if (inputGetInput() != -1) {
            break;
        }
        if (movieStepCount() == steps) {
            _movieUpdate();
        }

        Gesture gesture;
        if (touch_get_gesture(&gesture) && gesture.state == GESTURE_STATE_ENDED) {
            break;
        }

        int buttons = 0;
        gameMovieReadMouseButtons(&buttons);
        // Ending on the release rather than the press means that the whole click is used up here
        // and does not reach the screen that follows.
        bool down = (buttons & (MOUSE_BUTTON_LEFT | MOUSE_BUTTON_RIGHT)) != 0;
        if (down) {
            buttonWasDown = true;
        } else if (buttonWasDown) {
            break;
        }
    }
}

int gameMoviePlay(int movie, int flags)
{
    if (movie < 0 || movie >= GAME_MOVIE_COUNT) {
        debugPrint("\ngmovie_play() - Error: no movie %d\n", movie);
        return -1;
    }

    // Set before the file search, so each return from here on has to clear it again.
    gGameMovieIsPlaying = true;
    debugPrint("\nPlaying movie: %s\n", gMovieFileNames[movie]);

    char path[COMPAT_MAX_PATH];
    if (!gameMovieFindFile(movie, path)) {
        debugPrint("\ngmovie_play() - Error: Unable to open %s\n", gMovieFileNames[movie]);
        gGameMovieIsPlaying = false;
        return -1;
    }

    if ((flags & GAME_MOVIE_FADE_IN) != 0) {
        paletteFadeTo(gPaletteBlack);
        gGameMovieFaded = true;
    }

    // Centres the window: an 800 by 600 screen puts it at (80, 60), a 640 by 480 screen at (0, 0).
    int window = windowCreate((screenGetWidth() - GAME_MOVIE_WIDTH) / 2,
        (screenGetHeight() - GAME_MOVIE_HEIGHT) / 2, GAME_MOVIE_WIDTH, GAME_MOVIE_HEIGHT, 0,
        WINDOW_MODAL);
    // A fade made above is not undone on this path. gGameMovieFaded stays set, and
    // gameMovieFadeOut can still restore the palette.
    if (window == -1) {
        gGameMovieIsPlaying = false;
        return -1;
    }

    if ((flags & GAME_MOVIE_STOP_MUSIC) != 0) {
        backgroundSoundDelete();
    } else if ((flags & GAME_MOVIE_PAUSE_MUSIC) != 0) {
        backgroundSoundPause();
    }
    windowRefresh(window);

    bool subtitles = gameMovieSetUpSubtitles(movie);
    int oldFont = 0;
    int oldTextColor = 0;
    // The helper has set only the movie flags and the palette. The text colour and font are
    // changed here, once the old ones are saved for the end of the movie.
    if (subtitles) {
        oldTextColor = windowGetTextColor();
        oldFont = windowGetFont();
        windowSetTextColor(1.0f, 1.0f, 1.0f);
        windowSetFont(GAME_MOVIE_SUBTITLE_FONT);
    }

    // A hidden cursor is shown before the drain and hidden again after it, so the show and hide
    // calls stay paired. The old state decides at the end whether the cursor comes back.
    bool cursorWasHidden = cursorIsHidden();
    if (cursorWasHidden) {
        gameMouseSetCursor(GAME_MOUSE_CURSOR_NONE);
        mouseShowCursor();
    }
    gameMovieDrainMouseEvents();
    mouseHideCursor();
    colorCycleDisable();

    movieEffectsLoad(path);
    _zero_vid_mem();
    _movieRun(window, path);

    gameMovieRunInputLoop();
    // Keys typed with the one that ended the movie go with it, not to what follows; a key held
    // past the end does not repeat into it either.
    keyboardReset();
    inputEventQueueReset();

    _movieStop();
    _moviefx_stop();
    _movieUpdate();
    // Black at once, so that taking down the window and redrawing the others does not show in the
    // movie's colours.
    paletteSetEntries(gPaletteBlack);
    // Marked even when the player cut the movie short; only a failure before playing leaves the
    // mark as it was.
    gGameMoviesSeen[movie] = 1;
    colorCycleEnable();
    gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW);
    if (!cursorWasHidden) {
        mouseShowCursor();
    }

    if (subtitles) {
        colorPaletteLoad("color.pal");
        windowSetFont(oldFont);
        // Color2RGB packs five bits for each part, red highest. A value of 0x7C00 gives 31, 0 and
        // 0, which become 1.0, 0.0 and 0.0 for windowSetTextColor.
        int rgb = Color2RGB(oldTextColor);
        windowSetTextColor(
            ((rgb >> 10) & 0x1F) / 31.0f, ((rgb >> 5) & 0x1F) / 31.0f, (rgb & 0x1F) / 31.0f);
    }

    windowDestroy(window);
    windowRefreshAll(&_scr_size);

    if ((flags & GAME_MOVIE_PAUSE_MUSIC) != 0) {
        backgroundSoundResume();
    }

    if ((flags & GAME_MOVIE_FADE_OUT) != 0) {
        // With subtitles the game palette was already loaded above, when the text settings were
        // put back.
        if (!subtitles) {
            colorPaletteLoad("color.pal");
        }
        paletteFadeTo(_cmap);
        gGameMovieFaded = false;
    }

    gGameMovieIsPlaying = false;
    return 0;
}

// Does nothing unless a movie faded the screen to black and has not faded it back, so calling it
// after any movie, or twice, is harmless.
void gameMovieFadeOut()
{
    if (gGameMovieFaded) {
        paletteFadeTo(_cmap);
        gGameMovieFaded = false;
    }
}

// Only the value 1 counts as seen, since loaded bytes are taken from the save as they are.
bool gameMovieIsSeen(int movie)
{
    return movie >= 0 && movie < GAME_MOVIE_COUNT && gGameMoviesSeen[movie] == 1;
}

bool gameMovieIsPlaying()
{
    return gGameMovieIsPlaying;
}

void gameMovieSetMouseButtonsProc(GameMovieMouseButtonsProc *proc)
{
    gGameMovieMouseButtonsProc = proc;
}
