// Runs under a real X server (Xvfb): the world-map screen's own loop on the real video mode,
// with the kit's world-map art, kept as golden images in tests/golden/worldmap
// (ASHVALE_UPDATE_GOLDENS=1 writes them again).
#include <algorithm>
#include <functional>
#include <memory>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "art.h"
#include "color.h"
#include "content_writer.h"
#include "draw_kit.h"
#include "font_manager.h"
#include "font_writer.h"
#include "frm_writer.h"
#include "game.h"
#include "harness.h"
#include "input.h"
#include "interface_font.h"
#include "keyboard.h"
#include "message.h"
#include "object.h"
#include "palette.h"
#include "palette_file.h"
#include "pcx_writer.h"
#include "queue.h"
#include "screen_golden.h"
#include "scripts.h"
#include "settings.h"
#include "temp_dir.h"
#include "text_font.h"
#include "video.h"
#include "window_manager.h"
#include "worldmap.h"
#include "worldmap_art.h"
#include "worldmap_writer.h"

namespace {

std::function<void(int frame)> gOnFrame;
int gFrame;

void frameTicker()
{
    if (gOnFrame) {
        gOnFrame(gFrame++);
    }
}

class WorldmapWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(messageListInit(&mMapMessages));
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        mSystem = settings.system;
        mChdir = std::make_unique<ScopedChdir>(mDir.path());
        settings.system.language = "english";
        settings.system.art_cache_size = 8;
        writeContent();

        ASSERT_EQ(windowManagerInit(_init_mode_640_480, directDrawFree, 0), 0) << SDL_GetError();
        mWindows = true;
        ASSERT_TRUE(colorPaletteLoad("color.pal"));
        // The grey levels the object layer keeps for its translucent drawing.
        for (int index = 1; index < 256; index++) {
            int rgb = Color2RGB(index);
            _commonGrayTable[index] =
                (unsigned char)((3 * ((rgb >> 10) & 0x1F) + 6 * ((rgb >> 5) & 0x1F) + (rgb & 0x1F))
                    / 40);
        }
        paletteSetEntries(_cmap);
        ASSERT_EQ(interfaceFontsInit(), 0);
        ASSERT_EQ(fontManagerAdd(&gModernFontManager), 0);
        ASSERT_EQ(artInit(), 0);
        mArt = true;
        ASSERT_EQ(wmWorldMap_init(), 0);
        ASSERT_TRUE(messageListLoad(&mMapMessages, "game\\map.msg"));
        messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_MAPS, &mMapMessages);

        mSavedVars = gGameGlobalVars;
        mSavedVarsLength = gGameGlobalVarsLength;
        mVars.assign(600, 0);
        gGameGlobalVars = mVars.data();
        gGameGlobalVarsLength = (int)mVars.size();
        queueInit();
        _game_user_wants_to_quit = 0;
        gOnFrame = nullptr;
        gFrame = 0;
        tickersAdd(frameTicker);
        inputEventQueueReset();
    }

    void TearDown() override
    {
        tickersRemove(frameTicker);
        gOnFrame = nullptr;
        _game_user_wants_to_quit = 0;
        queueExit();
        gGameGlobalVars = mSavedVars;
        gGameGlobalVarsLength = mSavedVarsLength;
        messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_MAPS, nullptr);
        messageListFree(&mMapMessages);
        wmWorldMap_exit();
        if (mArt) {
            artExit();
        }
        interfaceFontsExit();
        if (mWindows) {
            windowManagerExit();
        }
        textFontsExit();
        fontManagerReset();
        mChdir.reset();
        settings.system = mSystem;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // The world map's tables (2 x 2 tiles, three towns with tabs), its art and fonts.
    virtual void writeContent()
    {
        const std::vector<unsigned char> &palette = kitPalette();
        mDir.write("color.pal", paletteFileBytes(palette, paletteNearestColorTable(palette)));
        mDir.write("font0.fon", fonFileBytes(kitFonFont()));
        for (int font = 0; font < 5; font++) {
            mDir.write("font" + std::to_string(font) + ".aaf", aafFileBytes(kitAafFont(1)));
        }

        WorldmapFixture fixture = worldmapFixtureDefault();
        for (int area = 0; area < 3; area++) {
            char section[16];
            snprintf(section, sizeof(section), "Area %02d", area);
            worldmapFixtureSet(
                fixture.cities, section, "townmap_label_art_idx", std::to_string(420 + area));
        }
        worldmapFixtureSet(fixture.cities, "Area 00", "entrance_1", "On,300,120,Town1,0,20100,2");
        worldmapFixtureWrite(mDir.path(), fixture);
        mDir.write("data/wrldmp00.msk", worldmapFixtureWalkMask({}));
        mDir.write("text/english/game/map.msg",
            "{1500}{}{Ashvale}\n{1501}{}{Red Gulch}\n{1502}{}{Stonebridge}\n");

        std::vector<std::string> names(450, "none.frm");
        auto put = [&](int index, const WorldmapArtPiece &piece) {
            names[index] = piece.name;
            mDir.write("art/intrface/" + piece.name, piece.bytes);
        };
        for (const auto &[index, piece] : worldmapInterfaceArt(true)) {
            put(index, piece);
        }
        const int terrains[4] = { WORLDMAP_TERRAIN_DESERT, WORLDMAP_TERRAIN_GRASS,
            WORLDMAP_TERRAIN_MOUNTAINS, WORLDMAP_TERRAIN_DESERT };
        for (int tile = 0; tile < 4; tile++) {
            put(200 + tile,
                worldmapTileArt("wrldtl" + std::to_string(tile) + ".frm", terrains[tile], tile));
        }
        put(150, worldmapTownMapArt("townash.frm", "ASHVALE", 3));
        const char *towns[3] = { "ASHVALE", "RED GULCH", "STONEBR." };
        for (int area = 0; area < 3; area++) {
            put(420 + area,
                worldmapLabelArt("wmlabel" + std::to_string(area) + ".frm", towns[area]));
        }
        mDir.write("art/intrface/intrface.lst", artListBuild(names));
        for (const char *folder : { "items", "critters", "scenery", "walls", "tiles", "misc",
                 "inven", "heads", "backgrnd", "mervane" }) {
            mDir.write(std::string("art/") + folder + "/" + folder + ".lst",
                artListBuild(std::vector<std::string>()));
        }
    }

    // The world seen, the country round the towns walked, one stretch never seen; the view at
    // the top-left corner.
    static void revealWorld()
    {
        for (int tile = 0; tile < wmMaxTileNum; tile++) {
            for (auto &row : wmTileInfoList[tile].subtiles) {
                for (SubtileInfo &subtile : row) {
                    subtile.state = 1;
                }
            }
        }
        for (int x = 100; x < 400; x += 50) {
            wmSubTileMarkRadiusVisited(x, 100, 1);
        }
        wmTileInfoList[3].subtiles[0][0].state = 0;
        wmWorldOffsetX = 0;
        wmWorldOffsetY = 0;
    }

    // The world-map window against tests/golden/worldmap/<name>.pcx.
    static void checkGolden(const std::string &name)
    {
        ASSERT_NE(wmBkWinBuf, nullptr);
        expectScreenGolden(std::string(ASHVALE_GOLDEN_DIR) + "/worldmap/" + name + ".pcx", 640, 480,
            std::vector<unsigned char>(wmBkWinBuf, wmBkWinBuf + 640 * 480));
    }

    TempDir mDir;
    std::unique_ptr<ScopedChdir> mChdir;
    SystemSettings mSystem;
    MessageList mMapMessages {};
    std::vector<int> mVars;
    int *mSavedVars = nullptr;
    int mSavedVarsLength = 0;
    bool mWindows = false;
    bool mArt = false;
};

TEST_F(WorldmapWindowTest, TravelsToATownByItsTab)
{
    // Three towns known; the party in the open between them on a spring afternoon.
    for (int area = 0; area < 3; area++) {
        wmAreaInfoList[area].visitedState = 1;
    }
    revealWorld();
    gameTimeSetTime(40 * 864000 + 15 * 36000);

    int walkFrames = 0;
    gOnFrame = [&](int frame) {
        if (frame == 0) {
            checkGolden("open");
            EXPECT_EQ(wmLabelCount, 3);
            enqueueInputEvent(351);  // the second tab: Red Gulch
        } else if (frame == 12) {
            EXPECT_TRUE(wmGenData.isWalking);
            checkGolden("walking");
        } else if (wmGenData.isWalking) {
            walkFrames = frame;
        } else if (frame > 12 && _game_user_wants_to_quit == 0) {
            checkGolden("arrived");
            _game_user_wants_to_quit = 2;
        }
        if (frame == 300) {
            _game_user_wants_to_quit = 2;  // never reached while the loop works
        }
    };
    EXPECT_EQ(wmWorldMap(), 0);
    EXPECT_LT(walkFrames, 100);
    // Red Gulch (large, at 190, 80): the party's centre on the circle's centre.
    EXPECT_EQ(wmGenData.worldPosX, 190 + 30 - 22);
    EXPECT_EQ(wmGenData.worldPosY, 80 + 30 - 21);
    EXPECT_EQ(wmGenData.currentAreaId, 1);
    EXPECT_EQ(wmBkWin, -1);
    EXPECT_FALSE(wmInterfaceWasInitialized);
    EXPECT_FALSE(GameMode::isInGameMode(GAME_MODE_WORLDMAP));
    EXPECT_GT(gameTimeGetTime(), 40u * 864000 + 15 * 36000);
}

TEST_F(WorldmapWindowTest, InTheCarAtNight)
{
    // The car half full, the party at Ashvale at midnight; the quit request ends the loop.
    wmGenData.isInCar = true;
    wmGenData.carFuel = WORLDMAP_CAR_FUEL_MAX / 2;
    wmAreaInfoList[0].visitedState = 1;
    revealWorld();
    wmTeleportToArea(0);
    gameTimeSetTime(41 * 864000);
    gOnFrame = [&](int frame) {
        if (frame == 0) {
            checkGolden("car");
            _game_user_wants_to_quit = 2;
        }
    };
    EXPECT_EQ(wmWorldMap(), 0);
    EXPECT_EQ(wmGenData.currentAreaId, 0);
    EXPECT_TRUE(wmGenData.isInCar);
}

// Ashvale's town map over the window: its two entrances with their names; Escape goes back to
// the world map without a choice.
TEST_F(WorldmapWindowTest, TownMapOfAshvale)
{
    wmAreaInfoList[0].visitedState = 2;
    revealWorld();
    wmTeleportToArea(0);
    gameTimeSetTime(40 * 864000 + 10 * 36000);
    int townFrames = 0;
    gOnFrame = [&](int frame) {
        if (frame == 0) {
            checkGolden("town_map");
            enqueueInputEvent(27);
        } else if (frame == 3) {
            _game_user_wants_to_quit = 2;
        }
        townFrames = frame;
    };
    EXPECT_EQ(wmTownMap(), 0);
    EXPECT_GE(townFrames, 3);
    EXPECT_EQ(wmGenData.currentAreaId, 0);
    EXPECT_EQ(wmBkWin, -1);
}

// The world map of the generated game.
class GeneratedWorldmapWindowTest : public WorldmapWindowTest {
protected:
    void writeContent() override
    {
        ASSERT_TRUE(contentWriteFolder(harnessContentSet(), mDir.path()));
    }
};

// Haven's town map: the gate and the cellar, each a button with its name beneath.
TEST_F(GeneratedWorldmapWindowTest, HavensTownMapShowsTheGateAndTheCellar)
{
    wmAreaInfoList[CONTENT_AREA_HAVEN].visitedState = 2;
    wmTeleportToArea(CONTENT_AREA_HAVEN);
    gameTimeSetTime(40 * 864000 + 10 * 36000);
    gOnFrame = [&](int frame) {
        if (frame == 0) {
            checkGolden("haven_town_map");
            enqueueInputEvent(27);
        } else if (frame == 3) {
            _game_user_wants_to_quit = 2;
        }
    };
    EXPECT_EQ(wmTownMap(), 0);
}

// The town map's first entrance taken while the map left behind still asks for its ending (a
// step onto the road out made while the ending played): the next map does not play it.
TEST_F(WorldmapWindowTest, EnteringAMapDropsTheRequestsOfTheMapLeft)
{
    wmAreaInfoList[0].visitedState = 2;
    revealWorld();
    wmTeleportToArea(0);
    scriptsRequestEndgame();
    gOnFrame = [&](int frame) {
        if (frame == 0) {
            enqueueInputEvent('1');
        } else if (frame == 30) {
            _game_user_wants_to_quit = 2;  // never reached once the entrance is taken
        }
    };
    wmTownMap();
    EXPECT_EQ(gScriptsRequests, 0);
    scriptsClearPendingRequests();
}

int gEntries;  // the maps the world map went for

void noteEntry(const char *call, int)
{
    gEntries += strcmp(call, "wmEnterMap") == 0 ? 1 : 0;
}

// A map that cannot be entered (the town's has no file) is told once; the world map goes on,
// lit again after the fade that began the entry, for the player to choose again.
TEST_F(WorldmapWindowTest, AMapNotEnteredIsToldOnceAndTheWorldMapGoesOnLit)
{
    wmAreaInfoList[0].visitedState = 2;
    revealWorld();
    wmTeleportToArea(0);
    gEntries = 0;
    wmSetSeamProbe(noteEntry);
    int told = -1;  // the frame the notice was answered on
    std::vector<unsigned char> shown;
    gOnFrame = [&](int frame) {
        if (frame == 0) {
            enqueueInputEvent('1');
        } else if (gEntries == 1 && told == -1) {
            enqueueInputEvent(KEY_RETURN);  // the notice that the map could not be loaded
            told = frame;
        } else if (told != -1 && frame == told + 10) {
            shown.assign(gPalette, gPalette + COLOR_PALETTE_SIZE);
        } else if (frame == 60) {
            _game_user_wants_to_quit = 2;
        }
    };
    wmTownMap();
    wmSetSeamProbe(nullptr);
    EXPECT_EQ(gEntries, 1);
    ASSERT_NE(told, -1);
    ASSERT_EQ(shown.size(), (size_t)COLOR_PALETTE_SIZE);
    EXPECT_TRUE(std::equal(shown.begin(), shown.end(), _cmap));
    EXPECT_FALSE(std::equal(shown.begin(), shown.end(), gPaletteBlack));
}

}  // namespace
