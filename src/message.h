#pragma once
// Message files (.msg): numbered texts in the chosen language's text folder, the repository of
// lists that scripts address by list id, and the bad-words and gender-words filters.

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
// "text\<language>\<name>" into size bytes; false when it does not fit.
bool _message_make_path(char *buffer, int size, const char *name);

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
