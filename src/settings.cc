/*
 * Moves the game's options between the configuration file, the key-value store gGameConfig and the
 * typed settings structure. One table, settingsForEachField, pairs a structure field with its
 * section and key, and the passes for defaults, loading and storing walk it with different
 * visitors. At start-up settingsInit has gameConfigInit build the store from defaults, file and
 * command line, then copies the store into settings. Saving runs the other way, from structure to
 * store to file, so a change made in settings reaches the disk only through settingsToConfig. The
 * store lives from a successful gameConfigInit to gameConfigExit.
 */
#include "settings.h"

#include <stdio.h>
#include <string.h>
#include <type_traits>

#include "compat.h"
#include "debug.h"

// Holds the defaults of its initialisers until settingsInit fills it from gGameConfig.
Settings settings;
Config gGameConfig;
// True while the store is live: it gates saving and freeing, and makes a second initialisation
// fail.
bool gGameConfigInitialized = false;
// Set by gameConfigInit and used for both reading and writing, so a save goes to the same file
// that was looked for at start-up.
char gGameConfigFilePath[COMPAT_MAX_PATH];

// With its terminator such a name just fills a buffer of 32 bytes.
static constexpr size_t SETTINGS_LANGUAGE_MAX_LENGTH = 31;  // the language names folders

// Tested only while gameConfigInit writes the defaults into the store. The load and store passes
// ignore the flags and handle each row alike.
enum SettingFlags {
    SETTING_FLAG_NONE = 0,
    SETTING_FLAG_STRUCTURE_ONLY = 1,  // no built-in default in the configuration
    SETTING_FLAG_MAPPER = 2,          // default in the configuration only for the map editor
};

// Every field with its section and key, in table order; visit(section, key, field, flags).
template <typename Visitor> static void settingsForEachField(Settings &s, Visitor &&visit)
{
    // A field added to Settings needs a row here, or it is neither loaded nor saved. The variable
    // section is reassigned from group to group, so a row must stand below the assignment of its
    // own section.
    const char *section = GAME_CONFIG_SYSTEM_KEY;
    visit(section, "executable", s.system.executable, SETTING_FLAG_NONE);
    visit(section, "master_dat", s.system.master_dat, SETTING_FLAG_NONE);
    visit(section, "master_patches", s.system.master_patches, SETTING_FLAG_NONE);
    visit(section, "critter_dat", s.system.critter_dat, SETTING_FLAG_NONE);
    visit(section, "critter_patches", s.system.critter_patches, SETTING_FLAG_NONE);
    visit(section, "language", s.system.language, SETTING_FLAG_NONE);
    visit(section, "scroll_lock", s.system.scroll_lock, SETTING_FLAG_NONE);
    visit(section, "interrupt_walk", s.system.interrupt_walk, SETTING_FLAG_NONE);
    visit(section, "art_cache_size", s.system.art_cache_size, SETTING_FLAG_NONE);
    visit(section, "color_cycling", s.system.color_cycling, SETTING_FLAG_NONE);
    // Its default stays in the structure at first; the key enters the store from the file or the
    // command line, or once settingsToConfig has run.
    visit(section, "cycle_speed_factor", s.system.cycle_speed_factor, SETTING_FLAG_STRUCTURE_ONLY);
    visit(section, "hashing", s.system.hashing, SETTING_FLAG_NONE);
    visit(section, "splash", s.system.splash, SETTING_FLAG_NONE);
    visit(section, "free_space", s.system.free_space, SETTING_FLAG_NONE);

    section = GAME_CONFIG_PREFERENCES_KEY;
    visit(section, "game_difficulty", s.preferences.game_difficulty, SETTING_FLAG_NONE);
    visit(section, "combat_difficulty", s.preferences.combat_difficulty, SETTING_FLAG_NONE);
    visit(section, "violence_level", s.preferences.violence_level, SETTING_FLAG_NONE);
    visit(section, "target_highlight", s.preferences.target_highlight, SETTING_FLAG_NONE);
    visit(section, "item_highlight", s.preferences.item_highlight, SETTING_FLAG_NONE);
    visit(section, "combat_looks", s.preferences.combat_looks, SETTING_FLAG_NONE);
    visit(section, "combat_messages", s.preferences.combat_messages, SETTING_FLAG_NONE);
    visit(section, "combat_taunts", s.preferences.combat_taunts, SETTING_FLAG_NONE);
    visit(section, "language_filter", s.preferences.language_filter, SETTING_FLAG_NONE);
    visit(section, "running", s.preferences.running, SETTING_FLAG_NONE);
    visit(section, "subtitles", s.preferences.subtitles, SETTING_FLAG_NONE);
    visit(section, "combat_speed", s.preferences.combat_speed, SETTING_FLAG_NONE);
    visit(section, "player_speed", s.preferences.player_speed, SETTING_FLAG_NONE);
    visit(section, "text_base_delay", s.preferences.text_base_delay, SETTING_FLAG_NONE);
    visit(section, "text_line_delay", s.preferences.text_line_delay, SETTING_FLAG_NONE);
    visit(section, "brightness", s.preferences.brightness, SETTING_FLAG_NONE);
    visit(section, "mouse_sensitivity", s.preferences.mouse_sensitivity, SETTING_FLAG_NONE);
    visit(section, "running_burning_guy", s.preferences.running_burning_guy,
        SETTING_FLAG_STRUCTURE_ONLY);

    section = GAME_CONFIG_SOUND_KEY;
    visit(section, "initialize", s.sound.initialize, SETTING_FLAG_NONE);
    visit(section, "debug", s.sound.debug, SETTING_FLAG_STRUCTURE_ONLY);
    visit(section, "debug_sfxc", s.sound.debug_sfxc, SETTING_FLAG_STRUCTURE_ONLY);
    visit(section, "device", s.sound.device, SETTING_FLAG_NONE);
    visit(section, "port", s.sound.port, SETTING_FLAG_NONE);
    visit(section, "irq", s.sound.irq, SETTING_FLAG_NONE);
    visit(section, "dma", s.sound.dma, SETTING_FLAG_NONE);
    visit(section, "sounds", s.sound.sounds, SETTING_FLAG_NONE);
    visit(section, "music", s.sound.music, SETTING_FLAG_NONE);
    visit(section, "speech", s.sound.speech, SETTING_FLAG_NONE);
    visit(section, "master_volume", s.sound.master_volume, SETTING_FLAG_NONE);
    visit(section, "music_volume", s.sound.music_volume, SETTING_FLAG_NONE);
    visit(section, "sndfx_volume", s.sound.sndfx_volume, SETTING_FLAG_NONE);
    visit(section, "speech_volume", s.sound.speech_volume, SETTING_FLAG_NONE);
    visit(section, "cache_size", s.sound.cache_size, SETTING_FLAG_NONE);
    visit(section, "music_path1", s.sound.music_path1, SETTING_FLAG_NONE);
    visit(section, "music_path2", s.sound.music_path2, SETTING_FLAG_NONE);

    section = GAME_CONFIG_DEBUG_KEY;
    visit(section, "mode", s.debug.mode, SETTING_FLAG_NONE);
    visit(section, "show_tile_num", s.debug.show_tile_num, SETTING_FLAG_NONE);
    visit(section, "show_script_messages", s.debug.show_script_messages, SETTING_FLAG_NONE);
    visit(section, "show_load_info", s.debug.show_load_info, SETTING_FLAG_NONE);
    visit(section, "output_map_data_info", s.debug.output_map_data_info, SETTING_FLAG_NONE);

    section = GAME_CONFIG_MAPPER_KEY;
    // Outside the map editor these keys get no default in the store, yet they are still looked up
    // on loading and written by settingsToConfig.
    visit(section, "override_librarian", s.mapper.override_librarian, SETTING_FLAG_MAPPER);
    visit(section, "librarian", s.mapper.librarian, SETTING_FLAG_MAPPER);
    visit(section, "use_art_not_protos", s.mapper.use_art_not_protos, SETTING_FLAG_MAPPER);
    visit(section, "rebuild_protos", s.mapper.rebuild_protos, SETTING_FLAG_MAPPER);
    visit(section, "fix_map_objects", s.mapper.fix_map_objects, SETTING_FLAG_MAPPER);
    visit(section, "fix_map_inventory", s.mapper.fix_map_inventory, SETTING_FLAG_MAPPER);
    visit(section, "ignore_rebuild_errors", s.mapper.ignore_rebuild_errors, SETTING_FLAG_MAPPER);
    visit(section, "show_pid_numbers", s.mapper.show_pid_numbers, SETTING_FLAG_MAPPER);
    visit(section, "save_text_maps", s.mapper.save_text_maps, SETTING_FLAG_MAPPER);
    visit(section, "run_mapper_as_game", s.mapper.run_mapper_as_game, SETTING_FLAG_MAPPER);
    visit(section, "default_f8_as_game", s.mapper.default_f8_as_game, SETTING_FLAG_MAPPER);
    visit(section, "sort_script_list", s.mapper.sort_script_list, SETTING_FLAG_MAPPER);
}

template <typename T>
static void settingsStoreField(const char *section, const char *key, const T &field)
{
    // The field's type picks the store call at compile time, and the branches for other types are
    // discarded for that instantiation.
    if constexpr (std::is_same_v<T, std::string>) {
        configSetString(&gGameConfig, section, key, field.c_str());
    } else if constexpr (std::is_same_v<T, bool>) {
        configSetBool(&gGameConfig, section, key, field);
    } else if constexpr (std::is_same_v<T, int>) {
        configSetInt(&gGameConfig, section, key, field);
    } else {
        // A field of a fifth type stops the build here instead of being converted silently.
        static_assert(std::is_same_v<T, double>);
        configSetDouble(&gGameConfig, section, key, field);
    }
}

template <typename T> static void settingsLoadField(const char *section, const char *key, T &field)
{
    // Mirrors settingsStoreField branch for branch. A type added to one has to be added to the
    // other, so that a stored value can be read back into the same field.
    if constexpr (std::is_same_v<T, std::string>) {
        settingsRead(section, key, field);
    } else if constexpr (std::is_same_v<T, bool>) {
        configGetBool(&gGameConfig, section, key, &field);
    } else if constexpr (std::is_same_v<T, int>) {
        configGetInt(&gGameConfig, section, key, &field, 0);
    } else {
        static_assert(std::is_same_v<T, double>);
        configGetDouble(&gGameConfig, section, key, &field);
    }
}

// The program's folder when its path holds a backslash, else the working folder.
static void settingsBuildFilePath(char *path, int argc, char **argv)
{
    // Without arguments there is no program path, and the file is sought in the working folder.
    const char *programPath = argc > 0 && argv != nullptr ? argv[0] : nullptr;
    const char *separator = programPath != nullptr ? strrchr(programPath, '\\') : nullptr;
    if (separator != nullptr) {
        // The precision copies just the part before the last backslash: "C:\games\game.exe" gives
        // "C:\games\ashvale2.cfg".
        int length = snprintf(path, COMPAT_MAX_PATH, "%.*s\\%s", (int)(separator - programPath),
            programPath, GAME_CONFIG_FILE_NAME);
        // snprintf returns the length the full path would need, so COMPAT_MAX_PATH or more means
        // that the text was cut.
        if (length >= 0 && length < COMPAT_MAX_PATH) {
            return;
        }
        // A cut path would name some other file, and the file is written back at exit.
        debugPrint("\nsettings: program folder too long, using the working folder\n");
    }
    snprintf(path, COMPAT_MAX_PATH, "%s", GAME_CONFIG_FILE_NAME);
}

bool gameConfigInit(bool isMapper, int argc, char **argv)
{
    // Initialising a live store again would lose its contents without freeing them.
    if (gGameConfigInitialized) {
        return false;
    }

    if (!configInit(&gGameConfig)) {
        return false;
    }

    // A fresh structure supplies the defaults, so values already changed in the global settings
    // cannot pass for them.
    Settings defaults;
    settingsForEachField(
        defaults, [isMapper](const char *section, const char *key, auto &field, int flags) {
            if ((flags & SETTING_FLAG_STRUCTURE_ONLY) != 0) {
                return;
            }
            if ((flags & SETTING_FLAG_MAPPER) != 0 && !isMapper) {
                return;
            }
            settingsStoreField(section, key, field);
        });

    if (isMapper) {
        // Set before the file is read, so an executable named in the file or on the command line
        // still wins.
        configSetString(&gGameConfig, GAME_CONFIG_SYSTEM_KEY, "executable", "mapper");
    }

    settingsBuildFilePath(gGameConfigFilePath, argc, argv);

    // A missing file leaves the defaults.
    configRead(&gGameConfig, gGameConfigFilePath, false);
    // Parsed last so that it overrides the file. It changes the same store that is saved later, so
    // an option given here can end up in the file.
    configParseCommandLineArguments(&gGameConfig, argc, argv);

    gGameConfigInitialized = true;
    return true;
}

bool gameConfigSave()
{
    if (!gGameConfigInitialized) {
        return false;
    }
    // Writes the store as it stands. Changes made only in settings are not in it yet, which is why
    // settingsSave calls settingsToConfig first.
    return configWrite(&gGameConfig, gGameConfigFilePath, false);
}

bool gameConfigExit(bool shouldSave)
{
    if (!gGameConfigInitialized) {
        return false;
    }

    bool result = true;
    if (shouldSave) {
        // A failed write is only reported: the store is still freed and the flag cleared, so the
        // save cannot be tried again afterwards.
        result = configWrite(&gGameConfig, gGameConfigFilePath, false);
    }

    configFree(&gGameConfig);
    gGameConfigInitialized = false;
    return result;
}

bool settingsInit(bool isMapper, int argc, char **argv)
{
    if (!gameConfigInit(isMapper, argc, argv)) {
        return false;
    }

    // Runs after the command line was merged, so the structure receives the final values.
    settingsForEachField(settings, [](const char *section, const char *key, auto &field, int) {
        settingsLoadField(section, key, field);
    });

    // Components copy the language into buffers of that size: a cut name would be another one.
    if (settings.system.language.size() > SETTINGS_LANGUAGE_MAX_LENGTH) {
        // A temporary structure yields the initialiser, "english". The replacement is made in
        // settings alone and reaches the store with the next settingsToConfig.
        std::string fallback = SystemSettings().language;
        debugPrint("\nlanguage: a name of %zu characters is longer than %zu; using %s\n",
            settings.system.language.size(), SETTINGS_LANGUAGE_MAX_LENGTH, fallback.c_str());
        settings.system.language = fallback;
    }
    return true;
}

void settingsRead(const char *section, const char *key, std::string &value)
{
    // Read only when the lookup succeeds; for a missing key the value keeps what it held, which at
    // start-up is its default. The string makes its own copy, so it does not depend on the store's
    // text.
    char *text;
    if (configGetString(&gGameConfig, section, key, &text)) {
        value = text;
    }
}

void settingsToConfig()
{
    // Rows of every flag are stored, so after a save the file also carries the keys that
    // gameConfigInit left without a default. The store has to be live when this runs.
    settingsForEachField(settings, [](const char *section, const char *key, auto &field, int) {
        settingsStoreField(section, key, field);
    });
}

bool settingsSave()
{
    settingsToConfig();
    return gameConfigSave();
}

bool settingsExit(bool shouldSave)
{
    // The copy must come before gameConfigExit, which writes the store and then frees it. Without
    // saving, changes made in settings do not reach the file.
    if (shouldSave) {
        settingsToConfig();
    }
    return gameConfigExit(shouldSave);
}
