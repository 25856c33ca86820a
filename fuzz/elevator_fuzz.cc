// Input: the text of the elevator file that the korva key "ElevatorsFile" names. The table is
// read from it, then every elevator's panel is opened (from a map and start level the input's
// last bytes pick) and left with Escape.
#include "elevator.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "art.h"
#include "config.h"
#include "direct_draw.h"
#include "font_writer.h"
#include "frm_writer.h"
#include "fuzz_scratch.h"
#include "input.h"
#include "keyboard.h"
#include "korva_config.h"
#include "settings.h"
#include "video.h"
#include "window_manager.h"

// The first run builds a headless game screen: generated art and a font go into the scratch
// folder, then the window manager and the art system start from them. Every run rewrites the
// elevator file, reloads the table and opens each panel with Escape already queued, so no user is
// needed. Drawing ends in this empty function. What is checked is the state left behind: the tile,
// the level and the number of open windows.
static void fuzzBlit(unsigned char *, int, int, int, int, int, int, int, int) { }

// Passed to windowManagerInit as its video start-up; -1 reports failure.
static int fuzzVideoInit()
{
    if (directDrawInit(640, 480, 8) == -1) {
        return -1;
    }
    // The corners are inclusive, so 0 to 639 is 640 pixels wide.
    _scr_size = { 0, 0, 639, 479 };
    _scr_blit = fuzzBlit;
    _mouse_blit = fuzzBlit;
    _mouse_blit_trans = nullptr;
    return 0;
}

static void writeFrame(const std::string &name, int width, int height, unsigned char color)
{
    FrmFrame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.assign((size_t)width * height, color);
    std::vector<unsigned char> bytes = frmBuild(frmSingleDirection({ frame })).bytes;
    fuzzWriteFile(fuzzScratchFolder() + "/art/intrface/" + name, bytes.data(), bytes.size());
}

// The panel's art: the shared buttons and indicator, the backgrounds and the lower panels.
static void writeArt()
{
    // Every slot starts as the background, so any index below 450 names a file that exists; the
    // slots with another role are replaced below.
    std::vector<std::string> names(450, "bg.frm");
    writeFrame("bg.frm", 230, 290, 10);
    writeFrame("panel.frm", 230, 134, 11);
    writeFrame("down.frm", 26, 26, 12);
    writeFrame("up.frm", 26, 26, 13);
    // The indicator's frames are stacked in one tall picture, each 90 rows high.
    writeFrame("ind.frm", 90, 90 * ELEVATOR_INDICATOR_FRAMES, 14);
    for (int index : { 145, 147, 150, 151 }) {
        names[index] = "panel.frm";
    }
    names[141] = "down.frm";
    names[142] = "up.frm";
    names[149] = "ind.frm";
    std::vector<unsigned char> list = artListBuild(names);
    fuzzWriteFile(fuzzScratchFolder() + "/art/intrface/intrface.lst", list.data(), list.size());
    // The other art folders get a list without entries, so each has its list file before artInit
    // runs.
    static const char *const kFolders[] = { "items", "critters", "scenery", "walls", "tiles",
        "misc", "inven", "heads", "backgrnd", "mervane" };
    for (const char *folder : kFolders) {
        std::vector<unsigned char> empty = artListBuild(std::vector<std::string>());
        fuzzWriteFile(fuzzScratchFolder() + "/art/" + folder + "/" + folder + ".lst", empty.data(),
            empty.size());
    }
}

static void setUp()
{
    // The last argument 0 keeps a driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::string &folder = fuzzEnterScratchFolder();
    // Art and font must be on disk before windowManagerInit and artInit below, and the working
    // folder must already be the scratch folder because "elevators.ini" is a relative name.
    writeArt();
    std::vector<unsigned char> font = fonFileBytes(fonSampleFont(6));
    fuzzWriteFile(folder + "/font0.fon", font.data(), font.size());
    settings.system.art_cache_size = 1;
    if (!gKorvaConfigInitialized && !configInit(&gKorvaConfig)) {
        abort();
    }
    configSetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "ElevatorsFile", "elevators.ini");
    if (windowManagerInit(fuzzVideoInit, directDrawFree, 0) != 0) {
        fprintf(stderr, "elevator_fuzz: no window manager\n");
        abort();
    }
    if (artInit() != 0) {
        fprintf(stderr, "elevator_fuzz: no art\n");
        abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        setUp();
        ready = true;
    }
    fuzzScratchWrite("elevators.ini", data, size);
    elevatorsInit();

    int windows = windowGetCount();
    uint8_t pick = size != 0 ? data[size - 1] : 0;
    // The range goes one past each end, so -1 and ELEVATOR_COUNT try numbers that belong to no
    // elevator; known keeps those two from indexing the description table.
    for (int elevator = -1; elevator <= ELEVATOR_COUNT; elevator++) {
        int known = elevator >= 0 && elevator < ELEVATOR_COUNT;
        int map = known ? gElevatorDescriptions[elevator][pick % ELEVATOR_LEVEL_MAX].map : 0;
        // The start level runs from -2 to 5, so it can be negative or above an elevator's top
        // level: a quotient of 9 gives 9 % 8 - 2 = -1.
        int level = (pick / ELEVATOR_LEVEL_MAX) % 8 - 2;
        int tile = -1;
        // Events left from the previous panel are dropped first, and Escape is queued before the
        // call because the panel takes its input inside it.
        inputEventQueueReset();
        enqueueInputEvent(KEY_ESCAPE);
        int rc = elevatorSelectLevel(elevator, &map, &level, &tile);
        if (rc == 0 && (tile != -1 || level < 0 || level >= gElevatorLevels[elevator])) {
            abort();  // Escape leaves the tile, and the level shown is one of the elevator's
        }
        // This holds for failed calls too: whatever rc is, the panel must have closed every window
        // it opened.
        if (windowGetCount() != windows) {
            abort();
        }
    }
    return 0;
}
