#pragma once
// Blocks the server builds and destroys: block actions (13) and block lines (14). The map is edited
// as the server edited it, the local player's own edits included (they change the map only when they
// come back from the server); the acting player's record gives the colour of built blocks, so an edit
// naming a player who is not in the game, one outside the map and one in the layers an edit may not
// touch change nothing. Effects follow: the build sound, debris of removed blocks, and the search for
// blocks left floating. Main thread only.

enum {
    BLOCK_BUILD = 0,
    BLOCK_DESTROY = 1,
    BLOCK_SPADE_DESTROY = 2,   // the block and the ones above and below
    BLOCK_GRENADE_DESTROY = 3, // a 3 x 3 x 3 cube around the block
};

// Registers the handlers of block actions and block lines.
void world_events_init(void);
