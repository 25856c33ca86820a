#include "lit_image_cache.h"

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
};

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

void litImageCacheReset()
{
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

// The version of the image's pixels, compared with the kept copy once per pass; -1 when the
// copy cannot be kept.
static int litImageSourceVersion(const LitImageSourceKey &key)
{
    size_t size = (size_t)key.width * (size_t)key.height;
    auto it = gLitImageSources.find(key);
    if (it == gLitImageSources.end()) {
        if (!litImageMakeRoom(size)) {
            return -1;
        }
        it = gLitImageSources.insert({ key, LitImageSource { {}, 0, gLitImagePass } }).first;
        it->second.pixels.assign(key.pixels, key.pixels + size);
        gLitImageBytes += size;
        return 0;
    }

    LitImageSource &source = it->second;
    if (source.checkedPass != gLitImagePass) {
        source.checkedPass = gLitImagePass;
        if (memcmp(source.pixels.data(), key.pixels, size) != 0) {
            memcpy(source.pixels.data(), key.pixels, size);
            source.version++;
        }
    }
    return source.version;
}

unsigned char *litImageCacheGet(const LitImageKey &key, bool *fresh)
{
    if (!gLitImageInPass || key.pixels == nullptr || key.width <= 0 || key.height <= 0) {
        return nullptr;
    }
    int version = litImageSourceVersion({ key.pixels, key.width, key.height });
    if (version == -1) {
        return nullptr;
    }

    LitImageFullKey full = { key, version };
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
    return it->second.pixels.data();
}

const unsigned char *litImageCacheGetDark(
    const unsigned char *pixels, int width, int height, int light)
{
    // The dark rule sees only the level, so lights of one level share a copy.
    LitImageKey key = { pixels, width, height, LIT_IMAGE_DARK, { objectLightLevel(light) } };
    bool fresh;
    unsigned char *lit = litImageCacheGet(key, &fresh);
    if (lit != nullptr && fresh) {
        _dark_trans_buf_to_buf(pixels, width, height, width, lit, 0, 0, width, light);
    }
    return lit;
}
