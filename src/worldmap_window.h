#pragma once
// The world-map window (640 x 480): its art, the drawn world, the tabs, the dial and the date,
// and the modal loop of the world and town map screens.

// The world-map screen's modal loop: 0 when it ended with a map loaded or the game quitting, -1
// when the screen cannot be set up, an entered area has no entrance or the town map failed.
// wmTownMap opens the town map of the current area first.
int wmWorldMap();
int wmTownMap();

// The window (640 x 480, art 136 and the rest): -1 while closed. Drawing does nothing then.
extern int wmBkWin;
extern unsigned char *wmBkWinBuf;
extern bool wmInterfaceWasInitialized;
extern int *wmLabelList;  // the areas with a tab, sorted by file name
extern int wmLabelCount;

int wmInterfaceInit();     // 0, or -1 with everything released
int wmInterfaceRefresh();  // 0, or -1 (the window closed) when a tile's art is missing
void wmRefreshInterfaceOverlay(bool show);
void wmInterfaceRefreshDate(bool show);
void wmInterfaceScrollTabsStart(int delta);  // -27 a page up, 27 down
void wmInterfaceScrollTabsUpdate();          // a frame of a running tab scroll
void wmMouseBkProc();                        // the edge-scrolling ticker
int wmInterfaceExit();
