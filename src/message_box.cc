#include "message_box.h"

#include "debug.h"

int showDialogBox(const char *title, const char **, int, int, int, int, const char *, int, int)
{
    debugPrint("\nshowDialogBox: %s\n", title != nullptr ? title : "");
    return -1;
}
