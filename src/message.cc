// .msg layout (text, read a character at a time):
//   record  := '{' number '}' junk '{' audio '}' junk '{' text '}'
//   number  := ['+' | '-'] digit*          (a sign alone is 0)
//   field   := at most 1023 characters up to '}'; LF is dropped, CR kept
//   junk    := anything but '{' and '}' (comments, line breaks); also between records
// A later record with the same number replaces the earlier one.
#include "message.h"

#include <ctype.h>
#include <map>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "compat.h"
#include "config.h"
#include "db.h"
#include "debug.h"
#include "korva_config.h"
#include "memory.h"
#include "random.h"
#include "settings.h"

static constexpr int BADWORD_LINE_SIZE = 79;  // at most 78 characters per line
static constexpr int MESSAGE_EXTRA_ID_COUNT = 4096;

static const char kBadwordSymbols[] = "!@#$%&*@#*!&$%#&%#*%!$&%@*$@&";
static constexpr int BADWORD_SYMBOL_COUNT = sizeof(kBadwordSymbols) - 1;  // 29

static int gBadwordsCount;
static char **gBadwords;       // upper-cased
static int *gBadwordsLengths;  // bytes of each word

static bool gMessageListRepositoryInitialized;
static MessageList *gStandardMessageLists[STANDARD_MESSAGE_LIST_COUNT];  // borrowed
static MessageList *gProtoMessageLists[PROTO_MESSAGE_LIST_COUNT];        // borrowed
static std::map<int, MessageList> gExtraMessageLists;                    // owned; 0x2000..0x2FFF
static std::map<int, MessageList> gRuntimeMessageLists;                  // owned; 0x3000..0x3FFF
static int gNextRuntimeMessageListId;                                    // 0x3000..0x4000

static char gMessageError[] = "Error";

enum MessageFieldResult {
    MESSAGE_FIELD_OK,
    MESSAGE_FIELD_EOF,
    MESSAGE_FIELD_MISMATCHED,
    MESSAGE_FIELD_TOO_LONG,
};

bool messageListInit(MessageList *list)
{
    if (list != nullptr) {
        list->count = 0;
        list->entries = nullptr;
    }
    return true;
}

bool messageListFree(MessageList *list)
{
    if (list == nullptr) {
        return false;
    }

    for (int index = 0; index < list->count; index++) {
        internal_free(list->entries[index].audio);
        internal_free(list->entries[index].text);
    }
    internal_free(list->entries);

    list->count = 0;
    list->entries = nullptr;
    return true;
}

// Binary search; on a miss *indexPtr is where the number would go.
static bool messageListFindNumber(MessageList *list, int number, int *indexPtr)
{
    int low = 0;
    int high = list->count - 1;
    while (low <= high) {
        int mid = low + (high - low) / 2;
        int current = list->entries[mid].number;
        if (current == number) {
            *indexPtr = mid;
            return true;
        }
        if (current < number) {
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    *indexPtr = low;
    return false;
}

// Text folder names come from scripts and data files: keep them inside the text folder.
static bool messageNameIsConfined(const char *name)
{
    if (name[0] == '\\' || name[0] == '/') {
        return false;
    }
    if (isalpha((unsigned char)name[0]) && name[1] == ':') {
        return false;
    }

    const char *component = name;
    while (true) {
        size_t length = strcspn(component, "\\/");
        if (length == 2 && component[0] == '.' && component[1] == '.') {
            return false;
        }
        if (component[length] == '\0') {
            break;
        }
        component += length + 1;
    }
    return true;
}

bool _message_make_path(char *buffer, int size, const char *name)
{
    if (buffer == nullptr || name == nullptr || size <= 0) {
        return false;
    }

    int length = snprintf(
        buffer, (size_t)size, "%s\\%s\\%s", "text", settings.system.language.c_str(), name);
    return length >= 0 && length < size;
}

// Reads the characters of a field up to its '}', the '{' already read.
static int messageReadField(XFile *stream, char *buffer)
{
    int length = 0;
    while (true) {
        int ch = fileReadChar(stream);
        if (ch == -1) {
            return MESSAGE_FIELD_EOF;
        }
        if (ch == '}') {
            buffer[length] = '\0';
            return MESSAGE_FIELD_OK;
        }
        if (ch == '\n') {
            continue;
        }
        if (length >= MESSAGE_LIST_ITEM_FIELD_MAX_SIZE - 1) {
            return MESSAGE_FIELD_TOO_LONG;
        }
        buffer[length++] = (char)ch;
    }
}

// Skips to the next '{' and reads the field after it.
static int messageSkipAndReadField(XFile *stream, char *buffer)
{
    while (true) {
        int ch = fileReadChar(stream);
        if (ch == -1) {
            return MESSAGE_FIELD_EOF;
        }
        if (ch == '}') {
            return MESSAGE_FIELD_MISMATCHED;
        }
        if (ch == '{') {
            return messageReadField(stream, buffer);
        }
    }
}

static void messageLogFieldError(int result)
{
    switch (result) {
        case MESSAGE_FIELD_EOF:
            debugPrint("\nError reading message file - EOF reached.\n");
            break;
        case MESSAGE_FIELD_MISMATCHED:
            debugPrint("\nError reading message file - mismatched delimiters.\n");
            break;
        case MESSAGE_FIELD_TOO_LONG:
            debugPrint("\nError reading message file - text exceeds limit.\n");
            break;
    }
}

static bool messageParseNumber(const char *string, int *numberPtr)
{
    const char *digits = string;
    if (*digits == '+' || *digits == '-') {
        digits++;
    } else if (*digits == '\0') {
        return false;
    }

    for (const char *ch = digits; *ch != '\0'; ch++) {
        if (*ch < '0' || *ch > '9') {
            return false;
        }
    }

    *numberPtr = atoi(string);
    return true;
}

// Adds or replaces the record. Copies are made first, so a failure leaves the list as it was
// and every entry keeps a text.
static bool messageListAdd(MessageList *list, int number, const char *audio, const char *text)
{
    char *audioCopy = internal_strdup(audio);
    char *textCopy = internal_strdup(text);
    if (audioCopy == nullptr || textCopy == nullptr) {
        internal_free(audioCopy);
        internal_free(textCopy);
        return false;
    }

    int index;
    if (messageListFindNumber(list, number, &index)) {
        MessageListItem *entry = &(list->entries[index]);
        internal_free(entry->audio);
        internal_free(entry->text);
        entry->audio = audioCopy;
        entry->text = textCopy;
        return true;
    }

    MessageListItem *entries;
    if (list->entries == nullptr) {
        entries = (MessageListItem *)internal_malloc(sizeof(*entries));
    } else {
        entries = (MessageListItem *)internal_realloc(
            list->entries, sizeof(*entries) * ((size_t)list->count + 1));
    }
    if (entries == nullptr) {
        internal_free(audioCopy);
        internal_free(textCopy);
        return false;
    }

    list->entries = entries;
    memmove(
        &(entries[index + 1]), &(entries[index]), sizeof(*entries) * (size_t)(list->count - index));
    list->count++;

    MessageListItem *entry = &(entries[index]);
    entry->number = number;
    entry->flags = 0;
    entry->audio = audioCopy;
    entry->text = textCopy;
    return true;
}

static bool messageListRead(MessageList *list, XFile *stream, const char *path)
{
    char *number = (char *)internal_malloc(MESSAGE_LIST_ITEM_FIELD_MAX_SIZE * 3);
    if (number == nullptr) {
        debugPrint("\nError adding message.\n");
        debugPrint("Error loading message file %s at offset %x.", path, (unsigned)fileTell(stream));
        return false;
    }
    char *audio = number + MESSAGE_LIST_ITEM_FIELD_MAX_SIZE;
    char *text = audio + MESSAGE_LIST_ITEM_FIELD_MAX_SIZE;

    bool success = false;
    while (true) {
        int ch = fileReadChar(stream);
        if (ch == -1) {
            success = true;
            break;
        }
        if (ch == '}') {
            messageLogFieldError(MESSAGE_FIELD_MISMATCHED);
            break;
        }
        if (ch != '{') {
            continue;
        }

        int result = messageReadField(stream, number);
        if (result != MESSAGE_FIELD_OK) {
            messageLogFieldError(result);
            break;
        }

        result = messageSkipAndReadField(stream, audio);
        if (result != MESSAGE_FIELD_OK) {
            messageLogFieldError(result);
            debugPrint("\nError loading audio field.\n");
            break;
        }

        result = messageSkipAndReadField(stream, text);
        if (result != MESSAGE_FIELD_OK) {
            messageLogFieldError(result);
            debugPrint("\nError loading text field.\n");
            break;
        }

        int value;
        if (!messageParseNumber(number, &value)) {
            debugPrint("\nError parsing number.\n");
            break;
        }

        if (!messageListAdd(list, value, audio, text)) {
            debugPrint("\nError adding message.\n");
            break;
        }
    }

    if (!success) {
        debugPrint("Error loading message file %s at offset %x.", path, (unsigned)fileTell(stream));
    }

    internal_free(number);
    return success;
}

bool messageListLoad(MessageList *list, const char *name)
{
    if (list == nullptr || name == nullptr) {
        return false;
    }

    if (!messageNameIsConfined(name)) {
        debugPrint("\nError: message file name leaves the text folder: %s\n", name);
        return false;
    }

    char path[COMPAT_MAX_PATH];
    if (!_message_make_path(path, sizeof(path), name)) {
        return false;
    }

    XFile *stream = fileOpen(path, "rt");
    if (stream == nullptr && compat_stricmp(settings.system.language.c_str(), "english") != 0) {
        int length = snprintf(path, sizeof(path), "%s\\%s\\%s", "text", "english", name);
        if (length < 0 || length >= (int)sizeof(path)) {
            return false;
        }
        stream = fileOpen(path, "rt");
    }
    if (stream == nullptr) {
        return false;
    }

    bool success = messageListRead(list, stream, path);
    fileClose(stream);
    return success;
}

bool messageListGetItem(MessageList *list, MessageListItem *item)
{
    if (list == nullptr || item == nullptr || list->count == 0) {
        return false;
    }

    int index;
    if (!messageListFindNumber(list, item->number, &index)) {
        return false;
    }

    MessageListItem *entry = &(list->entries[index]);
    item->flags = entry->flags;
    item->audio = entry->audio;
    item->text = entry->text;
    return true;
}

char *getmsg(MessageList *list, MessageListItem *item, int number)
{
    item->number = number;
    if (!messageListGetItem(list, item)) {
        item->text = gMessageError;
        debugPrint("\n ** String not found @ getmsg(), MESSAGE **\n");
        return gMessageError;
    }
    return item->text;
}

int badwordsInit()
{
    badwordsExit();

    XFile *stream = fileOpen("data\\badwords.txt", "rt");
    if (stream == nullptr) {
        return -1;
    }

    char line[BADWORD_LINE_SIZE];
    int count = 0;
    while (fileReadString(line, sizeof(line), stream) != nullptr) {
        count++;
    }

    if (count == 0) {
        fileClose(stream);
        return 0;
    }

    gBadwords = (char **)internal_malloc(sizeof(*gBadwords) * (size_t)count);
    gBadwordsLengths = (int *)internal_malloc(sizeof(*gBadwordsLengths) * (size_t)count);
    if (gBadwords == nullptr || gBadwordsLengths == nullptr) {
        goto fail;
    }

    fileRewind(stream);

    while (gBadwordsCount < count && fileReadString(line, sizeof(line), stream) != nullptr) {
        size_t length = strlen(line);
        if (length > 0 && line[length - 1] == '\n') {
            line[--length] = '\0';
        }

        char *word = internal_strdup(line);
        if (word == nullptr) {
            goto fail;
        }
        compat_strupr(word);

        gBadwords[gBadwordsCount] = word;
        gBadwordsLengths[gBadwordsCount] = (int)length;
        gBadwordsCount++;
    }

    fileClose(stream);
    return 0;

fail:
    badwordsExit();
    fileClose(stream);
    return -1;
}

void badwordsExit()
{
    for (int index = 0; index < gBadwordsCount; index++) {
        internal_free(gBadwords[index]);
    }
    internal_free(gBadwords);
    internal_free(gBadwordsLengths);

    gBadwords = nullptr;
    gBadwordsLengths = nullptr;
    gBadwordsCount = 0;
}

static bool badwordIsLetter(char ch)
{
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

bool messageListFilterBadwords(MessageList *list)
{
    if (list == nullptr) {
        return false;
    }

    if (list->count == 0 || gBadwordsCount == 0 || !settings.preferences.language_filter) {
        return true;
    }

    int symbol = randomBetween(1, BADWORD_SYMBOL_COUNT) - 1;

    char copy[MESSAGE_LIST_ITEM_FIELD_MAX_SIZE];
    for (int index = 0; index < list->count; index++) {
        MessageListItem *entry = &(list->entries[index]);
        strncpy(copy, entry->text, sizeof(copy) - 1);
        copy[sizeof(copy) - 1] = '\0';
        compat_strupr(copy);

        for (int word = 0; word < gBadwordsCount; word++) {
            int length = gBadwordsLengths[word];
            // An empty line of the list would match everywhere and never advance.
            if (length == 0) {
                continue;
            }

            char *found = strstr(copy, gBadwords[word]);
            while (found != nullptr) {
                bool wholeWord = (found == copy || !badwordIsLetter(found[-1]))
                    && !badwordIsLetter(found[length]);
                if (wholeWord) {
                    char *target = entry->text + (found - copy);
                    for (int pos = 0; pos < length; pos++) {
                        target[pos] = kBadwordSymbols[symbol];
                        symbol = (symbol + 1) % BADWORD_SYMBOL_COUNT;
                    }
                    entry->flags |= MESSAGE_LIST_ITEM_FLAG_BADWORDS_FILTERED;
                    found = strstr(found + length, gBadwords[word]);
                } else {
                    found = strstr(found + 1, gBadwords[word]);
                }
            }
        }
    }

    return true;
}

void messageListFilterGenderWords(MessageList *list, int gender)
{
    if (list == nullptr) {
        return;
    }

    bool enabled = false;
    configGetBool(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "DialogGenderWords", &enabled);
    if (!enabled) {
        return;
    }

    for (int index = 0; index < list->count; index++) {
        char *text = list->entries[index].text;
        char *start = text;
        char *caret;
        while ((caret = strchr(start, '^')) != nullptr) {
            char *open = nullptr;
            for (char *ch = caret - 1; ch >= start; ch--) {
                if (*ch == '<') {
                    open = ch;
                    break;
                }
            }
            char *close = strchr(caret + 1, '>');

            if (open == nullptr || close == nullptr) {
                start = caret + 1;
                continue;
            }

            char *part = gender == 1 ? caret + 1 : open + 1;
            size_t partLength = (size_t)(gender == 1 ? close - part : caret - part);
            memmove(open, part, partLength);
            memmove(open + partLength, close + 1, strlen(close + 1) + 1);
        }
    }
}

static void messageListRepositoryFreeLists(std::map<int, MessageList> &lists)
{
    for (auto &pair : lists) {
        messageListFree(&(pair.second));
    }
    lists.clear();
}

// Loads into a fresh list; on failure nothing is kept.
static bool messageListRepositoryLoad(const char *name, MessageList *list)
{
    messageListInit(list);
    if (!messageListLoad(list, name)) {
        messageListFree(list);
        return false;
    }
    return true;
}

static void messageListRepositoryStoreExtra(int id, MessageList *list)
{
    auto it = gExtraMessageLists.find(id);
    if (it != gExtraMessageLists.end()) {
        messageListFree(&(it->second));
        it->second = *list;
    } else {
        gExtraMessageLists.emplace(id, *list);
    }
}

// ExtraGameMsgFileList: "name[:number],..." loaded from the game folder of the text folder.
static void messageListRepositoryLoadExtraFiles(const char *fileList)
{
    char *copy = internal_strdup(fileList);
    if (copy == nullptr) {
        return;
    }

    int number = 0;
    char *entry = copy;
    while (entry != nullptr) {
        char *comma = strchr(entry, ',');
        if (comma != nullptr) {
            *comma = '\0';
        }

        char *colon = strchr(entry, ':');
        if (colon != nullptr) {
            *colon = '\0';
            number = atoi(colon + 1);
        }

        while (*entry == ' ' || *entry == '\t') {
            entry++;
        }
        size_t length = strlen(entry);
        while (length > 0 && (entry[length - 1] == ' ' || entry[length - 1] == '\t')) {
            entry[--length] = '\0';
        }

        // A number from the file outside the extra range would land among the run-time ids.
        if (number < 0 || number >= MESSAGE_EXTRA_ID_COUNT) {
            debugPrint("\nError: extra message file %s has a bad number: %d\n", entry, number);
        } else {
            char path[COMPAT_MAX_PATH];
            int pathLength = snprintf(path, sizeof(path), "%s\\%s.msg", "game", entry);
            MessageList list;
            if (pathLength > 0 && pathLength < (int)sizeof(path)
                && messageListRepositoryLoad(path, &list)) {
                messageListRepositoryStoreExtra(EXTRA_MESSAGE_LIST_FIRST + number, &list);
            }
        }

        if (number == MESSAGE_EXTRA_ID_COUNT - 1) {
            break;
        }
        number++;
        entry = comma != nullptr ? comma + 1 : nullptr;
    }

    internal_free(copy);
}

bool messageListRepositoryInit()
{
    if (gMessageListRepositoryInitialized) {
        messageListRepositoryExit();
    }

    for (MessageList *&list : gStandardMessageLists) {
        list = nullptr;
    }
    for (MessageList *&list : gProtoMessageLists) {
        list = nullptr;
    }
    gNextRuntimeMessageListId = RUNTIME_MESSAGE_LIST_FIRST;
    gMessageListRepositoryInitialized = true;

    char *fileList = nullptr;
    if (configGetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "ExtraGameMsgFileList", &fileList)
        && fileList != nullptr && *fileList != '\0') {
        messageListRepositoryLoadExtraFiles(fileList);
    }

    return true;
}

void messageListRepositoryReset()
{
    messageListRepositoryFreeLists(gRuntimeMessageLists);
    gNextRuntimeMessageListId = RUNTIME_MESSAGE_LIST_FIRST;
}

void messageListRepositoryExit()
{
    messageListRepositoryFreeLists(gExtraMessageLists);
    messageListRepositoryFreeLists(gRuntimeMessageLists);
    for (MessageList *&list : gStandardMessageLists) {
        list = nullptr;
    }
    for (MessageList *&list : gProtoMessageLists) {
        list = nullptr;
    }
    gNextRuntimeMessageListId = RUNTIME_MESSAGE_LIST_FIRST;
    gMessageListRepositoryInitialized = false;
}

void messageListRepositorySetStandardMessageList(int id, MessageList *list)
{
    if (id < 0 || id >= STANDARD_MESSAGE_LIST_COUNT) {
        return;
    }
    gStandardMessageLists[id] = list;
}

void messageListRepositorySetProtoMessageList(int n, MessageList *list)
{
    if (n < 0 || n >= PROTO_MESSAGE_LIST_COUNT) {
        return;
    }
    gProtoMessageLists[n] = list;
}

static MessageList *messageListRepositoryFind(std::map<int, MessageList> &lists, int id)
{
    auto it = lists.find(id);
    return it != lists.end() ? &(it->second) : nullptr;
}

char *messageListRepositoryGetMsg(int listId, int number)
{
    MessageList *list = nullptr;
    if (listId >= 0 && listId < STANDARD_MESSAGE_LIST_COUNT) {
        list = gStandardMessageLists[listId];
    } else if (listId >= PROTO_MESSAGE_LIST_BASE
        && listId < PROTO_MESSAGE_LIST_BASE + PROTO_MESSAGE_LIST_COUNT) {
        list = gProtoMessageLists[listId - PROTO_MESSAGE_LIST_BASE];
    } else if (listId >= EXTRA_MESSAGE_LIST_FIRST && listId <= EXTRA_MESSAGE_LIST_LAST) {
        list = messageListRepositoryFind(gExtraMessageLists, listId);
    } else if (listId >= RUNTIME_MESSAGE_LIST_FIRST && listId <= RUNTIME_MESSAGE_LIST_LAST) {
        list = messageListRepositoryFind(gRuntimeMessageLists, listId);
    }

    MessageListItem item;
    return getmsg(list, &item, number);
}

int messageListRepositoryAddExtra(int id, const char *name)
{
    if (id != 0) {
        if (id < EXTRA_MESSAGE_LIST_FIRST || id > EXTRA_MESSAGE_LIST_LAST) {
            return -1;
        }
        if (gExtraMessageLists.find(id) != gExtraMessageLists.end()) {
            return 0;
        }
    } else if (gNextRuntimeMessageListId > RUNTIME_MESSAGE_LIST_LAST) {
        return -3;
    }

    if (name == nullptr) {
        return -2;
    }

    MessageList list;
    if (!messageListRepositoryLoad(name, &list)) {
        return -2;
    }

    if (id != 0) {
        gExtraMessageLists.emplace(id, list);
        return id;
    }

    id = gNextRuntimeMessageListId++;
    gRuntimeMessageLists.emplace(id, list);
    return id;
}
