#pragma once
// The in-game mouse's cursors as the game ships them, and the interface art, fonts and messages
// that the mouse and skill-picker tests lay over the content: the action pictures and their
// frames, the picker's panel, buttons and large digits, and fonts 101 and 103 as 5 x 7 capitals.
// The test art is drawn in the fixture palette's colours (the entries nearest to the ones meant);
// the cursors come from the content's drawing kit.
#include <map>
#include <string>
#include <vector>

#include "content_writer.h"

// Interface art list indexes and sizes that the tests lean on.
static constexpr int MOUSE_ART_ACTION_SIZE = 40;  // every action picture is square
static constexpr int MOUSE_ART_ARROW_SIZE = 16;   // the command arrow and its mirror
static constexpr int MOUSE_ART_ARROW_TIP = 1;     // the tip's row, and column from its side
static constexpr int MOUSE_ART_DIGIT_WIDTH = 14;
static constexpr int MOUSE_ART_DIGIT_HEIGHT = 24;
static constexpr int MOUSE_ART_DIGITS_WIDTH = 336;  // 12 cells a colour, two colours
static constexpr int MOUSE_ART_PICKER_WIDTH = 170;
static constexpr int MOUSE_ART_PICKER_HEIGHT = 370;
static constexpr int MOUSE_ART_WAIT_FRAMES = 4;
static constexpr int MOUSE_ART_WAIT_FPS = 8;  // the hourglass (25); the watch (26) runs at 10

// The cursor art by interface index: the hex cursor of each mouse mode, the command arrow and its
// mirror, the pointers, scroll arrows, crosshairs and wait cursors, and the inventory screens'
// move cursor. The offsets of each put its hot spot (the arrow's tip, the hex's or crosshair's
// middle) at the mouse, on the map and on the inventory screens, and the move mode's hex on the
// hex that a click there walks to.
void mouseArtAddCursors(ContentInterfaceArtMap &art);

// Files by path relative to a content root, '/' separated: "art/intrface/intrface.lst" (which
// replaces the content set's) with the cursors above and the test art, its frames, "font1.aaf",
// "font3.aaf" and "text/english/game/mervane.msg".
// palette: the bytes of a palette file ("color.pal"), whose first 768 bytes are the colours.
std::map<std::string, std::vector<unsigned char>> mouseArtFiles(
    const std::vector<unsigned char> &palette);
