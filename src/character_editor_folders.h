#pragma once

// The character editor's folders (level-up mode): the perks, karma and kills folders drawn in
// the editor's window, and the tables the karma folder reads.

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
