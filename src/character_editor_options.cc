/*
 * Runs the editor's options menu: save, load, print or erase the character, or leave. In creation
 * mode a modal window loops over keys and button codes, and each action answers with an outcome
 * that keeps the menu open, closes it, or closes it with an error; in level-up mode there is no
 * menu and the call goes straight to printing. Save and print share one path through file list,
 * picker and overwrite question. Load and erase reset the live player, then read the editor's
 * working values again and redraw the screen. Load takes a snapshot before its reset so that an
 * unreadable file leaves the old character in place.
 */
#include "character_editor_options.h"

#include <stdio.h>
#include <string.h>

#include "character_editor_parts.h"
#include "character_printout.h"
#include "color.h"
#include "compat.h"
#include "critter.h"
#include "debug.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "input.h"
#include "keyboard.h"
#include "message_box.h"
#include "stat.h"
#include "trait.h"
#include "video.h"
#include "worldmap.h"

static constexpr int OPTIONS_BUTTON_COUNT = 5;
// Indexes into gCharacterEditorFrmIds.
static constexpr int FRM_OPTIONS_BACKGROUND = 41;
static constexpr int FRM_OPTIONS_BUTTON_UP = 42;
static constexpr int FRM_OPTIONS_BUTTON_DOWN = 43;
// The button row is given just this first code, so the five codes stay consecutive and in button
// order: save 500, load 501, print 502, erase 503, done 504. The labels follow the same order from
// message 600.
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
// Room for the longest name and its extension: 15 characters, a dot, three letters and the
// terminator make 20.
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
    // These two arrays are copied with memcpy by their own size, so their lengths and element type
    // must match the editor's globals.
    int tempTaggedSkills[4];
    int taggedSkillCount;
    int tempTraits[2];
    int tempTraitCount;
};

// Must run before the player is reset, since it reads the live player and the editor's globals.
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
        // Counts up one kill at a time: a saved count of 3 over a cleared 0 takes three calls. A
        // count already at or above the saved one is left alone, and the break on -1 keeps a
        // refused increase from looping forever.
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
    // The probe gets the texts and flags but neither place nor colours, and its answer is returned
    // as if the player had given it.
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
    // A count of 0 is no failure: the picker then opens on an empty list. After -1 the callers
    // return without freeing the names.
    int count = fileNameListInit(pattern, names, 0, 0);
    if (count < 0) {
        characterEditorOptionsListFailed();
        return -1;
    }
    return count;
}

// Makes the upper-case copy shown in boxes; the path used for the file itself keeps its case. A
// text longer than size is cut, not overrun.
static void characterEditorUpperCase(char *dest, size_t size, const char *path)
{
    snprintf(dest, size, "%s", path);
    compat_strupr(dest);
}

// True when path may be written: it does not exist, or the player agrees to write over it.
static bool characterEditorOptionsMayWrite(const char *path)
{
    int size;
    // Any result but 0 counts as no such file, so no question is asked. The size itself is not
    // used.
    if (dbGetFileSize(path, &size) != 0) {
        return true;
    }
    char upper[OPTIONS_PATH_SIZE];
    characterEditorUpperCase(upper, sizeof(upper), path);
    char title[OPTIONS_PATH_SIZE + 256];
    snprintf(title, sizeof(title), "%s %s", upper, characterEditorGetMessage(609));
    const char *line = characterEditorGetMessage(610);
    // Just the answer 1 is a yes; whatever else the box returns keeps the existing file.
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
    // The proposed name is cut to 15 characters to fit the buffer, which the picker then
    // overwrites with the player's choice.
    snprintf(chosen, sizeof(chosen), "%s", characterEditorGetMessage(nameMessage));
    char title[256];
    snprintf(title, sizeof(title), "%s", characterEditorGetMessage(titleMessage));
    // A picker that fails to open counts as a cancel here, while the load path tells the two
    // apart.
    bool picked =
        showSaveFileDialog(title, names, chosen, count, OPTIONS_PICKER_X, OPTIONS_PICKER_Y, 0) == 0;
    // The list can go as soon as the picker closes, because the choice sits in its own buffer.
    fileNameListFree(&names, 0);
    if (!picked) {
        return false;
    }
    // Picking HERO with extension GCD gives HERO.GCD; the overwrite question is about this
    // finished name, not the typed one.
    _strmfe(path, chosen, extension);
    return characterEditorOptionsMayWrite(path);
}

// Prints the sheet to a picked .TXT file. In creation mode success and failure close the menu
// with a box; in level-up mode only a failure shows one.
static OptionsOutcome characterEditorOptionsPrint()
{
    char path[OPTIONS_PATH_SIZE];
    // Message 602 is the picker's title and 616 the proposed name. A cancel keeps the menu open.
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
    // Success and failure both end here; in level-up mode the caller ignores the outcome, as there
    // is no menu to close.
    return OPTIONS_CLOSE;
}

// A written file closes the menu. A cancel or a failed write keeps it open, so the player can try
// another name.
static OptionsOutcome characterEditorOptionsSave()
{
    char path[OPTIONS_PATH_SIZE];
    if (!characterEditorOptionsPickPath("*.GCD", 600, 617, "GCD", path)) {
        return OPTIONS_STAY;
    }
    // gcdSave is handed nothing but the path, so the tags and traits picked in the editor must be
    // set on the player before it runs.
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

// Nothing changes until a file is picked. From then on the player is reset, and either the loaded
// character or the snapshot takes its place.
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
    // -1 means the picker could not be shown and ends the whole menu with an error; another
    // nonzero answer is a cancel and changes nothing.
    if (picked == -1) {
        return OPTIONS_FAIL;
    }
    if (picked != 0) {
        return OPTIONS_STAY;
    }

    char path[OPTIONS_PATH_SIZE];
    _strmfe(path, chosen, "GCD");
    CharacterEditorLoadSnapshot snapshot;
    // The order matters: a snapshot taken after the reset would hold the blank player, and a
    // failed load could no longer be undone.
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
        // Turns what was read into a starting character: player stats and perks are reset and the
        // bonuses cleared. Derived stats are computed again after the steps they may depend on.
        critterUpdateDerivedStats(dude());
        pcStatsReset();
        // The bound is inclusive, so gender's bonus is cleared too.
        for (int stat = 0; stat <= STAT_GENDER; stat++) {
            critterSetBonusStat(dude(), stat, 0);
        }
        perksReset();
        critterUpdateDerivedStats(dude());
        characterEditorReadTemporaries();
        critterUpdateDerivedStats(dude());
        // Comes after the last recomputation, so the hit points are adjusted with the loaded
        // character's derived stats in place.
        critterAdjustHitPoints(dude(), 1000);
        outcome = OPTIONS_CLOSE;
    }
    // Needed after a failure as well, since the player was reset and restored in between.
    characterEditorResetScreen();
    return outcome;
}

// Asks first, with two body lines and no title. No snapshot is taken, so a yes cannot be undone
// from here. The menu stays open either way.
static void characterEditorOptionsErase()
{
    const char *lines[2] = { characterEditorGetMessage(605), characterEditorGetMessage(606) };
    if (characterEditorOptionsBox(nullptr, lines, 2, COLOR_NORMAL, COLOR_NORMAL, MESSAGE_BOX_YES_NO)
        != 1) {
        return;
    }
    _ResetPlayer();
    // The working values must be read after the reset, or the editor would go on showing and
    // saving the erased character's choices.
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
    // At the editor's own screen size the menu has a fixed place; otherwise it is centred. A menu
    // 200 wide on a screen 800 wide would start at 300. Width and height are tested separately.
    int x = screenGetWidth() == EDITOR_WIDTH ? 238 : (screenGetWidth() - width) / 2;
    int y = screenGetHeight() == EDITOR_HEIGHT ? 90 : (screenGetHeight() - height) / 2;
    if (screenKitCreateWindow(
            kit, x, y, width, height, WINDOW_COLOR_BACKGROUND, WINDOW_NO_RAISE | WINDOW_MODAL)
        == -1) {
        return false;
    }
    // One block copy is enough because the window was created with exactly the picture's width and
    // height, so their rows line up.
    memcpy(windowGetBuffer(kit->window), frmData(FRM_OPTIONS_BACKGROUND), (size_t)width * height);

    // The labels are drawn in font 103; font 101 is set again once the row is built.
    fontSetCurrent(103);
    const char *labels[OPTIONS_BUTTON_COUNT];
    for (int index = 0; index < OPTIONS_BUTTON_COUNT; index++) {
        // Messages 600 to 604. The first three also serve as titles of the save, load and print
        // pickers.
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

// Returns 0 after a normal close, and -1 when the menu cannot be built or the load picker cannot
// be shown.
int characterEditorShowOptions()
{
    if (!gCharacterEditorIsCreationMode) {
        characterEditorOptionsPrint();
        return 0;
    }

    int result = 0;
    {
        // The inner scope ends the kit's life before the result is returned, on the early error
        // return too.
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
            if (screenKitHandleKey(key, SCREEN_KIT_KEYS_QUIT | SCREEN_KIT_KEYS_SCREENSHOT)) {
                // A key already handled matches no choice below, but the pass goes on, so a quit
                // request it raised closes the menu at once.
                key = -1;
            }
            OptionsOutcome outcome = OPTIONS_STAY;
            // Tested first, so a pending quit wins over the other choices and no picker or box
            // opens.
            if (_game_user_wants_to_quit != 0 || key == OPTIONS_CODE_DONE || key == KEY_ESCAPE) {
                outcome = OPTIONS_CLOSE;
            } else if (key == KEY_RETURN || key == 'D' || key == 'd') {
                // The keyboard way out plays the sound itself, while Escape and the Done code
                // close without one from here.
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
            // Close and fail both end the loop; they differ in the result alone.
            done = outcome != OPTIONS_STAY;
        }
    }
    return result;
}
