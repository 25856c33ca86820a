/*
 * Drives the load and save file pickers as a player would, with queued keys, button events and
 * mouse positions, and checks the result, the chosen name and the pixels drawn. The fixture
 * supplies art in solid colours and a test clock, so text, cursor and fill can be told apart by
 * palette index and time is exact. A test passes run a callback that acts on numbered frames while
 * the dialog loops; an event queued in one frame is judged in a later one. The dialogs return 0
 * for a chosen name, 1 for a cancel and -1 when they cannot open.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "color.h"
#include "compat.h"
#include "message_box.h"
#include "mouse.h"
#include "shell_screen_fixture.h"

namespace {

// Palette indices that SetUp puts into the colour table for names and for the highlighted row, so
// the tests can find each by its pixels.
constexpr unsigned char kName = 80;
constexpr unsigned char kCursor = 81;
// Expected where a picker has painted its list or field. The backgrounds are solid 37 and 38, so
// this value shows that the area was filled over them.
constexpr unsigned char kFill = 100;
constexpr int kPickerX = 100;
constexpr int kPickerY = 80;

class FilePickerTest : public ShellScreenFixture {
protected:
    void SetUp() override
    {
        ShellScreenFixture::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so without this check the
        // set-up would go on with half a fixture.
        if (HasFatalFailure()) {
            return;
        }
        // Frames of 41 ms pass at once.
        compatUseTestClock(1000);
        writePickerArt(true);
        _colorTable[0x03E0] = kName;
        _colorTable[0x7FEB] = kCursor;
        mDir.write("text/english/game/DBOX.MSG",
            shell_screen::messageText(
                { { 100, "DONE" }, { 101, "YES" }, { 102, "NO" }, { 103, "CANCEL" } }));
    }

    void TearDown() override
    {
        compatSetTimeProc(nullptr);
        ShellScreenFixture::TearDown();
    }

    // The box art of the shell fixture and the pickers' own; withBackgrounds false leaves the
    // pickers' backgrounds out.
    void writePickerArt(bool withBackgrounds)
    {
        using namespace shell_screen;
        // The position in the list is the number of the art, so unused places need a filler name
        // to keep 224 and 225 where the pickers look.
        std::vector<std::string> names(301, "none.frm");
        std::map<int, std::pair<std::string, FrmFrame>> art = {
            { 8, { "up.frm", solidFrame(15, 16, SHELL_BOX_BUTTON_UP) } },
            { 9, { "down.frm", solidFrame(15, 16, SHELL_BOX_BUTTON_DOWN) } },
            { 181, { "dnarwoff.frm", solidFrame(14, 12, 33) } },
            { 182, { "dnarwon.frm", solidFrame(14, 12, 34) } },
            { 199, { "uparwoff.frm", solidFrame(14, 12, 35) } },
            { 200, { "uparwon.frm", solidFrame(14, 12, 36) } },
        };
        if (withBackgrounds) {
            art[224] = { "lsfile.frm", solidFrame(280, 220, 37) };
            art[225] = { "ssfile.frm", solidFrame(280, 245, 38) };
        }
        // Files from an earlier call stay on disk. Leaving out the backgrounds still works,
        // because the fresh list has "none.frm" at their positions.
        for (const auto &[index, entry] : art) {
            names[index] = entry.first;
            mDir.write("art/intrface/" + entry.first,
                frmBuild(frmSingleDirection({ entry.second })).bytes);
        }
        mDir.write("art/intrface/intrface.lst", artListBuild(names));
        // The art system has to start again to read the new list.
        artExit();
        mArt = artInit() == 0;
        ASSERT_TRUE(mArt);
    }

    // Runs a picker over names with chosen starting as proposed; onFrame acts on every frame.
    // A picker still open after 200 frames is cancelled with Escape.
    int run(bool save, const std::vector<std::string> &names, std::function<void(int)> onFrame,
        const char *proposed = "")
    {
        // The names are copied into a member because the dialog gets raw pointers into them, and
        // because tests compare against mNames afterwards.
        mNames = names;
        std::vector<char *> pointers;
        for (std::string &name : mNames) {
            pointers.push_back(name.data());
        }
        // The buffer holds 15 characters and the terminator, which the longest proposed name in
        // these tests fills exactly.
        snprintf(mChosen, sizeof(mChosen), "%s", proposed);
        char title[] = "FILES";
        return withFrames(
            [&](int frame) {
                onFrame(frame);
                // Without this end, a picker that missed its event would loop for good; the test
                // sees the cancel result 1 instead.
                if (frame == 200) {
                    enqueueInputEvent(KEY_ESCAPE);
                }
            },
            [&] {
                char **list = pointers.empty() ? nullptr : pointers.data();
                return save ? showSaveFileDialog(
                           title, list, mChosen, (int)names.size(), kPickerX, kPickerY, 0)
                            : showLoadFileDialog(
                                title, list, mChosen, (int)names.size(), kPickerX, kPickerY, 0);
            });
    }

    // Keys by frame: keys[i] is queued at frame 2 * i + 1, one key every other frame.
    static std::function<void(int)> keys(std::vector<int> codes)
    {
        // The codes are captured by copy, since the returned function is used after the parameter
        // is gone. Frame 5 gives 5 / 2 = 2 and so queues the third key, while even frames leave
        // time for the effect.
        return [codes](int frame) {
            if (frame % 2 == 1 && frame / 2 < (int)codes.size()) {
                enqueueInputEvent(codes[frame / 2]);
            }
        };
    }

    static void clickRow(int row)
    {
        _mouse_set_position(kPickerX + 80, kPickerY + 49 + row * 10 + 4);
        enqueueInputEvent(502);
    }

    // Each list row: {name length, highlighted}, {0, false} for an empty row.
    static std::vector<std::pair<int, bool>> listRows()
    {
        Window *window = topWindow();
        std::vector<std::pair<int, bool>> rows;
        for (int row = 0; row < 12; row++) {
            int y = 49 + row * 10;
            auto name = runOf(window, y, kName);
            auto cursor = runOf(window, y, kCursor);
            // Letters are 6 pixels wide, so a run from column 55 to 72 is 18 pixels and a name of
            // 3 letters. The cursor colour is looked for first, as it marks the highlighted row.
            if (cursor.first != -1) {
                rows.push_back({ (cursor.second - cursor.first + 1) / 6, true });
            } else if (name.first != -1) {
                rows.push_back({ (name.second - name.first + 1) / 6, false });
            } else {
                rows.push_back({ 0, false });
            }
        }
        return rows;
    }

    // Names of lengths 1 to count, so that a row's run tells which name it shows.
    static std::vector<std::string> namesByLength(int count)
    {
        std::vector<std::string> names;
        for (int length = 1; length <= count; length++) {
            // Length 1 gives "N" and length 3 gives "Nxx".
            names.push_back("N" + std::string(length - 1, 'x'));
        }
        return names;
    }

    std::vector<std::string> mNames;
    char mChosen[16] = {};
};

TEST_F(FilePickerTest, EndShowsTheLastTwelveAndDownStaysThere)
{
    // Two snapshots are taken, one after End and one after a further Down, and both have to show
    // the same view.
    std::vector<std::vector<std::pair<int, bool>>> seen;
    int result = run(false, namesByLength(13), [&](int frame) {
        if (frame == 1) {
            enqueueInputEvent(KEY_END);
        } else if (frame == 3) {
            seen.push_back(listRows());
            enqueueInputEvent(KEY_ARROW_DOWN);
        } else if (frame == 5) {
            seen.push_back(listRows());
            enqueueInputEvent(500);
        }
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(std::string(mChosen), mNames[12]);
    ASSERT_EQ(seen.size(), 2u);
    for (const auto &rows : seen) {
        for (int row = 0; row < 12; row++) {
            // Thirteen names in twelve rows leave the first one out: row 0 shows length 2, and row
            // 11 shows length 13 with the highlight.
            EXPECT_EQ(rows[row].first, row + 2) << "row " << row << " shows name " << row + 2;
            EXPECT_EQ(rows[row].second, row == 11) << "row " << row;
        }
    }
}

TEST_F(FilePickerTest, ShortListStopsOnItsLastName)
{
    const std::vector<std::string> five = namesByLength(5);
    std::vector<std::pair<int, bool>> rows;
    EXPECT_EQ(run(false, five,
                  [&](int frame) {
                      // Six steps for five names: four reach the last one and the other two must
                      // change nothing. They are queued on frames 1 to 11, so frame 13 sees the
                      // final state.
                      keys({ KEY_ARROW_DOWN, KEY_ARROW_DOWN, KEY_ARROW_DOWN, KEY_ARROW_DOWN,
                          KEY_ARROW_DOWN, KEY_ARROW_DOWN })(frame);
                      if (frame == 13) {
                          rows = listRows();
                          enqueueInputEvent(500);
                      }
                  }),
        0);
    EXPECT_EQ(std::string(mChosen), five[4]);
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[4], std::make_pair(5, true));
    EXPECT_EQ(rows[5], std::make_pair(0, false));

    // A click below the fifth row is on the fifth; Up and Home go back to the first.
    EXPECT_EQ(run(false, five,
                  [&](int frame) {
                      if (frame == 1) {
                          clickRow(9);
                      } else if (frame == 3) {
                          enqueueInputEvent(500);
                      }
                  }),
        0);
    EXPECT_EQ(std::string(mChosen), five[4]);
    EXPECT_EQ(run(false, five, keys({ KEY_END, KEY_ARROW_UP, 500 })), 0);
    EXPECT_EQ(std::string(mChosen), five[3]);
    EXPECT_EQ(run(false, five, keys({ KEY_END, KEY_HOME, 500 })), 0);
    EXPECT_EQ(std::string(mChosen), five[0]);
}

TEST_F(FilePickerTest, SavePickerTakesAClickedNameWithoutItsExtension)
{
    const std::vector<std::string> names = { "ABC.GCD", "HERO.GCD" };
    // Builds a frame callback that clicks one row at one frame, so that several clicks can be
    // combined in a test.
    auto click = [](int at, int row) {
        return [at, row](int frame) {
            if (frame == at) {
                clickRow(row);
            }
        };
    };

    // One click fills the field; done takes it.
    EXPECT_EQ(run(true, names,
                  [&](int frame) {
                      click(1, 0)(frame);
                      if (frame == 3) {
                          enqueueInputEvent(500);
                      }
                  }),
        0);
    EXPECT_EQ(std::string(mChosen), "ABC");

    // A second click on the same row chooses at once.
    EXPECT_EQ(run(true, names,
                  [&](int frame) {
                      // No done event follows here. If the second click did not choose, the Escape
                      // at frame 200 would turn the result into 1.
                      click(1, 0)(frame);
                      click(3, 0)(frame);
                  }),
        0);
    EXPECT_EQ(std::string(mChosen), "ABC");

    EXPECT_EQ(run(false, names,
                  [&](int frame) {
                      click(1, 1)(frame);
                      click(3, 1)(frame);
                  }),
        0);
    EXPECT_EQ(std::string(mChosen), "HERO.GCD") << "the load picker keeps the extension";
}

TEST_F(FilePickerTest, TypedNamesKeepToEightFileNameCharacters)
{
    struct Case {
        const char *name;
        const char *proposed;
        std::vector<int> keys;
        int result;
        const char *chosen;
    };

    // Code 13 and event 500 both accept the name, 501 and Escape cancel. In the third case "abc"
    // loses its c, takes a d and loses that too, so both keys delete the last character and "ab"
    // remains. The limit of eight is for typing; a proposed name may be longer, up to 12. Where
    // the result is 1, the proposed text comes back unchanged.
    const Case cases[] = {
        { "a ninth character", "", { 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 13 }, 0,
            "abcdefgh" },
        { "brace and characters no file name takes", "", { 'a', '{', '.', '*', ' ', 'b', 13 }, 0,
            "ab" },
        { "Backspace and Delete", "", { 'a', 'b', 'c', KEY_BACKSPACE, 'd', KEY_DELETE, 500 }, 0,
            "ab" },
        { "done with an empty field", "", { 500 }, 1, "" },
        { "a proposed name that starts with a dot", ".GCD", { 500 }, 1, ".GCD" },
        { "a proposed name keeps 12 characters", "LONGERNAME12345", { 500 }, 0, "LONGERNAME12" },
        { "a proposed name of 12 takes no more typing", "TWELVELETTER", { 'x', 500 }, 0,
            "TWELVELETTER" },
        { "cancel", "HERO", { 501 }, 1, "HERO" },
        { "Escape", "HERO", { KEY_ESCAPE }, 1, "HERO" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(true, { "ABC.GCD" }, keys(c.keys), c.proposed), c.result) << c.name;
        EXPECT_EQ(std::string(mChosen), c.chosen) << c.name;
        EXPECT_EQ(windowGetCount(), 1) << c.name << ": the picker is gone";
    }
}

TEST_F(FilePickerTest, FieldShowsItsTextAndABlinkingBlock)
{
    std::vector<unsigned char> block;
    run(true, {}, [&](int frame) {
        keys({ 'a', 'b' })(frame);
        // Both letters have been typed by frame 6, so the text stays the same for the 24 frames
        // sampled here.
        if (frame >= 6 && frame < 30) {
            Window *window = topWindow();
            EXPECT_EQ(runOf(window, 190, kName).first, 57);
            // "ab " is 18 pixels; the block is "_" less 4 wide and ends there.
            block.push_back(window->buffer[192 * window->width + 57 + 17]);
            // The text with its space covers columns 57 to 74 and the block the last two of them,
            // 73 and 74. Column 72 lies just left of it and must never be painted.
            EXPECT_EQ(window->buffer[192 * window->width + 57 + 15], kFill);
        } else if (frame == 30) {
            enqueueInputEvent(KEY_ESCAPE);
        }
    });
    ASSERT_EQ(block.size(), 24u);
    std::vector<int> changes;
    for (size_t index = 1; index < block.size(); index++) {
        EXPECT_TRUE(block[index] == kName || block[index] == kFill);
        if (block[index] != block[index - 1]) {
            changes.push_back((int)index);
        }
    }
    // A toggle every third frame gives 7 or 8 changes within the 23 comparisons. Only the
    // distances between changes are checked, since sampling may begin in the middle of a phase.
    ASSERT_GE(changes.size(), 6u);
    for (size_t index = 1; index < changes.size(); index++) {
        EXPECT_EQ(changes[index] - changes[index - 1], 3) << "one toggle every third frame";
    }
}

TEST_F(FilePickerTest, HeldArrowStepsOnceThenFasterAndFaster)
{
    std::vector<std::string> names;
    for (int index = 0; index < 40; index++) {
        names.push_back("F" + std::to_string(index) + ".GCD");
    }
    std::vector<uint32_t> times;
    int result = run(false, names, [&](int frame) {
        times.push_back(compat_timeGetTime());
        // Event 504 presses the down arrow and 503 releases it. No further event comes in between,
        // so each later step is due to the hold alone.
        if (frame == 1) {
            enqueueInputEvent(504);
        } else if (frame == 31) {
            enqueueInputEvent(503);
        } else if (frame == 33) {
            enqueueInputEvent(500);
        }
    });
    EXPECT_EQ(result, 0);
    // The press steps at once and polls again at once; its next 14 frames wait, the 15 after
    // them step each, and the release ends the hold.
    EXPECT_EQ(std::string(mChosen), "F16.GCD");

    // The last poll looked at is 30, which reads times[31].
    ASSERT_GE(times.size(), 32u);
    // Every frame costs the test clock the same few reads beyond its wait.
    const int overhead = (int)(times[3] - times[2]) - 41;
    EXPECT_GE(overhead, 0);
    EXPECT_LT(overhead, 10);
    for (int poll = 3; poll <= 15; poll++) {
        EXPECT_EQ((int)(times[poll + 1] - times[poll]), 41 + overhead) << "waiting poll " << poll;
    }
    // The delay is 1000 / (5 + step) without its fraction: the first step waits 1000 / 5 = 200 ms
    // and the last 1000 / 19 = 52 ms. The hold thus speeds up from 5 steps a second to 19.
    const int expected[] = { 200, 166, 142, 125, 111, 100, 90, 83, 76, 71, 66, 62, 58, 55, 52 };
    for (int step = 0; step < 15; step++) {
        int poll = 16 + step;
        EXPECT_NEAR((int)(times[poll + 1] - times[poll]), expected[step] + overhead, 1)
            << "stepping poll " << poll;
    }
}

TEST_F(FilePickerTest, ClickMemoryLastsThirtyTwoFrames)
{
    // The default of -1 matches no frame, so no key is sent unless a test asks for one.
    auto clicks = [](int first, int second, int between = -1) {
        return [=](int frame) {
            if (frame == first || frame == second) {
                clickRow(1);
            } else if (frame == between) {
                enqueueInputEvent(KEY_ARROW_DOWN);
            }
        };
    };
    const std::vector<std::string> names = namesByLength(3);
    EXPECT_EQ(run(false, names, clicks(1, 31)), 0) << "30 frames apart: a double click";
    EXPECT_EQ(std::string(mChosen), names[1]);
    // Two single clicks choose nothing, so the picker stays open until the Escape at frame 200 and
    // returns 1. The next case ends the same way, although its clicks are only 4 frames apart.
    EXPECT_EQ(run(false, names, clicks(1, 34)), 1) << "33 frames apart: two single clicks";
    EXPECT_EQ(run(false, names, clicks(1, 5, 3)), 1) << "a key between forgets the click";
}

TEST_F(FilePickerTest, EmptyListSelectsNothing)
{
    // Clicks and keys move nothing, and done cancels.
    std::vector<std::pair<int, bool>> rows;
    int result = run(false, {}, [&](int frame) {
        // Two clicks this close would choose a name if there were one.
        if (frame == 1 || frame == 3) {
            clickRow(0);
        } else if (frame == 5) {
            enqueueInputEvent(KEY_END);
        } else if (frame == 7) {
            enqueueInputEvent(KEY_ARROW_DOWN);
        } else if (frame == 9) {
            rows = listRows();
            enqueueInputEvent(500);
        }
    });
    EXPECT_EQ(result, 1);
    // Twelve rows without text and without a highlight: an empty list has no selected row either.
    const std::vector<std::pair<int, bool>> empty(12, { 0, false });
    EXPECT_EQ(rows, empty);
    EXPECT_EQ(std::string(mChosen), "");

    EXPECT_EQ(run(true, {}, keys({ KEY_END, 'h', 'i', 500 })), 0) << "typing still works";
    EXPECT_EQ(std::string(mChosen), "hi");
}

TEST_F(FilePickerTest, QuitRequestCancels)
{
    // The request stands before the picker opens. Were it ignored, the typed letter and done would
    // give 0, and the frame count shows that the end did not come from the Escape at frame 200.
    _game_user_wants_to_quit = 2;
    EXPECT_EQ(run(true, { "ABC.GCD" }, keys({ 'a', 500 })), 1);
    EXPECT_LT(shell_screen::gFrame, 5);
}

TEST_F(FilePickerTest, MissingPartsShowNothing)
{
    // A picker that gives up must put back the font that was current before the call, so the test
    // sets one to compare with.
    fontSetCurrent(102);
    writeDbox(false);
    for (bool save : { false, true }) {
        EXPECT_EQ(run(save, { "ABC.GCD" }, keys({ 500 })), -1);
        EXPECT_EQ(windowGetCount(), 1) << "no window stays";
        EXPECT_EQ(fontGetCurrent(), 102);
    }

    // Restored first, so that in the second round the missing backgrounds are the only reason to
    // fail.
    writeDbox(true);
    writePickerArt(false);
    for (bool save : { false, true }) {
        EXPECT_EQ(run(save, { "ABC.GCD" }, keys({ 500 })), -1);
        EXPECT_EQ(windowGetCount(), 1);
    }
}

TEST_F(FilePickerTest, LayoutOfBothPickers)
{
    for (bool save : { false, true }) {
        SCOPED_TRACE(save ? "save" : "load");
        int buttonY = save ? 214 : 187;
        run(save, namesByLength(3), [&](int frame) {
            if (frame != 1) {
                return;
            }
            Window *window = topWindow();
            EXPECT_EQ(window->rect.left, kPickerX);
            EXPECT_EQ(window->rect.top, kPickerY);
            std::vector<std::pair<int, int>> corners;
            for (Button *button = window->buttonListHead; button != nullptr;
                 button = button->next) {
                // Inserting at the front turns the order round, so the corners read from the tail
                // of the button list to its head.
                corners.insert(corners.begin(), { button->rect.left, button->rect.top });
            }
            EXPECT_EQ(corners,
                (std::vector<std::pair<int, int>>(
                    { { 58, buttonY }, { 163, buttonY }, { 36, 44 }, { 36, 56 }, { 55, 49 } })));
            EXPECT_EQ(runOf(window, 16, SHELL_LABEL_TEXT).first, 49) << "title";
            // The run spans both labels: DONE begins at column 79, and CANCEL begins at 182 and
            // ends at 182 + 36 - 1 = 217 with its six letters.
            EXPECT_EQ(runOf(window, save ? 213 : 187, SHELL_LABEL_TEXT),
                std::make_pair(79, 182 + 6 * 6 - 1))
                << "DONE and CANCEL";
            EXPECT_EQ(window->buffer[49 * window->width + 244], kFill) << "the list area";
            EXPECT_EQ(window->buffer[172 * window->width + 55], kFill);
            enqueueInputEvent(KEY_ESCAPE);
        });
    }
}

}  // namespace
