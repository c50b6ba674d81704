#include "render/objectives_render.h"

#include <cmath>

#include "base/matrix.h"
#include "net/network.h"
#include "render/kv6.h"

namespace {

// Positions come in the wire's orientation: x and y across the map, z down from the top.
constexpr float WIRE_TOP = 64.0f;
// Territories owned by anybody but the two teams are drawn neutral.
constexpr uint8_t TEAM_NEUTRAL = 2;

int cell_of(float v) { return std::isfinite(v) && v >= 0.0f && v < 1e6f ? static_cast<int>(v) : -1; }

// A model standing at a wire position, in the light of that place.
void stand(KV6Model* model, uint8_t team, float x, float y, float z) {
    const float rx = x, ry = WIRE_TOP - z, rz = y;
    if (!std::isfinite(rx) || !std::isfinite(ry) || !std::isfinite(rz))
        return;
    kv6_calclight(cell_of(rx), cell_of(ry), cell_of(rz));
    matrix_save();
    matrix_translate(rx, ry, rz);
    matrix_send_modelview();
    kv6_render(model, team);
    matrix_restore();
}

void capture_the_flag(void) {
    const PacketCTFState& ctf = gamestate.ctf;
    KV6Model* intel = &kv6_models[KV6_INTEL];
    KV6Model* base = &kv6_models[KV6_CP];
    if (!(ctf.intels & 1))
        stand(intel, 0, ctf.team_1_intel_x, ctf.team_1_intel_y, ctf.team_1_intel_z);
    if (!(ctf.intels & 2))
        stand(intel, 1, ctf.team_2_intel_x, ctf.team_2_intel_y, ctf.team_2_intel_z);
    // A base at or before the origin is one the server has not placed.
    if (!(ctf.team_1_base_x <= 0.0f && ctf.team_1_base_y <= 0.0f))
        stand(base, 0, ctf.team_1_base_x, ctf.team_1_base_y, ctf.team_1_base_z);
    if (!(ctf.team_2_base_x <= 0.0f && ctf.team_2_base_y <= 0.0f))
        stand(base, 1, ctf.team_2_base_x, ctf.team_2_base_y, ctf.team_2_base_z);
}

void territorial_control(void) {
    const GameStateTC& tc = gamestate.tc;
    for (int i = 0; i < tc.territory_count && i < PACKET_TERRITORY_MAX; i++) {
        const PacketTerritory& t = tc.territory[i];
        stand(&kv6_models[KV6_CP], t.team > TEAM_NEUTRAL ? TEAM_NEUTRAL : t.team, t.x, t.y, t.z);
    }
}

} // namespace

void objectives_render(void) {
    float* previous = matrix_current();
    matrix_use(model_matrix);
    if (gamestate.gamemode == GAMEMODE_CTF)
        capture_the_flag();
    else if (gamestate.gamemode == GAMEMODE_TC)
        territorial_control();
    matrix_use(previous);
}
