// The program with a probe of the map view under the interface bar: the real main function,
// and on standard output (each report on a line of its own):
//   "probe: game loop at poll P"            the input recording's frame at which the game loop
//                                           starts
//   "probe: bar X,Y WxH shown|hidden"       the bar's window at the loop's first frame
//   "probe: hex T at X,Y"                   where each hex of ASHVALE_PROBE_HEXES (a comma list)
//                                           lies on the screen at the loop's first frame
//   "probe: object I at L,T to R,B"         the screen rectangle of each object of
//                                           ASHVALE_PROBE_OBJECTS (ids) at the loop's first frame
//   "probe: mouse mode M"                   each mode the in-game mouse takes during the loop
//   "probe: map cursor art N"               each interface art the map's cursor shows
//   "probe: mouse cursor C"                 each in-game cursor id the mouse takes
//   "probe: cursor objects shown|hidden"    each change of the hex cursor's visibility
//   "probe: under the mouse I"              each object id (-1 none) under the cursor
//   "probe: player at hex T"                each hex the player stands on during the loop
//   "probe: player acts on object I"        the first sequence of the player's on object id I
// ASHVALE_PROBE_AMMO=N leaves N rounds in the player's weapons at the loop's first frame.
// ASHVALE_PROBE_QUIT_FRAME=N asks the loop to end at its frame N; after the game "e" is queued
// every few frames, so that the program exits from the menu; with ASHVALE_PROBE_GAMES=N only
// after the N-th game (a game loaded from the menu is the second).
#include <set>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

#include <SDL.h>

#include "animation.h"
#include "game.h"
#include "game_mouse.h"
#include "input.h"
#include "interface.h"
#include "inventory.h"
#include "item.h"
#include "main.h"
#include "object.h"
#include "support/probe_game_loop.h"
#include "tile.h"
#include "vcr.h"
#include "window_manager.h"

static int gLastTile = -1;
static int gLastMode = -1;
static int gLastUnder = -2;
static int gLastHexCursorArt = -1;
static int gLastCursor = -2;
static int gLastHexCursorShown = -1;
static std::set<int> gActedOn;

static void reportStart()
{
    Rect bar;
    if (windowGetRect(gInterfaceBarWindow, &bar) == 0) {
        Window *window = windowGetWindow(gInterfaceBarWindow);
        probeReport("probe: bar %d,%d %dx%d %s", bar.left, bar.top, bar.right - bar.left + 1,
            bar.bottom - bar.top + 1, (window->flags & WINDOW_HIDDEN) != 0 ? "hidden" : "shown");
    } else {
        probeReport("probe: no bar");
    }
    const char *hexes = getenv("ASHVALE_PROBE_HEXES");
    for (const char *at = hexes; at != nullptr && *at != '\0';) {
        int tile = atoi(at);
        int x;
        int y;
        if (tileToScreenXY(tile, &x, &y, gDude->elevation) == 0) {
            // The hex's centre: its picture is 32 x 16 from that corner.
            probeReport("probe: hex %d at %d,%d", tile, x + 16, y + 8);
        }
        at = strchr(at, ',');
        at = at != nullptr ? at + 1 : nullptr;
    }
    const char *objects = getenv("ASHVALE_PROBE_OBJECTS");
    for (const char *at = objects; at != nullptr && *at != '\0';) {
        Object *object = objectFindById(atoi(at));
        if (object != nullptr) {
            Rect rect;
            objectGetRect(object, &rect);
            probeReport("probe: object %d at %d,%d to %d,%d", object->id, rect.left, rect.top,
                rect.right, rect.bottom);
        }
        at = strchr(at, ',');
        at = at != nullptr ? at + 1 : nullptr;
    }
}

static void setAmmo()
{
    const char *ammo = getenv("ASHVALE_PROBE_AMMO");
    if (ammo == nullptr) {
        return;
    }
    for (Object *item : { critterGetItem1(gDude), critterGetItem2(gDude) }) {
        if (item != nullptr && ammoGetCapacity(item) > 0) {
            ammoSetQuantity(item, atoi(ammo));
        }
    }
    interfaceUpdateItems(false, -1, -1);
}

static void probeFrame(int frame)
{
    if (frame == 1) {
        reportStart();
        setAmmo();
    }
    if (gameMouseGetMode() != gLastMode) {
        gLastMode = gameMouseGetMode();
        probeReport("probe: mouse mode %d", gLastMode);
    }
    int hexCursorArt = gGameMouseHexCursor != nullptr ? (gGameMouseHexCursor->fid & 0xFFF) : -1;
    if (hexCursorArt != gLastHexCursorArt) {
        gLastHexCursorArt = hexCursorArt;
        probeReport("probe: map cursor art %d", hexCursorArt);
    }
    if (gameMouseGetCursor() != gLastCursor) {
        gLastCursor = gameMouseGetCursor();
        probeReport("probe: mouse cursor %d", gLastCursor);
    }
    if ((int)gameMouseObjectsIsVisible() != gLastHexCursorShown) {
        gLastHexCursorShown = gameMouseObjectsIsVisible();
        probeReport("probe: cursor objects %s", gLastHexCursorShown ? "shown" : "hidden");
    }
    Object *under = gameMouseGetObjectUnderCursor(-1, true, gDude->elevation);
    int underId = under != nullptr ? under->id : -1;
    if (underId != gLastUnder) {
        gLastUnder = underId;
        probeReport("probe: under the mouse %d", underId);
    }
    if (gDude->tile != gLastTile) {
        gLastTile = gDude->tile;
        probeReport("probe: player at hex %d", gLastTile);
    }
    for (int slot = 0; slot < ANIMATION_SEQUENCE_LIST_CAPACITY; slot++) {
        const AnimationSequence *sequence = animationGetSequence(slot);
        if (sequence->nextStep == ANIMATION_SEQUENCE_FREE) {
            continue;
        }
        for (int step = 0; step < sequence->length; step++) {
            Object *target = sequence->steps[step].target;
            if (sequence->steps[step].owner == gDude && target != nullptr && target != gDude
                && gActedOn.insert(target->id).second) {
                probeReport("probe: player acts on object %d", target->id);
            }
        }
    }
}

int main(int argc, char **argv)
{
    return probeGameLoopMain(argc, argv, probeFrame, nullptr);
}
