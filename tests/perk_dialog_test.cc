// The perk dialog, headless, over the editor in level-up mode: keys and clicks are fed to its
// lists one a frame, on the test clock.
#include "perk_dialog.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "character_editor.h"
#include "character_editor_folders_fixture.h"
#include "character_editor_parts.h"
#include "color.h"
#include "critter.h"
#include "debug_capture.h"
#include "font_manager.h"
#include "input.h"
#include "keyboard.h"
#include "mouse.h"
#include "perk.h"
#include "skill.h"
#include "stat.h"
#include "temp_dir.h"
#include "trait.h"
#include "window_manager.h"

namespace {

constexpr int kDialogX = 33;  // where the dialog stands on a 640 x 480 screen
constexpr int kDialogY = 91;
constexpr int kClick = 501;
constexpr int kDone = 500;
constexpr int kUpPressed = 572;
constexpr int kDownPressed = 573;
constexpr int kUpReleased = 574;
constexpr int kDownReleased = 575;

std::vector<int> availablePerks()
{
    int perks[PERK_COUNT];
    int count = perkGetAvailablePerks(gDude, perks);
    return std::vector<int>(perks, perks + count);
}

}  // namespace

class PerkDialogTest : public CharacterEditorFoldersFixture {
protected:
    void SetUp() override
    {
        CharacterEditorFoldersFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        for (int stat = 0; stat < PRIMARY_STAT_COUNT; stat++) {
            dudeData().baseStats[stat] = 8;
        }
        ASSERT_EQ(pcSetStat(PC_STAT_LEVEL, 12), 0);
        fontSetCurrent(101);
        mLineHeight = fontGetLineHeight();
    }

    // Leaves exactly these perks to take (the others at a rank past their maximum), and owes one.
    // Ranks raise skills, which may open further perks: repeat until none is left over.
    void offerOnly(const std::vector<int> &perks)
    {
        for (int round = 0; round < 10; round++) {
            for (int perk : availablePerks()) {
                if (std::find(perks.begin(), perks.end(), perk) == perks.end()) {
                    perkSetSeamRank(perk, 99);
                }
            }
        }
        ASSERT_EQ(availablePerks(), perks);
        gCharacterEditorLastLevel = pcGetStat(PC_STAT_LEVEL);
        gCharacterEditorHasFreePerk = true;
    }

    // The first count perks of those open now; more may open as the others get ranks.
    void offerCount(int count)
    {
        std::vector<int> perks = availablePerks();
        ASSERT_GE((int)perks.size(), count);
        perks.resize(count);
        offerOnly(perks);
    }

    // Runs the dialog: key(frame) gives each dialog frame's input (-1 none), after the frame's
    // state is recorded. afterClose runs at the editor's first frame once the dialog is gone.
    void runDialog(std::function<int(int frame)> key, std::function<void()> afterClose = {})
    {
        mStates.clear();
        mTimes.clear();
        mDialogFrames = 0;
        mClosed = false;
        open([&](int, bool inDialog) {
            if (inDialog) {
                mStates.push_back({ gPerkDialogTopLine, gPerkDialogCurrentLine });
                mTimes.push_back(getTicks());
                int code = key(mDialogFrames++);
                if (code != -1) {
                    enqueueInputEvent(code);
                }
                return;
            }
            if (!mClosed) {
                mClosed = true;
                // Cancelling the editor undoes all: what the dialog did is read here.
                mOwed = gCharacterEditorHasFreePerk;
                for (int perk = 0; perk < PERK_COUNT; perk++) {
                    mRanks[perk] = perkGetRank(gDude, perk);
                }
                if (afterClose) {
                    afterClose();
                }
            }
            enqueueInputEvent(KEY_ESCAPE);
        });
    }

    // The keys one a frame, then Escape until the dialog closes.
    void runKeys(const std::vector<int> &keys, std::function<void()> afterClose = {})
    {
        runDialog([keys](int frame) { return frame < (int)keys.size() ? keys[frame] : KEY_ESCAPE; },
            afterClose);
    }

    // A click on a list line: the mouse over it and the list's release code.
    int clickLine(int line)
    {
        _mouse_set_position(kDialogX + 100, kDialogY + 43 + line * (mLineHeight + 2) + 1);
        return kClick;
    }

    int entryOnLine(int line)
    {
        return gPerkDialogOptionList[gPerkDialogTopLine + line].value;
    }

    int mLineHeight = 0;
    std::vector<std::pair<int, int>> mStates;  // top and current line at each dialog frame
    std::vector<unsigned int> mTimes;
    int mDialogFrames = 0;
    bool mClosed = false;
    bool mOwed = false;  // a perk still owed once the dialog closed
    int mRanks[PERK_COUNT] = {};
};

// Every key of the list over lists of 5, 11 and 20 perks; each step's top and current line.
TEST_F(PerkDialogTest, Navigation)
{
    struct Step {
        int key;
        int top;
        int current;
    };

    struct Case {
        const char *name;
        int count;
        std::vector<Step> steps;
    };

    const Case cases[] = {
        { "5", 5,
            { { KEY_ARROW_DOWN, 0, 1 }, { KEY_END, 0, 4 }, { KEY_ARROW_DOWN, 0, 4 },
                { KEY_PAGE_UP, 0, 0 }, { KEY_ARROW_UP, 0, 0 }, { KEY_PAGE_DOWN, 0, 4 },
                { KEY_HOME, 0, 0 } } },
        { "11", 11,
            { { KEY_END, 0, 10 }, { KEY_ARROW_DOWN, 0, 10 }, { KEY_PAGE_UP, 0, 0 },
                { KEY_PAGE_DOWN, 0, 10 }, { KEY_ARROW_UP, 0, 9 } } },
        { "20", 20,
            { { KEY_ARROW_DOWN, 1, 0 }, { KEY_END, 9, 10 }, { KEY_ARROW_DOWN, 9, 10 },
                { KEY_PAGE_UP, 0, 8 }, { KEY_PAGE_DOWN, 9, 10 }, { KEY_HOME, 0, 0 },
                { KEY_PAGE_DOWN, 9, 2 }, { KEY_ARROW_UP, 8, 2 } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        perksReset();
        offerCount(c.count);
        std::vector<int> keys;
        for (const Step &step : c.steps) {
            keys.push_back(step.key);
        }
        runKeys(keys);
        ASSERT_GT(mStates.size(), c.steps.size());
        for (size_t index = 0; index < c.steps.size(); index++) {
            EXPECT_EQ(
                mStates[index + 1], std::make_pair(c.steps[index].top, c.steps[index].current))
                << "after step " << index;
        }
        EXPECT_TRUE(mOwed) << "Escape takes nothing";
    }
}

// A click below the last entry picks the last; a second click on the same line takes its perk,
// unless more than 700 ms went by without input in between.
TEST_F(PerkDialogTest, Clicks)
{
    offerCount(5);
    int taken = -1;
    runDialog([&](int frame) {
        switch (frame) {
            case 0:
            case 1:
                return -1;  // the first quiet frame starts the click memory's time
            case 2:
                return clickLine(8);
            case 3:
                EXPECT_EQ(gPerkDialogCurrentLine, 4);
                return clickLine(2);
            case 4:
            case 5:
                return -1;
            case 6:
                taken = entryOnLine(2);
                return clickLine(2);
            default:
                ADD_FAILURE() << "the double click did not take the perk";
                return (int)KEY_ESCAPE;
        }
    });
    EXPECT_EQ(mDialogFrames, 7);
    ASSERT_NE(taken, -1);
    EXPECT_FALSE(mOwed);
    EXPECT_EQ(mRanks[taken], 1);

    // The memory forgotten: the next click is a first one again.
    perksReset();
    offerCount(5);
    unsigned int clicked = 0;
    int secondClick = -1;
    runDialog([&](int frame) {
        if (frame < 2) {
            return -1;
        }
        if (frame == 2) {
            clicked = getTicks();
            return clickLine(1);
        }
        if (secondClick == -1) {
            if (getTicksSince(clicked) < 1500) {
                return -1;
            }
            secondClick = frame;
            return clickLine(1);
        }
        if (frame == secondClick + 1) {
            return clickLine(1);
        }
        return (int)KEY_ESCAPE;
    });
    EXPECT_EQ(mDialogFrames, secondClick + 2) << "the third click takes the perk";
    EXPECT_FALSE(mOwed);

    // A click past the eleventh line (the area is taller than eleven lines of a small font)
    // stays on the last line shown.
    perksReset();
    offerCount(20);
    runKeys({ KEY_ARROW_DOWN, clickLine(14) });
    ASSERT_GE(mStates.size(), 3u);
    EXPECT_EQ(mStates[2], std::make_pair(1, 10));
}

// A held arrow steps at once, then after 13 quiet frames every frame, 5 steps a second rising
// to 24; the release ends it.
TEST_F(PerkDialogTest, HeldArrow)
{
    offerCount(20);
    runDialog([](int frame) {
        if (frame == 0) {
            return kDownPressed;
        }
        if (frame == 40) {
            return kDownReleased;
        }
        return frame > 40 ? KEY_ESCAPE : -1;
    });
    ASSERT_GT(mStates.size(), 41u);
    // mStates[k] is the state at the k-th read; the repetition's frames read from index 1.
    std::vector<int> steps;
    for (size_t index = 1; index < 41; index++) {
        if (mStates[index] != mStates[index - 1]) {
            steps.push_back((int)index);
        }
    }
    std::vector<int> expected = { 1 };
    for (int index = 15; index <= 32; index++) {
        expected.push_back(index);  // the 19th step reaches the end of the list
    }
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(mStates[40], std::make_pair(9, 10));

    // Frame lengths: 41 ms while quiet, then 1000 / 5, 1000 / 6, ... down to 1000 / 24.
    auto length = [&](int frame) { return (int)(mTimes[frame + 1] - mTimes[frame]); };
    for (int frame = 1; frame < 14; frame++) {
        EXPECT_GE(length(frame), 41) << frame;
        EXPECT_LT(length(frame), 60) << frame;
    }
    for (int rate = 5; rate <= 24; rate++) {
        int frame = 14 + rate - 5;
        EXPECT_GE(length(frame), 1000 / rate) << rate;
        EXPECT_LT(length(frame), 1000 / rate + 20) << rate;
    }
    EXPECT_EQ(_repFtime, 24);

    // The game's quit request ends a held arrow too, and with it the dialog.
    runDialog([](int frame) {
        if (frame == 0) {
            return kUpPressed;
        }
        if (frame == 3) {
            _game_user_wants_to_quit = 2;
        }
        return -1;
    });
    _game_user_wants_to_quit = 0;
    EXPECT_EQ(mDialogFrames, 5) << "the arrow's last frame, then the list's";
    EXPECT_TRUE(mOwed);
}

// The screenshot key takes a picture, as it does in the editor, and leaves the dialog open.
TEST_F(PerkDialogTest, ScreenshotKey)
{
    offerCount(3);
    std::string shot = mDir.file("scr00000.bmp");
    remove(shot.c_str());
    runDialog([](int frame) { return frame == 0 ? KEY_F12 : KEY_ESCAPE; });
    EXPECT_TRUE(fileExists(shot));
    EXPECT_EQ(mDialogFrames, 2) << "the dialog was left by the Escape after it";
}

// Done and Cancel held down on their words: the pressed plates show the words as the plates at
// rest do, and the release on the word works the button.
TEST_F(PerkDialogTest, PressedPlatesKeepTheirWords)
{
    struct Case {
        const char *name;
        int dotX;  // in the dialog; dot and word stand on line 186
        int labelX;
        bool owed;  // after the release
    };

    const Case cases[] = {
        { "done", 48, 69, false },
        { "cancel", 153, 171, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        perksReset();
        offerCount(3);
        // The dot's pixels, then the word's.
        auto plate = [&c]() {
            Window *top = windowGetByZOrder(windowGetCount() - 1);
            std::pair<std::vector<unsigned char>, std::vector<unsigned char>> pixels;
            for (int y = 186; y < 186 + 10; y++) {
                unsigned char *row = top->buffer + y * top->width;
                pixels.first.insert(pixels.first.end(), row + c.dotX, row + c.dotX + 15);
                pixels.second.insert(pixels.second.end(), row + c.labelX, row + c.labelX + 30);
            }
            return pixels;
        };
        auto mouse = [&c](int buttons) {
            mouseShowCursor();
            _mouse_set_position(kDialogX + c.labelX + 8, kDialogY + 190);
            _mouse_simulate_input(0, 0, buttons);
            mouseHideCursor();
        };
        std::pair<std::vector<unsigned char>, std::vector<unsigned char>> atRest;
        std::pair<std::vector<unsigned char>, std::vector<unsigned char>> pressed;
        runDialog([&](int frame) {
            if (frame == 1) {
                atRest = plate();
            } else if (frame == 5) {
                pressed = plate();
            }
            if (frame >= 1 && frame <= 5) {
                mouse(frame < 4 ? 0 : MOUSE_BUTTON_LEFT);
            } else if (frame == 6) {
                mouse(0);
            } else if (frame > 8) {
                return (int)KEY_ESCAPE;
            }
            return -1;
        });
        unsigned char label = _colorTable[COLOR_LABEL];
        EXPECT_GT(std::count(atRest.second.begin(), atRest.second.end(), label), 20)
            << "the word at rest";
        EXPECT_NE(pressed.first, atRest.first) << "the dot pressed";
        EXPECT_EQ(pressed.second, atRest.second) << "the word pressed";
        EXPECT_EQ(mOwed, c.owed);
        EXPECT_LE(mDialogFrames, 9) << "the release worked the button";
    }
}

// The card sound: not for the first card, for each new card, not for the same card again.
TEST_F(PerkDialogTest, CardSound)
{
    offerCount(5);
    std::vector<int> sounds;
    runDialog([&](int frame) {
        if (frame == 0) {
            gFoldersHeard.clear();
        }
        sounds.push_back(soundsHeard("isdxxxx1"));
        const int keys[] = { KEY_ARROW_DOWN, KEY_HOME, KEY_HOME, KEY_END, KEY_END };
        return frame < 5 ? keys[frame] : KEY_ESCAPE;
    });
    ASSERT_GE(sounds.size(), 6u);
    sounds.resize(6);
    EXPECT_EQ(sounds, (std::vector<int> { 0, 1, 2, 2, 3, 3 }));
}

// Perk 51 newly taken asks for a fourth tag; the tagged skills are never offered.
TEST_F(PerkDialogTest, TagSkillChoice)
{
    int tags[4] = { SKILL_GUN, SKILL_SNEAK, 14, -1 };
    skillsSetTagged(tags, 4);
    for (bool accept : { true, false }) {
        SCOPED_TRACE(accept ? "chosen" : "cancelled");
        perksReset();
        skillsSetTagged(tags, 4);
        offerOnly({ 51 });
        std::vector<int> offered;
        int chosen = -1;
        int after[4] = { -1, -1, -1, -1 };
        runDialog(
            [&](int frame) {
                if (frame == 0) {
                    return KEY_RETURN;
                }
                if (frame == 1) {
                    for (int index = 0; index < gPerkDialogOptionCount; index++) {
                        offered.push_back(gPerkDialogOptionList[index].value);
                    }
                    return KEY_ARROW_DOWN;
                }
                if (frame == 2) {
                    chosen =
                        gPerkDialogOptionList[gPerkDialogTopLine + gPerkDialogCurrentLine].value;
                    return accept ? KEY_RETURN : KEY_ESCAPE;
                }
                return KEY_ESCAPE;
            },
            [&] { skillsGetTagged(after, 4); });
        EXPECT_EQ(offered.size(), (size_t)SKILL_COUNT - 3);
        for (int tag : { (int)SKILL_GUN, (int)SKILL_SNEAK, 14 }) {
            EXPECT_EQ(std::count(offered.begin(), offered.end(), tag), 0) << tag;
        }
        if (accept) {
            EXPECT_EQ(after[3], chosen);
            EXPECT_EQ(mRanks[51], 1);
            EXPECT_FALSE(mOwed);
        } else {
            EXPECT_EQ(after[3], -1);
            EXPECT_EQ(mRanks[51], 0) << "the perk is taken back";
            EXPECT_TRUE(mOwed) << "and stays owed";
        }
        EXPECT_EQ(after[0], SKILL_GUN);
    }
}

// Perk 52 newly taken: one of the player's traits to give up, then one to take.
TEST_F(PerkDialogTest, TraitSwap)
{
    struct Case {
        const char *name;
        int first;
        int second;
        int giveUp;  // -1: no list to give up from
        int take;    // -1: cancel in the list of traits to take
        int ownCount;
        int afterFirst;
        int afterSecond;
    };

    const Case cases[] = {
        { "3 and 9, 3 for 12", 3, 9, 3, 12, 2, 9, 12 },
        { "3 and 9, 9 for 12", 3, 9, 9, 12, 2, 3, 12 },
        { "3 alone", 3, -1, 3, 12, 1, 12, -1 },
        { "no trait", -1, -1, -1, 12, 0, 12, -1 },
        { "cancelled giving up", 3, 9, -2, -1, 2, 3, 9 },
        { "cancelled taking", 3, 9, 3, -1, 2, 3, 9 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        perksReset();
        traitsSetSelected(c.first, c.second);
        offerOnly({ 52 });
        std::vector<int> own;
        std::vector<int> offered;
        int firstSounds = -1;
        int after[2] = { -2, -2 };
        int stage = 0;  // 0 the perk list, 1 the traits to give up, 2 the traits to take
        auto entries = [](int count) {
            std::vector<int> values;
            for (int index = 0; index < count; index++) {
                values.push_back(gPerkDialogOptionList[index].value);
            }
            return values;
        };
        // Down to the entry, then Enter.
        auto choose = [](const std::vector<int> &list, int value) -> int {
            int entry = (int)(std::find(list.begin(), list.end(), value) - list.begin());
            return gPerkDialogTopLine + gPerkDialogCurrentLine < entry ? KEY_ARROW_DOWN
                                                                       : KEY_RETURN;
        };
        runDialog(
            [&](int) -> int {
                if (stage == 0) {
                    stage = c.ownCount > 0 ? 1 : 2;
                    gFoldersHeard.clear();
                    return KEY_RETURN;
                }
                if (stage == 1) {
                    if (own.empty()) {
                        own = entries(c.ownCount);
                    }
                    if (c.giveUp == -2) {
                        return KEY_ESCAPE;
                    }
                    int key = choose(own, c.giveUp);
                    if (key == KEY_RETURN) {
                        stage = 2;
                        gFoldersHeard.clear();
                    }
                    return key;
                }
                if (offered.empty()) {
                    offered = entries(TRAIT_COUNT - c.ownCount);
                    firstSounds = soundsHeard("isdxxxx1");
                }
                return c.take == -1 ? KEY_ESCAPE : choose(offered, c.take);
            },
            [&] { traitsGetSelected(&after[0], &after[1]); });
        EXPECT_EQ(after[0], c.afterFirst);
        EXPECT_EQ(after[1], c.afterSecond);
        std::vector<int> expectedOwn;
        for (int trait : { c.first, c.second }) {
            if (trait != -1) {
                expectedOwn.push_back(trait);
            }
        }
        std::sort(own.begin(), own.end());
        std::sort(expectedOwn.begin(), expectedOwn.end());
        EXPECT_EQ(own, expectedOwn);
        if (c.giveUp != -2) {
            EXPECT_EQ(offered.size(), (size_t)TRAIT_COUNT - c.ownCount);
            for (int trait : expectedOwn) {
                EXPECT_EQ(std::count(offered.begin(), offered.end(), trait), 0)
                    << "a trait held at the opening is never offered: " << trait;
            }
            // The card memory lives through both lists: the first card to take differs from
            // the last card given up, and so it sounds; straight in, nothing was shown before.
            EXPECT_EQ(firstSounds, c.ownCount > 0 ? 1 : 0);
        }
        bool taken = c.take != -1 && c.giveUp != -2;
        EXPECT_EQ(mRanks[52], taken ? 1 : 0);
        EXPECT_EQ(mOwed, !taken);
    }
    traitsSetSelected(-1, -1);
}

// Perk 28 gives 4 more maximum hit points and heals 4; perk 18 two skill points a rank; a
// second-choice perk ranked before the editor opened asks nothing more.
TEST_F(PerkDialogTest, ExtraEffects)
{
    offerOnly({ 28 });
    int bonus = critterGetBonusStat(gDude, STAT_MAXIMUM_HIT_POINTS);
    int hitPoints = critterGetHitPoints(gDude);
    int bonusAfter = 0;
    int hitPointsAfter = 0;
    runKeys({ KEY_RETURN }, [&] {
        bonusAfter = critterGetBonusStat(gDude, STAT_MAXIMUM_HIT_POINTS);
        hitPointsAfter = critterGetHitPoints(gDude);
    });
    EXPECT_EQ(bonusAfter, bonus + 4);
    EXPECT_EQ(hitPointsAfter, hitPoints + 4);

    for (int rank : { 0, 1 }) {
        SCOPED_TRACE(rank);
        perksReset();
        perkSetSeamRank(18, rank);
        offerOnly({ 18 });
        ASSERT_EQ(pcSetStat(PC_STAT_UNSPENT_SKILL_POINTS, 10), 0);
        int points = 0;
        runKeys({ KEY_RETURN }, [&] { points = pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS); });
        EXPECT_EQ(points, 12);
        EXPECT_EQ(mRanks[18], rank + 1);
    }

    // Perk 51 held from an earlier level: taking another perk ends the dialog at once.
    perksReset();
    perkSetSeamRank(51, 1);
    std::vector<int> others = availablePerks();
    ASSERT_FALSE(others.empty());
    offerOnly({ others[0] });
    runKeys({ KEY_RETURN, KEY_ESCAPE });
    EXPECT_EQ(mDialogFrames, 1);
    EXPECT_FALSE(mOwed);
    EXPECT_EQ(mRanks[others[0]], 1);
}

// A perk refused when taken: logged, nothing taken, still owed.
TEST_F(PerkDialogTest, RefusedPerk)
{
    offerCount(3);
    int refused = -1;
    DebugCapture capture;
    runDialog([&](int frame) {
        if (frame == 0) {
            refused = entryOnLine(0);
            perkSetSeamRank(refused, 99);  // past its maximum now
            return KEY_RETURN;
        }
        return KEY_ESCAPE;
    });
    EXPECT_EQ(mDialogFrames, 1);
    EXPECT_TRUE(capture.text().find("Unable to add perk!") != std::string::npos);
    EXPECT_TRUE(mOwed);
}

// No perk to take: nothing to show, move to or accept, and nothing read past the list.
TEST_F(PerkDialogTest, EmptyList)
{
    offerOnly({});
    const std::vector<int> keys = { KEY_ARROW_DOWN, KEY_END, KEY_PAGE_DOWN, KEY_PAGE_UP,
        KEY_ARROW_UP, KEY_HOME, clickLine(3), clickLine(3), kUpPressed, kUpReleased, kDownPressed,
        kDownReleased, KEY_RETURN };
    runKeys(keys);
    EXPECT_EQ(mDialogFrames, (int)keys.size());
    for (const auto &state : mStates) {
        EXPECT_EQ(state, std::make_pair(0, 0));
    }
    EXPECT_TRUE(mOwed);
    for (int perk = 0; perk < PERK_COUNT; perk++) {
        EXPECT_EQ(mRanks[perk], perkGetRank(gDude, perk)) << perk;
    }

    runKeys({ kDone });
    EXPECT_EQ(mDialogFrames, 1);
    EXPECT_TRUE(mOwed);
}
