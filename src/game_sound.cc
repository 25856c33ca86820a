/*
 * Runs the game's music, speech and sound effects on top of the sound library. gameSoundInit must
 * succeed before the loads and volume setters take effect. Music and speech each hold one sound at
 * a time and share their load and start steps, while effects are fire-and-forget sounds limited by
 * a counter that their end callback lowers. The last music request is remembered, so that music
 * switched off by a zero volume can start again. The rest builds effect file names from game
 * objects, keeps ambient map sounds coming through the event queue, and gives the library file
 * access by integer handle.
 */
#include "game_sound.h"

#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "art.h"
#include "audio.h"
#include "audio_file.h"
#include "combat.h"
#include "compat.h"
#include "config.h"
#include "db.h"
#include "debug.h"
#include "geometry.h"
#include "input.h"
#include "item.h"
#include "map.h"
#include "memory.h"
#include "movie.h"
#include "object.h"
#include "pointer_registry.h"
#include "proto.h"
#include "queue.h"
#include "random.h"
#include "settings.h"
#include "sound.h"
#include "sound_effects_cache.h"
#include "stat.h"
#include "window_manager.h"
#include "worldmap.h"

static constexpr int GAME_SOUND_MUSIC_PATH_MAX = 247;
static constexpr int GAME_SOUND_COPY_PIECE = 8192;
static constexpr int GAME_SOUND_READ_LIMIT = 0x40000;
// Keeps the size within an int once gameSoundInit multiplies it by 1024 to get bytes.
static constexpr int GAME_SOUND_CACHE_SIZE_MAX = 262143;  // kilobytes
static constexpr int GAME_SOUND_LOOPS = 0xFFFF;
static constexpr unsigned int GAME_SOUND_AMBIENT_SPACING = 5000;  // ms
// Twelve characters and the closing null.
static constexpr int GAME_SOUND_NAME_SIZE = 13;
static constexpr double GAME_SOUND_MUSIC_FACTOR = 0.94;
static constexpr double GAME_SOUND_SPEECH_FACTOR = 0.69;

static const char *const GAME_SOUND_SPEECH_FOLDER = "sound\\speech\\";
static const char *const GAME_SOUND_SFX_FOLDER = "sound\\sfx\\";

static bool gGameSoundInitialized;
static bool gGameSoundDebugEnabled;
static bool gSoundEffectsEnabled;
static bool gMusicEnabled;
static bool gSpeechEnabled;
static int gMasterVolume = GAME_SOUND_VOLUME_MAX;  // 0..32767, each of the four
static int gMusicVolume = GAME_SOUND_VOLUME_MAX;
static int gSoundEffectsVolume = GAME_SOUND_VOLUME_MAX;
static int gSpeechVolume = GAME_SOUND_VOLUME_MAX;
static char _sound_music_path1[COMPAT_MAX_PATH];  // ends in a separator, unless empty
static char _sound_music_path2[COMPAT_MAX_PATH];
static Sound *gBackgroundSound;
// Kept together with the storage and kind below, even for a request made while the music is off,
// so that backgroundSoundRestart can repeat it.
static char gBackgroundSoundFileName[COMPAT_MAX_PATH];  // empty: none remembered
static int _background_storage_requested = -1;
static int _background_loop_requested = -1;
static char _background_fname_copied[COMPAT_MAX_PATH];  // in folder 1; empty: none
static GameSoundEndCallback *gBackgroundSoundEndCallback;
static bool _gsound_background_df_vol;  // a zero volume has switched the music off
static Sound *gSpeechSound;
static GameSoundEndCallback *gSpeechEndCallback;
// Counts effects from loading, not from playing: an effect that is loaded and never played holds
// its place until soundEffectDelete.
static int _gsound_active_effect_counter;  // 0..GAME_SOUND_MAX_EFFECTS
static char _sfx_file_name[GAME_SOUND_NAME_SIZE];
static unsigned int _lastTime_1;  // ms, the last ambient event
static GameSoundTimeProc *gGameSoundTimeProc = _get_bk_time;
// Indexed by the action number of sfxBuildWeaponName, 0 to 4; the letter becomes the second
// character of the name.
static const char _snd_lookup_weapon_type[] = "RAOFH";
static const char _snd_lookup_scenery_action[] = "OCLNU";

static void gameSoundLog(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Silent until gameSoundInit has read the debug setting. The finished text goes out through "%s",
// so a percent sign in a file name is not taken for a format again.
static void gameSoundLog(const char *format, ...)
{
    if (!gGameSoundDebugEnabled) {
        return;
    }
    char text[COMPAT_MAX_PATH * 2];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    debugPrint("%s", text);
}

// The type sits in bits 24 to 27: 0x01000005 gives 1.
static int fidGetType(int fid)
{
    return (fid & 0xF000000) >> 24;
}

// The exact product of a volume (0..32767) and the double factor, truncated: as a double,
// 1000 x 0.94 would round up to 940.
static int gameSoundScale(int volume, double factor)
{
    // frexp and ldexp turn the factor into a whole 53-bit number, which is multiplied and shifted
    // back without rounding. Such a number times a 15-bit volume needs up to 68 bits, hence the
    // 128-bit type. A volume of 32767 gives 30800 with the music factor and 22609 with the speech
    // factor.
    int exponent;
    double mantissa = frexp(factor, &exponent);
    unsigned __int128 bits = (unsigned __int128)(uint64_t)ldexp(mantissa, 53);
    unsigned __int128 product = bits * (unsigned int)volume;
    int shift = 53 - exponent;
    return shift >= 0 && shift < 128 ? (int)(product >> shift) : 0;
}

static bool gameSoundVolumeIsValid(int volume)
{
    return volume >= 0 && volume <= GAME_SOUND_VOLUME_MAX;
}

// Started, and a volume in range; a volume out of range logs the refusal.
static bool gameSoundVolumeIsAccepted(int volume, const char *refusal)
{
    if (!gGameSoundInitialized) {
        return false;
    }
    if (!gameSoundVolumeIsValid(volume)) {
        gameSoundLog("%s", refusal);
        return false;
    }
    return true;
}

// Folder + name + ".ACM"; false when it does not fit a path.
static bool gameSoundBuildPath(char *path, const char *folder, const char *name)
{
    // "sound\sfx\" and "toggle" give "sound\sfx\toggle.ACM". A cut path is refused, since it could
    // name another file.
    int length = snprintf(path, COMPAT_MAX_PATH, "%s%s%s", folder, name, ".ACM");
    return length >= 0 && length < COMPAT_MAX_PATH;
}

// Looks on the disk itself, as music is copied and removed there with plain file calls; speech is
// looked up through the file database instead.
static bool gameSoundPlainFileExists(const char *path)
{
    FILE *stream = compat_fopen(path, "rb");
    if (stream == nullptr) {
        return false;
    }
    fclose(stream);
    return true;
}

// Music names pick files that the copy creates and deletes in folder 1: a name must stay a
// bare file name there.
static bool gameSoundMusicNameIsSafe(const char *name)
{
    return name != nullptr && strpbrk(name, "\\/") == nullptr && compat_path_is_confined(name)
        && strcmp(name, "..") != 0 && strlen(name) < COMPAT_MAX_PATH;
}

static void backgroundSoundCallback(void *userData, int reason)
{
    (void)userData;
    if (reason == SOUND_CALLBACK_ENDED) {
        // Cleared before the game's callback runs: the callback may load the next piece, and
        // clearing afterwards would lose that new sound.
        gBackgroundSound = nullptr;
        if (gBackgroundSoundEndCallback != nullptr) {
            gBackgroundSoundEndCallback();
        }
    }
}

static void speechCallback(void *userData, int reason)
{
    (void)userData;
    if (reason == SOUND_CALLBACK_ENDED) {
        // Cleared first for the same reason as the music pointer: the callback may start the next
        // speech.
        gSpeechSound = nullptr;
        if (gSpeechEndCallback != nullptr) {
            gSpeechEndCallback();
        }
    }
}

// The test keeps the counter from going below zero when an end arrives after the count has already
// been dropped.
static void soundEffectCallback(void *userData, int reason)
{
    (void)userData;
    if (reason == SOUND_CALLBACK_ENDED && _gsound_active_effect_counter > 0) {
        _gsound_active_effect_counter--;
    }
}

// The effect callback would count the deletion as an end too.
static void soundEffectRelease(Sound *sound)
{
    soundSetCallback(sound, nullptr, nullptr);
    soundDelete(sound);
    if (_gsound_active_effect_counter > 0) {
        _gsound_active_effect_counter--;
    }
}

// The flag must be set before the restart, because backgroundSoundLoad refuses while music is off.
// The restart's result is ignored: music counts as on even when there is nothing to play.
static void gameSoundMusicSwitchOn()
{
    movieSetVolume(gameSoundScale(gMusicVolume, GAME_SOUND_MUSIC_FACTOR));
    gMusicEnabled = true;
    backgroundSoundRestart(GAME_SOUND_LOAD_AND_PLAY);
}

// The deletion must come before the flag is cleared, because backgroundSoundDelete does nothing
// while music is off. The last flag marks this as a volume matter, so a later volume change may
// switch the music on again; music turned off in the settings stays off.
static void gameSoundMusicSwitchOffByVolume()
{
    backgroundSoundDelete();
    movieSetVolume(0);
    gMusicEnabled = false;
    _gsound_background_df_vol = true;
}

// A folder without its separator gets a backslash, in the settings and the configuration.
static int gameSoundMusicPathInit(const char *key, std::string &setting, char *out)
{
    // "sound\music" becomes "sound\music\", so that a file name can simply be appended. An empty
    // folder stays empty, and a path that already ends in either slash is left alone.
    std::string path = setting;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') {
        path += '\\';
        setting = path;
        if (gGameConfigInitialized) {
            char *value;
            if (!configSetString(&gGameConfig, GAME_CONFIG_SOUND_KEY, key, path.c_str())) {
                gameSoundLog("config_set_string failed in gsound_music_path.\n");
                return -1;
            }
            if (!configGetString(&gGameConfig, GAME_CONFIG_SOUND_KEY, key, &value)) {
                gameSoundLog("config_get_string failed in gsound_music_path.\n");
                return -1;
            }
            path = value;
        }
    }

    // Refusing a long folder here makes gameSoundInit fail early, instead of each later music load
    // failing on its path.
    if (path.size() > GAME_SOUND_MUSIC_PATH_MAX) {
        gameSoundLog("Music paths way too long.\n");
        return -1;
    }
    snprintf(out, COMPAT_MAX_PATH, "%s", path.c_str());
    return 0;
}

// Answers 0 without starting when the settings turn sound off; gGameSoundInitialized then stays
// false and the loads and volume setters turn themselves down. The order matters: folders are
// checked before the library starts, and failures after it has started go through the fail label,
// which shuts down what was opened.
int gameSoundInit()
{
    if (gGameSoundInitialized) {
        gameSoundLog("Trying to initialize gsound twice.\n");
        return -1;
    }

    if (!settings.sound.initialize) {
        return 0;
    }

    gGameSoundDebugEnabled = settings.sound.debug;
    gameSoundLog("Initializing sound system...");

    if (gameSoundMusicPathInit("music_path1", settings.sound.music_path1, _sound_music_path1) != 0
        || gameSoundMusicPathInit("music_path2", settings.sound.music_path2, _sound_music_path2)
            != 0) {
        return -1;
    }

    soundSetMemoryProcs(internal_malloc, internal_realloc, internal_free);
    if (soundInit(0, 24, 0x8000, 0x8000, 22050) != 0) {
        gameSoundLog("failed!\n");
        return -1;
    }
    gameSoundLog("success.\n");

    // The two decoders serve different sounds: audioFile reads music, audio reads speech as well
    // as effects when there is no effects cache.
    audioFileInit(gameSoundIsCompressed);
    audioInit(gameSoundIsCompressed);

    if (settings.sound.cache_size > GAME_SOUND_CACHE_SIZE_MAX) {
        debugPrint("\n!!! Config file needs adustment.  Please remove the ");
        debugPrint("cache_size line and run ashvale again.  This will reset ");
        debugPrint("cache_size to the new default, which is expressed in K.\n");
        goto fail;
    }

    // Not fatal: soundEffectLoad asks whether the cache is running and otherwise reads effects
    // through the audio functions.
    if (soundEffectsCacheInit(settings.sound.cache_size * 1024, GAME_SOUND_SFX_FOLDER) != 0) {
        gameSoundLog("Unable to initialize sound effects cache.\n");
    }

    if (soundSetDefaultFileIO(gameSoundFileOpen, gameSoundFileClose, gameSoundFileRead,
            gameSoundFileWrite, gameSoundFileSeek, gameSoundFileTell, gameSoundFileGetSize)
        != 0) {
        gameSoundLog("Failure setting sound I/O calls.\n");
        goto fail;
    }

    tickersAdd(soundContinueAll);
    // Set before the music and volume steps below, because they refuse to work until the system
    // counts as started.
    gGameSoundInitialized = true;

    if (settings.sound.sounds) {
        gSoundEffectsEnabled = true;
    }
    gameSoundLog("Sounds are ");
    gameSoundLog("%s", gSoundEffectsEnabled ? "" : " not ");
    gameSoundLog("on.\n");

    if (settings.sound.music) {
        gameSoundMusicSwitchOn();
    }
    gameSoundLog("Music is ");
    gameSoundLog("%s", gMusicEnabled ? "" : " not ");
    gameSoundLog("on.\n");

    if (settings.sound.speech) {
        gSpeechEnabled = true;
    }
    gameSoundLog("Speech is ");
    gameSoundLog("%s", gSpeechEnabled ? "" : " not ");
    gameSoundLog("on.\n");

    // The master volume goes first, because backgroundSoundSetVolume looks at it. With a master of
    // 0 the music is switched off here, briefly switched on by the next call, and switched off
    // again at its end. A setting out of range leaves that volume as it was.
    gameSoundSetMasterVolume(settings.sound.master_volume);
    backgroundSoundSetVolume(settings.sound.music_volume);
    soundEffectsSetVolume(settings.sound.sndfx_volume);
    speechSetVolume(settings.sound.speech_volume);

    // Starts with no music remembered, so a restart has nothing to play until the next
    // backgroundSoundLoad.
    gBackgroundSoundFileName[0] = '\0';
    return 0;

fail:
    soundEffectsCacheExit();
    audioExit();
    audioFileExit();
    soundExit();
    return -1;
}

// Silences everything but keeps the system running, along with the volumes and the remembered
// music name.
int gameSoundReset()
{
    if (!gGameSoundInitialized) {
        return -1;
    }

    gameSoundLog("Resetting sound system...");
    speechDelete();
    // Music that a zero volume had switched off is enabled again, so that loads in the next game
    // are accepted. Anything this restarts is deleted just below.
    if (_gsound_background_df_vol) {
        gameSoundMusicSwitchOn();
        _gsound_background_df_vol = false;
    }
    backgroundSoundDelete();
    soundDeleteAll();
    // soundDeleteAll has freed whatever these still pointed to, so they must not be used again.
    gBackgroundSound = nullptr;
    gSpeechSound = nullptr;
    soundEffectsCacheFlush();
    // No effect is left after the deletion of all sounds, so all places are free again.
    _gsound_active_effect_counter = 0;
    gameSoundLog("done.\n");
    return 0;
}

// The deletions need the started and enabled flags, so those are cleared only at the end. Volumes
// and folders keep their values.
int gameSoundExit()
{
    if (!gGameSoundInitialized) {
        return -1;
    }

    tickersRemove(soundContinueAll);
    speechDelete();
    backgroundSoundDelete();

    // Runs after the music is deleted, so that the copied file is no longer being played from when
    // it is removed.
    if (_background_fname_copied[0] != '\0') {
        char path[COMPAT_MAX_PATH];
        if (!gameSoundBuildPath(path, _sound_music_path1, _background_fname_copied)
            || compat_remove(path) != 0) {
            gameSoundLog("Deleting old music file failed.\n");
        }
        _background_fname_copied[0] = '\0';
    }

    soundExit();
    soundEffectsCacheExit();
    audioFileExit();
    audioExit();

    gBackgroundSound = nullptr;
    gSpeechSound = nullptr;
    gSoundEffectsEnabled = false;
    gMusicEnabled = false;
    gSpeechEnabled = false;
    _gsound_background_df_vol = false;
    _gsound_active_effect_counter = 0;
    gGameSoundInitialized = false;
    return 0;
}

int gameSoundGetMasterVolume()
{
    return gMasterVolume;
}

// Music switched off by a zero volume comes back only when both volumes are above zero: with a
// music volume of 20000, going from master 0 to 10000 restarts it, while with a music volume of 0
// it stays off. A new master of 0 switches playing music off.
int gameSoundSetMasterVolume(int volume)
{
    if (!gameSoundVolumeIsAccepted(volume, "Requested master volume out of range.\n")) {
        return -1;
    }

    if (_gsound_background_df_vol && volume != 0 && gMusicVolume != 0) {
        gameSoundMusicSwitchOn();
        _gsound_background_df_vol = false;
    }

    if (_soundSetMasterVolume(volume) != 0) {
        gameSoundLog("Error setting master sound volume.\n");
        return -1;
    }

    // Stored only once the library has accepted it, so the getter answers the volume in force.
    gMasterVolume = volume;
    if (gMusicEnabled && volume == 0) {
        gameSoundMusicSwitchOffByVolume();
    }
    return 0;
}

int backgroundSoundGetVolume()
{
    return gMusicVolume;
}

void backgroundSoundSetVolume(int volume)
{
    if (!gameSoundVolumeIsAccepted(volume, "Requested background volume out of range.\n")) {
        return;
    }

    // Stored before the music may be switched on below, so that a restarted piece begins at the
    // new volume.
    gMusicVolume = volume;

    // The mark is dropped here in any case; if the new volume or the master is still zero, the
    // last step switches the music off and sets it again.
    if (_gsound_background_df_vol) {
        if (!gMusicEnabled) {
            gameSoundMusicSwitchOn();
        }
        _gsound_background_df_vol = false;
    }

    // With music turned off in the settings the volume is only remembered.
    if (!gMusicEnabled) {
        return;
    }

    movieSetVolume(gameSoundScale(volume, GAME_SOUND_MUSIC_FACTOR));
    if (gBackgroundSound != nullptr) {
        soundSetVolume(gBackgroundSound, gameSoundScale(gMusicVolume, GAME_SOUND_MUSIC_FACTOR));
    }

    if (volume == 0 || gMasterVolume == 0) {
        gameSoundMusicSwitchOffByVolume();
    }
}

// Lets a caller lower the music for a while and put the old volume back. The old value is answered
// even when the new one is refused.
int _gsound_background_volume_get_set(int volume)
{
    int previous = gMusicVolume;
    backgroundSoundSetVolume(volume);
    return previous;
}

// Applies to effects loaded from now on; those already loaded keep their volume. Unlike music and
// speech, effects are not scaled by a factor.
int soundEffectsSetVolume(int volume)
{
    if (!gGameSoundInitialized || !gameSoundVolumeIsValid(volume)) {
        gameSoundLog("Error setting sfx volume.\n");
        return -1;
    }
    gSoundEffectsVolume = volume;
    return 0;
}

int speechGetVolume()
{
    return gSpeechVolume;
}

void speechSetVolume(int volume)
{
    if (!gameSoundVolumeIsAccepted(volume, "Requested speech volume out of range.\n")) {
        return;
    }

    // The plain volume is stored and only the sound gets the scaled one, so the getter answers
    // what was set: 32767, while the speech itself plays at 22609.
    gSpeechVolume = volume;
    if (gSpeechSound != nullptr) {
        soundSetVolume(gSpeechSound, gameSoundScale(volume, GAME_SOUND_SPEECH_FACTOR));
    }
}

// Copies folder 2's file into folder 1, where streamed music plays from; the copy before it
// goes first.
static int backgroundSoundCopyDown(const char *name, const char *path1, const char *path2)
{
    if (_background_fname_copied[0] != '\0') {
        char old[COMPAT_MAX_PATH];
        if (!gameSoundBuildPath(old, _sound_music_path1, _background_fname_copied)
            || compat_remove(old) != 0) {
            gameSoundLog("Deleting old music file failed.\n");
        }
        // Forgotten even when the removal failed, so a file that could not be deleted is not tried
        // again.
        _background_fname_copied[0] = '\0';
    }

    // The source is opened before the target, so a missing file does not leave an empty one in
    // folder 1, where the next search would find it.
    FILE *in = compat_fopen(path2, "rb");
    if (in == nullptr) {
        gameSoundLog("Unable to find music file %s to copy down.\n", name);
        return -1;
    }

    FILE *out = compat_fopen(path1, "wb");
    if (out == nullptr) {
        gameSoundLog("Unable to open music file %s for copying to.", name);
        fclose(in);
        return -1;
    }

    unsigned char buffer[GAME_SOUND_COPY_PIECE];
    bool failed = false;
    size_t count;
    while ((count = fread(buffer, 1, sizeof(buffer), in)) != 0) {
        if (fwrite(buffer, 1, count, out) != count) {
            gameSoundLog("Background sound file copy failed on write -- ");
            gameSoundLog("likely out of disc space.\n");
            failed = true;
            break;
        }
    }
    fclose(in);
    // Buffered data may be written only at closing, so a full disk can show up here for the first
    // time.
    if (fclose(out) != 0) {
        failed = true;
    }

    // A cut copy would later be found in folder 1 and played as if whole.
    if (failed) {
        compat_remove(path1);
        return -1;
    }

    // Remembered only after a whole copy. Removal goes by this name, so music that was already in
    // folder 1 is not deleted.
    snprintf(_background_fname_copied, sizeof(_background_fname_copied), "%s", name);
    return 0;
}

// The music file of a load: folder 1, else folder 2 (read there, or copied down for streams).
static bool backgroundSoundFindFile(const char *name, int storage, char *path)
{
    char path1[COMPAT_MAX_PATH];
    char path2[COMPAT_MAX_PATH];
    // Both paths must fit even when only one will be used. The caller's path is written only when
    // the answer is true.
    if (!gameSoundBuildPath(path1, _sound_music_path1, name)
        || !gameSoundBuildPath(path2, _sound_music_path2, name)) {
        gameSoundLog("Full background path too long.\n");
        return false;
    }

    gameSoundLog(" finding background sound ");
    if (storage != GAME_SOUND_IN_MEMORY && storage != GAME_SOUND_STREAMED) {
        return false;
    }

    if (gameSoundPlainFileExists(path1)) {
        strcpy(path, path1);
        return true;
    }

    if (storage == GAME_SOUND_IN_MEMORY) {
        gameSoundLog("in 2nd path ");
        if (gameSoundPlainFileExists(path2)) {
            strcpy(path, path2);
            return true;
        }
        gameSoundLog("-- find failed ");
        return false;
    }

    // Only streamed music gets here: it plays from folder 1, so a file found only in folder 2 is
    // copied first.
    gameSoundLog("by copy ");
    if (backgroundSoundCopyDown(name, path1, path2) != 0) {
        return false;
    }
    strcpy(path, path1);
    return true;
}

// Kind 15 sounds delete themselves when they end.
static int gameSoundTypeOf(int storage, int kind)
{
    // Another storage value gives type 0; for music, backgroundSoundFindFile then refuses the
    // load.
    int type = storage == GAME_SOUND_IN_MEMORY ? SOUND_TYPE_MEMORY
        : storage == GAME_SOUND_STREAMED       ? SOUND_TYPE_STREAMING
                                               : 0;
    return kind == GAME_SOUND_PLAY_ONCE ? type | SOUND_TYPE_FIRE_AND_FORGET : type;
}

static int gameSoundFlagsOf(int kind)
{
    return kind == GAME_SOUND_LOOP ? SOUND_FLAG_16BIT | SOUND_FLAG_LOOPING : SOUND_FLAG_16BIT;
}

// The loading steps that music and speech share after their file is found: looping, the end
// callback, the read limit and the load. 0, or -1 (logged).
static int gameSoundLoadFile(
    Sound *sound, char *path, int mode, int kind, SoundCallback *callback, const char *what)
{
    // Looping is required for a looping kind, while a failed callback or read limit below is only
    // logged and the load goes on.
    if (kind == GAME_SOUND_LOOP && soundSetLooping(sound, GAME_SOUND_LOOPS) != 0) {
        gameSoundLog("failed because looping could not be set.\n");
        return -1;
    }

    if (soundSetCallback(sound, callback, nullptr) != 0) {
        gameSoundLog("soundSetCallback failed for %s sound\n", what);
    }

    // The limited mode sets the limit before loading, so it already holds for the load itself. The
    // other modes load first and set it afterwards, so that it holds only for later reads.
    if (mode == GAME_SOUND_LOAD_LIMITED && soundSetReadLimit(sound, GAME_SOUND_READ_LIMIT) != 0) {
        gameSoundLog("unable to set read limit ");
    }

    if (soundLoad(sound, path) != 0) {
        gameSoundLog("failed on call to soundLoad.\n");
        return -1;
    }

    if (mode != GAME_SOUND_LOAD_LIMITED && soundSetReadLimit(sound, GAME_SOUND_READ_LIMIT) != 0) {
        gameSoundLog("unable to set read limit ");
    }
    return 0;
}

static int gameSoundStart(Sound *sound, int volume, const char *what)
{
    gameSoundLog(" playing ");
    // The volume is set before playing, so that the beginning is not heard at another loudness.
    soundSetVolume(sound, volume);
    if (soundPlay(sound) != 0) {
        gameSoundLog("Unable to play %s sound.\n", what);
        gameSoundLog("failed starting to play.\n");
        return -1;
    }
    gameSoundLog("succeeded.\n");
    return 0;
}

// Empties the pointer first: the sound's end callback would clear it too.
static int gameSoundDeleteHeld(Sound **soundPtr)
{
    Sound *sound = *soundPtr;
    *soundPtr = nullptr;
    return sound != nullptr ? soundDelete(sound) : 0;
}

// The rest of a music or speech load once its file is found; a failure deletes the sound.
static int gameSoundLoadAndStart(Sound **soundPtr, char *path, int mode, int kind,
    SoundCallback *callback, int volume, const char *what)
{
    // A load-only sound stops short of starting and stays held; for speech,
    // _gsound_speech_play_preloaded starts it later. After a failure the caller's pointer is null.
    if (gameSoundLoadFile(*soundPtr, path, mode, kind, callback, what) != 0
        || (mode != GAME_SOUND_LOAD_ONLY && gameSoundStart(*soundPtr, volume, what) != 0)) {
        gameSoundDeleteHeld(soundPtr);
        return -1;
    }
    return 0;
}

// Remembers the request before testing whether music can play. With music off it therefore answers
// -1, and yet the piece starts once the volume switches the music on again.
int backgroundSoundLoad(const char *name, int mode, int storage, int kind)
{
    if (!gameSoundMusicNameIsSafe(name)) {
        debugPrint("\ngsound: refusing music name %s\n", name != nullptr ? name : "(null)");
        return -1;
    }

    // The name may be the remembered one itself.
    char fileName[COMPAT_MAX_PATH];
    // backgroundSoundRestart passes the remembered buffer itself, and snprintf must not read from
    // the buffer it writes to.
    snprintf(fileName, sizeof(fileName), "%s", name);
    _background_storage_requested = storage;
    _background_loop_requested = kind;
    snprintf(gBackgroundSoundFileName, sizeof(gBackgroundSoundFileName), "%s", fileName);

    if (!gGameSoundInitialized || !gMusicEnabled) {
        return -1;
    }

    gameSoundLog("Loading background sound file %s%s...", fileName, ".acm");
    // The old music goes before the file search, because copying down may remove the very file it
    // was streaming from.
    backgroundSoundDelete();

    gBackgroundSound = soundAllocate(gameSoundTypeOf(storage, kind), gameSoundFlagsOf(kind));
    if (gBackgroundSound == nullptr) {
        gameSoundLog("failed because sound could not be allocated.\n");
        return -1;
    }

    char path[COMPAT_MAX_PATH];
    if (soundSetFileIO(gBackgroundSound, audioFileOpen, audioFileClose, audioFileRead,
            audioFileWrite, audioFileSeek, gameSoundFileTellNotImplemented, audioFileGetSize)
        != 0) {
        gameSoundLog("failed because file IO could not be set for compression.\n");
        goto fail;
    }

    if (soundSetChannels(gBackgroundSound, 3) != 0) {
        gameSoundLog("failed because the channel could not be set.\n");
        goto fail;
    }

    if (!backgroundSoundFindFile(fileName, storage, path)) {
        gameSoundLog("'failed because the file could not be found.\n");
        goto fail;
    }

    return gameSoundLoadAndStart(&gBackgroundSound, path, mode, kind, backgroundSoundCallback,
        gameSoundScale(gMusicVolume, GAME_SOUND_MUSIC_FACTOR), "background");

fail:
    gameSoundDeleteHeld(&gBackgroundSound);
    return -1;
}

// Level music plays over and over and is streamed, so a file found only in folder 2 is first
// copied to folder 1.
int _gsound_background_play_level_music(const char *name, int mode)
{
    return backgroundSoundLoad(name, mode, GAME_SOUND_STREAMED, GAME_SOUND_LOOP);
}

// Does nothing while music is off, which is why the switch-off deletes before it clears the flag.
// The remembered name stays, so the piece can be restarted.
int backgroundSoundDelete()
{
    if (!gGameSoundInitialized || !gMusicEnabled) {
        return 0;
    }
    return gameSoundDeleteHeld(&gBackgroundSound);
}

int backgroundSoundRestart(int mode)
{
    if (gBackgroundSoundFileName[0] == '\0') {
        return mode;
    }
    // Repeats the last request with its own storage and kind; only the mode is the caller's
    // choice.
    if (backgroundSoundLoad(gBackgroundSoundFileName, mode, _background_storage_requested,
            _background_loop_requested)
        != 0) {
        gameSoundLog(" background restart failed ");
        return -1;
    }
    return 0;
}

// Without music this does nothing, so a caller such as gameMoviePlay need not ask first.
void backgroundSoundPause()
{
    if (gBackgroundSound != nullptr) {
        soundPause(gBackgroundSound);
    }
}

void backgroundSoundResume()
{
    if (gBackgroundSound != nullptr) {
        soundResume(gBackgroundSound);
    }
}

bool backgroundSoundIsEnabled()
{
    return gMusicEnabled;
}

void backgroundSoundSetEndCallback(GameSoundEndCallback *callback)
{
    gBackgroundSoundEndCallback = callback;
}

// Works like the music load, with three differences: the request is not remembered, the file comes
// from the speech folder through the file database, and nothing is copied.
int speechLoad(const char *name, int mode, int storage, int kind)
{
    if (!gGameSoundInitialized || !gSpeechEnabled || name == nullptr) {
        return -1;
    }

    gameSoundLog("Loading speech sound file %s%s...", name, ".ACM");
    // Only one speech is held at a time, so a new one cuts off the one before, even if the new one
    // then fails to load.
    speechDelete();

    gSpeechSound = soundAllocate(gameSoundTypeOf(storage, kind), gameSoundFlagsOf(kind));
    if (gSpeechSound == nullptr) {
        gameSoundLog("failed because sound could not be allocated.\n");
        return -1;
    }

    int size;
    char path[COMPAT_MAX_PATH];
    if (soundSetFileIO(gSpeechSound, audioOpen, audioClose, audioRead, audioWrite, audioSeek,
            gameSoundFileTellNotImplemented, audioGetSize)
        != 0) {
        gameSoundLog("failed because file IO could not be set for compression.\n");
        goto fail;
    }

    if (!gameSoundBuildPath(path, GAME_SOUND_SPEECH_FOLDER, name)) {
        gameSoundLog("Full background path too long.\n");
        goto fail;
    }

    gameSoundLog(" finding speech sound ");
    // Only asks whether the file exists; the size is not used.
    if (dbGetFileSize(path, &size) != 0) {
        gameSoundLog("-- find failed ");
        gameSoundLog("failed because the file could not be found.\n");
        goto fail;
    }

    return gameSoundLoadAndStart(&gSpeechSound, path, mode, kind, speechCallback,
        gameSoundScale(gSpeechVolume, GAME_SOUND_SPEECH_FACTOR), "speech");

fail:
    gameSoundDeleteHeld(&gSpeechSound);
    return -1;
}

// Starts speech that was loaded with the load-only mode, and only once: speech that is playing,
// paused or finished is refused with -1.
int _gsound_speech_play_preloaded()
{
    if (!gGameSoundInitialized || !gSpeechEnabled || gSpeechSound == nullptr) {
        return -1;
    }

    if (soundIsPlaying(gSpeechSound) || soundIsPaused(gSpeechSound) || _soundDone(gSpeechSound)) {
        return -1;
    }

    // A load-only sound has not been given its volume yet, and the speech volume may have changed
    // since the load.
    soundSetVolume(gSpeechSound, gameSoundScale(gSpeechVolume, GAME_SOUND_SPEECH_FACTOR));
    if (soundPlay(gSpeechSound) != 0) {
        gameSoundLog("Unable to play speech sound.\n");
        speechDelete();
        return -1;
    }
    return 0;
}

void speechDelete()
{
    if (gGameSoundInitialized) {
        gameSoundDeleteHeld(&gSpeechSound);
    }
}

bool speechIsEnabled()
{
    return gSpeechEnabled;
}

// Answers 0 when no speech is held, including after one has ended and its callback has cleared the
// pointer.
int speechGetDuration()
{
    return gSpeechSound != nullptr ? soundGetDuration(gSpeechSound) : 0;
}

void speechSetEndCallback(GameSoundEndCallback *callback)
{
    gSpeechEndCallback = callback;
}

static bool soundEffectTryLoad(Sound *sound, char *path)
{
    gameSoundLog("tyring %s ", path);
    return soundLoad(sound, path) == 0;
}

// The aliases a missing effect may stand for; 0 when one of them loaded.
static int soundEffectLoadAlias(Sound *sound, const char *name, Object *object)
{
    // "The name from its seventh character on" exists only for names that long.
    const char *tail = strlen(name) > 6 ? name + 6 : "";
    char path[COMPAT_MAX_PATH];

    // Critter names starting with H or N fall back to a shared name that keeps only the gender and
    // the tail. "HFJMPSAO" has the tail "AO" and tries HFXXXXAO, then HMXXXXAO. An A in second
    // place leaves the gender to the critter's own stat.
    if (object != nullptr && fidGetType(object->fid) == OBJ_TYPE_CRITTER
        && (name[0] == 'H' || name[0] == 'N') && name[1] != '\0') {
        char gender = name[1];
        if (gender == 'A') {
            gender = critterGetStat(object, STAT_GENDER) != 0 ? 'F' : 'M';
        }

        snprintf(path, sizeof(path), "%sH%cXXXX%s%s", GAME_SOUND_SFX_FOLDER, gender, tail, ".ACM");
        if (soundEffectTryLoad(sound, path)) {
            gameSoundLog("succeeded (with alias).\n");
            return 0;
        }

        if (gender == 'F') {
            snprintf(path, sizeof(path), "%sHMXXXX%s%s", GAME_SOUND_SFX_FOLDER, tail, ".ACM");
            if (soundEffectTryLoad(sound, path)) {
                gameSoundLog("succeeded (with male alias).\n");
                return 0;
            }
        }
    }

    // Needs no object, so it also works for effects played by name alone: "MALIEUAB" tries
    // MAMTNTAB.
    if (strncmp(name, "MALIEU", 6) == 0 || strncmp(name, "MAMTN2", 6) == 0) {
        snprintf(path, sizeof(path), "%sMAMTNT%s%s", GAME_SOUND_SFX_FOLDER, tail, ".ACM");
        if (soundEffectTryLoad(sound, path)) {
            gameSoundLog("succeeded (with alias).\n");
            return 0;
        }
    }
    return -1;
}

// Up to the count below, a failure can simply delete the sound; after it, failures must go through
// soundEffectRelease so that the place is given back. Once playing, the effect deletes itself at
// its end, so the pointer must not be used after that.
Sound *soundEffectLoad(const char *name, Object *object)
{
    if (!gGameSoundInitialized || !gSoundEffectsEnabled || name == nullptr) {
        return nullptr;
    }

    gameSoundLog("Loading sound file %s%s...", name, ".ACM");
    // Refusing here, before anything is allocated, means that a busy scene drops new effects
    // rather than cutting off those already playing.
    if (_gsound_active_effect_counter >= GAME_SOUND_MAX_EFFECTS) {
        gameSoundLog(
            "failed because there are already %d active effects.\n", _gsound_active_effect_counter);
        return nullptr;
    }

    Sound *sound = soundAllocate(SOUND_TYPE_MEMORY | SOUND_TYPE_FIRE_AND_FORGET, SOUND_FLAG_16BIT);
    if (sound == nullptr) {
        gameSoundLog(" Can't allocate sound for effect. ");
        gameSoundLog(
            "soundAllocate returned: %d, %s\n", gSoundLastError, soundGetErrorDescription(-1));
        return nullptr;
    }

    int rc;
    if (soundEffectsCacheInitialized()) {
        rc = soundSetFileIO(sound, soundEffectsCacheFileOpen, soundEffectsCacheFileClose,
            soundEffectsCacheFileRead, soundEffectsCacheFileWrite, soundEffectsCacheFileSeek,
            soundEffectsCacheFileTell, soundEffectsCacheFileLength);
    } else {
        rc = soundSetFileIO(sound, audioOpen, audioClose, audioRead, audioWrite, audioSeek,
            gameSoundFileTellNotImplemented, audioGetSize);
    }
    if (rc != 0) {
        gameSoundLog("Can't set file IO on sound effect.\n");
        gameSoundLog("soundSetFileIO returned: %d, %s\n", rc, soundGetErrorDescription(rc));
        soundDelete(sound);
        return nullptr;
    }

    rc = soundSetCallback(sound, soundEffectCallback, nullptr);
    if (rc != 0) {
        gameSoundLog("failed because the callback could not be set.\n");
        gameSoundLog("soundSetCallback returned: %d, %s\n", rc, soundGetErrorDescription(rc));
        soundDelete(sound);
        return nullptr;
    }

    soundSetVolume(sound, gSoundEffectsVolume);
    // Counted only now that the callback is in place, because the callback is what lowers the
    // count when the effect ends.
    _gsound_active_effect_counter++;

    char path[COMPAT_MAX_PATH];
    if (gameSoundBuildPath(path, GAME_SOUND_SFX_FOLDER, name) && soundLoad(sound, path) == 0) {
        gameSoundLog("succeeded.\n");
        return sound;
    }

    if (soundEffectLoadAlias(sound, name, object) == 0) {
        return sound;
    }

    soundEffectRelease(sound);
    gameSoundLog("failed.\n");
    return nullptr;
}

Sound *soundEffectLoadWithVolume(const char *name, Object *object, int volume)
{
    Sound *sound = soundEffectLoad(name, object);
    if (sound != nullptr) {
        // Scales the caller's volume by the effects volume: 16384 with an effects volume of 16384
        // gives 8192. Two full volumes multiply to 1073676289, which still fits an int.
        soundSetVolume(sound, volume * gSoundEffectsVolume / GAME_SOUND_VOLUME_MAX);
    }
    return sound;
}

// Leaves the sound loaded when it does not start; the caller still has to give it to
// soundEffectDelete.
int soundEffectPlay(Sound *sound)
{
    if (!gGameSoundInitialized || !gSoundEffectsEnabled || sound == nullptr) {
        return -1;
    }
    return soundPlay(sound) == 0 ? 0 : -1;
}

// Answers 0 whether or not the sound could start, so a missing effect does not stop the caller.
int _gsnd_anim_sound(Sound *sound, void *unused)
{
    (void)unused;
    if (gGameSoundInitialized && gSoundEffectsEnabled && sound != nullptr) {
        soundPlay(sound);
    }
    return 0;
}

// For effects that were loaded but are not playing; a playing one is left to end and delete
// itself.
void soundEffectDelete(Sound *sound)
{
    if (!gGameSoundInitialized || !gSoundEffectsEnabled || sound == nullptr) {
        return;
    }

    if (soundIsPlaying(sound)) {
        gameSoundLog("Trying to manually delete a sound effect after it has started playing.\n");
        return;
    }

    // Without its callback the sound is not counted down by the deletion, and the step below
    // lowers the count exactly once. If the deletion fails, the count stays as it is.
    soundSetCallback(sound, nullptr, nullptr);
    if (soundDelete(sound) != 0) {
        gameSoundLog(
            "Unable to delete sound effect -- active effect counter may get out of sync.\n");
        return;
    }
    if (_gsound_active_effect_counter > 0) {
        _gsound_active_effect_counter--;
    }
}

// A loaded effect that does not start would hold its place among the four for ever.
static int soundEffectPlayOnce(Sound *sound)
{
    if (sound == nullptr) {
        return -1;
    }
    if (soundPlay(sound) != 0) {
        soundEffectRelease(sound);
        return -1;
    }
    return 0;
}

int _gsound_play_sfx_file_volume(const char *name, int volume)
{
    if (!gGameSoundInitialized || !gSoundEffectsEnabled) {
        return -1;
    }
    return soundEffectPlayOnce(soundEffectLoadWithVolume(name, nullptr, volume));
}

// Passes no object, so the critter aliases by gender are not tried for a missing file.
int soundPlayFile(const char *name)
{
    if (!gGameSoundInitialized || !gSoundEffectsEnabled) {
        return -1;
    }
    return soundEffectPlayOnce(soundEffectLoad(name, nullptr));
}

// Full volume for what is on screen, fading with distance for what is not. Objects of a type above
// scenery are not measured and get full volume.
int _gsound_compute_relative_volume(Object *object)
{
    if (object == nullptr || fidGetType(object->fid) > OBJ_TYPE_SCENERY) {
        return GAME_SOUND_VOLUME_MAX;
    }

    // A carried object is heard from where its owner stands.
    Object *source = objectGetOwner(object);
    if (source == nullptr) {
        source = object;
    }

    Rect objectRect;
    Rect isoRect;
    objectGetRect(source, &objectRect);
    // The intersection answers 0 when the two rectangles meet, that is, when the source is visible
    // in the map window.
    if (windowGetRect(gIsoWindow, &isoRect) == 0
        && rectIntersection(&objectRect, &isoRect, &objectRect) == 0) {
        return GAME_SOUND_VOLUME_MAX;
    }

    int distance = objectGetDistanceBetween(source, gDude);
    int perception = critterGetStat(gDude, STAT_PERCEPTION);
    if (distance <= perception) {
        return GAME_SOUND_VOLUME_MAX;
    }
    // Falls in a straight line between one and two times the perception. With a perception of 6,
    // distance 6 gives 32767, 9 gives 21845, and 12 or more gives the floor of 10922. The division
    // cannot be by zero, since no distance lies above 0 and below twice 0.
    if (distance < 2 * perception) {
        return GAME_SOUND_VOLUME_MAX - (distance - perception) * 21844 / perception;
    }
    return 10922;
}

// A click that cannot play is ignored, so buttons work the same with sound off.
static void gameSoundPlayClick(const char *name)
{
    soundPlayFile(name);
}

void _gsound_red_butt_press(int, int)
{
    gameSoundPlayClick("ib1p1xx1");
}

void _gsound_red_butt_release(int, int)
{
    gameSoundPlayClick("ib1lu1x1");
}

void _gsound_toggle_butt_press_(int, int)
{
    gameSoundPlayClick("toggle");
}

void _gsound_med_butt_press(int, int)
{
    gameSoundPlayClick("ib2p1xx1");
}

void _gsound_med_butt_release(int, int)
{
    gameSoundPlayClick("ib2lu1x1");
}

void _gsound_lrg_butt_press(int, int)
{
    gameSoundPlayClick("ib3p1xx1");
}

void _gsound_lrg_butt_release(int, int)
{
    gameSoundPlayClick("ib3lu1x1");
}

static char *gameSoundFormatName(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Whatever the parts, the name stays within its 12 characters.
static char *gameSoundFormatName(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(_sfx_file_name, sizeof(_sfx_file_name), format, args);
    va_end(args);
    compat_strupr(_sfx_file_name);
    return _sfx_file_name;
}

// Joins the critter's art name and two letters for the animation. Null when there is no critter,
// or when the art name or the letters cannot be found.
char *sfxBuildCharName(Object *critter, int animation, int variant)
{
    if (critter == nullptr) {
        return nullptr;
    }

    char base[GAME_SOUND_NAME_SIZE];
    if (artCopyFileName(fidGetType(critter->fid), critter->fid & FID_INDEX_MASK, base) == -1) {
        return nullptr;
    }

    char first;
    char second;
    // Animation 38 takes the weapon code from the variant; the others take it from bits 12 to 15
    // of the fid, so 0x01004005 gives 4.
    int weaponCode = animation == 38 ? variant : (critter->fid & 0xF000) >> 12;
    if (_art_get_code(animation, weaponCode, &first, &second) == -1) {
        return nullptr;
    }

    // For these animations the variant replaces the first letter, so that one movement can have
    // several sounds; other variants keep the letter from the art code.
    if (animation == 20 || animation == 21) {
        if (variant == 2) {
            first = 'Y';
        } else if (variant == 3) {
            first = 'Z';
        }
    } else if ((animation == 16 || animation == 17) && variant == 4) {
        first = 'Z';
    }

    return gameSoundFormatName("%s%c%c", base, first, second);
}

char *gameSoundBuildAmbientSoundEffectName(const char *base)
{
    // Pads on the left to six characters: "water1" gives "AWATER11", while "gull" gives "A", two
    // spaces and "GULL1". The result is in the shared name buffer and lasts until the next name is
    // built.
    return gameSoundFormatName("A%6s%1d", base != nullptr ? base : "", 1);
}

char *gameSoundBuildInterfaceName(const char *base)
{
    return gameSoundFormatName("N%6s%1d", base != nullptr ? base : "", 1);
}

// Sorts the target's material into a letter: 0 to 2 give M, 3 gives W, 4 to 6 give S, and the rest
// F. The pid must be of the same type as the fid, because the type chooses which part of the proto
// is read; a mismatch gives F.
static char sfxMaterialLetter(Object *target)
{
    Proto *proto;
    int type = fidGetType(target->fid);
    if ((type != OBJ_TYPE_ITEM && type != OBJ_TYPE_SCENERY && type != OBJ_TYPE_WALL)
        || protoGetProto(target->pid, &proto) == -1 || pidGetType(target->pid) != type) {
        return 'F';
    }

    int material = type == OBJ_TYPE_ITEM ? proto->item.material
        : type == OBJ_TYPE_SCENERY       ? proto->scenery.material
                                         : proto->wall.material;
    if (material >= 0 && material <= 2) {
        return 'M';
    }
    if (material == 3) {
        return 'W';
    }
    if (material >= 4 && material <= 6) {
        return 'S';
    }
    return 'F';
}

char *sfxBuildWeaponName(int action, Object *weapon, int hitMode, Object *target)
{
    // The size of the letter table includes its closing null, hence the minus one: actions 0 to 4
    // are accepted.
    if (action < 0 || action >= (int)sizeof(_snd_lookup_weapon_type) - 1) {
        return nullptr;
    }

    char actionLetter = _snd_lookup_weapon_type[action];
    char soundId = weaponGetSoundId(weapon);
    // The digit is 2 only when the action is neither 0 nor 2 and the hit mode is none of 0, 2 and
    // 4.
    int attack = action != 0 && action != 2 && hitMode != 0 && hitMode != 2 && hitMode != 4 ? 2 : 1;

    char material = 'X';
    // Only action 4, the letter H, depends on what was struck. Action 4 with sound id A, hit mode
    // 1 and a target of material 3 gives "WHA2WXX1"; action 0 gives "WRA1XXX1". Explosions and
    // damage types 3 and 5 keep the X.
    if (actionLetter == 'H' && target != nullptr) {
        int damageType = weaponGetDamageType(nullptr, weapon);
        if (damageType != explosionGetDamageType() && damageType != 3 && damageType != 5) {
            material = sfxMaterialLetter(target);
        }
    }

    return gameSoundFormatName("W%c%c%1d%cXX%1d", actionLetter, soundId, attack, material, 1);
}

char *sfxBuildSceneryName(int mode, int action, const char *base)
{
    if (action < 0 || action >= (int)sizeof(_snd_lookup_scenery_action) - 1) {
        return nullptr;
    }
    // Mode 1, action 0 and "door" give "SPODOOR1". A base shorter than four characters is padded
    // with spaces on its left.
    return gameSoundFormatName("S%c%c%4s%1d", mode == 1 ? 'P' : 'A',
        _snd_lookup_scenery_action[action], base != nullptr ? base : "", 1);
}

char *sfxBuildOpenName(Object *object, int action)
{
    if (object == nullptr || action < 0 || action >= (int)sizeof(_snd_lookup_scenery_action) - 1) {
        return nullptr;
    }

    Proto *proto;
    bool found = protoGetProto(object->pid, &proto) != -1;
    char letter = _snd_lookup_scenery_action[action];
    // Scenery gets a door name and other objects a container name: with sound id A, action 0 on
    // scenery gives "SODOORSA" and action 1 on an item gives "ICCNTNRA". When the proto is missing
    // or of another type, A stands in for the sound id.
    if (fidGetType(object->fid) == OBJ_TYPE_SCENERY) {
        char soundId = found && pidGetType(object->pid) == PROTO_TYPE_SCENERY
            ? (char)proto->scenery.soundId
            : 'A';
        return gameSoundFormatName("S%cDOORS%c", letter, soundId);
    }

    char soundId =
        found && pidGetType(object->pid) == PROTO_TYPE_ITEM ? (char)proto->item.soundId : 'A';
    return gameSoundFormatName("I%cCNTNR%c", letter, soundId);
}

// Starts the chain of ambient sounds: without data the event picks its own sound, and it queues
// its successor itself.
int _gsound_sfx_q_start()
{
    return ambientSoundEffectEventProcess(nullptr, nullptr);
}

int ambientSoundEffectEventProcess(Object *object, void *data)
{
    (void)object;
    // Any waiting ambient event is dropped first, so starting the chain again does not leave two
    // of them running.
    _queue_clear_type(GAME_SOUND_AMBIENT_EVENT, nullptr);

    int index = data != nullptr ? *(int *)data : (wmSfxMaxCount() > 0 ? wmSfxRollNextIdx() : -1);

    // Without a loaded map nothing is queued, and the chain rests until _gsound_sfx_q_start is
    // called again.
    if (gMapHeader.name[0] == '\0') {
        return 0;
    }

    // The next sound is rolled now and travels with its event; a roll of 17 puts it 170 ticks
    // ahead. The memory is freed here only if the queue did not take the event.
    if (wmSfxMaxCount() > 0) {
        int *next = (int *)internal_malloc(sizeof(*next));
        if (next == nullptr) {
            return -1;
        }
        *next = wmSfxRollNextIdx();
        if (queueAddEvent(10 * randomBetween(15, 20), nullptr, next, GAME_SOUND_AMBIENT_EVENT)
            == -1) {
            internal_free(next);
            return -1;
        }
    }

    char *name;
    // Combat silences the sound but not the chain: the next event is already queued by now, so
    // ambient sounds return after the fight.
    if ((gCombatState & 0x01) != 0 || index == -1 || wmSfxIdxName(index, &name) == -1
        || name == nullptr) {
        return 0;
    }

    unsigned int now = gGameSoundTimeProc();
    if (getTicksBetween(now, _lastTime_1) >= GAME_SOUND_AMBIENT_SPACING) {
        if (soundPlayFile(name) == -1) {
            debugPrint("\nGsound: playing ambient map sfx: %s.  FAILED", name);
        } else {
            debugPrint("\nGsound: playing ambient map sfx: %s", name);
        }
    }
    // Noted even when the sound was held back, so the spacing runs from the last event and not the
    // last sound. After a sound at 10000 ms, events at 13000 and 16000 stay silent, and one at
    // 21000 plays.
    _lastTime_1 = now;
    return 0;
}

// The library works with integer handles, so the stream pointer is registered and its number
// handed out; the functions below turn it back.
int gameSoundFileOpen(const char *fname, int *sampleRate)
{
    (void)sampleRate;
    XFile *stream = fileOpen(fname, "rb");
    if (stream == nullptr) {
        return -1;
    }
    return ptrToInt(stream);
}

// With remove set, the registration is dropped as well, so the handle must not be used again. A
// handle of -1, from a failed open, gives null.
static XFile *gameSoundFileGet(int handle, bool remove = false)
{
    return handle == -1 ? nullptr : (XFile *)intToPtr(handle, remove);
}

int gameSoundFileClose(int handle)
{
    // Looked up with removal, so that a closed stream leaves no handle behind.
    XFile *stream = gameSoundFileGet(handle, true);
    if (stream == nullptr) {
        return -1;
    }
    return fileClose(stream);
}

int gameSoundFileRead(int handle, void *buffer, unsigned int size)
{
    XFile *stream = gameSoundFileGet(handle);
    if (stream == nullptr) {
        return -1;
    }
    // Items of one byte make the answer a byte count; a short count marks the end of the file.
    return (int)fileRead(buffer, 1, size, stream);
}

// Sound files are only read, so writing is refused.
int gameSoundFileWrite(int, const void *, unsigned int)
{
    return -1;
}

long gameSoundFileSeek(int handle, long offset, int origin)
{
    XFile *stream = gameSoundFileGet(handle);
    if (stream == nullptr || fileSeek(stream, offset, origin) != 0) {
        return -1;
    }
    // Answers the new position, as the C call lseek does, and not just success.
    return fileTell(stream);
}

long gameSoundFileTell(int handle)
{
    XFile *stream = gameSoundFileGet(handle);
    return stream != nullptr ? fileTell(stream) : -1;
}

long gameSoundFileGetSize(int handle)
{
    XFile *stream = gameSoundFileGet(handle);
    return stream != nullptr ? fileGetSize(stream) : -1;
}

// Given to the library along with the decoding readers, which offer no position of their own here.
long gameSoundFileTellNotImplemented(int)
{
    return -1;
}

// Both decoders ask this for each file; the names built here all end in ".ACM", so the answer does
// not depend on the path.
bool gameSoundIsCompressed(char *)
{
    return true;
}

// Replaces the clock that the ambient spacing is measured with; null puts the normal one back.
void gameSoundSetTimeProc(GameSoundTimeProc *proc)
{
    gGameSoundTimeProc = proc != nullptr ? proc : _get_bk_time;
}

// Null when no music is held, including after a piece has ended. The sound still belongs to this
// code, so callers must not delete it.
Sound *gameSoundGetBackgroundSound()
{
    return gBackgroundSound;
}
