// The interface bar: its window, geometry and buttons, the side panels, the enabled and hidden
// states, the saved record, the counters and lights, the end-turn panel and the indicator boxes.
#include <stdint.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "button.h"
#include "critter.h"
#include "db.h"
#include "interface_bar_fixture.h"
#include "inventory.h"
#include "keyboard.h"
#include "stat.h"

namespace {

using namespace interface_bar;

// The fake time in milliseconds, set to 1000 before each test. The clock function and the panel
// probe share it.
uint32_t gNow;

// Every read moves the clock on a millisecond: the rolls' and the panel's waits end at once.
uint32_t steppingClock()
{
    // Returns the old value and then adds one, so a loop that waits for time to pass ends after a
    // bounded number of reads without real delay.
    return gNow++;
}

struct RollFrame {
    int glyph;  // as interface_bar::glyphAt
    int x;

    // Lets EXPECT_EQ compare whole vectors of frames, as the counter test does.
    bool operator==(const RollFrame &other) const
    {
        return glyph == other.glyph && x == other.x;
    }
};

std::vector<RollFrame> gRollFrames;
std::vector<std::pair<int, uint32_t>> gPanelFrames;  // frame, time

// Turns the source column in the digits image into a glyph number: column 90 is 110, the first
// roll image, and column 108 is 112, the minus. The last argument is not needed.
void recordRollFrame(int column, int x, int)
{
    gRollFrames.push_back({ glyphAt(column), x });
}

// Stores the time without calling the clock, so recording a frame does not move time on.
void recordPanelFrame(int frame)
{
    gPanelFrames.push_back({ frame, gNow });
}

// GoogleTest prints frames through this when a comparison fails. It has to stay in the namespace
// of RollFrame to be found.
std::ostream &operator<<(std::ostream &out, const RollFrame &frame)
{
    return out << "{" << frame.glyph << " at " << frame.x << "}";
}

// Finds the engine's record of a button by walking the list of the window that owns it. The result
// is null when there is no such window or the id is not in its list.
Button *buttonRecord(int id)
{
    Window *window = windowGetWindow(buttonGetWindowId(id));
    for (Button *button = window != nullptr ? window->buttonListHead : nullptr; button != nullptr;
         button = button->next) {
        if (button->id == id) {
            return button;
        }
    }
    return nullptr;
}

// A button without a record counts as not enabled, so a false result can mean disabled or absent.
bool buttonEnabled(int id)
{
    Button *button = buttonRecord(id);
    return button != nullptr && (button->flags & BUTTON_DISABLED) == 0;
}

}  // namespace

// Adds a stepping clock, frame recorders and save and load helpers to the bar fixture. No bar
// exists after SetUp: a test calls build, or lets interfaceLoad make one.
class InterfaceBarTest : public InterfaceBarFixture {
protected:
    void SetUp() override
    {
        InterfaceBarFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The four settings are globals that build overwrites and interfaceInit may correct, so
        // they are saved here and restored by index in TearDown.
        mSettings[0] = gInterfaceBarMode;
        mSettings[1] = gInterfaceBarWidth;
        mSettings[2] = gInterfaceSidePanelsImageId;
        mSettings[3] = gInterfaceSidePanelsExtendFromScreenEdge;
        gNow = 1000;
        // Installed before a bar is built, so every animation in the tests runs on the fake time.
        compatSetTimeProc(steppingClock);
        gRollFrames.clear();
        gPanelFrames.clear();
        gDude->data.critter.poison = 0;
        gDude->data.critter.radiation = 0;
    }

    void TearDown() override
    {
        // The bar goes first, while the clock and its settings are still in place. The base
        // TearDown frees it again, so interfaceFree has to accept that there is no bar.
        interfaceFree();
        compatSetTimeProc(nullptr);
        dudeDisableState(DUDE_STATE_SNEAKING);
        gDude->data.critter.poison = 0;
        gDude->data.critter.radiation = 0;
        gInterfaceBarMode = mSettings[0];
        gInterfaceBarWidth = mSettings[1];
        gInterfaceSidePanelsImageId = mSettings[2];
        gInterfaceSidePanelsExtendFromScreenEdge = mSettings[3];
        InterfaceBarFixture::TearDown();
    }

    // The bar on a screen of that size with these settings.
    void build(
        int screenWidth, int barWidth, bool barMode = false, int sideArt = 0, bool fromEdge = false)
    {
        // Restarts art and windows, so files written by the test just before are picked up. The
        // settings must be assigned before interfaceInit, which reads them and may change the
        // width. A failed ASSERT here leaves build but not the calling test.
        startWindows(screenWidth, 480);
        gInterfaceBarWidth = barWidth;
        gInterfaceBarMode = barMode;
        gInterfaceSidePanelsImageId = sideArt;
        gInterfaceSidePanelsExtendFromScreenEdge = fromEdge;
        interfaceResetSeam();
        ASSERT_EQ(interfaceInit(), 0);
    }

    std::vector<unsigned char> saveRecord()
    {
        std::string path = mDir.file("bar.sav");
        XFile *stream = fileOpen(path.c_str(), "wb");
        EXPECT_NE(stream, nullptr);
        EXPECT_EQ(interfaceSave(stream), 0);
        // Closed before the file is read back, so that all buffered bytes have reached it.
        fileClose(stream);
        return readFileBytes(path);
    }

    // Hands back the result of interfaceLoad instead of checking it, because some tests expect a
    // damaged record to be refused.
    int load(const std::vector<unsigned char> &record)
    {
        std::string path = mDir.write("load.sav", record);
        XFile *stream = fileOpen(path.c_str(), "rb");
        EXPECT_NE(stream, nullptr);
        int result = interfaceLoad(stream);
        fileClose(stream);
        return result;
    }

    // Sets the field directly and draws nothing, so the counter keeps its old number until the hit
    // points are rendered.
    void setHitPoints(int hp)
    {
        gDude->data.critter.hitPoints = hp;
    }

    // Clears the bonus first, so the second read gives the maximum without it, and then adds the
    // difference. If that is 30 and 100 is wanted, the bonus becomes 70.
    void setMaximumHitPoints(int maximum)
    {
        critterSetBonusStat(gDude, STAT_MAXIMUM_HIT_POINTS, 0);
        critterSetBonusStat(gDude, STAT_MAXIMUM_HIT_POINTS,
            maximum - critterGetStat(gDude, STAT_MAXIMUM_HIT_POINTS));
        ASSERT_EQ(critterGetStat(gDude, STAT_MAXIMUM_HIT_POINTS), maximum);
    }

    int mSettings[4] = {};
};

TEST_F(InterfaceBarTest, BuildsTheStandardBarHiddenAndEnabled)
{
    build(640, 640);
    Rect rect;
    ASSERT_EQ(windowGetRect(gInterfaceBarWindow, &rect), 0);
    EXPECT_EQ(rect.left, 0);
    // The bar is 100 rows high and sits at the bottom of a 480 row screen: 480 - 100 = 380.
    EXPECT_EQ(rect.top, 380);
    EXPECT_EQ(windowGetWidth(gInterfaceBarWindow), 640);
    EXPECT_EQ(windowGetHeight(gInterfaceBarWindow), 100);
    EXPECT_TRUE(interfaceBarHidden());
    EXPECT_TRUE(interfaceBarEnabled());
    EXPECT_EQ(gInterfaceBarContentOffset, 0);
    EXPECT_EQ(barPixel(100, 98), kBarColour);
    EXPECT_NE(barPixel(100, 99), kBarColour) << "the last row keeps the window colour";

    // Each fixed button at its place with its normal picture and its code.
    const struct {
        int which;
        int x;
        int y;
        int art;
        int code;
    } buttons[] = {
        { INTERFACE_BUTTON_INVENTORY, 211, 40, 47, 'i' },
        { INTERFACE_BUTTON_OPTIONS, 210, 61, 18, 'o' },
        { INTERFACE_BUTTON_MERVANE, 523, 6, 6, 's' },
        { INTERFACE_BUTTON_MAP, 526, 39, 13, 9 },
        { INTERFACE_BUTTON_CHARACTER, 526, 58, 57, 'c' },
        { INTERFACE_BUTTON_TABRIX, 526, 77, 59, 'p' },
        { INTERFACE_BUTTON_ITEM, 267, 26, 32, -20 },
        { INTERFACE_BUTTON_CHANGE_HANDS, 218, 6, 6, 'b' },
    };

    for (const auto &b : buttons) {
        SCOPED_TRACE(b.which);
        Button *button = buttonRecord(interfaceBarGetButton(b.which));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->rect.left, b.x);
        EXPECT_EQ(button->rect.top, b.y);
        EXPECT_EQ(button->leftUpCode, b.code);
        // The pictures are solid, so the first byte is enough to tell which one the button got.
        EXPECT_EQ(button->normalImage[0], buttonColour(b.art));
    }
    EXPECT_EQ(buttonRecord(interfaceBarGetButton(INTERFACE_BUTTON_ITEM))->rightUpCode, 'n');
    // The end-turn button belongs to the combat panel, which is closed on a new bar, so it has no
    // id yet.
    EXPECT_EQ(interfaceBarGetButton(INTERFACE_BUTTON_END_TURN), -1);
    EXPECT_EQ(interfaceInit(), -1) << "a second bar";
}

TEST_F(InterfaceBarTest, WidthFollowsTheSettingAndTheCustomArt)
{
    writeArt(0, solid(8, 8, 1));
    // The custom pictures are found by file name, since they are not among the "i<index>.frm"
    // names of the art list.
    mDir.write("art/intrface/HR_IFACE_800.FRM",
        frmBuild(frmSingleDirection({ solid(800, 100, kCustomBarColour) })).bytes);
    mDir.write("art/intrface/HR_IFACE_640.FRM",
        frmBuild(frmSingleDirection({ solid(640, 100, kCustomBarColour) })).bytes);

    // A custom width needs both a screen wide enough and its picture. In the other cases the bar
    // falls back to 640, and that width never uses custom art.
    const struct {
        const char *name;
        int screen;
        int setting;
        int width;
        bool custom;
    } cases[] = {
        { "800 with its art on an 800 screen", 800, 800, 800, true },
        { "800 on a 640 screen", 640, 800, 640, false },
        { "640 with a custom art present", 800, 640, 640, false },
        { "the default", 800, -1, 640, false },
        { "900 without its art", 1024, 900, 640, false },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        build(c.screen, c.setting);
        Rect rect;
        ASSERT_EQ(windowGetRect(gInterfaceBarWindow, &rect), 0);
        // interfaceInit writes the width it settled on back into the setting, which is why build
        // assigns it anew for each case.
        EXPECT_EQ(gInterfaceBarWidth, c.width);
        EXPECT_EQ(gInterfaceBarContentOffset, c.width - 640);
        // The bar is centred: 640 wide on a 1024 screen starts at 192, and on an 800 screen at 80.
        EXPECT_EQ(rect.left, (c.screen - c.width) / 2);
        EXPECT_EQ(rect.right - rect.left + 1, c.width);
        // The last column is tested because a 640 picture would not reach it on an 800 bar.
        EXPECT_EQ(barPixel(c.width - 1, 0), c.custom ? kCustomBarColour : kBarColour);
        EXPECT_EQ(customInterfaceBarGetBackgroundImageData() != nullptr, c.custom);
        Button *inventory = buttonRecord(interfaceBarGetButton(INTERFACE_BUTTON_INVENTORY));
        // At width 800 the offset is 160, so the inventory button moves from 211 to 371.
        EXPECT_EQ(inventory->rect.left, 211 + c.width - 640) << "controls move right";
        interfaceFree();
    }
}

TEST_F(InterfaceBarTest, SidePanelsBesideANarrowBar)
{
    // Columns 0-79 of each side art in one colour, 80-159 in another.
    FrmFrame side = solid(160, 100, 40);
    // The first half keeps colour 40 from the solid frame, so a single pixel tells which half of
    // the picture a panel shows.
    for (int row = 0; row < 100; row++) {
        for (int column = 80; column < 160; column++) {
            side.pixels[(size_t)(row * 160 + column)] = 41;
        }
    }
    for (const char *name : { "HR_IFACELFT2.frm", "HR_IFACERHT2.frm" }) {
        mDir.write(
            std::string("art/intrface/") + name, frmBuild(frmSingleDirection({ side })).bytes);
    }

    // A panel shows the 80 columns nearest to its anchor. Anchored at the bar, the leading one
    // shows the right half, 41, and the trailing one the left half, 40. Anchored at the screen's
    // edges they swap.
    const struct {
        const char *name;
        int screen;
        bool barMode;
        int sideArt;
        bool fromEdge;
        bool panels;
        unsigned char leading;  // the colour each panel shows
        unsigned char trailing;
    } cases[] = {
        { "the ends touching the bar", 800, false, 2, false, true, 41, 40 },
        { "the ends at the screen's edges", 800, false, 2, true, true, 40, 41 },
        { "bar mode", 800, true, 2, false, false, 0, 0 },
        { "no side art", 800, false, 0, false, false, 0, 0 },
        { "a bar as wide as the screen", 640, false, 2, false, false, 0, 0 },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        build(c.screen, 640, c.barMode, c.sideArt, c.fromEdge);
        int leading = interfaceBarGetSidePanel(true);
        int trailing = interfaceBarGetSidePanel(false);
        // Both panels exist or neither does; -1 stands for no window.
        ASSERT_EQ(leading != -1, c.panels);
        ASSERT_EQ(trailing != -1, c.panels);
        if (c.panels) {
            Rect rect;
            ASSERT_EQ(windowGetRect(leading, &rect), 0);
            // An 800 screen leaves (800 - 640) / 2 = 80 columns on each side, so the panels cover
            // 0-79 and 720-799.
            EXPECT_EQ(rect.left, 0);
            EXPECT_EQ(rect.right, 79);
            EXPECT_EQ(rect.top, 380);
            ASSERT_EQ(windowGetRect(trailing, &rect), 0);
            EXPECT_EQ(rect.left, 720);
            EXPECT_EQ(rect.right, 799);
            // Row 50, column 40 of a window 80 wide, well inside the panel.
            EXPECT_EQ(windowGetBuffer(leading)[50 * 80 + 40], c.leading);
            EXPECT_EQ(windowGetBuffer(trailing)[50 * 80 + 40], c.trailing);
            // The bar starts hidden and the panels with it. Showing and hiding the bar must carry
            // them along.
            EXPECT_TRUE((windowGetWindow(leading)->flags & WINDOW_HIDDEN) != 0);
            interfaceBarShow();
            EXPECT_FALSE((windowGetWindow(leading)->flags & WINDOW_HIDDEN) != 0);
            interfaceBarHide();
            EXPECT_TRUE((windowGetWindow(trailing)->flags & WINDOW_HIDDEN) != 0);
        }
        interfaceFree();
    }
}

TEST_F(InterfaceBarTest, AFailedStepLeavesNoBar)
{
    // Each case breaks one input that interfaceInit needs: the texts, a button picture of 4 by 4
    // instead of 32 by 21, or the digits image.
    const struct {
        const char *name;
        int art;  // written too small, or -1
        bool messages;
    } cases[] = {
        { "no intrface.msg", -1, false },
        { "a button picture smaller than its button", 47, true },
        { "digits narrower than three colour sets", 82, true },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Writes the good files again at the start of each pass, so the picture spoiled by the
        // case before doesn't affect this one.
        writeBarArt();
        writeMessages(c.messages);
        if (c.art != -1) {
            writeArt(c.art, solid(4, 4, 99));
        }
        startWindows();
        // Counted after the window manager has started, so an equal count after the failure shows
        // that no window was left behind.
        int windows = windowGetCount();
        EXPECT_EQ(interfaceInit(), -1);
        EXPECT_EQ(gInterfaceBarWindow, -1);
        EXPECT_EQ(windowGetCount(), windows);
        for (int which = 0; which < INTERFACE_BUTTON_COUNT; which++) {
            EXPECT_EQ(interfaceBarGetButton(which), -1);
        }
    }
    writeBarArt();
    writeMessages(true);
    // Starting art again makes the engine read the repaired files instead of what it loaded in the
    // last case.
    startWindows();
    EXPECT_EQ(interfaceInit(), 0) << "the next try builds it";
}

TEST_F(InterfaceBarTest, EnableAndDisableTouchButtonsOnlyOnAChange)
{
    build(640, 640);
    int inventory = interfaceBarGetButton(INTERFACE_BUTTON_INVENTORY);
    // Changes the button behind the bar's back. If enabling an enabled bar went through its
    // buttons, this one would come back on.
    buttonDisable(inventory);
    interfaceBarEnable();
    EXPECT_FALSE(buttonEnabled(inventory)) << "enabling an enabled bar touches no button";
    interfaceBarDisable();
    interfaceBarDisable();
    EXPECT_FALSE(interfaceBarEnabled());
    // The same trick the other way round: the bar is disabled, one button is enabled by hand, and
    // a further disable must leave it on.
    buttonEnable(inventory);
    interfaceBarDisable();
    EXPECT_TRUE(buttonEnabled(inventory)) << "disabling a disabled bar touches no button";
    // Every button but the hand switch.
    interfaceBarEnable();
    // The loop covers the numbers below INTERFACE_BUTTON_CHANGE_HANDS, so the order of these
    // constants decides which buttons are checked. Each of them must exist on a bar with a closed
    // panel.
    for (int which = 0; which < INTERFACE_BUTTON_CHANGE_HANDS; which++) {
        EXPECT_TRUE(buttonEnabled(interfaceBarGetButton(which))) << which;
    }
    interfaceBarDisable();
    for (int which = 0; which < INTERFACE_BUTTON_CHANGE_HANDS; which++) {
        EXPECT_FALSE(buttonEnabled(interfaceBarGetButton(which))) << which;
    }
    // The hand switch is outside the group, so it still works on a disabled bar.
    EXPECT_TRUE(buttonEnabled(interfaceBarGetButton(INTERFACE_BUTTON_CHANGE_HANDS)));
}

TEST_F(InterfaceBarTest, TheSavedRecord)
{
    std::string path = mDir.file("none.sav");
    // No bar has been built at this point, so saving has to fail without writing a byte.
    XFile *stream = fileOpen(path.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(interfaceSave(stream), -1) << "no bar";
    fileClose(stream);
    EXPECT_TRUE(readFileBytes(path).empty());

    build(640, 640);
    interfaceBarShow();
    interfaceSetSeamCurrentHand(HAND_RIGHT);
    // Four 32-bit words, high byte first: enabled 1, hidden 0, current hand 1 for the right hand,
    // end buttons shown 0.
    EXPECT_EQ(saveRecord(),
        (std::vector<unsigned char> { 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0 }));

    // Loading builds a missing bar; a record that leaves it disabled disables it last.
    interfaceFree();
    // Set before loading, because the load draws the hit points, and 7 of 100 falls into the red
    // band.
    setMaximumHitPoints(100);
    setHitPoints(7);
    // Disabled, not hidden, left hand, end buttons shown: the opposite of the saved record in all
    // but the second word.
    ASSERT_EQ(load({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 }), 0);
    ASSERT_NE(gInterfaceBarWindow, -1);
    EXPECT_FALSE(interfaceBarEnabled());
    EXPECT_FALSE(interfaceBarHidden());
    EXPECT_EQ(interfaceGetCurrentHand(), HAND_LEFT);
    EXPECT_TRUE(interfaceBarEndButtonsShown()) << "opened without animation";
    EXPECT_TRUE(gPanelFrames.empty());
    // The ones digit starts 24 columns into the counter, and 4 more lands inside it. Column 240 +
    // 63 of the digits image is the 7 of the third colour set, colour 137.
    EXPECT_EQ(barPixel(473 + 24 + 4, 48), glyphAt(240 + 9 * 7)) << "the hit points drawn";

    // Any word but 0 is true; the hand is 0 or 1.
    ASSERT_EQ(load({ 0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0 }), 0);
    EXPECT_TRUE(interfaceBarEnabled());
    EXPECT_TRUE(interfaceBarHidden());
    EXPECT_EQ(interfaceGetCurrentHand(), HAND_RIGHT);
    EXPECT_FALSE(interfaceBarEndButtonsShown());
    EXPECT_EQ(load({ 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0 }), -1) << "a damaged hand";
    // A hand of 2 is refused, and the hand from the last good load stays.
    EXPECT_EQ(interfaceGetCurrentHand(), HAND_RIGHT);
    // 14 bytes end in the middle of the fourth word, so the last read fails.
    EXPECT_EQ(load({ 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0 }), -1) << "a short record";
}

TEST_F(InterfaceBarTest, CountersRollDigitByDigit)
{
    build(640, 640);
    interfaceSetRollFrameProbe(recordRollFrame);
    // Glyphs of the normal set: digit d is 100 + d, the rolls 110 and 111, minus 112, plus 113.
    const int A = 110;
    // A digit changes by showing roll image 111 and then 110 before the new digit is drawn.
    const int B = 111;
    const int minus = 112;
    const int plus = 113;
    const int x = 473;
    const int y = 75;
    // The sign takes the first 6 columns and each digit 9, so the digits start at 6, 15 and 24.
    const int ones = x + 24;
    const int tens = x + 15;
    const int hundreds = x + 6;

    // From 99 to 101: both carries in the first step.
    interfaceRenderCounter(x, y, 99, 101, 0, 1);
    // The step to 100 rolls ones, tens and hundreds out and back in reverse order, and then draws
    // the sign: 7 frames. The step to 101 touches the ones alone: 3 frames.
    EXPECT_EQ(gRollFrames,
        (std::vector<RollFrame> { { B, ones }, { B, tens }, { B, hundreds }, { A, hundreds },
            { A, tens }, { A, ones }, { plus, x }, { B, ones }, { A, ones }, { plus, x } }));
    EXPECT_EQ(barPixel(hundreds + 4, y + 5), 101);
    EXPECT_EQ(barPixel(tens + 4, y + 5), 100);
    EXPECT_EQ(barPixel(ones + 4, y + 5), 101);

    // From 5 to -3: the magnitude rolls down to 0, the minus comes with -1.
    gRollFrames.clear();
    interfaceRenderCounter(x, y, 5, -3, 0, 1);
    std::vector<int> signs;
    for (const RollFrame &frame : gRollFrames) {
        // The sign is drawn once a step at the counter's left edge, so these frames give one entry
        // for each step.
        if (frame.x == x) {
            signs.push_back(frame.glyph);
        }
    }
    // Eight steps: 4, 3, 2, 1 and 0 show the plus, and -1, -2 and -3 show the minus.
    EXPECT_EQ(signs, (std::vector<int> { plus, plus, plus, plus, plus, minus, minus, minus }));
    EXPECT_EQ(barPixel(ones + 4, y + 5), 103);
    EXPECT_EQ(barPixel(x + 2, y + 5), minus);

    // Beyond three digits the counter shows 999; without a delay it draws at once.
    gRollFrames.clear();
    // 1000 has four digits, so the roll ends at 999, and the sign is still the last frame.
    interfaceRenderCounter(x, y, 998, 1000, 0, 1);
    EXPECT_EQ(gRollFrames.back(), (RollFrame { plus, x }));
    EXPECT_EQ(barPixel(hundreds + 4, y + 5), 109);
    EXPECT_EQ(barPixel(ones + 4, y + 5), 109);
    gRollFrames.clear();
    // With a delay of 0 no frame reaches the probe. -1500 is cut to three digits but keeps its
    // minus.
    interfaceRenderCounter(x, y, 1, -1500, 0, 0);
    EXPECT_TRUE(gRollFrames.empty());
    EXPECT_EQ(barPixel(ones + 4, y + 5), 109);
    EXPECT_EQ(barPixel(x + 2, y + 5), minus);

    // The armour class: unanimated, or 250 or more apart, it does not roll.
    critterSetBonusStat(gDude, STAT_ARMOR_CLASS, 0);
    // Read with the bonus at 0, so the expected numbers don't depend on the player's other stats.
    int armorClass = critterGetStat(gDude, STAT_ARMOR_CLASS);
    interfaceRenderArmorClass(false);
    critterSetBonusStat(gDude, STAT_ARMOR_CLASS, 3);
    interfaceRenderArmorClass(false);
    EXPECT_TRUE(gRollFrames.empty());
    EXPECT_EQ(barPixel(ones + 4, y + 5), 100 + (armorClass + 3) % 10);
    critterSetBonusStat(gDude, STAT_ARMOR_CLASS, 0);
    interfaceRenderArmorClass(true);
    // The value drops by the 3 that the bonus had added. A step that changes the ones digit alone
    // takes two roll images and the sign.
    EXPECT_EQ(gRollFrames.size(), 9u) << "three steps of three frames";
}

TEST_F(InterfaceBarTest, HitPointsRollThroughTheColourBands)
{
    build(640, 640);
    setMaximumHitPoints(100);
    int half = 50;
    interfaceSetRollFrameProbe(recordRollFrame);

    // With a maximum of 100 the sets are 0 for normal, 1 for yellow and 2 for red. Exactly 25 is
    // still yellow.
    const struct {
        const char *name;
        int from;
        int to;
        std::vector<int> sets;  // the colour sets the roll passes through, in order
        int colourAt;           // the set the counter ends in
    } cases[] = {
        { "80 to 10: through yellow into red", 80, 10, { 0, 1, 2 }, 2 },
        { "10 to 90: from red to normal", 10, 90, { 2, 1, 0 }, 0 },
        { "80 to exactly a quarter: yellow, not red", 80, 25, { 0, 1 }, 1 },
        { "within one band", half + 2, half + 5, { 0 }, 0 },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setHitPoints(c.from);
        // Drawn without animation first, so the roll that follows starts from this value.
        interfaceRenderHitPoints(false);
        setHitPoints(c.to);
        gRollFrames.clear();
        interfaceRenderHitPoints(true);
        std::vector<int> sets;
        int steps = 0;
        for (const RollFrame &frame : gRollFrames) {
            // 473 is the sign's column. Counting its frames counts the steps, and its colour gives
            // the band at each step.
            if (frame.x == 473) {
                steps++;
                // Sets are 15 colours apart: the plus is 113, 128 or 143, and subtracting 100 and
                // dividing by 15 gives 0, 1 or 2.
                int set = (frame.glyph - 100) / 15;
                if (sets.empty() || sets.back() != set) {
                    sets.push_back(set);
                }
            }
        }
        EXPECT_EQ(sets, c.sets);
        EXPECT_EQ(steps, abs(c.to - c.from)) << "one sign frame a step";
        // The final ones digit in its band's colour: 80 to 25 ends on 100 + 15 + 5 = 120.
        EXPECT_EQ(barPixel(473 + 24 + 4, 48), 100 + 15 * c.colourAt + abs(c.to) % 10);
    }
}

TEST_F(InterfaceBarTest, ActionPointLights)
{
    build(640, 640);
    const unsigned char green = lightColour(83);
    const unsigned char yellow = lightColour(84);
    const unsigned char red = lightColour(85);
    const unsigned char off = kBarColour;

    // Action points take green lights from the left, and free moves follow in yellow until all ten
    // are used. With 4 and 3, that is four green, three yellow and three off. A value of -1 action
    // points turns all ten red, whatever the free moves are, and negative free moves count as
    // none.
    const struct {
        int actionPoints;
        int freeMove;
        std::string lights;  // g, y, r or . for each of the ten
    } cases[] = {
        { 12, 3, "gggggggggg" },
        { 4, 3, "ggggyyy..." },
        { 0, 5, "yyyyy....." },
        { -1, 7, "rrrrrrrrrr" },
        { 3, -1, "ggg......." },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.lights);
        interfaceRenderActionPoints(c.actionPoints, c.freeMove);
        std::string shown;
        for (int light = 0; light < 10; light++) {
            // The lights are 9 columns apart and 5 wide, so 2 columns in is the middle of each. A
            // light that is off shows the bar's own colour.
            unsigned char pixel = barPixel(316 + 9 * light + 2, 16);
            // An unexpected colour becomes '?', so the failure message shows which light was
            // wrong.
            shown += pixel == green ? 'g'
                : pixel == yellow   ? 'y'
                : pixel == red      ? 'r'
                : pixel == off      ? '.'
                                    : '?';
        }
        EXPECT_EQ(shown, c.lights);
    }
}

TEST_F(InterfaceBarTest, EndButtonsOpenAndCloseAtThePanelsRate)
{
    build(640, 640);
    interfaceSetPanelFrameProbe(recordPanelFrame);
    interfaceBarEndButtonsRenderGreenLights();
    EXPECT_EQ(interfaceBarGetButton(INTERFACE_BUTTON_END_TURN), -1) << "closed: nothing";

    // Opening plays frames 0, 1 and 2, and the two end buttons are created as part of it.
    interfaceBarEndButtonsShow(true);
    ASSERT_EQ(gPanelFrames.size(), 3u);
    EXPECT_EQ(gPanelFrames[0].first, 0);
    EXPECT_EQ(gPanelFrames[1].first, 1);
    EXPECT_EQ(gPanelFrames[2].first, 2);
    for (int index = 1; index < 3; index++) {
        // At 10 frames a second, 100 milliseconds must lie between two frames on the fake clock.
        EXPECT_GE(gPanelFrames[index].second - gPanelFrames[index - 1].second,
            (uint32_t)(1000 / kPanelFps));
    }
    int endTurn = interfaceBarGetButton(INTERFACE_BUTTON_END_TURN);
    int endCombat = interfaceBarGetButton(INTERFACE_BUTTON_END_COMBAT);
    ASSERT_NE(endTurn, -1);
    ASSERT_NE(endCombat, -1);
    EXPECT_EQ(buttonRecord(endTurn)->leftUpCode, ' ');
    EXPECT_EQ(buttonRecord(endCombat)->leftUpCode, KEY_RETURN);
    EXPECT_FALSE(buttonEnabled(endTurn)) << "red lights at first";
    // One pixel inside the top left corner of the lights picture, which is drawn over the panel at
    // 580, 38.
    EXPECT_EQ(barPixel(580 + 1, 38 + 1), kRedLights);

    interfaceBarEndButtonsRenderGreenLights();
    EXPECT_TRUE(buttonEnabled(endTurn));
    EXPECT_TRUE(buttonEnabled(endCombat));
    EXPECT_EQ(barPixel(580 + 1, 38 + 1), kGreenLights);

    // Emptied so that the list below holds the closing frames and nothing from the opening.
    gPanelFrames.clear();
    EXPECT_EQ(interfaceBarEndButtonsHide(true), 0);
    std::vector<int> frames;
    for (const auto &[frame, time] : gPanelFrames) {
        frames.push_back(frame);
    }
    EXPECT_EQ(frames, (std::vector<int> { 2, 1, 0 }));
    EXPECT_EQ(interfaceBarGetButton(INTERFACE_BUTTON_END_TURN), -1);
    // The lights are gone with the buttons, and the middle of the panel shows frame 0, the closed
    // picture.
    EXPECT_EQ(barPixel(580 + 30, 38 + 30), kPanelFirstColour);
    EXPECT_EQ(interfaceBarEndButtonsHide(true), 0) << "already closed";
}

TEST_F(InterfaceBarTest, IndicatorBoxes)
{
    build(640, 640);
    interfaceBarShow();
    EXPECT_EQ(indicatorBarRefresh(), 0);
    // The refresh returns the number of boxes shown, and with 0 it leaves no window open.
    EXPECT_EQ(indicatorBarGetWindow(), -1) << "no condition, no window";

    // Poisoned and sneaking: sneaking first whatever the order of the tests.
    gDude->data.critter.poison = 3;
    dudeEnableState(DUDE_STATE_SNEAKING);
    EXPECT_EQ(indicatorBarRefresh(), 2);
    int window = indicatorBarGetWindow();
    ASSERT_NE(window, -1);
    // Each box takes 127 columns, so two of them make 254.
    EXPECT_EQ(windowGetWidth(window), 254);
    Rect rect;
    ASSERT_EQ(windowGetRect(window, &rect), 0);
    // The boxes sit right on top of the bar: 100 rows for the bar and 21 for a box.
    EXPECT_EQ(rect.top, 480 - 121);
    // The block font paints the text's first row: green "SNEAK" then red "POISON".
    const unsigned char *buffer = windowGetBuffer(window);
    // The row where text centred in 24 rows begins, since the block font paints its first row.
    int textRow = (24 - shell_screen::kBlockHeight) / 2;
    EXPECT_EQ(buffer[textRow * 254 + 62], kGoodText);
    // The same column as before, moved 127 to the right into the second box.
    EXPECT_EQ(buffer[textRow * 254 + 127 + 62], kBadText);
    EXPECT_EQ(buffer[0], kBoxColour);
    dudeDisableState(DUDE_STATE_SNEAKING);
    gDude->data.critter.poison = 0;

    // Poison and sneaking were cleared above, so radiation alone decides: 65 gives no box and 66
    // gives one.
    for (int radiation : { 65, 66 }) {
        SCOPED_TRACE(radiation);
        gDude->data.critter.radiation = radiation;
        EXPECT_EQ(indicatorBarRefresh(), radiation > 65 ? 1 : 0);
    }

    EXPECT_TRUE(indicatorBarHide());
    EXPECT_FALSE(indicatorBarHide()) << "hidden twice";
    EXPECT_EQ(indicatorBarGetWindow(), -1);
    // Radiation is still 66 here, but hidden boxes stay away and the refresh reports 0.
    EXPECT_EQ(indicatorBarRefresh(), 0);
    interfaceBarHide();
    // The call fails while the bar is hidden, yet it lifts the earlier hide, so showing the bar
    // below opens the boxes without another request.
    EXPECT_FALSE(indicatorBarShow());
    EXPECT_EQ(indicatorBarGetWindow(), -1) << "the bar is hidden";
    interfaceBarShow();
    EXPECT_NE(indicatorBarGetWindow(), -1) << "showing the bar brings them back";
}

TEST_F(InterfaceBarTest, ResetLeavesTheBarHiddenEnabledAndLeftHanded)
{
    build(640, 640);
    // Moves each state away from its value after a reset, so a reset that skipped one would be
    // noticed.
    interfaceBarShow();
    interfaceBarDisable();
    interfaceSetSeamCurrentHand(HAND_RIGHT);
    indicatorBarHide();
    EXPECT_EQ(interfaceReset(), 0);
    EXPECT_TRUE(interfaceBarEnabled());
    EXPECT_TRUE(interfaceBarHidden());
    EXPECT_EQ(interfaceGetCurrentHand(), HAND_LEFT);
    // Hiding returns true when the boxes were not hidden already, so this shows that the reset
    // lifted the hide above.
    EXPECT_TRUE(indicatorBarHide()) << "... the boxes allowed again";
    // The reset changes states and keeps the window, so no new interfaceInit is needed.
    EXPECT_NE(gInterfaceBarWindow, -1);
}
