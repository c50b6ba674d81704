#pragma once
// The match (--match): a local game against bots, by the rules real servers apply (rules.h). Every
// player moves by the player physics on his inputs, one step each 60th of a second: a client's by the
// inputs his client sends, a bot's by the inputs its brain (brain.h) gives it, so a bot can do nothing
// a player cannot. Hits are validated as those servers validate them (the shooter alive and holding
// the tool, the weapon's delay respected, the target an enemy in range and in view) and cost what the
// rules say; grenades fly as the clients' do (game/grenade.h) and blow up players and blocks; falls
// hurt; players restock at their base; the objectives (objectives.h) are played until a team reaches
// the capture limit or holds every territory, and then the next round starts on the same map: scores
// back to nothing, the objectives home and everybody at his spawn. The game (play.h) calls in here,
// through the hooks game.h wires, for what it hears and at every tick; the match's bots (brain.h) do
// what they do through the hooks the match gives them. Server thread only, under the game's lock.
#include "objectives.h"

#include "game/grenade.h"
#include "net/network_packets.h"

struct DevPlay;
struct DevBuild;
struct DevPhysics;
struct DevFight;
struct DevMatch;

// The match on the game's map, with the game's players, movement and ammunition; its bots join at once.
DevMatch* devmatch_create(DevPlay* play, DevBuild* build, DevPhysics* physics, DevFight* fight, int gamemode);
void devmatch_destroy(DevMatch* match);

// Every 60th of a second due by now (seconds of the server's clock): the bots think, everybody moves,
// falls hurt, grenades fly and explode, the objectives and the restocks follow the players.
void devmatch_run(DevMatch* match, double now);

// What the game hears of a client and tells of its players.
void devmatch_hit(DevMatch* match, int shooter, int victim, int hit_type);
// A grenade a client threw: false (and not to be relayed) when he could not have thrown it.
bool devmatch_grenade(DevMatch* match, int thrower, const PacketGrenade& grenade);
void devmatch_spawned(DevMatch* match, int id);
// A client's player joined the game: a bot greets him.
void devmatch_joined(DevMatch* match, int id);
// A death or a leave: the intel he carried falls, his grenades in flight stay.
void devmatch_gone(DevMatch* match, int id);
// A player of the game was hurt by another (or by himself): a bot turns to where it came from.
void devmatch_hurt(DevMatch* match, int victim, int attacker);

// Where a player of the team spawns now (a wire position standing on the ground).
void devmatch_spawn_point(DevMatch* match, int team, float out[3]);
// The world state's mode data as the match stands.
void devmatch_fill_state(const DevMatch* match, PacketStateData* state);

// The objectives, rounds and counts, for the bots and for tests.
const DevObjectives& devmatch_objectives(const DevMatch* match);
int devmatch_round(const DevMatch* match);
int devmatch_grenades(const DevMatch* match, int id);
// The map as the physics asks it.
const PlayerMap& devmatch_map(const DevMatch* match);

// What a bot does (its brain's hooks), each checked and applied as a client's would be, and heard by every
// client: a shot of its gun along its view (the server finds what it hits), a grenade thrown along a
// velocity with a fuse, a block built or dug, a reload.
void devmatch_bot_shoot(DevMatch* match, int bot, float spread_factor);
void devmatch_bot_throw(DevMatch* match, int bot, const float velocity[3], float fuse);
bool devmatch_bot_block(DevMatch* match, int bot, int action, int x, int y, int z);
void devmatch_bot_reload(DevMatch* match, int bot);

// A bot asks the path worker for a way (answers come back to its brain).
void devmatch_request_path(DevMatch* match, int bot, int serial, const struct DevPathQuery& query);
