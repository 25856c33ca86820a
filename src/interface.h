#pragma once
// The interface bar at the bottom of the map view, and the display monitor in it.

// Set from "xr_res.ini" section "IFACE" by the video-mode start-up.
extern bool gInterfaceBarMode;  // true: the bar overlays the map view
extern int gInterfaceBarWidth;  // -1: the bar's own width
extern int gInterfaceSidePanelsImageId;
extern bool gInterfaceSidePanelsExtendFromScreenEdge;
