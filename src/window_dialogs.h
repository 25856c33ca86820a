#pragma once
// The window manager's modal dialogs, each with its own input loop: a message box, text entry
// with its line editor, a list chooser, and the debug window that takes the interpreter's text.

typedef void(ListSelectItemProc)(char **items, int index);

// A box with "Done"; 0, or -1 when no window can be made.
int _win_msg(const char *text, int x, int y, int color);
// buffer holds the initial text and gets the result; it has room for maxLength characters and
// the terminator. 0 for Done or Enter, -1 for Cancel, Escape or no window.
int _win_get_str(char *buffer, int maxLength, const char *title, int x, int y);
// The line editor behind _win_get_str; the text is drawn at (x, y) with a cursor after it that
// never enters the buffer. 0 for Enter, -1 for Escape (the typed text stays).
int _win_input_str(
    int windowId, char *buffer, int maxLength, int x, int y, int textColor, int backgroundColor);
// The chosen index, or -1. With itemProc, a choice calls it and the list stays open.
int _win_list_select(const char *title, char **items, int count, ListSelectItemProc *itemProc,
    int x, int y, int color);
int _win_list_select_at(const char *title, char **items, int count, ListSelectItemProc *itemProc,
    int x, int y, int color, int startIndex);
// Appends text to the debug window, opening it first when it is closed. 0 or -1.
int _win_debug(const char *text);
void _win_debug_delete(int buttonId, int code);  // the "Close" button's procedure
int windowDialogsGetDebugWindow();               // -1 while closed
void windowDialogsReset();                       // forgets the debug window (manager start, exit)

// The index of the first item starting with the letter in either case, or -1.
int _find_first_letter(int code, char **items, int count);
int _win_width_needed(char **items, int count);  // the widest item; 0 for none
// One more than the longer decimal rendering of a and b; -1 without memory.
int _calc_max_field_chars_wcursor(int a, int b);
