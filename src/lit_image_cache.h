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

// Where a row of an image holds pixels that are not transparent: from first up to end; first ==
// end when it holds none. solid: none between them is transparent either.
struct LitImageSpan {
    int first;
    int end;
    bool solid;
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

// The image lit by the dark rule at light (_dark_trans_buf_to_buf); null as above. spans (may be
// null) learns the image's rows, height of them, when a copy is served.
const unsigned char *litImageCacheGetDark(const unsigned char *pixels, int width, int height,
    int light, const LitImageSpan **spans = nullptr);

// What a caller keeps beside an image it draws again and again (a floor at its square): the
// last copy found for it, served again without a look-up while the key is the same and the cache
// has dropped nothing since. Zero-initialised before first use.
struct LitImageSlot {
    LitImageKey key;
    void *source;        // the cache's record of the image
    void *copy;          // and of the copy
    int version;         // of the image's pixels when the copy was found
    unsigned int epoch;  // of the cache; 0 never matches
};

// litImageCacheGet and litImageCacheGetDark through a slot.
unsigned char *litImageCacheGetSlotted(const LitImageKey &key, LitImageSlot *slot, bool *fresh);
const unsigned char *litImageCacheGetDarkSlotted(
    const unsigned char *pixels, int width, int height, int light, LitImageSlot *slot);

// Whether the image the slot last served has no transparent pixel; false for a slot out of date.
bool litImageSlotIsOpaque(const LitImageSlot *slot);
// The rows of the image the slot last served; null for a slot out of date.
const LitImageSpan *litImageSlotSpans(const LitImageSlot *slot);
