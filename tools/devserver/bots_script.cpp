/*
 * Turns a comma-separated list of step names into DevBotStep values by looking each name up in one
 * table, so a new step becomes usable in scripts once it has a row there.
 */
#include "bots_script.h"

namespace {

const struct {
    const char* name;
    DevBotStep step;
} STEP_NAMES[] = {
    {"join", DEVBOT_JOIN},   {"walk", DEVBOT_WALK},   {"jump", DEVBOT_JUMP},   {"crouch", DEVBOT_CROUCH},
    {"tool", DEVBOT_TOOL},   {"color", DEVBOT_COLOR}, {"chat", DEVBOT_CHAT},   {"fire", DEVBOT_FIRE},
    {"shoot", DEVBOT_SHOOT}, {"die", DEVBOT_DIE},     {"leave", DEVBOT_LEAVE}, {"wait", DEVBOT_WAIT},
    {"pose", DEVBOT_POSE},   {"build", DEVBOT_BUILD}, {"dig", DEVBOT_DIG},
};

} // namespace

// Names must match exactly: "join, walk" fails on " walk", and an empty text or a trailing comma
// fails on an empty name. On failure out keeps the steps read before the bad name.
bool devbots_parse_script(const std::string& text, std::vector<DevBotStep>* out, std::string* error) {
    out->clear();
    size_t at = 0;
    for (;;) {
        const size_t comma = text.find(',', at);
        const std::string name = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        bool found = false;
        for (const auto& n : STEP_NAMES)
            if (name == n.name) {
                out->push_back(n.step);
                found = true;
            }
        if (!found) {
            if (error)
                *error = "'" + name + "'";
            return false;
        }
        if (comma == std::string::npos)
            return true;
        at = comma + 1;
    }
}
