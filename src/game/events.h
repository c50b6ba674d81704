#pragma once
// What the handlers of the game's event modules (game/event_handlers) share: the checks of values
// from the wire, the wire's frames, the clock they stamp and the teams' colours and names.
//
// Values from the wire are checked here before anything keeps them: a position or direction that is
// not a finite number would never recover (every distance test against NaN is false) and would reach
// float-to-int conversions in the collision and drawing code, so such records are refused with one
// warning for each packet id and kind of fault in a map. Main thread only.
#include <cstdint>

#include "game/player.h"

// Largest magnitude a coordinate or direction component from the wire may have: far beyond any
// map, yet squares and sums of such values stay finite and their conversions to int defined.
constexpr float EVENTS_WIRE_LIMIT = 1.0e6f;

// True when every one of the n values is finite and within EVENTS_WIRE_LIMIT.
bool events_wire_ok(const float* values, int n);
bool events_wire_ok3(float x, float y, float z);

// Logs a refused record: at WARN the first time for a packet id and what (a fixed text naming the
// fault) since the session's last reset (a map start, game/session), at DEBUG afterwards, so a
// server that keeps sending them does not flood the log.
void events_refuse(int packet_id, const char* what);
// Every kind of refusal may be warned about again.
void events_reset_warnings(void);

// The wire's frames (z down from the top layer 63) into the game's (y up).
PlayerVec3 events_wire_position(float x, float y, float z);
PlayerVec3 events_wire_direction(float x, float y, float z);

// The time the events stamp on what they change (the effects' clock, a window_time value).
float events_now(void);

// Game colours (red in the low byte) of the messages.
constexpr uint32_t EVENTS_RED = 0x0000FF;
constexpr uint32_t EVENTS_WHITE = 0xFFFFFF;
constexpr uint32_t EVENTS_YELLOW = 0x00FFFF;
constexpr uint32_t EVENTS_BLACK = 0x000000;

// A team's colour as a game colour; black for anything but team 0 and team 1.
uint32_t events_team_color(int team);
// The team's name as the messages give it: the teams' names, "Spectator" for anybody else.
const char* events_team_name(int team);
