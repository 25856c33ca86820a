#pragma once
// Frame identifiers (FIDs), the art lists that name their files, frame files and the art cache
// that lends loaded images by FID.
#include <stddef.h>

struct Cache;
struct CacheEntry;

// FID layout: bits 0-11 list index, 12-15 weapon code (heads: fidget variant), 16-23 animation,
// 24-27 art type, 28-30 direction + 1 of a single-direction file (0: one file, six directions).
static constexpr int FID_INDEX_MASK = 0xFFF;

// Art types; 0-5 are the object types and share their names with the prototype lists.
enum ObjectType {
    OBJ_TYPE_ITEM,
    OBJ_TYPE_CRITTER,
    OBJ_TYPE_SCENERY,
    OBJ_TYPE_WALL,
    OBJ_TYPE_TILE,
    OBJ_TYPE_MISC,
    OBJ_TYPE_INTERFACE,
    OBJ_TYPE_INVENTORY,
    OBJ_TYPE_HEAD,
    OBJ_TYPE_BACKGROUND,
    OBJ_TYPE_MERVANE,
    OBJ_TYPE_COUNT,
};

static constexpr int ROTATION_COUNT = 6;

// The in-memory image: this header, then the frame area. Every frame (an ArtFrame and its
// pixels) starts at a multiple of 4 inside the frame area.
struct Art {
    int version;
    short framesPerSecond;  // 0 means 10
    short actionFrame;
    short frameCount;  // per direction
    short xOffsets[ROTATION_COUNT];
    short yOffsets[ROTATION_COUNT];
    int dataOffsets[ROTATION_COUNT];  // from the frame area's start, as in the file
    int padding[ROTATION_COUNT];      // fill bytes added in front of each direction
    int dataSize;                     // bytes of frame data in the file
};

struct ArtFrame {
    short width;
    short height;
    int size;  // pixel bytes that follow the head
    short x;
    short y;
};

// Art indexes of the four base critter models (male and female start, male and female default)
// and the male start model, which also stands in as the alias of critters without one.
extern int _art_obrin_person_nums[4];
extern int _art_obrin_guy_num;

extern Cache gArtCache;

int artInit();  // 0, or -1 (already logged)
void artReset();
void artExit();  // safe after a failed init, safe twice

// rotation is the direction + 1; kept only for critter animations 20-35 but 33 (see .cc).
int buildFid(int objectType, int artIndex, int animation, int weaponCode, int rotation);
const char *artGetObjectTypeName(int objectType);  // null outside 0-10
bool artIsObjectTypeHidden(int objectType);
int artGetFidgetCount(int fid);
int _art_get_code(int animation, int weaponCode, char *firstPtr, char *secondPtr);
// A shared buffer of 260 characters, overwritten by the next call; null when there is no file.
char *artBuildFilePath(int fid);
int artCopyFileName(int objectType, int index, char *out);  // out holds 13 characters
bool artExists(int fid);                                    // never looks in the language folder
bool _art_fid_valid(int fid);
int artAliasFid(int fid);  // -1 when the FID has no alias
int _art_alias_num(int index);
int artCritterFidShouldRun(int fid);

// Lending: every non-null handle set here goes back through artUnlock.
Art *artLock(int fid, CacheEntry **handlePtr);
unsigned char *artLockFrameData(int fid, int frame, int direction, CacheEntry **handlePtr);
// Frame 0 of direction 0; *widthPtr is -1 (handle set) when the image has no frame.
unsigned char *artLockFrameDataReturningSize(
    int fid, CacheEntry **handlePtr, int *widthPtr, int *heightPtr);
int artUnlock(CacheEntry *handle);
int artCacheFlush();

// Accessors tolerate a null image; frames and directions are range-checked.
int artGetFramesPerSecond(Art *art);
int artGetActionFrame(Art *art);
int artGetFrameCount(Art *art);
int artGetWidth(Art *art, int frame, int direction);
int artGetHeight(Art *art, int frame, int direction);
int artGetSize(Art *art, int frame, int direction, int *widthPtr, int *heightPtr);
int artGetFrameOffsets(Art *art, int frame, int direction, int *xPtr, int *yPtr);
int artGetRotationOffsets(Art *art, int direction, int *xPtr, int *yPtr);
unsigned char *artGetFrameData(Art *art, int frame, int direction);
ArtFrame *artGetFrame(Art *art, int frame, int direction);

// buffer holds at least the file's allocation size. 0, -2 (no file), -3 (header), -5 (frames,
// or a file that does not hold what its header promises).
int artRead(const char *path, unsigned char *buffer);
Art *artLoad(const char *path);  // free with internal_free; null on failure
int artWrite(const char *path, Art *art);

// Frame 0 of direction 0 centred in the box, shrunk to fit keeping its shape; colour 0 is clear.
void artRender(int fid, unsigned char *dest, int width, int height, int pitch);

// Holds one lent image and the pixels of its frame 0, direction 0.
class FrmImage {
public:
    FrmImage();
    ~FrmImage();
    FrmImage(const FrmImage &) = delete;
    FrmImage &operator=(const FrmImage &) = delete;

    bool isLocked() const
    {
        return mHandle != nullptr;
    }

    // False when already holding an image, or when the image has no frame (then still held).
    bool lock(int fid);
    void unlock();

    int getWidth() const
    {
        return mWidth;
    }

    int getHeight() const
    {
        return mHeight;
    }

    unsigned char *getData() const
    {
        return mData;
    }

private:
    CacheEntry *mHandle;
    unsigned char *mData;
    int mWidth;
    int mHeight;
};
