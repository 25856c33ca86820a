#pragma once
// The game's movie table: playing a movie by number full-screen with its fades, music and
// subtitles, and the movies already seen, which travel with saved games.

struct XFile;

static constexpr int GAME_MOVIE_COUNT = 17;

// gameMoviePlay flags. Stopping the music wins over pausing it; a pause still resumes after.
static constexpr int GAME_MOVIE_FADE_IN = 0x01;   // fade to black before
static constexpr int GAME_MOVIE_FADE_OUT = 0x02;  // fade back in to the game palette after
static constexpr int GAME_MOVIE_STOP_MUSIC = 0x04;
static constexpr int GAME_MOVIE_PAUSE_MUSIC = 0x08;

typedef void(GameMovieMouseButtonsProc)(int *buttons);  // MouseButtons bits

extern unsigned char gGameMoviesSeen[GAME_MOVIE_COUNT];  // 1 = seen; saved as they are

int gameMoviesInit();  // 0
void gameMoviesReset();
int gameMoviesSave(XFile *stream);  // the 17 seen bytes; 0, or -1
int gameMoviesLoad(XFile *stream);  // 0, or -1 with the flags unchanged

// Plays movie 0..16 and marks it seen. 0 after playing; -1 (logged) for a number outside the
// table, a file in neither folder, or a window that cannot be made.
int gameMoviePlay(int movie, int flags);
bool gameMovieIsSeen(int movie);  // false outside 0..16
bool gameMovieIsPlaying();
void gameMovieFadeOut();  // puts back the palette that a movie faded away
// "text\<language>\cuts\" + the path's file name with ".SVE" for its extension; one buffer.
char *gameMovieBuildSubtitlesFilePath(char *movieFilePath);

// The movie table's file names ("*.mve") and subtitle palettes; null outside 0..16.
const char *gameMovieGetFileName(int movie);
const char *gameMovieGetSubtitlePaletteFilePath(int movie);

// For tests: where the movie's input loop reads the raw mouse buttons; null restores the
// mouse device.
void gameMovieSetMouseButtonsProc(GameMovieMouseButtonsProc *proc);
