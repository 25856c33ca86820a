#include "selfrun.h"

#include "db.h"

int selfrunInitFileList(char ***names, int *count)
{
    if (names == nullptr || count == nullptr) {
        return -1;
    }
    *count = fileNameListInit("selfrun\\*.sdf", names, 0, 0);
    return 0;
}

int selfrunFreeFileList(char ***names)
{
    if (names == nullptr) {
        return -1;
    }
    fileNameListFree(names, 0);
    return 0;
}

int selfrunPreparePlayback(const char *, SelfrunData *)
{
    return -1;
}

void selfrunPlaybackLoop(SelfrunData *) { }

int selfrunPrepareRecording(const char *, const char *, SelfrunData *)
{
    return -1;
}

void selfrunRecordingLoop(SelfrunData *) { }
