#include "lit_image_cache.h"

#include <string.h>
#include <vector>

#include <gtest/gtest.h>

#include "color.h"
#include "object.h"

namespace {

class LitImageCacheTest : public testing::Test {
protected:
    void SetUp() override
    {
        memcpy(mSavedTable, intensityColorTable, sizeof(mSavedTable));
        for (int color = 0; color < 256; color++) {
            for (int level = 0; level < 256; level++) {
                intensityColorTable[color][level] = (unsigned char)((color * level) >> 7);
            }
        }
        litImageCacheReset();
    }

    void TearDown() override
    {
        litImageCacheExit();
        memcpy(intensityColorTable, mSavedTable, sizeof(mSavedTable));
    }

    // What the dark rule draws over a zeroed buffer.
    static std::vector<unsigned char> darkened(const std::vector<unsigned char> &pixels, int light)
    {
        std::vector<unsigned char> out(pixels.size());
        _dark_trans_buf_to_buf(pixels.data(), (int)pixels.size(), 1, (int)pixels.size(), out.data(),
            0, 0, (int)pixels.size(), light);
        return out;
    }

    static std::vector<unsigned char> copyOf(const unsigned char *lit, size_t size)
    {
        return std::vector<unsigned char>(lit, lit + size);
    }

    unsigned char mSavedTable[256][256];
};

TEST_F(LitImageCacheTest, CopiesAreServedOnlyWithinAPass)
{
    std::vector<unsigned char> pixels = { 0, 10, 200, 240 };
    EXPECT_EQ(litImageCacheGetDark(pixels.data(), 4, 1, 0x8000), nullptr);

    litImageCacheBeginPass();
    const unsigned char *lit = litImageCacheGetDark(pixels.data(), 4, 1, 0x8000);
    ASSERT_NE(lit, nullptr);
    EXPECT_EQ(copyOf(lit, 4), darkened(pixels, 0x8000));
    // The dark rule sees the level only: lights of one level share the copy.
    EXPECT_EQ(litImageCacheGetDark(pixels.data(), 4, 1, 0x8000 + 511), lit);
    EXPECT_NE(litImageCacheGetDark(pixels.data(), 4, 1, 0x8000 + 512), lit);
    EXPECT_EQ(litImageCacheGetDark(nullptr, 4, 1, 0x8000), nullptr);
    litImageCacheEndPass();
    EXPECT_EQ(litImageCacheGetDark(pixels.data(), 4, 1, 0x8000), nullptr);
}

// The copy follows the pixels at the same address and the intensity table, pass by pass.
TEST_F(LitImageCacheTest, ChangedArtOrTableIsLitAgain)
{
    std::vector<unsigned char> pixels = { 3, 0, 90, 17, 250, 1 };
    const int light = 0xA000;
    for (int change = 0; change < 3; change++) {
        SCOPED_TRACE(testing::Message() << "change " << change);
        if (change == 1) {
            pixels[2] = 200;
        } else if (change == 2) {
            intensityColorTable[17][light / 512] = 222;
        }
        litImageCacheBeginPass();
        const unsigned char *lit = litImageCacheGetDark(pixels.data(), 6, 1, light);
        ASSERT_NE(lit, nullptr);
        EXPECT_EQ(copyOf(lit, 6), darkened(pixels, light));
        litImageCacheEndPass();
    }
}

TEST_F(LitImageCacheTest, FreshCopiesAreZeroedAndKeptByKey)
{
    std::vector<unsigned char> pixels(16, 5);
    LitImageKey key = { pixels.data(), 4, 4, LIT_IMAGE_FLOOR, { 1, 2, 3 } };
    litImageCacheBeginPass();
    bool fresh = false;
    unsigned char *lit = litImageCacheGet(key, &fresh);
    ASSERT_NE(lit, nullptr);
    EXPECT_TRUE(fresh);
    EXPECT_EQ(copyOf(lit, 16), std::vector<unsigned char>(16, 0));
    lit[0] = 9;
    EXPECT_EQ(litImageCacheGet(key, &fresh), lit);
    EXPECT_FALSE(fresh);
    key.light[9] = 1;
    EXPECT_NE(litImageCacheGet(key, &fresh), lit);
    EXPECT_TRUE(fresh);
    litImageCacheEndPass();
}

// Room is made by dropping what the current pass has not used; what it uses stays.
TEST_F(LitImageCacheTest, CopiesUsedInThisPassAreNeverDropped)
{
    const int side = 1024;  // 1 MiB images, against an 8 MiB store
    std::vector<std::vector<unsigned char>> images(12, std::vector<unsigned char>(side * side, 7));
    litImageCacheBeginPass();
    int kept = 0;
    for (std::vector<unsigned char> &image : images) {
        if (litImageCacheGetDark(image.data(), side, side, 0x10000) != nullptr) {
            kept++;
        }
    }
    litImageCacheEndPass();
    // Each image keeps its pixels and one lit copy.
    EXPECT_EQ(kept, 4);

    litImageCacheBeginPass();
    for (int index = 4; index < 8; index++) {
        EXPECT_NE(litImageCacheGetDark(images[index].data(), side, side, 0x10000), nullptr)
            << index;
    }
    EXPECT_EQ(litImageCacheGetDark(images[0].data(), side, side, 0x10000), nullptr);
    litImageCacheEndPass();
}

// A slot serves the copy the cache holds for its key, follows changed pixels and keys, and never
// serves a copy the cache has dropped (reset, or room made for others).
TEST_F(LitImageCacheTest, SlotsServeWhatTheCacheHolds)
{
    std::vector<unsigned char> pixels = { 3, 9, 90, 17 };
    const int light = 0xA000;
    LitImageSlot slot {};
    EXPECT_FALSE(litImageSlotIsOpaque(&slot));
    for (int step = 0; step < 4; step++) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        if (step == 1) {
            pixels[1] = 0;  // no longer opaque
        } else if (step == 2) {
            litImageCacheReset();
        } else if (step == 3) {
            // An image whose pixels and copy fill the store but for a few bytes: room for it
            // drops the copy the slot knows.
            std::vector<unsigned char> large(((8 << 20) - 8) / 2, 7);
            litImageCacheBeginPass();
            ASSERT_NE(litImageCacheGetDark(large.data(), (int)large.size(), 1, light), nullptr);
            litImageCacheEndPass();
        }
        litImageCacheBeginPass();
        const unsigned char *lit = litImageCacheGetDarkSlotted(pixels.data(), 4, 1, light, &slot);
        ASSERT_NE(lit, nullptr);
        EXPECT_EQ(copyOf(lit, 4), darkened(pixels, light));
        EXPECT_EQ(litImageCacheGetDark(pixels.data(), 4, 1, light), lit);
        EXPECT_EQ(litImageCacheGetDarkSlotted(pixels.data(), 4, 1, light, &slot), lit);
        EXPECT_EQ(litImageSlotIsOpaque(&slot), step == 0);
        const unsigned char *brighter =
            litImageCacheGetDarkSlotted(pixels.data(), 4, 1, light + 0x2000, &slot);
        ASSERT_NE(brighter, nullptr);
        EXPECT_NE(brighter, lit);
        EXPECT_EQ(copyOf(brighter, 4), darkened(pixels, light + 0x2000));
        litImageCacheEndPass();
    }
}

}  // namespace
