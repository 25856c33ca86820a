#include "wildcard.h"

#include <gtest/gtest.h>

namespace {

struct MatchCase {
    const char *pattern;
    const char *name;
    bool matches;
};

const MatchCase kCases[] = {
    { "", "", true },
    { "*", "", false },  // an empty name matches only an empty pattern
    { "abc", "abc", true },
    { "abc", "ABC", false },  // case counts
    { "abc", "abcd", false },
    { "a?c", "abc", true },
    { "a?c", "ac", false },
    { "*.txt", "notes.txt", true },
    { "*.txt", "NOTES.TXT", false },
    { "*.txt", "dir/a.b/notes.txt", true },  // '*' runs over '/' and '.'
    { "*.txt", "notes.txt.bak", false },
    { "a*b*c", "axxbyyc", true },
    { "a*b*c", "axxbyy", false },
    { "\x1A.txt", "notes.txt", true },
    { "\x1A.txt", "a.b.txt", false },  // the dotless run cannot swallow a '.'
    { "\\*x", "*x", true },
    { "\\*x", "ax", false },
    { "[a-c]?", "b1", true },
    { "[a-c]?", "d1", false },
    { "[!a-c]?", "b1", false },
    { "[!a-c]?", "d1", true },
    { "[xyz]", "y", true },
    { "[\\]]", "]", true },
    { "[a\\-z]", "-", true },
    { "[a\\-z]", "m", false },
    { "!*.txt", "notes.txt", false },
    { "!*.txt", "notes.dat", true },
    { "a!b", "ac", true },
    { "a!b", "ab", false },
    // Invalid patterns match nothing.
    { "abc\\", "abc\\", false },
    { "[abc", "a", false },
    { "[a-]", "a", false },
    { "x!", "x", false },
};

TEST(WildcardTest, PatternTable)
{
    for (const MatchCase &c : kCases) {
        EXPECT_EQ(fpattern_match(c.pattern, c.name), c.matches)
            << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
    }
}

TEST(WildcardTest, NullArgumentsNeverMatch)
{
    EXPECT_FALSE(fpattern_match(nullptr, "a"));
    EXPECT_FALSE(fpattern_match("a", nullptr));
    EXPECT_FALSE(fpattern_isvalid(nullptr));
}

}  // namespace
