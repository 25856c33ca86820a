/*
 * Runs the modal window in which the player picks a perk and, for perks 51 and 52, makes a second
 * choice of a skill or of traits. perkDialogShow opens the window and gives perkDialogRunList an
 * entry count and a refresh function, which rebuilds, sorts and redraws the shared option list and
 * the highlighted entry's card. perkDialogAccept then adds the perk and may run the same loop with
 * another refresh. Cancelling a second choice restores the editor's values from
 * gCharacterEditorBackup and removes the perk. The lists share their top and current line, so both
 * must be reset before a new list is drawn.
 */
#include "perk_dialog.h"

#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

#include "character_editor_folders.h"
#include "character_editor_parts.h"
#include "color.h"
#include "critter.h"
#include "debug.h"
#include "draw.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "input.h"
#include "keyboard.h"
#include "mouse.h"
#include "stat.h"
#include "trait.h"
#include "video.h"
#include "word_wrap.h"

static constexpr int PERK_DIALOG_WIDTH = 573;
static constexpr int PERK_DIALOG_HEIGHT = 230;
static constexpr int PERK_DIALOG_LIST_LINES = 11;
static constexpr int PERK_DIALOG_CLICK_MEMORY = 700;  // ms a clicked line waits for its second

enum {
    // These codes arrive through inputGetInput together with the keyboard codes, so they must
    // differ from the KEY_ values perkDialogRunList tests. The two released codes are what ends
    // perkDialogRepeat.
    PERK_DIALOG_DONE = 500,
    PERK_DIALOG_LIST = 501,
    PERK_DIALOG_CANCEL = 502,
    PERK_DIALOG_UP = 572,
    PERK_DIALOG_DOWN = 573,
    PERK_DIALOG_UP_RELEASED = 574,
    PERK_DIALOG_DOWN_RELEASED = 575,
};

// The perk dialog, open only inside perkDialogShow.
static ScreenKit gPerkDialogKit;                          // its window; art 0 the background
// Set once the window exists and nulled after screenKitLeave, because the pixels belong to the
// window and not to this pointer.
static unsigned char *gPerkDialogWindowBuffer = nullptr;  // pitch 573
// Refilled at a refresh, so a pointer from perkDialogHighlighted describes the chosen entry only
// until the next list is drawn.
PerkDialogOption gPerkDialogOptionList[PERK_COUNT];
// Holds the entry count for the skill list, but for the trait list it is a mode: 0 lists the
// traits held, anything else the traits to take. The perk list does not set it.
int gPerkDialogOptionCount = 0;
int gPerkDialogTopLine = 0;
int gPerkDialogCurrentLine = 0;                  // 0..10 from the top line
static int gPerkDialogPreviousCurrentLine = -2;  // the line clicked last, -2 none
static int gPerkDialogCardFrmId = -1;
static std::string gPerkDialogCardTitle;  // compared whole, whatever its length
static bool gPerkDialogCardDrawn = false;
// Kept apart from gPerkDialogOptionCount, which perkDialogRefreshTraits reads as its mode and so
// cannot overwrite with a count.
static int gPerkDialogTraitEntryCount = 0;  // entries of the trait list on show

static void perkDialogDrawText(int x, int y, const char *text, int color)
{
    screenKitDrawText(gPerkDialogWindowBuffer, PERK_DIALOG_WIDTH, PERK_DIALOG_HEIGHT, x, y, text,
        _colorTable[color]);
}

// A region back as the background shows it.
static void perkDialogRestore(int x, int y, int width, int height)
{
    // Source and target use the same coordinates, so the patch lands exactly where it was taken.
    // Rect edges are inclusive, hence the -1: x 280 with width 293 ends at column 572, the last of
    // the window.
    const FrmImage &background = gPerkDialogKit.art[0];
    screenKitBlit(background.getData(), background.getWidth(), background.getHeight(),
        background.getWidth(), gPerkDialogWindowBuffer, PERK_DIALOG_WIDTH,
        Rect { std::max(x, 0), std::max(y, 0), std::min(x + width, PERK_DIALOG_WIDTH) - 1,
            std::min(y + height, PERK_DIALOG_HEIGHT) - 1 },
        0, 0, false);
}

// With nothing remembered, the next card appears without the card-change sound.
static void perkDialogForgetCard()
{
    gPerkDialogCardFrmId = -1;
    gPerkDialogCardTitle.clear();
    gPerkDialogCardDrawn = false;
}

static void perkDialogDrawTitle(int message)
{
    // The font comes first because the height of the restored strip depends on it. Font 103 stays
    // current afterwards, so list code has to select 101 again before it measures or draws.
    fontSetCurrent(103);
    perkDialogRestore(49, 15, 206, fontGetLineHeight() + 2);
    perkDialogDrawText(49, 16, characterEditorGetMessage(message), COLOR_LABEL);
}

// Plain byte order, so capitals sort before small letters. A null name counts as empty and sorts
// to the front instead of reaching strcmp.
int perkDialogOptionCompare(const void *a, const void *b)
{
    const char *first = ((const PerkDialogOption *)a)->name;
    const char *second = ((const PerkDialogOption *)b)->name;
    return strcmp(first != nullptr ? first : "", second != nullptr ? second : "");
}

// Sorts the first count entries and draws up to 11 of them from the top line.
static void perkDialogDrawList(int count, bool ranks)
{
    // Sorting moves whole entries, so the value stays with its name and a row number is meaningful
    // only after this step. Cards must therefore be drawn after the list.
    if (count > 1) {
        qsort(
            gPerkDialogOptionList, count, sizeof(*gPerkDialogOptionList), perkDialogOptionCompare);
    }
    // The caller must have selected font 101: the click code in perkDialogRunList divides by the
    // same row height. With a line height of 10, row 3 is drawn at 43 + 3 * 12 = 79, and a click
    // at y 85 gives (85 - 43) / 12 = 3.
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

// Rebuilds the list from what perkGetAvailablePerks offers now and returns its size. With no perk
// on offer the old entries stay in the array, and the returned 0 is what makes
// perkDialogHighlighted answer null.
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
    // The range check covers the empty list, where both line numbers are 0 but entry 0 does not
    // belong to the list.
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
    // The inner call runs first: it sorts the list and supplies the count the card needs to find
    // the highlighted entry.
    perkDialogDrawPerkCard(perkDialogDrawPerks());
    windowRefresh(gPerkDialogKit.window);
}

// Lists the skills not yet tagged and leaves their number in gPerkDialogOptionCount, where
// perkDialogChooseTaggedSkill picks it up after the first drawing.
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
            // Empty slots are skipped, and the editor's trait count caps the list.
            // perkDialogSwapTrait sets that count before it asks for this list.
            if (trait != -1 && count < gCharacterEditorTempTraitCount) {
                gPerkDialogOptionList[count++] = { trait, traitGetName(trait) };
            }
        }
    } else {
        for (int trait = 0; trait < TRAIT_COUNT; trait++) {
            // The comparison is with the backup, not with the edited slots, so a trait given up a
            // moment ago in the same swap is not offered again.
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

// Draws picture, title, optional rank and wrapped description, returning -1 if the picture cannot
// be locked or the text cannot be wrapped. In both cases the remembered card stays as it was. The
// old card is not erased here; the refresh functions restore that area beforehand.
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
    // Must run before the unlock, since it reads the picture's pixels. The 133 equals the distance
    // from the text column at 280 to the picture at 413.
    int wrapWidth = characterEditorCardWrapWidth(picture.getData(), width, height, 133);
    picture.unlock();

    // The title is later compared with and assigned to a std::string, and neither accepts a null
    // pointer.
    if (title == nullptr) {
        title = "";
    }
    fontSetCurrent(102);
    int titleLineHeight = fontGetLineHeight();
    perkDialogDrawText(280, 27, title, 0);
    if (rankText != nullptr) {
        int titleWidth = fontGetStringWidth(title);
        fontSetCurrent(101);
        // The rank starts 8 pixels after the title, and its smaller line ends 4 rows above the
        // bottom of the title's line, whatever the two font heights are.
        perkDialogDrawText(
            288 + titleWidth, 23 + titleLineHeight - fontGetLineHeight(), rankText, 0);
    }
    // A rule two pixels thick directly below the title line. This function is also reachable with
    // no dialog open, so the buffer is tested before the raw line drawing.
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
    // Neighbouring offsets bound one line, so count offsets give count - 1 lines: offsets 0, 12
    // and 20 give the pieces 0 to 11 and 12 to 19. Clamping to the text length keeps both ends
    // inside the string and the piece length from going negative.
    for (int line = 0; line + 1 < count; line++) {
        size_t begin = std::min((size_t)offsets[line], length);
        size_t end = std::max(begin, std::min((size_t)offsets[line + 1], length));
        std::string piece(text + begin, end - begin);
        perkDialogDrawText(280, 70 + line * (lineHeight + 1), piece.c_str(), 0);
    }

    // Redrawing the same card stays silent, as does the first card after perkDialogForgetCard. The
    // title is compared too, because two entries may share a picture.
    if ((frmId != gPerkDialogCardFrmId || gPerkDialogCardTitle != title) && gPerkDialogCardDrawn) {
        characterEditorPlaySound("isdxxxx1");
    }
    gPerkDialogCardFrmId = frmId;
    gPerkDialogCardTitle = title;
    gPerkDialogCardDrawn = true;
    return 0;
}

// Scrolls while anything lies above the window and only then moves the highlight, so from a
// scrolled list the highlighted row stays in place until the top is reached.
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
        // The mirror of perkDialogUp: scroll first, then move the highlight. With 20 entries the
        // top line climbs to 9, after which the highlight walks down to row 10, and 9 + 10 = 19 is
        // the last entry. The sum of both lines thus stays below count.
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
        // The counter stops at 15. Pass 1 steps, passes 2 to 14 only wait, about 14 * 41 = 574 ms
        // in all, and from 15 on each pass steps. The frame then shrinks from 1000 / 5 = 200 ms to
        // 1000 / 24 = 41 ms.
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
            // The list has moved under the mouse, so an earlier click must not pair with the next
            // one.
            gPerkDialogPreviousCurrentLine = -2;
            refresh();
        }
        characterEditorWaitFromFrameTime(passes < 14.4 ? 41 : 1000 / _repFtime);
        screenKitEndFrame();
        // A quit request ends the repeat as well; otherwise the loop would wait for a release code
        // while the program is meant to close.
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
        // A key already handled by the kit becomes -1, so no branch below acts on it a second
        // time.
        if (screenKitHandleKey(key, SCREEN_KIT_KEYS_QUIT | SCREEN_KIT_KEYS_SCREENSHOT)) {
            key = -1;
        }
        // Branches that move the highlight leave this true and share the redraw at the bottom;
        // clicks, held arrows and idle passes clear it because they redraw themselves or not at
        // all.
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
                // Clicks below the last entry select the last one, and the second limit keeps the
                // row within the 11 shown. The row is relative to the top line, which a click does
                // not change.
                int line = std::clamp((y - 43) / (fontGetLineHeight() + 2), 0, count - 1);
                line = std::min(line, PERK_DIALOG_LIST_LINES - 1);
                gPerkDialogCurrentLine = line;
                // A second click on the same row accepts like Done. The redraw comes before the
                // return, so the chosen row is on show when the loop ends.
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
            // On a pass without a known key, the clicked row is forgotten once more than 700 ms
            // have passed since _frame_time, and the clock starts again.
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

// Called between the first drawing and the loop. Without the reset, a double click on row 3 of the
// perk list would leave 3 remembered, and a single click on row 3 of the next list would accept at
// once.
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
            // Slot 3 is the fourth and last of the tagged skills, the one perk 51 fills; the array
            // is then handed over whole.
            gCharacterEditorTempTaggedSkills[3] = option->value;
            skillsSetTagged(gCharacterEditorTempTaggedSkills, 4);
            return 1;
        }
    }
    // Reached by cancelling and by accepting an empty list. The editor's copy and the tags in
    // force both return to the backup before the perk goes.
    memcpy(gCharacterEditorTempTaggedSkills, gCharacterEditorBackup.taggedSkills,
        sizeof(gCharacterEditorTempTaggedSkills));
    skillsSetTagged(gCharacterEditorBackup.taggedSkills, 4);
    perkRemove(dude(), 51);
    return 0;
}

// Only the editor's copy needs restoring, because the swap calls traitsSetSelected solely on
// success. Returns 0 so that perkDialogSwapTrait can pass the result straight on.
static int perkDialogCancelTraitSwap()
{
    gCharacterEditorTempTraits[0] = gCharacterEditorBackup.optionalTraits[0];
    gCharacterEditorTempTraits[1] = gCharacterEditorBackup.optionalTraits[1];
    perkRemove(dude(), 52);
    return 0;
}

// Runs up to two lists: first the trait to give up, skipped when none is held, then the trait to
// take. Cancelling either one undoes the whole swap and removes perk 52.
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
        // Afterwards a kept trait is in slot 0 and slot 1 is free. Giving up 3 from the pair 3 and
        // 7 leaves 7 and -1, so the second part can tell from slot 0 alone where the new trait
        // belongs.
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
    // Any nonzero value switches perkDialogRefreshTraits to the traits that can be taken; it is
    // not a count here.
    gPerkDialogOptionCount = 1;
    perkDialogRefreshTraits();
    // The traits held at the start are missing from this list, hence the subtraction; the smaller
    // number keeps the highlight on entries that were filled in.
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
    // True only for a first rank compared with the backup, so a perk the backup already holds does
    // not open its second list again.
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
    // Both buttons use the same art, so one size measured up front serves the two of them.
    characterEditorButtonSize(FRM_RED_UP, FRM_RED_UP, FRM_RED_DOWN, &width, &height);
    // Each dot with its word: a player clicks the word as often as the dot.
    const int buttons[2][3] = { { 48, 69, PERK_DIALOG_DONE }, { 153, 171, PERK_DIALOG_CANCEL } };
    const int labels[2] = { 100, 102 };
    for (int index = 0; index < 2; index++) {
        const auto &[x, labelX, code] = buttons[index];
        perkDialogDrawText(labelX, 186, characterEditorGetMessage(labels[index]), COLOR_LABEL);
        Rect plate = screenKitLabelPlate(
            x, 186, width, height, labelX, characterEditorGetMessage(labels[index]));
        screenKitPlateButton(&gPerkDialogKit, window, plate, x, 186, frmData(FRM_RED_UP),
            frmData(FRM_RED_DOWN), width, height, code, SCREEN_KIT_SOUNDS_RED);
    }
    characterEditorSmallButton(window, 25, 46, FRM_SCROLL_UP_DOWN, FRM_SCROLL_UP_UP,
        FRM_SCROLL_UP_DOWN, PERK_DIALOG_UP, PERK_DIALOG_UP_RELEASED, SCREEN_KIT_SOUNDS_RED_PRESS,
        BUTTON_TRANSPARENT);
    characterEditorSmallButton(window, 25, 47 + frmHeight(FRM_SCROLL_UP_DOWN), FRM_SCROLL_UP_DOWN,
        FRM_SCROLL_DOWN_UP, FRM_SCROLL_DOWN_DOWN, PERK_DIALOG_DOWN, PERK_DIALOG_DOWN_RELEASED,
        SCREEN_KIT_SOUNDS_RED_PRESS, BUTTON_TRANSPARENT);
    // An invisible button over the same rectangle the refresh functions restore. It reports only
    // that the list was clicked; perkDialogRunList works out the row from the mouse position.
    screenKitButton(
        window, 45, 43, 192, 129, PERK_DIALOG_LIST, nullptr, nullptr, SCREEN_KIT_SOUNDS_NONE);
}

// Returns 1 when a perk was taken, 0 when none was and -1 when the background or the window could
// not be had.
int perkDialogShow()
{
    gPerkDialogTopLine = 0;
    gPerkDialogCurrentLine = 0;
    perkDialogForgetCard();

    // At 640 by 480 the window sits at 33, 91, higher than the centred y of 125. Larger screens
    // centre it: 800 by 600 gives (800 - 573) / 2 = 113 and (600 - 230) / 2 = 185.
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
    // The background has to go in before the buttons, because their labels are drawn straight into
    // the window and would be covered by it.
    perkDialogRestore(0, 0, PERK_DIALOG_WIDTH, PERK_DIALOG_HEIGHT);
    perkDialogButtons();

    perkDialogDrawTitle(152);

    int count = perkDialogDrawPerks();
    perkDialogDrawPerkCard(count);
    windowRefresh(gPerkDialogKit.window);
    perkDialogRunListEnd();

    int result = 0;
    if (perkDialogRunList(count, perkDialogRefreshPerks) == 1) {
        result = perkDialogAccept(count);
    }

    // The editor below is redrawn after a cancel too, since a second choice may have changed and
    // restored its values. This happens before the dialog closes, so the editor is up to date when
    // it is uncovered.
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
