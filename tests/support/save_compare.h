#pragma once
// Two SAVE.DAT files of one game, written by two runs of the program, compared record by record.
#include <string>
#include <vector>

// A file's bytes, read at once: the fuzz target compares slots at every input. Empty when
// missing.
std::vector<unsigned char> saveFileBytes(const std::string &path);
// A gzip file's bytes as they were before compression, so that a difference's offset points
// into the file the engine wrote; other files as they are.
std::vector<unsigned char> slotFileBytes(const std::string &path);

// The record sizes from a save's or a load's log lines ("written" or "read"), in handler order.
std::vector<int> saveHandlerSizes(const std::string &log, const char *verb);

// Where the files differ: "picture" once when the header's picture of the view does, "header+N"
// for another byte of the header (the real date and time of saving are left out), "H+N" for
// byte N of handler H's record (the sizes from the save's log), "length" when the lengths
// differ. Empty when they agree.
std::vector<std::string> saveDifferences(const std::vector<unsigned char> &one,
    const std::vector<unsigned char> &two, const std::vector<int> &sizes);

// The files of two slot folders that differ, by their path in the slot: "NAME:missing" when the
// second lacks it, "NAME:added" when only the second has it, "NAME:from+N" when they differ from
// byte N on, counted in the file before compression for a gzip file. maps: the map copies (every
// .SAV but AUTOMAP.SAV), else the other files but SAVE.DAT.
std::vector<std::string> slotFileDifferences(
    const std::string &one, const std::string &two, bool maps);

// The map copies of two slot folders whose objects blocks differ: "NAME:objects+N" for byte N of
// the block, "NAME:missing" when the second lacks the copy or either has no whole block.
std::vector<std::string> slotMapObjectDifferences(const std::string &one, const std::string &two);
