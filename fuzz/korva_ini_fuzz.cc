// Input: a "file|section|key" request, a NUL byte, then one byte giving the buffer size.
// Requests run in a scratch folder with an ini folder, so confined names find real files.
#include <filesystem>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "korva_config.h"

static bool gReady;
static std::string gFolder;

static void removeFuzzFolder()
{
    std::error_code error;
    std::filesystem::remove_all(gFolder, error);
}

static void writeFile(const char *path, const char *text)
{
    FILE *stream = fopen(path, "wb");
    if (stream == nullptr) {
        abort();
    }
    fputs(text, stream);
    fclose(stream);
}

static void prepareFolder()
{
    char pattern[] = "/tmp/korva-ini-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        abort();
    }
    gFolder = pattern;
    atexit(removeFuzzFolder);

    std::string work = gFolder + "/work";
    if (mkdir(work.c_str(), 0755) != 0 || mkdir((work + "/inis").c_str(), 0755) != 0) {
        abort();
    }
    writeFile((gFolder + "/outside.ini").c_str(), "[S]\nk=outside\n");
    writeFile((work + "/a.ini").c_str(), "[S]\nk=working\nn=42\n");
    writeFile((work + "/inis/a.ini").c_str(),
        "[S]\nk=base\nn=-7\nlong=0123456789012345678901234567890123456789\n");
    writeFile((work + "/ddraw.ini").c_str(), "[Misc]\nStartYear=2300\n");
    korva_ini_set_base_path("inis\\");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!gReady) {
        prepareFolder();
        gReady = true;
    }

    std::string input((const char *)data, size);
    size_t split = input.find('\0');
    std::string spec = input.substr(0, split);
    size_t bufferSize = 32;
    if (split != std::string::npos && split + 1 < input.size()) {
        bufferSize = (unsigned char)input[split + 1];
    }

    // Only for the request, so the fuzzer's own relative paths keep working.
    char previous[4096];
    std::string work = gFolder + "/work";
    if (getcwd(previous, sizeof(previous)) == nullptr || chdir(work.c_str()) != 0) {
        abort();
    }

    char buffer[256];
    memset(buffer, 'X', sizeof(buffer));
    bool ok = korva_ini_get_string(spec.c_str(), buffer, bufferSize);
    if (bufferSize != 0 && strnlen(buffer, bufferSize) == bufferSize) {
        __builtin_trap();  // the value must end inside the caller's buffer
    }
    if (bufferSize < sizeof(buffer) && buffer[bufferSize] != 'X') {
        __builtin_trap();  // nothing written past it
    }
    if (ok && strstr(buffer, "outside") != nullptr) {
        __builtin_trap();  // a request escaped the ini folder
    }

    int value;
    korva_ini_get_int(spec.c_str(), &value);

    if (chdir(previous) != 0) {
        abort();
    }
    return 0;
}
