/*
 * Turns the server's packets about players into changes of the player records, and passes what
 * follows from them on to the camera, the inventory, the chat and the sounds. player_events_init
 * registers the handlers, and the network calls them as packets arrive. Floats from the wire are
 * checked before they reach a record, and a refused packet or world record leaves it as it was.
 * Several handlers skip or treat apart the local player, whose movement, keys and buttons are run
 * on this side.
 */
#include "game/player_events.h"

#include <climits>
#include <cstdio>

#include "audio/sound.h"
#include "base/log.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/events.h"
#include "game/inventory.h"
#include "game/player.h"
#include "net/network.h"

namespace {

constexpr int WORLD_RECORD_SIZE = PACKET_WORLD_RECORD_SIZE;     // position and orientation
constexpr int WORLD_RECORD_WITH_ID_SIZE = WORLD_RECORD_SIZE + 1; // the player id first
constexpr float WORLD_MOVE_MIN_DISTANCE2 = 0.01f;
constexpr uint8_t JUMP_BIT = PLAYER_KEY_JUMP;
constexpr uint8_t BUTTON_BITS = PLAYER_BUTTON_PRIMARY | PLAYER_BUTTON_SECONDARY;
// The view a new player starts with: team 0 looks along +x, everybody else along -x.
constexpr float SPAWN_YAW_TEAM_0 = 1.57075f;
// Three times the yaw of team 0, so the two teams start out facing half a turn apart.
constexpr float SPAWN_YAW_OTHERS = 4.71225f;
constexpr float SPAWN_POLAR = 1.57075f;

// Takes the magazine and reserve from the weapon in the record, so p->weapon must be set before
// this is called.
void fill_ammunition(Player* p) {
    const WeaponInfo* w = weapon_info(p->weapon);
    p->ammo = w->magazine;
    p->ammo_reserve = w->reserve;
}

// Cuts a name longer than 19 characters and always ends it with a zero. The "%s" keeps percent
// signs in a name from being read as a format.
void set_name(Player* p, const char* name) { snprintf(p->name, sizeof p->name, "%s", name); }

void announce_join(const char* name, uint8_t team) {
    char line[CHAT_TEXT_SIZE];
    snprintf(line, sizeof line, "%s joined the %s team", name, events_team_name(team));
    chat_add(CHAT_LIST_CHAT, EVENTS_RED, line);
}

// The local player's view of his own creation: first person in a team, a free camera at the spawn
// for a spectator.
void local_camera_spawn(const Player* p) {
    if (p->team == TEAM_SPECTATOR) {
        camera_set_mode(CAMERA_SPECTATOR);
        camera_set_position(p->position.x, p->position.y, p->position.z);
        camera_set_angles(SPAWN_YAW_OTHERS, SPAWN_POLAR);
    } else {
        camera_set_mode(CAMERA_FIRST_PERSON);
        camera_set_angles(p->team == 0 ? SPAWN_YAW_TEAM_0 : SPAWN_YAW_OTHERS, SPAWN_POLAR);
    }
}

// ---- positions ----

void player_on_position(const PacketPositionData* d) {
    if (!events_wire_ok3(d->x, d->y, d->z)) {
        events_refuse(PACKET_POSITION_DATA, "a position that is not one");
        return;
    }
    player_set_wire_position(&players[local_player_id], d->x, d->y, d->z);
}

void player_on_orientation(const PacketOrientationData* d) {
    if (!events_wire_ok3(d->x, d->y, d->z)) {
        events_refuse(PACKET_ORIENTATION_DATA, "an orientation that is not a direction");
        return;
    }
    players[local_player_id].orientation = events_wire_direction(d->x, d->y, d->z);
}

// Applies one record of a world update. An id of one byte cannot leave the table of 256 players,
// so it is used as an index without a check; bytes must hold a whole record of position and
// orientation.
void world_record(uint8_t id, const uint8_t* bytes) {
    PacketWorldUpdateRecord r;
    if (!read_PacketWorldUpdateRecord(bytes, WORLD_RECORD_SIZE, &r))
        return;
    Player* p = &players[id];
    // The local player is left out because his own physics moves him; absent and dead players take
    // no updates either.
    if (!p->connected || !p->alive || id == local_player_id)
        return;
    if (!events_wire_ok3(r.x, r.y, r.z) || !events_wire_ok3(r.ox, r.oy, r.oz)) {
        events_refuse(PACKET_WORLD_UPDATE, "a player record that is not a position and direction");
        return;
    }
    const PlayerVec3 at = events_wire_position(r.x, r.y, r.z);
    const float dx = at.x - p->position.x, dy = at.y - p->position.y, dz = at.z - p->position.z;
    // A small difference leaves the position where the local physics steps put it, while the
    // orientation below is taken from every accepted record.
    if (dx * dx + dy * dy + dz * dz > WORLD_MOVE_MIN_DISTANCE2)
        player_set_wire_position(p, r.x, r.y, r.z);
    p->orientation = events_wire_direction(r.ox, r.oy, r.oz);
}

void player_on_world_update(const PacketWorldUpdate* u) {
    const int n = u->length;
    // The format is told from the length alone. A length both sizes divide, such as 600, is read
    // as records without ids because this test comes first.
    if (n >= WORLD_RECORD_SIZE && n % WORLD_RECORD_SIZE == 0) {
        // Record i is player i: there are no records past the last player.
        int count = n / WORLD_RECORD_SIZE;
        if (count > PLAYERS_MAX) {
            events_refuse(PACKET_WORLD_UPDATE, "records past the last player");
            count = PLAYERS_MAX;
        }
        for (int i = 0; i < count; i++)
            world_record(uint8_t(i), u->records + i * WORLD_RECORD_SIZE);
    } else if (n >= WORLD_RECORD_WITH_ID_SIZE && n % WORLD_RECORD_WITH_ID_SIZE == 0) {
        // Here each record names its player, so ids may come in any order and players may be
        // missing.
        for (int at = 0; at < n; at += WORLD_RECORD_WITH_ID_SIZE)
            world_record(u->records[at], u->records + at + 1);
    } else {
        // An empty update ends here as well, since both tests above ask for at least one record.
        log_debug("World update of %i bytes is neither 24- nor 25-byte records, ignored", n);
    }
}

// ---- input ----

void player_on_input(const PacketInputData* d) {
    Player* p = &players[d->player_id];
    // The local player's keys are his own; only the jump the server saw counts.
    if (d->player_id != local_player_id)
        p->keys = d->keys;
    // Set for the local player too, and cleared again by an input packet without the jump bit.
    p->jump_request = (d->keys & JUMP_BIT) ? 1 : 0;
}

void player_on_weapon_input(const PacketWeaponInput* d) {
    if (d->player_id == local_player_id)
        return;
    Player* p = &players[d->player_id];
    // Replaces just the two button bits and keeps the others: with primary held, a packet carrying
    // only secondary turns 0x01 into 0x02.
    p->buttons = uint8_t((p->buttons & ~BUTTON_BITS) | (d->buttons & BUTTON_BITS));
    const float now = events_now();
    // The time is renewed by every packet that has the bit set, even if the button was already
    // down.
    if (d->buttons & PLAYER_BUTTON_PRIMARY)
        p->primary_time = now;
    if (d->buttons & PLAYER_BUTTON_SECONDARY)
        p->secondary_time = now;
}

void player_on_set_tool(const PacketSetTool* d) { players[d->player_id].held_item = d->tool; }

void player_on_set_color(const PacketSetColor* d) {
    Player* p = &players[d->player_id];
    p->block_color[0] = d->red;
    p->block_color[1] = d->green;
    p->block_color[2] = d->blue;
}

void player_on_change_weapon(const ChangeWeaponPacket* d) {
    if (d->player_id == local_player_id) {
        log_warn_limited("Unexpected ChangeWeaponPacket");
        return;
    }
    players[d->player_id].weapon = d->weapon;
}

// ---- joining and leaving ----

void player_on_existing(const PacketExistingPlayer* d) {
    Player* p = &players[d->player_id];
    // Must be asked before player_reset clears connected; a repeated packet about a player already
    // in the game is thus not announced again.
    if (!p->connected)
        announce_join(d->name, d->team);
    player_reset(p);
    // No position is set here. With alive and connected set, world_record accepts the player's
    // next record and places him.
    p->alive = 1;
    p->connected = 1;
    p->team = d->team;
    p->weapon = d->weapon;
    p->held_item = d->tool;
    p->score = int(d->kills);
    p->block_color[0] = d->red;
    p->block_color[1] = d->green;
    p->block_color[2] = d->blue;
    fill_ammunition(p);
    set_name(p, d->name);
}

void player_on_create(const PacketCreatePlayer* d) {
    // Checked before anything is touched, so a refused spawn neither resets the record nor
    // announces anyone.
    if (!events_wire_ok3(d->x, d->y, d->z)) {
        events_refuse(PACKET_CREATE_PLAYER, "a spawn that is not a position");
        return;
    }
    Player* p = &players[d->player_id];
    // Respawns come through here as well: a player still connected is not announced, and his score
    // survives because player_reset leaves it alone.
    if (!p->connected)
        announce_join(d->name, d->team);
    player_reset(p);
    p->team = d->team;
    p->weapon = d->weapon;
    p->held_item = TOOL_GUN;
    p->alive = 1;
    p->connected = 1;
    player_set_wire_position(p, d->x, d->y, d->z);
    // Copies the converted position, so it has to follow player_set_wire_position.
    p->eye = p->position;
    set_name(p, d->name);
    const float facing = d->team == 0 ? 1.0f : -1.0f;
    // The same facing as the spawn yaws of the camera: team 0 along +x, everybody else along -x.
    p->orientation = p->orientation_smooth = PlayerVec3{facing, 0.0f, 0.0f};
    p->block_color[0] = p->block_color[1] = p->block_color[2] = PLAYER_DEFAULT_BLOCK_GREY;
    fill_ammunition(p);
    // What follows concerns only the local player's own spawn; the camera reads the team and
    // position filled in above.
    if (d->player_id != local_player_id)
        return;
    local_camera_spawn(p);
    network_set_logged_in(1);
    inventory_spawn();
}

void player_on_left(const PacketPlayerLeft* d) {
    Player* p = &players[d->player_id];
    // The name stays in the record for the line below, and clearing connected makes a later return
    // count as a new join.
    p->alive = 0;
    p->connected = 0;
    char line[CHAT_TEXT_SIZE];
    snprintf(line, sizeof line, "%s disconnected", p->name);
    chat_add(CHAT_LIST_CHAT, EVENTS_RED, line);
}

// ---- kills and reloads ----

void kill_feed_line(const PacketKillAction* k, const Player& victim, const Player& killer) {
    const bool local = k->victim_id == local_player_id || k->killer_id == local_player_id;
    // A death that does not involve the local player is listed only if its killer is connected and
    // in team 0 or 1.
    const bool killer_in_team = killer.connected && (killer.team == 0 || killer.team == 1);
    if (!local && !killer_in_team)
        return;
    char line[CHAT_TEXT_SIZE];
    switch (k->kill_type) {
    case KILL_WEAPON:
        snprintf(line, sizeof line, "%s killed %s (%s)", killer.name, victim.name, weapon_info(killer.weapon)->name);
        break;
    case KILL_HEADSHOT: snprintf(line, sizeof line, "%s killed %s (Headshot)", killer.name, victim.name); break;
    case KILL_SPADE: snprintf(line, sizeof line, "%s killed %s (Spade)", killer.name, victim.name); break;
    case KILL_GRENADE: snprintf(line, sizeof line, "%s killed %s (Grenade)", killer.name, victim.name); break;
    case KILL_FALL: snprintf(line, sizeof line, "%s fell too far", victim.name); break;
    case KILL_TEAM_CHANGE: snprintf(line, sizeof line, "%s changed teams", victim.name); break;
    // Any other kill type also ends up with this text, so line is filled whatever the packet says.
    default: snprintf(line, sizeof line, "%s changed weapons", victim.name); break;
    }
    chat_add(CHAT_LIST_KILLS, local ? EVENTS_RED : events_team_color(killer.team), line);
}

void player_on_kill(const PacketKillAction* k) {
    Player& victim = players[k->victim_id];
    Player& killer = players[k->killer_id];
    // False for a player's own death, such as a fall, and for a killer who has already left; then
    // no position is handed on and no score is given.
    const bool by_other = killer.connected && k->killer_id != k->victim_id;
    if (k->victim_id == local_player_id) {
        inventory_local_death(k->respawn_time, by_other ? &killer.position : nullptr);
        const PlayerVec3 from = by_other ? killer.position : PlayerVec3{0.0f, 0.0f, 0.0f};
        camera_death_start(local_player_id, from.x, from.y, from.z);
    }
    // Cleared after the inventory and camera calls above, which still find the local record as it
    // was at the moment of death.
    victim.alive = 0;
    victim.keys = 0;
    victim.buttons = 0;
    // Stops at INT_MAX, since going past it would be undefined for a signed int.
    if (by_other && killer.score < INT_MAX)
        killer.score++;
    kill_feed_line(k, victim, killer);
}

// The local player takes the exact counts the server sent. For others the counts are not used:
// their weapon's reload sound plays and follows them, and their ammunition is set back to full.
void player_on_reload(const PacketWeaponReload* r) {
    if (r->player_id == local_player_id) {
        inventory_set_ammo(r->ammo, r->reserved);
        return;
    }
    Player* p = &players[r->player_id];
    const WeaponInfo* w = weapon_info(p->weapon);
    const SoundChannel* channel = sound_create(nullptr, 0, w->reload_sound, p->position.x, p->position.y, p->position.z);
    sound_follow(channel, r->player_id);
    fill_ammunition(p);
}

} // namespace

void player_events_init(void) {
    // Gives the network the test by which it refuses packets about players who are not in the
    // game.
    network_known_players(player_known);
    // The parameter type of each handler tells network_on which packet it is for, so a new handler
    // needs only its own line here.
    network_on(player_on_position);
    network_on(player_on_orientation);
    network_on(player_on_world_update);
    network_on(player_on_input);
    network_on(player_on_weapon_input);
    network_on(player_on_set_tool);
    network_on(player_on_set_color);
    network_on(player_on_change_weapon);
    network_on(player_on_existing);
    network_on(player_on_create);
    network_on(player_on_left);
    network_on(player_on_kill);
    network_on(player_on_reload);
}
