#pragma once
// A lint of a content folder (the game's search root: art, text, data, maps, ...) with the
// engine's own readers: every art-list line names a frame the art reader accepts; every message
// file, font and table loads with its reader; the area table has its 49 areas and every world
// tile its 42 sub-tile keys; the splash images, the global variables, the death endings, the
// prototypes, the maps and the premade characters load. Each problem is one line that names its
// file. Screens that add files to the generated set add their checks here.
//
// contentScreenTable() lists, in one place, the art, movies, sounds, messages and texts that the
// engine's screens open; the lint requires each of them drawn, playable or written in the set:
// never the list's blank placeholder, never a message that only names its own file and number.
#include <map>
#include <string>
#include <vector>

struct ContentScreenItem {
    enum Kind {
        ART,      // interface art by index: drawn, not the list's placeholder
        SURFACE,  // interface art the engine draws into: present at its size, not the placeholder
        MOVIE,    // a movie by number of the movie table
        SOUND,    // a sound effect by name
        MESSAGE,  // messages first to last of a message file
        TEXT,     // text files first to last: name is their path under text/english/, %d the number
    };

    const char *screen;
    Kind kind;
    int first;
    int last;               // the same as first for one
    const char *name = "";  // a sound's, a message file's or a text file's name
};

const std::vector<ContentScreenItem> &contentScreenTable();

std::vector<std::string> contentLint(const std::string &root);

// The texts of a message file's bytes by number, as written.
std::map<int, std::string> contentMessageTexts(const std::vector<unsigned char> &bytes);
