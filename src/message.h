#pragma once
// Message files (.msg): numbered texts in the chosen language's text folder, the repository of
// lists that scripts address by list id, the bad-words and gender-words filters, and the checked
// formatting of message texts.
#include <stddef.h>

static constexpr int MESSAGE_LIST_ITEM_FIELD_MAX_SIZE = 1024;  // terminator included
static constexpr int MESSAGE_LIST_ITEM_FLAG_BADWORDS_FILTERED = 0x01;

// Standard list ids that the game's components register.
enum StandardMessageList {
    STANDARD_MESSAGE_LIST_COMBAT = 0,
    STANDARD_MESSAGE_LIST_COMBAT_AI = 1,
    STANDARD_MESSAGE_LIST_CRITTERS = 2,
    STANDARD_MESSAGE_LIST_MISC = 3,
    STANDARD_MESSAGE_LIST_ITEMS = 6,
    STANDARD_MESSAGE_LIST_MAPS = 8,
    STANDARD_MESSAGE_LIST_PERKS = 10,
    STANDARD_MESSAGE_LIST_PROTO = 13,
    STANDARD_MESSAGE_LIST_SCRIPTS = 14,
    STANDARD_MESSAGE_LIST_SKILLS = 15,
    STANDARD_MESSAGE_LIST_STATS = 17,
    STANDARD_MESSAGE_LIST_TRAITS = 18,
    STANDARD_MESSAGE_LIST_WORLDMAP = 19,
    STANDARD_MESSAGE_LIST_COUNT = 20,
};

// Repository list id ranges.
static constexpr int PROTO_MESSAGE_LIST_BASE = 0x1000;  // 6 prototype lists
static constexpr int PROTO_MESSAGE_LIST_COUNT = 6;
static constexpr int EXTRA_MESSAGE_LIST_FIRST = 0x2000;
static constexpr int EXTRA_MESSAGE_LIST_LAST = 0x2FFF;
static constexpr int RUNTIME_MESSAGE_LIST_FIRST = 0x3000;
static constexpr int RUNTIME_MESSAGE_LIST_LAST = 0x3FFF;

// A record, and the query of a look-up (set number, read the rest).
struct MessageListItem {
    int number;
    int flags;    // MESSAGE_LIST_ITEM_FLAG_*
    char *audio;  // owned by the list; "" when the file names none
    char *text;   // owned by the list
};

struct MessageList {
    int count;
    MessageListItem *entries;  // sorted by number, no two alike
};

bool messageListInit(MessageList *list);
bool messageListFree(MessageList *list);  // false for null

// Loads "text\<language>\<name>", else "text\english\<name>". Records read before an error
// stay in the list. Refuses absolute names and names with "..": they would leave the text
// folder.
bool messageListLoad(MessageList *list, const char *name);

// Fills flags, audio and text (borrowed) of the item whose number is set.
bool messageListGetItem(MessageList *list, MessageListItem *item);
// The text of the message, or "Error" (also put into item->text) when there is none.
char *getmsg(MessageList *list, MessageListItem *item, int number);
// "text\<language>\<name>" into size bytes; false when it does not fit. A language setting
// that would leave the text folder (absolute, a drive, "..") is refused with a log line and
// english is used.
bool _message_make_path(char *buffer, int size, const char *name);

// One argument of a message text used as a format; its kind comes from its C++ type.
struct MessageFormatArg {
    enum Kind {
        KIND_INT,     // %d %i %u %x %X %o %c
        KIND_DOUBLE,  // %f %F %e %E %g %G %a %A
        KIND_STRING,  // %s; null prints as ""
    };

    Kind kind;

    union {
        int intValue;
        double doubleValue;
        const char *stringValue;
    };

    MessageFormatArg(int value)
        : kind(KIND_INT)
        , intValue(value)
    {
    }

    MessageFormatArg(unsigned int value)
        : kind(KIND_INT)
        , intValue((int)value)
    {
    }

    MessageFormatArg(double value)
        : kind(KIND_DOUBLE)
        , doubleValue(value)
    {
    }

    MessageFormatArg(const char *value)
        : kind(KIND_STRING)
        , stringValue(value)
    {
    }
};

// Message texts are data: a text is used as a format only when its conversions match the
// arguments in number and kind, with flags, width and precision (at most 1023) but no '*', no
// length modifier, no %n or %p. Otherwise the text is copied as it is and a line is logged.
// The buffer is always terminated; true when the text was formatted.
bool messageFormatArgs(
    char *buffer, size_t size, const char *text, const MessageFormatArg *args, int count);

template <typename... Args>
bool messageFormat(char *buffer, size_t size, const char *text, const Args &...args)
{
    // The last element keeps the array from being empty; it is not counted.
    const MessageFormatArg list[] = { MessageFormatArg(args)..., MessageFormatArg(0) };
    return messageFormatArgs(buffer, size, text, list, (int)sizeof...(Args));
}

// Reads "data\badwords.txt"; 0, or -1 with nothing kept.
int badwordsInit();
void badwordsExit();
// Masks listed words when the language_filter preference is on; false only for null.
bool messageListFilterBadwords(MessageList *list);
// Resolves "<male^female>" groups for the gender (1 female) when DialogGenderWords is on.
void messageListFilterGenderWords(MessageList *list, int gender);

bool messageListRepositoryInit();
void messageListRepositoryReset();  // forgets the run-time lists
void messageListRepositoryExit();

// The lists stay owned by the caller; null removes the registration.
void messageListRepositorySetStandardMessageList(int id, MessageList *list);  // id 0..19
void messageListRepositorySetProtoMessageList(int n, MessageList *list);      // n 0..5
char *messageListRepositoryGetMsg(int listId, int number);                    // or "Error"
// id 0x2000..0x2FFF loads under that id (0 when it is taken); id 0 takes the next run-time id.
// Returns the id, -1 for a bad id, -2 when the file does not load, -3 when run-time ids are
// used up.
int messageListRepositoryAddExtra(int id, const char *name);
