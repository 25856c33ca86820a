#pragma once
// Script instances, the game clock and the script ticker.

// Game time in ticks: 10 a second, 864000 a day.
unsigned int gameTimeGetTime();
void gameTimeSetTime(unsigned int time);  // 0 becomes 1
