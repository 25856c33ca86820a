#pragma once
// Wildcard patterns of file listings: ? * [set] [!set] \quote !negation, and 0x1A for a run
// without dots. Matching is case-sensitive.

bool fpattern_isvalid(const char *pattern);
bool fpattern_match(const char *pattern, const char *name);  // false for null or invalid input
