#pragma once
// The game's event modules. Each registers the handlers of the packets whose state it changes
// (network_on) from its init; event_handlers_init runs them all:
//
//     player_events   players joining, leaving, moving, dying, their tools and colours
//     inventory       the local player's health, blocks, grenades and ammunition
//     world_events    blocks built and destroyed
//     grenade_events  grenades thrown
//     objectives      the game mode's intels, bases and territories
//     chat            chat lines, the kill feed and the centre message
//
// What their handlers share (the checks of values from the wire, the clock, the team colours) is
// game/events.

// Registers the handlers of every event module. Once, after network_init.
void event_handlers_init(void);
