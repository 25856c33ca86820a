// Palette file layout (bytes as stored):
//   0       768    256 x (red, green, blue), 0..63; a component above 63 marks the entry unused
//   768     32768  colour table, RGB555 -> palette index
//   33536   4      optional tag "CWEN" (0x4E455743 little-endian)
//   33540   65536  with the tag: intensity table
//   99076   65536  with the tag: additive mix table
//   164612  65536  with the tag: multiplicative mix table
// Without the tag the three tables are computed from the palette and the colour table.
#include "color.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "debug.h"
#include "direct_draw.h"
#include "fps_limiter.h"
#include "video.h"

// Keeps the 256-colour palette, the lookup tables derived from it and the palette shown on screen.
// Loading stages a whole file, copies it over the shared arrays, then refreshes the derived tables
// in dependency order: intensity, mixes, blends. Drawing code reads those arrays directly or
// borrows counted blend tables. Screen output takes a separate path: _systemCmap keeps the palette
// before gamma, and the gamma table maps it on its way to DirectDraw. The file procedures must be
// installed before _initColors, because that is where the first palette is loaded.
static constexpr int BLEND_ROWS_FILLED = 14;
// One saved palette: 256 used flags, 768 palette bytes and 32768 colour table bytes, 33792 in all,
// in that order.
static constexpr int STACK_ENTRY_SIZE = 256 + COLOR_PALETTE_SIZE + COLOR_TABLE_SIZE;

static void *colorPaletteMallocDefaultImpl(size_t size);
static void colorPaletteFreeDefaultImpl(void *ptr);

unsigned char _cmap[COLOR_PALETTE_SIZE] = { 63, 63, 63 };
unsigned char _mappedColor[256];
unsigned char _colorTable[COLOR_TABLE_SIZE];
unsigned char intensityColorTable[256][256];
unsigned char colorMixAddTable[256][256];
unsigned char colorMixMulTable[256][256];
unsigned char *_blendTable[256];
unsigned char _systemCmap[COLOR_PALETTE_SIZE];
// All zero until _initColors or colorSetBrightness fills it, so a palette shown before then comes
// out black.
unsigned char _currentGammaTable[64];
double gBrightness = 1.0;
static const char *_errorStr = "color: No errors\n";
static ColorPaletteFileOpenProc *gColorPaletteFileOpenProc;
static ColorPaletteFileReadProc *gColorPaletteFileReadProc;
static ColorPaletteCloseProc *gColorPaletteFileCloseProc;
static MallocProc *gColorPaletteMallocProc = colorPaletteMallocDefaultImpl;
static FreeProc *gColorPaletteFreeProc = colorPaletteFreeDefaultImpl;
// The memory procedures can change while tables live: each is freed the way it was made.
static FreeProc *gBlendTableFreeProcs[256];
static ColorTransitionCallback *gColorPaletteTransitionCallback;
static unsigned char *gColorPaletteStack[COLOR_PALETTE_STACK_SIZE];
static int gColorPaletteStackSize;  // 0..16
static bool _colorsInited;

// What a palette file holds, staged so that a bad file changes nothing.
struct PaletteFileImage {
    unsigned char cmap[COLOR_PALETTE_SIZE];
    unsigned char mapped[256];
    unsigned char colorTable[COLOR_TABLE_SIZE];
    // The three arrays below hold data only when this is true.
    bool tagged;
    unsigned char intensity[COLOR_LEVEL_TABLE_SIZE];
    unsigned char mixAdd[COLOR_LEVEL_TABLE_SIZE];
    unsigned char mixMul[COLOR_LEVEL_TABLE_SIZE];
};

static void *colorPaletteMallocDefaultImpl(size_t size)
{
    return malloc(size);
}

static void colorPaletteFreeDefaultImpl(void *ptr)
{
    free(ptr);
}

// Screen palettes hold 0..63; anything above is held at 63 rather than read past the table.
static inline unsigned char gammaOf(unsigned char component)
{
    return _currentGammaTable[component < 64 ? component : 63];
}

// Each component must be 0..31. The largest result, 31, 31, 31, is 32767, the last index of
// _colorTable.
static inline int rgb555(int r, int g, int b)
{
    return (r << 10) | (g << 5) | b;
}

// Loading needs the open and read procedures and fails without them; the close procedure may be
// null and is then skipped.
void colorPaletteSetFileIO(ColorPaletteFileOpenProc *openProc, ColorPaletteFileReadProc *readProc,
    ColorPaletteCloseProc *closeProc)
{
    gColorPaletteFileOpenProc = openProc;
    gColorPaletteFileReadProc = readProc;
    gColorPaletteFileCloseProc = closeProc;
}

void colorPaletteSetMemoryProcs(
    MallocProc *mallocProc, ReallocProc *reallocProc, FreeProc *freeProc)
{
    (void)reallocProc;
    gColorPaletteMallocProc = mallocProc != nullptr ? mallocProc : colorPaletteMallocDefaultImpl;
    gColorPaletteFreeProc = freeProc != nullptr ? freeProc : colorPaletteFreeDefaultImpl;
}

bool _initColors()
{
    if (_colorsInited) {
        return true;
    }
    _colorsInited = true;

    gBrightness = 1.0;
    // Identity gamma. It has to be in place before the palette is shown below, since every
    // component goes through this table.
    for (int i = 0; i < 64; i++) {
        _currentGammaTable[i] = (unsigned char)i;
    }

    // Source and destination are the same array here; each byte is copied onto itself, so only the
    // gamma mapping has an effect.
    _setSystemPalette(_systemCmap);

    bool loaded = colorPaletteLoad("color.pal");
    if (loaded) {
        _setSystemPalette(_cmap);
    }
    return loaded;
}

// Drops one reference per blend table, the one the cache itself holds. A table that a caller has
// not yet released therefore outlives this call. Saved palettes are discarded without being
// restored.
void _colorsClose()
{
    for (int color = 0; color < 256; color++) {
        _freeColorBlendTable(color);
    }

    for (int i = 0; i < gColorPaletteStackSize; i++) {
        // Stack entries come straight from malloc, not from the configurable procedure, so they go
        // back through free.
        free(gColorPaletteStack[i]);
        gColorPaletteStack[i] = nullptr;
    }
    gColorPaletteStackSize = 0;
}

// Some read procedures hand back less than asked before the end; keep asking until 0.
static bool readExactly(int fd, unsigned char *buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        int count = gColorPaletteFileReadProc(fd, buffer + done, size - done);
        // An error, an early end and a count larger than was asked for all fail; the last would
        // otherwise push done past size.
        if (count <= 0 || (size_t)count > size - done) {
            return false;
        }
        done += (size_t)count;
    }
    return true;
}

// Reads strictly in file order without seeking, so the sequence of reads here is the file layout.
// Only the staged image is written, which lets the caller drop it on failure.
static bool readPaletteFile(int fd, PaletteFileImage *image)
{
    unsigned char raw[COLOR_PALETTE_SIZE];
    if (!readExactly(fd, raw, sizeof(raw))) {
        return false;
    }

    for (int index = 0; index < 256; index++) {
        unsigned char *entry = raw + index * 3;
        // One component out of range condemns the whole entry: (64, 10, 10) is stored as black
        // with its used flag at 0.
        bool used = entry[0] <= 63 && entry[1] <= 63 && entry[2] <= 63;
        for (int component = 0; component < 3; component++) {
            image->cmap[index * 3 + component] = used ? entry[component] : 0;
        }
        image->mapped[index] = used ? 1 : 0;
    }

    if (!readExactly(fd, image->colorTable, sizeof(image->colorTable))) {
        return false;
    }

    // A file may end right after the colour table; its other tables are then computed.
    unsigned char tag[4];
    // A missing, short or different tag is not an error; it only selects the computed tables. Once
    // the tag matches, all three tables must be complete. The last byte is widened to unsigned
    // before its shift so that a value of 128 or more doesn't reach the sign bit of an int.
    image->tagged = readExactly(fd, tag, sizeof(tag))
        && (unsigned int)(tag[0] | (tag[1] << 8) | (tag[2] << 16) | ((unsigned int)tag[3] << 24))
            == COLOR_TABLES_TAG;
    if (image->tagged) {
        if (!readExactly(fd, image->intensity, sizeof(image->intensity))
            || !readExactly(fd, image->mixAdd, sizeof(image->mixAdd))
            || !readExactly(fd, image->mixMul, sizeof(image->mixMul))) {
            return false;
        }
    }
    return true;
}

// Rebuilds in place, so pointers already handed out by _getColorBlendTable stay valid and see the
// new palette.
static void rebuildBlendTables()
{
    for (int color = 0; color < 256; color++) {
        if (_blendTable[color] != nullptr) {
            _buildBlendTable(_blendTable[color], color);
        }
    }
}

static void rebuildComputedTables()
{
    // Intensity comes first for all colours: the additive mix looks up rows of that table, and the
    // row it needs can belong to any colour.
    _setIntensityTables();
    for (int color = 0; color < 256; color++) {
        _setMixTableColor(color);
    }
}

bool colorPaletteLoad(const char *path)
{
    if (gColorPaletteFileOpenProc == nullptr || gColorPaletteFileReadProc == nullptr) {
        _errorStr = "color: color table not found\n";
        return false;
    }

    int fd = gColorPaletteFileOpenProc(path, 0x200);
    if (fd == -1) {
        _errorStr = "color: color table not found\n";
        return false;
    }

    // The image is over 200 KB, so it is kept on the heap and not on the stack.
    PaletteFileImage *image = (PaletteFileImage *)internal_malloc(sizeof(*image));
    if (image == nullptr) {
        if (gColorPaletteFileCloseProc != nullptr) {
            gColorPaletteFileCloseProc(fd);
        }
        _errorStr = "color: out of memory\n";
        debugPrint("\nError: colorPaletteLoad: out of memory reading %s", path);
        return false;
    }

    bool complete = readPaletteFile(fd, image);
    // Closed before the result is looked at, so a truncated file releases its handle too.
    if (gColorPaletteFileCloseProc != nullptr) {
        gColorPaletteFileCloseProc(fd);
    }

    if (!complete) {
        internal_free(image);
        _errorStr = "color: color table truncated\n";
        debugPrint("\nError: colorPaletteLoad: %s is truncated", path);
        return false;
    }

    // Nothing can fail from here on. The screen is not touched: a caller that wants the new
    // palette visible passes _cmap to _setSystemPalette.
    memcpy(_cmap, image->cmap, sizeof(_cmap));
    memcpy(_mappedColor, image->mapped, sizeof(_mappedColor));
    memcpy(_colorTable, image->colorTable, sizeof(_colorTable));
    if (image->tagged) {
        memcpy(intensityColorTable, image->intensity, sizeof(intensityColorTable));
        memcpy(colorMixAddTable, image->mixAdd, sizeof(colorMixAddTable));
        memcpy(colorMixMulTable, image->mixMul, sizeof(colorMixMulTable));
    } else {
        rebuildComputedTables();
    }
    internal_free(image);

    // Last, because blend tables read the palette, the colour table and the intensity table.
    rebuildBlendTables();
    return true;
}

// The message of the latest failure. A later success doesn't clear it, so it means something only
// right after a call returned false. The text is static and must not be freed.
const char *_colorError()
{
    return _errorStr;
}

// Halves each 6-bit component to 5 bits, so 62 and 63 both become 31. The index is not checked and
// must be 0..255.
int Color2RGB(int index)
{
    int r = _cmap[3 * index] >> 1;
    int g = _cmap[3 * index + 1] >> 1;
    int b = _cmap[3 * index + 2] >> 1;
    return rgb555(r, g, b);
}

int _calculateColor(int intensity, int index)
{
    // Past 0x1FFFF the level would leave the row.
    int level = intensity / 512;
    // 0x10000 / 512 gives level 128, the unchanged colour, and 0x1FFFF gives 255, the last level.
    // Negative intensities end at level 0.
    if (level < 0) {
        level = 0;
    } else if (level > 255) {
        level = 255;
    }
    return intensityColorTable[index & 0xFF][level];
}

// Fills one row: levels 0..127 climb from black towards the colour, 128..255 from the colour
// towards white. An unused colour gets a row of index 0.
static void _setIntensityTableColor(int color)
{
    if (_mappedColor[color] == 0) {
        memset(intensityColorTable[color], 0, 256);
        return;
    }

    int r = _cmap[3 * color] >> 1;
    int g = _cmap[3 * color + 1] >> 1;
    int b = _cmap[3 * color + 2] >> 1;

    // 16.16 fixed point, 512 per level: the same as rounding component x level / 128 down.
    for (int level = 0; level < 128; level++) {
        // A component of 31 at level 64 gives (31 * 32768) >> 16 = 15. At level 127 it gives 30,
        // so the dark half stops just short of the full colour.
        int scale = level * 512;
        int darkR = (r * scale) >> 16;
        int darkG = (g * scale) >> 16;
        int darkB = (b * scale) >> 16;
        intensityColorTable[color][level] = _colorTable[rgb555(darkR, darkG, darkB)];

        // Closes part of the distance to 31: a component of 0 reaches 15 at level 192. With level
        // 0 the scale is 0, which is why entry 128 is the colour itself.
        int lightR = r + (((31 - r) * scale) >> 16);
        int lightG = g + (((31 - g) * scale) >> 16);
        int lightB = b + (((31 - b) * scale) >> 16);
        intensityColorTable[color][128 + level] = _colorTable[rgb555(lightR, lightG, lightB)];
    }
}

void _setIntensityTables()
{
    for (int color = 0; color < 256; color++) {
        _setIntensityTableColor(color);
    }
}

// Fills row a of both mix tables. The intensity table must already match the palette, because sums
// that overflow are looked up in it.
void _setMixTableColor(int a)
{
    int ra = _cmap[3 * a] >> 1;
    int ga = _cmap[3 * a + 1] >> 1;
    int ba = _cmap[3 * a + 2] >> 1;

    for (int b = 0; b < 256; b++) {
        // An unused colour takes no part in a mix: the used one of the pair is the result, and
        // with both unused it is a.
        if (_mappedColor[a] == 0 || _mappedColor[b] == 0) {
            unsigned char value;
            if (_mappedColor[a] == 0) {
                value = _mappedColor[b] != 0 ? (unsigned char)b : (unsigned char)a;
            } else {
                value = (unsigned char)a;
            }
            colorMixAddTable[a][b] = value;
            colorMixMulTable[a][b] = value;
            continue;
        }

        int rb = _cmap[3 * b] >> 1;
        int gb = _cmap[3 * b + 1] >> 1;
        int bb = _cmap[3 * b + 2] >> 1;

        int sumR = ra + rb;
        int sumG = ga + gb;
        int sumB = ba + bb;
        int top = sumR;
        if (sumG > top) {
            top = sumG;
        }
        if (sumB > top) {
            top = sumB;
        }

        if (top <= 31) {
            colorMixAddTable[a][b] = _colorTable[rgb555(sumR, sumG, sumB)];
        } else {
            // Cut the sum back into range and brighten by what was cut off.
            int cut = top - 31;
            int cutR = sumR - cut > 0 ? sumR - cut : 0;
            int cutG = sumG - cut > 0 ? sumG - cut : 0;
            int cutB = sumB - cut > 0 ? sumB - cut : 0;
            int index = _colorTable[rgb555(cutR, cutG, cutB)];
            colorMixAddTable[a][b] = intensityColorTable[index][128 + cut];
        }

        // Dividing by 32 instead of 31 keeps each product in range but slightly dark: 31 * 31 >> 5
        // is 30.
        colorMixMulTable[a][b] =
            _colorTable[rgb555((ra * rb) >> 5, (ga * gb) >> 5, (ba * bb) >> 5)];
    }
}

// Writes all 16 rows, so the table must have room for COLOR_BLEND_TABLE_SIZE bytes. Row 0 leaves
// the background index j as it is, rows 1 to 7 move it towards the colour, and rows 8 to 13 ignore
// it and hold brighter and brighter shades of the colour.
void _buildBlendTable(unsigned char *table, int color)
{
    for (int j = 0; j < 256; j++) {
        table[j] = (unsigned char)j;
    }

    int r = _cmap[3 * color] >> 1;
    int g = _cmap[3 * color + 1] >> 1;
    int b = _cmap[3 * color + 2] >> 1;

    for (int row = 1; row <= 7; row++) {
        unsigned char *out = table + row * 256;
        for (int j = 0; j < 256; j++) {
            int jr = _cmap[3 * j] >> 1;
            int jg = _cmap[3 * j + 1] >> 1;
            int jb = _cmap[3 * j + 2] >> 1;
            // Weights in sevenths: in row 3 a colour component of 31 over a background of 10 gives
            // (93 + 40) / 7 = 19. In row 7 the background has no weight left.
            int mixR = (row * r + (7 - row) * jr) / 7;
            int mixG = (row * g + (7 - row) * jg) / 7;
            int mixB = (row * b + (7 - row) * jb) / 7;
            out[j] = _colorTable[rgb555(mixR, mixG, mixB)];
        }
    }

    for (int n = 0; n < BLEND_ROWS_FILLED - 8; n++) {
        // Row 8 gets level 127, just under the unchanged colour, row 9 level 146 and row 13 level
        // 219.
        int level = ((n * 65536) / 7 + 65535) / 512;
        memset(table + (8 + n) * 256, intensityColorTable[color][level], 256);
    }

    // Nothing reads rows 14 and 15; zeros keep them defined.
    memset(table + BLEND_ROWS_FILLED * 256, 0, COLOR_BLEND_TABLE_SIZE - BLEND_ROWS_FILLED * 256);
}

// Builds the table on first use and returns the cached one afterwards. Each successful call must
// be matched by one _freeColorBlendTable. Out-of-range colours give null as well.
unsigned char *_getColorBlendTable(int color)
{
    if (color < 0 || color > 255) {
        return nullptr;
    }

    if (_blendTable[color] == nullptr) {
        // The reference count sits in an int right before the table, and callers get a pointer
        // past it. It is read and written with memcpy because the block is handled as plain bytes.
        unsigned char *block =
            (unsigned char *)gColorPaletteMallocProc(sizeof(int) + COLOR_BLEND_TABLE_SIZE);
        if (block == nullptr) {
            debugPrint("\nError: _getColorBlendTable: out of memory");
            return nullptr;
        }
        // This first reference belongs to the cache, and the caller's is added below, so a new
        // table leaves with a count of 2. Once the caller releases it the count is 1 and the table
        // stays built.
        int count = 1;
        memcpy(block, &count, sizeof(count));
        _blendTable[color] = block + sizeof(int);
        gBlendTableFreeProcs[color] = gColorPaletteFreeProc;
        _buildBlendTable(_blendTable[color], color);
    }

    unsigned char *block = _blendTable[color] - sizeof(int);
    int count;
    memcpy(&count, block, sizeof(count));
    count++;
    memcpy(block, &count, sizeof(count));
    return _blendTable[color];
}

void _freeColorBlendTable(int color)
{
    if (color < 0 || color > 255 || _blendTable[color] == nullptr) {
        return;
    }

    unsigned char *block = _blendTable[color] - sizeof(int);
    int count;
    memcpy(&count, block, sizeof(count));
    // A release without a matching get takes the cache's own reference and so can free the table.
    count--;
    if (count > 0) {
        memcpy(block, &count, sizeof(count));
        return;
    }

    gBlendTableFreeProcs[color](block);
    // Cleared so that the next request builds a new table and palette changes skip this colour.
    _blendTable[color] = nullptr;
}

// Saves only the used flags, the palette and the colour table; the other tables can be derived
// from these. A full stack or failed allocation leaves the stack as it was.
bool colorPushColorPalette()
{
    if (gColorPaletteStackSize >= COLOR_PALETTE_STACK_SIZE) {
        _errorStr = "color: colorpalettestack overflow";
        return false;
    }

    unsigned char *entry = (unsigned char *)malloc(STACK_ENTRY_SIZE);
    if (entry == nullptr) {
        _errorStr = "color: out of memory\n";
        return false;
    }
    memcpy(entry, _mappedColor, 256);
    memcpy(entry + 256, _cmap, COLOR_PALETTE_SIZE);
    memcpy(entry + 256 + COLOR_PALETTE_SIZE, _colorTable, COLOR_TABLE_SIZE);
    gColorPaletteStack[gColorPaletteStackSize++] = entry;
    return true;
}

bool colorPopColorPalette()
{
    if (gColorPaletteStackSize == 0) {
        _errorStr = "color: colorpalettestack underflow";
        return false;
    }

    unsigned char *entry = gColorPaletteStack[--gColorPaletteStackSize];
    gColorPaletteStack[gColorPaletteStackSize] = nullptr;
    memcpy(_mappedColor, entry, 256);
    memcpy(_cmap, entry + 256, COLOR_PALETTE_SIZE);
    memcpy(_colorTable, entry + 256 + COLOR_PALETTE_SIZE, COLOR_TABLE_SIZE);
    free(entry);

    // The intensity and mix tables were not saved, so they are computed again here, before the
    // blend tables that read them. The screen palette stays as it is.
    rebuildComputedTables();
    rebuildBlendTables();
    return true;
}

void _setSystemPalette(const unsigned char *palette)
{
    unsigned char mapped[COLOR_PALETTE_SIZE];
    for (int i = 0; i < COLOR_PALETTE_SIZE; i++) {
        // Kept without gamma so that a brightness change can start again from the original
        // components.
        _systemCmap[i] = palette[i];
        mapped[i] = gammaOf(palette[i]);
    }
    directDrawSetPalette(mapped);
}

// Both ends are included, and entries begins with the colour for first, not with colour 0. With
// first 10 and last 12, nine bytes go to _systemCmap[30..38]. A bad range is ignored without an
// error.
void _setSystemPaletteEntries(const unsigned char *entries, int first, int last)
{
    if (first < 0 || last > 255 || first > last) {
        return;
    }

    unsigned char mapped[COLOR_PALETTE_SIZE];
    int count = last - first + 1;
    for (int i = 0; i < count * 3; i++) {
        _systemCmap[first * 3 + i] = entries[i];
        mapped[i] = gammaOf(entries[i]);
    }
    directDrawSetPaletteInRange(mapped, first, count);
}

unsigned char *_getSystemPalette()
{
    return _systemCmap;
}

void colorSetBrightness(double brightness)
{
    gBrightness = brightness;
    for (int i = 0; i < 64; i++) {
        // Brightness is an exponent: 1.0 changes nothing, and larger values brighten. At 1.1,
        // component 32 becomes 45.25 and is stored as 45, while high components stop at 63.
        double value = pow(i, brightness);
        // NaN (a brightness of NaN from a settings file) lands on 0 with the negatives.
        if (!(value >= 0.0)) {
            _currentGammaTable[i] = 0;
        } else if (value > 63.0) {
            _currentGammaTable[i] = 63;
        } else {
            _currentGammaTable[i] = (unsigned char)value;
        }
    }

    // Sends the current screen palette out again through the new table, so the change shows at
    // once.
    _setSystemPalette(_systemCmap);
}

// Sets the whole screen palette as _setSystemPalette does, then presents the frame so that the
// step becomes visible.
static void showFadeStep(const unsigned char *palette)
{
    unsigned char mapped[COLOR_PALETTE_SIZE];
    for (int i = 0; i < COLOR_PALETTE_SIZE; i++) {
        _systemCmap[i] = palette[i];
        mapped[i] = gammaOf(palette[i]);
    }
    directDrawSetPalette(mapped);
    renderPresent();
}

// Shows steps + 1 frames, starting with from itself and ending on to. Neither argument may be
// _systemCmap, because each frame overwrites that array while both are still being read.
void colorPaletteFadeBetween(const unsigned char *from, const unsigned char *to, int steps)
{
    unsigned char step[COLOR_PALETTE_SIZE];

    for (int i = 0; i < steps; i++) {
        sharedFpsLimiter.mark();

        for (int k = 0; k < COLOR_PALETTE_SIZE; k++) {
            // Going from 60 to 0 in 4 steps shows 60, 45, 30 and 15; the 0 comes from the final
            // frame below. The difference may be negative, so fading up works the same way.
            step[k] = (unsigned char)(from[k] - (i * (from[k] - to[k])) / steps);
        }

        // Runs on the first step and then every 128th: a fade of 300 steps calls it at 0, 128 and
        // 256.
        if (gColorPaletteTransitionCallback != nullptr && i % 128 == 0) {
            gColorPaletteTransitionCallback();
        }

        showFadeStep(step);
        sharedFpsLimiter.throttle();
    }

    sharedFpsLimiter.mark();
    // The target is copied, not computed, so the fade ends on it exactly whatever the division
    // rounded away.
    memcpy(step, to, sizeof(step));
    showFadeStep(step);
    sharedFpsLimiter.throttle();
}

void colorPaletteSetTransitionCallback(ColorTransitionCallback *callback)
{
    gColorPaletteTransitionCallback = callback;
}
