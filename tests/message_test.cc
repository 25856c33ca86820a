/*
 * Exercises message files end to end: loading them into sorted lists, looking texts up by number,
 * serving lists by id from the repository, masking bad words, choosing gendered words and
 * formatting texts with checked arguments. The tests write their input below a temporary directory
 * that is also the current directory, then load it through names with backslashes and read it back
 * with getmsg into an item the caller owns. The settings, gKorvaConfig, the repository and the
 * bad-word list are process-wide, so the fixture puts them back after each test. Files and
 * configuration values must be in place before the load or init call that reads them.
 */
#include "message.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <stdio.h>
#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "config.h"
#include "debug_capture.h"
#include "korva_config.h"
#include "memory.h"
#include "message_writer.h"
#include "random.h"
#include "settings.h"
#include "temp_dir.h"

namespace {

// Gives each test its own directory, an English language setting and an empty mList, and undoes
// the global changes afterwards. A test that changes some other global has to restore it itself.
class MessageTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The directory changes first because message paths are relative, as in
        // text\english\game\misc.msg. Without this step the loader would look wherever the test
        // program was started.
        mChdir = std::make_unique<ScopedChdir>(mDir.path());
        // Both settings are saved before anything overwrites them, since tests change them freely
        // and TearDown writes these copies back.
        mLanguage = settings.system.language;
        mLanguageFilter = settings.preferences.language_filter;
        settings.system.language = "english";
        char arg0[] = "message_test";
        char *argv[] = { arg0 };
        // The result is kept because TearDown calls korvaConfigExit only when this call returned
        // true. A configuration that something else opened stays open.
        mOwnKorvaConfig = korvaConfigInit(1, argv);
        messageListInit(&mList);
    }

    void TearDown() override
    {
        messageListFree(&mList);
        messageListRepositoryExit();
        badwordsExit();
        // The keys are cleared while gKorvaConfig is still open, so this has to come before
        // korvaConfigExit. When the configuration is not closed here, clearing them keeps one
        // test's extra files and gender setting out of the next.
        configSetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "ExtraGameMsgFileList", "");
        configSetBool(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "DialogGenderWords", false);
        if (mOwnKorvaConfig) {
            korvaConfigExit();
        }
        settings.system.language = mLanguage;
        settings.preferences.language_filter = mLanguageFilter;
        // Leaves the temporary directory now, while it still exists; mDir is destroyed only later,
        // together with the fixture object.
        mChdir.reset();
    }

    // Writes text/<language>/<name>. Names are given here with forward slashes and loaded with
    // backslashes, so the tests also depend on the loader accepting either separator.
    void writeMessages(
        const std::string &language, const std::string &name, const std::string &text)
    {
        mDir.write("text/" + language + "/" + name, text);
    }

    // Returns the numbers in the order the entries are stored, without sorting them, so a
    // comparison also checks that the load kept the list ascending.
    std::vector<int> numbers() const
    {
        std::vector<int> result;
        for (int index = 0; index < mList.count; index++) {
            result.push_back(mList.entries[index].number);
        }
        return result;
    }

    // Declared before mChdir so that it is destroyed after it: members go in reverse order, and
    // the directory should not be removed while it is still the current one.
    TempDir mDir;
    std::unique_ptr<ScopedChdir> mChdir;
    std::string mLanguage;
    bool mLanguageFilter = false;
    bool mOwnKorvaConfig = false;
    MessageList mList;
};

TEST_F(MessageTest, GeneratedFileAnswersEveryNumber)
{
    std::vector<MessageFixtureRecord> records = messageFixtureRecords(400, 7);
    // The documented shape: number 100, no audio, a text over two lines.
    records.push_back({ "100", "", "first line\nsecond line" });
    writeMessages("english", "game/gen.msg", messageFixtureText(records));
    // Holds one entry for each distinct number in ascending order, while records may repeat a
    // number. The size check below makes sure that repeats really occur, otherwise the replacing
    // of duplicates would go untested.
    auto expected = messageFixtureExpected(records);
    ASSERT_LT(expected.size(), records.size()) << "the fixture should repeat numbers";

    // Taken before the load and compared again after the free, so a block that the list allocates
    // and does not give back makes the test fail.
    int blocksBefore = gMemoryBlocksCurrentCount;
    ASSERT_TRUE(messageListLoad(&mList, "game\\gen.msg"));
    ASSERT_EQ(mList.count, (int)expected.size());

    int index = 0;
    for (const auto &[number, entry] : expected) {
        SCOPED_TRACE(number);
        ASSERT_EQ(mList.entries[index++].number, number);  // sorted ascending
        MessageListItem item;
        item.number = number;
        // Only the number is set beforehand; the lookup has to fill in the flags, audio and text.
        // getmsg then has to give the same text for the same number.
        ASSERT_TRUE(messageListGetItem(&mList, &item));
        EXPECT_EQ(item.flags, 0);
        EXPECT_EQ(item.audio, entry.audio);
        EXPECT_EQ(item.text, entry.text);
        EXPECT_EQ(std::string(getmsg(&mList, &item, number)), entry.text);
    }

    MessageListItem item;
    // Line feeds inside a field are dropped and nothing takes their place, so "first line\nsecond
    // line" comes back with "line" and "second" joined.
    EXPECT_STREQ(getmsg(&mList, &item, 100), "first linesecond line");
    EXPECT_STREQ(item.audio, "");

    // A missing number: "Error", also in the item, and a log line.
    DebugCapture capture;
    item.number = 999999;
    EXPECT_FALSE(messageListGetItem(&mList, &item));
    EXPECT_STREQ(getmsg(&mList, &item, 999999), "Error");
    EXPECT_STREQ(item.text, "Error");
    EXPECT_TRUE(capture.contains("\n ** String not found @ getmsg(), MESSAGE **\n"));
    // A null list gives the same "Error" text as a missing number, so getmsg returns a printable
    // string in both cases.
    EXPECT_STREQ(getmsg(nullptr, &item, 1), "Error");

    EXPECT_TRUE(messageListFree(&mList));
    EXPECT_EQ(mList.count, 0);
    EXPECT_EQ(gMemoryBlocksCurrentCount, blocksBefore);
    // Null arguments are reported through the return value. After the free above, the failed loads
    // here leave mList for TearDown to free once more.
    EXPECT_FALSE(messageListFree(nullptr));
    EXPECT_FALSE(messageListLoad(nullptr, "game\\gen.msg"));
    EXPECT_FALSE(messageListLoad(&mList, nullptr));
}

TEST_F(MessageTest, RecordDetails)
{
    // Seven records for six numbers. The second {5} replaces the first, "+7" reads as 7, a lone
    // sign reads as 0, and "1\n2" reads as 12 because the line feed is dropped from the number
    // field too.
    writeMessages("english", "detail.msg",
        "{5}{a}{five}\n"
        "{+7}{}{seven}\n"
        "{-3}{}{minus three}\n"
        "{-}{}{a sign alone}\n"
        "{5}{b}{five again}\n"
        "{9}{}{carriage\r\nreturn}\n"
        "{1\n2}{}{number over two lines}\n");
    ASSERT_TRUE(messageListLoad(&mList, "detail.msg"));
    EXPECT_EQ(numbers(), (std::vector<int> { -3, 0, 5, 7, 9, 12 }));

    MessageListItem item;
    // The later duplicate replaces the whole record: the audio is now "b" as well, not only the
    // text.
    EXPECT_STREQ(getmsg(&mList, &item, 5), "five again");
    EXPECT_STREQ(item.audio, "b");
    EXPECT_STREQ(getmsg(&mList, &item, 0), "a sign alone");
    // Only the line feed goes; the carriage return before it stays in the text.
    EXPECT_STREQ(getmsg(&mList, &item, 9), "carriage\rreturn");
}

TEST_F(MessageTest, ErrorsKeepTheRecordsReadBefore)
{
    // One faulty file. Each string in messages has to appear in the log, and the name only labels
    // a failing case.
    struct Case {
        const char *name;
        std::string text;
        std::vector<const char *> messages;
    };

    // Two sound records put in front of the fault in each case, so the test can tell that a late
    // error does not throw away what was read earlier.
    const std::string good = "{1}{}{one}\n{2}{}{two}\n";
    const std::string mismatched = "\nError reading message file - mismatched delimiters.\n";
    const std::string eof = "\nError reading message file - EOF reached.\n";
    const std::string limit = "\nError reading message file - text exceeds limit.\n";
    // A fault inside audio or text logs two messages, first the cause and then the field that
    // failed. In the number field only the cause is logged, and a field that was read but is no
    // number gives just the parsing message. The two long fields have 1024 characters, one more
    // than the longest that still loads.
    const std::vector<Case> cases = {
        { "brace between records", good + "}\n{3}{}{three}", { mismatched.c_str() } },
        { "brace between fields", good + "{3} } {}{three}",
            { mismatched.c_str(), "\nError loading audio field.\n" } },
        { "eof in number", good + "{3", { eof.c_str() } },
        { "eof before audio", good + "{3}", { eof.c_str(), "\nError loading audio field.\n" } },
        { "eof in text", good + "{3}{}{thr", { eof.c_str(), "\nError loading text field.\n" } },
        { "audio too long", good + "{3}{" + std::string(1024, 'a') + "}{three}",
            { limit.c_str(), "\nError loading audio field.\n" } },
        { "text too long", good + "{3}{}{" + std::string(1024, 't') + "}",
            { limit.c_str(), "\nError loading text field.\n" } },
        { "empty number", good + "{}{}{three}", { "\nError parsing number.\n" } },
        { "space in number", good + "{1 3}{}{three}", { "\nError parsing number.\n" } },
        { "letter in number", good + "{3a}{}{three}", { "\nError parsing number.\n" } },
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeMessages("english", "bad.msg", c.text);
        // A fresh list and a fresh capture for each case, so neither records nor log lines from
        // the case before can satisfy the checks.
        MessageList list;
        messageListInit(&list);
        DebugCapture capture;
        EXPECT_FALSE(messageListLoad(&list, "bad.msg"));
        for (const char *message : c.messages) {
            EXPECT_TRUE(capture.contains(message)) << capture.text();
        }
        EXPECT_TRUE(
            capture.contains("Error loading message file text\\english\\bad.msg at offset "))
            << capture.text();
        // A failed load still leaves the list filled, here with records 1 and 2, so the caller has
        // to free it after a false result too.
        ASSERT_EQ(list.count, 2);
        EXPECT_STREQ(list.entries[1].text, "two");
        messageListFree(&list);
    }

    // 1023 characters is the most a field holds.
    writeMessages("english", "long.msg", "{1}{}{" + std::string(1023, 'x') + "}");
    ASSERT_TRUE(messageListLoad(&mList, "long.msg"));
    EXPECT_EQ(strlen(mList.entries[0].text), 1023u);
}

TEST_F(MessageTest, LanguageFallsBackToEnglish)
{
    writeMessages("english", "game/misc.msg", "{1}{}{hello}");
    writeMessages("german", "game/local.msg", "{1}{}{hallo}");

    // German has local.msg but no misc.msg, so the first load falls back to the English file and
    // the second finds its own.
    settings.system.language = "german";
    MessageListItem item;
    ASSERT_TRUE(messageListLoad(&mList, "game\\misc.msg"));
    EXPECT_STREQ(getmsg(&mList, &item, 1), "hello");
    // Loads into a list that is already filled and was not freed in between. Number 1 now gives
    // the new text, so the old records do not linger.
    ASSERT_TRUE(messageListLoad(&mList, "game\\local.msg"));
    EXPECT_STREQ(getmsg(&mList, &item, 1), "hallo");

    settings.system.language = "english";
    // The fallback goes one way: with English set, a file that exists only in German is not found.
    EXPECT_FALSE(messageListLoad(&mList, "game\\local.msg"));
    settings.system.language = "german";
    EXPECT_FALSE(messageListLoad(&mList, "game\\nowhere.msg"));

    // The path has 25 characters and needs 26 bytes with its terminator, so 32 is enough and 20 is
    // not. A buffer that is too short gives false.
    char path[32];
    EXPECT_TRUE(_message_make_path(path, sizeof(path), "game\\misc.msg"));
    // Names the German folder although misc.msg exists only in English. The function builds the
    // path of the set language and leaves the fallback for missing files to the load.
    EXPECT_STREQ(path, "text\\german\\game\\misc.msg");
    EXPECT_FALSE(_message_make_path(path, 20, "game\\misc.msg"));
    EXPECT_FALSE(_message_make_path(nullptr, 20, "x"));
}

TEST_F(MessageTest, NamesStayInsideTheTextFolder)
{
    // Each of these would reach a real file if it were opened.
    mDir.write("text/secret.msg", "{1}{}{secret}");
    mDir.write("secret.msg", "{1}{}{secret}");
    writeMessages("english", "a..b.msg", "{1}{}{dots inside a name}");

    std::string absolute = mDir.file("secret.msg");
    // Covers both separators, a climb hidden behind a folder, a bare "..", an absolute path, a
    // leading backslash and a drive letter. The check has to treat both kinds of slash alike,
    // because either can separate folders.
    const char *refused[] = { "..\\secret.msg", "game\\..\\..\\secret.msg", "../secret.msg", "..",
        absolute.c_str(), "\\secret.msg", "c:\\secret.msg" };
    for (const char *name : refused) {
        SCOPED_TRACE(name);
        DebugCapture capture;
        EXPECT_FALSE(messageListLoad(&mList, name));
        EXPECT_EQ(mList.count, 0);
        // A refusal has to leave a trace in the log, not just a false result.
        EXPECT_FALSE(capture.text().empty());
    }
    // Two dots count only when they form a whole path component, so "a..b.msg" is an ordinary
    // name.
    EXPECT_TRUE(messageListLoad(&mList, "a..b.msg"));

    ASSERT_TRUE(messageListRepositoryInit());
    // A refused name gives -2, the same code as a file that does not load, whether the id is
    // chosen by the repository or by the caller.
    EXPECT_EQ(messageListRepositoryAddExtra(0, "..\\secret.msg"), -2);
    EXPECT_EQ(messageListRepositoryAddExtra(0x2001, "..\\secret.msg"), -2);
}

TEST_F(MessageTest, RepositoryAddExtraIds)
{
    writeMessages("english", "game/extra.msg", "{1}{}{extra}");
    writeMessages("english", "game/other.msg", "{1}{}{other}");
    ASSERT_TRUE(messageListRepositoryInit());

    // Id 0 asks the repository to choose. It hands out run-time ids upwards from 0x3000, while ids
    // the caller picks must lie from 0x2000 to 0x2FFF.
    EXPECT_EQ(messageListRepositoryAddExtra(0, "game\\extra.msg"), 0x3000);
    EXPECT_EQ(messageListRepositoryAddExtra(0, "game\\other.msg"), 0x3001);
    EXPECT_STREQ(messageListRepositoryGetMsg(0x3001, 1), "other");

    EXPECT_EQ(messageListRepositoryAddExtra(0x2005, "game\\extra.msg"), 0x2005);
    // A taken id gives 0 and the list already there stays, as the lookup below shows. Callers have
    // to tell this 0 apart from the negative error codes.
    EXPECT_EQ(messageListRepositoryAddExtra(0x2005, "game\\other.msg"), 0);
    EXPECT_STREQ(messageListRepositoryGetMsg(0x2005, 1), "extra");

    // Nonzero ids outside the caller's range give -1: one below it, one just above it in the
    // run-time range, a small one and a negative one.
    for (int id : { 0x1FFF, 0x3000, 5, -1 }) {
        SCOPED_TRACE(id);
        EXPECT_EQ(messageListRepositoryAddExtra(id, "game\\extra.msg"), -1);
    }
    EXPECT_EQ(messageListRepositoryAddExtra(0, "game\\missing.msg"), -2);
    EXPECT_EQ(messageListRepositoryAddExtra(0, nullptr), -2);

    // Reset forgets the run-time lists and their ids, not the extra ones.
    messageListRepositoryReset();
    DebugCapture capture;
    EXPECT_STREQ(messageListRepositoryGetMsg(0x3001, 1), "Error");
    EXPECT_TRUE(capture.contains("\n ** String not found @ getmsg(), MESSAGE **\n"));
    EXPECT_STREQ(messageListRepositoryGetMsg(0x2005, 1), "extra");
    // After a reset the numbering starts over, so 0x3000, which meant extra.msg before, now means
    // other.msg. An id kept across a reset can therefore point at a different file.
    EXPECT_EQ(messageListRepositoryAddExtra(0, "game\\other.msg"), 0x3000);

    // Run-time ids run out after 0x3FFF.
    for (int expected = 0x3001; expected <= 0x3FFF; expected++) {
        ASSERT_EQ(messageListRepositoryAddExtra(0, "game\\extra.msg"), expected);
    }
    // All 4096 run-time ids are in use: 0x3000 from the call above and 4095 from the loop. The
    // next request fails with its own code, -3, and does not disturb the list at 0x3FFF.
    EXPECT_EQ(messageListRepositoryAddExtra(0, "game\\extra.msg"), -3);
    EXPECT_STREQ(messageListRepositoryGetMsg(0x3FFF, 1), "extra");

    messageListRepositoryExit();
    // A second exit in a row has to be accepted, since TearDown calls it again after a test that
    // has already closed the repository.
    messageListRepositoryExit();
    EXPECT_STREQ(messageListRepositoryGetMsg(0x2005, 1), "Error");
}

TEST_F(MessageTest, RepositoryServesEveryRange)
{
    writeMessages("english", "game/extra.msg", "{1}{}{extra}");
    ASSERT_TRUE(messageListRepositoryInit());

    MessageList standard;
    messageListInit(&standard);
    writeMessages("english", "game/misc.msg", "{10}{}{standard}");
    ASSERT_TRUE(messageListLoad(&standard, "game\\misc.msg"));
    // One list is put into two slots. The misc slot answers to id 3, and prototype lists start at
    // 4096, so slot 5 answers to 4101.
    messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_MISC, &standard);
    messageListRepositorySetProtoMessageList(5, &standard);
    // 0x2FFF is the highest id a caller may choose, which checks the upper end of the range.
    ASSERT_EQ(messageListRepositoryAddExtra(0x2FFF, "game\\extra.msg"), 0x2FFF);

    EXPECT_STREQ(messageListRepositoryGetMsg(3, 10), "standard");
    EXPECT_STREQ(messageListRepositoryGetMsg(4096 + 5, 10), "standard");
    EXPECT_STREQ(messageListRepositoryGetMsg(0x2FFF, 1), "extra");

    DebugCapture capture;
    // Slots that were not filled in each range, ids just outside filled ones such as 4102, the id
    // past the last run-time one, and a negative id. All of them must give "Error" and not read
    // beyond a table.
    for (int id : { 4, 19, 20, 4095, 4096, 4102, 0x2000, 0x3000, 0x4000, -1 }) {
        SCOPED_TRACE(id);
        EXPECT_STREQ(messageListRepositoryGetMsg(id, 10), "Error");
    }
    EXPECT_STREQ(messageListRepositoryGetMsg(3, 11), "Error");

    // Null empties a slot, after which its lookups give "Error". Both slots are emptied before the
    // list they were given is freed and goes out of scope.
    messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_MISC, nullptr);
    EXPECT_STREQ(messageListRepositoryGetMsg(3, 10), "Error");
    messageListRepositorySetProtoMessageList(5, nullptr);
    messageListFree(&standard);
}

TEST_F(MessageTest, ExtraFilesFromTheKorvaConfiguration)
{
    writeMessages("english", "game/first.msg", "{1}{}{first}");
    writeMessages("english", "game/second.msg", "{1}{}{second}");
    writeMessages("english", "game/third.msg", "{1}{}{third}");
    writeMessages("english", "game/last.msg", "{1}{}{last}");
    writeMessages("english", "secret.msg", "{1}{}{secret}");

    // Each name is looked up as game\<name>.msg, and its id is 0x2000 plus its number. A name
    // without a number takes the one after its predecessor: second is 10, missing 11, third 12. A
    // file that is missing or refused still uses up its number, so the ids after it do not shift.
    // The name ..\secret would reach a real file in text/english and is refused all the same.
    configSetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "ExtraGameMsgFileList",
        "first,second:10,missing,third,..\\secret,last:4095,never");
    // The list of files is read during init, which is why the setting is written first.
    ASSERT_TRUE(messageListRepositoryInit());

    EXPECT_STREQ(messageListRepositoryGetMsg(0x2000, 1), "first");
    EXPECT_STREQ(messageListRepositoryGetMsg(0x2000 + 10, 1), "second");
    EXPECT_STREQ(messageListRepositoryGetMsg(0x2000 + 11, 1), "Error");  // missing: skipped
    EXPECT_STREQ(messageListRepositoryGetMsg(0x2000 + 12, 1), "third");
    EXPECT_STREQ(messageListRepositoryGetMsg(0x2000 + 13, 1), "Error");  // refused
    EXPECT_STREQ(messageListRepositoryGetMsg(0x2FFF, 1), "last");

    // A number past the extra range would land among the run-time ids: refused.
    messageListRepositoryExit();
    configSetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "ExtraGameMsgFileList", "first:4096");
    DebugCapture capture;
    ASSERT_TRUE(messageListRepositoryInit());
    EXPECT_TRUE(capture.contains("first has a bad number: 4096")) << capture.text();
    // The refused 4096 would have been id 0x3000. The first run-time id is still free, so nothing
    // was stored there.
    EXPECT_EQ(messageListRepositoryAddExtra(0, "game\\second.msg"), 0x3000);
    EXPECT_STREQ(messageListRepositoryGetMsg(0x3000, 1), "second");
}

TEST_F(MessageTest, BadWordsMaskWholeWordsOnly)
{
    // One word to a line. badwordsInit has to read this file before the filter can mask anything.
    mDir.write("data/badwords.txt", "darn\nheck\n");
    writeMessages("english", "talk.msg",
        "{1}{}{Darn it}\n"
        "{2}{}{darnation}\n"
        "{3}{}{oh DARN, what the heck!}\n"
        "{4}{}{clean}\n");
    ASSERT_EQ(badwordsInit(), 0);
    ASSERT_TRUE(messageListLoad(&mList, "talk.msg"));

    settings.preferences.language_filter = false;
    // With the setting off the filter still reports success and leaves the texts alone, so true
    // does not mean that anything was masked.
    EXPECT_TRUE(messageListFilterBadwords(&mList));
    EXPECT_STREQ(mList.entries[0].text, "Darn it");

    settings.preferences.language_filter = true;
    EXPECT_TRUE(messageListFilterBadwords(&mList));
    const std::string symbols = "!@#$%&*@#*!&$%#&%#*%!$&%@*$@&";
    // Where the symbols start depends on a random draw, so this looks only at the length and at
    // whether the first character is one of the symbols.
    auto masked = [&symbols](const std::string &text) {
        return text.size() == 4 && symbols.find(text[0]) != std::string::npos;
    };
    EXPECT_TRUE(masked(std::string(mList.entries[0].text, 4)));
    // Masking replaces the letters in place, one symbol for each, so the rest of the text keeps
    // its position: "Darn" becomes four symbols and " it" follows.
    EXPECT_STREQ(mList.entries[0].text + 4, " it");
    EXPECT_EQ(mList.entries[0].flags, MESSAGE_LIST_ITEM_FLAG_BADWORDS_FILTERED);
    // "darn" is only a part of this word, so it stays and the entry gets no flag. In the next
    // entry the case differs and a comma follows, and the word still counts as a match.
    EXPECT_STREQ(mList.entries[1].text, "darnation");
    EXPECT_EQ(mList.entries[1].flags, 0);
    EXPECT_EQ(mList.entries[2].flags, MESSAGE_LIST_ITEM_FLAG_BADWORDS_FILTERED);
    EXPECT_STREQ(mList.entries[3].text, "clean");
    EXPECT_EQ(mList.entries[3].flags, 0);

    EXPECT_FALSE(messageListFilterBadwords(nullptr));
}

// Entry 0 of the generator's shuffle table depends on every earlier draw, so the exact symbols
// are checked in a fresh run of this program (a death test re-runs it).
TEST_F(MessageTest, BadWordSymbolsFollowTheGenerator)
{
    // A blank line and an over-long line must neither hang nor overrun.
    mDir.write("data/badwords.txt", "darn\n\nheck\n" + std::string(100, 'z') + "\n");
    writeMessages("english", "talk.msg",
        "{1}{}{Darn it}\n"
        "{2}{}{oh DARN, what the heck!}\n");
    // Copied into a plain string for the child process, which has to delete the folder itself: it
    // ends with _exit, so neither TearDown nor the destructor of mDir runs there.
    std::string folder = mDir.path();

    EXPECT_EXIT(
        {
            // Seed 1 then one draw: the filter's draw is 812987216, symbol 28 of 29, so the
            // symbols also wrap round.
            randomSeedPrerandom(1);
            randomBetween(1, 100);
            settings.preferences.language_filter = true;
            std::string got;
            if (badwordsInit() == 0 && messageListLoad(&mList, "talk.msg")
                && messageListFilterBadwords(&mList)) {
                // Both texts go into one string, so a single comparison covers how the symbols run
                // on. Starting at the 28th, "Darn" takes the last two symbols "@&" and wraps to
                // "!@", "DARN" continues with "#$%&" and "heck" with "*@#*". The position is not
                // reset between words or between entries.
                got = std::string(mList.entries[0].text) + "|" + mList.entries[1].text;
            }
            fprintf(stderr, "got: %s\n", got.c_str());
            fflush(stderr);
            std::filesystem::remove_all(folder);
            _exit(got == "@&!@ it|oh #$%&, what the *@#*!" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(MessageTest, BadWordsFileMissingOrEmpty)
{
    // A missing file gives -1, while an empty one is a valid list without words and gives 0. The
    // failed call does not keep a later one from working.
    EXPECT_EQ(badwordsInit(), -1);
    mDir.write("data/badwords.txt", "");
    EXPECT_EQ(badwordsInit(), 0);

    writeMessages("english", "talk.msg", "{1}{}{darn}");
    ASSERT_TRUE(messageListLoad(&mList, "talk.msg"));
    settings.preferences.language_filter = true;
    // With the filter on but no words loaded, the call succeeds and the text stays as it is.
    EXPECT_TRUE(messageListFilterBadwords(&mList));
    EXPECT_STREQ(mList.entries[0].text, "darn");
    badwordsExit();
    // Exit may be repeated, and TearDown calls it once more.
    badwordsExit();
}

TEST_F(MessageTest, GenderWords)
{
    struct Case {
        const char *text;
        const char *male;
        const char *female;
    };

    // The first word of a pair is the male one. The pair opens at the nearest "<" before "^", so
    // in "<<a^b>" the outer bracket stays. A "^" without an opening bracket, or a pair that is not
    // closed, is left as written, and a stray "^" does not hide the pair after it.
    const Case cases[] = {
        { "<He^She> went home.", "He went home.", "She went home." },
        { "No group^here", "No group^here", "No group^here" },
        { "x <a^b> y <c^d>", "x a y c", "x b y d" },
        { "<<a^b>", "<a", "<b" },
        { "^<a^b>", "^a", "^b" },
        { "<a^b", "<a^b", "<a^b" },
    };

    std::string file;
    // The index serves as message number too. As the list is sorted by number, entry i is then the
    // text of case i, which the checks below rely on.
    for (size_t index = 0; index < std::size(cases); index++) {
        file += "{" + std::to_string(index) + "}{}{" + cases[index].text + "}\n";
    }
    writeMessages("english", "gender.msg", file);

    // Only 1 chooses the female word; 0 and the out-of-range 2 both take the male one.
    for (int gender : { 0, 1, 2 }) {
        SCOPED_TRACE(gender);
        configSetBool(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "DialogGenderWords", false);
        // Loaded anew for each gender because the filter rewrites the texts in place, and a pair
        // already resolved cannot be chosen again.
        MessageList list;
        messageListInit(&list);
        ASSERT_TRUE(messageListLoad(&list, "gender.msg"));
        messageListFilterGenderWords(&list, gender);
        EXPECT_STREQ(list.entries[0].text, cases[0].text);  // the setting is off

        configSetBool(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "DialogGenderWords", true);
        messageListFilterGenderWords(&list, gender);
        for (size_t index = 0; index < std::size(cases); index++) {
            SCOPED_TRACE(cases[index].text);
            EXPECT_STREQ(
                list.entries[index].text, gender == 1 ? cases[index].female : cases[index].male);
        }
        messageListFree(&list);
    }
}

TEST_F(MessageTest, LanguageThatLeavesTheTextFolderFallsBackToEnglish)
{
    writeMessages("english", "game/misc.msg", "{1}{}{english}");
    // Real files outside the text folder, or deeper inside it, so that a language taken literally
    // would show up as a wrong text and not just as a failed load.
    mDir.write("secret/game/misc.msg", "{1}{}{secret}");
    mDir.write("text/english/sub/game/misc.msg", "{1}{}{inside}");

    std::string absolute = mDir.file("secret");
    // Unlike a bad file name, a bad language does not make the load fail: the English folder is
    // used and a log line says so. The last entry starts inside the text folder and leaves it
    // further on, so looking at the start alone is not enough.
    const char *refused[] = { "..\\..\\secret", "../../secret", "..", absolute.c_str(), "\\secret",
        "c:\\secret", "english\\..\\..\\secret" };
    for (const char *language : refused) {
        SCOPED_TRACE(language);
        settings.system.language = language;
        DebugCapture capture;
        MessageList list;
        messageListInit(&list);
        ASSERT_TRUE(messageListLoad(&list, "game\\misc.msg"));
        MessageListItem item;
        EXPECT_STREQ(getmsg(&list, &item, 1), "english");
        EXPECT_TRUE(capture.contains("language leaves the text folder")) << capture.text();
        messageListFree(&list);

        char path[64];
        // The path function applies the same rule itself, so a caller that builds its own path
        // also ends up in the English folder.
        EXPECT_TRUE(_message_make_path(path, sizeof(path), "game\\misc.msg"));
        EXPECT_STREQ(path, "text\\english\\game\\misc.msg");
    }

    // A folder inside the text folder is a language like any other.
    settings.system.language = "english\\sub";
    DebugCapture capture;
    ASSERT_TRUE(messageListLoad(&mList, "game\\misc.msg"));
    MessageListItem item;
    EXPECT_STREQ(getmsg(&mList, &item, 1), "inside");
    EXPECT_TRUE(capture.text().empty()) << capture.text();
}

TEST_F(MessageTest, FormatChecksConversionsAgainstArguments)
{
    using Arg = MessageFormatArg;

    // A null expected text means that only the length is checked. formatted is the result the call
    // should return.
    struct Case {
        const char *text;
        std::vector<Arg> args;
        const char *expected;
        bool formatted;
    };

    // The whole text is checked before it is used: one wrong conversion, a missing argument or one
    // too many, and the text is copied unformatted. Flags, width and precision are allowed up to a
    // width of 1023. Length modifiers, "*", positions, %n and %p are refused even when the
    // arguments would fit. A null string prints as nothing.
    const std::vector<Case> cases = {
        { "no conversions", {}, "no conversions", true },
        { "%s hits for %d.", { Arg("Rat"), Arg(5) }, "Rat hits for 5.", true },
        { "100%% sure, %d%%", { Arg(7) }, "100% sure, 7%", true },
        { "[%-5d|%05d|%+d|% d|%x|%X|%o|%c]",
            { Arg(42), Arg(42), Arg(42), Arg(42), Arg(255), Arg(255), Arg(8), Arg('z') },
            "[42   |00042|+42| 42|ff|FF|10|z]", true },
        { "%u", { Arg(4000000000u) }, "4000000000", true },
        { "%.2f %e %g %5.1f", { Arg(1.5), Arg(2.0), Arg(0.25), Arg(3.14159) },
            "1.50 2.000000e+00 0.25   3.1", true },
        { "[%10s][%-4s][%.2s]", { Arg("abc"), Arg("ab"), Arg("xyz") }, "[       abc][ab  ][xy]",
            true },
        { "name: %s", { Arg(nullptr) }, "name: ", true },
        { "%1023d", { Arg(1) }, nullptr, true },
        // Otherwise the text comes out as it is.
        { "%s and %s", { Arg("one") }, "%s and %s", false },
        { "%d", {}, "%d", false },
        { "just text", { Arg(1) }, "just text", false },
        { "%d", { Arg("text") }, "%d", false },
        { "%s", { Arg(3) }, "%s", false },
        { "%f", { Arg(3) }, "%f", false },
        { "%d", { Arg(3.5) }, "%d", false },
        { "%*d", { Arg(5), Arg(1) }, "%*d", false },
        { "%.*f", { Arg(2), Arg(1.0) }, "%.*f", false },
        { "%ld", { Arg(1) }, "%ld", false },
        { "%lld", { Arg(1) }, "%lld", false },
        { "%hd", { Arg(1) }, "%hd", false },
        { "%n", { Arg(1) }, "%n", false },
        { "%p", { Arg("x") }, "%p", false },
        { "%1$d", { Arg(1) }, "%1$d", false },
        { "trailing %", {}, "trailing %", false },
        { "%5%", {}, "%5%", false },
        { "%1024d", { Arg(1) }, "%1024d", false },
        { "%.00001d", { Arg(1) }, "%.00001d", false },
        { "%------d", { Arg(1) }, "%------d", false },
        { "%99999999999d", { Arg(1) }, "%99999999999d", false },
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Larger than the 1023 characters the widest case produces, so cutting to the buffer plays
        // no part here.
        char buffer[2048];
        DebugCapture capture;
        EXPECT_EQ(
            messageFormatArgs(buffer, sizeof(buffer), c.text, c.args.data(), (int)c.args.size()),
            c.formatted);
        if (c.expected != nullptr) {
            EXPECT_STREQ(buffer, c.expected);
        } else {
            EXPECT_EQ(strlen(buffer), 1023u);
        }
        // The warning has to appear exactly when the text was refused, so a successful call must
        // not log it.
        EXPECT_EQ(capture.contains("message text does not match"), !c.formatted) << capture.text();
    }
}

TEST_F(MessageTest, FormatTakesKindsFromTheArgumentTypes)
{
    char buffer[64];
    char name[] = "Vera";
    const char *title = "Dr.";
    short small = -3;
    float ratio = 0.5f;
    // The caller passes plain values and each kind comes from the C++ type: an array and a pointer
    // become strings, the short an integer, the float a floating-point number.
    EXPECT_TRUE(messageFormat(
        buffer, sizeof(buffer), "%s %s %d %.1f %c %u", title, name, small, ratio, 'q', 7u));
    EXPECT_STREQ(buffer, "Dr. Vera -3 0.5 q 7");

    EXPECT_TRUE(messageFormat(buffer, sizeof(buffer), "plain"));
    EXPECT_STREQ(buffer, "plain");
    // The integer does not fit %s, so the number is not taken for a string pointer; the text
    // itself is copied and the result is false.
    EXPECT_FALSE(messageFormat(buffer, sizeof(buffer), "%s overloaded", 8001));
    EXPECT_STREQ(buffer, "%s overloaded");

    // The output is cut to the buffer, literal or formatted, and always terminated.
    char small4[4];
    // Four bytes hold three characters and the terminator, so 12345 is cut to "123". The result is
    // still true: it says that the arguments matched, not that the output fitted.
    EXPECT_TRUE(messageFormat(small4, sizeof(small4), "%d%s", 12345, "xyz"));
    EXPECT_STREQ(small4, "123");
    EXPECT_TRUE(messageFormat(small4, sizeof(small4), "ab%s", "cdef"));
    EXPECT_STREQ(small4, "abc");
    EXPECT_TRUE(messageFormat(small4, sizeof(small4), "abcdef%d", 1));
    EXPECT_STREQ(small4, "abc");
    // A refused text is cut to the buffer in the same way, which here leaves "%d%".
    EXPECT_FALSE(messageFormat(small4, sizeof(small4), "%d%d", 1));
    EXPECT_STREQ(small4, "%d%");
    EXPECT_FALSE(messageFormat(small4, 0, "x"));
    EXPECT_FALSE(messageFormat(nullptr, 4, "x"));
    // With a usable buffer and no text the call fails but still empties the buffer, so the "%d%"
    // from before does not stay behind.
    EXPECT_FALSE(messageFormat(small4, sizeof(small4), nullptr));
    EXPECT_STREQ(small4, "");
}

}  // namespace
