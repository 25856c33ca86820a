#pragma once
// The 256-colour palette, the lookup tables that let drawing code mix colours in 8 bits,
// palette files, gamma and fades of the screen palette.
#include <stddef.h>

#include "memory.h"

static constexpr int COLOR_PALETTE_SIZE = 768;        // 256 RGB triples, 6-bit components
static constexpr int COLOR_TABLE_SIZE = 32768;        // one index per RGB555 value
static constexpr int COLOR_LEVEL_TABLE_SIZE = 65536;  // 256 x 256
static constexpr int COLOR_BLEND_TABLE_SIZE = 4096;   // 16 rows of 256
static constexpr int COLOR_PALETTE_STACK_SIZE = 16;
static constexpr unsigned int COLOR_TABLES_TAG = 0x4E455743;  // stored as "CWEN"

typedef int(ColorPaletteFileOpenProc)(const char *path, int flags);        // handle, or -1
typedef int(ColorPaletteFileReadProc)(int fd, void *buffer, size_t size);  // bytes read
typedef int(ColorPaletteCloseProc)(int fd);
typedef void(ColorTransitionCallback)();

extern unsigned char _cmap[COLOR_PALETTE_SIZE];
extern unsigned char _mappedColor[256];  // 0 for entries the file marked unused
extern unsigned char _colorTable[COLOR_TABLE_SIZE];
extern unsigned char intensityColorTable[256][256];  // [colour][level], level 128 = unchanged
extern unsigned char colorMixAddTable[256][256];
extern unsigned char colorMixMulTable[256][256];
extern unsigned char *_blendTable[256];                // null until asked for
extern unsigned char _systemCmap[COLOR_PALETTE_SIZE];  // on screen, before gamma
extern unsigned char _currentGammaTable[64];
extern double gBrightness;

void colorPaletteSetFileIO(ColorPaletteFileOpenProc *openProc, ColorPaletteFileReadProc *readProc,
    ColorPaletteCloseProc *closeProc);
// realloc is accepted for the interface's sake and not kept; null procs restore malloc/free.
void colorPaletteSetMemoryProcs(
    MallocProc *mallocProc, ReallocProc *reallocProc, FreeProc *freeProc);
bool _initColors();  // once: loads "color.pal" and shows it
void _colorsClose();

// A file that can't be opened or ends early fails and leaves every table as it was.
bool colorPaletteLoad(const char *path);
const char *_colorError();

int Color2RGB(int index);  // RGB555 of a _cmap entry
// intensity is 16.16 fixed point, 0x10000 meaning unchanged; clamped to the table's levels.
int _calculateColor(int intensity, int index);
unsigned char *_getColorBlendTable(int color);  // adds a reference; null when out of memory
void _freeColorBlendTable(int color);
bool colorPushColorPalette();
bool colorPopColorPalette();

// Rebuild the computed tables from _cmap, _mappedColor and _colorTable.
void _setIntensityTables();
void _setMixTableColor(int color);
void _buildBlendTable(unsigned char *table, int color);

void _setSystemPalette(const unsigned char *palette);  // components 0..63
void _setSystemPaletteEntries(const unsigned char *entries, int first, int last);
unsigned char *_getSystemPalette();
void colorSetBrightness(double brightness);
// steps <= 0 shows the target at once; every step is one frame of sharedFpsLimiter.
void colorPaletteFadeBetween(const unsigned char *from, const unsigned char *to, int steps);
void colorPaletteSetTransitionCallback(ColorTransitionCallback *callback);  // null clears
