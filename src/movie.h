#pragma once
// Plays one MVE movie at a time into a window: straight onto the screen or through the window's
// buffer (optionally stretched 3:4), with subtitles, palette hooks and the movie volume.
#include "geometry.h"

struct XFile;

// gMovieFlags bits.
static constexpr int MOVIE_FLAG_ERROR = 0x01;
static constexpr int MOVIE_FLAG_STOP = 0x02;
static constexpr int MOVIE_FLAG_DIRECT = 0x04;
static constexpr int MOVIE_FLAG_CENTERED = 0x08;
static constexpr int MOVIE_FLAG_SUBTITLES = 0x10;

// movieSetFlags bits.
static constexpr int MOVIE_EXTENDED_FLAG_SCALED = 0x01;
static constexpr int MOVIE_EXTENDED_FLAG_DIRECT = 0x02;
static constexpr int MOVIE_EXTENDED_FLAG_DIRECT_CENTERED = 0x04;
static constexpr int MOVIE_EXTENDED_FLAG_SUBTITLES = 0x08;

// palette points at the first entry; first and last are inclusive.
typedef void(MovieSetPaletteEntriesProc)(const unsigned char *palette, int first, int last);
typedef void(MovieSetPaletteProc)(int frame);
typedef char *(MovieBuildSubtitleFilePathProc)(char *movieFilePath);
typedef void(MoviePreDrawFunc)(int window, Rect *rect);
typedef int(MovieFailedOpenFunc)(char *path);  // non-zero: try again
typedef void(MovieStartFunc)(int window);
typedef void(MovieEndFunc)(int window, int x, int y, int width, int height);
typedef void(MovieFrameGrabProc)(unsigned char *pixels, int width, int height, int pitch);
typedef void(MovieCaptureFrameProc)(unsigned char *pixels, int width, int height, int pitch, int x,
    int y, int shownWidth, int shownHeight);

// One subtitle, shown from the step whose frame counter reaches num.
struct MovieSubtitleListNode {
    int num;
    char *text;
    MovieSubtitleListNode *next;
};

extern int gMovieFlags;

void movieInit();
void movieExit();  // ends a running movie

int movieSetFlags(int flags);  // 0
// 0 when started; 1 when a movie already runs or the file does not open.
int _movieRun(int window, char *filePath);
int _movieRunRect(int window, char *filePath, int x, int y, int width, int height);
void _movieUpdate();  // one frame step
void _movieStop();    // seen at the next step
int _moviePlaying();
// Steps taken since start-up: a loop waiting for a movie sees whether anything stepped it.
unsigned int movieStepCount();
void movieSetVolume(int volume);  // 0..32767

// The subtitles of an open subtitle file ("frame:text" lines) in file order; lines without a colon
// are logged and skipped, lines are cut at 259 characters and frame numbers clamped to int.
// *lineCount gets the number of non-empty lines. Free the list with movieFreeSubtitleList.
MovieSubtitleListNode *movieParseSubtitles(XFile *stream, int *lineCount);
void movieFreeSubtitleList(MovieSubtitleListNode *head);

void _movieSetPaletteFunc(MovieSetPaletteEntriesProc *proc);  // null: the system palette
void movieSetPaletteProc(MovieSetPaletteProc *proc);
void movieSetBuildSubtitleFilePathProc(MovieBuildSubtitleFilePathProc *proc);
void _movieSetPreDrawFunc(MoviePreDrawFunc *func);
void _movieSetFailedOpenFunc(MovieFailedOpenFunc *func);
void _movieSetFunc(MovieStartFunc *startFunc, MovieEndFunc *endFunc);
void _movieSetFrameGrabFunc(MovieFrameGrabProc *func);
void _movieSetCaptureFrameFunc(MovieCaptureFrameProc *func);
