#pragma once
// Poses and object moves, for looking at how the client draws players and the game mode's
// objects: bots that stand in a row before the first client, each holding a pose of its own
// (standing, crouched, sprinting, looking up, with each tool, dead), and the intels, bases and
// territories moved one after the other to a row behind them. Server thread only.
#include "play.h"

// In the row's order from the watcher's left; the body lies near the left end, where the watcher's
// own first-person gun (in the lower right) does not hide it.
enum DevPose {
    DEVPOSE_STAND,   // the gun, still
    DEVPOSE_DEAD,    // a body until the next script step
    DEVPOSE_CROUCH,  // crouched with the gun
    DEVPOSE_SPRINT,  // sprinting: the gun held low
    DEVPOSE_LOOK_UP, // the gun, looking up at 45 degrees
    DEVPOSE_SPADE,   // swinging the spade (primary button held)
    DEVPOSE_BLOCK,   // holding a block
    DEVPOSE_GRENADE, // holding a grenade
    DEVPOSE_COUNT,
};

// Territories the development server's territorial control has.
enum { DEVPOSES_TERRITORIES = 4 };

// The pose of the bot with this number (0 for the first bot): the poses in turn.
DevPose devposes_pose_of(int bot_number);

// Where bot number n of count stands (wire position, on the ground) and which way it looks: in a
// row across the view 8 blocks before the watcher, facing him.
void devposes_place(const DevPlay* play, const DevPlayer& watcher, int number, int count, float position[3],
                    float orientation[3]);

// The bot takes its pose: keys, buttons, tool and view (the position is the caller's).
void devposes_take(DevPlay* play, int id, DevPose pose, const float orientation[3]);
// The dead pose dies this long after its place was taken: the world updates carry living players
// only, so the place must reach the clients first.
constexpr double DEVPOSES_DEATH_DELAY = 0.5;
// Kills the bot, to come back after the longest respawn time.
void devposes_die(DevPlay* play, int id);

// The first client in the game, or nullptr.
bool devposes_watcher(DevPlay* play, DevPlayer* out);

// Moves the next object of the game mode to its place in a row 12 blocks before the watcher:
// capture the flag moves the two intels and the two bases in turn; territorial control each
// territory in turn, its owner going round both teams and nobody. phase counts the moves made;
// after three rounds (every owner of every territory) nothing moves any more.
void devposes_move_next_object(DevPlay* play, int gamemode, int phase);
