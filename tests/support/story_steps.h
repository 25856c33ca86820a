#pragma once
// The demo game's story as steps of the trace probe (tests/e2e_probe_program.cc), which takes
// each as soon as the game is ready for it: the same path whatever the start-up, a movie or the
// world map's layout cost in polls.
#include <string>

// From the main menu into a new game with the first premade character.
std::string storyNewGameSteps();

// At the main menu: the intro and its movies, back to the menu.
std::string storyIntroSteps();

// On Haven's map, the player standing still: every screen that a key of the game or a button
// of the interface bar opens, each closed again with Escape (the date line and the version line
// go to the monitor); the player ends on the map again.
std::string storyScreenSteps();

// On Haven's map: F6 opens the quick save's screen, where the first slot is saved as "quick";
// F6 again saves into it without a screen.
std::string storyQuickSaveSteps();

// Ctrl-Q and "y" back to the main menu, then "e" leaves it.
std::string storyQuitSteps();

// Pieces of the story, each from Haven's map with the player standing still (the pointer in its
// command mode), joined by storyBetweenSteps: the guard's quest; the storehouse's door opened
// (and the chest behind it emptied); the raider the door brings shot dead, the pistol reloaded
// and a walk back to the gate; the guard shot dead and the pistol reloaded; the cellar's rats
// shot, the biggest one's loot, back on Haven's map; the road east to the world map and
// Greywell; from Greywell its road back to the world map and Haven; the guard's pay with its
// level and perk; the road out and the ending, after which the player plays on (the world map
// opens) or "e" leaves the main menu.
std::string storyQuestSteps();
std::string storyDoorSteps(bool chest);
// guardFirst: the guard, who stands by the player in it, is shot dead first.
std::string storyRaiderFightSteps(bool guardFirst = false);
std::string storyKillGuardSteps();
std::string storyCellarSteps();
std::string storyToGreywellSteps();
std::string storyBackToHavenSteps();
std::string storyPaySteps();
std::string storyEndingSteps(bool keepPlaying);

// On Haven's map: the doctor's first answer (to an unhurt player, "Goodbye"); the trader's goods
// opened and closed again, which shows the player's money in the trace.
std::string storyDoctorSteps();
std::string storyTraderGoodsSteps();

// The view back on the player and the command pointer; first a quick save (F6, after its slot
// has been chosen) and a quick load of it (F7) when saveAndLoad is set.
std::string storyBetweenSteps(bool saveAndLoad);

// From Haven's map, the player standing still: the road east to the world map and toward
// Greywell, where the party is ambushed on the road (storyAmbushSet); every critter of another
// team there shot dead, the road left by its exit and the walk on to Greywell.
std::string storyEncounterSteps();

// From Haven's map with the quest not yet given to the end of the program: the guard's quest,
// the storehouse's door and chest and the raider they bring, the rats of the cellar shot, the
// biggest one's loot, a sale to the trader through the barter screen, the world map to Greywell
// and back, the guard's pay with its level and perk, the road out, the ending, and "e" at the
// main menu.
std::string storySteps();

// A copy of the generated set in folder/set whose world has no random encounters (every
// frequency of the world map's table is 0), with the scripts' debug messages echoed to the output
// when scriptMessages is set; its path.
std::string storyContentSet(const std::string &folder, bool scriptMessages);

// A copy of the generated set in folder/set where every roll of the world map's walk meets the
// road's encounter, which the party never spots coming: its entry in the table is the one given
// (the raiders' group with a counter, or none).
std::string storyAmbushSet(const std::string &folder, const std::string &entry);

// Writes the steps into a file for ASHVALE_E2E_STEPS; its path.
std::string storyWriteSteps(const std::string &folder, const std::string &steps);
