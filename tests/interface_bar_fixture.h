#pragma once
// The interface bar over the combat world: the player with hit points and armour class, a
// window manager on a test screen, the bar's art as solid colours (each picture its own, the
// digits one colour per glyph), "intrface.msg" and font 101 as a block font that paints a run
// of the text's colour on the first row. Tests write further art, then start the windows and
// build the bar.
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "combat_damage_fixture.h"
#include "compat.h"
#include "interface.h"
#include "shell_screen_fixture.h"
#include "window_manager_fixture.h"

namespace interface_bar {

inline constexpr unsigned char kBarColour = 20;
inline constexpr unsigned char kCustomBarColour = 21;
inline constexpr unsigned char kBoxColour = 170;
inline constexpr unsigned char kGoodText = 181;          // _colorTable[0x03E0]
inline constexpr unsigned char kBadText = 180;           // _colorTable[0x7C00]
inline constexpr unsigned char kPanelFirstColour = 150;  // frame n of the end panel: 150 + n
inline constexpr unsigned char kGreenLights = 160;
inline constexpr unsigned char kRedLights = 161;
inline constexpr int kPanelFrames = 3;
inline constexpr int kPanelFps = 10;

// The digits image's glyph at a column: 100 + 15 x colour set + glyph (0-9 the digits, 10 and
// 11 the roll images, 12 the minus, 13 the plus).
inline int glyphAt(int column)
{
    int set = column / 120;
    int inSet = column % 120;
    int glyph = inSet < 108 ? inSet / 9 : (inSet < 114 ? 12 : 13);
    return 100 + 15 * set + glyph;
}

inline unsigned char buttonColour(int art)
{
    return (unsigned char)(30 + art % 100);
}

// 0 is clear in the engine's transparent blits: light colours stay away from it.
inline unsigned char lightColour(int art)
{
    return (unsigned char)art;
}

inline FrmFrame solid(int width, int height, unsigned char colour)
{
    return shell_screen::solidFrame(width, height, colour);
}

}  // namespace interface_bar

class InterfaceBarFixture : public CombatDamageFixture {
protected:
    void SetUp() override
    {
        CombatDamageFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        mSavedScreen = _scr_size;
        mSavedBlit = _scr_blit;
        mSavedMouseBlit = _mouse_blit;
        mSavedMouseBlitTrans = _mouse_blit_trans;
        mSavedWidth = gTestScreenWidth;
        mSavedHeight = gTestScreenHeight;
        mSavedColours[0] = _colorTable[0x7C00];
        mSavedColours[1] = _colorTable[0x03E0];
        _colorTable[0x7C00] = interface_bar::kBadText;
        _colorTable[0x03E0] = interface_bar::kGoodText;
        mDir.write("font0.fon", fonFileBytes(fonSampleFont(6)));
        addBlockFont();
        writeMessages(true);
        writeBarArt();
        interfaceResetSeam();
    }

    void TearDown() override
    {
        interfaceFree();
        interfaceResetSeam();
        interfaceSetRollFrameProbe(nullptr);
        interfaceSetPanelFrameProbe(nullptr);
        if (mWindows) {
            windowManagerExit();
        }
        textFontsExit();
        fontManagerReset();
        _colorTable[0x7C00] = mSavedColours[0];
        _colorTable[0x03E0] = mSavedColours[1];
        gTestScreenWidth = mSavedWidth;
        gTestScreenHeight = mSavedHeight;
        _scr_size = mSavedScreen;
        _scr_blit = mSavedBlit;
        _mouse_blit = mSavedMouseBlit;
        _mouse_blit_trans = mSavedMouseBlitTrans;
        CombatDamageFixture::TearDown();
    }

    // In place of the rules' font; the window manager adds its text fonts after it.
    void addBlockFont()
    {
        using namespace shell_screen;
        textFontsExit();
        fontManagerReset();
        FontManager block = { 100, 104, blockSetCurrent, blockDraw, blockLineHeight,
            blockStringWidth, blockCharacterWidth, blockStringWidth, blockZero, blockStringZero,
            blockMonoWidth };
        ASSERT_EQ(fontManagerAdd(&block), 0);
    }

    void writeMessages(bool present)
    {
        const char *path = "text/english/game/intrface.msg";
        if (!present) {
            std::filesystem::remove(mDir.file(path));
            return;
        }
        mDir.write(path,
            shell_screen::messageText({ { 100, "SNEAK" }, { 101, "LEVEL" }, { 102, "ADDICT" },
                { 103, "POISON" }, { 104, "RADIATED" } }));
    }

    void writeArt(int index, const FrmFrame &frame)
    {
        mDir.write("art/intrface/i" + std::to_string(index) + ".frm",
            frmBuild(frmSingleDirection({ frame })).bytes);
    }

    // Every index of the list named "i<index>.frm"; the bar's pictures written.
    void writeBarArt()
    {
        using namespace interface_bar;
        std::vector<std::string> names;
        for (int index = 0; index < 440; index++) {
            names.push_back("i" + std::to_string(index) + ".frm");
        }
        mDir.write("art/intrface/intrface.lst", artListBuild(names));
        writeArt(16, solid(640, 100, kBarColour));
        const std::pair<int, std::pair<int, int>> buttons[] = { { 47, { 32, 21 } },
            { 46, { 32, 21 } }, { 18, { 34, 34 } }, { 17, { 34, 34 } }, { 6, { 22, 21 } },
            { 7, { 22, 21 } }, { 13, { 41, 19 } }, { 10, { 41, 19 } }, { 57, { 41, 19 } },
            { 56, { 41, 19 } }, { 59, { 41, 19 } }, { 58, { 41, 19 } }, { 32, { 188, 67 } },
            { 31, { 188, 67 } }, { 73, { 188, 67 } }, { 105, { 38, 22 } }, { 106, { 38, 22 } },
            { 107, { 38, 22 } }, { 108, { 38, 22 } } };
        for (const auto &[art, size] : buttons) {
            writeArt(art, solid(size.first, size.second, buttonColour(art)));
        }
        FrmFrame digits = solid(INTERFACE_NUMBERS_WIDTH, INTERFACE_NUMBERS_HEIGHT, 0);
        for (int row = 0; row < INTERFACE_NUMBERS_HEIGHT; row++) {
            for (int column = 0; column < INTERFACE_NUMBERS_WIDTH; column++) {
                digits.pixels[(size_t)(row * INTERFACE_NUMBERS_WIDTH + column)] =
                    (unsigned char)glyphAt(column);
            }
        }
        writeArt(82, digits);
        for (int art : { 83, 84, 85 }) {
            writeArt(art, solid(5, 5, lightColour(art)));
        }
        std::vector<FrmFrame> frames;
        for (int frame = 0; frame < kPanelFrames; frame++) {
            frames.push_back(solid(57, 58, (unsigned char)(kPanelFirstColour + frame)));
        }
        FrmSpec panel = frmSingleDirection(frames);
        panel.framesPerSecond = kPanelFps;
        mDir.write("art/intrface/i104.frm", frmBuild(panel).bytes);
        writeArt(109, solid(57, 58, kGreenLights));
        writeArt(110, solid(57, 58, kRedLights));
        writeArt(126, solid(130, 21, kBoxColour));
    }

    // Art started over what the test wrote, and a window manager on a screen of that size.
    void startWindows(int width = 640, int height = 480)
    {
        artExit();
        ASSERT_EQ(artInit(), 0);
        if (mWindows) {
            interfaceFree();
            windowManagerExit();
            mWindows = false;
            addBlockFont();
        }
        gTestScreenWidth = width;
        gTestScreenHeight = height;
        ASSERT_EQ(windowManagerInit(testVideoInit, testVideoExit, 0), 0);
        mWindows = true;
    }

    // The bar built anew.
    void rebuildBar()
    {
        interfaceFree();
        interfaceResetSeam();
        ASSERT_EQ(interfaceInit(), 0);
    }

    unsigned char barPixel(int x, int y)
    {
        return windowGetBuffer(gInterfaceBarWindow)[y * windowGetWidth(gInterfaceBarWindow) + x];
    }

    bool mWindows = false;
    Rect mSavedScreen {};
    ScreenBlitFunc *mSavedBlit = nullptr;
    ScreenBlitFunc *mSavedMouseBlit = nullptr;
    ScreenTransBlitFunc *mSavedMouseBlitTrans = nullptr;
    int mSavedWidth = 0;
    int mSavedHeight = 0;
    unsigned char mSavedColours[2] {};
};
