/*
 * Plays one movie at a time in a window, driven by repeated calls to _movieUpdate. Flags are set
 * first, then _movieRun or _movieRunRect fixes the target rectangle and _movieStart opens the
 * stream and prepares the library. Each update steps the library, which hands the frame to the
 * direct callback (straight to the screen surface) or the buffered one (through a blitter into the
 * window's buffer), and then subtitles and the palette hook follow. Playback state is shared in
 * file statics that movieCleanup resets, so flags must be set again before the next movie, while
 * installed hooks stay.
 */
#include "movie.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <SDL.h>

#include "color.h"
#include "db.h"
#include "debug.h"
#include "font_manager.h"
#include "managed_window.h"
#include "memory.h"
#include "movie_lib.h"
#include "pointer_registry.h"
#include "sound.h"
#include "video.h"
#include "window.h"
#include "window_manager.h"

// Returns nonzero when the frame reached the window's buffer; on 0 the caller skips both the
// pre-draw hook and the refresh.
typedef int(MovieBlitFunc)(int window, unsigned char *data, int width, int height, int pitch);

static int _blitNormal(int window, unsigned char *data, int width, int height, int pitch);
static int _movieScaleWindow(int window, unsigned char *data, int width, int height, int pitch);
static int _movieScaleSubRect(int window, unsigned char *data, int width, int height, int pitch);

// Mixes mode bits chosen before the start with the stop and error bits raised during playback;
// movieCleanup clears them together.
int gMovieFlags = 0;
static bool _movieScaleFlag = false;
static unsigned char _movieSubRectFlag = 0;
static unsigned char _movieAlphaFlag = 0;
// Target rectangle relative to the window. The blitters do not clip against the window themselves,
// so whoever sets it must keep it inside.
static int _movieX = 0;
static int _movieY = 0;
static int _movieW = 0;
static int _movieH = 0;
static Rect _movieRect = { 0, 0, 0, 0 };
static int gMovieWindow = -1;
// Screen position of the window, read once when a direct movie starts; moving the window later
// does not move the picture.
static Rect gMovieWindowRect = { 0, 0, 0, 0 };
static XFile *gMovieFileStream = nullptr;
// Integer that stands for the stream in the library's read callback, which passes an int and not a
// pointer.
static int gMovieFileStreamPointerKey = 0;
static int _running = 0;
static unsigned int gMovieSteps;
// Top, relative to the window, and height of the last picture; movieShowSubtitles places its text
// below them.
static int _lastMovieY = 0;
static int _lastMovieH = 0;
static MovieSubtitleListNode *gMovieSubtitleHead = nullptr;
static int _subtitleW = 0;
static int _subtitleH = 0;
static MovieSetPaletteEntriesProc *gMovieSetPaletteEntriesProc = _setSystemPaletteEntries;
static MovieSetPaletteProc *gMoviePaletteProc = nullptr;
static MovieBuildSubtitleFilePathProc *gMovieBuildSubtitleFilePathProc = nullptr;
static MoviePreDrawFunc *gMoviePreDrawFunc = nullptr;
static MovieFailedOpenFunc *gMovieFailedOpenFunc = nullptr;
static MovieStartFunc *gMovieStartFunc = nullptr;
static MovieEndFunc *gMovieEndFunc = nullptr;
static MovieFrameGrabProc *gMovieFrameGrabProc = nullptr;
static MovieCaptureFrameProc *gMovieCaptureFrameProc = nullptr;
// The alpha entries stay empty: nothing enables the alpha mode.
static MovieBlitFunc *gMovieBlitFuncs[8] = { _blitNormal, _blitNormal, _movieScaleWindow,
    _movieScaleSubRect, nullptr, nullptr, nullptr, nullptr };

static void *movieMallocImpl(size_t size)
{
    return internal_malloc_safe(size, __FILE__, __LINE__);
}

static void movieFreeImpl(void *ptr)
{
    if (ptr == nullptr) {
        return;
    }
    internal_free_safe(ptr, __FILE__, __LINE__);
}

// A short read counts as failure: the library gets true only when the full length arrived.
static bool movieReadImpl(int key, void *buffer, unsigned int length)
{
    XFile *stream = (XFile *)intToPtr(key);
    if (stream == nullptr) {
        return false;
    }
    return fileRead(buffer, 1, length, stream) == length;
}

// The palette pointer addresses entry 0, three bytes per entry, and the hook takes an inclusive
// last index. With first 16 and count 32 it receives palette + 48 and the range 16 to 47.
static void movieSetPaletteEntriesImpl(unsigned char *palette, int first, int count)
{
    if (count > 0 && gMovieSetPaletteEntriesProc != nullptr) {
        gMovieSetPaletteEntriesProc(palette + 3 * first, first, first + count - 1);
    }
}

static int _noop()
{
    return 0;
}

// The window's buffer and size, or false when the window is gone.
static bool movieWindowBuffer(int window, unsigned char **buffer, int *width, int *height)
{
    *buffer = windowGetBuffer(window);
    *width = windowGetWidth(window);
    *height = windowGetHeight(window);
    return *buffer != nullptr && *width > 0 && *height > 0;
}

// Stretches the frame to the target rectangle, which is the whole window after _movieRun. With a
// 640 pixel wide window and a target at (40, 20), writing starts at byte 20 * 640 + 40 = 12840.
static int _blitNormal(int window, unsigned char *data, int width, int height, int pitch)
{
    unsigned char *buffer;
    int windowWidth;
    int windowHeight;
    if (!movieWindowBuffer(window, &buffer, &windowWidth, &windowHeight)) {
        return 0;
    }
    _drawScaled(buffer + _movieY * windowWidth + _movieX, _movieW, _movieH, windowWidth, data,
        width, height, pitch);
    return 1;
}

// Widens each row by 4/3, turning three source pixels into four. Groups overlap by one pixel: the
// first reads 0 to 3, the second 3 to 6.
static int _movieScaleWindow(int window, unsigned char *data, int width, int height, int pitch)
{
    unsigned char *buffer;
    int windowWidth;
    int windowHeight;
    if (!movieWindowBuffer(window, &buffer, &windowWidth, &windowHeight)) {
        return 0;
    }
    // Only an exact 3/4 width fits the grouping: a 640 pixel window needs a 480 pixel frame.
    // Otherwise the error bit makes the next _movieUpdate end the movie.
    if (width != windowWidth * 3 / 4) {
        gMovieFlags |= MOVIE_FLAG_ERROR;
        return 0;
    }
    int rows = height < windowHeight ? height : windowHeight;
    for (int y = 0; y < rows; y++) {
        const unsigned char *src = data + y * pitch;
        unsigned char *dest = buffer + y * windowWidth;
        for (int group = 0; group < windowWidth / 4; group++) {
            // The last group's fourth pixel would lie past the row: repeat the row's last one.
            int base = group * 3;
            for (int index = 0; index < 4; index++) {
                // In a 480 pixel row the last group starts at 477, so its fourth read would be 480
                // and is held at 479.
                int sx = base + index;
                *dest++ = src[sx < width ? sx : width - 1];
            }
        }
    }
    return 1;
}

// Widens by 4/3 inside the target rectangle by doubling every third pixel, and leaves the columns
// right of the result untouched.
static int _movieScaleSubRect(int window, unsigned char *data, int width, int height, int pitch)
{
    unsigned char *buffer;
    int windowWidth;
    int windowHeight;
    if (!movieWindowBuffer(window, &buffer, &windowWidth, &windowHeight)) {
        return 0;
    }
    // This bound equals the number of pixels written per row, so a row cannot run past the
    // rectangle. A 320 pixel frame needs 426: 106 groups give 424, and the two leftover pixels are
    // copied singly.
    if (_movieW < (4 * width) / 3) {
        gMovieFlags |= MOVIE_FLAG_ERROR;
        return 0;
    }
    int rows = height < _movieH ? height : _movieH;
    for (int y = 0; y < rows; y++) {
        const unsigned char *src = data + y * pitch;
        unsigned char *dest = buffer + (_movieY + y) * windowWidth + _movieX;
        int x = 0;
        for (; x + 3 <= width; x += 3) {
            *dest++ = src[x];
            *dest++ = src[x + 1];
            *dest++ = src[x + 2];
            *dest++ = src[x + 2];
        }
        for (; x < width; x++) {
            *dest++ = src[x];
        }
    }
    return 1;
}

// Library callback for direct mode: puts the frame on the screen surface without using the
// window's buffer. The position comes from the movie's own settings, not from the library's
// destination arguments.
static void movieDirectImpl(SDL_Surface *surface, int srcWidth, int srcHeight, int srcX, int srcY,
    int destWidth, int destHeight, int destX, int destY)
{
    (void)destX;
    (void)destY;
    if (gSdlSurface == nullptr) {
        return;
    }
    // Window rectangles include their right and bottom edges, hence the + 1.
    int windowWidth = gMovieWindowRect.right - gMovieWindowRect.left + 1;
    int windowHeight = gMovieWindowRect.bottom - gMovieWindowRect.top + 1;
    int shownWidth = _movieScaleFlag ? srcWidth * 4 / 3 : destWidth;

    SDL_Rect srcRect = { srcX, srcY, srcWidth, srcHeight };
    SDL_Rect destRect;
    // Centering is within the window: a picture 320 wide in a 640 wide window starts at column
    // 160.
    if ((gMovieFlags & MOVIE_FLAG_CENTERED) != 0) {
        destRect.x = (windowWidth - shownWidth) / 2;
        destRect.y = (windowHeight - destHeight) / 2;
    } else {
        destRect.x = _movieX;
        destRect.y = _movieY;
    }
    // Saved before the window's offset is added, because subtitles are drawn in window
    // coordinates.
    _lastMovieY = destRect.y;
    _lastMovieH = destHeight;
    destRect.x += gMovieWindowRect.left;
    destRect.y += gMovieWindowRect.top;
    destRect.w = shownWidth;
    destRect.h = destHeight;

    // The hook sees the raw 8-bit pixels under the lock and must not keep the pointer. The lock
    // has to be released before the blit below, since SDL does not blit locked surfaces.
    if (gMovieCaptureFrameProc != nullptr && SDL_LockSurface(surface) == 0) {
        gMovieCaptureFrameProc((unsigned char *)surface->pixels, srcWidth, destHeight,
            surface->pitch, destRect.x, destRect.y, shownWidth, destHeight);
        SDL_UnlockSurface(surface);
    }

    // With the screen's own palette on the frame, SDL has no colours to translate between the two
    // surfaces.
    SDL_SetSurfacePalette(surface, gSdlSurface->format->palette);
    // SDL writes the clipped rectangle back into destRect, so the region marked as changed below
    // is the one really drawn.
    SDL_BlitSurface(surface, &srcRect, gSdlSurface, &destRect);
    videoMarkChanged(destRect.x, destRect.y, destRect.w, destRect.h);
    renderPresent();
}

// Library callback for buffered mode: passes the frame to the grab hook if there is one, otherwise
// to the blitter chosen by the mode flags.
static void movieBufferedImpl(SDL_Surface *surface, int srcWidth, int srcHeight, int srcX, int srcY,
    int destWidth, int destHeight, int destX, int destY)
{
    (void)srcWidth;
    (void)srcHeight;
    (void)srcX;
    (void)destX;
    (void)destY;
    if (gMovieWindow == -1) {
        return;
    }
    _lastMovieY = srcY;
    _lastMovieH = destHeight;

    if (SDL_LockSurface(surface) != 0) {
        return;
    }
    unsigned char *pixels = (unsigned char *)surface->pixels;
    // A grab hook replaces drawing altogether: the window is neither written nor refreshed.
    if (gMovieFrameGrabProc != nullptr) {
        gMovieFrameGrabProc(pixels, destWidth, destHeight, surface->pitch);
    } else {
        // The flags form the table index: a scaled movie in a sub-rectangle gives 1 + 2 = 3, which
        // selects _movieScaleSubRect.
        MovieBlitFunc *func =
            gMovieBlitFuncs[_movieSubRectFlag + 2 * _movieScaleFlag + 4 * _movieAlphaFlag];
        if (func != nullptr && func(gMovieWindow, pixels, destWidth, destHeight, surface->pitch)) {
            // Runs when the frame is already in the window's buffer but not yet shown, so the hook
            // can draw over the picture.
            if (gMoviePreDrawFunc != nullptr) {
                gMoviePreDrawFunc(gMovieWindow, &_movieRect);
            }
            windowRefreshRect(gMovieWindow, &_movieRect);
        }
    }
    SDL_UnlockSurface(surface);
}

void movieFreeSubtitleList(MovieSubtitleListNode *head)
{
    while (head != nullptr) {
        // The link must be read before the node that holds it is freed.
        MovieSubtitleListNode *next = head->next;
        internal_free(head->text);
        internal_free(head);
        head = next;
    }
}

static void movieFreeSubtitles()
{
    movieFreeSubtitleList(gMovieSubtitleHead);
    gMovieSubtitleHead = nullptr;
}

// Like atoi for the numbers it can hold; out-of-range numbers stop at the int limits.
static int movieParseFrameNumber(const char *string)
{
    // strtol sets errno on overflow but never clears it. The ERANGE tests matter where long is no
    // wider than int; elsewhere the comparisons with the int limits do the work.
    errno = 0;
    long value = strtol(string, nullptr, 10);
    if (value > INT_MAX || (errno == ERANGE && value > 0)) {
        return INT_MAX;
    }
    if (value < INT_MIN || (errno == ERANGE && value < 0)) {
        return INT_MIN;
    }
    return (int)value;
}

// Reads lines of the form "frame:text" into a list the caller owns and releases with
// movieFreeSubtitleList. File order is kept, not sorted, so the file should list frames in
// ascending order: display stops at the first entry that is not yet due.
MovieSubtitleListNode *movieParseSubtitles(XFile *stream, int *lineCount)
{
    MovieSubtitleListNode *head = nullptr;
    MovieSubtitleListNode *tail = nullptr;
    int lines = 0;
    char string[260];
    while (fileReadString(string, sizeof(string), stream) != nullptr) {
        // The rest of an over-long line is dropped, not read as a line of its own.
        if (strlen(string) == sizeof(string) - 1 && strchr(string, '\n') == nullptr) {
            char rest[260];
            while (fileReadString(rest, sizeof(rest), stream) != nullptr
                && strchr(rest, '\n') == nullptr) { }
        }
        string[strcspn(string, "\n")] = '\0';
        string[strcspn(string, "\r")] = '\0';
        if (string[0] == '\0') {
            continue;
        }
        // Counts each non-empty line, including those rejected below for lack of a colon, so the
        // count can exceed the list's length.
        lines++;

        // Only the first colon separates: "120:Wait: here" becomes frame 120 with the text "Wait:
        // here". A line without digits before the colon gets frame 0 and is due at once.
        char *separator = strchr(string, ':');
        if (separator == nullptr) {
            debugPrint("subtitle: couldn't parse %s\n", string);
            continue;
        }
        *separator = '\0';

        MovieSubtitleListNode *node = (MovieSubtitleListNode *)internal_malloc(sizeof(*node));
        char *text = internal_strdup(separator + 1);
        // Whichever allocation succeeded is released, and the entries read so far are still
        // returned.
        if (node == nullptr || text == nullptr) {
            debugPrint("subtitle: out of memory\n");
            internal_free(node);
            internal_free(text);
            break;
        }
        node->num = movieParseFrameNumber(string);
        node->text = text;
        node->next = nullptr;
        if (tail == nullptr) {
            head = node;
        } else {
            tail->next = node;
        }
        tail = node;
    }
    if (lineCount != nullptr) {
        *lineCount = lines;
    }
    return head;
}

// Needs gMovieWindow to be set already, as the band's width comes from it. A missing file only
// turns subtitles off; the movie still plays.
static void movieLoadSubtitles(char *filePath)
{
    _subtitleW = windowGetWidth(gMovieWindow);
    // Recomputed for each movie because movieShowSubtitles may have shrunk it near the bottom of
    // the screen.
    _subtitleH = fontGetLineHeight() + 4;

    if (gMovieBuildSubtitleFilePathProc != nullptr) {
        filePath = gMovieBuildSubtitleFilePathProc(filePath);
    }

    debugPrint("Opening subtitle file %s\n", filePath);
    XFile *stream = fileOpen(filePath, "r");
    if (stream == nullptr) {
        debugPrint("Couldn't open subtitle file %s\n", filePath);
        gMovieFlags &= ~MOVIE_FLAG_SUBTITLES;
        return;
    }

    int lines = 0;
    movieFreeSubtitles();
    gMovieSubtitleHead = movieParseSubtitles(stream, &lines);
    fileClose(stream);
    debugPrint("Read %d subtitles\n", lines);
}

// Ends playback and returns the state to idle; does nothing when no movie runs, so repeated calls
// are harmless.
static void movieCleanup()
{
    if (!_running) {
        return;
    }

    int frame;
    int dropped;
    // The counts are fetched while the movie is still open in the library.
    _MVE_rmFrameCounts(&frame, &dropped);
    debugPrint("Frames %d, dropped %d\n", frame, dropped);

    // The library must finish before the stream is closed, since its read callback goes through
    // that stream.
    _MVE_rmEndMovie();
    _MVE_ReleaseMem();

    // Called before the state is reset, so the hook gets the real window and rectangle. _running
    // is still set here, so a new movie started from the hook is refused.
    if (gMovieEndFunc != nullptr) {
        gMovieEndFunc(gMovieWindow, _movieX, _movieY, _movieW, _movieH);
    }

    intToPtr(gMovieFileStreamPointerKey, true);
    fileClose(gMovieFileStream);
    gMovieFileStream = nullptr;
    gMovieFileStreamPointerKey = 0;

    movieFreeSubtitles();

    _running = 0;
    _movieSubRectFlag = 0;
    _movieScaleFlag = false;
    _movieAlphaFlag = 0;
    gMovieFlags = 0;
    gMovieWindow = -1;
}

// Installs the allocator, palette and read callbacks the library works through; must run before
// the first movie is started.
void movieInit()
{
    movieLibSetMemoryProcs(movieMallocImpl, movieFreeImpl);
    movieLibSetPaletteEntriesProc(movieSetPaletteEntriesImpl);
    _MVE_sfSVGA(640, 480, 480, 0, 0, 0, 0, 0, 0);
    movieLibSetReadProc(movieReadImpl);
}

void movieExit()
{
    movieCleanup();
}

// Translates the caller's extended flags into internal ones. Centered direct mode takes precedence
// over plain direct mode, and passing 0 selects unscaled buffered playback without subtitles. The
// library's show mode is changed only for direct modes.
int movieSetFlags(int flags)
{
    if ((flags & MOVIE_EXTENDED_FLAG_DIRECT_CENTERED) != 0) {
        gMovieFlags |= MOVIE_FLAG_DIRECT | MOVIE_FLAG_CENTERED;
    } else if ((flags & MOVIE_EXTENDED_FLAG_DIRECT) != 0) {
        gMovieFlags &= ~MOVIE_FLAG_CENTERED;
        gMovieFlags |= MOVIE_FLAG_DIRECT;
    } else {
        gMovieFlags &= ~(MOVIE_FLAG_DIRECT | MOVIE_FLAG_CENTERED);
        _movieScaleFlag = (flags & MOVIE_EXTENDED_FLAG_SCALED) != 0;
    }

    if ((flags & (MOVIE_EXTENDED_FLAG_DIRECT | MOVIE_EXTENDED_FLAG_DIRECT_CENTERED)) != 0) {
        if ((flags & MOVIE_EXTENDED_FLAG_SCALED) != 0) {
            _movieScaleFlag = true;
            movieLibSetShowMode(3);
        } else {
            _movieScaleFlag = false;
            movieLibSetShowMode(4);
        }
    }

    if ((flags & MOVIE_EXTENDED_FLAG_SUBTITLES) != 0) {
        gMovieFlags |= MOVIE_FLAG_SUBTITLES;
    } else {
        gMovieFlags &= ~MOVIE_FLAG_SUBTITLES;
    }
    return 0;
}

// Shared start for both entry points, which must have set the target rectangle first. Returns 0 on
// success and 1 when a movie is already running or the file cannot be opened.
static int _movieStart(int window, char *filePath)
{
    if (_running) {
        return 1;
    }

    XFile *stream = nullptr;
    while (true) {
        stream = fileOpen(filePath, "rb");
        // A nonzero answer from the hook means try again, so the loop runs until the file opens or
        // the hook returns 0.
        if (stream != nullptr || gMovieFailedOpenFunc == nullptr
            || gMovieFailedOpenFunc(filePath) == 0) {
            break;
        }
    }
    if (stream == nullptr) {
        debugPrint("Couldn't find movie file %s\n", filePath);
        return 1;
    }

    gMovieFileStream = stream;
    gMovieFileStreamPointerKey = ptrToInt(stream);
    _running = 1;
    gMovieWindow = window;
    gMovieFlags &= ~MOVIE_FLAG_ERROR;

    if (gMovieStartFunc != nullptr) {
        gMovieStartFunc(window);
    }

    // Follows the start hook and the window assignment, both of which come before the subtitle
    // band is measured.
    if ((gMovieFlags & MOVIE_FLAG_SUBTITLES) != 0) {
        movieLoadSubtitles(filePath);
    }

    if ((gMovieFlags & MOVIE_FLAG_DIRECT) != 0) {
        debugPrint("Direct ");
        windowGetRect(gMovieWindow, &gMovieWindowRect);
        debugPrint("Playing at (%d, %d)  ", _movieX + gMovieWindowRect.left,
            _movieY + gMovieWindowRect.top);
        _MVE_rmCallbacks(_noop);
        _MVE_sfCallbacks(movieDirectImpl);
        _MVE_rmPrepMovie(gMovieFileStreamPointerKey, _movieX + gMovieWindowRect.left,
            _movieY + gMovieWindowRect.top, 0);
    } else {
        debugPrint("Buffered ");
        _MVE_rmCallbacks(_noop);
        _MVE_sfCallbacks(movieBufferedImpl);
        // Positions stay 0 here because the blitters add _movieX and _movieY themselves.
        _MVE_rmPrepMovie(gMovieFileStreamPointerKey, 0, 0, 0);
    }

    debugPrint(_movieScaleFlag ? "scaled\n" : "not scaled\n");

    _movieRect.left = _movieX;
    _movieRect.top = _movieY;
    _movieRect.right = _movieX + _movieW;
    _movieRect.bottom = _movieY + _movieH;
    return 0;
}

int _movieRun(int window, char *filePath)
{
    // Checked before the rectangle is touched: a running movie's callbacks still read these
    // values.
    if (_running) {
        return 1;
    }
    _movieX = 0;
    _movieY = 0;
    _movieW = windowGetWidth(window);
    _movieH = windowGetHeight(window);
    _movieSubRectFlag = 0;
    return _movieStart(window, filePath);
}

// Crops the requested rectangle to the window instead of shifting it: x = -20 with width 200 gives
// _movieX 0 and _movieW 180. A rectangle wholly outside ends up with zero size.
int _movieRunRect(int window, char *filePath, int x, int y, int width, int height)
{
    if (_running) {
        return 1;
    }
    // Frames land in the window's buffer: keep the target rectangle inside it.
    int windowWidth = windowGetWidth(window);
    int windowHeight = windowGetHeight(window);
    if (windowWidth < 0 || windowHeight < 0) {
        windowWidth = 0;
        windowHeight = 0;
    }
    _movieX = x < 0 ? 0 : (x > windowWidth ? windowWidth : x);
    _movieY = y < 0 ? 0 : (y > windowHeight ? windowHeight : y);
    // The sum is formed in 64 bits, as x + width could overflow an int.
    int right = (int)((long long)x + width < windowWidth ? (long long)x + width : windowWidth);
    int bottom = (int)((long long)y + height < windowHeight ? (long long)y + height : windowHeight);
    _movieW = right > _movieX ? right - _movieX : 0;
    _movieH = bottom > _movieY ? bottom - _movieY : 0;
    _movieSubRectFlag = 1;
    return _movieStart(window, filePath);
}

// Draws and consumes the entries that are due by this frame. Comparing with <= keeps an entry from
// being lost when its exact frame number is skipped.
static void movieShowSubtitles(int frame)
{
    if ((gMovieFlags & MOVIE_FLAG_SUBTITLES) == 0 || gMovieSubtitleHead == nullptr) {
        return;
    }

    int lineHeight = fontGetLineHeight();
    // Centers one text line between the picture's bottom and row 480. A picture at 80 with height
    // 320 and a line height of 10 gives 400 + (480 - 320 - 80 - 10) / 2 = 435.
    int top = _lastMovieY + _lastMovieH + (480 - _lastMovieH - _lastMovieY - lineHeight) / 2;
    // Cuts the band at the screen's bottom; if nothing remains, due entries are still freed but
    // not drawn.
    if (top + _subtitleH > _windowGetYres()) {
        _subtitleH = _windowGetYres() - top;
    }

    while (gMovieSubtitleHead != nullptr && gMovieSubtitleHead->num <= frame) {
        if (_subtitleH > 0 && _subtitleW > 0) {
            // Clearing the band first removes the previous text, so when several entries are due
            // at once the last one stays visible.
            windowFill(gMovieWindow, 0, top, _subtitleW, _subtitleH, 0);
            _windowWrapLine(gMovieWindow, gMovieSubtitleHead->text, _subtitleW, _subtitleH, 0, top,
                _colorTable[0x7FFF] | 0x2000000, 2);
            Rect rect = { 0, top, _subtitleW - 1, top + _subtitleH - 1 };
            windowRefreshRect(gMovieWindow, &rect);
        }
        MovieSubtitleListNode *next = gMovieSubtitleHead->next;
        internal_free(gMovieSubtitleHead->text);
        internal_free(gMovieSubtitleHead);
        gMovieSubtitleHead = next;
    }
}

// Advances the movie by one library step; the program must keep calling it for playback to
// proceed.
void _movieUpdate()
{
    if (!_running) {
        return;
    }
    gMovieSteps++;

    // Stop and error bits are acted on here, outside the library's callbacks, so the movie is
    // never torn down in the middle of a step.
    if ((gMovieFlags & (MOVIE_FLAG_STOP | MOVIE_FLAG_ERROR)) != 0) {
        if ((gMovieFlags & MOVIE_FLAG_STOP) != 0) {
            debugPrint("Movie aborted\n");
        }
        if ((gMovieFlags & MOVIE_FLAG_ERROR) != 0) {
            debugPrint("Movie error\n");
        }
        movieCleanup();
        return;
    }

    // A negative result ends playback and releases everything.
    if (_MVE_rmStepMovie() < 0) {
        movieCleanup();
        return;
    }

    int frame;
    int dropped;
    _MVE_rmFrameCounts(&frame, &dropped);
    // Comes after the step because that step updates the picture position the text depends on.
    movieShowSubtitles(frame);

    if (gMoviePaletteProc != nullptr) {
        gMoviePaletteProc(frame);
    }
}

// Only requests the stop: _moviePlaying stays nonzero until the next _movieUpdate cleans up.
// Ignoring the call when idle keeps a stale request from ending the next movie.
void _movieStop()
{
    if (_running) {
        gMovieFlags |= MOVIE_FLAG_STOP;
    }
}

int _moviePlaying()
{
    return _running;
}

// Counts _movieUpdate calls made while a movie was running, across movies; it is not reset at a
// start and wraps to 0 on overflow.
unsigned int movieStepCount()
{
    return gMovieSteps;
}

void movieSetVolume(int volume)
{
    movieLibSetVolume(_soundVolumeHMItoDirectSound(volume));
}

// Null restores the system palette setter.
void _movieSetPaletteFunc(MovieSetPaletteEntriesProc *proc)
{
    gMovieSetPaletteEntriesProc = proc != nullptr ? proc : _setSystemPaletteEntries;
}

// The hook receives the current frame number after each successful step; null removes it.
void movieSetPaletteProc(MovieSetPaletteProc *proc)
{
    gMoviePaletteProc = proc;
}

void movieSetBuildSubtitleFilePathProc(MovieBuildSubtitleFilePathProc *proc)
{
    gMovieBuildSubtitleFilePathProc = proc;
}

void _movieSetPreDrawFunc(MoviePreDrawFunc *func)
{
    gMoviePreDrawFunc = func;
}

// The hook is asked after each failed open and returns nonzero to retry, so it should change
// something or eventually return 0.
void _movieSetFailedOpenFunc(MovieFailedOpenFunc *func)
{
    gMovieFailedOpenFunc = func;
}

// Sets both hooks together, so passing null for one removes it.
void _movieSetFunc(MovieStartFunc *startFunc, MovieEndFunc *endFunc)
{
    gMovieStartFunc = startFunc;
    gMovieEndFunc = endFunc;
}

// Takes effect in buffered mode only, where the hook receives the frames in place of the window.
void _movieSetFrameGrabFunc(MovieFrameGrabProc *func)
{
    gMovieFrameGrabProc = func;
}

// Takes effect in direct mode only, where the frame is still drawn after the hook has seen it.
void _movieSetCaptureFrameFunc(MovieCaptureFrameProc *func)
{
    gMovieCaptureFrameProc = func;
}
