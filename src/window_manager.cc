#include "window_manager.h"

// Filled in when the window manager lands.
char gProgramWindowTitle[WINDOW_MANAGER_TITLE_SIZE];

// Filled in when the window manager lands: no windows yet.
void windowRefreshAll(Rect *rect)
{
    (void)rect;
}

void _win_get_mouse_buf(unsigned char *buffer)
{
    (void)buffer;
}

int windowGetRect(int windowId, Rect *rect)
{
    (void)windowId;
    (void)rect;
    return -1;
}
