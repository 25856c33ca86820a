// The character editor's options over the generated content, headless on the test clock: the
// creation-mode menu with its pickers saving, loading, printing and erasing through a patches
// folder, and level-up mode's print.
#include <algorithm>
#include <functional>
#include <map>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "art.h"
#include "character_editor.h"
#include "character_editor_folders_fixture.h"
#include "color.h"
#include "compat.h"
#include "critter.h"
#include "db.h"
#include "font_manager.h"
#include "game.h"
#include "input.h"
#include "interface_font.h"
#include "keyboard.h"
#include "message.h"
#include "object.h"
#include "perk.h"
#include "proto.h"
#include "skill.h"
#include "stat.h"
#include "temp_dir.h"
#include "trait.h"
#include "window_manager.h"
#include "window_manager_fixture.h"

namespace {

constexpr int kMenuWidth = 170;  // the options plate the game's options menu shares
constexpr int kPickerWidth = 280;

// The keys that clear the save picker's proposed name and type text.
std::vector<int> typed(const std::string &text)
{
    // Twelve backspaces go out whatever the length of the proposed name, so the text always takes
    // 12 frames plus its own length. The frame numbers in the tests below rest on that: after 'O'
    // and 'S', "hero" puts Return on frame 2 + 12 + 4 = 18, and its effect is looked at on frame
    // 19. A change to this count moves those frames too.
    std::vector<int> codes(12, KEY_BACKSPACE);
    for (char c : text) {
        // The cast keeps a character above 127 from turning negative where char is signed; a byte
        // of 0xFF would otherwise become -1, which play takes for "no key".
        codes.push_back((unsigned char)c);
    }
    return codes;
}

// Joins key sequences for play. A bare braced list cannot be an operand of +, which is why the
// tests spell out std::vector<int> around their first and last keys. The left side is taken by
// value, so it can be extended and returned without touching the caller's.
std::vector<int> operator+(std::vector<int> a, const std::vector<int> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Reads the text from the same editor.msg the editor uses, so the expected titles and labels
// follow the generated content instead of being written out here. The list is loaded anew for each
// call, and the text is copied into a string before the list is freed.
std::string message(int number)
{
    MessageList list;
    EXPECT_TRUE(messageListInit(&list));
    std::string path = std::string(gMessagePathPrefix) + "editor.msg";
    EXPECT_TRUE(messageListLoad(&list, path.c_str()));
    MessageListItem item;
    std::string text = getmsg(&list, &item, number);
    messageListFree(&list);
    return text;
}

}  // namespace

// Drives the options through the editor's real loops while a probe stands in for the message
// boxes: play feeds the keys, topWidth tells which window is in front, and gEditorBoxes keeps what
// the boxes would have said. The probe's answer must be set before play runs, since the boxes come
// up inside it.
class CharacterEditorOptionsTest : public CharacterEditorFoldersFixture {
protected:
    void SetUp() override
    {
        // Files are written into the patches folder, the first of the search path.
        mkdir(mDir.file("patches").c_str(), 0755);
        CharacterEditorFoldersFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // asked about here before going on with a half-made fixture.
        if (HasFatalFailure()) {
            return;
        }
        // The record and the answer are globals that outlive a test. Each test starts with no
        // boxes noted and with 1, the yes that lets an overwrite or an erase go ahead.
        gEditorBoxes.clear();
        gEditorBoxAnswer = 1;
        characterEditorSetDialogProbe(editorBoxProbe);
    }

    // Opens the editor and queues codes one a frame (-1 queues nothing), then Escape; look
    // runs on every frame first, whichever loop polls.
    int play(
        bool creation, const std::vector<int> &codes, std::function<void(int frame)> look = nullptr)
    {
        gFoldersFrame = 0;
        // The hook holds codes and look by reference, which is sound because it is cleared before
        // play returns. As look runs before the frame's key is queued, a check on frame n sees the
        // effect of the keys up to n - 1.
        gFoldersAct = [&](int frame, bool) {
            if (look) {
                look(frame);
            }
            if (frame < (int)codes.size()) {
                if (codes[frame] != -1) {
                    enqueueInputEvent(codes[frame]);
                }
            } else if (frame == (int)codes.size()) {
                enqueueInputEvent(KEY_ESCAPE);
            }
        };
        int rc = characterEditorShow(creation);
        gFoldersAct = nullptr;
        // Drops keys that no loop took, so that a second play in the same test does not begin with
        // them.
        inputEventQueueReset();
        return rc;
    }

    std::string patches(const std::string &name)
    {
        return mDir.file("patches/" + name);
    }

    // Names the front window by its width: 170 is the menu, 280 a picker and 640 the editor
    // itself. This works as long as the three widths differ; -1 means there is no window.
    static int topWidth()
    {
        Window *window = windowGetByZOrder(windowGetCount() - 1);
        return window != nullptr ? window->width : -1;
    }

    // A character file of Vera: strength 9, two tags and one trait; and a truncated copy.
    void writeCharacterFiles()
    {
        ASSERT_EQ(dudeSetName("Vera"), 0);
        ASSERT_EQ(critterSetBaseStat(gDude, STAT_STRENGTH, 9), 0);
        int tags[4] = { 3, 8, -1, -1 };
        skillsSetTagged(tags, 4);
        traitsSetSelected(2, -1);
        // Saved with the character as 0, which differs from the 5 points an erased character has,
        // so the load test can tell that the number came from the file.
        gCharacterEditorRemainingCharacterPoints = 0;
        ASSERT_EQ(gcdSave("patches/VERA.GCD"), 0);
        std::vector<unsigned char> bytes = readFileBytes(patches("VERA.GCD"));
        ASSERT_GT(bytes.size(), 100u);
        // Cutting 30 bytes off the end leaves the start of the file intact, so the file can be
        // opened and listed like a good one and the load fails for want of its last bytes. By name
        // BROKEN.GCD comes before VERA.GCD, so Home picks the bad file and End the good one.
        bytes.resize(bytes.size() - 30);
        mDir.write("patches/BROKEN.GCD", bytes);

        // Saving needed Vera to be the live player. She is wiped here and replaced by Ada, so that
        // finding Vera later can only mean that the file was loaded.
        _ResetPlayer();
        ASSERT_EQ(dudeSetName("Ada"), 0);
        characterEditorInit();
    }

    // The titles in the order the boxes came up, so one comparison checks the texts, their number
    // and their sequence.
    std::vector<std::string> titles() const
    {
        std::vector<std::string> result;
        for (const EditorBox &box : gEditorBoxes) {
            result.push_back(box.title);
        }
        return result;
    }
};

TEST_F(CharacterEditorOptionsTest, SavingHeroWritesHeroGcd)
{
    std::vector<int> widths;
    // 'O' goes out on frame 0 and 'S' on frame 1, so the menu is in front at frame 1 and the
    // picker at frame 3. Return is frame 18; by frame 19 both have closed and the editor is in
    // front again.
    play(true, std::vector<int> { 'O', 'S' } + typed("hero") + std::vector<int> { KEY_RETURN, -1 },
        [&](int frame) {
            if (frame == 1 || frame == 3) {
                widths.push_back(topWidth());
            }
            if (frame == 19) {
                widths.push_back(topWidth());
            }
        });
    EXPECT_EQ(widths, (std::vector<int> { kMenuWidth, kPickerWidth, 640 }))
        << "menu, save picker, and the editor after the save";
    // The box shows the name in upper case, while the file on disk keeps the case that was typed,
    // hence hero.GCD below.
    ASSERT_EQ(titles(), std::vector<std::string> { "HERO.GCD" + message(607) });
    EXPECT_EQ(gEditorBoxes[0].flags, 1);

    // The file holds the character, read back under its upper-cased name.
    std::vector<unsigned char> bytes = readFileBytes(patches("hero.GCD"));
    EXPECT_EQ(bytes.size(), 432u) << "the typed name with its extension";
    ASSERT_EQ(dudeSetName("Other"), 0);
    ASSERT_EQ(gcdLoad("patches/HERO.GCD"), 0);
    EXPECT_STREQ(critterGetName(gDude), "Ada");
}

TEST_F(CharacterEditorOptionsTest, NoToOverwriteKeepsTheFileAndTheMenu)
{
    const std::vector<unsigned char> old = { 'o', 'l', 'd' };
    mDir.write("patches/HERO.GCD", old);
    gEditorBoxAnswer = 0;
    int widthAfter = -1;
    // Since a refusal leaves the menu open, the keys hold an Escape of their own for it on frame
    // 20; the one play adds on frame 21 then closes the editor.
    play(true,
        std::vector<int> { 'O', 'S' } + typed("hero")
            + std::vector<int> { KEY_RETURN, -1, KEY_ESCAPE },
        [&](int frame) {
            if (frame == 19) {
                widthAfter = topWidth();
            }
        });
    ASSERT_EQ(gEditorBoxes.size(), 1u);
    EXPECT_EQ(gEditorBoxes[0].title, "HERO.GCD " + message(609));
    EXPECT_EQ(gEditorBoxes[0].body, std::vector<std::string> { message(610) });
    EXPECT_EQ(gEditorBoxes[0].flags, 0x10);
    EXPECT_EQ(readFileBytes(patches("HERO.GCD")), old);
    EXPECT_EQ(widthAfter, kMenuWidth) << "the menu stays open";

    // Yes writes over it.
    gEditorBoxes.clear();
    gEditorBoxAnswer = 1;
    play(true, std::vector<int> { 'O', 'S' } + typed("hero") + std::vector<int> { KEY_RETURN });
    EXPECT_EQ(titles(),
        (std::vector<std::string> { "HERO.GCD " + message(609), "HERO.GCD" + message(607) }));
    // The existing HERO.GCD is the file that grew from 3 bytes to 432, so the typed "hero" was
    // matched to it regardless of case.
    EXPECT_EQ(readFileBytes(patches("HERO.GCD")).size(), 432u);
}

TEST_F(CharacterEditorOptionsTest, LoadPickedFromTheListTakesTheCharacter)
{
    writeCharacterFiles();
    // A perk and a bonus that Vera's file should not leave standing: the load has to bring both
    // back to 0.
    perkSetSeamRank(5, 1);
    critterSetBonusStat(gDude, STAT_AGILITY, 2);

    // Set inside the frame check and tested at the end; without it, a run that stopped before
    // frame 6 would pass with nothing compared.
    bool checked = false;
    // BROKEN.GCD and VERA.GCD: End picks the second, as the list names it.
    play(true, { 'O', 'L', KEY_END, 500, -1, -1 }, [&](int frame) {
        if (frame == 6) {
            checked = true;
            EXPECT_EQ(topWidth(), 640) << "the menu closed";
            EXPECT_STREQ(critterGetName(gDude), "Vera");
            EXPECT_EQ(critterGetBaseStat(gDude, STAT_STRENGTH), 9);
            EXPECT_EQ(gCharacterEditorTempTaggedSkills[0], 3);
            EXPECT_EQ(gCharacterEditorTempTaggedSkills[1], 8);
            EXPECT_EQ(gCharacterEditorTaggedSkillCount, 1) << "two empty slots, less one";
            EXPECT_EQ(gCharacterEditorTempTraits[0], 2);
            // Traits 2 and -1 leave one empty slot, and here the count is that number itself,
            // without the one taken off for skills.
            EXPECT_EQ(gCharacterEditorTempTraitCount, 1);
            EXPECT_EQ(critterGetBonusStat(gDude, STAT_AGILITY), 0);
            EXPECT_EQ(perkGetRank(gDude, 5), 0);
            EXPECT_EQ(gCharacterEditorRemainingCharacterPoints, 0);
            EXPECT_EQ(critterGetHitPoints(gDude), critterGetStat(gDude, STAT_MAXIMUM_HIT_POINTS));
        }
    });
    EXPECT_TRUE(checked);
    EXPECT_TRUE(gEditorBoxes.empty());
}

TEST_F(CharacterEditorOptionsTest, FailedLoadPutsBackThePlayerOfJustBefore)
{
    writeCharacterFiles();
    CritterProtoData before {};
    int hitPoints = 0;
    bool checked = false;
    play(true, { -1, 'O', 'L', KEY_HOME, 500, -1, -1, KEY_ESCAPE }, [&](int frame) {
        if (frame == 0) {
            // Spent since the editor opened: the opening backup does not hold these.
            ASSERT_EQ(critterSetBaseStat(gDude, STAT_STRENGTH, 7), 0);
            ASSERT_EQ(dudeSetName("Mira"), 0);
            // Every value set here differs from Vera's and from a fresh character's, for example 3
            // points against 0 and 5, so a partial load or a plain reset cannot pass for a
            // restore.
            gCharacterEditorRemainingCharacterPoints = 3;
            gCharacterEditorTempTaggedSkills[0] = 4;
            gCharacterEditorTempTaggedSkills[1] = 11;
            gCharacterEditorTaggedSkillCount = 1;
            gCharacterEditorTempTraits[0] = 6;
            gCharacterEditorTempTraitCount = 1;
            perkSetSeamRank(5, 1);
            critterUpdateDerivedStats(gDude);
            // A successful load leaves hit points at their maximum. Being 4 short shows that the
            // earlier number was put back rather than the player healed. The derived stats are
            // worked out first, so the loss is taken from the current maximum.
            critterAdjustHitPoints(gDude, -4);
            // Copied last, once all the changes are in, as it is compared byte for byte after the
            // failed load on frame 4.
            before = dudeData();
            hitPoints = critterGetHitPoints(gDude);
        } else if (frame == 7) {
            checked = true;
            EXPECT_EQ(memcmp(&dudeData(), &before, sizeof(before)), 0);
            EXPECT_STREQ(critterGetName(gDude), "Mira");
            EXPECT_EQ(critterGetHitPoints(gDude), hitPoints);
            EXPECT_EQ(gCharacterEditorRemainingCharacterPoints, 3);
            EXPECT_EQ(gCharacterEditorTempTaggedSkills[0], 4);
            EXPECT_EQ(gCharacterEditorTempTaggedSkills[1], 11);
            EXPECT_EQ(gCharacterEditorTaggedSkillCount, 1);
            EXPECT_EQ(gCharacterEditorTempTraits[0], 6);
            EXPECT_EQ(gCharacterEditorTempTraitCount, 1);
            EXPECT_EQ(perkGetRank(gDude, 5), 1);
            EXPECT_EQ(topWidth(), kMenuWidth) << "the menu stays open";
        }
    });
    EXPECT_TRUE(checked);
    EXPECT_EQ(titles(), std::vector<std::string> { message(612) + "BROKEN.GCD!" });
    EXPECT_EQ(gEditorBoxes[0].flags, 0);
}

TEST_F(CharacterEditorOptionsTest, LoadWithoutItsPickerFreesTheMenu)
{
    // Without this message file the load picker cannot open. The copy removed is the one in the
    // test's own folder.
    remove(mDir.file("content/text/english/game/DBOX.MSG").c_str());
    int windows = -1;
    int after = -1;
    play(true, { -1, 'O', 'L', -1 }, [&](int frame) {
        // Counted before 'O' opens the menu, so an equal count on frame 3, after 'L', shows that
        // the menu went away along with the failed picker.
        if (frame == 0) {
            windows = windowGetCount();
        } else if (frame == 3) {
            after = windowGetCount();
        }
    });
    EXPECT_EQ(after, windows) << "no menu window stays";
}

TEST_F(CharacterEditorOptionsTest, EraseAskedAndAnswered)
{
    for (int answer : { 0, 1 }) {
        SCOPED_TRACE(answer);
        gEditorBoxes.clear();
        gEditorBoxAnswer = answer;
        int strength = -1;
        int points = -1;
        play(true, { -1, 'O', 'E', -1, KEY_ESCAPE }, [&](int frame) {
            // Set again in each round, so the erase always starts from strength 8 and 2 points: no
            // keeps them, yes gives the fresh 5 and 5.
            if (frame == 0) {
                ASSERT_EQ(critterSetBaseStat(gDude, STAT_STRENGTH, 8), 0);
                gCharacterEditorRemainingCharacterPoints = 2;
            } else if (frame == 3) {
                strength = critterGetBaseStat(gDude, STAT_STRENGTH);
                points = gCharacterEditorRemainingCharacterPoints;
                EXPECT_EQ(topWidth(), kMenuWidth) << "the menu stays open";
            }
        });
        ASSERT_EQ(gEditorBoxes.size(), 1u);
        EXPECT_EQ(gEditorBoxes[0].body, (std::vector<std::string> { message(605), message(606) }));
        EXPECT_EQ(gEditorBoxes[0].flags, 0x10);
        if (answer == 0) {
            EXPECT_EQ(strength, 8);
            EXPECT_EQ(points, 2);
        } else {
            EXPECT_EQ(strength, 5);
            EXPECT_EQ(points, 5);
        }
    }
}

TEST_F(CharacterEditorOptionsTest, MenuClosingKeys)
{
    struct Case {
        int key;
        bool click;
    };

    const Case cases[] = { { KEY_RETURN, true }, { 'd', true }, { 'D', true },
        { KEY_ESCAPE, false }, { 504, false } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        gFoldersHeard.clear();
        int width = -1;
        play(true, { 'O', c.key, -1 }, [&](int frame) {
            if (frame == 2) {
                width = topWidth();
            }
        });
        EXPECT_EQ(width, 640);
        // Counts over the whole run, the opening 'O' and the closing Escape included, so exactly
        // one click means that the key under test made it.
        int clicks = soundsHeard("ib1p1xx1");
        EXPECT_EQ(clicks, c.click ? 1 : 0);
    }
}

TEST_F(CharacterEditorOptionsTest, PrintingFromTheMenu)
{
    // In creation mode a good print is confirmed by a box, unlike the level-up print tested next.
    play(true, std::vector<int> { 'O', 'P' } + typed("sheet") + std::vector<int> { KEY_RETURN });
    EXPECT_EQ(titles(), std::vector<std::string> { "SHEET.TXT" + message(607) });
    EXPECT_GT(readFileBytes(patches("sheet.TXT")).size(), 500u);
}

TEST_F(CharacterEditorOptionsTest, LevelUpModeOnlyPrints)
{
    std::vector<int> widths;
    // 'P' opens the picker directly. One key, 12 backspaces and 5 letters put Return on frame 18
    // again, so frame 19 shows the editor.
    play(false, std::vector<int> { 'P' } + typed("sheet") + std::vector<int> { KEY_RETURN, -1 },
        [&](int frame) {
            if (frame == 1 || frame == 19) {
                widths.push_back(topWidth());
            }
        });
    EXPECT_EQ(widths, (std::vector<int> { kPickerWidth, 640 })) << "the picker, no menu";
    EXPECT_TRUE(gEditorBoxes.empty()) << "a good print shows no box";
    std::vector<unsigned char> sheet = readFileBytes(patches("sheet.TXT"));
    EXPECT_NE(std::string(sheet.begin(), sheet.end()).find("Ada"), std::string::npos);

    // An existing file asks first; no prints nothing.
    const std::vector<unsigned char> old = { 'o', 'l', 'd' };
    mDir.write("patches/SHEET.TXT", old);
    gEditorBoxAnswer = 0;
    play(false, std::vector<int> { 'P' } + typed("sheet") + std::vector<int> { KEY_RETURN });
    EXPECT_EQ(titles(), std::vector<std::string> { "SHEET.TXT " + message(609) });
    EXPECT_EQ(readFileBytes(patches("SHEET.TXT")), old);
}

// Each button of the menu shows its label from row 7 of the button's picture, centred across.
TEST_F(CharacterEditorOptionsTest, MenuButtonsCarryTheirLabelsFromRowSeven)
{
    std::vector<unsigned char> shown;
    int width = 0;
    play(true, { 'o', -1, -1 }, [&](int) {
        Window *menu = windowGetByZOrder(windowGetCount() - 1);
        // Keeps the first picture of the menu, recognised by its width. The pixels are copied
        // because the window is gone by the time they are compared.
        if (shown.empty() && menu != nullptr && menu->width == kMenuWidth) {
            shown.assign(menu->buffer, menu->buffer + menu->width * menu->height);
            width = menu->width;
        }
    });
    ASSERT_FALSE(shown.empty()) << "the menu opened";

    FrmImage up;
    ASSERT_TRUE(up.lock(buildFid(OBJ_TYPE_INTERFACE, 221, 0, 0, 0)));
    int buttonWidth = up.getWidth();
    int buttonHeight = up.getHeight();
    int font = fontGetCurrent();
    // Must be set before both the measuring and the drawing below, or the labels would be centred
    // for another font's widths.
    fontSetCurrent(103);
    for (int index = 0; index < 5; index++) {
        SCOPED_TRACE(index);
        std::string label = message(600 + index);
        std::vector<unsigned char> expected(
            up.getData(), up.getData() + buttonWidth * buttonHeight);
        // A label 50 pixels wide on a 120-pixel button would start at 35 and have 85 left to draw
        // in. One wider than the button starts at 0 and is clipped at the right edge.
        int x = std::max(0, (buttonWidth - fontGetStringWidth(label.c_str())) / 2);
        fontDrawText(expected.data() + 7 * buttonWidth + x, label.c_str(), buttonWidth - x,
            buttonWidth, _colorTable[0x4A23]);
        // Buttons are stacked from row 17 with 3 rows between them, so index 2 starts at 17 + 2 *
        // (height + 3); all have their left edge at column 13.
        int top = 17 + index * (buttonHeight + 3);
        int differing = 0;
        for (int row = 0; row < buttonHeight; row++) {
            for (int column = 0; column < buttonWidth; column++) {
                unsigned char pixel = expected[row * buttonWidth + column];
                // Pixels of colour 0 in the expected picture are skipped, since the menu's plate
                // may show through there.
                if (pixel != 0 && shown[(top + row) * width + 13 + column] != pixel) {
                    differing++;
                }
            }
        }
        EXPECT_EQ(differing, 0);
    }
    // The current font is global, so the earlier one is put back for whatever runs next.
    fontSetCurrent(font);
}
