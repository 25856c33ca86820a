#pragma once
// The game's modal message box.

// showDialogBox flags.
static constexpr int MESSAGE_BOX_LARGE = 0x01;
static constexpr int MESSAGE_BOX_SMALL = 0x02;
static constexpr int MESSAGE_BOX_NORMAL = 0x04;  // text at the left margin
static constexpr int MESSAGE_BOX_NO_VERTICAL_CENTERING = 0x08;
static constexpr int MESSAGE_BOX_YES_NO = 0x10;
static constexpr int MESSAGE_BOX_DONE_HIDDEN = 0x20;  // only the second button

// A modal box at (x, y) of a centred 640x480 area with a title (may be null) and lineCount
// lines, wrapped to the box and cut at its last line. secondLabel adds a second button. 1 done
// or yes (also any input while the game quits), 0 no or cancel, -1 when its art, window or
// "DBOX.MSG" is missing. The caller's font is kept.
int showDialogBox(const char *title, const char **lines, int lineCount, int x, int y,
    int titleColor, const char *secondLabel, int lineColor, int flags);

// Modal pickers over a list of count names (the caller's; null with count 0) at (x, y) of a
// centred 640x480 area, with title (may be null) and "DBOX.MSG"'s done and cancel labels.
// The load picker chooses a name; the save picker also lets a name of up to 8 characters be
// typed, starting from the name proposed in chosen (empty when chosen is empty or starts with
// '.'), and answers without the extension. chosen holds 16 bytes. 0 chosen, 1 cancelled (also
// done with an empty list or field, or the game quitting), -1 when art, window or "DBOX.MSG" is
// missing. flags is not used.
int showLoadFileDialog(char *title, char **names, char *chosen, int count, int x, int y, int flags);
int showSaveFileDialog(char *title, char **names, char *chosen, int count, int x, int y, int flags);
