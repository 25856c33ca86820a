#pragma once
// A small but complete content set built from the byte layouts: palette, art lists and frames of
// every object type, prototypes with their messages, rule messages, party and AI tables, two maps
// with scripts, and the compiled programs those scripts run; and what the game shell reads: its
// configuration files, fonts, interface art, message files, the world map's tables, the death
// endings and the premade characters. Written into a folder or packed into a .dat archive, so
// that both forms of the search path see the same files, or laid out as the program finds it.
#include <map>
#include <string>
#include <vector>

// Where things are, for the tests and benchmarks that drive the content.
// Indices in contentMapNames(). The first three slots keep no automap, so the maps start at 3.
static constexpr int CONTENT_MAP_HAVEN = 3;
static constexpr int CONTENT_MAP_CELLAR = 4;
static constexpr const char *CONTENT_HAVEN_FILE = "HAVEN.MAP";
static constexpr const char *CONTENT_CELLAR_FILE = "CELLAR.MAP";

// Hexes of the first map, elevation 0 (200 hexes a row). Exit grids of three hexes run down a
// column, a row apart: the tiles given are their middle hexes.
static constexpr int CONTENT_START_TILE = 20100;         // row 100, column 100
static constexpr int CONTENT_DOOR_TILE = 19300;          // row 96, in the wall's gap
static constexpr int CONTENT_CHEST_TILE = 17900;         // row 89, behind the door
static constexpr int CONTENT_GUARD_TILE = 20106;         // beside the start
static constexpr int CONTENT_RAIDER_TILE = 17891;        // row 89, north-east, in the open
static constexpr int CONTENT_EXIT_TILE = 21700;          // rows 107-109: to the second map
static constexpr int CONTENT_WORLD_EXIT_TILE = 20695;    // rows 102-104, east: to the world map
static constexpr int CONTENT_CELLAR_START_TILE = 20096;  // where the exit grid leads
static constexpr int CONTENT_CELLAR_EXIT_TILE = 21096;   // back to the first map
// The market west of the start, out of the first view.
static constexpr int CONTENT_TRADER_TILE = 20118;
static constexpr int CONTENT_DOCTOR_TILE = 20522;  // row 102
// The rats' nest in the cellar, west of the way in, far enough that they wait there.
static constexpr int CONTENT_RAT_TILES[3] = { 20104, 20306, 19906 };
static constexpr int CONTENT_RAT_COUNT = 3;
// The second place: Greywell, reached over the world map.
static constexpr int CONTENT_MAP_GREYWELL = 5;
static constexpr const char *CONTENT_GREYWELL_FILE = "GREYWELL.MAP";
static constexpr int CONTENT_GREYWELL_START_TILE = 20100;
static constexpr int CONTENT_GREYWELL_EXIT_TILE = 20695;  // the road back to the world map
static constexpr int CONTENT_AREA_HAVEN = 0;
static constexpr int CONTENT_AREA_GREYWELL = 1;
// The road where the world map's raiders lie in wait: a map of no area, not kept once left.
static constexpr int CONTENT_MAP_ROAD = 6;
static constexpr const char *CONTENT_ROAD_FILE = "ROAD.MAP";
static constexpr int CONTENT_ROAD_START_TILE = 20100;
static constexpr int CONTENT_ROAD_EXIT_TILE = 20685;  // back to the world map

// Object ids of the map's objects.
static constexpr int CONTENT_ID_DOOR = 101;
static constexpr int CONTENT_ID_CHEST = 102;
static constexpr int CONTENT_ID_AMMO = 103;   // in the chest
static constexpr int CONTENT_ID_MONEY = 104;  // in the chest
static constexpr int CONTENT_ID_GUARD = 105;
static constexpr int CONTENT_ID_RAIDER = 106;
static constexpr int CONTENT_ID_PISTOL = 107;      // in the chest
static constexpr int CONTENT_ID_WORLD_EXIT = 108;  // 108 to 110: the exit grid to the world map
static constexpr int CONTENT_ID_TRADER = 111;
static constexpr int CONTENT_ID_DOCTOR = 112;
// 1000 to 1002: the cellar's rats, the first the biggest. The cellar's own ids start far above the
// town's: a new game's first objects (the kit) take the ids after the town's, and the engine
// renumbers a map's own ids at or below the ids it gave when the map is first read.
static constexpr int CONTENT_ID_RAT = 1000;

// Prototype ids.
static constexpr int CONTENT_PID_PISTOL = 0x0000001;
static constexpr int CONTENT_PID_AMMO = 0x0000002;
static constexpr int CONTENT_PID_ARMOR = 0x0000003;
static constexpr int CONTENT_PID_DRUG = 0x0000004;
static constexpr int CONTENT_PID_CHEST = 0x0000005;
static constexpr int CONTENT_PID_KNIFE = 0x0000006;
static constexpr int CONTENT_PID_MONEY = 41;  // the engine's fixed money prototype
static constexpr int CONTENT_PID_GUARD = 0x1000001;
static constexpr int CONTENT_PID_RAIDER = 0x1000002;
static constexpr int CONTENT_PID_TRADER = 0x1000003;
static constexpr int CONTENT_PID_DOCTOR = 0x1000004;
static constexpr int CONTENT_PID_RAT = 0x1000005;
static constexpr int CONTENT_PID_DOOR = 0x2000001;
static constexpr int CONTENT_PID_ROCK = 0x2000002;
static constexpr int CONTENT_PID_LAMP = 0x2000003;
static constexpr int CONTENT_PID_WALL = 0x3000001;         // a wall along a hex row
static constexpr int CONTENT_PID_WALL_COLUMN = 0x3000002;  // and along a hex column
static constexpr int CONTENT_PID_EXIT_GRID = 0x5000010;

// Critter art indexes (the list's rows) and the pistol's weapon code.
static constexpr int CONTENT_ART_HERO = 0;
static constexpr int CONTENT_ART_GUARD = 1;
static constexpr int CONTENT_ART_RAIDER = 2;
static constexpr int CONTENT_ART_TRADER = 3;
static constexpr int CONTENT_ART_DOCTOR = 4;
static constexpr int CONTENT_ART_RAT = 5;
static constexpr int CONTENT_WEAPON_CODE_KNIFE = 1;
static constexpr int CONTENT_WEAPON_CODE_PISTOL = 5;
// What a new game's player carries: a knife, a pistol, a box of its ammunition and money.
static constexpr int CONTENT_START_MONEY = 120;
// The movie of the arrival at Haven's gate, played at a new game's first entry.
static constexpr int CONTENT_ARRIVAL_MOVIE = 3;
// Its caption's first line, which names the time of day a new game's clock shows.
static constexpr const char *CONTENT_ARRIVAL_CAPTION =
    "In the morning the road brings you up to Haven's gate.";

// Teams and the global and map variables the scripts use.
static constexpr int CONTENT_TEAM_PLAYER = 0;
// The market's trader and doctor: on the player's team a shot one could shrug it off and the
// other would never take it up. The guard stands with the player against the raiders.
static constexpr int CONTENT_TEAM_MARKET = 1;
static constexpr int CONTENT_TEAM_RAIDERS = 5;
static constexpr int CONTENT_TEAM_RATS = 6;
static constexpr int CONTENT_GVAR_VISITS = 1;        // arrivals at the first map, not from below
static constexpr int CONTENT_GVAR_DOOR_USED = 2;     // the door script's mark
static constexpr int CONTENT_GVAR_GUARD_WARNED = 3;  // the guard told of the raiders
static constexpr int CONTENT_GVAR_KIT_GIVEN = 100;   // a new game's player got the start kit
// The rat quest: 0 not given, then given, the rats dead, rewarded by the guard.
static constexpr int CONTENT_GVAR_RAT_QUEST = 101;
static constexpr int CONTENT_QUEST_GIVEN = 1;
static constexpr int CONTENT_QUEST_RATS_DEAD = 2;
static constexpr int CONTENT_QUEST_DONE = 3;
static constexpr int CONTENT_GVAR_RATS_KILLED = 102;
static constexpr int CONTENT_GVAR_RAT_BONUS = 103;     // the guard agreed to double pay
static constexpr int CONTENT_GVAR_RAIDER_DEAD = 104;   // the raider the door woke lies dead
static constexpr int CONTENT_QUEST_EXPERIENCE = 3000;  // with the rats' own, a level with a perk
static constexpr int CONTENT_QUEST_MONEY = 100;
static constexpr int CONTENT_RETURN_EXPERIENCE = 100;  // the second arrival at Haven
// The premade whose story says he served in Haven's guard: the guard knows him.
static constexpr char CONTENT_VETERAN_NAME[] = "Brakk";
static constexpr int CONTENT_HEAL_PRICE = 30;
// The guard lies dead: no one pays for the cellar. The road out has told the story's end.
static constexpr int CONTENT_GVAR_GUARD_DEAD = 105;
static constexpr int CONTENT_GVAR_ENDING_PLAYED = 106;
static constexpr int CONTENT_GVAR_FROM_CELLAR = 107;  // the player climbs up into Haven
// Haven was last left for the world map: a cellar entered after that was entered from the road.
static constexpr int CONTENT_GVAR_LEFT_BY_ROAD = 108;
// The quests of looking behind the storehouse door (the guard asks it with the rats'), of
// finding who attacks Haven (his warning) and of coming back from the road (taken at the first
// leaving): 0 not given, then given, then done, as the quest list's thresholds read them.
static constexpr int CONTENT_GVAR_DOOR_QUEST = 109;
static constexpr int CONTENT_GVAR_RAIDER_QUEST = 110;
static constexpr int CONTENT_GVAR_RETURN_QUEST = 111;
static constexpr int CONTENT_QUEST_FINISHED = 2;  // of these three
// Set at every game's first map entry: a game saved before those three were kept holds 0 here.
static constexpr int CONTENT_GVAR_QUESTS_KEPT = 112;
// Haven's opinion of the player: the engine's town reputation variable of area 0, raised by a
// cleared cellar and by the raider's death.
static constexpr int CONTENT_GVAR_HAVEN_REPUTATION = 47;
static constexpr int CONTENT_REPUTATION_CELLAR = 20;
static constexpr int CONTENT_REPUTATION_RAIDER = 15;
static constexpr int CONTENT_MVAR_ENTERED = 0;
static constexpr int CONTENT_MVAR_TIMER_FIRED = 1;
static constexpr int CONTENT_MVAR_PLAYER_HERE = 2;  // Haven's: set on arrival, cleared on leaving
static constexpr int CONTENT_TIMER_DELAY = 150;     // ticks from the door's use to the raid

// The shell's part of the set.
static constexpr int CONTENT_GLOBAL_VAR_COUNT = 500;
static constexpr int CONTENT_AREA_COUNT = 49;
static constexpr int CONTENT_DEATH_ENDINGS = 13;
static constexpr int CONTENT_INTERFACE_LIST_LENGTH = 450;
static constexpr int CONTENT_ART_WORLD_TILE = 440;       // interface art of world tile 0
static constexpr int CONTENT_ART_TOWN_MAP = 441;         // Haven's town map
static constexpr int CONTENT_ART_WORLD_TILE_MORE = 442;  // world tiles 1 to 3: 442 to 444
// The world map's tab labels of the two towns.
static constexpr int CONTENT_ART_LABEL_HAVEN = 445;
static constexpr int CONTENT_ART_LABEL_GREYWELL = 446;

// Every file by its path relative to the content root, '/' separated, in sorted order.
struct ContentSet {
    std::map<std::string, std::vector<unsigned char>> files;

    std::vector<unsigned char> &at(const std::string &path)
    {
        return files.at(path);
    }
};

// A single-frame interface .frm and its file name, by its index in the interface art list.
struct ContentInterfaceArt {
    std::string name;
    std::vector<unsigned char> bytes;
};

using ContentInterfaceArtMap = std::map<int, ContentInterfaceArt>;

ContentSet contentBuild();
// The shell's files, added by contentBuild; the interface art list it fills.
std::vector<std::string> contentAddShell(ContentSet &content);
// The interface bar's art and "intrface.msg" (tools/content_interface.cc).
void contentAddInterface(ContentSet &content, ContentInterfaceArtMap &art);
// Each screen's art and texts, added by contentAddShell.
void contentAddLoadSave(ContentSet &content, ContentInterfaceArtMap &art);
void contentAddDialog(ContentSet &content, ContentInterfaceArtMap &art);
void contentAddEditor(ContentSet &content, ContentInterfaceArtMap &art);
void contentAddNames(ContentSet &content, ContentInterfaceArtMap &art);
// The editor's folder tables and perk dialog (tools/content_editor_folders.cc); after the editor.
void contentAddEditorFolders(ContentSet &content, ContentInterfaceArtMap &art);
// The perks' and kill kinds' names added to "perk.msg" and "proto.msg", after the game's texts.
void contentAddEditorFoldersTexts(ContentSet &content);
void contentAddTabrix(ContentSet &content, ContentInterfaceArtMap &art);
// "credits.txt", "quotes.txt" and the demo "selfrun\demo0.sdf" (tools/content_credits.cc).
void contentAddCredits(ContentSet &content);
// The inventory screens' art and "inventry.msg" (tools/content_inventory.cc).
void contentAddInventory(ContentSet &content, ContentInterfaceArtMap &art);
// The barter panel (art 111 and 420), its list arrows and the barter lines of "inventry.msg";
// after contentAddInventory, whose message file it completes.
void contentAddBarter(ContentSet &content, ContentInterfaceArtMap &art);
// The world map (tools/content_worldmap.cc): its tables, walk masks, painted world tiles and
// "worldmap.msg"; the window's own art is the shell's.
void contentAddWorldmap(ContentSet &content, ContentInterfaceArtMap &art);
// The guard's talking head and the conversation backgrounds, added to the art lists
// (tools/content_heads.cc).
void contentAddHeads(ContentSet &content, std::vector<std::string> (&lists)[11]);
// The character selector's background (tools/content_selector.cc).
void contentAddSelector(ContentSet &content, ContentInterfaceArtMap &art);
// The sound effects with their "SNDLIST.LST" and the music (tools/content_sounds.cc); the
// critters' cries follow the critter art list, so it runs after the art is added.
void contentAddSounds(ContentSet &content);
// Music is found by plain file names, never in an archive: a packed set keeps it loose.
static constexpr const char *CONTENT_MUSIC_FOLDER = "sound/music/";
// The file pickers' art, and the "editor.msg" texts of the editor's options and printout, after
// the editor's (tools/content_pickers.cc).
void contentAddPickers(ContentSet &content, ContentInterfaceArtMap &art);
// The story's ending slides and the table that shows them (tools/content_story.cc).
void contentAddStory(ContentSet &content, ContentInterfaceArtMap &art);
// The map table the world map gives the maps: indices 0 to 2 unused, then Haven, its cellar
// and Greywell.
const std::vector<std::string> &contentMapNames();

// The three configuration files ("ashvale2.cfg", "ddraw.ini", "xr_res.ini"), which the program
// reads from the folder it runs in; in the set they lie at its root.
const std::vector<std::string> &contentConfigFiles();
// The help screen's rows: the keys as it names them, and what they do.
const std::vector<std::pair<std::string, std::string>> &contentHelpKeys();
// "ashvale2.cfg": no archives unless masterDat is given, both patches folders "data".
std::string contentMainConfig(const std::string &masterDat);

bool contentWriteFolder(const ContentSet &content, const std::string &folder);
// Members named with backslashes, as the archive stores them; the larger ones compressed.
bool contentWriteDat(const ContentSet &content, const std::string &path);
// The set as the program finds it in the folder it runs in: the configuration files there, the
// rest in its "data" folder (the patches folder), or, packed, in "master.dat" beside them with
// "ashvale2.cfg" naming it.
bool contentWriteGame(const ContentSet &content, const std::string &folder, bool packed);

// The world components started over the content the way the game starts them: the search path
// (mainPath: the content folder or its .dat, with "patches" in front), art, the grid over the
// view buffer, the object store, prototypes, the rule, item, combat and AI components, the
// party, scripts with the game opcodes, the game's variables and an empty map whose map table is
// contentMapNames(). The display monitor gets a font that draws nothing. 0, or -1 at the first
// failure (already logged); contentWorldStop undoes whatever was started, and is safe twice.
int contentWorldStart(const char *mainPath, unsigned char *buffer, int width, int height);
void contentWorldStop();
