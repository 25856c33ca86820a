// Input: a saved game's preferences record, plain or gzip-compressed as the file layer reads
// either. Whatever the bytes, every working value ends inside its range and the configuration
// file is never written.
#include "preferences.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

#include "db.h"
#include "fuzz_scratch.h"

// The file layer reads a file that starts with the gzip magic through zlib: what the record
// holds is what it yields, not the bytes on disk.
static bool wholeRecordThroughFileLayer(const char *path)
{
    XFile *stream = fileOpen(path, "rb");
    if (stream == nullptr) {
        abort();
    }
    unsigned char record[PREF_SAVE_RECORD_SIZE];
    bool whole = fileRead(record, 1, sizeof(record), stream) == sizeof(record);
    fileClose(stream);
    return whole;
}

static bool inside(double value, double min, double max)
{
    return isfinite(value) && value >= min && value <= max;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        fuzzEnterScratchFolder();
        ready = true;
    }
    fuzzScratchWrite("prefs.bin", data, size);
    XFile *stream = fileOpen("prefs.bin", "rb");
    if (stream == nullptr) {
        abort();
    }
    int rc = preferencesLoad(stream);
    fileClose(stream);

    if ((rc == 0) != wholeRecordThroughFileLayer("prefs.bin")
        || !inside(gPreferencesViolenceLevel1, 0, 3) || !inside(gPreferencesCombatSpeed1, 0, 50)
        || !inside(gPreferencesPlayerSpeedup1, 0, 1) || !inside(gPreferencesMasterVolume1, 0, 32767)
        || !inside(gPreferencesTextBaseDelay1, 1.0, 6.0)
        || !inside(gPreferencesBrightness1, PREF_BRIGHTNESS_MIN, PREF_BRIGHTNESS_MAX)
        || !inside(gPreferencesMouseSensitivity1, 1.0, 2.5)) {
        abort();
    }
    return 0;
}
