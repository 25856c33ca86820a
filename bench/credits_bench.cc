// One pixel row of the credits at 1920 x 1080 (the text moved up, the new row copied in, the
// picture and the text composed into the window, the window refreshed) against a memcpy of the
// frame, in the same run: the figure is the ratio of the times a row. The rows are timed over
// whole rolls of a file of 100 lines, under the test clock so that the 38 ms pacing costs
// nothing; the roll's set-up and fades are shared out over its 2080 rows.
#include "credits.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "compat.h"
#include "direct_draw.h"
#include "font_manager.h"
#include "font_writer.h"
#include "input.h"
#include "settings.h"
#include "video.h"
#include "window_manager.h"

static constexpr int kWidth = 1920;
static constexpr int kHeight = 1080;
static constexpr int kLines = 100;
static constexpr int kLineHeight = 10;
static int gCreditsBenchRows;

static void creditsBenchBlit(unsigned char *, int, int, int, int, int, int, int, int) { }

static int creditsBenchVideoInit()
{
    if (directDrawInit(kWidth, kHeight, 8) == -1) {
        return -1;
    }
    _scr_size = { 0, 0, kWidth - 1, kHeight - 1 };
    _scr_blit = creditsBenchBlit;
    _mouse_blit = creditsBenchBlit;
    _mouse_blit_trans = nullptr;
    return 0;
}

// Fonts 100 to 104: every character a run of 8 pixels on each of its 10 rows.
static void creditsBenchSetFont(int) { }

static void creditsBenchDraw(
    unsigned char *buffer, const char *string, int width, int pitch, int color)
{
    int length = std::min((int)strlen(string) * 8, width);
    for (int row = 0; row < kLineHeight; row++) {
        memset(buffer + row * pitch, color & 0xFF, (size_t)std::max(length, 0));
    }
}

static int creditsBenchLineHeight()
{
    return kLineHeight;
}

static int creditsBenchStringWidth(const char *string)
{
    return (int)strlen(string) * 8;
}

static int creditsBenchCharacterWidth(int)
{
    return 8;
}

static int creditsBenchZero()
{
    return 0;
}

static int creditsBenchStringZero(const char *)
{
    return 0;
}

static void creditsBenchTicker()
{
    gCreditsBenchRows++;
}

// The file and the screen, in a folder removed at exit.
class CreditsBenchScreen {
public:
    CreditsBenchScreen()
    {
        char pattern[] = "/tmp/credits_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr || getcwd(mSavedFolder, sizeof(mSavedFolder)) == nullptr
            || chdir(pattern) != 0) {
            abort();
        }
        mFolder = pattern;
        std::filesystem::create_directories("text/english");
        std::ofstream file("text/english/credits.txt");
        for (int line = 0; line < kLines; line++) {
            file << (line % 4 == 0 ? "@Lead Design\n" : "Maren Holt of the Emberline Works\n");
        }
        file.close();
        std::vector<unsigned char> font = fonFileBytes(fonSampleFont(10));
        std::ofstream("font0.fon", std::ios::binary)
            .write((const char *)font.data(), (std::streamsize)font.size());
        settings.system.language = "english";
        // The video hooks go back as they were: later benchmarks blit for real.
        mSavedBlit = _scr_blit;
        mSavedMouseBlit = _mouse_blit;
        mSavedMouseBlitTrans = _mouse_blit_trans;
        mSavedScreen = _scr_size;
        if (windowManagerInit(creditsBenchVideoInit, directDrawFree, 0) != 0) {
            abort();
        }
        FontManager fonts = { 100, 104, creditsBenchSetFont, creditsBenchDraw,
            creditsBenchLineHeight, creditsBenchStringWidth, creditsBenchCharacterWidth,
            creditsBenchStringWidth, creditsBenchZero, creditsBenchStringZero, creditsBenchZero };
        fontManagerAdd(&fonts);
        compatUseTestClock(0);
        tickersAdd(creditsBenchTicker);
    }

    ~CreditsBenchScreen()
    {
        tickersRemove(creditsBenchTicker);
        compatSetTimeProc(nullptr);
        windowManagerExit();
        _scr_blit = mSavedBlit;
        _mouse_blit = mSavedMouseBlit;
        _mouse_blit_trans = mSavedMouseBlitTrans;
        _scr_size = mSavedScreen;
        fontManagerReset();
        if (chdir(mSavedFolder) != 0) {
            abort();
        }
        std::filesystem::remove_all(mFolder);
    }

private:
    char mSavedFolder[4096];
    std::string mFolder;
    ScreenBlitFunc *mSavedBlit = nullptr;
    ScreenBlitFunc *mSavedMouseBlit = nullptr;
    ScreenTransBlitFunc *mSavedMouseBlitTrans = nullptr;
    Rect mSavedScreen {};
};

static void BM_CreditsFrameMemcpyBaseline(benchmark::State &state)
{
    std::vector<unsigned char> from((size_t)kWidth * kHeight, 7);
    std::vector<unsigned char> to((size_t)kWidth * kHeight);
    for (auto _ : state) {
        memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CreditsFrameMemcpyBaseline);

// Items are rows: compare its time an item with the baseline's.
static void BM_CreditsRowStep(benchmark::State &state)
{
    CreditsBenchScreen screen;
    int64_t rows = 0;
    for (auto _ : state) {
        gCreditsBenchRows = 0;
        creditsOpen("credits.txt", -1, false);
        rows += gCreditsBenchRows;
    }
    state.SetItemsProcessed(rows);
}

BENCHMARK(BM_CreditsRowStep)->Unit(benchmark::kMillisecond);
