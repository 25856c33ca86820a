/*
 * Keeps settings as a dictionary of sections, each a dictionary from key to a heap copy of the
 * value's text. configRead pulls whole lines through configReadLine into configParseLine, which
 * either switches the current section or stores an entry. File lines, command-line arguments and
 * the typed setters all store through configSetString, and the typed getters convert the text from
 * configGetString anew on each call. Files are handled as a pair of pointers, FILE and XFile, of
 * which exactly one is set; the helpers choose by whether the FILE is null. configInit has to come
 * first, and configFree releases the texts along with the tables.
 */
#include "config.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

#include "compat.h"
#include "db.h"
#include "debug.h"
#include "memory.h"

static constexpr int CONFIG_SECTION_INITIAL_CAPACITY = 10;
static constexpr int CONFIG_INITIAL_CAPACITY = 10;
// Doubling from 256 reaches the maximum exactly (256 * 65536 = 16777216), so a grown buffer never
// passes it.
static constexpr size_t CONFIG_LINE_INITIAL_SIZE = 256;
// Lines grow their buffer up to this; the rest of a longer line is dropped.
static constexpr size_t CONFIG_LINE_MAX_SIZE = 16 * 1024 * 1024;
static constexpr int CONFIG_INT_LIST_TEXT_MAX = 255;

// The section that the most recent header named; each read starts afresh, so keys before a
// file's first header never land in a section of an earlier file.
static std::string gConfigLastSectionKey = CONFIG_INITIAL_SECTION;

// Compares with fixed characters, so the locale has no say and negative char values, which isspace
// must not be given, simply do not match.
static bool configIsWhiteSpace(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

// Looks up without creating. The result points at the section stored inside the config, so changes
// made through it are changes to the config.
static ConfigSection *configGetSection(Config *config, const char *sectionKey)
{
    int index = dictionaryGetIndexByKey(config, sectionKey);
    if (index == -1) {
        return nullptr;
    }
    return (ConfigSection *)config->entries[index].value;
}

static ConfigSection *configEnsureSection(Config *config, const char *sectionKey)
{
    ConfigSection *section = configGetSection(config, sectionKey);
    if (section != nullptr) {
        return section;
    }

    ConfigSection newSection;
    // A section's values are char pointers, not text, so freeing the dictionary alone would leak
    // the texts; configFree releases them one by one.
    if (dictionaryInit(&newSection, CONFIG_SECTION_INITIAL_CAPACITY, sizeof(char *), nullptr)
        != 0) {
        return nullptr;
    }

    if (dictionaryAddValue(config, sectionKey, &newSection) != 0) {
        // The section was not taken over, so its table is still ours to free. After a successful
        // add it must not be freed here, since the stored section uses the same table.
        dictionaryFree(&newSection);
        return nullptr;
    }

    // newSection is a local that ends with this call; later keys must go into the stored section,
    // hence the second lookup.
    return configGetSection(config, sectionKey);
}

bool configInit(Config *config)
{
    if (config == nullptr) {
        return false;
    }
    return dictionaryInit(config, CONFIG_INITIAL_CAPACITY, sizeof(ConfigSection), nullptr) == 0;
}

void configFree(Config *config)
{
    // Without the marker the lengths and entries below mean nothing, so such a config is left
    // untouched.
    if (config == nullptr || config->marker != DICTIONARY_MARKER) {
        return;
    }

    // Works from the inside out: texts, then the section's table, then the outer table. Each table
    // holds the pointers needed to reach the level below it.
    for (int sectionIndex = 0; sectionIndex < config->entriesLength; sectionIndex++) {
        ConfigSection *section = (ConfigSection *)config->entries[sectionIndex].value;
        for (int keyIndex = 0; keyIndex < section->entriesLength; keyIndex++) {
            char **valuePtr = (char **)section->entries[keyIndex].value;
            internal_free(*valuePtr);
            *valuePtr = nullptr;
        }
        dictionaryFree(section);
    }

    dictionaryFree(config);
}

// One piece of a line, fgets style, from a plain file or through the search path.
static char *configReadPiece(char *buffer, int size, FILE *file, XFile *stream)
{
    if (file != nullptr) {
        return compat_fgets(buffer, size, file);
    }
    return fileReadString(buffer, size, stream);
}

// Reads a whole line however long, growing *bufferPtr. False at the end of the file.
static bool configReadLine(char **bufferPtr, size_t *sizePtr, FILE *file, XFile *stream)
{
    // Characters gathered so far; each piece is read over the NUL of the one before. A line of 300
    // characters first fills 255 places of the 256, the buffer grows to 512, and the rest is
    // appended at offset 255.
    size_t length = 0;
    bool dropping = false;
    while (true) {
        char *buffer = *bufferPtr;
        size_t size = *sizePtr;
        if (configReadPiece(buffer + length, (int)(size - length), file, stream) == nullptr) {
            // A last line without a newline still counts as a line; the call after it gathers
            // nothing and returns false.
            return length != 0;
        }

        length += strlen(buffer + length);
        if (length != 0 && buffer[length - 1] == '\n') {
            return true;
        }

        if (length + 1 < size) {
            // A short piece without a newline: the last line of the file, or a NUL inside it.
            if (file != nullptr ? feof(file) : fileEof(stream)) {
                return true;
            }
            continue;
        }

        if (size >= CONFIG_LINE_MAX_SIZE) {
            // This branch runs once for every dropped character, so the flag keeps the message to
            // one a line.
            if (!dropping) {
                debugPrint("\nconfig: line longer than %zu characters cut\n", size - 1);
                dropping = true;
            }
            // Keep the first part; read the rest of the line into the last slot and drop it.
            length = size - 2;
            // The next read is given a size of 2, one character and its NUL, so the loop swallows
            // the line one character at a time until the newline or the end of the file.
            continue;
        }

        size_t newSize = size * 2;
        // Kept apart from *bufferPtr, so that a failed growth leaves the caller holding the old
        // block, which it goes on using and finally frees.
        char *newBuffer = (char *)internal_realloc(buffer, newSize);
        if (newBuffer == nullptr) {
            debugPrint("\nconfig: out of memory reading a line of %zu characters\n", length);
            return true;
        }
        *bufferPtr = newBuffer;
        *sizePtr = newSize;
    }
}

// The result of configParseLine is not looked at: blank lines, lines without '=' and entries that
// could not be stored do not stop the read or change the result.
bool configRead(Config *config, const char *filePath, bool isDb)
{
    if (config == nullptr || filePath == nullptr) {
        return false;
    }

    FILE *file = nullptr;
    XFile *stream = nullptr;
    if (isDb) {
        stream = fileOpen(filePath, "rb");
        if (stream == nullptr) {
            return false;
        }
    } else {
        file = compat_fopen(filePath, "rt");
        if (file == nullptr) {
            return false;
        }
    }

    gConfigLastSectionKey = CONFIG_INITIAL_SECTION;

    size_t size = CONFIG_LINE_INITIAL_SIZE;
    char *line = (char *)internal_malloc(size);
    if (line != nullptr) {
        // The buffer may move while it grows, so it is passed by address. It is reused for the
        // next line, which is why whatever a line sets has to be copied out of it.
        while (configReadLine(&line, &size, file, stream)) {
            configParseLine(config, line);
        }
        internal_free(line);
    } else {
        debugPrint("\nconfig: out of memory reading %s\n", filePath);
    }

    if (isDb) {
        fileClose(stream);
    } else {
        fclose(file);
    }

    return true;
}

// Brings two conventions together: fputs reports failure with a negative number, fileWriteString
// with -1.
static bool configWriteText(const char *text, FILE *file, XFile *stream)
{
    if (file != nullptr) {
        return fputs(text, file) >= 0;
    }
    return fileWriteString(text, stream) != -1;
}

// Comments are dropped while parsing, so writing a config back over the file it was read from
// loses them.
bool configWrite(Config *config, const char *filePath, bool isDb)
{
    if (config == nullptr || filePath == nullptr) {
        return false;
    }

    FILE *file = nullptr;
    XFile *stream = nullptr;
    if (isDb) {
        stream = fileOpen(filePath, "wt");
        if (stream == nullptr) {
            return false;
        }
    } else {
        file = compat_fopen(filePath, "wt");
        if (file == nullptr) {
            return false;
        }
    }

    // "&=" evaluates its right side even when ok is already false, so a failed write neither skips
    // the later ones nor the closing of the file.
    bool ok = true;
    for (int sectionIndex = 0; sectionIndex < config->entriesLength; sectionIndex++) {
        DictionaryEntry *sectionEntry = &(config->entries[sectionIndex]);
        // Keys stored before any header come out under a "[unknown]" header of their own and land
        // in the same section when read again.
        ok &= configWriteText("[", file, stream);
        ok &= configWriteText(sectionEntry->key, file, stream);
        ok &= configWriteText("]\n", file, stream);

        ConfigSection *section = (ConfigSection *)sectionEntry->value;
        for (int index = 0; index < section->entriesLength; index++) {
            DictionaryEntry *keyEntry = &(section->entries[index]);
            ok &= configWriteText(keyEntry->key, file, stream);
            ok &= configWriteText("=", file, stream);
            ok &= configWriteText(*(char **)keyEntry->value, file, stream);
            ok &= configWriteText("\n", file, stream);
        }

        ok &= configWriteText("\n", file, stream);
    }

    if (isDb) {
        // Buffered text may reach the disk only on closing, so a failure here counts as a failed
        // write.
        ok &= fileClose(stream) == 0;
    } else {
        ok &= fclose(file) == 0;
    }

    if (!ok) {
        debugPrint("\nconfig: error writing %s\n", filePath);
    }

    return ok;
}

// "[main]width = 640" sets key "width" of section "main" to "640". Text before the '[' is ignored,
// and an argument lacking one of the three marks is skipped without an error. A failed store ends
// the loop, but the arguments before it stay set.
bool configParseCommandLineArguments(Config *config, int argc, char **argv)
{
    if (config == nullptr) {
        return false;
    }

    for (int arg = 0; arg < argc; arg++) {
        if (argv == nullptr || argv[arg] == nullptr) {
            continue;
        }

        const char *open = strchr(argv[arg], '[');
        if (open == nullptr) {
            continue;
        }

        const char *close = strchr(open + 1, ']');
        if (close == nullptr) {
            continue;
        }

        // Searched for after the ']', so an '=' inside the section name does not split the
        // argument.
        const char *equals = strchr(close + 1, '=');
        if (equals == nullptr) {
            continue;
        }

        // The section is taken as it is; key and value are trimmed.
        std::string section(open + 1, close);
        std::string key(close + 1, equals);
        std::string value(equals + 1);
        // Trimming shortens the text by moving its NUL while the std::string keeps its old size,
        // so these two must be used through c_str() from here on.
        configTrimString(key.data());
        configTrimString(value.data());

        if (!configSetString(config, section.c_str(), key.c_str(), value.c_str())) {
            return false;
        }
    }

    return true;
}

// *valuePtr is written only on success, so a caller can put a default there beforehand.
bool configGetString(Config *config, const char *sectionKey, const char *key, char **valuePtr)
{
    if (config == nullptr || sectionKey == nullptr || key == nullptr || valuePtr == nullptr) {
        return false;
    }

    ConfigSection *section = configGetSection(config, sectionKey);
    if (section == nullptr) {
        return false;
    }

    int index = dictionaryGetIndexByKey(section, key);
    if (index == -1) {
        return false;
    }

    *valuePtr = *(char **)section->entries[index].value;
    return true;
}

bool configSetString(Config *config, const char *sectionKey, const char *key, const char *value)
{
    if (config == nullptr || sectionKey == nullptr || key == nullptr || value == nullptr) {
        return false;
    }

    // Comes before the copy, so running out of memory below can leave a new, empty section behind.
    ConfigSection *section = configEnsureSection(config, sectionKey);
    if (section == nullptr) {
        return false;
    }

    // Copy first, so a failed copy leaves the old value in place.
    char *copy = internal_strdup(value);
    if (copy == nullptr) {
        return false;
    }

    int index = dictionaryGetIndexByKey(section, key);
    if (index != -1) {
        char **valuePtr = (char **)section->entries[index].value;
        // The new copy already exists, so value may even be the old text itself, as got from
        // configGetString.
        internal_free(*valuePtr);
        *valuePtr = copy;
        return true;
    }

    // The dictionary stores the pointer, and with it the config takes ownership of the copy; only
    // a failed add leaves it to be freed here.
    if (dictionaryAddValue(section, key, &copy) != 0) {
        internal_free(copy);
        return false;
    }

    return true;
}

// Conversion stops at the first character that does not fit: "12abc" reads as 12.
bool configGetInt(Config *config, const char *sectionKey, const char *key, int *valuePtr, int base)
{
    if (valuePtr == nullptr) {
        return false;
    }

    char *string;
    if (!configGetString(config, sectionKey, key, &string)) {
        return false;
    }

    *valuePtr = (int)strtol(string, nullptr, base);
    return true;
}

// "10,20,30" with count 3 fills all three; with count 2 the third is ignored and the result is
// still true; with count 4 three are filled and the result is false, so arr may be changed on
// failure. The numbers are plain decimal here, unlike in configGetInt: "0x10" reads as 0.
bool configGetIntList(Config *config, const char *sectionKey, const char *key, int *arr, int count)
{
    if (arr == nullptr || count < 2) {
        return false;
    }

    char *string;
    if (!configGetString(config, sectionKey, key, &string)) {
        return false;
    }

    char temp[CONFIG_INT_LIST_TEXT_MAX + 1];
    // Works on a copy because the commas are overwritten below. strncpy adds no NUL when the text
    // fills the space, hence the line after it.
    strncpy(temp, string, CONFIG_INT_LIST_TEXT_MAX);
    temp[CONFIG_INT_LIST_TEXT_MAX] = '\0';

    int pieces = 0;
    char *piece = temp;
    while (pieces < count) {
        char *comma = strchr(piece, ',');
        if (comma != nullptr) {
            *comma = '\0';
        }

        arr[pieces++] = atoi(piece);

        if (comma == nullptr) {
            break;
        }
        piece = comma + 1;
    }

    return pieces == count;
}

bool configSetInt(Config *config, const char *sectionKey, const char *key, int value)
{
    // The longest int, "-2147483648", takes 11 characters and a NUL.
    char string[20];
    snprintf(string, sizeof(string), "%d", value);
    return configSetString(config, sectionKey, key, string);
}

bool configGetDouble(Config *config, const char *sectionKey, const char *key, double *valuePtr)
{
    if (valuePtr == nullptr) {
        return false;
    }

    char *string;
    if (!configGetString(config, sectionKey, key, &string)) {
        return false;
    }

    *valuePtr = strtod(string, nullptr);
    return true;
}

// Six decimals are kept, so 0.1234567 is stored as "0.123457" and reads back as that.
bool configSetDouble(Config *config, const char *sectionKey, const char *key, double value)
{
    // "%.6f" of the largest double takes 316 characters.
    char string[400];
    snprintf(string, sizeof(string), "%.6f", value);
    return configSetString(config, sectionKey, key, string);
}

// Only numbers count: "2" is true, while a word such as "true" converts to 0 and so is false.
bool configGetBool(Config *config, const char *sectionKey, const char *key, bool *valuePtr)
{
    if (valuePtr == nullptr) {
        return false;
    }

    int value;
    if (!configGetInt(config, sectionKey, key, &value, 0)) {
        return false;
    }

    *valuePtr = value != 0;
    return true;
}

bool configSetBool(Config *config, const char *sectionKey, const char *key, bool value)
{
    return configSetString(config, sectionKey, key, value ? "1" : "0");
}

bool configTrimString(char *string)
{
    if (string == nullptr) {
        return false;
    }

    size_t length = strlen(string);
    // The end is cut first; a string of nothing but white space is then already empty and the
    // search for the start does not run.
    while (length != 0 && configIsWhiteSpace(string[length - 1])) {
        length--;
    }
    string[length] = '\0';

    size_t start = 0;
    while (start < length && configIsWhiteSpace(string[start])) {
        start++;
    }

    if (start != 0) {
        // The two ranges overlap, so memcpy would not do; the extra 1 carries the NUL along.
        memmove(string, string + start, length - start + 1);
    }

    return true;
}

// Cuts the string up in place: "name = Bob ; note" loses its comment, then splits into "name" and
// "Bob".
bool configParseLine(Config *config, char *string)
{
    if (config == nullptr || string == nullptr) {
        return false;
    }

    // The first ';' ends the line wherever it stands, even inside a value.
    char *comment = strchr(string, ';');
    if (comment != nullptr) {
        *comment = '\0';
    }

    while (configIsWhiteSpace(*string)) {
        string++;
    }

    // A '[' without a ']' is no header and falls through, so "[a=b" sets the key "[a".
    if (*string == '[') {
        char *close = strchr(string + 1, ']');
        if (close != nullptr) {
            *close = '\0';
            configTrimString(string + 1);
            // Copied, since the line buffer is soon overwritten. The section itself is not created
            // until its first key is stored.
            gConfigLastSectionKey = string + 1;
            return true;
        }
    }

    // The first '=' splits, so a value may contain more of them: "a=b=c" gives "a" the value
    // "b=c".
    char *equals = strchr(string, '=');
    if (equals == nullptr) {
        return false;
    }

    *equals = '\0';
    char *key = string;
    char *value = equals + 1;
    configTrimString(key);
    configTrimString(value);

    return configSetString(config, gConfigLastSectionKey.c_str(), key, value);
}
