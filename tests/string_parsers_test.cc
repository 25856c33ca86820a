/*
 * Checks the parsers that take comma-separated tokens off a text through a moving cursor and turn
 * them into numbers, list indexes or key and value pairs. The texts are writable, because the
 * parsers lower-case them and cut tokens in place. Several tests chain calls on one cursor, so
 * where a call leaves it, after success or failure, matters as much as the value it yields.
 */
#include "string_parsers.h"

#include <string.h>
#include <string>

#include <gtest/gtest.h>

#include "debug_capture.h"

namespace {

const char *kSizes[] = { "small", "medium", "large" };

// The parser hands over the token in lower case, so "red" here also serves "Red" in the text. A
// miss leaves *valuePtr alone; the -1 that the test sees then comes from the parser.
int lookupColour(char *string, int *valuePtr)
{
    if (strcmp(string, "red") == 0) {
        *valuePtr = 10;
        return 0;
    }
    return -1;
}

TEST(StringParsersTest, IntTokensSkipLeadingSpacesAndStopAtTheEnd)
{
    char text[] = "  12, 7,x";
    char *cursor = text;
    int value = -1;

    EXPECT_EQ(strParseInt(&cursor, &value), 0);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(strParseInt(&cursor, &value), 0);
    EXPECT_EQ(value, 7);
    // "x" has no digits: it reads as 0 and still counts as a success.
    EXPECT_EQ(strParseInt(&cursor, &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(cursor, text + strlen(text));
    EXPECT_STREQ(text, "  12, 7,x");  // the tokens are cut only while used

    // Past the end every token is empty.
    value = -1;
    EXPECT_EQ(strParseInt(&cursor, &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(cursor, text + strlen(text));
}

TEST(StringParsersTest, NullTextDoesNothing)
{
    char *cursor = nullptr;
    int value = 42;
    char key[8] = "keep";
    // A null text is no error: the result is 0 and the outputs keep their values, unlike an empty
    // text, which the keyed parsers answer with -1.
    EXPECT_EQ(strParseInt(&cursor, &value), 0);
    EXPECT_EQ(strParseStrFromList(&cursor, &value, kSizes, 3), 0);
    EXPECT_EQ(strParseStrFromFunc(&cursor, &value, lookupColour), 0);
    EXPECT_EQ(strParseIntWithKey(&cursor, "chance", &value, ":"), 0);
    EXPECT_EQ(strParseKeyValue(&cursor, key, sizeof(key), &value, ":"), 0);
    EXPECT_EQ(value, 42);
    EXPECT_STREQ(key, "keep");
    EXPECT_EQ(strParseInt(nullptr, &value), 0);
}

TEST(StringParsersTest, ListLookUpLowerCasesAndMatchesWholeTokens)
{
    char text[] = "LARGE, Small ,medium";
    char *cursor = text;
    int index = -5;

    EXPECT_EQ(strParseStrFromList(&cursor, &index, kSizes, 3), 0);
    EXPECT_EQ(index, 2);
    // A single call lower-cases the whole remaining text and not just its own token.
    EXPECT_STREQ(text, "large, small ,medium");

    // A trailing space stays part of the token.
    DebugCapture capture;
    EXPECT_EQ(strParseStrFromList(&cursor, &index, kSizes, 3), -1);
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(
        capture.contains("\nstrParseStrFromList Error: Couldn't find match for string: small !"));

    // The failed look-up moved past its token, so this call gets "medium", index 1.
    EXPECT_EQ(strParseStrFromList(&cursor, &index, kSizes, 3), 0);
    EXPECT_EQ(index, 1);
}

TEST(StringParsersTest, FunctionLookUp)
{
    char text[] = "Red,blue";
    char *cursor = text;
    int value = 0;
    DebugCapture capture;

    EXPECT_EQ(strParseStrFromFunc(&cursor, &value, lookupColour), 0);
    EXPECT_EQ(value, 10);
    EXPECT_EQ(strParseStrFromFunc(&cursor, &value, lookupColour), -1);
    EXPECT_EQ(value, -1);
    EXPECT_TRUE(
        capture.contains("\nstrParseStrFromFunc Error: Couldn't find match for string: blue!"));
}

TEST(StringParsersTest, KeyedIntMatchesOnlyItsKey)
{
    char text[] = ",Chance:5,counter:3";
    char *cursor = text;
    int value = -1;

    // Another key: -1, and the cursor waits at the token (past the leading comma).
    EXPECT_EQ(strParseIntWithKey(&cursor, "counter", &value, ":"), -1);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(cursor, text + 1);

    // The failed call left this token unread, so another key can be tried on it. Success moves the
    // cursor beyond the comma.
    EXPECT_EQ(strParseIntWithKey(&cursor, "chance", &value, ":"), 0);
    EXPECT_EQ(value, 5);
    EXPECT_STREQ(cursor, "counter:3");

    EXPECT_EQ(strParseIntWithKey(&cursor, "counter", &value, ":"), 0);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(*cursor, '\0');

    // An empty text is a failure for the keyed parsers.
    EXPECT_EQ(strParseIntWithKey(&cursor, "counter", &value, ":"), -1);

    // A key that is only a prefix of the token's key does not match.
    char longer[] = "chances:9";
    cursor = longer;
    EXPECT_EQ(strParseIntWithKey(&cursor, "chance", &value, ":"), -1);
    EXPECT_EQ(cursor, longer);
}

TEST(StringParsersTest, KeyValueCopiesTheNameAndStopsAtTheComma)
{
    char text[] = "Pid:16777217, distance=4";
    char *cursor = text;
    char name[16];
    int value = 0;

    EXPECT_EQ(strParseKeyValue(&cursor, name, sizeof(name), &value, ":="), 0);
    EXPECT_STREQ(name, "pid");
    EXPECT_EQ(value, 16777217);
    // Unlike strParseIntWithKey, this parser stops on the comma; the next call skips it and the
    // space.
    EXPECT_STREQ(cursor, ", distance=4");

    EXPECT_EQ(strParseKeyValue(&cursor, name, sizeof(name), &value, ":="), 0);
    EXPECT_STREQ(name, "distance");
    EXPECT_EQ(value, 4);
    EXPECT_EQ(*cursor, '\0');
    EXPECT_EQ(strParseKeyValue(&cursor, name, sizeof(name), &value, ":="), -1);
}

TEST(StringParsersTest, KeyValueRefusesNamesLongerThanTheBuffer)
{
    struct Case {
        const char *text;
        int result;
        const char *name;
    };

    // Buffer of 6 bytes: five characters fit, six do not.
    const Case cases[] = {
        { "abcde:1", 0, "abcde" },
        { "abcdef:1", -1, "" },
        { "abcdefghijklmnopqrstuvwxyz0123456789", -1, "" },
        { "abc", 0, "abc" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        char *cursor = text.data();
        char name[8];
        // The array has 8 bytes but the parser is told 6, so the last two act as a guard. Six
        // characters need seven bytes with their terminator and are refused: the name becomes
        // empty while cursor and value stay. A text without a delimiter passes as a bare name.
        memset(name, 'Z', sizeof(name));
        int value = 77;
        DebugCapture capture;
        EXPECT_EQ(strParseKeyValue(&cursor, name, 6, &value, ":"), c.result);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(name[6], 'Z');  // nothing written past the buffer
        if (c.result == 0) {
            EXPECT_EQ(*cursor, '\0');
        } else {
            EXPECT_EQ(cursor, text.data());
            EXPECT_EQ(value, 77);
            EXPECT_FALSE(capture.text().empty());
        }
    }
}

}  // namespace
