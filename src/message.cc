// .msg layout (text, read a character at a time):
//   record  := '{' number '}' junk '{' audio '}' junk '{' text '}'
//   number  := ['+' | '-'] digit*          (a sign alone is 0)
//   field   := at most 1023 characters up to '}'; LF is dropped, CR kept
//   junk    := anything but '{' and '}' (comments, line breaks); also between records
// A later record with the same number replaces the earlier one.
#include "message.h"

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
// The extra ids 0x2000..0x2FFF are this many, so a number from the config runs from 0 to 4095.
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

// The one fallback text that getmsg hands out. It is a shared, writable array, so a caller that
// edited it would change the fallback for everyone.
static char gMessageError[] = "Error";

enum MessageFieldResult {
    MESSAGE_FIELD_OK,
    MESSAGE_FIELD_EOF,
    MESSAGE_FIELD_MISMATCHED,
    MESSAGE_FIELD_TOO_LONG,
};

// Sets the fields without freeing anything, so a list that already holds records must go through
// messageListFree first. Null is accepted and still gives true.
bool messageListInit(MessageList *list)
{
    if (list != nullptr) {
        list->count = 0;
        list->entries = nullptr;
    }
    return true;
}

// Frees the strings of each record, then the array, and leaves the list empty, ready to be loaded
// again.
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
    // With the numbers 100, 102 and 105, a search for 103 looks at index 1, moves low to 2, looks
    // at 105, moves high to 1 and ends with *indexPtr at 2, the place between 102 and 105.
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

// The language names a folder of the text folder: a setting that could leave it is refused.
static const char *messageLanguage()
{
    const char *language = settings.system.language.c_str();
    if (!compat_path_is_confined(language)) {
        debugPrint("\nError: language leaves the text folder: %s; using english\n", language);
        return "english";
    }
    return language;
}

static bool messageMakePath(char *buffer, int size, const char *language, const char *name)
{
    int length = snprintf(buffer, (size_t)size, "%s\\%s\\%s", "text", language, name);
    // snprintf gives the length the whole path needs, so a length equal to size means that the
    // last character was cut.
    return length >= 0 && length < size;
}

bool _message_make_path(char *buffer, int size, const char *name)
{
    if (buffer == nullptr || name == nullptr || size <= 0) {
        return false;
    }
    return messageMakePath(buffer, size, messageLanguage(), name);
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
        // The closing brace is tested before the length, so a field of exactly 1023 characters
        // still passes. A '{' inside a field is kept as an ordinary character.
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
        // A '}' before the next '{' closes nothing, so the record is given up instead of taking a
        // field from a later one.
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

// Accepts an optional sign and then digits only; an empty field, a space or a letter gives false.
// For "-12" the check runs over "12", while atoi gets the whole string and so keeps the sign.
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
    // A known number keeps its place in the array; only its two strings are swapped, after the new
    // copies exist.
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
    // Opens a gap at index by moving the later records up by one: with 3 records and index 1,
    // records 1 and 2 go to 2 and 3. This keeps the array sorted for messageListFindNumber.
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

// Reads records until the end of the file and stops at the first error. An end of file between
// records is success, but inside a record it is an error.
static bool messageListRead(MessageList *list, XFile *stream, const char *path)
{
    // One block of 3072 bytes holds the three fields in turn, so freeing number at the end frees
    // all of them.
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

    // Text folder names come from scripts and data files: keep them inside the text folder.
    if (!compat_path_is_confined(name)) {
        debugPrint("\nError: message file name leaves the text folder: %s\n", name);
        return false;
    }

    const char *language = messageLanguage();
    char path[COMPAT_MAX_PATH];
    if (!messageMakePath(path, sizeof(path), language, name)) {
        return false;
    }

    XFile *stream = fileOpen(path, "rt");
    // English is tried only when the file of the chosen language does not open; a file that opens
    // but has an error in it is not replaced by the english one.
    if (stream == nullptr && compat_stricmp(language, "english") != 0) {
        if (!messageMakePath(path, sizeof(path), "english", name)) {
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

// On a miss nothing in the item changes. A null or empty list is a miss too, which lets
// messageListRepositoryGetMsg pass on a null list for an unknown id.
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
    // Borrowed pointers: they end with the list or when a later record with the same number
    // replaces this one.
    item->audio = entry->audio;
    item->text = entry->text;
    return true;
}

// item is written before messageListGetItem tests it, so it must not be null; list may be. On a
// miss flags and audio keep what the caller had in them.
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

// Reads the file twice: once to count the lines, so that both arrays can be allocated at full
// size, and once to store the words. An empty file gives 0 with no arrays.
int badwordsInit()
{
    // A repeated call starts from nothing; otherwise the old arrays would be lost when the new
    // ones are allocated.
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
        // The line feed must go, since strstr would otherwise look for it as part of the word. The
        // last line of the file may have none.
        if (length > 0 && line[length - 1] == '\n') {
            line[--length] = '\0';
        }

        char *word = internal_strdup(line);
        if (word == nullptr) {
            goto fail;
        }
        // Upper case on both sides makes the match ignore case: messageListFilterBadwords raises
        // its copy of the text too.
        compat_strupr(word);

        gBadwords[gBadwordsCount] = word;
        gBadwordsLengths[gBadwordsCount] = (int)length;
        // Raised only after the word is stored, so the fail path frees just the entries that were
        // filled.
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

// Counts ASCII letters only, so a digit, an apostrophe or an accented character beside a word ends
// it.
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

    // A draw from 1 to 29 becomes an index from 0 to 28. The index then runs on from word to word
    // and wraps: starting at 27, four letters become "@&!@".
    int symbol = randomBetween(1, BADWORD_SYMBOL_COUNT) - 1;

    char copy[MESSAGE_LIST_ITEM_FIELD_MAX_SIZE];
    for (int index = 0; index < list->count; index++) {
        MessageListItem *entry = &(list->entries[index]);
        // The search runs on an upper-case copy while the mask goes into the entry's own text at
        // the same offset. The copy is never masked, so masking one listed word cannot hide
        // another that overlaps it.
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
            // A match counts only if no letter touches it: DARN is masked in "DARN!" but not in
            // "DARNED", where an E follows. found[-1] is read only when the match is not at the
            // start.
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
                    // After a masked word the search goes on behind it; after a rejected one it
                    // moves by a single character, so that a match that begins inside the rejected
                    // one is not missed.
                    found = strstr(found + length, gBadwords[word]);
                } else {
                    found = strstr(found + 1, gBadwords[word]);
                }
            }
        }
    }

    return true;
}

// Edits each text in place, which works because a group is replaced by one of its own parts and so
// the text only shrinks. For "Yes, <sir^madam>." gender 1 leaves "Yes, madam." and another value
// leaves "Yes, sir.".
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

            // A caret without both brackets stays in the text. start has to pass it, or strchr
            // would find the same caret for ever.
            if (open == nullptr || close == nullptr) {
                start = caret + 1;
                continue;
            }

            char *part = gender == 1 ? caret + 1 : open + 1;
            size_t partLength = (size_t)(gender == 1 ? close - part : caret - part);
            // The part is moved onto its '<' first; it ends before the '>', so the tail behind the
            // group is still whole when the second move closes the gap. The extra 1 brings the
            // terminator along. start is unchanged, so the next group is found from there.
            memmove(open, part, partLength);
            memmove(open + partLength, close + 1, strlen(close + 1) + 1);
        }
    }
}

// MessageList has no destructor, so clearing the map alone would lose the records; each list is
// freed first.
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
    // messageListLoad adds to whatever the list holds and leaves the records read before an error,
    // so the list starts empty and a failure is cleaned up here.
    messageListInit(list);
    if (!messageListLoad(list, name)) {
        messageListFree(list);
        return false;
    }
    return true;
}

// Takes over the records: the struct is copied member by member, so the caller must not free its
// list afterwards. A list already under that id is freed first.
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
    // The parser writes terminators over commas and colons, so it works on a copy and leaves the
    // config's string alone.
    char *copy = internal_strdup(fileList);
    if (copy == nullptr) {
        return;
    }

    int number = 0;
    char *entry = copy;
    // An entry without a number takes the one after its predecessor: "a:10,b,c:5" gives the
    // numbers 10, 11 and 5, which become the ids 0x200A, 0x200B and 0x2005.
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

// Drops the registered pointers too, so components have to register after this call. It returns
// true even when an extra file fails to load.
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

// Ids begin again at 0x3000, so an id handed out before a reset may later name another list. The
// extra lists and the registered pointers stay.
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

// The ranges do not overlap, so the id alone picks the store: 0x1002 is gProtoMessageLists[2]. An
// unregistered id or one outside the ranges leaves list null and ends in getmsg's fallback.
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

// Checks go before the load, so a bad id, a taken id or a used-up range costs no file access, and
// a taken id gives 0 even for a null name.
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

    // The counter moves only after a successful load, so a failed one uses up no id. The map
    // copies the struct and with it takes the ownership of the records.
    id = gNextRuntimeMessageListId++;
    gRuntimeMessageLists.emplace(id, list);
    return id;
}

// A checked conversion: its text for snprintf and the argument kind it takes.
struct MessageConversion {
    // The longest case takes 1 + 5 + 4 + 1 + 4 + 1 + 1 = 17 bytes, so spec cannot overflow while
    // messageFormatParse keeps its limits.
    char spec[24];  // '%', at most 5 flags, 4 digits, '.', 4 digits, the conversion, NUL
    // Left unset for "%%", so isPercent must be tested first.
    MessageFormatArg::Kind kind;
    bool isPercent;
};

// Reads a width or precision: a hostile text must not make the engine pad for ever.
static bool messageFormatReadField(const char **cursorPtr, char **specPtr)
{
    const char *cursor = *cursorPtr;
    int value = 0;
    int digits = 0;
    // Having no digits is fine, as in "%d" or "%.f". The limits are tested at every digit, so
    // value never overflows: 1023 passes, 1024 fails, and "00005" fails at its fifth digit.
    while (*cursor >= '0' && *cursor <= '9') {
        value = value * 10 + (*cursor - '0');
        if (++digits > 4 || value > MESSAGE_LIST_ITEM_FIELD_MAX_SIZE - 1) {
            return false;
        }
        *(*specPtr)++ = *cursor++;
    }
    *cursorPtr = cursor;
    return true;
}

// Parses the conversion at *cursorPtr (just past its '%'); false for one that is not allowed.
static bool messageFormatParse(const char **cursorPtr, MessageConversion *conversion)
{
    const char *cursor = *cursorPtr;
    char *spec = conversion->spec;
    *spec++ = '%';
    conversion->isPercent = false;

    // "%%" counts only when the second sign follows at once; "%5%" reaches the type test below and
    // is refused.
    if (*cursor == '%') {
        conversion->isPercent = true;
        *cursorPtr = cursor + 1;
        return true;
    }

    int flags = 0;
    // strchr also finds the terminator of its own string, so the end of the text has to be ruled
    // out first, here and in the type tests.
    while (*cursor != '\0' && strchr("-+ #0", *cursor) != nullptr) {
        if (++flags > 5) {
            return false;
        }
        *spec++ = *cursor++;
    }

    if (!messageFormatReadField(&cursor, &spec)) {
        return false;
    }
    if (*cursor == '.') {
        *spec++ = *cursor++;
        if (!messageFormatReadField(&cursor, &spec)) {
            return false;
        }
    }

    char type = *cursor;
    if (type != '\0' && strchr("diuxXoc", type) != nullptr) {
        conversion->kind = MessageFormatArg::KIND_INT;
    } else if (type != '\0' && strchr("fFeEgGaA", type) != nullptr) {
        conversion->kind = MessageFormatArg::KIND_DOUBLE;
    } else if (type == 's') {
        conversion->kind = MessageFormatArg::KIND_STRING;
    } else {
        return false;  // '*', length modifiers, %n, %p, a '%' at the end
    }
    *spec++ = type;
    *spec = '\0';
    *cursorPtr = cursor + 1;
    return true;
}

// A dry run over the whole text before anything is formatted. "%s has %d" needs exactly a string
// and then an int; a missing, extra or swapped argument, or a lone '%' as in "100%", gives false.
static bool messageFormatMatches(const char *text, const MessageFormatArg *args, int count)
{
    int used = 0;
    for (const char *cursor = strchr(text, '%'); cursor != nullptr; cursor = strchr(cursor, '%')) {
        cursor++;
        MessageConversion conversion;
        if (!messageFormatParse(&cursor, &conversion)) {
            return false;
        }
        if (conversion.isPercent) {
            continue;
        }
        if (used >= count || args[used].kind != conversion.kind) {
            return false;
        }
        used++;
    }
    return used == count;
}

// Appends at *lengthPtr; the output is cut at size - 1 characters.
static void messageFormatAppend(
    char *buffer, size_t size, size_t *lengthPtr, const char *spec, const MessageFormatArg *arg)
{
    if (*lengthPtr >= size - 1) {
        return;
    }

    char *out = buffer + *lengthPtr;
    size_t left = size - *lengthPtr;
    int written;
    if (arg == nullptr) {
        written = snprintf(out, left, "%s", spec);
    } else if (arg->kind == MessageFormatArg::KIND_INT) {
        written = snprintf(out, left, spec, arg->intValue);
    } else if (arg->kind == MessageFormatArg::KIND_DOUBLE) {
        written = snprintf(out, left, spec, arg->doubleValue);
    } else {
        written = snprintf(out, left, spec, arg->stringValue != nullptr ? arg->stringValue : "");
    }

    // snprintf reports the length it wanted: with 10 bytes left and 25 wanted, 9 were written and
    // *lengthPtr grows by 9. That keeps it at size - 1 or less.
    if (written > 0) {
        *lengthPtr += (size_t)written < left ? (size_t)written : left - 1;
    }
}

// text must not lie inside buffer, whose first byte is cleared before text is read. Output that is
// cut to fit still counts as formatted and returns true.
bool messageFormatArgs(
    char *buffer, size_t size, const char *text, const MessageFormatArg *args, int count)
{
    if (buffer == nullptr || size == 0) {
        return false;
    }
    buffer[0] = '\0';
    if (text == nullptr) {
        return false;
    }

    if (!messageFormatMatches(text, args, count)) {
        debugPrint("\nError: message text does not match its %d arguments: %s\n", count, text);
        snprintf(buffer, size, "%s", text);
        return false;
    }

    size_t length = 0;
    int used = 0;
    const char *cursor = text;
    while (*cursor != '\0' && length < size - 1) {
        const char *percent = strchr(cursor, '%');
        size_t plain = percent != nullptr ? (size_t)(percent - cursor) : strlen(cursor);
        size_t room = size - 1 - length;
        size_t copied = plain < room ? plain : room;
        memcpy(buffer + length, cursor, copied);
        length += copied;
        buffer[length] = '\0';
        if (percent == nullptr) {
            break;
        }

        cursor = percent + 1;
        MessageConversion conversion;
        // The result needs no test, because messageFormatMatches has accepted this same text; for
        // the same reason used stays below count.
        messageFormatParse(&cursor, &conversion);
        if (conversion.isPercent) {
            messageFormatAppend(buffer, size, &length, "%", nullptr);
        } else {
            messageFormatAppend(buffer, size, &length, conversion.spec, &(args[used++]));
        }
    }
    return true;
}
