/*
 * Runs the game of the development server: it keeps each player's state, answers the clients'
 * packets and tells the others what happened. A packet enters by devplay_client_packet, changes
 * the DevPlay record and the build, fight or physics module behind it, and goes out again under
 * the id of the connection it came from. devplay_tick drives what depends on time, in a fixed
 * order: movement, respawns, duels, the world update, then test events. Hooks, when set, take over
 * spawn points, hits, grenades and the movement itself, so the same code serves scripted bots and
 * a match. They are called with the lock held, which is recursive so that they can call back into
 * the public functions. The last part reads the command line options that choose all this.
 */
#include "play.h"

#include "build.h"
#include "fight.h"
#include "physics.h"
#include "rules.h"

#include "base/log.h"
#include "game/player.h"
#include "net/network_packets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>

namespace {

// Columns along x and along y. read_tops and surface both index tops as y * MAP_EXTENT + x, so
// they have to agree on this value.
constexpr int MAP_EXTENT = 512;
// Layers of a column, 0 at the top and 63 at the bottom.
constexpr int MAP_DEPTH = 64;
// A standing player's position is this far above the ground under his feet (wire Z grows down): his
// feet reach 2.25 below it, and a little higher than that he rests, where one step's fall already
// finds the ground (at exactly 2.25 the feet would touch the ground's top and every step would climb).
constexpr float STANDING_HEIGHT = 2.25f + 0.005f;
constexpr int FULL_HEALTH = 100;
// Kill types as the kill packet carries them. A change of team or weapon is played as a death by
// the player's own hand, which leads to a respawn with the new choice.
constexpr int KILL_WEAPON = 0, KILL_TEAM_CHANGE = 5, KILL_WEAPON_CHANGE = 6;
constexpr uint8_t BUTTON_PRIMARY = 0x01;
constexpr int DAMAGE_BY_PLAYER = 1;
constexpr double UNKNOWN_IDS_INTERVAL = 1.0;
constexpr int RESPAWN_SECONDS = 2; // the development game's; a match has the rules' own
// Ids the faulty modes send events for; no client or bot ever has them.
constexpr int GHOST_ID = 200;
// send_unknown_ids uses GHOST_ID + 0 to GHOST_ID + 11, that is 200 to 211, so the ghost that joins
// takes the next free id.
constexpr int GHOST_JOIN_ID = 212;
constexpr int GHOST_CREATE_ID = 250;

// Where the teams spawn: a square (DevPlayOptions::spawn_spread) around each team's point, on the
// ground; without a square, in the middle of the point's column.
constexpr float COLUMN_MIDDLE = 0.5f;
// Indexed by team, so valid for teams 0 and 1 alone; spawn_point deals with spectators before it
// gets here. Both points lie 96 columns from their edge of the map (512 - 416 = 96).
constexpr float SPAWN_X[2] = {96.0f, 416.0f};
constexpr float SPAWN_Y = 256.0f;
constexpr float SPECTATOR_HEIGHT = 10.0f; // above the ground at the map's centre

// A dead player waiting to come back. kill adds the entry, tick takes it out when the server's
// clock reaches its time, and leave and devplay_respawn_all drop it early.
struct Respawn {
    int id;
    // Server time in seconds, on the same clock as DevPlay::now.
    double at;
};

// The teams a client may ask for. Teams index SPAWN_X, so a value let through here that is neither
// 0, 1 nor spectator would read past that array.
bool joinable_team(int team) { return team == 0 || team == 1 || team == TEAM_SPECTATOR; }

} // namespace

// The whole state of one game. The methods expect the lock to be held already; the devplay_
// functions further down take it and then call them. The build, fight and physics objects belong
// to this record and are freed in devplay_destroy.
struct DevPlay {
    DevPlayOptions options;
    int gamemode = 0;
    DevPlaySend send;
    std::vector<uint8_t> tops; // the first solid layer of every column, y * 512 + x
    DevPlayer players[DEVPLAY_PLAYERS];
    // May fall below zero in hurt, which limits it for the packet but not here. spawn and
    // devplay_heal set it back to full.
    int hp[DEVPLAY_PLAYERS] = {};
    // Grows by one entry for each position a client reports. It is emptied when a client with the
    // same id becomes ready, not when one leaves, so the reports can still be read after a client
    // has gone.
    std::vector<DevPositionReport> positions[DEVPLAY_PLAYERS];
    std::vector<Respawn> respawns;
    DevBuild* build = nullptr; // the server's copy of the map and the players' blocks
    DevFight* fight = nullptr; // ammunition, hits and the bots' duels
    DevPhysics* physics = nullptr; // the clients' players move by the server's own physics
    DevPlayHooks hooks;            // the match's rules and bots (--match), or the scripted bots
    // A fixed seed: the same series of spawns gets the same places in each run.
    std::mt19937 random{4242};
    // Time of the latest tick. Packets that arrive between two ticks are stamped with this, not
    // with the moment they came in.
    double now = 0.0;
    // This and the two times below start at zero, so the first of each is due as soon as its other
    // conditions hold.
    double next_world_update = 0.0;
    double next_event = 0.0;
    double next_unknown_ids = 0.0;
    // Counts on without end; send_next_event takes it modulo the length of the event list.
    size_t event_index = 0;
    int chat_type = 0;
    int intel_phase = 0;
    int territory_phase = 0;
    int object_phase = 0;
    int world_updates = 0;
    // Set by the first client that is ready and not cleared again, so the bots start once and
    // world updates go on after the last client has left.
    bool any_ready = false;
    // Everything above, for the readers on other threads; the server thread takes it for each call.
    mutable std::recursive_mutex lock;

    // A hook of the modules above, when one is wired.
    template <typename... Hook, typename... Args>
    void call_hook(void (*hook)(void*, Hook...), Args&&... args) {
        // Hooks are optional: a null pointer is skipped. The context the hooks were registered
        // with goes first, before the arguments.
        if (hook)
            hook(hooks.context, std::forward<Args>(args)...);
    }

    // ---- packets ----

    template <typename T>
    void send_record(int to, int except, const T& record) {
        // With to at -1 the record goes to everybody; except names one id to leave out, or is -1
        // to leave out nobody.
        devplay_send_record(this, to, except, record);
    }

    // What a newcomer is told about a player who was in the game before him; devplay_client_ready
    // sends one for each.
    PacketExistingPlayer existing_record(int id) const {
        const DevPlayer& p = players[id];
        PacketExistingPlayer e{};
        e.player_id = uint8_t(id);
        e.team = uint8_t(p.team);
        e.weapon = uint8_t(p.weapon);
        e.tool = uint8_t(p.tool);
        e.kills = uint32_t(p.kills);
        // color is kept as red, green, blue while the packet names its parts blue first, hence
        // index 2 for blue.
        e.blue = p.color[2];
        e.green = p.color[1];
        e.red = p.color[0];
        // snprintf cuts a name too long for the field and still ends it with a zero.
        snprintf(e.name, sizeof e.name, "%s", p.name.c_str());
        return e;
    }

    // ---- the map ----

    void read_tops(const std::vector<uint8_t>& vxl) {
        // Start with the bottom layer everywhere, so that if the map data ends early the remaining
        // columns still have ground at layer 63.
        tops.assign(size_t(MAP_EXTENT) * MAP_EXTENT, uint8_t(MAP_DEPTH - 1));
        size_t at = 0;
        // The columns follow each other without an index, so each one has to be walked to its end
        // to find where the next begins.
        for (size_t column = 0; column < tops.size(); column++) {
            // A span opens with a header of four bytes; with fewer left there is no span to read.
            if (at + 4 > vxl.size())
                return;
            // The second byte of a column's first span is the layer where its top colours start,
            // which is the highest solid layer.
            tops[column] = vxl[at + 1];
            for (;;) {
                if (at + 4 > vxl.size())
                    return;
                // Length of the span in four-byte words with its header, then the first and the
                // last layer of its top colours.
                const int n = vxl[at], s = vxl[at + 1], e = vxl[at + 2];
                if (n == 0) {
                    // The last span of a column has length 0, so its size comes from its colours:
                    // one word each, plus the header. With s = 30 and e = 32 that is (3 + 1) * 4 =
                    // 16 bytes. When e lies below s there are no colours and just the 4 bytes of
                    // the header are skipped.
                    at += size_t(std::max(0, e - s + 1) + 1) * 4;
                    break;
                }
                // n is at least 1 here, so the walk moves forward each time and comes to an end.
                at += size_t(n) * 4;
            }
        }
    }

    // The first solid layer of the column as the map was loaded. tops is not changed by building
    // or digging; devplay_column_top asks the build for the present state.
    float surface(float x, float y) const {
        // Written as a negated comparison so that NaN also ends in column 0 and is not cast to
        // int. Values outside the map go to its nearest edge: -3.2 gives 0, 600 gives 511.
        auto cell = [](float v) { return !(v >= 0.0f) ? 0 : v >= MAP_EXTENT ? MAP_EXTENT - 1 : int(v); };
        return float(tops[size_t(cell(y)) * MAP_EXTENT + size_t(cell(x))]);
    }

    // The z of a player standing there. As z grows down, standing higher means subtracting: a
    // surface at layer 40 gives 40 - 2.255 = 37.745.
    float ground(float x, float y) const { return surface(x, y) - STANDING_HEIGHT; }

    // Chooses where a player of this team appears. The first match wins: the match's hook, then
    // the place for spectators, then the team's square or the middle of its column.
    void spawn_point(int team, float out[3]) {
        // Spectators are not passed to the hook; they get the place over the centre in a match
        // too.
        if (hooks.spawn_point && team != TEAM_SPECTATOR) {
            hooks.spawn_point(hooks.context, team, out);
            return;
        }
        if (team == TEAM_SPECTATOR) {
            out[0] = MAP_EXTENT / 2.0f;
            out[1] = MAP_EXTENT / 2.0f;
            // Smaller z is higher, so the height is taken off.
            out[2] = ground(out[0], out[1]) - SPECTATOR_HEIGHT;
            return;
        }
        if (options.spawn_spread > 0) {
            // The option is the full side of the square, so the offset runs half of it either way:
            // 32 gives -16 to 16, and team 0 appears with x from 80 to 112.
            std::uniform_real_distribution<float> spread(-options.spawn_spread / 2, options.spawn_spread / 2);
            out[0] = SPAWN_X[team] + spread(random);
            out[1] = SPAWN_Y + spread(random);
        } else {
            // Half a block in, so 96.5 and 256.5: on the corner at 96, 256 the player would stand
            // over four columns at once.
            out[0] = SPAWN_X[team] + COLUMN_MIDDLE;
            out[1] = SPAWN_Y + COLUMN_MIDDLE;
        }
        // Comes last because the height depends on the column that was drawn.
        out[2] = ground(out[0], out[1]);
    }

    // ---- players ----

    void spawn(int id) {
        // Serves a first join as well as a respawn. The team, weapon, tool and name must be set
        // before; position and orientation are worked out here, before the physics and the packet
        // take them.
        DevPlayer& p = players[id];
        p.joined = true;
        p.alive = true;
        // devplay_respawn_all also spawns players who are still alive, so keys and buttons held
        // until now have to be let go here and not just in kill.
        p.keys = 0;
        p.buttons = 0;
        hp[id] = FULL_HEALTH;
        // Blocks and ammunition are counted by the server as well as the client, so both counts
        // start afresh with the new life.
        devbuild_refill(build, id);
        devfight_spawn(fight, id, p.weapon);
        spawn_point(p.team, p.position);
        // Team 0 looks along +x and the others along -x; with the teams' own points at x 96 and
        // 416 the two sides face each other.
        p.orientation[0] = p.team == 0 ? 1.0f : -1.0f;
        p.orientation[1] = p.orientation[2] = 0.0f;
        // A bot's script places it; a client's player (and a bot of the match) moves by the inputs the
        // server hears.
        if ((!p.bot || options.match) && p.team != TEAM_SPECTATOR)
            devphysics_start(physics, id, p.position, p.orientation, p.tool);
        // Goes to everybody, the player himself included: this is how his client learns where he
        // starts.
        PacketCreatePlayer c{};
        c.player_id = uint8_t(id);
        c.weapon = uint8_t(p.weapon);
        c.team = uint8_t(p.team);
        c.x = p.position[0];
        c.y = p.position[1];
        c.z = p.position[2];
        snprintf(c.name, sizeof c.name, "%s", p.name.c_str());
        send_record(-1, -1, c);
        log_info("devserver: player %i (%s) spawns in team %i at %.1f %.1f %.1f", id, p.name.c_str(), p.team,
                 p.position[0], p.position[1], p.position[2]);
        // The burst is made for a client to read, so a bot's spawn does not set it off.
        if (options.faults.nan_floats && !p.bot)
            nan_burst(id);
        // Last, so that the hook finds the player complete and the clients already know of him.
        call_hook(hooks.spawned, id);
    }

    // Ends a life: tells the clients, stops all that moves or shoots for the victim and books his
    // respawn. Also used for a change of team or weapon, with the player as his own killer.
    void kill(int victim, int killer, int type, int respawn_seconds) {
        // The field is one byte, so the time is held to 0 to 255: 300 goes out as 255 and -1 as 0.
        PacketKillAction k{uint8_t(victim), uint8_t(killer), uint8_t(type), uint8_t(std::clamp(respawn_seconds, 0, 255))};
        // Sent before the victim is looked up, so a caller can send a kill for an id that is not
        // in the game; the server's own state then stays as it was.
        send_record(-1, -1, k);
        if (victim < 0 || victim >= DEVPLAY_PLAYERS || !players[victim].joined)
            return;
        log_info("devserver: player %i (%s) killed by player %i (kill type %i)", victim, players[victim].name.c_str(),
                 killer, type);
        // Called while the victim still counts as alive, so the hook sees him as he was.
        call_hook(hooks.gone, victim);
        players[victim].alive = false;
        players[victim].keys = players[victim].buttons = 0;
        // From here devphysics_position has nothing for him, so his position stays where he died.
        devphysics_stop(physics, victim);
        // Follows the clearing of the buttons: for a bot that dies in its own duel set_buttons
        // then finds no change and sends nothing.
        end_duels_of(victim);
        // A death by one's own hand counts for nobody, and the killer's id is checked before it is
        // used as an index.
        if (killer != victim && killer >= 0 && killer < DEVPLAY_PLAYERS && players[killer].joined)
            players[killer].kills++;
        // tick spawns him at the first call at or after this time. A negative wait counts as none.
        respawns.push_back({victim, now + std::max(0, respawn_seconds)});
    }

    // Takes a player out of the game. As in kill, the packet goes out even for an id that is not
    // in it. present is left alone, so a client who is still connected can join again.
    void leave(int id) {
        send_record(-1, -1, PacketPlayerLeft{uint8_t(id)});
        if (id < 0 || id >= DEVPLAY_PLAYERS)
            return;
        // Before the flags are cleared, as in kill, and just for a player who was in the game.
        if (players[id].joined)
            call_hook(hooks.gone, id);
        players[id].joined = players[id].alive = false;
        devphysics_stop(physics, id);
        end_duels_of(id);
        // A respawn still booked would otherwise come due after he had joined again, and spawn him
        // a second time.
        respawns.erase(std::remove_if(respawns.begin(), respawns.end(), [id](const Respawn& r) { return r.id == id; }),
                       respawns.end());
    }

    // Damage to a living player: his client hears his health and where it came from; none left kills.
    void hurt(int victim, int damage, int attacker, int kill_type, const float source[3]) {
        // Hits that arrive after the death are dropped, so one death is not sent and counted
        // twice.
        if (!players[victim].alive)
            return;
        // May go below zero; the packet shows 0 then. With 20 left, a damage of 49 leaves -29 here
        // and sends 0.
        hp[victim] -= damage;
        // A bot has no client to tell.
        if (!players[victim].bot) {
            const uint8_t type = attacker != victim ? DAMAGE_BY_PLAYER : 0;
            send_record(victim, -1, PacketSetHP{uint8_t(std::max(0, hp[victim])), type, source[0], source[1], source[2]});
        }
        // After the health packet, so the victim's client hears of his health first and then of
        // his death.
        if (hp[victim] <= 0)
            kill(victim, attacker, kill_type, options.respawn_seconds);
    }

    // One hit, from a client's packet or from a bot's duel. With a hook set the match decides
    // everything about it and nothing below runs.
    void hit(int shooter, const PacketHit& h) {
        if (hooks.hit) {
            hooks.hit(hooks.context, shooter, h.player_id, h.hit_type);
            return;
        }
        // The id comes out of a packet, so it is checked before it is used as an index.
        if (!players[shooter].alive || h.player_id >= DEVPLAY_PLAYERS)
            return;
        DevPlayer& victim = players[h.player_id];
        const int damage = devfight_damage(h.hit_type);
        // A negative damage marks a hit type that does no harm; such a hit is neither recorded nor
        // logged.
        if (!victim.alive || damage < 0)
            return;
        // Recorded ahead of the damage, so the hit that kills is in the list as well.
        devfight_record_hit(fight, DevHit{shooter, h.player_id, h.hit_type, now});
        log_info("devserver: player %i hits player %i (hit type %i)", shooter, int(h.player_id), int(h.hit_type));
        hurt(h.player_id, damage, shooter, devfight_kill_type(h.hit_type), players[shooter].position);
        // hurt may just have killed him, and only a survivor can turn on the shooter.
        if (!players[h.player_id].alive)
            return;
        // A bot a client hit turns on him, when asked to.
        if (options.shoot_back && victim.bot && !players[shooter].bot && !devfight_dueling(fight, h.player_id))
            duel(h.player_id, shooter, options.bot_step_ms / 1000.0);
    }

    // ---- duels ----

    void duel(int bot, int target, double seconds) {
        // Starts a bot shooting at a target for some seconds. Nothing happens unless both are
        // alive.
        if (!players[bot].alive || !players[target].alive)
            return;
        // The fight keeps the end as a point in time, not as a length: a step of 1000 ms at time
        // 12.0 ends at 13.0.
        devfight_duel(fight, bot, target, now + seconds);
        players[bot].tool = TOOL_GUN;
        send_record(-1, -1, PacketSetTool{uint8_t(bot), uint8_t(TOOL_GUN)});
        log_info("devserver: bot %i shoots at player %i", bot, target);
    }

    // Sends a change of buttons and nothing otherwise. run_duels calls this for each shot with the
    // trigger still held, and just the first one makes a packet.
    void set_buttons(int id, uint8_t buttons) {
        if (players[id].buttons == buttons)
            return;
        players[id].buttons = buttons;
        send_record(-1, -1, PacketWeaponInput{uint8_t(id), buttons});
    }

    // Lets go of the trigger for bots whose duel is over. One that has left the game is passed
    // over, as the clients no longer have a player with its id.
    void release_buttons(const std::vector<int>& bots) {
        for (int bot : bots)
            if (players[bot].joined)
                set_buttons(bot, 0);
    }

    // Called when a player dies or leaves. The fight drops his duels and names the bots whose duel
    // ended by it, so that their triggers do not stay pressed.
    void end_duels_of(int id) {
        std::vector<int> ended;
        devfight_forget(fight, id, &ended);
        release_buttons(ended);
    }

    // Each bot in a duel faces its target, holds the trigger and lands a torso hit per fire delay.
    void run_duels() {
        // The fire delay depends on the weapon, so the fight is handed a table of weapons by
        // player id.
        int weapons[DEVPLAY_PLAYERS];
        for (int id = 0; id < DEVPLAY_PLAYERS; id++)
            weapons[id] = players[id].weapon;
        std::vector<int> ended;
        const std::vector<DevShot> shots = devfight_due(fight, now, weapons, &ended);
        // Before the shots, so a bot whose time is up is seen to stop even when no shot is due.
        release_buttons(ended);
        for (const DevShot& s : shots) {
            DevPlayer& bot = players[s.bot];
            // The list was made before any of its shots landed, and an earlier one may have killed
            // this bot or its target.
            if (!bot.alive || !players[s.target].alive)
                continue;
            // Turns the bot by writing its orientation; the next world update carries it to the
            // clients.
            devfight_aim(bot.position, players[s.target].position, bot.orientation);
            set_buttons(s.bot, BUTTON_PRIMARY);
            // Takes the same way as a client's hit packet, so damage, recording and death are
            // alike for both.
            hit(s.bot, PacketHit{uint8_t(s.target), uint8_t(DEVFIGHT_HIT_TORSO)});
        }
    }

    // ---- building ----

    // Every client builds what the server confirms, the builder too; what it refuses nobody hears of.
    bool block_action(int id, PacketBlockAction d) {
        // The build checks the action against its own copy of the map and the player's record, and
        // changes the map only when it accepts.
        const DevBuildResult r = devbuild_action(build, id, players[id], d);
        if (r != DEVBUILD_APPLIED) {
            log_info("devserver: block action %i of player %i at %i %i %i refused: %s", d.action, id, d.x, d.y, d.z,
                     devbuild_result_text(r));
            return false;
        }
        // The id in the record is replaced by the real one before everybody hears it. d is a copy,
        // so the caller's record is untouched.
        d.player_id = uint8_t(id);
        send_record(-1, -1, d);
        return true;
    }

    void block_line(int id, PacketBlockLine d) {
        // Same course as block_action, with a single answer for the line.
        const DevBuildResult r = devbuild_line(build, id, players[id], d);
        if (r != DEVBUILD_APPLIED) {
            log_info("devserver: block line of player %i from %i %i %i to %i %i %i refused: %s", id, d.sx, d.sy, d.sz,
                     d.ex, d.ey, d.ez, devbuild_result_text(r));
            return;
        }
        d.player_id = uint8_t(id);
        send_record(-1, -1, d);
    }

    // ---- a client's packets ----

    // A position the client reports, kept beside where the server's own movement has him at this
    // moment (and logged so, for whoever measures the two against each other); from here the
    // server's movement goes on from the client's position, as real servers take it.
    void position_report(int id, const PacketPositionData& d) {
        // Starts as a report without a server position; server_known tells a reader whether the
        // second position means anything.
        DevPositionReport r{{d.x, d.y, d.z}, now, {0.0f, 0.0f, 0.0f}, false};
        // Has to come before devphysics_place below. Once the physics has taken over the client's
        // position the two would be equal and the distance always zero.
        r.server_known = devphysics_position(physics, id, r.server_position);
        positions[id].push_back(r);
        if (r.server_known) {
            const float dx = d.x - r.server_position[0], dy = d.y - r.server_position[1],
                        dz = d.z - r.server_position[2];
            log_info("devserver: player %i reports %.3f %.3f %.3f, server physics %.3f %.3f %.3f, apart %.3f", id,
                     d.x, d.y, d.z, r.server_position[0], r.server_position[1], r.server_position[2],
                     std::sqrt(dx * dx + dy * dy + dz * dz));
        }
        // The report above is kept for a client who has not joined too, but his position is not
        // taken over.
        DevPlayer& p = players[id];
        if (!p.joined)
            return;
        p.position[0] = d.x;
        p.position[1] = d.y;
        p.position[2] = d.z;
        devphysics_place(physics, id, p.position);
    }

    // A client's wish to enter the game. A refusal changes nothing, so he can ask again; a second
    // request from a player already in is refused, as it would spawn him anew.
    void join(int id, const PacketExistingPlayer& e) {
        DevPlayer& p = players[id];
        if (p.joined || !joinable_team(e.team) || e.weapon > 2) {
            log_warn("devserver: player %i asks to join team %i with weapon %i, refused", id, e.team, e.weapon);
            return;
        }
        p.team = e.team;
        p.weapon = e.weapon;
        // An unknown tool does not stop the join; 2 stands in for it.
        p.tool = e.tool <= 3 ? e.tool : 2;
        p.color[0] = e.red;
        p.color[1] = e.green;
        p.color[2] = e.blue;
        // A client without a name is called after his id, such as Player 5.
        p.name = e.name[0] ? e.name : "Player " + std::to_string(id);
        // Needs everything set above: the team chooses the spawn point, and weapon and name go
        // into its packet. The joined hook thus runs after the spawned hook.
        spawn(id);
        call_hook(hooks.joined, id);
    }

    // Takes one packet from a client: the first byte is its type and the rest the payload. A
    // payload its reader does not accept is dropped without an answer.
    void client_packet(int id, const uint8_t* data, int length) {
        const uint8_t* payload = data + 1;
        // May be 0 for a packet of one byte, which is left to the readers to judge.
        const int n = length - 1;
        DevPlayer& p = players[id];
        switch (data[0]) {
        case PACKET_POSITION_DATA: {
            PacketPositionData d;
            if (read_PacketPositionData(payload, n, &d))
                position_report(id, d);
            break;
        }
        case PACKET_ORIENTATION_DATA: {
            PacketOrientationData d;
            // Not passed on at once; the others see the new direction in the next world update.
            if (read_PacketOrientationData(payload, n, &d)) {
                p.orientation[0] = d.x;
                p.orientation[1] = d.y;
                p.orientation[2] = d.z;
                devphysics_set_orientation(physics, id, p.orientation);
            }
            break;
        }
        case PACKET_INPUT_DATA: {
            PacketInputData d;
            // The key state goes three ways: into the record, into the physics that moves the
            // player, and to everybody but the sender, who knows his own keys.
            if (read_PacketInputData(payload, n, &d) && p.joined) {
                p.keys = d.keys;
                devphysics_set_keys(physics, id, d.keys);
                send_record(-1, id, PacketInputData{uint8_t(id), d.keys});
            }
            break;
        }
        case PACKET_WEAPON_INPUT: {
            PacketWeaponInput d;
            if (read_PacketWeaponInput(payload, n, &d) && p.joined) {
                p.buttons = d.buttons;
                devphysics_set_buttons(physics, id, d.buttons);
                send_record(-1, id, PacketWeaponInput{uint8_t(id), d.buttons});
            }
            break;
        }
        case PACKET_HIT: {
            PacketHit d;
            if (read_PacketHit(payload, n, &d) && p.joined)
                hit(id, d);
            break;
        }
        case PACKET_GRENADE: {
            PacketGrenade d;
            // Without a hook each grenade is passed on; with one, the hook sees it first and can
            // stop it by returning false.
            if (read_PacketGrenade(payload, n, &d) && p.joined &&
                (!hooks.grenade || hooks.grenade(hooks.context, id, d))) {
                d.player_id = uint8_t(id);
                send_record(-1, id, d);
            }
            break;
        }
        case PACKET_SET_TOOL: {
            PacketSetTool d;
            // There are tools 0 to 3. Any other value is dropped, so the record, the physics and
            // the other clients keep the former tool.
            if (read_PacketSetTool(payload, n, &d) && p.joined && d.tool <= 3) {
                p.tool = d.tool;
                devphysics_set_tool(physics, id, d.tool);
                send_record(-1, id, PacketSetTool{uint8_t(id), d.tool});
            }
            break;
        }
        case PACKET_SET_COLOR: {
            PacketSetColor d;
            if (read_PacketSetColor(payload, n, &d) && p.joined) {
                p.color[0] = d.red;
                p.color[1] = d.green;
                p.color[2] = d.blue;
                d.player_id = uint8_t(id);
                // The sender is left out, since he chose the colour himself.
                send_record(-1, id, d);
            }
            break;
        }
        case PACKET_EXISTING_PLAYER: {
            PacketExistingPlayer d;
            if (read_PacketExistingPlayer(payload, n, &d))
                join(id, d);
            break;
        }
        case PACKET_BLOCK_ACTION: {
            PacketBlockAction d;
            if (read_PacketBlockAction(payload, n, &d))
                block_action(id, d);
            break;
        }
        case PACKET_BLOCK_LINE: {
            PacketBlockLine d;
            if (read_PacketBlockLine(payload, n, &d))
                block_line(id, d);
            break;
        }
        case PACKET_CHAT_MESSAGE: {
            PacketChatMessage d;
            // Text from a client who has not joined is dropped, as the others have no player to
            // show it for.
            if (!read_PacketChatMessage(payload, n, &d) || !p.joined)
                return;
            d.player_id = uint8_t(id);
            log_info("devserver: chat of type %i from player %i: %s", int(d.chat_type), id, d.text);
            if (d.chat_type == 1) {
                // Type 1 is for the team: one packet for each connected client in it, the sender
                // too, who sees his own line this way. Bots have no client, so the loop stops at
                // the client ids.
                for (int to = 0; to < DEVPLAY_CLIENT_IDS; to++)
                    if (players[to].present && players[to].team == p.team)
                        send_record(to, -1, d);
            } else {
                // Other types from a client become 0 and go to everybody; the remaining types are
                // for the server's own messages through chat.
                d.chat_type = 0;
                send_record(-1, -1, d);
            }
            break;
        }
        case PACKET_WEAPON_RELOAD: {
            PacketWeaponReload d;
            if (read_PacketWeaponReload(payload, n, &d) && p.joined) {
                // Everybody else hears the reload; the reloader gets the server's counts after it.
                d.player_id = uint8_t(id);
                // Sent before the counts are worked out, so the others get the reloader's own
                // numbers and he gets the server's.
                send_record(-1, id, d);
                const DevAmmo a = devfight_reload(fight, id, p.weapon, d.ammo);
                send_record(id, -1, PacketWeaponReload{uint8_t(id), uint8_t(a.magazine), uint8_t(a.reserve)});
                log_info("devserver: player %i reloads: %i and %i", id, a.magazine, a.reserve);
            }
            break;
        }
        case PACKET_CHANGE_TEAM: {
            PacketChangeTeam d;
            if (read_PacketChangeTeam(payload, n, &d) && p.joined && joinable_team(d.team) && d.team != p.team) {
                // Set before the kill: the respawn then uses the new team's spawn point, and the
                // clients learn the team from the packet that creates him.
                p.team = d.team;
                kill(id, id, KILL_TEAM_CHANGE, options.respawn_seconds);
            }
            break;
        }
        case PACKET_CHANGE_WEAPON: {
            ChangeWeaponPacket d;
            if (read_ChangeWeaponPacket(payload, n, &d) && p.joined && d.weapon <= 2 && d.weapon != p.weapon) {
                // Set first for the same reason: devfight_spawn hands out ammunition for the
                // weapon found in the record.
                p.weapon = d.weapon;
                kill(id, id, KILL_WEAPON_CHANGE, options.respawn_seconds);
            }
            break;
        }
        // Types the server has no use for are ignored, and the client stays connected.
        default: break;
        }
    }

    // ---- world updates ----

    // The record of a player as this server's faults want it.
    PacketWorldUpdateRecord world_record(int id) const {
        const DevPlayer& p = players[id];
        PacketWorldUpdateRecord r{p.position[0], p.position[1], p.position[2],
                                  p.orientation[0], p.orientation[1], p.orientation[2]};
        // Spoils the bots' records alone and the copy to be sent, not the stored position, so the
        // game itself goes on with finite numbers.
        if (options.faults.nan_floats && p.bot) {
            r.x = std::numeric_limits<float>::quiet_NaN();
            r.ox = std::numeric_limits<float>::infinity();
        }
        return r;
    }

    // Players who wait for a respawn are joined but not in the world, so they are left out of
    // updates.
    bool in_world(int id) const { return players[id].joined && players[id].alive; }

    void send_world_update() {
        // Builds one packet in either of two layouts. In one each record carries its player's id;
        // in the other the place of a record is the id.
        std::vector<uint8_t> out;
        uint8_t record[PACKET_WORLD_RECORD_SIZE];
        auto append = [&](const PacketWorldUpdateRecord& r) {
            write_PacketWorldUpdateRecord(&r, record, int(sizeof record));
            out.insert(out.end(), record, record + sizeof record);
        };
        // The fault of 257 records is a matter of the layout without ids, so it overrides the
        // record size chosen.
        if (options.world_record_size == 25 && !options.faults.records_257) {
            for (int id = 0; id < DEVPLAY_PLAYERS; id++) {
                if (!in_world(id))
                    continue;
                // One byte of id before each record makes the 25; players out of the world are
                // simply missing.
                out.push_back(uint8_t(id));
                append(world_record(id));
            }
        } else {
            // The record's place is the player's id, so the packet has to reach up to the highest
            // player in the world. With just players 0 and 32 there it holds 33 records, 31 of
            // them empty.
            int count = 1;
            for (int id = 0; id < DEVPLAY_PLAYERS; id++)
                if (in_world(id))
                    count = id + 1;
            // One record past the last player's: what a faulty server sends.
            if (options.faults.records_257)
                count = DEVPLAY_PLAYERS + 1;
            // The bound is tested before in_world, since with the fault on id runs one past the
            // end of the players array.
            for (int id = 0; id < count; id++) {
                if (id < DEVPLAY_PLAYERS && in_world(id))
                    append(world_record(id));
                else if (id >= DEVPLAY_PLAYERS)
                    append(PacketWorldUpdateRecord{1.0f, 2.0f, 3.0f, 1.0f, 0.0f, 0.0f});
                else
                    append(PacketWorldUpdateRecord{});
            }
        }
        // Happens only in the layout with ids, when nobody is in the world; the other one has at
        // least one record.
        if (out.empty())
            return;
        send(-1, -1, PACKET_WORLD_UPDATE, out.data(), int(out.size()));
        world_updates++;
    }

    // ---- faults ----

    // Every float-carrying event at once, with NaN and infinities, to a client that just spawned.
    void nan_burst(int to) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        send_record(to, -1, PacketPositionData{nan, 10.0f, 10.0f});
        send_record(to, -1, PacketOrientationData{inf, 0.0f, 0.0f});
        send_record(to, -1, PacketSetHP{uint8_t(90), uint8_t(DAMAGE_BY_PLAYER), nan, nan, nan});
        send_record(to, -1, PacketMoveObject{0, 0, nan, 10.0f, 10.0f});
        send_record(to, -1, PacketIntelDrop{uint8_t(to), inf, 1.0f, 1.0f});
        send_record(to, -1, PacketProgressBar{0, 0, 1, nan});
        send_record(to, -1, PacketGrenade{uint8_t(to), 1.0f, nan, 10.0f, 10.0f, 0.0f, 0.0f, 0.0f});
        PacketCreatePlayer c{};
        // An id of its own, so that the player with the broken position does not replace a real
        // one.
        c.player_id = GHOST_CREATE_ID;
        c.team = 0;
        c.x = nan;
        c.y = inf;
        c.z = -inf;
        snprintf(c.name, sizeof c.name, "NaN");
        send_record(to, -1, c);
    }

    // Events for ids nobody has, and values out of their ranges for players who are there.
    void send_unknown_ids() {
        // First events for ids nobody has, each with another id, so that whatever one of them
        // makes a client do does not hide the effect of the next.
        const uint8_t ghost = GHOST_ID;
        send_record(-1, -1, PacketInputData{ghost, 0x01});
        send_record(-1, -1, PacketWeaponInput{uint8_t(ghost + 1), 1});
        send_record(-1, -1, PacketSetTool{uint8_t(ghost + 2), 1});
        send_record(-1, -1, PacketSetColor{uint8_t(ghost + 3), 1, 2, 3});
        send_record(-1, -1, ChangeWeaponPacket{uint8_t(ghost + 4), 1});
        send_record(-1, -1, PacketKillAction{uint8_t(ghost + 5), uint8_t(ghost + 6), 0, 3});
        send_record(-1, -1, PacketPlayerLeft{uint8_t(ghost + 7)});
        send_record(-1, -1, PacketWeaponReload{uint8_t(ghost + 8), 5, 5});
        send_record(-1, -1, PacketIntelPickup{uint8_t(ghost + 9)});
        send_record(-1, -1, PacketIntelCapture{uint8_t(ghost + 10), 1});
        PacketChatMessage chat{};
        chat.player_id = uint8_t(ghost + 11);
        chat.chat_type = 1;
        snprintf(chat.text, sizeof chat.text, "from nobody");
        send_record(-1, -1, chat);
        PacketExistingPlayer odd{};
        // A player who joins with a team, weapon and tool that are all out of range.
        odd.player_id = GHOST_JOIN_ID;
        odd.team = 7;
        odd.weapon = 9;
        odd.tool = 6;
        snprintf(odd.name, sizeof odd.name, "Odd");
        send_record(-1, -1, odd);
        for (int id = 0; id < DEVPLAY_PLAYERS; id++) {
            if (!in_world(id))
                continue;
            send_record(-1, -1, PacketSetTool{uint8_t(id), 7});
            send_record(-1, -1, ChangeWeaponPacket{uint8_t(id), 9});
            // Sent without going through kill, so the server still counts the player as alive and
            // keeps him in its world updates.
            send_record(-1, -1, PacketKillAction{uint8_t(id), uint8_t(id), 9, 1});
        }
    }

    // ---- events in turn ----

    int first_client() const {
        // The joined client with the lowest id, or -1.
        for (int id = 0; id < DEVPLAY_CLIENT_IDS; id++)
            if (players[id].joined)
                return id;
        return -1;
    }

    // Ids in rising order, which send_next_event relies on for the first, the second and the last
    // bot.
    std::vector<int> bots_in_game() const {
        std::vector<int> ids;
        for (int id = DEVPLAY_FIRST_BOT_ID; id < DEVPLAY_PLAYERS; id++)
            if (players[id].joined)
                ids.push_back(id);
        return ids;
    }

    // Sends the next event of the list and starts over at its end. tick calls it only with a
    // client in the game and a list that is not empty, which the modulo needs.
    void send_next_event() {
        const std::vector<int> bots = bots_in_game();
        const int client = first_client();
        // Events happen to the first bot when there is one, so that the client can watch; without
        // bots they happen to him.
        const int someone = !bots.empty() ? bots.front() : client;
        const DevEvent e = options.events[event_index++ % options.events.size()];
        switch (e) {
        case DEVEVENT_KILL:
            if (someone >= 0) {
                // The second bot, if there are two. Otherwise the victim is his own killer and
                // nobody's count goes up.
                int killer = bots.size() > 1 ? bots[1] : someone;
                kill(someone, killer, KILL_WEAPON, options.respawn_seconds);
            }
            break;
        case DEVEVENT_CHAT: {
            // Goes through the types 0 to 7 and starts again, whether or not a client knows them
            // all.
            const int type = chat_type++ % 8;
            char text[64];
            snprintf(text, sizeof text, "Chat of type %i", type);
            chat(someone >= 0 ? someone : 255, type, text);
            break;
        }
        case DEVEVENT_LEFT:
            if (!bots.empty())
                leave(bots.back());
            // The bot with the highest id goes, so the ones the other events use stay longest.
            break;
        case DEVEVENT_HP:
            if (client >= 0) {
                const float* from = someone >= 0 ? players[someone].position : players[client].position;
                // Shows 75 on the client alone; the server's own count of his health does not
                // change.
                send_record(client, -1, PacketSetHP{75, DAMAGE_BY_PLAYER, from[0], from[1], from[2]});
            }
            break;
        case DEVEVENT_RESTOCK:
            // The client fills his blocks on it: so does the count his edits are checked against.
            if (client >= 0) {
                devbuild_refill(build, client);
                send_record(client, -1, PacketRestock{});
            }
            break;
        case DEVEVENT_INTEL:
            if (someone >= 0) {
                const float* at = players[someone].position;
                // The order is pickup, drop, pickup, capture, so that each drop and each capture
                // follows a pickup.
                switch (intel_phase++ % 4) {
                case 0:
                case 2: send_record(-1, -1, PacketIntelPickup{uint8_t(someone)}); break;
                case 1: send_record(-1, -1, PacketIntelDrop{uint8_t(someone), at[0], at[1], at[2]}); break;
                default: send_record(-1, -1, PacketIntelCapture{uint8_t(someone), 0}); break;
                }
            }
            break;
        case DEVEVENT_TERRITORY:
            // Progress and capture take turns. The counter has already gone up when the team is
            // worked out: the second call has 2 / 2 % 2 = 1, the fourth 4 / 2 % 2 = 0, so the
            // captures go to team 1 and team 0 in turn.
            if (territory_phase++ % 2 == 0)
                send_record(-1, -1, PacketProgressBar{0, 1, 1, 0.5f});
            else
                send_record(-1, -1, PacketTerritoryCapture{0, 0, uint8_t(territory_phase / 2 % 2)});
            break;
        case DEVEVENT_OBJECTS: call_hook(hooks.move_next_object, gamemode, object_phase++); break;
        }
    }

    // Any type is sent as given, unlike text from a client. A text too long for the packet is cut.
    void chat(int player, int type, const std::string& text) {
        PacketChatMessage c{};
        c.player_id = uint8_t(player);
        c.chat_type = uint8_t(type);
        snprintf(c.text, sizeof c.text, "%s", text.c_str());
        send_record(-1, -1, c);
    }

    // ---- time ----

    // Every step due of the players the server moves; the world hears where the steps left them.
    void move_players() {
        // Steps first, then copies the results. For those the physics does not move, such as
        // scripted bots, the dead and spectators, devphysics_position leaves the stored position
        // as it is.
        devphysics_run(physics, now);
        for (int id = 0; id < DEVPLAY_PLAYERS; id++)
            devphysics_position(physics, id, players[id].position);
    }

    // One round of the game. Movement comes first and the world update after respawns and duels,
    // so the update shows the state this round has reached.
    void tick(double t) {
        // Set before anything else, because kills, hits and duels in this round reckon from it.
        now = t;
        // A match runs the movement itself and brings the positions over with
        // devplay_sync_positions, so move_players must not run as well.
        if (hooks.run)
            hooks.run(hooks.context, now);
        else
            move_players();
        for (size_t i = 0; i < respawns.size();) {
            if (respawns[i].at <= now) {
                const int id = respawns[i].id;
                // Removed before the spawn, whose hook may change this list. i stays, because the
                // next entry has moved into its place.
                respawns.erase(respawns.begin() + long(i));
                // He may have gone since the entry was made.
                if (players[id].joined)
                    spawn(id);
            } else {
                i++;
            }
        }
        // Scripted bots and their duels belong to the game without a match; a match drives its
        // bots from its run hook.
        if (!hooks.run) {
            call_hook(hooks.bots_tick, now);
            run_duels();
        }
        // A rate of 10 gives 0.1 seconds. The lower limit of 1 keeps a rate of 0 from dividing by
        // zero.
        const double world_interval = 1.0 / std::max(1, options.world_rate);
        if (any_ready && now >= next_world_update) {
            // Counted from now, not from the time that was due: after a long pause one update goes
            // out and not a burst of old ones.
            next_world_update = now + world_interval;
            send_world_update();
        }
        // Waits for a client in the game, as the events are meant to be seen by one.
        if (first_client() >= 0 && !options.events.empty() && now >= next_event) {
            next_event = now + options.event_ms / 1000.0;
            send_next_event();
        }
        if (options.faults.unknown_ids && any_ready && now >= next_unknown_ids) {
            next_unknown_ids = now + UNKNOWN_IDS_INTERVAL;
            send_unknown_ids();
        }
    }
};

// ---- the server thread's calls ----

DevPlay* devplay_create(const DevPlayOptions& options, const std::vector<uint8_t>& vxl, int gamemode,
                        DevPlaySend send) {
    auto* play = new DevPlay;
    play->options = options;
    // Holds the number of bots to the ids there are for them, whoever filled in the options.
    play->options.bots = std::clamp(options.bots, 0, int(DEVPLAY_MAX_BOTS));
    // A negative time means that none was chosen. An explicit 0 is kept and brings the dead back
    // at the next tick.
    if (options.respawn_seconds < 0)
        play->options.respawn_seconds = options.match ? DEVRULES_RESPAWN_SECONDS : RESPAWN_SECONDS;
    play->gamemode = gamemode;
    play->send = std::move(send);
    play->read_tops(vxl);
    play->build = devbuild_create(vxl);
    play->fight = devfight_create();
    // The physics moves players on the build's map, so the build has to exist first.
    play->physics = devphysics_create(play->build);
    return play;
}

void devplay_set_hooks(DevPlay* play, const DevPlayHooks& hooks) {
    // Best set before the first client is ready: bots_start is called at that moment and not
    // again. The context is kept as a pointer and must outlive its use in ticks and packets.
    std::lock_guard<std::recursive_mutex> g(play->lock);
    play->hooks = hooks;
}

// These three still belong to the game and end with it. They are handed out without the lock,
// which the caller has to see to.
DevBuild* devplay_build(DevPlay* play) { return play->build; }
DevPhysics* devplay_physics(DevPlay* play) { return play->physics; }
DevFight* devplay_fight(DevPlay* play) { return play->fight; }

void devplay_destroy(DevPlay* play) {
    if (!play)
        return;
    // The physics goes before the build whose map it uses.
    devphysics_destroy(play->physics);
    devbuild_destroy(play->build);
    devfight_destroy(play->fight);
    delete play;
}

void devplay_client_ready(DevPlay* play, int id) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    DevPlayer& p = play->players[id];
    // Wipes what an earlier client with this id left behind. He is present now but not joined;
    // that takes his own player record, which join handles.
    p = DevPlayer{};
    p.present = true;
    play->positions[id].clear();
    // He hears of the others before he joins, so that their later packets are about players he
    // knows. The dead are included, since they are still in the game.
    for (int other = 0; other < DEVPLAY_PLAYERS; other++)
        if (other != id && play->players[other].joined)
            play->send_record(id, -1, play->existing_record(other));
    // Only the first client starts the bots.
    if (!play->any_ready) {
        play->any_ready = true;
        play->call_hook(play->hooks.bots_start, play->now);
    }
}

void devplay_client_packet(DevPlay* play, int id, const uint8_t* data, int length) {
    // A packet needs at least the byte with its type, and bots send none, so ids from the bots'
    // range are turned away too.
    if (!data || length < 1 || id < 0 || id >= DEVPLAY_CLIENT_IDS)
        return;
    std::lock_guard<std::recursive_mutex> g(play->lock);
    play->client_packet(id, data, length);
}

void devplay_client_left(DevPlay* play, int id) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    // A client who left before joining was not known to the others, so they are not told.
    if (play->players[id].joined)
        play->leave(id);
    devphysics_stop(play->physics, id);
    // Clears present as well, so team chat no longer goes to this id.
    play->players[id] = DevPlayer{};
}

void devplay_tick(DevPlay* play, double now) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    play->tick(now);
}

// ---- events ----

void devplay_kill(DevPlay* play, int victim, int killer, int type, int respawn_seconds) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    play->kill(victim, killer, type, respawn_seconds);
}

void devplay_chat(DevPlay* play, int player, int type, const std::string& text) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    play->chat(player, type, text);
}

void devplay_player_left(DevPlay* play, int player) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    play->leave(player);
}

void devplay_set_hp(DevPlay* play, int to_player, int health, int type, const float source[3]) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    // Changes what the client shows and not the health the server counts; devplay_hurt does both.
    play->send_record(to_player, -1, PacketSetHP{uint8_t(health), uint8_t(type), source[0], source[1], source[2]});
}

void devplay_restock(DevPlay* play, int to_player) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    // The client fills up his blocks on this packet, so the count his edits are checked against
    // must be filled too.
    devbuild_refill(play->build, to_player);
    play->send_record(to_player, -1, PacketRestock{});
}

void devplay_intel_pickup(DevPlay* play, int player) {
    // This and the objective calls that follow only send a packet. Nothing about the intel, the
    // territories or the objects is stored here, so the caller has to keep track of them.
    std::lock_guard<std::recursive_mutex> g(play->lock);
    play->send_record(-1, -1, PacketIntelPickup{uint8_t(player)});
}

void devplay_intel_drop(DevPlay* play, int player, const float position[3]) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    play->send_record(-1, -1, PacketIntelDrop{uint8_t(player), position[0], position[1], position[2]});
}

void devplay_intel_capture(DevPlay* play, int player, bool winning) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    play->send_record(-1, -1, PacketIntelCapture{uint8_t(player), uint8_t(winning ? 1 : 0)});
}

void devplay_territory_capture(DevPlay* play, int territory, bool winning, int team) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    play->send_record(-1, -1, PacketTerritoryCapture{uint8_t(territory), uint8_t(winning ? 1 : 0), uint8_t(team)});
}

void devplay_progress(DevPlay* play, int territory, int team, int rate, float progress) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    play->send_record(-1, -1, PacketProgressBar{uint8_t(territory), uint8_t(team), int8_t(rate), progress});
}

void devplay_move_object(DevPlay* play, int object, int team, const float position[3]) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    play->send_record(-1, -1, PacketMoveObject{uint8_t(object), uint8_t(team), position[0], position[1], position[2]});
}

// ---- for the bots ----

void devplay_spawn(DevPlay* play, int id) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    play->spawn(id);
}

void devplay_move(DevPlay* play, int id, const float position[3], const float orientation[3]) {
    // For bots whose place is decided by a script. No packet goes out, the next world update shows
    // it; for a player the physics moves, the next copy of its positions would replace this one.
    std::lock_guard<std::recursive_mutex> g(play->lock);
    memcpy(play->players[id].position, position, sizeof play->players[id].position);
    memcpy(play->players[id].orientation, orientation, sizeof play->players[id].orientation);
}

// A bot of the match moves by the physics on these, as a client's player on what his client sends.
void devplay_set_keys(DevPlay* play, int id, uint8_t keys) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    // The record, the physics and the clients all need the keys. Unlike a client's own input this
    // goes to everybody, since a bot has no sender to leave out.
    play->players[id].keys = keys;
    devphysics_set_keys(play->physics, id, keys);
    play->send_record(-1, -1, PacketInputData{uint8_t(id), keys});
}

void devplay_set_buttons(DevPlay* play, int id, uint8_t buttons) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    play->players[id].buttons = buttons;
    devphysics_set_buttons(play->physics, id, buttons);
    play->send_record(-1, -1, PacketWeaponInput{uint8_t(id), buttons});
}

void devplay_set_tool(DevPlay* play, int id, int tool) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    play->players[id].tool = tool;
    devphysics_set_tool(play->physics, id, tool);
    play->send_record(-1, -1, PacketSetTool{uint8_t(id), uint8_t(tool)});
}

void devplay_set_orientation(DevPlay* play, int id, const float orientation[3]) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    memcpy(play->players[id].orientation, orientation, sizeof play->players[id].orientation);
    // No packet here: directions travel with the world updates.
    devphysics_set_orientation(play->physics, id, orientation);
}

void devplay_set_color(DevPlay* play, int id, const uint8_t rgb[3]) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    memcpy(play->players[id].color, rgb, 3);
    // rgb is in the order red, green, blue and the packet starts with blue, so the parts are
    // turned round.
    play->send_record(-1, -1, PacketSetColor{uint8_t(id), rgb[2], rgb[1], rgb[0]});
}

// This and the next need no lock: they read tops, which stays as it was filled in devplay_create.
float devplay_ground(const DevPlay* play, float x, float y) { return play->ground(x, y); }
float devplay_surface(const DevPlay* play, float x, float y) { return play->surface(x, y); }

DevPlayer devplay_player(DevPlay* play, int id) {
    // Hands out a copy, so a reader on another thread keeps a consistent record while the game
    // goes on. An id out of range gives an empty one.
    std::lock_guard<std::recursive_mutex> g(play->lock);
    return id >= 0 && id < DEVPLAY_PLAYERS ? play->players[id] : DevPlayer{};
}

const DevPlayOptions& devplay_options(const DevPlay* play) { return play->options; }

double devplay_now(const DevPlay* play) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    return play->now;
}

std::vector<DevPositionReport> devplay_positions(DevPlay* play, int id) {
    // A copy too, as new reports may make the list move in memory.
    std::lock_guard<std::recursive_mutex> g(play->lock);
    return id >= 0 && id < DEVPLAY_PLAYERS ? play->positions[id] : std::vector<DevPositionReport>{};
}

int devplay_world_updates_sent(DevPlay* play) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    return play->world_updates;
}

int devplay_bots_joined(DevPlay* play) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    return int(play->bots_in_game().size());
}

// ---- for the match ----

const DevPlayer* devplay_players(const DevPlay* play) { return play->players; }

void devplay_add_bot(DevPlay* play, int id, int team, int weapon, const std::string& name) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    // Prepares a bot without putting it in the game: it is not joined until devplay_spawn, which
    // uses the team, weapon and name set here.
    DevPlayer& p = play->players[id];
    p.present = true;
    p.bot = true;
    p.team = team;
    p.weapon = weapon;
    p.name = name;
}

void devplay_sync_positions(DevPlay* play) {
    // For whoever steps the physics himself in the run hook: brings its positions into the
    // records, from which world updates, hits and distances are taken.
    std::lock_guard<std::recursive_mutex> g(play->lock);
    for (int id = 0; id < DEVPLAY_PLAYERS; id++)
        devphysics_position(play->physics, id, play->players[id].position);
}

void devplay_hurt(DevPlay* play, int victim, int damage, int attacker, int kill_type, const float source[3]) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    if (victim >= 0 && victim < DEVPLAY_PLAYERS)
        play->hurt(victim, damage, attacker, kill_type, source);
}

int devplay_health(const DevPlay* play, int id) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    return id >= 0 && id < DEVPLAY_PLAYERS ? play->hp[id] : 0;
}

void devplay_heal(DevPlay* play, int id) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    // Sets the count alone; the client hears nothing of it from here.
    if (id >= 0 && id < DEVPLAY_PLAYERS)
        play->hp[id] = FULL_HEALTH;
}

void devplay_respawn_all(DevPlay* play) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    // Whoever was waiting is spawned below, and an entry left in the list would spawn him once
    // more when its time came.
    play->respawns.clear();
    for (int id = 0; id < DEVPLAY_PLAYERS; id++)
        if (play->players[id].joined && play->players[id].team != TEAM_SPECTATOR)
            play->spawn(id);
}

void devplay_send_bytes(DevPlay* play, int to_id, int except_id, int packet_id, const uint8_t* payload, int length) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    play->send(to_id, except_id, packet_id, payload, length);
}

bool devplay_fill_state(DevPlay* play, PacketStateData* state) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    // False tells the caller that no match is there to describe the game state, and state is left
    // as it was.
    if (!play->hooks.fill_state)
        return false;
    play->hooks.fill_state(play->hooks.context, state);
    return true;
}

// ---- the command line ----

namespace {

// Splits at commas and refuses empty items: kill,chat gives two, while an empty text, kill,,chat
// and kill, with a comma at its end all fail.
bool parse_list(const std::string& text, std::vector<std::string>* out) {
    out->clear();
    size_t at = 0;
    // Equality is allowed so that a comma at the very end still yields its empty item and is
    // refused; substr accepts a start at the end of the text.
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (item.empty())
            return false;
        out->push_back(item);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return !out->empty();
}

bool parse_events(const std::string& text, std::vector<DevEvent>* out) {
    static const struct {
        const char* name;
        DevEvent event;
    } names[] = {{"kill", DEVEVENT_KILL},       {"chat", DEVEVENT_CHAT},   {"left", DEVEVENT_LEFT},
                 {"hp", DEVEVENT_HP},           {"restock", DEVEVENT_RESTOCK}, {"intel", DEVEVENT_INTEL},
                 {"territory", DEVEVENT_TERRITORY}, {"objects", DEVEVENT_OBJECTS}};
    std::vector<std::string> items;
    if (!parse_list(text, &items))
        return false;
    // A list given later replaces the earlier one. Order and repeats are kept, so kill,kill,chat
    // sends two kills to each chat.
    out->clear();
    for (const std::string& item : items) {
        bool found = false;
        for (const auto& n : names)
            if (item == n.name) {
                out->push_back(n.event);
                found = true;
            }
        if (!found)
            return false;
    }
    return true;
}

bool parse_faults(const std::string& text, DevPlayFaults* out) {
    // Only switches faults on, so several --bad options add up.
    std::vector<std::string> items;
    if (!parse_list(text, &items))
        return false;
    for (const std::string& item : items) {
        if (item == "nan")
            out->nan_floats = true;
        else if (item == "vertical")
            out->vertical = true;
        else if (item == "257")
            out->records_257 = true;
        else if (item == "unknown-ids")
            out->unknown_ids = true;
        else
            return false;
    }
    return true;
}

bool parse_int(const char* text, int low, int high, int* out) {
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    // Refuses text without digits, text with something after the number such as 12x, and values
    // out of range. A number too big for long comes back from strtol as its limit, which falls
    // outside the ranges used here.
    if (!end || *end || end == text || v < low || v > high)
        return false;
    *out = int(v);
    return true;
}

} // namespace

int devplay_parse_option(DevPlayOptions* o, int argc, char** argv, int* i) {
    // Returns 1 for an option it took, 0 for one it does not know, so that the caller can try it
    // elsewhere, and -1 after printing what was wrong. *i is left on the last argument used, so
    // the caller's loop steps past it as usual.
    const std::string a = argv[*i];
    auto value = [&]() -> const char* {
        if (*i + 1 >= argc) {
            fprintf(stderr, "%s needs a value\n", a.c_str());
            return nullptr;
        }
        // Moves *i onto the value, which keeps the caller from reading it as an option.
        return argv[++*i];
    };
    auto integer = [&](int low, int high, int* out) -> int {
        const char* v = value();
        if (!v)
            return -1;
        // The range is part of the message, so a limit changed in a call below is shown correctly
        // without more work.
        if (!parse_int(v, low, high, out)) {
            fprintf(stderr, "%s takes a number from %i to %i\n", a.c_str(), low, high);
            return -1;
        }
        return 1;
    };
    if (a == "--bots")
        return integer(0, DEVPLAY_MAX_BOTS, &o->bots);
    if (a == "--bot-step-ms")
        return integer(1, 600000, &o->bot_step_ms);
    if (a == "--bot-start-ms")
        return integer(0, 600000, &o->bot_start_ms);
    if (a == "--respawn")
        return integer(0, 255, &o->respawn_seconds);
    if (a == "--world-rate")
        return integer(1, 1000, &o->world_rate);
    if (a == "--event-ms")
        return integer(1, 600000, &o->event_ms);
    if (a == "--match") {
        o->match = true;
        return 1;
    }
    if (a == "--bot-skill")
        return integer(0, 3, &o->bot_skill);
    if (a == "--capture-limit")
        return integer(1, 255, &o->capture_limit);
    if (a == "--shoot-back") {
        o->shoot_back = true;
        return 1;
    }
    if (a == "--bot-loop") {
        o->bot_loop = true;
        return 1;
    }
    if (a == "--bot-walk") {
        // Read as a whole number and stored as float, because the option is used in reckoning with
        // positions.
        int blocks = 0;
        int r = integer(1, 256, &blocks);
        o->walk_blocks = float(blocks);
        return r;
    }
    if (a == "--spawn-spread") {
        int blocks = 0;
        int r = integer(0, 256, &blocks);
        o->spawn_spread = float(blocks);
        return r;
    }
    if (a == "--world-records") {
        // The two sizes the world update knows: 24 for records by place, 25 for records with an id
        // in front.
        int r = integer(24, 25, &o->world_record_size);
        return r;
    }
    if (a == "--bot-script") {
        const char* v = value();
        std::string error;
        if (!v)
            return -1;
        // On failure error holds the step that was not understood, for the message.
        if (!devbots_parse_script(v, &o->bot_script, &error)) {
            fprintf(stderr, "--bot-script: %s is not a step\n", error.c_str());
            return -1;
        }
        return 1;
    }
    if (a == "--events") {
        const char* v = value();
        if (!v)
            return -1;
        if (!parse_events(v, &o->events)) {
            fprintf(stderr, "--events takes kill, chat, left, hp, restock, intel, territory, objects\n");
            return -1;
        }
        return 1;
    }
    if (a == "--bad") {
        const char* v = value();
        if (!v)
            return -1;
        if (!parse_faults(v, &o->faults)) {
            fprintf(stderr, "--bad takes nan, vertical, 257, unknown-ids\n");
            return -1;
        }
        return 1;
    }
    return 0;
}

const char* devplay_usage(void) {
    // The defaults are written out by hand, so they have to be changed together with the code: the
    // respawn of 2 seconds, for instance, is RESPAWN_SECONDS.
    return "  --bots N             N bots join the game, teams in turn (ids from 32)\n"
           "  --bot-script LIST    what the bots do, step after step: join, walk, jump, crouch,\n"
           "                       tool, color, chat, fire, shoot (at the nearest client, a torso hit\n"
           "                       a shot, for a step's time), die, leave, wait, build (a block on the\n"
           "                       column ahead), dig (its top block, with the spade), pose (stand in\n"
           "                       a row 8 blocks before the first client, each bot in a pose of its\n"
           "                       own: standing, dead, crouched, sprinting, looking up, spade, block,\n"
           "                       grenade; it joins a bot not yet in) (a script without join joins\n"
           "                       first unless it starts with pose; default: join,walk with\n"
           "                       --bot-loop). With --bot-loop and --bot-step-ms the bots build and\n"
           "                       dig on a schedule\n"
           "  --bot-loop           the script starts again when it is done\n"
           "  --bot-step-ms MS     length of the timed steps (default 1000)\n"
           "  --bot-start-ms MS    the bots start MS after the first client has the map (default 500)\n"
           "  --bot-walk N         side of a bot's square walk in blocks (default 8)\n"
           "  --spawn-spread N     side of the square around a team's point players spawn in\n"
           "                       (default 32; 0: in the middle of the point's column)\n"
           "  --respawn S          seconds from a death to the respawn (default 2; a match's 8)\n"
           "  --shoot-back         a bot a client hits turns on him and fires back for a step's time\n"
           "                       (--bot-step-ms), a torso hit at its weapon's fire delay\n"
           "  --world-rate HZ      world updates per second (default 10)\n"
           "  --world-records 24|25  world update records: players by position (24, default) or with\n"
           "                       their ids (25)\n"
           "  --events LIST        events sent in turn while a client plays: kill, chat, left, hp,\n"
           "                       restock, intel, territory, objects (the next intel, base or\n"
           "                       territory moves to a row 12 blocks before the first client; three\n"
           "                       rounds, each territory owned by both teams and nobody)\n"
           "  --event-ms MS        time between those events (default 1000)\n"
           "  --bad LIST           faults of real servers: nan (NaN and infinite floats), vertical\n"
           "                       (bots look straight up and down), 257 (world updates of 257\n"
           "                       records), unknown-ids (events for players who are not there,\n"
           "                       teams, weapons, tools and kill types out of range)\n"
           "  --match              a match by the rules of real servers: every player moves by the\n"
           "                       player physics, hits are checked and cost what the weapon and the\n"
           "                       body part do, grenades and falls hurt, the objectives of --mode are\n"
           "                       played round after round; the --bots play it, two teams\n"
           "  --bot-skill N        how well the match's bots fight: 0 (slow, wild) to 3 (sharp);\n"
           "                       default 1\n"
           "  --capture-limit N    captures that win a round of capture the flag (default 10)\n";
}

// ---- fights ----

void devplay_duel(DevPlay* play, int bot, int target, double seconds) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    // duel uses both ids as indices without a check of its own.
    if (bot >= 0 && bot < DEVPLAY_PLAYERS && target >= 0 && target < DEVPLAY_PLAYERS)
        play->duel(bot, target, seconds);
}

int devplay_nearest_client(DevPlay* play, int id) {
    // The nearest living client who plays, seen from this player, or -1 when there is none. Teams
    // do not matter, and of two equally far the lower id wins.
    std::lock_guard<std::recursive_mutex> g(play->lock);
    const DevPlayer& from = play->players[id];
    int best = -1;
    float best_distance = 0.0f;
    for (int c = 0; c < DEVPLAY_CLIENT_IDS; c++) {
        const DevPlayer& p = play->players[c];
        if (c == id || !p.joined || !p.alive || p.team == TEAM_SPECTATOR)
            continue;
        const float dx = p.position[0] - from.position[0], dy = p.position[1] - from.position[1];
        // Squared and without height: it only serves to compare, so the root is not needed.
        // Offsets of 3 and 4 give 25.
        const float d = dx * dx + dy * dy;
        // The first candidate is taken whatever its distance, so best_distance needs no large
        // starting value.
        if (best < 0 || d < best_distance) {
            best = c;
            best_distance = d;
        }
    }
    return best;
}

std::vector<DevHit> devplay_hits(DevPlay* play) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    return devfight_hits(play->fight);
}

DevAmmo devplay_ammo(DevPlay* play, int id) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    return devfight_ammo(play->fight, id);
}

// ---- building ----

bool devplay_block_action(DevPlay* play, int id, int action, int x, int y, int z) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    // The same path as a client's edit, with the same checks and packets. True only when the build
    // applied it.
    return id >= 0 && id < DEVPLAY_PLAYERS && play->block_action(id, PacketBlockAction{uint8_t(id), uint8_t(action), x, y, z});
}

int devplay_column_top(DevPlay* play, int x, int y) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    // Follows edits, in contrast to devplay_surface, which answers from the map as it was loaded.
    return devbuild_column_top(play->build, x, y);
}

bool devplay_block_solid(DevPlay* play, int x, int y, int z) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    return devbuild_solid(play->build, x, y, z);
}

uint32_t devplay_block_color(DevPlay* play, int x, int y, int z) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    return devbuild_color(play->build, x, y, z);
}

int devplay_blocks(DevPlay* play, int id) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    return devbuild_blocks(play->build, id);
}

int devplay_edits_refused(DevPlay* play) {
    std::lock_guard<std::recursive_mutex> g(play->lock);
    return devbuild_refused(play->build);
}
