/*
 * Checks fpattern_match in three ways: against a fixed table of answers, against a slow recursive
 * matcher on seeded random pairs, and on long run-heavy patterns that such recursion could not
 * finish in reasonable time. The recursive matcher asks fpattern_isvalid first and then walks the
 * pattern without bounds checks. It therefore shares its idea of validity with the code under
 * test, and the table has to pin down which patterns are invalid.
 */
#include "wildcard.h"

#include <random>
#include <stdio.h>
#include <string.h>
#include <string>

#include <gtest/gtest.h>

namespace {

struct MatchCase {
    const char *pattern;
    const char *name;
    bool matches;
};

// In a string such as "\x1A.txt" the hex escape ends at the '.', which is not a hex digit. A
// letter from a to f right after \x1A would be read as part of the escape.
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

// The backtracking matcher that fpattern_match replaced, kept as the reference for its answers.
namespace reference {

// Takes one set member, moving the caller's pointer past it and past a leading backslash. The
// result is signed, so bytes above 0x7F order below zero: 0xE9 becomes -23.
signed char setItemChar(const char **p)
{
    if (**p == '\\') {
        (*p)++;
    }
    return (signed char)*(*p)++;
}

// Expects p just after the '[' and relies on a validated pattern, since only a ']' stops the loop.
// On return, *end is just past that bracket.
bool setContains(const char *p, char ch, const char **end)
{
    bool negated = false;
    if (*p == '!') {
        negated = true;
        p++;
    }
    bool found = false;
    signed char value = (signed char)ch;
    // An escaped ']' does not end the set, because setItemChar consumes it together with its
    // backslash.
    while (*p != ']') {
        signed char low = setItemChar(&p);
        signed char high = low;
        if (*p == '-' && p[1] != ']') {
            p++;
            high = setItemChar(&p);
        }
        // A range whose low end lies above its high end holds no value, so "z-a" adds nothing to
        // the set.
        if (value >= low && value <= high) {
            found = true;
        }
    }
    *end = p + 1;
    return found != negated;
}

// True only if the rest of the pattern uses up the whole rest of the name. One-character elements
// advance in the loop; runs and '!' recurse.
bool matchHere(const char *pattern, const char *name)
{
    for (;;) {
        switch (*pattern) {
            case '\0':
                return *name == '\0';
            case '?':
                if (*name == '\0') {
                    return false;
                }
                pattern++;
                name++;
                break;
            case '*':
            case '\x1A': {
                // The run is the longest stretch the wildcard may take: the whole rest for '*', or
                // up to the next '.' for \x1A.
                size_t run = *pattern == '*' ? strlen(name) : strcspn(name, ".");
                pattern++;
                // Tries the longest run first, down to an empty one. The test happens before the
                // decrement, so the unsigned counter reaches 0 without wrapping: a run of 2 tries
                // 2, 1, 0.
                for (size_t length = run + 1; length-- > 0;) {
                    if (matchHere(pattern, name + length)) {
                        return true;
                    }
                }
                return false;
            }
            case '\\':
                if (*name == '\0' || pattern[1] != *name) {
                    return false;
                }
                pattern += 2;
                name++;
                break;
            case '!':
                if (pattern[1] == '\0') {
                    return false;
                }
                // The '!' negates everything after it, not just the next character. For "a!b" and
                // "abc", the rest "b" fails to match "bc", so the answer is true.
                return !matchHere(pattern + 1, name);
            case '[': {
                // A negated set would otherwise accept the terminator and step past the end of the
                // name.
                if (*name == '\0') {
                    return false;
                }
                const char *end;
                if (!setContains(pattern + 1, *name, &end)) {
                    return false;
                }
                pattern = end;
                name++;
                break;
            }
            default:
                // No separate end test is needed, as a literal never equals the terminator.
                if (*pattern != *name) {
                    return false;
                }
                pattern++;
                name++;
                break;
        }
    }
}

bool match(const char *pattern, const char *name)
{
    if (pattern == nullptr || name == nullptr || !fpattern_isvalid(pattern)) {
        return false;
    }
    // Must come before the walk: matchHere would let "*" or "!a" match an empty name.
    if (*name == '\0') {
        return *pattern == '\0';
    }
    return matchHere(pattern, name);
}

}  // namespace reference

std::string printable(const std::string &text)
{
    std::string out;
    // Iterating as unsigned char keeps 0xE9 from being sign-extended, so it prints as \xE9 in four
    // characters.
    for (unsigned char ch : text) {
        if (ch >= 0x20 && ch < 0x7F) {
            out += (char)ch;
        } else {
            char hex[8];
            snprintf(hex, sizeof(hex), "\\x%02X", ch);
            out += hex;
        }
    }
    return out;
}

TEST(WildcardTest, AgreesWithBacktrackingOnRandomPatterns)
{
    // Short enough for the reference to answer quickly; the pattern alphabet is mostly the
    // special characters, the names share its letters (a byte above 0x7F tests signed ranges).
    const std::string patternAlphabet = "ab.*?!![]]-\\\x1A\x1A/\xE9";
    const std::string nameAlphabet = "ab.-!]/*\xE9";
    // The fixed seed makes every run draw the same pairs, so a reported mismatch can be repeated.
    std::mt19937 random(25);
    int matched = 0;
    int valid = 0;
    const int kPairs = 200000;
    for (int pair = 0; pair < kPairs; pair++) {
        std::string pattern;
        std::string name;
        for (int length = (int)(random() % 11); length > 0; length--) {
            pattern += patternAlphabet[random() % patternAlphabet.size()];
        }
        for (int length = (int)(random() % 9); length > 0; length--) {
            name += nameAlphabet[random() % nameAlphabet.size()];
        }
        bool expected = reference::match(pattern.c_str(), name.c_str());
        ASSERT_EQ(fpattern_match(pattern.c_str(), name.c_str()), expected)
            << "pattern \"" << printable(pattern) << "\" name \"" << printable(name) << "\"";
        matched += expected ? 1 : 0;
        valid += fpattern_isvalid(pattern.c_str()) ? 1 : 0;
    }
    // The draw must exercise both answers over many valid patterns.
    EXPECT_GT(valid, kPairs / 4);
    // More than 4000 of the 200000 pairs must match, or agreement would mostly show that both
    // matchers say no.
    EXPECT_GT(matched, kPairs / 50);
}

TEST(WildcardTest, HostilePatternsAnswerAtOnce)
{
    // Backtracking tries every way of splitting the name among the runs: C(60, 20) ways here.
    std::string stars;
    for (int index = 0; index < 20; index++) {
        stars += "*a";
    }
    std::string longName(60, 'a');
    std::string pathName(300, 'a');  // longer than a path buffer
    pathName += ".int";

    // Nothing here measures time; a matcher that tries every split simply fails to finish. The "!"
    // case is true because the rest of its pattern fails, which forces the full search.
    const struct {
        std::string pattern;
        std::string name;
        bool matches;
    } cases[] = {
        { stars + "b", longName, false },
        { stars, longName, true },
        { stars + "*b", longName + "b", true },
        { std::string(40, '\x1A') + "b", longName + ".b", false },
        { "!" + stars + "b", longName, true },
        { stars + "b", pathName, false },
        { stars + "*.int", pathName, true },
        { std::string(500, '*'), pathName, true },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(printable(c.pattern));
        EXPECT_EQ(fpattern_match(c.pattern.c_str(), c.name.c_str()), c.matches);
    }
}

TEST(WildcardTest, NullArgumentsNeverMatch)
{
    EXPECT_FALSE(fpattern_match(nullptr, "a"));
    EXPECT_FALSE(fpattern_match("a", nullptr));
    EXPECT_FALSE(fpattern_isvalid(nullptr));
}

}  // namespace
