#pragma once
// Lip sync of a talking head with its speech: the .LIP file beside the speech lists, for byte
// positions in the sound, the mouth shape (phoneme) shown from there on; the speech plays and
// the phoneme it has reached is reported once a frame.

struct Sound;

static constexpr int LIPS_PHONEMES = 42;     // mouth shapes 0..41; 0 is the resting mouth
static constexpr int LIPS_FLAG_LOOP = 0x01;  // the speech starts over at its end
static constexpr int LIPS_FLAG_PLAYING = 0x02;
static constexpr int LIPS_NAME_SIZE = 8;  // of the speech name in the file

struct SpeechMarker {
    int type;      // 0 or 1
    int position;  // bytes into the speech sound
};

struct LipsData {
    int version;  // 1 or 2
    int headerWord;
    int flags;
    Sound *sound;
    unsigned char *phonemes;  // phoneme i belongs to marker i
    int phonemeCount;
    SpeechMarker *markers;
    int markerCount;
    int startOffset;  // 0 after loading
    char speechName[LIPS_NAME_SIZE + 1];
    char speechExtension[4];  // "ACM" after loading
    char textExtension[4];    // "TXT"
    char lipExtension[4];     // "LIP"
    int kept[12];             // header words read and kept, not used
};

extern LipsData gLipsData;
extern int gLipsCurrentPhoneme;   // what the sound has reached; above 41 reads as 0
extern int gLipsPreviousPhoneme;  // the one last reported
extern bool gLipsPhonemeChanged;  // set when a new phoneme is reported; the reader clears it
extern int _head_marker_current;

// Frees what was loaded, reads "SOUND\SPEECH\<head>\<name>.LIP" (the name cut at its first
// full stop and to 8 characters) and loads the speech the file names. 0, also when only the
// sound failed or there is no .LIP file (then the speech is the name given and no markers are
// walked); -1 when the file is unreadable or damaged.
int lipsLoad(const char *speechName, const char *headName);
int lipsStart();  // plays the speech at 0.69 of the speech volume; 0
void lipsTicker();
int lipsFree();  // 0

// For tests: the speech's play position in place of its sound's; null restores the sound's.
typedef int(LipsPositionProc)();
void lipsSetPositionProc(LipsPositionProc *proc);
