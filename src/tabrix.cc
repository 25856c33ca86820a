/*
 * Runs a modal in-game screen with quest and holodisk lists, automaps, a video archive and a
 * resting clock. tabrixOpen builds the window, loops over input until a leaving key, a quit
 * request or _proc_bail_flag ends it, and then tears everything down. Button and key codes go
 * through _TbxFnctn to the current page's handler, which is first called with TABRIX_PAGE_OPEN and
 * later with line numbers or page actions. Handlers draw with the shared cursor gTabrixCurrentLine
 * and share one set of line buttons, so a page must clear the old buttons before it creates its
 * own. The build order matters little to the undo: tabrixWindowFree copes with a half-built
 * screen.
 */
#include "tabrix.h"

#include <algorithm>
#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <new>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

#include "art.h"
#include "automap.h"
#include "button.h"
#include "color.h"
#include "critter.h"
#include "db.h"
#include "debug.h"
#include "draw.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "game.h"
#include "game_mouse.h"
#include "game_movie.h"
#include "game_sound.h"
#include "input.h"
#include "interface.h"
#include "keyboard.h"
#include "map.h"
#include "memory.h"
#include "message.h"
#include "message_box.h"
#include "mouse.h"
#include "object.h"
#include "party_member.h"
#include "queue.h"
#include "random.h"
#include "screen_kit.h"
#include "scripts.h"
#include "settings.h"
#include "stat.h"
#include "video.h"
#include "window_manager.h"
#include "word_wrap.h"
#include "worldmap.h"

static constexpr int TABRIX_FONT = 101;
static constexpr int TABRIX_COLUMN_WIDTH = 350;
static constexpr int TABRIX_INDENT = 7;
static constexpr int TABRIX_LIST_X = 262;
static constexpr int TABRIX_HOLODISK_LIST_X = 437;
// Size of _HotLines. Creating and destroying line buttons both stop at this index, so a longer
// list still draws its entries but has no button for the surplus ones.
static constexpr int TABRIX_HOT_LINES = 22;
static constexpr int TABRIX_PAGE_COUNT = 5;
static constexpr int TABRIX_HOLODISK_PAGE_LINES = 35;
// Upper bound on the messages walked while looking for the end marker of a disk, so a text without
// one cannot keep the search running.
static constexpr int TABRIX_HOLODISK_SEARCH = 500;
static constexpr int TABRIX_DIGIT_WIDTH = 9;
static constexpr int TABRIX_DIGIT_HEIGHT = 17;
static constexpr int TABRIX_MONTH_WIDTH = 29;
// Distance in pixel rows between month pictures in the strip. It is one more than the copied
// height, so month 3 starts at row 15 * 2 = 30 and rows 30 to 43 are copied.
static constexpr int TABRIX_MONTH_STRIDE = 15;
static constexpr int TABRIX_MONTH_HEIGHT = 14;
static constexpr unsigned int TABRIX_SCREENSAVER_IDLE = 120000;
static constexpr int TABRIX_SCREENSAVER_SLOTS = 16;
static constexpr int TABRIX_STEP_MS = 50;
static constexpr int TABRIX_MOVIE_FLAGS =
    GAME_MOVIE_FADE_IN | GAME_MOVIE_FADE_OUT | GAME_MOVIE_PAUSE_MUSIC;

// These four are indexes into _colorTable, not palette values; they go through tabrixColor before
// they reach a drawing call.
static constexpr int TABRIX_GREEN = 0x03E0;
static constexpr int TABRIX_HIGHLIGHT = 0x7FEB;
static constexpr int TABRIX_DIM_GREEN = 0x2264;
static constexpr int TABRIX_BOX_COLOR = 0x7E48;

// Marker messages inside holodisk texts. This one stands for an empty line and the next one closes
// the disk; both are compared whole with strcmp, so extra blanks in the message would make them
// ordinary text.
static constexpr const char *TABRIX_END_PARAGRAPH = "**END-PAR**";
static constexpr const char *TABRIX_END_DISK = "**END-DISK**";

// Indexes shared by gTabrixFrmIds and the four arrays of locked art. The order here must match the
// order of the numbers in gTabrixFrmIds, and TABRIX_FRM_COUNT must stay last because it sizes
// them.
enum {
    TABRIX_FRM_BUTTON_UP,
    TABRIX_FRM_BUTTON_DOWN,
    TABRIX_FRM_DIGITS,
    TABRIX_FRM_BACKGROUND,
    TABRIX_FRM_NOTE,
    TABRIX_FRM_MONTHS,
    TABRIX_FRM_MAP,
    TABRIX_FRM_ALARM_DOWN,
    TABRIX_FRM_ALARM_UP,
    TABRIX_FRM_GREETING,
    TABRIX_FRM_SCREENSAVER,
    TABRIX_FRM_COUNT,
};

static const int gTabrixFrmIds[TABRIX_FRM_COUNT] = { 8, 9, 82, 127, 128, 129, 130, 131, 132, 133,
    226 };

struct HolidayDescription {
    int month;
    int day;
    int message;
};

// Month, day and message number. tabrixDrawGreeting stops at the first entry that matches the
// date, so a second entry for the same day would not be shown.
static const HolidayDescription gHolidayDescriptions[] = { { 1, 1, 100 }, { 2, 14, 101 },
    { 4, 1, 102 }, { 7, 4, 104 }, { 10, 6, 103 }, { 10, 31, 105 }, { 11, 28, 106 },
    { 12, 25, 107 } };

// One slot per TABRIX_FRM_ value in four parallel arrays. A null handle means the picture is not
// locked, which lets tabrixUnlockArt run after only part of them were loaded.
static CacheEntry *gTabrixFrmHandles[TABRIX_FRM_COUNT];
static unsigned char *gTabrixFrmData[TABRIX_FRM_COUNT];
static int gTabrixFrmWidths[TABRIX_FRM_COUNT];
static int gTabrixFrmHeights[TABRIX_FRM_COUNT];

static ScreenKit gTabrixKit;  // the game mode, the modal state, "tabrix.msg" and the window
static unsigned char *gTabrixWindowBuffer = nullptr;
static MessageList gQuestsMessageList;
// Set as soon as the list is initialised, before its file is loaded, so that a failed load still
// gets the list freed.
static bool gQuestsMessagesLoaded = false;
static std::vector<QuestDescription> gQuestDescriptions;
static std::vector<HolodiskDescription> gHolodiskDescriptions;

static int gTabrixLineHeight = 1;
// Index of the last line in the content area, not the number of lines. The back label and the
// holodisk labels sit on this line.
static int gTabrixLinesCount = 0;
// The line on which the next text goes. Every page resets it before drawing, because
// tabrixDrawText and tabrixDrawListEntry both move it on.
static int gTabrixCurrentLine = 0;
// Button ids by button index. Only the entries from gTabrixWindowButtonStart on,
// gTabrixWindowButtonCount of them and below TABRIX_HOT_LINES, belong to the current page.
static int _HotLines[TABRIX_HOT_LINES];
static int gTabrixWindowButtonStart = 0;
static int gTabrixWindowButtonCount = 0;
static int _button = -1;
static bool _hot_back_line = false;

static int gTabrixTab = 0;
// The page shown before the current one. The clock page goes back to it when resting is refused,
// so that later input reaches the page still on the screen.
static int gTabrixPrevTab = 0;
static bool gTabrixPageOpened = false;
static unsigned int gTabrixLastEventTimestamp = 0;
static int gTabrixPreviousMouseX = 0;
static int gTabrixPreviousMouseY = 0;
static int gTabrixMouseX = 0;
static int gTabrixMouseY = 0;
static int gTabrixLoopFrames = 0;
// Raised when processing the event queue returns nonzero during a rest. The main loop checks it
// after each dispatch and closes the screen, and the next build lowers it.
static bool _proc_bail_flag = false;
// Minutes rested since the last party healing, kept between 0 and 179. It survives from one rest
// to the next while the screen is open and starts from 0 at each build.
static int _rest_time = 0;
// The last rest option offered: 13, or 14 when the option for healing the whole party is added. It
// is decided once, while the window is built.
static int gTabrixRestOptionsCount = 13;

// Status page.
static bool _stat_flag = false;
static bool _holo_flag = false;
// Index into gHolodiskDescriptions of the disk being read, or -1. It is not the position in the
// displayed list, which leaves out disks the player does not own.
static int _holodisk = -1;
// Has two uses. While a disk is read it is the page number counted from 0; on the video archive
// page it is the number of listed movies, against which a clicked line is checked.
static int _view_page = 0;
static int gTabrixHolodiskLastPage = 0;
static int gTabrixQuestLocationsCount = 0;
static int gTabrixWindowHolodisksCount = 0;

// Automaps page: in the area list {name, map}, in the map list {name, elevation, map}.
struct AutomapListEntry {
    const char *name;
    short first;
    short second;
};

static std::vector<AutomapListEntry> _sortlist;
// The number of entries in the list on display, the limit for a clicked line. _amlst_mode tells
// which list that is: 0 for the areas, 1 for the maps of the area that _amcty_indx stands for.
static int _actcnt = 0;
static int _amlst_mode = 0;
static int _amcty_indx = 0;

// Optional replacements for movie playback and for the screensaver's memory request. While they
// are null the ordinary game functions are used.
static TabrixMoviePlayProc *gTabrixMoviePlayProc = nullptr;
static TabrixAllocProc *gTabrixScreensaverAllocProc = nullptr;

static void tabrixWindowHandleStatus(int argument);
static void tabrixWindowHandleAutomaps(int argument);
static void tabrixHandleVideoArchive(int argument);
static void tabrixHandleAlarmClock(int argument);

// Indexed by the page's key code minus TABRIX_STATUS_CODE, so the order here must follow the order
// of those codes.
static void (*const _TbxFnctn[TABRIX_PAGE_COUNT])(int) = { tabrixWindowHandleStatus,
    tabrixWindowHandleAutomaps, tabrixHandleVideoArchive, tabrixHandleAlarmClock,
    tabrixHandleAlarmClock };

// ---- The two tables ----

// Leading digits as a decimal number, clamped to an int; anything else reads as 0.
static int tabrixParseInt(const char *token)
{
    errno = 0;
    long value = strtol(token, nullptr, 10);
    // On platforms where long is wider than int, a plain cast would keep only the low bits. The
    // clamp turns 3000000000 into INT_MAX instead. Trailing letters are ignored, so "12abc" gives
    // 12.
    return (int)std::clamp(value, (long)INT_MIN, (long)INT_MAX);
}

// Calls add with the first fieldCount fields of every record line.
template <typename Add> static int tabrixReadTable(const char *path, int fieldCount, Add add)
{
    XFile *stream = fileOpen(path, "rt");
    if (stream == nullptr) {
        return -1;
    }
    char line[256];
    bool ok = true;
    while (ok && fileReadString(line, sizeof(line), stream) != nullptr) {
        // Cuts the line at the first line-end character, so that a carriage return does not become
        // part of the last field.
        line[strcspn(line, "\r\n")] = '\0';
        char *text = line;
        while (isspace((unsigned char)*text)) {
            text++;
        }
        if (*text == '#') {
            continue;
        }
        // Holds the widest record, so fieldCount must not be above 5.
        int fields[5] = {};
        int count = 0;
        char *save = nullptr;
        // Separators in a row count as one, so "10,  20" gives two fields, and tokens past
        // fieldCount are ignored. strtok_r writes terminators into the line buffer, which is why
        // it works on a private copy of the text.
        for (char *token = strtok_r(text, " \t,", &save); token != nullptr && count < fieldCount;
             token = strtok_r(nullptr, " \t,", &save)) {
            fields[count++] = tabrixParseInt(token);
        }
        // Drops lines with too few fields, blank ones included. A word that is not a number still
        // counts as a field and is stored as 0.
        if (count < fieldCount) {
            continue;
        }
        // Growing the caller's vector can run out of memory. Catching it here ends the loop but
        // still lets the stream be closed, and the caller sees -1.
        try {
            add(fields);
        } catch (const std::bad_alloc &) {
            ok = false;
        }
    }
    fileClose(stream);
    return ok ? 0 : -1;
}

// Fills one record from five columns in member order, then sorts by location. questListedLocations
// and tabrixShowQuests both treat the quests of a location as one unbroken run, so they depend on
// this sort. On failure the vector is left empty rather than half filled.
int questsRead(const char *path, std::vector<QuestDescription> &quests)
{
    quests.clear();
    int rc = tabrixReadTable(path, 5, [&](const int *fields) {
        quests.push_back({ fields[0], fields[1], fields[2], fields[3], fields[4] });
    });
    if (rc != 0) {
        quests.clear();
        return -1;
    }
    // Quests of one location keep their file order.
    std::stable_sort(
        quests.begin(), quests.end(), [](const QuestDescription &a, const QuestDescription &b) {
            return a.location < b.location;
        });
    return 0;
}

// Takes three columns a line and keeps the file order, because positions in this vector are what
// _holodisk and holodisksOwned refer to. On failure the vector is emptied.
int holodisksRead(const char *path, std::vector<HolodiskDescription> &holodisks)
{
    holodisks.clear();
    int rc = tabrixReadTable(path, 3, [&](const int *fields) {
        holodisks.push_back({ fields[0], fields[1], fields[2] });
    });
    if (rc != 0) {
        holodisks.clear();
        return -1;
    }
    return 0;
}

// ---- Drawing ----

static int tabrixColor(int rgb)
{
    return _colorTable[rgb];
}

static const char *tabrixMessage(int number)
{
    return screenKitText(&gTabrixKit, number);
}

static void tabrixPlay(const char *name)
{
    soundPlayFile(name);
}

static void tabrixShowBox(const char *text)
{
    int color = tabrixColor(TABRIX_BOX_COLOR);
    showDialogBox(text, nullptr, 0, 192, 135, color, nullptr, color, MESSAGE_BOX_LARGE);
}

// Text at a window position, cut at the window's right edge.
static void tabrixDrawAt(const char *text, int x, int y, int width, int colour)
{
    // Nothing is drawn before the window buffer exists, or when a whole line height does not fit
    // between the top and bottom edges; a line is not cut vertically, since that would write
    // outside the buffer.
    if (gTabrixWindowBuffer == nullptr || y < 0 || y + gTabrixLineHeight > TABRIX_WINDOW_HEIGHT) {
        return;
    }
    // A negative x moves the text to the left edge instead of cutting its beginning, and the width
    // is then limited to what remains of the row.
    x = std::max(x, 0);
    width = std::min(width, TABRIX_WINDOW_WIDTH - x);
    if (width <= 0) {
        return;
    }
    fontDrawText(gTabrixWindowBuffer + y * TABRIX_WINDOW_WIDTH + x, text, width,
        TABRIX_WINDOW_WIDTH, colour);
}

static int tabrixLineY(int line)
{
    return TABRIX_CONTENT_Y + line * gTabrixLineHeight;
}

// Stops at the last line, so text that runs past the bottom stays on that line instead of leaving
// the content area. tabrixDrawListEntry does not use this limit.
static void tabrixAdvanceLine()
{
    if (gTabrixCurrentLine < gTabrixLinesCount) {
        gTabrixCurrentLine++;
    }
}

// Draws at the cursor and moves it one line on. Centring is tested first and ignores the indent;
// the "right of" flags align the end of the text. With the indent of 7, a text 100 wide under
// TABRIX_TEXT_RIGHT_OF_LEFT starts at 357 + 7 - 100 = 264 and ends at 364. Without a placing flag
// it starts at 255 plus the indent.
void tabrixDrawText(const char *text, int flags, int colour)
{
    int indent = (flags & TABRIX_TEXT_NO_INDENT) != 0 ? 0 : TABRIX_INDENT;
    int width = fontGetStringWidth(text);
    int x;
    if ((flags & TABRIX_TEXT_CENTERED) != 0) {
        x = TABRIX_CONTENT_X + (TABRIX_COLUMN_WIDTH - width) / 2;
    } else if ((flags & TABRIX_TEXT_RIGHT_COLUMN) != 0) {
        x = 430 + indent;
    } else if ((flags & TABRIX_TEXT_RIGHT_OF_LEFT) != 0) {
        x = 357 + indent - width;
    } else if ((flags & TABRIX_TEXT_RIGHT_OF_RIGHT) != 0) {
        x = 515 + indent - width;
    } else {
        x = 255 + indent;
    }
    x = std::max(x, 0);
    int y = tabrixLineY(gTabrixCurrentLine);
    int textColour = colour;
    // The underline is a flag bit added to the colour for the font code. It goes into a separate
    // variable because the strike line below needs the plain colour.
    if ((flags & TABRIX_TEXT_UNDERLINED) != 0) {
        textColour |= FONT_UNDERLINE;
    }
    // Cut at the row's end: a long name in the right column would spill into the next row.
    tabrixDrawAt(text, x, y, TABRIX_WINDOW_WIDTH - x, textColour);
    if ((flags & TABRIX_TEXT_STRUCK) != 0 && gTabrixWindowBuffer != nullptr
        && x < TABRIX_WINDOW_WIDTH) {
        // The line ends at the last pixel of the row at most; a longer one would run on into the
        // next row of the buffer.
        int end = std::min(x + width, TABRIX_WINDOW_WIDTH - 1);
        bufferDrawLine(gTabrixWindowBuffer, TABRIX_WINDOW_WIDTH, x, y + 3, end, y + 3, colour);
    }
    tabrixAdvanceLine();
}

// A list entry at x on the current line; entries below the last line are not drawn.
static void tabrixDrawListEntry(const char *text, int x, bool highlighted)
{
    if (gTabrixCurrentLine <= gTabrixLinesCount) {
        tabrixDrawAt(text, x, tabrixLineY(gTabrixCurrentLine), TABRIX_WINDOW_WIDTH - x,
            tabrixColor(highlighted ? TABRIX_HIGHLIGHT : TABRIX_GREEN));
    }
    // Entries stand two lines apart, matching the button lines of tabrixWindowCreateButtons. At
    // the last line the step is 1 and has no limit, so the cursor goes past it and the test above
    // hides the rest: with a last line of 20, entries fall on 2, 4 and so on to 20, then on 21 and
    // beyond, undrawn.
    gTabrixCurrentLine += gTabrixCurrentLine >= gTabrixLinesCount ? 1 : 2;
}

// Copies a block of the background over the window.
static void tabrixRestore(int x, int y, int width, int height)
{
    if (gTabrixWindowBuffer == nullptr) {
        return;
    }
    // The block is read from and written to the same position and nothing is clipped, so it must
    // lie inside both the picture and the window. tabrixLockArt rejects a background smaller than
    // the window for this reason.
    int pitch = gTabrixFrmWidths[TABRIX_FRM_BACKGROUND];
    blitBufferToBuffer(gTabrixFrmData[TABRIX_FRM_BACKGROUND] + y * pitch + x, width, height, pitch,
        gTabrixWindowBuffer + y * TABRIX_WINDOW_WIDTH + x, TABRIX_WINDOW_WIDTH);
}

static void tabrixClearContent()
{
    tabrixRestore(TABRIX_CONTENT_X, TABRIX_CONTENT_Y, TABRIX_CONTENT_WIDTH, TABRIX_CONTENT_HEIGHT);
}

static void tabrixRefreshContent()
{
    if (gTabrixKit.window == -1) {
        return;
    }
    Rect rect = { TABRIX_CONTENT_X, TABRIX_CONTENT_Y, TABRIX_CONTENT_X + TABRIX_CONTENT_WIDTH,
        TABRIX_CONTENT_Y + TABRIX_CONTENT_HEIGHT };
    windowRefreshRect(gTabrixKit.window, &rect);
}

static void tabrixRefreshWindow()
{
    if (gTabrixKit.window != -1) {
        windowRefresh(gTabrixKit.window);
    }
}

// The digit strip must hold ten glyphs.
static void tabrixDrawNumber(int value, int places, int x, int y)
{
    if (gTabrixWindowBuffer == nullptr
        || gTabrixFrmWidths[TABRIX_FRM_DIGITS] < 10 * TABRIX_DIGIT_WIDTH
        || gTabrixFrmHeights[TABRIX_FRM_DIGITS] < TABRIX_DIGIT_HEIGHT) {
        return;
    }
    // Digits are written from right to left with leading zeros, so 7 in two places gives "07".
    // Negative values show as 0, and digits that do not fit are dropped from the front: 12345 in
    // four places gives 2345.
    value = std::max(value, 0);
    for (int place = places - 1; place >= 0; place--) {
        int digit = value % 10;
        value /= 10;
        blitBufferToBuffer(gTabrixFrmData[TABRIX_FRM_DIGITS] + digit * TABRIX_DIGIT_WIDTH,
            TABRIX_DIGIT_WIDTH, TABRIX_DIGIT_HEIGHT, gTabrixFrmWidths[TABRIX_FRM_DIGITS],
            gTabrixWindowBuffer + y * TABRIX_WINDOW_WIDTH + x + place * TABRIX_DIGIT_WIDTH,
            TABRIX_WINDOW_WIDTH);
    }
}

static void tabrixDrawClock()
{
    // The hour comes as hours * 100 + minutes, so half past eight is 830 and shows as 0830.
    tabrixDrawNumber(gameTimeGetHour(), 4, 155, 17);
}

void tabrixDrawDate()
{
    if (gTabrixWindowBuffer == nullptr) {
        return;
    }
    int month;
    int day;
    int year;
    gameTimeGetDate(&month, &day, &year);
    tabrixDrawNumber(day, 2, 20, 17);
    // The strip must reach the end of the wanted month, or the copy would read past the art: March
    // needs 15 * 2 + 14 = 44 rows. If it is too short the month is left out while the day and the
    // year still appear.
    if (month >= 1 && month <= 12 && gTabrixFrmWidths[TABRIX_FRM_MONTHS] >= TABRIX_MONTH_WIDTH
        && gTabrixFrmHeights[TABRIX_FRM_MONTHS]
            >= TABRIX_MONTH_STRIDE * (month - 1) + TABRIX_MONTH_HEIGHT) {
        int pitch = gTabrixFrmWidths[TABRIX_FRM_MONTHS];
        blitBufferToBuffer(
            gTabrixFrmData[TABRIX_FRM_MONTHS] + TABRIX_MONTH_STRIDE * (month - 1) * pitch,
            TABRIX_MONTH_WIDTH, TABRIX_MONTH_HEIGHT, pitch,
            gTabrixWindowBuffer + 18 * TABRIX_WINDOW_WIDTH + 46, TABRIX_WINDOW_WIDTH);
    }
    tabrixDrawNumber(year, 4, 83, 17);
}

// Clears its own strip first, since a shorter text such as 9/100 would leave the ends of the old
// one standing. It draws at a fixed height and leaves the line cursor alone, and the caller has to
// refresh the window.
void tabrixDrawHitPoints()
{
    if (gTabrixWindowBuffer == nullptr || gDude == nullptr) {
        return;
    }
    tabrixRestore(TABRIX_CONTENT_X, 66, TABRIX_COLUMN_WIDTH, 10);
    char text[200];
    snprintf(text, sizeof(text), "%s %d/%d", tabrixMessage(301), critterGetHitPoints(gDude),
        critterGetStat(gDude, STAT_MAXIMUM_HIT_POINTS));
    int width = fontGetStringWidth(text);
    tabrixDrawAt(text, TABRIX_CONTENT_X + (TABRIX_COLUMN_WIDTH - width) / 2, 66,
        TABRIX_WINDOW_WIDTH, tabrixColor(TABRIX_GREEN));
}

// Moves the shared cursor to the last line and leaves it there, so a page draws this label after
// its other text.
void tabrixDrawBackButton(int colour)
{
    gTabrixCurrentLine = gTabrixLinesCount;
    tabrixRestore(TABRIX_CONTENT_X, 436, TABRIX_COLUMN_WIDTH, 20);
    tabrixDrawText(tabrixMessage(201), TABRIX_TEXT_CENTERED, colour);
}

// A click sends TABRIX_FIRST_LINE_CODE plus the index, and the main loop hands it to the page as
// index - 1. Index 2 therefore arrives as argument 1, the first entry of an ordinary list.
static int tabrixCreateLineButton(int index, int line)
{
    return buttonCreate(gTabrixKit.window, TABRIX_CONTENT_X, tabrixLineY(line), TABRIX_COLUMN_WIDTH,
        gTabrixLineHeight, -1, -1, -1, TABRIX_FIRST_LINE_CODE + index, nullptr, nullptr, nullptr,
        BUTTON_TRANSPARENT);
}

// Buttons index start.. on the lines that firstLine(index) gives.
template <typename Line> static void tabrixCreateLineButtons(int start, int count, Line line)
{
    fontSetCurrent(TABRIX_FONT);
    // Stores the range so that tabrixClearButtons can find the buttons again. Calling this while
    // older line buttons exist would overwrite their ids and range, so each page clears them
    // first.
    gTabrixWindowButtonStart = start;
    gTabrixWindowButtonCount = count;
    for (int index = start; index < start + count && index < TABRIX_HOT_LINES; index++) {
        _HotLines[index] = tabrixCreateLineButton(index, line(index));
    }
}

void tabrixWindowCreateButtons(int count)
{
    tabrixCreateLineButtons(2, count, [](int index) { return 2 * (index - 1); });
}

static void tabrixCreateBackButton()
{
    _button = buttonCreate(gTabrixKit.window, TABRIX_CONTENT_X, tabrixLineY(gTabrixLinesCount),
        TABRIX_COLUMN_WIDTH, gTabrixLineHeight, -1, -1, -1, TABRIX_BACK_CODE, nullptr, nullptr,
        nullptr, BUTTON_TRANSPARENT);
    _hot_back_line = true;
}

// Destroys the line buttons of the current page and its back button, then marks both as gone, so a
// second call does nothing. The buttons of the frame are not touched.
static void tabrixClearButtons()
{
    for (int index = gTabrixWindowButtonStart;
         index < gTabrixWindowButtonStart + gTabrixWindowButtonCount && index < TABRIX_HOT_LINES;
         index++) {
        buttonDestroy(_HotLines[index]);
        _HotLines[index] = -1;
    }
    if (_hot_back_line) {
        buttonDestroy(_button);
        _button = -1;
    }
    gTabrixWindowButtonCount = 0;
    _hot_back_line = false;
}

// ---- Status page ----

static bool questIsShown(const QuestDescription &quest)
{
    return gameGetGlobalVar(quest.gvar) >= quest.displayThreshold;
}

static const char *questLocationName(const QuestDescription &quest)
{
    return messageListRepositoryGetMsg(STANDARD_MESSAGE_LIST_MAPS, quest.location);
}

// The index of the first shown quest of every listed location, in list order.
static std::vector<size_t> questListedLocations()
{
    // Hidden quests are passed one by one until a shown one is found; then the rest of that
    // location is skipped. With location A holding hidden, shown, shown and location B holding one
    // shown quest, the result is 1 and 3. Entry n of the displayed list is element n - 1 here.
    std::vector<size_t> listed;
    size_t count = gQuestDescriptions.size();
    for (size_t index = 0; index < count;) {
        if (!questIsShown(gQuestDescriptions[index])) {
            index++;
            continue;
        }
        listed.push_back(index);
        int location = gQuestDescriptions[index].location;
        while (index < count && gQuestDescriptions[index].location == location) {
            index++;
        }
    }
    return listed;
}

// Lists the locations in the left column; selected counts from 1, and -1 highlights nothing. The
// title is centred when gTabrixWindowHolodisksCount is 0 and kept to the left column otherwise, so
// that count must be set before the call. The number of entries is left in
// gTabrixQuestLocationsCount.
static void tabrixWindowRenderQuestLocationList(int selected)
{
    gTabrixCurrentLine = 0;
    tabrixDrawText(tabrixMessage(202),
        gTabrixWindowHolodisksCount != 0 ? TABRIX_TEXT_UNDERLINED | TABRIX_TEXT_RIGHT_OF_LEFT
                                         : TABRIX_TEXT_UNDERLINED | TABRIX_TEXT_CENTERED,
        tabrixColor(TABRIX_GREEN));
    gTabrixCurrentLine = 2;
    int count = 0;
    for (size_t index : questListedLocations()) {
        count++;
        tabrixDrawListEntry(
            questLocationName(gQuestDescriptions[index]), TABRIX_LIST_X, count == selected);
    }
    gTabrixQuestLocationsCount = count;
}

// The disks owned, in table order.
static std::vector<int> holodisksOwned()
{
    std::vector<int> owned;
    for (size_t index = 0; index < gHolodiskDescriptions.size(); index++) {
        if (gameGetGlobalVar(gHolodiskDescriptions[index].gvar) != 0) {
            owned.push_back((int)index);
        }
    }
    return owned;
}

// Draws the entries before the title, so that with no disks the right column stays empty and 0 is
// returned. The entries share their lines with the quest locations on the left.
static int tabrixWindowRenderHolodiskList(int selected)
{
    gTabrixCurrentLine = 2;
    int count = 0;
    for (int index : holodisksOwned()) {
        count++;
        tabrixDrawListEntry(tabrixMessage(gHolodiskDescriptions[index].name),
            TABRIX_HOLODISK_LIST_X, count == selected);
    }
    if (count == 0) {
        return 0;
    }
    gTabrixCurrentLine = 0;
    tabrixDrawText(tabrixMessage(211), TABRIX_TEXT_UNDERLINED | TABRIX_TEXT_RIGHT_OF_RIGHT,
        tabrixColor(TABRIX_GREEN));
    return count;
}

static void tabrixDrawHolodiskLabels()
{
    int green = tabrixColor(TABRIX_GREEN);
    gTabrixCurrentLine = gTabrixLinesCount;
    tabrixDrawText(tabrixMessage(201), TABRIX_TEXT_RIGHT_OF_LEFT, green);
    gTabrixCurrentLine = gTabrixLinesCount;
    // Message 200 is used while further pages follow and 214 on the last one. The last page number
    // must therefore be worked out before the labels are drawn.
    tabrixDrawText(tabrixMessage(_view_page < gTabrixHolodiskLastPage ? 200 : 214),
        TABRIX_TEXT_RIGHT_OF_RIGHT, green);
}

// Draws page _view_page of disk _holodisk. A first pass counts the messages up to the end marker
// to find the last page; then the start of the wanted page is located and up to 35 messages are
// drawn. The line buttons are left alone, so turning a page keeps the back button made when the
// disk was opened.
static void tabrixRenderHolodiskText()
{
    int green = tabrixColor(TABRIX_GREEN);
    const HolodiskDescription &disk = gHolodiskDescriptions[_holodisk];
    tabrixClearContent();
    gTabrixCurrentLine = 0;
    gTabrixHolodiskLastPage = 0;

    int lines = 0;
    bool ended = false;
    for (int offset = 0; offset < TABRIX_HOLODISK_SEARCH; offset++) {
        const char *text = tabrixMessage(disk.description + offset);
        if (strcmp(text, TABRIX_END_DISK) == 0) {
            ended = true;
            break;
        }
        // Each full 35 messages add a page. A disk of 80 messages gets a last page number of 2,
        // holding the remaining 10.
        if (++lines == TABRIX_HOLODISK_PAGE_LINES) {
            gTabrixHolodiskLastPage++;
            lines = 0;
        }
    }
    if (!ended) {
        debugPrint("\nTABRIX: #1 Holodisk text end not found!\n");
    }

    int first = disk.description;
    if (_view_page == 0) {
        tabrixDrawText(
            tabrixMessage(disk.name), TABRIX_TEXT_UNDERLINED | TABRIX_TEXT_CENTERED, green);
    } else {
        // Steps over 35 messages for every earlier page, so page 2 starts 70 messages after the
        // description. Reaching the end marker is only logged here, while the length of the walk
        // is bounded.
        for (int skipped = 0; skipped < TABRIX_HOLODISK_PAGE_LINES * _view_page; skipped++) {
            if (first - disk.description > TABRIX_HOLODISK_SEARCH) {
                debugPrint("\nTABRIX: #2 Holodisk text end not found!\n");
                break;
            }
            if (strcmp(tabrixMessage(first), TABRIX_END_DISK) == 0) {
                debugPrint("\nTABRIX: Premature page end in holodisk page search!\n");
            }
            first++;
        }
    }

    // Shows the position counted from 1, with message 212 between the numbers; a disk with one
    // page gets no counter. Only the width of the middle word is taken from 580, so the start does
    // not shift with the digits.
    if (gTabrixHolodiskLastPage > 0) {
        const char *of = tabrixMessage(212);
        char text[300];
        snprintf(text, sizeof(text), "%d %s %d", _view_page + 1, of, gTabrixHolodiskLastPage + 1);
        tabrixDrawAt(text, 580 - fontGetStringWidth(of), 48, TABRIX_COLUMN_WIDTH, green);
    }

    if (gTabrixLinesCount > 2) {
        gTabrixCurrentLine = 3;
    }
    // A paragraph marker uses up one of the 35 messages here just as it does in the counting pass
    // above. If the two passes treated it differently, pages would repeat or lose text.
    for (int index = 0; index < TABRIX_HOLODISK_PAGE_LINES; index++) {
        const char *text = tabrixMessage(first + index);
        if (strcmp(text, TABRIX_END_DISK) == 0) {
            break;
        }
        if (strcmp(text, TABRIX_END_PARAGRAPH) == 0) {
            tabrixAdvanceLine();
        } else {
            tabrixDrawText(text, TABRIX_TEXT_NO_INDENT, green);
        }
    }

    tabrixDrawHolodiskLabels();
    tabrixRefreshWindow();
}

// Shows the quests of entry location of the displayed list, counted from 1. The list is worked out
// again from the global variables, and a number outside it leaves the page as it is.
static void tabrixShowQuests(int location)
{
    tabrixPlay("ib1p1xx1");
    std::vector<size_t> listed = questListedLocations();
    if (location < 1 || location > (int)listed.size()) {
        return;
    }
    size_t first = listed[location - 1];
    int green = tabrixColor(TABRIX_GREEN);

    tabrixClearButtons();
    tabrixClearContent();
    gTabrixCurrentLine = gTabrixLinesCount == 0 ? 0 : 1;
    tabrixCreateBackButton();

    const QuestDescription &head = gQuestDescriptions[first];
    std::string title = std::string(questLocationName(head)) + " " + tabrixMessage(210);
    tabrixDrawText(title.c_str(), TABRIX_TEXT_UNDERLINED, green);
    if (gTabrixLinesCount > 2) {
        gTabrixCurrentLine = 3;
    }

    int number = 1;
    // Walks the whole run of this location, starting at its first shown quest. Hidden quests
    // further on are left out and get no number, so the numbering has no gaps for them.
    for (size_t index = first;
         index < gQuestDescriptions.size() && gQuestDescriptions[index].location == head.location;
         index++) {
        const QuestDescription &quest = gQuestDescriptions[index];
        if (!questIsShown(quest)) {
            continue;
        }
        MessageListItem item;
        std::string text =
            std::to_string(number++) + ". " + getmsg(&gQuestsMessageList, &item, quest.description);
        short offsets[WORD_WRAP_MAX_COUNT];
        short count;
        if (wordWrap(text.c_str(), TABRIX_COLUMN_WIDTH, offsets, &count) != 0) {
            debugPrint("\n ** Word wrap error in tabrix! **\n");
            continue;
        }
        bool done = gameGetGlobalVar(quest.gvar) >= quest.completedThreshold;
        // offsets holds the start of each piece and a closing entry, so count entries describe
        // count - 1 lines: offsets 0, 30 and 52 give the pieces 0 to 30 and 30 to 52.
        for (int piece = 0; piece < count - 1; piece++) {
            int start = offsets[piece];
            int end = std::min((int)text.size(), (int)offsets[piece + 1]);
            std::string line = text.substr((size_t)start, (size_t)std::max(end - start, 0));
            // Blanks at the break would widen the text, and the line through a completed quest
            // would stick out past its last word.
            while (!line.empty() && isspace((unsigned char)line.back())) {
                line.pop_back();
            }
            if (gTabrixCurrentLine < gTabrixLinesCount) {
                tabrixDrawText(line.c_str(), done ? TABRIX_TEXT_STRUCK : 0,
                    tabrixColor(done ? TABRIX_DIM_GREEN : TABRIX_GREEN));
                tabrixAdvanceLine();
            }
        }
    }

    tabrixDrawBackButton(green);
    tabrixRefreshContent();
}

static void tabrixStatusOpen()
{
    tabrixClearButtons();
    tabrixClearContent();
    gTabrixCurrentLine = 0;
    _holo_flag = false;
    _stat_flag = false;
    _holodisk = -1;
    _view_page = 0;

    // Only tells the location list whether a second column will follow, as its title depends on
    // that. The real count replaces it once the disks are drawn.
    gTabrixWindowHolodisksCount = holodisksOwned().empty() ? 0 : 1;
    tabrixWindowRenderQuestLocationList(-1);
    if (gTabrixQuestLocationsCount == 0) {
        tabrixDrawText(tabrixMessage(203), 0, tabrixColor(TABRIX_GREEN));
    }
    gTabrixWindowHolodisksCount = tabrixWindowRenderHolodiskList(-1);

    tabrixRefreshContent();
    // Both columns share one set of full-width buttons, so the sum is more than enough to cover
    // the longer list. With 3 locations and 2 disks there are 6 buttons, and tabrixStatusListLine
    // ignores lines without an entry.
    tabrixWindowCreateButtons(gTabrixWindowHolodisksCount + gTabrixQuestLocationsCount + 1);
    tabrixRefreshWindow();
}

// Opens the entry on a clicked line. The buttons span both columns, so the mouse position decides:
// up to 428 means a quest location, from 430 a disk. The lists are first redrawn with the entry
// highlighted and held for a moment. Values from TABRIX_PAGE_OPEN up are page actions, not lines,
// and are rejected.
static void tabrixStatusListLine(int line)
{
    if (line < 1 || line >= TABRIX_PAGE_OPEN) {
        return;
    }
    if (gTabrixQuestLocationsCount != 0 && gTabrixMouseX <= 428
        && line <= gTabrixQuestLocationsCount) {
        tabrixPlay("ib1p1xx1");
        tabrixClearContent();
        tabrixWindowRenderQuestLocationList(line);
        tabrixWindowRenderHolodiskList(-1);
        tabrixRefreshContent();
        inputPauseForTocks(200);
        _stat_flag = true;
        tabrixShowQuests(line);
    } else if (gTabrixWindowHolodisksCount != 0 && line <= gTabrixWindowHolodisksCount
        && gTabrixMouseX >= 430) {
        std::vector<int> owned = holodisksOwned();
        if (line > (int)owned.size()) {
            return;
        }
        tabrixPlay("ib1p1xx1");
        _holodisk = owned[line - 1];
        tabrixClearContent();
        tabrixWindowRenderHolodiskList(line);
        tabrixWindowRenderQuestLocationList(-1);
        tabrixRefreshContent();
        inputPauseForTocks(200);
        tabrixClearButtons();
        tabrixRenderHolodiskText();
        tabrixCreateBackButton();
        _holo_flag = true;
    }
}

// Turns a page or leaves the disk. One button covers both labels, so the mouse decides: up to 395
// goes back, from 460 on goes forward, and the gap between does nothing. Going back from the first
// page or clicking forward on the last one returns to the lists, but the page-down key does
// nothing on the last page.
static void tabrixHolodiskAction(int argument)
{
    bool back = argument == TABRIX_PAGE_BACK;
    if (back && gTabrixMouseX > 395 && gTabrixMouseX < 460) {
        return;
    }
    if (argument == TABRIX_PAGE_DOWN && _view_page >= gTabrixHolodiskLastPage) {
        return;
    }
    tabrixPlay("ib1p1xx1");
    tabrixRestore(TABRIX_CONTENT_X, 436, TABRIX_COLUMN_WIDTH, 20);
    tabrixDrawHolodiskLabels();
    tabrixRefreshContent();
    inputPauseForTocks(200);

    bool previous = argument == TABRIX_PAGE_UP || (back && gTabrixMouseX <= 395);
    if (previous) {
        if (_view_page == 0) {
            tabrixStatusOpen();
            return;
        }
        _view_page--;
    } else {
        if (_view_page >= gTabrixHolodiskLastPage) {
            tabrixStatusOpen();
            return;
        }
        _view_page++;
    }
    tabrixRenderHolodiskText();
}

// Routes the argument by what the page is showing: page turning while a disk is open, only the
// back action while quests are open, and line clicks on the lists. Opening the page resets all of
// this whatever was shown before.
static void tabrixWindowHandleStatus(int argument)
{
    if (argument == TABRIX_PAGE_OPEN) {
        tabrixStatusOpen();
    } else if (_holo_flag) {
        if (argument == TABRIX_PAGE_BACK || argument == TABRIX_PAGE_DOWN
            || argument == TABRIX_PAGE_UP) {
            tabrixHolodiskAction(argument);
        }
    } else if (_stat_flag) {
        if (argument == TABRIX_PAGE_BACK) {
            tabrixPlay("ib1p1xx1");
            tabrixDrawBackButton(tabrixColor(TABRIX_HIGHLIGHT));
            tabrixRefreshContent();
            inputPauseForTocks(200);
            tabrixStatusOpen();
        }
    } else {
        tabrixStatusListLine(argument);
    }
}

// ---- Automaps page ----

static bool automapHasData(const AutomapHeader *header, int map)
{
    // The range is tested before the table is indexed. An offset above 0 counts as a stored
    // automap for that elevation, and one elevation is enough.
    if (map < 0 || map >= AUTOMAP_MAP_COUNT) {
        return false;
    }
    for (int elevation = 0; elevation < AUTOMAP_ELEVATION_COUNT; elevation++) {
        if (header->offsets[map][elevation] > 0) {
            return true;
        }
    }
    return false;
}

static void tabrixDrawAutomapList(int selected)
{
    for (int index = 0; index < (int)_sortlist.size(); index++) {
        tabrixDrawListEntry(_sortlist[index].name, TABRIX_LIST_X, index + 1 == selected);
    }
}

// Rebuilds _sortlist with one entry per area and returns the number of entries, or -1 without a
// header. The first map with data stands for its area, and later maps that _is_map_idx_same
// matches to it are left out. An empty list returns 0 before anything is drawn.
static int _PrintAMList(int selected)
{
    AutomapHeader *header;
    if (automapGetHeader(&header) == -1) {
        return -1;
    }
    _sortlist.clear();
    // Maps from 160 on have no automap: the header holds only 160.
    int maps = std::min(wmMapMaxCount(), AUTOMAP_MAP_COUNT);
    for (int map = 0; map < maps; map++) {
        if (!automapHasData(header, map) || _automapDisplayMap(map) != 0) {
            continue;
        }
        bool known = std::any_of(_sortlist.begin(), _sortlist.end(),
            [&](const AutomapListEntry &entry) { return _is_map_idx_same(map, entry.first); });
        if (!known) {
            _sortlist.push_back({ mapGetCityName(map), (short)map, 0 });
        }
    }
    if (_sortlist.empty()) {
        return 0;
    }
    // Byte-wise, as strcmp compares.
    std::sort(_sortlist.begin(), _sortlist.end(),
        [](const AutomapListEntry &a, const AutomapListEntry &b) {
            return strcmp(a.name, b.name) < 0;
        });

    tabrixClearContent();
    gTabrixCurrentLine = 0;
    tabrixDrawText(tabrixMessage(205), TABRIX_TEXT_UNDERLINED | TABRIX_TEXT_CENTERED,
        tabrixColor(TABRIX_GREEN));
    gTabrixCurrentLine = 2;
    tabrixDrawAutomapList(selected);
    return (int)_sortlist.size();
}

static void tabrixAddElevations(const AutomapHeader *header, int map)
{
    for (int elevation = 0; elevation < AUTOMAP_ELEVATION_COUNT; elevation++) {
        if (header->offsets[map][elevation] > 0) {
            const char *name = mapGetName(map, elevation);
            _sortlist.push_back({ name != nullptr ? name : "", (short)elevation, (short)map });
        }
    }
}

// Rebuilds _sortlist with an entry for each stored elevation of the chosen area, the map
// _amcty_indx first and the others by map number. It is not sorted by name, and repeated calls
// give the same order, so a clicked number still means the same entry after the redraw.
static int _PrintAMelevList(int selected)
{
    AutomapHeader *header;
    if (automapGetHeader(&header) == -1) {
        return -1;
    }
    _sortlist.clear();
    if (_amcty_indx >= 0 && _amcty_indx < AUTOMAP_MAP_COUNT) {
        tabrixAddElevations(header, _amcty_indx);
    }
    int maps = std::min(wmMapMaxCount(), AUTOMAP_MAP_COUNT);
    for (int map = 0; map < maps; map++) {
        if (map != _amcty_indx && _get_map_idx_same(_amcty_indx, map) != -1) {
            tabrixAddElevations(header, map);
        }
    }

    int green = tabrixColor(TABRIX_GREEN);
    tabrixClearContent();
    gTabrixCurrentLine = 0;
    tabrixDrawText(tabrixMessage(205), TABRIX_TEXT_UNDERLINED | TABRIX_TEXT_CENTERED, green);
    gTabrixCurrentLine = 2;
    tabrixDrawText(_map_get_description_idx_(_amcty_indx), TABRIX_TEXT_CENTERED, green);
    if (gTabrixLinesCount > 3) {
        gTabrixCurrentLine = 4;
    }
    tabrixDrawAutomapList(selected);
    tabrixRestore(TABRIX_CONTENT_X, 436, TABRIX_COLUMN_WIDTH, 20);
    gTabrixCurrentLine = gTabrixLinesCount;
    tabrixDrawText(tabrixMessage(201), TABRIX_TEXT_CENTERED, green);
    return (int)_sortlist.size();
}

static void tabrixDrawAutomapEntry(int entry)
{
    if (entry >= 1 && entry <= (int)_sortlist.size()) {
        automapRenderInTabrixWindow(
            gTabrixKit.window, _sortlist[entry - 1].second, _sortlist[entry - 1].first);
    }
}

static void tabrixAutomapsOpen()
{
    tabrixClearButtons();
    tabrixClearContent();
    gTabrixCurrentLine = 0;
    // Drawn here as well as in _PrintAMList, because that returns without drawing when no area has
    // an automap or the header cannot be read.
    tabrixDrawText(tabrixMessage(205), TABRIX_TEXT_UNDERLINED | TABRIX_TEXT_CENTERED,
        tabrixColor(TABRIX_GREEN));
    _actcnt = std::max(_PrintAMList(-1), 0);
    tabrixWindowCreateButtons(_actcnt);
    tabrixRefreshContent();
    _amlst_mode = 0;
}

static void tabrixWindowHandleAutomaps(int argument)
{
    if (argument == TABRIX_PAGE_OPEN) {
        tabrixAutomapsOpen();
        return;
    }
    if (_amlst_mode == 0) {
        if (argument < 1 || argument > _actcnt) {
            return;
        }
        tabrixPlay("ib1p1xx1");
        tabrixClearButtons();
        _PrintAMList(argument);
        tabrixRefreshContent();
        // Must be read before _PrintAMelevList runs, since that empties _sortlist and fills it
        // with entries whose first field is an elevation instead of a map.
        _amcty_indx = _sortlist[argument - 1].first;
        _actcnt = std::max(_PrintAMelevList(1), 0);
        // Line 0 is the title (-1), line 2 the area (0), map entry k on line 2k + 2 (k).
        tabrixCreateLineButtons(0, _actcnt + 2, [](int index) { return 2 * index; });
        tabrixCreateBackButton();
        tabrixDrawAutomapEntry(1);
        tabrixRefreshContent();
        _amlst_mode = 1;
        return;
    }
    // The title button sends -1 and acts like the back button. The button on the area name sends
    // 0, which no branch accepts.
    if (argument == TABRIX_PAGE_BACK || argument == -1) {
        tabrixAutomapsOpen();
        tabrixPlay("ib1p1xx1");
    } else if (argument >= 1 && argument <= _actcnt) {
        tabrixPlay("ib1p1xx1");
        _PrintAMelevList(argument);
        tabrixDrawAutomapEntry(argument);
        tabrixRefreshContent();
    }
}

// ---- Video archive page ----

static constexpr int TABRIX_FIRST_ARCHIVE_MOVIE = 2;
// Both ends belong to the range, and a movie's title is message 500 plus its number, so the titles
// run from 502 to 515.
static constexpr int TABRIX_LAST_ARCHIVE_MOVIE = 15;

// Lists the movies already seen and returns how many there are. Unseen ones take up no line: with
// movies 3 and 7 seen, entry 2 is movie 7 and shows message 507.
static int tabrixRenderVideoArchive(int selected)
{
    tabrixClearContent();
    gTabrixCurrentLine = 0;
    tabrixDrawText(tabrixMessage(206), TABRIX_TEXT_UNDERLINED | TABRIX_TEXT_CENTERED,
        tabrixColor(TABRIX_GREEN));
    gTabrixCurrentLine = 2;
    int count = 0;
    for (int movie = TABRIX_FIRST_ARCHIVE_MOVIE; movie <= TABRIX_LAST_ARCHIVE_MOVIE; movie++) {
        if (gameMovieIsSeen(movie)) {
            count++;
            tabrixDrawListEntry(tabrixMessage(500 + movie), TABRIX_LIST_X, count == selected);
        }
    }
    tabrixRefreshContent();
    return count;
}

static void tabrixHandleVideoArchive(int argument)
{
    if (argument == TABRIX_PAGE_OPEN) {
        tabrixClearButtons();
        _view_page = tabrixRenderVideoArchive(-1);
        tabrixWindowCreateButtons(_view_page);
        return;
    }
    if (argument < 1 || argument > _view_page) {
        return;
    }
    tabrixPlay("ib1p1xx1");
    tabrixRenderVideoArchive(argument);
    int count = 0;
    for (int movie = TABRIX_FIRST_ARCHIVE_MOVIE; movie <= TABRIX_LAST_ARCHIVE_MOVIE; movie++) {
        // The count goes up only for seen movies, because the second test runs only when the first
        // holds. This repeats the order of the drawn list, so the argument finds the movie behind
        // the clicked entry.
        if (gameMovieIsSeen(movie) && ++count == argument) {
            if (gTabrixMoviePlayProc != nullptr) {
                gTabrixMoviePlayProc(movie, TABRIX_MOVIE_FLAGS);
            } else {
                gameMoviePlay(movie, TABRIX_MOVIE_FLAGS);
            }
            break;
        }
    }
    // The screen's own font is selected again before the redraw, and the idle time restarts.
    // Without that, a movie longer than two minutes would count as idleness and bring up the
    // screensaver at once.
    fontSetCurrent(TABRIX_FONT);
    gTabrixLastEventTimestamp = getTicks();
    tabrixRenderVideoArchive(-1);
}

// ---- Alarm clock and rest ----

static void tabrixWindowRenderRestOptions(int selected)
{
    tabrixClearContent();
    gTabrixCurrentLine = 0;
    tabrixDrawText(tabrixMessage(300), TABRIX_TEXT_UNDERLINED | TABRIX_TEXT_CENTERED,
        tabrixColor(TABRIX_GREEN));
    if (gTabrixLinesCount > 4) {
        gTabrixCurrentLine = 5;
    }
    tabrixDrawHitPoints();
    for (int option = 1; option <= gTabrixRestOptionsCount; option++) {
        tabrixDrawListEntry(tabrixMessage(301 + option), TABRIX_LIST_X, option == selected);
    }
    tabrixRefreshContent();
}

// Counts minutes towards a healing of the party every 180 minutes. The count returns to 0 and the
// surplus is not carried over: 170 + 30 heals once and leaves 0.
static void tabrixAddRestTime(int minutes)
{
    _rest_time += minutes;
    if (_rest_time > 179) {
        debugPrint("\n health added!\n");
        _rest_time = 0;
        _partyMemberRestingHeal(3);
    }
}

static void tabrixRedrawTime(bool withHitPoints)
{
    tabrixDrawClock();
    tabrixDrawDate();
    if (withHitPoints) {
        tabrixDrawHitPoints();
    }
    tabrixRefreshWindow();
}

// Lets the rest of a step's 50 ms pass.
static void tabrixEndStep(unsigned int start)
{
    unsigned int elapsed = getTicksSince(start);
    if (elapsed < TABRIX_STEP_MS) {
        inputBlockForTocks(TABRIX_STEP_MS - elapsed);
    }
    renderPresent();
    sharedFpsLimiter.throttle();
}

enum TabrixEventResult {
    TABRIX_EVENTS_NONE,
    TABRIX_EVENTS_BAIL,  // an event asked to leave: the clock stays just after it
    TABRIX_EVENTS_QUIT,  // a quit request is pending
};

// The clock ticks after start; a rest past the game's end goes on like the ticker's steps, but
// stops at the clock's last tick instead of wrapping round to its start.
static unsigned int tabrixClockAfter(unsigned int start, long long ticks)
{
    return (unsigned int)std::min((long long)start + ticks, (long long)UINT_MAX);
}

static TabrixEventResult tabrixRunDueEvents(unsigned int target)
{
    if (!queueHasEventDueBy(target)) {
        return TABRIX_EVENTS_NONE;
    }
    // The clock is put one tick past the earliest event so that the event is due when the queue
    // runs. When nothing asks to leave, the caller then moves the clock on to its own target.
    gameTimeSetTime(tabrixClockAfter(queueGetNextEventTime(), 1));
    if (queueProcessEvents() != 0) {
        debugPrint("TABRIX: Returning from Queue trigger...\n");
        _proc_bail_flag = true;
        return TABRIX_EVENTS_BAIL;
    }
    return _game_user_wants_to_quit != 0 ? TABRIX_EVENTS_QUIT : TABRIX_EVENTS_NONE;
}

// The two phases of a rest by time; true when cut short.
static bool tabrixRestByTime(int hours, int minutes)
{
    gameMouseSetCursor(GAME_MOUSE_CURSOR_WAIT_WATCH);
    // The total divides the duration below, so a rest of no length has to return before that.
    int total = 60 * hours + minutes;
    if (total <= 0) {
        return false;
    }
    // Length of the animation in seconds: a quarter second plus 3.5 seconds for a full day. At 20
    // steps of 50 ms a second, 24 hours take 3.75 seconds or 75 steps, and 10 minutes take 5. The
    // time is shared between the minutes and the hours in proportion.
    double duration = 0.25 + 3.5 * total / 1440.0;
    double minutesShare = duration * minutes / total;
    double hoursShare = duration - minutesShare;
    bool cut = false;

    if (minutes > 0) {
        unsigned int start = gameTimeGetTime();
        double frames = 20.0 * minutesShare;
        // The fraction is cut off for the loop, but the targets divide by the uncut value. The
        // loop therefore ends a little short of the goal, and the exact end is set after it.
        int steps = (int)frames;
        for (int step = 0; step < steps; step++) {
            unsigned int stepStart = getTicks();
            // A minute is 600 ticks and an hour 36000. Each target is worked out from the start,
            // so rounding does not add up: for 10 minutes step 0 stays at the start and step 1 is
            // 1093 ticks later.
            unsigned int target =
                tabrixClockAfter(start, (long long)(step / frames * minutes * 600));
            TabrixEventResult events = tabrixRunDueEvents(target);
            if (events == TABRIX_EVENTS_BAIL) {
                cut = true;
                break;
            }
            // A quit request still lets this step move the clock and redraw before the rest ends,
            // while a bail leaves at once and keeps the time of the event.
            bool stop = events == TABRIX_EVENTS_QUIT;
            gameTimeSetTime(target);
            int key = inputGetInput();
            if (key == KEY_ESCAPE || _game_user_wants_to_quit != 0) {
                stop = true;
            }
            tabrixDrawClock();
            tabrixDrawDate();
            tabrixRefreshWindow();
            tabrixEndStep(stepStart);
            if (stop) {
                cut = true;
                break;
            }
        }
        // Only a completed rest jumps to its exact end and counts its minutes towards healing. A
        // cut one keeps the time reached.
        if (!cut) {
            gameTimeSetTime(tabrixClockAfter(start, 600LL * minutes));
            tabrixAddRestTime(minutes);
        }
        tabrixRedrawTime(true);
    }

    if (hours > 0 && !cut) {
        // Read again, because the minutes phase has already moved the clock.
        unsigned int start = gameTimeGetTime();
        double frames = 20.0 * hoursShare;
        int steps = (int)frames;
        for (int step = 0; step < steps; step++) {
            unsigned int stepStart = getTicks();
            // Input is read before the clock moves here, so Escape ends the rest without spending
            // another step of game time.
            int key = inputGetInput();
            if (key == KEY_ESCAPE || _game_user_wants_to_quit != 0) {
                renderPresent();
                cut = true;
                break;
            }
            unsigned int target =
                tabrixClockAfter(start, (long long)(step / frames * hours * 36000));
            TabrixEventResult events = tabrixRunDueEvents(target);
            if (events == TABRIX_EVENTS_BAIL) {
                cut = true;
                break;
            }
            gameTimeSetTime(target);
            // Each step counts its share of the minutes, rounded down. A full day has 75 steps of
            // 19 minutes, so the party is healed on every tenth step, when the count reaches 190.
            tabrixAddRestTime((int)(60 * hours / frames));
            tabrixRedrawTime(true);
            tabrixEndStep(stepStart);
            if (events == TABRIX_EVENTS_QUIT) {
                cut = true;
                break;
            }
        }
        if (!cut) {
            gameTimeSetTime(tabrixClockAfter(start, 36000LL * hours));
        }
        tabrixRedrawTime(true);
    }
    return cut;
}

// Reads gDude without a test, so callers have to make sure it is not null, as tabrixRest does.
static int tabrixHitPointsMissing()
{
    return critterGetStat(gDude, STAT_MAXIMUM_HIT_POINTS) - critterGetHitPoints(gDude);
}

// Rests for a given time when kind is 0, or until the player or the party is healed, in which case
// hours and minutes are ignored. It returns true when the rest was cut short, and false also for
// an unknown kind or when there is nothing to heal.
bool tabrixRest(int hours, int minutes, int kind)
{
    bool cut = false;
    if (kind == 0) {
        cut = tabrixRestByTime(hours, minutes);
    } else if (kind == TABRIX_REST_UNTIL_PLAYER_HEALED || kind == TABRIX_REST_UNTIL_PARTY_HEALED) {
        if (gDude == nullptr) {
            return false;
        }
        gameMouseSetCursor(GAME_MOUSE_CURSOR_WAIT_WATCH);
        bool party = kind == TABRIX_REST_UNTIL_PARTY_HEALED;
        if (tabrixHitPointsMissing() == 0 && (!party || !partyIsAnyoneCanBeHealedByRest())) {
            gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW);
            return false;
        }
        // Kept at 1 or more because it divides the lost hit points below.
        int rate = std::max(critterGetStat(gDude, STAT_HEALING_RATE), 1);
        // Estimates three hours for each portion of rate hit points. With 25 points lost and a
        // rate of 2 that is 37 hours, rested as 24 and then 13.
        int hoursLeft = (int)((double)tabrixHitPointsMissing() / rate * 3);
        while (hoursLeft > 0) {
            if (hoursLeft > 24) {
                cut = tabrixRestByTime(24, 0);
                hoursLeft -= 24;
                if (cut) {
                    break;
                }
            } else {
                cut = tabrixRestByTime(hoursLeft, 0);
                break;
            }
        }
        // Goes on in rests of three hours until nothing is left to heal. The wounds are measured
        // before each rest, so at least one such rest follows the estimate, and the loop ends
        // after a rest that began with none.
        while (!cut) {
            int missing = tabrixHitPointsMissing();
            if (party) {
                missing = std::max(missing, partyGetMaxWoundToHealByRest());
            }
            cut = tabrixRestByTime(3, 0);
            if (missing <= 0) {
                break;
            }
        }
    } else {
        return false;
    }

    // Runs the queue once more if the clock has already passed the next event, so that leaving the
    // rest does not keep an overdue event waiting. A nonzero result closes the screen, as it does
    // within the steps.
    unsigned int next = queueGetNextEventTime();
    if (next != 0 && gameTimeGetTime() > next && queueProcessEvents() != 0) {
        debugPrint("TABRIX: Returning from Queue trigger...\n");
        _proc_bail_flag = true;
        cut = true;
    }
    tabrixDrawClock();
    tabrixDrawDate();
    tabrixRefreshWindow();
    gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW);
    return cut;
}

// Hours and minutes until the clock next reads hour:00; a full day at hour:00 sharp.
static void tabrixRestUntil(int hour, int *hours, int *minutes)
{
    int now = gameTimeGetHour();
    int h = now / 100;
    int m = now % 100;
    // At 08:30, until 12 gives 12 - 1 - 8 = 3 hours and 30 minutes. At 22:15, until 8 gives 8 + 23
    // - 22 = 9 hours and 45 minutes. Midnight is hour 0, so 22:00 gives 0 + 24 - 22 = 2 hours.
    if (m == 0) {
        *hours = h < hour ? hour - h : (h == hour ? 24 : hour + 24 - h);
        *minutes = 0;
    } else {
        *hours = h < hour ? hour - 1 - h : (h == hour ? 23 : hour + 23 - h);
        *minutes = 60 - m;
    }
}

static void tabrixHandleAlarmClock(int argument)
{
    // The permission is asked each time the page opens, before any button or text of the old page
    // is cleared. A refusal can then simply switch back to the previous page, which is still
    // complete on the screen.
    if (argument == TABRIX_PAGE_OPEN) {
        if (!_critter_can_obj_dude_rest()) {
            tabrixPlay("iisxxxx1");
            tabrixShowBox(tabrixMessage(215));
            gTabrixTab = gTabrixPrevTab;
            return;
        }
        tabrixClearButtons();
        tabrixWindowRenderRestOptions(0);
        tabrixCreateLineButtons(
            5, gTabrixRestOptionsCount, [](int index) { return 2 * index - 5; });
        return;
    }
    // The buttons start at index 5, which arrives as argument 4, so option 1 is argument 4 and
    // option 14 is argument 17.
    int option = argument - 3;
    if (argument < 4 || argument > 17 || option > gTabrixRestOptionsCount) {
        return;
    }
    tabrixPlay("ib1p1xx1");
    tabrixWindowRenderRestOptions(option);
    // Target hours of options 9 to 12, the last being midnight. Options 1 and 2 rest 10 and 30
    // minutes, 3 to 8 rest one to six hours, and 13 and 14 rest until healed.
    static const int kHours[4] = { 8, 12, 18, 0 };
    if (option == 1 || option == 2) {
        tabrixRest(0, option == 1 ? 10 : 30, 0);
    } else if (option <= 8) {
        tabrixRest(option - 2, 0, 0);
    } else if (option <= 12) {
        int hours;
        int minutes;
        tabrixRestUntil(kHours[option - 9], &hours, &minutes);
        tabrixRest(hours, minutes, 0);
    } else {
        tabrixRest(
            0, 0, option == 13 ? TABRIX_REST_UNTIL_PLAYER_HEALED : TABRIX_REST_UNTIL_PARTY_HEALED);
    }
    tabrixPlay("ib2lu1x1");
    tabrixWindowRenderRestOptions(0);
}

// ---- The frame ----

static void tabrixUnlockArt()
{
    for (int index = 0; index < TABRIX_FRM_COUNT; index++) {
        if (gTabrixFrmHandles[index] != nullptr) {
            artUnlock(gTabrixFrmHandles[index]);
        }
        gTabrixFrmHandles[index] = nullptr;
        gTabrixFrmData[index] = nullptr;
        gTabrixFrmWidths[index] = 0;
        gTabrixFrmHeights[index] = 0;
    }
}

static void tabrixFreeQuests()
{
    gQuestDescriptions.clear();
    gQuestDescriptions.shrink_to_fit();
    if (gQuestsMessagesLoaded) {
        messageListFree(&gQuestsMessageList);
        gQuestsMessagesLoaded = false;
    }
}

// Undoes whatever the build did; safe at any stage.
static void tabrixWindowFree()
{
    // Cleared first, because the drawing functions take a null buffer as the sign that there is no
    // window to draw into.
    gTabrixWindowBuffer = nullptr;
    gTabrixWindowButtonCount = 0;
    _hot_back_line = false;
    _button = -1;
    gHolodiskDescriptions.clear();
    gHolodiskDescriptions.shrink_to_fit();
    // Read before screenKitLeave gets the kit. The indicator bar comes back only if the screen had
    // been entered, and the art is unlocked after the kit is left because the frame buttons were
    // created with pointers into it.
    bool entered = gTabrixKit.entered;
    screenKitLeave(&gTabrixKit);
    tabrixUnlockArt();
    if (entered) {
        indicatorBarShow();
    }
    tabrixFreeQuests();
}

// Stops at the first picture that cannot be loaded and leaves the earlier ones locked; the
// caller's failure path unlocks them.
static bool tabrixLockArt()
{
    for (int index = 0; index < TABRIX_FRM_COUNT; index++) {
        int fid = buildFid(OBJ_TYPE_INTERFACE, gTabrixFrmIds[index], 0, 0, 0);
        gTabrixFrmData[index] = artLockFrameDataReturningSize(
            fid, &gTabrixFrmHandles[index], &gTabrixFrmWidths[index], &gTabrixFrmHeights[index]);
        if (gTabrixFrmData[index] == nullptr) {
            return false;
        }
    }
    // The background is the source of every clearing: it must cover the window.
    return gTabrixFrmWidths[TABRIX_FRM_BACKGROUND] >= TABRIX_WINDOW_WIDTH
        && gTabrixFrmHeights[TABRIX_FRM_BACKGROUND] >= TABRIX_WINDOW_HEIGHT;
}

// Creates the clock button and the column of four page buttons, which share one pair of pictures.
// They last as long as the window, unlike the line buttons, and their codes are handled in
// tabrixOpen.
static void tabrixCreateFrameButtons()
{
    int button = buttonCreate(gTabrixKit.window, 124, 13, gTabrixFrmWidths[TABRIX_FRM_ALARM_UP],
        gTabrixFrmHeights[TABRIX_FRM_ALARM_UP], -1, -1, -1, TABRIX_CLOCK_CODE,
        gTabrixFrmData[TABRIX_FRM_ALARM_UP], gTabrixFrmData[TABRIX_FRM_ALARM_DOWN], nullptr,
        BUTTON_TRANSPARENT);
    if (button != -1) {
        buttonSetCallbacks(button, _gsound_med_butt_press, _gsound_med_butt_release);
    }
    static const int kPageButtons[4][2] = { { TABRIX_STATUS_CODE, 341 },
        { TABRIX_AUTOMAPS_CODE, 395 }, { TABRIX_ARCHIVE_CODE, 422 }, { TABRIX_CLOSE_CODE, 449 } };
    for (const auto &[code, y] : kPageButtons) {
        button = buttonCreate(gTabrixKit.window, 53, y, gTabrixFrmWidths[TABRIX_FRM_BUTTON_UP],
            gTabrixFrmHeights[TABRIX_FRM_BUTTON_UP], -1, -1, -1, code,
            gTabrixFrmData[TABRIX_FRM_BUTTON_UP], gTabrixFrmData[TABRIX_FRM_BUTTON_DOWN], nullptr,
            BUTTON_TRANSPARENT);
        if (button != -1) {
            buttonSetCallbacks(button, _gsound_red_butt_press, _gsound_red_butt_release);
        }
    }
}

static void tabrixDrawGreeting()
{
    int width = gTabrixFrmWidths[TABRIX_FRM_GREETING];
    int height = gTabrixFrmHeights[TABRIX_FRM_GREETING];
    // The picture must lie inside the window.
    if (323 + width <= TABRIX_WINDOW_WIDTH && 156 + height <= TABRIX_WINDOW_HEIGHT) {
        blitBufferToBufferTrans(gTabrixFrmData[TABRIX_FRM_GREETING], width, height, width,
            gTabrixWindowBuffer + 156 * TABRIX_WINDOW_WIDTH + 323, TABRIX_WINDOW_WIDTH);
    }
    int month;
    int day;
    gameTimeGetDate(&month, &day, nullptr);
    for (const HolidayDescription &holiday : gHolidayDescriptions) {
        if (holiday.month == month && holiday.day == day) {
            const char *text = tabrixMessage(holiday.message);
            // Centres the text under the picture, whose middle is taken from 329: with a picture
            // 200 wide and a text 80 wide, x is 329 + 100 - 40 = 389.
            int x = 329 + width / 2 - fontGetStringWidth(text) / 2;
            tabrixDrawAt(text, x, 174 + height, TABRIX_COLUMN_WIDTH, tabrixColor(TABRIX_GREEN));
            break;
        }
    }
    tabrixRefreshWindow();
}

// Common way out of a failed build: logs the message if there is one, undoes the steps already
// taken and gives -1 for the caller to return.
static int tabrixBuildFailed(const char *message)
{
    if (message != nullptr) {
        debugPrint("%s", message);
    }
    tabrixWindowFree();
    return -1;
}

// A message file of the message folder; loaded tells the undo that the list needs freeing.
static bool tabrixLoadMessages(MessageList *list, bool *loaded, const char *name)
{
    char path[260];
    snprintf(path, sizeof(path), "%s%s", gMessagePathPrefix, name);
    if (!messageListInit(list)) {
        return false;
    }
    *loaded = true;
    return messageListLoad(list, path);
}

// Builds the screen and returns the intent to go on with, or -1 after undoing a failed build. An
// intent of 1 asks for the clock page straight away.
static int tabrixWindowInit(int intent)
{
    screenKitEnter(&gTabrixKit, GAME_MODE_TABRIX, SCREEN_KIT_COVERS_MAP | SCREEN_KIT_OWN_PALETTE);
    indicatorBarHide();

    gTabrixRestOptionsCount =
        _getPartyMemberCount() > 1 && partyIsAnyoneCanBeHealedByRest() ? 14 : 13;

    fontSetCurrent(TABRIX_FONT);
    _proc_bail_flag = false;
    _rest_time = 0;
    gTabrixCurrentLine = 0;
    gTabrixWindowButtonStart = 0;
    gTabrixWindowButtonCount = 0;
    _hot_back_line = false;
    gTabrixPageOpened = false;
    // At least 1, because it divides the content height next. With 10-pixel lines, an area 410
    // high would hold 41 lines, so the last index would be 40.
    gTabrixLineHeight = std::max(fontGetLineHeight(), 1);
    gTabrixLinesCount = std::max(TABRIX_CONTENT_HEIGHT / gTabrixLineHeight - 1, 0);

    if (holodisksRead("data\\holodisk.txt", gHolodiskDescriptions) != 0) {
        return tabrixBuildFailed("\n** Error loading holodisk descriptions! **\n");
    }
    if (!screenKitLoadMessages(&gTabrixKit, "tabrix.msg")) {
        return tabrixBuildFailed(nullptr);
    }
    if (!tabrixLockArt()) {
        return tabrixBuildFailed("\n** Error loading tabrix graphics! **\n");
    }

    if (screenKitCreateWindow(&gTabrixKit, (screenGetWidth() - TABRIX_WINDOW_WIDTH) / 2,
            (screenGetHeight() - TABRIX_WINDOW_HEIGHT) / 2, TABRIX_WINDOW_WIDTH,
            TABRIX_WINDOW_HEIGHT, _colorTable[0], WINDOW_MODAL)
        == -1) {
        return tabrixBuildFailed("\n** Error opening tabrix window! **\n");
    }
    gTabrixWindowBuffer = windowGetBuffer(gTabrixKit.window);
    tabrixRestore(0, 0, TABRIX_WINDOW_WIDTH, TABRIX_WINDOW_HEIGHT);
    tabrixDrawClock();
    tabrixDrawDate();
    tabrixCreateFrameButtons();

    bool canRest = _critter_can_obj_dude_rest();
    // The greeting is left out only when the clock page is about to cover it. If resting is not
    // possible, the player is told so and the intent becomes 0, which keeps the main loop from
    // opening that page.
    if (intent != 1 || !canRest) {
        tabrixDrawGreeting();
        if (intent == 1) {
            tabrixPlay("iisxxxx1");
            tabrixShowBox(tabrixMessage(215));
            intent = 0;
        }
    }

    tabrixFreeQuests();
    if (!tabrixLoadMessages(&gQuestsMessageList, &gQuestsMessagesLoaded, "quests.msg")) {
        return tabrixBuildFailed("\n** Error loading quests.msg! **\n");
    }
    if (questsRead("data\\quests.txt", gQuestDescriptions) != 0) {
        return tabrixBuildFailed("\n** Error loading quest descriptions! **\n");
    }

    tabrixPlay("tbxon");
    tabrixRefreshWindow();
    return intent;
}

static void tabrixClose()
{
    if (settings.debug.show_script_messages) {
        debugPrint("\nScript <Map Update>");
    }
    // Lets the map scripts catch up with changes made while the screen was open, such as time
    // spent resting, before the window goes. The hit points and armour class on the interface are
    // redrawn last.
    scriptsExecMapUpdateProc();
    tabrixWindowFree();
    interfaceRenderHitPoints(false);
    interfaceRenderArmorClass(false);
}

// Sprites drift down and left over the content area until a key or the mouse moves.
static void tabrixRenderScreensaver()
{
    // Speed is added to progress on every frame and the sprite moves once progress reaches 1, so
    // slow sprites stand still for several frames. An inactive slot is free for a new sprite.
    struct Sprite {
        int x;
        int y;
        double speed;
        double progress;
        bool active;
    };

    int referenceX;
    int referenceY;
    mouseGetPositionInWindow(gTabrixKit.window, &referenceX, &referenceY);
    Sprite sprites[TABRIX_SCREENSAVER_SLOTS] = {};

    size_t blockSize = (size_t)TABRIX_CONTENT_WIDTH * TABRIX_CONTENT_HEIGHT;
    unsigned char *saved = (unsigned char *)(gTabrixScreensaverAllocProc != nullptr
            ? gTabrixScreensaverAllocProc(blockSize)
            : internal_malloc(blockSize));
    // Without memory for the copy the content could not be put back, so nothing is shown. This
    // return comes before the mouse is disabled, so there is nothing to undo, and tabrixOpen
    // starts a new idle period.
    if (saved == nullptr) {
        return;
    }
    _gmouse_disable(0);
    blitBufferToBuffer(
        gTabrixWindowBuffer + TABRIX_CONTENT_Y * TABRIX_WINDOW_WIDTH + TABRIX_CONTENT_X,
        TABRIX_CONTENT_WIDTH, TABRIX_CONTENT_HEIGHT, TABRIX_WINDOW_WIDTH, saved,
        TABRIX_CONTENT_WIDTH);
    tabrixClearContent();

    const unsigned char *sprite = gTabrixFrmData[TABRIX_FRM_SCREENSAVER];
    int width = gTabrixFrmWidths[TABRIX_FRM_SCREENSAVER];
    int height = gTabrixFrmHeights[TABRIX_FRM_SCREENSAVER];
    int countdown = 50;
    for (;;) {
        sharedFpsLimiter.mark();
        unsigned int frameStart = getTicks();
        int key = inputGetInput();
        int mouseX;
        int mouseY;
        mouseGetPositionInWindow(gTabrixKit.window, &mouseX, &mouseY);
        if (key != -1 || mouseX != referenceX || mouseY != referenceY) {
            break;
        }

        // Holds for about 9 frames in 100. A new sprite takes the first free slot, and when all 16
        // are in use none is started.
        if (randomBetween(0, 32767) < 3047.3311) {
            for (Sprite &slot : sprites) {
                if (slot.active) {
                    continue;
                }
                // Treats the right and top edges as one line of entry points. For a sprite 40 by
                // 40 the span is 736: position 300 enters at the right edge at y 348, and position
                // 500 enters above the top at x 254 + 10 + 100 = 364.
                int span = 756 - width / 4 - height / 4;
                int position = (int)(randomBetween(0, 32767) / 32767.0 * span);
                if (position <= 410 - height / 4) {
                    slot.x = 602;
                    slot.y = 48 + position;
                } else {
                    slot.x = 254 + width / 4 + (position - (410 - height / 4));
                    slot.y = 48 - height;
                }
                // Gives between 0.15 and 2.9 pixels a frame.
                slot.speed = randomBetween(0, 32767) * 0.00008392590105899228 + 0.15;
                slot.progress = 0;
                slot.active = true;
                break;
            }
        }

        // For the first 50 frames sprites start and move but are not drawn, and those frames skip
        // the 50 ms wait. When drawing begins, some are usually already on their way across.
        if (countdown == 0) {
            tabrixClearContent();
        }
        for (Sprite &slot : sprites) {
            if (!slot.active) {
                continue;
            }
            int srcX = 0;
            int destX = slot.x;
            int visibleWidth;
            // Sprites are cut to x 254 to 603. One at x 244 with a width of 40 loses its first 10
            // columns and shows 30 from x 254. A sprite wholly past either side gives up its slot.
            if (slot.x > 253) {
                visibleWidth = std::min(width, 604 - slot.x);
                if (604 - slot.x <= 0) {
                    slot.active = false;
                }
            } else {
                srcX = 254 - slot.x;
                destX = 254;
                visibleWidth = width - srcX;
                if (srcX >= width) {
                    slot.active = false;
                }
            }
            int srcY = 0;
            int destY = slot.y;
            int visibleHeight;
            // The same for y 46 to 451. A sprite entering from the top starts at 48 minus its
            // height, so its lowest 2 rows are visible on its first frame.
            if (slot.y > 45) {
                visibleHeight = std::min(height, 452 - slot.y);
                if (452 - slot.y <= 0) {
                    slot.active = false;
                }
            } else if (slot.y + height > 45) {
                srcY = 46 - slot.y;
                destY = 46;
                visibleHeight = height - srcY;
            } else {
                visibleHeight = 0;
                slot.active = false;
            }
            if (countdown == 0 && slot.active && visibleWidth > 0 && visibleHeight > 0) {
                blitBufferToBufferTrans(sprite + srcY * width + srcX, visibleWidth, visibleHeight,
                    width, gTabrixWindowBuffer + destY * TABRIX_WINDOW_WIDTH + destX,
                    TABRIX_WINDOW_WIDTH);
            }
            slot.progress += slot.speed;
            // With a speed of 0.4 progress runs 0.4, 0.8, 1.2, so the sprite moves on every third
            // frame. The position is cut to whole pixels: from x 602 and y 48 it goes to 600 and
            // 49.
            if (slot.progress >= 1) {
                slot.x = (int)(slot.x - slot.progress);
                slot.y = (int)(slot.y + slot.progress);
                slot.progress = 0;
            }
        }

        if (countdown > 0) {
            countdown--;
            renderPresent();
        } else {
            tabrixRefreshContent();
            unsigned int elapsed = getTicksSince(frameStart);
            if (elapsed < TABRIX_STEP_MS) {
                inputBlockForTocks(TABRIX_STEP_MS - elapsed);
            }
            renderPresent();
            sharedFpsLimiter.throttle();
        }
    }

    blitBufferToBuffer(saved, TABRIX_CONTENT_WIDTH, TABRIX_CONTENT_HEIGHT, TABRIX_CONTENT_WIDTH,
        gTabrixWindowBuffer + TABRIX_CONTENT_Y * TABRIX_WINDOW_WIDTH + TABRIX_CONTENT_X,
        TABRIX_WINDOW_WIDTH);
    internal_free(saved);
    tabrixRefreshContent();
    _gmouse_enable();
}

// The page numbers are updated before the handler runs, because the clock page may set gTabrixTab
// back to gTabrixPrevTab while it opens.
static void tabrixOpenPage(int page)
{
    gTabrixPrevTab = gTabrixTab;
    gTabrixTab = page;
    gTabrixPageOpened = true;
    _TbxFnctn[page](TABRIX_PAGE_OPEN);
}

// Shows the screen and returns when it is closed. It gives 0 after a normal visit and also when
// the device is not available yet, where only a message box appears; -1 means the window could not
// be built.
int tabrixOpen(int intent)
{
    if (!wmMapTabrixActive()) {
        MessageListItem item;
        tabrixShowBox(getmsg(&gMiscMessageList, &item, 7000));
        return 0;
    }

    intent = tabrixWindowInit(intent);
    if (intent == -1) {
        return -1;
    }

    mouseGetPositionInWindow(gTabrixKit.window, &gTabrixPreviousMouseX, &gTabrixPreviousMouseY);
    gTabrixLastEventTimestamp = getTicks();

    for (;;) {
        sharedFpsLimiter.mark();
        gTabrixLoopFrames++;
        int key = inputGetInput();
        mouseGetPositionInWindow(gTabrixKit.window, &gTabrixMouseX, &gTabrixMouseY);
        // Turns the opening intent into one press of the clock button. Clearing it keeps the page
        // from being opened again on the next frame.
        if (intent == 1) {
            key = TABRIX_CLOCK_CODE;
            intent = 0;
        }

        if (key == -1 && gTabrixMouseX == gTabrixPreviousMouseX
            && gTabrixMouseY == gTabrixPreviousMouseY) {
            if (getTicksSince(gTabrixLastEventTimestamp) > TABRIX_SCREENSAVER_IDLE) {
                tabrixRenderScreensaver();
                // The idle time and the mouse position are taken afresh, so the movement that
                // ended the screensaver is not seen as new input.
                gTabrixLastEventTimestamp = getTicks();
                mouseGetPositionInWindow(
                    gTabrixKit.window, &gTabrixPreviousMouseX, &gTabrixPreviousMouseY);
            }
            if (_game_user_wants_to_quit != 0) {
                break;
            }
        } else {
            gTabrixLastEventTimestamp = getTicks();
            gTabrixPreviousMouseX = gTabrixMouseX;
            gTabrixPreviousMouseY = gTabrixMouseY;
            if (screenKitHandleKey(key, SCREEN_KIT_KEYS_QUIT)) {
                break;
            }
            if (key == KEY_RETURN || key == KEY_ESCAPE || key == TABRIX_CLOSE_CODE || key == 'P'
                || key == 'p' || key == 'Z' || key == 'z' || _game_user_wants_to_quit != 0) {
                break;
            }
            if (screenKitHandleKey(key, SCREEN_KIT_KEYS_SCREENSHOT)) {
                // the picture is taken
            } else if (key >= TABRIX_STATUS_CODE && key <= TABRIX_CLOCK_CODE) {
                // The close code has already left the loop above, so what arrives here opens a
                // page, including the current one, which then starts again from its first view.
                tabrixOpenPage(key - TABRIX_STATUS_CODE);
            } else if (key >= TABRIX_FIRST_LINE_CODE && key < TABRIX_BACK_CODE) {
                // Gives the button index minus 1, the numbering the handlers expect; index 0, used
                // by the automap title, becomes -1.
                _TbxFnctn[gTabrixTab](key - 506);
            } else if (gTabrixPageOpened) {
                // Until a page is opened these would reach a page the screen does not show.
                if (key == TABRIX_BACK_CODE) {
                    _TbxFnctn[gTabrixTab](TABRIX_PAGE_BACK);
                } else if (key == KEY_PAGE_DOWN) {
                    _TbxFnctn[gTabrixTab](TABRIX_PAGE_DOWN);
                } else if (key == KEY_PAGE_UP) {
                    _TbxFnctn[gTabrixTab](TABRIX_PAGE_UP);
                }
            }
        }

        // Tested after the dispatch, so a rest stopped by an event closes the screen in the same
        // pass, before another frame is shown.
        if (_proc_bail_flag) {
            break;
        }
        screenKitEndFrame();
    }

    tabrixClose();
    return 0;
}

void tabrixInit() { }

void tabrixReset() { }

// Writes nothing. The lists are rebuilt on every opening from global variables, the automap header
// and the record of seen movies, so there is no state of its own to keep.
int tabrixSave(XFile *)
{
    return 0;
}

int tabrixLoad(XFile *)
{
    return 0;
}

void tabrixSetMoviePlayProc(TabrixMoviePlayProc *proc)
{
    gTabrixMoviePlayProc = proc;
}

// The block is released with internal_free, so the function must return memory that internal_free
// accepts, or null to make the screensaver give up. Passing null here restores internal_malloc.
void tabrixSetScreensaverAllocProc(TabrixAllocProc *proc)
{
    gTabrixScreensaverAllocProc = proc;
}

int tabrixGetWindow()
{
    return gTabrixKit.window;
}

int tabrixGetPage()
{
    return gTabrixTab;
}

int tabrixGetRestTime()
{
    return _rest_time;
}

// Counts passes of the main loop over all openings and is not reset between them. Frames spent
// inside the screensaver or a rest are not included.
int tabrixGetLoopFrames()
{
    return gTabrixLoopFrames;
}
