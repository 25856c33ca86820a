// Runs under a real X server (Xvfb): the wrist computer's greeting, status page and quest view and
// the automap screen over HAVEN.MAP on the real video mode, in the generated game's art and fonts;
// kept as golden images in tests/golden/tabrix (ASHVALE_UPDATE_GOLDENS=1 writes them again).
#include <functional>
#include <string.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include "automap.h"
#include "color.h"
#include "font_manager.h"
#include "game.h"
#include "game_movie.h"
#include "harness.h"
#include "input.h"
#include "interface_font.h"
#include "keyboard.h"
#include "mouse.h"
#include "mouse_world_fixture.h"
#include "object.h"
#include "palette.h"
#include "scripts.h"
#include "tabrix.h"
#include "video.h"
#include "window_manager.h"
#include "worldmap.h"

namespace {

std::function<void(int frame)> gOnFrame;
int gFrame;

void frameTicker()
{
    if (gOnFrame) {
        gOnFrame(gFrame++);
    }
}

Window *topWindow()
{
    return windowGetByZOrder(windowGetCount() - 1);
}

std::string messageText(const std::vector<unsigned char> &bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// 28 January, 14:35.
constexpr unsigned int kTime = 187u * 864000 + 14 * 36000 + 35 * 600;

}  // namespace

// The generated game's own content (the mouse fixture's lays its own interface list over it).
class TabrixWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        mChdir = std::make_unique<ScopedChdir>(mDir.path());
        // Haven's ground floor named as such; the other names as the game has them.
        static const ContentSet content = [] {
            ContentSet set = harnessContentSet();
            std::string names = messageText(set.files.at("text/english/game/map.msg"));
            std::string ground = "{" + std::to_string(200 + 3 * CONTENT_MAP_HAVEN) + "}{}\n{Haven";
            size_t at = names.find(ground);
            if (at != std::string::npos) {
                names.insert(at + ground.size(), ", ground");
            }
            set.files["text/english/game/map.msg"] =
                std::vector<unsigned char>(names.begin(), names.end());
            return set;
        }();
        std::string path = mDir.file("content");
        ASSERT_TRUE(contentWriteFolder(content, path));
        gMouseWorldClockMs = 1000;
        compatSetTimeProc(mouseWorldClock);
        mView.assign((size_t)640 * 380, 0);
        mStarted = true;
        ASSERT_EQ(contentWorldStart(path.c_str(), mView.data(), 640, 380), 0);
        ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
        wmSetSeamMaps(mMaps, 5);
        ASSERT_EQ(windowManagerInit(_init_mode_640_480, directDrawFree, 0), 0) << SDL_GetError();
        mWindows = true;
        ASSERT_TRUE(colorPaletteLoad("color.pal"));
        paletteSetEntries(_cmap);
        fontManagerReset();
        ASSERT_EQ(interfaceFontsInit(), 0);
        ASSERT_EQ(fontManagerAdd(&gModernFontManager), 0);
        tickersRemove(frameTicker);
        tickersAdd(frameTicker);
        gOnFrame = nullptr;
        inputEventQueueReset();
        gGameMoviesSeen[3] = 1;
        // The first map entered, three quests given and none done, one disk.
        gameSetGlobalVar(CONTENT_GVAR_VISITS, 1);
        gameSetGlobalVar(CONTENT_GVAR_DOOR_USED, 0);
        for (int quest :
            { CONTENT_GVAR_RAIDER_QUEST, CONTENT_GVAR_DOOR_QUEST, CONTENT_GVAR_RETURN_QUEST }) {
            gameSetGlobalVar(quest, CONTENT_QUEST_GIVEN);
        }
        gameTimeSetTime(kTime);
    }

    void TearDown() override
    {
        if (mWorldmap) {
            wmWorldMap_exit();
        }
        tickersRemove(frameTicker);
        gOnFrame = nullptr;
        inputEventQueueReset();
        memset(gGameMoviesSeen, 0, sizeof(gGameMoviesSeen));
        gAutomapFlags = 0;
        interfaceFontsExit();
        if (mWindows) {
            windowManagerExit();
        }
        if (mStarted) {
            contentWorldStop();
            compatSetTimeProc(nullptr);
        }
        mChdir.reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Each step runs on one frame of the screen's own loop; Escape closes it after the last.
    void runTabrix(std::vector<std::function<void(Window *)>> steps)
    {
        size_t next = 0;
        int lastFrame = -1;
        gFrame = 0;
        gOnFrame = [&](int frame) {
            if (tabrixGetWindow() == -1 || tabrixGetLoopFrames() == lastFrame) {
                return;
            }
            lastFrame = tabrixGetLoopFrames();
            if (next < steps.size()) {
                steps[next++](windowGetWindow(tabrixGetWindow()));
            } else if (frame < 2000) {
                enqueueInputEvent(KEY_ESCAPE);
            }
        };
        EXPECT_EQ(tabrixOpen(0), 0);
        gOnFrame = nullptr;
    }

    TempDir mDir;
    std::unique_ptr<ScopedChdir> mChdir;
    std::vector<unsigned char> mView;
    const WorldmapSeamMap mMaps[5] = { { "NOWHERE.MAP", -1, false, false },
        { "NOWHERE1.MAP", -1, false, false }, { "NOWHERE2.MAP", -1, false, false },
        { "HAVEN.MAP", 0, true, true }, { "CELLAR.MAP", 0, true, true } };
    bool mWorldmap = false;
    bool mStarted = false;
    bool mWindows = false;
};

TEST_F(TabrixWindowTest, GreetingStatusPageAndQuests)
{
    runTabrix({ [](Window *window) {
                   expectPaletteGolden("tabrix/greeting", window->buffer, window->width,
                       window->height, window->width);
                   enqueueInputEvent(TABRIX_STATUS_CODE);
               },
        [](Window *window) {
            expectPaletteGolden(
                "tabrix/status_page", window->buffer, window->width, window->height, window->width);
            _mouse_set_position(300, 100);
            enqueueInputEvent(TABRIX_FIRST_LINE_CODE + 2);
        },
        [](Window *window) {
            expectPaletteGolden(
                "tabrix/quests", window->buffer, window->width, window->height, window->width);
        } });
}

// What the player has seen of Haven in high detail, with the scanner showing the critters.
TEST_F(TabrixWindowTest, AutomapScreen)
{
    for (Object *object = objectFindFirstAtElevation(0); object != nullptr;
         object = objectFindNextAtElevation()) {
        object->flags |= OBJECT_SEEN;
    }
    gAutomapFlags = AUTOMAP_WITH_HIGH_DETAILS;
    bool seen = false;
    gFrame = 0;
    gOnFrame = [&](int frame) {
        Window *window = topWindow();
        if (!seen && window != nullptr && window->width == 519) {
            seen = true;
            expectPaletteGolden("tabrix/automap_screen", window->buffer, window->width,
                window->height, window->width);
        }
        if (seen || frame > 100) {
            enqueueInputEvent(KEY_ESCAPE);
        }
    };
    automapShow(true, true);
    gOnFrame = nullptr;
    EXPECT_TRUE(seen);
}

// The automaps page after Haven, its cellar and Greywell were visited and left: the areas, then
// Haven's maps with the automap of its ground floor.
TEST_F(TabrixWindowTest, AutomapsOfTheMapsLeftBehind)
{
    wmSetSeamMaps(nullptr, 0);
    ASSERT_EQ(wmWorldMap_init(), 0);
    mWorldmap = true;
    ASSERT_EQ(automapReset(), 0);
    for (const char *map :
        { CONTENT_CELLAR_FILE, CONTENT_HAVEN_FILE, CONTENT_GREYWELL_FILE, CONTENT_HAVEN_FILE }) {
        ASSERT_EQ(mapLoadByName(map), 0) << map;
    }
    runTabrix({ [](Window *) { enqueueInputEvent(TABRIX_AUTOMAPS_CODE); },
        [](Window *window) {
            expectPaletteGolden("tabrix/automaps_areas", window->buffer, window->width,
                window->height, window->width);
            enqueueInputEvent(TABRIX_FIRST_LINE_CODE + 1 + 2);  // Haven, the second area
        },
        [](Window *window) {
            expectPaletteGolden("tabrix/automaps_haven", window->buffer, window->width,
                window->height, window->width);
        } });
}
