/*
 * Runs a full match on the server: it judges hits and grenades, applies falls and restocks, plays
 * the objectives and rounds, and drives bots that think for themselves. Time advances in fixed
 * physics steps inside devmatch_run, and each step takes path answers, lets the bots act, moves
 * the players and then applies the consequences. Clients' hits and bots' pellets go through the
 * same checks, and damage is handed to the game rather than applied here. The match listens to map
 * edits to keep the path worker's copy of the map and the bots' routes current.
 */
#include "match.h"

#include "brain.h"
#include "build.h"
#include "fight.h"
#include "paths.h"
#include "physics.h"
#include "play.h"
#include "rules.h"
#include "sight.h"

#include "base/log.h"
#include "game/events.h"
#include "game/grenade.h"
#include "game/inventory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace {

constexpr int EXTENT = 512;
constexpr int DEPTH = 64;
// The physics step as a float, shared by grenades and objectives so that they advance in time with
// the players.
constexpr float STEP = float(DEVPHYSICS_STEP);
constexpr float SPAWN_SPREAD = 12.0f;  // half the side of the square around a team's spawn
constexpr double RESTOCK_SECONDS = 3.0; // between two restocks at a base
// Hit checks allow for where the shooter's client saw his target and where the server has it now.
constexpr float LAG_SLACK = 1.0f;  // blocks more reach
constexpr float VIEW_SLACK = 1.5f; // blocks beside the view ray
// A grenade thrown by a client starts within reach of him, no faster than a throw on the run.
constexpr float GRENADE_START_REACH = 6.0f;
constexpr float GRENADE_MAX_SPEED = 3.0f;
// Seconds; a fuse of exactly this length is still accepted.
constexpr float GRENADE_MAX_FUSE = 3.5f;
constexpr uint8_t GRENADE_DESTROY = 3;
constexpr double GREETING_DELAY = 1.5;
constexpr int OBJECT_BASE = 2; // move-object ids: 0, 1 the intels, 2, 3 the bases

// Names the bots take, in order.
constexpr const char* NAMES[] = {
    "Alder", "Bramble", "Cinder", "Dusk",   "Ember", "Fennel", "Gale",    "Hazel",  "Ivy",    "Juniper", "Kestrel",
    "Linden", "Moss",   "Nettle", "Onyx",   "Pike",  "Quill",  "Rowan",   "Sorrel", "Thistle", "Umber",  "Vale",
    "Willow", "Yarrow", "Zephyr", "Aspen",  "Birch", "Cedar",  "Drift",   "Flint",  "Heath",
};
// There are 31 names, so the bot with index 31 starts over as "Alder 2".
constexpr int NAME_COUNT = int(sizeof NAMES / sizeof NAMES[0]);
// These lines are used as printf formats with the player's name as the one argument, so each may
// hold at most one %s and no other conversion. A line without %s simply ignores the name.
constexpr const char* GREETINGS[] = {"Hi %s!", "hello %s", "gl hf %s", "Welcome, %s"};
constexpr const char* CAPTURED_OWN[] = {"Got it home!", "Captured!", "One more for us"};
constexpr const char* CAPTURED_MATE[] = {"Nice one, %s!", "Well done %s", "gg %s"};

bool build_solid(const void* build, int x, int y, int z) {
    return devbuild_solid(static_cast<const DevBuild*>(build), x, y, z);
}

// The gate for nearly everything in a match: spectators, the dead and those still joining neither
// hit, get hurt nor restock.
bool in_team(const DevPlayer& p) { return p.joined && p.alive && (p.team == 0 || p.team == 1); }

float distance(const float a[3], const float b[3]) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

bool finite3(float x, float y, float z) { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

struct Flying {
    Grenade grenade; // client frame, as game/grenade.h flies it
    // On the match's clock; the fuse is measured against it and is not counted down here.
    double thrown_at;
};

struct ChatLine {
    double at;
    int bot;
    std::string text;
};

} // namespace

// The play, build, physics and fight are borrowed and must outlive the match; the brains and the
// path worker are its own and go with it. The arrays are indexed by player id.
struct DevMatch {
    DevPlay* play = nullptr;
    DevBuild* build = nullptr;
    DevPhysics* physics = nullptr;
    DevFight* fight = nullptr;
    PlayerMap map{};
    DevObjectives objectives;
    DevShotPace gun_pace[DEVPLAY_PLAYERS];
    DevShotPace spade_pace[DEVPLAY_PLAYERS];
    int grenades[DEVPLAY_PLAYERS] = {};
    // The time of the last restock on the match's clock; a respawn leaves it as it is.
    double restocked_at[DEVPLAY_PLAYERS] = {};
    std::vector<Flying> flying;
    std::vector<ChatLine> chat;
    // Null for players without a brain, which is how the code tells clients from bots.
    DevBrain* brains[DEVPLAY_PLAYERS] = {};
    DevBrainHooks brain_hooks{}; // what the brains ask of the match and do through it
    DevPathWorker* paths = nullptr;
    // A fixed seed, so the same course of calls draws the same numbers. Spawn points, spread, chat
    // lines and brain seeds all draw from it, so one more draw anywhere shifts the later ones.
    std::mt19937 random{2727};
    double now = 0.0;
    // Negative until the first run sets it.
    double next_step = -1.0;
    bool started = false;
    int round = 1;
    // Scratch lists, emptied before each use and kept as members so that their memory is reused
    // from step to step.
    std::vector<DevObjEvent> events;
    std::vector<DevLanding> landings;

    const DevPlayer* players() const { return devplay_players(play); }
    const DevPlayer& player(int id) const { return players()[id]; }
    DevBrain* brain(int id) const { return id >= 0 && id < DEVPLAY_PLAYERS ? brains[id] : nullptr; }

    template <typename T>
    void tell_all(const T& record) {
        devplay_send_record(play, -1, -1, record);
    }

    // n has to be at least 1, since the range 0 to n - 1 would otherwise be empty.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

    // ---- the bots ----

    void add_bots() {
        const int bots = devplay_options(play).bots;
        const int skill = devplay_options(play).bot_skill;
        int per_team[2] = {0, 0};
        for (int i = 0; i < bots; i++) {
            const int id = DEVPLAY_FIRST_BOT_ID + i;
            // The first bot takes the second team, so that a player joining the first evens them out.
            const int team = (i + 1) % 2;
            std::string name = NAMES[i % NAME_COUNT];
            if (i >= NAME_COUNT)
                name += " " + std::to_string(i / NAME_COUNT + 1);
            // Weapons are dealt in turn by index, so the bots carry an even mix.
            devplay_add_bot(play, id, team, i % WEAPON_COUNT, name);
            // One defender a team, its first bot, and only in capture the flag with six bots or
            // more: with 6 bots, bot 0 defends team 1 and bot 1 defends team 0. With fewer, every
            // bot is free to attack.
            const bool defends = objectives.mode == 0 && per_team[team]++ == 0 && bots >= 6;
            brains[id] = devbrain_create(id, skill, defends, uint32_t(random()));
        }
        // Spawning waits until every bot has joined and has its brain, so that a spawn reported to
        // devmatch_spawned finds one to wake.
        for (int i = 0; i < bots; i++)
            devplay_spawn(play, DEVPLAY_FIRST_BOT_ID + i);
    }

    void say_later(int bot, double delay, const std::string& text) { chat.push_back({now + delay, bot, text}); }

    void say_due() {
        // Lines are kept in the order they were queued and not by time, so the whole list is
        // looked through. After an erase the next line slides into place i, which is why i stays.
        for (size_t i = 0; i < chat.size();) {
            if (chat[i].at > now) {
                i++;
                continue;
            }
            // A bot that has left by now says nothing, and its line is dropped.
            if (player(chat[i].bot).joined)
                devplay_chat(play, chat[i].bot, 0, chat[i].text);
            chat.erase(chat.begin() + long(i));
        }
    }

    template <size_t N>
    std::string line(const char* const (&lines)[N], const std::string& name) {
        char text[128];
        // A name too long for the buffer is cut, and the result is still terminated.
        snprintf(text, sizeof text, lines[pick(int(N))], name.c_str());
        return text;
    }

    int some_bot(int team) {
        // A negative team means either one. Returns -1 when no bot fits, which callers have to
        // check before using it as an id.
        std::vector<int> ids;
        for (int id = DEVPLAY_FIRST_BOT_ID; id < DEVPLAY_PLAYERS; id++)
            if (brains[id] && player(id).joined && (team < 0 || player(id).team == team))
                ids.push_back(id);
        return ids.empty() ? -1 : ids[size_t(pick(int(ids.size())))];
    }

    void greet(int id) {
        const int bot = some_bot(-1);
        // The name is put into the line now, so the greeting does not depend on the player still
        // being there when it is spoken.
        if (bot >= 0)
            say_later(bot, GREETING_DELAY, line(GREETINGS, player(id).name));
    }

    // ---- hits ----

    // The view of the shooter reaches one of the victim's body points, near enough to his aim.
    bool in_view(const DevPlayer& s, const DevPlayer& v, float slack) const {
        // z grows downwards, so the eye lies at a smaller z than the position.
        const float eye[3] = {s.position[0], s.position[1], s.position[2] - DEVSIGHT_EYE_RISE};
        const float* o = s.orientation;
        const float length = std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]);
        // A zero or NaN orientation points nowhere and sees nobody.
        if (!(length > 0.0f))
            return false;
        float points[DEVSIGHT_BODY_POINTS][3];
        devsight_body_points(v.position, (v.keys & PLAYER_KEY_CROUCH) != 0, points);
        for (const auto& p : points) {
            const float d[3] = {p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
            // along is how far the body point lies down the view ray, off2 its squared distance
            // beside it. Looking along x at a point 10 ahead and 1 aside gives 101 - 100 = 1,
            // within 1.5 squared (2.25); 2 aside gives 4 and misses.
            const float along = (d[0] * o[0] + d[1] * o[1] + d[2] * o[2]) / length;
            const float off2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2] - along * along;
            // A point slightly behind the eye still counts, for bodies at very close range. The
            // line of sight comes last, so it is traced only for points near the aim.
            if (along > -slack && off2 <= slack * slack && devsight_clear(map, eye, p))
                return true;
        }
        return false;
    }

    // Why the hit cannot be, or null when it counts (and then it is taken into the shooter's pace).
    const char* refusal(int shooter, int victim, int hit_type) {
        // First, because player() indexes without a check of its own.
        if (shooter < 0 || shooter >= DEVPLAY_PLAYERS || victim < 0 || victim >= DEVPLAY_PLAYERS)
            return "no such player";
        const DevPlayer& s = player(shooter);
        const DevPlayer& v = player(victim);
        if (!in_team(s))
            return "the shooter is not alive in a team";
        if (!in_team(v) || victim == shooter)
            return "the target is not alive in a team";
        if (s.team == v.team)
            return "a team mate";
        const bool spade = hit_type == DEVRULES_HIT_SPADE;
        if (devrules_hit_damage(s.weapon, hit_type) < 0)
            return "no such hit";
        // The hit type has to agree with the tool in hand: a spade hit needs the spade, any other
        // the gun.
        if (s.tool != (spade ? TOOL_SPADE : TOOL_GUN))
            return spade ? "not holding the spade" : "not holding the gun";
        if (distance(s.position, v.position) > (spade ? DEVRULES_SPADE_REACH : DEVRULES_GUN_RANGE) + LAG_SLACK)
            return "out of reach";
        // A spade hit gets 2.5 blocks beside the ray and a shot 1.5: so near the target, a small
        // shift of either player turns the angle a lot.
        if (!in_view(s, v, spade ? VIEW_SLACK + LAG_SLACK : VIEW_SLACK))
            return "not in view";
        // Has to stay the last check, because devrules_take_hit also records the hit in the pace.
        // Any earlier and a hit refused for another reason would use up the shooter's next one.
        // Gun and spade keep separate paces.
        DevShotPace* pace = spade ? &spade_pace[shooter] : &gun_pace[shooter];
        if (!devrules_take_hit(pace, s.weapon, hit_type, now))
            return "sooner than the weapon fires";
        return nullptr;
    }

    // Both the hits that clients report and the pellets of bots come through here, so a bot is
    // held to the same rules as a player.
    void hit(int shooter, int victim, int hit_type) {
        if (const char* why = refusal(shooter, victim, hit_type)) {
            log_info("devserver: hit of player %i on player %i (hit type %i) refused: %s", shooter, victim, hit_type, why);
            return;
        }
        const DevPlayer& s = player(shooter);
        const int damage = devrules_hit_damage(s.weapon, hit_type);
        // Only hits that passed the checks are recorded.
        devfight_record_hit(fight, DevHit{shooter, victim, hit_type, now});
        log_info("devserver: player %i hits player %i (hit type %i): %i damage", shooter, victim, hit_type, damage);
        devplay_hurt(play, victim, damage, shooter, devrules_kill_type(hit_type), s.position);
        if (DevBrain* b = brain(victim))
            devbrain_hurt(b, shooter, now);
    }

    // ---- shots of the bots ----

    // The nearest body a ray from the eye meets before the blocks stop it: its id and hit type.
    int shot_target(int shooter, const float eye[3], const float dir[3], int* hit_type) const {
        // Starts at the distance to the first block, so a body behind a wall is never nearer. Each
        // closer body then lowers it, which leaves the first one on the ray. Team mates count here
        // as well.
        float nearest = devsight_block_distance(map, eye, dir, DEVSIGHT_SHOT_RANGE);
        int found = -1;
        for (int id = 0; id < DEVPLAY_PLAYERS; id++) {
            const DevPlayer& p = player(id);
            if (id == shooter || !in_team(p))
                continue;
            float d = 0.0f;
            const int part = devsight_body_hit(p.position, (p.keys & PLAYER_KEY_CROUCH) != 0, eye, dir, &d);
            if (part >= 0 && d < nearest) {
                nearest = d;
                found = id;
                *hit_type = part;
            }
        }
        return found;
    }

    void shoot(int bot, float spread_factor) {
        const DevPlayer& b = player(bot);
        const WeaponInfo* w = weapon_info(b.weapon);
        // Evaluated left to right, so a round is spent only when the bot is alive and holds the
        // gun. An empty magazine ends the shot.
        if (!in_team(b) || b.tool != TOOL_GUN || !devfight_spend(fight, bot))
            return;
        const float eye[3] = {b.position[0], b.position[1], b.position[2] - DEVSIGHT_EYE_RISE};
        std::uniform_real_distribution<float> spread(-1.0f, 1.0f);
        // One round pays for all the pellets; each gets its own direction and finds its own
        // target.
        for (int pellet = 0; pellet < w->pellets; pellet++) {
            float dir[3];
            for (int a = 0; a < 3; a++)
                dir[a] = b.orientation[a] + spread(random) * w->spread * spread_factor;
            // The random offsets change the length, so the direction is made a unit vector again
            // before distances are measured along it.
            const float l = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
            for (float& c : dir)
                c /= l;
            int part = 0;
            const int target = shot_target(bot, eye, dir, &part);
            // A team mate who is hit first stops the pellet without harm; it does not fly on to an
            // enemy behind him.
            if (target >= 0 && player(target).team != b.team)
                hit(bot, target, part);
        }
    }

    // ---- grenades ----

    void launch(int owner, const float at[3], const float velocity[3], float fuse) {
        // Callers have already made sure that the owner has a grenade left, since the count is
        // lowered below without a test.
        Flying f{devphysics_grenade_at(at, velocity), now};
        f.grenade.active = 1;
        f.grenade.owner = uint8_t(owner);
        f.grenade.fuse = fuse;
        flying.push_back(f);
        grenades[owner]--;
    }

    const char* grenade_refusal(int thrower, const PacketGrenade& g) const {
        const DevPlayer& p = player(thrower);
        if (!in_team(p))
            return "the thrower is not alive in a team";
        if (grenades[thrower] < 1)
            return "no grenades left";
        // The fuse test is written as a range that must hold, so that NaN fails it too. The finite
        // checks keep NaN out of the distance and speed comparisons below, which it would pass.
        if (!(g.fuse >= 0.0f && g.fuse <= GRENADE_MAX_FUSE) || !finite3(g.x, g.y, g.z) || !finite3(g.vx, g.vy, g.vz))
            return "not a grenade";
        const float at[3] = {g.x, g.y, g.z};
        if (distance(at, p.position) > GRENADE_START_REACH)
            return "thrown from elsewhere";
        if (std::sqrt(g.vx * g.vx + g.vy * g.vy + g.vz * g.vz) > GRENADE_MAX_SPEED)
            return "thrown too fast";
        return nullptr;
    }

    void blast(int owner, const float at[3]) {
        const DevPlayer& thrower = player(owner);
        for (int id = 0; id < DEVPLAY_PLAYERS; id++) {
            const DevPlayer& p = player(id);
            // The thrower can be hurt by his own grenade, his team mates cannot. His team is read
            // at the explosion, not at the throw.
            if (!in_team(p) || (id != owner && p.team == thrower.team))
                continue;
            const int damage = devrules_grenade_damage(p.position[0] - at[0], p.position[1] - at[1], p.position[2] - at[2]);
            // A wall between the blast and the player's position shields him completely.
            if (damage <= 0 || !devsight_clear(map, at, p.position))
                continue;
            log_info("devserver: grenade of player %i hits player %i: %i damage", owner, id, damage);
            devplay_hurt(play, id, damage, owner, DEVRULES_KILL_GRENADE, at);
            if (DevBrain* b = brain(id))
                devbrain_hurt(b, owner, now);
        }
    }

    void explode(const Flying& f) {
        float at[3];
        devphysics_grenade_wire(f.grenade, at);
        log_info("devserver: grenade of player %i explodes at %.2f %.2f %.2f", f.grenade.owner, at[0], at[1], at[2]);
        // Before the blocks are removed, so that a wall which this grenade destroys still shields
        // those behind it.
        blast(f.grenade.owner, at);
        // floor and not a plain cast: -0.3 becomes -1 and is rejected, where a cast would give 0
        // and hit the edge of the map.
        const int x = int(std::floor(at[0])), y = int(std::floor(at[1])), z = int(std::floor(at[2]));
        // Outside the map the blast has hurt players as usual but removes no blocks.
        if (x < 0 || y < 0 || x >= EXTENT || y >= EXTENT || z < 0 || z >= DEPTH)
            return;
        // The server's map changes along with the message to the clients, so that both lose the
        // same blocks.
        devbuild_grenade(build, x, y, z);
        tell_all(PacketBlockAction{f.grenade.owner, GRENADE_DESTROY, x, y, z});
    }

    // As the clients fly theirs: the fuse is looked at before each step's move.
    void fly_grenades() {
        // Explosions wait until the loop is done, so every grenade still in flight makes this
        // step's move through the map as it was before any blast.
        std::vector<Flying> due;
        for (size_t i = 0; i < flying.size();) {
            Flying& f = flying[i];
            // Thrown at 10.0 with a fuse of 3.5, it goes off in the first step later than 13.5.
            if (now - f.thrown_at > double(f.grenade.fuse)) {
                due.push_back(f);
                flying.erase(flying.begin() + long(i));
                continue;
            }
            grenade_move_on(&f.grenade, STEP, map);
            i++;
        }
        for (const Flying& f : due)
            explode(f);
    }

    // ---- falls and restocks ----

    void falls() {
        for (const DevLanding& l : landings) {
            const int damage = devrules_fall_damage(l.fall_speed);
            if (damage <= 0 || !in_team(player(l.id)))
                continue;
            log_info("devserver: player %i lands at %.3f: %i damage", l.id, l.fall_speed, damage);
            // The player is named as his own attacker, as nobody else caused the fall.
            devplay_hurt(play, l.id, damage, l.id, DEVRULES_KILL_FALL, player(l.id).position);
        }
    }

    bool wants_restock(int id) const {
        const DevPlayer& p = player(id);
        const DevAmmo ammo = devfight_ammo(fight, id);
        const WeaponInfo* w = weapon_info(p.weapon);
        // Magazine and reserve are compared as a sum, so a reload, which only moves rounds between
        // them, gives no reason to restock.
        return devplay_health(play, id) < DEVRULES_HEALTH || grenades[id] < DEVRULES_GRENADES ||
               devbuild_blocks(build, id) < DEVRULES_BLOCKS || ammo.magazine + ammo.reserve < w->magazine + w->reserve;
    }

    void restock(int id) {
        // Starts the wait of RESTOCK_SECONDS, without which a player standing at the base while
        // shooting would be refilled in every step.
        restocked_at[id] = now;
        grenades[id] = DEVRULES_GRENADES;
        devplay_heal(play, id);
        devfight_spawn(fight, id, player(id).weapon);
        devplay_restock(play, id);
        log_info("devserver: player %i restocks", id);
    }

    void restocks() {
        for (int id = 0; id < DEVPLAY_PLAYERS; id++)
            if (in_team(player(id)) && now - restocked_at[id] >= RESTOCK_SECONDS &&
                devobj_at_restock(objectives, player(id)) && wants_restock(id))
                restock(id);
    }

    // ---- objectives and rounds ----

    void intel_home(int team) {
        const float* home = objectives.intel[team].home;
        // An intel's object id equals its team's number, hence the same value twice.
        tell_all(PacketMoveObject{uint8_t(team), uint8_t(team), home[0], home[1], home[2]});
    }

    void captured(const DevObjEvent& e) {
        const DevPlayer& p = player(e.player);
        log_info("devserver: player %i (%s) captures the intel of team %i: %i to %i", e.player, p.name.c_str(), e.index,
                 objectives.score[0], objectives.score[1]);
        tell_all(PacketIntelCapture{uint8_t(e.player), uint8_t(e.winning ? 1 : 0)});
        // e.index is the team whose intel was carried, so it is that one which returns to its
        // place.
        intel_home(e.index);
        // A bot speaks of its own capture; for a client's capture a bot of his team congratulates
        // him, if there is one.
        if (brains[e.player]) {
            say_later(e.player, 1.0, line(CAPTURED_OWN, p.name));
        } else {
            const int mate = some_bot(p.team);
            if (mate >= 0)
                say_later(mate, 1.0, line(CAPTURED_MATE, p.name));
        }
    }

    void territory(const DevObjEvent& e) {
        const DevTerritory& t = objectives.territories[e.index];
        if (e.kind == DEVOBJ_PROGRESS) {
            // Sends the territory's state as it is after the whole step, not a value kept in the
            // event.
            tell_all(PacketProgressBar{uint8_t(e.index), uint8_t(t.capturing), int8_t(t.rate), t.progress});
            return;
        }
        log_info("devserver: territory %i falls to team %i", e.index, e.team);
        tell_all(PacketTerritoryCapture{uint8_t(e.index), uint8_t(e.winning ? 1 : 0), uint8_t(e.team)});
    }

    // Returns whether the event won the round.
    bool apply(const DevObjEvent& e) {
        switch (e.kind) {
        case DEVOBJ_PICKUP:
            log_info("devserver: player %i (%s) takes the intel of team %i", e.player, player(e.player).name.c_str(), e.index);
            tell_all(PacketIntelPickup{uint8_t(e.player)});
            break;
        case DEVOBJ_RETURN:
            log_info("devserver: player %i returns the intel of team %i", e.player, e.index);
            intel_home(e.index);
            break;
        case DEVOBJ_CAPTURE: captured(e); break;
        // Both territory events, progress and capture, end up here; a new kind of event needs its
        // own case, or it would be read as a territory's.
        default: territory(e); break;
        }
        return e.winning;
    }

    void play_objectives() {
        events.clear();
        // Collects all of the step's events before any is applied, so they are sent in the order
        // they came about.
        devobj_step(&objectives, players(), STEP, &events);
        for (const DevObjEvent& e : events)
            if (apply(e)) {
                // The remaining events are dropped, because they speak of a round that new_round
                // has just reset.
                log_info("devserver: round %i won by team %i", round, e.team);
                new_round();
                return;
            }
    }

    void new_round() {
        round++;
        log_info("devserver: round %i begins", round);
        devobj_new_round(&objectives);
        // Grenades still in the air vanish without exploding, so none from the old round hurts
        // anyone in the new one.
        flying.clear();
        for (int team = 0; team < 2; team++) {
            intel_home(team);
            const float* base = objectives.base[team];
            // Bases follow the intels in the object ids: team 0 has base 2, team 1 base 3.
            tell_all(PacketMoveObject{uint8_t(OBJECT_BASE + team), uint8_t(team), base[0], base[1], base[2]});
        }
        for (int i = 0; i < objectives.territory_count; i++) {
            const DevTerritory& t = objectives.territories[i];
            tell_all(PacketMoveObject{uint8_t(i), uint8_t(t.team), t.at[0], t.at[1], t.at[2]});
        }
        // Last, because devmatch_spawn_point reads the objectives, which have to be those of the
        // new round by then.
        devplay_respawn_all(play);
    }

    // ---- the step ----

    void deliver_paths() {
        DevPathAnswer a;
        // Takes every answer that is ready without leaving any for the next step. One whose asker
        // has no brain is discarded.
        while (devpath_worker_answer(paths, &a))
            if (DevBrain* b = brain(a.asker))
                devbrain_path(b, std::move(a));
    }

    void step() {
        // The order matters: answers come first so that the bots think with fresh paths, and
        // thinking comes before physics so that their decisions move them in this same step.
        // Falls, grenades, objectives and restocks then all see the new positions.
        deliver_paths();
        for (DevBrain* b : brains)
            if (b)
                devbrain_think(b, brain_hooks, play, physics, now);
        // Emptied first, as falls() would otherwise charge old landings again.
        landings.clear();
        devphysics_step(physics, now, &landings);
        // Copies the physics' result to the players before anything below reads their positions.
        devplay_sync_positions(play);
        falls();
        fly_grenades();
        play_objectives();
        restocks();
        say_due();
    }

    void run(double until) {
        if (!started) {
            started = true;
            // The clock is set before the bots are added, so that what their spawn notes down
            // carries the present time and not 0.
            now = until;
            add_bots();
        }
        // After a long stall the missed time is skipped instead of being played in one burst. A
        // shorter delay is made up below.
        if (next_step < 0.0 || until - next_step > DEVPHYSICS_MAX_CATCH_UP)
            next_step = until;
        // Runs one step for each that is due: if until lies two and a half steps past next_step,
        // three steps run and the rest waits for the next call.
        while (next_step <= until) {
            // The step's own time and not until, so that steps made up together still lie evenly
            // apart.
            now = next_step;
            step();
            next_step += DEVPHYSICS_STEP;
        }
    }
};

namespace {

// Every change of the server's map reaches the path worker's copy and the bots whose way it crosses.
void on_block(void* context, int x, int y, int z, bool solid) {
    auto* m = static_cast<DevMatch*>(context);
    // The worker plans on its own copy of the map, which would grow stale without this.
    devpath_worker_edit(m->paths, x, y, z, solid);
    for (DevBrain* b : m->brains)
        if (b)
            devbrain_map_changed(b, x, y, z);
}

DevGrid grid_of(const DevBuild* build) {
    DevGrid grid;
    devgrid_init(&grid, EXTENT, EXTENT, DEPTH);
    // The grid is a full copy, made once at the start; on_block carries later changes over. Each
    // column is read from its top down, z growing with depth, and the cells above the top are left
    // as devgrid_init made them.
    for (int x = 0; x < EXTENT; x++)
        for (int y = 0; y < EXTENT; y++)
            for (int z = devbuild_column_top(build, x, y); z < DEPTH; z++)
                if (devbuild_solid(build, x, y, z))
                    devgrid_set(&grid, x, y, z, true);
    return grid;
}

DevMatch* match_of(void* context) { return static_cast<DevMatch*>(context); }

// The brains reach the match only through these functions, each of which calls the public devmatch
// function of the same purpose, so they need no knowledge of DevMatch itself.
DevBrainHooks brain_hooks_of(DevMatch* m) {
    DevBrainHooks h{};
    h.context = m;
    h.objectives = [](void* c) -> const DevObjectives& { return devmatch_objectives(match_of(c)); };
    h.map = [](void* c) -> const PlayerMap& { return devmatch_map(match_of(c)); };
    h.grenades = [](void* c, int bot) { return devmatch_grenades(match_of(c), bot); };
    h.shoot = [](void* c, int bot, float spread) { devmatch_bot_shoot(match_of(c), bot, spread); };
    h.throw_grenade = [](void* c, int bot, const float v[3], float fuse) {
        devmatch_bot_throw(match_of(c), bot, v, fuse);
    };
    h.block = [](void* c, int bot, int action, int x, int y, int z) {
        return devmatch_bot_block(match_of(c), bot, action, x, y, z);
    };
    h.reload = [](void* c, int bot) { devmatch_bot_reload(match_of(c), bot); };
    h.request_path = [](void* c, int bot, int serial, const DevPathQuery& q) {
        devmatch_request_path(match_of(c), bot, serial, q);
    };
    return h;
}

} // namespace

DevMatch* devmatch_create(DevPlay* play, DevBuild* build, DevPhysics* physics, DevFight* fight, int gamemode) {
    auto* m = new DevMatch;
    m->brain_hooks = brain_hooks_of(m);
    m->play = play;
    m->build = build;
    m->physics = physics;
    m->fight = fight;
    // Set before devobj_place, which looks at the ground through it.
    m->map = PlayerMap{build_solid, build};
    devobj_place(&m->objectives, gamemode, devplay_options(play).capture_limit, m->map);
    m->paths = devpath_worker_start(grid_of(build));
    // Follows directly on the copy made for the worker; a block changed between the two would be
    // missing from that copy for good.
    devbuild_listen(build, on_block, m);
    log_info("devserver: a match of %s with %i bots of skill %i", gamemode ? "territorial control" : "capture the flag",
             devplay_options(play).bots, devplay_options(play).bot_skill);
    return m;
}

void devmatch_destroy(DevMatch* match) {
    if (!match)
        return;
    // Taken off first, because on_block uses both the path worker and the brains that are about to
    // go.
    devbuild_listen(match->build, nullptr, nullptr);
    devpath_worker_stop(match->paths);
    for (DevBrain* b : match->brains)
        devbrain_destroy(b);
    delete match;
}

void devmatch_run(DevMatch* match, double now) { match->run(now); }

void devmatch_hit(DevMatch* match, int shooter, int victim, int hit_type) { match->hit(shooter, victim, hit_type); }

// Returns whether the throw stands. A refused one costs the player no grenade, and nothing is sent
// to the clients from here in either case.
bool devmatch_grenade(DevMatch* match, int thrower, const PacketGrenade& g) {
    if (const char* why = match->grenade_refusal(thrower, g)) {
        log_info("devserver: grenade of player %i refused: %s", thrower, why);
        return false;
    }
    const float at[3] = {g.x, g.y, g.z};
    const float velocity[3] = {g.vx, g.vy, g.vz};
    match->launch(thrower, at, velocity, g.fuse);
    return true;
}

void devmatch_spawned(DevMatch* match, int id) {
    match->grenades[id] = DEVRULES_GRENADES;
    // Fresh paces, so that a shot from the last life does not delay the first one of the new life.
    match->gun_pace[id] = DevShotPace{};
    match->spade_pace[id] = DevShotPace{};
    if (DevBrain* b = match->brain(id))
        devbrain_spawned(b, match->now);
}

void devmatch_joined(DevMatch* match, int id) {
    if (!match->brain(id))
        match->greet(id);
}

void devmatch_gone(DevMatch* match, int id) {
    const DevPlayer& p = match->player(id);
    // The result is the team whose intel he carried, or negative when he had none. The packet
    // below uses the place where devobj_drop put it, which need not be where he stood.
    const int team = devobj_drop(&match->objectives, match->map, id, p.position);
    if (team >= 0) {
        const float* at = match->objectives.intel[team].at;
        log_info("devserver: player %i drops the intel of team %i", id, team);
        match->tell_all(PacketIntelDrop{uint8_t(id), at[0], at[1], at[2]});
    }
    if (DevBrain* b = match->brain(id))
        devbrain_died(b);
}

void devmatch_hurt(DevMatch* match, int victim, int attacker) {
    if (DevBrain* b = match->brain(victim))
        devbrain_hurt(b, attacker, match->now);
}

void devmatch_spawn_point(DevMatch* match, int team, float out[3]) {
    std::uniform_real_distribution<float> spread(-SPAWN_SPREAD, SPAWN_SPREAD);
    const float* centre = match->objectives.spawn[team];
    // Tries eight random places around the team's spawn and takes the first with ground below. A
    // centre at x 5 and a draw of -9 would give -4, which the clamp moves to 1.
    for (int attempt = 0; attempt < 8; attempt++) {
        out[0] = std::clamp(centre[0] + spread(match->random), 1.0f, float(EXTENT - 1));
        out[1] = std::clamp(centre[1] + spread(match->random), 1.0f, float(EXTENT - 1));
        const int top = devobj_column_top(match->map, int(out[0]), int(out[1]));
        // z grows downwards, so standing height is subtracted from the top block.
        out[2] = float(top) - DEVSIGHT_STANDING;
        // A top of DEPTH means a column without any ground, where a player would have nothing to
        // stand on.
        if (top < DEPTH)
            return;
    }
    // Eight misses in a row fall back to the centre itself, at the height stored with it.
    out[0] = centre[0];
    out[1] = centre[1];
    out[2] = centre[2] - DEVSIGHT_STANDING;
}

void devmatch_fill_state(const DevMatch* match, PacketStateData* state) { devobj_fill_state(match->objectives, state); }

const DevObjectives& devmatch_objectives(const DevMatch* match) { return match->objectives; }
int devmatch_round(const DevMatch* match) { return match->round; }
int devmatch_grenades(const DevMatch* match, int id) {
    return id >= 0 && id < DEVPLAY_PLAYERS ? match->grenades[id] : 0;
}
const PlayerMap& devmatch_map(const DevMatch* match) { return match->map; }

void devmatch_bot_shoot(DevMatch* match, int bot, float spread_factor) { match->shoot(bot, spread_factor); }

void devmatch_bot_throw(DevMatch* match, int bot, const float velocity[3], float fuse) {
    const DevPlayer& p = match->player(bot);
    if (!in_team(p) || match->grenades[bot] < 1)
        return;
    const float at[3] = {p.position[0], p.position[1], p.position[2]};
    match->launch(bot, at, velocity, fuse);
    log_info("devserver: player %i throws a grenade", bot);
    // A bot has no client to announce its throw, so the match sends it to everyone, with the same
    // start, velocity and fuse that its own copy flies with.
    match->tell_all(PacketGrenade{uint8_t(bot), fuse, at[0], at[1], at[2], velocity[0], velocity[1], velocity[2]});
}

bool devmatch_bot_block(DevMatch* match, int bot, int action, int x, int y, int z) {
    return devplay_block_action(match->play, bot, action, x, y, z);
}

void devmatch_bot_reload(DevMatch* match, int bot) {
    const DevPlayer& p = match->player(bot);
    // A bot has no client to report a magazine, so the server's own count is passed in; the reload
    // then only moves rounds over from the reserve.
    const DevAmmo a = devfight_reload(match->fight, bot, p.weapon, devfight_ammo(match->fight, bot).magazine);
    match->tell_all(PacketWeaponReload{uint8_t(bot), uint8_t(a.magazine), uint8_t(a.reserve)});
}

void devmatch_request_path(DevMatch* match, int bot, int serial, const DevPathQuery& query) {
    // Does not wait for the result: it comes back through deliver_paths in a later step, addressed
    // by the asker's id.
    devpath_worker_request(match->paths, bot, serial, query);
}
