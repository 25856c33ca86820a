#include "video.h"

#include <limits.h>
#include <stdint.h>
#include <string.h>

#include <SDL.h>

#if defined(__GNUC__) && defined(__x86_64__)
#define VIDEO_VECTOR_CONVERSION 1
#include <immintrin.h>
#endif

#include "config.h"
#include "debug.h"
#include "draw.h"
#include "input.h"
#include "interface.h"
#include "window_manager.h"

static constexpr int MIN_SCALED_WIDTH = 640;
static constexpr int MIN_SCALED_HEIGHT = 480;

// Fullscreen at the desktop's resolution; the window flags of an ordinary window that scales
// the screen; a window that shows the screen at its own size.
static constexpr Uint32 VIDEO_FULLSCREEN_FLAGS =
    SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
static constexpr Uint32 VIDEO_WINDOWED_FLAGS = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
static constexpr Uint32 VIDEO_UNSCALED_FLAGS = 0;

SDL_Window *gSdlWindow = nullptr;
SDL_Renderer *gSdlRenderer = nullptr;
SDL_Texture *gSdlTexture = nullptr;
SDL_Surface *gSdlSurface = nullptr;

// The part of the 8-bit screen that the next present converts into the texture.
static SDL_Rect gVideoChanged = { 0, 0, 0, 0 };
// The palette in the texture's pixel format, and what it was made from.
static Uint32 gVideoColors[256];
static Uint32 gVideoColorsFormat = SDL_PIXELFORMAT_UNKNOWN;
static Uint32 gVideoColorsVersion = 0;
// The same, split into the four bytes of a pixel as it lies in memory: the vector conversion
// looks each byte up in its own 256-byte table.
alignas(64) static unsigned char gVideoColorBytes[4][256];
static VideoConversion gVideoFastestConversion = VIDEO_CONVERSION_VBMI;
// The window surface the last frame went to, null for the texture: what it holds is only known
// while the next goes there too, and while the renderer that drew it lives.
static SDL_Surface *gVideoDirectTarget = nullptr;
// The texture lacks frames that went straight to the window, until it is converted whole again.
static bool gVideoTextureBehind = false;

Rect _scr_size;
ScreenBlitFunc *_scr_blit = _VEK95_ShowRect;
ScreenBlitFunc *_mouse_blit = nullptr;
ScreenTransBlitFunc *_mouse_blit_trans = nullptr;
ZeroMemFunc *_zero_mem = nullptr;

VideoModeInitProc *_gfx_init[VIDEO_MODE_COUNT] = {
    _init_mode_320_200,
    _init_mode_640_480,
    _init_mode_640_480_16,
    _init_mode_320_400,
    _init_mode_640_480_16,
    _init_mode_640_400,
    _init_mode_640_480_16,
    _init_mode_800_600,
    _init_mode_640_480_16,
    _init_mode_1024_768,
    _init_mode_640_480_16,
    _init_mode_1280_1024,
};

// Reads "xr_res.ini" over the defaults in width, height, fullscreen and scale, and stores
// the interface-bar settings for the game shell.
static void videoReadResolutionSettings(int *width, int *height, bool *fullscreen, int *scale)
{
    Config config;
    if (!configInit(&config)) {
        return;
    }

    if (configRead(&config, "xr_res.ini", false)) {
        int value;
        // Base 0: decimal, "0x" hexadecimal or leading "0" octal, as the file may hold any.
        // The interface's screens need 640 x 480 at least.
        if (configGetInt(&config, "MAIN", "SCR_WIDTH", &value, 0)) {
            if (value >= MIN_SCALED_WIDTH) {
                *width = value;
            } else {
                debugPrint("\nxr_res.ini: SCR_WIDTH %d is below %d; using %d\n", value,
                    MIN_SCALED_WIDTH, *width);
            }
        }
        if (configGetInt(&config, "MAIN", "SCR_HEIGHT", &value, 0)) {
            if (value >= MIN_SCALED_HEIGHT) {
                *height = value;
            } else {
                debugPrint("\nxr_res.ini: SCR_HEIGHT %d is below %d; using %d\n", value,
                    MIN_SCALED_HEIGHT, *height);
            }
        }
        if (configGetInt(&config, "MAIN", "WINDOWED", &value, 0)) {
            *fullscreen = value == 0;
        }
        if (configGetInt(&config, "MAIN", "SCALE_2X", &value, 0)) {
            // A factor below 2 (SCALE_2X of 0, or negative) scales nothing.
            if (value >= 1 && value < INT_MAX) {
                int factor = value + 1;
                if (*width / factor >= MIN_SCALED_WIDTH && *height / factor >= MIN_SCALED_HEIGHT) {
                    *scale = factor;
                    *width /= factor;
                    *height /= factor;
                }
            }
        }

        if (configGetInt(&config, "IFACE", "IFACE_BAR_MODE", &value, 0)) {
            gInterfaceBarMode = value != 0;
        }
        if (configGetInt(&config, "IFACE", "IFACE_BAR_WIDTH", &value, 0)) {
            gInterfaceBarWidth = value;
        }
        if (configGetInt(&config, "IFACE", "IFACE_BAR_SIDE_ART", &value, 0)) {
            gInterfaceSidePanelsImageId = value;
        }
        if (configGetInt(&config, "IFACE", "IFACE_BAR_SIDES_ORI", &value, 0)) {
            gInterfaceSidePanelsExtendFromScreenEdge = value != 0;
        }
    }

    configFree(&config);
}

// Renderer, texture and RGB surface for the window at the logical size; stops at the first
// failure and leaves the later objects null.
static int videoCreateRenderer(int width, int height)
{
    gSdlRenderer = SDL_CreateRenderer(gSdlWindow, -1, 0);
    if (gSdlRenderer == nullptr) {
        return -1;
    }

    if (SDL_RenderSetLogicalSize(gSdlRenderer, width, height) != 0) {
        return -1;
    }

    gSdlTexture = SDL_CreateTexture(
        gSdlRenderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (gSdlTexture == nullptr) {
        return -1;
    }

    videoMarkAllChanged();
    return 0;
}

int _VEK95_init_mode_ex(int width, int height, int depth)
{
    bool fullscreen = true;
    int scale = 1;
    videoReadResolutionSettings(&width, &height, &fullscreen, &scale);

    if (_VEK95_init_window(width, height, fullscreen, scale) == -1) {
        return -1;
    }

    if (directDrawInit(width, height, depth) == -1) {
        return -1;
    }

    _zero_mem = _VEK95_zero_vid_mem;
    _scr_size.left = 0;
    _scr_size.top = 0;
    _scr_size.right = width - 1;
    _scr_size.bottom = height - 1;
    _mouse_blit_trans = nullptr;
    _scr_blit = _VEK95_ShowRect;
    _mouse_blit = _VEK95_ShowRect;

    return 0;
}

int _init_mode_320_200()
{
    return _VEK95_init_mode_ex(320, 200, 8);
}

int _init_mode_640_480()
{
    return _VEK95_init_mode_ex(640, 480, 8);
}

int _init_mode_640_480_16()
{
    return -1;
}

int _init_mode_320_400()
{
    return _VEK95_init_mode_ex(320, 400, 8);
}

int _init_mode_640_400()
{
    return _VEK95_init_mode_ex(640, 400, 8);
}

int _init_mode_800_600()
{
    return _VEK95_init_mode_ex(800, 600, 8);
}

int _init_mode_1024_768()
{
    return _VEK95_init_mode_ex(1024, 768, 8);
}

int _init_mode_1280_1024()
{
    return _VEK95_init_mode_ex(1280, 1024, 8);
}

int _init_vesa_mode(int width, int height)
{
    return _VEK95_init_mode_ex(width, height, 8);
}

int _VEK95_init_window(int width, int height, bool fullscreen, int scale)
{
    if (gSdlWindow != nullptr) {
        return 0;
    }

    // Only scaling needs OpenGL. A window at the screen's own size gets the same frame from the
    // software renderer with no copy, and starts without a GL context, which costs a few
    // hundred milliseconds and about 90 MB under a software GL. Its window surface must not
    // be a GL texture either. The environment's SDL_RENDER_DRIVER still wins.
    bool scaled = fullscreen || scale != 1;
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, scaled ? "opengl" : "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return -1;
    }

    Uint32 flags = fullscreen ? VIDEO_FULLSCREEN_FLAGS
        : scaled              ? VIDEO_WINDOWED_FLAGS
                              : VIDEO_UNSCALED_FLAGS;
    gSdlWindow = SDL_CreateWindow(gProgramWindowTitle, SDL_WINDOWPOS_UNDEFINED,
        SDL_WINDOWPOS_UNDEFINED, width * scale, height * scale, flags);
    if (gSdlWindow == nullptr) {
        return -1;
    }

    if (videoCreateRenderer(width, height) == -1) {
        destroyRenderer();
        SDL_DestroyWindow(gSdlWindow);
        gSdlWindow = nullptr;
        return -1;
    }

    return 0;
}

void _get_start_mode_() { }

void destroyRenderer()
{
    // SDL may free the window surface, or hand the same one to the next renderer after it drew
    // there: the next frame goes whole wherever it goes.
    gVideoDirectTarget = nullptr;
    videoMarkAllChanged();

    if (gSdlTexture != nullptr) {
        SDL_DestroyTexture(gSdlTexture);
        gSdlTexture = nullptr;
    }

    if (gSdlRenderer != nullptr) {
        SDL_DestroyRenderer(gSdlRenderer);
        gSdlRenderer = nullptr;
    }
}

void handleWindowSizeChanged()
{
    destroyRenderer();

    if (gSdlWindow == nullptr) {
        return;
    }

    // The new texture starts empty: the next present converts the whole screen into it, so
    // that the screen shows as it is rather than black until the next refresh.
    videoCreateRenderer(screenGetWidth(), screenGetHeight());
}

void _VEK95_ShowRect(unsigned char *buffer, int pitch, int bufferHeight, int srcX, int srcY,
    int width, int height, int destX, int destY)
{
    (void)bufferHeight;

    unsigned char *screen = (unsigned char *)gSdlSurface->pixels;
    blitBufferToBuffer(buffer + pitch * srcY + srcX, width, height, pitch,
        screen + gSdlSurface->pitch * destY + destX, gSdlSurface->pitch);
    videoMarkChanged(destX, destY, width, height);
}

void videoMarkChanged(int x, int y, int width, int height)
{
    if (gSdlSurface == nullptr) {
        return;
    }
    SDL_Rect screen = { 0, 0, gSdlSurface->w, gSdlSurface->h };
    SDL_Rect rect = { x, y, width, height };
    SDL_Rect clipped;
    if (!SDL_IntersectRect(&rect, &screen, &clipped)) {
        return;
    }
    if (SDL_RectEmpty(&gVideoChanged)) {
        gVideoChanged = clipped;
    } else {
        SDL_UnionRect(&gVideoChanged, &clipped, &gVideoChanged);
    }
}

void videoMarkAllChanged()
{
    gVideoColorsVersion = 0;
    if (gSdlSurface != nullptr) {
        gVideoChanged = { 0, 0, gSdlSurface->w, gSdlSurface->h };
    }
}

// The palette in the texture's format, made again when either changed; a new table means every
// pixel on screen changes colour.
static void videoUpdateColors(Uint32 format)
{
    SDL_Palette *palette = gSdlSurface->format->palette;
    Uint32 version = palette != nullptr ? palette->version : 1;
    if (format == gVideoColorsFormat && version == gVideoColorsVersion) {
        return;
    }
    SDL_PixelFormat *pixelFormat = SDL_AllocFormat(format);
    if (pixelFormat == nullptr) {
        return;
    }
    for (int index = 0; index < 256; index++) {
        SDL_Color color = { (Uint8)index, (Uint8)index, (Uint8)index, 255 };
        if (palette != nullptr && index < palette->ncolors) {
            color = palette->colors[index];
        }
        Uint32 pixel = SDL_MapRGB(pixelFormat, color.r, color.g, color.b);
        gVideoColors[index] = pixel;
        unsigned char bytes[4];
        memcpy(bytes, &pixel, sizeof(bytes));
        for (int byte = 0; byte < 4; byte++) {
            gVideoColorBytes[byte][index] = bytes[byte];
        }
    }
    SDL_FreeFormat(pixelFormat);
    gVideoColorsFormat = format;
    gVideoColorsVersion = version;
    gVideoChanged = { 0, 0, gSdlSurface->w, gSdlSurface->h };
}

typedef void(VideoConvertRowsFunc)(const unsigned char *source, int sourcePitch,
    unsigned char *destination, int pitch, int width, int rows, const Uint32 *colors);

// Eight pixels a step: one 64-bit load of indices, eight table loads, eight stores.
static void videoConvertRow(const unsigned char *__restrict source, Uint32 *__restrict row,
    int width, const Uint32 *__restrict colors)
{
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        uint64_t indices;
        memcpy(&indices, source + x, sizeof(indices));
        indices = SDL_SwapLE64(indices);
        Uint32 c0 = colors[indices & 0xFF];
        Uint32 c1 = colors[(indices >> 8) & 0xFF];
        Uint32 c2 = colors[(indices >> 16) & 0xFF];
        Uint32 c3 = colors[(indices >> 24) & 0xFF];
        Uint32 c4 = colors[(indices >> 32) & 0xFF];
        Uint32 c5 = colors[(indices >> 40) & 0xFF];
        Uint32 c6 = colors[(indices >> 48) & 0xFF];
        Uint32 c7 = colors[indices >> 56];
        row[x] = c0;
        row[x + 1] = c1;
        row[x + 2] = c2;
        row[x + 3] = c3;
        row[x + 4] = c4;
        row[x + 5] = c5;
        row[x + 6] = c6;
        row[x + 7] = c7;
    }
    for (; x < width; x++) {
        row[x] = colors[source[x]];
    }
}

static void videoConvertRowsPlain(const unsigned char *source, int sourcePitch,
    unsigned char *destination, int pitch, int width, int rows, const Uint32 *colors)
{
    for (int y = 0; y < rows; y++) {
        videoConvertRow(source, (Uint32 *)destination, width, colors);
        source += sourcePitch;
        destination += pitch;
    }
}

#ifdef VIDEO_VECTOR_CONVERSION
// Four 128-bit lanes of two vectors. The masked form with every lane kept: the plain one trips
// an uninitialised-value warning inside GCC 12's own header.
#define videoLanes(a, b, order) _mm512_maskz_shuffle_i64x2((__mmask8)0xFF, a, b, order)

// 64 pixels a step: each byte of the pixel is two 128-entry byte permutes picked by the index's
// top bit; the four byte planes are then interleaved into pixels. The unpacks work inside
// 128-bit lanes, so the lanes are put back in order before the stores.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) static void videoConvertRowsVector(
    const unsigned char *source, int sourcePitch, unsigned char *destination, int pitch, int width,
    int rows, const Uint32 *colors)
{
    __m512i tables[4][4];
    for (int byte = 0; byte < 4; byte++) {
        for (int part = 0; part < 4; part++) {
            tables[byte][part] = _mm512_load_si512(gVideoColorBytes[byte] + 64 * part);
        }
    }
    const int vectorWidth = width & ~63;
    for (int y = 0; y < rows; y++) {
        const unsigned char *from = source + (ptrdiff_t)y * sourcePitch;
        Uint32 *to = (Uint32 *)(destination + (ptrdiff_t)y * pitch);
        for (int x = 0; x < vectorWidth; x += 64) {
            __m512i indices = _mm512_loadu_si512(from + x);
            __mmask64 upper = _mm512_movepi8_mask(indices);
            __m512i planes[4];
            for (int byte = 0; byte < 4; byte++) {
                __m512i low = _mm512_permutex2var_epi8(tables[byte][0], indices, tables[byte][1]);
                __m512i high = _mm512_permutex2var_epi8(tables[byte][2], indices, tables[byte][3]);
                planes[byte] = _mm512_mask_blend_epi8(upper, low, high);
            }
            __m512i low01 = _mm512_unpacklo_epi8(planes[0], planes[1]);
            __m512i high01 = _mm512_unpackhi_epi8(planes[0], planes[1]);
            __m512i low23 = _mm512_unpacklo_epi8(planes[2], planes[3]);
            __m512i high23 = _mm512_unpackhi_epi8(planes[2], planes[3]);
            // Lane l of quarter q holds pixels 16l + 4q .. 16l + 4q + 3.
            __m512i q0 = _mm512_unpacklo_epi16(low01, low23);
            __m512i q1 = _mm512_unpackhi_epi16(low01, low23);
            __m512i q2 = _mm512_unpacklo_epi16(high01, high23);
            __m512i q3 = _mm512_unpackhi_epi16(high01, high23);
            __m512i lanes01of01 = videoLanes(q0, q1, 0x44);
            __m512i lanes01of23 = videoLanes(q2, q3, 0x44);
            __m512i lanes23of01 = videoLanes(q0, q1, 0xEE);
            __m512i lanes23of23 = videoLanes(q2, q3, 0xEE);
            _mm512_storeu_si512(to + x, videoLanes(lanes01of01, lanes01of23, 0x88));
            _mm512_storeu_si512(to + x + 16, videoLanes(lanes01of01, lanes01of23, 0xDD));
            _mm512_storeu_si512(to + x + 32, videoLanes(lanes23of01, lanes23of23, 0x88));
            _mm512_storeu_si512(to + x + 48, videoLanes(lanes23of01, lanes23of23, 0xDD));
        }
        for (int x = vectorWidth; x < width; x++) {
            to[x] = colors[from[x]];
        }
    }
}

// 32 pixels a step: the indices widened to 32 bits gather their colours from the table.
__attribute__((target("avx2"))) static void videoConvertRowsGather(const unsigned char *source,
    int sourcePitch, unsigned char *destination, int pitch, int width, int rows,
    const Uint32 *colors)
{
    const int *table = (const int *)colors;
    const int vectorWidth = width & ~31;
    for (int y = 0; y < rows; y++) {
        const unsigned char *from = source + (ptrdiff_t)y * sourcePitch;
        Uint32 *to = (Uint32 *)(destination + (ptrdiff_t)y * pitch);
        for (int x = 0; x < vectorWidth; x += 32) {
            __m128i low = _mm_loadu_si128((const __m128i *)(from + x));
            __m128i high = _mm_loadu_si128((const __m128i *)(from + x + 16));
            __m128i quarters[4] = { low, _mm_srli_si128(low, 8), high, _mm_srli_si128(high, 8) };
            for (int quarter = 0; quarter < 4; quarter++) {
                __m256i indices = _mm256_cvtepu8_epi32(quarters[quarter]);
                _mm256_storeu_si256(
                    (__m256i *)(to + x + 8 * quarter), _mm256_i32gather_epi32(table, indices, 4));
            }
        }
        for (int x = vectorWidth; x < width; x++) {
            to[x] = colors[from[x]];
        }
    }
}

static bool videoConversionSupported(VideoConversion conversion)
{
    switch (conversion) {
        case VIDEO_CONVERSION_VBMI:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
                && __builtin_cpu_supports("avx512vbmi");
        case VIDEO_CONVERSION_AVX2:
            return __builtin_cpu_supports("avx2");
        default:
            return true;
    }
}

static VideoConvertRowsFunc *const gVideoConversions[VIDEO_CONVERSION_COUNT] = {
    videoConvertRowsVector,
    videoConvertRowsGather,
    videoConvertRowsPlain,
};
#else
static bool videoConversionSupported(VideoConversion conversion)
{
    return conversion == VIDEO_CONVERSION_PLAIN;
}

static VideoConvertRowsFunc *const gVideoConversions[VIDEO_CONVERSION_COUNT] = {
    videoConvertRowsPlain,
    videoConvertRowsPlain,
    videoConvertRowsPlain,
};
#endif

// The fastest conversion that the processor runs and the limit allows.
static VideoConversion videoConversionInUse()
{
    VideoConversion chosen = gVideoFastestConversion;
    while (chosen < VIDEO_CONVERSION_PLAIN && !videoConversionSupported(chosen)) {
        chosen = (VideoConversion)(chosen + 1);
    }
    return chosen;
}

VideoConversion videoLimitConversion(VideoConversion fastest)
{
    gVideoFastestConversion =
        fastest >= 0 && fastest < VIDEO_CONVERSION_COUNT ? fastest : VIDEO_CONVERSION_PLAIN;
    return videoConversionInUse();
}

const char *videoConversionName(VideoConversion conversion)
{
    static const char *const NAMES[VIDEO_CONVERSION_COUNT] = { "avx512vbmi", "avx2", "plain" };
    return conversion >= 0 && conversion < VIDEO_CONVERSION_COUNT ? NAMES[conversion] : "";
}

// The window surface an unscaled window's software renderer draws into, which it shows as it
// is: the frame is converted straight into it, saving the renderer's copy of the whole frame
// from the texture. Null where the present must go through the texture.
static SDL_Surface *videoDirectSurface()
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(gSdlRenderer, &info) != 0
        || (info.flags & SDL_RENDERER_SOFTWARE) == 0) {
        return nullptr;
    }
    SDL_Window *window = SDL_RenderGetWindow(gSdlRenderer);
    SDL_Surface *surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
    if (surface == nullptr || surface->format->BytesPerPixel != 4 || surface->w != gSdlSurface->w
        || surface->h != gSdlSurface->h) {
        return nullptr;
    }
    return surface;
}

// One pass from the 8-bit screen into the window surface or the locked texture, over the changed
// part only.
static void videoConvertChanged(SDL_Surface *direct)
{
    if (direct != gVideoDirectTarget) {
        gVideoDirectTarget = direct;
        videoMarkAllChanged();
    }
    Uint32 format;
    if (direct != nullptr) {
        format = direct->format->format;
    } else {
        int width;
        int height;
        if (SDL_QueryTexture(gSdlTexture, &format, nullptr, &width, &height) != 0
            || SDL_BYTESPERPIXEL(format) != 4 || width != gSdlSurface->w
            || height != gSdlSurface->h) {
            return;
        }
    }
    videoUpdateColors(format);
    if (SDL_RectEmpty(&gVideoChanged)) {
        return;
    }

    void *pixels;
    int pitch;
    if (direct != nullptr) {
        if (SDL_MUSTLOCK(direct) && SDL_LockSurface(direct) != 0) {
            return;
        }
        pitch = direct->pitch;
        pixels = (unsigned char *)direct->pixels + gVideoChanged.y * pitch + gVideoChanged.x * 4;
    } else if (SDL_LockTexture(gSdlTexture, &gVideoChanged, &pixels, &pitch) != 0) {
        return;
    }
    // The conversion gets everything it reads as arguments: a store through the texture could
    // otherwise alias the globals and force a reload per pixel.
    const int sourcePitch = gSdlSurface->pitch;
    const unsigned char *source = (const unsigned char *)gSdlSurface->pixels
        + gVideoChanged.y * sourcePitch + gVideoChanged.x;
    gVideoConversions[videoConversionInUse()](source, sourcePitch, (unsigned char *)pixels, pitch,
        gVideoChanged.w, gVideoChanged.h, gVideoColors);
    if (direct == nullptr) {
        SDL_UnlockTexture(gSdlTexture);
        // The first conversion after a switch to the texture is a whole one.
        gVideoTextureBehind = false;
    } else {
        if (SDL_MUSTLOCK(direct)) {
            SDL_UnlockSurface(direct);
        }
        gVideoTextureBehind = true;
    }
    gVideoChanged = { 0, 0, 0, 0 };
}

// The copy covers the whole target unless the logical size leaves bars around it.
static bool videoCopyCoversTarget()
{
    int outputWidth;
    int outputHeight;
    int logicalWidth;
    int logicalHeight;
    if (SDL_GetRendererOutputSize(gSdlRenderer, &outputWidth, &outputHeight) != 0) {
        return false;
    }
    SDL_RenderGetLogicalSize(gSdlRenderer, &logicalWidth, &logicalHeight);
    if (logicalWidth == 0 || logicalHeight == 0) {
        return true;
    }
    return (int64_t)outputWidth * logicalHeight == (int64_t)outputHeight * logicalWidth;
}

void renderPresent()
{
    // A failed rebuild after a resize leaves nothing to show.
    if (gSdlRenderer == nullptr || gSdlTexture == nullptr || gSdlSurface == nullptr) {
        return;
    }

    SDL_Surface *direct = videoDirectSurface();
    videoConvertChanged(direct);
    if (direct != nullptr) {
        // What the software renderer's present does with the surface.
        SDL_UpdateWindowSurface(SDL_RenderGetWindow(gSdlRenderer));
        return;
    }
    // A texture that cannot take the frame yet would show an older one: the window keeps its own.
    if (gVideoTextureBehind) {
        return;
    }
    if (!videoCopyCoversTarget()) {
        SDL_RenderClear(gSdlRenderer);
    }
    SDL_RenderCopy(gSdlRenderer, gSdlTexture, nullptr, nullptr);
    SDL_RenderPresent(gSdlRenderer);
}

void _VEK95_zero_vid_mem()
{
    if (!gProgramIsActive || gSdlSurface == nullptr) {
        return;
    }

    unsigned char *row = (unsigned char *)gSdlSurface->pixels;
    for (int y = 0; y < gSdlSurface->h; y++) {
        memset(row, 0, gSdlSurface->w);
        row += gSdlSurface->pitch;
    }
    videoMarkChanged(0, 0, gSdlSurface->w, gSdlSurface->h);
}

void _zero_vid_mem()
{
    if (_zero_mem != nullptr) {
        _zero_mem();
    }
}

int screenGetWidth()
{
    return _scr_size.right - _scr_size.left + 1;
}

int screenGetHeight()
{
    return _scr_size.bottom - _scr_size.top + 1;
}

int screenGetVisibleHeight()
{
    int height = screenGetHeight();
    return gInterfaceBarMode ? height : height - 100;
}
