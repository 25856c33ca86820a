#pragma once

// The death narrations chosen from "data\enddeath.txt"; the ending slideshow and the end
// sequence are still to come (nothing is shown yet).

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

void endgamePlaySlideshow();
int endgamePlayMovie();
