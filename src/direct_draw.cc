/*
 * Creates and frees the screen surface and converts between the 6-bit palette components of its
 * callers and the 8-bit ones SDL keeps. Creating the surface again saves the old colours in
 * gSavedPalette and puts them back through the setter that callers use. A palette change marks the
 * whole screen as changed, because the pixels keep their indices while their colours differ.
 */
#include "direct_draw.h"

#include <string.h>

#include <SDL.h>

#include "video.h"

static constexpr int PALETTE_ENTRY_COUNT = 256;

// 6-bit components; carries the palette across a re-creation of the screen surface.
static unsigned char gSavedPalette[PALETTE_ENTRY_COUNT * 3];

static void directDrawSavePalette()
{
    SDL_Palette *palette = gSdlSurface->format->palette;
    for (int index = 0; index < palette->ncolors && index < PALETTE_ENTRY_COUNT; index++) {
        // The shift drops the two low bits: 255 becomes 63, and a 252 made by the setter returns
        // as the 63 it came from.
        gSavedPalette[index * 3] = palette->colors[index].r >> 2;
        gSavedPalette[index * 3 + 1] = palette->colors[index].g >> 2;
        gSavedPalette[index * 3 + 2] = palette->colors[index].b >> 2;
    }
}

int directDrawInit(int width, int height, int depth)
{
    bool hadSurface = gSdlSurface != nullptr;
    if (hadSurface) {
        if (gSdlSurface->format->palette != nullptr) {
            // Must run before the free, as the palette goes with the surface.
            directDrawSavePalette();
        }
        SDL_FreeSurface(gSdlSurface);
        gSdlSurface = nullptr;
    }

    gSdlSurface = SDL_CreateRGBSurface(0, width, height, depth, 0, 0, 0, 0);
    if (gSdlSurface == nullptr) {
        return -1;
    }

    SDL_Palette *palette = gSdlSurface->format->palette;
    if (palette == nullptr) {
        return 0;
    }

    // A grey ramp, index 128 showing as grey 128, serves until a palette is set.
    SDL_Color colors[PALETTE_ENTRY_COUNT];
    for (int index = 0; index < PALETTE_ENTRY_COUNT; index++) {
        colors[index].r = (Uint8)index;
        colors[index].g = (Uint8)index;
        colors[index].b = (Uint8)index;
        colors[index].a = 255;
    }
    SDL_SetPaletteColors(palette, colors, 0, PALETTE_ENTRY_COUNT);

    if (hadSurface) {
        directDrawSetPalette(gSavedPalette);
    }

    videoMarkAllChanged();
    return 0;
}

void directDrawFree()
{
    if (gSdlSurface != nullptr) {
        SDL_FreeSurface(gSdlSurface);
        gSdlSurface = nullptr;
    }
}

void directDrawSetPalette(const unsigned char *palette)
{
    directDrawSetPaletteInRange(palette, 0, PALETTE_ENTRY_COUNT);
}

void directDrawSetPaletteInRange(const unsigned char *entries, int start, int count)
{
    if (gSdlSurface == nullptr || gSdlSurface->format->palette == nullptr) {
        return;
    }

    // A range that leaves the palette is cut to it.
    if (start < 0 || start >= PALETTE_ENTRY_COUNT || count <= 0) {
        return;
    }
    // With start 250 and count 10 only 6 entries are set, from the first 6 triples.
    if (count > PALETTE_ENTRY_COUNT - start) {
        count = PALETTE_ENTRY_COUNT - start;
    }

    // 6-bit components times 4: 63 shows as 252.
    SDL_Color colors[PALETTE_ENTRY_COUNT];
    for (int index = 0; index < count; index++) {
        colors[index].r = (Uint8)(entries[index * 3] << 2);
        colors[index].g = (Uint8)(entries[index * 3 + 1] << 2);
        colors[index].b = (Uint8)(entries[index * 3 + 2] << 2);
        colors[index].a = 255;
    }

    SDL_SetPaletteColors(gSdlSurface->format->palette, colors, start, count);
    // Every pixel takes the new colours at the next present.
    videoMarkAllChanged();
}

// The buffer is shared: the next call or a re-creation of the surface overwrites it, so a caller
// who needs the colours longer must copy them.
unsigned char *directDrawGetPalette()
{
    if (gSdlSurface != nullptr && gSdlSurface->format->palette != nullptr) {
        directDrawSavePalette();
    }
    return gSavedPalette;
}
