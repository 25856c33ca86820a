// The program with a probe of the player's inventory screen: the real main function, and on
// standard output (each report on a line of its own):
//   "probe: game loop at poll P"          the input recording's frame at which the game loop
//                                         starts
//   "probe: inventory at X,Y"             the screen's window, when it opens
//   "probe: list row R pid P"             each filled row of the list, when it opens
//   "probe: inventory closed"             when it closes
//   "probe: carries pid P quantity Q flags F"  each entry of the player's inventory (flags in
//                                         hex), after the screen closed and at the quit frame
//   "probe: bar hand H pid P fid F"       the bar's slot state of each hand (pid -1 empty), then
//   "probe: bar current hand H"
// ASHVALE_PROBE_QUIT_FRAME=N asks the loop to end at its frame N; after the game "e" is queued
// every few frames, so that the program exits from the menu.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <SDL.h>

#include "game.h"
#include "input.h"
#include "interface.h"
#include "inventory.h"
#include "main.h"
#include "object.h"
#include "support/probe_game_loop.h"
#include "vcr.h"
#include "window_manager.h"

static constexpr int LIST_ROWS = 6;

static bool gInventoryShown;

static void reportInventoryOpened()
{
    Rect rect;
    if (windowGetRect(gInventoryWindow, &rect) == 0) {
        probeReport("probe: inventory at %d,%d", rect.left, rect.top);
    }
    for (int row = 0; row < LIST_ROWS; row++) {
        Object *item = nullptr;
        if (_inven_from_button(1000 + row, &item, nullptr, nullptr) > 0 && item != nullptr) {
            probeReport("probe: list row %d pid %d", row, item->pid);
        }
    }
}

static void reportPlayerItems()
{
    const Inventory &inventory = gDude->data.inventory;
    for (int index = 0; index < inventory.length; index++) {
        const InventoryEntry &entry = inventory.items[index];
        probeReport("probe: carries pid %d quantity %d flags 0x%08x", entry.item->pid,
            entry.quantity, (unsigned int)entry.item->flags);
    }
    for (int hand = 0; hand < 2; hand++) {
        const InterfaceItemState *state = interfaceGetItemState(hand);
        if (state != nullptr) {
            probeReport("probe: bar hand %d pid %d fid %d", hand,
                state->item != nullptr ? state->item->pid : -1, state->itemFid);
        }
    }
    probeReport("probe: bar current hand %d", interfaceGetCurrentHand());
}

static void probeFrame(int)
{
    bool shown = gInventoryWindow != -1;
    if (shown && !gInventoryShown) {
        reportInventoryOpened();
    } else if (!shown && gInventoryShown) {
        probeReport("probe: inventory closed");
        reportPlayerItems();
    }
    gInventoryShown = shown;
}

int main(int argc, char **argv)
{
    return probeGameLoopMain(argc, argv, probeFrame, reportPlayerItems);
}
