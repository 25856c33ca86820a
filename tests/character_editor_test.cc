#include "character_editor.h"

#include <gtest/gtest.h>

namespace {

TEST(CharacterEditorTest, ResetMakesANewCharacter)
{
    gCharacterEditorRemainingCharacterPoints = 0;
    gCharacterEditorLastLevel = 7;
    characterEditorReset();
    EXPECT_EQ(gCharacterEditorRemainingCharacterPoints, 5);
    EXPECT_EQ(gCharacterEditorLastLevel, 1);
}

TEST(CharacterEditorTest, StrmfeReplacesTheExtension)
{
    struct Case {
        const char *name;
        const char *ext;
        const char *expected;
    };

    const Case cases[] = {
        { "ARROYO.MAP", "SAV", "ARROYO.SAV" },
        { "ARROYO", "SAV", "ARROYO.SAV" },
        { "a.b.c", "x", "a.x" },  // from the first '.'
        { ".hidden", "x", ".x" },
        { "", "x", ".x" },
        { "name.", "", "name." },
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[32];
        EXPECT_EQ(_strmfe(buffer, c.name, c.ext), buffer);
        EXPECT_STREQ(buffer, c.expected);
    }

    // In place, as the saving code uses it.
    char path[32] = "MAPS.MAP";
    EXPECT_STREQ(_strmfe(path, path, "GAM"), "MAPS.GAM");
}

}  // namespace
