/*
 * Loads a speech and its list of timed mouth shapes, plays the sound and works out which shape the
 * mouth should have now. lipsLoad fills the shared gLipsData from the .LIP file and opens the
 * sound; lipsStart then plays it, and lipsTicker, called repeatedly, compares the play position
 * with the markers and moves _head_marker_current forward. A change of phoneme goes out through
 * gLipsCurrentPhoneme and gLipsPhonemeChanged. A missing sound is tolerated throughout, while a
 * damaged .LIP file makes the load fail with everything freed. There is one set of state, so
 * loading a speech discards the one before.
 */
#include "lip_sync.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "audio.h"
#include "compat.h"
#include "db.h"
#include "debug.h"
#include "game_sound.h"
#include "memory.h"
#include "sound.h"

// The bytes lipsReadHeader consumes for each layout. Version 1: 4 + 12 * 4 + 7 * 4 + 8 + 4 + 8 +
// 260 = 360; version 2: 4 + 7 * 4 + 8 + 4 = 44. They feed the size check in lipsReadFile, so they
// must change together with the reads.
static constexpr int LIPS_V1_HEADER_SIZE = 360;
static constexpr int LIPS_V2_HEADER_SIZE = 44;
static constexpr int LIPS_MARKER_SIZE = 8;
static constexpr int LIPS_STOP_REFERENCE = 3;  // the marker a restarted sound is measured by
static constexpr int LIPS_ENOUGH_MARKERS = 6;  // fewer: marker 0 stands in
static constexpr double LIPS_VOLUME_SHARE = 0.69;

LipsData gLipsData;
int gLipsCurrentPhoneme = 0;
int gLipsPreviousPhoneme = 0;
bool gLipsPhonemeChanged = false;
// The marker the sound has yet to pass; the phoneme showing usually belongs to the one before it.
int _head_marker_current = 0;

// Holds 15 characters and the terminator; lipsLoad cuts a longer head name.
static char gLipsHeadFolder[16];
static LipsPositionProc *gLipsPositionProc;

void lipsSetPositionProc(LipsPositionProc *proc)
{
    gLipsPositionProc = proc;
}

// A position procedure takes precedence over the sound, and with neither the position is 0, so the
// walk in lipsTicker does not advance past markers at 0 or later.
static int lipsPosition()
{
    if (gLipsPositionProc != nullptr) {
        return gLipsPositionProc();
    }
    return gLipsData.sound != nullptr ? _soundGetPosition(gLipsData.sound) : 0;
}

// The head's lip sheet has a frame for phonemes 0..41 only: others show the resting mouth, and
// a marker without its phoneme does too.
static int lipsPhonemeOf(int marker)
{
    if (marker < 0 || marker >= gLipsData.phonemeCount) {
        return 0;
    }
    int phoneme = gLipsData.phonemes[marker];
    return phoneme < LIPS_PHONEMES ? phoneme : 0;
}

// Keeps the sound allocated, so lipsStart can play it again. The loop flag goes as well as the
// playing flag, and gLipsCurrentPhoneme is left for the caller to set.
static void lipsStop()
{
    _head_marker_current = 0;
    if (gLipsData.sound != nullptr) {
        soundStop(gLipsData.sound);
    }
    gLipsData.flags &= ~(LIPS_FLAG_PLAYING | LIPS_FLAG_LOOP);
}

int lipsFree()
{
    if (gLipsData.sound != nullptr) {
        lipsStop();
        soundDelete(gLipsData.sound);
        gLipsData.sound = nullptr;
    }
    // Freed whether or not there was a sound, since markers can be loaded without one. The
    // pointers and counts are cleared together because lipsPhonemeOf and lipsTicker trust the
    // counts alone.
    internal_free(gLipsData.phonemes);
    gLipsData.phonemes = nullptr;
    gLipsData.phonemeCount = 0;
    internal_free(gLipsData.markers);
    gLipsData.markers = nullptr;
    gLipsData.markerCount = 0;
    return 0;
}

// Values read before a failure stay stored, so the caller has to discard them.
static bool lipsReadInts(XFile *stream, int *values, int count)
{
    for (int index = 0; index < count; index++) {
        if (fileReadInt32(stream, &values[index]) == -1) {
            return false;
        }
    }
    return true;
}

static bool lipsReadText(XFile *stream, char *text, int length)
{
    return fileRead(text, 1, length, stream) == (size_t)length;
}

// The header of either layout; false on a short read or a version of neither.
static bool lipsReadHeader(XFile *stream, const char *path, int *headerSize)
{
    if (fileReadInt32(stream, &gLipsData.version) == -1) {
        return false;
    }
    int words[12];
    char name[LIPS_NAME_SIZE];
    char extension[4];
    if (gLipsData.version == 1) {
        debugPrint("\nLoading old save-file version (1)");
        // Offsets 4 to 48 and the seven kept words from 52.
        if (!lipsReadInts(stream, words, 12) || !lipsReadInts(stream, gLipsData.kept, 7)) {
            return false;
        }
        // words[i] comes from byte 4 + 4 * i of the file: the phoneme count, words[8], from byte
        // 36 and the marker count, words[10], from byte 44. Words 2, 4, 5 and 11 are dropped.
        gLipsData.headerWord = words[0];
        gLipsData.flags = words[1];
        gLipsData.kept[7] = words[3];
        gLipsData.kept[8] = words[6];
        gLipsData.startOffset = words[7];
        gLipsData.phonemeCount = words[8];
        gLipsData.kept[9] = words[9];
        gLipsData.markerCount = words[10];
        char extensions[8];
        char keptPath[260];
        // Of these texts the name alone is used; the others are read to bring the stream to the
        // phonemes that follow.
        if (!lipsReadText(stream, name, LIPS_NAME_SIZE) || !lipsReadText(stream, extension, 4)
            || !lipsReadText(stream, extensions, 8) || !lipsReadText(stream, keptPath, 260)) {
            return false;
        }
        *headerSize = LIPS_V1_HEADER_SIZE;
    } else if (gLipsData.version == 2) {
        debugPrint("\nLoading current save-file version (2)");
        if (!lipsReadInts(stream, words, 7)) {
            return false;
        }
        gLipsData.headerWord = words[0];
        gLipsData.flags = words[1];
        gLipsData.kept[7] = words[2];
        gLipsData.kept[8] = words[3];
        gLipsData.phonemeCount = words[4];
        gLipsData.kept[9] = words[5];
        gLipsData.markerCount = words[6];
        if (!lipsReadText(stream, name, LIPS_NAME_SIZE) || !lipsReadText(stream, extension, 4)) {
            return false;
        }
        *headerSize = LIPS_V2_HEADER_SIZE;
    } else {
        debugPrint("\nError: Lips file WRONG version: %s!", path);
        return false;
    }
    // The name fills its field when it is 8 characters long.
    memcpy(gLipsData.speechName, name, LIPS_NAME_SIZE);
    gLipsData.speechName[LIPS_NAME_SIZE] = '\0';
    return true;
}

// The file's phonemes and markers after its header; -1 (logged) when they cannot be had.
static int lipsReadFile(XFile *stream, const char *path)
{
    int headerSize;
    if (!lipsReadHeader(stream, path, &headerSize)) {
        // The counts may already be set when a later part of the header fails to read, and they
        // must not stand without their arrays.
        gLipsData.phonemeCount = 0;
        gLipsData.markerCount = 0;
        return -1;
    }

    // Counts the file cannot hold are refused before anything is allocated.
    long size = fileGetSize(stream);
    // Summed in long long because a marker count of 0x20000000 times 8 no longer fits an int. Ten
    // phonemes and ten markers in version 2 need 44 + 10 + 80 = 134 bytes; a longer file is
    // accepted. Negative counts are tested separately, as they would make the sum smaller.
    long long needed = (long long)headerSize + gLipsData.phonemeCount
        + (long long)gLipsData.markerCount * LIPS_MARKER_SIZE;
    if (gLipsData.phonemeCount < 0 || gLipsData.markerCount < 0 || needed > size) {
        debugPrint("\nError: Lips file %s: %d phonemes and %d markers do not fit its %ld bytes!",
            path, gLipsData.phonemeCount, gLipsData.markerCount, size);
        gLipsData.phonemeCount = 0;
        gLipsData.markerCount = 0;
        return -1;
    }

    if (gLipsData.phonemeCount > 0) {
        gLipsData.phonemes = (unsigned char *)internal_malloc(gLipsData.phonemeCount);
        if (gLipsData.phonemes == nullptr) {
            debugPrint("Out of memory in lips_load_file.'\n");
            gLipsData.phonemeCount = 0;
            gLipsData.markerCount = 0;
            return -1;
        }
        if (fileRead(gLipsData.phonemes, 1, gLipsData.phonemeCount, stream)
            != (size_t)gLipsData.phonemeCount) {
            // The array stays in gLipsData on this failure; lipsLoad releases it through lipsFree.
            debugPrint("lips_load_file: Error reading phoneme type.\n");
            gLipsData.markerCount = 0;
            return -1;
        }
        // A bad phoneme is logged but kept, and lipsPhonemeOf turns it into 0 when it is shown.
        for (int index = 0; index < gLipsData.phonemeCount; index++) {
            if (gLipsData.phonemes[index] >= LIPS_PHONEMES) {
                debugPrint("\nLoad error: Speech phoneme %d is invalid (%d)!", index,
                    gLipsData.phonemes[index]);
            }
        }
    }

    if (gLipsData.markerCount > 0) {
        gLipsData.markers =
            (SpeechMarker *)internal_malloc(sizeof(SpeechMarker) * gLipsData.markerCount);
        if (gLipsData.markers == nullptr) {
            debugPrint("Out of memory in lips_load_file.'\n");
            gLipsData.markerCount = 0;
            return -1;
        }
        for (int index = 0; index < gLipsData.markerCount; index++) {
            SpeechMarker *marker = &gLipsData.markers[index];
            if (fileReadInt32(stream, &marker->type) == -1
                || fileReadInt32(stream, &marker->position) == -1) {
                debugPrint("lips_load_file: Error reading marker type.");
                return -1;
            }
            if (index == 0) {
                if (marker->type > 1) {
                    debugPrint("\nLoad error: Speech marker 0 is invalid (%d)!", marker->type);
                }
                if (marker->position != 0) {
                    debugPrint(
                        "Load error: Speech marker 0 has invalid position(%d)!", marker->position);
                }
            } else {
                if (marker->type > 1) {
                    debugPrint(
                        "\nLoad error: Speech marker %d is invalid (%d)!", index, marker->type);
                }
                // Equal positions are accepted: the walk passes both markers in the same tick and
                // the later one's phoneme is shown.
                if (marker->position < gLipsData.markers[index - 1].position) {
                    debugPrint("Load error: Speech marker %d has invalid position(%d)!", index,
                        marker->position);
                }
            }
        }
    }
    return 0;
}

// Builds the path from the head folder and gLipsData.speechName, so both must be set first.
// Failure leaves the sound null, which the other functions check for, and lipsLoad still succeeds.
static void lipsMakeSpeech()
{
    gLipsData.sound = soundAllocate(SOUND_TYPE_MEMORY, SOUND_FLAG_16BIT);
    if (gLipsData.sound == nullptr) {
        debugPrint("\nsoundAllocate falied in lips_make_speech!");
        return;
    }
    if (soundSetFileIO(gLipsData.sound, audioOpen, audioClose, audioRead, audioWrite, audioSeek,
            audioTell, audioGetSize)
        != 0) {
        debugPrint("Ack!");
        debugPrint("Error!");
    }
    char path[COMPAT_MAX_PATH];
    snprintf(path, sizeof(path), "%s%s\\%s.%s", "SOUND\\SPEECH\\", gLipsHeadFolder,
        gLipsData.speechName, "ACM");
    if (soundLoad(gLipsData.sound, path) != 0) {
        soundDelete(gLipsData.sound);
        gLipsData.sound = nullptr;
        debugPrint("lips_make_speech: soundLoad failed with path ");
        debugPrint("%s -- file probably doesn't exist.\n", path);
    }
}

int lipsLoad(const char *speechName, const char *headName)
{
    if (speechName == nullptr) {
        speechName = "";
    }
    snprintf(gLipsHeadFolder, sizeof(gLipsHeadFolder), "%s", headName != nullptr ? headName : "");

    // The .LIP name: the speech name to its first full stop, at most 8 characters.
    char baseName[LIPS_NAME_SIZE + 1];
    size_t length = strcspn(speechName, ".");
    if (length > LIPS_NAME_SIZE) {
        length = LIPS_NAME_SIZE;
    }
    memcpy(baseName, speechName, length);
    baseName[length] = '\0';
    char path[COMPAT_MAX_PATH];
    snprintf(
        path, sizeof(path), "%s%s\\%s.%s", "SOUND\\SPEECH\\", gLipsHeadFolder, baseName, "LIP");

    // Must come before the reset below, which would otherwise lose the pointers to the old sound
    // and arrays.
    lipsFree();
    gLipsData = LipsData {};

    XFile *stream = fileOpen(path, "rb");
    if (stream != nullptr) {
        int rc = lipsReadFile(stream, path);
        fileClose(stream);
        if (rc == -1) {
            lipsFree();
            return -1;
        }
    } else {
        // The counts are still 0 from the reset, so this speech plays with the mouth at rest.
        snprintf(gLipsData.speechName, sizeof(gLipsData.speechName), "%s", speechName);
    }

    // Replaces the offset a version 1 header may have supplied, so playing begins at the start of
    // the sound.
    gLipsData.startOffset = 0;
    if (gLipsData.version == 1) {
        gLipsData.headerWord = 0x5800;
        gLipsData.kept[0] = 0;
        gLipsData.kept[1] = 0;
        gLipsData.kept[2] = 50;
        gLipsData.kept[3] = 100;
    }
    memcpy(gLipsData.speechExtension, "ACM", 4);
    memcpy(gLipsData.textExtension, "TXT", 4);
    memcpy(gLipsData.lipExtension, "LIP", 4);

    lipsMakeSpeech();
    _head_marker_current = 0;
    // Shows the first marker's phoneme before any sound is heard. gLipsPreviousPhoneme is left
    // alone, so the next tick reports this one if it differs from the last speech's.
    gLipsCurrentPhoneme = lipsPhonemeOf(0);
    return 0;
}

int lipsStart()
{
    _head_marker_current = 0;
    gLipsData.flags |= LIPS_FLAG_PLAYING;
    if (gLipsData.sound != nullptr
        && _soundSetPosition(gLipsData.sound, gLipsData.startOffset) != 0) {
        debugPrint("Failed set of start_offset!\n");
    }
    // Passes the markers before the starting point so that the mouth begins with the right shape.
    // With a start offset of 500 and markers at 0, 400 and 900, the phoneme of marker 1 is shown
    // and marker 2 is next.
    while (_head_marker_current < gLipsData.markerCount
        && gLipsData.markers[_head_marker_current].position < gLipsData.startOffset) {
        gLipsCurrentPhoneme = lipsPhonemeOf(_head_marker_current);
        _head_marker_current++;
    }

    if (gLipsData.sound != nullptr) {
        // The cast drops the fraction: a speech volume of 101 gives 69.
        soundSetVolume(gLipsData.sound, (int)(speechGetVolume() * LIPS_VOLUME_SHARE));
    }
    // Without a playing sound the flag set above has to be cleared again, or lipsTicker would go
    // on walking the markers.
    if (gLipsData.sound == nullptr || soundPlay(gLipsData.sound) != 0) {
        debugPrint("Failed play!\n");
        lipsStop();
    }
    return 0;
}

void lipsTicker()
{
    // Without markers the speech plays on and no mouth follows it.
    if ((gLipsData.flags & LIPS_FLAG_PLAYING) != 0 && gLipsData.markerCount > 0) {
        int position = lipsPosition();
        int count = gLipsData.markerCount;
        int marker = _head_marker_current;
        // lipsStart leaves the index equal to the count when the offset lies beyond the last
        // marker.
        if (marker >= count) {
            marker = 0;
        }
        // Takes as many markers as the sound has passed since the last tick. With markers at 0,
        // 1000, 2000 and 3000 and a position of 1500, markers 0 and 1 are passed, the phoneme of
        // marker 1 is shown and marker 2 is next. A marker exactly at the position is not passed
        // yet.
        if (position > gLipsData.markers[marker].position) {
            do {
                gLipsCurrentPhoneme = lipsPhonemeOf(marker);
                marker++;
            } while (marker < count && gLipsData.markers[marker].position < position);
            // Passing the last marker ends the speech, so its own phoneme is replaced by the
            // resting mouth. When looping, later ticks repeat the walk from marker 0 with the same
            // result until the position drops back.
            if (marker >= count) {
                gLipsCurrentPhoneme = 0;
                marker = 0;
                if ((gLipsData.flags & LIPS_FLAG_LOOP) == 0) {
                    lipsStop();
                }
            }
        }

        // While the last marker is awaited, a restarted sound lies below it and the walk above
        // would not move. With ten markers, marker 9 awaited and marker 3 at 3000, a position of
        // 200 reveals the restart. Index 3 is within the array because smaller lists use marker 0.
        if (marker >= count - 1) {
            int reference = LIPS_STOP_REFERENCE;
            if (count < LIPS_ENOUGH_MARKERS) {
                debugPrint("Error: Too few markers to stop speech!");
                reference = 0;
            }
            // A position before the reference: the sound has started over.
            if (position < gLipsData.markers[reference].position) {
                gLipsCurrentPhoneme = 0;
                marker = 0;
                if ((gLipsData.flags & LIPS_FLAG_LOOP) == 0) {
                    lipsStop();
                }
            }
        }
        _head_marker_current = marker;
    }

    // Outside the playing test, so that the phoneme set by lipsLoad or by the end of a speech is
    // reported too. Several markers passed in one tick give a single report, of the last phoneme.
    if (gLipsCurrentPhoneme != gLipsPreviousPhoneme) {
        gLipsPreviousPhoneme = gLipsCurrentPhoneme;
        gLipsPhonemeChanged = true;
    }
    soundContinueAll();
}
