/*
 * Builds the world first, then either the match or the scripted bots on top of it, and connects
 * them through a table of hooks. The world calls a hook with the DevGame as context, and the hook
 * passes the call on to the match or the bots. Creation and destruction run in opposite orders,
 * because the upper parts keep pointers into the world.
 */
#include "game.h"

#include "bots.h"
#include "match.h"
#include "poses.h"

#include <utility>

namespace {

DevGame* game_of(void* context) { return static_cast<DevGame*>(context); }

// The match's rules and bots in place of the development game's own.
void wire_match(DevPlayHooks* h) {
    h->spawn_point = [](void* c, int team, float out[3]) { devmatch_spawn_point(game_of(c)->match, team, out); };
    h->spawned = [](void* c, int id) { devmatch_spawned(game_of(c)->match, id); };
    h->joined = [](void* c, int id) { devmatch_joined(game_of(c)->match, id); };
    h->gone = [](void* c, int id) { devmatch_gone(game_of(c)->match, id); };
    h->hit = [](void* c, int shooter, int victim, int type) { devmatch_hit(game_of(c)->match, shooter, victim, type); };
    h->grenade = [](void* c, int thrower, const PacketGrenade& g) {
        return devmatch_grenade(game_of(c)->match, thrower, g);
    };
    h->run = [](void* c, double now) { devmatch_run(game_of(c)->match, now); };
    h->fill_state = [](void* c, PacketStateData* state) { devmatch_fill_state(game_of(c)->match, state); };
}

void wire_bots(DevPlayHooks* h) {
    h->bots_start = [](void* c, double now) { devbots_start(game_of(c)->bots, now); };
    h->bots_tick = [](void* c, double now) { devbots_tick(game_of(c)->bots, now); };
}

} // namespace

DevGame* devgame_create(const DevPlayOptions& options, const std::vector<uint8_t>& vxl, int gamemode,
                        DevPlaySend send) {
    auto* game = new DevGame;
    // The world has to exist before the match or the bots, which are both created from it.
    game->play = devplay_create(options, vxl, gamemode, std::move(send));
    DevPlayHooks hooks;
    hooks.context = game;
    // The match brings bots of its own; the development game's follow their scripts.
    if (options.match) {
        game->match = devmatch_create(game->play, devplay_build(game->play), devplay_physics(game->play),
                                      devplay_fight(game->play), gamemode);
        wire_match(&hooks);
    } else {
        game->bots = devbots_create(game->play);
        wire_bots(&hooks);
    }
    hooks.move_next_object = [](void* c, int mode, int phase) {
        devposes_move_next_object(game_of(c)->play, mode, phase);
    };
    // Installed last, because the hooks reach through game->match or game->bots without a null
    // check.
    devplay_set_hooks(game->play, hooks);
    return game;
}

void devgame_destroy(DevGame* game) {
    if (!game)
        return;
    // The match goes before the world: its destruction still takes its listener off the build that
    // it got from there.
    devmatch_destroy(game->match);
    devbots_destroy(game->bots);
    devplay_destroy(game->play);
    delete game;
}
