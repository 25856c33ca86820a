/*
 * Keeps the buttons of every window in per-window linked lists and turns mouse movement and clicks
 * over them into input codes or procedure calls. _win_check_all_buttons is the poll: it walks the
 * windows from the top down and hands each to buttonCheckWindow, which picks the button concerned
 * and passes it to the enter, exit, press or release step. Those steps draw through _button_draw
 * and end in buttonFinish, which runs a procedure or returns a code. Procedures and tickers may
 * destroy buttons and windows, so code that goes on after one looks them up again by id. Toggles
 * can share a radio group from a fixed table, where switching one on switches the checked ones
 * off.
 */
#include "button.h"

#include <string.h>

#include "color.h"
#include "draw.h"
#include "font_manager.h"
#include "input.h"
#include "memory.h"
#include "mouse.h"
#include "vcr.h"

static ButtonGroup gButtonGroups[BUTTON_GROUP_COUNT];  // free while memberCount is 0
// buttonCheckWindow compares it with the window under the mouse to find a button that is still
// hovered in another window.
static int _last_button_winID = -1;                    // window where the last check ended, -1 none

// n counts from 1: buttonDefaultColor(2) reads _VEK_wcolor[1] and uses that entry as an index into
// _colorTable.
static int buttonDefaultColor(int n)
{
    return _colorTable[_VEK_wcolor[n - 1]];
}

// Both bits are needed: BUTTON_CHECKED on a button that is not a toggle has no effect on drawing.
static bool buttonIsCheckedToggle(const Button *button)
{
    return (button->flags & BUTTON_TOGGLE) != 0 && (button->flags & BUTTON_CHECKED) != 0;
}

// Ids are unique over all windows, so the order of the search does not matter.
static Button *buttonFind(int buttonId, Window **windowPtr)
{
    // Ids start at 1, so the -1 that a failed creation returns is turned away here without a
    // search.
    if (buttonId < 1) {
        return nullptr;
    }

    int count = windowGetCount();
    for (int position = 0; position < count; position++) {
        Window *window = windowGetByZOrder(position);
        for (Button *button = window->buttonListHead; button != nullptr; button = button->next) {
            if (button->id == buttonId) {
                // Written only when the button is found; after a null result the caller's window
                // pointer is still unset and must not be read.
                if (windowPtr != nullptr) {
                    *windowPtr = window;
                }
                return button;
            }
        }
    }

    return nullptr;
}

// Button rectangles are relative to their window and the mouse works in screen coordinates. A
// button at 10..29 in a window whose left is 100 covers 110..129.
static void buttonScreenRect(const Button *button, const Window *window, Rect *rect)
{
    rect->left = button->rect.left + window->rect.left;
    rect->top = button->rect.top + window->rect.top;
    rect->right = button->rect.right + window->rect.left;
    rect->bottom = button->rect.bottom + window->rect.top;
}

static void buttonRepaint(Button *button, Window *window)
{
    Rect rect;
    buttonScreenRect(button, window, &rect);
    _VEK_win_refresh(window, &rect, nullptr);
}

// A member leaves its group; the members after it move up.
static void buttonLeaveGroup(Button *button)
{
    // Reached when a button is freed and when it joins another group. Both need the old group to
    // stop listing it.
    ButtonGroup *group = button->radioGroup;
    if (group == nullptr) {
        return;
    }

    for (int index = 0; index < group->memberCount; index++) {
        if (group->members[index] == button) {
            // With members A, B, C and B leaving, C moves to slot 1, the count drops to 2 and slot
            // 2 becomes null. When the count reaches 0 the group is free for
            // _win_group_radio_buttons again.
            for (int later = index + 1; later < group->memberCount; later++) {
                group->members[later - 1] = group->members[later];
            }
            group->memberCount--;
            group->members[group->memberCount] = nullptr;
            break;
        }
    }

    button->radioGroup = nullptr;
    button->flags &= ~BUTTON_RADIO;
}

// The finish of a mouse event: the procedure runs, or the code is the result. The button may
// be gone once the procedure returns.
static int buttonFinish(Button *button, Window *window, int code, ButtonCallback *proc)
{
    // Set before the procedure runs, because the window may no longer exist afterwards. The id and
    // the flag are copied below for the same reason.
    _last_button_winID = window->id;

    if (proc == nullptr) {
        return code;
    }

    int buttonId = button->id;
    bool codeWithProc = (button->flags & BUTTON_CODE_WITH_PROC) != 0;
    proc(buttonId, code);
    // A procedure normally replaces the code, so the poll returns -1; BUTTON_CODE_WITH_PROC asks
    // for both.
    return codeWithProc ? code : -1;
}

// Turns the image a caller asks for into the one that fits the button's state, by comparing
// pointers with the six stored images. Callers can therefore ask for the normal image without
// checking whether the button is disabled or switched on. The result is null when the disabled
// image needed was not set.
unsigned char *buttonGetShownImage(Button *button, unsigned char *image)
{
    bool checkedToggle = buttonIsCheckedToggle(button);

    if ((button->flags & BUTTON_DISABLED) == 0) {
        // A toggle that is on looks pressed at rest, so a request for its normal image gives the
        // pressed one. Code that switches a toggle off must clear BUTTON_CHECKED before it draws.
        if (image == button->normalImage && checkedToggle) {
            return button->pressedImage;
        }
        // These three cases lead back from a disabled image to its enabled partner, which is what
        // buttonEnable needs after it clears the flag.
        if (image == button->disabledNormalImage) {
            return button->normalImage;
        }
        if (image == button->disabledPressedImage) {
            return button->pressedImage;
        }
        if (image == button->disabledHoverImage) {
            return button->hoverImage;
        }
        return image;
    }

    if (image == button->normalImage) {
        if (checkedToggle) {
            // When one image serves both normal and pressed, the disabled normal image is used for
            // both states too.
            return button->normalImage == button->pressedImage ? button->disabledNormalImage
                                                               : button->disabledPressedImage;
        }
        return button->disabledNormalImage;
    }
    if (image == button->pressedImage) {
        return button->disabledPressedImage;
    }
    if (image == button->hoverImage) {
        return button->disabledHoverImage;
    }
    // An image that is none of the three, such as a disabled one already showing, is kept as it
    // is.
    return image;
}

// Null stands both for an unknown id and for a button without a group.
ButtonGroup *buttonGetGroup(int buttonId)
{
    Button *button = buttonFind(buttonId, nullptr);
    return button != nullptr ? button->radioGroup : nullptr;
}

// Makes the button and links it into the window but does not draw it. The image pointers are
// stored, not copied, and BUTTON_BORROWED_IMAGES in flags decides whether buttonFree frees them.
Button *buttonCreateInternal(int windowId, int x, int y, int width, int height, int enterCode,
    int exitCode, int leftDownCode, int leftUpCode, int flags, unsigned char *normalImage,
    unsigned char *pressedImage, unsigned char *hoverImage)
{
    Window *window = windowGetWindow(windowId);
    if (window == nullptr || window->buffer == nullptr || width < 1 || height < 1) {
        return nullptr;
    }

    // These two flags change how a toggle switches, so they are dropped from a button that is not
    // one.
    if ((flags & BUTTON_TOGGLE) == 0) {
        flags &= ~(BUTTON_SWITCH_ON_PRESS | BUTTON_NO_SWITCH_OFF);
    }

    Button *button = (Button *)internal_malloc(sizeof(*button));
    if (button == nullptr) {
        return nullptr;
    }

    // Takes the lowest id not in use: with 1, 2 and 4 taken the new button gets 3. The id of a
    // destroyed button can thus come back for another button, so callers should not keep old ids.
    int buttonId = 1;
    while (buttonFind(buttonId, nullptr) != nullptr) {
        buttonId++;
    }

    // Leaves the procedures, the disabled images, the mask, the group and currentImage null until
    // they are set.
    memset(button, 0, sizeof(*button));
    button->id = buttonId;
    button->flags = flags;
    // Right and bottom are inclusive: x 10 with width 20 gives 10..29.
    button->rect = { x, y, x + width - 1, y + height - 1 };
    button->enterCode = enterCode;
    button->exitCode = exitCode;
    button->leftDownCode = leftDownCode;
    button->leftUpCode = leftUpCode;
    // -1 means no code. The 0 left by memset would count as a code.
    button->rightDownCode = -1;
    button->rightUpCode = -1;
    button->normalImage = normalImage;
    button->pressedImage = pressedImage;
    button->hoverImage = hoverImage;

    // New buttons go to the head of the list, and the mouse search starts there, so where two
    // buttons overlap the later one is found first.
    button->prev = nullptr;
    button->next = window->buttonListHead;
    if (button->next != nullptr) {
        button->next->prev = button;
    }
    window->buttonListHead = button;

    return button;
}

// The images stay the caller's: BUTTON_BORROWED_IMAGES is added, so buttonFree leaves them alone
// and they must live as long as the button uses them.
int buttonCreate(int windowId, int x, int y, int width, int height, int enterCode, int exitCode,
    int leftDownCode, int leftUpCode, unsigned char *normalImage, unsigned char *pressedImage,
    unsigned char *hoverImage, int flags)
{
    Window *window = windowGetWindow(windowId);
    if (window == nullptr) {
        return -1;
    }

    // A button with other images but no normal one would have nothing to go back to at rest.
    if (normalImage == nullptr && (pressedImage != nullptr || hoverImage != nullptr)) {
        return -1;
    }

    Button *button =
        buttonCreateInternal(windowId, x, y, width, height, enterCode, exitCode, leftDownCode,
            leftUpCode, flags | BUTTON_BORROWED_IMAGES, normalImage, pressedImage, hoverImage);
    if (button == nullptr) {
        return -1;
    }

    // Without refresh this only copies the image into the window's buffer; the button appears on
    // screen when that part of the window is next refreshed.
    _button_draw(button, window, button->normalImage, false, nullptr, false);

    return button->id;
}

// The raised (normal) or sunken (pressed) face of a text button.
static void buttonDrawTextFace(unsigned char *image, int width, int height, int textWidth,
    const char *text, int fillColor, bool pressed)
{
    // Undoes the 7 rows the caller added to the line height. For text 50 wide and a line height of
    // 10 the image is 66 by 17, and the outer frame below runs from 0, 0 to 65, 16, its last
    // column and row.
    int lineHeight = height - 7;
    int light = buttonDefaultColor(2);
    int shadow = buttonDefaultColor(3);
    int textColor = buttonDefaultColor(4);

    bufferFill(image, width, height, width, fillColor);

    if (pressed) {
        // The pressed text sits one pixel further right and down than the normal text, and light
        // and shadow change places, which makes the face look sunken.
        fontDrawText(image + 4 * width + 9, text, textWidth, width, textColor);
        bufferDrawRectShadowed(image, width, 2, 2, textWidth + 13, lineHeight + 4, shadow, light);
        bufferDrawRectShadowed(image, width, 1, 1, textWidth + 14, lineHeight + 5, shadow, light);
    } else {
        // Lightens the plain fill before text and frames are drawn, so that those keep their own
        // colors.
        _lighten_buf(image, width, height, width);
        fontDrawText(image + 3 * width + 8, text, textWidth, width, textColor);
        bufferDrawRectShadowed(image, width, 2, 2, textWidth + 13, lineHeight + 4, light, shadow);
        bufferDrawRectShadowed(image, width, 1, 1, textWidth + 14, lineHeight + 5, light, shadow);
    }

    bufferDrawRect(image, width, 0, 0, textWidth + 15, lineHeight + 6, _colorTable[0]);
}

// Draws both faces itself, sized by the font current at the call. The images are allocated here
// and, unless flags contains BUTTON_BORROWED_IMAGES, belong to the button and are freed with it.
int _win_register_text_button(int windowId, int x, int y, int enterCode, int exitCode,
    int leftDownCode, int leftUpCode, const char *text, int flags)
{
    Window *window = windowGetWindow(windowId);
    if (window == nullptr || text == nullptr) {
        return -1;
    }

    int textWidth = fontGetStringWidth(text);
    int lineHeight = fontGetLineHeight();
    int width = textWidth + 16;
    int height = lineHeight + 7;
    size_t size = (size_t)width * (size_t)height;

    unsigned char *normalImage = (unsigned char *)internal_malloc(size);
    unsigned char *pressedImage = (unsigned char *)internal_malloc(size);
    // Tested after both allocations; the fail label frees whichever of the two succeeded.
    if (normalImage == nullptr || pressedImage == nullptr) {
        goto fail;
    }

    {
        // The inner block ends the scope of these variables before the fail label: C++ does not
        // allow a goto to jump past an initialised variable into its scope.
        int fillColor = window->color & 0xFF;
        buttonDrawTextFace(normalImage, width, height, textWidth, text, fillColor, false);
        buttonDrawTextFace(pressedImage, width, height, textWidth, text, fillColor, true);

        Button *button = buttonCreateInternal(windowId, x, y, width, height, enterCode, exitCode,
            leftDownCode, leftUpCode, flags, normalImage, pressedImage, nullptr);
        if (button == nullptr) {
            goto fail;
        }

        _button_draw(button, window, button->normalImage, false, nullptr, false);
        return button->id;
    }

fail:
    if (pressedImage != nullptr) {
        internal_free(pressedImage);
    }
    if (normalImage != nullptr) {
        internal_free(normalImage);
    }
    return -1;
}

// Does not take the button out of its window's list. The caller must unlink it first, as
// buttonDestroy does, or be giving up the whole list.
void buttonFree(Button *button)
{
    if ((button->flags & BUTTON_BORROWED_IMAGES) == 0) {
        unsigned char *images[] = { button->normalImage, button->pressedImage, button->hoverImage,
            button->disabledNormalImage, button->disabledPressedImage, button->disabledHoverImage };
        int count = (int)(sizeof(images) / sizeof(images[0]));
        for (int index = 0; index < count; index++) {
            // An image may serve more than one state.
            bool seen = false;
            // Compares with the earlier entries so that a shared image is freed once: if normal
            // and pressed are the same pointer, index 0 frees it and index 1 is skipped.
            for (int earlier = 0; earlier < index; earlier++) {
                if (images[earlier] == images[index]) {
                    seen = true;
                }
            }
            if (!seen && images[index] != nullptr) {
                internal_free(images[index]);
            }
        }
    }

    // Must come before the free, or the group would go on listing a button that no longer exists.
    buttonLeaveGroup(button);
    internal_free(button);
}

int buttonDestroy(int buttonId)
{
    Window *window;
    Button *button = buttonFind(buttonId, &window);
    if (button == nullptr) {
        return -1;
    }

    // A button without a predecessor is the head of the list, so the window's head pointer moves
    // on instead.
    if (button->prev != nullptr) {
        button->prev->next = button->next;
    } else {
        window->buttonListHead = button->next;
    }
    if (button->next != nullptr) {
        button->next->prev = button->prev;
    }

    // Paints the window's color over the place while the button's rectangle can still be read.
    windowFill(window->id, button->rect.left, button->rect.top, rectGetWidth(&(button->rect)),
        rectGetHeight(&(button->rect)), window->color);

    // The next mouse step reads both pointers, so neither may be left pointing at the freed
    // button.
    if (window->hoveredButton == button) {
        window->hoveredButton = nullptr;
    }
    if (window->pressedButton == button) {
        window->pressedButton = nullptr;
    }

    buttonFree(button);
    return 0;
}

int buttonEnable(int buttonId)
{
    Window *window;
    Button *button = buttonFind(buttonId, &window);
    if (button == nullptr) {
        return -1;
    }

    if ((button->flags & BUTTON_DISABLED) == 0) {
        return 0;
    }

    // Cleared before the image is chosen, because buttonGetShownImage goes by this flag.
    button->flags &= ~BUTTON_DISABLED;

    // currentImage is null until the button is first drawn; until then there is nothing on screen
    // to change.
    if (button->currentImage != nullptr) {
        button->currentImage = buttonGetShownImage(button, button->currentImage);
        buttonRepaint(button, window);
    }

    return 0;
}

int buttonDisable(int buttonId)
{
    Window *window;
    Button *button = buttonFind(buttonId, &window);
    if (button == nullptr) {
        return -1;
    }

    if ((button->flags & BUTTON_DISABLED) != 0) {
        return 0;
    }

    button->flags |= BUTTON_DISABLED;

    if (button->currentImage != nullptr) {
        unsigned char *image = buttonGetShownImage(button, button->currentImage);
        // With no disabled image set for this state the button keeps the picture it shows.
        if (image != nullptr) {
            button->currentImage = image;
        }
        buttonRepaint(button, window);
    }

    // The mouse will no longer leave this button in the usual way, so its exit code is queued
    // here; the exit procedure is not run. With exit code -1 the button stays the hovered one
    // until buttonCheckWindow lets it go.
    if (window->hoveredButton == button && button->exitCode != -1) {
        enqueueInputEvent(button->exitCode);
        window->hoveredButton = nullptr;
    }

    return 0;
}

int _win_register_button_disable(int buttonId, unsigned char *disabledNormal,
    unsigned char *disabledPressed, unsigned char *disabledHover)
{
    Button *button = buttonFind(buttonId, nullptr);
    if (button == nullptr) {
        return -1;
    }

    // Nothing is redrawn: the new images come into use the next time the button is disabled or
    // drawn while disabled.
    button->disabledNormalImage = disabledNormal;
    button->disabledPressedImage = disabledPressed;
    button->disabledHoverImage = disabledHover;
    return 0;
}

int _win_register_button_image(int buttonId, unsigned char *normalImage,
    unsigned char *pressedImage, unsigned char *hoverImage, bool refresh)
{
    Window *window;
    Button *button = buttonFind(buttonId, &window);
    if (button == nullptr) {
        return -1;
    }

    // Images the button owns would be lost.
    if ((button->flags & BUTTON_BORROWED_IMAGES) == 0) {
        return -1;
    }

    if (normalImage == nullptr && (pressedImage != nullptr || hoverImage != nullptr)) {
        return -1;
    }

    // The button keeps its role: one that shows the old pressed image now shows the new pressed
    // image. This must happen before the fields are overwritten, as the comparison needs the old
    // pointers. When one image served several states, the normal one is matched first.
    if (button->currentImage == button->normalImage) {
        button->currentImage = normalImage;
    } else if (button->currentImage == button->pressedImage) {
        button->currentImage = pressedImage;
    } else if (button->currentImage == button->hoverImage) {
        button->currentImage = hoverImage;
    }

    button->normalImage = normalImage;
    button->pressedImage = pressedImage;
    button->hoverImage = hoverImage;

    if (button->currentImage != nullptr) {
        // notify is false, so a change of pictures makes no press or release sound.
        _button_draw(button, window, button->currentImage, refresh, nullptr, false);
    }

    return 0;
}

int buttonSetMouseCallbacks(int buttonId, ButtonCallback *enterProc, ButtonCallback *exitProc,
    ButtonCallback *leftDownProc, ButtonCallback *leftUpProc)
{
    Button *button = buttonFind(buttonId, nullptr);
    if (button == nullptr) {
        return -1;
    }

    // Replaces all four at once; null takes a procedure away and lets the plain code through
    // again.
    button->enterProc = enterProc;
    button->exitProc = exitProc;
    button->leftDownProc = leftDownProc;
    button->leftUpProc = leftUpProc;
    return 0;
}

int buttonSetRightMouseCallbacks(int buttonId, int rightDownCode, int rightUpCode,
    ButtonCallback *rightDownProc, ButtonCallback *rightUpProc)
{
    Button *button = buttonFind(buttonId, nullptr);
    if (button == nullptr) {
        return -1;
    }

    button->rightDownCode = rightDownCode;
    button->rightUpCode = rightUpCode;
    button->rightDownProc = rightDownProc;
    button->rightUpProc = rightUpProc;

    // The flag follows from the arguments: -1, -1, null, null turns right clicks off. Without it
    // buttonCheckWindow lets a right press fall through to the window.
    if (rightDownCode != -1 || rightUpCode != -1 || rightDownProc != nullptr
        || rightUpProc != nullptr) {
        button->flags |= BUTTON_RIGHT_CLICKS;
    } else {
        button->flags &= ~BUTTON_RIGHT_CLICKS;
    }
    return 0;
}

int buttonSetCallbacks(
    int buttonId, ButtonCallback *pressSoundProc, ButtonCallback *releaseSoundProc)
{
    Button *button = buttonFind(buttonId, nullptr);
    if (button == nullptr) {
        return -1;
    }

    // Both are run by _button_draw when it is asked to notify and the shown image changes, not by
    // the click itself.
    button->pressSoundProc = pressSoundProc;
    button->releaseSoundProc = releaseSoundProc;
    return 0;
}

int buttonSetMask(int buttonId, unsigned char *mask)
{
    Button *button = buttonFind(buttonId, nullptr);
    if (button == nullptr) {
        return -1;
    }

    // One byte per pixel, row by row, at the button's width; a zero byte lets the mouse through.
    // The pointer is kept and buttonFree does not free it, so the caller must keep the mask alive.
    // Null makes the whole rectangle count.
    button->mask = mask;
    return 0;
}

bool _win_button_down(int buttonId)
{
    Button *button = buttonFind(buttonId, nullptr);
    return button != nullptr && buttonIsCheckedToggle(button);
}

int buttonGetWindowId(int buttonId)
{
    Window *window;
    Button *button = buttonFind(buttonId, &window);
    return button != nullptr ? window->id : -1;
}

int _win_last_button_winID()
{
    return _last_button_winID;
}

// Switches a toggle from code. Bit 0x1 of options queues the button's down or up code, and bit 0x2
// leaves out the drawing: 0x1 draws and queues, 0x3 only queues. Mouse procedures are not run, and
// other members of a radio group keep their state.
int _win_set_button_rest_state(int buttonId, bool checked, int options)
{
    Window *window;
    Button *button = buttonFind(buttonId, &window);
    if (button == nullptr) {
        return -1;
    }

    if ((button->flags & BUTTON_TOGGLE) == 0) {
        return 0;
    }

    bool isChecked = (button->flags & BUTTON_CHECKED) != 0;
    // No change means no code, no drawing and, above all, no second count of the same button in
    // its group.
    if (checked == isChecked) {
        return 0;
    }

    int code;
    if (checked) {
        button->flags |= BUTTON_CHECKED;
        if ((options & 0x2) == 0) {
            _button_draw(button, window, button->pressedImage, true, nullptr, false);
        }
        if (button->radioGroup != nullptr) {
            button->radioGroup->checkedCount++;
        }
        code = button->leftDownCode;
    } else {
        // Cleared before the drawing, or buttonGetShownImage would turn the normal image back into
        // the pressed one.
        button->flags &= ~BUTTON_CHECKED;
        if ((options & 0x2) == 0) {
            _button_draw(button, window, button->normalImage, true, nullptr, false);
        }
        if (button->radioGroup != nullptr) {
            button->radioGroup->checkedCount--;
        }
        code = button->leftUpCode;
    }

    if ((options & 0x1) != 0 && code != -1) {
        enqueueInputEvent(code);
    }

    return 0;
}

int _win_group_radio_buttons(int count, int *buttonIds)
{
    // Window 0 must exist, and count must stay below BUTTON_GROUP_MAX_MEMBERS; a count equal to it
    // is refused.
    if (windowGetWindow(0) == nullptr || buttonIds == nullptr || count < 1
        || count >= BUTTON_GROUP_MAX_MEMBERS) {
        return -1;
    }

    ButtonGroup *group = nullptr;
    for (int index = 0; index < BUTTON_GROUP_COUNT; index++) {
        if (gButtonGroups[index].memberCount == 0) {
            group = &(gButtonGroups[index]);
            break;
        }
    }
    if (group == nullptr) {
        return -1;
    }

    // Every id is checked before any button is touched, so a refusal leaves no button pointing
    // at a group that does not list it.
    Button *members[BUTTON_GROUP_MAX_MEMBERS];
    for (int index = 0; index < count; index++) {
        members[index] = buttonFind(buttonIds[index], nullptr);
        if (members[index] == nullptr) {
            return -1;
        }
        // A button listed twice would take two slots and be counted twice, so a repeated id
        // refuses the whole call.
        for (int earlier = 0; earlier < index; earlier++) {
            if (members[earlier] == members[index]) {
                return -1;
            }
        }
    }

    // The slot may have served an earlier group, so the count is built anew from members that are
    // already checked.
    group->checkedCount = 0;
    for (int index = 0; index < count; index++) {
        Button *button = members[index];
        // One group per button: its old group must not keep a pointer to it.
        buttonLeaveGroup(button);
        button->radioGroup = group;
        button->flags |= BUTTON_RADIO;
        if ((button->flags & BUTTON_CHECKED) != 0) {
            group->checkedCount++;
        }
        group->members[index] = button;
    }
    // From here on the slot counts as taken; a call refused above leaves it free.
    group->memberCount = count;

    return 0;
}

// Shows an image of the button, first adapted to its state. With refresh it records the image and
// asks for that part of the window to be refreshed; without, it copies the pixels into the
// window's buffer. notify lets a change of image run the sound procedures. Null arguments are
// ignored, so callers can pass an image that was not set.
void _button_draw(
    Button *button, Window *window, unsigned char *image, bool refresh, Rect *clipRect, bool notify)
{
    if (button == nullptr || window == nullptr || image == nullptr) {
        return;
    }

    Rect buttonRect;
    buttonScreenRect(button, window, &buttonRect);

    // Never past the window's buffer, whatever the button's rectangle.
    Rect rect;
    if (rectIntersection(&buttonRect, &(window->rect), &rect) == -1) {
        return;
    }
    // clipRect is in screen coordinates like rect, and nothing is drawn when they do not meet.
    if (clipRect != nullptr && rectIntersection(&rect, clipRect, &rect) == -1) {
        return;
    }

    unsigned char *shown = buttonGetShownImage(button, image);
    if (shown == nullptr) {
        return;
    }

    // Kept from before the change, to tell below whether the picture really changed.
    unsigned char *previous = button->currentImage;

    if (refresh) {
        button->currentImage = shown;
        _VEK_win_refresh(window, &rect, nullptr);
    } else {
        // The rows of the image have the button's full width even when part of it is cut off. If
        // the button is 20 wide and the visible part starts 2 rows down and 5 columns in, copying
        // starts at 2 * 20 + 5 = 45.
        int buttonWidth = rectGetWidth(&buttonRect);
        const unsigned char *src =
            shown + (rect.top - buttonRect.top) * buttonWidth + (rect.left - buttonRect.left);
        unsigned char *dest = window->buffer + (rect.top - window->rect.top) * window->width
            + (rect.left - window->rect.left);
        if ((button->flags & BUTTON_TRANSPARENT) != 0) {
            blitBufferToBufferTrans(
                src, rectGetWidth(&rect), rectGetHeight(&rect), buttonWidth, dest, window->width);
        } else {
            blitBufferToBuffer(
                src, rectGetWidth(&rect), rectGetHeight(&rect), buttonWidth, dest, window->width);
        }
        button->currentImage = shown;
    }

    // Redrawing the same image is silent, so a button held down does not repeat its sound at each
    // poll.
    if (notify && previous != shown) {
        if (shown == button->pressedImage) {
            if (button->pressSoundProc != nullptr) {
                button->pressSoundProc(button->id, button->leftDownCode);
            }
        } else if (shown == button->normalImage) {
            if (button->releaseSoundProc != nullptr) {
                button->releaseSoundProc(button->id, button->leftUpCode);
            }
        }
    }
}

// Prepares the group for a press: checked members are switched off, redrawn and have their left up
// procedure run, while their codes are not queued. The caller sets BUTTON_CHECKED on its own
// toggle afterwards.
int _button_check_group(Button *button)
{
    ButtonGroup *group = button->radioGroup;
    if (group == nullptr) {
        return 0;
    }

    if ((button->flags & BUTTON_RADIO) != 0 && group->checkedCount > 0) {
        // A member's procedure may destroy buttons: work from ids taken before any runs.
        int memberIds[BUTTON_GROUP_MAX_MEMBERS];
        int memberCount = group->memberCount;
        for (int index = 0; index < memberCount; index++) {
            memberIds[index] = group->members[index]->id;
        }

        for (int index = 0; index < memberCount; index++) {
            Window *window;
            Button *member = buttonFind(memberIds[index], &window);
            // After an earlier procedure the id may be gone, belong to a new button or have moved
            // to another group, so each member is tested again.
            if (member == nullptr || member->radioGroup != group
                || (member->flags & BUTTON_CHECKED) == 0) {
                continue;
            }

            // Goes before the drawing, since a toggle still marked as checked would be shown
            // pressed.
            member->flags &= ~BUTTON_CHECKED;
            _button_draw(member, window, member->normalImage, true, nullptr, true);
            if (member->leftUpProc != nullptr) {
                member->leftUpProc(member->id, member->leftUpCode);
            }
        }
    }

    // Only whether the count is above 0 matters; it is not lowered for the members above.
    if ((button->flags & BUTTON_CHECKED) == 0) {
        group->checkedCount++;
    }

    return 0;
}

// Plays a left click from code: the pressed image and down step, then the normal image and up
// step. Codes are queued instead of returned, and a toggle's checked state is not switched.
int _win_button_press_and_release(int buttonId)
{
    Window *window;
    Button *button = buttonFind(buttonId, &window);
    if (button == nullptr) {
        return -1;
    }

    if (button->pressedImage != nullptr) {
        _button_draw(button, window, button->pressedImage, true, nullptr, true);
    }

    // Read before the procedure runs, since the button may not outlive it.
    bool codeWithProc = (button->flags & BUTTON_CODE_WITH_PROC) != 0;
    int code = button->leftDownCode;
    if (button->leftDownProc != nullptr) {
        button->leftDownProc(buttonId, code);
        if (codeWithProc) {
            enqueueInputEvent(code);
        }
    } else if (code != -1) {
        enqueueInputEvent(code);
    }

    // The procedure may have destroyed the button or its window.
    button = buttonFind(buttonId, &window);
    if (button == nullptr) {
        return 0;
    }

    if (button->normalImage != nullptr) {
        _button_draw(button, window, button->normalImage, true, nullptr, true);
    }

    // Read again, because the procedure may have changed the button.
    codeWithProc = (button->flags & BUTTON_CODE_WITH_PROC) != 0;
    code = button->leftUpCode;
    if (button->leftUpProc != nullptr) {
        button->leftUpProc(buttonId, code);
        if (codeWithProc) {
            enqueueInputEvent(code);
        }
    } else if (code != -1) {
        enqueueInputEvent(code);
    }

    return 0;
}

// The cursor's hot spot over the button, the mask allowing.
static bool buttonUnderCursor(Button *button, Window *window)
{
    Rect rect;
    buttonScreenRect(button, window, &rect);
    if (!_mouse_click_in(rect.left, rect.top, rect.right, rect.bottom)) {
        return false;
    }

    // The rectangle test comes first because the offset makes sense only for a point inside: 5
    // columns in and 2 rows down on a button 20 wide gives byte 2 * 20 + 5 = 45.
    if (button->mask != nullptr) {
        int x;
        int y;
        mouseGetPosition(&x, &y);
        int offset = (y - rect.top) * rectGetWidth(&rect) + (x - rect.left);
        if (button->mask[offset] == 0) {
            return false;
        }
    }

    return true;
}

// Redraws a button the mouse has left: its pressed image for a checked toggle, else normal.
static void buttonDrawResting(Button *button, Window *window)
{
    unsigned char *image =
        buttonIsCheckedToggle(button) ? button->pressedImage : button->normalImage;
    // _button_draw still adapts the image, so a disabled button gets its disabled picture.
    _button_draw(button, window, image, true, nullptr, true);
}

// The window does not follow the mouse: it is raised and the world goes on for one step.
static void buttonDragWindow(int windowId)
{
    windowShow(windowId);
    // Tickers may destroy the window, so callers keep its id and look it up again after this
    // function.
    tickersExecute();
    // The mouse is read here only when the vcr step did not play a mouse event itself.
    if (vcrUpdate() != VCR_UPDATE_MOUSE_PLAYED) {
        _mouse_info();
    }

    Window *window = windowGetWindow(windowId);
    // left & 3 is the remainder by 4: a left edge of 102 gives 2 and goes through _win_move again,
    // one of 100 does not.
    if (window != nullptr && (window->flags & WINDOW_ALIGN_X4) != 0
        && (window->rect.left & 3) != 0) {
        _win_move(windowId, window->rect.left, window->rect.top);
    }
}

static bool buttonEventHasPress(int event)
{
    return (event & (MOUSE_EVENT_LEFT_BUTTON_DOWN | MOUSE_EVENT_RIGHT_BUTTON_DOWN)) != 0;
}

static bool buttonEventHasHeld(int event)
{
    // Tested together with a press so that a mouse button still held does not start the window
    // drag again.
    return (event & (MOUSE_EVENT_LEFT_BUTTON_REPEAT | MOUSE_EVENT_RIGHT_BUTTON_REPEAT)) != 0;
}

// Switches a toggle on, or off when it may be switched off; the down pair of codes and
// procedures goes with on, the up pair with off. *code and *proc stay as they are without a
// switch.
static void buttonSwitchToggle(Button *button, bool left, int *code, ButtonCallback **proc)
{
    if ((button->flags & BUTTON_CHECKED) == 0) {
        // Must run before the flag is set: the group check switches off every checked member and
        // would undo this button as well.
        _button_check_group(button);
        button->flags |= BUTTON_CHECKED;
        *code = left ? button->leftDownCode : button->rightDownCode;
        *proc = left ? button->leftDownProc : button->rightDownProc;
    } else if ((button->flags & BUTTON_NO_SWITCH_OFF) == 0) {
        // Keeps the group's count in step with the flag cleared below. A toggle with
        // BUTTON_NO_SWITCH_OFF does not get here, so pressing it again gives neither code nor
        // procedure.
        if (button->radioGroup != nullptr) {
            button->radioGroup->checkedCount--;
        }
        button->flags &= ~BUTTON_CHECKED;
        *code = left ? button->leftUpCode : button->rightUpCode;
        *proc = left ? button->leftUpProc : button->rightUpProc;
    }
}

static int buttonPress(Button *button, Window *window, int event)
{
    // When both mouse buttons are down the press counts as a left one.
    bool left = (event & MOUSE_EVENT_LEFT_BUTTON_DOWN) != 0;
    // Remembered so that a later release counts only over this same button.
    window->pressedButton = button;
    window->hoveredButton = button;

    int code = -1;
    ButtonCallback *proc = nullptr;
    // A plain button acts on the press. A toggle switches now only with BUTTON_SWITCH_ON_PRESS;
    // otherwise it just looks pressed, gives -1 and switches in buttonRelease.
    if ((button->flags & BUTTON_TOGGLE) == 0) {
        _button_check_group(button);
        code = left ? button->leftDownCode : button->rightDownCode;
        proc = left ? button->leftDownProc : button->rightDownProc;
    } else if ((button->flags & BUTTON_SWITCH_ON_PRESS) != 0) {
        buttonSwitchToggle(button, left, &code, &proc);
    }

    _button_draw(button, window, button->pressedImage, true, nullptr, true);
    if ((button->flags & BUTTON_DRAGS_WINDOW) != 0 && !buttonEventHasHeld(event)) {
        int windowId = window->id;
        int buttonId = button->id;
        buttonDragWindow(windowId);
        // The tickers may have taken the window or the button away.
        window = windowGetWindow(windowId);
        // Sets window as well, so both pointers are fresh for the drawing and for buttonFinish.
        button = buttonFind(buttonId, &window);
        if (button == nullptr) {
            _last_button_winID = windowId;
            return -1;
        }
        _button_draw(button, window, button->normalImage, true, nullptr, true);
    }

    return buttonFinish(button, window, code, proc);
}

static int buttonRelease(Button *button, Window *window, int event)
{
    bool left = (event & MOUSE_EVENT_LEFT_BUTTON_UP) != 0;
    window->pressedButton = nullptr;
    window->hoveredButton = button;

    int code = -1;
    ButtonCallback *proc = nullptr;
    if ((button->flags & BUTTON_TOGGLE) == 0) {
        code = left ? button->leftUpCode : button->rightUpCode;
        // The counterpart of buttonPress: a toggle that already switched on the press must not
        // switch a second time here.
        proc = left ? button->leftUpProc : button->rightUpProc;
    } else if ((button->flags & BUTTON_SWITCH_ON_PRESS) == 0) {
        buttonSwitchToggle(button, left, &code, &proc);
    }

    // The mouse is still over the button, so the hover image comes first. Without one the normal
    // image is asked for, which a checked toggle shows as pressed.
    unsigned char *image = button->hoverImage != nullptr ? button->hoverImage : button->normalImage;
    _button_draw(button, window, image, true, nullptr, true);

    return buttonFinish(button, window, code, proc);
}

// One window's part of the mouse step. True when the window settled the poll (*result set).
static bool buttonCheckWindow(Window *window, int *result)
{
    // The order of the steps matters: a hovered button the mouse has left is let go before a new
    // one is looked for, so one poll reports one change and the exit comes before the next enter.
    Button *hovered = window->hoveredButton;
    bool insideWindow = _mouse_click_in(
        window->rect.left, window->rect.top, window->rect.right, window->rect.bottom);

    if (hovered != nullptr && !insideWindow) {
        buttonDrawResting(hovered, window);
        // Cleared before the exit procedure runs, because that may destroy the button or the
        // window.
        window->hoveredButton = nullptr;
        if (hovered->exitCode != -1) {
            _last_button_winID = window->id;
            // A disabled button still gives its exit code, but its procedure is not run.
            if ((hovered->flags & BUTTON_DISABLED) != 0) {
                *result = hovered->exitCode;
            } else {
                *result = buttonFinish(hovered, window, hovered->exitCode, hovered->exitProc);
            }
            return true;
        }
        if ((hovered->flags & BUTTON_DISABLED) == 0 && hovered->exitProc != nullptr) {
            hovered->exitProc(hovered->id, -1);
        }
        // With no exit code the poll is not settled, and the windows below get their turn.
        return false;
    }

    if (!insideWindow) {
        return false;
    }

    int event = mouseGetEvent();
    if ((event & MOUSE_EVENT_LEFT_BUTTON_DOWN) != 0) {
        if ((window->flags & WINDOW_NO_RAISE_ON_CLICK) == 0) {
            windowShow(window->id);
        }
    } else if (event == 0) {
        // No mouse button is in play any more, so a press whose release happened outside the
        // window is forgotten.
        window->pressedButton = nullptr;
    }

    Button *pressed = window->pressedButton;

    // The mouse is still in the window but off the button. The poll ends here even if the exit
    // code is -1; a neighbouring button is entered at a later poll.
    if (hovered != nullptr && !buttonUnderCursor(hovered, window)) {
        buttonDrawResting(hovered, window);
        window->hoveredButton = nullptr;
        _last_button_winID = window->id;
        if ((hovered->flags & BUTTON_DISABLED) != 0) {
            *result = -1;
        } else {
            *result = buttonFinish(hovered, window, hovered->exitCode, hovered->exitProc);
        }
        return true;
    }

    Button *start = window->buttonListHead;
    if (hovered == nullptr && pressed != nullptr && buttonUnderCursor(pressed, window)) {
        // Back over the button it holds.
        buttonDrawResting(pressed, window);
        // Counts as entering, not as a new press: the enter code or procedure is used, and a
        // release over the button works again.
        window->hoveredButton = pressed;
        _last_button_winID = window->id;
        if ((pressed->flags & BUTTON_DISABLED) != 0) {
            *result = -1;
        } else {
            *result = buttonFinish(pressed, window, pressed->enterCode, pressed->enterProc);
        }
        return true;
    }

    // The walk stops at this window, so a button still hovered in a window below would not be
    // reached. It is let go here before this window's own buttons are considered.
    Window *other = nullptr;
    if (_last_button_winID != -1 && _last_button_winID != window->id) {
        other = windowGetWindow(_last_button_winID);
    }
    if (other != nullptr) {
        // Reset so that the other window is not searched again if it has no hovered button.
        _last_button_winID = -1;
        Button *otherHovered = other->hoveredButton;
        if (otherHovered != nullptr) {
            buttonDrawResting(otherHovered, other);
            other->hoveredButton = nullptr;
            other->pressedButton = nullptr;
            if ((otherHovered->flags & BUTTON_DISABLED) != 0) {
                *result = -1;
            } else {
                *result = buttonFinish(
                    otherHovered, other, otherHovered->exitCode, otherHovered->exitProc);
            }
            return true;
        }
    }
    // Starting at the hovered button keeps it in charge where a newer button overlaps it.
    if (hovered != nullptr) {
        // Still over the hovered button (checked above).
        start = hovered;
    }

    Button *button = start;
    while (button != nullptr) {
        // Disabled buttons are passed over, so an enabled one later in the list can take the event
        // at the same point.
        if ((button->flags & BUTTON_DISABLED) == 0 && buttonUnderCursor(button, window)) {
            break;
        }
        button = button->next;
    }

    if (button != nullptr) {
        if (!buttonEventHasPress(event)) {
            // A release counts only over the button that was pressed; over another it falls
            // through and gives -1.
            if (button == pressed
                && (event & (MOUSE_EVENT_LEFT_BUTTON_UP | MOUSE_EVENT_RIGHT_BUTTON_UP)) != 0) {
                *result = buttonRelease(button, window, event);
                return true;
            }

            // Entering waits for event 0, so dragging with a mouse button down does not light up
            // the buttons on the way.
            if (window->hoveredButton == nullptr && event == 0) {
                window->hoveredButton = button;
                _button_draw(button, window, button->hoverImage, true, nullptr, true);
                *result = buttonFinish(button, window, button->enterCode, button->enterProc);
                return true;
            }

            _last_button_winID = window->id;
            *result = -1;
            return true;
        }

        // A right press is one without the left button. If the button does not take right clicks,
        // control drops to the window's own handling below.
        bool rightPress = (event & MOUSE_EVENT_LEFT_BUTTON_DOWN) == 0;
        if (!(rightPress && (button->flags & BUTTON_RIGHT_CLICKS) == 0)) {
            // A press works only on a button already hovered or held. One that arrives together
            // with the mouse, before an enter was reported, gives no code.
            if (button == window->hoveredButton || button == pressed) {
                *result = buttonPress(button, window, event);
                return true;
            }

            if ((button->flags & BUTTON_DRAGS_WINDOW) != 0 && !buttonEventHasHeld(event)) {
                int windowId = window->id;
                int buttonId = button->id;
                buttonDragWindow(windowId);
                // Updates window too, but only if the button survived the drag; otherwise neither
                // pointer is used again.
                button = buttonFind(buttonId, &window);
                if (button != nullptr) {
                    _button_draw(button, window, button->normalImage, true, nullptr, true);
                }
                _last_button_winID = windowId;
                *result = -1;
                return true;
            }

            _last_button_winID = window->id;
            *result = -1;
            return true;
        }
    }

    // No button took the event: it falls on the window.
    if ((window->flags & WINDOW_DRAGGABLE) != 0 && buttonEventHasPress(event)
        && !buttonEventHasHeld(event)) {
        // Copied first, because the window may be gone when the drag returns.
        int windowId = window->id;
        buttonDragWindow(windowId);
        _last_button_winID = windowId;
    } else {
        _last_button_winID = window->id;
    }
    *result = -1;
    return true;
}

// One poll of the mouse: returns the code of the button concerned, or -1 when there is none or a
// procedure took its place.
int _win_check_all_buttons()
{
    if (windowGetWindow(0) == nullptr) {
        return -1;
    }

    // Goes from the topmost window down and stops before position 0, so the lowest window gets no
    // button checks.
    for (int position = windowGetCount() - 1; position >= 1; position--) {
        Window *window = windowGetByZOrder(position);
        if (window == nullptr) {
            // A procedure took windows away while the walk went on.
            continue;
        }

        if ((window->flags & WINDOW_HIDDEN) != 0) {
            continue;
        }

        int result = -1;
        if (buttonCheckWindow(window, &result)) {
            return result;
        }

        // The exit procedure of step 2 may have destroyed the window.
        if (windowGetByZOrder(position) == window && (window->flags & WINDOW_MODAL) != 0) {
            return -1;
        }
    }

    return -1;
}
