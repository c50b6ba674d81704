/*
 * Drives the server's scripted bots. After devbots_start has set the start time, each due tick
 * first lets the bots advance their scripts and then moves them in fixed 1/60 s steps up to now. A
 * script step goes through begin, finished and end: begin sets flags such as walking or jumping in
 * the Bot, the movement acts on them and clears them when the motion is over, and finished reads
 * them back. Whether a player is joined or alive is asked of the DevPlay by id, so a step notices
 * when its bot has died.
 */
#include "bots.h"
#include "build.h"
#include "poses.h"

#include "game/player.h"
#include "game/world_events.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The movement's fixed step and constants, as the client's prediction has them (velocities in
// blocks per 1/32 s, wire frame: z down).
constexpr double STEP = 1.0 / 60.0;
constexpr float DT = float(STEP);
constexpr float VELOCITY_SCALE = 32.0f;
constexpr float GROUND_FRICTION = 4.0f;
constexpr float JUMP_VELOCITY = -0.36f;
constexpr float CROUCH_DROP = 0.9f;
// A jump's step ends this long after it began at the earliest, so the jump bit is seen.
constexpr double JUMP_MIN_SECONDS = 0.2;
constexpr int LEGS = 4; // a square
constexpr int TOOLS = 4;
constexpr int KILL_FALL = 4;

constexpr uint8_t KEY_FORWARD = 0x01;
constexpr uint8_t KEY_JUMP = 0x10;
constexpr uint8_t KEY_CROUCH = 0x20;
constexpr uint8_t BUTTON_PRIMARY = 0x01;

constexpr uint8_t PALETTE[][3] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {220, 200, 40}, {111, 111, 111}};
constexpr int PALETTE_SIZE = int(sizeof PALETTE / sizeof PALETTE[0]);

struct Bot {
    int id = 0;
    // Index into the shared script; started tells whether begin has already run for this step.
    size_t step = 0;
    bool started = false;
    bool done = false;
    double step_start = 0.0;
    // Movement.
    float velocity[2] = {0, 0};
    // Negative is upward, since z grows downward; used only while jumping.
    float vertical = 0.0f;
    bool jumping = false;
    bool crouched = false;
    bool walking = false;
    // Corner being walked to, 0 to LEGS - 1 while walking; it reaches LEGS just as walking is
    // cleared, so leg_target never reads past its table.
    int leg = 0;
    float anchor[2] = {0, 0};
    int color = 0;
    bool posed = false; // standing in the row in its pose; its view stays as the pose set it
    double dies_at = -1.0; // the dead pose: when it dies (-1: not to die)
};

// A building step, through the checks of a client's block action: with the block tool, a block on
// top of the column ahead of the bot (build); with the spade, the top block of that column.
void edit_ahead(DevPlay* play, int id, bool build) {
    const DevPlayer p = devplay_player(play, id);
    int x, y;
    if (!devbuild_column_ahead(p, &x, &y))
        return;
    const int tool = build ? TOOL_BLOCK : TOOL_SPADE;
    if (p.tool != tool)
        devplay_set_tool(play, id, tool);
    // With z down, the free cell on top of a column is one less than its top block: for a top at
    // 40 a block is built at 39, while the spade takes 40 itself.
    const int top = devplay_column_top(play, x, y);
    devplay_block_action(play, id, build ? BLOCK_BUILD : BLOCK_DESTROY, x, y, build ? top - 1 : top);
}

} // namespace

struct DevBots {
    // Not owned: devbots_destroy leaves it alone, so it must outlive the bots' last tick.
    DevPlay* play;
    std::vector<DevBotStep> script;
    bool loop = false;
    std::vector<Bot> bots;
    bool running = false;
    double start_at = 0.0;
    // Time up to which movement has been computed; it trails now by less than one STEP after a
    // tick.
    double moved_until = 0.0;

    const DevPlayOptions& options() const { return devplay_options(play); }
    double step_seconds() const { return options().bot_step_ms / 1000.0; }

    // ---- movement ----

    // The corner of the square the current leg walks to.
    void leg_target(const Bot& b, float out[2]) const {
        const float side = options().walk_blocks;
        // Offsets in sides from the anchor. With a side of 10 and an anchor at (100, 100) the bot
        // visits (110, 100), (110, 110), (100, 110) and then (100, 100), ending where it began.
        static const float corners[LEGS][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
        out[0] = b.anchor[0] + corners[b.leg][0] * side;
        out[1] = b.anchor[1] + corners[b.leg][1] * side;
    }

    void orientation_for(const Bot& b, float dx, float dy, float out[3]) const {
        if (options().faults.vertical) {
            // Straight up for even ids, straight down for odd ones: no horizontal direction at all.
            out[0] = out[1] = 0.0f;
            out[2] = b.id % 2 ? 1.0f : -1.0f;
            return;
        }
        out[0] = dx;
        out[1] = dy;
        out[2] = 0.0f;
    }

    // Advances one bot by exactly one STEP on a copy of its player, then hands position and view
    // back through devplay_move. Dead or absent bots are skipped, and their movement flags stay as
    // they are.
    void move_one_step(Bot& b) {
        DevPlayer p = devplay_player(play, b.id);
        if (!p.joined || !p.alive)
            return;
        float* at = p.position;
        float dir[2] = {p.orientation[0], p.orientation[1]};
        float push = 0.0f;
        if (b.walking) {
            float target[2];
            leg_target(b, target);
            const float dx = target[0] - at[0], dy = target[1] - at[1];
            const float distance = std::sqrt(dx * dx + dy * dy);
            const float speed = std::sqrt(b.velocity[0] * b.velocity[0] + b.velocity[1] * b.velocity[1]);
            // The corner counts as reached when this step's travel would cover the rest, so the
            // bot cannot overshoot and circle it. The small fixed distance covers a bot at rest on
            // its target, where dividing by the distance below would fail.
            if (distance <= speed * VELOCITY_SCALE * DT || distance < 1e-3f) {
                // At a corner the bot stops and turns, so the path stays a square.
                at[0] = target[0];
                at[1] = target[1];
                b.velocity[0] = b.velocity[1] = 0.0f;
                if (++b.leg == LEGS)
                    b.walking = false;
            } else {
                dir[0] = dx / distance;
                dir[1] = dy / distance;
                push = DT;
            }
        }
        // Acceleration along the view, then ground friction, as a walking player's step has it.
        for (int a = 0; a < 2; a++) {
            // The push adds DT and friction divides by 1 + 4 * DT, so walking speed settles where
            // both cancel: a velocity of 0.25, which is 0.25 * 32 = 8 blocks per second. Without a
            // push the same division lets the bot coast to rest.
            b.velocity[a] = (b.velocity[a] + dir[a] * push) / (GROUND_FRICTION * DT + 1.0f);
            at[a] += b.velocity[a] * VELOCITY_SCALE * DT;
        }
        const float ground = devplay_ground(play, at[0], at[1]) + (b.crouched ? CROUCH_DROP : 0.0f);
        if (b.jumping) {
            // Gravity with slight damping: from -0.36 the first step gives about -0.338, and the
            // sign turns after some 18 steps, roughly 0.3 s of rising.
            b.vertical = (b.vertical + DT) / (DT + 1.0f);
            at[2] += b.vertical * VELOCITY_SCALE * DT;
            // Landing is tested only while falling, as a jump begins at ground level and would
            // otherwise end in its first step.
            if (b.vertical > 0.0f && at[2] >= ground) {
                at[2] = ground;
                b.jumping = false;
                b.vertical = 0.0f;
            }
        } else {
            at[2] = ground;
        }
        float orientation[3] = {p.orientation[0], p.orientation[1], p.orientation[2]};
        if (!b.posed)
            orientation_for(b, dir[0], dir[1], orientation);
        devplay_move(play, b.id, at, orientation);
    }

    // ---- the script ----

    // Into the row before the first client, in the bot's pose; waits while no client is in.
    void take_pose(Bot& b) {
        DevPlayer watcher;
        if (b.posed || !devposes_watcher(play, &watcher))
            return;
        // Ids are handed out consecutively in devbots_create, so this is the bot's index, which
        // selects both its pose and its place in the row.
        const int number = b.id - DEVPLAY_FIRST_BOT_ID;
        float position[3], orientation[3];
        devposes_place(play, watcher, number, int(bots.size()), position, orientation);
        devplay_move(play, b.id, position, orientation);
        const DevPose pose = devposes_pose_of(number);
        b.crouched = pose == DEVPOSE_CROUCH;
        b.velocity[0] = b.velocity[1] = 0.0f;
        devposes_take(play, b.id, pose, orientation);
        b.posed = true;
        // The pose's time runs from now, however long it waited for a client.
        b.step_start = devplay_now(play);
        b.dies_at = pose == DEVPOSE_DEAD ? b.step_start + DEVPOSES_DEATH_DELAY : -1.0;
    }

    // Clears dies_at before acting, so the death happens once; run_script then falls back to the
    // ordinary time check for the pose.
    void die_when_due(Bot& b, double now) {
        if (b.dies_at < 0.0 || now < b.dies_at)
            return;
        b.dies_at = -1.0;
        if (devplay_player(play, b.id).alive)
            devposes_die(play, b.id);
    }

    // Starts a step; false when it is over at once.
    bool begin(Bot& b, DevBotStep step, double now) {
        const DevPlayer p = devplay_player(play, b.id);
        const bool in_game = p.joined && p.alive;
        switch (step) {
        case DEVBOT_JOIN:
            if (!p.joined)
                devplay_spawn(play, b.id);
            return true;
        case DEVBOT_WALK:
            if (!in_game)
                return false;
            b.anchor[0] = p.position[0];
            b.anchor[1] = p.position[1];
            b.leg = 0;
            b.walking = true;
            devplay_set_keys(play, b.id, KEY_FORWARD);
            return true;
        case DEVBOT_JUMP:
            if (!in_game)
                return false;
            b.jumping = true;
            b.vertical = JUMP_VELOCITY;
            // The key is only pressed and released here; the rise itself comes from jumping and
            // vertical in move_one_step.
            devplay_set_keys(play, b.id, KEY_JUMP);
            devplay_set_keys(play, b.id, 0);
            return true;
        case DEVBOT_CROUCH:
            if (!in_game)
                return false;
            b.crouched = true;
            devplay_set_keys(play, b.id, KEY_CROUCH);
            return true;
        case DEVBOT_TOOL:
            if (!p.joined)
                return false;
            devplay_set_tool(play, b.id, (p.tool + 1) % TOOLS);
            return true;
        case DEVBOT_COLOR:
            if (!p.joined)
                return false;
            // Moves on before setting, so the first bot, which starts at 0, first shows
            // PALETTE[1].
            b.color = (b.color + 1) % PALETTE_SIZE;
            devplay_set_color(play, b.id, PALETTE[b.color]);
            return true;
        case DEVBOT_CHAT:
            if (!p.joined)
                return false;
            devplay_chat(play, b.id, 0, "Hello from " + p.name);
            return true;
        case DEVBOT_FIRE:
            if (!in_game)
                return false;
            devplay_set_buttons(play, b.id, BUTTON_PRIMARY);
            return true;
        case DEVBOT_SHOOT: {
            // A negative target covers both a bot out of action and no client to shoot at.
            const int target = in_game ? devplay_nearest_client(play, b.id) : -1;
            if (target < 0)
                return false;
            devplay_duel(play, b.id, target, step_seconds());
            return true;
        }
        case DEVBOT_DIE:
            if (!in_game)
                return false;
            devplay_kill(play, b.id, b.id, KILL_FALL, options().respawn_seconds);
            return true;
        case DEVBOT_LEAVE:
            if (!p.joined)
                return false;
            b.walking = b.jumping = b.crouched = false;
            devplay_player_left(play, b.id);
            return true;
        case DEVBOT_WAIT: return true;
        case DEVBOT_POSE:
            // A pose joins a bot that is not in yet, so a script of poses needs no join step.
            if (!p.joined)
                devplay_spawn(play, b.id);
            else if (!p.alive)
                return false;
            // Cleared so that take_pose acts even if the bot was posed before. With no client in
            // yet it stays false, and run_script tries again each tick.
            b.posed = false;
            take_pose(b);
            return true;
        case DEVBOT_BUILD:
            if (!in_game)
                return false;
            edit_ahead(play, b.id, true);
            return true;
        case DEVBOT_DIG:
            if (!in_game)
                return false;
            edit_ahead(play, b.id, false);
            return true;
        }
        (void)now;
        return false;
    }

    // A walk or jump lasts as long as its motion, and a death until the bot is alive again or
    // gone; the other steps last step_seconds, even those whose effect is immediate, such as a
    // join or a chat line.
    bool finished(const Bot& b, DevBotStep step, double now) const {
        const double elapsed = now - b.step_start;
        switch (step) {
        case DEVBOT_WALK: return !b.walking || !devplay_player(play, b.id).alive;
        case DEVBOT_JUMP: return !b.jumping && elapsed >= JUMP_MIN_SECONDS;
        case DEVBOT_DIE: return devplay_player(play, b.id).alive || !devplay_player(play, b.id).joined;
        default: return elapsed >= step_seconds();
        }
    }

    // Undoes what begin left held. A walk can also end by death, so its flag and velocity are
    // cleared here too, or the bot would walk on after respawning.
    void end(Bot& b, DevBotStep step) {
        switch (step) {
        case DEVBOT_WALK:
            b.walking = false;
            b.velocity[0] = b.velocity[1] = 0.0f;
            if (devplay_player(play, b.id).joined)
                devplay_set_keys(play, b.id, 0);
            break;
        case DEVBOT_CROUCH:
            b.crouched = false;
            if (devplay_player(play, b.id).joined)
                devplay_set_keys(play, b.id, 0);
            break;
        case DEVBOT_FIRE:
            if (devplay_player(play, b.id).joined)
                devplay_set_buttons(play, b.id, 0);
            break;
        case DEVBOT_POSE:
            if (b.posed && devplay_player(play, b.id).alive) {
                devplay_set_keys(play, b.id, 0);
                devplay_set_buttons(play, b.id, 0);
            }
            b.posed = b.crouched = false;
            b.dies_at = -1.0;
            break;
        default: break;
        }
    }

    void run_script(Bot& b, double now) {
        // Several steps may end within one tick; a bounded number run, so a script of steps that end
        // at once cannot spin.
        for (size_t guard = 0; guard <= script.size() && !b.done; guard++) {
            const DevBotStep step = script[b.step];
            if (!b.started) {
                b.started = true;
                b.step_start = now;
                if (begin(b, step, now))
                    return;
            } else if (step == DEVBOT_POSE && !b.posed) {
                take_pose(b);
                return;
            } else if (step == DEVBOT_POSE && b.dies_at >= 0.0) {
                // The step's time is not checked while a death is pending, so a short bot_step_ms
                // cannot end the pose before the bot has died.
                die_when_due(b, now);
                return;
            } else if (finished(b, step, now)) {
                end(b, step);
            } else {
                return;
            }
            b.started = false;
            if (++b.step == script.size()) {
                b.step = 0;
                b.done = !loop;
            }
        }
    }

    void tick(double now) {
        if (!running || now < start_at)
            return;
        for (Bot& b : bots)
            run_script(b, now);
        // Raised to the start time on the first due tick; otherwise the whole wait before it would
        // be replayed as movement.
        if (moved_until < start_at)
            moved_until = start_at;
        // Whole steps only, the remainder waiting for the next tick: 40 ms after the start two
        // steps run, and about 6.7 ms carry over.
        while (moved_until + STEP <= now) {
            moved_until += STEP;
            for (Bot& b : bots)
                move_one_step(b);
        }
    }
};

// Leaves the script with at least one step, which run_script relies on when it indexes it. A
// script such as "walk,jump" gets a join put in front. In a loop the repeated join does nothing to
// a bot already in, but still takes its step time.
DevBots* devbots_create(DevPlay* play) {
    auto* bots = new DevBots;
    bots->play = play;
    const DevPlayOptions& o = devplay_options(play);
    bots->script = o.bot_script;
    bots->loop = o.bot_loop;
    if (bots->script.empty()) {
        bots->script = {DEVBOT_JOIN, DEVBOT_WALK};
        bots->loop = true;
    } else if (std::find(bots->script.begin(), bots->script.end(), DEVBOT_JOIN) == bots->script.end() &&
               bots->script.front() != DEVBOT_POSE) {
        bots->script.insert(bots->script.begin(), DEVBOT_JOIN);
    }
    for (int i = 0; i < o.bots; i++) {
        Bot b;
        b.id = DEVPLAY_FIRST_BOT_ID + i;
        b.color = i % PALETTE_SIZE;
        bots->bots.push_back(b);
        devplay_add_bot(play, b.id, i % 2, i % 3, "Bot " + std::to_string(i + 1));
    }
    return bots;
}

void devbots_destroy(DevBots* bots) { delete bots; }

// Later calls are ignored, so another client's arrival does not shift the start. The time must
// come from the same clock as the one given to devbots_tick.
void devbots_start(DevBots* bots, double now) {
    if (bots->running)
        return;
    bots->running = true;
    bots->start_at = now + devplay_options(bots->play).bot_start_ms / 1000.0;
}

void devbots_tick(DevBots* bots, double now) { bots->tick(now); }
