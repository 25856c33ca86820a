/*
 * Runs the character screen in two modes, creating a new character or spending what a level
 * brought. Opening backs up the player, builds the window and, outside creation, grants points and
 * perks for the levels gained; then a loop turns each input code into an edit and a redraw. Edits
 * go straight into the player, so Cancel works by restoring the backup. One selected item number
 * ties highlighting, keyboard movement and the card together, and tags and traits live in
 * temporary slots that the drawing functions write into the game, so those slots must match the
 * player before a redraw.
 */
#include "character_editor.h"

// Save record (handler 18), big-endian:
//   0  int32  last level the level-up bookkeeping finished
//   4  uint8  a perk is owed (0 or 1)

#include <algorithm>
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "button.h"
#include "character_editor_folders.h"
#include "character_editor_options.h"
#include "character_editor_parts.h"
#include "combat.h"
#include "compat.h"
#include "critter.h"
#include "debug.h"
#include "draw.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "game_sound.h"
#include "input.h"
#include "interface.h"
#include "keyboard.h"
#include "lzss.h"
#include "message_box.h"
#include "mouse.h"
#include "object.h"
#include "palette.h"
#include "perk_dialog.h"
#include "sound.h"
#include "stat.h"
#include "trait.h"
#include "video.h"
#include "word_wrap.h"
#include "worldmap.h"

static constexpr int EDITOR_NEW_CHARACTER_POINTS = 5;
static constexpr int EDITOR_DIGIT_WIDTH = 14;
static constexpr int EDITOR_DIGIT_HEIGHT = 24;
// Index of the blank cell in the digit strip. It is the highest cell used, so each half of the
// strip has to hold 12 cells, 168 pixels.
static constexpr int EDITOR_DIGIT_BLANK = 11;
static constexpr unsigned int EDITOR_DIGIT_DELAY = 123;  // ms a changing digit shows its blank
static constexpr int EDITOR_PERK_LIMIT = 36;             // free perks only up to this many held
static constexpr int EDITOR_SKILL_POINTS_MAX = 99;
static constexpr int EDITOR_BACKGROUND_CREATION = 169;
static constexpr int EDITOR_BACKGROUND_LEVEL_UP = 177;

// Button codes the loop dispatches on.
enum {
    EDITOR_DONE = 500,
    EDITOR_OPTIONS = 501,
    EDITOR_CANCEL = 502,
    // One code per primary stat follows from here: 503 to 509 raise stats 0 to 6 and 510 to 516
    // lower them, which is why the next code starts at 517.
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
    // The hot spot codes have to stay consecutive up to EDITOR_HOT_TRAITS, because
    // characterEditorHandleKey tests them as one range.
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
    // Tag codes count up from here by skill, and the trait codes start right after the eighteenth
    // skill at 555. A code put between them would be taken for a skill.
    EDITOR_TAG = 536,
    EDITOR_TRAIT = 555,
    EDITOR_SCROLL_UP = 17000,
    EDITOR_SCROLL_DOWN = 17001,
};

// Interface art numbers in the order of the FRM_ indexes. The table of copies below runs in the
// same order, so an insertion has to be made in both.
static const int gCharacterEditorFrmIds[EDITOR_FRM_COUNT] = { 170, 175, 176, 181, 182, 183, 184,
    185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197, 198, 199, 200, 8, 9, 204, 205,
    206, 207, 208, 209, 210, 211, 212, 213, 214, 122, 123, 124, 125, 219, 220, 221, 222, 178, 179,
    180, 38, 215, 216 };

// True for images that get text drawn on them, such as the folder tabs and the name, age and sex
// strips. The text goes on a private copy, and the image itself stays as the source from which a
// strip is restored.
static const bool gCharacterEditorFrmShouldCopy[EDITOR_FRM_COUNT] = { false, false, true, false,
    false, false, true, true, false, false, true, true, false, false, false, false, false, false,
    false, false, false, false, false, false, false, true, false, false, false, false, false, false,
    false, false, false, false, false, false, false, false, false, false, false, false, true, true,
    true, true, false, false };

// Tops of the stat rows in the window, 33 pixels apart; the numbers, the buttons and the mouse
// selection all use them.
static const int gCharacterEditorPrimaryStatY[PRIMARY_STAT_COUNT] = { 37, 70, 103, 136, 169, 202,
    235 };
// Stat shown on each line of the derived list; line n is selected item 51 + n. The card pictures
// below are in the same order.
static const int gCharacterEditorDerivedStatsMap[10] = { 9, 8, 12, 11, 24, 32, 31, 13, 14, 15 };
static const int gCharacterEditorDerivedStatFrmIds[10] = { 18, 19, 20, 21, 22, 23, 83, 24, 25, 26 };
// Items 46 to 50: the player's damage flags in this order.
static const int gCharacterEditorDamageFlags[5] = { 0x40, 0x20, 0x10, 0x08, 0x04 };

// Kept across openings.
bool gCharacterEditorIsCreationMode = false;
// Points a new character has left to spend on primary stats. Raising a stat takes one and lowering
// it gives one back, and Done is refused until it is exactly 0.
int gCharacterEditorRemainingCharacterPoints = EDITOR_NEW_CHARACTER_POINTS;
// Last level whose points and perk were granted. characterEditorLevelUp works from the level after
// it, and Cancel puts it back so that the same levels are granted again at the next opening.
int gCharacterEditorLastLevel = 1;
bool gCharacterEditorHasFreePerk = false;
// Number of the highlighted item. 0 to 6 are the primary stats, 7 to 9 the level lines (7 alone in
// creation), 10 to 42 the folder, 43 to 50 hit points and conditions, 51 to 60 the derived stats,
// 61 to 78 the skills, 79 the skill counter, 80 and 81 the headings of skills and traits, and 82
// to 97 the traits. Drawing, cards and keyboard movement all rely on these ranges.
int characterEditorSelectedItem = 0;
int gCharacterEditorCurrentSkill = 0;
// Top of the current skill's row; 27 is the first row.
int gCharacterEditorSkillValueAdjustmentSliderY = 27;
int characterEditorWindowSelectedFolder = 0;

// Working copies while the window is open.
int gCharacterEditorTempTaggedSkills[4] = { -1, -1, -1, -1 };
// Tags still to be chosen, not tags already set. The old count beside it lets the counter animate
// from the previous value.
int gCharacterEditorTaggedSkillCount = 0;
static int gCharacterEditorOldTaggedSkillCount = 0;
int gCharacterEditorTempTraits[2] = { -1, -1 };
// Traits still to be chosen: 2, 1 or 0.
int gCharacterEditorTempTraitCount = 0;
// Keeps the tag counter from animating when the window is first drawn.
static bool gCharacterEditorIsSkillsFirstDraw = true;
// Tick count at the start of the current pass; the waits are measured from it, so each pass has to
// set it anew.
unsigned int _frame_time = 0;
// Steps per second of a held button. It is set to 4 when a button goes down and grows by one per
// repeating pass up to 24.
int _repFtime = 4;

// The player as found at the opening. Cancel restores it, and its skill values are the floor below
// which the minus button does not go.
CharacterEditorPlayerBackup gCharacterEditorBackup;

// The window and its art.
int gCharacterEditorWindow = -1;
unsigned char *gCharacterEditorWindowBuffer = nullptr;
ScreenKit gCharacterEditorKit;  // the modal state, editor.msg and the window
static FrmImage _editorBackgroundFrmImage;
FrmImage _editorFrmImages[EDITOR_FRM_COUNT];
// Text-bearing copies of the images marked in gCharacterEditorFrmShouldCopy; null for the others.
unsigned char *gCharacterEditorFrmCopy[EDITOR_FRM_COUNT];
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
// Set once a card has been drawn, so that the first card after opening comes without the sound of
// a changed card.
static bool gCharacterEditorCardDrawn = false;
CharacterEditorSeamProbe *gCharacterEditorSeamProbe = nullptr;
CharacterEditorDialogProbe *gCharacterEditorDialogProbe = nullptr;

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
void characterEditorPlaySound(const char *name)
{
    if (gCharacterEditorSeamProbe != nullptr) {
        char seam[32];
        snprintf(seam, sizeof(seam), "sound %s", name);
        gCharacterEditorSeamProbe(seam);
    }
    soundPlayFile(name);
}

const char *characterEditorGetMessage(int number)
{
    return screenKitText(&gCharacterEditorKit, number);
}

Object *dude()
{
    return gDude;
}

int characterEditorShownHitPoints()
{
    // In creation the maximum is shown as the current value too, since the player's hit points are
    // only adjusted at closing.
    return gCharacterEditorIsCreationMode ? critterGetStat(dude(), STAT_MAXIMUM_HIT_POINTS)
                                          : critterGetHitPoints(dude());
}

// Text in the current font into the window buffer, cut at the window's edges.
void characterEditorDrawText(int x, int y, const char *text, int color)
{
    screenKitDrawText(
        gCharacterEditorWindowBuffer, EDITOR_WIDTH, EDITOR_HEIGHT, x, y, text, _colorTable[color]);
}

// Copies a picture into the window buffer, cut at both edges.
void characterEditorBlit(
    const unsigned char *src, int width, int height, int pitch, int x, int y, bool transparent)
{
    screenKitBlit(src, width, height, pitch, gCharacterEditorWindowBuffer, EDITOR_WIDTH,
        Rect { 0, 0, EDITOR_WIDTH - 1, EDITOR_HEIGHT - 1 }, x, y, transparent);
}

// A region back as the background shows it.
void characterEditorClear(int x, int y, int width, int height)
{
    // The whole background is blitted at the window's origin and the clip rectangle lets just the
    // region through, so that source and target line up. Clearing 118 by 108 pixels at 194, 46
    // gives the inclusive rectangle 194 to 311 by 46 to 153.
    const FrmImage &background = _editorBackgroundFrmImage;
    screenKitBlit(background.getData(), background.getWidth(), background.getHeight(),
        background.getWidth(), gCharacterEditorWindowBuffer, EDITOR_WIDTH,
        Rect { std::max(x, 0), std::max(y, 0), std::min(x + width, EDITOR_WIDTH) - 1,
            std::min(y + height, EDITOR_HEIGHT) - 1 },
        0, 0, false);
}

int frmWidth(int index)
{
    return _editorFrmImages[index].getWidth();
}

int frmHeight(int index)
{
    return _editorFrmImages[index].getHeight();
}

unsigned char *frmData(int index)
{
    return _editorFrmImages[index].getData();
}

void characterEditorWaitFromFrameTime(unsigned int ms)
{
    inputBlockSince(_frame_time, ms);
}

// With a dialog probe set, the probe gets the box's contents and its answer stands in for the
// player's; no box appears. The sound comes in both cases.
int characterEditorShowBox(const char *title, const char **body, int bodyCount, int flags)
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

// Counts the empty slots from the last one back, which relies on the tags being packed to the
// front. In creation {3, -1, -1, -1} has three empty slots and gives 2; outside creation the
// fourth slot counts as well.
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
    // The first slot is filled before the second, so a trait in the second means that both are
    // taken.
    if (gCharacterEditorTempTraits[1] != -1) {
        return 0;
    }
    return gCharacterEditorTempTraits[0] == -1 ? 2 : 1;
}

// Takes tags and traits from the game into the working slots and recounts what is left to choose.
// This has to follow any change of the player from outside, because the next drawing writes the
// slots back into the game.
void characterEditorReadTemporaries()
{
    skillsGetTagged(gCharacterEditorTempTaggedSkills, 4);
    gCharacterEditorTaggedSkillCount = characterEditorCountTagsToChoose();
    traitsGetSelected(&gCharacterEditorTempTraits[0], &gCharacterEditorTempTraits[1]);
    gCharacterEditorTempTraitCount = characterEditorCountTraitsToChoose();
}

bool characterEditorIsTagged(int skill)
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

// Base value with trait modifiers plus the bonus. The sum is not capped here and may pass 10,
// which the drawing shows in other digits and characterEditorDone refuses.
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

// Clears the selection, the owed perk and the trait slots as well, whereas characterEditorReset
// alone only puts back the points and the last level.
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

// Both values are read and the level is checked before any state is touched, so a failed load
// leaves the editor's state as it was.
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

void characterEditorBackupPlayerTo(CharacterEditorPlayerBackup *backup)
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

// Perks are put right first, surplus ranks before missing ones, and the proto data is copied after
// them, so that anything the perk calls changed in it is overwritten. Hit points come last, once
// the derived stats are up to date.
void characterEditorRestorePlayerFrom(const CharacterEditorPlayerBackup *backup)
{
    for (int perk = 0; perk < PERK_COUNT; perk++) {
        while (perkGetRank(dude(), perk) > backup->perks[perk]) {
            // A refused removal has to end the loop, as the rank would stay above the stored one
            // for ever.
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
    // The slots still hold the cancelled choices, and a later drawing would write those into the
    // game again.
    characterEditorReadTemporaries();
    critterUpdateDerivedStats(dude());
    // The function takes a change and not a value: with 30 stored and 42 now, it gets -12.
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
    // Copies that were not made are passed over, so a build that stopped halfway can be released
    // by the same path.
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
    // When one side is too small, both are taken from the art: 14 by 13 with art of 12 by 20 gives
    // 12 by 20, not 12 by 13.
    if (*width > artWidth || *height > artHeight) {
        *width = artWidth;
        *height = artHeight;
    }
}

// The plus button sits a little above the given row top and the minus button below it. The pair
// belongs to one skill row, so characterEditorDrawSkills destroys it and makes it anew when
// another skill becomes current.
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
    // The ids go back to -1 because characterEditorDrawSkills makes a new pair only when the plus
    // button has none.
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
    // One call makes both buttons, and a second call does nothing while they exist. They come as a
    // pair: when the second cannot be made, the first is destroyed, so that the up button's id
    // tells about both.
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
    // Each of the three tab images shows all three labels, with only the label of its own folder
    // bright. Messages 109 to 111 are the labels from left to right, centred on the given columns.
    for (int tab = 0; tab < 3; tab++) {
        for (int label = 0; label < 3; label++) {
            characterEditorDrawTabLabel(tabs[tab], centres[label], 109 + label, label == tab);
        }
    }
}

// An area without pictures or sound that sends its code when pressed and nothing when released.
// The code tells just the area; characterEditorSelectByMouse works out the line from the pointer.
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

    // The line height of font 101 sets the spacing of the skill rows, so the font has to be
    // current before the slider is placed. With a line height of 10, skill 3 starts at 11 * 3 + 27
    // = 60.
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

    // Loading takes a while, so streamed sounds are fed between its stages.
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
        // At least one byte is asked for, because a null result for an empty image would be taken
        // for a lack of memory.
        gCharacterEditorFrmCopy[index] =
            (unsigned char *)internal_malloc(std::max(size, (size_t)1));
        if (gCharacterEditorFrmCopy[index] == nullptr) {
            goto fail;
        }
        memcpy(gCharacterEditorFrmCopy[index], frmData(index), size);
    }

    // Centred on the screen. The small name, age and sex windows work out their places from the
    // same centring.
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
        // The three folders start from their first line at each opening, before they are drawn for
        // the first time.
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
        // These stand at the first skill row for a moment only: characterEditorDrawSkills(0) just
        // below replaces them with a pair at the current skill.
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
            // One row per strip: its x, its two pictures, its mask and its code. The buttons get
            // the copies and not the images, because the name, age and sex are written on the
            // copies and change while the window is open.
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
            // The buttons follow one another at the height of the toggle picture, and the code
            // carries the skill: skill 4 sends 540.
            for (int skill = 0; skill < SKILL_COUNT; skill++) {
                gCharacterEditorTagSkillBtns[skill] =
                    screenKitButton(gCharacterEditorWindow, 347, 26 + skill * toggleHeight,
                        frmWidth(FRM_TOGGLE_DOWN), toggleHeight, EDITOR_TAG + skill,
                        frmData(FRM_TOGGLE_UP), frmData(FRM_TOGGLE_DOWN), SCREEN_KIT_SOUNDS_NONE);
            }
            for (int trait = 0; trait < TRAIT_COUNT; trait++) {
                // Two columns of eight, with the toggles outside the names. Trait 10 lands in the
                // right column, third row.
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
                // Set afresh for each stat, since characterEditorMinusSize may change both values.
                int width = 14;
                int height = 14;
                characterEditorMinusSize(&width, &height);
                gCharacterEditorPrimaryStatMinusBtns[stat] = screenKitHeldButton(
                    gCharacterEditorWindow, 149, y + frmHeight(FRM_PLUS_DOWN) - 1, width, height,
                    EDITOR_STAT_MINUS + stat, EDITOR_STAT_RELEASED, frmData(FRM_MINUS_UP),
                    frmData(FRM_MINUS_DOWN), SCREEN_KIT_SOUNDS_RED_PRESS);
            }
        } else {
            // Outside creation the name, age and sex cannot be edited, so the strips are plain
            // pictures without buttons.
            characterEditorBlit(gCharacterEditorFrmCopy[FRM_NAME_UP], frmWidth(FRM_NAME_UP),
                frmHeight(FRM_NAME_UP), frmWidth(FRM_NAME_UP), nameX, 0, true);
            characterEditorBlit(gCharacterEditorFrmCopy[FRM_AGE_UP], frmWidth(FRM_AGE_UP),
                frmHeight(FRM_AGE_UP), frmWidth(FRM_AGE_UP), ageX, 0, true);
            characterEditorBlit(gCharacterEditorFrmCopy[FRM_SEX_UP], frmWidth(FRM_SEX_UP),
                frmHeight(FRM_SEX_UP), frmWidth(FRM_SEX_UP), sexX, 0, true);
            // One button without a picture covers all three tabs and the mask limits it to their
            // shape; characterEditorChooseFolder finds the tab from the pointer's x.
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
        // Each red button with its label: a player clicks the word as often as the dot.
        int font = fontGetCurrent();
        // The plates are measured from the label texts, so the font has to be the one in which the
        // labels were drawn above.
        fontSetCurrent(103);
        // Button x, label x and code. The label positions repeat those of the texts drawn earlier
        // and have to move with them.
        const int places[3][3] = { { 343, 363, EDITOR_OPTIONS }, { 552, 571, EDITOR_CANCEL },
            { 455, 475, EDITOR_DONE } };
        // The first label differs by mode, just as the text drawn at 363 does.
        const int labels[3] = { gCharacterEditorIsCreationMode ? 101 : 103, 102, 100 };
        for (int index = 0; index < 3; index++) {
            const auto &[x, labelX, code] = places[index];
            int width;
            int height;
            // Without usable red button art the button is left out and the rest of the window
            // still opens.
            if (!characterEditorButtonSize(FRM_RED_UP, FRM_RED_UP, FRM_RED_DOWN, &width, &height)) {
                continue;
            }
            Rect plate = screenKitLabelPlate(
                x, 454, width, height, labelX, characterEditorGetMessage(labels[index]));
            screenKitPlateButton(&gCharacterEditorKit, gCharacterEditorWindow, plate, x, 454,
                frmData(FRM_RED_UP), frmData(FRM_RED_DOWN), width, height, code,
                SCREEN_KIT_SOUNDS_RED);
        }
        fontSetCurrent(font);
    }

    windowRefresh(gCharacterEditorWindow);
    indicatorBarHide();
    return 0;

// Each jump here comes before a window exists, so the art can be released before the kit is left.
// characterEditorClose, which has a window with buttons on that art, does it the other way round.
fail:
    characterEditorReleaseBuild();
    screenKitLeave(&gCharacterEditorKit);
    return -1;
}

// ---- Opening, bookkeeping and closing ----

int characterEditorPerkCount()
{
    int count = 0;
    for (int perk = 0; perk < PERK_COUNT; perk++) {
        if (perkGetRank(dude(), perk) > 0) {
            count++;
        }
    }
    return count;
}

// Grants what each level since the last opening brings, offers an owed perk and redraws whatever
// may have changed. It needs the window built and the backup taken, so that Cancel can undo the
// grants.
static void characterEditorLevelUp()
{
    int level = pcGetStat(PC_STAT_LEVEL);
    if (level != gCharacterEditorLastLevel && level <= PC_LEVEL_MAX) {
        for (int nextLevel = gCharacterEditorLastLevel + 1; nextLevel <= level; nextLevel++) {
            // Per level, on top of what is unspent: 5 points, 2 for each point of Intelligence and
            // 2 for each rank of perk 18. With 10 unspent, Intelligence 6 and one rank that makes
            // 10 + 5 + 12 + 2 = 29.
            int points = pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS) + 5
                + 2 * critterGetBaseStatWithTraitModifier(dude(), STAT_INTELLIGENCE)
                + 2 * perkGetRank(dude(), 18);
            if (traitIsSelected(14)) {
                points += 5;
            }
            if (traitIsSelected(TRAIT_PRODIGY)) {
                points = std::max(points - 5, 0);
            }
            // The cap applies at each level and not just at the end, so points above 99 are lost
            // before the next level is added.
            pcSetStat(PC_STAT_UNSPENT_SKILL_POINTS, std::min(points, EDITOR_SKILL_POINTS_MAX));

            // A perk is due at levels divisible by 3, or by 4 with trait 14. The flag holds one
            // perk: going from level 2 to 7 passes levels 3 and 6 and leaves a single perk owed.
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
        // The first folder is brought to the front before the dialog opens.
        characterEditorWindowSelectedFolder = 0;
        characterEditorDrawFolders();
        windowRefresh(gCharacterEditorWindow);
        int rc = perkDialogShow();
        if (rc == -1) {
            debugPrint("\n *** Error running perks dialog! ***\n");
        } else {
            characterEditorDrawFolders();
            // Only the answer 1 settles the debt. After any other result the flag stays set, and
            // the perk is offered again at the next opening.
            if (rc == 1) {
                gCharacterEditorHasFreePerk = false;
            }
        }
    }

    // A perk may have changed stats and skills, so the derived values are computed before any
    // number is drawn again.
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

// Result 1 means Cancel. The order matters: the window goes before the art that its buttons use,
// and the restore comes after the block for creation mode, so that the player's old tags and
// traits win over the slots written there.
static void characterEditorClose(int result)
{
    // The buttons go with the window.
    gCharacterEditorFolderViewScrollDownBtn = -1;
    gCharacterEditorFolderViewScrollUpBtn = -1;
    gCharacterEditorSliderPlusBtn = -1;
    gCharacterEditorSliderMinusBtn = -1;
    gCharacterEditorWindow = -1;
    gCharacterEditorWindowBuffer = nullptr;
    // The kit holds the window, so leaving it closes the window; the ids above are cleared because
    // they mean nothing afterwards.
    screenKitLeave(&gCharacterEditorKit);
    characterEditorReleaseBuild();
    interfaceBarRefresh();

    if (gCharacterEditorIsCreationMode) {
        // Only three slots are written, as the fourth belongs to a perk.
        skillsSetTagged(gCharacterEditorTempTaggedSkills, 3);
        traitsSetSelected(gCharacterEditorTempTraits[0], gCharacterEditorTempTraits[1]);
        characterEditorSelectedItem = 0;
        critterAdjustHitPoints(dude(), 1000);
    }

    indicatorBarShow();

    if (result == 1) {
        characterEditorRestorePlayer();
    }
    // The box only calls the player to the editor, whatever way it was left: a perk still owed
    // is offered again at the next opening, and Done, Cancel and an empty perk list agree.
    if (dudeHasState(DUDE_STATE_LEVEL_UP_AVAILABLE)) {
        dudeDisableState(DUDE_STATE_LEVEL_UP_AVAILABLE);
    }
    interfaceRenderHitPoints(false);
}

// Opens the editor and stays inside until it is left. Gives 0 for Done, 1 for Cancel and -1 when
// the window could not be built.
int characterEditorShow(bool isCreationMode)
{
    gCharacterEditorIsCreationMode = isCreationMode;

    // Taken before the level-up grants its points, so that Cancel takes these back together with
    // the last level, and the next opening can grant them once more.
    characterEditorBackupPlayer();

    if (characterEditorWindowInit() == -1) {
        debugPrint("\n ** Error loading character editor data! **\n");
        return -1;
    }

    if (!gCharacterEditorIsCreationMode) {
        characterEditorLevelUp();
    }

    int result = characterEditorRunLoop();

    // The accepted state is shown for a last frame; after creation the screen also fades to black
    // while the window is still there.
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

// Goes back to the first stat and redraws everything for a player that was replaced. The tag and
// trait slots have to be read again before the call, since the drawing writes them into the game.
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
    // Passes so far. It stops counting once it is above quietPasses.
    double passes = 0;
    // The fraction avoids an equal count. The first pass steps, passes 2 to 19 are quiet and the
    // 20th steps again, as 20 is the first whole number above 19.2.
    double quietPasses = 19.2;
};

// Tells whether the button is to step in this pass. The rate is raised before the repeating step,
// so the first repeat already runs at 5 a second and the limit of 24 is reached 19 passes later.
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
    // Quiet passes last 40 ms, so repeating begins about 760 ms after the button goes down. After
    // that a pass takes 200 ms at a rate of 5 and 41 ms at 24.
    if (repeat->passes < repeat->quietPasses) {
        characterEditorWaitFromFrameTime(40);
    } else {
        characterEditorWaitFromFrameTime(1000 / _repFtime);
    }
}

// The card is drawn last, because drawing the traits stores the card of the selected trait and
// characterEditorDrawCard shows what is stored. The traits also come before the skills, whose
// values are read after the traits have been set.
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

// Selecting a skill makes it the current one too, which moves the slider; other items leave the
// current skill alone.
static void characterEditorSetSelectedSkillItem(int item)
{
    characterEditorSelectedItem = item;
    if (item >= 61 && item <= 78) {
        gCharacterEditorCurrentSkill = item - 61;
    }
}

// Moves one point between the pool and a stat and redraws what depends on it. Raising needs a
// point left, a shown value of at most 9 and the game's consent. False means nothing changed,
// which ends a held button's loop.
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
    // The counter animates from the old number only after a real change; a refused step draws it
    // plainly.
    characterEditorDrawBigNumber(126, 282, done ? 1 : 0, gCharacterEditorRemainingCharacterPoints,
        pointsBefore, gCharacterEditorWindow);
    critterUpdateDerivedStats(dude());
    characterEditorDrawDerivedStats();
    characterEditorDrawSkills(0);
    characterEditorSelectedItem = stat;
    windowRefresh(gCharacterEditorWindow);
    return done;
}

// Splits the code into direction and stat: 505 raises stat 2 and 512 lowers it. It then keeps
// control until the button is released or a step is refused.
static void characterEditorHandleStatButton(int code)
{
    bool plus = code < EDITOR_STAT_MINUS;
    int stat = code - (plus ? EDITOR_STAT_PLUS : EDITOR_STAT_MINUS);
    CharacterEditorRepeat repeat;
    _repFtime = 4;
    while (true) {
        // A pass in which no step is due goes on to the wait; only a step that was tried and
        // refused breaks out.
        if (characterEditorRepeatPass(&repeat) && !characterEditorStatStep(stat, plus)) {
            break;
        }
        characterEditorRepeatWait(&repeat);
        if (inputGetInput() == EDITOR_STAT_RELEASED) {
            break;
        }
        screenKitEndFrame();
    }
    // Drawn once at the end and not at each step, so a held button does not keep loading the
    // card's picture.
    characterEditorDrawCard();
}

// The skill's name with a colon is the title, and the two messages are the lines below it.
static void characterEditorShowSkillBox(int skill, int first, int second)
{
    char title[64];
    snprintf(title, sizeof(title), "%s:", skillGetName(skill));
    const char *body[2] = { characterEditorGetMessage(first), characterEditorGetMessage(second) };
    characterEditorShowBox(title, body, 2, MESSAGE_BOX_LARGE);
}

// Takes or gives back one step of the current skill. A refusal explains itself in a box and
// returns false, so a held button stops instead of opening the box again and again.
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
        // The value at the opening is the floor, so only points spent in this visit can be taken
        // back. It is tested first, because skillSub would already change the skill.
        if (skillGetValue(dude(), skill) <= gCharacterEditorBackup.skills[skill]
            || skillSub(dude(), skill) == SKILL_ERROR_AT_MINIMUM) {
            characterEditorShowSkillBox(skill, 134, 135);
        } else {
            done = true;
        }
    }

    characterEditorSelectedItem = 61 + skill;
    characterEditorDrawCard();
    // Mode 1 keeps the slider buttons. Mode 0 would destroy the very button that is being held
    // down.
    characterEditorDrawSkills(1);
    characterEditorDrawBigNumber(522, 228, done ? 1 : 0, pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS),
        pointsBefore, gCharacterEditorWindow);
    windowRefresh(gCharacterEditorWindow);
    return done;
}

// Serves both the slider buttons and the keys. A code that is not one of the plus codes counts as
// minus.
void characterEditorHandleAdjustSkillButtonPressed(int code)
{
    int pointsBefore = pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS);
    _repFtime = 4;
    bool plus = code == EDITOR_SLIDER_PLUS || code == '+' || code == 'N' || code == KEY_ARROW_RIGHT;
    bool held = code == EDITOR_SLIDER_PLUS || code == EDITOR_SLIDER_MINUS;
    // A key sends no release code, so it makes a single step; waiting for a release would not end.
    if (!held) {
        characterEditorSkillStep(plus, pointsBefore);
        return;
    }

    CharacterEditorRepeat repeat;
    while (true) {
        if (characterEditorRepeatPass(&repeat) && !characterEditorSkillStep(plus, pointsBefore)) {
            break;
        }
        // Read again so that the next step's counter animates from the number now on the screen.
        pointsBefore = pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS);
        characterEditorRepeatWait(&repeat);
        int key = inputGetInput();
        if (key == EDITOR_SLIDER_PLUS_RELEASED || key == EDITOR_SLIDER_MINUS_RELEASED) {
            break;
        }
        screenKitEndFrame();
    }
}

// Sets or clears a tag in the first three slots, and shows a box when none is left. The old count
// is kept first, as drawing the skills with mode 2 animates from it.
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
        // Later tags move down so that no gap remains: clearing 5 in {2, 5, 9} gives {2, 9, -1}.
        // The count of free slots relies on this packing.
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

// Sets or clears a trait in the two slots, moving the second into the first when the first is
// cleared. With both taken, a third trait gets a box and changes nothing.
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
    // This comes before the other drawing because it also writes the traits into the game; the
    // skills, derived stats and primary stats below are then read with the new choice in force.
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
    // After a level-up there is nothing to complete, and points may be left for later.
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
    // Bonuses and traits can lift a stat above 10 although the plus button stops there, so the
    // shown values are tested once more.
    for (int stat = 0; stat < PRIMARY_STAT_COUNT; stat++) {
        if (characterEditorPrimaryStatShown(stat) > 10) {
            characterEditorShowMessages(157, 158, 0);
            windowRefresh(gCharacterEditorWindow);
            return -1;
        }
    }
    const char *name = critterGetName(dude());
    // A name still at its default, in any case of letters, is allowed, but the player has to
    // confirm it with the answer 1.
    if (name != nullptr && compat_stricmp(name, "None") == 0) {
        if (characterEditorShowMessages(160, 161, MESSAGE_BOX_YES_NO) != 1) {
            windowRefresh(gCharacterEditorWindow);
            return -1;
        }
    }
    return 0;
}

// Turns a click on a hot spot into an item number from the pointer's place in the window. Font 101
// has to be current, because the folder and trait rows are spaced by its line height.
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
                // The margin widens each row so that clicks between the rows still count: stat 0
                // takes y 32 to 64 and stat 1 takes 65 to 97. It is 4 instead of 5 from stat 4 on.
                // A click outside the bands leaves the selection as it was.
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
            // With a line height of 10, y 386 is 22 pixels down and selects the third line, item
            // 12.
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
            // The factor spreads 18 skills over the 195 pixels of the hot spot: y 100 gives 73 *
            // 0.0923 = 6.7, skill 6. The limit below keeps rounding from passing the last skill.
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
            // The last row is the answer when no band matches.
            int row = 7;
            double top = 353;
            for (int index = 0; index < 8; index++) {
                // The bands overlap a little and the first match wins: with a line height of 10,
                // row 0 takes y 349 to 363, and 363 would fit row 1 as well.
                if (y >= top - 4 && y <= top + lineHeight) {
                    row = index;
                    break;
                }
                top += lineHeight + 3.56;
            }
            // Clicks right of 168 belong to the second column, whose first trait is item 90.
            characterEditorSelectedItem = (x > 168 ? 90 : 82) + row;
            break;
        }
    }
    characterEditorRedrawAfterSelection();
}

// Handles the left and right keys for the selected item. In creation it presses the button on the
// screen, so that the key and the mouse share one path; for tags and traits both directions just
// toggle. Outside creation only skills can be adjusted, and the key itself is passed on to give
// the direction.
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

// A shorter redraw for moves inside the folder. The folder is drawn before the card, which shows
// what is stored for the highlighted line.
static void characterEditorFolderMoveDone()
{
    if (!gCharacterEditorIsCreationMode) {
        characterEditorDrawFolders();
    }
    characterEditorDrawCard();
}

// In the folder the selection climbs line by line, and from the top line the list scrolls under
// it. Elsewhere it moves within the item's group and wraps at the upper end, so 0 goes to 6 and 61
// to 78.
static void characterEditorMoveUp()
{
    int item = characterEditorSelectedItem;
    if (item >= 10 && item <= 42) {
        int folder = characterEditorWindowSelectedFolder;
        if (item == 10) {
            if (folder >= 0 && folder <= 2 && gCharacterEditorFolderTopLines[folder] > 0) {
                characterEditorFolderViewScroll(-1);
                // Set again after the scroll, so that the highlight stays on the top line.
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
            // Goes through the skill setter because moving up from 79 enters the skills at 78, and
            // the slider has to follow.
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
        // Compares the line on the screen with the folder's line count less the lines scrolled
        // away; at the end of the list the selection stays where it is.
        if (line <= gCharacterEditorFolderViewCurrentLine - topLine) {
            // On the last visible line the list has to scroll first to bring the next one into
            // view.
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

// Tab goes to the first item of the next group. Outside creation the round is stats, level lines,
// the three folders in turn, hit points, derived stats, skills and back to the stats. In creation
// it goes from the stats to the traits, then hit points, derived stats and skills.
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
        // The folders share the items 10 to 42, so the selected folder decides whether Tab turns
        // to the next one or leaves the group.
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
    // The limits lie about halfway between the label centres 61, 159 and 257. Each tab has an item
    // of its own inside the folder's range, so the card is drawn through the folder's stored card.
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
    // A request to quit the game leaves the editor as Cancel does, so the player's backup is
    // restored.
    if (key == EDITOR_CANCEL || key == KEY_ESCAPE || key == 'C' || key == 'c'
        || _game_user_wants_to_quit != 0) {
        return 1;
    }
    if (!creation && (key == EDITOR_OPTIONS || key == 'P' || key == 'p')) {
        characterEditorShowOptions();
        windowRefresh(gCharacterEditorWindow);
        return -1;
    }
    // These have to come before the shared keys: 'N' edits the name here and does not reach the
    // branch below, where it means plus.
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
        // Plus and minus codes are adjacent, so one range from 503 to 516 takes them both.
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

// One input per pass. The frame time is set at the top because waits during the handling measure
// from it, and the window is refreshed here for handlers that only drew into the buffer.
static int characterEditorRunLoop()
{
    while (true) {
        sharedFpsLimiter.mark();
        _frame_time = getTicks();
        int key = inputGetInput();
        // The wheel is turned into arrow keys and then moves the selection like the keyboard.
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

    // A value, or a previous value, outside 0 to 99 shows as 99, and no digit animates because
    // both sets of digits are then equal.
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
    // Cells lie side by side in the strip, so the cell number times 14 is the source column; place
    // 0 is the tens and 1 the units.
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

    // Units change before tens. From 10 to 9 both digits differ, so each shows its blank for 123
    // ms, one after the other; from 12 to 13 only the units do.
    const int places[2][3] = { { units, previousUnits, 1 }, { tens, previousTens, 0 } };
    for (const auto &[digit, previous, place] : places) {
        if (digit != previous) {
            copyCell(EDITOR_DIGIT_BLANK, place);
            windowRefreshRect(window, &rect);
            // The change happens inside this call, before any pass ends, so the blank and the new
            // digit have to be presented here to be seen.
            renderPresent();
            // The delay is counted from the moment the blank appears. This also moves the start of
            // the caller's pass, so its own wait afterwards runs from here.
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

// Draws one primary stat with its number and its word, or all of them for 7. A single stat uses
// the caller's font, which should be 101; the call for all sets it and puts the old one back.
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
        // Values above 10 take their digits from the second half of the strip.
        int flags = (animate ? 0x01 : 0) | (value > 10 ? 0x02 : 0);
        characterEditorDrawBigNumber(58, y, flags, value, previousValue, gCharacterEditorWindow);
        // Messages 200 to 209 are the words for 1 to 10, and any higher value gets 210.
        word = characterEditorGetMessage(std::min(199 + value, 210));
    } else {
        // Outside creation the full stat is shown, not just base and bonus, and it does not
        // animate.
        int value = critterGetStat(dude(), stat);
        characterEditorDrawBigNumber(58, y, 0, value, 0, gCharacterEditorWindow);
        word = statGetValueDescription(std::min(value, 10));
    }
    characterEditorClear(103, y + 8, 43, fontGetLineHeight());
    characterEditorDrawText(103, y + 8, word != nullptr ? word : "", color);
}

// Draws hit points, the seven conditions and the ten derived stats. It reads computed values, so
// critterUpdateDerivedStats has to run first after a change of stats, traits or perks.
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
    int current = characterEditorShownHitPoints();
    characterEditorDrawText(194, 46, characterEditorGetMessage(300), color);
    snprintf(text, sizeof(text), "%d/%d", current, maximum);
    characterEditorDrawText(263, 46, text, color);

    int results = dude()->data.critter.results;
    // The first two conditions are filled here and the loop fills the other five from the damage
    // flags, which gives the order of items 44 to 50.
    bool states[7] = { critterGetPoison(dude()) != 0, critterGetRadiation(dude()) != 0 };
    for (int index = 0; index < 5; index++) {
        states[2 + index] = (results & gCharacterEditorDamageFlags[index]) != 0;
    }
    int y = 49 + lineHeight;
    for (int index = 0; index < 7; index++) {
        bool selected = item == 44 + index;
        // Four colours: an active condition looks like any other line, an inactive one is dimmed,
        // and each has its own shade when selected.
        int lineColor = selected ? (states[index] ? COLOR_SELECTED : COLOR_OFF_SELECTED)
                                 : (states[index] ? COLOR_NORMAL : COLOR_OFF);
        characterEditorDrawText(194, y, characterEditorGetMessage(312 + index), lineColor);
        y += lineHeight + 3;
    }

    characterEditorClear(194, 179, 116, 130);
    const int labels[10] = { 302, 301, 311, 304, 305, 306, 307, 308, 309, 310 };
    for (int index = 0; index < 10; index++) {
        // The lines are evenly spaced: with a line height of 10 they start at 179, 192, 205 and so
        // on.
        int lineY = index == 0 ? 179 : 182 + lineHeight + (index - 1) * (lineHeight + 3);
        int stat = gCharacterEditorDerivedStatsMap[index];
        int value = critterGetStat(dude(), stat);
        int lineColor = item == 51 + index ? COLOR_SELECTED : COLOR_NORMAL;
        bool percent = stat == STAT_DAMAGE_RESISTANCE || stat == STAT_POISON_RESISTANCE
            || stat == STAT_RADIATION_RESISTANCE || stat == STAT_CRITICAL_CHANCE;
        // Unless the setting asks for the bonus to be shown, 2 points for each rank of perk 2 are
        // taken off again: two ranks lower the shown value by 4.
        if (stat == STAT_MELEE_DAMAGE && !damageModGetDisplayBonusDamage()) {
            value -= 2 * perkGetRank(dude(), 2);
        }
        snprintf(text, sizeof(text), "%s", characterEditorGetMessage(labels[index]));
        characterEditorDrawText(194, lineY, text, lineColor);
        snprintf(text, sizeof(text), percent ? "%d%%" : "%d", value);
        // The label is already drawn at this point, so only the number turns red.
        if (stat == STAT_CARRY_WEIGHT && critterIsEncumbered(dude())) {
            lineColor = COLOR_RED;
        }
        characterEditorDrawText(288, lineY, text, lineColor);
    }
    fontSetCurrent(font);
}

// Draws the skill list, its heading and its counter. Mode 0 also moves the slider buttons to the
// current skill, mode 1 leaves them alone while one is held, and mode 2 lets the tag counter
// animate in creation. The tag slots are written into the game on the way.
void characterEditorDrawSkills(int mode)
{
    int font = fontGetCurrent();
    bool creation = gCharacterEditorIsCreationMode;
    if (!creation && mode == 0) {
        // The old buttons go before the area under them is cleared.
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
        // From the second drawing on, a changed tag count may animate.
        gCharacterEditorIsSkillsFirstDraw = false;
    } else {
        characterEditorDrawText(400, 233, characterEditorGetMessage(112), COLOR_LABEL);
        characterEditorDrawBigNumber(
            522, 228, 0, pcGetStat(PC_STAT_UNSPENT_SKILL_POINTS), 0, gCharacterEditorWindow);
    }

    // Has to precede the loop, since the skill values and colours drawn there should belong to the
    // same set of tags.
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
        // Uses the same spacing as the rows above, so the slider stays beside its skill when
        // another one becomes current.
        gCharacterEditorSkillValueAdjustmentSliderY =
            (lineHeight + 1) * gCharacterEditorCurrentSkill + 27;
        int sliderY = gCharacterEditorSkillValueAdjustmentSliderY;
        characterEditorBlit(frmData(FRM_SLIDER), frmWidth(FRM_SLIDER), frmHeight(FRM_SLIDER),
            frmWidth(FRM_SLIDER), 592, sliderY - 11, true);
        // Mode 0 cleared the ids above, so a new pair is made at the new row; in the other modes
        // the old pair is still in place.
        if (mode == 0 && gCharacterEditorSliderPlusBtn == -1) {
            characterEditorCreateSliderButtons(sliderY);
        }
    }
    fontSetCurrent(font);
}

// Draws the trait names in two columns and writes the chosen traits into the game first. For a
// selected trait it also stores the card, which characterEditorDrawCard shows afterwards.
void characterEditorDrawOptionalTraits()
{
    int font = fontGetCurrent();
    characterEditorClear(47, 353, 245, 100);
    fontSetCurrent(101);
    traitsSetSelected(gCharacterEditorTempTraits[0], gCharacterEditorTempTraits[1]);
    double step = fontGetLineHeight() + 3.56;
    for (int trait = 0; trait < TRAIT_COUNT; trait++) {
        int x = trait < 8 ? 47 : 199;
        // The row height keeps its fraction and each row is cut to a whole pixel by itself, so
        // errors do not add up: with a line height of 10, row 7 starts at 353 + 94 = 447.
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
    // At -1 there is no next level, and dashes stand in for the number.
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

// Clears the card and draws the one for the selected item. Items without a card, such as 8 and 9
// in creation, leave the area empty.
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
        // The subtitle combines the skill's default value and its attributes, for which the skill
        // functions are asked each time.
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
int characterEditorCardWrapWidth(const unsigned char *pixels, int width, int height, int textLeft)
{
    if (height <= 0) {
        return textLeft + 142;
    }
    // 150 stands for no dark column found and gives the same width as an empty picture, 142 more
    // than the text's left edge.
    int dark = 150;
    for (int y = 0; y < height; y++) {
        // Each row is searched only up to the best column so far, so the result is the leftmost
        // dark column of the picture. With text at 136 and the first dark pixel in column 40, the
        // width is 136 + 32 = 168.
        for (int x = 0; x < std::min(width, dark); x++) {
            if (HighRGB(pixels[(size_t)y * width + x]) <= 1) {
                dark = x;
                break;
            }
        }
    }
    return textLeft + std::max(dark - 8, 0);
}

// Draws picture, title, rule and wrapped description, and plays a sound when the card differs from
// the last one. Returns -1 when the picture cannot be loaded, with nothing drawn, or when the text
// cannot be wrapped, with the picture and title already in place.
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
    // Measured while the picture is still locked, since its pixels must not be read after the
    // unlock.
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
        // The y lets the smaller subtitle end 4 pixels above the title line's lower edge, and the
        // title's width sets where it starts.
        characterEditorDrawText(
            356 + titleWidth, 268 + titleLineHeight - fontGetLineHeight(), subtitle, 0);
    }
    int ruleY = 272 + titleLineHeight;
    // Lines are drawn without clipping here, so both rows of the rule have to lie inside the
    // window.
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
    // The offsets mark line starts, and the last one marks the end: 0, 30 and 55 with a count of 3
    // make two lines, characters 0 to 29 and 30 to 54.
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
        // Both ends are held within the text, and a line longer than the buffer is cut to 255
        // characters.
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

    // Title and picture are both compared, because different cards may share a picture. The first
    // card after opening is silent.
    if ((frmId != gCharacterEditorCardFrmId || strcmp(title, gCharacterEditorCardTitle) != 0)
        && gCharacterEditorCardDrawn) {
        characterEditorPlaySound("isdxxxx1");
    }
    gCharacterEditorCardFrmId = frmId;
    snprintf(gCharacterEditorCardTitle, sizeof(gCharacterEditorCardTitle), "%s", title);
    gCharacterEditorCardDrawn = true;
    return 0;
}

// Writes a number with commas between groups of three: 1234567 has 7 digits, so commas go before
// the second and the fifth, giving 1,234,567. A negative value gives an empty string. The longest
// result needs 14 characters with its terminator, and dst has to hold them.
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
// These constants are indexes into the editor's loaded images, not art numbers, so the small
// windows can be drawn only while the editor has its art.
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
// Limits for the first step of a button or key; a held decrease button is let through to 15 and
// stopped by the stat itself.
static constexpr int EDITOR_AGE_LOW = 16;
static constexpr int EDITOR_AGE_HIGH = 35;
static constexpr int NAME_FIELD_X = 23;
static constexpr int NAME_FIELD_Y = 19;
// The typed name's box: black from the colour table, so that the green text reads on it
// whatever colour the palette keeps at index 100.
static constexpr int NAME_FIELD_RGB = 0x0000;
// Roughly 24 passes a second; the cursor's blinking is counted in these passes.
static constexpr int SMALL_WINDOW_PASS_MS = 41;

enum {
    // The same numbers mean other things in the editor's own loop. That works because a small
    // window runs its own loop and takes its codes there.
    SMALL_WINDOW_DONE = 500,
    // Male has to be the first of the two codes, since the sex is set as the code minus this one:
    // 501 gives 0 and 502 gives 1.
    SMALL_WINDOW_MORE = 501,  // male in the sex window
    SMALL_WINDOW_LESS = 502,  // female in the sex window
    SMALL_WINDOW_MORE_RELEASED = 503,
    SMALL_WINDOW_LESS_RELEASED = 504,
};

// Shortens a name for the strip, measured in the current font, which the caller has to set. A name
// that fits within 100 pixels and the buffer is copied unchanged.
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
    // Lengthens the text one character at a time, with a temporary terminator, until it passes the
    // limit. The cut then stands just after the character that crossed it.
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
    // With a space in the part that is kept, the cut goes back to just after the last one, so that
    // no word is shown in half. A name of one long word stays cut at the limit.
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
        // The copy still carries the previous text, so it is restored from the image before the
        // new text goes on.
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
    // This place and the two below repeat the layout of characterEditorWindowInit, where the
    // strips stand side by side; a change there has to be made here as well.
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
    // The text is measured in the font in which characterEditorDrawStrip draws it, or it would not
    // be centred.
    fontSetCurrent(103);
    const char *name = critterGetName(dude());
    char text[64];
    characterEditorNameForStrip(name != nullptr ? name : "", text, sizeof(text));
    // Centred on the pressed picture's width, then moved 3 pixels to the right. The age strip
    // moves by 1 and the sex strip not at all.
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
    // The right and lower edges are worked out before x and y are clamped, so a start outside the
    // window shortens the fill: x -5 with width 20 fills columns 0 to 14.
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
bool characterEditorButtonSize(int sizeIndex, int up, int down, int *width, int *height)
{
    *width = std::min({ frmWidth(sizeIndex), frmWidth(up), frmWidth(down) });
    *height = std::min({ frmHeight(sizeIndex), frmHeight(up), frmHeight(down) });
    return *width > 0 && *height > 0;
}

// The same held down: pressCode as it goes down, releaseCode when let go.
int characterEditorSmallButton(int window, int x, int y, int sizeIndex, int up, int down,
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
    // Checked before the window is made, as the picture gives the window its size and its
    // background.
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
    // The caller's font is put back, since each small window goes on with its own.
    int font = fontGetCurrent();
    fontSetCurrent(103);
    characterEditorSmallText(
        window, frameX + 37, frameY + 4, characterEditorGetMessage(100), _colorTable[COLOR_LABEL]);
    fontSetCurrent(font);
    int doneWidth;
    int doneHeight;
    // Without usable red button art there is no Done button; Return still ends the window.
    if (characterEditorButtonSize(FRM_RED_UP, FRM_RED_UP, FRM_RED_DOWN, &doneWidth, &doneHeight)) {
        // The whole Done frame takes the click, its word as well as its dot.
        Rect plate = { frameX, frameY, frameX + frmWidth(FRM_DONE_FRAME) - 1,
            frameY + frmHeight(FRM_DONE_FRAME) - 1 };
        screenKitPlateButton(kit, window, plate, frameX + 13, frameY + 4, frmData(FRM_RED_UP),
            frmData(FRM_RED_DOWN), doneWidth, doneHeight, SMALL_WINDOW_DONE, SCREEN_KIT_SOUNDS_RED);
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

// Starts a pass and reads its input; true means the window is accepted. A key that the kit has
// dealt with becomes -1, so the caller's tests do not see it.
static bool characterEditorSmallPassStart(int *key)
{
    sharedFpsLimiter.mark();
    _frame_time = getTicks();
    *key = inputGetInput();
    if (screenKitHandleKey(*key, SCREEN_KIT_KEYS_QUIT | SCREEN_KIT_KEYS_SCREENSHOT)) {
        *key = -1;
    }
    if (*key == KEY_RETURN) {
        // Only Return needs the sound here, as the Done button is made with sounds of its own.
        characterEditorPlaySound("ib1p1xx1");
    }
    return *key == KEY_RETURN || *key == SMALL_WINDOW_DONE;
}

static bool characterEditorSmallCancelled(int key)
{
    // A request to quit the game counts as Esc, so the window closes without keeping the change.
    return key == KEY_ESCAPE || _game_user_wants_to_quit != 0;
}

// The typed text with its space, on the field's colour.
static void characterEditorDrawNameField(int window, const char *text)
{
    // Room for eleven characters, the added space and the terminator. The space leaves a place
    // behind the text for the cursor.
    char shown[EDITOR_NAME_LENGTH + 2];
    snprintf(shown, sizeof(shown), "%s ", text);
    characterEditorSmallFill(window, NAME_FIELD_X, NAME_FIELD_Y, fontGetStringWidth(shown),
        fontGetLineHeight(), _colorTable[NAME_FIELD_RGB]);
    characterEditorSmallText(window, NAME_FIELD_X, NAME_FIELD_Y, shown, _colorTable[COLOR_NORMAL]);
}

// Has to be called with the old text, before it changes: after a deletion the new text is
// narrower, and the last character and the cursor would stay visible beside it.
static void characterEditorClearNameField(int window, const char *text)
{
    char shown[EDITOR_NAME_LENGTH + 2];
    snprintf(shown, sizeof(shown), "%s ", text);
    characterEditorSmallFill(window, NAME_FIELD_X, NAME_FIELD_Y, fontGetStringWidth(shown),
        fontGetLineHeight(), _colorTable[NAME_FIELD_RGB]);
}

// Lets the player type a name in a small window. The text is kept in a local buffer, so Esc has
// nothing to undo; the player's name changes only when the window is accepted with some text in
// it.
void characterEditorEditName()
{
    // The scoped kit holds the window, so it is closed on each way out of the function.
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
    // The default name is offered as an empty field; a longer name from elsewhere is cut to eleven
    // characters.
    if (name != nullptr && strcmp(name, "None") != 0) {
        snprintf(text, sizeof(text), "%s", name);
    }
    characterEditorDrawNameField(window, text);
    beginTextInput();

    // At least one pixel each way, as a small font could bring the size to 0 or below.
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
            // Printable characters from the space to 'z' are taken while there is room; the rest
            // is ignored.
            windowRefresh(window);
        } else if (key >= 32 && key <= 122 && length < EDITOR_NAME_LENGTH) {
            characterEditorClearNameField(window, text);
            text[length] = (char)key;
            text[length + 1] = '\0';
            characterEditorDrawNameField(window, text);
            windowRefresh(window);
        }

        // The cursor changes every third pass, about 123 ms. It is drawn at the end of the
        // trailing space, inside the area that the next edit clears.
        if (--blink == 0) {
            blink = 3;
            cursorLit = !cursorLit;
            char shown[EDITOR_NAME_LENGTH + 2];
            snprintf(shown, sizeof(shown), "%s ", text);
            characterEditorSmallFill(window, NAME_FIELD_X + fontGetStringWidth(shown) - cursorWidth,
                NAME_FIELD_Y + 1, cursorWidth, cursorHeight,
                cursorLit ? _colorTable[COLOR_NORMAL] : _colorTable[NAME_FIELD_RGB]);
        }
        characterEditorSmallPassEnd(window);
    }

    endTextInput();
    fontSetCurrent(font);
    // An empty field keeps the old name, even when accepted.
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
    // The upper limit is fixed, while the caller chooses the lower one.
    return up ? age < EDITOR_AGE_HIGH : age > low;
}

// The increase or decrease button held down, until it is released or left.
static void characterEditorAgeRepeat(int window, bool up)
{
    CharacterEditorRepeat repeat;
    // A shorter pause than for the stats: passes 2 to 14 are quiet, and the 15th begins the
    // repeating.
    repeat.quietPasses = 14.4;
    _repFtime = 4;
    while (true) {
        // The stat's own minimum refuses the step below 16.
        if (characterEditorRepeatPass(&repeat)
            && characterEditorAgeCanStep(up, EDITOR_AGE_LOW - 1)) {
            characterEditorAgeStep(window, up);
        }
        characterEditorRepeatWait(&repeat);
        // A release of either button ends the loop, and so does a request to quit, which the
        // caller then treats as Esc.
        int key = inputGetInput();
        if (key == SMALL_WINDOW_MORE_RELEASED || key == SMALL_WINDOW_LESS_RELEASED
            || _game_user_wants_to_quit != 0) {
            break;
        }
        screenKitEndFrame();
    }
}

// Each step writes the age into the player straight away, so Done has nothing left to do and Esc
// has to put the old value back.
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
    // Shown without animation, as there is no earlier number to change from.
    characterEditorDrawBigNumber(55, 10, 0, critterGetStat(dude(), STAT_AGE), 0, window);
    // Each button is sized with the other one's pressed picture in mind; characterEditorButtonSize
    // takes the smallest, so none is read past its end.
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
        // The limits are tested before the repeat begins, so a button pressed at 16 or 35 does
        // nothing.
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

// Shows a male and a female button of which one stays pressed. A choice takes effect at once, Esc
// writes the old base value back, and the strip in the editor is drawn again when the window ends.
void characterEditorEditGender()
{
    int previousSex = critterGetBaseStatWithTraitModifier(dude(), STAT_GENDER);
    ScopedScreenKit kit;
    int window = characterEditorSmallWindowOpen(&kit, characterEditorSexStripX(), 15, 44);
    if (window == -1) {
        return;
    }
    // The two act as radio buttons: they switch on as they go down, and a second press does not
    // switch them off, so one of them stays chosen.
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
    // Option 0 sends no code, so showing the present sex does not set it again.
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
            // The code less 501 is the value, 0 for male and 1 for female. The numbers are drawn
            // again because stats may depend on it.
            critterSetBaseStat(dude(), STAT_GENDER, key - SMALL_WINDOW_MORE);
            characterEditorDrawPrimaryStat(7, false, 0);
            characterEditorDrawDerivedStats();
        }
        characterEditorSmallPassEnd(window);
    }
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

// Tells whether a character may stand in a file name: letters, digits and the signs listed. The
// dot and the space are not among them.
bool _isdoschar(int c)
{
    // isalnum is defined only for unsigned character values and EOF, and strchr would find the
    // terminator for 0 and accept it.
    if (c <= 0 || c > 255) {
        return false;
    }
    if (isalnum(c)) {
        return true;
    }
    return strchr("#@!$`'~^&()-_=[]{}", c) != nullptr;
}
