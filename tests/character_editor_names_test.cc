// The character editor's name, age and sex strips and windows over the generated content,
// headless: codes and keys are queued one a frame (an input poll) on the test clock, through the
// editor's loop into the small window's own.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "character_editor.h"
#include "character_editor_fixture.h"
#include "color.h"
#include "critter.h"
#include "font_manager.h"
#include "font_writer.h"
#include "game.h"
#include "input.h"
#include "interface_font.h"
#include "keyboard.h"
#include "object.h"
#include "stat.h"
#include "window_manager.h"
#include "window_manager_fixture.h"

namespace {

// Every glyph 10 pixels wide, the space too, and no spacing: a text is 10 pixels a character.
AafFont blockFont()
{
    AafFont font;
    font.height = 8;
    font.spaceWidth = 10;
    font.lineGap = 1;
    for (int code = 33; code < 256; code++) {
        font.glyphs[code] = aafGlyph(std::vector<std::string>(8, "7777777777"));
    }
    return font;
}

std::vector<unsigned char> region(int window, int x, int y, int width, int height)
{
    std::vector<unsigned char> pixels;
    unsigned char *buffer = windowGetBuffer(window);
    int pitch = windowGetWidth(window);
    for (int row = y; row < y + height; row++) {
        pixels.insert(pixels.end(), buffer + row * pitch + x, buffer + row * pitch + x + width);
    }
    return pixels;
}

}  // namespace

class CharacterEditorNamesTest : public CharacterEditorScreenFixture {
protected:
    void SetUp() override
    {
        mEscapeAfter = 400;  // a window that ignores its input still closes
        CharacterEditorScreenFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        characterEditorInit();
        GameMode::currentGameMode = 0;
        ASSERT_EQ(dudeSetName("Ada"), 0);
        ASSERT_EQ(critterSetBaseStat(gDude, STAT_AGE, 25), 0);
        ASSERT_EQ(critterSetBaseStat(gDude, STAT_GENDER, 0), 0);
    }

    void TearDown() override
    {
        characterEditorInit();
        CharacterEditorScreenFixture::TearDown();
    }

    // Opens the editor in creation mode and queues the codes (-1: none) one a frame from 0; look
    // runs at the first frame after them, back in the editor's loop, which Escape then cancels.
    void run(const std::vector<int> &codes, const std::function<void()> &look = nullptr)
    {
        frame() = 0;
        bool looked = false;
        onFrame() = [&](int frame) {
            if (frame < (int)codes.size()) {
                if (codes[frame] != -1) {
                    enqueueInputEvent(codes[frame]);
                }
            } else if (!looked) {
                looked = true;
                EXPECT_EQ(windowGetCount(), mEditorWindows) << "a small window is still open";
                if (look) {
                    look();
                }
                enqueueInputEvent(KEY_ESCAPE);
            }
        };
        EXPECT_EQ(characterEditorShow(true), 1);
        onFrame() = nullptr;
        inputEventQueueReset();
        EXPECT_TRUE(looked);
    }

    // Two windows while the editor is open: the screen's and the editor's.
    int mEditorWindows = 2;
};

// The strip's shortening in a font of known widths: cut at the first character past 100
// pixels, then back to just after the last space when a space lies up to that cut.
TEST_F(CharacterEditorNamesTest, NameStripShortening)
{
    std::vector<unsigned char> bytes = aafFileBytes(blockFont());
    mDir.write("content/font3.aaf", bytes);
    interfaceFontsExit();
    ASSERT_EQ(interfaceFontsInit(), 0);
    fontSetCurrent(103);
    ASSERT_EQ(fontGetStringWidth("ABCDEFGHIJ"), 100);

    const std::pair<const char *, const char *> cases[] = {
        { "", "" },
        { "ABCDEFGHIJ", "ABCDEFGHIJ" },       // 100 pixels: whole
        { "ABCDEFGHIJKL", "ABCDEFGHIJK" },    // no space: the first character past 100
        { "ABCDEF GHIJKL", "ABCDEF " },       // the second word crosses: the first and its space
        { "AB CD EFGHIJKLM", "AB CD " },      // the last space of the cut
        { "ABCDEFGHIJ KLM", "ABCDEFGHIJ " },  // the space itself crosses
        { "ABCDEFGHIJK LM", "A" },            // a space first cut off, none kept: one character
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJK" },
    };
    for (const auto &[name, shown] : cases) {
        SCOPED_TRACE(name);
        char text[64];
        characterEditorNameForStrip(name, text, sizeof(text));
        EXPECT_STREQ(text, shown);
    }
    char small[4];
    characterEditorNameForStrip("ABCDEFGHIJKL", small, sizeof(small));
    EXPECT_STREQ(small, "ABC");
}

TEST_F(CharacterEditorNamesTest, NameWindow)
{
    const int backspace = KEY_BACKSPACE;

    struct Case {
        const char *name;
        const char *before;
        std::vector<int> keys;  // after "n"
        const char *after;
    };

    const Case cases[] = {
        { "typed and Enter", "Ada", { 'm', KEY_RETURN }, "Adam" },
        { "typed and Done", "Ada", { 'm', 500 }, "Adam" },
        { "Esc keeps the name", "Ada", { 'x', 'y', backspace, KEY_ESCAPE }, "Ada" },
        { "None opens empty", "None", { 'Z', 'e', 'd', KEY_RETURN }, "Zed" },
        { "Done with None empty keeps it", "None", { 500 }, "None" },
        { "none in lower case is a name", "none", { 'x', KEY_RETURN }, "nonex" },
        { "emptied field keeps the name", "Ada", { backspace, KEY_DELETE, backspace, KEY_RETURN },
            "Ada" },
        { "Backspace on an empty field does nothing", "Ada",
            { backspace, backspace, backspace, backspace, 'B', 'o', KEY_RETURN }, "Bo" },
        { "a twelfth character is ignored", "None",
            { 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', KEY_RETURN },
            "ABCDEFGHIJK" },
        { "keys outside 32 to 122 are not typed", "None", { '{', '~', 31, 'a', KEY_RETURN }, "a" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(dudeSetName(c.before), 0);
        std::vector<int> codes = { 'n' };
        codes.insert(codes.end(), c.keys.begin(), c.keys.end());
        std::string name;
        run(codes, [&] { name = critterGetName(gDude); });
        EXPECT_EQ(name, c.after);
    }
}

// The name window's Done frame takes a click on its word as well as on its dot; and the typed
// name reads on its box: the box's colour, the commonest under the text, stands well apart in
// brightness from the text's green.
TEST_F(CharacterEditorNamesTest, NameWindowDoneAndField)
{
    auto brightness = [](int index) {
        return 0.299 * _cmap[index * 3] + 0.587 * _cmap[index * 3 + 1]
            + 0.114 * _cmap[index * 3 + 2];
    };
    const std::pair<int, int> points[] = { { 17 + 13 + 20, 40 + 12 }, { 17 + 50 + 8, 44 + 4 } };
    for (const auto &[x, y] : points) {
        SCOPED_TRACE(testing::Message() << "click at " << x << "," << y);
        ASSERT_EQ(dudeSetName("Ada"), 0);
        FrameClick click = { x, y, 3 };
        double contrast = 0;
        std::string name;
        frame() = 0;
        onFrame() = [&](int frame) {
            click.step(frame);
            if (frame == 0) {
                enqueueInputEvent('n');
            } else if (frame == 1) {
                enqueueInputEvent('m');
            } else if (frame == 2) {
                Window *window = windowGetByZOrder(windowGetCount() - 1);
                ASSERT_NE(window->id, gCharacterEditorWindow) << "the name window is open";
                std::map<int, int> counts;
                fontSetCurrent(101);
                for (int row = 0; row < fontGetLineHeight(); row++) {
                    for (int column = 0; column < fontGetStringWidth("Adam "); column++) {
                        counts[window->buffer[(19 + row) * window->width + 23 + column]]++;
                    }
                }
                auto box = std::max_element(counts.begin(), counts.end(),
                    [](const auto &a, const auto &b) { return a.second < b.second; });
                contrast = std::abs(brightness(box->first) - brightness(_colorTable[0x03E0]));
            } else if (frame == 9) {
                name = critterGetName(gDude);
            } else if (frame == 10 || frame == 12) {
                enqueueInputEvent(KEY_ESCAPE);
            }
        };
        characterEditorShow(true);
        onFrame() = nullptr;
        inputEventQueueReset();
        EXPECT_EQ(name, "Adam") << "Done accepted the name";
        EXPECT_GE(contrast, 20.0) << "on a 0..63 scale";
    }
}

// The name strip on the editor follows an accepted name at once.
TEST_F(CharacterEditorNamesTest, StripsFollowTheWindows)
{
    int nameX = 9;
    std::vector<unsigned char> shown;
    std::vector<unsigned char> fresh;
    run({ 'n', 'm', KEY_RETURN, 's', KEY_ARROW_LEFT, -1, KEY_RETURN, 'a', '+', KEY_RETURN }, [&] {
        shown = region(gCharacterEditorWindow, nameX, 0, 360, 26);
        characterEditorDrawName();
        characterEditorDrawAge();
        characterEditorDrawGender();
        fresh = region(gCharacterEditorWindow, nameX, 0, 360, 26);
        EXPECT_STREQ(critterGetName(gDude), "Adam");
        EXPECT_EQ(critterGetStat(gDude, STAT_GENDER), 1);
        EXPECT_EQ(critterGetStat(gDude, STAT_AGE), 26);
    });
    EXPECT_EQ(shown, fresh);

    // The strips differ from those of the player as he was.
    ASSERT_EQ(dudeSetName("Adam"), 0);
    std::vector<unsigned char> before;
    run({}, [&] { before = region(gCharacterEditorWindow, nameX, 0, 360, 26); });
    EXPECT_NE(before, fresh);
}

// The age stays within 16 and 35 by keys and by a held button: the first step at once, then 13
// quiet passes, then a step a pass.
TEST_F(CharacterEditorNamesTest, AgeLimits)
{
    struct Case {
        const char *name;
        int before;
        std::vector<int> keys;  // after "a"
        int after;
    };

    const Case cases[] = {
        { "up keys", 25, { '+', 'N', KEY_ARROW_UP, KEY_RETURN }, 28 },
        { "down keys", 25, { '-', 'J', KEY_ARROW_DOWN, 500 }, 22 },
        { "not above 35", 34, { '+', '+', '+', KEY_RETURN }, 35 },
        { "not below 16", 18, { '-', '-', '-', '-', KEY_RETURN }, 16 },
        { "Esc puts it back", 25, { '+', '+', KEY_ESCAPE }, 25 },
        { "the decrease held stops at 16", 18,
            { 502, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 504,
                KEY_RETURN },
            16 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(critterSetBaseStat(gDude, STAT_AGE, c.before), 0);
        std::vector<int> codes = { 'a' };
        codes.insert(codes.end(), c.keys.begin(), c.keys.end());
        int age = -1;
        run(codes, [&] { age = critterGetStat(gDude, STAT_AGE); });
        EXPECT_EQ(age, c.after);
    }

    // Held from 25: the age seen at each pass of the repetition.
    ASSERT_EQ(critterSetBaseStat(gDude, STAT_AGE, 25), 0);
    std::vector<int> ages;
    frame() = 0;
    onFrame() = [&](int frame) {
        if (frame == 0) {
            enqueueInputEvent('a');
        } else if (frame == 1) {
            enqueueInputEvent(501);
        } else if (frame >= 3 && frame < 33) {
            ages.push_back(critterGetStat(gDude, STAT_AGE));
        } else if (frame == 33) {
            enqueueInputEvent(503);
        } else if (frame == 34) {
            enqueueInputEvent(KEY_RETURN);
        } else if (frame == 35) {
            ages.push_back(critterGetStat(gDude, STAT_AGE));
            enqueueInputEvent(KEY_ESCAPE);
        }
    };
    EXPECT_EQ(characterEditorShow(true), 1);
    onFrame() = nullptr;
    // Frame 2 is the repetition's first read, after its first step.
    std::vector<int> expected(13, 26);  // passes 2..14
    for (int age = 27; age <= 35; age++) {
        expected.push_back(age);  // passes 15..23
    }
    expected.resize(30, 35);
    expected.push_back(35);
    EXPECT_EQ(ages, expected);
}

// Esc in the age window draws again what the age shows: the strip, the primary and derived
// stats (here changed behind the window's back, as a rule elsewhere could).
TEST_F(CharacterEditorNamesTest, AgeEscapeRedraws)
{
    std::vector<unsigned char> shown;
    std::vector<unsigned char> fresh;
    frame() = 0;
    onFrame() = [&](int frame) {
        const int codes[] = { 'a', '+', '+', -1, KEY_ESCAPE };
        if (frame < 5) {
            if (frame == 3) {
                ASSERT_EQ(critterSetBaseStat(gDude, STAT_STRENGTH, 9), 0);
            } else {
                enqueueInputEvent(codes[frame]);
            }
        } else if (frame == 5) {
            EXPECT_EQ(critterGetStat(gDude, STAT_AGE), 25);
            shown = region(gCharacterEditorWindow, 0, 0, 330, 312);
            characterEditorDrawAge();
            characterEditorDrawPrimaryStat(7, false, 0);
            characterEditorDrawDerivedStats();
            fresh = region(gCharacterEditorWindow, 0, 0, 330, 312);
            enqueueInputEvent(KEY_ESCAPE);
        }
    };
    EXPECT_EQ(characterEditorShow(true), 1);
    onFrame() = nullptr;
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown, fresh);
}

// Left or right presses the other button, whose code the next pass takes; Esc sets it back.
TEST_F(CharacterEditorNamesTest, SexWindow)
{
    struct Case {
        const char *name;
        int before;
        std::vector<int> keys;  // after "s"
        std::vector<int> seen;  // the sex at each of those keys' frames and the one after
    };

    const Case cases[] = {
        { "left flips", 0, { KEY_ARROW_LEFT, -1, KEY_RETURN }, { 0, 0, 1, 1 } },
        { "right flips back", 1, { KEY_ARROW_RIGHT, -1, KEY_ARROW_RIGHT, -1, 500 },
            { 1, 1, 0, 0, 1, 1 } },
        { "Esc sets it back", 0, { KEY_ARROW_RIGHT, -1, KEY_ESCAPE }, { 0, 0, 1, 0 } },
        { "the buttons' codes", 0, { 502, 501, 502, KEY_RETURN }, { 0, 1, 0, 1, 1 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(critterSetBaseStat(gDude, STAT_GENDER, c.before), 0);
        std::vector<int> seen;
        frame() = 0;
        onFrame() = [&](int frame) {
            if (frame >= 1 && frame <= (int)c.keys.size() + 1) {
                seen.push_back(critterGetStat(gDude, STAT_GENDER));
            }
            if (frame == 0) {
                enqueueInputEvent('s');
            } else if (frame <= (int)c.keys.size()) {
                if (c.keys[frame - 1] != -1) {
                    enqueueInputEvent(c.keys[frame - 1]);
                }
            } else if (frame == (int)c.keys.size() + 1) {
                EXPECT_EQ(windowGetCount(), mEditorWindows);
                enqueueInputEvent(KEY_ESCAPE);
            }
        };
        EXPECT_EQ(characterEditorShow(true), 1);
        onFrame() = nullptr;
        inputEventQueueReset();
        EXPECT_EQ(seen, c.seen);
    }
}

// A quit request ends each window as Esc does.
TEST_F(CharacterEditorNamesTest, QuitRequestCancels)
{
    for (int letter : { 'n', 'a', 's' }) {
        SCOPED_TRACE((char)letter);
        frame() = 0;
        std::string name;
        int age = -1;
        int sex = -1;
        int windows = -1;
        onFrame() = [&](int frame) {
            const int codes[] = { letter, 'x', '+', KEY_ARROW_LEFT, -1 };
            if (frame < 5) {
                if (frame == 4) {
                    windows = windowGetCount();
                    _game_user_wants_to_quit = 2;
                }
                if (codes[frame] != -1) {
                    enqueueInputEvent(codes[frame]);
                }
            } else if (frame == 5) {
                name = critterGetName(gDude);
                age = critterGetStat(gDude, STAT_AGE);
                sex = critterGetStat(gDude, STAT_GENDER);
            }
        };
        EXPECT_EQ(characterEditorShow(true), 1);  // the editor ends on the request too
        onFrame() = nullptr;
        _game_user_wants_to_quit = 0;
        inputEventQueueReset();
        EXPECT_EQ(windows, mEditorWindows + 1);
        EXPECT_EQ(name, "Ada");
        EXPECT_EQ(age, 25);
        EXPECT_EQ(sex, 0);
    }
}

// With every window taken, the letters open nothing and the editor goes on as it was.
TEST_F(CharacterEditorNamesTest, WindowThatCannotBeMadeIsNotOpened)
{
    std::vector<int> fillers;
    std::vector<int> counts;
    frame() = 0;
    onFrame() = [&](int frame) {
        const int keys[] = { 'n', 'a', 's' };
        if (frame == 0) {
            for (int window; (window = windowCreate(0, 0, 4, 4, 0, 0)) != -1;) {
                fillers.push_back(window);
            }
        }
        if (frame >= 1 && frame <= 3) {
            counts.push_back(windowGetCount());
        }
        if (frame < 3) {
            enqueueInputEvent(keys[frame]);
        } else if (frame == 3) {
            for (int window : fillers) {
                windowDestroy(window);
            }
            enqueueInputEvent(KEY_ESCAPE);
        }
    };
    EXPECT_EQ(characterEditorShow(true), 1);
    onFrame() = nullptr;
    ASSERT_FALSE(fillers.empty());
    EXPECT_EQ(counts, std::vector<int>(3, MAX_WINDOW_COUNT));
    EXPECT_STREQ(critterGetName(gDude), "Ada");
    EXPECT_EQ(critterGetStat(gDude, STAT_AGE), 25);
}
