#pragma once
// What a scripted bot (bots.h) may do, one step after the other, and a script read from the steps'
// names: what the game's options (play.h) carry from the command line to the bots.
#include <string>
#include <vector>

enum DevBotStep {
    DEVBOT_JOIN,   // join its team at a spawn
    DEVBOT_WALK,   // walk a square path around where it stands, forward key held
    DEVBOT_JUMP,   // jump once
    DEVBOT_CROUCH, // crouch for a step's time
    DEVBOT_TOOL,   // take the next tool
    DEVBOT_COLOR,  // take the next block colour
    DEVBOT_CHAT,   // say something to everybody
    DEVBOT_FIRE,   // hold the primary button for a step's time
    DEVBOT_DIE,    // fall to death, respawn after DevPlayOptions::respawn_seconds
    DEVBOT_LEAVE,  // leave the game
    DEVBOT_WAIT,   // do nothing for a step's time
    DEVBOT_POSE,   // stand in the row before the first client in the bot's pose (poses.h) for a step's time
    DEVBOT_BUILD,  // put a block on the column ahead, block tool in hand
    DEVBOT_DIG,    // take the top block of the column ahead with the spade
    DEVBOT_SHOOT,  // turn to the nearest client and fire at him for a step's time, a torso hit a shot
};

// A script from comma-separated step names ("join,walk,jump"); false (with the bad name in error)
// when a name is none of the steps.
bool devbots_parse_script(const std::string& text, std::vector<DevBotStep>* out, std::string* error);
