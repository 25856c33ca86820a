#pragma once
// Drawing primitives on 8-bit buffers: a buffer is the first pixel of the area plus a pitch in
// bytes. Nothing clips; callers pass areas that lie inside their buffer. Index 0 is transparent.

void bufferDrawLine(unsigned char *buffer, int pitch, int x1, int y1, int x2, int y2, int color);
void bufferDrawRect(
    unsigned char *buffer, int pitch, int left, int top, int right, int bottom, int color);
// Top and left edges light, bottom and right edges shadow.
void bufferDrawRectShadowed(unsigned char *buffer, int pitch, int left, int top, int right,
    int bottom, int lightColor, int shadowColor);
void bufferFill(unsigned char *buffer, int width, int height, int pitch, int color);

// Source and destination must not overlap.
void blitBufferToBuffer(const unsigned char *src, int width, int height, int srcPitch,
    unsigned char *dest, int destPitch);
void blitBufferToBufferTrans(const unsigned char *src, int width, int height, int srcPitch,
    unsigned char *dest, int destPitch);
void srcCopy(unsigned char *dest, int destPitch, const unsigned char *src, int srcPitch, int width,
    int height);
void transSrcCopy(unsigned char *dest, int destPitch, const unsigned char *src, int srcPitch,
    int width, int height);

// Each source pixel fills the block of destination pixels it maps to in 16.16 fixed point;
// shrinking drops the pixels whose block is empty.
void blitBufferToBufferStretch(const unsigned char *src, int srcWidth, int srcHeight, int srcPitch,
    unsigned char *dest, int destWidth, int destHeight, int destPitch);
void blitBufferToBufferStretchTrans(const unsigned char *src, int srcWidth, int srcHeight,
    int srcPitch, unsigned char *dest, int destWidth, int destHeight, int destPitch);

// Needs the intensity tables of the colour component.
void _lighten_buf(unsigned char *buffer, int width, int height, int pitch);
void _swap_color_buf(
    unsigned char *buffer, int width, int height, int pitch, int colorA, int colorB);
// A one-pixel ring around the non-zero shape, never written outside the area.
void bufferOutline(unsigned char *buffer, int width, int height, int pitch, int color);
void _buf_texture(unsigned char *buffer, int width, int height, int pitch, void *texture,
    int textureX, int textureY);
