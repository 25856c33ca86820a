#include "worldmap_window.h"

#include <algorithm>
#include <stdio.h>
#include <string.h>

#include "animation.h"
#include "button.h"
#include "compat.h"
#include "debug.h"
#include "draw.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "game_mouse.h"
#include "game_sound.h"
#include "input.h"
#include "interface.h"
#include "korva_global_scripts.h"
#include "map.h"
#include "mouse.h"
#include "object.h"
#include "palette.h"
#include "screen_kit.h"
#include "scripts.h"
#include "tile.h"
#include "video.h"
#include "worldmap_internal.h"

const int kWmArtIndexes[WM_ART_COUNT] = { 136, 336, 337, 338, 168, 223, 138, 139, 154, 155, 438,
    439, 364, 367, 365, 363, 366, 8, 9, 199, 200, 181, 182, 129, 82, 433 };

// A part of the window, right and bottom excluded.
struct WmClip {
    int left;
    int top;
    int right;
    int bottom;
};

static constexpr WmClip WM_WHOLE_WINDOW = { 0, 0, WM_WINDOW_WIDTH, WM_WINDOW_HEIGHT };
static constexpr WmClip WM_WHOLE_VIEW = { WM_VIEW_X, WM_VIEW_Y, WM_VIEW_X + WM_VIEW_WIDTH,
    WM_VIEW_Y + WM_VIEW_HEIGHT };

// The circles' green blend at full light, a row of 256 made for each grey level met: what
// _dark_translucent_trans_buf_to_buf does a pixel at a time through three tables.
struct WmCircleBlend {
    int level;
    bool made[256];
    unsigned char rows[256][256];  // [grey][pixel under]
};

// Where an area's circle and its name go in the window at a view place.
struct WmAreaPlace {
    const WmArt *circle;  // null: not drawn
    int x;
    int y;
    bool nameKnown;  // name, named and the text's place are set
    bool named;
    int textX;
    int textY;
    int textWidth;
    char name[WORLDMAP_NAME_SIZE];
};

static const int kWmCircleArt[3] = { 336, 337, 338 };  // small, medium, large

int wmBkWin = -1;
unsigned char *wmBkWinBuf;
bool wmInterfaceWasInitialized;
int *wmLabelList;
int wmLabelCount;

WmArt gWmArt[WM_ART_COUNT];
static std::vector<WmArt> gWmTileArt;  // by tile, locked on first sight
static int gWmTabButtons[WM_TAB_BUTTONS] = { -1, -1, -1, -1, -1, -1, -1 };
static unsigned int gWmLastScrollTime;  // background clock of the last edge step
static bool gWmCouldScroll = true;
static bool gWmFaded;
static ScreenKit gWmKit;  // the window's modal state and the font it found
static int gWmDialFrame = -1;

// The areas' places at the view's place of this redraw, names found when first needed.
static std::vector<WmAreaPlace> gWmAreaPlaces;
// The tables of one redraw, which may draw the view in several parts.
static WmCircleBlend gWmCircleBlend;
static unsigned char gWmFogDim[256];  // seen but not visited: the colours at light level 75

// The grey levels the circles' runs were split by (each run is of one grey): other levels, from
// another palette, split them anew.
static unsigned char gWmCircleGreys[256];
// The window as the frame leaves it outside the view and the world, the areas and the fog inside,
// kept while what the view shows is the same: most redraws only move a marker or turn the dial.
// It serves only while the frame paints over every pixel outside the view, so that the frame's
// part there is drawn into it once.
static std::vector<unsigned char> gWmLayer;
static unsigned long long gWmLayerKey;
static int gWmLayerOffsetX;  // the view's place it shows
static int gWmLayerOffsetY;
static bool gWmLayerValid;
static bool gWmLayerUsable;
static bool gWmFrameInView;  // the frame has pixels over the view, drawn over the markers

static bool wmArtLock(int index, WmArt *art)
{
    art->art = artLock(buildFid(OBJ_TYPE_INTERFACE, index, 0, 0, 0), &(art->handle));
    if (art->art != nullptr) {
        art->width = artGetWidth(art->art, 0, 0);
        art->height = artGetHeight(art->art, 0, 0);
        art->data = artGetFrameData(art->art, 0, 0);
    }
    if (art->data == nullptr || art->width <= 0 || art->height <= 0) {
        debugPrint("\nwmInterfaceInit: can't lock interface art %d", index);
        return false;
    }
    return true;
}

void wmArtUnlock(WmArt *art)
{
    if (art->handle != nullptr) {
        artUnlock(art->handle);
    }
    *art = WmArt {};
}

// The size of interface art by its number: from the window's locked art, else looked up.
int wmArtSize(int index, int *widthPtr, int *heightPtr)
{
    *widthPtr = 0;
    *heightPtr = 0;
    for (int slot = 0; slot < WM_ART_COUNT; slot++) {
        if (kWmArtIndexes[slot] == index && gWmArt[slot].art != nullptr) {
            *widthPtr = gWmArt[slot].width;
            *heightPtr = gWmArt[slot].height;
            return 0;
        }
    }
    CacheEntry *handle = nullptr;
    Art *art = artLock(buildFid(OBJ_TYPE_INTERFACE, index, 0, 0, 0), &handle);
    if (art != nullptr) {
        *widthPtr = artGetWidth(art, 0, 0);
        *heightPtr = artGetHeight(art, 0, 0);
    }
    if (handle != nullptr) {
        artUnlock(handle);
    }
    return art != nullptr ? 0 : -1;
}

int wmCircleSize(int size, int *widthPtr, int *heightPtr)
{
    if (size < 0 || size >= 3) {
        *widthPtr = 0;
        *heightPtr = 0;
        return -1;
    }
    return wmArtSize(kWmCircleArt[size], widthPtr, heightPtr);
}

// Redraws the dial when the hour has turned it.
void wmDialFollowClock()
{
    const WmArt &dial = gWmArt[WM_ART_DIAL];
    if (dial.art == nullptr) {
        return;
    }
    int frames = artGetFrameCount(dial.art);
    int frame = frames > 0 ? (gameTimeGetHour() / 100 + 12) % frames : 0;
    if (frame != gWmDialFrame) {
        wmRefreshInterfaceOverlay(true);
    }
}

static bool wmClipMeets(const WmClip &clip, int x, int y, int width, int height)
{
    return x < clip.right && x + width > clip.left && y < clip.bottom && y + height > clip.top;
}

// Copies a picture into the window with its top-left corner at (x, y); only what lies inside
// clip.
static void wmBlitClipped(const unsigned char *data, int width, int height, int pitch, int x, int y,
    bool transparent, const WmClip &clip)
{
    // The window's clips end before right and bottom; the kit's take them in.
    screenKitBlit(data, width, height, pitch, wmBkWinBuf, WM_WINDOW_WIDTH,
        Rect { clip.left, clip.top, clip.right - 1, clip.bottom - 1 }, x, y, transparent);
}

static void wmBlit(
    const unsigned char *data, int width, int height, int pitch, int x, int y, bool transparent)
{
    wmBlitClipped(data, width, height, pitch, x, y, transparent, WM_WHOLE_WINDOW);
}

// The picture's runs, made when first needed; with split, a run also ends where split's value
// for the pixels changes.
static void wmArtRunsReady(const WmArt &picture, const unsigned char *split)
{
    if (!picture.runStarts.empty() && picture.runsSplit == split) {
        return;
    }
    WmArt *art = const_cast<WmArt *>(&picture);
    art->runsSplit = split;
    art->runs.clear();
    art->runStarts.assign(1, 0);
    for (int row = 0; row < art->height; row++) {
        const unsigned char *pixels = art->data + (size_t)row * art->width;
        int x = 0;
        while (x < art->width) {
            while (x < art->width && pixels[x] == 0) {
                x++;
            }
            int start = x;
            while (x < art->width && pixels[x] != 0
                && (split == nullptr || split[pixels[x]] == split[pixels[start]])) {
                x++;
            }
            if (x > start) {
                art->runs.push_back(
                    { row * art->width + start, x - start, row * WM_WINDOW_WIDTH + start });
            }
        }
        art->runStarts.push_back((int)art->runs.size());
    }
    // A window-wide picture's runs that go on from one row to the next are one copy.
    art->joinedRuns.clear();
    if (art->width == WM_WINDOW_WIDTH) {
        for (const WmRun &run : art->runs) {
            if (!art->joinedRuns.empty()
                && art->joinedRuns.back().offset + art->joinedRuns.back().length == run.offset) {
                art->joinedRuns.back().length += run.length;
            } else {
                art->joinedRuns.push_back(run);
            }
        }
    }
}

// Hands each run of the picture, placed with its top-left corner at (x, y) inside the window,
// to paint with the canvas pixels under it (a window-sized buffer); only what lies inside clip.
// The runs are ready.
template <typename Paint>
static void wmArtRunsPaint(
    unsigned char *canvas, const WmArt &art, int x, int y, const WmClip &clip, Paint paint)
{
    int firstRow = std::max(0, clip.top - y);
    int lastRow = std::min(art.height, clip.bottom - y);
    for (int row = firstRow; row < lastRow; row++) {
        unsigned char *line = canvas + (size_t)(y + row) * WM_WINDOW_WIDTH;
        int rowStart = row * art.width;
        for (int run = art.runStarts[row]; run < art.runStarts[row + 1]; run++) {
            const WmRun &span = art.runs[run];
            int from = x + span.offset - rowStart;
            int start = std::max(from, clip.left);
            int end = std::min(from + span.length, clip.right);
            if (start < end) {
                paint(line + start, art.data + span.offset + (start - from), end - start);
            }
        }
    }
}

// Short rows (a narrow part such as an edge come into view, a frame's edges) are not worth a call
// each: a row of up to 16 pixels goes as two moves of a fixed size, which may overlap.
static constexpr int WM_SHORT_ROW = 16;

static void wmShortRowCopy(unsigned char *dest, const unsigned char *src, int length)
{
    auto twoMoves = [&](auto word) {
        decltype(word) head;
        decltype(word) tail;
        memcpy(&head, src, sizeof(word));
        memcpy(&tail, src + length - sizeof(word), sizeof(word));
        memcpy(dest, &head, sizeof(word));
        memcpy(dest + length - sizeof(word), &tail, sizeof(word));
    };
    if (length >= 8) {
        twoMoves(uint64_t {});
    } else if (length >= 4) {
        twoMoves(uint32_t {});
    } else if (length >= 2) {
        twoMoves(uint16_t {});
    } else if (length == 1) {
        dest[0] = src[0];
    }
}

static void wmRowsCopy(const unsigned char *src, int width, int height, int srcPitch,
    unsigned char *dest, int destPitch)
{
    if (width > WM_SHORT_ROW) {
        blitBufferToBuffer(src, width, height, srcPitch, dest, destPitch);
        return;
    }
    for (int y = 0; y < height; y++, src += srcPitch, dest += destPitch) {
        wmShortRowCopy(dest, src, width);
    }
}

static void wmRowsFill(unsigned char *dest, int width, int height, int pitch, unsigned char colour)
{
    unsigned char row[WM_SHORT_ROW];
    memset(row, colour, sizeof(row));
    for (int y = 0; y < height; y++, dest += pitch) {
        if (width > WM_SHORT_ROW) {
            memset(dest, colour, width);
        } else {
            wmShortRowCopy(dest, row, width);
        }
    }
}

// Long runs are copied out of line: an inlined copy of a run is a slow string move.
static void wmRunCopy(unsigned char *dest, const unsigned char *src, int length)
{
    if (length <= WM_SHORT_ROW) {
        wmShortRowCopy(dest, src, length);
    } else {
        blitBufferToBuffer(src, length, 1, length, dest, length);
    }
}

void wmArtDraw(const WmArt &art, int x, int y, bool transparent)
{
    bool inside =
        x >= 0 && y >= 0 && x + art.width <= WM_WINDOW_WIDTH && y + art.height <= WM_WINDOW_HEIGHT;
    if (!transparent || !inside || wmBkWinBuf == nullptr || art.data == nullptr) {
        wmBlit(art.data, art.width, art.height, art.width, x, y, transparent);
        return;
    }
    // Inside the window nothing is clipped: each run goes straight to its place.
    wmArtRunsReady(art, nullptr);
    unsigned char *origin = wmBkWinBuf + (size_t)y * WM_WINDOW_WIDTH + x;
    for (const WmRun &run : art.width == WM_WINDOW_WIDTH ? art.joinedRuns : art.runs) {
        wmRunCopy(origin + run.place, art.data + run.offset, run.length);
    }
}

static WmArt *wmTileArt(int tile)
{
    if (tile < 0 || (size_t)tile >= gWmTileArt.size()) {
        return nullptr;
    }
    WmArt *art = &gWmTileArt[tile];
    if (art->art == nullptr) {
        art->art = artLock(wmTileInfoList[tile].fid, &(art->handle));
        if (art->art != nullptr) {
            art->width = artGetWidth(art->art, 0, 0);
            art->height = artGetHeight(art->art, 0, 0);
            art->data = artGetFrameData(art->art, 0, 0);
        }
        if (art->data == nullptr) {
            debugPrint("\nwmInterfaceRefresh: can't lock the art of tile %d", tile);
            wmArtUnlock(art);
            return nullptr;
        }
    }
    return art;
}

// The world pixels of a part of the view; what lies beyond the tiles is black.
static int wmDrawWorld(unsigned char *canvas, const WmClip &clip)
{
    unsigned char *view = canvas + WM_VIEW_Y * WM_WINDOW_WIDTH + WM_VIEW_X;
    long long left = wmWorldOffsetX;
    long long top = wmWorldOffsetY;
    long long clipLeft = left + clip.left - WM_VIEW_X;  // the clip in world pixels
    long long clipTop = top + clip.top - WM_VIEW_Y;
    long long clipRight = left + clip.right - WM_VIEW_X;
    long long clipBottom = top + clip.bottom - WM_VIEW_Y;
    // Hands each tile the clip meets to visit with its art (null beyond the world); -1 when an
    // art cannot be had.
    auto eachTile = [&](auto visit) {
        for (long long row = clipTop / WORLDMAP_TILE_HEIGHT;
             wmNumHorizontalTiles > 0 && row * WORLDMAP_TILE_HEIGHT < clipBottom; row++) {
            for (long long column = clipLeft / WORLDMAP_TILE_WIDTH;
                 column * WORLDMAP_TILE_WIDTH < clipRight; column++) {
                long long tile = row * wmNumHorizontalTiles + column;
                if (column >= wmNumHorizontalTiles || tile >= wmMaxTileNum) {
                    visit(row, column, nullptr);
                    continue;
                }
                WmArt *art = wmTileArt((int)tile);
                if (art == nullptr) {
                    return -1;
                }
                visit(row, column, art);
            }
        }
        return 0;
    };

    // Black first where the tiles leave a gap: beyond the world, or under a short picture.
    bool covered = wmNumHorizontalTiles > 0;
    if (eachTile([&](long long, long long, const WmArt *art) {
            covered = covered && art != nullptr && art->width >= WORLDMAP_TILE_WIDTH
                && art->height >= WORLDMAP_TILE_HEIGHT;
        })
        == -1) {
        return -1;
    }
    if (!covered) {
        bufferFill(canvas + clip.top * WM_WINDOW_WIDTH + clip.left, clip.right - clip.left,
            clip.bottom - clip.top, WM_WINDOW_WIDTH, _colorTable[0]);
    }
    return eachTile([&](long long row, long long column, const WmArt *art) {
        if (art == nullptr) {
            return;
        }
        // The part of the tile inside the clip, and of the picture.
        long long tileX = column * WORLDMAP_TILE_WIDTH;
        long long tileY = row * WORLDMAP_TILE_HEIGHT;
        long long x0 = std::max(tileX, clipLeft);
        long long y0 = std::max(tileY, clipTop);
        long long x1 = std::min(tileX + std::min(art->width, WORLDMAP_TILE_WIDTH), clipRight);
        long long y1 = std::min(tileY + std::min(art->height, WORLDMAP_TILE_HEIGHT), clipBottom);
        if (x0 < x1 && y0 < y1) {
            wmRowsCopy(art->data + (y0 - tileY) * art->width + (x0 - tileX), (int)(x1 - x0),
                (int)(y1 - y0), art->width, view + (y0 - top) * WM_WINDOW_WIDTH + (x0 - left),
                WM_WINDOW_WIDTH);
        }
    });
}

static const unsigned char *wmCircleBlendRow(WmCircleBlend *blend, int grey)
{
    if (!blend->made[grey]) {
        for (int under = 0; under < 256; under++) {
            blend->rows[grey][under] =
                intensityColorTable[wmCircleBlendTable[(grey << 8) | under]][blend->level];
        }
        blend->made[grey] = true;
    }
    return blend->rows[grey];
}

static void wmDrawCircle(unsigned char *canvas, const WmArt &circle, int x, int y,
    const WmClip &clip, WmCircleBlend *blend)
{
    wmArtRunsReady(circle, _commonGrayTable);
    wmArtRunsPaint(canvas, circle, x, y, clip,
        [blend](unsigned char *pixel, const unsigned char *src, int length) {
            const unsigned char *blended = wmCircleBlendRow(blend, _commonGrayTable[src[0]]);
            for (int k = 0; k < length; k++) {
                pixel[k] = blended[pixel[k]];
            }
        });
}

// A circle reaching past the view's edges is dropped with its name; a name is dropped near the
// bottom (textY -1 here) or past the window's sides (wmAreaPlaceName).
static void wmAreaPlace(int area, int offsetX, int offsetY, int lineHeight, WmAreaPlace *place)
{
    place->circle = nullptr;
    place->nameKnown = false;
    place->named = false;
    const AreaInfo *info = &wmAreaInfoList[area];
    if (!wmAreaIsOn(info) || info->size < 0 || info->size >= 3) {
        return;
    }
    const WmArt &circle = gWmArt[WM_ART_CIRCLE_SMALL + info->size];
    long long x = (long long)info->x - offsetX;
    long long y = (long long)info->y - offsetY;
    if (x < 0 || x > 472 - circle.width || y < 0 || y > 465 - circle.height) {
        return;
    }
    place->circle = &circle;
    place->x = (int)x;
    place->y = (int)y;
    long long textY = y + circle.height + 3;
    place->textY = textY >= 464 - lineHeight ? -1 : (int)textY;
}

static void wmAreaName(int area, char *name)
{
    const AreaInfo *info = &wmAreaInfoList[area];
    const AreaInfo *named = wmAreaInfo(info->areaId);
    if (named != nullptr && wmAreaIsKnown(info->areaId) && wmAreaIsOn(named)) {
        wmGetAreaIdxName(info->areaId, name);
    } else {
        MessageListItem item;
        wmCopyName(name, getmsg(&gWmMessageList, &item, 1004));
    }
}

// Centres a name of that width under its circle, unless it would pass the window's sides.
static void wmAreaPlaceName(WmAreaPlace *place, int width)
{
    place->nameKnown = true;
    place->named = false;
    if (place->circle == nullptr || place->textY == -1) {
        return;
    }
    int textX = place->x + place->circle->width / 2 - width / 2;
    if (textX < 0 || textX + width > WM_WINDOW_WIDTH) {
        return;
    }
    place->named = true;
    place->textX = textX;
    place->textWidth = width;
}

// The box a name's pixels may reach: its shadow lies one pixel right and down.
static WmClip wmAreaNameBox(const WmAreaPlace &place, int lineHeight)
{
    return { place.textX, place.textY, place.textX + place.textWidth + 2,
        place.textY + lineHeight + 2 };
}

static void wmDrawAreaName(
    unsigned char *canvas, const WmAreaPlace &place, int lineHeight, const WmClip &clip)
{
    int color = _colorTable[992] | FONT_SHADOW;
    WmClip box = wmAreaNameBox(place, lineHeight);
    if (box.left >= clip.left && box.top >= clip.top && box.right <= clip.right
        && box.bottom <= clip.bottom) {
        fontDrawText(canvas + place.textY * WM_WINDOW_WIDTH + place.textX, place.name,
            place.textWidth, WM_WINDOW_WIDTH, color);
        return;
    }
    // Drawn whole into a copy of its box; only the part inside clip goes back.
    int left = std::max(box.left, clip.left);
    int right = std::min(box.right, clip.right);
    int top = std::max(box.top, clip.top);
    int bottom = std::min(box.bottom, clip.bottom);
    if (left >= right || top >= bottom) {
        return;
    }
    static std::vector<unsigned char> copy;
    int pitch = box.right - box.left;
    copy.assign((size_t)pitch * (box.bottom - box.top), 0);
    blitBufferToBuffer(canvas + (size_t)box.top * WM_WINDOW_WIDTH + box.left,
        std::min(box.right, WM_WINDOW_WIDTH) - box.left, box.bottom - box.top, WM_WINDOW_WIDTH,
        copy.data(), pitch);
    fontDrawText(copy.data(), place.name, place.textWidth, pitch, color);
    blitBufferToBuffer(copy.data() + (size_t)(top - box.top) * pitch + (left - box.left),
        right - left, bottom - top, pitch, canvas + (size_t)top * WM_WINDOW_WIDTH + left,
        WM_WINDOW_WIDTH);
}

static void wmAreaPlacesUpdate(int lineHeight)
{
    gWmAreaPlaces.resize(wmMaxAreaNum > 0 ? wmMaxAreaNum : 0);
    for (int area = 0; area < wmMaxAreaNum; area++) {
        wmAreaPlace(area, wmWorldOffsetX, wmWorldOffsetY, lineHeight, &gWmAreaPlaces[area]);
    }
}

static void wmRedrawBegin()
{
    if (memcmp(gWmCircleGreys, _commonGrayTable, sizeof(gWmCircleGreys)) != 0) {
        memcpy(gWmCircleGreys, _commonGrayTable, sizeof(gWmCircleGreys));
        for (int slot = WM_ART_CIRCLE_SMALL; slot <= WM_ART_CIRCLE_LARGE; slot++) {
            gWmArt[slot].runStarts.clear();
        }
    }
    wmAreaPlacesUpdate(fontGetLineHeight());
    gWmCircleBlend.level = objectLightLevel(0x10000);
    memset(gWmCircleBlend.made, 0, sizeof(gWmCircleBlend.made));
    for (int colour = 0; colour < 256; colour++) {
        gWmFogDim[colour] = intensityColorTable[colour][75];
    }
}

static void wmDrawAreas(unsigned char *canvas, const WmClip &clip)
{
    int lineHeight = fontGetLineHeight();
    for (int area = 0; area < wmMaxAreaNum; area++) {
        WmAreaPlace &place = gWmAreaPlaces[area];
        if (place.circle == nullptr) {
            continue;
        }
        if (wmClipMeets(clip, place.x, place.y, place.circle->width, place.circle->height)) {
            wmDrawCircle(canvas, *place.circle, place.x, place.y, clip, &gWmCircleBlend);
        }
        if (place.textY == -1 || place.textY >= clip.bottom
            || place.textY + lineHeight + 2 <= clip.top) {
            continue;
        }
        if (!place.nameKnown) {
            wmAreaName(area, place.name);
            wmAreaPlaceName(&place, fontGetStringWidth(place.name));
        }
        if (place.named) {
            wmDrawAreaName(canvas, place, lineHeight, clip);
        }
    }
}

// The fog over a part of the view.
static void wmDrawFog(unsigned char *canvas, const WmClip &clip)
{
    const unsigned char *dim = gWmFogDim;
    int firstColumn = (wmWorldOffsetX + clip.left - WM_VIEW_X) / WORLDMAP_SUBTILE_SIZE;
    int lastColumn = (wmWorldOffsetX + clip.right - 1 - WM_VIEW_X) / WORLDMAP_SUBTILE_SIZE;
    int firstRow = (wmWorldOffsetY + clip.top - WM_VIEW_Y) / WORLDMAP_SUBTILE_SIZE;
    int lastRow = (wmWorldOffsetY + clip.bottom - 1 - WM_VIEW_Y) / WORLDMAP_SUBTILE_SIZE;
    for (int row = firstRow; row <= lastRow; row++) {
        for (int column = firstColumn; column <= lastColumn; column++) {
            SubtileInfo *subtile = wmSubtileAtCell(column, row, nullptr);
            if (subtile == nullptr || subtile->state == 2) {
                continue;
            }
            int x0 =
                std::max(column * WORLDMAP_SUBTILE_SIZE - wmWorldOffsetX + WM_VIEW_X, clip.left);
            int y0 = std::max(row * WORLDMAP_SUBTILE_SIZE - wmWorldOffsetY + WM_VIEW_Y, clip.top);
            int x1 = std::min(
                (column + 1) * WORLDMAP_SUBTILE_SIZE - wmWorldOffsetX + WM_VIEW_X, clip.right);
            int y1 = std::min(
                (row + 1) * WORLDMAP_SUBTILE_SIZE - wmWorldOffsetY + WM_VIEW_Y, clip.bottom);
            if (subtile->state == 0) {
                wmRowsFill(canvas + y0 * WM_WINDOW_WIDTH + x0, x1 - x0, y1 - y0, WM_WINDOW_WIDTH,
                    _colorTable[0]);
                continue;
            }
            for (int y = y0; y < y1; y++) {
                unsigned char *pixel = canvas + y * WM_WINDOW_WIDTH + x0;
                for (int x = 0; x < x1 - x0; x++) {
                    pixel[x] = dim[pixel[x]];
                }
            }
        }
    }
}

// A marker centred on a world point, when the point is in the view; with viewOnly, only its
// pixels inside the view (the frame covers the rest).
static void wmDrawMarker(const WmArt &art, long long worldX, long long worldY, bool viewOnly)
{
    if (worldX < wmWorldOffsetX || worldX > (long long)wmWorldOffsetX + WM_VIEW_WIDTH - 1
        || worldY < wmWorldOffsetY || worldY > (long long)wmWorldOffsetY + WM_VIEW_HEIGHT - 1) {
        return;
    }
    int x = (int)(worldX - wmWorldOffsetX) + WM_VIEW_X;
    int y = (int)(worldY - wmWorldOffsetY) + WM_VIEW_Y;
    wmBlitClipped(art.data, art.width, art.height, art.width, x - art.width / 2, y - art.height / 2,
        true, viewOnly ? WM_WHOLE_VIEW : WM_WHOLE_WINDOW);
}

static void wmDrawParty(bool viewOnly)
{
    int encounter = WM_ART_ENCOUNTER_0 + (wmGenData.encounterCursorId & 3);
    int picture;
    if (wmGenData.walkDestinationX == 0 && wmGenData.walkDestinationY == 0) {
        picture = wmGenData.encounterIconIsVisible ? encounter
            : wmGenData.mousePressedOnParty        ? WM_ART_PARTY_PRESSED
                                                   : WM_ART_PARTY;
    } else {
        picture = wmGenData.encounterIconIsVisible ? encounter : WM_ART_PARTY_WALKING;
        wmDrawMarker(gWmArt[WM_ART_DESTINATION], wmGenData.walkDestinationX,
            wmGenData.walkDestinationY, viewOnly);
    }
    wmDrawMarker(gWmArt[picture], wmGenData.worldPosX, wmGenData.worldPosY, viewOnly);
}

static void wmKeyMix(unsigned long long *key, unsigned long long value)
{
    *key = (*key ^ value) * 1099511628211ULL;
}

// What the layer is drawn from but the view's place and fog: the areas, the tables and the font.
static unsigned long long wmLayerBaseKey()
{
    unsigned long long key = 14695981039346656037ULL;
    for (unsigned long long value :
        { (unsigned long long)objectLightLevel(0x10000), (unsigned long long)wmNumHorizontalTiles,
            (unsigned long long)wmMaxTileNum, (unsigned long long)(uintptr_t)wmTileInfoList,
            (unsigned long long)wmMaxAreaNum, (unsigned long long)(uintptr_t)wmAreaInfoList,
            (unsigned long long)fontGetCurrent(), (unsigned long long)_colorTable[0],
            (unsigned long long)_colorTable[992], (unsigned long long)(uintptr_t)wmCircleBlendTable,
            (unsigned long long)(uintptr_t)gWmMessageList.entries }) {
        wmKeyMix(&key, value);
    }
    for (int area = 0; area < wmMaxAreaNum; area++) {
        const AreaInfo &info = wmAreaInfoList[area];
        for (int value :
            { info.state, info.size, info.x, info.y, info.areaId, info.visitedState }) {
            wmKeyMix(&key, (unsigned int)value);
        }
    }
    return key;
}

// The base with the view's place and the fog in the view at that place.
static unsigned long long wmLayerKey(unsigned long long base, int offsetX, int offsetY)
{
    unsigned long long key = base;
    wmKeyMix(&key, (unsigned long long)offsetX);
    wmKeyMix(&key, (unsigned long long)offsetY);
    int firstColumn = offsetX / WORLDMAP_SUBTILE_SIZE;
    int lastColumn = (offsetX + WM_VIEW_WIDTH - 1) / WORLDMAP_SUBTILE_SIZE;
    int firstRow = offsetY / WORLDMAP_SUBTILE_SIZE;
    int lastRow = (offsetY + WM_VIEW_HEIGHT - 1) / WORLDMAP_SUBTILE_SIZE;
    for (int row = firstRow; row <= lastRow; row++) {
        for (int column = firstColumn; column <= lastColumn; column++) {
            SubtileInfo *subtile = wmSubtileAtCell(column, row, nullptr);
            wmKeyMix(&key, subtile != nullptr ? (unsigned int)subtile->state : 3);
        }
    }
    return key;
}

// Whether the frame paints over every pixel outside the view.
static bool wmFrameHidesOutsideTheView()
{
    const WmArt &frame = gWmArt[WM_ART_FRAME];
    if (frame.data == nullptr || frame.width < WM_WINDOW_WIDTH || frame.height < WM_WINDOW_HEIGHT) {
        return false;
    }
    for (int y = 0; y < WM_WINDOW_HEIGHT; y++) {
        for (int x = 0; x < WM_WINDOW_WIDTH; x++) {
            if (!wmClipMeets(WM_WHOLE_VIEW, x, y, 1, 1)
                && frame.data[(size_t)y * frame.width + x] == 0) {
                return false;
            }
        }
    }
    return true;
}

// The layer starts as the frame: nothing but the view is drawn into it afterwards.
static void wmLayersBegin()
{
    gWmLayerValid = false;
    gWmLayerUsable = wmFrameHidesOutsideTheView();
    if (!gWmLayerUsable) {
        return;
    }
    const WmArt &frame = gWmArt[WM_ART_FRAME];
    gWmLayer.resize((size_t)WM_WINDOW_WIDTH * WM_WINDOW_HEIGHT);
    blitBufferToBuffer(frame.data, WM_WINDOW_WIDTH, WM_WINDOW_HEIGHT, frame.width, gWmLayer.data(),
        WM_WINDOW_WIDTH);
    gWmFrameInView = false;
    for (int y = WM_VIEW_Y; y < WM_VIEW_Y + WM_VIEW_HEIGHT && !gWmFrameInView; y++) {
        for (int x = WM_VIEW_X; x < WM_VIEW_X + WM_VIEW_WIDTH; x++) {
            if (frame.data[(size_t)y * frame.width + x] != 0) {
                gWmFrameInView = true;
                break;
            }
        }
    }
}

static void wmLayersFree()
{
    gWmLayerValid = false;
    gWmLayerUsable = false;
    gWmLayer.clear();
    gWmLayer.shrink_to_fit();
}

// The world, the areas and the fog inside clip; the world and the fog stay inside the view.
static int wmDrawLayerPart(unsigned char *canvas, const WmClip &clip)
{
    WmClip inView = { std::max(clip.left, WM_WHOLE_VIEW.left),
        std::max(clip.top, WM_WHOLE_VIEW.top), std::min(clip.right, WM_WHOLE_VIEW.right),
        std::min(clip.bottom, WM_WHOLE_VIEW.bottom) };
    if (wmDrawWorld(canvas, inView) == -1) {
        return -1;
    }
    wmDrawAreas(canvas, clip);
    wmDrawFog(canvas, inView);
    return 0;
}

// The pieces of a part of the view that lie outside black fog, gathered along each row of fog
// cells: under black fog what the layer moved there is black already.
static void wmLayerPartPieces(const WmClip &part, std::vector<WmClip> *pieces)
{
    if (wmWorldOffsetX < 0 || wmWorldOffsetY < 0) {  // set by hand: the cells' sums differ
        pieces->push_back(part);
        return;
    }
    int originX = WM_VIEW_X - wmWorldOffsetX;  // the window place of world point 0
    int originY = WM_VIEW_Y - wmWorldOffsetY;
    int firstColumn = (part.left - originX) / WORLDMAP_SUBTILE_SIZE;
    int lastColumn = (part.right - 1 - originX) / WORLDMAP_SUBTILE_SIZE;
    int firstRow = (part.top - originY) / WORLDMAP_SUBTILE_SIZE;
    int lastRow = (part.bottom - 1 - originY) / WORLDMAP_SUBTILE_SIZE;
    for (int row = firstRow; row <= lastRow; row++) {
        int top = std::max(part.top, originY + row * WORLDMAP_SUBTILE_SIZE);
        int bottom = std::min(part.bottom, originY + (row + 1) * WORLDMAP_SUBTILE_SIZE);
        int left = -1;  // where the piece being gathered starts
        for (int column = firstColumn; column <= lastColumn + 1; column++) {
            int cellLeft = originX + column * WORLDMAP_SUBTILE_SIZE;
            SubtileInfo *subtile =
                column <= lastColumn ? wmSubtileAtCell(column, row, nullptr) : nullptr;
            bool black = subtile != nullptr && subtile->state == 0;
            if (column <= lastColumn && !black) {
                if (left == -1) {
                    left = std::max(part.left, cellLeft);
                }
            } else if (left != -1) {
                pieces->push_back({ left, top, std::min(part.right, cellLeft), bottom });
                left = -1;
            }
        }
    }
}

// A view moved by less than its size over what the layer was drawn from: the layer's view is
// moved, and drawn anew are only the edges that came into view and the circles and names that
// came or went with the move. Answers 0 when this does not apply.
static int wmLayerRedrawMoved(unsigned long long baseKey)
{
    int dx = wmWorldOffsetX - gWmLayerOffsetX;
    int dy = wmWorldOffsetY - gWmLayerOffsetY;
    if (std::abs(dx) >= WM_VIEW_WIDTH || std::abs(dy) >= WM_VIEW_HEIGHT
        || wmLayerKey(baseKey, gWmLayerOffsetX, gWmLayerOffsetY) != gWmLayerKey) {
        return 0;
    }
    // In place, row by row so that the frame beside the view stays, in the order that reads each
    // row before it is written over.
    const WmClip &view = WM_WHOLE_VIEW;
    int left = view.left + std::max(0, -dx);
    int right = view.right - std::max(0, dx);
    int top = view.top + std::max(0, -dy);
    int bottom = view.bottom - std::max(0, dy);
    unsigned char *canvas = gWmLayer.data();
    for (int row = 0; row < bottom - top; row++) {
        int y = dy > 0 ? top + row : bottom - 1 - row;
        memmove(canvas + (size_t)y * WM_WINDOW_WIDTH + left,
            canvas + (size_t)(y + dy) * WM_WINDOW_WIDTH + left + dx, right - left);
    }

    std::vector<WmClip> parts;
    if (dx != 0) {
        parts.push_back(dx > 0 ? WmClip { right, view.top, view.right, view.bottom }
                               : WmClip { view.left, view.top, left, view.bottom });
    }
    if (dy != 0) {
        parts.push_back(dy > 0 ? WmClip { view.left, bottom, view.right, view.bottom }
                               : WmClip { view.left, view.top, view.right, top });
    }
    size_t edges = parts.size();
    int lineHeight = fontGetLineHeight();
    for (int area = 0; area < wmMaxAreaNum; area++) {
        WmAreaPlace before;
        WmAreaPlace &now = gWmAreaPlaces[area];
        wmAreaPlace(area, gWmLayerOffsetX, gWmLayerOffsetY, lineHeight, &before);
        if (before.circle == nullptr && now.circle == nullptr) {
            continue;
        }
        // The name is the same at both places: only where it goes differs.
        int width = 0;
        if ((before.circle != nullptr && before.textY != -1)
            || (now.circle != nullptr && now.textY != -1)) {
            wmAreaName(area, now.name);
            width = fontGetStringWidth(now.name);
        }
        wmAreaPlaceName(&before, width);
        wmAreaPlaceName(&now, width);
        // A box at the old place moves with the layer.
        auto redraw = [&](WmClip box, bool old) {
            int shiftX = old ? dx : 0;
            int shiftY = old ? dy : 0;
            parts.push_back(
                { box.left - shiftX, box.top - shiftY, box.right - shiftX, box.bottom - shiftY });
        };
        bool circleChanged = (before.circle == nullptr) != (now.circle == nullptr);
        if (circleChanged) {
            const WmAreaPlace &drawn = now.circle != nullptr ? now : before;
            redraw(
                { drawn.x, drawn.y, drawn.x + drawn.circle->width, drawn.y + drawn.circle->height },
                &drawn == &before);
        }
        if (circleChanged || before.named != now.named) {
            if (before.named) {
                redraw(wmAreaNameBox(before, lineHeight), true);
            }
            if (now.named) {
                redraw(wmAreaNameBox(now, lineHeight), false);
            }
        }
    }
    std::vector<WmClip> pieces;
    for (size_t part = 0; part < parts.size(); part++) {
        WmClip clip = { std::max(parts[part].left, view.left), std::max(parts[part].top, view.top),
            std::min(parts[part].right, view.right), std::min(parts[part].bottom, view.bottom) };
        if (clip.left >= clip.right || clip.top >= clip.bottom) {
            continue;
        }
        pieces.clear();
        if (part < edges) {
            pieces.push_back(clip);
        } else {
            wmLayerPartPieces(clip, &pieces);
        }
        for (const WmClip &piece : pieces) {
            if (wmDrawLayerPart(canvas, piece) == -1) {
                return -1;
            }
        }
    }
    return 1;
}

// Brings the layer to what the view shows now; -1 when a tile's art is missing.
static int wmLayerUpdate()
{
    unsigned long long baseKey = wmLayerBaseKey();
    unsigned long long key = wmLayerKey(baseKey, wmWorldOffsetX, wmWorldOffsetY);
    if (gWmLayerValid && key == gWmLayerKey) {
        return 0;
    }
    wmRedrawBegin();
    int moved = gWmLayerValid ? wmLayerRedrawMoved(baseKey) : 0;
    gWmLayerValid = false;
    if (moved == -1 || (moved == 0 && wmDrawLayerPart(gWmLayer.data(), WM_WHOLE_VIEW) == -1)) {
        return -1;
    }
    gWmLayerKey = key;
    gWmLayerOffsetX = wmWorldOffsetX;
    gWmLayerOffsetY = wmWorldOffsetY;
    gWmLayerValid = true;
    return 0;
}

static void wmDrawOverFrame(bool show);

int wmInterfaceRefresh()
{
    if (!wmInterfaceWasInitialized) {
        return 0;
    }
    if (!gWmLayerUsable) {
        wmRedrawBegin();
        if (wmDrawLayerPart(wmBkWinBuf, WM_WHOLE_WINDOW) == -1) {
            wmInterfaceExit();
            return -1;
        }
        wmDrawParty(false);
        wmRefreshInterfaceOverlay(true);
        return 0;
    }
    if (wmLayerUpdate() == -1) {
        wmInterfaceExit();
        return -1;
    }
    // The layer holds the frame outside the view, so the markers go only inside it; the frame's
    // pixels over the view go over them.
    memcpy(wmBkWinBuf, gWmLayer.data(), gWmLayer.size());
    wmDrawParty(true);
    if (gWmFrameInView) {
        wmArtRunsReady(gWmArt[WM_ART_FRAME], nullptr);
        wmArtRunsPaint(wmBkWinBuf, gWmArt[WM_ART_FRAME], 0, 0, WM_WHOLE_VIEW,
            [](unsigned char *dest, const unsigned char *src, int length) {
                wmRunCopy(dest, src, length);
            });
    }
    wmDrawOverFrame(true);
    return 0;
}

static void wmDrawTabs()
{
    const WmArt &strip = gWmArt[WM_ART_TAB_STRIP];
    int offset = std::max(0, std::min(wmGenData.tabsOffsetY, strip.height - 1));
    int rows = std::min(178, strip.height - offset);
    if (strip.width > 9) {
        wmBlit(strip.data + (size_t)offset * strip.width + 9, std::min(119, strip.width - 9), rows,
            strip.width, 501, 135, false);
    }

    int first = wmGenData.tabsOffsetY / WM_TAB_HEIGHT;
    int skip = wmGenData.tabsOffsetY % WM_TAB_HEIGHT;
    for (int k = 0; k < WM_TAB_BUTTONS; k++) {
        int place = first + k;
        if (place < 0 || place >= wmLabelCount) {
            break;
        }
        const AreaInfo *info = wmAreaInfo(wmLabelList[place]);
        if (info == nullptr || info->labelFid == -1) {
            continue;
        }
        CacheEntry *handle = nullptr;
        Art *art = artLock(info->labelFid, &handle);
        unsigned char *data = art != nullptr ? artGetFrameData(art, 0, 0) : nullptr;
        if (data == nullptr) {
            if (handle != nullptr) {
                artUnlock(handle);
            }
            break;
        }
        int width = artGetWidth(art, 0, 0);
        int height = artGetHeight(art, 0, 0);
        int fromRow = k == 0 ? skip : 0;
        int y = k == 0 ? (skip != 0 ? 137 : 138) : 138 + WM_TAB_HEIGHT * k - skip;
        int rowsDrawn = height - fromRow - (k == WM_TAB_BUTTONS - 1 ? 5 : 0);
        if (rowsDrawn > 0) {
            wmBlit(data + (size_t)fromRow * width, width, rowsDrawn, width, 530, y, false);
        }
        artUnlock(handle);
    }

    const WmArt &frame = gWmArt[WM_ART_TAB_FRAME];
    if (frame.width <= 119 && frame.height <= 178) {
        wmArtDraw(frame, 501, 135, true);
    } else {
        wmBlit(frame.data, std::min(119, frame.width), std::min(178, frame.height), frame.width,
            501, 135, true);
    }
}

static void wmDrawFuelGauge()
{
    int filled = (int)((long long)std::max(0, wmGenData.carFuel) * 70 / WORLDMAP_CAR_FUEL_MAX);
    filled = std::min(70, filled) & ~1;
    for (int row = 0; row < 70; row++) {
        int fromBottom = 69 - row;
        unsigned char colour = 14;
        if (fromBottom < filled) {
            colour = (filled - 1 - fromBottom) % 2 == 0 ? 196 : 14;
        }
        wmBkWinBuf[(339 + row) * WM_WINDOW_WIDTH + 500] = colour;
    }
}

void wmRefreshInterfaceOverlay(bool show)
{
    if (!wmInterfaceWasInitialized) {
        return;
    }
    wmArtDraw(gWmArt[WM_ART_FRAME], 0, 0, true);
    wmDrawOverFrame(show);
}

// What the window shows over its frame: the tabs, the dial, the car and the date.
static void wmDrawOverFrame(bool show)
{
    wmDrawTabs();

    const WmArt &dial = gWmArt[WM_ART_DIAL];
    int frames = artGetFrameCount(dial.art);
    gWmDialFrame = frames > 0 ? (gameTimeGetHour() / 100 + 12) % frames : 0;
    unsigned char *dialData = artGetFrameData(dial.art, gWmDialFrame, 0);
    if (dialData != nullptr) {
        wmBlit(dialData, artGetWidth(dial.art, gWmDialFrame, 0),
            artGetHeight(dial.art, gWmDialFrame, 0), artGetWidth(dial.art, gWmDialFrame, 0), 532,
            48, true);
    }

    const WmArt &car = gWmArt[WM_ART_CAR];
    if (wmGenData.isInCar && car.art != nullptr) {
        int frame = wmGenData.carImageFrameIndex;
        unsigned char *data = artGetFrameData(car.art, frame, 0);
        if (data != nullptr) {
            int width = artGetWidth(car.art, frame, 0);
            wmBlit(data, width, artGetHeight(car.art, frame, 0), width, 514, 336, false);
        }
        wmArtDraw(gWmArt[WM_ART_CAR_PANEL], 499, 330, true);
        wmDrawFuelGauge();
    } else {
        wmArtDraw(gWmArt[WM_ART_NO_CAR_PANEL], 495, 330, true);
    }

    wmInterfaceRefreshDate(false);
    if (show) {
        windowRefresh(wmBkWin);
    }
}

static void wmDrawDigit(int digit, int x)
{
    const WmArt &digits = gWmArt[WM_ART_DIGITS];
    if (digits.width < 9 * (digit + 1)) {
        return;
    }
    wmBlit(digits.data + 9 * digit, 9, digits.height, digits.width, x, 12, false);
}

void wmInterfaceRefreshDate(bool show)
{
    if (!wmInterfaceWasInitialized) {
        return;
    }
    int month;
    int day;
    int year;
    gameTimeGetDate(&month, &day, &year);
    wmDrawDigit(day / 10 % 10, 487);
    wmDrawDigit(day % 10, 496);

    const WmArt &months = gWmArt[WM_ART_MONTHS];
    if (month >= 1 && month <= 12 && months.height >= 15 * (month - 1) + 14) {
        wmBlit(months.data + (size_t)15 * (month - 1) * months.width, std::min(29, months.width),
            14, months.width, 513, 13, false);
    }

    int hour = gameTimeGetHour();
    for (int place = 0; place < 4; place++) {
        int divisor = place == 0 ? 1000 : (place == 1 ? 100 : (place == 2 ? 10 : 1));
        wmDrawDigit(year / divisor % 10, 549 + 9 * place);
        wmDrawDigit(hour / divisor % 10, 594 + 9 * place);
    }

    if (show) {
        Rect rect = { 487, 12, 630, 12 + gWmArt[WM_ART_DIGITS].height };
        windowRefreshRect(wmBkWin, &rect);
    }
}

static void wmTabButtonsEnable(bool enable)
{
    for (int button : gWmTabButtons) {
        if (button != -1) {
            enable ? buttonEnable(button) : buttonDisable(button);
        }
    }
}

// Moves the tab list by its speed, stopping at the target.
static void wmTabsMove()
{
    wmGenData.tabsOffsetY += wmGenData.tabsScrollSpeed;
    bool arrived = wmGenData.tabsScrollSpeed > 0
        ? wmGenData.tabsOffsetY >= wmGenData.tabsScrollTarget
        : wmGenData.tabsOffsetY <= wmGenData.tabsScrollTarget;
    if (arrived) {
        wmGenData.tabsOffsetY = wmGenData.tabsScrollTarget;
    }
    wmRefreshInterfaceOverlay(true);
    if (arrived) {
        wmGenData.tabsScrollSpeed = 0;
        wmTabButtonsEnable(true);
    }
}

void wmInterfaceScrollTabsStart(int delta)
{
    int limit = gWmArt[WM_ART_TAB_STRIP].height - 230;
    if (delta > 0 && wmGenData.tabsOffsetY < limit) {
        wmGenData.tabsScrollTarget = std::min(wmGenData.tabsOffsetY + 7 * delta, limit);
        wmGenData.tabsScrollSpeed = delta;
    } else if (delta < 0 && wmGenData.tabsOffsetY > 0) {
        wmGenData.tabsScrollTarget = std::max(wmGenData.tabsOffsetY + 7 * delta, 0);
        wmGenData.tabsScrollSpeed = delta;
    } else if (wmGenData.tabsScrollSpeed == 0) {
        return;
    }
    wmTabButtonsEnable(false);
    wmTabsMove();
}

void wmInterfaceScrollTabsUpdate()
{
    if (wmGenData.tabsScrollSpeed != 0) {
        wmTabsMove();
    }
}

void wmMouseBkProc()
{
    int x;
    int y;
    mouseGetPosition(&x, &y);
    int dx = x == 0 ? -1 : (x == screenGetWidth() - 1 ? 1 : 0);
    int dy = y == 0 ? -1 : (y == screenGetHeight() - 1 ? 1 : 0);
    if (dx == 0 && dy == 0) {
        if (gameMouseGetCursor() != 1) {
            gameMouseSetCursor(1);
        }
        return;
    }

    unsigned int now = _get_bk_time();
    if (now - gWmLastScrollTime > 50) {
        gWmLastScrollTime = now;
        gWmCouldScroll = true;
        if ((dx < 0 && wmWorldOffsetX <= 0) || (dx > 0 && wmWorldOffsetX >= wmGenData.viewportMaxX)
            || (dy < 0 && wmWorldOffsetY <= 0)
            || (dy > 0 && wmWorldOffsetY >= wmGenData.viewportMaxY)) {
            gWmCouldScroll = false;
        }
        wmViewScroll(dx * WM_SCROLL_STEP, dy * WM_SCROLL_STEP);
        wmInterfaceRefresh();
    }

    // up-left, up, up-right / left, -, right / down-left, down, down-right
    static const int kCursors[3][3] = { { 4, 5, 6 }, { 11, 1, 7 }, { 10, 9, 8 } };
    int cursor = kCursors[dy + 1][dx + 1] + (gWmCouldScroll ? 0 : 8);
    if (gameMouseGetCursor() != cursor) {
        gameMouseSetCursor(cursor);
    }
}

static bool wmTabsNameLess(int a, int b)
{
    return compat_stricmp(wmAreaInfoList[a].name, wmAreaInfoList[b].name) < 0;
}

static int wmTabsBuild()
{
    for (int area = 0; area < wmMaxAreaNum; area++) {
        const AreaInfo *info = &wmAreaInfoList[area];
        if (info->visitedState == 0 || !wmAreaIsOn(info) || info->labelFid == -1) {
            continue;
        }
        if (wmLabelCount % 10 == 0) {
            int *list = (int *)internal_realloc(wmLabelList, sizeof(int) * (wmLabelCount + 10));
            if (list == nullptr) {
                return -1;
            }
            wmLabelList = list;
        }
        wmLabelList[wmLabelCount++] = area;
    }
    if (wmLabelCount > 0) {
        std::stable_sort(wmLabelList, wmLabelList + wmLabelCount, wmTabsNameLess);
    }
    return 0;
}

static int wmButtonAdd(int x, int y, int code, int upSlot, int downSlot)
{
    const WmArt &up = gWmArt[upSlot];
    return screenKitButton(wmBkWin, x, y, up.width, up.height, code, up.data, gWmArt[downSlot].data,
        SCREEN_KIT_SOUNDS_RED);
}

int wmInterfaceInit()
{
    if (wmInterfaceWasInitialized) {
        return 0;
    }
    wmBkWin = windowCreate((screenGetWidth() - WM_WINDOW_WIDTH) / 2,
        (screenGetHeight() - WM_WINDOW_HEIGHT) / 2, WM_WINDOW_WIDTH, WM_WINDOW_HEIGHT,
        _colorTable[0], WINDOW_TOP_LAYER);
    if (wmBkWin == -1) {
        debugPrint("\nwmInterfaceInit: can't create the window");
        return wmInterfaceExit(), -1;
    }
    wmBkWinBuf = windowGetBuffer(wmBkWin);

    for (int slot = 0; slot < WM_ART_COUNT; slot++) {
        if (slot == WM_ART_CAR && !wmGenData.isInCar) {
            continue;
        }
        if (!wmArtLock(kWmArtIndexes[slot], &gWmArt[slot])) {
            return wmInterfaceExit(), -1;
        }
    }
    const WmArt &frame = gWmArt[WM_ART_FRAME];
    wmBlit(frame.data, frame.width, frame.height, frame.width, 0, 0, false);

    bool buttons = wmButtonAdd(519, 439, 'T', WM_ART_RED_UP, WM_ART_RED_DOWN) != -1
        && wmButtonAdd(480, 137, 397, WM_ART_TABS_UP_UP, WM_ART_TABS_UP_DOWN) != -1
        && wmButtonAdd(480, 152, 401, WM_ART_TABS_DOWN_UP, WM_ART_TABS_DOWN_DOWN) != -1;
    for (int k = 0; buttons && k < WM_TAB_BUTTONS; k++) {
        gWmTabButtons[k] =
            wmButtonAdd(508, 138 + WM_TAB_HEIGHT * k, 350 + k, WM_ART_RED_UP, WM_ART_RED_DOWN);
        buttons = gWmTabButtons[k] != -1;
    }
    if (!buttons) {
        debugPrint("\nwmInterfaceInit: can't create the buttons");
        return wmInterfaceExit(), -1;
    }

    gWmCouldScroll = true;
    gWmLastScrollTime = 0;
    tickersAdd(wmMouseBkProc);
    if (wmTabsBuild() == -1) {
        debugPrint("\nwmInterfaceInit: no memory for the tab list");
        return wmInterfaceExit(), -1;
    }
    gWmTileArt.assign(wmMaxTileNum > 0 ? wmMaxTileNum : 0, WmArt {});
    wmLayersBegin();
    wmInterfaceWasInitialized = true;
    return wmInterfaceRefresh();
}

int wmInterfaceExit()
{
    tickersRemove(wmMouseBkProc);
    if (wmBkWin != -1) {
        windowDestroy(wmBkWin);  // its buttons go with it
        wmBkWin = -1;
    }
    wmBkWinBuf = nullptr;
    for (int &button : gWmTabButtons) {
        button = -1;
    }
    for (WmArt &art : gWmArt) {
        wmArtUnlock(&art);
    }
    for (size_t tile = 0; tile < gWmTileArt.size(); tile++) {
        if (gWmTileArt[tile].handle != nullptr && (int)tile < wmMaxTileNum) {
            internal_free(wmTileInfoList[tile].walkMaskData);
            wmTileInfoList[tile].walkMaskData = nullptr;
        }
        wmArtUnlock(&gWmTileArt[tile]);
    }
    gWmTileArt.clear();
    wmLayersFree();

    wmGenData.encounterIconIsVisible = false;
    wmGenData.encounterMapId = -1;
    wmGenData.encounterTableId = -1;
    wmGenData.encounterEntryId = -1;

    interfaceBarShow();
    tileEnable();
    screenKitLeave(&gWmKit);
    internal_free(wmLabelList);
    wmLabelList = nullptr;
    wmLabelCount = 0;
    wmInterfaceWasInitialized = false;
    gWmDialFrame = -1;
    scriptsEnable();
    return 0;
}

// Leaves the screen: -1 when the window could not be released (the palette is then set at once).
static int wmWorldMapClose(int rc)
{
    if (wmInterfaceExit() == -1) {
        gWmFaded = false;
        paletteSetEntries(_cmap);
        return -1;
    }
    if (gWmFaded) {
        paletteFadeTo(_cmap);
        gWmFaded = false;
    }
    return rc;
}

void wmFadeOut()
{
    if (!gWmFaded) {
        paletteFadeTo(gPaletteBlack);
        gWmFaded = true;
    }
}

int wmEnterMap(int map)
{
    wmSeamProbe("wmEnterMap", map);
    wmFadeOut();
    if (mapLoadById(map) == 0) {
        return 0;
    }
    paletteFadeTo(_cmap);
    gWmFaded = false;
    char name[MAP_NAME_SIZE];
    if (wmMapIdxToName(map, name, sizeof(name)) == -1) {
        snprintf(name, sizeof(name), "%d", map);
    }
    mapShowLoadError(name);
    return -1;
}

// The map chosen is entered once the loop has ended: true when it could not be, and the party
// goes on on the world map.
static bool wmWorldMapEnterRefused(int rc, int *map)
{
    if (rc != 0 || *map == -1) {
        return false;
    }
    debugPrint("\nwmWorldMap: entering map %d", *map);
    // What the map left behind asked for and the world map could not carry out (an ending asked
    // for on the way out) is not the next map's to play.
    if (gScriptsRequests != 0) {
        debugPrint("\nwmWorldMap: requests 0x%x of the map left behind dropped", gScriptsRequests);
        scriptsClearPendingRequests();
    }
    if (wmEnterMap(*map) == 0) {
        return false;
    }
    *map = -1;
    return true;
}

static int wmWorldMapFunc(bool townMap)
{
    ScopedGameMode mode(GAME_MODE_WORLDMAP);
    wmFadeOut();
    wmLastRndTime = getTicks();
    _map_save_in_game(true);
    _gsound_background_play_level_music(wmGenData.isInCar ? "20car" : "23world", 12);

    interfaceBarHide();
    tileDisable();
    // The map's exit scripts above run with the map view still going.
    screenKitEnter(&gWmKit, 0, SCREEN_KIT_COVERS_MAP | SCREEN_KIT_OWN_PALETTE);
    fontSetCurrent(101);
    if (gIsoWindow != -1) {
        unsigned char *buffer = windowGetBuffer(gIsoWindow);
        int width = windowGetWidth(gIsoWindow);
        if (buffer != nullptr) {
            bufferFill(buffer, width, windowGetHeight(gIsoWindow), width, _colorTable[0]);
        }
        windowRefresh(gIsoWindow);
    }
    animationStop();

    if (wmInterfaceInit() == -1) {
        return wmWorldMapClose(-1);
    }
    scriptsDisable();
    _scr_remove_all();
    if (gWmFaded) {
        paletteFadeTo(_cmap);
        gWmFaded = false;
    }

    wmGenData.currentAreaId = wmAreaUnderParty();
    gWmLastHealTime = 0;
    debugPrint("\nwmWorldMap: the party at (%d, %d), area %d", wmGenData.worldPosX,
        wmGenData.worldPosY, wmGenData.currentAreaId);
    int map = -1;
    int rc = townMap ? wmInterfaceHandleKey('T', &map) : 0;
    while ((rc == 0 && map == -1) || wmWorldMapEnterRefused(rc, &map)) {
        sharedFpsLimiter.mark();
        int code = inputGetInput();
        korva_gl_scr_process_worldmap();
        unsigned int now = getTicks();
        int mouseX;
        int mouseY;
        mouseGetPositionInWindow(wmBkWin, &mouseX, &mouseY);
        if (screenKitHandleKey(code, SCREEN_KIT_KEYS_QUIT)) {
            code = -1;
        }
        _scriptsCheckGameEvents(nullptr, wmBkWin);
        if (_game_user_wants_to_quit != 0) {
            break;
        }

        int event = mouseGetEvent();
        if (wmGenData.isWalking) {
            int travel = wmPartyTravelFrame(now);
            if (travel != 0) {
                rc = travel == 1 ? 0 : -1;
                break;
            }
        }
        rc = wmInterfaceHandleMouse(event, mouseX, mouseY, &map);
        wmInterfaceScrollTabsUpdate();
        if (rc == 0 && map == -1) {
            rc = wmInterfaceHandleKey(code, &map);
        }
        if ((event & MOUSE_EVENT_WHEEL) != 0) {
            int wheelX;
            int wheelY;
            mouseGetWheel(&wheelX, &wheelY);
            wmInterfaceHandleWheel(mouseX, mouseY, wheelX, wheelY);
        }
        if (!wmInterfaceWasInitialized) {
            rc = -1;  // a tile's art went missing
        }
        if (rc == 0 && map == -1) {
            screenKitEndFrame();
        }
    }

    return wmWorldMapClose(rc);
}

int wmWorldMap()
{
    wmSeamProbe("wmWorldMap", -1);
    return wmWorldMapFunc(false);
}

int wmTownMap()
{
    wmSeamProbe("wmTownMap", -1);
    return wmWorldMapFunc(true);
}
