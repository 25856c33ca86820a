#include "character_editor.h"

#include <string.h>

static constexpr int CHARACTER_EDITOR_NEW_CHARACTER_POINTS = 5;

int gCharacterEditorRemainingCharacterPoints = CHARACTER_EDITOR_NEW_CHARACTER_POINTS;
int gCharacterEditorLastLevel = 1;

void characterEditorReset()
{
    gCharacterEditorRemainingCharacterPoints = CHARACTER_EDITOR_NEW_CHARACTER_POINTS;
    gCharacterEditorLastLevel = 1;
}

void characterEditorInit()
{
    characterEditorReset();
}

int characterEditorShow(bool)
{
    return 1;
}

char *_strmfe(char *dst, const char *name, const char *ext)
{
    size_t length = strcspn(name, ".");
    memmove(dst, name, length);
    dst[length] = '.';
    strcpy(dst + length + 1, ext);
    return dst;
}

int characterEditorSave(XFile *)
{
    return 0;
}

int characterEditorLoad(XFile *)
{
    return 0;
}
