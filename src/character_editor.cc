#include "character_editor.h"

// Save record (handler 18), big-endian:
//   0  int32  last level the level-up bookkeeping finished
//   4  uint8  a perk is owed (0 or 1)

#include <algorithm>
#include <ctype.h>
#include <stdio.h>
#include <string.h>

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
#include "keyboard.h"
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
#include "skill.h"
#include "sound.h"
#include "stat.h"
#include "trait.h"
#include "video.h"
#include "window_manager.h"
#include "word_wrap.h"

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
static CritterProtoData gCharacterEditorDudeDataBackup;
static int gCharacterEditorHitPointsBackup = 0;
static char gCharacterEditorNameBackup[EDITOR_NAME_BACKUP_SIZE];
static int gCharacterEditorLastLevelBackup = 1;
static int gCharacterEditorPerksBackup[PERK_COUNT];
static bool gCharacterEditorHasFreePerkBackup = false;
static int gCharacterEditorUnspentSkillPointsBackup = 0;
static int gCharacterEditorTaggedSkillsBackup[4] = { -1, -1, -1, -1 };
static int gCharacterEditorOptionalTraitsBackup[2] = { -1, -1 };
static int gCharacterEditorSkillsBackup[SKILL_COUNT];

// The window and its art.
int gCharacterEditorWindow = -1;
unsigned char *gCharacterEditorWindowBuffer = nullptr;
static MessageList gCharacterEditorMessageList;
static bool gCharacterEditorMessageListLoaded = false;
static FrmImage _editorBackgroundFrmImage;
static FrmImage _editorFrmImages[EDITOR_FRM_COUNT];
static unsigned char *gCharacterEditorFrmCopy[EDITOR_FRM_COUNT];
static int gCharacterEditorOldFont = -1;
static bool gCharacterEditorIsoWasEnabled = false;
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
static int gCharacterEditorFolderCardFrmId = -1;
static const char *gCharacterEditorFolderCardTitle = nullptr;
static const char *gCharacterEditorFolderCardSubtitle = nullptr;
static const char *gCharacterEditorFolderCardDescription = nullptr;

// The folder view, drawn by the folders.
int gCharacterEditorFolderTopLines[3] = { 0, 0, 0 };
int gCharacterEditorFolderViewCurrentLine = 0;

static CharacterEditorSeamProbe *gCharacterEditorSeamProbe = nullptr;
static CharacterEditorDialogProbe *gCharacterEditorDialogProbe = nullptr;

// ---- Seams of the screens still to come ----

static int characterEditorSeam(const char *name)
{
    return gCharacterEditorSeamProbe != nullptr ? gCharacterEditorSeamProbe(name) : 0;
}

void characterEditorSetSeamProbe(CharacterEditorSeamProbe *probe)
{
    gCharacterEditorSeamProbe = probe;
}

void characterEditorSetDialogProbe(CharacterEditorDialogProbe *probe)
{
    gCharacterEditorDialogProbe = probe;
}

void characterEditorDrawName()
{
    characterEditorSeam("drawName");
}

void characterEditorDrawAge()
{
    characterEditorSeam("drawAge");
}

void characterEditorDrawGender()
{
    characterEditorSeam("drawGender");
}

void characterEditorEditName()
{
    characterEditorSeam("name");
}

void characterEditorEditAge()
{
    characterEditorSeam("age");
}

void characterEditorEditGender()
{
    characterEditorSeam("sex");
}

int characterEditorFolderTablesLoad()
{
    return characterEditorSeam("folderTablesLoad") == -1 ? -1 : 0;
}

void characterEditorFolderTablesFree()
{
    characterEditorSeam("folderTablesFree");
}

void characterEditorDrawFolders()
{
    int folder = characterEditorWindowSelectedFolder;
    if (folder < 0 || folder > 2) {
        debugPrint("\n ** Unknown folder type! **\n");
        return;
    }
    // Lines beyond the view are not counted, those above it are.
    int lines = std::max(characterEditorSeam("folderLines"), 0);
    gCharacterEditorFolderViewCurrentLine =
        std::min(lines, gCharacterEditorFolderTopLines[folder] + EDITOR_FOLDER_LINES);
    characterEditorSeam("drawFolders");
}

int characterEditorShowOptions()
{
    return characterEditorSeam("options");
}

int perkDialogShow()
{
    return characterEditorSeam("perkDialog");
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
    MessageListItem item;
    return getmsg(&gCharacterEditorMessageList, &item, number);
}

static Object *dude()
{
    return gDude;
}

static int characterEditorLineHeight()
{
    return fontGetLineHeight();
}

// Text in the current font into the window buffer, cut at the window's edges.
static void characterEditorDrawText(int x, int y, const char *text, int color)
{
    if (gCharacterEditorWindowBuffer == nullptr || x < 0 || y < 0 || x >= EDITOR_WIDTH
        || y + characterEditorLineHeight() > EDITOR_HEIGHT) {
        return;
    }
    fontDrawText(gCharacterEditorWindowBuffer + y * EDITOR_WIDTH + x, text, EDITOR_WIDTH - x,
        EDITOR_WIDTH, _colorTable[color]);
}

// Copies a picture into the window buffer, cut at both edges.
static void characterEditorBlit(
    const unsigned char *src, int width, int height, int pitch, int x, int y, bool transparent)
{
    if (src == nullptr || gCharacterEditorWindowBuffer == nullptr) {
        return;
    }
    int left = std::max(0, -x);
    int top = std::max(0, -y);
    int right = std::min(width, EDITOR_WIDTH - x);
    int bottom = std::min(height, EDITOR_HEIGHT - y);
    if (right <= left || bottom <= top) {
        return;
    }
    const unsigned char *from = src + (size_t)top * pitch + left;
    unsigned char *to = gCharacterEditorWindowBuffer + (size_t)(y + top) * EDITOR_WIDTH + x + left;
    if (transparent) {
        blitBufferToBufferTrans(from, right - left, bottom - top, pitch, to, EDITOR_WIDTH);
    } else {
        blitBufferToBuffer(from, right - left, bottom - top, pitch, to, EDITOR_WIDTH);
    }
}

// A region back as the background shows it.
static void characterEditorClear(int x, int y, int width, int height)
{
    if (gCharacterEditorWindowBuffer == nullptr) {
        return;
    }
    int backgroundWidth = _editorBackgroundFrmImage.getWidth();
    int backgroundHeight = _editorBackgroundFrmImage.getHeight();
    int right = std::min({ x + width, EDITOR_WIDTH, backgroundWidth });
    int bottom = std::min({ y + height, EDITOR_HEIGHT, backgroundHeight });
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (right <= x || bottom <= y) {
        return;
    }
    const unsigned char *background = _editorBackgroundFrmImage.getData();
    blitBufferToBuffer(background + (size_t)y * backgroundWidth + x, right - x, bottom - y,
        backgroundWidth, gCharacterEditorWindowBuffer + y * EDITOR_WIDTH + x, EDITOR_WIDTH);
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

static void characterEditorEndFrame()
{
    renderPresent();
    sharedFpsLimiter.throttle();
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
    gCharacterEditorOptionalTraitsBackup[0] = -1;
    gCharacterEditorOptionalTraitsBackup[1] = -1;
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
    gCharacterEditorLastLevel = lastLevel;
    gCharacterEditorHasFreePerk = hasFreePerk != 0;
    return 0;
}

// ---- The player's backup ----

static void characterEditorBackupPlayer()
{
    Proto *proto;
    if (protoGetProto(dude()->pid, &proto) == 0) {
        critterProtoDataCopy(&gCharacterEditorDudeDataBackup, &proto->critter.data);
    }
    gCharacterEditorHitPointsBackup = critterGetHitPoints(dude());
    const char *name = critterGetName(dude());
    snprintf(gCharacterEditorNameBackup, sizeof(gCharacterEditorNameBackup), "%s",
        name != nullptr ? name : "");
    gCharacterEditorLastLevelBackup = gCharacterEditorLastLevel;
    for (int perk = 0; perk < PERK_COUNT; perk++) {
        gCharacterEditorPerksBackup[perk] = perkGetRank(dude(), perk);
    }
    gCharacterEditorHasFreePerkBackup = gCharacterEditorHasFreePerk;
    gCharacterEditorUnspentSkillPointsBackup = pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS);
    skillsGetTagged(gCharacterEditorTaggedSkillsBackup, 4);
    traitsGetSelected(
        &gCharacterEditorOptionalTraitsBackup[0], &gCharacterEditorOptionalTraitsBackup[1]);
    for (int skill = 0; skill < SKILL_COUNT; skill++) {
        gCharacterEditorSkillsBackup[skill] = skillGetValue(dude(), skill);
    }
}

void characterEditorRestorePlayer()
{
    for (int perk = 0; perk < PERK_COUNT; perk++) {
        while (perkGetRank(dude(), perk) > gCharacterEditorPerksBackup[perk]) {
            if (perkRemove(dude(), perk) == -1) {
                break;
            }
        }
    }
    for (int perk = 0; perk < PERK_COUNT; perk++) {
        while (perkGetRank(dude(), perk) < gCharacterEditorPerksBackup[perk]) {
            // The player held the rank at the opening; the requirements may not hold halfway
            // through the restore, and a refused rank must neither be lost nor loop forever.
            if (perkAdd(dude(), perk) == -1 && perkAddForce(dude(), perk) == -1) {
                break;
            }
        }
    }

    Proto *proto;
    if (protoGetProto(dude()->pid, &proto) == 0) {
        critterProtoDataCopy(&proto->critter.data, &gCharacterEditorDudeDataBackup);
    }
    dudeSetName(gCharacterEditorNameBackup);
    gCharacterEditorLastLevel = gCharacterEditorLastLevelBackup;
    gCharacterEditorHasFreePerk = gCharacterEditorHasFreePerkBackup;
    pcSetStat(PC_STAT_UNSPENT_SKILL_POINTS, gCharacterEditorUnspentSkillPointsBackup);
    skillsSetTagged(gCharacterEditorTaggedSkillsBackup, 4);
    traitsSetSelected(
        gCharacterEditorOptionalTraitsBackup[0], gCharacterEditorOptionalTraitsBackup[1]);
    characterEditorReadTemporaries();
    critterUpdateDerivedStats(dude());
    critterAdjustHitPoints(dude(), gCharacterEditorHitPointsBackup - critterGetHitPoints(dude()));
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
    if (gCharacterEditorMessageListLoaded) {
        messageListFree(&gCharacterEditorMessageList);
        gCharacterEditorMessageListLoaded = false;
    }
}

static void characterEditorRestoreWorld()
{
    if (gCharacterEditorIsoWasEnabled) {
        isoEnable();
    }
    gCharacterEditorIsoWasEnabled = false;
    colorCycleEnable();
    gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW);
}

static int characterEditorButton(int x, int y, int width, int height, int enter, int exit, int down,
    int up, unsigned char *upImage, unsigned char *downImage, int flags)
{
    return buttonCreate(gCharacterEditorWindow, x, y, width, height, enter, exit, down, up, upImage,
        downImage, nullptr, flags);
}

static void characterEditorSetSounds(int button, ButtonCallback *press, ButtonCallback *release)
{
    if (button != -1) {
        buttonSetCallbacks(button, press, release);
    }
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
    gCharacterEditorSliderPlusBtn = characterEditorButton(614, y - 7, frmWidth(FRM_PLUS_DOWN),
        frmHeight(FRM_PLUS_DOWN), -1, EDITOR_SLIDER_PLUS_RELEASED, EDITOR_SLIDER_PLUS,
        EDITOR_SLIDER_PLUS_RELEASED, frmData(FRM_PLUS_UP), frmData(FRM_PLUS_DOWN),
        BUTTON_TRANSPARENT | BUTTON_CODE_WITH_PROC);
    characterEditorSetSounds(gCharacterEditorSliderPlusBtn, _gsound_red_butt_press, nullptr);
    int width = 14;
    int height = 13;
    characterEditorMinusSize(&width, &height);
    gCharacterEditorSliderMinusBtn = characterEditorButton(614, y + frmHeight(FRM_MINUS_DOWN) - 8,
        width, height, -1, EDITOR_SLIDER_MINUS_RELEASED, EDITOR_SLIDER_MINUS,
        EDITOR_SLIDER_MINUS_RELEASED, frmData(FRM_MINUS_UP), frmData(FRM_MINUS_DOWN),
        BUTTON_TRANSPARENT | BUTTON_CODE_WITH_PROC);
    characterEditorSetSounds(gCharacterEditorSliderMinusBtn, _gsound_red_butt_press, nullptr);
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
    gCharacterEditorFolderViewScrollUpBtn = characterEditorButton(317, 364,
        frmWidth(FRM_SCROLL_UP_DOWN), frmHeight(FRM_SCROLL_UP_DOWN), -1, -1, -1, EDITOR_SCROLL_UP,
        frmData(FRM_SCROLL_UP_UP), frmData(FRM_SCROLL_UP_DOWN), BUTTON_TRANSPARENT);
    if (gCharacterEditorFolderViewScrollUpBtn == -1) {
        return;
    }
    buttonSetCallbacks(gCharacterEditorFolderViewScrollUpBtn, _gsound_red_butt_press, nullptr);
    gCharacterEditorFolderViewScrollDownBtn = characterEditorButton(317,
        365 + frmHeight(FRM_SCROLL_UP_DOWN), frmWidth(FRM_SCROLL_DOWN_DOWN),
        frmHeight(FRM_SCROLL_DOWN_DOWN), -1, -1, -1, EDITOR_SCROLL_DOWN,
        frmData(FRM_SCROLL_DOWN_UP), frmData(FRM_SCROLL_DOWN_DOWN), BUTTON_TRANSPARENT);
    if (gCharacterEditorFolderViewScrollDownBtn == -1) {
        buttonDestroy(gCharacterEditorFolderViewScrollUpBtn);
        gCharacterEditorFolderViewScrollUpBtn = -1;
        return;
    }
    buttonSetCallbacks(gCharacterEditorFolderViewScrollDownBtn, _gsound_red_butt_press, nullptr);
}

// A label centred on x of a folder tab copy.
static void characterEditorDrawTabLabel(int index, int centre, int message, bool bright)
{
    unsigned char *copy = gCharacterEditorFrmCopy[index];
    int width = frmWidth(index);
    const char *text = characterEditorGetMessage(message);
    int x = centre - fontGetStringWidth(text) / 2;
    if (copy == nullptr || x < 0 || x >= width
        || 5 + characterEditorLineHeight() > frmHeight(index)) {
        return;
    }
    fontDrawText(copy + 5 * width + x, text, width - x, width,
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
    characterEditorButton(x, y, width, height, -1, -1, code, -1, nullptr, nullptr, 0);
}

// Builds what stays until closing; the loop and the drawing work on it.
int characterEditorWindowInit()
{
    gCharacterEditorOldFont = fontGetCurrent();
    gCharacterEditorOldTaggedSkillCount = 0;
    gCharacterEditorIsoWasEnabled = false;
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
        (characterEditorLineHeight() + 1) * gCharacterEditorCurrentSkill + 27;

    characterEditorReadTemporaries();

    if (!gCharacterEditorIsCreationMode) {
        gCharacterEditorIsoWasEnabled = isoDisable();
    }
    colorCycleDisable();
    gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW);

    char path[260];
    snprintf(path, sizeof(path), "%s%s", gMessagePathPrefix, "editor.msg");
    if (!messageListInit(&gCharacterEditorMessageList)) {
        characterEditorRestoreWorld();
        return -1;
    }
    gCharacterEditorMessageListLoaded = true;
    if (!messageListLoad(&gCharacterEditorMessageList, path)) {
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

    gCharacterEditorWindow =
        windowCreate((screenGetWidth() - EDITOR_WIDTH) / 2, (screenGetHeight() - EDITOR_HEIGHT) / 2,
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
            int button =
                characterEditorButton(nameX, 0, frmWidth(FRM_NAME_DOWN), frmHeight(FRM_NAME_DOWN),
                    -1, -1, -1, EDITOR_NAME, gCharacterEditorFrmCopy[FRM_NAME_UP],
                    gCharacterEditorFrmCopy[FRM_NAME_DOWN], BUTTON_TRANSPARENT);
            characterEditorSetMask(button, frmData(FRM_NAME_MASK));
            characterEditorSetSounds(button, _gsound_lrg_butt_press, nullptr);
            button = characterEditorButton(ageX, 0, frmWidth(FRM_AGE_DOWN), frmHeight(FRM_AGE_DOWN),
                -1, -1, -1, EDITOR_AGE, gCharacterEditorFrmCopy[FRM_AGE_UP],
                gCharacterEditorFrmCopy[FRM_AGE_DOWN], BUTTON_TRANSPARENT);
            characterEditorSetMask(button, frmData(FRM_AGE_MASK));
            characterEditorSetSounds(button, _gsound_lrg_butt_press, nullptr);
            button = characterEditorButton(sexX, 0, frmWidth(FRM_SEX_DOWN), frmHeight(FRM_SEX_DOWN),
                -1, -1, -1, EDITOR_SEX, gCharacterEditorFrmCopy[FRM_SEX_UP],
                gCharacterEditorFrmCopy[FRM_SEX_DOWN], BUTTON_TRANSPARENT);
            characterEditorSetMask(button, frmData(FRM_SEX_MASK));
            characterEditorSetSounds(button, _gsound_lrg_butt_press, nullptr);

            int toggleHeight = frmHeight(FRM_TOGGLE_DOWN);
            for (int skill = 0; skill < SKILL_COUNT; skill++) {
                gCharacterEditorTagSkillBtns[skill] =
                    characterEditorButton(347, 26 + skill * toggleHeight, frmWidth(FRM_TOGGLE_DOWN),
                        toggleHeight, -1, -1, -1, EDITOR_TAG + skill, frmData(FRM_TOGGLE_UP),
                        frmData(FRM_TOGGLE_DOWN), BUTTON_TRANSPARENT);
            }
            for (int trait = 0; trait < TRAIT_COUNT; trait++) {
                int x = trait < 8 ? 23 : 298;
                gCharacterEditorOptionalTraitBtns[trait] =
                    characterEditorButton(x, 352 + (trait % 8) * (toggleHeight + 2),
                        frmWidth(FRM_TOGGLE_DOWN), toggleHeight, -1, -1, -1, EDITOR_TRAIT + trait,
                        frmData(FRM_TOGGLE_UP), frmData(FRM_TOGGLE_DOWN), BUTTON_TRANSPARENT);
            }
            characterEditorDrawOptionalTraits();
            for (int stat = 0; stat < PRIMARY_STAT_COUNT; stat++) {
                int y = gCharacterEditorPrimaryStatY[stat];
                gCharacterEditorPrimaryStatPlusBtns[stat] =
                    characterEditorButton(149, y, frmWidth(FRM_PLUS_DOWN), frmHeight(FRM_PLUS_DOWN),
                        -1, EDITOR_STAT_RELEASED, EDITOR_STAT_PLUS + stat, EDITOR_STAT_RELEASED,
                        frmData(FRM_PLUS_UP), frmData(FRM_PLUS_DOWN), BUTTON_TRANSPARENT);
                characterEditorSetSounds(
                    gCharacterEditorPrimaryStatPlusBtns[stat], _gsound_red_butt_press, nullptr);
                int width = 14;
                int height = 14;
                characterEditorMinusSize(&width, &height);
                gCharacterEditorPrimaryStatMinusBtns[stat] =
                    characterEditorButton(149, y + frmHeight(FRM_PLUS_DOWN) - 1, width, height, -1,
                        EDITOR_STAT_RELEASED, EDITOR_STAT_MINUS + stat, EDITOR_STAT_RELEASED,
                        frmData(FRM_MINUS_UP), frmData(FRM_MINUS_DOWN), BUTTON_TRANSPARENT);
                characterEditorSetSounds(
                    gCharacterEditorPrimaryStatMinusBtns[stat], _gsound_red_butt_press, nullptr);
            }
        } else {
            characterEditorBlit(gCharacterEditorFrmCopy[FRM_NAME_UP], frmWidth(FRM_NAME_UP),
                frmHeight(FRM_NAME_UP), frmWidth(FRM_NAME_UP), nameX, 0, true);
            characterEditorBlit(gCharacterEditorFrmCopy[FRM_AGE_UP], frmWidth(FRM_AGE_UP),
                frmHeight(FRM_AGE_UP), frmWidth(FRM_AGE_UP), ageX, 0, true);
            characterEditorBlit(gCharacterEditorFrmCopy[FRM_SEX_UP], frmWidth(FRM_SEX_UP),
                frmHeight(FRM_SEX_UP), frmWidth(FRM_SEX_UP), sexX, 0, true);
            int button = characterEditorButton(11, 327, frmWidth(FRM_FOLDER_TAB_MASK),
                frmHeight(FRM_FOLDER_TAB_MASK), -1, -1, -1, EDITOR_FOLDER_TABS, nullptr, nullptr,
                BUTTON_TRANSPARENT);
            characterEditorSetMask(button, frmData(FRM_FOLDER_TAB_MASK));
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
            int button = characterEditorButton(x, 454, frmWidth(FRM_RED_UP), frmHeight(FRM_RED_UP),
                -1, -1, -1, code, frmData(FRM_RED_UP), frmData(FRM_RED_DOWN), BUTTON_TRANSPARENT);
            characterEditorSetSounds(button, _gsound_red_butt_press, _gsound_red_butt_release);
        }
    }

    windowRefresh(gCharacterEditorWindow);
    indicatorBarHide();
    return 0;

fail:
    characterEditorReleaseBuild();
    characterEditorRestoreWorld();
    if (gCharacterEditorOldFont != -1) {
        fontSetCurrent(gCharacterEditorOldFont);
    }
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
            if (traitIsSelected(TRAIT_GIFTED)) {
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
    if (gCharacterEditorFolderViewScrollDownBtn != -1) {
        buttonDestroy(gCharacterEditorFolderViewScrollDownBtn);
        gCharacterEditorFolderViewScrollDownBtn = -1;
    }
    if (gCharacterEditorFolderViewScrollUpBtn != -1) {
        buttonDestroy(gCharacterEditorFolderViewScrollUpBtn);
        gCharacterEditorFolderViewScrollUpBtn = -1;
    }
    windowDestroy(gCharacterEditorWindow);
    gCharacterEditorWindow = -1;
    gCharacterEditorWindowBuffer = nullptr;
    gCharacterEditorSliderPlusBtn = -1;
    gCharacterEditorSliderMinusBtn = -1;

    characterEditorReleaseBuild();

    interfaceBarRefresh();
    characterEditorRestoreWorld();
    if (gCharacterEditorOldFont != -1) {
        fontSetCurrent(gCharacterEditorOldFont);
    }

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
    ScopedGameMode gameMode(isCreationMode ? 0 : GAME_MODE_EDITOR);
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
        characterEditorEndFrame();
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
// after 18 quiet passes, in every pass at a rate growing to 24 a second.
struct CharacterEditorRepeat {
    double passes = 0;
};

static bool characterEditorRepeatPass(CharacterEditorRepeat *repeat)
{
    sharedFpsLimiter.mark();
    _frame_time = getTicks();
    if (repeat->passes <= 19.2) {
        repeat->passes += 1;
    }
    if (repeat->passes > 19.2) {
        _repFtime = std::min(_repFtime + 1, 24);
        return true;
    }
    return repeat->passes == 1;
}

static void characterEditorRepeatWait(const CharacterEditorRepeat *repeat)
{
    if (repeat->passes < 19.2) {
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
        characterEditorEndFrame();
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
        if (skillGetValue(dude(), skill) <= gCharacterEditorSkillsBackup[skill]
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
        characterEditorEndFrame();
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
    int lineHeight = characterEditorLineHeight();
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
    bool creation = gCharacterEditorIsCreationMode;
    if (key == EDITOR_DONE || key == KEY_RETURN || key == 'D' || key == 'd') {
        if (key == KEY_RETURN || key == 'D') {
            characterEditorPlaySound("ib1p1xx1");
        }
        return characterEditorDone();
    }
    if (key == 17 || key == 24 || key == KEY_F10) {  // Ctrl-Q, Ctrl-X
        showQuitConfirmationDialog();
        return -1;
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
    } else if (key == KEY_F12) {
        takeScreenshot();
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
        characterEditorEndFrame();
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
    characterEditorClear(103, y + 8, 43, characterEditorLineHeight());
    characterEditorDrawText(103, y + 8, word != nullptr ? word : "", color);
}

void characterEditorDrawDerivedStats()
{
    int font = fontGetCurrent();
    fontSetCurrent(101);
    int lineHeight = characterEditorLineHeight();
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
    int lineHeight = characterEditorLineHeight();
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
    double step = characterEditorLineHeight() + 3.56;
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
    int lineHeight = characterEditorLineHeight();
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
// column 8 on) sets where text must stop.
static int characterEditorCardWrapWidth(const unsigned char *pixels, int width, int height)
{
    if (height <= 0) {
        return 278;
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
    return 136 + std::max(dark - 8, 0);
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
    int wrapWidth = characterEditorCardWrapWidth(picture.getData(), width, height);
    picture.unlock();

    if (title == nullptr) {
        title = "";
    }
    int font = fontGetCurrent();
    fontSetCurrent(102);
    int titleLineHeight = characterEditorLineHeight();
    characterEditorDrawText(348, 272, title, 0);
    int titleWidth = fontGetStringWidth(title);
    if (subtitle != nullptr) {
        fontSetCurrent(101);
        characterEditorDrawText(
            356 + titleWidth, 268 + titleLineHeight - characterEditorLineHeight(), subtitle, 0);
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
    int lineHeight = characterEditorLineHeight();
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
