// The character selector over the generated content, headless: the premade list from the korva
// settings, the language folder, paging, take, modify and create through the real editor, a
// premade that fails to load, the biography's limits and the quit request; and the program's
// new-game path through the selector in the harness.
#include "character_selector.h"

#include <functional>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "character_editor.h"
#include "character_editor_fixture.h"
#include "color.h"
#include "config.h"
#include "critter.h"
#include "debug_capture.h"
#include "font_manager.h"
#include "game.h"
#include "gcd_writer.h"
#include "harness.h"
#include "input.h"
#include "interface_font.h"
#include "keyboard.h"
#include "korva_config.h"
#include "modal_state.h"
#include "object.h"
#include "settings.h"
#include "stat.h"
#include "temp_dir.h"
#include "window_manager.h"
#include "window_manager_fixture.h"

namespace {

struct ListCase {
    const char *name;
    const char *paths;  // null: the key is not set
    const char *faces;
    std::vector<std::pair<std::string, int>> rows;  // empty: the built-in rows
};

TEST(PremadeListTest, RowsFromTheKorvaSettings)
{
    const ListCase cases[] = {
        { "two paths, three faces", "alpha,beta", "7,8,9",
            { { "premade\\alpha", 7 }, { "premade\\beta", 8 } } },
        { "both absent", nullptr, nullptr, {} },
        { "paths absent", nullptr, "7", {} },
        { "faces absent", "alpha", nullptr, {} },
        { "paths empty", "", "7", {} },
        { "faces empty", "alpha", "", {} },
        { "eleven characters fit", "abcdefghijk", "5", { { "premade\\abcdefghijk", 5 } } },
        { "twelve are left out with their face", "abcdefghijkl,beta", "7,8",
            { { "premade\\beta", 8 } } },
        { "all too long", "abcdefghijkl,mnopqrstuvwxy", "1,2", {} },
    };

    TempDir dir;
    ScopedChdir chdir(dir.path());
    for (const ListCase &c : cases) {
        SCOPED_TRACE(c.name);
        char program[] = "game";
        char *argv[] = { program };
        ASSERT_TRUE(korvaConfigInit(1, argv));
        if (c.paths != nullptr) {
            configSetString(&gKorvaConfig, "Misc", "PremadePaths", c.paths);
        }
        if (c.faces != nullptr) {
            configSetString(&gKorvaConfig, "Misc", "PremadeFIDs", c.faces);
        }

        std::vector<std::pair<std::string, int>> expected = c.rows;
        if (expected.empty()) {
            expected = { { "premade\\combat", 201 }, { "premade\\stealth", 202 },
                { "premade\\diplomat", 203 } };
        }
        EXPECT_EQ(premadeCharactersInit(), (int)expected.size());
        EXPECT_EQ(gPremadeCharacterCount, (int)expected.size());
        std::vector<std::pair<std::string, int>> rows;
        for (const PremadeCharacterDescription &row : gCustomPremadeCharacterDescriptions) {
            rows.push_back({ row.fileName, row.face });
        }
        EXPECT_EQ(rows, expected);

        premadeCharactersExit();
        EXPECT_EQ(gPremadeCharacterCount, 0);
        EXPECT_TRUE(gCustomPremadeCharacterDescriptions.empty());
        korvaConfigExit();
    }
}

}  // namespace

class CharacterSelectorTest : public CharacterEditorScreenFixture {
protected:
    void SetUp() override
    {
        CharacterEditorScreenFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        characterEditorInit();
        mLanguage = settings.system.language;
    }

    void TearDown() override
    {
        settings.system.language = mLanguage;
        premadeCharactersExit();
        characterEditorInit();
        CharacterEditorScreenFixture::TearDown();
    }

    // The built-in rows, or the given korva settings.
    void useRows(const char *paths = nullptr, const char *faces = nullptr)
    {
        if (paths != nullptr) {
            configSetString(&gKorvaConfig, "Misc", "PremadePaths", paths);
            configSetString(&gKorvaConfig, "Misc", "PremadeFIDs", faces);
        }
        premadeCharactersInit();
    }

    // A file in the first folder of the search path, over the generated set's.
    void writeData(const std::string &path, const std::vector<unsigned char> &bytes)
    {
        mDir.write("patches/" + path, bytes);
    }

    void writeData(const std::string &path, const std::string &text)
    {
        mDir.write("patches/" + path, text);
    }

    static std::vector<unsigned char> premade(const std::string &name)
    {
        GcdFixture player;
        player.name = name;
        for (int stat = 0; stat < 7; stat++) {
            player.critterWords[GcdFixture::baseStatWord(stat)] = 6;
        }
        player.critterWords[GcdFixture::baseStatWord(STAT_MAXIMUM_HIT_POINTS)] = 25;
        player.taggedSkills[0] = 1;
        return gcdFixtureBytes(player);
    }

    // Opens the selector; act runs on every frame of every loop (the editor's too), from 0.
    int open(std::function<void(int frame)> act)
    {
        frame() = 0;
        onFrame() = std::move(act);
        int rc = characterSelectorOpen();
        onFrame() = nullptr;
        inputEventQueueReset();
        return rc;
    }

    // The codes one a frame, then Escape; the player's name seen after each code.
    std::vector<std::string> namesAfter(const std::vector<int> &codes)
    {
        std::vector<std::string> names;
        EXPECT_EQ(open([&](int frame) {
            if (frame > 0 && frame <= (int)codes.size()) {
                names.push_back(critterGetName(gDude));
            }
            enqueueInputEvent(frame < (int)codes.size() ? codes[frame] : KEY_ESCAPE);
        }),
            CHARACTER_SELECTOR_BACK);
        return names;
    }

    static bool editorOpen()
    {
        return gCharacterEditorWindow != -1;
    }

    // Rows of the selector's window, from top to bottom (exclusive), holding green text
    // between the columns left and right (exclusive).
    static std::vector<int> greenRows(int top, int bottom, int left, int right)
    {
        std::vector<int> rows;
        unsigned char *buffer = windowGetBuffer(gCharacterSelectorWindow);
        unsigned char green = _colorTable[0x03E0];
        for (int y = top; y < bottom; y++) {
            for (int x = left; x < right; x++) {
                if (buffer[y * 640 + x] == green) {
                    rows.push_back(y);
                    break;
                }
            }
        }
        return rows;
    }

    std::string mLanguage;
};

// Taking, going back, Escape and a quit request all leave the interface lock, the cursors and
// colour cycling as the selector found them.
TEST_F(CharacterSelectorTest, EachWayOutPutsTheGameBack)
{
    useRows();
    fontSetCurrent(101);  // a font the selector must put back
    modalStateCheckWaysOut(
        {
            { "take", 't', CHARACTER_SELECTOR_TAKEN },
            { "back", 'b', CHARACTER_SELECTOR_BACK },
            { "escape", KEY_ESCAPE, CHARACTER_SELECTOR_BACK },
            { "quit", MODAL_WAY_QUIT_REQUEST, CHARACTER_SELECTOR_QUIT },
        },
        [this](const ModalWayOut &way) {
            int result = open([&](int frame) {
                if (frame == 1 && way.code == MODAL_WAY_QUIT_REQUEST) {
                    _game_user_wants_to_quit = 2;
                } else if (frame == 1) {
                    enqueueInputEvent(way.code);
                }
            });
            EXPECT_EQ(gCharacterSelectorWindow, -1);
            return result;
        });
}

// Escape and "b" go back, "t" takes; a failed window (no rows) is a quit.
TEST_F(CharacterSelectorTest, ResultsOfTheKeys)
{
    EXPECT_EQ(characterSelectorOpen(), CHARACTER_SELECTOR_QUIT) << "no rows";
    useRows();
    for (const auto &[key, result] :
        std::vector<std::pair<int, int>> { { KEY_ESCAPE, CHARACTER_SELECTOR_BACK },
            { 'b', CHARACTER_SELECTOR_BACK }, { 'B', CHARACTER_SELECTOR_BACK },
            { 't', CHARACTER_SELECTOR_TAKEN }, { 'T', CHARACTER_SELECTOR_TAKEN } }) {
        EXPECT_EQ(open([key](int) { enqueueInputEvent(key); }), result) << key;
        EXPECT_EQ(gCharacterSelectorWindow, -1);
    }
    EXPECT_STREQ(critterGetName(gDude), "Brakk");
    EXPECT_EQ(critterGetStat(gDude, STAT_STRENGTH), 8);
}

// The red buttons take a click anywhere on their plates, words included: take closes with the
// character, modify and create open the editor, back closes; a click beside a plate does nothing.
TEST_F(CharacterSelectorTest, PlatesTakeClicksOnTheirWords)
{
    useRows();

    struct Case {
        const char *name;
        int x;
        int y;
        int result;
        bool editor;
        bool closedByClick;  // before the Escapes that close the editor and the selector
    };

    const Case cases[] = {
        { "take's dot", 88, 330, CHARACTER_SELECTOR_TAKEN, false, true },
        { "take's word", 120, 330, CHARACTER_SELECTOR_TAKEN, false, true },
        { "modify's dot", 442, 328, CHARACTER_SELECTOR_BACK, true, false },
        { "modify's word", 490, 328, CHARACTER_SELECTOR_BACK, true, false },
        { "create's word", 130, 432, CHARACTER_SELECTOR_BACK, true, false },
        { "back's word", 505, 432, CHARACTER_SELECTOR_BACK, false, true },
        { "beside take's plate", 160, 330, CHARACTER_SELECTOR_BACK, false, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FrameClick click = { c.x, c.y, 1 };
        bool editor = false;
        int lastFrame = 0;
        int rc = open([&](int frame) {
            click.step(frame);
            editor = editor || editorOpen();
            lastFrame = frame;
            if (frame == 8 || frame == 10) {
                enqueueInputEvent(KEY_ESCAPE);
            }
        });
        EXPECT_EQ(rc, c.result);
        EXPECT_EQ(editor, c.editor);
        EXPECT_EQ(lastFrame < 8, c.closedByClick) << "closed after frame " << lastFrame;
    }
}

TEST_F(CharacterSelectorTest, PagingWrapsBothWays)
{
    useRows();
    EXPECT_EQ(
        namesAfter({ 501, 501, 501, 500, 500, KEY_ARROW_RIGHT, KEY_ARROW_LEFT, KEY_ARROW_LEFT }),
        (std::vector<std::string> {
            "Sela", "Oren", "Brakk", "Oren", "Sela", "Oren", "Sela", "Brakk" }));
}

// Another language reads its own folder when it has the file; English never looks there.
TEST_F(CharacterSelectorTest, LanguageFolderOfTheCharacterFile)
{
    useRows();

    struct Case {
        const char *language;
        bool localFile;
        const char *name;
    };

    const Case cases[] = {
        { "german", false, "Brakk" },
        { "german", true, "Brakka" },
        { "GERMAN", true, "Brakka" },
        { "english", true, "Brakk" },
        { "English", true, "Brakk" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.localFile ? " with" : " without"));
        if (c.localFile) {
            writeData(std::string("premade/") + c.language + "/combat.gcd", premade("Brakka"));
        }
        settings.system.language = c.language;
        EXPECT_EQ(namesAfter({}), std::vector<std::string> {});
        EXPECT_STREQ(critterGetName(gDude), c.name);
    }
}

// Modify and cancel brings back the premade; finishing the editor takes the character.
TEST_F(CharacterSelectorTest, ModifyOpensTheEditor)
{
    useRows();
    bool edited = false;
    std::vector<std::string> after;
    EXPECT_EQ(open([&](int frame) {
        if (editorOpen()) {
            edited = true;
            enqueueInputEvent(KEY_ESCAPE);
        } else if (frame == 0) {
            enqueueInputEvent('m');
        } else if (after.empty()) {
            after.push_back(critterGetName(gDude));
            enqueueInputEvent(KEY_ESCAPE);
        }
    }),
        CHARACTER_SELECTOR_BACK);
    EXPECT_TRUE(edited);
    EXPECT_EQ(after, std::vector<std::string> { "Brakk" });

    // Done in the editor: the premade is complete, so the editor accepts it.
    EXPECT_EQ(open([&](int frame) {
        if (editorOpen()) {
            enqueueInputEvent(500);
        } else if (frame == 0) {
            enqueueInputEvent(501);
            enqueueInputEvent('M');
        }
    }),
        CHARACTER_SELECTOR_TAKEN);
    EXPECT_STREQ(critterGetName(gDude), "Sela");
}

// Create starts the editor on a reset player; cancelling it loads the premade on view again.
TEST_F(CharacterSelectorTest, CreateResetsThePlayerFirst)
{
    useRows();
    std::vector<std::string> inEditor;
    std::vector<std::string> after;
    EXPECT_EQ(open([&](int frame) {
        if (editorOpen()) {
            if (inEditor.empty()) {
                inEditor.push_back(critterGetName(gDude));
                inEditor.push_back(std::to_string(critterGetStat(gDude, STAT_STRENGTH)));
            }
            enqueueInputEvent(KEY_ESCAPE);
        } else if (frame == 0) {
            enqueueInputEvent(501);
            enqueueInputEvent('c');
        } else if (!inEditor.empty() && after.empty()) {
            after.push_back(critterGetName(gDude));
            enqueueInputEvent(KEY_ESCAPE);
        }
    }),
        CHARACTER_SELECTOR_BACK);
    EXPECT_EQ(inEditor, (std::vector<std::string> { "None", "5" }));
    EXPECT_EQ(after, std::vector<std::string> { "Sela" });
}

// A row whose file does not load: logged, and take and modify do nothing until a row loads.
TEST_F(CharacterSelectorTest, TakeAndModifyWaitForARowThatLoads)
{
    useRows("combat,missing", "201,202");
    DebugCapture capture;
    bool edited = false;
    std::vector<int> codes = { 501, 't', 'm', 'T', 'M' };
    int result = open([&](int frame) {
        if (editorOpen()) {
            edited = true;
            enqueueInputEvent(KEY_ESCAPE);
        } else if (frame < (int)codes.size()) {
            enqueueInputEvent(codes[frame]);
        } else if (frame == (int)codes.size()) {
            EXPECT_EQ(gCharacterSelectorWindow != -1, true);
            enqueueInputEvent(501);
        } else {
            enqueueInputEvent('t');
        }
    });
    EXPECT_EQ(result, CHARACTER_SELECTOR_TAKEN);
    EXPECT_FALSE(edited);
    EXPECT_TRUE(capture.contains("\n ** Error in dude init! **\n"));
    EXPECT_STREQ(critterGetName(gDude), "Brakk");
}

// Lines are read 255 characters at a time, and none starts below y 259; the block cleared
// before each premade reaches the window's right edge, under the longest lines.
TEST_F(CharacterSelectorTest, BiographyLimits)
{
    useRows();
    std::string bio = std::string(255, ' ') + std::string(20, 'W') + "\n";
    for (int line = 0; line < 40; line++) {
        bio += "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW\n";
    }
    writeData("premade/combat.bio", bio);
    writeData("premade/stealth.bio", "");

    int lineHeight = 0;
    std::vector<int> rows;
    std::vector<int> cleared;
    EXPECT_EQ(open([&](int frame) {
        if (frame == 0) {
            int font = fontGetCurrent();
            fontSetCurrent(101);
            lineHeight = fontGetLineHeight();
            fontSetCurrent(font);
            rows = greenRows(30, 330, 438, 640);
            enqueueInputEvent(501);
        } else if (frame == 1) {
            cleared = greenRows(30, 330, 438, 640);
            enqueueInputEvent(KEY_ESCAPE);
        }
    }),
        CHARACTER_SELECTOR_BACK);
    ASSERT_GT(lineHeight, 0);
    ASSERT_FALSE(rows.empty());
    // The first line is all spaces; its last 20 characters make the second.
    EXPECT_GE(rows.front(), 40 + lineHeight);
    EXPECT_LT(rows.front(), 40 + 2 * lineHeight);
    int lastStart = 40 + (259 - 40) / lineHeight * lineHeight;
    EXPECT_GE(rows.back(), lastStart);
    EXPECT_LT(rows.back(), lastStart + lineHeight);
    EXPECT_EQ(cleared, std::vector<int> {});
}

TEST_F(CharacterSelectorTest, QuitRequestEndsTheSelector)
{
    useRows();
    EXPECT_EQ(open([](int frame) {
        if (frame == 2) {
            _game_user_wants_to_quit = 2;
        }
    }),
        CHARACTER_SELECTOR_QUIT);
    EXPECT_EQ(gCharacterSelectorWindow, -1);
}

// The program on the generated content: the main menu's "n" opens the selector on the first
// premade; "t" takes it, and "m" with Done in the editor starts the same game, renamed when the
// editor's name window took a new name; Escape goes back to the menu, whose "e" ends the
// program.
TEST(CharacterSelectorProgramTest, NewGameThroughTheSelector)
{
    const std::string shown = "Selector: loading premade\\combat.gcd";
    const std::vector<std::string> started = { shown,
        "probe: map HAVEN.MAP, player at hex " + std::to_string(CONTENT_START_TILE)
            + " elevation 0, shown",
        "probe: player Brakk, strength 8, hit points 37, interface bar shown" };

    struct Case {
        const char *name;
        std::vector<HarnessInput> input;
        std::vector<std::string> lines;
    };

    const Case cases[] = {
        { "take", { harnessKey(5, SDL_SCANCODE_N), harnessKey(7, SDL_SCANCODE_T) }, started },
        { "modify and done",
            { harnessKey(5, SDL_SCANCODE_N), harnessKey(7, SDL_SCANCODE_M),
                harnessKey(12, SDL_SCANCODE_D) },
            started },
        { "modify, rename in the name window and done",
            { harnessKey(5, SDL_SCANCODE_N), harnessKey(7, SDL_SCANCODE_M),
                harnessKey(12, SDL_SCANCODE_N), harnessKey(14, SDL_SCANCODE_BACKSPACE),
                harnessKey(16, SDL_SCANCODE_BACKSPACE), harnessKey(18, SDL_SCANCODE_BACKSPACE),
                harnessKey(20, SDL_SCANCODE_BACKSPACE), harnessKey(22, SDL_SCANCODE_BACKSPACE),
                harnessKey(24, SDL_SCANCODE_K), harnessKey(26, SDL_SCANCODE_E),
                harnessKey(28, SDL_SCANCODE_L), harnessKey(30, SDL_SCANCODE_L),
                harnessKey(32, SDL_SCANCODE_RETURN), harnessKey(36, SDL_SCANCODE_D) },
            { shown, started[1],
                "probe: player kell, strength 8, hit points 37, interface bar shown" } },
        { "back",
            { harnessKey(5, SDL_SCANCODE_N), harnessKey(7, SDL_SCANCODE_ESCAPE),
                harnessKey(12, SDL_SCANCODE_E) },
            { shown } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HarnessRun run;
        run.program = ASHVALE_SHELL_PROBE_PATH;
        run.content = harnessContentFolder();
        run.input = c.input;
        run.environment = { { "ASHVALE_PROBE_QUIT_FRAME", "5" } };
        run.window = true;
        TempDir scratch;
        HarnessResult result = harnessRun(run, scratch.path());
        ASSERT_FALSE(result.timedOut) << harnessVerdict(result);
        EXPECT_EQ(result.exitStatus, 0) << harnessVerdict(result);

        std::vector<std::string> seen;
        std::string::size_type start = 0;
        while (start < result.output.size()) {
            std::string::size_type end = result.output.find('\n', start);
            if (end == std::string::npos) {
                end = result.output.size();
            }
            std::string line = result.output.substr(start, end - start);
            for (const char *prefix : { "Selector: ", "probe: map", "probe: player" }) {
                if (line.rfind(prefix, 0) == 0) {
                    seen.push_back(line);
                }
            }
            start = end + 1;
        }
        EXPECT_EQ(seen, c.lines) << result.output;
    }
}
