/*
 * Keeps still and animated mouse pointers in a fixed set of cache slots keyed by file name, and
 * hands their pixels to the mouse layer. A request looks the name up first; a miss reads the file,
 * inserts a slot and then shows it. Slots hold the pixels as read together with a palette, and
 * what is drawn is a remapped copy, so the remap can be redone from the originals. The layer
 * borrows those pixels, so the code tracks what it draws from and points it elsewhere before that
 * block is freed. An animation moves only through repeated calls of mouseManagerUpdate, at most
 * one frame per call, toward its target frame.
 */
#include "mouse_manager.h"

#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "compat.h"
#include "datafile.h"
#include "db.h"
#include "debug.h"
#include "fatal.h"
#include "input.h"
#include "memory.h"
#include "mouse.h"

static constexpr int MOUSE_MANAGER_LINE_SIZE = 80;  // 79 characters and the terminator
// Also the room a name mangler has when it writes into its argument, terminator included.
static constexpr int MOUSE_MANAGER_PATH_SIZE = 260;
// Frame counts and indices are stored as signed char, whose largest value is 127; a higher limit
// needs wider fields.
static constexpr int MOUSE_MANAGER_MAX_FRAMES = 127;
// Beyond an hour a cycle is a damaged file, and its frame time in milliseconds would not fit
// an int.
static constexpr float MOUSE_MANAGER_MAX_CYCLE_TIME = 3600.0f;  // seconds

// A macro, so that __LINE__ is the line of the calling code. Pixel blocks returned by
// datafileReadRaw are released with internal_free instead.
#define MM_MALLOC(size) internal_malloc_safe((size), "mouse_manager", __LINE__)
#define MM_FREE(ptr)    internal_free_safe((ptr), "mouse_manager", __LINE__)

static char *mouseManagerNameManglerDefaultImpl(char *name);
static int mouseManagerRateProviderDefaultImpl();
static int mouseManagerTimeProviderDefaultImpl();

// A filled slot owns its data. The current animation and palette pointers below point into these
// slots, so a slot must not be emptied except through mouseManagerFreeCacheEntry.
static MouseManagerCacheEntry gMouseManagerCache[MOUSE_MANAGER_CACHE_CAPACITY];
// Can be false while the two current pointers are still set: mouseManagerSetMouseShape clears only
// this flag when it shows a still image.
static bool gMouseManagerIsAnimating = false;
// The stamp for the next insertion. It only grows, so a lower ref means an older slot.
static int gMouseManagerCurrentRef = 1;
static MouseManagerTimeProvider *gMouseManagerTimeProvider = mouseManagerTimeProviderDefaultImpl;
static MouseManagerRateProvider *gMouseManagerRateProvider = mouseManagerRateProviderDefaultImpl;
static MouseManagerNameMangler *gMouseManagerNameMangler = mouseManagerNameManglerDefaultImpl;
// The slot last found or inserted, which mouseManagerResetMouse redraws. A successful lookup moves
// it too.
static int gMouseManagerCurrentCacheEntryIndex = 0;
// The remapped pixels of the still pointer. The mouse layer does not copy its image, so this block
// has to live as long as it is shown.
static unsigned char *gMouseManagerCurrentStaticData = nullptr;
static MouseManagerAnimatedData *gMouseManagerCurrentAnimatedData = nullptr;
static unsigned char *gMouseManagerCurrentPalette = nullptr;
// The animation whose frame the mouse layer now draws from, so that freeing its slot can hand
// the layer something else first.
static MouseManagerAnimatedData *gMouseManagerShownAnimatedData = nullptr;

// Returns the argument itself, which in mouseManagerMangle is the caller's buffer holding the
// plain name.
static char *mouseManagerNameManglerDefaultImpl(char *name)
{
    return name;
}

// Ticks per second, to agree with the millisecond clock of the default time provider.
static int mouseManagerRateProviderDefaultImpl()
{
    return 1000;
}

static int mouseManagerTimeProviderDefaultImpl()
{
    return (int)getTicks();
}

// The mangler may write into its argument, so it gets a copy of the name.
static char *mouseManagerMangle(const char *fileName, char *buffer)
{
    snprintf(buffer, MOUSE_MANAGER_PATH_SIZE, "%s", fileName);
    // The result may point into the buffer or to storage of the mangler, so callers keep their
    // buffer alive for as long as they use the name.
    char *mangled = gMouseManagerNameMangler(buffer);
    return mangled != nullptr ? mangled : buffer;
}

// Only the part after the last dot counts, in either case; a name without a dot is not one.
static bool mouseManagerIsMouFile(const char *fileName)
{
    const char *dot = strrchr(fileName, '.');
    return dot != nullptr && compat_stricmp(dot + 1, "mou") == 0;
}

// Tests just the first four characters, in either case. The numbers that follow are checked by
// mouseManagerReadAnimation.
static bool mouseManagerIsAnimHeader(const char *line)
{
    return compat_strnicmp(line, "anim", 4) == 0;
}

// strncpy leaves a long name unterminated, hence the explicit last byte. A name cut here is still
// found, because the lookup compares no more than the same MOUSE_MANAGER_NAME_SIZE - 1 characters.
static void mouseManagerCopyName(char *dest, const char *fileName)
{
    strncpy(dest, fileName, MOUSE_MANAGER_NAME_SIZE - 1);
    dest[MOUSE_MANAGER_NAME_SIZE - 1] = '\0';
}

// Puts up the built-in arrow, after which neither the still copy nor a frame of an animation is in
// use by the layer.
static void mouseManagerShowDefault()
{
    mouseSetFrame(nullptr, 0, 0, 0, 0, 0, 0);
    gMouseManagerShownAnimatedData = nullptr;
}

// For paths that show nothing new: the layer must not keep drawing from the freed copy.
static void mouseManagerReleaseStaticCopy()
{
    // Without a copy the layer shows a frame or the arrow, and that is left as it is.
    if (gMouseManagerCurrentStaticData != nullptr) {
        mouseManagerShowDefault();
        MM_FREE(gMouseManagerCurrentStaticData);
        gMouseManagerCurrentStaticData = nullptr;
    }
}

// Ends the stepping but leaves the last frame on the screen. The shown pointer is kept for that
// reason, so that freeing the slot still notices the frame is in use.
static void mouseManagerStopAnimation()
{
    gMouseManagerIsAnimating = false;
    gMouseManagerCurrentAnimatedData = nullptr;
    gMouseManagerCurrentPalette = nullptr;
}

// A fresh remapped copy of the slot's pixels replaces the one shown; the old one is freed only
// once the layer draws from the new one.
static bool mouseManagerShowStatic(MouseManagerCacheEntry *entry, int hotX, int hotY)
{
    MouseManagerStaticData *staticData = entry->staticData;
    size_t size = (size_t)staticData->width * (size_t)staticData->height;
    unsigned char *copy = (unsigned char *)MM_MALLOC(size);
    // The remap writes into the buffer it is given, so it works on a copy and the slot's pixels
    // stay as read for the next remap.
    memcpy(copy, staticData->data, size);
    datafileRemapFromPalette8(copy, entry->palette, staticData->width, staticData->height);

    // Rows are packed without gaps, so the width is also the pitch. On failure the layer keeps its
    // previous image, and so the old copy must survive and only the new one is freed.
    if (mouseSetFrame(copy, staticData->width, staticData->height, staticData->width, hotX, hotY, 0)
        != 0) {
        MM_FREE(copy);
        return false;
    }

    if (gMouseManagerCurrentStaticData != nullptr) {
        MM_FREE(gMouseManagerCurrentStaticData);
    }
    gMouseManagerCurrentStaticData = copy;
    gMouseManagerShownAnimatedData = nullptr;
    return true;
}

// With remap set, the frame is rebuilt from its original, which needs gMouseManagerCurrentPalette
// to be set beforehand. Without it the frame is shown as it was last mapped.
static void mouseManagerShowFrame(MouseManagerAnimatedData *animatedData, bool remap)
{
    int frame = animatedData->currentFrame;
    if (remap) {
        memcpy(animatedData->frames[frame], animatedData->frameOriginals[frame],
            (size_t)animatedData->width * (size_t)animatedData->height);
        datafileRemapFromPalette8(animatedData->frames[frame], gMouseManagerCurrentPalette,
            animatedData->width, animatedData->height);
    }
    mouseSetFrame(animatedData->frames[frame], animatedData->width, animatedData->height,
        animatedData->width, animatedData->frameHotX[frame], animatedData->frameHotY[frame], 0);
    gMouseManagerShownAnimatedData = animatedData;
}

// Accepts a half-read record: frames not reached yet are null and skipped. It does not look at the
// mouse layer, so a record that may be on display has to go through mouseManagerFreeCacheEntry.
static void mouseManagerFreeAnimatedData(MouseManagerAnimatedData *animatedData)
{
    for (int index = 0; index < animatedData->frameCount; index++) {
        if (animatedData->frames[index] != nullptr) {
            MM_FREE(animatedData->frames[index]);
        }
        if (animatedData->frameOriginals[index] != nullptr) {
            MM_FREE(animatedData->frameOriginals[index]);
        }
    }
    MM_FREE(animatedData->frames);
    MM_FREE(animatedData->frameOriginals);
    MM_FREE(animatedData->frameHotX);
    MM_FREE(animatedData->frameHotY);
    MM_FREE(animatedData);
}

void mouseManagerInit()
{
    mouseSetSensitivity(1.0);
}

void mouseManagerExit()
{
    // The arrow goes up first, because the blocks freed below may be the ones the layer draws
    // from.
    mouseManagerShowDefault();

    if (gMouseManagerCurrentStaticData != nullptr) {
        MM_FREE(gMouseManagerCurrentStaticData);
        gMouseManagerCurrentStaticData = nullptr;
    }

    mouseManagerFlushCache();
    mouseManagerStopAnimation();
    gMouseManagerCurrentCacheEntryIndex = 0;
    // The mangler returns to its default here, while the time and rate providers stay as they were
    // set.
    gMouseManagerNameMangler = mouseManagerNameManglerDefaultImpl;
}

void mouseManagerSetNameMangler(MouseManagerNameMangler *mangler)
{
    gMouseManagerNameMangler = mangler != nullptr ? mangler : mouseManagerNameManglerDefaultImpl;
}

// The unit must agree with the rate provider, which says how many of these ticks make a second.
// Null restores the default.
void mouseManagerSetTimeProvider(MouseManagerTimeProvider *provider)
{
    gMouseManagerTimeProvider =
        provider != nullptr ? provider : mouseManagerTimeProviderDefaultImpl;
}

void mouseManagerSetRateProvider(MouseManagerRateProvider *provider)
{
    gMouseManagerRateProvider =
        provider != nullptr ? provider : mouseManagerRateProviderDefaultImpl;
}

// Matches either name of a slot, ignoring case, and on a hit makes that slot the current one even
// if the caller only wanted its sizes. Null out pointers are skipped. On a miss the function
// returns null and writes none of the outputs, so callers test the entry before they read the
// type.
MouseManagerCacheEntry *mouseManagerFindCacheEntry(const char *fileName, unsigned char **palettePtr,
    int *hotXPtr, int *hotYPtr, int *widthPtr, int *heightPtr, int *typePtr)
{
    for (int index = 0; index < MOUSE_MANAGER_CACHE_CAPACITY; index++) {
        MouseManagerCacheEntry *entry = &(gMouseManagerCache[index]);
        if (compat_strnicmp(entry->fileName, fileName, MOUSE_MANAGER_NAME_SIZE - 1) != 0
            && compat_strnicmp(entry->secondFileName, fileName, MOUSE_MANAGER_NAME_SIZE - 1) != 0) {
            continue;
        }
        // An empty slot has empty names; only an empty request could match it.
        if (entry->type == MOUSE_MANAGER_MOUSE_TYPE_NONE) {
            continue;
        }

        gMouseManagerCurrentCacheEntryIndex = index;

        int hotX = 0;
        int hotY = 0;
        int width = 0;
        int height = 0;
        if (entry->type == MOUSE_MANAGER_MOUSE_TYPE_STATIC) {
            hotX = entry->staticData->hotX;
            hotY = entry->staticData->hotY;
            width = entry->staticData->width;
            height = entry->staticData->height;
        } else {
            MouseManagerAnimatedData *animatedData = entry->animatedData;
            // Each frame has its own hot spot, so the answer depends on where the animation
            // stands; the size is common to all frames.
            hotX = animatedData->frameHotX[animatedData->currentFrame];
            hotY = animatedData->frameHotY[animatedData->currentFrame];
            width = animatedData->width;
            height = animatedData->height;
        }

        if (palettePtr != nullptr) {
            *palettePtr = entry->palette;
        }
        if (hotXPtr != nullptr) {
            *hotXPtr = hotX;
        }
        if (hotYPtr != nullptr) {
            *hotYPtr = hotY;
        }
        if (widthPtr != nullptr) {
            *widthPtr = width;
        }
        if (heightPtr != nullptr) {
            *heightPtr = height;
        }
        if (typePtr != nullptr) {
            *typePtr = entry->type;
        }
        return entry;
    }

    return nullptr;
}

// Takes ownership of data, copies the palette and the name, and returns the slot index. The slot
// is chosen in this order: one already holding this file name, then an empty one, then the one
// with the lowest ref.
int mouseManagerInsertCacheEntry(
    void *data, int type, const unsigned char *palette, const char *fileName)
{
    int foundIndex = -1;

    for (int index = 0; index < MOUSE_MANAGER_CACHE_CAPACITY; index++) {
        MouseManagerCacheEntry *entry = &(gMouseManagerCache[index]);
        if (entry->type != MOUSE_MANAGER_MOUSE_TYPE_NONE
            && compat_stricmp(entry->fileName, fileName) == 0) {
            mouseManagerFreeCacheEntry(entry);
            foundIndex = index;
            break;
        }
    }

    if (foundIndex == -1) {
        for (int index = 0; index < MOUSE_MANAGER_CACHE_CAPACITY; index++) {
            if (gMouseManagerCache[index].type == MOUSE_MANAGER_MOUSE_TYPE_NONE) {
                foundIndex = index;
                break;
            }
        }
    }

    if (foundIndex == -1) {
        // Starts above the stamps handed out so far, so the first filled slot already qualifies. A
        // lookup does not renew ref, so the slot inserted longest ago goes: with refs 5, 3 and 9
        // it is the one with 3, however recently it was shown.
        int lowestRef = gMouseManagerCurrentRef;
        for (int index = 0; index < MOUSE_MANAGER_CACHE_CAPACITY; index++) {
            if (gMouseManagerCache[index].ref < lowestRef) {
                lowestRef = gMouseManagerCache[index].ref;
                foundIndex = index;
            }
        }

        if (foundIndex == -1) {
            debugPrint("Mouse cache overflow!!!!\n");
            fatalExit(1, "Mouse cache overflow!!!!");
        }

        // If the evicted slot holds the running animation, this also stops it and puts up the
        // arrow.
        mouseManagerFreeCacheEntry(&(gMouseManagerCache[foundIndex]));
    }

    MouseManagerCacheEntry *entry = &(gMouseManagerCache[foundIndex]);
    entry->type = type;
    memcpy(entry->palette, palette, MOUSE_MANAGER_PALETTE_SIZE);
    entry->ref = gMouseManagerCurrentRef++;
    mouseManagerCopyName(entry->fileName, fileName);
    entry->secondFileName[0] = '\0';
    // Read back later as staticData or animatedData according to type, so the two must agree.
    entry->data = data;
    return foundIndex;
}

// An empty slot passes the switch untouched, so freeing one again does no harm. A still pointer
// stays on the screen when its slot goes, because the layer draws from the separate copy.
void mouseManagerFreeCacheEntry(MouseManagerCacheEntry *entry)
{
    switch (entry->type) {
        case MOUSE_MANAGER_MOUSE_TYPE_STATIC:
            if (entry->staticData != nullptr) {
                if (entry->staticData->data != nullptr) {
                    internal_free(entry->staticData->data);  // the image reader's block
                }
                MM_FREE(entry->staticData);
            }
            break;
        case MOUSE_MANAGER_MOUSE_TYPE_ANIMATED:
            if (entry->animatedData != nullptr) {
                // The layer may be drawing one of these frames, and the update stepping them.
                if (entry->animatedData == gMouseManagerShownAnimatedData) {
                    mouseManagerShowDefault();
                }
                if (entry->animatedData == gMouseManagerCurrentAnimatedData) {
                    mouseManagerStopAnimation();
                }
                mouseManagerFreeAnimatedData(entry->animatedData);
            }
            break;
    }

    entry->data = nullptr;
    entry->type = MOUSE_MANAGER_MOUSE_TYPE_NONE;
    entry->fileName[0] = '\0';
    entry->secondFileName[0] = '\0';
}

void mouseManagerFlushCache()
{
    for (int index = 0; index < MOUSE_MANAGER_CACHE_CAPACITY; index++) {
        mouseManagerFreeCacheEntry(&(gMouseManagerCache[index]));
    }
}

// Only sets the state that mouseManagerUpdate steps; drawing is left to the caller. Both pointers
// borrow from the slot and end with it.
static void mouseManagerMakeAnimationCurrent(MouseManagerCacheEntry *entry)
{
    gMouseManagerIsAnimating = true;
    gMouseManagerCurrentAnimatedData = entry->animatedData;
    gMouseManagerCurrentPalette = entry->palette;
}

// Shows a still image with the caller's hot spot, reading it on a miss. A cached animation is
// merely made current again, and the hot spot is then ignored.
bool mouseManagerSetMouseShape(char *fileName, int hotX, int hotY)
{
    int type;
    MouseManagerCacheEntry *entry =
        mouseManagerFindCacheEntry(fileName, nullptr, nullptr, nullptr, nullptr, nullptr, &type);
    if (entry != nullptr && type == MOUSE_MANAGER_MOUSE_TYPE_ANIMATED) {
        mouseManagerMakeAnimationCurrent(entry);
        return true;
    }

    if (entry == nullptr) {
        char buffer[MOUSE_MANAGER_PATH_SIZE];
        int width;
        int height;
        unsigned char *data =
            datafileReadRaw(mouseManagerMangle(fileName, buffer), &width, &height);
        if (data == nullptr) {
            return false;
        }
        // No slot owns the pixels yet, so they are released here, with the call that matches the
        // image reader.
        if (width <= 0 || height <= 0) {
            internal_free(data);
            return false;
        }

        MouseManagerStaticData *staticData =
            (MouseManagerStaticData *)MM_MALLOC(sizeof(MouseManagerStaticData));
        staticData->data = data;
        staticData->hotX = hotX;
        staticData->hotY = hotY;
        staticData->width = width;
        staticData->height = height;

        // From here the slot owns the record and its pixels. The insertion may empty another slot
        // to make room.
        int index = mouseManagerInsertCacheEntry(
            staticData, MOUSE_MANAGER_MOUSE_TYPE_STATIC, datafileGetPalette(), fileName);
        gMouseManagerCurrentCacheEntryIndex = index;
        entry = &(gMouseManagerCache[index]);
    }

    // Uses the hot spot of this call. A slot that was already cached keeps the one it was loaded
    // with, which mouseManagerSetMousePointer and mouseManagerResetMouse use.
    if (!mouseManagerShowStatic(entry, hotX, hotY)) {
        return false;
    }
    gMouseManagerIsAnimating = false;
    return true;
}

// Shows a pointer by name. A cached one is shown at once, a .mou file goes to
// mouseManagerSetMouseShape with its hot spot at 0, 0, and another file must start with the
// animation header and is loaded by mouseManagerSetFrame.
bool mouseManagerSetMousePointer(char *fileName)
{
    int type;
    MouseManagerCacheEntry *entry =
        mouseManagerFindCacheEntry(fileName, nullptr, nullptr, nullptr, nullptr, nullptr, &type);
    if (entry != nullptr) {
        mouseManagerStopAnimation();

        if (type == MOUSE_MANAGER_MOUSE_TYPE_STATIC) {
            return mouseManagerShowStatic(entry, entry->staticData->hotX, entry->staticData->hotY);
        }

        MouseManagerAnimatedData *animatedData = entry->animatedData;
        // Rewinds the animation, and with target equal to current it stands still until
        // mouseManagerSetFrame picks another frame.
        animatedData->currentFrame = 0;
        animatedData->targetFrame = 0;
        mouseManagerMakeAnimationCurrent(entry);
        mouseManagerShowFrame(animatedData, false);
        // Freed only now that the layer draws from the animation's frame.
        if (gMouseManagerCurrentStaticData != nullptr) {
            MM_FREE(gMouseManagerCurrentStaticData);
            gMouseManagerCurrentStaticData = nullptr;
        }
        return true;
    }

    if (mouseManagerIsMouFile(fileName)) {
        return mouseManagerSetMouseShape(fileName, 0, 0);
    }

    char buffer[MOUSE_MANAGER_PATH_SIZE];
    char *mangledFileName = mouseManagerMangle(fileName, buffer);
    // Opened just to look at the header; mouseManagerSetFrame opens the file again and parses it
    // from the start.
    XFile *stream = fileOpen(mangledFileName, "r");
    if (stream == nullptr) {
        debugPrint("Can't find %s\n", mangledFileName);
        return false;
    }

    char line[MOUSE_MANAGER_LINE_SIZE];
    line[0] = '\0';
    if (fileReadString(line, sizeof(line), stream) == nullptr || line[0] == '\0') {
        fileClose(stream);
        return false;
    }
    fileClose(stream);

    // This refusal also ends the exchange between the two functions: mouseManagerSetFrame sends
    // files without the header here, and sending them back would recurse without end.
    if (!mouseManagerIsAnimHeader(line)) {
        return false;
    }

    bool loaded = mouseManagerSetFrame(fileName, 0);
    if (loaded) {
        mouseManagerCopyName(
            gMouseManagerCache[gMouseManagerCurrentCacheEntryIndex].secondFileName, fileName);
    }
    return loaded;
}

// The frames read so far are freed with the record.
static MouseManagerAnimatedData *mouseManagerReadAnimation(
    XFile *stream, const char *mangledFileName, const char *header, int targetFrame)
{
    const char *blank = strchr(header, ' ');
    if (blank == nullptr) {
        return nullptr;
    }

    int count = 0;
    float cycleTime = 0.0f;
    // Both numbers are required. "anim 8 2.0" means 8 frames and a cycle of 2 seconds.
    if (sscanf(blank + 1, "%d %f", &count, &cycleTime) != 2) {
        debugPrint("Bad header in %s\n", mangledFileName);
        return nullptr;
    }
    if (count < 1 || count > MOUSE_MANAGER_MAX_FRAMES) {
        debugPrint("Bad frame count %d in %s\n", count, mangledFileName);
        return nullptr;
    }
    // Written so that NaN fails too.
    if (!(fabsf(cycleTime) <= MOUSE_MANAGER_MAX_CYCLE_TIME)) {
        debugPrint("Bad cycle time %g in %s\n", (double)cycleTime, mangledFileName);
        return nullptr;
    }

    MouseManagerAnimatedData *animatedData =
        (MouseManagerAnimatedData *)MM_MALLOC(sizeof(MouseManagerAnimatedData));
    animatedData->frames = (unsigned char **)MM_MALLOC(sizeof(unsigned char *) * count);
    animatedData->frameOriginals = (unsigned char **)MM_MALLOC(sizeof(unsigned char *) * count);
    animatedData->frameHotX = (int *)MM_MALLOC(sizeof(int) * count);
    animatedData->frameHotY = (int *)MM_MALLOC(sizeof(int) * count);
    // The lists must hold nulls before the first frame is read, because each failure below frees
    // the whole record.
    for (int index = 0; index < count; index++) {
        animatedData->frames[index] = nullptr;
        animatedData->frameOriginals[index] = nullptr;
        animatedData->frameHotX[index] = 0;
        animatedData->frameHotY[index] = 0;
    }
    animatedData->width = 0;
    animatedData->height = 0;
    animatedData->cycleTime = cycleTime;
    // Already due, so the first update may step at once.
    animatedData->nextUpdate = gMouseManagerTimeProvider();
    animatedData->currentFrame = 0;
    animatedData->frameCount = (signed char)count;
    animatedData->targetFrame = (signed char)targetFrame;
    // Playback starts at frame 0 and takes the shorter way round. With 8 frames, target 2 goes
    // forward through 1, while target 6 goes backward through 7.
    animatedData->direction = targetFrame < count / 2 ? 1 : -1;

    int framesRead = 0;
    for (; framesRead < count; framesRead++) {
        char line[MOUSE_MANAGER_LINE_SIZE];
        // The end of the file or an empty string ends the list early, and the frames read so far
        // are kept. A malformed line or an unreadable image gives up the whole animation.
        if (fileReadString(line, sizeof(line), stream) == nullptr || line[0] == '\0') {
            debugPrint(
                "Not enough frames in %s, got %d, needed %d", mangledFileName, framesRead, count);
            break;
        }

        // The line is split at its first blank, so a frame name cannot contain one.
        char *frameBlank = strchr(line, ' ');
        if (frameBlank == nullptr) {
            debugPrint("Bad line %s in %s\n", line, mangledFileName);
            mouseManagerFreeAnimatedData(animatedData);
            return nullptr;
        }
        *frameBlank = '\0';
        if (!compat_path_is_confined(line)) {
            debugPrint("Frame name %s in %s leaves the game's folders\n", line, mangledFileName);
            mouseManagerFreeAnimatedData(animatedData);
            return nullptr;
        }

        int hotX = 0;
        int hotY = 0;
        // Missing numbers leave zeros: a line with only "3" after the name gives the hot spot 3,
        // 0.
        sscanf(frameBlank + 1, "%d %d", &hotX, &hotY);

        char frameBuffer[MOUSE_MANAGER_PATH_SIZE];
        int width = 0;
        int height = 0;
        unsigned char *data =
            datafileReadRaw(mouseManagerMangle(line, frameBuffer), &width, &height);
        if (data == nullptr) {
            debugPrint("Can't read frame %s of %s\n", line, mangledFileName);
            mouseManagerFreeAnimatedData(animatedData);
            return nullptr;
        }

        // Every frame is drawn and restored at one size; another size would be read past its end.
        if (width <= 0 || height <= 0
            || (framesRead > 0
                && (width != animatedData->width || height != animatedData->height))) {
            debugPrint("Frame %s of %s is %d x %d, not %d x %d\n", line, mangledFileName, width,
                height, animatedData->width, animatedData->height);
            internal_free(data);
            mouseManagerFreeAnimatedData(animatedData);
            return nullptr;
        }

        size_t size = (size_t)width * (size_t)height;
        // Two copies per frame: the original stays as read, and the other is remapped for drawing
        // and can be rebuilt from it.
        animatedData->frameOriginals[framesRead] = (unsigned char *)MM_MALLOC(size);
        memcpy(animatedData->frameOriginals[framesRead], data, size);
        internal_free(data);

        animatedData->frames[framesRead] = (unsigned char *)MM_MALLOC(size);
        memcpy(animatedData->frames[framesRead], animatedData->frameOriginals[framesRead], size);
        datafileRemapFromPalette8(
            animatedData->frames[framesRead], datafileGetPalette(), width, height);

        animatedData->frameHotX[framesRead] = hotX;
        animatedData->frameHotY[framesRead] = hotY;
        animatedData->width = width;
        animatedData->height = height;
    }

    // A short list plays the frames it has; a missing frame is never shown.
    if (framesRead == 0) {
        mouseManagerFreeAnimatedData(animatedData);
        return nullptr;
    }
    // The cycle time stays as given, so fewer frames last longer each: 5 frames read of 8 in a 2
    // second cycle take 0.4 instead of 0.25 seconds. A target of 6 would then be out of range and
    // becomes 0.
    animatedData->frameCount = (signed char)framesRead;
    if (animatedData->targetFrame < 0 || animatedData->targetFrame >= framesRead) {
        animatedData->targetFrame = 0;
    }
    return animatedData;
}

// Sends an animation toward targetFrame. If it is cached, only target and direction change and
// mouseManagerUpdate does the walking; otherwise the file is loaded and shown from frame 0.
bool mouseManagerSetFrame(char *fileName, int targetFrame)
{
    int type;
    MouseManagerCacheEntry *entry =
        mouseManagerFindCacheEntry(fileName, nullptr, nullptr, nullptr, nullptr, nullptr, &type);
    if (entry != nullptr) {
        if (type == MOUSE_MANAGER_MOUSE_TYPE_ANIMATED) {
            MouseManagerAnimatedData *animatedData = entry->animatedData;
            int count = animatedData->frameCount;
            int current = animatedData->currentFrame;
            if (targetFrame < 0 || targetFrame >= count) {
                debugPrint("mouseSetFrame: frame %d out of range in %s\n", targetFrame, fileName);
                return false;
            }

            animatedData->targetFrame = (signed char)targetFrame;
            // Compares the direct distance with the one across the end of the list. With 8 frames,
            // going from 6 to 1 is 5 steps back or 3 forward, so the direction is 1 and the frames
            // are 7, 0, 1. Equal distances go across the end.
            if (targetFrame < current) {
                animatedData->direction =
                    current - targetFrame < targetFrame + count - current ? -1 : 1;
            } else {
                animatedData->direction =
                    targetFrame - current < current + count - targetFrame ? 1 : -1;
            }

            // If this animation is already running, its current frame is on the screen and stays
            // there. Otherwise that frame is shown first, and the palette must be set before the
            // call because the remap reads it.
            if (!gMouseManagerIsAnimating || gMouseManagerCurrentAnimatedData != animatedData) {
                gMouseManagerCurrentPalette = entry->palette;
                mouseManagerShowFrame(animatedData, true);
                if (gMouseManagerCurrentStaticData != nullptr) {
                    MM_FREE(gMouseManagerCurrentStaticData);
                    gMouseManagerCurrentStaticData = nullptr;
                }
            }

            mouseManagerMakeAnimationCurrent(entry);
            // Makes the next update due at once instead of waiting out the old delay.
            animatedData->nextUpdate = gMouseManagerTimeProvider();
            return true;
        }

        // A still image has no frames, so targetFrame plays no part.
        mouseManagerSetMousePointer(fileName);
        return true;
    }

    // Done before the file is opened, so a load that fails has still ended the animation or
    // replaced the still pointer by the arrow.
    if (gMouseManagerIsAnimating) {
        mouseManagerStopAnimation();
    } else {
        mouseManagerReleaseStaticCopy();
    }

    char buffer[MOUSE_MANAGER_PATH_SIZE];
    char *mangledFileName = mouseManagerMangle(fileName, buffer);
    XFile *stream = fileOpen(mangledFileName, "r");
    if (stream == nullptr) {
        debugPrint("mouseSetFrame: couldn't find %s\n", mangledFileName);
        return false;
    }

    char line[MOUSE_MANAGER_LINE_SIZE];
    line[0] = '\0';
    if (fileReadString(line, sizeof(line), stream) == nullptr || line[0] == '\0') {
        fileClose(stream);
        return false;
    }

    if (!mouseManagerIsAnimHeader(line)) {
        // Closed first, because mouseManagerSetMousePointer may open the same file again.
        fileClose(stream);
        mouseManagerSetMousePointer(fileName);
        return true;
    }

    MouseManagerAnimatedData *animatedData =
        mouseManagerReadAnimation(stream, mangledFileName, line, targetFrame);
    fileClose(stream);
    if (animatedData == nullptr) {
        return false;
    }

    // Inserted only once the file has been read completely, so a bad file costs no slot. The slot
    // holds a single palette, taken after the last frame, and later remaps use it for each frame.
    int index = mouseManagerInsertCacheEntry(
        animatedData, MOUSE_MANAGER_MOUSE_TYPE_ANIMATED, datafileGetPalette(), fileName);
    gMouseManagerCurrentCacheEntryIndex = index;
    entry = &(gMouseManagerCache[index]);
    mouseManagerCopyName(entry->secondFileName, fileName);
    mouseManagerMakeAnimationCurrent(entry);
    // No remap, since the reader has just mapped the frames.
    mouseManagerShowFrame(animatedData, false);
    return true;
}

// Meant to be called over and over. A call that comes late still advances one frame only, and the
// next delay counts from that call.
void mouseManagerUpdate()
{
    if (!gMouseManagerIsAnimating) {
        return;
    }

    MouseManagerAnimatedData *animatedData = gMouseManagerCurrentAnimatedData;
    if (animatedData == nullptr) {
        debugPrint("Animating == 1 but curAnim == 0\n");
        return;
    }

    int now = gMouseManagerTimeProvider();
    if (now < animatedData->nextUpdate) {
        return;
    }

    // A 2 second cycle of 8 frames gives 0.25 seconds per frame, which at a rate of 1000 is a
    // delay of 250 ticks.
    float frameTime = animatedData->cycleTime / (float)animatedData->frameCount;
    float delay = (float)gMouseManagerRateProvider() * frameTime;
    // The cycle time is bounded at load, but the rate is anyone's: saturate, never overflow.
    double nextUpdate = (double)now + (double)delay;
    // The sum is made in double, which holds each int exactly, so the limits are tested before the
    // cast, where a value out of range would be undefined.
    if (!(nextUpdate < (double)INT_MAX)) {
        animatedData->nextUpdate = INT_MAX;
    } else if (nextUpdate <= (double)INT_MIN) {
        animatedData->nextUpdate = INT_MIN;
    } else {
        animatedData->nextUpdate = (int)nextUpdate;
    }

    // At the target the frame rests, though the time above has been renewed.
    if (animatedData->currentFrame == animatedData->targetFrame) {
        return;
    }

    // The direction is 1 or -1, and both ends wrap: with 8 frames, 7 + 1 becomes 0 and 0 - 1
    // becomes 7.
    int frame = animatedData->currentFrame + animatedData->direction;
    if (frame < 0) {
        frame = animatedData->frameCount - 1;
    } else if (frame >= animatedData->frameCount) {
        frame = 0;
    }
    animatedData->currentFrame = (signed char)frame;
    mouseManagerShowFrame(animatedData, true);
}

// Repeats the remap of the current slot from its original pixels and shows the result. An empty
// slot matches no case, and nothing happens.
void mouseManagerResetMouse()
{
    MouseManagerCacheEntry *entry = &(gMouseManagerCache[gMouseManagerCurrentCacheEntryIndex]);
    switch (entry->type) {
        case MOUSE_MANAGER_MOUSE_TYPE_STATIC:
            if (gMouseManagerCurrentStaticData == nullptr) {
                debugPrint("Hm, current mouse type is M_STATIC, but no current mouse pointer\n");
                return;
            }
            mouseManagerShowStatic(entry, entry->staticData->hotX, entry->staticData->hotY);
            break;
        case MOUSE_MANAGER_MOUSE_TYPE_ANIMATED:
            if (gMouseManagerCurrentAnimatedData == nullptr) {
                debugPrint("Hm, current mouse type is M_ANIMATED, but no current mouse pointer\n");
                return;
            }
            // All frames are rebuilt, not just the visible one, because
            // mouseManagerSetMousePointer shows a cached frame without a remap.
            for (int index = 0; index < gMouseManagerCurrentAnimatedData->frameCount; index++) {
                MouseManagerAnimatedData *animatedData = gMouseManagerCurrentAnimatedData;
                memcpy(animatedData->frames[index], animatedData->frameOriginals[index],
                    (size_t)animatedData->width * (size_t)animatedData->height);
                datafileRemapFromPalette8(animatedData->frames[index], gMouseManagerCurrentPalette,
                    animatedData->width, animatedData->height);
            }
            mouseManagerShowFrame(gMouseManagerCurrentAnimatedData, false);
            break;
    }
}

// The animation state is left alone, so mouseManagerUpdate goes on stepping while the cursor is
// hidden.
void mouseManagerHideMouse()
{
    mouseHideCursor();
}

void mouseManagerShowMouse()
{
    mouseShowCursor();
}
