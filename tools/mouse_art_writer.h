#pragma once
// The interface art, fonts and messages of the in-game mouse and the skill picker, drawn in the
// fixture palette's colours: cursors, the hex cursor, the action pictures and their frames, the
// picker's panel, buttons and large digits, and fonts 101 and 103 as 5 x 7 capitals. Colours are
// the entries of the given palette nearest to the ones meant.
#include <map>
#include <string>
#include <vector>

// Interface art list indexes and sizes that the tests lean on.
static constexpr int MOUSE_ART_ACTION_SIZE = 40;  // every action picture is square
static constexpr int MOUSE_ART_ARROW_SIZE = 16;   // the command arrow and its mirror
static constexpr int MOUSE_ART_DIGIT_WIDTH = 14;
static constexpr int MOUSE_ART_DIGIT_HEIGHT = 24;
static constexpr int MOUSE_ART_DIGITS_WIDTH = 336;  // 12 cells a colour, two colours
static constexpr int MOUSE_ART_PICKER_WIDTH = 170;
static constexpr int MOUSE_ART_PICKER_HEIGHT = 370;
static constexpr int MOUSE_ART_WAIT_FRAMES = 4;
static constexpr int MOUSE_ART_WAIT_FPS = 8;  // the planet (25); the watch (26) runs at 10

// Files by path relative to a content root, '/' separated: "art/intrface/intrface.lst" (which
// replaces the content set's), its frames, "font1.aaf", "font3.aaf" and
// "text/english/game/mervane.msg".
// palette: the bytes of a palette file ("color.pal"), whose first 768 bytes are the colours.
std::map<std::string, std::vector<unsigned char>> mouseArtFiles(
    const std::vector<unsigned char> &palette);
