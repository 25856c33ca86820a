#pragma once
// Windows, their buffers and the composition of the screen; brings video and input up and down.

static constexpr int WINDOW_MANAGER_TITLE_SIZE = 256;

extern char gProgramWindowTitle[WINDOW_MANAGER_TITLE_SIZE];  // read by the video mode init

struct Rect;

void windowRefreshAll(Rect *rect);  // repaints a screen rectangle from all visible windows
// Composes the windows under the cursor's rectangle into a cursor-sized buffer.
void _win_get_mouse_buf(unsigned char *buffer);
int windowGetRect(int windowId, Rect *rect);  // 0, or -1 for no such window
