// Runs under a real X server (Xvfb): the called-shot window on the real video mode, driven by
// keys and button clicks from a ticker while its own frame loop runs.
#include <algorithm>
#include <functional>
#include <string.h>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "button.h"
#include "color.h"
#include "combat.h"
#include "combat_damage_fixture.h"
#include "font_manager.h"
#include "font_writer.h"
#include "input.h"
#include "interface.h"
#include "keyboard.h"
#include "video.h"
#include "window_manager.h"

namespace {

// Palette indices of the fixture art and colours.
constexpr unsigned char kBackground = 7;
constexpr unsigned char kPicture = 60;
constexpr unsigned char kCancelUp = 40;
// A digit's pixels all hold its own palette index, so reading one pixel of a glyph tells which
// digit was drawn: 104 is a 4.
constexpr unsigned char kDigitBase = 100;  // digit d's glyph is 100 + d
constexpr unsigned char kDash = 150;
constexpr unsigned char kNormal = 90;
constexpr unsigned char kHighlight = 91;
constexpr int kWidth = 504;
// One value per row. The tests look for a row's numbers and name from kTy - 86 and for its button
// from kTy - 90, so row 0 has them at y 36 and 32.
constexpr int kTy[4] = { 122, 188, 251, 316 };
// Hit locations by row in the left column. The window's key codes 0 to 3 stand for these rows and
// 4 to 7 for the rows of kRight, so code 5 is kRight[1], location 7.
constexpr int kLeft[4] = { 0, 6, 2, 4 };
constexpr int kRight[4] = { 3, 7, 1, 5 };

// Font 101 as a block font: each character a 6 x 10 cell, the text's first row painted.
void blockSetCurrent(int) { }

void blockDraw(unsigned char *buffer, const char *string, int width, int, int color)
{
    // Clamped to the width given, so a long text cannot run past the space its caller allows.
    int length = std::min((int)strlen(string) * 6, width);
    // Keeps only the palette index, the low byte of the colour argument; higher bits must not
    // reach the pixels.
    memset(buffer, color & 0xFF, (size_t)length);
}

int blockLineHeight()
{
    return 10;
}

// Has to agree with the 6 pixels a character that blockDraw paints, or the name columns the layout
// test expects would shift.
int blockStringWidth(const char *string)
{
    return (int)strlen(string) * 6;
}

int blockCharacterWidth(int)
{
    return 6;
}

int blockZero()
{
    return 0;
}

int blockStringZero(const char *)
{
    return 0;
}

std::function<void(int frame)> gOnFrame;
int gFrame;

// Runs from the game's tickers while calledShotSelectHitLocation holds the test in its own loop.
// The frame count moves on only while a callback is set and is not reset here, so whoever installs
// a callback sets gFrame to 0 first.
void frameTicker()
{
    if (gOnFrame) {
        gOnFrame(gFrame++);
    }
}

FrmFrame solidFrame(int width, int height, unsigned char color)
{
    FrmFrame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.assign((size_t)width * height, color);
    return frame;
}

// The digit strip: ten 9-pixel glyphs, two spare ones, then the 6-pixel dash at 108.
FrmFrame digitStrip()
{
    FrmFrame frame = solidFrame(360, 17, 1);
    for (int y = 0; y < 17; y++) {
        for (int x = 0; x < 360; x++) {
            // Column 40 gives 100 + 40 / 9 = 104, digit 4. Columns 90 to 107 give 110 and 111,
            // which printedAt does not accept as digits.
            frame.pixels[y * 360 + x] = x < 108 ? kDigitBase + x / 9 : x < 114 ? kDash : 1;
        }
    }
    return frame;
}

// The top window: the called-shot window while it is open.
Window *topWindow()
{
    return windowGetByZOrder(windowGetCount() - 1);
}

unsigned char pixelAt(Window *window, int x, int y)
{
    return window->buffer[y * window->width + x];
}

}  // namespace

class CombatWindowTest : public CombatDamageFixture {
protected:
    void SetUp() override
    {
        CombatDamageFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before going on.
        if (HasFatalFailure()) {
            return;
        }
        // The art is shut down so that artInit below reads the lists and frames written in
        // between.
        artExit();
        // 119 entries make 118 the last valid index; the entries not replaced below name a file
        // that is never written.
        std::vector<std::string> interfaceArt(119, "none.frm");
        interfaceArt[8] = "up.frm";
        interfaceArt[9] = "down.frm";
        interfaceArt[82] = "digits.frm";
        interfaceArt[118] = "called.frm";
        mDir.write("art/intrface/intrface.lst", artListBuild(interfaceArt));
        mDir.write("art/intrface/up.frm",
            frmBuild(frmSingleDirection({ solidFrame(15, 16, kCancelUp) })).bytes);
        mDir.write("art/intrface/down.frm",
            frmBuild(frmSingleDirection({ solidFrame(15, 16, kCancelUp + 1) })).bytes);
        mDir.write("art/intrface/digits.frm", frmBuild(frmSingleDirection({ digitStrip() })).bytes);
        mDir.write("art/intrface/called.frm",
            frmBuild(frmSingleDirection({ solidFrame(kWidth, 309, kBackground) })).bytes);
        // The picture's file name ends in two letters that come from the art code itself, so the
        // test does not have to spell them out.
        char first;
        char second;
        ASSERT_EQ(_art_get_code(64, 0, &first, &second), 0);
        mDir.write(std::string("art/critters/runner") + first + second + ".frm",
            frmBuild(frmSingleDirection({ solidFrame(170, 225, kPicture) })).bytes);
        ASSERT_EQ(artInit(), 0);

        // The names of the runner's body parts: its art has the alias of the fixture's list.
        int base = 1000 + 10 * _art_alias_num(kRunnerArt);
        std::string names = kDefaultCombatMessages;
        for (int location = 0; location < 8; location++) {
            names += "{" + std::to_string(base + location) + "}{}{Part " + std::to_string(location)
                + "}\n";
        }
        writeCombatMessages(names);

        // Drops the font managers already registered before the block font is added for font 101,
        // the range given by its first two fields.
        fontManagerReset();
        FontManager block = { 101, 101, blockSetCurrent, blockDraw, blockLineHeight,
            blockStringWidth, blockCharacterWidth, blockStringWidth, blockZero, blockStringZero,
            blockZero };
        ASSERT_EQ(fontManagerAdd(&block), 0);
        mDir.write("font0.fon", fonFileBytes(fonSampleFont(8)));
        mDir.write("xr_res.ini", std::string("[MAIN]\nWINDOWED=1\n"));
        ASSERT_EQ(windowManagerInit(_init_mode_640_480, directDrawFree, 0), 0) << SDL_GetError();
        // Set only once the window manager is up, so that TearDown does not shut down one that
        // failed to start.
        mWindowsUp = true;
        // Saved in the order 0, 0x3E0, 0x7C00; TearDown puts them back by the same positions.
        for (int index : { 0, 0x3E0, 0x7C00 }) {
            mColors.push_back(_colorTable[index]);
        }
        // Gives the text colours indices that the fixture art does not use, so a pixel of 90 or 91
        // can only be a normal or a highlighted name.
        _colorTable[0] = 1;
        _colorTable[0x3E0] = kNormal;
        _colorTable[0x7C00] = kHighlight;

        gOnFrame = nullptr;
        gFrame = 0;
        tickersAdd(frameTicker);
        inputEventQueueReset();
        gDude->data.critter.team = 0;
        ASSERT_EQ(objectSetLocation(gDude, kMiddle, 0, nullptr), 0);
        mTarget = critterAt(tileGetTileInDirection(kMiddle, 2, 4));
        mTarget->data.critter.team = 1;
    }

    // Also runs when SetUp stopped early, hence the checks on mColors and mWindowsUp. The colour
    // table is global and has to be restored for the tests that follow.
    void TearDown() override
    {
        tickersRemove(frameTicker);
        tickersExecute();
        gOnFrame = nullptr;
        inputEventQueueReset();
        interfaceResetSeam();
        if (!mColors.empty()) {
            _colorTable[0] = mColors[0];
            _colorTable[0x3E0] = mColors[1];
            _colorTable[0x7C00] = mColors[2];
        }
        if (mWindowsUp) {
            windowManagerExit();
        }
        CombatDamageFixture::TearDown();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Opens the window; on its first frame look runs, then keys are queued.
    int select(int *location, std::function<void(Window *)> look, std::vector<int> keys)
    {
        // Capturing by reference works because the call below does not return until the window
        // closes, and gOnFrame is cleared before the captured locals go away.
        gOnFrame = [&](int frame) {
            if (frame == 0) {
                if (look) {
                    look(topWindow());
                }
                // Queued after look has run, so look sees the window before any of this input can
                // change or close it.
                for (int key : keys) {
                    enqueueInputEvent(key);
                }
            }
            if (frame > 60) {
                enqueueInputEvent(KEY_ESCAPE);  // a window that ignores its input still closes
            }
        };
        gFrame = 0;
        int rc = calledShotSelectHitLocation(mTarget, location, HIT_MODE_RIGHT_WEAPON_PRIMARY);
        gOnFrame = nullptr;
        return rc;
    }

    // The button of the open window at a point of it, or null.
    static Button *buttonAt(Window *window, int x, int y)
    {
        // Both edges of a button's rectangle count as inside. With overlapping buttons the first
        // in the list wins.
        for (Button *button = window->buttonListHead; button != nullptr; button = button->next) {
            if (x >= button->rect.left && x <= button->rect.right && y >= button->rect.top
                && y <= button->rect.bottom) {
                return button;
            }
        }
        return nullptr;
    }

    // Clicks the window point on the first frame, after entering the button found there.
    int click(int *location, int x, int y, std::function<void(Window *)> hovered = nullptr)
    {
        gOnFrame = [&](int frame) {
            if (frame == 0) {
                Window *window = topWindow();
                Button *button = buttonAt(window, x, y);
                if (button == nullptr) {
                    // Escape closes the window at once, so a missing button ends as a reported
                    // failure and not as a wait for frame 61.
                    ADD_FAILURE() << "no button at " << x << "," << y;
                    enqueueInputEvent(KEY_ESCAPE);
                    return;
                }
                // The mouse is not moved; calling the enter handler directly stands in for the
                // pointer arriving and brings up the highlight that hovered checks.
                if (button->enterProc != nullptr) {
                    button->enterProc(button->id, button->enterCode);
                }
                if (hovered) {
                    hovered(window);
                }
                // Comes last, since the click makes the window's loop finish and hovered needs the
                // window still open.
                _win_button_press_and_release(button->id);
            } else if (frame > 60) {
                enqueueInputEvent(KEY_ESCAPE);
            }
        };
        gFrame = 0;
        int rc = calledShotSelectHitLocation(mTarget, location, HIT_MODE_RIGHT_WEAPON_PRIMARY);
        gOnFrame = nullptr;
        return rc;
    }

    // The to-hit printed at x, y: the value the glyphs name, -1 for two dashes, -2 for neither.
    static int printedAt(Window *window, int x, int y)
    {
        // The second glyph starts 9 pixels after the first, for the narrower dash too, so the same
        // two pixels tell dashes from digits.
        if (pixelAt(window, x, y) == kDash && pixelAt(window, x + 9, y) == kDash) {
            return -1;
        }
        // Pixels 109 and 105 give 9 and 5, so 95. Plain background, 7, gives -93 and ends as -2.
        int tens = pixelAt(window, x, y) - kDigitBase;
        int units = pixelAt(window, x + 9, y) - kDigitBase;
        if (tens < 0 || tens > 9 || units < 0 || units > 9) {
            return -2;
        }
        return 10 * tens + units;
    }

    // Columns in [from, to) of the band of a name's row holding the colour.
    static std::vector<int> columnsOf(Window *window, int row, int from, int to, int color)
    {
        std::vector<int> columns;
        for (int x = from; x < to; x++) {
            // The text paints a single pixel row, so the whole 12-row band is searched, for row 0
            // from y 36 to 47. The break lists a column once, and the result is in ascending
            // order: front is the leftmost column and back the rightmost.
            for (int y = kTy[row] - 86; y < kTy[row] - 86 + 12; y++) {
                if (pixelAt(window, x, y) == color) {
                    columns.push_back(x);
                    break;
                }
            }
        }
        return columns;
    }

    bool mWindowsUp = false;
    std::vector<unsigned char> mColors;
    Object *mTarget = nullptr;
};

// Opens the window once and checks it from inside the first frame, then cancels it. The chances
// expected come from _determine_to_hit, so this tests what is displayed and not the formula behind
// it.
TEST_F(CombatWindowTest, LayoutArtChancesAndNames)
{
    int location = -7;
    bool looked = false;
    int rc = select(&location,
        [&](Window *window) {
            looked = true;
            // (640 - 504) / 2 = 68, centred on the 640-pixel screen.
            EXPECT_EQ(window->rect.left, (640 - kWidth) / 2);
            EXPECT_EQ(window->rect.top, 20);
            EXPECT_EQ(window->width, kWidth);
            EXPECT_EQ(window->height, 309);
            EXPECT_EQ(pixelAt(window, 2, 2), kBackground);
            // The 170 x 225 picture placed at 168, 31 ends at 337, 255: both corners are tested,
            // then the pixel just beyond.
            EXPECT_EQ(pixelAt(window, 168, 31), kPicture);
            EXPECT_EQ(pixelAt(window, 337, 255), kPicture);
            EXPECT_EQ(pixelAt(window, 338, 256), kBackground);
            // The 15 x 16 cancel button covers 210, 268 to 224, 283.
            EXPECT_EQ(pixelAt(window, 210, 268), kCancelUp);
            EXPECT_EQ(pixelAt(window, 224, 283), kCancelUp);
            for (int row = 0; row < 4; row++) {
                SCOPED_TRACE(row);
                int y = kTy[row] - 86;
                int left = _determine_to_hit(gDude, mTarget, kLeft[row], 2);
                int right = _determine_to_hit(gDude, mTarget, kRight[row], 2);
                EXPECT_EQ(printedAt(window, 33, y), left < 0 ? -1 : left);
                EXPECT_EQ(printedAt(window, 453, y), right < 0 ? -1 : right);
                // Left names start at 74, right ones end at 431, both in the normal colour.
                std::vector<int> leftName = columnsOf(window, row, 51, 200, kNormal);
                // The search starts at 51 because the two digits fill columns 33 to 50. An empty
                // result has to stop here, as front() on it is undefined.
                ASSERT_FALSE(leftName.empty());
                EXPECT_EQ(leftName.front(), 74);
                std::vector<int> rightName = columnsOf(window, row, 300, 453, kNormal);
                ASSERT_FALSE(rightName.empty());
                // "Part 3" is 6 characters, 36 pixels, so a right name covers columns 395 to 430.
                EXPECT_EQ(rightName.back(), 430);
                EXPECT_TRUE(columnsOf(window, row, 51, 453, kHighlight).empty());
            }
        },
        { KEY_ESCAPE });
    // Without this the test would pass even if the checks in the callback never ran.
    EXPECT_TRUE(looked);
    EXPECT_EQ(rc, -1);
    // -7 is no hit location, so finding it again shows that cancelling leaves the caller's
    // variable alone.
    EXPECT_EQ(location, -7);
    EXPECT_EQ(windowGetCount(), 1);  // the window is gone
}

TEST_F(CombatWindowTest, RowButtonsGiveTheirLocationsAndHighlightTheirNames)
{
    for (int code = 0; code < 8; code++) {
        SCOPED_TRACE(code);
        int row = code % 4;
        bool left = code < 4;
        // Inside the 128 x 20 button, near its far corner.
        int x = (left ? 33 : 341) + 126;
        // For row 0 the left button covers 33 to 160 by 32 to 51 and the click lands on 159, 50. A
        // button smaller than expected would be missed.
        int y = kTy[row] - 90 + 18;
        int location = -1;
        bool hovered = false;
        int rc = click(&location, x, y, [&](Window *window) {
            hovered = true;
            int from = left ? 51 : 300;
            int to = left ? 200 : 453;
            EXPECT_FALSE(columnsOf(window, row, from, to, kHighlight).empty());
        });
        EXPECT_TRUE(hovered);
        EXPECT_EQ(rc, 0);
        // Code 6 is row 2 on the right, so location 1.
        EXPECT_EQ(location, left ? kLeft[row] : kRight[row]);
    }
}

TEST_F(CombatWindowTest, EscapeAndQuitCancelOtherKeysAreIgnored)
{
    int location = -7;
    // The two ignored keys come first in the queue: had either picked a row, the result would be 0
    // and the location changed.
    EXPECT_EQ(select(&location, nullptr, { 'a', KEY_SPACE, KEY_ESCAPE }), -1);
    EXPECT_EQ(location, -7);

    // The frame count carries on from the last window: start it again, or the quit never comes.
    gFrame = 0;
    // Waits until frame 2, so the quit request arrives while the window's loop is already running.
    gOnFrame = [](int frame) {
        if (frame >= 2) {
            _game_user_wants_to_quit = 2;
        }
    };
    EXPECT_EQ(calledShotSelectHitLocation(mTarget, &location, 2), -1);
    EXPECT_EQ(location, -7);
    // The flag is global; left at 2 it would cancel the window opened next.
    _game_user_wants_to_quit = 0;

    // A key that names a row picks it.
    EXPECT_EQ(select(&location, nullptr, { 'a', 5 }), 0);
    EXPECT_EQ(location, kRight[1]);
}

TEST_F(CombatWindowTest, CancelledAimedAttackAttacksNothing)
{
    DamageWeaponSpec spec;
    arm(gDude, spec, 0);
    interfaceSetSeamCurrentHitMode(HIT_MODE_RIGHT_WEAPON_PRIMARY, true);
    gDude->data.critter.ap = 10;
    gCombatState = 0x03;
    // Serves as the evidence below too: the count leaves 0 only if the ticker ran during the
    // attack call.
    gFrame = 0;
    gOnFrame = [](int frame) {
        if (frame == 0 || frame > 60) {
            enqueueInputEvent(KEY_ESCAPE);
        }
    };
    // The result alone does not tell a cancelled attack, so the unspent action points are checked
    // as well.
    EXPECT_EQ(_combat_attack_this(mTarget), 0);
    EXPECT_GT(gFrame, 0);  // the window was up
    EXPECT_EQ(gDude->data.critter.ap, 10);
    gCombatState = 0x02;
}

TEST_F(CombatWindowTest, PrintToHitDrawsTwoGlyphsOrTwoDashes)
{
    struct Case {
        int value;
        int tens;  // -1: dashes
        int units;
    };

    // A value below ten keeps its leading zero, and zero prints as 00, not as dashes. Negative
    // values give dashes whatever their size.
    const Case cases[] = { { 95, 9, 5 }, { 7, 0, 7 }, { 0, 0, 0 }, { -3, -1, -1 },
        { -120, -1, -1 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        // Rows are kWidth apart, as in the window. The zero fill makes visible any pixel drawn
        // outside the glyphs.
        std::vector<unsigned char> buffer((size_t)kWidth * 20, 0);
        _print_tohit(buffer.data(), c.value);
        for (int y = 0; y < 20; y++) {
            for (int x = 0; x < 24; x++) {
                // Zero is expected in rows 17 to 19 and right of the second glyph, and with dashes
                // also in the gap from column 6 to 8.
                unsigned char expected = 0;
                if (y < 17) {
                    if (c.tens == -1) {
                        expected = (x < 6 || (x >= 9 && x < 15)) ? kDash : 0;
                    } else if (x < 18) {
                        expected = kDigitBase + (x < 9 ? c.tens : c.units);
                    }
                }
                // Stops at the first wrong pixel, as one misplaced glyph would otherwise report
                // hundreds.
                ASSERT_EQ(buffer[(size_t)y * kWidth + x], expected) << x << "," << y;
            }
        }
    }
}
