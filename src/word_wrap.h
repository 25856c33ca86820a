#pragma once
// Splits a text into lines that fit a pixel width in the current font.

static constexpr int WORD_WRAP_MAX_COUNT = 64;  // offsets, so at most 63 lines

// offsets (WORD_WRAP_MAX_COUNT entries) gets where each line starts and, last, where the
// text ends: line i runs from offsets[i] to offsets[i + 1] - 1. After a wrap the end is one
// past the terminating zero. -1 when the width is below the widest character, more than 63
// lines are needed or the text is too long for 16-bit offsets; the offsets written remain.
int wordWrap(const char *string, int width, short *offsets, short *count);
