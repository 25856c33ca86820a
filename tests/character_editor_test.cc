// The character editor over the generated content, headless: the save record, the player's
// backup and restore, the level-up bookkeeping, the window's buttons, the loop driven by queued
// codes and keys on the test clock, and the drawing helpers.
#include "character_editor.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "art.h"
#include "button.h"
#include "cache.h"
#include "character_editor_fixture.h"
#include "character_editor_folders.h"
#include "compat.h"
#include "critter.h"
#include "cycle.h"
#include "db.h"
#include "debug_capture.h"
#include "font_manager.h"
#include "frm_writer.h"
#include "game.h"
#include "input.h"
#include "interface_font.h"
#include "keyboard.h"
#include "lzss.h"
#include "map.h"
#include "mouse.h"
#include "object.h"
#include "perk.h"
#include "perk_dialog.h"
#include "proto.h"
#include "shell_screen_fixture.h"
#include "skill.h"
#include "stat.h"
#include "temp_dir.h"
#include "trait.h"
#include "window_manager.h"
#include "window_manager_fixture.h"
#include "word_wrap.h"

namespace {

// Skill buttons send this number plus the skill's index. With the 18 skills counted below, the
// codes run from 536 to 553, so EDITOR_TAG_FIRST + 9 (545) toggles the tag of skill 9.
constexpr int EDITOR_TAG_FIRST = 536;

// Reads with plain stdio, not through the game's own file layer, so the tests see the bytes as
// they lie on disk. A file that cannot be opened gives the same empty vector as a file without
// content; a caller that cares has to compare the content.
std::vector<unsigned char> readFile(const std::string &path)
{
    std::vector<unsigned char> bytes;
    FILE *file = fopen(path.c_str(), "rb");
    if (file != nullptr) {
        // An int, not a char: fgetc returns EOF outside the range of a byte, so a stored 0xFF must
        // stay distinct from it or the reading would stop early.
        int c;
        while ((c = fgetc(file)) != EOF) {
            bytes.push_back((unsigned char)c);
        }
        fclose(file);
    }
    return bytes;
}

TEST(CharacterEditorTest, ResetMakesANewCharacter)
{
    // Both globals start from values the reset does not produce, so the checks pass only if the
    // reset really writes them.
    gCharacterEditorRemainingCharacterPoints = 0;
    gCharacterEditorLastLevel = 7;
    characterEditorReset();
    EXPECT_EQ(gCharacterEditorRemainingCharacterPoints, 5);
    EXPECT_EQ(gCharacterEditorLastLevel, 1);
}

// The rule these rows fix: the name is cut at its first dot, or taken whole if it has none, then a
// dot and the extension follow. An empty extension still leaves the dot, and a name that starts
// with one keeps nothing before it. The function returns the buffer it was given.
TEST(CharacterEditorTest, StrmfeReplacesTheExtension)
{
    struct Case {
        const char *name;
        const char *ext;
        const char *expected;
    };

    const Case cases[] = {
        { "ARROYO.MAP", "SAV", "ARROYO.SAV" },
        { "ARROYO", "SAV", "ARROYO.SAV" },
        { "a.b.c", "x", "a.x" },  // from the first '.'
        { ".hidden", "x", ".x" },
        { "", "x", ".x" },
        { "name.", "", "name." },
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[32];
        EXPECT_EQ(_strmfe(buffer, c.name, c.ext), buffer);
        EXPECT_STREQ(buffer, c.expected);
    }

    // In place, as the saving code uses it.
    char path[32] = "MAPS.MAP";
    // Source and destination are the same array here, so the function must cope with overwriting
    // the name it is reading.
    EXPECT_STREQ(_strmfe(path, path, "GAM"), "MAPS.GAM");
}

TEST(CharacterEditorTest, DosCharactersOfTypedFileNames)
{
    // The cast keeps each character in 0 to 255 when it becomes the int argument, whatever the
    // signedness of char.
    for (char c : std::string("#@!$`'~^&()-_=[]{}")) {
        EXPECT_TRUE(_isdoschar((unsigned char)c)) << c;
    }
    for (char c : std::string("azAZ09mQ5")) {
        EXPECT_TRUE(_isdoschar((unsigned char)c)) << c;
    }
    // The last three values lie outside a byte. They must be refused as they are, not cut to one
    // first: 256 would turn into 0 and 1000 into 232.
    for (int c : std::initializer_list<int> { 0, ' ', '.', '/', '\\', ':', '*', '?', '"', '<', '>',
             '|', '%', '+', ',', ';', -1, 256, 1000 }) {
        EXPECT_FALSE(_isdoschar(c)) << c;
    }
}

// A comma goes before each group of three digits counted from the right, so 999 has none and
// 1234567 has two. A negative value gives an empty text instead of a number with a sign.
TEST(CharacterEditorTest, NumbersWithThousandsSeparators)
{
    const std::pair<int, const char *> cases[] = { { 0, "0" }, { 999, "999" }, { 1000, "1,000" },
        { 1500, "1,500" }, { 1234567, "1,234,567" }, { 2147483647, "2,147,483,647" }, { -1, "" } };
    for (const auto &[value, expected] : cases) {
        // The longest result, for 2147483647, takes 10 digits, 3 commas and the terminator: 14 of
        // the 16 bytes.
        char buffer[16];
        EXPECT_STREQ(_itostndn(value, buffer), expected) << value;
    }
}

// Saves and loads the editor's record through the game's file functions, in a temporary directory
// made current because the record is opened by its bare name. The record lives in globals, so the
// editor is initialised before each test and again after it; otherwise a level or an owed perk
// would leak into the next one.
class CharacterEditorRecordTest : public testing::Test {
protected:
    void SetUp() override
    {
        mChdir = std::make_unique<ScopedChdir>(mDir.path());
        characterEditorInit();
    }

    void TearDown() override
    {
        characterEditorInit();
        // The working directory is given up here, while mDir still exists.
        mChdir.reset();
    }

    // Returns the raw bytes of a record just written, so a test can check the layout without
    // relying on the loader. The stream is closed before the reading, so that nothing is left in a
    // buffer.
    std::vector<unsigned char> save()
    {
        XFile *stream = fileOpen("editor.sav", "wb");
        EXPECT_NE(stream, nullptr);
        EXPECT_EQ(characterEditorSave(stream), 0);
        fileClose(stream);
        return readFile(mDir.file("editor.sav"));
    }

    // Puts the given bytes on disk and hands back the loader's own result. The stream is closed
    // whether the loader accepted the record or not.
    int load(const std::vector<unsigned char> &bytes)
    {
        mDir.write("editor.sav", bytes);
        XFile *stream = fileOpen("editor.sav", "rb");
        EXPECT_NE(stream, nullptr);
        int rc = characterEditorLoad(stream);
        fileClose(stream);
        return rc;
    }

    TempDir mDir;
    std::unique_ptr<ScopedChdir> mChdir;
};

// The record is five bytes: the last level as a four-byte integer, highest byte first, then one
// byte for the owed perk. A fresh game gives level 1 and no perk.
TEST_F(CharacterEditorRecordTest, FreshGameRoundTripAndShortRecords)
{
    EXPECT_EQ(save(), (std::vector<unsigned char> { 0, 0, 0, 1, 0 }));

    // 0x63 is 99, the highest level the loader takes: the record with 100 is among the refused
    // ones below.
    gCharacterEditorLastLevel = 0x63;
    gCharacterEditorHasFreePerk = true;
    std::vector<unsigned char> bytes = save();
    EXPECT_EQ(bytes, (std::vector<unsigned char> { 0, 0, 0, 0x63, 1 }));
    // Puts the globals back to their starting values, so that 99 and the owed perk can only come
    // from the record.
    characterEditorInit();
    ASSERT_EQ(load(bytes), 0);
    EXPECT_EQ(gCharacterEditorLastLevel, 99);
    EXPECT_TRUE(gCharacterEditorHasFreePerk);

    // A short record, or a last level no player can have (the level-up bookkeeping counts from
    // it), changes nothing.
    std::vector<std::vector<unsigned char>> refused = { { 0, 0, 0, 0, 0 }, { 0, 0, 0, 100, 0 },
        { 0x88, 0xCA, 0x6C, 0x00, 0 } /* -2000000000 */, { 0x7F, 0xFF, 0xFF, 0xFF, 0 } };
    // Lengths 0 to 4 are all too short. The last one holds the whole level but lacks the perk
    // byte, so a loader that stored the level before reading the rest would be caught.
    for (size_t length = 0; length < 5; length++) {
        refused.push_back(std::vector<unsigned char>(length, 9));
    }
    for (const std::vector<unsigned char> &record : refused) {
        SCOPED_TRACE(testing::PrintToString(record));
        EXPECT_EQ(load(record), -1);
        // These are the values of the last accepted record. A refused one has to leave both alone,
        // so the loader may write its globals only after the whole record has been read and
        // checked.
        EXPECT_EQ(gCharacterEditorLastLevel, 99);
        EXPECT_TRUE(gCharacterEditorHasFreePerk);
    }
    // A valid record after all the refused ones still loads and replaces both values, clearing the
    // perk flag as well as setting it.
    ASSERT_EQ(load({ 0, 0, 0, 1, 0 }), 0);
    EXPECT_EQ(gCharacterEditorLastLevel, 1);
    EXPECT_FALSE(gCharacterEditorHasFreePerk);
}

// ---- The editor over the generated content ----

std::function<void(int frame)> gOnFrame;
// Passes of the loop seen by editorTicker while the perk dialog is not on top. It stands still
// during that dialog, and open() sets it back to 0 at each visit.
int gFrame;
// Names handed to seamProbe, in call order. Tests count entries here, for instance to see how
// often a sound was asked for.
std::vector<std::string> gSeams;
// What seamProbe returns for a given name; a name without an entry gets 0.
std::map<std::string, int> gSeamAnswers;
// The key the perk dialog gets when it opens (Escape without one): Enter takes the first perk.
std::function<int()> gPerkDialog;
std::function<void(int frame)> gPerkDialogOnFrame;  // instead of gPerkDialog's key
// Counted on the first pass of a dialog. Tests set it to 0 before an opening to learn whether that
// opening asked for a perk.
int gPerkDialogOpenings;
int gPerkDialogFrames;  // frames of the dialog now open

// Tells the perk dialog from other windows by its size alone, 573 by 230, because the ticker has
// no handle to it. If the dialog's size changes, this must change with it, or the ticker would
// take dialog passes for editor passes.
bool perkDialogOnTop()
{
    Window *top = windowGetByZOrder(windowGetCount() - 1);
    return top != nullptr && top->width == 573 && top->height == 230;
}

// Drives the editor from inside its own blocking loop: it is registered as a ticker, so each pass
// for input calls it and it can queue the next code. It keeps two clocks. While the perk dialog is
// on top only the dialog's clock runs, so frame 0 of a test's callback comes after that dialog has
// closed. Other windows over the editor count as editor frames.
void editorTicker()
{
    if (perkDialogOnTop()) {
        if (gPerkDialogOnFrame) {
            gPerkDialogOnFrame(gPerkDialogFrames);
        }
        // An opening is counted when the clock still reads 0, and only an editor pass sets it back
        // to 0. Two dialogs with no editor pass between them would therefore count as one. With a
        // per-frame callback no key is queued here, since the callback supplies its own.
        if (gPerkDialogFrames++ == 0) {
            gPerkDialogOpenings++;
            if (!gPerkDialogOnFrame) {
                enqueueInputEvent(gPerkDialog ? gPerkDialog() : KEY_ESCAPE);
            }
        } else if (gPerkDialogFrames > 400) {
            // A way out for a dialog that did not react to its keys: after 400 passes Escape is
            // queued on each further pass, so a broken dialog fails a test instead of hanging it.
            enqueueInputEvent(KEY_ESCAPE);
        }
        return;
    }
    gPerkDialogFrames = 0;
    if (gOnFrame) {
        gOnFrame(gFrame);
    }
    gFrame++;
    if (gFrame > 400) {
        enqueueInputEvent(KEY_ESCAPE);  // an editor that ignores its input still closes
    }
}

// Notes the name and looks up the answer with find, not with operator[], so that asking does not
// add entries to the table.
int seamProbe(const char *seam)
{
    gSeams.push_back(seam);
    auto found = gSeamAnswers.find(seam);
    return found != gSeamAnswers.end() ? found->second : 0;
}

// Sums the reference counts of all cached art. Equal sums before and after an action show that
// each lock it took was released again, whichever picture it was for.
int artLocks()
{
    int locks = 0;
    for (int index = 0; index < gArtCache.entryCount; index++) {
        locks += gArtCache.entries[index]->referenceCount;
    }
    return locks;
}

}  // namespace

// Runs the real editor loop over generated content. Tests go through open() or run(), which block
// until the editor closes; editorTicker calls the test's callback on every editor pass in between.
// The seam and dialog probes record what the editor asks for, and editorBoxProbe supplies the
// answers to its message boxes.
class CharacterEditorScreenTest : public CharacterEditorScreenFixture {
protected:
    void SetUp() override
    {
        CharacterEditorScreenFixture::SetUp();
        // A failed ASSERT in the base's SetUp only returns from that function, so this one has to
        // stop by itself before it uses a half-built screen.
        if (HasFatalFailure()) {
            return;
        }
        tickersAdd(editorTicker);
        gOnFrame = nullptr;
        gFrame = 0;
        gSeams.clear();
        gSeamAnswers.clear();
        gPerkDialog = nullptr;
        gPerkDialogOnFrame = nullptr;
        gPerkDialogOpenings = 0;
        gPerkDialogFrames = 0;
        gEditorBoxes.clear();
        // Boxes are answered with 1, which is yes where there is a choice; DoneChecksInOrder sets
        // 0 for no.
        gEditorBoxAnswer = 1;
        characterEditorSetSeamProbe(seamProbe);
        characterEditorSetDialogProbe(editorBoxProbe);
        characterEditorInit();
        GameMode::currentGameMode = 0;
        // The name is one that Done accepts without a question, so a test that does not care about
        // names sees no box for it.
        ASSERT_EQ(dudeSetName("Ada"), 0);
    }

    void TearDown() override
    {
        characterEditorSetSeamProbe(nullptr);
        characterEditorSetDialogProbe(nullptr);
        // The ticker and the probes go before the base takes the screen down, so no callback of a
        // finished test can run during that.
        tickersRemove(editorTicker);
        gOnFrame = nullptr;
        characterEditorInit();
        CharacterEditorScreenFixture::TearDown();
    }

    // Opens the editor; act runs on every frame of its loop, from frame 0.
    int open(bool creation, std::function<void(int frame)> act)
    {
        gFrame = 0;
        gOnFrame = std::move(act);
        // Blocks until the editor closes. The tests read the result as 0 for Done, 1 for cancel
        // and -1 for an editor that could not be built.
        int rc = characterEditorShow(creation);
        gOnFrame = nullptr;
        // Drops codes the editor did not consume, which would otherwise be the first input of the
        // next opening.
        inputEventQueueReset();
        return rc;
    }

    // Queues the codes one a frame, then the closing key.
    int run(bool creation, std::vector<int> codes, int closing = KEY_ESCAPE)
    {
        // The closing key becomes the last code, one frame after the others: { 503, 518 } queues
        // 503 on frame 0, 518 on frame 1 and Escape on frame 2. After that nothing is queued until
        // the ticker's limit of 400 frames.
        codes.push_back(closing);
        return open(creation, [codes](int frame) {
            if (frame < (int)codes.size()) {
                enqueueInputEvent(codes[frame]);
            }
        });
    }

    // Returns a reference into the player's prototype, not a copy. Assigning through it changes
    // the character at once; a test that wants a snapshot has to copy the struct.
    static CritterProtoData &dudeData()
    {
        Proto *proto = nullptr;
        EXPECT_EQ(protoGetProto(gDude->pid, &proto), 0);
        return proto->critter.data;
    }

    // A creation-mode character that Done accepts: no points left, three tags, a name.
    void readyToBeDone()
    {
        // Sets just the points and the tags. The name comes from SetUp, and traits and stats stay
        // as the test left them, so a stat above 10 would still stop Done.
        gCharacterEditorRemainingCharacterPoints = 0;
        int tags[4] = { 0, 1, 2, -1 };
        skillsSetTagged(tags, 4);
    }

    static std::vector<std::string> boxTitlesText()
    {
        std::vector<std::string> titles;
        for (const EditorBox &box : gEditorBoxes) {
            titles.push_back(box.title);
        }
        return titles;
    }

    // Collects the press and release code of each button in the open editor window, with -1 for an
    // event without a code. Being a set, it shows which pairs exist but not how often; a test that
    // looks for doubled buttons has to count them itself. Without a window the set is empty.
    static std::set<std::pair<int, int>> buttonCodes()
    {
        std::set<std::pair<int, int>> codes;
        Window *window = windowGetWindow(gCharacterEditorWindow);
        for (Button *button = window != nullptr ? window->buttonListHead : nullptr;
             button != nullptr; button = button->next) {
            codes.insert({ button->leftDownCode, button->leftUpCode });
        }
        return codes;
    }
};

// Messages of the generated editor.msg read "editor N" where no text is given; the boxes the
// loop shows are told apart by their titles.
static std::string message(int number)
{
    static const std::map<int, std::string> known = { { 118, "You have unspent character points." },
        { 140, "You have already tagged" }, { 142, "You still have skills" },
        { 148, "You already have" }, { 157, "A statistic is above 10." },
        { 160, "Keep the name None?" }, { 136, "You have no skill points left." } };
    // at() throws for a number that is not in the table, so a mistyped message number fails the
    // test instead of comparing with an empty title.
    return known.at(number);
}

// Opens the editor at a level above the last one it has seen and checks what that grants. The
// expected points fit 5 plus twice the intelligence for each level gained: 15 at intelligence 5,
// 25 at 10. Trait 14 adds 5, trait 15 takes 5 off, and each rank of perk 18 adds 2.
TEST_F(CharacterEditorScreenTest, LevelUpBookkeeping)
{
    struct Case {
        const char *name;
        int level;
        int intelligence;  // with the trait modifier
        int trait;
        int perks;   // perks held before
        int perk18;  // its rank: two more points a level per rank
        int unspent;
        int points;  // unspent after
        bool owed;   // a perk owed after
    };

    // Several levels are settled at one opening: from 1 to 4 gives three times the points but a
    // single owed perk. Level 3 owes one, but with trait 14 it takes level 4. The total stops at
    // 99, so 90 + 25 does not become 115. A player who holds 37 perks is owed none, one with 36
    // still is.
    const Case cases[] = {
        { "1 to 4 at once", 4, 5, -1, 0, 0, 0, 3 * 15, true },
        { "1 to 4 with trait 14", 4, 5, 14, 0, 0, 0, 3 * 20, true },  // level 4
        { "1 to 3 with trait 14", 3, 5, 14, 0, 0, 0, 2 * 20, false },
        { "intelligence 10", 2, 10, -1, 0, 0, 0, 25, false },
        { "90 unspent reach 99", 2, 10, -1, 0, 0, 90, 99, false },
        { "trait 15, intelligence 1", 2, 1, TRAIT_PRODIGY, 0, 0, 0, 2, false },
        { "37 perks owe none", 3, 5, -1, 37, 0, 0, 2 * 15, false },
        { "36 perks still owe", 3, 5, -1, 36, 0, 0, 2 * 15, true },
        { "perk 18 at rank 2", 2, 5, -1, 0, 2, 0, 15 + 2 * 2, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        characterEditorInit();
        perksReset();
        traitsSetSelected(c.trait, -1);
        // The trait is chosen first because its modifier is taken off here: the base is set so
        // that base plus modifier gives the intelligence named in the row, which the next line
        // confirms.
        dudeData().baseStats[STAT_INTELLIGENCE] = c.intelligence - traitGetStatModifier(4);
        ASSERT_EQ(critterGetBaseStatWithTraitModifier(gDude, STAT_INTELLIGENCE), c.intelligence);
        for (int perk = 0; perk < c.perks; perk++) {
            // Perk 18 would add skill points, so perk 118 stands in for it. The row with 37 perks
            // still holds 37, and its points stay at 15 a level.
            perkSetSeamRank(perk == 18 ? 118 : perk, 1);
        }
        perkSetSeamRank(18, c.perk18);
        ASSERT_EQ(pcSetStat(PC_STAT_LEVEL, c.level), 0);
        ASSERT_EQ(pcSetStat(PC_STAT_UNSPENT_SKILL_POINTS, c.unspent), 0);
        gPerkDialogOpenings = 0;

        // Only Done is pressed. No perk key is set, so a dialog that opens gets Escape and the
        // owed perk stays owed, which is what the flag check below relies on.
        EXPECT_EQ(run(false, {}, 'd'), 0);
        EXPECT_EQ(pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS), c.points);
        EXPECT_EQ(gCharacterEditorHasFreePerk, c.owed);
        // Moving the last level up to the current one is what keeps a second opening from granting
        // the same levels again.
        EXPECT_EQ(gCharacterEditorLastLevel, c.level);
        EXPECT_EQ(gPerkDialogOpenings == 1, c.owed) << "the perk dialog opens for an owed perk";

        // A second opening without a new level grants nothing; the owed perk asks again.
        gPerkDialogOpenings = 0;
        EXPECT_EQ(run(false, {}, 'd'), 0);
        EXPECT_EQ(pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS), c.points);
        EXPECT_EQ(gPerkDialogOpenings == 1, c.owed);
    }
    traitsSetSelected(-1, -1);
}

// Follows one owed perk through the dialog's three outcomes: a perk taken, none taken, and a
// dialog that fails. The player stays at level 3 throughout; characterEditorInit puts the last
// level back to 1, so each part gains two levels again.
TEST_F(CharacterEditorScreenTest, PerkDialogAnswers)
{
    dudeData().baseStats[STAT_INTELLIGENCE] = 5;
    traitsSetSelected(-1, -1);

    // Taken: no longer owed.
    ASSERT_EQ(pcSetStat(PC_STAT_LEVEL, 3), 0);
    gPerkDialog = [] { return KEY_RETURN; };
    EXPECT_EQ(run(false, {}, 'd'), 0);
    EXPECT_FALSE(gCharacterEditorHasFreePerk);
    perksReset();

    // None taken (0): it stays owed and the dialog comes back with no level gained.
    characterEditorInit();
    // The part before already granted points. Starting from 0 makes the 30 below exactly two
    // levels at 15 each.
    pcSetStat(PC_STAT_UNSPENT_SKILL_POINTS, 0);
    gPerkDialog = [] { return KEY_ESCAPE; };
    EXPECT_EQ(run(false, {}, 'd'), 0);
    EXPECT_TRUE(gCharacterEditorHasFreePerk);
    EXPECT_EQ(pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS), 30);
    gPerkDialogOpenings = 0;
    gPerkDialog = [] { return KEY_RETURN; };
    EXPECT_EQ(run(false, {}, 'd'), 0);
    EXPECT_EQ(gPerkDialogOpenings, 1);
    EXPECT_FALSE(gCharacterEditorHasFreePerk);
    // Still 30: the second opening came for the owed perk alone, since the last level had already
    // reached 3.
    EXPECT_EQ(pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS), 30);
    perksReset();

    // A failing dialog (-1, its background missing) is logged, the perk stays owed, and the
    // levels it followed do not grant their points a second time at the next opening.
    characterEditorInit();
    pcSetStat(PC_STAT_UNSPENT_SKILL_POINTS, 0);
    ASSERT_EQ(remove(mDir.file("content/art/intrface/perkwin.frm").c_str()), 0);
    // Without the flush the dialog could still get its background from the art cache, although the
    // file is gone.
    artCacheFlush();
    DebugCapture capture;
    EXPECT_EQ(run(false, {}, 'd'), 0);
    EXPECT_NE(capture.text().find("Error running perks dialog!"), std::string::npos);
    EXPECT_TRUE(gCharacterEditorHasFreePerk);
    // The level counts as handled even though the dialog failed. If it stayed at 1, the opening
    // below would grant another 30 points.
    EXPECT_EQ(gCharacterEditorLastLevel, 3);
    EXPECT_EQ(run(false, {}, 'd'), 0);
    EXPECT_EQ(pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS), 30);
}

// However the editor is left, the bar's level box goes; a perk still owed comes back as one
// perk dialog at the next opening, also when there is no perk to pick.
TEST_F(CharacterEditorScreenTest, LevelBoxGoesAtEveryClosing)
{
    struct Case {
        const char *name;
        bool nothingToPick;  // owed from a saved game, every perk out of reach
        int dialogKey;       // Return takes the first perk on offer
        int editorKey;       // 'd' Done, Escape cancels
        bool owed;
        int lastLevel;
        bool offeredAgain;  // the perk dialog at the next opening
    };

    // Cancel returns to the state at the opening, whatever that was. For a player who just gained
    // levels that is last level 1 and no owed perk, so the next opening grants and asks again. In
    // the last two rows the perk was owed before the visit, so it stays owed after either key.
    const Case cases[] = {
        { "done", false, KEY_RETURN, 'd', false, 3, false },
        { "cancel", false, KEY_RETURN, KEY_ESCAPE, false, 1, true },
        { "escape then done", false, KEY_ESCAPE, 'd', true, 3, true },
        { "escape then cancel", false, KEY_ESCAPE, KEY_ESCAPE, false, 1, true },
        { "nothing to pick, done", true, KEY_RETURN, 'd', true, 3, true },
        { "nothing to pick, cancel", true, KEY_RETURN, KEY_ESCAPE, true, 3, true },
    };
    dudeData().baseStats[STAT_INTELLIGENCE] = 5;
    traitsSetSelected(-1, -1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        characterEditorInit();
        perksReset();
        ASSERT_EQ(pcSetStat(PC_STAT_LEVEL, 3), 0);
        if (c.nothingToPick) {
            // Ranks raise skills, which may open further perks.
            for (int round = 0; round < 10; round++) {
                int perks[PERK_COUNT];
                // One round is not enough, as the comment above says, so the list is asked for
                // again up to ten times. The assertion after the loop makes sure it really ended
                // up empty.
                int count = perkGetAvailablePerks(gDude, perks);
                for (int index = 0; index < count; index++) {
                    perkSetSeamRank(perks[index], 99);
                }
            }
            int perks[PERK_COUNT];
            ASSERT_EQ(perkGetAvailablePerks(gDude, perks), 0);
            // The last level equals the player's level, so this opening gains nothing and the
            // dialog can come only from the owed-perk flag.
            gCharacterEditorLastLevel = 3;
            gCharacterEditorHasFreePerk = true;
        }
        dudeEnableState(DUDE_STATE_LEVEL_UP_AVAILABLE);

        gPerkDialogOpenings = 0;
        // The callback refers to the loop's own row. It is replaced before the second opening, so
        // it does not outlive that row.
        gPerkDialog = [&c] { return c.dialogKey; };
        // One opening of the dialog is expected in each row, also where nothing can be picked: the
        // editor must get past an empty dialog and still take its closing key.
        EXPECT_EQ(run(false, {}, c.editorKey), c.editorKey == 'd' ? 0 : 1);
        EXPECT_EQ(gPerkDialogOpenings, 1);
        EXPECT_FALSE(dudeHasState(DUDE_STATE_LEVEL_UP_AVAILABLE));
        EXPECT_EQ(gCharacterEditorHasFreePerk, c.owed);
        EXPECT_EQ(gCharacterEditorLastLevel, c.lastLevel);

        // The next opening asks once more, or not at all, and then the editor takes its keys.
        gPerkDialogOpenings = 0;
        gPerkDialog = [] { return KEY_ESCAPE; };
        EXPECT_EQ(run(false, {}, 'd'), 0);
        EXPECT_EQ(gPerkDialogOpenings, c.offeredAgain ? 1 : 0);
    }
    gPerkDialog = nullptr;
    perksReset();
}

// Clicks at places on the dialog's plates and tells from the owed flag what each click did. The
// level is set once; characterEditorInit inside the loop puts the last level back to 1, so every
// row owes a perk anew.
TEST_F(CharacterEditorScreenTest, PerkDialogPlatesTakeClicksOnTheirWords)
{
    struct Case {
        const char *name;
        int x;  // in the dialog, which opens at (33, 91)
        int y;
        bool owed;  // Return follows: only a click that closed the dialog leaves the perk owed
    };

    const Case cases[] = {
        { "done's word", 80, 190, false },
        { "cancel's dot", 160, 192, true },
        { "cancel's word", 185, 190, true },
        { "past cancel's word", 250, 190, false },
    };
    dudeData().baseStats[STAT_INTELLIGENCE] = 5;
    traitsSetSelected(-1, -1);
    ASSERT_EQ(pcSetStat(PC_STAT_LEVEL, 3), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        characterEditorInit();
        perksReset();
        // Adds the dialog's place on the screen to a point inside it: the word at (80, 190) is
        // clicked at (113, 281).
        FrameClick click = { 33 + c.x, 91 + c.y, 1 };
        gPerkDialogOnFrame = [&](int frame) {
            click.step(frame);
            // By frame 10 a click that hit Cancel has closed the dialog with no perk taken. If the
            // dialog is still open, Return takes the first perk and the flag goes off.
            if (frame == 10) {
                enqueueInputEvent(KEY_RETURN);
            }
        };
        EXPECT_EQ(run(false, {}, 'd'), 0);
        EXPECT_EQ(gCharacterEditorHasFreePerk, c.owed);
    }
    // The callback refers to a click that went out of scope with the loop, so it must not be there
    // for a later opening.
    gPerkDialogOnFrame = nullptr;
    perksReset();
}

// Changes as much as one visit can (perk, skill points, name) and checks that Escape undoes all of
// it, then repeats a shorter visit with Done. The backup is taken when the editor opens, before
// the levels are granted, so cancel also takes back the granted points.
TEST_F(CharacterEditorScreenTest, CancelRestoresThePlayerExactly)
{
    dudeData().baseStats[STAT_INTELLIGENCE] = 5;
    traitsSetSelected(-1, -1);
    ASSERT_EQ(pcSetStat(PC_STAT_LEVEL, 3), 0);
    // The player starts below full health, so a cancel that healed to the maximum would show.
    critterAdjustHitPoints(gDude, -3);
    int hitPoints = critterGetHitPoints(gDude);
    // A copy of the whole struct, taken before the editor opens; dudeData() alone would only refer
    // to the data that changes.
    CritterProtoData before = dudeData();
    std::vector<int> skills;
    for (int skill = 0; skill < SKILL_COUNT; skill++) {
        skills.push_back(skillGetValue(gDude, skill));
    }
    gPerkDialog = [] { return KEY_RETURN; };

    // Take a perk, select the first skill, spend two steps on it, rename, then cancel.
    int rc = open(false, [](int frame) {
        if (frame == 0) {
            // Item 51 is the first of the derived stats, and Tab goes from that group to the
            // skills. The plus keys on the next two frames then raise the current skill.
            characterEditorSelectedItem = 51;
            enqueueInputEvent(KEY_TAB);
        } else if (frame <= 2) {
            enqueueInputEvent('+');
        } else if (frame == 3) {
            dudeSetName("Bob");
            enqueueInputEvent(KEY_ESCAPE);
        }
    });
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS), 0);
    EXPECT_EQ(gPerkDialogOpenings, 1);
    for (int perk = 0; perk < PERK_COUNT; perk++) {
        EXPECT_EQ(perkGetRank(gDude, perk), 0) << perk;
    }
    EXPECT_STREQ(critterGetName(gDude), "Ada");
    EXPECT_EQ(critterGetHitPoints(gDude), hitPoints);
    EXPECT_EQ(gCharacterEditorLastLevel, 1);
    EXPECT_FALSE(gCharacterEditorHasFreePerk);
    // Compares the whole record byte by byte, so a field that was changed and not restored is
    // found without being listed here.
    EXPECT_EQ(memcmp(&before, &dudeData(), sizeof(before)), 0);
    for (int skill = 0; skill < SKILL_COUNT; skill++) {
        EXPECT_EQ(skillGetValue(gDude, skill), skills[skill]) << skill;
    }

    // The same visit done keeps every change; the cancelled one grants the points again.
    gPerkDialog = [] { return KEY_ESCAPE; };
    // Read before the opening, because the price depends on the skill's value and that value is
    // about to rise.
    int cost = skillsGetCost(skillGetValue(gDude, 0));
    EXPECT_EQ(open(false,
                  [](int frame) {
                      if (frame == 0) {
                          characterEditorSelectedItem = 51;
                          enqueueInputEvent(KEY_TAB);
                      } else if (frame == 1) {
                          enqueueInputEvent('+');
                      } else if (frame == 2) {
                          enqueueInputEvent('d');
                      }
                  }),
        0);
    EXPECT_EQ(gCharacterEditorLastLevel, 3);
    // Two levels at 15 points, less the price of one step. The points the cancelled visit granted
    // are not added on top.
    EXPECT_EQ(pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS), 30 - cost);
    EXPECT_GT(skillGetValue(gDude, 0), skills[0]);
}

// Makes the same choices in two visits, one cancelled and one done. Cancel must restore tags,
// traits and the level state from the backup; Done must write the working copies back to the
// player and heal him.
TEST_F(CharacterEditorScreenTest, CreationModeClosing)
{
    int tags[4] = { 5, 6, -1, -1 };
    skillsSetTagged(tags, 4);
    traitsSetSelected(3, -1);
    gCharacterEditorRemainingCharacterPoints = 0;
    critterAdjustHitPoints(gDude, -4);
    dudeEnableState(DUDE_STATE_LEVEL_UP_AVAILABLE);

    // Cancel puts the backed-up tags and traits back.
    bool modeBit = true;
    EXPECT_EQ(open(true,
                  [&](int frame) {
                      // One code a frame: tag skill 9, choose trait 7, drop trait 3, then cancel.
                      // Both an addition and a removal have to be undone.
                      const int codes[] = { EDITOR_TAG_FIRST + 9, 555 + 7, 555 + 3, KEY_ESCAPE };
                      // Starts as true and is written on every frame, so the check after the visit
                      // also fails if the callback did not run at all.
                      modeBit = GameMode::currentGameMode != 0;
                      if (frame < 4) {
                          enqueueInputEvent(codes[frame]);
                      }
                  }),
        1);
    EXPECT_FALSE(modeBit) << "creation mode holds no game-mode bit";
    int slots[4];
    skillsGetTagged(slots, 4);
    EXPECT_EQ(std::vector<int>(slots, slots + 4), (std::vector<int> { 5, 6, -1, -1 }));
    int first;
    int second;
    traitsGetSelected(&first, &second);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, -1);
    EXPECT_FALSE(dudeHasState(DUDE_STATE_LEVEL_UP_AVAILABLE));

    // Done heals to the maximum and writes three tags and both traits.
    dudeEnableState(DUDE_STATE_LEVEL_UP_AVAILABLE);
    // Skills 5 and 6 and trait 3 are there already, so skill 9 and trait 7 fill the third tag and
    // the second trait. Done also needs the points at 0, set at the top of the test.
    EXPECT_EQ(run(true, { EDITOR_TAG_FIRST + 9, 555 + 7 }, 'd'), 0);
    skillsGetTagged(slots, 4);
    EXPECT_EQ(std::vector<int>(slots, slots + 3), (std::vector<int> { 5, 6, 9 }));
    traitsGetSelected(&first, &second);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 7);
    EXPECT_EQ(critterGetHitPoints(gDude), critterGetStat(gDude, STAT_MAXIMUM_HIT_POINTS));
    EXPECT_FALSE(dudeHasState(DUDE_STATE_LEVEL_UP_AVAILABLE));
    EXPECT_EQ(characterEditorSelectedItem, 0);
    traitsSetSelected(-1, -1);
}

// Makes the opening fail at different stages and checks that each exit undoes what had been set up
// by then: art locks, player data, map, colour cycling, font, game mode and the window handle.
TEST_F(CharacterEditorScreenTest, FailedBuildsLeaveEverythingAsItWas)
{
    // An entry with a path has that file taken away for one round. An entry without one uses up
    // the window slots instead.
    const char *missing[] = { "content/text/english/game/editor.msg",
        "content/art/intrface/tgsklon.frm", "" };
    for (const char *path : missing) {
        SCOPED_TRACE(path);
        std::vector<int> windows;
        std::vector<unsigned char> kept;
        if (*path != '\0') {
            kept = readFile(mDir.file(path));
            remove(mDir.file(path).c_str());
        } else {
            // No room for the window.
            for (int window = 0; window != -1; window = windowCreate(0, 0, 4, 4, 0, 0)) {
                // The loop starts with 0 only to get going; that is not a window made here and
                // must not be destroyed later. It ends when windowCreate returns -1, which is the
                // state the editor should meet.
                if (window != 0) {
                    windows.push_back(window);
                }
            }
        }
        // Flushed so that the art is read from disk again and the removed file is noticed. The
        // locks are counted after it, so the two sums compare like with like.
        artCacheFlush();
        int locks = artLocks();
        CritterProtoData before = dudeData();
        int hitPoints = critterGetHitPoints(gDude);
        int unspent = pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS);
        // Map and colour cycling are switched on and a font is chosen first, so the checks below
        // can tell whether the failed opening left any of them changed.
        isoEnable();
        colorCycleEnable();
        fontSetCurrent(103);
        int font = fontGetCurrent();

        DebugCapture capture;
        EXPECT_EQ(characterEditorShow(false), -1);
        EXPECT_NE(capture.text().find("Error loading character editor data!"), std::string::npos);
        EXPECT_EQ(artLocks(), locks);
        EXPECT_EQ(memcmp(&before, &dudeData(), sizeof(before)), 0);
        EXPECT_EQ(critterGetHitPoints(gDude), hitPoints);
        EXPECT_EQ(pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS), unspent);
        EXPECT_FALSE(isoIsDisabled());
        EXPECT_TRUE(colorCycleEnabled());
        EXPECT_EQ(fontGetCurrent(), font);
        EXPECT_EQ(GameMode::currentGameMode, 0);
        EXPECT_EQ(gCharacterEditorWindow, -1);

        // Frees the slots and puts the file back, so each round meets only its own obstacle and
        // the last opening finds everything in place.
        for (int window : windows) {
            windowDestroy(window);
        }
        if (*path != '\0') {
            mDir.write(path, kept);
        }
    }
    EXPECT_EQ(run(false, {}), 1) << "and it opens again";
}

// Compares the complete set of button codes in each mode, so a button too many is found as well as
// one too few. In each pair the first code is sent on pressing, the second on release, and -1
// means no code.
TEST_F(CharacterEditorScreenTest, ButtonsAndHotSpotsOfEachMode)
{
    std::set<std::pair<int, int>> common = { { -1, 500 }, { -1, 501 }, { -1, 502 }, { 525, -1 },
        { 526, -1 }, { 528, -1 }, { 529, -1 }, { 530, -1 }, { 531, -1 }, { 532, -1 } };
    std::set<std::pair<int, int>> creation = common;
    creation.insert({ { -1, 517 }, { -1, 519 }, { -1, 520 }, { 533, -1 }, { 534, -1 } });
    // Each primary stat has a plus code from 503 and a minus code from 510. Both send the same 518
    // on release: for stat 2 the pairs are (505, 518) and (512, 518).
    for (int stat = 0; stat < 7; stat++) {
        creation.insert({ 503 + stat, 518 });
        creation.insert({ 510 + stat, 518 });
    }
    for (int skill = 0; skill < 18; skill++) {
        creation.insert({ -1, 536 + skill });
    }
    for (int trait = 0; trait < 16; trait++) {
        // Trait codes start at 555, so the 16 traits run from 555 to 570, after the last skill
        // code, 553.
        creation.insert({ -1, 555 + trait });
    }
    std::set<std::pair<int, int>> levelUp = common;
    levelUp.insert(
        { { 527, -1 }, { 521, 522 }, { 523, 524 }, { -1, 17000 }, { -1, 17001 }, { -1, 535 } });

    for (bool mode : { true, false }) {
        SCOPED_TRACE(mode ? "creation" : "level-up");
        std::set<std::pair<int, int>> codes;
        int scrollButtons = 0;
        // Two visits in a row, because folder buttons left over from the first would show up in
        // the second.
        for (int visit = 0; visit < 2; visit++) {
            open(mode, [&](int frame) {
                if (frame == 0) {
                    codes = buttonCodes();
                    Window *window = windowGetWindow(gCharacterEditorWindow);
                    scrollButtons = 0;
                    for (Button *button = window->buttonListHead; button != nullptr;
                         button = button->next) {
                        // The set merges equal pairs, so the scroll button is counted by itself:
                        // one in level-up mode on both visits, none in creation mode.
                        scrollButtons += button->leftUpCode == 17000 ? 1 : 0;
                    }
                    enqueueInputEvent(KEY_ESCAPE);
                }
            });
            EXPECT_EQ(codes, mode ? creation : levelUp);
            EXPECT_EQ(scrollButtons, mode ? 0 : 1) << "visit " << visit;
        }
    }
}

// Done takes a click on its word as well as on its dot; the plate's gap to the next one does not.
TEST_F(CharacterEditorScreenTest, DonePlateTakesClicksOnItsWord)
{
    struct Case {
        const char *name;
        int x;
        int y;
        int result;  // 1: Escape closed it after the click did nothing
    };

    const Case cases[] = {
        { "the dot", 462, 461, 0 },
        { "the word", 485, 458, 0 },
        { "the word's end", 497, 460, 0 },
        { "past the word", 530, 458, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Repeated for each row, since Done must have no reason to refuse. Otherwise a click that
        // hit the plate would end with Escape too and look like a miss.
        readyToBeDone();
        FrameClick click = { c.x, c.y, 1 };
        int rc = open(true, [&](int frame) {
            click.step(frame);
            if (frame == 8) {
                enqueueInputEvent(KEY_ESCAPE);
            }
        });
        EXPECT_EQ(rc, c.result);
    }
}

// Done checks points, tags, stats and name in that order and stops at the first objection. The
// first row breaks all four rules but gets only box 118; each row after it mends one more, until
// only the name is left to ask about.
TEST_F(CharacterEditorScreenTest, DoneChecksInOrder)
{
    struct Case {
        const char *name;
        int points;
        int tags;  // chosen
        bool raisedStat;
        const char *playerName;
        int answer;
        std::vector<int> boxes;
        int result;
    };

    const Case cases[] = {
        { "a point left", 1, 3, true, "None", 1, { 118 }, 1 },
        { "a tag left", 0, 2, true, "None", 1, { 142 }, 1 },
        { "a stat above 10", 0, 3, true, "None", 1, { 157 }, 1 },
        { "None, yes", 0, 3, false, "NONE", 1, { 160 }, 0 },
        { "None, no", 0, 3, false, "none", 0, { 160 }, 1 },
        { "a name", 0, 3, false, "Ada", 1, {}, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gEditorBoxes.clear();
        gEditorBoxAnswer = c.answer;
        gCharacterEditorRemainingCharacterPoints = c.points;
        int tags[4] = { -1, -1, -1, -1 };
        for (int tag = 0; tag < c.tags; tag++) {
            tags[tag] = tag;
        }
        skillsSetTagged(tags, 4);
        traitsSetSelected(c.raisedStat ? TRAIT_PRODIGY : -1, -1);
        // With the trait's +1 this reads 11 and is refused. Without the trait it is exactly 10,
        // which Done accepts.
        dudeData().baseStats[STAT_STRENGTH] = 10;
        ASSERT_EQ(dudeSetName(c.playerName), 0);
        EXPECT_EQ(run(true, { 'D' }), c.result);
        std::vector<std::string> titles;
        for (const EditorBox &box : gEditorBoxes) {
            titles.push_back(box.title);
        }
        std::vector<std::string> expected;
        for (int number : c.boxes) {
            expected.push_back(message(number));
        }
        EXPECT_EQ(titles, expected);
        if (!gEditorBoxes.empty()) {
            // The question about the name is shown with flag 0x10, the plain refusals with 0. The
            // answer matters only for the question.
            EXPECT_EQ(gEditorBoxes[0].flags, c.boxes[0] == 160 ? 0x10 : 0);
        }
    }
    dudeData().baseStats[STAT_STRENGTH] = 5;
    traitsSetSelected(-1, -1);
}

// Presses a plus or minus button once in each row and reads the effect from the points left.
// Limits go by the value with its trait modifier, 1 at the bottom and 10 at the top: base 9 with a
// +1 trait counts as 10, so plus is refused and the point is kept.
TEST_F(CharacterEditorScreenTest, PrimaryStatButtons)
{
    struct Case {
        const char *name;
        int base;
        int trait;
        int code;
        int points;
        int baseAfter;
        int pointsAfter;
    };

    const Case cases[] = {
        { "plus at 1", 1, -1, 503, 1, 2, 0 },
        { "plus at 9", 9, -1, 503, 1, 10, 0 },
        { "plus at 10", 10, -1, 503, 1, 10, 1 },
        { "plus with no points", 5, -1, 503, 0, 5, 0 },
        { "plus at 9 with a +1 trait", 9, TRAIT_PRODIGY, 503, 1, 9, 1 },
        { "minus at 10", 10, -1, 510, 0, 9, 1 },
        { "minus at 1", 1, -1, 510, 0, 1, 0 },
        { "minus at 9 with a +1 trait", 9, TRAIT_PRODIGY, 510, 0, 8, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        traitsSetSelected(c.trait, -1);
        dudeData().baseStats[STAT_STRENGTH] = c.base;
        gCharacterEditorRemainingCharacterPoints = c.points;
        // The release code follows the press on the next frame; without it the button would count
        // as held.
        EXPECT_EQ(run(true, { c.code, 518 }), 1);
        // Cancel restores the stat; what the step did shows in the points it left.
        EXPECT_EQ(gCharacterEditorRemainingCharacterPoints, c.pointsAfter);
    }
    // Done keeps the step.
    traitsSetSelected(-1, -1);
    readyToBeDone();
    dudeData().baseStats[STAT_STRENGTH] = 5;
    gCharacterEditorRemainingCharacterPoints = 0;
    // Down and up again: 5 to 4 frees a point, back to 5 spends it. The points are at 0 once more,
    // so Done accepts.
    EXPECT_EQ(run(true, { 510, 518, 503, 518 }, 'd'), 0);
    EXPECT_EQ(dudeData().baseStats[STAT_STRENGTH], 5);
}

// Looks at the working copies between clicks. Both lists stay packed from slot 0 with -1 in the
// empty places, and the counters hold how many choices are left, not how many were made.
TEST_F(CharacterEditorScreenTest, TagAndTraitToggles)
{
    // Removing slot 0 moves 1 and 2 up; a fourth tag in creation mode is refused.
    int tags[4] = { 4, 7, 9, -1 };
    skillsSetTagged(tags, 4);
    std::vector<int> seen;
    open(true, [&](int frame) {
        // -2 is not a code for the editor: on that frame the callback notes the state instead of
        // queuing anything. What was queued on the frame before has been handled by then.
        const int codes[] = { EDITOR_TAG_FIRST + 4, -2, EDITOR_TAG_FIRST + 11,
            EDITOR_TAG_FIRST + 12, -2, KEY_ESCAPE };
        if (frame < 6) {
            if (codes[frame] == -2) {
                seen.insert(seen.end(), gCharacterEditorTempTaggedSkills,
                    gCharacterEditorTempTaggedSkills + 4);
                seen.push_back(gCharacterEditorTaggedSkillCount);
            } else {
                enqueueInputEvent(codes[frame]);
            }
        }
    });
    // Dropping skill 4 leaves 7 and 9 with one tag to give. Skill 11 takes it, so the counter is 0
    // and skill 12 only brings up box 140.
    EXPECT_EQ(seen, (std::vector<int> { 7, 9, -1, -1, 1, 7, 9, 11, -1, 0 }));
    EXPECT_EQ(boxTitlesText(), std::vector<std::string> { message(140) });

    // Traits: slot 1 moves to 0; a third is refused.
    gEditorBoxes.clear();
    traitsSetSelected(2, 5);
    seen.clear();
    open(true, [&](int frame) {
        const int codes[] = { 555 + 2, -2, 555 + 8, -2, 555 + 9, KEY_ESCAPE };
        if (frame < 6) {
            if (codes[frame] == -2) {
                seen.insert(seen.end(), gCharacterEditorTempTraits, gCharacterEditorTempTraits + 2);
                seen.push_back(gCharacterEditorTempTraitCount);
            } else {
                enqueueInputEvent(codes[frame]);
            }
        }
    });
    // Dropping trait 2 moves 5 to slot 0 with one choice left. Trait 8 fills slot 1, and trait 9
    // then finds no room and changes nothing.
    EXPECT_EQ(seen, (std::vector<int> { 5, -1, 1, 5, 8, 0 }));
    EXPECT_EQ(boxTitlesText(), std::vector<std::string> { message(148) });
    traitsSetSelected(-1, -1);
}

TEST_F(CharacterEditorScreenTest, SkillSliderRefusals)
{
    // No points: [136] and nothing changes; below the opening value: "<skill>:" with [134].
    ASSERT_EQ(pcSetStat(PC_STAT_UNSPENT_SKILL_POINTS, 0), 0);
    int value = skillGetValue(gDude, 0);
    // Builds a callback that selects the first skill on frame 0 and sends one key a frame from
    // there. The keys are held by copy, because the list passed in is gone by the time the editor
    // runs.
    auto select = [](std::vector<int> keys) {
        return [keys](int frame) {
            if (frame == 0) {
                characterEditorSelectedItem = 61;
                gCharacterEditorCurrentSkill = 0;
            }
            if (frame < (int)keys.size()) {
                enqueueInputEvent(keys[frame]);
            }
        };
    };
    EXPECT_EQ(open(false, select({ '+', '-', KEY_ARROW_LEFT, 'd' })), 0);
    EXPECT_EQ(skillGetValue(gDude, 0), value);
    // One box for each refused key: the plus without points, then minus and the left arrow, which
    // lower the skill alike.
    ASSERT_EQ(gEditorBoxes.size(), 3u);
    EXPECT_EQ(gEditorBoxes[0].title, message(136));
    EXPECT_TRUE(gEditorBoxes[0].body.empty());
    EXPECT_EQ(gEditorBoxes[1].title, std::string(skillGetName(0)) + ":");
    EXPECT_EQ(gEditorBoxes[1].body[0], "This skill cannot be lowered");

    // Points spent on an earlier visit cannot be taken back either.
    pcSetStat(PC_STAT_UNSPENT_SKILL_POINTS, 5);
    EXPECT_EQ(open(false, select({ '+', 'd' })), 0);
    int raised = skillGetValue(gDude, 0);
    EXPECT_GT(raised, value);
    gEditorBoxes.clear();
    // A new opening takes the raised value as the lowest one allowed, so the step bought and
    // confirmed before can no longer be sold back.
    EXPECT_EQ(open(false, select({ '-', 'd' })), 0);
    EXPECT_EQ(skillGetValue(gDude, 0), raised);
    EXPECT_EQ(gEditorBoxes.size(), 1u);
}

// A held slider button: one step at once, none in the next 18 passes, then one a pass at a
// rate rising by one step a second from 5; no points left stops it with [136].
TEST_F(CharacterEditorScreenTest, HeldButtonRepetition)
{
    ASSERT_EQ(pcSetStat(PC_STAT_UNSPENT_SKILL_POINTS, 30), 0);
    std::vector<std::pair<unsigned int, int>> passes;
    open(false, [&](int frame) {
        if (frame == 0) {
            characterEditorSelectedItem = 61;
            gCharacterEditorCurrentSkill = 0;
            // 521 is the press of the slider's button. Its release, 522, is not sent, so the
            // editor goes on treating it as held.
            enqueueInputEvent(521);
        } else {
            // Noted on every pass from frame 1 on: the clock and the points left. Pass 0 therefore
            // already shows the step the press made at once.
            passes.push_back({ compat_timeGetTime(), pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS) });
            // Leaves enough passes to spend all 30 points while staying below the ticker's own
            // limit of 400 frames.
            if (frame == 300) {
                enqueueInputEvent(KEY_ESCAPE);
            }
        }
    });
    ASSERT_GT(passes.size(), 30u);
    std::vector<size_t> steps;  // passes whose step spent points
    std::vector<unsigned int> times;
    int last = 30;
    for (size_t pass = 0; pass < passes.size(); pass++) {
        // A step is seen as a drop in the points, whatever the skill cost at that value.
        if (passes[pass].second != last) {
            steps.push_back(pass);
            times.push_back(passes[pass].first);
            last = passes[pass].second;
        }
    }
    ASSERT_GE(steps.size(), 4u);
    EXPECT_EQ(steps[0], 0u);
    // The press shows in pass 0 and passes 1 to 18 change nothing, so the second step falls in
    // pass 19.
    EXPECT_EQ(steps[1], 19u) << "18 quiet passes";
    EXPECT_EQ(steps[2], 20u);
    // The rate has already gone from 5 to 6 a second, so the gap is 1000 / 6, or 166 ms, with 20
    // ms allowed for the length of a pass. The last gap must be shorter than that.
    EXPECT_GE(times[2] - times[1], 1000u / 6);
    EXPECT_LT(times[2] - times[1], 1000u / 6 + 20);
    EXPECT_LT(times.back() - times[times.size() - 2], 1000u / 6) << "faster";
    EXPECT_EQ(passes.back().second, 0) << "spent until none was left";
    EXPECT_EQ(pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS), 30) << "and given back by Cancel";
    ASSERT_FALSE(gEditorBoxes.empty());
    EXPECT_EQ(gEditorBoxes.back().title, message(136));
    EXPECT_EQ(gEditorBoxes.size(), 1u) << "the failed step stopped the repetition";
}

// The code names the area that was clicked; the mouse position then picks the line in it. The rows
// sit at the edges of lines and areas, where an error of one pixel shows.
TEST_F(CharacterEditorScreenTest, SelectionByMouse)
{
    struct Case {
        int code;
        int x;
        int y;
        int item;  // -1: unchanged
    };

    // Primary stats are 33 pixels apart from y 32: 64 is still item 0 and 65 is item 1. Skills are
    // 11 apart from 27, so 221 gives (221 - 27) / 11 = 17 and item 61 + 17 = 78. Among the traits
    // the horizontal position picks the column, 82 on or 90 on, and a click just above the left
    // column's first line selects that column's last item, 89.
    const Case cases[] = {
        { 525, 50, 32, 0 },
        { 525, 50, 31, -1 },
        { 525, 50, 64, 0 },
        { 525, 50, 65, 1 },
        { 525, 50, 261, 6 },
        { 525, 50, 262, -1 },
        { 526, 50, 300, 7 },
        { 528, 200, 41, 43 },
        { 528, 200, 54, 44 },
        { 529, 200, 175, 51 },
        { 529, 200, 188, 52 },
        { 530, 400, 10, 80 },
        { 531, 400, 27, 61 },
        { 531, 400, 38, 62 },
        { 531, 400, 221, 78 },
        { 532, 400, 230, 79 },
        { 533, 60, 330, 81 },
        { 534, 100, 349, 82 },
        { 534, 200, 353, 90 },
        { 534, 100, 348, 89 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " at " << c.x << "," << c.y);
        int item = -2;
        open(true, [&](int frame) {
            if (frame == 0) {
                // The last trait, which no row expects. If it is still selected afterwards, the
                // click selected nothing.
                characterEditorSelectedItem = 97;
                _mouse_set_position(c.x, c.y);
                enqueueInputEvent(c.code);
            } else if (frame == 1) {
                item = characterEditorSelectedItem;
                enqueueInputEvent(KEY_ESCAPE);
            }
        });
        EXPECT_EQ(item, c.item == -1 ? 97 : c.item);
    }
}

// Items form groups: 0 to 6 stats, 7 to 9 level lines, 43 to 50 damage states, 51 to 60 derived
// stats, 61 to 78 skills, 82 to 97 traits. Arrows wrap inside a group and Tab goes to the next
// one. In creation mode that is stats, traits, damage states, derived stats, skills and stats
// again; in level-up mode the level lines and the folder follow the stats.
TEST_F(CharacterEditorScreenTest, KeyboardMoves)
{
    struct Case {
        const char *name;
        bool creation;
        int from;
        int key;
        int item;
        int skill;  // current skill after, -1: not checked
    };

    // An arrow among the skills sets the current skill too, as item minus 61: item 65 is skill 4.
    // Tab into the skills selects item 61 but leaves the current skill, here 9, as it was.
    const Case cases[] = {
        { "up wraps the stats", true, 0, KEY_ARROW_UP, 6, -1 },
        { "down wraps the stats", true, 6, KEY_ARROW_DOWN, 0, -1 },
        { "up wraps the level lines", false, 7, KEY_ARROW_UP, 9, -1 },
        { "up wraps the damage states", true, 43, KEY_ARROW_UP, 50, -1 },
        { "down wraps the derived stats", true, 60, KEY_ARROW_DOWN, 51, -1 },
        { "up wraps the skills", true, 61, KEY_ARROW_UP, 78, 17 },
        { "down wraps the skills", true, 78, KEY_ARROW_DOWN, 61, 0 },
        { "down moves the skill", true, 64, KEY_ARROW_DOWN, 65, 4 },
        { "up wraps the traits", true, 82, KEY_ARROW_UP, 97, -1 },
        { "tab from the stats, creation", true, 3, KEY_TAB, 82, -1 },
        { "tab from the stats, level-up", false, 3, KEY_TAB, 7, -1 },
        { "tab from item 9, level-up", false, 9, KEY_TAB, 10, -1 },
        { "tab from the derived stats", true, 55, KEY_TAB, 61, 9 },
        { "tab from the skills", true, 70, KEY_TAB, 0, -1 },
        { "tab from the traits", true, 90, KEY_TAB, 43, -1 },
        { "tab from the damage states", true, 45, KEY_TAB, 51, -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int item = -2;
        int skill = -2;
        open(c.creation, [&](int frame) {
            if (frame == 0) {
                characterEditorSelectedItem = c.from;
                gCharacterEditorCurrentSkill = 9;
                characterEditorWindowSelectedFolder = 2;
                enqueueInputEvent(c.key);
            } else if (frame == 1) {
                item = characterEditorSelectedItem;
                skill = gCharacterEditorCurrentSkill;
                enqueueInputEvent(KEY_ESCAPE);
            }
        });
        EXPECT_EQ(item, c.item);
        if (c.skill != -1) {
            EXPECT_EQ(skill, c.skill);
        }
    }
}

// Folder lines: up on the first line scrolls when lines are hidden above; down on the ninth
// scrolls, also with exactly nine lines; past the last line nothing happens.
TEST_F(CharacterEditorScreenTest, FolderLineMoves)
{
    struct Case {
        const char *name;
        int lines;
        int topLine;
        int from;
        int key;
        int item;
        int topAfter;
    };

    // Items 10 to 18 are the nine visible lines. At either end the selection stays on its line and
    // the list moves under it: down on item 18 keeps 18 and raises the top line from 0 to 1. Up on
    // item 10 lowers the top line, but not below 0.
    const Case cases[] = {
        { "down inside", 5, 0, 12, KEY_ARROW_DOWN, 13, 0 },
        { "down past the last line", 3, 0, 13, KEY_ARROW_DOWN, 13, 0 },
        { "down on the ninth, nine lines", 9, 0, 18, KEY_ARROW_DOWN, 18, 1 },
        { "down on the ninth, more lines", 12, 0, 18, KEY_ARROW_DOWN, 18, 1 },
        { "up on the first, lines above", 12, 2, 10, KEY_ARROW_UP, 10, 1 },
        { "up on the first at the top", 12, 0, 10, KEY_ARROW_UP, 10, 0 },
        { "up inside", 12, 0, 14, KEY_ARROW_UP, 13, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        perksReset();
        for (int perk = 0; perk < c.lines - 1; perk++) {  // the heading, then the perks
            perkSetSeamRank(perk, 1);
        }
        int item = -2;
        int top = -2;
        open(false, [&](int frame) {
            if (frame == 0) {
                characterEditorWindowSelectedFolder = 0;
                gCharacterEditorFolderTopLines[0] = c.topLine;
                // Draws the folder with the top line just set, before the key that is being tested
                // arrives.
                characterEditorDrawFolders();
                characterEditorSelectedItem = c.from;
                enqueueInputEvent(c.key);
            } else if (frame == 1) {
                item = characterEditorSelectedItem;
                top = gCharacterEditorFolderTopLines[0];
                enqueueInputEvent(KEY_ESCAPE);
            }
        });
        EXPECT_EQ(item, c.item);
        EXPECT_EQ(top, c.topAfter);
    }
    perksReset();
}

TEST_F(CharacterEditorScreenTest, LettersByMode)
{
    // Creation: "n" opens the name window, "a" the age, "s" the sex, each over the editor.
    int editorWindows = -1;
    std::vector<int> windows;
    open(true, [&](int frame) {
        // Frames go on counting while a small window is open, since the ticker runs in its loop
        // too. Even frames open a window, odd ones note the window count and close it with Escape,
        // and frame 6 closes the editor.
        const int keys[] = { 'n', KEY_ESCAPE, 'a', KEY_ESCAPE, 's', KEY_ESCAPE, KEY_ESCAPE };
        if (frame == 0) {
            editorWindows = windowGetCount();
        } else if (frame % 2 == 1 && frame < 7) {
            windows.push_back(windowGetCount() - editorWindows);
        }
        if (frame < 7) {
            enqueueInputEvent(keys[frame]);
        }
    });
    EXPECT_EQ(windows, (std::vector<int> { 1, 1, 1 }));

    // Level-up: "N" raises the selected skill, "n" does nothing.
    gSeams.clear();
    ASSERT_EQ(pcSetStat(PC_STAT_UNSPENT_SKILL_POINTS, 10), 0);
    int before = skillGetValue(gDude, 0);
    int raised = -1;
    int after = -1;
    open(false, [&](int frame) {
        // The case of the letter matters here: N takes effect before frame 1, n before frame 2, so
        // the two readings separate what each of them did.
        const int keys[] = { 'N', 'n', KEY_ESCAPE };
        if (frame == 0) {
            characterEditorSelectedItem = 61;
            gCharacterEditorCurrentSkill = 0;
        }
        if (frame == 1) {
            raised = skillGetValue(gDude, 0);
        }
        if (frame == 2) {
            after = skillGetValue(gDude, 0);
            // Compared with the count of the editor alone in creation mode. The difference of 0
            // shows that no further window is open.
            windows.push_back(windowGetCount() - editorWindows);
        }
        if (frame < 3) {
            enqueueInputEvent(keys[frame]);
        }
    });
    EXPECT_GT(raised, before);
    EXPECT_EQ(after, raised);
    EXPECT_EQ(windows, (std::vector<int> { 1, 1, 1, 0 })) << "no name window in level-up mode";
}

// Big numbers read from the digit strip: out of range reads 99, 7 reads 07, flag 2 takes the
// strip's right half, and an animated change shows the blank cell for 123 ms per digit.
TEST_F(CharacterEditorScreenTest, BigNumbers)
{
    CacheEntry *handle = nullptr;
    int width = 0;
    int height = 0;
    // The strip stays locked until the end of the test, because cellAt compares against its pixels
    // during the editor's loop.
    unsigned char *strip = artLockFrameDataReturningSize(
        buildFid(OBJ_TYPE_INTERFACE, 170, 0, 0, 0), &handle, &width, &height);
    ASSERT_NE(strip, nullptr);
    // Finds which of the strip's 12 cells, each 14 by 24 pixels, stands at a place in the 640-wide
    // window buffer. It returns the cell's index, or -1 if none matches in full, so for a digit
    // the result is the digit itself.
    auto cellAt = [&](const unsigned char *buffer, int x, int y, bool second) {
        for (int cell = 0; cell < 12; cell++) {
            bool same = true;
            for (int row = 0; row < 24 && same; row++) {
                same = memcmp(buffer + (y + row) * 640 + x,
                           strip + row * width + (second ? width / 2 : 0) + cell * 14, 14)
                    == 0;
            }
            if (same) {
                return cell;
            }
        }
        return -1;
    };

    struct Case {
        int value;
        int flags;
        int tens;
        int units;
    };

    const Case cases[] = { { 100, 0, 9, 9 }, { -1, 0, 9, 9 }, { 7, 0, 0, 7 }, { 11, 2, 1, 1 },
        { 42, 0, 4, 2 } };
    unsigned int elapsed = 0;
    open(true, [&](int frame) {
        if (frame != 0) {
            return;
        }
        for (const Case &c : cases) {
            SCOPED_TRACE(c.value);
            characterEditorDrawBigNumber(100, 300, c.flags, c.value, 0, gCharacterEditorWindow);
            EXPECT_EQ(cellAt(gCharacterEditorWindowBuffer, 100, 300, c.flags == 2), c.tens);
            // The units stand one cell to the right of the tens, at 100 + 14.
            EXPECT_EQ(cellAt(gCharacterEditorWindowBuffer, 114, 300, c.flags == 2), c.units);
        }
        unsigned int start = compat_timeGetTime();
        // An animated change from 5 to 15: the tens go from 0 to 1 and the units stay 5. One digit
        // changes, so the drawing waits 123 ms once and not twice.
        characterEditorDrawBigNumber(100, 300, 1, 15, 5, gCharacterEditorWindow);
        elapsed = compat_timeGetTime() - start;
        EXPECT_EQ(cellAt(gCharacterEditorWindowBuffer, 100, 300, false), 1);
        EXPECT_EQ(cellAt(gCharacterEditorWindowBuffer, 114, 300, false), 5);
        enqueueInputEvent(KEY_ESCAPE);
    });
    EXPECT_GE(elapsed, 123u) << "one changed digit";
    EXPECT_LT(elapsed, 2 * 123u);
    artUnlock(handle);
}

// 400 words of five characters, 2,000 in all, are more than the card's wrapping takes, so the
// drawing must report -1. The second drawing, with a subtitle and a short text, has to work
// straight after it, so the failure may leave nothing behind.
TEST_F(CharacterEditorScreenTest, CardThatCannotBeWrapped)
{
    std::string words;
    for (int word = 0; word < 400; word++) {
        words += "word ";
    }
    int wrapped = 0;
    int plain = 0;
    open(true, [&](int frame) {
        if (frame == 0) {
            wrapped = characterEditorDrawCardWithOptions(0, "Title", nullptr, words.c_str());
            plain = characterEditorDrawCardWithOptions(0, "Title", "sub", "A short text.");
            enqueueInputEvent(KEY_ESCAPE);
        }
    });
    EXPECT_EQ(wrapped, -1);
    EXPECT_EQ(plain, 0);
}

// ---- Drawing, read back through a font that records what it is asked to write ----

namespace {

// One call to draw text, with its place given in editor window coordinates and the font that was
// current at that moment.
struct Written {
    std::string text;
    int x;
    int y;
    int color;
    int font;
};

std::vector<Written> gWritten;
int gRecordingFont = 101;

void recordingSetCurrent(int font)
{
    gRecordingFont = font;
}

// The font is handed only a pointer to where the text should go, so the place is worked out from
// its distance to the start of the window's buffer: an offset of 28903 is 45 * 640 + 103, hence x
// 103 and y 45. Text drawn into other buffers is dropped, and so is text drawn while there is no
// editor window.
void recordingDraw(unsigned char *buffer, const char *string, int, int, int color)
{
    if (gCharacterEditorWindowBuffer == nullptr) {
        return;
    }
    ptrdiff_t offset = buffer - gCharacterEditorWindowBuffer;
    if (offset >= 0 && offset < 640 * 480) {
        gWritten.push_back(
            { string, (int)(offset % 640), (int)(offset / 640), color, gRecordingFont });
    }
}

}  // namespace

// The same editor with a font that draws nothing and notes each text instead. Tests can then check
// wording and position without comparing pixels. Positions are exact because every character is
// measured as 6 pixels and a line as 10.
class CharacterEditorDrawingTest : public CharacterEditorScreenTest {
protected:
    void SetUp() override
    {
        CharacterEditorScreenTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The normal fonts are taken out first, so that requests for fonts 100 to 110 go to the
        // recording one.
        interfaceFontsExit();
        fontManagerReset();
        // The shell's block-font measures: 6 pixels a character, 10 a line.
        using namespace shell_screen;
        // Static because it is registered by address and must still be there when the editor
        // draws, long after SetUp has returned.
        static FontManager recording = { 100, 110, recordingSetCurrent, recordingDraw,
            blockLineHeight, blockStringWidth, blockCharacterWidth, blockStringWidth, blockZero,
            blockStringZero, blockMonoWidth };
        ASSERT_EQ(fontManagerAdd(&recording), 0);
        fontSetCurrent(101);
        gWritten.clear();
    }

    // What was written at (x, y) last during the first frame, or "?".
    static std::string textAt(const std::vector<Written> &written, int x, int y)
    {
        // Later text at the same place wins, as it would on the screen. A place nothing was
        // written to gives "?", which CardByItem also uses to expect an empty card.
        std::string found = "?";
        for (const Written &entry : written) {
            if (entry.x == x && entry.y == y) {
                found = entry.text;
            }
        }
        return found;
    }

    // Opens the editor, lets setUp run on the first frame, clears the record and redraws with
    // draw; returns what draw wrote.
    std::vector<Written> drawn(bool creation, std::function<void()> draw)
    {
        std::vector<Written> written;
        open(creation, [&](int frame) {
            if (frame == 0) {
                // The editor has drawn itself in full by now. Clearing here leaves only what draw
                // writes, and the copy below is taken before the loop can draw any more.
                gWritten.clear();
                draw();
                written = gWritten;
                enqueueInputEvent(KEY_ESCAPE);
            }
        });
        return written;
    }
};

TEST_F(CharacterEditorDrawingTest, ValueWordsOfPrimaryStats)
{
    const std::pair<int, const char *> cases[] = { { 1, "Awful" }, { 10, "Super" },
        { 11, "Heroic" } };
    for (const auto &[value, word] : cases) {
        SCOPED_TRACE(value);
        traitsSetSelected(value == 11 ? TRAIT_PRODIGY : -1, -1);
        // 11 cannot be a base value, so it is made of 10 and the trait's +1. The word has to
        // follow the value with the trait, not the base.
        dudeData().baseStats[STAT_STRENGTH] = value == 11 ? 10 : value;
        auto written = drawn(true, [] { characterEditorDrawPrimaryStat(STAT_STRENGTH, false, 0); });
        EXPECT_EQ(textAt(written, 103, 37 + 8), word);
    }
    traitsSetSelected(-1, -1);
}

TEST_F(CharacterEditorDrawingTest, DerivedStatLines)
{
    int lineHeight = 10;
    // Third line of the lower block: 182 + 10 + 2 * 13 = 218. The fourth line, damage resistance,
    // is at 231.
    int meleeY = 182 + lineHeight + 2 * (lineHeight + 3);
    int melee = critterGetStat(gDude, STAT_MELEE_DAMAGE);
    auto written = drawn(false, [] { characterEditorDrawDerivedStats(); });
    EXPECT_EQ(textAt(written, 194, meleeY), "Melee Dmg");
    EXPECT_EQ(textAt(written, 288, meleeY), std::to_string(melee));
    EXPECT_EQ(textAt(written, 194, 179), "Armor Class");
    EXPECT_EQ(textAt(written, 288, 182 + lineHeight + 3 * (lineHeight + 3)),
        std::to_string(critterGetStat(gDude, STAT_DAMAGE_RESISTANCE)) + "%");

    // A rank of perk 2 takes 2 off what the line shows.
    perkSetSeamRank(2, 1);
    written = drawn(false, [] { characterEditorDrawDerivedStats(); });
    // The stat is read again after the perk is given, so only the 2 the line itself takes off is
    // tested, whatever the perk does to the stat.
    EXPECT_EQ(textAt(written, 288, meleeY), std::to_string(critterGetStat(gDude, 11) - 2));
    perksReset();

    // Hit points: current and maximum in level-up mode, the maximum twice in creation mode.
    critterAdjustHitPoints(gDude, -2);
    int maximum = critterGetStat(gDude, STAT_MAXIMUM_HIT_POINTS);
    written = drawn(false, [] { characterEditorDrawDerivedStats(); });
    EXPECT_EQ(
        textAt(written, 263, 46), std::to_string(maximum - 2) + "/" + std::to_string(maximum));
    written = drawn(true, [] { characterEditorDrawDerivedStats(); });
    EXPECT_EQ(textAt(written, 263, 46), std::to_string(maximum) + "/" + std::to_string(maximum));
}

TEST_F(CharacterEditorDrawingTest, LevelLines)
{
    struct Case {
        int level;
        const char *third;
    };

    // The experience for the next level is level * (level + 1) / 2 thousands: 3,000 at level 2 and
    // 45 * 46 / 2 = 1,035 thousands at level 45, where the label is cut to "Next:". Level 99 has
    // no next one and shows dashes.
    const Case cases[] = { { 2, "Next Level: 3,000" }, { 45, "Next: 1,035,000" },
        { 99, "Next Level: ------" } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        ASSERT_EQ(pcSetStat(PC_STAT_LEVEL, c.level), 0);
        characterEditorInit();
        // Set equal to the player's level after the initialisation, so the opening has no levels
        // to settle and no perk dialog comes before the drawing.
        gCharacterEditorLastLevel = c.level;
        auto written = drawn(false, [] {
            characterEditorSelectedItem = 9;
            characterEditorDrawPcStats();
        });
        EXPECT_EQ(textAt(written, 32, 280), "Level: " + std::to_string(c.level));
        EXPECT_EQ(textAt(written, 32, 282 + 2 * 10), c.third);
    }
}

TEST_F(CharacterEditorDrawingTest, CardByItem)
{
    auto message = [](int number) {
        static const std::map<int, std::string> texts = { { 120, "Character Points" },
            { 122, "Next Level" }, { 300, "Hit Points" }, { 312, "Poisoned" },
            { 144, "Tag Skills" }, { 130, "Skill Points" }, { 150, "Skills" },
            { 146, "Optional Traits" } };
        return texts.at(number);
    };

    struct Case {
        bool creation;
        int item;
        std::string title;
    };

    // Items 7 and 79 have different cards in the two modes. Items 8 and 9 have one only in
    // level-up mode; in creation mode nothing at all may be written for them.
    const Case cases[] = {
        { true, 0, statGetName(0) },
        { true, 7, message(120) },
        { false, 7, pcStatGetName(PC_STAT_LEVEL) },
        { false, 8, pcStatGetName(PC_STAT_EXPERIENCE) },
        { false, 9, message(122) },
        { true, 8, "?" },
        { true, 9, "?" },
        { true, 43, message(300) },
        { true, 44, message(312) },
        { true, 51, statGetName(STAT_ARMOR_CLASS) },
        { true, 63, skillGetName(2) },
        { true, 79, message(144) },
        { false, 79, message(130) },
        { true, 80, message(150) },
        { true, 81, message(146) },
        { true, 82, traitGetName(0) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.item << (c.creation ? " creation" : " level-up"));
        auto written = drawn(c.creation, [&] {
            characterEditorSelectedItem = c.item;
            // A trait's card is drawn after the trait list, as two separate steps. What the list
            // writes is cleared, so that only the card's own text is looked at.
            if (c.item >= 82) {
                characterEditorDrawOptionalTraits();
                gWritten.clear();
            }
            characterEditorDrawCard();
        });
        EXPECT_EQ(textAt(written, 348, 272), c.title);
        if (c.title == "?") {
            EXPECT_TRUE(written.empty()) << "the card area stays clear";
        }
    }

    // A skill's subtitle stands after the title: [137], its default value and what the stats
    // add, the default named once.
    for (int skill = 0; skill < SKILL_COUNT; skill++) {
        SCOPED_TRACE(skill);
        auto written = drawn(true, [skill] {
            characterEditorSelectedItem = 61 + skill;
            characterEditorDrawCard();
        });
        std::string title = skillGetName(skill);
        // The subtitle's place depends on the title's width: the title starts at 348 and 8 pixels
        // follow it, so a title of 10 characters puts the subtitle at 356 + 60 = 416.
        std::string subtitle = textAt(written, 356 + 6 * (int)title.size(), 268);
        // rfind with position 0 can only match at the very start, so this tests the beginning of
        // the text. The stats part after it differs from skill to skill and is left open.
        EXPECT_EQ(
            subtitle.rfind("Default: " + std::to_string(skillGetDefaultValue(skill)) + "% + ", 0),
            0u)
            << subtitle;
        EXPECT_EQ(std::count(subtitle.begin(), subtitle.end(), '%'), 1) << subtitle;
        if (skill == 0) {
            EXPECT_EQ(subtitle, "Default: 5% + 4 x AG");
        }
    }
}

// The card sound: never for the first card of a visit, then only when the picture or the title
// changes.
TEST_F(CharacterEditorDrawingTest, CardSound)
{
    std::vector<int> sounds;
    open(true, [&](int frame) {
        auto count = [] { return (int)std::count(gSeams.begin(), gSeams.end(), "sound isdxxxx1"); };
        const int keys[] = { KEY_ARROW_DOWN, KEY_ARROW_DOWN, 525, KEY_ESCAPE };
        if (frame == 0) {
            _mouse_set_position(50, 80);  // on stat 1 again
        }
        // Counted before the frame queues its own key, so entry 1 holds the sounds after the first
        // key, entry 2 those after the second, and so on.
        sounds.push_back(count());
        if (frame < 4) {
            enqueueInputEvent(keys[frame]);
        }
    });
    // Opened on item 0 silently; two new items; stat 2 to stat 1 by the mouse changes the card.
    ASSERT_GE(sounds.size(), 4u);
    EXPECT_EQ(sounds[0], 0);
    EXPECT_EQ(sounds[1], 1);
    EXPECT_EQ(sounds[2], 2);
    EXPECT_EQ(sounds[3], 3);

    // Choosing the item that is already on the card makes no sound.
    gSeams.clear();
    sounds.clear();
    open(true, [&](int frame) {
        if (frame == 0) {
            _mouse_set_position(50, 40);  // stat 0, already selected
            enqueueInputEvent(525);
        } else if (frame == 1) {
            sounds.push_back((int)std::count(gSeams.begin(), gSeams.end(), "sound isdxxxx1"));
            enqueueInputEvent(KEY_ESCAPE);
        }
    });
    EXPECT_EQ(sounds, std::vector<int> { 0 });
}

// The description wraps short of the picture's first dark column, read from column 8 on.
TEST_F(CharacterEditorDrawingTest, WrapWidthFromThePicture)
{
    int dark = -1;
    int light = -1;
    // Takes one dark and one light colour out of the loaded palette by brightness, so that the
    // test does not depend on its order. Index 0 is left out.
    for (int index = 1; index < 256 && (dark == -1 || light == -1); index++) {
        if (HighRGB(index) <= 1 && dark == -1) {
            dark = index;
        } else if (HighRGB(index) > 5 && light == -1) {
            light = index;
        }
    }
    ASSERT_NE(dark, -1);
    ASSERT_NE(light, -1);

    std::string text;
    for (int word = 0; word < 30; word++) {
        text += "abcd ";
    }
    // The width is 128 plus the first dark column: 128 + 20 = 148. Column 0 counts as 8 and gives
    // 136. With no dark pixel the limit of 150 applies and gives 278.
    const std::pair<int, int> cases[] = { { 150, 278 }, { 20, 148 }, { 0, 136 }, { -1, 278 } };
    for (const auto &[column, width] : cases) {
        SCOPED_TRACE(column);
        FrmFrame picture;
        picture.width = 160;
        picture.height = 4;
        picture.pixels.assign(160 * 4, (unsigned char)light);
        if (column >= 0) {
            picture.pixels[2 * 160 + column] = (unsigned char)dark;
            picture.pixels[3 * 160 + 155] = (unsigned char)dark;  // past 150: never counted
        }
        std::vector<unsigned char> bytes = frmBuild(frmSingleDirection({ picture })).bytes;
        mDir.write("content/art/mervane/edcard0.frm", bytes);
        // The picture is replaced on disk for each row under the same name, so a cached copy of
        // the one before has to go.
        artCacheFlush();

        std::vector<std::string> lines;
        auto written =
            drawn(true, [&] { characterEditorDrawCardWithOptions(0, "T", nullptr, text.c_str()); });
        for (const Written &entry : written) {
            // The description starts at y 315; the title, drawn higher up, is not counted.
            if (entry.y >= 315) {
                lines.push_back(entry.text);
            }
        }
        short offsets[WORD_WRAP_MAX_COUNT];
        short count = 0;
        fontSetCurrent(101);
        ASSERT_EQ(wordWrap(text.c_str(), width, offsets, &count), 0);
        // The last offset marks the end of the text, so there is one line fewer than offsets. The
        // card has room for (437 - 315) / 10 = 12 lines and the rest is not drawn.
        int expected = std::min<int>(count - 1, (437 - 315) / 10);
        EXPECT_EQ((int)lines.size(), expected);
        ASSERT_FALSE(lines.empty());
        EXPECT_LE(6 * (int)lines[0].size(), width);
        // Another word of five characters would no longer fit on the first line. Together with the
        // check above this pins the width from both sides.
        EXPECT_GT(6 * (int)(lines[0].size() + 5), width) << "no shorter than it must be";
    }
}

// The windows over the editor answer the screenshot key as the editor does, and stay open.
TEST_F(CharacterEditorScreenTest, WindowsOverTheEditorTakeScreenshots)
{
    struct Case {
        const char *name;
        bool creation;
        int opener;
    };

    const Case cases[] = {
        { "name", true, 'n' },
        { "age", true, 'a' },
        { "sex", true, 's' },
        { "options", true, 'o' },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string shot = mDir.file("scr00000.bmp");
        // Each row produces the same file name. The shot of the row before has to go, or it would
        // pass for this window's.
        remove(shot.c_str());
        bool stayed = false;
        EXPECT_EQ(open(c.creation,
                      [&](int frame) {
                          if (frame == 0) {
                              enqueueInputEvent(c.opener);
                          } else if (frame == 1) {
                              enqueueInputEvent(KEY_F12);
                          } else if (frame == 2) {
                              Window *top = windowGetByZOrder(windowGetCount() - 1);
                              // The editor's own window is 640 wide. A narrower one on top shows
                              // that the key was taken without closing the small window. Escape
                              // then has to be sent twice, once for that window and once for the
                              // editor.
                              stayed = top != nullptr && top->width != 640;
                              enqueueInputEvent(KEY_ESCAPE);
                          } else if (frame == 3) {
                              enqueueInputEvent(KEY_ESCAPE);
                          }
                      }),
            1);
        EXPECT_TRUE(stayed);
        EXPECT_TRUE(fileExists(shot));
    }
}

// Level-up mode holds game mode 0x200 and turns the live map off while open; creation mode does
// neither. A quit request of the game ends the loop as a cancel.
TEST_F(CharacterEditorScreenTest, ModesAndTheQuitRequest)
{
    for (bool creation : { true, false }) {
        SCOPED_TRACE(creation ? "creation" : "level-up");
        isoEnable();
        bool editorMode = false;
        bool mapOff = false;
        int rc = open(creation, [&](int frame) {
            if (frame == 0) {
                editorMode = GameMode::isInGameMode(GAME_MODE_EDITOR);
                mapOff = isoIsDisabled();
                characterEditorSelectedItem = 61;
                enqueueInputEvent(creation ? EDITOR_TAG_FIRST + 3 : '+');
            } else if (frame == 1) {
                // No Escape is queued, so the flag alone has to end the loop well before the
                // ticker's limit.
                _game_user_wants_to_quit = 2;
            }
        });
        // Cleared at once, because a flag left set would end the loops of later openings too.
        _game_user_wants_to_quit = 0;
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(editorMode, !creation);
        EXPECT_EQ(mapOff, !creation);
        // Both the map and the game mode must be back to normal after this way out as well as
        // after the usual keys.
        EXPECT_FALSE(isoIsDisabled()) << "the live map is on again";
        EXPECT_FALSE(GameMode::isInGameMode(GAME_MODE_EDITOR));
    }
}

// A rank the player held at the opening comes back on cancel even when the perk's requirements
// refuse it at that moment.
TEST_F(CharacterEditorScreenTest, CancelGivesBackARefusedPerk)
{
    int refused = -1;
    for (int perk = 0; perk < PERK_COUNT && refused == -1; perk++) {
        // Looks for the first perk the player does not qualify for. A perk that is granted is
        // taken away again, so the search leaves the character as it was.
        if (perkAdd(gDude, perk) == -1) {
            refused = perk;
        } else {
            perkRemove(gDude, perk);
        }
    }
    ASSERT_NE(refused, -1);
    // Sets the rank directly, past the requirements that just refused it. This makes a player who
    // holds a perk he could not take now.
    perkSetSeamRank(refused, 1);
    int rc = open(false, [&](int frame) {
        if (frame == 0) {
            // Removed after the backup was taken. To restore it, cancel has to write the old rank
            // back without asking whether the player qualifies.
            perkRemove(gDude, refused);
            enqueueInputEvent(KEY_ESCAPE);
        }
    });
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(perkGetRank(gDude, refused), 1);
    perksReset();
}

// The minus buttons' fixed size never reads past smaller art: such art sizes them itself.
TEST_F(CharacterEditorScreenTest, SmallMinusArtSizesItsButtons)
{
    std::vector<unsigned char> list = readFile(mDir.file("content/art/intrface/intrface.lst"));
    std::vector<std::string> names(1);
    // The position of a line in this list is the number of the picture, so the file is split into
    // names, with carriage returns left out, and the names at 191 and 192 are the files to
    // replace.
    for (unsigned char c : list) {
        if (c == '\n') {
            names.emplace_back();
        } else if (c != '\r') {
            names.back() += (char)c;
        }
    }
    ASSERT_GT(names.size(), 192u);
    // 10 by 9 pixels, so exactly 90 bytes. If the buttons read a larger fixed size from it, they
    // would run past its end.
    FrmFrame small;
    small.width = 10;
    small.height = 9;
    small.pixels.assign(90, 1);
    for (int index : { 191, 192 }) {
        mDir.write(
            "content/art/intrface/" + names[index], frmBuild(frmSingleDirection({ small })).bytes);
    }
    artCacheFlush();

    std::set<std::pair<int, int>> sizes;
    open(true, [&](int frame) {
        if (frame == 0) {
            Window *window = windowGetWindow(gCharacterEditorWindow);
            for (Button *button = window->buttonListHead; button != nullptr;
                 button = button->next) {
                if (button->leftDownCode >= 510 && button->leftDownCode < 517) {
                    // Both edges belong to the button, so a width is right minus left plus 1.
                    sizes.insert({ button->rect.right - button->rect.left + 1,
                        button->rect.bottom - button->rect.top + 1 });
                }
            }
            enqueueInputEvent(KEY_ESCAPE);
        }
    });
    // One entry in the set means that all the minus buttons found have the size of the new art;
    // with none found, the set would be empty and the check would fail.
    EXPECT_EQ(sizes, (std::set<std::pair<int, int>> { { 10, 9 } }));
}
