#pragma once
// The korva configuration ("ddraw.ini", sections Misc and Scripts) and the ini files that
// scripts read by "file|section|key".
#include <stddef.h>

#include "config.h"

#define KORVA_CONFIG_FILE_NAME "ddraw.ini"

#define KORVA_CONFIG_MISC_KEY    "Misc"
#define KORVA_CONFIG_SCRIPTS_KEY "Scripts"

#define KORVA_CONFIG_INI_CONFIG_FOLDER_KEY   "IniConfigFolder"
#define KORVA_CONFIG_GLOBAL_SCRIPT_PATHS_KEY "GlobalScriptPaths"

// Day limits of the four timed movies, in order.
#define KORVA_CONFIG_MOVIE_TIMER_1_KEY "MovieTimer1"
#define KORVA_CONFIG_MOVIE_TIMER_2_KEY "MovieTimer2"
#define KORVA_CONFIG_MOVIE_TIMER_3_KEY "MovieTimer3"
#define KORVA_CONFIG_MOVIE_TIMER_4_KEY "MovieTimer4"

extern Config gKorvaConfig;
extern bool gKorvaConfigInitialized;

// Defaults, then "ddraw.ini" beside the program (or in the working folder), then the
// command line; false on a second call.
bool korvaConfigInit(int argc, char **argv);
bool korvaConfigExit();

// The folder of script ini files; one trailing '\' or '/' is dropped, null clears it.
void korva_ini_set_base_path(const char *path);
// spec is "file|section|key". The value, cut to size - 1 characters, or "" when the file,
// section or key is missing. False for a malformed spec or a file name that would leave the
// ini folder (absolute, drive prefix, "..").
bool korva_ini_get_string(const char *spec, char *buffer, size_t size);
bool korva_ini_get_int(const char *spec, int *valuePtr);  // 0 when the value is missing
