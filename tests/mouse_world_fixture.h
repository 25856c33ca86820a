#pragma once
// The generated content set with the mouse and skill-picker test art laid over it (the cursors
// in it are the game's own), the world started on a clock the test steps, and HAVEN.MAP loaded.
#include <memory>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "color.h"
#include "compat.h"
#include "content_writer.h"
#include "font_manager.h"
#include "harness.h"
#include "input.h"
#include "map.h"
#include "memory.h"
#include "mouse_art_writer.h"
#include "pcx.h"
#include "pcx_writer.h"
#include "temp_dir.h"
#include "video.h"

// A drawn picture kept as tests/golden/<name>.pcx in the palette the game shows it in, so that a
// person can open it. ASHVALE_UPDATE_GOLDENS=1 writes it again from what the code draws.
inline void expectPaletteGolden(
    const std::string &name, const unsigned char *pixels, int width, int height, int pitch)
{
    std::vector<unsigned char> frame;
    for (int y = 0; y < height; y++) {
        frame.insert(frame.end(), pixels + (size_t)pitch * y, pixels + (size_t)pitch * y + width);
    }
    std::string path = std::string(ASHVALE_GOLDEN_DIR) + "/" + name + ".pcx";
    const char *update = getenv("ASHVALE_UPDATE_GOLDENS");
    if (update != nullptr && strcmp(update, "1") == 0) {
        std::vector<unsigned char> palette(768);
        for (int index = 0; index < 768; index++) {
            palette[index] = (unsigned char)std::min(255, _cmap[index] * 4);
        }
        std::vector<unsigned char> bytes = pcxFileBytes(width, height, frame, palette);
        FILE *file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << path;
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
        return;
    }
    int goldenWidth = 0;
    int goldenHeight = 0;
    unsigned char palette[PCX_PALETTE_SIZE];
    unsigned char *golden = pcxRead(path.c_str(), &goldenWidth, &goldenHeight, palette);
    ASSERT_NE(golden, nullptr) << "missing golden " << path;
    int differences = 0;
    if (goldenWidth == width && goldenHeight == height) {
        for (size_t index = 0; index < frame.size(); index++) {
            differences += golden[index] != frame[index] ? 1 : 0;
        }
    }
    internal_free(golden);
    EXPECT_EQ(goldenWidth, width);
    EXPECT_EQ(goldenHeight, height);
    EXPECT_EQ(differences, 0) << name << " differs from its golden";
}

inline uint32_t gMouseWorldClockMs = 1000;

inline uint32_t mouseWorldClock()
{
    return gMouseWorldClockMs;
}

class MouseWorldFixture : public testing::Test {
protected:
    static constexpr int kViewWidth = 640;
    static constexpr int kViewHeight = 480;

    void SetUp() override
    {
        mChdir = std::make_unique<ScopedChdir>(mDir.path());
        mScreen = _scr_size;
        _scr_size = { 0, 0, kViewWidth - 1, kViewHeight - 1 };
        std::string path = mDir.file("content");
        ASSERT_TRUE(contentWriteFolder(content(), path));
        gMouseWorldClockMs = 1000;
        compatSetTimeProc(mouseWorldClock);
        mView.assign((size_t)kViewWidth * kViewHeight, 0);
        mStarted = true;
        ASSERT_EQ(contentWorldStart(path.c_str(), mView.data(), kViewWidth, kViewHeight), 0);
        ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    }

    void TearDown() override
    {
        if (mStarted) {
            contentWorldStop();
            compatSetTimeProc(nullptr);
        }
        _scr_size = mScreen;
        mChdir.reset();
    }

    // Built once: drawing the content set takes a while.
    static const ContentSet &content()
    {
        static const ContentSet built = [] {
            ContentSet content = harnessContentSet();
            for (auto &[path, bytes] : mouseArtFiles(content.at("color.pal"))) {
                content.files[path] = bytes;
            }
            return content;
        }();
        return built;
    }

    // Runs the tickers once per step of the clock.
    static void advance(int ms, int step = 10)
    {
        for (int elapsed = 0; elapsed < ms; elapsed += step) {
            gMouseWorldClockMs += (uint32_t)step;
            tickersExecute();
        }
    }

    TempDir mDir;
    std::unique_ptr<ScopedChdir> mChdir;
    std::vector<unsigned char> mView;
    Rect mScreen {};
    bool mStarted = false;
};
