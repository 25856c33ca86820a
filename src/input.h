#pragma once
// Input core: the event pump, the input queue and the tickers.

extern bool gProgramIsActive;  // true while the program window has focus

typedef void(TickerProc)();

void tickersAdd(TickerProc *proc);
void tickersRemove(TickerProc *proc);

// The frame clock, in milliseconds.
unsigned int getTicks();
unsigned int getTicksSince(unsigned int start);  // 2147483647 when start lies in the future
