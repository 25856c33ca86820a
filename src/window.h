#pragma once
// The script layer's managed windows: images shown in the current window, scaled copies,
// nine-cell fills and alpha blits between 8-bit buffers.

static constexpr int ALPHA_BLEND_TABLE_ROWS = 64;      // 6-bit colour components
static constexpr int ALPHA_BLEND_TABLE_COLUMNS = 256;  // mask bytes

// Row c, column a: (c x a) >> 9, a 5-bit component weighted by a / 256.
extern unsigned char _alphaBlendTable[ALPHA_BLEND_TABLE_ROWS][ALPHA_BLEND_TABLE_COLUMNS];

// The current window's pixels (row pitch = its width) and size; null and 0 without one.
unsigned char *_windowGetBuffer();
int _windowWidth();
int _windowHeight();

// Loads the image (remapped, or raw) and fits it to the whole current window; no repaint.
void _displayFile(const char *path);
void _displayFileRaw(const char *path);
void _displayInWindow(const unsigned char *data, int width, int height, int pitch);
// Unscaled copies of the top-left width x height of the image into the current window at (x, y),
// cut to the image and the window. 1, or 0 without a window or when the file does not load.
int _windowDisplay(const char *path, int x, int y, int width, int height);
int _windowDisplayBuf(
    const unsigned char *data, int pitch, int ignored, int x, int y, int width, int height);

// Nearest-pixel scaling in 16.16 fixed point; an empty source or destination draws nothing.
void _drawScaled(unsigned char *dest, int destWidth, int destHeight, int destPitch,
    const unsigned char *src, int srcWidth, int srcHeight, int srcPitch);
void _drawScaledBuf(unsigned char *dest, int destWidth, int destHeight, const unsigned char *src,
    int srcWidth, int srcHeight);
// Tiles the centre of a 3 x 3 cell image over the destination, then its edges and corners.
void _fillBuf3x3(const unsigned char *src, int srcWidth, int srcHeight, unsigned char *dest,
    int destWidth, int destHeight);
// mask: per row, runs of big-endian words until the row's width is covered: 0x8000 | n skips n
// pixels, 0x4000 | n copies n, n blends n by the n mask bytes that follow (padded to even).
// background is packed, width bytes a row.
void _alphaBltBuf(const unsigned char *src, int width, int height, int srcPitch,
    const unsigned char *background, const unsigned char *mask, unsigned char *dest, int destPitch);
