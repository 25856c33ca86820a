#include "character_editor.h"

// Save record (handler 18), big-endian:
//   0  int32  last level the level-up bookkeeping finished
//   4  uint8  a perk is owed (0 or 1)

#include <algorithm>
#include <ctype.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

#include "art.h"
#include "button.h"
#include "color.h"
#include "combat.h"
#include "compat.h"
#include "critter.h"
#include "cycle.h"
#include "db.h"
#include "debug.h"
#include "draw.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "game.h"
#include "game_mouse.h"
#include "game_sound.h"
#include "input.h"
#include "interface.h"
#include "item.h"
#include "keyboard.h"
#include "korva_config.h"
#include "lzss.h"
#include "map.h"
#include "memory.h"
#include "message.h"
#include "message_box.h"
#include "mouse.h"
#include "object.h"
#include "palette.h"
#include "perk.h"
#include "proto.h"
#include "screen_kit.h"
#include "scripts.h"
#include "skill.h"
#include "sound.h"
#include "stat.h"
#include "trait.h"
#include "video.h"
#include "window_manager.h"
#include "word_wrap.h"
#include "worldmap.h"

static constexpr int EDITOR_WIDTH = 640;
static constexpr int EDITOR_HEIGHT = 480;
static constexpr int EDITOR_FRM_COUNT = 50;
static constexpr int EDITOR_NEW_CHARACTER_POINTS = 5;
static constexpr int EDITOR_NAME_BACKUP_SIZE = 32;  // 31 characters
static constexpr int EDITOR_FOLDER_LINES = 9;
static constexpr int EDITOR_DIGIT_WIDTH = 14;
static constexpr int EDITOR_DIGIT_HEIGHT = 24;
static constexpr int EDITOR_DIGIT_BLANK = 11;
static constexpr unsigned int EDITOR_DIGIT_DELAY = 123;  // ms a changing digit shows its blank
static constexpr int EDITOR_PERK_LIMIT = 36;             // free perks only up to this many held
static constexpr int EDITOR_SKILL_POINTS_MAX = 99;
static constexpr int EDITOR_BACKGROUND_CREATION = 169;
static constexpr int EDITOR_BACKGROUND_LEVEL_UP = 177;
static constexpr int EDITOR_CARD_TOP = 267;
static constexpr int EDITOR_CARD_HEIGHT = 170;

static constexpr int COLOR_NORMAL = 0x03E0;
static constexpr int COLOR_SELECTED = 0x7FEB;
static constexpr int COLOR_SELECTED_CHOSEN = 0x7FFF;
static constexpr int COLOR_CHOSEN = 0x5294;
static constexpr int COLOR_OFF_SELECTED = 0x3DE5;
static constexpr int COLOR_OFF = 0x0521;
static constexpr int COLOR_RED = 0x7C00;
static constexpr int COLOR_LABEL = 0x4A23;
static constexpr int COLOR_LABEL_DIM = 0x3983;
static constexpr int COLOR_WARNING = 0x7E48;

// Button codes the loop dispatches on.
enum {
    EDITOR_DONE = 500,
    EDITOR_OPTIONS = 501,
    EDITOR_CANCEL = 502,
    EDITOR_STAT_PLUS = 503,
    EDITOR_STAT_MINUS = 510,
    EDITOR_NAME = 517,
    EDITOR_STAT_RELEASED = 518,
    EDITOR_AGE = 519,
    EDITOR_SEX = 520,
    EDITOR_SLIDER_PLUS = 521,
    EDITOR_SLIDER_PLUS_RELEASED = 522,
    EDITOR_SLIDER_MINUS = 523,
    EDITOR_SLIDER_MINUS_RELEASED = 524,
    EDITOR_HOT_STATS = 525,
    EDITOR_HOT_POINTS = 526,
    EDITOR_HOT_FOLDER = 527,
    EDITOR_HOT_HIT_POINTS = 528,
    EDITOR_HOT_DERIVED = 529,
    EDITOR_HOT_SKILLS_HEADING = 530,
    EDITOR_HOT_SKILLS = 531,
    EDITOR_HOT_SKILL_COUNTER = 532,
    EDITOR_HOT_TRAITS_HEADING = 533,
    EDITOR_HOT_TRAITS = 534,
    EDITOR_FOLDER_TABS = 535,
    EDITOR_TAG = 536,
    EDITOR_TRAIT = 555,
    EDITOR_SCROLL_UP = 17000,
    EDITOR_SCROLL_DOWN = 17001,
};

// Indexes into gCharacterEditorFrmIds.
enum {
    FRM_DIGITS = 0,
    FRM_AGE_MASK = 1,
    FRM_AGE_UP = 2,
    FRM_SCROLL_DOWN_UP = 3,
    FRM_SCROLL_DOWN_DOWN = 4,
    FRM_NAME_MASK = 5,
    FRM_NAME_DOWN = 6,
    FRM_NAME_UP = 7,
    FRM_FOLDER_TAB_MASK = 8,
    FRM_SEX_MASK = 9,
    FRM_SEX_UP = 10,
    FRM_SEX_DOWN = 11,
    FRM_SLIDER = 12,
    FRM_MINUS_UP = 13,
    FRM_MINUS_DOWN = 14,
    FRM_PLUS_UP = 15,
    FRM_PLUS_DOWN = 16,
    FRM_SCROLL_UP_UP = 21,
    FRM_SCROLL_UP_DOWN = 22,
    FRM_RED_UP = 23,
    FRM_RED_DOWN = 24,
    FRM_AGE_DOWN = 25,
    FRM_TABS_KARMA = 44,
    FRM_TABS_KILLS = 45,
    FRM_TABS_PERKS = 46,
    FRM_TOGGLE_UP = 48,
    FRM_TOGGLE_DOWN = 49,
};

static const int gCharacterEditorFrmIds[EDITOR_FRM_COUNT] = { 170, 175, 176, 181, 182, 183, 184,
    185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197, 198, 199, 200, 8, 9, 204, 205,
    206, 207, 208, 209, 210, 211, 212, 213, 214, 122, 123, 124, 125, 219, 220, 221, 222, 178, 179,
    180, 38, 215, 216 };

static const bool gCharacterEditorFrmShouldCopy[EDITOR_FRM_COUNT] = { false, false, true, false,
    false, false, true, true, false, false, true, true, false, false, false, false, false, false,
    false, false, false, false, false, false, false, true, false, false, false, false, false, false,
    false, false, false, false, false, false, false, false, false, false, false, false, true, true,
    true, true, false, false };

static const int gCharacterEditorPrimaryStatY[PRIMARY_STAT_COUNT] = { 37, 70, 103, 136, 169, 202,
    235 };
static const int gCharacterEditorDerivedStatsMap[10] = { 9, 8, 12, 11, 24, 32, 31, 13, 14, 15 };
static const int gCharacterEditorDerivedStatFrmIds[10] = { 18, 19, 20, 21, 22, 23, 83, 24, 25, 26 };
// Items 46 to 50: the player's damage flags in this order.
static const int gCharacterEditorDamageFlags[5] = { 0x40, 0x20, 0x10, 0x08, 0x04 };

// Kept across openings.
bool gCharacterEditorIsCreationMode = false;
int gCharacterEditorRemainingCharacterPoints = EDITOR_NEW_CHARACTER_POINTS;
int gCharacterEditorLastLevel = 1;
bool gCharacterEditorHasFreePerk = false;
int characterEditorSelectedItem = 0;
int gCharacterEditorCurrentSkill = 0;
int gCharacterEditorSkillValueAdjustmentSliderY = 27;
int characterEditorWindowSelectedFolder = 0;

// Working copies while the window is open.
int gCharacterEditorTempTaggedSkills[4] = { -1, -1, -1, -1 };
int gCharacterEditorTaggedSkillCount = 0;
static int gCharacterEditorOldTaggedSkillCount = 0;
int gCharacterEditorTempTraits[2] = { -1, -1 };
int gCharacterEditorTempTraitCount = 0;
static bool gCharacterEditorIsSkillsFirstDraw = true;
unsigned int _frame_time = 0;
int _repFtime = 4;

// The player as he was when the editor opened.
// A load in the options takes its own copy, to undo a failed load.
struct CharacterEditorPlayerBackup {
    CritterProtoData data;
    int hitPoints = 0;
    char name[EDITOR_NAME_BACKUP_SIZE] = {};
    int lastLevel = 1;
    int perks[PERK_COUNT] = {};
    bool hasFreePerk = false;
    int unspentSkillPoints = 0;
    int taggedSkills[4] = { -1, -1, -1, -1 };
    int optionalTraits[2] = { -1, -1 };
    int skills[SKILL_COUNT] = {};
};

static CharacterEditorPlayerBackup gCharacterEditorBackup;

// The window and its art.
int gCharacterEditorWindow = -1;
unsigned char *gCharacterEditorWindowBuffer = nullptr;
static ScreenKit gCharacterEditorKit;  // the modal state, editor.msg and the window
static FrmImage _editorBackgroundFrmImage;
static FrmImage _editorFrmImages[EDITOR_FRM_COUNT];
static unsigned char *gCharacterEditorFrmCopy[EDITOR_FRM_COUNT];
static int gCharacterEditorPrimaryStatPlusBtns[PRIMARY_STAT_COUNT];
static int gCharacterEditorPrimaryStatMinusBtns[PRIMARY_STAT_COUNT];
static int gCharacterEditorTagSkillBtns[SKILL_COUNT];
static int gCharacterEditorOptionalTraitBtns[TRAIT_COUNT];
static int gCharacterEditorSliderPlusBtn = -1;
static int gCharacterEditorSliderMinusBtn = -1;
static int gCharacterEditorFolderViewScrollUpBtn = -1;
static int gCharacterEditorFolderViewScrollDownBtn = -1;

// The card last drawn, and the card of the highlighted folder line or trait.
static int gCharacterEditorCardFrmId = -1;
static char gCharacterEditorCardTitle[64];
static bool gCharacterEditorCardDrawn = false;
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

// The perk dialog, open only inside perkDialogShow.
static ScreenKit gPerkDialogKit;                          // its window; art 0 the background
static unsigned char *gPerkDialogWindowBuffer = nullptr;  // pitch 573
PerkDialogOption gPerkDialogOptionList[PERK_COUNT];
int gPerkDialogOptionCount = 0;
int gPerkDialogTopLine = 0;
int gPerkDialogCurrentLine = 0;                  // 0..10 from the top line
static int gPerkDialogPreviousCurrentLine = -2;  // the line clicked last, -2 none
static int gPerkDialogCardFrmId = -1;
static std::string gPerkDialogCardTitle;  // compared whole, whatever its length
static bool gPerkDialogCardDrawn = false;
static int gPerkDialogTraitEntryCount = 0;  // entries of the trait list on show

static bool gCharacterPrintWriteFailed = false;  // a write of the printout being made failed

static CharacterEditorSeamProbe *gCharacterEditorSeamProbe = nullptr;
static CharacterEditorDialogProbe *gCharacterEditorDialogProbe = nullptr;

// ---- Test probes ----

void characterEditorSetSeamProbe(CharacterEditorSeamProbe *probe)
{
    gCharacterEditorSeamProbe = probe;
}

void characterEditorSetDialogProbe(CharacterEditorDialogProbe *probe)
{
    gCharacterEditorDialogProbe = probe;
}

// ---- Small helpers ----

// Tests hear the editor's sounds through the seam probe as "sound <name>".
static void characterEditorPlaySound(const char *name)
{
    if (gCharacterEditorSeamProbe != nullptr) {
        char seam[32];
        snprintf(seam, sizeof(seam), "sound %s", name);
        gCharacterEditorSeamProbe(seam);
    }
    soundPlayFile(name);
}

static const char *characterEditorGetMessage(int number)
{
    return screenKitText(&gCharacterEditorKit, number);
}

static Object *dude()
{
    return gDude;
}

// Text in the current font into the window buffer, cut at the window's edges.
static void characterEditorDrawText(int x, int y, const char *text, int color)
{
    screenKitDrawText(
        gCharacterEditorWindowBuffer, EDITOR_WIDTH, EDITOR_HEIGHT, x, y, text, _colorTable[color]);
}

// Copies a picture into the window buffer, cut at both edges.
static void characterEditorBlit(
    const unsigned char *src, int width, int height, int pitch, int x, int y, bool transparent)
{
    screenKitBlit(src, width, height, pitch, gCharacterEditorWindowBuffer, EDITOR_WIDTH,
        Rect { 0, 0, EDITOR_WIDTH - 1, EDITOR_HEIGHT - 1 }, x, y, transparent);
}

// A region back as the background shows it.
static void characterEditorClear(int x, int y, int width, int height)
{
    const FrmImage &background = _editorBackgroundFrmImage;
    screenKitBlit(background.getData(), background.getWidth(), background.getHeight(),
        background.getWidth(), gCharacterEditorWindowBuffer, EDITOR_WIDTH,
        Rect { std::max(x, 0), std::max(y, 0), std::min(x + width, EDITOR_WIDTH) - 1,
            std::min(y + height, EDITOR_HEIGHT) - 1 },
        0, 0, false);
}

static int frmWidth(int index)
{
    return _editorFrmImages[index].getWidth();
}

static int frmHeight(int index)
{
    return _editorFrmImages[index].getHeight();
}

static unsigned char *frmData(int index)
{
    return _editorFrmImages[index].getData();
}

static void characterEditorWaitFromFrameTime(unsigned int ms)
{
    while (getTicksSince(_frame_time) < ms) { }
}

static int characterEditorShowBox(const char *title, const char **body, int bodyCount, int flags)
{
    characterEditorPlaySound("iisxxxx1");
    if (gCharacterEditorDialogProbe != nullptr) {
        return gCharacterEditorDialogProbe(title, body, bodyCount, flags);
    }
    return showDialogBox(title, body, bodyCount, 192, 126, _colorTable[COLOR_WARNING], nullptr,
        _colorTable[COLOR_WARNING], flags);
}

// A title and one body line, both from editor.msg.
static int characterEditorShowMessages(int title, int body, int flags)
{
    const char *line = characterEditorGetMessage(body);
    return characterEditorShowBox(characterEditorGetMessage(title), &line, 1, flags);
}

static int characterEditorCountTagsToChoose()
{
    int count = 0;
    for (int slot = 3; slot >= 0 && gCharacterEditorTempTaggedSkills[slot] == -1; slot--) {
        count++;
    }
    if (gCharacterEditorIsCreationMode) {
        count--;  // the fourth slot is a perk's
    }
    return count;
}

static int characterEditorCountTraitsToChoose()
{
    if (gCharacterEditorTempTraits[1] != -1) {
        return 0;
    }
    return gCharacterEditorTempTraits[0] == -1 ? 2 : 1;
}

static void characterEditorReadTemporaries()
{
    skillsGetTagged(gCharacterEditorTempTaggedSkills, 4);
    gCharacterEditorTaggedSkillCount = characterEditorCountTagsToChoose();
    traitsGetSelected(&gCharacterEditorTempTraits[0], &gCharacterEditorTempTraits[1]);
    gCharacterEditorTempTraitCount = characterEditorCountTraitsToChoose();
}

static bool characterEditorIsTagged(int skill)
{
    for (int slot = 0; slot < 4; slot++) {
        if (gCharacterEditorTempTaggedSkills[slot] == skill) {
            return true;
        }
    }
    return false;
}

static bool characterEditorIsTraitChosen(int trait)
{
    return gCharacterEditorTempTraits[0] == trait || gCharacterEditorTempTraits[1] == trait;
}

static int characterEditorPrimaryStatShown(int stat)
{
    return critterGetBaseStatWithTraitModifier(dude(), stat) + critterGetBonusStat(dude(), stat);
}

static int characterEditorLineColor(bool selected, bool chosen)
{
    if (selected) {
        return chosen ? COLOR_SELECTED_CHOSEN : COLOR_SELECTED;
    }
    return chosen ? COLOR_CHOSEN : COLOR_NORMAL;
}

// ---- Life cycle and the save record ----

void characterEditorReset()
{
    gCharacterEditorRemainingCharacterPoints = EDITOR_NEW_CHARACTER_POINTS;
    gCharacterEditorLastLevel = 1;
}

void characterEditorInit()
{
    characterEditorSelectedItem = 0;
    gCharacterEditorCurrentSkill = 0;
    gCharacterEditorSkillValueAdjustmentSliderY = 27;
    gCharacterEditorHasFreePerk = false;
    characterEditorWindowSelectedFolder = 0;
    gCharacterEditorTempTraits[0] = -1;
    gCharacterEditorTempTraits[1] = -1;
    gCharacterEditorBackup.optionalTraits[0] = -1;
    gCharacterEditorBackup.optionalTraits[1] = -1;
    characterEditorReset();
}

int characterEditorSave(XFile *stream)
{
    if (fileWriteInt32(stream, gCharacterEditorLastLevel) == -1) {
        return -1;
    }
    if (fileWriteUInt8(stream, gCharacterEditorHasFreePerk ? 1 : 0) == -1) {
        return -1;
    }
    return 0;
}

int characterEditorLoad(XFile *stream)
{
    int lastLevel;
    unsigned char hasFreePerk;
    if (fileReadInt32(stream, &lastLevel) == -1 || fileReadUInt8(stream, &hasFreePerk) == -1) {
        return -1;
    }
    // The level-up bookkeeping counts from it: an absurd level would loop for ever or overflow.
    if (lastLevel < 1 || lastLevel > PC_LEVEL_MAX) {
        debugPrint("\ncharacterEditorLoad: last level %d out of range\n", lastLevel);
        return -1;
    }
    gCharacterEditorLastLevel = lastLevel;
    gCharacterEditorHasFreePerk = hasFreePerk != 0;
    return 0;
}

// ---- The player's backup ----

static void characterEditorBackupPlayerTo(CharacterEditorPlayerBackup *backup)
{
    Proto *proto;
    if (protoGetProto(dude()->pid, &proto) == 0) {
        critterProtoDataCopy(&backup->data, &proto->critter.data);
    }
    backup->hitPoints = critterGetHitPoints(dude());
    const char *name = critterGetName(dude());
    snprintf(backup->name, sizeof(backup->name), "%s", name != nullptr ? name : "");
    backup->lastLevel = gCharacterEditorLastLevel;
    for (int perk = 0; perk < PERK_COUNT; perk++) {
        backup->perks[perk] = perkGetRank(dude(), perk);
    }
    backup->hasFreePerk = gCharacterEditorHasFreePerk;
    backup->unspentSkillPoints = pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS);
    skillsGetTagged(backup->taggedSkills, 4);
    traitsGetSelected(&backup->optionalTraits[0], &backup->optionalTraits[1]);
    for (int skill = 0; skill < SKILL_COUNT; skill++) {
        backup->skills[skill] = skillGetValue(dude(), skill);
    }
}

static void characterEditorRestorePlayerFrom(const CharacterEditorPlayerBackup *backup)
{
    for (int perk = 0; perk < PERK_COUNT; perk++) {
        while (perkGetRank(dude(), perk) > backup->perks[perk]) {
            if (perkRemove(dude(), perk) == -1) {
                break;
            }
        }
    }
    for (int perk = 0; perk < PERK_COUNT; perk++) {
        while (perkGetRank(dude(), perk) < backup->perks[perk]) {
            // The player held the rank at the opening; the requirements may not hold halfway
            // through the restore, and a refused rank must neither be lost nor loop forever.
            if (perkAdd(dude(), perk) == -1 && perkAddForce(dude(), perk) == -1) {
                break;
            }
        }
    }

    Proto *proto;
    if (protoGetProto(dude()->pid, &proto) == 0) {
        critterProtoDataCopy(&proto->critter.data, &backup->data);
    }
    dudeSetName(backup->name);
    gCharacterEditorLastLevel = backup->lastLevel;
    gCharacterEditorHasFreePerk = backup->hasFreePerk;
    pcSetStat(PC_STAT_UNSPENT_SKILL_POINTS, backup->unspentSkillPoints);
    skillsSetTagged(backup->taggedSkills, 4);
    traitsSetSelected(backup->optionalTraits[0], backup->optionalTraits[1]);
    characterEditorReadTemporaries();
    critterUpdateDerivedStats(dude());
    critterAdjustHitPoints(dude(), backup->hitPoints - critterGetHitPoints(dude()));
}

static void characterEditorBackupPlayer()
{
    characterEditorBackupPlayerTo(&gCharacterEditorBackup);
}

void characterEditorRestorePlayer()
{
    characterEditorRestorePlayerFrom(&gCharacterEditorBackup);
}

// ---- The window ----

static void characterEditorFreeArt()
{
    for (int index = EDITOR_FRM_COUNT - 1; index >= 0; index--) {
        if (gCharacterEditorFrmCopy[index] != nullptr) {
            internal_free(gCharacterEditorFrmCopy[index]);
            gCharacterEditorFrmCopy[index] = nullptr;
        }
        _editorFrmImages[index].unlock();
    }
}

// What the build took before the window, released in reverse.
static void characterEditorReleaseBuild()
{
    characterEditorFreeArt();
    characterEditorFolderTablesFree();
    _editorBackgroundFrmImage.unlock();
}

static void characterEditorSetMask(int button, unsigned char *mask)
{
    if (button != -1) {
        buttonSetMask(button, mask);
    }
}

// The minus buttons have a fixed size; art smaller than that would be read past its end, so
// such art sizes its buttons itself.
static void characterEditorMinusSize(int *width, int *height)
{
    int artWidth = std::min(frmWidth(FRM_MINUS_UP), frmWidth(FRM_MINUS_DOWN));
    int artHeight = std::min(frmHeight(FRM_MINUS_UP), frmHeight(FRM_MINUS_DOWN));
    if (*width > artWidth || *height > artHeight) {
        *width = artWidth;
        *height = artHeight;
    }
}

static void characterEditorCreateSliderButtons(int y)
{
    gCharacterEditorSliderPlusBtn = screenKitHeldButton(gCharacterEditorWindow, 614, y - 7,
        frmWidth(FRM_PLUS_DOWN), frmHeight(FRM_PLUS_DOWN), EDITOR_SLIDER_PLUS,
        EDITOR_SLIDER_PLUS_RELEASED, frmData(FRM_PLUS_UP), frmData(FRM_PLUS_DOWN),
        SCREEN_KIT_SOUNDS_RED_PRESS, BUTTON_TRANSPARENT | BUTTON_CODE_WITH_PROC);
    int width = 14;
    int height = 13;
    characterEditorMinusSize(&width, &height);
    gCharacterEditorSliderMinusBtn = screenKitHeldButton(gCharacterEditorWindow, 614,
        y + frmHeight(FRM_MINUS_DOWN) - 8, width, height, EDITOR_SLIDER_MINUS,
        EDITOR_SLIDER_MINUS_RELEASED, frmData(FRM_MINUS_UP), frmData(FRM_MINUS_DOWN),
        SCREEN_KIT_SOUNDS_RED_PRESS, BUTTON_TRANSPARENT | BUTTON_CODE_WITH_PROC);
}

static void characterEditorDestroySliderButtons()
{
    if (gCharacterEditorSliderPlusBtn != -1) {
        buttonDestroy(gCharacterEditorSliderPlusBtn);
        gCharacterEditorSliderPlusBtn = -1;
    }
    if (gCharacterEditorSliderMinusBtn != -1) {
        buttonDestroy(gCharacterEditorSliderMinusBtn);
        gCharacterEditorSliderMinusBtn = -1;
    }
}

static void characterEditorCreateScrollButtons()
{
    if (gCharacterEditorFolderViewScrollUpBtn != -1) {
        return;
    }
    gCharacterEditorFolderViewScrollUpBtn = screenKitButton(gCharacterEditorWindow, 317, 364,
        frmWidth(FRM_SCROLL_UP_DOWN), frmHeight(FRM_SCROLL_UP_DOWN), EDITOR_SCROLL_UP,
        frmData(FRM_SCROLL_UP_UP), frmData(FRM_SCROLL_UP_DOWN), SCREEN_KIT_SOUNDS_RED_PRESS);
    if (gCharacterEditorFolderViewScrollUpBtn == -1) {
        return;
    }
    gCharacterEditorFolderViewScrollDownBtn = screenKitButton(gCharacterEditorWindow, 317,
        365 + frmHeight(FRM_SCROLL_UP_DOWN), frmWidth(FRM_SCROLL_DOWN_DOWN),
        frmHeight(FRM_SCROLL_DOWN_DOWN), EDITOR_SCROLL_DOWN, frmData(FRM_SCROLL_DOWN_UP),
        frmData(FRM_SCROLL_DOWN_DOWN), SCREEN_KIT_SOUNDS_RED_PRESS);
    if (gCharacterEditorFolderViewScrollDownBtn == -1) {
        buttonDestroy(gCharacterEditorFolderViewScrollUpBtn);
        gCharacterEditorFolderViewScrollUpBtn = -1;
    }
}

// A label centred on x of a folder tab copy.
static void characterEditorDrawTabLabel(int index, int centre, int message, bool bright)
{
    const char *text = characterEditorGetMessage(message);
    screenKitDrawText(gCharacterEditorFrmCopy[index], frmWidth(index), frmHeight(index),
        centre - fontGetStringWidth(text) / 2, 5, text,
        _colorTable[bright ? COLOR_LABEL : COLOR_LABEL_DIM]);
}

static void characterEditorDrawFolderTabs()
{
    const int tabs[3] = { FRM_TABS_PERKS, FRM_TABS_KARMA, FRM_TABS_KILLS };
    const int centres[3] = { 61, 159, 257 };
    for (int tab = 0; tab < 3; tab++) {
        for (int label = 0; label < 3; label++) {
            characterEditorDrawTabLabel(tabs[tab], centres[label], 109 + label, label == tab);
        }
    }
}

static void characterEditorCreateHotSpot(int x, int y, int width, int height, int code)
{
    screenKitHeldButton(gCharacterEditorWindow, x, y, width, height, code, -1, nullptr, nullptr,
        SCREEN_KIT_SOUNDS_NONE, 0);
}

// Builds what stays until closing; the loop and the drawing work on it.
int characterEditorWindowInit()
{
    // Creation comes before any map: the map view is not stopped.
    bool creation = gCharacterEditorIsCreationMode;
    screenKitEnter(&gCharacterEditorKit, creation ? 0 : GAME_MODE_EDITOR,
        SCREEN_KIT_OWN_PALETTE | (creation ? SCREEN_KIT_KEEPS_MAP : 0));
    gCharacterEditorOldTaggedSkillCount = 0;
    gCharacterEditorCardFrmId = -1;
    gCharacterEditorFolderCardFrmId = -1;
    gCharacterEditorCardDrawn = false;
    gCharacterEditorIsSkillsFirstDraw = true;
    gCharacterEditorCardTitle[0] = '\0';
    gCharacterEditorFolderCardTitle = nullptr;
    gCharacterEditorFolderCardSubtitle = nullptr;
    gCharacterEditorFolderCardDescription = nullptr;

    fontSetCurrent(101);
    gCharacterEditorSkillValueAdjustmentSliderY =
        (fontGetLineHeight() + 1) * gCharacterEditorCurrentSkill + 27;

    characterEditorReadTemporaries();

    if (!screenKitLoadMessages(&gCharacterEditorKit, "editor.msg")) {
        goto fail;
    }

    if (!_editorBackgroundFrmImage.lock(buildFid(OBJ_TYPE_INTERFACE,
            gCharacterEditorIsCreationMode ? EDITOR_BACKGROUND_CREATION
                                           : EDITOR_BACKGROUND_LEVEL_UP,
            0, 0, 0))) {
        goto fail;
    }

    if (characterEditorFolderTablesLoad() == -1) {
        goto fail;
    }

    soundContinueAll();
    for (int index = 0; index < EDITOR_FRM_COUNT; index++) {
        if (!_editorFrmImages[index].lock(
                buildFid(OBJ_TYPE_INTERFACE, gCharacterEditorFrmIds[index], 0, 0, 0))) {
            goto fail;
        }
    }
    soundContinueAll();
    for (int index = 0; index < EDITOR_FRM_COUNT; index++) {
        if (!gCharacterEditorFrmShouldCopy[index]) {
            continue;
        }
        size_t size = (size_t)frmWidth(index) * frmHeight(index);
        gCharacterEditorFrmCopy[index] =
            (unsigned char *)internal_malloc(std::max(size, (size_t)1));
        if (gCharacterEditorFrmCopy[index] == nullptr) {
            goto fail;
        }
        memcpy(gCharacterEditorFrmCopy[index], frmData(index), size);
    }

    gCharacterEditorWindow = screenKitCreateWindow(&gCharacterEditorKit,
        (screenGetWidth() - EDITOR_WIDTH) / 2, (screenGetHeight() - EDITOR_HEIGHT) / 2,
        EDITOR_WIDTH, EDITOR_HEIGHT, WINDOW_COLOR_BACKGROUND, WINDOW_MODAL | WINDOW_NO_RAISE);
    if (gCharacterEditorWindow == -1) {
        goto fail;
    }
    gCharacterEditorWindowBuffer = windowGetBuffer(gCharacterEditorWindow);
    characterEditorClear(0, 0, EDITOR_WIDTH, EDITOR_HEIGHT);

    fontSetCurrent(103);
    if (gCharacterEditorIsCreationMode) {
        characterEditorDrawText(14, 286, characterEditorGetMessage(116), COLOR_LABEL);
        characterEditorDrawBigNumber(
            126, 282, 0, gCharacterEditorRemainingCharacterPoints, 0, gCharacterEditorWindow);
        characterEditorDrawText(363, 454, characterEditorGetMessage(101), COLOR_LABEL);
        characterEditorDrawText(52, 326, characterEditorGetMessage(139), COLOR_LABEL);
        characterEditorDrawText(422, 233, characterEditorGetMessage(138), COLOR_LABEL);
        characterEditorDrawBigNumber(
            522, 228, 0, gCharacterEditorTaggedSkillCount, 0, gCharacterEditorWindow);
    } else {
        characterEditorDrawFolderTabs();
        fontSetCurrent(101);
        gCharacterEditorFolderTopLines[0] = 0;
        gCharacterEditorFolderTopLines[1] = 0;
        gCharacterEditorFolderTopLines[2] = 0;
        characterEditorDrawFolders();
        fontSetCurrent(103);
        characterEditorDrawText(363, 454, characterEditorGetMessage(103), COLOR_LABEL);
        characterEditorDrawPcStats();
        characterEditorCreateScrollButtons();
    }

    fontSetCurrent(103);
    characterEditorDrawText(571, 454, characterEditorGetMessage(102), COLOR_LABEL);
    characterEditorDrawText(475, 454, characterEditorGetMessage(100), COLOR_LABEL);
    fontSetCurrent(101);
    characterEditorDrawPrimaryStat(7, false, 0);
    characterEditorDrawDerivedStats();

    if (!gCharacterEditorIsCreationMode) {
        characterEditorCreateSliderButtons(20 + 7);
    }

    characterEditorDrawSkills(0);
    if (characterEditorSelectedItem < CHARACTER_EDITOR_ITEM_NO_CARD) {
        characterEditorDrawCard();
    }
    soundContinueAll();
    characterEditorDrawName();
    characterEditorDrawAge();
    characterEditorDrawGender();

    {
        int nameX = 9;
        int ageX = nameX + frmWidth(FRM_NAME_DOWN);
        int sexX = ageX + frmWidth(FRM_AGE_DOWN);
        if (gCharacterEditorIsCreationMode) {
            const int strips[3][5] = { { nameX, FRM_NAME_UP, FRM_NAME_DOWN, FRM_NAME_MASK,
                                           EDITOR_NAME },
                { ageX, FRM_AGE_UP, FRM_AGE_DOWN, FRM_AGE_MASK, EDITOR_AGE },
                { sexX, FRM_SEX_UP, FRM_SEX_DOWN, FRM_SEX_MASK, EDITOR_SEX } };
            for (const auto &[x, up, down, mask, code] : strips) {
                characterEditorSetMask(
                    screenKitButton(gCharacterEditorWindow, x, 0, frmWidth(down), frmHeight(down),
                        code, gCharacterEditorFrmCopy[up], gCharacterEditorFrmCopy[down],
                        SCREEN_KIT_SOUNDS_LARGE_PRESS),
                    frmData(mask));
            }

            int toggleHeight = frmHeight(FRM_TOGGLE_DOWN);
            for (int skill = 0; skill < SKILL_COUNT; skill++) {
                gCharacterEditorTagSkillBtns[skill] =
                    screenKitButton(gCharacterEditorWindow, 347, 26 + skill * toggleHeight,
                        frmWidth(FRM_TOGGLE_DOWN), toggleHeight, EDITOR_TAG + skill,
                        frmData(FRM_TOGGLE_UP), frmData(FRM_TOGGLE_DOWN), SCREEN_KIT_SOUNDS_NONE);
            }
            for (int trait = 0; trait < TRAIT_COUNT; trait++) {
                int x = trait < 8 ? 23 : 298;
                gCharacterEditorOptionalTraitBtns[trait] = screenKitButton(gCharacterEditorWindow,
                    x, 352 + (trait % 8) * (toggleHeight + 2), frmWidth(FRM_TOGGLE_DOWN),
                    toggleHeight, EDITOR_TRAIT + trait, frmData(FRM_TOGGLE_UP),
                    frmData(FRM_TOGGLE_DOWN), SCREEN_KIT_SOUNDS_NONE);
            }
            characterEditorDrawOptionalTraits();
            for (int stat = 0; stat < PRIMARY_STAT_COUNT; stat++) {
                int y = gCharacterEditorPrimaryStatY[stat];
                gCharacterEditorPrimaryStatPlusBtns[stat] =
                    screenKitHeldButton(gCharacterEditorWindow, 149, y, frmWidth(FRM_PLUS_DOWN),
                        frmHeight(FRM_PLUS_DOWN), EDITOR_STAT_PLUS + stat, EDITOR_STAT_RELEASED,
                        frmData(FRM_PLUS_UP), frmData(FRM_PLUS_DOWN), SCREEN_KIT_SOUNDS_RED_PRESS);
                int width = 14;
                int height = 14;
                characterEditorMinusSize(&width, &height);
                gCharacterEditorPrimaryStatMinusBtns[stat] = screenKitHeldButton(
                    gCharacterEditorWindow, 149, y + frmHeight(FRM_PLUS_DOWN) - 1, width, height,
                    EDITOR_STAT_MINUS + stat, EDITOR_STAT_RELEASED, frmData(FRM_MINUS_UP),
                    frmData(FRM_MINUS_DOWN), SCREEN_KIT_SOUNDS_RED_PRESS);
            }
        } else {
            characterEditorBlit(gCharacterEditorFrmCopy[FRM_NAME_UP], frmWidth(FRM_NAME_UP),
                frmHeight(FRM_NAME_UP), frmWidth(FRM_NAME_UP), nameX, 0, true);
            characterEditorBlit(gCharacterEditorFrmCopy[FRM_AGE_UP], frmWidth(FRM_AGE_UP),
                frmHeight(FRM_AGE_UP), frmWidth(FRM_AGE_UP), ageX, 0, true);
            characterEditorBlit(gCharacterEditorFrmCopy[FRM_SEX_UP], frmWidth(FRM_SEX_UP),
                frmHeight(FRM_SEX_UP), frmWidth(FRM_SEX_UP), sexX, 0, true);
            characterEditorSetMask(
                screenKitButton(gCharacterEditorWindow, 11, 327, frmWidth(FRM_FOLDER_TAB_MASK),
                    frmHeight(FRM_FOLDER_TAB_MASK), EDITOR_FOLDER_TABS, nullptr, nullptr,
                    SCREEN_KIT_SOUNDS_NONE),
                frmData(FRM_FOLDER_TAB_MASK));
        }
    }

    characterEditorCreateHotSpot(19, 38, 125, 227, EDITOR_HOT_STATS);
    characterEditorCreateHotSpot(28, 280, 124, 32, EDITOR_HOT_POINTS);
    if (!gCharacterEditorIsCreationMode) {
        characterEditorCreateHotSpot(28, 363, 283, 105, EDITOR_HOT_FOLDER);
    }
    characterEditorCreateHotSpot(191, 41, 122, 110, EDITOR_HOT_HIT_POINTS);
    characterEditorCreateHotSpot(191, 175, 122, 135, EDITOR_HOT_DERIVED);
    characterEditorCreateHotSpot(376, 5, 223, 20, EDITOR_HOT_SKILLS_HEADING);
    characterEditorCreateHotSpot(370, 27, 223, 195, EDITOR_HOT_SKILLS);
    characterEditorCreateHotSpot(396, 228, 171, 25, EDITOR_HOT_SKILL_COUNTER);
    if (gCharacterEditorIsCreationMode) {
        characterEditorCreateHotSpot(52, 324, 169, 20, EDITOR_HOT_TRAITS_HEADING);
        characterEditorCreateHotSpot(47, 353, 245, 100, EDITOR_HOT_TRAITS);
    }
    soundContinueAll();

    {
        const int places[3][2] = { { 343, EDITOR_OPTIONS }, { 552, EDITOR_CANCEL },
            { 455, EDITOR_DONE } };
        for (const auto &[x, code] : places) {
            screenKitButton(gCharacterEditorWindow, x, 454, frmWidth(FRM_RED_UP),
                frmHeight(FRM_RED_UP), code, frmData(FRM_RED_UP), frmData(FRM_RED_DOWN),
                SCREEN_KIT_SOUNDS_RED);
        }
    }

    windowRefresh(gCharacterEditorWindow);
    indicatorBarHide();
    return 0;

fail:
    characterEditorReleaseBuild();
    screenKitLeave(&gCharacterEditorKit);
    return -1;
}

// ---- Opening, bookkeeping and closing ----

static int characterEditorPerkCount()
{
    int count = 0;
    for (int perk = 0; perk < PERK_COUNT; perk++) {
        if (perkGetRank(dude(), perk) > 0) {
            count++;
        }
    }
    return count;
}

static void characterEditorLevelUp()
{
    int level = pcGetStat(PC_STAT_LEVEL);
    if (level != gCharacterEditorLastLevel && level <= PC_LEVEL_MAX) {
        for (int nextLevel = gCharacterEditorLastLevel + 1; nextLevel <= level; nextLevel++) {
            int points = pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS) + 5
                + 2 * critterGetBaseStatWithTraitModifier(dude(), STAT_INTELLIGENCE)
                + 2 * perkGetRank(dude(), 18);
            if (traitIsSelected(14)) {
                points += 5;
            }
            if (traitIsSelected(TRAIT_PRODIGY)) {
                points = std::max(points - 5, 0);
            }
            pcSetStat(PC_STAT_UNSPENT_SKILL_POINTS, std::min(points, EDITOR_SKILL_POINTS_MAX));

            int every = traitIsSelected(14) ? 4 : 3;
            if (characterEditorPerkCount() <= EDITOR_PERK_LIMIT && nextLevel % every == 0) {
                gCharacterEditorHasFreePerk = true;
            }
        }
    }
    // Set before the perk dialog: when the dialog fails, the levels it followed must not grant
    // their points again; the owed perk alone brings the dialog back.
    gCharacterEditorLastLevel = level;

    if (gCharacterEditorHasFreePerk) {
        characterEditorWindowSelectedFolder = 0;
        characterEditorDrawFolders();
        windowRefresh(gCharacterEditorWindow);
        int rc = perkDialogShow();
        if (rc == -1) {
            debugPrint("\n *** Error running perks dialog! ***\n");
        } else {
            characterEditorDrawFolders();
            if (rc == 1) {
                gCharacterEditorHasFreePerk = false;
            }
        }
    }

    critterUpdateDerivedStats(dude());
    fontSetCurrent(101);
    characterEditorDrawSkills(0);
    characterEditorDrawPrimaryStat(7, false, 0);
    characterEditorDrawDerivedStats();
    if (characterEditorSelectedItem < CHARACTER_EDITOR_ITEM_NO_CARD) {
        characterEditorDrawCard();
    }
}

static int characterEditorRunLoop();

static void characterEditorClose(int result)
{
    // The buttons go with the window.
    gCharacterEditorFolderViewScrollDownBtn = -1;
    gCharacterEditorFolderViewScrollUpBtn = -1;
    gCharacterEditorSliderPlusBtn = -1;
    gCharacterEditorSliderMinusBtn = -1;
    gCharacterEditorWindow = -1;
    gCharacterEditorWindowBuffer = nullptr;
    screenKitLeave(&gCharacterEditorKit);
    characterEditorReleaseBuild();
    interfaceBarRefresh();

    if (gCharacterEditorIsCreationMode) {
        skillsSetTagged(gCharacterEditorTempTaggedSkills, 3);
        traitsSetSelected(gCharacterEditorTempTraits[0], gCharacterEditorTempTraits[1]);
        characterEditorSelectedItem = 0;
        critterAdjustHitPoints(dude(), 1000);
    }

    indicatorBarShow();

    if (result == 1) {
        characterEditorRestorePlayer();
    }
    if (dudeHasState(DUDE_STATE_LEVEL_UP_AVAILABLE)) {
        dudeDisableState(DUDE_STATE_LEVEL_UP_AVAILABLE);
    }
    interfaceRenderHitPoints(false);
}

int characterEditorShow(bool isCreationMode)
{
    gCharacterEditorIsCreationMode = isCreationMode;

    characterEditorBackupPlayer();

    if (characterEditorWindowInit() == -1) {
        debugPrint("\n ** Error loading character editor data! **\n");
        return -1;
    }

    if (!gCharacterEditorIsCreationMode) {
        characterEditorLevelUp();
    }

    int result = characterEditorRunLoop();

    if (result == 0) {
        windowRefresh(gCharacterEditorWindow);
        screenKitEndFrame();
        if (gCharacterEditorIsCreationMode) {
            _proto_dude_update_gender();
            paletteFadeTo(gPaletteBlack);
        }
    }

    characterEditorClose(result);
    return result;
}

void characterEditorResetScreen()
{
    characterEditorSelectedItem = 0;
    gCharacterEditorCurrentSkill = 0;
    gCharacterEditorSkillValueAdjustmentSliderY = 27;
    characterEditorWindowSelectedFolder = 0;

    if (gCharacterEditorIsCreationMode) {
        characterEditorDrawBigNumber(
            126, 282, 0, gCharacterEditorRemainingCharacterPoints, 0, gCharacterEditorWindow);
    } else {
        characterEditorDrawFolders();
        characterEditorDrawPcStats();
    }
    characterEditorDrawName();
    characterEditorDrawAge();
    characterEditorDrawGender();
    if (gCharacterEditorIsCreationMode) {
        characterEditorDrawOptionalTraits();
    }
    characterEditorDrawSkills(0);
    characterEditorDrawPrimaryStat(7, false, 0);
    characterEditorDrawDerivedStats();
    if (characterEditorSelectedItem < CHARACTER_EDITOR_ITEM_NO_CARD) {
        characterEditorDrawCard();
    }
    windowRefresh(gCharacterEditorWindow);
}

// ---- The loop ----

// A held button's pacing. Each pass starts a frame; the button steps in the first pass and,
// after the quiet passes (18 by default), in every pass at a rate growing to 24 a second.
struct CharacterEditorRepeat {
    double passes = 0;
    double quietPasses = 19.2;
};

static bool characterEditorRepeatPass(CharacterEditorRepeat *repeat)
{
    sharedFpsLimiter.mark();
    _frame_time = getTicks();
    if (repeat->passes <= repeat->quietPasses) {
        repeat->passes += 1;
    }
    if (repeat->passes > repeat->quietPasses) {
        _repFtime = std::min(_repFtime + 1, 24);
        return true;
    }
    return repeat->passes == 1;
}

static void characterEditorRepeatWait(const CharacterEditorRepeat *repeat)
{
    if (repeat->passes < repeat->quietPasses) {
        characterEditorWaitFromFrameTime(40);
    } else {
        characterEditorWaitFromFrameTime(1000 / _repFtime);
    }
}

static void characterEditorRedrawAfterSelection()
{
    fontSetCurrent(101);
    characterEditorDrawPrimaryStat(7, false, 0);
    if (gCharacterEditorIsCreationMode) {
        characterEditorDrawOptionalTraits();
    }
    characterEditorDrawSkills(0);
    if (!gCharacterEditorIsCreationMode) {
        characterEditorDrawPcStats();
        characterEditorDrawFolders();
    }
    characterEditorDrawDerivedStats();
    characterEditorDrawCard();
}

static void characterEditorSetSelectedSkillItem(int item)
{
    characterEditorSelectedItem = item;
    if (item >= 61 && item <= 78) {
        gCharacterEditorCurrentSkill = item - 61;
    }
}

static bool characterEditorStatStep(int stat, bool plus)
{
    int previous = characterEditorPrimaryStatShown(stat);
    int pointsBefore = gCharacterEditorRemainingCharacterPoints;
    bool done = false;
    if (plus) {
        if (gCharacterEditorRemainingCharacterPoints > 0 && previous <= 9
            && critterIncBaseStat(dude(), stat) == 0) {
            gCharacterEditorRemainingCharacterPoints--;
            done = true;
        }
    } else if (critterDecBaseStat(dude(), stat) == 0) {
        gCharacterEditorRemainingCharacterPoints++;
        done = true;
    }

    fontSetCurrent(101);
    characterEditorDrawPrimaryStat(stat, done, previous);
    characterEditorDrawBigNumber(126, 282, done ? 1 : 0, gCharacterEditorRemainingCharacterPoints,
        pointsBefore, gCharacterEditorWindow);
    critterUpdateDerivedStats(dude());
    characterEditorDrawDerivedStats();
    characterEditorDrawSkills(0);
    characterEditorSelectedItem = stat;
    windowRefresh(gCharacterEditorWindow);
    return done;
}

static void characterEditorHandleStatButton(int code)
{
    bool plus = code < EDITOR_STAT_MINUS;
    int stat = code - (plus ? EDITOR_STAT_PLUS : EDITOR_STAT_MINUS);
    CharacterEditorRepeat repeat;
    _repFtime = 4;
    while (true) {
        if (characterEditorRepeatPass(&repeat) && !characterEditorStatStep(stat, plus)) {
            break;
        }
        characterEditorRepeatWait(&repeat);
        if (inputGetInput() == EDITOR_STAT_RELEASED) {
            break;
        }
        screenKitEndFrame();
    }
    characterEditorDrawCard();
}

static void characterEditorShowSkillBox(int skill, int first, int second)
{
    char title[64];
    snprintf(title, sizeof(title), "%s:", skillGetName(skill));
    const char *body[2] = { characterEditorGetMessage(first), characterEditorGetMessage(second) };
    characterEditorShowBox(title, body, 2, MESSAGE_BOX_LARGE);
}

static bool characterEditorSkillStep(bool plus, int pointsBefore)
{
    int skill = gCharacterEditorCurrentSkill;
    bool done = false;
    if (plus) {
        if (pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS) <= 0) {
            characterEditorShowBox(characterEditorGetMessage(136), nullptr, 0, MESSAGE_BOX_LARGE);
        } else if (skillAdd(dude(), skill) == SKILL_ERROR_AT_MAXIMUM) {
            characterEditorShowSkillBox(skill, 132, 133);
        } else {
            done = true;
        }
    } else {
        if (skillGetValue(dude(), skill) <= gCharacterEditorBackup.skills[skill]
            || skillSub(dude(), skill) == SKILL_ERROR_AT_MINIMUM) {
            characterEditorShowSkillBox(skill, 134, 135);
        } else {
            done = true;
        }
    }

    characterEditorSelectedItem = 61 + skill;
    characterEditorDrawCard();
    characterEditorDrawSkills(1);
    characterEditorDrawBigNumber(522, 228, done ? 1 : 0, pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS),
        pointsBefore, gCharacterEditorWindow);
    windowRefresh(gCharacterEditorWindow);
    return done;
}

void characterEditorHandleAdjustSkillButtonPressed(int code)
{
    int pointsBefore = pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS);
    _repFtime = 4;
    bool plus = code == EDITOR_SLIDER_PLUS || code == '+' || code == 'N' || code == KEY_ARROW_RIGHT;
    bool held = code == EDITOR_SLIDER_PLUS || code == EDITOR_SLIDER_MINUS;
    if (!held) {
        characterEditorSkillStep(plus, pointsBefore);
        return;
    }

    CharacterEditorRepeat repeat;
    while (true) {
        if (characterEditorRepeatPass(&repeat) && !characterEditorSkillStep(plus, pointsBefore)) {
            break;
        }
        pointsBefore = pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS);
        characterEditorRepeatWait(&repeat);
        int key = inputGetInput();
        if (key == EDITOR_SLIDER_PLUS_RELEASED || key == EDITOR_SLIDER_MINUS_RELEASED) {
            break;
        }
        screenKitEndFrame();
    }
}

static void characterEditorToggleTag(int skill)
{
    gCharacterEditorOldTaggedSkillCount = gCharacterEditorTaggedSkillCount;
    int *slots = gCharacterEditorTempTaggedSkills;
    int slot = -1;
    for (int index = 0; index < 3; index++) {
        if (slots[index] == skill) {
            slot = index;
            break;
        }
    }
    if (slot != -1) {
        for (int index = slot; index < 2; index++) {
            slots[index] = slots[index + 1];
        }
        slots[2] = -1;
    } else if (gCharacterEditorTaggedSkillCount > 0) {
        for (int index = 0; index < 3; index++) {
            if (slots[index] == -1) {
                slots[index] = skill;
                break;
            }
        }
    } else {
        characterEditorShowMessages(140, 141, 0);
    }

    gCharacterEditorTaggedSkillCount = characterEditorCountTagsToChoose();
    characterEditorSelectedItem = 61 + skill;
    fontSetCurrent(101);
    characterEditorDrawPrimaryStat(7, false, 0);
    characterEditorDrawDerivedStats();
    characterEditorDrawSkills(2);
    characterEditorDrawCard();
    windowRefresh(gCharacterEditorWindow);
}

static void characterEditorToggleTrait(int trait)
{
    int *slots = gCharacterEditorTempTraits;
    if (slots[0] == trait) {
        slots[0] = slots[1];
        slots[1] = -1;
    } else if (slots[1] == trait) {
        slots[1] = -1;
    } else if (gCharacterEditorTempTraitCount != 0) {
        if (slots[0] == -1) {
            slots[0] = trait;
        } else if (slots[1] == -1) {
            slots[1] = trait;
        }
    } else {
        characterEditorShowMessages(148, 149, 0);
    }

    gCharacterEditorTempTraitCount = characterEditorCountTraitsToChoose();
    characterEditorSelectedItem = 82 + trait;
    fontSetCurrent(101);
    characterEditorDrawOptionalTraits();
    characterEditorDrawSkills(0);
    critterUpdateDerivedStats(dude());
    characterEditorDrawBigNumber(
        126, 282, 0, gCharacterEditorRemainingCharacterPoints, 0, gCharacterEditorWindow);
    characterEditorDrawPrimaryStat(7, false, 0);
    characterEditorDrawDerivedStats();
    characterEditorDrawCard();
    windowRefresh(gCharacterEditorWindow);
}

// -1 goes on, 0 closes with Done.
static int characterEditorDone()
{
    if (!gCharacterEditorIsCreationMode) {
        return 0;
    }
    if (gCharacterEditorRemainingCharacterPoints != 0) {
        characterEditorShowMessages(118, 119, 0);
        windowRefresh(gCharacterEditorWindow);
        return -1;
    }
    if (gCharacterEditorTaggedSkillCount > 0) {
        characterEditorShowMessages(142, 143, 0);
        windowRefresh(gCharacterEditorWindow);
        return -1;
    }
    for (int stat = 0; stat < PRIMARY_STAT_COUNT; stat++) {
        if (characterEditorPrimaryStatShown(stat) > 10) {
            characterEditorShowMessages(157, 158, 0);
            windowRefresh(gCharacterEditorWindow);
            return -1;
        }
    }
    const char *name = critterGetName(dude());
    if (name != nullptr && compat_stricmp(name, "None") == 0) {
        if (characterEditorShowMessages(160, 161, MESSAGE_BOX_YES_NO) != 1) {
            windowRefresh(gCharacterEditorWindow);
            return -1;
        }
    }
    return 0;
}

static void characterEditorSelectByMouse(int code)
{
    int x;
    int y;
    mouseGetPositionInWindow(gCharacterEditorWindow, &x, &y);
    fontSetCurrent(101);
    int lineHeight = fontGetLineHeight();
    switch (code) {
        case EDITOR_HOT_STATS:
            for (int stat = 0; stat < PRIMARY_STAT_COUNT; stat++) {
                int top = gCharacterEditorPrimaryStatY[stat];
                int margin = 5 - stat / 4;
                if (y >= top - margin && y <= top + 22 + margin) {
                    characterEditorSelectedItem = stat;
                    break;
                }
            }
            break;
        case EDITOR_HOT_POINTS:
            characterEditorSelectedItem =
                gCharacterEditorIsCreationMode ? 7 : 7 + std::max(y - 280, 0) / 10;
            break;
        case EDITOR_HOT_FOLDER:
            characterEditorSelectedItem = 10 + std::max(y - 364, 0) / (lineHeight + 1);
            break;
        case EDITOR_HOT_HIT_POINTS:
            characterEditorSelectedItem = 43 + std::max(y - 41, 0) / 13;
            break;
        case EDITOR_HOT_DERIVED:
            characterEditorSelectedItem = 51 + std::max(y - 175, 0) / 13;
            break;
        case EDITOR_HOT_SKILLS_HEADING:
            characterEditorSelectedItem = 80;
            break;
        case EDITOR_HOT_SKILLS: {
            int skill = y < 27 ? 0 : (int)((y - 27) * 0.092307694);
            gCharacterEditorCurrentSkill = std::min(skill, SKILL_COUNT - 1);
            characterEditorSelectedItem = 61 + gCharacterEditorCurrentSkill;
            break;
        }
        case EDITOR_HOT_SKILL_COUNTER:
            characterEditorSelectedItem = 79;
            break;
        case EDITOR_HOT_TRAITS_HEADING:
            characterEditorSelectedItem = 81;
            break;
        case EDITOR_HOT_TRAITS: {
            int row = 7;
            double top = 353;
            for (int index = 0; index < 8; index++) {
                if (y >= top - 4 && y <= top + lineHeight) {
                    row = index;
                    break;
                }
                top += lineHeight + 3.56;
            }
            characterEditorSelectedItem = (x > 168 ? 90 : 82) + row;
            break;
        }
    }
    characterEditorRedrawAfterSelection();
}

static void characterEditorAdjust(bool plus, int key)
{
    int item = characterEditorSelectedItem;
    if (item >= 0 && item <= 6) {
        if (gCharacterEditorIsCreationMode) {
            _win_button_press_and_release(plus ? gCharacterEditorPrimaryStatPlusBtns[item]
                                               : gCharacterEditorPrimaryStatMinusBtns[item]);
            windowRefresh(gCharacterEditorWindow);
        }
    } else if (item >= 61 && item <= 78) {
        if (gCharacterEditorIsCreationMode) {
            _win_button_press_and_release(gCharacterEditorTagSkillBtns[item - 61]);
            windowRefresh(gCharacterEditorWindow);
        } else {
            characterEditorHandleAdjustSkillButtonPressed(key);
        }
    } else if (item >= 82 && item <= 97) {
        if (gCharacterEditorIsCreationMode) {
            _win_button_press_and_release(gCharacterEditorOptionalTraitBtns[item - 82]);
            windowRefresh(gCharacterEditorWindow);
        }
    }
}

static void characterEditorFolderMoveDone()
{
    if (!gCharacterEditorIsCreationMode) {
        characterEditorDrawFolders();
    }
    characterEditorDrawCard();
}

static void characterEditorMoveUp()
{
    int item = characterEditorSelectedItem;
    if (item >= 10 && item <= 42) {
        int folder = characterEditorWindowSelectedFolder;
        if (item == 10) {
            if (folder >= 0 && folder <= 2 && gCharacterEditorFolderTopLines[folder] > 0) {
                characterEditorFolderViewScroll(-1);
                characterEditorSelectedItem = 10;
            }
        } else {
            characterEditorSelectedItem = item - 1;
        }
        characterEditorFolderMoveDone();
        return;
    }
    switch (item) {
        case 0:
            characterEditorSelectedItem = 6;
            break;
        case 7:
            characterEditorSelectedItem = 9;
            break;
        case 43:
            characterEditorSelectedItem = 50;
            break;
        case 51:
            characterEditorSelectedItem = 60;
            break;
        case 61:
            characterEditorSetSelectedSkillItem(78);
            break;
        case 82:
            characterEditorSelectedItem = 97;
            break;
        default:
            characterEditorSetSelectedSkillItem(item - 1);
            break;
    }
    characterEditorRedrawAfterSelection();
}

static void characterEditorMoveDown()
{
    int item = characterEditorSelectedItem;
    if (item >= 10 && item <= 42) {
        int folder = characterEditorWindowSelectedFolder;
        int topLine = folder >= 0 && folder <= 2 ? gCharacterEditorFolderTopLines[folder] : 0;
        int line = item - 9;
        if (line <= gCharacterEditorFolderViewCurrentLine - topLine) {
            if (line == EDITOR_FOLDER_LINES) {
                characterEditorFolderViewScroll(1);
            }
            characterEditorSelectedItem++;
        }
        characterEditorFolderMoveDone();
        return;
    }
    switch (item) {
        case 6:
            characterEditorSelectedItem = 0;
            break;
        case 9:
            characterEditorSelectedItem = 7;
            break;
        case 50:
            characterEditorSelectedItem = 43;
            break;
        case 60:
            characterEditorSelectedItem = 51;
            break;
        case 78:
            characterEditorSetSelectedSkillItem(61);
            break;
        case 97:
            characterEditorSelectedItem = 82;
            break;
        default:
            characterEditorSetSelectedSkillItem(item + 1);
            break;
    }
    characterEditorRedrawAfterSelection();
}

static void characterEditorNextGroup()
{
    int item = characterEditorSelectedItem;
    bool creation = gCharacterEditorIsCreationMode;
    if (item <= 6) {
        characterEditorSelectedItem = creation ? 82 : 7;
    } else if (item <= 9) {
        if (creation) {
            characterEditorSelectedItem = 82;
        } else {
            characterEditorSelectedItem = 10;
            characterEditorWindowSelectedFolder = 0;
        }
    } else if (item <= 42) {
        switch (characterEditorWindowSelectedFolder) {
            case 0:
                characterEditorSelectedItem = 10;
                characterEditorWindowSelectedFolder = 1;
                break;
            case 1:
                characterEditorSelectedItem = 10;
                characterEditorWindowSelectedFolder = 2;
                break;
            case 2:
                characterEditorSelectedItem = 43;
                break;
        }
    } else if (item <= 50) {
        characterEditorSelectedItem = 51;
    } else if (item <= 60) {
        characterEditorSelectedItem = 61;
    } else if (item <= 81) {
        characterEditorSelectedItem = 0;
    } else if (item <= 97) {
        characterEditorSelectedItem = 43;
    }
    characterEditorRedrawAfterSelection();
}

static void characterEditorChooseFolder()
{
    int x;
    int y;
    mouseGetPositionInWindow(gCharacterEditorWindow, &x, &y);
    characterEditorPlaySound("ib3p1xx1");
    if (x > 207) {
        characterEditorWindowSelectedFolder = 2;
        characterEditorSelectedItem = 41;
    } else if (x > 110) {
        characterEditorWindowSelectedFolder = 1;
        characterEditorSelectedItem = 42;
    } else {
        characterEditorWindowSelectedFolder = 0;
        characterEditorSelectedItem = 40;
    }
    characterEditorFolderMoveDone();
    windowRefresh(gCharacterEditorWindow);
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

// -1 goes on; 0 or 1 ends the loop.
static int characterEditorHandleKey(int key)
{
    if (screenKitHandleKey(key, SCREEN_KIT_KEYS_QUIT | SCREEN_KIT_KEYS_SCREENSHOT)) {
        return -1;
    }
    bool creation = gCharacterEditorIsCreationMode;
    if (key == EDITOR_DONE || key == KEY_RETURN || key == 'D' || key == 'd') {
        if (key == KEY_RETURN || key == 'D') {
            characterEditorPlaySound("ib1p1xx1");
        }
        return characterEditorDone();
    }
    if (key == EDITOR_CANCEL || key == KEY_ESCAPE || key == 'C' || key == 'c'
        || _game_user_wants_to_quit != 0) {
        return 1;
    }
    if (!creation && (key == EDITOR_OPTIONS || key == 'P' || key == 'p')) {
        characterEditorShowOptions();
        windowRefresh(gCharacterEditorWindow);
        return -1;
    }
    if (creation) {
        if (key == EDITOR_NAME || key == 'N' || key == 'n') {
            characterEditorEditName();
            windowRefresh(gCharacterEditorWindow);
            return -1;
        }
        if (key == EDITOR_AGE || key == 'A' || key == 'a') {
            characterEditorEditAge();
            windowRefresh(gCharacterEditorWindow);
            return -1;
        }
        if (key == EDITOR_SEX || key == 'S' || key == 's') {
            characterEditorEditGender();
            windowRefresh(gCharacterEditorWindow);
            return -1;
        }
        if (key >= EDITOR_STAT_PLUS && key < EDITOR_STAT_MINUS + PRIMARY_STAT_COUNT) {
            characterEditorHandleStatButton(key);
            return -1;
        }
        if (key == EDITOR_OPTIONS || key == 'O' || key == 'o') {
            characterEditorShowOptions();
            windowRefresh(gCharacterEditorWindow);
            return -1;
        }
    }
    if (key >= EDITOR_HOT_STATS && key <= EDITOR_HOT_TRAITS) {
        characterEditorSelectByMouse(key);
    } else if (key == KEY_ARROW_LEFT || key == '-' || key == 'J') {
        characterEditorAdjust(false, key);
    } else if (key == KEY_ARROW_RIGHT || key == '+' || key == 'N') {
        characterEditorAdjust(true, key);
    } else if (key == KEY_ARROW_UP) {
        characterEditorMoveUp();
    } else if (key == KEY_ARROW_DOWN) {
        characterEditorMoveDown();
    } else if (key == KEY_TAB) {
        characterEditorNextGroup();
    } else if (!creation && (key == EDITOR_SLIDER_PLUS || key == EDITOR_SLIDER_MINUS)) {
        characterEditorHandleAdjustSkillButtonPressed(key);
    } else if (key == EDITOR_SCROLL_UP) {
        characterEditorFolderViewScroll(-1);
    } else if (key == EDITOR_SCROLL_DOWN) {
        characterEditorFolderViewScroll(1);
    } else if (key == EDITOR_FOLDER_TABS) {
        characterEditorChooseFolder();
    } else if (creation && key >= EDITOR_TAG && key < EDITOR_TAG + SKILL_COUNT) {
        characterEditorToggleTag(key - EDITOR_TAG);
    } else if (creation && key >= EDITOR_TRAIT && key < EDITOR_TRAIT + TRAIT_COUNT) {
        characterEditorToggleTrait(key - EDITOR_TRAIT);
    }
    return -1;
}

static int characterEditorRunLoop()
{
    while (true) {
        sharedFpsLimiter.mark();
        _frame_time = getTicks();
        int key = inputGetInput();
        convertMouseWheelToArrowKey(&key);
        int result = characterEditorHandleKey(key);
        if (result != -1) {
            return result;
        }
        windowRefresh(gCharacterEditorWindow);
        screenKitEndFrame();
    }
}

// ---- Drawing ----

void characterEditorDrawBigNumber(int x, int y, int flags, int value, int previousValue, int window)
{
    unsigned char *buffer = windowGetBuffer(window);
    int pitch = windowGetWidth(window);
    int height = windowGetHeight(window);
    const unsigned char *digits = frmData(FRM_DIGITS);
    int digitsWidth = frmWidth(FRM_DIGITS);
    int offset = (flags & 0x02) != 0 ? digitsWidth / 2 : 0;
    // The strip must hold every cell, the blank included, in the half asked for.
    if (buffer == nullptr || digits == nullptr || frmHeight(FRM_DIGITS) < EDITOR_DIGIT_HEIGHT
        || offset + (EDITOR_DIGIT_BLANK + 1) * EDITOR_DIGIT_WIDTH > digitsWidth || x < 0 || y < 0
        || x + 2 * EDITOR_DIGIT_WIDTH > pitch || y + EDITOR_DIGIT_HEIGHT > height) {
        return;
    }

    int tens = 9;
    int units = 9;
    int previousTens = 9;
    int previousUnits = 9;
    if (value >= 0 && value <= 99 && previousValue >= 0 && previousValue <= 99) {
        tens = value / 10;
        units = value % 10;
        previousTens = previousValue / 10;
        previousUnits = previousValue % 10;
    }

    Rect rect = { x, y, x + 2 * EDITOR_DIGIT_WIDTH, y + EDITOR_DIGIT_HEIGHT };
    auto copyCell = [&](int cell, int place) {
        blitBufferToBuffer(digits + offset + cell * EDITOR_DIGIT_WIDTH, EDITOR_DIGIT_WIDTH,
            EDITOR_DIGIT_HEIGHT, digitsWidth, buffer + y * pitch + x + place * EDITOR_DIGIT_WIDTH,
            pitch);
    };

    if ((flags & 0x01) == 0) {
        copyCell(tens, 0);
        copyCell(units, 1);
        return;
    }

    const int places[2][3] = { { units, previousUnits, 1 }, { tens, previousTens, 0 } };
    for (const auto &[digit, previous, place] : places) {
        if (digit != previous) {
            copyCell(EDITOR_DIGIT_BLANK, place);
            windowRefreshRect(window, &rect);
            renderPresent();
            _frame_time = getTicks();
            characterEditorWaitFromFrameTime(EDITOR_DIGIT_DELAY);
            copyCell(digit, place);
            windowRefreshRect(window, &rect);
            renderPresent();
        } else {
            copyCell(digit, place);
        }
    }
}

void characterEditorDrawPrimaryStat(int stat, bool animate, int previousValue)
{
    if (stat == 7) {
        int font = fontGetCurrent();
        fontSetCurrent(101);
        for (int index = 0; index < PRIMARY_STAT_COUNT; index++) {
            characterEditorDrawPrimaryStat(index, false, 0);
        }
        fontSetCurrent(font);
        return;
    }
    if (stat < 0 || stat >= PRIMARY_STAT_COUNT) {
        return;
    }

    int y = gCharacterEditorPrimaryStatY[stat];
    int color = characterEditorSelectedItem == stat ? COLOR_SELECTED : COLOR_NORMAL;
    const char *word;
    if (gCharacterEditorIsCreationMode) {
        int value = characterEditorPrimaryStatShown(stat);
        int flags = (animate ? 0x01 : 0) | (value > 10 ? 0x02 : 0);
        characterEditorDrawBigNumber(58, y, flags, value, previousValue, gCharacterEditorWindow);
        word = characterEditorGetMessage(std::min(199 + value, 210));
    } else {
        int value = critterGetStat(dude(), stat);
        characterEditorDrawBigNumber(58, y, 0, value, 0, gCharacterEditorWindow);
        word = statGetValueDescription(std::min(value, 10));
    }
    characterEditorClear(103, y + 8, 43, fontGetLineHeight());
    characterEditorDrawText(103, y + 8, word != nullptr ? word : "", color);
}

void characterEditorDrawDerivedStats()
{
    int font = fontGetCurrent();
    fontSetCurrent(101);
    int lineHeight = fontGetLineHeight();
    char text[64];
    int item = characterEditorSelectedItem;

    characterEditorClear(194, 46, 118, 108);
    int color = item == 43 ? COLOR_SELECTED : COLOR_NORMAL;
    int maximum = critterGetStat(dude(), STAT_MAXIMUM_HIT_POINTS);
    int current = gCharacterEditorIsCreationMode ? maximum : critterGetHitPoints(dude());
    characterEditorDrawText(194, 46, characterEditorGetMessage(300), color);
    snprintf(text, sizeof(text), "%d/%d", current, maximum);
    characterEditorDrawText(263, 46, text, color);

    int results = dude()->data.critter.results;
    bool states[7] = { critterGetPoison(dude()) != 0, critterGetRadiation(dude()) != 0 };
    for (int index = 0; index < 5; index++) {
        states[2 + index] = (results & gCharacterEditorDamageFlags[index]) != 0;
    }
    int y = 49 + lineHeight;
    for (int index = 0; index < 7; index++) {
        bool selected = item == 44 + index;
        int lineColor = selected ? (states[index] ? COLOR_SELECTED : COLOR_OFF_SELECTED)
                                 : (states[index] ? COLOR_NORMAL : COLOR_OFF);
        characterEditorDrawText(194, y, characterEditorGetMessage(312 + index), lineColor);
        y += lineHeight + 3;
    }

    characterEditorClear(194, 179, 116, 130);
    const int labels[10] = { 302, 301, 311, 304, 305, 306, 307, 308, 309, 310 };
    for (int index = 0; index < 10; index++) {
        int lineY = index == 0 ? 179 : 182 + lineHeight + (index - 1) * (lineHeight + 3);
        int stat = gCharacterEditorDerivedStatsMap[index];
        int value = critterGetStat(dude(), stat);
        int lineColor = item == 51 + index ? COLOR_SELECTED : COLOR_NORMAL;
        bool percent = stat == STAT_DAMAGE_RESISTANCE || stat == STAT_POISON_RESISTANCE
            || stat == STAT_RADIATION_RESISTANCE || stat == STAT_CRITICAL_CHANCE;
        if (stat == STAT_MELEE_DAMAGE && !damageModGetDisplayBonusDamage()) {
            value -= 2 * perkGetRank(dude(), 2);
        }
        snprintf(text, sizeof(text), "%s", characterEditorGetMessage(labels[index]));
        characterEditorDrawText(194, lineY, text, lineColor);
        snprintf(text, sizeof(text), percent ? "%d%%" : "%d", value);
        if (stat == STAT_CARRY_WEIGHT && critterIsEncumbered(dude())) {
            lineColor = COLOR_RED;
        }
        characterEditorDrawText(288, lineY, text, lineColor);
    }
    fontSetCurrent(font);
}

void characterEditorDrawSkills(int mode)
{
    int font = fontGetCurrent();
    bool creation = gCharacterEditorIsCreationMode;
    if (!creation && mode == 0) {
        characterEditorDestroySliderButtons();
    }

    characterEditorClear(370, 0, 270, 252);
    fontSetCurrent(103);
    characterEditorDrawText(380, 5, characterEditorGetMessage(117), COLOR_LABEL);
    if (creation) {
        characterEditorDrawText(422, 233, characterEditorGetMessage(138), COLOR_LABEL);
        bool animate = mode == 2 && !gCharacterEditorIsSkillsFirstDraw;
        characterEditorDrawBigNumber(522, 228, animate ? 0x01 : 0, gCharacterEditorTaggedSkillCount,
            animate ? gCharacterEditorOldTaggedSkillCount : 0, gCharacterEditorWindow);
        gCharacterEditorIsSkillsFirstDraw = false;
    } else {
        characterEditorDrawText(400, 233, characterEditorGetMessage(112), COLOR_LABEL);
        characterEditorDrawBigNumber(
            522, 228, 0, pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS), 0, gCharacterEditorWindow);
    }

    skillsSetTagged(gCharacterEditorTempTaggedSkills, 4);

    fontSetCurrent(101);
    int lineHeight = fontGetLineHeight();
    char text[16];
    for (int skill = 0; skill < SKILL_COUNT; skill++) {
        int y = 27 + skill * (lineHeight + 1);
        int color = characterEditorLineColor(
            characterEditorSelectedItem == 61 + skill, characterEditorIsTagged(skill));
        const char *name = skillGetName(skill);
        characterEditorDrawText(380, y, name != nullptr ? name : "", color);
        snprintf(text, sizeof(text), "%d%%", skillGetValue(dude(), skill));
        characterEditorDrawText(573, y, text, color);
    }

    if (!creation) {
        gCharacterEditorSkillValueAdjustmentSliderY =
            (lineHeight + 1) * gCharacterEditorCurrentSkill + 27;
        int sliderY = gCharacterEditorSkillValueAdjustmentSliderY;
        characterEditorBlit(frmData(FRM_SLIDER), frmWidth(FRM_SLIDER), frmHeight(FRM_SLIDER),
            frmWidth(FRM_SLIDER), 592, sliderY - 11, true);
        if (mode == 0 && gCharacterEditorSliderPlusBtn == -1) {
            characterEditorCreateSliderButtons(sliderY);
        }
    }
    fontSetCurrent(font);
}

void characterEditorDrawOptionalTraits()
{
    int font = fontGetCurrent();
    characterEditorClear(47, 353, 245, 100);
    fontSetCurrent(101);
    traitsSetSelected(gCharacterEditorTempTraits[0], gCharacterEditorTempTraits[1]);
    double step = fontGetLineHeight() + 3.56;
    for (int trait = 0; trait < TRAIT_COUNT; trait++) {
        int x = trait < 8 ? 47 : 199;
        int y = (int)(353 + (trait % 8) * step);
        bool selected = characterEditorSelectedItem == 82 + trait;
        int color = characterEditorLineColor(selected, characterEditorIsTraitChosen(trait));
        const char *name = traitGetName(trait);
        characterEditorDrawText(x, y, name != nullptr ? name : "", color);
        if (selected) {
            gCharacterEditorFolderCardFrmId = traitGetFrmId(trait);
            gCharacterEditorFolderCardTitle = traitGetName(trait);
            gCharacterEditorFolderCardSubtitle = nullptr;
            gCharacterEditorFolderCardDescription = traitGetDescription(trait);
        }
    }
    fontSetCurrent(font);
}

void characterEditorDrawPcStats()
{
    int font = fontGetCurrent();
    fontSetCurrent(101);
    int lineHeight = fontGetLineHeight();
    int item = characterEditorSelectedItem;
    char text[128];
    char number[16];
    characterEditorClear(32, 280, 124, 32);

    snprintf(text, sizeof(text), "%s %d", characterEditorGetMessage(113), pcGetStat(PC_STAT_LEVEL));
    characterEditorDrawText(32, 280, text, item == 7 ? COLOR_SELECTED : COLOR_NORMAL);

    snprintf(text, sizeof(text), "%s %s", characterEditorGetMessage(114),
        _itostndn(pcGetStat(PC_STAT_EXPERIENCE), number));
    characterEditorDrawText(32, 281 + lineHeight, text, item == 8 ? COLOR_SELECTED : COLOR_NORMAL);

    int next = pcGetExperienceForNextLevel();
    if (next == -1) {
        snprintf(text, sizeof(text), "%s %s", characterEditorGetMessage(115), "------");
    } else if (next >= 1000000) {
        snprintf(
            text, sizeof(text), "%s %s", characterEditorGetMessage(175), _itostndn(next, number));
    } else {
        snprintf(
            text, sizeof(text), "%s %s", characterEditorGetMessage(115), _itostndn(next, number));
    }
    characterEditorDrawText(
        32, 282 + 2 * lineHeight, text, item == 9 ? COLOR_SELECTED : COLOR_NORMAL);
    fontSetCurrent(font);
}

void characterEditorDrawCard()
{
    characterEditorClear(345, EDITOR_CARD_TOP, 277, EDITOR_CARD_HEIGHT);
    int item = characterEditorSelectedItem;
    bool creation = gCharacterEditorIsCreationMode;
    auto message = [](int number) { return characterEditorGetMessage(number); };

    if (item >= 0 && item <= 6) {
        characterEditorDrawCardWithOptions(
            statGetFrmId(item), statGetName(item), nullptr, statGetDescription(item));
    } else if (item == 7) {
        if (creation) {
            characterEditorDrawCardWithOptions(7, message(120), nullptr, message(121));
        } else {
            characterEditorDrawCardWithOptions(
                7, pcStatGetName(PC_STAT_LEVEL), nullptr, pcStatGetDescription(PC_STAT_LEVEL));
        }
    } else if (item == 8 || item == 9) {
        if (creation) {
            return;
        }
        if (item == 8) {
            characterEditorDrawCardWithOptions(8, pcStatGetName(PC_STAT_EXPERIENCE), nullptr,
                pcStatGetDescription(PC_STAT_EXPERIENCE));
        } else {
            characterEditorDrawCardWithOptions(9, message(122), nullptr, message(123));
        }
    } else if ((item >= 10 && item <= 42) || (item >= 82 && item <= 97)) {
        characterEditorDrawCardWithOptions(gCharacterEditorFolderCardFrmId,
            gCharacterEditorFolderCardTitle, gCharacterEditorFolderCardSubtitle,
            gCharacterEditorFolderCardDescription);
    } else if (item == 43) {
        characterEditorDrawCardWithOptions(statGetFrmId(STAT_MAXIMUM_HIT_POINTS), message(300),
            nullptr, statGetDescription(STAT_MAXIMUM_HIT_POINTS));
    } else if (item >= 44 && item <= 50) {
        characterEditorDrawCardWithOptions(
            11 + item - 44, message(312 + item - 44), nullptr, message(400 + item - 44));
    } else if (item >= 51 && item <= 60) {
        int stat = gCharacterEditorDerivedStatsMap[item - 51];
        characterEditorDrawCardWithOptions(gCharacterEditorDerivedStatFrmIds[item - 51],
            statGetName(stat), nullptr, statGetDescription(stat));
    } else if (item >= 61 && item <= 78) {
        int skill = item - 61;
        char subtitle[128];
        const char *attributes = skillGetAttributes(skill);
        snprintf(subtitle, sizeof(subtitle), "%s %d%% %s", message(137),
            skillGetDefaultValue(skill), attributes != nullptr ? attributes : "");
        characterEditorDrawCardWithOptions(
            skillGetFrmId(skill), skillGetName(skill), subtitle, skillGetDescription(skill));
    } else if (item == 79) {
        characterEditorDrawCardWithOptions(
            27, message(creation ? 144 : 130), nullptr, message(creation ? 145 : 131));
    } else if (item == 80) {
        characterEditorDrawCardWithOptions(27, message(150), nullptr, message(151));
    } else if (item == 81) {
        characterEditorDrawCardWithOptions(27, message(146), nullptr, message(147));
    }
}

// The description wraps short of the picture: its first dark column (darkest colours, from
// column 8 on) sets where text must stop. Cards differ only in where their text starts.
static int characterEditorCardWrapWidth(
    const unsigned char *pixels, int width, int height, int textLeft)
{
    if (height <= 0) {
        return textLeft + 142;
    }
    int dark = 150;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < std::min(width, dark); x++) {
            if (HighRGB(pixels[(size_t)y * width + x]) <= 1) {
                dark = x;
                break;
            }
        }
    }
    return textLeft + std::max(dark - 8, 0);
}

int characterEditorDrawCardWithOptions(
    int frmId, const char *title, const char *subtitle, const char *description)
{
    FrmImage picture;
    if (frmId < 0 || !picture.lock(buildFid(OBJ_TYPE_MERVANE, frmId, 0, 0, 0))) {
        return -1;
    }
    int width = picture.getWidth();
    int height = picture.getHeight();
    characterEditorBlit(picture.getData(), width, height, width, 484, 309, false);
    int wrapWidth = characterEditorCardWrapWidth(picture.getData(), width, height, 136);
    picture.unlock();

    if (title == nullptr) {
        title = "";
    }
    int font = fontGetCurrent();
    fontSetCurrent(102);
    int titleLineHeight = fontGetLineHeight();
    characterEditorDrawText(348, 272, title, 0);
    int titleWidth = fontGetStringWidth(title);
    if (subtitle != nullptr) {
        fontSetCurrent(101);
        characterEditorDrawText(
            356 + titleWidth, 268 + titleLineHeight - fontGetLineHeight(), subtitle, 0);
    }
    int ruleY = 272 + titleLineHeight;
    if (ruleY + 1 < EDITOR_HEIGHT && gCharacterEditorWindowBuffer != nullptr) {
        for (int y = ruleY; y <= ruleY + 1; y++) {
            bufferDrawLine(
                gCharacterEditorWindowBuffer, EDITOR_WIDTH, 348, y, 613, y, _colorTable[0]);
        }
    }

    fontSetCurrent(101);
    short offsets[WORD_WRAP_MAX_COUNT];
    short count = 0;
    const char *text = description != nullptr ? description : "";
    if (wordWrap(text, wrapWidth, offsets, &count) != 0) {
        fontSetCurrent(font);
        return -1;
    }
    int lineHeight = fontGetLineHeight();
    int y = 315;
    size_t length = strlen(text);
    // Lines past the card would stay on screen: the card is all that is cleared.
    for (int line = 0; line + 1 < count && y + lineHeight <= EDITOR_CARD_TOP + EDITOR_CARD_HEIGHT;
         line++) {
        size_t begin = std::min((size_t)offsets[line], length);
        size_t end = std::min((size_t)offsets[line + 1], length);
        char buffer[256];
        size_t size = std::min(end - begin, sizeof(buffer) - 1);
        memcpy(buffer, text + begin, size);
        buffer[size] = '\0';
        characterEditorDrawText(348, y, buffer, 0);
        y += lineHeight;
    }
    fontSetCurrent(font);

    if ((frmId != gCharacterEditorCardFrmId || strcmp(title, gCharacterEditorCardTitle) != 0)
        && gCharacterEditorCardDrawn) {
        characterEditorPlaySound("isdxxxx1");
    }
    gCharacterEditorCardFrmId = frmId;
    snprintf(gCharacterEditorCardTitle, sizeof(gCharacterEditorCardTitle), "%s", title);
    gCharacterEditorCardDrawn = true;
    return 0;
}

char *_itostndn(int value, char *dst)
{
    if (value < 0) {
        dst[0] = '\0';
        return dst;
    }
    char digits[16];
    int length = snprintf(digits, sizeof(digits), "%d", value);
    int out = 0;
    for (int index = 0; index < length; index++) {
        if (index > 0 && (length - index) % 3 == 0) {
            dst[out++] = ',';
        }
        dst[out++] = digits[index];
    }
    dst[out] = '\0';
    return dst;
}

// ---- Name, age and sex ----

// Editor images of the three small windows.
static constexpr int FRM_NUMBER_BOX = 26;
static constexpr int FRM_SMALL_WINDOW = 29;
static constexpr int FRM_DONE_FRAME = 30;
static constexpr int FRM_FEMALE_UP = 31;
static constexpr int FRM_FEMALE_DOWN = 32;
static constexpr int FRM_MALE_UP = 33;
static constexpr int FRM_MALE_DOWN = 34;
static constexpr int FRM_NAME_FIELD = 35;
static constexpr int FRM_LESS_UP = 36;
static constexpr int FRM_LESS_DOWN = 37;
static constexpr int FRM_MORE_UP = 38;
static constexpr int FRM_MORE_DOWN = 39;

static constexpr int EDITOR_NAME_LENGTH = 11;  // typed here; loaded names may be longer
static constexpr int EDITOR_NAME_STRIP_WIDTH = 100;
static constexpr int EDITOR_AGE_LOW = 16;
static constexpr int EDITOR_AGE_HIGH = 35;
static constexpr int NAME_FIELD_X = 23;
static constexpr int NAME_FIELD_Y = 19;
static constexpr int NAME_FIELD_COLOR = 100;  // a palette index
static constexpr int SMALL_WINDOW_PASS_MS = 41;

enum {
    SMALL_WINDOW_DONE = 500,
    SMALL_WINDOW_MORE = 501,  // male in the sex window
    SMALL_WINDOW_LESS = 502,  // female in the sex window
    SMALL_WINDOW_MORE_RELEASED = 503,
    SMALL_WINDOW_LESS_RELEASED = 504,
};

void characterEditorNameForStrip(const char *name, char *dst, int size)
{
    if (size <= 0) {
        return;
    }
    int length = std::min((int)strlen(name), size - 1);
    memcpy(dst, name, length);
    dst[length] = '\0';
    if (fontGetStringWidth(dst) <= EDITOR_NAME_STRIP_WIDTH) {
        return;
    }
    int cut = 1;
    char saved = dst[cut];
    dst[cut] = '\0';
    while (cut < length && fontGetStringWidth(dst) <= EDITOR_NAME_STRIP_WIDTH) {
        dst[cut] = saved;
        cut++;
        saved = dst[cut];
        dst[cut] = '\0';
    }
    dst[cut] = saved;
    if (memchr(dst, ' ', std::min(cut + 1, length)) != nullptr) {
        int end = cut;
        while (end > 0 && dst[end - 1] != ' ') {
            end--;
        }
        cut = end > 0 ? end : 1;
    }
    dst[cut] = '\0';
}

// A strip's two copies back from their images, the text on each at y 6 of the strip.
static void characterEditorDrawStrip(int normal, int pressed, int x, const char *text, int stripX)
{
    int font = fontGetCurrent();
    fontSetCurrent(103);
    const int copies[2][2] = { { normal, COLOR_LABEL }, { pressed, COLOR_LABEL_DIM } };
    for (const auto &[index, color] : copies) {
        unsigned char *copy = gCharacterEditorFrmCopy[index];
        int width = frmWidth(index);
        int height = frmHeight(index);
        if (copy == nullptr || frmData(index) == nullptr) {
            continue;
        }
        memcpy(copy, frmData(index), (size_t)width * height);
        screenKitDrawText(copy, width, height, std::max(x, 0), 6, text, _colorTable[color]);
    }
    fontSetCurrent(font);

    // The strip on the screen follows at once; the build draws it again as a button.
    if (gCharacterEditorFrmCopy[normal] != nullptr) {
        characterEditorClear(stripX, 0, frmWidth(normal), frmHeight(normal));
        characterEditorBlit(gCharacterEditorFrmCopy[normal], frmWidth(normal), frmHeight(normal),
            frmWidth(normal), stripX, 0, true);
    }
}

static int characterEditorNameStripX()
{
    return 9;
}

static int characterEditorAgeStripX()
{
    return characterEditorNameStripX() + frmWidth(FRM_NAME_DOWN);
}

static int characterEditorSexStripX()
{
    return characterEditorAgeStripX() + frmWidth(FRM_AGE_DOWN);
}

void characterEditorDrawName()
{
    int font = fontGetCurrent();
    fontSetCurrent(103);
    const char *name = critterGetName(dude());
    char text[64];
    characterEditorNameForStrip(name != nullptr ? name : "", text, sizeof(text));
    int x = frmWidth(FRM_NAME_DOWN) / 2 - fontGetStringWidth(text) / 2 + 3;
    fontSetCurrent(font);
    characterEditorDrawStrip(FRM_NAME_UP, FRM_NAME_DOWN, x, text, characterEditorNameStripX());
}

void characterEditorDrawAge()
{
    int font = fontGetCurrent();
    fontSetCurrent(103);
    char text[64];
    snprintf(text, sizeof(text), "%s %d", characterEditorGetMessage(104),
        critterGetStat(dude(), STAT_AGE));
    int x = frmWidth(FRM_AGE_DOWN) / 2 - fontGetStringWidth(text) / 2 + 1;
    fontSetCurrent(font);
    characterEditorDrawStrip(FRM_AGE_UP, FRM_AGE_DOWN, x, text, characterEditorAgeStripX());
}

void characterEditorDrawGender()
{
    int font = fontGetCurrent();
    fontSetCurrent(103);
    const char *text =
        characterEditorGetMessage(critterGetStat(dude(), STAT_GENDER) == 0 ? 107 : 108);
    int x = frmWidth(FRM_SEX_DOWN) / 2 - fontGetStringWidth(text) / 2;
    fontSetCurrent(font);
    characterEditorDrawStrip(FRM_SEX_UP, FRM_SEX_DOWN, x, text, characterEditorSexStripX());
}

// Text in the current font into a small window, skipped where it would not fit.
static void characterEditorSmallText(int window, int x, int y, const char *text, int color)
{
    screenKitDrawText(windowGetBuffer(window), windowGetWidth(window), windowGetHeight(window), x,
        y, text, color);
}

static void characterEditorSmallFill(int window, int x, int y, int width, int height, int color)
{
    unsigned char *buffer = windowGetBuffer(window);
    int pitch = windowGetWidth(window);
    int right = std::min(x + width, pitch);
    int bottom = std::min(y + height, windowGetHeight(window));
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (buffer != nullptr && right > x && bottom > y) {
        bufferFill(buffer + y * pitch + x, right - x, bottom - y, pitch, color);
    }
}

// An editor image into a small window, colour 0 transparent, cut at its edges.
static void characterEditorSmallImage(int window, int index, int x, int y)
{
    int width = windowGetWidth(window);
    screenKitBlit(frmData(index), frmWidth(index), frmHeight(index), frmWidth(index),
        windowGetBuffer(window), width, Rect { 0, 0, width - 1, windowGetHeight(window) - 1 }, x, y,
        true);
}

// A button sized by one image and showing two: sized to the smallest, so that no image is read
// past its end. False when one is empty.
static bool characterEditorButtonSize(int sizeIndex, int up, int down, int *width, int *height)
{
    *width = std::min({ frmWidth(sizeIndex), frmWidth(up), frmWidth(down) });
    *height = std::min({ frmHeight(sizeIndex), frmHeight(up), frmHeight(down) });
    return *width > 0 && *height > 0;
}

// The same held down: pressCode as it goes down, releaseCode when let go.
static int characterEditorSmallButton(int window, int x, int y, int sizeIndex, int up, int down,
    int pressCode, int releaseCode, int sounds, int flags)
{
    int width;
    int height;
    if (!characterEditorButtonSize(sizeIndex, up, down, &width, &height)) {
        return -1;
    }
    return screenKitHeldButton(window, x, y, width, height, pressCode, releaseCode, frmData(up),
        frmData(down), sounds, flags);
}

// The window of image 29 at x of the editor's top edge, held by kit, with its Done frame, label
// and button. -1 when it cannot be made.
static int characterEditorSmallWindowOpen(ScreenKit *kit, int editorX, int frameX, int frameY)
{
    int width = frmWidth(FRM_SMALL_WINDOW);
    int height = frmHeight(FRM_SMALL_WINDOW);
    if (frmData(FRM_SMALL_WINDOW) == nullptr || width <= 0 || height <= 0) {
        return -1;
    }
    int window = screenKitCreateWindow(kit, (screenGetWidth() - EDITOR_WIDTH) / 2 + editorX,
        (screenGetHeight() - EDITOR_HEIGHT) / 2, width, height, WINDOW_COLOR_BACKGROUND,
        WINDOW_MODAL | WINDOW_NO_RAISE);
    if (window == -1) {
        return -1;
    }
    blitBufferToBuffer(
        frmData(FRM_SMALL_WINDOW), width, height, width, windowGetBuffer(window), width);
    characterEditorSmallImage(window, FRM_DONE_FRAME, frameX, frameY);
    int font = fontGetCurrent();
    fontSetCurrent(103);
    characterEditorSmallText(
        window, frameX + 37, frameY + 4, characterEditorGetMessage(100), _colorTable[COLOR_LABEL]);
    fontSetCurrent(font);
    int doneWidth;
    int doneHeight;
    if (characterEditorButtonSize(FRM_RED_UP, FRM_RED_UP, FRM_RED_DOWN, &doneWidth, &doneHeight)) {
        screenKitButton(window, frameX + 13, frameY + 4, doneWidth, doneHeight, SMALL_WINDOW_DONE,
            frmData(FRM_RED_UP), frmData(FRM_RED_DOWN), SCREEN_KIT_SOUNDS_RED);
    }
    return window;
}

// The end of a pass of a small window's loop.
static void characterEditorSmallPassEnd(int window)
{
    windowRefresh(window);
    characterEditorWaitFromFrameTime(SMALL_WINDOW_PASS_MS);
    screenKitEndFrame();
}

static bool characterEditorSmallPassStart(int *key)
{
    sharedFpsLimiter.mark();
    _frame_time = getTicks();
    *key = inputGetInput();
    if (*key == KEY_RETURN) {
        characterEditorPlaySound("ib1p1xx1");
    }
    return *key == KEY_RETURN || *key == SMALL_WINDOW_DONE;
}

static bool characterEditorSmallCancelled(int key)
{
    return key == KEY_ESCAPE || _game_user_wants_to_quit != 0;
}

// The typed text with its space, on the field's colour.
static void characterEditorDrawNameField(int window, const char *text)
{
    char shown[EDITOR_NAME_LENGTH + 2];
    snprintf(shown, sizeof(shown), "%s ", text);
    characterEditorSmallFill(window, NAME_FIELD_X, NAME_FIELD_Y, fontGetStringWidth(shown),
        fontGetLineHeight(), NAME_FIELD_COLOR);
    characterEditorSmallText(window, NAME_FIELD_X, NAME_FIELD_Y, shown, _colorTable[COLOR_NORMAL]);
}

static void characterEditorClearNameField(int window, const char *text)
{
    char shown[EDITOR_NAME_LENGTH + 2];
    snprintf(shown, sizeof(shown), "%s ", text);
    characterEditorSmallFill(window, NAME_FIELD_X, NAME_FIELD_Y, fontGetStringWidth(shown),
        fontGetLineHeight(), NAME_FIELD_COLOR);
}

void characterEditorEditName()
{
    ScopedScreenKit kit;
    int window = characterEditorSmallWindowOpen(&kit, 17, 13, 40);
    if (window == -1) {
        return;
    }
    characterEditorSmallImage(window, FRM_NAME_FIELD, 13, 13);
    windowRefresh(window);

    int font = fontGetCurrent();
    fontSetCurrent(101);
    char text[EDITOR_NAME_LENGTH + 1] = "";
    const char *name = critterGetName(dude());
    if (name != nullptr && strcmp(name, "None") != 0) {
        snprintf(text, sizeof(text), "%s", name);
    }
    characterEditorDrawNameField(window, text);
    beginTextInput();

    int cursorWidth = std::max(fontGetCharacterWidth('_') - 4, 1);
    int cursorHeight = std::max(fontGetLineHeight() - 2, 1);
    int blink = 3;
    bool cursorLit = false;
    bool accepted = false;
    while (true) {
        int key;
        if (characterEditorSmallPassStart(&key)) {
            accepted = true;
            break;
        }
        if (characterEditorSmallCancelled(key)) {
            break;
        }
        int length = (int)strlen(text);
        if ((key == KEY_BACKSPACE || key == KEY_DELETE) && length > 0) {
            characterEditorClearNameField(window, text);
            text[length - 1] = '\0';
            characterEditorDrawNameField(window, text);
            windowRefresh(window);
        } else if (key >= 32 && key <= 122 && length < EDITOR_NAME_LENGTH) {
            characterEditorClearNameField(window, text);
            text[length] = (char)key;
            text[length + 1] = '\0';
            characterEditorDrawNameField(window, text);
            windowRefresh(window);
        }

        if (--blink == 0) {
            blink = 3;
            cursorLit = !cursorLit;
            char shown[EDITOR_NAME_LENGTH + 2];
            snprintf(shown, sizeof(shown), "%s ", text);
            characterEditorSmallFill(window, NAME_FIELD_X + fontGetStringWidth(shown) - cursorWidth,
                NAME_FIELD_Y + 1, cursorWidth, cursorHeight,
                cursorLit ? _colorTable[COLOR_NORMAL] : NAME_FIELD_COLOR);
        }
        characterEditorSmallPassEnd(window);
    }

    endTextInput();
    fontSetCurrent(font);
    if (accepted && text[0] != '\0') {
        dudeSetName(text);
        characterEditorDrawName();
    }
}

// The age and everything drawn from it, after the age changed.
static void characterEditorAgeChanged()
{
    characterEditorDrawAge();
    characterEditorDrawPrimaryStat(7, false, 0);
    characterEditorDrawDerivedStats();
}

// One step of the age window: 0 when the age changed.
static int characterEditorAgeStep(int window, bool up)
{
    int previous = critterGetStat(dude(), STAT_AGE);
    int rc = up ? critterIncBaseStat(dude(), STAT_AGE) : critterDecBaseStat(dude(), STAT_AGE);
    int age = critterGetStat(dude(), STAT_AGE);
    characterEditorDrawBigNumber(55, 10, rc == 0 ? 0x01 : 0, age, previous, window);
    if (rc == 0) {
        characterEditorAgeChanged();
        windowRefresh(gCharacterEditorWindow);
        windowRefresh(window);
    }
    return rc;
}

static bool characterEditorAgeCanStep(bool up, int low)
{
    int age = critterGetStat(dude(), STAT_AGE);
    return up ? age < EDITOR_AGE_HIGH : age > low;
}

// The increase or decrease button held down, until it is released or left.
static void characterEditorAgeRepeat(int window, bool up)
{
    CharacterEditorRepeat repeat;
    repeat.quietPasses = 14.4;
    _repFtime = 4;
    while (true) {
        // The stat's own minimum refuses the step below 16.
        if (characterEditorRepeatPass(&repeat)
            && characterEditorAgeCanStep(up, EDITOR_AGE_LOW - 1)) {
            characterEditorAgeStep(window, up);
        }
        characterEditorRepeatWait(&repeat);
        int key = inputGetInput();
        if (key == SMALL_WINDOW_MORE_RELEASED || key == SMALL_WINDOW_LESS_RELEASED
            || _game_user_wants_to_quit != 0) {
            break;
        }
        screenKitEndFrame();
    }
}

void characterEditorEditAge()
{
    // The base value, so that a bonus or the years of play are not folded into it on Esc.
    int previousAge = critterGetBaseStatWithTraitModifier(dude(), STAT_AGE);
    ScopedScreenKit kit;
    int window = characterEditorSmallWindowOpen(&kit, characterEditorAgeStripX(), 13, 40);
    if (window == -1) {
        return;
    }
    characterEditorSmallImage(window, FRM_NUMBER_BOX, 8, 7);
    characterEditorDrawBigNumber(55, 10, 0, critterGetStat(dude(), STAT_AGE), 0, window);
    characterEditorSmallButton(window, 105, 13, FRM_LESS_DOWN, FRM_MORE_UP, FRM_MORE_DOWN,
        SMALL_WINDOW_MORE, SMALL_WINDOW_MORE_RELEASED, SCREEN_KIT_SOUNDS_MEDIUM_PRESS,
        BUTTON_TRANSPARENT);
    characterEditorSmallButton(window, 19, 13, FRM_MORE_DOWN, FRM_LESS_UP, FRM_LESS_DOWN,
        SMALL_WINDOW_LESS, SMALL_WINDOW_LESS_RELEASED, SCREEN_KIT_SOUNDS_MEDIUM_PRESS,
        BUTTON_TRANSPARENT);
    windowRefresh(window);

    while (true) {
        int key;
        if (characterEditorSmallPassStart(&key)) {
            break;
        }
        if (characterEditorSmallCancelled(key)) {
            critterSetBaseStat(dude(), STAT_AGE, previousAge);
            characterEditorAgeChanged();
            windowRefresh(gCharacterEditorWindow);
            break;
        }
        bool up = key == '+' || key == 'N' || key == KEY_ARROW_UP;
        bool down = key == '-' || key == 'J' || key == KEY_ARROW_DOWN;
        if (key == SMALL_WINDOW_MORE && characterEditorAgeCanStep(true, EDITOR_AGE_LOW)) {
            characterEditorAgeRepeat(window, true);
        } else if (key == SMALL_WINDOW_LESS && characterEditorAgeCanStep(false, EDITOR_AGE_LOW)) {
            characterEditorAgeRepeat(window, false);
        } else if ((up || down) && characterEditorAgeCanStep(up, EDITOR_AGE_LOW)) {
            characterEditorAgeStep(window, up);
        }
        characterEditorSmallPassEnd(window);
    }
}

void characterEditorEditGender()
{
    int previousSex = critterGetBaseStatWithTraitModifier(dude(), STAT_GENDER);
    ScopedScreenKit kit;
    int window = characterEditorSmallWindowOpen(&kit, characterEditorSexStripX(), 15, 44);
    if (window == -1) {
        return;
    }
    const int flags =
        BUTTON_TOGGLE | BUTTON_SWITCH_ON_PRESS | BUTTON_NO_SWITCH_OFF | BUTTON_TRANSPARENT;
    int buttons[2] = {
        characterEditorSmallButton(window, 22, 2, FRM_MALE_DOWN, FRM_MALE_UP, FRM_MALE_DOWN,
            SMALL_WINDOW_MORE, -1, SCREEN_KIT_SOUNDS_RED_PRESS, flags),
        characterEditorSmallButton(window, 71, 3, FRM_FEMALE_DOWN, FRM_FEMALE_UP, FRM_FEMALE_DOWN,
            SMALL_WINDOW_LESS, -1, SCREEN_KIT_SOUNDS_RED_PRESS, flags),
    };
    if (buttons[0] != -1 && buttons[1] != -1) {
        _win_group_radio_buttons(2, buttons);
    }
    int sex = critterGetStat(dude(), STAT_GENDER);
    _win_set_button_rest_state(buttons[sex == 0 ? 0 : 1], true, 0);
    windowRefresh(window);

    while (true) {
        int key;
        if (characterEditorSmallPassStart(&key)) {
            characterEditorDrawGender();
            break;
        }
        if (characterEditorSmallCancelled(key)) {
            critterSetBaseStat(dude(), STAT_GENDER, previousSex);
            characterEditorDrawPrimaryStat(7, false, 0);
            characterEditorDrawDerivedStats();
            windowRefresh(gCharacterEditorWindow);
            characterEditorDrawGender();
            break;
        }
        if (key == KEY_ARROW_LEFT || key == KEY_ARROW_RIGHT) {
            // The button that becomes pressed sends its code, which the next pass takes.
            bool malePressed = _win_button_down(buttons[0]);
            _win_set_button_rest_state(buttons[0], !malePressed, 1);
            _win_set_button_rest_state(buttons[1], malePressed, 1);
        } else if (key == SMALL_WINDOW_MORE || key == SMALL_WINDOW_LESS) {
            critterSetBaseStat(dude(), STAT_GENDER, key - SMALL_WINDOW_MORE);
            characterEditorDrawPrimaryStat(7, false, 0);
            characterEditorDrawDerivedStats();
        }
        characterEditorSmallPassEnd(window);
    }
}

// ---- Folders: the karma folder's tables ----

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

// ---- Folders: drawing ----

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

// ---- The perk dialog ----

static constexpr int PERK_DIALOG_WIDTH = 573;
static constexpr int PERK_DIALOG_HEIGHT = 230;
static constexpr int PERK_DIALOG_LIST_LINES = 11;
static constexpr int PERK_DIALOG_CLICK_MEMORY = 700;  // ms a clicked line waits for its second

enum {
    PERK_DIALOG_DONE = 500,
    PERK_DIALOG_LIST = 501,
    PERK_DIALOG_CANCEL = 502,
    PERK_DIALOG_UP = 572,
    PERK_DIALOG_DOWN = 573,
    PERK_DIALOG_UP_RELEASED = 574,
    PERK_DIALOG_DOWN_RELEASED = 575,
};

static void perkDialogDrawText(int x, int y, const char *text, int color)
{
    screenKitDrawText(gPerkDialogWindowBuffer, PERK_DIALOG_WIDTH, PERK_DIALOG_HEIGHT, x, y, text,
        _colorTable[color]);
}

// A region back as the background shows it.
static void perkDialogRestore(int x, int y, int width, int height)
{
    const FrmImage &background = gPerkDialogKit.art[0];
    screenKitBlit(background.getData(), background.getWidth(), background.getHeight(),
        background.getWidth(), gPerkDialogWindowBuffer, PERK_DIALOG_WIDTH,
        Rect { std::max(x, 0), std::max(y, 0), std::min(x + width, PERK_DIALOG_WIDTH) - 1,
            std::min(y + height, PERK_DIALOG_HEIGHT) - 1 },
        0, 0, false);
}

static void perkDialogForgetCard()
{
    gPerkDialogCardFrmId = -1;
    gPerkDialogCardTitle.clear();
    gPerkDialogCardDrawn = false;
}

static void perkDialogDrawTitle(int message)
{
    fontSetCurrent(103);
    perkDialogRestore(49, 15, 206, fontGetLineHeight() + 2);
    perkDialogDrawText(49, 16, characterEditorGetMessage(message), COLOR_LABEL);
}

int perkDialogOptionCompare(const void *a, const void *b)
{
    const char *first = ((const PerkDialogOption *)a)->name;
    const char *second = ((const PerkDialogOption *)b)->name;
    return strcmp(first != nullptr ? first : "", second != nullptr ? second : "");
}

// Sorts the first count entries and draws up to 11 of them from the top line.
static void perkDialogDrawList(int count, bool ranks)
{
    if (count > 1) {
        qsort(
            gPerkDialogOptionList, count, sizeof(*gPerkDialogOptionList), perkDialogOptionCompare);
    }
    int lineHeight = fontGetLineHeight();
    int last = std::min(count, gPerkDialogTopLine + PERK_DIALOG_LIST_LINES);
    for (int entry = gPerkDialogTopLine; entry < last; entry++) {
        int y = 43 + (entry - gPerkDialogTopLine) * (lineHeight + 2);
        int color =
            entry == gPerkDialogTopLine + gPerkDialogCurrentLine ? COLOR_SELECTED : COLOR_NORMAL;
        const char *name = gPerkDialogOptionList[entry].name;
        perkDialogDrawText(45, y, name != nullptr ? name : "", color);
        int rank = ranks ? perkGetRank(dude(), gPerkDialogOptionList[entry].value) : 0;
        if (rank > 0) {
            char text[16];
            snprintf(text, sizeof(text), "(%d)", rank);
            perkDialogDrawText(207, y, text, color);
        }
    }
}

int perkDialogDrawPerks()
{
    perkDialogRestore(45, 43, 192, 129);
    fontSetCurrent(101);
    int perks[PERK_COUNT];
    int count = std::clamp(perkGetAvailablePerks(dude(), perks), 0, PERK_COUNT);
    if (count == 0) {
        return 0;
    }
    for (PerkDialogOption &option : gPerkDialogOptionList) {
        option = { 0, nullptr };
    }
    for (int index = 0; index < count; index++) {
        gPerkDialogOptionList[index] = { perks[index], perkGetName(perks[index]) };
    }
    perkDialogDrawList(count, true);
    return count;
}

// The highlighted entry, or null in an empty list.
static const PerkDialogOption *perkDialogHighlighted(int count)
{
    int entry = gPerkDialogTopLine + gPerkDialogCurrentLine;
    return entry >= 0 && entry < count ? &gPerkDialogOptionList[entry] : nullptr;
}

// The card gets its own copy of the description: wrapping cuts it line by line.
static void perkDialogDrawCardOf(
    int frmId, const char *title, const char *rankText, const char *description)
{
    std::string text = description != nullptr ? description : "";
    perkDialogDrawCard(frmId, title, rankText, text.data());
}

static void perkDialogDrawPerkCard(int count)
{
    const PerkDialogOption *option = perkDialogHighlighted(count);
    if (option != nullptr) {
        int perk = option->value;
        int rank = perkGetRank(dude(), perk);
        char rankText[16];
        snprintf(rankText, sizeof(rankText), "(%d)", rank);
        perkDialogDrawCardOf(perkGetFrmId(perk), perkGetName(perk), rank > 0 ? rankText : nullptr,
            perkGetDescription(perk));
    }
}

void perkDialogRefreshPerks()
{
    perkDialogRestore(280, 0, 293, 230);
    perkDialogDrawPerkCard(perkDialogDrawPerks());
    windowRefresh(gPerkDialogKit.window);
}

void perkDialogRefreshSkills()
{
    perkDialogRestore(280, 0, 293, 230);
    perkDialogRestore(45, 43, 192, 129);
    fontSetCurrent(101);
    int count = 0;
    for (int skill = 0; skill < SKILL_COUNT; skill++) {
        if (!characterEditorIsTagged(skill)) {
            gPerkDialogOptionList[count++] = { skill, skillGetName(skill) };
        }
    }
    gPerkDialogOptionCount = count;
    perkDialogDrawList(count, false);
    const PerkDialogOption *option = perkDialogHighlighted(count);
    if (option != nullptr) {
        perkDialogDrawCardOf(skillGetFrmId(option->value), skillGetName(option->value), nullptr,
            skillGetDescription(option->value));
    }
    windowRefresh(gPerkDialogKit.window);
}

void perkDialogRefreshTraits()
{
    perkDialogRestore(280, 0, 293, 230);
    perkDialogRestore(45, 43, 192, 129);
    fontSetCurrent(101);
    int count = 0;
    if (gPerkDialogOptionCount == 0) {
        for (int trait : gCharacterEditorTempTraits) {
            if (trait != -1 && count < gCharacterEditorTempTraitCount) {
                gPerkDialogOptionList[count++] = { trait, traitGetName(trait) };
            }
        }
    } else {
        for (int trait = 0; trait < TRAIT_COUNT; trait++) {
            if (trait != gCharacterEditorBackup.optionalTraits[0]
                && trait != gCharacterEditorBackup.optionalTraits[1]) {
                gPerkDialogOptionList[count++] = { trait, traitGetName(trait) };
            }
        }
    }
    gPerkDialogTraitEntryCount = count;
    perkDialogDrawList(count, false);
    const PerkDialogOption *option = perkDialogHighlighted(count);
    if (option != nullptr) {
        perkDialogDrawCardOf(traitGetFrmId(option->value), traitGetName(option->value), nullptr,
            traitGetDescription(option->value));
    }
    windowRefresh(gPerkDialogKit.window);
}

int perkDialogDrawCard(int frmId, const char *title, const char *rankText, char *description)
{
    FrmImage picture;
    if (!picture.lock(buildFid(OBJ_TYPE_MERVANE, frmId, 0, 0, 0))) {
        return -1;
    }
    int width = picture.getWidth();
    int height = picture.getHeight();
    screenKitBlit(picture.getData(), width, height, width, gPerkDialogWindowBuffer,
        PERK_DIALOG_WIDTH, Rect { 0, 0, PERK_DIALOG_WIDTH - 1, PERK_DIALOG_HEIGHT - 1 }, 413, 64,
        false);
    int wrapWidth = characterEditorCardWrapWidth(picture.getData(), width, height, 133);
    picture.unlock();

    if (title == nullptr) {
        title = "";
    }
    fontSetCurrent(102);
    int titleLineHeight = fontGetLineHeight();
    perkDialogDrawText(280, 27, title, 0);
    if (rankText != nullptr) {
        int titleWidth = fontGetStringWidth(title);
        fontSetCurrent(101);
        perkDialogDrawText(
            288 + titleWidth, 23 + titleLineHeight - fontGetLineHeight(), rankText, 0);
    }
    for (int y = 27 + titleLineHeight; y <= 28 + titleLineHeight; y++) {
        if (gPerkDialogWindowBuffer != nullptr && y < PERK_DIALOG_HEIGHT) {
            bufferDrawLine(
                gPerkDialogWindowBuffer, PERK_DIALOG_WIDTH, 280, y, 545, y, _colorTable[0]);
        }
    }

    fontSetCurrent(101);
    const char *text = description != nullptr ? description : "";
    short offsets[WORD_WRAP_MAX_COUNT];
    short count = 0;
    if (wordWrap(text, wrapWidth, offsets, &count) != 0) {
        return -1;
    }
    int lineHeight = fontGetLineHeight();
    size_t length = strlen(text);
    for (int line = 0; line + 1 < count; line++) {
        size_t begin = std::min((size_t)offsets[line], length);
        size_t end = std::max(begin, std::min((size_t)offsets[line + 1], length));
        std::string piece(text + begin, end - begin);
        perkDialogDrawText(280, 70 + line * (lineHeight + 1), piece.c_str(), 0);
    }

    if ((frmId != gPerkDialogCardFrmId || gPerkDialogCardTitle != title) && gPerkDialogCardDrawn) {
        characterEditorPlaySound("isdxxxx1");
    }
    gPerkDialogCardFrmId = frmId;
    gPerkDialogCardTitle = title;
    gPerkDialogCardDrawn = true;
    return 0;
}

static void perkDialogUp()
{
    if (gPerkDialogTopLine > 0) {
        gPerkDialogTopLine--;
    } else {
        gPerkDialogCurrentLine = std::max(gPerkDialogCurrentLine - 1, 0);
    }
}

// An empty list has no line to move to.
static void perkDialogDown(int count)
{
    if (count <= 0) {
        return;
    }
    if (count <= PERK_DIALOG_LIST_LINES) {
        gPerkDialogCurrentLine = std::min(gPerkDialogCurrentLine + 1, count - 1);
    } else if (gPerkDialogTopLine + 1 < count - (PERK_DIALOG_LIST_LINES - 1)) {
        gPerkDialogTopLine++;
    } else {
        gPerkDialogTopLine = count - PERK_DIALOG_LIST_LINES;
        gPerkDialogCurrentLine = std::min(gPerkDialogCurrentLine + 1, PERK_DIALOG_LIST_LINES - 1);
    }
}

// A held arrow: one step at once, then after 13 quiet frames a step every frame, each frame
// shorter, from 5 steps a second up to 24.
static void perkDialogRepeat(bool down, int count, void (*refresh)())
{
    int released = down ? PERK_DIALOG_DOWN_RELEASED : PERK_DIALOG_UP_RELEASED;
    _repFtime = 4;
    double passes = 0;
    while (true) {
        sharedFpsLimiter.mark();
        _frame_time = getTicks();
        if (passes <= 14.4) {
            passes += 1;
        }
        bool step = passes == 1;
        if (passes > 14.4) {
            _repFtime = std::min(_repFtime + 1, 24);
            step = true;
        }
        if (step) {
            if (down) {
                perkDialogDown(count);
            } else {
                perkDialogUp();
            }
            gPerkDialogPreviousCurrentLine = -2;
            refresh();
        }
        characterEditorWaitFromFrameTime(passes < 14.4 ? 41 : 1000 / _repFtime);
        screenKitEndFrame();
        if (inputGetInput() == released || _game_user_wants_to_quit != 0) {
            return;
        }
    }
}

// The loop every list of the dialog runs: 1 accepted, 0 cancelled.
static int perkDialogRunList(int count, void (*refresh)())
{
    while (true) {
        sharedFpsLimiter.mark();
        int key = inputGetInput();
        convertMouseWheelToArrowKey(&key);
        bool navigated = true;
        if (key == PERK_DIALOG_DONE) {
            return 1;
        } else if (key == KEY_RETURN) {
            characterEditorPlaySound("ib1p1xx1");
            return 1;
        } else if (key == PERK_DIALOG_CANCEL || key == KEY_ESCAPE
            || _game_user_wants_to_quit != 0) {
            return 0;
        } else if (key == PERK_DIALOG_LIST) {
            navigated = false;
            if (count > 0) {
                int x;
                int y;
                mouseGetPositionInWindow(gPerkDialogKit.window, &x, &y);
                fontSetCurrent(101);
                int line = std::clamp((y - 43) / (fontGetLineHeight() + 2), 0, count - 1);
                line = std::min(line, PERK_DIALOG_LIST_LINES - 1);
                gPerkDialogCurrentLine = line;
                if (line == gPerkDialogPreviousCurrentLine) {
                    characterEditorPlaySound("ib1p1xx1");
                    refresh();
                    return 1;
                }
                gPerkDialogPreviousCurrentLine = line;
                refresh();
            }
        } else if (key == KEY_HOME) {
            gPerkDialogTopLine = 0;
            gPerkDialogCurrentLine = 0;
        } else if (key == KEY_ARROW_UP) {
            perkDialogUp();
        } else if (key == KEY_PAGE_UP) {
            for (int step = 0; step < PERK_DIALOG_LIST_LINES; step++) {
                perkDialogUp();
            }
        } else if (key == KEY_ARROW_DOWN) {
            perkDialogDown(count);
        } else if (key == KEY_PAGE_DOWN) {
            for (int step = 0; step < PERK_DIALOG_LIST_LINES; step++) {
                perkDialogDown(count);
            }
        } else if (key == KEY_END) {
            if (count > PERK_DIALOG_LIST_LINES) {
                gPerkDialogTopLine = count - PERK_DIALOG_LIST_LINES;
            }
            gPerkDialogCurrentLine = std::max(
                count <= PERK_DIALOG_LIST_LINES ? count - 1 : PERK_DIALOG_LIST_LINES - 1, 0);
        } else if (key == PERK_DIALOG_UP || key == PERK_DIALOG_DOWN) {
            navigated = false;
            perkDialogRepeat(key == PERK_DIALOG_DOWN, count, refresh);
        } else {
            navigated = false;
            if (getTicksSince(_frame_time) > PERK_DIALOG_CLICK_MEMORY) {
                gPerkDialogPreviousCurrentLine = -2;
                _frame_time = getTicks();
            }
        }
        if (navigated) {
            gPerkDialogPreviousCurrentLine = -2;
            refresh();
        }
        screenKitEndFrame();
    }
}

// The lists of the second choices start at their top with a fresh card memory.
static void perkDialogStartList(int title)
{
    perkDialogDrawTitle(title);
    gPerkDialogTopLine = 0;
    gPerkDialogCurrentLine = 0;
}

static void perkDialogRunListEnd()
{
    fontSetCurrent(101);
    gPerkDialogPreviousCurrentLine = -2;
}

// A cancelled second choice takes the perk back: it stays owed (0), as if never chosen.
static int perkDialogChooseTaggedSkill()
{
    perkDialogStartList(155);
    perkDialogForgetCard();
    perkDialogRefreshSkills();
    int count = gPerkDialogOptionCount;
    perkDialogRunListEnd();
    if (perkDialogRunList(count, perkDialogRefreshSkills) == 1) {
        const PerkDialogOption *option = perkDialogHighlighted(count);
        if (option != nullptr) {
            gCharacterEditorTempTaggedSkills[3] = option->value;
            skillsSetTagged(gCharacterEditorTempTaggedSkills, 4);
            return 1;
        }
    }
    memcpy(gCharacterEditorTempTaggedSkills, gCharacterEditorBackup.taggedSkills,
        sizeof(gCharacterEditorTempTaggedSkills));
    skillsSetTagged(gCharacterEditorBackup.taggedSkills, 4);
    perkRemove(dude(), 51);
    return 0;
}

static int perkDialogCancelTraitSwap()
{
    gCharacterEditorTempTraits[0] = gCharacterEditorBackup.optionalTraits[0];
    gCharacterEditorTempTraits[1] = gCharacterEditorBackup.optionalTraits[1];
    perkRemove(dude(), 52);
    return 0;
}

static int perkDialogSwapTrait()
{
    perkDialogForgetCard();
    int held = (gCharacterEditorTempTraits[0] != -1 ? 1 : 0)
        + (gCharacterEditorTempTraits[1] != -1 ? 1 : 0);
    gCharacterEditorTempTraitCount = held;

    if (held != 0) {
        perkDialogDrawTitle(154);
        gPerkDialogOptionCount = 0;
        gPerkDialogTopLine = 0;
        gPerkDialogCurrentLine = 0;
        perkDialogRefreshTraits();
        int count = gPerkDialogTraitEntryCount;
        perkDialogRunListEnd();
        const PerkDialogOption *option = nullptr;
        if (perkDialogRunList(count, perkDialogRefreshTraits) == 1) {
            option = perkDialogHighlighted(count);
        }
        if (option == nullptr) {
            return perkDialogCancelTraitSwap();
        }
        if (held == 1) {
            gCharacterEditorTempTraits[0] = -1;
            gCharacterEditorTempTraits[1] = -1;
        } else if (gCharacterEditorTempTraits[0] == option->value) {
            gCharacterEditorTempTraits[0] = gCharacterEditorTempTraits[1];
            gCharacterEditorTempTraits[1] = -1;
        } else {
            gCharacterEditorTempTraits[1] = -1;
        }
    }

    perkDialogStartList(153);
    gPerkDialogOptionCount = 1;
    perkDialogRefreshTraits();
    int count = std::min(TRAIT_COUNT - held, gPerkDialogTraitEntryCount);
    perkDialogRunListEnd();
    if (perkDialogRunList(count, perkDialogRefreshTraits) == 1) {
        const PerkDialogOption *option = perkDialogHighlighted(count);
        if (option != nullptr) {
            if (gCharacterEditorTempTraits[0] == -1) {
                gCharacterEditorTempTraits[0] = option->value;
                gCharacterEditorTempTraits[1] = -1;
            } else {
                gCharacterEditorTempTraits[1] = option->value;
            }
            traitsSetSelected(gCharacterEditorTempTraits[0], gCharacterEditorTempTraits[1]);
            return 1;
        }
    }
    return perkDialogCancelTraitSwap();
}

// With no perk to offer, Done takes nothing.
static int perkDialogAccept(int count)
{
    const PerkDialogOption *option = perkDialogHighlighted(count);
    if (option == nullptr) {
        return 0;
    }
    if (perkAdd(dude(), option->value) == -1) {
        debugPrint("\n*** Unable to add perk! ***\n");
        return 0;
    }
    auto gained = [](int perk) {
        return perkGetRank(dude(), perk) != 0 && gCharacterEditorBackup.perks[perk] == 0;
    };
    if (gained(51)) {
        return perkDialogChooseTaggedSkill();
    }
    if (gained(52)) {
        return perkDialogSwapTrait();
    }
    if (perkGetRank(dude(), 28) != gCharacterEditorBackup.perks[28]) {
        critterSetBonusStat(dude(), STAT_MAXIMUM_HIT_POINTS,
            critterGetBonusStat(dude(), STAT_MAXIMUM_HIT_POINTS) + 4);
        critterAdjustHitPoints(dude(), 4);
        return 1;
    }
    if (perkGetRank(dude(), 18) != gCharacterEditorBackup.perks[18]) {
        pcSetStat(PC_STAT_UNSPENT_SKILL_POINTS, pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS) + 2);
    }
    return 1;
}

// The Done and Cancel buttons, and the arrows held down.
static void perkDialogButtons()
{
    int window = gPerkDialogKit.window;
    int width;
    int height;
    characterEditorButtonSize(FRM_RED_UP, FRM_RED_UP, FRM_RED_DOWN, &width, &height);
    const int buttons[2][2] = { { 48, PERK_DIALOG_DONE }, { 153, PERK_DIALOG_CANCEL } };
    for (const auto &[x, code] : buttons) {
        screenKitButton(window, x, 186, width, height, code, frmData(FRM_RED_UP),
            frmData(FRM_RED_DOWN), SCREEN_KIT_SOUNDS_RED);
    }
    characterEditorSmallButton(window, 25, 46, FRM_SCROLL_UP_DOWN, FRM_SCROLL_UP_UP,
        FRM_SCROLL_UP_DOWN, PERK_DIALOG_UP, PERK_DIALOG_UP_RELEASED, SCREEN_KIT_SOUNDS_RED_PRESS,
        BUTTON_TRANSPARENT);
    characterEditorSmallButton(window, 25, 47 + frmHeight(FRM_SCROLL_UP_DOWN), FRM_SCROLL_UP_DOWN,
        FRM_SCROLL_DOWN_UP, FRM_SCROLL_DOWN_DOWN, PERK_DIALOG_DOWN, PERK_DIALOG_DOWN_RELEASED,
        SCREEN_KIT_SOUNDS_RED_PRESS, BUTTON_TRANSPARENT);
    screenKitButton(
        window, 45, 43, 192, 129, PERK_DIALOG_LIST, nullptr, nullptr, SCREEN_KIT_SOUNDS_NONE);
}

int perkDialogShow()
{
    gPerkDialogTopLine = 0;
    gPerkDialogCurrentLine = 0;
    perkDialogForgetCard();

    int x = screenGetWidth() == 640 ? 33 : (screenGetWidth() - PERK_DIALOG_WIDTH) / 2;
    int y = screenGetHeight() == 480 ? 91 : (screenGetHeight() - PERK_DIALOG_HEIGHT) / 2;
    if (!gPerkDialogKit.art[0].lock(buildFid(OBJ_TYPE_INTERFACE, 86, 0, 0, 0))
        || screenKitCreateWindow(&gPerkDialogKit, x, y, PERK_DIALOG_WIDTH, PERK_DIALOG_HEIGHT,
               WINDOW_COLOR_BACKGROUND, WINDOW_MODAL | WINDOW_NO_RAISE)
            == -1) {
        screenKitLeave(&gPerkDialogKit);
        debugPrint("\n *** Error running perks dialog window ***\n");
        return -1;
    }
    gPerkDialogWindowBuffer = windowGetBuffer(gPerkDialogKit.window);
    perkDialogRestore(0, 0, PERK_DIALOG_WIDTH, PERK_DIALOG_HEIGHT);
    perkDialogButtons();

    perkDialogDrawTitle(152);
    perkDialogDrawText(69, 186, characterEditorGetMessage(100), COLOR_LABEL);
    perkDialogDrawText(171, 186, characterEditorGetMessage(102), COLOR_LABEL);

    int count = perkDialogDrawPerks();
    perkDialogDrawPerkCard(count);
    windowRefresh(gPerkDialogKit.window);
    perkDialogRunListEnd();

    int result = 0;
    if (perkDialogRunList(count, perkDialogRefreshPerks) == 1) {
        result = perkDialogAccept(count);
    }

    characterEditorDrawSkills(0);
    for (int stat = 0; stat < PRIMARY_STAT_COUNT; stat++) {
        fontSetCurrent(101);
        characterEditorDrawPrimaryStat(stat, false, 0);
    }
    if (!gCharacterEditorIsCreationMode) {
        characterEditorDrawPcStats();
    }
    characterEditorDrawDerivedStats();
    if (!gCharacterEditorIsCreationMode) {
        characterEditorDrawFolders();
    }
    if (characterEditorSelectedItem < CHARACTER_EDITOR_ITEM_NO_CARD) {
        characterEditorDrawCard();
    }
    windowRefresh(gCharacterEditorWindow);
    screenKitLeave(&gPerkDialogKit);
    gPerkDialogWindowBuffer = nullptr;
    return result;
}

// ---- File names ----

char *_strmfe(char *dst, const char *name, const char *ext)
{
    size_t length = strcspn(name, ".");
    memmove(dst, name, length);
    dst[length] = '.';
    strcpy(dst + length + 1, ext);
    return dst;
}

bool _isdoschar(int c)
{
    if (c <= 0 || c > 255) {
        return false;
    }
    if (isalnum(c)) {
        return true;
    }
    return strchr("#@!$`'~^&()-_=[]{}", c) != nullptr;
}

// ---- Options: the menu, character files and the printout ----

static constexpr int OPTIONS_BUTTON_COUNT = 5;
// Indexes into gCharacterEditorFrmIds.
static constexpr int FRM_OPTIONS_BACKGROUND = 41;
static constexpr int FRM_OPTIONS_BUTTON_UP = 42;
static constexpr int FRM_OPTIONS_BUTTON_DOWN = 43;
static constexpr int OPTIONS_CODE_SAVE = 500;
static constexpr int OPTIONS_CODE_LOAD = 501;
static constexpr int OPTIONS_CODE_PRINT = 502;
static constexpr int OPTIONS_CODE_ERASE = 503;
static constexpr int OPTIONS_CODE_DONE = 504;
static constexpr int OPTIONS_BOX_X = 169;
static constexpr int OPTIONS_BOX_Y = 126;
static constexpr int OPTIONS_PICKER_X = 168;
static constexpr int OPTIONS_PICKER_Y = 80;
static constexpr int OPTIONS_FILE_NAME_SIZE = 16;  // what the pickers answer into
static constexpr int OPTIONS_PATH_SIZE = OPTIONS_FILE_NAME_SIZE + 4;

// What a choice of the menu leaves to the loop.
enum OptionsOutcome {
    OPTIONS_STAY,
    OPTIONS_CLOSE,
    OPTIONS_FAIL,  // the load picker could not be shown
};

// The player just before a load, to undo one that fails: everything the reset and the file
// touch, the editor's unspent points and working tag and trait slots included.
struct CharacterEditorLoadSnapshot {
    CharacterEditorPlayerBackup player;
    int pcStats[PC_STAT_COUNT];
    int kills[KILL_TYPE_COUNT];
    int remainingCharacterPoints;
    int tempTaggedSkills[4];
    int taggedSkillCount;
    int tempTraits[2];
    int tempTraitCount;
};

static void characterEditorTakeLoadSnapshot(CharacterEditorLoadSnapshot *snapshot)
{
    characterEditorBackupPlayerTo(&snapshot->player);
    for (int pcStat = 0; pcStat < PC_STAT_COUNT; pcStat++) {
        snapshot->pcStats[pcStat] = pcGetStat(pcStat);
    }
    for (int killType = 0; killType < KILL_TYPE_COUNT; killType++) {
        snapshot->kills[killType] = killsGetByType(killType);
    }
    snapshot->remainingCharacterPoints = gCharacterEditorRemainingCharacterPoints;
    memcpy(snapshot->tempTaggedSkills, gCharacterEditorTempTaggedSkills,
        sizeof(snapshot->tempTaggedSkills));
    snapshot->taggedSkillCount = gCharacterEditorTaggedSkillCount;
    memcpy(snapshot->tempTraits, gCharacterEditorTempTraits, sizeof(snapshot->tempTraits));
    snapshot->tempTraitCount = gCharacterEditorTempTraitCount;
}

static void characterEditorRestoreLoadSnapshot(const CharacterEditorLoadSnapshot *snapshot)
{
    characterEditorRestorePlayerFrom(&snapshot->player);
    for (int pcStat = 0; pcStat < PC_STAT_COUNT; pcStat++) {
        pcSetStat(pcStat, snapshot->pcStats[pcStat]);
    }
    // The reset cleared the counts; they only count up.
    for (int killType = 0; killType < KILL_TYPE_COUNT; killType++) {
        while (killsGetByType(killType) < snapshot->kills[killType]) {
            if (killsIncByType(killType) == -1) {
                break;
            }
        }
    }
    gCharacterEditorRemainingCharacterPoints = snapshot->remainingCharacterPoints;
    memcpy(gCharacterEditorTempTaggedSkills, snapshot->tempTaggedSkills,
        sizeof(snapshot->tempTaggedSkills));
    gCharacterEditorTaggedSkillCount = snapshot->taggedSkillCount;
    memcpy(gCharacterEditorTempTraits, snapshot->tempTraits, sizeof(snapshot->tempTraits));
    gCharacterEditorTempTraitCount = snapshot->tempTraitCount;
}

// A box of the options at their place, in the given colours (15-bit); the dialog probe answers
// instead when a test set one.
static int characterEditorOptionsBox(
    const char *title, const char **body, int bodyCount, int titleColor, int bodyColor, int flags)
{
    if (gCharacterEditorDialogProbe != nullptr) {
        return gCharacterEditorDialogProbe(title, body, bodyCount, flags);
    }
    return showDialogBox(title, body, bodyCount, OPTIONS_BOX_X, OPTIONS_BOX_Y,
        _colorTable[titleColor], nullptr, _colorTable[bodyColor], flags);
}

static void characterEditorOptionsListFailed()
{
    characterEditorPlaySound("iisxxxx1");
    characterEditorOptionsBox(
        characterEditorGetMessage(615), nullptr, 0, COLOR_WARNING, COLOR_WARNING, 0);
}

// The existing files matching pattern; -1 after the failure box. Free with fileNameListFree.
static int characterEditorOptionsListFiles(const char *pattern, char ***names)
{
    *names = nullptr;
    int count = fileNameListInit(pattern, names, 0, 0);
    if (count < 0) {
        characterEditorOptionsListFailed();
        return -1;
    }
    return count;
}

static void characterEditorUpperCase(char *dest, size_t size, const char *path)
{
    snprintf(dest, size, "%s", path);
    compat_strupr(dest);
}

// True when path may be written: it does not exist, or the player agrees to write over it.
static bool characterEditorOptionsMayWrite(const char *path)
{
    int size;
    if (dbGetFileSize(path, &size) != 0) {
        return true;
    }
    char upper[OPTIONS_PATH_SIZE];
    characterEditorUpperCase(upper, sizeof(upper), path);
    char title[OPTIONS_PATH_SIZE + 256];
    snprintf(title, sizeof(title), "%s %s", upper, characterEditorGetMessage(609));
    const char *line = characterEditorGetMessage(610);
    return characterEditorOptionsBox(
               title, &line, 1, COLOR_WARNING, COLOR_WARNING, MESSAGE_BOX_YES_NO)
        == 1;
}

// Offers the save picker over the files matching pattern, proposing editor.msg nameMessage,
// and gives the picked name with extension in path (OPTIONS_PATH_SIZE); false when nothing is
// to be written: no list, a cancel, or no to writing over an existing file.
static bool characterEditorOptionsPickPath(
    const char *pattern, int titleMessage, int nameMessage, const char *extension, char *path)
{
    char **names;
    int count = characterEditorOptionsListFiles(pattern, &names);
    if (count < 0) {
        return false;
    }
    char chosen[OPTIONS_FILE_NAME_SIZE];
    snprintf(chosen, sizeof(chosen), "%s", characterEditorGetMessage(nameMessage));
    char title[256];
    snprintf(title, sizeof(title), "%s", characterEditorGetMessage(titleMessage));
    bool picked =
        showSaveFileDialog(title, names, chosen, count, OPTIONS_PICKER_X, OPTIONS_PICKER_Y, 0) == 0;
    fileNameListFree(&names, 0);
    if (!picked) {
        return false;
    }
    _strmfe(path, chosen, extension);
    return characterEditorOptionsMayWrite(path);
}

// Prints the sheet to a picked .TXT file. In creation mode success and failure close the menu
// with a box; in level-up mode only a failure shows one.
static OptionsOutcome characterEditorOptionsPrint()
{
    char path[OPTIONS_PATH_SIZE];
    if (!characterEditorOptionsPickPath("*.TXT", 602, 616, "TXT", path)) {
        return OPTIONS_STAY;
    }
    bool creation = gCharacterEditorIsCreationMode;
    char upper[OPTIONS_PATH_SIZE];
    characterEditorUpperCase(upper, sizeof(upper), path);
    char text[OPTIONS_PATH_SIZE + 256];
    if (characterPrintToFile(path) == 0) {
        if (creation) {
            snprintf(text, sizeof(text), "%s%s", upper, characterEditorGetMessage(607));
            characterEditorOptionsBox(text, nullptr, 0, COLOR_NORMAL, COLOR_NORMAL, 0);
        }
    } else {
        characterEditorPlaySound("iisxxxx1");
        snprintf(text, sizeof(text), "%s%s%s", characterEditorGetMessage(611), upper, "!");
        characterEditorOptionsBox(text, nullptr, 0, COLOR_WARNING,
            creation ? COLOR_NORMAL : COLOR_WARNING, MESSAGE_BOX_LARGE);
    }
    return OPTIONS_CLOSE;
}

static OptionsOutcome characterEditorOptionsSave()
{
    char path[OPTIONS_PATH_SIZE];
    if (!characterEditorOptionsPickPath("*.GCD", 600, 617, "GCD", path)) {
        return OPTIONS_STAY;
    }
    skillsSetTagged(gCharacterEditorTempTaggedSkills, 4);
    traitsSetSelected(gCharacterEditorTempTraits[0], gCharacterEditorTempTraits[1]);
    char upper[OPTIONS_PATH_SIZE];
    characterEditorUpperCase(upper, sizeof(upper), path);
    char text[OPTIONS_PATH_SIZE + 256];
    if (gcdSave(path) == 0) {
        snprintf(text, sizeof(text), "%s%s", upper, characterEditorGetMessage(607));
        characterEditorOptionsBox(text, nullptr, 0, COLOR_NORMAL, COLOR_NORMAL, MESSAGE_BOX_LARGE);
        return OPTIONS_CLOSE;
    }
    characterEditorPlaySound("iisxxxx1");
    snprintf(text, sizeof(text), "%s%s!", upper, characterEditorGetMessage(611));
    characterEditorOptionsBox(text, nullptr, 0, COLOR_WARNING, COLOR_WARNING, MESSAGE_BOX_LARGE);
    return OPTIONS_STAY;
}

static OptionsOutcome characterEditorOptionsLoad()
{
    char **names;
    int count = characterEditorOptionsListFiles("*.GCD", &names);
    if (count < 0) {
        return OPTIONS_STAY;
    }

    char chosen[OPTIONS_FILE_NAME_SIZE] = "";
    char title[256];
    snprintf(title, sizeof(title), "%s", characterEditorGetMessage(601));
    int picked =
        showLoadFileDialog(title, names, chosen, count, OPTIONS_PICKER_X, OPTIONS_PICKER_Y, 0);
    fileNameListFree(&names, 0);
    if (picked == -1) {
        return OPTIONS_FAIL;
    }
    if (picked != 0) {
        return OPTIONS_STAY;
    }

    char path[OPTIONS_PATH_SIZE];
    _strmfe(path, chosen, "GCD");
    CharacterEditorLoadSnapshot snapshot;
    characterEditorTakeLoadSnapshot(&snapshot);
    _ResetPlayer();

    OptionsOutcome outcome;
    if (gcdLoad(path) == -1) {
        characterEditorRestoreLoadSnapshot(&snapshot);
        characterEditorPlaySound("iisxxxx1");
        char text[OPTIONS_PATH_SIZE + 256];
        snprintf(text, sizeof(text), "%s%s!", characterEditorGetMessage(612), path);
        characterEditorOptionsBox(text, nullptr, 0, COLOR_WARNING, COLOR_WARNING, 0);
        outcome = OPTIONS_STAY;
    } else {
        critterUpdateDerivedStats(dude());
        pcStatsReset();
        for (int stat = 0; stat <= STAT_GENDER; stat++) {
            critterSetBonusStat(dude(), stat, 0);
        }
        perksReset();
        critterUpdateDerivedStats(dude());
        characterEditorReadTemporaries();
        critterUpdateDerivedStats(dude());
        critterAdjustHitPoints(dude(), 1000);
        outcome = OPTIONS_CLOSE;
    }
    characterEditorResetScreen();
    return outcome;
}

static void characterEditorOptionsErase()
{
    const char *lines[2] = { characterEditorGetMessage(605), characterEditorGetMessage(606) };
    if (characterEditorOptionsBox(nullptr, lines, 2, COLOR_NORMAL, COLOR_NORMAL, MESSAGE_BOX_YES_NO)
        != 1) {
        return;
    }
    _ResetPlayer();
    characterEditorReadTemporaries();
    critterUpdateDerivedStats(dude());
    characterEditorResetScreen();
}

// The menu's window in kit and its five labelled buttons.
static bool characterEditorOptionsBuild(ScreenKit *kit)
{
    int width = frmWidth(FRM_OPTIONS_BACKGROUND);
    int height = frmHeight(FRM_OPTIONS_BACKGROUND);
    if (frmData(FRM_OPTIONS_BACKGROUND) == nullptr || frmData(FRM_OPTIONS_BUTTON_DOWN) == nullptr) {
        return false;
    }
    int x = screenGetWidth() == EDITOR_WIDTH ? 238 : (screenGetWidth() - width) / 2;
    int y = screenGetHeight() == EDITOR_HEIGHT ? 90 : (screenGetHeight() - height) / 2;
    if (screenKitCreateWindow(
            kit, x, y, width, height, WINDOW_COLOR_BACKGROUND, WINDOW_NO_RAISE | WINDOW_MODAL)
        == -1) {
        return false;
    }
    memcpy(windowGetBuffer(kit->window), frmData(FRM_OPTIONS_BACKGROUND), (size_t)width * height);

    fontSetCurrent(103);
    const char *labels[OPTIONS_BUTTON_COUNT];
    for (int index = 0; index < OPTIONS_BUTTON_COUNT; index++) {
        labels[index] = characterEditorGetMessage(600 + index);
    }
    const FrmImage *art = _editorFrmImages;
    ScreenKitButtonRow row = { &art[FRM_OPTIONS_BUTTON_UP], &art[FRM_OPTIONS_BUTTON_DOWN], 13, 17,
        frmHeight(FRM_OPTIONS_BUTTON_DOWN) + 3, 0, 0, OPTIONS_CODE_SAVE,
        SCREEN_KIT_SOUNDS_LARGE_PRESS, 7 };
    screenKitButtonRow(kit, row, labels, OPTIONS_BUTTON_COUNT);
    fontSetCurrent(101);
    return true;
}

int characterEditorShowOptions()
{
    if (!gCharacterEditorIsCreationMode) {
        characterEditorOptionsPrint();
        return 0;
    }

    int result = 0;
    {
        ScopedScreenKit menu;
        if (!characterEditorOptionsBuild(&menu)) {
            debugPrint("\n ** Error building the options menu! **\n");
            fontSetCurrent(101);
            return -1;
        }

        bool done = false;
        while (!done) {
            sharedFpsLimiter.mark();
            int key = inputGetInput();
            OptionsOutcome outcome = OPTIONS_STAY;
            if (_game_user_wants_to_quit != 0 || key == OPTIONS_CODE_DONE || key == KEY_ESCAPE) {
                outcome = OPTIONS_CLOSE;
            } else if (key == KEY_RETURN || key == 'D' || key == 'd') {
                characterEditorPlaySound("ib1p1xx1");
                outcome = OPTIONS_CLOSE;
            } else if (key == OPTIONS_CODE_ERASE || key == 'E' || key == 'e') {
                characterEditorOptionsErase();
            } else if (key == OPTIONS_CODE_PRINT || key == 'P' || key == 'p') {
                outcome = characterEditorOptionsPrint();
            } else if (key == OPTIONS_CODE_LOAD || key == 'L' || key == 'l') {
                outcome = characterEditorOptionsLoad();
            } else if (key == OPTIONS_CODE_SAVE || key == 'S' || key == 's') {
                outcome = characterEditorOptionsSave();
            }
            windowRefresh(menu.window);
            screenKitEndFrame();
            if (outcome == OPTIONS_FAIL) {
                result = -1;
            }
            done = outcome != OPTIONS_STAY;
        }
    }
    return result;
}

// ---- The printout ----

// The editor's texts, or editor.msg read for the sheet alone when the editor is closed.
struct CharacterPrintMessages {
    MessageList own = { 0, nullptr };
    bool ownLoaded = false;
    MessageList *list = nullptr;

    ~CharacterPrintMessages()
    {
        if (ownLoaded) {
            messageListFree(&own);
        }
    }

    const char *get(int number)
    {
        MessageListItem item;
        return getmsg(list, &item, number);
    }
};

static bool characterPrintLoadMessages(CharacterPrintMessages *messages)
{
    if (gCharacterEditorKit.messagesLoaded) {
        messages->list = &gCharacterEditorKit.messages;
        return true;
    }
    messages->ownLoaded = gameMessageListLoad(&messages->own, "editor.msg");
    messages->list = &messages->own;
    return messages->ownLoaded;
}

// text followed by fill up to width characters; nothing added to a text as long or longer.
static std::string characterPrintPad(const std::string &text, size_t width, char fill)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), fill);
}

static std::string characterPrintFormat(const char *format, ...)
    __attribute__((format(printf, 1, 2)));

static std::string characterPrintFormat(const char *format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

// A full disk shows in a write or only at the close: both fail the printout.
static void characterPrintWrite(XFile *stream, const std::string &text)
{
    if (fileWriteString(text.c_str(), stream) < 0) {
        gCharacterPrintWriteFailed = true;
    }
}

static void characterPrintLine(XFile *stream, const std::string &text)
{
    characterPrintWrite(stream, text + "\n");
}

static void characterPrintCentred(XFile *stream, const std::string &text)
{
    int spaces = std::max(0, (80 - (int)text.size()) / 2 - 2);
    characterPrintLine(stream, std::string((size_t)spaces, ' ') + text);
}

static int characterPrintGlobal(int variable)
{
    return variable >= 0 && variable < gGameGlobalVarsLength ? gGameGlobalVars[variable] : 0;
}

static void characterPrintHeader(XFile *stream, CharacterPrintMessages *messages)
{
    characterPrintLine(stream, "");
    characterPrintLine(stream, "");
    characterPrintCentred(stream, messages->get(620));
    characterPrintCentred(stream, messages->get(621));
    int month;
    int day;
    int year;
    gameTimeGetDate(&month, &day, &year);
    characterPrintCentred(stream,
        characterPrintFormat("%.2d %s %d  %.4d %s", day, messages->get(499 + month), year,
            gameTimeGetHour(), messages->get(622)));
    characterPrintLine(stream, "");

    const char *name = critterGetName(dude());
    std::string line = characterPrintPad(
        characterPrintFormat("%s %s", messages->get(642), name != nullptr ? name : ""), 27, ' ');
    line += characterPrintFormat("%s %d", messages->get(643), critterGetStat(dude(), STAT_AGE));
    line += characterPrintFormat(
        "%s %s", messages->get(644), messages->get(645 + critterGetStat(dude(), STAT_GENDER)));
    characterPrintLine(stream, line);

    char experience[16];
    char next[16];
    _itostndn(pcGetStat(PC_STAT_EXPERIENCE), experience);
    _itostndn(pcGetExperienceForNextLevel(), next);
    line = characterPrintFormat("%s %.2d %s %s ", messages->get(647), pcGetStat(PC_STAT_LEVEL),
        messages->get(648), experience);
    line += std::string((size_t)std::max(0, 12 - (int)strlen(experience)), ' ');
    line += characterPrintFormat("%s %s", messages->get(649), next);
    characterPrintLine(stream, line);
    characterPrintLine(stream, "");
}

static void characterPrintStatistics(XFile *stream, CharacterPrintMessages *messages)
{
    auto stat = [](int number) { return critterGetStat(dude(), number); };
    characterPrintLine(stream, messages->get(623));
    characterPrintLine(stream,
        characterPrintFormat("%s %.2d %s %.3d/%.3d %s %.2d", messages->get(624), stat(0),
            messages->get(625), critterGetHitPoints(dude()), stat(7), messages->get(626),
            stat(13)));
    characterPrintLine(stream,
        characterPrintFormat("%s %.2d %s %.3d %s %.2d", messages->get(627), stat(1),
            messages->get(628), stat(9), messages->get(629), stat(14)));
    characterPrintLine(stream,
        characterPrintFormat("%s %.2d %s %.2d %s %.3d%%", messages->get(630), stat(2),
            messages->get(631), stat(8), messages->get(632), stat(15)));
    int meleeDamage = stat(11);
    if (!damageModGetDisplayBonusDamage()) {
        meleeDamage -= 2 * perkGetRank(dude(), 2);
    }
    characterPrintLine(stream,
        characterPrintFormat("%s %.2d %s %.2d %s %.3d lbs.", messages->get(633), stat(3),
            messages->get(634), meleeDamage, messages->get(635), stat(12)));
    const int lastRows[3][4] = { { 636, 4, 637, 24 }, { 638, 5, 639, 31 }, { 640, 6, 641, 32 } };
    for (const auto &row : lastRows) {
        characterPrintLine(stream,
            characterPrintFormat("%s %.2d %s %.3d%%", messages->get(row[0]), stat(row[1]),
                messages->get(row[2]), stat(row[3])));
    }
    characterPrintLine(stream, "");
    characterPrintLine(stream, "");
}

static void characterPrintTraitsAndPerks(XFile *stream, CharacterPrintMessages *messages)
{
    if (gCharacterEditorTempTraits[0] != -1) {
        characterPrintLine(stream, messages->get(650));
        for (int trait : gCharacterEditorTempTraits) {
            const char *name = trait != -1 ? traitGetName(trait) : nullptr;
            if (trait != -1) {
                characterPrintLine(
                    stream, characterPrintFormat("  %s", name != nullptr ? name : ""));
            }
        }
    }

    bool anyPerk = false;
    for (int perk = 0; perk < PERK_COUNT && !anyPerk; perk++) {
        anyPerk = perkGetRank(dude(), perk) > 0;
    }
    if (anyPerk) {
        characterPrintLine(stream, messages->get(651));
        for (int perk = 0; perk < PERK_COUNT; perk++) {
            int rank = perkGetRank(dude(), perk);
            const char *name = perkGetName(perk);
            if (rank == 1) {
                characterPrintLine(stream, characterPrintFormat("  %s", name));
            } else if (rank > 1) {
                characterPrintLine(stream, characterPrintFormat("  %s (%d)", name, rank));
            }
        }
    }
}

static void characterPrintReputation(XFile *stream, CharacterPrintMessages *messages)
{
    characterPrintLine(stream, "");
    characterPrintLine(stream, messages->get(652));
    for (int index = 0; index < gKarmaEntriesLength; index++) {
        const KarmaEntry &entry = gKarmaEntries[index];
        if (entry.globalVariable == 0) {
            int karma = characterPrintGlobal(0);
            const GenericReputationEntry *title = genericReputationFind(karma);
            if (title != nullptr) {
                characterPrintLine(stream,
                    characterPrintFormat("  %s: %d (%s)", messages->get(125), karma,
                        messages->get(title->titleMessage)));
            }
        } else if (characterPrintGlobal(entry.globalVariable) != 0) {
            characterPrintLine(
                stream, characterPrintFormat("  %s", messages->get(entry.nameMessage)));
        }
    }

    bool first = true;
    for (int index = 0; index < gCustomTownReputationEntriesLength; index++) {
        const TownReputationEntry &entry = gCustomTownReputationEntries[index];
        if (!wmAreaIsKnown(entry.area)) {
            continue;
        }
        if (first) {
            characterPrintLine(stream, "");
            characterPrintLine(stream, messages->get(657));
            first = false;
        }
        char area[64] = "";
        wmGetAreaIdxName(entry.area, area);
        const TownReputationWord *word =
            townReputationWordGet(characterPrintGlobal(entry.globalVariable));
        characterPrintLine(stream,
            characterPrintFormat(
                "  %s: %s", area, word != nullptr ? messages->get(word->lineMessage) : ""));
    }

    first = true;
    for (int index = 0; index < ADDICTION_REPUTATION_COUNT; index++) {
        if (characterPrintGlobal(gAddictionReputationVars[index]) == 0) {
            continue;
        }
        if (first) {
            characterPrintLine(stream, "");
            characterPrintLine(stream, messages->get(656));
            first = false;
        }
        characterPrintLine(stream, characterPrintFormat("  %s", messages->get(1004 + index)));
    }
}

// Skills, with the kill types that have kills beside the first of them.
static void characterPrintSkills(XFile *stream, CharacterPrintMessages *messages)
{
    characterPrintLine(stream, "");
    characterPrintLine(stream, messages->get(653));
    int killType = 0;
    for (int skill = 0; skill < SKILL_COUNT; skill++) {
        const char *name = skillGetName(skill);
        std::string field =
            characterPrintPad(characterPrintFormat("%s ", name != nullptr ? name : ""), 16, '.');
        while (killType < KILL_TYPE_COUNT && killsGetByType(killType) <= 0) {
            killType++;
        }
        if (killType < KILL_TYPE_COUNT) {
            std::string kill =
                characterPrintPad(characterPrintFormat("%s ", killTypeGetName(killType)), 16, '.');
            characterPrintWrite(stream,
                characterPrintFormat("  %s %.3d%%        %s %.3d\n", field.c_str(),
                    skillGetValue(dude(), skill), kill.c_str(), killsGetByType(killType)));
            killType++;
        } else {
            characterPrintWrite(stream,
                characterPrintFormat("  %s %.3d%%\n", field.c_str(), skillGetValue(dude(), skill)));
        }
    }
}

static void characterPrintInventory(XFile *stream, CharacterPrintMessages *messages)
{
    characterPrintLine(stream, "");
    characterPrintLine(stream, "");
    characterPrintLine(stream, messages->get(654));
    Inventory *inventory = &(dude()->data.inventory);
    std::string row;
    for (int index = 0; index < inventory->length; index++) {
        InventoryEntry *entry = &(inventory->items[index]);
        char quantity[16];
        _itostndn(entry->quantity, quantity);
        const char *name = objectGetName(entry->item);
        row += characterPrintPad(
            characterPrintFormat("  %sx %s", quantity, name != nullptr ? name : ""), 25, ' ');
        if (index % 3 == 2 || index == inventory->length - 1) {
            characterPrintLine(stream, row);
            row.clear();
        }
    }
    characterPrintLine(stream, "");
    characterPrintLine(stream,
        characterPrintFormat("%s %d lbs.", messages->get(655), objectGetInventoryWeight(dude())));
    characterPrintLine(stream, "");
    characterPrintLine(stream, "");
}

int characterPrintToFile(const char *path)
{
    CharacterPrintMessages messages;
    if (!characterPrintLoadMessages(&messages)) {
        debugPrint("\ncharacterPrintToFile: no editor.msg\n");
        return -1;
    }
    XFile *stream = fileOpen(path, "wt");
    if (stream == nullptr) {
        debugPrint("\ncharacterPrintToFile: cannot write %s\n", path);
        return -1;
    }
    gCharacterPrintWriteFailed = false;
    characterPrintHeader(stream, &messages);
    characterPrintStatistics(stream, &messages);
    characterPrintTraitsAndPerks(stream, &messages);
    characterPrintReputation(stream, &messages);
    characterPrintSkills(stream, &messages);
    characterPrintInventory(stream, &messages);
    if (fileClose(stream) != 0 || gCharacterPrintWriteFailed) {
        debugPrint("\ncharacterPrintToFile: cannot write %s\n", path);
        return -1;
    }
    return 0;
}
