#pragma once
// Buttons of the windows: images per state, event codes and procedures, toggles and radio
// groups, and the mouse check that each input poll runs over all windows.
#include "window_manager.h"

static constexpr int BUTTON_GROUP_COUNT = 64;

// The group a button belongs to; null for none. Groups are not dissolved when members go.
ButtonGroup *buttonGetGroup(int buttonId);

// Images stay the caller's (BUTTON_BORROWED_IMAGES); a pressed or hover image needs a normal
// one. The button is drawn into the window buffer at once, without a repaint. Id or -1.
int buttonCreate(int windowId, int x, int y, int width, int height, int enterCode, int exitCode,
    int leftDownCode, int leftUpCode, unsigned char *normalImage, unsigned char *pressedImage,
    unsigned char *hoverImage, int flags);
// The common constructor: linked at the head of the window's list, not drawn. Null on failure.
Button *buttonCreateInternal(int windowId, int x, int y, int width, int height, int enterCode,
    int exitCode, int leftDownCode, int leftUpCode, int flags, unsigned char *normalImage,
    unsigned char *pressedImage, unsigned char *hoverImage);
int buttonDestroy(int buttonId);
// Frees an unlinked button: its own images, its radio-group place and the record.
void buttonFree(Button *button);
// A button owning two images of its own, raised and sunken, around the text in the current font.
int _win_register_text_button(int windowId, int x, int y, int enterCode, int exitCode,
    int leftDownCode, int leftUpCode, const char *text, int flags);

// Every operation on an id takes 0 or -1 for an unknown id (or a manager that is down).
int buttonEnable(int buttonId);
int buttonDisable(int buttonId);  // queues the exit code when the button was hovered
int _win_register_button_disable(int buttonId, unsigned char *disabledNormal,
    unsigned char *disabledPressed, unsigned char *disabledHover);
// Only for buttons made by buttonCreate; the current image follows the replacement.
int _win_register_button_image(int buttonId, unsigned char *normalImage,
    unsigned char *pressedImage, unsigned char *hoverImage, bool refresh);
int buttonSetMouseCallbacks(int buttonId, ButtonCallback *enterProc, ButtonCallback *exitProc,
    ButtonCallback *leftDownProc, ButtonCallback *leftUpProc);
// BUTTON_RIGHT_CLICKS follows: set when a code is not -1 or a procedure is given.
int buttonSetRightMouseCallbacks(int buttonId, int rightDownCode, int rightUpCode,
    ButtonCallback *rightDownProc, ButtonCallback *rightUpProc);
int buttonSetCallbacks(
    int buttonId, ButtonCallback *pressSoundProc, ButtonCallback *releaseSoundProc);
int buttonSetMask(int buttonId, unsigned char *mask);  // the mask stays the caller's
bool _win_button_down(int buttonId);                   // a checked toggle
int buttonGetWindowId(int buttonId);                   // -1 for no such button
int _win_last_button_winID();

// options: 0x1 queues the code of the switch, 0x2 leaves the image alone. No procedure runs.
int _win_set_button_rest_state(int buttonId, bool checked, int options);
// 1 to 63 distinct buttons; on failure nothing is assigned. 0 or -1.
int _win_group_radio_buttons(int count, int *buttonIds);
int _win_button_press_and_release(int buttonId);  // a simulated left click
// The mouse step of an input poll: at most one code, or -1. Procedures run inside it.
int _win_check_all_buttons();

// Draws image, mapped by the button's state, into its window: repainted with refresh, else
// blitted into the buffer. With notify, a change to the pressed or normal image calls the
// press or release procedure.
void _button_draw(Button *button, Window *window, unsigned char *image, bool refresh,
    Rect *clipRect, bool notify);
int _button_check_group(Button *button);  // switches the group's checked members off; 0
// The image a button shows when image is asked for (null: nothing to show).
unsigned char *buttonGetShownImage(Button *button, unsigned char *image);
