/*
 * Checks the karma, reputation and town tables behind the character editor's folders, then the
 * folders as the running editor draws them. The table tests hand lines, lists or small files to
 * the readers and compare the global arrays those fill. The folder tests open the editor headless,
 * set its global folder state on the first frame, draw again, and compare the lines the seam probe
 * heard and the card that was set. Tables and configuration are shared by the whole process, so
 * what a test puts there has to be freed or blanked before the next one.
 */
#include "character_editor_folders.h"

#include <filesystem>
#include <fstream>
#include <limits.h>
#include <stdio.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "character_editor.h"
#include "character_editor_folders_fixture.h"
#include "config.h"
#include "critter.h"
#include "game.h"
#include "korva_config.h"
#include "perk.h"
#include "temp_dir.h"
#include "trait.h"
#include "worldmap.h"

namespace {

// Makes the parent folders first, so a test can name data/... in an empty directory. Binary mode
// keeps "\r" and "\n" as given, and truncation lets a second call replace a file instead of adding
// to it. The stream closes on return, so the text is on disk before a reader opens the file.
void writeText(const std::string &path, const std::string &text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Copies the global table into plain vectors, so that one comparison covers the number of rows,
// their order and their fields, and a failure prints them.
std::vector<std::vector<int>> karmaRows()
{
    std::vector<std::vector<int>> rows;
    for (int index = 0; index < gKarmaEntriesLength; index++) {
        const KarmaEntry &entry = gKarmaEntries[index];
        rows.push_back(
            { entry.globalVariable, entry.frmId, entry.nameMessage, entry.descriptionMessage });
    }
    return rows;
}

// The same for the reputation titles, with the threshold first and the title's message second.
std::vector<std::vector<int>> genericReputationRows()
{
    std::vector<std::vector<int>> rows;
    for (int index = 0; index < gGenericReputationEntriesLength; index++) {
        rows.push_back({ gGenericReputationEntries[index].threshold,
            gGenericReputationEntries[index].titleMessage });
    }
    return rows;
}

}  // namespace

// Each line alone: comments, blank lines, separators, too few and too many fields, atoi's rules.
TEST(KarmaTablesTest, ParseLines)
{
    struct Case {
        const char *line;
        std::vector<int> karma;    // empty: ignored
        std::vector<int> generic;  // empty: ignored
    };

    // Both parsers get every line: karma needs four fields, a reputation title two, so "1 2 3"
    // fails the first and passes the second, and "7" fails both. A run of separators counts as
    // one, fields past the needed ones are ignored, and a field that is no number reads as 0: "1 #
    // 2 3 4" gives 1, 0, 2, 3 and leaves the 4 over.
    const Case cases[] = {
        { "# 1 2 3 4", {}, {} }, { "  \t# indented comment 1 2 3 4", {}, {} }, { "", {}, {} },
        { "\n", {}, {} }, { " \t \r\n", {}, {} }, { "1 2 3 4\n", { 1, 2, 3, 4 }, { 1, 2 } },
        { "1,2,3,4", { 1, 2, 3, 4 }, { 1, 2 } }, { "  1\t2 ,\t3,,4\r\n", { 1, 2, 3, 4 }, { 1, 2 } },
        { "1 2 3", {}, { 1, 2 } }, { "1 2 3 \n", {}, { 1, 2 } },  // the line's end is no field
        { "7", {}, {} }, { "1 2 3 4 5 6", { 1, 2, 3, 4 }, { 1, 2 } },
        { "x 2 3 4", { 0, 2, 3, 4 }, { 0, 2 } },
        { "-5 +6 12abc 0x10", { -5, 6, 12, 0 }, { -5, 6 } },
        { "1 # 2 3 4", { 1, 0, 2, 3 }, { 1, 0 } },  // a comment only from the line's start
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Each parser works on its own copy, so nothing the first does to its buffer can change
        // what the second reads.
        std::string karmaLine = c.line;
        KarmaEntry karma {};
        bool karmaRead = karmaEntryParseLine(karmaLine.data(), &karma);
        EXPECT_EQ(karmaRead, !c.karma.empty());
        // A line accepted or refused wrongly has already been reported above; the fields are
        // compared just where both sides have some.
        if (karmaRead && !c.karma.empty()) {
            EXPECT_EQ((std::vector<int> { karma.globalVariable, karma.frmId, karma.nameMessage,
                          karma.descriptionMessage }),
                c.karma);
        }
        std::string genericLine = c.line;
        GenericReputationEntry generic {};
        bool genericRead = genericReputationParseLine(genericLine.data(), &generic);
        EXPECT_EQ(genericRead, !c.generic.empty());
        if (genericRead && !c.generic.empty()) {
            EXPECT_EQ((std::vector<int> { generic.threshold, generic.titleMessage }), c.generic);
        }
    }
}

// The files through the file layer: sorted, and a line past 255 characters keeps only its start.
TEST(KarmaTablesTest, ReadFilesSorted)
{
    TempDir dir;
    ScopedChdir chdir(dir.path());
    // The comment's first 255 characters are "# " and the 253 x's; the tail " 8 8 8 8" lies past
    // the limit. A reader that took the rest of a long line for a new line would add a row of
    // eights, which the expected tables lack. The long row has its four fields in the first 10
    // characters, so cutting it loses nothing but blanks.
    std::string longComment = "# " + std::string(253, 'x') + " 8 8 8 8";
    std::string longRow = "9, 9, 9, 9" + std::string(290, ' ');
    ASSERT_EQ(longComment.size(), 263u);
    ASSERT_EQ(longRow.size(), 300u);
    writeText(dir.file("data/karmavar.txt"),
        "# global variable, picture, name, description\n\n  # indented\n5, 1, 2, 3\n" + longComment
            + "\n" + longRow + "\n2\t3,4 ,5\n1 2 3\nx 1 1 1\n");
    writeText(dir.file("data/genrep.txt"), "100, 1\n-50 2\n1000,3\n\n#x\n7\n" + longComment);

    // The reader finds data/karmavar.txt from the current directory, hence the ScopedChdir above.
    // Rows come back by rising global variable: "x 1 1 1" reads as variable 0 and leads, and "1 2
    // 3" is dropped as too short.
    ASSERT_EQ(karmaInit(), 0);
    EXPECT_EQ(karmaRows(),
        (std::vector<std::vector<int>> {
            { 0, 1, 1, 1 }, { 2, 3, 4, 5 }, { 5, 1, 2, 3 }, { 9, 9, 9, 9 } }));
    // These rows go the other way, from the highest threshold down; the lone "7" has no title and
    // is dropped.
    ASSERT_EQ(genericReputationInit(), 0);
    EXPECT_EQ(genericReputationRows(),
        (std::vector<std::vector<int>> { { 1000, 3 }, { 100, 1 }, { -50, 2 } }));

    // Read anew, not added to.
    writeText(dir.file("data/genrep.txt"), "5 6\n");
    ASSERT_EQ(genericReputationInit(), 0);
    EXPECT_EQ(genericReputationRows(), (std::vector<std::vector<int>> { { 5, 6 } }));

    // A missing file fails and leaves no table behind.
    ASSERT_EQ(remove(dir.file("data/karmavar.txt").c_str()), 0);
    EXPECT_EQ(karmaInit(), -1);
    EXPECT_EQ(gKarmaEntriesLength, 0);
    EXPECT_EQ(gKarmaEntries, nullptr);
    genericReputationFree();
    EXPECT_EQ(gGenericReputationEntriesLength, 0);
}

// Pictures and thresholds are two comma lists paired by position. A picture without a threshold
// gets INT_MAX, a threshold without a picture is dropped, and an empty item between commas reads
// as 0. If either list is missing or empty the call still succeeds, with no rows.
TEST(KarmaTablesTest, CustomKarmaPictures)
{
    struct Case {
        const char *frms;  // null: the setting is missing
        const char *points;
        std::vector<std::pair<int, int>> rows;  // picture, threshold
    };

    const Case cases[] = {
        { "1,2,3", "-100,100", { { 1, -100 }, { 2, 100 }, { 3, INT_MAX } } },
        { "4,5", "10,20,30", { { 4, 10 }, { 5, 20 } } },
        { "7", "x", { { 7, 0 } } },
        { "1,,3", "5", { { 1, 5 }, { 0, INT_MAX }, { 3, INT_MAX } } },
        { nullptr, "1,2", {} },
        { "1,2", nullptr, {} },
        { "", "1", {} },
        { "1", "", {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.frms != nullptr ? c.frms : "(none)") + " / "
            + (c.points != nullptr ? c.points : "(none)"));
        ASSERT_EQ(customKarmaFolderInitFrom(c.frms, c.points), 0);
        std::vector<std::pair<int, int>> rows;
        for (int index = 0; index < gCustomKarmaFolderDescriptionsLength; index++) {
            rows.push_back({ gCustomKarmaFolderDescriptions[index].frmId,
                gCustomKarmaFolderDescriptions[index].threshold });
        }
        EXPECT_EQ(rows, c.rows);
    }

    // The folder's own card picture: the first row above the karma, the last past them all.
    ASSERT_EQ(customKarmaFolderInitFrom("1,2,3", "-100,100"), 0);
    // A threshold belongs to the next row: karma -101 is below -100 and gets picture 1, while -100
    // itself moves on to picture 2. INT_MAX is below no threshold, yet still gets the last
    // picture.
    const std::pair<int, int> pictures[] = { { -101, 1 }, { -100, 2 }, { 0, 2 }, { 99, 2 },
        { 100, 3 }, { INT_MAX, 3 } };
    for (const auto &[karma, picture] : pictures) {
        EXPECT_EQ(customKarmaFolderGetFrmId(karma), picture) << karma;
    }
    // Here no row ends in INT_MAX, so a karma of 6 is past both thresholds and falls to the last
    // picture.
    ASSERT_EQ(customKarmaFolderInitFrom("1,2", "5,6"), 0);
    EXPECT_EQ(customKarmaFolderGetFrmId(6), 2);
    customKarmaFolderFree();
    // Without rows the lookup falls back to picture 47, the one the karma line's own card shows
    // too.
    EXPECT_EQ(customKarmaFolderGetFrmId(0), 47);
}

// A town is written area:variable. An item without a colon is skipped, so "1:50,7" gives one town;
// blanks around the numbers are allowed, and "x:y" and ":" still count as towns.
TEST(KarmaTablesTest, CustomTowns)
{
    ASSERT_EQ(customTownReputationInitFrom("1:50,7"), 0);
    ASSERT_EQ(gCustomTownReputationEntriesLength, 1);
    EXPECT_EQ(gCustomTownReputationEntries[0].area, 1);
    EXPECT_EQ(gCustomTownReputationEntries[0].globalVariable, 50);

    ASSERT_EQ(customTownReputationInitFrom(" 3 : 61 ,x:y,:"), 0);
    ASSERT_EQ(gCustomTownReputationEntriesLength, 3);
    EXPECT_EQ(gCustomTownReputationEntries[0].area, 3);
    EXPECT_EQ(gCustomTownReputationEntries[0].globalVariable, 61);
    EXPECT_EQ(gCustomTownReputationEntries[1].globalVariable, 0);

    // Empty, missing, or without a single town: the 19 built in.
    for (const char *list : { "", "7,8", (const char *)nullptr }) {
        ASSERT_EQ(customTownReputationInitFrom(list), 0);
        ASSERT_EQ(gCustomTownReputationEntriesLength, TOWN_REPUTATION_ENTRY_COUNT);
        // First and last rows of the built-in table, index 18 being the last of 19.
        EXPECT_EQ(gCustomTownReputationEntries[0].globalVariable, 47);
        EXPECT_EQ(gCustomTownReputationEntries[0].area, 0);
        EXPECT_EQ(gCustomTownReputationEntries[18].globalVariable, 308);
        EXPECT_EQ(gCustomTownReputationEntries[18].area, 20);
    }

    // The settings come from section "Misc" of the korva configuration.
    bool started = !gKorvaConfigInitialized;
    // The configuration is made here just when nothing else has made it, and the same flag decides
    // below whether it is freed, so one owned by someone else stays alive.
    if (started) {
        ASSERT_TRUE(configInit(&gKorvaConfig));
        gKorvaConfigInitialized = true;
    }
    configSetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "CityRepsList", "4:63");
    configSetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "KarmaFRMs", "9");
    configSetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "KarmaPoints", "1");
    // Unlike the InitFrom calls above, these take no lists and look them up in the configuration.
    // Karma 0 is below the single threshold 1, so picture 9 is chosen.
    ASSERT_EQ(customTownReputationInit(), 0);
    ASSERT_EQ(customKarmaFolderInit(), 0);
    EXPECT_EQ(gCustomTownReputationEntriesLength, 1);
    EXPECT_EQ(gCustomTownReputationEntries[0].globalVariable, 63);
    EXPECT_EQ(customKarmaFolderGetFrmId(0), 9);
    // An empty list counts as not set, so blanking the settings keeps them from reaching later
    // tests when the configuration outlives this one.
    configSetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "CityRepsList", "");
    configSetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "KarmaFRMs", "");
    configSetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "KarmaPoints", "");
    if (started) {
        configFree(&gKorvaConfig);
        gKorvaConfigInitialized = false;
    }
    customTownReputationFree();
    customKarmaFolderFree();
}

TEST(KarmaTablesTest, TownWords)
{
    struct Case {
        int value;
        int line;
        int description;
        int picture;
    };

    // Values on both sides of each limit: 30 and up, 15 to 29, 1 to 14, exactly 0, -1 to -15, -16
    // to -30, and below. Each of the seven bands has its own line and description messages, but
    // neighbouring bands may share a picture.
    const Case cases[] = {
        { INT_MAX, 2000, 2100, 135 },
        { 30, 2000, 2100, 135 },
        { 29, 2001, 2101, 137 },
        { 15, 2001, 2101, 137 },
        { 14, 2002, 2102, 137 },
        { 1, 2002, 2102, 137 },
        { 0, 2003, 2103, 141 },
        { -1, 2004, 2104, 153 },
        { -15, 2004, 2104, 153 },
        { -16, 2005, 2105, 153 },
        { -30, 2005, 2105, 153 },
        { -31, 2006, 2106, 150 },
        { INT_MIN, 2006, 2106, 150 },
    };
    for (const Case &c : cases) {
        const TownReputationWord *word = townReputationWordGet(c.value);
        EXPECT_EQ(word->lineMessage, c.line) << c.value;
        EXPECT_EQ(word->descriptionMessage, c.description) << c.value;
        EXPECT_EQ(word->frmId, c.picture) << c.value;
    }
}

// The title of the highest threshold not above the karma; none below them all or without rows.
TEST(KarmaTablesTest, KarmaTitle)
{
    TempDir dir;
    ScopedChdir chdir(dir.path());
    // The file's order does not matter to the result: 99 misses the threshold 100 and takes the
    // title of 0, which is 3, and -101 is below every row and finds none.
    writeText(dir.file("data/genrep.txt"), "-100 1\n100 2\n0 3\n");
    ASSERT_EQ(genericReputationInit(), 0);
    const std::pair<int, int> cases[] = { { INT_MAX, 2 }, { 100, 2 }, { 99, 3 }, { 0, 3 },
        { -1, 1 }, { -100, 1 }, { -101, 0 }, { INT_MIN, 0 } };
    for (const auto &[karma, title] : cases) {
        const GenericReputationEntry *entry = genericReputationFind(karma);
        // 0 stands for "no entry" here, which works because the titles in the file are 1 to 3.
        EXPECT_EQ(entry != nullptr ? entry->titleMessage : 0, title) << karma;
    }
    // A file with nothing but a comment is no failure: it reads as an empty table, in which the
    // lookup has to return null.
    writeText(dir.file("data/genrep.txt"), "# none\n");
    ASSERT_EQ(genericReputationInit(), 0);
    EXPECT_EQ(genericReputationFind(0), nullptr);
    genericReputationFree();
}

// ---- The folders in the editor ----

class CharacterEditorFoldersTest : public CharacterEditorFoldersFixture {
protected:
    // Draws the folder from the top line given, with the item selected, and returns its lines;
    // the card it set is kept in mCard (its texts live only while the editor is open).
    std::vector<std::string> drawFolder(int folder, int topLine, int item = 0)
    {
        // Each call opens the editor anew, so its tables are read again. The lines heard before
        // the drawing are thrown away, or those of the editor's own opening would mix with the
        // ones wanted. Items count from 10 for the first line drawn, headings included, so item 12
        // is the third line; 0 selects no line.
        std::vector<std::string> lines;
        open([&](int frame, bool) {
            if (frame == 0) {
                characterEditorWindowSelectedFolder = folder;
                characterEditorSelectedItem = item;
                gCharacterEditorFolderTopLines[folder] = topLine;
                takeFolderLines();
                characterEditorDrawFolders();
                lines = takeFolderLines();
                // A card text may be null, from which no std::string can be made; "(none)" also
                // lets a test check that a text is absent.
                auto text = [](const char *value) { return value != nullptr ? value : "(none)"; };
                mCard = { gCharacterEditorFolderCardFrmId, text(gCharacterEditorFolderCardTitle),
                    text(gCharacterEditorFolderCardSubtitle),
                    text(gCharacterEditorFolderCardDescription) };
                enqueueInputEvent(KEY_ESCAPE);
            }
        });
        return lines;
    }

    // Owned copies of the card's texts, which can be compared once the editor has closed. The
    // picture -1 means no drawing has set the card yet.
    struct Card {
        int frmId = -1;
        std::string title;
        std::string subtitle;
        std::string description;
    };

    void TearDown() override
    {
        // The world map is closed before the base class stops the world, and just when the test
        // got as far as opening it.
        if (mWorldmap) {
            wmWorldMap_exit();
        }
        CharacterEditorFoldersFixture::TearDown();
    }

    Card mCard;
    bool mWorldmap = false;
};

// Either table missing: the window is not built and the player is as he was.
TEST_F(CharacterEditorFoldersTest, MissingTableFailsTheOpening)
{
    for (const char *file : { "data/karmavar.txt", "data/genrep.txt" }) {
        SCOPED_TRACE(file);
        std::string path = contentFile(file);
        // The file is kept in memory and written back at the end of the round, since the second
        // round needs this one present while the other is missing.
        std::ifstream in(path, std::ios::binary);
        std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        ASSERT_EQ(remove(path.c_str()), 0);

        // The level is raised above the editor's last level, 1, so that an opening that went too
        // far could show in the points or in the last level. The points are read after the raise,
        // so a difference can come from the opening alone.
        ASSERT_EQ(pcSetStat(PC_STAT_LEVEL, 3), 0);
        int points = pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS);
        // A copy, not a reference: dudeData returns the live prototype, which would compare equal
        // to itself whatever the opening did.
        CritterProtoData before = dudeData();
        EXPECT_EQ(characterEditorShow(false), -1);
        EXPECT_EQ(gCharacterEditorWindow, -1);
        // Both tables must be empty, even the one whose file is still there.
        EXPECT_EQ(gKarmaEntriesLength, 0);
        EXPECT_EQ(gGenericReputationEntriesLength, 0);
        EXPECT_EQ(pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS), points);
        EXPECT_EQ(gCharacterEditorLastLevel, 1);
        EXPECT_EQ(memcmp(&before, &dudeData(), sizeof(before)), 0);
        EXPECT_STREQ(critterGetName(gDude), "Ada");
        writeText(path, saved);
        characterEditorInit();
        pcSetStat(PC_STAT_LEVEL, 1);
    }
}

// Twelve perks and no trait: the heading and eight perks fill the view; each scroll moves it by
// one while the last drawing filled nine lines, so the thirteen lines stop at the top line 5.
TEST_F(CharacterEditorFoldersTest, PerksFolderScrolls)
{
    // Perk 2 alone gets three ranks, because a rank above one adds the number to the line, here "
    // (3)".
    for (int perk = 0; perk < 12; perk++) {
        perkSetSeamRank(perk, perk == 2 ? 3 : 1);
    }
    std::string first = perkGetName(0);
    std::string ranked = std::string(perkGetName(2)) + " (3)";
    std::vector<int> tops;
    std::vector<std::string> shown;
    open([&](int frame, bool) {
        if (frame == 0) {
            characterEditorWindowSelectedFolder = 0;
            characterEditorSelectedItem = 0;
            takeFolderLines();
            characterEditorDrawFolders();
            shown = takeFolderLines();
            tops.push_back(gCharacterEditorFolderTopLines[0]);
            for (int step = 0; step < 7; step++) {
                characterEditorFolderViewScroll(1);
                tops.push_back(gCharacterEditorFolderTopLines[0]);
            }
            enqueueInputEvent(KEY_ESCAPE);
        }
    });
    ASSERT_EQ(shown.size(), 9u);
    EXPECT_EQ(shown[0], "heading PERKS");
    EXPECT_EQ(shown[1], "line " + first);
    EXPECT_EQ(shown[3], "line " + ranked);
    EXPECT_EQ(shown[8], "line " + std::string(perkGetName(7)));
    EXPECT_EQ(tops, (std::vector<int> { 0, 1, 2, 3, 4, 5, 5, 5 }));
}

// Traits first, under their heading; the highlighted line gives the card, and with none
// highlighted the folder shows its own.
TEST_F(CharacterEditorFoldersTest, PerksFolderTraitsAndCards)
{
    traitsSetSelected(TRAIT_NIMBLE, 9);
    perkSetSeamRank(4, 1);
    // Item 12 is the third line, the second trait. Below, 10 is the traits heading, which has a
    // card of its own, and 14 is the perk after the second heading.
    std::vector<std::string> lines = drawFolder(0, 0, 12);
    EXPECT_EQ(lines,
        (std::vector<std::string> { "heading TRAITS",
            "line " + std::string(traitGetName(TRAIT_NIMBLE)),
            "line " + std::string(traitGetName(9)), "heading PERKS",
            "line " + std::string(perkGetName(4)) }));
    EXPECT_EQ(mCard.frmId, traitGetFrmId(9));
    EXPECT_EQ(mCard.title, traitGetName(9));

    drawFolder(0, 0, 10);
    EXPECT_EQ(mCard.frmId, 54);
    EXPECT_EQ(mCard.title, "Optional Traits");

    drawFolder(0, 0, 14);
    EXPECT_EQ(mCard.frmId, perkGetFrmId(4));

    drawFolder(0, 0, 0);
    EXPECT_EQ(mCard.frmId, 71);
    EXPECT_EQ(mCard.title, "Perks");
    EXPECT_EQ(mCard.subtitle, "(none)");
}

// Kinds sorted by name whatever their case; kinds without kills are left out.
TEST_F(CharacterEditorFoldersTest, KillsFolder)
{
    // Pairs of kill kind and count; the counter goes up by one a call, hence the inner loop.
    const std::pair<int, int> kills[] = { { 1, 3 }, { 5, 1 }, { 11, 12 } };  // Rats, Cattle, bats
    for (const auto &[kind, count] : kills) {
        for (int kill = 0; kill < count; kill++) {
            ASSERT_EQ(killsIncByType(kind), 0);
        }
    }
    // Plain byte order would put "bats" last, after the capitals. Item 10 is the first line drawn,
    // and its card must come from kind 11, not from the line's position.
    EXPECT_EQ(drawFolder(2, 0, 10),
        (std::vector<std::string> { "line bats 12", "line Cattle 1", "line Rats 3" }));
    EXPECT_EQ(mCard.frmId, 46);
    EXPECT_EQ(mCard.title, "bats Kills");
    EXPECT_EQ(mCard.description, killTypeGetDescription(11));

    drawFolder(2, 0, 0);
    EXPECT_EQ(mCard.title, "Kills");
}

// Karma with its title, the story's karma variables, the known towns and the addictions.
TEST_F(CharacterEditorFoldersTest, KarmaFolder)
{
    gameSetGlobalVar(0, 300);
    gameSetGlobalVar(151, 1);
    gameSetGlobalVar(49, 15);   // area 1
    gameSetGlobalVar(48, -31);  // area 2, not known
    gameSetGlobalVar(22, 1);
    ASSERT_EQ(wmWorldMap_init(), 0);
    // Set as soon as the map is open, so that a failed assertion further down still gets it
    // closed.
    mWorldmap = true;
    // The town line depends on the area being known, so both states are checked before drawing:
    // area 1 must appear, and area 2 must stay out although its variable is set.
    ASSERT_TRUE(wmAreaSetVisibleState(1, 1, true));
    wmAreaMarkVisited(1);
    ASSERT_TRUE(wmAreaIsKnown(1));
    ASSERT_FALSE(wmAreaIsKnown(2));
    char area[64] = "";
    // The name is taken from the world map, so the expected line does not depend on what the
    // content calls the area.
    wmGetAreaIdxName(1, area);

    // A standing of 15 is the lowest that reads "Trusted", with picture 137. Item 15 is the sixth
    // line, the addiction; 13 below is the town and 10 the karma line.
    EXPECT_EQ(drawFolder(1, 0, 15),
        (std::vector<std::string> { "line Karma: 300 (Guardian)", "line Grave Keeper",
            "heading REPUTATION", "line " + std::string(area) + ": Trusted", "heading ADDICTIONS",
            "line Hooked on Ironleaf" }));
    EXPECT_EQ(mCard.frmId, 126);
    EXPECT_EQ(mCard.title, "Hooked on Ironleaf");

    drawFolder(1, 0, 13);
    EXPECT_EQ(mCard.frmId, 137);
    EXPECT_EQ(mCard.title, "Trusted");
    drawFolder(1, 0, 10);
    EXPECT_EQ(mCard.frmId, 47);
    EXPECT_EQ(mCard.title, "Karma");

    // A karma below every title shows no karma line; the folder's own card takes its picture
    // from the korva lists.
    writeText(contentFile("data/genrep.txt"), "400, 3200\n");
    // The next drawFolder opens the editor again and so picks up both the new file and these
    // lists. Karma 0 is below the only title's threshold of 400, and lies between -100 and 100,
    // which gives picture 2.
    configSetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "KarmaFRMs", "1,2,3");
    configSetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "KarmaPoints", "-100,100");
    gameSetGlobalVar(0, 0);
    std::vector<std::string> lines = drawFolder(1, 0, 0);
    // Stops the test before lines[0] would read from an empty vector.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "line Grave Keeper");
    EXPECT_EQ(mCard.frmId, 2);
    EXPECT_EQ(mCard.title, "Karma");
    configSetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "KarmaFRMs", "");
    configSetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "KarmaPoints", "");
}
