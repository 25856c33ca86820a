#include "wildcard.h"

#include <string.h>

static constexpr char FPAT_QUOTE = '\\';
static constexpr char FPAT_NOT = '!';
static constexpr char FPAT_ANY = '?';
static constexpr char FPAT_CLOS = '*';
static constexpr char FPAT_CLOSP = '\x1A';  // a run of characters without '.'
static constexpr char FPAT_SET_L = '[';
static constexpr char FPAT_SET_R = ']';
static constexpr char FPAT_SET_THRU = '-';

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
    signed char value = (signed char)ch;
    while (*p != FPAT_SET_R) {
        signed char low = setItemChar(&p);
        signed char high = low;
        if (*p == FPAT_SET_THRU && p[1] != FPAT_SET_R) {
            p++;
            high = setItemChar(&p);
        }
        if (value >= low && value <= high) {
            found = true;
        }
    }
    *end = p + 1;
    return found != negated;
}

static bool matchHere(const char *pattern, const char *name)
{
    for (;;) {
        switch (*pattern) {
            case '\0':
                return *name == '\0';
            case FPAT_ANY:
                if (*name == '\0') {
                    return false;
                }
                pattern++;
                name++;
                break;
            case FPAT_CLOS:
            case FPAT_CLOSP: {
                size_t run = *pattern == FPAT_CLOS ? strlen(name) : strcspn(name, ".");
                pattern++;
                for (size_t length = run + 1; length-- > 0;) {
                    if (matchHere(pattern, name + length)) {
                        return true;
                    }
                }
                return false;
            }
            case FPAT_QUOTE:
                if (*name == '\0' || pattern[1] != *name) {
                    return false;
                }
                pattern += 2;
                name++;
                break;
            case FPAT_NOT:
                if (pattern[1] == '\0') {
                    return false;
                }
                return !matchHere(pattern + 1, name);
            case FPAT_SET_L: {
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
                if (*pattern != *name) {
                    return false;
                }
                pattern++;
                name++;
                break;
        }
    }
}

bool fpattern_match(const char *pattern, const char *name)
{
    if (pattern == nullptr || name == nullptr || !fpattern_isvalid(pattern)) {
        return false;
    }
    if (*name == '\0') {
        return *pattern == '\0';
    }
    return matchHere(pattern, name);
}
