/*
 * Records a session of input into a file and plays it back as a demo, each described by a small
 * descriptor in the selfrun folder that holds the recording's name, a map name and a stop key. A
 * prepare call checks its arguments, reads or writes the descriptor and moves the shared state
 * from idle to playing or recording. The matching loop does nothing unless it finds that state,
 * then runs frames until the end and returns the state to idle. The caller carries the descriptor
 * data from the one call to the other.
 */
#include "selfrun.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "compat.h"
#include "db.h"
#include "debug.h"
#include "fps_limiter.h"
#include "game.h"
#include "input.h"
#include "mouse.h"
#include "settings.h"
#include "vcr.h"
#include "video.h"

// Playback ends on a real key press or mouse button; mouse motion alone does not end it.
static constexpr int SELFRUN_PLAYBACK_TERMINATION =
    VCR_TERMINATE_ON_KEY_PRESS | VCR_TERMINATE_ON_MOUSE_PRESS;

static int gSelfrunState = SELFRUN_STATE_IDLE;
static SelfrunKeyHandler *gSelfrunKeyHandler = gameHandleKey;

// Succeeds even when nothing matches, so callers must look at the count. The names go back through
// selfrunFreeFileList.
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

// Null counts as length 0 and is refused like an empty name. Dots and separators are refused too,
// so the extensions added later are the only ones.
bool selfrunNameIsValid(const char *name)
{
    size_t length = name != nullptr ? strlen(name) : 0;
    if (length == 0 || length > SELFRUN_NAME_MAX_LENGTH) {
        return false;
    }
    for (size_t index = 0; index < length; index++) {
        // isalnum is undefined for negative values, which a plain char above 127 can be.
        unsigned char ch = (unsigned char)name[index];
        if (!isalnum(ch) && ch != '_' && ch != '-') {
            return false;
        }
    }
    return true;
}

// Descriptors come from anywhere: a name must end within its field and stay inside its folder.
static bool selfrunFileNameIsPlain(const char *name)
{
    // The terminator is looked for first, because strpbrk and strstr below would run past a field
    // without one.
    if (memchr(name, '\0', SELFRUN_NAME_SIZE) == nullptr || name[0] == '\0') {
        return false;
    }
    return strpbrk(name, "\\/:") == nullptr && strstr(name, "..") == nullptr;
}

// The recorder's state without its pending-stop bit.
static bool selfrunRecorderIdle()
{
    return (vcrGetState() & ~VCR_STATE_STOP_REQUESTED) == VCR_STATE_TURNED_OFF;
}

int selfrunReadData(const char *path, SelfrunData *data)
{
    if (path == nullptr || data == nullptr) {
        return -1;
    }

    XFile *stream = fileOpen(path, "rb");
    if (stream == nullptr) {
        return -1;
    }

    // Filled locally so that the caller's data stays untouched when a read or a name check fails.
    SelfrunData read;
    // The order is the file layout: recording name, map name, stop key. The first short read skips
    // the rest, and the stream is closed either way.
    int rc = fileRead(read.recordingFileName, 1, SELFRUN_NAME_SIZE, stream) == SELFRUN_NAME_SIZE
            && fileRead(read.mapFileName, 1, SELFRUN_NAME_SIZE, stream) == SELFRUN_NAME_SIZE
            && fileReadInt32(stream, &(read.stopKeyCode)) == 0
        ? 0
        : -1;
    fileClose(stream);

    if (rc == -1) {
        debugPrint("\nselfrun: %s is too short", path);
        return -1;
    }
    if (!selfrunFileNameIsPlain(read.recordingFileName)
        || !selfrunFileNameIsPlain(read.mapFileName)) {
        debugPrint("\nselfrun: %s names a file outside its folder", path);
        return -1;
    }
    *data = read;
    return 0;
}

// Both name fields are written at full size, bytes after the terminator included, so the caller
// should have cleared them.
int selfrunWriteData(const char *path, SelfrunData *data)
{
    if (path == nullptr || data == nullptr) {
        return -1;
    }

    char folder[COMPAT_MAX_PATH];
    snprintf(folder, sizeof(folder), "%s\\selfrun\\", settings.system.master_patches.c_str());
    compat_mkdir(folder);

    XFile *stream = fileOpen(path, "wb");
    if (stream == nullptr) {
        return -1;
    }
    int rc = fileWrite(data->recordingFileName, 1, SELFRUN_NAME_SIZE, stream) == SELFRUN_NAME_SIZE
            && fileWrite(data->mapFileName, 1, SELFRUN_NAME_SIZE, stream) == SELFRUN_NAME_SIZE
            && fileWriteInt32(stream, data->stopKeyCode) == 0
        ? 0
        : -1;
    fileClose(stream);
    return rc;
}

int selfrunPreparePlayback(const char *fileName, SelfrunData *data)
{
    if (fileName == nullptr || data == nullptr || !selfrunRecorderIdle()
        || gSelfrunState != SELFRUN_STATE_IDLE) {
        return -1;
    }

    char path[COMPAT_MAX_PATH];
    snprintf(path, sizeof(path), "selfrun\\%s", fileName);
    if (selfrunReadData(path, data) != 0) {
        return -1;
    }

    // Set only once the descriptor has been read, so a failed call leaves the state idle and
    // another demo can be tried.
    gSelfrunState = SELFRUN_STATE_PLAYING;
    return 0;
}

// Shows the cursor for the loops when it was hidden; true when it was.
static bool selfrunShowCursor()
{
    bool hidden = cursorIsHidden();
    if (hidden) {
        mouseShowCursor();
    }
    return hidden;
}

void selfrunPlaybackLoop(SelfrunData *data)
{
    if (data == nullptr || gSelfrunState != SELFRUN_STATE_PLAYING) {
        return;
    }

    char path[COMPAT_MAX_PATH];
    snprintf(path, sizeof(path), "selfrun\\%s", data->recordingFileName);
    if (!vcrPlay(path, SELFRUN_PLAYBACK_TERMINATION, selfrunPlaybackCompleted)) {
        // Left playing, no later demo could start.
        gSelfrunState = SELFRUN_STATE_IDLE;
        return;
    }

    bool cursorWasHidden = selfrunShowCursor();

    // selfrunPlaybackCompleted ends this loop by setting the state to idle; nothing in the body
    // does so directly.
    while (gSelfrunState == SELFRUN_STATE_PLAYING) {
        sharedFpsLimiter.mark();
        int code = inputGetInput();
        // The stop key belongs to the recording and is kept from the handler; here it does not end
        // the loop.
        if (code != data->stopKeyCode) {
            gSelfrunKeyHandler(code, false);
        }
        renderPresent();
        sharedFpsLimiter.throttle();
    }

    // A mouse press can end the playback, so frames go on until its event is used up and does not
    // reach the next screen.
    while (mouseGetEvent() != 0) {
        sharedFpsLimiter.mark();
        inputGetInput();
        renderPresent();
        sharedFpsLimiter.throttle();
    }

    if (cursorWasHidden) {
        mouseHideCursor();
    }
}

// The callback given to vcrPlay; the reason for the end makes no difference.
void selfrunPlaybackCompleted(int)
{
    gSelfrunState = SELFRUN_STATE_IDLE;
    _game_user_wants_to_quit = 2;
}

// With the name "demo" the descriptor is selfrun\demo.sdf and the recording it names is demo.vcr.
// The data is filled and the state changed only after the descriptor is written.
int selfrunPrepareRecording(const char *name, const char *mapFileName, SelfrunData *data)
{
    if (name == nullptr || mapFileName == nullptr || data == nullptr || !selfrunRecorderIdle()
        || gSelfrunState != SELFRUN_STATE_IDLE) {
        return -1;
    }

    // The name becomes two paths, the map name a field of 12 characters.
    if (!selfrunNameIsValid(name)) {
        debugPrint("\nselfrun: \"%s\" is no recording name", name);
        return -1;
    }
    // A length equal to the field size is refused as well, since strcpy below also needs room for
    // the terminator.
    if (strlen(mapFileName) >= SELFRUN_NAME_SIZE || !selfrunFileNameIsPlain(mapFileName)) {
        debugPrint("\nselfrun: the map name \"%s\" does not fit a descriptor", mapFileName);
        return -1;
    }

    SelfrunData prepared;
    memset(&prepared, 0, sizeof(prepared));
    snprintf(prepared.recordingFileName, SELFRUN_NAME_SIZE, "%s.vcr", name);
    strcpy(prepared.mapFileName, mapFileName);
    prepared.stopKeyCode = SELFRUN_STOP_KEY_CODE;

    char path[COMPAT_MAX_PATH];
    snprintf(path, sizeof(path), "selfrun\\%s.sdf", name);
    if (selfrunWriteData(path, &prepared) != 0) {
        debugPrint("\nselfrun: %s cannot be written", path);
        return -1;
    }

    *data = prepared;
    gSelfrunState = SELFRUN_STATE_RECORDING;
    return 0;
}

void selfrunRecordingLoop(SelfrunData *data)
{
    if (data == nullptr || gSelfrunState != SELFRUN_STATE_RECORDING) {
        return;
    }

    char path[COMPAT_MAX_PATH];
    snprintf(path, sizeof(path), "selfrun\\%s", data->recordingFileName);
    if (!vcrRecord(path)) {
        gSelfrunState = SELFRUN_STATE_IDLE;
        return;
    }

    selfrunShowCursor();

    while (true) {
        sharedFpsLimiter.mark();
        int code = inputGetInput();
        // Tested before the handler is called, so the stop key ends the recording without acting
        // on the game.
        if (code == data->stopKeyCode) {
            break;
        }
        gSelfrunKeyHandler(code, false);
        renderPresent();
        sharedFpsLimiter.throttle();
    }

    vcrStop();
    _game_user_wants_to_quit = 2;
    // The break left a frame that was marked but neither presented nor throttled; these two calls
    // complete it.
    renderPresent();
    sharedFpsLimiter.throttle();
    gSelfrunState = SELFRUN_STATE_IDLE;
}

int selfrunGetState()
{
    return gSelfrunState;
}

// Null brings back gameHandleKey, so the loops can call the handler without a check.
void selfrunSetKeyHandler(SelfrunKeyHandler *handler)
{
    gSelfrunKeyHandler = handler != nullptr ? handler : gameHandleKey;
}

// Changes the state alone: a running loop of either kind is not told to stop the recorder, and the
// key handler stays as set.
void selfrunReset()
{
    gSelfrunState = SELFRUN_STATE_IDLE;
}
