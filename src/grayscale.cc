/*
 * Maps palette colours to greys by lightness and remaps pixel rectangles in place through that
 * table, which must be filled first.
 */
#include "grayscale.h"

#include "color.h"

unsigned char _GreyTable[256];

void grayscalePaletteUpdate(int first, int last)
{
    if (first < 0 || last > 255 || first > last) {
        return;
    }

    for (int index = first; index <= last; index++) {
        int rgb = Color2RGB(index);
        int r = (rgb >> 10) & 0x1F;
        int g = (rgb >> 5) & 0x1F;
        int b = rgb & 0x1F;
        int high = r > g ? r : g;
        high = high > b ? high : b;
        int low = r < g ? r : g;
        low = low < b ? low : b;

        // Lightness is the mean of the strongest and weakest channel, slightly darkened: white
        // gives 62 * 240 / 510 = 29 of 31, pure red 31 * 240 / 510 = 14.
        int grey = (int)((double)(high + low) * 240.0 / 510.0);
        _GreyTable[index] = _colorTable[(grey << 10) | (grey << 5) | grey];
    }
}

void grayscalePaletteApply(unsigned char *buffer, int width, int height, int pitch)
{
    for (int y = 0; y < height; y++) {
        unsigned char *row = buffer + y * pitch;
        for (int x = 0; x < width; x++) {
            row[x] = _GreyTable[row[x]];
        }
    }
}
