#pragma once
// The development server's game: the players it knows (clients and bots), their joins, spawns,
// movements (a client's by the server's own physics, physics.h; a bot's by its script) and deaths, the world updates it relays at the rate real servers use, the events tests
// ask for, and the modes that send what a faulty server sends. Everything here runs on the server's
// thread, except the reading functions, which take the game's lock.
//
// Players: each client gets the id of its peer slot (0..31) in its world state; bots take the ids
// from DEVPLAY_FIRST_BOT_ID on. A client that has its map hears of every player already in (an
// existing-player each); its existing-player packet joins it, and every client then gets its
// create-player at a spawn of its team.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bots_script.h"
#include "fight.h"
#include "play_player.h"

#include "net/network_packets.h"

// Faults of real servers the game can imitate.
struct DevPlayFaults {
    bool nan_floats = false;    // world updates and a burst of events with NaN and infinite floats
    bool vertical = false;      // bots look straight up and down
    bool records_257 = false;   // world updates of 257 records of 24 bytes
    bool unknown_ids = false;   // events for players that are not there, and values out of range
};

// Events sent on their own, one after the other, while a client is in the game (the standalone
// program's stand-in for the requests of tests).
enum DevEvent {
    DEVEVENT_KILL,      // a bot kills another bot (or itself)
    DEVEVENT_CHAT,      // the next chat type (0 to 7) from a bot or the server
    DEVEVENT_LEFT,      // the last bot in the game leaves
    DEVEVENT_HP,        // the first client's health drops, hit by a bot
    DEVEVENT_RESTOCK,   // the first client is restocked
    DEVEVENT_INTEL,     // a bot picks the intel up, drops it, picks it up, captures it (in turn)
    DEVEVENT_TERRITORY, // progress on a territory, then its capture (in turn)
    DEVEVENT_OBJECTS,   // the next intel, base or territory moves before the first client (poses.h)
};

struct DevPlayOptions {
    int bots = 0;                          // bots in the game, teams in turn
    std::vector<DevBotStep> bot_script;    // empty: join and walk about for ever
    bool bot_loop = false;                 // the script starts again when done
    int bot_step_ms = 1000;                // length of a timed step
    int bot_start_ms = 500;                // after the first client has its map
    float walk_blocks = 8.0f;              // side of a bot's square path
    float spawn_spread = 32.0f;            // side of the square players spawn in; 0: the point's column
    int respawn_seconds = -1;              // after a death; -1: the game's own (2, a match's 8)
    bool shoot_back = false;               // a bot a client hits fires back at him for a step's time
    int world_rate = 10;                   // world updates per second
    int world_record_size = 24;            // 24: players in id order; 25: each with its id
    std::vector<DevEvent> events;          // sent in turn, every event_ms
    int event_ms = 1000;
    DevPlayFaults faults;
    // The match (match.h): the rules of real servers, bots that play, rounds.
    bool match = false;
    int bot_skill = 1;                     // 0 .. 3
    int capture_limit = 10;
};

// Reads one option of the game from a command line (args[i] and the value after it, for those
// that take one); advances i past what it used. 1: read; 0: not an option of the game; -1: a bad
// value (error printed).
int devplay_parse_option(DevPlayOptions* o, int argc, char** argv, int* i);
// The lines of --help for the game's options.
const char* devplay_usage(void);

// One position a client reported, with the time it came (seconds since the server started), and
// where the server's own movement had that player at that moment (server_known false: it did not
// move him, a spectator or a player not in the game).
struct DevPositionReport {
    float position[3];
    double time;
    float server_position[3];
    bool server_known;
};

// Where packets go: to one player's client (id) or to every client (id -1), except one (-1: none).
using DevPlaySend = std::function<void(int to_id, int except_id, int packet_id, const uint8_t* payload, int length)>;

struct DevPlay;
struct DevBuild;
struct DevPhysics;

// What the game tells the modules above it that give its players without a client their moves: the
// match (match.h) or the scripted bots (bots.h), and the object moves of the objects event (poses.h).
// Whoever puts the game together wires them (game.h); a null entry does nothing. Server thread,
// under the game's lock.
struct DevPlayHooks {
    void* context = nullptr;
    // The match's rules, in place of the development game's own where they differ: where a team
    // spawns; a player spawned, joined (a client's), died or left; a client's hit (null: the game
    // scores it itself); a client's grenade (false: refused, not relayed); the steps due by now, every
    // player's movement among them (null: the game's own physics); the mode data of the world state.
    void (*spawn_point)(void* context, int team, float out[3]) = nullptr;
    void (*spawned)(void* context, int id) = nullptr;
    void (*joined)(void* context, int id) = nullptr;
    void (*gone)(void* context, int id) = nullptr;
    void (*hit)(void* context, int shooter, int victim, int hit_type) = nullptr;
    bool (*grenade)(void* context, int thrower, const PacketGrenade& grenade) = nullptr;
    void (*run)(void* context, double now) = nullptr;
    void (*fill_state)(void* context, PacketStateData* state) = nullptr;
    // The scripted bots: the first client has its map; their scripts and movement up to now.
    void (*bots_start)(void* context, double now) = nullptr;
    void (*bots_tick)(void* context, double now) = nullptr;
    // The objects event: the next object of the mode moves (phase: how many moved before).
    void (*move_next_object)(void* context, int gamemode, int phase) = nullptr;
};

// The game on the map given (VXL bytes, for the spawn heights), with its mode (0 CTF, 1 TC): its
// players, its copy of the map and their movement; the match or the bots come through its hooks.
DevPlay* devplay_create(const DevPlayOptions& options, const std::vector<uint8_t>& vxl, int gamemode,
                        DevPlaySend send);
void devplay_destroy(DevPlay* play);
// Wired before the first tick.
void devplay_set_hooks(DevPlay* play, const DevPlayHooks& hooks);
// The parts the match plays on: the server's copy of the map, the movement, the ammunition.
DevBuild* devplay_build(DevPlay* play);
DevPhysics* devplay_physics(DevPlay* play);
DevFight* devplay_fight(DevPlay* play);

// The server thread's calls: a client has its map, sent a packet (id byte first), left; the time
// passes (seconds since the server started).
void devplay_client_ready(DevPlay* play, int id);
void devplay_client_packet(DevPlay* play, int id, const uint8_t* data, int length);
void devplay_client_left(DevPlay* play, int id);
void devplay_tick(DevPlay* play, double now);

// Events, on the server thread (the devserver_send_* requests of devserver.h run these).
void devplay_kill(DevPlay* play, int victim, int killer, int type, int respawn_seconds);
void devplay_chat(DevPlay* play, int player, int type, const std::string& text);
void devplay_player_left(DevPlay* play, int player);
void devplay_set_hp(DevPlay* play, int to_player, int health, int type, const float source[3]);
void devplay_restock(DevPlay* play, int to_player);
void devplay_intel_pickup(DevPlay* play, int player);
void devplay_intel_drop(DevPlay* play, int player, const float position[3]);
void devplay_intel_capture(DevPlay* play, int player, bool winning);
void devplay_territory_capture(DevPlay* play, int territory, bool winning, int team);
void devplay_progress(DevPlay* play, int territory, int team, int rate, float progress);
void devplay_move_object(DevPlay* play, int object, int team, const float position[3]);

// For the bots (bots.cpp), on the server thread: a player joins (or respawns) at a spawn of his
// team, takes a place, keys, buttons, tool or colour, and every client hears of it.
void devplay_spawn(DevPlay* play, int id);
void devplay_move(DevPlay* play, int id, const float position[3], const float orientation[3]);
void devplay_set_keys(DevPlay* play, int id, uint8_t keys);
void devplay_set_buttons(DevPlay* play, int id, uint8_t buttons);
void devplay_set_tool(DevPlay* play, int id, int tool);
void devplay_set_color(DevPlay* play, int id, const uint8_t rgb[3]);
// The resting height (wire Z of a standing player) of the column under a wire position.
float devplay_ground(const DevPlay* play, float x, float y);
// The wire Z of the ground itself there (the top of its first solid block).
float devplay_surface(const DevPlay* play, float x, float y);
// A player's record as it is now (a copy).
DevPlayer devplay_player(DevPlay* play, int id);
const DevPlayOptions& devplay_options(const DevPlay* play);
// Seconds since the server started, as of the last tick.
double devplay_now(const DevPlay* play);

// A block action of a player without a client (a bot), checked, applied and echoed as a client's;
// false when refused.
bool devplay_block_action(DevPlay* play, int id, int action, int x, int y, int z);
// The wire z of the topmost solid cell of a column of the server's map (64: none).
int devplay_column_top(DevPlay* play, int x, int y);

// A bot turns to the target and fires at him for that long (a duel, fight.h); the nearest living
// client of a player (-1: none).
void devplay_duel(DevPlay* play, int bot, int target, double seconds);
int devplay_nearest_client(DevPlay* play, int id);

// For the match (match.h), on the server thread: the players as they are (DEVPLAY_PLAYERS records);
// a bot of the match taking its place; its view; where the physics left everybody; damage and
// its death (source: where it came from, a wire position); a player's health, full again;
// everybody in a team at a spawn again (a new round); a packet to one client (to) or all (-1) but one.
const DevPlayer* devplay_players(const DevPlay* play);
void devplay_add_bot(DevPlay* play, int id, int team, int weapon, const std::string& name);
void devplay_set_orientation(DevPlay* play, int id, const float orientation[3]);
void devplay_sync_positions(DevPlay* play);
void devplay_hurt(DevPlay* play, int victim, int damage, int attacker, int kill_type, const float source[3]);
int devplay_health(const DevPlay* play, int id);
void devplay_heal(DevPlay* play, int id);
void devplay_respawn_all(DevPlay* play);
void devplay_send_bytes(DevPlay* play, int to_id, int except_id, int packet_id, const uint8_t* payload, int length);
template <typename T>
void devplay_send_record(DevPlay* play, int to_id, int except_id, const T& record);
// The match's mode data of the world state (false, and nothing written, without a match).
bool devplay_fill_state(DevPlay* play, PacketStateData* state);

// Readable from any thread.
std::vector<DevPositionReport> devplay_positions(DevPlay* play, int id);
// Every hit the server took (reported by clients or scored by bots), in order, and a player's
// magazine and reserve as the server counts them.
std::vector<DevHit> devplay_hits(DevPlay* play);
DevAmmo devplay_ammo(DevPlay* play, int id);
// The server's copy of the map (wire coordinates; colours red in the low byte), a player's blocks as
// the server counts them, and the block actions and lines it refused.
bool devplay_block_solid(DevPlay* play, int x, int y, int z);
uint32_t devplay_block_color(DevPlay* play, int x, int y, int z);
int devplay_blocks(DevPlay* play, int id);
int devplay_edits_refused(DevPlay* play);
std::vector<float> devplay_orientation(DevPlay* play, int id);
int devplay_world_updates_sent(DevPlay* play);
// Bots in the game now.
int devplay_bots_joined(DevPlay* play);

template <typename T>
void devplay_send_record(DevPlay* play, int to_id, int except_id, const T& record) {
    uint8_t buffer[PACKET_MAX_PAYLOAD];
    const int n = packet_write(&record, buffer, int(sizeof buffer));
    // The restock is the one packet without a payload.
    if (n > 0 || PacketTraits<T>::id == PACKET_RESTOCK)
        devplay_send_bytes(play, to_id, except_id, PacketTraits<T>::id, buffer, n);
}

