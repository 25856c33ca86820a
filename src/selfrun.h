#pragma once
// Self-running demos: descriptors in "selfrun\" naming an input recording and a map. Until
// playback and recording land, every demo is refused.

static constexpr int SELFRUN_NAME_SIZE = 13;  // 12 characters and the terminator

struct SelfrunData {
    char recordingFileName[SELFRUN_NAME_SIZE];  // within "selfrun\"
    char mapFileName[SELFRUN_NAME_SIZE];
    int stopKeyCode;  // ends a recording; withheld from the game during playback
};

// The descriptors ("selfrun\*.sdf") over the whole search path; 0, or -1 for a null pointer.
int selfrunInitFileList(char ***names, int *count);
int selfrunFreeFileList(char ***names);  // 0, or -1 for null

// 0 when playback or recording may start, -1 otherwise.
int selfrunPreparePlayback(const char *fileName, SelfrunData *data);
void selfrunPlaybackLoop(SelfrunData *data);
int selfrunPrepareRecording(const char *name, const char *mapFileName, SelfrunData *data);
void selfrunRecordingLoop(SelfrunData *data);
