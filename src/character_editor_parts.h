#pragma once
// What the editor's components (the editor, its folders, the perk dialog, the options and the
// printout) share: the editor's art, texts, window and drawing helpers, and the player's backup.
#include "art.h"
#include "character_editor.h"
#include "perk.h"
#include "proto.h"
#include "screen_kit.h"
#include "skill.h"

struct Object;

static constexpr int EDITOR_WIDTH = 640;
static constexpr int EDITOR_HEIGHT = 480;
static constexpr int EDITOR_FRM_COUNT = 50;
static constexpr int EDITOR_NAME_BACKUP_SIZE = 32;  // 31 characters
static constexpr int EDITOR_FOLDER_LINES = 9;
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

// Kept by the editor while its window is open.
extern CharacterEditorPlayerBackup gCharacterEditorBackup;
extern ScreenKit gCharacterEditorKit;  // the modal state, editor.msg and the window
extern FrmImage _editorFrmImages[EDITOR_FRM_COUNT];
extern unsigned char *gCharacterEditorFrmCopy[EDITOR_FRM_COUNT];  // labelled copies, or null
extern CharacterEditorSeamProbe *gCharacterEditorSeamProbe;
extern CharacterEditorDialogProbe *gCharacterEditorDialogProbe;

Object *dude();
// The hit points the editor and the printout show: a character being made is whole.
int characterEditorShownHitPoints();
int frmWidth(int index);  // of _editorFrmImages
int frmHeight(int index);
unsigned char *frmData(int index);
void characterEditorPlaySound(const char *name);
const char *characterEditorGetMessage(int number);  // editor.msg
// Into the editor's window, cut at its edges; colours are 15-bit.
void characterEditorDrawText(int x, int y, const char *text, int color);
void characterEditorBlit(
    const unsigned char *src, int width, int height, int pitch, int x, int y, bool transparent);
void characterEditorClear(int x, int y, int width, int height);  // back to the background
void characterEditorWaitFromFrameTime(unsigned int ms);          // from _frame_time
int characterEditorShowBox(const char *title, const char **body, int bodyCount, int flags);
void characterEditorReadTemporaries();
bool characterEditorIsTagged(int skill);
int characterEditorPerkCount();
// Where a card's description wraps short of its picture.
int characterEditorCardWrapWidth(const unsigned char *pixels, int width, int height, int textLeft);
bool characterEditorButtonSize(int sizeIndex, int up, int down, int *width, int *height);
int characterEditorSmallButton(int window, int x, int y, int sizeIndex, int up, int down,
    int pressCode, int releaseCode, int sounds, int flags);
void characterEditorBackupPlayerTo(CharacterEditorPlayerBackup *backup);
void characterEditorRestorePlayerFrom(const CharacterEditorPlayerBackup *backup);
