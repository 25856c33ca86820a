/*
 * Turns each requested text into a small bitmap once, then only copies that bitmap into the map
 * window on redraws. textObjectAdd wraps, renders and places the text and appends it to
 * gTextObjects, and textObjectsRenderInRect finds each block again from its hex, so texts follow
 * the map as it scrolls. Removal by owner only sets a flag; textObjectsTicker later frees flagged
 * and expired texts and asks the map to redraw where they stood. Reset and shutdown free the whole
 * list at once, without a redraw. textObjectsInit has to come first, as adding and drawing are
 * refused before it.
 */
#include "text_object.h"

#include <math.h>
#include <string.h>
#include <string>

#include "debug.h"
#include "draw.h"
#include "font_manager.h"
#include "geometry.h"
#include "input.h"
#include "map.h"
#include "memory.h"
#include "object.h"
#include "settings.h"
#include "tile.h"
#include "word_wrap.h"

static constexpr int TEXT_OBJECT_REMOVE = 0x01;
static constexpr int TEXT_OBJECT_NO_OWNER = 0x02;
static constexpr int TEXT_OBJECT_WRAP_WIDTH = 200;
// The preferences' slider range, and the line delay it derives.
static constexpr double TEXT_OBJECT_MIN_BASE_DELAY = 1.0;  // seconds
static constexpr double TEXT_OBJECT_MAX_BASE_DELAY = 6.0;
static constexpr double TEXT_OBJECT_MAX_LINE_DELAY = 2.0;

struct TextObject {
    int flags;  // TEXT_OBJECT_*
    // Null for a text at the view centre or one whose owner was forgotten. Once the text is listed
    // this is only compared, not followed.
    Object *owner;
    unsigned int start;  // ms
    int linesCount;
    // Chosen once by textObjectPlace and kept, so the block holds its place relative to the hex
    // while the view moves.
    int sx;  // the block's offset from its hex's screen position
    int sy;
    // Copied when the text is added: an owner who walks away leaves the text behind at this hex.
    int tile;
    int x;  // last screen position of the block's top-left corner
    int y;
    int width;
    int height;
    unsigned char *data;  // width x height, 0 transparent
};

// Entries below gTextObjectsCount are set, the rest are null.
static TextObject *gTextObjects[TEXT_OBJECTS_MAX_COUNT];  // in creation order
static int gTextObjectsCount;                             // 0..20
// Borrowed from the caller of textObjectsInit and not freed here.
static unsigned char *gTextObjectsWindowBuffer;
static int gTextObjectsWindowWidth;
static int gTextObjectsWindowHeight;
static bool gTextObjectsInitialized;
static bool gTextObjectsEnabled;
static unsigned int gTextObjectsBaseDelay;  // ms
static unsigned int gTextObjectsLineDelay;  // ms
static TextObjectsTimeProc *gTextObjectsTimeProc;
static TextObjectAddProbe *gTextObjectAddProbe;

static unsigned int textObjectsNow()
{
    return gTextObjectsTimeProc != nullptr ? gTextObjectsTimeProc() : _get_bk_time();
}

static void textObjectFree(TextObject *textObject)
{
    internal_free(textObject->data);
    internal_free(textObject);
}

static void textObjectsFreeAll()
{
    for (int index = 0; index < gTextObjectsCount; index++) {
        textObjectFree(gTextObjects[index]);
        gTextObjects[index] = nullptr;
    }
    gTextObjectsCount = 0;
}

// The delays come from the configuration file, where anything may stand.
static double textObjectsDelaySetting(
    double seconds, const char *key, double min, double max, double fallback)
{
    // A value out of range gives the fallback, not the nearest limit: a configured base delay of 9
    // seconds becomes the default, while textObjectsSetBaseDelay(9) gives 6.
    if (isfinite(seconds) && seconds >= min && seconds <= max) {
        return seconds;
    }
    debugPrint("\n%s: %g is outside %g..%g seconds; using %g\n", key, seconds, min, max, fallback);
    return fallback;
}

// Truncated to whole milliseconds inside min..max seconds; not a number reads as min.
static unsigned int textObjectsDelayMs(double seconds, double min, double max)
{
    // The test is negated because a comparison with NaN is false: seconds < min would let NaN
    // through to the cast, whose result is undefined. 1.2345 seconds becomes 1234 ms.
    if (!(seconds >= min)) {
        seconds = min;
    } else if (seconds > max) {
        seconds = max;
    }
    return (unsigned int)(seconds * 1000.0);
}

int textObjectsInit(unsigned char *windowBuffer, int width, int height)
{
    // A second start is refused and leaves the first buffer and the texts in place.
    if (gTextObjectsInitialized) {
        return -1;
    }

    gTextObjectsCount = 0;
    gTextObjectsWindowBuffer = windowBuffer;
    gTextObjectsWindowWidth = width;
    gTextObjectsWindowHeight = height;
    tickersAdd(textObjectsTicker);
    gTextObjectsEnabled = true;
    gTextObjectsInitialized = true;
    // A default-constructed PreferencesSettings supplies the fallback, so the defaults are kept in
    // one place.
    textObjectsSetBaseDelay(textObjectsDelaySetting(settings.preferences.text_base_delay,
        "text_base_delay", TEXT_OBJECT_MIN_BASE_DELAY, TEXT_OBJECT_MAX_BASE_DELAY,
        PreferencesSettings().text_base_delay));
    textObjectsSetLineDelay(textObjectsDelaySetting(settings.preferences.text_line_delay,
        "text_line_delay", 0.0, TEXT_OBJECT_MAX_LINE_DELAY, PreferencesSettings().text_line_delay));
    return 0;
}

int textObjectsReset()
{
    if (!gTextObjectsInitialized) {
        return -1;
    }

    // Delays and the enabled state are left as they are.
    textObjectsFreeAll();
    // tickersAdd would register a live ticker twice; a removed one it revives.
    tickersRemove(textObjectsTicker);
    tickersAdd(textObjectsTicker);
    return 0;
}

void textObjectsFree()
{
    if (!gTextObjectsInitialized) {
        return;
    }

    textObjectsFreeAll();
    tickersRemove(textObjectsTicker);
    // The time procedure and the probe are kept, so a later textObjectsInit still uses them.
    gTextObjectsInitialized = false;
}

void textObjectsEnable()
{
    gTextObjectsEnabled = true;
}

void textObjectsDisable()
{
    // The start times are not moved, so a text whose lifetime runs out meanwhile goes at the first
    // tick after textObjectsEnable.
    gTextObjectsEnabled = false;
}

void textObjectsSetBaseDelay(double seconds)
{
    gTextObjectsBaseDelay =
        textObjectsDelayMs(seconds, TEXT_OBJECT_MIN_BASE_DELAY, TEXT_OBJECT_MAX_BASE_DELAY);
}

void textObjectsSetLineDelay(double seconds)
{
    gTextObjectsLineDelay = textObjectsDelayMs(seconds, 0.0, TEXT_OBJECT_MAX_LINE_DELAY);
}

void textObjectsSetTimeProc(TextObjectsTimeProc *proc)
{
    gTextObjectsTimeProc = proc;
}

int textObjectsGetCount()
{
    return gTextObjectsCount;
}

// Draws the wrapped lines centred into a fresh block; false without memory.
static bool textObjectRender(
    TextObject *textObject, const char *text, const short *offsets, int color, int outlineColor)
{
    std::string lines[WORD_WRAP_MAX_COUNT];
    int widths[WORD_WRAP_MAX_COUNT];
    int width = 0;
    for (int index = 0; index < textObject->linesCount; index++) {
        // There is one offset more than there are lines. "ab cd" broken after the space has
        // offsets 0, 3 and 6: the first line drops its space, the second its terminator.
        int begin = offsets[index];
        int end = offsets[index + 1];
        // The last line's end lies past the terminator; the break's space is not measured.
        if (end > begin && text[end - 1] == '\0') {
            end--;
        }
        if (end > begin && text[end - 1] == ' ') {
            end--;
        }
        lines[index].assign(text + begin, end - begin);
        widths[index] = fontGetStringWidth(lines[index].c_str());
        width = widths[index] > width ? widths[index] : width;
    }

    int lineHeight = fontGetLineHeight();
    // Each line has one blank row below it: 3 lines of height 10 take 33 rows, or 35 with the
    // outline, which needs a pixel on each side.
    int height = (lineHeight + 1) * textObject->linesCount;
    if (outlineColor != -1) {
        width += 2;
        height += 2;
    }

    textObject->width = width;
    textObject->height = height;
    // The extra byte keeps the request above zero when all lines measure 0.
    textObject->data = (unsigned char *)internal_malloc((size_t)width * height + 1);
    if (textObject->data == nullptr) {
        return false;
    }
    memset(textObject->data, 0, (size_t)width * height + 1);

    // With an outline the text starts one row down. The columns need no such step: a widest line
    // of 60 makes the block 62 wide, and centring puts it 1 pixel in.
    unsigned char *row = textObject->data + (outlineColor != -1 ? width : 0);
    for (int index = 0; index < textObject->linesCount; index++) {
        fontDrawText(row + (width - widths[index]) / 2, lines[index].c_str(), width, width, color);
        row += width * (lineHeight + 1);
    }
    if (outlineColor != -1) {
        // The outline is traced around pixels already drawn, so it has to follow the text.
        bufferOutline(textObject->data, width, height, width, outlineColor);
    }
    return true;
}

static bool textObjectFits(int x, int y, int width, int height)
{
    // The edges may touch: in a window 640 wide, a block of 100 fits at x 540 but not at 541.
    return x >= 0 && x + width <= gTextObjectsWindowWidth && y >= 0
        && y + height <= gTextObjectsWindowHeight;
}

// The first of eight positions around the hex at which the block lies wholly in the window.
static void textObjectPlace(TextObject *textObject, int tx, int ty)
{
    int width = textObject->width;
    int height = textObject->height;
    // 16 is half the width of a hex cell, so the block is centred on the hex: tx 300 and width 100
    // give 266.
    int x0 = tx + 16 - width / 2;
    // An owner's text leaves 60 pixels between its bottom and the hex position, while a text
    // without owner starts at the hex itself. The flag must therefore be set before this call.
    int above = (textObject->flags & TEXT_OBJECT_NO_OWNER) == 0 ? ty - height - 60 : ty;
    const int candidates[8][2] = {
        { x0, above },
        { x0 - width / 2, above },
        { x0 - width / 2 + width, above },
        { tx - width - 16, ty - height - 16 },
        { tx + 48, ty - height - 16 },
        { x0, ty },
        { x0 - width / 2, ty },
        { x0 - width / 2 + width, ty },
    };

    // If no candidate fits, the block stays centred above the hex, partly or wholly outside the
    // window, and drawing clips it.
    int x = x0;
    int y = ty - height - 60;
    for (const auto &candidate : candidates) {
        if (textObjectFits(candidate[0], candidate[1], width, height)) {
            x = candidate[0];
            y = candidate[1];
            break;
        }
    }
    textObject->x = x;
    textObject->y = y;
    textObject->sx = x - tx;
    textObject->sy = y - ty;
}

void textObjectsSetAddProbe(TextObjectAddProbe *probe)
{
    gTextObjectAddProbe = probe;
}

int textObjectAdd(
    Object *owner, const char *text, int font, int color, int outlineColor, Rect *rect)
{
    // The probe runs before the checks, so it also sees texts that are then refused.
    if (gTextObjectAddProbe != nullptr && text != nullptr) {
        gTextObjectAddProbe(owner, text);
    }
    // Texts flagged for removal count until the ticker frees them, so a full list refuses even a
    // text that would replace one.
    if (!gTextObjectsInitialized || gTextObjectsCount >= TEXT_OBJECTS_MAX_COUNT || text == nullptr
        || text[0] == '\0') {
        return -1;
    }
    // A held owner has no hex to anchor the text to.
    if (owner != nullptr && (owner->tile < 0 || owner->tile >= gHexGridSize)) {
        return -1;
    }

    TextObject *textObject = (TextObject *)internal_malloc(sizeof(*textObject));
    if (textObject == nullptr) {
        return -1;
    }
    memset(textObject, 0, sizeof(*textObject));

    // Wrapping and measuring use the current font, which is shared by the program, so each way out
    // from here puts the old one back.
    int oldFont = fontGetCurrent();
    fontSetCurrent(font);

    short offsets[WORD_WRAP_MAX_COUNT];
    short count;
    if (wordWrap(text, TEXT_OBJECT_WRAP_WIDTH, offsets, &count) != 0) {
        fontSetCurrent(oldFont);
        internal_free(textObject);
        return -1;
    }
    // wordWrap counts the line boundaries, one more than the lines: 4 offsets mean 3 lines.
    textObject->linesCount = count - 1;
    if (textObject->linesCount < 1) {
        debugPrint("**Error in text_object_create()\n");
        fontSetCurrent(oldFont);
        internal_free(textObject);
        return -1;
    }

    textObject->owner = owner;
    if (!textObjectRender(textObject, text, offsets, color, outlineColor)) {
        fontSetCurrent(oldFont);
        textObjectFree(textObject);
        return -1;
    }

    if (owner != nullptr) {
        textObject->tile = owner->tile;
    } else {
        textObject->flags |= TEXT_OBJECT_NO_OWNER;
        textObject->tile = gCenterTile;
    }
    int tx;
    int ty;
    // tileToScreenXY writes no position for a tile off the grid, which is one more reason for the
    // check on the owner's tile.
    tileToScreenXY(textObject->tile, &tx, &ty, gElevation);
    textObjectPlace(textObject, tx, ty);

    // The right and bottom edges are inclusive. Nothing is redrawn here; the rectangle lets the
    // caller do that.
    if (rect != nullptr) {
        rect->left = textObject->x;
        rect->top = textObject->y;
        rect->right = textObject->x + textObject->width - 1;
        rect->bottom = textObject->y + textObject->height - 1;
    }

    // The older texts are flagged before the new one is listed, or it would be flagged too. Coming
    // this late, a failed add leaves the old text alone. A null owner matches the other texts
    // without one, so view-centre texts replace each other.
    textObjectsRemoveByOwner(owner);
    textObject->start = textObjectsNow();
    gTextObjects[gTextObjectsCount++] = textObject;
    fontSetCurrent(oldFont);
    return 0;
}

// Recomputes the block's position from its hex on the elevation on view.
static void textObjectFindPlacement(TextObject *textObject, Rect *rect)
{
    int tx;
    int ty;
    // With sx -34, a hex now at x 400 puts the block at 366.
    tileToScreenXY(textObject->tile, &tx, &ty, gElevation);
    textObject->x = tx + textObject->sx;
    textObject->y = ty + textObject->sy;
    rect->left = textObject->x;
    rect->top = textObject->y;
    rect->right = textObject->x + textObject->width - 1;
    rect->bottom = textObject->y + textObject->height - 1;
}

void textObjectsRenderInRect(Rect *rect)
{
    if (!gTextObjectsInitialized || rect == nullptr) {
        return;
    }

    Rect window = { 0, 0, gTextObjectsWindowWidth - 1, gTextObjectsWindowHeight - 1 };
    Rect area;
    // Clipping to the window first keeps the destination pointer and the copied size inside the
    // buffer, whatever rect was asked for.
    if (rectIntersection(rect, &window, &area) == -1) {
        return;
    }
    // List order puts newer texts on top. Flagged texts are still drawn until the ticker takes
    // them.
    for (int index = 0; index < gTextObjectsCount; index++) {
        TextObject *textObject = gTextObjects[index];
        Rect block;
        Rect overlap;
        textObjectFindPlacement(textObject, &block);
        if (rectIntersection(&block, &area, &overlap) == -1) {
            continue;
        }
        // Skips the clipped part of the block: with its left edge at 266 and the overlap starting
        // at 280, copying begins 14 columns in.
        const unsigned char *src = textObject->data + textObject->width * (overlap.top - block.top)
            + (overlap.left - block.left);
        unsigned char *dest =
            gTextObjectsWindowBuffer + gTextObjectsWindowWidth * overlap.top + overlap.left;
        blitBufferToBufferTrans(src, rectGetWidth(&overlap), rectGetHeight(&overlap),
            textObject->width, dest, gTextObjectsWindowWidth);
    }
}

void textObjectsRemoveByOwner(Object *owner)
{
    for (int index = 0; index < gTextObjectsCount; index++) {
        if (gTextObjects[index]->owner == owner) {
            // Only flagged, so that freeing and the redraw stay together in the ticker.
            gTextObjects[index]->flags |= TEXT_OBJECT_REMOVE;
        }
    }
}

void textObjectsForgetOwner(Object *owner)
{
    // Null stands for texts without an owner, which would otherwise all be flagged.
    if (owner == nullptr) {
        return;
    }
    for (int index = 0; index < gTextObjectsCount; index++) {
        if (gTextObjects[index]->owner == owner) {
            gTextObjects[index]->flags |= TEXT_OBJECT_REMOVE;
            // Clearing the pointer keeps a new object at the same address from matching this text.
            gTextObjects[index]->owner = nullptr;
        }
    }
}

void textObjectsTicker()
{
    if (!gTextObjectsEnabled || gTextObjectsCount == 0) {
        return;
    }

    unsigned int now = textObjectsNow();
    bool removed = false;
    Rect dirty = {};
    int kept = 0;
    for (int index = 0; index < gTextObjectsCount; index++) {
        TextObject *textObject = gTextObjects[index];
        // With 3000 ms of base delay and 1500 ms a line, a two-line text lives 6000 ms, and it is
        // still kept at exactly that age.
        unsigned int lifetime =
            gTextObjectsBaseDelay + textObject->linesCount * gTextObjectsLineDelay;
        if ((textObject->flags & TEXT_OBJECT_REMOVE) == 0
            && lifetime >= getTicksBetween(now, textObject->start)) {
            // The list is compacted in place: kept does not pass index, so no unread entry is
            // overwritten and the order stays.
            gTextObjects[kept++] = textObject;
            continue;
        }

        Rect rect;
        textObjectFindPlacement(textObject, &rect);
        // The first rectangle is copied, because a union with the zeroed dirty would stretch it to
        // the window's corner.
        if (removed) {
            rectUnion(&dirty, &rect, &dirty);
        } else {
            dirty = rect;
            removed = true;
        }
        textObjectFree(textObject);
    }
    for (int index = kept; index < gTextObjectsCount; index++) {
        gTextObjects[index] = nullptr;
    }
    gTextObjectsCount = kept;

    // The redraw waits until the list is compacted and the count set, since drawing walks that
    // list and must not meet a freed text.
    if (removed) {
        tileWindowRefreshRect(&dirty, gElevation);
    }
}
