#include "poses.h"

#include <cmath>

namespace {

constexpr float ROW_DISTANCE = 8.0f;    // blocks before the watcher: the whole row in view
constexpr float ROW_SPACING = 1.5f;     // between two bots
constexpr float OBJECT_DISTANCE = 12.0f;
constexpr float OBJECT_SPACING = 3.0f;
constexpr int OBJECTS_CTF = 4;          // two intels, two bases
constexpr int OWNERS = 3;               // team 0, team 1, nobody
constexpr int KILL_FALL = 4;
constexpr int LONGEST_RESPAWN = 255;
constexpr float LOOK_UP = 0.70710677f; // 45 degrees

constexpr uint8_t KEY_CROUCH = 0x20;
constexpr uint8_t KEY_SPRINT = 0x80;
constexpr uint8_t BUTTON_PRIMARY = 0x01;
constexpr int TOOL_SPADE = 0, TOOL_BLOCK = 1, TOOL_GUN = 2, TOOL_GRENADE = 3;

// The watcher's horizontal view (wire x, y), unit length; along +x when he looks straight up or
// down.
void facing_of(const DevPlayer& watcher, float out[2]) {
    const float x = watcher.orientation[0], y = watcher.orientation[1];
    const float length = std::sqrt(x * x + y * y);
    if (!(length > 1e-4f)) {
        out[0] = 1.0f;
        out[1] = 0.0f;
        return;
    }
    out[0] = x / length;
    out[1] = y / length;
}

// A place in a row across the watcher's view: distance ahead, offset to the side.
void row_place(const DevPlayer& watcher, float distance, float side, float out[2]) {
    float f[2];
    facing_of(watcher, f);
    const float s[2] = {-f[1], f[0]};
    out[0] = watcher.position[0] + f[0] * distance + s[0] * side;
    out[1] = watcher.position[1] + f[1] * distance + s[1] * side;
}

float centred(int number, int count, float spacing) { return (float(number) - float(count - 1) / 2.0f) * spacing; }

} // namespace

DevPose devposes_pose_of(int bot_number) { return DevPose(((bot_number % DEVPOSE_COUNT) + DEVPOSE_COUNT) % DEVPOSE_COUNT); }

void devposes_place(const DevPlay* play, const DevPlayer& watcher, int number, int count, float position[3],
                    float orientation[3]) {
    row_place(watcher, ROW_DISTANCE, centred(number, count, ROW_SPACING), position);
    position[2] = devplay_ground(play, position[0], position[1]);
    float f[2];
    facing_of(watcher, f);
    orientation[0] = -f[0];
    orientation[1] = -f[1];
    orientation[2] = 0.0f;
}

void devposes_take(DevPlay* play, int id, DevPose pose, const float orientation[3]) {
    uint8_t keys = 0, buttons = 0;
    int tool = TOOL_GUN;
    float view[3] = {orientation[0], orientation[1], orientation[2]};
    switch (pose) {
    case DEVPOSE_CROUCH: keys = KEY_CROUCH; break;
    case DEVPOSE_SPRINT: keys = KEY_SPRINT; break;
    case DEVPOSE_LOOK_UP:
        // z points down on the wire: up is -z.
        view[0] *= LOOK_UP;
        view[1] *= LOOK_UP;
        view[2] = -LOOK_UP;
        break;
    case DEVPOSE_SPADE:
        tool = TOOL_SPADE;
        buttons = BUTTON_PRIMARY;
        break;
    case DEVPOSE_BLOCK: tool = TOOL_BLOCK; break;
    case DEVPOSE_GRENADE: tool = TOOL_GRENADE; break;
    default: break;
    }
    const DevPlayer p = devplay_player(play, id);
    devplay_move(play, id, p.position, view);
    devplay_set_tool(play, id, tool);
    devplay_set_keys(play, id, keys);
    devplay_set_buttons(play, id, buttons);
}

void devposes_die(DevPlay* play, int id) { devplay_kill(play, id, id, KILL_FALL, LONGEST_RESPAWN); }

bool devposes_watcher(DevPlay* play, DevPlayer* out) {
    for (int id = 0; id < DEVPLAY_CLIENT_IDS; id++) {
        const DevPlayer p = devplay_player(play, id);
        if (p.joined && !p.bot) {
            *out = p;
            return true;
        }
    }
    return false;
}

void devposes_move_next_object(DevPlay* play, int gamemode, int phase) {
    DevPlayer watcher;
    if (!devposes_watcher(play, &watcher))
        return;
    const int objects = gamemode == 0 ? OBJECTS_CTF : DEVPOSES_TERRITORIES;
    // Three rounds: by then every territory has belonged to both teams and to nobody.
    if (phase >= OWNERS * objects)
        return;
    const int object = phase % objects;
    float at[3];
    row_place(watcher, OBJECT_DISTANCE, centred(object, objects, OBJECT_SPACING), at);
    at[2] = devplay_surface(play, at[0], at[1]);
    // In capture the flag the team byte means nothing; a territory's owner goes round (2: nobody).
    const int team = gamemode == 0 ? 0 : (object + phase / objects) % OWNERS;
    devplay_move_object(play, object, team, at);
}
