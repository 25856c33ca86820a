/*
 * Checks the configuration store through its public calls: text and values go in by parsing,
 * setters, command line or archive, and come out as plain maps, written files or typed values. The
 * fixture gives its tests a fresh config and a temporary folder, and contentsOf flattens a config
 * so that a whole result is compared at once. Names match without regard to case while the first
 * spelling stays stored. The memory test stands outside the fixture because it must swap the
 * dictionary's allocators before its config is set up.
 */
#include "config.h"

#include <map>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dat_writer.h"
#include "db.h"
#include "temp_dir.h"

namespace {

typedef std::map<std::string, std::map<std::string, std::string>> Sections;

// The whole configuration as plain maps (names as stored).
Sections contentsOf(Config *config)
{
    Sections sections;
    for (int sectionIndex = 0; sectionIndex < config->entriesLength; sectionIndex++) {
        ConfigSection *section = (ConfigSection *)config->entries[sectionIndex].value;
        // Indexing creates the section even when it has no keys, so a stray empty section makes a
        // comparison fail.
        auto &keys = sections[config->entries[sectionIndex].key];
        for (int index = 0; index < section->entriesLength; index++) {
            // An entry's value points to the stored char pointer, not to the characters, hence the
            // second dereference.
            keys[section->entries[index].key] = *(char **)section->entries[index].value;
        }
    }
    return sections;
}

std::string readText(const std::string &path)
{
    std::vector<unsigned char> bytes = readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

class ConfigTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(configInit(&mConfig));
    }

    void TearDown() override
    {
        configFree(&mConfig);
    }

    // Parses through a real file, adding to what mConfig already holds. It hides the free
    // readText, so tests that want a file's bytes write ::readText.
    bool readText(const std::string &text, const char *name = "test.cfg")
    {
        return configRead(&mConfig, mDir.write(name, text).c_str(), false);
    }

    // The marker keeps a missing key apart from a key whose value is empty.
    std::string get(const char *section, const char *key)
    {
        char *value = nullptr;
        if (!configGetString(&mConfig, section, key, &value)) {
            return "<absent>";
        }
        return value;
    }

    TempDir mDir;
    Config mConfig;
};

TEST_F(ConfigTest, ParsesLinesOfEveryShape)
{
    const std::string longValue(3000, 'v');

    struct Case {
        const char *name;
        std::string text;
        Sections expected;
    };

    // The split is at the first '=', so "k = x = y " gives "k" and "x = y". A '[' without ']'
    // opens no section: "[b" is dropped for lack of '=', and "[c=d" becomes key "[c" in "a". Key,
    // KEY and key end as one entry with the first spelling and the last value, 3.
    const Case cases[] = {
        { "comment cuts the value", "[a]\nk=v;comment=x\n; k2=whole line\n  ;k3=indented\n",
            { { "a", { { "k", "v" } } } } },
        { "white space around key and value",
            " \t[ sec ]  trailing\n\t key \t=  spaced   value \r\n",
            { { "sec", { { "key", "spaced   value" } } } } },
        { "two equals signs", "[a]\nk = x = y \n", { { "a", { { "k", "x = y" } } } } },
        { "open bracket without close", "[a]\n[b\n[c=d\n", { { "a", { { "[c", "d" } } } } },
        { "keys differing only in case", "[Sec]\nKey=1\nKEY=2\n[sec]\nkey=3\nOther=4\n",
            { { "Sec", { { "Key", "3" }, { "Other", "4" } } } } },
        { "keys before any section", "first=1\n[named]\nsecond=2\n",
            { { "unknown", { { "first", "1" } } }, { "named", { { "second", "2" } } } } },
        { "quotes stay, lines without '=' are ignored", "[q]\n\"k\"=\"v\"\njust words\n\n",
            { { "q", { { "\"k\"", "\"v\"" } } } } },
        { "empty value and empty key", "[e]\nk=\n=v\n", { { "e", { { "k", "" }, { "", "v" } } } } },
        { "over-long line is one line", "[long]\nk=" + longValue + "=tail\nnext=1\n",
            { { "long", { { "k", longValue + "=tail" }, { "next", "1" } } } } },
        { "last line without newline", "[x]\nk=v", { { "x", { { "k", "v" } } } } },
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A read adds to the config, so each case starts from an empty one; TearDown frees the
        // last.
        configFree(&mConfig);
        ASSERT_TRUE(configInit(&mConfig));
        ASSERT_TRUE(readText(c.text));
        EXPECT_EQ(contentsOf(&mConfig), c.expected);
    }
}

// The current section must not outlive a read: "other" ends the first file, yet "loose" at the top
// of the second has to land in "unknown".
TEST_F(ConfigTest, KeysBeforeAnySectionNeverJoinAnEarlierFilesSection)
{
    ASSERT_TRUE(readText("[other]\nx=1\n", "one.cfg"));
    ASSERT_TRUE(readText("loose=2\n[mine]\ny=3\n", "two.cfg"));
    EXPECT_EQ(get("other", "loose"), "<absent>");
    EXPECT_EQ(get("unknown", "loose"), "2");
    EXPECT_EQ(get("mine", "y"), "3");
}

TEST_F(ConfigTest, SecondReadAddsAndReplaces)
{
    ASSERT_TRUE(readText("[s]\na=1\nb=2\n", "one.cfg"));
    ASSERT_TRUE(readText("[S]\nB=20\nc=30\n", "two.cfg"));
    EXPECT_EQ(contentsOf(&mConfig),
        (Sections { { "s", { { "a", "1" }, { "b", "20" }, { "c", "30" } } } }));
    EXPECT_FALSE(configRead(&mConfig, mDir.file("missing.cfg").c_str(), false));
}

TEST_F(ConfigTest, WritesSortedAndReadsBackWhatItWrote)
{
    const std::string longValue = std::string(700, 'x') + " with = inside";
    ASSERT_TRUE(configSetString(&mConfig, "zulu", "b", "2"));
    ASSERT_TRUE(configSetString(&mConfig, "Alpha", "Zed", "last"));
    ASSERT_TRUE(configSetString(&mConfig, "Alpha", "apple", "first"));
    ASSERT_TRUE(configSetString(&mConfig, "zulu", "A", longValue.c_str()));
    ASSERT_TRUE(configSetDouble(&mConfig, "beta", "d", 3.5));

    std::string path = mDir.file("out.cfg");
    ASSERT_TRUE(configWrite(&mConfig, path.c_str(), false));
    // Order ignores case: by character codes 'Z' (90) would put "Zed" before "apple" ('a' is 97).
    // A blank line follows each section, the last included, and 3.5 is stored with six decimals.
    EXPECT_EQ(::readText(path),
        "[Alpha]\napple=first\nZed=last\n\n[beta]\nd=3.500000\n\n[zulu]\nA=" + longValue
            + "\nb=2\n\n");

    Config reread;
    ASSERT_TRUE(configInit(&reread));
    ASSERT_TRUE(configRead(&reread, path.c_str(), false));
    EXPECT_EQ(contentsOf(&reread), contentsOf(&mConfig));
    configFree(&reread);

    EXPECT_FALSE(configWrite(&mConfig, mDir.file("no/such/folder/out.cfg").c_str(), false));
}

TEST_F(ConfigTest, TypedGettersFollowTheirConversions)
{
    ASSERT_TRUE(readText("[n]\nhex=0x1F\noct=010\ndec= 42\nneg=-7\nword=abc\nbig=-0.25\n"
                         "three=1,2,3\none=5\nbools=0\n"));

    struct IntCase {
        const char *key;
        int base;
        int expected;
    };

    // Base 0 lets the prefix decide: "010" is 8 there but 10 in base 10. Text without a number
    // still counts as found and yields 0.
    const IntCase ints[] = { { "hex", 0, 31 }, { "oct", 0, 8 }, { "oct", 10, 10 },
        { "dec", 10, 42 }, { "neg", 0, -7 }, { "word", 0, 0 }, { "hex", 16, 31 } };
    for (const IntCase &c : ints) {
        SCOPED_TRACE(std::string(c.key) + " base " + std::to_string(c.base));
        int value = 99;
        EXPECT_TRUE(configGetInt(&mConfig, "n", c.key, &value, c.base));
        EXPECT_EQ(value, c.expected);
        if (c.base == 0) {
            // Without a base the prefixes decide, as in the data files modders write.
            value = 99;
            EXPECT_TRUE(configGetInt(&mConfig, "n", c.key, &value));
            EXPECT_EQ(value, c.expected);
        }
    }

    double number = 0;
    EXPECT_TRUE(configGetDouble(&mConfig, "N", "BIG", &number));
    EXPECT_EQ(number, -0.25);

    bool flag = false;
    EXPECT_TRUE(configGetBool(&mConfig, "n", "neg", &flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(configGetBool(&mConfig, "n", "bools", &flag));
    EXPECT_FALSE(flag);
    // The prefix must be understood here too: read in base 10, "0x1F" would stop at 0 and give
    // false.
    EXPECT_TRUE(configGetBool(&mConfig, "n", "hex", &flag));
    EXPECT_TRUE(flag);

    // The spare last slot stays -1 unless the getter writes past the count it was given.
    int list[4] = { -1, -1, -1, -1 };
    EXPECT_TRUE(configGetIntList(&mConfig, "n", "three", list, 3));
    EXPECT_EQ(std::vector<int>(list, list + 4), (std::vector<int> { 1, 2, 3, -1 }));
    int two[3] = { -1, -1, -1 };
    EXPECT_TRUE(configGetIntList(&mConfig, "n", "three", two, 2));
    EXPECT_EQ(std::vector<int>(two, two + 3), (std::vector<int> { 1, 2, -1 }));
    int pair[2] = { -1, -1 };
    // Too few numbers is a failure, but those found are already stored: the first slot holds 5.
    EXPECT_FALSE(configGetIntList(&mConfig, "n", "one", pair, 2));
    EXPECT_EQ(pair[0], 5);
    EXPECT_EQ(pair[1], -1);
    EXPECT_FALSE(configGetIntList(&mConfig, "n", "three", list, 1));

    // Absent things and null arguments leave the output alone.
    int untouched = 77;
    EXPECT_FALSE(configGetInt(&mConfig, "n", "missing", &untouched));
    EXPECT_FALSE(configGetInt(&mConfig, "missing", "hex", &untouched));
    EXPECT_FALSE(configGetInt(&mConfig, nullptr, "hex", &untouched));
    EXPECT_FALSE(configGetInt(&mConfig, "n", "hex", nullptr));
    EXPECT_FALSE(configGetInt(nullptr, "n", "hex", &untouched));
    EXPECT_EQ(untouched, 77);
    EXPECT_FALSE(configSetString(&mConfig, "n", nullptr, "v"));
    EXPECT_FALSE(configSetString(&mConfig, "n", "k", nullptr));
}

TEST_F(ConfigTest, SettersStoreTheirTextForms)
{
    ASSERT_TRUE(configSetInt(&mConfig, "s", "int", -12));
    ASSERT_TRUE(configSetBool(&mConfig, "s", "yes", true));
    ASSERT_TRUE(configSetBool(&mConfig, "s", "no", false));
    // The float widened to double is not exactly 1.399994; rounding to six decimals brings the
    // short form back.
    ASSERT_TRUE(configSetDouble(&mConfig, "s", "float", (double)1.399994f));
    ASSERT_TRUE(configSetString(&mConfig, "s", "int", "replaced"));
    EXPECT_EQ(contentsOf(&mConfig),
        (Sections { { "s",
            { { "int", "replaced" }, { "yes", "1" }, { "no", "0" }, { "float", "1.399994" } } } }));
}

TEST_F(ConfigTest, ReadsAndWritesThroughTheSearchPath)
{
    const std::string longValue(600, 'L');
    std::string table = "[t]\r\nlong=" + longValue + "\r\nk = v \r\n";
    std::string archive = mDir.file("master.dat");
    ASSERT_TRUE(datWrite(archive,
        { { "data\\table.txt", std::vector<unsigned char>(table.begin(), table.end()), true } }));
    mDir.write("patch/data/other.txt", "[t]\nk=patched\n");
    ASSERT_EQ(dbOpen(archive.c_str(), 0, mDir.file("patch").c_str(), 0), 0);

    // The archive stores this name in lower case, so the lookup has to ignore case.
    EXPECT_TRUE(configRead(&mConfig, "DATA\\TABLE.TXT", true));
    EXPECT_EQ(
        contentsOf(&mConfig), (Sections { { "t", { { "long", longValue }, { "k", "v" } } } }));
    // This file lies in the patch folder; its k replaces the "v" from the archive while long
    // stays.
    EXPECT_TRUE(configRead(&mConfig, "data\\other.txt", true));
    EXPECT_EQ(get("t", "k"), "patched");
    EXPECT_FALSE(configRead(&mConfig, "data\\missing.txt", true));

    EXPECT_TRUE(configWrite(&mConfig, "data\\written.cfg", true));
    dbExit();
    EXPECT_EQ(::readText(mDir.file("patch/data/written.cfg")),
        "[t]\nk=patched\nlong=" + longValue + "\n\n");
}

// Allocation procedures that fail on demand, for the dictionary layer.
bool gFailDictionaryAllocations;

// Falls through to malloc because the plain free is registered beside it to release the blocks.
void *failingMalloc(size_t size)
{
    return gFailDictionaryAllocations ? nullptr : malloc(size);
}

void *failingRealloc(void *ptr, size_t size)
{
    return gFailDictionaryAllocations ? nullptr : realloc(ptr, size);
}

// Overwriting an existing key succeeds with the flag on, so it needs nothing from the dictionary's
// allocator. A new key or section needs room there and fails, leaving the key absent.
TEST(ConfigMemoryTest, FailedSetKeepsTheOldValue)
{
    gFailDictionaryAllocations = false;
    dictionarySetMemoryProcs(failingMalloc, failingRealloc, free);

    Config config;
    ASSERT_TRUE(configInit(&config));
    ASSERT_TRUE(configSetString(&config, "s", "k", "old"));

    gFailDictionaryAllocations = true;
    EXPECT_TRUE(configSetString(&config, "s", "K", "new"));  // replaced in place
    EXPECT_FALSE(configSetString(&config, "s", "other", "x"));
    EXPECT_FALSE(configSetString(&config, "fresh", "k", "x"));
    gFailDictionaryAllocations = false;

    char *value = nullptr;
    ASSERT_TRUE(configGetString(&config, "s", "k", &value));
    EXPECT_STREQ(value, "new");
    EXPECT_FALSE(configGetString(&config, "s", "other", &value));

    // Freed while the test's procedures are still set, so that blocks go back through the set that
    // supplied them.
    configFree(&config);
    dictionarySetMemoryProcs(nullptr, nullptr, nullptr);
}

// An argument counts when it has a bracketed section with an '=' after it. Text before the bracket
// is ignored, so "-flag[debug]mode=test" sets mode in "debug"; "=[x]y" has its '=' too early. Key
// and value are trimmed, but the section name keeps its blanks.
TEST_F(ConfigTest, CommandLineOverridesOnlyBracketedAssignments)
{
    std::vector<std::string> args = {
        "C:\\games\\ashvale2.exe",
        "[system]language=german",
        "[ spaced ]  key  =  a value  ",
        "[sound]music",
        "plain=1",
        "=[x]y",
        "-flag[debug]mode=test",
    };
    std::vector<std::string> originals = args;
    std::vector<char *> argv;
    for (std::string &arg : args) {
        // These point into the strings' own buffers, so args must not be resized before the parse,
        // and a lasting edit by the parser shows against originals.
        argv.push_back(arg.data());
    }

    ASSERT_TRUE(configParseCommandLineArguments(&mConfig, (int)argv.size(), argv.data()));
    EXPECT_EQ(contentsOf(&mConfig),
        (Sections { { "system", { { "language", "german" } } },
            { " spaced ", { { "key", "a value" } } }, { "debug", { { "mode", "test" } } } }));
    EXPECT_EQ(args, originals);
}

}  // namespace
