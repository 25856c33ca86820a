#pragma once
// The SDL window and the road from the 8-bit screen to the display: mode set-up from
// "xr_res.ini", the screen blit hooks and the per-frame present.
#include "direct_draw.h"
#include "geometry.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

static constexpr int VIDEO_MODE_COUNT = 12;

// (buffer, buffer pitch, buffer height (unused), source x, source y, width, height,
// screen x, screen y); the rectangle must lie on the screen.
typedef void(ScreenBlitFunc)(unsigned char *buffer, int pitch, int bufferHeight, int srcX, int srcY,
    int width, int height, int destX, int destY);
// The same, skipping source pixels of the transparent colour.
typedef void(ScreenTransBlitFunc)(unsigned char *buffer, int pitch, int bufferHeight, int srcX,
    int srcY, int width, int height, int destX, int destY, unsigned char transparent);
typedef void(ZeroMemFunc)();
typedef int(VideoModeInitProc)();

extern SDL_Window *gSdlWindow;
extern SDL_Renderer *gSdlRenderer;
extern SDL_Texture *gSdlTexture;  // streaming, RGB; the present converts the screen into it
extern SDL_Surface *gSdlSurface;  // the 8-bit screen

extern Rect _scr_size;  // {0, 0, width - 1, height - 1}
extern ScreenBlitFunc *_scr_blit;
extern ScreenBlitFunc *_mouse_blit;
extern ScreenTransBlitFunc *_mouse_blit_trans;
extern ZeroMemFunc *_zero_mem;
extern VideoModeInitProc *_gfx_init[VIDEO_MODE_COUNT];

// Mode set-up; width and height are defaults that "xr_res.ini" may override. 0 or -1.
int _VEK95_init_mode_ex(int width, int height, int depth);
int _init_mode_320_200();
int _init_mode_640_480();
int _init_mode_640_480_16();  // always -1
int _init_mode_320_400();
int _init_mode_640_400();
int _init_mode_800_600();
int _init_mode_1024_768();
int _init_mode_1280_1024();
int _init_vesa_mode(int width, int height);
// Window, renderer and texture only; 0 at once when the window exists.
int _VEK95_init_window(int width, int height, bool fullscreen, int scale);
void _get_start_mode_();
void destroyRenderer();  // the window stays
void handleWindowSizeChanged();

// Per frame.
void _VEK95_ShowRect(unsigned char *buffer, int pitch, int bufferHeight, int srcX, int srcY,
    int width, int height, int destX, int destY);
// Converts what changed on the 8-bit screen since the last present into the texture, in one
// pass, and shows it.
void renderPresent();
// Screen areas that changed other than through the blit hooks (cut to the screen); the whole
// screen after a palette change.
void videoMarkChanged(int x, int y, int width, int height);
void videoMarkAllChanged();

// The present's conversions of 8-bit indices into the texture's pixels, fastest first; each
// runs only where the processor has its instructions.
enum VideoConversion {
    VIDEO_CONVERSION_VBMI,   // 64 pixels a step through AVX-512 byte permutes
    VIDEO_CONVERSION_AVX2,   // 32 pixels a step through AVX2 gathers
    VIDEO_CONVERSION_PLAIN,  // 8 pixels a step
    VIDEO_CONVERSION_COUNT,
};

// Keeps the present to `fastest` or slower conversions (for tests and benchmarks, which compare
// them); the default allows all. Returns the conversion now in use.
VideoConversion videoLimitConversion(VideoConversion fastest);
const char *videoConversionName(VideoConversion conversion);
void _VEK95_zero_vid_mem();
void _zero_vid_mem();

int screenGetWidth();
int screenGetHeight();
int screenGetVisibleHeight();  // less the interface bar's 100 rows unless it overlays the map
