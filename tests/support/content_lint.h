#pragma once
// A lint of a content folder (the game's search root: art, text, data, maps, ...) with the
// engine's own readers: every art-list line names a frame the art reader accepts; every message
// file, font and table loads with its reader; the area table has its 49 areas and every world
// tile its 42 sub-tile keys; the splash images, the global variables, the death endings, the
// prototypes, the maps and the premade characters load. Each problem is one line that names its
// file. Screens that add files to the generated set add their checks here.
#include <string>
#include <vector>

std::vector<std::string> contentLint(const std::string &root);
