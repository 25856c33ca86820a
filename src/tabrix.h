#pragma once
// The wrist computer: a modal screen over the map with the game clock and date, the status page
// (quests and holodisks), the automaps and video archive pages and the alarm clock, which rests
// through the event queue. Its quest and holodisk tables ("data\quests.txt",
// "data\holodisk.txt") are read at every opening and freed at its closing.
#include <stddef.h>
#include <vector>

static constexpr int TABRIX_WINDOW_WIDTH = 640;
static constexpr int TABRIX_WINDOW_HEIGHT = 480;
// The content area the pages draw into.
static constexpr int TABRIX_CONTENT_X = 254;
static constexpr int TABRIX_CONTENT_Y = 46;
static constexpr int TABRIX_CONTENT_WIDTH = 374;
static constexpr int TABRIX_CONTENT_HEIGHT = 410;

// Button codes.
static constexpr int TABRIX_STATUS_CODE = 500;  // pages 0 to 4 are 500 to 504
static constexpr int TABRIX_AUTOMAPS_CODE = 501;
static constexpr int TABRIX_ARCHIVE_CODE = 502;
static constexpr int TABRIX_CLOSE_CODE = 503;
static constexpr int TABRIX_CLOCK_CODE = 504;
static constexpr int TABRIX_FIRST_LINE_CODE = 505;  // line button i has 505 + i
static constexpr int TABRIX_BACK_CODE = 528;

// Page handler arguments besides list lines.
static constexpr int TABRIX_PAGE_OPEN = 1024;
static constexpr int TABRIX_PAGE_BACK = 1025;
static constexpr int TABRIX_PAGE_DOWN = 1026;
static constexpr int TABRIX_PAGE_UP = 1027;

// tabrixDrawText flags.
enum TabrixTextFlags {
    TABRIX_TEXT_CENTERED = 0x02,
    TABRIX_TEXT_RIGHT_COLUMN = 0x04,
    TABRIX_TEXT_UNDERLINED = 0x08,
    TABRIX_TEXT_RIGHT_OF_LEFT = 0x10,   // ends at 364
    TABRIX_TEXT_RIGHT_OF_RIGHT = 0x20,  // ends at 522
    TABRIX_TEXT_STRUCK = 0x40,
    TABRIX_TEXT_NO_INDENT = 0x80,
};

// tabrixRest kinds besides a rest by time (0).
static constexpr int TABRIX_REST_UNTIL_PLAYER_HEALED = 12;
static constexpr int TABRIX_REST_UNTIL_PARTY_HEALED = 13;

struct QuestDescription {
    int location;     // message in the map message list
    int description;  // message in quests.msg
    int gvar;
    int displayThreshold;
    int completedThreshold;
};

struct HolodiskDescription {
    int gvar;         // owned while non-zero
    int name;         // message in tabrix.msg
    int description;  // first text message in tabrix.msg
};

// The two tables, read from a file through the file layer: "#" comments, fields split by runs of
// " \t,", short lines skipped; quests end sorted by location in file order. 0, or -1 when the
// file cannot be opened or the table cannot grow (the table is then empty).
int questsRead(const char *path, std::vector<QuestDescription> &quests);
int holodisksRead(const char *path, std::vector<HolodiskDescription> &holodisks);

void tabrixInit();
void tabrixReset();

// Runs the screen: intent 0 opens on the greeting, 1 on the alarm clock where the player may
// rest. 0 when it ran or was refused, -1 when it could not be built (undone).
int tabrixOpen(int intent);

struct XFile;
// Save handler 20; the record is empty.
int tabrixSave(XFile *stream);
int tabrixLoad(XFile *stream);

// For the pages, while the screen is open.
void tabrixDrawText(const char *text, int flags, int colour);
void tabrixWindowCreateButtons(int count);
void tabrixDrawBackButton(int colour);
void tabrixDrawHitPoints();
void tabrixDrawDate();

// Rests by time (kind 0) or until the player (12) or party (13) is healed, moving the clock in
// animated steps and running due events; true when cut short (Esc, a quit request or an event
// asking to leave, which also closes the screen after the page returns). Outside the screen it
// draws nothing.
bool tabrixRest(int hours, int minutes, int kind);

// For tests: replaces the movie player of the video archive; null restores gameMoviePlay.
typedef int(TabrixMoviePlayProc)(int movie, int flags);
void tabrixSetMoviePlayProc(TabrixMoviePlayProc *proc);
// For tests: allocates the screensaver's copy of the page (freed with internal_free); null
// restores internal_malloc.
typedef void *(TabrixAllocProc)(size_t size);
void tabrixSetScreensaverAllocProc(TabrixAllocProc *proc);
// For tests: the open screen's window, -1 when closed; the current page (0 to 4).
int tabrixGetWindow();
int tabrixGetPage();
// For tests: minutes counted towards the next rest healing; frames of the screen's own loop.
int tabrixGetRestTime();
int tabrixGetLoopFrames();
