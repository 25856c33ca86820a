#pragma once
// Shared by the fuzz targets that run a whole screen of the shell on its input: a 640 x 480
// screen that shows nothing, the interface fonts of the generated game, interface art of one
// colour per picture, subtitles on, and a clock that moves a second at every read, so that a
// screen's waits end after a few frames.
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "art.h"
#include "compat.h"
#include "direct_draw.h"
#include "draw_kit.h"
#include "font_manager.h"
#include "font_writer.h"
#include "frm_writer.h"
#include "fuzz_scratch.h"
#include "interface_font.h"
#include "settings.h"
#include "video.h"
#include "window_manager.h"

inline void shellFuzzBlit(unsigned char *, int, int, int, int, int, int, int, int) { }

inline int shellFuzzVideoInit()
{
    if (directDrawInit(640, 480, 8) == -1) {
        return -1;
    }
    _scr_size = { 0, 0, 639, 479 };
    _scr_blit = shellFuzzBlit;
    _mouse_blit = shellFuzzBlit;
    _mouse_blit_trans = nullptr;
    return 0;
}

inline uint32_t shellFuzzClock()
{
    static uint32_t now = 0;
    now += 1000;
    return now;
}

// Once per process: the scratch folder as the working folder, with the given interface
// pictures (640 x 480) listed at their indexes.
inline void shellFuzzSetUp(const std::vector<int> &pictures)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::string &folder = fuzzEnterScratchFolder();

    std::vector<std::string> names(450, "none.frm");
    FrmFrame frame;
    frame.width = 640;
    frame.height = 480;
    frame.pixels.assign((size_t)640 * 480, 20);
    fuzzWriteFile(
        folder + "/art/intrface/picture.frm", frmBuild(frmSingleDirection({ frame })).bytes);
    for (int index : pictures) {
        names[index] = "picture.frm";
    }
    fuzzWriteFile(folder + "/art/intrface/intrface.lst", artListBuild(names));
    static const char *const kFolders[] = { "items", "critters", "scenery", "walls", "tiles",
        "misc", "inven", "heads", "backgrnd", "mervane" };
    for (const char *name : kFolders) {
        fuzzWriteFile(folder + "/art/" + name + "/" + name + ".lst",
            artListBuild(std::vector<std::string>()));
    }
    fuzzWriteFile(folder + "/font0.fon", fonFileBytes(fonSampleFont(6)));
    for (int font = 0; font < 5; font++) {
        fuzzWriteFile(folder + "/font" + std::to_string(font) + ".aaf",
            aafFileBytes(kitAafFont(font == 4 ? 2 : 1)));
    }

    settings.system.art_cache_size = 1;
    settings.system.language = "english";
    settings.preferences.subtitles = true;
    compatSetTimeProc(shellFuzzClock);
    if (windowManagerInit(shellFuzzVideoInit, directDrawFree, 0) != 0 || artInit() != 0
        || interfaceFontsInit() != 0 || fontManagerAdd(&gModernFontManager) != 0) {
        abort();
    }
    fontSetCurrent(101);
}
