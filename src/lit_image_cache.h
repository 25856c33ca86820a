#pragma once
// Lit copies of art images, kept between refreshes of the map view: lighting a pixel costs a
// table look-up, copying a lit one does not. A copy depends only on the image's pixels, its
// light and the intensity table, and is checked against all three, so a copy served is always
// what lighting the image again would give.
#include <stddef.h>

static constexpr int LIT_IMAGE_KEY_LIGHTS = 10;

enum LitImageKind {
    LIT_IMAGE_DARK,   // the dark rule at one level (light[0])
    LIT_IMAGE_FLOOR,  // a floor lit per pixel from its ten vertex intensities
};

struct LitImageKey {
    const unsigned char *pixels;  // the image, width x height, pitch width
    int width;
    int height;
    int kind;
    int light[LIT_IMAGE_KEY_LIGHTS];  // unused entries 0
};

void litImageCacheReset();  // drops every copy
void litImageCacheExit();   // frees the memory too; safe twice

// Copies are served only between these: the start drops every copy when the intensity table
// changed since the copies were made. Art must not change within a pass.
void litImageCacheBeginPass();
void litImageCacheEndPass();

// The copy for key, width x height, and whether it is new (zeroed, to be filled by the caller
// with the lit pixels, 0 where nothing is drawn). Null outside a pass, or when there is no room.
unsigned char *litImageCacheGet(const LitImageKey &key, bool *fresh);

// The image lit by the dark rule at light (_dark_trans_buf_to_buf); null as above.
const unsigned char *litImageCacheGetDark(
    const unsigned char *pixels, int width, int height, int light);
