#pragma once
// The MVE movie library: reads a movie stream chunk by chunk through its caller's read
// procedure, decodes the 8-bit video into two frame surfaces, keeps the palette, feeds the
// audio into one audio-engine buffer and paces the frames with a microsecond clock.
#include <stddef.h>
#include <stdint.h>

#include <SDL.h>

typedef void *(MovieLibMallocProc)(size_t size);
typedef void(MovieLibFreeProc)(void *ptr);
// True when all length bytes were read.
typedef bool(MovieLibReadProc)(int key, void *buffer, unsigned int length);
// palette: 256 RGB triples with 6-bit components; first and count select the entries.
typedef void(MovieLibPaletteEntriesProc)(unsigned char *palette, int first, int count);
typedef void(MovieShowFrameProc)(SDL_Surface *surface, int width, int height, int sourceX,
    int sourceY, int sourceWidth, int sourceHeight, int destX, int destY);
typedef int(MovieLibRmCallbackProc)();
typedef uint32_t(MovieLibTimeProc)();  // milliseconds

// Results of _MVE_rmPrepMovie and _MVE_rmStepMovie.
static constexpr int MOVIE_LIB_END_OF_STREAM = -1;
static constexpr int MOVIE_LIB_READ_FAILED = -2;
static constexpr int MOVIE_LIB_BAD_HEADER = -8;
static constexpr int MOVIE_LIB_NOT_ACTIVE = -10;

static constexpr int MOVIE_LIB_SOUND_FRAME_POSITIONS = 60;

// Video state shared with the block decoder.
extern int _mveBW;                               // bytes per frame row
extern int _mveBH;                               // frame rows
extern uint8_t gMveLineMultiplier;               // 1 unless the movie asks for more
extern int gMveRowOffsets[256];                  // a signed byte of rows as a byte offset
extern int gMveDirtyX;                           // pixels
extern int gMveDirtyY;                           // rows, with the line multiplier
extern int gMveDirtyWidth;                       // pixels
extern int gMveDirtyHeight;                      // rows, with the line multiplier
extern uint8_t *gMovieDirectDrawSurfaceBuffer1;  // the frame being built, while locked
extern uint8_t *gMovieDirectDrawSurfaceBuffer2;  // the previous frame, while locked
extern SDL_Surface *gMovieSdlSurface1;
extern SDL_Surface *gMovieSdlSurface2;

extern unsigned char _pal_tbl[768];
extern const int16_t gMveAudioDeltas[256];

// Puts every setting back to its start value, releasing a movie and its buffers.
void movieLibReset();

void movieLibSetMemoryProcs(MovieLibMallocProc *mallocProc, MovieLibFreeProc *freeProc);
void movieLibSetReadProc(MovieLibReadProc *readProc);
void movieLibSetPaletteEntriesProc(MovieLibPaletteEntriesProc *proc);
void _MVE_sfCallbacks(MovieShowFrameProc *proc);  // null shows nothing
// For tests and fuzzing: null restores compat_timeGetTime.
void movieLibSetTimeProc(MovieLibTimeProc *proc);

// The seven middle arguments are accepted and ignored.
void _MVE_sfSVGA(
    int width, int height, int a3, int a4, int a5, int a6, int a7, int a8, int skipPaletteBlank);
int movieLibSetShowMode(int mode);   // 3, or 4 for anything else; returns it
void movieLibSetVolume(int volume);  // audio engine scale, 0..128
void movieLibSetPan(int pan);
void _MVE_rmCallbacks(MovieLibRmCallbackProc *proc);
void _MVE_rmFrameCounts(int *frameCountPtr, int *frameDropCountPtr);

// 0, MOVIE_LIB_BAD_HEADER or MOVIE_LIB_READ_FAILED. x or y negative centres the frame.
int _MVE_rmPrepMovie(int key, int x, int y, char track);
// Decodes up to the next shown frame: 0, or one of the negative results above.
int _MVE_rmStepMovie();
void _MVE_rmEndMovie();
void _MVE_ReleaseMem();

// Fills length output bytes from source (advanced by what it consumes, at most *sourceLeft
// bytes; null for silence) in the format of the current audio buffer; DPCM starts from the
// samples at the front of the source when first is set, else from state. Output the source
// cannot cover is silence. Returns the DPCM state (right << 16 | left, or the mono sample).
int _MVE_sndAdd(unsigned char *out, const unsigned char **source, size_t *sourceLeft,
    unsigned int length, int state, bool first);
// The audio format _MVE_sndAdd writes; set by the init-audio opcode.
void movieLibSetSoundFormat(bool sixteenBit, bool stereo, bool compressed);
