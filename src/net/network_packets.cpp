#include "net/network_packets.h"

#include <cstddef>
#include <cstring>

#include "base/bytes.h"

namespace {

constexpr uint16_t NO_LENGTH = 0xFFFF;
// Read like U8 but never written: the holder byte shares its place with an intel's x.
constexpr uint8_t FIELD_U8_OVERLAY = 200;

#define FIELD(kind, wire, T, member) {kind, wire, offsetof(T, member), 0, NO_LENGTH}
#define U8(wire, T, m) FIELD(PACKET_FIELD_U8, wire, T, m)
#define I8(wire, T, m) FIELD(PACKET_FIELD_I8, wire, T, m)
#define U32(wire, T, m) FIELD(PACKET_FIELD_U32, wire, T, m)
#define I32(wire, T, m) FIELD(PACKET_FIELD_I32, wire, T, m)
#define F32(wire, T, m) FIELD(PACKET_FIELD_F32, wire, T, m)
#define XYZ(wire, T, a, b, c) F32(wire, T, a), F32(wire + 4, T, b), F32(wire + 8, T, c)
#define BGR(wire, T, b, g, r) U8(wire, T, b), U8(wire + 1, T, g), U8(wire + 2, T, r)
#define TEXT(kind, wire, T, m, len)                                                               \
    {kind, wire, offsetof(T, m), sizeof(T::m), len}

const PacketField f_position[] = {XYZ(0, PacketPositionData, x, y, z)};
const PacketField f_orientation[] = {XYZ(0, PacketOrientationData, x, y, z)};
const PacketField f_world_update[] = {
    {PACKET_FIELD_REST, 0, offsetof(PacketWorldUpdate, records), 0, offsetof(PacketWorldUpdate, length)}};
const PacketField f_world_record[] = {XYZ(0, PacketWorldUpdateRecord, x, y, z),
                                      XYZ(12, PacketWorldUpdateRecord, ox, oy, oz)};
const PacketField f_input[] = {U8(0, PacketInputData, player_id), U8(1, PacketInputData, keys)};
const PacketField f_weapon_input[] = {U8(0, PacketWeaponInput, player_id), U8(1, PacketWeaponInput, buttons)};
const PacketField f_set_hp[] = {U8(0, PacketSetHP, health), U8(1, PacketSetHP, type), XYZ(2, PacketSetHP, x, y, z)};
const PacketField f_hit[] = {U8(0, PacketHit, player_id), U8(1, PacketHit, hit_type)};
const PacketField f_grenade[] = {U8(0, PacketGrenade, player_id), F32(1, PacketGrenade, fuse),
                                 XYZ(5, PacketGrenade, x, y, z), XYZ(17, PacketGrenade, vx, vy, vz)};
const PacketField f_set_tool[] = {U8(0, PacketSetTool, player_id), U8(1, PacketSetTool, tool)};
const PacketField f_set_color[] = {U8(0, PacketSetColor, player_id), BGR(1, PacketSetColor, blue, green, red)};
const PacketField f_existing_player[] = {
    U8(0, PacketExistingPlayer, player_id), U8(1, PacketExistingPlayer, team),
    U8(2, PacketExistingPlayer, weapon),    U8(3, PacketExistingPlayer, tool),
    U32(4, PacketExistingPlayer, kills),    BGR(8, PacketExistingPlayer, blue, green, red),
    TEXT(PACKET_FIELD_TEXT, 11, PacketExistingPlayer, name, NO_LENGTH)};
const PacketField f_short_player[] = {U8(0, ShortPlayerDataPacket, player_id), U8(1, ShortPlayerDataPacket, team),
                                      U8(2, ShortPlayerDataPacket, weapon)};
const PacketField f_move_object[] = {U8(0, PacketMoveObject, object_id), U8(1, PacketMoveObject, team),
                                     XYZ(2, PacketMoveObject, x, y, z)};
const PacketField f_create_player[] = {
    U8(0, PacketCreatePlayer, player_id), U8(1, PacketCreatePlayer, weapon), U8(2, PacketCreatePlayer, team),
    XYZ(3, PacketCreatePlayer, x, y, z), TEXT(PACKET_FIELD_TEXT, 15, PacketCreatePlayer, name, NO_LENGTH)};
const PacketField f_block_action[] = {U8(0, PacketBlockAction, player_id), U8(1, PacketBlockAction, action),
                                      I32(2, PacketBlockAction, x), I32(6, PacketBlockAction, y),
                                      I32(10, PacketBlockAction, z)};
const PacketField f_block_line[] = {U8(0, PacketBlockLine, player_id), I32(1, PacketBlockLine, sx),
                                    I32(5, PacketBlockLine, sy),       I32(9, PacketBlockLine, sz),
                                    I32(13, PacketBlockLine, ex),      I32(17, PacketBlockLine, ey),
                                    I32(21, PacketBlockLine, ez)};
const PacketField f_state_header[] = {
    U8(0, PacketStateData, player_id),
    BGR(1, PacketStateData, fog_blue, fog_green, fog_red),
    BGR(4, PacketStateData, team_1_blue, team_1_green, team_1_red),
    BGR(7, PacketStateData, team_2_blue, team_2_green, team_2_red),
    {PACKET_FIELD_CHARS, 10, offsetof(PacketStateData, team_1_name), 10, NO_LENGTH},
    {PACKET_FIELD_CHARS, 20, offsetof(PacketStateData, team_2_name), 10, NO_LENGTH},
    U8(30, PacketStateData, gamemode)};
const PacketField f_state_ctf[] = {
    U8(0, PacketCTFState, team_1_score),
    U8(1, PacketCTFState, team_2_score),
    U8(2, PacketCTFState, capture_limit),
    U8(3, PacketCTFState, intels),
    XYZ(4, PacketCTFState, team_1_intel_x, team_1_intel_y, team_1_intel_z),
    FIELD(FIELD_U8_OVERLAY, 4, PacketCTFState, team_1_holder),
    XYZ(16, PacketCTFState, team_2_intel_x, team_2_intel_y, team_2_intel_z),
    FIELD(FIELD_U8_OVERLAY, 16, PacketCTFState, team_2_holder),
    XYZ(28, PacketCTFState, team_1_base_x, team_1_base_y, team_1_base_z),
    XYZ(40, PacketCTFState, team_2_base_x, team_2_base_y, team_2_base_z)};
const PacketField f_territory[] = {XYZ(0, PacketTerritory, x, y, z), U8(12, PacketTerritory, team)};
const PacketField f_kill_action[] = {U8(0, PacketKillAction, victim_id), U8(1, PacketKillAction, killer_id),
                                     U8(2, PacketKillAction, kill_type), U8(3, PacketKillAction, respawn_time)};
const PacketField f_chat[] = {U8(0, PacketChatMessage, player_id), U8(1, PacketChatMessage, chat_type),
                              TEXT(PACKET_FIELD_TEXT, 2, PacketChatMessage, text,
                                   offsetof(PacketChatMessage, text_length))};
const PacketField f_map_start[] = {
    U32(0, PacketMapStart, map_size),
    FIELD(PACKET_FIELD_U32_BE, 4, PacketMapStart, crc32),
    TEXT(PACKET_FIELD_TEXT, 8, PacketMapStart, name, NO_LENGTH)};
const PacketField f_map_chunk[] = {
    {PACKET_FIELD_REST, 0, offsetof(PacketMapChunk, data), 0, offsetof(PacketMapChunk, length)}};
const PacketField f_player_left[] = {U8(0, PacketPlayerLeft, player_id)};
const PacketField f_territory_capture[] = {U8(0, PacketTerritoryCapture, territory_id),
                                           U8(1, PacketTerritoryCapture, winning), U8(2, PacketTerritoryCapture, team)};
const PacketField f_progress_bar[] = {U8(0, PacketProgressBar, territory_id), U8(1, PacketProgressBar, team),
                                      I8(2, PacketProgressBar, rate), F32(3, PacketProgressBar, progress)};
const PacketField f_intel_capture[] = {U8(0, PacketIntelCapture, player_id), U8(1, PacketIntelCapture, winning)};
const PacketField f_intel_pickup[] = {U8(0, PacketIntelPickup, player_id)};
const PacketField f_intel_drop[] = {U8(0, PacketIntelDrop, player_id), XYZ(1, PacketIntelDrop, x, y, z)};
const PacketField f_fog_color[] = {U8(0, PacketFogColor, alpha), BGR(1, PacketFogColor, blue, green, red)};
const PacketField f_weapon_reload[] = {U8(0, PacketWeaponReload, player_id), U8(1, PacketWeaponReload, ammo),
                                       U8(2, PacketWeaponReload, reserved)};
const PacketField f_change_team[] = {U8(0, PacketChangeTeam, player_id), U8(1, PacketChangeTeam, team)};
const PacketField f_change_weapon[] = {U8(0, ChangeWeaponPacket, player_id), U8(1, ChangeWeaponPacket, weapon)};
const PacketField f_handshake_init[] = {{PACKET_FIELD_REST, 0, offsetof(PacketHandshakeInit, challenge), 0,
                                         offsetof(PacketHandshakeInit, length)}};
const PacketField f_map_cached[] = {U8(0, PacketMapCached, cached)};
const PacketField f_handshake_return[] = {{PACKET_FIELD_REST, 0, offsetof(PacketHandshakeReturn, challenge), 0,
                                           offsetof(PacketHandshakeReturn, length)}};
const PacketField f_version_send[] = {
    U8(0, PacketVersionSend, client), U8(1, PacketVersionSend, major), U8(2, PacketVersionSend, minor),
    U8(3, PacketVersionSend, revision),
    TEXT(PACKET_FIELD_TEXT_TO_END, 4, PacketVersionSend, os, offsetof(PacketVersionSend, os_length))};
const PacketField f_ext_info[] = {
    U8(0, PacketExtInfo, count),
    {PACKET_FIELD_PAIRS, 1, offsetof(PacketExtInfo, ids), offsetof(PacketExtInfo, versions), offsetof(PacketExtInfo, count)}};

#define N(a) int(sizeof(a) / sizeof((a)[0]))

// Layouts that are parts of packets rather than packets.
const PacketLayout layout_world_record = {PACKET_WORLD_UPDATE, PACKET_TO_CLIENT, "PacketWorldUpdateRecord",
                                          PACKET_WORLD_RECORD_SIZE, 0, 0, f_world_record, N(f_world_record)};
const PacketLayout layout_state_ctf = {PACKET_STATE_DATA, PACKET_TO_CLIENT, "PacketCTFState", PACKET_STATE_CTF_SIZE,
                                       0, 0, f_state_ctf, N(f_state_ctf)};
const PacketLayout layout_territory = {PACKET_STATE_DATA, PACKET_TO_CLIENT, "PacketTerritory", 13, 0, 0,
                                       f_territory, N(f_territory)};

} // namespace

const PacketLayout packet_layouts[] = {
    {PACKET_POSITION_DATA, PACKET_BOTH, "PacketPositionData", 12, 0, 0, f_position, N(f_position)},
    {PACKET_ORIENTATION_DATA, PACKET_BOTH, "PacketOrientationData", 12, 0, 0, f_orientation, N(f_orientation)},
    {PACKET_WORLD_UPDATE, PACKET_TO_CLIENT, "PacketWorldUpdate", 0, 0, 0, f_world_update, N(f_world_update)},
    {PACKET_INPUT_DATA, PACKET_BOTH, "PacketInputData", 2, 0, 0, f_input, N(f_input)},
    {PACKET_WEAPON_INPUT, PACKET_BOTH, "PacketWeaponInput", 2, 0, 0, f_weapon_input, N(f_weapon_input)},
    {PACKET_SET_HP, PACKET_TO_CLIENT, "PacketSetHP", 14, 0, 0, f_set_hp, N(f_set_hp)},
    {PACKET_HIT, PACKET_TO_SERVER, "PacketHit", 2, 0, 0, f_hit, N(f_hit)},
    {PACKET_GRENADE, PACKET_BOTH, "PacketGrenade", 29, 0, 0, f_grenade, N(f_grenade)},
    {PACKET_SET_TOOL, PACKET_BOTH, "PacketSetTool", 2, 0, 0, f_set_tool, N(f_set_tool)},
    {PACKET_SET_COLOR, PACKET_BOTH, "PacketSetColor", 4, 0, 0, f_set_color, N(f_set_color)},
    {PACKET_EXISTING_PLAYER, PACKET_BOTH, "PacketExistingPlayer", 11, 0, 0, f_existing_player, N(f_existing_player)},
    {PACKET_SHORT_PLAYER_DATA, PACKET_TO_CLIENT, "ShortPlayerDataPacket", 3, 0, 0, f_short_player, N(f_short_player)},
    {PACKET_MOVE_OBJECT, PACKET_TO_CLIENT, "PacketMoveObject", 14, 0, 0, f_move_object, N(f_move_object)},
    {PACKET_CREATE_PLAYER, PACKET_TO_CLIENT, "PacketCreatePlayer", 15, 0, 0, f_create_player, N(f_create_player)},
    {PACKET_BLOCK_ACTION, PACKET_BOTH, "PacketBlockAction", 14, 0, 0, f_block_action, N(f_block_action)},
    {PACKET_BLOCK_LINE, PACKET_BOTH, "PacketBlockLine", 25, 0, 0, f_block_line, N(f_block_line)},
    {PACKET_STATE_DATA, PACKET_TO_CLIENT, "PacketStateData", PACKET_STATE_HEADER_SIZE, 0, 0, f_state_header,
     N(f_state_header)},
    {PACKET_KILL_ACTION, PACKET_TO_CLIENT, "PacketKillAction", 4, 0, 0, f_kill_action, N(f_kill_action)},
    {PACKET_CHAT_MESSAGE, PACKET_BOTH, "PacketChatMessage", 2, 0, 0, f_chat, N(f_chat)},
    {PACKET_MAP_START, PACKET_TO_CLIENT, "PacketMapStart", 8, 4, 0, f_map_start, N(f_map_start)},
    {PACKET_MAP_CHUNK, PACKET_TO_CLIENT, "PacketMapChunk", 0, 0, 0, f_map_chunk, N(f_map_chunk)},
    {PACKET_PLAYER_LEFT, PACKET_TO_CLIENT, "PacketPlayerLeft", 1, 0, 0, f_player_left, N(f_player_left)},
    {PACKET_TERRITORY_CAPTURE, PACKET_TO_CLIENT, "PacketTerritoryCapture", 3, 0, 0, f_territory_capture,
     N(f_territory_capture)},
    {PACKET_PROGRESS_BAR, PACKET_TO_CLIENT, "PacketProgressBar", 7, 0, 0, f_progress_bar, N(f_progress_bar)},
    {PACKET_INTEL_CAPTURE, PACKET_TO_CLIENT, "PacketIntelCapture", 2, 0, 0, f_intel_capture, N(f_intel_capture)},
    {PACKET_INTEL_PICKUP, PACKET_TO_CLIENT, "PacketIntelPickup", 1, 0, 0, f_intel_pickup, N(f_intel_pickup)},
    {PACKET_INTEL_DROP, PACKET_TO_CLIENT, "PacketIntelDrop", 13, 0, 0, f_intel_drop, N(f_intel_drop)},
    {PACKET_RESTOCK, PACKET_TO_CLIENT, "PacketRestock", 0, 0, 1, nullptr, 0},
    {PACKET_FOG_COLOR, PACKET_TO_CLIENT, "PacketFogColor", 4, 0, 0, f_fog_color, N(f_fog_color)},
    {PACKET_WEAPON_RELOAD, PACKET_BOTH, "PacketWeaponReload", 3, 0, 0, f_weapon_reload, N(f_weapon_reload)},
    {PACKET_CHANGE_TEAM, PACKET_TO_SERVER, "PacketChangeTeam", 2, 0, 0, f_change_team, N(f_change_team)},
    {PACKET_CHANGE_WEAPON, PACKET_BOTH, "ChangeWeaponPacket", 2, 0, 0, f_change_weapon, N(f_change_weapon)},
    {PACKET_HANDSHAKE_INIT, PACKET_TO_CLIENT, "PacketHandshakeInit", 0, 0, 0, f_handshake_init,
     N(f_handshake_init)},
    {PACKET_MAP_CACHED, PACKET_TO_SERVER, "PacketMapCached", 1, 0, 0, f_map_cached, N(f_map_cached)},
    {PACKET_HANDSHAKE_RETURN, PACKET_TO_SERVER, "PacketHandshakeReturn", 0, 0, 0, f_handshake_return,
     N(f_handshake_return)},
    {PACKET_VERSION_GET, PACKET_TO_CLIENT, "PacketVersionGet", 0, 0, 1, nullptr, 0},
    {PACKET_VERSION_SEND, PACKET_TO_SERVER, "PacketVersionSend", 4, 0, 0, f_version_send, N(f_version_send)},
    {PACKET_EXT_INFO, PACKET_BOTH, "PacketExtInfo", 1, 0, 0, f_ext_info, N(f_ext_info)},
};
const int packet_layout_count = N(packet_layouts);

const PacketLayout* packet_layout_find(int id, int direction) {
    for (const PacketLayout& layout : packet_layouts)
        if (layout.id == id && (layout.direction & direction))
            return &layout;
    return nullptr;
}

namespace {

void put_le32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

int field_wire_size(const PacketField& f) {
    switch (f.kind) {
    case PACKET_FIELD_U8:
    case PACKET_FIELD_I8:
    case FIELD_U8_OVERLAY: return 1;
    case PACKET_FIELD_U32:
    case PACKET_FIELD_U32_BE:
    case PACKET_FIELD_I32:
    case PACKET_FIELD_F32: return 4;
    case PACKET_FIELD_CHARS: return f.size;
    default: return 0; // variable
    }
}

// Reads the fields that lie within the first `form` bytes of the layout (all of them when form is
// the layout's fixed size); variable fields take what follows up to `length`.
bool read_layout(const PacketLayout& L, int form, const uint8_t* p, int length, void* record) {
    if (length < form)
        return false;
    auto* rec = static_cast<uint8_t*>(record);
    for (int i = 0; i < L.field_count; i++) {
        const PacketField& f = L.fields[i];
        if (f.wire_offset + field_wire_size(f) > form || (field_wire_size(f) == 0 && f.wire_offset > form))
            continue;
        const uint8_t* src = p + f.wire_offset;
        uint8_t* dst = rec + f.record_offset;
        switch (f.kind) {
        case PACKET_FIELD_U8:
        case FIELD_U8_OVERLAY: *dst = src[0]; break;
        case PACKET_FIELD_I8: {
            int8_t v = int8_t(src[0]);
            memcpy(dst, &v, 1);
            break;
        }
        case PACKET_FIELD_U32:
        case PACKET_FIELD_I32:
        case PACKET_FIELD_F32: {
            uint32_t v = uint32_t(read_le32(src, 0));
            memcpy(dst, &v, 4);
            break;
        }
        case PACKET_FIELD_U32_BE: {
            uint32_t v = uint32_t(src[0]) << 24 | uint32_t(src[1]) << 16 | uint32_t(src[2]) << 8 | src[3];
            memcpy(dst, &v, 4);
            break;
        }
        case PACKET_FIELD_CHARS:
            memcpy(dst, src, f.size);
            dst[f.size] = 0;
            break;
        case PACKET_FIELD_TEXT:
        case PACKET_FIELD_TEXT_TO_END: {
            // The text ends at a zero byte or at the end of the payload, whichever comes first, and is
            // cut to what the record holds.
            int available = length - f.wire_offset;
            int n = 0;
            while (n < available && src[n] != 0)
                n++;
            if (n > f.size - 1)
                n = f.size - 1;
            memcpy(dst, src, n);
            dst[n] = 0;
            if (f.length_offset != NO_LENGTH)
                memcpy(rec + f.length_offset, &n, sizeof n);
            break;
        }
        case PACKET_FIELD_REST: {
            const uint8_t* data = src;
            int n = length - f.wire_offset;
            memcpy(dst, &data, sizeof data);
            memcpy(rec + f.length_offset, &n, sizeof n);
            break;
        }
        case PACKET_FIELD_PAIRS: {
            // size holds the record offset of the second array, length_offset that of the count.
            uint8_t count = rec[f.length_offset];
            if (length - f.wire_offset < 2 * count)
                return false;
            uint8_t* second = rec + f.size;
            for (int k = 0; k < count; k++) {
                dst[k] = src[2 * k];
                second[k] = src[2 * k + 1];
            }
            break;
        }
        }
    }
    return true;
}

int write_layout(const PacketLayout& L, int form, const void* record, uint8_t* out, int capacity) {
    const auto* rec = static_cast<const uint8_t*>(record);
    int end = form;
    // Work out the whole length first so that nothing is written when it does not fit.
    for (int i = 0; i < L.field_count; i++) {
        const PacketField& f = L.fields[i];
        if (field_wire_size(f) != 0 || f.wire_offset > form)
            continue;
        int n = 0;
        switch (f.kind) {
        case PACKET_FIELD_TEXT: n = int(strnlen(reinterpret_cast<const char*>(rec + f.record_offset), f.size)) + 1; break;
        case PACKET_FIELD_TEXT_TO_END: n = int(strnlen(reinterpret_cast<const char*>(rec + f.record_offset), f.size)); break;
        case PACKET_FIELD_REST: memcpy(&n, rec + f.length_offset, sizeof n); break;
        case PACKET_FIELD_PAIRS: n = 2 * rec[f.length_offset]; break;
        }
        if (n < 0)
            return 0;
        if (f.wire_offset + n > end)
            end = f.wire_offset + n;
    }
    if (end > capacity)
        return 0;
    memset(out, 0, end);
    for (int i = 0; i < L.field_count; i++) {
        const PacketField& f = L.fields[i];
        if (f.wire_offset + field_wire_size(f) > form || (field_wire_size(f) == 0 && f.wire_offset > form))
            continue;
        uint8_t* dst = out + f.wire_offset;
        const uint8_t* src = rec + f.record_offset;
        switch (f.kind) {
        case PACKET_FIELD_U8:
        case PACKET_FIELD_I8: dst[0] = src[0]; break;
        case PACKET_FIELD_U32:
        case PACKET_FIELD_I32:
        case PACKET_FIELD_F32: {
            uint32_t v;
            memcpy(&v, src, 4);
            put_le32(dst, v);
            break;
        }
        case PACKET_FIELD_U32_BE: {
            uint32_t v;
            memcpy(&v, src, 4);
            dst[0] = uint8_t(v >> 24);
            dst[1] = uint8_t(v >> 16);
            dst[2] = uint8_t(v >> 8);
            dst[3] = uint8_t(v);
            break;
        }
        case PACKET_FIELD_CHARS: memcpy(dst, src, strnlen(reinterpret_cast<const char*>(src), f.size)); break;
        case PACKET_FIELD_TEXT:
        case PACKET_FIELD_TEXT_TO_END:
            memcpy(dst, src, strnlen(reinterpret_cast<const char*>(src), f.size)); // the zero is already there
            break;
        case PACKET_FIELD_REST: {
            const uint8_t* data;
            int n;
            memcpy(&data, src, sizeof data);
            memcpy(&n, rec + f.length_offset, sizeof n);
            if (n > 0)
                memcpy(dst, data, n);
            break;
        }
        case PACKET_FIELD_PAIRS: {
            const uint8_t* second = rec + f.size;
            for (int k = 0; k < rec[f.length_offset]; k++) {
                dst[2 * k] = src[k];
                dst[2 * k + 1] = second[k];
            }
            break;
        }
        default: break; // overlays are written by their packet's writer
        }
    }
    return end;
}

const PacketLayout& layout_of(int id, const char* name) {
    for (const PacketLayout& layout : packet_layouts)
        if (layout.id == id && strcmp(layout.name, name) == 0)
            return layout;
    __builtin_trap(); // every record has its row in the table
}

} // namespace

// The plain packets: one row of the table each.
#define PACKET_CODEC(T, ID)                                                      \
    bool packet_read_##T(const uint8_t* payload, int length, T* out) {           \
        static const PacketLayout& L = layout_of(ID, #T);                        \
        T rec{};                                                                 \
        if (!read_layout(L, L.fixed_size, payload, length, &rec))                \
            return false;                                                        \
        *out = rec;                                                              \
        return true;                                                             \
    }                                                                            \
    int packet_write_##T(const T* in, uint8_t* out, int capacity) {              \
        static const PacketLayout& L = layout_of(ID, #T);                        \
        return write_layout(L, L.fixed_size, in, out, capacity);                 \
    }

PACKET_CODEC(PacketPositionData, PACKET_POSITION_DATA)
PACKET_CODEC(PacketOrientationData, PACKET_ORIENTATION_DATA)
PACKET_CODEC(PacketWorldUpdate, PACKET_WORLD_UPDATE)
PACKET_CODEC(PacketInputData, PACKET_INPUT_DATA)
PACKET_CODEC(PacketWeaponInput, PACKET_WEAPON_INPUT)
PACKET_CODEC(PacketSetHP, PACKET_SET_HP)
PACKET_CODEC(PacketHit, PACKET_HIT)
PACKET_CODEC(PacketGrenade, PACKET_GRENADE)
PACKET_CODEC(PacketSetTool, PACKET_SET_TOOL)
PACKET_CODEC(PacketSetColor, PACKET_SET_COLOR)
PACKET_CODEC(PacketExistingPlayer, PACKET_EXISTING_PLAYER)
PACKET_CODEC(ShortPlayerDataPacket, PACKET_SHORT_PLAYER_DATA)
PACKET_CODEC(PacketMoveObject, PACKET_MOVE_OBJECT)
PACKET_CODEC(PacketCreatePlayer, PACKET_CREATE_PLAYER)
PACKET_CODEC(PacketBlockAction, PACKET_BLOCK_ACTION)
PACKET_CODEC(PacketBlockLine, PACKET_BLOCK_LINE)
PACKET_CODEC(PacketKillAction, PACKET_KILL_ACTION)
PACKET_CODEC(PacketChatMessage, PACKET_CHAT_MESSAGE)
PACKET_CODEC(PacketMapChunk, PACKET_MAP_CHUNK)
PACKET_CODEC(PacketPlayerLeft, PACKET_PLAYER_LEFT)
PACKET_CODEC(PacketTerritoryCapture, PACKET_TERRITORY_CAPTURE)
PACKET_CODEC(PacketProgressBar, PACKET_PROGRESS_BAR)
PACKET_CODEC(PacketIntelCapture, PACKET_INTEL_CAPTURE)
PACKET_CODEC(PacketIntelPickup, PACKET_INTEL_PICKUP)
PACKET_CODEC(PacketIntelDrop, PACKET_INTEL_DROP)
PACKET_CODEC(PacketRestock, PACKET_RESTOCK)
PACKET_CODEC(PacketFogColor, PACKET_FOG_COLOR)
PACKET_CODEC(PacketWeaponReload, PACKET_WEAPON_RELOAD)
PACKET_CODEC(PacketChangeTeam, PACKET_CHANGE_TEAM)
PACKET_CODEC(ChangeWeaponPacket, PACKET_CHANGE_WEAPON)
PACKET_CODEC(PacketHandshakeInit, PACKET_HANDSHAKE_INIT)
PACKET_CODEC(PacketMapCached, PACKET_MAP_CACHED)
PACKET_CODEC(PacketHandshakeReturn, PACKET_HANDSHAKE_RETURN)
PACKET_CODEC(PacketVersionGet, PACKET_VERSION_GET)
PACKET_CODEC(PacketVersionSend, PACKET_VERSION_SEND)
PACKET_CODEC(PacketExtInfo, PACKET_EXT_INFO)

bool packet_read_PacketWorldUpdateRecord(const uint8_t* payload, int length, PacketWorldUpdateRecord* out) {
    PacketWorldUpdateRecord rec{};
    if (!read_layout(layout_world_record, layout_world_record.fixed_size, payload, length, &rec))
        return false;
    *out = rec;
    return true;
}

int packet_write_PacketWorldUpdateRecord(const PacketWorldUpdateRecord* in, uint8_t* out, int capacity) {
    return write_layout(layout_world_record, layout_world_record.fixed_size, in, out, capacity);
}

// The map start comes in a short form (size only) and a long one (with checksum and name); a payload
// between the two is a cut long form.
bool packet_read_PacketMapStart(const uint8_t* payload, int length, PacketMapStart* out) {
    static const PacketLayout& L = layout_of(PACKET_MAP_START, "PacketMapStart");
    PacketMapStart rec{};
    if (length > L.short_size) {
        if (!read_layout(L, L.fixed_size, payload, length, &rec))
            return false;
        rec.long_form = 1;
    } else if (!read_layout(L, L.short_size, payload, length, &rec)) {
        return false;
    }
    *out = rec;
    return true;
}

int packet_write_PacketMapStart(const PacketMapStart* in, uint8_t* out, int capacity) {
    static const PacketLayout& L = layout_of(PACKET_MAP_START, "PacketMapStart");
    return write_layout(L, in->long_form ? L.fixed_size : L.short_size, in, out, capacity);
}

bool packet_read_PacketStateData(const uint8_t* payload, int length, PacketStateData* out) {
    static const PacketLayout& L = layout_of(PACKET_STATE_DATA, "PacketStateData");
    PacketStateData rec{};
    if (!read_layout(L, L.fixed_size, payload, length, &rec))
        return false;
    const uint8_t* mode = payload + PACKET_STATE_HEADER_SIZE;
    int rest = length - PACKET_STATE_HEADER_SIZE;
    if (rec.gamemode == 0) {
        if (!read_layout(layout_state_ctf, layout_state_ctf.fixed_size, mode, rest, &rec.ctf))
            return false;
    } else if (rec.gamemode == 1) {
        if (rest < PACKET_STATE_TC_SIZE)
            return false;
        rec.tc.territory_count = mode[0];
        for (int i = 0; i < PACKET_TERRITORY_MAX; i++)
            read_layout(layout_territory, layout_territory.fixed_size, mode + 1 + 13 * i, 13, &rec.tc.territory[i]);
    }
    *out = rec;
    return true;
}

int packet_write_PacketStateData(const PacketStateData* in, uint8_t* out, int capacity) {
    static const PacketLayout& L = layout_of(PACKET_STATE_DATA, "PacketStateData");
    int mode_size = in->gamemode == 0 ? PACKET_STATE_CTF_SIZE : in->gamemode == 1 ? PACKET_STATE_TC_SIZE : 0;
    if (capacity < PACKET_STATE_HEADER_SIZE + mode_size)
        return 0;
    int n = write_layout(L, L.fixed_size, in, out, capacity);
    uint8_t* mode = out + n;
    if (in->gamemode == 0) {
        write_layout(layout_state_ctf, layout_state_ctf.fixed_size, &in->ctf, mode, mode_size);
        // A held intel is its holder's id followed by unused bytes.
        if (in->ctf.intels & 1) {
            memset(mode + 4, 0, 12);
            mode[4] = in->ctf.team_1_holder;
        }
        if (in->ctf.intels & 2) {
            memset(mode + 16, 0, 12);
            mode[16] = in->ctf.team_2_holder;
        }
    } else if (in->gamemode == 1) {
        mode[0] = in->tc.territory_count;
        for (int i = 0; i < PACKET_TERRITORY_MAX; i++)
            write_layout(layout_territory, layout_territory.fixed_size, &in->tc.territory[i], mode + 1 + 13 * i, 13);
    }
    return n + mode_size;
}
