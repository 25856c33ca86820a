// A 640 x 480 screen filled with lines of text in each font family, against copying the same
// screen of already drawn text line by line.
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "color.h"
#include "font_manager.h"
#include "font_writer.h"
#include "interface_font.h"
#include "palette_file.h"
#include "search_path_scope.h"
#include "text_font.h"
#include "xfile.h"

namespace {

constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 480;
constexpr int INK = 215;

struct Fixture {
    Fixture()
        : screen(SCREEN_WIDTH * SCREEN_HEIGHT)
    {
        char pattern[] = "/tmp/ashvale-font-bench-XXXXXX";
        folder = mkdtemp(pattern);
        write("font0.fon", fonFileBytes(fonSampleFont(10)));
        write("font0.aaf", aafFileBytes(aafSampleFont(12)));

        std::vector<unsigned char> cmap = paletteFixtureCmap();
        std::vector<unsigned char> table = paletteNearestColorTable(cmap);
        memcpy(_cmap, cmap.data(), cmap.size());
        memcpy(_colorTable, table.data(), table.size());

        // Printable ASCII over and over, more than a line can hold.
        for (int index = 0; index < 200; index++) {
            text += (char)(33 + index * 7 % 94);
            if (index % 9 == 8) {
                text += ' ';
            }
        }
    }

    ~Fixture()
    {
        std::filesystem::remove_all(folder);
    }

    void write(const std::string &name, const std::vector<unsigned char> &bytes)
    {
        std::ofstream(folder + "/" + name, std::ios::binary)
            .write((const char *)bytes.data(), (std::streamsize)bytes.size());
    }

    // Other benchmarks may change the search path and the registry.
    void loadFonts()
    {
        xbaseOpen(folder.c_str());
        fontManagerReset();
        textFontsExit();
        interfaceFontsExit();
        textFontsInit();
        interfaceFontsInit();
        fontManagerAdd(&gModernFontManager);
    }

    // The next benchmark must not find these fonts registered.
    void unloadFonts()
    {
        fontManagerReset();
        textFontsExit();
        interfaceFontsExit();
    }

    // Returns the lines drawn.
    long drawScreen()
    {
        int lineHeight = fontGetLineHeight();
        long lines = 0;
        for (int y = 0; y + lineHeight + 1 <= SCREEN_HEIGHT; y += lineHeight) {
            unsigned char *line = screen.data() + y * SCREEN_WIDTH;
            fontDrawText(line, text.c_str(), SCREEN_WIDTH - 1, SCREEN_WIDTH, INK);
            lines++;
        }
        return lines;
    }

    std::string folder;
    std::string text;
    std::vector<unsigned char> screen;
};

Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

// Characters of the text that fit a line of the screen in the current font.
long charactersPerLine(const std::string &text)
{
    std::string line;
    for (char ch : text) {
        line += ch;
        if (fontGetStringWidth(line.c_str()) > SCREEN_WIDTH - 1) {
            return (long)line.size() - 1;
        }
    }
    return (long)text.size();
}

void drawScreenBench(benchmark::State &state, int font)
{
    SearchPathScope searchPath;
    Fixture &bench = fixture();
    bench.loadFonts();
    fontSetCurrent(font);
    // The screens of the game keep the blend tables of their colours.
    unsigned char *blend = _getColorBlendTable(INK);

    long lines = 0;
    for (auto _ : state) {
        lines += bench.drawScreen();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(lines * charactersPerLine(bench.text));

    if (blend != nullptr) {
        _freeColorBlendTable(INK);
    }
    bench.unloadFonts();
}

void BM_FontTextDrawScreen(benchmark::State &state)
{
    drawScreenBench(state, 0);
}

BENCHMARK(BM_FontTextDrawScreen);

void BM_FontInterfaceDrawScreen(benchmark::State &state)
{
    drawScreenBench(state, 100);
}

BENCHMARK(BM_FontInterfaceDrawScreen);

// The floor: the same screen copied from a picture of it, one line of text at a time.
void BM_FontScreenCopyBaseline(benchmark::State &state)
{
    SearchPathScope searchPath;
    Fixture &bench = fixture();
    bench.loadFonts();
    fontSetCurrent(0);
    bench.drawScreen();
    std::vector<unsigned char> picture = bench.screen;
    int lineHeight = fontGetLineHeight();

    long lines = 0;
    for (auto _ : state) {
        for (int y = 0; y + lineHeight + 1 <= SCREEN_HEIGHT; y += lineHeight) {
            size_t offset = (size_t)y * SCREEN_WIDTH;
            memcpy(bench.screen.data() + offset, picture.data() + offset,
                (size_t)lineHeight * SCREEN_WIDTH);
            lines++;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(lines * charactersPerLine(bench.text));
    bench.unloadFonts();
}

BENCHMARK(BM_FontScreenCopyBaseline);

}  // namespace
