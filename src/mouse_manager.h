#pragma once
// Script cursors: static and animated mouse shapes loaded by name, kept in a cache of 32 named
// slots with the palette of their images and remapped to the current palette when shown.

static constexpr int MOUSE_MANAGER_CACHE_CAPACITY = 32;
static constexpr int MOUSE_MANAGER_NAME_SIZE = 32;  // 31 characters and the terminator
static constexpr int MOUSE_MANAGER_PALETTE_SIZE = 768;

enum MouseManagerMouseType {
    MOUSE_MANAGER_MOUSE_TYPE_NONE = 0,
    MOUSE_MANAGER_MOUSE_TYPE_STATIC = 1,    // M_STATIC
    MOUSE_MANAGER_MOUSE_TYPE_ANIMATED = 2,  // M_ANIMATED
};

typedef char *(MouseManagerNameMangler)(char *name);
typedef int(MouseManagerTimeProvider)();  // milliseconds
typedef int(MouseManagerRateProvider)();  // multiplier of the frame time

struct MouseManagerStaticData {
    unsigned char *data;  // as read, width x height
    int hotX;
    int hotY;
    int width;
    int height;
};

struct MouseManagerAnimatedData {
    unsigned char **frames;          // working copies, remapped to the current palette
    unsigned char **frameOriginals;  // as read
    int *frameHotX;
    int *frameHotY;
    int width;
    int height;
    float cycleTime;
    int nextUpdate;
    int direction;  // +1 or -1
    signed char targetFrame;
    signed char frameCount;
    signed char currentFrame;
};

struct MouseManagerCacheEntry {
    union {
        void *data;
        MouseManagerStaticData *staticData;
        MouseManagerAnimatedData *animatedData;
    };

    int type;
    unsigned char palette[MOUSE_MANAGER_PALETTE_SIZE];  // 8-bit components
    int ref;
    char fileName[MOUSE_MANAGER_NAME_SIZE];
    char secondFileName[MOUSE_MANAGER_NAME_SIZE];
};

void mouseManagerInit();
void mouseManagerExit();  // default cursor, empty cache; safe twice
void mouseManagerSetNameMangler(MouseManagerNameMangler *mangler);
// Null restores the default: the frame clock, and a rate of 1000.
void mouseManagerSetTimeProvider(MouseManagerTimeProvider *provider);
void mouseManagerSetRateProvider(MouseManagerRateProvider *provider);

// False when the image cannot be read (nothing is cached then). A cached static cursor is shown
// with the hot spot given here; a cached animation becomes current.
bool mouseManagerSetMouseShape(char *fileName, int hotX, int hotY);
// A cached cursor, a ".mou" image, or an animation file (which then rests on frame 0).
bool mouseManagerSetMousePointer(char *fileName);
// Loads an animation, or steps a cached one toward targetFrame the shorter way round.
bool mouseManagerSetFrame(char *fileName, int targetFrame);
void mouseManagerUpdate();  // one step of an animated cursor when due
void mouseManagerResetMouse();
void mouseManagerFlushCache();
void mouseManagerHideMouse();
void mouseManagerShowMouse();

// Matches fileName or secondFileName in their first 31 characters, without regard to case. Any
// output may be null; an animation reports its current frame's hot spot.
MouseManagerCacheEntry *mouseManagerFindCacheEntry(const char *fileName, unsigned char **palettePtr,
    int *hotXPtr, int *hotYPtr, int *widthPtr, int *heightPtr, int *typePtr);
// Replaces a slot of the same name, else takes an empty one, else evicts the oldest insertion.
int mouseManagerInsertCacheEntry(
    void *data, int type, const unsigned char *palette, const char *fileName);
void mouseManagerFreeCacheEntry(MouseManagerCacheEntry *entry);
