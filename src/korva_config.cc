/*
 * Builds the global configuration in three layers, defaults, ini file and command line, each able
 * to replace values of the one before. Apart from that, it answers script queries of the form
 * file|section|key; each query reads a configuration of its own and leaves the global one alone.
 * The base folder for those queries is kept between calls. The integer query converts the result
 * of the string query, so both refuse the same specs.
 */
#include "korva_config.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "compat.h"
#include "debug.h"

static constexpr size_t KORVA_INI_FILE_NAME_MAX = 63;
static constexpr size_t KORVA_INI_SECTION_MAX = 32;
// Counts the terminator, so 19 characters of text are kept; the longest 32-bit number,
// -2147483648, needs 11.
static constexpr size_t KORVA_INI_INT_BUFFER_SIZE = 20;

Config gKorvaConfig;
bool gKorvaConfigInitialized = false;
static char gKorvaIniBasePath[COMPAT_MAX_PATH];  // empty: script ini files from the working folder

// Runs before the file and the command line are read, because their values have to replace these.
// A key that neither of them sets keeps the value given here.
static void korvaConfigSetDefaults()
{
    const char *misc = KORVA_CONFIG_MISC_KEY;
    configSetString(&gKorvaConfig, misc, "MaleDefaultModel", "");
    configSetString(&gKorvaConfig, misc, "FemaleDefaultModel", "");
    configSetString(&gKorvaConfig, misc, "MaleStartModel", "");
    configSetString(&gKorvaConfig, misc, "FemaleStartModel", "");
    configSetInt(&gKorvaConfig, misc, "StartYear", 2241);
    configSetInt(&gKorvaConfig, misc, "StartMonth", 6);
    configSetInt(&gKorvaConfig, misc, "StartDay", 24);
    configSetInt(&gKorvaConfig, misc, "MainMenuBigFontColour", 0);
    configSetInt(&gKorvaConfig, misc, "MainMenuCreditsOffsetX", 0);
    configSetInt(&gKorvaConfig, misc, "MainMenuCreditsOffsetY", 0);
    configSetInt(&gKorvaConfig, misc, "MainMenuFontColour", 0);
    configSetInt(&gKorvaConfig, misc, "MainMenuOffsetX", 0);
    configSetInt(&gKorvaConfig, misc, "MainMenuOffsetY", 0);
    configSetInt(&gKorvaConfig, misc, "SkipOpeningMovies", 0);
    configSetString(&gKorvaConfig, misc, "StartingMap", "");
    configSetBool(&gKorvaConfig, misc, "DisplayKarmaChanges", false);
    configSetInt(&gKorvaConfig, misc, "OverrideCriticalTable", 2);
    configSetString(&gKorvaConfig, misc, "OverrideCriticalFile", "");
    configSetBool(&gKorvaConfig, misc, "RemoveCriticalTimelimits", false);
    configSetString(&gKorvaConfig, misc, "BooksFile", "");
    configSetString(&gKorvaConfig, misc, "ElevatorsFile", "");
    configSetString(&gKorvaConfig, misc, "ConsoleOutputPath", "");
    configSetString(&gKorvaConfig, misc, "PremadePaths", "");
    configSetString(&gKorvaConfig, misc, "PremadeFIDs", "");
    configSetBool(&gKorvaConfig, misc, "ComputeSprayMod", false);
    configSetInt(&gKorvaConfig, misc, "ComputeSpray_CenterMult", 1);
    configSetInt(&gKorvaConfig, misc, "ComputeSpray_CenterDiv", 3);
    configSetInt(&gKorvaConfig, misc, "ComputeSpray_TargetMult", 1);
    configSetInt(&gKorvaConfig, misc, "ComputeSpray_TargetDiv", 2);
    configSetString(&gKorvaConfig, misc, "ExtraGameMsgFileList", "");
    configSetInt(&gKorvaConfig, misc, KORVA_CONFIG_MOVIE_TIMER_1_KEY, 90);
    configSetInt(&gKorvaConfig, misc, KORVA_CONFIG_MOVIE_TIMER_2_KEY, 180);
    configSetInt(&gKorvaConfig, misc, KORVA_CONFIG_MOVIE_TIMER_3_KEY, 270);
    configSetInt(&gKorvaConfig, misc, KORVA_CONFIG_MOVIE_TIMER_4_KEY, 360);
    configSetInt(&gKorvaConfig, misc, "AutoQuickSave", 0);

    const char *scripts = KORVA_CONFIG_SCRIPTS_KEY;
    configSetString(&gKorvaConfig, scripts, KORVA_CONFIG_INI_CONFIG_FOLDER_KEY, "");
    configSetString(&gKorvaConfig, scripts, KORVA_CONFIG_GLOBAL_SCRIPT_PATHS_KEY, "");
}

bool korvaConfigInit(int argc, char **argv)
{
    if (gKorvaConfigInitialized) {
        return false;
    }

    if (!configInit(&gKorvaConfig)) {
        return false;
    }

    korvaConfigSetDefaults();

    // Beside the program when its path holds a backslash, else in the working folder.
    char path[COMPAT_MAX_PATH];
    snprintf(path, sizeof(path), "%s", KORVA_CONFIG_FILE_NAME);
    const char *programPath = argc > 0 && argv != nullptr ? argv[0] : nullptr;
    // Only a backslash counts: C:\game\run.exe is cut at the second one and gives
    // C:\game\ddraw.ini, while /game/run.exe has none and leaves the bare name.
    const char *separator = programPath != nullptr ? strrchr(programPath, '\\') : nullptr;
    if (separator != nullptr) {
        char besideProgram[COMPAT_MAX_PATH];
        int length = snprintf(besideProgram, sizeof(besideProgram), "%.*s\\%s",
            (int)(separator - programPath), programPath, KORVA_CONFIG_FILE_NAME);
        // snprintf returns the length it needed, so a value at or above the buffer size means a
        // cut path. A whole one fits the strcpy because both buffers have the same size.
        if (length >= 0 && (size_t)length < sizeof(besideProgram)) {
            strcpy(path, besideProgram);
        } else {
            debugPrint("\nkorva: program folder too long, using the working folder\n");
        }
    }

    // A missing file leaves the defaults.
    configRead(&gKorvaConfig, path, false);
    configParseCommandLineArguments(&gKorvaConfig, argc, argv);

    gKorvaConfigInitialized = true;
    return true;
}

bool korvaConfigExit()
{
    if (!gKorvaConfigInitialized) {
        return false;
    }

    configFree(&gKorvaConfig);
    gKorvaConfigInitialized = false;
    return true;
}

void korva_ini_set_base_path(const char *path)
{
    if (path == nullptr) {
        gKorvaIniBasePath[0] = '\0';
        return;
    }

    snprintf(gKorvaIniBasePath, sizeof(gKorvaIniBasePath), "%s", path);

    size_t length = strlen(gKorvaIniBasePath);
    // An empty path has no last character to look at. The separator goes because the lookup puts
    // its own backslash before the file name.
    if (length != 0
        && (gKorvaIniBasePath[length - 1] == '\\' || gKorvaIniBasePath[length - 1] == '/')) {
        gKorvaIniBasePath[length - 1] = '\0';
    }
}

bool korva_ini_get_string(const char *spec, char *buffer, size_t size)
{
    if (spec == nullptr || buffer == nullptr || size == 0) {
        return false;
    }

    // From here on every false return leaves an empty string, so a caller that ignores the result
    // does not read old text.
    buffer[0] = '\0';

    const char *firstBar = strchr(spec, '|');
    if (firstBar == nullptr) {
        return false;
    }

    // For my.ini|Main|Speed the bars are at 6 and 11: the file name has 6 characters, the section
    // 11 - 6 - 1 = 4, and the key is the rest. Names over the limit are refused, since a cut one
    // could match another file or section.
    size_t fileNameLength = (size_t)(firstBar - spec);
    if (fileNameLength > KORVA_INI_FILE_NAME_MAX) {
        return false;
    }

    const char *secondBar = strchr(firstBar + 1, '|');
    if (secondBar == nullptr) {
        return false;
    }

    size_t sectionLength = (size_t)(secondBar - firstBar - 1);
    if (sectionLength > KORVA_INI_SECTION_MAX) {
        return false;
    }

    char fileName[KORVA_INI_FILE_NAME_MAX + 1];
    memcpy(fileName, spec, fileNameLength);
    fileName[fileNameLength] = '\0';

    char section[KORVA_INI_SECTION_MAX + 1];
    memcpy(section, firstBar + 1, sectionLength);
    section[sectionLength] = '\0';

    const char *key = secondBar + 1;

    // Scripts name files relative to the ini folder; anything that could reach outside it is
    // refused.
    if (!compat_path_is_confined(fileName)) {
        debugPrint(
            "\nkorva_ini_get_string: refused ini file name outside the ini folder: %s\n", fileName);
        return false;
    }

    // Made for this call alone, so the file is read again on each query. After a successful
    // configInit there is no early return, so configFree is always reached.
    Config config;
    if (!configInit(&config)) {
        return false;
    }

    bool loaded = false;
    // The two names compared here skip the base folder. Other names fall back to the bare name
    // when the base folder yields nothing.
    if (gKorvaIniBasePath[0] != '\0' && compat_stricmp(fileName, KORVA_CONFIG_FILE_NAME) != 0
        && compat_stricmp(fileName, "xr_res.ini") != 0) {
        char path[COMPAT_MAX_PATH];
        int length = snprintf(path, sizeof(path), "%s\\%s", gKorvaIniBasePath, fileName);
        if (length >= 0 && (size_t)length < sizeof(path)) {
            loaded = configRead(&config, path, false);
        }
    }

    if (!loaded) {
        loaded = configRead(&config, fileName, false);
    }

    char *value;
    if (loaded && configGetString(&config, section, key, &value)) {
        // Copied before configFree, as the value may lie inside the configuration. strncpy writes
        // no terminator when the text fills the space, hence the next line.
        strncpy(buffer, value, size - 1);
        buffer[size - 1] = '\0';
    }

    configFree(&config);
    return true;
}

bool korva_ini_get_int(const char *spec, int *valuePtr)
{
    if (valuePtr == nullptr) {
        return false;
    }

    char buffer[KORVA_INI_INT_BUFFER_SIZE];
    // A missing value arrives as an empty string, which atol turns into 0 with a true result, so a
    // caller cannot tell it from a stored 0.
    if (!korva_ini_get_string(spec, buffer, sizeof(buffer))) {
        return false;
    }

    *valuePtr = (int)atol(buffer);
    return true;
}
