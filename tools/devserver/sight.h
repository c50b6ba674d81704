#pragma once
// What the match server sees on its map: whether a line between two points is clear of blocks, how
// far a shot flies before a block stops it, and which part of a player's body a shot hits. Wire
// coordinates (x, y across, z down), a point's cell being the floor of each coordinate, as the player
// physics has it; the map is the physics' PlayerMap (game/player.h). Any thread, on a map nobody
// writes meanwhile.
#include "game/player.h"

// A body's eyes are this far above its position (wire z), its feet this far below it; a body
// standing on a block rests a little higher than its feet's reach, where one step's fall already
// finds the ground.
constexpr float DEVSIGHT_EYE_RISE = 0.1f;
constexpr float DEVSIGHT_FEET = 2.25f;
constexpr float DEVSIGHT_STANDING = DEVSIGHT_FEET + 0.005f;
// Far enough to be safe from a blast or out of a fight's reach, and the bullets' range.
constexpr float DEVSIGHT_SHOT_RANGE = 128.0f;

// Whether a point's cell is solid (beyond the map's sides and below it solid, above it open).
bool devsight_solid(const PlayerMap& map, float x, float y, float z);
// Whether nothing solid lies on the line from one point to the other (their own cells included).
bool devsight_clear(const PlayerMap& map, const float from[3], const float to[3]);
// How far along a unit direction a shot flies before it meets a solid cell (range when it meets none).
float devsight_block_distance(const PlayerMap& map, const float from[3], const float direction[3], float range);

// The hit type (DEVRULES_HIT_TORSO, _HEAD, _LEGS) of a shot from a point along a direction at a
// body standing (or crouched) at a wire position, and its distance; -1 when it misses.
int devsight_body_hit(const float position[3], bool crouched, const float from[3], const float direction[3],
                      float* distance);
// Points of a body a line of sight may reach: its head, chest, hips and feet.
enum { DEVSIGHT_BODY_POINTS = 4 };
void devsight_body_points(const float position[3], bool crouched, float out[DEVSIGHT_BODY_POINTS][3]);
