/*
 * Matches a name against a wildcard pattern by filling in rows of yes/no answers instead of
 * backtracking. fpattern_match has fpattern_isvalid check the pattern first, and the later steps
 * lean on that check: patternElements and setContains step over quoted characters and look for
 * closing brackets without testing for the end of the string. patternElements then cuts the
 * pattern into elements, and matchElements works through them from last to first. Nothing is kept
 * between calls.
 */
#include "wildcard.h"

#include <stdlib.h>
#include <string.h>

#include "compat.h"
#include "debug.h"

static constexpr char FPAT_QUOTE = '\\';
static constexpr char FPAT_NOT = '!';
static constexpr char FPAT_ANY = '?';
static constexpr char FPAT_CLOS = '*';
static constexpr char FPAT_CLOSP = '\x1A';  // a run of characters without '.'
static constexpr char FPAT_SET_L = '[';
static constexpr char FPAT_SET_R = ']';
static constexpr char FPAT_SET_THRU = '-';

// Checks that quotes, negations, sets and ranges are complete. The empty pattern passes, and so do
// the empty sets: "[]" matches no character and "[!]" matches any one.
bool fpattern_isvalid(const char *pattern)
{
    if (pattern == nullptr) {
        return false;
    }

    for (const char *p = pattern; *p != '\0'; p++) {
        switch (*p) {
            case FPAT_QUOTE:
            case FPAT_NOT:
                if (p[1] == '\0') {
                    return false;
                }
                // The quote steps over its character, whatever that is. What follows '!' is still
                // checked in its own right, so "!!" fails at the second '!'.
                if (*p == FPAT_QUOTE) {
                    p++;
                }
                break;
            case FPAT_SET_L:
                p++;
                if (*p == FPAT_NOT) {
                    p++;
                }
                while (*p != FPAT_SET_R) {
                    if (*p == '\0') {
                        return false;
                    }
                    if (*p == FPAT_QUOTE) {
                        p++;
                        if (*p == '\0') {
                            return false;
                        }
                    } else if (*p == FPAT_SET_THRU) {
                        // A range needs an upper end, so "[a-]" is refused. "[-a]" passes, and
                        // setContains then takes its '-' as an ordinary character.
                        if (p[1] == '\0' || p[1] == FPAT_SET_R) {
                            return false;
                        }
                    }
                    p++;
                }
                break;
            default:
                break;
        }
    }
    return true;
}

// Reads one set item character, quoted or not; advances p.
static signed char setItemChar(const char **p)
{
    // A quoted ']' or '-' is returned as a plain character, so it neither closes the set nor makes
    // a range.
    if (**p == FPAT_QUOTE) {
        (*p)++;
    }
    return (signed char)*(*p)++;
}

// Tests ch against the set opening at p (just past '['); *end receives the position past ']'.
static bool setContains(const char *p, char ch, const char **end)
{
    bool negated = false;
    if (*p == FPAT_NOT) {
        negated = true;
        p++;
    }

    bool found = false;
    // Both sides of the comparison are signed, so bytes from 0x80 up sort below the ASCII ones in
    // ranges.
    signed char value = (signed char)ch;
    while (*p != FPAT_SET_R) {
        signed char low = setItemChar(&p);
        signed char high = low;
        if (*p == FPAT_SET_THRU && p[1] != FPAT_SET_R) {
            p++;
            high = setItemChar(&p);
        }
        // A hit does not end the loop, because *end still has to be found. A backward range such
        // as "[z-a]" holds nothing.
        if (value >= low && value <= high) {
            found = true;
        }
    }
    *end = p + 1;
    return found != negated;
}

// The matcher's steps: each element of the pattern, in order, with where it starts.
enum PatternElementKind {
    PATTERN_ELEMENT_END,
    PATTERN_ELEMENT_ANY,
    PATTERN_ELEMENT_RUN,          // '*'
    PATTERN_ELEMENT_DOTLESS_RUN,  // 0x1A
    PATTERN_ELEMENT_QUOTE,
    // Negates the whole rest of the pattern, not just the next element.
    PATTERN_ELEMENT_NOT,
    PATTERN_ELEMENT_SET,
    PATTERN_ELEMENT_CHAR,
};

struct PatternElement {
    PatternElementKind kind;
    // Points into the caller's pattern, which must outlive the element.
    const char *start;
};

// Splits a valid pattern into its elements, the last one the end; the count.
static size_t patternElements(const char *pattern, PatternElement *elements)
{
    // The array needs the pattern's length plus one entries: an element takes at least one
    // character, and the end takes none. "a\*[0-9]" gives four: character, quote, set and end.
    size_t count = 0;
    const char *p = pattern;
    for (;;) {
        PatternElement *element = &(elements[count++]);
        element->start = p;
        switch (*p) {
            case '\0':
                element->kind = PATTERN_ELEMENT_END;
                return count;
            case FPAT_ANY:
                element->kind = PATTERN_ELEMENT_ANY;
                p++;
                break;
            case FPAT_CLOS:
                element->kind = PATTERN_ELEMENT_RUN;
                p++;
                break;
            case FPAT_CLOSP:
                element->kind = PATTERN_ELEMENT_DOTLESS_RUN;
                p++;
                break;
            case FPAT_QUOTE:
                element->kind = PATTERN_ELEMENT_QUOTE;
                p += 2;
                break;
            case FPAT_NOT:
                element->kind = PATTERN_ELEMENT_NOT;
                p++;
                break;
            case FPAT_SET_L:
                element->kind = PATTERN_ELEMENT_SET;
                // Called only to move p past the ']'; the answer for '\0' is ignored.
                setContains(p + 1, '\0', &p);
                break;
            default:
                element->kind = PATTERN_ELEMENT_CHAR;
                p++;
                break;
        }
    }
}

// Whether the pattern from each element on matches the name from each position on depends on
// those two places alone, so it is worked out once per pair, from the last element and the
// end of the name back: time in elements x name length, where backtracking took exponential
// time. `next` holds the answers for the following element, `here` those being made.
static bool matchElements(const PatternElement *elements, size_t count, const char *name,
    size_t nameLength, bool *next, bool *here)
{
    // The end element is handled first and does not read `next`, so the rows may arrive unfilled.
    // For "*.c" and "a.c" the true positions are 3 for the end, 2 for 'c', 1 for '.', then 1 and 0
    // for '*', so the name matches.
    for (size_t index = count; index-- > 0;) {
        const PatternElement *element = &(elements[index]);
        // Positions run downwards because the runs read here[pos + 1], which must already be made.
        for (size_t pos = nameLength + 1; pos-- > 0;) {
            // Guards each use of pos + 1, as a row has only nameLength + 1 entries.
            bool more = pos < nameLength;
            char ch = name[pos];
            bool match;
            switch (element->kind) {
                case PATTERN_ELEMENT_END:
                    match = !more;
                    break;
                case PATTERN_ELEMENT_ANY:
                    match = more && next[pos + 1];
                    break;
                case PATTERN_ELEMENT_RUN:
                    // Either the run stops and the next element takes over at pos, or it swallows
                    // this character and goes on.
                    match = next[pos] || (more && here[pos + 1]);
                    break;
                case PATTERN_ELEMENT_DOTLESS_RUN:
                    match = next[pos] || (more && ch != '.' && here[pos + 1]);
                    break;
                case PATTERN_ELEMENT_QUOTE:
                    match = more && element->start[1] == ch && next[pos + 1];
                    break;
                case PATTERN_ELEMENT_NOT:
                    // "a!b" matches "ac" and also "a", but not "ab".
                    match = !next[pos];
                    break;
                case PATTERN_ELEMENT_SET: {
                    const char *end;
                    match = more && setContains(element->start + 1, ch, &end) && next[pos + 1];
                    break;
                }
                default:
                    match = more && *element->start == ch && next[pos + 1];
                    break;
            }
            here[pos] = match;
        }
        bool *swap = next;
        next = here;
        here = swap;
    }
    return next[0];
}

bool fpattern_match(const char *pattern, const char *name)
{
    if (pattern == nullptr || name == nullptr || !fpattern_isvalid(pattern)) {
        return false;
    }
    // Without this case "*" and "!a" would match an empty name.
    if (*name == '\0') {
        return *pattern == '\0';
    }

    size_t patternLength = strlen(pattern);
    size_t nameLength = strlen(name);
    // Paths and listing patterns fit on the stack; longer input goes to the heap.
    PatternElement elementsOnStack[COMPAT_MAX_PATH + 1];
    bool rowsOnStack[2 * (COMPAT_MAX_PATH + 1)];
    PatternElement *elements = elementsOnStack;
    bool *rows = rowsOnStack;
    if (patternLength > COMPAT_MAX_PATH) {
        elements = (PatternElement *)malloc(sizeof(*elements) * (patternLength + 1));
    }
    if (nameLength > COMPAT_MAX_PATH) {
        rows = (bool *)malloc(sizeof(*rows) * 2 * (nameLength + 1));
    }

    bool matches = false;
    // When one allocation fails, the other is still freed below, and the caller gets false, just
    // as for a name that does not match.
    if (elements != nullptr && rows != nullptr) {
        size_t count = patternElements(pattern, elements);
        matches = matchElements(elements, count, name, nameLength, rows, rows + nameLength + 1);
    } else {
        debugPrint("\nError: fpattern_match: out of memory");
    }

    if (elements != elementsOnStack) {
        free(elements);
    }
    if (rows != rowsOnStack) {
        free(rows);
    }
    return matches;
}
