// The real program with a trace: the main function as shipped, and in a file one line per event
// of a whole run, in order: menu choices, games and demos started and ended, maps entered, game
// modes entered and left, what the people of a conversation said, walks ended (each with the
// player's hex and the game time), monitor lines, save and load results and the exit status. The
// debug output still reaches standard output. In the environment:
//   ASHVALE_E2E_TRACE=PATH        where the trace goes (required)
//   ASHVALE_E2E_MENU_KEYS=KEYS    one key pushed each time the main menu has waited a few frames,
//                                 in turn: an input recording keeps the recorder busy, and a
//                                 demo plays only while it is idle
//   ASHVALE_E2E_EXIT_AT_MENU=1    at the main menu's first poll: a line on standard output with
//                                 the peak resident set so far, its parts and the processor
//                                 time, then the menu is left at once (the start-up benchmark);
//                                 before that, a line as the first fade after start-up (the
//                                 menu's fade-in) shows its first frame
//   ASHVALE_E2E_WORKING_FILES=1   each game loop's start lists the files of the patches folder's
//                                 "MAPS" and "proto" folders (of a packed set: what the game wrote)
//   ASHVALE_E2E_QUESTS=1          each game loop's end lists the quests of the quest table, each
//                                 by its text's number, with whether it shows and is done
//   ASHVALE_E2E_STEPS=PATH        input steps, one a line, each taken as soon as the game is ready
//                                 for it rather than at a fixed poll; see the step driver below
#include <algorithm>
#include <ctype.h>
#include <filesystem>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <time.h>
#include <vector>

#include <SDL.h>

#include "animation.h"
#include "art.h"
#include "critter.h"
#include "debug.h"
#include "display_monitor.h"
#include "fatal.h"
#include "game.h"
#include "game_dialog.h"
#include "game_mouse.h"
#include "game_movie.h"
#include "game_sound.h"
#include "input.h"
#include "interface.h"
#include "item.h"
#include "keyboard.h"
#include "main.h"
#include "main_menu.h"
#include "map.h"
#include "mouse.h"
#include "object.h"
#include "palette.h"
#include "party_member.h"
#include "proto.h"
#include "random.h"
#include "scripts.h"
#include "settings.h"
#include "sound.h"
#include "tabrix.h"
#include "tile.h"
#include "vcr.h"
#include "vcr_writer.h"
#include "worldmap.h"

static constexpr int MENU_KEY_DELAY_FRAMES = 10;

static FILE *gTrace;
static const char *gMenuKeys = "";
static bool gAtMenu;  // waiting in the main menu
static int gMenuFrames;
static int gPolls;  // runs of the ticker: input polls since start-up
static bool gExitAtMenu;
static bool gWorkingFiles;
static bool gQuests;
static bool gInDemo;  // between a demo's preparation and its end
static bool gDemoPlays;
static int gModes;
static bool gInGameLoop;
static std::vector<std::string> gSeen;  // monitor lines and the debug lines of the trace
static std::string gMapName;
static int gPlayerTile = -1;
static int gMonitorSlot = -1;  // the last monitor slot reported
static char gMonitor[DISPLAY_MONITOR_LINES_CAPACITY][DISPLAY_MONITOR_LINE_SIZE];

static void note(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Each line also goes to standard output with the count of input polls, which scripted input
// is timed by.
static void note(const char *format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    fprintf(gTrace, "%s\n", line);
    fflush(gTrace);
    printf("\ne2e: poll %d: %s\n", gPolls, line);
}

static std::string where()
{
    if (gDude == nullptr) {
        return "";
    }
    return " at hex " + std::to_string(gDude->tile) + " elevation "
        + std::to_string(gDude->elevation) + " time " + std::to_string(gameTimeGetTime());
}

static const struct {
    int bit;
    const char *name;
} kModes[] = { { GAME_MODE_WORLDMAP, "world map" }, { GAME_MODE_DIALOG, "dialog" },
    { GAME_MODE_OPTIONS, "options" }, { GAME_MODE_SAVEGAME, "save game" },
    { GAME_MODE_LOADGAME, "load game" }, { GAME_MODE_COMBAT, "combat" },
    { GAME_MODE_PREFERENCES, "preferences" }, { GAME_MODE_HELP, "help" },
    { GAME_MODE_EDITOR, "editor" }, { GAME_MODE_TABRIX, "tabrix" },
    { GAME_MODE_PLAYER_TURN, "player turn" }, { GAME_MODE_INVENTORY, "inventory" },
    { GAME_MODE_AUTOMAP, "automap" }, { GAME_MODE_SKILLDEX, "skill picker" },
    { GAME_MODE_USE_ON, "use on" }, { GAME_MODE_LOOT, "loot" }, { GAME_MODE_BARTER, "barter" },
    { GAME_MODE_DIALOG_REVIEW, "dialog review" }, { GAME_MODE_COUNTER, "counter" } };

static void watchModes()
{
    int modes = GameMode::currentGameMode & ~GAME_MODE_DIALOG_PANEL_CHANGE;
    if (modes == gModes) {
        return;
    }
    for (const auto &mode : kModes) {
        if ((gModes & mode.bit) != 0 && (modes & mode.bit) == 0) {
            // What a loot or a trade left the player.
            std::string money = (mode.bit & (GAME_MODE_LOOT | GAME_MODE_BARTER)) != 0
                ? " money " + std::to_string(itemGetTotalCaps(gDude))
                : "";
            note("leave %s%s%s", mode.name, where().c_str(), money.c_str());
        }
    }
    for (const auto &mode : kModes) {
        if ((gModes & mode.bit) == 0 && (modes & mode.bit) != 0) {
            note("enter %s%s", mode.name, where().c_str());
        }
    }
    gModes = modes;
}

// Map names are read without regard to case: while a map loads (its scripts may already run a
// movie, and so the ticker) the header holds the name its file gives, then the name it was
// loaded by.
static void watchMap()
{
    std::string name = gMapHeader.name;
    for (char &letter : name) {
        letter = (char)toupper((unsigned char)letter);
    }
    if (gMapName == name) {
        return;
    }
    gMapName = name;
    if (!gMapName.empty()) {
        note("map %s index %d%s", gMapName.c_str(), gMapHeader.index, where().c_str());
        gPlayerTile = gDude != nullptr ? gDude->tile : -1;
    }
}

// A conversation's reply, each time the script gives a new one.
static void watchReply()
{
    static int list = -1;
    static int number = -1;
    if (gDialogReplyMessageListId == list && gDialogReplyMessageId == number) {
        return;
    }
    list = gDialogReplyMessageListId;
    number = gDialogReplyMessageId;
    if (list >= 1) {
        const char *text = _scr_get_msg_str(list, number);
        note("reply %s", text != nullptr ? text : "(none)");
    }
}

// A walk has ended when the player stands still on another hex than at the last report.
static void watchPlayer()
{
    if (gDude == nullptr || gMapName.empty() || gDude->tile == gPlayerTile
        || animationIsBusy(gDude) == -1) {
        return;
    }
    gPlayerTile = gDude->tile;
    note("walk ends%s", where().c_str());
}

// The monitor is a ring: new lines are the slots that changed, from the one after the last
// reported.
static void watchMonitor()
{
    // A reset empties the log, and its next line goes to the first slot.
    bool emptied = false;
    for (int slot = 0; slot < DISPLAY_MONITOR_LINES_CAPACITY; slot++) {
        if (gDisplayMonitorLines[slot][0] == '\0' && gMonitor[slot][0] != '\0') {
            gMonitor[slot][0] = '\0';
            emptied = true;
        }
    }
    if (emptied) {
        gMonitorSlot = -1;
    }
    int last = gMonitorSlot;
    for (int step = 1; step <= DISPLAY_MONITOR_LINES_CAPACITY; step++) {
        int slot = (last + step + DISPLAY_MONITOR_LINES_CAPACITY) % DISPLAY_MONITOR_LINES_CAPACITY;
        const char *line = gDisplayMonitorLines[slot];
        if (strcmp(line, gMonitor[slot]) == 0) {
            continue;
        }
        strcpy(gMonitor[slot], line);
        if (line[0] == '\0') {
            continue;
        }
        gMonitorSlot = slot;
        if ((unsigned char)line[0] == DISPLAY_MONITOR_BULLET) {
            line++;
        }
        note("message %s", line);
        gSeen.push_back(line);
    }
}

static void watchDemo()
{
    bool plays = (vcrGetState() & ~VCR_STATE_STOP_REQUESTED) == VCR_STATE_PLAYING;
    if (!gInDemo || plays == gDemoPlays) {
        return;
    }
    gDemoPlays = plays;
    if (plays) {
        note("demo starts%s", where().c_str());
    } else {
        note("demo ends%s", where().c_str());
        gInDemo = false;
        gAtMenu = true;
        gMenuFrames = 0;
    }
}

// A field of /proc/self/status in kB (VmHWM: the peak resident set; RssAnon, RssFile: what is
// resident now of the program's own memory and of mapped files); -1 when it cannot be read.
static long statusKb(const char *field)
{
    FILE *status = fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return -1;
    }
    char line[256];
    long kb = -1;
    size_t length = strlen(field);
    while (fgets(line, sizeof(line), status) != nullptr) {
        if (strncmp(line, field, length) == 0 && line[length] == ':') {
            kb = atol(line + length + 1);
            break;
        }
    }
    fclose(status);
    return kb;
}

// The processor time used so far, user and system, in ms.
static long processorMs()
{
    struct timespec used;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return (long)used.tv_sec * 1000 + used.tv_nsec / 1000000;
}

// ---- The step driver ----
//
// Each line of the steps file is a wait or an action. A wait holds the next step back until it
// is true; an action is played through the recorder as a short input recording (the pointer
// moved from where it stands, then pressed and released), and the next step waits for its end.
// A wait that is not true within its polls ends the program with status 3 and a trace line.
//   wait menu                 the main menu waits for a choice
//   wait map NAME             the game loop runs on the map, the player standing still
//   wait mode NAME            a game mode is on (the names of the trace), or "nomode NAME"
//   wait still                the player stands still
//   wait text WORDS           a monitor or traced debug line with the words came after the
//                             last action began
//   wait walked               the world map's party stands still
//   wait polls N              N polls
//   key SCANCODE...           keys pressed together and released together
//   click X Y                 a click at a screen point
//   clickhex TILE             a click on the middle of a hex of the player's elevation; one out
//                             of the view is walked toward first
//   clickobj ID               a click on the middle of an object's figure, or the nearest
//                             point of it that nothing drawn in front hides
//   clickarea AREA            a click on a world-map area's circle
//   clickparty                a click on the world-map party
//   drag X1 Y1 X2 Y2          pressed at the first point, released at the second
//   pointer MODE              right clicks until the pointer's mode is move, command or attack
//   fight ID...               the player's turns of the fight: each shoots the nearest living
//                             critter of the ids with the weapon in hand while the action points
//                             last (reloading it when empty), or walks after it when it is far,
//                             then ends the turn; done when combat ends. Without ids: every
//                             critter of another team, outside the party (a random encounter's)
//   fightuntil ID             as fight, shooting the critter of the id; done when it is dead
//                             and the fight is still the player's turn
//   kill ID...                the critters shot in the order given, friends too, as in fight;
//                             "a" starts a fight when none runs; done when all are dead and no
//                             fight runs
//   seed N                    the game's random numbers seeded anew with N
//   reload                    "n" until the bar's item action is the reload, then a click on
//                             the item button

static constexpr int STEP_POLL_LIMIT = 6000;
static constexpr int STEP_STILL_POLLS = 6;  // polls of standing still before a wait holds
static constexpr int STEP_WALK_START_POLLS = 60;
static constexpr int FIGHT_SHOT_RANGE = 3;  // hexes: near enough to hit more often than not
static constexpr int FIGHT_RELOAD_AP = 2;
static constexpr int WORLDMAP_VIEW_X = 22;  // the world map's view in its window
static constexpr int WORLDMAP_VIEW_Y = 21;
static constexpr int WORLDMAP_VIEW_WIDTH = 450;
static constexpr int WORLDMAP_VIEW_HEIGHT = 443;
static constexpr int VIEW_WIDTH = 640;  // the map view over the interface bar
static constexpr int VIEW_HEIGHT = 380;

struct Step {
    int line;
    std::vector<std::string> words;
};

static std::vector<Step> gSteps;
static size_t gStep;
static int gStepPolls;
static int gStillPolls;
static size_t gSeenAtAction;
static bool gFightStarted;
static bool gEndAsked;  // the last key of a won fight asked it to end
static int gShotsThisTurn;
static int gStepsThisTurn;
static int gApAtLastShot;  // the player's action points when his last shot was clicked
static int gActionWorldX;  // the world map's party when the last action began
static int gActionWorldY;
static std::string gInputPath;

static void readSteps(const char *path)
{
    FILE *stream = fopen(path, "r");
    if (stream == nullptr) {
        fprintf(stderr, "e2e probe: can't read the steps %s\n", path);
        return;
    }
    char text[512];
    int line = 0;
    while (fgets(text, sizeof(text), stream) != nullptr) {
        line++;
        Step step = { line, {} };
        for (char *word = strtok(text, " \t\r\n"); word != nullptr;
             word = strtok(nullptr, " \t\r\n")) {
            step.words.push_back(word);
        }
        if (step.words.empty() || step.words[0][0] == '#') {
            continue;
        }
        static const char *const kVerbs[] = { "wait", "key", "click", "clickhex", "clickobj",
            "clickarea", "clickparty", "drag", "pointer", "fight", "fightuntil", "kill", "reload",
            "seed" };
        if (std::find_if(std::begin(kVerbs), std::end(kVerbs),
                [&step](const char *verb) { return step.words[0] == verb; })
            == std::end(kVerbs)) {
            fprintf(stderr, "e2e probe: step %d: unknown step %s\n", line, step.words[0].c_str());
            exit(2);
        }
        gSteps.push_back(step);
    }
    fclose(stream);
    gInputPath = (std::filesystem::current_path() / "e2e_input.vcr").string();
}

static std::string stepText(const Step &step)
{
    std::string text;
    for (const std::string &word : step.words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

static int wordNumber(const Step &step, size_t index)
{
    return index < step.words.size() ? atoi(step.words[index].c_str()) : 0;
}

// The rest of the words from index on, joined by spaces.
static std::string wordsFrom(const Step &step, size_t index)
{
    std::string text;
    for (size_t at = index; at < step.words.size(); at++) {
        text += (at == index ? "" : " ") + step.words[at];
    }
    return text;
}

static int modeBit(const std::string &name)
{
    for (const auto &mode : kModes) {
        if (name == mode.name) {
            return mode.bit;
        }
    }
    return 0;
}

// The input as a recording from where the pointer stands: moves (relative, as the mouse reports
// them) and button states, one poll apart, or a key.
struct Press {
    int x;
    int y;
    int buttons;  // held after the move: 1 left, 2 right, 0 released
};

static bool playInput(const std::vector<Press> &presses, const std::vector<int> &keys = {})
{
    int x;
    int y;
    mouseGetPosition(&x, &y);
    std::vector<VcrEntry> entries = { vcrInitialStateEntry(x, y, keyboardGetLayout()) };
    unsigned int counter = 1;
    int buttons = 0;
    auto at = [&counter]() { return counter * 16; };
    // Keys pressed together (a modifier with its key), released together.
    if (!keys.empty()) {
        for (int key : keys) {
            entries.push_back(vcrKeyEntry(at(), counter, key));
        }
        counter++;
        for (int key : keys) {
            entries.push_back(vcrKeyEntry(at(), counter, key, true));
        }
    }
    for (const Press &press : presses) {
        // The move alone first, so that the pointer is over its target before the button.
        if (press.x != x || press.y != y) {
            entries.push_back(vcrMouseEntry(at(), counter, press.x - x, press.y - y, buttons));
            x = press.x;
            y = press.y;
            counter += 2;
        }
        // A button held longer than a poll may read as a hold (the command pointer's menu).
        buttons = press.buttons;
        entries.push_back(vcrMouseEntry(at(), counter, 0, 0, buttons));
        counter++;
    }
    std::vector<unsigned char> bytes = vcrRecordingBytes(entries);
    FILE *stream = fopen(gInputPath.c_str(), "wb");
    if (stream == nullptr) {
        return false;
    }
    fwrite(bytes.data(), 1, bytes.size(), stream);
    fclose(stream);
    gSeenAtAction = gSeen.size();
    gActionWorldX = wmGenData.worldPosX;
    gActionWorldY = wmGenData.worldPosY;
    return vcrPlay(gInputPath.c_str(), 0, nullptr);
}

static bool playClick(int x, int y, bool right = false)
{
    int button = right ? 2 : 1;
    return playInput({ { x, y, 0 }, { x, y, button }, { x, y, 0 } });
}

static bool playerStill()
{
    return gDude != nullptr && animationIsBusy(gDude) != -1;
}

// Whether the object is drawn on top of everything else at the point, and no roof hides it
// (a click there finds the roof).
static bool objectOnTop(Object *object, int x, int y)
{
    if (_square_roof_intersect(x, y, object->elevation)) {
        return false;
    }
    ObjectWithFlags *entries = nullptr;
    int count = _obj_create_intersect_list(x, y, object->elevation, -1, &entries);
    bool top = count > 0 && entries != nullptr && entries[count - 1].object == object;
    _obj_delete_intersect_list(&entries);
    return top;
}

// A point of the object's figure on the view: the pixel nearest the middle of its rectangle
// that the figure covers (a body lying down fills little of it); when something drawn in front
// (a wall before a chest) covers that pixel, the nearest one where the object shows.
static bool objectMiddle(int id, int *x, int *y)
{
    Object *object = objectFindById(id);
    if (object == nullptr || object->elevation != gDude->elevation) {
        return false;
    }
    Rect rect;
    objectGetRect(object, &rect);
    int middleX = (rect.left + rect.right) / 2;
    int middleY = (rect.top + rect.bottom) / 2;
    int reach = std::max(rect.right - rect.left, rect.bottom - rect.top) / 2 + 1;
    // The covered pixel nearest the middle; with shown, one where the object is on top.
    auto nearest = [&](bool shown, int *foundX, int *foundY) {
        for (int ring = 0; ring <= reach; ring++) {
            for (int dy = -ring; dy <= ring; dy++) {
                for (int dx = -ring; dx <= ring; dx++) {
                    int pointX = middleX + dx;
                    int pointY = middleY + dy;
                    if (std::max(std::abs(dx), std::abs(dy)) == ring && pointX >= 0
                        && pointX < VIEW_WIDTH && pointY >= 0 && pointY < VIEW_HEIGHT
                        && _obj_intersects_with(object, pointX, pointY) != OBJECT_HIT_NONE
                        && (!shown || objectOnTop(object, pointX, pointY))) {
                        *foundX = pointX;
                        *foundY = pointY;
                        return true;
                    }
                }
            }
        }
        return false;
    };
    if (!nearest(false, x, y)) {
        return false;
    }
    if (!objectOnTop(object, *x, *y)) {
        nearest(true, x, y);
    }
    return true;
}

static bool waitHolds(const Step &step)
{
    const std::string &what = step.words.size() > 1 ? step.words[1] : "";
    if (what == "menu") {
        return gAtMenu && gMenuFrames >= MENU_KEY_DELAY_FRAMES;
    }
    if (what == "map") {
        return gInGameLoop && gModes == 0 && gMapName == wordsFrom(step, 2)
            && gStillPolls >= STEP_STILL_POLLS;
    }
    if (what == "mode") {
        return (gModes & modeBit(wordsFrom(step, 2))) != 0;
    }
    if (what == "nomode") {
        return (gModes & modeBit(wordsFrom(step, 2))) == 0;
    }
    if (what == "still") {
        return gStillPolls >= STEP_STILL_POLLS;
    }
    if (what == "text") {
        std::string words = wordsFrom(step, 2);
        for (size_t at = gSeenAtAction; at < gSeen.size(); at++) {
            if (gSeen[at].find(words) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    if (what == "walked") {
        // The walk starts a little after the click that asks for it.
        bool moved = wmGenData.worldPosX != gActionWorldX || wmGenData.worldPosY != gActionWorldY;
        return (gModes & GAME_MODE_WORLDMAP) != 0 && !wmGenData.isWalking
            && (moved || gStepPolls >= STEP_WALK_START_POLLS);
    }
    if (what == "polls") {
        return gStepPolls >= wordNumber(step, 2);
    }
    return false;
}

// The critters of the ids; without ids, those of another team than the player's on his
// elevation, outside the party.
static std::vector<Object *> fightCritters(const Step &step)
{
    std::vector<Object *> critters;
    for (size_t index = 1; index < step.words.size(); index++) {
        critters.push_back(objectFindById(atoi(step.words[index].c_str())));
    }
    if (step.words.size() > 1 || gDude == nullptr) {
        return critters;
    }
    for (Object *object = objectFindFirstAtElevation(gDude->elevation); object != nullptr;
         object = objectFindNextAtElevation()) {
        if (object != gDude && pidGetType(object->pid) == OBJ_TYPE_CRITTER
            && object->data.critter.team != gDude->data.critter.team
            && !objectIsPartyMember(object)) {
            critters.push_back(object);
        }
    }
    return critters;
}

// The nearest living critter of the ids (in turn: the first living one), or null.
static Object *fightTarget(const Step &step, bool inTurn = false)
{
    Object *nearest = nullptr;
    int distance = 0;
    for (Object *critter : fightCritters(step)) {
        if (critter == nullptr || critterIsDead(critter)
            || critter->elevation != gDude->elevation) {
            continue;
        }
        int away = objectGetDistanceBetween(gDude, critter);
        if (inTurn) {
            return critter;
        }
        if (nearest == nullptr || away < distance) {
            nearest = critter;
            distance = away;
        }
    }
    return nearest;
}

// A right click at a quiet corner of the view: the pointer's mode goes round move, command and
// attack.
static bool cycleMouseMode()
{
    return playClick(VIEW_WIDTH - 40, 40, true);
}

// "n" turns the bar's item action round to the reload, which has no hit mode; then the item
// button (the bar under the 380 rows of the map view) reloads. True once it is clicked.
static bool reloadStep()
{
    int hitMode;
    bool aiming;
    if (interfaceGetCurrentHitMode(&hitMode, &aiming) == 0) {
        playInput({}, { SDL_SCANCODE_N });
        return false;
    }
    return playClick(361, 440);
}

// Whether the weapon in hand is out of rounds.
static bool weaponEmpty()
{
    Object *weapon = nullptr;
    return interfaceGetActiveItem(&weapon) == 0 && weapon != nullptr && ammoGetCapacity(weapon) > 0
        && ammoGetQuantity(weapon) == 0;
}

// One move of the fight; true when the fight is over. A critter near enough is shot, a farther
// one (a hurt rat runs) is walked after, a few hexes a turn; then the turn ends.
static bool fightStep(const Step &step, bool inTurn = false)
{
    if ((gModes & GAME_MODE_COMBAT) == 0) {
        return gFightStarted;
    }
    gFightStarted = true;
    if ((gModes & GAME_MODE_PLAYER_TURN) == 0) {
        gShotsThisTurn = 0;
        gStepsThisTurn = 0;
        return false;
    }
    if (gStillPolls < STEP_STILL_POLLS) {
        return false;
    }
    gStillPolls = 0;
    int hitMode;
    bool aiming;
    // Empty, the pistol is reloaded (or the turn ended, too short for it); then "n" turns the
    // bar's action back to the shot.
    bool shot = interfaceGetCurrentHitMode(&hitMode, &aiming) == 0;
    if (weaponEmpty()) {
        if (gDude->data.critter.ap >= FIGHT_RELOAD_AP) {
            reloadStep();
        } else {
            gShotsThisTurn = 0;
            gStepsThisTurn = 0;
            playInput({}, { SDL_SCANCODE_SPACE });
        }
        return false;
    }
    if (!shot) {
        playInput({}, { SDL_SCANCODE_N });
        return false;
    }
    int cost = itemGetActionPointCost(gDude, hitMode, false);
    int ap = gDude->data.critter.ap;
    Object *target = fightTarget(step, inTurn);
    int x;
    int y;
    int distance = target != nullptr ? objectGetDistanceBetween(gDude, target) : 0;
    bool seen = target != nullptr && objectMiddle(target->id, &x, &y);
    // A shot this turn that took no points found no line to him: a walk beside him instead.
    bool refused = gShotsThisTurn > 0 && ap == gApAtLastShot;
    // Out of reach after two walks this turn (a path round a wall costs more than the points
    // left), a shot from where he stands.
    if (target != nullptr && (distance <= FIGHT_SHOT_RANGE || gStepsThisTurn >= 2) && ap >= cost
        && gShotsThisTurn < 4 && seen && !(refused && gStepsThisTurn < 2)) {
        if (gameMouseGetMode() != GAME_MOUSE_MODE_CROSSHAIR) {
            cycleMouseMode();
            return false;
        }
        gShotsThisTurn++;
        gApAtLastShot = ap;
        playClick(x, y);
        return false;
    }
    if (target != nullptr && (distance > FIGHT_SHOT_RANGE || !seen || refused) && ap > cost
        && gStepsThisTurn < 2) {
        if (gameMouseGetMode() != GAME_MOUSE_MODE_MOVE) {
            cycleMouseMode();
            return false;
        }
        // The nearest free hex on the way (a tree or a wall in it would take the click), or,
        // in reach but hidden behind a wall or under a roof (one who flees into a building), a
        // free hex beside him, which the walk reaches round the walls.
        int rotation = tileGetRotationTo(gDude->tile, target->tile);
        int toward = gDude->tile;
        for (int hexes = std::max(1, std::min(ap - cost, distance - FIGHT_SHOT_RANGE + 1));
             hexes > 0 && toward == gDude->tile; hexes--) {
            int tile = tileGetTileInDirection(gDude->tile, rotation, hexes);
            if (_obj_blocking_at(gDude, tile, gDude->elevation) == nullptr) {
                toward = tile;
            }
        }
        for (int turn = 0; distance <= FIGHT_SHOT_RANGE && turn < ROTATION_COUNT; turn++) {
            int beside = tileGetTileInDirection(target->tile,
                (tileGetRotationTo(target->tile, gDude->tile) + turn) % ROTATION_COUNT, 1);
            if (_obj_blocking_at(gDude, beside, target->elevation) == nullptr) {
                toward = beside;
                break;
            }
        }
        if (tileToScreenXY(toward, &x, &y, gDude->elevation) == 0) {
            gStepsThisTurn++;
            playClick(x + 16, y + 8);
            return false;
        }
    }
    gShotsThisTurn = 0;
    gStepsThisTurn = 0;
    playInput({}, { SDL_SCANCODE_SPACE });
    return false;
}

// A click on the point nearest the target, on the way from the start, that the view holds: a
// walk as far toward it as the view reaches.
static void clickToward(int fromX, int fromY, int toX, int toY, bool (*inView)(int x, int y))
{
    for (int part = 20; part > 0; part--) {
        int pointX = fromX + (toX - fromX) * part / 20;
        int pointY = fromY + (toY - fromY) * part / 20;
        if (inView(pointX, pointY)) {
            playClick(pointX, pointY);
            return;
        }
    }
}

// The action of a step; false when it cannot be taken yet.
static bool act(const Step &step)
{
    const std::string &verb = step.words[0];
    int x = wordNumber(step, 1);
    int y = wordNumber(step, 2);
    if (verb == "key") {
        std::vector<int> keys;
        for (size_t index = 1; index < step.words.size(); index++) {
            keys.push_back(wordNumber(step, index));
        }
        return playInput({}, keys);
    }
    if (verb == "click") {
        return playClick(x, y);
    }
    if (verb == "drag") {
        int toX = wordNumber(step, 3);
        int toY = wordNumber(step, 4);
        return playInput(
            { { x, y, 0 }, { x, y, 1 }, { x, y, 1 }, { (x + toX) / 2, (y + toY) / 2, 1 },
                { toX, toY, 1 }, { toX, toY, 1 }, { toX, toY, 0 } });
    }
    if (verb == "clickhex") {
        int screenX;
        int screenY;
        if (gDude == nullptr || tileToScreenXY(x, &screenX, &screenY, gDude->elevation) != 0) {
            return false;
        }
        screenX += 16;
        screenY += 8;
        auto inView = [](int pointX, int pointY) {
            return pointX >= 0 && pointX < VIEW_WIDTH && pointY >= 0 && pointY < VIEW_HEIGHT;
        };
        if (inView(screenX, screenY)) {
            return playClick(screenX, screenY);
        }
        // Out of the view: the view back on the player, a walk as far toward it as the view
        // reaches, and then again.
        int dudeX;
        int dudeY;
        if (gStillPolls < STEP_STILL_POLLS
            || tileToScreenXY(gDude->tile, &dudeX, &dudeY, gDude->elevation) != 0) {
            return false;
        }
        gStillPolls = 0;
        dudeX += 16;
        dudeY += 8;
        if (std::abs(dudeX - VIEW_WIDTH / 2) > 64 || std::abs(dudeY - VIEW_HEIGHT / 2) > 64) {
            playInput({}, { SDL_SCANCODE_HOME });
            return false;
        }
        clickToward(dudeX, dudeY, screenX, screenY, inView);
        return false;
    }
    if (verb == "clickobj") {
        int middleX;
        int middleY;
        return gDude != nullptr && objectMiddle(x, &middleX, &middleY)
            && playClick(middleX, middleY);
    }
    if (verb == "clickarea") {
        if (x < 0 || x >= wmMaxAreaNum) {
            return false;
        }
        // The circle's box, measured by where the area is found; a click walks the party to
        // the point, which the map counts from the view's corner.
        const AreaInfo &area = wmAreaInfoList[x];
        int width = 0;
        while (width < 400 && wmAreaAtPoint(area.x + width + 1, area.y) == x) {
            width++;
        }
        int height = 0;
        while (height < 400 && wmAreaAtPoint(area.x, area.y + height + 1) == x) {
            height++;
        }
        if (wmAreaAtPoint(area.x, area.y) != x) {
            return false;
        }
        if (wmGenData.isWalking) {
            return false;
        }
        auto inView = [](int pointX, int pointY) {
            return pointX >= WORLDMAP_VIEW_X + 4
                && pointX < WORLDMAP_VIEW_X + WORLDMAP_VIEW_WIDTH - 4
                && pointY >= WORLDMAP_VIEW_Y + 4
                && pointY < WORLDMAP_VIEW_Y + WORLDMAP_VIEW_HEIGHT - 4;
        };
        int toX = area.x + width / 2 - wmWorldOffsetX;
        int toY = area.y + height / 2 - wmWorldOffsetY;
        if (inView(toX, toY)) {
            return playClick(toX, toY);
        }
        // Out of the view: a walk as far toward it as the view reaches, and then again.
        int fromX = wmGenData.worldPosX + WORLDMAP_VIEW_X - wmWorldOffsetX;
        int fromY = wmGenData.worldPosY + WORLDMAP_VIEW_Y - wmWorldOffsetY;
        clickToward(fromX, fromY, toX, toY, inView);
        return false;
    }
    if (verb == "clickparty") {
        return playClick(wmGenData.worldPosX - wmWorldOffsetX + WORLDMAP_VIEW_X,
            wmGenData.worldPosY - wmWorldOffsetY + WORLDMAP_VIEW_Y);
    }
    if (verb == "fight") {
        return fightStep(step);
    }
    if (verb == "fightuntil") {
        Object *target = objectFindById(x);
        if (target != nullptr && critterIsDead(target)) {
            return (gModes & GAME_MODE_PLAYER_TURN) != 0 && gStillPolls >= STEP_STILL_POLLS;
        }
        fightStep(step, true);
        return false;
    }
    if (verb == "kill") {
        // The critters in turn, friends too: "a" starts a fight when none runs (one who does
        // not answer lets it end, and "a" starts another).
        if ((gModes & GAME_MODE_COMBAT) != 0) {
            // All dead: Return asks the fight to end; refused, Space ends the turn.
            if (fightTarget(step, true) == nullptr && (gModes & GAME_MODE_PLAYER_TURN) != 0
                && gStillPolls >= STEP_STILL_POLLS) {
                gStillPolls = 0;
                gEndAsked = !gEndAsked;
                playInput({}, { gEndAsked ? SDL_SCANCODE_RETURN : SDL_SCANCODE_SPACE });
                return false;
            }
            fightStep(step, true);
            return false;
        }
        if (gStillPolls < STEP_STILL_POLLS) {
            return false;
        }
        if (fightTarget(step, true) == nullptr) {
            return true;
        }
        gStillPolls = 0;
        playInput({}, { SDL_SCANCODE_A });
        return false;
    }
    if (verb == "reload") {
        return reloadStep();
    }
    if (verb == "seed") {
        randomSeedPrerandom(x);
        return true;
    }
    if (verb == "pointer") {
        const std::string &name = step.words.size() > 1 ? step.words[1] : "";
        int mode = name == "attack" ? GAME_MOUSE_MODE_CROSSHAIR
            : name == "command"     ? GAME_MOUSE_MODE_ARROW
                                    : GAME_MOUSE_MODE_MOVE;
        if (gameMouseGetMode() == mode) {
            return true;
        }
        cycleMouseMode();
        return false;
    }
    return false;
}

static void driveSteps()
{
    if (gStep >= gSteps.size()
        || (vcrGetState() & ~VCR_STATE_STOP_REQUESTED) != VCR_STATE_TURNED_OFF) {
        return;
    }
    gStillPolls = playerStill() ? gStillPolls + 1 : 0;
    gStepPolls++;
    const Step &step = gSteps[gStep];
    bool done = step.words[0] == "wait" ? waitHolds(step) : act(step);
    if (done) {
        printf("\ne2e: poll %d: step %d done: %s\n", gPolls, step.line, stepText(step).c_str());
        gStep++;
        gStepPolls = 0;
        gFightStarted = false;
        return;
    }
    if (gStepPolls > STEP_POLL_LIMIT) {
        note("step %d never ready: %s", step.line, stepText(step).c_str());
        fclose(gTrace);
        _exit(3);
    }
}

// A fade feeds sound at its first step, just before that step is shown; the fade's usual
// service still runs.
static void probeFirstFadeFrame()
{
    paletteSetSoundServiceProc(nullptr);
    printf("\ne2e: the menu's first frame, processor %ld ms\n", processorMs());
    fflush(stdout);
    if (backgroundSoundIsEnabled() || speechIsEnabled()) {
        soundContinueAll();
    }
}

static void probeTicker()
{
    gPolls++;
    if (gExitAtMenu) {
        gExitAtMenu = false;
        printf("\ne2e: at the menu, peak resident %ld kB, own %ld kB, files %ld kB, processor "
               "%ld ms\n",
            statusKb("VmHWM"), statusKb("RssAnon"), statusKb("RssFile"), processorMs());
        fflush(stdout);
        enqueueInputEvent(KEY_ESCAPE);
    }
    watchMap();
    watchModes();
    watchReply();
    watchPlayer();
    watchMonitor();
    watchDemo();
    if (gAtMenu && !gameMovieIsPlaying()) {
        gMenuFrames++;
    }
    if (gAtMenu && *gMenuKeys != '\0' && gMenuFrames == MENU_KEY_DELAY_FRAMES) {
        note("key %c pushed", *gMenuKeys);
        enqueueInputEvent(*gMenuKeys++);
    }
    driveSteps();
}

// Every quest of the table as the wrist computer would list it: shown or not, done or open.
static void noteQuests()
{
    std::vector<QuestDescription> quests;
    if (questsRead("data\\quests.txt", quests) != 0) {
        note("quests cannot be read");
        return;
    }
    for (const QuestDescription &quest : quests) {
        int value = gameGetGlobalVar(quest.gvar);
        note("quest %d %s %s", quest.description,
            value >= quest.displayThreshold ? "shown" : "hidden",
            value >= quest.completedThreshold ? "done" : "open");
    }
}

// What the game has written into its working folders (the maps' saved copies, the automap
// database, the party members' prototypes), as paths under the patches folder.
static void noteWorkingFiles()
{
    namespace fs = std::filesystem;
    fs::path patches = settings.system.master_patches;
    std::vector<std::string> names;
    std::error_code error;
    for (const char *folder : { "MAPS", "maps", "proto" }) {
        fs::path root = patches / folder;
        if (!fs::is_directory(root, error)) {
            continue;
        }
        for (const auto &entry : fs::recursive_directory_iterator(root, error)) {
            if (entry.is_regular_file(error)) {
                names.push_back(fs::relative(entry.path(), patches, error).string());
            }
        }
    }
    std::sort(names.begin(), names.end());
    std::string line;
    for (const std::string &name : names) {
        line += " " + name;
    }
    note("working files%s", line.c_str());
}

static bool startsWith(const char *text, const char *prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

static void probeStep(const char *step)
{
    if (strcmp(step, "messageListRepositorySetStandardMessageList") == 0) {
        // The last step of start-up: the menu comes next.
        tickersAdd(probeTicker);
        gAtMenu = true;
        gMenuFrames = 0;
        note("started");
        if (gExitAtMenu) {
            paletteSetSoundServiceProc(probeFirstFadeFrame);
        }
    } else if (startsWith(step, "main menu ")) {
        // The intro comes back to the menu once its movies have played.
        gAtMenu = atoi(step + strlen("main menu ")) == MAIN_MENU_INTRO;
        gMenuFrames = 0;
        note("menu %s", step + strlen("main menu "));
    } else if (startsWith(step, "_main_load_new ")) {
        note("new game on %s", step + strlen("_main_load_new "));
    } else if (startsWith(step, "selfrunPreparePlayback ")) {
        gInDemo = true;
        gDemoPlays = false;
        note("demo %s", step + strlen("selfrunPreparePlayback "));
    } else if (strcmp(step, "game loop") == 0) {
        watchMap();
        gInGameLoop = true;
        note("game loop starts%s", where().c_str());
        if (gWorkingFiles) {
            noteWorkingFiles();
        }
    } else if (strcmp(step, "game loop end") == 0) {
        gInGameLoop = false;
        note("game loop ends%s", where().c_str());
        if (gQuests) {
            noteQuests();
        }
    } else if (strcmp(step, "gameReset") == 0) {
        // A demo's end may come with the reset that follows it, before another poll.
        if (gInDemo && gDemoPlays) {
            note("demo ends%s", where().c_str());
            gInDemo = false;
        }
        note("game reset");
        gAtMenu = !gInDemo;
        gMenuFrames = 0;
    }
}

// The debug lines of the story's scripts, the world map and the ending.
static const char *const kTracedDebug[] = {
    "story: ", "wmWorldMap: ", "wmTownMapFunc: ", "endgamePlaySlideshow: "
};

// The debug output goes on to standard output; the save and load results and the debug lines
// above join the trace.
static int probeDebug(char *text)
{
    fputs(text, stdout);
    const char *start = text + strspn(text, "\n");
    for (const char *prefix : kTracedDebug) {
        if (startsWith(start, prefix)) {
            std::string line(start, strcspn(start, "\n"));
            note("%s", line.c_str());
            gSeen.push_back(line);
        }
    }
    const char *result = strstr(text, "LOADSAVE: ");
    if (result == nullptr) {
        return 0;
    }
    result += strlen("LOADSAVE: ");
    if (startsWith(result, "Save name: ") || startsWith(result, "Load name: ")
        || startsWith(result, "Total ") || startsWith(result, "** ")) {
        std::string line = result;
        while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) {
            line.pop_back();
        }
        note("loadsave %s", line.c_str());
    }
    return 0;
}

// The engine ends the process itself (its reason is on the error output): the trace says so.
static void probeFatalExit(int status)
{
    note("the engine ends the process with status %d", status);
    fflush(gTrace);
}

int main(int argc, char **argv)
{
    const char *path = getenv("ASHVALE_E2E_TRACE");
    gTrace = path != nullptr ? fopen(path, "w") : nullptr;
    if (gTrace == nullptr) {
        fprintf(stderr, "e2e probe: ASHVALE_E2E_TRACE names no writable file\n");
        return 2;
    }
    const char *keys = getenv("ASHVALE_E2E_MENU_KEYS");
    if (keys != nullptr) {
        gMenuKeys = keys;
    }
    gExitAtMenu = getenv("ASHVALE_E2E_EXIT_AT_MENU") != nullptr;
    gWorkingFiles = getenv("ASHVALE_E2E_WORKING_FILES") != nullptr;
    gQuests = getenv("ASHVALE_E2E_QUESTS") != nullptr;
    const char *steps = getenv("ASHVALE_E2E_STEPS");
    if (steps != nullptr) {
        readSteps(steps);
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    _debug_register_func(probeDebug);
    gameSetLifecycleProbe(probeStep);
    fatalSetExitProc(probeFatalExit);

    SDL_ShowCursor(SDL_DISABLE);
    gProgramIsActive = true;
    int status = ashvaleMain(argc, argv);
    note("exit %d", status);
    fclose(gTrace);
    return status;
}
