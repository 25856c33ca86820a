/*
 * Runs the screen where a premade character is taken or modified, or a new one is created.
 * premadeCharactersInit has to build the list first, since characterSelectorOpen refuses an empty
 * one. Showing a row loads its character file into the live player and draws the page from him, so
 * taking a character means no more than leaving with the right result. Keys and buttons arrive as
 * the same codes in characterSelectorHandleKey, whose answer of -1 keeps the loop running.
 * characterSelectorWindowFree undoes a full or partial opening.
 */
#include "character_selector.h"

#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "art.h"
#include "character_editor.h"
#include "color.h"
#include "compat.h"
#include "config.h"
#include "critter.h"
#include "db.h"
#include "debug.h"
#include "draw.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "game.h"
#include "game_sound.h"
#include "input.h"
#include "keyboard.h"
#include "korva_config.h"
#include "memory.h"
#include "message.h"
#include "object.h"
#include "palette.h"
#include "proto.h"
#include "screen_kit.h"
#include "settings.h"
#include "skill.h"
#include "stat.h"
#include "trait.h"
#include "video.h"
#include "window_manager.h"

static constexpr int SELECTOR_WIDTH = 640;
static constexpr int SELECTOR_HEIGHT = 480;
static constexpr int SELECTOR_INFO_X = 40;
static constexpr int SELECTOR_INFO_Y = 30;
// The information area is 560 wide, but the biography's lines may run to the window's edge: the
// block cleared before each redraw reaches it, so that no words of the previous one stay behind.
static constexpr int SELECTOR_INFO_WIDTH = SELECTOR_WIDTH - SELECTOR_INFO_X;
static constexpr int SELECTOR_INFO_HEIGHT = 300;
static constexpr int SELECTOR_BACKGROUND = 174;
static constexpr int SELECTOR_FONT = 101;
static constexpr int SELECTOR_TEXT_COLOR = 0x03E0;
// 438 plus the width of 202 is 640, so a biography line may fill the space up to the window's
// right edge.
static constexpr int SELECTOR_BIO_X = 438;
static constexpr int SELECTOR_BIO_WIDTH = 202;
static constexpr int SELECTOR_BIO_BOTTOM = 259;  // no biography line starts below this
static constexpr int SELECTOR_BIO_LINE = 256;    // 255 characters
static constexpr int MISC_MESSAGE_HIT_POINTS = 16;
static constexpr int MISC_MESSAGE_ARMOR_CLASS = 15;

enum {
    SELECTOR_PREVIOUS = 500,
    SELECTOR_NEXT = 501,
};

// The built-in rows, copied into the working list when the configuration yields no usable row.
const PremadeCharacterDescription gPremadeCharacterDescriptions[3] = {
    { "premade\\combat", 201, "combat" },
    { "premade\\stealth", 202, "stealth" },
    { "premade\\diplomat", 203, "diplomat" },
};

// The list the selector works on. gCurrentPremadeCharacter indexes it and gPremadeCharacterCount
// repeats its size, so the three must change together.
std::vector<PremadeCharacterDescription> gCustomPremadeCharacterDescriptions;
int gPremadeCharacterCount = 0;
int gCurrentPremadeCharacter = 0;
// -1 while the selector is closed; this blocks a second opening and makes a refresh do nothing.
int gCharacterSelectorWindow = -1;

// Points into the window and is dropped with it, while the background below is a separate
// allocation that this code frees itself.
static unsigned char *gCharacterSelectorWindowBuffer = nullptr;
static unsigned char *gCharacterSelectorBackground = nullptr;
// False after a row failed to load: the player holds what the failed load left.
static bool gCharacterSelectorPlayerLoaded = false;

// The buttons' art, locked by the kit in this order.
enum {
    // A button's pressed picture must directly follow its released one: the window is built with
    // up + 1 as the pressed art.
    SELECTOR_FRM_PREVIOUS_UP,
    SELECTOR_FRM_PREVIOUS_DOWN,
    SELECTOR_FRM_NEXT_UP,
    SELECTOR_FRM_NEXT_DOWN,
    SELECTOR_FRM_RED_UP,
    SELECTOR_FRM_RED_DOWN,
    SELECTOR_FRM_COUNT,
};

// Indexed by the SELECTOR_FRM values, so the order must match theirs.
static const int kSelectorFrmIds[SELECTOR_FRM_COUNT] = { 122, 123, 124, 125, 8, 9 };

struct SelectorButton {
    int x;
    int y;
    int width;
    int height;
    int up;  // SELECTOR_FRM_...
    int code;
    int flags;
    int sounds;
    Rect plate;  // the plate of the button and its label, all of which takes the click; or empty
};

// The codes are those characterSelectorHandleKey already handles for the keyboard, so a click and
// its key take the same path. The two paging buttons have an empty plate and are plain buttons.
static const SelectorButton kSelectorButtons[6] = {
    { 292, 320, 20, 18, SELECTOR_FRM_PREVIOUS_UP, SELECTOR_PREVIOUS, 0, SCREEN_KIT_SOUNDS_MEDIUM,
        {} },
    { 318, 320, 20, 18, SELECTOR_FRM_NEXT_UP, SELECTOR_NEXT, 0, SCREEN_KIT_SOUNDS_MEDIUM, {} },
    { 81, 323, 15, 16, SELECTOR_FRM_RED_UP, 't', BUTTON_TRANSPARENT, SCREEN_KIT_SOUNDS_RED,
        { 72, 316, 151, 343 } },
    { 435, 320, 15, 16, SELECTOR_FRM_RED_UP, 'm', BUTTON_TRANSPARENT, SCREEN_KIT_SOUNDS_RED,
        { 426, 314, 543, 341 } },
    { 80, 425, 15, 16, SELECTOR_FRM_RED_UP, 'c', BUTTON_TRANSPARENT, SCREEN_KIT_SOUNDS_RED,
        { 72, 418, 187, 447 } },
    { 461, 425, 15, 16, SELECTOR_FRM_RED_UP, KEY_ESCAPE, BUTTON_TRANSPARENT, SCREEN_KIT_SOUNDS_RED,
        { 453, 418, 548, 447 } },
};

static ScreenKit gCharacterSelectorKit;

// ---- The list ----

static bool premadeKorvaText(const char *key, char **value)
{
    // A missing key, a null value and an empty text all count as not configured. The value is
    // looked at only after the lookup has succeeded.
    return configGetString(&gKorvaConfig, "Misc", key, value) && *value != nullptr
        && (*value)[0] != '\0';
}

static int premadeListLength(const char *text)
{
    // One more than the commas: "a,b,c" gives 3, and "a," gives 2 with an empty last item. Empty
    // text would count as 1, but premadeKorvaText has already refused it.
    return 1 + (int)std::count(text, text + strlen(text), ',');
}

// The next comma-separated item of *cursor into item (cut to size), moving past the comma.
static void premadeNextItem(const char **cursor, char *item, size_t size, size_t *length)
{
    const char *end = strchr(*cursor, ',');
    // The full length is reported even if the copy is cut, which lets the caller notice a path
    // that is too long. Blanks around an item are kept. After the last item the cursor rests on
    // the terminator, so a further call would give an empty item.
    size_t itemLength = end != nullptr ? (size_t)(end - *cursor) : strlen(*cursor);
    *length = itemLength;
    snprintf(item, size, "%.*s", (int)std::min(itemLength, size - 1), *cursor);
    *cursor = end != nullptr ? end + 1 : *cursor + itemLength;
}

int premadeCharactersInit()
{
    // Makes a repeated call rebuild the list instead of adding to it.
    gCustomPremadeCharacterDescriptions.clear();

    char *paths = nullptr;
    char *faces = nullptr;
    if (premadeKorvaText("PremadePaths", &paths) && premadeKorvaText("PremadeFIDs", &faces)) {
        // A row needs both a path and a face, so surplus items of the longer list are ignored:
        // four paths and three faces give three rows.
        int count = std::min(premadeListLength(paths), premadeListLength(faces));
        const char *pathCursor = paths;
        const char *faceCursor = faces;
        for (int index = 0; index < count; index++) {
            char path[PREMADE_PATH_MAX + 1];
            char face[32];
            size_t pathLength;
            size_t faceLength;
            // Both cursors move on before the length is checked. If a row were skipped earlier,
            // the faces would slip by one against the paths that follow.
            premadeNextItem(&pathCursor, path, sizeof(path), &pathLength);
            premadeNextItem(&faceCursor, face, sizeof(face), &faceLength);
            // Such a row would have no character file: it is left out rather than kept empty.
            if (pathLength > PREMADE_PATH_MAX) {
                continue;
            }
            PremadeCharacterDescription row {};
            // The prefix matters later: characterSelectorPath looks for it to find the place for
            // the language's folder.
            snprintf(row.fileName, sizeof(row.fileName), "premade\\%s", path);
            // Text that does not start with a number becomes face 0.
            row.face = atoi(face);
            gCustomPremadeCharacterDescriptions.push_back(row);
        }
    }

    // Reached without configuration and also when all configured rows were left out. After this
    // the count is at least 1, which the modulo in characterSelectorPage relies on.
    if (gCustomPremadeCharacterDescriptions.empty()) {
        gCustomPremadeCharacterDescriptions.assign(
            std::begin(gPremadeCharacterDescriptions), std::end(gPremadeCharacterDescriptions));
    }
    gPremadeCharacterCount = (int)gCustomPremadeCharacterDescriptions.size();
    return gPremadeCharacterCount;
}

void premadeCharactersExit()
{
    // With the count at 0, characterSelectorOpen refuses to run until the list is built again.
    gCustomPremadeCharacterDescriptions.clear();
    gPremadeCharacterCount = 0;
    gCurrentPremadeCharacter = 0;
}

// ---- Drawing ----

// "<fileName>.<extension>", from the language's own folder when it has the file.
static void characterSelectorPath(const char *extension, char *path, size_t size)
{
    // The current row is read without a range check; characterSelectorWindowRefresh makes that
    // check before any path is built.
    snprintf(path, size, "%s.%s",
        gCustomPremadeCharacterDescriptions[gCurrentPremadeCharacter].fileName, extension);
    const char *language = settings.system.language.c_str();
    // English uses the plain folder, and a path without the premade prefix has no place for a
    // language folder.
    if (compat_strnicmp(path, "premade\\", 8) != 0 || compat_stricmp(language, "english") == 0) {
        return;
    }
    char localized[260];
    // path + 7 starts at the backslash after "premade", so with the language "french",
    // premade\combat.bio becomes premade\french\combat.bio.
    snprintf(localized, sizeof(localized), "premade\\%s%s", language, path + 7);
    int fileSize;
    // The localized path replaces the plain one only if that file is found, so a partial
    // translation falls back file by file.
    if (dbGetFileSize(localized, &fileSize) == 0) {
        snprintf(path, size, "%s", localized);
    }
}

// Text in the current font, cut at its own width (or limit) and at the window's edges.
static void characterSelectorDrawText(int x, int y, const char *text, int limit = -1)
{
    int width = fontGetStringWidth(text);
    if (limit >= 0) {
        width = std::min(width, limit);
    }
    width = std::min(width, SELECTOR_WIDTH - x);
    // Too wide a text is cut, but one that starts left of or above the window, or whose line would
    // cross the bottom, is not drawn at all. This keeps the writes inside the window's buffer.
    if (x < 0 || y < 0 || width <= 0 || y + fontGetLineHeight() > SELECTOR_HEIGHT) {
        return;
    }
    fontDrawText(gCharacterSelectorWindowBuffer + y * SELECTOR_WIDTH + x, text, width,
        SELECTOR_WIDTH, _colorTable[SELECTOR_TEXT_COLOR]);
}

// A label right-aligned to end at x, and its value starting there.
static void characterSelectorDrawPair(int x, int y, const char *label, const char *value)
{
    // Label and value meet at x: a label 60 pixels wide drawn for x = 379 starts at 319. The gap
    // between them comes from the blank the callers put before the value.
    characterSelectorDrawText(x - fontGetStringWidth(label), y, label);
    characterSelectorDrawText(x, y, value);
}

static const char *characterSelectorMiscMessage(int number)
{
    MessageListItem item;
    item.number = number;
    // A missing message gives an empty text, so callers need no null check.
    return messageListGetItem(&gMiscMessageList, &item) ? item.text : "";
}

static void characterSelectorDrawStats()
{
    int lineHeight = fontGetLineHeight();
    char text[260];

    const char *name = objectGetName(gDude);
    if (name == nullptr) {
        name = "";
    }
    // Centred on x = 318 and limited to 160 pixels: a name 100 wide starts at 268, while one of
    // 200 starts at 238 and is cut at 398.
    characterSelectorDrawText(318 - std::min(fontGetStringWidth(name), 160) / 2, 40, name, 160);

    for (int stat = 0; stat < PRIMARY_STAT_COUNT; stat++) {
        int value = critterGetStat(gDude, stat);
        int y = 40 + (3 + stat) * lineHeight;
        const char *statName = statGetName(stat);
        snprintf(text, sizeof(text), "%s %02d", statName != nullptr ? statName : "", value);
        // Name and value end at x = 362 and the description starts there, which lines up the
        // numbers whatever the length of the names.
        characterSelectorDrawText(362 - fontGetStringWidth(text), y, text);
        const char *description = statGetValueDescription(value);
        snprintf(text, sizeof(text), "  %s", description != nullptr ? description : "");
        characterSelectorDrawText(362, y, text);
    }

    snprintf(text, sizeof(text), " %d/%d", critterGetHitPoints(gDude),
        critterGetStat(gDude, STAT_MAXIMUM_HIT_POINTS));
    characterSelectorDrawPair(
        379, 40 + 11 * lineHeight, characterSelectorMiscMessage(MISC_MESSAGE_HIT_POINTS), text);

    struct Derived {
        int line;
        int stat;
        const char *label;  // the stat's own name when null
    };

    // The entries are text line, stat number and label. A null label is replaced by the stat's own
    // name in the loop.
    const Derived derived[3] = {
        { 12, 9, nullptr },
        { 13, 8, characterSelectorMiscMessage(MISC_MESSAGE_ARMOR_CLASS) },
        { 14, 11, nullptr },
    };
    for (const Derived &row : derived) {
        const char *label = row.label != nullptr ? row.label : statGetName(row.stat);
        snprintf(text, sizeof(text), " %d", critterGetStat(gDude, row.stat));
        characterSelectorDrawPair(
            379, 40 + row.line * lineHeight, label != nullptr ? label : "", text);
    }

    int tags[3];
    skillsGetTagged(tags, 3);
    for (int index = 0; index < 3; index++) {
        // A negative tag is an unused slot. Its line stays blank and the following ones do not
        // move up.
        const char *skillName = tags[index] >= 0 ? skillGetName(tags[index]) : nullptr;
        if (skillName == nullptr) {
            continue;
        }
        snprintf(text, sizeof(text), " %d%%", skillGetValue(gDude, tags[index]));
        characterSelectorDrawPair(379, 40 + (16 + index) * lineHeight, skillName, text);
    }

    int traits[2];
    traitsGetSelected(&traits[0], &traits[1]);
    for (int index = 0; index < 2; index++) {
        const char *traitName = traitGetName(traits[index]);
        if (traitName != nullptr) {
            // The value is empty, so just the name is drawn, ending at the same x as the labels
            // above it.
            characterSelectorDrawPair(379, 40 + (19 + index) * lineHeight, traitName, "");
        }
    }
}

static void characterSelectorDrawBiography()
{
    char path[260];
    characterSelectorPath("bio", path, sizeof(path));
    XFile *stream = fileOpen(path, "rt");
    // A character without a biography file is still shown; the column stays empty.
    if (stream == nullptr) {
        return;
    }
    int lineHeight = fontGetLineHeight();
    char line[SELECTOR_BIO_LINE];
    // The position is tested before reading, so no line is fetched that has no room. With a line
    // height of 10 the lines start at 40, 50 and so on up to 250, which makes 22 of them.
    for (int y = 40;
         y <= SELECTOR_BIO_BOTTOM && fileReadString(line, sizeof(line), stream) != nullptr;
         y += lineHeight) {
        // strcspn stops at the first line-end character or at the terminator, so a last line
        // without a line end is left whole.
        line[strcspn(line, "\r\n")] = '\0';
        characterSelectorDrawText(SELECTOR_BIO_X, y, line, SELECTOR_BIO_WIDTH);
    }
    fileClose(stream);
}

bool characterSelectorWindowRefresh()
{
    // A closed window or an index out of range is refused before the live player is touched.
    if (gCharacterSelectorWindow == -1 || gCurrentPremadeCharacter < 0
        || gCurrentPremadeCharacter >= gPremadeCharacterCount) {
        return false;
    }

    char path[260];
    characterSelectorPath("gcd", path, sizeof(path));
    debugPrint("\nSelector: loading %s\n", path);
    // Overwrites the live player with the row's character; the outcome is asked for separately
    // afterwards.
    _proto_dude_init(path);
    gCharacterSelectorPlayerLoaded = protoDudeInitResult() == 0;
    // Leaves before anything is drawn, so the window still shows the previous character. The flag
    // now keeps the take and modify keys from accepting the half-loaded player.
    if (!gCharacterSelectorPlayerLoaded) {
        debugPrint("\n ** Error in dude init! **\n");
        return false;
    }

    // Puts the bare background back under the texts; without it the new character's words would be
    // drawn over the old ones.
    blitBufferToBuffer(gCharacterSelectorBackground, SELECTOR_INFO_WIDTH, SELECTOR_INFO_HEIGHT,
        SELECTOR_INFO_WIDTH,
        gCharacterSelectorWindowBuffer + SELECTOR_INFO_Y * SELECTOR_WIDTH + SELECTOR_INFO_X,
        SELECTOR_WIDTH);

    FrmImage face;
    int fid = buildFid(OBJ_TYPE_INTERFACE,
        gCustomPremadeCharacterDescriptions[gCurrentPremadeCharacter].face, 0, 0, 0);
    // The character is loaded by now, so the flag stays true and he can still be taken or
    // modified. The cleared area is shown without picture or texts, and the caller gets false.
    if (!face.lock(fid)) {
        windowRefresh(gCharacterSelectorWindow);
        return false;
    }
    // The face is drawn at 27, 23, so at most 613 by 457 pixels fit the window. The blit still
    // gets the full width as its pitch, as a cut picture's rows are no closer together in memory.
    int faceWidth = std::min(face.getWidth(), SELECTOR_WIDTH - 27);
    int faceHeight = std::min(face.getHeight(), SELECTOR_HEIGHT - 23);
    blitBufferToBufferTrans(face.getData(), faceWidth, faceHeight, face.getWidth(),
        gCharacterSelectorWindowBuffer + 23 * SELECTOR_WIDTH + 27, SELECTOR_WIDTH);
    face.unlock();

    // The previous font is restored after drawing because the current font is shared state that
    // other screens use too.
    int oldFont = fontGetCurrent();
    fontSetCurrent(SELECTOR_FONT);
    characterSelectorDrawStats();
    fontSetCurrent(oldFont);

    fontSetCurrent(SELECTOR_FONT);
    characterSelectorDrawBiography();
    fontSetCurrent(oldFont);

    windowRefresh(gCharacterSelectorWindow);
    return true;
}

// ---- The window ----

void characterSelectorWindowFree()
{
    // Also called after an opening that failed halfway, so the background may not have been
    // allocated yet.
    if (gCharacterSelectorBackground != nullptr) {
        internal_free(gCharacterSelectorBackground);
        gCharacterSelectorBackground = nullptr;
    }
    // Matches the screenKitEnter that characterSelectorWindowInit makes before its first possible
    // failure. The window's handle and buffer must not be used after this, hence the resets below.
    screenKitLeave(&gCharacterSelectorKit);
    gCharacterSelectorWindow = -1;
    gCharacterSelectorWindowBuffer = nullptr;
}

// The selector runs before a game: no mode bit, the map view and colour cycling as they are.
static bool characterSelectorWindowInit()
{
    ScreenKit *kit = &gCharacterSelectorKit;
    screenKitEnter(kit, 0, 0);
    // Centred on the screen: at 800 by 600 the window's corner is at 80, 60.
    gCharacterSelectorWindow = screenKitCreateWindow(kit, (screenGetWidth() - SELECTOR_WIDTH) / 2,
        (screenGetHeight() - SELECTOR_HEIGHT) / 2, SELECTOR_WIDTH, SELECTOR_HEIGHT, _colorTable[0],
        0);
    if (gCharacterSelectorWindow == -1) {
        // This and the later failures return without cleaning up; characterSelectorOpen then calls
        // characterSelectorWindowFree, which handles any stage.
        return false;
    }
    gCharacterSelectorWindowBuffer = windowGetBuffer(gCharacterSelectorWindow);
    if (gCharacterSelectorWindowBuffer == nullptr) {
        return false;
    }

    FrmImage background;
    if (!background.lock(buildFid(OBJ_TYPE_INTERFACE, SELECTOR_BACKGROUND, 0, 0, 0))) {
        return false;
    }
    screenKitBlit(background.getData(), background.getWidth(), background.getHeight(),
        background.getWidth(), gCharacterSelectorWindowBuffer, SELECTOR_WIDTH,
        Rect { 0, 0, SELECTOR_WIDTH - 1, SELECTOR_HEIGHT - 1 }, 0, 0, false);
    background.unlock();

    // Saved from the window, so that a background smaller than the block still clears it.
    gCharacterSelectorBackground =
        (unsigned char *)internal_malloc(SELECTOR_INFO_WIDTH * SELECTOR_INFO_HEIGHT);
    if (gCharacterSelectorBackground == nullptr) {
        return false;
    }
    // Must come before the first face or text is drawn, or later refreshes would bring those
    // pixels back. The copy is packed, with rows of 600 bytes instead of the window's 640.
    blitBufferToBuffer(
        gCharacterSelectorWindowBuffer + SELECTOR_INFO_Y * SELECTOR_WIDTH + SELECTOR_INFO_X,
        SELECTOR_INFO_WIDTH, SELECTOR_INFO_HEIGHT, SELECTOR_WIDTH, gCharacterSelectorBackground,
        SELECTOR_INFO_WIDTH);

    // The loop below takes its pixel pointers from the kit's art, so the pictures have to be
    // locked first.
    if (!screenKitLockArt(kit, kSelectorFrmIds, SELECTOR_FRM_COUNT)) {
        return false;
    }
    for (const SelectorButton &spec : kSelectorButtons) {
        unsigned char *up = kit->art[spec.up].getData();
        unsigned char *down = kit->art[spec.up + 1].getData();
        // An empty plate has right equal to left and selects the plain button. The flags of the
        // table reach only that kind; a plate button is made without them.
        int button = spec.plate.right > spec.plate.left
            ? screenKitPlateButton(kit, gCharacterSelectorWindow, spec.plate, spec.x, spec.y, up,
                down, spec.width, spec.height, spec.code, spec.sounds)
            : screenKitButton(gCharacterSelectorWindow, spec.x, spec.y, spec.width, spec.height,
                spec.code, up, down, spec.sounds, spec.flags);
        if (button == -1) {
            return false;
        }
    }
    return true;
}

static void characterSelectorPage(int step)
{
    // Adding the count keeps the sum from going negative when stepping back from row 0: with three
    // rows, (0 - 1 + 3) % 3 is 2, the last row, and (2 + 1 + 3) % 3 is 0, the first.
    gCurrentPremadeCharacter =
        (gCurrentPremadeCharacter + step + gPremadeCharacterCount) % gPremadeCharacterCount;
    // The result is ignored on purpose of paging: a row that fails to load does not close the
    // selector, and the user can move on to another.
    characterSelectorWindowRefresh();
}

// The editor in creation mode: -1 when it was left another way than finishing.
static int characterSelectorEdit()
{
    if (characterEditorShow(true) == 0) {
        return CHARACTER_SELECTOR_TAKEN;
    }
    // The editor worked on the live player, and creating had reset him before that. Loading the
    // current row again makes the player match the page on screen.
    characterSelectorWindowRefresh();
    return -1;
}

static int characterSelectorHandleKey(int key)
{
    // Brightness keys are used up here and keep the selector open.
    if (screenKitHandleKey(key, SCREEN_KIT_KEYS_BRIGHTNESS)) {
        return -1;
    }
    switch (key) {
        case KEY_ESCAPE:
        case 'B':
        case 'b':
            return CHARACTER_SELECTOR_BACK;
        case 'T':
        case 't':
            // After a failed load the player is not the character on screen, so taking him is
            // refused and the selector stays open.
            if (!gCharacterSelectorPlayerLoaded) {
                debugPrint("\n ** Selector: no character loaded to take **\n");
                return -1;
            }
            return CHARACTER_SELECTOR_TAKEN;
        case 'M':
        case 'm':
            if (!gCharacterSelectorPlayerLoaded) {
                debugPrint("\n ** Selector: no character loaded to modify **\n");
                return -1;
            }
            return characterSelectorEdit();
        case 'C':
        case 'c':
            // Starts from a reset player instead of the current row, so this works even when that
            // row failed to load.
            _ResetPlayer();
            return characterSelectorEdit();
        case KEY_ARROW_LEFT:
            // The paging buttons have their sound from the table; the arrow key plays one itself
            // and then joins the button's case.
            soundPlayFile("ib2p1xx1");
            [[fallthrough]];
        case SELECTOR_PREVIOUS:
            characterSelectorPage(-1);
            return -1;
        case KEY_ARROW_RIGHT:
            soundPlayFile("ib2p1xx1");
            [[fallthrough]];
        case SELECTOR_NEXT:
            characterSelectorPage(1);
            return -1;
        case KEY_F10:
            // The selector stays open here; the loop in characterSelectorOpen leaves once
            // _game_user_wants_to_quit is set.
            showQuitConfirmationDialog();
            return -1;
    }
    return -1;
}

int characterSelectorOpen()
{
    // An open selector or a list that was not built gives the quit result without changing
    // anything.
    if (gCharacterSelectorWindow != -1 || gPremadeCharacterCount <= 0) {
        return CHARACTER_SELECTOR_QUIT;
    }

    if (!characterSelectorWindowInit()) {
        characterSelectorWindowFree();
        return CHARACTER_SELECTOR_QUIT;
    }

    gCurrentPremadeCharacter = 0;
    windowRefresh(gCharacterSelectorWindow);
    // Stricter than paging: if the first row's character or face fails to load, the selector
    // closes with the quit result.
    if (!characterSelectorWindowRefresh()) {
        characterSelectorWindowFree();
        return CHARACTER_SELECTOR_QUIT;
    }

    // The palette comes after the first page is drawn, so the fade brings up a finished screen.
    colorPaletteLoad("color.pal");
    paletteFadeTo(_cmap);

    int result = -1;
    while (result == -1) {
        sharedFpsLimiter.mark();
        // Tested before input is read, so a pending key cannot take a character once quitting was
        // requested.
        if (_game_user_wants_to_quit != 0) {
            result = CHARACTER_SELECTOR_QUIT;
        } else {
            result = characterSelectorHandleKey(inputGetInput());
        }
        screenKitEndFrame();
    }
    screenKitEndFrame();

    // Fades out while the window still exists, so its removal happens on a black screen. The
    // player keeps the character last loaded or edited, which is what a taken result hands on.
    paletteFadeTo(gPaletteBlack);
    characterSelectorWindowFree();
    return result;
}
