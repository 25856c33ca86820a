#pragma once
// Colour cycling: a ticker rotates the colours of palette entries 229..254 (water, slime,
// fire, monitors, the pulsing red light) at fixed rates, without redrawing a pixel.

typedef unsigned int(ColorCycleTimeProc)();

void colorCycleInit();   // once, and only when the "color_cycling" setting is on
void colorCycleReset();  // every step falls due at the next tick
void colorCycleFree();
void colorCycleDisable();  // pauses; the ticker stays registered
void colorCycleEnable();
bool colorCycleEnabled();
void cycleSetSpeedFactor(int factor);  // multiplies every period; kept in the settings
void colorCycleTicker();

// For tests: the clock the ticker reads; null restores getTicks.
void colorCycleSetTimeProc(ColorCycleTimeProc *proc);
