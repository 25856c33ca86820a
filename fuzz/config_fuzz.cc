// Input: the text of a configuration file. It is read, queried, written, read back and must
// come back the same; the same bytes split at NUL also go through the command-line overrides.
#include "config.h"

#include <filesystem>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>

// Each run parses the input into one Config, pushes its values through the typed getters, writes
// it to a second file and parses that into another Config. checkSame walks the two in index order
// and traps on a difference, so an entry that is lost, altered or reordered shows up as a crash.
// The command-line step gets the first Config only once that comparison is over, so nothing it
// sets can disturb it. Both files live in one temporary folder per process, overwritten by each
// run.
static std::string gFolder;

static void removeFuzzFolder()
{
    // The overload taking an error_code reports failure through it, so a folder that can't be
    // removed doesn't throw during exit.
    std::error_code error;
    std::filesystem::remove_all(gFolder, error);
}

static const std::string &fuzzFolder()
{
    // An empty name means the folder isn't made yet, so creation and the atexit registration
    // happen once. mkdtemp replaces the X's in place, which is why the pattern is a writable array
    // and holds the real path afterwards.
    if (gFolder.empty()) {
        char pattern[] = "/tmp/config-fuzz-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            abort();
        }
        gFolder = pattern;
        atexit(removeFuzzFolder);
    }
    return gFolder;
}

static void checkSame(Config *a, Config *b)
{
    // Equal lengths are settled first, here and for each section below, so an index taken from a
    // is also in range for b.
    if (a->entriesLength != b->entriesLength) {
        __builtin_trap();
    }
    for (int sectionIndex = 0; sectionIndex < a->entriesLength; sectionIndex++) {
        ConfigSection *sa = (ConfigSection *)a->entries[sectionIndex].value;
        ConfigSection *sb = (ConfigSection *)b->entries[sectionIndex].value;
        if (strcmp(a->entries[sectionIndex].key, b->entries[sectionIndex].key) != 0
            || sa->entriesLength != sb->entriesLength) {
            __builtin_trap();
        }
        for (int index = 0; index < sa->entriesLength; index++) {
            // An entry's value points to a char pointer, not to the text itself, hence the extra
            // dereference.
            if (strcmp(sa->entries[index].key, sb->entries[index].key) != 0
                || strcmp(*(char **)sa->entries[index].value, *(char **)sb->entries[index].value)
                    != 0) {
                __builtin_trap();
            }
        }
    }
}

static void queryEverything(Config *config)
{
    for (int sectionIndex = 0; sectionIndex < config->entriesLength; sectionIndex++) {
        const char *section = config->entries[sectionIndex].key;
        ConfigSection *keys = (ConfigSection *)config->entries[sectionIndex].value;
        for (int index = 0; index < keys->entriesLength; index++) {
            const char *key = keys->entries[index].key;
            int number;
            double real;
            bool flag;
            int list[4];
            configGetInt(config, section, key, &number, 0);
            configGetDouble(config, section, key, &real);
            configGetBool(config, section, key, &flag);
            configGetIntList(config, section, key, list, 4);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string inPath = fuzzFolder() + "/in.cfg";
    const std::string outPath = fuzzFolder() + "/out.cfg";

    FILE *stream = fopen(inPath.c_str(), "wb");
    if (stream == nullptr) {
        return 0;
    }
    fwrite(data, 1, size, stream);
    fclose(stream);

    Config config;
    Config reread;
    if (!configInit(&config) || !configInit(&reread)) {
        abort();
    }

    configRead(&config, inPath.c_str(), false);
    queryEverything(&config);

    if (configWrite(&config, outPath.c_str(), false)) {
        configRead(&reread, outPath.c_str(), false);
        checkSame(&config, &reread);
    }

    std::string text((const char *)data, size);
    std::vector<std::string> args;
    size_t start = 0;
    // The <= lets a last empty piece through: "a" followed by NUL gives "a" and "", and an empty
    // input gives one empty argument, so argv has at least one element.
    while (start <= text.size()) {
        size_t end = text.find('\0', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        args.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::vector<char *> argv;
    // Pointers are taken only once args is full, since growing the vector could move the strings
    // and leave earlier pointers dangling.
    for (std::string &arg : args) {
        argv.push_back(arg.data());
    }
    configParseCommandLineArguments(&config, (int)argv.size(), argv.data());

    configFree(&reread);
    configFree(&config);
    return 0;
}
