#include "character_editor_folders.h"

#include <algorithm>
#include <ctype.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

#include "character_editor_parts.h"
#include "color.h"
#include "compat.h"
#include "critter.h"
#include "debug.h"
#include "draw.h"
#include "font_manager.h"
#include "korva_config.h"
#include "trait.h"
#include "worldmap.h"

// "data\karmavar.txt" and "data\genrep.txt" are hand-written text: "#" starts a comment line,
// fields split at spaces, tabs and commas, each read by atoi.
//   karmavar: global variable, card picture, name message, description message
//   genrep:   threshold, title message

static constexpr int FOLDER_TABLE_LINE_SIZE = 256;  // 255 characters and the terminator

const TownReputationEntry gTownReputationEntries[TOWN_REPUTATION_ENTRY_COUNT] = { { 47, 0 },
    { 48, 2 }, { 49, 1 }, { 50, 4 }, { 51, 5 }, { 52, 3 }, { 53, 8 }, { 54, 6 }, { 55, 7 },
    { 56, 13 }, { 57, 10 }, { 59, 11 }, { 61, 14 }, { 63, 17 }, { 64, 19 }, { 65, 18 }, { 66, 25 },
    { 294, 9 }, { 308, 20 } };
const int gAddictionReputationVars[ADDICTION_REPUTATION_COUNT] = { 21, 22, 23, 24, 25, 26, 296,
    295 };
const int gAddictionReputationFrmIds[ADDICTION_REPUTATION_COUNT] = { 142, 126, 140, 144, 145, 52,
    136, 149 };

// From 30 up, 15 to 29, 1 to 14, 0, -15 to -1, -30 to -16, below -30.
static const TownReputationWord gTownReputationWords[7] = { { 2000, 2100, 135 },
    { 2001, 2101, 137 }, { 2002, 2102, 137 }, { 2003, 2103, 141 }, { 2004, 2104, 153 },
    { 2005, 2105, 153 }, { 2006, 2106, 150 } };

// The card of the highlighted folder line or trait.
int gCharacterEditorFolderCardFrmId = -1;
const char *gCharacterEditorFolderCardTitle = nullptr;
const char *gCharacterEditorFolderCardSubtitle = nullptr;
const char *gCharacterEditorFolderCardDescription = nullptr;

// The folder view, set anew by every folder drawing.
int gCharacterEditorFolderTopLines[3] = { 0, 0, 0 };
int gCharacterEditorFolderViewCurrentLine = 0;  // lines skipped above the view and drawn
static int gCharacterEditorFolderViewTopLine = 0;
static int gCharacterEditorFolderViewMaxLines = 9;
static int gCharacterEditorFolderViewNextY = 364;
static int gCharacterEditorFolderViewOffsetY = 0;           // font 101's line height + 1
static int gCharacterEditorFolderViewHighlightedLine = -1;  // selected item - 10, or -1
static bool gCharacterEditorFolderCardSet = false;          // a drawn line set the card
static char gCharacterEditorFolderCardTitleBuffer[256];     // a title that is no message

// The karma folder's tables, read at every window build.
KarmaEntry *gKarmaEntries = nullptr;
int gKarmaEntriesLength = 0;
GenericReputationEntry *gGenericReputationEntries = nullptr;
int gGenericReputationEntriesLength = 0;
CustomKarmaFolderDescription *gCustomKarmaFolderDescriptions = nullptr;
int gCustomKarmaFolderDescriptionsLength = 0;
TownReputationEntry *gCustomTownReputationEntries = nullptr;
int gCustomTownReputationEntriesLength = 0;

// Up to max fields of a line; 0 for a comment. The line's own terminator is no field.
static int folderTableSplit(char *line, int *fields, int max)
{
    line[strcspn(line, "\r\n")] = '\0';
    char *text = line;
    while (isspace((unsigned char)*text)) {
        text++;
    }
    if (*text == '#') {
        return 0;
    }
    int count = 0;
    char *save = nullptr;
    for (char *field = strtok_r(text, " \t,", &save); field != nullptr && count < max;
         field = strtok_r(nullptr, " \t,", &save)) {
        fields[count++] = atoi(field);
    }
    return count;
}

bool karmaEntryParseLine(char *line, KarmaEntry *entry)
{
    int fields[4];
    if (folderTableSplit(line, fields, 4) < 4) {
        return false;
    }
    *entry = { fields[0], fields[1], fields[2], fields[3] };
    return true;
}

bool genericReputationParseLine(char *line, GenericReputationEntry *entry)
{
    int fields[2];
    if (folderTableSplit(line, fields, 2) < 2) {
        return false;
    }
    *entry = { fields[0], fields[1] };
    return true;
}

// Appends to a table that grows through the engine's heap; -1 when it cannot.
template <typename T> static int folderTableAppend(T **table, int *length, const T &row)
{
    if (*length >= INT_MAX / (int)sizeof(T) - 1) {
        return -1;
    }
    T *grown = (T *)internal_realloc(*table, sizeof(T) * (size_t)(*length + 1));
    if (grown == nullptr) {
        return -1;
    }
    grown[*length] = row;
    *table = grown;
    *length += 1;
    return 0;
}

template <typename T> static void folderTableFree(T **table, int *length)
{
    internal_free(*table);
    *table = nullptr;
    *length = 0;
}

// The whole file into a fresh table. A line longer than 255 characters keeps only its start:
// the rest of it is no row of its own.
template <typename T>
static int folderTableRead(const char *path, bool (*parse)(char *, T *), T **table, int *length)
{
    folderTableFree(table, length);
    XFile *stream = fileOpen(path, "rt");
    if (stream == nullptr) {
        debugPrint("\n ** Unable to open %s **\n", path);
        return -1;
    }
    char line[FOLDER_TABLE_LINE_SIZE];
    int rc = 0;
    while (fileReadString(line, sizeof(line), stream) != nullptr) {
        if (strchr(line, '\n') == nullptr) {
            int ch;
            do {
                ch = fileReadChar(stream);
            } while (ch != -1 && ch != '\n');
        }
        T row;
        if (parse(line, &row) && folderTableAppend(table, length, row) == -1) {
            folderTableFree(table, length);
            rc = -1;
            break;
        }
    }
    fileClose(stream);
    return rc;
}

static int folderCompareInts(int a, int b)
{
    return (a > b) - (a < b);
}

int karmaEntryCompare(const void *a, const void *b)
{
    return folderCompareInts(
        ((const KarmaEntry *)a)->globalVariable, ((const KarmaEntry *)b)->globalVariable);
}

int genericReputationCompare(const void *a, const void *b)
{
    return folderCompareInts(((const GenericReputationEntry *)b)->threshold,
        ((const GenericReputationEntry *)a)->threshold);
}

int karmaInit()
{
    if (folderTableRead(
            "data\\karmavar.txt", karmaEntryParseLine, &gKarmaEntries, &gKarmaEntriesLength)
        == -1) {
        return -1;
    }
    if (gKarmaEntriesLength > 1) {
        qsort(gKarmaEntries, gKarmaEntriesLength, sizeof(*gKarmaEntries), karmaEntryCompare);
    }
    return 0;
}

void karmaFree()
{
    folderTableFree(&gKarmaEntries, &gKarmaEntriesLength);
}

int genericReputationInit()
{
    if (folderTableRead("data\\genrep.txt", genericReputationParseLine, &gGenericReputationEntries,
            &gGenericReputationEntriesLength)
        == -1) {
        return -1;
    }
    if (gGenericReputationEntriesLength > 1) {
        qsort(gGenericReputationEntries, gGenericReputationEntriesLength,
            sizeof(*gGenericReputationEntries), genericReputationCompare);
    }
    return 0;
}

void genericReputationFree()
{
    folderTableFree(&gGenericReputationEntries, &gGenericReputationEntriesLength);
}

// The items of a comma-separated setting, each with its length; an empty piece is an item too.
static int folderListItem(const char **cursor, char *item, size_t size)
{
    if (*cursor == nullptr) {
        return -1;
    }
    const char *end = strchr(*cursor, ',');
    size_t length = end != nullptr ? (size_t)(end - *cursor) : strlen(*cursor);
    size_t kept = std::min(length, size - 1);
    memcpy(item, *cursor, kept);
    item[kept] = '\0';
    *cursor = end != nullptr ? end + 1 : nullptr;
    return (int)kept;
}

static int folderListCount(const char *list)
{
    int count = 1;
    for (const char *at = list; *at != '\0'; at++) {
        count += *at == ',' ? 1 : 0;
    }
    return count;
}

void customKarmaFolderFree()
{
    folderTableFree(&gCustomKarmaFolderDescriptions, &gCustomKarmaFolderDescriptionsLength);
}

void customTownReputationFree()
{
    folderTableFree(&gCustomTownReputationEntries, &gCustomTownReputationEntriesLength);
}

int customKarmaFolderInitFrom(const char *frms, const char *points)
{
    customKarmaFolderFree();
    if (frms == nullptr || points == nullptr || *frms == '\0' || *points == '\0') {
        return 0;
    }
    const char *frmCursor = frms;
    const char *pointCursor = points;
    int count = folderListCount(frms);
    char item[32];
    for (int index = 0; index < count; index++) {
        folderListItem(&frmCursor, item, sizeof(item));
        CustomKarmaFolderDescription row { atoi(item), INT_MAX };
        if (folderListItem(&pointCursor, item, sizeof(item)) != -1) {
            row.threshold = atoi(item);
        }
        if (folderTableAppend(
                &gCustomKarmaFolderDescriptions, &gCustomKarmaFolderDescriptionsLength, row)
            == -1) {
            customKarmaFolderFree();
            return -1;
        }
    }
    return 0;
}

int customTownReputationInitFrom(const char *list)
{
    customTownReputationFree();
    const char *cursor = list != nullptr && *list != '\0' ? list : nullptr;
    char item[64];
    while (folderListItem(&cursor, item, sizeof(item)) != -1) {
        char *colon = strchr(item, ':');
        if (colon == nullptr) {
            continue;
        }
        TownReputationEntry row { atoi(colon + 1), atoi(item) };
        if (folderTableAppend(
                &gCustomTownReputationEntries, &gCustomTownReputationEntriesLength, row)
            == -1) {
            customTownReputationFree();
            return -1;
        }
    }
    if (gCustomTownReputationEntriesLength == 0) {
        for (const TownReputationEntry &row : gTownReputationEntries) {
            if (folderTableAppend(
                    &gCustomTownReputationEntries, &gCustomTownReputationEntriesLength, row)
                == -1) {
                customTownReputationFree();
                return -1;
            }
        }
    }
    return 0;
}

static const char *folderKorvaSetting(const char *key)
{
    char *value = nullptr;
    if (!gKorvaConfigInitialized
        || !configGetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, key, &value)) {
        return nullptr;
    }
    return value;
}

int customKarmaFolderInit()
{
    return customKarmaFolderInitFrom(
        folderKorvaSetting("KarmaFRMs"), folderKorvaSetting("KarmaPoints"));
}

int customTownReputationInit()
{
    return customTownReputationInitFrom(folderKorvaSetting("CityRepsList"));
}

const GenericReputationEntry *genericReputationFind(int karma)
{
    for (int index = 0; index < gGenericReputationEntriesLength; index++) {
        if (gGenericReputationEntries[index].threshold <= karma) {
            return &gGenericReputationEntries[index];
        }
    }
    return nullptr;
}

const TownReputationWord *townReputationWordGet(int value)
{
    int row;
    if (value >= 30) {
        row = 0;
    } else if (value >= 15) {
        row = 1;
    } else if (value >= 1) {
        row = 2;
    } else if (value == 0) {
        row = 3;
    } else if (value >= -15) {
        row = 4;
    } else if (value >= -30) {
        row = 5;
    } else {
        row = 6;
    }
    return &gTownReputationWords[row];
}

int customKarmaFolderGetFrmId(int karma)
{
    if (gCustomKarmaFolderDescriptionsLength == 0) {
        return 47;
    }
    for (int index = 0; index < gCustomKarmaFolderDescriptionsLength; index++) {
        if (gCustomKarmaFolderDescriptions[index].threshold > karma) {
            return gCustomKarmaFolderDescriptions[index].frmId;
        }
    }
    return gCustomKarmaFolderDescriptions[gCustomKarmaFolderDescriptionsLength - 1].frmId;
}

static void characterEditorFolderTablesRelease()
{
    customTownReputationFree();
    customKarmaFolderFree();
    genericReputationFree();
    karmaFree();
}

int characterEditorFolderTablesLoad()
{
    if (karmaInit() == -1 || genericReputationInit() == -1 || customKarmaFolderInit() == -1
        || customTownReputationInit() == -1) {
        characterEditorFolderTablesRelease();
        return -1;
    }
    return 0;
}

void characterEditorFolderTablesFree()
{
    characterEditorFolderTablesRelease();
}

static void characterEditorFolderSetCard(
    int frmId, const char *title, const char *subtitle, const char *description)
{
    gCharacterEditorFolderCardFrmId = frmId;
    gCharacterEditorFolderCardTitle = title;
    gCharacterEditorFolderCardSubtitle = subtitle;
    gCharacterEditorFolderCardDescription = description;
    gCharacterEditorFolderCardSet = true;
}

// Tests hear each line drawn through the seam probe as "folder line <text>" or
// "folder heading <text>".
static void characterEditorFolderViewReport(const char *kind, const char *text)
{
    if (gCharacterEditorSeamProbe != nullptr) {
        std::string seam = std::string("folder ") + kind + " " + (text != nullptr ? text : "");
        gCharacterEditorSeamProbe(seam.c_str());
    }
}

static void characterEditorFolderViewInit(int topLine)
{
    int item = characterEditorSelectedItem;
    gCharacterEditorFolderViewCurrentLine = 0;
    gCharacterEditorFolderViewNextY = 364;
    gCharacterEditorFolderViewMaxLines = EDITOR_FOLDER_LINES;
    gCharacterEditorFolderViewOffsetY = fontGetLineHeight() + 1;
    gCharacterEditorFolderViewHighlightedLine = item >= 10 && item <= 42 ? item - 10 : -1;
    gCharacterEditorFolderViewTopLine = topLine;
    gCharacterEditorFolderCardSet = false;
}

// Counts the next line; true with its y when it is inside the view and so to be drawn.
static bool characterEditorFolderViewNext(int *y, bool *highlighted)
{
    int line = gCharacterEditorFolderViewCurrentLine;
    int top = gCharacterEditorFolderViewTopLine;
    if (line >= top + gCharacterEditorFolderViewMaxLines) {
        return false;
    }
    gCharacterEditorFolderViewCurrentLine++;
    if (line < top) {
        return false;
    }
    *highlighted = line - top == gCharacterEditorFolderViewHighlightedLine;
    *y = gCharacterEditorFolderViewNextY;
    gCharacterEditorFolderViewNextY += gCharacterEditorFolderViewOffsetY;
    return true;
}

static void characterEditorFolderRule(int x1, int x2, int y, int color)
{
    if (gCharacterEditorWindowBuffer == nullptr || x2 < x1 || y < 0 || y >= EDITOR_HEIGHT) {
        return;
    }
    bufferDrawLine(gCharacterEditorWindowBuffer, EDITOR_WIDTH, std::max(x1, 0), y,
        std::min(x2, EDITOR_WIDTH - 1), y, _colorTable[color]);
}

// A plain line; true when it is the highlighted one.
static bool characterEditorFolderViewDrawString(const char *text)
{
    int y;
    bool highlighted = false;
    if (!characterEditorFolderViewNext(&y, &highlighted)) {
        return false;
    }
    characterEditorDrawText(
        34, y, text != nullptr ? text : "", highlighted ? COLOR_SELECTED : COLOR_NORMAL);
    characterEditorFolderViewReport("line", text);
    return highlighted;
}

bool characterEditorFolderViewDrawHeading(const char *text)
{
    int y;
    bool highlighted = false;
    if (!characterEditorFolderViewNext(&y, &highlighted)) {
        return false;
    }
    int ruleY = y + fontGetLineHeight() / 2;
    characterEditorFolderViewReport("heading", text);
    if (text == nullptr) {
        characterEditorFolderRule(34, 314, ruleY, COLOR_NORMAL);
        return highlighted;
    }
    int spacing = fontGetLetterSpacing();
    int width = fontGetStringWidth(text) + 4 * spacing;
    int left = (280 - width) / 2;
    characterEditorDrawText(34 + left + 2 * spacing, y, text, COLOR_NORMAL);
    characterEditorFolderRule(34, 34 + left, ruleY, COLOR_NORMAL);
    characterEditorFolderRule(34 + left + width, 314, ruleY, COLOR_NORMAL);
    return highlighted;
}

// A name with its count right-aligned to x = 314, joined by a rule.
static bool characterEditorFolderViewDrawKillsEntry(const char *name, int kills)
{
    int y;
    bool highlighted = false;
    if (!characterEditorFolderViewNext(&y, &highlighted)) {
        return false;
    }
    int color = highlighted ? COLOR_SELECTED : COLOR_NORMAL;
    char count[16];
    snprintf(count, sizeof(count), "%d", kills);
    int spacing = fontGetLetterSpacing();
    int nameWidth = fontGetStringWidth(name);
    int countWidth = fontGetStringWidth(count);
    characterEditorDrawText(34, y, name, color);
    characterEditorDrawText(314 - countWidth, y, count, color);
    characterEditorFolderRule(
        34 + nameWidth + spacing, 314 - countWidth - spacing, y + fontGetLineHeight() / 2, color);
    characterEditorFolderViewReport("line", (std::string(name) + " " + count).c_str());
    return highlighted;
}

static void characterEditorDrawPerksFolder()
{
    if (gCharacterEditorTempTraits[0] != -1) {
        if (characterEditorFolderViewDrawHeading(characterEditorGetMessage(156))) {
            characterEditorFolderSetCard(
                54, characterEditorGetMessage(146), nullptr, characterEditorGetMessage(147));
        }
        for (int trait : gCharacterEditorTempTraits) {
            if (trait != -1 && characterEditorFolderViewDrawString(traitGetName(trait))) {
                characterEditorFolderSetCard(
                    traitGetFrmId(trait), traitGetName(trait), nullptr, traitGetDescription(trait));
            }
        }
    }

    if (characterEditorPerkCount() > 0) {
        if (characterEditorFolderViewDrawHeading(characterEditorGetMessage(109))) {
            characterEditorFolderSetCard(
                71, characterEditorGetMessage(124), nullptr, characterEditorGetMessage(127));
        }
        for (int perk = 0; perk < PERK_COUNT; perk++) {
            int rank = perkGetRank(dude(), perk);
            if (rank <= 0) {
                continue;
            }
            const char *name = perkGetName(perk);
            char line[128];
            if (rank == 1) {
                snprintf(line, sizeof(line), "%s", name != nullptr ? name : "");
            } else {
                snprintf(line, sizeof(line), "%s (%d)", name != nullptr ? name : "", rank);
            }
            if (characterEditorFolderViewDrawString(line)) {
                characterEditorFolderSetCard(
                    perkGetFrmId(perk), name, nullptr, perkGetDescription(perk));
            }
        }
    }

    if (!gCharacterEditorFolderCardSet) {
        characterEditorFolderSetCard(
            71, characterEditorGetMessage(124), nullptr, characterEditorGetMessage(127));
    }
}

int characterEditorKillsCompare(const void *a, const void *b)
{
    return compat_stricmp(((const KillInfo *)a)->name, ((const KillInfo *)b)->name);
}

static void characterEditorDrawKillsFolder()
{
    KillInfo kills[KILL_TYPE_COUNT];
    int count = 0;
    for (int killType = 0; killType < KILL_TYPE_COUNT; killType++) {
        int killed = killsGetByType(killType);
        if (killed != 0) {
            const char *name = killTypeGetName(killType);
            kills[count++] = { name != nullptr ? name : "", killType, killed };
        }
    }
    if (count > 1) {
        qsort(kills, count, sizeof(*kills), characterEditorKillsCompare);
    }
    for (int index = 0; index < count; index++) {
        if (characterEditorFolderViewDrawKillsEntry(kills[index].name, kills[index].kills)) {
            snprintf(gCharacterEditorFolderCardTitleBuffer,
                sizeof(gCharacterEditorFolderCardTitleBuffer), "%s %s", kills[index].name,
                characterEditorGetMessage(126));
            characterEditorFolderSetCard(46, gCharacterEditorFolderCardTitleBuffer, nullptr,
                killTypeGetDescription(kills[index].killType));
        }
    }
    if (!gCharacterEditorFolderCardSet) {
        characterEditorFolderSetCard(
            46, characterEditorGetMessage(126), nullptr, characterEditorGetMessage(129));
    }
}

void characterEditorDrawKarmaFolder()
{
    int karma = gameGetGlobalVar(0);
    char line[256];
    for (int index = 0; index < gKarmaEntriesLength; index++) {
        const KarmaEntry &entry = gKarmaEntries[index];
        if (entry.globalVariable == 0) {
            const GenericReputationEntry *title = genericReputationFind(karma);
            if (title == nullptr) {
                continue;
            }
            snprintf(line, sizeof(line), "%s: %d (%s)", characterEditorGetMessage(125), karma,
                characterEditorGetMessage(title->titleMessage));
            if (characterEditorFolderViewDrawString(line)) {
                characterEditorFolderSetCard(entry.frmId, characterEditorGetMessage(125), nullptr,
                    characterEditorGetMessage(entry.descriptionMessage));
            }
        } else if (gameGetGlobalVar(entry.globalVariable) != 0) {
            const char *name = characterEditorGetMessage(entry.nameMessage);
            if (characterEditorFolderViewDrawString(name)) {
                characterEditorFolderSetCard(entry.frmId, name, nullptr,
                    characterEditorGetMessage(entry.descriptionMessage));
            }
        }
    }

    bool headed = false;
    for (int index = 0; index < gCustomTownReputationEntriesLength; index++) {
        const TownReputationEntry &town = gCustomTownReputationEntries[index];
        if (!wmAreaIsKnown(town.area)) {
            continue;
        }
        if (!headed) {
            headed = true;
            if (characterEditorFolderViewDrawHeading(characterEditorGetMessage(4000))) {
                characterEditorFolderSetCard(
                    48, characterEditorGetMessage(4000), nullptr, characterEditorGetMessage(4100));
            }
        }
        char areaName[64] = "";
        wmGetAreaIdxName(town.area, areaName);
        const TownReputationWord *word =
            townReputationWordGet(gameGetGlobalVar(town.globalVariable));
        snprintf(
            line, sizeof(line), "%s: %s", areaName, characterEditorGetMessage(word->lineMessage));
        if (characterEditorFolderViewDrawString(line)) {
            characterEditorFolderSetCard(word->frmId, characterEditorGetMessage(word->lineMessage),
                nullptr, characterEditorGetMessage(word->descriptionMessage));
        }
    }

    headed = false;
    for (int index = 0; index < ADDICTION_REPUTATION_COUNT; index++) {
        if (gameGetGlobalVar(gAddictionReputationVars[index]) == 0) {
            continue;
        }
        if (!headed) {
            headed = true;
            if (characterEditorFolderViewDrawHeading(characterEditorGetMessage(4001))) {
                characterEditorFolderSetCard(
                    53, characterEditorGetMessage(4001), nullptr, characterEditorGetMessage(4101));
            }
        }
        const char *name = characterEditorGetMessage(1004 + index);
        if (characterEditorFolderViewDrawString(name)) {
            characterEditorFolderSetCard(gAddictionReputationFrmIds[index], name, nullptr,
                characterEditorGetMessage(1104 + index));
        }
    }

    if (!gCharacterEditorFolderCardSet) {
        characterEditorFolderSetCard(customKarmaFolderGetFrmId(karma),
            characterEditorGetMessage(125), nullptr, characterEditorGetMessage(128));
    }
}

void characterEditorDrawFolders()
{
    int font = fontGetCurrent();
    characterEditorClear(34, 360, 280, 120);
    fontSetCurrent(101);
    int folder = characterEditorWindowSelectedFolder;
    if (folder < 0 || folder > 2) {
        debugPrint("\n ** Unknown folder type! **\n");
        fontSetCurrent(font);
        return;
    }
    const int tabs[3] = { FRM_TABS_PERKS, FRM_TABS_KARMA, FRM_TABS_KILLS };
    characterEditorBlit(gCharacterEditorFrmCopy[tabs[folder]],
        std::min(frmWidth(FRM_TABS_PERKS), frmWidth(tabs[folder])),
        std::min(frmHeight(FRM_TABS_PERKS), frmHeight(tabs[folder])), frmWidth(tabs[folder]), 11,
        327, false);
    characterEditorFolderViewInit(gCharacterEditorFolderTopLines[folder]);
    if (folder == 0) {
        characterEditorDrawPerksFolder();
    } else if (folder == 1) {
        characterEditorDrawKarmaFolder();
    } else {
        characterEditorDrawKillsFolder();
    }
    fontSetCurrent(font);
}

void characterEditorFolderViewScroll(int direction)
{
    int folder = characterEditorWindowSelectedFolder;
    if (folder < 0 || folder > 2) {
        return;
    }
    int topLine = gCharacterEditorFolderTopLines[folder];
    int item = characterEditorSelectedItem;
    if (direction == 1) {
        if (gCharacterEditorFolderViewCurrentLine >= topLine + EDITOR_FOLDER_LINES) {
            topLine++;
            if (item >= 11 && item <= 42) {
                characterEditorSelectedItem--;
            }
        }
    } else if (direction == -1 && topLine > 0) {
        topLine--;
        if (item >= 10 && item <= 9 + 8) {
            characterEditorSelectedItem++;
        }
    }
    gCharacterEditorFolderTopLines[folder] = topLine;
    if (!gCharacterEditorIsCreationMode) {
        characterEditorDrawFolders();
    }
    if (characterEditorSelectedItem >= 10 && characterEditorSelectedItem <= 42) {
        characterEditorClear(345, EDITOR_CARD_TOP, 277, EDITOR_CARD_HEIGHT);
        characterEditorDrawCardWithOptions(gCharacterEditorFolderCardFrmId,
            gCharacterEditorFolderCardTitle, gCharacterEditorFolderCardSubtitle,
            gCharacterEditorFolderCardDescription);
    }
}
