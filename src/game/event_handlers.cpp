/*
 * Runs the event modules' inits in a fixed order; inventory_init already reads the local player's
 * weapon from players.
 */
#include "game/event_handlers.h"

#include "game/chat.h"
#include "game/grenade.h"
#include "game/inventory.h"
#include "game/objectives.h"
#include "game/player_events.h"
#include "game/world_events.h"

void event_handlers_init(void) {
    player_events_init();
    inventory_init();
    world_events_init();
    grenade_events_init();
    objectives_init();
    chat_init();
}
