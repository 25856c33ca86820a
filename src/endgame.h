#pragma once

#include <string>
#include <vector>

// The death narrations chosen from "data\enddeath.txt" and the ending slideshow of
// "data\endgame.txt". The end sequence is still to come.

enum EndgameDeathEndingReason {
    ENDGAME_DEATH_ENDING_REASON_DEATH = 0,
    ENDGAME_DEATH_ENDING_REASON_TIMEOUT = 2,
};

// While this variable is set, a death of the player takes the thirteenth record's narration.
static constexpr int ENDGAME_DEATH_ENDING_FORCED_VAR = 491;
static constexpr int ENDGAME_DEATH_ENDING_FORCED_INDEX = 12;
// The movie played before the narration of the game's time running out.
static constexpr int ENDGAME_DEATH_ENDING_TIMEOUT_MOVIE = 8;

// Reads "data\enddeath.txt". -1 when it cannot be opened or memory runs out (the records read
// so far stay), else 0. A line that cannot be a record is logged and skipped.
int endgameDeathEndingInit();
int endgameDeathEndingExit();  // 0
int endgameDeathEndingGetLength();
// Chooses the narration; reason 2 plays the time-out movie first.
void endgameSetupDeathEnding(int reason);
// "narrator\<name>"; "narrator\nar_4" (logged) with an empty table.
char *endgameDeathEndingGetFileName();

// The death screen, shown after a game that the player's death ended. Until it lands it
// returns at once.
void showDeath();

// The slideshow: each record of "data\endgame.txt" whose variable holds its value, in file
// order. A key skips one slide.
// Runs frames until no mouse button is held, so a click that ended a screen reaches no other.
void endgameWaitForMouseRelease();

void endgamePlaySlideshow();
// Reads "data\endgame.txt" afresh; -1 when it cannot be opened or memory runs out. Lines
// that cannot be records are logged and skipped.
int endgameEndingInit();
int endgameEndingGetLength();
void endgameEndingExit();
void endgameEndingLoadPalette(int artType, int artNumber);
void endgameEndingVoiceOverInit(const char *name);
// Ends of the subtitle lines in ms after their start: the speech's length (seconds, -1 for
// none) shared over the characters, else 0.08 s a character.
void endgameEndingComputeTimings(int speechSeconds);
const std::vector<unsigned int> &endgameEndingGetSubtitleTimings();
void endgameEndingSetSubtitles(const std::vector<std::string> &lines);  // for tests
void endgameEndingRefreshSubtitles();
void endgameEndingRenderPanningScene(int direction, const char *name);
int endgamePlayMovie();
