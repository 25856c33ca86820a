#pragma once
// Input recordings built from their byte layout, and an independent reader of them, so tests
// and fuzz seeds do not depend on the recorder's own entry reader and writer.
#include <vector>

#include "vcr.h"

VcrEntry vcrInitialStateEntry(int mouseX, int mouseY, int keyboardLayout);
VcrEntry vcrKeyEntry(unsigned int time, unsigned int counter, int key, bool released = false);
VcrEntry vcrMouseEntry(unsigned int time, unsigned int counter, int dx, int dy, int buttons);

// The file image; an entry of an unknown type is written as a 12-byte head alone.
std::vector<unsigned char> vcrRecordingBytes(const std::vector<VcrEntry> &entries);

// Every whole entry up to the end, a cut or an unknown type; true when the bytes end exactly
// after the last entry.
bool vcrParseRecording(const std::vector<unsigned char> &bytes, std::vector<VcrEntry> *entries);
