#pragma once

// The ending slideshow, the end sequence and the death narrations. Until they land nothing is
// shown.

enum EndgameDeathEndingReason {
    ENDGAME_DEATH_ENDING_REASON_DEATH = 0,
    ENDGAME_DEATH_ENDING_REASON_TIMEOUT = 2,
};

void endgameSetupDeathEnding(int reason);
void endgamePlaySlideshow();
int endgamePlayMovie();
