#pragma once
// The scrolling credits: a text file of the language's folder rolled up the screen one pixel
// row at a time over an optional picture, until the file has left the screen or any input.
//
// A line's first character chooses its style: ';' a comment (not shown), '@' a title, '#' a
// name in grey, anything else a name. An empty line scrolls a blank line.

static constexpr int CREDITS_ROW_DELAY = 38;  // ms a pixel row, whatever the frame rate
static constexpr int CREDITS_LINE_SIZE = 256;

// backgroundFid: the frame of a picture shown centred, -1 for none. alternative swaps the
// title and name styles (the quotes).
void creditsOpen(const char *fileName, int backgroundFid, bool alternative);
