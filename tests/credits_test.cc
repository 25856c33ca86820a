#include "credits.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string.h>
#include <string>

#include <gtest/gtest.h>

#include "compat.h"
#include "cycle.h"
#include "font_manager.h"
#include "input.h"
#include "keyboard.h"
#include "modal_state.h"
#include "settings.h"
#include "window_manager_fixture.h"

namespace {

// Fonts 103 and 104 tell themselves apart by their width: 8 and 6 pixels a character, both
// painting a run of the colour on the first row of 10.
constexpr int kWideFont = 103;
constexpr int kNarrowFont = 104;

void noFont(int) { }

template <int kWidth>
void drawRun(unsigned char *buffer, const char *string, int width, int, int color)
{
    int length = std::min((int)strlen(string) * kWidth, width);
    memset(buffer, color & 0xFF, (size_t)std::max(length, 0));
}

int lineHeight()
{
    return 10;
}

template <int kWidth> int stringWidth(const char *string)
{
    return (int)strlen(string) * kWidth;
}

template <int kWidth> int characterWidth(int)
{
    return kWidth;
}

int zero()
{
    return 0;
}

int stringZero(const char *)
{
    return 0;
}

template <int kWidth> FontManager runFont(int font)
{
    return { font, font, noFont, drawRun<kWidth>, lineHeight, stringWidth<kWidth>,
        characterWidth<kWidth>, stringWidth<kWidth>, zero, stringZero, zero };
}

constexpr unsigned char kDark = 121;   // (13, 11, 9)
constexpr unsigned char kLight = 122;  // (18, 15, 5)
constexpr unsigned char kGrey = 123;   // (17, 17, 17)

std::function<void(int row)> gOnRow;
int gRows;

void rowTicker()
{
    if (gOnRow) {
        gOnRow(gRows);
    }
    gRows++;
}

// The credits on the fixture's 160 x 120 screen under the test clock; every input poll of
// their loop is one pixel row.
class CreditsTest : public WindowManagerFixture {
protected:
    void SetUp() override
    {
        WindowManagerFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        mLanguage = settings.system.language;
        settings.system.language = "english";
        FontManager other = runFont<6>(100);
        other.maxFont = 102;
        ASSERT_EQ(fontManagerAdd(&other), 0);
        FontManager wide = runFont<8>(kWideFont);
        ASSERT_EQ(fontManagerAdd(&wide), 0);
        FontManager narrow = runFont<6>(kNarrowFont);
        ASSERT_EQ(fontManagerAdd(&narrow), 0);
        fontSetCurrent(101);
        _colorTable[(13 << 10) | (11 << 5) | 9] = kDark;
        _colorTable[(18 << 10) | (15 << 5) | 5] = kLight;
        _colorTable[(17 << 10) | (17 << 5) | 17] = kGrey;
        compatUseTestClock(0);
        inputEventQueueReset();
        gOnRow = nullptr;
        tickersAdd(rowTicker);
    }

    void TearDown() override
    {
        tickersRemove(rowTicker);
        gOnRow = nullptr;
        compatSetTimeProc(nullptr);
        inputEventQueueReset();
        settings.system.language = mLanguage;
        WindowManagerFixture::TearDown();
    }

    // Rolls the file; onRow sees the credits' window at every row. The rows rolled.
    int roll(const std::string &text, bool alternative = false,
        std::function<void(int row)> onRow = nullptr)
    {
        mDir.write("text/english/credits.txt", text);
        gRows = 0;
        gOnRow = std::move(onRow);
        creditsOpen("credits.txt", -1, alternative);
        gOnRow = nullptr;
        return gRows;
    }

    std::string mLanguage;
};

TEST_F(CreditsTest, RollsEveryLineThenTheScreenHeightAndPutsEverythingBack)
{
    struct Case {
        const char *name;
        std::string text;
        int rows;
    };

    // 160 pixels hold 26 characters of font 104; a line of 27 is skipped.
    const Case cases[] = {
        { "only comments", ";made by\n;the team\n", 120 },
        { "a line too wide", ";x\n" + std::string(27, 'n') + "\n", 120 },
        { "three lines and an empty one", "@Title\nName\n\n#Grey\n", 4 * 10 + 120 },
        { "no line end at the end", "Name", 10 + 120 },
    };
    bool cycling = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cycling = !cycling;
        cycling ? colorCycleEnable() : colorCycleDisable();
        int windows = windowGetCount();
        uint32_t start = compat_timeGetTime();
        EXPECT_EQ(roll(c.text), c.rows);
        EXPECT_GE(compat_timeGetTime() - start, (uint32_t)(c.rows * CREDITS_ROW_DELAY));
        EXPECT_EQ(windowGetCount(), windows);
        EXPECT_EQ(fontGetCurrent(), 101);
        EXPECT_EQ(colorCycleEnabled(), cycling) << "as the credits found it";
    }

    // A missing file shows nothing.
    remove(mDir.file("text/english/credits.txt").c_str());
    gRows = 0;
    creditsOpen("credits.txt", -1, false);
    EXPECT_EQ(gRows, 0);
    EXPECT_EQ(fontGetCurrent(), 101);
}

TEST_F(CreditsTest, AnyInputEndsThemAtOnce)
{
    // In the middle of a line, and in the final scroll.
    for (int at : { 5, 50 }) {
        SCOPED_TRACE(at);
        int rows = roll("@Title\nName\n", false, [at](int row) {
            if (row == at) {
                enqueueInputEvent('x');
            }
        });
        EXPECT_EQ(rows, at + 1);
    }
}

// Rolled to the end or cut short by a key, the credits leave the interface lock, the cursors and
// colour cycling as they found them; while they roll cycling is paused, the map view stopped and
// no pointer shows.
TEST_F(CreditsTest, EachWayOutPutsTheGameBack)
{
    // The result is the rows rolled.
    modalStateCheckWaysOut({ { "end", -1, 10 + 120 }, { "key", KEY_ESCAPE, 4 } },
        [this](const ModalWayOut &way) {
            modalPointerSetVisibleImage();
            int rows = roll("Name\n", false, [&way](int row) {
                modalStateLook();
                if (way.code != -1 && row == 3) {
                    enqueueInputEvent(way.code);
                }
            });
            Rect pointer;
            mouseGetRect(&pointer);
            EXPECT_GT(pointer.right - pointer.left, 0) << "the pointer has its image back";
            return rows;
        },
        { 0, 0, -1, GAME_MOUSE_CURSOR_NONE, 0 });
}

TEST_F(CreditsTest, TheAlternativeStyleSwapsFontsAndColours)
{
    // The widest run of each colour on any row of the screen, over the whole roll.
    auto widest = [this](bool alternative) {
        std::map<unsigned char, int> runs;
        roll("@Title\nNames\n#Greys\n", alternative, [&runs](int) {
            Window *window = windowGetByZOrder(windowGetCount() - 1);
            for (unsigned char color : { kDark, kLight, kGrey }) {
                for (int y = 0; y < window->height; y++) {
                    auto [first, last] = std::pair<int, int>(-1, -1);
                    for (int x = 0; x < window->width; x++) {
                        if (window->buffer[y * window->width + x] == color) {
                            first = first == -1 ? x : first;
                            last = x;
                        }
                    }
                    if (first != -1) {
                        runs[color] = std::max(runs[color], last - first + 1);
                    }
                }
            }
        });
        return runs;
    };

    // Titles in font 103 and the dark colour, names in font 104 and the light one.
    EXPECT_EQ(widest(false),
        (std::map<unsigned char, int> { { kDark, 5 * 8 }, { kLight, 5 * 6 }, { kGrey, 5 * 6 } }));
    EXPECT_EQ(widest(true),
        (std::map<unsigned char, int> { { kLight, 5 * 6 }, { kDark, 5 * 8 }, { kGrey, 5 * 8 } }));
}

}  // namespace
