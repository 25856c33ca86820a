#include <stdio.h>

#include "game_memory.h"

int main(int argc, char **argv)
{
    (void)argc;
    (void)argv;

    if (gameMemoryInit() != 0) {
        return 1;
    }

    printf("ashvale2: core services started; there is no game shell yet, exiting.\n");
    return 0;
}
