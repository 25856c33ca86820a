// The character sheet written for a fixed character over the generated content, against a
// golden text file, and the fill rules of its lines. The labels come from an editor.msg of the
// test's own in the patches folder.
#include "character_printout.h"

#include <map>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "character_editor.h"
#include "character_editor_fixture.h"
#include "character_editor_folders.h"
#include "critter.h"
#include "game.h"
#include "harness.h"
#include "item.h"
#include "message_writer.h"
#include "object.h"
#include "perk.h"
#include "proto.h"
#include "screen_golden.h"
#include "stat.h"
#include "temp_dir.h"
#include "worldmap.h"

namespace {

// The whole file comes back as one string, so the golden comparison covers line ends and trailing
// spaces as well as the words.
std::string readText(const std::string &path)
{
    std::vector<unsigned char> bytes = readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Splits at each newline and leaves the newline out. An empty line is kept as "", and text after
// the last newline is dropped: "a\n\nb" gives "a" and "".
std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// The first line that contains needle; "" when none does.
std::string lineWith(const std::string &text, const std::string &needle)
{
    for (const std::string &line : linesOf(text)) {
        if (line.find(needle) != std::string::npos) {
            return line;
        }
    }
    return "";
}

// The labels by message number. The expected lines in the tests are spelled with these texts, so
// changing one here means changing the golden and the checks that quote it.
std::map<int, std::string> sheetMessages()
{
    std::map<int, std::string> texts = {
        { 125, "Karma" },
        { 620, "ASHVALE II CHARACTER RECORD" },
        { 621, "-- FOR THE ARCHIVE --" },
        { 622, "hours" },
        { 623, "::: Statistics :::" },
        { 624, "STR" },
        { 625, "HP" },
        { 626, "SEQ" },
        { 627, "PER" },
        { 628, "AC" },
        { 629, "HEAL" },
        { 630, "END" },
        { 631, "AP" },
        { 632, "CRIT" },
        { 633, "CHA" },
        { 634, "MELEE" },
        { 635, "CARRY" },
        { 636, "INT" },
        { 637, "DR" },
        { 638, "AGI" },
        { 639, "RAD" },
        { 640, "LCK" },
        { 641, "POI" },
        { 642, "Name:" },
        { 643, "Age:" },
        { 644, "Gender:" },
        { 645, "Male" },
        { 646, "Female" },
        { 647, "Level:" },
        { 648, "Exp:" },
        { 649, "Next:" },
        { 650, "::: Traits :::" },
        { 651, "::: Perks :::" },
        { 652, "::: Karma :::" },
        { 653, "::: Skills :::" },
        { 654, "::: Inventory :::" },
        { 655, "Total Weight:" },
        { 656, "::: Addictions :::" },
        { 657, "::: Reputation :::" },
        { 1004, "Hooked on Redcap" },
        { 1005, "Hooked on Ironleaf" },
        { 1009, "Drinker" },
        { 2000, "Revered" },
        { 2005, "Hated" },
        { 3001, "Saviour of the well" },
        { 3002, "Grave robber" },
        { 3201, "Good Samaritan" },
    };
    const char *const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep",
        "Oct", "Nov", "Dec" };
    // Months take the numbers 500 to 511, January first.
    for (int month = 0; month < 12; month++) {
        texts[500 + month] = months[month];
    }
    return texts;
}

}  // namespace

// Prepares a known player, global variables and label file, then lets each test change one thing
// and print again. The game reads its globals from this fixture's own vector, so the real pointer
// and length are kept aside and put back at the end.
class CharacterPrintoutTest : public CharacterEditorFixture {
protected:
    void SetUp() override
    {
        mkdir(mDir.file("patches").c_str(), 0755);
        CharacterEditorFixture::SetUp();
        // A fatal failure in the base set-up returns only from that function, so it has to be
        // checked here before going on.
        if (HasFatalFailure()) {
            return;
        }
        // No replacements: the labels exactly as sheetMessages() gives them.
        writeMessages({});
        // Zeroed, so that only the values makeCharacter() sets can show on the sheet. The highest
        // index used in these tests is 151.
        mGlobals.assign(400, 0);
        mSavedGlobals = gGameGlobalVars;
        mSavedGlobalsLength = gGameGlobalVarsLength;
        gGameGlobalVars = mGlobals.data();
        gGameGlobalVarsLength = (int)mGlobals.size();
        ASSERT_EQ(wmWorldMap_init(), 0);
        // Reached only when the init returned 0, since the assertion above leaves the function
        // otherwise; TearDown() then knows whether there is a world map to close.
        mWorldmap = true;
        ASSERT_EQ(karmaInit(), 0);
        ASSERT_EQ(genericReputationInit(), 0);
        ASSERT_EQ(customTownReputationInit(), 0);
        characterEditorInit();
        makeCharacter();
    }

    // Runs even when SetUp() stopped early. The globals pointer must be put back here, because
    // mGlobals dies with the fixture and the game would be left pointing into freed memory.
    void TearDown() override
    {
        emptyInventory();
        customTownReputationFree();
        genericReputationFree();
        karmaFree();
        if (mWorldmap) {
            wmWorldMap_exit();
        }
        gGameGlobalVars = mSavedGlobals;
        gGameGlobalVarsLength = mSavedGlobalsLength;
        perksReset();
        _ResetPlayer();
        characterEditorInit();
        CharacterEditorFixture::TearDown();
    }

    static Object *dude()
    {
        return gDude;
    }

    // Takes out each entry with its full quantity and destroys the object only once it has been
    // removed, so that the inventory never refers to a destroyed item.
    static void emptyInventory()
    {
        // From the last entry to the first, so that removing one does not shift those still to be
        // visited.
        for (int index = dude()->data.inventory.length - 1; index >= 0; index--) {
            Object *item = dude()->data.inventory.items[index].item;
            int quantity = dude()->data.inventory.items[index].quantity;
            if (itemRemove(dude(), item, quantity) == 0) {
                objectDestroy(item, nullptr);
            }
        }
    }

    // The sheet's labels with some replaced.
    void writeMessages(const std::map<int, std::string> &changes)
    {
        // Starts from the standard labels on every call, so replacements made by an earlier call
        // do not linger.
        std::map<int, std::string> texts = sheetMessages();
        for (const auto &[number, text] : changes) {
            texts[number] = text;
        }
        std::vector<MessageFixtureRecord> records;
        for (const auto &[number, text] : texts) {
            records.push_back({ std::to_string(number), "", text });
        }
        mDir.write("patches/text/english/game/editor.msg", messageFixtureText(records));
    }

    // Two traits, perks of ranks 1, 1 and 2, good karma and a deed, two known towns, two
    // addictions, kills of three types and seven inventory entries.
    void makeCharacter()
    {
        ASSERT_EQ(dudeSetName("Vera Lindqvist"), 0);
        ASSERT_EQ(critterSetBaseStat(dude(), STAT_STRENGTH, 7), 0);
        ASSERT_EQ(critterSetBaseStat(dude(), STAT_AGILITY, 8), 0);
        critterUpdateDerivedStats(dude());
        // Far more than the maximum, to fill the hit points up to it; HitPointsAreTheEditorsOwn
        // counts its loss of 5 from there. It comes after the derived stats are updated, because
        // the maximum is one of them.
        critterAdjustHitPoints(dude(), 1000);
        pcSetStat(PC_STAT_LEVEL, 2);
        pcSetStat(PC_STAT_EXPERIENCE, 1500);
        // The traits go into the editor's own slots, where -1 means no trait, as
        // NoTraitsNoPerksNoHeadings uses it.
        gCharacterEditorTempTraits[0] = 2;
        gCharacterEditorTempTraits[1] = 9;
        perkSetSeamRank(3, 1);
        perkSetSeamRank(14, 2);
        perkSetSeamRank(40, 1);

        mGlobals[0] = 300;   // karma
        mGlobals[151] = 1;   // a deed of the karma table
        mGlobals[47] = 30;   // area 0
        mGlobals[48] = -16;  // area 2
        mGlobals[21] = 1;
        mGlobals[26] = 1;
        // The same two areas whose reputation was set above, 30 and -16; the sheet test looks for
        // one "Revered" and one "Hated" line.
        for (int area : { 0, 2 }) {
            wmAreaSetVisibleState(area, 1, true);
            wmAreaMarkVisitedState(area, 2);
        }

        // Six kills of three types: type 1 twice, type 4 once and type 10 three times. The sheet
        // test relies on there being three types.
        for (int killType : { 1, 1, 4, 10, 10, 10 }) {
            killsIncByType(killType);
        }

        // Anything already carried would add entries and upset the count of seven checked below.
        emptyInventory();
        const std::pair<int, int> items[] = { { CONTENT_PID_PISTOL, 1 }, { CONTENT_PID_AMMO, 48 },
            { CONTENT_PID_ARMOR, 1 }, { CONTENT_PID_DRUG, 3 }, { CONTENT_PID_CHEST, 1 },
            { CONTENT_PID_KNIFE, 2 }, { CONTENT_PID_MONEY, 1250 } };
        for (const auto &[pid, quantity] : items) {
            Object *item = nullptr;
            ASSERT_EQ(objectCreateWithPid(&item, pid), 0) << pid;
            ASSERT_EQ(itemAdd(dude(), item, quantity), 0) << pid;
        }
        // Counts entries, not pieces: the 48 rounds and the 1250 coins are one entry each.
        ASSERT_EQ(dude()->data.inventory.length, 7);
    }

    // The name passed in is relative, and the sheet is read back from the patches folder. The
    // result is checked with EXPECT because gtest's ASSERT macros cannot be used in a function
    // that returns a value.
    std::string print()
    {
        EXPECT_EQ(characterPrintToFile("SHEET.TXT"), 0);
        return readText(mDir.file("patches/SHEET.TXT"));
    }

    // Must not be resized after SetUp(), as the game holds a raw pointer to its data.
    std::vector<int> mGlobals;
    int *mSavedGlobals = nullptr;
    int mSavedGlobalsLength = 0;
    bool mWorldmap = false;
};

TEST_F(CharacterPrintoutTest, SheetOfAFixedCharacter)
{
    std::string sheet = print();
    std::string path = std::string(ASHVALE_GOLDEN_DIR) + "/editor/printout.txt";
    // When goldens are being rewritten, the comparison below only reads back what was just
    // written, so the checks after it are what still test the sheet.
    if (goldensUpdating()) {
        FILE *file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(sheet.data(), 1, sheet.size(), file);
        fclose(file);
    }
    EXPECT_EQ(sheet, readText(path)) << "golden " << path;

    // What the golden shows, said in words.
    std::vector<std::string> lines = linesOf(sheet);
    // Only the start of the line is compared; the number after "Next: " is left to the golden.
    const std::string level = "Level: 02 Exp: 1,500 " + std::string(7, ' ') + "Next: ";
    EXPECT_EQ(lineWith(sheet, "Level:").substr(0, level.size()), level) << "1,500, then 7 spaces";
    EXPECT_EQ(lineWith(sheet, "Karma:"), "  Karma: 300 (Good Samaritan)");
    // Checks the indent and the presence together: with no such line lineWith() gives "", which is
    // not two spaces.
    EXPECT_EQ(lineWith(sheet, "Revered").substr(0, 2), "  ");
    EXPECT_NE(lineWith(sheet, "Hated"), "");
    EXPECT_NE(lineWith(sheet, "Hooked on Redcap"), "");
    EXPECT_NE(lineWith(sheet, "Drinker"), "");

    // Skills beside the kills: the first three lines carry the three kill types.
    size_t skills = 0;
    while (skills < lines.size() && lines[skills] != "::: Skills :::") {
        skills++;
    }
    // The last skill line read below is skills + 1 + 17, so this keeps the loop inside the vector.
    // It also fails when the heading was not found, as skills then equals the line count.
    ASSERT_LT(skills + 18, lines.size());
    for (int skill = 0; skill < 18; skill++) {
        const std::string &line = lines[skills + 1 + skill];
        // A skill alone takes at most 30 characters; a longer line has a kill count beside it.
        EXPECT_EQ(line.size() > 30, skill < 3) << line;
    }

    // Seven entries: rows of three, three and one, each entry 25 characters.
    size_t inventory = 0;
    while (inventory < lines.size() && lines[inventory] != "::: Inventory :::") {
        inventory++;
    }
    ASSERT_LT(inventory + 4, lines.size());
    EXPECT_EQ(lines[inventory + 1].size(), 75u);
    EXPECT_EQ(lines[inventory + 2].size(), 75u);
    EXPECT_EQ(lines[inventory + 3].size(), 25u);
    // The empty line shows that no fourth row follows.
    EXPECT_EQ(lines[inventory + 4], "");
}

TEST_F(CharacterPrintoutTest, FillRules)
{
    struct Case {
        const char *name;
        std::map<int, std::string> messages;
        const char *dudeName;
        std::string needle;
        std::string expected;
    };

    // The three header cases agree with a left margin of (76 - length) / 2, rounded down: 74
    // characters give 1 space, 75 give 0 and 3 give 36.
    const std::string header74(74, 'H');
    const std::string header75(75, 'H');
    const Case cases[] = {
        { "a header of 74 gets one space", { { 620, header74 } }, "Vera", header74,
            " " + header74 },
        { "a header of 75 gets none", { { 620, header75 } }, "Vera", header75, header75 },
        { "a short header", { { 620, "ABC" } }, "Vera", "ABC", std::string(36, ' ') + "ABC" },
        { "the name part padded to 27", {}, "Vera",
            "Name: ", "Name: Vera                 Age: 25Gender: Male" },
        { "a name part of 27 gets no spaces", {}, "Vera Lindqvist-Aaltonen",
            "Name: ", "Name: Vera Lindqvist-AaltonenAge: 25Gender: Male" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written before each print, so every case also depends on the printout reading the label
        // file afresh.
        writeMessages(c.messages);
        ASSERT_EQ(dudeSetName(c.dudeName), 0);
        EXPECT_EQ(lineWith(print(), c.needle), c.expected);
    }
}

// The sheet appends the age and the gender to the padded name as the labels come: the game's
// own labels must part the fields, whatever the name's length.
TEST_F(CharacterPrintoutTest, TheGamesLabelsPartTheNameLine)
{
    const std::vector<unsigned char> &editor =
        harnessContentSet().files.at("text/english/game/editor.msg");
    // Replaces the test's own labels with those of the generated content, whose spacing is what is
    // being tested.
    mDir.write("patches/text/english/game/editor.msg", std::string(editor.begin(), editor.end()));
    ASSERT_EQ(critterSetBaseStat(dude(), STAT_GENDER, 1), 0);
    for (const char *name : { "Vera", "Vera Lindqvist-Aaltonen" }) {
        SCOPED_TRACE(name);
        ASSERT_EQ(dudeSetName(name), 0);
        std::string line = lineWith(print(), "Name:");
        // The whole line must match, with at least one space before each label. The name goes into
        // the pattern unescaped, so a name added to the list must hold no regex characters; a
        // hyphen outside brackets is plain.
        EXPECT_TRUE(std::regex_match(
            line, std::regex(".*" + std::string(name) + " +Age: 25 +Gender: Female")))
            << line;
    }
}

// A character being made is whole, as the editor shows it: not the hit points the object kept
// from the premade it was made over.
TEST_F(CharacterPrintoutTest, HitPointsAreTheEditorsOwn)
{
    int maximum = critterGetStat(dude(), STAT_MAXIMUM_HIT_POINTS);
    critterAdjustHitPoints(dude(), -5);
    char whole[16];
    char hurt[16];
    // Each number is padded with zeros to three digits: with a maximum of 37 the whole character
    // reads "037/037" and the hurt one "032/037".
    snprintf(whole, sizeof(whole), "%.3d/%.3d", maximum, maximum);
    snprintf(hurt, sizeof(hurt), "%.3d/%.3d", maximum - 5, maximum);
    bool creation = gCharacterEditorIsCreationMode;
    // The object is 5 points short in both passes; only the mode flag differs, and with it whether
    // the sheet shows the loss.
    for (bool making : { true, false }) {
        SCOPED_TRACE(making);
        gCharacterEditorIsCreationMode = making;
        std::string line = lineWith(print(), "HP ");
        EXPECT_NE(line.find(making ? whole : hurt), std::string::npos) << line;
    }
    gCharacterEditorIsCreationMode = creation;
}

TEST_F(CharacterPrintoutTest, KarmaBelowEveryTitleLeavesTheHeadingAlone)
{
    // Karma of 100 is below both thresholds, 1000 and 250, and the deed is cleared too, so nothing
    // is left to print in this section.
    GenericReputationEntry titles[] = { { 1000, 3200 }, { 250, 3201 } };
    GenericReputationEntry *saved = gGenericReputationEntries;
    int savedLength = gGenericReputationEntriesLength;
    gGenericReputationEntries = titles;
    gGenericReputationEntriesLength = 2;
    mGlobals[0] = 100;
    mGlobals[151] = 0;
    std::string sheet = print();
    // Put back before any assertion can leave the test: titles is a local array, and TearDown()
    // frees the reputation table, which must be the game's own by then.
    gGenericReputationEntries = saved;
    gGenericReputationEntriesLength = savedLength;

    std::vector<std::string> lines = linesOf(sheet);
    size_t karma = 0;
    while (karma < lines.size() && lines[karma] != "::: Karma :::") {
        karma++;
    }
    ASSERT_LT(karma + 2, lines.size());
    EXPECT_EQ(lines[karma + 1], "") << "nothing under the heading";
    EXPECT_EQ(lines[karma + 2], "::: Reputation :::");
}

// Unlike the karma heading, which stays over an empty section, these two headings go when there is
// nothing to list.
TEST_F(CharacterPrintoutTest, NoTraitsNoPerksNoHeadings)
{
    gCharacterEditorTempTraits[0] = -1;
    gCharacterEditorTempTraits[1] = -1;
    perksReset();
    std::string sheet = print();
    EXPECT_EQ(sheet.find("::: Traits :::"), std::string::npos);
    EXPECT_EQ(sheet.find("::: Perks :::"), std::string::npos);
}

// A full disk takes the writes (they are buffered) and fails the close, or fails a write.
TEST_F(CharacterPrintoutTest, FullDiskFailsThePrintout)
{
    struct stat info;
    // The device is not present on every system; without it there is no full disk to write to, so
    // the test is skipped.
    if (stat("/dev/full", &info) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    EXPECT_EQ(characterPrintToFile("/dev/full"), -1);
}

TEST_F(CharacterPrintoutTest, UnwritablePathWritesNothing)
{
    EXPECT_EQ(characterPrintToFile("nowhere/at/all/SHEET.TXT"), -1);
    struct stat info;
    // A stat that fails means the folder is absent: the printout must not create missing folders,
    // neither under patches nor beside it.
    EXPECT_NE(stat(mDir.file("patches/nowhere").c_str(), &info), 0);
    EXPECT_NE(stat(mDir.file("nowhere").c_str(), &info), 0);
}
