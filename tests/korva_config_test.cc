/*
 * Checks the engine configuration and the ini reads offered to scripts against real files in a
 * temporary folder, which is also the working folder. The first test follows settings through
 * their layers: built-in defaults, then the file, then the command line. The other two pass
 * "file|section|key" strings to the read functions and check the returned flag together with the
 * caller's buffer. The configuration and the ini base path outlive a test, so the fixture's
 * teardown clears both.
 */
#include "korva_config.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "debug_capture.h"
#include "temp_dir.h"

namespace {

class KorvaConfigTest : public testing::Test {
protected:
    // GoogleTest calls this after a failed assertion too, so a test that stops halfway leaves no
    // state to the next one. The result of the exit is ignored, because it is false whenever no
    // configuration is loaded.
    void TearDown() override
    {
        korvaConfigExit();
        korva_ini_set_base_path(nullptr);
    }

    // Maps a failed lookup to "<absent>", so an expected "" passes only if the key exists with an
    // empty value.
    std::string get(const char *section, const char *key)
    {
        char *value = nullptr;
        if (!configGetString(&gKorvaConfig, section, key, &value)) {
            return "<absent>";
        }
        return value;
    }

    // The program name has no folder part, so the configuration file is looked up in the working
    // folder, and no further argument overrides it.
    bool init()
    {
        char program[] = "game";
        char *argv[] = { program };
        return korvaConfigInit(1, argv);
    }

    // The order of these two members matters: mChdir is initialised from mDir.path(), and it is
    // destroyed before the folder object it depends on.
    TempDir mDir;
    ScopedChdir mChdir { mDir.path() };
};

// The built-in defaults of section Misc, in table order.
const std::vector<std::pair<const char *, const char *>> kMiscDefaults = {
    { "MaleDefaultModel", "" },
    { "FemaleDefaultModel", "" },
    { "MaleStartModel", "" },
    { "FemaleStartModel", "" },
    { "StartYear", "2241" },
    { "StartMonth", "6" },
    { "StartDay", "24" },
    { "MainMenuBigFontColour", "0" },
    { "MainMenuCreditsOffsetX", "0" },
    { "MainMenuCreditsOffsetY", "0" },
    { "MainMenuFontColour", "0" },
    { "MainMenuOffsetX", "0" },
    { "MainMenuOffsetY", "0" },
    { "SkipOpeningMovies", "0" },
    { "StartingMap", "" },
    { "DisplayKarmaChanges", "0" },
    { "OverrideCriticalTable", "2" },
    { "OverrideCriticalFile", "" },
    { "RemoveCriticalTimelimits", "0" },
    { "BooksFile", "" },
    { "ElevatorsFile", "" },
    { "ConsoleOutputPath", "" },
    { "PremadePaths", "" },
    { "PremadeFIDs", "" },
    { "ComputeSprayMod", "0" },
    { "ComputeSpray_CenterMult", "1" },
    { "ComputeSpray_CenterDiv", "3" },
    { "ComputeSpray_TargetMult", "1" },
    { "ComputeSpray_TargetDiv", "2" },
    { "ExtraGameMsgFileList", "" },
    { KORVA_CONFIG_MOVIE_TIMER_1_KEY, "90" },
    { KORVA_CONFIG_MOVIE_TIMER_2_KEY, "180" },
    { KORVA_CONFIG_MOVIE_TIMER_3_KEY, "270" },
    { KORVA_CONFIG_MOVIE_TIMER_4_KEY, "360" },
    { "AutoQuickSave", "0" },
};

TEST_F(KorvaConfigTest, DefaultsThenTheFileThenTheCommandLine)
{
    // StartYear replaces a default and ExtraKey has none, so the file shows both ways a key can
    // arrive.
    mDir.write(KORVA_CONFIG_FILE_NAME, "[Misc]\nStartYear=2300\nExtraKey=kept\n");
    ASSERT_TRUE(init());

    for (const auto &[key, value] : kMiscDefaults) {
        SCOPED_TRACE(key);
        EXPECT_EQ(get("Misc", key), std::string(key) == "StartYear" ? "2300" : value);
    }
    // Goes to the section itself, because get() cannot reveal surplus keys. The table has 35
    // defaults, and ExtraKey makes 36; StartYear must replace its entry, not add a second one.
    ConfigSection *misc =
        (ConfigSection *)gKorvaConfig.entries[dictionaryGetIndexByKey(&gKorvaConfig, "Misc")].value;
    EXPECT_EQ(misc->entriesLength, (int)kMiscDefaults.size() + 1);
    EXPECT_EQ(get("Misc", "ExtraKey"), "kept");
    EXPECT_EQ(get("Scripts", "IniConfigFolder"), "");
    EXPECT_EQ(get("Scripts", "GlobalScriptPaths"), "");
    // Misc and Scripts are the only two sections, so reading the file has added none.
    EXPECT_EQ(gKorvaConfig.entriesLength, 2);

    EXPECT_FALSE(init()) << "a second init changes nothing";
    EXPECT_EQ(get("Misc", "StartYear"), "2300");

    // The refused second init left the configuration loaded, so one exit succeeds and the next
    // finds nothing to release. Without this exit the init below would be refused as well.
    EXPECT_TRUE(korvaConfigExit());
    EXPECT_FALSE(korvaConfigExit());

    // The folder part of the program name selects the file, so "bin\game.exe" leads to the copy in
    // bin, with the backslash taken as a separator. StartYear therefore falls back to 2241,
    // StartMonth comes from bin, and StartDay from the argument.
    std::string program = "bin\\game.exe";
    std::string override = "[Misc]StartDay=3";
    char *argv[] = { program.data(), override.data() };
    mDir.write("bin/" KORVA_CONFIG_FILE_NAME, "[Misc]\nStartMonth=1\n");
    ASSERT_TRUE(korvaConfigInit(2, argv));
    EXPECT_EQ(get("Misc", "StartYear"), "2241") << "the working folder's file is not read";
    EXPECT_EQ(get("Misc", "StartMonth"), "1");
    EXPECT_EQ(get("Misc", "StartDay"), "3");
}

TEST_F(KorvaConfigTest, ScriptIniReads)
{
    // Files that exist in both folders hold different values, so the value read tells which copy
    // was used. The base folder wins for b.ini, while ddraw.ini is taken from the working folder.
    mDir.write("work/inis/a.ini", "[Sec]\nkey=from base\nnum=123\nlong=abcdefghij\n");
    mDir.write("work/b.ini", "[Sec]\nkey=from working folder\n");
    mDir.write("work/inis/b.ini", "[Other]\nkey=wrong section\n");
    mDir.write("work/ddraw.ini", "[Misc]\nStartYear=1999\n");
    mDir.write("work/inis/ddraw.ini", "[Misc]\nStartYear=2000\n");
    mDir.write("work/inis/sub/c.ini", "[S]\nk=nested\n");
    // 59 characters plus ".ini" make 63, the longest file name accepted; the extra "x" below makes
    // 64, which is refused.
    const std::string longName(59, 'n');
    mDir.write("work/" + longName + ".ini", "[S]\nk=63\n");
    mDir.write("work/" + longName + "x.ini", "[S]\nk=64\n");
    // Section names have a limit of their own: 32 characters are accepted, and the added "t" makes
    // 33, which is refused.
    const std::string section32(32, 's');
    mDir.write("work/s.ini", "[" + section32 + "]\nk=32\n[" + section32 + "t]\nk=33\n");
    ScopedChdir chdir(mDir.file("work"));
    korva_ini_set_base_path("inis/");

    struct Case {
        std::string spec;
        bool ok;
        std::string value;
    };

    // False means that the request itself is malformed or too long. A well-formed request for a
    // missing file, section or key succeeds with an empty string. "a.ini|Sec|" has both separators
    // and so passes with an empty key, while "a.ini|Sec" fails.
    const Case cases[] = {
        { "a.ini|Sec|key", true, "from base" },
        { "A.INI|sec|KEY", true, "from base" },
        { "b.ini|Sec|key", true, "" },  // the base folder's copy is read, and lacks the key
        { "ddraw.ini|Misc|StartYear", true, "1999" },
        { "sub\\c.ini|S|k", true, "nested" },
        { "missing.ini|Sec|key", true, "" },
        { "a.ini|Sec|missing", true, "" },
        { "a.ini|Sec|", true, "" },
        { longName + ".ini|S|k", true, "63" },
        { longName + "x.ini|S|k", false, "" },
        { "s.ini|" + section32 + "|k", true, "32" },
        { "s.ini|" + section32 + "t|k", false, "" },
        { "a.ini", false, "" },
        { "a.ini|Sec", false, "" },
        { "", false, "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.spec);
        // The old text proves that the call overwrites the buffer even when it refuses the
        // request.
        char buffer[64] = "stale";
        EXPECT_EQ(korva_ini_get_string(c.spec.c_str(), buffer, sizeof(buffer)), c.ok);
        EXPECT_EQ(std::string(buffer), c.value);
    }

    // A file missing from the base folder is found in the working folder.
    korva_ini_set_base_path("nowhere");
    char buffer[64];
    EXPECT_TRUE(korva_ini_get_string("b.ini|Sec|key", buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "from working folder");

    // Limits of the caller's buffer and the integer form.
    korva_ini_set_base_path("inis");
    // Five bytes hold "abcd" and the terminator. Cutting a value short still counts as success,
    // but a size of 0 leaves no room for the terminator and fails.
    char small[5];
    EXPECT_TRUE(korva_ini_get_string("a.ini|Sec|long", small, sizeof(small)));
    EXPECT_STREQ(small, "abcd");
    EXPECT_FALSE(korva_ini_get_string("a.ini|Sec|long", small, 0));

    // The -1 shows whether the call wrote anything. A missing key succeeds and stores 0, whereas a
    // malformed request fails and leaves the number alone, which is why it is set to -1 again
    // before the last call.
    int number = -1;
    EXPECT_TRUE(korva_ini_get_int("a.ini|Sec|num", &number));
    EXPECT_EQ(number, 123);
    EXPECT_TRUE(korva_ini_get_int("a.ini|Sec|missing", &number));
    EXPECT_EQ(number, 0);
    number = -1;
    EXPECT_FALSE(korva_ini_get_int("a.ini", &number));
    EXPECT_EQ(number, -1);
}

TEST_F(KorvaConfigTest, ScriptIniStaysInsideTheIniFolder)
{
    // Files that a request escaping the folder would reach.
    mDir.write("secret.ini", "[S]\nk=outside\n");
    mDir.write("work/inis/x.ini", "[S]\nk=inside\n");
    ScopedChdir chdir(mDir.file("work"));
    korva_ini_set_base_path("inis");

    const std::string absolute = mDir.file("secret.ini");
    // The names cover both separators, parent components at the start and further in, rooted
    // paths, and a drive letter with and without a slash. From work, "inis\..\..\secret.ini"
    // climbs to the folder that really holds secret.ini, so a read would find "outside".
    const std::string refused[] = {
        "..\\secret.ini",
        "../secret.ini",
        "inis\\..\\..\\secret.ini",
        "x/../../secret.ini",
        "..",
        absolute,
        "\\secret.ini",
        "C:\\secret.ini",
        "c:secret.ini",
    };
    for (const std::string &name : refused) {
        SCOPED_TRACE(name);
        // A new capture for each name keeps an earlier message from satisfying the check below.
        DebugCapture capture;
        char buffer[32] = "stale";
        EXPECT_FALSE(korva_ini_get_string((name + "|S|k").c_str(), buffer, sizeof(buffer)));
        EXPECT_STREQ(buffer, "");
        EXPECT_TRUE(capture.contains("refused")) << capture.text();
    }

    // Dots that are not a parent component are plain names.
    mDir.write("work/inis/..x.ini", "[S]\nk=dots\n");
    char buffer[32];
    // Only a whole component equal to ".." is refused; a test for a leading ".." would wrongly
    // reject this name.
    EXPECT_TRUE(korva_ini_get_string("..x.ini|S|k", buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "dots");
    EXPECT_TRUE(korva_ini_get_string(".\\x.ini|S|k", buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "inside");
}

}  // namespace
