#pragma once
// Floating text: short word-wrapped texts drawn over the map at an object's hex (or the view
// centre), pre-rendered when added, drawn last in every map redraw and aged out by a ticker.

struct Object;
struct Rect;

static constexpr int TEXT_OBJECTS_MAX_COUNT = 20;

typedef unsigned int(TextObjectsTimeProc)();

// The map window's buffer (its pitch is its width). 0, or -1 when already started.
int textObjectsInit(unsigned char *windowBuffer, int width, int height);
int textObjectsReset();  // drops every text; -1 when not started
void textObjectsFree();  // safe when not started, safe twice
// While disabled texts neither age nor go; they are still drawn and can still be added.
void textObjectsEnable();
void textObjectsDisable();
void textObjectsSetBaseDelay(double seconds);  // clamped to 1..6 seconds
void textObjectsSetLineDelay(double seconds);  // clamped to 0..2 seconds
// For tests: the clock texts age by; null restores the tickers' time stamp.
void textObjectsSetTimeProc(TextObjectsTimeProc *proc);
// For tests: sees each text asked for, with its owner, before it is laid out; null unhooks.
typedef void(TextObjectAddProbe)(Object *owner, const char *text);
void textObjectsSetAddProbe(TextObjectAddProbe *probe);

// A text for owner (null: at the view centre) in font and colour; outlineColor -1 for none.
// rect, when given, gets the block's rectangle. 0, or -1 when not started, 20 texts are alive,
// the text is empty, the owner has no hex (it is held), or memory or the wrap fails. A later
// text of the same owner replaces the earlier one at the next tick.
int textObjectAdd(
    Object *owner, const char *text, int font, int color, int outlineColor, Rect *rect);
void textObjectsRenderInRect(Rect *rect);
int textObjectsGetCount();
void textObjectsRemoveByOwner(Object *owner);  // they go at the next tick
// The owner is being freed: its texts let go of it at once and go at the next tick.
void textObjectsForgetOwner(Object *owner);
void textObjectsTicker();
