/*
 * Formats the version line, with the minor number zero-padded to two digits.
 */
#include "version.h"

#include <stdio.h>

void versionGetVersion(char *buffer, size_t size)
{
    if (buffer == nullptr || size == 0) {
        return;
    }
    snprintf(buffer, size, "ASHVALE II %d.%02d", VERSION_MAJOR, VERSION_MINOR);
}
