#include <stdlib.h>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Tests never open a real window or sound device unless asked to.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
