#pragma once
// Animation sequences, the animation runner, the pathfinder and the player's walking and
// standing up. Until those issues only what critters call exists.
struct Object;

// Seam: a knocked-down critter gets up; nothing happens until the animation issues land.
int _dude_standup(Object *critter);
