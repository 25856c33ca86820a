#pragma once
// The character editor: the modal screen that builds a new character (creation mode) and spends
// level-up points (level-up mode), its backup of the player, its save record, its window, loop
// and drawing, and the file-name helpers of the saving code and the file pickers.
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

// Creation mode: the menu to save, load, print and erase the character; level-up mode: print.
// 0, or -1 when the menu cannot be built or the load picker cannot be shown.
int characterEditorShowOptions();

// For tests. The seam probe hears each sound the editor plays as "sound <name>" and each folder
// line drawn as "folder line <text>" or "folder heading <text>". The dialog probe answers the
// editor's message boxes instead of showing them.
typedef int(CharacterEditorSeamProbe)(const char *seam);
void characterEditorSetSeamProbe(CharacterEditorSeamProbe *probe);
typedef int(CharacterEditorDialogProbe)(
    const char *title, const char **body, int bodyCount, int flags);
void characterEditorSetDialogProbe(CharacterEditorDialogProbe *probe);

// ---- Folders: the tables of the karma folder ----

// A row of "data\karmavar.txt"; global variable 0 is the karma itself.
struct KarmaEntry {
    int globalVariable;
    int frmId;               // card picture (art type 10)
    int nameMessage;         // editor.msg
    int descriptionMessage;  // editor.msg
};

// A row of "data\genrep.txt": the title earned from threshold karma up.
struct GenericReputationEntry {
    int threshold;
    int titleMessage;  // editor.msg
};

// From the korva settings "KarmaFRMs" and "KarmaPoints": the karma folder's own card picture.
struct CustomKarmaFolderDescription {
    int frmId;
    int threshold;
};

struct TownReputationEntry {
    int globalVariable;
    int area;  // world-map area
};

// What a town's reputation value reads as: editor.msg messages and a card picture.
struct TownReputationWord {
    int lineMessage;
    int descriptionMessage;
    int frmId;
};

static constexpr int TOWN_REPUTATION_ENTRY_COUNT = 19;
static constexpr int ADDICTION_REPUTATION_COUNT = 8;  // lines are editor.msg 1004 + index

// All four tables at the window build; 0, or -1 with none kept: the window is not built.
int characterEditorFolderTablesLoad();
void characterEditorFolderTablesFree();
// Read at every window build, freed when the editor closes.
extern KarmaEntry *gKarmaEntries;  // by global variable, ascending
extern int gKarmaEntriesLength;
extern GenericReputationEntry *gGenericReputationEntries;  // by threshold, highest first
extern int gGenericReputationEntriesLength;
extern CustomKarmaFolderDescription *gCustomKarmaFolderDescriptions;  // empty when not set
extern int gCustomKarmaFolderDescriptionsLength;
extern TownReputationEntry *gCustomTownReputationEntries;  // the 19 built-in towns when not set
extern int gCustomTownReputationEntriesLength;
extern const TownReputationEntry gTownReputationEntries[TOWN_REPUTATION_ENTRY_COUNT];
extern const int gAddictionReputationVars[ADDICTION_REPUTATION_COUNT];
extern const int gAddictionReputationFrmIds[ADDICTION_REPUTATION_COUNT];

// One line of each file, changed in place: false for a comment, a blank line or too few fields.
bool karmaEntryParseLine(char *line, KarmaEntry *entry);
bool genericReputationParseLine(char *line, GenericReputationEntry *entry);
// Read the file anew, sorted; 0, or -1 when it cannot be opened or the table cannot grow.
int karmaInit();  // "data\karmavar.txt"
void karmaFree();
int genericReputationInit();  // "data\genrep.txt"
void genericReputationFree();
// The lists from setting texts (null for a missing setting); 0, or -1 when they cannot grow.
int customKarmaFolderInitFrom(const char *frms, const char *points);
int customTownReputationInitFrom(const char *list);
// The same from gKorvaConfig, section "Misc".
int customKarmaFolderInit();
int customTownReputationInit();
void customKarmaFolderFree();
void customTownReputationFree();

int karmaEntryCompare(const void *a, const void *b);
int genericReputationCompare(const void *a, const void *b);
// The karma title: the first row, highest threshold first, not above karma; null when none.
const GenericReputationEntry *genericReputationFind(int karma);
const TownReputationWord *townReputationWordGet(int value);
int customKarmaFolderGetFrmId(int karma);  // 47 when the list is empty

// ---- Folders: drawing ----

// Level-up mode only: the selected folder's lines from its own top line, and its card.
void characterEditorDrawFolders();
void characterEditorFolderViewScroll(int direction);  // -1 up, 1 down
extern int gCharacterEditorFolderTopLines[3];         // per folder: perks, karma, kills
extern int gCharacterEditorFolderViewCurrentLine;     // lines counted by the last drawing
// The card of the highlighted folder line (or the folder's own), set by every folder drawing;
// its texts live while the window is open.
extern int gCharacterEditorFolderCardFrmId;
extern const char *gCharacterEditorFolderCardTitle;
extern const char *gCharacterEditorFolderCardSubtitle;
extern const char *gCharacterEditorFolderCardDescription;

// A line of the kills folder.
struct KillInfo {
    const char *name;
    int killType;
    int kills;
};

void characterEditorDrawKarmaFolder();
// A heading line of the folder being drawn; true when it is the highlighted line.
bool characterEditorFolderViewDrawHeading(const char *text);
int characterEditorKillsCompare(const void *a, const void *b);  // KillInfo by name, any case

// ---- The perk dialog ----

// Over the editor in level-up mode: 1 a perk taken, 0 none (cancelled, refused, or a second
// choice cancelled: the perk stays owed), -1 when the dialog cannot be shown.
int perkDialogShow();

struct PerkDialogOption {
    int value;         // a perk, skill or trait
    const char *name;  // borrowed from its component
};

// The entries on show, sorted by name. The count is the tag-skill list's; for the trait lists 0
// asks for the player's own traits and any other value for the traits to take.
extern PerkDialogOption gPerkDialogOptionList[119];
extern int gPerkDialogOptionCount;
extern int gPerkDialogTopLine;      // the first entry shown
extern int gPerkDialogCurrentLine;  // the highlighted line from the top, 0..10
int perkDialogDrawPerks();          // the number of perks available
void perkDialogRefreshPerks();
void perkDialogRefreshSkills();
void perkDialogRefreshTraits();
// 0, or -1 when the picture cannot be locked or the description cannot be wrapped.
int perkDialogDrawCard(int frmId, const char *title, const char *rankText, char *description);
int perkDialogOptionCompare(const void *a, const void *b);  // byte-wise by name

// The character sheet as a text file at path (a bare name lands in the file layer's first
// folder): 0, or -1 when it cannot be written or editor.msg cannot be read.
int characterPrintToFile(const char *path);
