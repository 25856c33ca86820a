#include "lit_image_cache.h"

#include <stdint.h>
#include <string.h>
#include <unordered_map>
#include <vector>

#include "color.h"
#include "object.h"

static constexpr size_t LIT_IMAGE_CACHE_BYTES = 8 << 20;

struct LitImageSourceKey {
    const unsigned char *pixels;
    int width;
    int height;
    bool operator==(const LitImageSourceKey &other) const = default;
};

struct LitImageSource {
    std::vector<unsigned char> pixels;  // as when the copies of this version were made
    int version;                        // changes with the pixels
    int checkedPass;
    bool opaque;  // no pixel of this version is transparent
    std::vector<LitImageSpan> spans;
};

// What drawing wants to know of a version of the pixels, width to a row.
static void litImageSourceMeasure(LitImageSource &source, int width)
{
    const std::vector<unsigned char> &pixels = source.pixels;
    source.opaque = memchr(pixels.data(), 0, pixels.size()) == nullptr;
    size_t height = pixels.size() / (size_t)width;
    source.spans.resize(height);
    for (size_t row = 0; row < height; row++) {
        const unsigned char *line = pixels.data() + row * (size_t)width;
        int first = 0;
        int end = width;
        while (first < end && line[first] == 0) {
            first++;
        }
        while (end > first && line[end - 1] == 0) {
            end--;
        }
        source.spans[row] = { first, end,
            memchr(line + first, 0, (size_t)(end - first)) == nullptr };
    }
}

// The image key with its source's version, so that copies of changed art never match again.
struct LitImageFullKey {
    LitImageKey key;
    int version;

    bool operator==(const LitImageFullKey &other) const
    {
        return version == other.version && key.pixels == other.key.pixels
            && key.width == other.key.width && key.height == other.key.height
            && key.kind == other.key.kind
            && memcmp(key.light, other.key.light, sizeof(key.light)) == 0;
    }
};

struct LitImage {
    std::vector<unsigned char> pixels;
    int usedPass;
};

struct LitImageHash {
    size_t operator()(const LitImageSourceKey &key) const
    {
        return std::hash<const void *>()(key.pixels) ^ ((size_t)key.width << 20)
            ^ ((size_t)key.height << 40);
    }

    size_t operator()(const LitImageFullKey &full) const
    {
        const LitImageKey &key = full.key;
        size_t hash = (*this)(LitImageSourceKey { key.pixels, key.width, key.height })
            ^ ((size_t)full.version << 8) ^ (size_t)key.kind;
        for (int light : key.light) {
            hash = hash * 1000003 ^ (size_t)(unsigned int)light;
        }
        return hash;
    }
};

static std::unordered_map<LitImageSourceKey, LitImageSource, LitImageHash> gLitImageSources;
static std::unordered_map<LitImageFullKey, LitImage, LitImageHash> gLitImages;
static std::vector<unsigned char> gLitImageColorTable;  // the intensity table the copies know
static size_t gLitImageBytes;                           // of the copies and the sources kept
static int gLitImagePass;                               // counts the passes
static bool gLitImageInPass;
static unsigned int gLitImageEpoch = 1;  // moves on whenever a copy or a source is dropped

void litImageCacheReset()
{
    gLitImageEpoch++;
    gLitImageSources.clear();
    gLitImages.clear();
    gLitImageColorTable.clear();
    gLitImageBytes = 0;
    gLitImagePass = 0;
    gLitImageInPass = false;
}

void litImageCacheExit()
{
    litImageCacheReset();
    // Swapped with empty ones so that the memory goes too.
    std::unordered_map<LitImageSourceKey, LitImageSource, LitImageHash>().swap(gLitImageSources);
    std::unordered_map<LitImageFullKey, LitImage, LitImageHash>().swap(gLitImages);
    std::vector<unsigned char>().swap(gLitImageColorTable);
}

void litImageCacheBeginPass()
{
    const unsigned char *table = &(intensityColorTable[0][0]);
    if (gLitImageColorTable.size() != sizeof(intensityColorTable)
        || memcmp(gLitImageColorTable.data(), table, sizeof(intensityColorTable)) != 0) {
        litImageCacheReset();
        gLitImageColorTable.assign(table, table + sizeof(intensityColorTable));
    }
    gLitImagePass++;
    gLitImageInPass = true;
}

void litImageCacheEndPass()
{
    gLitImageInPass = false;
}

// Drops the entries of map that the current pass has not touched; passField names the
// entry's pass.
template <typename Map, typename Entry>
static void litImageDropUntouched(Map &map, int Entry::*passField)
{
    for (auto it = map.begin(); it != map.end();) {
        if (it->second.*passField != gLitImagePass) {
            gLitImageEpoch++;
            gLitImageBytes -= it->second.pixels.size();
            it = map.erase(it);
        } else {
            ++it;
        }
    }
}

// Makes room for size more bytes by dropping what this pass has not used; false when that is
// not enough.
static bool litImageMakeRoom(size_t size)
{
    if (gLitImageBytes + size <= LIT_IMAGE_CACHE_BYTES) {
        return true;
    }
    litImageDropUntouched(gLitImages, &LitImage::usedPass);
    litImageDropUntouched(gLitImageSources, &LitImageSource::checkedPass);
    return gLitImageBytes + size <= LIT_IMAGE_CACHE_BYTES;
}

// The image's pixels compared with the kept copy once per pass: a change makes a new version.
static void litImageSourceCheck(
    LitImageSource &source, const unsigned char *pixels, int width, size_t size)
{
    if (source.checkedPass != gLitImagePass) {
        source.checkedPass = gLitImagePass;
        if (memcmp(source.pixels.data(), pixels, size) != 0) {
            memcpy(source.pixels.data(), pixels, size);
            source.version++;
            litImageSourceMeasure(source, width);
        }
    }
}

// The record of the image's pixels, checked for this pass; null when it cannot be kept.
static LitImageSource *litImageSourceFind(const LitImageSourceKey &key)
{
    size_t size = (size_t)key.width * (size_t)key.height;
    auto it = gLitImageSources.find(key);
    if (it == gLitImageSources.end()) {
        if (!litImageMakeRoom(size)) {
            return nullptr;
        }
        it = gLitImageSources.insert({ key, LitImageSource { {}, 0, gLitImagePass, false, {} } })
                 .first;
        it->second.pixels.assign(key.pixels, key.pixels + size);
        litImageSourceMeasure(it->second, key.width);
        gLitImageBytes += size;
        return &(it->second);
    }
    litImageSourceCheck(it->second, key.pixels, key.width, size);
    return &(it->second);
}

static bool litImageKeysEqual(const LitImageKey &a, const LitImageKey &b)
{
    return a.pixels == b.pixels && a.width == b.width && a.height == b.height && a.kind == b.kind
        && memcmp(a.light, b.light, sizeof(a.light)) == 0;
}

static bool litImageKeyIsUsable(const LitImageKey &key)
{
    return gLitImageInPass && key.pixels != nullptr && key.width > 0 && key.height > 0;
}

// The look-up proper; the slot (may be null) learns what was found.
static unsigned char *litImageCacheFind(const LitImageKey &key, LitImageSlot *slot, bool *fresh)
{
    LitImageSource *source = litImageSourceFind({ key.pixels, key.width, key.height });
    if (source == nullptr) {
        return nullptr;
    }

    LitImageFullKey full = { key, source->version };
    auto it = gLitImages.find(full);
    *fresh = it == gLitImages.end();
    if (*fresh) {
        size_t size = (size_t)key.width * (size_t)key.height;
        // Making room keeps what this pass used, the source just checked included.
        if (!litImageMakeRoom(size)) {
            return nullptr;
        }
        it = gLitImages.insert({ full, LitImage { std::vector<unsigned char>(size), 0 } }).first;
        gLitImageBytes += size;
    }
    it->second.usedPass = gLitImagePass;
    if (slot != nullptr) {
        // Made room may have dropped records: the epoch is read after the look-up.
        *slot = { key, source, &(it->second), source->version, gLitImageEpoch };
    }
    return it->second.pixels.data();
}

unsigned char *litImageCacheGet(const LitImageKey &key, bool *fresh)
{
    if (!litImageKeyIsUsable(key)) {
        return nullptr;
    }
    return litImageCacheFind(key, nullptr, fresh);
}

unsigned char *litImageCacheGetSlotted(const LitImageKey &key, LitImageSlot *slot, bool *fresh)
{
    if (!litImageKeyIsUsable(key)) {
        return nullptr;
    }
    if (slot->epoch == gLitImageEpoch && litImageKeysEqual(slot->key, key)) {
        LitImageSource *source = (LitImageSource *)slot->source;
        litImageSourceCheck(*source, key.pixels, key.width, (size_t)key.width * (size_t)key.height);
        if (source->version == slot->version) {
            LitImage *copy = (LitImage *)slot->copy;
            copy->usedPass = gLitImagePass;
            *fresh = false;
            return copy->pixels.data();
        }
    }
    return litImageCacheFind(key, slot, fresh);
}

// The copy by the dark rule, made when new.
static const unsigned char *litImageDark(
    const unsigned char *pixels, int width, int height, int light, unsigned char *lit, bool fresh)
{
    if (lit != nullptr && fresh) {
        _dark_trans_buf_to_buf(pixels, width, height, width, lit, 0, 0, width, light);
    }
    return lit;
}

// The dark rule sees only the level, so lights of one level share a copy.
static LitImageKey litImageDarkKey(const unsigned char *pixels, int width, int height, int light)
{
    return { pixels, width, height, LIT_IMAGE_DARK, { objectLightLevel(light) } };
}

// Slots for callers that keep none (objects): a few images at a few levels are drawn thousands
// of times a refresh, and a slot's check is far cheaper than the hash look-up.
static constexpr size_t LIT_IMAGE_DARK_SLOTS = 512;
static LitImageSlot gLitImageDarkSlots[LIT_IMAGE_DARK_SLOTS];

const unsigned char *litImageCacheGetDark(
    const unsigned char *pixels, int width, int height, int light, const LitImageSpan **spans)
{
    size_t hash = ((uintptr_t)pixels >> 4) ^ ((size_t)objectLightLevel(light) * 0x9E3779B1u);
    LitImageSlot *slot = &gLitImageDarkSlots[(hash ^ (hash >> 9)) % LIT_IMAGE_DARK_SLOTS];
    const unsigned char *lit = litImageCacheGetDarkSlotted(pixels, width, height, light, slot);
    if (spans != nullptr) {
        *spans = lit != nullptr ? litImageSlotSpans(slot) : nullptr;
    }
    return lit;
}

const unsigned char *litImageCacheGetDarkSlotted(
    const unsigned char *pixels, int width, int height, int light, LitImageSlot *slot)
{
    bool fresh = false;
    unsigned char *lit =
        litImageCacheGetSlotted(litImageDarkKey(pixels, width, height, light), slot, &fresh);
    return litImageDark(pixels, width, height, light, lit, fresh);
}

bool litImageSlotIsOpaque(const LitImageSlot *slot)
{
    return slot->epoch == gLitImageEpoch && slot->source != nullptr
        && ((const LitImageSource *)slot->source)->opaque;
}

const LitImageSpan *litImageSlotSpans(const LitImageSlot *slot)
{
    if (slot->epoch != gLitImageEpoch || slot->source == nullptr) {
        return nullptr;
    }
    return ((const LitImageSource *)slot->source)->spans.data();
}
