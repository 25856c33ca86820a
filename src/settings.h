#pragma once
// The typed game options, filled from the main configuration file "ashvale2.cfg" at start-up
// and written back to it at exit and whenever the preferences are saved.
#include <string>

#include "config.h"

#define GAME_CONFIG_FILE_NAME "ashvale2.cfg"

#define GAME_CONFIG_SYSTEM_KEY      "system"
#define GAME_CONFIG_PREFERENCES_KEY "preferences"
#define GAME_CONFIG_SOUND_KEY       "sound"
#define GAME_CONFIG_DEBUG_KEY       "debug"
#define GAME_CONFIG_MAPPER_KEY      "mapper"

// Every field is named after its key; the initialisers are the defaults.
struct SystemSettings {
    std::string executable = "game";
    std::string master_dat = "master.dat";
    std::string master_patches = "data";
    std::string critter_dat = "critter.dat";
    std::string critter_patches = "data";
    std::string language = "english";
    int scroll_lock = 0;
    bool interrupt_walk = true;
    int art_cache_size = 8;
    bool color_cycling = true;
    int cycle_speed_factor = 1;
    bool hashing = true;
    int splash = 0;
    int free_space = 20480;
};

struct PreferencesSettings {
    int game_difficulty = 1;
    int combat_difficulty = 1;
    int violence_level = 3;
    int target_highlight = 2;
    bool item_highlight = true;
    bool combat_looks = false;
    bool combat_messages = true;
    bool combat_taunts = true;
    bool language_filter = false;
    bool running = false;
    bool subtitles = false;
    int combat_speed = 0;
    bool player_speed = false;
    double text_base_delay = 3.5;
    double text_line_delay = 1.399994f;  // a single-precision value widened: "1.399994"
    double brightness = 1.0;
    double mouse_sensitivity = 1.0;
    bool running_burning_guy = true;
};

struct SoundSettings {
    bool initialize = true;
    bool debug = false;
    bool debug_sfxc = true;
    int device = -1;
    int port = -1;
    int irq = -1;
    int dma = -1;
    bool sounds = true;
    bool music = true;
    bool speech = true;
    int master_volume = 22281;
    int music_volume = 22281;
    int sndfx_volume = 22281;
    int speech_volume = 22281;
    int cache_size = 448;  // kilobytes of the sound-effects cache
    std::string music_path1 = "sound\\music\\";
    std::string music_path2 = "sound\\music\\";
};

struct DebugSettings {
    std::string mode = "environment";
    bool show_tile_num = false;
    bool show_script_messages = false;
    bool show_load_info = false;
    bool output_map_data_info = false;
};

struct MapperSettings {
    bool override_librarian = false;
    bool librarian = false;
    bool use_art_not_protos = false;
    bool rebuild_protos = false;
    bool fix_map_objects = false;
    bool fix_map_inventory = false;
    bool ignore_rebuild_errors = false;
    bool show_pid_numbers = false;
    bool save_text_maps = false;
    bool run_mapper_as_game = false;
    bool default_f8_as_game = true;
    bool sort_script_list = false;
};

struct Settings {
    SystemSettings system;
    PreferencesSettings preferences;
    SoundSettings sound;
    DebugSettings debug;
    MapperSettings mapper;
};

extern Settings settings;

extern Config gGameConfig;
extern bool gGameConfigInitialized;
extern char gGameConfigFilePath[];  // COMPAT_MAX_PATH bytes

// Defaults, then the file beside the program (or in the working folder), then the command
// line; false on a second call.
bool gameConfigInit(bool isMapper, int argc, char **argv);
bool gameConfigSave();
bool gameConfigExit(bool shouldSave);  // false when there was no configuration

bool settingsInit(bool isMapper, int argc, char **argv);
void settingsRead(const char *section, const char *key, std::string &value);
void settingsToConfig();
bool settingsSave();
bool settingsExit(bool shouldSave);
