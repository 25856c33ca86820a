#pragma once
// The game's music, speech and sound effects over the sound layer: the [sound] settings, the
// four volumes, the two music folders, the effect names built from objects and actions, the
// interface clicks, distance attenuation and the current map's ambient effects.

struct Object;
struct Sound;

// Largest volume of a sound effect.
static constexpr int GAME_SOUND_VOLUME_MAX = 0x7FFF;

// Load modes of music and speech.
static constexpr int GAME_SOUND_LOAD_ONLY = 10;
static constexpr int GAME_SOUND_LOAD_LIMITED = 11;  // the read limit is set before loading
static constexpr int GAME_SOUND_LOAD_AND_PLAY = 12;
// Storage.
static constexpr int GAME_SOUND_IN_MEMORY = 13;
static constexpr int GAME_SOUND_STREAMED = 14;
// Kind.
static constexpr int GAME_SOUND_PLAY_ONCE = 15;
static constexpr int GAME_SOUND_LOOP = 16;

static constexpr int GAME_SOUND_MAX_EFFECTS = 4;
static constexpr int GAME_SOUND_AMBIENT_EVENT = 13;  // the event queue's type

typedef void(GameSoundEndCallback)();
typedef unsigned int(GameSoundTimeProc)();

// 0 also when the [sound] "initialize" setting is off: sound then stays unstarted and every
// later call is refused. -1 (logged) on failure.
int gameSoundInit();
int gameSoundReset();  // -1 when not started
int gameSoundExit();   // -1 when not started; removes the copied music file

// Volumes run 0..32767; values outside are refused and change nothing.
int gameSoundGetMasterVolume();
int gameSoundSetMasterVolume(int volume);  // 0, or -1 when not started or refused
int backgroundSoundGetVolume();
void backgroundSoundSetVolume(int volume);
int _gsound_background_volume_get_set(int volume);  // the previous music volume
int soundEffectsSetVolume(int volume);              // 0 or -1
int speechGetVolume();
void speechSetVolume(int volume);

// Music from the two [sound] music folders; name is a bare file name without ".ACM" (one
// with a path separator, a drive or ".." is refused). mode GAME_SOUND_LOAD_*, storage
// GAME_SOUND_IN_MEMORY or GAME_SOUND_STREAMED, kind GAME_SOUND_PLAY_ONCE or GAME_SOUND_LOOP.
int backgroundSoundLoad(const char *name, int mode, int storage, int kind);
int _gsound_background_play_level_music(const char *name, int mode);  // streamed, looping
int backgroundSoundDelete();
int backgroundSoundRestart(int mode);  // without a remembered name: mode
void backgroundSoundPause();
void backgroundSoundResume();
bool backgroundSoundIsEnabled();
void backgroundSoundSetEndCallback(GameSoundEndCallback *callback);

// Speech from "sound\speech\".
int speechLoad(const char *name, int mode, int storage, int kind);
int _gsound_speech_play_preloaded();
void speechDelete();
bool speechIsEnabled();
int speechGetDuration();  // seconds
void speechSetEndCallback(GameSoundEndCallback *callback);

// Sound effects from "sound\sfx\", at most four alive at a time; a fifth is refused.
Sound *soundEffectLoad(const char *name, Object *source);                        // or null
Sound *soundEffectLoadWithVolume(const char *name, Object *source, int volume);  // or null
int soundEffectPlay(Sound *sound);
void soundEffectDelete(Sound *sound);              // a sound that was never played
int _gsnd_anim_sound(Sound *sound, void *unused);  // an animation step's callback; 0
int _gsound_play_sfx_file_volume(const char *name, int volume);
int soundPlayFile(const char *name);
int _gsound_compute_relative_volume(Object *object);  // 0..GAME_SOUND_VOLUME_MAX

// Button procedures of the interface clicks.
void _gsound_red_butt_press(int buttonId, int keyCode);
void _gsound_red_butt_release(int buttonId, int keyCode);
void _gsound_toggle_butt_press_(int buttonId, int keyCode);
void _gsound_med_butt_press(int buttonId, int keyCode);
void _gsound_med_butt_release(int buttonId, int keyCode);
void _gsound_lrg_butt_press(int buttonId, int keyCode);
void _gsound_lrg_butt_release(int buttonId, int keyCode);

// Sound names, upper case and at most 12 characters, in one buffer shared by every builder;
// null when there is none.
char *sfxBuildCharName(Object *critter, int animation, int variant);
char *sfxBuildWeaponName(int action, Object *weapon, int hitMode, Object *target);
char *sfxBuildOpenName(Object *object, int action);
char *sfxBuildSceneryName(int mode, int action, const char *base);
char *gameSoundBuildAmbientSoundEffectName(const char *base);
char *gameSoundBuildInterfaceName(const char *base);

// Ambient effects of the current map, one event of the queue's type 13 at a time.
int _gsound_sfx_q_start();
// The handler of event type 13; data holds the effect's index, the queue frees it.
int ambientSoundEffectEventProcess(Object *object, void *data);

// The sound layer's default file hooks: files through the file layer, handles from the pointer
// registry, -1 for none.
int gameSoundFileOpen(const char *fname, int *sampleRate);
int gameSoundFileClose(int handle);
int gameSoundFileRead(int handle, void *buffer, unsigned int size);
int gameSoundFileWrite(int handle, const void *buffer, unsigned int size);  // -1
long gameSoundFileSeek(int handle, long offset, int origin);                // the new position
long gameSoundFileTell(int handle);
long gameSoundFileGetSize(int handle);
long gameSoundFileTellNotImplemented(int handle);  // -1
bool gameSoundIsCompressed(char *filePath);        // true for every name

// For tests: the clock that spaces ambient effects (null restores _get_bk_time), and the music
// sound (null when none).
void gameSoundSetTimeProc(GameSoundTimeProc *proc);
Sound *gameSoundGetBackgroundSound();
