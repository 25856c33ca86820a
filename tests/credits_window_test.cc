// Runs under a real X server (Xvfb): the credits and the quotes of the generated game rolling on
// the real video mode in its fonts and palette, kept as golden images in tests/golden/shell
// (ASHVALE_UPDATE_GOLDENS=1 writes them again).
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "color.h"
#include "compat.h"
#include "content_writer.h"
#include "credits.h"
#include "db.h"
#include "font_manager.h"
#include "harness.h"
#include "input.h"
#include "interface_font.h"
#include "keyboard.h"
#include "palette.h"
#include "screen_golden.h"
#include "settings.h"
#include "temp_dir.h"
#include "text_font.h"
#include "video.h"
#include "window_manager.h"

namespace {

int gRow;
int gShotRow;  // the row whose screen is compared, then a key ends the roll
std::string gGolden;
bool gChecked;

// The top window, the credits' own, which covers the screen.
void rowTicker()
{
    if (gRow++ != gShotRow) {
        return;
    }
    Window *window = windowGetByZOrder(windowGetCount() - 1);
    std::vector<unsigned char> screen(
        window->buffer, window->buffer + window->width * window->height);
    expectScreenGolden(gGolden, window->width, window->height, screen);
    gChecked = true;
    enqueueInputEvent(KEY_ESCAPE);
}

class CreditsWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        mContent = std::make_unique<TempDir>();
        ASSERT_TRUE(contentWriteFolder(harnessContentSet(), mContent->path()));
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        mSystem = settings.system;
        mChdir = std::make_unique<ScopedChdir>(mContent->path());
        settings.system.language = "english";
        settings.system.master_patches = "patches";
        ASSERT_EQ(dbOpen(mContent->path().c_str(), 0, "patches", 0), 0);
        ASSERT_EQ(windowManagerInit(_init_mode_640_480, directDrawFree, 0), 0) << SDL_GetError();
        ASSERT_EQ(interfaceFontsInit(), 0);
        ASSERT_EQ(fontManagerAdd(&gModernFontManager), 0);
        ASSERT_TRUE(colorPaletteLoad("color.pal"));
        compatUseTestClock(0);
        tickersAdd(rowTicker);
    }

    void TearDown() override
    {
        tickersRemove(rowTicker);
        compatSetTimeProc(nullptr);
        interfaceFontsExit();
        windowManagerExit();
        textFontsExit();
        fontManagerReset();
        dbExit();
        mChdir.reset();
        settings.system = mSystem;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    std::unique_ptr<TempDir> mContent;
    std::unique_ptr<ScopedChdir> mChdir;
    SystemSettings mSystem;
};

TEST_F(CreditsWindowTest, CreditsAndQuotesRollUpTheScreen)
{
    const struct {
        const char *file;
        bool alternative;
        int row;
        const char *golden;
    } cases[] = {
        { "credits.txt", false, 420, "credits" },
        { "quotes.txt", true, 300, "quotes" },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.golden);
        gRow = 0;
        gShotRow = c.row;
        gGolden = std::string(ASHVALE_GOLDEN_DIR) + "/shell/" + c.golden + ".pcx";
        gChecked = false;
        creditsOpen(c.file, -1, c.alternative);
        EXPECT_TRUE(gChecked);
        EXPECT_LT(gRow, c.row + 5) << "the key ended the roll";
        EXPECT_EQ(windowGetCount(), 1);
    }
}

}  // namespace
