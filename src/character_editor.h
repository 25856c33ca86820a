#pragma once
// The character editor: the modal screen that builds a new character (creation mode) and spends
// level-up points (level-up mode), its backup of the player, its save record, its window, loop,
// drawing and name, age and sex windows, and the file-name helpers of the saving code and the
// file pickers. Its folders, perk dialog, options and printout have their own components.
struct XFile;

static constexpr int CHARACTER_EDITOR_ITEM_NO_CARD = 98;  // items from here on have no card

// Kept across openings.
extern bool gCharacterEditorIsCreationMode;
extern int gCharacterEditorRemainingCharacterPoints;  // unspent points; kept in character files
extern int gCharacterEditorLastLevel;
extern bool gCharacterEditorHasFreePerk;
extern int characterEditorSelectedItem;   // 0..97 selectable, see the loop
extern int gCharacterEditorCurrentSkill;  // 0..17
extern int gCharacterEditorSkillValueAdjustmentSliderY;
extern int characterEditorWindowSelectedFolder;  // 0 perks, 1 karma, 2 kills
// Valid while the window is open.
extern int gCharacterEditorTempTaggedSkills[4];      // -1 empty
extern int gCharacterEditorTaggedSkillCount;         // tags still to choose
extern int gCharacterEditorTempTraits[2];            // -1 empty
extern int gCharacterEditorTempTraitCount;           // traits still to choose
extern int gCharacterEditorWindow;                   // -1 while closed
extern unsigned char *gCharacterEditorWindowBuffer;  // 640 x 480
extern unsigned int _frame_time;                     // ms at the start of the current pass
extern int _repFtime;                                // held-button steps per second, 4..24

void characterEditorReset();  // a new character: 5 points, last level 1
void characterEditorInit();   // at start-up and every reset
// Save handler 18: the last level (big-endian int32) and the free-perk flag (one byte).
int characterEditorSave(XFile *stream);
int characterEditorLoad(XFile *stream);  // -1 on a short record, nothing changed then

// 0 done, 1 cancelled (or the game quits), -1 when the window could not be built.
int characterEditorShow(bool isCreationMode);
void characterEditorRestorePlayer();
void characterEditorResetScreen();
int characterEditorWindowInit();  // 0, or -1 with everything it took released
// 521 / 523 held slider buttons, or a key: '+', 'N', 333 one step up; '-', 'J', 331 down.
void characterEditorHandleAdjustSkillButtonPressed(int code);

// Drawing into the window's buffer; nothing is repainted unless said.
void characterEditorDrawBigNumber(
    int x, int y, int flags, int value, int previousValue, int window);  // 0x1 anim, 0x2 red
void characterEditorDrawPrimaryStat(int stat, bool animate, int previousValue);  // 7: all
void characterEditorDrawDerivedStats();
void characterEditorDrawSkills(int mode);  // 0 normal, 1 slider held, 2 after a tag change
void characterEditorDrawOptionalTraits();
void characterEditorDrawPcStats();
void characterEditorDrawCard();
int characterEditorDrawCardWithOptions(
    int frmId, const char *title, const char *subtitle, const char *description);
// value with a ',' between groups of three digits; "" for a negative value. dst holds 16.
char *_itostndn(int value, char *dst);

// Copies name up to its first '.' (the whole name without one), then '.' and ext, into dst;
// returns dst, which must hold them.
char *_strmfe(char *dst, const char *name, const char *ext);
bool _isdoschar(int c);  // letters, digits and "#@!$`'~^&()-_=[]{}"

// The name, age and sex strips, drawn on their button images and on the window at once, and
// the small windows that change them over the editor (creation mode). A window that cannot be
// made is not opened.
void characterEditorDrawName();
void characterEditorDrawAge();
void characterEditorDrawGender();
void characterEditorEditName();    // at most 11 characters typed; Esc or nothing typed keeps it
void characterEditorEditAge();     // 16..35; Esc puts it back
void characterEditorEditGender();  // Esc puts it back
// The name as its strip shows it in the current font: cut past 100 pixels, back to a space.
void characterEditorNameForStrip(const char *name, char *dst, int size);

// For tests. The seam probe hears each sound the editor plays as "sound <name>" and each folder
// line drawn as "folder line <text>" or "folder heading <text>". The dialog probe answers the
// editor's message boxes instead of showing them.
typedef int(CharacterEditorSeamProbe)(const char *seam);
void characterEditorSetSeamProbe(CharacterEditorSeamProbe *probe);
typedef int(CharacterEditorDialogProbe)(
    const char *title, const char **body, int bodyCount, int flags);
void characterEditorSetDialogProbe(CharacterEditorDialogProbe *probe);
